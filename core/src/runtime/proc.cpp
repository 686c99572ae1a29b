// proc.cpp: the call protocol: the steps of a procedure instance (create, inputs, call, delete)
// and what each does with the instance's inputs and outputs. The records and their free lists are
// in proc_records.cpp, the record of steps that tracing keeps (VLITraceStep, the test control's
// recording) in proc_trace.cpp. A test's scripted answers come in through one hook (CallHook,
// recording/scripts.cpp), which the protocol only tests for; the test control's functions are in
// recording/testctl.cpp, the settings each instance copies in settings.cpp.
//
// Ownership inside an instance:
//  - control inputs: a slot points at the caller's record (borrowed), at the instance's own
//    single-value record (filled by the library) or at an encoded copy the instance owns and frees.
//  - iconic inputs: borrowed keys.
//  - control outputs: record i (0 <= i < control outputs of the operator) is owned by the instance.
//    After a successful call every control output's pending bit is set. A loader that takes the
//    storage over must leave the record empty (type 0, length 0, array null); whatever storage an
//    output record still holds at deletion is released, pending or not, so a loader that read one
//    value and cleared the pending bit leaves nothing behind. Entries of outp_table past the
//    operator's count are null.
//  - iconic outputs: outp_key[k] (1 <= k <= iconic outputs) points at a key variable of the instance;
//    a non-null key left there at deletion is released. Entries past the count are null.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "call_hook.h"
#include "core_errors.h"
#include "errors.h"
#include "handles.h"
#include "memory_blocks.h"
#include "op_table.h"
#include "operators.h"
#include "per_thread_list.h"
#include "proc_records.h"
#include "proc_trace.h"
#include "settings.h"
#include "text.h"
#include "tuple_record.h"
#include "veskarcore/veskarcore.h"
#include "veskarcore/veskarcore_testctl.h"

// CALL_STEP (given by the build, the top-level CMakeLists.txt) puts the steps every call runs
// (create, stores, output, run, delete) together in the hot text section.

