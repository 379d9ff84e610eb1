/*
 * Shows the start, end and remaining time of the positioning data and lets the user renew or erase
 * it. driveMode_ picks the route: the files on the drive, or a serial job that RunAgpsJob runs
 * under a progress window. SetDriveMode has to come before initialisation, because OnInitDialog
 * reads the validity once and picks its source by that flag. Results reach the labels through
 * ShowValidity; a failed download or clear leaves the labels as they were.
 */
#include "ui/agps/CAGPSDlg.h"

#include <QLabel>
#include <QPushButton>
#include <memory>

#include "base/GpsTime.h"
#include "config/AgpsValidityText.h"
#include "config/AutoUpdateEpo.h"
#include "config/MakerFiles.h"
#include "config/SerialEpoJobs.h"
#include "device/job/gpsCmdObj.h"
#include "device/progress/CommandUi.h"
#include "device/records/EpoFile.h"
#include "device/records/EpoValidity.h"
#include "platform/Prompter.h"
#include "ui/common/QtText.h"
#include "ui/common/UiStrings.h"
#include "ui/drive/DriveConfigDialog.h"

namespace btd {
namespace {

enum : int {
  kStartLine = 1353,
  kStateLine = 1354,
  kEndLine = 1355,
  kClearButton = 3,
};

enum : unsigned {
  kTextNotSupported = 394,
  kTextCaption = 395,
  kTextDownload = 400,
  kTextDownloaded = 401,
  kTextCleared = 402,
  kTextClear = 403,
  kTextClose = 165,
  kTextDownloadFailed = 288,
  kTextDriveDownloaded = 508,
};

// One serial job under its own progress window, which has gone again when this returns.
template <class Job>
int RunAgpsJob(Job job) {
  // The job gets a raw pointer to this window, so the window is declared before it and destroyed
  // after it. EndAndWait comes before the return, so callers open their message boxes once the
  // progress has ended.
  std::unique_ptr<CommandProgress> window = GetCommandUi().MakeProgress();
  StartAgpsProgress(*window);
  GPSDeviceJob device = MakeAgpsJob(window.get());
  const int result = job(device);
  window->EndAndWait();
  return result;
}

}  // namespace

CAGPSDlg::CAGPSDlg(QWidget* parent) : BtdDialog(parent), now_([] { return Time64Now(); }) {
  setObjectName(QStringLiteral("c350"));
  setWindowTitle(QStringLiteral("AGPS Data"));

  // Rows lie 16 units apart (14, 30, 46). The English text stands only until OnInitDialog fills
  // the labels through ShowValidity.
  auto label = [this](int id, const char* text, int y) {
    auto* l = new QLabel(QString::fromLatin1(text), this);
    l->setObjectName(ControlName(id));
    l->setGeometry(Dlu(14, y, 200, 10));
    return l;
  };
  start_ = label(kStartLine, "Start Time:", 14);
  end_ = label(kEndLine, "End Time:", 30);
  state_ = label(kStateLine, "Expired in days", 46);

  auto button = [this](int id, const char* text, int x) {
    auto* b = new QPushButton(QString::fromLatin1(text), this);
    b->setObjectName(ControlName(id));
    b->setGeometry(Dlu(x, 66, 60, 14));
    return b;
  };
  download_ = button(IDOK, "Download", 14);
  download_->setDefault(true);
  clear_ = button(kClearButton, "Clear AGPS", 84);
  close_ = button(IDCANCEL, "Cancel", 154);
  connect(download_, &QPushButton::clicked, this, [this] { OnDownload(); });
  connect(clear_, &QPushButton::clicked, this, [this] { OnClearAgps(); });
  connect(close_, &QPushButton::clicked, this, [this] { reject(); });

  setFixedSize(Dlu(0, 0, 228, 90).size());
}

void CAGPSDlg::SetDriveMode(const std::u16string& driveRoot) {
  driveRoot_ = driveRoot;
  driveMode_ = true;
}

// The base class would end the dialog with IDOK; here accepting starts a download, and only a
// successful drive download ends the dialog with that code.
void CAGPSDlg::accept() { OnDownload(); }

void CAGPSDlg::OnInitDialog() {
  setWindowTitle(Qs(LoadUiString(kTextCaption)));
  bool hasData = false;
  int64_t start = 0;
  int64_t end = 0;
  bool ok = false;
  if (driveMode_) {
    ok = ReadDriveAgpsValidity(&hasData, &start, &end);
    clear_->setEnabled(false);
  } else {
    ok = QueryDeviceValidity(&hasData, &start, &end);
  }
  // Ending during initialisation makes DoModal return IDCANCEL without ever showing the dialog.
  if (!ok) {
    EndDialog(IDCANCEL);
    return;
  }
  ShowValidity(hasData, start, end);
  setWindowTitle(Qs(LoadUiString(kTextCaption)));
  download_->setText(Qs(LoadUiString(kTextDownload)));
  clear_->setText(Qs(LoadUiString(kTextClear)));
  close_->setText(Qs(LoadUiString(kTextClose)));
}

void CAGPSDlg::ShowValidity(bool hasData, int64_t start, int64_t end) {
  const AgpsValidityLines lines = FormatAgpsValidity(hasData, start, end, now_());
  start_->setText(Qs(lines.start));
  end_->setText(Qs(lines.end));
  state_->setText(Qs(lines.state));
}

bool CAGPSDlg::ReadDriveAgpsValidity(bool* hasData, int64_t* start, int64_t* end) {
  // The btd:: is needed: the member of the same name hides the free function, so an unqualified
  // call would not compile.
  const AgpsDriveValidity v = btd::ReadDriveAgpsValidity(driveRoot_);
  if (!v.supported) {
    ShowMessageBox(LoadUiString(kTextNotSupported), MB_OK, this);
    return false;
  }
  *hasData = v.hasData;
  *start = v.start;
  *end = v.end;
  return true;
}

bool CAGPSDlg::QueryDeviceValidity(bool* hasData, int64_t* start, int64_t* end) {
  EpoValidity validity;
  const int result = RunAgpsJob([&](GPSDeviceJob& job) { return GetSerialEpoJobs().QueryEpoStatus(job, validity); });
  if (result == kDeviceUnsupported) {
    ShowMessageBox(LoadUiString(kTextNotSupported), MB_OK, this);
    return false;
  }
  if (result != kDeviceOk) {
    ShowDeviceError(result);
    return false;
  }
  *hasData = validity.GetStart(start);
  // A period counts only with both ends known: a start without an end gives hasData false. The
  // method still returns true, since a logger without data is a valid answer and the dialog opens
  // to offer a download.
  if (!*hasData || !validity.GetEnd(end)) {
    *hasData = false;
  }
  return true;
}

// Takes the period the update job left in validity, so no second query to the logger is needed.
void CAGPSDlg::ShowRecordedValidity(const EpoValidity& validity) {
  int64_t start = 0;
  int64_t end = 0;
  const bool hasData = validity.GetStart(&start) && validity.GetEnd(&end);
  ShowValidity(hasData, start, end);
}

void CAGPSDlg::OnDownload() {
  if (driveMode_) {
    CommandBusyCursor busy;
    // The data file replaces the drive's one only once it has arrived whole, so a failed download
    // leaves the logger's old data in place.
    if (!DownloadMakerFile(kEpoStandardPath, driveRoot_, DriveRootFile(driveRoot_, kEpoFileName), kEpoMaxFileSize)) {
      ShowMessageBox(LoadUiString(kTextDownloadFailed), MB_OK, this);
      return;
    }
    // Hides the dialog before the message appears. The object outlives this call, as DoModal
    // returns to its caller only after this handler is done, so it can still be the message's
    // parent.
    EndDialog(IDOK);
    ShowMessageBox(LoadUiString(kTextDriveDownloaded), MB_OK | MB_TOPMOST | MB_SETFOREGROUND, this);
    return;
  }
  EpoValidity validity;
  const int result = RunAgpsJob([&](GPSDeviceJob& job) { return GetSerialEpoJobs().UpdateEpo(job, validity); });
  if (result != kDeviceOk) {
    ShowDeviceError(result);
    return;
  }
  ShowMessageBox(LoadUiString(kTextDownloaded), MB_OK, this);
  ShowRecordedValidity(validity);
}

void CAGPSDlg::OnClearAgps() {
  if (driveMode_) {
    return;
  }
  const int result = RunAgpsJob([](GPSDeviceJob& job) { return GetSerialEpoJobs().ClearEpo(job); });
  if (result != kDeviceOk) {
    ShowDeviceError(result);
    return;
  }
  ShowMessageBox(LoadUiString(kTextCleared), MB_OK, this);
  // After a successful clear the empty state is shown directly, without asking the logger again.
  ShowValidity(false, 0, 0);
}

// The dialog lives on the stack for one modal run, and the drive root is read at each press, so it
// belongs to the owner's current drive.
void InstallAgpsUpdateHandler() {
  DriveConfigDialog::SetUpdateAgpsHandler([](DriveConfigDialog& owner) {
    CAGPSDlg dialog(&owner);
    dialog.SetDriveMode(owner.DriveRoot());
    dialog.DoModal();
  });
}

}  // namespace btd
