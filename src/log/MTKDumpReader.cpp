#include "log/MTKDumpReader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "log/CMTKLog.h"
#include "log/MTKListSink.h"
#include "log/MTKLogList.h"
#include "log/MTKRecordFields.h"
#include "log/PlausibleFix.h"
#include "log/TrackLogArray.h"
#include "log/TrackLogRecord.h"

namespace btd {

namespace {

constexpr int kSector = MTKDumpReader::kSectorSize;

// The mask bit of a field.
constexpr uint32_t Bit(int field) { return MTKFieldMask(field); }

struct RecordLayout {
  uint32_t mask = 0;
  int head = 0;    // bytes of the fields before the satellite block
  int perSat = 0;  // bytes per satellite, 0 without a satellite block
  int tail = 0;    // bytes of the fields after it

  explicit RecordLayout(uint32_t m)
      : mask(m),
        head(static_cast<int>(MTKHeadSize(m))),
        perSat(static_cast<int>(MTKSatelliteSize(m))),
        tail(static_cast<int>(MTKTailSize(m))) {}

  // Length of the record's fields at p, or -1 when they would run past the sector end.
  int FieldsLength(const uint8_t* p, int remaining, int* satellites) const {
    *satellites = 0;
    int len = head;
    if (perSat != 0) {
      if (head + 3 > remaining) {
        return -1;
      }
      int n = p[head + 2];
      if (n == 255) {
        n = 0;
      }
      *satellites = n;
      len += n == 0 ? 4 : n * perSat;
    }
    len += tail;
    return len <= remaining ? len : -1;
  }
};

// One point record whose end has been found; its fields lie inside the sector.
struct PointFields {
  const uint8_t* rec;
  const RecordLayout& layout;
  int satellites;
};

// Fills a log point from every field of the record.
class MTKLogSink : public MTKListSink<MTKLogList> {
 public:
  MTKLogSink(MTKLogList& list, bool withoutSatellites) : MTKListSink(list), withoutSatellites_(withoutSatellites) {}

  void Emit(const PointFields& f) {
    point_.Clear();
    const uint8_t* p = f.rec;
    const uint32_t m = f.layout.mask;
    if (m & Bit(kFieldUtc)) {
      point_.SetUtc(ReadLe<uint32_t>(p));
      p += 4;
    }
    if (m & Bit(kFieldValid)) {
      point_.SetValid(ReadLe<uint16_t>(p));
      p += 2;
    }
    if (m & Bit(kFieldLatitude)) {
      point_.SetLatitude(ReadLe<double>(p));
      p += 8;
    }
    if (m & Bit(kFieldLongitude)) {
      point_.SetLongitude(ReadLe<double>(p));
      p += 8;
    }
    if (m & Bit(kFieldHeight)) {
      point_.SetHeight(ReadLe<float>(p));
      p += 4;
    }
    if (m & Bit(kFieldSpeed)) {
      point_.SetSpeed(ReadLe<float>(p));
      p += 4;
    }
    if (m & Bit(kFieldHeading)) {
      point_.SetHeading(ReadLe<float>(p));
      p += 4;
    }
    if (m & Bit(kFieldDsta)) {
      point_.SetDsta(ReadLe<uint16_t>(p));
      p += 2;
    }
    if (m & Bit(kFieldDage)) {
      point_.SetDage(ReadLe<float>(p));
      p += 4;
    }
    if (m & Bit(kFieldPdop)) {
      point_.SetPdop(ReadLe<uint16_t>(p));
      p += 2;
    }
    if (m & Bit(kFieldHdop)) {
      point_.SetHdop(ReadLe<uint16_t>(p));
      p += 2;
    }
    if (m & Bit(kFieldVdop)) {
      point_.SetVdop(ReadLe<uint16_t>(p));
      p += 2;
    }
    if (m & Bit(kFieldNsat)) {
      point_.SetNsat(ReadLe<uint16_t>(p));
      p += 2;
    }
    if (m & Bit(kFieldSid)) {
      if (withoutSatellites_) {
        // Read past: the head length and the count give where the block ends.
        p = f.rec + f.layout.head + (f.satellites == 0 ? 4 : f.satellites * f.layout.perSat);
      } else if (f.satellites == 0) {
        p += 4;
      }
      for (int i = 0; i < f.satellites && !withoutSatellites_; ++i) {
        // Byte 1 says whether the satellite is used in the fix.
        point_.SetSatId(i, p[0] | (p[1] != 0 ? CMTKLog::kSatUsedInFix : 0));
        p += 4;
        if (m & Bit(kFieldElevation)) {
          point_.SetSatElevation(i, ReadLe<int16_t>(p));
          p += 2;
        }
        if (m & Bit(kFieldAzimuth)) {
          point_.SetSatAzimuth(i, ReadLe<int16_t>(p));
          p += 2;
        }
        if (m & Bit(kFieldSnr)) {
          point_.SetSatSnr(i, ReadLe<int16_t>(p));
          p += 2;
        }
      }
    }
    if (m & Bit(kFieldRcr)) {
      point_.SetRcr(ReadLe<uint16_t>(p));
      p += 2;
    }
    if (m & Bit(kFieldMillisecond)) {
      point_.SetMillisecond(ReadLe<uint16_t>(p));
      p += 2;
    }
    if (m & Bit(kFieldDistance)) {
      point_.SetDistance(ReadLe<double>(p));
    }
    if (withoutSatellites_) {
      list_.AddWithoutSatellites(point_);
    } else {
      list_.Add(point_);
    }
  }

