#pragma once
// One photo file of the photo manager: its camera time and data from EXIF (read through our own
// property layer, else through exiftool), its position, caption and description, its bound track
// point and POI; with the services that write time, GPS and rotation back and make resized copies.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/RasterImage.h"

namespace btd {

class FileD;
class MediaItem;
class krnPOI_C;
class krnWayPoint_C;

// Rotation codes: a quarter turn clockwise / counter-clockwise.
constexpr int kRotateClockwise = 13;
constexpr int kRotateCounterClockwise = 15;

class CPhoto {
 public:
  // Reads the file's EXIF; when valid, makes the file object (kind 5) in the active project unless one
  // is given and turns the picture upright (AutoRotate).
  CPhoto(const std::u16string& path, int timeOffset, int displayOffset, FileD* file);
  // Leaves the file object alone (the store may be gone at exit); the owner clears its run-time slot.
  virtual ~CPhoto();
  CPhoto(const CPhoto&) = delete;
  CPhoto& operator=(const CPhoto&) = delete;

  bool IsValid() const { return valid_; }
  // New DateTimeOriginal = time + shift, through exiftool, else (unless exiftool only) in our own
  // EXIF layer.
  bool ShiftTime(int64_t shift);
  // The stored position into the file's GPS tags, when it changed.
  bool WriteGps();
  // Makes a turned copy the working file, of the photo's kind (JPEG or TIFF); the photo file itself
  // stays as it is.
  bool Rotate(int code);
  void AutoRotate();
  // Draws the local date and time and/or the position into the picture, bottom left. The first stamp
  // keeps the untouched file as "<photo>_original"; a later one replaces only the stamped photo. A
  // stamped TIFF stays a TIFF and needs exiftool for its tags.
  bool Stamp(bool withTime, bool withPosition);
  // Writes the 120-pixel-high thumbnail: as TIFF when the path names one (or names neither kind and the
  // photo is a TIFF), else as JPEG.
  bool MakeThumbnail(const std::u16string& path);
  // Cached; NULL when the picture does not load.
  const RasterImage* GetThumbnail(int height);

  uint64_t GetCorrectedTime() const;
  std::u16string GetLocalTimeText() const;
  std::u16string GetLocalDateText() const;
  bool SetSocialIds(const char16_t* id, const char16_t* source, const char16_t* thumbnail);
  bool GetSocialIds(const char16_t** id, const char16_t** source, const char16_t** thumbnail) const;
  void SetCaption(const std::u16string& caption);
  const std::u16string& GetCaption() const { return caption_; }
  // With a POI links the file object to it alone (and marks the POI hand-placed when manual); without
  // one removes every link.
  void SetPoi(krnPOI_C* poi, bool manual);
  // The POI the store links the file to already (after an undo): nothing is written.
  void KeepPoi(krnPOI_C* poi, bool manual) {
    poi_ = poi;
    manual_ = manual;
  }
  krnPOI_C* GetPoi() const { return poi_; }
  bool IsManual() const { return manual_; }
  // Stores a position; it is written to the file by WriteGps.
  void SetPosition(double latitude, double longitude, double altitude);
  bool GetPosition(double* latitude, double* longitude, double* altitude) const;
  // The position the file's own GPS tags hold; false when it has none.
  bool GetGpsPosition(double* latitude, double* longitude) const;

  const std::u16string& GetPath() const { return path_; }
  const std::u16string& GetWorkingFile() const { return working_; }
  const std::u16string& GetFileName() const { return fileName_; }
  uint64_t GetTime() const { return time_; }
  bool HasGps() const { return hasGps_; }
  bool IsGpsDirty() const { return gpsDirty_; }
  FileD* GetFile() const { return file_; }
  int GetOrientation() const { return orientation_; }
  const std::u16string& GetMake() const { return make_; }
  const std::u16string& GetModel() const { return model_; }
  bool GetFlash() const { return flash_; }
  int GetFocalLength() const { return focalLength_; }
  int GetFNumber() const { return fNumber_; }
  int GetIso() const { return iso_; }
  int GetExposureBias() const { return exposureBias_; }
  int GetExposure() const { return exposure_; }
  void SetTimeOffset(int minutes) { timeOffset_ = minutes; }
  void SetDisplayOffset(int minutes) { displayOffset_ = minutes; }
  const std::u16string& GetTitle() const { return title_; }
  const std::u16string& GetDescription() const { return description_; }
  void SetTitle(const std::u16string& t) { title_ = t; }
  void SetDescription(const std::u16string& d) { description_ = d; }
  krnWayPoint_C* GetBoundWaypoint() const { return bound_; }
  void SetBoundWaypoint(krnWayPoint_C* wp) { bound_ = wp; }
  void SetExiftoolOnly(bool on) { exiftoolOnly_ = on; }

  CPhoto* prev = nullptr;
  CPhoto* next = nullptr;

 private:
  bool ReadOwnExif();
  bool ReadExiftoolExif();
  bool ShiftTimeExiftool(uint64_t newTime);
  bool ShiftTimeOwn(uint64_t newTime);
  bool WriteGpsExiftool();
  bool WriteGpsOwn();
  bool RotateOwn(bool clockwise);
  bool RotateWithExiftool(bool clockwise);
  void DropWorkingCopy();

  std::u16string path_;
  std::u16string working_;
  std::u16string fileName_;
  uint64_t time_ = 0;
  double latitude_ = 0;
  double longitude_ = 0;
  double altitude_ = 0;
  bool positionSet_ = false;
  double gpsLatitude_ = 0;
  double gpsLongitude_ = 0;
  bool hasGps_ = false;
  bool gpsDirty_ = false;
  krnPOI_C* poi_ = nullptr;
  FileD* file_ = nullptr;
  int orientation_ = 1;
  std::u16string make_;
  std::u16string model_;
  bool flash_ = false;
  int focalLength_ = 0;
  int fNumber_ = 0;
  int iso_ = 0;
  int exposureBias_ = 0;
  int exposure_ = 1;
  int timeOffset_ = 0;
  int displayOffset_ = 0;
  std::u16string caption_;
  std::u16string title_;
  std::u16string description_;
  bool valid_ = false;
  std::unique_ptr<RasterImage> thumbnail_;
  int thumbnailHeight_ = 0;
  krnWayPoint_C* bound_ = nullptr;
  bool manual_ = false;
  bool exiftoolOnly_ = false;
};

// "<prefix><id>.jpg" of the photo's (or media item's) file object; empty when it has none.
void MakePhotoFileName(const CPhoto* photo, std::u16string* out, const char16_t* prefix);
void MakePhotoFileName(const MediaItem* item, std::u16string* out, const char16_t* prefix);
// A copy of the photo fitted into size x size without enlarging, its EXIF kept (size 0: the file
// unchanged). The copy is of the kind the target's name says ("p1.jpg": JPEG, whatever the photo);
// a name of neither kind takes the photo's. False for pictures other than JPEG and TIFF, for damaged
// ones and when the copy or its tags cannot be written (the target then stays as it was).
bool SavePhotoImageFile(const CPhoto* photo, const std::u16string& target, int size);
// The same from the photo's path and its working file, for a writer that must not hold the photo.
bool SavePhotoImageFileOf(const std::u16string& path, const std::u16string& workingFile, const std::u16string& target,
                          int size);

}  // namespace btd
