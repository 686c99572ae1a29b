// core_internal.h: declarations shared by the translation units of the stand-in core.
#ifndef VESKARCORE_SRC_CORE_INTERNAL_H
#define VESKARCORE_SRC_CORE_INTERNAL_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "core_errors.h"
#include "operator_ids.h"
#include "semantic_types.h"
#include "veskarcore/veskarcore.h"

namespace vcore {

// ---- operator table (generated from the registry) ----

struct OpInfo {
  const char* name;
  int iconic_in;
  int iconic_out;
  int control_in;
  int control_out;
  unsigned store_enc_mask;
  unsigned load_enc_mask;
};
using vop::kOperatorCount;
// The entry of an operator index, or null when the index is out of range.
const OpInfo* op_info(int index);

// ---- tables of live records ----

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

// ---- memory blocks ----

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
void set_fail_alloc_after(long n) noexcept;

// ---- reals converted to integers ----

// Whether a real lies inside the range of a 64-bit integer it is about to be converted to (after
// the rounding the caller applies), so that the conversion is defined: false for NaN, the
// infinities and every value whose truncation leaves [-2^63, 2^63). A real that came from outside
// is checked before it is converted; an out-of-range value is a parameter error.
inline bool real_fits_int64(double v) noexcept { return v >= -0x1p63 && v < 0x1p63; }

// ---- the size limit of results ----

// The most bytes one result of an operator may take; a call whose result would be larger fails with
// kErrSizeLimit before it builds it. A tuple's size counts 8 bytes per value and the bytes of each
// text with its terminator; a serialised item counts its bytes.
constexpr unsigned long long kDefaultMaxResultBytes = 4ull << 30;
// Kept in settings.cpp.
unsigned long long max_result_bytes() noexcept;
void set_max_result_bytes(unsigned long long bytes) noexcept;  // 0 restores the default
// a * b + c, saturating at the largest value instead of wrapping.
unsigned long long saturating_mul_add(unsigned long long a, unsigned long long b, unsigned long long c) noexcept;

// ---- tuples ----

// The empty record.
inline void tuple_init(VCTUPLE* t) noexcept {
  t->val.l = 0;
  t->type = V_TYPE_UNDEF;
  t->pad0_ = 0;
  t->length = 0;
  t->array = nullptr;
  t->core_ = 0;
  t->pad1_ = 0;
  t->elem = &t->val;
}
// A record of one value held in place, without element storage (of the type given).
inline bool tuple_one_in_place(const VCTUPLE* t) noexcept { return t->length == 1 && !t->array; }
inline bool tuple_one_in_place(const VCTUPLE* t, int type) noexcept { return tuple_one_in_place(t) && t->type == type; }
// A typed record of at most one value held in place: what nearly every input and output of a call
// is. Such a record is valid whatever its value, so the checks below answer it without a call.
inline bool tuple_is_inline_typed(const VCTUPLE* t) noexcept {
  constexpr unsigned kTyped = (1u << V_TYPE_LONG) | (1u << V_TYPE_DOUBLE) | (1u << V_TYPE_STRING) | (1u << V_TYPE_HANDLE);
  return !t->array && static_cast<unsigned long long>(t->length) <= 1 && static_cast<unsigned>(t->type) < 32 &&
         ((kTyped >> t->type) & 1u) != 0;
}
unsigned tuple_check_full(const VCTUPLE* t) noexcept;
unsigned tuple_clear_full(VCTUPLE* t) noexcept;
// Checks the invariants of a record the core is asked to read.
inline unsigned tuple_check(const VCTUPLE* t) noexcept {
  return t && tuple_is_inline_typed(t) ? kOk : tuple_check_full(t);
}
// Borrowed view of value i as a typed cell (texts and handles stay the record's).
unsigned tuple_cell(const VCTUPLE* t, Vlong i, Vcpar* cell) noexcept;
// Releases what a record owns and leaves it empty. A record without an array whose value owns
// nothing (empty, or one number held in place) is emptied here without a call.
inline unsigned tuple_clear(VCTUPLE* t) noexcept {
  if (t && !t->array && t->length <= 1 &&
      (t->type == V_TYPE_UNDEF || t->type == V_TYPE_LONG || t->type == V_TYPE_DOUBLE)) {
    tuple_init(t);
    return kOk;
  }
  return tuple_clear_full(t);
}
unsigned tuple_copy(VCTUPLE* dst, const VCTUPLE* src) noexcept;
// Fills an empty record from cells that own their texts and handle references; the cells' contents
// pass to the record (on failure they are released). A uniform result becomes a typed record.
unsigned tuple_from_cells(VCTUPLE* dst, std::vector<Vcpar>& cells) noexcept;
void cell_release(Vcpar& cell) noexcept;
// An owning copy of a cell (text copied, handle new reference).
unsigned cell_copy(const Vcpar& src, Vcpar* dst) noexcept;

// ---- handles and object keys ----

// Adds one reference to a live handle; false when h names no live handle.
bool handle_acquire(_Vhandle* h) noexcept;
bool handle_is_live(_Vhandle* h) noexcept;
unsigned handle_release(_Vhandle* h) noexcept;
// Resolves the integer form of a handle and adds a reference (0 resolves to null, no reference).
unsigned handle_acquire_long(Vlong value, _Vhandle** out) noexcept;
_Vhandle* handle_create(const char* sem_type) noexcept;
long handle_ref_count(_Vhandle* h) noexcept;
long live_handles() noexcept;
// Drops every share of external ownership of handles of a type, with its reference: what a type's
// clear_all does for integers never taken over (held_handles.cpp).
void release_held_of_type(const char* sem_type) noexcept;
// Drops every share of external ownership of one handle: what a clear of the tool does.
void release_shares(_Vhandle* h) noexcept;

// A fresh key standing for `objects` empty placeholder objects (one reference), null on failure.
long* key_create(long objects) noexcept;
bool key_acquire(long* key) noexcept;
bool key_is_live(long* key) noexcept;
unsigned key_release(long* key) noexcept;
long key_ref_count(long* key) noexcept;
long live_keys() noexcept;

// ---- tool payloads ----

// What a tool handle holds (a dictionary, a queue, a serialised item, ...). Shared, so that a clear
// on one thread cannot free a payload another thread is still using.
struct HandlePayload {
  virtual ~HandlePayload() = default;
  // Whether a clear of the handle keeps the payload until the handle's last reference goes (a
  // tool that empties itself when cleared and leaves only a small shell): a call that holds a
  // reference may then use the payload without a pin (handle_held_payload).
  virtual bool outlives_clear() const { return false; }
};
// A new handle of a semantic type with a payload (one reference, owned by the caller); null on failure.
_Vhandle* handle_create_with(const char* sem_type, std::shared_ptr<HandlePayload> payload) noexcept;
// The payload of a live, valid handle; kErrHandle for an unknown or cleared handle, kErrType when
// sem_type is given and differs from the handle's.
unsigned handle_payload(_Vhandle* h, const char* sem_type, std::shared_ptr<HandlePayload>* out) noexcept;
// A payload in use without a reference of its own: while the pin lasts the payload is not dropped
// (a clear or the last release meanwhile drops it when the pin goes) and the record is not reused.
// Cheaper than a copy of the payload's shared_ptr: no lock is taken.
class PayloadPin {
 public:
  PayloadPin() = default;
  PayloadPin(const PayloadPin&) = delete;
  PayloadPin& operator=(const PayloadPin&) = delete;
  ~PayloadPin() { reset(); }
  HandlePayload* get() const { return payload_; }
  void reset() noexcept {
    if (h_) unpin();
  }