 private:
  CMTKLog point_;
  bool withoutSatellites_;
};

// Keeps what a download turns into tracks: time, fix, position, motion, record reason, milliseconds.
class TrackLogSink : public MTKListSink<TrackLogArray> {
 public:
  using MTKListSink::MTKListSink;

  void Emit(const PointFields& f) {
    record_.Clear();
    const uint8_t* p = f.rec;
    const uint32_t m = f.layout.mask;
    if (m & Bit(kFieldUtc)) {
      record_.time = ReadLe<uint32_t>(p);
      p += 4;
    }
    if (m & Bit(kFieldValid)) {
      uint16_t valid = ReadLe<uint16_t>(p);
      record_.fix = (valid & 1) ? 0 : valid;
      p += 2;
    }
    if (m & Bit(kFieldLatitude)) {
      record_.latitude = ReadLe<double>(p);
      p += 8;
    }
    if (m & Bit(kFieldLongitude)) {
      record_.longitude = ReadLe<double>(p);
      p += 8;
    }
    if (m & Bit(kFieldHeight)) {
      record_.height = ReadLe<float>(p);
      p += 4;
    }
    if (m & Bit(kFieldSpeed)) {
      record_.speed = ReadLe<float>(p);
      p += 4;
    }
    if (m & Bit(kFieldHeading)) {
      record_.heading = ReadLe<float>(p);
      p += 4;
    }
    // DSTA to the satellite block are read past: the head length already covers them.
    p = f.rec + f.layout.head;
    if (m & Bit(kFieldSid)) {
      p += f.satellites == 0 ? 4 : f.satellites * f.layout.perSat;
    }
    if (m & Bit(kFieldRcr)) {
      uint16_t rcr = ReadLe<uint16_t>(p);
      record_.temperature = static_cast<float>(rcr);
      if (rcr & kRcrButton) {
        record_.kind = TrackLogRecord::kButtonPoint;
      }
      p += 2;
    }
    if (m & Bit(kFieldMillisecond)) {
      record_.milliseconds = ReadLe<uint16_t>(p);
    }
    list_.AddFiltered(record_);
  }

