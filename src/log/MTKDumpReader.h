#pragma once
// Decoder of a serial logger's memory dump: 64 KiB sectors, each a header and then point, settings and
// vendor records back to back. One sector at a time is read into the decoder's buffer.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace btd {

class MTKLogList;
class TrackLogArray;

// Where a decoded point's record lies in the dump: its offset from the file's start and a check of
// its bytes, so that the record can be decoded again later and known for the same one.
struct MTKRecordPlace {
  static constexpr uint32_t kNoOffset = 0xFFFFFFFFu;  // beyond what an offset here can say
  uint32_t offset = kNoOffset;
  uint16_t check = 0;
};

class MTKDumpReader {
 public:
  static constexpr int kSectorSize = 0x10000;
  static constexpr int kRecordsStart = 512;
  static constexpr int kMarkerOffset = 508;
  static constexpr uint32_t kSectorMarker = 0xBBBBBBBBu;

  // The file stays the caller's.
  MTKDumpReader(std::FILE* file, int flag);
  ~MTKDumpReader() = default;
  MTKDumpReader(const MTKDumpReader&) = delete;
  MTKDumpReader& operator=(const MTKDumpReader&) = delete;

  // Both return how many items the output gained.
  int ReadAllToMTKLog(MTKLogList& list);
  int ReadAllToTrackLog(TrackLogArray& array);
  // The next sector of the log, in time order: from the start of the file, except that a log that has
  // wrapped starts with the sector after the one that holds the write position and comes round to it
  // (see LogOrder). A sector whose header cannot be read (short, or its marker missing) but that holds
  // records is left out, and the next one is decoded. One that holds nothing behind its header (erased,
  // or its header cut off while written) is passed over in a wrapped log and among the sectors up to a
  // write position told (SetWritePosition); elsewhere it ends the log: false. False too once the log's
  // sectors are done. A cut sector (the file's last) gives the records that end before the cut.
  bool DecodeSectorToMTKLog(MTKLogList& list);
  bool DecodeSectorToTrackLog(TrackLogArray& array);
  // The next sector as DecodeSectorToMTKLog would decode it, only counted: adds its records to
  // *decoded and those that are plausible fixes at nowUtc (IsPlausibleFix) to *plausible.
  bool CountSectorInOrder(int64_t nowUtc, int* decoded, int* plausible);
  // The file offsets of the sectors in the order their records were logged. A logger that has filled
  // its flash goes on at sector 0 and overwrites the oldest records, so the sector that holds the write
  // position is followed by older ones. That sector is still open (its header's record count is
  // erased, 0xFFFF, and so is its end); the sector after it is a closed one (its count written, as
  // the logger writes it when a sector is full) whose first plausible record is older than the last
  // plausible one before it. The first sector that shows all of this is the write position's; without
  // one the order is the file's (a dump whose sectors carry no counts cannot tell a wrap from a clock
  // that went back).
  //
  // A write sector that has just filled is closed too: then the sector whose first plausible record is
  // older than the last one before it starts the oldest lap, when the logger's write position says
  // that the sector before it is the newest (SetWritePosition) or, without one, when the dump is a
  // whole flash of closed sectors with one such step that comes round from the last sector to sector
  // 0 in time order.
  //
  // A wrapped logger may have erased its write sector already, or have been cut off while it wrote its
  // header: a sector that cannot be read followed, past any sectors that show no plausible record, by
  // one whose first plausible record is older than the last one before it (where no sector before it
  // holds any: in a whole flash, by a closed one) starts the oldest lap there, and the unreadable
  // sector comes last. Where several fit, an erased one goes before a damaged one, and one with a
  // record before it before one without. An open write sector followed by sectors that show no
  // plausible record and then by a closed one of the older lap is a seam as well. A damaged sector
  // elsewhere in a whole flash of closed sectors is passed over by the rule of the closed write sector.
  std::vector<long long> LogOrder();
  // Whether the sectors decoded in order so far left records out: a sector that could not be read
  // holds written bytes behind its header, or the log ended at an erased sector with such bytes in a
  // sector behind it. A read of the dump then stopped short of records it holds.
  bool LeftOutRecords() { return !LeftOutSectors().empty(); }
  // The numbers of those sectors (offset / kSectorSize), rising: the ones that could not be read and
  // hold written bytes, and those behind the log's end that hold any.
  const std::vector<int>& LeftOutSectors();
  // The flash address the logger writes next (the memory used it reports); 0 when not known. Set
  // before the first sector is decoded.
  void SetWritePosition(long long address) { writePosition_ = address; }
  // The sector that starts at offset (a multiple of kSectorSize), as DecodeSectorToMTKLog.
  bool DecodeSectorAt(long long offset, MTKLogList& list);

