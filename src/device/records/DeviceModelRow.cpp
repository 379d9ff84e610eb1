/*
 * Holds the model tables of the supported logger families and answers questions about them.
 * Identification takes the fields of a received sentence, matches the reported name against one
 * family's table and yields a model id. FindDeviceModel turns that id back into a row, whose
 * capabilities ChooseLinkVariant uses to pick the way of talking to the logger. An id has meaning
 * only together with its family, and -1 stands for no model throughout.
 */
#include "device/records/DeviceModelRow.h"

#include <iterator>

namespace btd {

namespace {

// Capability bytes 8 to 23 of each row, in that order.
// Family 3.
const DeviceModelRow kFamily3[] = {
    {0, "WQO", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}},           // row 0
    {1, "WQO_318PLUSs", {1, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0}},  // row 1
    {2, "WQO_318PLUSj", {0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0}},  // row 2
    {3, "WQO_318PLUS", {0, 0, 0, 1, 1, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0}},   // row 3
    {4, "WQO_318A+", {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0}},     // row 4
    {5, "DRX_318A+", {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0}},     // row 5
    {6, "WQO_319G", {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}},      // row 6
    {7, "WQO_664", {0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0}},       // row 7
    {8, "WQO_664Mini", {0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0}},   // row 8
    {9, "WQO_664MiniH", {0, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0}},  // row 9
    {10, "WQO_571", {0, 1, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0}},      // row 10
    {11, "WQO_573", {0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}},      // row 11
    {12, "WQO_452Mini", {1, 0, 0, 1, 1, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0}},  // row 12
    {13, "WQO_452E", {1, 0, 0, 1, 1, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0}},     // row 13
    {14, "WQO_452EH", {1, 0, 1, 1, 1, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0}},    // row 14
    {15, "WQO_R27", {1, 0, 0, 1, 1, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0}},      // row 15
    {20, "PY-290", {0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0}},       // row 16
    {16, "WQO_KX-5T", {0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0}},    // row 17
    {17, "WQO_K41", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}},      // row 18
    {18, "WQO_K41E", {1, 0, 1, 1, 1, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0}},     // row 19
    {19, "WQO_571C", {1, 0, 1, 1, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}},     // row 20
    {-1, nullptr, {}},
};

// Family 5.
const DeviceModelRow kFamily5[] = {
    {0, "BNV", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}},          // row 0
    {1, "BNV_5200X", {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0}},    // row 1
    {1, "BNV5200X", {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0}},     // row 2
    {1, "BNV5200", {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0}},      // row 3
    {2, "ZF-W5200PW", {0, 0, 0, 1, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1, 0, 0}},   // row 4
    {3, "VN-W5200PW", {0, 0, 0, 1, 1, 1, 0, 1, 1, 1, 0, 0, 0, 1, 0, 0}},   // row 5
    {4, "VN-W5200DN2", {0, 0, 1, 1, 1, 1, 0, 1, 0, 0, 1, 1, 0, 1, 0, 0}},  // row 6
    {5, "VN-W5200DN1", {0, 0, 1, 1, 1, 1, 0, 1, 0, 0, 1, 1, 0, 1, 0, 0}},  // row 7
    {6, "VN-W5200DN", {0, 0, 1, 1, 1, 1, 0, 1, 0, 0, 1, 1, 0, 1, 0, 0}},   // row 8
    {8, "VN-W5700MV", {0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0}},   // row 9
    {9, "TQ05", {0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0}},         // row 10
    {7, "BNV_W5700", {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0}},    // row 11
    {7, "BNV5700", {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0}},      // row 12
    {10, "DM-W5300", {0, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0}},    // row 13
    {11, "DM-W5300Y", {0, 0, 0, 1, 1, 1, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0}},   // row 14
    {12, "DM-W5300Y1", {0, 0, 0, 1, 1, 1, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0}},  // row 15
    {13, "VN-W5900", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},    // row 16
    {21, "5200KW", {0, 0, 1, 1, 1, 1, 0, 1, 0, 0, 1, 1, 0, 1, 0, 0}},      // row 17
    {22, "5200KR", {0, 0, 1, 1, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 0, 0}},      // row 18
    {-1, nullptr, {}},
};

// Family 13.
const DeviceModelRow kFamily13[] = {
    {0, "YKV", {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0}},   // row 0
    {1, "YKVs", {1, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0}},  // row 1
    {-1, nullptr, {}},
};

// Family 22.
const DeviceModelRow kFamily22[] = {
    {0, "DRX", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}},        // row 0
    {1, "DRX_318A+", {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0}},  // row 1
    {-1, nullptr, {}},
};

