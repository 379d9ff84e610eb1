/*
 * Keeps the loaded photos and media items in two linked lists and ties them to the open project's
 * POIs. Items enter from a disk folder or from the project's file records, go in at the list head
 * and are put in time order when next needed. Matching compares item times with the logged times
 * of track points, then gives each matched item a nearby POI or a new one. Changes to project
 * records run inside store commands, and removal and matching change or restore the lists
 * according to whether the store accepted them. Project events can start the matching again.
 */
#include "web/CPhotoManager.h"

#include <time.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/Format.h"
#include "base/GeoBox.h"
#include "base/GeoPoint.h"
#include "base/GpsTime.h"
#include "base/NativePath.h"
#include "base/PtrList.h"
#include "base/ShellFileOps.h"
#include "log/LogImport.h"
#include "platform/ProcessRunner.h"
#include "platform/Prompter.h"
#include "platform/TreeRemoval.h"
#include "platform/UiText.h"
#include "store/FileD.h"
#include "store/IconMgr.h"
#include "store/ObjTypeTable.h"
#include "store/ProjectListener.h"
#include "store/ProjectMgr.h"
#include "store/StoreCommand.h"
#include "store/VStyle.h"
#include "store/ViewPoint.h"
#include "store/krnLine_C.h"
#include "store/krnPOI_C.h"
#include "store/krnProject_C.h"
#include "store/krnWayPoint_C.h"
#include "web/PhotoFiles.h"
#include "web/PhotoPoiValues.h"

