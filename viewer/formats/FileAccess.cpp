/*
 * Opens files for the viewer, optionally confined to a catalogue folder. Paths are normalised
 * lexically and checked with LiesInside, then opened through openat2 relative to a fresh
 * descriptor of the folder, so the kernel refuses links or ".." that leave it. OpenReadableFile
 * and OpenableFileProblem choose between this confined opening and a plain one by FolderRule.
 * OpenRegular opens twice, first with O_PATH to check for a regular file, then for reading, and
 * compares device and inode between the two. ReadAt, FileSize and StampOf then work on the
 * descriptor returned.
 */
#include "viewer/formats/FileAccess.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

namespace catalogo {

namespace {

// The path with "." and ".." worked out and without a trailing separator.
std::filesystem::path Normalized(const std::filesystem::path& path) {
  // lexically_normal keeps a trailing separator as an empty filename: "/a/b/" stays "/a/b/", and
  // parent_path makes it "/a/b"; "/" is left alone because it equals its root path.
  std::filesystem::path p = path.lexically_normal();
  if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
  return p;
}

}  // namespace

std::string PathAsOpened(const std::string& path) { return path.empty() ? path : Normalized(path).native(); }

bool LiesInside(const std::filesystem::path& folder, const std::filesystem::path& path) {
  const std::filesystem::path relative = Normalized(path).lexically_relative(Normalized(folder));
  // With folder /cat: /cat/x/y gives "x/y" (inside); /cat itself gives "." (not inside); /other
  // gives "../other" (outside). An empty result, as when one path is relative and the other
  // absolute, counts as outside.
  return !relative.empty() && relative != "." && *relative.begin() != "..";
}

namespace {

// openat2 with every part resolved beneath `dir`.
int OpenBeneath(int dir, const std::string& relative, int flags) {
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
  // RESOLVE_BENEATH makes the kernel fail (EXDEV) on any component, symlink or ".." that would
  // leave dir, and RESOLVE_NO_MAGICLINKS refuses /proc-style links (ELOOP).
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  // At most nine tries, attempts 0 to 8, before giving up.
  for (int attempt = 0;; ++attempt) {
    const long fd = syscall(SYS_openat2, dir, relative.c_str(), &how, sizeof how);
    // The kernel asks for another try when a rename raced with the walk.
    if (fd >= 0 || errno != EAGAIN || attempt == 8) return static_cast<int>(fd);
  }
}

}  // namespace

OpenedBeneath OpenBeneathFolder(const std::string& folder, const std::string& path, int flags) {
  // A path with a NUL would be cut short at c_str().
  if (path.find('\0') != std::string::npos || folder.empty()) return {};
  if (!LiesInside(folder, path)) return {-1, FileProblem::OutsideFolder};
  const std::string relative = Normalized(path).lexically_relative(Normalized(folder));
  // The folder is opened for each file: a folder renamed and replaced is the new one, and no
  // descriptor held between files keeps a removable medium busy.
  const int dir = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return {};
  const int fd = OpenBeneath(dir, relative, flags);
  // A kernel without openat2 (ENOSYS) opens nothing.
  const int error = errno;
  close(dir);
  if (fd >= 0) return {fd, FileProblem::Missing};
  // Escaping the folder shows up as EXDEV or ELOOP; every other error is reported as a missing
  // file.
  return {-1, error == EXDEV || error == ELOOP ? FileProblem::OutsideFolder : FileProblem::Missing};
}

std::optional<FileProblem> OpenableFileProblem(const std::filesystem::path& path, const std::filesystem::path& folder,
                                               FolderRule rule) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path absolute = Normalized(fs::absolute(path, error));
  if (error || path.native().find('\0') != std::string::npos) return FileProblem::Missing;
  if (!folder.empty()) {
    const fs::path base = fs::absolute(folder, error);
    if (LiesInside(base, absolute)) {
      // O_PATH needs no read permission and is enough for fstat.
      const OpenedBeneath opened = OpenBeneathFolder(base, absolute, O_PATH);
      if (opened.fd < 0) return opened.problem;
      struct stat looked {};
      const bool seen = fstat(opened.fd, &looked) == 0;
      close(opened.fd);
      if (!seen) return FileProblem::Missing;
      // Unlike OpenRegular, a directory passes here.
      if (!S_ISREG(looked.st_mode) && !S_ISDIR(looked.st_mode)) return FileProblem::NotAFile;
      return std::nullopt;
    }
    // Under any rule other than Inside, a path outside the folder falls through to the plain
    // status check below, which follows symlinks.
    if (rule == FolderRule::Inside) return FileProblem::OutsideFolder;
  }
  const fs::file_status status = fs::status(absolute, error);
  if (error || !fs::exists(status)) return FileProblem::Missing;
  if (!fs::is_regular_file(status) && !fs::is_directory(status)) return FileProblem::NotAFile;
  return std::nullopt;
}

