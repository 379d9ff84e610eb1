#pragma once
// A test with the English texts, the Qt command windows and a fresh project of the manager, under a
// settings root and a scratch folder with in/ and out/ of their own.
#include <gtest/gtest.h>

#include <string>

#include "device/progress/CommandUi.h"
#include "fakes/ManagerProject.h"
#include "fakes/ScratchFolder.h"
#include "fakes/ShippedFiles.h"
#include "fakes/TempSettingsRoot.h"
#include "platform/UiText.h"
#include "store/ProjectMgr.h"
#include "ui/common/UiStrings.h"
#include "ui/grids/CWpGridListWnd.h"
#include "ui/main/QtCommandUi.h"

namespace btd::testing {

class UiProjectFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    UiResourceManager::Get().LoadFolder(testing::ShippedStringsFolder());
    UiResourceManager::Get().SetDesiredLanguage(kLangEnglishUs);
    previousLoader_ = SetUiTextLoader([](unsigned id) { return LoadUiString(id); });
    InstallQtCommandUi();
    ASSERT_TRUE(root_.ok());
    root_.MakeDir("in");
    root_.MakeDir("out");
    mgr_ = OpenManagerProject(root_);
    ASSERT_NE(mgr_, nullptr);
    ClearTrackSourceFiles();
  }
  void TearDown() override {
    mgr_->CloseProject(false);
    SetCommandUi(nullptr);
    SetUiTextLoader(previousLoader_);
    UiResourceManager::Get().Clear();
  }

  std::u16string In(const std::string& name) { return root_.Wide("in/" + name); }

  TempSettingsRoot settings_;
  ScratchFolder root_;
  ProjectMgr* mgr_ = nullptr;
  UiTextLoader previousLoader_;
};

}  // namespace btd::testing
