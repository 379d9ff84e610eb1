/*
 * Reads camera time, position and exposure data from a picture, writes time and GPS changes back
 * into it, and derives turned, stamped and resized pictures from it. Pixels are loaded from a
 * working file, which is the photo itself until a turn replaces it with a scratch copy, while the
 * tags of stamped and resized output come from the photo. Time, GPS and rotation can each go
 * through an in-process EXIF layer or through the external exiftool, with the second route tried
 * when the first fails. Results are built in a temporary or sibling file and then put in place,
 * and members change after the write succeeds, so object and file stay in step. The constructor
 * has to find a valid time before it takes a file object or turns the picture.
 */
#include "web/CPhoto.h"

#include <stdio.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/Format.h"
#include "base/GpsTime.h"
#include "base/NativePath.h"
#include "base/ShellFileOps.h"
#include "platform/NamedFile.h"
#include "platform/TiffTags.h"
#include "store/FileD.h"
#include "store/ProjectMgr.h"
#include "web/ExifProperties.h"
#include "web/ExifTextRecord.h"
#include "web/MediaItem.h"
#include "web/PhotoFiles.h"
#include "web/PhotoPoiValues.h"

namespace btd {

namespace {

// Goes to the JPEG writers as the encoder quality; calls that may write either kind pass it for
// TIFF as well.
constexpr int kQuality = 100;

enum class PictureKind { kNone, kJpeg, kTiff, kPng };

// Judges by content, not by name. Each test checks the size before it indexes, so an empty or very
// short buffer ends as kNone.
PictureKind KindOf(const std::vector<uint8_t>& b) {
  if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) {
    return PictureKind::kJpeg;
  }
  // The number 42 is stored in the file's own byte order: low byte first after "II", high byte
  // first after "MM".
  if (b.size() >= 4 && ((b[0] == 'I' && b[1] == 'I' && b[2] == 42 && b[3] == 0) ||
                        (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && b[3] == 42))) {
    return PictureKind::kTiff;
  }
  // Four bytes would identify the signature, but 24 are required because PictureSize then reads
  // the width and height up to b[23] without another check.
  if (b.size() >= 24 && b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G') {
    return PictureKind::kPng;
  }
  return PictureKind::kNone;
}

// The picture's size from its header; false when it is not a picture of a known kind.
bool PictureSize(const std::vector<uint8_t>& b, int* w, int* h) {
  switch (KindOf(b)) {
    case PictureKind::kJpeg:
      return ReadJpegSize(b.data(), b.size(), w, h);
    case PictureKind::kPng: {
      // PNG keeps the width at offset 16 and the height at 20, both big-endian: bytes 00 00 0F A0
      // give 0x0FA0 = 4000.
      const uint32_t pw = uint32_t{b[16]} << 24 | uint32_t{b[17]} << 16 | uint32_t{b[18]} << 8 | b[19];
      const uint32_t ph = uint32_t{b[20]} << 24 | uint32_t{b[21]} << 16 | uint32_t{b[22]} << 8 | b[23];
      // Zero would break later ratio calculations, and a value above 0x7FFFFFFF would turn
      // negative in the cast to int.
      if (pw == 0 || ph == 0 || pw > 0x7FFFFFFF || ph > 0x7FFFFFFF) {
        return false;
      }
      *w = static_cast<int>(pw);
      *h = static_cast<int>(ph);
      return true;
    }
    case PictureKind::kTiff: {
      // TIFF has no fixed place for its size, so the directory must be parsed and both dimension
      // tags found.
      ExifProperties p;
      uint32_t pw = 0, ph = 0;
      if (!p.ParseTiff(b.data(), b.size()) || !p.GetUnsigned(kIfd0, kTagImageWidth, 0, &pw) ||
          !p.GetUnsigned(kIfd0, kTagImageLength, 0, &ph) || pw == 0 || ph == 0 || pw > 0x7FFFFFFF || ph > 0x7FFFFFFF) {
        return false;
      }
      *w = static_cast<int>(pw);
      *h = static_cast<int>(ph);
      return true;
    }
    default:
      return false;
  }
}

// The kind of a file by its first bytes.
PictureKind FileKind(const std::u16string& path) {
  // 24 bytes is the longest prefix KindOf asks for, so the rest of the file need not be read.
  std::vector<uint8_t> head(24);
  FILE* f = OpenNamedFile(NativePath(path));
  if (f == nullptr) {
    return PictureKind::kNone;
  }
  // Shrinking to the count actually read makes a short file fail KindOf's size checks instead of
  // being judged on the zero filling.
  head.resize(std::fread(head.data(), 1, head.size(), f));
  std::fclose(f);
  return KindOf(head);
}

// The picture kind a written file takes: the one its name says, else the source's.
PictureKind TargetKind(const std::u16string& target, PictureKind source) {
  // Lower-cases ASCII letters only, which is enough for the four names compared: "P1.JPG" gives
  // kJpeg. Any other extension, "png" included, falls through to the source's kind.
  std::u16string ext = PathExtension(target);
  for (char16_t& c : ext) {
    if (c >= u'A' && c <= u'Z') {
      c = static_cast<char16_t>(c - u'A' + u'a');
    }
  }
  if (ext == u"jpg" || ext == u"jpeg") {
    return PictureKind::kJpeg;
  }
  if (ext == u"tif" || ext == u"tiff") {
    return PictureKind::kTiff;
  }
  return source;
}

// A TIFF file's IFD0 holds the layout of its own pixels too; only the descriptive tags travel.
bool DescriptiveIfd0Tag(uint16_t tag) {
  switch (tag) {
    case 270:  // ImageDescription
    case kTagMake:
    case kTagModel:
    case kTagOrientation:
    case 282:    // XResolution
    case 283:    // YResolution
    case 296:    // ResolutionUnit
    case 305:    // Software
    case 306:    // DateTime
    case 315:    // Artist
    case 33432:  // Copyright
      return true;
    default:
      return false;
  }
}

// The EXIF properties of a JPEG or TIFF file's bytes, as a JPEG's APP1 may carry them.
bool ParsePhotoTags(const std::vector<uint8_t>& bytes, ExifProperties* props) {
  switch (KindOf(bytes)) {
    case PictureKind::kJpeg:
      // The parse result is not used: a JPEG counts as readable whatever ParseJpeg reports, so a
      // picture without EXIF can still be loaded.
      props->ParseJpeg(bytes.data(), bytes.size());
      return true;
    case PictureKind::kTiff: {
      ExifProperties all;
      all.ParseTiff(bytes.data(), bytes.size());
      for (const ExifProperty& item : all.Items()) {
        // The filter applies to IFD0 alone; items of the other directories are taken as they are.
        // Without it, tags describing the TIFF's strips and size would end up in a JPEG's APP1.
        if (item.ifd != kIfd0 || DescriptiveIfd0Tag(item.tag)) {
          props->Set(item);
        }
      }
      return true;
    }
    default:
      return false;
  }
}

// The tags a TIFF file takes of the properties: its EXIF and GPS directories and, with ifd0, the
// descriptive tags of IFD0 (a TIFF's own layout tags are its writer's).
TiffTagSet TiffTagsOf(const ExifProperties& props, bool ifd0) {
  // Items of directories other than IFD0, EXIF and GPS are dropped. Pass ifd0 = false when the
  // target already has its own IFD0 texts, and true for a newly made TIFF that has none.
  TiffTagSet set;
  for (const ExifProperty& item : props.Items()) {
    const TiffTag tag{item.tag, item.type, item.count, item.value};
    if (item.ifd == kIfdExif) {
      set.exif.push_back(tag);
    } else if (item.ifd == kIfdGps) {
      set.gps.push_back(tag);
    } else if (item.ifd == kIfd0 && ifd0 && DescriptiveIfd0Tag(item.tag)) {
      set.ifd0.push_back(tag);
    }
  }
  return set;
}

// Latin-1 codes equal the first 256 Unicode values, so each byte becomes one unit. Reading it as
// unsigned char matters: 0xE9 must give U+00E9, not a sign-extended 0xFFE9.
std::u16string Latin1(const std::string& s) {
  std::u16string out;
  for (unsigned char c : s) {
    out.push_back(c);
  }
  // Trailing blanks pad many camera texts.
  while (!out.empty() && out.back() == u' ') {
    out.pop_back();
  }
  return out;
}

// Turns ticks into whole Unix seconds; the fraction of a second is lost. Both quotients become
// signed before the subtraction, so a time before the Unix epoch gives a negative number rather
// than a huge one.
bool ExifFields(uint64_t ticks, TimeFields* tf) {
  const int64_t seconds =
      static_cast<int64_t>(ticks / kTicksPerSecond) - static_cast<int64_t>(kUnixEpochTicks / kTicksPerSecond);
  return GmTime64(seconds, tf);
}

// An EXIF number cut to a whole number; one that is not finite or does not fit an int is no value (0).
int WholeNumber(double value) {
  // The limits lie one beyond the int range because the cast cuts towards zero: 2147483647.9 still
  // fits as 2147483647. The test must come first, since casting a double that does not fit is
  // undefined.
  if (!std::isfinite(value) || value <= -2147483649.0 || value >= 2147483648.0) {
    return 0;
  }
  return static_cast<int>(value);
}

// EXIF separates the date parts with colons too, and the padding keeps the text at 19 characters
// for a four-digit year.
std::string ExifDateText(const TimeFields& tf) {
  return FormatNarrow("%.4d:%.2d:%.2d %.2d:%.2d:%.2d", tf.year, tf.month, tf.day, tf.hour, tf.minute, tf.second);
}

// Signed degrees of three rationals (degrees, minutes, seconds).
bool ReadDms(const ExifProperties& p, uint16_t tag, double* out) {
  // Only the degrees are required. The reads of minutes and seconds go unchecked, hence their
  // start at 0. Degrees 48, minutes 30 and seconds 36 give 48 + 0.5 + 0.01 = 48.51; callers apply
  // the sign from the S or W reference.
  double d = 0, m = 0, s = 0;
  if (!p.GetRational(kIfdGps, tag, 0, &d)) {
    return false;
  }
  p.GetRational(kIfdGps, tag, 1, &m);
  p.GetRational(kIfdGps, tag, 2, &s);
  *out = d + m / 60 + s / 3600;
  return true;
}

// Splits degrees into numerator and denominator pairs. The sign is dropped because EXIF rationals
// are unsigned, so the caller must store it in the reference tag. For -2.2578125: 2 degrees,
// 15.46875 minutes gives 15, and 0.46875 * 60 = 28.125 seconds gives 28125/1000.
std::vector<std::pair<uint32_t, uint32_t>> Dms(double value) {
  value = std::fabs(value);
  const uint32_t d = static_cast<uint32_t>(value);
  const double minutes = (value - d) * 60;
  const uint32_t m = static_cast<uint32_t>(minutes);
  // Seconds in thousandths: whole seconds alone would move the point by up to 30 m.
  const uint32_t ms = static_cast<uint32_t>((minutes - m) * 60 * 1000);
  return {{d, 1}, {m, 1}, {ms, 1000}};
}

// The exiftool write on a temp copy: done only when exiftool left its backup "<copy>_original".
bool ExiftoolWrite(const std::u16string& photoPath, std::vector<std::string> args) {
  // Works on a copy throughout; the photo itself is touched only by the final replacement, so a
  // failed run leaves it as it was.
  std::u16string temp, folder;
  if (!MakeTempPhotoCopy(photoPath, &temp, &folder)) {
    return false;
  }
  // The file to edit follows the tag assignments the caller supplied.
  args.push_back(NativePath(temp));
  const std::u16string backup = temp + u"_original";
  const bool ran = RunExiftool(args, folder);
  // A completed run alone does not prove that a tag was written. exiftool renames the input to the
  // backup name when it rewrites a file, so the backup is the evidence, and it has to be checked
  // before it is removed.
  const bool done = ran && FileExists(backup);
  RemoveFile(backup);
  if (!done) {
    RemoveFile(temp);
    return false;
  }
  return ReplaceFromTempCopy(temp, photoPath);
}

// The file's EXIF properties changed by edit, written back in place of the file: a JPEG with a new
// APP1 segment, a TIFF with new EXIF and GPS directories (its picture bytes stay as they are).
template <class Edit>
bool RewriteOwnExif(const std::u16string& path, Edit edit) {
  // The edit callback receives the parsed properties and changes them in memory; nothing is
  // written if reading, parsing or rebuilding fails.
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, &bytes)) {
    return false;
  }
  ExifProperties props;
  if (KindOf(bytes) == PictureKind::kTiff) {
    if (!props.ParseTiff(bytes.data(), bytes.size())) {
      return false;
    }
    edit(props);
    // IFD0 is left out, so an edit of an IFD0 property would not reach a TIFF through here. The
    // present callers change EXIF and GPS items only.
    const TiffTagSet tags = TiffTagsOf(props, false);
    return WriteFileAtomically(path, bytes, [&](const std::string& sibling) { return WriteTiffTags(sibling, tags); });
  }
  if (KindOf(bytes) != PictureKind::kJpeg) {
    return false;
  }
  // Unlike the TIFF branch, a failed parse does not stop here: a JPEG that had no EXIF gets its
  // first segment from the edit.
  props.ParseJpeg(bytes.data(), bytes.size());
  edit(props);
  const std::vector<uint8_t> app1 = props.BuildApp1();
  std::vector<uint8_t> out;
  // An empty segment means the properties could not be built into an APP1, and the file is then
  // left alone.
  if (app1.empty() || !ReplaceJpegApp1(bytes, app1, &out)) {
    return false;
  }
  return WriteFileAtomically(path, out);
}

