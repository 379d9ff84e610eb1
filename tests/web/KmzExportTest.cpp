// The KMZ exports of the photo manager, read back by python3's zipfile and xmllint.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/NativePath.h"
#include "base/ProgramResources.h"
#include "base/PtrList.h"
#include "fakes/ExternalTool.h"
#include "fakes/ScratchFolder.h"
#include "fakes/TestPaths.h"
#include "fakes/TreeSnapshot.h"
#include "platform/DesktopOpener.h"
#include "platform/RasterImage.h"
#include "store/IconMgr.h"
#include "store/krnPOI_C.h"
#include "web/CPhotoManager.h"
#include "web/PhotoProject.h"
#include "web/PhotoTestUtil.h"

namespace btd {
namespace {

using testing::ScratchFolder;
using testing::ShellQuote;
using testing::WritePhoto;

// Exports photos to KMZ archives and reads the results back with outside tools, so the writer is
// not judged by its own reader. The fixture swaps the global icon folders, the runtime folder and
// the desktop opener for replacements, loads two photos with positions and adds a POI that belongs
// to no photo. The tests follow an export through its progress callback, which can also cancel it,
// then look at the archive, its KML and the temp folders. The last tests plant links in scratch
// folders to check that clean-up leaves their targets alone.
constexpr int64_t kT0 = 1600000000;

bool OnCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

// FAIL and GTEST_SKIP return from the function they are expanded in, so this has to be a macro
// used directly in the test body; inside a helper function they would end only the helper. A
// missing tool fails the test on CI, where a skip could go unnoticed, and skips it elsewhere.
#define BTD_REQUIRE_TOOLS()                                                       \
  do {                                                                            \
    if (!testing::HaveTool("python3") || !testing::HaveTool("xmllint")) {         \
      if (OnCi()) {                                                               \
        FAIL() << "python3 and xmllint are needed to read the archive back";      \
      }                                                                           \
      GTEST_SKIP() << "python3 or xmllint missing on this machine: test skipped"; \
    }                                                                             \
  } while (0)

// The manager's temp folders go to a runtime folder of the test's own, so that leftovers can be seen.
class RuntimeFolder {
 public:
  RuntimeFolder() {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    // Remembers whether the variable was set at all, so that the destructor can tell an unset
    // variable from an empty one and unset it again.
    had_ = old != nullptr;
    if (had_) {
      old_ = old;
    }
    ::setenv("XDG_RUNTIME_DIR", (folder_ / "").string().c_str(), 1);
  }
  ~RuntimeFolder() {
    if (had_) {
      ::setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
    } else {
      ::unsetenv("XDG_RUNTIME_DIR");
    }
  }
  const std::filesystem::path& Path() const { return folder_.path(); }
  // The names of the folders made by the photo code ("TMP...").
  std::vector<std::string> TempFolders() const {
    std::vector<std::string> out;
    for (const std::string& name : folder_.Listing()) {
      if (name.rfind("TMP", 0) == 0) {
        out.push_back(name);
      }
    }
    return out;
  }

