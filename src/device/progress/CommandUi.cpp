/*
 * Supplies the default behaviour of the command windows and holds the process-wide pointer to the
 * installed UI. GetCommandUi falls back to a silent object when that pointer is null, so commands
 * can run without any window.
 */
#include "device/progress/CommandUi.h"

#include "platform/Prompter.h"

namespace btd {

CommandProgress::~CommandProgress() = default;
CommandUi::~CommandUi() = default;

void CommandProgress::SetCancellingText(const std::u16string&) {}
void CommandProgress::SetOnTop(bool) {}
void CommandProgress::Pause(int) {}

// Without a clock of its own the pause is waited whole when it is finished.
void CommandProgress::BeginPause(int ms) { pendingPauseMs_ = ms; }

void CommandProgress::FinishPause() {
  const int ms = pendingPauseMs_;
  // Cleared before waiting, so a second FinishPause without a new BeginPause does not wait again.
  // After BeginPause(200) the first call runs Pause(200), which does nothing unless a derived
  // class overrides it.
  pendingPauseMs_ = 0;
  if (ms > 0) {
    Pause(ms);
  }
}

int CommandUi::RunModelSelect() { return IDCANCEL; }

int CommandUi::SelectTracks(const std::vector<void*>& lines, unsigned, std::vector<bool>* ticked) {
  // Any earlier content is replaced, giving one tick per line; ticked must not be null.
  ticked->assign(lines.size(), true);
  return IDOK;
}

namespace {

class SilentProgress : public CommandProgress {
 public:
  bool IsCancelled() override { return false; }
  void SetLabel(int, const std::u16string&) override {}
  void SetPos(int) override {}
  void SetCaption(const std::u16string&) override {}
  void SetCancelText(const std::u16string&) override {}
  void SetPosRange(int, int) override {}
  void Start() override {}
  void Collapse() override {}
  void EndAndWait() override {}
};

class SilentUi : public CommandUi {
 public:
  std::unique_ptr<CommandProgress> MakeProgress() override { return std::make_unique<SilentProgress>(); }
  void SetBusyCursor(bool) override {}
};

CommandUi* g_commandUi = nullptr;

}  // namespace

CommandUi& GetCommandUi() {
  static SilentUi silent;
  return g_commandUi ? *g_commandUi : silent;
}

CommandUi* SetCommandUi(CommandUi* ui) {
  // The pointer is not owned: the installed object must outlive its use, and the returned one lets
  // a caller restore the previous UI.
  CommandUi* old = g_commandUi;
  g_commandUi = ui;
  return old;
}

}  // namespace btd
