// A FUSE file system for the driven rows: a medium whose requests the kernel cannot take back.
// It serves the files of one folder read-only and holds chosen requests of chosen files:
//
//   stalling_fuse SOURCE MOUNTPOINT [RULE...]
//
// RULE is NAME:POINT or NAME:POINT/MS, NAME a file's path under SOURCE and POINT one of
//   open       its opening,
//   getattr    each look at it (the kernel's lookup of its name and its attributes),
//   read       each read of it,
//   read@N     each read that reaches its byte N or beyond (a stall mid-file),
//   read@N-M   each read that reaches a byte from N up to (not with) M,
//   uncached   (no request held) every read of it reaches this program, past the kernel's page
//              cache, as every read of a drive without a cache of its own reaches the drive.
// A held request waits MS milliseconds, or without /MS is never answered, until the file system
// ends (SIGTERM, SIGINT, SIGHUP, or its unmounting); the requests held then fail. The kernel
// keeps no names or attributes between requests, so every look and every opening reaches this
// program; reads go through the kernel's page cache, as on any file system.
// It also ends when the program that started it ends (a test that crashed leaves no mount).
// It prints "mounted" on its standard output once mounted, and "held NAME POINT" each time it
// begins to hold a request.
// 3.12: the loop takes the configuration whose number of threads is set below.
#define FUSE_USE_VERSION 312
#include <dirent.h>
#include <fcntl.h>
#include <fuse3/fuse.h>
#include <fuse3/fuse_lowlevel.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

enum class Point { kOpen, kGetattr, kRead, kUncached };

struct Rule {
  std::string name;  // "/" + the file's path under the source folder
  Point point = Point::kRead;
  long long from = 0;   // reads reaching these bytes (read only)
  long long until = -1;  // -1: to the file's end
  long long ms = -1;   // -1: never answered
};

struct Setup {
  std::string source;
  std::vector<Rule> rules;
};

Setup setup;
int sourceFd = -1;
// Made readable when the file system ends: held requests stop waiting (the threads that answer
// requests cannot be cancelled while they work on one).
int endPipe[2] = {-1, -1};
fuse_session* session = nullptr;

void End(int) {
  [[maybe_unused]] const auto written = write(endPipe[1], "x", 1);
  if (session != nullptr) fuse_session_exit(session);
}

// Parses NAME:POINT[/MS]; false when it is no rule.
bool ParseRule(const std::string& text, Rule& rule) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  rule.name = "/" + text.substr(0, colon);
  std::string point = text.substr(colon + 1);
  if (const std::size_t slash = point.find('/'); slash != std::string::npos) {
    char* end = nullptr;
    rule.ms = std::strtoll(point.c_str() + slash + 1, &end, 10);
    if (*end != '\0' || rule.ms < 0) return false;
    point.resize(slash);
  }
  if (point == "open") {
    rule.point = Point::kOpen;
  } else if (point == "getattr") {
    rule.point = Point::kGetattr;
  } else if (point == "read") {
    rule.point = Point::kRead;
  } else if (point == "uncached") {
    rule.point = Point::kUncached;
  } else if (point.rfind("read@", 0) == 0) {
    char* end = nullptr;
    rule.point = Point::kRead;
    rule.from = std::strtoll(point.c_str() + 5, &end, 10);
    if (*end == '-') rule.until = std::strtoll(end + 1, &end, 10);
    if (*end != '\0' || rule.from < 0 || (rule.until >= 0 && rule.until <= rule.from)) return false;
  } else {
    return false;
  }
  return true;
}

// Tells the test that a request of `name` is now held at `point` ("held /slow.pdf read").
void TellHeld(const std::string& name, const char* point) {
  static std::mutex lock;
  const std::lock_guard<std::mutex> held(lock);
  std::printf("held %s %s\n", name.c_str(), point);
  std::fflush(stdout);
}

// Waits `ms` milliseconds (-1: for ever); false when the file system ended first (a signal, or
// the session ended by an unmounting).
bool Hold(long long ms) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
  constexpr long long kLook = 100;  // how often the session is looked at
  for (;;) {
    long long timeout = kLook;
    if (ms >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0) return true;
      timeout = std::min<long long>(left, kLook);
    }
    pollfd ended{endPipe[0], POLLIN, 0};
    if (poll(&ended, 1, static_cast<int>(timeout)) > 0 || fuse_session_exited(session)) return false;
  }
}

// Holds the request when a rule says so; false when the file system ended meanwhile (the
// request then fails as on a medium gone).
bool MaybeHold(const char* path, Point point, long long offset = 0, long long size = 0) {
  static const char* const kPoints[] = {"open", "getattr", "read", "uncached"};
  for (const Rule& rule : setup.rules) {
    if (rule.point != point || rule.name != path) continue;
    if (point == Point::kRead && (offset + size <= rule.from || (rule.until >= 0 && offset >= rule.until))) continue;
    TellHeld(rule.name, kPoints[static_cast<int>(point)]);
    if (!Hold(rule.ms)) return false;
  }
  return true;
}

