#include "config/AgpsValidityText.h"

#include <optional>
#include <vector>

#include "base/Format.h"
#include "base/GpsTime.h"
#include "config/DeviceSys.h"
#include "device/records/EpoFile.h"
#include "platform/UiText.h"

namespace btd {
namespace {

constexpr int64_t kWeekSeconds = 604800;

std::u16string TimeLine(unsigned labelId, bool hasData, int64_t seconds) {
  const std::u16string label = LoadUiText(labelId);
  TimeFields f;
  if (!hasData || !LocalTime64(seconds, &f)) {
    return FormatWide(u"%s: --", label.c_str());
  }
  return FormatWide(u"%s: %d/%d/%d %.2d:%.2d", label.c_str(), f.year, f.month, f.day, f.hour, f.minute);
}

}  // namespace

AgpsDriveValidity ParseAgpsValue(std::u16string_view value) {
  AgpsDriveValidity v;
  v.supported = true;
  if (value == u"0000,000000") {
    return v;
  }
  const std::u16string text(value);
  const long long week = ParseInt64(text.c_str());
  const size_t comma = text.find(u',');
  const long long seconds = comma == std::u16string::npos ? 0 : ParseInt64(text.c_str() + comma + 1);
  // The logger writes a four-digit week and six-digit seconds; anything far outside is a damaged file,
  // whose numbers must not overflow the time arithmetic.
  if (week < 0 || week > 0xFFFF || seconds < 0 || seconds > 999999) {
    return v;
  }
  v.hasData = true;
  v.start = kGpsEpochUnix + static_cast<int64_t>(week) * kWeekSeconds + static_cast<int64_t>(seconds);
  v.end = v.start + kWeekSeconds;
  return v;
}

AgpsDriveValidity ReadDriveAgpsValidity(std::u16string_view driveRoot) {
  std::optional<std::vector<std::u16string>> lines = ReadDeviceSysLines(driveRoot);
  if (!lines) {
    AgpsDriveValidity none;
    none.supported = true;
    return none;
  }
  for (const std::u16string& line : *lines) {
    if (std::optional<std::u16string> value = DeviceSysAgpsValue(line)) {
      return ParseAgpsValue(*value);
    }
  }
  return AgpsDriveValidity();
}

AgpsValidityLines FormatAgpsValidity(bool hasData, int64_t start, int64_t end, int64_t now) {
  AgpsValidityLines lines;
  lines.start = TimeLine(235, hasData, start);
  lines.end = TimeLine(236, hasData, end);
  if (!hasData) {
    lines.state = LoadUiText(398);
  } else if (now >= end) {
    lines.state = LoadUiText(397);
  } else {
    const int64_t left = end - now;
    const int days = static_cast<int>(left / 86400);
    const int hours = static_cast<int>((left % 86400) / 3600);
    lines.state = LoadUiText(396);
    // Only the two "%d"s of the table's text are filled, so a translated text cannot read past them.
    std::u16string out;
    const int numbers[2] = {days, hours};
    int next = 0;
    for (size_t i = 0; i < lines.state.size(); ++i) {
      if (lines.state[i] == u'%' && i + 1 < lines.state.size() && lines.state[i + 1] == u'd') {
        out += FormatWide(u"%d", next < 2 ? numbers[next] : 0);
        ++next;
        ++i;
      } else {
        out += lines.state[i];
      }
    }
    lines.state = out;
  }
  return lines;
}

}  // namespace btd
