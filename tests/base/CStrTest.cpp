/*
 * Checks the null-tolerant string, number and memory wrappers in their char and char16_t forms.
 * Null input yields a neutral result, such as 0, false, an empty string or a null pointer, instead
 * of a crash. The static conversions are copied into a std::string or std::u16string, or compared
 * at once, before another conversion is called.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/CStr.h"

namespace btd {
namespace {

TEST(CStr, NullSafeWrappers) {
  EXPECT_EQ(StrLength(nullptr), 0);
  EXPECT_EQ(WStrLength(u"abc"), 3);
  EXPECT_EQ(StrDup(nullptr), nullptr);
  char buf[8] = "zzz";
  StrCopy(buf, nullptr);
  EXPECT_STREQ(buf, "");
  char16_t wbuf[8] = u"zz";
  // A count of zero still writes the terminator, so the old "zz" must vanish.
  WStrNCopy(wbuf, u"abc", 0);
  EXPECT_EQ(wbuf[0], 0);
  WStrCopy(wbuf, u"ab");
  WStrCat(wbuf, nullptr);
  // The count limits what is appended, not the total: "ab" plus two units of "cdef" is "abcd".
  WStrNCat(wbuf, u"cdef", 2);
  EXPECT_EQ(std::u16string(wbuf), u"abcd");
  EXPECT_TRUE(StrEqual("a", "a"));
  EXPECT_FALSE(StrEqual("a", nullptr));
  EXPECT_TRUE(WStrEqual(u"ABC", u"abc", true));
  EXPECT_FALSE(WStrEqual(u"ABC", u"abc", false));
  EXPECT_FALSE(WStrEqual(u"ABC", nullptr, true));
}

TEST(CStr, Searches) {
  const char* t = "hello world";
  EXPECT_EQ(StrFindStr(t, "o w"), t + 4);
  EXPECT_EQ(StrFindStr(t, "o"), t + 4);
  EXPECT_EQ(StrFindStr(t, ""), nullptr);
  EXPECT_EQ(StrFindStr(t, "xyz"), nullptr);
  // 'd' is the last character, so this partial match has to stop at the terminator.
  EXPECT_EQ(StrFindStr(t, "dz"), nullptr);
  EXPECT_EQ(StrFindStrReverse(t, "o"), t + 7);
  EXPECT_EQ(StrFindCharReverse(t, t + 10, 'l'), t + 9);
  EXPECT_EQ(StrFindCharReverse("", "", 'l'), nullptr);
  EXPECT_EQ(StrFindBlank(t, false), t + 5);
  // With true the search skips blanks and returns the first character that is not one.
  EXPECT_STREQ(StrFindBlank("  x", true), "x");
  const char16_t* w = u"abcabc";
  EXPECT_EQ(WStrFindStr(w, u"ca"), w + 2);
  EXPECT_EQ(WStrFindStrReverse(w, u"ab"), w + 3);
  EXPECT_EQ(WStrFindChar(w, u'z'), nullptr);
}

TEST(CStr, NumberParsersAcceptNull) {
  EXPECT_EQ(SafeAtoi(nullptr), 0);
  EXPECT_EQ(SafeAtoi(" 12ab"), 12);
  EXPECT_DOUBLE_EQ(SafeAtof("2.5e1"), 25.0);
  EXPECT_EQ(WStrToLong(nullptr), 0);
  EXPECT_DOUBLE_EQ(WStrToDouble(u"-0.125"), -0.125);
}

TEST(CStr, AccentFolding) {
  EXPECT_EQ(FoldLatin1Accent(224), u'a');
  EXPECT_EQ(FoldLatin1Accent(192), u'A');
  // 198 is a ligature with no single base letter, so it passes through unchanged.
  EXPECT_EQ(FoldLatin1Accent(198), 198);
  EXPECT_EQ(FoldLatin1Accent(255), u'y');
  EXPECT_EQ(FoldLatin1Accent(0x3A9), 0x3A9);
  EXPECT_EQ(CharToLowerLetterOrSpace(u'7'), u' ');
  EXPECT_EQ(CharToLowerLetterOrSpace(201), u'e');
  EXPECT_EQ(CharToLowerLetterOrSpace(u'Q'), u'q');
  // Only the low byte survives: 0x20AC becomes 0xAC.
  EXPECT_EQ(WCharToChar(0x20AC), static_cast<char>(0xAC));
}

TEST(CStr, StaticConversionsCutAt1023) {
  EXPECT_EQ(std::u16string(NarrowToWideStatic("\xe9")), u"\u00e9");
  EXPECT_STREQ(WideToNarrowStatic(nullptr), "");
  std::u16string longText(2000, u'x');
  EXPECT_EQ(std::string(WideToNarrowStatic(longText.c_str())).size(), 1023u);
  EXPECT_EQ(std::u16string(FoldAccentsStatic(u"\u00c0\u00e7")), u"Ac");
}

TEST(CStr, MemoryWrappers) {
  EXPECT_EQ(MemAlloc(0, true), nullptr);
  auto* p = static_cast<unsigned char*>(MemAlloc(16, true));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(p[i], 0);
  }
  p = static_cast<unsigned char*>(MemRealloc(p, 32, false));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(MemRealloc(p, 0, false), nullptr);
  MemSet(nullptr, 0, 4);
  MemCopy(nullptr, "x", 1);
}

}  // namespace
}  // namespace btd
