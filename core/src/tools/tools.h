// tools.h: what the tool operators of the core share (ops_tool*.cpp): writing outputs, the tool
// payload base with its cleared state, the registries behind the
// clear_all_* operators, the keyed store of dictionaries and messages and its serialised form.
// Private to the core; see docs/tools.md for the behaviour the operators promise.
#ifndef VESKARCORE_SRC_TOOLS_H
#define VESKARCORE_SRC_TOOLS_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "runtime/args.h"
#include "runtime/bytes.h"
#include "runtime/clear_tools.h"
#include "runtime/core_errors.h"
#include "runtime/handle_serial.h"
#include "runtime/iconic_objects.h"
#include "runtime/operators.h"
#include "runtime/payloads.h"
#include "runtime/spin_lock.h"
#include "runtime/tool_args.h"
#include "runtime/tuple_record.h"
#include "veskarcore/veskarcore.h"

namespace vcore {
namespace tools {

using namespace args;  // NOLINT: the core's argument readers and failures

// Kind bytes of the serialised item header for the handle types the core serialises.
constexpr unsigned char kSerialKindDict = 0x40;
constexpr unsigned char kSerialKindMessage = 0x41;

// ---- tools ----

// The payload base of the tools of this group. `mu` guards the tool's state; a blocking operation
// waits on a condition variable under `mu` only, never under a core-wide lock. Once `cleared` is
// set (by the tool's clear operator or a clear_all_*), every later operation fails and every
// waiter wakes with an error; the memory itself goes with the last reference to the handle.
struct Tool : HandlePayload {
  std::mutex mu;
  bool cleared = false;  // under mu (a keyed store keeps it under its own lock)
  // Set in a forked child when a thread of the parent held one of the tool's locks at the fork
  // (after_fork_in_child, run before the child runs anything else, so it is read without a lock).
  // That thread does not exist in the child and never leaves the lock: every later operation
  // answers kErrForkedInUse at once without taking a lock, and a clear or close gives back only the
  // child's descriptors (docs/tools.md, "Forked processes").
  bool held_at_fork = false;
  std::atomic<bool> cleared_in_child{false};  // such a tool cleared (or closed) in the child
  // Marks the tool cleared, releases what it holds and wakes its waiters.
  void shutdown() override;
  // Whether the tool was cleared.
  virtual bool is_cleared();
  // Appends the handles the tool holds in its values, each with a new reference that the caller
  // releases. Only dictionaries, messages and queues hold handles.
  void held_handles(std::vector<_Vhandle*>* out) override;
  // The fork step of every tool kind (the one rule of docs/tools.md, "Forked processes"): in a
  // forked child, while it has its one thread, ToolRegistry::after_fork_in_child calls it for every
  // live tool of every kind. It sets held_at_fork when a lock of the tool is held (by a thread that
  // the child lacks), and otherwise drops what the parent's other threads, gone in the child, kept
  // in the tool's state (their places as waiters or holders), and gives the child a wake-up
  // descriptor or condition variable of its own. The base looks at `mu`; a tool with more locks
  // looks at each, and a tool with waiters is a WaitTool.
  virtual void after_fork_in_child();
};

// A tool with waiters on one condition variable: a clear wakes them all. In a forked child the
// condition variable is made anew (the old one may count the gone threads as waiters, and a
// notify would wait for them to wake), and forget_gone_threads() drops their places in the state;
// a tool that a gone thread held keeps its state as it was, since every call refuses it.
struct WaitTool : Tool {
  std::condition_variable cv;
  void shutdown() override {
    Tool::shutdown();
    cv.notify_all();
  }
  void after_fork_in_child() override;