// Family 23.
const DeviceModelRow kFamily23[] = {
    {0, "WQO_319G", {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}},  // row 0
    {-1, nullptr, {}},
};

// Cuts off the closing row with id -1 and a null name, so loops over the span can compare names
// without a null check. The array must hold at least that row, since n - 1 would wrap for n = 0.
std::span<const DeviceModelRow> WithoutEndRow(const DeviceModelRow* rows, size_t n) { return {rows, n - 1}; }

// Handles ASCII letters only, so the result does not depend on the locale.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace

// The spans refer to static arrays, so they and pointers to their rows stay valid for the whole
// run. An unknown family gives an empty span, which callers must check before touching row 0.
std::span<const DeviceModelRow> GetDeviceModelTable(int family) {
  switch (family) {
    case 3:
      return WithoutEndRow(kFamily3, std::size(kFamily3));
    case 5:
      return WithoutEndRow(kFamily5, std::size(kFamily5));
    case 13:
      return WithoutEndRow(kFamily13, std::size(kFamily13));
    case 22:
      return WithoutEndRow(kFamily22, std::size(kFamily22));
    case 23:
      return WithoutEndRow(kFamily23, std::size(kFamily23));
    default:
      return {};
  }
}

const DeviceModelRow* FindDeviceModel(int family, int modelId) {
  // -1 is what a failed name match returns, so it can be passed straight in and gives null.
  if (modelId == -1) {
    return nullptr;
  }
  for (const DeviceModelRow& row : GetDeviceModelTable(family)) {
    // Ids have to be searched for, not used as an index: in family 3 id 16 sits in row 17. Where
    // several spellings share an id the first row wins, so id 1 of family 5 gives "BNV_5200X" even
    // if the logger called itself "BNV5200".
    if (row.id == modelId) {
      return &row;
    }
  }
  return nullptr;
}

int MatchDeviceModelName(int family, std::string_view name) {
  const std::span<const DeviceModelRow> table = GetDeviceModelTable(family);
  // Row 0 is read below without a further check, so an unknown family has to leave here.
  if (table.empty()) {
    return -1;
  }
  int id = -1;
  // Row 0 is left out because it is the family's general entry, used only as a fallback. The loop
  // runs on after a hit, so with equal names the last row would decide.
  for (size_t i = 1; i < table.size(); ++i) {
    if (EqualsNoCase(name, table[i].name)) {
      id = table[i].id;
    }
  }
  // The fallback accepts any name that begins with row 0's name, and unlike the loop it minds the
  // case: in family 3 "WQO_999" gives id 0 but "wqo_999" gives -1. It has to come after the full
  // comparison, since "BNV5200" also begins with "BNV" and would end up as 0 instead of 1. Family
  // 23 has row 0 alone, so there this test does all the matching.
  if (id == -1 && name.starts_with(table[0].name)) {
    id = table[0].id;
  }
  return id;
}

bool IsIdentificationAnswer(const std::vector<NarrowString>& fields) {
  // The emptiness test comes first because field 0 does not exist in an empty list. Only the
  // beginning of the name is compared, so longer names with this prefix pass too.
  return !fields.empty() && fields[0].str().starts_with("PWQO001");
}

int IdentifyFromAnswer(int family, const std::vector<NarrowString>& fields) {
  // Exactly the sentence name and the model name are expected. Field 0 is not looked at here, so
  // telling the answer apart from other sentences is up to IsIdentificationAnswer.
  if (fields.size() != 2) {
    return -1;
  }
  return MatchDeviceModelName(family, fields[1].str());
}

DeviceLinkVariant ChooseLinkVariant(int family, const DeviceModelRow& row, bool forDownload) {
  // The capability is tested first, so a row that has it gets variant 1 whatever its model or the
  // purpose of the link.
  if (row.Has(kCapVariant1)) {
    return DeviceLinkVariant::kVariant1;
  }
  // Family and id are compared together because ids repeat between tables: id 1 exists in families
  // 3, 5, 13 and 22.
  const DeviceModelKey key{family, row.id};
  if (key == kModelWqo571C) {
    return DeviceLinkVariant::kVariant2;
  }
  // The one choice that depends on the purpose: for the same model, a link opened for anything but
  // a download falls through to kNone.
  if (forDownload && key == kModelVnW5900) {
    return DeviceLinkVariant::kBulkRead;
  }
  return DeviceLinkVariant::kNone;
}

}  // namespace btd