namespace btd {

namespace {

// One day in ticks of 100 ns: 24 * 3600 * 10,000,000. BindAndPlace takes any item time below this
// as no usable time and leaves that item unmatched.
constexpr uint64_t kOneDayTicks = 864000000000ULL;

// A project that exists but is not in the open state counts as none, so callers need only test for
// null.
krnProject_C* ActiveProject() {
  krnProject_C* p = GetProjectMgr()->project;
  return p != nullptr && p->GetState() == krnProject_C::kOpen ? p : nullptr;
}

// Accepts a null point and leaves the output untouched on failure. PlacePhoto relies on both when
// a photo has only its own GPS position.
bool WaypointTime(const krnWayPoint_C* wp, uint64_t* ticks) {
  uint32_t h = 0, l = 0;
  double speed = 0;
  if (wp == nullptr || !wp->GetGpsLog(&h, &l, &speed)) {
    return false;
  }
  *ticks = GpsTime(h, l).Ticks();
  return true;
}

// Without a start time the result is 0 and has is false; callers must look at has, since 0 alone
// also sorts such a line to the front.
uint64_t LineStart(krnLine_C* line, bool* has) {
  uint32_t h = 0, l = 0;
  *has = line->GetStartTime(&h, &l);
  return *has ? GpsTime(h, l).Ticks() : 0;
}

void Pause(int ms) {
  if (ms > 0) {
    // timespec wants whole seconds and a rest below one second in nanoseconds, so 1500 ms becomes
    // 1 s and 500,000,000 ns.
    timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    ::nanosleep(&ts, nullptr);
  }
}

// Signed shift in 100 ns ticks. Taking off 1 hour 30 minutes gives -(36,000,000,000 +
// 18,000,000,000) = -54,000,000,000. The int64_t casts come before the products, because a single
// hour already overflows 32 bits.
int64_t ShiftTicks(bool add, int days, int hours, int minutes, int seconds) {
  const int64_t t = int64_t{days} * 864000000000LL + int64_t{hours} * 36000000000LL + int64_t{minutes} * 600000000LL +
                    int64_t{seconds} * 10000000LL;
  return add ? t : -t;
}

// Makes the name ready for appending a file name. An empty folder stays empty, since a lone slash
// would turn a relative name into one at the root.
std::u16string Folder(const std::u16string& f) { return (!f.empty() && f.back() != u'/') ? f + u"/" : f; }

// Relinks a doubly linked list in the order of the sorted vector.
template <class T>
void Relink(std::vector<T*>& items, T** first, T** last) {
  // Both links of every node are overwritten, so the old order may be anything; the vector must
  // hold every node of the list, or the ones left out drop off it.
  T* prev = nullptr;
  for (T* t : items) {
    t->prev = prev;
    t->next = nullptr;
    if (prev != nullptr) {
      prev->next = t;
    }
    prev = t;
  }
  *first = items.empty() ? nullptr : items.front();
  *last = items.empty() ? nullptr : items.back();
}

}  // namespace

// The result ends in a slash, or is empty when the folder could not be made; ThumbnailPath then
// yields no path and the callers skip thumbnails.
std::u16string MakePhotoTempFolder() {
  const std::string made = MakePrivateTempFolder("TMP");
  return made.empty() ? std::u16string() : WidePath(made) + u"/";
}

// The one manager is built on the first call, which creates its temp folder and registers the
// listener, and is destroyed at program exit.
CPhotoManager& CPhotoManager::Instance() {
  static CPhotoManager manager;
  return manager;
}

CPhotoManager::CPhotoManager() {
  tempFolder_ = MakePhotoTempFolder();
  pathMap_.reserve(512);
  listenerId_ = RegisterProjectListener(&CPhotoManager::OnProjectEvent, this);
}

CPhotoManager::~CPhotoManager() {
  // The export is joined before anything else, so it has ended by the time the photos and folders
  // go. The listener goes next, so that no event reaches a half-destroyed manager.
  JoinKmzExport();
  UnregisterProjectListener(listenerId_);
  // The store is left alone here: the file records that the items point to may no longer exist at
  // this stage.
  FreeAll(false);
  for (const std::u16string& folder : previewTempFolders_) {
    RemoveTree(NativePath(folder));
  }
  // An empty name means the folder was never made, and is skipped.
  for (const std::u16string* folder : {&previewFolder_, &tempFolder_}) {
    if (!folder->empty()) {
      RemoveTree(NativePath(*folder));
    }
  }
}

// Made on first use. After a failure the name stays empty, so the next call tries again; callers
// must be ready for an empty result.
const std::u16string& CPhotoManager::GetPreviewFolder() {
  if (previewFolder_.empty()) {
    const std::string made = MakePrivateTempFolder("btd-preview-");
    if (!made.empty()) {
      previewFolder_ = WidePath(made) + u"/";
    }
  }
  return previewFolder_;
}

void CPhotoManager::SortIfNeeded() {
  if (unsorted_) {
    SortPhotosByTime();
  }
}

// Sorts copies of the pointers and then relinks the nodes, so pointers to items stay valid.
// Insertion is at the head and the sort is stable, so of two new items with equal times the one
// added last comes first.
void CPhotoManager::SortPhotosByTime() {
  std::vector<CPhoto*> photos;
  for (CPhoto* p = firstPhoto_; p != nullptr; p = p->next) {
    photos.push_back(p);
  }
  std::stable_sort(photos.begin(), photos.end(),
                   [](const CPhoto* a, const CPhoto* b) { return a->GetTime() < b->GetTime(); });
  Relink(photos, &firstPhoto_, &lastPhoto_);
  std::vector<MediaItem*> media;
  for (MediaItem* m = firstMedia_; m != nullptr; m = m->next) {
    media.push_back(m);
  }
  std::stable_sort(media.begin(), media.end(),
                   [](const MediaItem* a, const MediaItem* b) { return a->GetTime() < b->GetTime(); });
  Relink(media, &firstMedia_, &lastMedia_);
  unsorted_ = false;
}

// Like the other three end getters, this may reorder the list. Calling one in the middle of a walk
// can change the next links under the loop.
CPhoto* CPhotoManager::GetFirstPhoto() {
  SortIfNeeded();
  return firstPhoto_;
}

CPhoto* CPhotoManager::GetLastPhoto() {
  SortIfNeeded();
  return lastPhoto_;
}

MediaItem* CPhotoManager::GetFirstMedia() {
  SortIfNeeded();
  return firstMedia_;
}

MediaItem* CPhotoManager::GetLastMedia() {
  SortIfNeeded();
  return lastMedia_;
}

// A snapshot in time order. It holds borrowed pointers, which dangle once the photo is removed or
// the manager cleared.
std::vector<CPhoto*> CPhotoManager::GetPhotoList() {
  std::vector<CPhoto*> out;
  for (CPhoto* p = GetFirstPhoto(); p != nullptr; p = p->next) {
    out.push_back(p);
  }
  return out;
}

// A plain function for the listener interface; userData is the manager given at registration. Only
// a change of kind 1 starts a rematch. The kinds 4 and 0 that this class sends itself do not, so
// its own notices cannot loop back into the matching.
void CPhotoManager::OnProjectEvent(int, int eventCode, void* payload, void* userData) {
  auto* self = static_cast<CPhotoManager*>(userData);
  if (self == nullptr || payload == nullptr) {
    return;
  }
  if (eventCode == PEV_PHOTO_VALUE) {
    self->eventValue_ = *static_cast<int*>(payload);
  } else if (eventCode == PEV_OBJECTS_CHANGED && static_cast<ObjectsChangedPayload*>(payload)->kind == 1) {
    self->AutoBindPhotos();
  }
}

// Constant-time insertion at the head, with sorting put off until a getter asks. Loading many
// photos thus costs one sort instead of one per photo. A second photo with the same path takes
// over the map entry.
void CPhotoManager::InsertPhoto(CPhoto* photo) {
  photo->prev = nullptr;
  photo->next = firstPhoto_;
  if (firstPhoto_ != nullptr) {
    firstPhoto_->prev = photo;
  }
  firstPhoto_ = photo;
  if (lastPhoto_ == nullptr) {
    lastPhoto_ = photo;
  }
  ++photoCount_;
  pathMap_[photo->GetPath()] = photo;
  unsorted_ = true;
}

void CPhotoManager::InsertMedia(MediaItem* item) {
  item->prev = nullptr;
  item->next = firstMedia_;
  if (firstMedia_ != nullptr) {
    firstMedia_->prev = item;
  }
  firstMedia_ = item;
  if (lastMedia_ == nullptr) {
    lastMedia_ = item;
  }
  ++mediaCount_;
  unsorted_ = true;
}

void CPhotoManager::UnlinkPhoto(CPhoto* photo) {
  // The current photo moves to its successor, or to its predecessor at the end of the list. This
  // must come before the links are cleared, or both would read as null.
  if (currentPhoto_ == photo) {
    currentPhoto_ = photo->next != nullptr ? photo->next : photo->prev;
  }
  (photo->prev ? photo->prev->next : firstPhoto_) = photo->next;
  (photo->next ? photo->next->prev : lastPhoto_) = photo->prev;
  photo->prev = photo->next = nullptr;
  --photoCount_;
  auto it = pathMap_.find(photo->GetPath());
  // The path may by now belong to another photo with the same name; its entry must survive.
  if (it != pathMap_.end() && it->second == photo) {
    pathMap_.erase(it);
  }
}

// Works as UnlinkPhoto does, without a path map. The item is only detached, and deleting it is
// left to the caller.
void CPhotoManager::UnlinkMedia(MediaItem* item) {
  if (currentMedia_ == item) {
    currentMedia_ = item->next != nullptr ? item->next : item->prev;
  }
  (item->prev ? item->prev->next : firstMedia_) = item->next;
  (item->next ? item->next->prev : lastMedia_) = item->prev;
  item->prev = item->next = nullptr;
  --mediaCount_;
}

// The path is derived from the photo each time and not stored, so it has to be asked for while the
// photo still exists. Empty when no name can be made or there is no temp folder.
std::u16string CPhotoManager::ThumbnailPath(const CPhoto* photo) const {
  std::u16string name;
  MakePhotoFileName(photo, &name, u"p");
  return name.empty() || tempFolder_.empty() ? std::u16string() : tempFolder_ + name;
}

int CPhotoManager::CollectPhotosForPage(const std::vector<CPhoto*>& photos, PtrList& pois) {
  int count = 0;
  // Skips null and POIs already in the list, including those the caller put there. The count
  // therefore covers only the POIs added by this call.
  auto add = [&](krnPOI_C* poi) {
    if (poi != nullptr && pois.FindNode(poi) == nullptr) {
      pois.AddTail(poi);
      ++count;
    }
  };
  for (CPhoto* p : photos) {
    add(p->GetPoi());
  }
  // After the photos' own POIs come the project's others. Automatically made ones are left out
  // here, so they appear only through a photo that was passed in.
  if (krnProject_C* project = ActiveProject()) {
    PtrList all;
    project->ListPOIs(all, nullptr, GeoBox());
    for (krnPOI_C* poi : all.As<krnPOI_C>()) {
      if (!IsAutoBoundPoi(poi)) {
        add(poi);
      }
    }
  }
  return count;
}

// A failed picture does not stop the run but makes the result false; a cancel from the progress
// callback also gives false, at once. A photo for which no file name can be made is skipped
// without counting as a failure.
bool CPhotoManager::ExportPhotoFiles(const std::u16string& folder, int pictureSize, const std::vector<CPhoto*>& photos,
                                     PhotoProgressFn progress, void* data, bool thumbnails, int thumbnailSize) {
  KeepCaptions();
  const std::u16string dir = Folder(folder);
  const int total = static_cast<int>(photos.size());
  bool all = true;
  int n = 0;
  for (CPhoto* photo : photos) {
    ++n;
    if (progress != nullptr) {
      const std::u16string text = FormatWide(u"Preparing %s", photo->GetFileName().c_str());
      // Reported before the work on the photo, counting the photo itself: the third of eight shows
      // 3 * 100 / 8 = 37. An empty list never gets here, so total is not 0.
      if (!progress(n * 100 / total, text.c_str(), data)) {
        return false;
      }
    }
    std::u16string name;
    MakePhotoFileName(photo, &name, u"p");
    if (!name.empty() && !SavePhotoImageFile(photo, dir + name, pictureSize)) {
      all = false;
    }
    if (thumbnails) {
      MakePhotoFileName(photo, &name, u"t");
      if (!name.empty() && !SavePhotoImageFile(photo, dir + name, thumbnailSize)) {
        all = false;
      }
    }
  }
  return all;
}

// Returns false only when the callback cancels. A folder that can't be read gives no entries, or
// those read so far, and still counts as completed. What was loaded before a cancel stays in the
// lists.
bool CPhotoManager::LoadPhotoFolder(const std::u16string& folder, bool recurse, PhotoProgressFn progress, void* data,
                                    bool subfolder) {
  const bool hadPhotos = photoCount_ > 0;
  std::vector<std::filesystem::path> entries;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(FsPath(folder), ec), end; !ec && it != end; it.increment(ec)) {
    entries.push_back(it->path());
  }
  // The directory iterator gives entries in no set order; sorting makes the load order repeatable.
  std::sort(entries.begin(), entries.end());
  bool completed = true;
  const int total = static_cast<int>(entries.size());
  for (int i = 0; i < total; ++i) {
    const std::u16string path = WidePath(entries[static_cast<size_t>(i)]);
    if (progress != nullptr) {
      const std::u16string text = FormatWide(u"%d %s", photoCount_, path.c_str());
      // Percentages are per folder, so they start again from 0 inside a subfolder. The text shows
      // how many photos the manager holds so far.
      if (!progress(i * 100 / total, text.c_str(), data)) {
        completed = false;
        break;
      }
    }
    std::error_code sec;
    if (std::filesystem::is_directory(entries[static_cast<size_t>(i)], sec)) {
      // The recursive call passes true for subfolder, which leaves the sorting and the choice of
      // the current photo to the outermost call. A cancel deep down travels up through the false
      // result.
      if (recurse && !LoadPhotoFolder(path, recurse, progress, data, true)) {
        completed = false;
        break;
      }
    } else if (std::filesystem::is_regular_file(entries[static_cast<size_t>(i)], sec)) {
      AddPhotoFile(path);
    }
  }
  if (!subfolder) {
    unsorted_ = true;
    // The current photo is set only when the manager was empty at the start; otherwise the user's
    // place in the list is kept. GetFirstPhoto sorts first, so this is the earliest photo.
    if (!hadPhotos) {
      currentPhoto_ = GetFirstPhoto();
    }
  }
  return completed;
}

