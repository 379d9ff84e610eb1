#include "platform/RasterImage.h"

#include <Magick++.h>
#include <jpeglib.h>
#include <png.h>
#include <setjmp.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>

#include "platform/AtomicFile.h"
#include "platform/NamedFile.h"

namespace btd {

namespace {

bool SizeOk(uint64_t w, uint64_t h) {
  return w > 0 && h > 0 && w <= 0x7FFFFFFF && h <= 0x7FFFFFFF && w * h <= RasterImage::kMaxPixels;
}

struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};

void JpegErrorExit(j_common_ptr cinfo) { longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }

// Counts the warnings (level -1: corrupt data, premature end) without printing them.
void JpegQuiet(j_common_ptr cinfo, int level) {
  if (level < 0) {
    cinfo->err->num_warnings++;
  }
}

bool ReadWholeFile(const std::filesystem::path& path, std::vector<uint8_t>* bytes) {
  std::FILE* in = OpenNamedFile(path.string());
  if (!in) {
    return false;
  }
  struct stat st {};
  bool ok = ::fstat(fileno(in), &st) == 0 && st.st_size > 0 &&
            static_cast<uintmax_t>(st.st_size) <= RasterImage::kMaxFileBytes;
  if (ok) {
    try {
      bytes->resize(static_cast<size_t>(st.st_size));
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  if (ok) {
    bytes->resize(std::fread(bytes->data(), 1, bytes->size(), in));
    ok = !bytes->empty();
  }
  std::fclose(in);
  return ok;
}

// ImageMagick's decoder of each picture type it reads for us.
const char* MagickCoder(int type) {
  switch (type) {
    case kImageTypeBmp:
      return "BMP";
    case kImageTypeGif:
      return "GIF";
    case kImageTypeIco:
      return "ICO";
    case kImageTypeTiff:
      return "TIFF";
    case kImageTypeTga:
      return "TGA";
    case kImageTypePcx:
      return "PCX";
    case kImageTypeWbmp:
      return "WBMP";
    case kImageTypeWmf:
      return "WMF";
    case kImageTypeJp2:
      return "JP2";  // tells a bare code stream from the file format by its signature
    case kImageTypeJpc:
      return "J2C";
    case kImageTypePgx:
      return "PGX";
    case kImageTypePnm:
      return "PNM";
    case kImageTypeSunRaster:
      return "SUN";
    default:
      return nullptr;
  }
}

void InitMagickOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    Magick::InitializeMagick(nullptr);
    // The same ceiling as the libjpeg and libpng roads, so a damaged header cannot ask for more;
    // no pixel cache on disk, so a picture beyond it fails instead of filling the disk.
    Magick::ResourceLimits::width(1u << 18);
    Magick::ResourceLimits::height(1u << 18);
    Magick::ResourceLimits::area(RasterImage::kMaxPixels);
    Magick::ResourceLimits::disk(0);
    Magick::ResourceLimits::listLength(64);
    Magick::ResourceLimits::thread(1);
  });
}

struct Weight {
  int index;
  float weight;
};

// For each target index the source indices and weights along one axis.
std::vector<std::vector<Weight>> AxisWeights(int from, int to) {
  std::vector<std::vector<Weight>> out(static_cast<size_t>(to));
  double scale = static_cast<double>(from) / to;
  for (int i = 0; i < to; ++i) {
    std::vector<Weight>& w = out[static_cast<size_t>(i)];
    if (scale >= 1.0) {
      double a = i * scale, b = (i + 1) * scale;
      for (int s = static_cast<int>(std::floor(a)); s < b && s < from; ++s) {
        double cover = std::min<double>(s + 1, b) - std::max<double>(s, a);
        if (cover > 0) {
          w.push_back({s, static_cast<float>(cover / scale)});
        }
      }
    } else {
      double c = (i + 0.5) * scale - 0.5;
      int s0 = static_cast<int>(std::floor(c));
      double f = c - s0;
      int lo = std::max(0, std::min(from - 1, s0));
      int hi = std::max(0, std::min(from - 1, s0 + 1));
      w.push_back({lo, static_cast<float>(1.0 - f)});
      w.push_back({hi, static_cast<float>(f)});
    }
  }
  return out;
}

}  // namespace

