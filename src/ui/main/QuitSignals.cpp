#include "ui/main/QuitSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include "ui/main/CroamFolio_prjDlg.h"

namespace btd {

namespace {

int g_signalPipe[2] = {-1, -1};

void OnQuitSignal(int) {
  char byte = 1;
  // Only async-signal-safe work here; the GUI thread does the rest.
  [[maybe_unused]] ssize_t n = ::write(g_signalPipe[0], &byte, 1);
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
    if (CroamFolio_prjDlg* main = GetMainWindow()) {
      main->OnClose();
    } else {
      QCoreApplication::quit();
    }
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
