#include "web/WebReplies.h"

#include <memory>

#include "base/JsonReader.h"
#include "base/JsonValue.h"

namespace btd {
namespace {

// The reply's root object, or null when the text is not a JSON object or the reader found errors.
std::unique_ptr<JsonValue> ParseObject(const WideString& reply) {
  JsonReader reader;
  std::unique_ptr<JsonValue> root = reader.ParseWide(reply.GetBuffer(), static_cast<size_t>(reply.GetLength()));
  if (reader.GetErrorCount() != 0 || root == nullptr || root->GetType() != kJsonObject) {
    return nullptr;
  }
  return root;
}

const std::u16string* TextMember(JsonValue& object, const char16_t* key) {
  JsonValue* member = object.GetMember(key);
  return member != nullptr ? member->GetString() : nullptr;
}

RemoteImageVersion ReadImage(JsonValue& object, const char16_t* versionKey, const char16_t* checksumKey) {
  RemoteImageVersion image;
  const std::u16string* version = TextMember(object, versionKey);
  const std::u16string* checksum = TextMember(object, checksumKey);
  if (version != nullptr && checksum != nullptr) {
    image.known = true;
    image.version = WideString(std::u16string_view(*version));
    image.checksum = WideString(std::u16string_view(*checksum));
  }
  return image;
}

}  // namespace

bool ReadDeviceVersionReply(const WideString& reply, DeviceVersionReply* out) {
  *out = DeviceVersionReply();
  std::unique_ptr<JsonValue> root = ParseObject(reply);
  if (!root) {
    return false;
  }
  out->firmware = ReadImage(*root, u"FW_Ver", u"FW_Chk");
  out->bootloader = ReadImage(*root, u"BL_Ver", u"BL_Chk");
  out->bluetooth = ReadImage(*root, u"BE_Ver", u"BE_Chk");
  return true;
}

bool ReadUploadReply(const WideString& reply, WideString* projectId) {
  std::unique_ptr<JsonValue> root = ParseObject(reply);
  if (!root) {
    return false;
  }
  const std::u16string* errorType = TextMember(*root, u"error_type");
  const std::u16string* id = TextMember(*root, u"project_id");
  if (errorType == nullptr || *errorType != u"0" || id == nullptr) {
    return false;
  }
  *projectId = WideString(std::u16string_view(*id));
  return true;
}

bool IsPlainProjectId(const WideString& projectId) {
  if (projectId.IsEmpty()) {
    return false;
  }
  for (char16_t c : projectId.str()) {
    const bool plain =
        (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c == u'-';
    if (!plain) {
      return false;
    }
  }
  return true;
}

bool ReadEpoStatusReply(const WideString& reply) {
  std::unique_ptr<JsonValue> root = ParseObject(reply);
  if (!root) {
    return false;
  }
  JsonValue* alive = root->GetMember(u"b7dEpoAlive");
  return alive != nullptr && alive->GetInt64(0) != 0;
}

}  // namespace btd