void RasterImage::Clear() {
  width_ = height_ = 0;
  std::vector<uint8_t>().swap(pixels_);
}

bool RasterImage::Create(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
  Clear();
  if (width <= 0 || height <= 0 || !SizeOk(static_cast<uint64_t>(width), static_cast<uint64_t>(height))) {
    return false;
  }
  try {
    pixels_.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  } catch (const std::bad_alloc&) {
    return false;
  }
  width_ = width;
  height_ = height;
  for (size_t i = 0; i < pixels_.size(); i += 3) {
    pixels_[i] = r;
    pixels_[i + 1] = g;
    pixels_[i + 2] = b;
  }
  return true;
}

void RasterImage::GetPixel(int x, int y, uint8_t* r, uint8_t* g, uint8_t* b) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) {
    *r = *g = *b = 0;
    return;
  }
  const uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 3];
  *r = p[0];
  *g = p[1];
  *b = p[2];
}

void RasterImage::SetPixel(int x, int y, uint8_t r, uint8_t g, uint8_t b) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) {
    return;
  }
  uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 3];
  p[0] = r;
  p[1] = g;
  p[2] = b;
}

bool RasterImage::Load(const std::filesystem::path& path, int type) {
  Clear();
  if (!CanLoad(type)) {
    return false;
  }
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, &bytes)) {
    return false;
  }
  return Decode(bytes.data(), bytes.size(), type);
}

bool RasterImage::Decode(const uint8_t* data, size_t size, int type) {
  Clear();
  if (!data || size == 0) {
    return false;
  }
  bool ok = false;
  if (type == kImageTypeJpeg) {
    ok = DecodeJpeg(data, size);
  } else if (type == kImageTypePng) {
    ok = DecodePng(data, size);
  } else if (CanLoad(type)) {
    ok = DecodeWithMagick(data, size, type);
  }
  if (!ok) {
    Clear();
  }
  return ok;
}

bool RasterImage::LoadJpegStrict(const std::filesystem::path& path) {
  Clear();
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, &bytes) || !DecodeJpeg(bytes.data(), bytes.size(), true)) {
    Clear();
    return false;
  }
  return true;
}

bool RasterImage::DecodeJpeg(const uint8_t* data, size_t size, bool strict) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegErrorExit;
  err.mgr.emit_message = JpegQuiet;
  // The jump back must not cross the construction of anything with a destructor: the row buffer
  // exists before setjmp.
  std::vector<uint8_t> row;
  std::vector<uint8_t>* volatile pixels = &pixels_;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    pixels->clear();
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  if (!SizeOk(cinfo.image_width, cinfo.image_height)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_start_decompress(&cinfo);
  int w = static_cast<int>(cinfo.output_width), h = static_cast<int>(cinfo.output_height);
  int comps = cinfo.output_components;
  try {
    pixels->resize(static_cast<size_t>(w) * h * 3);
    row.resize(static_cast<size_t>(w) * comps);
  } catch (const std::bad_alloc&) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  while (cinfo.output_scanline < cinfo.output_height) {
    size_t y = cinfo.output_scanline;
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&cinfo, rows, 1);
    uint8_t* out = pixels->data() + y * static_cast<size_t>(w) * 3;
    for (int x = 0; x < w; ++x) {
      const uint8_t* in = row.data() + static_cast<size_t>(x) * comps;
      if (cmyk) {
        // Adobe writes CMYK inverted: the values are already 255 - ink.
        int k = in[3];
        out[3 * x] = static_cast<uint8_t>(in[0] * k / 255);
        out[3 * x + 1] = static_cast<uint8_t>(in[1] * k / 255);
        out[3 * x + 2] = static_cast<uint8_t>(in[2] * k / 255);
      } else if (comps == 3) {
        out[3 * x] = in[0];
        out[3 * x + 1] = in[1];
        out[3 * x + 2] = in[2];
      } else {
        out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = in[0];
      }
    }
  }
  jpeg_finish_decompress(&cinfo);
  const long warnings = err.mgr.num_warnings;
  jpeg_destroy_decompress(&cinfo);
  if (strict && warnings > 0) {
    pixels->clear();
    return false;
  }
  width_ = w;
  height_ = h;
  return true;
}

