#pragma once
// The tabbed settings dialogs of the serial loggers with criteria profiles: one tab page per profile,
// the device name, the memory use and what the logger does when its memory is full, the log-in check
// and the password change. OK writes the settings straight to the logger.
#include <string>
#include <vector>

#include "ui/common/BtdDialog.h"

class QLineEdit;
class QTabWidget;

namespace btd {

class DeviceInfo;
class SerialCriteriaPage;

class SerialTabbedConfigDlg : public BtdDialog {
  Q_OBJECT

 public:
  // The pages' logger profiles are edited in info, which the caller keeps.
  SerialTabbedConfigDlg(int templateId, DeviceInfo& info, int readResult, std::u16string user, std::u16string password,
                        QWidget* parent);

  void ShowDeviceInfo();
  void SetTexts();
  // Checks the device name, copies the choices into the record and writes it; false when the
  // dialog has to stay open.
  bool ApplyToDevice();

  void OnOK();
  void OnCheckPassword();
  void OnSetPassword();
  void OnResetDevice();
  void OnOverwrite();
  void OnStopLog();

  const std::vector<SerialCriteriaPage*>& Pages() const { return pages_; }
  QTabWidget* Tabs() const { return tabs_; }
  int MemoryFullMode() const { return memoryFullMode_; }
  bool NameSupported() const { return nameSupported_; }
  const std::u16string& UserName() const { return user_; }
  bool HasPassword() const { return !password_.empty(); }

  void accept() override;  // OK runs OnOK

 protected:
  // Makes the host's pages, in their tab order, as children of the tab container.
  virtual std::vector<SerialCriteriaPage*> MakePages(QWidget* container) = 0;
  // Whether the device name may hold blanks.
  virtual bool NameBlanksAllowed() const { return true; }
  void OnInitDialog() override;

 private:
  DeviceInfo& info_;
  int readResult_;
  std::u16string user_;
  std::u16string password_;
  bool passwordCheckOn_ = false;
  bool nameSupported_ = false;
  int memoryFullMode_ = 1;
  QTabWidget* tabs_;
  QLineEdit* nameEdit_;
  std::vector<SerialCriteriaPage*> pages_;
};

class CGPSConfigDlg318Plus : public SerialTabbedConfigDlg {
  Q_OBJECT
 public:
  CGPSConfigDlg318Plus(DeviceInfo& info, int readResult, std::u16string user, std::u16string password,
                       QWidget* parent = nullptr);

 protected:
  std::vector<SerialCriteriaPage*> MakePages(QWidget* container) override;
};

class CGPSConfigDlgR27 : public SerialTabbedConfigDlg {
  Q_OBJECT
 public:
  CGPSConfigDlgR27(DeviceInfo& info, int readResult, std::u16string user, std::u16string password,
                   QWidget* parent = nullptr);

 protected:
  std::vector<SerialCriteriaPage*> MakePages(QWidget* container) override;
};

class CGPSConfigDlg452Mini : public SerialTabbedConfigDlg {
  Q_OBJECT
 public:
  CGPSConfigDlg452Mini(DeviceInfo& info, int readResult, std::u16string user, std::u16string password,
                       QWidget* parent = nullptr);

 protected:
  std::vector<SerialCriteriaPage*> MakePages(QWidget* container) override;
  bool NameBlanksAllowed() const override { return false; }
};

}  // namespace btd
