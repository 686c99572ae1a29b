// write_stream.h: every byte the core writes to a file descriptor goes through write_fully here, so
// no write of the core ends the process with SIGPIPE. A write to a pipe (or a socket) whose reader
// has gone answers EPIPE instead: the signal is blocked on the writing thread for the moment of the
// write, and the SIGPIPE that the write raised on this thread is taken back before the signal mask
// is restored. A SIGPIPE of the application's own that was pending before the write (on this
// thread or on the process) stays pending once, and the application's handler and mask stay as
// they are. A write that waits (for room in a pipe, a terminal, a socket) waits in poll, beside a
// wake-up descriptor where the caller gives one, and a signal that interrupts a wait ends nothing.
#ifndef VESKARCORE_SRC_WRITE_STREAM_H
#define VESKARCORE_SRC_WRITE_STREAM_H

#include <cerrno>
#include <cstddef>
#include <cstdio>

namespace vcore {

// What a write answers when its wake-up descriptor became readable while it waited (no write of
// the system answers this number).
constexpr int kWriteWoken = ECANCELED;

// Writes all `size` bytes to `fd` (again after an interruption or a partial write). A descriptor
// without O_NONBLOCK waits in the system; one with it waits in poll, and where `wake` is a
// descriptor (an eventfd), the wait ends with kWriteWoken once `wake` is readable. 0, or the
// system's error number (EPIPE for a pipe without a reader).
int write_fully(int fd, const void* data, size_t size, int wake = -1);

// A stream for writing that writes through write_fully (with `wake`) and seeks through the
// descriptor (which keeps its own flags: one opened with O_APPEND appends); closing the stream
// closes `fd`, not `wake`. Null with errno set when it cannot be made (the descriptor stays open
// then). A failed write's error number is also kept in *first_error when it is 0 (the stream's own
// users, such as libpng, may change errno before the caller sees it). Only the process that opens
// the stream writes through it, unless `forked_children_write`: in a forked child (whose exit
// flushes every stream) a write fails with EBADF and the bytes stay the parent's.
std::FILE* open_write_stream(int fd, int* first_error = nullptr, int wake = -1, bool forked_children_write = false);

}  // namespace vcore

#endif  // VESKARCORE_SRC_WRITE_STREAM_H
