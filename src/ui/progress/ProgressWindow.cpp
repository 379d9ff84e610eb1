#include "ui/progress/ProgressWindow.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/Prompter.h"
#include "platform/UiYield.h"
#include "platform/VectorState.h"
#include "ui/common/QtText.h"
#include "ui/common/QuitRequest.h"
#include "ui/common/UiStrings.h"

namespace btd {

namespace {

constexpr int kShowDelayMs = 500;
constexpr int kLingerMs = 1000;
constexpr int kPollIntervalMs = 50;

class SteadyClock : public ProgressClock {
 public:
  int64_t NowMs() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void SleepMs(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

ProgressClock* g_clock = nullptr;

SteadyClock& Steady() {
  static SteadyClock clock;
  return clock;
}

// Every CPDlg between Start (or a hand-over for lingering) and its deletion.
class ProgressManager {
 public:
  static ProgressManager& Get() {
    static ProgressManager manager;
    return manager;
  }

  void Register(CPDlg* dlg) {
    Entry e;
    e.dlg = dlg;
    e.startMs = GetProgressClock().NowMs();
    e.waiting = true;
    entries_.push_back(e);
    EnsureTimer();
  }

  // The holder is about to delete the dialog itself.
  void Forget(CPDlg* dlg) {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.dlg == dlg; }),
                   entries_.end());
  }

  void StopWaiting(CPDlg* dlg) {
    for (Entry& e : entries_) {
      if (e.dlg == dlg) {
        e.waiting = false;
      }
    }
  }

  // Ownership passes here; the window goes after the linger time.
  void Linger(CPDlg* dlg) {
    Entry* found = nullptr;
    for (Entry& e : entries_) {
      if (e.dlg == dlg) {
        found = &e;
      }
    }
    if (!found) {
      entries_.push_back(Entry{});
      found = &entries_.back();
      found->dlg = dlg;
    }
    found->waiting = false;
    found->lingering = true;
    found->closeAtMs = GetProgressClock().NowMs() + kLingerMs;
    EnsureTimer();
  }

  void Poll() {
    int64_t now = GetProgressClock().NowMs();
    std::vector<CPDlg*> doomed;
    // Index loop: showing a window may run code that registers another one.
    for (size_t i = 0; i < entries_.size(); ++i) {
      Entry& e = entries_[i];
      if (!e.dlg) {
        continue;
      }
      if (e.waiting && now - e.startMs >= kShowDelayMs) {
        e.waiting = false;
        CPDlg* dlg = e.dlg;
        dlg->ClearCancelled();
        if (dlg->IsShowRequested()) {
          dlg->CreateWindow(true);
        } else {
          dlg->SetRunning(false);
        }
      }
      if (entries_[i].lingering && now >= entries_[i].closeAtMs) {
        doomed.push_back(entries_[i].dlg);
      }
    }
    for (CPDlg* dlg : doomed) {
      Forget(dlg);
      dlg->SetShowRequested(false);
      if (dlg->HasWindow()) {
        dlg->EndWindow(IDOK);
      }
      dlg->SetRunning(false);
      delete dlg;
    }
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.dlg; }),
                   entries_.end());
    if (entries_.empty() && timer_) {
      timer_->stop();
    }
  }

  bool AnyShown() const {
    for (const Entry& e : entries_) {
      if (e.dlg && e.dlg->HasWindow() && e.dlg->isVisible()) {
        return true;
      }
    }
    return false;
  }

  // Every window hides now and none of those still in their delay will show.
  void CollapseAll() {
    for (Entry& e : entries_) {
      if (!e.dlg) {
        continue;
      }
      e.waiting = false;
      e.dlg->SetShowRequested(false);
      if (e.dlg->HasWindow()) {
        e.dlg->hide();
      }
    }
  }

  int LiveCount() const {
    int n = 0;
    for (const Entry& e : entries_) {
      n += e.dlg ? 1 : 0;
    }
    return n;
  }

 private:
  struct Entry {
    QPointer<CPDlg> dlg;
    int64_t startMs = 0;
    bool waiting = false;
    bool lingering = false;
    int64_t closeAtMs = 0;
  };

  ProgressManager() {
    SetUiYieldHook([] { ProgressWindow::Yield(); });
    SetBeforeMessageHook([] { ProgressWindow::CollapseAll(); });
  }

  // Lingering windows must go while the main window's own loop runs, with no job calling the hook.
  void EnsureTimer() {
    if (!QCoreApplication::instance()) {
      return;
    }
    if (!timer_) {
      timer_ = new QTimer(QCoreApplication::instance());
      timer_->setInterval(kPollIntervalMs);
      QObject::connect(timer_, &QTimer::timeout, [this] { Poll(); });
    }
    if (!timer_->isActive()) {
      timer_->start();
    }
  }

  std::vector<Entry> entries_;
  QPointer<QTimer> timer_;
};

