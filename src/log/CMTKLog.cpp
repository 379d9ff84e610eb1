/*
 * Holds one log point with its satellite list and turns its fields into text. The list lives in an
 * array of the record's own or in a shared arena; ownsSats_ tells which, and so whether
 * ReleaseSatellites frees it. The satellite setters grow the list on demand through
 * ReserveSatellites. Wide and narrow formatters share the helpers of the unnamed namespace, which
 * build plain strings, so apart from the shorter narrow RCR form both give the same text.
 */
#include "log/CMTKLog.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "base/ConvertUtf.h"
#include "base/Format.h"
#include "base/GpsTime.h"

namespace btd {

// Takes entries from the end of the last block. With 65530 used, a request for 10 would reach
// 65540, past 65536, so a new block is opened and the 6 left over stay unused. Because used_
// starts at the full count, the first call opens a block without a separate check.
MTKSatInfo* MTKSatArena::Allocate(int n) {
  if (n <= 0 || static_cast<size_t>(n) > kBlockEntries) {
    return nullptr;
  }
  if (used_ + static_cast<size_t>(n) > kBlockEntries) {
    // Left uninitialised: only the entries handed out are written, so untouched room costs no pages.
    std::unique_ptr<MTKSatInfo[]> block(new (std::nothrow) MTKSatInfo[kBlockEntries]);
    if (!block) {
      return nullptr;
    }
    blocks_.push_back(std::move(block));
    used_ = 0;
  }
  MTKSatInfo* entries = blocks_.back().get() + used_;
  used_ += static_cast<size_t>(n);
  // Needed for a new block, which is uninitialised, and for one kept by Reset, which still holds
  // old entries.
  std::memset(entries, 0, sizeof(MTKSatInfo) * static_cast<size_t>(n));
  return entries;
}

void MTKSatArena::Clear() {
  blocks_.clear();
  // Marks the arena as full, so the next Allocate opens a block before it looks at the last one.
  used_ = kBlockEntries;
}

// The kept block is handed out again from its start, so no record may still use entries given out
// before this call.
void MTKSatArena::Reset() {
  if (blocks_.empty()) {
    used_ = kBlockEntries;
    return;
  }
  blocks_.resize(1);
  used_ = 0;
}

CMTKLog& CMTKLog::operator=(const CMTKLog& other) {
  if (this == &other) {
    return *this;
  }
  CopyPlainFields(other);
  // The target never keeps entries its source does not have.
  satCount_ = 0;
  // The count was zeroed first so that ReserveSatellites neither returns early on a longer old
  // list nor carries old entries over. If memory runs out, the plain fields are copied and the
  // list stays empty.
  if (other.satCount_ == 0 || !ReserveSatellites(other.satCount_)) {
    return *this;
  }
  std::memcpy(sats_, other.sats_, sizeof(MTKSatInfo) * other.satCount_);
  return *this;
}

CMTKLog& CMTKLog::operator=(CMTKLog&& other) noexcept {
  if (this == &other) {
    return *this;
  }
  if (other.ownsSats_) {
    ReleaseSatellites();
    TakeOver(other);
  } else {
    *this = static_cast<const CMTKLog&>(other);  // an arena's entries stay with the arena
  }
  // After TakeOver there is nothing left to release; after the copying branch this detaches the
  // source from its arena entries.
  other.ReleaseSatellites();
  other.Clear();
  return *this;
}

// Overwrites sats_ without freeing it, so the caller must have released this record's own array
// beforehand.
void CMTKLog::TakeOver(CMTKLog& other) {
  CopyPlainFields(other);
  sats_ = other.sats_;
  satCount_ = other.satCount_;
  satCapacity_ = other.satCapacity_;
  ownsSats_ = other.ownsSats_;
  other.sats_ = nullptr;
  other.satCount_ = other.satCapacity_ = 0;
  other.ownsSats_ = 0;
}

bool CMTKLog::AssignInArena(const CMTKLog& other, MTKSatArena& arena) {
  if (this == &other) {
    return true;
  }
  // Also sets ownsSats_ to 0, which it must still be when the arena pointer is stored below: the
  // destructor would otherwise delete arena memory.
  ReleaseSatellites();
  CopyPlainFields(other);
  if (other.satCount_ == 0) {
    return true;
  }
  MTKSatInfo* entries = arena.Allocate(other.satCount_);
  if (!entries) {
    Clear();
    return false;
  }
  std::memcpy(entries, other.sats_, sizeof(MTKSatInfo) * other.satCount_);
  sats_ = entries;
  // Capacity equals count, so a list that grows later moves to an array of the record's own.
  satCount_ = satCapacity_ = other.satCount_;
  return true;
}

void CMTKLog::ReleaseSatellites() {
  if (ownsSats_) {
    delete[] sats_;
  }
  sats_ = nullptr;
  satCount_ = satCapacity_ = 0;
  ownsSats_ = 0;
}

// Leaves out the pointer, count, capacity and ownership of the satellite list, which each caller
// handles itself. A new plain field has to be added both here and in Clear.
void CMTKLog::CopyPlainFields(const CMTKLog& o) {
  utc_ = o.utc_;
  valid_ = o.valid_;
  lat_ = o.lat_;
  lon_ = o.lon_;
  height_ = o.height_;
  speed_ = o.speed_;
  heading_ = o.heading_;
  dsta_ = o.dsta_;
  dage_ = o.dage_;
  pdop_ = o.pdop_;
  hdop_ = o.hdop_;
  vdop_ = o.vdop_;
  nsat_ = o.nsat_;
  rcr_ = o.rcr_;
  ms_ = o.ms_;
  distance_ = o.distance_;
  gx_ = o.gx_;
  gy_ = o.gy_;
  gz_ = o.gz_;
  mark_ = o.mark_;
}

// An own array keeps its old contents here; ReserveSatellites zeroes the entries as they come back
// into use.
void CMTKLog::Clear() {
  if (!ownsSats_) {
    sats_ = nullptr;  // an arena's entries are not this record's to reuse
    satCapacity_ = 0;
  }
  satCount_ = 0;
  utc_ = 0;
  valid_ = 0;
  lat_ = 0;
  lon_ = 0;
  height_ = 0;
  speed_ = 0;
  heading_ = 0;
  dsta_ = 0;
  dage_ = 0;
  pdop_ = 0;
  hdop_ = 0;
  vdop_ = 0;
  nsat_ = 0;
  rcr_ = 0;
  ms_ = 0;
  distance_ = 0;
  gx_ = 0;
  gy_ = 0;
  gz_ = 0;
  mark_ = 0;
}

// Succeeds at once when the list is long enough, reuses spare capacity next, and allocates only
// after that. Growth by allocation makes earlier pointers from GetSatellites stale.
bool CMTKLog::ReserveSatellites(int n) {
  if (n <= satCount_) {
    return true;
  }
  // The count is 16 bits wide: 65536 would be stored as 0.
  if (n > 0xFFFF) {
    return false;
  }
  if (n <= satCapacity_) {
    // Entries beyond the old ones start as zero.
    std::memset(sats_ + satCount_, 0, sizeof(MTKSatInfo) * static_cast<size_t>(n - satCount_));
    satCount_ = static_cast<uint16_t>(n);
    return true;
  }
  MTKSatInfo* grown = new (std::nothrow) MTKSatInfo[static_cast<size_t>(n)]();
  if (!grown) {
    return false;
  }
  if (satCount_ > 0) {
    // Copied before ReleaseSatellites, which may free the old array and zeroes the count used
    // here.
    std::memcpy(grown, sats_, sizeof(MTKSatInfo) * satCount_);
  }
  ReleaseSatellites();
  sats_ = grown;
  ownsSats_ = 1;
  satCount_ = satCapacity_ = static_cast<uint16_t>(n);
  return true;
}

// Setting index 3 in a list of one entry grows it to four, with entries 1 and 2 zero. A negative
// index or a failed growth drops the value silently; the three setters below work alike.
void CMTKLog::SetSatId(int i, int32_t id) {
  if (i < 0 || (i >= satCount_ && !ReserveSatellites(i + 1))) {
    return;
  }
  sats_[i].id = static_cast<uint16_t>(id);
}

void CMTKLog::SetSatElevation(int i, int16_t v) {
  if (i < 0 || (i >= satCount_ && !ReserveSatellites(i + 1))) {
    return;
  }
  sats_[i].elevation = v;
}

void CMTKLog::SetSatAzimuth(int i, int16_t v) {
  if (i < 0 || (i >= satCount_ && !ReserveSatellites(i + 1))) {
    return;
  }
  sats_[i].azimuth = v;
}

void CMTKLog::SetSatSnr(int i, int16_t v) {
  if (i < 0 || (i >= satCount_ && !ReserveSatellites(i + 1))) {
    return;
  }
  sats_[i].snr = v;
}

// The high byte is the number used, the low byte the number in view: 0x050C means 5 of 12 and
// grows the list to 12 entries. A later, smaller value leaves the list as long as it was.
void CMTKLog::SetNsat(uint16_t v) {
  nsat_ = v;
  if ((v & 0xFF) > 0) {
    ReserveSatellites(v & 0xFF);
  }
}

// The texts are plain ASCII: they are built narrow and widened for the wide forms.
namespace {

// A time of 0 counts as absent: the result is false and both texts stay untouched. A time that
// cannot be converted gives dashes and still returns true.
bool DateTimeText(uint32_t utc, int64_t offsetSeconds, std::string& date, std::string& time) {
  if (utc == 0) {
    return false;
  }
  TimeFields tf{};
  // Widened before the offset is added, so a negative offset on a small time does not wrap around.
  if (GmTime64(static_cast<int64_t>(utc) + offsetSeconds, &tf)) {
    date = FormatNarrow("%4d/%02d/%02d", tf.year, tf.month, tf.day);
    time = FormatNarrow("%02d:%02d:%02d", tf.hour, tf.minute, tf.second);
  } else {
    date = "----/--/--";
    time = "--:--:--";
  }
  return true;
}

// Bit 0 stands for the first letter, so 0x09 gives "TB". The letters argument must not exceed 7,
// the length of the table.
void RcrText(uint16_t rcr, int letters, std::string& text) {
  static const char kLetters[] = "TSDBRNM";
  text.clear();
  for (int bit = 0; bit < letters; ++bit) {
    if (rcr & (1u << bit)) {
      text += kLetters[bit];
    }
  }
}

// The lowest set bit wins: 0x06 gives "SPS", not "DGPS". Without any of the nine bits the result
// is null, and the callers then leave their text alone.
const char* ValidName(uint16_t valid) {
  static const char* const kNames[] = {
      "NO FIX", "SPS", "DGPS", "PPS", "RTK", "FRTK", "Estimated (dead reckoning)", "Manual Input Mode", "Simulator"};
  for (int bit = 0; bit < 9; ++bit) {
    if (valid & (1u << bit)) {
      return kNames[bit];
    }
  }
  return nullptr;
}

// The sign moves into the letter: -33.5 becomes "33.50000000" with 'S'. Zero counts as north and
// east.
void LatLonText(double lat, double lon, std::string& latText, std::string& ns, std::string& lonText, std::string& ew) {
  ns.assign(1, lat < 0 ? 'S' : 'N');
  ew.assign(1, lon < 0 ? 'W' : 'E');
  latText = FormatNarrow("%.8f", std::fabs(lat));
  lonText = FormatNarrow("%.8f", std::fabs(lon));
}

// With all parts on, satellite 5 used in the fix at elevation 40, azimuth 120 and SNR 33 reads
// "#05-40-120-33"; a semicolon separates entries.
void SatelliteText(const MTKSatInfo* sats, int count, bool withId, bool withElevation, bool withAzimuth, bool withSnr,
                   std::string& text) {
  text.clear();
  for (int i = 0; i < count; ++i) {
    const MTKSatInfo& s = sats[i];
    if (i > 0) {
      text += ';';
    }
    if (s.id & CMTKLog::kSatUsedInFix) {
      text += '#';
    }
    if (withId) {
      // The mask keeps the used-in-fix bit out of the number: 0x105 prints as 05.
      text += FormatNarrow("%02d", s.id & 0xFF);
    }
    if (withElevation) {
      text += FormatNarrow("-%02d", s.elevation);
    }
    if (withAzimuth) {
      text += FormatNarrow("-%02d", s.azimuth);
    }
    if (withSnr) {
      text += FormatNarrow("-%02d", s.snr);
    }
  }
}

void Widen(const std::string& from, WideString& to) { to.str() = Latin1ToUtf16(from); }

}  // namespace

bool CMTKLog::FormatUtcDateTimeA(NarrowString& date, NarrowString& time) const {
  return DateTimeText(utc_, 0, date.str(), time.str());
}

bool CMTKLog::FormatLocalDateTimeA(int minutes, NarrowString& date, NarrowString& time) const {
  // The offset comes in minutes: 330 adds 19800 seconds.
  return DateTimeText(utc_, static_cast<int64_t>(minutes) * 60, date.str(), time.str());
}

bool CMTKLog::FormatUtcDateTime(WideString& date, WideString& time) const { return FormatLocalDateTime(0, date, time); }

bool CMTKLog::FormatLocalDateTime(int minutes, WideString& date, WideString& time) const {
  std::string d, t;
  if (!DateTimeText(utc_, static_cast<int64_t>(minutes) * 60, d, t)) {
    return false;
  }
  Widen(d, date);
  Widen(t, time);
  return true;
}

bool CMTKLog::FormatRcr(WideString& text) const {
  std::string t;
  RcrText(rcr_, 7, t);
  Widen(t, text);
  // False means that no letter applied; the text has been emptied by then.
  return !t.empty();
}

bool CMTKLog::FormatRcrA(NarrowString& text) const {
  RcrText(rcr_, 4, text.str());
  return !text.IsEmpty();
}

bool CMTKLog::FormatValid(WideString& text) const {
  if (const char* name = ValidName(valid_)) {
    Widen(name, text);
  }
  return !text.IsEmpty();
}

bool CMTKLog::FormatValidA(NarrowString& text) const {
  if (const char* name = ValidName(valid_)) {
    text.str() = name;
  }
  return !text.IsEmpty();
}

bool CMTKLog::FormatLatLon(WideString& lat, WideString& ns, WideString& lon, WideString& ew) const {
  std::string a, b, c, d;
  LatLonText(lat_, lon_, a, b, c, d);
  Widen(a, lat);
  Widen(b, ns);
  Widen(c, lon);
  Widen(d, ew);
  return true;
}

bool CMTKLog::FormatLatLonA(NarrowString& lat, NarrowString& ns, NarrowString& lon, NarrowString& ew) const {
  LatLonText(lat_, lon_, lat.str(), ns.str(), lon.str(), ew.str());
  return true;
}

bool CMTKLog::FormatNsat(WideString& text) const {
  // A stored 0x050C prints as " 5/12", used before in view.
  Widen(FormatNarrow("%2d/%2d", GetNsatUsed(), GetNsatInView()), text);
  return true;
}

bool CMTKLog::FormatNsatA(NarrowString& text) const {
  text.str() = FormatNarrow("%2d/%2d", GetNsatUsed(), GetNsatInView());
  return true;
}

bool CMTKLog::FormatSatelliteList(WideString& text, bool withId, bool withElevation, bool withAzimuth,
                                  bool withSnr) const {
  // An empty list returns false and leaves the caller's text as it was.
  if (satCount_ == 0) {
    return false;
  }
  std::string t;
  SatelliteText(sats_, satCount_, withId, withElevation, withAzimuth, withSnr, t);
  Widen(t, text);
  return true;
}

bool CMTKLog::FormatSatelliteListA(NarrowString& text, bool withId, bool withElevation, bool withAzimuth,
                                   bool withSnr) const {
  if (satCount_ == 0) {
    return false;
  }
  SatelliteText(sats_, satCount_, withId, withElevation, withAzimuth, withSnr, text.str());
  return true;
}

bool CMTKLog::FormatSatelliteIdList(WideString& text, bool withElevation, bool withAzimuth, bool withSnr) const {
  return FormatSatelliteList(text, true, withElevation, withAzimuth, withSnr);
}

bool CMTKLog::FormatSatelliteIdListA(NarrowString& text, bool withElevation, bool withAzimuth, bool withSnr) const {
  return FormatSatelliteListA(text, true, withElevation, withAzimuth, withSnr);
}

}  // namespace btd
