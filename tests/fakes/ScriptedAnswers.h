#pragma once
// Scripted answers for message boxes and file dialogs, taken in order; each request is recorded. An
// unscripted request fails the test and gets the cautious answer; answers left over fail it too.
#include <deque>
#include <string>
#include <vector>

#include "platform/Prompter.h"

namespace btd::testing {

// The answer that Enter gives in a message box of the style, as Windows numbers the default button
// (0x100 the second, 0x200 the third; the first when the box has no such button); 0 for an unknown
// style.
inline int EnterAnswer(unsigned style) {
  static const std::vector<std::vector<int>> kButtons = {
      {IDOK},        {IDOK, IDCANCEL},    {IDABORT, IDRETRY, IDIGNORE}, {IDYES, IDNO, IDCANCEL},
      {IDYES, IDNO}, {IDRETRY, IDCANCEL},
  };
  const unsigned type = style & 0xF;
  if (type >= kButtons.size()) {
    return 0;
  }
  const unsigned index = (style >> 8) & 0xF;
  return kButtons[type][index < kButtons[type].size() ? index : 0];  // one the box lacks: the first
}

class ScriptedAnswers {
 public:
  ScriptedAnswers() = default;
  ~ScriptedAnswers();
  ScriptedAnswers(const ScriptedAnswers&) = delete;
  ScriptedAnswers& operator=(const ScriptedAnswers&) = delete;

  // The next message box gets the answer; with expectText its text must be that.
  void AnswerMessage(int answer, std::u16string expectText = std::u16string());
  // As AnswerMessage, with the box's check box ("Don't show again") ticked.
  void AnswerMessageTicked(int answer, std::u16string expectText = std::u16string());
  void AnswerFile(std::vector<std::u16string> paths, int filterIndex = 1);
  void CancelFile();

  std::vector<MessageBoxRequest> messages;
  std::vector<FileDialogRequest> fileRequests;

 protected:
  int NextMessage(const MessageBoxRequest& request);
  bool NextFile(const FileDialogRequest& request, FileDialogResult* out);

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
};

// The platform's prompter answered from a script, for layers below the UI. Installs itself for its
// lifetime.
class ScriptedPlatformPrompter : public Prompter, public ScriptedAnswers {
 public:
  ScriptedPlatformPrompter();
  ~ScriptedPlatformPrompter() override;

  int MessageBox(const MessageBoxRequest& request) override { return NextMessage(request); }
  bool FileDialog(const FileDialogRequest& request, FileDialogResult* out) override { return NextFile(request, out); }

 private:
  Prompter* previous_;
};

}  // namespace btd::testing