// The picture of a JPEG file (decoded strictly) or a TIFF file (through Magick++) with its EXIF.
bool LoadPhotoWithExif(const std::u16string& path, RasterImage* image, ExifProperties* props,
                       PictureKind* kind = nullptr) {
  std::vector<uint8_t> bytes;
  // ParsePhotoTags refuses PNG, so a PNG may be a valid photo with a time and still fail to load
  // for a thumbnail, a turn or a stamp.
  if (!ReadWholeFile(path, &bytes) || !ParsePhotoTags(bytes, props)) {
    return false;
  }
  const PictureKind k = KindOf(bytes);
  if (kind != nullptr) {
    *kind = k;
  }
  if (k == PictureKind::kJpeg) {
    return image->LoadJpegStrict(FsPath(path));
  }
  return k == PictureKind::kTiff && image->Decode(bytes.data(), bytes.size(), kImageTypeTiff);
}

// Takes the properties by value, so setting the new pixel size does not alter the caller's set.
// Turned and resized pictures need this, as the source's dimensions no longer apply.
bool SaveWithExif(const RasterImage& image, const std::u16string& target, ExifProperties props) {
  props.SetLong(kIfdExif, kTagPixelXDimension, static_cast<uint32_t>(image.GetWidth()));
  props.SetLong(kIfdExif, kTagPixelYDimension, static_cast<uint32_t>(image.GetHeight()));
  return image.SaveJpegWithApp1(FsPath(target), kQuality, props.BuildApp1());
}

