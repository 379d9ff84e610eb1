#pragma once
// One decoded point of a serial logger's log, with the text forms the grids and exports show.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/GpsTime.h"
#include "base/NarrowString.h"
#include "base/WideString.h"

namespace btd {

// Eight bytes: a long log holds several of these per point.
struct MTKSatInfo {
  uint16_t id;  // low byte: satellite number; bit 0x100: used in the fix
  int16_t elevation;
  int16_t azimuth;
  int16_t snr;
};

// The satellite lists of many records in a few large blocks: no allocation per record, and all of
// them freed at once with the arena. Handed-out entries never move.
class MTKSatArena {
 public:
  // n zeroed entries (0 < n <= 0xFFFF); NULL when memory runs out.
  MTKSatInfo* Allocate(int n);
  void Clear();
  // Lets go of every entry but keeps one block for the next ones.
  void Reset();

 private:
  static constexpr size_t kBlockEntries = 1 << 16;  // 512 KiB, more than any one list
  std::vector<std::unique_ptr<MTKSatInfo[]>> blocks_;
  size_t used_ = kBlockEntries;  // entries taken from the last block
};

class CMTKLog {
 public:
  static constexpr int32_t kSatUsedInFix = 0x100;

  CMTKLog() = default;
  ~CMTKLog() { ReleaseSatellites(); }
  CMTKLog(const CMTKLog& other) { *this = other; }
  // A copy's satellites are its own, wherever the source's live.
  CMTKLog& operator=(const CMTKLog& other);
  // Moving hands an own satellite array over (one in an arena is copied); the source is left cleared.
  CMTKLog(CMTKLog&& other) noexcept { *this = static_cast<CMTKLog&&>(other); }
  CMTKLog& operator=(CMTKLog&& other) noexcept;

  // Zeroes every field and empties the satellite list (an own array is kept for the next record).
  void Clear();
  // Makes this a copy of other whose satellites are placed in the arena, which must outlive this
  // record (copies and moves of it take their own). False, with this record cleared, when memory
  // runs out.
  bool AssignInArena(const CMTKLog& other, MTKSatArena& arena);

  // Grows the satellite list to n entries, the new ones zeroed; never shrinks it.
  bool ReserveSatellites(int n);
  void SetSatId(int i, int32_t id);
  void SetSatElevation(int i, int16_t v);
  void SetSatAzimuth(int i, int16_t v);
  void SetSatSnr(int i, int16_t v);
  int GetSatelliteCount() const { return satCount_; }
  const MTKSatInfo* GetSatellites() const { return satCount_ > 0 ? sats_ : nullptr; }  // NULL for none
  const MTKSatInfo& GetSatellite(int i) const { return sats_[i]; }

  uint32_t GetUtc() const { return utc_; }
  uint16_t GetValid() const { return valid_; }
  double GetLatitude() const { return lat_; }
  double GetLongitude() const { return lon_; }
  float GetHeight() const { return height_; }
  float GetSpeed() const { return speed_; }
  float GetHeading() const { return heading_; }
  uint16_t GetDsta() const { return dsta_; }
  float GetDage() const { return dage_; }
  double GetPdop() const { return pdop_ / 100.0; }
  double GetHdop() const { return hdop_ / 100.0; }
  double GetVdop() const { return vdop_ / 100.0; }
  uint16_t GetNsat() const { return nsat_; }
  int GetNsatUsed() const { return nsat_ >> 8; }
  int GetNsatInView() const { return nsat_ & 0xFF; }
  uint16_t GetRcr() const { return rcr_; }
  uint16_t GetMillisecond() const { return ms_; }
  // The record's UTC and milliseconds as a GPS time.
  GpsTime GetGpsTime() const {
    GpsTime t;
    t.SetFromTime64(static_cast<int64_t>(utc_), ms_);
    return t;
  }
  double GetDistance() const { return distance_; }
  int16_t GetGSensorX() const { return gx_; }
  int16_t GetGSensorY() const { return gy_; }
  int16_t GetGSensorZ() const { return gz_; }
  uint8_t IsMarked() const { return mark_; }

