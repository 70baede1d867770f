/*
 * Tests how the processor saves and restores its state. getStateInformation writes a PARAMS
 * document with one PARAM per parameter plus the set properties, and setStateInformation or the
 * restoreXml helper read such a document back. The cases check byte-identical round trips, the
 * attribute order of a save, partial and unusual documents, value limiting, and malformed or
 * hostile blobs that must leave the state untouched. A last case has a host thread restoring while
 * another thread edits properties. blobOf wraps text through the framework's binary call. rawBlob
 * writes the header by hand, so text that parseXML would refuse can still be delivered.
 */
#include "test_state_helpers.h"

#include <thread>

using namespace statetest;

namespace
{
// Sets each property the round trip compares, with random numbers in the user strip names.
void setRandomProperties (TundrelProcessor& processor, juce::Random& random)
{
    processor.setStateProperty ("usrOrder", "3,1,0,2");
    for (int slot = 0; slot < TundrelProcessor::numUserStrips; ++slot)
        processor.setStateProperty (TundrelProcessor::usrId (slot) + "_name", "Strip " + juce::String (random.nextInt (1000)));
    processor.setStateProperty ("freqView", "pre");
    processor.setStateProperty ("expertMode", true);
    processor.setStateProperty ("helpMode", true);
    processor.setStateProperty ("benchUiDemo", "hover");
}

// Precondition: the text must be XML that parseXML accepts.
juce::MemoryBlock blobOf (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xmlText), block);
    return block;
}

// A PARAMS root holding depth nested a elements; the garbage test uses 200000 levels.
juce::String deeplyNested (int depth)
{
    return juce::String ("<PARAMS>") + juce::String::repeatedString ("<a>", depth)
         + juce::String::repeatedString ("</a>", depth) + "</PARAMS>";
}

// Writes a fixed 4-byte header value, then the UTF-8 byte length of the text plus one, then the
// text and a trailing zero. For hello, world the length field is 12 + 1 = 13.
juce::MemoryBlock rawBlob (const juce::String& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8() + 1);
    out << text;
    out.writeByte (0);
    return block;
}
} // namespace

TEST (StateIO, RoundTripRestoresEveryValueAndSavesIdenticalBytes)
{
    juce::Random random (42);
    TundrelProcessor source;
    randomiseParameters (source, random);
    setRandomProperties (source, random);
    const auto first = saveState (source);

    TundrelProcessor restored;
    restored.setStateInformation (first.getData(), (int) first.getSize());

    // 430 ranged parameters, the same count every saved document in these tests has as PARAM
    // children.
    ASSERT_EQ (rangedParameters (source).size(), 430);
    expectEqualPlainValues (restored, source);

    for (const auto* property : { "usrOrder", "usr1_name", "usr4_name", "freqView", "expertMode", "helpMode", "benchUiDemo" })
        EXPECT_EQ (restored.getStateProperty (property).toString(), source.getStateProperty (property).toString()) << property;

    // Saving the restored copy and saving the source again must both reproduce the first bytes. So
    // neither a restore nor a save alters the state.
    EXPECT_EQ (saveState (restored), first);
    EXPECT_EQ (saveState (source), first);
}

TEST (StateIO, SaveWritesVersion10AfterTheProperties)
{
    TundrelProcessor processor;
    const auto xml = stateXml (saveState (processor));

    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PARAMS"));
    EXPECT_EQ (xml->getNumChildElements(), 430);
    // A default save writes exactly these attributes in this order, with stateVersion last.
    // Properties never set, such as helpMode, are not written.
    const juce::StringArray expectedOrder { "usrOrder", "usr1_name", "usr2_name", "usr3_name", "usr4_name",
                                            "freqView", "expertMode", "stateVersion" };
    ASSERT_EQ (xml->getNumAttributes(), expectedOrder.size());
    for (int i = 0; i < expectedOrder.size(); ++i)
        EXPECT_EQ (xml->getAttributeName (i), expectedOrder[i]);
    EXPECT_EQ (xml->getIntAttribute ("stateVersion"), 10);
}

