#pragma once
// Wide-character JSON tree: objects keep their members sorted by key (code-unit order), arrays keep
// insertion order. Command results, web-service replies and the web-map page data are built with it.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace btd {

enum JsonValueType {
  kJsonInvalid = 0,
  kJsonString = 1,
  kJsonString2 = 2,  // rendered and freed like kJsonString; nothing creates it
  kJsonLiteral = 3,
  kJsonDouble = 4,
  kJsonInt64 = 5,
  kJsonArray = 6,
  kJsonObject = 7,
};

enum JsonLiteral { kJsonTrue = 0, kJsonFalse = 1, kJsonNull = 2 };

class JsonValue;
using JsonArray = std::vector<std::unique_ptr<JsonValue>>;
using JsonObject = std::map<std::u16string, std::unique_ptr<JsonValue>>;

class JsonValue {
 public:
  JsonValue() = default;
  ~JsonValue();
  // Deep copies; the pretty flag is not carried.
  JsonValue(const JsonValue& other);
  JsonValue& operator=(const JsonValue& other);
  JsonValue(JsonValue&& other) noexcept;
  JsonValue& operator=(JsonValue&& other) noexcept;

  static JsonValue JsonValueFromText(const char16_t* text);
  static JsonValue JsonValueFromString(const std::u16string& text);
  static JsonValue JsonValueFromNarrow(const char* text);  // code page 1252
  static JsonValue JsonValueFromInt(int v);
  static JsonValue JsonValueFromLong(long v);
  static JsonValue JsonValueFromInt64(uint32_t low, uint32_t high);
  static JsonValue JsonValueFromInt64(int64_t v);
  static JsonValue JsonValueFromFloat(float v);
  static JsonValue JsonValueFromDouble(double v);
  // The default value of a type: "", null, 0.0, 0, [] or {}; any other code gives Invalid.
  static JsonValue JsonValueOfType(int type);

  // Each setter frees the old content first and returns true.
  bool SetText(const char16_t* text);
  bool SetString(const std::u16string& text);
  bool SetNarrowText(const char* text);
  bool SetInt64(uint32_t low, uint32_t high);
  bool SetInt64(int64_t v);
  bool SetInt(int v);
  bool SetDouble(double v);
  bool SetLiteral(int literal);   // 0 true, 1 false, 2 null
  bool SetBool(unsigned char b);  // 1 true, 0 false, anything else null
  bool SetArray();
  bool SetObject();

  JsonValue& operator=(int v);
  JsonValue& operator=(long v);
  JsonValue& operator=(float v);
  JsonValue& operator=(double v);
  JsonValue& operator=(const char* text);
  JsonValue& operator=(const char16_t* text);
  JsonValue& operator=(const std::u16string& text);

  // Arrays. Append takes ownership of a heap value; false (the value stays with the caller) when this
  // is not an Array.
  bool Append(JsonValue* value);
  bool AppendCopy(const JsonValue& value);

  // Objects. The Insert forms take ownership; false (the value stays with the caller) when this is not
  // an Object or the key exists.
  bool Insert(const char16_t* key, JsonValue* value);
  bool InsertCopy(const char16_t* key, const JsonValue& value);
  bool InsertPair(const std::u16string& key, JsonValue* value);
  bool InsertCopyForString(const std::u16string& key, const JsonValue& value);
  bool Remove(const char16_t* key);
  // The member's value; an absent key gets a new Invalid member. NULL when this is not an Object.
  JsonValue* GetMember(const char16_t* key);
  JsonValue* GetMemberNarrow(const char* key);

  JsonArray* GetArray();
  const JsonArray* GetArray() const;
  JsonObject* GetObject();
  const JsonObject* GetObject() const;

  int GetType() const { return type_; }
  // Keeps the type and empties the content; false for Invalid.
  bool Reset();
  void Clear();
  // Deep copy; false when other is Invalid (this value is then unchanged).
  bool CopyFrom(const JsonValue& other);
  int64_t GetInt64(int64_t defaultValue) const;
  double GetDouble(double defaultValue) const;
  // The text of a String (code 1), else NULL.
  const std::u16string* GetString() const;

  // A line feed after each separator of this container.
  void SetPretty(bool pretty) { pretty_ = pretty; }
  bool IsPretty() const { return pretty_; }

  // The value as text. Invalid gives the fallback. With escape, strings are quoted and escaped (keys
  // always are). Members without a value are left out and array items without one are null, so the text
  // is never broken by a missing value.
  std::u16string ToText(const char16_t* fallback, bool escape) const;

 private:
  void AppendText(std::u16string& out, const char16_t* fallback, bool escape) const;
  using Payload = std::variant<std::monostate, std::u16string, int, double, int64_t, JsonArray, JsonObject>;
  int type_ = kJsonInvalid;
  bool pretty_ = false;
  Payload payload_;
};

// text wrapped in double quotes with backslash, quote, control characters, unpaired surrogates and
// every '<' escaped.
std::u16string JsonEscapeAndQuote(const std::u16string& text);
// Narrow JSON text widened byte by byte through code page 1252.
std::u16string JsonWidenNarrow(const char* text, size_t length);

}  // namespace btd