 private:
  void unpin() noexcept;
  friend unsigned handle_pin(_Vhandle* h, std::string_view sem_type, PayloadPin* out) noexcept;
  _Vhandle* h_ = nullptr;
  HandlePayload* payload_ = nullptr;
};
// The payload of a live, valid handle of type sem_type whose payload outlives a clear, for a
// caller that holds a reference to the handle for as long as it uses the payload: no pin and no
// atomic operation. Null for any other handle (the caller then pins).
HandlePayload* handle_held_payload(_Vhandle* h, std::string_view sem_type) noexcept;
// Pins the payload of a live, valid handle; the same answers as handle_payload (a null sem_type
// takes any type). The type's length comes with it, so the check is a length and a few words.
unsigned handle_pin(_Vhandle* h, std::string_view sem_type, PayloadPin* out) noexcept;
// Clears a tool: its payload is dropped (one that outlives a clear, with the last reference) and
// the handle becomes invalid; the record itself lives until its last reference is released, so
// objects that still hold it stay safe.
unsigned handle_invalidate(_Vhandle* h) noexcept;
// The semantic type of a live handle (empty for an unknown one).
std::string handle_sem_type(_Vhandle* h);

// ---- iconic objects ----

// One iconic object (image, region, contour, ...) as the core holds it; immutable once built, so a
// key's objects are shared between keys without copying.
struct IconicObject {
  virtual ~IconicObject() = default;
  // The object class name: "image", "region", "xld_cont", ...
  virtual const char* class_name() const = 0;
};
using ObjectList = std::vector<std::shared_ptr<const IconicObject>>;
// A fresh key standing for the given objects (one reference, owned by the caller); null on failure.
long* key_create_objects(ObjectList objects) noexcept;
// A copy of the object list of a live key (placeholder objects are null entries).
unsigned key_objects(long* key, ObjectList* out) noexcept;

// ---- serialised items ----

// The core's item header: "VSER", version 1, a kind byte (non-zero), two zero bytes, then the
// payload size as a 64-bit little-endian number; 16 bytes in all.
constexpr unsigned char kSerialVersion = 1;
void serial_header(unsigned char kind, unsigned long long size, unsigned char out[V_SERIAL_HEADER]) noexcept;
// The payload of a serialised item handle: the header followed by the payload bytes.
struct SerializedItem : HandlePayload {
  std::vector<unsigned char> bytes;
};
// A new serialised item handle holding the block (one reference); null on failure.
_Vhandle* serialized_item_create(std::vector<unsigned char> block) noexcept;
// The block of a live serialised item handle.
unsigned serialized_item_get(_Vhandle* h, std::shared_ptr<const SerializedItem>* out) noexcept;

// ---- text ----

// The core's text encoding (V_ENCODING_*) and the local 8-bit code set set for the process (0:
// none, the locale's), both kept in settings.cpp; local_codeset() answers the one in force. Read
// inline, as the store of every text input of a call asks for the core's encoding; written only
// through the setters.
struct TextSettings {
  std::atomic<int> core_encoding{V_ENCODING_UTF8};
  std::atomic<int> local_codeset{0};  // 0: the locale's
};
extern TextSettings g_text_settings;
inline int core_encoding() noexcept { return g_text_settings.core_encoding.load(std::memory_order_relaxed); }
void set_core_encoding(int encoding) noexcept;
inline int local_codeset_setting() noexcept { return g_text_settings.local_codeset.load(std::memory_order_relaxed); }
void set_local_codeset(int codeset) noexcept;
int local_codeset() noexcept;
// Converts a narrow interface text (UTF-8 when in_utf8, else local 8-bit) into a new counted block
// in the core encoding. The same code set on both sides passes the bytes through unchecked; a text
// that cannot be converted answers kErrTranscode with the byte offset of the first bad byte in *bad.
unsigned text_to_core(const char* in, bool in_utf8, char** out, size_t* bad = nullptr) noexcept;
// True when narrow interface text (UTF-8 when in_utf8, else local 8-bit) is already in the core's
// code set, so text_to_core would pass its bytes through unchanged. The usual case (UTF-8 on both
// sides) is answered inline, as every text store asks; the rest by text_passes_unchanged_slow.
bool text_passes_unchanged_slow(bool in_utf8) noexcept;
inline bool text_passes_unchanged(bool in_utf8) noexcept {
  return (in_utf8 && core_encoding() == V_ENCODING_UTF8) || text_passes_unchanged_slow(in_utf8);
}
// Converts wide text into a new counted block in the core encoding (*bad: the index of the first
// wide character that cannot be converted).
unsigned wide_to_core(const wchar_t* in, char** out, size_t* bad = nullptr) noexcept;
// The length of the well-formed UTF-8 sequence at s (rem bytes remain), 0 when the byte there does
// not start one (overlong forms, surrogates and code points above U+10FFFF are not well formed).
size_t utf8_sequence_length(const unsigned char* s, size_t rem) noexcept;
// The number of leading bytes of s[0..n) that are well-formed UTF-8 (n when all are).
size_t utf8_valid_prefix(const char* s, size_t n) noexcept;

// ---- errors ----

// The most recent failed call of this thread, for get_extended_error_info.
struct LastError {
  bool set = false;
  std::string op;
  unsigned code = 0;
  std::string text;
};
LastError& last_error() noexcept;
// Makes a failure the thread's most recent one: the operator (or core function) that failed, the
// code, and the detail or, when it is empty, the code's text.
void note_failure(const char* op, unsigned code, const std::string& detail) noexcept;
// The same for a failure of an instance's call found outside the operator (a store, a load's
// conversion): the deletion of the instance with that code then keeps the detail (proc.cpp).
void note_call_failure(void* proc, unsigned code, const std::string& detail) noexcept;
// A core function's refusal of its caller's request (a failure code): the thread's most recent
// failure under the function's name, with the code's text, as an operator's failure is; answers the
// code. noted() does so for any answer, passing a success through untouched.
__attribute__((cold, noinline)) unsigned note_refusal(const char* function, unsigned code) noexcept;
inline unsigned noted(const char* function, unsigned code) noexcept {
  return __builtin_expect(code != kOk, 0) ? note_refusal(function, code) : code;
}
// Answers the code of a core function's body `f`, so that no exception crosses the C interface: a
// failed allocation answers kErrNoMemory, any other exception `otherwise`.
template <class F>
unsigned guarded(unsigned otherwise, F&& f) noexcept {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return kErrNoMemory;
  } catch (...) {
    return otherwise;
  }
}
// The text of a code, or null for an unknown code.
const char* error_text(unsigned code) noexcept;
// The system's reason for an error number (errno), as a failure text names it; 0 reads as EIO, so a
// failure never shows "Success".
std::string system_reason(int error);