 protected:
  // In a forked child whose gone threads left the tool free: drops what they kept in its state
  // (under no lock: the child has its one thread). Nothing by default.
  virtual void forget_gone_threads() {}
};

// Whether `lock` is free (it is taken and left again); for after_fork_in_child, where no thread of
// the child can hold it.
template <class Lock>
bool free_at_fork(Lock& lock) {
  if (!lock.try_lock()) return false;
  lock.unlock();
  return true;
}
// The error of an operation on a tool that a thread of the parent process held at the fork: the
// cleared code once the child cleared it, kErrForkedInUse before.
unsigned held_at_fork_error(OpContext& ctx, const Tool& tool, const char* type);

// The error of an operation on a cleared tool.
unsigned cleared_error(OpContext& ctx, const char* type);

// The lock that guards a tool's state: `mu`, or a keyed store's `entries_mu` (below).
inline std::mutex& state_lock(Tool& tool) { return tool.mu; }

// How a LockedTool keeps the lock it holds: a std::mutex in a unique_lock, which a condition
// variable's wait takes (held()); any other lock (a keyed store's) as a pointer to it, null while
// it is not held, so taking and leaving it keeps no second flag.
template <class Lock>
class HeldLock {
 public:
  HeldLock() = default;
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  ~HeldLock() { unlock(); }
  void lock(Lock& l) {
    l.lock();
    held_ = &l;
  }
  void unlock() {
    if (held_) {
      held_->unlock();
      held_ = nullptr;
    }
  }

 private:
  Lock* held_ = nullptr;
};
template <>
class HeldLock<std::mutex> {
 public:
  void lock(std::mutex& l) { lock_ = std::unique_lock<std::mutex>(l); }
  void unlock() {
    if (lock_.owns_lock()) lock_.unlock();
  }
  std::unique_lock<std::mutex>& held() { return lock_; }

 private:
  std::unique_lock<std::mutex> lock_;
};

// The prologue of an operator on a tool: the tool of control input i (read as ToolRef reads it),
// locked, and refused with the cleared code when it was cleared (the lock is left before the
// refusal is written). read() does all three; an operator that reads further inputs before it
// looks at the tool's state takes pick() first and lock() when it is ready. The lock is held until
// unlock() or the end of the call; held() hands it to a condition variable's wait.
template <class T>
class LockedTool {
 public:
  using Lock = std::remove_reference_t<decltype(state_lock(std::declval<T&>()))>;
  unsigned read(OpContext& ctx, int i, TypeName type) {
    unsigned c = pick(ctx, i, type);
    return c == kOk ? lock(ctx) : c;
  }
  unsigned pick(OpContext& ctx, int i, TypeName type) {
    type_ = type.name;
    return ref_.read(ctx, i, type);
  }
  unsigned lock(OpContext& ctx) {
    if (ref_->held_at_fork) return held_at_fork_error(ctx, *ref_, type_);
    lock_.lock(state_lock(*ref_));
    if (!ref_->cleared) return kOk;
    lock_.unlock();
    return cleared_error(ctx, type_);
  }
  void unlock() { lock_.unlock(); }
  std::unique_lock<Lock>& held() { return lock_.held(); }
  T* operator->() const { return ref_.operator->(); }
  T& operator*() const { return *ref_; }

 private:
  ToolRef<T> ref_;
  const char* type_ = "";
  HeldLock<Lock> lock_;  // declared after ref_: left before the tool's pin goes
};

// Registry of the live tools of one kind, for the clear_all_* operators. Entries expire with
// their payloads; the registry never keeps a tool alive.
class ToolRegistry {
 public:
  explicit ToolRegistry(std::string type) : type_(std::move(type)) {}
  void add(const std::shared_ptr<Tool>& tool);
  // Shuts every live tool of the kind down and drops the shares of external ownership of the
  // kind's handles (integers never taken over), as every clear_all_* does.
  void shutdown_all();
  // The registry's lock, taken around a fork.
  std::mutex& fork_lock() { return mu_; }
  // In a forked child (the registry's lock held): after_fork_in_child of every live tool.
  void after_fork_in_child();

