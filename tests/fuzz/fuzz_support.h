// fuzz_support.h: what the fuzz targets of the readers share: item blocks built around a fuzzed
// payload, serialised items handed to the core and read back, and the check that an input left
// nothing behind in the core.
#ifndef VESKAR_TESTS_FUZZ_SUPPORT_H
#define VESKAR_TESTS_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "VeskarLib/VException.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VTuple.h"
#include "veskarcore/veskarcore_testctl.h"
#include "support/little_endian.h"

namespace fuzz {

// Runs f and lets a VException it throws pass unseen: the fuzz targets seek crashes, not refusals.
template <class F>
void Try(F f) {
  try {
    f();
  } catch (const VeskarLib::VException&) {
  }
}

using VeskarLib::VTuple;

// The core's item block: "VSER", version 1, the kind, two zero bytes, the payload size (64-bit
// little-endian), then the payload.
inline std::vector<unsigned char> Block(unsigned char kind, const uint8_t* payload, size_t size) {
  std::vector<unsigned char> b = {'V', 'S', 'E', 'R', 1, kind, 0, 0};
  veskar_test::AppendLittleEndian(&b, size);
  b.insert(b.end(), payload, payload + size);
  return b;
}

// A serialised item holding a copy of the block; false when the core refuses the block.
inline bool Item(const std::vector<unsigned char>& block, VTuple* item) {
  const auto address = static_cast<Vlong>(reinterpret_cast<uintptr_t>(block.data()));
  return VeskarLib::create_serialized_item_ptr(VTuple(address), VTuple(static_cast<Vlong>(block.size())),
                                               VTuple("true"), item) == 2;
}

// The bytes of a serialised item.
inline std::vector<unsigned char> Bytes(const VTuple& item) {
  VTuple pointer, size;
  if (VeskarLib::get_serialized_item_ptr(item, &pointer, &size) != 2) __builtin_trap();
  const auto* p = reinterpret_cast<const unsigned char*>(static_cast<uintptr_t>(pointer[0].L()));
  return std::vector<unsigned char>(p, p + size[0].L());
}

// Traps unless the core holds as many instances, keys, handles and blocks as when it was made.
class Balance {
 public:
  Balance() : before_(vcore_test::counters()) {}
  ~Balance() {
    if (vcore_test::counters() != before_) __builtin_trap();
  }

 private:
  vcore_test::Counters before_;
};

}  // namespace fuzz

#endif  // VESKAR_TESTS_FUZZ_SUPPORT_H