// ---- operators computed by the core ----

struct Instance;
// What an operator implementation sees of its call.
class OpContext {
 public:
  // slots and outputs are the instance's input slot table and output records; inputs and outputs
  // their counts for this operator (bounded by the tables).
  OpContext(Instance* inst, const OpInfo* info, VCTUPLE* const* slots, int inputs, VCTUPLE* outputs,
            int output_count)
      : inst_(inst), info_(info), slots_(slots), outputs_(outputs), inputs_(inputs), output_count_(output_count) {}
  const OpInfo& info() const { return *info_; }
  // Control input i (validated record) or an error code.
  unsigned input(int i, const VCTUPLE** t) const noexcept {
    *t = nullptr;
    if (i < 0 || i >= inputs_) return kErrParamIndex;
    const VCTUPLE* slot = slots_[i];
    if (!slot) return kErrInputNotSet;
    const unsigned c = tuple_check(slot);
    if (c != kOk) return c;
    *t = slot;
    return kOk;
  }
  // The empty record of control output i (null when out of range).
  VCTUPLE* output(int i) const noexcept { return i >= 0 && i < output_count_ ? &outputs_[i] : nullptr; }
  // The key of iconic input k (from 1; borrowed, may be null) or an error code.
  unsigned iconic_input(int k, long** key) const noexcept;
  // Makes key (one reference, adopted) iconic output k (from 1); an error code when k has no slot.
  unsigned set_iconic_output(int k, long* key) noexcept;
  // Fails with a code and a detail text for the extended error information.
  unsigned fail(unsigned code, std::string detail);
  const std::string& detail() const { return detail_; }

