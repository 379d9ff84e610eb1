// Text files with byte-order marks and the growable buffers.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/BlockBuffer.h"
#include "base/ByteBuffer.h"
#include "base/TextBuffer.h"
#include "base/TextFile.h"

namespace btd {
namespace {

using FileBytes = std::vector<unsigned char>;

// Gives a test its own fresh folder and removes it afterwards with whatever the test left in it.
// Tests can therefore reuse plain file names and count folder entries without seeing one another's
// files.
class TextFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "btd-textfile-XXXXXX").string();
    // mkdtemp writes the chosen name over the XXXXXX in place, so it needs the string's own
    // writable buffer, and dir_ can be set only after it.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path PathOf(const char* name) const { return dir_ / name; }

  // Reads through stream buffer iterators because formatted input would skip white space bytes. A
  // file that cannot be opened gives an empty vector, so a comparison with expected bytes fails
  // without an exception.
  static FileBytes ReadBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return FileBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void WriteBytes(const std::filesystem::path& p, const FileBytes& b) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }

  std::filesystem::path dir_;
};

// One text with the exact file bytes it must produce. Encoding 1 is UTF-8 without a mark, 2 is
// UTF-8 with one, and 3 is little-endian UTF-16 with one. The text is a std::u16string so that it
// can hold a zero character.
struct GoldenCase {
  const char* name;
  std::u16string text;
  int encoding;
  FileBytes bytes;
};

// A line feed becomes CR LF in UTF-16 and stays single in UTF-8. The UTF-16 writer does not look
// at what came before, so text that already has CR LF ends up with CR CR LF. Half a surrogate pair
// and a zero character vanish in UTF-8, while UTF-16 does write the zero.
TEST_F(TextFileTest, WritesGoldenBytesInEachEncoding) {
  const GoldenCase cases[] = {
      {"utf16 lf", u"x\n", 3, {0xFF, 0xFE, 0x78, 0x00, 0x0D, 0x00, 0x0A, 0x00}},
      {"utf8 lf", u"x\n", 1, {0x78, 0x0A}},
      {"utf8 bom lf", u"x\n", 2, {0xEF, 0xBB, 0xBF, 0x78, 0x0A}},
      {"utf8 pair", u"\U0001F600", 1, {0xF0, 0x9F, 0x98, 0x80}},
      {"utf8 bom pair", u"a\U0001F600b", 2, {0xEF, 0xBB, 0xBF, 0x61, 0xF0, 0x9F, 0x98, 0x80, 0x62}},
      {"utf16 pair kept", u"\U0001F600", 3, {0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}},
      {"utf16 cr lf doubles cr", u"a\r\n", 3, {0xFF, 0xFE, 0x61, 0x00, 0x0D, 0x00, 0x0D, 0x00, 0x0A, 0x00}},
      {"utf8 two and three bytes", u"\u00E9\u20AC", 1, {0xC3, 0xA9, 0xE2, 0x82, 0xAC}},
      {"utf8 drops lone halves and nul",
       std::u16string(u"a\xD83D"
                      u"b\xDE00"
                      u"c") +
           char16_t(0) + u"d",
       1,
       {0x61, 0x62, 0x63, 0x64}},
      {"utf16 writes nul", std::u16string(1, char16_t(0)), 3, {0xFF, 0xFE, 0x00, 0x00}},
  };
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.name);
    TextBuffer buffer;
    ASSERT_TRUE(buffer.Append(c.text));
    auto path = PathOf("golden.txt");
    EXPECT_TRUE(buffer.SaveToFile(path, c.encoding));
    EXPECT_EQ(ReadBytes(path), c.bytes);

    // The same text written character by character through the file.
    UniFile file;
    ASSERT_TRUE(file.Open(path, kUniFileWrite, c.encoding));
    for (char16_t ch : c.text) {
      // The result is 1 even for a character that puts no bytes in the file, such as a lone half
      // or a zero in UTF-8. It counts characters taken, not bytes written. The first half of a
      // pair also gives 1, though its four bytes depend on the second half.
      EXPECT_EQ(file.WriteChar(ch), 1);
    }
    // The new content appears under the path at Close, so the bytes can be compared only after it.
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(ReadBytes(path), c.bytes);
  }
}

