#include "state/StateXml.h"

#include "engine/StripLayout.h"

#include <algorithm>
#include <string_view>
#include <vector>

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

void appendUtf8 (std::string& out, juce::uint32 code)
{
    if (code < 0x80)
    {
        out += (char) code;
        return;
    }
    static constexpr juce::uint32 leadBits[] = { 0, 0xc0, 0xe0, 0xf0 };
    const int extra = code < 0x800 ? 1 : (code < 0x10000 ? 2 : 3);
    out += (char) (leadBits[extra] | (code >> (6 * extra)));
    for (int shift = 6 * (extra - 1); shift >= 0; shift -= 6)
        out += (char) (0x80 | ((code >> shift) & 0x3f));
}

bool equalsIgnoringAsciiCase (std::string_view a, std::string_view b)
{
    const auto lower = [] (char c) { return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c; };
    return a.size() == b.size()
        && std::equal (a.begin(), a.end(), b.begin(), [&lower] (char x, char y) { return lower (x) == lower (y); });
}

// An attribute value as the framework's parser decodes it: the text with its standard and
// numeric character references replaced. Only called on values the shape check accepted.
juce::String decodedValue (std::string_view raw)
{
    if (raw.find ('&') == std::string_view::npos)
        return juce::String::fromUTF8 (raw.data(), (int) raw.size());

    static constexpr std::pair<std::string_view, char> named[] = {
        { "amp;", '&' }, { "lt;", '<' }, { "gt;", '>' }, { "quot;", '"' }, { "apos;", '\'' },
    };

    std::string out;
    out.reserve (raw.size());
    for (size_t pos = 0; pos < raw.size();)
    {
        if (raw[pos] != '&')
        {
            out += raw[pos++];
            continue;
        }

        const auto rest = raw.substr (pos + 1);
        const auto end = rest.find (';');
        if (rest.empty() || rest[0] != '#')
        {
            for (const auto& [name, character] : named)
                if (rest.compare (0, name.size(), name) == 0)
                    out += character;
            pos += end + 2;
            continue;
        }

        const bool hex = rest.size() > 1 && rest[1] == 'x';
        juce::uint32 code = 0;
        for (auto digit : rest.substr (hex ? 2 : 1, end - (hex ? 2 : 1)))
            code = code * (hex ? 16u : 10u) + (juce::uint32) juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) digit);
        appendUtf8 (out, code);
        pos += end + 2;
    }
    return juce::String::fromUTF8 (out.data(), (int) out.size());
}

// What a stored state keeps of its text: the root with the properties the program stores, and
// each direct PARAM child with its id and value; the first attribute of each name counts.
// Nothing else becomes an element, an attribute or a pooled name.
class StateDocument
{
public:
    void startElement (int depth, std::string_view tag)
    {
        kept = nullptr;
        if (depth == 0)
        {
            root = std::make_unique<juce::XmlElement> (juce::String::fromUTF8 (tag.data(), (int) tag.size()));
            kept = root.get();
        }
        else if (depth == 1 && equalsIgnoringAsciiCase (tag, "PARAM"))
        {
            kept = params.emplace_back (std::make_unique<juce::XmlElement> (paramTag)).get();
        }
    }

    void attribute (std::string_view name, std::string_view rawValue)
    {
        if (kept == root.get() && kept != nullptr && isStateProperty (name))
            keep (juce::Identifier (juce::String::fromUTF8 (name.data(), (int) name.size())), rawValue);
        else if (kept != root.get() && kept != nullptr && (name == "id" || name == "value"))
            keep (name == "id" ? idName : valueName, rawValue);
    }

    std::unique_ptr<juce::XmlElement> take()
    {
        // Appending walks the child list each time; prepending from the back does not.
        for (auto it = params.rbegin(); it != params.rend(); ++it)
            root->prependChildElement (it->release());
        params.clear();
        return std::move (root);
    }

private:
    void keep (const juce::Identifier& name, std::string_view rawValue)
    {
        if (! kept->hasAttribute (name.toString()))
            kept->setAttribute (name, decodedValue (rawValue));
    }

    // Tags are compared ignoring case where they are read; the kept children carry one spelling.
    const juce::Identifier paramTag { "PARAM" }, idName { "id" }, valueName { "value" };

    std::unique_ptr<juce::XmlElement> root;
    std::vector<std::unique_ptr<juce::XmlElement>> params;
    juce::XmlElement* kept = nullptr;
};

// Accepts only the plain XML that states and presets are made of: an optional declaration and
// comments before one element tree of quoted attributes, text, comments, character data and the
// standard character references. The framework's parser loops for ever, reads past the text or
// recurses without bound on several constructs outside this (processing instructions inside
// the tree, document types with entities, malformed character references, deep nesting), so it
// only ever sees text that passed here.
class StateShape
{
public:
    // With a document, what the state format knows is kept in it while the text is checked.
    StateShape (std::string_view textToCheck, StateDocument* documentToFill) : text (textToCheck), document (documentToFill) {}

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

