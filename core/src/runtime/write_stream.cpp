// write_stream.cpp: writes that answer EPIPE instead of raising SIGPIPE and wait in poll (see
// write_stream.h).
#include "write_stream.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "no_eintr.h"

namespace vcore {

namespace {

// Whether SIGPIPE is pending on this thread itself, apart from the process's pending set that
// sigpending joins to it: 1 or 0, or -1 where the system does not tell (no /proc).
int sigpipe_pending_on_thread() {
  const int fd = ::open("/proc/thread-self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char buf[4096];
  size_t got = 0;
  while (got < sizeof buf - 1) {
    const ssize_t n = no_eintr([&] { return ::read(fd, buf + got, sizeof buf - 1 - got); });
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  buf[got] = '\0';
  const char* at = std::strstr(buf, "\nSigPnd:");
  if (!at) return -1;
  char* end = nullptr;
  const unsigned long long mask = std::strtoull(at + 8, &end, 16);
  if (end == at + 8) return -1;
  return static_cast<int>((mask >> (SIGPIPE - 1)) & 1);
}

// Holds SIGPIPE blocked on this thread while it lives. take_back() consumes the SIGPIPE that the
// guarded write raised. A write raises it on its own thread, where one SIGPIPE pending already
// takes it in (a signal is pending once or not at all): the write's is taken back only when none
// was pending on the thread before. One pending on the process stays: the system hands out the
// thread's own first.
class SigpipeBlock {
 public:
  SigpipeBlock() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    // Where the system does not tell the thread's own, nothing is taken back.
    if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) thread_had_ = sigpipe_pending_on_thread() != 0;
    blocked_ = pthread_sigmask(SIG_BLOCK, &pipe_, &old_) == 0;
  }
  ~SigpipeBlock() {
    if (blocked_) pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SigpipeBlock(const SigpipeBlock&) = delete;
  SigpipeBlock& operator=(const SigpipeBlock&) = delete;
  // After a write that answered EPIPE: the signal it raised, if any, is taken from this thread.
  void take_back() {
    if (!blocked_ || thread_had_) return;
    const int saved = errno;
    const timespec zero{0, 0};
    no_eintr([&] { return sigtimedwait(&pipe_, nullptr, &zero); });
    errno = saved;
  }

 private:
  sigset_t pipe_;
  sigset_t old_;
  bool thread_had_ = false;  // a SIGPIPE was pending on this thread before the write
  bool blocked_ = false;
};

// Waits until `fd` takes bytes again, or `wake` (when a descriptor) is readable: 0 (room, or an
// error that the next write answers), kWriteWoken, or the system's error number.
int wait_for_room(int fd, int wake) {
  pollfd fds[2] = {{fd, POLLOUT, 0}, {wake, POLLIN, 0}};
  const int r = no_eintr([&] { return ::poll(fds, wake >= 0 ? 2 : 1, -1); });
  if (r < 0) return errno_or(EIO);
  return wake >= 0 && fds[1].revents ? kWriteWoken : 0;
}

// What a stream of open_write_stream writes to.
struct Sink {
  int fd;
  int* first_error;
  int wake;
  pid_t writer;  // the one process that writes, or 0 for any
};

// A stream's write function answers the bytes it took, and 0 for a failure: the C library takes
// any other answer as a count, and a negative one would move its buffer past the data.
ssize_t cookie_write(void* cookie, const char* data, size_t size) {
  Sink* sink = static_cast<Sink*>(cookie);
  // A forked child's flush of a stream that a thread of its parent was writing (at its exit, which
  // flushes every stream): the bytes are the parent's, and the child writes none of them.
  const int error = sink->writer != 0 && sink->writer != ::getpid() ? EBADF : write_fully(sink->fd, data, size, sink->wake);
  if (error) {
    if (sink->first_error && *sink->first_error == 0) *sink->first_error = error;
    errno = error;
    return 0;
  }
  return static_cast<ssize_t>(size);
}

int cookie_seek(void* cookie, off64_t* at, int whence) {
  const off64_t to = ::lseek64(static_cast<Sink*>(cookie)->fd, *at, whence);
  if (to < 0) return -1;
  *at = to;
  return 0;
}

int cookie_close(void* cookie) {
  Sink* sink = static_cast<Sink*>(cookie);
  const int result = ::close(sink->fd);
  delete sink;
  return result;
}

}  // namespace

int write_fully(int fd, const void* data, size_t size, int wake) {
  const char* at = static_cast<const char*>(data);
  SigpipeBlock block;
  while (size > 0) {
    const ssize_t n = no_eintr([&] { return ::write(fd, at, size); });
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (const int error = wait_for_room(fd, wake)) return error;
      continue;
    }
    if (n < 0) {
      const int error = errno_or(EIO);
      if (error == EPIPE) block.take_back();
      return error;
    }
    if (n == 0) return EIO;
    at += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

std::FILE* open_write_stream(int fd, int* first_error, int wake, bool forked_children_write) {
  Sink* cookie = new (std::nothrow) Sink{fd, first_error, wake, forked_children_write ? 0 : ::getpid()};
  if (!cookie) {
    errno = ENOMEM;
    return nullptr;
  }
  const cookie_io_functions_t io{nullptr, cookie_write, cookie_seek, cookie_close};
  std::FILE* fp = ::fopencookie(cookie, "wb", io);
  if (!fp) delete cookie;
  return fp;
}

}  // namespace vcore
