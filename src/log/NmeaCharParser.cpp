#include "log/NmeaCharParser.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/Format.h"

namespace btd {
namespace {

// std::string_view::substr with a position past the end giving the empty view instead of its
// exception: inlined wherever it is used, as the parser's hot road needs.
[[gnu::always_inline]] inline std::string_view NmeaCharParserPart(std::string_view s, size_t pos,
                                                                  size_t count = std::string_view::npos) {
  pos = pos < s.size() ? pos : s.size();
  const size_t left = s.size() - pos;
  return std::string_view(s.data() + pos, count < left ? count : left);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  return -1;
}

bool AllDigits(std::string_view s) {
  for (char c : s) {
    if (!IsDigit(c)) {
      return false;
    }
  }
  return true;
}

int Digits(std::string_view s) {
  int v = 0;
  for (char c : s) {
    v = v * 10 + (c - '0');
  }
  return v;
}

std::vector<std::string_view> SplitFields(std::string_view body) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (true) {
    size_t comma = body.find(',', start);
    if (comma == std::string_view::npos) {
      fields.push_back(NmeaCharParserPart(body, start));
      break;
    }
    fields.push_back(NmeaCharParserPart(body, start, comma - start));
    start = comma + 1;
  }
  return fields;
}

std::string_view Field(const std::vector<std::string_view>& f, size_t i) {
  return i < f.size() ? f[i] : std::string_view();
}

float Number(std::string_view s) {
  if (s.empty()) {
    return 0.0f;
  }
  std::string t(s);
  return static_cast<float>(ParseDouble(t.c_str()));
}

char FirstChar(std::string_view s) { return s.empty() ? 0 : s[0]; }

// hhmmss[.sss]; milliseconds from the digits given (".5" is 500 ms).
NmeaTime ParseTime(std::string_view s) {
  NmeaTime t{};
  if (s.size() < 6 || !AllDigits(NmeaCharParserPart(s, 0, 6))) {
    return t;
  }
  t.hour = Digits(NmeaCharParserPart(s, 0, 2));
  t.minute = Digits(NmeaCharParserPart(s, 2, 2));
  t.second = Digits(NmeaCharParserPart(s, 4, 2));
  if (s.size() > 6) {
    if (s[6] != '.' || !AllDigits(NmeaCharParserPart(s, 7))) {
      return NmeaTime{};
    }
    std::string_view frac = NmeaCharParserPart(s, 7);
    int ms = 0;
    for (int i = 0; i < 3; ++i) {
      ms = ms * 10 + (i < static_cast<int>(frac.size()) ? frac[static_cast<size_t>(i)] - '0' : 0);
    }
    t.milliseconds = ms;
  }
  t.valid = t.hour < 24 && t.minute < 60 && t.second < 61;
  return t;
}

// [d]ddmm.mmmm plus its hemisphere field.
NmeaCoord ParseCoord(std::string_view s, std::string_view hemisphere, bool latitude) {
  NmeaCoord c{};
  size_t point = s.find('.');
  if (point == std::string_view::npos || point < 2 || point > 11 || !AllDigits(NmeaCharParserPart(s, 0, point)) ||
      !AllDigits(NmeaCharParserPart(s, point + 1))) {
    return c;
  }
  char h = FirstChar(hemisphere);
  bool hemisphereOk = latitude ? (h == 'N' || h == 'S') : (h == 'E' || h == 'W');
  if (!hemisphereOk) {
    return c;
  }
  c.degrees = Digits(NmeaCharParserPart(s, 0, point - 2));
  c.minutes = Digits(NmeaCharParserPart(s, point - 2, 2));
  std::string_view frac = NmeaCharParserPart(s, point + 1);
  if (frac.size() > 9) {
    frac = NmeaCharParserPart(frac, 0, 9);
  }
  c.fraction = Digits(frac);
  c.fractionDigits = static_cast<int>(frac.size());
  c.hemisphere = h;
  c.valid = c.minutes < 60 && c.degrees <= (latitude ? 90 : 180);
  return c;
}

}  // namespace

double NmeaCoordToDegrees(const NmeaCoord& c) {
  double scale = 1.0;
  for (int i = 0; i < c.fractionDigits; ++i) {
    scale *= 10.0;
  }
  double v = c.degrees + (c.minutes + c.fraction / scale) / 60.0;
  return (c.hemisphere == 'S' || c.hemisphere == 'W') ? -v : v;
}

void NmeaCharParser::Reset(Sink sink) {
  sink_ = std::move(sink);
  enabled = true;
  Restart();
}

void NmeaCharParser::Restart() {
  state_ = State::Wait;
  position_ = 0;
  checksum1_ = checksum2_ = 0;
}

void NmeaCharParser::EndLine() {
  if (state_ == State::Body) {
    Finish(false);
  }
  Restart();
}

