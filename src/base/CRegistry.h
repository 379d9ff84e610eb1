#pragma once
// Registry key with a cache of its values: opening a key loads every value into entries; reading an entry
// reads the cache, assigning to it writes through to the registry at once.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Registry.h"

namespace btd {

// CRegistry behaviour bits.
constexpr uint32_t RegCreate = 1;    // Open creates the key (and missing parents)
constexpr uint32_t RegAutoOpen = 2;  // the key is held open only during an access
constexpr uint32_t RegNoCache = 4;   // every read first reloads all values
constexpr uint32_t RegLoading = 8;   // set while Refresh runs: entry setters only fill the cache

constexpr int kRegEntryTextChars = 2048;  // cached text, NUL included
constexpr int kRegEntryNameChars = 2047;

class CRegistry;

class CRegEntry {
 public:
  explicit CRegEntry(CRegistry* owner);
  virtual ~CRegEntry() = default;
  CRegEntry(const CRegEntry&) = delete;
  void Init(CRegistry* owner);

  // Setters change the cache and write to the registry; they return false when the write did not
  // reach the registry (no name, key not usable, or the registry refused it).
  bool SetString(const char16_t* text);
  bool SetNumber(uint32_t value);
  bool SetBinary(const uint8_t* bytes, uint32_t count);
  // chars: items each ending with a NUL; count in characters. keepItems: write the list as it stands.
  bool SetMultiString(const char16_t* chars, uint32_t count, bool keepItems);

  // REG_SZ the text; REG_DWORD "%lu"; REG_BINARY the bytes as UTF-16 text; REG_MULTI_SZ the items one
  // after the other (as one C string: the first item); otherwise empty. Valid until the entry changes.
  const char16_t* GetString();
  uint32_t GetNumber();
  uint32_t GetBinary(uint8_t* buffer, uint32_t n);
  uint32_t GetBinaryLength();
  // The items, each with its NUL, then a final NUL, within maxChars; an empty text unless REG_MULTI_SZ.
  const char16_t* GetMultiString(char16_t* buffer, uint32_t maxChars);
  int MultiCount();
  const char16_t* MultiGetAt(int index);
  uint32_t MultiLength(bool noReload = false);
  bool MultiSetAt(int index, const char16_t* text);
  bool MultiRemoveAt(int index);

  CRegEntry& operator=(CRegEntry& other);
  bool Delete();
  void EnsureTextBuffer();

  std::u16string name;  // empty: unnamed
  uint32_t type = 0;    // 0 not loaded or stored yet, REG_SZ, REG_BINARY, REG_DWORD, REG_MULTI_SZ
  CRegistry* owner = nullptr;
  bool exists = false;
  uint32_t number = 0;
  std::u16string text;  // at most kRegEntryTextChars - 1 characters
  bool textAllocated = false;
  std::vector<uint8_t> binary;
  std::vector<std::u16string> multi;

 private:
  void ReloadForRead();
  bool Write(uint32_t valueType, const uint8_t* data, uint32_t size);
  bool WriteMulti();
};

class CRegistry {
 public:
  explicit CRegistry(uint32_t flags);
  virtual ~CRegistry();
  CRegistry(const CRegistry&) = delete;
  CRegistry& operator=(const CRegistry&) = delete;

  bool Open(const char16_t* subKeyPath, HKEY rootKey, REGSAM access, bool reopen = false);
  void Close();
  bool AutoOpen(REGSAM access);
  void AutoClose();
  bool Refresh();
  // The entry of that name (case-insensitive), created empty when missing.
  CRegEntry* operator[](const char16_t* valueName);
  static bool KeyExists(const char16_t* subKeyPath, HKEY rootKey);
  bool SubKeyExists(const char16_t* subKeyName);
  bool DeleteKey();
  static bool DeleteKeyRecursive(HKEY rootKey, const char16_t* subKeyPath);
  void Reset();

  HKEY key = nullptr;
  uint32_t flags = 0;
  HKEY root = nullptr;
  std::u16string keyPath;
  bool hasPath = false;
  std::vector<std::unique_ptr<CRegEntry>> entries;
};

}  // namespace btd
