/*
 * Carries version texts and memory use from a drive into a dialog's labels and progress bar,
 * leaving a label alone when there is nothing to show.
 */
#include "ui/drive/DriveDialogServices.h"

#include <QLabel>
#include <QProgressBar>

#include "config/DriveFiles.h"
#include "ui/common/QtText.h"
#include "ui/common/UiStrings.h"

namespace btd {

namespace {

void SetIfFound(QLabel* label, const std::optional<std::u16string>& text) {
  if (label && text) {
    label->setText(Qs(*text));
  }
}

}  // namespace

DeviceVersions ReadDeviceVersions(std::u16string_view driveRoot, QLabel* bootloader, QLabel* bluetooth,
                                  QLabel* firmware, QLabel* serialNumber) {
  // This is the overload without labels, which does the reading, so the call does not recurse.
  DeviceVersions versions = ReadDeviceVersions(driveRoot);
  SetIfFound(bootloader, versions.bootloaderLabel);
  SetIfFound(bluetooth, versions.bluetoothLabel);
  SetIfFound(firmware, versions.firmwareLabel);
  SetIfFound(serialNumber, versions.serialLabel);
  return versions;
}

void ShowMemoryUse(std::u16string_view driveRoot, QLabel* label, QProgressBar* bar, std::u16string format) {
  MemoryUse use = QueryMemoryUse(driveRoot);
  if (bar) {
    bar->setRange(0, 1000);
    // The bar is reset before the early return below, so an unknown size clears an older reading
    // even without a label.
    bar->setValue(use.known ? use.barPosition : 0);
  }
  if (!use.known || !label) {
    return;
  }
  if (format.empty()) {
    format = LoadUiString(529);
  }
  label->setText(Qs(FormatMemoryUse(format, use.usedPercent)));
}

}  // namespace btd