// The path under the source folder, for the *at calls ("/" is the folder itself).
std::string Relative(const char* path) { return path[1] == '\0' ? std::string(".") : std::string(path + 1); }

void* Init(fuse_conn_info*, fuse_config* config) {
  config->entry_timeout = 0;
  config->attr_timeout = 0;
  config->negative_timeout = 0;
  config->use_ino = 0;
  config->direct_io = 0;
  config->kernel_cache = 0;
  return nullptr;
}

int GetAttr(const char* path, struct stat* status, fuse_file_info*) {
  if (!MaybeHold(path, Point::kGetattr)) return -EIO;
  if (fstatat(sourceFd, Relative(path).c_str(), status, AT_SYMLINK_NOFOLLOW) != 0) return -errno;
  status->st_mode &= ~static_cast<mode_t>(0222);
  return 0;
}

int ReadLink(const char* path, char* buffer, size_t size) {
  const ssize_t n = readlinkat(sourceFd, Relative(path).c_str(), buffer, size - 1);
  if (n < 0) return -errno;
  buffer[n] = '\0';
  return 0;
}

int Open(const char* path, fuse_file_info* file) {
  if ((file->flags & O_ACCMODE) != O_RDONLY) return -EROFS;
  if (!MaybeHold(path, Point::kOpen)) return -EIO;
  const int fd = openat(sourceFd, Relative(path).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -errno;
  file->fh = static_cast<uint64_t>(fd);
  file->direct_io = std::any_of(setup.rules.begin(), setup.rules.end(),
                                [path](const Rule& rule) { return rule.point == Point::kUncached && rule.name == path; });
  return 0;
}

int Read(const char* path, char* buffer, size_t size, off_t offset, fuse_file_info* file) {
  if (!MaybeHold(path, Point::kRead, offset, static_cast<long long>(size))) return -EIO;
  const ssize_t n = pread(static_cast<int>(file->fh), buffer, size, offset);
  return n < 0 ? -errno : static_cast<int>(n);
}

int Release(const char*, fuse_file_info* file) {
  close(static_cast<int>(file->fh));
  return 0;
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
  const int fd = openat(sourceFd, Relative(path).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -errno;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return -errno;
  }
  while (const dirent* entry = readdir(dir)) {
    if (fill(buffer, entry->d_name, nullptr, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) break;
  }
  closedir(dir);
  return 0;
}

int Usage() {
  std::fprintf(stderr, "usage: stalling_fuse SOURCE MOUNTPOINT [NAME:open|getattr|read|read@N|read@N-M[/MS]|NAME:uncached]...\n");
  return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 3) return Usage();
  const pid_t parent = getppid();
  if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) return 1;
  setup.source = argv[1];
  const std::string mountPoint = argv[2];
  for (int i = 3; i < argc; ++i) {
    Rule rule;
    if (!ParseRule(argv[i], rule)) return Usage();
    setup.rules.push_back(rule);
  }
  sourceFd = open(setup.source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (sourceFd < 0 || pipe2(endPipe, O_CLOEXEC) != 0) {
    std::perror(setup.source.c_str());
    return 1;
  }

  fuse_operations operations{};
  operations.init = Init;
  operations.getattr = GetAttr;
  operations.readlink = ReadLink;
  operations.open = Open;
  operations.read = Read;
  operations.release = Release;
  operations.readdir = ReadDir;

  // Held requests of other files must not leave this one without a thread to answer it.
  char program[] = "stalling_fuse", options[] = "-o", names[] = "ro,fsname=stalling,subtype=stalling";
  char* arguments[] = {program, options, names, nullptr};
  fuse_args args = FUSE_ARGS_INIT(3, arguments);
  fuse* fs = fuse_new(&args, &operations, sizeof operations, nullptr);
  if (fs == nullptr) return 1;
  if (fuse_mount(fs, mountPoint.c_str()) != 0) {
    fuse_destroy(fs);
    return 1;
  }
  session = fuse_get_session(fs);
  struct sigaction ending {};
  ending.sa_handler = End;
  sigemptyset(&ending.sa_mask);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &ending, nullptr);
  signal(SIGPIPE, SIG_IGN);
  std::printf("mounted\n");
  std::fflush(stdout);
  fuse_loop_config* config = fuse_loop_cfg_create();
  fuse_loop_cfg_set_max_threads(config, 256);
  const int result = fuse_loop_mt(fs, config);
  fuse_loop_cfg_destroy(config);
  End(0);  // also when the loop ended by an unmounting
  fuse_unmount(fs);
  fuse_destroy(fs);
  return result == 0 ? 0 : 1;
}
