// "Show on Map...": the page upload against the web fake and what the desktop is asked to open.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

#include "base/ConvertUtf.h"
#include "base/ProductSettings.h"
#include "base/PtrList.h"
#include "fakes/FakeProgressClock.h"
#include "fakes/web/WebFake.h"
#include "fakes/web/WebFakeHosts.h"
#include "platform/DesktopOpener.h"
#include "store/ProjectMgr.h"
#include "store/krnLine_C.h"
#include "store/krnProject_C.h"
#include "ui/UiProjectFixture.h"
#include "ui/grids/CTrackObjGridListWnd.h"
#include "ui/main/CroamFolio_prjDlg.h"
#include "ui/main/ShowOnMapCommand.h"
#include "ui/progress/ProgressWindow.h"
#include "web/MultipartReader.h"

namespace btd {
namespace {

using testing::MultipartBoundary;
using testing::MultipartPart;
using testing::ParseMultipart;
using testing::WebFake;
using testing::WebFakeReply;

// The fake answers on this path, and the request's path is compared with it whole, leading slash
// included.
constexpr char kUploadPath[] = "/Relaymark/api/KRN/uploadHtmlFile.php";

// The assignment replaces the whole header list of the reply, so Content-Type is the one header
// set here. A body that is not JSON goes out under the same type.
WebFakeReply Json(const std::string& body, int status = 200) {
  WebFakeReply r = testing::ReplyOf(status, body);
  r.headers = {{"Content-Type", "application/json"}};
  return r;
}

// Runs the command with nothing leaving the test: the page goes to a local fake, addresses to open
// are collected in opened_, and the page folders land in the scratch root.
class ShowOnMapTest : public testing::UiProjectFixture {
 protected:
  void SetUp() override {
    UiProjectFixture::SetUp();
    // Each run leaves its page folder behind: here, in the test's own scratch root.
    root_.MakeDir("tmp");
    // An unset TMPDIR and an empty one are both kept as an empty string, and TearDown unsets the
    // variable for either.
    const char* tmp = std::getenv("TMPDIR");
    savedTmp_ = tmp != nullptr ? tmp : "";
    ::setenv("TMPDIR", (root_ / "tmp").string().c_str(), 1);
    // Returning true reports the address as opened. The lambda holds this, so TearDown has to put
    // the previous opener back before the fixture is destroyed.
    previousOpener_ = SetDesktopOpener([this](const std::string& target) {
      opened_.push_back(target);
      return true;
    });
    // The upload host is not set here: each test that wants one sets it after starting its fake,
    // and UnconfiguredServicesOpenNothing needs it still missing.
    ASSERT_TRUE(SetWebAppHost(u"webapp.test"));
    ASSERT_TRUE(SetUserPageHost(u"pages.test:8443"));
  }
  void TearDown() override {
    if (savedTmp_.empty()) {
      ::unsetenv("TMPDIR");
    } else {
      ::setenv("TMPDIR", savedTmp_.c_str(), 1);
    }
    SetDesktopOpener(previousOpener_);
    UiProjectFixture::TearDown();
  }
  // Call it after BTD_START_WEB_FAKE, as the tests here do. A failed ASSERT leaves only this
  // helper, and the test itself runs on.
  void PointUploadAtFake() { ASSERT_TRUE(SetPageUploadHost(testing::WideSetting(fake_.HttpHost()))); }
  // Splits the body of the latest request by the boundary named in its own Content-Type. Without a
  // request the result is empty, so a caller's check of the part count fails before any part is
  // indexed.
  std::vector<MultipartPart> LastParts() {
    auto requests = fake_.Requests();
    if (requests.empty()) {
      return {};
    }
    return ParseMultipart(requests.back().body, MultipartBoundary(requests.back().Header("Content-Type")));
  }

  WebFake fake_;
  std::vector<std::string> opened_;
  DesktopOpenFn previousOpener_;
  std::string savedTmp_;
};

// An empty track list is no error: the page is still built, uploaded and opened. The id in the
// reply mixes capitals, small letters, digits, an underscore and a hyphen.
TEST_F(ShowOnMapTest, GoodReplyOpensTheStoredPage) {
  fake_.On(kUploadPath, Json(R"({"error_type":"0","project_id":"Ab_12-x"})"));
  BTD_START_WEB_FAKE(fake_);
  PointUploadAtFake();
  PtrList none;
  EXPECT_TRUE(ShowOnMapCommand(none));
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0], "https://pages.test:8443/Relaymark/userData/KRN/trailDesk/Ab_12-x.html");