CPhoto* CPhotoManager::AddPhotoFile(const std::u16string& path) {
  // Loading the same folder twice adds no photo twice, as the path map is asked first. The
  // comparison is by exact path text.
  if (CPhoto* known = FindPhotoByPath(path)) {
    return known;
  }
  // The manager's PtrList lists hold the photos by pointer and hand them out; it deletes them.
  auto* photo = new CPhoto(path, timeOffset_, displayOffset_, nullptr);
  // A file that is no valid photo is offered as media. Null is returned in either case, so null
  // does not mean that nothing was added.
  if (!photo->IsValid()) {
    delete photo;
    AddMediaFile(path);
    return nullptr;
  }
  InsertPhoto(photo);
  const std::u16string thumb = ThumbnailPath(photo);
  if (!thumb.empty()) {
    photo->MakeThumbnail(thumb);
  }
  return photo;
}

// Goes by the file name extension alone and returns null for any other file.
MediaItem* CPhotoManager::AddMediaFile(const std::u16string& path) {
  if (!MediaItem::IsMediaExtension(PathExtension(path))) {
    return nullptr;
  }
  auto* item = new MediaItem(path, timeOffset_, displayOffset_, nullptr);
  InsertMedia(item);
  return item;
}

// Drops the current items first, even when no project is open, so the lists never mix two
// projects. Records of file type 5 become photos and those of type 7 media items, each with the
// file name in its description.
void CPhotoManager::LoadFromProject() {
  Clear();
  krnProject_C* project = ActiveProject();
  if (project == nullptr) {
    return;
  }
  // Files whose photo or media is gone: their records go, in one command of the store (a refused
  // write leaves them for the next load).
  std::vector<FileD*> gone;
  PtrList photos;
  project->ListFiles(photos, 5);
  for (FileD* file : photos.As<FileD>()) {
    const char16_t* path = file->GetDescription();
    auto* photo = new CPhoto(path ? path : u"", timeOffset_, displayOffset_, file);
    if (!photo->IsValid()) {
      delete photo;
      gone.push_back(file);
      continue;
    }
    photo->SetCaption(file->GetUserText() ? file->GetUserText() : u"");
    // A linked POI gives the photo its position and its manual or automatic state, so a load keeps
    // earlier placements without a new matching.
    if (krnPOI_C* poi = file->GetFirstLinkedPOI()) {
      photo->SetPoi(poi, IsManualBoundPoi(poi));
      photo->SetPosition(poi->GetRealLati(), poi->GetRealLong(), poi->GetAltitude());
    }
    InsertPhoto(photo);
    const std::u16string thumb = ThumbnailPath(photo);
    if (!thumb.empty()) {
      photo->MakeThumbnail(thumb);
    }
  }
  PtrList media;
  project->ListFiles(media, 7);
  for (FileD* file : media.As<FileD>()) {
    const char16_t* path = file->GetDescription();
    auto* item = new MediaItem(path ? path : u"", timeOffset_, displayOffset_, file);
    // Media with no time at all can't be matched or sorted, so it is treated like a missing file.
    if (!item->IsMediaFile() || item->GetTime() == 0) {
      file->SetRuntimeData(nullptr);
      delete item;
      gone.push_back(file);
      continue;
    }
    if (krnPOI_C* poi = file->GetFirstLinkedPOI()) {
      item->SetPoi(poi);
      item->SetPosition(poi->GetRealLati(), poi->GetRealLong(), poi->GetAltitude());
    }
    InsertMedia(item);
  }
  // The records are deleted only after both lists have been walked, so no loop runs over a record
  // that is already gone.
  if (!gone.empty()) {
    RunAsStoreCommand(project, [&] {
      for (FileD* file : gone) {
        file->Delete();
      }
    });
  }
  SortPhotosByTime();
  currentPhoto_ = firstPhoto_;
  currentMedia_ = firstMedia_;
}

