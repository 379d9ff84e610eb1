// The KMZ exports of the photo manager: "track.kml" with the photos in "photo" and the icon pool in
// "icon", packed by full paths (never through the current folder).
#include <minizip/zip.h>

#include <filesystem>
#include <system_error>

#include "base/Format.h"
#include "base/NativePath.h"
#include "base/PtrList.h"
#include "base/ShellFileOps.h"
#include "log/KmlProjectExport.h"
#include "platform/DesktopOpener.h"
#include "platform/TreeRemoval.h"
#include "store/IconMgr.h"
#include "store/ProjectMgr.h"
#include "store/ZipAddFolder.h"
#include "store/krnProject_C.h"
#include "web/CPhotoManager.h"
#include "web/PhotoFiles.h"
#include "web/PointDescription.h"
#include "web/krnProjExportKML_C.h"

namespace btd {

namespace {

bool Report(PhotoProgressFn progress, void* data, int percent, const char16_t* text) {
  return progress == nullptr || progress(percent, text, data);
}

KmzPictureJob JobOf(const CPhoto* photo) {
  KmzPictureJob job;
  job.path = photo->GetPath();
  job.workingFile = photo->GetWorkingFile();
  MakePhotoFileName(photo, &job.name, u"p");
  return job;
}

// Writes the archive at the path from the temp folder's three parts; false when it could not be made.
bool WriteArchive(const std::u16string& kmzPath, const std::u16string& temp) {
  zipFile archive = zipOpen64(NativePath(kmzPath).c_str(), APPEND_STATUS_CREATE);
  if (archive == nullptr) {
    return false;
  }
  bool ok = ZipAddFileEntry(archive, (temp + u"track.kml").c_str(), u"track.kml");
  ok = ZipAddFolderEntry(archive, u"photo") && ok;
  ZipAddFolder(archive, (temp + u"photo/").c_str(), u"photo", 1);
  ok = ZipAddFolderEntry(archive, u"icon") && ok;
  ZipAddFolder(archive, (temp + u"icon/").c_str(), u"icon", 1);
  ok = zipClose(archive, nullptr) == ZIP_OK && ok;
  if (!ok) {
    RemoveFile(kmzPath);
  }
  return ok;
}

}  // namespace

void CPhotoManager::JoinKmzExport() {
  if (kmzThread_.joinable()) {
    kmzThread_.join();
  }
}

void CPhotoManager::KmzExportThread(std::vector<KmzPictureJob> jobs, std::u16string folder, int size) {
  for (const KmzPictureJob& job : jobs) {
    if (!job.name.empty()) {
      SavePhotoImageFileOf(job.path, job.workingFile, folder + job.name, size);
    }
  }
}

bool CPhotoManager::PackKmz(const std::u16string& kmzPath, int pictureSize, PhotoProgressFn progress, void* data,
                            bool open, const std::vector<CPhoto*>& photos,
                            const std::function<bool(const std::u16string&)>& writeKml) {
  if (kmzPath.empty() && !open) {
    return false;
  }
  const std::u16string temp = MakePhotoTempFolder();
  if (temp.empty()) {
    return false;
  }
  const std::u16string kml = temp + u"track.kml";
  const std::u16string photoFolder = temp + u"photo/";
  const std::u16string iconFolder = temp + u"icon";
  std::error_code ec;
  std::filesystem::create_directory(FsPath(photoFolder), ec);
  auto fail = [&] {
    RemoveTree(NativePath(temp));
    return false;
  };
  if (!Report(progress, data, 5, u"Preparing kml file")) {
    return fail();
  }
  KeepCaptions();
  if (!Report(progress, data, 10, u"Packing icons")) {
    return fail();
  }
  const WideString pool = GetSystemPoolIconMgr()->GetFolder();
  if (!pool.IsEmpty()) {
    CopyTree(pool.GetBuffer(), iconFolder.c_str(), true);
  }
  if (!writeKml(kml)) {
    return fail();
  }

  if (open) {
    if (!OpenWithDesktop(NativePath(kml))) {
      return fail();
    }
    // The viewer reads the folder from now on: it stays until the manager goes.
    previewTempFolders_.push_back(temp);
    std::vector<KmzPictureJob> jobs;
    for (const CPhoto* photo : photos) {
      jobs.push_back(JobOf(photo));
    }
    JoinKmzExport();
    kmzThread_ = std::thread(&CPhotoManager::KmzExportThread, std::move(jobs), photoFolder, pictureSize);
    return true;
  }

  const int total = static_cast<int>(photos.size());
  int count = 0;
  for (const CPhoto* photo : photos) {
    ++count;
    std::u16string name;
    MakePhotoFileName(photo, &name, u"p");
    if (!name.empty()) {
      SavePhotoImageFile(photo, photoFolder + name, pictureSize);
    }
    if (progress != nullptr) {
      const std::u16string text = FormatWide(u"Packing %s", photo->GetFileName().c_str());
      if (!progress(10 + count * 85 / total, text.c_str(), data)) {
        return fail();
      }
    }
  }
  const bool packed = WriteArchive(kmzPath, temp);
  Report(progress, data, 98, u"Cleaning temp files");
  RemoveTree(NativePath(temp));
  if (!packed) {
    return false;
  }
  Report(progress, data, 100, u"Done");
  return true;
}

bool CPhotoManager::ExportKmz(const std::u16string& kmzPath, int pictureSize, PhotoProgressFn progress, void* data,
                              bool open) {
  krnProject_C* project = GetProjectMgr()->project;
  if (project == nullptr) {
    return false;
  }
  return PackKmz(kmzPath, pictureSize, progress, data, open, GetPhotoList(), [&](const std::u16string& kml) {
    return ExportProjectKml(project, kml.c_str(), u"photo", u"icon", FormatPointDescriptionHtml);
  });
}

bool CPhotoManager::ExportProjectKmz(const std::u16string& kmzPath, PtrList* lines, const std::vector<CPhoto*>& photos,
                                     int pictureSize, PhotoProgressFn progress, void* data, bool open) {
  krnProject_C* project = GetProjectMgr()->project;
  if (project == nullptr) {
    return false;
  }
  return PackKmz(kmzPath, pictureSize, progress, data, open, photos, [&](const std::u16string& kml) {
    ExportOptions options;
    options.kind = 0;
    options.path = WideString(std::u16string_view(kml));
    options.second = u"photo";
    options.third = u"icon";
    PtrList pois;
    CollectPhotosForPage(photos, pois);
    PtrList photoSet;
    for (CPhoto* photo : photos) {
      if (photo->GetFile() != nullptr) {
        photoSet.AddTail(photo->GetFile());
      }
    }
    PtrList none;
    krnProjExportKML_C exporter(project, &options, lines != nullptr ? lines : &none, &pois, &photoSet);
    return exporter.Export();
  });
}

bool CPhotoManager::PreviewInGoogleEarth(int pictureSize) {
  const std::u16string& folder = GetPreviewFolder();
  if (folder.empty()) {
    return false;
  }
  std::u16string name = folder + u"t.kmz";
  std::error_code ec;
  for (int n = 1; std::filesystem::exists(FsPath(name), ec); ++n) {
    name = FormatWide(u"%st%d.kmz", folder.c_str(), n);
  }
  return ExportKmz(name, pictureSize, nullptr, nullptr, true);
}

}  // namespace btd
