#include "web/ExifProperties.h"

#include <algorithm>
#include <cstring>

namespace btd {

namespace {

constexpr uint16_t kTagExifPointer = 0x8769;
constexpr uint16_t kTagGpsPointer = 0x8825;
constexpr uint16_t kTagInteropPointer = 0xA005;
constexpr size_t kMaxEntries = 1024;  // entries of one directory
constexpr size_t kMaxApp1 = 65533;    // payload of one JPEG segment
const uint8_t kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};

uint16_t Read16(const uint8_t* p, bool big) {
  return big ? static_cast<uint16_t>(p[0] << 8 | p[1]) : static_cast<uint16_t>(p[1] << 8 | p[0]);
}

uint32_t Read32(const uint8_t* p, bool big) {
  return big ? (uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3])
             : (uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
}

void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
}

void Poke32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    out[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
}

// The swap unit of a type: rationals swap each 4-byte half.
size_t SwapUnit(uint16_t type) {
  switch (type) {
    case 3:
    case 8:
      return 2;
    case 4:
    case 9:
    case 11:
    case 5:
    case 10:
      return 4;
    case 12:
      return 8;
    default:
      return 1;
  }
}

// Calls visit(marker, offset, length) for each segment before the scan until it answers false; the
// offset of the scan's marker, or 0 when the file is not a JPEG or a segment runs past the end.
template <class Visit>
size_t WalkJpegSegments(const uint8_t* data, size_t size, Visit visit) {
  if (data == nullptr || size < 4 || data[0] != 0xFF || data[1] != 0xD8) {
    return 0;
  }
  size_t at = 2;
  while (at + 4 <= size) {
    if (data[at] != 0xFF) {
      return 0;
    }
    const uint8_t marker = data[at + 1];
    if (marker == 0xFF) {
      ++at;  // fill byte
      continue;
    }
    if (marker == 0xDA) {
      return at;
    }
    if (marker == 0xD9) {
      return 0;
    }
    const size_t len = static_cast<size_t>(data[at + 2]) << 8 | data[at + 3];
    if (len < 2 || size - at - 2 < len) {
      return 0;
    }
    if (!visit(marker, at, len)) {
      return 0;
    }
    at += 2 + len;
  }
  return 0;
}

bool IsPointer(uint16_t tag) { return tag == kTagExifPointer || tag == kTagGpsPointer || tag == kTagInteropPointer; }

}  // namespace

size_t ExifTypeSize(uint16_t type) {
  switch (type) {
    case 1:
    case 2:
    case 6:
    case 7:
      return 1;
    case 3:
    case 8:
      return 2;
    case 4:
    case 9:
    case 11:
      return 4;
    case 5:
    case 10:
    case 12:
      return 8;
    default:
      return 0;
  }
}

bool ExifProperties::ParseTiff(const uint8_t* data, size_t size) {
  items_.clear();
  if (data == nullptr || size < 8) {
    return false;
  }
  bool big;
  if (data[0] == 'I' && data[1] == 'I') {
    big = false;
  } else if (data[0] == 'M' && data[1] == 'M') {
    big = true;
  } else {
    return false;
  }
  if (Read16(data + 2, big) != 42) {
    return false;
  }
  std::vector<uint32_t> seen;
  ParseIfd(data, size, big, Read32(data + 4, big), kIfd0, 0, seen);
  return true;
}

