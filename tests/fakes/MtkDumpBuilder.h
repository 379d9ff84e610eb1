#pragma once
// Builds serial-logger memory dumps byte by byte for the decoder tests and the benchmark: 64 KiB
// sectors with a header, point records of any field mask, settings and vendor records, erased (0xFF)
// tails. Header only, so that the benchmark can use it without the test libraries.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace btd::fakes {

struct MtkSat {
  uint8_t prn = 0;
  uint8_t used = 0;  // second byte of the satellite entry
  int16_t elevation = 0;
  int16_t azimuth = 0;
  int16_t snr = 0;
};

struct MtkPoint {
  uint32_t utc = 0;
  uint16_t valid = 0;
  double lat = 0;
  double lon = 0;
  float height = 0;
  float speed = 0;
  float heading = 0;
  uint16_t dsta = 0;
  float dage = 0;
  uint16_t pdop = 0;
  uint16_t hdop = 0;
  uint16_t vdop = 0;
  uint16_t nsat = 0;
  std::vector<MtkSat> sats;
  uint16_t rcr = 0;
  uint16_t ms = 0;
  double distance = 0;
};

// How a point record ends.
struct MtkRecordEnd {
  std::vector<uint8_t> stray;           // bytes between the fields and the '*'
  std::optional<uint8_t> checksum;      // default: XOR of every byte before the '*'
  std::optional<uint8_t> satCountByte;  // default: the number of satellites
};

class MtkDumpBuilder {
 public:
  static constexpr size_t kSector = 0x10000;
  static constexpr uint32_t kFullMask = 0x000FFFFF;

  // Starts a sector; the previous one is finished first.
  void BeginSector(uint32_t mask, uint16_t logMode = 0x0106, uint32_t setting1 = 50, uint32_t setting2 = 1000,
                   uint32_t setting3 = 0) {
    EndSector();
    start_ = bytes_.size();
    bytes_.resize(start_ + kSector, 0xFF);
    pos_ = start_ + 512;
    mask_ = mask;
    uint8_t* h = &bytes_[start_];
    Put<uint16_t>(h, 0xFFFF);
    Put<uint32_t>(h + 2, mask);
    Put<uint16_t>(h + 6, logMode);
    Put<uint32_t>(h + 8, setting1);
    Put<uint32_t>(h + 12, setting2);
    Put<uint32_t>(h + 16, setting3);
    Put<uint32_t>(h + 508, 0xBBBBBBBBu);
    open_ = true;
  }

  // Fills the rest of the open sector with 0xFF (it already is) and closes it.
  void EndSector() { open_ = false; }

  size_t Remaining() const { return open_ ? start_ + kSector - pos_ : 0; }
  size_t Position() const { return open_ ? pos_ - start_ : 0; }
  uint32_t Mask() const { return mask_; }

