#pragma once
// A drive configuration dialog opened on a drive fixture with a scripted prompter installed, and
// the control accessors its tests read it through.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QStringList>

#include "fakes/DriveDialogFixture.h"
#include "fakes/ScriptedPrompter.h"
#include "platform/Prompter.h"
#include "ui/common/CMyExtSliderWnd.h"
#include "ui/common/UiStrings.h"

namespace btd::testing {

template <class Dialog>
struct OpenDriveDialog {
  explicit OpenDriveDialog(const DriveDialogFixture& drive) {
    dialog.SetDriveAndLoadConfig(drive.Root());
    dialog.EnsureInitialized();
  }
  QComboBox* List(int id) { return dialog.template Control<QComboBox>(id); }
  QCheckBox* Box(int id) { return dialog.template Control<QCheckBox>(id); }
  // The text of a label, or of an edit where no label has the id.
  QString Text(int id) {
    if (auto* label = dialog.template Control<QLabel>(id)) {
      return label->text();
    }
    return dialog.template Control<QLineEdit>(id)->text();
  }
  bool Enabled(int id) { return dialog.template Control<QWidget>(id)->isEnabled(); }
  CMyExtSliderWnd* Slider(int id) { return dialog.template Control<CMyExtSliderWnd>(id); }
  QStringList Entries(int id) {
    QStringList out;
    for (int i = 0; i < List(id)->count(); ++i) {
      out << List(id)->itemText(i);
    }
    return out;
  }
  void Ok() { dialog.template Control<QPushButton>(IDOK)->click(); }
  // Clicks Factory Reset and gives the answer to its question.
  void FactoryReset(int answer) {
    prompter.AnswerMessage(answer, LoadUiString(kFactoryResetQuestion));
    dialog.template Control<QPushButton>(kFactoryResetButton)->click();
    // Enter keeps the settings.
    if (!prompter.messages.empty()) {
      EXPECT_EQ(IDNO, EnterAnswer(prompter.messages.back().style));
    }
  }
  static constexpr int kFactoryResetButton = 1008;
  static constexpr unsigned kFactoryResetQuestion = 458;

  ScriptedPrompter prompter;
  Dialog dialog;
};

}  // namespace btd::testing
