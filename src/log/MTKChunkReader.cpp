/*
 * Decodes a memory dump sector by sector, accepting a point record only where a '*' is followed by
 * the XOR of the bytes before it. ReadAll loads each sector, takes the field mask from its header
 * and hands the bytes to DecodeSector, which fills a RawPoint for each record found and passes it
 * to a sink. The three sinks convert that RawPoint into the item type of their own list, so the
 * parsing exists once. The sizes derived in SetFormat drive the search and must match the mask in
 * force; settings records can change that mask in mid-sector.
 */
#include "log/MTKChunkReader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "log/CMTKLog.h"
#include "log/LogPoint72.h"
#include "log/MTKDumpReader.h"
#include "log/MTKListSink.h"
#include "log/MTKLogList.h"
#include "log/MTKRecordFields.h"
#include "log/TrackLogArray.h"
#include "log/TrackLogRecord.h"

namespace btd {

uint32_t MTKFieldSizes::Column::operator[](int bit) const {
  if (bit < 0 || bit >= kMTKFieldCount) {
    return 0;
  }
  return lowPrecision ? kMTKRecordFields[bit].lowPrecisionSize : kMTKRecordFields[bit].size;
}

namespace {

constexpr uint32_t kSidBit = MTKFieldMask(kFieldSid);

struct RawSatellite {
  uint16_t id;
  int16_t elevation, azimuth, snr;
};

// Every field of one record, read in bit order with the normal sizes.
struct RawPoint {
  uint32_t utc = 0;
  uint16_t valid = 0;
  double lat = 0, lon = 0;
  float height = 0, speed = 0, heading = 0;
  uint16_t dsta = 0;
  float dage = 0;
  uint16_t pdop = 0, hdop = 0, vdop = 0, nsat = 0;
  int satellites = 0;
  RawSatellite sats[MTKChunkReader::kMaxSatellites] = {};
  uint16_t rcr = 0, ms = 0;
  double distance = 0;
  uint32_t mask = 0;

  bool Has(int bit) const { return (mask & (1u << bit)) != 0; }

  // Only fields whose bit is set in the mask move p forward, so the calls must stay in the order
  // the fields are stored. Absent fields keep the zero defaults, which is why the caller passes in
  // a fresh RawPoint.
  void Read(const uint8_t* p, uint32_t m, int satelliteCount) {
    mask = m;
    // The normal sizes are the widths of the fields read here (LAT and LON always 8 bytes).
    auto take = [this, &p](int bit, auto& field) {
      if (Has(bit)) {
        std::memcpy(&field, p, sizeof field);
        p += kMTKRecordFields[bit].size;
      }
    };
    take(kFieldUtc, utc);
    take(kFieldValid, valid);
    take(kFieldLatitude, lat);
    take(kFieldLongitude, lon);
    take(kFieldHeight, height);
    take(kFieldSpeed, speed);
    take(kFieldHeading, heading);
    take(kFieldDsta, dsta);
    take(kFieldDage, dage);
    take(kFieldPdop, pdop);
    take(kFieldHdop, hdop);
    take(kFieldVdop, vdop);
    take(kFieldNsat, nsat);
    if (Has(kFieldSid)) {
      satellites = satelliteCount;
      // With no satellites the record still holds one SID entry, but no elevation, azimuth or SNR
      // after it; without this step the tail fields would be read 4 bytes too early.
      if (satellites == 0) {
        p += kMTKRecordFields[kFieldSid].size;
      }
      for (int i = 0; i < satellites; ++i) {
        sats[i].id = ReadLe<uint16_t>(p);
        p += kMTKRecordFields[kFieldSid].size;
        take(kFieldElevation, sats[i].elevation);
        take(kFieldAzimuth, sats[i].azimuth);
        take(kFieldSnr, sats[i].snr);
      }
    }
    take(kFieldRcr, rcr);
    take(kFieldMillisecond, ms);
    take(kFieldDistance, distance);
  }

