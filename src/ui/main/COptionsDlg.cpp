/*
 * Lets the user edit units, track separation, time zone and language. The constructor builds the
 * controls with English words and loads the zone list; OnInitDialog then sets the anchors, fills
 * the controls from the settings and only afterwards connects the combo signals. Unit choices wait
 * in members and the zone choice in its controls until OnOK stores them, whereas a language choice
 * is applied at once and re-texts the open dialog. Zone items carry the standard name as data,
 * which identifies a zone while its shown name and place change with the language. FitZoneList
 * widens the window when those names need more room.
 */
#include "ui/main/COptionsDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <algorithm>

#include "base/Format.h"
#include "base/SettingsStore.h"
#include "base/WideString.h"
#include "platform/Prompter.h"
#include "platform/TimeZones.h"
#include "store/ProjectListener.h"
#include "ui/common/QtText.h"
#include "ui/common/QtTranslations.h"
#include "ui/common/UiLanguage.h"
#include "ui/common/UiStrings.h"
#include "ui/common/WindowFit.h"
#include "ui/main/CroamFolio_prjApp.h"
#include "ui/main/CroamFolio_prjDlg.h"
#include "ui/main/OptionsService.h"

namespace btd {

// The order here is the order in the language combo, and the first row is what the combo selects
// when no row matches the preferred language. OnInitDialog counts to 15 itself, so a row added
// here needs that loop changed too.
const OptionsLanguage kOptionsLanguages[15] = {
    {1033, u"English"},
    {2052, u"简体中文 / Simplified Chinese (P.R.C.)"},
    {1028, u"正體中文 / Traditional Chinese"},
    {1054, u"ภาษาไทย / Thailand"},
    {1029, u"Česky / Czech"},
    {1043, u"Nederlands / Dutch (Netherlands)"},
    {1036, u"Français / French (France)"},
    {1031, u"Deutsch / German (Germany)"},
    {1040, u"Italiano / Italian (Italy)"},
    {1041, u"日本語 / Japanese"},
    {1042, u"한국어 / Korean"},
    {1045, u"Polski / Polish"},
    {1046, u"Portuguese / Portuguese"},
    {1049, u"Русский язык / Russian"},
    {3082, u"español / Spanish"},
};

uint16_t OptionsLanguageForSystem(uint16_t systemLangId) {
  struct Row {
    uint16_t primary;
    uint16_t langId;
  };
  // Chinese of either script maps to the traditional table.
  static constexpr Row kRows[] = {{4, 1028},  {5, 1029},  {7, 1031},  {10, 3082}, {12, 1036},
                                  {16, 1040}, {17, 1041}, {19, 1043}, {25, 1049}, {30, 1054}};
  // The low ten bits of a language id are the primary language, the rest is the regional variant.
  // So 3079 gives 7 and maps to 1031, and 2052 gives 4 and maps to 1028; a primary language
  // without a row, such as 18, ends at kLangEnglishUs.
  const uint16_t primary = systemLangId & 0x3FF;
  for (const Row& row : kRows) {
    if (row.primary == primary) {
      return row.langId;
    }
  }
  return kLangEnglishUs;
}

namespace {

// Does nothing with an event: the dialog registers it for the listener id, which OnOK hands over
// when it notifies the listeners.
void IgnoreEvent(int, int, void*, void*) {}

struct TextEntry {
  int id;
  unsigned stringId;
};

// The controls LoadTexts re-texts; the unit items are re-texted with them.
constexpr TextEntry kTexts[] = {
    {1141, 143}, {1142, 61185}, {1143, 145},   {1139, 146},   {1140, 147},
    {1147, 346}, {1176, 347},   {1177, 61188}, {1144, 98},    {1168, 115},
    {1425, 380}, {1230, 61192}, {1231, 61193}, {IDOK, 61195}, {IDCANCEL, 61196},
};

}  // namespace

COptionsDlg::COptionsDlg(QWidget* parent) : BtdDialog(parent) {
  setObjectName(QStringLiteral("c170"));
  setWindowTitle(QStringLiteral("Options"));
  // The object name made from the id is how Control() finds the widget later, so the ids here must
  // match those in OnInitDialog, LoadTexts and FitZoneList.
  auto place = [this](QWidget* w, int id, int x, int y, int width, int height) {
    w->setObjectName(ControlName(id));
    w->setGeometry(Dlu(x, y, width, height));
  };
  place(new QGroupBox(QStringLiteral("Unit and Coordination"), this), 1141, 7, 4, 441, 44);
  place(new QLabel(QStringLiteral("Distance unit:"), this), 1142, 14, 17, 110, 8);
  unit_ = new QComboBox(this);
  place(unit_, 1138, 128, 14, 90, 14);
  place(new QLabel(QStringLiteral("Lat/Long:"), this), 1143, 14, 32, 110, 8);
  dms_ = new QRadioButton(QStringLiteral("Degrees, Minutes, Seconds"), this);
  place(dms_, 1139, 128, 31, 150, 10);
  deg_ = new QRadioButton(QStringLiteral("Degrees"), this);
  place(deg_, 1140, 282, 31, 100, 10);
  // Two groups of their own: the dialog keeps the pair exclusive itself.
  dms_->setAutoExclusive(false);
  deg_->setAutoExclusive(false);
  place(new QGroupBox(QStringLiteral("Track"), this), 1147, 7, 50, 441, 28);
  place(new QLabel(QStringLiteral("Separate tracks when waypoint time difference is more than"), this), 1176, 14, 62,
        300, 8);
  minutes_ = new QLineEdit(this);
  minutes_->setAlignment(Qt::AlignRight);
  place(minutes_, 1175, 318, 60, 40, 12);
  place(new QLabel(QStringLiteral("minutes"), this), 1177, 362, 62, 80, 8);
  place(new QGroupBox(QStringLiteral("Time Zone"), this), 1144, 7, 80, 441, 30);
  place(new QLabel(QStringLiteral("Display Time Zone:"), this), 1168, 14, 94, 110, 8);
  zone_ = new QComboBox(this);
  place(zone_, 1145, 128, 91, 210, 14);
  daylight_ = new QCheckBox(QStringLiteral("Daylight Saving Time"), this);
  place(daylight_, 1425, 342, 93, 102, 10);
  place(new QGroupBox(QStringLiteral("Display Language"), this), 1230, 7, 112, 441, 30);
  place(new QLabel(QStringLiteral("Preferred Language:"), this), 1231, 14, 126, 110, 8);
  language_ = new QComboBox(this);
  place(language_, 1232, 128, 123, 210, 14);
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  place(line, 1002, 7, 148, 441, 2);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  place(ok, IDOK, 338, 155, 50, 16);
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  place(cancel, IDCANCEL, 394, 155, 50, 16);
  resize(Dlu(0, 0, 455, 177).size());
  setSizeGripEnabled(true);

  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(dms_, &QRadioButton::clicked, this, [this] { OnDmsRadio(); });
  connect(deg_, &QRadioButton::clicked, this, [this] { OnDegRadio(); });

  // The zones must be loaded before OnInitDialog, which fills the combo from them. The
  // registration made next lasts until the destructor ends it.
  zones_.Load();
  listenerId_ = RegisterProjectListener(&IgnoreEvent, this);
}

COptionsDlg::~COptionsDlg() { UnregisterProjectListener(listenerId_); }

void COptionsDlg::OnInitDialog() {
  // The anchors measure growth from this size, so it is recorded before anything resizes the
  // dialog.
  anchors_.SetBase(size());
  for (int id : {1141, 1147, 1230, 1232}) {
    anchors_.Add(Control<QWidget>(id), {0, 0}, {100, 0});
  }
  anchors_.Add(Control<QWidget>(1002), {0, 100}, {100, 100});
  anchors_.Add(Control<QWidget>(IDOK), {100, 100}, {100, 100});
  anchors_.Add(Control<QWidget>(IDCANCEL), {100, 100}, {100, 100});
  // From here on resizeEvent may move the controls; before this the anchor set is incomplete.
  anchored_ = true;

  unit_->addItem(UiText(93));
  unit_->addItem(UiText(94));
  distanceUnit_ = GetDistanceUnit();
  // A stored unit outside the list selects nothing instead of a wrong item.
  unit_->setCurrentIndex(distanceUnit_ >= 0 && distanceUnit_ < unit_->count() ? distanceUnit_ : -1);
  latLongUnit_ = GetLatLongUnit();
  UpdateLatLongRadios();
  minutes_->setText(Qs(FormatWide(u"%d", GetSeparateTrackMinute())));
  FillTimeZoneCombo();

  uint16_t preferred = GetDisplayLanguage();
  // Zero stands for no language chosen yet: the system's language then picks the row.
  if (preferred == 0) {
    preferred = OptionsLanguageForSystem(GetSystemUiLanguage());
  }
  int selected = 0;
  for (int i = 0; i < 15; ++i) {
    language_->addItem(Qs(kOptionsLanguages[i].name), QVariant(static_cast<int>(kOptionsLanguages[i].langId)));
    if (kOptionsLanguages[i].langId == preferred) {
      selected = i;
    }
  }
  language_->setCurrentIndex(selected);
  // Runs after the zone combo is filled in the current language, so this first call leaves the
  // zone items as they are.
  LoadTexts();

  // Only the user's own changes count from here on.
  connect(unit_, &QComboBox::currentIndexChanged, this, [this] { OnUnitChange(); });
  connect(language_, &QComboBox::currentIndexChanged, this, [this] { OnLanguageChange(); });
}

void COptionsDlg::LoadTexts() {
  setWindowTitle(UiText(61194));
  for (const TextEntry& t : kTexts) {
    SetControlText(Control<QWidget>(t.id), UiText(t.stringId));
  }
  // The items keep their place and the selection; only their words follow the language.
  const unsigned unitTexts[] = {93, 94};
  for (int i = 0; i < unit_->count() && i < 2; ++i) {
    unit_->setItemText(i, UiText(unitTexts[i]));
  }
  // Zero means the zones were never filled, which is left to FillTimeZoneCombo; a list already in
  // the current language needs no rebuilding.
  if (zoneLanguage_ != 0 && zoneLanguage_ != UiResourceManager::Get().GetDesiredLanguage()) {
    FillZoneItems();
  }
}

void COptionsDlg::FillZoneItems() {
  const uint16_t language = UiResourceManager::Get().GetDesiredLanguage();
  std::string localeName;
  for (const UiLanguage& lang : UiLanguages()) {
    if (lang.langId == language) {
      localeName = lang.qtName;
    }
  }
  // The choice is remembered by its standard name, before clear() drops it: an index or a shown
  // text would not survive the new language and its sort order.
  const QVariant chosen = zone_->currentData();
  const QSignalBlocker block(zone_);
  zone_->clear();
  for (int i = 0; i < zones_.GetSize(); ++i) {
    const TimeZoneEntry& row = zones_[i];
    // The zone's name in the UI language; a row the machine list lacks keeps its stored text.
    std::u16string localized = LocalizedTimeZoneDisplay(row.standardName, localeName);
    const QString display = localized.empty() ? QString::fromUtf16(row.display) : Qs(localized);
    // A sorted list: after the last item that does not sort after the new one.
    int at = zone_->count();
    // With "Athens" and "Cairo" in the list, "berlin" steps from 2 to 1 and goes between them;
    // items of equal text keep the order of the zone list.
    while (at > 0 && QString::compare(zone_->itemText(at - 1), display, Qt::CaseInsensitive) > 0) {
      --at;
    }
    zone_->insertItem(at, display, QString::fromUtf16(row.standardName));
  }
  // On the first fill there is no earlier choice, so nothing is selected; findData() also gives -1
  // when the zone is no longer there.
  zone_->setCurrentIndex(chosen.isValid() ? zone_->findData(chosen) : -1);
  zoneLanguage_ = language;
}

void COptionsDlg::FillTimeZoneCombo() {
  const WideString stored = GetPresetDispTimeZone();
  FillZoneItems();
  QString remembered;
  for (int i = 0; i < zone_->count(); ++i) {
    if (zone_->itemData(i).toString() == QString::fromUtf16(stored.GetBuffer())) {
      remembered = zone_->itemText(i);
    }
  }
  // The list's prefix search from after the first item, wrapping; no stored match selects nothing.
  int found = -1;
  const int count = zone_->count();
  // With four items the search tries 1, 2, 3 and then 0. An empty list leaves nothing remembered,
  // so the loop ends before it could divide by a count of zero.
  for (int k = 1; !remembered.isEmpty() && k <= count && found < 0; ++k) {
    const int i = k % count;
    if (zone_->itemText(i).startsWith(remembered, Qt::CaseInsensitive)) {
      found = i;
    }
  }
  zone_->setCurrentIndex(found);
  daylight_->setChecked(GetDaylightSaving());
}

// Makes the buttons follow latLongUnit_, which is the state that counts; a value other than 0 or 1
// leaves both as they are.
void COptionsDlg::UpdateLatLongRadios() {
  if (latLongUnit_ == 0) {
    dms_->setChecked(true);
    deg_->setChecked(false);
  } else if (latLongUnit_ == 1) {
    dms_->setChecked(false);
    deg_->setChecked(true);
  }
}

void COptionsDlg::OnUnitChange() { distanceUnit_ = unit_->currentIndex(); }

void COptionsDlg::OnDmsRadio() {
  // Without auto-exclusion a click on the checked button unchecks it. The unit then stays as it
  // was, and the update below checks the button again.
  if (dms_->isChecked()) {
    latLongUnit_ = 0;
  }
  UpdateLatLongRadios();
}

void COptionsDlg::OnDegRadio() {
  if (deg_->isChecked()) {
    latLongUnit_ = 1;
  }
  UpdateLatLongRadios();
}

void COptionsDlg::OnLanguageChange() {
  // An empty selection has no language id in its data, so there is nothing to switch to.
  if (language_->currentIndex() >= 0) {
    const auto langId = static_cast<uint16_t>(language_->currentData().toInt());
    SwitchUiLanguage(langId);
    SetDisplayLanguage(langId);
  }
  OnLanguageApplied();
}

void COptionsDlg::OnLanguageApplied() {
  RefreshMainWindowTexts();
  // The texts come before the fit, because LoadTexts refills the zone names whose width
  // FitZoneList measures. While the dialog is hidden the fit is left to FitBeforeFirstShow.
  LoadTexts();
  if (isVisible()) {
    FitZoneList();
  }
}

void COptionsDlg::FitBeforeFirstShow() { FitZoneList(); }

void COptionsDlg::FitZoneList() {
  const int lacking = CaptionWidthNeed(zone_) - zone_->width();
  // The growth is limited by the room for the window: a combo lacking 80 pixels in a window 650
  // wide, with room for 700, grows by 50. It never shrinks, so shorter names leave the width as it
  // is.
  const int extra = std::min(lacking, WindowRoom(*this).width() - width());
  if (extra <= 0) {
    return;
  }
  zone_->resize(zone_->width() + extra, zone_->height());
  daylight_->move(daylight_->x() + extra, daylight_->y());
  // The time-zone group follows no anchor: it grows here with what it frames.
  QWidget* group = Control<QWidget>(1144);
  group->resize(group->width() + extra, group->height());
  // The combo, the daylight box and their group have no anchors, so the resize event that follows
  // does not widen or move them a second time.
  resize(width() + extra, height());
}

void COptionsDlg::OnOK() {
  const WideString stored = GetPresetDispTimeZone();
  // Without a selection the stored zone stands; only the daylight box can then change it.
  const WideString name = zone_->currentIndex() >= 0 ? WideString(U16(zone_->currentData().toString())) : stored;
  const bool daylight = daylight_->isChecked();
  const bool changed = std::u16string_view(name.GetBuffer()) != std::u16string_view(stored.GetBuffer()) ||
                       daylight != GetDaylightSaving();
  if (changed) {
    // Loaded anew, since zones_ dates from the dialog's construction and the bias must come from
    // the machine's present rules.
    TimeZoneList fresh;
    fresh.Load();
    const REG_TZI_FORMAT* tzi = nullptr;
    // A zone that left the machine's list while the dialog was open keeps the old setting.
    if (fresh.FindByStandardName(name.GetBuffer(), &tzi)) {
      SetPresetDispTimeZone(name);
      SetDaylightSaving(daylight);
      int bias = ComputeDisplayTimeZoneBias(fresh, name, daylight);
      // The zone, the daylight flag and the bias are all stored before the listeners are told, so
      // a listener that reads the settings finds the new ones.
      SetTimeZoneBias(bias);
      NotifyProjectListeners(listenerId_, PEV_TIMEZONE_CHANGED, &bias);
    }
  }
  OptionsValues values;
  // An empty selection is -1 and is stored as unit 0.
  values.distanceUnit = distanceUnit_ == 1 ? 1 : 0;
  values.latLongUnit = latLongUnit_;
  values.separateTrackMinutes = static_cast<int>(WideString(U16(minutes_->text())).ToInt());
  // The language was already set when it was chosen; the current value goes along so that Apply
  // gets a full set.
  values.displayLanguage = GetDisplayLanguage();
  GetOptionsService()->Apply(values);
  // The base class is named because this class's own accept() calls OnOK and would recurse without
  // end.
  BtdDialog::accept();
}

// Accepting the dialog by a way other than the OK button's click stores the settings too.
void COptionsDlg::accept() { OnOK(); }

void COptionsDlg::resizeEvent(QResizeEvent* event) {
  BtdDialog::resizeEvent(event);
  if (anchored_) {
    anchors_.Apply(event->size());
  }
}

}  // namespace btd
