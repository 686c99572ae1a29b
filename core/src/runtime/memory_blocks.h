// memory_blocks.h: the core's counted memory blocks: allocation, freeing, their queries, the
// live-block counter and the scripted allocation failure (defined in memory.cpp).
#ifndef VESKARCORE_SRC_RUNTIME_MEMORY_BLOCKS_H
#define VESKARCORE_SRC_RUNTIME_MEMORY_BLOCKS_H

#include <cstddef>

namespace vcore {

// Every block carries a header with a magic word and its usable size; the live-block counter counts
// blocks handed out and not yet freed. Allocation fails (null) when the scripted failure comes due.
void* block_alloc(size_t size) noexcept;
// Frees a block the core handed out; answers kErrForeignBlock for anything else, kOk for null.
unsigned block_free(void* p) noexcept;
// Usable size of a live block (0 for null).
size_t block_capacity(const void* p) noexcept;
bool block_is_live(const void* p) noexcept;
// Whether p is a live block, and its usable size.
bool block_query(const void* p, size_t* capacity) noexcept;
// A new counted copy of a text (null when out of memory).
char* block_strdup(const char* text) noexcept;
char* block_strndup(const char* text, size_t n) noexcept;
// Blocks handed out and not yet freed: exact whenever no thread allocates or frees meanwhile.
long live_blocks() noexcept;
// Blocks freed through an untraced function (VXFree, VXFreeGeneral) while memory was traced, ever.
long untraced_frees_while_tracing() noexcept;
void set_fail_alloc_after(long n) noexcept;

}  // namespace vcore

#endif  // VESKARCORE_SRC_RUNTIME_MEMORY_BLOCKS_H
