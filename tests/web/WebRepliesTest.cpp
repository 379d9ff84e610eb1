#include <gtest/gtest.h>

#include "web/WebReplies.h"

namespace btd {
namespace {

TEST(WebReplies, DeviceVersionImagesNeedBothTexts) {
  DeviceVersionReply r;
  ASSERT_TRUE(ReadDeviceVersionReply(
      u"{\"FW_Ver\":\"1.2.4\",\"FW_Chk\":\"AA\",\"BL_Ver\":\"2.0.0\",\"BE_Ver\":3,\"BE_Chk\":\"CC\"}", &r));
  EXPECT_TRUE(r.firmware.known);
  EXPECT_EQ(r.firmware.version.str(), u"1.2.4");
  EXPECT_EQ(r.firmware.checksum.str(), u"AA");
  EXPECT_FALSE(r.bootloader.known);  // no checksum
  EXPECT_FALSE(r.bluetooth.known);   // a number is not a version text
}

TEST(WebReplies, DeviceVersionRefusesWhatIsNotAnObject) {
  for (const char16_t* text : {u"", u"Error: no such model", u"[\"FW_Ver\"]", u"\"1.2.3\"", u"{\"FW_Ver\":\"1\",",
                               u"<html>502 Bad Gateway</html>"}) {
    DeviceVersionReply r;
    r.firmware.known = true;
    EXPECT_FALSE(ReadDeviceVersionReply(text, &r)) << ::testing::PrintToString(std::u16string(text));
    EXPECT_FALSE(r.firmware.known);
  }
}

TEST(WebReplies, UploadReplyTable) {
  struct Case {
    const char16_t* text;
    bool stored;
    const char16_t* id;
  };
  const Case cases[] = {
      {u"{\"error_type\":\"0\",\"project_id\":\"abc123\"}", true, u"abc123"},
      {u"{\"project_id\":\"x\",\"error_type\":\"0\",\"extra\":[1,2]}", true, u"x"},
      {u"{\"error_type\":0,\"project_id\":\"abc\"}", false, u""},       // a number, not the text "0"
      {u"{\"error_type\":\"00\",\"project_id\":\"abc\"}", false, u""},  // exact text only
      {u"{\"error_type\":\"1\",\"project_id\":\"abc\"}", false, u""},
      {u"{\"error_type\":\"0\"}", false, u""},
      {u"{\"error_type\":\"0\",\"project_id\":12}", false, u""},
      {u"not json", false, u""},
      {u"", false, u""},
  };
  for (const Case& c : cases) {
    WideString id(u"untouched");
    EXPECT_EQ(ReadUploadReply(c.text, &id), c.stored) << ::testing::PrintToString(std::u16string(c.text));
    if (c.stored) {
      EXPECT_EQ(id.str(), c.id);
    } else {
      EXPECT_EQ(id.str(), u"untouched");
    }
  }
}

TEST(WebReplies, OnlyPlainProjectIdsMayNameAPage) {
  const struct {
    const char16_t* id;
    bool plain;
  } cases[] = {
      {u"abc123", true}, {u"A_b-9", true},      {u"-", true},     {u"", false},       {u"..", false},  {u"a/b", false},
      {u"a\\b", false},  {u"a b", false},       {u"a%2F", false}, {u"a?b", false},    {u"a#b", false}, {u"a:b", false},
      {u"@host", false}, {u"caf\u00e9", false}, {u"a\nb", false}, {u"\uff21", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsPlainProjectId(c.id), c.plain) << ::testing::PrintToString(std::u16string(c.id));
  }
}

}  // namespace
}  // namespace btd
