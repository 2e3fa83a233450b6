// Preloaded into the viewer, it plays a slow medium (a CD spinning up, a sleeping network
// share, a share that goes away): the file whose name ends with SLOW_FIRST_READ
// - answers no read until SLOW_FIRST_READ_MS milliseconds after its first read began (a
//   negative time: never), then reads as usual;
// - with SLOW_READ_FROM, that wait begins at the first read that reaches this offset of the file
//   instead (a negative offset counts from the file's end: -1 is its last byte), and with
//   SLOW_READ_UNTIL, only reads before that offset wait (the rest of the file reads as usual);
// - with SLOW_CHECK_MS, each look at the file (stat, lstat, statx, fstatat, realpath, access,
//   faccessat) first waits that many milliseconds;
// - with HALF_READS=1, every read of it gives half the bytes asked (at least one), as network
//   and FUSE file systems may;
// - with SLOW_OPEN_MS, each opening of the file (open, openat and the openat2 system call, by
//   the file's name, which may be relative to a folder's descriptor) first waits that many
//   milliseconds.
// Every other file reads as usual.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr int kDescriptors = 4096;
std::atomic<bool> slow[kDescriptors];  // the file's open descriptors
std::once_flag firstRead;
std::chrono::steady_clock::time_point awake;
bool never = false;

long long Number(const char* name, long long otherwise) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::atoll(text) : otherwise;
}

// The name is matched at the end of the path as if the path began with "/": "/files/a.wav" also
// names "files/a.wav" opened beneath the catalogue folder's descriptor.
bool IsSlowFile(const char* path) {
  const char* name = std::getenv("SLOW_FIRST_READ");
  if (path == nullptr || name == nullptr || *name == '\0') return false;
  const std::string rooted = std::string("/") + path;
  const std::size_t n = rooted.size(), m = std::strlen(name);
  return n >= m && rooted.compare(n - m, m, name) == 0;
}

bool IsSlow(int fd) { return fd >= 0 && fd < kDescriptors && slow[fd].load(); }

int Opened(const char* path, int fd) {
  if (fd >= 0 && fd < kDescriptors) slow[fd] = IsSlowFile(path);
  return fd;
}

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void SleepForever() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

// True when a read of `count` bytes at `offset` reaches the offset where the medium is slow.
bool ReachesSlowPart(int fd, off_t offset, size_t count) {
  const long long from = Number("SLOW_READ_FROM", 0), until = Number("SLOW_READ_UNTIL", 0);
  if (from == 0 && until == 0) return true;
  struct stat status {};
  static auto next = Next<int (*)(int, struct stat*)>("fstat");
  if (next(fd, &status) != 0) return true;
  const long long at = from < 0 ? status.st_size + from : from;
  return offset + static_cast<long long>(count) > at && (until == 0 || offset < until);
}

void MaybeWait(int fd, off_t offset, size_t count) {
  if (!IsSlow(fd) || !ReachesSlowPart(fd, offset, count)) return;
  std::call_once(firstRead, [] {
    const long long ms = Number("SLOW_FIRST_READ_MS", 7000);
    never = ms < 0;
    awake = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  });
  if (never) SleepForever();
  std::this_thread::sleep_until(awake);
}

// What a read of `count` bytes is given.
size_t Given(int fd, size_t count) {
  static const bool half = Number("HALF_READS", 0) == 1;
  return half && IsSlow(fd) && count > 1 ? count / 2 : count;
}

off_t Position(int fd) {
  static auto next = Next<off_t (*)(int, off_t, int)>("lseek");
  return IsSlow(fd) ? next(fd, 0, SEEK_CUR) : 0;
}

