// The web build's decimal conversions (printf and strtod) give what the
// standard library's to_chars and from_chars give: the game clock's waits
// and the numbers read from the store and services.conf are the same there.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/core/decimal.h"

using namespace platform;

// Here the standard library has floating-point to_chars, so ShortestDecimal
// is its answer, which the printf way is held to.
#if !defined(__cpp_lib_to_chars)
#error "the tests' standard library is expected to have floating-point to_chars and from_chars"
#endif

namespace {

float FromBits(std::uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}
std::uint32_t Bits(float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

}  // namespace

TEST(DecimalTest, ShortestDecimalByPrintfIsToCharsShortest) {
  std::vector<float> values = {0.0f, 0.5f, 0.1f, 0.3f, 1.0f / 3, 0.016666668f, 2.5f, 1e-7f, 3e38f,
                               std::numeric_limits<float>::min(), std::numeric_limits<float>::denorm_min(),
                               std::numeric_limits<float>::max()};
  // Spans as the game writes them: milliseconds up to 100 s.
  for (int ms = 0; ms <= 100000; ++ms) values.push_back(static_cast<float>(ms) / 1000.0f);
  // Around each power of two, where the rounding interval is narrower below
  // than above; and a stride through every exponent.
  for (int e = -126; e <= 127; ++e) {
    const std::uint32_t power = Bits(std::ldexp(1.0f, e));
    for (std::uint32_t d = 0; d < 48; ++d) values.insert(values.end(), {FromBits(power - d), FromBits(power + d)});
  }
  for (std::uint32_t bits = 1; bits < 0x7f800000u; bits += 4099) values.push_back(FromBits(bits));
  int wrong = 0;
  for (const float v : values) {
    const double expected = ShortestDecimal(v), got = ShortestDecimalByPrintf(v);
    if (expected == got) continue;
    if (++wrong <= 10) ADD_FAILURE() << "for " << v << " (bits " << Bits(v) << "): " << got << ", not " << expected;
  }
  EXPECT_EQ(wrong, 0) << "of " << values.size();
}

TEST(DecimalTest, FromCharsByStrtodReadsAsFromChars) {
  const char* texts[] = {"1", "-2.5", "0.016666668", "1e3", "1E-3", "1e", "1e+", "2e-x", ".5", "5.", ".", "-", "+1",
                         " 1", "1 ", "0x10", "inf", "-Infinity", "INFx", "nan", "nan(abc)", "nan(", "1e999", "-1e999",
                         "1e-999", "1e-310", "3.4028236e38", "1e-46", "1.5abc", "", "e5", "00012", "1.0e-45",
                         "123456789012345678901234567890", "0.1000000000000000055511151231257827"};
  for (const char* text : texts) {
    const char* end = text + std::strlen(text);
    double d = -7, dWeb = -7;
    const auto r = std::from_chars(text, end, d);
    const auto rWeb = DecimalFromCharsByStrtod(text, end, dWeb);
    EXPECT_EQ(rWeb.ec, r.ec) << "\"" << text << "\"";
    EXPECT_EQ(rWeb.ptr - text, r.ptr - text) << "\"" << text << "\"";
    EXPECT_TRUE(std::memcmp(&d, &dWeb, sizeof d) == 0 || (std::isnan(d) && std::isnan(dWeb)))
        << "\"" << text << "\": " << dWeb << ", not " << d;
    float f = -7, fWeb = -7;
    const auto rf = std::from_chars(text, end, f);
    const auto rfWeb = DecimalFromCharsByStrtod(text, end, fWeb);
    EXPECT_EQ(rfWeb.ec, rf.ec) << "float \"" << text << "\"";
    EXPECT_EQ(rfWeb.ptr - text, rf.ptr - text) << "float \"" << text << "\"";
    EXPECT_TRUE(Bits(f) == Bits(fWeb) || (std::isnan(f) && std::isnan(fWeb)))
        << "float \"" << text << "\": " << fWeb << ", not " << f;
  }
}
