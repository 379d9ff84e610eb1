#include <gtest/gtest.h>

#include <QPushButton>
#include <filesystem>
#include <string>
#include <vector>

#include "base/ConvertUtf.h"
#include "base/ProductSettings.h"
#include "fakes/DriveDialogFixture.h"
#include "fakes/ScriptedPrompter.h"
#include "fakes/web/WebFake.h"
#include "platform/Prompter.h"
#include "platform/UiText.h"
#include "ui/common/UiStrings.h"
#include "ui/drive/Dlg5200KRConfig.h"
#include "ui/drive/Dlg640KRConfig.h"
#include "web/Md5Context.h"

namespace btd {
namespace {

WideString Wide(const std::string& s) { return WideString(std::u16string_view(Utf8ToUtf16(s))); }

// The firmware road of a dialog over its model row: the opening check says a newer image exists, and
// Update Firmware saves each newer one in the drive root under the model's drive name. The drive's
// version file holds AP:Ver2.1.0, BL:Ver1.0.3 and BLE:V3.0.0.
class DriveFirmwareFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = SetUiTextLoader([](unsigned id) { return LoadUiString(id); });
  }
  void TearDown() override { SetUiTextLoader(previous_); }

  template <class Dialog>
  void Run(const std::string& fw, const std::string& bl, const std::string& be, const std::string& serverPath,
           const std::string& driveFile, const std::vector<std::string>& absent) {
    const std::string image = "image for " + serverPath;
    const std::string sum = Md5HexOfString(image);
    testing::WebFakeReply version;
    version.status = 200;
    version.body = "{\"FW_Ver\":\"" + fw + "\",\"FW_Chk\":\"" + sum + "\",\"BL_Ver\":\"" + bl + "\",\"BL_Chk\":\"" +
                   sum + "\",\"BE_Ver\":\"" + be + "\",\"BE_Chk\":\"" + sum + "\"}";
    fake_.On("/API/queryDevVer.php", version);
    testing::WebFakeReply file;
    file.status = 200;
    file.body = image;
    fake_.On(serverPath, file);
    std::string why;
    ASSERT_TRUE(fake_.Start(&why)) << why;
    SetDeviceVersionHost(Wide(fake_.HttpHost()));
    SetMakerFileHost(Wide(fake_.HttpsHost()));
    SetHttpCaFile(Wide(fake_.CertFile()));
    {
      testing::ScriptedPrompter prompter;
      prompter.AnswerMessage(IDOK, LoadUiString(512));
      Dialog dialog;
      dialog.SetDriveAndLoadConfig(drive_.Root());
      dialog.EnsureInitialized();
      EXPECT_TRUE(dialog.template Control<QPushButton>(1011)->isEnabled());
      prompter.AnswerMessage(IDOK, LoadUiString(511));
      dialog.template Control<QPushButton>(1011)->click();
      EXPECT_EQ(2u, prompter.messages.size());
    }
    EXPECT_EQ(image, drive_.Drive().ReadFile(driveFile));
    for (const std::string& name : absent) {
      EXPECT_FALSE(std::filesystem::exists(drive_.Drive() / name)) << name;
    }
    std::vector<std::string> fetched;
    for (const auto& request : fake_.Requests()) {
      if (request.path != "/API/queryDevVer.php") {
        fetched.push_back(request.scheme + " " + request.path);
      }
    }
    // Opening ran the automatic assisted-GPS update first (the firmware 2.1.0 takes the second-generation
    // file, which the host does not have), then the update fetched the one newer image.
    EXPECT_EQ((std::vector<std::string>{"https /public/AGPS/EPO2/MTK7d.EPO", "https " + serverPath}), fetched);
    EXPECT_FALSE(std::filesystem::exists(drive_.Drive() / "MTK7d.EPO"));
  }

  testing::DriveDialogFixture drive_;
  testing::WebFake fake_;
  UiTextLoader previous_;
};

TEST_F(DriveFirmwareFlowTest, Rk5200KRFetchesItsFirmwareImage) {
  Run<Dlg5200KRConfig>("2.1.1", "1.0.3", "3.0.0", "/public/RK-5200KR/firmware/FW.BNV", "FW.bnv", {"BL.bnv", "BE.bnv"});
}

TEST_F(DriveFirmwareFlowTest, Rk640KRFetchesItsOwnFirmwareName) {
  Run<Dlg640KRConfig>("2.1.1", "1.0.3", "3.0.0", "/public/RK-640KR/firmware/FWF.BNV", "FWF.bnv", {"FW.bnv", "BLF.bnv"});
}

TEST_F(DriveFirmwareFlowTest, Rk640KRBluetoothImageKeepsTheSharedName) {
  Run<Dlg640KRConfig>("2.1.0", "1.0.3", "3.0.1", "/public/RK-640KR/firmware/BE.BNV", "BE.bnv", {"FWF.bnv", "BLF.bnv"});
}

}  // namespace
}  // namespace btd
