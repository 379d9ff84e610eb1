#include <gtest/gtest.h>

#include <string>

#include "device/records/DeviceModelRow.h"

namespace btd {
namespace {

std::vector<NarrowString> RowFields(std::initializer_list<const char*> list) {
  std::vector<NarrowString> out;
  for (const char* f : list) {
    out.emplace_back(f);
  }
  return out;
}

TEST(DeviceModelTables, FamiliesAndSizes) {
  EXPECT_EQ(GetDeviceModelTable(3).size(), 21u);
  EXPECT_EQ(GetDeviceModelTable(5).size(), 19u);
  EXPECT_EQ(GetDeviceModelTable(13).size(), 2u);
  EXPECT_EQ(GetDeviceModelTable(22).size(), 2u);
  EXPECT_EQ(GetDeviceModelTable(23).size(), 1u);
  for (int family : {0, 4, 17, 24, -1}) {
    EXPECT_TRUE(GetDeviceModelTable(family).empty()) << family;
    EXPECT_EQ(FindDeviceModel(family, 0), nullptr) << family;
    EXPECT_EQ(MatchDeviceModelName(family, "WQO"), -1) << family;
  }
}

TEST(DeviceModelTables, CapabilityBytesOfSampleRows) {
  // ZF-W5200PW: family 5 row 4, bytes 11 12 13 15 16 17 18 20 21.
  const DeviceModelRow* zf = FindDeviceModel(5, 2);
  ASSERT_NE(zf, nullptr);
  EXPECT_STREQ(zf->name, "ZF-W5200PW");
  std::string bits;
  for (int b = 8; b <= 23; ++b) {
    bits += zf->Has(b) ? '1' : '0';
  }
  EXPECT_EQ(bits, "0001110111101100");
  EXPECT_FALSE(zf->Has(7));
  EXPECT_FALSE(zf->Has(24));
  // WQO_571C: the only family-3 row without the variant-1 byte.
  const DeviceModelRow* c = FindDeviceModel(3, 19);
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c->name, "WQO_571C");
  EXPECT_FALSE(c->Has(kCapVariant1));
  EXPECT_TRUE(c->Has(kCapLogin));
  // VN-W5900 has no capability at all.
  const DeviceModelRow* bulk = FindDeviceModel(5, 13);
  ASSERT_NE(bulk, nullptr);
  for (int b = 8; b <= 23; ++b) {
    EXPECT_FALSE(bulk->Has(b)) << b;
  }
  for (int family : {3, 5, 13, 22, 23}) {
    for (const DeviceModelRow& row : GetDeviceModelTable(family)) {
      EXPECT_FALSE(row.Has(22) || row.Has(23)) << row.name;
    }
  }
}

TEST(DeviceModelTables, FindDeviceModelTakesTheFirstRowOfAnId) {
  EXPECT_EQ(FindDeviceModel(5, -1), nullptr);
  EXPECT_STREQ(FindDeviceModel(5, 1)->name, "BNV_5200X");
  EXPECT_STREQ(FindDeviceModel(5, 7)->name, "BNV_W5700");
  // PY-290 is the only row whose id is out of row order.
  EXPECT_STREQ(FindDeviceModel(3, 20)->name, "PY-290");
  EXPECT_STREQ(FindDeviceModel(3, 16)->name, "WQO_KX-5T");
  EXPECT_EQ(FindDeviceModel(5, 14), nullptr);
  EXPECT_EQ(FindDeviceModel(23, 1), nullptr);
  // The same id names different models in different families.
  EXPECT_STREQ(FindDeviceModel(3, 2)->name, "WQO_318PLUSj");
  EXPECT_STREQ(FindDeviceModel(5, 2)->name, "ZF-W5200PW");
  EXPECT_STREQ(FindDeviceModel(13, 1)->name, "YKVs");
}

TEST(DeviceModelTables, NameMatching) {
  struct Case {
    int family;
    const char* name;
    int id;
  } cases[] =
      {
          {5, "bnv5200x", 1},                        // case-insensitive match of row 2
          {5, "BNV5200X", 1},    {5, "BNV9999", 0},  // begins with row 0's name
          {5, "bnv9999", -1},                        // the beginning is compared case-sensitively
          {5, "BNV", 0},         {5, "BN", -1},
          {5, "vn-w5200pw", 3},  {5, "VN-W5200PWX", -1},  // a longer name than a row and not the row-0 prefix
          {5, "VN-W5900", 13},   {5, "5200kr", 22},
          {5, "", -1},           {3, "WQO", 0},
          {3, "WQO_UNKNOWN", 0}, {3, "wqo_571c", 19},
          {3, "py-290", 20},     {3, "DRX_318A+", 5},
          {22, "DRX_318A+", 1},                        // the same name is another id in another family
          {22, "DRX-9", 0},      {23, "WQO_319G", 0},  // a one-row table: only the prefix rule
          {23, "WQO_319GX", 0},  {23, "wqo_319g", -1},
          {13, "YKVS", 1},
      };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchDeviceModelName(c.family, c.name), c.id) << c.family << " " << c.name;
  }
}

TEST(DeviceModelTables, IdentificationAnswer) {
  EXPECT_TRUE(IsIdentificationAnswer(RowFields({"PWQO001", "BNV"})));
  EXPECT_TRUE(IsIdentificationAnswer(RowFields({"PWQO0012", "BNV"})));
  EXPECT_FALSE(IsIdentificationAnswer(RowFields({"PWQO002", "BNV"})));
  EXPECT_FALSE(IsIdentificationAnswer(RowFields({"XPWQO001", "BNV"})));
  EXPECT_FALSE(IsIdentificationAnswer({}));

  EXPECT_EQ(IdentifyFromAnswer(5, RowFields({"PWQO001", "bnv5200x"})), 1);
  EXPECT_EQ(IdentifyFromAnswer(5, RowFields({"PWQO001", "VN-W5200PW", "1"})), -1);  // three fields
  EXPECT_EQ(IdentifyFromAnswer(5, RowFields({"PWQO001"})), -1);
  EXPECT_EQ(IdentifyFromAnswer(5, RowFields({"PWQO001", "bnv9999"})), -1);
  EXPECT_EQ(IdentifyFromAnswer(4, RowFields({"PWQO001", "BNV"})), -1);
}

TEST(DeviceModelTables, LinkVariant) {
  EXPECT_EQ(ChooseLinkVariant(5, *FindDeviceModel(5, 2), false), DeviceLinkVariant::kVariant1);
  EXPECT_EQ(ChooseLinkVariant(3, *FindDeviceModel(3, 19), false), DeviceLinkVariant::kVariant2);
  EXPECT_EQ(ChooseLinkVariant(5, *FindDeviceModel(5, 13), true), DeviceLinkVariant::kBulkRead);
  EXPECT_EQ(ChooseLinkVariant(5, *FindDeviceModel(5, 13), false), DeviceLinkVariant::kNone);
  // Id 19 of family 5 does not exist; id 13 of family 3 is a variant-1 row.
  EXPECT_EQ(ChooseLinkVariant(3, *FindDeviceModel(3, 13), true), DeviceLinkVariant::kVariant1);
}

}  // namespace
}  // namespace btd
