/*
 * Parses numbers from outside text by checking a strict decimal grammar before std::from_chars
 * converts anything. readNumber trims white space, caps the length and strips one leading '+';
 * shapeOf then checks the rest and reports whether the exponent is negative. That flag lets an
 * out-of-range result be split in two: an underflow reads as 0, while an overflow gives no value.
 */
#include "state/NumberReader.h"

#include <charconv>

namespace statexml
{
namespace
{
// Limiting the exponent to three digits rejects text such as "1e1000" at the grammar stage.
constexpr size_t maxExponentDigits = 3;

bool isSpace (char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isDigit (char c)
{
    return c >= '0' && c <= '9';
}

std::string_view trimmed (std::string_view text)
{
    while (! text.empty() && isSpace (text.front()))
        text.remove_prefix (1);
    while (! text.empty() && isSpace (text.back()))
        text.remove_suffix (1);
    return text;
}

size_t skipDigits (std::string_view text, size_t pos)
{
    while (pos < text.size() && isDigit (text[pos]))
        ++pos;
    return pos;
}

struct DecimalShape
{
    bool valid = false;
    bool negativeExponent = false;
};

// Checks the grammar of readNumber on text without white space and without a leading '+'.
DecimalShape shapeOf (std::string_view text)
{
    // Only '-' is accepted here, because readNumber has already removed a single '+'.
    size_t pos = text.empty() || text[0] != '-' ? 0 : 1;
    const auto integerEnd = skipDigits (text, pos);
    size_t mantissaDigits = integerEnd - pos;
    pos = integerEnd;

    if (pos < text.size() && text[pos] == '.')
    {
        const auto fractionEnd = skipDigits (text, pos + 1);
        mantissaDigits += fractionEnd - pos - 1;
        pos = fractionEnd;
    }
    // At least one mantissa digit is required, so "." and "-e5" fail, while "5." and ".5" pass.
    if (mantissaDigits == 0)
        return {};

    DecimalShape shape;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E'))
    {
        ++pos;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
            shape.negativeExponent = text[pos++] == '-';
        const auto exponentEnd = skipDigits (text, pos);
        // The exponent needs one to three digits after its optional sign, so "1e" and "1e+" fail.
        if (exponentEnd == pos || exponentEnd - pos > maxExponentDigits)
            return {};
        pos = exponentEnd;
    }

    // The shape is valid only if the whole text was consumed, which rejects trailing text such as
    // "1.5x" or "1 2".
    shape.valid = pos == text.size();
    return shape;
}
} // namespace

std::optional<double> readNumber (std::string_view text)
{
    text = trimmed (text);
    if (text.size() > maxNumberLength)
        return std::nullopt;
    // std::from_chars does not accept a leading '+', so one is removed here. "+-1" is rejected,
    // and "++1" then fails in shapeOf.
    if (! text.empty() && text[0] == '+')
    {
        text.remove_prefix (1);
        if (! text.empty() && text[0] == '-')
            return std::nullopt;
    }

    const auto shape = shapeOf (text);
    if (! shape.valid)
        return std::nullopt;

    double value = 0.0;
    const auto [end, error] = std::from_chars (text.data(), text.data() + text.size(), value);
    // A negative exponent means the value underflowed, as in "1e-400", which reads as 0. Otherwise
    // it overflowed, as in "1e400", and there is no value.
    if (error == std::errc::result_out_of_range)
        return shape.negativeExponent ? std::optional<double> (0.0) : std::nullopt;
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}
} // namespace statexml
