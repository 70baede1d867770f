#include "state/StateXml.h"

#include <string_view>

#include <sys/stat.h>

namespace statexml
{
namespace
{
// Our states nest two levels; this leaves room for anything a later version might add.
constexpr int maxNestingDepth = 16;

// The framework's marker at the start of a state written by copyXmlToBinary.
constexpr juce::uint32 stateBlobMagic = 0x21324356;

constexpr auto npos = std::string_view::npos;

bool isXmlSpace (char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isNameStart (char c)
{
    return juce::CharacterFunctions::isLetter (c) || c == '_' || c == ':';
}

bool isNameChar (char c)
{
    return isNameStart (c) || juce::CharacterFunctions::isDigit (c) || c == '-' || c == '.';
}

// Accepts only the plain XML that states and presets are made of: an optional declaration and
// comments before one element tree of quoted attributes, text and the standard character
// references. The framework's parser loops for ever, reads past the text or recurses without
// bound on several constructs outside this (processing instructions or comments between
// text, document types with entities, malformed character references), so it only ever sees
// text that passed here.
class StateShape
{
public:
    explicit StateShape (std::string_view textToCheck) : text (textToCheck) {}

    // The parser stops at the end of the document element; what follows is never read.
    bool isAccepted()
    {
        return skipProlog() && element (0);
    }

private:
    bool startsWith (std::string_view prefix) const { return text.compare (pos, prefix.size(), prefix) == 0; }
    char current() const { return pos < text.size() ? text[pos] : '\0'; }

    bool skipWhitespace()
    {
        const auto start = pos;
        while (pos < text.size() && isXmlSpace (text[pos]))
            ++pos;
        return pos > start;
    }

    bool skipPast (std::string_view marker)
    {
        const auto found = text.find (marker, pos);
        pos = found == npos ? text.size() : found + marker.size();
        return found != npos;
    }

    bool skipProlog()
    {
        for (;;)
        {
            skipWhitespace();
            if (startsWith ("<?"))
            {
                pos += 2; // "<?>" does not close itself
                if (! skipPast ("?>"))
                    return false;
            }
            else if (startsWith ("<!--"))
            {
                pos += 4;
                if (! skipPast ("-->"))
                    return false;
            }
            else
            {
                return true;
            }
        }
    }

    std::string_view name()
    {
        const auto start = pos;
        if (isNameStart (current()))
            while (isNameChar (current()))
                ++pos;
        return text.substr (start, pos - start);
    }

    // A character reference the parser decodes into a valid character.
    bool numericReference()
    {
        const bool hex = current() == 'x';
        if (hex)
            ++pos;

        const auto start = pos;
        const size_t maxDigits = hex ? 6 : 7;
        long code = 0;
        while (pos - start < maxDigits && (hex ? juce::CharacterFunctions::getHexDigitValue (current()) >= 0
                                               : juce::CharacterFunctions::isDigit (current())))
            code = code * (hex ? 16 : 10) + juce::CharacterFunctions::getHexDigitValue (text[pos++]);

        const bool surrogate = code >= 0xd800 && code <= 0xdfff;
        if (pos == start || current() != ';' || code <= 0 || code > 0x10ffff || surrogate)
            return false;
        ++pos;
        return true;
    }

    bool reference()
    {
        ++pos; // '&'
        for (std::string_view named : { "amp;", "lt;", "gt;", "quot;", "apos;" })
        {
            if (startsWith (named))
            {
                pos += named.size();
                return true;
            }
        }

        if (current() != '#')
            return false;
        ++pos;
        return numericReference();
    }

    bool attributeValue()
    {
        const char quote = current();
        if (quote != '"' && quote != '\'')
            return false;

        for (++pos; current() != quote; )
        {
            if (pos >= text.size() || current() == '<')
                return false;
            if (current() != '&')
                ++pos;
            else if (! reference())
                return false;
        }
        ++pos;
        return true;
    }

    bool startTag (std::string_view& tag, bool& closed)
    {
        ++pos; // '<'
        tag = name();
        if (tag.empty())
            return false;

        for (;;)
        {
            const bool spaced = skipWhitespace();
            if (startsWith ("/>") || current() == '>')
            {
                closed = current() == '/';
                pos += closed ? 2 : 1;
                return true;
            }

            if (! spaced || name().empty())
                return false;
            skipWhitespace();
            if (current() != '=')
                return false;
            ++pos;
            skipWhitespace();
            if (! attributeValue())
                return false;
        }
    }

    bool element (int depth)
    {
        std::string_view tag;
        bool closed = false;
        if (depth >= maxNestingDepth || current() != '<' || ! startTag (tag, closed))
            return false;

        while (! closed)
        {
            if (pos >= text.size())
                return false;

            if (startsWith ("</"))
            {
                pos += 2;
                if (name() != tag)
                    return false;
                skipWhitespace();
                closed = current() == '>';
                if (! closed)
                    return false;
                ++pos;
            }
            else if (current() == '<')
            {
                if (! element (depth + 1))
                    return false;
            }
            else if (current() == '&')
            {
                if (! reference())
                    return false;
            }
            else
            {
                ++pos;
            }
        }
        return true;
    }

    std::string_view text;
    size_t pos = 0;
};
} // namespace

std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    const std::string_view utf8 (text.toRawUTF8(), text.getNumBytesAsUTF8());
    if (! juce::CharPointer_UTF8::isValidString (utf8.data(), (int) utf8.size()) || ! StateShape (utf8).isAccepted())
        return {};

    return juce::parseXML (text);
}

std::unique_ptr<juce::XmlElement> parseStateBlob (const void* data, int sizeInBytes)
{
    constexpr int headerBytes = 8;
    if (data == nullptr || sizeInBytes <= headerBytes || juce::ByteOrder::littleEndianInt (data) != stateBlobMagic)
        return {};

    const auto textLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (textLength <= 0)
        return {};

    return parse (juce::String::fromUTF8 (static_cast<const char*> (data) + headerBytes,
                                          juce::jmin (sizeInBytes - headerBytes, textLength)));
}

bool isRegularFile (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

std::unique_ptr<juce::XmlElement> parsePresetFile (const juce::File& file)
{
    if (! isRegularFile (file))
        return {};

    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return {};

    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes, (ssize_t) maxPresetFileBytes + 1);
    if ((juce::int64) bytes.getSize() > maxPresetFileBytes)
        return {};

    return parse (juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize()));
}
} // namespace statexml
