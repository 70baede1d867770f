/*
 * Builds the plugin's parameter set and bus layout, binds the engine's cached parameter handles to
 * that tree, and forwards host calls to the engine. createLayout adds level, EQ and sidechain
 * controls for each fixed channel, plus drive and character controls for channels that have a
 * drive, then the user strips, then the globals. The constructor walks the same channel table in
 * the same order and binds each FiniteParam to the raw value of the matching id, so ids and slot
 * counting must agree in both places. Listened parameter changes only raise a refresh request, and
 * state restores trigger the async update that refreshes the engine and re-reports latency. Each
 * audio block copies the bound values into a snapshot and hands it, with the current channel
 * layout, to the engine.
 */
#include "plugin/PluginProcessor.h"
#include "plugin/PluginEditor.h"

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
using FloatAttributes = juce::AudioParameterFloatAttributes;

// Skews that put the geometric mean of a range's ends at mid travel.
constexpr float skew20to1000 = 0.33192158f;
constexpr float skewDecades2 = 0.28906483f; // 200..20000, 80..8000, 20..2000
constexpr float skew1to200 = 0.2550697f;

// Every parameter id carries version hint 1.
juce::ParameterID pid (const juce::String& id)
{
    return { id, 1 };
}

// The unit becomes the parameter's label attribute; the empty default gives an unlabelled value.
void addFloat (Layout& layout, const juce::String& id, const juce::String& name,
               juce::NormalisableRange<float> range, float defaultValue, const juce::String& unit = {})
{
    layout.add (std::make_unique<juce::AudioParameterFloat> (pid (id), name, range, defaultValue,
                                                             FloatAttributes().withLabel (unit)));
}

void addBool (Layout& layout, const juce::String& id, const juce::String& name, bool defaultValue)
{
    layout.add (std::make_unique<juce::AudioParameterBool> (pid (id), name, defaultValue));
}

// A strip's power switch stores "muted" but reads as power: "On" means sounding.
juce::String powerText (bool muted, int)
{
    // The second argument, the host's maximum string length, is ignored.
    return muted ? "Off" : "On";
}

// Parses host or typed text back to the stored "muted" flag, case-insensitively after trimming.
// For example, " On " gives false (sounding), "OFF" gives true, and "yes" gives true. Any other
// text falls through to an integer parse.
bool mutedFromPowerText (const juce::String& text)
{
    const auto word = text.trim().toLowerCase();
    if (word == "on")
        return false;
    if (word == "off")
        return true;
    if (word == "true" || word == "yes")
        return true;
    if (word == "false" || word == "no")
        return false;
    // Text that is not a known word counts as muted only when its leading integer is non-zero. For
    // example, "1" gives true, while "0" or "abc" gives false.
    return word.getIntValue() != 0;
}

// Stores the muted flag while the host shows On/Off through the two functions above. A
// defaultMuted of true shows as "Off".
void addPower (Layout& layout, const juce::String& id, const juce::String& name, bool defaultMuted)
{
    layout.add (std::make_unique<juce::AudioParameterBool> (
        pid (id), name, defaultMuted,
        juce::AudioParameterBoolAttributes().withStringFromValueFunction (powerText).withValueFromStringFunction (mutedFromPowerText)));
}

juce::String voicingText (int value, int)
{
    // An index outside the voicing table shows voicing 0's label instead of reading past the
    // table.
    return character::VOICINGS[value >= 0 && value < character::NUM_VOICINGS ? value : 0].label;
}

juce::String ampFamilyText (int value, int)
{
    const auto& families = TundrelProcessor::ampFamilies;
    // An out-of-range family index shows the first family's label.
    return families[value >= 0 && value < (int) families.size() ? (size_t) value : 0].label;
}