 private:
  TrackLogRecord record_;
};

// Counts the records and the plausible fixes among them, from the time and position alone: what
// tells a dump from bytes of another kind, at a fraction of a full decode's cost.
class PlausibleCountSink {
 public:
  explicit PlausibleCountSink(int64_t nowUtc) : now_(nowUtc) {}
  int Count() const { return count_; }
  int Plausible() const { return plausible_; }
  void SetLastGSensor(int16_t, int16_t, int16_t) {}

  void Emit(const PointFields& f) {
    const uint8_t* p = f.rec;
    const uint32_t m = f.layout.mask;
    uint32_t utc = 0;
    double latitude = 0, longitude = 0;
    if (m & Bit(kFieldUtc)) {
      utc = ReadLe<uint32_t>(p);
      p += 4;
    }
    if (m & Bit(kFieldValid)) {
      p += 2;
    }
    if (m & Bit(kFieldLatitude)) {
      latitude = ReadLe<double>(p);
      p += 8;
    }
    if (m & Bit(kFieldLongitude)) {
      longitude = ReadLe<double>(p);
    }
    ++count_;
    plausible_ += IsPlausibleFix(utc, latitude, longitude, now_) ? 1 : 0;
  }

 private:
  int64_t now_;
  int count_ = 0;
  int plausible_ = 0;
};

// Whether any of the eight bytes at p is '*' or 0xAA, the bytes a record's end search stops at.
bool HasStarOrAa(const uint8_t* p) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  uint64_t v = 0;
  std::memcpy(&v, p, sizeof v);
  const uint64_t star = v ^ (kOnes * '*'), aa = v ^ (kOnes * 0xAA);
  return (((star - kOnes) & ~star) | ((aa - kOnes) & ~aa)) & kHighs;
}

// Whether every one of the n bytes at p is erased flash (0xFF), eight at a time.
bool DumpBytesAllErased(const uint8_t* p, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t v = 0;
    std::memcpy(&v, p + i, sizeof v);
    if (v != ~uint64_t{0}) {
      return false;
    }
  }
  for (; i < n; ++i) {
    if (p[i] != 0xFF) {
      return false;
    }
  }
  return true;
}

bool IsAaRun(const uint8_t* p) {
  for (int i = 0; i < 7; ++i) {
    if (p[i] != 0xAA) {
      return false;
    }
  }
  return true;
}

}  // namespace

MTKDumpReader::MTKDumpReader(std::FILE* file, int flag)
    : file_(file), flag_(flag), sector_(new (std::nothrow) uint8_t[kSectorSize]) {}

bool MTKDumpReader::IsSettingsRecord(const uint8_t* p, int remaining) {
  if (remaining < 16 || !IsAaRun(p)) {
    return false;
  }
  return p[12] == 0xBB && p[13] == 0xBB && p[14] == 0xBB && p[15] == 0xBB;
}

void MTKDumpReader::ApplySetting(uint8_t type, const uint8_t* value) {
  switch (type) {
    case 2:
      formatMask_ = ReadLe<uint32_t>(value);
      break;
    case 3:
    case 4:
    case 5:
      settings_[type - 3] = ReadLe<uint32_t>(value);
      break;
    case 6:
      setting16_ = ReadLe<uint16_t>(value);
      break;
    case 7:
      logMode_ = ReadLe<uint16_t>(value);
      break;
    default:
      break;
  }
}

long long MTKDumpReader::SectorCount() {
  if (!file_ || fseeko(file_, 0, SEEK_END) != 0) {
    return 0;
  }
  off_t length = ftello(file_);
  std::rewind(file_);
  // A cut last sector counts: its whole records are kept.
  return length > 0 ? (static_cast<long long>(length) + kSectorSize - 1) / kSectorSize : 0;
}

