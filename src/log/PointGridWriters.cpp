#include "log/PointGridWriters.h"

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "base/Format.h"
#include "base/GeoPoint.h"
#include "base/GpsTime.h"
#include "base/ProductSettings.h"
#include "base/TextFile.h"
#include "base/Utf8TextBuffer.h"
#include "log/CMTKLog.h"
#include "log/DumpSectorCache.h"
#include "log/KmlHelpers.h"
#include "log/KmlWriter.h"
#include "log/NmeaExport.h"
#include "log/NmeaSentence.h"
#include "log/RawLogMap.h"
#include "platform/OrderedPipeline.h"
#include "store/VStyle.h"
#include "store/ViewPoint.h"
#include "store/krnLine_C.h"
#include "store/krnPOI_C.h"
#include "store/krnWayPoint_C.h"

namespace btd {
namespace {

void CopyList(const PtrList& from, PtrList& to) {
  for (PtrListNode* n = from.GetHeadPosition(); n; n = n->next) {
    to.AddTail(n->value);
  }
}

bool HasPoints(const krnLine_C* line) { return line && line->GetFirstWaypoint() != nullptr; }

// Every POI (view point) of the tracks that have points, in list order.
template <class Fn>
void ForEachTrackPoi(const PtrList& tracks, Fn&& fn) {
  for (krnLine_C* track : tracks.As<krnLine_C>()) {
    if (!HasPoints(track)) {
      continue;
    }
    PtrList viewPoints;
    track->ListViewPoints(viewPoints);
    for (ViewPoint* vp : viewPoints.As<ViewPoint>()) {
      if (krnPOI_C* poi = vp ? vp->GetPOI() : nullptr) {
        fn(poi);
      }
    }
  }
}

// The record-reason icon of a raw record: "S" wins over "D", "D" over "B"; none for other records.
const char16_t* RcrIconUrl(const CMTKLog& raw) {
  WideString letters;
  if (!raw.FormatRcr(letters)) {
    return nullptr;
  }
  if (letters.str().find(u'S') != std::u16string::npos) {
    return u"#sIcon";
  }
  if (letters.str().find(u'D') != std::u16string::npos) {
    return u"#dIcon";
  }
  if (letters.str().find(u'B') != std::u16string::npos) {
    return u"#bIcon";
  }
  return nullptr;
}

// A dump that rows of a batch name, with its file as the import stamped it.
struct CsvDumpFile {
  uint32_t handle = 0;
  std::u16string path;
  FileStamp stamp;
  bool changed = false;  // the worker found it rewritten: the map hears of it with the batch
};

// Rows of a track gathered on the writer's thread, which alone reads the store and the raw log map,
// and formatted on a worker. A row's raw record is named, not copied: one in the map's memory stays
// put while the file is written (the map does not change meanwhile), one in a dump is read back by
// the worker itself.
// A track's columns, and what they ask of its rows.
struct CsvTrackColumns {
  std::vector<int> list;
  bool heading = false, distance = false;
  bool raw = false;          // a column shows a field of the raw record
  bool millisecond = false;  // from the record only for a row without a log time
};

CsvTrackColumns CsvColumnsOf(std::vector<int> list) {
  CsvTrackColumns c;
  for (int column : list) {
    c.heading = c.heading || column == kPtHeading;
    c.distance = c.distance || column == kPtDistance;
    c.millisecond = c.millisecond || column == kPtMillisecond;
    c.raw = c.raw || (PointColumnOf(column).readsRaw && column != kPtMillisecond);
  }
  c.list = std::move(list);
  return c;
}

struct CsvRowBatch {
  static constexpr size_t kRows = 1024;

  std::shared_ptr<const CsvTrackColumns> columns;
  std::u16string header;  // of the track, before its first row
  int firstIndex = 0;     // the place of the first row in its track
  std::vector<PointGridRow> rows;
  // The track's rows just before and after these, for the first row's distance and the last one's
  // heading; the legs are measured with the formatting, off the walk's thread.
  std::optional<PointGridRow> before, after;
  std::vector<RawLogMap::Place> raws;  // each row's record (or none) when a column reads it; else empty
  std::vector<CsvDumpFile> dumps;      // the dumps the raws name
  std::string latin1;                  // the rows' text as the columns give it
  std::string text;                    // the same in UTF-8, as the file takes it

