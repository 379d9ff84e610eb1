#pragma once
// The tab pages of the tabbed serial settings dialogs: each shows one of the logger's criteria
// profiles (time, distance and speed in tenths, the Smart Log speeds, its auto, buzzer and vibration
// flags) and loads and saves the parts its descriptor names.
#include <QString>

#include "ui/common/BtdDialog.h"

namespace btd {

class DeviceInfo;
struct LogCriteria;

// What a page loads or saves of its profile.
enum CriteriaParts : unsigned {
  kPartCriteria = 1,  // time, distance, speed
  kPartSpeeds = 2,    // Smart Log low and high speed
  kPartAuto = 4,      // Smart Log on
  kPartBuzzer = 8,
  kPartVibration = 16,
  kPartAll = 31,
};

struct CriteriaPageDescriptor {
  const char* className;
  int templateId;
  unsigned titleId;  // 0: the fixed title
  const char16_t* title;
  int profile;  // 1-based index into the logger's criteria profiles
  bool smartShownAtStart;
  int initialSmart;  // -1 left alone, else the state set when the page initialises
  int initialBuzzer;
  int initialVibration;
  bool smartDisabled;
  bool vibrationDisabled;
  bool hasBuzzer;  // the template carries "Turn on buzzer"
  bool onlySmartControls;
  unsigned loads;
  unsigned saves;
  bool hideBuzzerAndSmartAfterLoad;
};

class SerialCriteriaPage : public BtdDialog {
  Q_OBJECT

 public:
  SerialCriteriaPage(const CriteriaPageDescriptor& descriptor, QWidget* parent);

  const CriteriaPageDescriptor& Descriptor() const { return descriptor_; }
  QString Title() const;

  void SetTexts();
  void LoadCriteria(const DeviceInfo& info);
  void SaveCriteria(DeviceInfo& info);
  void ShowSmartLog(bool on);
  void UpdateSmartLogLabels();
  void OnSmartLog();

 protected:
  void OnInitDialog() override;

 private:
  const LogCriteria* Profile(const DeviceInfo& info) const;
  bool Checked(int id) const;
  void SetChecked(int id, bool on);
  void SetValueText(int id, int value);

  const CriteriaPageDescriptor& descriptor_;
};

class CGPSConfigDlg318PlusSmart : public SerialCriteriaPage {
  Q_OBJECT
 public:
  explicit CGPSConfigDlg318PlusSmart(QWidget* parent);
};
class CGPSConfigDlg318PlusCar : public SerialCriteriaPage {
  Q_OBJECT
 public:
  explicit CGPSConfigDlg318PlusCar(QWidget* parent);
};
class CGPSConfigDlgR27Normal : public SerialCriteriaPage {
  Q_OBJECT
 public:
  explicit CGPSConfigDlgR27Normal(QWidget* parent);
};
class CGPSConfigDlgR27Smart : public SerialCriteriaPage {
  Q_OBJECT
 public:
  explicit CGPSConfigDlgR27Smart(QWidget* parent);
};
class CGPSConfigDlgR27Car : public SerialCriteriaPage {
  Q_OBJECT
 public:
  explicit CGPSConfigDlgR27Car(QWidget* parent);
};
class CGPSConfigDlg452Mini1Hz : public SerialCriteriaPage {
  Q_OBJECT
 public:
  explicit CGPSConfigDlg452Mini1Hz(QWidget* parent);
};
class CGPSConfigDlg452MiniSmart : public SerialCriteriaPage {
  Q_OBJECT
 public:
  explicit CGPSConfigDlg452MiniSmart(QWidget* parent);
};

// The seven page descriptors, in the hosts' order.
const CriteriaPageDescriptor& PageDescriptor318PlusSmart();
const CriteriaPageDescriptor& PageDescriptor318PlusCar();
const CriteriaPageDescriptor& PageDescriptorR27Normal();
const CriteriaPageDescriptor& PageDescriptorR27Smart();
const CriteriaPageDescriptor& PageDescriptorR27Car();
const CriteriaPageDescriptor& PageDescriptor452Mini1Hz();
const CriteriaPageDescriptor& PageDescriptor452MiniSmart();

}  // namespace btd
