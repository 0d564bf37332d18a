#pragma once
// Whole numbers with digit grouping by the user's locale ("{0:n0}"); commas
// when the locale gives no grouping, as in 12,345. And zero-padded numbers
// for keys and names.
#include <locale>
#include <string>

namespace game {

/// Grouped by the user's locale (read once).
std::string FormatGrouped(long long value);
/// Grouped by `locale`'s separator and group sizes; commas by threes when it has none.
std::string FormatGrouped(long long value, const std::locale& locale);
/// At least `digits` digits after the sign, zero-padded: -4 at 4 digits is -0004.
std::string FormatPadded(long long value, int digits);

}  // namespace game
