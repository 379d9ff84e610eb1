#include "platform/TiffTags.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstring>
#include <mutex>

namespace btd {

namespace {

constexpr tmsize_t kMaxTiffAllocation = tmsize_t{256} << 20;

// libtiff's messages go nowhere: the result tells the caller.
void Quiet(const char*, const char*, va_list) {}

size_t ElementSize(uint16_t type) {
  switch (type) {
    case TIFF_BYTE:
    case TIFF_ASCII:
    case TIFF_SBYTE:
    case TIFF_UNDEFINED:
      return 1;
    case TIFF_SHORT:
    case TIFF_SSHORT:
      return 2;
    case TIFF_LONG:
    case TIFF_SLONG:
    case TIFF_FLOAT:
    case TIFF_IFD:
      return 4;
    case TIFF_RATIONAL:
    case TIFF_SRATIONAL:
    case TIFF_DOUBLE:
    case TIFF_LONG8:
    case TIFF_SLONG8:
    case TIFF_IFD8:
      return 8;
    default:
      return 0;
  }
}

bool IsFloating(uint16_t type) {
  return type == TIFF_RATIONAL || type == TIFF_SRATIONAL || type == TIFF_FLOAT || type == TIFF_DOUBLE;
}

uint64_t Little(const uint8_t* p, size_t size) {
  uint64_t v = 0;
  for (size_t i = 0; i < size; ++i) {
    v |= uint64_t{p[i]} << (8 * i);
  }
  return v;
}

// Element i as a whole number (signed types sign-extended).
int64_t WholeAt(const TiffTag& t, uint32_t i) {
  const size_t size = ElementSize(t.type);
  const uint64_t v = Little(t.value.data() + i * size, size);
  switch (t.type) {
    case TIFF_SBYTE:
      return static_cast<int8_t>(v);
    case TIFF_SSHORT:
      return static_cast<int16_t>(v);
    case TIFF_SLONG:
      return static_cast<int32_t>(v);
    default:
      return static_cast<int64_t>(v);
  }
}

// Element i of a rational or floating type as a number; a zero denominator gives 0.
double NumberAt(const TiffTag& t, uint32_t i) {
  const uint8_t* p = t.value.data() + i * ElementSize(t.type);
  switch (t.type) {
    case TIFF_RATIONAL: {
      const uint32_t n = static_cast<uint32_t>(Little(p, 4)), d = static_cast<uint32_t>(Little(p + 4, 4));
      return d == 0 ? 0.0 : static_cast<double>(n) / d;
    }
    case TIFF_SRATIONAL: {
      const int32_t n = static_cast<int32_t>(Little(p, 4)), d = static_cast<int32_t>(Little(p + 4, 4));
      return d == 0 ? 0.0 : static_cast<double>(n) / d;
    }
    case TIFF_FLOAT: {
      const uint32_t bits = static_cast<uint32_t>(Little(p, 4));
      float f;
      std::memcpy(&f, &bits, sizeof f);
      return f;
    }
    case TIFF_DOUBLE: {
      const uint64_t bits = Little(p, 8);
      double d;
      std::memcpy(&d, &bits, sizeof d);
      return d;
    }
    default:
      return static_cast<double>(WholeAt(t, i));
  }
}

// One tag into the current directory in the form libtiff keeps the field in; false when the
// directory has no such field or the value does not fit it.
bool SetTag(TIFF* tif, const TiffTag& t) {
  const size_t size = ElementSize(t.type);
  if (size == 0 || t.count == 0 || t.value.size() != size * t.count) {
    return false;
  }
  const TIFFField* field = TIFFFindField(tif, t.tag, TIFF_ANY);
  if (field == nullptr) {
    return false;
  }
  const TIFFDataType fieldType = TIFFFieldDataType(field);
  if (fieldType == TIFF_ASCII || t.type == TIFF_ASCII) {
    if (fieldType != TIFF_ASCII || t.type != TIFF_ASCII) {
      return false;
    }
    std::string text(t.value.begin(), t.value.end());
    text.resize(std::strlen(text.c_str()));
    return TIFFSetField(tif, t.tag, text.c_str()) == 1;
  }
  const bool floating = IsFloating(static_cast<uint16_t>(fieldType));
  if (floating != IsFloating(t.type) || fieldType == TIFF_IFD || fieldType == TIFF_IFD8) {
    return false;
  }
  const int stored = TIFFFieldSetGetSize(field);
  if (stored != 1 && stored != 2 && stored != 4 && stored != 8) {
    return false;
  }
  std::vector<uint8_t> buffer(static_cast<size_t>(stored) * t.count);
  for (uint32_t i = 0; i < t.count; ++i) {
    uint8_t* out = buffer.data() + static_cast<size_t>(i) * stored;
    if (floating && stored == 4) {
      const float f = static_cast<float>(NumberAt(t, i));
      std::memcpy(out, &f, sizeof f);
    } else if (floating) {
      const double d = NumberAt(t, i);
      std::memcpy(out, &d, sizeof d);
    } else {
      const int64_t v = WholeAt(t, i);
      const uint8_t u8 = static_cast<uint8_t>(v);
      const uint16_t u16 = static_cast<uint16_t>(v);
      const uint32_t u32 = static_cast<uint32_t>(v);
      const uint64_t u64 = static_cast<uint64_t>(v);
      std::memcpy(out,
                  stored == 1   ? static_cast<const void*>(&u8)
                  : stored == 2 ? static_cast<const void*>(&u16)
                  : stored == 4 ? static_cast<const void*>(&u32)
                                : static_cast<const void*>(&u64),
                  static_cast<size_t>(stored));
    }
  }
  if (TIFFFieldPassCount(field)) {
    if (TIFFFieldSetGetCountSize(field) == 2) {
      return t.count <= 0xFFFF && TIFFSetField(tif, t.tag, static_cast<int>(t.count), buffer.data()) == 1;
    }
    return TIFFSetField(tif, t.tag, t.count, buffer.data()) == 1;
  }
  const int fixed = TIFFFieldWriteCount(field);
  if (fixed == 1) {
    // A single value goes by value, promoted as a variable argument is.
    if (floating) {
      return TIFFSetField(tif, t.tag, NumberAt(t, 0)) == 1;
    }
    if (stored == 8) {
      return TIFFSetField(tif, t.tag, static_cast<uint64_t>(WholeAt(t, 0))) == 1;
    }
    return TIFFSetField(tif, t.tag, static_cast<uint32_t>(WholeAt(t, 0))) == 1;
  }
  if (fixed > 1 && static_cast<uint32_t>(fixed) == t.count) {
    return TIFFSetField(tif, t.tag, buffer.data()) == 1;
  }
  return false;
}

// A custom directory of the tags appended to the file; its offset, or 0 when it was not written.
uint64_t WriteDirectory(TIFF* tif, const std::vector<TiffTag>& tags, int (*create)(TIFF*)) {
  if (tags.empty() || create(tif) != 0) {
    return 0;
  }
  int set = 0;
  for (const TiffTag& t : tags) {
    set += SetTag(tif, t) ? 1 : 0;
  }
  uint64_t offset = 0;
  if (set == 0 || !TIFFWriteCustomDirectory(tif, &offset)) {
    return 0;
  }
  return offset;
}

}  // namespace

bool WriteTiffTags(const std::string& path, const TiffTagSet& tags) {
  // libtiff's handlers are process-wide.
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  const TIFFErrorHandler oldError = TIFFSetErrorHandler(Quiet);
  const TIFFErrorHandler oldWarning = TIFFSetWarningHandler(Quiet);
  bool ok = false;
  // The file's directories come from a photo the user chose: a crafted count must not make libtiff
  // ask for gigabytes. No directory of a real photo comes near the cap.
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options) {
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxTiffAllocation);
  }
  TIFF* opened = options ? TIFFOpenExt(path.c_str(), "r+", options) : nullptr;
  if (options) {
    TIFFOpenOptionsFree(options);
  }
  if (TIFF* tif = opened) {
    const uint64_t exif = WriteDirectory(tif, tags.exif, TIFFCreateEXIFDirectory);
    const uint64_t gps = WriteDirectory(tif, tags.gps, TIFFCreateGPSDirectory);
    ok = (exif != 0 || tags.exif.empty()) && (gps != 0 || tags.gps.empty()) && TIFFSetDirectory(tif, 0) == 1;
    if (ok) {
      for (const TiffTag& t : tags.ifd0) {
        SetTag(tif, t);
      }
      if (exif != 0) {
        ok = TIFFSetField(tif, TIFFTAG_EXIFIFD, exif) == 1;
      }
      if (gps != 0) {
        ok = ok && TIFFSetField(tif, TIFFTAG_GPSIFD, gps) == 1;
      }
      ok = ok && TIFFRewriteDirectory(tif) == 1 && TIFFFlush(tif) == 1;
    }
    // Close flushes what is still buffered.
    TIFFClose(tif);
  }
  TIFFSetErrorHandler(oldError);
  TIFFSetWarningHandler(oldWarning);
  return ok;
}

}  // namespace btd
