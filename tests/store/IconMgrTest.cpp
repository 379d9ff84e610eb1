#include <gtest/gtest.h>

#include "fakes/ScratchFolder.h"
#include "store/IconMgr.h"

namespace btd {
namespace {

using testing::ScratchFolder;

class IconMgrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.ok());
    tmp_.WriteFile("program/icon/Pin.png", "pin");
    tmp_.WriteFile("program/icon/Place Mark.gif", "mark");
    tmp_.WriteFile("stored/icon/Flag.png", "flag");
    tmp_.MakeDir("work/icon");
    GetSystemPoolIconMgr()->folder = WideString(tmp_.Wide("program/icon/"));
    GetProjectIconMgr()->SetFolders(tmp_.Wide("work/").c_str(), tmp_.Wide("stored").c_str());
  }
  ScratchFolder tmp_;
};

std::vector<std::u16string> Names(IconMgr& mgr) {
  FileNameList list;
  int n = mgr.ListIcons(list);
  std::vector<std::u16string> out;
  for (int i = 0; i < n; ++i) {
    out.push_back(list.GetName(i).str());
  }
  return out;
}

TEST_F(IconMgrTest, SystemPoolFindsByNameWithOrWithoutExtension) {
  SystemPoolIconMgr* pool = GetSystemPoolIconMgr();
  EXPECT_EQ(pool->sourceKind, 0);
  EXPECT_EQ(pool->GetFolder().str(), tmp_.Wide("program/icon/"));
  EXPECT_EQ(Names(*pool), (std::vector<std::u16string>{u"Pin.png", u"Place Mark.gif"}));
  WideString path;
  pool->GetIconPath(path, u"Place Mark");
  EXPECT_EQ(path.str(), tmp_.Wide("program/icon/Place Mark.gif"));
  pool->GetIconPath(path, u"pin");
  EXPECT_EQ(path.str(), u"");
  EXPECT_EQ(pool->RemoveIcon(u"nothing"), 5);
  EXPECT_EQ(pool->RemoveIcon(u"Place Mark"), 0);
  EXPECT_FALSE(tmp_.Exists("program/icon/Place Mark.gif"));
}

TEST_F(IconMgrTest, ImportingTwiceGivesUniqueNamesAndFiles) {
  ProjectIconMgr* project = GetProjectIconMgr();
  EXPECT_EQ(project->sourceKind, 1);
  EXPECT_EQ(project->GetFolder().str(), tmp_.Wide("work/icon/"));
  EXPECT_EQ(project->projectIconFolder.str(), tmp_.Wide("stored/icon/"));
  EXPECT_EQ(project->dirty, 0);
  WideString name;
  project->ImportIcon(name, u"Pin");
  EXPECT_EQ(name.str(), u"Pin");
  project->ImportIcon(name, u"Pin");
  EXPECT_EQ(name.str(), u"Pin1");
  EXPECT_EQ(project->dirty, 1);
  EXPECT_EQ(tmp_.ReadFile("work/icon/Pin.png"), "pin");
  EXPECT_EQ(tmp_.ReadFile("work/icon/Pin1.png"), "pin");
  EXPECT_TRUE(project->HasIcon(u"Pin1"));
  WideString path;
  project->GetIconPath(path, u"Pin1");
  EXPECT_EQ(path.str(), tmp_.Wide("work/icon/Pin1.png"));
  project->ImportIcon(name, u"Unknown");
  EXPECT_EQ(name.str(), u"");
  EXPECT_EQ(Names(*project), (std::vector<std::u16string>{u"Flag.png", u"Pin", u"Pin1"}));
}

TEST_F(IconMgrTest, RemovedIconsAreHiddenAndComeBackOnImport) {
  ProjectIconMgr* project = GetProjectIconMgr();
  WideString name, path;
  project->ImportIcon(name, u"Pin");
  EXPECT_EQ(project->RemoveIcon(u"Pin"), 0);
  EXPECT_FALSE(project->HasIcon(u"Pin"));
  EXPECT_EQ(Names(*project), (std::vector<std::u16string>{u"Flag.png"}));
  project->GetIconPath(path, u"Pin");
  EXPECT_EQ(path.str(), u"");
  EXPECT_TRUE(tmp_.Exists("work/icon/Pin.png"));  // no file is deleted
  project->ImportIcon(name, u"Pin");
  EXPECT_EQ(name.str(), u"Pin");
  EXPECT_EQ(project->icons->GetCount(), 2);  // the removed entry was taken again
  EXPECT_EQ(project->icons->Entry(1).state, kIconNew);
}

TEST_F(IconMgrTest, StoredIconsAreListedWithTheirExtension) {
  ProjectIconMgr* project = GetProjectIconMgr();
  ASSERT_EQ(project->icons->GetCount(), 1);
  EXPECT_EQ(project->icons->Entry(0).state, kIconStored);
  WideString path;
  project->GetIconPath(path, u"Flag");
  EXPECT_EQ(path.str(), u"");
  project->GetIconPath(path, u"Flag.png");
  EXPECT_EQ(path.str(), tmp_.Wide("stored/icon/Flag.png"));
}

}  // namespace
}  // namespace btd
