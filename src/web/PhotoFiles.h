#pragma once
// File services of the photo code: the private scratch folder, temp copies of photos, atomic
// replacement of a photo, and runs of exiftool.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace btd {

// The folder of this process's temp copies (mode 0700, made on first use, deleted at exit); empty
// when none could be made.
const std::u16string& PhotoScratchFolder();

// exiftool: by default "exiftool" in the program folder when it is there, else the one on PATH.
// Tests point it elsewhere; an empty text restores the default.
void SetExiftoolProgram(const std::string& program);
std::string GetExiftoolProgram();
// Seconds an exiftool run may take before it is killed.
constexpr int kExiftoolTimeoutMs = 60000;

// Runs exiftool with these arguments (each one argument, no shell) in the folder; true when it
// started and ended by itself with status 0.
bool RunExiftool(const std::vector<std::string>& args, const std::u16string& workFolder);
bool RunExiftoolInTemp(const std::vector<std::string>& args);

// A new empty file of a unique name in the scratch folder ending in suffix (such as ".jpg").
bool NewScratchFile(const std::u16string& suffix, std::u16string* path);
// Copies the photo to a new file of a name the program chose in the scratch folder, keeping the
// photo's extension when it is a plain one; false when the copy fails.
bool MakeTempPhotoCopy(const std::u16string& photoPath, std::u16string* tempPath, std::u16string* tempFolder);
// Puts the temp file's bytes in place of the photo (atomically, keeping its permissions), then
// deletes the temp file.
bool ReplaceFromTempCopy(const std::u16string& tempPath, const std::u16string& photoPath);
// Writes bytes to a sibling of path, flushes them to the disk and renames the sibling over path.
bool WriteFileAtomically(const std::u16string& path, const std::vector<uint8_t>& bytes);
// The same with the sibling changed by edit (given its path) before it is flushed; a false edit leaves
// path as it was.
bool WriteFileAtomically(const std::u16string& path, const std::vector<uint8_t>& bytes,
                         const std::function<bool(const std::string& sibling)>& edit);
bool ReadWholeFile(const std::u16string& path, std::vector<uint8_t>* bytes);
bool FileExists(const std::u16string& path);
bool RemoveFile(const std::u16string& path);

}  // namespace btd
