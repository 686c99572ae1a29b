// matrix_file_fuzz.cpp: read_matrix on any bytes, in both of its forms (the serialised item and the
// text form). The input is the file's content, held in memory (memfd) and opened by its /proc path.
// Every path must end in a matrix or an error code, with nothing leaked; a matrix that was read
// must come back the same through serialize_matrix and deserialize_matrix, NaN included.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"

using namespace VeskarLib;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t n) {
  static int fd = memfd_create("veskar_fuzz_matrix", 0);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, n, 0) != static_cast<ssize_t>(n)) __builtin_trap();
  fuzz::Balance balance;
  VTuple matrix;
  if (read_matrix(VTuple(path.c_str()), &matrix) != 2) return 0;
  VTuple item, back, a, b;
  if (serialize_matrix(matrix, &item) != 2 || deserialize_matrix(item, &back) != 2) __builtin_trap();
  if (get_full_matrix(matrix, &a) != 2 || get_full_matrix(back, &b) != 2 || a.Length() != b.Length()) __builtin_trap();
  for (Vlong k = 0; k < a.Length(); ++k) {
    const double x = a[k].D(), y = b[k].D();
    if (!(x == y || (std::isnan(x) && std::isnan(y)))) __builtin_trap();
  }
  clear_handle(item);
  clear_matrix(back);
  clear_matrix(matrix);
  return 0;
}