 private:
  const std::string type_;
  std::mutex mu_;
  std::vector<std::weak_ptr<Tool>> tools_;
};
ToolRegistry& registry(const char* type);

// A new handle for a fresh tool, answered in output 0; clear_all registers it in its kind's registry
// (for clear_all_*, and for a forked child's look at the tools in use at the fork).
unsigned out_new_tool(OpContext& ctx, const char* type, std::shared_ptr<Tool> tool, bool clear_all = false);
// The same with the kind's registry at hand (null: not registered).
unsigned out_new_tool(OpContext& ctx, const char* type, std::shared_ptr<Tool> tool, ToolRegistry* live);

// ---- dictionaries and messages ----

// A key as a lookup sees it: an integer or a text whose bytes belong to someone else (the input
// record of the call, or a key kept in a store), so looking a key up copies no text and the key
// of a call costs neither a construction nor a destruction of a string.
struct KeyView {
  bool is_text = false;
  Vlong number = 0;  // 0 for a text
  std::string_view text;
  bool operator==(const KeyView& o) const {
    if (is_text != o.is_text) return false;
    if (!is_text) return number == o.number;
    return text.size() == o.text.size() && same_bytes(text.data(), o.text.data(), text.size());
  }
  std::string describe() const;
};
// A key kept in a store, or in a list of keys read from a call: it owns its text. Equality, order
// and hash see the same bytes as its view.
struct StoreKey {
  bool is_text = false;
  Vlong number = 0;
  std::string text;
  StoreKey() = default;
  // The key with its text owned (for a new entry of a store).
  explicit StoreKey(const KeyView& k) : is_text(k.is_text), number(k.number) {
    if (is_text) text.assign(k.text.data(), k.text.size());
  }
  KeyView view() const { return KeyView{is_text, number, text}; }
  bool operator==(const StoreKey& o) const { return view() == o.view(); }
  bool operator<(const StoreKey& o) const;
  std::string describe() const { return view().describe(); }
};
// Keys are short texts nearly always: eight bytes at a time, mixed by multiplication, is much
// cheaper here than the library's string hash. Inline, as every lookup of a call takes one.
struct StoreKeyHash {
  size_t operator()(const StoreKey& k) const noexcept { return (*this)(k.view()); }
  size_t operator()(const KeyView& k) const noexcept {
    if (!k.is_text) {
      // Mixed, as the table indexes by the low bits: keys that differ only in high bits (multiples
      // of a large power of two) must not share a slot.
      uint64_t x = static_cast<uint64_t>(k.number) ^ 0x9e3779b97f4a7c15ull;
      x = (x ^ (x >> 31)) * 0xbf58476d1ce4e5b9ull;
      return static_cast<size_t>(x ^ (x >> 29));
    }
    const char* p = k.text.data();
    size_t n = k.text.size();
    uint64_t h = 0x243f6a8885a308d3ull ^ n;
    for (; n >= 8; p += 8, n -= 8) {
      uint64_t w;
      std::memcpy(&w, p, 8);
      h = (h ^ w) * 0xff51afd7ed558ccdull;
      h ^= h >> 32;
    }
    // The last bytes in one word without a loop: four to seven as two overlapping four-byte reads,
    // one to three as the first, middle and last byte. Either way every byte is in the word, and
    // the length is mixed in above, so texts of one length differ in their word.
    uint64_t w = 0;
    if (n >= 4) {
      uint32_t lo, hi;
      std::memcpy(&lo, p, 4);
      std::memcpy(&hi, p + n - 4, 4);
      w = (uint64_t{hi} << 32) | lo;
    } else if (n > 0) {
      w = (uint64_t{static_cast<unsigned char>(p[0])} << 16) | (uint64_t{static_cast<unsigned char>(p[n >> 1])} << 8) |
          uint64_t{static_cast<unsigned char>(p[n - 1])};
    }
    h = (h ^ w) * 0xc4ceb9fe1a85ec53ull;
    return static_cast<size_t>(h ^ (h >> 29));
  }
};
// The keys of input i (integers or texts, at least one value), owning their texts.
unsigned key_args(OpContext& ctx, int i, std::vector<StoreKey>* out);

// A value under a key, immutable once stored and shared by copies of the store: an owned tuple
// (texts copied, handles referenced) or the objects an object key stood for when it was stored.
// The objects are kept, not the key: a key's objects can be replaced in place (set_grayval), and a
// stored value must not change with the caller's key afterwards.
struct StoredValue {
  VCTUPLE tuple;
  bool is_object = false;
  ObjectList objects;
  StoredValue() { tuple_init(&tuple); }
  StoredValue(const StoredValue&) = delete;
  StoredValue& operator=(const StoredValue&) = delete;
  ~StoredValue();
};

// Whether a tuple owns nothing and fits a record without storage: empty, or one integer or real.
// Such a value is kept in the store's entry itself, so setting it allocates nothing.
inline bool plain_value(const VCTUPLE* t) {
  return t->length == 0 || (t->length == 1 && (t->type == V_TYPE_LONG || t->type == V_TYPE_DOUBLE));
}
// Copies a checked plain_value record into an empty record as tuple_copy would (the value inline).
inline void copy_plain(VCTUPLE* dst, const VCTUPLE* src) {
  tuple_init(dst);
  dst->type = src->type;
  dst->length = src->length;
  if (src->length == 1) dst->val = src->array ? *static_cast<const Vpar*>(src->array) : src->val;
}
// The same into a record that copy_plain (or tuple_init) made before: only the fields a plain
// value sets differ, so only they are written.
inline void replace_plain(VCTUPLE* dst, const VCTUPLE* src) {
  dst->type = src->type;
  dst->length = src->length;
  Vpar v;
  v.l = 0;
  if (src->length == 1) v = src->array ? *static_cast<const Vpar*>(src->array) : src->val;
  dst->val = v;
}

// The entry of a key in a store: a plain value kept in place, or a shared immutable value.
// Readers see both as one StoredValue.
struct ValueSlot {
  std::shared_ptr<const StoredValue> shared;  // null while the value is the plain one below
  StoredValue plain;                          // owns nothing (see plain_value)
  ValueSlot() = default;
  ValueSlot(std::shared_ptr<const StoredValue> v) : shared(std::move(v)) {}  // NOLINT: a value is a slot
  ValueSlot(const ValueSlot& o) : shared(o.shared) { copy_plain(&plain.tuple, &o.plain.tuple); }
  ValueSlot(ValueSlot&& o) noexcept : shared(std::move(o.shared)) { copy_plain(&plain.tuple, &o.plain.tuple); }
  ValueSlot& operator=(const ValueSlot& o) {
    shared = o.shared;
    copy_plain(&plain.tuple, &o.plain.tuple);
    return *this;
  }
  ValueSlot& operator=(ValueSlot&& o) noexcept {
    shared = std::move(o.shared);
    copy_plain(&plain.tuple, &o.plain.tuple);
    return *this;
  }
  const StoredValue& operator*() const { return shared ? *shared : plain; }
  const StoredValue* operator->() const { return &**this; }
};

// A store's entries by key: an open-addressed index (linear probing, a power of two of slots, at
// most half of them used) over a dense array of entries with their hashes. A lookup is one hash, a
// mask and nearly always one key comparison; iteration walks the array (in no particular order:
// whatever shows keys sorts them). An entry moves when another is erased or the array grows, so a
// pointer into the table holds only until the table next changes.
class ValueMap {
 public:
  using value_type = std::pair<StoreKey, ValueSlot>;

