#include <gtest/gtest.h>

#include "fakes/ScratchFolder.h"
#include "store/FileNameList.h"

namespace btd {
namespace {

using testing::ScratchFolder;

TEST(FileNameList, GrowsTo32ThenDoubles) {
  FileNameList list;
  EXPECT_EQ(list.GetCapacity(), 0);
  list.Add(WideString(u"a.png"), WideString(u".png"));
  EXPECT_EQ(list.GetCapacity(), 32);
  for (int i = 1; i < 32; ++i) {
    list.Add(WideString(u"x"), WideString());
  }
  EXPECT_EQ(list.GetCapacity(), 32);
  list.Add(WideString(u"33rd"), WideString());
  EXPECT_EQ(list.GetCapacity(), 64);
  EXPECT_EQ(list.GetCount(), 33);
  EXPECT_EQ(list.GetName(0).str(), u"a.png");
  EXPECT_EQ(list.GetExtension(0).str(), u".png");
  list.Set(0, WideString(u"b.gif"), WideString(u".gif"));
  list.Set(40, WideString(u"ignored"), WideString());
  EXPECT_EQ(list.GetName(0).str(), u"b.gif");
  EXPECT_EQ(list.GetName(33).str(), u"");
  EXPECT_EQ(list.GetExtension(-1).str(), u"");
  list.Reset(3);
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.GetCapacity(), 3);
}

TEST(FileNameList, FolderAndFileListings) {
  ScratchFolder tmp;
  ASSERT_TRUE(tmp.ok());
  FileNameList list;
  tmp.MakeDir("empty");
  EXPECT_EQ(ListFiles(tmp.Wide("empty/").c_str(), list), 0);
  EXPECT_EQ(list.GetCount(), 0);

  tmp.WriteFile("d/pin.gif", "g");
  tmp.WriteFile("d/pin.png", "p");
  tmp.WriteFile("d/Flag.png", "f");
  tmp.WriteFile("d/noext", "n");
  tmp.MakeDir("d/sub.one");
  tmp.MakeDir("d/Alpha");
  EXPECT_EQ(ListFiles(tmp.Wide("d/").c_str(), list), 4);
  ASSERT_EQ(list.GetCount(), 4);
  EXPECT_EQ(list.GetName(0).str(), u"Flag.png");
  EXPECT_EQ(list.GetName(3).str(), u"pin.png");
  EXPECT_EQ(list.GetExtension(1).str(), u"");  // "noext"
  EXPECT_EQ(ListSubFolders(tmp.Wide("d").c_str(), list), 2);
  EXPECT_EQ(list.GetName(0).str(), u"Alpha");
  EXPECT_EQ(list.GetName(1).str(), u"sub.one");
  EXPECT_EQ(list.GetExtension(1).str(), u".one");

  struct Case {
    const char16_t* name;
    std::string expected;
  } cases[] = {
      {u"pin", "d/pin.png"},  // the last match in scan order wins
      {u"pin.gif", "d/pin.gif"},
      {u"Flag.png", "d/Flag.png"},
      {u"flag", ""},  // case matters
      {u"Alpha", "d/Alpha"},
      {u"none", ""},
  };
  for (const Case& c : cases) {
    WideString out(u"stale");
    FindFileInFolder(out, tmp.Wide("d/").c_str(), c.name);
    EXPECT_EQ(out.str(), c.expected.empty() ? u"" : tmp.Wide(c.expected));
  }
}

}  // namespace
}  // namespace btd
