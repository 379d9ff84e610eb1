/*
 * Checks path helpers that work on text, queries that ask the file system, and the folder layout
 * built on top of them. The text helpers take the separator as an argument or append to a given
 * path; where a call has a flag for it, true makes the answer depend on whether the path exists.
 * The file system test works inside a scratch folder and depends on its order: things are created,
 * queried, read and closed before they are deleted.
 */
#include <gtest/gtest.h>

#include "base/PathParts.h"
#include "base/ProjectFolders.h"
#include "fakes/ScratchFolder.h"

namespace btd {
namespace {

using testing::ScratchFolder;

TEST(PathParts, TrailingSlashAddsOnceAndRemoves) {
  WideString p(u"/data");
  EXPECT_EQ(std::u16string(PathSetTrailingSlash(p, 0)), u"/data/");
  EXPECT_EQ(std::u16string(PathSetTrailingSlash(p, 0)), u"/data/");
  EXPECT_EQ(std::u16string(PathSetTrailingSlash(p, 1)), u"/data");
  EXPECT_EQ(std::u16string(PathSetTrailingSlash(p, 1)), u"/data");
  // The path has no slash at this point, so mode 7 shows just that other modes do not add one.
  EXPECT_EQ(std::u16string(PathSetTrailingSlash(p, 7)), u"/data");
  WideString empty;
  // An empty path stays empty; a slash would turn it into the root folder.
  EXPECT_EQ(std::u16string(PathSetTrailingSlash(empty, 0)), u"");
}

TEST(PathParts, AppendFileDoesNotDoubleTheExtension) {
  struct Case {
    const char16_t* file;
    const char16_t* ext;
    bool check;
    const char16_t* expected;
  } cases[] = {
      {u"a", u".db", true, u"/p/a.db"},
      {u"a.db", u".db", true, u"/p/a.db"},
      {u"a.db", u".db", false, u"/p/a.db.db"},
      {u"a", nullptr, true, u"/p/a"},
  };
  for (const Case& c : cases) {
    WideString p(u"/p/");
    // The path is built anew for each row, so no row sees the text of the one before. With check
    // on, a name that already ends in the extension is left alone.
    EXPECT_EQ(std::u16string(PathAppendFile(p, c.file, c.ext, c.check)), c.expected);
  }
  WideString f(u"/p/");
  EXPECT_EQ(std::u16string(PathAppendFolder(f, u"sub")), u"/p/sub/");
}

TEST(PathParts, NameOffsetFileNameAndParent) {
  // The offset is the index of the first character after the last separator: /dir/ has five
  // characters, so the name starts at 5.
  EXPECT_EQ(PathParts(u"/dir/file.txt", u'/').NameOffset(false), 5);
  EXPECT_EQ(PathParts(u"C:\\dir\\file.txt", u'\\').NameOffset(false), 7);
  EXPECT_EQ(PathParts(u"file.txt", u'/').NameOffset(false), 0);
  EXPECT_EQ(PathParts(u"/no/such/file.txt", u'/').NameOffset(true), -1);

  // The name is cut at its first dot, which removes .tar.gz as a whole. A dot at the very start
  // does not count, so .profile survives.
  EXPECT_EQ(std::u16string(PathParts(u"/dir/archive.tar.gz", u'/').FileName(true)), u"archive");
  EXPECT_EQ(std::u16string(PathParts(u"/dir/archive.tar.gz", u'/').FileName(false)), u"archive.tar.gz");
  EXPECT_EQ(std::u16string(PathParts(u"/dir/.profile", u'/').FileName(true)), u".profile");
  EXPECT_EQ(std::u16string(PathParts(u"bare", u'/').FileName(false)), u"bare");
  EXPECT_EQ(PathParts(u"", u'/').FileName(false), nullptr);
  std::u16string longName = u"/d/" + std::u16string(600, u'x');
  // A name of 600 characters is refused with null and not shortened.
  EXPECT_EQ(PathParts(longName.c_str(), u'/').FileName(false), nullptr);

  EXPECT_EQ(std::u16string(PathParts(u"/dir/file.txt", u'/').ParentPath(false)), u"/dir/");
  EXPECT_EQ(std::u16string(PathParts(u"file.txt", u'/').ParentPath(false)), u"");
  EXPECT_EQ(std::u16string(PathParts(u"/no/such", u'/').ParentPath(true)), u"");
  EXPECT_TRUE(PathParts(nullptr, u'/').IsNull());
  EXPECT_FALSE(PathParts(nullptr, u'/').IsFile());
}

TEST(PathParts, FileSystemQueriesAndWrappers) {
  ScratchFolder tmp;
  ASSERT_TRUE(tmp.ok());
  tmp.WriteFile("f.bin", "12345");
  std::u16string dir = tmp.Wide("d");
  std::u16string file = tmp.Wide("f.bin");

  EXPECT_TRUE(CreateFolder(dir.c_str()));
  EXPECT_FALSE(CreateFolder(dir.c_str()));  // exists already
  // One level is created per call, so a missing parent makes it fail.
  EXPECT_FALSE(CreateFolder(tmp.Wide("missing/child").c_str()));
  EXPECT_TRUE(PathIsDirectory(dir.c_str()));
  EXPECT_FALSE(PathIsFile(dir.c_str()));
  EXPECT_TRUE(PathIsFile(file.c_str()));
  EXPECT_FALSE(PathIsDirectory(file.c_str()));
  EXPECT_FALSE(PathIsFile(tmp.Wide("nothing").c_str()));
  EXPECT_FALSE(PathIsDirectory(tmp.Wide("nothing").c_str()));
  EXPECT_EQ(PathParts(file.c_str(), u'/').FileSize(), 5u);
  // A directory has size 0, so a zero does not prove an empty file.
  EXPECT_EQ(PathParts(dir.c_str(), u'/').FileSize(), 0u);

  FILE* f = OpenFileW(file.c_str(), u"rt");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(FileGetChar(f), '1');
  // The first read took one byte. This one takes the next two, low byte first: 0x32 | 0x33 << 8 is
  // 0x3332.
  EXPECT_EQ(FileGetWChar(f), '2' | ('3' << 8));
  CloseFile(f);
  EXPECT_EQ(OpenFileW(tmp.Wide("nothing").c_str(), u"rb"), nullptr);

  // Files and folders have separate delete calls, and the one for files refuses a folder.
  EXPECT_FALSE(DeleteFileWrap(dir.c_str()));
  EXPECT_TRUE(RemoveFolder(dir.c_str()));
  EXPECT_TRUE(DeleteFileWrap(file.c_str()));
  EXPECT_FALSE(DeleteFileWrap(file.c_str()));
  EXPECT_FALSE(DeleteFileWrap(nullptr));
}

TEST(ProjectFolders, LayoutUnderRoot) {
  ProjectFolders f = ProjectFolders::ProjectFoldersAt(u"/r", u"trip", true);
  EXPECT_EQ(f.docDir.str(), u"/r/doc/");
  EXPECT_EQ(std::u16string(f.GetDbPath()), u"/r/doc/trip.db");
  EXPECT_EQ(f.picDir.str(), u"/r/doc/pic/");
  EXPECT_EQ(std::u16string(f.PicturePath(nullptr, nullptr)), u"/r/doc/pic/");
  EXPECT_EQ(std::u16string(f.PicturePath(u"s", u"x.jpg")), u"/r/doc/pic/s/x.jpg");
  // The root already ends in a slash here and does not get a second one. With false the database
  // lies directly in the root, without the doc folder.
  ProjectFolders flat = ProjectFolders::ProjectFoldersAt(u"/r/", u"trip", false);
  EXPECT_EQ(std::u16string(flat.GetDbPath()), u"/r/trip.db");
}

}  // namespace
}  // namespace btd
