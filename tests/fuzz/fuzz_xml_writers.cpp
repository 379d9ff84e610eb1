// The GPX and KML writers fed hostile texts: the input is UTF-16LE code units, cut at each U+0000 into
// the names, descriptions, ids, hrefs, colours and header texts the writers take. Whatever the texts
// hold, every document written must be well-formed XML to Expat; a parse error stops the run.
#include <expat.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "log/GpxWriter.h"
#include "log/KmlWriter.h"

namespace {

constexpr size_t kTexts = 10;

std::vector<std::u16string> Texts(const uint8_t* data, size_t size) {
  std::vector<std::u16string> texts(1);
  for (size_t i = 0; i + 1 < size; i += 2) {
    const char16_t unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (unit == 0) {
      if (texts.size() == kTexts) {
        break;
      }
      texts.emplace_back();
    } else {
      texts.back().push_back(unit);
    }
  }
  texts.resize(kTexts);
  return texts;
}

// The file as Expat reads it (the byte-order mark included); a parse error ends the run.
void RequireWellFormed(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) {
    std::abort();  // the writer was to save a document
  }
  XML_Parser parser = XML_ParserCreate(nullptr);
  const XML_Status status = XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), 1);
  if (status != XML_STATUS_OK) {
    std::fprintf(stderr, "%s: %s at line %lu, column %lu\n", path.filename().c_str(),
                 XML_ErrorString(XML_GetErrorCode(parser)), XML_GetCurrentLineNumber(parser),
                 XML_GetCurrentColumnNumber(parser));
    std::abort();
  }
  XML_ParserFree(parser);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::u16string> t = Texts(data, size);
  auto at = [&t](size_t i) { return t[i].c_str(); };
  const std::filesystem::path gpxPath = btd::fuzz::Scratch() / "out.gpx";
  const std::filesystem::path kmlPath = btd::fuzz::Scratch() / "out.kml";

  // Both GPX roots: 1.1 with the creator from the web domain, 1.0 with the web address.
  for (int headerMode : {0, 4}) {
    btd::GpxWriterOptions options;
    options.webDomain = t[8];
    options.webAddress = t[9];
    options.clock = [] { return int64_t{1262347205}; };
    btd::GpxWriter gpx(headerMode, size % 2 == 0 ? 0 : 60, options);
    gpx.AddWaypoint(at(0), 47.5, 8.5, 400, 0x01CA8A0Bu, 0x5B3C8000u, at(1), at(2));
    gpx.BeginTrack(at(3));
    gpx.AddTrackPoint(47.5, 8.5, 400, 12, 0x01CA8A0Bu, 0x5B3C8000u, at(4), at(5), 72);
    gpx.AddTrackPoint(47.6, 8.6, -5000, 0, 0, 0, nullptr, nullptr, 0);
    gpx.EndTrack();
    gpx.BeginRoute(at(6));
    gpx.AddRoutePoint(47.5, 8.5, 400, 0, 0, 0, at(7), at(0));
    gpx.EndRoute();
    if (!gpx.Finish(btd::fuzz::Wide(gpxPath).c_str())) {
      std::abort();
    }
    RequireWellFormed(gpxPath);
  }

  btd::KmlWriter kml(t[9]);
  kml.BeginStyle(at(1));
  kml.AddIconStyle(at(2), 0.7);
  kml.AddLineStyle(at(3), 4);
  kml.EndStyle();
  kml.BeginFolder(at(0));
  kml.AddPointPlacemark(at(4), at(5), at(6), 8.5, 47.5, 400, 6000, 45, 0);
  kml.AddTimedPointPlacemark(at(7), 1262347205, 8.5, 47.5, 400);
  kml.BeginLinePlacemark(at(8), at(1), at(2));
  kml.AddLineCoordinate(8.5, 47.5, 400);
  kml.AddLineCoordinate(8.6, 47.6, 410);
  kml.EndLinePlacemark();
  kml.EndFolder();
  if (!kml.Finish(btd::fuzz::Wide(kmlPath).c_str())) {
    std::abort();
  }
  RequireWellFormed(kmlPath);
  return 0;
}
