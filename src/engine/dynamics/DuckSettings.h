#pragma once

// One strip's ducking settings for a block, as its parameters read.
struct DuckSettings
{
    int sourceChoice = 0;          // in the strip's source list; see Ducker::scSourceForChoice
    float thresholdDb = 0.0f, attackMs = 0.0f, releaseMs = 0.0f, depthDb = 0.0f;
    bool bandOnly = false;
    float lowHz = 0.0f, highHz = 0.0f;
};