  static std::vector<uint8_t> EncodeFields(uint32_t mask, const MtkPoint& pt, std::optional<uint8_t> countByte = {}) {
    std::vector<uint8_t> r;
    auto add = [&r](const void* v, size_t n) {
      const size_t at = r.size();
      r.resize(at + n);
      std::memcpy(r.data() + at, v, n);
    };
    auto field = [&](int bit, const void* v, size_t n) {
      if (mask & (1u << bit)) {
        add(v, n);
      }
    };
    field(0, &pt.utc, 4);
    field(1, &pt.valid, 2);
    field(2, &pt.lat, 8);
    field(3, &pt.lon, 8);
    field(4, &pt.height, 4);
    field(5, &pt.speed, 4);
    field(6, &pt.heading, 4);
    field(7, &pt.dsta, 2);
    field(8, &pt.dage, 4);
    field(9, &pt.pdop, 2);
    field(10, &pt.hdop, 2);
    field(11, &pt.vdop, 2);
    field(12, &pt.nsat, 2);
    if (mask & (1u << 13)) {
      const uint16_t count = countByte ? *countByte : static_cast<uint16_t>(pt.sats.size());
      if (pt.sats.empty()) {
        uint8_t empty[4] = {0, 0, static_cast<uint8_t>(count), 0};
        add(empty, 4);
      }
      for (const MtkSat& s : pt.sats) {
        uint8_t sid[4] = {s.prn, s.used, static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8)};
        add(sid, 4);
        field(14, &s.elevation, 2);
        field(15, &s.azimuth, 2);
        field(16, &s.snr, 2);
      }
    }
    field(17, &pt.rcr, 2);
    field(18, &pt.ms, 2);
    field(19, &pt.distance, 8);
    return r;
  }

  static uint8_t Xor(const std::vector<uint8_t>& b, size_t count) {
    uint8_t x = 0;
    for (size_t i = 0; i < count && i < b.size(); ++i) {
      x ^= b[i];
    }
    return x;
  }

  // A point record with the current mask; false when it does not fit into the sector.
  bool AddPoint(const MtkPoint& pt, const MtkRecordEnd& end = {}) {
    std::vector<uint8_t> r = EncodeFields(mask_, pt, end.satCountByte);
    r.insert(r.end(), end.stray.begin(), end.stray.end());
    const uint8_t sum = end.checksum ? *end.checksum : Xor(r, r.size());
    r.push_back('*');
    r.push_back(sum);
    return AddRaw(r);
  }

  // Settings record; type 2 also changes the mask of the records that follow.
  bool AddSetting(uint8_t type, uint32_t value) {
    std::vector<uint8_t> r(16, 0xAA);
    r[7] = type;
    std::memcpy(&r[8], &value, 4);
    r[12] = r[13] = r[14] = r[15] = 0xBB;
    if (!AddRaw(r)) {
      return false;
    }
    if (type == 2) {
      mask_ = value;
    }
    return true;
  }

  // "WQOG" g-sensor record with three four-character fields, e.g. "+012", "-003", "+256".
  bool AddGSensor(const char* x, const char* y, const char* z) {
    std::string t = std::string("WQOG") + x + y + z;
    t.resize(16, ' ');
    return AddRaw(std::vector<uint8_t>(t.begin(), t.end()));
  }

  // Any other vendor record: "WQO", the letter and filler up to length bytes.
  bool AddVendor(char letter, size_t length) {
    std::vector<uint8_t> r(length, '0');
    r[0] = 'W';
    r[1] = 'Q';
    r[2] = 'O';
    r[3] = static_cast<uint8_t>(letter);
    return AddRaw(r);
  }

  bool AddRaw(const std::vector<uint8_t>& r) {
    if (!open_ || r.size() > Remaining()) {
      return false;
    }
    std::memcpy(&bytes_[pos_], r.data(), r.size());
    pos_ += r.size();
    return true;
  }

  // Writes bytes at an offset of the open sector without moving the position (for broken sectors).
  void Poke(size_t sectorOffset, const std::vector<uint8_t>& r) {
    std::memcpy(&bytes_[start_ + sectorOffset], r.data(), r.size());
  }

  void AppendTail(size_t count, uint8_t value = 0xFF) {
    EndSector();
    bytes_.insert(bytes_.end(), count, value);
  }

  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  std::vector<uint8_t>& Bytes() { return bytes_; }

  bool WriteFile(const std::string& path) const {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
      return false;
    }
    const bool ok = std::fwrite(bytes_.data(), 1, bytes_.size(), f) == bytes_.size();
    return std::fclose(f) == 0 && ok;
  }

 private:
  template <class T>
  static void Put(uint8_t* p, T v) {
    std::memcpy(p, &v, sizeof v);
  }

  std::vector<uint8_t> bytes_;
  size_t start_ = 0;
  size_t pos_ = 0;
  uint32_t mask_ = 0;
  bool open_ = false;
};

// A small log of one sector (UTC, VALID, LAT, LON, HEIGHT, SPEED: 32-byte records): count points a
// second apart from utc on, at latitudes from lat0 on. Empty when they do not fit one sector.
inline std::vector<uint8_t> OneSectorLog(uint32_t utc, int count, double lat0) {
  MtkDumpBuilder b;
  b.BeginSector(0x3F);
  for (int i = 0; i < count; ++i) {
    MtkPoint p;
    p.utc = utc + static_cast<uint32_t>(i);
    p.valid = 2;
    p.lat = lat0 + i * 1e-4;
    p.lon = 11.5;
    p.speed = 12.0f;
    if (!b.AddPoint(p)) {
      return {};
    }
  }
  b.EndSector();
  return b.Bytes();
}

