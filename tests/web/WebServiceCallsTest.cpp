#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/ConvertUtf.h"
#include "base/ProductSettings.h"
#include "fakes/TempSettingsRoot.h"
#include "fakes/web/WebFake.h"
#include "web/MultipartReader.h"
#include "web/WebReplies.h"
#include "web/WebServiceCalls.h"

namespace btd {
namespace {

using testing::MultipartBoundary;
using testing::MultipartPart;
using testing::ParseMultipart;
using testing::WebFake;
using testing::WebFakeReply;
using testing::WebFakeRequest;

WideString CallsW(const std::string& utf8) { return WideString(std::u16string_view(Utf8ToUtf16(utf8))); }

WebFakeReply Reply(int status, const std::string& body, const std::string& type = "application/json") {
  WebFakeReply r;
  r.status = status;
  r.body = body;
  r.headers = {{"Content-Type", type}};
  return r;
}

std::vector<MultipartPart> Parts(const WebFakeRequest& r) {
  return ParseMultipart(r.body, MultipartBoundary(r.Header("Content-Type")));
}

std::vector<std::string> Names(const std::vector<MultipartPart>& parts) {
  std::vector<std::string> names;
  for (const MultipartPart& p : parts) {
    names.push_back(p.name);
  }
  return names;
}

const char kVersionJson[] =
    "{\"FW_Ver\":\"1.2.4\",\"FW_Chk\":\"0CC175B9C0F1B6A831C399E269772661\",\"BL_Ver\":\"2.0.0\","
    "\"BL_Chk\":\"d41d8cd98f00b204e9800998ecf8427e\",\"BE_Ver\":\"3.1.0\",\"BE_Chk\":\"ABC\"}";

class WebServiceCallsTest : public ::testing::Test {
 protected:
  void PointHostsAtFake() {
    ASSERT_TRUE(SetPageUploadHost(CallsW(fake.HttpHost())));
    ASSERT_TRUE(SetDeviceVersionHost(CallsW(fake.HttpHost())));
    ASSERT_TRUE(SetPhotoShareHost(CallsW(fake.HttpHost())));
    ASSERT_TRUE(SetGraphApiHost(CallsW(fake.HttpsHost())));
    ASSERT_TRUE(SetHttpCaFile(CallsW(fake.CertFile())));
  }
  TempSettingsRoot settings;
  WebFake fake;
};

TEST_F(WebServiceCallsTest, UploadHtmlFileSendsIdTypeThenThePage) {
  fake.On("/Relaymark/api/KRN/uploadHtmlFile.php", Reply(200, "{\"error_type\":\"0\",\"project_id\":\"p123\"}"));
  BTD_START_WEB_FAKE(fake);
  PointHostsAtFake();
  fake.Folder().WriteFile("preview.htm", "<html>map</html>");
  WideString reply;
  ASSERT_EQ(UploadHtmlFile(u"trailDesk", u"id-42", CallsW((fake.Folder() / "preview.htm").string()), reply), 0);
  WideString projectId;
  ASSERT_TRUE(ReadUploadReply(reply, &projectId));
  EXPECT_EQ(projectId.str(), u"p123");

  auto requests = fake.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].scheme, "http");
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/Relaymark/api/KRN/uploadHtmlFile.php");
  auto parts = Parts(requests[0]);
  EXPECT_EQ(Names(parts), (std::vector<std::string>{"proj_id", "proj_type", "file"}));
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].data, "id-42");
  EXPECT_EQ(parts[1].data, "trailDesk");
  EXPECT_EQ(parts[2].filename, "preview.htm");
  EXPECT_EQ(parts[2].contentType, "text/html");
  EXPECT_EQ(parts[2].data, "<html>map</html>");
}

