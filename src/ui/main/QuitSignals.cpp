#include "ui/main/QuitSignals.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QTimer>

#include "platform/Prompter.h"
#include "ui/common/BtdDialog.h"
#include "ui/common/QuitRequest.h"
#include "ui/main/CroamFolio_prjDlg.h"
#include "ui/progress/ProgressWindow.h"

namespace btd {

namespace {

int g_signalPipe[2] = {-1, -1};

void OnQuitSignal(int) {
  const int saved = errno;
  char byte = 1;
  // Only async-signal-safe work here; the GUI thread does the rest.
  [[maybe_unused]] ssize_t n = ::write(g_signalPipe[0], &byte, 1);
  errno = saved;
}

// Ends every modal loop that runs: each dialog as its Cancel would (a message box with its cautious
// answer), the main window last, as the close box does. The progress windows end with their job,
// which reads the request as a Cancel.
void EndModalLoops() {
  CroamFolio_prjDlg* main = GetMainWindow();
  for (QWidget* window : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QDialog*>(window);
    if (dialog == nullptr || !dialog->isVisible() || dialog == main || qobject_cast<CPDlg*>(dialog) != nullptr) {
      continue;
    }
    if (qobject_cast<BtdDialog*>(dialog) != nullptr) {
      dialog->done(IDCANCEL);
    } else {
      dialog->done(QDialog::Rejected);
    }
  }
  if (main != nullptr) {
    main->OnClose();
  } else {
    QCoreApplication::quit();
  }
}

void OnQuitRequested() {
  RequestQuit();
  EndModalLoops();
  // A dialog that the ending code opens past the prompter (or one whose loop was not yet running)
  // is ended on the next round.
  static QTimer* rounds = nullptr;
  if (rounds == nullptr) {
    rounds = new QTimer(QCoreApplication::instance());
    rounds->setInterval(100);
    QObject::connect(rounds, &QTimer::timeout, rounds, [] { EndModalLoops(); });
    rounds->start();
  }
}

}  // namespace

void InstallQuitSignalHandlers() {
  if (g_signalPipe[0] >= 0) {
    return;
  }
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalPipe) != 0) {
    g_signalPipe[0] = g_signalPipe[1] = -1;
    return;
  }
  auto* notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
    char buffer[16];
    while (::read(g_signalPipe[1], buffer, sizeof buffer) > 0) {
    }
    OnQuitRequested();
  });
  struct sigaction action = {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    ::sigaction(sig, &action, nullptr);
  }
}

}  // namespace btd
