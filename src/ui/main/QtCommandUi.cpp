/*
 * Lets the command functions show progress, a busy cursor and two dialogs without knowing the
 * window classes. Each MakeProgress call gives the caller its own progress window, which goes away
 * with the returned object, while the busy cursors are kept in one list for the whole process.
 */
#include "ui/main/QtCommandUi.h"

#include <QApplication>
#include <memory>
#include <vector>

#include "ui/common/WaitCursor.h"
#include "ui/grids/LineSelectRows.h"
#include "ui/main/CroamFolio_prjDlg.h"
#include "ui/progress/ProgressWindow.h"
#include "ui/serial/dlgGPSModelSelect.h"

namespace btd {
namespace {

class WindowProgress : public CommandProgress {
 public:
  bool IsCancelled() override { return window_.IsCancelled(); }
  void SetLabel(int line, const std::u16string& text) override { window_.SetLabel(line, text); }
  void SetPos(int position) override { window_.SetPos(position); }
  void SetCaption(const std::u16string& text) override { window_.SetCaption(text); }
  void SetCancelText(const std::u16string& text) override { window_.SetCancelText(text); }
  void SetCancellingText(const std::u16string& text) override { window_.SetCancellingText(text); }
  void SetPosRange(int position, int range) override { window_.SetPosRange(position, range); }
  void Start() override { window_.Start(); }
  void Collapse() override { window_.Collapse(); }
  void EndAndWait() override { window_.EndAndWait(); }
  void SetOnTop(bool top) override {
    window_.SetWindowPos(top ? WindowZ::kTop : WindowZ::kBottom, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  }
  void Pause(int ms) override { ProgressWindow::Pause(ms); }
  // Only notes the deadline, so work done before FinishPause counts towards the pause: with 500 ms
  // asked and 200 ms of work, FinishPause waits the other 300; after 600 ms of work it returns at
  // once.
  void BeginPause(int ms) override { pauseEndMs_ = GetProgressClock().NowMs() + ms; }
  void FinishPause() override {
    const int64_t left = pauseEndMs_ - GetProgressClock().NowMs();
    pauseEndMs_ = 0;
    if (left > 0) {
      ProgressWindow::Pause(static_cast<int>(left));
    }
  }

 private:
  ProgressWindow window_;
  int64_t pauseEndMs_ = 0;
};

}  // namespace

std::unique_ptr<CommandProgress> QtCommandUi::MakeProgress() { return std::make_unique<WindowProgress>(); }

void QtCommandUi::SetBusyCursor(bool on) {
  // Through the one wait cursor, so it nests with the busy cursors of the other layers.
  static std::vector<std::unique_ptr<WaitCursor>> shown;
  // Each "on" adds one cursor and each "off" drops the newest, so calls must pair up; an "off"
  // with none shown is ignored.
  if (on) {
    shown.push_back(std::make_unique<WaitCursor>());
  } else if (!shown.empty()) {
    shown.pop_back();
  }
}

int QtCommandUi::RunModelSelect() {
  dlgGPSModelSelect dialog;
  return dialog.DoModal();
}

int QtCommandUi::SelectTracks(const std::vector<void*>& lines, unsigned promptId, std::vector<bool>* ticked) {
  std::vector<krnLine_C*> tracks;
  tracks.reserve(lines.size());
  for (void* line : lines) {
    // The cast is unchecked: the caller must pass krnLine_C pointers.
    tracks.push_back(static_cast<krnLine_C*>(line));
  }
  // The btd:: is needed, as the plain name would find this member instead of the free function.
  return btd::SelectTracks(tracks, promptId, GetMainWindow(), ticked);
}

void InstallQtCommandUi() {
  static QtCommandUi ui;
  SetCommandUi(&ui);
}

}  // namespace btd