TEST (StateIO, PartialStateLeavesOtherParametersAtTheirCurrentValues)
{
    TundrelProcessor processor;
    setPlain (processor, "glue", 0.7f);
    setPlain (processor, "hih_gain", -12.0f);

    // Only sub_gain is named, so the restore changes it alone.
    restoreXml (processor, *juce::parseXML (R"(<PARAMS stateVersion="10"><PARAM id="sub_gain" value="-6"/></PARAMS>)"));

    EXPECT_FLOAT_EQ (plain (processor, "sub_gain"), -6.0f);
    EXPECT_FLOAT_EQ (plain (processor, "glue"), 0.7f);
    EXPECT_FLOAT_EQ (plain (processor, "hih_gain"), -12.0f);

    // ...and so does the next save, so a later restore gives them back too.
    const auto saved = stateXml (saveState (processor));
    EXPECT_EQ (saved->getNumChildElements(), 430);
    EXPECT_NEAR (*paramIn (*saved, "glue"), 0.7, 1e-6);
}

TEST (StateIO, ParamWithoutValueTakesItsDefaultAndPropertiesTheXmlLacksGo)
{
    TundrelProcessor processor;
    setPlain (processor, "glue", 0.7f);
    processor.setStateProperty ("helpMode", true);

    // A PARAM with an id but no value resets that parameter to its default, 0 for glue. Any
    // property the root lacks is removed from the tree: helpMode was set by hand and freqView is
    // in every default save, and both go.
    restoreXml (processor, *juce::parseXML (R"(<PARAMS stateVersion="10" usrOrder="1,0,2,3"><PARAM id="glue"/></PARAMS>)"));

    EXPECT_FLOAT_EQ (plain (processor, "glue"), 0.0f);
    EXPECT_EQ (processor.getStateProperty ("usrOrder").toString(), "1,0,2,3");
    EXPECT_FALSE (processor.apvts.state.hasProperty ("helpMode"));
    EXPECT_FALSE (processor.apvts.state.hasProperty ("freqView"));
}

TEST (StateIO, SavedStatesRestoreAndSaveToTheSameBytes)
{
    // Values on skewed ranges move by an ulp in the framework's conversions unless the save
    // writes values that survive them; about every second random state used to show it.
    juce::Random random (77);
    TundrelProcessor source, restored;
    // Thirty random states, each restored into the same processor and saved again; any value that
    // shifts in conversion makes the bytes differ.
    for (int round = 0; round < 30; ++round)
    {
        randomiseParameters (source, random);
        const auto first = saveState (source);
        restored.setStateInformation (first.getData(), (int) first.getSize());
        ASSERT_EQ (saveState (restored), first) << "round " << round;
    }
}

TEST (StateIO, OnlyWhatTheStateFormatKnowsReachesTheTree)
{
    TundrelProcessor processor;
    // After restoring the v11 fixture, the save is stamped version 10, keeps 430 children, and
    // holds none of the listed attributes or PARAMs.
    restoreXml (processor, *loadFixture ("v11.xml"));

    const auto saved = stateXml (saveState (processor));
    EXPECT_EQ (saved->getIntAttribute ("stateVersion"), 10);
    EXPECT_EQ (saved->getStringAttribute ("usrOrder"), "0,1,2,3");
    for (const auto* dropped : { "futureThing", "frost_mode" })
        EXPECT_FALSE (saved->hasAttribute (dropped)) << dropped;
    for (const auto* dropped : { "future_param", "lofx57_duck" })
        EXPECT_FALSE (paramIn (*saved, dropped).has_value()) << dropped;
    EXPECT_FLOAT_EQ (plain (processor, "sub_gain"), -12.0f);
    EXPECT_EQ (saved->getNumChildElements(), 430);
}

