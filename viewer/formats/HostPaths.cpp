#include "viewer/formats/HostPaths.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <random>

#include "viewer/formats/Exceptions.h"
#include "viewer/formats/MachineChangesRecord.h"

namespace catalogo {
namespace {

std::string& tempFolder() {
  static std::string folder;
  return folder;
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Index just past the last separator (0 when there is none).
std::size_t nameStart(std::string_view path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    if (isSeparator(path[i - 1])) return i;
  }
  return 0;
}

// Index of the extension's dot within the path, or npos.
std::size_t extensionStart(std::string_view path) {
  const std::size_t start = nameStart(path);
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || dot < start) return std::string_view::npos;
  return dot;
}

std::optional<std::string> usableTempVariable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0' || std::strlen(value) >= 260) return std::nullopt;
  return std::string(value);
}

using Deadline = std::chrono::steady_clock::time_point;

// Whether the folder holds anything but a lock file.
bool holdsMoreThanALock(const std::filesystem::path& folder) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename() != kTempFolderLock) return true;
  }
  return ec.value() != 0;
}

// False once the deadline has passed.
bool deleteTree(const std::filesystem::path& folder, Deadline deadline) {
  std::error_code ec;
  bool locked = false;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (it->path().filename() == kTempFolderLock) {
      locked = true;
      continue;
    }
    std::error_code ignored;
    const auto status = it->symlink_status(ignored);
    if (std::filesystem::is_directory(status)) {
      if (!deleteTree(it->path(), deadline)) return false;
    } else {
      std::filesystem::remove(it->path(), ignored);
    }
  }
  if (locked) {
    if (holdsMoreThanALock(folder)) return true;
    std::filesystem::remove(folder / kTempFolderLock, ec);
  }
  std::filesystem::remove(folder, ec);
  return true;
}

// The open lock file of this run's temporary folder (-1 while there is none).
int& tempLock() {
  static int fd = -1;
  return fd;
}

// A braced upper-case GUID, as NewGuidString writes them.
bool IsGuidName(std::string_view name) {
  if (name.size() != 38 || name.front() != '{' || name.back() != '}') return false;
  for (std::size_t i = 1; i < 37; ++i) {
    const char c = name[i];
    const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

// Removes what earlier runs left when they were killed or cut short, once what a killed run
// recorded of its changes to the machine is put back: folders of this naming under base, real
// private folders of this user, holding a viewer's lock file that no running viewer holds, or
// none at all (a viewer holds its lock from before its folder takes this name until nothing else
// is left in it, so a folder without one is no running viewer's: an earlier removal was cut
// short). A folder of any other kind is never touched.
void SweepStaleTempFolders(const std::string& base) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
    if (!IsGuidName(it->path().filename().string())) continue;
    struct stat st {};
    if (lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) continue;
    const std::string lock = it->path().string() + kSeparator + kTempFolderLock;
    // A lock file that is not a regular file is no viewer's: nothing that could block is opened.
    const int fd = open(lock.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT && (st.st_mode & 07777) == 0700) DeleteFolderTree(it->path().string());
      continue;
    }
    struct stat lockStat {};
    if (fstat(fd, &lockStat) == 0 && S_ISREG(lockStat.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // A killed run may have left the machine changed; a folder whose record is of another
      // display stays for a start there.
      if (PutBackWhatARunLeft(it->path())) DeleteFolderTree(it->path().string());
    }
    close(fd);
  }
}

// Makes this run's folder in the base (ending with the separator) and locks it; its path with a
// trailing separator. The folder is made under a name that no sweep looks at, locked, and only
// then given its GUID name: another viewer's sweep never sees it unlocked.
std::string MakeTempFolderIn(const std::string& parent) {
  SweepStaleTempFolders(parent);
  const std::string guid = NewGuidString();
  const std::string making = parent + "." + guid;
  const std::string folder = parent + guid;
  if (mkdir(making.c_str(), 0700) != 0) throw CMavrelBaseException();
  // A failure once the folder exists removes it, keeping the error number for the message.
  const auto fail = [&making](int fd) {
    const int error = errno;
    if (fd >= 0) close(fd);
    DeleteFolderTree(making);
    errno = error;
    throw CMavrelBaseException();
  };
  if (chmod(making.c_str(), 0700) != 0) fail(-1);
  const std::string lock = making + kSeparator + kTempFolderLock;
  const int fd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0 || rename(making.c_str(), folder.c_str()) != 0) fail(fd);
  tempLock() = fd;
  return folder + kSeparator;
}

}  // namespace

std::string GetFolderOfPath(std::string_view path) { return std::string(path.substr(0, nameStart(path))); }

std::string GetFileNameOfPath(std::string_view path) { return std::string(path.substr(nameStart(path))); }

