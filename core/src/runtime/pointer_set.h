// pointer_set.h: the tables of live records: a set of pointers by open addressing and the
// backward-shift deletion it and the other probe tables use (defined in memory.cpp).
#ifndef VESKARCORE_SRC_RUNTIME_POINTER_SET_H
#define VESKARCORE_SRC_RUNTIME_POINTER_SET_H

#include <cstddef>
#include <cstdint>

namespace vcore {

// Backward-shift deletion for a linear-probing table whose free slots hold 0: empties slot `hole`
// and moves up each later entry of its probe run that may fill it, so no lookup ever stops early
// and no tombstones are needed. home(entry) answers the slot an entry hashes to.
template <class Slot, class Home>
void probe_erase(Slot* slots, size_t mask, size_t hole, Home&& home) noexcept {
  for (size_t j = (hole + 1) & mask; slots[j] != 0; j = (j + 1) & mask) {
    // The entry at j stays unless its home lies cyclically outside (hole, j].
    if (((j - home(slots[j])) & mask) >= ((j - hole) & mask)) {
      slots[hole] = slots[j];
      hole = j;
    }
  }
  slots[hole] = 0;
}

// A set of non-null pointers: open addressing with linear probing and backward-shift deletion, so
// no operation allocates per entry (the slot array grows by doubling, from malloc, never from the
// counted blocks). Not synchronised: each table is used under its owner's lock.
class PointerSet {
 public:
  PointerSet() = default;
  PointerSet(const PointerSet&) = delete;
  PointerSet& operator=(const PointerSet&) = delete;
  ~PointerSet();
  bool contains(const void* p) const noexcept;
  // Adds p; false only when the table cannot grow (p is then not in the set).
  bool insert(const void* p) noexcept;
  // Removes p; false when p was not in the set.
  bool erase(const void* p) noexcept;
  size_t size() const noexcept { return size_; }

 private:
  size_t home(uintptr_t v) const noexcept;
  bool grow() noexcept;
  uintptr_t* slots_ = nullptr;  // 0 marks a free slot
  size_t mask_ = 0;             // capacity - 1 (capacity a power of two, or 0)
  unsigned shift_ = 64;
  size_t size_ = 0;
  size_t grow_at_ = 0;          // the size at which the table grows: half its capacity
};

}  // namespace vcore

#endif  // VESKARCORE_SRC_RUNTIME_POINTER_SET_H
