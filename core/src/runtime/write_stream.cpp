// write_stream.cpp: writes that answer EPIPE instead of raising SIGPIPE (see write_stream.h).
#include "write_stream.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <new>

namespace vcore {

namespace {

// Holds SIGPIPE blocked on this thread while it lives. taken_back() consumes a SIGPIPE that the
// guarded write raised (one pending now that was not pending when the guard began).
class SigpipeBlock {
 public:
  SigpipeBlock() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    was_pending_ = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    blocked_ = pthread_sigmask(SIG_BLOCK, &pipe_, &old_) == 0;
  }
  ~SigpipeBlock() {
    if (blocked_) pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SigpipeBlock(const SigpipeBlock&) = delete;
  SigpipeBlock& operator=(const SigpipeBlock&) = delete;
  // After a write that answered EPIPE: the signal it raised, if any, is taken from this thread.
  void take_back() {
    if (!blocked_ || was_pending_) return;
    sigset_t pending;
    if (sigpending(&pending) != 0 || sigismember(&pending, SIGPIPE) != 1) return;
    const timespec zero{0, 0};
    const int saved = errno;
    while (sigtimedwait(&pipe_, nullptr, &zero) < 0 && errno == EINTR) {
    }
    errno = saved;
  }

 private:
  sigset_t pipe_;
  sigset_t old_;
  bool was_pending_ = false;
  bool blocked_ = false;
};

// What a stream of open_write_stream writes to.
struct Sink {
  int fd;
  int* first_error;
};

// A stream's write function answers the bytes it took, and 0 for a failure: the C library takes
// any other answer as a count, and a negative one would move its buffer past the data.
ssize_t cookie_write(void* cookie, const char* data, size_t size) {
  Sink* sink = static_cast<Sink*>(cookie);
  const int error = write_fully(sink->fd, data, size);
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

int write_fully(int fd, const void* data, size_t size) {
  const char* at = static_cast<const char*>(data);
  SigpipeBlock block;
  while (size > 0) {
    const ssize_t n = ::write(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno ? errno : EIO;
      if (error == EPIPE) block.take_back();
      return error;
    }
    if (n == 0) return EIO;
    at += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

std::FILE* open_write_stream(int fd, int* first_error) {
  Sink* cookie = new (std::nothrow) Sink{fd, first_error};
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
