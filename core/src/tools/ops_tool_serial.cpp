// ops_tool_serial.cpp: the serialised form of dictionaries and messages, used by write_dict,
// write_message, serialize_handle and their readers.
//
// Payload after the 16-byte item header (all numbers little-endian):
//   u8  format version: 3 when a value of this store holds a back-reference, else 2 when an entry
//       holds iconic objects, else 1 (so a store without objects or repetitions keeps the bytes older
//       cores write and read, and one store has one form)
//   u64 number of entries, in ascending key order (the writer sorts; the reader insists, which also
//       refuses a repeated key)
//   per entry: key, then value
//     key:   u8 1 + i64 integer | u8 4 + u64 length + bytes of the text
//     value: u8 1 (tuple) + u64 number of elements, then per element
//            u8 1 + i64 | u8 2 + 64-bit IEEE real | u8 4 + u64 length + bytes |
//            u8 16 + u64 length + serialised item block of a dictionary or message (length 0: null handle) |
//            u8 32 + u64 i: the store written i-th in this item met again (version 3 only)
//          | u8 2 (objects, version 2 only) + u64 length + the objects' item block (kind 0x20, the
//            format of serialize_object)
// Every length is checked against the bytes that remain before anything is allocated; objects
// without a serialised form and handles of other types are refused (kErrNotSerializable).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "iconic/iconic.h"
#include "runtime/handles.h"
#include "runtime/iconic_objects.h"
#include "runtime/memory_blocks.h"
#include "runtime/payloads.h"
#include "runtime/serial_items.h"
#include "runtime/size_limit.h"
#include "runtime/tuple_record.h"
#include "semantic_types.h"
#include "tools.h"

namespace vcore {
namespace tools {
namespace {

constexpr unsigned char kFormatVersion = 1;
constexpr unsigned char kFormatVersionObjects = 2;
constexpr unsigned char kFormatVersionBackReferences = 3;  // may hold objects too
// A tuple element that names a store written before in the same block, by its number.
constexpr unsigned char kBackReference = 0x20;
constexpr unsigned char kValueTuple = 1;
constexpr unsigned char kValueObjects = 2;

class Writer {
 public:
  explicit Writer(std::vector<unsigned char>* out) : out_(out) {}
  void u8(unsigned char v) { out_->push_back(v); }
  void u64(unsigned long long v) { append_u64(out_, v); }
  void bytes(const void* p, size_t n) {
    u64(n);
    const auto* b = static_cast<const unsigned char*>(p);
    out_->insert(out_->end(), b, b + n);
  }

