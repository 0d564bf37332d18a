#pragma once
// Floating-point numbers to and from decimal text, as std::to_chars and
// std::from_chars do them: the web build's standard library has neither for
// floating point, and there the same results come from printf and strtod.
#include <charconv>

namespace platform {

/// The shortest decimal that reads back as `value`, read as a double
/// (std::to_chars' shortest form, then std::from_chars).
double ShortestDecimal(float value);
/// The same through snprintf and strtof, whichever library is there: what
/// the web build uses.
double ShortestDecimalByPrintf(float value);

/// std::from_chars of a double or a float in the general format: an optional
/// minus, digits with an optional point and exponent, or inf, infinity, nan.
std::from_chars_result DecimalFromChars(const char* first, const char* last, double& value);
std::from_chars_result DecimalFromChars(const char* first, const char* last, float& value);
/// The same through strtod, whichever library is there.
std::from_chars_result DecimalFromCharsByStrtod(const char* first, const char* last, double& value);
std::from_chars_result DecimalFromCharsByStrtod(const char* first, const char* last, float& value);

}  // namespace platform
