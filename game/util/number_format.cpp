#include "game/util/number_format.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <stdexcept>

namespace game {
namespace {

struct Grouping {
  char separator = ',';
  std::string sizes = "\3";
};

Grouping GroupingOf(const std::locale& locale) {
  Grouping g;
  const auto& punct = std::use_facet<std::numpunct<char>>(locale);
  if (!punct.grouping().empty() && punct.grouping()[0] > 0) {
    g.separator = punct.thousands_sep();
    g.sizes = punct.grouping();
  }
  return g;
}

/// The user's locale grouping, read once.
const Grouping& UserGrouping() {
  static const Grouping grouping = [] {
    try {
      return GroupingOf(std::locale(""));
    } catch (const std::runtime_error&) {
      return Grouping{};  // an unknown locale name in the environment: commas
    }
  }();
  return grouping;
}

std::string Format(long long value, const Grouping& g) {
  const bool negative = value < 0;
  const unsigned long long magnitude =
      negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  const std::string digits = std::to_string(magnitude);
  std::string out;
  std::size_t group = 0;
  int inGroup = 0;
  for (std::size_t i = digits.size(); i-- > 0;) {
    // The last group size repeats; CHAR_MAX or a non-positive size ends the grouping.
    const int size = static_cast<unsigned char>(g.sizes[std::min(group, g.sizes.size() - 1)]);
    if (inGroup == size && size > 0 && size != CHAR_MAX) {
      out.insert(out.begin(), g.separator);
      inGroup = 0;
      ++group;
    }
    out.insert(out.begin(), digits[i]);
    ++inGroup;
  }
  return negative ? "-" + out : out;
}

}  // namespace

std::string FormatGrouped(long long value) { return Format(value, UserGrouping()); }

std::string FormatGrouped(long long value, const std::locale& locale) { return Format(value, GroupingOf(locale)); }

std::string FormatPadded(long long value, int digits) {
  // The magnitude as unsigned, so the smallest value has one too.
  const unsigned long long magnitude = value < 0 ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  char text[32];
  std::snprintf(text, sizeof text, "%s%0*llu", value < 0 ? "-" : "", std::clamp(digits, 1, 20), magnitude);
  return text;
}

}  // namespace game