// Level controls shared by fixed and user strips: gain runs from -60 to +12 dB in 0.1 dB steps,
// and pan runs from -1 to 1.
void addStripA (Layout& layout, const juce::String& prefix, const juce::String& label, float gainDb, bool muted)
{
    addFloat (layout, prefix + strips::ids::gain, label + " Gain", { -60.0f, 12.0f, 0.1f }, gainDb, "dB");
    addPower (layout, prefix + strips::ids::mute, label + " Power", muted);
    addBool (layout, prefix + strips::ids::solo, label + " Solo", false);
    addFloat (layout, prefix + strips::ids::pan, label + " Pan", { -1.0f, 1.0f, 0.01f }, 0.0f);
    addBool (layout, prefix + strips::ids::phase, label + " Phase", false);
}

// The interval of 0 makes the three frequency controls continuous, and each skew puts the
// geometric mean of its ends at mid travel. The bell gain is linear over ±12 dB.
void addStripEq (Layout& layout, const juce::String& prefix, const juce::String& label,
                 float hpf, float lpf, float freq, float gain)
{
    addFloat (layout, prefix + strips::ids::eqHpf, label + " EQ HPF", { 20.0f, 1000.0f, 0.0f, skew20to1000 }, hpf, "Hz");
    addFloat (layout, prefix + strips::ids::eqLpf, label + " EQ LPF", { 200.0f, 20000.0f, 0.0f, skewDecades2 }, lpf, "Hz");
    addFloat (layout, prefix + strips::ids::eqFreq, label + " EQ Bell Freq", { 80.0f, 8000.0f, 0.0f, skewDecades2 }, freq, "Hz");
    addFloat (layout, prefix + strips::ids::eqGain, label + " EQ Bell Gain", { -12.0f, 12.0f, 0.1f }, gain, "dB");
}

void addStripSc (Layout& layout, const juce::String& prefix, const juce::String& label, int strip)
{
    // The choice list is built per strip index, so each strip gets its own set of source names.
    // The default is item 0.
    layout.add (std::make_unique<juce::AudioParameterChoice> (pid (prefix + strips::ids::scSrc), label + " SC Source",
                                                              TundrelProcessor::scSourceNames (strip), 0));
    // Sidechain defaults are a -32 dB threshold, 5 ms attack, 140 ms release and 8 dB depth. The
    // band is off but preset to 200 to 2000 Hz.
    addFloat (layout, prefix + strips::ids::scThresh, label + " SC Threshold", { -60.0f, 0.0f, 0.1f }, -32.0f, "dB");
    addFloat (layout, prefix + strips::ids::scAtt, label + " SC Attack", { 1.0f, 200.0f, 0.1f, skew1to200 }, 5.0f, "ms");
    addFloat (layout, prefix + strips::ids::scRel, label + " SC Release", { 20.0f, 1000.0f, 1.0f, skew20to1000 }, 140.0f, "ms");
    addFloat (layout, prefix + strips::ids::scDepth, label + " SC Depth", { 0.0f, 24.0f, 0.1f }, 8.0f, "dB");
    addBool (layout, prefix + strips::ids::scBand, label + " SC Band", false);
    addFloat (layout, prefix + strips::ids::scLo, label + " SC Band Lo", { 20.0f, 2000.0f, 0.0f, skewDecades2 }, 200.0f, "Hz");
    addFloat (layout, prefix + strips::ids::scHi, label + " SC Band Hi", { 200.0f, 20000.0f, 0.0f, skewDecades2 }, 2000.0f, "Hz");
}

// Macros and character values shared by the fixed drive strips and the user strips.
void addCharacter (Layout& layout, const juce::String& prefix, const juce::String& label, const float* defaults)
{
    // Each macro spans -1 to 1 around a neutral 0. Its id is derived from the prefix and the macro
    // label through strips::macroId.
    for (const auto& macro : character::MACROS)
        addFloat (layout, strips::macroId (prefix.toStdString(), macro.label),
                  label + " " + macro.label + " Macro", { -1.0f, 1.0f }, 0.0f);

    for (int k = 0; k < character::NUM_PARAMS; ++k)
    {
        const auto& spec = character::PARAM_SPECS[k];
        // Each character value uses its spec's own range with defaults[k] as its default, so
        // defaults must hold at least NUM_PARAMS values.
        addFloat (layout, strips::characterParamId (prefix.toStdString(), spec.id), label + " " + spec.label, { spec.min, spec.max }, defaults[k]);
    }

    addBool (layout, prefix + strips::ids::custom, label + " Custom", false);
}

