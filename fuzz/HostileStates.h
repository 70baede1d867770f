#pragma once

// Large stored states of the shapes that make naive tree code slow: tens of thousands of
// attributes or elements in one document. The benchmarks time them and the fuzzing corpus
// carries them as seeds. Plain C++, so any of our programs can make them.

#include <cstdint>
#include <string>
#include <string_view>

namespace hostile
{
enum class Shape
{
    rootAttributes,  // unknown properties on the root
    frostAttributes, // obsolete properties an old state's upgrade removes
    unknownParams,   // PARAMs that name no parameter
    duckParams,      // obsolete PARAMs an old state's upgrade removes
    duplicateParams, // one known parameter listed over and over
    paramAttributes, // one PARAM carrying a huge number of attributes
    nestedElements,  // elements inside a PARAM
};

struct ShapeName
{
    Shape shape;
    const char* name;
};

inline constexpr ShapeName shapes[] = {
    { Shape::rootAttributes, "root_attributes" },   { Shape::frostAttributes, "frost_attributes" },
    { Shape::unknownParams, "unknown_params" },     { Shape::duckParams, "duck_params" },
    { Shape::duplicateParams, "duplicate_params" }, { Shape::paramAttributes, "param_attributes" },
    { Shape::nestedElements, "nested_elements" },
};

namespace detail
{
// The n-th filler item of a shape. Names are distinct and descend, the costliest order for
// a sorted table of names such as the framework's pool of identifiers.
inline std::string item (Shape shape, int n)
{
    const auto name = std::to_string (9999999 - n);
    switch (shape)
    {
        case Shape::rootAttributes:  return " a" + name + "=\"1\"";
        case Shape::frostAttributes: return " frost_" + name + "=\"1\"";
        case Shape::paramAttributes: return " a" + name + "=\"1\"";
        case Shape::unknownParams:   return "<PARAM id=\"x" + name + "\" value=\"1\"/>";
        case Shape::duckParams:      return "<PARAM id=\"x" + name + "_duck\" value=\"1\"/>";
        case Shape::duplicateParams: return "<PARAM id=\"sub_gain\" value=\"-" + std::to_string (n % 60) + "\"/>";
        case Shape::nestedElements:  return "<t" + name + "><b/></t" + name + ">";
    }
    return {};
}

inline bool fillsRoot (Shape shape)
{
    return shape == Shape::rootAttributes || shape == Shape::frostAttributes;
}
} // namespace detail

// XML text of a state of this version, filled with items of the shape up to about `bytes`.
inline std::string stateText (Shape shape, int version, size_t bytes)
{
    const std::string head = "<PARAMS stateVersion=\"" + std::to_string (version) + "\" usrOrder=\"1,0,2,3\"";
    const std::string params = "<PARAM id=\"glue\" value=\"0.5\"/><PARAM id=\"lofx57_gain\" value=\"-3\"/>";
    const std::string tail = "</PARAMS>";

    std::string close;
    if (shape == Shape::paramAttributes)
        close = " id=\"sub_gain\" value=\"-6\"/>";
    else if (shape == Shape::nestedElements)
        close = "</PARAM>";

    std::string text = head;
    if (! detail::fillsRoot (shape))
        text += ">" + params + (shape == Shape::paramAttributes ? "<PARAM"
                                : shape == Shape::nestedElements ? "<PARAM id=\"sub_gain\" value=\"-6\">" : "");

    const size_t reserve = params.size() + close.size() + tail.size() + 2;
    for (int n = 0; text.size() + reserve < bytes; ++n)
        text += detail::item (shape, n);

    if (detail::fillsRoot (shape))
        text += ">" + params;
    return text + close + tail;
}

// The framework's envelope around state text, as a host hands it back.
inline std::string stateBlob (std::string_view text)
{
    const auto word = [] (uint32_t v) {
        return std::string { (char) (v & 0xff), (char) ((v >> 8) & 0xff), (char) ((v >> 16) & 0xff), (char) (v >> 24) };
    };
    return word (0x21324356) + word ((uint32_t) text.size() + 1) + std::string (text) + '\0';
}
} // namespace hostile
