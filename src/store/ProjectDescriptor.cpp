#include "store/ProjectDescriptor.h"

#include <string>

#include "base/PathParts.h"
#include "base/WideString.h"
#include "store/krnProject_C.h"
#include "xml/hxXParser_C.h"

namespace btd {

namespace {

constexpr size_t kPoolFirstChunk = 1024;

const char16_t* const kLanguageNames[kDescriptorLanguagesWritten] = {
    u"EN",      u"SimplifiedChinese", u"TraditionalChinese", u"Dutch",   u"French",  u"German",
    u"Italian", u"Japanese",          u"Portuguese",         u"Russian", u"Spanish", u"Korean"};

const hxXDtdRow kDescriptorTable[] = {
    {u"hvPROJECT", 0, u"", 3, u"name:S;language:S;poi:S", 0},
    {nullptr, 0, nullptr, 0, nullptr, 0},
};

bool Equal(const char16_t* a, const char16_t* b) { return std::u16string_view(a ? a : u"") == (b ? b : u""); }

}  // namespace

const char16_t* DescriptorLanguageName(int index) {
  return index >= 0 && index < kDescriptorLanguagesWritten ? kLanguageNames[index] : nullptr;
}

const hxXDtdRow* GetDescriptorDtdTable() { return kDescriptorTable; }

ProjectDescriptor::ProjectDescriptor() : pool_(std::make_unique<StringPool>(kPoolFirstChunk)) {}

ProjectDescriptor::~ProjectDescriptor() {
  project_.reset();
  pool_.reset();
}

void ProjectDescriptor::Fail(int32_t code) {
  project_.reset();
  pool_.reset();
  descriptorPath_ = storePath_ = nullptr;
  state_ = kFailed;
  lastCode_ = code;
}

bool ProjectDescriptor::SetPaths(const char16_t* folder) {
  if (!folder || !*folder || !pool_) {
    lastCode_ = kDescriptorInitFailed;
    return false;
  }
  WideString base(folder);
  PathSetTrailingSlash(base, 0);
  WideString descriptor = base;
  descriptor.AppendText(u"hvuser.zmv");
  WideString store = base;
  store.AppendText(u"hvuser.poi");
  descriptorPath_ = pool_->Intern(descriptor.GetBuffer());
  storePath_ = pool_->Intern(store.GetBuffer());
  return descriptorPath_ && storePath_;
}

bool ProjectDescriptor::WriteDescriptor() {
  const char16_t* language = DescriptorLanguageName(language_);
  if (!descriptorPath_ || !language) {
    return false;
  }
  TextBuffer text;
  bool ok = text.Append(u"<hvPROJECT\n");
  ok = ok && text.Append(u"    name=\"hvuser\"\n");
  ok = ok && text.Append(u"    language=\"") && text.Append(language) && text.Append(u"\"\n");
  ok = ok && text.Append(u"    poi=\"hvuser.poi\"\n");
  ok = ok && text.Append(u"    >\n");
  ok = ok && text.Append(u"\n");
  ok = ok && text.Append(u"</hvPROJECT>\n");
  return ok && text.SaveToFile(descriptorPath_, kEncodingUtf16Le);
}

bool ProjectDescriptor::ReadDescriptor(const hxXElement* root) {
  if (!root || !Equal(root->name, u"hvPROJECT")) {
    return false;
  }
  bool haveName = false;
  bool haveStore = false;
  int32_t language = language_;
  for (const hxXAttribute* a = root->firstAttribute; a; a = a->Next()) {
    if (Equal(a->name, u"name")) {
      haveName = true;
    } else if (Equal(a->name, u"poi")) {
      haveStore = true;
    } else if (Equal(a->name, u"language")) {
      int found = -1;
      for (int i = 0; i < kDescriptorLanguagesRead && found < 0; ++i) {
        if (Equal(a->value, kLanguageNames[i])) {
          found = i;
        }
      }
      if (found < 0) {
        return false;
      }
      language = found;
    } else {
      return false;
    }
  }
  if (!haveName || !haveStore) {
    return false;
  }
  language_ = language;
  return true;
}

int32_t ProjectDescriptor::GenerateDB(const hxXElement* root) {
  (void)root;  // the descriptor names no objects to import: the store is the whole project
  project_ = std::make_unique<krnProject_C>(&log_);
  if (!project_->Open(storePath_)) {
    return kDescriptorStoreFailed;
  }
  return kDescriptorOk;
}

krnProject_C* ProjectDescriptor::Create(const char16_t* folder, int32_t languageIndex) {
  if (state_ == kOpen) {
    Reset();
  }
  language_ = languageIndex;
  if (!pool_ || !SetPaths(folder) || !WriteDescriptor()) {
    Fail(kDescriptorCreateFailed);
    return nullptr;
  }
  log_.Append(u" Create DB ... \n");
  const int32_t code = GenerateDB(nullptr);
  if (code != kDescriptorOk) {
    log_.Append(u"Error: failed to create DB. \n");
    Fail(code);
    return nullptr;
  }
  log_.Append(u"Create successfully. \n");
  state_ = kOpen;
  lastCode_ = kDescriptorOk;
  return project_.get();
}

krnProject_C* ProjectDescriptor::Open(const char16_t* folder) {
  if (state_ == kOpen) {
    Reset();
  }
  if (!pool_ || !SetPaths(folder)) {
    log_.Append(u"Error: init project failed. \n");
    Fail(kDescriptorInitFailed);
    return nullptr;
  }
  int32_t code = kDescriptorOk;
  {
    hxXParser_C reader(pool_.get(), kDescriptorTable);
    log_.Append(reader.GetLog().GetBuffer());  // what building the table reported
    if (!reader.ParseFile(descriptorPath_) || !ReadDescriptor(reader.GetRoot())) {
      log_.Append(u"Error: failed to parse. \n");
      code = kDescriptorParseFailed;
    } else {
      log_.Append(u" Generate DB ... \n");
      code = GenerateDB(reader.GetRoot());
      if (code != kDescriptorOk) {
        log_.Append(u"Error: failed to generate DB. \n");
      }
    }
  }
  if (code != kDescriptorOk) {
    Fail(code);
    return nullptr;
  }
  log_.Append(u"Open successfully. \n");
  state_ = kOpen;
  lastCode_ = kDescriptorOk;
  return project_.get();
}

bool ProjectDescriptor::Commit() { return state_ == kOpen && project_ && project_->Commit(); }

void ProjectDescriptor::Reset() {
  log_.Clear();
  state_ = kNone;
  language_ = 0;
  lastCode_ = 0;
  descriptorPath_ = storePath_ = nullptr;
  project_.reset();
  pool_ = std::make_unique<StringPool>(kPoolFirstChunk);
}

}  // namespace btd