  auto requests = fake_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, kUploadPath);
  auto parts = LastParts();
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].name, "proj_id");
  // stol alone would let leading zeros or trailing text pass. Turning the number back into text
  // catches them: "007" reads as 7, which prints as "7" and differs.
  const long id = std::stol(parts[0].data);
  EXPECT_GE(id, 1);
  EXPECT_LE(id, 1000000);
  EXPECT_EQ(std::to_string(id), parts[0].data) << "plain decimal";
  EXPECT_EQ(parts[1].name, "proj_type");
  EXPECT_EQ(parts[1].data, "trailDesk");
  EXPECT_EQ(parts[2].name, "file");
  EXPECT_EQ(parts[2].filename, "preview.htm");
  EXPECT_EQ(parts[2].contentType, "text/html");
  // rfind from position 0 can match only at the start, so the UTF-8 byte order mark has to be the
  // very first bytes of the page, with the doctype right behind it.
  EXPECT_EQ(parts[2].data.rfind("\xEF\xBB\xBF<!DOCTYPE html PUBLIC", 0), 0u);
  EXPECT_NE(parts[2].data.find("var gvoaLines = [];\r\n"), std::string::npos) << "no ticked track";
  // The script's address is built on the web app host set in SetUp, not on the host that takes the
  // upload.
  EXPECT_NE(parts[2].data.find("https://webapp.test/KRN/webApp/V1/WQO_prj/web/js/gmapV3/gmapviewV3.js"),
            std::string::npos);
  // The uploaded bytes are the page left in its own new folder.
  std::vector<std::string> folders;
  // The new folder's name is not known beforehand, so it is found by the page inside it. Exactly
  // one may match.
  for (const std::string& name : root_.Listing("tmp")) {
    if (root_.Exists("tmp/" + name + "/preview.htm")) {
      folders.push_back(name);
    }
  }
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(root_.ReadFile("tmp/" + folders[0] + "/preview.htm"), parts[2].data);
}

TEST_F(ShowOnMapTest, FailureRepliesOpenNothing) {
  // Each reply is served in turn under its own run of the command.
  const std::vector<std::pair<std::string, int>> replies = {
      {R"({"error_type":"1","project_id":"abc"})", 200},
      {R"({"error_type":0,"project_id":"abc"})", 200},
      {R"({"error_type":"0"})", 200},
      {R"({"error_type":"0","project_id":42})", 200},
      {R"({"error_type":"0","project_id":"../../evil"})", 200},
      {R"({"error_type":"0","project_id":"a b"})", 200},
      {R"({"error_type":"0","project_id":"x?y=1#z"})", 200},
      {R"({"error_type":"0","project_id":"@evil.example"})", 200},
      {R"({"error_type":"0","project_id":""})", 200},
      {R"({"error_type":"0","project_id":"caf\u00e9"})", 200},
      {"<html>Service down</html>", 503},
      {"", 200},
  };
  for (const auto& [body, status] : replies) {
    // A fresh fake for each reply starts its request list at zero, so the count of 1 shows that
    // this run did upload and did not try again, even after the 503.
    WebFake fake;
    fake.On(kUploadPath, Json(body, status));
    BTD_START_WEB_FAKE(fake);
    ASSERT_TRUE(SetPageUploadHost(testing::WideSetting(fake.HttpHost())));
    PtrList none;
    EXPECT_FALSE(ShowOnMapCommand(none)) << body;
    EXPECT_EQ(fake.Requests().size(), 1u) << body;
  }
  // The streamed front() is evaluated only when the check fails, and then the list has an element.
  EXPECT_TRUE(opened_.empty()) << opened_.front();
}

// The count of requests tells the cases apart. Without an upload host nothing is sent; with a bad
// user-page host the upload still goes out and only the opening is refused, so two such runs make
// 2.
TEST_F(ShowOnMapTest, UnconfiguredServicesOpenNothing) {
  fake_.On(kUploadPath, Json(R"({"error_type":"0","project_id":"p1"})"));
  BTD_START_WEB_FAKE(fake_);
  PtrList none;
  EXPECT_FALSE(ShowOnMapCommand(none)) << "no upload host";
  EXPECT_TRUE(fake_.Requests().empty());
  PointUploadAtFake();
  ASSERT_TRUE(SetUserPageHost(u""));
  EXPECT_FALSE(ShowOnMapCommand(none)) << "no user-page host";
  ASSERT_TRUE(SetUserPageHost(u"pages.test/evil?"));
  EXPECT_FALSE(ShowOnMapCommand(none)) << "a host setting that is not a host";
  EXPECT_EQ(fake_.Requests().size(), 2u);
  EXPECT_TRUE(opened_.empty());
}

// A refused id gives an empty address instead of an escaped one: even "a%2e", already
// percent-encoded, is turned down.
TEST_F(ShowOnMapTest, UserPageAddressTakesOnlyPlainIds) {
  EXPECT_EQ(UserPageAddress(kMapProjectType, u"p-1_Z").toString().toStdString(),
            "https://pages.test:8443/Relaymark/userData/KRN/trailDesk/p-1_Z.html");
  for (const char16_t* bad : {u"", u"a/b", u"..", u"a%2e", u"a\u00e9", u"a\nb", u"a:b", u"a b"}) {
    EXPECT_TRUE(UserPageAddress(kMapProjectType, bad).isEmpty()) << Utf16ToUtf8(bad);
  }
}

// The draws are random, so a few repeats are tolerated: more than 15 distinct values among 20
// allows up to four. unique drops only neighbours that are equal, hence the sort before it.
TEST_F(ShowOnMapTest, PageIdsAreDecimalsInRangeAndDifferAcrossDraws) {
  std::vector<std::u16string> ids;
  for (int i = 0; i < 20; ++i) {
    const WideString id = NextMapPageId();
    const long value = std::stol(Utf16ToUtf8(id.str()));
    EXPECT_GE(value, 1);
    EXPECT_LE(value, 1000000);
    ids.push_back(id.str());
  }
  std::sort(ids.begin(), ids.end());
  EXPECT_GT(std::unique(ids.begin(), ids.end()) - ids.begin(), 15);
}

// Two tracks alike but for name and position, one ticked: the page must carry the first and no
// trace of the second.
TEST_F(ShowOnMapTest, TheButtonSendsTheTickedTracks) {
  fake_.On(kUploadPath, Json(R"({"error_type":"0","project_id":"t1"})"));
  BTD_START_WEB_FAKE(fake_);
  PointUploadAtFake();
  krnProject_C* project = mgr_->project;
  krnType_C* route = GetRouteType();
  ASSERT_NE(route, nullptr);
  krnLine_C* line = CreateLine(project, u"Ticked walk", route, nullptr, nullptr);
  ASSERT_NE(line, nullptr);
  krnLine_C::AddWaypoint(project, line, GridPoint(), GeoPoint(8.0, 47.0, 400), nullptr, nullptr, 0, 0, 0, 0, -6, 0, 0,
                         0);
  krnLine_C::AddWaypoint(project, line, GridPoint(), GeoPoint(8.1, 47.1, 400), nullptr, nullptr, 0, 0, 0, 0, -6, 0, 0,
                         0);
  line->Generalize(0);
  krnLine_C* other = CreateLine(project, u"Unticked", route, nullptr, nullptr);
  krnLine_C::AddWaypoint(project, other, GridPoint(), GeoPoint(9.0, 46.0, 400), nullptr, nullptr, 0, 0, 0, 0, -6, 0, 0,
                         0);
  krnLine_C::AddWaypoint(project, other, GridPoint(), GeoPoint(9.1, 46.1, 400), nullptr, nullptr, 0, 0, 0, 0, -6, 0, 0,
                         0);
  other->Generalize(0);

  CroamFolio_prjDlg dialog;
  // The grid is filled after both lines exist, and its two rows are what the loop below ticks.
  dialog.RefreshGrids();
  TrackGridModel* model = dialog.TrackGrid()->Model();
  ASSERT_EQ(model->rowCount(), 2);
  // Rows are matched by track pointer, so their order does not matter. Both states are written, so
  // the result does not hang on how a new row starts out.
  for (int row = 0; row < model->rowCount(); ++row) {
    const bool tick = model->Rows()[row].track == line;
    ASSERT_TRUE(model->setData(model->index(row, TrackGridModel::kTrack), tick ? Qt::Checked : Qt::Unchecked,
                               Qt::CheckStateRole));
  }
  dialog.Button(1009)->click();
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0], "https://pages.test:8443/Relaymark/userData/KRN/trailDesk/t1.html");
  auto parts = LastParts();
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_NE(parts[2].data.find("'name':\"Ticked walk\""), std::string::npos);
  EXPECT_EQ(parts[2].data.find("Unticked"), std::string::npos);
}

