// The program as main() runs it (its application object, the Qt prompter, its signal handling), with
// one modal window opened the way a user opens it: a main-window button is clicked once the window
// shows, message boxes on the way are answered with their default button, and once a window of the
// class asked for is the active modal one (or, for the progress window, shown) its class name is
// written to the ready file. The tests then end the process with a signal.
//
//   program_dialog_runner --click <control id> --wait <class name> --ready <file> [--time-scale <x>]
//
// With --time-scale every logger job's waits run at that fraction of the real ones.
//
// With BTD_RUNNER_VERBOSE set it prints the class of the active modal window at every look.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "device/job/GPSDeviceJob.h"
#include "ui/main/CroamFolio_prjApp.h"
#include "ui/main/CroamFolio_prjDlg.h"

namespace {

using namespace btd;

// The window of that class that is shown: the active modal one, or any shown top-level window.
QWidget* ShownWindowOf(const std::string& className) {
  QWidget* modal = QApplication::activeModalWidget();
  if (modal != nullptr && className == modal->metaObject()->className()) {
    return modal;
  }
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && className == w->metaObject()->className()) {
      return w;
    }
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  int click = -1;
  std::string wait, ready, timeScale;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    const std::string value = argv[i + 1];
    if (key == "--click") {
      click = std::stoi(value);
    } else if (key == "--wait") {
      wait = value;
    } else if (key == "--ready") {
      ready = value;
    } else if (key == "--time-scale") {
      timeScale = value;
    }
  }
  if (click < 0 || wait.empty() || ready.empty()) {
    std::fprintf(stderr, "usage: %s --click <id> --wait <class> --ready <file>\n", argv[0]);
    return 2;
  }
  QApplication qtApp(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  if (!timeScale.empty()) {
    SetDefaultDeviceJobTimeScale(std::strtod(timeScale.c_str(), nullptr));
  }
  CroamFolio_prjApp app(kBuiltInResources);
  bool clicked = false;
  bool told = false;
  QTimer watch;
  watch.setInterval(20);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    CroamFolio_prjDlg* main = GetMainWindow();
    if (main == nullptr || !main->isVisible()) {
      return;
    }
    if (!clicked) {
      clicked = true;
      // From a timer of its own: the click runs the command's modal loops.
      QTimer::singleShot(0, main, [main, click] { main->Button(click)->click(); });
      return;
    }
    if (told) {
      return;
    }
    if (std::getenv("BTD_RUNNER_VERBOSE") != nullptr) {
      QWidget* modal = QApplication::activeModalWidget();
      std::fprintf(stderr, "modal: %s\n", modal != nullptr ? modal->metaObject()->className() : "none");
    }
    if (ShownWindowOf(wait) != nullptr) {
      told = true;
      std::ofstream(ready) << wait << '\n';
      return;
    }
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      if (QAbstractButton* answer = box->defaultButton()) {
        answer->click();
      }
    }
  });
  watch.start();
  app.InitInstance(qtApp);
  return 0;
}