// All tags of the photo copied by exiftool onto a picture made of it, whose pixels are upright; true
// when exiftool wrote them.
bool CopyTagsFromPhoto(const std::u16string& photoPath, const std::u16string& picture) {
  // The tags come from a copy of a name we chose: exiftool reads '%' codes in a source file name.
  std::u16string source, folder;
  if (!MakeTempPhotoCopy(photoPath, &source, &folder)) {
    return false;
  }
  // The orientation is set to 1 along with the copying, since the photo's own value would describe
  // pixels that are no longer stored that way. The "#" makes exiftool take the number itself
  // rather than a descriptive text. The backup beside the picture again shows that something was
  // written.
  const bool ok =
      RunExiftool({"-TagsFromFile", NativePath(source), "-all:all", "-Orientation#=1", NativePath(picture)}, folder) &&
      FileExists(picture + u"_original");
  // Both leftovers go whether or not the run succeeded; the picture itself stays for the caller to
  // keep or delete.
  RemoveFile(picture + u"_original");
  RemoveFile(source);
  return ok;
}

// A TIFF of the picture with the tags, made in the scratch folder and put in place of the target
// whole; false (the target as it was) when the picture or its tags cannot be written.
bool SaveTiffWithExif(const RasterImage& image, const std::u16string& target, ExifProperties props,
                      const std::u16string& photoPath) {
  props.SetLong(kIfdExif, kTagPixelXDimension, static_cast<uint32_t>(image.GetWidth()));
  props.SetLong(kIfdExif, kTagPixelYDimension, static_cast<uint32_t>(image.GetHeight()));
  std::u16string made;
  if (!NewScratchFile(u".tif", &made)) {
    return false;
  }
  // The pixels must be saved first, because WriteTiffTags adds to an existing TIFF. IFD0 texts are
  // included here, as the new file has none of the photo's.
  if (!image.Save(FsPath(made), kImageTypeTiff) || !WriteTiffTags(NativePath(made), TiffTagsOf(props, true))) {
    RemoveFile(made);
    return false;
  }
  // exiftool carries over what our own layer leaves out (maker notes); without it our tags stay.
  CopyTagsFromPhoto(photoPath, made);
  return ReplaceFromTempCopy(made, target);
}

