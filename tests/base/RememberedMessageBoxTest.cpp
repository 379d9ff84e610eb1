#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/CRegistry.h"
#include "base/RememberedMessageBox.h"
#include "fakes/RecordingPrompter.h"
#include "fakes/TempSettingsRoot.h"
#include "platform/Prompter.h"
#include "platform/Registry.h"
#include "platform/UiText.h"

namespace btd {
namespace {

class RememberedMessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = SetUiTextLoader([](unsigned id) { return id == 330 ? u"Don't show again" : std::u16string(); });
  }
  void TearDown() override { SetUiTextLoader(previous_); }

  MessageBoxRequest Box() {
    MessageBoxRequest r;
    r.text = u"Please connect the data logger.";
    r.style = MB_OKCANCEL;
    r.timeoutSeconds = 10;
    return r;
  }

  TempSettingsRoot settings;
  UiTextLoader previous_;
};

TEST_F(RememberedMessageBoxTest, ATickedAnswerIsGivenWithoutTheBoxFromThenOn) {
  const std::u16string name = RememberedAnswerName(u"gpsCmdObj", 868, 1234);
  EXPECT_EQ(u"gpsCmdObj_868_1234", name);
  testing::RecordingPrompter prompter;
  prompter.answer = IDCANCEL;
  EXPECT_EQ(IDCANCEL, ShowRememberedMessageBox(name, Box()));  // not ticked: asked again
  prompter.answer = IDOK;
  EXPECT_EQ(IDOK, ShowRememberedMessageBox(name, Box()));
  ASSERT_EQ(2u, prompter.requests.size());
  EXPECT_EQ(u"Don't show again", prompter.requests[0].checkText);
  EXPECT_EQ(10, prompter.requests[0].timeoutSeconds);

  prompter.tick = true;
  prompter.answer = IDCANCEL;
  EXPECT_EQ(IDCANCEL, ShowRememberedMessageBox(name, Box()));
  prompter.answer = IDOK;
  EXPECT_EQ(IDCANCEL, ShowRememberedMessageBox(name, Box()));
  EXPECT_EQ(3u, prompter.requests.size());

  // The answer is in the hive file, so a later run finds it; another box is not affected.
  std::ifstream hive(settings.HiveFile());
  const std::string text((std::istreambuf_iterator<char>(hive)), std::istreambuf_iterator<char>());
  EXPECT_NE(std::string::npos, text.find("DontShowAgain")) << text;
  EXPECT_NE(std::string::npos, text.find("\"gpsCmdObj_868_1234\"=dword:00000002")) << text;
  int answer = 0;
  EXPECT_FALSE(FindRememberedAnswer(RememberedAnswerName(u"gpsCmdObj", 1049, 1236), &answer));
}

TEST_F(RememberedMessageBoxTest, AStoredValueThatIsNoAnswerShowsTheBoxAgain) {
  const std::u16string name = u"gpsCmdObj_1049_1236";
  {
    CRegistry reg(RegCreate);
    ASSERT_TRUE(reg.Open(DontShowAgainKey().c_str(), HKEY_CURRENT_USER, KEY_QUERY_VALUE | KEY_SET_VALUE));
    ASSERT_TRUE(reg[name.c_str()]->SetNumber(77));
  }
  testing::RecordingPrompter prompter;
  EXPECT_EQ(IDOK, ShowRememberedMessageBox(name, Box()));
  EXPECT_EQ(1u, prompter.requests.size());
  EXPECT_FALSE(RememberAnswer(name, 77));
}

}  // namespace
}  // namespace btd
