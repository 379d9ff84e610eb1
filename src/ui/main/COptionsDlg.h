#pragma once
// The Options dialog: distance unit, lat/long format, the gap that splits logs into tracks, the
// display time zone with daylight saving, and the UI language. The language takes effect and is
// stored the moment it is picked; everything else is stored on OK.
#include <cstdint>

#include "base/TimeZoneList.h"
#include "ui/common/AnchorLayout.h"
#include "ui/common/BtdDialog.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

namespace btd {

struct OptionsLanguage {
  uint16_t langId;
  const char16_t* name;  // the language's own name, fixed
};
// The languages in list order.
extern const OptionsLanguage kOptionsLanguages[15];

// The preferred language for a system UI language, by its primary language.
uint16_t OptionsLanguageForSystem(uint16_t systemLangId);

class COptionsDlg : public BtdDialog {
  Q_OBJECT

 public:
  explicit COptionsDlg(QWidget* parent = nullptr);
  ~COptionsDlg() override;

  void LoadTexts();
  void FillTimeZoneCombo();
  // The zone items in the UI language, sorted, the chosen zone kept.
  void FillZoneItems();
  void UpdateLatLongRadios();
  void OnUnitChange();
  void OnDmsRadio();
  void OnDegRadio();
  void OnLanguageChange();
  void OnLanguageApplied();
  void OnOK();

  int GetListenerId() const { return listenerId_; }
  int GetDistanceUnitIndex() const { return distanceUnit_; }
  int GetLatLongUnitValue() const { return latLongUnit_; }

  void accept() override;  // OK runs OnOK

 protected:
  void OnInitDialog() override;
  void FitBeforeFirstShow() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  TimeZoneList zones_;
  int distanceUnit_ = 0;
  int latLongUnit_ = 0;
  int listenerId_ = 0;
  QComboBox* unit_;
  QRadioButton* dms_;
  QRadioButton* deg_;
  QLineEdit* minutes_;
  QComboBox* zone_;
  uint16_t zoneLanguage_ = 0;  // the language the zone items are in, 0 before the first fill
  QCheckBox* daylight_;
  QComboBox* language_;
  // The zone list as wide as its longest name, within the screen: the daylight box moves over, and the
  // time-zone group and the dialog grow by what the list gained.
  void FitZoneList();

  AnchorLayout anchors_;
  bool anchored_ = false;
};

}  // namespace btd
