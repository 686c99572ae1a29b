// ops_tuple_serial.cpp: tuples as bytes: serialize_tuple and deserialize_tuple (serialised item
// handles) and write_tuple and read_tuple (files), all in the one format of
// docs/tuple-operators.md ("Serialised tuples"). The parser checks every length against the bytes
// that are really there before it allocates, so no input makes it allocate more than the input's
// own size allows.
//
// Handles of the types the core serialises (dictionaries and messages) travel as their own item
// block, nested and length-prefixed, and come back as new tools; that block format belongs to
// the tool family (tools/ops_tool_serial.cpp, reached through runtime/handle_serial.h), so a tuple
// holding a dictionary holding a tuple shares the dictionaries' bound of kMaxDepth levels.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ops_tuple_common.h"
#include "runtime/file_read.h"
#include "runtime/file_write.h"
#include "runtime/handle_serial.h"
#include "runtime/handles.h"
#include "runtime/operators.h"
#include "runtime/payloads.h"
#include "runtime/serial_items.h"
#include "runtime/size_limit.h"
#include "semantic_types.h"

namespace vcore {
namespace tup {
namespace {

// Version 2 adds the handle element; a tuple without handles is still written as version 1, so
// what older cores wrote and read keeps its bytes, and every tuple has exactly one form.
constexpr unsigned char kPayloadVersion = 1;
constexpr unsigned char kPayloadVersionHandles = 2;
constexpr size_t kPayloadHead = 16;        // "VTUP", version, 3 zero bytes, count (u64)
constexpr size_t kMinElement = 9;          // a type byte and 8 bytes


// A numeric record of one type (count values, each a type byte and 8 bytes) read straight into a
// typed output. Answers false, touching nothing, when the values are not all of `type`.
bool parse_numeric_run(const unsigned char* p, uint64_t count, VCTUPLE* out, unsigned* code) {
  const unsigned char type = p[0];
  if (type != V_TYPE_LONG && type != V_TYPE_DOUBLE) return false;
  for (uint64_t k = 1; k < count; ++k)
    if (p[k * kMinElement] != type) return false;
  Vpar* v = numeric_output(out, type, static_cast<Vlong>(count));
  if (!v) {
    *code = kErrNoMemory;
    return true;
  }
  for (uint64_t k = 0; k < count; ++k) {
    const uint64_t bits = get_u64(p + k * kMinElement + 1);
    std::memcpy(&v[k], &bits, 8);  // integers and the IEEE bits of reals alike
  }
  *code = kOk;
  return true;
}

}  // namespace

unsigned tuple_serialize_append(const VCTUPLE* t, std::vector<unsigned char>* block, std::string* why) noexcept {
  try {
    const View w = view_of(t);
    size_t size = kPayloadHead;
    // The nested blocks of the handles, made first: a handle that cannot be serialised fails the
    // call before any output exists. A numeric record has neither handles nor texts.
    std::vector<std::vector<unsigned char>> nested;
    bool handles = false;
    const bool numeric = w.longs() || w.reals();
    if (numeric) {
      const size_t most = (max_result_bytes() - V_SERIAL_HEADER - kPayloadHead) / kMinElement;
      if (static_cast<size_t>(w.n) > most) {
        *why = "the serialized tuple would take more than the core's limit of " + std::to_string(max_result_bytes()) +
               " bytes per result";
        return kErrSizeLimit;
      }
      size += static_cast<size_t>(w.n) * kMinElement;
    }
    for (Vlong k = 0; !numeric && k < w.n; ++k) {
      const Vcpar x = w.cell(k);
      if (x.type == V_TYPE_HANDLE) {
        handles = true;
        nested.emplace_back();
        if (x.par.h) {  // the null handle is an empty block
          const std::string type = handle_sem_type(x.par.h);
          if (!serializable_type(type)) {
            *why = "the value at position " + std::to_string(k) + " is a handle of type '" + type +
                   "'; only dictionaries and messages can be serialized";
            return kErrNotSerializable;
          }
          std::string detail;
          const unsigned c = serialize_handle_block(x.par.h, 1, &nested.back(), &detail);
          if (c != kOk) {
            *why = "the " + type + " at position " + std::to_string(k) + ": " + detail;
            return c;
          }
        }
        size += kMinElement + nested.back().size();
      } else {
        size += kMinElement + (x.type == V_TYPE_STRING ? std::strlen(x.par.s ? x.par.s : "") : 0);
      }
      // The block is one result: it counts against the core's size limit as the nested blocks come.
      if (V_SERIAL_HEADER + size > max_result_bytes()) {
        *why = "the serialized tuple would take more than the core's limit of " + std::to_string(max_result_bytes()) +
               " bytes per result";
        return kErrSizeLimit;
      }
    }
    // The block is written in place after what the buffer holds: its size is known to the byte.
    const size_t at = block->size();
    block->resize(at + V_SERIAL_HEADER + size);
    unsigned char* o = block->data() + at;
    serial_header(kTupleItemKind, size, o);
    o += V_SERIAL_HEADER;
    const unsigned char head[8] = {'V', 'T', 'U', 'P', handles ? kPayloadVersionHandles : kPayloadVersion, 0, 0, 0};
    std::memcpy(o, head, 8);
    o = put_u64(o + 8, static_cast<uint64_t>(w.n));
    size_t next_handle = 0;
    for (Vlong k = 0; k < w.n; ++k) {
      const Vcpar x = w.cell(k);
      *o++ = static_cast<unsigned char>(x.type);
      if (x.type == V_TYPE_STRING) {
        const char* s = x.par.s ? x.par.s : "";
        const size_t n = std::strlen(s);
        o = put_u64(o, n);
        std::memcpy(o, s, n);
        o += n;
      } else if (x.type == V_TYPE_HANDLE) {
        const std::vector<unsigned char>& h = nested[next_handle++];
        o = put_u64(o, h.size());
        if (!h.empty()) std::memcpy(o, h.data(), h.size());
        o += h.size();
      } else {
        uint64_t bits;
        std::memcpy(&bits, &x.par, 8);  // integers and the IEEE bits of reals alike
        o = put_u64(o, bits);
      }
    }
    return kOk;
  } catch (...) {
    *why = "out of memory";
    return kErrNoMemory;
  }
}

unsigned tuple_serialize_block(const VCTUPLE* t, std::vector<unsigned char>* block, std::string* why) noexcept {
  std::vector<unsigned char> b;
  const unsigned c = tuple_serialize_append(t, &b, why);
  if (c == kOk) *block = std::move(b);
  return c;
}

namespace {

// parse_head for a head that is not well formed as it stands: names what is wrong, or reads it.
__attribute__((noinline)) unsigned parse_head_checked(const unsigned char* data, size_t size, unsigned char* version,
                                                      uint64_t* count, const unsigned char** first, std::string* why) {
  SerialHead head;
  const unsigned c = serial_block_read(data, size, &head, why);
  if (c != kOk) return c;
  if (head.kind != kTupleItemKind) {
    *why = "the item holds no tuple (kind " + std::to_string(head.kind) + ")";
    return kErrSerialData;
  }
  const unsigned char* p = data + V_SERIAL_HEADER;
  const unsigned char* end = data + size;
  if (static_cast<size_t>(end - p) < kPayloadHead || std::memcmp(p, "VTUP", 4) != 0 || p[5] || p[6] || p[7]) {
    *why = "the tuple data has no valid head";
    return kErrSerialData;
  }
  *version = p[4];
  if (*version != kPayloadVersion && *version != kPayloadVersionHandles) {
    *why = "unknown tuple data version " + std::to_string(p[4]);
    return kErrSerialData;
  }
  *count = get_u64(p + 8);
  p += kPayloadHead;
  if (*count > static_cast<uint64_t>(end - p) / kMinElement) {
    *why = "the count of " + std::to_string(*count) + " values does not fit the data";
    return kErrSerialData;
  }
  *first = p;
  return kOk;
}

// Whether the 8 bytes at p are those of `head`: one comparison of words, where a call of memcmp
// would cost more than the check of a short block itself.
inline bool same_word(const unsigned char* p, const unsigned char* head) {
  uint64_t a, b;
  std::memcpy(&a, p, 8);
  std::memcpy(&b, head, 8);
  return a == b;
}

// The item header and payload head of a tuple block: kOk with *version, *count and *p (the first
// value) set and the count known to fit the data, or the refusal's code. A well-formed head is
// recognised inline (the item header by its one reader, the data head by comparing words);
// anything else goes through parse_head_checked.
inline unsigned parse_head(const unsigned char* data, size_t size, unsigned char* version, uint64_t* count,
                           const unsigned char** first, std::string* why) {
  static const unsigned char kDataHead[2][8] = {{'V', 'T', 'U', 'P', kPayloadVersion, 0, 0, 0},
                                                {'V', 'T', 'U', 'P', kPayloadVersionHandles, 0, 0, 0}};
  SerialHead head;
  if (size >= V_SERIAL_HEADER + kPayloadHead && serial_block_read(data, size, &head, why) == kOk &&
      head.kind == kTupleItemKind) {
    const unsigned char* p = data + V_SERIAL_HEADER;
    const uint64_t n = get_u64(p + 8);
    if ((same_word(p, kDataHead[0]) || same_word(p, kDataHead[1])) &&
        n <= static_cast<uint64_t>(size - V_SERIAL_HEADER - kPayloadHead) / kMinElement) {
      *version = p[4];
      *count = n;
      *first = p + kPayloadHead;
      return kOk;
    }
  }
  return parse_head_checked(data, size, version, count, first, why);
}

}  // namespace

unsigned tuple_check_plain_block(const unsigned char* data, size_t size, std::string* why) noexcept {
  try {
    const unsigned char* end = data + size;
    unsigned char version = kPayloadVersion;
    const unsigned char* p = nullptr;
    uint64_t count = 0;
    const unsigned head_code = parse_head(data, size, &version, &count, &p, why);
    if (head_code != kOk) return head_code;
    if (version != kPayloadVersion) {
      *why = "the tuple data holds handles";
      return kErrSerialData;
    }
    for (uint64_t k = 0; k < count; ++k) {
      if (static_cast<size_t>(end - p) < kMinElement) {
        *why = "the data ends inside value " + std::to_string(k);
        return kErrSerialData;
      }
      const unsigned char type = *p;
      const uint64_t v = get_u64(p + 1);
      p += kMinElement;
      if (type == V_TYPE_STRING) {
        if (v > static_cast<uint64_t>(end - p)) {
          *why = "string " + std::to_string(k) + " is longer than the data";
          return kErrSerialData;
        }
        const auto n = static_cast<size_t>(v);
        if (holds_zero(p, n)) {
          *why = "string " + std::to_string(k) + " contains a zero byte";
          return kErrSerialData;
        }
        p += n;
      } else if (type != V_TYPE_LONG && type != V_TYPE_DOUBLE) {
        *why = "value " + std::to_string(k) + " has the unknown type " + std::to_string(type) + " for version " +
               std::to_string(version);
        return kErrSerialData;
      }
    }
    if (p != end) {
      *why = std::to_string(end - p) + " bytes follow the last value";
      return kErrSerialData;
    }
    return kOk;
  } catch (...) {
    *why = "out of memory";
    return kErrNoMemory;
  }
}

unsigned tuple_parse_block(const unsigned char* data, size_t size, VCTUPLE* out, std::string* why) noexcept {
  try {
    unsigned char version;
    uint64_t count;
    const unsigned char* p;
    const unsigned head_code = parse_head(data, size, &version, &count, &p, why);
    if (head_code != kOk) return head_code;
    const unsigned char* end = data + size;
    // Version 1 data of one numeric type, exactly count values long: straight into a typed record.
    if (version == kPayloadVersion && count > 0 && static_cast<uint64_t>(end - p) == count * kMinElement) {
      unsigned code = kOk;
      if (parse_numeric_run(p, count, out, &code)) {
        if (code != kOk) *why = "out of memory";
        return code;
      }
    }
    // One text exactly filling the data (a record's name or mode, say): straight into a one-value
    // record, without the cells of the general reading.
    if (version == kPayloadVersion && count == 1 && static_cast<size_t>(end - p) >= kMinElement &&
        p[0] == V_TYPE_STRING && get_u64(p + 1) == static_cast<uint64_t>(end - p) - kMinElement) {
      const char* text = reinterpret_cast<const char*>(p + kMinElement);
      const size_t n = static_cast<size_t>(end - p) - kMinElement;
      if (holds_zero(reinterpret_cast<const unsigned char*>(text), n)) {
        *why = "string 0 contains a zero byte";
        return kErrSerialData;
      }
      const unsigned c = text_record(out, text, n);
      if (c != kOk) *why = "out of memory";
      return c;
    }
    Cells cells;
    cells.reserve(static_cast<Vlong>(count));
    bool handles = false;
    for (uint64_t k = 0; k < count; ++k) {
      if (static_cast<size_t>(end - p) < kMinElement) {
        *why = "the data ends inside value " + std::to_string(k);
        return kErrSerialData;
      }
      const unsigned char type = *p++;
      const uint64_t v = get_u64(p);
      p += 8;
      if (type == V_TYPE_LONG) {
        cells.push_long(static_cast<Vlong>(v));
      } else if (type == V_TYPE_DOUBLE) {
        double d;
        std::memcpy(&d, &v, 8);
        cells.push_real(d);
      } else if (type == V_TYPE_STRING) {
        if (v > static_cast<uint64_t>(end - p)) {
          *why = "string " + std::to_string(k) + " is longer than the data";
          return kErrSerialData;
        }
        const auto n = static_cast<size_t>(v);
        if (holds_zero(p, n)) {
          *why = "string " + std::to_string(k) + " contains a zero byte";
          return kErrSerialData;
        }
        if (cells.push_text(reinterpret_cast<const char*>(p), n) != kOk) {
          *why = "out of memory";
          return kErrNoMemory;
        }
        p += n;
      } else if (type == V_TYPE_HANDLE && version == kPayloadVersionHandles) {
        if (v > static_cast<uint64_t>(end - p)) {
          *why = "handle " + std::to_string(k) + " is longer than the data";
          return kErrSerialData;
        }
        const auto n = static_cast<size_t>(v);
        Vcpar x{};
        x.type = V_TYPE_HANDLE;
        x.par.h = nullptr;
        if (n) {
          std::string detail;
          const unsigned c = deserialize_handle_block(p, n, 1, &x.par.h, &detail);
          if (c != kOk) {
            *why = "handle " + std::to_string(k) + ": " + detail;
            return c == kErrNoMemory ? c : kErrSerialData;
          }
        }
        cells.push_owned(x);
        handles = true;
        p += n;
      } else {
        *why = "value " + std::to_string(k) + " has the unknown type " + std::to_string(type) + " for version " +
               std::to_string(version);
        return kErrSerialData;
      }
    }
    if (p != end) {
      *why = std::to_string(end - p) + " bytes follow the last value";
      return kErrSerialData;
    }
    if (version == kPayloadVersionHandles && !handles) {
      *why = "version 2 tuple data holds no handle";
      return kErrSerialData;
    }
    const unsigned c = cells.commit(out);
    if (c != kOk) *why = "out of memory";
    return c;
  } catch (...) {
    *why = "out of memory";
    return kErrNoMemory;
  }
}

namespace {

unsigned op_serialize_tuple(OpContext& ctx) {
  View t;
  unsigned c = input(ctx, 0, &t);
  if (c != kOk) return c;
  std::vector<unsigned char> block;
  std::string why;
  if ((c = tuple_serialize_block(t.t, &block, &why)) != kOk) return fail(ctx, c, why);
  return out_item(ctx, 0, std::move(block));
}

unsigned op_deserialize_tuple(OpContext& ctx) {
  View t;
  unsigned c = input(ctx, 0, &t);
  if (c != kOk) return c;
  if (t.n != 1 || t.type_at(0) != V_TYPE_HANDLE)
    return fail_input(ctx, t.n != 1 ? kErrLengths : kErrType, 0, "must hold one serialized item handle");
  _Vhandle* h = t.cell(0).par.h;
  if (handle_is_live(h) && handle_sem_type(h) != vsem::kSerializedItem)
    return fail_input(ctx, kErrType, 0,
                      "is a handle of type '" + handle_sem_type(h) + "', not '" + vsem::kSerializedItem + "'");
  std::shared_ptr<const SerializedItem> item;
  if ((c = serialized_item_get(h, &item)) != kOk)
    return fail_input(ctx, c, 0, "is no valid serialized item");
  std::string why;
  VCTUPLE* out;
  if ((c = out_record(ctx, 0, &out)) != kOk) return c;
  if ((c = tuple_parse_block(item->bytes.data(), item->bytes.size(), out, &why)) != kOk) return fail(ctx, c, why);
  return kOk;
}

// The file name of input i (its view w).
unsigned file_name(OpContext& ctx, int i, const View& w, std::string* name) {
  if (w.n != 1 || w.type_at(0) != V_TYPE_STRING) return fail_input(ctx, w.n != 1 ? kErrLengths : kErrType, i, "must hold one string");
  *name = text_at(w, 0);
  if (name->empty()) return fail_input(ctx, kErrParamValue, i, "is empty");
  return kOk;
}

unsigned op_write_tuple(OpContext& ctx) {
  View t, f;
  unsigned c = input(ctx, 0, &t);
  if (c == kOk) c = input(ctx, 1, &f);
  if (c != kOk) return c;
  std::string name, why;
  if ((c = file_name(ctx, 1, f, &name)) != kOk) return c;
  std::vector<unsigned char> block;
  if ((c = tuple_serialize_block(t.t, &block, &why)) != kOk) return fail(ctx, c, why);
  // A failed write leaves the file as it was (see file_write.h).
  bool at_open = false;
  const int error = write_whole_file(name, block.data(), block.size(), &at_open);
  if (error) return fail(ctx, kErrFileIO, write_failure(name, error, at_open));
  return kOk;
}

unsigned op_read_tuple(OpContext& ctx) {
  View f;
  unsigned c = input(ctx, 0, &f);
  if (c != kOk) return c;
  std::string name, why;
  if ((c = file_name(ctx, 0, f, &name)) != kOk) return c;
  std::vector<unsigned char> data;
  if ((c = read_whole_file(name, &data, &why)) != kOk) return fail(ctx, c, why);
  VCTUPLE* out;
  if ((c = out_record(ctx, 0, &out)) != kOk) return c;
  if ((c = tuple_parse_block(data.data(), data.size(), out, &why)) != kOk) return fail(ctx, c, "'" + name + "': " + why);
  return kOk;
}

}  // namespace

void register_tuple_serial_ops() {
  register_op(vop::kDeserializeTuple, op_deserialize_tuple);
  register_op(vop::kSerializeTuple, op_serialize_tuple);
  register_op(vop::kWriteTuple, op_write_tuple);
  register_op(vop::kReadTuple, op_read_tuple);
}

}  // namespace tup
}  // namespace vcore
