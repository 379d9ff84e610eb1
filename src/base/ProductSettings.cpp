/*
 * Reads and writes named text options under one settings key of the current user. Each getter and
 * setter pair passes its value name to ReadText or WriteText, which open the key for that one
 * call, so nothing is cached and a change shows at the next read. Getters fall back to a default
 * and report no error; setters return false and print a line when the store refuses.
 */
#include "base/ProductSettings.h"

#include <cstdio>

#include "base/CRegistry.h"
#include "base/ConvertUtf.h"
#include "base/SettingsStore.h"

namespace btd {
namespace {

// Reading and writing both ask for these same rights.
constexpr REGSAM kAccess = KEY_QUERY_VALUE | KEY_SET_VALUE;

// The default stands in for a missing entry, one of another type and an empty text alike, so a
// caller cannot tell these cases apart.
WideString ReadText(const char16_t* name, const char16_t* defaultText) {
  CRegistry reg(0);
  // The result is not looked at; the entry's exists flag below decides.
  reg.Open(kOptionsSettingKey, HKEY_CURRENT_USER, kAccess);
  CRegEntry* entry = reg[name];
  if (!entry->exists || entry->type != REG_SZ) {
    return WideString(defaultText);
  }
  WideString text(entry->GetString());
  // Storing an empty text therefore works as a reset: after SetKmlIconHost with "", GetKmlIconHost
  // gives kDefaultKmlIconHost again.
  return text.IsEmpty() ? WideString(defaultText) : text;
}

bool WriteText(const char16_t* name, const WideString& text) {
  // RegCreate is passed for writing only; ReadText passes 0.
  CRegistry reg(RegCreate);
  // The value is written only once the key is open, and either failure ends in the same message.
  if (!reg.Open(kOptionsSettingKey, HKEY_CURRENT_USER, kAccess) || !reg[name]->SetString(text.GetBuffer())) {
    // Names the setting but not its text, since one of these settings is a password.
    std::fprintf(stderr, "brenko-trail-desk: could not store the setting %s\n", Utf16ToUtf8(name).c_str());
    return false;
  }
  return true;
}

}  // namespace

// The value name is spelt out in both halves of a pair. Changing it in one only would make the
// getter miss what the setter stored, and changing it in both loses sight of values already
// stored.
WideString GetProductWebDomain() { return ReadText(u"ProductWebDomain", kDefaultProductWebDomain); }
bool SetProductWebDomain(const WideString& text) { return WriteText(u"ProductWebDomain", text); }
WideString GetProductWebAddress() { return ReadText(u"ProductWebAddress", kDefaultProductWebAddress); }
bool SetProductWebAddress(const WideString& text) { return WriteText(u"ProductWebAddress", text); }
WideString GetKmlIconHost() { return ReadText(u"KmlIconHost", kDefaultKmlIconHost); }
bool SetKmlIconHost(const WideString& text) { return WriteText(u"KmlIconHost", text); }
// With an empty default, an unset folder and one stored as empty read the same.
WideString GetLastFileFolder() { return ReadText(u"LastFileFolder", u""); }
bool SetLastFileFolder(const WideString& folder) { return WriteText(u"LastFileFolder", folder); }
WideString GetLastSaveFolder() { return ReadText(u"LastSaveFolder", u""); }
bool SetLastSaveFolder(const WideString& folder) { return WriteText(u"LastSaveFolder", folder); }
WideString GetPageUploadHost() { return ReadText(u"PageUploadHost", u""); }
bool SetPageUploadHost(const WideString& text) { return WriteText(u"PageUploadHost", text); }
WideString GetDeviceVersionHost() { return ReadText(u"DeviceVersionHost", u""); }
bool SetDeviceVersionHost(const WideString& text) { return WriteText(u"DeviceVersionHost", text); }
WideString GetGraphApiHost() { return ReadText(u"GraphApiHost", u""); }
bool SetGraphApiHost(const WideString& text) { return WriteText(u"GraphApiHost", text); }
WideString GetPhotoShareHost() { return ReadText(u"PhotoShareHost", u""); }
bool SetPhotoShareHost(const WideString& text) { return WriteText(u"PhotoShareHost", text); }
WideString GetMakerFileHost() { return ReadText(u"MakerFileHost", u""); }
bool SetMakerFileHost(const WideString& text) { return WriteText(u"MakerFileHost", text); }
WideString GetWebAppHost() { return ReadText(u"WebAppHost", u""); }
bool SetWebAppHost(const WideString& text) { return WriteText(u"WebAppHost", text); }
WideString GetUserPageHost() { return ReadText(u"UserPageHost", u""); }
bool SetUserPageHost(const WideString& text) { return WriteText(u"UserPageHost", text); }
WideString GetAgpsFtpHost() { return ReadText(u"AgpsFtpHost", u""); }
bool SetAgpsFtpHost(const WideString& text) { return WriteText(u"AgpsFtpHost", text); }
// An empty user name reads back as the default, so this option never comes out empty.
WideString GetAgpsFtpUser() { return ReadText(u"AgpsFtpUser", u"wqo0001"); }
bool SetAgpsFtpUser(const WideString& text) { return WriteText(u"AgpsFtpUser", text); }
WideString GetAgpsFtpPassword() { return ReadText(u"AgpsFtpPassword", u""); }
bool SetAgpsFtpPassword(const WideString& text) { return WriteText(u"AgpsFtpPassword", text); }
WideString GetEpoStatusHost() { return ReadText(u"EpoStatusHost", u""); }
bool SetEpoStatusHost(const WideString& text) { return WriteText(u"EpoStatusHost", text); }
WideString GetHttpCaFile() { return ReadText(u"HttpCaFile", u""); }
bool SetHttpCaFile(const WideString& text) { return WriteText(u"HttpCaFile", text); }

}  // namespace btd