 private:
  Instance* inst_;
  const OpInfo* info_;
  VCTUPLE* const* slots_;
  VCTUPLE* outputs_;
  int inputs_;
  int output_count_;
  std::string detail_;
};
using OpFn = unsigned (*)(OpContext& ctx);
void register_op(int index, OpFn fn);
OpFn find_op(int index) noexcept;
// Registers every operator group, once (find_op does so on its first call).
void ensure_ops_registered() noexcept;

// Registration functions of the operators, one per folder of the core (called once, in
// ops_registry.cpp); each calls the registration functions of its files.
void register_runtime_ops();  // the extended error information (runtime/ops_error.cpp)
void register_tuple_ops();    // tuple operators (tuple/)
void register_iconic_ops();   // objects, images, regions, contours, morphology and shape (iconic/)
void register_tools_ops();    // dictionaries, messages, sync, files, items, sockets, records, operator
                              // information, system settings (tools/)
void register_math_ops();     // matrices, poses, quaternions, cameras, functions, scattered data (math/)
void register_window_ops();   // off-screen graphics windows (window/)
void register_model3d_ops();  // 3D object models and scenes (model3d/)
// ---- settings of the whole process (settings.cpp) ----

// The settings each new procedure instance copies into its settings bytes: the legacy handle mode
// and the reaction setting (set_system's "reaction"). Read inline where an instance is made;
// written only through the setters.
struct CallSettings {
  std::atomic<bool> legacy_handle_mode{false};
  std::atomic<bool> reaction{false};
};
extern CallSettings g_call_settings;
inline bool legacy_handle_mode() noexcept {
  return g_call_settings.legacy_handle_mode.load(std::memory_order_relaxed);
}
inline bool reaction_setting() noexcept { return g_call_settings.reaction.load(std::memory_order_relaxed); }
void set_legacy_handle_mode(bool on) noexcept;
void set_reaction_setting(bool on) noexcept;
// Set and answered by set_system and get_system (tools/ops_system_settings.cpp): the threads the
// core may use (0 while not set), the largest image width and height accepted (kMaxImageSide by
// default); the largest result (max_result_bytes) and the text encodings are declared with what
// reads them.
constexpr int64_t kMaxImageSide = 32768;
int64_t core_threads_setting() noexcept;
void set_core_threads_setting(int64_t n) noexcept;
int64_t max_image_width() noexcept;
int64_t max_image_height() noexcept;
void set_max_image_width(int64_t w) noexcept;
void set_max_image_height(int64_t h) noexcept;
// Puts every setting of the process back to its default.
void reset_settings() noexcept;

