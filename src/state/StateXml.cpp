#include "state/StateXml.h"

#include <string_view>

namespace statexml
{
namespace
{
// Our states nest two levels; this leaves room for anything a later version might add.
constexpr int maxNestingDepth = 16;

// The framework's marker at the start of a state written by copyXmlToBinary.
constexpr juce::uint32 stateBlobMagic = 0x21324356;

constexpr auto npos = std::string_view::npos;

size_t skipPast (std::string_view text, size_t from, std::string_view marker)
{
    const auto found = text.find (marker, from);
    return found == npos ? npos : found + marker.size();
}

bool startsWithAt (std::string_view text, size_t pos, std::string_view prefix)
{
    return text.compare (pos, prefix.size(), prefix) == 0;
}

// Moves past the '>' that ends the tag opened before `from`, ignoring any inside quoted
// attribute values, and tells whether the tag closes itself ("/>").
size_t skipTag (std::string_view text, size_t from, bool& selfClosing)
{
    char quote = 0;
    char previous = 0;

    for (auto pos = from; pos < text.size(); ++pos)
    {
        const char c = text[pos];

        if (quote != 0)
        {
            if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '>')
        {
            selfClosing = previous == '/';
            return pos + 1;
        }

        previous = c;
    }

    return npos;
}

// Follows the markup up to the end of the document element, the last thing the parser reads.
bool hasStateShape (std::string_view text)
{
    int depth = 0;

    for (auto pos = text.find ('<'); pos != npos; pos = text.find ('<', pos))
    {
        if (startsWithAt (text, pos, "<!--"))
            pos = skipPast (text, pos + 4, "-->");
        else if (startsWithAt (text, pos, "<![CDATA["))
            pos = skipPast (text, pos + 9, "]]>");
        else if (startsWithAt (text, pos, "<!"))
            return false; // a document type, whose entities the parser would expand
        else if (startsWithAt (text, pos, "<?"))
            pos = skipPast (text, pos + 2, "?>");
        else if (startsWithAt (text, pos, "</"))
        {
            if (--depth <= 0)
                return true;
            pos = skipPast (text, pos + 2, ">");
        }
        else
        {
            bool selfClosing = false;
            pos = skipTag (text, pos + 1, selfClosing);

            if (selfClosing)
            {
                if (depth == 0)
                    return true;
            }
            else if (++depth > maxNestingDepth)
            {
                return false;
            }
        }
    }

    return true;
}
} // namespace

std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    const std::string_view utf8 (text.toRawUTF8(), text.getNumBytesAsUTF8());
    if (! hasStateShape (utf8))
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

std::unique_ptr<juce::XmlElement> parsePresetFile (const juce::File& file)
{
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
