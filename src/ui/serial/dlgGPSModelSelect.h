#pragma once
// The model select dialog of the serial commands' retry loops: two model groups in a list. OK asks
// the caller to scan again, Cancel to give up; the chosen group is kept but only OK matters.
#include <string>

#include "ui/common/BtdDialog.h"

class QComboBox;
class QLabel;

namespace btd {

class DeviceInfo;
struct PortScanRecord;

// Why the model select is shown: no serial port at all, or the ports the scan tried ("COM7
// (/dev/ttyUSB0), ...") where no logger answered.
std::u16string ModelSelectReasonText(const PortScanRecord& scan);

class dlgGPSModelSelect : public BtdDialog {
  Q_OBJECT

 public:
  explicit dlgGPSModelSelect(const DeviceInfo* info = nullptr, QWidget* parent = nullptr);

  // -1 until the user changes the selection.
  int SelectedValue() const { return selectedValue_; }
  QComboBox* ModelList() const { return list_; }
  // The group of the stored line rate: the first after a fast-rate logger answered, else the second.
  void Preselect();
  // The reason of the last scan in the label above the list.
  void ShowReason();
  QLabel* Reason() const { return reason_; }

 protected:
  void OnInitDialog() override;
  void showEvent(QShowEvent* event) override;

 private:
  QLabel* reason_;
  QComboBox* list_;
  int selectedValue_ = -1;
};

}  // namespace btd
