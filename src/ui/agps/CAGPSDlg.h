#pragma once
// The assisted-GPS (EPO) data dialog: how long the logger's data stays valid, with a download of fresh
// data and, for serial loggers, a clear. Drive mode reads CONFIG/DEVICE.SYS and downloads the data file
// onto the drive; serial mode asks the logger through the device job and uploads or clears it there.
#include <cstdint>
#include <functional>
#include <string>

#include "ui/common/BtdDialog.h"

class QLabel;
class QPushButton;

namespace btd {

class EpoValidity;

class CAGPSDlg : public BtdDialog {
  Q_OBJECT

 public:
  explicit CAGPSDlg(QWidget* parent = nullptr);

  // Before DoModal: the drive root (ending in '/') of a drive logger.
  void SetDriveMode(const std::u16string& driveRoot);
  bool IsDriveMode() const { return driveMode_; }

  // The clock the remaining time is counted against (seconds since 1970, UTC); the system clock
  // unless one is given.
  void SetClock(std::function<int64_t()> now) { now_ = std::move(now); }

  // start and end: seconds since 1970, UTC.
  void ShowValidity(bool hasData, int64_t start, int64_t end);
  // false when the drive's data cannot be shown (its message was given).
  bool ReadDriveAgpsValidity(bool* hasData, int64_t* start, int64_t* end);
  bool QueryDeviceValidity(bool* hasData, int64_t* start, int64_t* end);
  void OnDownload();
  void OnClearAgps();

  void accept() override;  // the OK button is Download

 protected:
  void OnInitDialog() override;

 private:
  void ShowRecordedValidity(const EpoValidity& validity);

  std::u16string driveRoot_;
  bool driveMode_ = false;
  std::function<int64_t()> now_;
  QLabel* start_;
  QLabel* end_;
  QLabel* state_;
  QPushButton* download_;
  QPushButton* clear_;
  QPushButton* close_;
};

// Makes the drive settings dialogs' Update AGPS button open this dialog in drive mode on their drive
// (done at start).
void InstallAgpsUpdateHandler();

}  // namespace btd