// A plausible point for generated logs: a walk north-east from Gothenburg, one second apart.
inline MtkPoint SamplePoint(int i, int satellites) {
  MtkPoint p;
  p.utc = 1201439002u + static_cast<uint32_t>(i);
  p.valid = (i % 17 == 0) ? 0x0001 : 0x0002;
  p.lat = 57.7 + i * 1e-5;
  p.lon = 11.97 + i * 2e-5;
  p.height = 20.5f + static_cast<float>(i % 50);
  p.speed = static_cast<float>(i % 90) * 0.5f;
  p.heading = static_cast<float>((i * 7) % 360);
  p.dsta = static_cast<uint16_t>(i % 4);
  p.dage = 1.5f;
  p.pdop = static_cast<uint16_t>(150 + i % 100);
  p.hdop = static_cast<uint16_t>(90 + i % 50);
  p.vdop = static_cast<uint16_t>(120 + i % 70);
  const int used = satellites > 0 ? satellites - satellites / 3 : 0;
  p.nsat = static_cast<uint16_t>((used << 8) | satellites);
  for (int s = 0; s < satellites; ++s) {
    MtkSat sat;
    sat.prn = static_cast<uint8_t>(1 + (i + s * 3) % 32);
    sat.used = s < used ? 1 : 0;
    sat.elevation = static_cast<int16_t>(5 + (s * 11) % 85);
    sat.azimuth = static_cast<int16_t>((s * 47 + i) % 360);
    sat.snr = static_cast<int16_t>(20 + (s * 5) % 30);
    p.sats.push_back(sat);
  }
  p.rcr = (i % 25 == 0) ? 0x08 : 0x01;
  p.ms = static_cast<uint16_t>((i * 137) % 1000);
  p.distance = i * 3.25;
  return p;
}

// A full flash whose log has wrapped: the logger went on at sector 0 after the end of its flash and
// writes in writeSector now, so the sectors after it hold the oldest records and sector 0 goes on from
// the last one. Each sector holds points a second apart (mask 0x3F), a day after the sector before in
// time order, every point's latitude its place in time. An open write sector holds a few points, its
// record count still erased; a write sector that has just closed is full, its count written, and the
// logger's next write goes to the start of the sector after it, which still holds the older lap.
struct WrappedLog {
  std::vector<uint8_t> flash;
  uint32_t memoryUsed = 0;
  uint32_t records = 0;
  std::vector<double> latitudes;  // of every point, oldest first
};

inline WrappedLog MakeWrappedLog(uint32_t flashSize, int writeSector, bool writeSectorClosed) {
  constexpr int kPerSector = 20;
  constexpr int kFullSector = 0xFE00 / 32;  // records of 32 bytes fill a sector to its end
  constexpr uint32_t kT0 = 1714521600;      // 2024-05-01 00:00:00 UTC
  const int sectors = static_cast<int>(flashSize / MtkDumpBuilder::kSector);
  auto countOf = [&](int sector) { return sector == writeSector && writeSectorClosed ? kFullSector : kPerSector; };
  // The points before each sector in time order.
  std::vector<int> before(static_cast<size_t>(sectors), 0);
  int total = 0;
  for (int rank = 0; rank < sectors; ++rank) {
    const int sector = (writeSector + 1 + rank) % sectors;
    before[static_cast<size_t>(sector)] = total;
    total += countOf(sector);
  }
  WrappedLog log;
  MtkDumpBuilder b;
  for (int sector = 0; sector < sectors; ++sector) {
    const int rank = (sector - writeSector - 1 + sectors) % sectors;
    // Sector 0 goes on from the last sector on the same day.
    const int day = rank <= sectors - writeSector - 2 ? rank : rank - 1;
    const uint32_t start = kT0 + static_cast<uint32_t>(day) * 86400u + (sector == 0 ? kPerSector : 0);
    b.BeginSector(0x3F);
    for (int i = 0; i < countOf(sector); ++i) {
      MtkPoint p;
      p.utc = start + static_cast<uint32_t>(i);
      p.valid = 2;
      p.lat = 40.0 + (before[static_cast<size_t>(sector)] + i) * 1e-4;
      p.lon = 11.5;
      p.speed = 12.0f;
      b.AddPoint(p);
    }
    if (sector != writeSector || writeSectorClosed) {
      const int count = countOf(sector);
      b.Poke(0, {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8)});
    }
  }
  b.EndSector();
  log.flash = b.Bytes();
  log.memoryUsed = writeSectorClosed ? static_cast<uint32_t>(writeSector + 1) * 0x10000u
                                     : static_cast<uint32_t>(writeSector) * 0x10000u + 512u + kPerSector * 32u;
  log.records = static_cast<uint32_t>(total);
  for (int k = 0; k < total; ++k) {
    log.latitudes.push_back(40.0 + k * 1e-4);
  }
  return log;
}

}  // namespace btd::fakes
