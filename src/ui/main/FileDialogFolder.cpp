#include "ui/main/FileDialogFolder.h"

#include <QDir>
#include <QFileInfo>

#include "base/ProductSettings.h"
#include "ui/common/QtText.h"
#include "ui/main/CroamFolio_prjApp.h"

namespace btd {

namespace {

std::u16string StartFolder(const std::u16string& last) {
  // A folder that has gone since (a removed drive) falls back to Documents.
  if (!last.empty() && QFileInfo(Qs(last)).isDir()) {
    return last.back() == u'/' ? last : last + u'/';
  }
  return GetDocumentsFolder();
}

// The folder of a chosen file with its trailing '/'; empty when it is no folder.
std::u16string DialogFolderOf(const std::u16string& chosenPath) {
  if (chosenPath.empty()) {
    return std::u16string();
  }
  const QString folder = QFileInfo(Qs(chosenPath)).absolutePath();
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
    return std::u16string();
  }
  return U16(QDir::cleanPath(folder) + QLatin1Char('/'));
}

}  // namespace

std::u16string FileDialogStartFolder() { return StartFolder(GetLastFileFolder().str()); }

std::u16string SaveDialogStartFolder() { return StartFolder(GetLastSaveFolder().str()); }

void RememberFileDialogFolder(const std::u16string& chosenPath) {
  const std::u16string folder = DialogFolderOf(chosenPath);
  if (!folder.empty()) {
    SetLastFileFolder(WideString(folder));
  }
}

void RememberSaveFolder(const std::u16string& savedPath) {
  const std::u16string folder = DialogFolderOf(savedPath);
  if (!folder.empty()) {
    SetLastSaveFolder(WideString(folder));
  }
}

}  // namespace btd
