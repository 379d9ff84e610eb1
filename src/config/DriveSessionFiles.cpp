#include "config/DriveSessionFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "base/DrivePath.h"
#include "base/Format.h"
#include "base/GpsTime.h"
#include "base/NativePath.h"
#include "config/DriveFiles.h"
#include "platform/AtomicFile.h"

namespace btd {
namespace {

namespace fs = std::filesystem;

constexpr unsigned kNotFoundMessage = 61858;
constexpr unsigned kDeniedMessage = 61861;

void ReplaceAll(std::u16string& text, std::u16string_view from, std::u16string_view to) {
  for (size_t at = text.find(from); at != std::u16string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The lexically normal path; folders of a drive are compared as the drive spells them.
fs::path Normal(std::u16string_view path) { return FsPath(path).lexically_normal(); }

bool IsInside(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) {
      continue;  // the trailing separator of a folder
    }
    if (p == path.end() || *p != *f) {
      return false;
    }
  }
  return p != path.end();
}

DriveRemoval Failure(const std::u16string& path, unsigned id) { return DriveRemoval{false, path, id}; }

// Characters [from, from + count) of the text, as many of them as there are.
std::u16string Part(std::u16string_view text, size_t from, size_t count = std::u16string_view::npos) {
  return from >= text.size() ? std::u16string() : std::u16string(text.substr(from, count));
}

// Two decimal digits at from, or -1.
int TwoDigits(std::u16string_view text, size_t from) {
  if (from + 2 > text.size()) {
    return -1;
  }
  const char16_t a = text[from], b = text[from + 1];
  if (a < u'0' || a > u'9' || b < u'0' || b > u'9') {
    return -1;
  }
  return (a - u'0') * 10 + (b - u'0');
}

// The data-log title of a name that holds a real UTC time, on the clock; false for any other name.
bool ClockTitle(std::u16string_view baseName, const DisplayClock& clock, std::u16string* title) {
  const int yy = TwoDigits(baseName, 0), mo = TwoDigits(baseName, 2), d = TwoDigits(baseName, 4);
  const int h = TwoDigits(baseName, 7), mi = TwoDigits(baseName, 9), s = TwoDigits(baseName, 11);
  if (yy < 0 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59) {
    return false;
  }
  GpsTime utc;
  utc.SetFromTime64(MakeTime64Utc(2000 + yy, mo, d, h, mi, s), 0);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // A day the month does not have ("230231") is no time.
  if (!utc.ToUtcFields(&year, &month, &day, &hour, &minute, &second, 0, nullptr) || month != mo || day != d) {
    return false;
  }
  if (!clock.LocalFields(utc, &year, &month, &day, &hour, &minute, &second)) {
    return false;
  }
  *title = FormatWide(u"%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
  return true;
}

}  // namespace

std::u16string SessionFileTitle(std::u16string_view baseName, bool racingTitle, const DisplayClock& clock) {
  std::u16string local;
  if (!racingTitle && ClockTitle(baseName, clock, &local)) {
    return local;
  }
  const std::u16string year = u"20" + Part(baseName, 0, 2);
  const std::u16string month = Part(baseName, 2, 2);
  const std::u16string day = Part(baseName, 4, 2);
  if (racingTitle) {
    return year + u"-" + month + u"-" + day + u" Run" + Part(baseName, 6);
  }
  return year + u"-" + month + u"-" + day + u" " + Part(baseName, 7, 2) + u":" + Part(baseName, 9, 2) + u":" +
         Part(baseName, 11, 2);
}

std::vector<std::u16string> ResetSessionFolders(int kind) {
  switch (kind) {
    case 0:
    case 1:
    case 2:
      return {u"SESSION\\GPSLOG\\"};
    case 4:
    case 7:
      return {u"SESSION\\GPSLOG\\", u"SESSION\\CIRCUIT\\", u"SESSION\\DRAG\\"};
    case 5:
    case 6:
      return {u"SESSION\\GPSLOG\\", u"SESSION\\CIRCUIT\\", u"SESSION\\DRAG\\", u"SESSION\\RALLY\\"};
    default:
      return {};
  }
}

std::vector<std::u16string> EraseFileSet(std::u16string_view path, int kind) {
  std::vector<std::u16string> files{std::u16string(path)};
  const size_t slash = path.rfind(u'/');
  const std::u16string folder(path.substr(0, slash == std::u16string_view::npos ? 0 : slash + 1));
  const std::u16string name(path.substr(folder.size()));
  if (name.find(u"BIN", 1) == std::u16string::npos) {
    return files;
  }
  std::u16string dat = name;
  ReplaceAll(dat, u"BIN", u"DAT");
  files.push_back(folder + dat);
  if (kind >= 0 && kind <= 2) {
    std::u16string poi = dat;
    ReplaceAll(poi, u"DAT", u"POI");
    files.push_back(folder + poi);
  }
  return files;
}

DriveRemoval RemoveDriveFiles(const std::vector<std::u16string>& paths, std::u16string_view root) {
  const fs::path session = Normal(ResolveDrivePath(root, u"SESSION"));
  for (const std::u16string& path : paths) {
    const fs::path file = Normal(path);
    if (!IsInside(file, session) || !StaysOnDrive(root, path)) {
      return Failure(path, kDeniedMessage);
    }
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(file, ec);
    if (!fs::exists(status)) {
      return Failure(path, kNotFoundMessage);
    }
    if (fs::is_directory(status)) {
      return Failure(path, kDeniedMessage);
    }
    if (std::remove(file.c_str()) != 0) {
      return Failure(path, errno == ENOENT ? kNotFoundMessage : kDeniedMessage);
    }
  }
  return DriveRemoval{};
}

DriveRemoval ResetDriveLogger(int kind, std::u16string_view root) {
  for (const std::u16string& folder : ResetSessionFolders(kind)) {
    const std::u16string resolved = ResolveDrivePath(root, folder);
    // A folder that leads off the drive is not listed: its files are not the logger's.
    if (!StaysOnDrive(root, resolved)) {
      return Failure(resolved, kDeniedMessage);
    }
    std::vector<std::u16string> entries;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(FsPath(resolved), ec)) {
      entries.push_back(WidePath(e.path()));
    }
    std::sort(entries.begin(), entries.end());
    DriveRemoval removal = RemoveDriveFiles(entries, root);
    if (!removal.ok) {
      return removal;
    }
  }
  const std::u16string namePath = ResolveDrivePath(root, kDeviceNamePath);
  if (!StaysOnDrive(root, namePath)) {
    return Failure(namePath, kDeniedMessage);
  }
  // Replaced whole, like every file the program writes on a drive: a drive pulled out meanwhile keeps
  // its old name file.
  if (!ReplaceFileAtomically(NativePath(namePath), std::string_view("\xFF\xFE", 2))) {
    return Failure(namePath, kDeniedMessage);
  }
  return DriveRemoval{};
}

}  // namespace btd
