/*
 * Holds one JSON value as a type tag with a variant payload, and copies, converts and prints it.
 * The setters first call Clear and then set both parts, because the readers pick the payload by
 * the tag and std::get throws if the two disagree. Arrays and objects own their children through
 * unique_ptr, so a copy is deep and destroying a value frees its whole subtree. Printing runs from
 * ToText into AppendText, which calls itself for each child.
 */
#include "base/JsonValue.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "base/CodePage1252.h"

namespace btd {

namespace {

void AppendJsonAscii(std::u16string& out, const char* text, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    // The cast through unsigned char prevents sign extension; widening byte for byte is right only
    // for ASCII.
    out.push_back(static_cast<char16_t>(static_cast<unsigned char>(text[i])));
  }
}

void AppendJsonAscii(std::u16string& out, const char* text) { AppendJsonAscii(out, text, std::strlen(text)); }

void AppendDouble(std::u16string& out, double v) {
  if (!std::isfinite(v)) {
    AppendJsonAscii(out, "null");  // JSON has no text for these
    return;
  }
  // The longest finite double needs 327 characters: a sign, 309 digits, the point and 16 decimals.
  char buf[400];
  // Fixed form has no exponent, and the point is present even for whole numbers: 2.0 gives
  // 2.0000000000000000, which JsonReader reads back as a double. Values below about 5e-17 in size
  // print as zero.
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 16);
  AppendJsonAscii(out, buf, static_cast<size_t>(res.ptr - buf));
}

void AppendInt64(std::u16string& out, int64_t v) {
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  AppendJsonAscii(out, buf, static_cast<size_t>(res.ptr - buf));
}

void AppendHex4(std::u16string& out, char16_t c) {
  static const char kHex[] = "0123456789abcdef";
  out += u"\\u";
  // Takes four bits at a time from the top, so 0x1F gives 0, 0, 1, f.
  for (int shift = 12; shift >= 0; shift -= 4) {
    out.push_back(static_cast<char16_t>(kHex[(c >> shift) & 0xF]));
  }
}

bool IsJsonHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsJsonLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

std::u16string JsonWidenNarrow(const char* text, size_t length) {
  std::u16string out;
  out.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    // One byte gives one unit. The index goes through unsigned char because a plain char may be
    // negative for bytes from 0x80 up.
    out.push_back(NarrowToWideTable[static_cast<unsigned char>(text[i])]);
  }
  return out;
}

std::u16string JsonEscapeAndQuote(const std::u16string& text) {
  std::u16string out;
  out.reserve(text.size() + 2);
  out.push_back(u'"');
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    switch (c) {
      case u'\\':
        out += u"\\\\";
        break;
      case u'"':
        out += u"\\\"";
        break;
      case u'\n':
        out += u"\\n";
        break;
      case u'\r':
        out += u"\\r";
        break;
      case u'\t':
        out += u"\\t";
        break;
      case u'\b':
        out += u"\\b";
        break;
      case u'\f':
        out += u"\\f";
        break;
      case u'<':
        // The web-map page carries this text in an inline script block, which no '<' may disturb
        // ("</script", "<!--"); the escape is JSON and script alike.
        out += u"\\u003c";
        break;
      default:
        // Control characters without a short form above must still be escaped, as JSON forbids
        // them raw inside a string.
        if (c < 0x20) {
          AppendHex4(out, c);
        } else if (IsJsonHigh(c) && i + 1 < text.size() && IsJsonLow(text[i + 1])) {
          // A valid pair is copied whole. The ++i steps over the low half, which the next round
          // would otherwise take for an unpaired one and escape.
          out.push_back(c);
          out.push_back(text[++i]);
        } else if (IsJsonHigh(c) || IsJsonLow(c)) {
          AppendHex4(out, c);  // an unpaired half has no UTF-8 form
        } else {
          out.push_back(c);
        }
        break;
    }
  }
  out.push_back(u'"');
  return out;
}

JsonValue::~JsonValue() = default;

