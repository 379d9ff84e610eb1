/*
 * Tests the pages that show one criteria profile each, the tabbed dialogs that hold them and the
 * thin frame between a tab and its page. The central test loads a known record into a page, saves
 * into a scrambled copy and compares the fields, so it notices a lost value as well as a write
 * into a field the page does not own. The hosts get their record and read result by hand, with no
 * logger attached. The fixture puts the shipped English texts in place first, because labels,
 * titles and messages are compared with them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTabWidget>
#include <memory>
#include <string>

#include "base/Format.h"
#include "device/records/DeviceInfo.h"
#include "fakes/ScriptedPrompter.h"
#include "fakes/ShippedFiles.h"
#include "fakes/TempSettingsRoot.h"
#include "platform/UiText.h"
#include "ui/common/CThinFrame.h"
#include "ui/common/UiStrings.h"
#include "ui/serial/SerialCriteriaPage.h"
#include "ui/serial/SerialTabbedConfigDlg.h"

namespace btd {
namespace {

// Both the strings and the text loader are process-wide, so TearDown undoes what SetUp installed
// and the next test starts from the former loader.
class SerialCriteriaPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UiResourceManager::Get().LoadFolder(testing::ShippedStringsFolder());
    UiResourceManager::Get().SetDesiredLanguage(kLangEnglishUs);
    previousLoader_ = SetUiTextLoader([](unsigned id) { return LoadUiString(id); });
  }
  void TearDown() override {
    SetUiTextLoader(previousLoader_);
    UiResourceManager::Get().Clear();
  }

  UiTextLoader previousLoader_;
  TempSettingsRoot settings_;
};

// Three profiles in tenths, all values distinct and whole, so that a load then a save gives them back.
DeviceInfo ThreeProfiles(uint8_t flags) {
  DeviceInfo info;
  info.criteria.present = 1;
  // The first three arguments are time, speed and distance, the fifth and sixth the low and high
  // end of the speed rules. Zeros are spread over the later profiles so that criteria that are off
  // make the round trip too.
  info.criteria.Append(120, 300, 250, flags, 50, 600, 1, 2, 3, flags, flags);  // T 12 s, S 30, D 25
  info.criteria.Append(70, 0, 400, flags, 90, 1100, 4, 5, 6, flags, flags);    // T 7 s, D 40
  info.criteria.Append(0, 450, 0, flags, 140, 200, 7, 8, 9, flags, flags);     // S 45
  return info;
}

// Every value the save may write, set to what no load gives.
void Scramble(DeviceInfo& info) {
  // The values must differ from all those ThreeProfiles gives: 9990 and 7770 occur nowhere there,
  // and 2 is neither flag value. The interval fields are left alone because they have to come
  // through a save untouched.
  for (int i = 0; i < info.criteria.GetCount(); ++i) {
    LogCriteria* p = info.criteria.EditAt(i);
    p->time = p->distance = p->speed = 9990;
    p->lowSpeed = p->highSpeed = 7770;
    p->autoFlag = p->buzzerFlag = p->vibrationFlag = 2;
  }
}

using PageFactory = SerialCriteriaPage* (*)(QWidget*);

// One row of the round trip. A false field means the page must leave the scrambled value standing,
// not that the value is 0.
struct PageCase {
  const char* name;
  PageFactory make;
  int profile;                                         // 0-based
  bool criteria, speeds, autoFlag, buzzer, vibration;  // what the page saves
};

// Turns a page's constructor into a plain function, since a constructor's address cannot be taken
// for the table.
template <class P>
SerialCriteriaPage* Make(QWidget* parent) {
  return new P(parent);
}

// A row read in full: CGPSConfigDlgR27Smart owns profile 1 and saves the speeds only. Of that
// profile 90 and 1100 come back, while time, distance and speed stay 9990 and the flags stay 2.
const PageCase kPages[] = {
    {"CGPSConfigDlg318PlusSmart", Make<CGPSConfigDlg318PlusSmart>, 0, true, true, true, true, true},
    {"CGPSConfigDlg318PlusCar", Make<CGPSConfigDlg318PlusCar>, 1, true, true, true, true, true},
    {"CGPSConfigDlgR27Normal", Make<CGPSConfigDlgR27Normal>, 0, true, true, true, false, true},
    {"CGPSConfigDlgR27Smart", Make<CGPSConfigDlgR27Smart>, 1, false, true, false, false, false},
    {"CGPSConfigDlgR27Car", Make<CGPSConfigDlgR27Car>, 2, true, true, true, false, false},
    {"CGPSConfigDlg452Mini1Hz", Make<CGPSConfigDlg452Mini1Hz>, 0, true, false, false, false, true},
    {"CGPSConfigDlg452MiniSmart", Make<CGPSConfigDlg452MiniSmart>, 1, false, true, true, false, true},
};

TEST_F(SerialCriteriaPagesTest, EveryPageSavesWhatItLoaded) {
  for (const PageCase& c : kPages) {
    // Both flag values are needed: a page that saved only the initial state of its boxes would
    // pass with one of them.
    for (uint8_t flags : {uint8_t{0}, uint8_t{1}}) {
      SCOPED_TRACE(std::string(c.name) + " flags " + std::to_string(flags));
      // The parent owns the page and deletes it at the end of each round.
      QWidget parent;
      SerialCriteriaPage* page = c.make(&parent);
      // Proves that the factory in the row builds the class the row names.
      EXPECT_EQ("btd::" + std::string(c.name), page->metaObject()->className());
      page->EnsureInitialized();
      const DeviceInfo loaded = ThreeProfiles(flags);
      page->LoadCriteria(loaded);
      // A second record for the save, so the loaded one stays as the reference.
      DeviceInfo saved = ThreeProfiles(flags);
      Scramble(saved);
      page->SaveCriteria(saved);
      for (int i = 0; i < 3; ++i) {
        const LogCriteria& in = *loaded.criteria.GetAt(i);
        const LogCriteria& out = *saved.criteria.GetAt(i);
        const bool mine = i == c.profile;
        // The condition covers the whole "mine && ..." part. For CGPSConfigDlgR27Car the time must
        // be 0 in profile 2, its loaded value, but still 9990 in profiles 0 and 1.
        EXPECT_EQ(mine && c.criteria ? in.time : 9990, out.time) << i;
        EXPECT_EQ(mine && c.criteria ? in.distance : 9990, out.distance) << i;
        EXPECT_EQ(mine && c.criteria ? in.speed : 9990, out.speed) << i;
        EXPECT_EQ(mine && c.speeds ? in.lowSpeed : 7770, out.lowSpeed) << i;
        EXPECT_EQ(mine && c.speeds ? in.highSpeed : 7770, out.highSpeed) << i;
        EXPECT_EQ(mine && c.autoFlag ? in.autoFlag : 2, out.autoFlag) << i;
        EXPECT_EQ(mine && c.buzzer ? in.buzzerFlag : 2, out.buzzerFlag) << i;
        EXPECT_EQ(mine && c.vibration ? in.vibrationFlag : 2, out.vibrationFlag) << i;
        // What no page touches.
        EXPECT_EQ(in.intervalLow, out.intervalLow);
        EXPECT_EQ(in.intervalHigh, out.intervalHigh);
      }
    }
  }
}

TEST_F(SerialCriteriaPagesTest, APageWithoutItsProfileLoadsAndSavesNothing) {
  QWidget parent;
  // This page works on the third profile, index 2, and the record below has just one.
  auto* page = new CGPSConfigDlgR27Car(&parent);
  page->EnsureInitialized();
  DeviceInfo info;
  info.criteria.present = 1;
  info.criteria.Append(50, 0, 0, 1, 50, 600, 0, 0, 0, 1, 1);
  page->LoadCriteria(info);
  // Empty and not "0": the load left the edit alone instead of showing a default.
  EXPECT_EQ(QStringLiteral(""), page->Control<QLineEdit>(1180)->text());
  // A copy, because GetAt gives access to the record's own entry, which a save could change.
  const LogCriteria before = *info.criteria.GetAt(0);
  page->SaveCriteria(info);
  EXPECT_EQ(before, *info.criteria.GetAt(0));
  // A save must not append the missing profile either.
  EXPECT_EQ(1, info.criteria.GetCount());
}

TEST_F(SerialCriteriaPagesTest, TenthsShownAsWholeUnits) {
  QWidget parent;
  auto* page = new CGPSConfigDlg318PlusSmart(&parent);
  page->EnsureInitialized();
  DeviceInfo info;
  info.criteria.present = 1;
  // In whole units: time 50 / 10 = 5, low speed 30 / 10 = 3, high speed 1190 / 10 = 119.
  info.criteria.Append(50, 0, 0, 0, 30, 1190, 0, 0, 0, 0, 0);
  page->LoadCriteria(info);
  EXPECT_EQ(QStringLiteral("5"), page->Control<QLineEdit>(1180)->text());
  // The label repeats the value loaded from the record beside the edit, which the user may change.
  EXPECT_EQ(QStringLiteral("5"), page->Control<QLabel>(1302)->text());
  EXPECT_TRUE(page->Control<QCheckBox>(1185)->isChecked());
  EXPECT_EQ(3, page->Control<QSlider>(1355)->value());
  EXPECT_EQ(119, page->Control<QSlider>(1354)->value());
  // Text 406 takes the low end, 408 the high end and 407 both, so a slider move concerns two of
  // the three.
  EXPECT_EQ(FormatWide(LoadUiString(406).c_str(), 3), page->Control<QLabel>(1356)->text().toStdU16String());
  EXPECT_EQ(FormatWide(LoadUiString(407).c_str(), 3, 119), page->Control<QLabel>(1357)->text().toStdU16String());
  EXPECT_EQ(FormatWide(LoadUiString(408).c_str(), 119), page->Control<QLabel>(1358)->text().toStdU16String());

  // Half a second is no whole second: shown as 0, criterion off, saved as 0.
  info.criteria.EditAt(0)->time = 5;
  // The same page is loaded a second time, so the 5 and the check mark from before have to be
  // replaced.
  page->LoadCriteria(info);
  EXPECT_EQ(QStringLiteral("0"), page->Control<QLineEdit>(1180)->text());
  EXPECT_FALSE(page->Control<QCheckBox>(1185)->isChecked());

  // An unchecked criterion saves 0 whatever the edit holds; the slider ends save as tenths.
  page->Control<QLineEdit>(1180)->setText(QStringLiteral("17"));
  page->SaveCriteria(info);
  // The 17 in the edit is ignored while its box is off.
  EXPECT_EQ(0, info.criteria.GetAt(0)->time);
  EXPECT_EQ(30, info.criteria.GetAt(0)->lowSpeed);
  EXPECT_EQ(1190, info.criteria.GetAt(0)->highSpeed);
  // The edit kept its text through the earlier save, so checking the box is enough: 17 * 10 = 170.
  page->Control<QCheckBox>(1185)->setChecked(true);
  page->SaveCriteria(info);
  EXPECT_EQ(170, info.criteria.GetAt(0)->time);
}

TEST_F(SerialCriteriaPagesTest, SmartLogSwapsTheCriteriaForTheSpeedRules) {
  QWidget parent;
  auto* page = new CGPSConfigDlgR27Normal(&parent);  // starts with the criteria shown
  page->EnsureInitialized();
  // isHidden and not isVisible: the parent is never shown, so no child counts as visible, while
  // isHidden still tells what the page hid itself.
  EXPECT_FALSE(page->Control<QWidget>(1185)->isHidden());
  EXPECT_TRUE(page->Control<QWidget>(1355)->isHidden());
  // Control gives null for an id the page does not have, so code shared by the pages must test for
  // it.
  EXPECT_EQ(nullptr, page->Control<QWidget>(1035));  // its template has no buzzer box
  // click() toggles the box and emits its signal as a user would, which makes the page swap its
  // two groups.
  page->Control<QCheckBox>(1056)->click();
  for (int id : {1185, 1275, 1277, 1180, 1181, 1278, 1302, 1303, 1304}) {
    EXPECT_TRUE(page->Control<QWidget>(id)->isHidden()) << id;
  }
  for (int id : {1356, 1357, 1358, 1360, 1361, 1355, 1354, 1362, 1363}) {
    EXPECT_FALSE(page->Control<QWidget>(id)->isHidden()) << id;
  }
  // The swap has to work both ways, back to the criteria as well.
  page->Control<QCheckBox>(1056)->click();
  EXPECT_FALSE(page->Control<QWidget>(1185)->isHidden());
  EXPECT_TRUE(page->Control<QWidget>(1356)->isHidden());

  // Moving a slider rewrites its rule texts.
  page->Control<QSlider>(1354)->setValue(42);
  // Label 1363 is filled from the slider's new value alone, with no load in between.
  EXPECT_EQ(FormatWide(LoadUiString(405).c_str(), 42), page->Control<QLabel>(1363)->text().toStdU16String());
}

TEST_F(SerialCriteriaPagesTest, InitialStatesOfThePages) {
  QWidget parent;
  auto* smart = new CGPSConfigDlgR27Smart(&parent);
  smart->EnsureInitialized();
  EXPECT_EQ(nullptr, smart->Control<QWidget>(1185));  // only the Smart Log controls
  EXPECT_TRUE(smart->Control<QCheckBox>(1056)->isChecked());
  // Checked and disabled: on this page Smart Log is fixed, so there are no criteria to swap back
  // to.
  EXPECT_FALSE(smart->Control<QCheckBox>(1056)->isEnabled());
  EXPECT_TRUE(smart->Control<QCheckBox>(1036)->isChecked());
  EXPECT_FALSE(smart->Control<QCheckBox>(1036)->isEnabled());

  auto* mini = new CGPSConfigDlg452Mini1Hz(&parent);
  mini->EnsureInitialized();
  EXPECT_FALSE(mini->Control<QCheckBox>(1056)->isChecked());
  // Before a load the buzzer box exists and is checked; the checks below show that the load hides
  // it. A page's look is therefore final only after LoadCriteria.
  EXPECT_TRUE(mini->Control<QCheckBox>(1035)->isChecked());
  DeviceInfo info = ThreeProfiles(1);
  mini->LoadCriteria(info);
  EXPECT_TRUE(mini->Control<QWidget>(1035)->isHidden());
  EXPECT_TRUE(mini->Control<QWidget>(1056)->isHidden());
}

// The host's pages in their order with their titles, each in a frame that carries it 2 pixels in.
TEST_F(SerialCriteriaPagesTest, HostsCarryTheirPagesInThinFrames) {
  // The builders return the common base class, so one loop can test the three hosts.
  struct HostCase {
    std::unique_ptr<SerialTabbedConfigDlg> (*make)(DeviceInfo&);
    std::vector<QString> titles;
  };
  // The hosts take this record by reference and share it, so it has to outlive them all.
  DeviceInfo info = ThreeProfiles(1);
  info.deviceNameFlag = 1;
  info.deviceName = NarrowString("Bike");
  info.memoryUsedPercent = 40;
  // A local table, because UiText(266) needs the loader that SetUp installs; at namespace scope it
  // would run too early.
  const HostCase hosts[] = {
      {[](DeviceInfo& i) -> std::unique_ptr<SerialTabbedConfigDlg> {
         return std::make_unique<CGPSConfigDlg318Plus>(i, 0, u"", u"");
       },
       {QStringLiteral("Smart"), QStringLiteral("Car")}},
      {[](DeviceInfo& i) -> std::unique_ptr<SerialTabbedConfigDlg> {
         return std::make_unique<CGPSConfigDlgR27>(i, 0, u"", u"");
       },
       {UiText(266), QStringLiteral("Smart"), QStringLiteral("Car")}},
      {[](DeviceInfo& i) -> std::unique_ptr<SerialTabbedConfigDlg> {
         return std::make_unique<CGPSConfigDlg452Mini>(i, 0, u"", u"");
       },
       {QStringLiteral("1Hz Mode"), QStringLiteral("Smart Mode")}},
  };
  for (const HostCase& h : hosts) {
    std::unique_ptr<SerialTabbedConfigDlg> host = h.make(info);
    host->EnsureInitialized();
    SCOPED_TRACE(host->metaObject()->className());
    QTabWidget* tabs = host->Tabs();
    // Fatal assertions, because the loop below indexes both the titles and the pages by tab
    // number.
    ASSERT_EQ(static_cast<int>(h.titles.size()), tabs->count());
    ASSERT_EQ(h.titles.size(), host->Pages().size());
    for (int i = 0; i < tabs->count(); ++i) {
      EXPECT_EQ(h.titles[static_cast<size_t>(i)], tabs->tabText(i));
      // A tab holds the frame, not the page itself. The page is reached through the frame and must
      // be the one at the same place in Pages().
      auto* frame = qobject_cast<CThinFrame*>(tabs->widget(i));
      ASSERT_NE(nullptr, frame);
      EXPECT_EQ(host->Pages()[static_cast<size_t>(i)], frame->Page());
    }
    EXPECT_EQ(QStringLiteral("Bike"), host->Control<QLineEdit>(1206)->text());
    EXPECT_EQ(FormatWide(LoadUiString(263).c_str(), 40, u"%"), host->Control<QLabel>(1283)->text().toStdU16String());
    host->resize(700, 600);
    // Geometry is settled only once the window is shown and its events have run.
    host->show();
    QApplication::processEvents();
    auto* frame = static_cast<CThinFrame*>(tabs->currentWidget());
    const QRect inside = frame->rect().adjusted(2, 2, -2, -2);
    EXPECT_EQ(inside, frame->Page()->geometry());
    // The frame must keep its margin after later size changes too, not just at first show.
    host->resize(800, 700);
    QApplication::processEvents();
    EXPECT_EQ(frame->rect().adjusted(2, 2, -2, -2), frame->Page()->geometry());
    host->hide();
  }
}

TEST_F(SerialCriteriaPagesTest, FrameGivesItsFocusToThePage) {
  QWidget parent;
  parent.resize(300, 200);
  // The page starts as a direct child of the parent. The call puts the frame between them, and the
  // frame takes over the page's object name, so a lookup by that name now finds the frame.
  auto* page = new QLineEdit(&parent);
  page->setObjectName(QStringLiteral("c580"));
  // Made without a parent; the call gives it one, which then owns it.
  auto* frame = new CThinFrame;
  ASSERT_TRUE(CreateThinFramePage(frame, page));
  EXPECT_EQ(&parent, frame->parentWidget());
  EXPECT_EQ(frame, page->parentWidget());
  EXPECT_EQ(QStringLiteral("c580"), frame->objectName());
  EXPECT_TRUE(frame->AutoDelete());
  // Shown before the resize, since Qt delivers a hidden widget's resize event only when it is
  // shown.
  parent.show();
  frame->resize(100, 50);
  // Two pixels on each side: 100 - 4 = 96 wide and 50 - 4 = 46 high.
  EXPECT_EQ(QRect(2, 2, 96, 46), page->geometry());
  // A widget gets real focus only in the active window, so the window is activated before the
  // frame asks for it.
  QApplication::setActiveWindow(&parent);
  frame->setFocus();
  QApplication::processEvents();
  EXPECT_TRUE(page->hasFocus());

  // A page without a parent has nowhere to put the frame.
  QLineEdit orphan;
  CThinFrame lone;
  EXPECT_FALSE(CreateThinFramePage(&lone, &orphan));
  // The failed call must leave the frame's state alone. It lives on the stack here and must not
  // delete itself.
  EXPECT_FALSE(lone.AutoDelete());
}

TEST_F(SerialCriteriaPagesTest, HostWithAFailedReadWritesNothing) {
  testing::ScriptedPrompter prompter;
  // The record holds plausible values and a set name flag on purpose, so only the result 1 passed
  // to the host tells it that the read failed.
  DeviceInfo info = ThreeProfiles(1);
  info.deviceNameFlag = 1;
  CGPSConfigDlg318Plus host(info, 1, u"", u"");
  host.EnsureInitialized();
  const std::u16string unknown = host.Control<QLabel>(1283)->text().toStdU16String();
  // The record's default percentage must not be shown as if it had been read; question marks take
  // its place.
  EXPECT_EQ(std::u16string::npos, unknown.find(u'0'));
  EXPECT_NE(std::u16string::npos, unknown.find(u"??"));
  EXPECT_TRUE(host.Control<QWidget>(1206)->isHidden());
  EXPECT_FALSE(host.Control<QWidget>(1223)->isEnabled());
  // OK tells why nothing is written (the failed read's message) and closes.
  prompter.AnswerMessage(IDOK, LoadUiString(119));
  host.OnOK();
  EXPECT_EQ(IDOK, host.result());
  // One box in all: opening the host with the failed result was silent, and OK brought the
  // message.
  EXPECT_EQ(1u, prompter.messages.size());
}

TEST_F(SerialCriteriaPagesTest, OnlyTheMiniRefusesABlankInTheName) {
  DeviceInfo info = ThreeProfiles(1);
  info.deviceNameFlag = 1;
  info.deviceName = NarrowString("My Bike");
  testing::ScriptedPrompter prompter;
  // The blank in "My Bike" comes from the record itself, so the name check on OK applies even to a
  // name the user never touched.
  CGPSConfigDlg452Mini mini(info, 0, u"", u"");
  mini.EnsureInitialized();
  prompter.AnswerMessage(IDOK, FormatWide(LoadUiString(374).c_str(), 32));
  mini.OnOK();
  EXPECT_EQ(1u, prompter.messages.size());  // nothing was sent: no link message follows
  EXPECT_TRUE(mini.Control<QLineEdit>(1206)->hasSelectedText());
  EXPECT_EQ(QStringLiteral("My Bike"), mini.Control<QLineEdit>(1206)->selectedText());
  // OnOK was called on a dialog that was never opened, and refusing the name must not bring it up.
  EXPECT_FALSE(mini.isVisible());

  // A 33-character name and a name beyond Latin-1 are refused by every host.
  CGPSConfigDlg318Plus plus(info, 0, u"", u"");
  plus.EnsureInitialized();
  // The comma would split the name into two fields and the carriage return would end the command
  // early, so both are refused along with the 33 characters and the letter beyond Latin-1.
  for (const QString& bad :
       {QString(33, QLatin1Char('a')), QStringLiteral("Bike\u0100"), QStringLiteral("A,B"), QStringLiteral("A\rB")}) {
    prompter.AnswerMessage(IDOK, FormatWide(LoadUiString(374).c_str(), 32));
    plus.Control<QLineEdit>(1206)->setText(bad);
    // False tells the caller that nothing was applied, so the host has to stay open.
    EXPECT_FALSE(plus.ApplyToDevice());
  }
  // One refusal from the first host and four from this loop, with no link message among them.
  EXPECT_EQ(5u, prompter.messages.size());
}

TEST_F(SerialCriteriaPagesTest, MemoryFullBlocksOk) {
  testing::ScriptedPrompter prompter;
  DeviceInfo info = ThreeProfiles(1);
  info.memoryUsedPercent = 100;
  // The message appears while the host is set up, so the answer is queued before that.
  prompter.AnswerMessage(IDOK, LoadUiString(448));
  CGPSConfigDlgR27 host(info, 0, u"", u"");
  host.EnsureInitialized();
  // The tabbed hosts follow the same rule as the plain dialog: at 100 percent OK is disabled from
  // the start.
  EXPECT_FALSE(host.Control<QWidget>(IDOK)->isEnabled());
}

}  // namespace
}  // namespace btd