// The picture written in the target's kind, with the tags.
bool SavePhotoPicture(const RasterImage& image, const std::u16string& target, PictureKind kind,
                      const ExifProperties& props, const std::u16string& photoPath) {
  // Kinds other than JPEG and TIFF return false without touching the target.
  if (kind == PictureKind::kJpeg) {
    return SaveWithExif(image, target, props);
  }
  return kind == PictureKind::kTiff && SaveTiffWithExif(image, target, props, photoPath);
}

}  // namespace

CPhoto::CPhoto(const std::u16string& path, int timeOffset, int displayOffset, FileD* file)
    : path_(path),
      working_(path),
      fileName_(PathFileName(path)),
      timeOffset_(timeOffset),
      displayOffset_(displayOffset) {
  // The exiftool reader runs only when the own one fails, which includes a picture whose date is
  // missing or does not parse.
  valid_ = ReadOwnExif() || ReadExiftoolExif();
  if (!valid_) {
    return;
  }
  // Assigned after the validity check, so an invalid photo never holds a file object, even when
  // the caller passed one.
  file_ = file;
  if (file_ == nullptr) {
    file_ = CreatePhotoFile(GetProjectMgr()->project, fileName_.c_str(), path_.c_str(), 5, nullptr, nullptr);
  }
  if (file_ != nullptr) {
    // Gives the file object a pointer back to this photo, which is why the photo cannot be moved
    // or copied.
    file_->SetRuntimeData(this);
  }
  // Comes last because it needs the orientation and working file set above. A failed turn does not
  // make the photo invalid.
  AutoRotate();
}

CPhoto::~CPhoto() { DropWorkingCopy(); }

// Equal paths mean that there is no separate copy. The comparison is what keeps the user's photo
// from being deleted, and calling this twice does no harm.
void CPhoto::DropWorkingCopy() {
  if (working_ != path_) {
    RemoveFile(working_);
    working_ = path_;
  }
}

// Returns false before setting anything but time_ when the picture or its date is unusable, so the
// exiftool reader can start from the defaults. After the date is accepted, every other tag is
// optional.
bool CPhoto::ReadOwnExif() {
  std::vector<uint8_t> bytes;
  int w = 0, h = 0;
  if (!ReadWholeFile(path_, &bytes) || !PictureSize(bytes, &w, &h)) {
    return false;
  }
  ExifProperties p;
  if (KindOf(bytes) == PictureKind::kJpeg) {
    p.ParseJpeg(bytes.data(), bytes.size());
  } else if (KindOf(bytes) == PictureKind::kTiff) {
    p.ParseTiff(bytes.data(), bytes.size());
  }
  std::string text;
  // The date is looked for in the EXIF directory first and then in IFD0, since either may hold it.
  if (!p.GetAscii(kIfdExif, kTagDateTimeOriginal, &text) && !p.GetAscii(kIfd0, kTagDateTimeOriginal, &text)) {
    return false;
  }
  time_ = ParseExifDateTime(text);
  if (time_ == 0) {
    return false;
  }
  std::string ref;
  if (p.GetAscii(kIfdGps, kTagGpsLatitudeRef, &ref)) {
    double lat = 0, lon = 0;
    ReadDms(p, kTagGpsLatitude, &lat);
    ReadDms(p, kTagGpsLongitude, &lon);
    // The rationals hold magnitudes, so the hemisphere letter supplies the sign: 33.5 with "S"
    // becomes -33.5.
    if (ref == "S") {
      lat = -lat;
    }
    std::string lonRef;
    if (p.GetAscii(kIfdGps, kTagGpsLongitudeRef, &lonRef) && lonRef == "W") {
      lon = -lon;
    }
    // The current position and the file's own start out equal; SetPosition later changes the first
    // pair only.
    latitude_ = gpsLatitude_ = lat;
    longitude_ = gpsLongitude_ = lon;
    positionSet_ = hasGps_ = true;
  }
  uint32_t u = 0;
  double r = 0;
  // The tag is trusted only for pictures stored wider than high. A 4000x3000 picture tagged 6 gets
  // turned to 3000x4000, while a 3000x4000 one with the same tag keeps orientation 1 and is left
  // as it is.
  if (w > h && p.GetUnsigned(kIfd0, kTagOrientation, 0, &u)) {
    orientation_ = static_cast<int>(u);
  }
  if (p.GetAscii(kIfd0, kTagMake, &text)) {
    make_ = Latin1(text);
  }
  if (p.GetAscii(kIfd0, kTagModel, &text)) {
    model_ = Latin1(text);
  }
  if (p.GetUnsigned(kIfdExif, kTagFlash, 0, &u)) {
    // Tests the low two bits of the flash tag and ignores the rest: 25 & 3 = 1 gives true, 24 & 3
    // = 0 gives false.
    flash_ = (u & 3) != 0;
  }
  if (p.GetRational(kIfdExif, kTagFocalLength, 0, &r)) {
    focalLength_ = WholeNumber(r);
  }
  if (p.GetRational(kIfdExif, kTagExposureTime, 0, &r)) {
    exposure_ = ExposureValue(r);
  }
  if (p.GetRational(kIfdExif, kTagFNumber, 0, &r)) {
    // The fraction is cut, not rounded: an aperture of 2.8 is kept as 2.
    fNumber_ = WholeNumber(r);
  }
  if (p.GetUnsigned(kIfdExif, kTagIsoSpeed, 0, &u)) {
    iso_ = static_cast<int>(u);
  }
  if (p.GetRational(kIfdExif, kTagExposureBias, 0, &r)) {
    exposureBias_ = WholeNumber(r);
  }
  return true;
}

