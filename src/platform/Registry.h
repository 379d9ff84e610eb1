#pragma once
// A small stand-in for the Windows registry API. The user's keys live in one `.reg` text file under the
// settings root ($XDG_CONFIG_HOME/brenko-trail-desk/ unless a test points it elsewhere); every change
// rewrites that file atomically and every call first picks up what another process wrote. The machine's
// time-zone list appears read-only under HKEY_LOCAL_MACHINE, synthesised from the system's zone data.
//
// The calls keep the shape, the error codes and the buffer rules of their Win32 namesakes so that code
// written against the registry reads the same here.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace btd {

struct RegKeyObject;
using HKEY = RegKeyObject*;
using REGSAM = uint32_t;
using LSTATUS = long;

// Predefined roots (the same numbers as on Windows). A constant of its own type, so that it is ready before
// any static initialiser runs, and a handle wherever one is taken.
struct RegPredefinedKey {
  uintptr_t value;
  operator HKEY() const { return reinterpret_cast<HKEY>(value); }  // NOLINT: used like the handle it is
};
constexpr RegPredefinedKey HKEY_CURRENT_USER{0x80000001u};
constexpr RegPredefinedKey HKEY_LOCAL_MACHINE{0x80000002u};

// Error codes.
constexpr LSTATUS ERROR_SUCCESS = 0;
constexpr LSTATUS ERROR_FILE_NOT_FOUND = 2;
constexpr LSTATUS ERROR_ACCESS_DENIED = 5;
constexpr LSTATUS ERROR_INVALID_HANDLE = 6;
constexpr LSTATUS ERROR_WRITE_FAULT = 29;
constexpr LSTATUS ERROR_INVALID_PARAMETER = 87;
constexpr LSTATUS ERROR_MORE_DATA = 234;
constexpr LSTATUS ERROR_NO_MORE_ITEMS = 259;
constexpr LSTATUS ERROR_KEY_DELETED = 1018;
constexpr LSTATUS ERROR_CHILD_MUST_BE_VOLATILE = 1021;

// Access rights.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_DELETE = 0x00010000;
constexpr REGSAM KEY_READ = 0x00020019;
constexpr REGSAM KEY_WRITE = 0x00020006;
constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

// Value types.
constexpr uint32_t REG_NONE = 0;
constexpr uint32_t REG_SZ = 1;
constexpr uint32_t REG_EXPAND_SZ = 2;
constexpr uint32_t REG_BINARY = 3;
constexpr uint32_t REG_DWORD = 4;
constexpr uint32_t REG_MULTI_SZ = 7;
constexpr uint32_t REG_QWORD = 11;

// Key options and create dispositions.
constexpr uint32_t REG_OPTION_NON_VOLATILE = 0;
constexpr uint32_t REG_OPTION_VOLATILE = 1;  // kept in this process only, never written to the file
constexpr uint32_t REG_CREATED_NEW_KEY = 1;
constexpr uint32_t REG_OPENED_EXISTING_KEY = 2;

// Sub-key paths use '\' between names; empty names (a doubled or trailing '\') are ignored. Key and value
// names compare without regard to letter case and keep the case they were created with.
LSTATUS RegOpenKeyEx(HKEY parent, const char16_t* subKey, uint32_t options, REGSAM access, HKEY* result);
LSTATUS RegCreateKeyEx(HKEY parent, const char16_t* subKey, uint32_t options, REGSAM access, HKEY* result,
                       uint32_t* disposition);
LSTATUS RegCloseKey(HKEY key);
// A null or empty name is the key's default value. With data null and size given, the size is reported.
LSTATUS RegQueryValueEx(HKEY key, const char16_t* name, uint32_t* type, uint8_t* data, uint32_t* size);
LSTATUS RegSetValueEx(HKEY key, const char16_t* name, uint32_t type, const uint8_t* data, uint32_t size);
LSTATUS RegDeleteValue(HKEY key, const char16_t* name);
// Deletes a key that has no sub-keys.
LSTATUS RegDeleteKey(HKEY parent, const char16_t* subKey);
// nameChars: in, the buffer's size in characters with its NUL; out, the name's length without it.
// Sub-keys enumerate in name order, values in the order they were created.
LSTATUS RegEnumKeyEx(HKEY key, uint32_t index, char16_t* name, uint32_t* nameChars);
LSTATUS RegEnumValue(HKEY key, uint32_t index, char16_t* name, uint32_t* nameChars, uint32_t* type, uint8_t* data,
                     uint32_t* size);
LSTATUS RegQueryInfoKey(HKEY key, uint32_t* subKeys, uint32_t* maxSubKeyLength, uint32_t* values,
                        uint32_t* maxValueNameLength, uint32_t* maxValueLength);

// The letter-case-free comparison the registry uses for key and value names.
bool RegNameEqual(std::u16string_view a, std::u16string_view b);

// The settings root: the folder that holds "registry.reg". Empty restores the default,
// $XDG_CONFIG_HOME/brenko-trail-desk (or ~/.config/brenko-trail-desk).
void SetRegistryRoot(const std::string& folder);
std::string GetRegistryRoot();
// The hive file inside the root.
std::string GetRegistryFilePath();
// A hive file with lines that could not be read is kept whole as "registry.reg.bad" beside it before
// it is first written again (a newer damaged file replaces an older copy). The copy's path once after
// it was made, so that the user is told once; empty otherwise.
std::string TakeSettingsBackupNotice();
// A settings file that cannot be written (a full volume, a folder where its copy should go) keeps
// its old contents and the change is lost. The first such failure is given once in a run, so that
// the user is told once; an error of 0 otherwise.
struct SettingsSaveFailure {
  int error = 0;     // errno
  std::string path;  // what could not be written: the file, its folder, or the copy of a damaged file
};
SettingsSaveFailure TakeSettingsSaveFailure();
// Called when a failure is noted that is still to be told, on the thread that wrote, while the
// settings are locked: the hook may only arrange for the telling, never read or write settings.
void SetSettingsSaveFailureHook(std::function<void()> hook);

}  // namespace btd
