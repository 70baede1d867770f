/*
 * Checks the processor's static tables, its parameter layout, the text each parameter shows and
 * parses, its buses and accepted layouts, its default state properties, and how changes to
 * listened parameters are coalesced into refreshes. The helpers look up parameters by identifier
 * and set them in plain units through the host-notifying path, as automation would. Each test
 * builds its own TundrelProcessor; the last test subclasses it to count refresh callbacks while
 * the message loop is pumped.
 */
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// A missing identifier is reported with its name, and the reference is returned anyway.
juce::RangedAudioParameter& param (TundrelProcessor& p, const juce::String& id)
{
    auto* found = p.apvts.getParameter (id);
    EXPECT_NE (found, nullptr) << id;
    return *found;
}

// The plain value is mapped through the parameter's own range, skew and step, so setPlain (p,
// "usr2_cab", 8) selects choice 8.
void setPlain (TundrelProcessor& p, const juce::String& id, float plain)
{
    auto& prm = param (p, id);
    prm.setValueNotifyingHost (prm.convertTo0to1 (plain));
}

juce::String parameterId (juce::AudioProcessorParameter* p)
{
    return dynamic_cast<juce::AudioProcessorParameterWithID*> (p)->paramID;
}
} // namespace

// Drive slots are handed out in row order to the strips with hasDrive (rows 3, 4, 5, 8 and 9 get
// slots 0 to 4); every other row gets -1. The octave rows are a subset of the drive rows.
TEST (Tables, DriveSlotsOctaveRowsAndDisplayOrder)
{
    std::vector<int> driveRows, octRows;
    for (int c = 0; c < TundrelProcessor::numFixedStrips; ++c)
    {
        if (TundrelProcessor::channels[(size_t) c].hasDrive)
            driveRows.push_back (c);
        if (TundrelProcessor::channels[(size_t) c].hasOct)
            octRows.push_back (c);
        EXPECT_EQ (TundrelProcessor::driveSlotOf (c), c == 3 ? 0 : c == 4 ? 1 : c == 5 ? 2 : c == 8 ? 3 : c == 9 ? 4 : -1);
    }
    EXPECT_EQ (driveRows, (std::vector<int> { 3, 4, 5, 8, 9 }));
    EXPECT_EQ (octRows, (std::vector<int> { 8, 9 }));

    // The display order must list ten distinct strips, the largest being 9, with strips 8 and 9
    // placed before both 6 and 7.
    std::set<int> seen (TundrelProcessor::displayOrder.begin(), TundrelProcessor::displayOrder.end());
    EXPECT_EQ (seen.size(), 10u);
    EXPECT_EQ (*seen.rbegin(), 9);
    const auto& order = TundrelProcessor::displayOrder;
    const auto at = [&] (int strip) { return std::find (order.begin(), order.end(), strip) - order.begin(); };
    EXPECT_LT (std::max (at (8), at (9)), std::min (at (6), at (7)));

    // The label includes the inch mark: LOW, a space, 15 and the quote make 7 characters.
    EXPECT_EQ (juce::String (TundrelProcessor::channels[1].label), juce::String ("LOW 15\""));
    EXPECT_EQ (juce::String (TundrelProcessor::channels[1].label).length(), 7);
}

// Profile 0 is RAW with no trim, and profile i + 1 copies the label and trim of displayOrder[i].
TEST (Tables, ProfilesMirrorFixedStripsAndDistVoicingsAgree)
{
    EXPECT_STREQ (TundrelProcessor::userCabs[0].label, "RAW");
    EXPECT_EQ (TundrelProcessor::userCabs[0].trimDb, 0.0f);
    // Profiles 1..10 are the fixed strips as they are listed (HI before ROOM).
    for (size_t i = 0; i < TundrelProcessor::displayOrder.size(); ++i)
    {
        const auto& strip = TundrelProcessor::channels[(size_t) TundrelProcessor::displayOrder[i]];
        EXPECT_STREQ (TundrelProcessor::userCabs[i + 1].label, strip.label);
        EXPECT_EQ (TundrelProcessor::userCabs[i + 1].trimDb, strip.trimDb);
    }

    // Voicings 1 and 2 must hold identical rows, and every voicing's value must lie within its
    // parameter spec's min and max.
    for (int d = 0; d < character::NUM_SLOTS; ++d)
        for (int k = 0; k < character::NUM_PARAMS; ++k)
        {
            EXPECT_EQ (character::VOICINGS[1].rows[d][k], character::VOICINGS[2].rows[d][k]);
            for (int v = 0; v < character::NUM_VOICINGS; ++v)
            {
                EXPECT_GE (character::VOICINGS[v].rows[d][k], character::PARAM_SPECS[k].min);
                EXPECT_LE (character::VOICINGS[v].rows[d][k], character::PARAM_SPECS[k].max);
            }
        }
}

