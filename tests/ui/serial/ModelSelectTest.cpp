/*
 * Checks the model choice dialog, the message boxes for device results and the sentence that tells
 * why a model is being asked for. The dialog is driven through its child widgets, found by object
 * name, or through a scripted prompter that answers in place of a user. Tests that compare device
 * messages or reason texts load the shipped strings first, because the wording is looked up by id.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>

#include "base/SettingsStore.h"
#include "device/job/GPSDeviceJob.h"
#include "device/job/gpsCmdObj.h"
#include "fakes/ScopedHook.h"
#include "fakes/ScriptedPrompter.h"
#include "fakes/ShippedFiles.h"
#include "fakes/TempSettingsRoot.h"
#include "platform/Prompter.h"
#include "platform/UiText.h"
#include "ui/common/UiStrings.h"
#include "ui/serial/dlgGPSModelSelect.h"

namespace btd {
namespace {

TEST(ModelSelect, ChoicesPreselectionAndResult) {
  TempSettingsRoot settings;
  dlgGPSModelSelect dialog;
  dialog.EnsureInitialized();
  QComboBox* list = dialog.findChild<QComboBox*>(QStringLiteral("c1070"));
  ASSERT_NE(nullptr, list);
  ASSERT_EQ(2, list->count());
  EXPECT_EQ(QStringLiteral("5200KR/KW"), list->itemText(0));
  // The item data, not the row, is what SelectedValue reports: row 1 carries 3, and 3 is the
  // result after it is activated below.
  EXPECT_EQ(21, list->itemData(0).toInt());
  EXPECT_EQ(QStringLiteral("DM-W5300, VN-W5200PW/DN, VN-W5700MV"), list->itemText(1));
  EXPECT_EQ(3, list->itemData(1).toInt());
  // No stored line rate (115200): the second group.
  EXPECT_EQ(1, list->currentIndex());
  EXPECT_EQ(-1, dialog.SelectedValue());

  // Storing the rate does not move the list of an open dialog. Preselect has to run again before
  // 921600 selects the first group.
  ASSERT_TRUE(SetGPSBaudRate(921600));
  dialog.Preselect();
  EXPECT_EQ(0, list->currentIndex());
  EXPECT_EQ(-1, dialog.SelectedValue());  // a preselection is not the user's choice

  // QComboBox emits activated only for a user's action, not when code sets the index, so the test
  // emits it by hand to stand for a real choice.
  emit list->activated(1);
  EXPECT_EQ(3, dialog.SelectedValue());

  // The dialog is never shown, yet click() works. The second click replaces the IDOK left by the
  // first.
  dialog.findChild<QPushButton*>(QStringLiteral("c1"))->click();
  EXPECT_EQ(IDOK, dialog.result());
  dialog.findChild<QPushButton*>(QStringLiteral("c2"))->click();
  EXPECT_EQ(IDCANCEL, dialog.result());
}

TEST(ModelSelect, RunsThroughThePrompter) {
  TempSettingsRoot settings;
  testing::ScriptedPrompter prompter;
  // The callback plays the user: its return value becomes DoModal's result. IDOK therefore proves
  // that the list exists and that the second group was already preselected when the dialog came
  // up.
  prompter.AnswerDialog([](BtdDialog& d) {
    auto* list = d.findChild<QComboBox*>(QStringLiteral("c1070"));
    return list && list->currentIndex() == 1 ? IDOK : IDABORT;
  });
  dlgGPSModelSelect dialog;
  EXPECT_EQ(IDOK, dialog.DoModal());
  ASSERT_EQ(1u, prompter.dialogClasses.size());
  EXPECT_EQ("btd::dlgGPSModelSelect", prompter.dialogClasses[0]);
}

TEST(ShowDeviceError, FixedTextsAndIcons) {
  UiResourceManager::Get().LoadFolder(testing::ShippedStringsFolder());
  testing::ScopedHook previous(SetUiTextLoader, [](unsigned id) { return LoadUiString(id); });
  struct Case {
    int result;
    const char16_t* text;
    unsigned icon;
  };
  const Case shown[] = {
      {1, u"Failed to connect GPS module!", MB_ICONERROR},
      {2, u"Failed to write data into GPS module!", MB_ICONERROR},
      {13, u"No data in device.", MB_ICONWARNING},
      {14, u"Switch is not turned on or incompatible GPS device!", MB_ICONERROR},
      {17, u"Failed to write destination list into device!", MB_ICONERROR},
  };
  for (const Case& c : shown) {
    // A new prompter for each case, so the count of one message belongs to this result alone.
    testing::ScriptedPrompter prompter;
    prompter.AnswerMessage(IDOK, c.text);
    EXPECT_NE(0u, ShowDeviceError(c.result));
    ASSERT_EQ(1u, prompter.messages.size());
    // The style also holds the button bits; the mask leaves the icon to compare.
    EXPECT_EQ(c.icon, prompter.messages[0].style & MB_ICONMASK) << c.result;
  }
  // The return value tells the two groups apart: nonzero when a box was shown, 0 for these silent
  // results, -1 included.
  for (int silent : {0, 12, 18, 4, -1}) {
    testing::ScriptedPrompter prompter;  // an unscripted box would fail the test
    EXPECT_EQ(0u, ShowDeviceError(silent));
    EXPECT_TRUE(prompter.messages.empty());
  }
}

TEST(ModelSelect, TheReasonNamesThePortsTriedOrSaysThereWasNone) {
  UiResourceManager::Get().LoadFolder(testing::ShippedStringsFolder());
  UiResourceManager::Get().SetDesiredLanguage(kLangEnglishUs);
  PortScanRecord none;
  EXPECT_EQ(u"No serial port was found. Connect the logger, choose its model and press OK to search again.",
            ModelSelectReasonText(none));
  PortScanRecord scanned;
  scanned.anyPort = true;
  // A port with a path is named with it in brackets, one with an empty path by its number alone:
  // "COM3 (/dev/ttyUSB0), COM7".
  scanned.tried = {{3, "/dev/ttyUSB0"}, {7, ""}};
  EXPECT_EQ(
      u"No logger answered on COM3 (/dev/ttyUSB0), COM7. Check that it is switched on and connected, choose its model "
      u"and press OK to search again.",
      ModelSelectReasonText(scanned));
  // A scan that found ports but was stopped before trying one has tried none.
  PortScanRecord stopped;
  stopped.anyPort = true;
  EXPECT_EQ(ModelSelectReasonText(none), ModelSelectReasonText(stopped));
  // The same record under language id 1031 gives the German sentence with an unchanged port list,
  // so the language is looked up at each call.
  UiResourceManager::Get().SetDesiredLanguage(1031);
  EXPECT_EQ(
      u"An COM3 (/dev/ttyUSB0), COM7 hat kein Datenlogger geantwortet. Prüfen Sie, ob er eingeschaltet und "
      u"angeschlossen ist, wählen Sie sein Modell und drücken Sie OK, um erneut zu suchen.",
      ModelSelectReasonText(scanned));
  // The manager behind Get() is shared by the whole process, so the texts loaded here would
  // otherwise reach later tests.
  UiResourceManager::Get().Clear();
}

}  // namespace
}  // namespace btd