OpenedBeneath OpenRegular(const std::function<OpenedBeneath(int flags)>& open) {
  const OpenedBeneath seen = open(O_PATH);
  if (seen.fd < 0) return seen;
  // The file looked at is held until the second opening has been compared with it: a file put in
  // its place meanwhile cannot take its inode number.
  struct Held {
    int fd;
    ~Held() { close(fd); }
  } held{seen.fd};
  struct stat looked {};
  // Held closes seen.fd on every return below.
  if (fstat(seen.fd, &looked) != 0 || !S_ISREG(looked.st_mode)) return {-1, FileProblem::NotAFile};
  // O_NONBLOCK keeps the open from hanging if a FIFO has been put in the file's place; O_NOCTTY
  // stops a terminal from becoming the controlling one.
  const OpenedBeneath opened = open(O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (opened.fd < 0) return opened;
  struct stat now {};
  // A different device or inode means the name now points at another file than the one checked.
  if (fstat(opened.fd, &now) != 0 || !S_ISREG(now.st_mode) || now.st_dev != looked.st_dev || now.st_ino != looked.st_ino) {
    close(opened.fd);
    return {-1, FileProblem::NotAFile};
  }
  // Blocking mode is restored so that reads wait for data normally.
  fcntl(opened.fd, F_SETFL, fcntl(opened.fd, F_GETFL) & ~O_NONBLOCK);
  return opened;
}

OpenedBeneath OpenReadableFile(const std::filesystem::path& path, const std::filesystem::path& folder, FolderRule rule) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path absolute = Normalized(fs::absolute(path, error));
  if (error || path.native().find('\0') != std::string::npos) return {};
  if (!folder.empty()) {
    const fs::path base = fs::absolute(folder, error);
    if (LiesInside(base, absolute)) {
      return OpenRegular([&base, &absolute](int flags) { return OpenBeneathFolder(base, absolute, flags); });
    }
    if (rule == FolderRule::Inside) return {-1, FileProblem::OutsideFolder};
  }
  return OpenRegular([&absolute](int flags) {
    // The plain open follows symlinks and still adds O_CLOEXEC.
    return OpenedBeneath{::open(absolute.c_str(), flags | O_CLOEXEC), FileProblem::Missing};
  });
}

std::string FileProblemText(FileProblem problem, std::string_view name) {
  switch (problem) {
    case FileProblem::Missing: return "The file was not found: " + std::string(name);
    case FileProblem::NotAFile: return "This is not a file that can be opened: " + std::string(name);
    case FileProblem::OutsideFolder: return "This file lies outside the catalogue folder: " + std::string(name);
  }
  // Reached only for a value outside the three named problems.
  return {};
}

std::optional<std::uint64_t> FileSize(int fd) {
  struct stat status {};
  if (fd < 0 || fstat(fd, &status) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(status.st_size);
}

std::optional<FileStamp> StampOf(int fd) {
  struct stat status {};
  if (fd < 0 || fstat(fd, &status) != 0) return std::nullopt;
  // For example, 2 seconds and 500 nanoseconds give 2000000500.
  auto ns = [](const timespec& t) { return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; };
  return FileStamp{static_cast<std::uint64_t>(status.st_size), ns(status.st_mtim), ns(status.st_ctim)};
}

ReadResult ReadAt(int fd, std::uint64_t offset, void* into, std::size_t size) {
  ReadResult result;
  auto* bytes = static_cast<char*>(into);
  // pread may return fewer bytes than asked for, so the loop continues and retries on EINTR. At
  // end of file (n == 0) got stays below size while failed stays false.
  while (result.got < size) {
    const ssize_t n = pread(fd, bytes + result.got, size - result.got, static_cast<off_t>(offset + result.got));
    if (n > 0) {
      result.got += static_cast<std::size_t>(n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      result.failed = true;
      break;
    }
  }
  return result;
}

}  // namespace catalogo
