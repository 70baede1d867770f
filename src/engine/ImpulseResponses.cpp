#include "PluginProcessor.h"

void TundrelProcessor::refreshAmpFamily() {}

void TundrelProcessor::refreshUserIRs() {}