bool CPhoto::ReadExiftoolExif() {
  std::vector<uint8_t> bytes;
  int w = 0, h = 0;
  // The size is needed for the orientation rule, and the check also avoids starting exiftool for a
  // file that is no known picture.
  if (!ReadWholeFile(path_, &bytes) || !PictureSize(bytes, &w, &h)) {
    return false;
  }
  bytes.clear();
  std::u16string temp, folder;
  if (!MakeTempPhotoCopy(path_, &temp, &folder)) {
    return false;
  }
  // "-n" asks for plain numbers instead of descriptive texts, and "-w exif" sends the output to a
  // text file with that extension beside the copy. The run's result is not used; whether the
  // record can be read decides.
  RunExiftool({"-n", NativePath(temp), "-w", "exif"}, folder);
  RemoveFile(temp);
  ExifTextRecord rec;
  const bool read = rec.Read(temp);
  if (read) {
    // The output has the copy's name with its extension exchanged, "a.jpg" giving "a.exif".
    RemoveFile(temp.substr(0, temp.rfind(u'.')) + u".exif");
  }
  if (!read) {
    return false;
  }
  time_ = rec.time;
  if (rec.gpsPresent) {
    latitude_ = gpsLatitude_ = rec.latitude;
    longitude_ = gpsLongitude_ = rec.longitude;
    positionSet_ = hasGps_ = true;
  }
  // Same rule as in ReadOwnExif: an upright stored picture keeps orientation 1.
  if (w > h) {
    orientation_ = rec.orientation;
  }
  make_ = rec.make;
  model_ = rec.model;
  flash_ = rec.flash;
  focalLength_ = WholeNumber(rec.focalLength);
  exposure_ = rec.exposure;
  fNumber_ = WholeNumber(rec.fNumber);
  iso_ = rec.iso;
  exposureBias_ = WholeNumber(rec.exposureBias);
  return true;
}

// The shift is in the same ticks as time_ and may be negative. A result of 0 or less is refused,
// because 0 stands for no time.
bool CPhoto::ShiftTime(int64_t shift) {
  const int64_t t = static_cast<int64_t>(time_) + shift;
  if (t <= 0) {
    return false;
  }
  const uint64_t newTime = static_cast<uint64_t>(t);
  // Exiftool goes first, and exiftoolOnly_ bars the second route. time_ changes only after one of
  // them has written the file, so a failure leaves both at the old time.
  if (ShiftTimeExiftool(newTime) || (!exiftoolOnly_ && ShiftTimeOwn(newTime))) {
    time_ = newTime;
    return true;
  }
  return false;
}

bool CPhoto::ShiftTimeExiftool(uint64_t newTime) {
  TimeFields tf{};
  if (!ExifFields(newTime, &tf)) {
    return false;
  }
  return ExiftoolWrite(path_, {"-DateTimeOriginal=" + ExifDateText(tf)});
}

// Writes the same date text as the exiftool route, but by replacing the property in the file's
// EXIF directory.
bool CPhoto::ShiftTimeOwn(uint64_t newTime) {
  TimeFields tf{};
  if (!ExifFields(newTime, &tf)) {
    return false;
  }
  return RewriteOwnExif(path_,
                        [&](ExifProperties& p) { p.SetAscii(kIfdExif, kTagDateTimeOriginal, ExifDateText(tf)); });
}

// Changes memory only. The gps pair keeps what the file holds until WriteGps succeeds.
void CPhoto::SetPosition(double latitude, double longitude, double altitude) {
  latitude_ = latitude;
  longitude_ = longitude;
  altitude_ = altitude;
  positionSet_ = true;
  gpsDirty_ = true;
}