  // An odd valid word counts as no fix: 1 gives 0, while 2 and 4 are returned as they are.
  // LogPoint72::IsInWindow then refuses the point, since it needs a fix above 0.
  uint32_t Fix() const { return (valid & 1) ? 0 : valid; }
};

class ChunkTrackLogSink : public MTKListSink<TrackLogArray> {
 public:
  using MTKListSink::MTKListSink;
  void Emit(const RawPoint& r) {
    TrackLogRecord rec;
    rec.time = r.utc;
    rec.fix = r.Fix();
    rec.latitude = r.lat;
    rec.longitude = r.lon;
    rec.height = r.height;
    rec.speed = r.speed;
    rec.heading = r.heading;
    if (r.Has(kFieldRcr)) {
      rec.temperature = static_cast<float>(r.rcr);
    }
    rec.spare16 = r.ms;
    list_.AddPoint(rec, (r.rcr & kRcrButton) != 0, false, false);
  }
};

class PointArraySink : public MTKListSink<LogPoint72Array> {
 public:
  using MTKListSink::MTKListSink;
  void Emit(const RawPoint& r) {
    LogPoint72 p;
    // LogPoint72 has no default values, so the g-sensor members, which are not set here, would be
    // indeterminate without this.
    ClearPointRecord72(p);
    p.utc = r.utc;
    p.fix = static_cast<int32_t>(r.Fix());
    p.latitude = r.lat;
    p.longitude = r.lon;
    p.height = r.height;
    p.speed = r.speed;
    p.pdop = r.pdop;
    p.hdop = r.hdop;
    p.vdop = r.vdop;
    p.button = (r.rcr & kRcrButton) ? 1 : 0;
    p.milliseconds = r.ms;
    // Add refuses points without a fix or outside the window; they are dropped silently and do not
    // count in ReadAll's result.
    list_.Add(p, 0, 0);
  }
};

class ChunkMTKLogSink : public MTKListSink<MTKLogList> {
 public:
  using MTKListSink::MTKListSink;
  void Emit(const RawPoint& r) {
    // The same point object serves every record, and only the satellites present are set below, so
    // details of an earlier record with more satellites must go first.
    point_.Clear();
    point_.SetUtc(r.utc);
    point_.SetValid(r.valid);
    point_.SetLatitude(r.lat);
    point_.SetLongitude(r.lon);
    point_.SetHeight(r.height);
    point_.SetSpeed(r.speed);
    point_.SetHeading(r.heading);
    point_.SetDsta(r.dsta);
    point_.SetDage(r.dage);
    point_.SetPdop(r.pdop);
    point_.SetHdop(r.hdop);
    point_.SetVdop(r.vdop);
    point_.SetNsat(r.nsat);
    for (int i = 0; i < r.satellites; ++i) {
      point_.SetSatId(i, r.sats[i].id);  // both bytes: 0x100 is the used-in-fix flag
      point_.SetSatElevation(i, r.sats[i].elevation);
      point_.SetSatAzimuth(i, r.sats[i].azimuth);
      point_.SetSatSnr(i, r.sats[i].snr);
    }
    point_.SetRcr(r.rcr);
    point_.SetMillisecond(r.ms);
    point_.SetDistance(r.distance);
    list_.Add(point_);
  }

