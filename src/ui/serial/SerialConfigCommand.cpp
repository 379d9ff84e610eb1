/*
 * Identifies the connected logger under a progress window and opens the settings dialog for its
 * model. The record is a local of ConfigureSerialLogger, passed on by reference, and it outlives
 * the dialog because DoModal returns only when the dialog is closed.
 */
#include "ui/serial/SerialConfigCommand.h"

#include <memory>

#include "config/GpsConfigProgress.h"
#include "device/job/GPSDeviceJob.h"
#include "device/job/gpsCmdObj.h"
#include "device/progress/CommandUi.h"
#include "device/records/DeviceInfo.h"
#include "device/records/DeviceModelRow.h"
#include "ui/serial/CGPSConfigDlg.h"
#include "ui/serial/SerialTabbedConfigDlg.h"

namespace btd {

namespace {
constexpr unsigned kCommandConnecting = 125;
constexpr unsigned kCommandCancel = 61196;
constexpr int kStartPauseMs = 1000;
}  // namespace

void OpenSerialConfigDialog(DeviceInfo& info) {
  // A model with no table row or without kCapOwnDialog gets the general dialog, even if its id is
  // 15, 1 or 12.
  const DeviceModelRow* row = FindDeviceModel(5, info.modelId);
  const bool ownDialog = row != nullptr && row->Has(kCapOwnDialog);
  if (ownDialog && info.modelId == 15) {
    CGPSConfigDlgR27 dialog(info, kDeviceOk, u"", u"");
    dialog.DoModal();
  } else if (ownDialog && info.modelId == 1) {
    CGPSConfigDlg318Plus dialog(info, kDeviceOk, u"", u"");
    dialog.DoModal();
  } else if (ownDialog && info.modelId == 12) {
    CGPSConfigDlg452Mini dialog(info, kDeviceOk, u"", u"");
    dialog.DoModal();
  } else {
    CGPSConfigDlg dialog(info, kDeviceOk, info.modelId == 20, u"", u"");
    dialog.DoModal();
  }
}

void ConfigureSerialLogger(QWidget* parent) {
  // The command always scans every port at 115200 baud, whatever connection is stored.
  GPSDeviceJob job;
  std::unique_ptr<CommandProgress> progress = StartCommandProgress(kCommandConnecting, kCommandCancel, true, job);
  // Set before the first read, so that this read already reports through it.
  job.progress.callback = &GpsConfigProgress;
  progress->Pause(kStartPauseMs);
  DeviceInfo info;
  int result = job.ReadDeviceInfo(info);
  bool cancelled = false;
  // The lambda repeats the read with the same job into the same record, so info holds the latest
  // attempt.
  result = RetryWithModelSelect(
      result, job, *progress, parent, true, [&] { return job.ReadDeviceInfo(info); }, &cancelled);
  progress->Collapse();
  // Tested before result, so a cancelled scan ends without an error message.
  if (cancelled) {
    return;
  }
  if (result != kDeviceOk) {
    ShowDeviceError(result);
    return;
  }
  OpenSerialConfigDialog(info);
}

}  // namespace btd
