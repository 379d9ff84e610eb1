#pragma once
// A UI prompter that answers from a script: message boxes, file dialogs and nested dialogs are taken
// in order; each request is recorded. An unscripted request fails the test and gets the cautious
// answer. Installs itself for its lifetime.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "fakes/ScriptedAnswers.h"
#include "ui/common/BtdDialog.h"
#include "ui/common/UiPrompter.h"

namespace btd::testing {

class ScriptedPrompter : public UiPrompter, public ScriptedAnswers {
 public:
  ScriptedPrompter();
  ~ScriptedPrompter() override;
  ScriptedPrompter(const ScriptedPrompter&) = delete;
  ScriptedPrompter& operator=(const ScriptedPrompter&) = delete;

  // The next nested dialog is handed to the function (initialised, not shown) whose result is the
  // dialog's end code.
  void AnswerDialog(std::function<int(BtdDialog&)> handler);

  int MessageBox(const MessageBoxRequest& request) override { return NextMessage(request); }
  bool FileDialog(const FileDialogRequest& request, FileDialogResult* out) override { return NextFile(request, out); }
  int RunDialog(BtdDialog& dialog) override;

  std::vector<std::string> dialogClasses;  // class names of the dialogs run

 private:
  std::deque<std::function<int(BtdDialog&)>> dialogAnswers_;
  UiPrompter* previous_;
};

}  // namespace btd::testing