namespace vcore {

namespace {

// ---- the call hook ----

std::atomic<const CallHook*> g_call_hook{nullptr};

// ---- helpers ----

// Zeroes a byte record. A copy from a constant all-zero record is turned into a few vector stores,
// where a plain memset of these sizes becomes a `rep stos` whose start-up cost dominated instance
// creation.
template <size_t N>
struct ZeroBytes {
  unsigned char bytes[N];
};
template <size_t N>
void zero_bytes(unsigned char (&bytes)[N]) noexcept {
  static constexpr ZeroBytes<N> kZero{};
  std::memcpy(bytes, kZero.bytes, N);
}

unsigned all_outputs_mask(const OpInfo* info) {
  int n = std::min(info->control_out, V_MAX_CTRL_OUTPUTS);
  return n >= 32 ? 0xffffffffu : (1u << n) - 1u;
}

// Empties the input slots. The control slots are nulled as one table (a copy from a constant, a
// few vector stores, cheaper than a loop that the compiler turns into a memset call); of the
// iconic slots only the operator's are, since the core reads no slot past the operator's count
// (the operator context and the stores check the index against it).
void clear_input_slots(Instance* inst) noexcept {
  static constexpr struct {
    VCTUPLE* entries[V_MAX_CTRL_INPUTS];
  } kNullSlots{};
  std::memcpy(inst->call.inp_slot, kNullSlots.entries, sizeof inst->call.inp_slot);
  const int iconic = iconic_inputs(inst);
  for (int k = 1; k <= iconic; ++k) inst->iconic_in[k] = nullptr;
}

// Points the output tables at this operator's outputs, so the library finds exactly them (an entry
// past them is null). Only this function writes the tables, and an entry it sets always points at
// the same record of this instance: only the entries between the last instance's counts and this
// one's change.
void set_output_tables(Instance* inst) noexcept {
  const int outputs = control_outputs(inst);
  for (int i = inst->table_outputs; i < outputs; ++i) inst->output_table[i] = &inst->outputs[i];
  for (int i = outputs; i < inst->table_outputs; ++i) inst->output_table[i] = nullptr;
  inst->table_outputs = outputs;
  const int iconic = iconic_outputs(inst);
  for (int k = inst->table_iconic + 1; k <= iconic; ++k) inst->call.outp_key[k] = &inst->key_vars[k];
  for (int k = iconic + 1; k <= inst->table_iconic; ++k) inst->call.outp_key[k] = nullptr;
  inst->table_iconic = iconic;
}

// True when no output holds anything: each control output record empty (before a call, or taken
// over by a loader) and no iconic output key left.
inline bool outputs_hold_nothing(const Instance* inst) noexcept {
  const int outputs = control_outputs(inst);
  for (int i = 0; i < outputs; ++i) {
    const VCTUPLE& out = inst->outputs[i];
    if (out.type != V_TYPE_UNDEF || out.length != 0 || out.array || out.elem != &out.val) return false;
  }
  const int iconic = iconic_outputs(inst);
  for (int k = 1; k <= iconic; ++k)
    if (inst->key_vars[k]) return false;
  return true;
}

// Releases whatever the outputs still hold and clears the pending bits.
CALL_STEP void release_outputs(Instance* inst) noexcept {
  const int outputs = control_outputs(inst);
  for (int i = 0; i < outputs; ++i) {
    VCTUPLE& out = inst->outputs[i];
    // Empty already (before a call, or taken over by a loader): nothing to release.
    if (out.type == V_TYPE_UNDEF && out.length == 0 && !out.array && out.elem == &out.val) continue;
    if (tuple_clear(&out) != kOk) tuple_init(&out);  // a record the core cannot read is dropped
  }
  const int iconic = iconic_outputs(inst);
  for (int k = 1; k <= iconic; ++k) {
    if (inst->key_vars[k]) key_release(inst->key_vars[k]);
    inst->key_vars[k] = nullptr;
  }
  inst->call.pending_mask = 0;
}

__attribute__((noinline)) void free_encoded(Instance* inst, int i) noexcept {
  inst->encoded_mask &= ~(1u << i);
  if (tuple_clear(&inst->encoded[i]) != kOk) tuple_init(&inst->encoded[i]);
  if (inst->call.inp_slot[i] == &inst->encoded[i]) inst->call.inp_slot[i] = nullptr;
}

inline void release_encoded(Instance* inst, int i) noexcept {
  if (inst->encoded_mask & (1u << i)) free_encoded(inst, i);
}

// Frees every encoded copy the instance holds.
void release_all_encoded(Instance* inst) noexcept {
  for (uint32_t m = inst->encoded_mask; m; m &= m - 1) free_encoded(inst, __builtin_ctz(m));
}

// Moves a finished record into an instance-owned one (re-pointing an inline value).
void move_record(VCTUPLE* dst, VCTUPLE* src) noexcept {
  *dst = *src;
  if (!dst->array) dst->elem = &dst->val;
  tuple_init(src);
}

unsigned check_input_index(const Instance* inst, int i) {
  return i >= 0 && i < V_MAX_CTRL_INPUTS && i < inst->info->control_in ? kOk : kErrParamIndex;
}

// Makes an encoded copy of input i and points the slot at it.
unsigned store_encoded(Instance* inst, int i, VCTUPLE* fresh) noexcept {
  release_encoded(inst, i);
  move_record(&inst->encoded[i], fresh);
  inst->encoded_mask |= 1u << i;
  inst->call.inp_slot[i] = &inst->encoded[i];
  return kOk;
}

// A copy of a checked record with its texts converted from the interface encoding into the core
// encoding, each text converted straight from the source (no intermediate copy). Other values are
// copied as by tuple_copy. On failure nothing is left allocated.
unsigned encode_copy(const VCTUPLE* src, bool interface_is_utf8, VCTUPLE* out, Vlong* bad_value,
                     Vlong* bad_offset) noexcept {
  tuple_init(out);
  unsigned checked = tuple_check(src);
  if (checked != kOk) return checked;
  if (src->type != V_TYPE_STRING && src->type != V_TYPE_MIXED) return tuple_copy(out, src);
  const Vlong n = src->length;
  VCTUPLE rec;
  tuple_init(&rec);
  rec.type = src->type;
  const bool mixed = src->type == V_TYPE_MIXED;
  if (n == 0) {
    *out = rec;
    out->elem = &out->val;
    return kOk;
  }
  const bool inline_one = !mixed && n == 1;
  if (!inline_one) {
    const size_t es = mixed ? sizeof(Vcpar) : sizeof(Vpar);
    if (static_cast<unsigned long long>(n) > (SIZE_MAX / 2) / es) return kErrNoMemory;
    rec.array = block_alloc(static_cast<size_t>(n) * es);
    if (!rec.array) return kErrNoMemory;
    rec.elem = rec.array;
  }
  for (Vlong k = 0; k < n; ++k) {
    Vcpar from;
    if (mixed) {
      from = static_cast<const Vcpar*>(src->array)[k];
    } else {
      from.par = src->array ? static_cast<const Vpar*>(src->array)[k] : src->val;
      from.type = V_TYPE_STRING;
      from.pad_ = 0;
    }
    Vcpar to = from;
    to.pad_ = 0;
    unsigned c;
    if (from.type == V_TYPE_STRING) {
      to.par.s = nullptr;
      size_t bad = 0;
      c = text_to_core(from.par.s ? from.par.s : "", interface_is_utf8, &to.par.s, &bad);
      if (c == kErrTranscode) *bad_offset = static_cast<Vlong>(bad);
    } else {
      c = cell_copy(from, &to);
    }
    if (c != kOk) {
      *bad_value = k;
      rec.length = k;
      tuple_clear(&rec);
      return c;
    }
    if (mixed)
      static_cast<Vcpar*>(rec.array)[k] = to;
    else if (inline_one)
      rec.val = to.par;
    else
      static_cast<Vpar*>(rec.array)[k] = to.par;
    rec.length = k + 1;
  }
  *out = rec;
  if (!out->array) out->elem = &out->val;
  return kOk;
}

void clear_store_failures(Instance* inst) noexcept { inst->failed_mask = 0; }

// Notes the outcome of a store of input i: a success forgets an earlier failure of the same input.
unsigned note_store(Instance* inst, int i, unsigned code, Vlong value, Vlong offset, bool wide) noexcept {
  if (code == kOk) {
    inst->failed_mask &= ~(1u << i);
    return code;
  }
  inst->store_failure[i] = {code, value, offset, wide};
  release_encoded(inst, i);
  inst->failed_mask |= 1u << i;
  return code;
}

// The reason of the first failed store, for the call that refuses to run; kOk when none failed.
unsigned failed_store(const Instance* inst, std::string* why) {
  for (int i = 0; i < control_inputs(inst); ++i) {
    if (!(inst->failed_mask & (1u << i))) continue;
    const Instance::StoreFailure& f = inst->store_failure[i];
    std::string where = "control input " + std::to_string(i);
    if (f.value >= 0) where += ", value " + std::to_string(f.value);
    const char* text = error_text(f.code);
    std::string reason = text ? text : "error " + std::to_string(f.code);
    if (f.code == kErrTranscode) {
      reason = f.wide ? "the wide text cannot be converted into the core encoding"
                      : "the text cannot be converted from the interface encoding into the core encoding";
      if (f.offset >= 0) reason += std::string(f.wide ? " (character " : " (byte ") + std::to_string(f.offset) + ")";
    }
    *why = std::string(inst->info->name) + ": " + where + " could not be stored: " + reason;
    return f.code;
  }
  return kOk;
}

// Notes a failure of the instance's call (or of a step of it) for get_extended_error_info; answers
// the code.
unsigned note_failure(Instance* inst, unsigned code, const std::string& detail) noexcept {
  vcore::note_failure(inst->info->name, code, detail);
  inst->failure_noted = true;
  return code;
}

// A failure of the instance that has no detail of its own (the code's text stands). Out of line and
// cold, as every note below: a success path that could end in one carries no text of its own.
__attribute__((noinline, cold)) unsigned note_code(Instance* inst, unsigned code) noexcept {
  return note_failure(inst, code, std::string());
}

unsigned fail_call(Instance* inst, unsigned code, const std::string& detail) noexcept {
  release_outputs(inst);
  return note_failure(inst, code, detail);
}

// A refused input index of a store; answers kErrParamIndex.
__attribute__((noinline, cold)) unsigned refuse_input_index(Instance* inst, const char* kind, int index,
                                                           int count) noexcept {
  try {
    return note_failure(inst, kErrParamIndex,
                        std::string(inst->info->name) + ": " + kind + " input " + std::to_string(index) +
                            " does not exist (the operator has " + std::to_string(count) + ")");
  } catch (...) {
    return note_code(inst, kErrParamIndex);
  }
}

// An instance ended with a failure code that nothing noted (a refusal by the library, an output it
// could not load): the thread's extended error information names this call, not an earlier one. A
// failure inside the library itself (an exception, perhaps of a nested call that noted its own
// failure) leaves the information to whoever noted it.
__attribute__((noinline, cold)) void note_ended_with(Instance* inst, unsigned code) noexcept {
  if (!inst->failure_noted && code != kOk && code != kErrLibraryFailure) note_code(inst, code);
}

}  // namespace

// The live instance at proc, or null, searched in the slabs. Only addresses of records inside a
// slab are ever read.
__attribute__((noinline)) Instance* find_in_slabs(void* proc) noexcept {
  if (!proc) return nullptr;
  const uintptr_t p = reinterpret_cast<uintptr_t>(proc);
  const int n = g_slab_count.load(std::memory_order_acquire);
  for (int i = 0; i < n; ++i) {
    const Slab& s = g_slabs[i];
    if (p < s.begin || p >= s.end) continue;
    if ((p - s.begin) % sizeof(Instance) != 0) return nullptr;
    Instance* inst = reinterpret_cast<Instance*>(p);
    return inst->state.load(std::memory_order_acquire) == kLiveRecord ? inst : nullptr;
  }
  return nullptr;
}

void note_call_failure(void* proc, unsigned code, const std::string& detail) noexcept {
  Instance* inst = find_instance(proc);
  if (inst) note_failure(inst, code, detail);
}

void set_call_hook(const CallHook* hook) noexcept { g_call_hook.store(hook, std::memory_order_release); }

}  // namespace vcore

