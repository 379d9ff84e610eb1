#pragma once
// Texts that name the product and the public hosts its output files point at. Each is a REG_SZ option
// of the settings store; a missing, empty or non-text value gives the plain default.
#include "base/WideString.h"

namespace btd {

inline constexpr char16_t kDefaultProductWebDomain[] = u"brenko-trail-desk.org";
inline constexpr char16_t kDefaultProductWebAddress[] = u"https://brenko-trail-desk.org/";
// The map service that serves the standard KML icons (scheme and host, no trailing '/').
inline constexpr char16_t kDefaultKmlIconHost[] = u"http://maps.google.com";

// The web domain of the GPX 1.1 creator ("ProductWebDomain").
WideString GetProductWebDomain();
bool SetProductWebDomain(const WideString& text);
// The web address of the GPX 1.0 creator ("ProductWebAddress").
WideString GetProductWebAddress();
bool SetProductWebAddress(const WideString& text);
// The host of the KML paddle icons ("KmlIconHost").
WideString GetKmlIconHost();
bool SetKmlIconHost(const WideString& text);
// The folder where the last file was opened ("LastFileFolder"); empty before the first.
WideString GetLastFileFolder();
bool SetLastFileFolder(const WideString& folder);
// The folder where the last file was saved ("LastSaveFolder"); empty before the first.
WideString GetLastSaveFolder();
bool SetLastSaveFolder(const WideString& folder);

// The hosts of the web services, each a host name or address with an optional ":port" and nothing
// else; the scheme and path of each call are fixed. Empty (the default) means the service is not
// configured and its calls fail without touching the network.
WideString GetPageUploadHost();  // "PageUploadHost": the map page upload service
bool SetPageUploadHost(const WideString& text);
WideString GetDeviceVersionHost();  // "DeviceVersionHost": the firmware version service
bool SetDeviceVersionHost(const WideString& text);
WideString GetGraphApiHost();  // "GraphApiHost": the social network's Graph API
bool SetGraphApiHost(const WideString& text);
WideString GetPhotoShareHost();  // "PhotoShareHost": the photo-sharing service
bool SetPhotoShareHost(const WideString& text);
WideString GetMakerFileHost();  // "MakerFileHost": the maker's file host (firmware and assisted-GPS files)
bool SetMakerFileHost(const WideString& text);
WideString GetWebAppHost();  // "WebAppHost": the web application that serves the map page's scripts
bool SetWebAppHost(const WideString& text);
WideString GetUserPageHost();  // "UserPageHost": where an uploaded map page is shown
bool SetUserPageHost(const WideString& text);
// The assisted-GPS FTP server of family-3 loggers: "AgpsFtpHost" (host[:port], empty: not configured),
// "AgpsFtpUser" (default "wqo0001") and "AgpsFtpPassword" (no default).
WideString GetAgpsFtpHost();
bool SetAgpsFtpHost(const WideString& text);
WideString GetAgpsFtpUser();
bool SetAgpsFtpUser(const WideString& text);
WideString GetAgpsFtpPassword();
bool SetAgpsFtpPassword(const WideString& text);
WideString GetEpoStatusHost();  // "EpoStatusHost": the assisted-GPS (EPO) status service
bool SetEpoStatusHost(const WideString& text);
// The PEM file of the only certificates web requests trust ("HttpCaFile"); empty uses the system's store.
WideString GetHttpCaFile();
bool SetHttpCaFile(const WideString& text);

}  // namespace btd