 private:
  ScratchFolder folder_;
  bool had_ = false;
  std::string old_;
};

// Records the steps of an export and can cancel it. The object travels through the callback's data
// pointer, so it must outlive the export call.
struct ProgressLog {
  std::vector<std::pair<int, std::u16string>> steps;
  std::u16string stopOn;  // the first text that starts with it answers false
  static bool Fn(int percent, const char16_t* text, void* data) {
    auto* self = static_cast<ProgressLog*>(data);
    self->steps.emplace_back(percent, text);
    // The empty check is needed because an empty prefix matches at 0 and would cancel at the first
    // step. With stopOn "Packing s", "Packing north.jpg" gives npos and goes on, while "Packing
    // south.jpg" gives 0 and stops.
    return self->stopOn.empty() || std::u16string(text).rfind(self->stopOn, 0) != 0;
  }
};

class KmzExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ap_.ok());
    // Placeholder bytes are enough here: the tests that use this pool look at entry names, and the
    // one that loads the pictures switches to the shipped pool.
    pool_.WriteFile("camera.png", "\x89PNG camera");
    pool_.WriteFile("media.png", "\x89PNG media");
    SystemPoolIconMgr* pool = GetSystemPoolIconMgr();
    savedPool_ = pool->folder;
    pool->folder = WideString(std::u16string_view(pool_.Wide("")));
    // The photos' POIs import the camera icon into the project's icon folder.
    ProjectIconMgr* icons = GetProjectIconMgr();
    savedProjectIcons_ = icons->folder;
    icons->folder = WideString(std::u16string_view(projectIcons_.Wide("")));
    // Keeps the tests from starting a desktop program: targets are recorded in opened_ and
    // reported as opened. The previous opener is kept for TearDown, because the setting is global.
    previousOpener_ = SetDesktopOpener([this](const std::string& target) {
      opened_.push_back(target);
      return true;
    });
    const double north[2] = {46.5, 7.5};
    const double south[2] = {45.5, 7.25};
    WritePhoto(ap_.p().dir() / "north.jpg", kT0, north);
    WritePhoto(ap_.p().dir() / "south.jpg", kT0 + 60, south);
    // The returned pointers are borrowed from the manager, and the tests use them only while mgr_
    // is alive.
    north_ = mgr_.AddPhotoFile(WidePath(ap_.p().dir() / "north.jpg"));
    south_ = mgr_.AddPhotoFile(WidePath(ap_.p().dir() / "south.jpg"));
    ASSERT_NE(north_, nullptr);
    ASSERT_NE(south_, nullptr);
    mgr_.AutoBindPhotos();  // no track: each photo gets a POI at its own position
    ASSERT_NE(north_->GetPoi(), nullptr);
    // Comes from no photo, so it shows whether an export takes the project's own POIs too. The &
    // and angle brackets in its name must arrive escaped in the KML.
    own_ = CreatePOI(ap_.project(), u"Hut & <Spring>", GetPlaceMarkType(), GridPoint(), GeoPoint(7.0, 46.0, 0), nullptr,
                     false);
  }
  void TearDown() override {
    // Comes first so that export work still under way is finished before the opener and the icon
    // folders are switched back.
    mgr_.JoinKmzExport();
    SetDesktopOpener(previousOpener_);
    GetSystemPoolIconMgr()->folder = savedPool_;
    GetProjectIconMgr()->folder = savedProjectIcons_;
  }

  std::u16string Out(const std::string& name) { return out_.Wide(name); }

  // The archive's entry names as python3's zipfile lists them.
  std::vector<std::string> Entries(const std::string& kmz) {
    int status = 0;
    const std::string listing = testing::RunCapture(
        "python3 -c " + ShellQuote("import sys, zipfile\nfor n in zipfile.ZipFile(sys.argv[1]).namelist(): print(n)") +
            " " + ShellQuote(kmz),
        &status);
    // A fatal assertion cannot be used in a function that returns a value, so a failed run is
    // reported here and the caller still gets whatever was listed.
    EXPECT_EQ(status, 0) << listing;
    std::vector<std::string> names;
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);) {
      names.push_back(line);
    }
    return names;
  }

  // Builds the expected entry with the same naming function and "p" prefix for each photo. Copying
  // char16_t to char one by one works because these names are plain ASCII, p, digits and .jpg.
  std::string PhotoEntry(const CPhoto* photo) {
    std::u16string name;
    MakePhotoFileName(photo, &name, u"p");
    return "photo/" + std::string(name.begin(), name.end());
  }

  // Must stay declared before mgr_: members are built in order and destroyed in reverse, so the
  // variable already points here when the manager is constructed and is put back only after the
  // manager has gone.
  RuntimeFolder runtime_;
  testing::ActivePhotoProject ap_;
  CPhotoManager mgr_;
  ScratchFolder pool_;
  ScratchFolder out_;
  ScratchFolder projectIcons_;
  WideString savedPool_;
  WideString savedProjectIcons_;
  DesktopOpenFn previousOpener_;
  std::vector<std::string> opened_;
  CPhoto* north_ = nullptr;
  CPhoto* south_ = nullptr;
  krnPOI_C* own_ = nullptr;
};

