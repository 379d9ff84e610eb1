/*
 * Shows the logger's sentence rates and log fields as check boxes and sends back what the user
 * changed. Widgets are named from numeric ids, and the tables below tie those ids to log flags,
 * point-grid columns and texts, so most methods are loops over a table. OnInitDialog fills
 * settings_ and flags_ from the logger and keeps a copy of the rates and the mask before the boxes
 * are shown. OnOK checks the choice, folds the boxes back into settings_ and flags_, writes what
 * differs from that copy, then stores the grid columns.
 */
#include "ui/serial/CLogFormatSettingDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <initializer_list>
#include <vector>

#include "base/Format.h"
#include "base/SettingsStore.h"
#include "config/GpsConfigProgress.h"
#include "device/job/LogFormatDevice.h"
#include "device/job/gpsCmdObj.h"
#include "platform/Prompter.h"
#include "ui/common/QtText.h"
#include "ui/common/UiStrings.h"
#include "ui/progress/ProgressWindow.h"

namespace btd {

namespace {

// The constructor passes these ids to ControlName, and the rest of the code reaches the boxes
// through Box with the same id. An id added here therefore needs its widget built in the
// constructor before a table or loop uses it.
enum : int {
  kGga = 1024,
  kGll = 1025,
  kGsa = 1026,
  kGsv = 1027,
  kRmc = 1028,
  kVtg = 1029,
  kZda = 1030,
  kDateTime = 1274,
  kMilliSecond = 1275,
  kValid = 1038,
  kLatitude = 1395,
  kLongitude = 1396,
  kHeight = 1397,
  kSpeed = 1398,
  kHeading = 1402,
  kFormatDistance = 1418,
  kDsta = 1040,
  kDage = 1041,
  kPdop = 1043,
  kHdop = 1045,
  kVdop = 1044,
  kNsat = 1049,
  kSid = 1050,
  kElevation = 1051,
  kAzimuth = 1052,
  kSnr = 1053,
  kRcr = 1047,
};

constexpr int kNmeaBoxes[] = {kGga, kGll, kGsa, kGsv, kRmc, kVtg, kZda};
// Fixed fields, with their flags: shown as the logger holds them, not changed here.
struct FixedBox {
  int box;
  int flag;
};
// Together with kFieldBoxes this uses each flag index from 0 to 19 exactly once: 0 to 6 and 18
// here, 7 to 17 and 19 there. A field moved between the tables changes from display-only to
// written back on OK.
constexpr FixedBox kFixedBoxes[] = {{kDateTime, 0},  {kMilliSecond, 1}, {kValid, 2}, {kLatitude, 3},
                                    {kLongitude, 4}, {kHeight, 5},      {kSpeed, 6}, {kRcr, 18}};
// What Select all and Clear all change.
constexpr int kOptionalBoxes[] = {kFormatDistance, kHeading, kDsta, kDage,      kPdop,    kHdop,
                                  kVdop,           kNsat,    kSid,  kElevation, kAzimuth, kSnr};

// An optional box, its flag and its point-grid column.
struct FieldBox {
  int box;
  int flag;
  int column;
};
// The column indexes the 27-entry list in SaveGridColumns, so it must stay within 0 to 26; SNR
// already uses 26.
constexpr FieldBox kFieldBoxes[] = {
    {kHeading, 7, 13}, {kFormatDistance, 19, 6}, {kDsta, 8, 20},     {kDage, 9, 21},
    {kPdop, 10, 17},   {kHdop, 11, 18},          {kVdop, 12, 19},    {kNsat, 13, 22},
    {kSid, 14, 23},    {kElevation, 15, 24},     {kAzimuth, 16, 25}, {kSnr, 17, 26},
};

constexpr unsigned kFormatConnecting = 125;  // "Connecting to GPS module..."
constexpr unsigned kFormatCancel = 61196;

struct FormatTextEntry {
  int id;
  unsigned stringId;
};
// LoadTexts replaces the constructor's English texts with these strings. Controls not listed, such
// as the sentence boxes and PDOP, HDOP and VDOP, keep the text they were built with.
constexpr FormatTextEntry kFormatTexts[] = {
    {1032, 425},
    {1031, 426},
    {kDateTime, 105},
    {kMilliSecond, 430},
    {1392, 427},
    {kLatitude, 64},
    {kLongitude, 65},
    {kHeight, 428},
    {kSpeed, 360},
    {kHeading, 429},
    {1419, 431},
    {kFormatDistance, 383},
    {1010, 424},
    {IDOK, 61195},
    {IDCANCEL, 61196},
    // The texts the point grid shares, then the dialog's own.
    {kValid, 503},
    {kElevation, 215},
    {kAzimuth, 504},
    {1037, 4406},
    {1039, 4407},
    {1048, 4408},
    {1046, 4409},
    {1054, 4410},
    {1009, 4411},
    {1008, 4412},
};

// A progress window for one road to the logger, as the dialog's jobs show it.
void PrepareProgress(ProgressWindow& progress) {
  const std::u16string connecting = LoadUiString(kFormatConnecting);
  progress.SetCaption(connecting);
  progress.SetLabel(1, connecting);
  progress.SetCancelText(LoadUiString(kFormatCancel));
  // The same 0 to 100 scale that PrepareJob gives the job's progress; change both together.
  progress.SetPosRange(0, 100);
}

// Every scan starts afresh: family 5, all ports at 115200 baud.
void PrepareJob(GPSDeviceJob& job, ProgressWindow& progress) {
  job.family = 5;
  job.autoScan = true;
  job.comPort = 0;
  job.baud = 115200;
  job.progress.pos = 0;
  job.progress.max = 100;
  job.progress.callback = &GpsConfigProgress;
  // The cast settles which pointer goes into user: the address of the DeviceProgressTarget base
  // can differ from that of the window. The job keeps this pointer, so the window must live as
  // long as the job is in use.
  job.progress.user = static_cast<DeviceProgressTarget*>(&progress);
}

}  // namespace

CLogFormatSettingDlg::CLogFormatSettingDlg() : BtdDialog(nullptr) {
  setObjectName(QStringLiteral("c355"));
  setWindowTitle(QStringLiteral("Log Format Setting"));
  // Until a read fills them in, the rates are -1. Rates are tested with "> 0", so -1 counts as not
  // selected, like 0.
  settings_.rateGll = settings_.rateRmc = settings_.rateVtg = settings_.rateGga = -1;
  settings_.rateGsa = settings_.rateGsv = settings_.rateZda = settings_.rateMchn = -1;

  auto named = [this](QWidget* w, int id) {
    w->setObjectName(ControlName(id));
    return w;
  };
  // Builds a titled group and fills it row by row: box i goes to row i / columns, column i %
  // columns. With 7 columns the seven sentences share row 0; with 1 column the boxes stack
  // downwards.
  auto group = [&](int id, const char* title, std::initializer_list<std::pair<int, const char*>> boxes, int columns) {
    auto* g = static_cast<QGroupBox*>(named(new QGroupBox(QString::fromLatin1(title), this), id));
    auto* grid = new QGridLayout(g);
    int i = 0;
    for (const auto& [boxId, text] : boxes) {
      grid->addWidget(named(new QCheckBox(QString::fromLatin1(text), g), boxId), i / columns, i % columns);
      ++i;
    }
    return g;
  };

  auto* top = new QVBoxLayout(this);
  auto* firmwareRow = new QHBoxLayout;
  firmwareRow->addWidget(named(new QLabel(QStringLiteral("Firmware Version:"), this), 1032));
  firmware_ = static_cast<QLabel*>(named(new QLabel(this), 1020));
  firmwareRow->addWidget(firmware_, 1);
  top->addLayout(firmwareRow);
  top->addWidget(group(
      1031, "Select NMEA",
      {{kGga, "GGA"}, {kGll, "GLL"}, {kGsa, "GSA"}, {kGsv, "GSV"}, {kRmc, "RMC"}, {kVtg, "VTG"}, {kZda, "ZDA"}}, 7));
  auto* fields = new QGridLayout;
  fields->addWidget(group(1390, "UTC", {{kDateTime, "Date/Time"}, {kMilliSecond, "Milli-Second"}}, 1), 0, 0);
  fields->addWidget(group(1037, "Fixed Mode", {{kValid, "Valid"}}, 1), 0, 1);
  fields->addWidget(group(1392, "Navigation",
                          {{kLatitude, "Latitude"},
                           {kLongitude, "Longitude"},
                           {kHeight, "Height"},
                           {kSpeed, "Speed"},
                           {kHeading, "Heading"}},
                          1),
                    0, 2, 2, 1);
  fields->addWidget(group(1419, "Other", {{kFormatDistance, "Distance"}}, 1), 0, 3);
  fields->addWidget(group(1039, "Differential Data", {{kDsta, "DSTA"}, {kDage, "DAGE"}}, 1), 1, 0);
  fields->addWidget(group(1042, "DOP", {{kPdop, "PDOP"}, {kHdop, "HDOP"}, {kVdop, "VDOP"}}, 1), 1, 1);
  fields->addWidget(
      group(1048, "Satellite Info",
            {{kNsat, "NSAT"}, {kSid, "SID"}, {kElevation, "Elevation"}, {kAzimuth, "Azimuth"}, {kSnr, "SNR"}}, 1),
      1, 3);
  fields->addWidget(group(1046, "Record Reason", {{kRcr, "RCR"}}, 1), 2, 0);
  top->addLayout(fields);

  auto* other = static_cast<QGroupBox*>(named(new QGroupBox(QStringLiteral("Other Selection"), this), 1054));
  auto* otherRow = new QHBoxLayout(other);
  auto button = [&](QWidget* parent, QBoxLayout* row, int id, const char* text) {
    auto* b = static_cast<QPushButton*>(named(new QPushButton(QString::fromLatin1(text), parent), id));
    row->addWidget(b);
    return b;
  };
  QPushButton* selectAll = button(other, otherRow, 1009, "Select all");
  QPushButton* clearAll = button(other, otherRow, 1008, "Clear all");
  QPushButton* defaults = button(other, otherRow, 1010, "Default");
  button(other, otherRow, 1011, "Select for GPX");
  button(other, otherRow, 1012, "Select for Google Earth");
  top->addWidget(other);

  auto* endRow = new QHBoxLayout;
  endRow->addStretch(1);
  QPushButton* ok = button(this, endRow, IDOK, "OK");
  ok->setDefault(true);
  QPushButton* cancel = button(this, endRow, IDCANCEL, "Cancel");
  top->addLayout(endRow);
  setSizeGripEnabled(true);

  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(selectAll, &QPushButton::clicked, this, [this] { OnSelectAll(); });
  connect(clearAll, &QPushButton::clicked, this, [this] { OnClearAll(); });
  connect(defaults, &QPushButton::clicked, this, [this] { OnDefault(); });
  // clicked fires for user clicks but not for setChecked, so code that sets the SID box itself
  // must call UpdateSatelliteBoxes afterwards, as OnSelectAll, OnClearAll and OnInitDialog do.
  connect(Box(kSid), &QCheckBox::clicked, this, [this] { OnSidClicked(); });
}

QCheckBox* CLogFormatSettingDlg::Box(int id) const { return Control<QCheckBox>(id); }

// Reads the logger before anything is shown in the boxes. If either read fails, the error is shown
// and the dialog ends with IDCANCEL, with read_ still false.
void CLogFormatSettingDlg::OnInitDialog() {
  ProgressWindow progress;
  PrepareProgress(progress);
  progress.Start();
  ProgressWindow::Pause(1000);

  LogFormatDevice& device = GetLogFormatDevice();
  GPSDeviceJob job;
  PrepareJob(job, progress);
  int settingsResult = device.ReadReceiverSettings(job, settings_);
  // Only these two results lead to choosing the model by hand; another failure goes straight to
  // the error below.
  if (settingsResult == kDevicePortFailed || settingsResult == kDeviceNotIdentified) {
    // Repeats until a read succeeds or the user declines the model choice. After declining,
    // settingsResult still holds the last failure, which is then reported.
    for (;;) {
      // The progress window goes behind for the model choice and comes back to the top afterwards,
      // keeping its place and size.
      progress.SetWindowPos(WindowZ::kBottom, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
      const int choice = device.SelectModel(settings_);
      progress.SetWindowPos(WindowZ::kTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
      if (choice != IDOK) {
        break;
      }
      // The job has been through a failed scan, so its port, baud rate and progress are reset
      // before the next try.
      PrepareJob(job, progress);
      settingsResult = device.ReadReceiverSettings(job, settings_);
      if (settingsResult == kDeviceOk) {
        // Reached only when the read succeeded after a model choice; a read that succeeds at the
        // first try does not come here.
        SetGPSBaudRate(921600);
        break;
      }
    }
  }
  // The format is read even after a failed settings read; the first failure is the one shown.
  const int formatResult = device.ReadLogFormat(job, flags_);
  if (settingsResult != kDeviceOk || formatResult != kDeviceOk) {
    progress.Collapse();
    ShowDeviceError(settingsResult != kDeviceOk ? settingsResult : formatResult);
    EndDialog(IDCANCEL);
    return;
  }
  // The copy must be taken now, because WriteFormatToDevice overwrites settings_ and flags_ and
  // then compares them with these values.
  readSettings_ = settings_;
  readMask_ = flags_.GetMask();
  read_ = true;
  firmware_->setText(QString::fromLatin1(settings_.firmwareRelease.GetBuffer()));
  for (int id : {1010, 1011, 1012}) {
    Control<QWidget>(id)->hide();
  }
  LoadTexts();
  // The order matters: ShowFormat sets the SID box, and UpdateSatelliteBoxes reads it.
  ShowFormat();
  UpdateSatelliteBoxes();
  progress.EndAndWait();
}

void CLogFormatSettingDlg::LoadTexts() {
  setWindowTitle(UiText(423));
  for (const FormatTextEntry& t : kFormatTexts) {
    SetControlText(Control<QWidget>(t.id), UiText(t.stringId));
  }
}

// A rate above 0 shows as checked, so a rate of 5 looks the same as 1. The number itself survives
// only in readSettings_, which WriteFormatToDevice goes back to.
void CLogFormatSettingDlg::ShowFormat() {
  Box(kGll)->setChecked(settings_.rateGll > 0);
  Box(kRmc)->setChecked(settings_.rateRmc > 0);
  Box(kVtg)->setChecked(settings_.rateVtg > 0);
  Box(kGga)->setChecked(settings_.rateGga > 0);
  Box(kGsa)->setChecked(settings_.rateGsa > 0);
  Box(kGsv)->setChecked(settings_.rateGsv > 0);
  Box(kZda)->setChecked(settings_.rateZda > 0);
  // This logger's sentence output cannot be changed.
  if (settings_.firmwareRelease.Find("PY-290") >= 0) {
    for (int id : kNmeaBoxes) {
      Box(id)->setEnabled(false);
    }
  }
  for (const FixedBox& f : kFixedBoxes) {
    Box(f.box)->setChecked(flags_.GetFlag(f.flag) == 1);
    Box(f.box)->setEnabled(false);
  }
  for (const FieldBox& f : kFieldBoxes) {
    Box(f.box)->setChecked(flags_.GetFlag(f.flag) == 1);
  }
  // Storing the columns already here makes the point grid match the logger's format even if the
  // user then cancels.
  SaveGridColumns();
}

// Elevation, azimuth and SNR can be changed only while SID is checked. Only the enabled state
// follows SID; their checks are left as they were.
void CLogFormatSettingDlg::UpdateSatelliteBoxes() {
  const bool sid = Box(kSid)->isChecked();
  for (int id : {kElevation, kAzimuth, kSnr}) {
    Box(id)->setEnabled(sid);
  }
}

void CLogFormatSettingDlg::SetAllBoxes(bool checked) {
  for (int id : kOptionalBoxes) {
    Box(id)->setChecked(checked);
  }
}

void CLogFormatSettingDlg::OnSelectAll() {
  SetAllBoxes(true);
  UpdateSatelliteBoxes();
}

void CLogFormatSettingDlg::OnClearAll() {
  SetAllBoxes(false);
  UpdateSatelliteBoxes();
}

void CLogFormatSettingDlg::OnSidClicked() { UpdateSatelliteBoxes(); }

// The sentences are set first because ApplyDefaultNmea derives the fields from them. Heading is
// cleared last, since the checked RMC has just switched it on.
void CLogFormatSettingDlg::OnDefault() {
  for (int id : {kGga, kGsa, kGsv, kRmc}) {
    Box(id)->setChecked(true);
  }
  for (int id : {kGll, kVtg, kZda}) {
    Box(id)->setChecked(false);
  }
  ApplyDefaultNmea();
  Box(kHeading)->setChecked(false);
}

// Clears the fields, then checks every field that at least one checked sentence carries. With only
// VTG and ZDA checked, the result is speed and date/time. No sentence in the table carries
// milliseconds or distance, so those two stay cleared.
void CLogFormatSettingDlg::ApplyDefaultNmea() {
  for (int id : {kLatitude, kLongitude, kHeight, kSpeed, kHeading, kDateTime, kMilliSecond, kFormatDistance}) {
    Box(id)->setChecked(false);
  }
  struct Carries {
    int sentence;
    std::vector<int> fields;
  };
  const Carries carries[] = {
      {kGga, {kLatitude, kLongitude, kHeight, kDateTime}},
      {kGll, {kLatitude, kLongitude, kDateTime}},
      {kRmc, {kLatitude, kLongitude, kSpeed, kHeading, kDateTime}},
      {kVtg, {kSpeed}},
      {kZda, {kDateTime}},
  };
  for (const Carries& c : carries) {
    if (Box(c.sentence)->isChecked()) {
      for (int id : c.fields) {
        Box(id)->setChecked(true);
      }
    }
  }
}

// Each checked field needs at least one checked sentence from its rule; unchecked fields are
// skipped. The fixed boxes count too: if the logger records latitude, the user cannot uncheck GGA,
// GLL and RMC together.
bool CLogFormatSettingDlg::ValidateChoices() {
  struct Rule {
    int field;
    std::vector<int> sentences;
    unsigned fieldText;
  };
  const Rule rules[] = {
      {kLatitude, {kGga, kGll, kRmc}, 64},
      {kLongitude, {kGga, kGll, kRmc}, 65},
      {kHeight, {kGga}, 428},
      {kSpeed, {kRmc, kVtg}, 360},
      {kHeading, {kRmc}, 429},
      {kDateTime, {kGga, kGll, kRmc, kZda}, 105},
  };
  for (const Rule& rule : rules) {
    if (!Box(rule.field)->isChecked()) {
      continue;
    }
    std::u16string names;
    bool carried = false;
    for (int id : rule.sentences) {
      carried = carried || Box(id)->isChecked();
      if (!names.empty()) {
        names += u", ";
      }
      // All the rule's sentences are named, not just the unchecked ones, because the message lists
      // what the user could pick.
      names += u"\"" + U16(Box(id)->text()) + u"\"";
    }
    if (carried) {
      continue;
    }
    const std::u16string field = u"\"" + LoadUiString(rule.fieldText) + u"\"";
    // The text depends on how many sentences could carry the field: heading without RMC uses
    // string 437, while speed without RMC and VTG uses 436 and names both.
    const std::u16string format = LoadUiString(rule.sentences.size() > 1 ? 436 : 437);
    ShowMessageBox(FormatWide(format.c_str(), names.c_str(), field.c_str()), MB_OK, this);
    return false;
  }
  return true;
}

bool CLogFormatSettingDlg::WriteFormatToDevice() {
  // A sentence whose box is as the logger had it keeps its rate (a GSV every fifth fix stays so);
  // only a changed box writes 1 or 0.
  auto rate = [this](int box, int was) { return Box(box)->isChecked() == (was > 0) ? was : Box(box)->isChecked(); };
  // For example, a rate read as 0 becomes 1 when its box is checked, and a rate read as 5 becomes
  // 0 when unchecked. rateMchn has no box and stays as read.
  settings_.rateGll = rate(kGll, readSettings_.rateGll);
  settings_.rateRmc = rate(kRmc, readSettings_.rateRmc);
  settings_.rateVtg = rate(kVtg, readSettings_.rateVtg);
  settings_.rateGga = rate(kGga, readSettings_.rateGga);
  settings_.rateGsa = rate(kGsa, readSettings_.rateGsa);
  settings_.rateGsv = rate(kGsv, readSettings_.rateGsv);
  settings_.rateZda = rate(kZda, readSettings_.rateZda);
  // The fixed fields stay as the logger holds them: the dialog shows them so and cannot change them.
  for (const FieldBox& f : kFieldBoxes) {
    flags_.SetFlag(f.flag, Box(f.box)->isChecked() ? 1 : 0);
  }
  // Rates and format are compared separately, so a changed field alone does not rewrite the
  // sentence rates. Without a successful read there is nothing to compare with, and both count as
  // changed.
  const bool ratesChanged = !read_ || settings_.rateGll != readSettings_.rateGll ||
                            settings_.rateRmc != readSettings_.rateRmc || settings_.rateVtg != readSettings_.rateVtg ||
                            settings_.rateGga != readSettings_.rateGga || settings_.rateGsa != readSettings_.rateGsa ||
                            settings_.rateGsv != readSettings_.rateGsv || settings_.rateZda != readSettings_.rateZda;
  const bool formatChanged = !read_ || flags_.GetMask() != readMask_;
  // Nothing changed: nothing goes to the logger.
  if (!ratesChanged && !formatChanged) {
    return true;
  }

  ProgressWindow progress;
  PrepareProgress(progress);
  progress.Start();
  LogFormatDevice& device = GetLogFormatDevice();
  GPSDeviceJob job;
  PrepareJob(job, progress);
  // A failed settings write does not stop the format write. If both fail, the settings error is
  // the one shown; a skipped write counts as kDeviceOk.
  const int settingsResult = ratesChanged ? device.WriteReceiverSettings(job, settings_) : kDeviceOk;
  const int formatResult = formatChanged ? device.WriteLogFormat(job, flags_, 0) : kDeviceOk;
  if (settingsResult != kDeviceOk || formatResult != kDeviceOk) {
    progress.Collapse();
    ShowDeviceError(settingsResult != kDeviceOk ? settingsResult : formatResult);
    return false;
  }
  progress.EndAndWait();
  return true;
}

// Loads the stored list first so that the 15 columns without a box here keep their values; only
// the 12 in kFieldBoxes are replaced.
void CLogFormatSettingDlg::SaveGridColumns() {
  std::vector<bool> terms(27);
  LoadWpGridListTerms(terms);
  for (const FieldBox& f : kFieldBoxes) {
    terms[f.column] = Box(f.box)->isChecked();
  }
  SaveWpGridListTerms(terms);
}

// A broken rule leaves the dialog open for correction. After that it closes either way: the
// columns are stored, and IDCANCEL tells the caller that a write failed.
void CLogFormatSettingDlg::OnOK() {
  if (!ValidateChoices()) {
    return;
  }
  const bool written = WriteFormatToDevice();
  SaveGridColumns();
  EndDialog(written ? IDOK : IDCANCEL);
}

// Replaces the base behaviour so that a call to accept cannot close the dialog without the check
// and the write.
void CLogFormatSettingDlg::accept() { OnOK(); }

}  // namespace btd