bool CPhotoManager::KeepCaptions() {
  // The captions go into the photos' file records: one command of the store.
  return RunAsStoreCommand(ActiveProject(), [this] {
    for (CPhoto* p = firstPhoto_; p != nullptr; p = p->next) {
      if (p->GetFile() != nullptr) {
        p->GetFile()->SetUserText(p->GetCaption().c_str());
      }
    }
  });
}

namespace {

// Deletes an item's file record and the POI it was bound to when the program made that POI and no
// other file (nor, by shared, another item) stands on it; the id of the POI deleted, 0 for none.
// The POI's files are asked before the file goes, so that the answer never rests on a record
// deleted within the command.
int32_t DeleteFileAndLonePoi(FileD* file, krnPOI_C* poi, bool shared) {
  // Three conditions must hold before the POI may go: it exists, the program made it, and no other
  // item in the manager uses it. The loop then also rules out any other file record linked to it.
  bool lone = poi != nullptr && !shared && IsAutoBoundPoi(poi);
  if (lone) {
    PtrList files;
    poi->ListFiles(files, 0);
    for (auto* other : files.As<FileD>()) {
      lone = lone && other == file;
    }
  }
  if (file) {
    file->Delete();
  }
  if (!lone) {
    return 0;
  }
  // The id is read before the delete, after which the POI must not be touched.
  const int32_t id = poi->GetId();
  poi->Delete();
  return id;
}

}  // namespace

// Needed beside the POI's own file list, because an item can hold a POI without having a file
// record. The item is passed as an untyped pointer so that one address test serves both lists.
bool CPhotoManager::OtherItemOn(const krnPOI_C* poi, const void* item) const {
  if (poi == nullptr) {
    return false;
  }
  for (const CPhoto* p = firstPhoto_; p != nullptr; p = p->next) {
    if (p != item && p->GetPoi() == poi) {
      return true;
    }
  }
  for (const MediaItem* m = firstMedia_; m != nullptr; m = m->next) {
    if (m != item && m->GetPoi() == poi) {
      return true;
    }
  }
  return false;
}

// The store goes first and memory follows only when it has accepted, so a refusal leaves both
// sides as they were. POI, file and sharing are read beforehand, since they can't be asked
// reliably once records are deleted.
bool CPhotoManager::RemovePhoto(CPhoto* photo) {
  if (photo == nullptr) {
    return true;
  }
  krnPOI_C* poi = photo->GetPoi();
  FileD* file = photo->GetFile();
  const bool shared = OtherItemOn(poi, photo);
  int32_t deletedPoi = 0;
  const bool ok = RunAsStoreCommand(ActiveProject(), [&] { deletedPoi = DeleteFileAndLonePoi(file, poi, shared); });
  if (!ok) {
    return false;  // the photo stays, with its file and POI as the store has them
  }
  UnlinkPhoto(photo);
  if (file) {
    file->SetRuntimeData(nullptr);
  }
  // The path depends on the photo, so it is built and the file removed before the photo is
  // deleted.
  const std::u16string thumb = ThumbnailPath(photo);
  if (!thumb.empty()) {
    RemoveFile(thumb);
  }
  delete photo;
  // Listeners hear of the deleted POI only after the command has succeeded and the photo no longer
  // refers to it.
  if (deletedPoi != 0) {
    ObjectsChangedPayload payload{4, deletedPoi, nullptr};
    NotifyProjectListeners(listenerId_, PEV_OBJECTS_CHANGED, &payload);
  }
  return true;
}