TEST_F(KmzExportTest, ArchiveHoldsTheKmlPhotosAndIconsUnderSlashNames) {
  BTD_REQUIRE_TOOLS();
  ProgressLog log;
  // Compared as a before and after count, not with zero, because the fixture's manager has scratch
  // folders of its own.
  const size_t tempsBefore = runtime_.TempFolders().size();
  ASSERT_TRUE(mgr_.ExportKmz(Out("trip.kmz"), 64, &ProgressLog::Fn, &log, false));
  EXPECT_EQ(runtime_.TempFolders().size(), tempsBefore) << "the temp folder is gone";
  EXPECT_TRUE(opened_.empty());

  const std::string kmz = (out_ / "trip.kmz").string();
  std::vector<std::string> entries = Entries(kmz);
  const std::set<std::string> names(entries.begin(), entries.end());
  // The set drops repeated names, so equal sizes mean that no entry was written twice.
  EXPECT_EQ(entries.size(), names.size()) << "no entry twice";
  // The two folders are entries in their own right, and media.png is expected because the whole
  // pool is packed.
  EXPECT_EQ(names, (std::set<std::string>{"track.kml", "photo/", PhotoEntry(north_), PhotoEntry(south_), "icon/",
                                          "icon/camera.png", "icon/media.png"}));
  for (const std::string& n : entries) {
    EXPECT_EQ(n.find('\\'), std::string::npos) << n;
  }
  // The module's own listing and integrity test agree.
  int listed = 0;
  const std::string listing = testing::RunCapture("python3 -m zipfile -l " + ShellQuote(kmz), &listed);
  EXPECT_EQ(listed, 0);
  EXPECT_NE(listing.find(PhotoEntry(north_) + " "), std::string::npos) << listing;
  EXPECT_NE(listing.find("icon/camera.png "), std::string::npos) << listing;
  int tested = 0;
  testing::RunCapture("python3 -m zipfile -t " + ShellQuote(kmz) + " 2>&1", &tested);
  EXPECT_EQ(tested, 0);

  // track.kml read back: well-formed, and every place it names is in the archive.
  int status = 0;
  testing::RunCapture("python3 -c " +
                          ShellQuote("import sys, zipfile\nzipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])") +
                          " " + ShellQuote(kmz) + " " + ShellQuote((out_ / "x").string()),
                      &status);
  ASSERT_EQ(status, 0);
  const std::string kml = out_.ReadFile("x/track.kml");
  testing::RunCapture("xmllint --noout " + ShellQuote((out_ / "x/track.kml").string()) + " 2>&1", &status);
  EXPECT_EQ(status, 0);
  const std::regex href("<href>([^<]*)</href>");
  int relative = 0;
  for (auto it = std::sregex_iterator(kml.begin(), kml.end(), href); it != std::sregex_iterator(); ++it) {
    const std::string target = (*it)[1];
    // Web addresses lie outside the archive; any other href has to match an entry name exactly.
    if (target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0) {
      continue;
    }
    ++relative;
    EXPECT_EQ(names.count(target), 1u) << target;
  }
  // Without this the loop above would also pass on a KML that names no local file at all.
  EXPECT_GE(relative, 1) << kml;
  // The photos shown in the descriptions are archive entries too.
  const std::regex img("photo/p[0-9]+\\.jpg");
  int pictures = 0;
  for (auto it = std::sregex_iterator(kml.begin(), kml.end(), img); it != std::sregex_iterator(); ++it) {
    ++pictures;
    EXPECT_EQ(names.count(it->str()), 1u) << it->str();
  }
  // One picture for each of the two bound photos; own_ has none.
  EXPECT_EQ(pictures, 2);
  EXPECT_NE(kml.find("Hut &amp; &lt;Spring&gt;"), std::string::npos);

  // Fatal, because the lines below index up to steps[5].
  ASSERT_GE(log.steps.size(), 6u);
  EXPECT_EQ(log.steps.front(), (std::pair<int, std::u16string>{5, u"Preparing kml file"}));
  EXPECT_EQ(log.steps[1], (std::pair<int, std::u16string>{10, u"Packing icons"}));
  // Only the text is fixed here. The percentage is bounded by the loop below, which keeps it
  // between the 10 of the step before and the 95 of the step after.
  EXPECT_EQ(log.steps[2].second, u"Packing north.jpg");
  EXPECT_EQ(log.steps[3], (std::pair<int, std::u16string>{95, u"Packing south.jpg"}));
  EXPECT_EQ(log.steps[4], (std::pair<int, std::u16string>{98, u"Cleaning temp files"}));
  EXPECT_EQ(log.steps[5], (std::pair<int, std::u16string>{100, u"Done"}));
  for (size_t i = 1; i < log.steps.size(); ++i) {
    EXPECT_GE(log.steps[i].first, log.steps[i - 1].first) << "progress never goes back";
  }
}