// A row with an octave starts with Drive on, gets an Oct switch that defaults on, and starts on
// voicing 1. Every other drive row starts with Drive off and voicing 0.
void addDrive (Layout& layout, const ChannelSpec& row, int slot)
{
    const juce::String prefix (row.id), label (row.label);
    const int voicing = row.hasOct ? 1 : 0;

    addBool (layout, prefix + strips::ids::fuzz, label + " Drive", row.hasOct);
    if (row.hasOct)
        addBool (layout, prefix + strips::ids::oct, label + " Oct", true);
    layout.add (std::make_unique<juce::AudioParameterInt> (
        pid (prefix + strips::ids::voicing), label + " Voicing", 0, 7, voicing,
        juce::AudioParameterIntAttributes().withStringFromValueFunction (voicingText)));
    // Character defaults come from the chosen voicing's row for this drive slot. The slot counts
    // only rows with a drive, in table order.
    addCharacter (layout, prefix, label, character::VOICINGS[voicing].rows[slot]);
}

void addUserStrip (Layout& layout, int slot)
{
    // User strips start inactive, at 0 dB and unmuted, with the EQ open from 20 Hz to 20 kHz.
    const auto prefix = TundrelProcessor::usrId (slot);
    const auto label = "USER " + juce::String (slot + 1);

    addBool (layout, prefix + strips::ids::active, label + " Active", false);
    addStripA (layout, prefix, label, 0.0f, false);
    addStripEq (layout, prefix, label, 20.0f, 20000.0f, 800.0f, 0.0f);
    // User strips follow the fixed strips in sidechain numbering. For example, user slot 0 builds
    // its source list as strip numFixedStrips.
    addStripSc (layout, prefix, label, TundrelProcessor::numFixedStrips + slot);

    // The profile choice lists the userCabs labels in table order.
    juce::StringArray profiles;
    for (const auto& cab : TundrelProcessor::userCabs)
        profiles.add (cab.label);

    layout.add (std::make_unique<juce::AudioParameterChoice> (pid (prefix + strips::ids::src), label + " Source",
                                                              juce::StringArray { "DIRECT", "OCT UP" }, 0));
    layout.add (std::make_unique<juce::AudioParameterChoice> (pid (prefix + strips::ids::drive), label + " Drive",
                                                              juce::StringArray { "OFF", "FUZZ", "DIST 1", "DIST 2" }, 0));
    layout.add (std::make_unique<juce::AudioParameterChoice> (pid (prefix + strips::ids::cab), label + " Profile", profiles, 0));
    layout.add (std::make_unique<juce::AudioParameterChoice> (pid (prefix + strips::ids::width), label + " Width",
                                                              juce::StringArray { "MONO", "STEREO" }, 0));
    // Every user strip takes its character defaults from voicing 0, row 0.
    addCharacter (layout, prefix, label, character::VOICINGS[0].rows[0]);
}

