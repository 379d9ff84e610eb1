/*
 * Drives the number pad by simulated clicks and key presses, then compares its display, value and
 * result code with expectations. Press turns a short key string into button clicks or typed
 * digits, and the tests build on it. The table-driven cases leave the pad open to look at editing
 * alone, while the later tests close it to show that accepting clamps the value to the range and
 * cancelling does not. Value, decimal mode and range are set before the pad is shown.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <string>

#include "fakes/ScriptedPrompter.h"
#include "platform/Prompter.h"
#include "ui/common/CDlgNumPad.h"

namespace btd {
namespace {

// A table is needed because the ids do not follow the digits: 0 to 6 are 1012 to 1018, but 7 to 9
// are 1008 to 1010. The index is not checked, so d must be 0 to 9.
int DigitId(int d) {
  static const int ids[10] = {1012, 1013, 1014, 1015, 1016, 1017, 1018, 1008, 1009, 1010};
  return ids[d];
}

// Keys: digits, '.' point, '<' delete, 'C' clear, '+' step +1, '*' step +10, '-' step -1, '_' step -10.
// With keyboard set, digits are typed (main keyboard, or the keypad for 'k' digits) instead of clicked.
void Press(CDlgNumPad& pad, const std::string& keys, bool keyboard) {
  // Set by 'k' and dropped after the next digit, so "k0k5" needs its own 'k' before each digit. A
  // marked digit is typed even when keyboard is false.
  bool keypad = false;
  for (char k : keys) {
    if (k == 'k') {
      keypad = true;
      continue;
    }
    if (k >= '0' && k <= '9') {
      if (keyboard || keypad) {
        QTest::keyClick(&pad, static_cast<Qt::Key>(Qt::Key_0 + (k - '0')),
                        keypad ? Qt::KeypadModifier : Qt::NoModifier);
      } else {
        QTest::mouseClick(pad.Control<QPushButton>(DigitId(k - '0')), Qt::LeftButton);
      }
      keypad = false;
      continue;
    }
    // Everything but digits goes through a button, in the keyboard run too.
    int id = 0;
    switch (k) {
      case '.':
        id = 1026;
        break;
      case '<':
        id = 1020;
        break;
      case 'C':
        id = 1021;
        break;
      case '*':
        id = 1022;
        break;
      case '+':
        id = 1023;
        break;
      case '-':
        id = 1024;
        break;
      case '_':
        id = 1025;
        break;
      default:
        // FAIL returns from Press only; the calling test goes on with its own checks.
        FAIL() << "unknown key " << k;
    }
    QPushButton* button = pad.Control<QPushButton>(id);
    if (button->isVisible()) {
      QTest::mouseClick(button, Qt::LeftButton);
    } else {
      // A simulated mouse click needs a visible widget, whereas click() also fires on a hidden
      // button as long as it is enabled.
      button->click();  // the step keys are hidden; their handlers still belong to the pad
    }
  }
}

// One row: the pad starts at start, receives keys, and must then show display and hold value. The
// last two are separate because the label can show less than the value, as with -2.5 shown as
// "-2".
struct KeyCase {
  float start;
  bool decimals;
  const char* keys;
  const char* display;
  float value;
};

class NumPadKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(NumPadKeys, DisplayAndValue) {
  const KeyCase& c = GetParam();
  for (bool keyboard : {false, true}) {
    SCOPED_TRACE(keyboard ? "typed" : "clicked");
    CDlgNumPad pad;
    pad.SetValue(c.start);
    pad.SetDecimalAllowed(c.decimals);
    // Wide enough that no row comes near a limit, so the range cannot affect the results.
    pad.SetRange(-1.0e6f, 1.0e6f);
    pad.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pad));
    Press(pad, c.keys, keyboard);
    EXPECT_EQ(QString::fromLatin1(c.display), pad.Control<QLabel>(1160)->text()) << c.keys;
    EXPECT_FLOAT_EQ(c.value, pad.GetValue()) << c.keys;
    EXPECT_TRUE(pad.isVisible());  // no key but OK and Cancel ends the pad
  }
}

// Typed digits are appended to the shown text: 2.5 appears as "2.500", so a 7 makes "2.5007".
// Steps work on the number instead: from 5, "_-" gives 5 - 10 - 1 = -6.
INSTANTIATE_TEST_SUITE_P(
    Table, NumPadKeys,
    ::testing::Values(
        KeyCase{12.0f, true, "", "12", 12.0f}, KeyCase{12.0f, true, "34", "1234", 1234.0f},
        KeyCase{0.0f, true, "5", "5", 5.0f}, KeyCase{0.0f, true, "05", "5", 5.0f},        // a shown 0 is replaced
        KeyCase{0.0f, true, ".5", "0.5", 0.5f}, KeyCase{0.0f, true, ".5.", "0.5", 0.5f},  // a second point does nothing
        KeyCase{2.5f, true, "", "2.500", 2.5f}, KeyCase{2.5f, true, "7", "2.5007", 2.5007f},
        KeyCase{7.0f, true, "<", "", 0.0f}, KeyCase{7.0f, true, "<3", "3", 3.0f},
        KeyCase{12.0f, true, ".5<", "12.", 12.0f}, KeyCase{12.0f, true, ".5<.3", "12..3", 12.0f},  // the flag fell
        KeyCase{12.0f, true, "C", "0", 0.0f}, KeyCase{12.0f, true, "C5", "5", 5.0f},
        KeyCase{0.0f, false, ".5", "5", 5.0f},  // the point key is disabled
        KeyCase{-2.5f, true, "", "-2", -2.5f},  // fraction not shown, kept
        KeyCase{5.0f, true, "*", "15", 15.0f}, KeyCase{5.0f, true, "_-", "-6", -6.0f},
        KeyCase{2.5f, true, "+", "3.5", 3.5f}, KeyCase{0.0f, true, "k9", "9", 9.0f},
        KeyCase{1.0f, true, "k0k5", "105", 105.0f}));

TEST(CDlgNumPad, PointKeyDisabledWithoutDecimalsAndIconsOnTheControlKeys) {
  CDlgNumPad pad;
  pad.SetDecimalAllowed(false);
  pad.SetRange(0, 10);
  pad.EnsureInitialized();
  EXPECT_FALSE(pad.Control<QPushButton>(1026)->isEnabled());
  EXPECT_EQ(QString(), pad.windowTitle());
  for (int id : {1019, 1011, 1020}) {
    EXPECT_FALSE(pad.Control<QPushButton>(id)->icon().isNull()) << id;
  }
  for (int id : {1022, 1023, 1024, 1025}) {
    // The pad is never shown here, so isVisible() would be false for every button; isHidden() is
    // true only for those hidden explicitly.
    EXPECT_TRUE(pad.Control<QPushButton>(id)->isHidden()) << id;
  }
  EXPECT_EQ(QStringLiteral("+10>>"), pad.Control<QPushButton>(1022)->text());
  EXPECT_EQ(QStringLiteral("C"), pad.Control<QPushButton>(1021)->text());
}

struct ClampCase {
  float minimum, maximum;
  const char* keys;
  float result;
};

// Typing may leave the range; the limits apply when OK is clicked. With 10 to 9999, "3" becomes
// 10; with 0 to 999, "5000" becomes 999; "12" within 5 to 15 stays.
TEST(CDlgNumPad, OkClampsToTheRangeThroughDoModal) {
  const ClampCase cases[] = {
      {0.0f, 999.0f, "5000", 999.0f},    {10.0f, 9999.0f, "3", 10.0f}, {5.0f, 15.0f, "12", 12.0f},
      {0.0f, 999.9f, "1000.05", 999.9f}, {1.0f, 3.0f, "7", 3.0f},      {-5.0f, 5.0f, "C", 0.0f},
  };
  for (const ClampCase& c : cases) {
    testing::ScriptedPrompter prompter;
    prompter.AnswerDialog([&](BtdDialog& dialog) {
      // The cast holds because the pad below is the only dialog this prompter is asked to run.
      auto& pad = static_cast<CDlgNumPad&>(dialog);
      pad.show();
      Press(pad, c.keys, false);
      QTest::mouseClick(pad.Control<QPushButton>(1019), Qt::LeftButton);
      EXPECT_FALSE(pad.isVisible());
      return pad.result();
    });
    CDlgNumPad pad;
    // Starting from 0 lets the first typed digit replace the shown 0 instead of being appended to
    // it.
    pad.SetValue(0.0f);
    pad.SetDecimalAllowed(true);
    pad.SetRange(c.minimum, c.maximum);
    ASSERT_EQ(IDOK, pad.DoModal()) << c.keys;
    EXPECT_FLOAT_EQ(c.result, pad.GetValue()) << c.keys;
    EXPECT_EQ(std::vector<std::string>{"btd::CDlgNumPad"}, prompter.dialogClasses);
  }
}

TEST(CDlgNumPad, EnterIsOkAndCancelEscapeLeaveTheValueUnclamped) {
  {
    CDlgNumPad pad;
    // The maximum does not stop typing: 5000 is held until Enter accepts it and cuts it to 999.
    pad.SetRange(0.0f, 999.0f);
    pad.show();
    Press(pad, "5000", true);
    QTest::keyClick(&pad, Qt::Key_Return);
    EXPECT_EQ(IDOK, pad.result());
    EXPECT_FLOAT_EQ(999.0f, pad.GetValue());
  }
  for (bool escape : {false, true}) {
    CDlgNumPad pad;
    pad.SetRange(0.0f, 999.0f);
    pad.show();
    Press(pad, "5000", false);
    if (escape) {
      QTest::keyClick(&pad, Qt::Key_Escape);
    } else {
      QTest::mouseClick(pad.Control<QPushButton>(1011), Qt::LeftButton);
    }
    EXPECT_FALSE(pad.isVisible());
    EXPECT_EQ(IDCANCEL, pad.result());
    EXPECT_FLOAT_EQ(5000.0f, pad.GetValue());  // not clamped; callers do not read it
  }
  {
    // Closing the window counts as Cancel, even when nothing was entered.
    CDlgNumPad pad;
    pad.SetRange(0.0f, 9.0f);
    pad.show();
    pad.close();
    EXPECT_EQ(IDCANCEL, pad.result());
  }
}

}  // namespace
}  // namespace btd
