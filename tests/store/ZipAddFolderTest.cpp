/*
 * Packs folders from a scratch directory with ZipAddFolder and has Python's zipfile module read
 * the archive back, so the result is judged by a second zip implementation. Each test opens the
 * zip, adds the folder, closes the zip and only then runs Python through RunCommand, because the
 * central directory is written on close. Expected names are compared as whole text, which also
 * fixes the order of the entries.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "fakes/ExternalTool.h"
#include "fakes/ScratchFolder.h"
#include "store/ZipAddFolder.h"

namespace btd {
namespace {

using testing::ScratchFolder;
namespace fs = std::filesystem;

// Returns what the command prints to standard output, or an empty string when it can't be started.
// The exit status is dropped, so callers judge a run by its text alone.
std::string RunCommand(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) {
    return out;
  }
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) {
    out.append(buf, n);
  }
  ::pclose(p);
  return out;
}

TEST(ZipAddFolder, PacksATreeWithSlashNamesAndFolderEntries) {
  BTD_REQUIRE_TOOL("python3");
  ScratchFolder tmp;
  ASSERT_TRUE(tmp.ok());
  tmp.WriteFile("kmz/photo/a.jpg", "AAAA");
  tmp.WriteFile("kmz/photo/sub/b.txt", "bee");
  tmp.WriteFile("kmz/photo/Image/skip.jpg", "s");
  tmp.WriteFile("kmz/photo/sub/image/kept.jpg", "k");
  // The UTF-8 bytes of a name with accented letters; the same bytes are expected back from Python
  // below.
  tmp.WriteFile("kmz/photo/\xc3\xa9t\xc3\xa9.txt", "summer");
  std::string zipPath = (tmp / "out.kmz").string();
  zipFile zf = zipOpen64(zipPath.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(zf, nullptr);
  // The current folder lies elsewhere: files are read by their full paths.
  ZipAddFolder(zf, tmp.Wide("kmz/photo/").c_str(), u"photo", 1);
  // A null folder adds nothing: no entry starting with "x" is in the expected list.
  ZipAddFolder(zf, nullptr, u"x", 1);
  ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);

  std::string listing = RunCommand("python3 -m zipfile -l '" + zipPath + "'");
  EXPECT_NE(listing.find("photo/a.jpg"), std::string::npos) << listing;
  EXPECT_EQ(listing.find('\\'), std::string::npos) << listing;

  // testzip gives None when all checksums match. Otherwise Python exits before printing, and the
  // empty text fails the comparison.
  std::string names = RunCommand(
      "python3 -c \"import sys,zipfile; z=zipfile.ZipFile(sys.argv[1]); "
      "z.testzip() is None or sys.exit(3); "
      "[print(i.filename, i.is_dir(), z.read(i).decode()) for i in z.infolist()]\" '" +
      zipPath + "'");
  // "photo/Image" at level 1 is left out whatever its case, while "photo/sub/image" one level
  // deeper is packed. Subfolders get an entry of their own, the top folder "photo/" gets none.
  EXPECT_EQ(names,
            "photo/a.jpg False AAAA\n"
            "photo/sub/ True \n"
            "photo/sub/b.txt False bee\n"
            "photo/sub/image/ True \n"
            "photo/sub/image/kept.jpg False k\n"
            "photo/\xc3\xa9t\xc3\xa9.txt False summer\n");
}

TEST(ZipAddFolder, WithoutPrefixNamesStartAtTheTop) {
  BTD_REQUIRE_TOOL("python3");
  ScratchFolder tmp;
  ASSERT_TRUE(tmp.ok());
  tmp.WriteFile("icon/pin.png", "png");
  tmp.WriteFile("icon/image/x.png", "x");
  std::string zipPath = (tmp / "icons.zip").string();
  zipFile zf = zipOpen64(zipPath.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(zf, nullptr);
  ZipAddFolder(zf, tmp.Wide("icon/").c_str(), u"", 2);  // below level 1 "image" is packed
  ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);
  std::string names =
      RunCommand("python3 -c \"import sys,zipfile; print(zipfile.ZipFile(sys.argv[1]).namelist())\" '" + zipPath + "'");
  EXPECT_EQ(names, "['image/', 'image/x.png', 'pin.png']\n");
}

}  // namespace
}  // namespace btd