// The outputs are filled even when it returns false, then with the zero defaults, so callers must
// look at the result.
bool CPhoto::GetPosition(double* latitude, double* longitude, double* altitude) const {
  *latitude = latitude_;
  *longitude = longitude_;
  *altitude = altitude_;
  return positionSet_;
}

bool CPhoto::GetGpsPosition(double* latitude, double* longitude) const {
  *latitude = gpsLatitude_;
  *longitude = gpsLongitude_;
  return hasGps_;
}

// Nothing to write counts as success. After a failure gpsDirty_ stays set, so a later call tries
// again.
bool CPhoto::WriteGps() {
  if (!positionSet_ || !gpsDirty_) {
    return true;
  }
  if (WriteGpsExiftool() || (!exiftoolOnly_ && WriteGpsOwn())) {
    // The file now holds the new position, so GetGpsPosition has to report it too.
    gpsLatitude_ = latitude_;
    gpsLongitude_ = longitude_;
    hasGps_ = true;
    gpsDirty_ = false;
    return true;
  }
  return false;
}

bool CPhoto::WriteGpsExiftool() {
  // Signs go into the reference tags and magnitudes into the values: -33.5 becomes "S" and
  // 33.500000. A coordinate of exactly 0 takes "S" or "W", while an altitude of 0 counts as above
  // sea level.
  return ExiftoolWrite(path_, {"-GPSVersionID=2.2.0.0", std::string("-GPSLatitudeRef=") + (latitude_ > 0 ? "N" : "S"),
                               FormatNarrow("-GPSLatitude=%f", std::fabs(latitude_)),
                               std::string("-GPSLongitudeRef=") + (longitude_ > 0 ? "E" : "W"),
                               FormatNarrow("-GPSLongitude=%f", std::fabs(longitude_)),
                               std::string("-GPSAltitudeRef#=") + (altitude_ >= 0 ? "0" : "1"),
                               FormatNarrow("-GPSAltitude=%f", std::fabs(altitude_))});
}

// Follows the same sign rules as WriteGpsExiftool, so either route describes the same hemisphere.
bool CPhoto::WriteGpsOwn() {
  return RewriteOwnExif(path_, [&](ExifProperties& p) {
    p.SetBytes(kIfdGps, kTagGpsVersion, {2, 2, 0, 0});
    p.SetAscii(kIfdGps, kTagGpsLatitudeRef, latitude_ > 0 ? "N" : "S");
    p.SetRationals(kIfdGps, kTagGpsLatitude, Dms(latitude_));
    p.SetAscii(kIfdGps, kTagGpsLongitudeRef, longitude_ > 0 ? "E" : "W");
    p.SetRationals(kIfdGps, kTagGpsLongitude, Dms(longitude_));
    // EXIF 2.3 types the altitude reference as a BYTE: 0 above, 1 below sea level.
    p.SetBytes(kIfdGps, kTagGpsAltitudeRef, {static_cast<uint8_t>(altitude_ >= 0 ? 0 : 1)});
    // Whole metres over 1: 12.7 is stored as 12/1, whereas the exiftool route passes six decimals.
    p.SetRationals(kIfdGps, kTagGpsAltitude, {{static_cast<uint32_t>(std::fabs(altitude_)), 1}});
  });
}

// Here the own layer is tried first and exiftool second, the reverse of ShiftTime and WriteGps.
// The cached thumbnail shows the old working file, so it is dropped after a successful turn.
bool CPhoto::Rotate(int code) {
  if (code != kRotateClockwise && code != kRotateCounterClockwise) {
    return false;
  }
  const bool clockwise = code == kRotateClockwise;
  const bool ok = (!exiftoolOnly_ && RotateOwn(clockwise)) || RotateWithExiftool(clockwise);
  if (ok) {
    thumbnail_.reset();
  }
  return ok;
}

bool CPhoto::RotateOwn(bool clockwise) {
  RasterImage image;
  ExifProperties props;
  PictureKind kind = PictureKind::kNone;
  // Starts from the working file, so turns add up: two clockwise calls give 180 degrees.
  if (!LoadPhotoWithExif(working_, &image, &props, &kind) || !image.Rotate90(clockwise)) {
    return false;
  }
  std::u16string turned;
  if (!NewScratchFile(kind == PictureKind::kTiff ? u".r.tif" : u".r.jpg", &turned)) {
    return false;
  }
  // The pixels are upright now: a viewer must not turn them again. A turned TIFF goes without tags:
  // the pictures made of it take theirs from the photo.
  props.SetShort(kIfd0, kTagOrientation, 1);
  const bool saved =
      kind == PictureKind::kTiff ? image.Save(FsPath(turned), kImageTypeTiff) : SaveWithExif(image, turned, props);
  if (!saved) {
    RemoveFile(turned);
    DropWorkingCopy();
    return false;
  }
  // The previous copy is removed only after the new one is complete; its pixels are already in
  // memory by then.
  DropWorkingCopy();
  working_ = turned;
  orientation_ = 1;
  return true;
}

