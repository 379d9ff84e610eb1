/*
 * Reads, writes, lists and searches registry values through one owned key handle. The opening
 * methods pass their result to Replace, which swaps the handle only on success, so later value
 * calls work on the last key that opened. A call's status is kept in lastError, often with
 * lastType and lastSize, and the next call may overwrite them, so they must be read at once.
 * Rectangles and pairs travel as counted arrays of double words in one binary value. The recursive
 * search uses temporary objects of the same class and leaves this object's key and status alone.
 */
#include "base/CRegistryEx.h"

#include <algorithm>
#include <cstring>

namespace btd {

namespace {

// Size of the local buffer in ReadBinary and so the most one call can return; a double-word array
// with up to (256 - 2) / 4 = 63 values fits.
constexpr uint32_t kBinaryReadLimit = 256;
// 200 bytes are 100 UTF-16 units, which leaves room for 99 characters before the NUL.
constexpr uint32_t kStringReadLimit = 200;  // bytes, NUL included
constexpr uint32_t kEnumNameChars = 200;
// Rectangles use four values and pairs two, but both are stored with five, the rest 0, so each
// takes 2 + 5 * 4 = 22 bytes.
constexpr int kDWordArrayLength = 5;

// Covers ASCII and Latin-1 only: 0xE9 becomes 0xC9. 0xF7 is the division sign and must not turn
// into 0xD7, the multiplication sign; 0xFF has its capital outside Latin-1 and stays as it is.
// Letters of other scripts therefore compare exactly.
char16_t UpperLatin(char16_t c) {
  if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) {
    return static_cast<char16_t>(c - 32);
  }
  return c;
}

// The early length check is valid because UpperLatin maps one unit to one unit.
bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperLatin(a[i]) != UpperLatin(b[i])) {
      return false;
    }
  }
  return true;
}

// Stops at the first NUL or at the end of the data, so a value stored without a terminator is read
// too; an odd last byte is dropped.
std::u16string TextOf(const uint8_t* data, uint32_t size) {
  std::u16string out;
  for (uint32_t i = 0; i + 1 < size; i += 2) {
    char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (c == 0) {
      break;
    }
    out.push_back(c);
  }
  return out;
}

// Built byte by byte, so it depends neither on the host's byte order nor on alignment; array
// values start at offset 2 or 6.
uint32_t ReadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

// The object takes over firstKey: the next successful open, Close or the destructor closes it.
CRegistryEx::CRegistryEx(HKEY firstKey) : key(firstKey) {}

CRegistryEx::~CRegistryEx() { Close(); }

// Common end of the opening methods. On failure the old key stays current and usable. The old
// handle is closed only after the new one exists, which OpenSubKey relies on because it opens
// relative to the old key.
bool CRegistryEx::Replace(LSTATUS status, HKEY opened) {
  lastError = status;
  if (status != ERROR_SUCCESS) {
    return false;
  }
  if (key) {
    RegCloseKey(key);
  }
  key = opened;
  return true;
}

bool CRegistryEx::Open(HKEY rootKey, const char16_t* subKey) {
  // Set before the open and kept even if that fails, so keyPath may name a key that is not
  // current. The other opening methods do not touch it.
  keyPath = WideString(subKey ? subKey : u"");
  HKEY opened = nullptr;
  LSTATUS status = RegOpenKeyEx(rootKey, subKey, 0, KEY_ALL_ACCESS, &opened);
  return Replace(status, opened);
}

bool CRegistryEx::OpenKey(HKEY rootKey, const char16_t* subKey) {
  HKEY opened = nullptr;
  LSTATUS status = RegOpenKeyEx(rootKey, subKey, 0, KEY_ALL_ACCESS, &opened);
  return Replace(status, opened);
}

bool CRegistryEx::OpenSubKey(const char16_t* subKey) {
  HKEY opened = nullptr;
  LSTATUS status = RegOpenKeyEx(key, subKey, 0, KEY_ALL_ACCESS, &opened);
  return Replace(status, opened);
}