// The count, the sample positions and the distinct identifiers pin the order in which the
// parameters are laid out.
TEST (Layout, CountOrderPositionsAndDistinctIds)
{
    TundrelProcessor p;
    const auto& params = p.getParameters();
    ASSERT_EQ (params.size(), 430);

    const std::pair<int, const char*> positions[] = {
        { 0, "sub_gain" }, { 17, "lowcln1_gain" }, { 51, "lofx57_gain" }, { 85, "lofx421_gain" },
        { 153, "roomnear_gain" }, { 187, "hioct_gain" }, { 204, "hioct_fuzz" }, { 205, "hioct_oct" },
        { 206, "hioct_voicing" }, { 222, "hih_gain" }, { 257, "usr1_active" }, { 294, "usr2_active" },
        { 368, "usr4_active" }, { 404, "usr4_custom" }, { 405, "in_gain" }, { 429, "amp_family" },
    };
    for (const auto& [index, id] : positions)
        EXPECT_EQ (parameterId (params[index]), juce::String (id)) << index;

    std::set<juce::String> ids;
    std::set<juce::uint32> vstIds;
    for (auto* prm : params)
    {
        ids.insert (parameterId (prm));
        // The same 31-bit hash that Vst3TestHost::parameterIdFor uses; any collision between two
        // identifiers would make this set smaller than 430.
        vstIds.insert ((juce::uint32) parameterId (prm).hashCode() & 0x7fffffffu);
    }
    EXPECT_EQ (ids.size(), 430u);
    EXPECT_EQ (vstIds.size(), 430u);
}

TEST (Layout, NamesUnitsDefaultsAndTexts)
{
    TundrelProcessor p;
    struct Row
    {
        const char* id;
        const char* name;
        const char* unit;
        float plain; // value whose text is checked; NAN = the default
        const char* text;
    };
    // The same parameter can appear twice, once with its default text and once with the text of an
    // explicit choice.
    const Row rows[] = {
        { "lowcln1_gain", "LOW 15\" Gain", "dB", NAN, "0.0" },
        { "roomfar_gain", "ROOM FAR Gain", "dB", NAN, "-60.0" },
        { "sub_mute", "SUB Power", "", NAN, "On" },
        { "sub_mute", "SUB Power", "", 1.0f, "Off" },
        { "di_mute", "RAW Mute", "", NAN, "On" },
        { "lofx57_voicing", "MID 57 Voicing", "", 5.0f, "FUZZ" },
        { "hih_voicing", "HI VALVE Voicing", "", NAN, "DIST 1" },
        { "amp_family", "Amp", "", 12.0f, "NEVE STACK" },
        { "amp_family", "Amp", "", 6.0f, "DT TERROR CLEAN" },
        { "usr1_drive", "USER 1 Drive", "", 3.0f, "DIST 2" },
        { "usr1_cab", "USER 1 Profile", "", 7.0f, "HI SOLID" },
        { "usr2_sc_att", "USER 2 SC Attack", "ms", NAN, "5.0" },
        { "hioct_prm_amount", "HI SOLID Amount", "", NAN, "4.8125000" },
        { "lofx57_mac_drive", "MID 57 DRIVE Macro", "", NAN, "0.0000000" },
        { "grp_usr_on", "CUSTOM Group On", "", NAN, "On" },
        { "grp_hi_on", "HI Group On", "", NAN, "Off" },
        { "sub_eq_hpf", "SUB EQ HPF", "Hz", NAN, "20.0000000" },
        { "glue", "Glue", "", NAN, "0.00" },
    };
    for (const auto& r : rows)
    {
        auto& prm = param (p, r.id);
        EXPECT_EQ (prm.getName (100), juce::String (juce::CharPointer_UTF8 (r.name))) << r.id;
        EXPECT_EQ (prm.getLabel(), juce::String (r.unit)) << r.id;
        // A NAN row checks the text of the default value; any other row converts its plain value
        // to 0..1 first.
        const float normalised = std::isnan (r.plain) ? prm.getDefaultValue() : prm.convertTo0to1 (r.plain);
        EXPECT_EQ (prm.getText (normalised, 100), juce::String (r.text)) << r.id;
    }

    // Skewed ranges put the geometric mean of their ends at mid travel.
    EXPECT_NEAR (param (p, "sub_eq_hpf").convertFrom0to1 (0.5f), 141.42f, 0.05f);
    EXPECT_NEAR (param (p, "sub_eq_lpf").convertFrom0to1 (0.5f), 2000.0f, 0.5f);
    EXPECT_NEAR (param (p, "sub_sc_att").convertFrom0to1 (0.5f), 14.14f, 0.05f); // snapped to its 0.1 step
}