// Follows the same order as RemovePhoto: store command first, then the list, the record's back
// pointer and the item. Null counts as success.
bool CPhotoManager::RemoveMedia(MediaItem* item) {
  if (item == nullptr) {
    return true;
  }
  krnPOI_C* poi = item->GetPoi();
  FileD* file = item->GetFile();
  const bool shared = OtherItemOn(poi, item);
  const bool ok = RunAsStoreCommand(ActiveProject(), [&] { DeleteFileAndLonePoi(file, poi, shared); });
  if (!ok) {
    return false;
  }
  UnlinkMedia(item);
  if (file) {
    file->SetRuntimeData(nullptr);
  }
  delete item;
  return true;
}

// With touchStore false, no file record is followed. With it true, a record's back pointer is
// cleared only if it still points to this very item; another item may have taken its place.
void CPhotoManager::FreeAll(bool touchStore) {
  while (CPhoto* p = firstPhoto_) {
    firstPhoto_ = p->next;
    if (touchStore && p->GetFile() != nullptr && p->GetFile()->GetRuntimeData() == p) {
      p->GetFile()->SetRuntimeData(nullptr);
    }
    delete p;
  }
  while (MediaItem* m = firstMedia_) {
    firstMedia_ = m->next;
    if (touchStore && m->GetFile() != nullptr && m->GetFile()->GetRuntimeData() == m) {
      m->GetFile()->SetRuntimeData(nullptr);
    }
    delete m;
  }
  lastPhoto_ = currentPhoto_ = nullptr;
  lastMedia_ = currentMedia_ = nullptr;
  photoCount_ = mediaCount_ = 0;
  pathMap_.clear();
  unsorted_ = false;
}

// File pointers may be followed only while a project is open, so that decides whether the records
// are touched.
void CPhotoManager::Clear() { FreeAll(ActiveProject() != nullptr); }

// The value is stored as well as handed to the present items, because photos and media created
// later receive it in their constructors.
void CPhotoManager::SetTimeOffset(int minutes) {
  timeOffset_ = minutes;
  for (CPhoto* p = firstPhoto_; p != nullptr; p = p->next) {
    p->SetTimeOffset(minutes);
  }
  for (MediaItem* m = firstMedia_; m != nullptr; m = m->next) {
    m->SetTimeOffset(minutes);
  }
}

void CPhotoManager::SetDisplayOffset(int minutes) {
  displayOffset_ = minutes;
  for (CPhoto* p = firstPhoto_; p != nullptr; p = p->next) {
    p->SetDisplayOffset(minutes);
  }
  for (MediaItem* m = firstMedia_; m != nullptr; m = m->next) {
    m->SetDisplayOffset(minutes);
  }
}

// False means the callback cancelled. A photo whose time can't be changed is only reported through
// progress, and the run goes on. A zero shift returns at once without a progress call.
bool CPhotoManager::ShiftTimes(const std::vector<CPhoto*>& photos, bool add, int days, int hours, int minutes,
                               int seconds, PhotoProgressFn progress, void* data) {
  const int64_t shift = ShiftTicks(add, days, hours, minutes, seconds);
  if (shift == 0) {
    return true;
  }
  const int total = static_cast<int>(photos.size());
  int percent = 0;
  int n = 0;
  for (CPhoto* photo : photos) {
    ++n;
    if (!photo->ShiftTime(shift) && progress != nullptr) {
      const std::u16string text = FormatWide(u"Can not change time of %s", photo->GetFileName().c_str());
      if (!progress(percent, text.c_str(), data)) {
        return false;
      }
      // The next progress call follows directly with the plain file name; without the pause it
      // would replace the failure text at once.
      Pause(failurePauseMs_);
    }
    if (progress != nullptr) {
      percent = n * 100 / total;
      if (!progress(percent, photo->GetFileName().c_str(), data)) {
        return false;
      }
    }
  }
  unsorted_ = true;
  return true;
}

// Photos go through ShiftTimes by way of a copied list, then media items follow. Cancelling during
// the photos leaves all media unshifted. The media part reports only failures, at 100 percent.
bool CPhotoManager::ShiftAllTimes(bool add, int days, int hours, int minutes, int seconds, PhotoProgressFn progress,
                                  void* data) {
  const int64_t shift = ShiftTicks(add, days, hours, minutes, seconds);
  if (shift == 0) {
    return true;
  }
  std::vector<CPhoto*> photos;
  for (CPhoto* p = firstPhoto_; p != nullptr; p = p->next) {
    photos.push_back(p);
  }
  if (!ShiftTimes(photos, add, days, hours, minutes, seconds, progress, data)) {
    return false;
  }
  for (MediaItem* m = firstMedia_; m != nullptr; m = m->next) {
    if (!m->ShiftTime(shift) && progress != nullptr) {
      const std::u16string text = FormatWide(u"Can not change time of %s", m->GetFileName().c_str());
      if (!progress(100, text.c_str(), data)) {
        return false;
      }
      Pause(failurePauseMs_);
    }
  }
  unsorted_ = true;
  return true;
}

// A failed write brings up a message box and the loop goes on, so true means that the run was not
// cancelled, not that every photo was written.
bool CPhotoManager::SaveGpsToPhotos(PhotoProgressFn progress, void* data) {
  int n = 0;
  for (CPhoto* p = firstPhoto_; p != nullptr; p = p->next) {
    ++n;
    if (!p->WriteGps()) {
      // "Can not save GPS data to %1"
      ShowMessageBox(FillArgument(LoadUiText(4432), p->GetFileName()), MB_OK | MB_ICONERROR);
    }
    if (progress != nullptr && !progress(n * 100 / photoCount_, p->GetFileName().c_str(), data)) {
      return false;
    }
  }
  return true;
}