TEST_F(KmzExportTest, ShippedPoolGivesTheArchiveEveryIconItsKmlNames) {
  BTD_REQUIRE_TOOLS();
  // The pool the program ships, found as the program finds it when run from the build tree.
  const std::u16string savedFallback = GetResourceFallbackFolder();
  SetResourceFallbackFolder(WidePath(std::filesystem::path(testing::SourcePath("res"))));
  // With an empty program folder the lookup has to fall through to the fallback, which is needed
  // for this one call only and is put back straight after it.
  const std::u16string shipped = FindProgramResource(u"", u"icon", ResourceKind::kFolder);
  SetResourceFallbackFolder(savedFallback);
  ASSERT_FALSE(shipped.empty());
  // The folder setting ends in a slash, which the lookup result lacks. TearDown restores the
  // fixture's saved value.
  GetSystemPoolIconMgr()->folder = WideString(shipped + u"/");
  // The photos' POIs are styled with the camera icon; the archive packs this pool.
  ASSERT_TRUE(mgr_.ExportKmz(Out("pool.kmz"), 64, nullptr, nullptr, false));

  const std::string kmz = (out_ / "pool.kmz").string();
  const std::vector<std::string> entries = Entries(kmz);
  const std::set<std::string> names(entries.begin(), entries.end());
  int status = 0;
  testing::RunCapture("python3 -c " +
                          ShellQuote("import sys, zipfile\nzipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])") +
                          " " + ShellQuote(kmz) + " " + ShellQuote((out_ / "pool").string()),
                      &status);
  ASSERT_EQ(status, 0);
  const std::string kml = out_.ReadFile("pool/track.kml");
  const std::regex href("<href>(icon/[^<]*)</href>");
  std::set<std::string> named;
  for (auto it = std::sregex_iterator(kml.begin(), kml.end(), href); it != std::sregex_iterator(); ++it) {
    named.insert((*it)[1]);
  }
  // Also ensures that the set is not empty, so the loop below really checks something.
  EXPECT_EQ(named.count("icon/camera.png"), 1u) << kml;
  for (const std::string& icon : named) {
    EXPECT_EQ(names.count(icon), 1u) << icon;
    RasterImage picture;
    // Loading the extracted file proves that the picture's content arrived, not just its name.
    EXPECT_TRUE(picture.Load(out_ / "pool" / icon, kImageTypePng)) << icon;
  }
  // The whole pool travels: each of its icons is an entry.
  for (const auto& file : std::filesystem::directory_iterator(FsPath(shipped))) {
    EXPECT_EQ(names.count("icon/" + file.path().filename().string()), 1u) << file.path();
  }
}

TEST_F(KmzExportTest, CancelLeavesNoTempFolderAndNoArchive) {
  const size_t tempsBefore = runtime_.TempFolders().size();
  // Cancels at three depths: at the first step, at the icons, and between the photos, where
  // "Packing s" lets north.jpg through and stops at south.jpg.
  for (const char16_t* stop : {u"Preparing", u"Packing icons", u"Packing s"}) {
    ProgressLog log;
    log.stopOn = stop;
    EXPECT_FALSE(mgr_.ExportKmz(Out("cancelled.kmz"), 64, &ProgressLog::Fn, &log, false));
    EXPECT_EQ(runtime_.TempFolders().size(), tempsBefore) << std::string(stop, stop + 4);
    EXPECT_FALSE(out_.Exists("cancelled.kmz"));
  }
}

TEST_F(KmzExportTest, ArchiveThatCannotBeWrittenFailsAndCleansUp) {
  const size_t tempsBefore = runtime_.TempFolders().size();
  // The target's parent folders do not exist, and the export has to return false and still remove
  // its temp folder.
  EXPECT_FALSE(mgr_.ExportKmz(Out("no/such/folder/trip.kmz"), 64, nullptr, nullptr, false));
  EXPECT_EQ(runtime_.TempFolders().size(), tempsBefore);
}