TEST (Layout, PowerSwitchTextMeansSounding)
{
    TundrelProcessor p;
    // value: the stored "muted" flag that the typed text must produce.
    const std::pair<const char*, float> cases[] = { { "On", 0.0f }, { "on", 0.0f }, { "Off", 1.0f }, { " OFF ", 1.0f },
                                                    { "true", 1.0f }, { "false", 0.0f }, { "1", 1.0f }, { "0", 0.0f } };
    // For these switches the typed text is matched without regard to case or surrounding spaces,
    // and "On" stores 0 (not muted), while "true" and "1" store 1.
    for (const char* id : { "sub_mute", "hih_mute", "usr3_mute" })
        for (const auto& [text, muted] : cases)
            EXPECT_EQ (param (p, id).getValueForText (text), muted) << id << " " << text;

    // The RAW strip keeps the plain switch: "On" means muted.
    EXPECT_EQ (param (p, "di_mute").getValueForText ("On"), 1.0f);
}

// Every list has 16 entries, with OFF first and RAW and EXT last. A strip's own name is left out,
// yet in MID 57's list MID 421 still sits at index 4, the same place it has in SUB's list.
TEST (Layout, SidechainSourceNames)
{
    const auto sub = TundrelProcessor::scSourceNames (0);
    EXPECT_EQ (sub, (juce::StringArray { "OFF", "LOW 15\"", "LOW 12\"", "MID 57", "MID 421", "TWEETER", "HI SOLID",
                                        "HI VALVE", "ROOM NEAR", "ROOM FAR", "USER 1", "USER 2", "USER 3", "USER 4",
                                        "RAW", "EXT" }));

    const auto mid57 = TundrelProcessor::scSourceNames (3);
    EXPECT_EQ (mid57[4], "MID 421");
    EXPECT_FALSE (mid57.contains ("MID 57"));

    const auto user1 = TundrelProcessor::scSourceNames (10);
    EXPECT_FALSE (user1.contains ("USER 1"));
    EXPECT_TRUE (user1.contains ("USER 4"));

    for (int s = 0; s < TundrelProcessor::numStrips; ++s)
    {
        const auto names = TundrelProcessor::scSourceNames (s);
        EXPECT_EQ (names.size(), 16) << s;
        EXPECT_EQ (names[14], "RAW");
        EXPECT_EQ (names[15], "EXT");
    }

    TundrelProcessor p;
    // The choice parameter's options are exactly the list for strip 11.
    auto* usr2 = dynamic_cast<juce::AudioParameterChoice*> (p.apvts.getParameter ("usr2_sc_src"));
    ASSERT_NE (usr2, nullptr);
    EXPECT_EQ (usr2->choices, TundrelProcessor::scSourceNames (11));
}