  void SetUtc(uint32_t v) { utc_ = v; }
  void SetValid(uint16_t v) { valid_ = v; }
  void SetLatitude(double v) { lat_ = v; }
  void SetLongitude(double v) { lon_ = v; }
  void SetHeight(float v) { height_ = v; }
  void SetSpeed(float v) { speed_ = v; }
  void SetHeading(float v) { heading_ = v; }
  void SetDsta(uint16_t v) { dsta_ = v; }
  void SetDage(float v) { dage_ = v; }
  void SetPdop(uint16_t timesHundred) { pdop_ = timesHundred; }
  void SetHdop(uint16_t timesHundred) { hdop_ = timesHundred; }
  void SetVdop(uint16_t timesHundred) { vdop_ = timesHundred; }
  // Also reserves one satellite entry per satellite in view.
  void SetNsat(uint16_t v);
  void SetRcr(uint16_t v) { rcr_ = v; }
  void SetMillisecond(uint16_t v) { ms_ = v; }
  void SetDistance(double v) { distance_ = v; }
  void SetGSensorX(int16_t v) { gx_ = v; }
  void SetGSensorY(int16_t v) { gy_ = v; }
  void SetGSensorZ(int16_t v) { gz_ = v; }
  void SetMark(uint8_t v) { mark_ = v; }

  // Wide text forms.
  bool FormatUtcDateTime(WideString& date, WideString& time) const;
  bool FormatLocalDateTime(int minutes, WideString& date, WideString& time) const;
  bool FormatRcr(WideString& text) const;
  bool FormatValid(WideString& text) const;
  bool FormatLatLon(WideString& lat, WideString& ns, WideString& lon, WideString& ew) const;
  bool FormatNsat(WideString& text) const;
  bool FormatSatelliteList(WideString& text, bool withId, bool withElevation, bool withAzimuth, bool withSnr) const;
  bool FormatSatelliteIdList(WideString& text, bool withElevation, bool withAzimuth, bool withSnr) const;

  // Narrow text forms (the CSV text export).
  bool FormatUtcDateTimeA(NarrowString& date, NarrowString& time) const;
  bool FormatLocalDateTimeA(int minutes, NarrowString& date, NarrowString& time) const;
  bool FormatRcrA(NarrowString& text) const;  // only T, S, D and B
  bool FormatValidA(NarrowString& text) const;
  bool FormatLatLonA(NarrowString& lat, NarrowString& ns, NarrowString& lon, NarrowString& ew) const;
  bool FormatNsatA(NarrowString& text) const;
  bool FormatSatelliteListA(NarrowString& text, bool withId, bool withElevation, bool withAzimuth, bool withSnr) const;
  bool FormatSatelliteIdListA(NarrowString& text, bool withElevation, bool withAzimuth, bool withSnr) const;

 private:
  friend class MTKLogList;  // relocates its records without copying their satellites

  void CopyPlainFields(const CMTKLog& o);
  void ReleaseSatellites();
  // Takes other's fields and satellite list as they are (an arena's stays in the arena); other is
  // left without satellites.
  void TakeOver(CMTKLog& other);

  // Widest first: one log is held per imported point, and this order leaves no padding inside.
  double lat_ = 0;
  double lon_ = 0;
  double distance_ = 0;
  MTKSatInfo* sats_ = nullptr;  // satCount_ entries, room for satCapacity_; own when ownsSats_
  uint32_t utc_ = 0;
  float height_ = 0;
  float speed_ = 0;
  float heading_ = 0;
  float dage_ = 0;
  uint16_t valid_ = 0;
  uint16_t dsta_ = 0;
  uint16_t pdop_ = 0;
  uint16_t hdop_ = 0;
  uint16_t vdop_ = 0;
  uint16_t nsat_ = 0;
  uint16_t satCount_ = 0;
  uint16_t satCapacity_ = 0;
  uint16_t rcr_ = 0;
  uint16_t ms_ = 0;
  int16_t gx_ = 0;
  int16_t gy_ = 0;
  int16_t gz_ = 0;
  uint8_t mark_ = 0;
  uint8_t ownsSats_ = 0;
};

}  // namespace btd
