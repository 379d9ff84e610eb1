#pragma once
// The wait cursor of the UI: the one of platform/WaitCursor.h, shown over the whole application by Qt.
// The application installs the Qt hook at start (InstallQtWaitCursor); the UI tests do the same.
#include <QApplication>

#include "platform/WaitCursor.h"

namespace btd {

inline void InstallQtWaitCursor() {
  SetWaitCursorHook([](bool busy) {
    if (busy) {
      QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
      QApplication::restoreOverrideCursor();
    }
  });
}

}  // namespace btd