// The properties must appear in this insertion order, and helpMode must not be stored by default.
TEST (Processor, DefaultStatePropertiesInOrder)
{
    TundrelProcessor p;
    const auto& state = p.apvts.state;
    const juce::StringArray expected { "usrOrder", "usr1_name", "usr2_name", "usr3_name", "usr4_name", "freqView", "expertMode" };
    ASSERT_EQ (state.getNumProperties(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ (state.getPropertyName (i).toString(), expected[i]);
    EXPECT_EQ (state["usrOrder"].toString(), "0,1,2,3");
    EXPECT_EQ (state["freqView"].toString(), "all");
    EXPECT_FALSE ((bool) state["expertMode"]);
    EXPECT_FALSE (state.hasProperty ("helpMode"));
}

TEST (Processor, UserStripNames)
{
    TundrelProcessor p;
    EXPECT_EQ (TundrelProcessor::usrId (3), "usr4");
    EXPECT_EQ (p.userStripName (0), "RAW");

    // Profile 8 is HI VALVE, the label that every blank or void name below falls back to; a stored
    // name is shown with its whitespace trimmed.
    setPlain (p, "usr2_cab", 8.0f);
    const std::pair<juce::var, juce::String> cases[] = {
        { "  Grit  ", "Grit" }, { "   ", "HI VALVE" }, { juce::var(), "HI VALVE" }, { "\tDrive\n", "Drive" },
    };
    for (const auto& [stored, shown] : cases)
    {
        p.setStateProperty ("usr2_name", stored);
        EXPECT_EQ (p.userStripName (1), shown);
    }
}

TEST (Processor, BusesAndLayouts)
{
    TundrelProcessor p;
    ASSERT_EQ (p.getBusCount (true), 2);
    ASSERT_EQ (p.getBusCount (false), 11);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (true, 1)->getName(), "Sidechain");
    EXPECT_FALSE (p.getBus (true, 1)->isEnabled());
    for (int b = 1; b <= 10; ++b)
    {
        EXPECT_EQ (p.getBus (false, b)->getName(), TundrelProcessor::auxNames[b - 1]);
        EXPECT_FALSE (p.getBus (false, b)->isEnabled());
    }

    using Set = juce::AudioChannelSet;
    // Builds the buses in the order the processor declares them: the main input, the sidechain,
    // the main output, then directCount direct outputs of one set.
    auto layout = [] (Set in, Set out, Set direct, Set sc, int directCount = 10)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.inputBuses.add (sc);
        l.outputBuses.add (out);
        for (int b = 0; b < directCount; ++b)
            l.outputBuses.add (direct);
        return l;
    };
    const auto mono = Set::mono(), stereo = Set::stereo(), off = Set::disabled();
    struct Case
    {
        juce::AudioProcessor::BusesLayout l;
        bool accepted;
    };
    // Accepted: main input and output each mono or stereo, direct outputs either disabled or
    // stereo (even fewer than ten of them), and a sidechain that is off, mono or stereo. Rejected:
    // a disabled main input or output, mono direct outputs, and 5.1.
    const Case cases[] = {
        { layout (stereo, stereo, off, off), true }, { layout (mono, stereo, off, off), true },
        { layout (stereo, mono, off, off), true },   { layout (mono, mono, off, off), true },
        { layout (off, stereo, off, off), false },   { layout (stereo, off, off, off), false },
        { layout (stereo, stereo, stereo, off), true }, { layout (stereo, stereo, mono, off), false },
        { layout (stereo, stereo, stereo, off, 3), true }, { layout (stereo, stereo, off, mono), true },
        { layout (stereo, stereo, off, stereo), true }, { layout (stereo, Set::create5point1(), off, off), false },
    };
    for (size_t i = 0; i < std::size (cases); ++i)
        EXPECT_EQ (p.isBusesLayoutSupported (cases[i].l), cases[i].accepted) << i;

    juce::AudioProcessor::BusesLayout withoutSidechain;
    withoutSidechain.inputBuses.add (stereo);
    withoutSidechain.outputBuses.add (stereo);
    EXPECT_TRUE (p.isBusesLayoutSupported (withoutSidechain));
}

TEST (Processor, IdentityAndProgram)
{
    TundrelProcessor p;
    EXPECT_EQ (p.getName(), "Tundrel");
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getProgramName (0), "Default");
    EXPECT_FALSE (p.acceptsMidi() || p.producesMidi() || p.isMidiEffect());
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 0.6);
}

namespace
{
struct CountingProcessor : TundrelProcessor
{
    // Counts every refresh, then runs the processor's own handler so that the refresh really takes
    // place.
    void handleAsyncUpdate() override
    {
        ++refreshes;
        TundrelProcessor::handleAsyncUpdate();
    }
    int refreshes = 0;
};

void pumpMessages()
{
    // Runs the message loop for 50 ms so that a pending async update is delivered before the count
    // is read.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}
} // namespace

TEST (Processor, ListenedChangesCoalesceIntoOneRefresh)
{
    CountingProcessor p;
    // Drains any refresh the constructor queued, then zeroes the count so that only the changes
    // below are counted.
    pumpMessages();
    p.refreshes = 0;

    // Ten changes before the loop runs must cost a single refresh; i % 11 takes the choices 0 to
    // 9.
    for (int i = 0; i < 10; ++i)
        setPlain (p, "usr1_cab", (float) (i % 11));
    pumpMessages();
    EXPECT_EQ (p.refreshes, 1);

    // Not a listened parameter, so the count must stay at 1.
    setPlain (p, "lofx57_gain", -6.0f);
    pumpMessages();
    EXPECT_EQ (p.refreshes, 1);

    // Every listened identifier triggers the refresh.
    const char* listened[] = { "hioct_mute", "hioct_oct", "hih_mute", "hih_oct", "grp_hi_on", "usr4_active",
                               "usr2_src", "usr3_drive", "usr1_width", "usr2_mute", "grp_usr_on", "amp_family",
                               "lofx57_voicing", "lofx421_voicing", "lofxtwt_voicing" };
    for (const char* id : listened)
    {
        const int before = p.refreshes;
        auto& prm = param (p, id);
        // Moving each value across the midpoint makes sure the setting really changes, whatever
        // its current value.
        prm.setValueNotifyingHost (prm.getValue() > 0.5f ? 0.0f : 1.0f);
        pumpMessages();
        EXPECT_EQ (p.refreshes, before + 1) << id;
    }

    // The HI strips' voicing is read per block and has no listener.
    const int before = p.refreshes;
    setPlain (p, "hioct_voicing", 2.0f);
    pumpMessages();
    EXPECT_EQ (p.refreshes, before);
}
