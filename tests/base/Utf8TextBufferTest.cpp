#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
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
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "e.txt"));  // a failure makes no file
  dir.WriteFile("old.txt", "older export");
  EXPECT_FALSE(empty.SaveToFile(dir.path() / "old.txt", true));
  EXPECT_EQ(ReadAll(dir.path() / "old.txt"), "older export");  // nor replaces one
  Utf8TextBuffer b;
  b.Append(std::string_view("x"));
  EXPECT_FALSE(b.SaveToFile(dir.path() / "no-such-folder" / "x.txt", false));
  EXPECT_FALSE(b.SaveToFile(static_cast<const char16_t*>(nullptr), false));
}

// Latin-1 bytes are the code points of the same value: the same UTF-8 as the widened text gives,
// for every byte and around runs of plain ASCII.
TEST(Utf8TextBuffer, Latin1TextEncodesAsItsWidenedText) {
  std::string all;
  for (int c = 0; c < 256; ++c) {
    all.push_back(static_cast<char>(c));
    all += "ab";
  }
  std::vector<std::string> texts = {
      all,          std::string("caf\xe9"), std::string("\xe9t\xe9"), std::string("plain"), std::string("a\0b", 3),
      std::string()};
  // Long ASCII runs are taken eight bytes at a time: the odd byte at every place of such a word.
  for (char odd : {'\0', '\x7f', '\x80', '\xff'}) {
    for (size_t at = 0; at < 20; ++at) {
      std::string run(20, 'q');
      run[at] = odd;
      texts.push_back(run);
    }
  }
  for (const std::string& text : texts) {
    Utf8TextBuffer latin1, wide;
    latin1.Append(std::u16string_view(u"x\xD83D"));  // a lone high half is dropped before any character
    wide.Append(std::u16string_view(u"x\xD83D"));
    latin1.AppendLatin1(text);
    std::u16string widened;
    for (char c : text) {
      widened.push_back(static_cast<unsigned char>(c));
    }
    wide.Append(std::u16string_view(widened));
    wide.Append(std::u16string_view(u"\xDE00"));
    latin1.Append(std::u16string_view(u"\xDE00"));
    EXPECT_EQ(latin1.View(), wide.View()) << text;
    // Text made apart from a buffer, as a worker thread makes it, is the same bytes.
    Utf8TextBuffer alone;
    alone.AppendLatin1(text);
    std::string apart = "<";
    AppendLatin1AsUtf8(apart, text);
    EXPECT_EQ(apart, "<" + std::string(alone.View())) << text;
  }
  Utf8TextBuffer b;
  b.AppendLatin1(std::string_view("caf\xe9 \xb0", 6));
  EXPECT_EQ(b.View(), "caf\xC3\xA9 \xC2\xB0");
}

// A document of wide pieces (with pairs and characters of every length) and narrow ones, each piece
// going through another kind of append.
void AppendDocument(Utf8TextBuffer& b, int rows) {
  for (int i = 0; i < rows; ++i) {
    b.Append(std::string_view("<trkpt lat=\""));
    b.AppendFixed(48.0 + i * 1e-4, 9);
    b.AppendFormat("\" n=\"%d\">", i);
    b.Append(std::u16string_view(u"Z\u00fcrich \u20ac a\xD83D"));  // a pair split over two appends
    b.Append(std::u16string_view(u"\xDE00 "));
    b.AppendLatin1(std::string_view("caf\xe9 "));
    b.AppendZeroPadded(i % 60, 2);
    b.AppendInt(-i);
    b.Append(std::string_view("</trkpt>\r\n"));
  }
}