// The bar takes its range as a 16-bit value and clamps the position into it.
void ApplyBar(QProgressBar* bar, int position, int range) {
  int high = range & 0xFFFF;
  int pos = std::clamp(position, 0, high);
  if (high == 0) {
    bar->setRange(0, 1);  // an empty range shows an empty bar, not Qt's busy animation
    bar->setValue(0);
    return;
  }
  bar->setRange(0, high);
  bar->setValue(pos);
}

}  // namespace

ProgressClock::~ProgressClock() = default;

ProgressClock* SetProgressClock(ProgressClock* clock) {
  ProgressClock* old = g_clock;
  g_clock = clock;
  return old;
}

ProgressClock& GetProgressClock() { return g_clock ? *g_clock : Steady(); }

ProgressHolder::~ProgressHolder() = default;

// ---- CPDlg

namespace {
constexpr unsigned kPleaseWaitText = 4437;  // "Please wait..."
constexpr unsigned kWindowCancelText = 61196;
}  // namespace

CPDlg::CPDlg(QWidget* parent) : BtdDialog(parent) {
  setObjectName(QStringLiteral("c101"));
  caption = LoadUiString(kPleaseWaitText);
  buttonText = LoadUiString(kWindowCancelText);
  setWindowTitle(Qs(caption));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  line1_ = new QLabel(this);
  line1_->setObjectName(ControlName(1002));
  line2_ = new QLabel(this);
  line2_->setObjectName(ControlName(1003));
  line2_->setWordWrap(true);
  line2_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  bar_ = new QProgressBar(this);
  bar_->setObjectName(ControlName(1001));
  bar_->setTextVisible(false);
  bar_->setRange(0, 100);
  bar_->setValue(0);
  button_ = new QPushButton(Qs(buttonText), this);
  button_->setObjectName(ControlName(IDOK));
  line1_->setGeometry(Dlu(7, 3, 268, 11));
  line2_->setGeometry(Dlu(7, 21, 268, 19));
  bar_->setGeometry(Dlu(7, 47, 268, 14));
  button_->setGeometry(Dlu(110, 67, 63, 15));
  setFixedSize(Dlu(0, 0, 282, 89).size());
  connect(button_, &QPushButton::clicked, this, [this] { OnCancelButton(); });
}

void CPDlg::OnInitDialog() {
  if (!caption.empty()) {
    setWindowTitle(caption == line1 ? QString() : Qs(caption));
  }
  if (!buttonText.empty()) {
    button_->setText(Qs(buttonText));
  }
  if (!line1.empty()) {
    line1_->setText(Qs(line1));
  }
  if (!line2.empty()) {
    line2_->setText(Qs(line2));
  }
}

void CPDlg::CreateWindow(bool modal) {
  EnsureInitialized();
  setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
  hasWindow_ = true;
  show();
  raise();
}

void CPDlg::EndWindow(int code) {
  hasWindow_ = false;
  setResult(code);
  hide();
}

void CPDlg::reject() {
  // Escape and the close box never hide the window of a job that runs (it would go on unseen,
  // with the other windows blocked): they press its Cancel, or do nothing where it has none.
  if (showRequested_) {
    if (button_->isVisibleTo(this) && button_->isEnabled()) {
      OnCancelButton();
    }
    return;
  }
  EndWindow(IDCANCEL);
  running_ = false;
}

void CPDlg::OnCancelButton() {
  cancelled_ = true;
  button_->setText(Qs(buttonText));
  if (!cancellingText.empty()) {
    // The job may need a while to leave the logger as it found it: the press shows at once.
    button_->setEnabled(false);
    line2_->setText(Qs(cancellingText));
  }
}

// ---- ProgressWindow

ProgressWindow::ProgressWindow() : dlg_(new CPDlg(nullptr)) {}

ProgressWindow::~ProgressWindow() {
  dlg_->SetShowRequested(false);
  if (dlg_->HasWindow()) {
    ProgressManager::Get().Linger(dlg_);  // the window stays about a second, then goes by itself
    return;
  }
  EndAndWait();
  ProgressManager::Get().Forget(dlg_);
  delete dlg_;
}

void ProgressWindow::SetCaption(const std::u16string& text) {
  dlg_->caption = text;
  if (dlg_->HasWindow()) {
    dlg_->setWindowTitle(Qs(text));
  }
}

void ProgressWindow::SetCancelText(const std::u16string& text) { dlg_->buttonText = text; }

void ProgressWindow::SetCancellingText(const std::u16string& text) { dlg_->cancellingText = text; }