bool CPhotoManager::StampPhotos(bool withTime, bool withPosition, PhotoProgressFn progress, void* data) {
  bool all = true;
  int n = 0;
  for (CPhoto* p = firstPhoto_; p != nullptr; p = p->next) {
    ++n;
    if (!p->Stamp(withTime, withPosition)) {
      // Stamping changes the picture, so the thumbnail is made again, but only after a successful
      // stamp.
      all = false;
    } else if (const std::u16string thumb = ThumbnailPath(p); !thumb.empty()) {
      p->MakeThumbnail(thumb);
    }
    if (progress != nullptr && !progress(n * 100 / photoCount_, p->GetFileName().c_str(), data)) {
      return false;
    }
  }
  return all;
}

bool CPhotoManager::RotatePhoto(CPhoto* photo, int code) {
  if (photo == nullptr || !photo->Rotate(code)) {
    return false;
  }
  const std::u16string thumb = ThumbnailPath(photo);
  if (!thumb.empty()) {
    // The old thumbnail goes first, so that one in the old orientation can't remain if making the
    // new one fails.
    RemoveFile(thumb);
    photo->MakeThumbnail(thumb);
  }
  return true;
}

CPhoto* CPhotoManager::FindPhotoByPath(const std::u16string& path) const {
  auto it = pathMap_.find(path);
  return it == pathMap_.end() ? nullptr : it->second;
}

// Adds to what the vector already holds, in order of first appearance and without duplicates. The
// result is the vector's full size, not the number added.
int CPhotoManager::ListCameraModels(std::vector<std::u16string>& models) const {
  for (CPhoto* p = firstPhoto_; p != nullptr; p = p->next) {
    if (!p->GetModel().empty() && std::find(models.begin(), models.end(), p->GetModel()) == models.end()) {
      models.push_back(p->GetModel());
    }
  }
  return static_cast<int>(models.size());
}

// Appends in list order and returns the full size of out, so pass an empty vector to get the
// number of matches. An empty model finds the photos without one.
int CPhotoManager::ListPhotosOfModel(std::vector<CPhoto*>& out, const std::u16string& model) const {
  for (CPhoto* p = firstPhoto_; p != nullptr; p = p->next) {
    if (p->GetModel() == model) {
      out.push_back(p);
    }
  }
  return static_cast<int>(out.size());
}

// Unlike ListPhotosOfModel, this counts only the photos added now. A null POI finds nothing,
// though unplaced photos also hold null.
int CPhotoManager::CollectPhotosOfPoi(const krnPOI_C* poi, std::vector<CPhoto*>& out) const {
  int n = 0;
  for (CPhoto* p = firstPhoto_; p != nullptr && poi != nullptr; p = p->next) {
    if (p->GetPoi() == poi) {
      out.push_back(p);
      ++n;
    }
  }
  return n;
}

namespace {

// The point has a logged time no further from the time than the tolerance.
bool WithinTolerance(const krnWayPoint_C* wp, uint64_t time, int toleranceMinutes) {
  uint64_t t = 0;
  if (!WaypointTime(wp, &t)) {
    return false;
  }
  // The times are unsigned, so the smaller is taken from the larger; the other way round would
  // wrap to a huge distance. The limit itself is included: with 5 minutes, a point exactly 5
  // minutes away still fits.
  const uint64_t diff = t > time ? t - time : time - t;
  return diff <= static_cast<uint64_t>(toleranceMinutes) * kTicksPerMinute;
}

}  // namespace

// The result tells BindByTable whether to try the neighbouring point. On a refusal the photo's
// present binding is left as it is.
bool CPhotoManager::TryBindPhoto(CPhoto* photo, krnWayPoint_C* wp, uint64_t photoTime) const {
  if (!WithinTolerance(wp, photoTime, bindTolerance_)) {
    return false;
  }
  photo->SetBoundWaypoint(wp);
  return true;
}

bool CPhotoManager::TryBindMedia(MediaItem* item, krnWayPoint_C* wp, uint64_t itemTime) const {
  if (!WithinTolerance(wp, itemTime, bindTolerance_)) {
    return false;
  }
  item->SetBoundWaypoint(wp);
  return true;
}

namespace {

// The table index of the first entry not earlier than the time, moved on from the last one.
template <class Bind>
void BindByTable(const std::vector<PhotoBindPoint>& table, size_t& index, uint64_t time, Bind bind) {
  // The index only moves forward, so a whole run costs one pass over the table, but times must
  // come in rising order and the table must not be empty.
  while (index < table.size() && table[index].time < time) {
    ++index;
  }
  if (index >= table.size()) {
    // After the track's end only its last point is near.
    index = table.size() - 1;
    bind(table[index].waypoint);
    return;
  }
  // An exact hit needs no neighbour, and before the first point there is no earlier one to try.
  if (table[index].time == time || index == 0) {
    bind(table[index].waypoint);
    return;
  }
  // Between two points: the earlier one first, the later one when the earlier is too far.
  if (!bind(table[index - 1].waypoint)) {
    bind(table[index].waypoint);
  }
}

}  // namespace

bool CPhotoManager::AutoBindPhotos() {
  // Sorting comes before the copies are taken, since they are matched to the items by position
  // when restored. BindAndPlace does not reorder the lists.
  SortPhotosByTime();
  // What the photos hold now, given back when the store refuses the matching.
  struct Held {
    krnPOI_C* poi;
    bool manual;
    krnWayPoint_C* bound;
    std::u16string title;
    std::u16string description;
  };
  std::vector<Held> photos;
  for (CPhoto* p = firstPhoto_; p != nullptr; p = p->next) {
    photos.push_back({p->GetPoi(), p->IsManual(), p->GetBoundWaypoint(), p->GetTitle(), p->GetDescription()});
  }
  std::vector<std::pair<krnPOI_C*, krnWayPoint_C*>> media;
  for (MediaItem* m = firstMedia_; m != nullptr; m = m->next) {
    media.emplace_back(m->GetPoi(), m->GetBoundWaypoint());
  }
  if (RunAsStoreCommand(ActiveProject(), [this] { BindAndPlace(); })) {
    return true;
  }
  // The store has taken back its own changes, but the items in memory still carry the new
  // matching; the copies bring them back in line.
  size_t i = 0;
  for (CPhoto* p = firstPhoto_; p != nullptr && i < photos.size(); p = p->next, ++i) {
    p->KeepPoi(photos[i].poi, photos[i].manual);
    p->SetBoundWaypoint(photos[i].bound);
    p->SetTitle(photos[i].title);
    p->SetDescription(photos[i].description);
  }
  i = 0;
  for (MediaItem* m = firstMedia_; m != nullptr && i < media.size(); m = m->next, ++i) {
    m->KeepPoi(media[i].first);
    m->SetBoundWaypoint(media[i].second);
  }
  ObjectsChangedPayload payload{0, 0, nullptr};
  NotifyProjectListeners(listenerId_, PEV_OBJECTS_CHANGED, &payload);
  return false;
}

