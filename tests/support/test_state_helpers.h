/*
 * Helpers for state tests that move a TundrelProcessor's parameters through state blobs and XML
 * and compare the results. saveState, restoreXml and stateXml convert between processor state,
 * memory blocks and XML. plain, setPlain and defaultOf work in plain values by parameter
 * identifier. rangedParameters fixes the order that plainValues and expectEqualPlainValues compare
 * in. ScopedTemporaryHome points HOME at a private folder for one test's lifetime.
 */
#pragma once

#include "Sandbox.h"
#include "ScopedVariable.h"
#include "TemporaryFolder.h"
#include "plugin/PluginProcessor.h"
#include "state/SonderliftImport.h"
#include "state/UserPresets.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace statetest
{
// Resolves to TUNDREL_TEST_DATA_DIR/fixtures/state/name without checking that the file exists.
inline juce::File fixture (const juce::String& name)
{
    return juce::File (TUNDREL_TEST_DATA_DIR).getChildFile ("fixtures/state").getChildFile (name);
}

inline std::unique_ptr<juce::XmlElement> loadFixture (const juce::String& name)
{
    // A missing or malformed file gives null; the expectation records the failure but the null is
    // still returned, so callers must check it.
    auto xml = juce::parseXML (fixture (name));
    EXPECT_NE (xml, nullptr) << name;
    return xml;
}

inline juce::MemoryBlock saveState (TundrelProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

inline void restoreXml (TundrelProcessor& processor, const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    // Wraps the XML in JUCE's binary XML form, the same form stateXml reads back with
    // getXmlFromBinary.
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

inline std::unique_ptr<juce::XmlElement> stateXml (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

inline float plain (TundrelProcessor& processor, const juce::String& id)
{
    auto* value = processor.apvts.getRawParameterValue (id);
    EXPECT_NE (value, nullptr) << id;
    // An unknown id records a failure and yields NaN, which compares unequal to everything, so
    // later checks on it fail too.
    return value != nullptr ? value->load() : std::numeric_limits<float>::quiet_NaN();
}

inline void setPlain (TundrelProcessor& processor, const juce::String& id, float value)
{
    auto* param = processor.apvts.getParameter (id);
    // ASSERT_NE returns only from this void helper, not from the calling test.
    ASSERT_NE (param, nullptr) << id;
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

inline float defaultOf (TundrelProcessor& processor, const juce::String& id)
{
    auto* param = processor.apvts.getParameter (id);
    return param->convertFrom0to1 (param->getDefaultValue());
}

inline juce::Array<juce::RangedAudioParameter*> rangedParameters (TundrelProcessor& processor)
{
    juce::Array<juce::RangedAudioParameter*> params;
    // Parameters that are not ranged are skipped, so indexes follow getParameters order among
    // ranged ones only.
    for (auto* param : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            params.add (ranged);
    return params;
}

// Plain values of every parameter, in layout order.
inline std::vector<float> plainValues (TundrelProcessor& processor)
{
    std::vector<float> values;
    for (auto* param : rangedParameters (processor))
        values.push_back (param->convertFrom0to1 (param->getValue()));
    return values;
}

inline void expectEqualPlainValues (TundrelProcessor& actual, TundrelProcessor& expected)
{
    const auto params = rangedParameters (expected);
    const auto actualValues = plainValues (actual);
    const auto expectedValues = plainValues (expected);
    // Sizes must match before indexing both vectors; the assertion ends this helper early if they
    // differ.
    ASSERT_EQ (actualValues.size(), expectedValues.size());
    // Exact float equality, with no tolerance; each mismatch is labelled with the expected
    // processor's parameter identifier.
    for (size_t i = 0; i < expectedValues.size(); ++i)
        EXPECT_EQ (actualValues[i], expectedValues[i]) << params[(int) i]->getParameterID();
}

inline void expectAtDefault (juce::RangedAudioParameter& param)
{
    // Compared in plain units, within EXPECT_FLOAT_EQ's few-ULP tolerance.
    EXPECT_FLOAT_EQ (param.convertFrom0to1 (param.getValue()), param.convertFrom0to1 (param.getDefaultValue()))
        << param.getParameterID();
}

inline void randomiseParameters (TundrelProcessor& processor, juce::Random& random)
{
    // nextFloat draws from [0, 1), so a normalised value of exactly 1 is never chosen.
    for (auto* param : rangedParameters (processor))
        param->setValueNotifyingHost (random.nextFloat());
}

// Value of the first PARAM with this id, if any (and if it has a value).
inline std::optional<double> paramIn (const juce::XmlElement& xml, const juce::String& id)
{
    // Searches only direct PARAM children of xml, not nested elements.
    for (auto* param : xml.getChildWithTagNameIterator ("PARAM"))
        if (param->getStringAttribute ("id") == id && param->hasAttribute ("value"))
            return param->getDoubleAttribute ("value");
    return std::nullopt;
}

// Points the user's application-data folder at a fresh temporary home for one test, where an
// update check was made just now (so an editor opened there asks the network nothing).
class ScopedTemporaryHome
{
public:
    // Runs after both members are built, so HOME already points at the temporary folder.
    ScopedTemporaryHome() { tundrel::sandbox::markUpdateChecked(); }

    juce::File getFile() const { return folder.getFile(); }

private:
    // Declared before home so the folder exists before its path is read; destruction runs in
    // reverse, restoring HOME before the folder is deleted.
    tundrel::test::TemporaryFolder folder { "tundrel_home" }; // of this test alone, however many run at once
    tundrel::test::ScopedVariable home { "HOME", folder.getFile().getFullPathName().toRawUTF8() };
};
} // namespace statetest