void ProgressWindow::SetLabel(int line, const std::u16string& text) {
  QLabel* label = nullptr;
  if (line == 1) {
    dlg_->line1 = text;
    label = dlg_->Line1();
  } else if (line == 2) {
    dlg_->line2 = text;
    label = dlg_->Line2();
    if (dlg_->IsCancelled() && !dlg_->cancellingText.empty()) {
      return;  // the window says that it stops
    }
  } else {
    return;
  }
  if (dlg_->HasWindow()) {
    label->setText(Qs(text));
  }
}

void ProgressWindow::SetPosRange(int position, int range) {
  range_ = range;
  if (!dlg_->HasWindow()) {
    return;
  }
  if (cancelHidden_) {
    dlg_->Button()->hide();
  }
  ApplyBar(dlg_->Bar(), position, range);
}

void ProgressWindow::SetPos(int position) { SetPosRange(position, range_); }

void ProgressWindow::HideCancel() {
  cancelHidden_ = true;
  if (dlg_->HasWindow()) {
    dlg_->Button()->hide();
  }
}

void ProgressWindow::Start() {
  dlg_->SetShowRequested(true);
  dlg_->SetRunning(true);
  ProgressManager::Get().Register(dlg_);
}

bool ProgressWindow::IsCancelled() {
  Yield();
  // A program told to end stops its job as a Cancel would.
  return dlg_->IsCancelled() || QuitRequested();
}

void ProgressWindow::Collapse() {
  dlg_->SetShowRequested(false);
  if (dlg_->HasWindow()) {
    dlg_->hide();  // alive but invisible until the end, so that a message box can take over
  }
}

void ProgressWindow::SetWindowPos(WindowZ insertAfter, int x, int y, int width, int height, unsigned flags) {
  if (!dlg_->HasWindow()) {
    return;
  }
  if (insertAfter == WindowZ::kBottom) {
    dlg_->lower();
  } else {
    dlg_->raise();
  }
  if (!(flags & SWP_NOMOVE)) {
    dlg_->move(x, y);
  }
  if (!(flags & SWP_NOSIZE)) {
    dlg_->setFixedSize(width, height);
  }
}

void ProgressWindow::EndAndWait() {
  dlg_->SetShowRequested(false);
  dlg_->SetBusy(true);
  if (dlg_->HasWindow()) {
    dlg_->EndWindow(IDOK);
  }
  // A window still in its delay will not show now; nothing is left to wait for.
  ProgressManager::Get().StopWaiting(dlg_);
  dlg_->SetRunning(false);
  dlg_->SetBusy(false);
}

void ProgressWindow::Pause(int ms) {
  ProgressClock& clock = GetProgressClock();
  int64_t end = clock.NowMs() + ms;
  for (int64_t now = clock.NowMs(); now < end; now = clock.NowMs()) {
    Yield();
    clock.SleepMs(static_cast<int>(std::min<int64_t>(10, end - now)));
  }
  Yield();
}

void ProgressWindow::Yield() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) {
    return;
  }
  ProgressManager& manager = ProgressManager::Get();
  manager.Poll();
  QCoreApplication::processEvents(manager.AnyShown() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
  ClearUpperVectorState();  // the painting may have left them set
}

void ProgressWindow::Poll() { ProgressManager::Get().Poll(); }

void ProgressWindow::InstallYieldHook() { ProgressManager::Get(); }

int ProgressWindow::LiveCount() { return ProgressManager::Get().LiveCount(); }

void ProgressWindow::CollapseAll() { ProgressManager::Get().CollapseAll(); }

// ---- ProgressSink

ProgressSink::ProgressSink() : dlg_(new CPDlg(nullptr)) {}

ProgressSink::~ProgressSink() {
  if (dlg_->HasWindow()) {
    dlg_->EndWindow(IDCANCEL);
  }
  delete dlg_;
}

void ProgressSink::SetCaption(const std::u16string& text) {
  dlg_->caption = text;
  if (dlg_->HasWindow()) {
    dlg_->setWindowTitle(Qs(text));
  }
}

void ProgressSink::SetLabel(int line, const std::u16string& text) {
  QLabel* label = nullptr;
  if (line == 1) {
    dlg_->line1 = text;
    label = dlg_->Line1();
  } else if (line == 2) {
    dlg_->line2 = text;
    label = dlg_->Line2();
  } else {
    return;
  }
  if (dlg_->HasWindow()) {
    label->setText(Qs(text));
  }
}

void ProgressSink::SetPosRange(int position, int range) {
  range_ = range;
  if (dlg_->HasWindow()) {
    ApplyBar(dlg_->Bar(), position, range);
  }
}

void ProgressSink::SetPos(int position) { SetPosRange(position, range_); }

void ProgressSink::ShowModeless() {
  dlg_->CreateWindow(false);
  dlg_->Button()->hide();
}

bool ProgressSink::IsCancelled() { return dlg_->IsCancelled() || QuitRequested(); }

}  // namespace btd