// An Invalid source leaves the new value Invalid. CopyFrom does not carry pretty_ over, so a copy
// starts with the default layout.
JsonValue::JsonValue(const JsonValue& other) { CopyFrom(other); }

JsonValue& JsonValue::operator=(const JsonValue& other) {
  if (this != &other) {
    if (other.type_ == kJsonInvalid) {
      Clear();
    } else {
      // The copy is complete before the old payload goes, so a value can be assigned from one of
      // its own descendants. The target keeps its own pretty_, whereas move assignment takes the
      // source's.
      JsonValue copy(other);
      type_ = copy.type_;
      payload_ = std::move(copy.payload_);
    }
  }
  return *this;
}

JsonValue::JsonValue(JsonValue&& other) noexcept
    : type_(other.type_), pretty_(other.pretty_), payload_(std::move(other.payload_)) {
  // A moved-from variant still holds its old alternative, so the source is reset to keep its tag
  // and payload in step.
  other.type_ = kJsonInvalid;
  other.pretty_ = false;
  other.payload_ = std::monostate{};
}

JsonValue& JsonValue::operator=(JsonValue&& other) noexcept {
  if (this != &other) {
    type_ = other.type_;
    pretty_ = other.pretty_;
    payload_ = std::move(other.payload_);
    other.type_ = kJsonInvalid;
    other.pretty_ = false;
    other.payload_ = std::monostate{};
  }
  return *this;
}

JsonValue JsonValue::JsonValueFromText(const char16_t* text) {
  JsonValue v;
  v.SetText(text);
  return v;
}

JsonValue JsonValue::JsonValueFromString(const std::u16string& text) {
  JsonValue v;
  v.SetString(text);
  return v;
}

JsonValue JsonValue::JsonValueFromNarrow(const char* text) {
  JsonValue v;
  v.SetNarrowText(text);
  return v;
}

JsonValue JsonValue::JsonValueFromInt(int i) {
  JsonValue v;
  v.SetInt(i);
  return v;
}

JsonValue JsonValue::JsonValueFromLong(long i) {
  JsonValue v;
  v.SetInt64(static_cast<int64_t>(i));
  return v;
}

JsonValue JsonValue::JsonValueFromInt64(uint32_t low, uint32_t high) {
  JsonValue v;
  v.SetInt64(low, high);
  return v;
}

JsonValue JsonValue::JsonValueFromInt64(int64_t i) {
  JsonValue v;
  v.SetInt64(i);
  return v;
}

JsonValue JsonValue::JsonValueFromFloat(float f) {
  JsonValue v;
  v.SetDouble(static_cast<double>(f));
  return v;
}

JsonValue JsonValue::JsonValueFromDouble(double d) {
  JsonValue v;
  v.SetDouble(d);
  return v;
}

// Gives the empty value of a type: empty text, null, zero or an empty container. A type without a
// case here comes back Invalid.
JsonValue JsonValue::JsonValueOfType(int type) {
  JsonValue v;
  switch (type) {
    case kJsonString:
      v.SetText(u"");
      break;
    case kJsonLiteral:
      v.SetLiteral(kJsonNull);
      break;
    case kJsonDouble:
      v.SetDouble(0.0);
      break;
    case kJsonInt64:
      v.SetInt64(int64_t{0});
      break;
    case kJsonArray:
      v.SetArray();
      break;
    case kJsonObject:
      v.SetObject();
      break;
    default:
      break;
  }
  return v;
}

bool JsonValue::SetText(const char16_t* text) {
  Clear();
  type_ = kJsonString;
  payload_ = std::u16string(text != nullptr ? text : u"");
  return true;
}

bool JsonValue::SetString(const std::u16string& text) {
  Clear();
  type_ = kJsonString;
  payload_ = text;
  return true;
}

bool JsonValue::SetNarrowText(const char* text) {
  Clear();
  type_ = kJsonString;
  payload_ = text != nullptr ? JsonWidenNarrow(text, std::strlen(text)) : std::u16string();
  return true;
}

bool JsonValue::SetInt64(uint32_t low, uint32_t high) {
  // With low 0 and high 1 this gives 4294967296; the top bit of high becomes the sign.
  return SetInt64(static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low));
}