void addGlobals (Layout& layout)
{
    addFloat (layout, "in_gain", "Input Gain", { -24.0f, 24.0f, 0.1f }, 0.0f, "dB");
    addBool (layout, "in_limit_on", "Input Limiter", false);
    addBool (layout, "gate_on", "Gate", false);
    addFloat (layout, "gate_thresh", "Gate Threshold", { -80.0f, -30.0f, 0.5f }, -60.0f, "dB");
    addFloat (layout, "glue", "Glue", { 0.0f, 1.0f, 0.01f }, 0.0f);
    addFloat (layout, "out_gain", "Output Gain", { -24.0f, 24.0f, 0.1f }, 0.0f, "dB");
    addBool (layout, "out_limit_on", "Output Limiter", false);
    addBool (layout, "analyzer", "Analyzer", true);
    // The RAW strip uses the "di" prefix. It has the same level controls as a channel strip but a
    // plain mute, which defaults on, so the raw signal starts silent.
    addFloat (layout, "di_gain", "RAW Gain", { -60.0f, 12.0f, 0.1f }, 0.0f, "dB");
    addBool (layout, "di_mute", "RAW Mute", true);
    addBool (layout, "di_solo", "RAW Solo", false);
    addFloat (layout, "di_pan", "RAW Pan", { -1.0f, 1.0f, 0.01f }, 0.0f);
    addBool (layout, "di_phase", "RAW Phase", false);
    addStripEq (layout, "di", "RAW", 20.0f, 20000.0f, 800.0f, 0.0f);

    // Every group's power defaults on except the groups whose ids are "hi" and "room".
    for (const auto& group : TundrelProcessor::groups)
    {
        const juce::String id (group.id);
        addBool (layout, juce::String (strips::groupPowerId (group)), juce::String (group.label) + " Group On", id != "hi" && id != "room");
    }

    // The amp family is an integer from 0 to 15, displayed through ampFamilyText.
    layout.add (std::make_unique<juce::AudioParameterInt> (
        pid ("amp_family"), "Amp", 0, 15, 0, juce::AudioParameterIntAttributes().withStringFromValueFunction (ampFamilyText)));
}

juce::AudioChannelSet busSet (const juce::Array<juce::AudioChannelSet>& buses, int index)
{
    // A bus index beyond the layout reads as disabled, so an absent main bus fails the mono/stereo
    // test, while an absent sidechain passes.
    return juce::isPositiveAndBelow (index, buses.size()) ? buses.getReference (index) : juce::AudioChannelSet::disabled();
}

bool isMonoOrStereo (const juce::AudioChannelSet& set)
{
    return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
}
} // namespace

//==============================================================================
const juce::StringArray TundrelProcessor::auxNames { "Sub", "Low 15", "Low 12", "Mid 57", "Mid 421",
                                                     "Tweeter", "Hi Solid", "Hi Valve", "Room Near", "Room Far" };

// Order is fixed channels, then user strips, then globals. slot increments only on drive rows,
// matching the constructor's driveSlotParams indexing.
juce::AudioProcessorValueTreeState::ParameterLayout TundrelProcessor::createLayout()
{
    Layout layout;
    int slot = 0;

    for (size_t c = 0; c < channels.size(); ++c)
    {
        const auto& row = channels[c];
        addStripA (layout, row.id, row.label, row.defaultGainDb, row.defaultMute);
        addStripEq (layout, row.id, row.label, row.hpfDefault, row.lpfDefault, row.bellFreqDefault, row.bellGainDefault);
        // The sidechain source list is keyed by the channel's index in the table.
        addStripSc (layout, row.id, row.label, (int) c);
        if (row.hasDrive)
            addDrive (layout, row, slot++);
    }

    for (int k = 0; k < numUserStrips; ++k)
        addUserStrip (layout, k);

    addGlobals (layout);
    return layout;
}

// Output bus 0 is the main stereo pair, and outputs 1 onward are one disabled stereo bus per
// auxNames entry, in that order. Input bus 1 is the optional sidechain. isBusesLayoutSupported and
// channelLayout rely on these indices.
TundrelProcessor::BusesProperties TundrelProcessor::makeBuses()
{
    auto buses = BusesProperties()
                     .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                     .withOutput ("Output", juce::AudioChannelSet::stereo(), true);

    for (const auto& name : auxNames)
        buses = buses.withOutput (name, juce::AudioChannelSet::stereo(), false);

    return buses.withInput ("Sidechain", juce::AudioChannelSet::stereo(), false);
}

juce::StringArray TundrelProcessor::scSourceNames (int strip)
{
    juce::StringArray names;
    // Copies the strip's source labels into the StringArray form that AudioParameterChoice takes.
    for (const auto& label : strips::scSourceLabels (strip))
        names.add (label);
    return names;
}

juce::String TundrelProcessor::usrId (int slot)
{
    return strips::usrId (slot);
}