template <class Sink>
bool MTKDumpReader::DecodeSector(Sink& sink) {
  if (!file_ || !sector_) {
    return false;
  }
  // A file cut short (a copy or a download that stopped) ends in a partial sector: with its header
  // and marker it is decoded up to the cut, and only records that end before the cut are kept.
  sectorStart_ = static_cast<long long>(ftello(file_));
  const int end = static_cast<int>(std::fread(sector_.get(), 1, kSectorSize, file_));
  sectorRead_ = end;
  if (end < kRecordsStart) {
    return false;
  }
  const bool cut = end < kSector;
  const uint8_t* s = sector_.get();
  recordCount_ = ReadLe<uint16_t>(s);
  formatMask_ = ReadLe<uint32_t>(s + 2);
  logMode_ = ReadLe<uint16_t>(s + 6);
  settings_[0] = ReadLe<uint32_t>(s + 8);
  settings_[1] = ReadLe<uint32_t>(s + 12);
  settings_[2] = ReadLe<uint32_t>(s + 16);
  std::memcpy(reserved_, s + 20, sizeof reserved_);
  if (ReadLe<uint32_t>(s + kMarkerOffset) != kSectorMarker) {
    return false;
  }

  RecordLayout layout(formatMask_);
  const int firstItem = sink.Count();
  int pos = kRecordsStart;
  while (pos < end) {
    const uint8_t* p = s + pos;
    const int remaining = end - pos;
    if (IsSettingsRecord(p, remaining)) {
      ApplySetting(p[7], p + 8);
      if (formatMask_ != layout.mask) {
        layout = RecordLayout(formatMask_);
      }
      pos += 16;
      continue;
    }
    if (remaining >= 16 && p[0] == 'W' && p[1] == 'Q' && p[2] == 'O') {
      const uint8_t letter = p[3];
      if (letter == 'G') {
        if (sink.Count() > firstItem) {
          sink.SetLastGSensor(ParseGSensorField(p + 4), ParseGSensorField(p + 8), ParseGSensorField(p + 12));
        }
        pos += 16;
      } else if (letter == 'P' || letter == 'U') {
        pos += 16;
      } else {
        pos += 46;
      }
      continue;
    }

    int satellites = 0;
    const int len = layout.FieldsLength(p, remaining, &satellites);
    if (len < 0) {
      break;  // the fields run past the sector end: nothing further can end this record
    }
    int q = pos + len;
    bool star = false;
    for (; q < end; ++q) {
      // Erased flash (a sector's unwritten end) and field bytes are passed a word at a time.
      while (q + 8 <= end && !HasStarOrAa(s + q)) {
        q += 8;
      }
      if (q >= end) {
        break;
      }
      if (s[q] == '*') {
        star = true;
        break;
      }
      if (s[q] == 0xAA && q + 16 <= end && IsAaRun(s + q)) {
        break;
      }
    }
    // At a cut the checksum byte must be there too, or the record is not whole.
    if (q >= end || (cut && star && q + 1 >= end)) {
      break;
    }
    if (!star) {
      // A settings record follows; with no field bytes it starts right here, so step over one byte.
      pos = q > pos ? q : pos + 1;
      continue;
    }
    bool accept = q == pos + len;
    if (!accept && q + 1 < end) {
      uint8_t x = 0;
      for (int i = pos; i < q - 1; ++i) {
        x ^= s[i];
      }
      accept = x == s[q + 1];
    }
    if (accept) {
      const int before = sink.Count();
      sink.Emit(PointFields{p, layout, satellites});
      if (places_ && sink.Count() > before) {
        MTKRecordPlace place;
        const long long offset = sectorStart_ + pos;
        if (sectorStart_ >= 0 && offset < static_cast<long long>(MTKRecordPlace::kNoOffset)) {
          place.offset = static_cast<uint32_t>(offset);
        }
        place.check = RecordCheck(p, (q + 2 <= end ? q + 2 : end) - pos);
        places_->push_back(place);
      }
    }
    pos = q + 2;
  }
  return true;
}

