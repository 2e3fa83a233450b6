// Preloaded into the viewer, it plays a slow medium (a CD spinning up, a sleeping network
// share): the file whose name ends with SLOW_FIRST_READ answers no read until
// SLOW_FIRST_READ_MS milliseconds after its first read began; then it reads as usual, as does
// every other file.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

constexpr int kDescriptors = 4096;
std::atomic<bool> slow[kDescriptors];  // the file's open descriptors
std::once_flag firstRead;
std::chrono::steady_clock::time_point awake;

bool IsSlowFile(const char* path) {
  const char* name = std::getenv("SLOW_FIRST_READ");
  if (path == nullptr || name == nullptr || *name == '\0') return false;
  const std::size_t n = std::strlen(path), m = std::strlen(name);
  return n >= m && std::strcmp(path + n - m, name) == 0;
}

bool IsSlow(int fd) { return fd >= 0 && fd < kDescriptors && slow[fd].load(); }

int Opened(const char* path, int fd) {
  if (fd >= 0 && fd < kDescriptors) slow[fd] = IsSlowFile(path);
  return fd;
}

void MaybeWait(int fd) {
  if (!IsSlow(fd)) return;
  std::call_once(firstRead, [] {
    const char* ms = std::getenv("SLOW_FIRST_READ_MS");
    awake = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms != nullptr ? std::atoi(ms) : 7000);
  });
  std::this_thread::sleep_until(awake);
}

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

mode_t ModeOf(int flags, va_list args) { return (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(args, mode_t) : 0; }

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  static auto next = Next<int (*)(const char*, int, ...)>("open");
  return Opened(path, next(path, flags, mode));
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  static auto next = Next<int (*)(const char*, int, ...)>("open64");
  return Opened(path, next(path, flags, mode));
}

int openat(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  static auto next = Next<int (*)(int, const char*, int, ...)>("openat");
  return Opened(path, next(dir, path, flags, mode));
}

int openat64(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  static auto next = Next<int (*)(int, const char*, int, ...)>("openat64");
  return Opened(path, next(dir, path, flags, mode));
}

int close(int fd) {
  if (fd >= 0 && fd < kDescriptors) slow[fd] = false;
  static auto next = Next<int (*)(int)>("close");
  return next(fd);
}

ssize_t read(int fd, void* buffer, size_t count) {
  MaybeWait(fd);
  static auto next = Next<ssize_t (*)(int, void*, size_t)>("read");
  return next(fd, buffer, count);
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
  MaybeWait(fd);
  static auto next = Next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
  return next(fd, buffer, count, offset);
}

ssize_t pread64(int fd, void* buffer, size_t count, off64_t offset) {
  MaybeWait(fd);
  static auto next = Next<ssize_t (*)(int, void*, size_t, off64_t)>("pread64");
  return next(fd, buffer, count, offset);
}

}  // extern "C"