TEST_F(KmzExportTest, ProjectExportTakesTheGivenPhotosAndTheOwnPois) {
  BTD_REQUIRE_TOOLS();
  PtrList lines;
  // Only south_ is passed and the line list is empty. own_ appears in no argument, yet its name is
  // expected in the KML below.
  ASSERT_TRUE(mgr_.ExportProjectKmz(Out("one.kmz"), &lines, {south_}, 0, nullptr, nullptr, false));
  const std::string kmz = (out_ / "one.kmz").string();
  const std::vector<std::string> entries = Entries(kmz);
  const std::set<std::string> names(entries.begin(), entries.end());
  EXPECT_EQ(names.count(PhotoEntry(south_)), 1u);
  EXPECT_EQ(names.count(PhotoEntry(north_)), 0u) << "only the given photos";
  int status = 0;
  const std::string kml = testing::RunCapture(
      "python3 -c " +
          ShellQuote("import sys, zipfile\nsys.stdout.write(zipfile.ZipFile(sys.argv[1]).read('track.kml')"
                     ".decode('utf-8'))") +
          " " + ShellQuote(kmz),
      &status);
  ASSERT_EQ(status, 0);
  EXPECT_NE(kml.find("<name>south.jpg</name>"), std::string::npos) << kml;
  EXPECT_EQ(kml.find("<name>north.jpg</name>"), std::string::npos) << "an auto-bound POI comes only with its photo";
  EXPECT_NE(kml.find("Hut &amp; &lt;Spring&gt;"), std::string::npos);
  // Size 0: the picture is the photo file unchanged.
  testing::RunCapture("python3 -c " +
                          ShellQuote("import sys, zipfile\nzipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])") +
                          " " + ShellQuote(kmz) + " " + ShellQuote((out_ / "y").string()),
                      &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(out_.ReadFile("y/" + PhotoEntry(south_)), ap_.p().dir().ReadFile("south.jpg"));
}

TEST_F(KmzExportTest, OpenFlagHandsTheKmlToTheDesktopAndWritesPicturesBeside) {
  std::string kmlPath;
  {
    // A manager of its own in an inner block, so that its destruction can be observed after the
    // block.
    CPhotoManager preview;
    WritePhoto(ap_.p().dir() / "east.jpg", kT0 + 120);
    CPhoto* east = preview.AddPhotoFile(WidePath(ap_.p().dir() / "east.jpg"));
    ASSERT_NE(east, nullptr);
    ASSERT_TRUE(preview.PreviewInGoogleEarth(48));
    // Fatal, because opened_[0] is read next.
    ASSERT_EQ(opened_.size(), 1u);
    kmlPath = opened_[0];
    EXPECT_EQ(std::filesystem::path(kmlPath).filename(), "track.kml");
    EXPECT_TRUE(std::filesystem::exists(kmlPath));
    // The pictures may still be being written when the preview returns, so they are looked for
    // only after the join. The KML itself must exist earlier, as the opener has already been given
    // its path.
    preview.JoinKmzExport();
    std::u16string name;
    MakePhotoFileName(east, &name, u"p");
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(kmlPath).parent_path() / "photo" / NativePath(name)));
    // Nothing is packed for a preview.
    EXPECT_TRUE(std::filesystem::is_empty(NativePath(preview.GetPreviewFolder())));
  }
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(kmlPath).parent_path()))
      << "the preview's folder goes with its manager";
}

TEST_F(KmzExportTest, AnOpenerThatFailsEndsThePreviewWithoutLeftovers) {
  SetDesktopOpener([](const std::string&) { return false; });
  const size_t tempsBefore = runtime_.TempFolders().size();
  // No archive path is given because the export is only to be opened; the opener's false has to
  // become the result of the export.
  EXPECT_FALSE(mgr_.ExportKmz(std::u16string(), 64, nullptr, nullptr, true));
  EXPECT_EQ(runtime_.TempFolders().size(), tempsBefore);
}

