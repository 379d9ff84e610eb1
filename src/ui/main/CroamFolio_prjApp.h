#pragma once
// The application object: start-up in its fixed order, the main dialog's modal run, and the end.
#include <cstdint>
#include <string>

#include "base/SystemInfo.h"

class QApplication;

namespace btd {

class TimeZoneList;

// Qt's Fusion style with a calm palette, and the application's names.
void InitUiTheme(QApplication& app);
// The application icon for every window and the task bar (part of InitUiTheme).
void InstallApplicationIcon();

// The data root: the user's Documents folder with a trailing '/', the home folder when there is none.
std::u16string GetDocumentsFolder();
// Makes sure the data root is a folder (creating one level when missing). Returns the root with its
// trailing '/', or empty when it names a file or cannot be created.
std::u16string PrepareDataRoot(const std::u16string& root);

// The display bias in minutes: the named zone's base bias, plus its daylight bias when daylight saving
// is on; 0 for an empty name or one the list lacks.
int ComputeDisplayTimeZoneBias(const TimeZoneList& zones, const WideString& standardName, bool daylightSaving);
// Computes the bias from the display time zone and the daylight-saving option and stores it.
void InitDisplayTimeZoneBias();

// Says once in a run, in the user's language, that the settings could not be saved and why, when a
// write of the settings file failed since the start.
void TellSettingsNotSaved();
// Has every failed write of the settings tell so (TellSettingsNotSaved) as soon as the message loop
// runs, whichever thread wrote.
void InstallSettingsNotSavedNotice();

// The root of the resources built into the program (Qt's resource system): its string tables are
// ":/strings/<language id>.txt".
inline constexpr char16_t kBuiltInResources[] = u":";

// The folder of the string tables: "res/strings" beside the program (a translator's copy), else the
// "strings" folder of the fallback resources (the built-in ones, for the program).
std::u16string FindStringFolder(const std::u16string& programFolder, const std::u16string& fallbackResFolder);

class CroamFolio_prjApp {
 public:
  // resFolder: the resources to use when none lie beside the program (kBuiltInResources).
  explicit CroamFolio_prjApp(std::u16string resFolder = kBuiltInResources);
  CroamFolio_prjApp(const CroamFolio_prjApp&) = delete;
  CroamFolio_prjApp& operator=(const CroamFolio_prjApp&) = delete;

  // Runs the start-up and the main dialog; false, as there is no message loop left to run.
  bool InitInstance(QApplication& app);
  // The data root, the project manager's workspace and the start-up project "NewPrj".
  void OpenWorkspace();
  // Closes the project and removes its working folder.
  void ExitInstance();

  const SystemInfo& GetSystemInfo() const { return info_; }
  const std::u16string& GetDataRoot() const { return dataRoot_; }
  uint16_t GetUiLanguage() const { return uiLanguage_; }

 private:
  SystemInfo info_;
  std::u16string resFolder_;
  std::u16string dataRoot_;
  uint16_t uiLanguage_ = 1033;
};

}  // namespace btd
