#include "ui/QtCommandUi.h"

#include <QApplication>

#include "ui/ProgressWindow.h"

namespace btd {
namespace {

class WindowProgress : public CommandProgress {
 public:
  bool IsCancelled() override { return window_.IsCancelled(); }
  void SetLabel(int line, const std::u16string& text) override { window_.SetLabel(line, text); }
  void SetPos(int position) override { window_.SetPos(position); }
  void SetCaption(const std::u16string& text) override { window_.SetCaption(text); }
  void SetCancelText(const std::u16string& text) override { window_.SetCancelText(text); }
  void SetPosRange(int position, int range) override { window_.SetPosRange(position, range); }
  void Start() override { window_.Start(); }
  void Collapse() override { window_.Collapse(); }
  void EndAndWait() override { window_.EndAndWait(); }

 private:
  ProgressWindow window_;
};

}  // namespace

std::unique_ptr<CommandProgress> QtCommandUi::MakeProgress() { return std::make_unique<WindowProgress>(); }

void QtCommandUi::SetBusyCursor(bool on) {
  if (on) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

void InstallQtCommandUi() {
  static QtCommandUi ui;
  SetCommandUi(&ui);
}

}  // namespace btd