bool JsonValue::SetInt64(int64_t v) {
  Clear();
  type_ = kJsonInt64;
  payload_ = v;
  return true;
}

bool JsonValue::SetInt(int v) { return SetInt64(static_cast<int64_t>(v)); }

bool JsonValue::SetDouble(double v) {
  Clear();
  type_ = kJsonDouble;
  payload_ = v;
  return true;
}

// The number is stored unchecked; AppendText prints whatever is neither kJsonTrue nor kJsonFalse
// as null.
bool JsonValue::SetLiteral(int literal) {
  Clear();
  type_ = kJsonLiteral;
  payload_ = literal;
  return true;
}

// Three states in one byte: 1 is true, 0 is false, and other values mean null.
bool JsonValue::SetBool(unsigned char b) { return SetLiteral(b == 1 ? kJsonTrue : b == 0 ? kJsonFalse : kJsonNull); }

bool JsonValue::SetArray() {
  Clear();
  type_ = kJsonArray;
  payload_ = JsonArray();
  return true;
}

bool JsonValue::SetObject() {
  Clear();
  type_ = kJsonObject;
  payload_ = JsonObject();
  return true;
}

JsonValue& JsonValue::operator=(int v) {
  SetInt(v);
  return *this;
}

JsonValue& JsonValue::operator=(long v) {
  SetInt64(static_cast<int64_t>(v));
  return *this;
}

JsonValue& JsonValue::operator=(float v) {
  SetDouble(static_cast<double>(v));
  return *this;
}

JsonValue& JsonValue::operator=(double v) {
  SetDouble(v);
  return *this;
}

JsonValue& JsonValue::operator=(const char* text) {
  SetNarrowText(text);
  return *this;
}

JsonValue& JsonValue::operator=(const char16_t* text) {
  SetText(text);
  return *this;
}

JsonValue& JsonValue::operator=(const std::u16string& text) {
  SetString(text);
  return *this;
}

// On true the array owns value, which must come from new, because a unique_ptr will delete it. On
// false the caller still owns it.
bool JsonValue::Append(JsonValue* value) {
  JsonArray* array = GetArray();
  if (array == nullptr || value == nullptr) {
    return false;
  }
  array->emplace_back(value);
  return true;
}

bool JsonValue::AppendCopy(const JsonValue& value) {
  JsonArray* array = GetArray();
  if (array == nullptr) {
    return false;
  }
  // The copy is finished before the array changes, so a value can even be appended to itself.
  array->push_back(std::make_unique<JsonValue>(value));
  return true;
}

bool JsonValue::Insert(const char16_t* key, JsonValue* value) {
  if (key == nullptr) {
    return false;
  }
  return InsertPair(std::u16string(key), value);
}

bool JsonValue::InsertCopy(const char16_t* key, const JsonValue& value) {
  if (key == nullptr) {
    return false;
  }
  return InsertCopyForString(std::u16string(key), value);
}

bool JsonValue::InsertPair(const std::u16string& key, JsonValue* value) {
  JsonObject* object = GetObject();
  // The duplicate check must come before the pointer is wrapped below. An emplace that met an
  // existing key could destroy the new unique_ptr, and with it a value that the caller still owns
  // after false.
  if (object == nullptr || value == nullptr || object->count(key) != 0) {
    return false;
  }
  object->emplace(key, std::unique_ptr<JsonValue>(value));
  return true;
}

bool JsonValue::InsertCopyForString(const std::u16string& key, const JsonValue& value) {
  JsonObject* object = GetObject();
  if (object == nullptr || object->count(key) != 0) {
    return false;
  }
  object->emplace(key, std::make_unique<JsonValue>(value));
  return true;
}

bool JsonValue::Remove(const char16_t* key) {
  JsonObject* object = GetObject();
  if (object == nullptr || key == nullptr) {
    return false;
  }
  return object->erase(std::u16string(key)) != 0;
}