void ExifProperties::ParseIfd(const uint8_t* data, size_t size, bool big, uint32_t offset, uint8_t ifd, int depth,
                              std::vector<uint32_t>& seen) {
  // A directory is read once: a loop of pointers ends here.
  if (depth > 3 || offset < 8 || offset > size || size - offset < 2 ||
      std::find(seen.begin(), seen.end(), offset) != seen.end()) {
    return;
  }
  seen.push_back(offset);
  const size_t entries = Read16(data + offset, big);
  if (entries > kMaxEntries || (size - offset - 2) / 12 < entries) {
    return;
  }
  for (size_t i = 0; i < entries; ++i) {
    const uint8_t* e = data + offset + 2 + 12 * i;
    const uint16_t tag = Read16(e, big);
    const uint16_t type = Read16(e + 2, big);
    const uint32_t count = Read32(e + 4, big);
    // Type 13 (IFD, as libtiff writes the EXIF and GPS pointers) is taken for a pointer only.
    const size_t unit = type == 13 && IsPointer(tag) ? 4 : ExifTypeSize(type);
    if (unit == 0) {
      continue;
    }
    const uint64_t bytes = uint64_t{count} * unit;
    if (bytes > size) {
      continue;
    }
    const uint8_t* value;
    if (bytes <= 4) {
      value = e + 8;
    } else {
      const uint32_t at = Read32(e + 8, big);
      if (at > size || size - at < bytes) {
        continue;
      }
      value = data + at;
    }
    if (IsPointer(tag)) {
      if ((type == kExifLong || type == 13) && count == 1) {
        const uint8_t sub = tag == kTagExifPointer ? kIfdExif : (tag == kTagGpsPointer ? kIfdGps : kIfdInterop);
        ParseIfd(data, size, big, Read32(value, big), sub, depth + 1, seen);
      }
      continue;
    }
    ExifProperty p;
    p.ifd = ifd;
    p.tag = tag;
    p.type = type;
    p.count = count;
    p.value.assign(value, value + bytes);
    const size_t swap = SwapUnit(type);
    if (big && swap > 1) {
      for (size_t at = 0; at + swap <= p.value.size(); at += swap) {
        std::reverse(p.value.begin() + static_cast<ptrdiff_t>(at), p.value.begin() + static_cast<ptrdiff_t>(at + swap));
      }
    }
    Set(std::move(p));
  }
}

bool ExifProperties::ParseJpeg(const uint8_t* data, size_t size) {
  items_.clear();
  bool found = false;
  WalkJpegSegments(data, size, [&](uint8_t marker, size_t at, size_t len) {
    if (marker == 0xE1 && len >= 2 + 6 && std::memcmp(data + at + 4, kExifHeader, 6) == 0) {
      found = ParseTiff(data + at + 10, len - 8);
      return false;
    }
    return true;
  });
  return found;
}

const ExifProperty* ExifProperties::Find(uint8_t ifd, uint16_t tag) const {
  for (const ExifProperty& p : items_) {
    if (p.ifd == ifd && p.tag == tag) {
      return &p;
    }
  }
  return nullptr;
}

void ExifProperties::Set(ExifProperty item) {
  for (ExifProperty& p : items_) {
    if (p.ifd == item.ifd && p.tag == item.tag) {
      p = std::move(item);
      return;
    }
  }
  items_.push_back(std::move(item));
}

void ExifProperties::Remove(uint8_t ifd, uint16_t tag) {
  items_.erase(
      std::remove_if(items_.begin(), items_.end(), [&](const ExifProperty& p) { return p.ifd == ifd && p.tag == tag; }),
      items_.end());
}

bool ExifProperties::GetAscii(uint8_t ifd, uint16_t tag, std::string* out) const {
  const ExifProperty* p = Find(ifd, tag);
  if (p == nullptr || p->type != kExifAscii) {
    return false;
  }
  std::string s(p->value.begin(), p->value.end());
  const size_t nul = s.find('\0');
  if (nul != std::string::npos) {
    s.resize(nul);
  }
  *out = s;
  return true;
}

bool ExifProperties::GetUnsigned(uint8_t ifd, uint16_t tag, uint32_t index, uint32_t* out) const {
  const ExifProperty* p = Find(ifd, tag);
  if (p == nullptr || index >= p->count) {
    return false;
  }
  const size_t unit = ExifTypeSize(p->type);
  const size_t at = static_cast<size_t>(index) * unit;
  if (at + unit > p->value.size()) {
    return false;
  }
  const uint8_t* v = p->value.data() + at;
  switch (p->type) {
    case kExifByte:
      *out = v[0];
      return true;
    case kExifShort:
      *out = Read16(v, false);
      return true;
    case kExifLong:
      *out = Read32(v, false);
      return true;
    default:
      return false;
  }
}

