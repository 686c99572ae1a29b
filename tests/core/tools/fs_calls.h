// fs_calls.h: the file system calls of the core, as the core makes them, seen and steered by the
// whole-file tests. The test executable puts its own fsync, fdatasync, renameat, rename, renameat2,
// linkat, open and openat before the system's, and its own fallocate, posix_fallocate,
// fremovexattr, fsetxattr and getrandom (the core calls them through the dynamic linker, and the executable
// exports them; fs_calls.cpp):
// - while g_fs_recording is on, each sync and rename (a link counts as one) is noted with the file
//   it concerns, so a test sees whether a writer synced a file before renaming it into place, and
//   its folder after;
// - g_rename_fails: when not 0, the next rename or link answers this error number without acting;
//   g_no_rename_noreplace: while on, a rename that may not replace answers EINVAL, as on a file
//   system without it;
// - g_on_sync: when set, runs once at the next sync, on the writing thread (just before a writer
//   renames its complete file into place), so a test can change the target meanwhile;
// - g_no_unnamed_files: while on, an unnamed temporary file (O_TMPFILE) cannot be made, as on a file
//   system without them: the open answers g_unnamed_files_error (EOPNOTSUPP unless a test sets it).
// - g_no_hole_punching: while on, fallocate refuses to punch a hole (EOPNOTSUPP), as a file system
//   without it does; other fallocate calls go through. g_no_fallocate: while on, every fallocate
//   answers EOPNOTSUPP, as on a file system that cannot reserve room (ramfs, NFSv3, many FUSE file
//   systems), and posix_fallocate then does what the C library does there: it reads a byte of each
//   block and writes a zero where it reads none.
// - g_remove_attribute_fails: when not 0, the next removal of an attribute (fremovexattr) answers
//   this error number without removing it; g_set_attribute_fails likewise for the next setting of
//   an attribute (fsetxattr), after g_set_attribute_passes settings that go through (0 unless a
//   test sets it).
// - PredictRandom(true): from then until PredictRandom(false), getrandom fills the n-th call's
//   buffer (n counted from 0) with the byte n, so a test knows the random names a writer will try
//   (PredictedHex) and can plant them; RandomCalls() tells how many calls were made meanwhile.
#ifndef VESKAR_TESTS_TOOLS_FS_CALLS_H
#define VESKAR_TESTS_TOOLS_FS_CALLS_H

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace tools_test {

struct FsCall {
  enum Kind { kSync, kRename } kind;
  dev_t dev;
  ino_t ino;
};
extern std::atomic<bool> g_fs_recording;
extern std::mutex g_fs_mu;
extern std::vector<FsCall> g_fs_calls;  // under g_fs_mu

extern std::atomic<int> g_rename_fails;
extern std::atomic<bool> g_no_unnamed_files;
extern std::atomic<int> g_unnamed_files_error;
extern std::atomic<bool> g_no_hole_punching;
extern std::atomic<bool> g_no_fallocate;
extern std::atomic<bool> g_no_rename_noreplace;
extern std::atomic<int> g_remove_attribute_fails;
extern std::atomic<int> g_set_attribute_fails;
extern std::atomic<int> g_set_attribute_passes;
// Sets the function the next sync runs (once).
void OnNextSync(std::function<void()> fn);
// The next sync (of the file dev/ino, or of any file when ino is 0) answers `error` (0: none).
void FailNextSync(int error, dev_t dev = 0, ino_t ino = 0);
// Sets the function the next rename runs (once), and the next open with O_CREAT.
void OnNextRename(std::function<void()> fn);
void OnNextCreate(std::function<void()> fn);

void PredictRandom(bool on);
int RandomCalls();
// The `bytes` random bytes of the n-th call while predicted, as lower-case hexadecimal digits.
std::string PredictedHex(int n, int bytes);

// A mount namespace of the calling child's own, whose mounts nobody else sees; false where the
// child may not make one.
inline bool OwnMountNamespace() {
  return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

}  // namespace tools_test

#endif  // VESKAR_TESTS_TOOLS_FS_CALLS_H