  void Clear() {
    header.clear();
    rows.clear();
    before.reset();
    after.reset();
    raws.clear();
    dumps.clear();
    latin1.clear();
    text.clear();
  }
};

// The sector caches of the workers: each batch borrows one for the time it is formatted.
class DumpCachePool {
 public:
  std::unique_ptr<DumpSectorCache> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (free_.empty()) {
      return std::make_unique<DumpSectorCache>();
    }
    std::unique_ptr<DumpSectorCache> cache = std::move(free_.back());
    free_.pop_back();
    return cache;
  }
  void Give(std::unique_ptr<DumpSectorCache> cache) {
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(std::move(cache));
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<DumpSectorCache>> free_;
};

// Adds the dump's file to the batch's list the first time a row names it; false when the map no
// longer reads that dump. True for a place in memory (handle 0).
bool NameDump(const RawLogMap& logs, uint32_t handle, std::vector<CsvDumpFile>& dumps) {
  if (handle == 0) {
    return true;
  }
  for (const CsvDumpFile& d : dumps) {
    if (d.handle == handle) {
      return true;
    }
  }
  CsvDumpFile d;
  d.handle = handle;
  if (!logs.DumpFile(handle, &d.path, &d.stamp)) {
    return false;
  }
  dumps.push_back(std::move(d));
  return true;
}

void FormatCsvRows(CsvRowBatch& batch, const CMTKLog& zero, const PointGridSettings& settings, DumpCachePool& caches) {
  // A cache lost to a failure is only missed: the pool makes another.
  std::unique_ptr<DumpSectorCache> cache = batch.dumps.empty() ? nullptr : caches.Take();
  const CsvTrackColumns& columns = *batch.columns;
  SetRowLegs(batch.rows.data(), batch.rows.size(), batch.before ? &*batch.before : nullptr,
             batch.after ? &*batch.after : nullptr, columns.heading, columns.distance);
  for (size_t i = 0; i < batch.rows.size(); ++i) {
    const CMTKLog* raw = &zero;
    if (!batch.raws.empty()) {
      const RawLogMap::Place& place = batch.raws[i];
      if (place.record) {
        raw = place.record;
      } else if (place.dump != 0) {
        for (CsvDumpFile& d : batch.dumps) {
          if (d.handle != place.dump || d.changed) {
            continue;
          }
          if (const CMTKLog* read =
                  cache->Record(d.handle, d.path, d.stamp, place.offset, place.check, place.time, &d.changed)) {
            raw = read;
          }
          break;
        }
      }
    }
    const PointCellArgs args{batch.rows[i], batch.firstIndex + static_cast<int>(i), raw, settings,
                             PointTextUse::kCsvField};
    for (int column : columns.list) {
      AppendPointColumnText(batch.latin1, column, args);
      batch.latin1.push_back(',');
    }
    batch.latin1 += "\r\n";
  }
  AppendLatin1AsUtf8(batch.text, batch.latin1);
  if (cache) {
    caches.Give(std::move(cache));
  }
}

}  // namespace

bool WritePointGridCsv(const char16_t* path, const PtrList& tracks, const RawLogMap& logs,
                       const PointColumnsOfTrack& columnsOf, const PointGridSettings& settings) {
  if (tracks.IsEmpty()) {
    return false;
  }
  PtrList sorted;
  CopyList(tracks, sorted);
  SortByStartTime(sorted);

  // Written as it is formatted, batch by batch: neither the rows nor the text sit in memory whole.
  Utf8TextBuffer buffer;
  if (!buffer.OpenFile(path, true)) {
    return false;
  }
  const CMTKLog zero;
  DumpCachePool caches;
  const unsigned threads = OrderedPipeline<CsvRowBatch>::DefaultThreads();
  OrderedPipeline<CsvRowBatch> pipeline(threads, 2 * threads + 2,
                                        [&](CsvRowBatch& batch) { FormatCsvRows(batch, zero, settings, caches); });
  std::vector<std::unique_ptr<CsvRowBatch>> spare;
  // Writes the oldest formatted batch; false on a write error.
  auto writeOldest = [&] {
    std::unique_ptr<CsvRowBatch> done = pipeline.PopOldest();
    if (!done->header.empty()) {
      buffer.Append(done->header);
    }
    buffer.Append(std::string_view(done->text));
    for (const CsvDumpFile& d : done->dumps) {
      if (d.changed) {
        logs.NoteDumpChanged(d.handle);
      }
    }
    done->Clear();
    spare.push_back(std::move(done));
    return !buffer.HasWriteError();
  };
  auto fresh = [&](const std::shared_ptr<const CsvTrackColumns>& columns, int firstIndex) {
    std::unique_ptr<CsvRowBatch> batch;
    if (spare.empty()) {
      batch = std::make_unique<CsvRowBatch>();
    } else {
      batch = std::move(spare.back());
      spare.pop_back();
    }
    batch->columns = columns;
    batch->firstIndex = firstIndex;
    return batch;
  };
  auto handIn = [&](std::unique_ptr<CsvRowBatch> batch) {
    if (pipeline.Full() && !writeOldest()) {
      return false;
    }
    pipeline.Push(std::move(batch));
    return true;
  };

  for (krnLine_C* track : sorted.As<krnLine_C>()) {
    if (!track) {
      continue;
    }
    PtrList points;
    track->ListWaypoints(points, false, -1);
    const auto columns = std::make_shared<const CsvTrackColumns>(CsvColumnsOf(columnsOf(track)));
    std::unique_ptr<CsvRowBatch> batch = fresh(columns, 0);
    for (int column : columns->list) {
      batch->header += PointColumnCsvHeader(column, settings.units);
      batch->header += u',';
    }
    batch->header += u"\r\n";

    PointCsvRowWalk walk(points);
    PointGridRow row;
    for (int index = 0; walk.Next(&row); ++index) {
      if (batch->rows.size() == CsvRowBatch::kRows) {
        const PointGridRow last = batch->rows.back();
        batch->after = row;
        if (!handIn(std::move(batch))) {
          return buffer.CloseFile();
        }
        batch = fresh(columns, index);
        batch->before = last;
      }
      batch->rows.push_back(row);
      if (!columns->raw && !columns->millisecond) {
        continue;
      }
      // A record is read back only for a column that shows it.
      RawLogMap::Place place;
      const bool wantRaw = columns->raw || (row.flags & PointGridRow::kHasLog) == 0;
      if (wantRaw && logs.GetCount() != 0) {
        if (!logs.Locate(row.pointId, RowLogTime(row), &place) || !NameDump(logs, place.dump, batch->dumps)) {
          place = RawLogMap::Place();
        }
      }
      batch->raws.push_back(place);
    }
    if (!handIn(std::move(batch))) {
      return buffer.CloseFile();
    }
  }
  while (!pipeline.Empty()) {
    if (!writeOldest()) {
      break;
    }
  }
  return buffer.CloseFile();
}

bool WritePointGridKml(const char16_t* path, const PtrList& tracks, const RawLogMap& logs, bool simplify, bool poiIcons,
                       const PointDescriptionFn& describe) {
  if (tracks.IsEmpty()) {
    return false;
  }
  KmlWriter w;
  // Written as it is formatted: the document never sits in memory whole.
  if (!w.Open(path)) {
    return false;
  }
  std::set<std::u16string> definedStyles;
  for (krnLine_C* track : tracks.As<krnLine_C>()) {
    const VStyle* style = track ? GetOwnStyle(track) : nullptr;
    if (!style) {
      continue;
    }
    const std::u16string id = StyleId(style);
    if (!definedStyles.insert(id).second) {
      continue;
    }
    w.BeginStyle(id.c_str());
    if (style->GetVSFColor() != 0 || style->GetWidth() > 0) {
      std::u16string colour = KmlWriter::FormatColour(static_cast<uint32_t>(style->GetVSFColor()));
      w.AddLineStyle(colour.c_str(), style->GetWidth());
    }
    w.EndStyle();
  }
  // The POI placemarks below refer to their own styles: each is defined here, so that no styleUrl
  // of the file points nowhere.
  ForEachTrackPoi(tracks, [&](krnPOI_C* poi) {
    const VStyle* style = GetOwnStyle(poi);
    if (style && definedStyles.insert(StyleId(style)).second) {
      w.BeginStyle(StyleId(style).c_str());
      w.EndStyle();
    }
  });
  if (poiIcons) {
    const std::u16string base = GetKmlIconHost().str() + u"/mapfiles/kml/paddle/";
    const struct {
      const char16_t* id;
      const char16_t* file;
    } icons[] = {{u"bIcon", u"B.png"}, {u"sIcon", u"S.png"}, {u"dIcon", u"D.png"}};
    for (const auto& icon : icons) {
      w.BeginStyle(icon.id);
      w.AddIconStyle((base + icon.file).c_str(), 0.7);
      w.EndStyle();
    }
  }

  PtrList sorted;
  CopyList(tracks, sorted);
  SortByStartTime(sorted);

  if (poiIcons) {
    w.BeginFolder(u"WayPointsRCRIcon");
    const CMTKLog zero;
    for (krnLine_C* track : sorted.As<krnLine_C>()) {
      if (!HasPoints(track)) {
        continue;
      }
      for (const krnWayPoint_C* p = track->GetFirstWaypoint(); p; p = p->GetNext()) {
        double altitude = 0;
        uint32_t high = 0, low = 0;
        double speed = 0;
        if (!KmlPosition(p->GetPosition(), &altitude) || !p->GetGpsLog(&high, &low, &speed)) {
          continue;
        }
        const CMTKLog* found = logs.Find(p);
        if (const char16_t* icon = RcrIconUrl(found ? *found : zero)) {
          w.AddPointPlacemark(nullptr, icon, nullptr, p->GetLongitude(), p->GetLatitude(), altitude, kLookAtRange,
                              kLookAtTilt, 0);
        }
      }
    }
    w.EndFolder();
  }

  ForEachTrackPoi(sorted, [&](krnPOI_C* poi) {
    double altitude = 0;
    if (!KmlPosition(poi->GetPosition(), &altitude)) {
      return;
    }
    WideString description;
    if (describe) {
      describe(poi, nullptr, &description, nullptr);
    }
    std::u16string style = OwnStyleUrl(poi);
    w.AddPointPlacemark(poi->GetName(), style.c_str(), description.GetBuffer(), poi->GetRealLong(), poi->GetRealLati(),
                        altitude, kLookAtRange, kLookAtTilt, 0);
  });

  w.BeginFolder(u"Tracks");
  for (krnLine_C* track : sorted.As<krnLine_C>()) {
    if (!HasPoints(track)) {
      continue;
    }
    std::u16string style = OwnStyleUrl(track);
    w.BeginLinePlacemark(track->GetName(), style.c_str(), u"");
    for (const krnWayPoint_C* p = track->GetFirstWaypoint(); p; p = p->GetNext()) {
      double altitude = 0;
      if ((!simplify || p->GetLevel() >= 0) && KmlPosition(p->GetPosition(), &altitude)) {
        w.AddLineCoordinate(p->GetLongitude(), p->GetLatitude(), altitude);
      }
    }
    w.EndLinePlacemark();
  }
  w.EndFolder();
  return w.Finish(path);
}

namespace {

// A DOP of the point's own record, "%.1f"; a field the record does not log (0) stays empty, the
// null field of NMEA, rather than read as a value.
void AppendGsaDop(std::string& gsa, double dop) {
  if (dop != 0) {
    AppendFixed(gsa, dop, 1);
  }
}

}  // namespace

bool WritePointGridNmea(const char16_t* path, const PtrList& tracks, const RawLogMap& logs) {
  if (tracks.IsEmpty()) {
    return false;
  }
  Utf8TextBuffer file;
  if (!file.OpenFile(path, false)) {
    return false;
  }
  // In start-time order, as the other writers: a reader skips a fix that goes back in time, so
  // tracks in list order (a later one first) would not read back.
  PtrList sorted;
  CopyList(tracks, sorted);
  SortByStartTime(sorted);
  std::string sentences, gsa;
  for (krnLine_C* track : sorted.As<krnLine_C>()) {
    if (!track) {
      continue;
    }
    const krnWayPoint_C* previous = nullptr;
    for (const krnWayPoint_C* p = track->GetFirstWaypoint(); p; previous = p, p = p->GetNext()) {
      uint32_t high = 0, low = 0;
      double speed = 0;
      if (!p->GetGpsLog(&high, &low, &speed)) {
        continue;
      }
      const double heading = previous ? GreatCircleBearing(previous->GetLongitude(), previous->GetLatitude(),
                                                           p->GetLongitude(), p->GetLatitude())
                                      : 0.0;
      // Every value of the point's own record, none of another point's: a point without a record
      // has no satellites and no DOPs.
      int satellites = 0;
      gsa = "GPGSA,A,3,,,,,,,,,,,,,";  // then PDOP, HDOP, VDOP
      if (const CMTKLog* raw = logs.Find(p)) {
        satellites = raw->GetNsatUsed();
        AppendGsaDop(gsa, raw->GetPdop());
        gsa.push_back(',');
        AppendGsaDop(gsa, raw->GetHdop());
        gsa.push_back(',');
        AppendGsaDop(gsa, raw->GetVdop());
      } else {
        gsa.append(",,");
      }
      sentences.clear();
      AppendNmeaPositionSentences(sentences, p->GetLatitude(), p->GetLongitude(), p->GetAltitude(), speed, heading,
                                  GpsTime(high, low), satellites);
      AppendNmeaGsaSentence(sentences, gsa);
      file.Append(std::string_view(sentences));
      if (file.HasWriteError()) {
        return file.CloseFile();
      }
    }
  }
  // A write that failed, or a failed flush on close that loses the tail of the file: not a success.
  return file.CloseFile();
}

}  // namespace btd
