/*
 * Picks the settings dialog class for a logger kind and runs it on the drive at the given root.
 * True means that a dialog was shown, even if the user cancelled it; false means that nothing was
 * opened.
 */
#include "ui/drive/DriveConfigDispatch.h"

#include "log/MsdBinRecord.h"
#include "ui/drive/CDlgW36kSetting.h"
#include "ui/drive/Dlg5200KRConfig.h"
#include "ui/drive/Dlg5200MVConfig.h"
#include "ui/drive/Dlg5300LJConfig.h"
#include "ui/drive/Dlg640KRConfig.h"

namespace btd {

namespace {

// The configuration is loaded before DoModal, so the dialog has its drive when it opens. The
// dialog is a local object, gone once the call returns. A class used here must offer
// SetDriveAndLoadConfig.
template <class Dialog>
void RunOnDrive(std::u16string_view driveRoot, QWidget* parent) {
  Dialog dialog(parent);
  dialog.SetDriveAndLoadConfig(driveRoot);
  dialog.DoModal();
}

}  // namespace

bool OpenDriveConfigDialog(int kind, std::u16string_view driveRoot, QWidget* parent) {
  switch (kind) {
    case kDriveDM5300C:
      RunOnDrive<Dlg5300LJConfig>(driveRoot, parent);
      return true;
    case kDriveRK5200MV:
      RunOnDrive<Dlg5200MVConfig>(driveRoot, parent);
      return true;
    case kDriveRK5200KR:
      RunOnDrive<Dlg5200KRConfig>(driveRoot, parent);
      return true;
    case kDriveRK640KR:
      RunOnDrive<Dlg640KRConfig>(driveRoot, parent);
      return true;
    case kDriveHWW3600:
    case kDriveHWW3600C:
    case kDriveHWW3600C2:
    case kDriveHW7400KR: {
      // These loggers have no settings record: the dialog takes only the root.
      CDlgW36kSetting dialog(parent);
      dialog.SetDriveRoot(driveRoot);
      dialog.DoModal();
      return true;
    }
    default:
      return false;
  }
}

}  // namespace btd