// Looks a member up and creates it when it is absent, so the caller can assign through the result.
// The new member is Invalid, and AppendText leaves it out until it gets a value. Null comes back
// only for a null key or a value that is not an object. The pointer holds until the member is
// removed or the object is cleared or replaced.
JsonValue* JsonValue::GetMember(const char16_t* key) {
  JsonObject* object = GetObject();
  if (object == nullptr || key == nullptr) {
    return nullptr;
  }
  std::unique_ptr<JsonValue>& slot = (*object)[std::u16string(key)];
  if (!slot) {
    slot = std::make_unique<JsonValue>();
  }
  return slot.get();
}

JsonValue* JsonValue::GetMemberNarrow(const char* key) {
  if (key == nullptr) {
    return nullptr;
  }
  std::u16string wide = JsonWidenNarrow(key, std::strlen(key));
  return GetMember(wide.c_str());
}

// Null for other types, so callers use it as the type test and the access in one step.
JsonArray* JsonValue::GetArray() { return type_ == kJsonArray ? std::get_if<JsonArray>(&payload_) : nullptr; }

const JsonArray* JsonValue::GetArray() const {
  return type_ == kJsonArray ? std::get_if<JsonArray>(&payload_) : nullptr;
}

JsonObject* JsonValue::GetObject() { return type_ == kJsonObject ? std::get_if<JsonObject>(&payload_) : nullptr; }

const JsonObject* JsonValue::GetObject() const {
  return type_ == kJsonObject ? std::get_if<JsonObject>(&payload_) : nullptr;
}

// Empties the value but keeps its type, whereas Clear makes it Invalid. An Invalid value has
// nothing to reset and gives false.
bool JsonValue::Reset() {
  switch (type_) {
    case kJsonString:
    case kJsonString2:
      payload_ = std::u16string();
      return true;
    case kJsonLiteral:
      payload_ = static_cast<int>(kJsonNull);
      return true;
    case kJsonDouble:
      payload_ = 0.0;
      return true;
    case kJsonInt64:
      payload_ = int64_t{0};
      return true;
    case kJsonArray:
      std::get<JsonArray>(payload_).clear();
      return true;
    case kJsonObject:
      std::get<JsonObject>(payload_).clear();
      return true;
    default:
      return false;
  }
}

// Frees all children as well; pretty_ stays as it is.
void JsonValue::Clear() {
  type_ = kJsonInvalid;
  payload_ = std::monostate{};
}

// Makes a deep copy of other. An Invalid source gives false and leaves this value unchanged;
// copying from itself does nothing and succeeds.
bool JsonValue::CopyFrom(const JsonValue& other) {
  if (other.type_ == kJsonInvalid || &other == this) {
    return other.type_ != kJsonInvalid;
  }
  // Built on the side and moved in at the end, so this value stays whole if an allocation throws,
  // and other may lie inside this value's own tree.
  Payload copy;
  if (const JsonArray* a = other.GetArray()) {
    JsonArray items;
    items.reserve(a->size());
    for (const auto& item : *a) {
      // The copy constructor comes back to CopyFrom for each child, which makes the copy deep. An
      // Invalid child becomes an Invalid child, not a null pointer, so the tree can be walked
      // without null checks.
      items.push_back(std::make_unique<JsonValue>(*item));
    }
    copy = std::move(items);
  } else if (const JsonObject* o = other.GetObject()) {
    JsonObject members;
    for (const auto& [key, member] : *o) {
      members.emplace(key, std::make_unique<JsonValue>(*member));
    }
    copy = std::move(members);
  } else if (const auto* text = std::get_if<std::u16string>(&other.payload_)) {
    copy = *text;
  } else if (const auto* literal = std::get_if<int>(&other.payload_)) {
    copy = *literal;
  } else if (const auto* d = std::get_if<double>(&other.payload_)) {
    copy = *d;
  } else if (const auto* i = std::get_if<int64_t>(&other.payload_)) {
    copy = *i;
  }
  // The tag is taken from the source and not derived from the payload, because both string types
  // hold the same kind of payload.
  type_ = other.type_;
  payload_ = std::move(copy);
  return true;
}

