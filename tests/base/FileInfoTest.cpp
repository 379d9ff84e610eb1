/*
 * Checks directory listing, sorted insertion and file checksums on real files in a scratch folder
 * that each test makes for itself. AddDir and AddFile fill a CFileInfoArray, whose order is
 * compared through paths relative to that folder. The checksum and CRC calls keep their running
 * state in the CFileInfo, so a later call without a restart goes on from there.
 */
#include <gtest/gtest.h>

#include <thread>

#include "base/FileInfo.h"
#include "fakes/ScratchFolder.h"

namespace btd {
namespace {

using testing::ScratchFolder;

// Each path has to start with root; one shorter than root would make substr throw.
std::vector<std::u16string> Paths(const CFileInfoArray& a, const std::u16string& root) {
  std::vector<std::u16string> out;
  for (const CFileInfo& i : a) {
    out.push_back(i.path.str().substr(root.size()));
  }
  return out;
}

TEST(FileInfoArray, SubfoldersComeBeforeTheFilesOfTheirParent) {
  ScratchFolder tmp;
  ASSERT_TRUE(tmp.ok());
  tmp.WriteFile("a.txt", "a");
  tmp.WriteFile("b.bin", "bb");
  tmp.WriteFile("sub/c.bin", "ccc");
  CFileInfoArray a;
  std::atomic<int> counter{0};
  // The mask applies to files only: "sub" does not match *.bin but is listed and searched, and it
  // counts towards the 3.
  EXPECT_EQ(a.AddDir(WideString(tmp.Wide()), WideString(u"*.bin"), true, 0, true, nullptr, &counter), 3);
  EXPECT_EQ(counter.load(), 3);
  EXPECT_EQ(Paths(a, tmp.Wide()), (std::vector<std::u16string>{u"sub", u"sub/c.bin", u"b.bin"}));
  EXPECT_TRUE(a[0].IsDirectory());
  EXPECT_FALSE(a[1].IsDirectory());
  EXPECT_EQ(a[1].GetSize(), 3u);
  // Despite its name this returns the file name without its folder. GetDir keeps the trailing
  // slash and GetFileExt keeps the dot.
  EXPECT_EQ(a[1].GetFilePath().str(), u"c.bin");
  EXPECT_EQ(a[1].GetDir().str(), tmp.Wide("sub/"));
  EXPECT_EQ(a[1].GetFileTitle().str(), u"c");
  EXPECT_EQ(a[1].GetFileExt().str(), u".bin");
  EXPECT_EQ(a[1].GetDrive().str(), u"");
}

TEST(FileInfoArray, MasksIgnoreCaseAndOrderDoesNotDependOnTheDirectory) {
  ScratchFolder tmp;
  ASSERT_TRUE(tmp.ok());
  for (const char* name : {"c.BIN", "X.BIN", "a.bin", "B.Bin", "note.txt", "_u.bin"}) {
    tmp.WriteFile(name, "x");
  }
  tmp.MakeDir("dir.bin");
  CFileInfoArray a;
  // The folder dir.bin matches the mask too, but the last argument keeps folders out. '_' (0x5F)
  // sorts after 'X' (0x58), as if names were compared in upper case.
  EXPECT_EQ(a.AddDir(WideString(tmp.Wide()), WideString(u"*.bin"), false, 0, false), 5);
  EXPECT_EQ(Paths(a, tmp.Wide()), (std::vector<std::u16string>{u"a.bin", u"B.Bin", u"c.BIN", u"X.BIN", u"_u.bin"}));
  CFileInfoArray q;
  // '?' stands for exactly one character, so _u.bin drops out.
  EXPECT_EQ(q.AddDir(WideString(tmp.Wide()), WideString(u"?.bin"), false, 0, false), 4);
  CFileInfoArray all;
  EXPECT_EQ(all.AddDir(WideString(tmp.Wide()), WideString(u"*.*"), false, 0, true), 7);
  EXPECT_EQ(all[0].path.str(), tmp.Wide("dir.bin"));  // the folder pass runs first
}

TEST(FileInfoArray, SortModes) {
  ScratchFolder tmp;
  ASSERT_TRUE(tmp.ok());
  tmp.WriteFile("first", std::string(10, 'x'));
  tmp.WriteFile("second", std::string(10, 'y'));
  tmp.WriteFile("small", "1");
  tmp.WriteFile("B.txt", "b");
  tmp.WriteFile("a.txt", "a");
  {
    CFileInfoArray a;
    a.AddFile(WideString(tmp.Wide("first")), 2);
    EXPECT_EQ(a.AddFile(WideString(tmp.Wide("second")), 2), 0);  // before the equal size
    EXPECT_EQ(a.AddFile(WideString(tmp.Wide("small")), 2), 0);
    EXPECT_EQ(Paths(a, tmp.Wide()), (std::vector<std::u16string>{u"small", u"second", u"first"}));
    EXPECT_EQ(a.AddFile(WideString(tmp.Wide("small")), 3), 0);  // before the first size <= 1
  }
  struct Case {
    int mode;
    std::vector<std::u16string> expected;
  } cases[] = {
      {4, {u"B.txt", u"a.txt"}},
      {5, {u"a.txt", u"B.txt"}},
      {0, {u"a.txt", u"B.txt"}},
  };
  for (const Case& c : cases) {
    CFileInfoArray a;
    EXPECT_EQ(a.AddDir(WideString(tmp.Wide()), WideString(u"*.txt"), false, c.mode, false), 2);
    EXPECT_EQ(Paths(a, tmp.Wide()), c.expected) << "mode " << c.mode;
  }
  CFileInfoArray missing;
  // A missing file still adds an entry and returns its index. Only the empty path and the invalid
  // attributes tell it apart, whereas AddDir on a missing folder adds nothing.
  EXPECT_EQ(missing.AddFile(WideString(tmp.Wide("nothing")), 0), 0);
  EXPECT_EQ(missing[0].path.str(), u"");
  EXPECT_EQ(missing[0].attributes, kInvalidFileAttributes);
  EXPECT_EQ(missing.AddDir(WideString(tmp.Wide("nothing/")), WideString(u"*"), true, 0, true), 0);
}

TEST(FileInfoArray, AbortStopsTheScan) {
  ScratchFolder tmp;
  ASSERT_TRUE(tmp.ok());
  tmp.MakeDir("d1");
  tmp.MakeDir("d2");
  tmp.WriteFile("f", "x");
  std::atomic<bool> abort{true};
  CFileInfoArray a;
  // The flag is set before the scan starts, yet one entry is still added, so a caller that aborts
  // can't expect an empty array.
  EXPECT_EQ(a.AddDir(WideString(tmp.Wide()), WideString(u"*"), false, 0, true, &abort), 1);
}

TEST(FileInfo, ChecksumAndCrc) {
  ScratchFolder tmp;
  ASSERT_TRUE(tmp.ok());
  tmp.WriteFile("five", std::string("\x01\x02\x03\x04\x05", 5));
  tmp.WriteFile("check", "123456789");
  CFileInfo five;
  five.Create(WideString(tmp.Wide("five")), 7);
  EXPECT_EQ(five.userParam, 7u);
  std::atomic<uint64_t> progress{0};
  // The file is summed as little-endian 32-bit words with the tail padded by zeros: 0x04030201 +
  // 0x05 = 0x04030206.
  EXPECT_EQ(five.ComputeChecksum(0, true, nullptr, &progress), 0x04030206u);
  EXPECT_EQ(progress.load(), 5u);
  // Resumed in two steps.
  EXPECT_EQ(five.ComputeChecksum(2, true, nullptr, nullptr), 0x04030201u);  // 2 rounds up to 4
  // Passing false continues after the first four bytes, so only the last byte is added.
  EXPECT_EQ(five.ComputeChecksum(0, false, nullptr, nullptr), 0x04030206u);

  CFileInfo check;
  check.Create(WideString(tmp.Wide("check")), 0);
  // 0xCBF43926 is the well-known CRC-32 check value for the text "123456789".
  EXPECT_EQ(check.ComputeCrc(0, true, nullptr, nullptr), 0xCBF43926u);
  EXPECT_EQ(check.ComputeCrc(0, false, nullptr, nullptr), 0xCBF43926u);  // stays finished
  // After four bytes the running register is handed out as it is.
  EXPECT_EQ(check.ComputeCrc(4, true, nullptr, nullptr), ~0x9BE3E0A3u);
  EXPECT_EQ(check.ComputeCrc(0, false, nullptr, nullptr), 0xCBF43926u);

  uint32_t sum = check.ComputeChecksum(4, true, nullptr, nullptr);
  // The copy carries the partial sum with it, so the resumed call has a value to keep when the
  // file can't be opened.
  CFileInfo gone = check;
  std::filesystem::remove(tmp / "check");
  EXPECT_EQ(gone.ComputeChecksum(0, false, nullptr, nullptr), sum);  // unreadable: left as it was
}

}  // namespace
}  // namespace btd
