#pragma once
// A sound or video file kept beside the photos: no EXIF, its time is the file's last-write time, and
// it is bound to track points and POIs like a photo.
#include <cstdint>
#include <string>

#include "base/UnitSettings.h"  // kTicksPerMinute

namespace btd {

class CPhoto;
class FileD;
class krnPOI_C;
class krnWayPoint_C;

// The name part of a path (after the last '/') and the extension without the dot.
std::u16string PathFileName(const std::u16string& path);
std::u16string PathExtension(const std::u16string& path);
// Date and time texts of a time in ticks moved by minutes: "yyyy/mm/dd" and "hh:mm:ss"; empty for a
// time out of range.
std::u16string PhotoDateText(uint64_t ticks, int64_t minutes);
std::u16string PhotoTimeText(uint64_t ticks, int64_t minutes);
class MediaItem {
 public:
  // Without a file object one of kind 7 is made in the active project.
  MediaItem(const std::u16string& path, int timeOffset, int displayOffset, FileD* file);
  MediaItem(const MediaItem&) = delete;
  MediaItem& operator=(const MediaItem&) = delete;

  static bool IsMediaExtension(const std::u16string& extension);
  bool IsMediaFile() const { return IsMediaExtension(extension_); }
  bool IsMp4() const;
  // In memory only.
  bool ShiftTime(int64_t ticks);
  void SetPoi(krnPOI_C* poi);
  // The POI the store links the file to already (after an undo): nothing is written.
  void KeepPoi(krnPOI_C* poi) { poi_ = poi; }
  krnPOI_C* GetPoi() const { return poi_; }
  void SetPosition(double latitude, double longitude, double altitude);
  bool GetPosition(double* latitude, double* longitude, double* altitude) const;
  std::u16string GetLocalTimeText() const { return PhotoTimeText(time_, -displayOffset_); }
  std::u16string GetLocalDateText() const { return PhotoDateText(time_, -displayOffset_); }
  // The position along the bound point's track elapsed ticks after it; false without a bound point or
  // past the track's end.
  bool GetPositionAt(int64_t elapsed, double* latitude, double* longitude) const;

  const std::u16string& GetPath() const { return path_; }
  const std::u16string& GetFileName() const { return fileName_; }
  uint64_t GetTime() const { return time_; }
  FileD* GetFile() const { return file_; }
  void SetTimeOffset(int minutes) { timeOffset_ = minutes; }
  void SetDisplayOffset(int minutes) { displayOffset_ = minutes; }
  krnWayPoint_C* GetBoundWaypoint() const { return bound_; }
  void SetBoundWaypoint(krnWayPoint_C* wp) { bound_ = wp; }

  MediaItem* prev = nullptr;
  MediaItem* next = nullptr;

 private:
  std::u16string path_;
  std::u16string extension_;
  std::u16string fileName_;
  int timeOffset_ = 0;
  int displayOffset_ = 0;
  uint64_t time_ = 0;
  FileD* file_ = nullptr;
  krnPOI_C* poi_ = nullptr;
  bool positionSet_ = false;
  double latitude_ = 0;
  double longitude_ = 0;
  double altitude_ = 0;
  krnWayPoint_C* bound_ = nullptr;
};

// The run-time object of the POI's first linked file of kind 5 (photo) or 7 (media); NULL when none.
CPhoto* FindPhotoOfPoi(const krnPOI_C* poi);
MediaItem* FindMediaOfPoi(const krnPOI_C* poi);

}  // namespace btd