// Numbers and literals convert: true gives 1, false and null give 0, and a double loses its
// fraction, so -2.7 gives -2. Strings, containers and Invalid give defaultValue.
int64_t JsonValue::GetInt64(int64_t defaultValue) const {
  switch (type_) {
    case kJsonLiteral:
      return std::get<int>(payload_) == kJsonTrue ? 1 : 0;
    case kJsonDouble: {
      double d = std::get<double>(payload_);
      if (std::isnan(d)) {
        return 0;
      }
      // The constant is 2^63 as a double. INT64_MAX itself has no exact double, and casting a
      // value outside the range is undefined, so both ends are clamped before the cast.
      if (d >= 9.2233720368547758e18) {
        return INT64_MAX;
      }
      if (d <= -9.2233720368547758e18) {
        return INT64_MIN;
      }
      return static_cast<int64_t>(d);
    }
    case kJsonInt64:
      return std::get<int64_t>(payload_);
    default:
      return defaultValue;
  }
}

// Literals are not converted here, unlike in GetInt64; true gives defaultValue. Integers beyond
// 2^53 may be rounded.
double JsonValue::GetDouble(double defaultValue) const {
  if (type_ == kJsonDouble) {
    return std::get<double>(payload_);
  }
  if (type_ == kJsonInt64) {
    return static_cast<double>(std::get<int64_t>(payload_));
  }
  return defaultValue;
}

const std::u16string* JsonValue::GetString() const {
  // Null for kJsonString2, although AppendText prints both string types.
  return type_ == kJsonString ? std::get_if<std::u16string>(&payload_) : nullptr;
}

std::u16string JsonValue::ToText(const char16_t* fallback, bool escape) const {
  std::u16string out;
  AppendText(out, fallback, escape);
  return out;
}

// Appends the value as text. With escape, an object holding a = 1 prints as { "a" : 1 } with a
// space on either side. Without it, string values appear bare at every level while member names
// are still quoted, so only the escaped form can be read back as JSON.
void JsonValue::AppendText(std::u16string& out, const char16_t* fallback, bool escape) const {
  switch (type_) {
    case kJsonString:
    case kJsonString2: {
      const std::u16string& s = std::get<std::u16string>(payload_);
      if (escape) {
        out += JsonEscapeAndQuote(s);
      } else {
        out += s;
      }
      break;
    }
    case kJsonLiteral: {
      int lit = std::get<int>(payload_);
      out += lit == kJsonTrue ? u"true" : lit == kJsonFalse ? u"false" : u"null";
      break;
    }
    case kJsonDouble:
      AppendDouble(out, std::get<double>(payload_));
      break;
    case kJsonInt64:
      AppendInt64(out, std::get<int64_t>(payload_));
      break;
    case kJsonArray: {
      out += u" [ ";
      bool first = true;
      for (const auto& item : std::get<JsonArray>(payload_)) {
        if (!first) {
          // Each container goes by its own pretty_; the flag is not handed down to its children.
          out += pretty_ ? u" , \n" : u" , ";
        }
        first = false;
        if (item->type_ == kJsonInvalid) {
          // An Invalid item is written as null and not skipped, so the items after it keep their
          // index.
          out += u"null";
        } else {
          item->AppendText(out, fallback, escape);
        }
      }
      out += u" ] ";
      break;
    }
    case kJsonObject: {
      out += u" { ";
      bool first = true;
      for (const auto& [key, member] : std::get<JsonObject>(payload_)) {
        if (member->type_ == kJsonInvalid) {
          continue;
        }
        if (!first) {
          out += pretty_ ? u" , \n" : u" , ";
        }
        // Cleared only once a member is really written, so skipped Invalid members at the front
        // leave no stray comma.
        first = false;
        out += JsonEscapeAndQuote(key);
        out += u" : ";
        member->AppendText(out, fallback, escape);
      }
      out += u" } ";
      break;
    }
    default:
      // Invalid children are dealt with above, so the fallback stands in only for the value on
      // which the call was made.
      if (fallback != nullptr) {
        out += fallback;
      }
      break;
  }
}

}  // namespace btd
