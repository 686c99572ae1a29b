// child_process.h: a piece of a test run in a forked child, as the suite's own user or as the
// unprivileged user (when the suite runs as root, as CI does), answered through the child's exit
// code, so permission bits hold for it and a signal that ends it ends the child only.
#ifndef VESKAR_TESTS_SUPPORT_CHILD_PROCESS_H
#define VESKAR_TESTS_SUPPORT_CHILD_PROCESS_H

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "descriptors.h"

// The skips of the tests whose threaded parent forks, in the builds that cannot run them. Under the
// address sanitizer, whose allocator is not fork-safe in a threaded parent, such a test is skipped;
// under the thread sanitizer, the tests whose children free or make blocks while parent threads do
// (the sanitizer's own allocator has a lock there, which a parent thread may hold at the fork).
#if defined(__SANITIZE_ADDRESS__)
#define VESKAR_SKIP_WHERE_A_THREADED_PARENT_CANNOT_FORK() \
  GTEST_SKIP() << "the address sanitizer's allocator is not fork-safe in a threaded parent"
#else
#define VESKAR_SKIP_WHERE_A_THREADED_PARENT_CANNOT_FORK() static_cast<void>(0)
#endif
#if defined(__SANITIZE_THREAD__)
#define VESKAR_SKIP_WHERE_THE_SANITIZERS_ALLOCATOR_IS_HELD_AT_FORK() \
  GTEST_SKIP() << "a forked child can wait for a lock of the thread sanitizer's own allocator"
#else
#define VESKAR_SKIP_WHERE_THE_SANITIZERS_ALLOCATOR_IS_HELD_AT_FORK() static_cast<void>(0)
#endif

namespace veskar_test {

constexpr uid_t kNobody = 65534;  // the unprivileged user and group of Debian

// Runs fn in a forked child and answers its result (0..99), or 100 when the child could not drop
// its rights, 200 + the signal that ended it. With `unprivileged` and run as root, the child
// becomes the unprivileged user first, so permission bits hold for it.
inline int InChild(bool unprivileged, const std::function<int()>& fn) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (unprivileged && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
      _exit(100);
    const int result = fn();
    std::fflush(nullptr);
    _exit(result);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return 300;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 200 + WTERMSIG(status);
}

// The result of the child `pid` (0..99), 200 + the signal that ended it, or 400 when it had not
// ended after `seconds` (it is then killed): a child that hangs fails its case instead of the suite.
inline int ReapWithin(pid_t pid, double seconds) {
  if (pid < 0) return 300;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 200 + WTERMSIG(status);
    if (done < 0) return 300;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return 400;
}

// What a forked child of a test may take; one that takes longer is killed and counted as hung.
constexpr double kChildSeconds = 10.0;

// Runs fn in a forked child as the suite's own user and answers its result as ReapWithin does.
// Only the standard streams are flushed before the fork (so the test's output is not written twice):
// the streams of the files a test opened keep their bytes at the fork, as an application's do.
inline int InChildWithin(double seconds, const std::function<int()>& fn) {
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid == 0) _exit(fn());
  return ReapWithin(pid, seconds);
}

// Runs fn in a child forked while this process has every descriptor its limit allows open (the
// limit lowered for the moment of the fork, and given back after it in the parent), so the child
// can open no descriptor before fn frees one; answers as ReapWithin does, 300 when the limit could
// not be lowered or was not reached.
inline int InChildWithoutFreeDescriptors(double seconds, const std::function<int()>& fn) {
  rlimit before{};
  if (getrlimit(RLIMIT_NOFILE, &before) != 0) return 300;
  rlimit full = before;
  full.rlim_cur = static_cast<rlim_t>(OpenDescriptors() + 8);
  if (full.rlim_cur > before.rlim_cur || setrlimit(RLIMIT_NOFILE, &full) != 0) return 300;
  std::vector<int> filling;
  for (int d; (d = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) filling.push_back(d);
  const bool reached = errno == EMFILE;
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = reached ? fork() : -1;
  if (pid == 0) _exit(fn());
  for (int d : filling) ::close(d);
  setrlimit(RLIMIT_NOFILE, &before);
  return ReapWithin(pid, seconds);
}

// Who runs a case: the suite's own user, or the unprivileged user in a child (when run as root).
struct Caller {
  const char* what;
  bool unprivileged;
};
constexpr Caller kCallers[] = {{"the suite's user", false}, {"an unprivileged user", true}};

}  // namespace veskar_test

#endif  // VESKAR_TESTS_SUPPORT_CHILD_PROCESS_H