// Differs from RotateOwn in that the pixels are saved bare and exiftool must supply the tags. If
// it cannot, the new file is deleted and the current working file stays in use.
bool CPhoto::RotateWithExiftool(bool clockwise) {
  RasterImage image;
  ExifProperties ignored;
  PictureKind kind = PictureKind::kNone;
  if (!LoadPhotoWithExif(working_, &image, &ignored, &kind) || !image.Rotate90(clockwise)) {
    return false;
  }
  std::u16string turned;
  if (!NewScratchFile(kind == PictureKind::kTiff ? u".r.tif" : u".r.jpg", &turned)) {
    return false;
  }
  // The tags are taken from path_, not working_, because a turned TIFF made by RotateOwn carries
  // none.
  const bool ok = image.Save(FsPath(turned), kind == PictureKind::kTiff ? kImageTypeTiff : kImageTypeJpeg, kQuality) &&
                  CopyTagsFromPhoto(path_, turned);
  if (!ok) {
    RemoveFile(turned);
    return false;
  }
  DropWorkingCopy();
  working_ = turned;
  orientation_ = 1;
  return true;
}

// EXIF value 6 needs a clockwise quarter turn to look upright, 8 a counter-clockwise one; other
// values are left alone. A successful turn sets orientation_ to 1, so calling this again does
// nothing.
void CPhoto::AutoRotate() {
  if (orientation_ == 6) {
    Rotate(kRotateClockwise);
  } else if (orientation_ == 8) {
    Rotate(kRotateCounterClockwise);
  }
}

bool CPhoto::Stamp(bool withTime, bool withPosition) {
  std::string text;
  // Puts the gap between parts only, so a single part gets no leading blanks.
  auto join = [&](const std::string& part) { text += (text.empty() ? "" : "   ") + part; };
  if (withTime) {
    const std::u16string d = GetLocalDateText(), t = GetLocalTimeText();
    join(std::string(d.begin(), d.end()) + "  " + std::string(t.begin(), t.end()));
  }
  // A requested position is silently left out when none is known.
  if (withPosition && positionSet_) {
    join(FormatNarrow("lat:%f lon:%f", latitude_, longitude_));
  }
  RasterImage image;
  ExifProperties ignored;
  ExifProperties props;
  std::vector<uint8_t> bytes;
  PictureKind kind = PictureKind::kNone;
  // The working file is upright; the tags come from the photo itself.
  if (!LoadPhotoWithExif(working_, &image, &ignored, &kind) || !ReadWholeFile(path_, &bytes) ||
      !ParsePhotoTags(bytes, &props)) {
    return false;
  }
  props.SetShort(kIfd0, kTagOrientation, 1);
  // One step of text size for each full 240 pixels of height, and at least 1. A height of 3000
  // gives scale 12, so the text starts at x = 48 and y = 3000 - 132 = 2868.
  const int scale = std::max(1, image.GetHeight() / 240);
  image.DrawText(4 * scale, image.GetHeight() - 11 * scale, text.c_str(), scale, 255, 230, 0);
  // The stamped photo keeps the photo's own kind.
  const bool tiff = KindOf(bytes) == PictureKind::kTiff;
  std::u16string stamped;
  if (!NewScratchFile(tiff ? u".s.tif" : u".s.jpg", &stamped)) {
    return false;
  }
  if (tiff) {
    // Our own layer writes no TIFF tags: without exiftool's copy the photo would lose its time.
    if (!image.Save(FsPath(stamped), kImageTypeTiff) || !CopyTagsFromPhoto(path_, stamped)) {
      RemoveFile(stamped);
      return false;
    }
  } else {
    if (!SaveWithExif(image, stamped, props)) {
      RemoveFile(stamped);
      return false;
    }
    // exiftool carries over what our own layer leaves out (thumbnail, maker notes); without it the
    // tags written above stay.
    CopyTagsFromPhoto(path_, stamped);
  }
  // The first stamp keeps the untouched photo; stamping again never replaces that keeper.
  const std::u16string keeper = path_ + u"_original";
  const bool keep = !FileExists(keeper);
  // From here until the replacement there is no file under the photo's own name, which is why a
  // failed replacement must rename the keeper back.
  if (keep && ::rename(NativePath(path_).c_str(), NativePath(keeper).c_str()) != 0) {
    RemoveFile(stamped);
    return false;
  }
  if (!ReplaceFromTempCopy(stamped, path_)) {
    // When an older keeper existed the photo was not renamed, so there is nothing to undo.
    if (keep) {
      ::rename(NativePath(keeper).c_str(), NativePath(path_).c_str());
    }
    return false;
  }
  // The stamped photo is upright itself, so the turned copy is obsolete and path_ becomes the
  // working file again.
  DropWorkingCopy();
  orientation_ = 1;
  thumbnail_.reset();
  return true;
}

// The photo owns the returned image. It remains valid until a call with another height, a
// successful Rotate or Stamp, or the end of the photo. One height is cached at a time.
const RasterImage* CPhoto::GetThumbnail(int height) {
  if (thumbnail_ && thumbnailHeight_ == height) {
    return thumbnail_.get();
  }
  thumbnail_.reset();
  auto image = std::make_unique<RasterImage>();
  ExifProperties ignored;
  if (height <= 0 || !LoadPhotoWithExif(working_, image.get(), &ignored)) {
    return nullptr;
  }
  // Keeps the aspect ratio, with the product in 64 bits so that it cannot overflow an int: height
  // 120 of a 4000x3000 picture gives 120 * 4000 / 3000 = 160. Extremely narrow pictures still get
  // one pixel of width.
  const int64_t width = std::max<int64_t>(1, int64_t{height} * image->GetWidth() / image->GetHeight());
  if (width > 0x7FFFFFFF || !image->Resample(static_cast<int>(width), height)) {
    return nullptr;
  }
  // Stored only after the resize succeeded, so a failure leaves the cache empty and the next call
  // tries again.
  thumbnail_ = std::move(image);
  thumbnailHeight_ = height;
  return thumbnail_.get();
}

