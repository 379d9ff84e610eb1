// The progress callback of the logger commands with the English string table: codes, texts and what it
// shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/PtrList.h"
#include "device/progress/DeviceProgress.h"
#include "fakes/ScopedHook.h"
#include "fakes/ScratchFolder.h"
#include "fakes/ShippedFiles.h"
#include "log/NmeaImport.h"
#include "platform/UiText.h"
#include "ui/common/StringTable.h"

namespace btd {
namespace {

// The English string table of the program as the loader of the texts.
class EnglishTexts {
 public:
  // The installed loader captures this object, so a test keeps it as a local for as long as texts
  // are looked up. The destructor puts the earlier loader back for the next test.
  EnglishTexts() {
    loaded_ = table_.LoadFile(testing::SourcePathU16("res/strings/1033.txt"));
    previous_ = SetUiTextLoader([this](unsigned id) {
      std::u16string text;
      // The result of Find is ignored: an id the table does not hold yields whatever Find left in
      // the text, which starts empty.
      table_.Find(id, &text);
      return text;
    });
  }
  ~EnglishTexts() { SetUiTextLoader(previous_); }
  bool loaded() const { return loaded_; }

 private:
  StringTable table_;
  UiTextLoader previous_;
  bool loaded_ = false;
};

// Stands in for the window: the test sets cancelled, and the lists keep every label and position
// in call order, so a test can also prove that nothing was shown.
class FakeWindow : public DeviceProgressTarget {
 public:
  bool IsCancelled() override { return cancelled; }
  void SetLabel(int line, const std::u16string& text) override { labels.emplace_back(line, text); }
  void SetPos(int position) override { positions.push_back(position); }