bool CRegistryEx::CreateVolatileKey(HKEY rootKey, const char16_t* subKey) {
  HKEY opened = nullptr;
  LSTATUS status = RegCreateKeyEx(rootKey, subKey, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, &opened, nullptr);
  return Replace(status, opened);
}

void CRegistryEx::Close() {
  // With no key held, lastError keeps the status of the earlier call.
  if (key) {
    lastError = RegCloseKey(key);
    key = nullptr;
  }
}

// Asks for type and size without a data buffer. Both are cleared first so that a missing value
// does not leave those of the previous call behind.
bool CRegistryEx::ValueExists(const char16_t* name) {
  lastType = 0;
  lastSize = 0;
  lastError = RegQueryValueEx(key, name, &lastType, nullptr, &lastSize);
  return lastError == ERROR_SUCCESS;
}

bool CRegistryEx::DeleteValue(const char16_t* name) {
  lastError = RegDeleteValue(key, name);
  return lastError == ERROR_SUCCESS;
}

// Works from rootKey and does not use or change the current key.
bool CRegistryEx::DeleteKey(HKEY rootKey, const char16_t* subKey) {
  lastError = RegDeleteKey(rootKey, subKey);
  return lastError == ERROR_SUCCESS;
}

// Returns the status without recording it, so lastError, lastType and lastSize still describe the
// call before.
LSTATUS CRegistryEx::WriteNumberRaw(const char16_t* name, uint32_t value) {
  uint8_t data[4];
  for (int i = 0; i < 4; ++i) {
    data[i] = static_cast<uint8_t>(value >> (8 * i));
  }
  return RegSetValueEx(key, name, REG_DWORD, data, 4);
}

bool CRegistryEx::WriteNumber(const char16_t* name, uint32_t value) {
  lastError = WriteNumberRaw(name, value);
  lastType = REG_DWORD;
  lastSize = 4;
  return lastError == ERROR_SUCCESS;
}

// Null is stored like an empty string, as a lone NUL. The terminator is part of the stored size:
// "ab" takes (2 + 1) * 2 = 6 bytes.
bool CRegistryEx::WriteString(const char16_t* name, const char16_t* text) {
  std::u16string_view s = text ? std::u16string_view(text) : std::u16string_view();
  std::vector<uint8_t> data((s.size() + 1) * 2, 0);
  for (size_t i = 0; i < s.size(); ++i) {
    data[2 * i] = static_cast<uint8_t>(s[i]);
    data[2 * i + 1] = static_cast<uint8_t>(s[i] >> 8);
  }
  lastError = RegSetValueEx(key, name, REG_SZ, data.data(), static_cast<uint32_t>(data.size()));
  lastType = REG_SZ;
  lastSize = static_cast<uint32_t>(data.size());
  return lastError == ERROR_SUCCESS;
}

// The stored form of a double-word array: its count as a 16-bit word (0xFFFF and a 32-bit count for
// larger ones), then the values, all little-endian.
bool CRegistryEx::WriteDWordArray(const char16_t* name, const uint32_t* values, int count) {
  std::vector<uint8_t> data;
  data.push_back(static_cast<uint8_t>(count));
  data.push_back(static_cast<uint8_t>(count >> 8));
  for (int i = 0; i < count; ++i) {
    for (int b = 0; b < 4; ++b) {
      data.push_back(static_cast<uint8_t>(values[i] >> (8 * b)));
    }
  }
  lastError = RegSetValueEx(key, name, REG_BINARY, data.data(), static_cast<uint32_t>(data.size()));
  lastSize = static_cast<uint32_t>(data.size());
  return lastError == ERROR_SUCCESS;
}

// Can return false with lastError at ERROR_SUCCESS, when the value was read but its bytes do not
// form an array. The output vector is changed only once the count has been checked.
bool CRegistryEx::ReadDWordArray(const char16_t* name, std::vector<uint32_t>* values) {
  uint8_t data[kBinaryReadLimit];
  if (!ReadBinary(name, data, sizeof data)) {
    return false;
  }
  uint32_t size = lastSize;
  if (size < 2) {
    return false;
  }
  uint32_t count = static_cast<uint32_t>(data[0] | (data[1] << 8));
  uint32_t at = 2;
  if (count == 0xFFFF) {
    if (size < 6) {
      return false;
    }
    count = ReadLe32(data + 2);
    at = 6;
  }
  // Dividing the remaining size keeps a huge stored count from overflowing, as 4 * count could.
  // With 22 bytes and at = 2 the limit is 20 / 4 = 5 values.
  if (count > (size - at) / 4) {
    return false;
  }
  values->clear();
  for (uint32_t i = 0; i < count; ++i) {
    values->push_back(ReadLe32(data + at + 4 * i));
  }
  return true;
}

