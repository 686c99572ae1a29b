// ops_calllayer.cpp: the matrix tool the call layer's classes need beyond the other groups: a
// "matrix" handle holding rows x columns reals, made by create_matrix and read back whole by
// get_full_matrix. Registered from ops_registry.cpp.
#include <cmath>
#include <string>
#include <vector>

#include "core_internal.h"

namespace vcore {
namespace {

constexpr int kGetFullMatrix = 892;
constexpr int kCreateMatrix = 897;
constexpr const char* kMatrixType = "matrix";
// The largest matrix create_matrix makes, in values; larger requests fail instead of exhausting memory.
constexpr long long kMaxMatrixValues = 1ll << 26;

// The payload of a matrix handle; immutable once made, so readers on other threads need no lock.
struct Matrix : HandlePayload {
  Vlong rows = 0;
  Vlong columns = 0;
  std::vector<double> values;  // row by row
};

// Value i of a record as a real: integers and reals are accepted.
unsigned number_at(const VCTUPLE* t, Vlong i, double* out) {
  Vcpar cell;
  unsigned c = tuple_cell(t, i, &cell);
  if (c != kOk) return c;
  if (cell.type == V_TYPE_LONG) {
    *out = static_cast<double>(cell.par.l);
  } else if (cell.type == V_TYPE_DOUBLE) {
    *out = cell.par.d;
  } else {
    return kErrType;
  }
  return kOk;
}

unsigned one_integer(OpContext& ctx, int i, const char* what, Vlong* out) {
  const VCTUPLE* t = nullptr;
  unsigned c = ctx.input(i, &t);
  if (c != kOk) return ctx.fail(c, std::string(what) + ": input not readable");
  if (t->length != 1) return ctx.fail(kErrLengths, std::string(what) + ": one value expected");
  double d = 0;
  c = number_at(t, 0, &d);
  if (c != kOk || d != std::floor(d)) return ctx.fail(kErrType, std::string(what) + ": an integer expected");
  *out = static_cast<Vlong>(d);
  return kOk;
}

// create_matrix(Rows, Columns, Value -> MatrixID): Value is one number for every element, or
// Rows x Columns numbers row by row.
unsigned op_create_matrix(OpContext& ctx) {
  Vlong rows = 0, columns = 0;
  unsigned c = one_integer(ctx, 0, "rows", &rows);
  if (c == kOk) c = one_integer(ctx, 1, "columns", &columns);
  if (c != kOk) return c;
  if (rows < 1 || columns < 1 || rows > kMaxMatrixValues / columns)
    return ctx.fail(kErrParamValue, "rows and columns must be positive and the matrix of bounded size");
  const VCTUPLE* value = nullptr;
  c = ctx.input(2, &value);
  if (c != kOk) return ctx.fail(c, "value: input not readable");
  const Vlong n = rows * columns;
  if (value->length != 1 && value->length != n)
    return ctx.fail(kErrLengths, "value: one number or rows x columns numbers expected");
  try {
    auto m = std::make_shared<Matrix>();
    m->rows = rows;
    m->columns = columns;
    m->values.resize(static_cast<size_t>(n));
    for (Vlong i = 0; i < n; ++i) {
      c = number_at(value, value->length == 1 ? 0 : i, &m->values[static_cast<size_t>(i)]);
      if (c != kOk) return ctx.fail(kErrType, "value: numbers expected");
    }
    _Vhandle* h = handle_create_with(kMatrixType, std::move(m));
    if (!h) return ctx.fail(kErrNoMemory, "cannot create the matrix");
    std::vector<Vcpar> cells(1);
    cells[0].par.h = h;  // the record adopts this reference
    cells[0].type = V_TYPE_HANDLE;
    cells[0].pad_ = 0;
    return tuple_from_cells(ctx.output(0), cells);
  } catch (...) {
    return ctx.fail(kErrNoMemory, "cannot create the matrix");
  }
}

// get_full_matrix(MatrixID -> Values): every element, row by row, as reals.
unsigned op_get_full_matrix(OpContext& ctx) {
  const VCTUPLE* t = nullptr;
  unsigned c = ctx.input(0, &t);
  if (c != kOk) return ctx.fail(c, "matrix: input not readable");
  if (t->length != 1) return ctx.fail(kErrLengths, "one matrix expected");
  Vcpar cell;
  c = tuple_cell(t, 0, &cell);
  if (c != kOk) return c;
  if (cell.type != V_TYPE_HANDLE) return ctx.fail(kErrType, "matrix: a handle expected");
  std::shared_ptr<HandlePayload> payload;
  c = handle_payload(cell.par.h, kMatrixType, &payload);
  if (c != kOk) return ctx.fail(c, c == kErrType ? "handle is not a matrix" : "invalid or cleared matrix");
  const auto& m = static_cast<const Matrix&>(*payload);
  return VctCopyElemD(nullptr, ctx.output(0), m.values.data(), static_cast<Vlong>(m.values.size()), 0);
}

}  // namespace

void register_calllayer_ops() {
  register_op("get_full_matrix", kGetFullMatrix, op_get_full_matrix);
  register_op("create_matrix", kCreateMatrix, op_create_matrix);
}

}  // namespace vcore
