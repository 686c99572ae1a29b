// proc_records.h: the record of a procedure instance and the lists it is taken from: its fields,
// its live and free states, this thread's list of free records and the lookups of a live instance
// by its address (the slabs and the shared list are in proc_records.cpp). Private to the files of
// the call protocol (proc.cpp, proc_trace.cpp, op_context.cpp).
#ifndef VESKARCORE_SRC_RUNTIME_PROC_RECORDS_H
#define VESKARCORE_SRC_RUNTIME_PROC_RECORDS_H

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "call_hook.h"
#include "op_table.h"
#include "per_thread_list.h"
#include "veskarcore/veskarcore.h"

namespace vcore {

// Life of an instance record: records are carved from core-owned slabs that are never given back, so
// any address inside a slab can be read safely at any time. `state` tells a live record (handed out
// by VCreateVProc) from a free one; it is the only field another thread may look at without owning
// the record, which is what lets validation work without a lock.
constexpr uint32_t kLiveRecord = 0x564c4956u;  // "VILV"
constexpr uint32_t kFreeRecord = 0x56465245u;  // "VFRE"

struct Instance {
  VProcHead head;  // first: the instance pointer handed out points here
  VProcCallRecord call;
  unsigned char start[16];
  unsigned char settings[0x60];
  std::atomic<uint32_t> state{kFreeRecord};
  int index;
  const OpInfo* info;
  bool traced;
  // A call ran on the instance since it was created. Outputs are written only by a call, and a
  // fresh instance's are empty (the free-record rule of proc_records.cpp), so before the first
  // call there is nothing to release.
  bool ran = false;
  // The thread's extended error information describes a failure of this instance (note_failure):
  // its deletion with a failure code keeps that detail.
  bool failure_noted = false;
  // The hook that took the instance and its state (both null unless a test's hook took it).
  const CallHook* hook = nullptr;
  void* hook_state = nullptr;
  Instance* next_free = nullptr;  // link of the free list that holds the record
  VCTUPLE outputs[V_MAX_CTRL_OUTPUTS];
  VCTUPLE* output_table[V_MAX_CTRL_OUTPUTS];
  // Entries of output_table (from 0) and of call.outp_key (from 1) that are set: the tables keep the
  // last instance's entries while the record is free, so a new instance of an operator with the
  // same counts writes nothing into them.
  int table_outputs;
  int table_iconic;
  long* key_vars[V_MAX_ICONIC_OUTPUTS + 1];
  VCTUPLE encoded[V_MAX_CTRL_INPUTS];  // encoded input copies owned by the instance
  long* iconic_in[V_MAX_ICONIC_OUTPUTS + 1];
  // A failed StoreEnc or wide-string store of each input (kOk when none). The library passes the
  // store's code over, so the call itself refuses to run with the store's reason (CCallVProc).
  struct StoreFailure {
    unsigned code;
    Vlong value;   // the value of the tuple whose text failed (-1: the store as a whole)
    Vlong offset;  // byte offset (wide stores: character index) of the first bad unit, or -1
    bool wide;
  } store_failure[V_MAX_CTRL_INPUTS];
  // Bit i: the last store of input i failed (its entry above tells why). Tested once per call.
  uint32_t failed_mask;
  // Bit i: encoded[i] may hold a copy (set by each encoded store, cleared when the copy is freed),
  // so clearing the slots and deleting the record touch only the copies that exist.
  uint32_t encoded_mask;
};
static_assert(V_MAX_CTRL_INPUTS <= 32, "one bit per control input");

// The slabs records are carved from (their rule in proc_records.cpp).
constexpr int kMaxSlabs = 512;
struct Slab {
  uintptr_t begin;
  uintptr_t end;
};
extern Slab g_slabs[kMaxSlabs];
extern std::atomic<int> g_slab_count;

// The most records a thread's own list keeps; the shared list takes the rest.
constexpr int kThreadCacheMost = 32;

// Per-thread list (per_thread_list.h); the flusher hands it back to the shared list when the
// thread ends and closes it, after which deleted records go to the shared list. Initial-exec TLS:
// these are touched on every call, where the general-dynamic model of a shared library would add
// a __tls_get_addr call each time. In a forked child the lists of the parent's other threads are
// gone with them: their records stay unused in their slabs, as free records, never live.
struct RecordLink {
  static Instance*& next(Instance* r) noexcept { return r->next_free; }
};
struct ThreadFree {
  FreeLists<Instance, RecordLink> list;
  ThreadListState state;  // armed: the flusher of proc_records.cpp is registered
};
// Declared __thread (plain data with a constant initialiser): an extern thread_local would be
// reached through an initialisation wrapper in every file that uses it.
extern __thread ThreadFree t_free __attribute__((tls_model("initial-exec")));

// A record from the shared list, with a few more for this thread's list. Out of line: the usual
// take from the thread's own list then needs no frame for the lock.
Instance* take_shared_record() noexcept;

inline Instance* take_record() noexcept {
  if (Instance* r = t_free.list.pop()) return r;
  return take_shared_record();
}

// Frees a record into this thread's list, or into the shared list when that list is full or closed.
void give_record(Instance* r) noexcept;

// The instance this thread created last: nearly every step of a call names it, so it is checked
// before the slabs are searched. It is only compared with the given address, never read unless it
// is that address, and then only as find_instance reads any record (its state decides).
extern __thread Instance* t_last_created __attribute__((tls_model("initial-exec")));

// The live instance at proc searched in the slabs, defined in proc.cpp beside the steps that call
// it: the compiler then sees which registers it uses, and a step's usual road saves none around
// the call it does not make.
Instance* find_in_slabs(void* proc) noexcept;

// The live instance at proc when it is the one this thread created last, else null (it may still
// be another live instance). Without a call, so a step that finds its instance here and needs no
// other call runs without a frame.
inline Instance* last_created_live(void* proc) noexcept {
  Instance* inst = t_last_created;
  return proc && proc == inst && inst->state.load(std::memory_order_acquire) == kLiveRecord ? inst : nullptr;
}

// The live instance at proc, or null.
inline Instance* find_instance(void* proc) noexcept {
  if (proc && proc == t_last_created) {
    Instance* inst = t_last_created;
    return inst->state.load(std::memory_order_acquire) == kLiveRecord ? inst : nullptr;
  }
  return find_in_slabs(proc);
}

// The operator's counts of the instance, bounded by the record's tables.
inline int control_outputs(const Instance* inst) { return std::min(inst->info->control_out, V_MAX_CTRL_OUTPUTS); }
inline int control_inputs(const Instance* inst) { return std::min(inst->info->control_in, V_MAX_CTRL_INPUTS); }
inline int iconic_outputs(const Instance* inst) { return std::min(inst->info->iconic_out, V_MAX_ICONIC_OUTPUTS); }
inline int iconic_inputs(const Instance* inst) { return std::min(inst->info->iconic_in, V_MAX_ICONIC_OUTPUTS); }

}  // namespace vcore

#endif  // VESKARCORE_SRC_RUNTIME_PROC_RECORDS_H
