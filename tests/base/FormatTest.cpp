#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

#include "base/Format.h"
#include "base/NarrowString.h"
#include "base/WideString.h"

namespace btd {
namespace {

// The C library in the "C" locale is the reference for the conversions our engine reimplements.
std::string CPrintf(const char* fmt, double v) {
  char* old = std::setlocale(LC_NUMERIC, nullptr);
  std::string saved = old ? old : "C";
  std::setlocale(LC_NUMERIC, "C");
  char buf[512];
  std::snprintf(buf, sizeof buf, fmt, v);
  std::setlocale(LC_NUMERIC, saved.c_str());
  return buf;
}

TEST(Format, IntegerConversionsMatchPrintf) {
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
    std::string got = (std::string(c.fmt).find('u') != std::string::npos)
                          ? FormatNarrow(c.fmt, static_cast<unsigned>(c.v))
                          : FormatNarrow(c.fmt, static_cast<int>(c.v));
    EXPECT_EQ(got, c.want) << c.fmt;
  }
  EXPECT_EQ(FormatNarrow("%lld", -9000000000LL), "-9000000000");
  EXPECT_EQ(FormatNarrow("%I64d", 9000000000LL), "9000000000");
  EXPECT_EQ(FormatNarrow("%llx", 0x1234567890ULL), "1234567890");
  EXPECT_EQ(FormatNarrow("%zu", static_cast<size_t>(12)), "12");
  EXPECT_EQ(FormatNarrow("%*d|%-*d|", 4, 1, 3, 2), "   1|2  |");
  EXPECT_EQ(FormatNarrow("100%%"), "100%");
}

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
  if (std::setlocale(LC_ALL, "de_DE.UTF-8")) {
    EXPECT_EQ(FormatNarrow("%.2f", 1.5), "1.50");
    EXPECT_EQ(n.Format("%f", 1e200), 207);
    std::setlocale(LC_ALL, "C");
  }
}

TEST(Format, TextConversionsInBothWidths) {
  EXPECT_EQ(FormatWide(u"[%s]", u"wide"), u"[wide]");
  EXPECT_EQ(FormatWide(u"[%S|%hs]", "narrow", "also"), u"[narrow|also]");
  EXPECT_EQ(FormatWide(u"[%5s|%-5s|%.2s]", u"ab", u"cd", u"xyz"), u"[   ab|cd   |xy]");
  EXPECT_EQ(FormatNarrow("[%s|%ls]", "n", u"\u00e9"), "[n|\xe9]");
  EXPECT_EQ(FormatWide(u"%c%c", u'A', 0x20AC), u"A\u20ac");
  EXPECT_EQ(FormatWide(u"%s", static_cast<const char16_t*>(nullptr)), u"(null)");
  EXPECT_EQ(FormatWide(u"%d,%.1f", -3, 2.25), u"-3,2.2");
}

TEST(Format, ParsersAreLocaleFreeAndStopAtFirstBadCharacter) {
  const char* end = nullptr;
  EXPECT_EQ(ParseInt64("  -123abc", &end), -123);
  EXPECT_STREQ(end, "abc");
  EXPECT_EQ(ParseInt64("x1"), 0);
  EXPECT_EQ(ParseInt64(u"+77"), 77);
  EXPECT_DOUBLE_EQ(ParseDouble("48.1173,5"), 48.1173);
  EXPECT_DOUBLE_EQ(ParseDouble(u"-1.5e3x"), -1500.0);
  EXPECT_DOUBLE_EQ(ParseDouble(".25"), 0.25);
  EXPECT_DOUBLE_EQ(ParseDouble("abc"), 0.0);
  if (std::setlocale(LC_ALL, "de_DE.UTF-8")) {
    EXPECT_DOUBLE_EQ(ParseDouble("3.75"), 3.75);
    std::setlocale(LC_ALL, "C");
  }
}

}  // namespace
}  // namespace btd
