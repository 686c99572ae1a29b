// file_reader_fuzz.cpp: the readers of whole files, the PNG reader above all (read_image), and
// read_object, read_dict, read_message and read_tuple on the same bytes. The input without its
// last byte is the file's content, held in memory (memfd) and opened by its /proc path; the last
// byte picks the reader. Every path must end in a result or an error code, with nothing leaked.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "VeskarLib/VObject.h"
#include "fuzz_support.h"

using namespace VeskarLib;

namespace {

// The memory file every input is written to, and its path.
const std::string& FilePath(int* fd_out) {
  static int fd = memfd_create("veskar_fuzz", 0);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  *fd_out = fd;
  return path;
}

// Large images are legitimate; allocating them is not what is tested here.
bool LargePng(const uint8_t* d, size_t n) {
  if (n < 24 || d[0] != 0x89 || d[1] != 'P') return false;
  auto be32 = [&](size_t at) { return (uint64_t(d[at]) << 24) | (uint64_t(d[at + 1]) << 16) | (d[at + 2] << 8) | d[at + 3]; };
  return be32(16) * be32(20) > (uint64_t(1) << 22);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t n) {
  if (n < 1) return 0;
  const unsigned reader = data[n - 1] % 5;
  --n;
  if (LargePng(data, n)) return 0;
  int fd = -1;
  const std::string& path = FilePath(&fd);
  if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, n, 0) != static_cast<ssize_t>(n)) __builtin_trap();
  fuzz::Balance balance;
  const VTuple name(path.c_str()), none;
  VObject objects;
  VTuple store;
  switch (reader) {
    case 0: read_image(&objects, name); break;
    case 1: read_object(&objects, name); break;
    case 2:
      if (read_dict(name, none, none, &store) == 2) clear_handle(store);
      break;
    case 3:
      if (read_message(name, none, none, &store) == 2) clear_handle(store);
      break;
    default: {
      VTuple t;
      read_tuple(name, &t);
    }
  }
  return 0;
}