bool RasterImage::DecodePng(const uint8_t* data, size_t size) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) {
    return false;
  }
  if (!SizeOk(image.width, image.height)) {
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_RGB;
  try {
    pixels_.resize(PNG_IMAGE_SIZE(image));
  } catch (const std::bad_alloc&) {
    png_image_free(&image);
    return false;
  }
  png_color white{255, 255, 255};
  if (!png_image_finish_read(&image, &white, pixels_.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  width_ = static_cast<int>(image.width);
  height_ = static_cast<int>(image.height);
  return true;
}

bool RasterImage::DecodeWithMagick(const uint8_t* data, size_t size, int type) {
  const char* coder = MagickCoder(type);
  if (!coder) {
    return false;
  }
  InitMagickOnce();
  try {
    Magick::Image image;
    image.quiet(true);  // warnings about odd but readable files are not failures
    // The coder is named, so the bytes never choose another one (a script or vector format).
    image.magick(coder);
    image.subRange(1);  // the first frame of an animation, icon set or multi-page file
    image.read(Magick::Blob(data, size));
    const size_t w = image.columns(), h = image.rows();
    if (!SizeOk(w, h)) {
      return false;
    }
    image.colorSpace(Magick::sRGBColorspace);
    // Transparent pixels lie over white, as with PNG.
    image.backgroundColor(Magick::Color("white"));
    image.alphaChannel(Magick::RemoveAlphaChannel);
    pixels_.resize(w * h * 3);
    image.write(0, 0, w, h, "RGB", Magick::CharPixel, pixels_.data());
    width_ = static_cast<int>(w);
    height_ = static_cast<int>(h);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool RasterImage::Save(const std::filesystem::path& path, int type, int quality) const {
  if (!IsValid()) {
    return false;
  }
  if (type == kImageTypeJpeg) {
    return SaveJpeg(path, quality);
  }
  if (type == kImageTypePng) {
    return SavePng(path);
  }
  if (type == kImageTypeTiff) {
    return SaveTiff(path);
  }
  return false;
}

bool RasterImage::SaveJpegWithApp1(const std::filesystem::path& path, int quality,
                                   const std::vector<uint8_t>& app1) const {
  return IsValid() && SaveJpeg(path, quality, &app1);
}

bool RasterImage::SaveJpeg(const std::filesystem::path& path, int quality, const std::vector<uint8_t>* app1) const {
  // Compressed in memory, then replacing the file whole: a failure leaves a file standing there.
  // Kept off the stack: libjpeg fills them, and they are read after a long jump.
  struct Output {
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
  };
  const std::unique_ptr<Output> out = std::make_unique<Output>();
  jpeg_compress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegErrorExit;
  err.mgr.emit_message = JpegQuiet;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(out->buffer);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &out->buffer, &out->size);
  cinfo.image_width = static_cast<JDIMENSION>(width_);
  cinfo.image_height = static_cast<JDIMENSION>(height_);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality < 1 ? 1 : (quality > 100 ? 100 : quality), TRUE);
  const bool withApp1 = app1 != nullptr && !app1->empty() && app1->size() <= 65533;
  if (withApp1) {
    // EXIF files carry APP1 in place of the JFIF header.
    cinfo.write_JFIF_header = FALSE;
  }
  jpeg_start_compress(&cinfo, TRUE);
  if (withApp1) {
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, app1->data(), static_cast<unsigned int>(app1->size()));
  }
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW rows[1] = {const_cast<JSAMPLE*>(pixels_.data() + static_cast<size_t>(cinfo.next_scanline) * width_ * 3)};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  const bool ok =
      ReplaceFileAtomically(path.native(), std::string_view(reinterpret_cast<const char*>(out->buffer), out->size));
  std::free(out->buffer);
  return ok;
}

bool RasterImage::SavePng(const std::filesystem::path& path) const {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width_);
  image.height = static_cast<png_uint_32>(height_);
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  std::vector<char> bytes;
  bool ok = png_image_write_to_memory(&image, nullptr, &size, 0, pixels_.data(), 0, nullptr) != 0;
  if (ok) {
    bytes.resize(size);
    ok = png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels_.data(), 0, nullptr) != 0;
  }
  png_image_free(&image);
  return ok && ReplaceFileAtomically(path.native(), std::string_view(bytes.data(), size));
}

