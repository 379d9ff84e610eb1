/*
 * Clicks the main window's button 1016 while a fake drive names one logger model after another,
 * and checks the class of the dialog that opens, its drive root and whether its record was loaded.
 * A scripted prompter takes the place of the user: its answer inspects the dialog and cancels it.
 * The fixture gives the project manager a project for each test and takes it away afterwards,
 * together with the extra drive root set in the environment.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QPushButton>
#include <string>
#include <vector>

#include "config/MassStorageLogger.h"
#include "fakes/DriveDialogFixture.h"
#include "fakes/FakeDriveTree.h"
#include "fakes/ScriptedPrompter.h"
#include "store/ProjectMgr.h"
#include "ui/GridTestUtil.h"
#include "ui/drive/DriveConfigDialog.h"
#include "ui/drive/DriveConfigDispatch.h"
#include "ui/main/CroamFolio_prjDlg.h"

namespace btd {
namespace {

class ConfigureDispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fx_.Open());
    GetProjectMgr()->project = fx_.project();
    drives_.Install();  // no removable drive of the machine takes part
  }
  void TearDown() override {
    unsetenv(kExtraDriveRootsEnv);
    GetProjectMgr()->project = nullptr;
  }

  testing::DriveDialogFixture drive_;
  testing::ProjectFixture fx_;
  testing::FakeDriveTree drives_;
};

TEST_F(ConfigureDispatchTest, OpensTheDialogOfTheDetectedDriveModel) {
  struct Case {
    const char* model;
    const char* dialogClass;
  };
  const Case cases[] = {
      {"DM-5300C", "btd::Dlg5300LJConfig"},   {"RK-5200MV", "btd::Dlg5200MVConfig"},
      {"RK-5200KR", "btd::Dlg5200KRConfig"},  {"RK-640KR", "btd::Dlg640KRConfig"},
      {"HW-W3600", "btd::CDlgW36kSetting"},   {"HW-W3600C", "btd::CDlgW36kSetting"},
      {"HW-W3600C2", "btd::CDlgW36kSetting"}, {"HW-7400KR", "btd::CDlgW36kSetting"},
  };
  const std::u16string wide = drive_.Root();
  // The path is narrowed one UTF-16 unit to one char, which keeps it intact only while it is plain
  // ASCII.
  setenv(kExtraDriveRootsEnv, std::string(wide.begin(), wide.end()).c_str(), 1);
  CroamFolio_prjDlg main;
  main.EnsureInitialized();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    // The same drive is rewritten for each case and one main window serves them all, so each click
    // has to detect the model afresh.
    drive_.Drive().WriteFile("CONFIG/DEVICE.SYS", std::string(c.model) + " for identification\r\nAP:Ver2.1.0\r\n");
    testing::ScriptedPrompter prompter;
    std::u16string root;
    // Stays false unless the dialog reports a loaded configuration, which is what the HW cases
    // expect.
    bool loaded = false;
    prompter.AnswerDialog([&](BtdDialog& d) {
      auto* dialog = dynamic_cast<DriveConfigDialog*>(&d);
      EXPECT_NE(nullptr, dialog);
      if (dialog) {
        root = dialog->DriveRoot();
        if (dialog->Config().State() == DriveSystemCfg::LoadState::kLoaded) {
          loaded = dialog->Record().GetTimeZone() == 8;  // the record was loaded before it was shown
        }
      }
      return IDCANCEL;
    });
    main.Button(1016)->click();
    EXPECT_EQ(std::vector<std::string>{c.dialogClass}, prompter.dialogClasses);
    EXPECT_EQ(drive_.Root(), root);
    // The HW-W3600 family has no record the dialog edits; every other kind loads it.
    EXPECT_EQ(std::string(c.dialogClass) != "btd::CDlgW36kSetting", loaded);
  }
}

TEST_F(ConfigureDispatchTest, OnlyDriveKindsHaveADriveDialog) {
  testing::ScriptedPrompter prompter;
  for (int kind : {kDriveNone, 8, -2}) {
    EXPECT_FALSE(OpenDriveConfigDialog(kind, drive_.Root(), nullptr)) << kind;
  }
  EXPECT_TRUE(prompter.dialogClasses.empty());
}

}  // namespace
}  // namespace btd
