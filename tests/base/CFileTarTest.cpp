// Flat file archive: layout, round trip and safe extraction.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "base/CFileTar.h"
#include "fakes/ExternalTool.h"
#include "fakes/ScratchFolder.h"

namespace btd {
namespace {

namespace fs = std::filesystem;

// Gives each test a new temporary folder with a "base" folder inside as the source of entries.
// Archives and extracted files go beside it, so they do not mix with what is packed.
class CFileTarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "btd-tar-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so tmpl holds the real folder name afterwards.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    fs::create_directories(dir_ / "base");
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::u16string W(const fs::path& p) const { return p.u16string(); }
  fs::path Base() const { return dir_ / "base"; }
  static std::string ReadBytes(const fs::path& p) { return testing::ReadFileBytes(p); }
  static void WriteBytes(const fs::path& p, const std::string& b) {
    // The stream closes at the end of the function, so the bytes are on disk before the archive
    // code reads them.
    std::ofstream out(p, std::ios::binary);
    out << b;
  }

  fs::path dir_;
};

TEST_F(CFileTarTest, EmptyArchiveIsJustTheHeader) {
  CFileTar tar;
  tar.SetBaseFolder(W(Base()).c_str());
  ASSERT_TRUE(tar.SetText("notes"));
  auto archive = dir_ / "empty.tar";
  ASSERT_EQ(tar.Write(W(archive).c_str()), 0);
  std::string bytes = ReadBytes(archive);
  // 512 bytes of text, 4 of count and 4 of magic number.
  ASSERT_EQ(bytes.size(), 520u);
  // The explicit length of 6 takes in the closing zero; the next check covers the other 506 bytes
  // of the field, which must be zero as well.
  EXPECT_EQ(bytes.substr(0, 6), std::string("notes\0", 6));
  EXPECT_EQ(bytes.substr(6, 506), std::string(506, '\0'));
  // Both numbers are little-endian: a count of 0, then 0x01AD8C12.
  EXPECT_EQ(bytes.substr(512), std::string("\0\0\0\0\x12\x8C\xAD\x01", 8));

  TarHeader header;
  ASSERT_EQ(ReadTarHeader(W(archive).c_str(), &header), 0);
  EXPECT_EQ(header.GetCount(), 0);
  EXPECT_EQ(header.GetMagic(), kTarMagic);
  EXPECT_STREQ(header.GetText(), "notes");
}

// Reads the archive with an independent parser, so an error shared by the writer and the reader
// here cannot hide.
TEST_F(CFileTarTest, LayoutMatchesPythonStruct) {
  if (!testing::HaveTool("python3")) {
    GTEST_SKIP() << "python3 not available";
  }
  fs::create_directories(Base() / "sub");
  WriteBytes(Base() / "sub" / "abc.txt", "xyz");
  CFileTar tar;
  tar.SetBaseFolder(W(Base()).c_str());
  ASSERT_TRUE(tar.SetText("archive text"));
  ASSERT_EQ(tar.AddFolder(u"sub", "folder"), 0);
  // The text is passed as the single byte E9; the script decodes it as Latin-1 and prints it as
  // the two UTF-8 bytes expected below.
  ASSERT_EQ(tar.AddFile(u"sub/abc.txt", "file \xE9"), 0);
  auto archive = dir_ / "two.tar";
  ASSERT_EQ(tar.Write(W(archive).c_str()), 0);
  // A record takes 4 + 4 + 512 + 256 + 4 = 780 bytes, so data starts at 520 + 2 * 780 = 2080, and
  // the three bytes of the file end at 2083.
  EXPECT_EQ(fs::file_size(archive), 2083u);
  // The folder has no data and does not move the offset, so the file after it starts at the same
  // place.
  EXPECT_EQ(tar.GetEntry(1)->offset, 2080u);
  EXPECT_EQ(tar.GetEntry(2)->offset, 2080u);

  // The '<' formats read little-endian fields without padding. The asserts require zeros after the
  // end of each name and text, so no leftover memory gets into a record.
  const char* script =
      "import struct,sys\n"
      "d=open(sys.argv[1],'rb').read()\n"
      "t,c,m=struct.unpack_from('<512sII',d,0)\n"
      "print(t.split(b'\\0')[0].decode('latin-1'),c,hex(m))\n"
      "for i in range(c):\n"
      "  o,s,n,x,f=struct.unpack_from('<II512s256sI',d,520+780*i)\n"
      "  name=n.decode('utf-16-le').split('\\0')[0]\n"
      "  assert n[2*len(name):]==b'\\0'*(512-2*len(name))\n"
      "  assert x[len(x.split(b'\\0')[0]):]==b'\\0'*(256-len(x.split(b'\\0')[0]))\n"
      "  print(o,s,name,x.split(b'\\0')[0].decode('latin-1'),f,d[o:o+s])\n";
  auto scriptPath = dir_ / "layout.py";
  WriteBytes(scriptPath, script);
  int status = 0;
  std::string out = testing::RunCapture("python3 " + scriptPath.string() + " " + archive.string(), &status);
  EXPECT_EQ(status, 0);
  // The name added with '/' is stored with a backslash.
  EXPECT_EQ(out,
            "archive text 2 0x1ad8c12\n"
            "2080 0 sub folder 1 b''\n"
            "2080 3 sub\\abc.txt file \xC3\xA9 0 b'xyz'\n");
}

TEST_F(CFileTarTest, RoundTripOfASmallTree) {
  fs::create_directories(Base() / "a" / "b");
  fs::create_directories(Base() / "empty");
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 rng(42);
  std::string big(20000, '\0');
  for (char& c : big) {
    c = static_cast<char>(rng());
  }
  WriteBytes(Base() / "big.bin", big);  // copied in blocks of 8092, 8092 and 3816 bytes
  WriteBytes(Base() / "a" / "one.txt", "one\n");
  WriteBytes(Base() / "a" / "b" / "\xC3\xBC.txt", "umlaut");
  WriteBytes(Base() / "zero.txt", "");

  CFileTar tar;
  tar.SetBaseFolder((W(Base()) + u"/").c_str());  // an ending separator is kept single
  EXPECT_EQ(tar.GetBaseFolder(), W(Base()) + u"/");
  ASSERT_EQ(tar.AddFolder(u"a", ""), 0);
  ASSERT_EQ(tar.AddFolder(u"a/b", ""), 0);
  ASSERT_EQ(tar.AddFolder(u"empty", nullptr), 0);
  ASSERT_EQ(tar.AddFile(u"big.bin", "random"), 0);
  ASSERT_EQ(tar.AddFile(u"a/one.txt", ""), 0);
  // Backslashes must find the file on disk too. The name is one UTF-16 unit here and two UTF-8
  // bytes in the path written above.
  ASSERT_EQ(tar.AddFile(u"a\\b\\\u00FC.txt", ""), 0);
  ASSERT_EQ(tar.AddFile(u"zero.txt", ""), 0);
  auto archive = dir_ / "tree.tar";
  ASSERT_EQ(tar.Write(W(archive).c_str()), 0);
  // Seven records, then 20000 + 4 + 6 bytes of data; zero.txt adds a record but no data.
  EXPECT_EQ(fs::file_size(archive), 520u + 7 * 780 + 20000 + 4 + 6);

  auto target = dir_ / "out";
  fs::create_directories(target);
  ASSERT_EQ(ExtractTar(W(archive).c_str(), W(target).c_str()), 0);
  EXPECT_EQ(ReadBytes(target / "big.bin"), big);
  EXPECT_EQ(ReadBytes(target / "a" / "one.txt"), "one\n");
  EXPECT_EQ(ReadBytes(target / "a" / "b" / "\xC3\xBC.txt"), "umlaut");
  EXPECT_TRUE(fs::is_regular_file(target / "zero.txt"));
  EXPECT_EQ(fs::file_size(target / "zero.txt"), 0u);
  EXPECT_TRUE(fs::is_directory(target / "empty"));

  // Again into the same tree: the folders are there already, the files are replaced.
  WriteBytes(target / "a" / "one.txt", "changed");
  EXPECT_EQ(ExtractTar(W(archive).c_str(), (W(target) + u"/").c_str()), 0);
  EXPECT_EQ(ReadBytes(target / "a" / "one.txt"), "one\n");

  // One entry to a path of the caller's choice; a folder entry fails where the folder exists.
  EXPECT_EQ(ExtractTarEntry(W(archive).c_str(), 5, W(dir_ / "single.txt").c_str()), 0);
  EXPECT_EQ(ReadBytes(dir_ / "single.txt"), "one\n");
  EXPECT_EQ(ExtractTarEntry(W(archive).c_str(), 1, W(target / "a").c_str()), 1);
}

TEST_F(CFileTarTest, LimitsOfHeaderAndEntries) {
  TarHeader header;
  header.Init();
  // The field of 512 bytes includes the closing zero, so 511 characters are the most that fit.
  EXPECT_FALSE(header.SetText(std::string(512, 'x').c_str()));
  EXPECT_TRUE(header.SetText(std::string(511, 'x').c_str()));
  EXPECT_EQ(std::string(header.GetText()).size(), 511u);

  CFileTar tar;
  tar.SetBaseFolder(W(Base()).c_str());
  // The same name is taken 1024 times and no such folder exists: AddFolder checks neither for
  // duplicates nor on disk.
  for (int i = 0; i < kTarMaxEntries; ++i) {
    ASSERT_EQ(tar.AddFolder(u"f", ""), 0);
  }
  EXPECT_EQ(tar.GetCount(), 1024);
  EXPECT_EQ(tar.AddFolder(u"g", ""), 1);
  // The file has to exist, or AddFile would fail for that reason and the limit would go untested.
  WriteBytes(Base() / "x", "x");
  EXPECT_EQ(tar.AddFile(u"x", ""), 1);
  EXPECT_EQ(tar.GetCount(), 1024);
  EXPECT_EQ(tar.GetEntry(1025), nullptr);

  CFileTar small;
  small.SetBaseFolder(W(Base()).c_str());
  EXPECT_EQ(small.AddFile(u"missing", ""), 1);
  EXPECT_EQ(small.AddFile(u"", ""), 1);  // the base folder itself
  // The name field of 512 bytes holds 255 units and a closing zero; the text field of 256 bytes
  // holds 255 characters and one.
  EXPECT_EQ(small.AddFolder(std::u16string(256, u'n').c_str(), ""), 1);
  EXPECT_EQ(small.AddFolder(std::u16string(255, u'n').c_str(), ""), 0);
  EXPECT_EQ(small.AddFolder(u"t", std::string(256, 't').c_str()), 1);
  EXPECT_EQ(small.AddFolder(u"t", std::string(255, 't').c_str()), 0);
  // Just the two accepted folders count; a refused entry takes no place.
  EXPECT_EQ(small.GetCount(), 2);
}

TEST_F(CFileTarTest, ReadersCheckWhatTheyRead) {
  WriteBytes(Base() / "data.txt", "0123456789");
  CFileTar tar;
  tar.SetBaseFolder(W(Base()).c_str());
  ASSERT_EQ(tar.AddFile(u"data.txt", "d"), 0);
  auto archive = dir_ / "one.tar";
  ASSERT_EQ(tar.Write(W(archive).c_str()), 0);

  TarEntry entry;
  EXPECT_EQ(ReadTarEntry(W(archive).c_str(), &entry, 1), 0);
  EXPECT_EQ(entry.size, 10u);
  EXPECT_EQ(std::u16string(entry.name), u"data.txt");
  // Numbers below 1 are refused, unlike those past the count, which the next test covers.
  EXPECT_EQ(ReadTarEntry(W(archive).c_str(), &entry, 0), 1);
  EXPECT_EQ(ReadTarEntry(W(archive).c_str(), &entry, -3), 1);
  EXPECT_EQ(ReadTarEntry(W(dir_ / "missing.tar").c_str(), &entry, 1), 1);

  // Data cut short by the end of the archive: no partial file is left.
  std::string bytes = ReadBytes(archive);
  auto cut = dir_ / "cut.tar";
  // Header and record stay whole and 9 of the 10 data bytes remain, so the failure comes while the
  // data is copied.
  WriteBytes(cut, bytes.substr(0, bytes.size() - 1));
  EXPECT_EQ(ExtractTarEntry(W(cut).c_str(), 1, W(dir_ / "cut.txt").c_str()), 1);
  EXPECT_FALSE(fs::exists(dir_ / "cut.txt"));
  EXPECT_EQ(ExtractTar(W(cut).c_str(), W(dir_).c_str()), 1);

  // A header or a record cut short.
  TarHeader header;
  // 100 bytes end inside the header of 520; the 600 used below hold the whole header but just 80
  // of the record's 780 bytes.
  WriteBytes(cut, bytes.substr(0, 100));
  EXPECT_EQ(ReadTarHeader(W(cut).c_str(), &header), 1);
  WriteBytes(cut, bytes.substr(0, 600));
  EXPECT_EQ(ReadTarEntry(W(cut).c_str(), &entry, 1), 1);

  // A count above the limit.
  std::string tooMany = bytes;
  // The count starts at byte 512, low byte first: 0x0401 is 1025, one more than the limit.
  tooMany[512] = '\x01';
  tooMany[513] = '\x04';  // 1025
  WriteBytes(cut, tooMany);
  EXPECT_EQ(ReadTarHeader(W(cut).c_str(), &header), 1);
  EXPECT_EQ(ExtractTar(W(cut).c_str(), W(dir_).c_str()), 1);

  // A name that never ends inside its field.
  std::string unterminated = bytes;
  // The name follows the offset and size, 8 bytes into the first record, and fills 512 bytes;
  // overwriting all of them leaves no closing zero.
  for (size_t i = 520 + 8; i < 520 + 8 + 512; ++i) {
    unterminated[i] = 'a';
  }
  WriteBytes(cut, unterminated);
  EXPECT_EQ(ReadTarEntry(W(cut).c_str(), &entry, 1), 1);
}

TEST_F(CFileTarTest, ANumberPastTheCountReadsTheLastEntry) {
  WriteBytes(Base() / "a.txt", "first");
  WriteBytes(Base() / "b.txt", "second!");
  CFileTar tar;
  tar.SetBaseFolder(W(Base()).c_str());
  ASSERT_EQ(tar.AddFile(u"a.txt", "A"), 0);
  ASSERT_EQ(tar.AddFolder(u"sub", "S"), 0);
  ASSERT_EQ(tar.AddFile(u"b.txt", "B"), 0);
  auto archive = dir_ / "three.tar";
  ASSERT_EQ(tar.Write(W(archive).c_str()), 0);
  struct Case {
    int number;
    const char16_t* name;
    // The numbers 4 and 1024 lie past the count of 3 and must give the same entry as 3.
    const char* text;
  } cases[] = {{1, u"a.txt", "A"}, {2, u"sub", "S"}, {3, u"b.txt", "B"}, {4, u"b.txt", "B"}, {1024, u"b.txt", "B"}};
  for (const Case& c : cases) {
    // Declared inside the loop, so a read that fills in nothing cannot pass on the values of the
    // case before.
    TarEntry entry;
    ASSERT_EQ(ReadTarEntry(W(archive).c_str(), &entry, c.number), 0) << c.number;
    EXPECT_EQ(std::u16string(entry.name), c.name) << c.number;
    EXPECT_STREQ(entry.text, c.text) << c.number;
  }
  // Extracting past the count gives the last file too.
  EXPECT_EQ(ExtractTarEntry(W(archive).c_str(), 9, W(dir_ / "x").c_str()), 0);
  EXPECT_EQ(ReadBytes(dir_ / "x"), "second!");

  // An archive without entries has no last one.
  CFileTar none;
  auto empty = dir_ / "none.tar";
  ASSERT_EQ(none.Write(W(empty).c_str()), 0);
  TarEntry entry;
  EXPECT_EQ(ReadTarEntry(W(empty).c_str(), &entry, 1), 1);
  EXPECT_EQ(ExtractTarEntry(W(empty).c_str(), 1, W(dir_ / "y").c_str()), 1);
  EXPECT_FALSE(fs::exists(dir_ / "y"));
}

TEST_F(CFileTarTest, RefusesNamesThatLeaveTheTarget) {
  struct Case {
    const char16_t* name;
    bool safe;
  };
  // A ".." part is refused even where the path would stay inside, as in "a/../b", while dots
  // within a longer name, as in "..a", are allowed. Leading separators, drive letters and the
  // empty name are refused too.
  const Case cases[] = {
      {u"a.txt", true},  {u"sub\\a.txt", true},    {u"sub/./a", true}, {u"..a/b..", true}, {u"..", false},
      {u"../x", false},  {u"a\\..\\..\\x", false}, {u"a/../b", false}, {u"/etc/x", false}, {u"\\x", false},
      {u"C:\\x", false}, {u"c:x", false},          {u"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsSafeTarName(c.name), c.safe) << std::string(c.name, c.name + std::u16string(c.name).size());
  }

  WriteBytes(dir_ / "outside.txt", "secret");
  WriteBytes(Base() / "inside.txt", "fine");
  CFileTar tar;
  tar.SetBaseFolder(W(Base()).c_str());
  // Adding takes such names without complaint; the refusal has to come from the extraction.
  ASSERT_EQ(tar.AddFile(u"../outside.txt", ""), 0);
  ASSERT_EQ(tar.AddFolder(W(dir_ / "abs").c_str(), ""), 0);
  ASSERT_EQ(tar.AddFolder(u"C:\\drive", ""), 0);
  ASSERT_EQ(tar.AddFile(u"inside.txt", ""), 0);
  auto archive = dir_ / "evil.tar";
  ASSERT_EQ(tar.Write(W(archive).c_str()), 0);
  // Removed after packing, so that finding it again would show that extraction wrote outside the
  // target.
  fs::remove(dir_ / "outside.txt");

  auto target = dir_ / "target";
  fs::create_directories(target);
  // The refused entries turn the result into 1 but do not end the run: inside.txt comes after them
  // and is still extracted.
  EXPECT_EQ(ExtractTar(W(archive).c_str(), W(target).c_str()), 1);
  EXPECT_FALSE(fs::exists(dir_ / "outside.txt"));
  EXPECT_FALSE(fs::exists(dir_ / "abs"));
  EXPECT_EQ(ReadBytes(target / "inside.txt"), "fine");
  // Counting everything under dir_ also catches a stray file or folder under a name the checks
  // above do not look for, such as one made from the drive entry.
  int entries = 0;
  for (auto it = fs::recursive_directory_iterator(dir_); it != fs::recursive_directory_iterator(); ++it) {
    ++entries;
  }
  // base, base/inside.txt, evil.tar, target, target/inside.txt
  EXPECT_EQ(entries, 5);
}

TEST_F(CFileTarTest, WriteFailsWhenAFileChanged) {
  WriteBytes(Base() / "f.txt", "abcdef");
  CFileTar tar;
  tar.SetBaseFolder(W(Base()).c_str());
  // The size of 6 is recorded here; Write opens the file again later and has to cope with what it
  // finds then.
  ASSERT_EQ(tar.AddFile(u"f.txt", ""), 0);
  auto archive = dir_ / "a.tar";

  // Grown since it was added: exactly the recorded bytes are packed.
  WriteBytes(Base() / "f.txt", "abcdefghij");
  ASSERT_EQ(tar.Write(W(archive).c_str()), 0);
  EXPECT_EQ(fs::file_size(archive), 520u + 780 + 6);
  EXPECT_EQ(ExtractTarEntry(W(archive).c_str(), 1, W(dir_ / "f.out").c_str()), 0);
  EXPECT_EQ(ReadBytes(dir_ / "f.out"), "abcdef");

  // Shrunk or gone: no archive is left.
  WriteBytes(Base() / "f.txt", "abc");
  // The archive from the successful write above is still there, so the next check also shows that
  // a failed write removes the older file of that name.
  EXPECT_EQ(tar.Write(W(archive).c_str()), 1);
  EXPECT_FALSE(fs::exists(archive));
  fs::remove(Base() / "f.txt");
  EXPECT_EQ(tar.Write(W(archive).c_str()), 1);
  EXPECT_FALSE(fs::exists(archive));
  EXPECT_EQ(tar.Write(W(dir_ / "no" / "such" / "dir.tar").c_str()), 1);
}

}  // namespace
}  // namespace btd
