#include <QApplication>
#include <clocale>

#include "ui/main/CroamFolio_prjApp.h"

int main(int argc, char** argv) {
  QApplication qtApp(argc, argv);
  // Qt sets the C locale from the environment; numbers in files must not follow it.
  std::setlocale(LC_NUMERIC, "C");
  btd::CroamFolio_prjApp app(u"" BTD_RES_DIR);
  app.InitInstance(qtApp);
  return 0;
}