TEST (StateIO, StrayMarkupAroundTheParamsIsIgnored)
{
    TundrelProcessor processor;
    // A lowercase root and a lowercase param tag are both read. Of the two usrOrder attributes,
    // the value that ends up is 3,2,1,0. A base64: prefixed name does not count as usr1_name. The
    // OTHER element and the PARAM without an id contribute nothing.
    restoreXml (processor, *juce::parseXML (R"(<params stateVersion="10" usrOrder="3,2,1,0" usrOrder="0,1,2,3" base64:usr1_name="AAAA">)"
                                            R"(<param id="glue" value="0.25" extra="1"><child><deeper/></child></param>)"
                                            R"(<PARAM id="glue" value="0.75"/><OTHER id="sub_gain" value="-6"/>)"
                                            R"(<PARAM value="3"/>text</params>)"));

    EXPECT_FLOAT_EQ (plain (processor, "glue"), 0.25f); // the first PARAM of a parameter counts
    EXPECT_FLOAT_EQ (plain (processor, "sub_gain"), defaultOf (processor, "sub_gain"));
    EXPECT_EQ (processor.getStateProperty ("usrOrder").toString(), "3,2,1,0");
    EXPECT_TRUE (processor.getStateProperty ("usr1_name").toString().isEmpty());

    // Whatever came in, the save is canonical: PARAM tags only, each with id and value and no
    // children.
    const auto saved = stateXml (saveState (processor));
    EXPECT_TRUE (saved->hasTagName ("PARAMS"));
    EXPECT_EQ (saved->getNumChildElements(), 430);
    for (auto* param : saved->getChildIterator())
    {
        EXPECT_EQ (param->getTagName(), "PARAM");
        EXPECT_EQ (param->getNumAttributes(), 2);
        EXPECT_EQ (param->getNumChildElements(), 0);
    }
}

TEST (StateIO, RootTagIsComparedIgnoringCase)
{
    TundrelProcessor processor;
    restoreXml (processor, *juce::parseXML (R"(<params stateVersion="10"><PARAM id="glue" value="0.5"/></params>)"));
    EXPECT_FLOAT_EQ (plain (processor, "glue"), 0.5f);

    // A root with another name is not a state, so glue keeps the 0.5 from the previous restore.
    restoreXml (processor, *juce::parseXML (R"(<PRESET stateVersion="10"><PARAM id="glue" value="0.9"/></PRESET>)"));
    EXPECT_FLOAT_EQ (plain (processor, "glue"), 0.5f);
}

TEST (StateIO, NonFiniteValuesBecomeDefaultsAndHugeOnesAreLimited)
{
    TundrelProcessor processor;
    // sub_gain starts at -20 so the NaN result can be told apart: it lands on the default 0, not
    // on the earlier value.
    setPlain (processor, "sub_gain", -20.0f);

    restoreXml (processor, *juce::parseXML (R"(<PARAMS stateVersion="10">)"
                                            R"(<PARAM id="sub_gain" value="nan"/>)"
                                            R"(<PARAM id="glue" value="inf"/>)"
                                            R"(<PARAM id="in_gain" value="-inf"/>)"
                                            R"(<PARAM id="lofx57_gain" value="1e300"/>)"
                                            R"(<PARAM id="hih_pan" value="-1e300"/>)"
                                            R"(<PARAM id="out_gain" value="1e3000000000"/>)"
                                            R"(<PARAM id="hioct_gain" value="0x10"/>)"
                                            R"(<PARAM id="lofx421_gain" value="-3 dB"/></PARAMS>)"));

    EXPECT_EQ (plain (processor, "sub_gain"), 0.0f);
    // inf and -inf also give the defaults of glue and in_gain, both 0 here. Finite but huge values
    // are limited to the range ends, 12 for lofx57_gain and -1 for hih_pan.
    EXPECT_EQ (plain (processor, "glue"), 0.0f);
    EXPECT_EQ (plain (processor, "in_gain"), 0.0f);
    EXPECT_EQ (plain (processor, "lofx57_gain"), 12.0f);
    EXPECT_EQ (plain (processor, "hih_pan"), -1.0f);
    // An exponent past the double range, hex text and a value carrying a unit are unreadable, so
    // each of these keeps its default.
    for (const auto* unreadable : { "out_gain", "hioct_gain", "lofx421_gain" })
        EXPECT_EQ (plain (processor, unreadable), defaultOf (processor, unreadable)) << unreadable;

    // The save carries the limited values, so a later restore gives the same result.
    const auto saved = stateXml (saveState (processor));
    EXPECT_EQ (paramIn (*saved, "sub_gain"), 0.0);
    EXPECT_EQ (paramIn (*saved, "lofx57_gain"), 12.0);
}

