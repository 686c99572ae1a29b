// ply_file_fuzz.cpp: read_object_model_3d on any bytes (PLY headers, ASCII and binary bodies).
// The input without its last byte is the file's content, held in memory (memfd) and opened by its
// /proc path; the last byte picks the scale. Every path must end in a model or an error code, with
// nothing leaked; a model that was read must come back through its serialised item.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"

using namespace VeskarLib;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t n) {
  if (n < 1) return 0;
  static const char* const kScales[] = {"m", "mm", "km"};
  const char* scale = kScales[data[n - 1] % 3];
  --n;
  static int fd = memfd_create("veskar_fuzz_ply", 0);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, n, 0) != static_cast<ssize_t>(n)) __builtin_trap();
  fuzz::Balance balance;
  VTuple model, status, none;
  if (read_object_model_3d(VTuple(path.c_str()), VTuple(scale), none, none, &model, &status) != 2) return 0;
  VTuple item, back;
  if (serialize_object_model_3d(model, &item) != 2 || deserialize_object_model_3d(item, &back) != 2) __builtin_trap();
  clear_handle(item);
  clear_object_model_3d(back);
  clear_object_model_3d(model);
  return 0;
}