void NmeaCharParser::Feed(const char* bytes, size_t count) {
  for (size_t i = 0; i < count && enabled; ++i) {
    char c = bytes[i];
    // A '$' always starts a new sentence, so a truncated line cannot swallow the next one.
    if (c == '$') {
      Restart();
      buffer_[position_++] = c;
      state_ = State::Body;
      continue;
    }
    if (c == '\r' || c == '\n') {
      EndLine();
      continue;
    }
    switch (state_) {
      case State::Wait:
        break;
      case State::Body:
        if (c == '*') {
          state_ = State::Checksum1;
        } else if (position_ >= kMaxSentence - 3) {
          Restart();  // too long: the sentence is dropped
        } else {
          buffer_[position_++] = c;
        }
        break;
      case State::Checksum1:
        checksum1_ = c;
        state_ = State::Checksum2;
        break;
      case State::Checksum2:
        checksum2_ = c;
        Finish(true);
        Restart();
        break;
    }
  }
}

void NmeaCharParser::Finish(bool hasChecksum) {
  std::string_view body(buffer_ + 1, position_ > 0 ? position_ - 1 : 0);
  if (hasChecksum) {
    int hi = HexValue(checksum1_), lo = HexValue(checksum2_);
    unsigned x = 0;
    for (char ch : body) {
      x ^= static_cast<unsigned char>(ch);
    }
    if (hi < 0 || lo < 0 || static_cast<unsigned>(hi * 16 + lo) != x) {
      return;  // a sentence whose checksum is present and wrong is dropped
    }
  }
  Parse(body);
}

void NmeaCharParser::Parse(std::string_view body) {
  buffer_[position_] = 0;
  if (sink_) {
    sink_(*this, kNmeaRaw, buffer_);
  }
  if (body.size() < 5) {
    return;
  }
  std::string_view type = NmeaCharParserPart(body, 2, 3);
  std::vector<std::string_view> f = SplitFields(body);
  if (type == "GGA") {
    NmeaGgaRecord r{};
    r.time = ParseTime(Field(f, 1));
    r.latitude = ParseCoord(Field(f, 2), Field(f, 3), true);
    r.longitude = ParseCoord(Field(f, 4), Field(f, 5), false);
    std::string_view fix = Field(f, 6);
    r.fixQuality = !fix.empty() && IsDigit(fix[0]) ? fix[0] - '0' : 0;
    std::string_view sats = Field(f, 7);
    r.satellites = AllDigits(sats) && !sats.empty() && sats.size() <= 2 ? Digits(sats) : 0;
    r.hdop = Number(Field(f, 8));
    r.altitude = Number(Field(f, 9));
    if (sink_) {
      sink_(*this, kNmeaGGA, &r);
    }
  } else if (type == "RMC") {
    NmeaRmcRecord r{};
    r.time = ParseTime(Field(f, 1));
    r.status = FirstChar(Field(f, 2));
    r.latitude = ParseCoord(Field(f, 3), Field(f, 4), true);
    r.longitude = ParseCoord(Field(f, 5), Field(f, 6), false);
    r.speedKnots = Number(Field(f, 7));
    r.course = Number(Field(f, 8));
    std::string_view date = Field(f, 9);
    if (date.size() == 6 && AllDigits(date)) {
      r.day = Digits(NmeaCharParserPart(date, 0, 2));
      r.month = Digits(NmeaCharParserPart(date, 2, 2));
      r.year = Digits(NmeaCharParserPart(date, 4, 2));
    }
    if (sink_) {
      sink_(*this, kNmeaRMC, &r);
    }
  } else if (type == "GLL") {
    NmeaGllRecord r{};
    r.latitude = ParseCoord(Field(f, 1), Field(f, 2), true);
    r.longitude = ParseCoord(Field(f, 3), Field(f, 4), false);
    r.time = ParseTime(Field(f, 5));
    r.status = FirstChar(Field(f, 6));
    r.mode = FirstChar(Field(f, 7));
    if (sink_) {
      sink_(*this, kNmeaGLL, &r);
    }
  } else if (type == "VTG") {
    NmeaVtgRecord r{};
    // The unit-letter fields keep the integer value of their text (a letter gives 0).
    auto unit = [&](size_t i) {
      std::string t(Field(f, i));
      return static_cast<int>(ParseInt64(t.c_str()));
    };
    r.courseTrue = Number(Field(f, 1));
    r.trueField = unit(2);
    r.courseMagnetic = Number(Field(f, 3));
    r.magneticField = unit(4);
    r.speedKnots = Number(Field(f, 5));
    r.knotsField = unit(6);
    r.speedKmh = Number(Field(f, 7));
    r.kmhField = unit(8);
    r.mode = FirstChar(Field(f, 9));
    if (sink_) {
      sink_(*this, kNmeaVTG, &r);
    }
  } else if (type == "GSA") {
    NmeaGsaRecord r{};
    r.selection = FirstChar(Field(f, 1));
    std::string t(Field(f, 2));
    const int64_t fixType = ParseInt64(t.c_str());
    r.fixType = fixType >= 1 && fixType <= 3 ? static_cast<int>(fixType) : 0;
    if (sink_) {
      sink_(*this, kNmeaGSA, &r);
    }
  } else if (type == "GSV") {
    // Not decoded: the sink sees an all-zero record.
    static const unsigned char kZero[64] = {};
    if (sink_) {
      sink_(*this, kNmeaGSV, kZero);
    }
  }
}

}  // namespace btd