//==============================================================================
TundrelProcessor::TundrelProcessor()
    : AudioProcessor (makeBuses()),
      apvts (*this, nullptr, "PARAMS", createLayout())
{
    // Counts drive slots the same way createLayout does, so each slot binds to the parameters that
    // were built with it.
    int slot = 0;
    for (int s = 0; s < numStrips; ++s)
    {
        // Strip indices below numFixedStrips name table channels. Higher ones map to user slots,
        // so strip numFixedStrips + 2 uses usrId (2).
        const juce::String prefix = s < numFixedStrips ? juce::String (channels[(size_t) s].id) : usrId (s - numFixedStrips);
        ::engine::FiniteParam* const perStrip[] = { parameters.gainParam, parameters.muteParam, parameters.soloParam, parameters.panParam, parameters.phaseParam,
                                                  parameters.eqHpfParam, parameters.eqLpfParam, parameters.eqFreqParam, parameters.eqGainParam,
                                                  parameters.scSrcParam, parameters.scThreshParam, parameters.scAttParam, parameters.scRelParam,
                                                  parameters.scDepthParam, parameters.scBandParam, parameters.scLoParam, parameters.scHiParam };
        // perStrip must list its arrays in the same order as strips::ids::common, because entry i
        // is bound under suffix i. Each array is indexed by strip s.
        for (size_t i = 0; i < strips::ids::common.size(); ++i)
            cacheParam (perStrip[i][s], prefix + strips::ids::common[i]);

        if (s < numFixedStrips && channels[(size_t) s].hasDrive)
        {
            cacheParam (parameters.fuzzParam[s], prefix + strips::ids::fuzz);
            // Drive slot parameters are indexed by drive-row count, not by strip index.
            auto& slotParams = parameters.driveSlotParams[slot++];
            cacheParam (slotParams.voicing, prefix + strips::ids::voicing);
            for (int m = 0; m < character::NUM_MACROS; ++m)
                cacheParam (slotParams.mac[m], strips::macroId (prefix.toStdString(), character::MACROS[m].label));
            for (int k = 0; k < character::NUM_PARAMS; ++k)
                cacheParam (slotParams.prm[k], strips::characterParamId (prefix.toStdString(), character::PARAM_SPECS[k].id));
            cacheParam (slotParams.custom, prefix + strips::ids::custom);
        }
    }

    for (int g = 0; g < numGroups; ++g)
        cacheParam (parameters.groupOnParam[g], juce::String (strips::groupPowerId (g)));

    // octParam is indexed by the count of octave rows. The mute and oct of those rows are
    // listened, so toggling either raises an engine refresh.
    int oct = 0;
    for (const auto& row : channels)
    {
        if (! row.hasOct)
            continue;
        const juce::String prefix (row.id);
        cacheParam (parameters.octParam[oct++], prefix + strips::ids::oct);
        listenTo (prefix + strips::ids::mute);
        listenTo (prefix + strips::ids::oct);
    }

    listenTo (strips::groupPowerId (strips::hiGroup));

    for (int k = 0; k < numUserStrips; ++k)
    {
        const auto prefix = usrId (k);
        cacheParam (parameters.usrActiveParam[k], prefix + strips::ids::active);
        cacheParam (parameters.usrSrcParam[k], prefix + strips::ids::src);
        cacheParam (parameters.usrDriveParam[k], prefix + strips::ids::drive);
        cacheParam (parameters.usrCabParam[k], prefix + strips::ids::cab);
        cacheParam (parameters.usrWidthParam[k], prefix + strips::ids::width);
        // The user strip's routing choices and its mute are listened. The character values are
        // only bound, and the engine reads them each block.
        for (const char* suffix : { strips::ids::active, strips::ids::src, strips::ids::drive, strips::ids::cab, strips::ids::width, strips::ids::mute })
            listenTo (prefix + suffix);
        for (int m = 0; m < character::NUM_MACROS; ++m)
            cacheParam (parameters.usrMacParam[k][m], strips::macroId (prefix.toStdString(), character::MACROS[m].label));
        for (int p = 0; p < character::NUM_PARAMS; ++p)
            cacheParam (parameters.usrPrmParam[k][p], strips::characterParamId (prefix.toStdString(), character::PARAM_SPECS[p].id));
        cacheParam (parameters.usrCustomParam[k], prefix + strips::ids::custom);
    }

    listenTo (strips::groupPowerId (strips::customGroup));
    cacheParam (parameters.ampFamilyParam, "amp_family");
    listenTo ("amp_family");

    // Watches the voicing of each of the three drive slots, finding each slot's channel through
    // driveSlotStrip.
    for (int d = 0; d < 3; ++d)
        listenTo (juce::String (channels[(size_t) driveSlotStrip[(size_t) d]].id) + strips::ids::voicing);

    // Non-parameter defaults live as tree properties, set without an undo manager. userStripName
    // reads the name properties, and an empty name falls back to the profile label.
    auto& state = apvts.state;
    state.setProperty ("usrOrder", "0,1,2,3", nullptr);
    for (int k = 0; k < numUserStrips; ++k)
        state.setProperty (usrId (k) + strips::ids::name, juce::String(), nullptr);

    cacheParam (parameters.inGainParam, "in_gain");
    cacheParam (parameters.outGainParam, "out_gain");
    cacheParam (parameters.inLimitOnParam, "in_limit_on");
    cacheParam (parameters.outLimitOnParam, "out_limit_on");
    cacheParam (parameters.gateOnParam, "gate_on");
    cacheParam (parameters.gateThreshParam, "gate_thresh");
    cacheParam (parameters.glueParam, "glue");
    cacheParam (parameters.analyzerParam, "analyzer");
    cacheParam (parameters.diGainParam, "di_gain");
    cacheParam (parameters.diMuteParam, "di_mute");
    cacheParam (parameters.diSoloParam, "di_solo");
    cacheParam (parameters.diPhaseParam, "di_phase");

    state.setProperty ("freqView", "all", nullptr);
    state.setProperty ("expertMode", false, nullptr);
}

