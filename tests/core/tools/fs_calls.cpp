// fs_calls.cpp: the test executable's own fsync, fdatasync, renameat, rename and openat, before the
// system's (see fs_calls.h).
#include "fs_calls.h"

#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>
#include <utility>

namespace tools_test {

std::atomic<bool> g_fs_recording{false};
std::mutex g_fs_mu;
std::vector<FsCall> g_fs_calls;
std::atomic<int> g_rename_fails{0};
std::atomic<bool> g_no_unnamed_files{false};

namespace {

std::mutex g_hook_mu;
std::function<void()> g_on_sync;  // under g_hook_mu

void NoteFsCall(FsCall::Kind kind, const struct stat& st) {
  std::lock_guard<std::mutex> lock(g_fs_mu);
  g_fs_calls.push_back({kind, st.st_dev, st.st_ino});
}

void RunSyncHook() {
  std::function<void()> fn;
  {
    std::lock_guard<std::mutex> lock(g_hook_mu);
    fn = std::move(g_on_sync);
    g_on_sync = nullptr;
  }
  if (fn) fn();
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

}  // namespace tools_test

using tools_test::FsCall;

// Seen by the dynamic linker (the suite is compiled with hidden visibility).
#define VESKAR_EXPORTED extern "C" __attribute__((visibility("default")))

VESKAR_EXPORTED int fsync(int fd) {
  static const auto next = tools_test::NextFunction<int (*)(int)>("fsync");
  struct stat st {};
  if (tools_test::g_fs_recording && fstat(fd, &st) == 0) tools_test::NoteFsCall(FsCall::kSync, st);
  tools_test::RunSyncHook();
  return next(fd);
}

VESKAR_EXPORTED int fdatasync(int fd) {
  static const auto next = tools_test::NextFunction<int (*)(int)>("fdatasync");
  struct stat st {};
  if (tools_test::g_fs_recording && fstat(fd, &st) == 0) tools_test::NoteFsCall(FsCall::kSync, st);
  tools_test::RunSyncHook();
  return next(fd);
}

VESKAR_EXPORTED int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  static const auto next = tools_test::NextFunction<int (*)(int, const char*, int, const char*)>("renameat");
  struct stat st {};
  if (tools_test::g_fs_recording && fstatat(from_dir, from, &st, AT_SYMLINK_NOFOLLOW) == 0)
    tools_test::NoteFsCall(FsCall::kRename, st);
  if (const int error = tools_test::g_rename_fails.exchange(0)) {
    errno = error;
    return -1;
  }
  return next(from_dir, from, to_dir, to);
}

VESKAR_EXPORTED int rename(const char* from, const char* to) { return renameat(AT_FDCWD, from, AT_FDCWD, to); }

namespace {

int OpenAt(const char* name, int dir, const char* path, int flags, mode_t mode) {
  if (tools_test::g_no_unnamed_files && (flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  using Fn = int (*)(int, const char*, int, ...);
  static const auto next = tools_test::NextFunction<Fn>("openat");
  static const auto next64 = tools_test::NextFunction<Fn>("openat64");
  return (name[6] == '6' ? next64 : next)(dir, path, flags, mode);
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
