/*
 * Checks conversion between UTF-8, UTF-16 and UTF-32 against fixture files and hand-written edge
 * cases. The low-level converters take the addresses of a source and a target cursor, move both
 * past what was handled and return a result code. Tests therefore keep the start pointers apart
 * and set the cursors again before each call. Where a conversion stops early, the cursor positions
 * are checked as well, since a caller needs them to resume.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/ConvertUtf.h"
#include "fakes/TestPaths.h"

namespace btd {
namespace {

// Binary mode keeps the bytes exactly as stored. A missing file gives an empty string, not an
// error, which is why SetUp asserts that the texts have content.
std::string ReadFixture(const char* name) {
  std::ifstream f(testing::TestSourcePath("base/fixtures/") + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Builds units from little-endian bytes by shifting, so the result does not depend on the byte
// order of the host: 3D D8 becomes 0xD83D. Bytes left over after the last whole unit are dropped.
template <class T>
std::vector<T> AsUnits(const std::string& bytes) {
  std::vector<T> v(bytes.size() / sizeof(T));
  for (size_t i = 0; i < v.size(); ++i) {
    uint32_t u = 0;
    for (size_t b = 0; b < sizeof(T); ++b) {
      // The cast to unsigned char comes first because a signed char of 0xD8 would widen to
      // 0xFFFFFFD8 and spoil the upper bytes.
      u |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i * sizeof(T) + b])) << (8 * b);
    }
    v[i] = static_cast<T>(u);
  }
  return v;
}

// The fixtures were made with iconv from one UTF-8 text holding Latin-1, Greek, CJK and two
// characters outside the BMP (surrogate pairs in UTF-16).
class UtfFixtures : public ::testing::Test {
 protected:
  void SetUp() override {
    utf8 = ReadFixture("utf_sample.utf8");
    utf16 = AsUnits<char16_t>(ReadFixture("utf_sample.utf16le"));
    utf32 = AsUnits<char32_t>(ReadFixture("utf_sample.utf32le"));
    ASSERT_FALSE(utf8.empty());
    ASSERT_FALSE(utf16.empty());
  }
  std::string utf8;
  std::vector<char16_t> utf16;
  std::vector<char32_t> utf32;
};

TEST_F(UtfFixtures, EveryDirectionMatchesIconv) {
  const UTF8* s8 = reinterpret_cast<const UTF8*>(utf8.data());
  // The targets are larger than the text needs, so each comparison takes only the part up to the
  // moved target cursor.
  std::vector<UTF16> t16(100);
  const UTF8* c8 = s8;
  UTF16* o16 = t16.data();
  EXPECT_EQ(ConvertUTF8toUTF16(&c8, s8 + utf8.size(), &o16, t16.data() + t16.size(), strictConversion), conversionOK);
  EXPECT_EQ(std::vector<UTF16>(t16.data(), o16), utf16);

  std::vector<UTF8> t8(200);
  const UTF16* c16 = utf16.data();
  UTF8* o8 = t8.data();
  EXPECT_EQ(ConvertUTF16toUTF8(&c16, utf16.data() + utf16.size(), &o8, t8.data() + t8.size(), strictConversion),
            conversionOK);
  EXPECT_EQ(std::string(t8.begin(), t8.begin() + (o8 - t8.data())), utf8);

  std::vector<UTF32> t32(100);
  // The first conversion left c8 at the end of the text, so it has to be put back to the start.
  c8 = s8;
  UTF32* o32 = t32.data();
  EXPECT_EQ(ConvertUTF8toUTF32(&c8, s8 + utf8.size(), &o32, t32.data() + t32.size(), strictConversion), conversionOK);
  EXPECT_EQ(std::vector<UTF32>(t32.data(), o32), utf32);

  const UTF32* c32 = utf32.data();
  o8 = t8.data();
  EXPECT_EQ(ConvertUTF32toUTF8(&c32, utf32.data() + utf32.size(), &o8, t8.data() + t8.size(), strictConversion),
            conversionOK);
  EXPECT_EQ(std::string(t8.begin(), t8.begin() + (o8 - t8.data())), utf8);

  c16 = utf16.data();
  o32 = t32.data();
  EXPECT_EQ(ConvertUTF16toUTF32(&c16, utf16.data() + utf16.size(), &o32, t32.data() + t32.size(), strictConversion),
            conversionOK);
  EXPECT_EQ(std::vector<UTF32>(t32.data(), o32), utf32);

  c32 = utf32.data();
  o16 = t16.data();
  EXPECT_EQ(ConvertUTF32toUTF16(&c32, utf32.data() + utf32.size(), &o16, t16.data() + t16.size(), strictConversion),
            conversionOK);
  EXPECT_EQ(std::vector<UTF16>(t16.data(), o16), utf16);

  EXPECT_EQ(Utf16ToUtf8(std::u16string(utf16.begin(), utf16.end())), utf8);
  EXPECT_EQ(Utf8ToUtf16(utf8), std::u16string(utf16.begin(), utf16.end()));
}

TEST(ConvertUtf, LoneHighSurrogateAtEndIsSourceExhausted) {
  // 0xD83D opens a surrogate pair, but the input ends there. The 'a' is already written and the
  // source cursor stays on the surrogate, so a caller can go on once more units arrive.
  const UTF16 src[] = {u'a', 0xD83D};
  const UTF16* s = src;
  UTF8 out[8];
  UTF8* t = out;
  EXPECT_EQ(ConvertUTF16toUTF8(&s, src + 2, &t, out + 8, strictConversion), sourceExhausted);
  EXPECT_EQ(t - out, 1);
  EXPECT_EQ(s, src + 1);
}

TEST(ConvertUtf, UnpairedSurrogatesStrictAndLenient) {
  const UTF16 src[] = {0xDC00, u'b'};
  const UTF16* s = src;
  UTF8 out[8];
  UTF8* t = out;
  EXPECT_EQ(ConvertUTF16toUTF8(&s, src + 2, &t, out + 8, strictConversion), sourceIllegal);
  EXPECT_EQ(s, src);
  s = src;
  t = out;
  EXPECT_EQ(ConvertUTF16toUTF8(&s, src + 2, &t, out + 8, lenientConversion), conversionOK);
  EXPECT_EQ(t - out, 4);  // the surrogate passed on in three bytes, then 'b'
  // 0x110000 is one past the last code point. Lenient mode replaces it with U+FFFD and still
  // reports success.
  const UTF32 bad32[] = {0x110000};
  const UTF32* s32 = bad32;
  UTF16 o16[4];
  UTF16* t16 = o16;
  EXPECT_EQ(ConvertUTF32toUTF16(&s32, bad32 + 1, &t16, o16 + 4, lenientConversion), conversionOK);
  EXPECT_EQ(o16[0], 0xFFFD);
}

TEST(ConvertUtf, IllegalAndTruncatedUtf8) {
  struct Case {
    std::string bytes;
    ConversionResult want;
  } cases[] = {
      {"\xC0\x80", sourceIllegal},          // overlong
      {"\xED\xA0\x80", sourceIllegal},      // encoded surrogate
      {"\xF4\x90\x80\x80", sourceIllegal},  // above U+10FFFF
      {"\xE2\x82", sourceExhausted},        // truncated euro sign
      {"\x80", sourceIllegal},              // stray continuation byte
      {"\xE2\x82\xAC", conversionOK},
      {std::string("\xED\x00\xBB", 3), sourceIllegal},  // an ASCII byte is no continuation byte
      {"\xED\x2F\x80", sourceIllegal},                  // nor is '/' after a surrogate lead
      {"\xF4\x3C\x80\x80", sourceIllegal},              // nor '<' after the last plane's lead
      {"\xED\x9F\xBF", conversionOK},                   // U+D7FF, the last before the surrogates
      {"\xF4\x8F\xBF\xBF", conversionOK},               // U+10FFFF
  };
  for (const auto& c : cases) {
    const UTF8* s = reinterpret_cast<const UTF8*>(c.bytes.data());
    UTF16 out[8];
    UTF16* t = out;
    EXPECT_EQ(ConvertUTF8toUTF16(&s, s + c.bytes.size(), &t, out + 8, strictConversion), c.want)
        << ::testing::PrintToString(c.bytes);
  }
  const UTF8 ok[] = {0xE2, 0x82, 0xAC};
  EXPECT_TRUE(IsLegalUTF8Sequence(ok, ok + 3));
  // The lead byte 0xE2 announces three bytes, so a range of two must be refused without reading
  // past its end.
  EXPECT_FALSE(IsLegalUTF8Sequence(ok, ok + 2));
  // The first string needs its explicit length because the zero byte inside would otherwise end
  // it.
  for (const std::string& bad :
       {std::string("\xED\x00\xBB", 3), std::string("\xED\x2F\x80"), std::string("\xF4\x3C\x80\x80")}) {
    const UTF8* b = reinterpret_cast<const UTF8*>(bad.data());
    EXPECT_FALSE(IsLegalUTF8(b, static_cast<int>(bad.size()))) << ::testing::PrintToString(bad);
    EXPECT_FALSE(IsLegalUTF8Sequence(b, b + bad.size())) << ::testing::PrintToString(bad);
  }
  // The literal is split because 'b' is a hex digit and would be taken into the \xFF escape. The
  // bad byte turns into one U+FFFD and the text after it is kept.
  EXPECT_EQ(Utf8ToUtf16("a\xFF"
                        "b"),
            u"a\uFFFDb");
}

TEST(ConvertUtf, TargetExhaustedStopsBeforeTheCharacter) {
  // This character needs two UTF-16 units and there is room for one. No half pair may be written,
  // so both cursors must stay where they were.
  const UTF32 src[] = {0x1F600};
  const UTF32* s = src;
  UTF16 out[1];
  UTF16* t = out;
  EXPECT_EQ(ConvertUTF32toUTF16(&s, src + 1, &t, out + 1, strictConversion), targetExhausted);
  EXPECT_EQ(s, src);
  EXPECT_EQ(t, out);
}

TEST(ConvertUtf, Latin1Widening) {
  EXPECT_EQ(Latin1ToUtf16("\xe9\xff"), u"\u00e9\u00ff");
  // The euro sign lies above 0xFF and has no Latin-1 byte, so it becomes '?'.
  EXPECT_EQ(Utf16ToLatin1(u"\u00e9\u20ac"), "\xe9?");
}

}  // namespace
}  // namespace btd
