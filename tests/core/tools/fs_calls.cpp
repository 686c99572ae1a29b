// fs_calls.cpp: the test executable's own fsync, fdatasync, renameat, rename, renameat2, linkat,
// open, openat, fallocate, posix_fallocate, fremovexattr, fsetxattr and getrandom, before the system's (see
// fs_calls.h).
#include "fs_calls.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <utility>

namespace tools_test {

std::atomic<bool> g_fs_recording{false};
std::mutex g_fs_mu;
std::vector<FsCall> g_fs_calls;
std::atomic<int> g_rename_fails{0};
std::atomic<bool> g_no_unnamed_files{false};
std::atomic<int> g_unnamed_files_error{EOPNOTSUPP};
std::atomic<bool> g_no_hole_punching{false};
std::atomic<bool> g_no_fallocate{false};
std::atomic<bool> g_no_rename_noreplace{false};
std::atomic<int> g_remove_attribute_fails{0};
std::atomic<int> g_set_attribute_fails{0};
std::atomic<int> g_set_attribute_passes{0};

namespace {

std::atomic<bool> g_predict_random{false};
std::atomic<int> g_random_calls{0};

std::mutex g_hook_mu;
std::function<void()> g_on_sync;    // under g_hook_mu
std::function<void()> g_on_rename;  // under g_hook_mu
std::function<void()> g_on_create;  // under g_hook_mu
struct SyncFailure {
  int error = 0;
  dev_t dev = 0;
  ino_t ino = 0;
} g_sync_failure;  // under g_hook_mu

void NoteFsCall(FsCall::Kind kind, const struct stat& st) {
  std::lock_guard<std::mutex> lock(g_fs_mu);
  g_fs_calls.push_back({kind, st.st_dev, st.st_ino});
}

void RunHook(std::function<void()>* hook) {
  std::function<void()> fn;
  {
    std::lock_guard<std::mutex> lock(g_hook_mu);
    fn = std::move(*hook);
    *hook = nullptr;
  }
  if (fn) fn();
}

// The error the sync of fd answers (0: it syncs), taken once.
int SyncFails(int fd) {
  std::lock_guard<std::mutex> lock(g_hook_mu);
  if (!g_sync_failure.error) return 0;
  struct stat st {};
  if (g_sync_failure.ino != 0 &&
      (fstat(fd, &st) != 0 || st.st_dev != g_sync_failure.dev || st.st_ino != g_sync_failure.ino))
    return 0;
  const int error = g_sync_failure.error;
  g_sync_failure = {};
  return error;
}

template <class Fn>
Fn NextFunction(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

void OnNextSync(std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(g_hook_mu);
  g_on_sync = std::move(fn);
}

void FailNextSync(int error, dev_t dev, ino_t ino) {
  std::lock_guard<std::mutex> lock(g_hook_mu);
  g_sync_failure = {error, dev, ino};
}

void OnNextRename(std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(g_hook_mu);
  g_on_rename = std::move(fn);
}

void OnNextCreate(std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(g_hook_mu);
  g_on_create = std::move(fn);
}

void PredictRandom(bool on) {
  g_random_calls = 0;
  g_predict_random = on;
}

int RandomCalls() { return g_random_calls; }

std::string PredictedHex(int n, int bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (int k = 0; k < bytes; ++k) {
    out.push_back(kDigits[(n >> 4) & 15]);
    out.push_back(kDigits[n & 15]);
  }
  return out;
}

}  // namespace tools_test

using tools_test::FsCall;

// Seen by the dynamic linker (the suite is compiled with hidden visibility).
#define VESKAR_EXPORTED extern "C" __attribute__((visibility("default")))

VESKAR_EXPORTED int fsync(int fd) {
  static const auto next = tools_test::NextFunction<int (*)(int)>("fsync");
  struct stat st {};
  if (tools_test::g_fs_recording && fstat(fd, &st) == 0) tools_test::NoteFsCall(FsCall::kSync, st);
  tools_test::RunHook(&tools_test::g_on_sync);
  if (const int error = tools_test::SyncFails(fd)) {
    errno = error;
    return -1;
  }
  return next(fd);
}

VESKAR_EXPORTED int fdatasync(int fd) {
  static const auto next = tools_test::NextFunction<int (*)(int)>("fdatasync");
  struct stat st {};
  if (tools_test::g_fs_recording && fstat(fd, &st) == 0) tools_test::NoteFsCall(FsCall::kSync, st);
  tools_test::RunHook(&tools_test::g_on_sync);
  if (const int error = tools_test::SyncFails(fd)) {
    errno = error;
    return -1;
  }
  return next(fd);
}

namespace tools_test {
namespace {

// What every call that gives a file a name does first: noted (where `found`, the file `st`), the
// hook run, and the failure asked for taken: -1 with errno then, else 0.
int BeforeNaming(bool found, const struct stat& st) {
  if (g_fs_recording && found) NoteFsCall(FsCall::kRename, st);
  RunHook(&g_on_rename);
  if (const int error = g_rename_fails.exchange(0)) {
    errno = error;
    return -1;
  }
  return 0;
}

}  // namespace
}  // namespace tools_test

VESKAR_EXPORTED int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  static const auto next = tools_test::NextFunction<int (*)(int, const char*, int, const char*)>("renameat");
  struct stat st {};
  if (tools_test::BeforeNaming(fstatat(from_dir, from, &st, AT_SYMLINK_NOFOLLOW) == 0, st) != 0) return -1;
  return next(from_dir, from, to_dir, to);
}

VESKAR_EXPORTED int rename(const char* from, const char* to) { return renameat(AT_FDCWD, from, AT_FDCWD, to); }

// A rename that does not replace (flags), as a writer gives a link to nothing's file its name.
VESKAR_EXPORTED int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  static const auto next = tools_test::NextFunction<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  struct stat st {};
  if (tools_test::BeforeNaming(fstatat(from_dir, from, &st, AT_SYMLINK_NOFOLLOW) == 0, st) != 0) return -1;
  if (tools_test::g_no_rename_noreplace && flags != 0) {
    errno = EINVAL;
    return -1;
  }
  return next(from_dir, from, to_dir, to, flags);
}