using namespace vcore;
using vcore_test::Step;

extern "C" {

// Takes a record and makes it the live instance of an operator (taken by a hook, if given); no
// record to take is the thread's most recent failure under the operator's name.
static CALL_STEP unsigned create_instance(int proc_index, const OpInfo* info, void** proc,
                                          const CallHook* hook, void* hook_state) noexcept {
  // A reused record: its outputs and encoded inputs are empty and its key variables null (see the
  // free-record rule of proc_records.cpp), so only the slots this operator uses are prepared here.
  Instance* inst = take_record();
  if (!inst) return note_refusal(info->name, kErrNoMemory);
  inst->index = proc_index;
  inst->info = info;
  if (hook) {  // a free record holds no hook
    inst->hook = hook;
    inst->hook_state = hook_state;
  }
  inst->traced = g_recording.load(std::memory_order_relaxed);
  // The head's pointers and the settings bytes other than the three below never change (the slab
  // set them); the start marker is a fresh instance's own.
  zero_bytes(inst->start);
  inst->settings[V_SETTING_LEGACY] = legacy_handle_mode() ? 1 : 0;
  inst->settings[V_SETTING_REACTION] = reaction_setting() ? 1 : 0;
  inst->settings[V_SETTING_TRACE] = inst->traced ? 1 : 0;
  inst->call.pending_mask = 0;
  inst->ran = false;
  inst->failure_noted = false;
  set_output_tables(inst);
  // The single-value input records are only read through a slot that a store pointed at them, and
  // a store fills them: they keep what the last instance left (the slab initialised them).
  clear_input_slots(inst);
  clear_store_failures(inst);
  inst->call.outp_table = inst->output_table;
  // Published last: from here on find_instance answers the record.
  inst->state.store(kLiveRecord, std::memory_order_release);
  t_last_created = inst;
  *proc = inst;
  return kOk;
}

// VCreateVProc while a hook is installed.
static __attribute__((noinline, cold)) unsigned create_hooked(const CallHook* hook, int proc_index, const OpInfo* info,
                                                        void** proc) noexcept {
  void* state = nullptr;
  unsigned c = hook->create(proc_index, &state);
  if (c != kOk) return note_refusal(info->name, c);
  c = create_instance(proc_index, info, proc, state ? hook : nullptr, state);  // notes its own refusal
  if (c != kOk && state) hook->release(state);
  return c;
}

// CCallVProc of an instance a hook took: the hook answers in place of the operator.
static __attribute__((noinline, cold)) unsigned call_hooked(Instance* inst) noexcept {
  const HookOutputs out{inst->outputs, control_outputs(inst), inst->key_vars, iconic_outputs(inst)};
  unsigned c = inst->hook->call(inst->hook_state, out);
  if (c != kOk) return fail_call(inst, c, "");
  inst->call.pending_mask = all_outputs_mask(inst->info);
  return kOk;
}

// An operator index that names no operator: no instance, so the refusal is noted under the
// function's own name.
static __attribute__((noinline, cold)) unsigned refuse_proc_index(int proc_index) noexcept {
  try {
    note_failure("VCreateVProc", kErrProcIndex,
                 "VCreateVProc: operator index " + std::to_string(proc_index) + " names no operator");
  } catch (...) {
    note_refusal("VCreateVProc", kErrProcIndex);
  }
  return kErrProcIndex;
}

// The new instance has every input slot free and no encoded copy, so a caller may store into it at
// once; a VSetAllFreeOCP right after finds nothing to free.
CALL_STEP unsigned int VCreateVProc(int proc_index, void** proc) {
  if (!proc) return note_refusal("VCreateVProc", kErrNullArg);
  *proc = nullptr;
  const OpInfo* info = op_info(proc_index);
  if (!info) return refuse_proc_index(proc_index);
  record_step(Step::Create, proc_index, 0, 0);
  const CallHook* hook = g_call_hook.load(std::memory_order_acquire);
  if (__builtin_expect(hook != nullptr, 0)) return create_hooked(hook, proc_index, info, proc);
  return create_instance(proc_index, info, proc, nullptr, nullptr);
}

// The call refused for a failed store of an input (kOk when none failed after all). Out of line,
// as the next one: CCallVProc's usual path then carries no text of its own.
static __attribute__((noinline, cold)) unsigned refuse_failed_store(Instance* inst) noexcept {
  std::string why;
  unsigned stored = kErrNoMemory;
  try {
    stored = failed_store(inst, &why);
  } catch (...) {
  }
  return stored == kOk ? kOk : fail_call(inst, stored, why);
}

static __attribute__((noinline, cold)) unsigned not_available(Instance* inst) noexcept {
  try {
    return fail_call(inst, kErrNotAvailable, std::string(error_text(kErrNotAvailable)) + ": " + inst->info->name);
  } catch (...) {
    return fail_call(inst, kErrNotAvailable, std::string());
  }
}

CALL_STEP unsigned int CCallVProc(void* proc) {
  Instance* inst = find_instance(proc);
  if (!inst) return note_refusal("CCallVProc", kErrInstance);
  record_step(inst, Step::Call, 0, 0, 0);
  // A repeated call first releases what the last one left.
  if (inst->ran)
    release_outputs(inst);
  else
    inst->ran = true;
  if (inst->failed_mask) {
    const unsigned stored = refuse_failed_store(inst);
    if (stored != kOk) return stored;
  }
  if (__builtin_expect(inst->hook != nullptr, 0)) return call_hooked(inst);
  OpFn fn = find_op(inst->index);
  if (!fn) return not_available(inst);
  unsigned c;
  try {
    OpContext ctx(inst, inst->info, inst->call.inp_slot, control_inputs(inst), inst->outputs, control_outputs(inst));
    c = fn(ctx);
    if (c == kOk) {
      inst->call.pending_mask = all_outputs_mask(inst->info);
      return kOk;
    }
    return fail_call(inst, c, ctx.detail());
  } catch (const std::bad_alloc&) {
    c = kErrNoMemory;
  } catch (...) {
    c = kErrInternal;
  }
  return fail_call(inst, c, std::string());
}

// Claims a live record for its deletion. One step, so of two deletes of one instance exactly one
// succeeds.
static inline bool claim_record(Instance* inst) noexcept {
  uint32_t expected = kLiveRecord;
  return inst->state.compare_exchange_strong(expected, kFreeRecord, std::memory_order_acq_rel);
}

static unsigned delete_claimed(Instance* inst, unsigned code) noexcept;

// VDeleteVProc of an instance this thread did not create last.
static __attribute__((noinline)) unsigned delete_elsewhere(void* proc, unsigned code) noexcept {
  Instance* inst = find_instance(proc);
  if (!inst || !claim_record(inst)) return note_refusal("VDeleteVProc", kErrInstance);
  if (code != kOk) note_ended_with(inst, code);
  return delete_claimed(inst, code);
}

// Ends a claimed instance this thread created last.
static inline __attribute__((always_inline)) unsigned delete_last_created(Instance* inst, unsigned code) noexcept {
  // The usual end of a call: nothing recorded, no hook, no encoded copy, every output taken over
  // or empty, and room in this thread's list of free records. The record is free at once.
  if (!inst->traced && !inst->hook && !inst->encoded_mask && outputs_hold_nothing(inst) && !t_free.state.closed &&
      t_free.list.count[0] < kThreadCacheMost) {
    inst->call.pending_mask = 0;
    t_free.list.push(inst);
    return kOk;
  }
  return delete_claimed(inst, code);
}

// The same for a call that ended with a failure code, which the thread's extended error
// information then names (note_ended_with): out of line, so a successful call's end writes nothing.
static __attribute__((noinline, cold)) unsigned delete_failed(Instance* inst, unsigned code) noexcept {
  note_ended_with(inst, code);
  return delete_last_created(inst, code);
}

CALL_STEP unsigned int VDeleteVProc(void* proc, int /*mode*/, unsigned int code) {
  Instance* inst = last_created_live(proc);
  if (!inst) return delete_elsewhere(proc, code);
  if (!claim_record(inst)) return note_refusal("VDeleteVProc", kErrInstance);
  if (__builtin_expect(code != kOk, 0)) return delete_failed(inst, code);
  return delete_last_created(inst, code);
}

// Ends a claimed instance: records the step, releases what it still holds, frees the record.
static __attribute__((noinline)) unsigned delete_claimed(Instance* inst, unsigned code) noexcept {
  record_step(inst, Step::Delete, 0, static_cast<int>(code), inst->call.pending_mask);
  release_outputs(inst);
  release_all_encoded(inst);
  unsigned answer = kOk;
  if (__builtin_expect(inst->hook != nullptr, 0)) {
    answer = inst->hook->release(inst->hook_state);
    inst->hook = nullptr;
    inst->hook_state = nullptr;
    if (answer != kOk) note_code(inst, answer);
  }
  give_record(inst);
  return answer;
}

unsigned int VLINoteCallFailure(void* proc, unsigned int code, const char* detail) {
  Instance* inst = find_instance(proc);
  if (!inst) return note_refusal("VLINoteCallFailure", kErrInstance);
  if (!detail) return note_refusal("VLINoteCallFailure", kErrNullArg);
  return guarded(kErrNoMemory, [&] {
    note_failure(inst, code, detail);
    return unsigned(kOk);
  });
}

int VPHGet_proc_index(void* proc) {
  Instance* inst = find_instance(proc);
  return inst ? inst->index : -1;
}

CALL_STEP unsigned int VSetAllFreeOCP(void* proc) {
  Instance* inst = find_instance(proc);
  if (!inst) return note_refusal("VSetAllFreeOCP", kErrInstance);
  release_all_encoded(inst);
  clear_store_failures(inst);
  clear_input_slots(inst);
  return kOk;
}

// An output index that names no output.
static __attribute__((noinline, cold)) unsigned refuse_output_index(Instance* inst, int index) noexcept {
  try {
    return note_failure(inst, kErrParamIndex,
                        std::string(inst->info->name) + ": output " + std::to_string(index) + " does not exist");
  } catch (...) {
    return note_code(inst, kErrParamIndex);
  }
}

CALL_STEP unsigned int VLIInitOCT(void* proc, int index) {
  Instance* inst = find_instance(proc);
  if (!inst) return note_refusal("VLIInitOCT", kErrInstance);
  // The index is an iconic output number (1..) or a control output index (0..).
  if (index < 0 || index >= V_MAX_CTRL_OUTPUTS) return refuse_output_index(inst, index);
  record_step(inst, Step::InitOutp, index, 0, 0);
  if (__builtin_expect(inst->hook != nullptr, 0)) {
    const unsigned c = inst->hook->init_output(inst->hook_state);
    return c == kOk ? c : note_code(inst, c);
  }
  return kOk;
}

const char* VPHGet_LogicalName(void* proc) {
  Instance* inst = find_instance(proc);
  return inst ? inst->info->name : nullptr;
}

const char* VOIGet_LogicalName(int proc_index) {
  const OpInfo* info = op_info(proc_index);
  return info ? info->name : nullptr;
}

// A key that names no live object, stored as iconic input index (an empty object stores none).
static __attribute__((noinline, cold)) unsigned refuse_key(Instance* inst, int index, long* key) noexcept {
  try {
    return note_failure(inst, kErrKey,
                        std::string(inst->info->name) + ": iconic input " + std::to_string(index) +
                            (key ? " holds an object key that names no live object"
                                 : " is an empty object (it holds no key)"));
  } catch (...) {
    return note_code(inst, kErrKey);
  }
}

unsigned int CStoreInpKeyPar(void* proc, int index, long* key) {
  Instance* inst = find_instance(proc);
  if (!inst) return note_refusal("CStoreInpKeyPar", kErrInstance);
  if (index < 1 || index > V_MAX_ICONIC_OUTPUTS || index > inst->info->iconic_in)
    return refuse_input_index(inst, "iconic", index, inst->info->iconic_in);
  if (!key_is_live(key)) return refuse_key(inst, index, key);
  if (inst->hook) {
    const unsigned c = inst->hook->store_iconic(inst->hook_state);
    if (c != kOk) return note_code(inst, c);
  }
  inst->iconic_in[index] = key;
  return kOk;
}

// Input i borrows the caller's record, as a plain store does (a success forgets an earlier failure).
static void borrow_input(Instance* inst, int index, const VCTUPLE* tuple) noexcept {
  release_encoded(inst, index);
  inst->call.inp_slot[index] = const_cast<VCTUPLE*>(tuple);
  note_store(inst, index, kOk, -1, -1, false);
}

// CLIStoreICTEnc of any record, on a live instance and a valid index.
static __attribute__((noinline)) unsigned store_tuple_enc(Instance* inst, int index, const VCTUPLE* tuple,
                                                         int interface_is_utf8) noexcept {
  if (!tuple) return note_store(inst, index, kErrNullArg, -1, -1, false);
  // A tuple without texts has nothing to transcode, nor has one whose texts are already in the
  // core's code set (both sides UTF-8, the usual case): it is borrowed like a plain store instead
  // of copied, so numeric inputs of StoreEnc operators (tuple_add, tuple_sort, ...) and the keys of
  // dictionaries cost no copy.
  unsigned c = tuple_check(tuple);
  if (c != kOk) return note_store(inst, index, c, -1, -1, false);
  bool texts = tuple->type == V_TYPE_STRING;
  for (Vlong k = 0; tuple->type == V_TYPE_MIXED && k < tuple->length && !texts; ++k)
    texts = static_cast<const Vcpar*>(tuple->array)[k].type == V_TYPE_STRING;
  if (!texts || text_passes_unchanged(interface_is_utf8 != 0)) {
    borrow_input(inst, index, tuple);
    return kOk;
  }
  VCTUPLE copy;
  Vlong bad_value = -1, bad_offset = -1;
  c = encode_copy(tuple, interface_is_utf8 != 0, &copy, &bad_value, &bad_offset);
  if (c != kOk) return note_store(inst, index, c, bad_value, bad_offset, false);
  note_store(inst, index, kOk, -1, -1, false);
  return store_encoded(inst, index, &copy);
}

static unsigned store_enc_any(void* proc, int index, const VCTUPLE* tuple, int interface_is_utf8) noexcept;

CALL_STEP unsigned int CLIStoreICTEnc(void* proc, int index, const VCTUPLE* tuple, int interface_is_utf8) {
  // The usual store: a number or handle held in place into the instance this thread created last,
  // at an input without an encoded copy to free. It is borrowed at once; whatever else is stored,
  // or wherever, takes the full road.
  Instance* inst = last_created_live(proc);
  if (inst && check_input_index(inst, index) == kOk && !(inst->encoded_mask & (1u << index)) && tuple &&
      tuple_is_inline_typed(tuple) && tuple->type != V_TYPE_STRING) {
    inst->call.inp_slot[index] = const_cast<VCTUPLE*>(tuple);
    inst->failed_mask &= ~(1u << index);  // as note_store of a success
    return kOk;
  }
  return store_enc_any(proc, index, tuple, interface_is_utf8);
}

static __attribute__((noinline)) unsigned store_enc_any(void* proc, int index, const VCTUPLE* tuple,
                                                       int interface_is_utf8) noexcept {
  Instance* inst = find_instance(proc);
  if (!inst) return note_refusal("CLIStoreICTEnc", kErrInstance);
  if (check_input_index(inst, index) != kOk) return refuse_input_index(inst, "control", index, control_inputs(inst));
  // A number or handle held in place, the common numeric input: valid, and no text to transcode;
  // so is one text held in place whose code set is the core's (a dictionary key, both sides UTF-8).
  if (tuple && tuple_is_inline_typed(tuple) &&
      (tuple->type != V_TYPE_STRING || text_passes_unchanged(interface_is_utf8 != 0))) {
    borrow_input(inst, index, tuple);
    return kOk;
  }
  return store_tuple_enc(inst, index, tuple, interface_is_utf8);
}

// Stores one text already in the core encoding as input i.
static unsigned store_one_text(Instance* inst, int index, char* converted) noexcept {
  VCTUPLE one;
  tuple_init(&one);
  one.type = V_TYPE_STRING;
  one.length = 1;
  one.val.s = converted;
  note_store(inst, index, kOk, -1, -1, false);
  return store_encoded(inst, index, &one);
}

// The instance's own record of input i, made to hold the caller's text (which stays alive and
// unchanged until the call has ended): a text store borrowed like a single-value store.
static inline VCTUPLE* text_record(Instance* inst, int index, const char* text) noexcept {
  VCTUPLE& own = inst->call.inp_rec[index];
  own.val.s = const_cast<char*>(text);
  own.type = V_TYPE_STRING;
  own.length = 1;
  own.array = nullptr;
  own.elem = &own.val;
  return &own;
}

static unsigned store_text_any(void* proc, int index, const char* text, int interface_is_utf8) noexcept;

CALL_STEP unsigned int CLIStoreICSEnc(void* proc, int index, const char* text, int interface_is_utf8) {
  // The usual store of a text (a key, a parameter name): into the instance this thread created
  // last, at an input without an encoded copy to free, the text already in the core's code set. It
  // is borrowed at once as below; everything else takes the full road.
  Instance* inst = last_created_live(proc);
  if (inst && text && check_input_index(inst, index) == kOk && !(inst->encoded_mask & (1u << index)) &&
      text_passes_unchanged(interface_is_utf8 != 0)) {
    inst->call.inp_slot[index] = text_record(inst, index, text);
    inst->failed_mask &= ~(1u << index);  // as note_store of a success
    return kOk;
  }
  return store_text_any(proc, index, text, interface_is_utf8);
}

static __attribute__((noinline)) unsigned store_text_any(void* proc, int index, const char* text,
                                                        int interface_is_utf8) noexcept {
  Instance* inst = find_instance(proc);
  if (!inst) return note_refusal("CLIStoreICSEnc", kErrInstance);
  if (check_input_index(inst, index) != kOk) return refuse_input_index(inst, "control", index, control_inputs(inst));
  if (!text) return note_store(inst, index, kErrNullArg, -1, -1, false);
  // A text already in the core's code set (both sides UTF-8, the usual case) is borrowed.
  if (text_passes_unchanged(interface_is_utf8 != 0)) {
    borrow_input(inst, index, text_record(inst, index, text));
    return kOk;
  }
  char* converted = nullptr;
  size_t bad = 0;
  unsigned c = text_to_core(text, interface_is_utf8 != 0, &converted, &bad);
  if (c != kOk) return note_store(inst, index, c, 0, c == kErrTranscode ? static_cast<Vlong>(bad) : -1, false);
  return store_one_text(inst, index, converted);
}

unsigned int CLIStoreICWS(void* proc, int index, const wchar_t* text) {
  Instance* inst = find_instance(proc);
  if (!inst) return note_refusal("CLIStoreICWS", kErrInstance);
  if (check_input_index(inst, index) != kOk) return refuse_input_index(inst, "control", index, control_inputs(inst));
  if (!text) return note_store(inst, index, kErrNullArg, -1, -1, true);
  char* converted = nullptr;
  size_t bad = 0;
  unsigned c = wide_to_core(text, &converted, &bad);
  if (c != kOk) return note_store(inst, index, c, 0, c == kErrTranscode ? static_cast<Vlong>(bad) : -1, true);
  return store_one_text(inst, index, converted);
}

unsigned int VLIVGetGV_LegacyHandleMode(unsigned char* flag) {
  return noted("VLIVGetGV_LegacyHandleMode", [&]() -> unsigned {
    if (!flag) return kErrNullArg;
    *flag = legacy_handle_mode() ? 1 : 0;
    return kOk;
  }());
}

}  // extern "C"