bool RasterImage::SaveTiff(const std::filesystem::path& path) const {
  InitMagickOnce();
  Magick::Blob blob;
  try {
    Magick::Image image(static_cast<size_t>(width_), static_cast<size_t>(height_), "RGB", Magick::CharPixel,
                        pixels_.data());
    image.quiet(true);
    image.magick("TIFF");
    image.depth(8);
    image.compressType(Magick::LZWCompression);
    image.write(&blob);
  } catch (const std::exception&) {
    return false;
  }
  // Written by us, not by the library: a file name never reaches its format or path syntax.
  return ReplaceFileAtomically(path.native(), std::string_view(static_cast<const char*>(blob.data()), blob.length()));
}

bool RasterImage::Rotate90(bool clockwise) {
  if (!IsValid()) {
    return false;
  }
  std::vector<uint8_t> out;
  try {
    out.resize(pixels_.size());
  } catch (const std::bad_alloc&) {
    return false;
  }
  const int w = width_, h = height_;  // the turned picture is h wide and w high
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int nx = clockwise ? h - 1 - y : y;
      const int ny = clockwise ? x : w - 1 - x;
      const uint8_t* s = &pixels_[(static_cast<size_t>(y) * w + x) * 3];
      uint8_t* d = &out[(static_cast<size_t>(ny) * h + nx) * 3];
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
    }
  }
  pixels_.swap(out);
  width_ = h;
  height_ = w;
  return true;
}

RasterImage RasterImage::Crop(int left, int top, int right, int bottom) const {
  RasterImage out;
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, width_);
  bottom = std::min(bottom, height_);
  if (right <= left || bottom <= top || !out.Create(right - left, bottom - top)) {
    return out;
  }
  size_t rowBytes = static_cast<size_t>(right - left) * 3;
  for (int y = top; y < bottom; ++y) {
    const uint8_t* src = &pixels_[(static_cast<size_t>(y) * width_ + left) * 3];
    std::copy(src, src + rowBytes, &out.pixels_[static_cast<size_t>(y - top) * rowBytes]);
  }
  return out;
}

bool RasterImage::Resample(int width, int height) {
  if (!IsValid() || width <= 0 || height <= 0 || !SizeOk(static_cast<uint64_t>(width), static_cast<uint64_t>(height))) {
    return false;
  }
  if (width == width_ && height == height_) {
    return true;
  }
  std::vector<std::vector<Weight>> wx = AxisWeights(width_, width), wy = AxisWeights(height_, height);
  std::vector<float> rows;
  std::vector<uint8_t> out;
  try {
    rows.resize(static_cast<size_t>(width) * height_ * 3);  // horizontal pass
    out.resize(static_cast<size_t>(width) * height * 3);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (int y = 0; y < height_; ++y) {
    const uint8_t* src = &pixels_[static_cast<size_t>(y) * width_ * 3];
    float* dst = &rows[static_cast<size_t>(y) * width * 3];
    for (int x = 0; x < width; ++x) {
      float r = 0, g = 0, b = 0;
      for (const Weight& w : wx[static_cast<size_t>(x)]) {
        const uint8_t* p = src + static_cast<size_t>(w.index) * 3;
        r += w.weight * p[0];
        g += w.weight * p[1];
        b += w.weight * p[2];
      }
      dst[3 * x] = r;
      dst[3 * x + 1] = g;
      dst[3 * x + 2] = b;
    }
  }
  for (int y = 0; y < height; ++y) {
    uint8_t* dst = &out[static_cast<size_t>(y) * width * 3];
    for (int x = 0; x < width * 3; ++x) {
      float v = 0;
      for (const Weight& w : wy[static_cast<size_t>(y)]) {
        v += w.weight * rows[static_cast<size_t>(w.index) * width * 3 + x];
      }
      dst[x] = static_cast<uint8_t>(std::lround(std::min(255.0f, std::max(0.0f, v))));
    }
  }
  pixels_.swap(out);
  width_ = width;
  height_ = height;
  return true;
}

}  // namespace btd
