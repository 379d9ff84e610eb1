#pragma once
// The photos and media files of the active project, in memory: bound to track points by time, each
// given a POI on the map, and handed to the page exporters. One process-wide object.
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "web/CPhoto.h"
#include "web/MediaItem.h"

namespace btd {

class PtrList;
class VStyle;
class krnPOI_C;
class krnWayPoint_C;

// (percent, text, data) -> continue; false stops the operation.
using PhotoProgressFn = bool (*)(int percent, const char16_t* text, void* data);

// One picture the preview's writer thread makes: copied texts, so that it never touches a photo.
struct KmzPictureJob {
  std::u16string path;
  std::u16string workingFile;
  std::u16string name;  // "p<id>.jpg"
};

struct PhotoBindPoint {
  krnWayPoint_C* waypoint;
  uint64_t time;
  double altitude;
};

class CPhotoManager {
 public:
  static CPhotoManager& Instance();

  CPhotoManager();
  virtual ~CPhotoManager();
  CPhotoManager(const CPhotoManager&) = delete;
  CPhotoManager& operator=(const CPhotoManager&) = delete;

  CPhoto* GetFirstPhoto();
  CPhoto* GetLastPhoto();
  MediaItem* GetFirstMedia();
  MediaItem* GetLastMedia();
  // The photos in time order.
  std::vector<CPhoto*> GetPhotoList();
  int GetPhotoCount() const { return photoCount_; }
  int GetMediaCount() const { return mediaCount_; }
  CPhoto* GetCurrentPhoto() const { return currentPhoto_; }
  MediaItem* GetCurrentMedia() const { return currentMedia_; }

  static void OnProjectEvent(int senderId, int eventCode, void* payload, void* userData);
  int GetListenerId() const { return listenerId_; }
  int GetEventValue() const { return eventValue_; }

  // The POI of each listed photo that has one, then every project POI that is not auto-bound, each once.
  int CollectPhotosForPage(const std::vector<CPhoto*>& photos, PtrList& pois);
  // Picture files "p<id>.jpg" (and thumbnails "t<id>.jpg") of the photos in the folder.
  bool ExportPhotoFiles(const std::u16string& folder, int pictureSize, const std::vector<CPhoto*>& photos,
                        PhotoProgressFn progress, void* data, bool thumbnails, int thumbnailSize);

  // subfolder: a nested call of the scan itself, which leaves the end-of-scan steps to its caller.
  bool LoadPhotoFolder(const std::u16string& folder, bool recurse, PhotoProgressFn progress, void* data,
                       bool subfolder = false);
  CPhoto* AddPhotoFile(const std::u16string& path);
  MediaItem* AddMediaFile(const std::u16string& path);
  void LoadFromProject();
  // Writes the photos' captions into their file records, as one command of the store; false when
  // the working folder refused it (then undone: the records keep their texts).
  bool KeepCaptions();
  // Each one command of the store; false when the working folder refused it (then undone). The POI
  // the program made for the item goes with it, unless another file or item still stands on it.
  bool RemovePhoto(CPhoto* photo);
  bool RemoveMedia(MediaItem* item);
  void Clear();

  void SetTimeOffset(int minutes);
  void SetDisplayOffset(int minutes);
  int GetTimeOffset() const { return timeOffset_; }
  int GetBindTolerance() const { return bindTolerance_; }
  bool ShiftAllTimes(bool add, int days, int hours, int minutes, int seconds, PhotoProgressFn progress, void* data);
  bool ShiftTimes(const std::vector<CPhoto*>& photos, bool add, int days, int hours, int minutes, int seconds,
                  PhotoProgressFn progress, void* data);
  bool SaveGpsToPhotos(PhotoProgressFn progress, void* data);
  bool StampPhotos(bool withTime, bool withPosition, PhotoProgressFn progress, void* data);
  bool RotatePhoto(CPhoto* photo, int code);
  CPhoto* FindPhotoByPath(const std::u16string& path) const;
  int ListCameraModels(std::vector<std::u16string>& models) const;
  int ListPhotosOfModel(std::vector<CPhoto*>& out, const std::u16string& model) const;
  int CollectPhotosOfPoi(const krnPOI_C* poi, std::vector<CPhoto*>& out) const;

