#pragma once
// The prompter of the UI layer: message boxes and file dialogs (the platform's interface) plus the
// modal run of our own nested dialogs. The Qt one asks the user; tests install a scripted one.
#include <memory>

#include "platform/Prompter.h"

class QMessageBox;

namespace btd {

class BtdDialog;

class UiPrompter : public Prompter {
 public:
  // Runs the (initialised) dialog modally and returns its end code.
  virtual int RunDialog(BtdDialog& dialog) = 0;
};

// Asks the user with Qt's message boxes and file dialogs.
class QtPrompter : public UiPrompter {
 public:
  int MessageBox(const MessageBoxRequest& request) override;
  bool FileDialog(const FileDialogRequest& request, FileDialogResult* out) override;
  int RunDialog(BtdDialog& dialog) override;
};

// The box QtPrompter::MessageBox shows for the request: its buttons, default button and check box in
// place, and at least as wide as its title needs in the title bar.
std::unique_ptr<QMessageBox> MakeMessageBox(const MessageBoxRequest& request);

// The installed UI prompter; the Qt one when none is installed.
UiPrompter& GetUiPrompter();
// Installs a UI prompter, also as the platform's prompter (nullptr: back to the Qt one); returns the
// one installed before (nullptr for the Qt one).
UiPrompter* SetUiPrompter(UiPrompter* prompter);

}  // namespace btd
