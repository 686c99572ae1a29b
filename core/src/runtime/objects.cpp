// objects.cpp: object keys and handles, both reference counted and kept in tables of live records.
//
// Every key and handle that comes from outside is looked up before it is used, so a stale or
// made-up pointer (or integer form of a handle) is answered with an error code. A key's reference
// count changes under its table's mutex, so a lookup and the change it guards are one step; a
// handle's changes by compare-and-swap, which never lifts a count from zero.
//
// A handle's integer form is a number of its own, never its address: numbers are handed out in
// ascending order (when a handle's integer form is first asked for) and never reused in the
// process, so the integer of a tool that died names no later tool that happens to get the same
// record slot; it is simply refused.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "bytes.h"
#include "core_errors.h"
#include "errors.h"
#include "fork_locks.h"
#include "handles.h"
#include "iconic_objects.h"
#include "payloads.h"
#include "veskarcore/veskarcore.h"

// The core's handle record. Records live in chunks that are never given back (a record's slot is
// reused for a later handle once the record is dead and unpinned), so a pointer that lies at a
// record boundary inside a chunk can be read without a lock whatever it names; anything else is
// not a handle and is refused without being read.
//
// `state` holds whether the record is live (it has references) and valid (not cleared), and the
// number of pins: readers of the payload that hold no reference of their own. A pin is taken and
// dropped lock-free, and so is a reference other than the last; the record's other fields change
// under g_handle_mu. While a record is pinned
// its payload is not dropped and its slot is not reused: whoever sees the last pin go from a
// record that is no longer live and valid finishes the drop (and the reuse) under the lock.
//
// A record takes 128 bytes of its own: a pointer is checked with a mask, and pins on one handle
// do not contend with another's.
struct alignas(128) _Vhandle {
  std::atomic<uint64_t> state{0};
  std::string sem_type;
  std::atomic<long> refs{0};  // references; taken and dropped lock-free while above zero
  Vlong id = 0;       // the integer form once asked for (0: none yet), unique for the life of the process
  std::shared_ptr<vcore::HandlePayload> payload;  // the tool itself; dropped when cleared (see keep_payload)
  bool keep_payload = false;  // the payload outlives a clear: dropped with the last reference only
  _Vhandle* next_free = nullptr;                  // in the queue of reusable slots
};

