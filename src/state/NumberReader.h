#pragma once

#include <optional>
#include <string_view>

// Reads numbers from text that comes from outside (host states, preset files, imports, caches).
namespace statexml
{
// Longest text taken as a number, surrounding white space aside: far more than any saved value.
inline constexpr size_t maxNumberLength = 40;

// The plain decimal forms a saved file holds: an optional sign, digits with an optional
// fraction, an optional exponent of at most three digits, white space around it allowed.
// Anything else (empty, "nan", "inf", hex, inner spaces, longer text) gives no value, and so
// does a number too large for a double; one too small to tell from zero reads 0.
std::optional<double> readNumber (std::string_view text);
} // namespace statexml