bool ExifProperties::GetRational(uint8_t ifd, uint16_t tag, uint32_t index, double* out) const {
  const ExifProperty* p = Find(ifd, tag);
  if (p == nullptr || (p->type != kExifRational && p->type != kExifSRational) || index >= p->count) {
    return false;
  }
  const size_t at = static_cast<size_t>(index) * 8;
  if (at + 8 > p->value.size()) {
    return false;
  }
  const uint32_t num = Read32(p->value.data() + at, false);
  const uint32_t den = Read32(p->value.data() + at + 4, false);
  if (den == 0) {
    return false;
  }
  if (p->type == kExifSRational) {
    *out = static_cast<double>(static_cast<int32_t>(num)) / static_cast<int32_t>(den);
  } else {
    *out = static_cast<double>(num) / den;
  }
  return true;
}

void ExifProperties::SetItem(uint8_t ifd, uint16_t tag, uint16_t type, uint32_t count, std::vector<uint8_t> value) {
  ExifProperty p;
  p.ifd = ifd;
  p.tag = tag;
  p.type = type;
  p.count = count;
  p.value = std::move(value);
  Set(std::move(p));
}

void ExifProperties::SetAscii(uint8_t ifd, uint16_t tag, const std::string& text) {
  std::vector<uint8_t> v(text.begin(), text.end());
  v.push_back(0);
  const auto count = static_cast<uint32_t>(v.size());
  SetItem(ifd, tag, kExifAscii, count, std::move(v));
}

void ExifProperties::SetShort(uint8_t ifd, uint16_t tag, uint16_t value) {
  std::vector<uint8_t> v;
  Put16(v, value);
  SetItem(ifd, tag, kExifShort, 1, std::move(v));
}

void ExifProperties::SetLong(uint8_t ifd, uint16_t tag, uint32_t value) {
  std::vector<uint8_t> v;
  Put32(v, value);
  SetItem(ifd, tag, kExifLong, 1, std::move(v));
}

void ExifProperties::SetBytes(uint8_t ifd, uint16_t tag, const std::vector<uint8_t>& bytes) {
  SetItem(ifd, tag, kExifByte, static_cast<uint32_t>(bytes.size()), bytes);
}

void ExifProperties::SetRationals(uint8_t ifd, uint16_t tag, const std::vector<std::pair<uint32_t, uint32_t>>& values) {
  std::vector<uint8_t> v;
  for (const auto& [num, den] : values) {
    Put32(v, num);
    Put32(v, den);
  }
  SetItem(ifd, tag, kExifRational, static_cast<uint32_t>(values.size()), std::move(v));
}