template <class Sink>
bool MTKDumpReader::DecodeNextInOrder(Sink& sink) {
  while (SeekNextInOrder()) {
    if (DecodeSector(sink)) {
      return true;
    }
    // A sector with records behind a header that cannot be read is left out, and the log goes on
    // behind it. One with nothing behind its header (erased, or its header cut off while written) ends
    // a log that never wrapped, beyond the sectors up to a write position told.
    const size_t at = nextInOrder_ - 1;
    if (RecordBytesRead()) {
      leftOut_.push_back(static_cast<int>(order_[at] / kSectorSize));
    } else if (at >= passedThrough_) {
      if (endedAt_ < 0) {
        endedAt_ = static_cast<long long>(at);
      }
      return false;
    }
  }
  return false;
}

bool MTKDumpReader::RecordBytesRead() const {
  const uint8_t* s = sector_.get();
  return s != nullptr && sectorRead_ > kRecordsStart &&
         !DumpBytesAllErased(s + kRecordsStart, static_cast<size_t>(sectorRead_ - kRecordsStart));
}

const std::vector<int>& MTKDumpReader::LeftOutSectors() {
  if (endedAt_ >= 0 && !pastEndLooked_ && file_ && sector_) {
    pastEndLooked_ = true;
    for (size_t n = static_cast<size_t>(endedAt_) + 1; n < order_.size(); ++n) {
      if (fseeko(file_, static_cast<off_t>(order_[n]), SEEK_SET) != 0) {
        break;
      }
      sectorRead_ = static_cast<int>(std::fread(sector_.get(), 1, kSectorSize, file_));
      if (RecordBytesRead()) {
        leftOut_.push_back(static_cast<int>(order_[n] / kSectorSize));
      }
    }
  }
  std::sort(leftOut_.begin(), leftOut_.end());
  leftOut_.erase(std::unique(leftOut_.begin(), leftOut_.end()), leftOut_.end());
  return leftOut_;
}

bool MTKDumpReader::DecodeSectorToMTKLog(MTKLogList& list) {
  MTKLogSink sink(list, withoutSatellites_);
  return DecodeNextInOrder(sink);
}

bool MTKDumpReader::CountSectorInOrder(int64_t nowUtc, int* decoded, int* plausible) {
  PlausibleCountSink sink(nowUtc);
  std::vector<MTKRecordPlace>* places = places_;
  places_ = nullptr;
  const bool read = DecodeNextInOrder(sink);
  places_ = places;
  *decoded += sink.Count();
  *plausible += sink.Plausible();
  return read;
}

bool MTKDumpReader::DecodeSectorAt(long long offset, MTKLogList& list) {
  if (!file_ || offset < 0 || offset % kSectorSize != 0 || fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) {
    return false;
  }
  MTKLogSink sink(list, withoutSatellites_);
  return DecodeSector(sink);
}

bool MTKDumpReader::SeekNextInOrder() {
  if (!ordered_) {
    long long seam = -1;
    order_ = OrderAndSeam(&seam);
    ordered_ = true;
    nextInOrder_ = 0;
    // Every sector of a wrapped log is of the log, up to its write sector at the end; without a wrap
    // so are those up to the write position, where the logger said where it writes.
    passedThrough_ = 0;
    if (seam >= 0) {
      passedThrough_ = order_.size();
    } else if (writePosition_ > 0) {
      passedThrough_ =
          static_cast<size_t>(std::min(static_cast<long long>(order_.size()), (writePosition_ - 1) / kSectorSize + 1));
    }
  }
  if (!file_ || nextInOrder_ >= order_.size()) {
    return false;
  }
  return fseeko(file_, static_cast<off_t>(order_[nextInOrder_++]), SEEK_SET) == 0;
}

