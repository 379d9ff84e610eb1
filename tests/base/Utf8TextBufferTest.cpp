#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/TextBuffer.h"
#include "base/Utf8TextBuffer.h"
#include "fakes/ScratchFolder.h"

namespace btd {
namespace {

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Pieces of one document: wide ones, or narrow (already UTF-8) ones when the flag is set.
struct Piece {
  bool narrow;
  std::u16string wide;
  std::string bytes;
};

struct Case {
  const char* name;
  std::vector<Piece> pieces;
  std::string expected;  // the bytes after the mark
};

// The same document saved from a wide buffer: the UTF-8 buffer must give the very same file.
TEST(Utf8TextBuffer, SavesTheBytesAWideBufferSaves) {
  const Case cases[] = {
      {"ascii", {{false, u"<gpx>", ""}, {true, u"", "\r\n</gpx>"}}, "<gpx>\r\n</gpx>"},
      {"two and three bytes", {{false, u"Z\u00fcrich \u20ac", ""}}, "Z\xC3\xBCrich \xE2\x82\xAC"},
      {"pair in one piece",
       {{false, u"a\U0001F600b", ""}},
       "a\xF0\x9F\x98\x80"
       "b"},
      {"pair split over two pieces", {{false, u"a\xD83D", ""}, {false, u"\xDE00z", ""}}, "a\xF0\x9F\x98\x80z"},
      {"lone low half dropped", {{false, u"a\xDE00z", ""}}, "az"},
      {"high half before a plain character dropped", {{false, u"a\xD83Dz", ""}}, "az"},
      {"high half before narrow bytes dropped",
       {{false, u"a\xD83D", ""}, {true, u"", "z"}, {false, u"\xDE00", ""}},
       "az"},
      {"character 0 dropped", {{false, std::u16string(u"a\0b", 3), ""}}, "ab"},
  };
  testing::ScratchFolder dir;
  for (const Case& c : cases) {
    Utf8TextBuffer utf8;
    TextBuffer wide;
    for (const Piece& p : c.pieces) {
      if (p.narrow) {
        utf8.Append(std::string_view(p.bytes));
        wide.Append(std::u16string(p.bytes.begin(), p.bytes.end()));
      } else {
        utf8.Append(std::u16string_view(p.wide));
        wide.Append(std::u16string_view(p.wide));
      }
    }
    const auto a = dir.path() / "utf8.txt", b = dir.path() / "wide.txt";
    ASSERT_TRUE(utf8.SaveToFile(a, true)) << c.name;
    ASSERT_TRUE(wide.SaveToFile(b, kEncodingUtf8Bom)) << c.name;
    EXPECT_EQ(ReadAll(a), "\xEF\xBB\xBF" + c.expected) << c.name;
    EXPECT_EQ(ReadAll(a), ReadAll(b)) << c.name;
    ASSERT_TRUE(utf8.SaveToFile(a, false)) << c.name;
    EXPECT_EQ(ReadAll(a), c.expected) << c.name;
  }
}

TEST(Utf8TextBuffer, FormatsWithoutTheLocale) {
  Utf8TextBuffer b;
  b.AppendFormat("<ele>%f</ele>%s%d", 545.5, ",", -3);
  EXPECT_EQ(b.View(), "<ele>545.500000</ele>,-3");
}

TEST(Utf8TextBuffer, EmptyOrUnwritableSaveFails) {
  testing::ScratchFolder dir;
  Utf8TextBuffer empty;
  EXPECT_FALSE(empty.SaveToFile(dir.path() / "e.txt", true));
  EXPECT_EQ(ReadAll(dir.path() / "e.txt"), "\xEF\xBB\xBF");  // the file keeps its mark
  Utf8TextBuffer b;
  b.Append(std::string_view("x"));
  EXPECT_FALSE(b.SaveToFile(dir.path() / "no-such-folder" / "x.txt", false));
  EXPECT_FALSE(b.SaveToFile(static_cast<const char16_t*>(nullptr), false));
}

}  // namespace
}  // namespace btd
