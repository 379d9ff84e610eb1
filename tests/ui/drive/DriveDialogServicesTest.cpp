/*
 * Checks two helpers that fill a drive dialog's widgets: one reads version lines from the drive's
 * DEVICE.SYS file, the other shows how full the volume is. Both leave a label's text as it was
 * when they have no value for it. Volume figures come from a replaceable process-wide source,
 * which the test must put back.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>

#include "fakes/ScratchFolder.h"
#include "fakes/ShippedFiles.h"
#include "platform/VolumeSpace.h"
#include "ui/common/UiStrings.h"
#include "ui/drive/DriveDialogServices.h"

namespace btd {
namespace {

TEST(DriveDialogServices, VersionLabelsSetOnlyForKeysFound) {
  testing::ScratchFolder drive;
  ASSERT_TRUE(drive.ok());
  drive.WriteFile("CONFIG/DEVICE.SYS", "BL:Ver1.0.3\r\nAP:Ver2.1.0\r\n");
  QLabel bl(QStringLiteral("Bootloader Version:")), ble(QStringLiteral("BLE Version:")),
      fw(QStringLiteral("FW Version:")), sn(QStringLiteral("BLE SN:"));
  // The file has only BL and AP lines, so the other two labels have nothing to show.
  DeviceVersions v = ReadDeviceVersions(drive.Wide(), &bl, &ble, &fw, &sn);
  EXPECT_EQ(QStringLiteral("Bootloader Version:Ver1.0.3"), bl.text());
  EXPECT_EQ(QStringLiteral("FW Version:Ver2.1.0"), fw.text());
  EXPECT_EQ(QStringLiteral("BLE Version:"), ble.text());  // template text kept
  EXPECT_EQ(QStringLiteral("BLE SN:"), sn.text());
  // The returned version drops the "Ver" prefix that the label keeps.
  EXPECT_EQ(u"2.1.0", v.firmware);
  EXPECT_EQ(u"", v.bluetooth);
  ReadDeviceVersions(drive.Wide(), nullptr, nullptr, nullptr, nullptr);  // labels a dialog lacks
}

TEST(DriveDialogServices, MemoryLabelAndBarFromAnInjectedVolume) {
  UiResourceManager::Get().LoadFolder(testing::ShippedStringsFolder());
  uint64_t total = 1000, available = 250;
  bool ok = true;
  // The lambda captures by reference, so setting ok to false later makes the same source fail.
  VolumeSpaceSource previous = SetVolumeSpaceSource([&](const std::string&, VolumeSpace* space) {
    space->total = total;
    space->freeAvailable = available;
    return ok;
  });
  QLabel label(QStringLiteral("0% Memory Used"));
  QProgressBar bar;
  ShowMemoryUse(u"/media/logger/", &label, &bar);
  // (1000 - 250) / 1000 gives 75, and %3.0f pads it to three characters, hence the extra space
  // before it.
  EXPECT_EQ(QStringLiteral("Used Memory:    75 %"), label.text());
  EXPECT_EQ(0, bar.minimum());
  EXPECT_EQ(1000, bar.maximum());
  // The bar counts in the volume's own units: 750 used out of 1000, not a percentage.
  EXPECT_EQ(750, bar.value());

  ShowMemoryUse(u"/media/logger/", &label, &bar, u"%3.0f %% Memory Used");
  EXPECT_EQ(QStringLiteral(" 75 % Memory Used"), label.text());

  ok = false;
  label.setText(QStringLiteral("0% Memory Used"));
  ShowMemoryUse(u"/media/logger/", &label, &bar);
  EXPECT_EQ(QStringLiteral("0% Memory Used"), label.text());
  // On failure the bar falls from 750 to 0 instead of keeping the old reading.
  EXPECT_EQ(0, bar.value());
  SetVolumeSpaceSource(previous);
  UiResourceManager::Get().Clear();
}

}  // namespace
}  // namespace btd
