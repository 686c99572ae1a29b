// ThreadFreeList.h: the runtime's one per-thread free list (internal): items a thread gives back
// are kept for its next take instead of going to the heap, up to a bound. The tuple data's blocks
// (VTupleData.cpp) and the string data (VString.cpp) keep theirs here.
//
// The core keeps lists of the same kind in a shape of its own (core/src/runtime/per_thread_list.h):
// the library and the core are separate shared libraries, and the library may not include the
// core's private headers, so neither can take the other's.
#ifndef VESKARLIB_INTERNAL_THREADFREELIST_H
#define VESKARLIB_INTERNAL_THREADFREELIST_H

#include <atomic>
#include <cstddef>

#include "VeskarLib/VDefs.h"

namespace VeskarLib {
namespace internal {

// Whether the free lists keep and hand out items (on by default). While off, a given-back item goes
// to the heap and a take finds nothing, so every allocation takes the heap's road; what a thread
// kept before stays kept until the switch is on again or the thread ends. A test control: the
// tests run each road with the lists on and off.
VLIB_API void KeepFreedForReuse(bool keep) noexcept;
extern std::atomic<bool> g_keep_freed_for_reuse;

// The list of one thread. Traits gives the item type (Item), the bound (kMost), its link
// (Next(item), a word of the item that a kept item does not use otherwise) and
// its way back to the heap (Free). The list is plain data with a constant initialiser: declared
// thread_local with initial-exec TLS, reaching it costs no guard and no __tls_get_addr call. An
// item given back on another thread than the one that took it joins that thread's list.
//
// The lists run in every build, the sanitizers' included. A kept item is not poisoned for the
// address sanitizer: its leak checker follows no pointer that lies in poisoned memory (the list's
// links, a kept string data's own text), so it would report every kept item as lost. A use of a
// kept item after its free is therefore not reported there; the lists' own checks are the tests
// that run each road with them on and off and see items reused only while on.
template <class Traits>
struct ThreadFreeList {
  using Item = typename Traits::Item;
  Item* head;
  int count;
  bool armed;   // the closer below is registered for this thread
  bool closed;  // the thread is ending: items go to the heap at once

  // A kept item (its memory as given back, but for the link), or null.
  Item* Take() noexcept {
    Item* item = head;
    if (!item || !g_keep_freed_for_reuse.load(std::memory_order_relaxed)) return nullptr;
    head = Traits::Next(item);
    --count;
    return item;
  }

  // Keeps an item; false when it is not kept (the list is full or closed, or keeping is off), and
  // the caller frees it.
  bool Keep(Item* item) noexcept {
    if (closed || count >= Traits::kMost || !g_keep_freed_for_reuse.load(std::memory_order_relaxed)) return false;
    if (!armed) Arm();
    Traits::Next(item) = head;
    head = item;
    ++count;
    return true;
  }

 private:
  // Registers the closer of this thread's list: when the thread ends, its kept items go back to
  // the heap, and later gives (from other thread-local destructors) free at once.
  __attribute__((noinline)) void Arm() noexcept {
    struct Closer {
      ThreadFreeList* list;
      ~Closer() { list->Close(); }
    };
    thread_local Closer closer{this};
    (void)closer;
    armed = true;
  }
  void Close() noexcept {
    closed = true;
    while (Item* item = head) {
      head = Traits::Next(item);
      Traits::Free(item);
    }
    count = 0;
  }
};

}  // namespace internal
}  // namespace VeskarLib

#endif  // VESKARLIB_INTERNAL_THREADFREELIST_H
