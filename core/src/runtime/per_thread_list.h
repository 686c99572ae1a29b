// per_thread_list.h: the shape of the lists of free items that a thread keeps for its own reuse
// (procedure records, proc_records.cpp; small memory blocks, memory.cpp): the list, the thread's
// state beside it and the flusher that hands the list back when the thread ends. Private to the
// core.
//
// The library keeps lists of the same kind (source/internal/ThreadFreeList.h) in a shape of its
// own: the library and the core are separate shared libraries, and the library may not include
// the core's private headers, so neither can take the other's. The core's lists are reached by
// class of item and handed back to shared lists by a flusher; the library's have one class and
// give their items to the heap.
#ifndef VESKARCORE_SRC_RUNTIME_PER_THREAD_LIST_H
#define VESKARCORE_SRC_RUNTIME_PER_THREAD_LIST_H

namespace vcore {

// Lists of free items, one per class of item (kClasses of them, one when items have no classes),
// each linked through a word of its items (Link::next(item) names it). Plain data with a constant
// initialiser: a thread_local one with initial-exec TLS costs no guard and no __tls_get_addr call,
// and stays usable while other thread-local objects are destroyed. The heads and the counts are
// arrays of their own, so that a list of a class is reached at a scaled offset of the thread's
// block.
template <class T, class Link, unsigned kClasses = 1>
struct FreeLists {
  T* head[kClasses];
  int count[kClasses];

  void push(T* item, unsigned c = 0) noexcept {
    Link::next(item) = head[c];
    head[c] = item;
    ++count[c];
  }
  // The item of class c added last, or null.
  T* pop(unsigned c = 0) noexcept {
    T* item = head[c];
    if (item) {
      head[c] = Link::next(item);
      --count[c];
    }
    return item;
  }
  // The whole list of class c, which is left empty.
  T* take_all(unsigned c = 0) noexcept {
    T* first = head[c];
    head[c] = nullptr;
    count[c] = 0;
    return first;
  }
};

// The state beside a thread's lists, plain data as they are: `armed` once the thread's flusher is
// registered (items are kept only then, so that none is lost at the thread's end), `closed` from
// the thread's end on (items freed later, by other thread-local destructors, go back at once).
struct ThreadListState {
  bool armed;
  bool closed;
  bool keeps() const noexcept { return armed && !closed; }
};

// Hands a thread's lists back when the thread ends: a thread_local of this type calls kFlush from
// its destructor, which it registers when the thread first touches it (arm()).
template <void (*kFlush)() noexcept>
struct ThreadListFlusher {
  ~ThreadListFlusher() { kFlush(); }
  void arm() noexcept { armed = true; }
  bool armed = false;
};

}  // namespace vcore

#endif  // VESKARCORE_SRC_RUNTIME_PER_THREAD_LIST_H
