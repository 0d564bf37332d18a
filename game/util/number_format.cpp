#include "game/util/number_format.h"

#include <climits>
#include <locale>

namespace game {
namespace {

struct Grouping {
  char separator = ',';
  std::string sizes = "\3";
};

/// The user's locale grouping, read once; commas by threes when it has none.
const Grouping& UserGrouping() {
  static const Grouping grouping = [] {
    Grouping g;
    try {
      const std::locale user("");
      const auto& punct = std::use_facet<std::numpunct<char>>(user);
      if (!punct.grouping().empty() && punct.grouping()[0] > 0) {
        g.separator = punct.thousands_sep();
        g.sizes = punct.grouping();
      }
    } catch (const std::runtime_error&) {
      // An unknown locale name in the environment: keep the comma grouping.
    }
    return g;
  }();
  return grouping;
}

}  // namespace

std::string FormatGrouped(long long value) {
  const Grouping& g = UserGrouping();
  const bool negative = value < 0;
  unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  std::string digits = std::to_string(magnitude);
  std::string out;
  std::size_t group = 0;
  int inGroup = 0;
  for (std::size_t i = digits.size(); i-- > 0;) {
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

}  // namespace game