TEST_F(TextFileTest, WideAndFileSystemPathsNameTheSameFile) {
  TextBuffer buffer;
  ASSERT_TRUE(buffer.Append(u"ok"));
  std::u16string wide = std::filesystem::path(dir_ / "\xC3\xA4rger.txt").u16string();
  EXPECT_TRUE(buffer.SaveToFile(wide.c_str(), kEncodingUtf8));
  EXPECT_EQ(ReadBytes(dir_ / "\xC3\xA4rger.txt"), (FileBytes{'o', 'k'}));
  EXPECT_FALSE(buffer.SaveToFile(static_cast<const char16_t*>(nullptr), kEncodingUtf8));
}

// Saving an empty buffer returns false, yet the file is created and holds the two mark bytes. A
// false result therefore does not mean that nothing was written.
TEST_F(TextFileTest, EmptyBufferLeavesOnlyTheMark) {
  TextBuffer buffer;
  auto path = PathOf("empty.txt");
  EXPECT_FALSE(buffer.SaveToFile(path, kEncodingUtf16Le));
  EXPECT_EQ(ReadBytes(path), (FileBytes{0xFF, 0xFE}));
}

TEST_F(TextFileTest, SaveReportsFailure) {
  TextBuffer buffer;
  ASSERT_TRUE(buffer.Append(u"data"));
  // No folder to create the file in.
  EXPECT_FALSE(buffer.SaveToFile(dir_ / "missing" / "f.txt", kEncodingUtf8));
  // No encoding to write with.
  EXPECT_FALSE(buffer.SaveToFile(PathOf("f.txt"), kEncodingDetect));
  // Only a regular file is replaced: a device or a folder is no target.
  if (std::filesystem::exists("/dev/full")) {
    EXPECT_FALSE(buffer.SaveToFile(std::filesystem::path("/dev/full"), kEncodingUtf8Bom));
  }
  std::filesystem::create_directory(dir_ / "folder.txt");
  UniFile onFolder;
  EXPECT_FALSE(onFolder.Open(dir_ / "folder.txt", kUniFileWrite, kEncodingUtf8));
  // GetError keeps the system's errno value, so a caller can tell a folder from other failures to
  // open.
  EXPECT_EQ(onFolder.GetError(), EISDIR);
}