namespace vcore {
namespace {

constexpr uint64_t kLive = 1;
constexpr uint64_t kValid = 2;
constexpr uint64_t kPin = 4;  // pins count in the bits above
constexpr uint64_t kUsable = kLive | kValid;

std::mutex g_handle_mu;
[[maybe_unused]] const bool kHandlesForkLock = (register_fork_lock(ForkRank::kHandles, g_handle_mu), true);

// The chunks of records: chunk k holds kFirstChunk << k records. Published once made and never
// freed, so a reader checks a pointer against them without the lock.
constexpr size_t kFirstChunk = 64;
constexpr int kMaxChunks = 40;
std::atomic<_Vhandle*> g_chunks[kMaxChunks];
std::atomic<int> g_chunk_count{0};

// Reusable slots, oldest first (under g_handle_mu): a slot is reused as late as possible, so a
// pointer kept past its handle's end names nothing for as long as there are other free slots.
_Vhandle* g_free_head = nullptr;
_Vhandle* g_free_tail = nullptr;
long g_live = 0;  // live records (under g_handle_mu)

static_assert((sizeof(_Vhandle) & (sizeof(_Vhandle) - 1)) == 0, "a record's size is a power of two");

// Whether p is the address of a record slot (live or not).
inline __attribute__((always_inline)) bool in_pool(const _Vhandle* p) noexcept {
  if (!p) return false;
  const auto v = reinterpret_cast<uintptr_t>(p);
  const int n = g_chunk_count.load(std::memory_order_acquire);
  for (int k = n - 1; k >= 0; --k) {
    const auto base = reinterpret_cast<uintptr_t>(g_chunks[k].load(std::memory_order_relaxed));
    const uintptr_t bytes = (kFirstChunk << k) * sizeof(_Vhandle);
    if (v >= base && v - base < bytes) return ((v - base) & (sizeof(_Vhandle) - 1)) == 0;
  }
  return false;
}

bool live_locked(_Vhandle* h) {
  return in_pool(h) && (h->state.load(std::memory_order_relaxed) & kLive) && h->refs.load(std::memory_order_relaxed) > 0;
}

// One more reference to a record that has one; false for a dead (or dying) record.
bool add_ref(_Vhandle* h) noexcept {
  long r = h->refs.load(std::memory_order_relaxed);
  do {
    if (r <= 0) return false;
  } while (!h->refs.compare_exchange_weak(r, r + 1, std::memory_order_acq_rel, std::memory_order_relaxed));
  return true;
}

// Whether a handle is of a semantic type: the lengths, then the few bytes of the name in words.
inline bool same_type(const _Vhandle* h, std::string_view type) noexcept {
  return h->sem_type.size() == type.size() && same_bytes(h->sem_type.data(), type.data(), type.size());
}

// The records that have an integer form, by it (under g_handle_mu).
std::unordered_map<Vlong, _Vhandle*>& handle_ids() {
  static auto* table = new std::unordered_map<Vlong, _Vhandle*>();
  return *table;
}

// The first integer form handed out. Above every 32-bit number, so an integer cut to 32 bits, a
// count or an index passed where a handle is expected never names a live handle by chance.
constexpr Vlong kFirstHandleId = Vlong{1} << 32;
Vlong g_next_handle_id = kFirstHandleId;  // under g_handle_mu

// A free slot (under g_handle_mu); null when no chunk can be made.
_Vhandle* take_slot_locked() noexcept {
  if (!g_free_head) {
    const int n = g_chunk_count.load(std::memory_order_relaxed);
    if (n >= kMaxChunks) return nullptr;
    const size_t count = kFirstChunk << n;
    auto* chunk = new (std::nothrow) _Vhandle[count];
    if (!chunk) return nullptr;
    for (size_t k = 0; k + 1 < count; ++k) chunk[k].next_free = &chunk[k + 1];
    g_free_head = chunk;
    g_free_tail = &chunk[count - 1];
    g_chunks[n].store(chunk, std::memory_order_relaxed);
    g_chunk_count.store(n + 1, std::memory_order_release);
  }
  _Vhandle* h = g_free_head;
  g_free_head = h->next_free;
  if (!g_free_head) g_free_tail = nullptr;
  h->next_free = nullptr;
  return h;
}

// Ends a dead, unpinned record (under g_handle_mu): its integer form goes, its slot joins the
// queue. The payload was taken out before.
void recycle_locked(_Vhandle* h) noexcept {
  if (h->id) handle_ids().erase(h->id);
  h->id = 0;
  h->sem_type.clear();
  h->next_free = nullptr;
  if (g_free_tail)
    g_free_tail->next_free = h;
  else
    g_free_head = h;
  g_free_tail = h;
  --g_live;
}

// An object key record; the key handed out is the address of `word`.
struct KeyRecord {
  long word = 0;
  long refs = 1;
  ObjectList objects;  // the objects the key stands for (null entries are placeholders)
};

std::mutex g_key_mu;
[[maybe_unused]] const bool kKeysForkLock = (register_fork_lock(ForkRank::kKeys, g_key_mu), true);
std::unordered_map<long*, KeyRecord*>& key_table() {
  static auto* table = new std::unordered_map<long*, KeyRecord*>();
  return *table;
}

// Drops a payload that a record let go, outside every lock of the handles. Destroying a payload
// releases what it held (a dictionary's values, a queue's messages), and a released handle may
// drop its own payload in turn: done in place, a chain of tools each holding the next would recurse
// once per tool and exhaust the stack. So the first drop on a thread destroys its payload and then
// the ones that this destruction let go, one after another from a list of its own, and a drop
// made while that runs only joins the list. The list lives in the frame of the first drop, so the
// thread keeps nothing once it is done.
thread_local std::vector<std::shared_ptr<HandlePayload>>* t_pending_drops = nullptr;

void drop_payload(std::shared_ptr<HandlePayload>* payload) noexcept {
  if (!*payload) return;
  if (t_pending_drops) {
    try {
      t_pending_drops->push_back(std::move(*payload));
      return;
    } catch (...) {
      payload->reset();  // no memory for the list: this one is destroyed in place
      return;
    }
  }
  std::vector<std::shared_ptr<HandlePayload>> pending;
  t_pending_drops = &pending;
  payload->reset();
  while (!pending.empty()) {
    std::shared_ptr<HandlePayload> next = std::move(pending.back());
    pending.pop_back();
    next.reset();
  }
  t_pending_drops = nullptr;
}

KeyRecord* find_key_locked(long* key) {
  if (!key) return nullptr;
  auto it = key_table().find(key);
  return it == key_table().end() ? nullptr : it->second;
}

}  // namespace

bool handle_is_live(_Vhandle* h) noexcept {
  std::lock_guard<std::mutex> lock(g_handle_mu);
  return live_locked(h);
}

bool handle_acquire(_Vhandle* h) noexcept { return in_pool(h) && add_ref(h); }

unsigned handle_release(_Vhandle* h) noexcept {
  if (!in_pool(h)) return kErrHandle;
  long r = h->refs.load(std::memory_order_relaxed);
  do {
    if (r <= 0) return kErrHandle;
  } while (!h->refs.compare_exchange_weak(r, r - 1, std::memory_order_acq_rel, std::memory_order_relaxed));
  if (r > 1) return kOk;
  // The last reference: no one can take another, so the record ends here (or, while it is pinned,
  // with its last pin).
  std::shared_ptr<HandlePayload> dropped;
  {
    std::lock_guard<std::mutex> lock(g_handle_mu);
    const uint64_t old = h->state.fetch_and(~kUsable, std::memory_order_acq_rel);
    if (old / kPin == 0) {
      dropped = std::move(h->payload);
      recycle_locked(h);
    }
  }
  drop_payload(&dropped);  // outside the lock, unless a reader still holds it
  return kOk;
}

unsigned handle_acquire_long(Vlong value, _Vhandle** out) noexcept {
  *out = nullptr;
  if (value == 0) return kOk;
  // The integer is looked up among the live records' integer forms; it is never taken as an address.
  std::lock_guard<std::mutex> lock(g_handle_mu);
  auto it = handle_ids().find(value);
  if (it == handle_ids().end()) return kErrHandle;
  _Vhandle* h = it->second;
  if (!add_ref(h)) return kErrHandle;  // its last reference is going
  *out = h;
  return kOk;
}

_Vhandle* handle_create_with(const char* sem_type, std::shared_ptr<HandlePayload> payload) noexcept {
  try {
    std::string type = sem_type ? sem_type : "";
    std::lock_guard<std::mutex> lock(g_handle_mu);
    _Vhandle* h = take_slot_locked();
    if (!h) return nullptr;
    h->sem_type.swap(type);  // the id was reset when the slot was freed
    h->keep_payload = payload && payload->outlives_clear();
    h->payload = std::move(payload);
    ++g_live;
    // Published last: a reader that pins or references the record sees its fields.
    h->refs.store(1, std::memory_order_release);
    h->state.store(kUsable, std::memory_order_release);
    return h;
  } catch (...) {
    return nullptr;
  }
}

_Vhandle* handle_create(const char* sem_type) noexcept { return handle_create_with(sem_type, nullptr); }

HandlePayload* handle_held_payload(_Vhandle* h, std::string_view sem_type) noexcept {
  // The caller's reference keeps the record live and its slot unused; a payload that outlives a
  // clear is dropped only with the last reference, so nothing can drop it meanwhile.
  if (!in_pool(h) || (h->state.load(std::memory_order_acquire) & kUsable) != kUsable) return nullptr;
  return h->keep_payload && same_type(h, sem_type) ? h->payload.get() : nullptr;
}

unsigned handle_pin(_Vhandle* h, std::string_view sem_type, PayloadPin* out) noexcept {
  out->reset();  // a fresh pin: nothing to do
  if (!in_pool(h)) return kErrHandle;
  uint64_t s = h->state.load(std::memory_order_relaxed);
  do {
    if ((s & kUsable) != kUsable) return kErrHandle;
  } while (!h->state.compare_exchange_weak(s, s + kPin, std::memory_order_acq_rel, std::memory_order_relaxed));
  // Pinned: the record is neither reused nor its payload dropped until the pin goes.
  out->h_ = h;
  if (!h->payload) {
    out->reset();
    return kErrHandle;
  }
  if (sem_type.data() && !same_type(h, sem_type)) {
    out->reset();
    return kErrType;
  }
  out->payload_ = h->payload.get();
  return kOk;
}

void PayloadPin::unpin() noexcept {
  _Vhandle* h = h_;
  h_ = nullptr;
  payload_ = nullptr;
  uint64_t s = h->state.load(std::memory_order_relaxed);
  while ((s / kPin != 1 || (s & kUsable) == kUsable)) {
    if (h->state.compare_exchange_weak(s, s - kPin, std::memory_order_acq_rel, std::memory_order_relaxed)) return;
  }
  // The last pin of a record that was cleared or released meanwhile: it finishes the drop.
  std::shared_ptr<HandlePayload> dropped;
  {
    std::lock_guard<std::mutex> lock(g_handle_mu);
    s = h->state.fetch_sub(kPin, std::memory_order_acq_rel);
    if (s / kPin == 1 && (!(s & kLive) || !h->keep_payload)) {
      dropped = std::move(h->payload);
      if (!(s & kLive)) recycle_locked(h);
    }
  }
  drop_payload(&dropped);
}

unsigned handle_payload(_Vhandle* h, const char* sem_type, std::shared_ptr<HandlePayload>* out) noexcept {
  out->reset();
  PayloadPin pin;
  unsigned c = handle_pin(h, sem_type ? std::string_view(sem_type) : std::string_view(), &pin);
  if (c == kOk) *out = h->payload;
  return c;
}

unsigned handle_invalidate(_Vhandle* h) noexcept {
  std::shared_ptr<HandlePayload> dropped;
  {
    std::lock_guard<std::mutex> lock(g_handle_mu);
    if (!live_locked(h)) return kErrHandle;
    const uint64_t old = h->state.fetch_and(~kValid, std::memory_order_acq_rel);
    // A pinned payload is dropped by the last pin; one that outlives a clear, with the last reference.
    if ((old & kValid) && old / kPin == 0 && !h->keep_payload) dropped = std::move(h->payload);
  }
  drop_payload(&dropped);  // outside the lock, unless a reader still holds it
  return kOk;
}

std::string handle_sem_type(_Vhandle* h) {
  std::lock_guard<std::mutex> lock(g_handle_mu);
  return live_locked(h) ? h->sem_type : std::string();
}

long handle_ref_count(_Vhandle* h) noexcept {
  std::lock_guard<std::mutex> lock(g_handle_mu);
  return live_locked(h) ? h->refs.load(std::memory_order_relaxed) : 0;
}

long live_handles() noexcept {
  std::lock_guard<std::mutex> lock(g_handle_mu);
  return g_live;
}

long* key_create(long objects) noexcept {
  try {
    auto* rec = new KeyRecord();
    rec->objects.resize(static_cast<size_t>(objects > 0 ? objects : 0));
    std::lock_guard<std::mutex> lock(g_key_mu);
    try {
      key_table().emplace(&rec->word, rec);
    } catch (...) {
      delete rec;
      return nullptr;
    }
    return &rec->word;
  } catch (...) {
    return nullptr;
  }
}

long* key_create_objects(ObjectList objects) noexcept {
  long* key = key_create(0);
  if (!key) return nullptr;
  std::lock_guard<std::mutex> lock(g_key_mu);
  find_key_locked(key)->objects = std::move(objects);
  return key;
}

unsigned key_objects(long* key, ObjectList* out) noexcept {
  std::lock_guard<std::mutex> lock(g_key_mu);
  KeyRecord* rec = find_key_locked(key);
  if (!rec) return kErrKey;
  try {
    *out = rec->objects;
  } catch (...) {
    return kErrNoMemory;
  }
  return kOk;
}

unsigned key_visit_objects(long* key, unsigned (*visit)(ObjectList& objects, void* arg) noexcept, void* arg) noexcept {
  std::lock_guard<std::mutex> lock(g_key_mu);
  KeyRecord* rec = find_key_locked(key);
  return rec ? visit(rec->objects, arg) : kErrKey;
}

bool key_acquire(long* key) noexcept {
  std::lock_guard<std::mutex> lock(g_key_mu);
  KeyRecord* rec = find_key_locked(key);
  if (!rec) return false;
  ++rec->refs;
  return true;
}

bool key_is_live(long* key) noexcept {
  std::lock_guard<std::mutex> lock(g_key_mu);
  return find_key_locked(key) != nullptr;
}

unsigned key_release(long* key) noexcept {
  KeyRecord* dead = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_key_mu);
    KeyRecord* rec = find_key_locked(key);
    if (!rec) return kErrKey;
    if (--rec->refs == 0) {
      key_table().erase(key);
      dead = rec;
    }
  }
  delete dead;
  return kOk;
}

