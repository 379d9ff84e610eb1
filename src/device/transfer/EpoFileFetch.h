#pragma once
// Where the device job fetches the seven-day assisted-GPS file from: the maker's file host over HTTPS
// for family 5, the assisted-GPS FTP server with its account from the settings for family 3. Other
// families have no source.
#include <string>

namespace btd {

inline constexpr char16_t kEpoFileName[] = u"MTK7d.EPO";
inline constexpr char16_t kEpoFileHostPath[] = u"/public/AGPS/EPO/MTK7d.EPO";

// "https://<maker file host>/public/AGPS/EPO/MTK7d.EPO"; empty when the host is not configured or is
// not a plain host name (it must not change what the address means).
std::string EpoFileUrl();
// "ftp://<assisted-GPS FTP host>/MTK7d.EPO"; empty likewise. The account travels apart from it.
std::string EpoFtpUrl();
// Downloads the family's file to targetPath, calling the UI yield hook while it waits; false (no file
// left there) when the family has no source, the host is not configured, the transfer fails or the file
// grows past the largest EPO file (kEpoMaxFileSize).
bool FetchEpoFile(int family, const std::u16string& targetPath);

}  // namespace btd