// A full disk (here a file size limit): the bytes are refused, the close fails with the system's
// reason, and the older file stands as it was with no temporary file beside it.
TEST_F(TextFileTest, AFullDiskKeepsTheOldFile) {
  const auto path = PathOf("big.txt");
  {
    std::ofstream out(path, std::ios::binary);
    out << "older export";
  }
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default SIGXFSZ ends the process when a write passes the size limit. With the signal
  // ignored, the write fails with EFBIG and the error path can be tested.
  auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = old;
  // Only the soft limit is lowered. The hard limit stays, so the old value can be put back without
  // special rights.
  limited.rlim_cur = 100000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  // The last write error is shared beyond this file object, so it is cleared first. The EFBIG seen
  // later must then come from this write.
  SetLastFileWriteError(0);
  UniFile file;
  const bool opened = file.Open(path, kUniFileWrite, kEncodingUtf16Le);
  // 100000 characters take 200000 bytes in UTF-16, plus 2 for the mark, which is well past the
  // limit of 100000 bytes.
  std::u16string big(100000, u'z');
  const int written = file.Write(big.data(), static_cast<int>(big.size()));
  const bool closed = file.Close();
  // The limit and the handler are restored before the results are checked, because a failed ASSERT
  // returns at once and would leave them in force for later tests. That is why the outcomes wait
  // in local variables.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  ASSERT_TRUE(opened);
  EXPECT_EQ(written, -1);
  EXPECT_TRUE(file.HasWriteError());
  EXPECT_FALSE(closed);
  EXPECT_EQ(file.GetError(), EFBIG);
  EXPECT_EQ(GetLastFileWriteError(), EFBIG);
  EXPECT_EQ(ReadBytes(path), (FileBytes{'o', 'l', 'd', 'e', 'r', ' ', 'e', 'x', 'p', 'o', 'r', 't'}));
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_)) {
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

// A file dropped before its close (a writer that gave up) leaves the older one.
TEST_F(TextFileTest, AnAbandonedWriteKeepsTheOldFile) {
  const auto path = PathOf("kept.txt");
  {
    std::ofstream out(path, std::ios::binary);
    out << "old";
  }
  {
    // The inner block matters: the file object is destroyed at its end without a Close, which must
    // discard the eight characters already accepted.
    UniFile file;
    ASSERT_TRUE(file.Open(path, kUniFileWrite, kEncodingUtf8));
    ASSERT_EQ(file.Write(u"new text", 8), 8);
  }
  EXPECT_EQ(ReadBytes(path), (FileBytes{'o', 'l', 'd'}));
  UniFile file;
  ASSERT_TRUE(file.Open(path, kUniFileWrite, kEncodingUtf8));
  ASSERT_EQ(file.Write(u"new", 3), 3);
  EXPECT_EQ(ReadBytes(path), (FileBytes{'o', 'l', 'd'})) << "nothing shows before the close";
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(ReadBytes(path), (FileBytes{'n', 'e', 'w'}));
}

// The mark decides the encoding, and a file without a complete mark counts as 2, even an empty
// one. Asking for an encoding the bytes do not show is refused, as is 1 in these rows. Files of
// encoding 2 open but yield no text: ReadChar gives 0 and ReadLine an empty line.
TEST_F(TextFileTest, DetectsTheEncodingOnOpen) {
  struct Case {
    const char* name;
    FileBytes bytes;
    int asked;
    bool opens;
    int detected;
    char16_t firstChar;  // what ReadChar gives first
  };
  const Case cases[] = {
      {"utf16 detect", {0xFF, 0xFE, 0x41, 0x00}, 0, true, 3, u'A'},
      {"utf16 asked", {0xFF, 0xFE, 0x41, 0x00}, 3, true, 3, u'A'},
      {"utf16 asked utf8", {0xFF, 0xFE, 0x41, 0x00}, 2, false, 0, 0},
      {"utf8 mark", {0xEF, 0xBB, 0xBF, 0x41}, 0, true, 2, 0},
      {"utf8 mark asked utf16", {0xEF, 0xBB, 0xBF, 0x41}, 3, false, 0, 0},
      {"broken mark", {0xEF, 0xBB, 0x41}, 0, true, 2, 0},
      {"no mark detect", {0x41, 0x42}, 0, true, 2, 0},
      {"no mark asked utf8", {0x41, 0x42}, 2, true, 2, 0},
      {"no mark asked utf16", {0x41, 0x42}, 3, false, 0, 0},
      {"ff without fe", {0xFF, 0x41, 0x00}, 0, true, 2, 0},
      {"empty file", {}, 0, true, 2, 0},
      {"utf16 asked plain utf8", {0xFF, 0xFE, 0x41, 0x00}, 1, false, 0, 0},
      {"utf8 mark asked plain utf8", {0xEF, 0xBB, 0xBF, 0x41}, 1, false, 0, 0},
      {"no mark asked plain utf8", {0x41, 0x42}, 1, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto path = PathOf("in.txt");
    WriteBytes(path, c.bytes);
    UniFile file;
    EXPECT_EQ(file.Open(path, kUniFileRead, c.asked), c.opens);
    EXPECT_EQ(file.IsOpen(), c.opens);
    if (!c.opens) {
      // 0xFFFF means the file cannot be read at all, which differs from the 0 that ReadChar gives
      // at the end of the text.
      EXPECT_EQ(file.ReadChar(), 0xFFFF);
      continue;
    }
    EXPECT_EQ(file.GetEncoding(), c.detected);
    // The size is that of the whole file in bytes, mark included: 4 for a mark and one UTF-16
    // character.
    EXPECT_EQ(file.GetSize(), c.bytes.size());
    EXPECT_EQ(file.ReadChar(), c.firstChar);
    const char16_t* line = nullptr;
    if (c.detected == 2) {
      EXPECT_EQ(file.ReadLine(&line), 0);
      ASSERT_NE(line, nullptr);
      EXPECT_EQ(line[0], 0);
    }
  }
  UniFile missing;
  EXPECT_FALSE(missing.Open(PathOf("nope.txt"), kUniFileRead, 0));
  EXPECT_FALSE(missing.Open(dir_, kUniFileRead, 0));
}

TEST_F(TextFileTest, ReadsUtf16LineByLine) {
  auto path = PathOf("lines.txt");
  // "ab" CR LF "c", then U+011A on a line of its own: its byte 1A must not end the file.
  WriteBytes(path, {0xFF, 0xFE, 'a', 0, 'b', 0, 0x0D, 0, 0x0A, 0, 'c', 0, 0x0A, 0, 0x1A, 0x01});
  UniFile file;
  ASSERT_TRUE(file.Open(path, kUniFileRead, kEncodingDetect));
  const char16_t* line = nullptr;
  // ReadLine removes the LF but keeps a CR, so ab with CR LF counts 3 characters.
  EXPECT_EQ(file.ReadLine(&line), 3);
  EXPECT_EQ(std::u16string(line), u"ab\r");
  EXPECT_EQ(file.ReadLine(&line), 1);
  EXPECT_EQ(std::u16string(line), u"c");
  EXPECT_EQ(file.ReadLine(&line), 1);
  EXPECT_EQ(std::u16string(line), u"\u011A");
  EXPECT_EQ(file.ReadLine(&line), 0);
  EXPECT_EQ(file.ReadChar(), 0);
  EXPECT_TRUE(file.Close());

  // A file written by the buffer reads back with CR kept before each line end.
  TextBuffer buffer;
  ASSERT_TRUE(buffer.Append(u"first\nsecond \u00E9\n\nlast"));
  ASSERT_TRUE(buffer.SaveToFile(path, kEncodingUtf16Le));
  ASSERT_TRUE(file.Open(path, kUniFileRead, kEncodingUtf16Le));
  std::vector<std::u16string> lines;
  int n;
  // The loop can stop at 0 because a blank line written by the buffer comes back as a lone CR with
  // length 1, not as 0.
  while ((n = file.ReadLine(&line)) > 0) {
    lines.emplace_back(line, static_cast<size_t>(n));
  }
  EXPECT_EQ(lines, (std::vector<std::u16string>{u"first\r", u"second \u00E9\r", u"\r", u"last"}));
}

// One call returns at most 8191 characters, so a long line arrives as 8191 and then 1809. A caller
// cannot take the end of a piece for the end of a line.
TEST_F(TextFileTest, LongLinesComeInPieces) {
  auto path = PathOf("long.txt");
  TextBuffer buffer;
  ASSERT_TRUE(buffer.Append(std::u16string(10000, u'q')));
  ASSERT_TRUE(buffer.SaveToFile(path, kEncodingUtf16Le));
  UniFile file;
  ASSERT_TRUE(file.Open(path, kUniFileRead, kEncodingUtf16Le));
  const char16_t* line = nullptr;
  EXPECT_EQ(file.ReadLine(&line), 8191);
  EXPECT_EQ(file.ReadLine(&line), 10000 - 8191);
  EXPECT_EQ(file.ReadLine(&line), 0);
}

TEST_F(TextFileTest, RefusesWrongModeAndDoubleOpen) {
  auto path = PathOf("m.txt");
  UniFile file;
  const char16_t* line = u"x";
  EXPECT_EQ(file.ReadLine(&line), -1);
  // A failed ReadLine sets the caller's pointer to null, so an older line cannot be mistaken for a
  // new one.
  EXPECT_EQ(line, nullptr);
  EXPECT_EQ(file.Write(u"x", 1), -1);
  EXPECT_FALSE(file.Open(path, kUniFileWrite, kEncodingDetect));
  EXPECT_FALSE(file.Open(path, kUniFileWrite, 7));
  ASSERT_TRUE(file.Open(path, kUniFileWrite, kEncodingUtf16Le));
  // The refused second Open leaves the first one working: the write below still succeeds, and its
  // first character is read back at the end.
  EXPECT_FALSE(file.Open(path, kUniFileRead, kEncodingDetect));
  EXPECT_EQ(file.ReadChar(), 0xFFFF);
  EXPECT_EQ(file.ReadLine(&line), -1);
  EXPECT_EQ(file.Write(u"hi", 2), 2);
  EXPECT_TRUE(file.Close());
  // Reopened for reading, writes are refused.
  ASSERT_TRUE(file.Open(path, kUniFileRead, kEncodingDetect));
  EXPECT_EQ(file.Write(u"x", 1), -1);
  EXPECT_EQ(file.ReadChar(), u'h');
}

// Capacity is a multiple of 8192 with room for the closing zero. That is why 8191 characters fit
// in one block while exactly 8192 need a second, and why a hint of 20000 gives 3 * 8192 = 24576.
TEST(TextBufferTest, GrowsInTextBlocks) {
  EXPECT_EQ(RoundUpToTextBlock(0), 8192);
  EXPECT_EQ(RoundUpToTextBlock(8191), 8192);
  EXPECT_EQ(RoundUpToTextBlock(8192), 16384);

  TextBuffer fresh;
  EXPECT_EQ(fresh.GetCapacity(), 8192);
  EXPECT_EQ(fresh.GetCount(), 0);
  EXPECT_EQ(fresh.GetText()[0], 0);
  ASSERT_TRUE(fresh.Append(std::u16string(10000, u'a')));
  EXPECT_EQ(fresh.GetCapacity(), 16384);
  EXPECT_EQ(fresh.GetCount(), 10000);
  EXPECT_EQ(fresh.GetText()[10000], 0);

  TextBuffer hinted(20000);
  EXPECT_EQ(hinted.GetCapacity(), 24576);

  TextBuffer b;
  EXPECT_FALSE(b.Append(nullptr));
  EXPECT_TRUE(b.Append(u"hello world", 5));
  EXPECT_TRUE(b.Append(u", you"));
  EXPECT_EQ(b.View(), u"hello, you");
  b.Clear();
  EXPECT_EQ(b.GetCount(), 0);
  EXPECT_EQ(b.GetCapacity(), 8192);
  EXPECT_EQ(b.GetText()[0], 0);

  ASSERT_TRUE(b.Append(u"keep"));
  // A request of 0 means grow, not shrink: the capacity goes from 8192 to 16384.
  EXPECT_TRUE(b.Reserve(0));
  EXPECT_EQ(b.GetCapacity(), 16384);
  EXPECT_TRUE(b.Reserve(2));  // never below the text held
  EXPECT_EQ(b.View(), u"keep");
  // Four characters and the closing zero need at least 5.
  EXPECT_GE(b.GetCapacity(), 5);
  b.Free();
  EXPECT_EQ(b.GetCapacity(), 0);
  EXPECT_EQ(b.GetCount(), 0);
  EXPECT_TRUE(b.Reserve(100));
  EXPECT_EQ(b.GetCapacity(), 8192);
  EXPECT_TRUE(b.Append(u"again"));
  EXPECT_EQ(b.View(), u"again");
}

TEST(ByteBufferTest, StartsAt20480AndThenGrowsExactly) {
  ByteBuffer b;
  unsigned char ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  EXPECT_FALSE(b.Append(0, ten));
  EXPECT_TRUE(b.Append(10, ten));
  EXPECT_EQ(b.GetCapacity(), 20480);
  EXPECT_EQ(b.GetSize(), 10);
  std::vector<unsigned char> big(20475, 0xAB);
  EXPECT_TRUE(b.Append(static_cast<int>(big.size()), big.data()));
  // 10 + 20475 = 20485 exceeds the first capacity of 20480 by 5, and the buffer grows to exactly
  // that sum. Grow(0) doubles it to 40970.
  EXPECT_EQ(b.GetCapacity(), 20485);
  EXPECT_EQ(b.GetSize(), 20485);
  EXPECT_EQ(b.GetData()[9], 10);
  EXPECT_EQ(b.GetData()[20484], 0xAB);
  EXPECT_TRUE(b.Grow(0));
  EXPECT_EQ(b.GetCapacity(), 40970);
  b.Clear();
  EXPECT_EQ(b.GetSize(), 0);
  EXPECT_EQ(b.GetData()[0], 0);
}

// The capacity goes from 128 to 256 when 200 bytes are needed. The source bytes hold their own
// index, so 0 at position 100 and 99 at position 199 show that the second part follows the first
// without a gap. Clear keeps the memory and Free gives it up.
TEST(BlockBufferTest, GrowsByMultiplesOfItsCapacity) {
  BlockBuffer b;
  std::vector<unsigned char> hundred(100);
  for (int i = 0; i < 100; ++i) {
    hundred[i] = static_cast<unsigned char>(i);
  }
  EXPECT_FALSE(b.Append(0, hundred.data()));
  EXPECT_TRUE(b.Append(100, hundred.data()));
  EXPECT_EQ(b.GetCapacity(), 128);
  EXPECT_TRUE(b.Append(100, hundred.data()));
  EXPECT_EQ(b.GetCapacity(), 256);
  EXPECT_EQ(b.GetSize(), 200);
  EXPECT_EQ(b.GetData()[199], 99);
  EXPECT_EQ(b.GetData()[100], 0);
  b.Clear();
  EXPECT_EQ(b.GetSize(), 0);
  EXPECT_EQ(b.GetCapacity(), 256);
  b.Free();
  EXPECT_EQ(b.GetCapacity(), 0);
  EXPECT_EQ(b.GetData(), nullptr);
}

}  // namespace
}  // namespace btd
