#pragma once
// Helpers of the store tests: field visitors that fill every column of a record with distinct
// values and take a comparable snapshot of it, and a file snapshot for "left as it was" checks.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "fakes/ScratchFolder.h"
#include "store/RecordLayout.h"
#include "store/krnLib_C.h"

namespace btd::testing {

inline std::string ReadBytes(const std::filesystem::path& p) { return testing::ReadFileBytes(p); }

// Distinct values derived from a seed and the column's position; texts are interned in the library
// (or NULL / empty when asked).
struct FillVisitor {
  krnLib_C* lib;
  int seed;
  enum TextMode { kText, kNull, kEmpty } textMode = kText;
  int column = 0;
  void operator()(const char16_t*, const char16_t*, int32_t& f) { f = -(seed * 1000 + ++column) * 7; }
  void operator()(const char16_t*, const char16_t*, uint32_t& f) { f = 0xF0000000u + seed * 100 + ++column; }
  void operator()(const char16_t*, const char16_t*, int16_t& f) { f = static_cast<int16_t>(-300 - seed - ++column); }
  void operator()(const char16_t*, const char16_t*, uint16_t& f) { f = static_cast<uint16_t>(60000 + seed + ++column); }
  void operator()(const char16_t*, const char16_t*, uint8_t& f) {
    f = static_cast<uint8_t>(200 + seed % 20 + ++column);
  }
  void operator()(const char16_t*, const char16_t*, double& f) { f = seed + ++column * 0.125 + 1.0 / 3.0; }
  void operator()(const char16_t*, const char16_t*, const char16_t*& f) {
    ++column;
    switch (textMode) {
      case kNull:
        f = nullptr;
        break;
      case kEmpty:
        f = lib->Intern(u"");
        break;
      default: {
        std::u16string t = u"Text \u00c4\u20ac \U0001F600 'q' ";
        t += static_cast<char16_t>(u'A' + column);
        t += static_cast<char16_t>(u'a' + seed % 26);
        f = lib->Intern(t.c_str());
      }
    }
  }
};

// A comparable copy of every stored column: integers, doubles, texts, or NULL.
struct FieldValue {
  enum Kind { kNull, kInt, kDouble, kText } kind = kNull;
  int64_t i = 0;
  double d = 0;
  std::u16string text;
  bool operator==(const FieldValue& o) const {
    return kind == o.kind && i == o.i && (d == o.d || (d != d && o.d != o.d)) && text == o.text;
  }
  static FieldValue Int(int64_t v) {
    FieldValue f;
    f.kind = kInt;
    f.i = v;
    return f;
  }
};
inline std::ostream& operator<<(std::ostream& os, const FieldValue& f) {
  switch (f.kind) {
    case FieldValue::kInt:
      return os << f.i;
    case FieldValue::kDouble:
      return os << f.d;
    case FieldValue::kText:
      return os << "text(" << f.text.size() << ")";
    default:
      return os << "NULL";
  }
}
struct SnapshotVisitor {
  std::vector<FieldValue> values;
  std::vector<std::u16string> names;
  template <class T>
  void operator()(const char16_t* name, const char16_t*, T& f) {
    names.push_back(name);
    FieldValue v;
    if constexpr (std::is_same_v<T, const char16_t*>) {
      if (f) {
        v.kind = FieldValue::kText;
        v.text = f;
      }
    } else if constexpr (std::is_same_v<T, double>) {
      v.kind = FieldValue::kDouble;
      v.d = f;
    } else {
      v = FieldValue::Int(static_cast<int64_t>(f));
    }
    values.push_back(v);
  }
};

inline SnapshotVisitor Snapshot(krnLib_C& lib, krnObj_C* rec) {
  SnapshotVisitor v;
  VisitRecordColumns(lib.GetLayoutKind(rec->GetType()), rec, v);
  v.values.push_back(FieldValue::Int(rec->IsDeleted()));
  return v;
}

inline std::string NarrowAscii(const std::u16string& s) { return std::string(s.begin(), s.end()); }

}  // namespace btd::testing
