// Save to file where the target is refused or cannot be written: a folder in the file's place, a name
// whose bytes the dialog could not carry, the program's own folders, a name too long, a full disk.
// Each says why, leaves what stood there as it was, and a refusal brings the dialog again where it
// was refused, with the name as typed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QLabel>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/ConvertUtf.h"
#include "base/GpsTime.h"
#include "base/NativePath.h"
#include "fakes/FileSizeLimit.h"
#include "fakes/ScratchFolder.h"
#include "fakes/ScriptedPrompter.h"
#include "store/ProjectMgr.h"
#include "store/krnLine_C.h"
#include "ui/GridTestUtil.h"
#include "ui/UiProjectFixture.h"
#include "ui/grids/CSelectTrackDlg.h"
#include "ui/grids/CWpGridListWnd.h"
#include "ui/main/SaveToFileCmd.h"

namespace btd {
namespace {

namespace fs = std::filesystem;
using testing::N;
using testing::ReadFileBytes;

const std::string kOlder = "an older file, which must stay as it is\n";

std::u16string N16(const std::string& s) { return Utf8ToUtf16(s); }

std::u16string Folder(const std::u16string& path) { return path.substr(0, path.rfind(u'/') + 1); }
std::u16string Name(const std::u16string& path) { return path.substr(path.rfind(u'/') + 1); }

class SaveTargetTest : public testing::UiProjectFixture {
 protected:
  void SetUp() override {
    testing::UiProjectFixture::SetUp();
    krnLine_C* line = CreateLine(mgr_->project, u"T", GetRouteType(), nullptr, nullptr);
    ASSERT_NE(line, nullptr);
    const int64_t t0 = MakeTime64Utc(2022, 1, 1, 0, 0, 0);
    for (int i = 0; i < 2000; ++i) {
      GpsTime t;
      t.SetFromTime64(t0 + i, 0);
      CreateWaypointWithLog(mgr_->project, line, GridPoint(), GeoPoint(8 + i * 1e-4, 47 + i * 1e-4, 100), nullptr,
                            t.high, t.low, 5, nullptr, 0, 0, 0, 0, -6, 0, 0, 0, 0, 0, 0);
    }
    // The raw dump that "bin" copies, in the working folder.
    dump_ = std::string(300000, '\x5a');
    dump_[0] = '\x01';
    std::ofstream(fs::path(N(mgr_->workingFolder.str())) / "log.bin", std::ios::binary) << dump_;
  }

  void AnswerSelection() {
    prompter_.AnswerDialog([](BtdDialog&) { return IDOK; });
  }
  static std::string Message(unsigned id, const std::u16string& first, const std::string& second = "") {
    std::string text = N(LoadUiString(id));
    text.replace(text.find("%1"), 2, N(first));
    if (text.find("%2") != std::string::npos) {
      text.replace(text.find("%2"), 2, second);
    }
    return text;
  }

