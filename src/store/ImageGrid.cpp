#include "store/ImageGrid.h"

#include <cstdio>
#include <string>

#include "base/FileInfo.h"
#include "base/Format.h"
#include "base/NativePath.h"
#include "base/PathParts.h"
#include "base/ShellFileOps.h"
#include "platform/RasterImage.h"
#include "store/FileNameList.h"
#include "store/ProjectPaths.h"

namespace btd {

namespace {

struct ExtensionType {
  const char* extension;
  int type;
};

constexpr ExtensionType kTypes[] = {
    {"bmp", 1},  {"gif", 2},  {"jpg", 3},  {"jpeg", 3}, {"png", 4},  {"ico", 5},  {"tif", 6},  {"tiff", 6},
    {"tga", 7},  {"pcx", 8},  {"wbmp", 9}, {"wmf", 10}, {"emf", 10}, {"jp2", 11}, {"j2k", 11}, {"jpc", 12},
    {"j2c", 12}, {"pgx", 13}, {"pnm", 14}, {"pgm", 14}, {"ppm", 14}, {"ras", 15},
};

bool SaveTile(const RasterImage& img, const WideString& path) { return img.Save(FsPath(path.str()), kImageTypeJpeg); }

bool WriteIndex(const WideString& path, int tiles, int levels, int width, int height) {
  std::string text = FormatNarrow("%d\n", 1);
  text += FormatNarrow("%d %d %d %d %d", tiles, levels, kImageGridTile, width, height);
  FILE* f = OpenFileW(path.GetBuffer(), u"wt");
  if (!f) {
    return false;
  }
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

void BuildOne(const WideString& picture, int type, const WideString& sub) {
  RasterImage img;
  // A picture that does not load has no size to tile or fit: it is passed over.
  if (!img.Load(FsPath(picture.str()), type)) {
    return;
  }
  if (!CreateFolder(sub.GetBuffer())) {
    return;
  }
  const int w0 = img.GetWidth(), h0 = img.GetHeight();
  int w = w0, h = h0, tile = 1, level = 0;
  while (true) {
    for (int top = 0; top < img.GetHeight(); top += kImageGridTile) {
      for (int left = 0; left < img.GetWidth(); left += kImageGridTile) {
        RasterImage part = img.Crop(left, top, std::min(left + kImageGridTile, img.GetWidth()),
                                    std::min(top + kImageGridTile, img.GetHeight()));
        SaveTile(part, WideString(FormatWide(u"%s/image_%d.jpg", sub.GetBuffer(), tile)));
        ++tile;
      }
    }
    w /= 2;
    h /= 2;
    if (static_cast<int64_t>(w) * h < 160000) {
      break;
    }
    img.Resample(w, h);
    ++level;
    if (level >= 20) {
      break;
    }
  }
  int levels = level + 1;
  unsigned cw = static_cast<unsigned>(img.GetWidth()), ch = static_cast<unsigned>(img.GetHeight());
  if (cw > ch) {
    img.Resample(kImageGridTile, static_cast<int>(ch * kImageGridTile / cw));
  } else {
    img.Resample(static_cast<int>(cw * kImageGridTile / ch), kImageGridTile);
  }
  SaveTile(img, WideString(FormatWide(u"%s/thumbnail.jpg", sub.GetBuffer())));
  WriteIndex(WideString(FormatWide(u"%s/index", sub.GetBuffer())), tile, levels, w0, h0);
}

}  // namespace

bool ExtensionEquals(const char16_t* extension, const char* text) {
  std::u16string_view ext(extension ? extension : u"");
  std::string_view t(text ? text : "");
  if (ext.size() != t.size()) {
    return false;
  }
  for (size_t i = 0; i < t.size(); ++i) {
    if (ext[i] != static_cast<char16_t>(static_cast<unsigned char>(t[i]))) {
      return false;
    }
  }
  return true;
}

int ImageTypeFromExtension(const char16_t* extension) {
  // Cameras and Windows tools write "JPG" and "Tif" as often as "jpg": letters match in either case.
  std::u16string lower(extension ? extension : u"");
  for (char16_t& c : lower) {
    if (c >= u'A' && c <= u'Z') {
      c = static_cast<char16_t>(c - u'A' + u'a');
    }
  }
  for (const ExtensionType& e : kTypes) {
    if (ExtensionEquals(lower.c_str(), e.extension)) {
      return e.type;
    }
  }
  return 0;
}

void BuildImageGrid(const char16_t* folder) {
  WideString source, grid;
  JoinPath(source, folder, u"image", true);
  JoinPath(grid, folder, u"imagegrid", false);
  if (PathIsDirectory(grid.GetBuffer())) {
    DeleteTree(grid.GetBuffer(), true);
  }
  CreateFolder(grid.GetBuffer());
  FileNameList files;
  int n = ListFiles(source.GetBuffer(), files);
  for (int i = 0; i < n; ++i) {
    WideString name = files.GetName(i);
    WideString ext = files.GetExtension(i);
    int type = ImageTypeFromExtension(ext.IsEmpty() ? u"" : ext.GetBuffer() + 1);
    if (type == 0) {
      continue;
    }
    WideString picture;
    JoinPath(picture, source.GetBuffer(), name.GetBuffer(), false);
    BuildOne(picture, type, WideString(FormatWide(u"%s/%s", grid.GetBuffer(), name.GetBuffer())));
  }
}

void ImageGridList::Clear() {
  while (entries_) {
    ImageGridEntry* next = entries_->next;
    delete entries_;
    entries_ = next;
  }
}

int ImageGridList::GetCount() const {
  int n = 0;
  for (const ImageGridEntry* e = entries_; e; e = e->next) {
    ++n;
  }
  return n;
}

void ImageGridList::Refresh() {
  Clear();
  CFileInfoArray scan;
  scan.AddDir(storedFolder, WideString(u"*"), false, kSortPathAscending, true);
  for (const CFileInfo& info : scan) {
    if (info.IsDirectory() != foldersOnly) {
      continue;
    }
    // Nodes of the chain GetHead() hands out; Clear() frees them.
    entries_ = new ImageGridEntry{info.GetFilePath(), info.GetFileTitle(), 0, entries_};
  }
}

}  // namespace btd
