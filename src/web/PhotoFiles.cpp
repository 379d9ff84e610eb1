#include "web/PhotoFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/NativePath.h"
#include "base/ShellFileOps.h"
#include "platform/AtomicFile.h"
#include "platform/NamedFile.h"
#include "platform/ProcessRunner.h"
#include "platform/TreeRemoval.h"
#include "store/ProjectMgr.h"
#include "web/MediaItem.h"

namespace btd {

namespace {

// The scratch folder lives as long as the process; its owner deletes it at exit.
struct ScratchHolder {
  std::u16string path;
  ScratchHolder() {
    const std::string made = MakePrivateTempFolder("btd-photo-");
    if (!made.empty()) {
      path = WidePath(made) + u"/";
    }
  }
  ~ScratchHolder() {
    if (!path.empty()) {
      RemoveTree(NativePath(path));
    }
  }
};

std::string& ExiftoolOverride() {
  static std::string program;
  return program;
}

bool PlainExtension(const std::u16string& ext) {
  if (ext.empty() || ext.size() > 5) {
    return false;
  }
  for (char16_t c : ext) {
    if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))) {
      return false;
    }
  }
  return true;
}

}  // namespace

const std::u16string& PhotoScratchFolder() {
  static ScratchHolder holder;
  return holder.path;
}

void SetExiftoolProgram(const std::string& program) { ExiftoolOverride() = program; }

std::string GetExiftoolProgram() {
  if (!ExiftoolOverride().empty()) {
    return ExiftoolOverride();
  }
  const std::u16string folder = GetProjectMgr()->GetProgramFolder().GetBuffer();
  if (!folder.empty()) {
    std::string local = NativePath(folder);
    if (local.back() != '/') {
      local += '/';
    }
    local += "exiftool";
    if (::access(local.c_str(), X_OK) == 0) {
      return local;
    }
  }
  return "exiftool";
}

bool RunExiftool(const std::vector<std::string>& args, const std::u16string& workFolder) {
  std::vector<std::string> argv;
  argv.reserve(args.size() + 1);
  argv.push_back(GetExiftoolProgram());
  argv.insert(argv.end(), args.begin(), args.end());
  const ProcessResult r = RunProcess(argv, NativePath(workFolder), kExiftoolTimeoutMs);
  return r.started && !r.timedOut && r.exitCode == 0;
}

bool RunExiftoolInTemp(const std::vector<std::string>& args) { return RunExiftool(args, PhotoScratchFolder()); }

bool NewScratchFile(const std::u16string& suffix, std::u16string* path) {
  const std::u16string& folder = PhotoScratchFolder();
  const std::string tail = NativePath(suffix);
  if (folder.empty() || tail.find('/') != std::string::npos) {
    return false;
  }
  std::string pattern = NativePath(folder) + "JPEXXXXXX" + tail;
  const int fd = ::mkstemps(pattern.data(), static_cast<int>(tail.size()));
  if (fd < 0) {
    return false;
  }
  ::close(fd);
  *path = WidePath(pattern);
  return true;
}

bool MakeTempPhotoCopy(const std::u16string& photoPath, std::u16string* tempPath, std::u16string* tempFolder) {
  const std::u16string ext = PathExtension(photoPath);
  if (!NewScratchFile(u"." + (PlainExtension(ext) ? ext : std::u16string(u"tmp")), tempPath)) {
    return false;
  }
  *tempFolder = PhotoScratchFolder();
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(photoPath, &bytes) || !WriteFileAtomically(*tempPath, bytes)) {
    RemoveFile(*tempPath);
    return false;
  }
  return true;
}

bool ReadWholeFile(const std::u16string& path, std::vector<uint8_t>* bytes) {
  FILE* f = OpenNamedFile(NativePath(path));
  if (f == nullptr) {
    return false;
  }
  bytes->clear();
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    bytes->insert(bytes->end(), buf, buf + n);
  }
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

bool WriteFileAtomically(const std::u16string& path, const std::vector<uint8_t>& bytes) {
  return WriteFileAtomically(path, bytes, {});
}

bool WriteFileAtomically(const std::u16string& path, const std::vector<uint8_t>& bytes,
                         const std::function<bool(const std::string& sibling)>& edit) {
  const std::string target = NativePath(path);
  if (target.empty() || target.back() == '/') {
    return false;
  }
  const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!edit) {
    return ReplaceFileAtomically(target, data);
  }
  // The edit works through its own descriptor on the sibling; the commit's fsync flushes the file's
  // data whoever wrote it.
  AtomicFileWriter writer(target);
  if (!writer.Open() || !writer.Write(data) || !writer.Flush()) {
    return false;
  }
  if (!edit(writer.TempPath())) {
    writer.Abandon();
    return false;
  }
  return writer.Commit();
}

bool ReplaceFromTempCopy(const std::u16string& tempPath, const std::u16string& photoPath) {
  std::vector<uint8_t> bytes;
  const bool ok = ReadWholeFile(tempPath, &bytes) && !bytes.empty() && WriteFileAtomically(photoPath, bytes);
  RemoveFile(tempPath);
  return ok;
}

bool FileExists(const std::u16string& path) {
  struct stat st {};
  return ::stat(NativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool RemoveFile(const std::u16string& path) { return ::unlink(NativePath(path).c_str()) == 0; }

}  // namespace btd