// Runs inside the store command of AutoBindPhotos. Old bindings go, a time table of track points
// is built and items are matched to it. Then automatic POIs are deleted and items placed anew. The
// placing must follow the deleting, or items would merge into POIs about to vanish.
void CPhotoManager::BindAndPlace() {
  for (CPhoto* p = firstPhoto_; p != nullptr; p = p->next) {
    p->SetBoundWaypoint(nullptr);
    p->SetTitle(std::u16string());
    p->SetDescription(std::u16string());
  }
  for (MediaItem* m = firstMedia_; m != nullptr; m = m->next) {
    m->SetBoundWaypoint(nullptr);
  }
  krnProject_C* project = ActiveProject();
  if (project == nullptr) {
    return;
  }
  uint8_t flags[kObjTypeCount] = {};
  // The flags are indexed by object type minus one; only lines are asked for.
  flags[kObjLine - 1] = 1;
  PtrList lineList;
  project->ListObjectsInBox(lineList, nullptr, GeoBox(), flags, nullptr, -1);
  if (!lineList.IsEmpty()) {
    struct TimedLine {
      krnLine_C* line;
      uint64_t start;
      bool has;
    };
    std::vector<TimedLine> lines;
    for (krnLine_C* line : lineList.As<krnLine_C>()) {
      bool has = false;
      const uint64_t start = LineStart(line, &has);
      lines.push_back({line, start, has});
    }
    // Lines are put in order of start time so that the table built from them runs forward. Lines
    // without a start time sort first but supply no points.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const TimedLine& a, const TimedLine& b) { return a.start < b.start; });
    std::vector<PtrList> points(lines.size());
    size_t total = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].has) {
        total += static_cast<size_t>(lines[i].line->GetWayPoints(points[i], -1));
      }
    }
    if (total == 0) {
      return;
    }
    std::vector<PhotoBindPoint> table;
    table.reserve(total);
    for (size_t i = 0; i < lines.size(); ++i) {
      for (krnWayPoint_C* wp : points[i].As<krnWayPoint_C>()) {
        uint64_t t = 0;
        // Keeps the table strictly rising, as BindByTable needs. If one line covers 10:00 to 10:20
        // and the next 10:10 to 10:30, the second adds only its points after 10:20.
        if (WaypointTime(wp, &t) && (table.empty() || t > table.back().time)) {
          table.push_back({wp, t, wp->GetAltitude()});
        }
      }
    }
    if (!table.empty()) {
      size_t index = 0;
      for (CPhoto* p = firstPhoto_; p != nullptr; p = p->next) {
        if (p->GetTime() < kOneDayTicks) {
          continue;
        }
        const uint64_t t = p->GetCorrectedTime();
        BindByTable(table, index, t, [&](krnWayPoint_C* wp) { return TryBindPhoto(p, wp, t); });
      }
      // Media items start from their own earliest time, so the table is walked again from the
      // beginning.
      index = 0;
      for (MediaItem* m = firstMedia_; m != nullptr; m = m->next) {
        if (m->GetTime() < kOneDayTicks) {
          continue;
        }
        const uint64_t t = m->GetTime();
        BindByTable(table, index, t, [&](krnWayPoint_C* wp) { return TryBindMedia(m, wp, t); });
      }
    }
  }
  PtrList pois;
  project->ListPOIs(pois, nullptr, GeoBox());
  for (krnPOI_C* poi : pois.As<krnPOI_C>()) {
    // POIs made by hand or bound by hand are never deleted by a rematch.
    if (!IsAutoBoundPoi(poi) || IsManualBoundPoi(poi)) {
      continue;
    }
    std::vector<CPhoto*> bound;
    CollectPhotosOfPoi(poi, bound);
    for (CPhoto* p : bound) {
      // Name and description may have been edited, so they are saved in the first photo not bound
      // by hand; PlacePhoto uses them if that photo makes a new POI.
      if (!p->IsManual()) {
        p->SetTitle(poi->GetName() ? poi->GetName() : u"");
        p->SetDescription(GetPoiDescription(poi));
        break;
      }
    }
    // The photos and media items lose the POI before it goes.
    for (CPhoto* p = firstPhoto_; p != nullptr; p = p->next) {
      if (p->GetPoi() == poi) {
        // The manual flag is passed on unchanged, because the placing loop below uses it to decide
        // which photos to leave alone.
        p->SetPoi(nullptr, p->IsManual());
      }
    }
    for (MediaItem* m = firstMedia_; m != nullptr; m = m->next) {
      if (m->GetPoi() == poi) {
        m->SetPoi(nullptr);
      }
    }
    poi->Delete();
  }
  // Photos are placed in time order, so the first at a spot creates the POI and later ones within
  // the merge radius join it. Media come last and can join the photos' POIs.
  for (CPhoto* p = firstPhoto_; p != nullptr; p = p->next) {
    if (!p->IsManual()) {
      PlacePhoto(p);
    }
  }
  for (MediaItem* m = firstMedia_; m != nullptr; m = m->next) {
    PlaceMedia(m);
  }
}