  // The entry of a key, or null. `hash` is StoreKeyHash()(key), which a caller may work out before
  // it takes the store's lock.
  value_type* find(const KeyView& key, size_t hash) noexcept {
    uint32_t e = 0;
    return slot_of(key, hash, &e) == kNone ? nullptr : &entries_[e - 1];
  }
  const value_type* find(const KeyView& key, size_t hash) const noexcept {
    uint32_t e = 0;
    return slot_of(key, hash, &e) == kNone ? nullptr : &entries_[e - 1];
  }
  value_type* find(const KeyView& key) noexcept { return find(key, StoreKeyHash()(key)); }
  bool contains(const KeyView& key) const noexcept { return find(key, StoreKeyHash()(key)) != nullptr; }
  // Adds an entry for a key that is not in the table; a failed allocation leaves it unchanged.
  ValueSlot& emplace(StoreKey key, ValueSlot value);
  // Removes the key's entry, if there is one.
  void erase(const KeyView& key) noexcept;
  void reserve(size_t n);
  size_t size() const noexcept { return entries_.size(); }
  void swap(ValueMap& o) noexcept {
    entries_.swap(o.entries_);
    hashes_.swap(o.hashes_);
    slots_.swap(o.slots_);
  }
  std::vector<value_type>::iterator begin() noexcept { return entries_.begin(); }
  std::vector<value_type>::iterator end() noexcept { return entries_.end(); }
  std::vector<value_type>::const_iterator begin() const noexcept { return entries_.begin(); }
  std::vector<value_type>::const_iterator end() const noexcept { return entries_.end(); }

