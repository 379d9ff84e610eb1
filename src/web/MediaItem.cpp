#include "web/MediaItem.h"

#include <sys/stat.h>

#include "base/Format.h"
#include "base/GpsTime.h"
#include "base/NativePath.h"
#include "base/PtrList.h"
#include "store/FileD.h"
#include "store/ProjectMgr.h"
#include "store/krnPOI_C.h"
#include "store/krnWayPoint_C.h"

namespace btd {

namespace {

char16_t Lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

bool EqualsNoCase(const std::u16string& a, const char16_t* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != 0; ++i) {
    if (Lower(a[i]) != Lower(b[i])) {
      return false;
    }
  }
  return i == a.size() && b[i] == 0;
}

bool TimeFieldsOf(uint64_t ticks, int64_t minutes, TimeFields* tf) {
  if (ticks == 0) {
    return false;
  }
  const int64_t seconds = static_cast<int64_t>(ticks / kTicksPerSecond) -
                          static_cast<int64_t>(kUnixEpochTicks / kTicksPerSecond) + minutes * 60;
  return GmTime64(seconds, tf);
}

void* RuntimeOfPoi(const krnPOI_C* poi, uint8_t kind) {
  if (poi == nullptr) {
    return nullptr;
  }
  PtrList files;
  poi->ListFiles(files, kind);
  FileD* first = static_cast<FileD*>(files.GetHead());
  return first ? first->GetRuntimeData() : nullptr;
}

}  // namespace

std::u16string PathFileName(const std::u16string& path) {
  const size_t slash = path.rfind(u'/');
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

std::u16string PathExtension(const std::u16string& path) {
  const std::u16string name = PathFileName(path);
  const size_t dot = name.rfind(u'.');
  return dot == std::u16string::npos ? std::u16string() : name.substr(dot + 1);
}

std::u16string PhotoDateText(uint64_t ticks, int64_t minutes) {
  TimeFields tf{};
  if (!TimeFieldsOf(ticks, minutes, &tf)) {
    return std::u16string();
  }
  return FormatWide(u"%04d/%02d/%02d", tf.year, tf.month, tf.day);
}

std::u16string PhotoTimeText(uint64_t ticks, int64_t minutes) {
  TimeFields tf{};
  if (!TimeFieldsOf(ticks, minutes, &tf)) {
    return std::u16string();
  }
  return FormatWide(u"%02d:%02d:%02d", tf.hour, tf.minute, tf.second);
}

bool MediaItem::IsMediaExtension(const std::u16string& extension) {
  static const char16_t* const kKinds[] = {u"asx",  u"wax",  u"m3u", u"wpl", u"wvx", u"wmx", u"dvr-ms", u"mid", u"rmi",
                                           u"midi", u"mpge", u"mpg", u"mlv", u"mp2", u"mpa", u"wav",    u"snd", u"au",
                                           u"aif",  u"asf",  u"wm",  u"wma", u"wmv", u"avi", u"mov",    u"mp4"};
  for (const char16_t* k : kKinds) {
    if (EqualsNoCase(extension, k)) {
      return true;
    }
  }
  return false;
}

MediaItem::MediaItem(const std::u16string& path, int timeOffset, int displayOffset, FileD* file)
    : path_(path), extension_(PathExtension(path)), timeOffset_(timeOffset), displayOffset_(displayOffset) {
  if (!IsMediaFile()) {
    return;
  }
  struct stat st {};
  if (::stat(NativePath(path).c_str(), &st) == 0) {
    GpsTime t;
    // A file time no time stamp can hold leaves the item without a time.
    if (t.SetFromTime64(st.st_mtim.tv_sec, static_cast<int>(st.st_mtim.tv_nsec / 1000000))) {
      time_ = t.Ticks();
    }
  }
  fileName_ = PathFileName(path);
  file_ = file;
  if (file_ == nullptr) {
    file_ = CreatePhotoFile(GetProjectMgr()->project, fileName_.c_str(), path.c_str(), 7, nullptr, nullptr);
  }
  if (file_ != nullptr) {
    file_->SetRuntimeData(this);
  }
}

bool MediaItem::IsMp4() const { return EqualsNoCase(extension_, u"mp4"); }

bool MediaItem::ShiftTime(int64_t ticks) {
  time_ = static_cast<uint64_t>(static_cast<int64_t>(time_) + ticks);
  return true;
}

void MediaItem::SetPoi(krnPOI_C* poi) {
  poi_ = poi;
  if (file_ == nullptr) {
    return;
  }
  if (poi != nullptr) {
    file_->AttachTo(poi, true);
  } else {
    file_->DetachFrom(nullptr);
  }
}

void MediaItem::SetPosition(double latitude, double longitude, double altitude) {
  latitude_ = latitude;
  longitude_ = longitude;
  altitude_ = altitude;
  positionSet_ = true;
}

bool MediaItem::GetPosition(double* latitude, double* longitude, double* altitude) const {
  *latitude = latitude_;
  *longitude = longitude_;
  *altitude = altitude_;
  return positionSet_;
}

bool MediaItem::GetPositionAt(int64_t elapsed, double* latitude, double* longitude) const {
  if (bound_ == nullptr) {
    return false;
  }
  // Ticks use the whole unsigned range and elapsed the whole signed one: their differences are taken
  // in 128 bits, where none of them can overflow.
  using Wide = __int128;
  auto timeOf = [](const krnWayPoint_C* wp) {
    uint32_t h = 0, l = 0;
    double speed = 0;
    return wp->GetGpsLog(&h, &l, &speed) ? static_cast<Wide>(GpsTime(h, l).Ticks()) : Wide{0};
  };
  const Wide t0 = timeOf(bound_);
  const krnWayPoint_C* previous = bound_;
  for (const krnWayPoint_C* w = bound_; w != nullptr; w = w->GetNext()) {
    const Wide tw = timeOf(w);
    if (tw - t0 >= elapsed) {
      const Wide span = (tw - timeOf(previous)) / 10000;
      const Wide z = ((tw - t0) - elapsed) / 10000;
      if (span <= 0) {
        *latitude = previous->GetLatitude();
        *longitude = previous->GetLongitude();
      } else {
        const double s = static_cast<double>(span);
        const double before = static_cast<double>(z);
        const double after = static_cast<double>(span - z);
        *latitude = (before * previous->GetLatitude() + after * w->GetLatitude()) / s;
        *longitude = (before * previous->GetLongitude() + after * w->GetLongitude()) / s;
      }
      return true;
    }
    previous = w;
  }
  return false;
}

CPhoto* FindPhotoOfPoi(const krnPOI_C* poi) { return static_cast<CPhoto*>(RuntimeOfPoi(poi, 5)); }

MediaItem* FindMediaOfPoi(const krnPOI_C* poi) { return static_cast<MediaItem*>(RuntimeOfPoi(poi, 7)); }

}  // namespace btd