 private:
  CMTKLog point_;
};

}  // namespace

// A failed allocation leaves sector_ null, which ReadAll answers with 0. The file is borrowed and
// never closed here.
MTKChunkReader::MTKChunkReader(std::FILE* file) : file_(file), sector_(new (std::nothrow) uint8_t[kSectorSize]) {}

uint32_t MTKChunkReader::GetFixedRecordSize() const {
  // One 4-byte SID entry stands for the satellite block.
  return MTKHeadSize(format_) + MTKFieldsSize(format_, kFieldSid, kFieldSid) + MTKTailSize(format_);
}

uint32_t MTKChunkReader::GetMaxRecordSize() const {
  uint32_t perSatellite = 0;
  for (int bit = kFieldSid; bit <= kFieldSnr; ++bit) {
    if (MTKHasField(format_, bit)) {
      perSatellite += lowPrecision_ ? kMTKRecordFields[bit].lowPrecisionSize : kMTKRecordFields[bit].size;
    }
  }
  return GetFixedRecordSize() + (kMaxSatellites - 1) * perSatellite;
}

void MTKChunkReader::SetFormat(uint32_t mask) {
  format_ = mask;
  formatUnion_ |= mask;
  // Set before the sizes are computed, because GetMaxRecordSize chooses its column by it.
  lowPrecision_ = (mask & kLowPrecisionBit) != 0;
  minLength_ = GetFixedRecordSize();
  maxLength_ = GetMaxRecordSize();
  bytesPerSatellite_ = MTKFieldsSize(mask, kFieldSid, kFieldSnr);
  sidOffset_ = MTKHeadSize(mask);
}

template <class Sink>
void MTKChunkReader::DecodeSector(const uint8_t* s, int size, Sink& sink) {
  // No record can end after the sector's last '*': past it only settings and vendor records count.
  int lastStar = -1;
  for (int i = size - 1; i >= kRecordsStart; --i) {
    if (s[i] == '*') {
      lastStar = i;
      break;
    }
  }
  const int firstItem = sink.Count();
  int pos = kRecordsStart;
  RawPoint raw;
  while (pos < size) {
    const uint8_t* p = s + pos;
    const int remaining = size - pos;
    if (MTKDumpReader::IsSettingsRecord(p, remaining)) {
      if (p[7] == 2) {
        uint32_t mask = ReadLe<uint32_t>(p + 8);
        if (mask != format_) {
          SetFormat(mask);
        }
      }
      pos += 16;
      continue;
    }
    if (remaining >= 16 && p[0] == 'W' && p[1] == 'Q' && p[2] == 'O') {
      if (p[3] == 'G') {
        // Acceleration belongs to the point before it. When this sector has added none yet, the
        // last item would come from an earlier sector or from the caller's list, so the values are
        // dropped.
        if (sink.Count() > firstItem) {
          sink.SetLastGSensor(ParseGSensorField(p + 4), ParseGSensorField(p + 8), ParseGSensorField(p + 12));
        }
        pos += 16;
      } else if (p[3] == 'P' || p[3] == 'U') {
        pos += 16;
      } else {
        pos += 46;
      }
      continue;
    }
    if (pos > lastStar) {
      ++pos;
      continue;
    }

    int satellites = 0;
    if (format_ & kSidBit) {
      if (static_cast<int>(sidOffset_) + 4 > remaining) {
        ++pos;
        continue;
      }
      // The upper half of the first SID entry holds the satellite count. The cap keeps a damaged
      // count within the sats array.
      satellites = std::min<int>(ReadLe<uint16_t>(p + sidOffset_ + 2), kMaxSatellites);
    }
    // minLength_ already contains one 4-byte SID entry, hence the minus 4. With 10 bytes per
    // satellite, 3 satellites add 30 - 4 = 26 bytes, and 32 add 316, which is 6 more than
    // maxLength_ allows for.
    const int expected = static_cast<int>(minLength_) + (satellites > 0 ? satellites * bytesPerSatellite_ - 4 : 0);
    // The search covers at least the expected length, also for a full 32 satellites.
    const int limit = std::max(expected, static_cast<int>(maxLength_) + 2);
    int found = -1;
    if (expected + 1 < remaining) {
      uint8_t x = 0;
      for (int i = 0; i < expected; ++i) {
        x ^= p[i];
      }
      // A '*' whose next byte does not match may be plain data, so it is folded into the XOR and
      // the search goes on.
      for (int len = expected; len <= limit && len + 1 < remaining; ++len) {
        if (p[len] == '*' && p[len + 1] == x) {
          found = len;
          break;
        }
        x ^= p[len];
      }
    }
    if (found < 0) {
      // No record starts here; moving on by a single byte finds the next intact one after damage.
      ++pos;
      continue;
    }
    raw = RawPoint();
    raw.Read(p, format_, satellites);
    sink.Emit(raw);
    pos += found + 2;
  }
}

template <class Sink>
int MTKChunkReader::ReadAll(Sink& sink) {
  const int before = sink.Count();
  stop_ = false;
  if (!file_ || !sector_ || fseeko(file_, 0, SEEK_END) != 0) {
    return 0;
  }
  const off_t length = ftello(file_);
  std::rewind(file_);
  for (off_t start = 0; start < length && !stop_; start += kSectorSize) {
    // The sector comes in windows of at most 2 KiB; records are then walked over the whole sector.
    const int size = static_cast<int>(std::min<off_t>(kSectorSize, length - start));
    int got = 0;
    while (got < size) {
      const size_t n = std::fread(sector_.get() + got, 1, std::min(kWindowSize, size - got), file_);
      if (n == 0) {
        break;
      }
      got += static_cast<int>(n);
    }
    if (got < kRecordsStart) {
      break;
    }
    const uint32_t mask = ReadLe<uint32_t>(sector_.get() + 2);
    if (mask == 0xFFFFFFFFu) {
      stop_ = true;  // erased flash: the log ends here
      break;
    }
    // The header's mask replaces one left by a settings record in the sector before.
    if (mask != format_) {
      SetFormat(mask);
    }
    DecodeSector(sector_.get(), got, sink);
  }
  return sink.Count() - before;
}

int MTKChunkReader::ReadAllToTrackLog(TrackLogArray& array) {
  ChunkTrackLogSink sink(array);
  return ReadAll(sink);
}

int MTKChunkReader::ReadAllToPointArray(LogPoint72Array& array) {
  PointArraySink sink(array);
  return ReadAll(sink);
}

int MTKChunkReader::ReadAllToMTKLog(MTKLogList& list) {
  ChunkMTKLogSink sink(list);
  return ReadAll(sink);
}

}  // namespace btd
