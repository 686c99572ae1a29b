// fork_first_calls_test.cpp: 40 fresh processes (fork_first_calls.cpp) whose threads make the
// first calls of the library and the core while the main thread forks at once: no one-time
// initialisation is halfway in a child, so every child calls operators and ends within its bound.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"

extern char** environ;

namespace {

constexpr int kPrograms = 40;
constexpr int kAtOnce = 4;

// Starts the program; its pid, or -1.
pid_t Start() {
  char* const argv[] = {const_cast<char*>(VESKAR_FORK_FIRST_CALLS), nullptr};
  pid_t pid = -1;
  return ::posix_spawn(&pid, VESKAR_FORK_FIRST_CALLS, nullptr, nullptr, argv, environ) == 0 ? pid : -1;
}

// The program's exit code, or 100 + the signal that ended it, or 400 when it had not ended
// within 30 s (it is then killed).
int Outcome(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
    if (done < 0) return 300;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return 400;
}

TEST(ForkedChild, FindsNoFirstCallHalfway) {
  VESKAR_SKIP_WHERE_A_THREADED_PARENT_CANNOT_FORK();
  std::vector<std::string> failures;
  for (int started = 0; started < kPrograms; started += kAtOnce) {
    std::vector<pid_t> pids;
    for (int k = 0; k < kAtOnce; ++k) pids.push_back(Start());
    for (size_t k = 0; k < pids.size(); ++k) {
      const int outcome = pids[k] < 0 ? 300 : Outcome(pids[k]);
      if (outcome != 0) failures.push_back("program " + std::to_string(started + static_cast<int>(k)) + ": " + std::to_string(outcome));
    }
  }
  for (const std::string& f : failures) ADD_FAILURE() << f << " (1: its child hung; 2: its child's calls failed)";
}

}  // namespace
