// The serial settings dialog's display rules over a record given by hand (no logger is asked).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include "base/Format.h"
#include "base/SettingsStore.h"
#include "device/records/DeviceInfo.h"
#include "fakes/ScriptedPrompter.h"
#include "fakes/ShippedFiles.h"
#include "fakes/TempSettingsRoot.h"
#include "platform/UiText.h"
#include "ui/common/UiStrings.h"
#include "ui/serial/CGPSConfigDlg.h"

namespace btd {
namespace {

// Gives each test one completely known record. A test changes single fields of it before it builds
// a dialog, so a difference in the widgets comes from that field.
class SerialConfigDlgRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UiResourceManager::Get().LoadFolder(testing::ShippedStringsFolder());
    UiResourceManager::Get().SetDesiredLanguage(kLangEnglishUs);
    previousLoader_ = SetUiTextLoader([](unsigned id) { return LoadUiString(id); });
    info.modelId = 4;
    info.modelName = u"VN-W5200DN2";
    // One below full. At 100 the dialog would show a message and disable OK, which would disturb
    // the tests of the other rules.
    info.memoryUsedPercent = 99;
    // These values reach the edits unscaled: 7 is shown as 7 and 20 as 20.
    info.logByTime = 7;
    info.logByDistance = 20;
    info.logBySpeed = 0;
    info.fastLogFlag = 0;
    info.buzzerFlag = 1;
    info.vibrationFlag = 1;
    info.chargingVibrationFlag = 0;
    // kFlagUnknown differs from 0: the dialog hides the control of such an item instead of showing
    // it unchecked.
    info.poiButtonFlag = DeviceInfo::kFlagUnknown;
    info.rateSwitchFlag = 0;
  }
  void TearDown() override {
    // The loader is a process-wide hook, so the one found in SetUp has to go back.
    SetUiTextLoader(previousLoader_);
    UiResourceManager::Get().Clear();
  }

  // As a member it is built before SetUp and destroyed after TearDown, so it covers the whole life
  // of a test.
  TempSettingsRoot settings_;
  UiTextLoader previousLoader_;
  DeviceInfo info;
};

TEST_F(SerialConfigDlgRulesTest, FiveHertzSwitchesThePeriod) {
  testing::ScriptedPrompter prompter;  // 99 %: no message
  CGPSConfigDlg dlg(info, 0, false, u"", u"");
  dlg.EnsureInitialized();
  auto* fiveHz = dlg.Control<QCheckBox>(1034);
  EXPECT_FALSE(fiveHz->isHidden());
  fiveHz->click();
  // Five records a second make a period of 1/5 = 0.2 seconds; the edit shows it locked while the
  // box is on.
  EXPECT_EQ(QStringLiteral("0.2"), dlg.Control<QLineEdit>(1180)->text());
  EXPECT_FALSE(dlg.Control<QWidget>(1180)->isEnabled());
  fiveHz->click();
  // Switching off brings 5, not the record's 7. The record's values show only when the profile is
  // empty, as the next test sets up.
  EXPECT_EQ(QStringLiteral("5"), dlg.Control<QLineEdit>(1180)->text());
  EXPECT_TRUE(dlg.Control<QWidget>(1185)->isEnabled());
  EXPECT_TRUE(dlg.Control<QWidget>(IDOK)->isEnabled());
  EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(SerialConfigDlgRulesTest, AnEmptyProfileShowsTheLoggersValuesWhileFiveHertzIsOff) {
  // This vector is a local copy, so the emptied first entry counts only once SetDataLogOptions has
  // stored it.
  std::vector<DataLogOption_S> profiles = GetDataLogOptions();
  profiles[0] = DataLogOption_S{};
  ASSERT_TRUE(SetDataLogOptions(profiles));
  SetGPSLogMode(0);
  {
    // The inner block ends this dialog before the record is changed for the second one.
    CGPSConfigDlg dlg(info, 0, false, u"", u"");
    dlg.EnsureInitialized();
    EXPECT_EQ(QStringLiteral("7"), dlg.Control<QLineEdit>(1180)->text());
    EXPECT_EQ(QStringLiteral("20"), dlg.Control<QLineEdit>(1181)->text());
  }
  info.fastLogFlag = DeviceInfo::kFlagUnknown;
  CGPSConfigDlg dlg(info, 0, false, u"", u"");
  dlg.EnsureInitialized();
  // With the five hertz flag unknown the logger's 7 is not used, and the empty profile's own 0 is
  // shown.
  EXPECT_EQ(QStringLiteral("0"), dlg.Control<QLineEdit>(1180)->text());
  EXPECT_TRUE(dlg.Control<QWidget>(1034)->isHidden());
}

TEST_F(SerialConfigDlgRulesTest, SwitchesOfTheRecord) {
  CGPSConfigDlg dlg(info, 0, false, u"", u"");
  dlg.EnsureInitialized();
  EXPECT_TRUE(dlg.Control<QCheckBox>(1035)->isChecked());
  EXPECT_TRUE(dlg.Control<QCheckBox>(1036)->isChecked());
  EXPECT_TRUE(dlg.Control<QWidget>(1058)->isHidden());  // no POI button on this logger
  EXPECT_EQ(QStringLiteral("Switch is at 10Hz Mode"), dlg.Control<QLabel>(1060)->text());
  auto* charge = dlg.Control<QCheckBox>(1059);
  EXPECT_TRUE(charge->isEnabled());
  // A click rather than a changed record shows that the charging box follows 1036 while the dialog
  // is open.
  dlg.Control<QCheckBox>(1036)->click();  // vibration sensor off
  EXPECT_FALSE(charge->isEnabled());
}

TEST_F(SerialConfigDlgRulesTest, CaptionNamesTheModel) {
  // The caption is not the raw model name: N-5300 is shown as N-5200C.
  info.modelName = u"N-5300";
  {
    CGPSConfigDlg dlg(info, 0, false, u"", u"");
    dlg.EnsureInitialized();
    EXPECT_EQ(LoadUiString(151) + u": N-5200C", dlg.windowTitle().toStdU16String());
  }
  // Without a name the caption is the bare text 151, with no colon left behind.
  info.modelName = u"";
  CGPSConfigDlg dlg(info, 0, false, u"", u"");
  dlg.EnsureInitialized();
  EXPECT_EQ(LoadUiString(151), dlg.windowTitle().toStdU16String());
}

TEST_F(SerialConfigDlgRulesTest, TheRateSwitchRulesTheCriteria) {
  // Only this flag differs from the record above. It forces five hertz on and locks the box, so a
  // period could not be chosen and its controls are hidden.
  info.rateSwitchFlag = 1;
  CGPSConfigDlg dlg(info, 0, false, u"", u"");
  dlg.EnsureInitialized();
  auto* fiveHz = dlg.Control<QCheckBox>(1034);
  EXPECT_FALSE(fiveHz->isHidden());
  EXPECT_TRUE(fiveHz->isChecked());
  EXPECT_FALSE(fiveHz->isEnabled());
  EXPECT_TRUE(dlg.SwitchMode());
  for (int id : {1285, 1185, 1180, 1302}) {
    EXPECT_TRUE(dlg.Control<QWidget>(id)->isHidden()) << id;
  }
}

}  // namespace
}  // namespace btd
