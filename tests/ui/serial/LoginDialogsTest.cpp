// The log-in dialogs' rules: what is refused before anything is sent, one upper-casing for both,
// and what the logger receives.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <algorithm>
#include <string>
#include <vector>

#include "device/job/GPSDeviceJob.h"
#include "ui/EmulatedSerialFixture.h"
#include "ui/serial/CCheckPasswordDlg.h"
#include "ui/serial/CSetPasswordDlg.h"
#include "ui/serial/LoginTexts.h"

namespace btd {
namespace {

using testing::EmulatedLoggerState;

TEST(LoginTexts, UpperCasingTouchesOnlyAsciiLetters) {
  EXPECT_EQ(u"RIDER-1", UpperLoginText(u"rIder-1"));
  // Letters beyond ASCII stay as typed, in every locale.
  EXPECT_EQ(u"\u00e9T\u00e9", UpperLoginText(u"\u00e9t\u00e9"));
  EXPECT_EQ(u"\u0131I", UpperLoginText(u"\u0131i"));
}

TEST(LoginTexts, ProtocolCharactersCannotBeSent) {
  const struct {
    const char16_t* text;
    bool sendable;
  } cases[] = {
      {u"RIDER", true}, {u"A B", true},   {u"\u00e9", true}, {u"A,B", false},    {u"A*B", false},    {u"$PMTK", false},
      {u"A\rB", false}, {u"A\nB", false}, {u"\x7f", false},  {u"\u0085", false}, {u"\u0100", false}, {u"\u4e2d", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.sendable, IsSendableLoginText(c.text)) << QString::fromStdU16String(c.text).toStdString();
  }
}

// A logger of the family-3 table, whose row has the log-in.
class LoginDialogsTest : public testing::EmulatedSerialFixture {
 protected:
  // The stored name and password are in capitals because the dialogs send capitals. loginCheck
  // starts at 0 so that a test can see whether a command switched it on.
  void SetUp() override {
    EmulatedSerialFixture::SetUp();
    Logger(3, "WQO_318PLUSs").Edit([](EmulatedLoggerState& s) {
      s.user = "RIDER";
      s.password = "SECRET";
      s.loginCheck = 0;
    });
  }
  // Returns a fresh job on each call, so nothing carries over from one dialog to the next. The
  // family is that of the logger plugged in by SetUp, and port 0 with autoScan leaves finding it
  // to the scan.
  GPSDeviceJob Job() {
    GPSDeviceJob job;
    job.family = 3;
    job.autoScan = true;
    job.comPort = 0;
    job.timeScale = 0.2;
    return job;
  }
  // Reads the text as UTF-8, so a test can enter a character beyond ASCII as escaped bytes.
  static void Type(BtdDialog& dlg, int id, const char* text) {
    dlg.Control<QLineEdit>(id)->setText(QString::fromUtf8(text));
  }
  // Matches only the start of a body, so it finds a log-in command whatever its sub-command: 1 to
  // verify, 2 to change or 5 to set the check.
  bool SentLogIn() const {
    for (const std::string& body : emu.ReceivedBodies()) {
      if (body.rfind("PWQO182,10,", 0) == 0) {
        return true;
      }
    }
    return false;
  }
  bool Sent(const std::string& wanted) const {
    // Held in a local so that both iterators below belong to the same vector.
    const std::vector<std::string> bodies = emu.ReceivedBodies();
    return std::find(bodies.begin(), bodies.end(), wanted) != bodies.end();
  }
};

// The prompter's answer is queued before each OnOK, and its text tells an empty field (446) from a
// forbidden character.
TEST_F(LoginDialogsTest, CheckDialogRefusesEmptyFieldsWithoutAskingTheLogger) {
  testing::ScriptedPrompter prompter;
  for (const auto& [user, password] : {std::pair{"", "secret"}, std::pair{"rider", ""}, std::pair{"", ""}}) {
    CCheckPasswordDlg dlg(Job(), true);
    dlg.EnsureInitialized();
    EXPECT_EQ(dlg.Control<QLineEdit>(1227)->echoMode(), QLineEdit::Password);
    Type(dlg, 1194, user);
    Type(dlg, 1227, password);
    prompter.AnswerMessage(IDOK, LoadUiString(446));
    dlg.OnOK();
    EXPECT_NE(IDOK, dlg.result());
  }
  // A comma in the name is refused before anything is sent.
  CCheckPasswordDlg dlg(Job(), true);
  dlg.EnsureInitialized();
  Type(dlg, 1194, "rider,1");
  Type(dlg, 1227, "secret");
  prompter.AnswerMessage(IDOK, LoadUiString(kLoginTextRefused));
  dlg.OnOK();
  EXPECT_FALSE(SentLogIn());
  // Stronger than the line before: not a single sentence arrived in the whole test, so the fields
  // are checked before the port scan begins.
  EXPECT_EQ(0u, emu.ReceivedBodies().size());
}

TEST_F(LoginDialogsTest, CheckDialogSendsUpperCaseAndReturnsIt) {
  testing::ScriptedPrompter prompter;
  CCheckPasswordDlg dlg(Job(), true);
  dlg.EnsureInitialized();
  Type(dlg, 1194, "Rider");
  Type(dlg, 1227, "secret");
  dlg.OnOK();
  EXPECT_EQ(IDOK, dlg.result());
  EXPECT_TRUE(prompter.messages.empty());
  // Sub-command 5 carries the name, the password and a final 1, and that 1 is what loginCheck
  // holds afterwards.
  EXPECT_TRUE(Sent("PWQO182,10,5,RIDER,SECRET,1"));
  EXPECT_EQ(1, logger->State().loginCheck);
  std::u16string user, password;
  // Callers get the text as it was sent, not as it was typed, so they can use it with the logger
  // directly.
  dlg.GetCredentials(user, password);
  EXPECT_EQ(u"RIDER", user);
  EXPECT_EQ(u"SECRET", password);
  // The edits keep what was typed.
  EXPECT_EQ(QStringLiteral("Rider"), dlg.Control<QLineEdit>(1194)->text());
}

TEST_F(LoginDialogsTest, AWrongPasswordAndAMissingLoggerAreToldApart) {
  testing::ScriptedPrompter prompter;
  {
    CCheckPasswordDlg dlg(Job(), true);
    dlg.EnsureInitialized();
    Type(dlg, 1194, "rider");
    Type(dlg, 1227, "wrong");
    prompter.AnswerMessage(IDOK, LoadUiString(kLoginIncorrect));
    dlg.OnOK();
    EXPECT_NE(IDOK, dlg.result());
    // After a refused log-in the dialog hands out no credentials, so a caller cannot go on with a
    // pair the logger rejected.
    std::u16string user, password;
    dlg.GetCredentials(user, password);
    EXPECT_TRUE(user.empty());
    EXPECT_TRUE(password.empty());
  }
  // The name and password below are the right ones, so only the missing logger can cause the
  // different message.
  Unplug();
  {
    CCheckPasswordDlg dlg(Job(), true);
    dlg.EnsureInitialized();
    Type(dlg, 1194, "rider");
    Type(dlg, 1227, "secret");
    prompter.AnswerMessage(IDOK, LoadUiString(119));  // "Failed to connect GPS module!"
    dlg.OnOK();
    EXPECT_NE(IDOK, dlg.result());
  }
  EXPECT_EQ(0, logger->State().loginCheck);
}

TEST_F(LoginDialogsTest, VerifyOnlyMode) {
  testing::ScriptedPrompter prompter;
  CCheckPasswordDlg dlg(Job(), true);
  // Set before the dialog is opened. Mode 0 sends sub-command 1 without a final value, so the
  // logger compares the pair and its loginCheck stays 0.
  dlg.mode = 0;
  dlg.EnsureInitialized();
  Type(dlg, 1194, "rider");
  Type(dlg, 1227, "secret");
  dlg.OnOK();
  EXPECT_EQ(IDOK, dlg.result());
  EXPECT_TRUE(Sent("PWQO182,10,1,RIDER,SECRET"));
  EXPECT_EQ(0, logger->State().loginCheck);
}

TEST_F(LoginDialogsTest, SetPasswordRules) {
  struct Case {
    const char* fields[5];  // old user, old password, new user, new password, confirmation
    std::u16string message;
  };
  const Case cases[] = {
      {{"", "secret", "new", "pw", "pw"}, LoadUiString(446)},
      {{"rider", "", "new", "pw", "pw"}, LoadUiString(446)},
      {{"rider", "secret", "", "pw", "pw"}, LoadUiString(446)},
      {{"rider", "secret", "new", "", "pw"}, LoadUiString(446)},
      // An empty confirmation is an empty field, not a mismatch.
      {{"rider", "secret", "new", "pw", ""}, LoadUiString(446)},
      {{"rider", "secret", "new", "pw", "pX"}, u"New Password and Confirm New Password are different"},
      {{"rider", "secret", "new*", "pw", "pw"}, LoadUiString(kLoginTextRefused)},
      {{"rider", "secret", "new", "p\xc4\x80", "p\xc4\x80"}, LoadUiString(kLoginTextRefused)},
  };
  testing::ScriptedPrompter prompter;
  for (const Case& c : cases) {
    // The rows share one loop, so a failure is labelled with the message that its row expected.
    SCOPED_TRACE(QString::fromStdU16String(c.message).toStdString());
    CSetPasswordDlg dlg(Job());
    dlg.EnsureInitialized();
    // In the order of Case::fields: old name, old password, new name, new password, confirmation.
    const int ids[5] = {1194, 1227, 1196, 1228, 1229};
    for (int i = 0; i < 5; ++i) {
      Type(dlg, ids[i], c.fields[i]);
    }
    EXPECT_EQ(QLineEdit::Password, dlg.Control<QLineEdit>(1228)->echoMode());
    prompter.AnswerMessage(IDOK, c.message);
    dlg.OnOK();
    EXPECT_NE(IDOK, dlg.result());
    // A refused change must not offer a new name, or the caller would remember one that the logger
    // never received.
    EXPECT_TRUE(dlg.NewUserName().empty());
  }
  EXPECT_EQ(0u, emu.ReceivedBodies().size());
}

TEST_F(LoginDialogsTest, SetPasswordChangesTheLogInInUpperCase) {
  testing::ScriptedPrompter prompter;
  CSetPasswordDlg dlg(Job());
  dlg.EnsureInitialized();
  Type(dlg, 1194, "rider");
  Type(dlg, 1227, "secret");
  Type(dlg, 1196, "Tour");
  Type(dlg, 1228, "NewPw");
  Type(dlg, 1229, "newpw");  // equal but for case
  dlg.OnOK();
  EXPECT_EQ(IDOK, dlg.result());
  EXPECT_TRUE(prompter.messages.empty());
  // The old pair comes first, then the new one. The confirmation is compared in the dialog and
  // never sent; it matches because NewPw and newpw both become NEWPW.
  EXPECT_TRUE(Sent("PWQO182,10,2,RIDER,SECRET,TOUR,NEWPW"));
  EXPECT_EQ("TOUR", logger->State().user);
  EXPECT_EQ("NEWPW", logger->State().password);
  EXPECT_EQ(u"TOUR", dlg.NewUserName());
  EXPECT_EQ(u"NEWPW", dlg.NewPassword());

  // What one dialog set, the other verifies.
  CCheckPasswordDlg check(Job(), false);
  // Verifying only, so this log-in checks the changed pair without altering the logger again.
  check.mode = 0;
  check.EnsureInitialized();
  Type(check, 1194, "tour");
  Type(check, 1227, "newpw");
  check.OnOK();
  EXPECT_EQ(IDOK, check.result());
}

TEST_F(LoginDialogsTest, AWrongOldPasswordLeavesTheDialogOpen) {
  testing::ScriptedPrompter prompter;
  CSetPasswordDlg dlg(Job());
  dlg.EnsureInitialized();
  // The fields are filled, legal and matching, so the dialog's own rules pass and the logger
  // decides: it holds SECRET, not GUESS.
  for (const auto& [id, text] : {std::pair{1194, "rider"}, std::pair{1227, "guess"}, std::pair{1196, "x"},
                                 std::pair{1228, "y"}, std::pair{1229, "y"}}) {
    Type(dlg, id, text);
  }
  prompter.AnswerMessage(IDOK, LoadUiString(kLoginIncorrect));
  dlg.OnOK();
  EXPECT_NE(IDOK, dlg.result());
  EXPECT_EQ("RIDER", logger->State().user);
  // The entries stay as typed, so the user can correct the old password without filling in the
  // rest again.
  EXPECT_EQ(QStringLiteral("guess"), dlg.Control<QLineEdit>(1227)->text());
}

}  // namespace
}  // namespace btd
