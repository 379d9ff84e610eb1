#pragma once
// The project descriptor: writes or reads a project folder's "hvuser.zmv" (a small UTF-16LE XML file
// naming the store and the language) and creates or opens the project object on the folder's store
// "hvuser.poi". The project manager is its only user.
#include <cstdint>
#include <memory>

#include "base/StringPool.h"
#include "base/TextBuffer.h"

namespace btd {

class krnProject_C;
struct hxXElement;
struct hxXDtdRow;

enum ProjectDescriptorCode : int32_t {
  kDescriptorOk = 0,
  kDescriptorInitFailed = 8435,    // no folder or no string pool
  kDescriptorCreateFailed = 8436,  // building the paths or writing the descriptor
  kDescriptorParseFailed = 8950,   // reading or parsing the descriptor
  kDescriptorStoreFailed = 12531   // creating or opening the store
};

// Language names of the descriptor by index; the reader accepts the first eleven, the writer all
// twelve ("Korean" is written only).
constexpr int kDescriptorLanguagesWritten = 12;
constexpr int kDescriptorLanguagesRead = 11;
const char16_t* DescriptorLanguageName(int index);
// The one-row table the descriptor is checked against.
const hxXDtdRow* GetDescriptorDtdTable();

class ProjectDescriptor {
 public:
  enum State : int32_t { kNone = 0, kOpen = 1, kFailed = 2 };

  ProjectDescriptor();
  ~ProjectDescriptor();
  ProjectDescriptor(const ProjectDescriptor&) = delete;
  ProjectDescriptor& operator=(const ProjectDescriptor&) = delete;

  // Writes the descriptor into folder and creates the store; the project object or NULL.
  krnProject_C* Create(const char16_t* folder, int32_t languageIndex);
  // Parses folder's descriptor and opens its store; the project object or NULL.
  krnProject_C* Open(const char16_t* folder);
  bool Commit();
  // Back to state 0: log, codes and paths cleared, the project (and its store) closed, a new pool.
  void Reset();

  // Both paths from folder (a '/' added when missing); false (code 8435) without a folder or pool.
  bool SetPaths(const char16_t* folder);
  bool WriteDescriptor();
  // Reads the root's name, store file name and language; false for another root, an unknown
  // attribute or language, or when name or store file name is missing.
  bool ReadDescriptor(const hxXElement* root);
  // Creates the project object on the store path and opens it; the result code.
  int32_t GenerateDB(const hxXElement* root);

  int32_t GetState() const { return state_; }
  int32_t GetLanguage() const { return language_; }
  int32_t GetLastCode() const { return lastCode_; }
  krnProject_C* GetProject() const { return project_.get(); }
  const char16_t* GetDescriptorPath() const { return descriptorPath_; }
  const char16_t* GetStorePath() const { return storePath_; }
  const TextBuffer& GetLog() const { return log_; }

 private:
  void Fail(int32_t code);

  int32_t state_ = kNone;
  int32_t language_ = 0;
  int32_t lastCode_ = 0;
  std::unique_ptr<krnProject_C> project_;
  std::unique_ptr<StringPool> pool_;
  const char16_t* descriptorPath_ = nullptr;
  const char16_t* storePath_ = nullptr;
  TextBuffer log_;
};

}  // namespace btd