TEST (StateIO, GarbageAndHostileBytesChangeNothing)
{
    juce::Random random (7);
    TundrelProcessor processor;
    randomiseParameters (processor, random);
    const auto before = saveState (processor);

    const auto valid = blobOf (R"(<PARAMS stateVersion="10"><PARAM id="glue" value="0.5"/></PARAMS>)");
    // 4096 bytes from the seeded generator, so the noise is the same on every run.
    juce::MemoryBlock noise (4096);
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char) random.nextInt (256);

    // Each blob must change nothing. The set covers: an empty blob, random bytes, the 8-byte
    // header alone, half a valid blob, and a length made negative by setting byte 7 (the top byte
    // of the little-endian length field). It also covers unparsable text, 200000 nested levels, a
    // self-referencing entity, an external entity, and bare XML without the header.
    const std::vector<std::pair<const char*, juce::MemoryBlock>> cases {
        { "empty", juce::MemoryBlock() },
        { "noise", noise },
        { "header only", juce::MemoryBlock (valid.getData(), 8) },
        { "truncated", juce::MemoryBlock (valid.getData(), valid.getSize() / 2) },
        { "negative length", [&] { auto b = valid; b[7] = (char) 0x80; return b; }() },
        { "not xml", rawBlob ("hello, world") },
        { "deep nesting", rawBlob (deeplyNested (200000)) },
        { "entity bomb", rawBlob (R"(<!DOCTYPE PARAMS [<!ENTITY a "&a;&a;">]><PARAMS stateVersion="10">)"
                                  R"(<PARAM id="glue" value="&a;"/></PARAMS>)") },
        { "external entity", rawBlob (R"(<!DOCTYPE PARAMS SYSTEM "/etc/passwd"><PARAMS><PARAM id="glue" value="&x;"/></PARAMS>)") },
        { "raw xml without envelope", juce::MemoryBlock ("<PARAMS stateVersion=\"10\"/>", 27) },
        // Inputs on which the framework's parser loops for ever or reads past the text.
        { "instruction before text", rawBlob (R"(<PARAMS stateVersion="10"><PARAM id="glue" value="0.5"/><?x?>t</PARAMS>)") },
        { "instruction after a comment", rawBlob (R"(<PARAMS stateVersion="10"><PARAM id="glue" value="0.5"/><!--c--><?x?>t</PARAMS>)") },
        { "unclosed comment", rawBlob (R"(<PARAMS stateVersion="10"><PARAM id="glue" value="0.5"/><!--c</PARAMS>)") },
        { "unclosed character data", rawBlob (R"(<PARAMS stateVersion="10"><PARAM id="glue" value="0.5"/><![CDATA[</PARAMS>)") },
        { "invalid utf-8", [] {
             auto block = rawBlob (R"(<PARAMS stateVersion="10"><PARAM id="glue" value="0.5"/>      </PARAMS>)");
             // Six bytes of the text after the 8-byte header become 0xff, a byte that never
             // appears in valid UTF-8.
             for (int i = 0; i < 6; ++i)
                 block[8 + 58 + (size_t) i] = (char) 0xff;
             return block;
         }() },
        { "huge character reference", rawBlob (R"(<PARAMS stateVersion="10" a="&#xFFFFFFFF;"><PARAM id="glue" value="0.5"/></PARAMS>)") },
        { "long decimal reference", rawBlob (R"(<PARAMS stateVersion="10" a="&#99999999999;"><PARAM id="glue" value="0.5"/></PARAMS>)") },
        { "instruction ending at its own start", rawBlob (R"(<?><PARAMS stateVersion="10"/><PARAMS><?x?>t</PARAMS>)") },
        { "unclosed root", rawBlob (R"(<PARAMS stateVersion="10"><PARAM id="glue" value="0.5"/>&)") },
    };

    for (const auto& [name, bytes] : cases)
    {
        // All cases share one processor, so the saved bytes must still match the first snapshot
        // after every single case.
        processor.setStateInformation (bytes.getData(), (int) bytes.getSize());
        EXPECT_EQ (saveState (processor), before) << name;
    }

    // A null pointer with a nonzero size must be ignored as well.
    processor.setStateInformation (nullptr, 100);
    EXPECT_EQ (saveState (processor), before);
}

TEST (StateIO, PlainXmlWrittenByHandStillLoads)
{
    // Hand-written documents with a prolog, comments containing markup or double hyphens,
    // attribute values holding /> and entities, tabs and spaces around =, single quotes, stray
    // text, CDATA and children inside a PARAM. Each must still give glue 0.5.
    const char* texts[] = {
        R"(<?xml version="1.0"?><!-- saved <by> hand --><PARAMS stateVersion="10" note="a/>b &amp; &#x263A;">)"
        R"(<PARAM id="glue" value="0.5"><extra><deeper/></extra></PARAM></PARAMS>)",
        "\n<PARAMS\tstateVersion = '10' >\r\n  <PARAM id=\"glue\" value=\"0.5\" />text &lt;3 &#65;\n</PARAMS >",
        R"(<PARAMS stateVersion="10"><!-- levels --><PARAM id="glue" value="0.5"/><!--c-->t<!-- x -- y --><![CDATA[<a>]]></PARAMS>)",
    };
    for (const auto* text : texts)
    {
        // A fresh processor per text, so an earlier success cannot stand in for a later failure.
        TundrelProcessor processor;
        const auto blob = rawBlob (text);
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_FLOAT_EQ (plain (processor, "glue"), 0.5f) << text;
    }
}

TEST (StateIO, RestoreTriggersTheAsynchronousRefresh)
{
    TundrelProcessor processor;
    // Runs any pending update first, so the flag checked below can only come from the restore.
    processor.handleUpdateNowIfNeeded();
    restoreXml (processor, *juce::parseXML (R"(<PARAMS stateVersion="10"><PARAM id="sub_gain" value="-6"/></PARAMS>)"));
    EXPECT_TRUE (processor.isUpdatePending());
}

TEST (StateIO, PropertyAccessIsSafeWhileTheHostRestoresState)
{
    TundrelProcessor processor;
    juce::Random random (3);
    randomiseParameters (processor, random);
    const auto blob = saveState (processor);

    std::atomic<bool> done { false };
    // The host thread restores and saves 200 times while this thread keeps writing a name and
    // reading usrOrder. usrOrder must never read as void in between, even though each restore
    // replaces the tree's properties.
    std::thread host ([&] {
        for (int i = 0; i < 200; ++i)
        {
            processor.setStateInformation (blob.getData(), (int) blob.getSize());
            juce::MemoryBlock saved;
            processor.getStateInformation (saved);
        }
        done = true;
    });

    int edits = 0;
    while (! done)
    {
        processor.setStateProperty ("usr1_name", "Edit " + juce::String (edits++));
        EXPECT_FALSE (processor.getStateProperty ("usrOrder").isVoid());
    }
    host.join();

    // Once both threads are done, a save still holds all 430 PARAMs.
    EXPECT_EQ (stateXml (saveState (processor))->getNumChildElements(), 430);
}