  testing::ScriptedPrompter prompter_;
  CWpGridListWnd grid_;
  std::string dump_;
};

// A download whose dump could be kept in memory only: its track has no BIN, and the working folder's
// dump, another download's, never stands in for it. A track no raw bytes ever came with (one made
// here, an NMEA file's) is offered that dump as before.
TEST_F(SaveTargetTest, ADownloadKeptInMemoryOnlyHasNoBin) {
  krnLine_C* line = testing::ProjectLinesOf(mgr_->project).front();
  RawDumpChoice choice = FindRawDump({line});
  EXPECT_EQ(N(choice.path), N(mgr_->workingFolder.str()) + "log.bin");
  EXPECT_EQ(choice.lost, nullptr);
  SetTrackSourceFile(line, std::u16string());
  choice = FindRawDump({line});
  EXPECT_TRUE(choice.path.empty()) << N(choice.path);
  EXPECT_EQ(choice.lost, line);
}

// Each refused target: its message, then the dialog again in the folder refused with the name as
// typed, and nothing written anywhere.
TEST_F(SaveTargetTest, ARefusedTargetSaysWhyAndTheDialogComesAgainThere) {
  root_.MakeDir("out/X.bin/inner");
  root_.WriteFile("out/X.bin/inner/log.bin", kOlder);
  root_.WriteFile("out/X.bin/log.bin", kOlder);
  root_.MakeDir("out/X.gpx");
  // A Latin-1 name, as a file system of another machine holds it; Qt's dialog lists it with U+FFFD.
  const std::string latin1 = "out/n\xe4me.gpx";
  root_.WriteFile(latin1, kOlder);
  root_.MakeDir("Documents/NewPrj_2/sub");
  const std::u16string documents = root_.Wide("Documents");
  const std::u16string working = mgr_->workingFolder.str();

  struct Case {
    const char* what;
    std::u16string path;
    std::string message;
  };
  const std::u16string unreadable = root_.Wide("out/n") + u"\uFFFD" + u"me.gpx";
  const std::vector<Case> cases = {
      {"a folder named like the dump copy", root_.Wide("out/X.bin"),
       Message(4500, root_.Wide("out/X.bin"), std::strerror(EISDIR))},
      {"a folder named like a GPX file", root_.Wide("out/X.gpx"),
       Message(4500, root_.Wide("out/X.gpx"), std::strerror(EISDIR))},
      {"a name whose bytes the dialog lost", unreadable, Message(4501, unreadable)},
      {"an unpaired surrogate half", root_.Wide("out/a") + u"\xD800" + u".gpx",
       Message(4501, root_.Wide("out/a") + u"\xD800" + u".gpx")},
      {"the working copy", working + u"t.gpx", Message(4502, documents + u"/ActiveProject")},
      {"the working copies' folder", documents + u"/ActiveProject/t.kml", Message(4502, documents + u"/ActiveProject")},
      {"the stored start-up project", documents + u"/NewPrj/t.csv", Message(4502, documents + u"/NewPrj")},
      {"an older start-up project", documents + u"/NewPrj_2/sub/t.nmea", Message(4502, documents + u"/NewPrj_2")},
      {"the stored project through \"..\"", root_.Wide("out/../Documents/NewPrj/t.gpx"),
       Message(4502, documents + u"/NewPrj")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = root_.Listing("out");
    AnswerSelection();
    prompter_.AnswerFile({c.path}, 5);
    prompter_.AnswerMessage(IDOK);
    prompter_.CancelFile();
    const size_t requests = prompter_.fileRequests.size();
    SaveToFile(grid_, false, nullptr);
    ASSERT_EQ(prompter_.fileRequests.size(), requests + 2);
    ASSERT_FALSE(prompter_.messages.empty());
    EXPECT_EQ(N(prompter_.messages.back().text), c.message);
    const FileDialogRequest& again = prompter_.fileRequests.back();
    EXPECT_EQ(N(again.initialDir), N(Folder(c.path)));
    EXPECT_EQ(N(again.fileName), N(Name(c.path)));
    EXPECT_EQ(again.filterIndex, 5);
    EXPECT_EQ(root_.Listing("out"), before);
  }
  EXPECT_EQ(root_.Listing("out/X.bin"), (std::vector<std::string>{"inner", "log.bin"}));
  EXPECT_EQ(root_.ReadFile("out/X.bin/log.bin"), kOlder);
  EXPECT_EQ(root_.ReadFile("out/X.bin/inner/log.bin"), kOlder);
  EXPECT_TRUE(root_.Listing("out/X.gpx").empty());
  EXPECT_EQ(root_.ReadFile(latin1), kOlder);
  EXPECT_FALSE(root_.Exists("out/n\xEF\xBF\xBDme.gpx"));
  EXPECT_EQ(root_.Listing("Documents/NewPrj_2/sub"), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(fs::path(N(working)) / "t.gpx"));
}

// A path ending in "/" names a folder: refused with the folder's message before a type's extension
// would make a file name of it, whichever type is chosen, and the dialog comes again beside it. Where
// no folder stands, the message says that one does not exist (or that a file stands there).
TEST_F(SaveTargetTest, APathEndingInASlashIsRefusedForEveryType) {
  root_.MakeDir("out/X.kml");
  root_.WriteFile("out/f.txt", kOlder);
  const std::vector<std::string> typed = {"out/X.kml/", "out/X.kml//", "out/new/", "out/f.txt/"};
  for (const std::string& path : typed) {
    for (int filterIndex = 1; filterIndex <= 5; ++filterIndex) {
      SCOPED_TRACE(path + " type " + std::to_string(filterIndex));
      const std::u16string folder = root_.Wide(path.substr(0, path.find('/', 4)));
      AnswerSelection();
      prompter_.AnswerFile({root_.Wide(path)}, filterIndex);
      prompter_.AnswerMessage(IDOK);
      prompter_.CancelFile();
      const size_t requests = prompter_.fileRequests.size();
      const size_t messages = prompter_.messages.size();
      SaveToFile(grid_, false, nullptr);
      ASSERT_EQ(prompter_.fileRequests.size(), requests + 2);
      ASSERT_EQ(prompter_.messages.size(), messages + 1);
      const std::string said = path == "out/new/"     ? Message(4005, folder, std::strerror(ENOENT))
                               : path == "out/f.txt/" ? Message(4005, folder, std::strerror(ENOTDIR))
                                                      : Message(4500, folder, std::strerror(EISDIR));
      EXPECT_EQ(N(prompter_.messages.back().text), said);
      const FileDialogRequest& again = prompter_.fileRequests.back();
      EXPECT_EQ(N(again.initialDir), N(root_.Wide("out/")));
      EXPECT_EQ(N(again.fileName), N(Name(folder)));
      EXPECT_EQ(again.filterIndex, filterIndex);
      EXPECT_TRUE(root_.Listing("out/X.kml").empty());
      EXPECT_EQ(root_.Listing("out"), (std::vector<std::string>{"X.kml", "f.txt"}));
      EXPECT_EQ(root_.ReadFile("out/f.txt"), kOlder);
    }
  }
}

// A name that does hold U+FFFD on the disk is written as it stands; so is a file in Documents itself.
TEST_F(SaveTargetTest, TargetsThatAreFineAreWritten) {
  const std::string replacement = "out/r\xEF\xBF\xBD.gpx";
  root_.WriteFile(replacement, kOlder);
  root_.MakeDir("Documents/NewPrjX");
  root_.MakeDir("Documents/NewPrj_");
  for (const std::u16string& path :
       {root_.Wide("out/r") + u"\uFFFD" + u".gpx", root_.Wide("Documents/t.gpx"), root_.Wide("out/copy.bin")}) {
    SCOPED_TRACE(N(path));
    AnswerSelection();
    prompter_.AnswerFile({path}, path.back() == u'n' ? 5 : 1);
    prompter_.AnswerMessage(IDOK, LoadUiString(531));
    SaveToFile(grid_, false, nullptr);
  }
  EXPECT_NE(root_.ReadFile(replacement).find("<trkpt "), std::string::npos);
  EXPECT_NE(root_.ReadFile("Documents/t.gpx").find("<trkpt "), std::string::npos);
  EXPECT_EQ(root_.ReadFile("out/copy.bin"), dump_);
  EXPECT_TRUE(ProgramFolderHolding(root_.Wide("Documents/t.gpx")).empty());
  EXPECT_TRUE(ProgramFolderHolding(root_.Wide("Documents/NewPrjX/t.gpx")).empty());
  EXPECT_TRUE(ProgramFolderHolding(root_.Wide("Documents/NewPrj_/t.gpx")).empty());
  EXPECT_EQ(ProgramFolderHolding(root_.Wide("Documents/NewPrj/a/b/t.gpx")), root_.Wide("Documents/NewPrj"));
}

// A write that fails names the file and the system's reason; the older file stays, and no
// temporary or empty file is left: a name too long for the file system, and a full disk (a file
// size limit in a child process).
TEST_F(SaveTargetTest, AFailedWriteNamesTheFileAndTheReason) {
  const std::u16string tooLong = root_.Wide("out/" + std::string(300, 'n') + ".gpx");
  AnswerSelection();
  prompter_.AnswerFile({tooLong});
  prompter_.AnswerMessage(IDOK, N16(Message(4500, tooLong, std::strerror(ENAMETOOLONG))));
  SaveToFile(grid_, false, nullptr);
  EXPECT_TRUE(root_.Listing("out").empty());

  for (const char* name : {"t.gpx", "t.kml", "t.csv", "t.nmea", "t.bin"}) {
    SCOPED_TRACE(name);
    root_.WriteFile(std::string("out/") + name, kOlder);
    const std::u16string target = root_.Wide(std::string("out/") + name);
    const std::string expected = Message(4500, target, std::strerror(EFBIG));
    const int code = testing::RunUnderFileSizeLimit(40 << 10, [&] {
      AnswerSelection();
      prompter_.AnswerFile({target}, 5);
      if (std::string(name) == "t.kml") {
        prompter_.AnswerMessage(IDNO, LoadUiString(416));
      }
      prompter_.AnswerMessage(IDOK);
      SaveToFile(grid_, false, nullptr);
      const std::string said = prompter_.messages.empty() ? "" : N(prompter_.messages.back().text);
      if (said != expected) {
        std::fprintf(stderr, "said: %s\n", said.c_str());
      }
      return said == expected ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(root_.ReadFile(std::string("out/") + name), kOlder);
    EXPECT_EQ(root_.Listing("out"), std::vector<std::string>{name});
    fs::remove(root_ / "out" / name);
  }
}

}  // namespace
}  // namespace btd