namespace {

// Finds the closest POI nearer than the radius, or null. The comparison is strict, so a POI
// exactly at the radius is not taken, and a radius of 0 finds none.
krnPOI_C* NearestPoi(krnProject_C* project, double lat, double lon, int radiusMetres) {
  // A coarse search box in degrees that only narrows the candidates; the distance test decides.
  // For 100 metres it reaches 0.05 degrees each way, about 5.5 km in latitude, against a limit of
  // 0.1 km.
  const double half = radiusMetres / 2000.0;
  PtrList pois;
  project->ListPOIs(pois, nullptr, GeoBox(GeoPoint(lon - half, lat - half, 0), GeoPoint(lon + half, lat + half, 0)));
  krnPOI_C* best = nullptr;
  double bestKm = radiusMetres / 1000.0;
  for (krnPOI_C* poi : pois.As<krnPOI_C>()) {
    const double km = GreatCircleDistanceKm(lon, lat, poi->GetRealLong(), poi->GetRealLati());
    if (km < bestKm) {
      bestKm = km;
      best = poi;
    }
  }
  return best;
}

}  // namespace

// The position comes from the bound track point, or else from the photo's own GPS data. With
// neither, the photo ends up without a POI, since the old one is taken off first.
void CPhotoManager::PlacePhoto(CPhoto* photo) {
  krnProject_C* project = ActiveProject();
  if (project == nullptr || photo == nullptr) {
    return;
  }
  photo->SetPoi(nullptr, false);
  double lat = 0, lon = 0, alt = 0;
  krnWayPoint_C* wp = photo->GetBoundWaypoint();
  if (wp != nullptr) {
    lat = wp->GetLatitude();
    lon = wp->GetLongitude();
    alt = wp->GetAltitude();
  } else if (!photo->GetGpsPosition(&lat, &lon)) {
    return;
  }
  krnPOI_C* poi = NearestPoi(project, lat, lon, mergeRadius_);
  if (poi == nullptr) {
    // A title saved from a deleted automatic POI wins over the file name, so a name survives the
    // rematch.
    const std::u16string& name = photo->GetTitle().empty() ? photo->GetFileName() : photo->GetTitle();
    krnType_C* type = GetPlaceMarkType();
    poi = CreatePOI(project, name.c_str(), type, GridPoint(), GeoPoint(lon, lat, alt), project->GetCurrentMap(), false);
    if (poi == nullptr) {
      return;
    }
    // This mark is what lets the next rematch, or the removal of the last item on the POI, delete
    // it again.
    MarkPoiAutoBound(poi);
    uint64_t t = 0;
    // The track point's time is preferred; with no point the photo's own time is used. It is then
    // split into the high and low 32-bit halves that the POI takes.
    if (!WaypointTime(wp, &t)) {
      t = photo->GetTime();
    }
    const GpsTime gt(static_cast<uint32_t>(t >> 32), static_cast<uint32_t>(t));
    poi->SetTime(gt.high, gt.low);
    if (!photo->GetDescription().empty()) {
      SetPoiDescription(poi, photo->GetDescription());
    }
    // A view point needs a line and a track point, so a POI placed by the photo's own GPS data
    // gets none.
    if (wp != nullptr) {
      CreateViewPoint(project, name.c_str(), type, wp->GetLine(), poi, wp, nullptr);
    }
    SetPoiIcon(CreateOwnStyle(project, poi), false);
  }
  photo->SetPoi(poi, false);
  // Without a track point, the position was read from the photo itself and need not be written
  // back.
  if (wp != nullptr) {
    photo->SetPosition(lat, lon, alt);
  }
}

// Differs from PlacePhoto in having no fallback: an item with no bound track point stays without a
// POI.
void CPhotoManager::PlaceMedia(MediaItem* item) {
  krnProject_C* project = ActiveProject();
  if (project == nullptr || item == nullptr) {
    return;
  }
  item->SetPoi(nullptr);
  krnWayPoint_C* wp = item->GetBoundWaypoint();
  if (wp == nullptr) {
    return;
  }
  const double lat = wp->GetLatitude(), lon = wp->GetLongitude(), alt = wp->GetAltitude();
  krnPOI_C* poi = NearestPoi(project, lat, lon, mergeRadius_);
  if (poi != nullptr) {
    VStyle* style = GetObjectStyle(poi);
    // Joining an existing POI switches its icon to the media one, whereas a photo that joins
    // leaves the icon alone. A POI without a style gets its own first.
    SetPoiIcon(style != nullptr ? style : CreateOwnStyle(project, poi), true);
  } else {
    krnType_C* type = GetPlaceMarkType();
    poi = CreatePOI(project, item->GetFileName().c_str(), type, GridPoint(), GeoPoint(lon, lat, alt),
                    project->GetCurrentMap(), false);
    if (poi == nullptr) {
      return;
    }
    MarkPoiAutoBound(poi);
    CreateViewPoint(project, item->GetFileName().c_str(), type, wp->GetLine(), poi, wp, nullptr);
    SetPoiIcon(CreateOwnStyle(project, poi), true);
  }
  item->SetPoi(poi);
  item->SetPosition(lat, lon, alt);
}

void CPhotoManager::SetPoiIcon(VStyle* style, bool media) {
  const char16_t* icon = media ? u"media" : u"camera";
  // One cache per icon: a camera icon already imported says nothing about the media icon.
  std::u16string& cache = media ? mediaIcon_ : cameraIcon_;
  // The cached path serves only as a sign that the icon is available. If looking up and importing
  // both fail, it stays empty, the style is left unchanged and the next call tries again.
  if (cache.empty()) {
    if (ProjectIconMgr* mgr = GetProjectIconMgr()) {
      WideString path;
      mgr->GetIconPath(path, icon);
      if (path.IsEmpty()) {
        mgr->ImportIcon(path, icon);
      }
      cache = path.GetBuffer();
    }
  }
  if (!cache.empty() && style != nullptr) {
    // The style takes the plain file name, such as camera.png, not the cached path.
    style->SetIconName(FormatWide(u"%s.png", icon).c_str());
  }
}

}  // namespace btd
