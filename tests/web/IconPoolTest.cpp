// The icon pool the program ships: every icon name the project's type definitions, the styles of
// logged points and the photo manager ask for is found in it and imported into a project.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "base/NativePath.h"
#include "base/ProgramResources.h"
#include "base/PtrList.h"
#include "fakes/ManagerProject.h"
#include "fakes/ScratchFolder.h"
#include "fakes/TestPaths.h"
#include "platform/RasterImage.h"
#include "store/IconMgr.h"
#include "store/ProjectMgr.h"
#include "store/krnLib_C.h"
#include "store/krnProject_C.h"
#include "store/krnType_C.h"

namespace btd {
namespace {

using testing::ScratchFolder;

const std::filesystem::path kShippedRes = std::filesystem::path(testing::SourcePath("res"));

std::string Bytes(const std::filesystem::path& p) { return testing::ReadFileBytes(p); }

class IconPoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedFallback_ = GetResourceFallbackFolder();
    savedPool_ = GetSystemPoolIconMgr()->folder;
    // Run from the build tree: the program folder has no resources, the source tree's res/ has them.
    SetResourceFallbackFolder(WidePath(kShippedRes));
    mgr_ = testing::OpenManagerProject(root_);
    ASSERT_NE(mgr_, nullptr);
  }
  void TearDown() override {
    if (mgr_ != nullptr) {
      mgr_->CloseProject(false);
    }
    SetResourceFallbackFolder(savedFallback_);
    GetSystemPoolIconMgr()->folder = savedPool_;
  }

  ScratchFolder root_;
  ProjectMgr* mgr_ = nullptr;
  std::u16string savedFallback_;
  WideString savedPool_;
};

TEST_F(IconPoolTest, EveryNameAskedForIsInThePoolAndImports) {
  EXPECT_EQ(GetSystemPoolIconMgr()->GetFolder().str(), WidePath(kShippedRes / "icon") + u"/");
  // The names: the icons of the new project's type definitions, the icon of a logged point's style
  // and the photo manager's two.
  std::set<std::u16string> names = {u"camera", u"media", u"push_to_log.png"};
  PtrList types;
  ASSERT_GT(mgr_->project->GetLibrary()->ListAll(kObjTypeD, types), 0);
  for (krnType_C* type : types.As<krnType_C>()) {
    ASSERT_NE(type->GetIcon(), nullptr);
    names.insert(type->GetIcon());
  }
  EXPECT_TRUE(names.count(u"Place Mark") == 1 && names.count(u"DefaultRouteIcon") == 1);

  ProjectIconMgr* project = GetProjectIconMgr();
  for (const std::u16string& name : names) {
    const std::string label(name.begin(), name.end());
    WideString poolPath;
    GetSystemPoolIconMgr()->GetIconPath(poolPath, name.c_str());
    ASSERT_FALSE(poolPath.IsEmpty()) << label;
    // A picture of the map's marker size.
    RasterImage icon;
    ASSERT_TRUE(icon.Load(FsPath(poolPath.str()), kImageTypePng)) << label;
    EXPECT_EQ(icon.GetWidth(), 32) << label;
    EXPECT_EQ(icon.GetHeight(), 32) << label;

    WideString imported;
    project->ImportIcon(imported, name.c_str());
    EXPECT_EQ(imported.str(), name) << label;
    EXPECT_TRUE(project->HasIcon(name.c_str())) << label;
    WideString projectPath;
    project->GetIconPath(projectPath, name.c_str());
    ASSERT_FALSE(projectPath.IsEmpty()) << label;
    EXPECT_EQ(projectPath.str().rfind(project->GetFolder().str(), 0), 0u) << label;
    EXPECT_EQ(Bytes(FsPath(projectPath.str())), Bytes(FsPath(poolPath.str()))) << label;
  }
}

TEST(ProgramResources, ResourcesOfTheInstalledProgramComeBeforeTheFallback) {
  ProjectMgr* mgr = GetProjectMgr();
  const std::u16string savedFallback = GetResourceFallbackFolder();
  const WideString savedPool = GetSystemPoolIconMgr()->folder;
  const WideString savedProgram = mgr->programFolder;
  const WideString savedRoot = mgr->dataRoot;
  SetResourceFallbackFolder(WidePath(kShippedRes));
  // An installed program: its share folder holds the pool.
  ScratchFolder install;
  install.WriteFile("share/brenko-trail-desk/icon/camera.png", "own");
  install.MakeDir("bin");
  install.MakeDir("Documents");
  mgr->dataRoot = WideString(std::u16string_view(install.Wide("Documents/")));
  mgr->OpenWorkspace(install.Wide("bin").c_str());
  WideString path;
  GetSystemPoolIconMgr()->GetIconPath(path, u"camera");
  EXPECT_EQ(path.str(), install.Wide("share/brenko-trail-desk/icon/camera.png"));
  // What it lacks comes from the fallback, and only as the kind asked for.
  EXPECT_EQ(FindProgramResource(install.Wide("bin"), u"web", ResourceKind::kFolder), WidePath(kShippedRes / "web"));
  EXPECT_EQ(FindProgramResource(install.Wide("bin"), u"web", ResourceKind::kFile), u"");
  EXPECT_EQ(FindProgramResource(install.Wide("bin"), u"../share", ResourceKind::kFolder), u"")
      << "never a path that climbs out";
  SetResourceFallbackFolder(savedFallback);
  GetSystemPoolIconMgr()->folder = savedPool;
  mgr->programFolder = savedProgram;
  mgr->dataRoot = savedRoot;
}

}  // namespace
}  // namespace btd