TEST_F(WebServiceCallsTest, QueryDeviceVersionSendsFiveFieldsInOrder) {
  fake.On("/API/queryDevVer.php", Reply(200, kVersionJson));
  BTD_START_WEB_FAKE(fake);
  PointHostsAtFake();
  WideString reply;
  ASSERT_EQ(QueryDeviceVersion(reply, u"RK-5200KR", u"SN0001", u"1.0.0", u"", u"1.2.3"), 0);
  EXPECT_EQ(reply.str(), CallsW(kVersionJson).str());
  DeviceVersionReply versions;
  ASSERT_TRUE(ReadDeviceVersionReply(reply, &versions));
  EXPECT_TRUE(versions.firmware.known);
  EXPECT_EQ(versions.firmware.version.str(), u"1.2.4");
  EXPECT_EQ(versions.firmware.checksum.str(), u"0CC175B9C0F1B6A831C399E269772661");
  EXPECT_EQ(versions.bootloader.version.str(), u"2.0.0");
  EXPECT_EQ(versions.bluetooth.checksum.str(), u"ABC");

  auto requests = fake.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/API/queryDevVer.php");
  auto parts = Parts(requests[0]);
  EXPECT_EQ(Names(parts), (std::vector<std::string>{"model", "SN", "fw_ver", "bl_ver", "be_ver"}));
  ASSERT_EQ(parts.size(), 5u);
  EXPECT_EQ(parts[0].data, "RK-5200KR");
  EXPECT_EQ(parts[1].data, "SN0001");
  EXPECT_EQ(parts[2].data, "1.2.3");
  EXPECT_EQ(parts[3].data, "1.0.0");
  EXPECT_EQ(parts[4].data, "");  // always sent, empty or not
}

TEST_F(WebServiceCallsTest, QueryDeviceVersionJudgesTheReplyText) {
  struct Case {
    const char* path;
    WebFakeReply reply;
    int32_t result;
    bool parses;
  };
  const std::vector<Case> cases = {
      {"/ok", Reply(200, kVersionJson), 0, true},
      // The reader stops after the object, so the trailing text goes unnoticed there: the call's own
      // search is what refuses it.
      {"/error-late", Reply(200, "{\"x\":1} Error: unknown model"), 2, true},
      {"/error-only", Reply(200, "Error:"), 2, false},
      {"/lower", Reply(200, "error: lower case is no error"), 0, false},
      {"/not-json", Reply(200, "<html>maintenance</html>", "text/html"), 0, false},
      {"/gone", Reply(404, "<html>404 Not Found</html>", "text/html"), 0, false},
  };
  for (const Case& c : cases) {
    WebFake one;
    one.On("/API/queryDevVer.php", c.reply);
    BTD_START_WEB_FAKE(one);
    ASSERT_TRUE(SetDeviceVersionHost(CallsW(one.HttpHost())));
    WideString reply;
    EXPECT_EQ(QueryDeviceVersion(reply, u"RK-640KR", u"1", u"2", u"3", u"4"), c.result) << c.path;
    EXPECT_EQ(reply.str(), CallsW(c.reply.body).str()) << c.path;  // handed back whole in every case
    DeviceVersionReply versions;
    EXPECT_EQ(ReadDeviceVersionReply(reply, &versions), c.parses) << c.path;
  }
}

// A version service whose reply never ends, each piece a valid answer: the call fails at the size
// limit and hands back nothing, so no caller reads a first answer out of a cut reply.
TEST_F(WebServiceCallsTest, AnEndlessVersionReplyFailsWithNothingHandedBack) {
  WebFakeReply endless = Reply(200, kVersionJson);
  endless.endlessBytes = 64ll << 20;
  fake.On("/API/queryDevVer.php", endless);
  BTD_START_WEB_FAKE(fake);
  ASSERT_TRUE(SetDeviceVersionHost(CallsW(fake.HttpHost())));
  WideString reply(u"stale");
  EXPECT_EQ(QueryDeviceVersion(reply, u"RK-640KR", u"1", u"2", u"3", u"4"), 2);
  EXPECT_TRUE(reply.IsEmpty());
  DeviceVersionReply versions;
  EXPECT_FALSE(ReadDeviceVersionReply(reply, &versions));
  const long long sent = fake.BodyBytesSent(0, 30);
  ASSERT_GT(sent, 0);
  EXPECT_LT(sent, endless.endlessBytes / 2);
}

TEST_F(WebServiceCallsTest, FailedExchangeGivesTwoWithWhatArrived) {
  ASSERT_TRUE(SetDeviceVersionHost(u"127.0.0.1:1"));  // nothing listens there
  WideString reply(u"stale");
  EXPECT_EQ(QueryDeviceVersion(reply, u"m", u"s", u"b", u"e", u"f"), 2);
  EXPECT_TRUE(reply.IsEmpty());
}