bool MTKDumpReader::PlausibleTimes(long long offset, int64_t* first, int64_t* last) {
  if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) {
    return false;
  }
  TrackLogArray records(false);
  TrackLogSink sink(records);
  std::vector<MTKRecordPlace>* places = places_;
  places_ = nullptr;
  const bool read = DecodeSector(sink);
  places_ = places;
  const int64_t now = PlausibleNowUtc();
  bool any = false;
  for (int i = 0; read && i < records.GetCount(); ++i) {
    const TrackLogRecord& r = records.GetAt(i);
    if (IsPlausibleLogRecord(r, now)) {
      if (!any) {
        *first = r.time;
      }
      *last = r.time;
      any = true;
    }
  }
  return any;
}

std::vector<long long> MTKDumpReader::LogOrder() {
  long long seam = -1;
  return OrderAndSeam(&seam);
}

std::vector<long long> MTKDumpReader::OrderAndSeam(long long* seamOut) {
  *seamOut = -1;
  const long long sectors = SectorCount();
  std::vector<long long> order;
  for (long long n = 0; n < sectors; ++n) {
    order.push_back(n * kSector);
  }
  if (!file_ || sectors < 2) {
    return order;
  }
  constexpr int kErasedEnd = 64;  // shorter than any free room a closed sector can leave
  auto header = [this](long long n, uint8_t* h) {
    return fseeko(file_, static_cast<off_t>(n * kSector), SEEK_SET) == 0 &&
           std::fread(h, 1, kRecordsStart, file_) == static_cast<size_t>(kRecordsStart) &&
           ReadLe<uint32_t>(h + kMarkerOffset) == kSectorMarker;
  };
  auto erasedEnd = [this](long long n) {
    uint8_t tail[kErasedEnd];
    if (fseeko(file_, static_cast<off_t>((n + 1) * kSector - kErasedEnd), SEEK_SET) != 0 ||
        std::fread(tail, 1, kErasedEnd, file_) != sizeof tail) {
      return false;
    }
    for (uint8_t b : tail) {
      if (b != 0xFF) {
        return false;
      }
    }
    return true;
  };
  auto erasedHeader = [this](long long n) {
    uint8_t head[kRecordsStart];
    if (fseeko(file_, static_cast<off_t>(n * kSector), SEEK_SET) != 0 ||
        std::fread(head, 1, sizeof head, file_) != sizeof head) {
      return false;
    }
    return std::all_of(head, head + sizeof head, [](uint8_t b) { return b == 0xFF; });
  };
  // Each sector is decoded once at most for its times, and only where a seam may lie.
  struct Times {
    bool known = false;
    bool any = false;
    int64_t first = 0;
    int64_t last = 0;
  };
  std::vector<Times> times(static_cast<size_t>(sectors));
  // Whether a sector's header can be read, and its record count, each looked at once.
  struct HeaderLook {
    bool known = false;
    bool readable = false;
    uint16_t count = 0;
  };
  std::vector<HeaderLook> looks(static_cast<size_t>(sectors));
  std::vector<uint8_t> lookBytes(kRecordsStart);
  auto look = [&](long long n) -> const HeaderLook& {
    HeaderLook& l = looks[static_cast<size_t>(n)];
    if (!l.known) {
      l.known = true;
      l.readable = header(n, lookBytes.data());
      l.count = ReadLe<uint16_t>(lookBytes.data());
    }
    return l;
  };
  auto closed = [&](long long n) { return look(n).readable && look(n).count != 0xFFFF; };
  auto timesOf = [&](long long n) -> const Times& {
    Times& t = times[static_cast<size_t>(n)];
    if (!t.known) {
      t.known = true;
      t.any = look(n).readable && PlausibleTimes(n * kSector, &t.first, &t.last);
    }
    return t;
  };
  // The first sector after n whose records show a time, and the last one before n; -1 for none.
  auto nextShowing = [&](long long n) {
    for (long long k = n + 1; k < sectors; ++k) {
      if (timesOf(k).any) {
        return k;
      }
    }
    return -1LL;
  };
  auto lastShowingBefore = [&](long long n) {
    for (long long k = n - 1; k >= 0; --k) {
      if (timesOf(k).any) {
        return k;
      }
    }
    return -1LL;
  };
  // Whether anything is written behind the header of a sector that cannot be read: records of a
  // damaged sector, where an erased one (or one whose header was cut off while written) holds none.
  auto recordsBehindHeader = [this](long long n) {
    if (!sector_ || fseeko(file_, static_cast<off_t>(n * kSector), SEEK_SET) != 0) {
      return false;
    }
    sectorRead_ = static_cast<int>(std::fread(sector_.get(), 1, kSectorSize, file_));
    return RecordBytesRead();
  };
  // Sector n's first plausible record is older than the newest one before it (the last of the
  // nearest sector before n that holds any).
  auto goesBack = [&](long long n) {
    if (!timesOf(n).any) {
      return false;
    }
    for (long long k = n - 1; k >= 0; --k) {
      const Times& before = timesOf(k);
      if (before.any) {
        return timesOf(n).first < before.last;
      }
    }
    return false;
  };
  std::vector<uint8_t> h(kRecordsStart), next(kRecordsStart);
  long long seam = -1;
  // The logger's write position names the newest sector: the one that holds the byte before it.
  if (writePosition_ > 0) {
    const long long newest = (writePosition_ - 1) / kSector;
    if (newest + 1 < sectors && header(newest + 1, next.data()) && goesBack(newest + 1)) {
      seam = newest;
    }
  }
  // A flash of closed sectors, a damaged one among them (not erased: its bytes say it was written)
  // taken as closed too: it can show no step in time.
  auto closedOrDamaged = [&](long long n, bool readable, const uint8_t* hd) {
    return readable ? ReadLe<uint16_t>(hd) != 0xFFFF : !erasedHeader(n);
  };
  // Without it, an open write sector followed by a closed one of the older lap.
  bool live = header(0, h.data());
  bool allClosed = closedOrDamaged(0, live, h.data());
  for (long long w = 0; w + 1 < sectors; ++w) {
    const bool nextLive = header(w + 1, next.data());
    allClosed = allClosed && closedOrDamaged(w + 1, nextLive, next.data());
    if (seam < 0 && live && nextLive && ReadLe<uint16_t>(h.data()) == 0xFFFF &&
        ReadLe<uint16_t>(next.data()) != 0xFFFF && erasedEnd(w) && goesBack(w + 1)) {
      seam = w;
    }
    h.swap(next);
    live = nextLive;
  }
  const bool wholeFlash = (sectors & (sectors - 1)) == 0 && fseeko(file_, 0, SEEK_END) == 0 &&
                          ftello(file_) == static_cast<off_t>(sectors * kSector);
  // An open write sector followed by sectors that show no time (damaged, or erased ahead of the
  // logger) and then by a closed one of the older lap.
  for (long long w = 0; seam < 0 && w + 1 < sectors; ++w) {
    if (!look(w).readable || look(w).count != 0xFFFF || (look(w + 1).readable && look(w + 1).count == 0xFFFF) ||
        timesOf(w + 1).any || !erasedEnd(w)) {
      continue;
    }
    const long long older = nextShowing(w + 1);
    if (older < 0) {
      break;
    }
    if (closed(older) && goesBack(older)) {
      seam = w;
    }
  }
  // A wrapped logger erases the sector it is to write next before it writes there, and one cut off
  // while it writes that sector's header leaves it without a marker: a sector that cannot be read
  // followed, past any that show no time, by one of the older lap (its first plausible record older
  // than the newest one before) starts the log there, the unreadable sector last. Where no sector
  // before it shows a time, nothing can show the step back: there a whole flash whose next sector is
  // closed is taken for it. Several may fit, as a damaged sector can stand anywhere: an erased one
  // (nothing behind its header) goes before a damaged one, and a step back in time before a whole
  // flash alone.
  long long bestGap = -1;
  int bestRank = 4;
  for (long long w = 0; seam < 0 && w + 1 < sectors && bestRank > 0; ++w) {
    if (look(w).readable) {
      continue;
    }
    const long long older = nextShowing(w);
    if (older < 0) {
      break;  // nothing after it shows a time, nor after any later one
    }
    const long long newer = lastShowingBefore(w);
    const bool fits = newer >= 0 ? timesOf(older).first < timesOf(newer).last : wholeFlash && closed(older);
    if (!fits) {
      continue;
    }
    const int rank = (newer >= 0 ? 0 : 2) + (recordsBehindHeader(w) ? 1 : 0);
    if (rank < bestRank) {
      bestRank = rank;
      bestGap = w;
    }
  }
  if (seam < 0) {
    seam = bestGap;
  }
  // A write sector that has just closed leaves every sector of the flash closed, the older lap
  // right after it. Only a whole flash (a power of two of whole sectors) with a single step back in
  // time that comes round from its last sector to sector 0 in time order is taken for that: anything
  // else may be a clock that went back.
  if (seam < 0 && allClosed && wholeFlash) {
    long long back = -1;
    int steps = 0;
    for (long long n = 1; n < sectors && steps < 2; ++n) {
      if (goesBack(n)) {
        back = n;
        ++steps;
      }
    }
    long long firstAny = 0, lastAny = sectors - 1;
    while (firstAny < sectors && !timesOf(firstAny).any) {
      ++firstAny;
    }
    while (lastAny >= 0 && !timesOf(lastAny).any) {
      --lastAny;
    }
    if (steps == 1 && timesOf(lastAny).last <= timesOf(firstAny).first) {
      seam = back - 1;
    }
  }
  std::rewind(file_);
  if (seam >= 0) {
    std::rotate(order.begin(), order.begin() + seam + 1, order.end());
  }
  *seamOut = seam;
  return order;
}

