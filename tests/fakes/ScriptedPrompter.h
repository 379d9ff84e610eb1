#pragma once
// A UI prompter that answers from a script: message boxes, file dialogs and nested dialogs are taken
// in order; each request is recorded. An unscripted request fails the test and gets the cautious
// answer. Installs itself for its lifetime.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "ui/BtdDialog.h"
#include "ui/UiPrompter.h"

namespace btd::testing {

class ScriptedPrompter : public UiPrompter {
 public:
  ScriptedPrompter();
  ~ScriptedPrompter() override;
  ScriptedPrompter(const ScriptedPrompter&) = delete;
  ScriptedPrompter& operator=(const ScriptedPrompter&) = delete;

  // The next message box gets the answer; with expectText its text must be that.
  void AnswerMessage(int answer, std::u16string expectText = std::u16string());
  // As AnswerMessage, with the box's check box ("Don't show again") ticked.
  void AnswerMessageTicked(int answer, std::u16string expectText = std::u16string());
  void AnswerFile(std::vector<std::u16string> paths, int filterIndex = 1);
  void CancelFile();
  // The next nested dialog is handed to the function (initialised, not shown) whose result is the
  // dialog's end code.
  void AnswerDialog(std::function<int(BtdDialog&)> handler);

  int MessageBox(const MessageBoxRequest& request) override;
  bool FileDialog(const FileDialogRequest& request, FileDialogResult* out) override;
  int RunDialog(BtdDialog& dialog) override;

  std::vector<MessageBoxRequest> messages;
  std::vector<FileDialogRequest> fileRequests;
  std::vector<std::string> dialogClasses;  // class names of the dialogs run

 private:
  struct MessageAnswer {
    int answer;
    std::u16string expectText;
    bool ticked = false;
  };
  struct FileAnswer {
    bool ok;
    std::vector<std::u16string> paths;
    int filterIndex;
  };
  std::deque<MessageAnswer> messageAnswers_;
  std::deque<FileAnswer> fileAnswers_;
  std::deque<std::function<int(BtdDialog&)>> dialogAnswers_;
  UiPrompter* previous_;
};

}  // namespace btd::testing
