#pragma once
// Files fetched from the maker's file host (setting "MakerFileHost") over HTTPS onto a logger's drive.
#include <cstdint>
#include <string>
#include <string_view>

namespace btd {

// "https://<host><path>", or empty when the file host is not configured.
std::u16string MakerFileUrl(std::u16string_view path);
// The largest file of each kind the host serves (an EPO file is at most kEpoMaxFileSize).
inline constexpr uint64_t kFirmwareImageLimitBytes = 16u << 20;
inline constexpr uint64_t kUbloxOfflineLimitBytes = 4u << 20;

// Downloads the host's path to the target file on the drive, streaming it there. False, with no file
// left at the target, when the target's real path leaves the drive (StaysOnDrive), the host is not
// configured, the transfer fails, the reply is an HTTP error or its body grows past maxBytes.
bool DownloadMakerFile(std::u16string_view path, std::u16string_view driveRoot, const std::u16string& targetPath,
                       uint64_t maxBytes);
// A file name in a drive's root folder: the spelling found on the drive when one differs only in case.
std::u16string DriveRootFile(std::u16string_view driveRoot, std::u16string_view fileName);

}  // namespace btd