  // Binds every photo and media item to the logged point nearest in time and places their POIs, the
  // ones it placed before deleted: one command of the store. False when the working folder refused a
  // write: the command is taken back whole and the photos keep the POIs they had.
  bool AutoBindPhotos();
  // The matching itself (AutoBindPhotos runs it as a command).
  void BindAndPlace();
  bool TryBindPhoto(CPhoto* photo, krnWayPoint_C* wp, uint64_t photoTime) const;
  bool TryBindMedia(MediaItem* item, krnWayPoint_C* wp, uint64_t itemTime) const;
  void PlacePhoto(CPhoto* photo);
  void PlaceMedia(MediaItem* item);
  void SetPoiIcon(VStyle* style, bool media);
  void SortPhotosByTime();

  // A KMZ archive of the project KML (the whole project) and the managed photos. open: the KML is
  // opened in the desktop's program for it instead, its pictures written by a thread; nothing is
  // packed then. A callback that answers false ends it with false, leaving no temp folder.
  bool ExportKmz(const std::u16string& kmzPath, int pictureSize, PhotoProgressFn progress, void* data, bool open);
  // The same for the given lines and photos, with the photos' POIs and the project's own POIs.
  bool ExportProjectKmz(const std::u16string& kmzPath, PtrList* lines, const std::vector<CPhoto*>& photos,
                        int pictureSize, PhotoProgressFn progress, void* data, bool open);
  // A fresh name "t.kmz", "t1.kmz", ... in the preview folder and ExportKmz with the open flag.
  bool PreviewInGoogleEarth(int pictureSize);
  // The writer of the preview's pictures: every job into the folder at the size.
  static void KmzExportThread(std::vector<KmzPictureJob> jobs, std::u16string folder, int size);
  // Waits for the preview's picture writer, when one runs.
  void JoinKmzExport();

  const std::u16string& GetTempFolder() const { return tempFolder_; }
  // A private folder for previews, made on first use and deleted with the manager.
  const std::u16string& GetPreviewFolder();
  // The pause after a failed time change is reported, in milliseconds.
  void SetFailurePause(int ms) { failurePauseMs_ = ms; }

 private:
  void InsertPhoto(CPhoto* photo);
  void InsertMedia(MediaItem* item);
  void UnlinkPhoto(CPhoto* photo);
  void UnlinkMedia(MediaItem* item);
  // Whether a photo or media item other than the one given stands on the POI.
  bool OtherItemOn(const krnPOI_C* poi, const void* item) const;
  void SortIfNeeded();
  std::u16string ThumbnailPath(const CPhoto* photo) const;
  // Deletes the objects without touching the project (used at exit, when the store may be gone).
  void FreeAll(bool touchStore);
  // The steps shared by both KMZ exports; writeKml writes "track.kml" to the path it is given.
  bool PackKmz(const std::u16string& kmzPath, int pictureSize, PhotoProgressFn progress, void* data, bool open,
               const std::vector<CPhoto*>& photos, const std::function<bool(const std::u16string&)>& writeKml);

  CPhoto* firstPhoto_ = nullptr;
  CPhoto* lastPhoto_ = nullptr;
  CPhoto* currentPhoto_ = nullptr;
  int photoCount_ = 0;
  MediaItem* firstMedia_ = nullptr;
  MediaItem* lastMedia_ = nullptr;
  MediaItem* currentMedia_ = nullptr;
  int mediaCount_ = 0;
  bool unsorted_ = false;
  std::u16string cameraIcon_;
  std::u16string mediaIcon_;
  int bindTolerance_ = 120;
  int timeOffset_ = 0;
  int displayOffset_ = 0;
  int listenerId_ = 0;
  int eventValue_ = 0;
  std::u16string tempFolder_;
  std::u16string previewFolder_;
  std::unordered_map<std::u16string, CPhoto*> pathMap_;
  int mergeRadius_ = 50;
  int failurePauseMs_ = 3000;
  std::thread kmzThread_;
  // The temp folders of opened previews: the viewer reads them, so they go with the manager.
  std::vector<std::u16string> previewTempFolders_;
};

// The manager's own thumbnail folder: a new private folder (mkdtemp) whose name starts with "TMP";
// empty when none could be made.
std::u16string MakePhotoTempFolder();

}  // namespace btd
