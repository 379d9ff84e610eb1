// Marker and photo records of the web-map page.
#include <gtest/gtest.h>

#include <string>

#include "base/PtrList.h"
#include "fakes/PoiBuilder.h"
#include "fakes/TempSettingsRoot.h"
#include "store/VStyle.h"
#include "web/MarkerRecords.h"
#include "web/WebTestUtil.h"

namespace btd {
namespace {

using testing::Narrow;

// Shared set-up for the record tests: a temporary settings root, an open project, and a builder
// that fills it. Marker and Photo run the formatters under test and return the text narrowed, so
// whole records can be compared with plain strings.
class MarkerRecordsTest : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so no test reaches b_ while it is still
  // null.
  void SetUp() override {
    ASSERT_TRUE(f_.Open());
    b_ = std::make_unique<testing::PoiBuilder>(f_);
  }
  std::string Marker(const krnPOI_C* poi, const char16_t* folder = u"http://web", int mode = 2,
                     const PtrList* set = nullptr, bool* ok = nullptr) {
    // The non-empty start value shows that the formatter replaces the text instead of appending to
    // it. A refused marker must clear it too, as the comparisons with "" below expect.
    WideString out(u"old");
    const bool r = FormatMarkerJson(poi, &out, folder, false, mode, set);
    if (ok) {
      *ok = r;
    }
    return Narrow(out);
  }
  std::string Photo(const FileD* file, const char16_t* folder, int mode) {
    WideString out(u"old");
    FormatPhotoJson(file, &out, folder, mode);
    return Narrow(out);
  }

