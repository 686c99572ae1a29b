// ops_tool_item.cpp: serialised items (from and to raw memory and files, clearing) and the handle
// operators: clear_handle, serialize_handle/deserialize_handle, the integer form of handles and
// the tuple tests for handles, valid handles, serialisable values and semantic types.
#include <cstdint>
#include <cstring>

#include "runtime/handles.h"
#include "runtime/operators.h"
#include "runtime/payloads.h"
#include "runtime/serial_items.h"
#include "runtime/tuple_record.h"
#include "semantic_types.h"
#include "tools.h"

namespace vcore {
namespace tools {
namespace {

// The largest block create_serialized_item_ptr copies (header included).
constexpr unsigned long long kMaxItemBytes = 1ull << 40;

unsigned item_arg(OpContext& ctx, int i, std::shared_ptr<const SerializedItem>* out) {
  HandleArgs args;
  unsigned c = args.read(ctx, i, vsem::kSerializedItem);
  if (c != kOk) return c;
  if (args.handles().size() != 1) return fail(ctx, kErrLengths, input_name(ctx, i) + ": one serialized item expected");
  c = serialized_item_get(args.handles()[0], out);
  if (c == kErrType)
    return fail(ctx, c, input_name(ctx, i) + ": handle of type '" + handle_sem_type(args.handles()[0]) + "', expected '" +
                            vsem::kSerializedItem + "'");
  if (c != kOk) return fail(ctx, c, input_name(ctx, i) + ": invalid or cleared serialized item");
  return kOk;
}

unsigned out_item(OpContext& ctx, std::vector<unsigned char> block) {
  _Vhandle* h = serialized_item_create(std::move(block));
  if (!h) return fail(ctx, kErrNoMemory, "cannot create the serialized item");
  return out_handle(ctx, 0, h);
}

// create_serialized_item_ptr(Pointer, Size, Copy): copies Size bytes (header and payload) from the
// caller's address. Copy is "true" or "false"; the core copies in both cases and never takes the
// caller's memory over.
unsigned op_create_serialized_item_ptr(OpContext& ctx) {
  Vlong address, size;
  int copy = 0;
  unsigned c = in_long(ctx, 0, &address);
  if (c == kOk) c = in_long(ctx, 1, &size);
  if (c == kOk) c = in_choice(ctx, 2, {"true", "false"}, &copy);
  if (c != kOk) return c;
  if (address == 0) return fail(ctx, kErrNullArg, "null pointer");
  if (size < V_SERIAL_HEADER)
    return fail(ctx, kErrSerialData, "size " + std::to_string(size) + " is smaller than the item header");
  // Reading the caller's bytes at the address it gives is this operator's job.
  const auto* p = reinterpret_cast<const unsigned char*>(static_cast<uintptr_t>(address));
  SerialHead head;
  std::string why;
  if ((c = serial_head_read(p, &head, &why)) != kOk) return fail(ctx, c, why);
  const unsigned long long payload = head.payload;
  if (payload > kMaxItemBytes || payload + V_SERIAL_HEADER != static_cast<unsigned long long>(size))
    return fail(ctx, kErrSerialData, "size " + std::to_string(size) + " does not match the header (" +
                                         std::to_string(payload) + " payload bytes)");
  return out_item(ctx, std::vector<unsigned char>(p, p + size));
}

// get_serialized_item_ptr(Item -> Pointer, Size): the address of the item's block inside the core,
// valid while the item lives and is not cleared, and its size in bytes.
unsigned op_get_serialized_item_ptr(OpContext& ctx) {
  std::shared_ptr<const SerializedItem> item;
  unsigned c = item_arg(ctx, 0, &item);
  if (c != kOk) return c;
  c = out_long(ctx, 0, static_cast<Vlong>(reinterpret_cast<uintptr_t>(item->bytes.data())));
  return c == kOk ? out_long(ctx, 1, static_cast<Vlong>(item->bytes.size())) : c;
}

unsigned op_clear_serialized_item(OpContext& ctx) { return clear_tools(ctx, vsem::kSerializedItem); }

unsigned op_fwrite_serialized_item(OpContext& ctx) {
  std::shared_ptr<const SerializedItem> item;
  unsigned c = item_arg(ctx, 1, &item);
  if (c != kOk) return c;
  return file_write_block(ctx, 0, item->bytes);
}

unsigned op_fread_serialized_item(OpContext& ctx) {
  std::vector<unsigned char> block;
  unsigned c = file_read_item(ctx, 0, &block);
  if (c != kOk) return c;
  return out_item(ctx, std::move(block));
}

// ---- handles ----

bool handle_valid(_Vhandle* h) {
  unsigned char valid = 0;
  if (!h || VLIHandleIsValid(h, &valid) != kOk || !valid) return false;
  std::shared_ptr<HandlePayload> payload;
  if (handle_payload(h, nullptr, &payload) != kOk) return true;  // a valid record without a tool
  if (auto* tool = dynamic_cast<Tool*>(payload.get()))
    return !tool->is_cleared();  // a clear_all_* clears the tool, not the record
  return true;
}

// clear_handle(Handle): clears tools of any type; every handle must be valid.
unsigned op_clear_handle(OpContext& ctx) {
  HandleArgs args;
  unsigned c = args.read(ctx, 0, "handle");
  if (c != kOk) return c;
  for (_Vhandle* h : args.handles())
    if (h && !handle_valid(h)) return fail(ctx, kErrHandle, input_name(ctx, 0) + ": invalid or cleared handle");
  clear_with_cycles(args.handles());
  return kOk;
}

unsigned op_serialize_handle(OpContext& ctx) {
  HandleArgs args;
  unsigned c = args.read(ctx, 0, "handle");
  if (c != kOk) return c;
  if (args.handles().size() != 1 || !args.handles()[0]) return fail(ctx, kErrLengths, input_name(ctx, 0) + ": one handle expected");
  std::vector<unsigned char> block;
  std::string why;
  c = serialize_handle_block(args.handles()[0], 0, &block, &why);
  if (c != kOk) return fail(ctx, c, why);
  return out_item(ctx, std::move(block));
}

unsigned op_deserialize_handle(OpContext& ctx) {
  std::shared_ptr<const SerializedItem> item;
  unsigned c = item_arg(ctx, 0, &item);
  if (c != kOk) return c;
  _Vhandle* h = nullptr;
  std::string why;
  c = deserialize_handle_block(item->bytes.data(), item->bytes.size(), 0, &h, &why);
  if (c != kOk) return fail(ctx, c, why);
  return out_handle(ctx, 0, h);
}

unsigned op_handle_to_integer(OpContext& ctx) {
  const VCTUPLE* t;
  unsigned c = input(ctx, 0, &t);
  if (c != kOk) return c;
  std::vector<Vlong> values;
  for (Vlong k = 0; k < t->length; ++k) {
    Vcpar cell;
    tuple_cell(t, k, &cell);
    if (cell.type != V_TYPE_HANDLE) return fail(ctx, kErrType, input_name(ctx, 0) + ": a handle is expected at position " + std::to_string(k));
    Vlong v = 0;
    c = VLIHandleToLong(cell.par.h, &v);
    if (c != kOk) return fail(ctx, c, input_name(ctx, 0) + ": invalid handle at position " + std::to_string(k));
    values.push_back(v);
  }
  return out_longs(ctx, 0, values);
}

// integer_to_handle: each integer must name a live handle (0 gives the null handle).
unsigned op_integer_to_handle(OpContext& ctx) {
  const VCTUPLE* t;
  unsigned c = input(ctx, 0, &t);
  if (c != kOk) return c;
  std::vector<Vcpar> cells;
  auto drop = [&] {
    for (Vcpar& done : cells) cell_release(done);
  };
  for (Vlong k = 0; k < t->length; ++k) {
    Vcpar in;
    tuple_cell(t, k, &in);
    Vlong v;
    if (!cell_long(in, &v)) {
      drop();
      return fail(ctx, kErrType, input_name(ctx, 0) + ": an integer is expected at position " + std::to_string(k));
    }
    Vcpar cell{};
    cell.type = V_TYPE_HANDLE;
    if (handle_acquire_long(v, &cell.par.h) != kOk) {
      drop();
      return fail(ctx, kErrHandle, "integer " + std::to_string(v) + " names no live handle");
    }
    cells.push_back(cell);
  }
  return out_cells(ctx, 0, cells);
}

// ---- tuple tests ----

enum class Test { IsHandle, IsValidHandle, IsSerializable };

bool test_cell(Test test, const Vcpar& cell) {
  switch (test) {
    case Test::IsHandle: return cell.type == V_TYPE_HANDLE;
    case Test::IsValidHandle: return cell.type == V_TYPE_HANDLE && handle_valid(cell.par.h);
    case Test::IsSerializable:
      // The null handle is serialised too (an empty block, read back as the null handle).
      if (cell.type != V_TYPE_HANDLE || !cell.par.h) return true;
      return handle_serializable(cell.par.h);
  }
  return false;
}

// Per element (elem true), or one answer for the tuple: 1 when the test holds for every value (an
// empty tuple is not a handle, but it is serialisable).
unsigned tuple_test(OpContext& ctx, Test test, bool elem) {
  const VCTUPLE* t;
  unsigned c = input(ctx, 0, &t);
  if (c != kOk) return c;
  std::vector<Vlong> answers;
  bool all = test == Test::IsSerializable || t->length > 0;
  for (Vlong k = 0; k < t->length; ++k) {
    Vcpar cell;
    tuple_cell(t, k, &cell);
    const bool ok = test_cell(test, cell);
    all = all && ok;
    if (elem) answers.push_back(ok ? 1 : 0);
  }
  return elem ? out_longs(ctx, 0, answers) : out_long(ctx, 0, all ? 1 : 0);
}

unsigned op_tuple_is_handle(OpContext& ctx) { return tuple_test(ctx, Test::IsHandle, false); }
unsigned op_tuple_is_handle_elem(OpContext& ctx) { return tuple_test(ctx, Test::IsHandle, true); }
unsigned op_tuple_is_serializable(OpContext& ctx) { return tuple_test(ctx, Test::IsSerializable, false); }
unsigned op_tuple_is_serializable_elem(OpContext& ctx) { return tuple_test(ctx, Test::IsSerializable, true); }
unsigned op_tuple_is_valid_handle(OpContext& ctx) { return tuple_test(ctx, Test::IsValidHandle, true); }

// tuple_sem_type (one value) and tuple_sem_type_elem: the semantic type of each handle ("" for the
// null handle); a value that is not a handle is refused.
unsigned sem_types(OpContext& ctx, bool elem) {
  const VCTUPLE* t;
  unsigned c = input(ctx, 0, &t);
  if (c != kOk) return c;
  if (!elem && t->length != 1) return fail(ctx, kErrLengths, input_name(ctx, 0) + ": one value expected, got " + std::to_string(t->length));
  std::vector<std::string> types;
  for (Vlong k = 0; k < t->length; ++k) {
    Vcpar cell;
    tuple_cell(t, k, &cell);
    if (cell.type != V_TYPE_HANDLE) return fail(ctx, kErrType, input_name(ctx, 0) + ": a handle is expected at position " + std::to_string(k));
    types.push_back(cell.par.h ? handle_sem_type(cell.par.h) : "");
  }
  return out_strings(ctx, 0, types);
}

unsigned op_tuple_sem_type(OpContext& ctx) { return sem_types(ctx, false); }
unsigned op_tuple_sem_type_elem(OpContext& ctx) { return sem_types(ctx, true); }

}  // namespace

void register_item_ops() {
  register_op(vop::kFwriteSerializedItem, op_fwrite_serialized_item);
  register_op(vop::kFreadSerializedItem, op_fread_serialized_item);
  register_op(vop::kClearSerializedItem, op_clear_serialized_item);
  register_op(vop::kGetSerializedItemPtr, op_get_serialized_item_ptr);
  register_op(vop::kCreateSerializedItemPtr, op_create_serialized_item_ptr);
  register_op(vop::kClearHandle, op_clear_handle);
  register_op(vop::kDeserializeHandle, op_deserialize_handle);
  register_op(vop::kHandleToInteger, op_handle_to_integer);
  register_op(vop::kIntegerToHandle, op_integer_to_handle);
  register_op(vop::kSerializeHandle, op_serialize_handle);
  register_op(vop::kTupleIsHandle, op_tuple_is_handle);
  register_op(vop::kTupleIsHandleElem, op_tuple_is_handle_elem);
  register_op(vop::kTupleIsSerializable, op_tuple_is_serializable);
  register_op(vop::kTupleIsSerializableElem, op_tuple_is_serializable_elem);
  register_op(vop::kTupleIsValidHandle, op_tuple_is_valid_handle);
  register_op(vop::kTupleSemType, op_tuple_sem_type);
  register_op(vop::kTupleSemTypeElem, op_tuple_sem_type_elem);
}

}  // namespace tools
}  // namespace vcore