std::vector<uint8_t> ExifProperties::BuildApp1() const {
  std::vector<const ExifProperty*> dirs[4];
  for (const ExifProperty& p : items_) {
    if (p.ifd < 4) {
      dirs[p.ifd].push_back(&p);
    }
  }
  for (auto& d : dirs) {
    std::sort(d.begin(), d.end(), [](const ExifProperty* a, const ExifProperty* b) { return a->tag < b->tag; });
  }
  // Sub-directories hang from pointer entries: Exif and GPS from IFD0, Interop from Exif. An Interop
  // directory needs an Exif directory to hang from.
  const bool haveInterop = !dirs[kIfdInterop].empty();
  const bool haveExif = !dirs[kIfdExif].empty() || haveInterop;
  const bool haveGps = !dirs[kIfdGps].empty();
  if (dirs[kIfd0].empty() && !haveExif && !haveGps) {
    return {};
  }
  std::vector<uint8_t> tiff = {'I', 'I', 42, 0, 8, 0, 0, 0};
  struct Pending {
    size_t at;  // where the pointer value goes
    uint8_t ifd;
  };
  std::vector<Pending> pointers;
  auto writeIfd = [&](uint8_t ifd) -> size_t {
    std::vector<const ExifProperty*>& list = dirs[ifd];
    std::vector<std::pair<uint16_t, uint8_t>> subs;  // pointer tag, directory
    if (ifd == kIfd0 && haveExif) {
      subs.emplace_back(kTagExifPointer, kIfdExif);
    }
    if (ifd == kIfd0 && haveGps) {
      subs.emplace_back(kTagGpsPointer, kIfdGps);
    }
    if (ifd == kIfdExif && haveInterop) {
      subs.emplace_back(kTagInteropPointer, kIfdInterop);
    }
    const size_t start = tiff.size();
    const size_t n = list.size() + subs.size();
    Put16(tiff, static_cast<uint16_t>(n));
    size_t dataAt = start + 2 + 12 * n + 4;
    std::vector<uint8_t> data;
    // Entries in tag order, pointers merged in.
    size_t li = 0, si = 0;
    while (li < list.size() || si < subs.size()) {
      if (si < subs.size() && (li == list.size() || subs[si].first < list[li]->tag)) {
        Put16(tiff, subs[si].first);
        Put16(tiff, kExifLong);
        Put32(tiff, 1);
        pointers.push_back({tiff.size(), subs[si].second});
        Put32(tiff, 0);
        ++si;
        continue;
      }
      const ExifProperty* p = list[li++];
      Put16(tiff, p->tag);
      Put16(tiff, p->type);
      Put32(tiff, p->count);
      if (p->value.size() <= 4) {
        std::vector<uint8_t> inl = p->value;
        inl.resize(4, 0);
        tiff.insert(tiff.end(), inl.begin(), inl.end());
      } else {
        Put32(tiff, static_cast<uint32_t>(dataAt + data.size()));
        data.insert(data.end(), p->value.begin(), p->value.end());
        if (data.size() % 2 != 0) {
          data.push_back(0);  // word-aligned offsets
        }
      }
    }
    Put32(tiff, 0);  // no next directory
    tiff.insert(tiff.end(), data.begin(), data.end());
    return start;
  };
  writeIfd(kIfd0);
  size_t offsets[4] = {8, 0, 0, 0};
  for (uint8_t ifd : {kIfdExif, kIfdInterop, kIfdGps}) {
    if ((ifd == kIfdExif && haveExif) || (ifd == kIfdInterop && haveInterop) || (ifd == kIfdGps && haveGps)) {
      offsets[ifd] = writeIfd(ifd);
    }
  }
  for (const Pending& p : pointers) {
    Poke32(tiff, p.at, static_cast<uint32_t>(offsets[p.ifd]));
  }
  if (tiff.size() + 6 > kMaxApp1) {
    return {};
  }
  std::vector<uint8_t> out(kExifHeader, kExifHeader + 6);
  out.insert(out.end(), tiff.begin(), tiff.end());
  return out;
}

bool ReadJpegSize(const uint8_t* data, size_t size, int* width, int* height) {
  bool found = false;
  WalkJpegSegments(data, size, [&](uint8_t m, size_t at, size_t len) {
    if (m < 0xC0 || m > 0xCF || m == 0xC4 || m == 0xC8 || m == 0xCC) {
      return true;
    }
    if (len >= 7) {
      *height = data[at + 5] << 8 | data[at + 6];
      *width = data[at + 7] << 8 | data[at + 8];
      found = *width > 0 && *height > 0;
    }
    return false;
  });
  return found;
}

bool ReplaceJpegApp1(const std::vector<uint8_t>& jpeg, const std::vector<uint8_t>& app1, std::vector<uint8_t>* out) {
  if (app1.size() > kMaxApp1) {
    return false;
  }
  std::vector<uint8_t> result = {0xFF, 0xD8};
  if (!app1.empty()) {
    result.push_back(0xFF);
    result.push_back(0xE1);
    result.push_back(static_cast<uint8_t>((app1.size() + 2) >> 8));
    result.push_back(static_cast<uint8_t>(app1.size() + 2));
    result.insert(result.end(), app1.begin(), app1.end());
  }
  const uint8_t* data = jpeg.data();
  const size_t scan = WalkJpegSegments(data, jpeg.size(), [&](uint8_t m, size_t at, size_t len) {
    const bool oldExif = m == 0xE1 && len >= 8 && std::memcmp(data + at + 4, kExifHeader, 6) == 0;
    if (!oldExif) {
      result.insert(result.end(), data + at, data + at + 2 + len);
    }
    return true;
  });
  if (scan == 0) {
    return false;
  }
  // The scan and everything after it are copied as they are.
  result.insert(result.end(), data + scan, data + jpeg.size());
  *out = std::move(result);
  return true;
}

}  // namespace btd
