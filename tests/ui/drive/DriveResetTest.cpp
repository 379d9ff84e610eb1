/*
 * Runs ResetDeviceCommand against a fake drive tree and checks which files are left and which
 * messages appeared. The tests with a drive first give it a CONFIG/DEVICE.SYS that names a model,
 * then arrange the answers, because the command asks its questions while it runs. Expected texts
 * are compared word for word, so the fixture loads the shipped strings before each test. The last
 * test adds no drive, which sends the command to the serial ports instead.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "device/port/ComPortMap.h"
#include "fakes/FakeDriveTree.h"
#include "fakes/ScriptedPrompter.h"
#include "fakes/ShippedFiles.h"
#include "fakes/TempSettingsRoot.h"
#include "platform/Prompter.h"
#include "platform/UiText.h"
#include "ui/common/UiPrompter.h"
#include "ui/common/UiStrings.h"
#include "ui/main/DeviceCommands.h"

namespace btd {
namespace {

using testing::FakeDriveTree;

class DriveResetTest : public ::testing::Test {
 protected:
  // The string folder is loaded before the loader that reads from it is installed. SetUiTextLoader
  // returns the loader it replaces, and TearDown puts that one back so that later tests in the
  // same process are not affected.
  void SetUp() override {
    UiResourceManager::Get().LoadFolder(testing::ShippedStringsFolder());
    previous_ = SetUiTextLoader([](unsigned id) { return LoadUiString(id); });
    tree.Install();
  }
  void TearDown() override { SetUiTextLoader(previous_); }

  TempSettingsRoot settings;
  FakeDriveTree tree;
  UiTextLoader previous_;
};

constexpr char16_t kQuestion[] =
    u"Reset device will also CLEAR all your log data in the device. Do you really want to do this?";

TEST_F(DriveResetTest, Kind5LoggerLosesEverySessionFolderAndItsName) {
  tree.AddDrive("LOGGER", "sdb", 1, true);
  tree.WriteDriveFile("LOGGER", "CONFIG/DEVICE.SYS", "HW-W3600C racer for identification\n");
  // The name is a UTF-16LE byte order mark followed by "M" as 4D 00. The length 4 is given because
  // a plain C string would end at the zero byte.
  tree.WriteDriveFile("LOGGER", "CONFIG/DeviceName.txt", std::string("\xFF\xFEM\0", 4));
  for (const char* folder : {"GPSLOG", "CIRCUIT", "DRAG", "RALLY"}) {
    tree.WriteDriveFile("LOGGER", std::string("SESSION/") + folder + "/22082501.BIN", "x");
  }
  testing::ScriptedPrompter prompter;
  // Answers are queued in the order the messages come: first the question, then the report.
  prompter.AnswerMessage(IDYES, kQuestion);
  prompter.AnswerMessage(IDOK, u"Successfully reset device");
  ResetDeviceCommand(nullptr);
  for (const char* folder : {"GPSLOG", "CIRCUIT", "DRAG", "RALLY"}) {
    EXPECT_TRUE(tree.Folder().Listing(std::string("mnt/LOGGER/SESSION/") + folder).empty()) << folder;
  }
  // The name file itself stays and keeps its two-byte order mark, so an empty name is still marked
  // as UTF-16.
  EXPECT_EQ(std::string("\xFF\xFE"), tree.Folder().ReadFile("mnt/LOGGER/CONFIG/DeviceName.txt"));
}

TEST_F(DriveResetTest, NoLeavesTheDriveAlone) {
  tree.AddDrive("LOGGER", "sdb", 1, true);
  tree.WriteDriveFile("LOGGER", "CONFIG/DEVICE.SYS", "RK-5200KR for identification\n");
  tree.WriteDriveFile("LOGGER", "SESSION/GPSLOG/22082501.BIN", "x");
  testing::ScriptedPrompter prompter;
  prompter.AnswerMessage(IDNO, kQuestion);
  ResetDeviceCommand(nullptr);
  EXPECT_TRUE(tree.Folder().Exists("mnt/LOGGER/SESSION/GPSLOG/22082501.BIN"));
  // Stops here if the count is wrong, because the next line indexes the list.
  ASSERT_EQ(1u, prompter.messages.size());
  EXPECT_EQ(IDNO, testing::EnterAnswer(prompter.messages[0].style));  // Enter keeps the sessions
}

// Asked in Qt's own message box, Enter answers No: the sessions stay.
TEST_F(DriveResetTest, EnterInTheQuestionLeavesTheDriveAlone) {
  tree.AddDrive("LOGGER", "sdb", 1, true);
  tree.WriteDriveFile("LOGGER", "CONFIG/DEVICE.SYS", "RK-5200KR for identification\n");
  tree.WriteDriveFile("LOGGER", "SESSION/GPSLOG/22082501.BIN", "x");
  // Both prompters are removed, otherwise the question would not reach a real QMessageBox. The old
  // pointers are put back before the checks.
  Prompter* platformBefore = SetPrompter(nullptr);
  UiPrompter* uiBefore = SetUiPrompter(nullptr);  // the Qt prompter asks
  QStringList asked;
  QTimer enter;
  enter.setInterval(20);
  // ResetDeviceCommand blocks in the box's own event loop, so the key press has to come from a
  // timer that fires inside that loop. A tick before the box is up finds no modal widget and does
  // nothing.
  QObject::connect(&enter, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      asked << box->text();
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : box, Qt::Key_Return);
    }
  });
  enter.start();
  ResetDeviceCommand(nullptr);
  enter.stop();
  SetUiPrompter(uiBefore);
  SetPrompter(platformBefore);
  // Exactly one entry means that the first Return closed the box and that no second question
  // followed.
  EXPECT_EQ(QStringList({QString::fromUtf16(kQuestion)}), asked);
  EXPECT_TRUE(tree.Folder().Exists("mnt/LOGGER/SESSION/GPSLOG/22082501.BIN"));
}

TEST_F(DriveResetTest, SubfolderStopsWithTheAccessMessage) {
  tree.AddDrive("LOGGER", "sdb", 1, true);
  tree.WriteDriveFile("LOGGER", "CONFIG/DEVICE.SYS", "DM-5300C for identification\n");
  // A folder inside a session folder is the obstacle here: the reset is expected to stop at it and
  // name its full path.
  tree.Folder().MakeDir("mnt/LOGGER/SESSION/GPSLOG/sub");
  const std::u16string sub = tree.Folder().Wide("mnt/LOGGER/SESSION/GPSLOG/sub");
  testing::ScriptedPrompter prompter;
  prompter.AnswerMessage(IDYES, kQuestion);
  prompter.AnswerMessage(IDOK, u"Access to " + sub + u" was denied.");
  ResetDeviceCommand(nullptr);
  // The question and the access message are all that appear, so no success message follows the
  // failure.
  ASSERT_EQ(2u, prompter.messages.size());
  // The style also carries button bits, so the icon is masked out before it is compared.
  EXPECT_EQ(static_cast<unsigned>(MB_ICONSTOP), prompter.messages[1].style & MB_ICONMASK);
}

TEST_F(DriveResetTest, WithoutADriveLoggerTheSerialRoadReportsNoLogger) {
  // No serial port either, whatever this machine has plugged in.
  SetSysfsRoot("/nonexistent-sysfs");
  unsetenv(kExtraSerialPortsEnv);
  testing::ScriptedPrompter prompter;
  prompter.AnswerMessage(IDYES, kQuestion);
  prompter.AnswerMessage(IDOK, u"Failed to connect GPS module!");
  ResetDeviceCommand(nullptr);
  EXPECT_EQ(2u, prompter.messages.size());
  SetSysfsRoot("");
}

}  // namespace
}  // namespace btd