TEST_F(WebServiceCallsTest, UnconfiguredOrMalformedHostSendsNothing) {
  fake.On("/API/queryDevVer.php", Reply(200, kVersionJson));
  BTD_START_WEB_FAKE(fake);
  fake.Folder().WriteFile("p.jpg", "jpeg");
  const WideString photo = CallsW((fake.Folder() / "p.jpg").string());
  const std::vector<std::function<int32_t(WideString&)>> calls = {
      [&](WideString& r) { return UploadHtmlFile(u"t", u"i", photo, r); },
      [](WideString& r) { return QueryDeviceVersion(r, u"m", u"s", u"b", u"e", u"f"); },
      [](WideString& r) { return GraphGetMe(u"tok", r); },
      [](WideString& r) { return GraphGetObject(u"1", u"tok", r); },
      [&](WideString& r) { return GraphUploadPhoto(u"1", u"tok", photo, u"m", r); },
      [](WideString& r) { return GraphPostToFeed(u"tok", u"m", u"l", u"n", u"d", r); },
      [](WideString& r) { return PhotoShareRequestHtmlLink(r); },
      [&](WideString& r) { return PhotoShareUploadMapFile(u"u", u"l", u"p", u"c", u"e", u"i", photo, u"h", r); },
      [](WideString& r) { return PhotoShareUploadPictureLink(u"l", u"p", r); },
      [](WideString& r) { return PhotoShareUpdateProject(u"f", u"l", u"n", u"d", u"p", r); },
      [](WideString& r) { return PhotoShareDeleteProject(u"p", u"u", r); },
  };
  const std::vector<std::string> hosts = {"", fake.HttpHost() + "/evil?", "user@" + fake.HttpHost(),
                                          fake.HttpHost() + " x", fake.HttpHost() + "#"};
  for (const std::string& host : hosts) {
    ASSERT_TRUE(SetPageUploadHost(CallsW(host)));
    ASSERT_TRUE(SetDeviceVersionHost(CallsW(host)));
    ASSERT_TRUE(SetGraphApiHost(CallsW(host)));
    ASSERT_TRUE(SetPhotoShareHost(CallsW(host)));
    for (size_t i = 0; i < calls.size(); ++i) {
      WideString reply(u"stale");
      EXPECT_EQ(calls[i](reply), 2) << "call " << i << " host '" << host << "'";
      EXPECT_TRUE(reply.IsEmpty()) << "call " << i;
    }
  }
  EXPECT_TRUE(fake.Requests().empty());
}

TEST_F(WebServiceCallsTest, GraphCallsGoOverVerifiedTlsWithEncodedTokens) {
  fake.On("/v2.6/me", Reply(200, "{\"id\":\"7\"}"));
  fake.On("/v2.6/me/feed", Reply(200, "{\"id\":\"7_1\"}"));
  fake.On("/v2.6/me/albums", Reply(200, "{\"id\":\"a1\"}"));
  fake.On("/v2.6/a1/photos", Reply(200, "{\"id\":\"ph\"}"));
  fake.On("/v2.6/42_7", Reply(200, "{\"name\":\"x\"}"));
  BTD_START_WEB_FAKE(fake);
  PointHostsAtFake();
  fake.Folder().WriteFile("photo.jpg", std::string("\xff\xd8\xff\xe0jpeg", 8));
  WideString reply;
  ASSERT_EQ(GraphGetMe(u"EAAB-tok.en_9", reply), 0);
  EXPECT_EQ(reply.str(), u"{\"id\":\"7\"}");
  ASSERT_EQ(GraphGetMe(u"a&b=c/d", reply), 0);
  ASSERT_EQ(GraphGetObject(u"42_7", u"t", reply), 0);
  ASSERT_EQ(GraphPostToFeed(u"t", u"hello", u"", u"name", u"", reply), 0);
  ASSERT_EQ(GraphCreateMyAlbum(u"t", u"Trip", u"", reply), 0);
  ASSERT_EQ(GraphUploadPhoto(u"a1", u"t", CallsW((fake.Folder() / "photo.jpg").string()), u"", reply), 0);

  auto requests = fake.Requests();
  ASSERT_EQ(requests.size(), 6u);
  for (const WebFakeRequest& r : requests) {
    EXPECT_EQ(r.scheme, "https") << r.path;
  }
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, "/v2.6/me?access_token=EAAB-tok.en_9");
  EXPECT_EQ(requests[1].path, "/v2.6/me?access_token=a%26b%3Dc%2Fd");
  EXPECT_EQ(requests[2].path, "/v2.6/42_7?access_token=t");
  EXPECT_EQ(requests[3].path, "/v2.6/me/feed?debug=all&access_token=t");
  EXPECT_EQ(Names(Parts(requests[3])), (std::vector<std::string>{"message", "name"}));
  EXPECT_EQ(requests[4].path, "/v2.6/me/albums?access_token=t");
  EXPECT_EQ(Names(Parts(requests[4])), (std::vector<std::string>{"name"}));
  EXPECT_EQ(requests[5].path, "/v2.6/a1/photos?debug=all&access_token=t");
  auto photo = Parts(requests[5]);
  ASSERT_EQ(Names(photo), (std::vector<std::string>{"file"}));  // no empty message, always the file
  EXPECT_EQ(photo[0].contentType, "img/jpeg");
  EXPECT_EQ(photo[0].data, std::string("\xff\xd8\xff\xe0jpeg", 8));
}