// The clock is declared outside the inner block because it must outlive the ProgressWindow and
// still drive the Poll after it.
TEST_F(ShowOnMapTest, PageProgressShowsThePhotoUntilTheUserCancels) {
  testing::FakeProgressClock clock;
  {
    ProgressWindow progress;
    progress.SetPosRange(0, 100);
    progress.Start();
    clock.Advance(600);  // the window is due
    // The callback gets the ProgressWindow as its last argument and answers whether to go on. With
    // the range 0 to 100, position 40 shows as 40 on the bar.
    ASSERT_TRUE(PageProgressCallback(40, u"Preparing north.jpg", &progress));
    CPDlg* dlg = progress.Dialog();
    ASSERT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->line2, u"Preparing north.jpg");
    EXPECT_EQ(dlg->Bar()->value(), 40);
    QTest::mouseClick(dlg->Button(), Qt::LeftButton);
    // After the click the callback answers false, and neither the text nor the bar moves: the bar
    // stays at 40, not 80.
    EXPECT_FALSE(PageProgressCallback(80, u"Preparing south.jpg", &progress));
    EXPECT_EQ(dlg->line2, u"Preparing north.jpg") << "nothing more is shown after the cancel";
    EXPECT_EQ(dlg->Bar()->value(), 40);
  }
  // The ProgressWindow has left its scope, so dlg must not be used from here on. Time moves on and
  // Poll runs before the count, which must then be zero.
  clock.Advance(5000);
  ProgressWindow::Poll();
  EXPECT_EQ(ProgressWindow::LiveCount(), 0);
}

}  // namespace
}  // namespace btd