 private:
  std::vector<unsigned char>* out_;
};

// The stores of one block as they are read, by their numbers (0 the outermost): a back-reference
// names one that is complete. Borrowed pointers: the first occurrence of each holds its reference
// until the whole block is read.
struct ReadContext {
  std::vector<_Vhandle*> stores;  // null while the store is still being read
};

unsigned read_block(const unsigned char* data, size_t size, int depth, ReadContext& ctx, _Vhandle** out,
                    std::string* why);

// The elements of a tuple value, after its tag; back-references only where the store's version
// allows them (*saw_reference tells whether there was one).
unsigned read_tuple(Reader& r, int depth, ReadContext& ctx, bool references, bool* saw_reference, VCTUPLE* out,
                    std::string* why) {
  unsigned char tag;
  unsigned long long n;
  if (!r.u64(&n)) {
    *why = "a tuple value is cut off";
    return kErrSerialData;
  }
  // Every element takes at least nine bytes.
  if (n > r.left() / 9) {
    *why = "a tuple announces more elements than the data holds";
    return kErrSerialData;
  }
  std::vector<Vcpar> cells;
  cells.reserve(static_cast<size_t>(n));
  auto bad = [&](const char* what) {
    for (Vcpar& c : cells) cell_release(c);
    *why = what;
    return kErrSerialData;
  };
  for (unsigned long long k = 0; k < n; ++k) {
    Vcpar cell{};
    unsigned long long bits;
    if (!r.u8(&tag)) return bad("a tuple element is cut off");
    cell.type = tag;
    if (tag == V_TYPE_LONG || tag == V_TYPE_DOUBLE) {
      if (!r.u64(&bits)) return bad("a number is cut off");
      if (tag == V_TYPE_LONG)
        cell.par.l = static_cast<Vlong>(bits);
      else
        std::memcpy(&cell.par.d, &bits, sizeof bits);
    } else if (tag == V_TYPE_STRING) {
      const unsigned char* p;
      size_t len;
      if (!r.bytes(&p, &len)) return bad("a text is cut off");
      if (std::memchr(p, 0, len)) return bad("a text holds a zero byte");
      cell.par.s = block_strndup(reinterpret_cast<const char*>(p), len);
      if (!cell.par.s) {
        for (Vcpar& c : cells) cell_release(c);
        return kErrNoMemory;
      }
    } else if (tag == V_TYPE_HANDLE) {
      const unsigned char* p;
      size_t len;
      if (!r.bytes(&p, &len)) return bad("a handle is cut off");
      cell.par.h = nullptr;
      if (len) {
        unsigned c = read_block(p, len, depth + 1, ctx, &cell.par.h, why);
        if (c != kOk) {
          for (Vcpar& done : cells) cell_release(done);
          return c;
        }
      }
    } else if (tag == kBackReference && references) {
      unsigned long long number;
      if (!r.u64(&number)) return bad("a back-reference is cut off");
      if (number >= ctx.stores.size() || !ctx.stores[static_cast<size_t>(number)])
        return bad("a back-reference names a store that is not read yet");
      cell.type = V_TYPE_HANDLE;
      cell.par.h = ctx.stores[static_cast<size_t>(number)];
      if (!handle_acquire(cell.par.h)) return bad("a back-reference names a store that is gone");
      *saw_reference = true;
    } else {
      return bad("a tuple element of unknown type");
    }
    cells.push_back(cell);
  }
  return tuple_from_cells(out, cells);
}

}  // namespace

bool serializable_type(const std::string& sem_type) {
  return sem_type == vsem::kDict || sem_type == vsem::kMessage || record_type(sem_type);
}

namespace {

unsigned read_values(const unsigned char* data, size_t size, int depth, ReadContext& ctx, ValueMap* out,
                     std::string* why) {
  if (depth > kMaxDepth) {
    *why = "stores nested deeper than " + std::to_string(kMaxDepth) + " levels";
    return kErrSerialData;
  }
  Reader r(data, size);
  unsigned char version;
  unsigned long long n;
  if (!r.u8(&version) ||
      (version != kFormatVersion && version != kFormatVersionObjects && version != kFormatVersionBackReferences)) {
    *why = "unknown format version";
    return kErrSerialData;
  }
  bool saw_objects = false, saw_reference = false;
  // Every entry takes at least 18 bytes.
  if (!r.u64(&n) || n > r.left() / 18) {
    *why = "the entry count does not fit the data";
    return kErrSerialData;
  }
  ValueMap values;
  values.reserve(static_cast<size_t>(n));
  StoreKey previous;
  for (unsigned long long k = 0; k < n; ++k) {
    StoreKey key;
    unsigned char tag;
    if (!r.u8(&tag)) {
      *why = "a key is cut off";
      return kErrSerialData;
    }
    if (tag == V_TYPE_STRING) {
      const unsigned char* p;
      size_t len;
      if (!r.bytes(&p, &len) || std::memchr(p, 0, len)) {
        *why = "a text key is cut off or holds a zero byte";
        return kErrSerialData;
      }
      key.is_text = true;
      key.text.assign(reinterpret_cast<const char*>(p), len);
    } else if (tag == V_TYPE_LONG) {
      unsigned long long v;
      if (!r.u64(&v)) {
        *why = "an integer key is cut off";
        return kErrSerialData;
      }
      key.number = static_cast<Vlong>(v);
    } else {
      *why = "a key of unknown type";
      return kErrSerialData;
    }
    if (k > 0 && !(previous < key)) {
      *why = "key " + key.describe() + " is out of order or repeated";
      return kErrSerialData;
    }
    auto value = std::make_shared<StoredValue>();
    if (!r.u8(&tag) || (tag != kValueTuple && (tag != kValueObjects || version == kFormatVersion))) {
      *why = "the value of key " + key.describe() + " is cut off or of an unknown kind";
      return kErrSerialData;
    }
    if (tag == kValueObjects) {
      const unsigned char* p;
      size_t len;
      if (!r.bytes(&p, &len)) {
        *why = "the objects of key " + key.describe() + " are cut off";
        return kErrSerialData;
      }
      std::string detail;
      unsigned c = iconic::deserialize_object_block(p, len, iconic::kSerialKindObject, &value->objects, &detail);
      if (c != kOk) {
        *why = "the objects of key " + key.describe() + ": " + detail;
        return c == kErrNoMemory ? c : kErrSerialData;
      }
      value->is_object = true;
      saw_objects = true;
    } else {
      unsigned c = read_tuple(r, depth, ctx, version == kFormatVersionBackReferences, &saw_reference, &value->tuple, why);
      if (c != kOk) return c;
    }
    previous = key;
    values.emplace(std::move(key), ValueSlot(std::move(value)));
  }
  if (r.left() != 0) {
    *why = "bytes left over after the last entry";
    return kErrSerialData;
  }
  if (version == kFormatVersionObjects && !saw_objects) {
    *why = "a version 2 store holds no iconic objects";
    return kErrSerialData;
  }
  if (version == kFormatVersionBackReferences && !saw_reference) {
    *why = "a version 3 store holds no back-reference";
    return kErrSerialData;
  }
  *out = std::move(values);
  return kOk;
}

// One store's item block: the store takes the next number of the block before its values are read,
// and is named in the context once it is complete.
unsigned read_block(const unsigned char* data, size_t size, int depth, ReadContext& ctx, _Vhandle** out,
                    std::string* why) {
  *out = nullptr;
  SerialHead head;
  const unsigned head_code = serial_block_read(data, size, &head, why);
  if (head_code != kOk) return head_code;
  if (head.kind == kSerialKindRecord) return record_deserialize_block(data, size, out, why);
  const char* type;
  if (head.kind == kSerialKindDict) {
    type = vsem::kDict;
  } else if (head.kind == kSerialKindMessage) {
    type = vsem::kMessage;
  } else {
    *why = "the item does not hold a handle the core can deserialize";
    return kErrNotSerializable;
  }
  const size_t number = ctx.stores.size();
  ctx.stores.push_back(nullptr);
  auto store = std::make_shared<KeyedStore>();
  unsigned c = read_values(data + V_SERIAL_HEADER, size - V_SERIAL_HEADER, depth, ctx, &store->values, why);
  if (c != kOk) return c;
  *out = handle_create_with(type, std::move(store));
  if (!*out) return kErrNoMemory;
  ctx.stores[number] = *out;
  return kOk;
}

}  // namespace


namespace {

// Serialising runs in two passes. The plan visits each distinct store reachable from the handle once,
// in the order the writer meets them, numbers it, takes its snapshot, sorts its entries, makes the
// item blocks of its objects and adds up the size of its block; the writer then writes each store's
// block once, at its first occurrence, and every later occurrence as a back-reference to its
// number. So a store held many times costs its bytes once, the size of the whole block is known (and
// refused beyond the core's size limit per result) before a byte is written, and a store that holds
// itself is found at once.
struct PlannedStore {
  std::shared_ptr<HandlePayload> payload;  // held, so its address cannot be reused while planning
  unsigned char kind = 0;
  ValueMap snapshot;  // keeps the entries alive while the block is written
  std::vector<const ValueMap::value_type*> entries;  // in key order
  std::vector<std::vector<unsigned char>> objects;   // the object block of each entry (empty for tuples)
  // Per entry, the stores of its non-null handles, each with whether it is a back-reference.
  std::vector<std::vector<std::pair<const PlannedStore*, bool>>> nested;
  unsigned long long number = 0;  // the order of its first occurrence in the block (0 the outermost)
  bool objects_present = false;
  bool references = false;  // some value of this store holds a back-reference
  bool done = false;  // false while the store's own entries are being planned
  int height = 1;     // levels of stores from this one down
  unsigned long long size = 0;  // bytes of the whole item block
  // A tool record is a leaf: its whole item block, made when it is met. Records are written in full
  // at every occurrence (they hold no handles, so they cannot hold a store or themselves).
  bool is_record = false;
  std::vector<unsigned char> record;
};

unsigned long long add_size(unsigned long long a, unsigned long long b) { return a > ~0ull - b ? ~0ull : a + b; }

class Plan {
 public:
  // Plans the store of handle h met at nesting level depth (the handle given to serialize_handle is
  // level 0, a store it holds level 1, ...).
  unsigned visit(_Vhandle* h, int depth, const PlannedStore** out, std::string* why);

