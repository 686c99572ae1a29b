// size_limit.h: the size limit of an operator's results (kept in settings.cpp) and the
// saturating size arithmetic that checks against it (tuple.cpp).
#ifndef VESKARCORE_SRC_RUNTIME_SIZE_LIMIT_H
#define VESKARCORE_SRC_RUNTIME_SIZE_LIMIT_H

namespace vcore {

// The most bytes one result of an operator may take; a call whose result would be larger fails with
// kErrSizeLimit before it builds it. A tuple's size counts 8 bytes per value and the bytes of each
// text with its terminator; a serialised item counts its bytes.
constexpr unsigned long long kDefaultMaxResultBytes = 4ull << 30;
// Kept in settings.cpp.
unsigned long long max_result_bytes() noexcept;
void set_max_result_bytes(unsigned long long bytes) noexcept;  // 0 restores the default
// a * b + c, saturating at the largest value instead of wrapping.
unsigned long long saturating_mul_add(unsigned long long a, unsigned long long b, unsigned long long c) noexcept;

}  // namespace vcore

#endif  // VESKARCORE_SRC_RUNTIME_SIZE_LIMIT_H