// ---- the call hook (the test control's scripting, recording/scripts.cpp) ----

// The outputs of a hooked call: the instance's empty control output records and its iconic output
// key variables (1..iconic_count, null).
struct HookOutputs {
  VCTUPLE* control;
  int control_count;
  long** keys;
  int iconic_count;
};
// What a hook does in place of the protocol's own steps. None is installed in production: the
// protocol only tests the one hook pointer, and an instance the hook did not take (its `create`
// left the state null) runs as any other.
struct CallHook {
  // At the creation of an instance of operator `index`: a failure code, or kOk with *state the
  // instance's own state (null when the hook leaves the instance alone).
  unsigned (*create)(int index, void** state) noexcept;
  // The steps of a taken instance: kOk to go on, or the code the step answers.
  unsigned (*store_iconic)(void* state) noexcept;
  unsigned (*init_output)(void* state) noexcept;
  // Runs instead of the operator: fills the outputs, or answers the call's failure code.
  unsigned (*call)(void* state, const HookOutputs& out) noexcept;
  // At deletion (or a failed creation): releases the state and answers the code of the delete.
  unsigned (*release)(void* state) noexcept;
};
// Installs a hook for the instances created from now on (null: none); a hook lives for ever.
void set_call_hook(const CallHook* hook) noexcept;

// ---- tracing (used by the test control) ----

struct StepRecord {
  int kind;  // vcore_test::Step::Kind
  int index;
  int detail;
  unsigned pending;
};
void set_recording(bool on) noexcept;
bool recording() noexcept;
std::vector<StepRecord> recorded_steps();
void clear_recorded_steps() noexcept;
long live_instances() noexcept;

}  // namespace vcore

#endif  // VESKARCORE_SRC_CORE_INTERNAL_H
