#include <QApplication>
#include <clocale>
#include <csignal>

#include "ui/main/CroamFolio_prjApp.h"

int main(int argc, char** argv) {
  // Under a file size limit (ulimit -f) a write past it then fails with EFBIG, which is told like a
  // full disk, instead of ending the program and losing the work in progress.
  std::signal(SIGXFSZ, SIG_IGN);
  QApplication qtApp(argc, argv);
  // Qt sets the C locale from the environment; numbers in files must not follow it.
  std::setlocale(LC_NUMERIC, "C");
  // Its texts are built into it: the program runs from whatever folder it is copied or installed to.
  btd::CroamFolio_prjApp app(btd::kBuiltInResources);
  app.InitInstance(qtApp);
  return 0;
}
