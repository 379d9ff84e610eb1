/*
 * Runs the sleep-delay controls of a drive dialog, converting between seconds in the record and
 * steps on screen. Build makes and wires the controls and must come first, Fill loads them from
 * the record, and Store writes them back. The group keeps no value of its own: the slider holds
 * the delay to be stored, while the label is display only.
 */
#include "ui/drive/DriveSleepGroup.h"

#include <QCheckBox>
#include <QSignalBlocker>
#include <cmath>
#include <optional>

#include "base/Format.h"
#include "config/SystemCfg.h"
#include "ui/common/CMyExtSliderWnd.h"
#include "ui/common/ClickLabel.h"
#include "ui/common/QtText.h"
#include "ui/drive/DriveConfigDialog.h"

namespace btd {

void DriveSleepGroup::Build(QPoint origin, const QString& checkText, const QString& unitText, const QString& caption) {
  const int x = origin.x();
  const int y = origin.y();
  QCheckBox* box = dialog_.MakeCheckBox(kCheckBox, checkText, QRect(x, y, 80, 10));
  int sliderX = x;
  if (!caption.isEmpty()) {
    dialog_.MakeLabel(kCaption, caption, QRect(x, y + 15, 24, 10));
    sliderX = x + 26;
  }
  CMyExtSliderWnd* slider = dialog_.MakeSlider(kSlider, QRect(sliderX, y + 13, 100, 14));
  dialog_.MakeLabel(kScaleLow, Qs(FormatWide(u"%d", range_.minimum)), QRect(sliderX, y + 28, 20, 8));
  dialog_.MakeLabel(kScaleHigh, Qs(FormatWide(u"%d", range_.maximum)), QRect(sliderX + 84, y + 28, 20, 8));
  ClickLabel* value = dialog_.MakeValueLabel(kValueLabel, QStringLiteral("0"), QRect(sliderX + 104, y + 14, 24, 11));
  dialog_.MakeLabel(kUnit, unitText, QRect(sliderX + 130, y + 15, 24, 10));
  // The three connections capture this group but are bound to the dialog, so the group must stay
  // at the same address for as long as the dialog can send these signals.
  QObject::connect(box, &QCheckBox::clicked, &dialog_, [this] { OnSleepAfterClicked(); });
  QObject::connect(slider, &QSlider::valueChanged, &dialog_, [this](int position) { OnSliderMoved(position); });
  QObject::connect(value, &ClickLabel::clicked, &dialog_, [this] { OnValueLabelClicked(); });
}

void DriveSleepGroup::Fill(const SystemCfg& record) {
  const bool on = record.GetPowerSaving();
  dialog_.SetChecked(kCheckBox, on);
  // Whole-number division drops a remainder: with 60 seconds per step, 330 seconds gives 5 steps,
  // and Store would then write 300.
  const uint32_t steps = record.GetSleepDelay() / static_cast<uint32_t>(range_.secondsPerStep);
  dialog_.SetControlText(kValueLabel, Qs(FormatWide(u"%u", steps)));
  if (auto* slider = dialog_.Control<CMyExtSliderWnd>(kSlider)) {
    // The blocker must precede setRange and setValue, since either can move the slider and
    // OnSliderMoved would then overwrite the label with the clamped position.
    const QSignalBlocker quiet(slider);
    slider->setRange(range_.minimum, range_.maximum);
    // Any delay the file holds lands within the range; the label keeps the unclamped value.
    slider->setValue(steps > static_cast<uint32_t>(range_.maximum) ? range_.maximum : static_cast<int>(steps));
    slider->SetDrawingStyle(1);
  }
  EnableByCheck(on);
}

void DriveSleepGroup::Store(SystemCfg& record) const {
  record.SetPowerSaving(dialog_.IsChecked(kCheckBox) ? 1 : 0);
  if (auto* slider = dialog_.Control<CMyExtSliderWnd>(kSlider)) {
    // The delay comes from the slider, not the label, and is written even with the box unchecked.
    // A record of 1200 seconds in minute steps shows 20 on the label but puts the slider at 15, so
    // OK passes on 900.
    record.SetSleepDelay(static_cast<uint32_t>(slider->value()) * static_cast<uint32_t>(range_.secondsPerStep));
  }
}

void DriveSleepGroup::OnSleepAfterClicked() { EnableByCheck(dialog_.IsChecked(kCheckBox)); }

void DriveSleepGroup::OnSliderMoved(int position) {
  dialog_.SetControlText(kValueLabel, Qs(FormatWide(u"%d", position)));
}

void DriveSleepGroup::OnValueLabelClicked() {
  auto* slider = dialog_.Control<CMyExtSliderWnd>(kSlider);
  const float start = range_.padStartsAtSlider && slider ? static_cast<float>(slider->value()) : 0.0f;
  std::optional<float> value =
      dialog_.AskNumber(start, false, static_cast<float>(range_.minimum), static_cast<float>(range_.maximum));
  if (!value) {
    return;
  }
  if (slider) {
    // Signals are blocked so that the label gets its text from the entered number below and not
    // from OnSliderMoved.
    const QSignalBlocker quiet(slider);
    slider->setValue(static_cast<int>(std::trunc(*value)));
  }
  dialog_.SetControlText(kValueLabel, Qs(FormatWide(u"%.0f", static_cast<double>(*value))));
}

void DriveSleepGroup::EnableByCheck(bool on) {
  dialog_.EnableControl(kCaption, on);
  dialog_.EnableControl(kValueLabel, on);
  dialog_.EnableControl(kUnit, on);
  dialog_.EnableControl(kSlider, on);
  dialog_.EnableControl(kScaleLow, false);
  dialog_.EnableControl(kScaleHigh, false);
}

}  // namespace btd