void MaybeWaitToLook(const char* path) {
  if (!IsSlowFile(path)) return;
  const long long ms = Number("SLOW_CHECK_MS", 0);
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void MaybeWaitToOpen(const char* path) {
  if (!IsSlowFile(path)) return;
  const long long ms = Number("SLOW_OPEN_MS", 0);
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

mode_t ModeOf(int flags, va_list args) { return (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(args, mode_t) : 0; }

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  MaybeWaitToOpen(path);
  static auto next = Next<int (*)(const char*, int, ...)>("open");
  return Opened(path, next(path, flags, mode));
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  MaybeWaitToOpen(path);
  static auto next = Next<int (*)(const char*, int, ...)>("open64");
  return Opened(path, next(path, flags, mode));
}

int openat(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  MaybeWaitToOpen(path);
  static auto next = Next<int (*)(int, const char*, int, ...)>("openat");
  return Opened(path, next(dir, path, flags, mode));
}

int openat64(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  MaybeWaitToOpen(path);
  static auto next = Next<int (*)(int, const char*, int, ...)>("openat64");
  return Opened(path, next(dir, path, flags, mode));
}

// openat2 has no wrapper of the C library: it is called through syscall().
long syscall(long number, ...) {
  va_list args;
  va_start(args, number);
  long a[6];
  for (long& argument : a) argument = va_arg(args, long);
  va_end(args);
  static auto next = Next<long (*)(long, ...)>("syscall");
  if (number != SYS_openat2) return next(number, a[0], a[1], a[2], a[3], a[4], a[5]);
  const char* path = reinterpret_cast<const char*>(a[1]);
  MaybeWaitToOpen(path);
  const long fd = next(number, a[0], a[1], a[2], a[3], a[4], a[5]);
  Opened(path, static_cast<int>(fd));
  return fd;
}

int close(int fd) {
  if (fd >= 0 && fd < kDescriptors) slow[fd] = false;
  static auto next = Next<int (*)(int)>("close");
  return next(fd);
}

ssize_t read(int fd, void* buffer, size_t count) {
  MaybeWait(fd, Position(fd), count);
  static auto next = Next<ssize_t (*)(int, void*, size_t)>("read");
  return next(fd, buffer, Given(fd, count));
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
  MaybeWait(fd, offset, count);
  static auto next = Next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
  return next(fd, buffer, Given(fd, count), offset);
}

ssize_t pread64(int fd, void* buffer, size_t count, off64_t offset) {
  MaybeWait(fd, offset, count);
  static auto next = Next<ssize_t (*)(int, void*, size_t, off64_t)>("pread64");
  return next(fd, buffer, Given(fd, count), offset);
}

int stat(const char* path, struct stat* status) {
  MaybeWaitToLook(path);
  static auto next = Next<int (*)(const char*, struct stat*)>("stat");
  return next(path, status);
}

int lstat(const char* path, struct stat* status) {
  MaybeWaitToLook(path);
  static auto next = Next<int (*)(const char*, struct stat*)>("lstat");
  return next(path, status);
}

int fstatat(int dir, const char* path, struct stat* status, int flags) {
  MaybeWaitToLook(path);
  static auto next = Next<int (*)(int, const char*, struct stat*, int)>("fstatat");
  return next(dir, path, status, flags);
}

int statx(int dir, const char* path, int flags, unsigned int mask, struct statx* status) {
  MaybeWaitToLook(path);
  static auto next = Next<int (*)(int, const char*, int, unsigned int, struct statx*)>("statx");
  return next(dir, path, flags, mask, status);
}

char* realpath(const char* path, char* resolved) {
  MaybeWaitToLook(path);
  static auto next = Next<char* (*)(const char*, char*)>("realpath");
  return next(path, resolved);
}

int access(const char* path, int mode) {
  MaybeWaitToLook(path);
  static auto next = Next<int (*)(const char*, int)>("access");
  return next(path, mode);
}

int faccessat(int dir, const char* path, int mode, int flags) {
  MaybeWaitToLook(path);
  static auto next = Next<int (*)(int, const char*, int, int)>("faccessat");
  return next(dir, path, mode, flags);
}

}  // extern "C"
