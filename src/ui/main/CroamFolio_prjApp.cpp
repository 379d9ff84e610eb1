#include "ui/main/CroamFolio_prjApp.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPalette>
#include <QStandardPaths>
#include <QStyleFactory>
#include <filesystem>

#include "base/Format.h"
#include "base/NativePath.h"
#include "base/ProgramResources.h"
#include "base/SettingsStore.h"
#include "base/TimeZoneList.h"
#include "config/DriveFiles.h"
#include "platform/Prompter.h"
#include "platform/Registry.h"
#include "platform/TimeZones.h"
#include "platform/UiText.h"
#include "store/ProjectMgr.h"
#include "ui/agps/CAGPSDlg.h"
#include "ui/common/Artwork.h"
#include "ui/common/PathError.h"
#include "ui/common/QtText.h"
#include "ui/common/QtTranslations.h"
#include "ui/common/UiLanguage.h"
#include "ui/common/UiPrompter.h"
#include "ui/common/UiStrings.h"
#include "ui/common/WaitCursor.h"
#include "ui/main/CroamFolio_prjDlg.h"
#include "ui/main/QtCommandUi.h"
#include "ui/main/QuitSignals.h"
#include "ui/progress/ProgressWindow.h"
#include "web/MapPageResources.h"

namespace btd {

namespace {

std::u16string WithSlash(QString path) {
  if (!path.endsWith(QLatin1Char('/'))) {
    path += QLatin1Char('/');
  }
  return U16(path);
}

QPalette CalmPalette() {
  QPalette p;
  const QColor window(239, 241, 243);
  const QColor base(255, 255, 255);
  const QColor text(33, 37, 41);
  const QColor button(230, 233, 236);
  const QColor highlight(61, 120, 173);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, QColor(246, 248, 250));
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, button);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::Highlight, highlight);
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::ToolTipBase, base);
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, QColor(120, 126, 132));
  p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(150, 154, 158));
  p.setColor(QPalette::Disabled, QPalette::Text, QColor(150, 154, 158));
  p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(150, 154, 158));
  return p;
}

}  // namespace

void InitUiTheme(QApplication& app) {
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
    app.setStyle(fusion);
  }
  app.setPalette(CalmPalette());
  // No display name: the window system would append it to every dialog's title, which is the
  // dialog's own caption.
  QApplication::setApplicationName(Qs(kAppName));
  InstallApplicationIcon();
}

// "The settings file had lines that could not be read. The file as it was has been kept as %1."
constexpr unsigned kSettingsBackupText = 4553;

// Says once where the copy of a damaged settings file went, when one was made since the last look.
void TellSettingsBackup() {
  const std::string backup = TakeSettingsBackupNotice();
  if (!backup.empty()) {
    ShowMessageBox(FillArgument(LoadUiString(kSettingsBackupText), WidePath(backup)), MB_OK | MB_ICONWARNING);
  }
}

// "The settings cannot be saved: %1 cannot be written (%2). The settings file keeps what it held ..."
constexpr unsigned kSettingsNotSavedText = 4580;

void TellSettingsNotSaved() {
  const SettingsSaveFailure failure = TakeSettingsSaveFailure();
  if (failure.error != 0) {
    ShowPathError(kSettingsNotSavedText, WidePath(failure.path), failure.error, nullptr);
  }
}

void InstallSettingsNotSavedNotice() {
  SetSettingsSaveFailureHook([] {
    // Told on the GUI thread once the write that failed has returned: the settings are locked until then.
    if (QCoreApplication* app = QCoreApplication::instance()) {
      QMetaObject::invokeMethod(
          app, [] { TellSettingsNotSaved(); }, Qt::QueuedConnection);
    }
  });
}

void InstallApplicationIcon() { QApplication::setWindowIcon(ApplicationIcon()); }

std::u16string GetDocumentsFolder() {
  QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (documents.isEmpty()) {
    documents = QDir::homePath();
  }
  return WithSlash(documents);
}

std::u16string PrepareDataRoot(const std::u16string& root) {
  QString path = Qs(root);
  while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) {
    path.chop(1);
  }
  QFileInfo info(path);
  if (info.exists() && !info.isDir()) {
    return std::u16string();
  }
  if (!info.isDir()) {
    QDir().mkdir(path);  // one level, as the folder's parent is the user's own
    if (!QFileInfo(path).isDir()) {
      return std::u16string();
    }
  }
  return WithSlash(path);
}