TundrelProcessor::~TundrelProcessor()
{
    // Stops the refresh request and drops any queued async update before removing the listeners,
    // so no engine refresh runs while the processor is being destroyed.
    refreshRequest.stop();
    cancelPendingUpdate();
    for (const auto& id : listenedIds)
        apvts.removeParameterListener (id, this);
}

void TundrelProcessor::cacheParam (::engine::FiniteParam& param, const juce::String& id)
{
    auto* parameter = apvts.getParameter (id);
    // The assertion only fires in debug builds. The id must come from createLayout.
    jassert (parameter != nullptr);
    // Binds the handle to the tree's raw value in real units and gives it the parameter's default
    // in real units. For example, in_gain's normalised default of 0.5 over -24..24 converts back
    // to 0 dB.
    param.bind (apvts.getRawParameterValue (id), parameter->convertFrom0to1 (parameter->getDefaultValue()));
}

void TundrelProcessor::listenTo (const juce::String& id)
{
    apvts.addParameterListener (id, this);
    // Records the id so the destructor can remove exactly the listeners that were added.
    listenedIds.add (id);
}

//==============================================================================
bool TundrelProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Main input and main output must each be mono or stereo.
    if (! isMonoOrStereo (busSet (layouts.outputBuses, 0)) || ! isMonoOrStereo (busSet (layouts.inputBuses, 0)))
        return false;

    // Direct outputs may only be disabled or stereo.
    for (int b = 1; b <= numDirectOuts; ++b)
    {
        const auto set = busSet (layouts.outputBuses, b);
        if (! set.isDisabled() && set != juce::AudioChannelSet::stereo())
            return false;
    }

    const auto sidechain = busSet (layouts.inputBuses, 1);
    return sidechain.isDisabled() || isMonoOrStereo (sidechain);
}

const juce::String TundrelProcessor::getProgramName (int index)
{
    // Hosts list the single program by this name; an empty one shows as a blank entry.
    return index == 0 ? "Default" : juce::String();
}

