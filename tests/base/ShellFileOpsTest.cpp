#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include "base/ShellFileOps.h"
#include "fakes/ScopedEnv.h"
#include "fakes/ScratchFolder.h"

namespace btd {
namespace {

using testing::ScratchFolder;
namespace fs = std::filesystem;

class Cwd {
 public:
  Cwd() : saved_(fs::current_path()) {}
  ~Cwd() { fs::current_path(saved_); }

 private:
  fs::path saved_;
};

TEST(ShellFileOps, CopyFilesRefusesAFolderOnlySourceAndCopyTreeTakesIt) {
  ScratchFolder tmp;
  ASSERT_TRUE(tmp.ok());
  tmp.WriteFile("src/inner/deep.txt", "deep");
  tmp.WriteFile("src/top.bin", "top");
  EXPECT_FALSE(CopyFiles(tmp.Wide("src/inner").c_str(), tmp.Wide("dst").c_str(), true));
  EXPECT_EQ(GetFileOpLastError(), kFileOpOnlyFolders);
  EXPECT_FALSE(tmp.Exists("dst"));

  EXPECT_TRUE(CopyTree(tmp.Wide("src").c_str(), tmp.Wide("copy").c_str(), true));
  EXPECT_EQ(tmp.ReadFile("copy/inner/deep.txt"), "deep");
  EXPECT_EQ(tmp.ReadFile("copy/top.bin"), "top");
  // Onto an existing folder the tree goes inside it.
  EXPECT_TRUE(CopyTree(tmp.Wide("src").c_str(), tmp.Wide("copy").c_str(), true));
  EXPECT_EQ(tmp.ReadFile("copy/src/inner/deep.txt"), "deep");
  // Never into itself.
  EXPECT_FALSE(CopyTree(tmp.Wide("src").c_str(), tmp.Wide("src/inner/again").c_str(), true));
  EXPECT_FALSE(tmp.Exists("src/inner/again"));
}

TEST(ShellFileOps, CopyFilesByNameAndByMask) {
  ScratchFolder tmp;
  ASSERT_TRUE(tmp.ok());
  tmp.WriteFile("s/one.BIN", "1");
  tmp.WriteFile("s/two.bin", "2");
  tmp.WriteFile("s/three.txt", "3");
  tmp.MakeDir("s/folder.bin");
  tmp.WriteFile("t/one.BIN", "old");

  EXPECT_TRUE(CopyFiles(tmp.Wide("s/two.bin").c_str(), tmp.Wide("renamed.bin").c_str(), true));
  EXPECT_EQ(tmp.ReadFile("renamed.bin"), "2");
  EXPECT_TRUE(CopyFiles(tmp.Wide("s/*.bin").c_str(), tmp.Wide("t").c_str(), true));
  EXPECT_EQ(tmp.ReadFile("t/one.BIN"), "1");  // replaced without asking
  EXPECT_EQ(tmp.ReadFile("t/two.bin"), "2");
  EXPECT_FALSE(tmp.Exists("t/three.txt"));
  EXPECT_FALSE(tmp.Exists("t/folder.bin"));
  EXPECT_TRUE(CopyFiles(tmp.Wide("s/three.txt").c_str(), tmp.Wide("t").c_str(), true));
  EXPECT_EQ(tmp.ReadFile("t/three.txt"), "3");
  EXPECT_FALSE(CopyFiles(tmp.Wide("s/missing").c_str(), tmp.Wide("t").c_str(), true));
}

TEST(ShellFileOps, DeleteRenameAndMove) {
  ScratchFolder tmp;
  ASSERT_TRUE(tmp.ok());
  tmp.WriteFile("d/a.bin", "a");
  tmp.WriteFile("d/b.BIN", "b");
  tmp.WriteFile("d/keep.txt", "k");
  tmp.MakeDir("d/sub.bin");
  EXPECT_TRUE(DeleteFiles(tmp.Wide("d/*.bin").c_str(), true));
  EXPECT_FALSE(tmp.Exists("d/a.bin"));
  EXPECT_FALSE(tmp.Exists("d/b.BIN"));
  EXPECT_TRUE(tmp.Exists("d/keep.txt"));
  EXPECT_TRUE(tmp.Exists("d/sub.bin"));
  EXPECT_FALSE(DeleteFiles(tmp.Wide("d/sub.bin").c_str(), true));
  EXPECT_EQ(GetFileOpLastError(), kFileOpOnlyFolders);
  EXPECT_FALSE(DeleteFiles(tmp.Wide("d/none").c_str(), true));

  EXPECT_TRUE(RenameFiles(tmp.Wide("d/keep.txt").c_str(), tmp.Wide("d/kept.txt").c_str(), true));
  EXPECT_EQ(tmp.ReadFile("d/kept.txt"), "k");
  EXPECT_FALSE(RenameFiles(tmp.Wide("d/sub.bin").c_str(), tmp.Wide("d/x").c_str(), true));

  EXPECT_TRUE(MoveTree(tmp.Wide("d").c_str(), tmp.Wide("moved").c_str(), true));
  EXPECT_FALSE(tmp.Exists("d"));
  EXPECT_EQ(tmp.ReadFile("moved/kept.txt"), "k");
  tmp.MakeDir("into");
  EXPECT_TRUE(MoveTree(tmp.Wide("moved").c_str(), tmp.Wide("into").c_str(), true));
  EXPECT_TRUE(tmp.Exists("into/moved/sub.bin"));
}

TEST(ShellFileOps, DeleteTreeRemovesTheCurrentFolderWithoutMovingAway) {
  ScratchFolder tmp;
  ASSERT_TRUE(tmp.ok());
  tmp.WriteFile("work/a/b.txt", "x");
  fs::create_symlink(tmp / "outside", tmp / "work/link");
  tmp.WriteFile("outside/precious", "p");
  Cwd restore;
  fs::current_path(tmp / "work/a");
  EXPECT_TRUE(DeleteTree(tmp.Wide("work/").c_str(), true));
  EXPECT_FALSE(tmp.Exists("work"));
  EXPECT_EQ(tmp.ReadFile("outside/precious"), "p");  // a link is removed, not followed
  char buf[4096];
  EXPECT_EQ(::getcwd(buf, sizeof buf), nullptr);  // still standing in the deleted folder
  EXPECT_FALSE(DeleteTree(tmp.Wide("work").c_str(), true));
}

TEST(ShellFileOps, TreeOperationsRefuseRootEmptyAndHome) {
  // The real ones first; nothing is called unless the guard answers.
  const char* realHome = std::getenv("HOME");
  std::vector<std::u16string> refused = {u"", u"/", u"//", u"/.", u"/tmp/..", u"/usr/../"};
  if (realHome && *realHome) {
    std::string h = realHome;
    refused.push_back(std::u16string(h.begin(), h.end()));
    refused.push_back(std::u16string(h.begin(), h.end()) + u"/");
  }
  for (const std::u16string& p : refused) {
    ASSERT_TRUE(IsProtectedFolder(p.c_str())) << std::string(p.begin(), p.end());
    EXPECT_FALSE(DeleteTree(p.c_str(), true));
    EXPECT_FALSE(MoveTree(p.c_str(), u"/tmp/never", true));
  }
  EXPECT_TRUE(IsProtectedFolder(nullptr));

  // A stand-in home with content, reached in several ways.
  ScratchFolder tmp;
  ASSERT_TRUE(tmp.ok());
  tmp.WriteFile("home/user/keep", "k");
  fs::create_symlink(tmp / "home/user", tmp / "link");
  testing::ScopedEnv home("HOME", (tmp / "home/user").string());
  for (const char* rel : {"home/user", "home/user/", "home/user/../user", "home", "link/", "link"}) {
    std::u16string p = tmp.Wide(rel);
    ASSERT_TRUE(IsProtectedFolder(p.c_str())) << rel;
    EXPECT_FALSE(DeleteTree(p.c_str(), true)) << rel;
  }
  EXPECT_EQ(tmp.ReadFile("home/user/keep"), "k");
  EXPECT_FALSE(IsProtectedFolder(tmp.Wide("home/user/sub").c_str()));
  tmp.MakeDir("home/user/sub");
  EXPECT_TRUE(DeleteTree(tmp.Wide("home/user/sub").c_str(), true));
}

TEST(ShellFileOps, SmallHelpers) {
  struct Drive {
    const char16_t* path;
    char16_t letter;
  } drives[] = {{u"c:\\", u'c'}, {u"C:", u'C'}, {u"C:/", u'C'}, {u"C:\\A", 0}, {u"1:\\", 0}, {u"/", 0}};
  for (const Drive& d : drives) {
    EXPECT_EQ(DriveRootLetter(d.path), d.letter);
  }
  struct Ancestor {
    const char16_t* folder;
    const char16_t* path;
    bool expected;
  } ancestors[] = {{u"/A", u"/AB/x", false},
                   {u"/A", u"/A/x", true},
                   {u"/A", u"/A/", false},
                   {u"/a", u"/A/x", false},
                   {u"", u"/x", true}};
  for (const Ancestor& a : ancestors) {
    EXPECT_EQ(IsAncestorPath(a.folder, a.path), a.expected);
  }

  ScratchFolder tmp;
  ASSERT_TRUE(tmp.ok());
  tmp.WriteFile("only/dir/x", "x");
  tmp.WriteFile("mixed/f.txt", "f");
  tmp.MakeDir("mixed/d");
  EXPECT_EQ(MatchKind(tmp.Wide("only/*").c_str()), 1);
  EXPECT_EQ(MatchKind(tmp.Wide("mixed/*").c_str()), 2);
  EXPECT_EQ(MatchKind(tmp.Wide("mixed/*.none").c_str()), 0);

  EXPECT_EQ(GetAttributes(tmp.Wide("mixed/d").c_str()) & kFileAttributeDirectory, kFileAttributeDirectory);
  EXPECT_EQ(GetAttributes(tmp.Wide("nothing").c_str()), kInvalidFileAttributes);
  EXPECT_TRUE(SetAttributes(tmp.Wide("mixed/f.txt").c_str(), kFileAttributeReadOnly));
  EXPECT_EQ(GetAttributes(tmp.Wide("mixed/f.txt").c_str()) & kFileAttributeReadOnly, kFileAttributeReadOnly);
  EXPECT_TRUE(SetAttributes(tmp.Wide("mixed/f.txt").c_str(), kFileAttributeNormal));
  EXPECT_EQ(GetAttributes(tmp.Wide("mixed/f.txt").c_str()), kFileAttributeNormal);

  Cwd restore;
  fs::current_path(tmp / "only/dir");
  WideString parent;
  EXPECT_EQ(ChangeToParentDirectory(&parent), 1);
  EXPECT_EQ(fs::current_path(), fs::canonical(tmp / "only"));
  EXPECT_EQ(parent.str(), std::u16string(fs::current_path().u16string()));
  fs::current_path("/");
  EXPECT_EQ(ChangeToParentDirectory(nullptr), 0);
  fs::current_path("/usr");
  EXPECT_EQ(ChangeToParentDirectory(nullptr), 0);  // never onto "/"
  EXPECT_EQ(fs::current_path(), fs::path("/usr"));
}

}  // namespace
}  // namespace btd
