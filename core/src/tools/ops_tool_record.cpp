// ops_tool_record.cpp: the tool records. One generic implementation serves every operator of the
// generated table (registry/tool_types.tsv): a create keeps its control inputs as the record's
// creation values, set and get store and answer named values, serialize/deserialize and
// write/read carry the record as an item block, copy makes an independent record, clear and
// clear_all free it. What the tools compute (searching, training, classifying, measuring) is not
// here: those operators stay "not available".
//
// A record answers only what it was given. A name that no create or set of the type knows is
// refused (kErrParamValue); a known name that was never given is refused too (kErrKeyMissing), so
// a get never invents a default.
#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <set>
#include <string_view>
#include <unordered_map>

#include "runtime/errors.h"
#include "runtime/iconic_objects.h"
#include "runtime/op_table.h"
#include "runtime/operators.h"
#include "runtime/payloads.h"
#include "runtime/serial_items.h"
#include "runtime/tuple_record.h"
#include "runtime/tuple_view.h"
#include "semantic_types.h"
#include "tool_record.h"
#include "tuple/tuple.h"

namespace vcore {
namespace tools {
namespace {

const RecordOpRow kRows[] = {
#include "core_tool_table.inc"
};

enum class Role { Create, Clear, ClearAll, Serialize, Deserialize, Write, Read, Copy, Set, Get };

// One operator of the table, with its row's names split.
struct RecordOp {
  const RecordOpRow* row = nullptr;
  Role role = Role::Create;
  std::vector<std::string> names;
  const std::set<std::string>* known = nullptr;  // every name a set or get of the type knows
  ToolRegistry* live = nullptr;                   // the type's records, for its clear_all
};

constexpr const char* kPairNames = "@names";
constexpr const char* kPairValues = "@values";

struct Catalogue {
  std::vector<RecordOp> ops;
  std::array<const RecordOp*, kOperatorCount> by_index{};
  std::unordered_map<std::string, std::set<std::string>> known;  // by type; also the set of record types
};

std::vector<std::string> split_names(const char* text) {
  std::vector<std::string> out;
  std::string cur;
  for (const char* p = text; *p; ++p) {
    if (*p == ',') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += *p;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

Role role_of(const char* role) {
  static const std::pair<const char*, Role> kRoles[] = {
      {"create", Role::Create},   {"clear", Role::Clear}, {"clear_all", Role::ClearAll},
      {"serialize", Role::Serialize}, {"deserialize", Role::Deserialize}, {"write", Role::Write},
      {"read", Role::Read},       {"copy", Role::Copy},   {"set", Role::Set},
      {"get", Role::Get}};
  for (const auto& r : kRoles)
    if (std::strcmp(r.first, role) == 0) return r.second;
  return Role::Get;  // the generator admits no other role
}

const Catalogue& catalogue() {
  static const Catalogue* cat = [] {
    auto* c = new Catalogue();
    c->ops.reserve(sizeof(kRows) / sizeof(kRows[0]));
    for (const RecordOpRow& row : kRows) {
      RecordOp op;
      op.row = &row;
      op.role = role_of(row.role);
      op.names = split_names(row.value_names);
      std::set<std::string>& known = c->known[row.type];
      for (const std::string& n : op.names)
        if (n != kPairNames && n != kPairValues) known.insert(n);
      c->ops.push_back(std::move(op));
    }
    for (RecordOp& op : c->ops) {
      op.known = &c->known[op.row->type];
      op.live = &registry(op.row->type);
      c->by_index[static_cast<size_t>(op.row->index)] = &op;
    }
    return c;
  }();
  return *cat;
}

// The table entry of the running operator (every operator registered here has one); the
// context's entry lies in the one table that op_info indexes, so its offset is the index.
const RecordOp& op_of(OpContext& ctx) {
  const auto index = static_cast<size_t>(&ctx.info() - op_info(0));
  return *catalogue().by_index[index];
}

// ---- the item block ----

constexpr unsigned char kRecordVersion = 1;
constexpr size_t kRecordHead = 8;  // "VREC", version, three zero bytes

// Writes into a block sized beforehand.
class Cursor {
 public:
  explicit Cursor(unsigned char* p) : p_(p) {}
  void u64(unsigned long long v) { p_ = put_u64(p_, v); }
  void bytes(const void* p, size_t n) {
    u64(n);
    if (n) std::memcpy(p_, p, n);
    p_ += n;
  }

 private:
  unsigned char* p_;
};

// One value of a record block: its name and its tuple block, borrowed from the block.
struct BlockValue {
  std::string_view name;
  const unsigned char* tuple = nullptr;
  size_t tuple_len = 0;
};

// The values of a record's block (one made by write_block or checked by record_from_block), in
// name order. The lengths are read through a bounded reader all the same.
class BlockValues {
 public:
  explicit BlockValues(const std::vector<unsigned char>& b)
      : r_(b.data() + std::min(b.size(), V_SERIAL_HEADER + kRecordHead),
           b.size() - std::min(b.size(), V_SERIAL_HEADER + kRecordHead)) {
    const unsigned char* type;
    size_t n;
    if (!r_.bytes(&type, &n) || !r_.u64(&left_)) left_ = 0;
  }
  bool next(BlockValue* v) {
    const unsigned char* name;
    size_t n;
    if (left_ == 0 || !r_.bytes(&name, &n) || !r_.bytes(&v->tuple, &v->tuple_len)) return false;
    --left_;
    v->name = std::string_view(reinterpret_cast<const char*>(name), n);
    return true;
  }

 private:
  Reader r_;
  unsigned long long left_ = 0;
};

bool find_value(const std::vector<unsigned char>& block, std::string_view name, BlockValue* out) {
  BlockValues values(block);
  while (values.next(out))
    if (out->name == name) return true;
  return false;
}

// One value to write: its name and either a tuple to serialise or a tuple block to copy as it is.
struct OutValue {
  std::string_view name;
  const VCTUPLE* tuple = nullptr;
  const unsigned char* raw = nullptr;
  size_t raw_len = 0;
};

// The item block of a record of `type` with `values`, given in ascending name order.
unsigned write_block(const std::string& type, const std::vector<OutValue>& values, std::vector<unsigned char>* block,
                     std::string* why) {
  try {
    // One buffer: the head, then each value's name and tuple block, the block's length written
    // once the block is there.
    std::vector<unsigned char> b(V_SERIAL_HEADER + kRecordHead + 8 + type.size() + 8);
    // Room for short values without growing: the names, their lengths and a one-value block each.
    size_t estimate = b.size();
    for (const OutValue& v : values)
      estimate += 16 + v.name.size() + (v.tuple ? V_SERIAL_HEADER + 16 + 9 + 16 : v.raw_len);
    b.reserve(estimate);
    static const unsigned char kHead[kRecordHead] = {'V', 'R', 'E', 'C', kRecordVersion, 0, 0, 0};
    std::memcpy(b.data() + V_SERIAL_HEADER, kHead, kRecordHead);
    Cursor w(b.data() + V_SERIAL_HEADER + kRecordHead);
    w.bytes(type.data(), type.size());
    w.u64(values.size());
    for (const OutValue& v : values) {
      const size_t at = b.size();
      if (!v.tuple) {
        b.resize(at + 16 + v.name.size() + v.raw_len);
        Cursor out(b.data() + at);
        out.bytes(v.name.data(), v.name.size());
        out.bytes(v.raw, v.raw_len);
        continue;
      }
      b.resize(at + 16 + v.name.size());
      Cursor name(b.data() + at);
      name.bytes(v.name.data(), v.name.size());
      const unsigned c = tup::tuple_serialize_append(v.tuple, &b, why);
      if (c != kOk) return c;
      Cursor(b.data() + at + 8 + v.name.size()).u64(b.size() - (at + 16 + v.name.size()));
    }
    serial_header(kSerialKindRecord, b.size() - V_SERIAL_HEADER, b.data());
    *block = std::move(b);
    return kOk;
  } catch (const std::bad_alloc&) {
    *why = "out of memory";
    return kErrNoMemory;
  }
}

// The block of a record whose values are those of `old` with `changes` replacing or added.
unsigned merged_block(const std::string& type, const std::vector<unsigned char>& old, const RecordValues& changes,
                      std::vector<unsigned char>* block, std::string* why) {
  std::vector<OutValue> out;
  BlockValues held(old);
  BlockValue h;
  bool more = held.next(&h);
  for (const auto& kv : changes) {
    for (; more && h.name < kv.first; more = held.next(&h)) out.push_back({h.name, nullptr, h.tuple, h.tuple_len});
    if (more && h.name == kv.first) more = held.next(&h);  // replaced
    out.push_back({kv.first, &kv.second->tuple, nullptr, 0});
  }
  for (; more; more = held.next(&h)) out.push_back({h.name, nullptr, h.tuple, h.tuple_len});
  return write_block(type, out, block, why);
}

SharedContent share(std::vector<unsigned char>&& block, RecordValues&& as_given = {}) {
  return std::make_shared<const RecordContent>(RecordContent{std::move(block), std::move(as_given)});
}

// Whether reading the value's tuple block gives back the same kind of tuple: the reader makes an
// empty tuple untyped and a tuple whose values all have one type a tuple of that type.
bool reads_back_as_given(const VCTUPLE* t) {
  if (t->length == 0) return t->type == V_TYPE_UNDEF;
  return t->type != V_TYPE_MIXED || view_of(t).content_type() == V_TYPE_MIXED;
}

// The values of `values` that a read of their blocks would not give back as given.
RecordValues kept_as_given(const RecordValues& values) {
  RecordValues out;
  for (const auto& kv : values)
    if (!reads_back_as_given(&kv.second->tuple)) out.emplace_hint(out.end(), kv);
  return out;
}

// ---- values ----

// A stored copy of a tuple for the value `name`; a handle is refused, since a record is a plain
// value that serialises on its own.
unsigned make_value(OpContext& ctx, const VCTUPLE* t, const std::string& name,
                    std::shared_ptr<const StoredValue>* out) {
  // A typed record names its one value type; only a mixed one needs a look at every value.
  bool handle = t->type == V_TYPE_HANDLE && t->length > 0;
  for (Vlong k = 0; t->type == V_TYPE_MIXED && k < t->length && !handle; ++k) {
    Vcpar cell;
    tuple_cell(t, k, &cell);
    handle = cell.type == V_TYPE_HANDLE;
  }
  if (handle) return fail(ctx, kErrType, "value '" + name + "' holds a handle; a tool record keeps no handles");
  unsigned c = make_tuple_value(t, out);
  return c == kOk ? kOk : fail(ctx, c, "cannot copy value '" + name + "'");
}

// A stored copy of value k of a record.
unsigned make_cell_value(OpContext& ctx, const VCTUPLE* t, Vlong k, const std::string& name,
                         std::shared_ptr<const StoredValue>* out) {
  Vcpar cell, own;
  tuple_cell(t, k, &cell);
  if (cell.type == V_TYPE_HANDLE)
    return fail(ctx, kErrType, "value '" + name + "' holds a handle; a tool record keeps no handles");
  unsigned c = cell_copy(cell, &own);
  auto v = std::make_shared<StoredValue>();
  std::vector<Vcpar> cells{own};
  if (c == kOk) c = tuple_from_cells(&v->tuple, cells);
  if (c != kOk) return fail(ctx, c, "cannot copy value '" + name + "'");
  *out = std::move(v);
  return kOk;
}

// Named values from a tuple of names (input names_at) and a tuple of values (values_at): one value
// per name, or every value for a single name; two empty tuples give nothing. With `known`, a name
// must be one the type knows or one the record already holds (in the block `held`).
unsigned named_values(OpContext& ctx, int names_at, int values_at, const std::set<std::string>* known,
                      const std::vector<unsigned char>* held, RecordValues* out) {
  const VCTUPLE* names;
  const VCTUPLE* values;
  unsigned c = input(ctx, names_at, &names);
  if (c == kOk) c = input(ctx, values_at, &values);
  if (c != kOk) return c;
  const bool whole = names->length == 1;
  if (!whole && names->length != values->length)
    return fail(ctx, kErrLengths, input_name(ctx, names_at) + ": " + std::to_string(names->length) +
                                      " parameter names but " + std::to_string(values->length) + " values");
  for (Vlong k = 0; k < names->length; ++k) {
    Vcpar n;
    tuple_cell(names, k, &n);
    if (n.type != V_TYPE_STRING) return fail(ctx, kErrType, input_name(ctx, names_at) + ": parameter names must be strings");
    const std::string name = n.par.s ? n.par.s : "";
    // A record's file and serialised form hold no value without a name: refused when it is given.
    if (name.empty()) return fail(ctx, kErrParamValue, input_name(ctx, names_at) + ": a parameter name is empty");
    BlockValue found;
    if (known && !known->count(name) && !(held && find_value(*held, name, &found)))
      return fail(ctx, kErrParamValue, "unknown parameter '" + name + "' of a " + op_of(ctx).row->type);
    std::shared_ptr<const StoredValue> v;
    c = whole ? make_value(ctx, values, name, &v) : make_cell_value(ctx, values, k, name, &v);
    if (c != kOk) return c;
    (*out)[name] = std::move(v);
  }
  return kOk;
}

// ---- records and handles ----

// A new record handle (one reference) holding `content`, added to `live` (the type's registry) for
// the type's clear_all; null when out of memory.
// Allocated apart from its control block: the registry's entry outlives the record until the
// registry prunes it, and with make_shared it would keep the record's memory until then.
std::shared_ptr<ToolRecord> make_record(const std::string& type, SharedContent content) {
  return std::shared_ptr<ToolRecord>(new ToolRecord(type, std::move(content)));
}

_Vhandle* new_record(const std::string& type, SharedContent content, ToolRegistry& live) {
  std::shared_ptr<ToolRecord> rec = make_record(type, std::move(content));
  live.add(rec);
  return handle_create_with(type.c_str(), std::move(rec));
}

// A new record holding `content` as output 0, registered for the type's clear_all.
unsigned out_new_record(OpContext& ctx, const RecordOp& op, const std::string& type, SharedContent content) {
  return out_new_tool(ctx, type.c_str(), make_record(type, std::move(content)), op.live);
}

// The record at the operator's handle input, locked by each step that looks at its content.
using RecordRef = LockedTool<ToolRecord>;

unsigned record_arg(OpContext& ctx, const RecordOp& op, RecordRef* out) {
  return out->pick(ctx, op.row->handle_at, op.row->type);
}

// The content of a record, taken under its lock (the content itself is immutable and shared).
unsigned snapshot(OpContext& ctx, RecordRef& rec, SharedContent* out) {
  unsigned c = rec.lock(ctx);
  if (c != kOk) return c;
  *out = rec->content;
  rec.unlock();
  return kOk;
}

// Replaces the record's content; the one it replaces is released after the lock is left.
unsigned replace(OpContext& ctx, RecordRef& rec, SharedContent content) {
  unsigned c = rec.lock(ctx);
  if (c != kOk) return c;
  rec->content.swap(content);
  rec.unlock();
  return kOk;
}

// Replaces or adds values. The new content is made from the current one under the lock, so sets
// on one record from several threads all keep their values.
unsigned merge(OpContext& ctx, RecordRef& rec, const RecordValues& changes) {
  std::vector<unsigned char> bytes;
  std::string why;
  SharedContent dropped;
  unsigned c = rec.lock(ctx);
  if (c != kOk) return c;
  c = merged_block(rec->type, rec->content->block, changes, &bytes, &why);
  if (c != kOk) return fail(ctx, c, why);
  RecordValues as_given = rec->content->as_given;
  for (const auto& kv : changes) {
    if (reads_back_as_given(&kv.second->tuple))
      as_given.erase(kv.first);
    else
      as_given[kv.first] = kv.second;
  }
  dropped = share(std::move(bytes), std::move(as_given));
  rec->content.swap(dropped);
  rec.unlock();
  return kOk;  // the replaced content is released here, after the lock
}

unsigned no_value(OpContext& ctx, const RecordOp& op, const std::string& name) {
  if (!op.known->count(name))
    return fail(ctx, kErrParamValue, "unknown parameter '" + name + "' of a " + op.row->type);
  return fail(ctx, kErrKeyMissing, "the " + std::string(op.row->type) + " has no value for '" + name +
                                       "': it was neither given at creation nor set");
}

// ---- the operators ----

unsigned op_create(OpContext& ctx) {
  const RecordOp& op = op_of(ctx);
  // Iconic inputs (the image or contours a model is made from) must be given; the record keeps
  // only the control values, since the bundled core computes no model from them.
  for (int k = 1; k <= ctx.info().iconic_in; ++k) {
    ObjectList objects;
    unsigned c = in_objects(ctx, k, &objects);
    if (c != kOk) return c;
  }
  RecordValues values;
  int pair_names = -1, pair_values = -1;
  for (size_t i = 0; i < op.names.size(); ++i) {
    const std::string& name = op.names[i];
    if (name == kPairNames) {
      pair_names = static_cast<int>(i);
      continue;
    }
    if (name == kPairValues) {
      pair_values = static_cast<int>(i);
      continue;
    }
    const VCTUPLE* t;
    unsigned c = input(ctx, static_cast<int>(i), &t);
    std::shared_ptr<const StoredValue> v;
    if (c == kOk) c = make_value(ctx, t, name, &v);
    if (c != kOk) return c;
    values[name] = std::move(v);
  }
  if (pair_names >= 0) {
    unsigned c = named_values(ctx, pair_names, pair_values, nullptr, nullptr, &values);
    if (c != kOk) return c;
  }
  std::vector<unsigned char> bytes;
  std::string why;
  unsigned c = record_to_block(op.row->type, values, &bytes, &why);
  if (c != kOk) return fail(ctx, c, why);
  return out_new_record(ctx, op, op.row->type, share(std::move(bytes), kept_as_given(values)));
}

unsigned op_clear(OpContext& ctx) { return clear_tools(ctx, op_of(ctx).row->type); }

unsigned op_clear_all(OpContext& ctx) {
  op_of(ctx).live->shutdown_all();
  return kOk;
}

// A copy of a record's item block, made under the record's lock (a copy of bytes, no more).
unsigned copied_block(ToolRecord& rec, std::vector<unsigned char>* block, std::string* why) {
  if (rec.held_at_fork) {  // its lock is never left (Tool::held_at_fork)
    *why = "the " + rec.type + (rec.cleared_in_child.load() ? " was cleared" : " was in use by a thread of the parent process when this process was forked");
    return rec.cleared_in_child.load() ? kErrHandle : kErrForkedInUse;
  }
  std::lock_guard<std::mutex> lock(rec.mu);
  if (rec.cleared) {
    *why = "the " + rec.type + " was cleared";
    return kErrHandle;
  }
  try {
    *block = rec.content->block;
  } catch (const std::bad_alloc&) {
    *why = "out of memory";
    return kErrNoMemory;
  }
  return kOk;
}

// The item block of the record at the operator's handle input.
unsigned block_of(OpContext& ctx, const RecordOp& op, std::vector<unsigned char>* block) {
  RecordRef rec;
  unsigned c = record_arg(ctx, op, &rec);
  if (c == kOk) c = rec.lock(ctx);
  if (c != kOk) return c;
  try {
    *block = rec->content->block;
  } catch (const std::bad_alloc&) {
    return fail(ctx, kErrNoMemory, "out of memory");
  }
  return kOk;
}

unsigned op_serialize(OpContext& ctx) {
  const RecordOp& op = op_of(ctx);
  std::vector<unsigned char> block;
  unsigned c = block_of(ctx, op, &block);
  if (c != kOk) return c;
  _Vhandle* h = serialized_item_create(std::move(block));
  if (!h) return fail(ctx, kErrNoMemory, "cannot create the serialized item");
  return out_handle(ctx, op.row->values_at, h);
}

// A record block, for a deserialize or read into a new record or into the record at control
// input 0.
unsigned answer_block(OpContext& ctx, const RecordOp& op, const std::vector<unsigned char>& bytes,
                      const std::string& where) {
  std::string type, why;
  SharedContent content;
  unsigned c = record_from_block(bytes.data(), bytes.size(), op.row->type, &type, &content, &why);
  if (c != kOk) return fail(ctx, c, where + why);
  if (!op.row->in_place) return out_new_record(ctx, op, type, std::move(content));
  RecordRef rec;
  c = record_arg(ctx, op, &rec);
  return c == kOk ? replace(ctx, rec, std::move(content)) : c;
}

unsigned op_deserialize(OpContext& ctx) {
  const RecordOp& op = op_of(ctx);
  ToolRef<SerializedItem> item;
  unsigned c = item.read(ctx, op.row->values_at, vsem::kSerializedItem);
  if (c != kOk) return c;
  return answer_block(ctx, op, item->bytes, "");
}

unsigned op_write(OpContext& ctx) {
  const RecordOp& op = op_of(ctx);
  std::vector<unsigned char> block;
  std::string path;
  unsigned c = block_of(ctx, op, &block);
  if (c == kOk) c = in_string(ctx, op.row->values_at, &path);
  return c == kOk ? write_block_to(ctx, path, block) : c;
}

unsigned op_read(OpContext& ctx) {
  const RecordOp& op = op_of(ctx);
  std::string path;
  std::vector<unsigned char> block;
  unsigned c = in_string(ctx, op.row->values_at, &path);
  if (c == kOk) c = read_block_from(ctx, path, &block);
  if (c != kOk) return c;
  return answer_block(ctx, op, block, "'" + path + "': ");
}

// copy(Record, Mode -> Copy): Mode "all" copies the whole record. Any other mode selects parts of
// the tool (objects of a metrology model), which a record does not have. The copy shares the
// record's content: neither changes it, a set on either makes content of its own.
unsigned op_copy(OpContext& ctx) {
  const RecordOp& op = op_of(ctx);
  RecordRef rec;
  SharedContent content;
  const VCTUPLE* mode;
  unsigned c = record_arg(ctx, op, &rec);
  if (c == kOk) c = input(ctx, op.row->values_at, &mode);
  if (c != kOk) return c;
  Vcpar cell{};
  if (mode->length == 1) tuple_cell(mode, 0, &cell);
  if (cell.type != V_TYPE_STRING || std::strcmp(cell.par.s ? cell.par.s : "", "all") != 0)
    return fail(ctx, kErrNotAvailable,
                std::string(error_text(kErrNotAvailable)) + " for selected parts (the mode 'all' copies the whole record)");
  c = snapshot(ctx, rec, &content);
  if (c != kOk) return c;
  return out_new_record(ctx, op, rec->type, std::move(content));
}

unsigned op_set(OpContext& ctx) {
  const RecordOp& op = op_of(ctx);
  RecordRef rec;
  unsigned c = record_arg(ctx, op, &rec);
  if (c != kOk) return c;
  RecordValues values;
  if (op.row->names_at >= 0) {
    SharedContent held;
    c = snapshot(ctx, rec, &held);
    if (c == kOk) c = named_values(ctx, op.row->names_at, op.row->values_at, op.known, &held->block, &values);
  } else {
    for (size_t k = 0; k < op.names.size() && c == kOk; ++k) {
      const VCTUPLE* t;
      c = input(ctx, op.row->values_at + static_cast<int>(k), &t);
      if (c == kOk) c = make_value(ctx, t, op.names[k], &values[op.names[k]]);
    }
  }
  return c == kOk ? merge(ctx, rec, values) : c;
}

// Reads a value of a record's block into an empty tuple.
unsigned read_value(OpContext& ctx, const BlockValue& v, VCTUPLE* out) {
  std::string why;
  const unsigned c = tup::tuple_parse_block(v.tuple, v.tuple_len, out, &why);
  return c == kOk ? kOk : fail(ctx, c, "cannot read value '" + std::string(v.name) + "': " + why);
}

unsigned op_get(OpContext& ctx) {
  const RecordOp& op = op_of(ctx);
  RecordRef rec;
  unsigned c = record_arg(ctx, op, &rec);
  if (c != kOk) return c;
  std::vector<std::string> asked;
  if (op.row->names_at >= 0) {
    const VCTUPLE* names;
    c = input(ctx, op.row->names_at, &names);
    if (c != kOk) return c;
    if (names->length == 0) return fail(ctx, kErrLengths, input_name(ctx, op.row->names_at) + ": no parameter name");
    for (Vlong k = 0; k < names->length; ++k) {
      Vcpar n;
      tuple_cell(names, k, &n);
      if (n.type != V_TYPE_STRING)
        return fail(ctx, kErrType, input_name(ctx, op.row->names_at) + ": parameter names must be strings");
      asked.emplace_back(n.par.s ? n.par.s : "");
    }
  } else {
    asked = op.names;
  }
  // The values asked for, found in the record's block (taken under its lock; it never changes).
  SharedContent content;
  c = snapshot(ctx, rec, &content);
  if (c != kOk) return c;
  std::vector<BlockValue> found(asked.size());
  for (size_t k = 0; k < asked.size(); ++k)
    if (!find_value(content->block, asked[k], &found[k])) return no_value(ctx, op, asked[k]);
  if (op.row->names_at < 0 || found.size() == 1) {
    // One output per value (fixed names), or the one value asked for: answered as it was given.
    for (size_t k = 0; k < found.size(); ++k) {
      VCTUPLE* out = nullptr;
      if ((c = args::out_record(ctx, op.row->values_at + static_cast<int>(k), &out)) != kOk) return c;
      const auto given = content->as_given.find(asked[k]);
      if (given == content->as_given.end()) {
        c = read_value(ctx, found[k], out);
        if (c != kOk) return c;
      } else if ((c = tuple_copy(out, &given->second->tuple)) != kOk) {
        return fail(ctx, c, "cannot copy value '" + asked[k] + "'");
      }
    }
    return kOk;
  }
  // Several names: their values one after the other.
  std::vector<Vcpar> cells;
  auto give_up = [&cells](unsigned code) {
    for (Vcpar& done : cells) cell_release(done);
    return code;
  };
  for (const BlockValue& v : found) {
    StoredValue value;
    c = read_value(ctx, v, &value.tuple);
    if (c != kOk) return give_up(c);
    for (Vlong k = 0; k < value.tuple.length; ++k) {
      Vcpar cell, own;
      tuple_cell(&value.tuple, k, &cell);
      if (cell_copy(cell, &own) != kOk) return give_up(fail(ctx, kErrNoMemory, "cannot build the answer"));
      cells.push_back(own);
    }
  }
  return out_cells(ctx, op.row->values_at, cells);
}

OpFn fn_of(Role role) {
  switch (role) {
    case Role::Create: return op_create;
    case Role::Clear: return op_clear;
    case Role::ClearAll: return op_clear_all;
    case Role::Serialize: return op_serialize;
    case Role::Deserialize: return op_deserialize;
    case Role::Write: return op_write;
    case Role::Read: return op_read;
    case Role::Copy: return op_copy;
    case Role::Set: return op_set;
    case Role::Get: return op_get;
  }
  return nullptr;
}

}  // namespace

void ToolRecord::shutdown() {
  if (held_at_fork) return Tool::shutdown();  // marked cleared, its content left alone
  SharedContent dropped;
  {
    std::lock_guard<std::mutex> lock(mu);
    cleared = true;
    dropped.swap(content);
  }
}

unsigned record_to_block(const std::string& type, const RecordValues& values, std::vector<unsigned char>* block,
                         std::string* why) {
  std::vector<OutValue> out;
  out.reserve(values.size());
  for (const auto& kv : values) out.push_back({kv.first, &kv.second->tuple, nullptr, 0});
  return write_block(type, out, block, why);
}

unsigned record_from_block(const unsigned char* data, size_t size, const char* expected, std::string* type,
                           SharedContent* content, std::string* why) {
  SerialHead head;
  const unsigned head_code = serial_block_read(data, size, &head, why);
  if (head_code != kOk) return head_code;
  if (head.kind != kSerialKindRecord) {
    *why = std::string("the item holds no ") + (expected ? expected : "tool record");
    return kErrSerialData;
  }
  const size_t payload = size - V_SERIAL_HEADER;
  auto bad = [why](std::string what) {
    *why = std::move(what);
    return kErrSerialData;
  };
  const unsigned char* p = data + V_SERIAL_HEADER;
  if (payload < kRecordHead || std::memcmp(p, "VREC", 4) != 0 || p[5] || p[6] || p[7])
    return bad("the record data has no valid head");
  if (p[4] != kRecordVersion) return bad("unknown record version " + std::to_string(p[4]));
  Reader r(p + kRecordHead, payload - kRecordHead);
  const unsigned char* s;
  size_t n;
  if (!r.bytes(&s, &n)) return bad("the type name is cut off");
  std::string got(reinterpret_cast<const char*>(s), n);
  if (expected ? got != expected : !record_type(got)) {
    std::string shown = std::memchr(s, 0, n) ? "a damaged type name" : "a " + got + " record";
    return bad("the item holds " + shown + ", not a " + (expected ? expected : "tool record"));
  }
  unsigned long long count;
  // Every value takes at least 16 bytes of lengths.
  if (!r.u64(&count) || count > r.left() / 16) return bad("the value count does not fit the data");
  std::string_view last;
  for (unsigned long long k = 0; k < count; ++k) {
    const unsigned char* name;
    size_t name_len;
    const unsigned char* tuple;
    size_t tuple_len;
    if (!r.bytes(&name, &name_len) || !r.bytes(&tuple, &tuple_len)) return bad("a value is cut off");
    const std::string_view key(reinterpret_cast<const char*>(name), name_len);
    if (key.empty() || holds_zero(name, name_len)) return bad("a value name is empty or holds a zero byte");
    if (k > 0 && !(last < key)) return bad("value '" + std::string(key) + "' is out of order or repeated");
    last = key;
    // A tuple block with handles has version 2 (the byte after "VTUP"); a record holds none.
    if (tuple_len > V_SERIAL_HEADER + 4 && tuple[V_SERIAL_HEADER + 4] != 1)
      return bad("value '" + std::string(key) + "' is not a tuple of numbers and strings");
    // Checked as a get will read it, so the record keeps the bytes and makes no tuple now.
    std::string detail;
    const unsigned c = tup::tuple_check_plain_block(tuple, tuple_len, &detail);
    if (c != kOk) {
      *why = "value '" + std::string(key) + "': " + detail;
      return c == kErrNoMemory ? c : kErrSerialData;
    }
  }
  if (r.left() != 0) return bad("bytes left over after the last value");
  try {
    // The header is the one every caller checked against the size: as record_to_block writes it.
    *content = share(std::vector<unsigned char>(data, data + size));
  } catch (const std::bad_alloc&) {
    *why = "out of memory";
    return kErrNoMemory;
  }
  *type = std::move(got);
  return kOk;
}

bool record_type(const std::string& sem_type) { return catalogue().known.count(sem_type) != 0; }

unsigned record_serialize_block(_Vhandle* h, std::vector<unsigned char>* out, std::string* why) {
  std::shared_ptr<HandlePayload> payload;
  const std::string type = handle_sem_type(h);
  if (handle_payload(h, type.c_str(), &payload) != kOk) {
    *why = "the " + type + " was cleared";
    return kErrHandle;
  }
  return copied_block(*static_cast<ToolRecord*>(payload.get()), out, why);
}

unsigned record_deserialize_block(const unsigned char* data, size_t size, _Vhandle** out, std::string* why) {
  std::string type;
  SharedContent content;
  const unsigned c = record_from_block(data, size, nullptr, &type, &content, why);
  if (c != kOk) return c;
  *out = new_record(type, std::move(content), registry(type.c_str()));
  return *out ? kOk : kErrNoMemory;
}

}  // namespace tools

void tools::register_tool_record_ops() {
  for (const tools::RecordOp& op : tools::catalogue().ops) register_op(op.row->index, tools::fn_of(op.role));
}

}  // namespace vcore
