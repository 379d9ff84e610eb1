/*
 * Checks a printf-style formatter, its append forms, the number parsers and a marker substitution.
 * Expected text comes from hand-written tables, from the C library pinned to the "C" locale, and
 * from std::to_chars. Fixed notation gets the deepest cover: one list of special and random
 * doubles goes through the fast append forms, the format-string path and snprintf, and the results
 * must agree character for character. Some tests switch the process-wide locale to German and then
 * set "C" again, so that a decimal comma would show up. The random generators use fixed seeds.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/ConvertUtf.h"
#include "base/Format.h"
#include "base/NarrowString.h"
#include "base/WideString.h"

namespace btd {
namespace {

// The C library in the "C" locale is the reference for the conversions our engine reimplements.
std::string CPrintf(const char* fmt, double v) {
  // Passing nullptr only asks for the current locale name. The next setlocale call may overwrite
  // the returned string, so it is copied before the switch and restored from the copy.
  char* old = std::setlocale(LC_NUMERIC, nullptr);
  std::string saved = old ? old : "C";
  std::setlocale(LC_NUMERIC, "C");
  // The longest text needed here is the negative largest double at ten decimals: a sign, 309
  // integer digits, a point and 10 decimals, 321 characters.
  char buf[512];
  std::snprintf(buf, sizeof buf, fmt, v);
  std::setlocale(LC_NUMERIC, saved.c_str());
  return buf;
}

TEST(Format, IntegerConversionsMatchPrintf) {
  // v is long long so that the table can hold 3000000000, which does not fit an int. The last row
  // fixes a printf corner: zero at precision 0 gives no digits.
  struct Case {
    const char* fmt;
    long long v;
    const char* want;
  } cases[] = {
      {"%d", -42, "-42"},
      {"%5d", 42, "   42"},
      {"%-5d|", 42, "42   |"},
      {"%05d", -42, "-0042"},
      {"%+d", 7, "+7"},
      {"% d", 7, " 7"},
      {"%.3d", 7, "007"},
      {"%x", 255, "ff"},
      {"%X", 255, "FF"},
      {"%#x", 255, "0xff"},
      {"%08X", 0xBEEF, "0000BEEF"},
      {"%o", 8, "10"},
      {"%#o", 8, "010"},
      {"%u", 3000000000LL, "3000000000"},
      {"%.0d", 0, ""},
  };
  for (const auto& c : cases) {
    // A variadic call has to pass the type its conversion reads, so rows with a 'u' in the format
    // go in as unsigned and the rest, hexadecimal and octal included, as int.
    std::string got = (std::string(c.fmt).find('u') != std::string::npos)
                          ? FormatNarrow(c.fmt, static_cast<unsigned>(c.v))
                          : FormatNarrow(c.fmt, static_cast<int>(c.v));
    EXPECT_EQ(got, c.want) << c.fmt;
  }
  EXPECT_EQ(FormatNarrow("%lld", -9000000000LL), "-9000000000");
  EXPECT_EQ(FormatNarrow("%I64d", 9000000000LL), "9000000000");
  EXPECT_EQ(FormatNarrow("%llx", 0x1234567890ULL), "1234567890");
  EXPECT_EQ(FormatNarrow("%zu", static_cast<size_t>(12)), "12");
  // Each star takes its width from the argument before the value: 4 and 1 give three blanks and
  // "1", then 3 and 2 with the minus flag give "2" and two blanks.
  EXPECT_EQ(FormatNarrow("%*d|%-*d|", 4, 1, 3, 2), "   1|2  |");
  EXPECT_EQ(FormatNarrow("100%%"), "100%");
}

// Runs all 16 formats over all 12 values, so that flags, widths and precisions meet ties and
// carries: 2.5 under %.0f gives "2", and 9.99999 under %.2f gives "10.00".
TEST(Format, FloatConversionsMatchCLocalePrintf) {
  const char* fmts[] = {"%f", "%.2f",  "%10.4f", "%-10.1f|", "%+.3f",  "%e",   "%.3E", "%g",
                        "%G", "%.10g", "%#g",    "%#.0f",    "%08.3f", "%.0f", "%.7f", "%.9f"};
  const double values[] = {0.0, -0.0, 1.5, -2.25, 48.1173, 1e-7, 123456789.125, 0.5, 2.5, 1e21, -11.5167, 9.99999};
  for (const char* f : fmts) {
    for (double v : values) {
      EXPECT_EQ(FormatNarrow(f, v), CPrintf(f, v)) << f << " " << v;
    }
  }
}

TEST(Format, HugeDoubleKeepsEveryDigitInAnyLocale) {
  // The double nearest 1e200 lies just below it: 200 integer digits, the point and six decimals.
  std::string c = CPrintf("%f", 1e200);
  ASSERT_EQ(c.size(), 207u);
  EXPECT_EQ(FormatNarrow("%f", 1e200), c);
  NarrowString n;
  EXPECT_EQ(n.Format("%f", 1e200), 207);
  WideString w;
  EXPECT_EQ(w.Format(u"%f", 1e200), 207);
  // German writes a decimal comma, which must not reach the output. setlocale returns null where
  // this locale is not installed, and the block is then skipped.
  if (std::setlocale(LC_ALL, "de_DE.UTF-8")) {
    EXPECT_EQ(FormatNarrow("%.2f", 1.5), "1.50");
    EXPECT_EQ(n.Format("%f", 1e200), 207);
    std::setlocale(LC_ALL, "C");
  }
}

// The writers' values: coordinates, altitudes, speeds, seconds, minutes, DOPs; and the edges of
// fixed notation: signed zero, exact halves (which round to even), values just under a carry, huge,
// tiny and subnormal values, NaN and the infinities.
std::vector<double> WriterValues() {
  std::vector<double> v = {0.0,
                           -0.0,
                           0.5,
                           1.5,
                           2.5,
                           -2.5,
                           0.125,
                           0.375,
                           -0.0625,
                           1.0 / 3.0,
                           9.99999999995,
                           59.995,
                           59.99999,
                           0.05,
                           0.15,
                           0.25,
                           0.35,
                           -0.45,
                           1e-7,
                           -1e-7,
                           5e-324,
                           1e-300,
                           1e15,
                           -1e15,
                           123456789012345678.0,
                           1e21,
                           1e300,
                           std::numeric_limits<double>::max(),
                           -std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::quiet_NaN(),
                           -std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           57.7195809485,
                           -122.4194155,
                           98.469612,
                           -5000.0};
  std::mt19937_64 rng(33);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int i = 0; i < 4000; ++i) {
    const double scale = std::pow(10.0, i % 12 - 4);  // 1e-4 .. 1e7
    v.push_back(unit(rng) * scale);
  }
  // Every halfway case of two and four decimals in a range: binary fractions of k/16 are exact.
  for (int k = -320; k <= 320; ++k) {
    // Sixteenths have at most four decimals: 1 / 16 = 0.0625 is a tie at three decimals and 2 / 16
    // = 0.125 a tie at two.
    v.push_back(k / 16.0);
    v.push_back(k / 16.0 + 0.005);
    v.push_back(k / 1000.0 + 0.00005);
  }
  return v;
}

// The fast forms against the engine's general path (the same conversion with a flag that changes
// nothing: '#' keeps a point fixed notation always has, width 1 never pads) and against the C library.
TEST(Format, FastWriterFormsMatchTheGeneralPathForEveryValue) {
  const std::vector<double> values = WriterValues();
  for (int precision : {0, 1, 2, 3, 4, 6, 9, 10}) {
    for (double v : values) {
      std::string fast;
      AppendFixed(fast, v, precision);
      // At precision 0 the '#' flag would add a point, so that case uses the width instead.
      const std::string general =
          precision > 0 ? FormatNarrow("%#.*f", precision, v) : FormatNarrow("%1.*f", precision, v);
      ASSERT_EQ(fast, general) << precision << " " << v;
      char fmt[16];
      std::snprintf(fmt, sizeof fmt, "%%.%df", precision);
      ASSERT_EQ(fast, CPrintf(fmt, v)) << precision << " " << v;
      ASSERT_EQ(FormatNarrow(fmt, v), fast) << "the engine's own fixed path";
    }
  }
  // The width counts the sign and the point: 5.25 at width 5 and precision 2 is "05.25". The list
  // also holds NaN and the infinities, which printf fills with blanks even under the '0' flag, so
  // the fast form has to do the same.
  for (auto [width, precision] : {std::pair{5, 2}, std::pair{7, 4}, std::pair{1, 0}, std::pair{12, 3}}) {
    for (double v : values) {
      std::string fast;
      AppendFixedZeroPadded(fast, v, width, precision);
      char fmt[16];
      std::snprintf(fmt, sizeof fmt, "%%0%d.%df", width, precision);
      ASSERT_EQ(fast, FormatNarrow(fmt, v)) << fmt << " " << v;
      ASSERT_EQ(fast, CPrintf(fmt, v)) << fmt << " " << v;
    }
  }
}

TEST(Format, FastIntegerFormsMatchTheGeneralPath) {
  // INT64_MIN is the hard value: its magnitude does not fit a signed 64-bit number, so it cannot
  // simply be negated before its digits are written.
  std::vector<long long> values = {
      0,      1,         -1,        9,         10,        -10,           59, 60, 99, 100, -100, 2000, -2000,
      123456, INT32_MAX, INT32_MIN, INT64_MAX, INT64_MIN, 999999999999LL};
  std::mt19937_64 rng(7);
  for (int i = 0; i < 2000; ++i) {
    // Shifting by 0 to 59 bits spreads the values from full 64-bit numbers down to one or two
    // digits, with the sign kept.
    values.push_back(static_cast<long long>(rng()) >> (i % 60));
  }
  for (long long v : values) {
    std::string fast;
    AppendInt(fast, v);
    ASSERT_EQ(fast, FormatNarrow("%lld", v)) << v;
    ASSERT_EQ(fast, std::to_string(v));
    // The width is a minimum and counts the sign: -10 at width 4 is "-010", and a longer number is
    // written in full. Width 60 still fits buf with its terminator.
    for (int width : {0, 1, 2, 3, 4, 25, 41, 42, 60}) {
      std::string padded;
      AppendZeroPadded(padded, v, width);
      ASSERT_EQ(padded, FormatNarrow("%0*lld", width, v)) << width << " " << v;
      char buf[64];
      std::snprintf(buf, sizeof buf, "%0*lld", width, v);
      ASSERT_EQ(padded, buf) << width << " " << v;
      std::string spaced;
      AppendSpacePadded(spaced, v, width);
      std::snprintf(buf, sizeof buf, "%*lld", width, v);
      ASSERT_EQ(spaced, buf) << width << " " << v;
    }
  }
}

// Cases where a shortcut through the shortest digits, long double or a scaled product would round
// differently from printf: the exact binary value decides, and an exact tie goes to the even digit.
TEST(Format, FixedRoundsTheExactBinaryValueHalfToEven) {
  struct Case {
    double v;
    int precision;
    const char* expected;
  };
  // The literal is not always the value tested: 1.005 is stored slightly lower, so two decimals
  // give "1.00", while 0.125 is stored exactly and is a true tie. A minus sign survives rounding
  // to zero, as -0.5 giving "-0" shows.
  const Case cases[] = {
      {0.125, 2, "0.12"},  // exact ties
      {0.375, 2, "0.38"},
      {0.0625, 3, "0.062"},
      {-0.0625, 3, "-0.062"},
      {0.5, 0, "0"},
      {1.5, 0, "2"},
      {2.5, 0, "2"},
      {-2.5, 0, "-2"},
      {-0.5, 0, "-0"},
      {123456.5, 0, "123456"},
      {123457.5, 0, "123458"},
      {4503599627370494.5, 0, "4503599627370494"},
      {4503599627370495.5, 0, "4503599627370496"},
      {0x1p-10, 9, "0.000976562"},
      {0x3p-10, 9, "0.002929688"},
      {0x1p-20, 19, "0.0000009536743164062"},
      {0x3p-20, 19, "0.0000028610229492188"},
      {2.5e-7, 6, "0.000000"},  // the double lies just below the tie
      {5e-7, 6, "0.000000"},
      {1.5e-6, 6, "0.000002"},
      {5e-7, 7, "0.0000005"},
      {0.95, 1, "0.9"},
      {0.05, 1, "0.1"},
      {1.005, 2, "1.00"},
      {99.995, 2, "100.00"},  // just above the tie: a carry into a new digit
      {9.5, 0, "10"},
      {0.9999999999, 9, "1.000000000"},
      {9.9999999995, 9, "9.999999999"},
      {999999.9999995, 6, "999999.999999"},
      {std::nextafter(10.0, 0.0), 15, "9.999999999999998"},  // near powers of ten
      {std::nextafter(10.0, 0.0), 14, "10.00000000000000"},
      {std::nextafter(1e6, 0.0), 9, "1000000.000000000"},
      {std::nextafter(1e6, 0.0), 10, "999999.9999999999"},
      {std::nextafter(1000.0, 2000.0), 13, "1000.0000000000001"},
      {0.0, 0, "0"},
      {-0.0, 3, "-0.000"},
      {-1e-10, 4, "-0.0000"},
      {1e-300, 9, "0.000000000"},
      {5e-324, 19, "0.0000000000000000000"},
      {5e-324, 0, "0"},
      {0.49999999999999994, 0, "0"},
      {48.1173, 9, "48.117300000"},
      {-122.4194155, 9, "-122.419415500"},
      {-5000.0, 6, "-5000.000000"},
      {0.1, 19, "0.1000000000000000056"},
      {0.1, 20, "0.10000000000000000555"},
      {1e15 + 0.5, 0, "1000000000000000"},
      {1e16, 1, "10000000000000000.0"},
      {9007199254740992.0, 2, "9007199254740992.00"},
      {1e19, 3, "10000000000000000000.000"},
      {0x1.fffffffffffffp63, 1, "18446744073709549568.0"},  // the largest double below 2^64
      {0x1p64, 0, "18446744073709551616"},
      {1e20, 2, "100000000000000000000.00"},
      {-1e300, 0,
       "-10000000000000000525047602552044202487044685811081591549158541155118024579889081957863713750804478640437044438"
       "3"
       "288387817694252323536043057564479218478670698284838720092657580373783023379478809005936895323497079994508111903"
       "8967640880074652742780142494579258788820056842838115669472196386865459400540160"},
  };
  for (const Case& c : cases) {
    std::string fast;
    AppendFixed(fast, c.v, c.precision);
    EXPECT_EQ(fast, c.expected) << c.v << " to " << c.precision;
    std::string padded;
    // Width 1 is never more than the text needs, so the padded form must give the same characters.
    AppendFixedZeroPadded(padded, c.v, 1, c.precision);
    EXPECT_EQ(padded, c.expected) << c.v << " to " << c.precision;
    EXPECT_EQ(FormatNarrow("%.*f", c.precision, c.v), c.expected) << c.v << " to " << c.precision;
  }
}

// The fixed forms against the standard library's exact conversion, over doubles of every kind: any
// bit pattern, the writers' magnitudes, exact ties of a few binary digits and their neighbours.
TEST(Format, FixedMatchesToCharsOverMillionsOfDoubles) {
  std::mt19937_64 rng(20261216);
  // to_chars writes no terminator, so the length is taken from the pointer it returns. Even the
  // largest double at 20 decimals needs no more than 331 characters.
  char expected[400];
  std::string fast;
  int compared = 0;
  for (int i = 0; i < 3000000; ++i) {
    const uint64_t r = rng();
    double v = 0;
    switch (i % 4) {
      case 0: {  // any finite double, mostly of a size fixed notation is used for
        // Keeps the sign and the 52 fraction bits of r and sets the exponent field to 943 to 1092,
        // so magnitudes run from 2^-80 to just under 2^70. The field is never zero or all ones,
        // which keeps the value normal and finite.
        const uint64_t bits = (r & 0x800fffffffffffffULL) | ((1023 - 80 + (rng() % 150)) << 52);
        std::memcpy(&v, &bits, sizeof v);
        break;
      }
      case 1:  // coordinates, heights, speeds
        // The top 53 bits of r fit a double exactly. Scaled by 2^-53 they lie in [0, 1), which is
        // then stretched to [-180, 180).
        v = std::ldexp(static_cast<double>(r >> 11), -53) * 360.0 - 180.0;
        break;
      case 2: {  // k / 2^j: exact ties at some precision, and the doubles beside them
        // An odd k over 2^j has exactly j decimals and ends in 5, so it ties at j - 1 decimals: 5
        // / 2^3 = 0.625 does at two.
        v = std::ldexp(static_cast<double>(r >> (11 + rng() % 40)), -static_cast<int>(rng() % 40));
        const int side = static_cast<int>(rng() % 3);
        // About two times in three the value moves one representable step down or up, where the
        // nearer side has to decide and not the tie rule.
        v = side == 0 ? v : std::nextafter(v, side == 1 ? 0.0 : 1e300);
        break;
      }
      default: {  // any bit pattern at all
        const uint64_t bits = r;
        std::memcpy(&v, &bits, sizeof v);
        // ldexp leaves NaN and infinity as they are, and the check after the switch drops them.
        // Other large values shrink by 2^900, to below 2^124.
        if (!std::isfinite(v) || std::fabs(v) > 1e30) {
          v = std::ldexp(v, -900);  // the largest take too long to write to matter here
        }
        break;
      }
    }
    if (!std::isfinite(v)) {
      continue;
    }
    const int precision = static_cast<int>(rng() % 21);
    const auto end = std::to_chars(expected, expected + sizeof expected, v, std::chars_format::fixed, precision);
    ASSERT_EQ(end.ec, std::errc());
    // AppendFixed adds to what the string already holds, so the reused string is emptied first.
    fast.clear();
    AppendFixed(fast, v, precision);
    ASSERT_EQ(fast, std::string_view(expected, static_cast<size_t>(end.ptr - expected)))
        << std::hexfloat << v << " to " << precision;
    ++compared;
  }
  // Only non-finite patterns are skipped, a few hundred are expected. This bound fails the test if
  // a changed generator starts to drop far more.
  EXPECT_GT(compared, 2900000);
}

TEST(Format, AppendFormatAddsToTheText) {
  std::string text = "lat=";
  AppendFormat(text, "%.9f,%s%d", 48.1, "n", 7);
  EXPECT_EQ(text, "lat=48.100000000,n7");
}

TEST(Format, TextConversionsInBothWidths) {
  // %s takes text of the formatter's own character width, while %S and %hs take narrow text in the
  // wide formatter.
  EXPECT_EQ(FormatWide(u"[%s]", u"wide"), u"[wide]");
  EXPECT_EQ(FormatWide(u"[%S|%hs]", "narrow", "also"), u"[narrow|also]");
  EXPECT_EQ(FormatWide(u"[%5s|%-5s|%.2s]", u"ab", u"cd", u"xyz"), u"[   ab|cd   |xy]");
  // Wide text in a narrow result becomes a single byte here, 0xE9 for U+00E9, and not the two
  // bytes UTF-8 would use.
  EXPECT_EQ(FormatNarrow("[%s|%ls]", "n", u"\u00e9"), "[n|\xe9]");
  EXPECT_EQ(FormatWide(u"%c%c", u'A', 0x20AC), u"A\u20ac");
  EXPECT_EQ(FormatWide(u"%s", static_cast<const char16_t*>(nullptr)), u"(null)");
  EXPECT_EQ(FormatWide(u"%d,%.1f", -3, 2.25), u"-3,2.2");
}

TEST(Format, ParsersAreLocaleFreeAndStopAtFirstBadCharacter) {
  const char* end = nullptr;
  EXPECT_EQ(ParseInt64("  -123abc", &end), -123);
  EXPECT_STREQ(end, "abc");
  // Text without a number gives 0, so a caller that must tell it from a real zero has to look at
  // the end pointer.
  EXPECT_EQ(ParseInt64("x1"), 0);
  EXPECT_EQ(ParseInt64(u"+77"), 77);
  EXPECT_DOUBLE_EQ(ParseDouble("48.1173,5"), 48.1173);
  EXPECT_DOUBLE_EQ(ParseDouble(u"-1.5e3x"), -1500.0);
  EXPECT_DOUBLE_EQ(ParseDouble(".25"), 0.25);
  EXPECT_DOUBLE_EQ(ParseDouble("abc"), 0.0);
  if (std::setlocale(LC_ALL, "de_DE.UTF-8")) {
    // A parser that followed the German locale would stop at the point and return 3.
    EXPECT_DOUBLE_EQ(ParseDouble("3.75"), 3.75);
    std::setlocale(LC_ALL, "C");
  }
}

}  // namespace
}  // namespace btd

namespace btd {
namespace {

// Integers at and beyond the 64-bit bounds saturate; none of them may overflow on the way (UBSan
// watches the sanitizer build).
TEST(Format, ParseInt64SaturatesAtTheBoundsWithoutOverflow) {
  struct Case {
    const char* text;
    long long value;
    size_t used;  // characters taken
  };
  // Digits past the bound are still taken, so end lands after the last one. Without a digit
  // nothing is taken, not even leading blanks or the sign. 18446744073709551617 is 2^64 + 1, which
  // would wrap to 1 in unsigned 64-bit arithmetic.
  const Case cases[] = {
      {"-9223372036854775808", INT64_MIN, 20},
      {"9223372036854775807", INT64_MAX, 19},
      {"-9223372036854775807", INT64_MIN + 1, 20},
      {"9223372036854775806", INT64_MAX - 1, 19},
      {"-9223372036854775809", INT64_MIN, 20},
      {"9223372036854775808", INT64_MAX, 19},
      {"+9223372036854775808", INT64_MAX, 20},
      {"-18446744073709551616", INT64_MIN, 21},
      {"18446744073709551617", INT64_MAX, 20},
      {"20000000000000000000", INT64_MAX, 20},
      {"-20000000000000000000", INT64_MIN, 21},
      {"99999999999999999999999999", INT64_MAX, 26},
      {"-000000000000000000000009223372036854775808", INT64_MIN, 43},
      {"0009223372036854775807x", INT64_MAX, 22},
      {"-0", 0, 2},
      {"+0", 0, 2},
      {"-", 0, 0},
      {"+", 0, 0},
      {"+-1", 0, 0},
      {" \t-", 0, 0},
      {"", 0, 0},
      {" -12 ", -12, 4},
  };
  for (const Case& c : cases) {
    const char* end = nullptr;
    EXPECT_EQ(ParseInt64(c.text, &end), c.value) << '"' << c.text << '"';
    EXPECT_EQ(static_cast<size_t>(end - c.text), c.used) << '"' << c.text << '"';
    // Widening character by character is right because the table is plain ASCII. The string has to
    // stay alive while wideEnd points into it.
    const std::u16string wide(c.text, c.text + std::char_traits<char>::length(c.text));
    const char16_t* wideEnd = nullptr;
    EXPECT_EQ(ParseInt64(wide.c_str(), &wideEnd), c.value) << '"' << c.text << '"';
    EXPECT_EQ(static_cast<size_t>(wideEnd - wide.c_str()), c.used) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace btd

TEST(Format, FillArgumentReplacesTheFirstMarkerOnly) {
  struct Case {
    std::u16string text, value, marker, expected;
  };
  // The marker is plain text, not a conversion: replacing "%d" leaves "%s" alone. The inserted
  // value is not searched again, so "%2" put in for "%1" stays, and text without the marker comes
  // back unchanged.
  const Case cases[] = {
      {u"Access to %1 was denied.", u"/media/a b", u"%1", u"Access to /media/a b was denied."},
      {u"%1 and %1", u"x", u"%1", u"x and %1"},
      {u"no marker", u"x", u"%1", u"no marker"},
      {u"%1", u"%2", u"%1", u"%2"},
      {u"%d%s full", u"85", u"%d", u"85%s full"},
      {u"", u"x", u"%1", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(btd::FillArgument(c.text, c.value, c.marker), c.expected) << btd::Utf16ToUtf8(c.text);
  }
}
