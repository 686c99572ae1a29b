// ops_tool_serial.cpp: the serialised form of dictionaries and messages, used by write_dict,
// write_message, serialize_handle and their readers.
//
// Payload after the 16-byte item header (all numbers little-endian):
//   u8  format version: 1, or 2 exactly when an entry of this store holds iconic objects (so a
//       store without objects keeps the bytes older cores write and read, and one store has one form)
//   u64 number of entries, in ascending key order (the writer sorts; the reader insists, which also
//       refuses a repeated key)
//   per entry: key, then value
//     key:   u8 1 + i64 integer | u8 4 + u64 length + bytes of the text
//     value: u8 1 (tuple) + u64 number of elements, then per element
//            u8 1 + i64 | u8 2 + 64-bit IEEE real | u8 4 + u64 length + bytes |
//            u8 16 + u64 length + serialised item block of a dictionary or message (length 0: null handle)
//          | u8 2 (objects, version 2 only) + u64 length + the objects' item block (kind 0x20, the
//            format of serialize_object)
// Every length is checked against the bytes that remain before anything is allocated; objects
// without a serialised form and handles of other types are refused (kErrNotSerializable).
#include <algorithm>
#include <cstring>

#include "iconic.h"
#include "tools.h"

namespace vcore {
namespace tools {
namespace {

constexpr unsigned char kFormatVersion = 1;
constexpr unsigned char kFormatVersionObjects = 2;
constexpr unsigned char kValueTuple = 1;
constexpr unsigned char kValueObjects = 2;

class Writer {
 public:
  explicit Writer(std::vector<unsigned char>* out) : out_(out) {}
  void u8(unsigned char v) { out_->push_back(v); }
  void u64(unsigned long long v) {
    for (int k = 0; k < 8; ++k) out_->push_back(static_cast<unsigned char>(v >> (8 * k)));
  }
  void bytes(const void* p, size_t n) {
    u64(n);
    const auto* b = static_cast<const unsigned char*>(p);
    out_->insert(out_->end(), b, b + n);
  }

 private:
  std::vector<unsigned char>* out_;
};

unsigned write_tuple(Writer& w, const VCTUPLE* t, int depth, std::string* why) {
  w.u64(static_cast<unsigned long long>(t->length));
  for (Vlong k = 0; k < t->length; ++k) {
    Vcpar cell;
    tuple_cell(t, k, &cell);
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
        const char* s = cell.par.s ? cell.par.s : "";
        w.bytes(s, std::strlen(s));
        break;
      }
      case V_TYPE_HANDLE: {
        if (!cell.par.h) {
          w.u64(0);
          break;
        }
        std::vector<unsigned char> nested;
        unsigned c = serialize_handle_block(cell.par.h, depth + 1, &nested, why);
        if (c != kOk) return c;
        w.bytes(nested.data(), nested.size());
        break;
      }
      default:
        *why = "a tuple value of unknown type";
        return kErrType;
    }
  }
  return kOk;
}

// The elements of a tuple value, after its tag.
unsigned read_tuple(Reader& r, int depth, VCTUPLE* out, std::string* why) {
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
        unsigned c = deserialize_handle_block(p, len, depth + 1, &cell.par.h, why);
        if (c != kOk) {
          for (Vcpar& done : cells) cell_release(done);
          return c;
        }
      }
    } else {
      return bad("a tuple element of unknown type");
    }
    cells.push_back(cell);
  }
  return tuple_from_cells(out, cells);
}

}  // namespace

bool serializable_type(const std::string& sem_type) {
  return sem_type == kDictType || sem_type == kMessageType || record_type(sem_type);
}

unsigned serialize_values(const ValueMap& values, int depth, std::vector<unsigned char>* out, std::string* why) {
  if (depth > kMaxDepth) {
    *why = "stores nested deeper than " + std::to_string(kMaxDepth) + " levels (a store that holds itself?)";
    return kErrNotSerializable;
  }
  // Keys in sorted order, so equal stores give equal bytes.
  std::vector<const ValueMap::value_type*> entries;
  entries.reserve(values.size());
  for (const auto& kv : values) entries.push_back(&kv);
  std::sort(entries.begin(), entries.end(), [](auto* a, auto* b) { return a->first < b->first; });
  const bool objects = std::any_of(entries.begin(), entries.end(), [](auto* kv) { return kv->second->is_object; });
  Writer w(out);
  w.u8(objects ? kFormatVersionObjects : kFormatVersion);
  w.u64(entries.size());
  for (const auto* kv : entries) {
    const StoreKey& key = kv->first;
    if (key.is_text) {
      w.u8(V_TYPE_STRING);
      w.bytes(key.text.data(), key.text.size());
    } else {
      w.u8(V_TYPE_LONG);
      w.u64(static_cast<unsigned long long>(key.number));
    }
    if (kv->second->is_object) {
      const ObjectList& list = kv->second->objects;
      std::vector<unsigned char> nested;
      unsigned at = 0;
      const unsigned c = iconic::serialize_object_block(list, iconic::kSerialKindObject, &nested, &at);
      if (c == kErrObjectClass) {
        *why = "key " + key.describe() + " holds iconic object " + std::to_string(at) + " (" +
               (list[at - 1] ? list[at - 1]->class_name() : "without data") + "), which has no serialized form";
        return kErrNotSerializable;
      }
      if (c != kOk) {
        *why = "out of memory";
        return c;
      }
      w.u8(kValueObjects);
      w.bytes(nested.data(), nested.size());
      continue;
    }
    w.u8(kValueTuple);
    unsigned c = write_tuple(w, &kv->second->tuple, depth, why);
    if (c != kOk) return c;
  }
  return kOk;
}