bool CRegistryEx::WriteRect(const char16_t* name, const RegRect& rect) {
  // The stored order is top, bottom, left, right, unlike the field order of RegRect; ReadRect
  // depends on it.
  uint32_t values[kDWordArrayLength] = {static_cast<uint32_t>(rect.top), static_cast<uint32_t>(rect.bottom),
                                        static_cast<uint32_t>(rect.left), static_cast<uint32_t>(rect.right), 0};
  bool ok = WriteDWordArray(name, values, kDWordArrayLength);
  // Here lastType marks a rectangle and is no registry type; the pair methods use 2 in the same
  // way.
  lastType = 1;
  return ok;
}

bool CRegistryEx::WritePair(const char16_t* name, int32_t first, int32_t second) {
  uint32_t values[kDWordArrayLength] = {static_cast<uint32_t>(first), static_cast<uint32_t>(second), 0, 0, 0};
  bool ok = WriteDWordArray(name, values, kDWordArrayLength);
  lastType = 2;
  return ok;
}

bool CRegistryEx::ReadNumber(const char16_t* name, uint32_t* value) {
  // Zeroed so that a value shorter than 4 bytes reads with its missing high bytes as 0. The stored
  // type is not checked, only reported in lastType.
  uint8_t data[4] = {};
  lastSize = 4;
  lastError = RegQueryValueEx(key, name, &lastType, data, &lastSize);
  if (lastError != ERROR_SUCCESS) {
    return false;
  }
  if (value) {
    *value = ReadLe32(data);
  }
  return true;
}

bool CRegistryEx::ReadNumber2(const char16_t* name, uint32_t* value) { return ReadNumber(name, value); }

bool CRegistryEx::ReadBinary(const char16_t* name, uint8_t* buffer, uint32_t size) {
  uint8_t data[kBinaryReadLimit];
  // Never more than the caller's buffer holds, so the copy below fits. Reading into a local array
  // first leaves the caller's buffer untouched on failure, and a null buffer still yields type and
  // size.
  lastSize = std::min(size, kBinaryReadLimit);
  lastError = RegQueryValueEx(key, name, &lastType, data, &lastSize);
  if (lastError != ERROR_SUCCESS) {
    return false;
  }
  if (buffer && lastSize > 0) {
    std::memcpy(buffer, data, lastSize);
  }
  return true;
}

// On failure the caller's text is unchanged. A null text only tests whether the value can be read.
bool CRegistryEx::ReadString(const char16_t* name, WideString* text) {
  uint8_t data[kStringReadLimit];
  lastSize = kStringReadLimit;
  lastError = RegQueryValueEx(key, name, &lastType, data, &lastSize);
  if (lastError != ERROR_SUCCESS) {
    return false;
  }
  if (text) {
    *text = WideString(TextOf(data, lastSize));
  }
  return true;
}

// Accepts four or more values, so the fifth one stored by WriteRect is ignored. Type and size are
// set to 1 and 16 even on failure; only the result and lastError tell what happened.
bool CRegistryEx::ReadRect(const char16_t* name, RegRect* rect) {
  std::vector<uint32_t> values;
  bool ok = ReadDWordArray(name, &values) && values.size() >= 4;
  if (ok && rect) {
    rect->top = static_cast<int32_t>(values[0]);
    rect->bottom = static_cast<int32_t>(values[1]);
    rect->left = static_cast<int32_t>(values[2]);
    rect->right = static_cast<int32_t>(values[3]);
  }
  lastType = 1;
  lastSize = 16;
  return ok;
}

