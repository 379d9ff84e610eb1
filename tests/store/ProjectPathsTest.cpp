/*
 * Checks the path helpers against literal UTF-16 strings, and the folder and copy helpers against
 * real files on disk. Tests that touch the disk each build their own ScratchFolder and stop at
 * once if it is not ok, so they share no files. Inside a test the steps do depend on order, since
 * later expectations rely on folders that earlier calls made or refused to make.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include "base/ConvertUtf.h"
#include "fakes/ScratchFolder.h"
#include "store/FileNameList.h"
#include "store/ProjectPaths.h"

namespace btd {
namespace {

using testing::ScratchFolder;
namespace fs = std::filesystem;

TEST(ProjectPaths, JoinAndTrailingSlash) {
  struct Case {
    const char16_t* folder;
    const char16_t* name;
    bool trailing;
    const char16_t* expected;
  } cases[] = {
      {u"/Data", u"x", true, u"/Data/x/"},
      {u"/Data/", u"x", false, u"/Data/x"},
      {u"/Data//", u"x", false, u"/Data//x"},
      {u"", u"x", false, u"x"},
  };
  for (const Case& c : cases) {
    // Starts non-empty so that a join which appended to the old text instead of replacing it would
    // fail.
    WideString out(u"old");
    JoinPath(out, c.folder, c.name, c.trailing);
    EXPECT_EQ(out.str(), c.expected);
  }
  EXPECT_EQ(JoinPath(WideString(u"/a"), u"b.txt", false).str(), u"/a/b.txt");
  WideString s;
  SetTrailingBackslash(s, u"/p", true);
  EXPECT_EQ(s.str(), u"/p/");
  SetTrailingBackslash(s, u"/p/", false);
  EXPECT_EQ(s.str(), u"/p");
  // An empty path stays empty even when a slash is asked for; "/" would name the root folder.
  SetTrailingBackslash(s, u"", true);
  EXPECT_EQ(s.str(), u"");
  WStringAssign(s, u"text");
  EXPECT_EQ(s.str(), u"text");
}

TEST(ProjectPaths, EnsureDirectoryCreatesOnlyTheLastLevel) {
  ScratchFolder tmp;
  ASSERT_TRUE(tmp.ok());
  // The parent "a" does not exist yet, so nothing is created, not even "a" itself.
  EnsureDirectory(tmp.Wide("a/b/").c_str());
  EXPECT_FALSE(tmp.Exists("a"));
  EnsureDirectory(tmp.Wide("a/").c_str());
  EXPECT_TRUE(fs::is_directory(tmp / "a"));
  EnsureDirectory(tmp.Wide("a").c_str());  // exists: nothing happens
  EnsureDirectory(tmp.Wide("a/b").c_str());
  EXPECT_TRUE(fs::is_directory(tmp / "a/b"));
}

TEST(ProjectPaths, ProjectFolderTreeMustBeNew) {
  ScratchFolder tmp;
  ASSERT_TRUE(tmp.ok());
  EXPECT_TRUE(CreateProjectFolder(tmp.Wide().c_str(), u"NewPrj"));
  for (const char* sub : {"NewPrj/imagegrid", "NewPrj/icon", "NewPrj/attachfile"}) {
    EXPECT_TRUE(fs::is_directory(tmp / sub)) << sub;
  }
  tmp.MakeDir("Existing");
  EXPECT_FALSE(CreateProjectFolderTree(tmp.Wide("Existing").c_str()));
  // The refusal must come before any subfolder is made, leaving the existing folder untouched.
  EXPECT_FALSE(tmp.Exists("Existing/icon"));
  EXPECT_FALSE(CreateProjectFolderTree(u""));
  EXPECT_FALSE(CreateProjectFolder(tmp.Wide("missing/").c_str(), u"p"));
}

TEST(ProjectPaths, CopyProjectFilesTakesDescriptorStoreAndLogs) {
  ScratchFolder tmp;
  ASSERT_TRUE(tmp.ok());
  tmp.WriteFile("stored/hvuser.zmv", "zmv");
  tmp.WriteFile("stored/hvuser.poi", "poi");
  tmp.WriteFile("stored/a.bin", "a");
  tmp.WriteFile("stored/B.BIN", "b");
  tmp.WriteFile("stored/notes.txt", "n");
  // A folder whose name matches the .bin pattern, to show that only files are copied and listed.
  tmp.MakeDir("stored/dir.bin");
  tmp.MakeDir("work");
  CopyProjectFiles(tmp.Wide("stored").c_str(), tmp.Wide("work/").c_str());
  EXPECT_EQ(tmp.ReadFile("work/hvuser.zmv"), "zmv");
  EXPECT_EQ(tmp.ReadFile("work/hvuser.poi"), "poi");
  EXPECT_EQ(tmp.ReadFile("work/a.bin"), "a");
  EXPECT_EQ(tmp.ReadFile("work/B.BIN"), "b");
  EXPECT_FALSE(tmp.Exists("work/notes.txt"));
  EXPECT_FALSE(tmp.Exists("work/dir.bin"));
  std::vector<WideString> bins;
  ListBinFiles(tmp.Wide("stored").c_str(), &bins);
  ASSERT_EQ(bins.size(), 2u);
  // 'B' (0x42) sorts before 'a' (0x61) because case is not folded for the order, though it is for
  // the extension.
  EXPECT_EQ(bins[0].str(), u"B.BIN");  // ascending ordinal path order
  EXPECT_EQ(bins[1].str(), u"a.bin");
  ListBinFiles(tmp.Wide("stored").c_str(), nullptr);
}

TEST(ProjectPaths, TempFoldersAreNewPrivateFolders) {
  ScratchFolder tmp;
  ASSERT_TRUE(tmp.ok());
  const char* old = std::getenv("TMPDIR");
  // Copied because setenv may invalidate the pointer that getenv returned.
  std::string saved = old ? old : "";
  ::setenv("TMPDIR", tmp.path().c_str(), 1);
  WideString a = MakeTempFolder();
  WideString b = MakeTempFolder();
  ::setenv("TMPDIR", (tmp / "missing").c_str(), 1);
  WideString none = MakeTempFolder();
  // Restored before the first ASSERT on the results, which would leave the function early and leak
  // the changed TMPDIR into later tests.
  if (old) {
    ::setenv("TMPDIR", saved.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  ASSERT_FALSE(a.IsEmpty());
  EXPECT_NE(a, b);
  fs::path pa(Utf16ToUtf8(a.str()));
  EXPECT_EQ(pa.parent_path(), tmp.path());
  EXPECT_EQ(pa.filename().string().substr(0, 3), "HTM");
  EXPECT_TRUE(fs::is_directory(pa));
  EXPECT_TRUE(fs::is_empty(pa));
  EXPECT_EQ(fs::status(pa).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_TRUE(none.IsEmpty());
}

}  // namespace
}  // namespace btd
