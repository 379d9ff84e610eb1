#include "ui/DriveConfigDispatch.h"

#include "log/MsdBinRecord.h"
#include "ui/Dlg5200KRConfig.h"
#include "ui/Dlg640KRConfig.h"

namespace btd {

namespace {

template <class Dialog>
void RunOnDrive(std::u16string_view driveRoot, QWidget* parent) {
  Dialog dialog(parent);
  dialog.SetDriveAndLoadConfig(driveRoot);
  dialog.DoModal();
}

}  // namespace

bool OpenDriveConfigDialog(int kind, std::u16string_view driveRoot, QWidget* parent) {
  switch (kind) {
    case kDriveRK5200KR:
      RunOnDrive<Dlg5200KRConfig>(driveRoot, parent);
      return true;
    case kDriveRK640KR:
      RunOnDrive<Dlg640KRConfig>(driveRoot, parent);
      return true;
    default:
      return false;
  }
}

}  // namespace btd