bool CRegistryEx::ReadPair(const char16_t* name, int32_t* first, int32_t* second) {
  std::vector<uint32_t> values;
  bool ok = ReadDWordArray(name, &values) && values.size() >= 2;
  if (ok) {
    if (first) {
      *first = static_cast<int32_t>(values[0]);
    }
    if (second) {
      *second = static_cast<int32_t>(values[1]);
    }
  }
  lastType = 2;
  lastSize = 8;
  return ok;
}

// Lists through a separate handle, so the current key stays open and current. After a full listing
// lastError is ERROR_NO_MORE_ITEMS, not success, so callers must go by the result. An error midway
// returns false with the names found so far.
bool CRegistryEx::EnumSubKeys(const char16_t* subKey, std::vector<WideString>* names) {
  HKEY opened = nullptr;
  lastError = RegOpenKeyEx(key, subKey, 0, KEY_READ, &opened);
  if (lastError != ERROR_SUCCESS) {
    return false;
  }
  names->clear();
  bool complete = false;
  for (uint32_t i = 0;; ++i) {
    char16_t name[kEnumNameChars];
    // Capacity on entry, name length on return, so it must be set again for each item.
    uint32_t n = kEnumNameChars;
    lastError = RegEnumKeyEx(opened, i, name, &n);
    if (lastError == ERROR_NO_MORE_ITEMS) {
      complete = true;
      break;
    }
    if (lastError != ERROR_SUCCESS) {
      break;
    }
    names->push_back(WideString(std::u16string_view(name, n)));
  }
  RegCloseKey(opened);
  return complete;
}

bool CRegistryEx::EnumValueNames(const char16_t* subKey, std::vector<WideString>* names) {
  HKEY opened = nullptr;
  lastError = RegOpenKeyEx(key, subKey, 0, KEY_READ, &opened);
  if (lastError != ERROR_SUCCESS) {
    return false;
  }
  names->clear();
  bool complete = false;
  for (uint32_t i = 0;; ++i) {
    char16_t name[kEnumNameChars];
    uint32_t n = kEnumNameChars;
    lastError = RegEnumValue(opened, i, name, &n, nullptr, nullptr, nullptr);
    if (lastError == ERROR_NO_MORE_ITEMS) {
      complete = true;
      break;
    }
    if (lastError != ERROR_SUCCESS) {
      break;
    }
    names->push_back(WideString(std::u16string_view(name, n)));
  }
  RegCloseKey(opened);
  return complete;
}

// Tests the key itself before its subkeys, then recurses. A value that ReadString cannot read,
// such as one over its size limit, counts as no match; a null text matches an empty value.
WideString CRegistryEx::FindKeyWithValue(const char16_t* subKey, const char16_t* valueName, const char16_t* text) {
  std::u16string path = subKey ? std::u16string(subKey) : std::u16string();
  {
    // Only reads happen here, so the key is opened for reading (the machine's keys may be read-only).
    CRegistryEx probe(nullptr);
    HKEY opened = nullptr;
    WideString value;
    LSTATUS status = RegOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &opened);
    // Replace gives the handle to probe, whose destructor closes it at the end of this block,
    // before the search goes deeper.
    if (probe.Replace(status, opened) && probe.ReadString(valueName, &value) &&
        EqualNoCase(value.str(), text ? text : u"")) {
      return WideString(path);
    }
  }
  CRegistryEx lister(HKEY_LOCAL_MACHINE);
  std::vector<WideString> names;
  if (!lister.EnumSubKeys(path.c_str(), &names)) {
    return WideString();
  }
  for (const WideString& name : names) {
    std::u16string child = path + u"\\" + name.str();
    CRegistryEx probe(HKEY_LOCAL_MACHINE);
    std::vector<WideString> below;
    // Passes over children that cannot be listed. A child without subkeys still lists
    // successfully, so leaf keys are searched as well.
    if (probe.EnumSubKeys(child.c_str(), &below)) {
      WideString found = FindKeyWithValue(child.c_str(), valueName, text);
      if (!found.IsEmpty()) {
        return found;
      }
    }
  }
  return WideString();
}

}  // namespace btd
