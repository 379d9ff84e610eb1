#include "web/LineRecords.h"

#include <cstdint>
#include <string>

#include "base/Format.h"
#include "base/GpsTime.h"
#include "base/TextBuffer.h"
#include "store/VStyle.h"
#include "store/krnLine_C.h"
#include "store/krnWayPoint_C.h"
#include "web/PagePosition.h"

namespace btd {

namespace {

constexpr int kPlayPoints = 100;

// Seconds since 1970 of the point's GPS log; 0 without one.
int64_t PointSeconds(const krnWayPoint_C* p) {
  uint32_t high = 0;
  uint32_t low = 0;
  int64_t seconds = 0;
  int ms = 0;
  if (!p->GetGpsLog(&high, &low, nullptr) || !GpsTime(high, low).ToTime64(&seconds, &ms)) {
    return 0;
  }
  return seconds;
}

bool GetLineSeconds(krnLine_C* line, int64_t* start, int64_t* end) {
  uint32_t sh = 0;
  uint32_t sl = 0;
  uint32_t eh = 0;
  uint32_t el = 0;
  int ms = 0;
  return line->GetStartTime(&sh, &sl) && line->GetEndTime(&eh, &el) && GpsTime(sh, sl).ToTime64(start, &ms) &&
         GpsTime(eh, el).ToTime64(end, &ms);
}

}  // namespace

bool BuildLinePathText(krnLine_C* line, int* count, WideString* text, bool chinaMap, GeoPoint* maxPoint,
                       GeoPoint* minPoint) {
  GeoPoint maxP(-1000.0, -1000.0, 0.0);
  GeoPoint minP(1000.0, 1000.0, 0.0);
  int n = 0;
  if (count) {
    *count = 0;
  }
  if (maxPoint) {
    *maxPoint = maxP;
  }
  if (minPoint) {
    *minPoint = minP;
  }
  krnWayPoint_C* first = line ? line->GetFirstWaypoint() : nullptr;
  krnWayPoint_C* last = line ? line->GetLastWaypoint() : nullptr;
  if (!first || !last || !text) {
    return false;
  }
  std::u16string& out = text->str();
  out.clear();
  out.push_back(u'[');
  for (krnWayPoint_C* p = first; p; p = p->GetNext()) {
    if (p->GetLevel() >= 0 || p == first || p == last) {
      GeoPoint pos = p->GetPosition();
      if (PreparePagePosition(&pos, chinaMap)) {
        if (n > 0) {
          out.push_back(u',');
        }
        out += FormatWide(u"[%f,%f]", pos.lat, pos.lon);
        ++n;
        if (pos.lat > maxP.lat) {
          maxP.lat = pos.lat;
        }
        if (pos.lon > maxP.lon) {
          maxP.lon = pos.lon;
        }
        if (pos.lat < minP.lat) {
          minP.lat = pos.lat;
        }
        if (pos.lon < minP.lon) {
          minP.lon = pos.lon;
        }
      }
    }
    if (p == last) {
      break;
    }
  }
  out.push_back(u']');
  if (count) {
    *count = n;
  }
  if (maxPoint) {
    *maxPoint = maxP;
  }
  if (minPoint) {
    *minPoint = minP;
  }
  return true;
}

bool BuildLinePlayPoints(krnLine_C* line, TextBuffer* page, bool chinaMap) {
  const int n = line ? line->CountPoints() : 0;
  krnWayPoint_C* first = line && n >= 2 ? line->GetFirstWaypoint() : nullptr;
  krnWayPoint_C* last = first ? line->GetLastWaypoint() : nullptr;
  if (!first || !last || !page) {
    return false;
  }
  // Samples by time when the track has a usable duration, else by point index.
  double step = static_cast<double>(n) / kPlayPoints;
  bool timeMode = false;
  int64_t start = 0;
  int64_t end = 0;
  if (GetLineSeconds(line, &start, &end) && end > start) {
    const double timeStep = static_cast<double>(end - start) / kPlayPoints;
    if (timeStep > 0.0) {
      step = timeStep;
      timeMode = true;
    }
  }
  bool any = false;
  auto put = [&](const krnWayPoint_C* p) {
    GeoPoint pos = p->GetPosition();
    if (!PreparePagePosition(&pos, chinaMap)) {
      return;
    }
    page->Append(FormatWide(any ? u",[%f,%f]" : u"[%f,%f]", pos.lat, pos.lon));
    any = true;
  };
  put(first);
  int64_t base = start;
  uint32_t high = 0;
  uint32_t low = 0;
  if (timeMode && first->GetGpsLog(&high, &low, nullptr)) {
    base = PointSeconds(first);
  }
  krnWayPoint_C* current = first;
  int moves = 0;
  for (int k = 1; k <= kPlayPoints - 2; ++k) {
    if (timeMode) {
      const auto target = static_cast<int64_t>(static_cast<double>(base) + k * step);
      for (krnWayPoint_C* next = current->GetNext(); next && PointSeconds(next) < target; next = current->GetNext()) {
        current = next;
      }
    } else {
      const auto target = static_cast<int>(k * step);
      for (krnWayPoint_C* next = current->GetNext(); next && moves < target && moves < n; next = current->GetNext()) {
        current = next;
        ++moves;
      }
    }
    put(current);
  }
  const GeoPoint lastPos = last->GetPosition();
  if (!(lastPos.lat == 0.0 && lastPos.lon == 0.0)) {
    put(last);
  }
  return true;
}

bool AppendLineRecord(TextBuffer* page, krnLine_C* line, bool chinaMap, bool levelMode) {
  // The path text is built in level mode too: it decides which lines qualify and gives their bounds.
  int count = 0;
  WideString path;
  GeoPoint maxP;
  GeoPoint minP;
  if (!page || !BuildLinePathText(line, &count, &path, chinaMap, &maxP, &minP) || count < 2) {
    return false;
  }
  TextBuffer encoded;
  TextBuffer levels;
  line->EncodePath(&encoded, &levels, chinaMap);
  // Polyline characters run from '?' to '~', so only a backslash can need escaping in a string.
  WideString encodedText(encoded.View());
  encodedText.EscapeJs();
  WideString name(line->GetName());
  name.EscapeJs();

  std::u16string r;
  r += u"{";
  r += FormatWide(u"'id':%d,", line->GetId());
  r += u"'name':\"";
  r += name.str();
  r += u"\",";
  r += u"'num':\"";
  r += encodedText.str();
  r += u"\",";
  if (levelMode) {
    WideString levelText(levels.View());
    levelText.EscapeJs();
    r += u"'lev':\"";
    r += levelText.str();
    r += u"\",";
  } else {
    r += u"'pathAry':";
    r += path.str();
    r += u",";
  }
  VStyle* style = GetOwnStyle(line);
  r += u"'color':\"";
  if (style) {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    style->GetFillColour(&red, &green, &blue, nullptr);
    r += FormatWide(u"#%02x%02x%02x", red, green, blue);
  } else {
    r += u"null";
  }
  r += u"\",";
  r += FormatWide(u"'width':%d,", style ? style->GetWidth() : 0);
  r += FormatWide(u"'distance':%f,", line->GetLength());
  r += FormatWide(u"'minLat':%f,", minP.lat);
  r += FormatWide(u"'minLon':%f,", minP.lon);
  r += FormatWide(u"'maxLat':%f,", maxP.lat);
  r += FormatWide(u"'maxLon':%f,", maxP.lon);
  const std::u16string& p = path.str();
  if (p.size() > 15) {
    // The start and end numbers are copied from the path text as written.
    const size_t firstComma = p.find(u',');
    const size_t firstJoin = p.find(u"],[");
    const size_t closing = p.rfind(u"]]");
    std::u16string startLat;
    std::u16string startLon;
    std::u16string endLat;
    std::u16string endLon;
    if (firstComma != std::u16string::npos && firstComma >= 2) {
      startLat = p.substr(2, firstComma - 2);
      if (firstJoin != std::u16string::npos && firstJoin > firstComma) {
        startLon = p.substr(firstComma + 1, firstJoin - firstComma - 1);
      }
    }
    if (closing != std::u16string::npos && closing >= 15) {
      const size_t tail = closing - 15;
      const size_t comma = p.find(u',', tail);
      if (comma != std::u16string::npos && comma < closing) {
        endLon = p.substr(comma + 1, closing - comma - 1);
      }
      const size_t window = closing >= 30 ? closing - 30 : 0;
      const size_t join = p.rfind(u"],[", closing);
      if (join != std::u16string::npos && join >= window) {
        const size_t from = join + 3;
        const size_t next = p.find(u',', from);
        if (next != std::u16string::npos && next < closing) {
          endLat = p.substr(from, next - from);
        }
      }
    }
    r += u"'startLat':" + startLat + u",";
    r += u"'startLon':" + startLon + u",";
    r += u"'endLat':" + endLat + u",";
    r += u"'endLon':" + endLon + u",";
  }
  r += u"'playPoints': [";
  page->Append(r);
  BuildLinePlayPoints(line, page, chinaMap);
  page->Append(u"],'marker':null,'startMarker':null}");
  return true;
}

}  // namespace btd
