// write_stream.h: every byte the core writes to a file descriptor goes through write_fully here, so
// no write of the core ends the process with SIGPIPE. A write to a pipe (or a socket) whose reader
// has gone answers EPIPE instead: the signal is blocked on the writing thread for the moment of the
// write, and a SIGPIPE that the write raised is taken back before the signal mask is restored. A
// SIGPIPE that was already pending before the write (the application's own) stays pending, and the
// application's handler and mask stay as they are.
#ifndef VESKARCORE_SRC_WRITE_STREAM_H
#define VESKARCORE_SRC_WRITE_STREAM_H

#include <cstddef>
#include <cstdio>

namespace vcore {

// Writes all `size` bytes to `fd` (again after an interruption or a partial write). 0, or the
// system's error number (EPIPE for a pipe without a reader).
int write_fully(int fd, const void* data, size_t size);

// A stream for writing that writes through write_fully and seeks through the descriptor (which
// keeps its own flags: one opened with O_APPEND appends); closing the stream closes `fd`. Null
// with errno set when it cannot be made (the descriptor stays open then). A failed write's error
// number is also kept in *first_error when it is 0 (the stream's own users, such as libpng, may
// change errno before the caller sees it).
std::FILE* open_write_stream(int fd, int* first_error = nullptr);

}  // namespace vcore

#endif  // VESKARCORE_SRC_WRITE_STREAM_H
