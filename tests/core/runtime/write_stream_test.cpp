// write_stream_test.cpp: the core's write stream (its source compiled into this test) keeps the
// first failure of its writes for its caller, whose reason the caller reports: a later write that
// fails for another reason leaves it as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/write_stream.h"

namespace {

TEST(WriteStream, KeepsTheReasonOfItsFirstFailedWrite) {
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  ::close(ends[0]);  // no reader: a write answers EPIPE
  int first = 0;
  std::FILE* out = vcore::open_write_stream(ends[1], &first);
  ASSERT_NE(out, nullptr);
  std::fputs("to nobody", out);
  EXPECT_NE(std::fflush(out), 0);
  // The same descriptor now writes to a device that is always full: a later write answers ENOSPC.
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  ASSERT_EQ(::dup3(full, ends[1], O_CLOEXEC), ends[1]);
  ::close(full);
  std::clearerr(out);
  std::fputs("to a full device", out);
  errno = 0;
  EXPECT_NE(std::fflush(out), 0);
  EXPECT_EQ(errno, ENOSPC) << "the later write did not fail for its own reason";
  EXPECT_EQ(std::string(std::strerror(first)), std::strerror(EPIPE)) << "the reason kept is not the first one";
  std::fclose(out);
}

}  // namespace