namespace {

// The zone's standard bias is never added.
int DisplayBiasOf(const REG_TZI_FORMAT& tzi, bool daylightSaving) {
  return tzi.Bias + (daylightSaving ? tzi.DaylightBias : 0);
}

}  // namespace

int ComputeDisplayTimeZoneBias(const TimeZoneList& zones, const WideString& standardName, bool daylightSaving) {
  const REG_TZI_FORMAT* tzi = nullptr;
  if (standardName.IsEmpty() || !zones.FindByStandardName(standardName.GetBuffer(), &tzi) || !tzi) {
    return 0;
  }
  return DisplayBiasOf(*tzi, daylightSaving);
}

void InitDisplayTimeZoneBias() {
  // One zone's block, not the whole list: the list is only needed by the options dialog.
  const WideString name = GetPresetDispTimeZone();
  uint8_t block[kTziBytes] = {};
  REG_TZI_FORMAT tzi;
  const bool found = !name.IsEmpty() && FindMachineTimeZoneTzi(name.str(), block) && DecodeTzi(block, kTziBytes, &tzi);
  SetTimeZoneBias(found ? DisplayBiasOf(tzi, GetDaylightSaving()) : 0);
}

std::u16string FindStringFolder(const std::u16string& programFolder, const std::u16string& fallbackResFolder) {
  QString beside = QDir(Qs(programFolder)).filePath(QStringLiteral("res/strings"));
  if (QFileInfo(beside).isDir()) {
    return U16(beside);
  }
  return U16(QDir(Qs(fallbackResFolder)).filePath(QStringLiteral("strings")));
}

CroamFolio_prjApp::CroamFolio_prjApp(std::u16string resFolder) : resFolder_(std::move(resFolder)) {}

void CroamFolio_prjApp::OpenWorkspace() {
  const std::u16string programFolder = info_.moduleDirectory.str();
  dataRoot_ = PrepareDataRoot(GetDocumentsFolder());
  ProjectMgr* mgr = GetProjectMgr();
  if (!dataRoot_.empty()) {
    mgr->dataRoot = WideString(dataRoot_);
  }
  mgr->OpenWorkspace(programFolder.c_str());
  WideString name(kStartProjectName);
  int code = 0;
  mgr->NewProject(name, code);  // a failure is the manager's to report
}

void CroamFolio_prjApp::ExitInstance() {
  // Closed here, while the application still runs, not by the manager's static destruction.
  GetProjectMgr()->CloseProject(false);
  TellSettingsBackup();  // a settings file damaged while the program ran
  TellSettingsNotSaved();
}

bool CroamFolio_prjApp::InitInstance(QApplication& app) {
  InitUiTheme(app);
  SetUiPrompter(nullptr);                                         // message boxes of every layer go to Qt's
  SetUiTextLoader([](unsigned id) { return LoadUiString(id); });  // texts of the layers below
  InstallQtCommandUi();                                           // progress windows of the command functions
  InstallAgpsUpdateHandler();                                     // Update AGPS of the drive settings dialogs
  InstallQuitSignalHandlers();
  InstallSettingsNotSavedNotice();
  ProgressWindow::InstallYieldHook();
  InstallQtWaitCursor();  // busy cursors of every layer
  // The web map's files and the icon pool are files beside the program, in its share folder or, for a
  // program given a resource folder of files (not its built-in one), there.
  if (resFolder_ != kBuiltInResources) {
    SetResourceFallbackFolder(resFolder_);
  }
  // The language comes first, so that what the start has to tell (a project that cannot be made, a
  // damaged settings file) is told in it.
  UiResourceManager& resources = UiResourceManager::Get();
  resources.LoadFolder(FindStringFolder(info_.moduleDirectory.str(), resFolder_));
  // The default settings files: found beside the program or in its share folder, else the program's
  // own copies (RestoreDefaultSettingsFile).
  SetSystemUiLanguageSource(&GetSystemUiLanguage);
  uiLanguage_ =
      ChooseUiLanguage([] { return static_cast<int>(GetDisplayLanguage()); },
                       [](int langId) { SetDisplayLanguage(static_cast<uint16_t>(langId)); }, GetSystemUiLanguage());
  SwitchUiLanguage(uiLanguage_);
  OpenWorkspace();
  InitDisplayTimeZoneBias();
  TellSettingsBackup();
  TellSettingsNotSaved();

  {
    CroamFolio_prjDlg dialog;
    SetMainWindow(&dialog);
    dialog.DoModal();
    SetMainWindow(nullptr);
  }
  ExitInstance();
  return false;
}

}  // namespace btd
