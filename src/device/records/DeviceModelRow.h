#pragma once
// The model tables of the serial logger families: what each model reports as its name, its id and
// the capability bytes that switch every model-dependent step of the protocol. A model id means
// different models in different families, so every model branch keys on (family, id).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/NarrowString.h"

namespace btd {

enum DeviceCapability : int {
  kCapOwnDialog = 8,    // own settings dialog and the PWQOR27 criteria profiles
  kCapAutoGear = 9,     // Smart Log through PWQO011
  kCapFastLog = 10,     // 5 Hz setting
  kCapEpo = 11,         // assisted-GPS status, clear and update
  kCapVibration = 12,   // PWQO004 (DM-W5300 family: PWQOW5300B,8)
  kCapBuzzer = 13,      // PWQO003
  kCapLogin = 14,       // user name and password check
  kCapDeviceName = 15,  // PWQO002
  kCapEntryLists = 16,  // PWQO012 to PWQO015
  kCapPwqo020 = 17,     // the PWQO020 pair
  kCapUnused18 = 18,
  kCapModeSwitch = 19,  // PWQO000,MODE
  kCapPwqo005 = 20,     // POI-button flag
  kCapVariant1 = 21,    // the standard logger command set
};

struct DeviceModelRow {
  int id;  // -1 ends a table
  const char* name;
  uint8_t caps[16];  // capability bytes 8 to 23

  // False for a byte outside 8..23.
  bool Has(int capability) const { return capability >= 8 && capability <= 23 && caps[capability - 8] != 0; }
};

// A model as the protocol code names it: family and id together.
struct DeviceModelKey {
  int family;
  int id;
  bool operator==(const DeviceModelKey&) const = default;
};

inline constexpr DeviceModelKey kModelWqo571C{3, 19};  // the variant-2 command set
inline constexpr DeviceModelKey kModelVnW5900{5, 13};  // downloads through the bulk-read link

enum class DeviceLinkVariant { kNone, kVariant1, kVariant2, kBulkRead };

// The rows of a family's table without the end row; empty for an unknown family.
std::span<const DeviceModelRow> GetDeviceModelTable(int family);
// The first row of the family whose id is modelId; nullptr for -1, an unknown family or id.
const DeviceModelRow* FindDeviceModel(int family, int modelId);

// The model id a reported name stands for: a complete, case-insensitive match of rows 1 onward (the
// last matching row wins), else a name that begins with row 0's name (case-sensitive). -1 when
// nothing matches or the family has no table.
int MatchDeviceModelName(int family, std::string_view name);

// Whether a received sentence is the identification answer (its first field begins with "PWQO001").
bool IsIdentificationAnswer(const std::vector<NarrowString>& fields);
// The identification answer's model id: exactly two fields (sentence name and model name) that name
// a row; -1 otherwise.
int IdentifyFromAnswer(int family, const std::vector<NarrowString>& fields);

// The command set of a row: variant 1 by its byte, WQO_571C variant 2; VN-W5900 has the bulk-read
// link, which serves only the download (forDownload).
DeviceLinkVariant ChooseLinkVariant(int family, const DeviceModelRow& row, bool forDownload);

}  // namespace btd