// Streamed through flushes of any size, the file is byte for byte the one a single save writes.
TEST(Utf8TextBuffer, StreamedFileEqualsOneSaveAcrossFlushes) {
  testing::ScratchFolder dir;
  Utf8TextBuffer whole;
  AppendDocument(whole, 3000);
  ASSERT_TRUE(whole.SaveToFile(dir.path() / "whole.txt", true));
  const std::string expected = ReadAll(dir.path() / "whole.txt");
  ASSERT_GT(expected.size(), size_t{150000});
  for (size_t flush : {size_t{1}, size_t{7}, size_t{4096}, size_t{65536}, Utf8TextBuffer::kFlushBytes}) {
    const auto path = dir.path() / ("s" + std::to_string(flush) + ".txt");
    Utf8TextBuffer streamed;
    streamed.Append(std::string_view("<"));  // held before the file opens, written with the rest
    ASSERT_TRUE(streamed.OpenFile(path, true, flush)) << flush;
    EXPECT_TRUE(streamed.IsStreaming());
    EXPECT_LE(streamed.GetCount(), flush);
    streamed.Append(std::string_view(">"));
    AppendDocument(streamed, 3000);
    EXPECT_LE(streamed.GetCount(), flush + 64) << "never more than a flush and a piece held";
    ASSERT_TRUE(streamed.CloseFile()) << flush;
    EXPECT_FALSE(streamed.IsStreaming());
    EXPECT_EQ(ReadAll(path), "\xEF\xBB\xBF<>" + expected.substr(3)) << flush;
  }
}

TEST(Utf8TextBuffer, StreamingRefusesWhatItCannotOpenAndEmptyFilesFail) {
  testing::ScratchFolder dir;
  Utf8TextBuffer b;
  b.Append(std::string_view("kept"));
  EXPECT_FALSE(b.OpenFile(dir.path() / "no-such-folder" / "x.txt", false));
  EXPECT_FALSE(b.OpenFile(static_cast<const char16_t*>(nullptr), false));
  EXPECT_FALSE(b.IsStreaming());
  EXPECT_EQ(b.View(), "kept");  // still in memory
  EXPECT_FALSE(b.CloseFile());  // nothing to close

  Utf8TextBuffer empty;
  dir.WriteFile("e.txt", "older export");
  ASSERT_TRUE(empty.OpenFile(dir.path() / "e.txt", true));
  EXPECT_FALSE(empty.OpenFile(dir.path() / "f.txt", true));  // already streams
  EXPECT_FALSE(empty.CloseFile());
  EXPECT_EQ(ReadAll(dir.path() / "e.txt"), "older export");  // as an empty save leaves it
  EXPECT_EQ(dir.Listing(), std::vector<std::string>{"e.txt"});
}

// The file refuses bytes once it reaches a size limit: the buffer stops writing, the close tells the
// failure, and the older file stands as it was.
TEST(Utf8TextBuffer, AWriteFailingMidFileIsReported) {
  testing::ScratchFolder dir;
  dir.WriteFile("big.txt", "older export");
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = old;
  limited.rlim_cur = 200000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  Utf8TextBuffer b;
  const bool opened = b.OpenFile(dir.path() / "big.txt", false, 65536);
  EXPECT_FALSE(b.HasWriteError());
  AppendDocument(b, 6000);  // about 450 kB
  const bool failedBeforeClose = b.HasWriteError();
  const bool closed = b.CloseFile();
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(failedBeforeClose);
  EXPECT_FALSE(closed);
  EXPECT_EQ(ReadAll(dir.path() / "big.txt"), "older export");
  EXPECT_EQ(dir.Listing(), std::vector<std::string>{"big.txt"});  // no temporary file stays
}

// Only a regular file is replaced: a device is no target.
TEST(Utf8TextBuffer, ADeviceIsNoTarget) {
  if (!std::filesystem::exists("/dev/full")) {
    GTEST_SKIP() << "no /dev/full";
  }
  Utf8TextBuffer b;
  EXPECT_FALSE(b.OpenFile(std::filesystem::path("/dev/full"), true, 65536));
  b.Append(std::string_view("x"));
  EXPECT_FALSE(b.SaveToFile(std::filesystem::path("/dev/full"), true));
}

}  // namespace
}  // namespace btd
