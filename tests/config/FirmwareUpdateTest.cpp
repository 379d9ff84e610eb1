#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ConvertUtf.h"
#include "base/ProductSettings.h"
#include "config/FirmwareUpdate.h"
#include "fakes/ScratchFolder.h"
#include "fakes/ScriptedAnswers.h"
#include "fakes/TempSettingsRoot.h"
#include "fakes/web/WebFake.h"
#include "fakes/web/WebFakeHosts.h"
#include "platform/Prompter.h"
#include "platform/UiText.h"
#include "web/Md5Context.h"

namespace btd {
namespace {

using testing::ReplyOf;
using testing::ScratchFolder;
using testing::ScriptedPlatformPrompter;
using testing::UseWebFakeHosts;
using testing::WebFake;
using testing::WebFakeReply;
using testing::WideSetting;

std::string Upper(std::string s) {
  for (char& c : s) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return s;
}

// Texts by id, so that the test can tell the messages apart.
class IdTexts {
 public:
  IdTexts() {
    previous_ = SetUiTextLoader([](unsigned id) { return u"text " + Utf8ToUtf16(std::to_string(id)); });
  }
  ~IdTexts() { SetUiTextLoader(previous_); }

 private:
  UiTextLoader previous_;
};

std::u16string Text(unsigned id) { return u"text " + Utf8ToUtf16(std::to_string(id)); }

DeviceVersions Local(const char16_t* fw, const char16_t* bl, const char16_t* be) {
  DeviceVersions v;
  v.firmware = fw;
  v.bootloader = bl;
  v.bluetooth = be;
  v.serialNumber = u"SN77";
  return v;
}

class FirmwareUpdateTest : public ::testing::Test {
 protected:
  void StartWith(const std::string& versionReply) { fake.On("/API/queryDevVer.php", ReplyOf(200, versionReply)); }
  bool Start() {
    std::string why;
    if (!fake.Start(&why)) {
      return false;
    }
    SetDeviceVersionHost(WideSetting(fake.HttpHost()));
    UseWebFakeHosts(fake);
    return true;
  }
  std::vector<std::string> FilePaths() const {
    std::vector<std::string> paths;
    for (const auto& r : fake.Requests()) {
      if (r.path != "/API/queryDevVer.php") {
        paths.push_back(r.scheme + " " + r.path);
      }
    }
    return paths;
  }
  TempSettingsRoot settings;
  IdTexts texts;
  ScriptedPlatformPrompter prompter;
  ScratchFolder drive;
  WebFake fake;
};

std::string Reply(const std::string& fw, const std::string& fwChk, const std::string& bl, const std::string& blChk,
                  const std::string& be, const std::string& beChk) {
  return "{\"FW_Ver\":\"" + fw + "\",\"FW_Chk\":\"" + fwChk + "\",\"BL_Ver\":\"" + bl + "\",\"BL_Chk\":\"" + blChk +
         "\",\"BE_Ver\":\"" + be + "\",\"BE_Chk\":\"" + beChk + "\"}";
}

TEST(CheckFileMd5, MatchesEitherCaseRefusesMissingEmptyAndOtherDigests) {
  ScratchFolder folder;
  folder.WriteFile("img.bnv", "firmware bytes");
  folder.WriteFile("empty.bnv", "");
  const std::string digest = Md5HexOfString("firmware bytes");
  EXPECT_TRUE(CheckFileMd5(folder.Wide("img.bnv"), Utf8ToUtf16(digest)));
  EXPECT_TRUE(CheckFileMd5(folder.Wide("img.bnv"), Utf8ToUtf16(Upper(digest))));
  EXPECT_FALSE(CheckFileMd5(folder.Wide("img.bnv"), Utf8ToUtf16(Md5HexOfString("other"))));
  EXPECT_FALSE(CheckFileMd5(folder.Wide("img.bnv"), Utf8ToUtf16(digest.substr(0, 31))));
  // The digest of nothing never vouches for a file that is not there or empty.
  EXPECT_FALSE(CheckFileMd5(folder.Wide("missing.bnv"), Utf8ToUtf16(Md5HexOfString(""))));
  EXPECT_FALSE(CheckFileMd5(folder.Wide("empty.bnv"), Utf8ToUtf16(Md5HexOfString(""))));
}

TEST_F(FirmwareUpdateTest, OpeningCheckTellsOfNewerImagesAndDisablesOnBadReplies) {
  struct Case {
    std::string reply;
    bool enabled;
    bool message;
  };
  const std::vector<Case> cases = {
      {Reply("1.2.4", "a", "1.0.0", "b", "0.6.0", "c"), true, true},   // newer firmware
      {Reply("1.2.3", "a", "1.0.0", "b", "0.4.0", "c"), true, false},  // nothing newer
      {Reply("1.2.3", "a", "1.0.0", "b", "0.6.0", "c"), true, true},   // "5" is 500 < 600
      {"{\"FW_Ver\":124,\"FW_Chk\":\"a\"}", true, false},              // not a text: not newer
      {"Error: no such model", false, false},
      {"", false, false},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    WebFake one;
    one.On("/API/queryDevVer.php", ReplyOf(200, cases[i].reply));
    BTD_START_WEB_FAKE(one);
    SetDeviceVersionHost(WideSetting(one.HttpHost()));
    if (cases[i].message) {
      prompter.AnswerMessage(IDOK, Text(512));
    }
    const size_t before = prompter.messages.size();
    EXPECT_EQ(CheckFirmwareVersions(Local(u"1.2.3", u"1.0.0", u"5"), u"RK-5200KR"), cases[i].enabled) << i;
    EXPECT_EQ(prompter.messages.size() - before, cases[i].message ? 1u : 0u) << i;
  }
}

TEST_F(FirmwareUpdateTest, OnlyNewerImagesAreFetchedUnderTheModelsNames) {
  const std::string be = "bluetooth image";
  StartWith(Reply("0.0.9", "x", "1.0.0", "y", "2.0.1", Md5HexOfString(be)));
  fake.On("/public/RK-640KR/firmware/BE.BNV", ReplyOf(200, be));
  if (!Start()) {
    GTEST_SKIP() << "web fake not available";
  }
  prompter.AnswerMessage(IDOK, Text(511));
  EXPECT_TRUE(UpdateFirmware(drive.Wide(), Local(u"0.0.9", u"1.0.0", u"2.0.0"), u"RK-640KR"));
  EXPECT_EQ(FilePaths(), (std::vector<std::string>{"https /public/RK-640KR/firmware/BE.BNV"}));
  EXPECT_EQ(drive.Listing(), (std::vector<std::string>{"BE.bnv"}));
  EXPECT_EQ(drive.ReadFile("BE.bnv"), be);
}

TEST_F(FirmwareUpdateTest, Rk640KrSavesItsOwnImageNames) {
  const std::string fw = "fw image";
  const std::string bl = "bl image";
  StartWith(Reply("1.0.0", Upper(Md5HexOfString(fw)), "1.0.0", Md5HexOfString(bl), "1.0.0", "z"));
  fake.On("/public/RK-640KR/firmware/FWF.BNV", ReplyOf(200, fw));
  fake.On("/public/RK-640KR/firmware/BLF.BNV", ReplyOf(200, bl));
  if (!Start()) {
    GTEST_SKIP() << "web fake not available";
  }
  prompter.AnswerMessage(IDOK, Text(511));
  EXPECT_TRUE(UpdateFirmware(drive.Wide(), Local(u"0.9.0", u"0.9.0", u"1.0.0"), u"RK-640KR"));
  EXPECT_EQ(FilePaths(), (std::vector<std::string>{"https /public/RK-640KR/firmware/FWF.BNV",
                                                   "https /public/RK-640KR/firmware/BLF.BNV"}));
  EXPECT_EQ(drive.Listing(), (std::vector<std::string>{"BLF.bnv", "FWF.bnv"}));
}

TEST_F(FirmwareUpdateTest, MismatchAsksRetryThenCancelDeletesTheFile) {
  StartWith(Reply("1.2.4", Md5HexOfString("the right image"), "1.0.0", "y", "1.0.0", "z"));
  fake.On("/public/RK-5200KR/firmware/FW.BNV", ReplyOf(200, "a corrupted image"));
  if (!Start()) {
    GTEST_SKIP() << "web fake not available";
  }
  prompter.AnswerMessage(IDRETRY, Text(510));
  prompter.AnswerMessage(IDCANCEL, Text(510));
  prompter.AnswerMessage(IDOK, Text(509));
  EXPECT_FALSE(UpdateFirmware(drive.Wide(), Local(u"1.2.3", u"1.0.0", u"1.0.0"), u"RK-5200KR"));
  ASSERT_EQ(prompter.messages.size(), 3u);
  EXPECT_EQ(prompter.messages[0].style & MB_TYPEMASK, static_cast<unsigned>(MB_RETRYCANCEL));
  // The first download and the one of the retry.
  EXPECT_EQ(FilePaths().size(), 2u);
  EXPECT_TRUE(drive.Listing().empty());
}

TEST_F(FirmwareUpdateTest, NotFoundLeavesNothingAndOtherImagesGoOn) {
  const std::string bl = "bootloader";
  StartWith(Reply("1.2.4", "x", "1.0.1", Md5HexOfString(bl), "1.0.0", "z"));
  fake.On("/public/RK-5200MV/firmware/FW.BNV", ReplyOf(404, "not here"));
  fake.On("/public/RK-5200MV/firmware/BL.BNV", ReplyOf(200, bl));
  if (!Start()) {
    GTEST_SKIP() << "web fake not available";
  }
  prompter.AnswerMessage(IDOK, Text(511));
  EXPECT_TRUE(UpdateFirmware(drive.Wide(), Local(u"1.2.3", u"1.0.0", u"1.0.0"), u"RK-5200MV"));
  EXPECT_EQ(drive.Listing(), (std::vector<std::string>{"BL.bnv"}));
}

TEST_F(FirmwareUpdateTest, UnconfiguredServiceDownloadsNothingAndSaysUpToDate) {
  prompter.AnswerMessage(IDOK, Text(509));
  EXPECT_FALSE(UpdateFirmware(drive.Wide(), Local(u"1.2.3", u"1.0.0", u"1.0.0"), u"RK-5200KR"));
  EXPECT_TRUE(drive.Listing().empty());
}

}  // namespace
}  // namespace btd