    bool attributeValue (std::string_view& value)
    {
        const char quote = current();
        if (quote != '"' && quote != '\'')
            return false;

        const auto start = ++pos;
        while (current() != quote)
        {
            if (pos >= text.size() || current() == '<')
                return false;
            if (current() != '&')
                ++pos;
            else if (! reference())
                return false;
        }
        value = text.substr (start, pos - start);
        ++pos;
        return true;
    }

    bool startTag (int depth, std::string_view& tag, bool& closed)
    {
        ++pos; // '<'
        tag = name();
        if (tag.empty())
            return false;
        if (document != nullptr)
            document->startElement (depth, tag);

        for (;;)
        {
            const bool spaced = skipWhitespace();
            if (startsWith ("/>") || current() == '>')
            {
                closed = current() == '/';
                pos += closed ? 2 : 1;
                return true;
            }

            const auto attributeName = spaced ? name() : std::string_view();
            if (attributeName.empty())
                return false;
            skipWhitespace();
            if (current() != '=')
                return false;
            ++pos;
            skipWhitespace();
            std::string_view value;
            if (! attributeValue (value))
                return false;
            if (document != nullptr)
                document->attribute (attributeName, value);
        }
    }

    bool element (int depth)
    {
        std::string_view tag;
        bool closed = false;
        if (depth >= maxNestingDepth || current() != '<' || ! startTag (depth, tag, closed))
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
            else if (startsWith ("<!--") || startsWith ("<![CDATA["))
            {
                const bool comment = startsWith ("<!--");
                pos += comment ? 4 : 9;
                if (! skipPast (comment ? "-->" : "]]>"))
                    return false;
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
    StateDocument* document = nullptr;
    size_t pos = 0;
};

std::string_view utf8Of (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

bool isValidUtf8 (std::string_view utf8)
{
    return juce::CharPointer_UTF8::isValidString (utf8.data(), (int) utf8.size());
}
} // namespace

bool isStateProperty (std::string_view name)
{
    static const auto names = [] {
        std::vector<std::string> list { "usrOrder", "freqView", "expertMode", "helpMode", "benchUiDemo", "stateVersion" };
        for (int slot = 0; slot < strips::numUserStrips; ++slot)
            list.push_back (strips::usrId (slot) + strips::ids::name);
        return list;
    }();
    return std::find (names.begin(), names.end(), name) != names.end();
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    const auto utf8 = utf8Of (text);
    if (! isValidUtf8 (utf8) || ! StateShape (utf8, nullptr).isAccepted())
        return {};

    return juce::parseXML (text);
}

std::unique_ptr<juce::XmlElement> parseState (const juce::String& text)
{
    const auto utf8 = utf8Of (text);
    StateDocument document;
    if (! isValidUtf8 (utf8) || ! StateShape (utf8, &document).isAccepted())
        return {};

    return document.take();
}

std::unique_ptr<juce::XmlElement> parseStateBlob (const void* data, int sizeInBytes)
{
    constexpr int headerBytes = 8;
    if (data == nullptr || sizeInBytes <= headerBytes || juce::ByteOrder::littleEndianInt (data) != stateBlobMagic)
        return {};

    const auto textLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (textLength <= 0)
        return {};

    return parseState (juce::String::fromUTF8 (static_cast<const char*> (data) + headerBytes,
                                               juce::jmin (sizeInBytes - headerBytes, textLength)));
}

bool isRegularFile (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

namespace
{
// The file's text, or nothing when it is larger than maxBytes or reports no size.
std::optional<juce::String> readBoundedFile (const juce::File& file, juce::int64 maxBytes)
{
    const auto size = file.getSize();
    if (size <= 0 || size > maxBytes)
        return {};

    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return {};

    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes, (ssize_t) maxBytes + 1);
    if ((juce::int64) bytes.getSize() > maxBytes)
        return {};

    return juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());
}
} // namespace

std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file, juce::int64 maxBytes)
{
    const auto text = readBoundedFile (file, maxBytes);
    return text.has_value() ? parse (*text) : nullptr;
}

std::unique_ptr<juce::XmlElement> parsePresetFile (const juce::File& file)
{
    const auto text = readBoundedFile (file, maxPresetFileBytes);
    return text.has_value() ? parseState (*text) : nullptr;
}

std::optional<double> numberAttribute (const juce::XmlElement& element, juce::StringRef name)
{
    const auto& text = element.getStringAttribute (name);
    return readNumber (std::string_view (text.toRawUTF8(), text.getNumBytesAsUTF8()));
}
} // namespace statexml