// A name given to a file: noted as a rename where it is a writer's own file taking its name (the
// unnamed temporary file, through /proc/self/fd/N or AT_EMPTY_PATH, or a named one linked), and
// failed by g_rename_fails like one.
VESKAR_EXPORTED int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  static const auto next = tools_test::NextFunction<int (*)(int, const char*, int, const char*, int)>("linkat");
  struct stat st {};
  const bool found = (flags & AT_EMPTY_PATH) && from[0] == '\0'
                         ? fstat(from_dir, &st) == 0
                         : fstatat(from_dir, from, &st, (flags & AT_SYMLINK_FOLLOW) ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
  if (tools_test::BeforeNaming(found, st) != 0) return -1;
  return next(from_dir, from, to_dir, to, flags);
}

namespace {

bool Creates(int flags) { return (flags & O_CREAT) && (flags & O_TMPFILE) != O_TMPFILE; }

int OpenAt(const char* name, int dir, const char* path, int flags, mode_t mode) {
  if (tools_test::g_no_unnamed_files && (flags & O_TMPFILE) == O_TMPFILE) {
    errno = tools_test::g_unnamed_files_error;
    return -1;
  }
  if (Creates(flags)) tools_test::RunHook(&tools_test::g_on_create);
  using Fn = int (*)(int, const char*, int, ...);
  static const auto next = tools_test::NextFunction<Fn>("openat");
  static const auto next64 = tools_test::NextFunction<Fn>("openat64");
  return (name[6] == '6' ? next64 : next)(dir, path, flags, mode);
}

int Open(const char* name, const char* path, int flags, mode_t mode) {
  if (Creates(flags)) tools_test::RunHook(&tools_test::g_on_create);
  using Fn = int (*)(const char*, int, ...);
  static const auto next = tools_test::NextFunction<Fn>("open");
  static const auto next64 = tools_test::NextFunction<Fn>("open64");
  return (name[4] == '6' ? next64 : next)(path, flags, mode);
}

}  // namespace

VESKAR_EXPORTED int openat(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
  va_end(args);
  return OpenAt("openat", dir, path, flags, mode);
}

VESKAR_EXPORTED int openat64(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
  va_end(args);
  return OpenAt("openat64", dir, path, flags, mode);
}

VESKAR_EXPORTED int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
  va_end(args);
  return Open("open", path, flags, mode);
}

VESKAR_EXPORTED int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
  va_end(args);
  return Open("open64", path, flags, mode);
}

VESKAR_EXPORTED int fallocate(int fd, int mode, off_t at, off_t len) {
  static const auto next = tools_test::NextFunction<int (*)(int, int, off_t, off_t)>("fallocate");
  if (tools_test::g_no_fallocate || (tools_test::g_no_hole_punching && (mode & FALLOC_FL_PUNCH_HOLE))) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return next(fd, mode, at, len);
}

VESKAR_EXPORTED int fallocate64(int fd, int mode, off64_t at, off64_t len) { return fallocate(fd, mode, at, len); }

// Where the file system cannot reserve, the C library reserves by hand: one byte of each block is
// read, and a zero written where none is read (so a write-only descriptor answers EBADF).
VESKAR_EXPORTED int posix_fallocate(int fd, off_t at, off_t len) {
  static const auto next = tools_test::NextFunction<int (*)(int, off_t, off_t)>("posix_fallocate");
  if (!tools_test::g_no_fallocate) return next(fd, at, len);
  struct stat st {};
  if (fstat(fd, &st) != 0) return errno;
  const off_t block = st.st_blksize > 0 ? st.st_blksize : 4096;
  for (off_t k = at + (len - 1) % block; k < at + len; k += block) {
    if (k < st.st_size) {
      unsigned char c;
      const ssize_t n = pread(fd, &c, 1, k);
      if (n < 0) return errno;
      if (n == 1 && c != 0) continue;
    }
    if (pwrite(fd, "", 1, k) != 1) return errno;
  }
  return 0;
}

VESKAR_EXPORTED int posix_fallocate64(int fd, off64_t at, off64_t len) { return posix_fallocate(fd, at, len); }

VESKAR_EXPORTED int fremovexattr(int fd, const char* name) {
  static const auto next = tools_test::NextFunction<int (*)(int, const char*)>("fremovexattr");
  if (const int error = tools_test::g_remove_attribute_fails.exchange(0)) {
    errno = error;
    return -1;
  }
  return next(fd, name);
}

VESKAR_EXPORTED int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
  static const auto next = tools_test::NextFunction<int (*)(int, const char*, const void*, size_t, int)>("fsetxattr");
  if (tools_test::g_set_attribute_fails != 0 && tools_test::g_set_attribute_passes.fetch_sub(1) <= 0) {
    tools_test::g_set_attribute_passes = 0;
    errno = tools_test::g_set_attribute_fails.exchange(0);
    return -1;
  }
  return next(fd, name, value, size, flags);
}

VESKAR_EXPORTED ssize_t getrandom(void* buf, size_t size, unsigned flags) {
  static const auto next = tools_test::NextFunction<ssize_t (*)(void*, size_t, unsigned)>("getrandom");
  if (!tools_test::g_predict_random) return next(buf, size, flags);
  const int n = tools_test::g_random_calls++;
  std::memset(buf, n & 0xff, size);
  return static_cast<ssize_t>(size);
}