// The user's files outside the scratch folders, with links to each of them planted in a folder of
// theirs and in a sub-folder of it.
class UserFiles : public testing::UserFilesOutside {
 public:
  void LinkFrom(const std::filesystem::path& folder) const {
    namespace fs = std::filesystem;
    using testing::LinkTarget;
    // The nested folder makes the clean-up meet links below the top level as well, where a
    // recursive removal could step into them.
    for (const fs::path& at : {folder, folder / "deeper/nested"}) {
      fs::create_directories(at);
      fs::create_symlink(Target(LinkTarget::kFolder), at / "folder-link");
      fs::create_symlink(Target(LinkTarget::kHome), at / "home-link");
      fs::create_symlink(Target(LinkTarget::kFile), at / "file-link");
      // Calls that follow links report a dangling link as not existing, so a clean-up relying on
      // them would leave it behind and the folder could not be removed.
      fs::create_symlink(Target(LinkTarget::kNothing), at / "dangling-link");
    }
  }
};

// The export's scratch folder goes when the archive is packed and when the export is cancelled: a link
// in it goes itself, whatever it names.
TEST_F(KmzExportTest, TheScratchFolderGoesWithoutFollowingALink) {
  UserFiles user;
  const auto before = user.Snapshot();
  const std::vector<std::string> tempsBefore = runtime_.TempFolders();
  for (const char16_t* stop : {u"", u"Packing s"}) {
    SCOPED_TRACE(std::string(stop, stop + std::u16string_view(stop).size()));
    // The callback is a plain function pointer, so the lambda below cannot capture anything and
    // gets its state through this struct.
    struct Planting {
      const UserFiles* user;
      const RuntimeFolder* runtime;
      std::vector<std::string> tempsBefore;
      std::u16string stop;
      int planted = 0;
    } planting{&user, &runtime_, tempsBefore, stop};
    auto progress = [](int, const char16_t* text, void* data) {
      auto* p = static_cast<Planting*>(data);
      // At this step the scratch folder exists and its removal is still ahead, in the full run as
      // well as in the one cancelled later at south.jpg.
      if (std::u16string_view(text) == u"Packing icons") {
        for (const std::string& name : p->runtime->TempFolders()) {
          // Folders that were there before belong to the fixture's manager and must stay; only the
          // export's new one gets links.
          if (std::find(p->tempsBefore.begin(), p->tempsBefore.end(), name) == p->tempsBefore.end()) {
            p->user->LinkFrom(p->runtime->Path() / name);
            p->user->LinkFrom(p->runtime->Path() / name / "photo");
            ++p->planted;
          }
        }
      }
      return p->stop.empty() || std::u16string_view(text).rfind(p->stop, 0) != 0;
    };
    // The run with the empty stop text must succeed and the cancelled one must fail, and both go
    // through the same checks after it.
    EXPECT_EQ(mgr_.ExportKmz(Out("trip.kmz"), 64, progress, &planting, false), planting.stop.empty());
    // Guards against passing for nothing: with no links planted, the snapshot would be unchanged
    // anyway.
    EXPECT_EQ(planting.planted, 1) << "the links went into the export's scratch folder";
    EXPECT_EQ(runtime_.TempFolders(), tempsBefore) << "the scratch folder is gone";
    EXPECT_EQ(user.Snapshot(), before);
  }
}

// The manager's own scratch folders go with it: a link in them goes itself, whatever it names.
TEST_F(KmzExportTest, TheManagersScratchFoldersGoWithoutFollowingALink) {
  UserFiles user;
  const auto before = user.Snapshot();
  std::vector<std::string> folders;
  {
    CPhotoManager manager;
    // Fatal, because an empty folder name would make LinkFrom plant its links relative to the
    // working directory.
    ASSERT_FALSE(manager.GetTempFolder().empty());
    ASSERT_FALSE(manager.GetPreviewFolder().empty());
    for (const std::u16string& folder : {manager.GetTempFolder(), manager.GetPreviewFolder()}) {
      // The paths are copied out because the manager that supplies them is gone when they are
      // checked.
      folders.push_back(NativePath(folder));
      user.LinkFrom(NativePath(folder));
    }
  }
  for (const std::string& folder : folders) {
    EXPECT_FALSE(testing::Stands(folder)) << folder;
  }
  EXPECT_EQ(user.Snapshot(), before);
}

}  // namespace
}  // namespace btd