TEST_F(WebServiceCallsTest, AlbumCallsKeepTheReplyUnlessTheyWork) {
  fake.On("/v2.6/o9/albums", Reply(200, "{\"id\":\"new\"}"));
  BTD_START_WEB_FAKE(fake);
  PointHostsAtFake();
  WideString reply(u"kept");
  ASSERT_TRUE(SetHttpCaFile(u""));  // the fake is untrusted now: the exchange fails
  EXPECT_EQ(GraphCreateAlbum(u"o9", u"t", u"n", u"m", reply), 2);
  EXPECT_EQ(GraphCreateMyAlbum(u"t", u"n", u"m", reply), 2);
  EXPECT_EQ(reply.str(), u"kept");
  WideString other(u"replaced");
  EXPECT_EQ(GraphGetMe(u"t", other), 2);
  EXPECT_TRUE(other.IsEmpty());
  ASSERT_TRUE(SetHttpCaFile(CallsW(fake.CertFile())));
  EXPECT_EQ(GraphCreateAlbum(u"o9", u"t", u"n", u"m", reply), 0);
  EXPECT_EQ(reply.str(), u"{\"id\":\"new\"}");
  auto requests = fake.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(Names(Parts(requests[0])), (std::vector<std::string>{"name", "message"}));
}

TEST_F(WebServiceCallsTest, PhotoShareCallsUseTheirScriptsAndSkipEmptyFields) {
  BTD_START_WEB_FAKE(fake);
  PointHostsAtFake();
  fake.Folder().WriteFile("map.htm", "m");
  WideString reply;
  EXPECT_EQ(PhotoShareRequestHtmlLink(reply), 0);
  EXPECT_EQ(reply.str(), u"Not Found");  // the fake's 404 page is a completed exchange
  EXPECT_EQ(PhotoShareUploadMapFile(u"u1", u"", u"Trail", u"", u"a@b.c", u"",
                                    CallsW((fake.Folder() / "map.htm").string()), u"2", reply),
            0);
  EXPECT_EQ(PhotoShareUploadPictureLink(u"", u"pic", reply), 0);
  EXPECT_EQ(PhotoShareUpdateProject(u"f", u"g", u"", u"d", u"", reply), 0);
  EXPECT_EQ(PhotoShareDeleteProject(u"p", u"", reply), 0);
  auto requests = fake.Requests();
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, "/facebookApp/api_v3/requestHtmlLink.php");
  EXPECT_EQ(requests[1].path, "/facebookApp/api_v3/uploadGMapFile.php");
  EXPECT_EQ(Names(Parts(requests[1])), (std::vector<std::string>{"fbUserId", "prodName", "email", "htmlVer", "file"}));
  EXPECT_EQ(requests[2].path, "/facebookApp/api_v3/uploadPictureLink.php");
  EXPECT_EQ(Names(Parts(requests[2])), (std::vector<std::string>{"pictureLink"}));
  EXPECT_EQ(requests[3].path, "/facebookApp/api_v3/updateProject.php");
  EXPECT_EQ(Names(Parts(requests[3])), (std::vector<std::string>{"fbPostId", "gmapFileLink", "description"}));
  EXPECT_EQ(requests[4].path, "/facebookApp/api_v3/deleteProject.php");
  EXPECT_EQ(Names(Parts(requests[4])), (std::vector<std::string>{"projectID"}));
}

}  // namespace
}  // namespace btd