bool CPhoto::MakeThumbnail(const std::u16string& path) {
  const RasterImage* thumb = GetThumbnail(120);
  if (thumb == nullptr) {
    return false;
  }
  // When the name does not decide, the working file's first bytes do; a turned copy has the same
  // kind as its photo.
  const bool tiff = TargetKind(path, FileKind(working_)) == PictureKind::kTiff;
  return thumb->Save(FsPath(path), tiff ? kImageTypeTiff : kImageTypeJpeg, kQuality);
}

uint64_t CPhoto::GetCorrectedTime() const {
  // Signed arithmetic lets a negative minute offset move the time back.
  return static_cast<uint64_t>(static_cast<int64_t>(time_) + int64_t{timeOffset_} * kTicksPerMinute);
}

// Passes the difference of the two offsets in minutes: a time offset of 10 and a display offset of
// -120 give 130. GetLocalDateText must use the same difference, or date and time could disagree
// around midnight.
std::u16string CPhoto::GetLocalTimeText() const { return PhotoTimeText(time_, timeOffset_ - displayOffset_); }

std::u16string CPhoto::GetLocalDateText() const { return PhotoDateText(time_, timeOffset_ - displayOffset_); }

// Social ids are kept by the file object alone, so without one this reports failure.
bool CPhoto::SetSocialIds(const char16_t* id, const char16_t* source, const char16_t* thumbnail) {
  return file_ != nullptr && file_->SetSocialIds(id, source, thumbnail);
}

bool CPhoto::GetSocialIds(const char16_t** id, const char16_t** source, const char16_t** thumbnail) const {
  return file_ != nullptr && file_->GetSocialIds(id, source, thumbnail);
}

// Kept here as well as in the file object, so the caption is available even when there is no file
// object.
void CPhoto::SetCaption(const std::u16string& caption) {
  caption_ = caption;
  if (file_ != nullptr) {
    file_->SetUserText(caption_.c_str());
  }
}

void CPhoto::SetPoi(krnPOI_C* poi, bool manual) {
  // The POI and its manual mark are remembered even without a file object; only the stored links
  // are skipped then.
  poi_ = poi;
  manual_ = manual;
  if (file_ == nullptr) {
    return;
  }
  if (poi != nullptr) {
    file_->AttachTo(poi, true);
    if (manual) {
      MarkPoiManualBound(poi);
    }
  } else {
    file_->DetachFrom(nullptr);
  }
}

// The output is cleared first, so a missing photo or file object gives an empty name. Prefix "p"
// and id 42 give "p42.jpg"; a null prefix counts as empty.
void MakePhotoFileName(const CPhoto* photo, std::u16string* out, const char16_t* prefix) {
  out->clear();
  if (photo != nullptr && photo->GetFile() != nullptr) {
    *out = FormatWide(u"%s%d.jpg", prefix ? prefix : u"", photo->GetFile()->GetId());
  }
}

void MakePhotoFileName(const MediaItem* item, std::u16string* out, const char16_t* prefix) {
  out->clear();
  if (item != nullptr && item->GetFile() != nullptr) {
    *out = FormatWide(u"%s%d.jpg", prefix ? prefix : u"", item->GetFile()->GetId());
  }
}

bool SavePhotoImageFile(const CPhoto* photo, const std::u16string& target, int size) {
  return photo != nullptr && SavePhotoImageFileOf(photo->GetPath(), photo->GetWorkingFile(), target, size);
}

bool SavePhotoImageFileOf(const std::u16string& path, const std::u16string& workingFile, const std::u16string& target,
                          int size) {
  if (size < 0) {
    return false;
  }
  // Copies the photo, not the working file, so the pixels and the orientation tag stay as the
  // camera stored them.
  if (size == 0) {
    return CopyFiles(path.c_str(), target.c_str(), true);
  }
  RasterImage image;
  ExifProperties ignored;
  PictureKind kind = PictureKind::kNone;
  if (!LoadPhotoWithExif(workingFile, &image, &ignored, &kind)) {
    return false;
  }
  // The tags are the photo's; a working file other than the photo holds its pixels turned upright.
  ExifProperties props;
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, &bytes) || !ParsePhotoTags(bytes, &props)) {
    return false;
  }
  // A separate working file is already upright; keeping the photo's orientation value would make
  // viewers turn it a second time.
  if (workingFile != path) {
    props.SetShort(kIfd0, kTagOrientation, 1);
  }
  int w = image.GetWidth(), h = image.GetHeight();
  // Only the longer side is compared with size. With size 1024, 4000x3000 becomes 1024x768 and
  // 3000x4000 becomes 768x1024, while 800x600 passes both tests unchanged.
  if (w > h && w > size) {
    h = static_cast<int>(int64_t{size} * h / w);
    w = size;
  } else if (h > size) {
    w = static_cast<int>(int64_t{size} * w / h);
    h = size;
  }
  // The division can reach 0 for extreme shapes: 10000x5 at size 1000 gives a height of 1000 * 5 /
  // 10000 = 0, which is raised to 1.
  if (!image.Resample(std::max(w, 1), std::max(h, 1))) {
    return false;
  }
  return SavePhotoPicture(image, target, TargetKind(target, kind), props, path);
}

}  // namespace btd
