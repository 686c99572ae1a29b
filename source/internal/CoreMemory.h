// CoreMemory.h: the library's one road to core memory (internal): a block from the core's
// allocator and a block or text given back to it, through the traced functions while the core
// traces memory. Every file of the value classes and the call layer that holds core memory takes
// these, and passes its own file name and the line of the call (__LINE__) for the trace.
#ifndef VESKARLIB_INTERNAL_COREMEMORY_H
#define VESKARLIB_INTERNAL_COREMEMORY_H

#include <cstddef>

#include "veskarcore/veskarcore.h"

namespace VeskarLib {
namespace internal {

// The tag with which a traced allocation marks its block as one the interface library asked for, so
// that a core's memory trace can tell the library's blocks from its own: a fixed value of the
// interface, not a number of ours. The stand-in core notes no tags.
constexpr int kLibraryBlockTag = -112;

// A block of `size` bytes of core memory for the thread context ph (null: the calling thread's)
// into *out, noted under file and line while memory is traced; answers the core's code, 2 when the
// block is in *out. For a caller that reports the core's own code.
inline unsigned CoreAllocInto(void* ph, std::size_t size, void** out, const char* file, int line) noexcept {
  return VTraceMemory ? VXAllocMemCheck(ph, size, file, line, kLibraryBlockTag, out) : VXAlloc(ph, size, out);
}

// As CoreAllocInto, answering the block, or null when the core refuses. Each caller raises its
// own failure (a tuple access failure, std::bad_alloc).
inline void* CoreAllocOrNull(void* ph, std::size_t size, const char* file, int line) noexcept {
  void* p = nullptr;
  return CoreAllocInto(ph, size, &p, file, line) == V_MSG_OK ? p : nullptr;
}

// Gives back a block that CoreAllocInto or CoreAllocOrNull answered (null: nothing).
inline void CoreFree(void* ph, void* p, const char* file, int line) noexcept {
  if (!p) return;
  if (VTraceMemory)
    VXFreeMemCheck(ph, p, file, line);
  else
    VXFree(ph, p);
}

// Gives back a text that the core answered or that a record owns (a transcoder's result, a text of
// a record or of a cell; null: nothing); answers the core's code, 2 when it is given back.
inline unsigned FreeCoreText(void* ph, void* text, const char* file, int line) noexcept {
  if (!text) return V_MSG_OK;
  return VTraceMemory ? VXFreeGeneralMemCheck(ph, text, file, line) : VXFreeGeneral(ph, text);
}

}  // namespace internal
}  // namespace VeskarLib

#endif  // VESKARLIB_INTERNAL_COREMEMORY_H