  bool cancelled = false;
  std::vector<std::pair<int, std::u16string>> labels;
  std::vector<int> positions;
};

TEST(DeviceProgress, CodesTheirStringsAndTexts) {
  EnglishTexts texts;
  ASSERT_TRUE(texts.loaded());
  struct Case {
    int code;
    unsigned id;
    // Braces fill the numbers in order and leave the rest at their defaults: {2, 12} for code 115
    // gives "request 2 of 12".
    DeviceProgressArgs args;
    const char16_t* text;
  } cases[] = {
      {101, 225, {}, u"Please contact your distributor for a firmware update."},
      {102, 226, {7}, u"Retrieving log data entry #7 ..."},
      {103, 227, {12}, u"Retrieving log data from sector 12 ..."},
      {104, 228, {1}, u"Creating line 1 ... "},
      {105, 229, {7}, u"Scanning COM port 7 ... "},
      {106, 230, {}, u"Read from device"},
      {107, 231, {}, u"Reading status ... "},
      {108, 232, {}, u"Erase device"},
      {109, 233, {}, u"Configure GPS module ..."},
      {111, 286, {}, u"Initialize data logger ..."},
      {112, 279, {4096, 65536}, u"Retrieving log data (4096 bytes read / total: 65536 bytes) ..."},
      {113, 290, {}, u"Always Hot Start ..."},
      {114, 312, {}, u"Upload destination file to device ..."},
      {115, 4160, {2, 12}, u"The GPS logger does not answer. Asking again: request 2 of 12 ..."},
      {116, 4161, {1, 3}, u"The GPS logger does not answer. Asking it to log again: attempt 1 of 3 ..."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DeviceProgressStringId(c.code), c.id) << c.code;
    std::u16string text;
    ASSERT_TRUE(FormatDeviceProgressText(c.code, c.args, &text)) << c.code;
    EXPECT_EQ(text, c.text) << c.code;
  }
  DeviceProgressArgs raw;
  // Code 110 is missing from the table above because it has no string id: its text is passed in by
  // the caller. The byte E9 must come out as the character U+00E9; taken as UTF-8, a lone E9 would
  // be malformed.
  raw.text = "PMTK \xe9";
  std::u16string text;
  EXPECT_EQ(DeviceProgressStringId(110), 0u);
  ASSERT_TRUE(FormatDeviceProgressText(110, raw, &text));
  EXPECT_EQ(text, u"PMTK \u00e9");
  // 100 and 117 are the direct neighbours of the known codes 101 to 116. Id 0 means that there is
  // no string.
  for (int code : {0, 100, 117, -1}) {
    EXPECT_EQ(DeviceProgressStringId(code), 0u) << code;
    EXPECT_FALSE(FormatDeviceProgressText(code, {}, &text)) << code;
  }
}

TEST(DeviceProgress, TextsAreNotPrintfFormats) {
  // The loader returns this template for any id. Only %d and %% are replaced: the first %d takes
  // 5, %% becomes a single percent sign, the next %d takes 6, and the third finds no number left
  // and gives 0. %s and %n stay as they are, where printf would take arguments for them.
  testing::ScopedHook previous(SetUiTextLoader, [](unsigned) { return std::u16string(u"%s %d%% %n %d %d"); });
  std::u16string text;
  DeviceProgressArgs args;
  args.first = 5;
  args.second = 6;
  ASSERT_TRUE(FormatDeviceProgressText(112, args, &text));
  EXPECT_EQ(text, u"%s 5% %n 6 0");
}

TEST(DeviceProgress, CallbackShowsTheSecondLineUntilCancelled) {
  EnglishTexts texts;
  FakeWindow window;
  DeviceProgressArgs args;
  args.first = 3;
  EXPECT_TRUE(GpsCmdProgress(40, &window, 104, args));
  ASSERT_EQ(window.labels.size(), 1u);
  EXPECT_EQ(window.labels[0].first, 2);
  EXPECT_EQ(window.labels[0].second, u"Creating line 3 ... ");
  EXPECT_EQ(window.positions, std::vector<int>{40});
  // False tells the command to stop, so an unknown code ends it just as a cancel does. The counts
  // of 1 checked at the end show that this call displayed nothing either.
  EXPECT_FALSE(GpsCmdProgress(50, &window, 999, args)) << "an unknown code";
  window.cancelled = true;
  EXPECT_FALSE(GpsCmdProgress(60, &window, 104, args));
  EXPECT_EQ(window.labels.size(), 1u) << "nothing shown after the cancel";
  EXPECT_EQ(window.positions.size(), 1u);
}

TEST(DeviceProgress, NmeaImportReportsThroughTheCallback) {
  EnglishTexts texts;
  testing::ScratchFolder dir;
  std::string text;
  for (int i = 0; i < 20; ++i) {
    // The sentence carries a time and a date but no position, so the import has progress to report
    // yet makes no track. Twenty equal lines give equal steps: 1 of 20 is 5 percent, 20 of 20 is
    // 100.
    text += "$GPZDA,032908,07,08,2004,00,00*41\r\n";
  }
  dir.WriteFile("p.nmea", text);
  FakeWindow window;
  window.cancelled = true;  // the import does not stop for it
  PtrList tracks;
  ImportNmeaFile(dir.Wide("p.nmea").c_str(), tracks,
                 MakeImportProgress(GpsCmdProgress, static_cast<DeviceProgressTarget*>(&window)));
  EXPECT_TRUE(window.labels.empty());
  window.cancelled = false;
  ImportNmeaFile(dir.Wide("p.nmea").c_str(), tracks,
                 MakeImportProgress(GpsCmdProgress, static_cast<DeviceProgressTarget*>(&window)));
  ASSERT_EQ(window.labels.size(), 20u);
  EXPECT_EQ(window.labels.back().second, u"Creating line 1 ... ");
  EXPECT_EQ(window.positions.front(), 5);
  EXPECT_EQ(window.positions.back(), 100);
  EXPECT_TRUE(tracks.IsEmpty());
  // Without a callback the result is an empty function, which tests as false.
  EXPECT_FALSE(MakeImportProgress(nullptr, nullptr));
}

}  // namespace
}  // namespace btd
