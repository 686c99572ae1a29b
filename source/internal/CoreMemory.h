// CoreMemory.h: the runtime's one road to core memory (internal): a block from the core's
// allocator and a block or text given back to it, through the traced functions while the core
// traces memory. Every runtime file that holds core memory takes these.
#ifndef VESKARLIB_INTERNAL_COREMEMORY_H
#define VESKARLIB_INTERNAL_COREMEMORY_H

#include <cstddef>

#include "veskarcore/veskarcore.h"

namespace VeskarLib {
namespace internal {

// A block of `size` bytes of core memory for the thread context ph (null: the calling thread's),
// noted under file and line while memory is traced; null when the core refuses. Each caller
// raises its own failure (a tuple access failure, std::bad_alloc).
inline void* CoreAllocOrNull(void* ph, std::size_t size, const char* file, int line) noexcept {
  void* p = nullptr;
  const unsigned code = VTraceMemory ? VXAllocMemCheck(ph, size, file, line, -112, &p) : VXAlloc(ph, size, &p);
  return code == V_MSG_OK ? p : nullptr;
}

// Gives back a block that CoreAllocOrNull answered (null: nothing).
inline void CoreFree(void* ph, void* p, const char* file, int line) noexcept {
  if (!p) return;
  if (VTraceMemory)
    VXFreeMemCheck(ph, p, file, line);
  else
    VXFree(ph, p);
}

// Gives back a text that the core answered (a transcoder's result, a text of a record; null:
// nothing).
inline void FreeCoreText(void* ph, void* text, const char* file, int line) noexcept {
  if (!text) return;
  if (VTraceMemory)
    VXFreeGeneralMemCheck(ph, text, file, line);
  else
    VXFreeGeneral(ph, text);
}

}  // namespace internal
}  // namespace VeskarLib

#endif  // VESKARLIB_INTERNAL_COREMEMORY_H
