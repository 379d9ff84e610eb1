#pragma once
// A plain registry key wrapper that keeps one key handle and the error, type and size of its last call.
#include <cstdint>
#include <vector>

#include "base/WideString.h"
#include "platform/Registry.h"

namespace btd {

struct RegRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

class CRegistryEx {
 public:
  // firstKey is the first current key and the root of the searches.
  explicit CRegistryEx(HKEY firstKey);
  virtual ~CRegistryEx();
  CRegistryEx(const CRegistryEx&) = delete;
  CRegistryEx& operator=(const CRegistryEx&) = delete;

  bool Open(HKEY rootKey, const char16_t* subKey);
  bool OpenKey(HKEY rootKey, const char16_t* subKey);
  bool OpenSubKey(const char16_t* subKey);  // replaces (and closes) the current key
  bool CreateVolatileKey(HKEY rootKey, const char16_t* subKey);
  void Close();

  bool ValueExists(const char16_t* name);
  bool DeleteValue(const char16_t* name);
  bool DeleteKey(HKEY rootKey, const char16_t* subKey);

  bool WriteNumber(const char16_t* name, uint32_t value);
  LSTATUS WriteNumberRaw(const char16_t* name, uint32_t value);
  bool WriteString(const char16_t* name, const char16_t* text);
  bool WriteRect(const char16_t* name, const RegRect& rect);
  bool WritePair(const char16_t* name, int32_t first, int32_t second);

  bool ReadNumber(const char16_t* name, uint32_t* value);
  bool ReadNumber2(const char16_t* name, uint32_t* value);
  bool ReadBinary(const char16_t* name, uint8_t* buffer, uint32_t size);
  bool ReadString(const char16_t* name, WideString* text);
  bool ReadRect(const char16_t* name, RegRect* rect);
  bool ReadPair(const char16_t* name, int32_t* first, int32_t* second);

  bool EnumSubKeys(const char16_t* subKey, std::vector<WideString>* names);
  bool EnumValueNames(const char16_t* subKey, std::vector<WideString>* names);
  // The path of the first key, depth-first from subKey under HKEY_LOCAL_MACHINE, whose value of that name
  // equals text without regard to letter case; empty when none.
  WideString FindKeyWithValue(const char16_t* subKey, const char16_t* valueName, const char16_t* text);

  LSTATUS lastError = ERROR_SUCCESS;
  uint32_t lastType = 0;
  uint32_t lastSize = 0;
  HKEY key = nullptr;
  WideString keyPath;

 private:
  bool Replace(LSTATUS status, HKEY opened);
  bool WriteDWordArray(const char16_t* name, const uint32_t* values, int count);
  bool ReadDWordArray(const char16_t* name, std::vector<uint32_t>* values);
};

}  // namespace btd