uint16_t MTKDumpReader::RecordCheck(const uint8_t* bytes, int length) {
  // Eight bytes at a time, each word mixed in by a multiply; folded to 16 bits at the end.
  uint64_t h = 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(length);
  int i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t word = 0;
    std::memcpy(&word, bytes + i, sizeof word);
    h = (h ^ word) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  uint64_t last = 0;
  std::memcpy(&last, bytes + i, static_cast<size_t>(length - i));
  h = (h ^ last) * 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 29;
  return static_cast<uint16_t>(h ^ (h >> 16) ^ (h >> 32) ^ (h >> 48));
}

bool MTKDumpReader::DecodeSectorToTrackLog(TrackLogArray& array) {
  TrackLogSink sink(array);
  return DecodeNextInOrder(sink);
}

// Room for the whole file at the first sector's density (with an eighth to spare), so that a long
// dump is decoded without growing the list again and again.
template <class List>
void ReserveFromFirstSector(List& list, int before, long long sectors) {
  const long long perSector = list.GetCount() - before;
  const long long estimate = before + perSector * sectors + perSector * sectors / 8;
  if (sectors > 1 && perSector > 0 && estimate < (1LL << 30)) {
    list.Reserve(static_cast<int>(estimate));
  }
}

int MTKDumpReader::ReadAllToMTKLog(MTKLogList& list) {
  const int before = list.GetCount();
  const long long sectors = SectorCount();
  for (long long n = sectors; n > 0 && DecodeSectorToMTKLog(list); --n) {
    if (n == sectors) {
      ReserveFromFirstSector(list, before, sectors);
      if (places_) {
        places_->reserve(places_->size() + static_cast<size_t>(list.GetCapacity() - list.GetCount()));
      }
    }
  }
  return list.GetCount() - before;
}

int MTKDumpReader::ReadAllToTrackLog(TrackLogArray& array) {
  const int before = array.GetCount();
  const long long sectors = SectorCount();
  for (long long n = sectors; n > 0 && DecodeSectorToTrackLog(array); --n) {
    if (n == sectors) {
      ReserveFromFirstSector(array, before, sectors);
    }
  }
  return array.GetCount() - before;
}

}  // namespace btd
