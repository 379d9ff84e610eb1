// HTML descriptions of POIs: local time, attribute lines and photo lines.
#include <gtest/gtest.h>

#include <string>

#include "base/PtrList.h"
#include "base/SettingsStore.h"
#include "fakes/PoiBuilder.h"
#include "fakes/TempSettingsRoot.h"
#include "store/TagD.h"
#include "web/PointDescription.h"
#include "web/WebTestUtil.h"

namespace btd {
namespace {

using testing::Narrow;

constexpr int64_t kNoonAndFive = 1262347205;  // 2010-01-01 12:00:05 UTC

class PointDescriptionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(f_.Open());
    b_ = std::make_unique<testing::PoiBuilder>(f_);
  }
  std::string Attributes(const krnPOI_C* poi) {
    WideString out;
    FormatPointAttributesHtml(poi, &out);
    return Narrow(out);
  }
  std::string Description(const krnPOI_C* poi, const char16_t* folder, const PtrList* set = nullptr) {
    WideString out(u"prefix|");
    FormatPointDescriptionHtml(poi, folder, &out, set);
    return Narrow(out);
  }

  TempSettingsRoot settings_;
  testing::ProjectFixture f_;
  std::unique_ptr<testing::PoiBuilder> b_;
};

TEST_F(PointDescriptionTest, LocalTimeFollowsTheDisplayBias) {
  krnPOI_C* poi = b_->Poi(u"Summit", 8.5, 47.5);
  testing::PoiBuilder::SetTime(poi, kNoonAndFive);
  struct Case {
    int bias;  // minutes, UTC = local + bias
    const char* line;
  } cases[] = {
      {0, "2010/1/1 12:0:5 <br />"},
      {-120, "2010/1/1 14:0:5 <br />"},
      {300, "2010/1/1 7:0:5 <br />"},
      {780, "2009/12/31 23:0:5 <br />"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(SetTimeZoneBias(c.bias));
    EXPECT_EQ(Description(poi, nullptr), std::string("prefix|") + c.line) << c.bias;
  }
  // Without a time nothing is written for it.
  krnPOI_C* untimed = b_->Poi(u"Hut", 8.5, 47.5);
  EXPECT_EQ(Description(untimed, nullptr), "prefix|");
}

TEST_F(PointDescriptionTest, AttributeLinesByValueKind) {
  CreateTag(f_.project(), u"hike", u"Hiking & more", nullptr);
  CreateTag(f_.project(), u"bare", nullptr, nullptr);
  krnPOI_C* poi = b_->Poi(u"Summit", 8.5, 47.5);
  b_->Note(poi, u"a<b> & c\r\nd");
  b_->Rating(poi, u"3");
  b_->Rating(poi, u"0");
  b_->Tag(poi, u"hike");
  b_->Tag(poi, u"bare");
  b_->Tag(poi, u"Hike");  // no tag of exactly that name
  b_->Hidden(poi, u"1");
  EXPECT_EQ(Attributes(poi),
            "a&lt;b&gt; &amp; c<br />d <br />"
            "<img src=\"../../res/Rating_3.png\" /> <br />"
            "<b>Hiking &amp; more</b> <br />"
            "<b>bare</b> <br />"
            "<b>Hike</b> <br />");
  EXPECT_EQ(Attributes(b_->Poi(u"Empty", 1, 1)), "");
}

TEST_F(PointDescriptionTest, PhotoLinesOnlyWithAFolderAndFromTheSet) {
  krnPOI_C* poi = b_->Poi(u"Summit", 8.5, 47.5);
  b_->Note(poi, u"view");
  FileD* a = b_->Photo(poi, u"/p/a.jpg", u"North <face>");
  FileD* b = b_->Photo(poi, u"/p/b.jpg", nullptr);
  b_->Photo(poi, u"/p/c.mp4", u"clip", 7);  // videos are not pictures
  const std::string ids[] = {std::to_string(a->GetId()), std::to_string(b->GetId())};
  EXPECT_EQ(Description(poi, u"photo"),
            "prefix|view <br />"
            "<br /><img src=\"photo/p" +
                ids[0] +
                ".jpg\" /><br />North &lt;face&gt;<br />"
                "<br /><img src=\"photo/p" +
                ids[1] + ".jpg\" /><br />");
  PtrList set;
  set.AddTail(b);
  EXPECT_EQ(Description(poi, u"photo", &set),
            "prefix|view <br /><br /><img src=\"photo/p" + ids[1] + ".jpg\" /><br />");
  EXPECT_EQ(Description(poi, nullptr), "prefix|view <br />");
}

}  // namespace
}  // namespace btd