long key_ref_count(long* key) noexcept {
  std::lock_guard<std::mutex> lock(g_key_mu);
  KeyRecord* rec = find_key_locked(key);
  return rec ? rec->refs : 0;
}

long live_keys() noexcept {
  std::lock_guard<std::mutex> lock(g_key_mu);
  return static_cast<long>(key_table().size());
}

}  // namespace vcore

using namespace vcore;

namespace {

// why, or for a bad index (why null) the index and the count of objects.
unsigned refuse_selection(unsigned code, const char* why, Vlong index = 0, size_t count = 0) noexcept {
  try {
    note_failure("VLISelectObject", code,
                 std::string("VLISelectObject: ") +
                     (why ? std::string(why)
                          : "object index " + std::to_string(index) + " outside 1.." + std::to_string(count) +
                                " (objects are numbered from 1)"));
  } catch (...) {
    note_failure("VLISelectObject", code, std::string());
  }
  return code;
}

// The caller's integer names no live handle: the thread's most recent failure, as an operator's is.
// Out of line and cold: the conversion's success path carries no text of its own.
__attribute__((noinline, cold)) unsigned refuse_integer(Vlong value, unsigned code) noexcept {
  try {
    note_failure("VLILongToHandle", code, "VLILongToHandle: the integer " + std::to_string(value) + " names no live handle");
  } catch (...) {
    note_refusal("VLILongToHandle", code);
  }
  return code;
}

}  // namespace

