// child_process.h: a piece of a test run in a forked child, as the suite's own user or as the
// unprivileged user (when the suite runs as root, as CI does), answered through the child's exit
// code, so permission bits hold for it and a signal that ends it ends the child only.
#ifndef VESKAR_TESTS_SUPPORT_CHILD_PROCESS_H
#define VESKAR_TESTS_SUPPORT_CHILD_PROCESS_H

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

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

// Who runs a case: the suite's own user, or the unprivileged user in a child (when run as root).
struct Caller {
  const char* what;
  bool unprivileged;
};
constexpr Caller kCallers[] = {{"the suite's user", false}, {"an unprivileged user", true}};

}  // namespace veskar_test

#endif  // VESKAR_TESTS_SUPPORT_CHILD_PROCESS_H
