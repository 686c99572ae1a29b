// objects.cpp: object keys and handles, both reference counted and kept in tables of live records.
//
// Every key and handle that comes from outside is looked up in its table before it is used, so a
// stale or made-up pointer (or integer form of a handle) is answered with an error code. Reference
// counts change under the table's mutex, so a lookup and the change it guards are one step.
//
// A handle's integer form is a number of its own, never its address: numbers are handed out in
// ascending order and never reused in the process, so the integer of a tool that died names no
// later tool that happens to be allocated at the same address; it is simply refused.
#include <cstdint>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

#include "core_internal.h"

// The core's handle record.
struct _Vhandle {
  std::string sem_type;
  long refs = 1;
  long external = 0;  // external-ownership count
  bool valid = true;  // a cleared tool stays a record but is no longer valid
  Vlong id = 0;       // the integer form, unique for the life of the process
  std::shared_ptr<vcore::HandlePayload> payload;  // the tool itself; dropped when cleared
};

namespace vcore {
namespace {

std::mutex g_handle_mu;
PointerSet& handle_table() {
  static auto* table = new PointerSet();
  return *table;
}

bool live_locked(_Vhandle* h) { return h && handle_table().contains(h); }

// Whether a handle is of a semantic type: a loop in place, as the type names are a few letters and
// a library call costs more than the comparison.
bool same_type(const _Vhandle* h, const char* type) {
  const char* a = h->sem_type.c_str();
  while (*a && *a == *type) ++a, ++type;
  return *a == *type;
}

// The live handle records by their integer forms (under g_handle_mu).
std::unordered_map<Vlong, _Vhandle*>& handle_ids() {
  static auto* table = new std::unordered_map<Vlong, _Vhandle*>();
  return *table;
}

// The first integer form handed out. Above every 32-bit number, so an integer cut to 32 bits, a
// count or an index passed where a handle is expected never names a live handle by chance.
constexpr Vlong kFirstHandleId = Vlong{1} << 32;
Vlong g_next_handle_id = kFirstHandleId;  // under g_handle_mu

// An object key record; the key handed out is the address of `word`.
struct KeyRecord {
  long word = 0;
  long refs = 1;
  ObjectList objects;  // the objects the key stands for (null entries are placeholders)
};

std::mutex g_key_mu;
std::unordered_map<long*, KeyRecord*>& key_table() {
  static auto* table = new std::unordered_map<long*, KeyRecord*>();
  return *table;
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

bool handle_acquire(_Vhandle* h) noexcept {
  std::lock_guard<std::mutex> lock(g_handle_mu);
  if (!live_locked(h)) return false;
  ++h->refs;
  return true;
}

unsigned handle_release(_Vhandle* h) noexcept {
  _Vhandle* dead = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_handle_mu);
    if (!live_locked(h)) return kErrHandle;
    if (--h->refs == 0) {
      handle_table().erase(h);
      handle_ids().erase(h->id);
      dead = h;
    }
  }
  delete dead;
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
  ++h->refs;
  *out = h;
  return kOk;
}

_Vhandle* handle_create(const char* sem_type) noexcept {
  try {
    auto* h = new _Vhandle();
    h->sem_type = sem_type ? sem_type : "";
    std::unique_lock<std::mutex> lock(g_handle_mu);
    h->id = g_next_handle_id;
    if (!handle_table().insert(h)) {
      lock.unlock();
      delete h;
      return nullptr;
    }
    try {
      handle_ids().emplace(h->id, h);
    } catch (...) {
      handle_table().erase(h);
      lock.unlock();
      delete h;
      return nullptr;
    }
    ++g_next_handle_id;
    return h;
  } catch (...) {
    return nullptr;
  }
}

_Vhandle* handle_create_with(const char* sem_type, std::shared_ptr<HandlePayload> payload) noexcept {
  _Vhandle* h = handle_create(sem_type);
  if (h) h->payload = std::move(payload);  // not yet visible to anyone but the caller
  return h;
}

unsigned handle_payload(_Vhandle* h, const char* sem_type, std::shared_ptr<HandlePayload>* out) noexcept {
  out->reset();
  std::lock_guard<std::mutex> lock(g_handle_mu);
  if (!live_locked(h) || !h->valid || !h->payload) return kErrHandle;
  if (sem_type && !same_type(h, sem_type)) return kErrType;
  *out = h->payload;
  return kOk;
}

unsigned handle_invalidate(_Vhandle* h) noexcept {
  std::shared_ptr<HandlePayload> dropped;
  {
    std::lock_guard<std::mutex> lock(g_handle_mu);
    if (!live_locked(h)) return kErrHandle;
    h->valid = false;
    dropped = std::move(h->payload);
  }
  return kOk;  // the payload dies here, outside the lock, unless a reader still holds it
}

std::string handle_sem_type(_Vhandle* h) {
  std::lock_guard<std::mutex> lock(g_handle_mu);
  return live_locked(h) ? h->sem_type : std::string();
}

long handle_ref_count(_Vhandle* h) noexcept {
  std::lock_guard<std::mutex> lock(g_handle_mu);
  return live_locked(h) ? h->refs : 0;
}

long live_handles() noexcept {
  std::lock_guard<std::mutex> lock(g_handle_mu);
  return static_cast<long>(handle_table().size());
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

unsigned key_replace_objects(long* key, ObjectList objects) noexcept {
  ObjectList old;
  {
    std::lock_guard<std::mutex> lock(g_key_mu);
    KeyRecord* rec = find_key_locked(key);
    if (!rec) return kErrKey;
    old.swap(rec->objects);
    rec->objects.swap(objects);
  }
  return kOk;  // the replaced objects die here, outside the lock, unless other keys share them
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

extern "C" {

unsigned int VLICopyObject(long* key, long** copy) {
  if (!copy) return kErrNullArg;
  *copy = nullptr;
  if (!key_acquire(key)) return kErrKey;
  *copy = key;
  return kOk;
}

unsigned int VLIClearObject(long* key) { return key_release(key); }

unsigned int VLISelectObject(long* key, Vlong index, long** selected) {
  if (!selected) return kErrNullArg;
  *selected = nullptr;
  std::shared_ptr<const IconicObject> object;
  {
    std::lock_guard<std::mutex> lock(g_key_mu);
    KeyRecord* rec = find_key_locked(key);
    if (!rec) return kErrKey;
    // Objects are numbered from 1.
    if (index < 1 || index > static_cast<Vlong>(rec->objects.size())) return kErrObjectIndex;
    object = rec->objects[static_cast<size_t>(index - 1)];
  }
  // The selection is a fresh key sharing the selected object.
  try {
    *selected = key_create_objects(ObjectList{object});
  } catch (...) {
    *selected = nullptr;
  }
  return *selected ? kOk : kErrNoMemory;
}

unsigned int VLICopyHandle(_Vhandle* h, _Vhandle** copy) {
  if (!copy) return kErrNullArg;
  *copy = nullptr;
  if (!h) return kOk;
  if (!handle_acquire(h)) return kErrHandle;
  *copy = h;
  return kOk;
}

unsigned int VLIClearHandle(_Vhandle* h) {
  if (!h) return kOk;
  return handle_release(h);
}

unsigned int VLIAcquireExternalOwnership(_Vhandle* h, Vlong* count) {
  std::lock_guard<std::mutex> lock(g_handle_mu);
  if (!live_locked(h)) return kErrHandle;
  ++h->external;
  if (count) *count = h->external;
  return kOk;
}

unsigned int VLIReleaseExternalOwnership(_Vhandle* h) {
  {
    std::lock_guard<std::mutex> lock(g_handle_mu);
    if (!live_locked(h) || h->external <= 0) return kErrHandle;
    --h->external;
  }
  release_held_reference(h);  // the reference the core held for an integer, if any
  return kOk;
}

unsigned int VLIHandleToLong(_Vhandle* h, Vlong* value) {
  if (!value) return kErrNullArg;
  *value = 0;
  if (!h) return kOk;
  std::lock_guard<std::mutex> lock(g_handle_mu);
  if (!live_locked(h)) return kErrHandle;
  *value = h->id;
  return kOk;
}

unsigned int VLIHandleIsValid(_Vhandle* h, unsigned char* valid) {
  if (!valid) return kErrNullArg;
  *valid = 0;
  if (!h) return kOk;  // the null handle is simply not valid
  std::lock_guard<std::mutex> lock(g_handle_mu);
  if (!live_locked(h)) return kErrHandle;
  *valid = h->valid ? 1 : 0;
  return kOk;
}

unsigned int VLIGetHandleSemType(_Vhandle* h, const char** sem_type) {
  if (!sem_type) return kErrNullArg;
  *sem_type = nullptr;
  std::lock_guard<std::mutex> lock(g_handle_mu);
  if (!live_locked(h)) return kErrHandle;
  *sem_type = h->sem_type.c_str();  // stays with the handle record
  return kOk;
}

unsigned int VLILongToHandle(Vlong value, _Vhandle** h) {
  if (!h) return kErrNullArg;
  return handle_acquire_long(value, h);
}

}  // extern "C"
