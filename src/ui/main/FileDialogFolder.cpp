#include "ui/main/FileDialogFolder.h"

#include <QDir>
#include <QFileInfo>

#include "base/ProductSettings.h"
#include "ui/common/QtText.h"
#include "ui/main/CroamFolio_prjApp.h"

namespace btd {

std::u16string FileDialogStartFolder() {
  const std::u16string last = GetLastFileFolder().str();
  // A folder that has gone since (a removed drive) falls back to Documents.
  if (!last.empty() && QFileInfo(Qs(last)).isDir()) {
    return last.back() == u'/' ? last : last + u'/';
  }
  return GetDocumentsFolder();
}

void RememberFileDialogFolder(const std::u16string& chosenPath) {
  if (chosenPath.empty()) {
    return;
  }
  const QString folder = QFileInfo(Qs(chosenPath)).absolutePath();
  if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
    SetLastFileFolder(WideString(U16(QDir::cleanPath(folder) + QLatin1Char('/'))));
  }
}

}  // namespace btd