 private:
  unsigned plan_entries(PlannedStore& p, int depth, std::string* why);
  std::unordered_map<const void*, std::unique_ptr<PlannedStore>> stores_;
  std::vector<std::unique_ptr<PlannedStore>> records_;
  unsigned long long next_number_ = 0;
};

std::string too_deep() {
  return "stores nested deeper than " + std::to_string(kMaxDepth) + " levels";
}

unsigned Plan::visit(_Vhandle* h, int depth, const PlannedStore** out, std::string* why) {
  const std::string type = handle_sem_type(h);
  if (!serializable_type(type)) {
    *why = type.empty() ? "not a live handle" : "handles of type '" + type + "' cannot be serialized";
    return type.empty() ? kErrHandle : kErrNotSerializable;
  }
  if (record_type(type)) {
    auto leaf = std::make_unique<PlannedStore>();
    unsigned c = record_serialize_block(h, &leaf->record, why);
    if (c != kOk) return c;
    leaf->is_record = true;
    leaf->done = true;
    leaf->kind = kSerialKindRecord;
    leaf->size = leaf->record.size();
    *out = leaf.get();
    records_.push_back(std::move(leaf));
    return kOk;
  }
  std::shared_ptr<HandlePayload> payload;
  unsigned c = handle_payload(h, type.c_str(), &payload);
  if (c != kOk) {
    *why = "the " + type + " was cleared";
    return c;
  }
  auto found = stores_.find(payload.get());
  if (found != stores_.end()) {
    const PlannedStore& p = *found->second;
    if (!p.done) {
      *why = "the " + type + " holds itself (a value of one of its keys leads back to it)";
      return kErrNotSerializable;
    }
    if (depth + p.height - 1 > kMaxDepth) {
      *why = too_deep();
      return kErrNotSerializable;
    }
    *out = &p;
    return kOk;
  }
  if (depth > kMaxDepth) {
    *why = too_deep();
    return kErrNotSerializable;
  }
  auto* store = static_cast<KeyedStore*>(payload.get());
  auto planned = std::make_unique<PlannedStore>();
  PlannedStore& p = *planned;
  p.payload = payload;
  p.number = next_number_++;
  stores_.emplace(payload.get(), std::move(planned));
  p.kind = type == vsem::kDict ? kSerialKindDict : kSerialKindMessage;
  {
    std::lock_guard<StoreLock> lock(store->entries_mu);
    if (store->cleared) {
      *why = "the " + type + " was cleared";
      return kErrHandle;
    }
    p.snapshot = store->values;  // nested stores are planned after this lock is left
  }
  c = plan_entries(p, depth, why);
  if (c != kOk) return c;
  p.done = true;
  *out = &p;
  return kOk;
}

unsigned Plan::plan_entries(PlannedStore& p, int depth, std::string* why) {
  p.entries.reserve(p.snapshot.size());
  for (const auto& kv : p.snapshot) p.entries.push_back(&kv);
  // Keys in sorted order, so equal stores give equal bytes.
  std::sort(p.entries.begin(), p.entries.end(), [](auto* a, auto* b) { return a->first < b->first; });
  p.objects.resize(p.entries.size());
  p.nested.resize(p.entries.size());
  unsigned long long size = add_size(V_SERIAL_HEADER, 1 + 8);
  for (size_t e = 0; e < p.entries.size(); ++e) {
    const StoreKey& key = p.entries[e]->first;
    const StoredValue& value = *p.entries[e]->second;
    size = add_size(size, 1 + 8 + (key.is_text ? key.text.size() : 0) + 1);
    if (value.is_object) {
      const ObjectList& list = value.objects;
      unsigned at = 0;
      const unsigned c = iconic::serialize_object_block(list, iconic::kSerialKindObject, &p.objects[e], &at);
      if (c == kErrObjectClass) {
        *why = "key " + key.describe() + " holds iconic object " + std::to_string(at) + " (" +
               (list[at - 1] ? list[at - 1]->class_name() : "without data") + "), which has no serialized form";
        return kErrNotSerializable;
      }
      if (c != kOk) {
        *why = "out of memory";
        return c;
      }
      p.objects_present = true;
      size = add_size(size, 8 + p.objects[e].size());
      continue;
    }
    const VCTUPLE* t = &value.tuple;
    size = add_size(size, 8);
    for (Vlong k = 0; k < t->length; ++k) {
      Vcpar cell;
      tuple_cell(t, k, &cell);
      size = add_size(size, 1 + 8);
      if (cell.type == V_TYPE_STRING) {
        size = add_size(size, std::strlen(cell.par.s ? cell.par.s : ""));
      } else if (cell.type == V_TYPE_HANDLE && cell.par.h) {
        const PlannedStore* child = nullptr;
        const size_t known = stores_.size();
        unsigned c = visit(cell.par.h, depth + 1, &child, why);
        if (c != kOk) return c;
        // A store planned before this occurrence is written as a back-reference (8 bytes).
        const bool reference = stores_.size() == known && !child->is_record;
        p.nested[e].emplace_back(child, reference);
        p.references = p.references || reference;
        p.height = std::max(p.height, child->height + 1);
        if (!reference) size = add_size(size, child->size);
      } else if (cell.type != V_TYPE_LONG && cell.type != V_TYPE_DOUBLE && cell.type != V_TYPE_HANDLE) {
        *why = "a tuple value of unknown type";
        return kErrType;
      }
    }
  }
  p.size = size;
  return kOk;
}

// Writes the block of a planned store at its first occurrence.
void write_planned(const PlannedStore& p, std::vector<unsigned char>* out) {
  if (p.is_record) {
    out->insert(out->end(), p.record.begin(), p.record.end());
    return;
  }
  const size_t start = out->size();
  out->resize(start + V_SERIAL_HEADER);
  serial_header(p.kind, p.size - V_SERIAL_HEADER, out->data() + start);
  Writer w(out);
  w.u8(p.references ? kFormatVersionBackReferences : p.objects_present ? kFormatVersionObjects : kFormatVersion);
  w.u64(p.entries.size());
  for (size_t e = 0; e < p.entries.size(); ++e) {
    const StoreKey& key = p.entries[e]->first;
    if (key.is_text) {
      w.u8(V_TYPE_STRING);
      w.bytes(key.text.data(), key.text.size());
    } else {
      w.u8(V_TYPE_LONG);
      w.u64(static_cast<unsigned long long>(key.number));
    }
    const StoredValue& value = *p.entries[e]->second;
    if (value.is_object) {
      w.u8(kValueObjects);
      w.bytes(p.objects[e].data(), p.objects[e].size());
      continue;
    }
    w.u8(kValueTuple);
    const VCTUPLE* t = &value.tuple;
    w.u64(static_cast<unsigned long long>(t->length));
    size_t next_store = 0;
    for (Vlong k = 0; k < t->length; ++k) {
      Vcpar cell;
      tuple_cell(t, k, &cell);
      if (cell.type == V_TYPE_HANDLE && cell.par.h && p.nested[e][next_store].second) {
        w.u8(kBackReference);
        w.u64(p.nested[e][next_store++].first->number);
        continue;
      }
      w.u8(static_cast<unsigned char>(cell.type));
      switch (cell.type) {
        case V_TYPE_LONG: w.u64(static_cast<unsigned long long>(cell.par.l)); break;
        case V_TYPE_DOUBLE: {
          unsigned long long bits;
          std::memcpy(&bits, &cell.par.d, sizeof bits);
          w.u64(bits);
          break;
        }
        case V_TYPE_STRING: {
          const char* text = cell.par.s ? cell.par.s : "";
          w.bytes(text, std::strlen(text));
          break;
        }
        default: {  // a handle: the null handle, or the next planned store of this entry
          if (!cell.par.h) {
            w.u64(0);
            break;
          }
          const PlannedStore* child = p.nested[e][next_store++].first;
          w.u64(child->size);
          write_planned(*child, out);
        }
      }
    }
  }
}

}  // namespace

unsigned serialize_handle_block(_Vhandle* h, int depth, std::vector<unsigned char>* out, std::string* why) {
  Plan plan;
  const PlannedStore* root = nullptr;
  unsigned c = plan.visit(h, depth, &root, why);
  if (c != kOk) return c;
  if (root->size > max_result_bytes()) {
    *why = "the serialized " + handle_sem_type(h) +
           " would take " + (root->size == ~0ull ? std::string("more than 2^64") : std::to_string(root->size)) +
           " bytes, more than the core's limit of " + std::to_string(max_result_bytes()) + " bytes per result";
    return kErrSizeLimit;
  }
  out->clear();
  out->reserve(static_cast<size_t>(root->size));
  write_planned(*root, out);
  return kOk;
}

bool handle_serializable(_Vhandle* h) {
  try {
    Plan plan;
    const PlannedStore* root = nullptr;
    std::string why;
    return plan.visit(h, 0, &root, &why) == kOk && root->size <= max_result_bytes();
  } catch (...) {
    return false;
  }
}

unsigned deserialize_handle_block(const unsigned char* data, size_t size, int depth, _Vhandle** out,
                                  std::string* why) {
  ReadContext ctx;
  return read_block(data, size, depth, ctx, out, why);
}

const HandleSerializer kHandleSerializer = {serializable_type, serialize_handle_block, deserialize_handle_block};

}  // namespace tools
}  // namespace vcore
