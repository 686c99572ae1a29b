// ops_tool_dict.cpp: dictionaries and messages, both keyed stores of tuples and iconic objects, and
// their serialised form (write_dict/read_dict, write_message/read_message, serialize_handle).
//
// A key is one integer or one text. A stored tuple is a deep copy (texts copied, handles holding a
// reference); a stored object value keeps the objects of the key it was given (shared, they never
// change), and get_*_object answers them under a fresh key. Values are immutable once stored, so
// copies of a store (copy_dict, the snapshot a queue takes of a message) share them, and a reader
// copies a value out after it has left the store's lock.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

#include "runtime/file_read.h"
#include "runtime/file_write.h"
#include "runtime/fork_locks.h"
#include "runtime/handles.h"
#include "runtime/iconic_objects.h"
#include "runtime/memory_blocks.h"
#include "runtime/operators.h"
#include "runtime/payloads.h"
#include "runtime/pointer_set.h"
#include "runtime/serial_items.h"
#include "runtime/tuple_record.h"
#include "runtime/tuple_view.h"
#include "semantic_types.h"
#include "tools.h"

namespace vcore {
namespace tools {

// ---- keys and values ----

bool StoreKey::operator<(const StoreKey& o) const {
  if (is_text != o.is_text) return !is_text;  // integers first
  return is_text ? text < o.text : number < o.number;
}

std::string KeyView::describe() const { return is_text ? "'" + std::string(text) + "'" : std::to_string(number); }

// ---- the table of a store's entries ----

void ValueMap::rehash(size_t count) {
  std::vector<uint32_t> fresh(count, 0);
  const size_t mask = count - 1;
  for (size_t e = 0; e < entries_.size(); ++e) {
    size_t s = hashes_[e] & mask;
    while (fresh[s] != 0) s = (s + 1) & mask;
    fresh[s] = static_cast<uint32_t>(e + 1);
  }
  slots_.swap(fresh);
}

void ValueMap::reserve(size_t n) {
  if (n >= (size_t{1} << 31)) throw std::bad_alloc();  // entry numbers are 32 bits
  entries_.reserve(n);
  hashes_.reserve(n);
  size_t count = 16;
  while (count < 2 * n + 2) count *= 2;
  if (count > slots_.size()) rehash(count);
}

ValueSlot& ValueMap::emplace(StoreKey key, ValueSlot value) {
  const size_t n = entries_.size() + 1;
  // Every allocation first, so a failure leaves the table as it was.
  if (2 * n + 1 > slots_.size() || n > entries_.capacity()) reserve(std::max(n, 2 * entries_.size()));
  const size_t hash = StoreKeyHash()(key);
  const size_t mask = slots_.size() - 1;
  size_t s = hash & mask;
  while (slots_[s] != 0) s = (s + 1) & mask;
  entries_.emplace_back(std::move(key), std::move(value));
  hashes_.push_back(hash);
  slots_[s] = static_cast<uint32_t>(n);
  return entries_.back().second;
}

void ValueMap::erase(const KeyView& key) noexcept {
  uint32_t e = 0;
  const size_t hole = slot_of(key, StoreKeyHash()(key), &e);
  if (hole == kNone) return;
  const size_t gone = e - 1;
  const size_t mask = slots_.size() - 1;
  probe_erase(slots_.data(), mask, hole, [this, mask](uint32_t e) { return hashes_[e - 1] & mask; });
  // The last entry takes the erased one's place in the array; its slot follows.
  const size_t last = entries_.size() - 1;
  if (gone != last) {
    size_t s = hashes_[last] & mask;
    while (slots_[s] != last + 1) s = (s + 1) & mask;
    slots_[s] = static_cast<uint32_t>(gone + 1);
    entries_[gone] = std::move(entries_[last]);
    hashes_[gone] = hashes_[last];
  }
  entries_.pop_back();
  hashes_.pop_back();
}

namespace {

// Value k of a validated record as a key, its text borrowed from the record; false when the value
// is neither an integer nor a text.
bool cell_key(const VCTUPLE* t, Vlong k, KeyView* key) {
  const Vcpar cell = view_of(t).cell(k);
  if (cell.type == V_TYPE_STRING) {
    const char* s = cell.par.s ? cell.par.s : "";
    *key = KeyView{true, 0, std::string_view(s, std::strlen(s))};
    return true;
  }
  if (cell.type == V_TYPE_LONG) {
    *key = KeyView{false, cell.par.l, std::string_view()};
    return true;
  }
  return false;
}

unsigned bad_key(OpContext& ctx, int i, Vlong k) {
  return fail(ctx, kErrType, input_name(ctx, i) + ": a key must be an integer or a string (position " + std::to_string(k) + ")");
}

// The one key of input i; a text stays borrowed from the input record. A text or an integer held
// in place, the key of nearly every call, is read without the general cell path.
inline __attribute__((always_inline)) unsigned key_arg(OpContext& ctx, int i, KeyView* out) {
  const VCTUPLE* t;
  unsigned c = input(ctx, i, &t);
  if (c != kOk) return c;
  if (tuple_one_in_place(t)) {
    if (t->type == V_TYPE_STRING) {
      const char* s = t->val.s ? t->val.s : "";
      *out = KeyView{true, 0, std::string_view(s, std::strlen(s))};
      return kOk;
    }
    if (t->type == V_TYPE_LONG) {
      *out = KeyView{false, t->val.l, std::string_view()};
      return kOk;
    }
  }
  if (t->length != 1) {
    // Wrong count: a value of the wrong type is still reported first, as key_args does.
    for (Vlong k = 0; k < t->length; ++k) {
      KeyView key;
      if (!cell_key(t, k, &key)) return bad_key(ctx, i, k);
    }
    return fail(ctx, kErrLengths, input_name(ctx, i) + ": one key expected, got " + std::to_string(t->length) + " values");
  }
  // The single key is read in place: no list of keys for the one key nearly every call gives.
  return cell_key(t, 0, out) ? kOk : bad_key(ctx, i, 0);
}

}  // namespace

unsigned key_args(OpContext& ctx, int i, std::vector<StoreKey>* out) {
  const VCTUPLE* t;
  unsigned c = input(ctx, i, &t);
  if (c != kOk) return c;
  out->clear();
  out->reserve(static_cast<size_t>(t->length));
  for (Vlong k = 0; k < t->length; ++k) {
    KeyView key;
    if (!cell_key(t, k, &key)) return bad_key(ctx, i, k);
    out->emplace_back(key);
  }
  return kOk;
}

StoredValue::~StoredValue() { tuple_clear(&tuple); }

unsigned make_tuple_value(const VCTUPLE* t, std::shared_ptr<const StoredValue>* out) {
  auto v = std::make_shared<StoredValue>();
  unsigned c = tuple_copy(&v->tuple, t);
  if (c != kOk) return c;
  *out = std::move(v);
  return kOk;
}

unsigned make_object_value(ObjectList objects, std::shared_ptr<const StoredValue>* out) {
  auto v = std::make_shared<StoredValue>();
  v->objects = std::move(objects);
  v->is_object = true;
  *out = std::move(v);
  return kOk;
}

namespace {

// The live stores, whose entries' locks are taken around a fork (fork_locks.h). A store's holder
// may drop the last reference of another store, whose destructor then takes g_stores_lock: so the
// fork tries every store's lock while it holds the list, and when one is held it lets go of all
// and starts again, instead of waiting while it holds the list. A spin lock: it is held for a few
// stores of pointers, and every store made and ended takes it.
SpinLock g_stores_lock;
KeyedStore* g_stores = nullptr;  // under g_stores_lock

void unlock_stores(KeyedStore* end) noexcept {
  for (KeyedStore* s = g_stores; s != end; s = s->next_store) s->entries_mu.unlock();
}
void lock_stores() noexcept {
  for (;;) {
    g_stores_lock.lock();
    KeyedStore* s = g_stores;
    while (s && s->entries_mu.try_lock()) s = s->next_store;
    if (!s) return;
    unlock_stores(s);
    g_stores_lock.unlock();
    std::this_thread::yield();
  }
}
void release_stores() noexcept {
  unlock_stores(nullptr);
  g_stores_lock.unlock();
}
[[maybe_unused]] const bool kForkHooks =
    (register_fork_hooks(ForkRank::kStores, {lock_stores, release_stores, release_stores}), true);

}  // namespace

KeyedStore::KeyedStore() {
  std::lock_guard<SpinLock> lock(g_stores_lock);
  next_store = g_stores;
  if (g_stores) g_stores->prev_store = this;
  g_stores = this;
}

KeyedStore::~KeyedStore() {
  std::lock_guard<SpinLock> lock(g_stores_lock);
  if (prev_store) prev_store->next_store = next_store;
  else g_stores = next_store;
  if (next_store) next_store->prev_store = prev_store;
}

void KeyedStore::shutdown() {
  ValueMap dropped;
  {
    std::lock_guard<StoreLock> lock(entries_mu);
    cleared = true;
    dropped.swap(values);
  }
  // The values (and the keys and handles they reference) are released outside the lock.
}

bool KeyedStore::is_cleared() {
  std::lock_guard<StoreLock> lock(entries_mu);
  return cleared;
}

void KeyedStore::held_handles(std::vector<_Vhandle*>* out) {
  std::lock_guard<StoreLock> lock(entries_mu);
  for (const auto& entry : values) {
    const VCTUPLE* t = &entry.second->tuple;
    if (entry.second->is_object || (t->type != V_TYPE_HANDLE && t->type != V_TYPE_MIXED)) continue;
    for (Vlong k = 0; k < t->length; ++k) {
      Vcpar cell;
      tuple_cell(t, k, &cell);
      // The stored value's reference keeps the record alive while ours is taken.
      if (cell.type == V_TYPE_HANDLE && cell.par.h && handle_acquire(cell.par.h)) out->push_back(cell.par.h);
    }
  }
}

namespace {

// Which store an operator works on: its semantic type and the word used in messages.
struct Kind {
  const char* type;
  unsigned char serial_kind;
  TypeName handle_type;  // `type` with its length, for the handle check
};
constexpr Kind kDict{vsem::kDict, kSerialKindDict, vsem::kDict};
constexpr Kind kMessage{vsem::kMessage, kSerialKindMessage, vsem::kMessage};

// The store of input 0, locked by each step that looks at its entries (the lock is held for a
// lookup and a copy of a few words, never while a key or a value is read from the call).
using StoreRef = LockedTool<KeyedStore>;

unsigned store_arg(OpContext& ctx, const Kind& kind, StoreRef* out) { return out->pick(ctx, 0, kind.handle_type); }

unsigned missing_key(OpContext& ctx, const Kind& kind, const KeyView& key) {
  return fail(ctx, kErrKeyMissing, std::string("the ") + kind.type + " has no key " + key.describe());
}

// Looks a key up; answers the value: a plain one copied into *plain (the lock held only for the
// lookup and the copy of a few words: the key is hashed before), any other shared in *out. Or the
// key error, once the lock is left.
unsigned find_value(OpContext& ctx, const Kind& kind, StoreRef& store, const KeyView& key,
                    std::shared_ptr<const StoredValue>* out, VCTUPLE* plain) {
  const size_t hash = StoreKeyHash()(key);
  unsigned c = store.lock(ctx);
  if (c != kOk) return c;
  const ValueMap::value_type* it = store->values.find(key, hash);
  if (it) {
    if (it->second.shared)
      *out = it->second.shared;
    else
      copy_plain(plain, &it->second.plain.tuple);
  }
  store.unlock();
  return it ? kOk : missing_key(ctx, kind, key);
}

// The new entry of a key the store does not hold yet, its text copied into the store. Out of line:
// a key is new once, and set again and again after.
__attribute__((noinline)) ValueSlot& new_entry(KeyedStore& store, const KeyView& key) {
  return store.values.emplace(StoreKey(key), ValueSlot());
}

// The entry of a key (`hash` its hash), made when the key is new.
inline ValueSlot& entry_of(KeyedStore& store, const KeyView& key, size_t hash) {
  if (ValueMap::value_type* it = store.values.find(key, hash)) return it->second;
  return new_entry(store, key);
}

// Stores a shared value under a key. The existing entry of the key is reused; the value it held is
// released, and a refusal made, after the lock is left.
unsigned put_value(OpContext& ctx, StoreRef& store, const KeyView& key, std::shared_ptr<const StoredValue> value) {
  const size_t hash = StoreKeyHash()(key);
  std::shared_ptr<const StoredValue> old;
  unsigned c = store.lock(ctx);
  if (c != kOk) return c;
  ValueSlot& slot = entry_of(*store, key, hash);
  old = std::move(slot.shared);
  slot.shared = std::move(value);
  tuple_init(&slot.plain.tuple);
  store.unlock();
  return kOk;
}

// Stores a plain record (see plain_value) in the key's entry itself: no allocation once the key
// is there, and no shared value to hand over unless the entry held one before (released after
// the lock is left).
unsigned put_plain(OpContext& ctx, StoreRef& store, const KeyView& key, const VCTUPLE* t) {
  const size_t hash = StoreKeyHash()(key);
  std::shared_ptr<const StoredValue> old;
  unsigned c = store.lock(ctx);
  if (c != kOk) return c;
  ValueSlot& slot = entry_of(*store, key, hash);
  if (slot.shared) old = std::move(slot.shared);
  replace_plain(&slot.plain.tuple, t);
  store.unlock();
  return kOk;
}

unsigned create_store(OpContext& ctx, const Kind& kind) {
  return out_new_tool(ctx, kind.type, std::make_shared<KeyedStore>());
}

unsigned set_tuple(OpContext& ctx, const Kind& kind) {
  StoreRef store;
  KeyView key;
  const VCTUPLE* t;
  unsigned c = store_arg(ctx, kind, &store);
  if (c == kOk) c = key_arg(ctx, 1, &key);
  if (c == kOk) c = input(ctx, 2, &t);
  if (c != kOk) return c;
  // A plain value goes into the key's entry as it is: no copy of its own, no allocation.
  if (plain_value(t)) return put_plain(ctx, store, key, t);
  std::shared_ptr<const StoredValue> value;
  c = make_tuple_value(t, &value);
  if (c != kOk) return fail(ctx, c, "cannot copy the tuple");
  return put_value(ctx, store, key, std::move(value));
}

unsigned get_tuple(OpContext& ctx, const Kind& kind) {
  StoreRef store;
  KeyView key;
  unsigned c = store_arg(ctx, kind, &store);
  if (c == kOk) c = key_arg(ctx, 1, &key);
  if (c != kOk) return c;
  VCTUPLE* out = nullptr;
  if ((c = out_record(ctx, 0, &out)) != kOk) return c;
  std::shared_ptr<const StoredValue> value;
  // A plain value goes straight into the output when that is empty (as the call prepares it):
  // no copy in between.
  if (out->length == 0 && out->array == nullptr) {
    if ((c = find_value(ctx, kind, store, key, &value, out)) != kOk || !value) return c;
  } else {
    VCTUPLE plain;
    tuple_init(&plain);
    if ((c = find_value(ctx, kind, store, key, &value, &plain)) != kOk) return c;
    if (!value) return (c = tuple_copy(out, &plain)) == kOk ? kOk : fail(ctx, c, "cannot copy the tuple");
  }
  if (value->is_object) return fail(ctx, kErrType, "key " + key.describe() + " holds an iconic object, not a tuple");
  c = tuple_copy(out, &value->tuple);
  return c == kOk ? kOk : fail(ctx, c, "cannot copy the tuple");
}

// set_dict_object / set_message_obj: iconic input 1, the store control input 0, the key input 1.
unsigned set_object(OpContext& ctx, const Kind& kind) {
  ObjectList objects;
  unsigned c = in_objects(ctx, 1, &objects);
  if (c != kOk) return c;
  StoreRef store;
  KeyView key;
  c = store_arg(ctx, kind, &store);
  if (c == kOk) c = key_arg(ctx, 1, &key);
  if (c != kOk) return c;
  std::shared_ptr<const StoredValue> value;
  c = make_object_value(std::move(objects), &value);
  if (c != kOk) return c;
  return put_value(ctx, store, key, std::move(value));
}

unsigned get_object(OpContext& ctx, const Kind& kind) {
  StoreRef store;
  KeyView key;
  unsigned c = store_arg(ctx, kind, &store);
  if (c == kOk) c = key_arg(ctx, 1, &key);
  std::shared_ptr<const StoredValue> value;
  VCTUPLE plain;
  tuple_init(&plain);
  if (c == kOk) c = find_value(ctx, kind, store, key, &value, &plain);
  if (c != kOk) return c;
  if (!value || !value->is_object) return fail(ctx, kErrType, "key " + key.describe() + " holds a tuple, not an iconic object");
  // A fresh key for the stored objects (the objects themselves are shared, never copied).
  return out_objects(ctx, 1, value->objects);
}

// Removes keys; every key must exist, and either all are removed or none.
unsigned remove_keys(OpContext& ctx, const Kind& kind, StoreRef& store, const std::vector<StoreKey>& keys) {
  std::vector<std::shared_ptr<const StoredValue>> removed;
  removed.reserve(keys.size());  // no allocation once keys are removed: all go or none
  unsigned c = store.lock(ctx);
  if (c != kOk) return c;
  for (const StoreKey& k : keys)
    if (!store->values.contains(k.view())) return missing_key(ctx, kind, k.view());
  for (const StoreKey& k : keys) {
    ValueMap::value_type* it = store->values.find(k.view());
    if (!it) continue;  // a key given twice
    removed.push_back(std::move(it->second.shared));
    store->values.erase(k.view());
  }
  store.unlock();
  return kOk;  // the removed values are released here, after the lock
}

unsigned keys_output(OpContext& ctx, StoreRef& store) {
  std::vector<StoreKey> keys;
  unsigned c = store.lock(ctx);
  if (c != kOk) return c;
  keys.reserve(store->values.size());
  for (const auto& kv : store->values) keys.push_back(kv.first);
  store.unlock();
  std::sort(keys.begin(), keys.end());
  std::vector<Vcpar> cells;
  cells.reserve(keys.size());
  for (const StoreKey& k : keys) {
    Vcpar cell{};
    if (k.is_text) {
      cell.type = V_TYPE_STRING;
      cell.par.s = block_strndup(k.text.data(), k.text.size());
      if (!cell.par.s) {
        for (Vcpar& done : cells) cell_release(done);
        return fail(ctx, kErrNoMemory, "cannot build the key list");
      }
    } else {
      cell.type = V_TYPE_LONG;
      cell.par.l = k.number;
    }
    cells.push_back(cell);
  }
  return out_cells(ctx, 0, cells);
}

unsigned keys_exist(OpContext& ctx, StoreRef& store, const std::vector<StoreKey>& keys) {
  std::vector<Vlong> answers;
  unsigned c = store.lock(ctx);
  if (c != kOk) return c;
  for (const StoreKey& k : keys) answers.push_back(store->values.contains(k.view()) ? 1 : 0);
  store.unlock();
  return out_longs(ctx, 0, answers);
}

// get_dict_param / get_message_param: "keys" (all keys, sorted: integers ascending, then texts)
// and "key_exists" (1 or 0 per key given).
unsigned get_param(OpContext& ctx, const Kind& kind) {
  StoreRef store;
  int name = 0;
  std::vector<StoreKey> keys;
  unsigned c = store_arg(ctx, kind, &store);
  if (c == kOk) c = in_choice(ctx, 1, {"keys", "key_exists"}, &name);
  if (c == kOk) c = key_args(ctx, 2, &keys);
  if (c != kOk) return c;
  if (name == 1) return keys_exist(ctx, store, keys);
  if (!keys.empty()) return fail(ctx, kErrParamValue, input_name(ctx, 2) + ": 'keys' takes no key");
  return keys_output(ctx, store);
}

// ---- dictionary operators ----

unsigned op_create_dict(OpContext& ctx) { return create_store(ctx, kDict); }
unsigned op_set_dict_tuple(OpContext& ctx) { return set_tuple(ctx, kDict); }
unsigned op_get_dict_tuple(OpContext& ctx) { return get_tuple(ctx, kDict); }
unsigned op_set_dict_object(OpContext& ctx) { return set_object(ctx, kDict); }
unsigned op_get_dict_object(OpContext& ctx) { return get_object(ctx, kDict); }
unsigned op_get_dict_param(OpContext& ctx) { return get_param(ctx, kDict); }

unsigned op_copy_dict(OpContext& ctx) {
  StoreRef store;
  unsigned c = store_arg(ctx, kDict, &store);
  if (c == kOk) c = no_gen_params(ctx, 1, 2);
  if (c != kOk) return c;
  auto copy = std::make_shared<KeyedStore>();
  if ((c = store.lock(ctx)) != kOk) return c;
  copy->values = store->values;  // values are immutable and shared
  store.unlock();
  return out_new_tool(ctx, vsem::kDict, std::move(copy));
}

unsigned op_remove_dict_key(OpContext& ctx) {
  StoreRef store;
  std::vector<StoreKey> keys;
  unsigned c = store_arg(ctx, kDict, &store);
  if (c == kOk) c = key_args(ctx, 1, &keys);
  if (c != kOk) return c;
  return remove_keys(ctx, kDict, store, keys);
}

// ---- message operators ----

unsigned op_create_message(OpContext& ctx) { return create_store(ctx, kMessage); }
unsigned op_clear_message(OpContext& ctx) { return clear_tools(ctx, vsem::kMessage); }
unsigned op_set_message_tuple(OpContext& ctx) { return set_tuple(ctx, kMessage); }
unsigned op_get_message_tuple(OpContext& ctx) { return get_tuple(ctx, kMessage); }
unsigned op_set_message_obj(OpContext& ctx) { return set_object(ctx, kMessage); }
unsigned op_get_message_obj(OpContext& ctx) { return get_object(ctx, kMessage); }
unsigned op_get_message_param(OpContext& ctx) { return get_param(ctx, kMessage); }

// set_message_param(Message, GenParamName, Key, GenParamValue): "remove_key" removes the keys
// (its value is ignored).
unsigned op_set_message_param(OpContext& ctx) {
  StoreRef store;
  int name = 0;
  std::vector<StoreKey> keys;
  unsigned c = store_arg(ctx, kMessage, &store);
  if (c == kOk) c = in_choice(ctx, 1, {"remove_key"}, &name);
  if (c == kOk) c = key_args(ctx, 2, &keys);
  if (c != kOk) return c;
  return remove_keys(ctx, kMessage, store, keys);
}

// ---- writing and reading ----

}  // namespace

unsigned write_block_to(OpContext& ctx, const std::string& path, const std::vector<unsigned char>& block) {
  // A failed write leaves the path as it was (see file_write.h).
  bool at_open = false;
  const int error = write_whole_file(path, block.data(), block.size(), &at_open);
  return error == 0 ? kOk : fail(ctx, kErrFileIO, write_failure(path, error, at_open));
}

// Reads a whole item file: the size in the header must be what the file holds after it, and is
// checked against the file's size and the readers' limit before the payload is allocated.
unsigned read_block_from(OpContext& ctx, const std::string& path, std::vector<unsigned char>* block) {
  FileReader in;
  std::string why;
  unsigned c = in.open(path, &why);
  unsigned char header[V_SERIAL_HEADER];
  if (c == kOk && in.size() < V_SERIAL_HEADER) return fail(ctx, kErrSerialData, "'" + path + "' is too short for a serialized item");
  if (c == kOk) c = in.read(header, sizeof header, &why);
  if (c != kOk) return fail(ctx, c, why);
  SerialHead head;
  if ((c = serial_head_read(header, &head, &why)) != kOk) return fail(ctx, c, "'" + path + "': " + why);
  const unsigned long long size = head.payload;
  const unsigned long long remaining = in.size() - V_SERIAL_HEADER;
  if ((c = check_announced(path, "the item header", size, remaining, &why)) != kOk) return fail(ctx, c, why);
  if (size != remaining)
    return fail(ctx, kErrSerialData, "'" + path + "': the header announces " + std::to_string(size) +
                                         " bytes, the file holds " + std::to_string(remaining));
  block->assign(header, header + V_SERIAL_HEADER);
  block->resize(V_SERIAL_HEADER + static_cast<size_t>(size));
  if ((c = in.read(block->data() + V_SERIAL_HEADER, static_cast<size_t>(size), &why)) == kOk) c = in.at_end(&why);
  return c == kOk ? kOk : fail(ctx, c, why);
}

namespace {

// write_dict / write_message (Store, FileName, GenParamName, GenParamValue).
unsigned write_store(OpContext& ctx, const Kind& kind) {
  HandleArgs args;
  std::string path;
  unsigned c = args.read(ctx, 0, kind.type);
  if (c == kOk && args.handles().size() != 1) c = fail(ctx, kErrLengths, input_name(ctx, 0) + ": one " + kind.type + " expected");
  if (c == kOk) c = in_string(ctx, 1, &path);
  if (c == kOk) c = no_gen_params(ctx, 2, 3);
  if (c != kOk) return c;
  if (handle_sem_type(args.handles()[0]) != kind.type)
    return fail(ctx, kErrType, input_name(ctx, 0) + ": a " + kind.type + " handle is expected");
  std::vector<unsigned char> block;
  std::string why;
  c = serialize_handle_block(args.handles()[0], 0, &block, &why);
  if (c != kOk) return fail(ctx, c, why);
  return write_block_to(ctx, path, block);
}

// read_dict / read_message (FileName, GenParamName, GenParamValue -> Store).
unsigned read_store(OpContext& ctx, const Kind& kind) {
  std::string path;
  unsigned c = in_string(ctx, 0, &path);
  if (c == kOk) c = no_gen_params(ctx, 1, 2);
  std::vector<unsigned char> block;
  if (c == kOk) c = read_block_from(ctx, path, &block);
  if (c != kOk) return c;
  SerialHead head;
  std::string why;
  if ((c = serial_block_read(block.data(), block.size(), &head, &why)) != kOk) return fail(ctx, c, "'" + path + "': " + why);
  if (head.kind != kind.serial_kind)
    return fail(ctx, kErrSerialData, "'" + path + "' holds no serialized " + kind.type);
  _Vhandle* h = nullptr;
  c = deserialize_handle_block(block.data(), block.size(), 0, &h, &why);
  if (c != kOk) return fail(ctx, c, "'" + path + "': " + why);
  return out_handle(ctx, 0, h);
}

unsigned op_write_dict(OpContext& ctx) { return write_store(ctx, kDict); }
unsigned op_read_dict(OpContext& ctx) { return read_store(ctx, kDict); }
unsigned op_write_message(OpContext& ctx) { return write_store(ctx, kMessage); }
unsigned op_read_message(OpContext& ctx) { return read_store(ctx, kMessage); }

}  // namespace

void register_dict_ops() {
  register_op(vop::kGetMessageParam, op_get_message_param);
  register_op(vop::kSetMessageParam, op_set_message_param);
  register_op(vop::kGetMessageObj, op_get_message_obj);
  register_op(vop::kSetMessageObj, op_set_message_obj);
  register_op(vop::kGetMessageTuple, op_get_message_tuple);
  register_op(vop::kSetMessageTuple, op_set_message_tuple);
  register_op(vop::kClearMessage, op_clear_message);
  register_op(vop::kCreateMessage, op_create_message);
  register_op(vop::kCopyDict, op_copy_dict);
  register_op(vop::kCreateDict, op_create_dict);
  register_op(vop::kGetDictObject, op_get_dict_object);
  register_op(vop::kGetDictParam, op_get_dict_param);
  register_op(vop::kGetDictTuple, op_get_dict_tuple);
  register_op(vop::kReadDict, op_read_dict);
  register_op(vop::kReadMessage, op_read_message);
  register_op(vop::kRemoveDictKey, op_remove_dict_key);
  register_op(vop::kSetDictObject, op_set_dict_object);
  register_op(vop::kSetDictTuple, op_set_dict_tuple);
  register_op(vop::kWriteDict, op_write_dict);
  register_op(vop::kWriteMessage, op_write_message);
}

}  // namespace tools
}  // namespace vcore