  // Members are destroyed in reverse order: the builder goes before the fixture it was made from,
  // and the settings root goes last. Keep this order when adding members.
  TempSettingsRoot settings_;
  testing::ProjectFixture f_;
  std::unique_ptr<testing::PoiBuilder> b_;
};

// Pins the record byte for byte, including key order and the space before 'UTC'. In the name, the
// apostrophe gets a backslash and < becomes \x3C, so no literal closing tag appears in the output.
// In the memo, quotes become HTML entities instead, and breaks are written as tags with the same
// \x3C. Months count from 1: January is 1 in the UTC list.
TEST_F(MarkerRecordsTest, AWholeMarkerRecord) {
  krnPOI_C* poi = b_->Poi(u"Tom's </b> hut", 8.5, 47.25, b_->dest());
  testing::PoiBuilder::SetTime(poi, 1262347205);  // 2010-01-01 12:00:05 UTC
  b_->Note(poi, u"it's \"warm\"\n");
  VStyle* style = CreateOwnStyle(f_.project(), poi);
  ASSERT_NE(style, nullptr);
  style->SetIconName(u"hut.png");
  FileD* photo = b_->Photo(poi, u"/p/a.jpg", u"door");
  // Kind 7 moves the file from the 'photos' list to 'vedios', whose entries have no 'thumb' key.
  FileD* video = b_->Photo(poi, u"/p/v.mp4", u"walk", 7);
  // The project assigns the ids at run time, so the expected text is assembled from them.
  const std::string id = std::to_string(poi->GetId());
  const std::string pid = std::to_string(photo->GetId());
  const std::string vid = std::to_string(video->GetId());
  bool ok = false;
  EXPECT_EQ(Marker(poi, u"http://web", 2, nullptr, &ok),
            "{'id':" + id +
                ",'lat':47.250000,'lon':8.500000,'name':'Tom\\'s \\x3C/b> hut', 'UTC':[2010,1,1,12,0,5],"
                "'memo':'it&#39;s &quot;warm&quot;\\x3Cbr /> \\x3Cbr />','isdest':true,'icon':'hut.png','lineid':0,"
                "'marker':null,'photos':[{'id':" +
                pid + ",'thumb':'http://web/t" + pid + ".jpg','link':'http://web/p" + pid +
                ".jpg','title':'door'}],'vedios':[{'id':" + vid + ",'link':'http://web/p" + vid +
                ".jpg','title':'walk'}]}");
  EXPECT_TRUE(ok);
}

TEST_F(MarkerRecordsTest, TypeTimeIconAndPosition) {
  krnPOI_C* lower = b_->Poi(u"a", 8.5, 47.25, b_->lowerDest());
  std::string r = Marker(lower);
  EXPECT_NE(r.find("'isdest':false,"), std::string::npos) << r;
  // No time: an empty UTC list; no style: a null icon.
  EXPECT_NE(r.find("', 'UTC':[],'memo':'"), std::string::npos) << r;
  EXPECT_NE(r.find(",'icon':null,"), std::string::npos) << r;
  EXPECT_NE(r.find("'photos':[],'vedios':[]}"), std::string::npos) << r;
  // A style without an icon name is no icon either.
  CreateOwnStyle(f_.project(), lower);
  EXPECT_NE(Marker(lower).find(",'icon':null,"), std::string::npos);

  bool ok = true;
  // Latitude 89.0 is refused while 88.99 below still passes, and so is the exact position 0,0. A
  // refusal returns false and leaves the text empty.
  EXPECT_EQ(Marker(b_->Poi(u"polar", 8.5, 89.0), u"x", 2, nullptr, &ok), "");
  EXPECT_FALSE(ok);
  EXPECT_EQ(Marker(b_->Poi(u"null island", 0, 0), u"x", 2, nullptr, &ok), "");
  EXPECT_FALSE(ok);
  Marker(b_->Poi(u"near", 8.5, 88.99), u"x", 2, nullptr, &ok);
  EXPECT_TRUE(ok);
}

TEST_F(MarkerRecordsTest, OnlyPhotosOfTheSetAppear) {
  krnPOI_C* poi = b_->Poi(u"a", 8.5, 47.25);
  FileD* first = b_->Photo(poi, u"/p/1.jpg", u"one");
  FileD* second = b_->Photo(poi, u"/p/2.jpg", u"two");
  std::string all = Marker(poi, u"f");
  // With no set given, both photos appear, and this also checks the comma between them.
  EXPECT_NE(all.find("'title':'one'},{'id':"), std::string::npos) << all;
  PtrList set;
  set.AddTail(second);
  std::string some = Marker(poi, u"f", 2, &set);
  EXPECT_EQ(some.find("'title':'one'"), std::string::npos) << some;
  // The id must follow the opening bracket directly: a skipped first photo may not leave a comma
  // behind.
  EXPECT_NE(some.find("'photos':[{'id':" + std::to_string(second->GetId()) + ","), std::string::npos) << some;
  (void)first;
}

// Mode 2 builds both addresses from folder and id; with an empty folder the thumb falls back to
// the file's own path. Mode 3 uses the stored social addresses, or empty strings if there are
// none. Mode 0 links to the original path and takes the thumb from the folder, or from the
// original path when the folder is null.
TEST_F(MarkerRecordsTest, PhotoRecordsByLinkMode) {
  krnPOI_C* poi = b_->Poi(u"a", 8.5, 47.25);
  FileD* photo = b_->Photo(poi, u"/p/it's.jpg", u"cap");
  FileD* video = b_->Photo(poi, u"/p/v.mp4", u"clip", 7);
  FileD* social = b_->Photo(poi, u"/p/s.jpg", u"soc");
  // The second argument comes back as the link and the third as the thumb; the id 77 does not show
  // up in the record.
  social->SetSocialIds(u"77", u"https://fb/src", u"https://fb/thumb");
  const std::string p = std::to_string(photo->GetId());
  const std::string v = std::to_string(video->GetId());
  const std::string s = std::to_string(social->GetId());
  struct Case {
    const FileD* file;
    const char16_t* folder;
    int mode;
    std::string want;
  } cases[] = {
      {photo, u"dir", 2, "{'id':" + p + ",'thumb':'dir/t" + p + ".jpg','link':'dir/p" + p + ".jpg','title':'cap'}"},
      {photo, u"", 2, "{'id':" + p + ",'thumb':'/p/it\\'s.jpg','link':'/p" + p + ".jpg','title':'cap'}"},
      {photo, u"dir", 3, "{'id':" + p + ",'thumb':'','link':'','title':'cap'}"},
      {social, u"dir", 3, "{'id':" + s + ",'thumb':'https://fb/thumb','link':'https://fb/src','title':'soc'}"},
      {photo, u"dir", 0, "{'id':" + p + ",'thumb':'dir/p" + p + ".jpg','link':'/p/it\\'s.jpg','title':'cap'}"},
      {photo, nullptr, 0, "{'id':" + p + ",'thumb':'/p/it\\'s.jpg','link':'/p/it\\'s.jpg','title':'cap'}"},
      {video, u"dir", 2, "{'id':" + v + ",'link':'dir/p" + v + ".jpg','title':'clip'}"},
  };
  for (const Case& c : cases) {
    // The message prints just the mode, which several cases share, so tell them apart by the
    // expected text.
    EXPECT_EQ(Photo(c.file, c.folder, c.mode), c.want) << c.mode;
  }
}

}  // namespace
}  // namespace btd
