// open_file for writing refuses at once what it could never write: a pipe that no process reads,
// and a socket's path; each refusal says which.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "VeskarLib/VOperators.h"
#include "VeskarLib/VTuple.h"
#include "error_codes.h"
#include "support/error_detail.h"
#include "support/temp_file.h"

namespace {

using VeskarLib::VTuple;

// Puts a FIFO and a bound socket into a temporary folder, then opens each path in both writing
// modes and expects kErrFileIO with the matching reason in the error detail.
TEST(FileOpen, AWriteToWhatNoneCanReadIsRefusedWithItsReason) {
  veskar_test::TempFolder folder("file_open");
  const std::string fifo = folder.Path("fifo"), sock = folder.Path("sock");
  // Nothing here opens the FIFO for reading, so it has no reader in any of the four opens below.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Strictly less, because the copy below takes size() + 1 bytes: the path and its terminating
  // zero.
  ASSERT_LT(sock.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, sock.c_str(), sock.size() + 1);
  // bind is what creates the socket's entry in the folder; without it the path would name nothing.
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  const struct {
    std::string path;
    const char* reason;
  } cases[] = {{fifo, "no process reads the pipe"}, {sock, "a socket is not opened as a file"}};
  for (const auto& c : cases)
    for (const char* mode : {"output", "append"}) {
      SCOPED_TRACE(c.path + " " + mode);
      VTuple file;
      EXPECT_EQ(VeskarLib::open_file(VTuple(c.path.c_str()), VTuple(mode), &file), verr::kErrFileIO);
      EXPECT_NE(veskar_test::LastErrorDetail().find(c.reason), std::string::npos) << veskar_test::LastErrorDetail();
    }
  ::close(s);
}

}  // namespace
