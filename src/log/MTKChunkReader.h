#pragma once
// A second reader of the serial logger's memory dump that finds each point record's end by its
// checksum instead of by the field layout alone. Offered beside MTKDumpReader; the program decodes
// with MTKDumpReader.
#include <cstdint>
#include <cstdio>
#include <memory>

namespace btd {

class MTKLogList;
class TrackLogArray;
class LogPoint72Array;

// Field sizes by format bit, read from the record field table (log/MTKRecordFields.h). With bit 31
// of the mask set the logger writes LAT and LON in 4 bytes and HEIGHT in 3.
struct MTKFieldSizes {
  struct Column {
    bool lowPrecision;
    uint32_t operator[](int bit) const;
  };
  static constexpr Column kNormal{false};
  static constexpr Column kLowPrecision{true};
};

class MTKChunkReader {
 public:
  static constexpr int kSectorSize = 0x10000;
  static constexpr int kRecordsStart = 512;
  static constexpr int kWindowSize = 2048;
  static constexpr int kMaxSatellites = 32;

  explicit MTKChunkReader(std::FILE* file);
  MTKChunkReader(const MTKChunkReader&) = delete;
  MTKChunkReader& operator=(const MTKChunkReader&) = delete;

  void SetFormat(uint32_t mask);
  // Fields of the current mask with one 4-byte satellite entry and no satellite details.
  uint32_t GetFixedRecordSize() const;
  // The fixed size plus 31 further satellites.
  uint32_t GetMaxRecordSize() const;

  // Each returns how many items the output gained.
  int ReadAllToTrackLog(TrackLogArray& array);
  int ReadAllToPointArray(LogPoint72Array& array);
  int ReadAllToMTKLog(MTKLogList& list);

  uint32_t GetFormat() const { return format_; }
  uint32_t GetFormatUnion() const { return formatUnion_; }
  bool IsLowPrecision() const { return lowPrecision_; }
  bool IsStopped() const { return stop_; }
  uint32_t GetMinRecordLength() const { return minLength_; }
  uint32_t GetMaxRecordLength() const { return maxLength_; }
  uint32_t GetBytesPerSatellite() const { return bytesPerSatellite_; }
  uint32_t GetSidOffset() const { return sidOffset_; }

 private:
  template <class Sink>
  int ReadAll(Sink& sink);
  template <class Sink>
  void DecodeSector(const uint8_t* s, int size, Sink& sink);

  std::FILE* file_;
  bool lowPrecision_ = false;
  bool stop_ = false;
  uint32_t format_ = 0;
  uint32_t formatUnion_ = 0;
  uint32_t minLength_ = 0;
  uint32_t maxLength_ = 0;
  uint32_t bytesPerSatellite_ = 0;
  uint32_t sidOffset_ = 0;
  std::unique_ptr<uint8_t[]> sector_;
};

}  // namespace btd
