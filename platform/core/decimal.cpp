#include "platform/core/decimal.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace platform {

namespace {

/// What to_chars' text of `value` reads back as, given its shortest digits
/// `text` ("%.*e", `digits` of them). That text is the shorter of the fixed
/// and the scientific form (fixed on a tie), and a fixed form of a whole
/// number wider than its shortest digits spells out the number itself.
double AsWritten(float value, const char* text, int digits) {
  const char* e = std::strchr(text, 'e');
  const int exponent = e ? std::atoi(e + 1) : 0;
  const int scientific = digits + (digits > 1 ? 1 : 0) + 4;  // d.ddde+XX: a float's exponent has two digits
  if (exponent >= digits && exponent + 1 <= scientific) return static_cast<double>(value);
  return std::strtod(text, nullptr);
}

}  // namespace

double ShortestDecimalByPrintf(float value) {
  // The correctly rounded decimal of each length in turn, the first that
  // reads back as `value`. At a power of two the rounding interval is
  // narrower below than above, so the nearest one of a length may miss it
  // while the next one up of that length hits: that one is tried as well.
  char text[48];
  for (int digits = 1; digits <= 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*e", digits - 1, static_cast<double>(value));
    if (std::strtof(text, nullptr) == value) return AsWritten(value, text, digits);
    char* e = std::strchr(text, 'e');
    if (!e || std::strtod(text, nullptr) >= static_cast<double>(value)) continue;
    // One more in the last digit: the mantissa's digits stepped up, carried left.
    std::string mantissa(text, e), exponent(e);
    int i = static_cast<int>(mantissa.size()) - 1;
    for (; i >= 0; --i) {
      char& c = mantissa[static_cast<std::size_t>(i)];
      if (c < '0' || c > '9') continue;
      if (c != '9') {
        ++c;
        break;
      }
      c = '0';
    }
    if (i < 0) mantissa.insert(mantissa[0] == '-' ? 1 : 0, "1");
    const std::string up = mantissa + exponent;
    if (std::strtof(up.c_str(), nullptr) == value) return AsWritten(value, up.c_str(), digits);
  }
  return static_cast<double>(value);  // nine digits always read back; not reached
}

namespace {

bool Is(const char* p, const char* last, const char* word) {
  for (; *word; ++word, ++p)
    if (p == last || std::tolower(static_cast<unsigned char>(*p)) != *word) return false;
  return true;
}

/// The end of the longest number of the general format at `first`, or `first`.
const char* NumberEnd(const char* first, const char* last) {
  const char* p = first;
  if (p != last && *p == '-') ++p;
  if (Is(p, last, "infinity")) return p + 8;
  if (Is(p, last, "inf")) return p + 3;
  if (Is(p, last, "nan")) {
    const char* q = p + 3;
    if (q != last && *q == '(') {
      const char* r = q + 1;
      while (r != last && (std::isalnum(static_cast<unsigned char>(*r)) || *r == '_')) ++r;
      if (r != last && *r == ')') return r + 1;
    }
    return q;
  }
  const auto digit = [&](const char* at) { return at != last && *at >= '0' && *at <= '9'; };
  int digits = 0;
  while (digit(p)) ++p, ++digits;
  if (p != last && *p == '.') {
    ++p;
    while (digit(p)) ++p, ++digits;
  }
  if (digits == 0) return first;
  if (p != last && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    if (q != last && (*q == '+' || *q == '-')) ++q;
    if (digit(q)) {
      while (digit(q)) ++q;
      p = q;
    }
  }
  return p;
}

template <class T>
std::from_chars_result ByStrtod(const char* first, const char* last, T& value) {
  const char* end = NumberEnd(first, last);
  if (end == first) return {first, std::errc::invalid_argument};
  const std::string text(first, end);
  errno = 0;
  const T v = sizeof(T) == sizeof(float) ? static_cast<T>(std::strtof(text.c_str(), nullptr))
                                         : static_cast<T>(std::strtod(text.c_str(), nullptr));
  if (errno == ERANGE && (std::isinf(v) || v == 0)) return {end, std::errc::result_out_of_range};
  value = v;
  return {end, std::errc()};
}

}  // namespace

std::from_chars_result DecimalFromCharsByStrtod(const char* first, const char* last, double& value) {
  return ByStrtod(first, last, value);
}
std::from_chars_result DecimalFromCharsByStrtod(const char* first, const char* last, float& value) {
  return ByStrtod(first, last, value);
}

// libstdc++ and a newer libc++ have both directions; the web build's libc++ has neither.
#if defined(__cpp_lib_to_chars)
double ShortestDecimal(float value) {
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, value);
  double meant = value;
  std::from_chars(text, written.ptr, meant);
  return meant;
}
std::from_chars_result DecimalFromChars(const char* first, const char* last, double& value) {
  return std::from_chars(first, last, value);
}
std::from_chars_result DecimalFromChars(const char* first, const char* last, float& value) {
  return std::from_chars(first, last, value);
}
#else
double ShortestDecimal(float value) { return ShortestDecimalByPrintf(value); }
std::from_chars_result DecimalFromChars(const char* first, const char* last, double& value) {
  return DecimalFromCharsByStrtod(first, last, value);
}
std::from_chars_result DecimalFromChars(const char* first, const char* last, float& value) {
  return DecimalFromCharsByStrtod(first, last, value);
}
#endif

}  // namespace platform