std::string GetPathWithoutExt(std::string_view path) {
  const std::size_t dot = extensionStart(path);
  return std::string(dot == std::string_view::npos ? path : path.substr(0, dot));
}

std::string GetBaseName(std::string_view path) {
  const std::size_t start = nameStart(path);
  const std::size_t dot = extensionStart(path);
  return std::string(path.substr(start, (dot == std::string_view::npos ? path.size() : dot) - start));
}

std::string GetExtension(std::string_view path) {
  const std::size_t dot = extensionStart(path);
  return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot));
}

std::string GetExeFolder() {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    errno = ec.value();
    throw CMavrelBaseException();
  }
  return GetFolderOfPath(self.string());
}

void AppendBackslash(std::string& path) {
  if (!path.empty() && path.back() == '\\') {
    path.back() = kSeparator;
  } else if (path.empty() || path.back() != kSeparator) {
    path += kSeparator;
  }
}

bool DirectoryExists(std::string_view path) {
  struct stat st {};
  return stat(std::string(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(std::string_view path) {
  struct stat st {};
  return stat(std::string(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

int ReplaceChar(std::string& text, char oldChar, char newChar) {
  if (oldChar == newChar) return 0;
  int count = 0;
  for (char& c : text) {
    if (c == oldChar) {
      c = newChar;
      ++count;
    }
  }
  return count;
}

std::string NewGuidString() {
  std::random_device device;
  std::uniform_int_distribution<int> byte(0, 255);
  unsigned char g[16];
  for (auto& b : g) b = static_cast<unsigned char>(byte(device));
  g[6] = static_cast<unsigned char>((g[6] & 0x0F) | 0x40);  // version 4
  g[8] = static_cast<unsigned char>((g[8] & 0x3F) | 0x80);  // variant 1
  char text[39];
  std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g[0],
                g[1], g[2], g[3], g[4], g[5], g[6], g[7], g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
  return text;
}

std::vector<std::string> TempFolderBases() {
  std::vector<std::string> bases;
  for (const char* name : {"TMP", "TEMP", "TMPDIR"}) {
    if (auto base = usableTempVariable(name)) bases.push_back(*base);
  }
  bases.push_back("/tmp");
  std::vector<std::string> unique;
  for (auto& base : bases) {
    AppendBackslash(base);
    if (std::find(unique.begin(), unique.end(), base) == unique.end()) unique.push_back(base);
  }
  return unique;
}

void CreateTempFolder() { CreateTempFolder(TempFolderBases()); }

void CreateTempFolder(const std::vector<std::string>& bases) {
  tempFolder().clear();
  std::string reasons;
  for (const std::string& base : bases) {
    try {
      tempFolder() = MakeTempFolderIn(base);
      return;
    } catch (const CMavrelBaseException& e) {
      reasons += (reasons.empty() ? "" : "\n") + base + ": " + e.what();
    }
  }
  throw CMavrelBaseException(reasons.empty() ? std::string("no temporary folder is named") : reasons);
}

std::string GetTempFolder() { return tempFolder(); }

void DeleteTempFolder() {
  DeleteFolderTree(tempFolder());
  tempFolder().clear();
  if (tempLock() >= 0) close(tempLock());
  tempLock() = -1;
}

void DeleteFolderTree(std::string_view path) { DeleteFolderTree(path, Deadline::max()); }

void DeleteFolderTree(std::string_view path, std::chrono::steady_clock::time_point deadline) {
  if (path.empty()) return;
  std::string folder(path);
  AppendBackslash(folder);
  std::error_code ec;
  // The folder itself must be a real folder: a link to one is not followed.
  const auto status = std::filesystem::symlink_status(folder.substr(0, folder.size() - 1), ec);
  if (ec || !std::filesystem::is_directory(status)) return;
  deleteTree(folder, deadline);
}

std::optional<std::string> PlainFileName(std::string_view name) {
  std::string plain(name.substr(nameStart(name)));
  if (plain.empty() || plain == "." || plain == "..") return std::nullopt;
  return plain;
}

void WriteWholeFile(const std::filesystem::path& path, ByteView data) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw CMavrelBaseException(path.string() + ": " + std::strerror(errno));
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const std::string text = path.string() + ": " + std::strerror(errno);
      close(fd);
      throw CMavrelBaseException(text);
    }
    done += static_cast<std::size_t>(n);
  }
  if (close(fd) != 0) throw CMavrelBaseException(path.string() + ": " + std::strerror(errno));
}

bool EnsurePrivateFolder(const std::filesystem::path& path) {
  // A trailing separator would make the system resolve a link in the last place: drop it, so
  // that a link there is seen and refused.
  std::string folder = path.string();
  while (folder.size() > 1 && folder.back() == kSeparator) folder.pop_back();
  if (mkdir(folder.c_str(), 0700) == 0) return true;
  if (errno != EEXIST) return false;
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

}  // namespace catalogo