extern "C" {

unsigned int VLICopyObject(long* key, long** copy) {
  return noted("VLICopyObject", [&]() -> unsigned {
    if (!copy) return kErrNullArg;
    *copy = nullptr;
    if (!key_acquire(key)) return kErrKey;
    *copy = key;
    return kOk;
  }());
}

unsigned int VLIClearObject(long* key) { return noted("VLIClearObject", key_release(key)); }

unsigned int VLISelectObject(long* key, Vlong index, long** selected) {
  if (!selected) return note_refusal("VLISelectObject", kErrNullArg);
  *selected = nullptr;
  std::shared_ptr<const IconicObject> object;
  size_t count = 0;
  bool live = false, found = false;
  {
    std::lock_guard<std::mutex> lock(g_key_mu);
    KeyRecord* rec = find_key_locked(key);
    live = rec != nullptr;
    if (rec) count = rec->objects.size();
    // Objects are numbered from 1.
    found = live && index >= 1 && index <= static_cast<Vlong>(count);
    if (found) object = rec->objects[static_cast<size_t>(index - 1)];
  }
  // A refusal of the caller's object or index is the thread's most recent failure, as an
  // operator's is (noted outside the key table's lock).
  if (!live)
    return refuse_selection(kErrKey, key ? "the object key names no live object" : "the object is empty (it holds no key)");
  if (!found) return refuse_selection(kErrObjectIndex, nullptr, index, count);
  // The selection is a fresh key sharing the selected object.
  try {
    *selected = key_create_objects(ObjectList{object});
  } catch (...) {
    *selected = nullptr;
  }
  return *selected ? kOk : note_refusal("VLISelectObject", kErrNoMemory);
}

unsigned int VLICopyHandle(_Vhandle* h, _Vhandle** copy) {
  return noted("VLICopyHandle", [&]() -> unsigned {
    if (!copy) return kErrNullArg;
    *copy = nullptr;
    if (!h) return kOk;
    if (!handle_acquire(h)) return kErrHandle;
    *copy = h;
    return kOk;
  }());
}

unsigned int VLIClearHandle(_Vhandle* h) {
  return noted("VLIClearHandle", [&]() -> unsigned {
    if (!h) return kOk;
    return handle_release(h);
  }());
}

unsigned int VLIHandleToLong(_Vhandle* h, Vlong* value) {
  return noted("VLIHandleToLong", [&]() -> unsigned {
    if (!value) return kErrNullArg;
    *value = 0;
    if (!h) return kOk;
    std::lock_guard<std::mutex> lock(g_handle_mu);
    if (!live_locked(h)) return kErrHandle;
    if (h->id == 0) {
      // The integer form is made when it is first asked for: most handles never need one.
      try {
        handle_ids().emplace(g_next_handle_id, h);
      } catch (...) {
        return kErrNoMemory;
      }
      h->id = g_next_handle_id++;
    }
    *value = h->id;
    return kOk;
  }());
}

unsigned int VLIHandleIsValid(_Vhandle* h, unsigned char* valid) {
  return noted("VLIHandleIsValid", [&]() -> unsigned {
    if (!valid) return kErrNullArg;
    *valid = 0;
    if (!h) return kOk;  // the null handle is simply not valid
    std::lock_guard<std::mutex> lock(g_handle_mu);
    if (!live_locked(h)) return kErrHandle;
    *valid = (h->state.load(std::memory_order_relaxed) & kValid) ? 1 : 0;
    return kOk;
  }());
}

unsigned int VLIGetHandleSemType(_Vhandle* h, const char** sem_type) {
  return noted("VLIGetHandleSemType", [&]() -> unsigned {
    if (!sem_type) return kErrNullArg;
    *sem_type = nullptr;
    std::lock_guard<std::mutex> lock(g_handle_mu);
    if (!live_locked(h)) return kErrHandle;
    *sem_type = h->sem_type.c_str();  // stays with the handle record
    return kOk;
  }());
}

unsigned int VLILongToHandle(Vlong value, _Vhandle** h) {
  if (!h) return note_refusal("VLILongToHandle", kErrNullArg);
  const unsigned c = handle_acquire_long(value, h);
  return __builtin_expect(c == kOk, 1) ? c : refuse_integer(value, c);
}

}  // extern "C"