  // While set, each point a decode adds to its output gets its place appended here (in order).
  void SetPlaces(std::vector<MTKRecordPlace>* places) { places_ = places; }
  // Points added to an MTKLogList get no satellite list (what making tracks needs, at half the memory).
  void SetWithoutSatellites(bool without) { withoutSatellites_ = without; }
  // The check of a record's bytes (its fields, '*' and checksum byte).
  static uint16_t RecordCheck(const uint8_t* bytes, int length);

  // What the last sector's header and settings records said; kept, not used.
  uint16_t GetRecordCount() const { return recordCount_; }
  uint32_t GetFormatMask() const { return formatMask_; }
  uint16_t GetLogMode() const { return logMode_; }
  uint32_t GetSetting(int i) const { return i >= 0 && i < 3 ? settings_[i] : 0; }
  uint16_t GetSetting16() const { return setting16_; }

  // Settings record: seven 0xAA, type, 32-bit value, four 0xBB.
  static bool IsSettingsRecord(const uint8_t* p, int remaining);

 private:
  template <class Sink>
  bool DecodeSector(Sink& sink);
  // The next sector in order that can be read, decoded into sink (see DecodeSectorToMTKLog).
  template <class Sink>
  bool DecodeNextInOrder(Sink& sink);
  // Seeks to the next sector of LogOrder; false after the last.
  bool SeekNextInOrder();
  // LogOrder, and the sector after which the oldest lap starts (-1: the log has not wrapped).
  std::vector<long long> OrderAndSeam(long long* seam);
  // Whether the bytes of the sector last read hold anything written behind its header.
  bool RecordBytesRead() const;
  // The times of the first and last plausible records of the sector at offset; false for none.
  bool PlausibleTimes(long long offset, int64_t* first, int64_t* last);
  long long SectorCount();
  void ApplySetting(uint8_t type, const uint8_t* value);

  std::FILE* file_;
  int flag_;
  long long sectorStart_ = 0;  // the file offset of the sector in the buffer
  std::vector<MTKRecordPlace>* places_ = nullptr;
  bool withoutSatellites_ = false;
  std::unique_ptr<uint8_t[]> sector_;
  uint16_t recordCount_ = 0;
  uint32_t formatMask_ = 0;
  uint16_t logMode_ = 0;
  uint32_t settings_[3] = {};
  uint16_t setting16_ = 0;
  uint8_t reserved_[32] = {};
  long long writePosition_ = 0;
  std::vector<long long> order_;  // LogOrder, made at the first sector decoded in order
  bool ordered_ = false;
  size_t nextInOrder_ = 0;
  size_t passedThrough_ = 0;    // the sectors of order_ among which one that cannot be read is left out
  int sectorRead_ = 0;          // bytes of the sector last read
  std::vector<int> leftOut_;    // the sectors left out that held written bytes
  bool pastEndLooked_ = false;  // the sectors behind endedAt_ have been looked at for written bytes
  long long endedAt_ = -1;      // where in order_ the log ended at an erased sector
};

}  // namespace btd
