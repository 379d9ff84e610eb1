/*
 * Downloads from a local fake web server into a scratch folder and checks what stands at the
 * target path afterwards. The fixture registers the replies and shortens the time limits; each
 * test then starts the fake, asks it for the addresses and calls DownloadUrlToFile. Success must
 * replace the target with the exact body, while failure must fill in an error and leave the folder
 * as it was. The fake's record of requests shows how far a refused download got.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "fakes/ScopedHook.h"
#include "fakes/web/WebFake.h"
#include "platform/UiYield.h"
#include "platform/UrlDownload.h"

namespace btd {
namespace {

using testing::WebFake;
using testing::WebFakeReply;

WebFakeReply Body(int status, const std::string& body) {
  WebFakeReply r;
  r.status = status;
  r.body = body;
  r.headers = {{"Content-Type", "application/octet-stream"}};
  return r;
}

WebFakeReply Redirect(const std::string& location) {
  WebFakeReply r = Body(302, "moved");
  r.headers.push_back({"Location", location});
  return r;
}

// GoogleTest builds a new fixture for each test, so a test may change limits or add replies
// without affecting the others.
class UrlDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string image;
    // The i / 251 term keeps the 256-byte blocks from being equal: byte 0 is 0, but byte 256 is
    // (1792 + 1) & 0xff = 1. A block lost, doubled or out of order therefore shows in the
    // comparison. The zero bytes also catch a body handled as a C string.
    for (int i = 0; i < 300000; ++i) {
      image += static_cast<char>((i * 7 + i / 251) & 0xff);
    }
    image_ = image;
    fake.On("/public/RK-5200KR/firmware/FW.BNV", Body(200, image_));
    fake.On("/missing", Body(404, "<html>404 Not Found</html>"));
    fake.On("/empty", Body(200, ""));
    WebFakeReply stall = Body(200, "half of it|the rest");
    stall.stallAfterHeadersSeconds = 20;
    fake.On("/stall", stall);
    WebFakeReply cut = Body(200, "only part of the body");
    // The reply declares 5000 bytes but carries 21, so the status is 200 and only the length tells
    // that the body is incomplete.
    cut.declaredLength = 5000;
    fake.On("/cut", cut);
    fake.On("/to-https", Redirect("https://127.0.0.1:{https_port}/public/RK-5200KR/firmware/FW.BNV"));
    fake.On("/to-http", Redirect("http://127.0.0.1:{http_port}/public/RK-5200KR/firmware/FW.BNV"));
    limits.caFile = fake.CertFile();
    // One second is far below the 20 seconds that /stall waits, so the low-speed limit ends that
    // download, not the server.
    limits.lowSpeedTimeSeconds = 1;
    limits.connectTimeoutSeconds = 5;
  }
  std::string Target() const { return (fake.Folder() / "drive" / "FW.bnv").string(); }

  WebFake fake;
  HttpTransferLimits limits;
  std::string image_;
};

TEST_F(UrlDownloadTest, WholeBodyReplacesTheTargetAndNothingElseIsLeft) {
  BTD_START_WEB_FAKE(fake);
  fake.Folder().WriteFile("drive/FW.bnv", "old image");
  std::string error;
  ASSERT_TRUE(DownloadUrlToFile(fake.HttpsUrl("/public/RK-5200KR/firmware/FW.BNV"), Target(), limits, &error)) << error;
  EXPECT_EQ(fake.Folder().ReadFile("drive/FW.bnv"), image_);
  // The exact listing also catches a temporary file left beside the target.
  EXPECT_EQ(fake.Folder().Listing("drive"), std::vector<std::string>{"FW.bnv"});
  struct stat st {};
  ASSERT_EQ(stat(Target().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(UrlDownloadTest, FailuresLeaveNoFileAndKeepAnOldOne) {
  BTD_START_WEB_FAKE(fake);
  fake.Folder().MakeDir("drive");
  struct Case {
    std::string url;
    const char* what;
  };
  const std::vector<Case> cases = {
      {fake.HttpsUrl("/missing"), "404"},
      {fake.HttpsUrl("/empty"), "empty body"},
      {fake.HttpsUrl("/cut"), "cut-off body"},
      {fake.HttpsUrl("/stall"), "stall"},
      {fake.HttpsUrl("/to-http"), "redirect to http"},
      {"http://127.0.0.1:1/x", "nothing listening"},
      {"file:///etc/hostname", "file scheme"},
  };
  // The round without an old file has to come first, because the other round leaves FW.bnv in the
  // folder and the check for an empty listing would then fail.
  for (bool withOld : {false, true}) {
    for (const Case& c : cases) {
      if (withOld) {
        fake.Folder().WriteFile("drive/FW.bnv", "old image");
      }
      std::string error;
      const auto start = std::chrono::steady_clock::now();
      EXPECT_FALSE(DownloadUrlToFile(c.url, Target(), limits, &error)) << c.what;
      // Six seconds leaves room for the 5-second connect limit, yet fails a download that sits out
      // the 20-second stall.
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6)) << c.what;
      EXPECT_FALSE(error.empty()) << c.what;
      if (withOld) {
        EXPECT_EQ(fake.Folder().Listing("drive"), std::vector<std::string>{"FW.bnv"}) << c.what;
        EXPECT_EQ(fake.Folder().ReadFile("drive/FW.bnv"), "old image") << c.what;
      } else {
        EXPECT_TRUE(fake.Folder().Listing("drive").empty()) << c.what;
      }
    }
  }
}

TEST_F(UrlDownloadTest, RedirectsAreFollowedToHttpsOnly) {
  BTD_START_WEB_FAKE(fake);
  fake.Folder().MakeDir("drive");
  std::string error;
  ASSERT_TRUE(DownloadUrlToFile(fake.HttpUrl("/to-https"), Target(), limits, &error)) << error;
  EXPECT_EQ(fake.Folder().ReadFile("drive/FW.bnv"), image_);
  // With the first result gone, a file found after the next call could only come from the refused
  // redirect.
  std::filesystem::remove(Target());
  EXPECT_FALSE(DownloadUrlToFile(fake.HttpsUrl("/to-http"), Target(), limits, &error));
  EXPECT_FALSE(fake.Folder().Exists("drive/FW.bnv"));
  auto requests = fake.Requests();
  // The three are /to-https, the image it leads to, and /to-http; following the last redirect
  // would add a fourth.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].scheme, "https");
  EXPECT_EQ(requests[2].path, "/to-http");  // the http address it pointed at was never asked for
}

TEST_F(UrlDownloadTest, UntrustedCertificateIsRefused) {
  BTD_START_WEB_FAKE(fake);
  fake.Folder().MakeDir("drive");
  // Without the fake's own certificate file nothing vouches for its certificate, so the TLS
  // handshake fails before a request is sent.
  limits.caFile.clear();
  std::string error;
  EXPECT_FALSE(DownloadUrlToFile(fake.HttpsUrl("/public/RK-5200KR/firmware/FW.BNV"), Target(), limits, &error));
  EXPECT_TRUE(fake.Folder().Listing("drive").empty());
  EXPECT_TRUE(fake.Requests().empty());
}

TEST_F(UrlDownloadTest, WaitingLetsTheWindowsBreathe) {
  BTD_START_WEB_FAKE(fake);
  fake.Folder().MakeDir("drive");
  // Declared before the hook, which holds a reference to it, so that the counter outlives the
  // hook.
  int yields = 0;
  testing::ScopedHook previous(SetUiYieldHook, [&yields] { ++yields; });
  std::string error;
  EXPECT_FALSE(DownloadUrlToFile(fake.HttpsUrl("/stall"), Target(), limits, &error));
  // The number of yields depends on timing, so the test asks for at least one.
  EXPECT_GE(yields, 1);
}

// A download streams to its temporary file up to the limit of its kind: a file of exactly the limit
// arrives, an endless body fails once it passes the limit, with no file left and an old one kept,
// and the server is stopped long before it would stop sending.
TEST_F(UrlDownloadTest, BodiesPastTheLimitFailAndLeaveNothing) {
  const long long endless = 64ll << 20;
  WebFakeReply endlessReply = Body(200, "EPO-bytes");
  endlessReply.endlessBytes = endless;
  fake.On("/endless", endlessReply);
  BTD_START_WEB_FAKE(fake);
  fake.Folder().WriteFile("drive/FW.bnv", "old image");

  // The limit is inclusive: 300000 bytes pass at a limit of 300000 and fail below at 299999.
  limits.maxBodyBytes = image_.size();
  std::string error;
  ASSERT_TRUE(DownloadUrlToFile(fake.HttpsUrl("/public/RK-5200KR/firmware/FW.BNV"), Target(), limits, &error)) << error;
  EXPECT_EQ(fake.Folder().ReadFile("drive/FW.bnv"), image_);

  fake.Folder().WriteFile("drive/FW.bnv", "old image");
  limits.maxBodyBytes = image_.size() - 1;
  EXPECT_FALSE(DownloadUrlToFile(fake.HttpsUrl("/public/RK-5200KR/firmware/FW.BNV"), Target(), limits, &error));
  EXPECT_NE(error.find("larger"), std::string::npos) << error;
  EXPECT_EQ(fake.Folder().ReadFile("drive/FW.bnv"), "old image");

  limits.maxBodyBytes = 268800;
  // Cleared so that the word found below comes from this call and not from the one before.
  error.clear();
  EXPECT_FALSE(DownloadUrlToFile(fake.HttpsUrl("/endless"), Target(), limits, &error));
  EXPECT_NE(error.find("larger"), std::string::npos) << error;
  EXPECT_EQ(fake.Folder().ReadFile("drive/FW.bnv"), "old image");
  EXPECT_EQ(fake.Folder().Listing("drive"), std::vector<std::string>{"FW.bnv"});
  const long long sent = fake.BodyBytesSent(2, 30);
  ASSERT_GT(sent, 0);
  // Data already in socket buffers can push the count past the 268800-byte limit, so the bound is
  // a loose 32 MiB, half of what the server would send.
  EXPECT_LT(sent, endless / 2);
}

TEST_F(UrlDownloadTest, MissingTargetFolderFails) {
  BTD_START_WEB_FAKE(fake);
  std::string error;
  EXPECT_FALSE(DownloadUrlToFile(fake.HttpsUrl("/public/RK-5200KR/firmware/FW.BNV"),
                                 (fake.Folder() / "no-drive" / "FW.bnv").string(), limits, &error));
  EXPECT_FALSE(error.empty());
  // An unusable target is noticed before the server is asked for anything.
  EXPECT_TRUE(fake.Requests().empty());
}

}  // namespace
}  // namespace btd
