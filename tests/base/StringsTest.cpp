/*
 * Pins the edge behaviour of WideString and NarrowString, then of IntVector growth, the polyline
 * encoder, SystemInfo and the assertion report. Calls such as Trim, Replace and EscapeHtml change
 * the string in place and the checks read it back through str(), while Split and SplitAny fill a
 * caller's vector and return the piece count. Two live SystemInfo instances end the process, as
 * does AssertFailed, so those cases run in child processes and the test program goes on.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/CStr.h"
#include "base/IntVector.h"
#include "base/NarrowString.h"
#include "base/SystemInfo.h"
#include "base/WideString.h"

namespace btd {
namespace {

TEST(WideString, EmptyStringStillHasABuffer) {
  WideString w;
  ASSERT_NE(w.GetBuffer(), nullptr);
  EXPECT_EQ(w.GetBuffer()[0], 0);
  EXPECT_EQ(w.GetAt(3), 0);
  WideString n(static_cast<const char16_t*>(nullptr));
  EXPECT_EQ(n.GetLength(), 0);
  NarrowString s;
  EXPECT_STREQ(s.GetBuffer(), "");
  EXPECT_EQ(s.GetData(), nullptr);
}

// Start and count are brought into range, not refused. A count of 0 means the rest of the text, so
// (2, 0) on abcdef gives cdef; start -3 becomes 0, and a start at or past the end gives an empty
// result.
TEST(WideString, MidClampsStartAndCountToTheText) {
  struct Case {
    const char16_t* text;
    int start, count;
    const char16_t* want;
  } cases[] = {
      {u"abcdef", 2, 0, u"cdef"},   {u"abc", 7, 1, u""},      {u"abcdef", -3, 2, u"ab"},
      {u"abcdef", 1, 99, u"bcdef"}, {u"abcdef", 1, 2, u"bc"}, {u"abc", 3, 1, u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WideString(c.text).Mid(c.start, c.count).str(), c.want) << c.start << "," << c.count;
    NarrowString n = NarrowString(WideToNarrowStatic(c.text)).Mid(c.start, c.count);
    EXPECT_EQ(n.str(), WideToNarrowStatic(c.want));
  }
}

TEST(WideString, GetAtClampsIndex) {
  WideString w(u"xyz");
  EXPECT_EQ(w.GetAt(-5), u'x');
  EXPECT_EQ(w.GetAt(1), u'y');
  EXPECT_EQ(w.GetAt(99), u'z');
}

// A start below 0 searches from the beginning. A start equal to the length gives -1, and so does
// an empty needle, which std::u16string would find at position 0.
TEST(WideString, FindRules) {
  WideString w(u"abcabc");
  EXPECT_EQ(w.Find(u"bc", 0), 1);
  EXPECT_EQ(w.Find(u"bc", 2), 4);
  EXPECT_EQ(w.Find(u"bc", -4), 1);
  EXPECT_EQ(w.Find(u"bc", 6), -1);
  EXPECT_EQ(w.Find(u"", 0), -1);
  EXPECT_EQ(w.Find(nullptr, 0), -1);
  EXPECT_EQ(WideString().Find(u"a", 0), -1);
  NarrowString n("a,b");
  EXPECT_EQ(n.FindChar(','), 1);
  EXPECT_EQ(n.FindString(NarrowString("b")), 2);
}

TEST(WideString, AppendIgnoresZeroAndNull) {
  WideString w(u"a");
  w.AppendChar(0);
  w.AppendText(nullptr);
  w.AppendText(u"");
  w.Append(WideString());
  EXPECT_EQ(w.str(), u"a");
  NarrowString n("a");
  n.AppendChar(0);
  EXPECT_EQ(n.str(), "a");
  EXPECT_EQ(n.ConcatText("b").str(), "ab");
  EXPECT_EQ(n.str(), "a");
}

TEST(WideString, TrimAndCase) {
  WideString w(u"--a-b--");
  w.Trim(u'-');
  EXPECT_EQ(w.str(), u"a-b");
  WideString all(u"xxx");
  all.TrimRight(u'x');
  EXPECT_EQ(all.GetLength(), 0);
  WideString up(u"AbC\u00c9");
  up.MakeLower();
  EXPECT_EQ(up.str(), u"abc\u00c9");
  // MakeLetterKey folds accents, which MakeLower leaves alone: U+00C9, t, U+00E9 become ete. The
  // space, the 7 and the ! turn into one space apiece, so the length stays 6.
  WideString key(u"\u00c9t\u00e9 7!");
  key.MakeLetterKey();
  EXPECT_EQ(key.str(), u"ete   ");
}

TEST(NarrowString, TrimStripsBytesFromHexEightyUp) {
  NarrowString n("\xe9\t abc \x81\n");
  n.TrimLeft();
  EXPECT_EQ(n.str(), "abc \x81\n");
  n.TrimRight();
  EXPECT_EQ(n.str(), "abc");
  NarrowString blank(" \t\r\n");
  blank.Trim();
  EXPECT_TRUE(blank.IsEmpty());
}

// Leading and repeated delimiters yield no piece, but a delimiter at the end yields one empty
// piece, hence 4 here.
TEST(NarrowString, SplitKeepsTrailingEmptyPiece) {
  std::vector<NarrowString> out;
  EXPECT_EQ(NarrowString(",,a,b,,c,").Split(out, ','), 4);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].str(), "a");
  EXPECT_EQ(out[1].str(), "b");
  EXPECT_EQ(out[2].str(), "c");
  EXPECT_EQ(out[3].str(), "");
  // With nothing but delimiters Split returns 0 and leaves the vector as it was, so a caller must
  // go by the count, not the vector's size. SplitAny differs: it empties the vector when it finds
  // no piece.
  std::vector<NarrowString> untouched{NarrowString("keep")};
  EXPECT_EQ(NarrowString(",,,").Split(untouched, ','), 0);
  EXPECT_EQ(untouched.size(), 1u);
  EXPECT_EQ(NarrowString("whole").Split(out, ','), 1);
  EXPECT_EQ(out[0].str(), "whole");
  EXPECT_EQ(NarrowString("a").Split(out, 0), 0);
}

TEST(WideString, SplitAnySkipsRunsOfDelimiters) {
  std::vector<WideString> out;
  EXPECT_EQ(WideString(u" a  b ").SplitAny(out, u" "), 2);
  EXPECT_EQ(out[0].str(), u"a");
  EXPECT_EQ(out[1].str(), u"b");
  EXPECT_EQ(WideString(u"   ").SplitAny(out, u" "), 0);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(WideString(u"a;b,c").SplitAny(out, u";,"), 3);
  EXPECT_EQ(WideString(u"a").SplitAny(out, u""), 0);
  std::vector<NarrowString> nout;
  EXPECT_EQ(NarrowString("\tx\t\ty").SplitAny(nout, "\t"), 2);
}

// Both classes stop after 4095 pieces and report that count, so a result of 4095 can mean that
// text was left over.
TEST(WideString, SplitAnyStopsAt4095Pieces) {
  std::u16string text;
  for (int i = 0; i < 5000; ++i) {
    text += u"p ";
  }
  std::vector<WideString> out;
  EXPECT_EQ(WideString(text).SplitAny(out, u" "), 4095);
  std::string ntext;
  for (int i = 0; i < 5000; ++i) {
    ntext += "q,";
  }
  std::vector<NarrowString> nout;
  EXPECT_EQ(NarrowString(ntext).SplitAny(nout, ","), 4095);
}

TEST(WideString, Replace) {
  WideString w(u"a--b--c");
  w.Replace(u"--", u"+");
  EXPECT_EQ(w.str(), u"a+b+c");
  WideString gone(u"xx");
  gone.Replace(u"x", u"");
  EXPECT_EQ(gone.GetLength(), 0);
  WideString same(u"abc");
  same.Replace(u"", u"z");
  same.Replace(u"q", u"z");
  EXPECT_EQ(same.str(), u"abc");
  // Matching runs from the left without overlap: the first two characters become b, and the single
  // a left is too short to match.
  WideString overlap(u"aaa");
  overlap.Replace(u"aa", u"b");
  EXPECT_EQ(overlap.str(), u"ba");
}

TEST(WideString, EscapeHtml) {
  WideString w(u"<b>Tom & Jerry</b>\r\nnext");
  EXPECT_GT(w.EscapeHtml(), 0);
  EXPECT_EQ(w.str(), u"&lt;b&gt;Tom &amp; Jerry&lt;/b&gt;<br />next");
  WideString plain(u"plain text / more");
  EXPECT_EQ(plain.EscapeHtml(), 0);
  EXPECT_EQ(plain.str(), u"plain text / more");
  // Quotes could end an attribute value that the text stands in.
  WideString attribute(u"5\" onerror=\"alert(1)' x");
  // 23 characters go in. Two quotes grow from 1 to 6 characters and the apostrophe from 1 to 5, so
  // 23 + 5 + 5 + 4 = 37. EscapeHtmlLength gives this figure without changing the text.
  EXPECT_EQ(attribute.EscapeHtmlLength(), 37);
  EXPECT_EQ(attribute.EscapeHtml(), 37);
  EXPECT_EQ(attribute.str(), u"5&quot; onerror=&quot;alert(1)&#39; x");
}

// Line ends are dropped, not written as escapes, which is why the closing newline is missing from
// the result.
TEST(WideString, EscapeJs) {
  WideString w(u"say \"hi\"\tit's C:\\x\n");
  w.EscapeJs();
  EXPECT_EQ(w.str(), u"say \\\"hi\\\"\\tit\\'s C:\\\\x");
  // No '<' reaches the page's script block: neither "</script" nor "<!--" with "<script" can end it.
  struct Case {
    const char16_t* text;
    const char16_t* escaped;
  } cases[] = {
      {u"a</script><script>alert(1)", u"a\\x3C/script>\\x3Cscript>alert(1)"},
      {u"<!--<script>", u"\\x3C!--\\x3Cscript>"},
      {u"1 < 2", u"1 \\x3C 2"},
  };
  for (const Case& c : cases) {
    WideString script(c.text);
    EXPECT_EQ(script.EscapeJsLength(), static_cast<int>(std::u16string(c.escaped).size()));
    script.EscapeJs();
    EXPECT_EQ(script.str(), c.escaped);
  }
  WideString nothing(u"plain / text >");
  EXPECT_EQ(nothing.EscapeJs(), 0);
  WideString crlf(u"line\r\n\n");
  crlf.EscapeJs();
  EXPECT_EQ(crlf.str(), u"line");
}

TEST(WideString, StripTags) {
  WideString w(u"<p>one</p>two");
  w.StripTags();
  EXPECT_EQ(w.str(), u"\r\none\r\ntwo");
  WideString none(u"no tags");
  EXPECT_EQ(none.StripTags(), 0);
}

TEST(NarrowString, NumbersAndOrder) {
  EXPECT_TRUE(NarrowString("-12").IsNumber());
  EXPECT_TRUE(NarrowString("+0").IsNumber());
  EXPECT_FALSE(NarrowString("1.5").IsNumber());
  EXPECT_FALSE(NarrowString("").IsNumber());
  EXPECT_EQ(NarrowString(" 42x").ToInt(), 42);
  EXPECT_EQ(WideString(u"-7").ToInt(), -7);
  EXPECT_FALSE(NarrowString("").IsGreater(NarrowString("a")));
  EXPECT_TRUE(NarrowString("a").IsGreater(NarrowString("")));
  EXPECT_TRUE(NarrowString("b").IsGreater(NarrowString("a")));
  EXPECT_FALSE(NarrowString("a").IsGreater(NarrowString("a")));
  NarrowString k("Ab 1\tc!");
  // The flag decides about white space: false keeps the space and the tab, true drops them. The
  // digit and the ! go either way.
  k.KeepLetters(false);
  EXPECT_EQ(k.str(), "Ab \tc");
  NarrowString k2("Ab 1\tc!");
  k2.KeepLetters(true);
  EXPECT_EQ(k2.str(), "Abc");
}

TEST(NarrowString, FromPartAndWide) {
  EXPECT_EQ(NarrowString::NarrowStringFromPart("abcdef", 2, 10, false).str(), "cdef");
  EXPECT_EQ(NarrowString::NarrowStringFromPart("abc", 5, 1, false).str(), "");
  std::string raw = NarrowString::NarrowStringFromPart("ab\0cd", 1, 3, true).str();
  // The explicit length 3 is needed because building the string from a plain literal would stop at
  // the zero byte.
  EXPECT_EQ(raw, std::string("b\0c", 3));
  EXPECT_EQ(NarrowString::NarrowStringFromWide(u"caf\u00e9").str(), "cafe");
  EXPECT_EQ(WideString::WideStringFromNarrow("\xe9").str(), u"\u00e9");
}

TEST(IntVector, AtGrowsToTwiceTheIndex) {
  IntVector v(2);
  v.At(0) = 5;
  EXPECT_EQ(v.GetSize(), 1);
  // Reaching past the end grows the vector: index 5 gives a capacity of 2 * 5 = 10 and a size of 5
  // + 1 = 6. Fill then raises the size to the full capacity.
  v.At(5) = 9;
  EXPECT_EQ(v.GetCapacity(), 10);
  EXPECT_EQ(v.GetSize(), 6);
  EXPECT_EQ(v.At(5), 9);
  v.Fill(1);
  EXPECT_EQ(v.GetSize(), 10);
  v.Clear();
  EXPECT_EQ(v.GetSize(), 0);
}

TEST(Polyline, PublishedExampleValues) {
  // The published example: -179.9832104 encodes as "`~oia@"; points (38.5,-120.2) as "_p~iF~ps|U".
  EXPECT_EQ(std::u16string(EncodePolylineSigned(-17998321)), u"`~oia@");
  EXPECT_EQ(std::u16string(EncodePolylineSigned(3850000)), u"_p~iF");
  EXPECT_EQ(std::u16string(EncodePolylineSigned(-12020000)), u"~ps|U");
  EXPECT_EQ(std::u16string(EncodePolylineSigned(0)), u"?");
  EXPECT_EQ(std::u16string(EncodePolylineSigned(1)), u"A");
  EXPECT_EQ(std::u16string(EncodePolylineValue(32)), u"_@");
  // Character 92 is a backslash, which is doubled for the page script.
  EXPECT_EQ(std::u16string(EncodePolylineValue(92 - 63)), u"\\\\");
}

// A 5-bit group gets 95 added when more groups follow and 63 when it is the last. A full group
// gives 31 + 95 = 126, '~', and the final 7 gives 70, 'F'.
TEST(Polyline, SignedThirtyTwoIsTwoCharacters) {
  // 32 zigzags to 64: (64 & 31) + 95 = '_', then 64 >> 5 = 2 -> 'A'.
  EXPECT_EQ(std::u16string(EncodePolylineSigned(32)), u"_A");
  // Beyond 32 bits: -2^32 zigzags to 33 one bits, six full groups and a last one of 7.
  EXPECT_EQ(std::u16string(EncodePolylineSigned(-4294967296LL)), u"~~~~~~F");
}

TEST(SystemInfo, ModuleDirectoryEndsWithSeparator) {
  std::u16string dir = GetModuleDirectory();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), u'/');
  SystemInfo info;
  EXPECT_EQ(info.buildDate.str(), u"2006/07/30");
  EXPECT_EQ(info.moduleDirectory.str(), dir);
  EXPECT_FALSE(info.moduleFileName.IsEmpty());
}

TEST(SystemInfoDeathTest, SecondInstanceIsAProgrammingError) {
  EXPECT_EXIT(
      {
        SystemInfo a;
        SystemInfo b;
      },
      ::testing::ExitedWithCode(1), "");
}

TEST(Assert, ReportTextAndExitStatus) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child's standard output goes into the pipe. AssertFailed has to end the process: on a
    // return the child would run on into the parent's half of the test.
    dup2(fds[1], 1);
    AssertFailed("x.cpp", 12);
  }
  // read reports the end only once no write end is open, so the parent must drop its own copy or
  // the loop would wait forever.
  close(fds[1]);
  std::string out;
  char buf[256];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) {
    out.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(out, "Assertion failed in file x.cpp, line 12.\n\n");
}

}  // namespace
}  // namespace btd
