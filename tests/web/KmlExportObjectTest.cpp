// The KML step of a KMZ export: the export object's lists with the real point descriptions.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "base/ConvertUtf.h"
#include "base/PtrList.h"
#include "base/SettingsStore.h"
#include "fakes/ExternalTool.h"
#include "fakes/PoiBuilder.h"
#include "fakes/ScratchFolder.h"
#include "fakes/TempSettingsRoot.h"
#include "store/VStyle.h"
#include "web/krnProjExportKML_C.h"

namespace btd {
namespace {

// Runs the KML exporter on small fixture projects and checks the file it writes to a scratch
// folder. Each test fills a project through the POI builder, then passes the exporter pointer
// lists of the lines, POIs and photos to write, so the lists and not the project's contents decide
// what comes out. One test searches the text of the file; the other parses the KML and then the
// HTML inside its description, because a text search cannot tell where an attribute ends.
std::string ReadAll(const std::filesystem::path& path) { return testing::ReadFileBytes(path); }

TEST(KmlExportObject, WritesItsListsAndOnlyThePhotosOfItsSet) {
  TempSettingsRoot settings;
  // With a bias of 0 the time printed in the description equals the UTC time set below, whatever
  // zone the machine is in.
  ASSERT_TRUE(SetTimeZoneBias(0));
  testing::ProjectFixture fx;
  ASSERT_TRUE(fx.Open());
  testing::PoiBuilder b(fx);
  testing::ScratchFolder dir;
  krnPOI_C* summit = b.Poi(u"Summit & <peak>", 8.5, 47.5);
  testing::PoiBuilder::SetTime(summit, 1262347205);  // 2010-01-01 12:00:05 UTC
  b.Note(summit, u"view ]]> north");
  b.Photo(summit, u"/p/a.jpg", u"first");
  FileD* second = b.Photo(summit, u"/p/b.jpg", u"second");
  VStyle* style = CreateOwnStyle(fx.project(), summit);
  style->SetIconName(u"camera.png");
  b.Poi(u"Elsewhere", 9, 48);  // not in the export's list
  krnLine_C* line = fx.MakeLine(u"Walk", 3);

  PtrList lines, pois, photos;
  lines.AddTail(line);
  pois.AddTail(summit);
  // Both photos belong to the POI, but only this one is listed, so the text of the other must not
  // turn up in the file.
  photos.AddTail(second);
  ExportOptions options;
  options.path = WideString(dir.Wide("track.kml"));
  options.second = u"photo";
  options.third = u"icon";
  krnProjExportKML_C exporter(fx.project(), &options, &lines, &pois, &photos);
  krnProjExport_C& base = exporter;
  ASSERT_TRUE(base.Export());

  std::string text = ReadAll(dir / "track.kml");
  const std::string id = std::to_string(second->GetId());
  // Date and time parts carry no leading zeros. The note's closing bracket is escaped, since a raw
  // ]]> would end the CDATA section early.
  EXPECT_NE(text.find("<description><![CDATA[2010/1/1 12:0:5 <br />view ]]&gt; north <br />"
                      "<br /><img src=\"photo/p" +
                      id + ".jpg\" /><br />second<br />]]></description>"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("first"), std::string::npos);
  EXPECT_EQ(text.find("Elsewhere"), std::string::npos);
  EXPECT_NE(text.find("<name>Summit &amp; &lt;peak&gt;</name>"), std::string::npos);
  EXPECT_NE(text.find("<href>icon/camera.png</href>"), std::string::npos);
  EXPECT_NE(text.find("<name>Walk</name>"), std::string::npos);
  EXPECT_NE(text.find("8.000000,47.000000,400.000000 "), std::string::npos);
  if (testing::HaveTool("xmllint")) {
    EXPECT_EQ(std::system(("xmllint --noout '" + (dir / "track.kml").string() + "'").c_str()), 0);
  }
}

// A rating value with quotes must not close the rating picture's src attribute in the description:
// xmllint takes the KML, and python3's HTML parser finds one picture with its one attribute.
TEST(KmlExportObject, QuotesInAValueStayInsideTheirAttribute) {
  if (!testing::HaveTool("python3") || !testing::HaveTool("xmllint")) {
    GTEST_SKIP() << "python3 or xmllint is not installed (a developer machine)";
  }
  TempSettingsRoot settings;
  testing::ProjectFixture fx;
  ASSERT_TRUE(fx.Open());
  testing::PoiBuilder b(fx);
  testing::ScratchFolder dir;
  krnPOI_C* hut = b.Poi(u"Hut", 8.5, 47.5);
  b.Rating(hut, u"5\" onerror=\"alert(1)");
  b.Note(hut, u"it's \"warm\"");
  PtrList lines, pois;
  pois.AddTail(hut);
  ExportOptions options;
  options.path = WideString(dir.Wide("hut.kml"));
  krnProjExportKML_C exporter(fx.project(), &options, &lines, &pois, nullptr);
  ASSERT_TRUE(exporter.Export());
  const std::string kml = (dir / "hut.kml").string();
  ASSERT_EQ(std::system(("xmllint --noout '" + kml + "'").c_str()), 0);
  // ElementTree removes the XML layer, so d.text is plain HTML; the parser then prints each start
  // tag with its attributes as JSON.
  dir.WriteFile("pictures.py", R"PY(
import html.parser, json, sys, xml.etree.ElementTree as ET
class Tags(html.parser.HTMLParser):
    def handle_starttag(self, tag, attrs):
        print(tag + ' ' + json.dumps(attrs))
    def handle_data(self, data):
        if data.strip():
            print('text ' + data.strip())
for d in ET.parse(sys.argv[1]).getroot().iter():
    if d.tag.split('}')[-1] == 'description':
        Tags().feed(d.text)
)PY");
  int status = -1;
  const std::string out =
      testing::RunCapture("python3 '" + (dir / "pictures.py").string() + "' '" + kml + "'", &status);
  ASSERT_EQ(status, 0);
  // The single pair in the img list shows that the rating's quotes stayed within src; otherwise
  // onerror would appear as a second attribute. The backslashes come from json.dumps, not from the
  // KML.
  EXPECT_EQ(out,
            "img [[\"src\", \"../../res/Rating_5\\\" onerror=\\\"alert(1).png\"]]\n"
            "br []\n"
            "text it's \"warm\"\n"
            "br []\n")
      << ReadAll(dir / "hut.kml");
}

}  // namespace
}  // namespace btd
