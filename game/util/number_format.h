#pragma once
// Whole numbers with digit grouping by the user's locale ("{0:n0}"); commas
// when the locale gives no grouping, as in 12,345.
#include <string>

namespace game {

std::string FormatGrouped(long long value);

}  // namespace game