 private:
  static constexpr size_t kNone = ~size_t{0};
  // The slot that names the key's entry (its entry index + 1 in *entry), or kNone.
  size_t slot_of(const KeyView& key, size_t hash, uint32_t* entry) const noexcept {
    if (slots_.empty()) return kNone;
    const size_t mask = slots_.size() - 1;
    for (size_t s = hash & mask;; s = (s + 1) & mask) {
      const uint32_t e = slots_[s];
      if (e == 0) return kNone;  // the table is never full, so every probe ends
      if (hashes_[e - 1] == hash && entries_[e - 1].first.view() == key) {
        *entry = e;
        return s;
      }
    }
  }
  // Builds the index anew with `count` slots (a power of two, more than twice the entries).
  void rehash(size_t count);

  std::vector<value_type> entries_;
  std::vector<size_t> hashes_;    // the hash of each entry, in the same order
  std::vector<uint32_t> slots_;   // entry index + 1, or 0 for an empty slot
};

// The lock of a store's entries. It is held for a lookup and the copy of a few words nearly always
// (a copy of the whole table, for copy_dict, a queued message or a serialisation, is the long
// case), so a waiter spins a little and then yields instead of sleeping in the kernel; a
// dictionary call takes it once.
using StoreLock = SpinLock;

// The payload of dictionaries and messages. Its entries and its cleared state are guarded by
// `entries_mu` (Tool::mu is not used).
struct KeyedStore : Tool {
  // Every store is in the list of live stores, whose locks are taken around a fork.
  KeyedStore();
  ~KeyedStore() override;
  StoreLock entries_mu;
  ValueMap values;  // under entries_mu
  // A cleared store drops its entries (shutdown) and refuses every later call: what stays until
  // the handle's last reference is an empty shell.
  bool outlives_clear() const override { return true; }
  void shutdown() override;
  bool is_cleared() override;
  void held_handles(std::vector<_Vhandle*>* out) override;

