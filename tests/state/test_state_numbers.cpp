/*
 * Checks the state reader's number parser, statexml::readNumber, in two ways. First it runs a
 * table of texts with the value each must give or none. Then it compares the parser with the
 * framework's own double parsing on every PARAM value, both in a freshly saved randomised state
 * and in each XML fixture.
 */
#include "test_state_helpers.h"

#include "state/NumberReader.h"

using namespace statetest;

namespace
{
// Passes the UTF-8 bytes with an explicit length, so the parser sees exactly the text's bytes and
// nothing beyond them.
std::optional<double> read (const juce::String& text)
{
    return statexml::readNumber (std::string_view (text.toRawUTF8(), text.getNumBytesAsUTF8()));
}
} // namespace

TEST (NumberReader, ReadsPlainDecimalsAndRefusesEverythingElse)
{
    const auto none = std::optional<double>();
    // Each pair is a text and what it must read as, where none means refused. Traced limits:
    // "1e0005" fails on its four exponent digits despite the leading zeros, and "1e-400"
    // underflows to 0.0. A 1 followed by 39 zeros is 40 characters and reads; with 40 zeros it is
    // 41 and does not.
    const std::pair<juce::String, std::optional<double>> cases[] = {
        // what saved files hold
        { "0", 0.0 }, { "-3", -3.0 }, { "20000.0", 20000.0 }, { "0.699999988079071", 0.699999988079071 },
        { "1463.341674804688", 1463.341674804688 }, { "1e-05", 1e-5 }, { "1.5E+3", 1500.0 }, { "-0.0", 0.0 },
        // hand-written forms
        { "+2.5", 2.5 }, { ".5", 0.5 }, { "5.", 5.0 }, { " 0.5 ", 0.5 }, { "\t-6\r\n", -6.0 },
        // exponents: three digits at most; too large is no value, too small is zero
        { "1e300", 1e300 }, { "-1.7e308", -1.7e308 }, { "1e309", none }, { "1e999", none }, { "1e0005", none },
        { "1e3000000000", none }, { "1e-400", 0.0 }, { "-1e-999", 0.0 }, { "4.9e-324", 4.9e-324 },
        // long digit runs: forty characters at most
        { "1" + juce::String::repeatedString ("0", 39), 1e39 }, { "1" + juce::String::repeatedString ("0", 40), none },
        { "0." + juce::String::repeatedString ("3", 38), 0.33333333333333333 }, { juce::String::repeatedString ("9", 400), none },
        // no numbers
        { "nan", none }, { "NaN", none }, { "inf", none }, { "-inf", none }, { "infinity", none },
        { "0x10", none }, { "0X1p3", none }, { "", none }, { "   ", none }, { "1 2", none }, { "- 1", none },
        { "1e 5", none }, { "-", none }, { "+", none }, { ".", none }, { "e5", none }, { "1e", none }, { "1e+", none },
        { "1.2.3", none }, { "+-1", none }, { "--1", none }, { "1,5", none }, { "-3 dB", none }, { "\xd9\xa1", none },
    };

    for (const auto& [text, expected] : cases)
        EXPECT_EQ (read (text), expected) << "\"" << text << "\"";
}

// The reader must not change what earlier saves and our fixtures load to.
TEST (NumberReader, AgreesWithTheFrameworkOnEverySavedValue)
{
    juce::Random random (9);
    TundrelProcessor processor;
    randomiseParameters (processor, random);

    std::vector<std::unique_ptr<juce::XmlElement>> documents;
    documents.push_back (stateXml (saveState (processor)));
    for (const auto& file : fixture ({}).findChildFiles (juce::File::findFiles, false, "*.xml"))
        documents.push_back (juce::parseXML (file));

    int compared = 0;
    for (const auto& xml : documents)
    {
        ASSERT_NE (xml, nullptr);
        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        {
            const auto& text = param->getStringAttribute ("value");
            const auto value = read (text);
            ASSERT_TRUE (value.has_value()) << text;
            // Both sides are narrowed to float because a parameter keeps only float precision, so
            // doubles that differ only beyond that still agree.
            EXPECT_EQ ((float) *value, (float) text.getDoubleValue()) << text;
            ++compared;
        }
    }
    // Keeps the loop from passing vacuously when the documents yield few or no PARAM elements.
    EXPECT_GT (compared, 430);
}
