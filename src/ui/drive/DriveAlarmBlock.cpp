/*
 * Runs one alarm block: a check box and two sliders whose value labels can also open a number pad.
 * The labels hold the values that count: sliders and pads write into them, and StoredSpeed and
 * StoredTime read them back on OK. Every slider move made by code is done with signals blocked, so
 * the code that moves a slider also sets its label. The block owns no widgets; it finds them by id
 * through the dialog it refers to, so Build must run before the other methods can have an effect.
 */
#include "ui/drive/DriveAlarmBlock.h"

#include <QCheckBox>
#include <QSignalBlocker>
#include <climits>
#include <cmath>
#include <optional>
#include <utility>

#include "base/Format.h"
#include "ui/common/CMyExtSliderWnd.h"
#include "ui/common/ClickLabel.h"
#include "ui/common/QtText.h"
#include "ui/common/UiStrings.h"
#include "ui/drive/DriveConfigDialog.h"

namespace btd {

namespace {

QString Tenths(double kmh) { return Qs(FormatWide(u"%.1f", kmh)); }
QString AlarmWhole(long long value) { return Qs(FormatWide(u"%lld", value)); }

// A slider position from a value that may lie far outside int.
int Position(double value) {
  // The fraction is cut, so 12.7 gives 12. The comparison of t with itself fails only for NaN,
  // which becomes 0 like any value not above 0; converting NaN or a too large double to int would
  // be undefined.
  const double t = std::trunc(value);
  if (!(t == t) || t <= 0.0) {
    return 0;
  }
  return t >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(t);
}

void SetSlider(CMyExtSliderWnd* slider, int minimum, int maximum, int position) {
  if (!slider) {
    return;
  }
  // Quiet, so that the value labels keep the texts the dialog gives them.
  const QSignalBlocker quiet(slider);
  // The range comes first because setValue clamps to the range in force: position 300 set while
  // the upper end is still 99 would end up at 99.
  slider->setRange(minimum, maximum);
  slider->setValue(position);
}

}  // namespace

void DriveAlarmBlock::LoadTexts(unsigned checkText, unsigned groupTitle) {
  const std::pair<int, unsigned> texts[] = {
      {ids_.check, checkText}, {ids_.group, groupTitle}, {ids_.speedCaption, 360}, {ids_.timeCaption, 4466},  // "Time"
      {ids_.timeUnit, 4450},                                                                                  // "Secs"
  };
  // The speed unit is not in the table, so it keeps the "km/h" given by Build.
  for (const auto& [id, stringId] : texts) {
    if (QWidget* control = dialog_.Control<QWidget>(id)) {
      BtdDialog::SetControlText(control, Qs(LoadUiString(stringId)));
    }
  }
}

void DriveAlarmBlock::Build(QPoint origin, const QString& checkText, const QString& groupTitle,
                            const QString scaleTexts[4]) {
  const int x = origin.x();
  const int y = origin.y();
  dialog_.MakeGroupBox(ids_.group, groupTitle, QRect(x, y, 150, 64));
  QCheckBox* box = dialog_.MakeCheckBox(ids_.check, checkText, QRect(x + 6, y + 10, 100, 10));
  const int rows[2] = {y + 22, y + 42};
  const int sliders[2] = {ids_.speedSlider, ids_.timeSlider};
  const int labels[2] = {ids_.speedLabel, ids_.timeLabel};
  const int captions[2] = {ids_.speedCaption, ids_.timeCaption};
  const int units[2] = {ids_.speedUnit, ids_.timeUnit};
  const char* captionTexts[2] = {"Speed", "Time"};
  const char* unitTexts[2] = {"km/h", "Secs"};
  for (int row = 0; row < 2; ++row) {
    const int ry = rows[row];
    dialog_.MakeLabel(captions[row], QString::fromLatin1(captionTexts[row]), QRect(x + 6, ry + 2, 22, 10));
    CMyExtSliderWnd* slider = dialog_.MakeSlider(sliders[row], QRect(x + 28, ry, 72, 12));
    dialog_.MakeLabel(ids_.scale[row * 2], scaleTexts[row * 2], QRect(x + 28, ry + 12, 20, 8));
    dialog_.MakeLabel(ids_.scale[row * 2 + 1], scaleTexts[row * 2 + 1], QRect(x + 84, ry + 12, 20, 8));
    ClickLabel* value = dialog_.MakeValueLabel(labels[row], QString(), QRect(x + 102, ry, 24, 11));
    dialog_.MakeLabel(units[row], QString::fromLatin1(unitTexts[row]), QRect(x + 128, ry + 2, 20, 10));
    if (row == 0) {
      // The lambdas hold the address of this block, so it must stay in place and alive as long as
      // the dialog's controls can send signals. The dialog as context object ends the connections
      // when it is destroyed.
      QObject::connect(slider, &QSlider::valueChanged, &dialog_, [this](int p) { OnSpeedSliderMoved(p); });
      QObject::connect(value, &ClickLabel::clicked, &dialog_, [this] { OnSpeedLabelClicked(); });
    } else {
      QObject::connect(slider, &QSlider::valueChanged, &dialog_, [this](int p) { OnTimeSliderMoved(p); });
      QObject::connect(value, &ClickLabel::clicked, &dialog_, [this] { OnTimeLabelClicked(); });
    }
  }
  (void)box;
}

void DriveAlarmBlock::Fill(float speed, uint32_t time, bool ecoOn) {
  const bool checked = speed > 0.0f;
  dialog_.SetChecked(ids_.check, checked);
  auto* speedSlider = dialog_.Control<CMyExtSliderWnd>(ids_.speedSlider);
  auto* timeSlider = dialog_.Control<CMyExtSliderWnd>(ids_.timeSlider);
  // Both styles raise the lower end to 1 only for a checked block, so that a slider cannot be
  // dragged to 0 there.
  const int low = (ranges_.thresholdStyle || ranges_.lowerEndFollowsCheck) && checked ? 1 : 0;
  if (ranges_.thresholdStyle && !checked) {
    dialog_.SetControlText(ids_.speedLabel, Tenths(0.0));
    dialog_.SetControlText(ids_.timeLabel, AlarmWhole(0));
    SetSlider(speedSlider, low, ranges_.speedMax, 0);
    SetSlider(timeSlider, low, ranges_.timeMax, 0);
  } else {
    // The labels show the record's values even where a slider clamps them. With speedMax 1000, a
    // stored 120.0 km/h puts the slider at 1000 but the label still reads 120.0, and that is what
    // OK stores.
    dialog_.SetControlText(ids_.speedLabel, Tenths(speed));
    dialog_.SetControlText(ids_.timeLabel, AlarmWhole(time));
    SetSlider(speedSlider, low, ranges_.speedMax, Position(static_cast<double>(speed) * 10.0));
    SetSlider(timeSlider, low, ranges_.timeMax, Position(static_cast<double>(time)));
  }
  EnableCheck(ecoOn);
  // Captions, units and value labels follow the ECO alarm alone here, whereas the sliders also
  // need the check. A click on the box goes through EnableParts, which ties all of them to both.
  for (int id : {ids_.speedCaption, ids_.speedUnit, ids_.timeCaption, ids_.timeUnit, ids_.speedLabel, ids_.timeLabel}) {
    dialog_.EnableControl(id, ecoOn);
  }
  for (int id : ids_.scale) {
    dialog_.EnableControl(id, false);
  }
  dialog_.EnableControl(ids_.speedSlider, ecoOn && checked);
  dialog_.EnableControl(ids_.timeSlider, ecoOn && checked);
  if (ranges_.thresholdStyle) {
    dialog_.EnableControl(ids_.group, ecoOn);
  }
}

void DriveAlarmBlock::OnCheckClicked(bool ecoOn) {
  const bool checked = Checked();
  const int c = checked ? 1 : 0;
  SetSlider(dialog_.Control<CMyExtSliderWnd>(ids_.speedSlider), c, ranges_.speedMax, c);
  SetSlider(dialog_.Control<CMyExtSliderWnd>(ids_.timeSlider), c, ranges_.timeMax, c);
  // The sliders were moved without signals, so the labels are set by hand; StoredSpeed and
  // StoredTime then read 1 for a newly checked block.
  dialog_.SetControlText(ids_.speedLabel, AlarmWhole(c));
  dialog_.SetControlText(ids_.timeLabel, AlarmWhole(c));
  EnableParts(checked && ecoOn);
}

void DriveAlarmBlock::EnableCheck(bool ecoOn) { dialog_.EnableControl(ids_.check, ecoOn); }

void DriveAlarmBlock::OnSpeedSliderMoved(int position) {
  auto* slider = dialog_.Control<CMyExtSliderWnd>(ids_.speedSlider);
  if (floor_ && slider) {
    // The floor is asked for on each move, so a changed start speed counts at once. With a floor
    // of 30.0 the lowest position is 300: a drag to 250 is set back to 300 and the label reads
    // 30.0.
    const int lowest = Position(floor_() * 10.0);
    if (position < lowest) {
      // Without the blocker, setValue would call this handler again from within itself.
      const QSignalBlocker quiet(slider);
      slider->setValue(lowest);
      // Read back rather than copied from lowest, because the slider may have clamped it to its
      // own upper end.
      position = slider->value();
    }
  }
  dialog_.SetControlText(ids_.speedLabel, Tenths(position / 10.0));
}

void DriveAlarmBlock::OnTimeSliderMoved(int position) { dialog_.SetControlText(ids_.timeLabel, AlarmWhole(position)); }

void DriveAlarmBlock::OnSpeedLabelClicked() {
  auto* slider = dialog_.Control<CMyExtSliderWnd>(ids_.speedSlider);
  const float start = ranges_.padStartsAtSlider && slider ? static_cast<float>(slider->value() / 10.0) : 0.0f;
  // A floor function takes the place of padSpeedMin, which then has no effect.
  const float minimum = floor_ ? static_cast<float>(floor_()) : ranges_.padSpeedMin;
  std::optional<float> value = dialog_.AskNumber(start, true, minimum, ranges_.padSpeedMax);
  if (!value) {
    // Cancel leaves slider and label as they were.
    return;
  }
  SetSpeed(*value, Tenths(*value));
}

void DriveAlarmBlock::OnTimeLabelClicked() {
  auto* slider = dialog_.Control<CMyExtSliderWnd>(ids_.timeSlider);
  const float start = ranges_.padStartsAtSlider && slider ? static_cast<float>(slider->value()) : 0.0f;
  std::optional<float> value = dialog_.AskNumber(start, false, ranges_.padTimeMin, ranges_.padTimeMax);
  if (!value) {
    return;
  }
  if (slider) {
    const QSignalBlocker quiet(slider);
    slider->setValue(Position(*value));
  }
  dialog_.SetControlText(ids_.timeLabel, Qs(FormatWide(u"%.0f", static_cast<double>(*value))));
}

int DriveAlarmBlock::SpeedPosition() const {
  auto* slider = dialog_.Control<CMyExtSliderWnd>(ids_.speedSlider);
  // In tenths of km/h, so 305 means 30.5; 0 when the dialog has no such slider.
  return slider ? slider->value() : 0;
}

void DriveAlarmBlock::SetSpeed(double kmh, const QString& text) {
  if (auto* slider = dialog_.Control<CMyExtSliderWnd>(ids_.speedSlider)) {
    const QSignalBlocker quiet(slider);
    // A speed beyond the slider's range is clamped on the slider only; the label below takes the
    // caller's text unchanged.
    slider->setValue(Position(kmh * 10.0));
  }
  dialog_.SetControlText(ids_.speedLabel, text);
}

bool DriveAlarmBlock::Checked() const { return dialog_.IsChecked(ids_.check); }

float DriveAlarmBlock::StoredSpeed() const {
  return Checked() ? static_cast<float>(dialog_.LabelNumber(ids_.speedLabel)) : 0.0f;
}

uint32_t DriveAlarmBlock::StoredTime() const {
  if (!Checked()) {
    return ranges_.uncheckedTime;
  }
  // The wide signed type keeps values outside the 32-bit range recognisable: -1 and 4294967296
  // both come out as 4294967295 instead of wrapping.
  const long long value = dialog_.LabelWholeNumber(ids_.timeLabel);
  // A text that has no unsigned 32-bit form is handed on as a value every time setter refuses.
  return value < 0 || value > static_cast<long long>(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(value);
}

void DriveAlarmBlock::EnableParts(bool on) {
  // The check box is not in this list, so the user can still tick it again after clearing it.
  for (int id : {ids_.speedSlider, ids_.timeSlider, ids_.speedCaption, ids_.speedUnit, ids_.timeCaption, ids_.timeUnit,
                 ids_.speedLabel, ids_.timeLabel, ids_.group}) {
    dialog_.EnableControl(id, on);
  }
}

}  // namespace btd