void TundrelProcessor::parameterChanged (const juce::String&, float)
{
    // Host automation calls this on the audio thread.
    refreshRequest.raise();
}

void TundrelProcessor::handleAsyncUpdate()
{
    // Latency is re-read after the refresh because the refresh can change it.
    engine.refresh();
    setLatencySamples (engine.latencySamples());
}

Engine::ChannelLayout TundrelProcessor::channelLayout() const
{
    Engine::ChannelLayout layout;
    layout.mainInputs = getChannelCountOfBus (true, 0);
    // With no second input bus, the sidechain count is 0.
    layout.sidechainInputs = getBusCount (true) > 1 ? getChannelCountOfBus (true, 1) : 0;
    layout.mainOutputs = getChannelCountOfBus (false, 0);
    // Only direct outputs whose bus exists get a channel count.
    for (int d = 0; d < numDirectOuts && d + 1 < getBusCount (false); ++d)
        layout.directOutputs[(size_t) d] = getChannelCountOfBus (false, d + 1);
    return layout;
}

void TundrelProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // The engine is prepared for the bus layout active at this moment, and the latency is reported
    // right after.
    engine.prepare (sampleRate, maximumExpectedSamplesPerBlock, channelLayout());
    setLatencySamples (engine.latencySamples());
}

void TundrelProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Copies parameter values once per block, so the engine sees one consistent set for the whole
    // block.
    blockParameters.readFrom (parameters);
    // isNonRealtime tells the engine whether the host is rendering offline.
    engine.process (buffer, channelLayout(), isNonRealtime(), blockParameters);
}

void TundrelProcessor::releaseResources() {}

double TundrelProcessor::getTailLengthSeconds() const
{
    return 0.6;
}

juce::String TundrelProcessor::userStripName (int slot) const
{
    // A user-given name wins once it is trimmed; blank or whitespace-only names fall back to the
    // selected profile's label.
    const auto name = getStateProperty (usrId (slot) + strips::ids::name).toString().trim();
    if (name.isNotEmpty())
        return name;

    const int profile = strips::profileOf (::engine::choice (parameters.usrCabParam[slot]));
    return userCabs[(size_t) profile].label;
}

juce::var TundrelProcessor::getStateProperty (const juce::Identifier& name) const
{
    // Takes the same lock as state restore and preset loading, so reads never see the tree while
    // it is being replaced.
    const juce::ScopedLock lock (stateLock);
    return apvts.state.getProperty (name);
}

void TundrelProcessor::setStateProperty (const juce::Identifier& name, const juce::var& value)
{
    const juce::ScopedLock lock (stateLock);
    apvts.state.setProperty (name, value, nullptr);
}

float TundrelProcessor::stripLevel (int strip) const noexcept
{
    return engine.stripLevel (strip);
}

EditorSurface::EngineStatistics TundrelProcessor::engineStatistics() const
{
    EngineStatistics stats;
    stats.format = getWrapperTypeDescription (wrapperType);
    stats.mainOutputChannels = numMainOutputChannels();
    stats.sampleRate = getSampleRate();
    // The audio thread writes these counters. Relaxed loads give a recent value that may lag a
    // block.
    stats.blockSize = engine.lastBlockSize.load (std::memory_order_relaxed);
    stats.latencySamples = getLatencySamples();
    // Reported as on whenever the processor reports any latency at all.
    stats.octaveFeedDelays = stats.latencySamples > 0;
    stats.driveOversamplingLatency = engine.fuzzOsLatency.load (std::memory_order_relaxed);
    stats.load = engine.loadMeasurer.getLoadAsProportion();
    stats.xruns = engine.loadMeasurer.getXRunCount();
    return stats;
}

juce::AudioProcessorEditor* TundrelProcessor::createEditor()
{
    // The host takes ownership of the returned editor.
    return new TundrelEditor (*this);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The entry point that the JUCE plugin wrapper calls to create each instance.
    return new TundrelProcessor();
}