unsigned deserialize_values(const unsigned char* data, size_t size, int depth, ValueMap* out, std::string* why) {
  if (depth > kMaxDepth) {
    *why = "stores nested deeper than " + std::to_string(kMaxDepth) + " levels";
    return kErrSerialData;
  }
  Reader r(data, size);
  unsigned char version;
  unsigned long long n;
  if (!r.u8(&version) || (version != kFormatVersion && version != kFormatVersionObjects)) {
    *why = "unknown format version";
    return kErrSerialData;
  }
  bool saw_objects = false;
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
    if (!r.u8(&tag) || (tag != kValueTuple && (tag != kValueObjects || version != kFormatVersionObjects))) {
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
      unsigned c = read_tuple(r, depth, &value->tuple, why);
      if (c != kOk) return c;
    }
    previous = key;
    values.emplace(std::move(key), std::move(value));
  }
  if (r.left() != 0) {
    *why = "bytes left over after the last entry";
    return kErrSerialData;
  }
  if (version == kFormatVersionObjects && !saw_objects) {
    *why = "a version 2 store holds no iconic objects";
    return kErrSerialData;
  }
  *out = std::move(values);
  return kOk;
}

unsigned serialize_handle_block(_Vhandle* h, int depth, std::vector<unsigned char>* out, std::string* why) {
  const std::string type = handle_sem_type(h);
  if (!serializable_type(type)) {
    *why = type.empty() ? "not a live handle" : "handles of type '" + type + "' cannot be serialized";
    return type.empty() ? kErrHandle : kErrNotSerializable;
  }
  if (record_type(type)) return record_serialize_block(h, out, why);
  std::shared_ptr<HandlePayload> payload;
  unsigned c = handle_payload(h, type.c_str(), &payload);
  if (c != kOk) {
    *why = "the " + type + " was cleared";
    return c;
  }
  auto* store = static_cast<KeyedStore*>(payload.get());
  ValueMap snapshot;
  {
    std::lock_guard<std::mutex> lock(store->mu);
    if (store->cleared) {
      *why = "the " + type + " was cleared";
      return kErrHandle;
    }
    snapshot = store->values;  // nested stores are serialised after this lock is left
  }
  out->assign(V_SERIAL_HEADER, 0);
  c = serialize_values(snapshot, depth, out, why);
  if (c != kOk) return c;
  serial_header(type == kDictType ? kSerialKindDict : kSerialKindMessage, out->size() - V_SERIAL_HEADER, out->data());
  return kOk;
}

unsigned deserialize_handle_block(const unsigned char* data, size_t size, int depth, _Vhandle** out,
                                  std::string* why) {
  *out = nullptr;
  unsigned long long payload = 0;
  if (size < V_SERIAL_HEADER || VGetSerializedSize(data, &payload) != kOk) {
    *why = "invalid serialized item header";
    return kErrSerialHeader;
  }
  if (payload != size - V_SERIAL_HEADER) {
    *why = "the header announces " + std::to_string(payload) + " bytes, the item holds " +
           std::to_string(size - V_SERIAL_HEADER);
    return kErrSerialData;
  }
  if (data[5] == kSerialKindRecord) return record_deserialize_block(data, size, out, why);
  const char* type;
  if (data[5] == kSerialKindDict) {
    type = kDictType;
  } else if (data[5] == kSerialKindMessage) {
    type = kMessageType;
  } else {
    *why = "the item does not hold a handle the core can deserialize";
    return kErrNotSerializable;
  }
  auto store = std::make_shared<KeyedStore>();
  unsigned c = deserialize_values(data + V_SERIAL_HEADER, size - V_SERIAL_HEADER, depth, &store->values, why);
  if (c != kOk) return c;
  *out = handle_create_with(type, std::move(store));
  return *out ? kOk : kErrNoMemory;
}

}  // namespace tools
}  // namespace vcore