  KeyedStore* prev_store = nullptr;  // the list of live stores (ops_tool_dict.cpp)
  KeyedStore* next_store = nullptr;
};
inline StoreLock& state_lock(KeyedStore& store) { return store.entries_mu; }

// A stored copy of a tuple record.
unsigned make_tuple_value(const VCTUPLE* t, std::shared_ptr<const StoredValue>* out);
// A stored value holding the objects of an iconic input (read through in_objects).
unsigned make_object_value(ObjectList objects, std::shared_ptr<const StoredValue>* out);

// Serialised form of a keyed store (the payload after the item header). Nested dictionaries and
// messages in tuple values are serialised with them, up to kMaxDepth levels (runtime/handle_serial.h:
// serialised tuples holding stores share the bound); iconic objects go as serialize_object's item
// block; objects without a serialised form and other handles are refused.
// The serialised item block (header and payload) of a serialisable handle.
unsigned serialize_handle_block(_Vhandle* h, int depth, std::vector<unsigned char>* out, std::string* why);
// A new handle (one reference) from an item block.
unsigned deserialize_handle_block(const unsigned char* data, size_t size, int depth, _Vhandle** out,
                                  std::string* why);
// Whether a handle's type is one the core serialises.
bool serializable_type(const std::string& sem_type);
// Whether serialize_handle_block would serialise the handle (its type, what its stores hold, their
// nesting, a store that holds itself, the size limit): tuple_is_serializable answers this.
bool handle_serializable(_Vhandle* h);
// The three above, as the runtime's handle serialisation calls them (installed at registration).
extern const HandleSerializer kHandleSerializer;

// ---- files ----

// Writes or reads a whole block through a file tool (fwrite_serialized_item, fread_serialized_item).
unsigned file_write_block(OpContext& ctx, int i, const std::vector<unsigned char>& block);
unsigned file_read_item(OpContext& ctx, int i, std::vector<unsigned char>* block);

// ---- tool records (ops_tool_record.cpp) ----

// Kind byte of the item header of a tool record.
constexpr unsigned char kSerialKindRecord = 0x52;
// Whether handles of a semantic type are tool records. The serialisers of stores and tuples carry
// records through the two block functions: a record holds no handle, so it nests no deeper.
bool record_type(const std::string& sem_type);
unsigned record_serialize_block(_Vhandle* h, std::vector<unsigned char>* out, std::string* why);
unsigned record_deserialize_block(const unsigned char* data, size_t size, _Vhandle** out, std::string* why);
// Reads the little-endian numbers and length-prefixed bytes of a serialised payload, every length
// checked against what remains (the stores' form and the records').
class Reader {
 public:
  Reader(const unsigned char* data, size_t size) : p_(data), left_(size) {}
  size_t left() const { return left_; }
  bool u8(unsigned char* v) {
    if (left_ < 1) return false;
    *v = *p_++;
    --left_;
    return true;
  }
  bool u64(unsigned long long* v) {
    if (left_ < 8) return false;
    const unsigned long long x = get_u64(p_);
    p_ += 8;
    left_ -= 8;
    *v = x;
    return true;
  }
  // A length-prefixed run of bytes, borrowed from the input.
  bool bytes(const unsigned char** p, size_t* n) {
    unsigned long long len;
    if (!u64(&len) || len > left_) return false;
    *p = p_;
    *n = static_cast<size_t>(len);
    p_ += len;
    left_ -= static_cast<size_t>(len);
    return true;
  }

 private:
  const unsigned char* p_;
  size_t left_;
};
// The item files of write_dict and read_dict (ops_tool_dict.cpp), which the records use too: the
// whole block to a file, and a whole block back, its header's size checked against the file's.
unsigned write_block_to(OpContext& ctx, const std::string& path, const std::vector<unsigned char>& block);
unsigned read_block_from(OpContext& ctx, const std::string& path, std::vector<unsigned char>* block);

// Registration functions of the parts of the group.
void register_dict_ops();
void register_queue_ops();
void register_sync_ops();
void register_file_ops();
void register_item_ops();
void register_system_ops();
void register_socket_ops();  // ops_tool_socket.cpp
void register_tool_record_ops();     // ops_tool_record.cpp: the tool records of registry/tool_types.tsv
void register_opinfo_ops();          // ops_opinfo.cpp: operator information from the parameter descriptions
void register_system_settings_ops();  // ops_system_settings.cpp: set_system and get_system

}  // namespace tools
}  // namespace vcore

#endif  // VESKARCORE_SRC_TOOLS_H
