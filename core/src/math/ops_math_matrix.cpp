// ops_math_matrix.cpp: the matrix tool ("matrix" handles of rows x columns reals): creation, values
// and sub-matrices, arithmetic, inverses, linear systems, determinants, norms, singular values and
// eigenvalues (through Eigen), the _mod forms that change their first input, the serialised form and
// files. Singular or unsuitable input fails (kErrSingular) rather than answering a made-up result.
// Conventions: docs/geometry.md, "Matrices".
#include <cerrno>
#include <cmath>
#include <cstring>
#include <charconv>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "iconic/iconic.h"
#include "math.h"
#include "runtime/bytes.h"
#include "runtime/clear_tools.h"
#include "runtime/file_read.h"
#include "runtime/file_write.h"
#include "runtime/operators.h"
#include "runtime/payloads.h"
#include "runtime/real_to_int.h"
#include "runtime/serial_items.h"
#include "runtime/tool_args.h"
#include "runtime/tuple_record.h"
#include "semantic_types.h"
#include "tools/tools.h"
#include "tuple/tuple.h"

namespace vcore {
namespace math {
namespace {

// The largest matrix the core makes, in values; larger requests fail instead of exhausting memory.
constexpr long long kMaxMatrixValues = 1ll << 26;
constexpr unsigned char kSerialKindMatrix = 0x66;
constexpr unsigned char kPayloadVersion = 1;

using Dense = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// The payload of a matrix handle. The values are shared data: a reader takes the current data
// under the lock and computes without it; a writer replaces the data, or changes it in place when no
// reader holds it. Readers take and give back their hold under the same lock, so a writer that finds
// no other holder under the lock knows every read of the values has ended before it writes.
// A tool of the fork step (tools.h): a matrix whose lock a parent thread held at a fork (a _mod
// call halfway) is refused in the child.
struct MatrixTool : tools::Tool {
  std::shared_ptr<Dense> data;  // under mu; never null, at least 1 x 1; its holders change under mu
  // Its clear invalidates the handle and nothing else (a call that pinned it first ends on its
  // values); in a forked child, one a gone thread held is marked cleared.
  void shutdown() override {
    if (held_at_fork) Tool::shutdown();
  }
};

// A reader's hold on the current values: taken under the tool's lock, and given back under it when
// the last copy of the answered pointer goes (while the tool is still pinned).
std::shared_ptr<const Dense> read_values(MatrixTool& tool) {
  std::lock_guard<std::mutex> lock(tool.mu);
  std::shared_ptr<Dense> held = tool.data;
  const Dense* values = held.get();
  MatrixTool* t = &tool;
  return std::shared_ptr<const Dense>(values, [t, held](const Dense*) mutable {
    std::lock_guard<std::mutex> release(t->mu);
    held.reset();
  });
}

unsigned in_tool(OpContext& ctx, int i, args::ToolRef<MatrixTool>* out) {
  unsigned c = out->read(ctx, i, vsem::kMatrix);
  if (c == kOk && (*out)->held_at_fork) return tools::held_at_fork_error(ctx, **out, vsem::kMatrix);
  return c;
}

// The values of a matrix input, held for the call: the tool stays pinned until the hold is given
// back (the values go first).
class MatrixHold {
 public:
  const Dense& operator*() const { return *values_; }
  const Dense* operator->() const { return values_.get(); }
  // Reads input i; when `earlier` holds the values of the same matrix, this hold shares them, so
  // that a call given one matrix at several inputs reads it once, at one moment.
  unsigned read(OpContext& ctx, int i, const MatrixHold* earlier) {
    unsigned c = in_tool(ctx, i, &tool_);
    if (c == kOk) values_ = earlier && earlier->holds(*tool_) ? earlier->values_ : read_values(*tool_);
    return c;
  }
  // Whether this hold is of the values of `tool`.
  bool holds(const MatrixTool& tool) const { return values_ && &*tool_ == &tool; }
  const std::shared_ptr<const Dense>& values() const { return values_; }

 private:
  args::ToolRef<MatrixTool> tool_;
  std::shared_ptr<const Dense> values_;
};

unsigned in_matrix(OpContext& ctx, int i, MatrixHold* out, const MatrixHold* earlier = nullptr) {
  return out->read(ctx, i, earlier);
}

unsigned size_ok(OpContext& ctx, Eigen::Index rows, Eigen::Index cols) {
  if (rows < 1 || cols < 1 || rows > kMaxMatrixValues / cols)
    return fail(ctx, kErrParamValue, "rows and columns must be positive and the matrix of bounded size, got " +
                                         std::to_string(rows) + " x " + std::to_string(cols));
  return kOk;
}

unsigned out_matrix(OpContext& ctx, int i, Dense m) {
  unsigned c = size_ok(ctx, m.rows(), m.cols());
  if (c != kOk) return c;
  auto tool = std::make_shared<MatrixTool>();
  tool->data = std::make_shared<Dense>(std::move(m));
  tools::registry(vsem::kMatrix).add(tool);  // known to the fork step
  _Vhandle* h = handle_create_with(vsem::kMatrix, std::move(tool));
  if (!h) return fail(ctx, kErrNoMemory, "cannot create the matrix");
  return args::out_handle(ctx, i, h);
}

// Value n of input i (the whole input when it has one value, n < 0) as a size or an index of a
// matrix: an integer, or a real with an integral value. Every such number is a size or an index,
// however large, and is left to the checks against the matrix, which answer a value out of their
// range with `beyond`; a whole real beyond the 64-bit integers (2^63, 1e19) is out of every range
// and answers `beyond` here. A real that is not whole, or another value, answers kErrType.
unsigned whole_value(OpContext& ctx, int i, Vlong n, const Vcpar& cell, unsigned beyond, Vlong* out) {
  const std::string what = n < 0 ? std::string(":") : "value " + std::to_string(n) + ":";
  if (cell.type == V_TYPE_LONG) {
    *out = cell.par.l;
    return kOk;
  }
  const double d = cell.type == V_TYPE_DOUBLE ? cell.par.d : 0.5;
  if (!std::isfinite(d)) return fail_input(ctx, kErrParamValue, i, what + " the value is not finite");
  if (d != std::floor(d)) return fail_input(ctx, kErrType, i, what + " an integer expected");
  if (!real_fits_int64(d)) return fail_input(ctx, beyond, i, what + " " + tup::real_text(d) + " is out of range");
  *out = static_cast<Vlong>(d);
  return kOk;
}

unsigned in_whole(OpContext& ctx, int i, unsigned beyond, Vlong* out) {
  Vcpar cell;
  unsigned c = args::in_value(ctx, i, &cell);
  return c != kOk ? c : whole_value(ctx, i, -1, cell, beyond, out);
}

unsigned in_wholes(OpContext& ctx, int i, unsigned beyond, std::vector<Vlong>* out) {
  const VCTUPLE* t = nullptr;
  unsigned c = args::input(ctx, i, &t);
  if (c != kOk) return c;
  out->assign(static_cast<size_t>(t->length), 0);
  for (Vlong n = 0; n < t->length; ++n) {
    Vcpar cell;
    tuple_cell(t, n, &cell);
    if ((c = whole_value(ctx, i, n, cell, beyond, &(*out)[static_cast<size_t>(n)])) != kOk) return c;
  }
  return kOk;
}

// Fails unless the matrix of input i is square.
unsigned need_square(OpContext& ctx, const Dense& m, int i) {
  if (m.rows() != m.cols())
    return fail(ctx, kErrParamValue, input_name(ctx, i) + " must be square, it is " + std::to_string(m.rows()) + " x " +
                                         std::to_string(m.cols()));
  return kOk;
}

// ---- creation and values ----

// create_matrix(Rows, Columns, Value): one number for every element, or Rows x Columns numbers row
// by row.
unsigned op_create_matrix(OpContext& ctx) {
  Vlong rows = 0, cols = 0;
  unsigned c = in_whole(ctx, 0, kErrParamValue, &rows);
  if (c == kOk) c = in_whole(ctx, 1, kErrParamValue, &cols);
  if (c == kOk) c = size_ok(ctx, rows, cols);
  Numbers v;
  if (c == kOk) c = in_numbers(ctx, 2, &v);
  if (c != kOk) return c;
  const size_t n = static_cast<size_t>(rows * cols);
  if (v.n != 1 && v.n != n)
    return fail(ctx, kErrLengths, input_name(ctx, 2) + ": one number or " + std::to_string(n) + " numbers expected, got " + std::to_string(v.n));
  Dense m(rows, cols);
  if (v.n == 1)
    m.setConstant(v[0]);
  else
    std::copy(v.v, v.v + n, m.data());
  return out_matrix(ctx, 0, std::move(m));
}

unsigned op_clear_matrix(OpContext& ctx) { return clear_tools(ctx, vsem::kMatrix); }

unsigned op_copy_matrix(OpContext& ctx) {
  MatrixHold m;
  unsigned c = in_matrix(ctx, 0, &m);
  return c != kOk ? c : out_matrix(ctx, 0, *m);
}

unsigned op_get_size_matrix(OpContext& ctx) {
  MatrixHold m;
  unsigned c = in_matrix(ctx, 0, &m);
  if (c == kOk) c = args::out_long(ctx, 0, m->rows());
  if (c == kOk) c = args::out_long(ctx, 1, m->cols());
  return c;
}

unsigned op_get_full_matrix(OpContext& ctx) {
  MatrixHold m;
  unsigned c = in_matrix(ctx, 0, &m);
  return c != kOk ? c : out_reals(ctx, 0, m->data(), static_cast<size_t>(m->size()));
}

// Changes the matrix of input 0 in place: `change` gets the values (copied first when a reader
// still holds them) and answers kOk or a failure. Whether a reader holds them is decided under the
// lock under which readers take and give back their holds (read_values). `other` is the hold of
// the call's other matrix input, if any; `change` gets its values as its second argument, or the
// values it changes when `other` holds the same matrix, which is so read once, under the lock.
// A matrix is no LockedTool: it has no cleared state to refuse (its clear invalidates the handle,
// and a call that pinned it first ends on its values), and readers take and give back their holds
// under the same lock (read_values), outside any operator's prologue.
template <class F>
unsigned modify(OpContext& ctx, F change, const MatrixHold* other = nullptr) {
  args::ToolRef<MatrixTool> tool;
  unsigned c = in_tool(ctx, 0, &tool);
  if (c != kOk) return c;
  std::lock_guard<std::mutex> lock(tool->mu);
  if (tool->data.use_count() > 1) tool->data = std::make_shared<Dense>(*tool->data);
  Dense& m = *tool->data;
  return change(m, other && !other->holds(*tool) ? **other : m);
}

unsigned op_set_full_matrix(OpContext& ctx) {
  Numbers v;
  unsigned c = in_numbers(ctx, 1, &v);
  if (c != kOk) return c;
  return modify(ctx, [&](Dense& m, const Dense&) {
    if (v.n != 1 && v.n != static_cast<size_t>(m.size()))
      return fail(ctx, kErrLengths, input_name(ctx, 1) + ": one number or " + std::to_string(m.size()) + " numbers expected, got " +
                                        std::to_string(v.n));
    if (v.n == 1)
      m.setConstant(v[0]);
    else
      std::copy(v.v, v.v + v.n, m.data());
    return static_cast<unsigned>(kOk);
  });
}

// Row and column indices of inputs 1 and 2, of one length, inside the matrix.
unsigned indices(OpContext& ctx, const Dense& m, std::vector<Vlong>* rows, std::vector<Vlong>* cols) {
  unsigned c = in_wholes(ctx, 1, kErrValueIndex, rows);
  if (c == kOk) c = in_wholes(ctx, 2, kErrValueIndex, cols);
  if (c != kOk) return c;
  if (rows->size() != cols->size())
    return fail(ctx, kErrLengths, input_name(ctx, 1) + " has " + std::to_string(rows->size()) + " values, " + input_name(ctx, 2) + " " + std::to_string(cols->size()));
  for (size_t k = 0; k < rows->size(); ++k)
    if ((*rows)[k] < 0 || (*rows)[k] >= m.rows() || (*cols)[k] < 0 || (*cols)[k] >= m.cols())
      return fail(ctx, kErrValueIndex, "element (" + std::to_string((*rows)[k]) + ", " + std::to_string((*cols)[k]) +
                                           ") lies outside the " + std::to_string(m.rows()) + " x " +
                                           std::to_string(m.cols()) + " matrix");
  return kOk;
}

unsigned op_get_value_matrix(OpContext& ctx) {
  MatrixHold m;
  std::vector<Vlong> rows, cols;
  unsigned c = in_matrix(ctx, 0, &m);
  if (c == kOk) c = indices(ctx, *m, &rows, &cols);
  if (c != kOk) return c;
  std::vector<double> v(rows.size());
  for (size_t k = 0; k < v.size(); ++k) v[k] = (*m)(rows[k], cols[k]);
  return out_reals(ctx, 0, v.data(), v.size());
}

unsigned op_set_value_matrix(OpContext& ctx) {
  Numbers v;
  unsigned c = in_numbers(ctx, 3, &v);
  if (c != kOk) return c;
  return modify(ctx, [&](Dense& m, const Dense&) {
    std::vector<Vlong> rows, cols;
    unsigned e = indices(ctx, m, &rows, &cols);
    if (e != kOk) return e;
    if (v.n != rows.size())
      return fail(ctx, kErrLengths, input_name(ctx, 3) + " has " + std::to_string(v.n) + " values for " + std::to_string(rows.size()) + " elements");
    for (size_t k = 0; k < rows.size(); ++k) m(rows[k], cols[k]) = v[k];
    return static_cast<unsigned>(kOk);
  });
}

// A block inside the matrix: top-left (row, col), rows x cols (compared without a sum that could
// overflow, for any 64-bit values).
unsigned block_ok(OpContext& ctx, const Dense& m, Vlong row, Vlong col, Vlong rows, Vlong cols) {
  if (row < 0 || col < 0 || rows < 1 || cols < 1 || rows > m.rows() || cols > m.cols() || row > m.rows() - rows ||
      col > m.cols() - cols)
    return fail(ctx, kErrValueIndex, "the block at (" + std::to_string(row) + ", " + std::to_string(col) + ") of " +
                                         std::to_string(rows) + " x " + std::to_string(cols) + " lies outside the " +
                                         std::to_string(m.rows()) + " x " + std::to_string(m.cols()) + " matrix");
  return kOk;
}

unsigned op_get_sub_matrix(OpContext& ctx) {
  MatrixHold m;
  Vlong row, col, rows, cols;
  unsigned c = in_matrix(ctx, 0, &m);
  if (c == kOk) c = in_whole(ctx, 1, kErrValueIndex, &row);
  if (c == kOk) c = in_whole(ctx, 2, kErrValueIndex, &col);
  if (c == kOk) c = in_whole(ctx, 3, kErrValueIndex, &rows);
  if (c == kOk) c = in_whole(ctx, 4, kErrValueIndex, &cols);
  if (c == kOk) c = block_ok(ctx, *m, row, col, rows, cols);
  return c != kOk ? c : out_matrix(ctx, 0, m->block(row, col, rows, cols));
}

unsigned op_set_sub_matrix(OpContext& ctx) {
  MatrixHold sub;
  Vlong row, col;
  unsigned c = in_matrix(ctx, 1, &sub);
  if (c == kOk) c = in_whole(ctx, 2, kErrValueIndex, &row);
  if (c == kOk) c = in_whole(ctx, 3, kErrValueIndex, &col);
  if (c != kOk) return c;
  return modify(
      ctx,
      [&](Dense& m, const Dense& values) {
        unsigned e = block_ok(ctx, m, row, col, values.rows(), values.cols());
        // The matrix itself fits only at (0, 0), where it is already.
        if (e == kOk && &values != &m) m.block(row, col, values.rows(), values.cols()) = values;
        return e;
      },
      &sub);
}

// ---- arithmetic: each plain form answers a new matrix, each _mod form puts it into input 0 ----

// Computes a result from input 0 (and the other inputs the function reads) and answers it as a new
// matrix (Mod false) or as the new values of input 0 (Mod true).
// A _mod form holds the matrix's lock from reading to writing, so that two _mod calls on one
// matrix from different threads both take effect (the other inputs were read before, so no call
// holds two locks).
// `other` is the hold of the call's other matrix input (null when it has none): `compute` gets its
// values as its second argument (with none, input 0's again). When both inputs name one matrix it
// is read once, at one moment: the plain form computes from the values `other` holds, the _mod
// form from the values under the lock, for both arguments.
template <bool Mod, class F>
unsigned result(OpContext& ctx, const MatrixHold* other, F compute) {
  args::ToolRef<MatrixTool> tool;
  unsigned c = in_tool(ctx, 0, &tool);
  if (c != kOk) return c;
  const bool apart = other && !other->holds(*tool);
  Dense out;
  if (!Mod) {
    const std::shared_ptr<const Dense> a = other && !apart ? other->values() : read_values(*tool);
    c = compute(*a, apart ? **other : *a, &out);
    return c != kOk ? c : out_matrix(ctx, 0, std::move(out));
  }
  std::lock_guard<std::mutex> lock(tool->mu);
  const Dense& a = *tool->data;
  c = compute(a, apart ? **other : a, &out);
  if (c == kOk) c = size_ok(ctx, out.rows(), out.cols());
  if (c == kOk) tool->data = std::make_shared<Dense>(std::move(out));
  return c;
}

unsigned same_size(OpContext& ctx, const Dense& a, const Dense& b) {
  if (a.rows() != b.rows() || a.cols() != b.cols())
    return fail(ctx, kErrParamValue, "the matrices differ in size: " + std::to_string(a.rows()) + " x " +
                                         std::to_string(a.cols()) + " and " + std::to_string(b.rows()) + " x " +
                                         std::to_string(b.cols()));
  return kOk;
}

template <bool Mod, int Sign>
unsigned op_add(OpContext& ctx) {
  MatrixHold b;
  unsigned c = in_matrix(ctx, 1, &b);
  if (c != kOk) return c;
  return result<Mod>(ctx, &b, [&](const Dense& a, const Dense& bv, Dense* out) {
    unsigned e = same_size(ctx, a, bv);
    if (e == kOk) *out = Sign > 0 ? Dense(a + bv) : Dense(a - bv);
    return e;
  });
}

template <bool Mod>
unsigned op_scale(OpContext& ctx) {
  double f;
  unsigned c = in_real(ctx, 1, &f);
  if (c != kOk) return c;
  return result<Mod>(ctx, nullptr, [&](const Dense& a, const Dense&, Dense* out) {
    *out = a * f;
    return static_cast<unsigned>(kOk);
  });
}

template <bool Mod>
unsigned op_transpose(OpContext& ctx) {
  return result<Mod>(ctx, nullptr, [&](const Dense& a, const Dense&, Dense* out) {
    *out = a.transpose();
    return static_cast<unsigned>(kOk);
  });
}

// MultType "AB", "ATB", "ABT", "ATBT": which factors are transposed.
template <bool Mod>
unsigned op_mult(OpContext& ctx) {
  MatrixHold b;
  int type = 0;
  unsigned c = in_matrix(ctx, 1, &b);
  if (c == kOk) c = in_choice(ctx, 2, {"AB", "ATB", "ABT", "ATBT"}, &type);
  if (c != kOk) return c;
  return result<Mod>(ctx, &b, [&](const Dense& a, const Dense& bv, Dense* out) {
    const bool ta = type == 1 || type == 3, tb = type == 2 || type == 3;
    const Eigen::Index inner_a = ta ? a.rows() : a.cols(), inner_b = tb ? bv.cols() : bv.rows();
    if (inner_a != inner_b)
      return fail(ctx, kErrParamValue, "the factors do not fit: " + std::to_string(inner_a) + " columns against " +
                                           std::to_string(inner_b) + " rows");
    const Eigen::Index rows = ta ? a.cols() : a.rows(), cols = tb ? bv.rows() : bv.cols();
    unsigned e = size_ok(ctx, rows, cols);
    if (e != kOk) return e;
    if (ta && tb)
      *out = a.transpose() * bv.transpose();
    else if (ta)
      *out = a.transpose() * bv;
    else if (tb)
      *out = a * bv.transpose();
    else
      *out = a * bv;
    return static_cast<unsigned>(kOk);
  });
}

// ---- inverses, systems, determinants ----

// The relative threshold below which a pivot counts as zero: Epsilon, or kSingular when smaller.
unsigned in_epsilon(OpContext& ctx, int i, double* eps) {
  unsigned c = in_real(ctx, i, eps);
  if (c != kOk) return c;
  if (*eps < 0) return fail(ctx, kErrParamValue, input_name(ctx, i) + " must not be negative");
  *eps = std::max(*eps, kSingular);
  return kOk;
}

// Solves a * x = b for a square a of the given type (0 general, 1 symmetric, 2 positive
// definite, 3 upper, 4 lower triangular); the symmetric types read the lower triangle. A result
// beyond the reals is refused as `what`.
unsigned solve_square(OpContext& ctx, const Dense& a, int type, double eps, const Dense& b, const char* what, Dense* x) {
  const double scale = a.cwiseAbs().maxCoeff();
  if (!(scale > 0)) return fail(ctx, kErrSingular, "the matrix is zero");
  if (type == 0) {
    // Partial pivoting, with the estimated reciprocal condition number as the test of singularity.
    Eigen::PartialPivLU<Dense> lu(a);
    if (!(lu.rcond() > eps)) return fail(ctx, kErrSingular, "the matrix is singular (or its condition exceeds 1 / Epsilon)");
    *x = lu.solve(b);
  } else if (type == 1) {
    // Eigen's solve takes a pivot of subnormal size as zero (a pseudo-inverse, no failure): such a
    // pivot counts as singular here, whatever the scale of the matrix.
    Eigen::LDLT<Dense, Eigen::Lower> ldlt(a);
    const double pivot = ldlt.vectorD().cwiseAbs().minCoeff();
    if (ldlt.info() != Eigen::Success || pivot <= eps * scale || pivot <= std::numeric_limits<double>::min())
      return fail(ctx, kErrSingular, "the symmetric matrix is singular");
    *x = ldlt.solve(b);
  } else if (type == 2) {
    Eigen::LLT<Dense, Eigen::Lower> llt(a);
    if (llt.info() != Eigen::Success) return fail(ctx, kErrSingular, "the matrix is not positive definite");
    *x = llt.solve(b);
  } else {
    if (a.diagonal().cwiseAbs().minCoeff() <= eps * scale) return fail(ctx, kErrSingular, "the triangular matrix is singular");
    *x = type == 3 ? Dense(a.triangularView<Eigen::Upper>().solve(b)) : Dense(a.triangularView<Eigen::Lower>().solve(b));
  }
  return x->allFinite() ? kOk : fail_beyond_reals(ctx, what);
}

template <bool Mod>
unsigned op_invert(OpContext& ctx) {
  int type = 0;
  double eps = 0;
  unsigned c = in_choice(ctx, 1, {"general", "symmetric", "positive_definite", "tridiagonal"}, &type, 3);
  if (c == kOk) c = in_epsilon(ctx, 2, &eps);
  if (c != kOk) return c;
  if (type == 3) return fail(ctx, kErrNotAvailable, input_name(ctx, 1) + " \"tridiagonal\" is not available");
  return result<Mod>(ctx, nullptr, [&](const Dense& a, const Dense&, Dense* out) {
    unsigned e = need_square(ctx, a, 0);
    if (e == kOk) e = solve_square(ctx, a, type, eps, Dense::Identity(a.rows(), a.cols()), "the inverse", out);
    return e;
  });
}

// LHSType "general" (a non-square system with more rows is solved in the least-squares sense),
// "symmetric", "positive_definite", "upper_triangular", "lower_triangular".
unsigned op_solve(OpContext& ctx) {
  MatrixHold a, b;
  int type = 0;
  double eps = 0;
  unsigned c = in_matrix(ctx, 0, &a);
  if (c == kOk)
    c = in_choice(ctx, 1,
                  {"general", "symmetric", "positive_definite", "upper_triangular", "lower_triangular", "tridiagonal"},
                  &type, 5);
  if (c == kOk) c = in_epsilon(ctx, 2, &eps);
  if (c == kOk) c = in_matrix(ctx, 3, &b, &a);  // the same matrix at both inputs is read once
  if (c != kOk) return c;
  if (type == 5) return fail(ctx, kErrNotAvailable, input_name(ctx, 1) + " \"tridiagonal\" is not available");
  if (b->rows() != a->rows())
    return fail(ctx, kErrParamValue, "the right-hand side has " + std::to_string(b->rows()) + " rows, the matrix " +
                                         std::to_string(a->rows()));
  Dense x;
  if (a->rows() == a->cols()) {
    c = solve_square(ctx, *a, type, eps, *b, "the solution", &x);
  } else if (type == 0 && a->rows() > a->cols()) {
    Eigen::ColPivHouseholderQR<Dense> qr(*a);
    qr.setThreshold(eps);
    if (qr.rank() < a->cols()) return fail(ctx, kErrSingular, "the columns of the matrix are linearly dependent");
    x = qr.solve(*b);
    if (!x.allFinite()) return fail_beyond_reals(ctx, "the solution");
  } else {
    return fail(ctx, kErrParamValue, "this type of system needs a square matrix (general: at least as many rows as columns)");
  }
  return c != kOk ? c : out_matrix(ctx, 0, std::move(x));
}

unsigned op_determinant(OpContext& ctx) {
  MatrixHold a;
  int type = 0;
  unsigned c = in_matrix(ctx, 0, &a);
  if (c == kOk) c = in_choice(ctx, 1, {"general", "symmetric", "positive_definite"}, &type);
  if (c == kOk) c = need_square(ctx, *a, 0);
  if (c != kOk) return c;
  double d = 0;
  if (type == 0) {
    d = a->fullPivLu().determinant();
  } else if (type == 1) {
    Dense s = a->selfadjointView<Eigen::Lower>();
    d = s.fullPivLu().determinant();
  } else {
    Eigen::LLT<Dense, Eigen::Lower> llt(*a);
    if (llt.info() != Eigen::Success) return fail(ctx, kErrSingular, "the matrix is not positive definite");
    const double r = llt.matrixL().toDenseMatrix().diagonal().prod();
    d = r * r;
  }
  d += 0.0;
  return out_reals(ctx, 0, &d, 1);
}

unsigned op_norm(OpContext& ctx) {
  MatrixHold a;
  int type = 0;
  unsigned c = in_matrix(ctx, 0, &a);
  if (c == kOk) c = in_choice(ctx, 1, {"frobenius_norm", "infinity_norm", "1-norm", "2-norm"}, &type);
  if (c != kOk) return c;
  double n = 0;
  if (type == 0)
    n = a->norm();
  else if (type == 1)
    n = a->cwiseAbs().rowwise().sum().maxCoeff();
  else if (type == 2)
    n = a->cwiseAbs().colwise().sum().maxCoeff();
  else
    n = Eigen::JacobiSVD<Dense>(*a).singularValues()(0);
  return out_reals(ctx, 0, &n, 1);
}

// ---- decompositions ----

// An output that was not asked for stays empty.
unsigned out_optional(OpContext& ctx, int i, bool wanted, const Dense& m) {
  return wanted ? out_matrix(ctx, i, m) : kOk;
}

// SVDType "full" or "reduced"; ComputeSingularVectors "both", "left", "right", "none". S is the
// column of the min(rows, columns) singular values, largest first.
unsigned op_svd(OpContext& ctx) {
  MatrixHold a;
  int type = 0, which = 0;
  unsigned c = in_matrix(ctx, 0, &a);
  if (c == kOk) c = in_choice(ctx, 1, {"full", "reduced"}, &type);
  if (c == kOk) c = in_choice(ctx, 2, {"both", "left", "right", "none"}, &which);
  if (c != kOk) return c;
  const bool left = which == 0 || which == 1, right = which == 0 || which == 2;
  unsigned options = 0;
  if (left) options |= type == 0 ? Eigen::ComputeFullU : Eigen::ComputeThinU;
  if (right) options |= type == 0 ? Eigen::ComputeFullV : Eigen::ComputeThinV;
  Eigen::JacobiSVD<Eigen::MatrixXd> svd(*a, options);
  c = out_optional(ctx, 0, left, left ? Dense(svd.matrixU()) : Dense());
  if (c == kOk) c = out_matrix(ctx, 1, Dense(svd.singularValues()));
  if (c == kOk) c = out_optional(ctx, 2, right, right ? Dense(svd.matrixV()) : Dense());
  return c;
}

// The lower triangle is read; eigenvalues ascending, eigenvectors as the columns ("true").
unsigned op_eigen_symmetric(OpContext& ctx) {
  MatrixHold a;
  int vectors = 0;
  unsigned c = in_matrix(ctx, 0, &a);
  if (c == kOk) c = in_choice(ctx, 1, {"false", "true"}, &vectors);
  if (c == kOk) c = need_square(ctx, *a, 0);
  if (c != kOk) return c;
  Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(*a, vectors ? Eigen::ComputeEigenvectors : Eigen::EigenvaluesOnly);
  if (es.info() != Eigen::Success) return fail(ctx, kErrSingular, "the eigenvalues did not converge");
  c = out_matrix(ctx, 0, Dense(es.eigenvalues()));
  if (c == kOk) c = out_optional(ctx, 1, vectors != 0, vectors ? Dense(es.eigenvectors()) : Dense());
  return c;
}

// Real and imaginary parts of the eigenvalues (columns) and, with "right", of the eigenvectors.
unsigned op_eigen_general(OpContext& ctx) {
  MatrixHold a;
  int vectors = 0;
  unsigned c = in_matrix(ctx, 0, &a);
  if (c == kOk) c = in_choice(ctx, 1, {"none", "right", "left"}, &vectors, 2);
  if (c == kOk) c = need_square(ctx, *a, 0);
  if (c != kOk) return c;
  if (vectors == 2) return fail(ctx, kErrNotAvailable, input_name(ctx, 1) + " \"left\" is not available");
  Eigen::EigenSolver<Eigen::MatrixXd> es(*a, vectors == 1);
  if (es.info() != Eigen::Success) return fail(ctx, kErrSingular, "the eigenvalues did not converge");
  c = out_matrix(ctx, 0, Dense(es.eigenvalues().real()));
  if (c == kOk) c = out_matrix(ctx, 1, Dense(es.eigenvalues().imag()));
  if (c == kOk && vectors == 1) {
    const Eigen::MatrixXcd v = es.eigenvectors();
    c = out_matrix(ctx, 2, Dense(v.real()));
    if (c == kOk) c = out_matrix(ctx, 3, Dense(v.imag()));
  }
  return c;
}

// ---- serialised form and files ----

// Payload: u8 version 1, u64 rows, u64 columns, rows x columns 64-bit IEEE reals row by row, all
// little-endian.
std::vector<unsigned char> matrix_block(const Dense& m) {
  const size_t n = static_cast<size_t>(m.size());
  const size_t payload = 1 + 16 + 8 * n;
  std::vector<unsigned char> b(V_SERIAL_HEADER + payload);
  serial_header(kSerialKindMatrix, payload, b.data());
  unsigned char* p = b.data() + V_SERIAL_HEADER;
  *p++ = kPayloadVersion;
  p = put_u64(p, static_cast<uint64_t>(m.rows()));
  p = put_u64(p, static_cast<uint64_t>(m.cols()));
  for (size_t k = 0; k < n; ++k) p = put_u64(p, real_bits(m.data()[k]));
  return b;
}

unsigned parse_block(const unsigned char* b, size_t size, Dense* out, std::string* why) {
  SerialHead head;
  const unsigned c = serial_block_read(b, size, &head, why);
  if (c != kOk) return c;
  if (head.kind != kSerialKindMatrix || size < V_SERIAL_HEADER + 17) {
    *why = "the data hold no matrix";
    return kErrSerialData;
  }
  const unsigned char* p = b + V_SERIAL_HEADER;
  const size_t payload = size - V_SERIAL_HEADER;
  const unsigned long long rows = get_u64(p + 1), cols = get_u64(p + 9);
  if (p[0] != kPayloadVersion || rows < 1 || cols < 1 || rows > static_cast<unsigned long long>(kMaxMatrixValues) / cols ||
      payload != 17 + 8 * rows * cols) {
    *why = "unknown version, bad size or truncated values";
    return kErrSerialData;
  }
  Dense m(static_cast<Eigen::Index>(rows), static_cast<Eigen::Index>(cols));
  // Each value as it stands: a matrix may hold infinities and NaN.
  for (size_t k = 0; k < rows * cols; ++k) m.data()[k] = bits_real(get_u64(p + 17 + 8 * k));
  *out = std::move(m);
  return kOk;
}

unsigned op_serialize(OpContext& ctx) {
  MatrixHold m;
  unsigned c = in_matrix(ctx, 0, &m);
  return c != kOk ? c : args::out_item(ctx, 0, matrix_block(*m));
}

unsigned op_deserialize(OpContext& ctx) {
  std::shared_ptr<const SerializedItem> item;
  unsigned c = args::in_item(ctx, 0, &item);
  if (c != kOk) return c;
  Dense m;
  std::string why;
  c = parse_block(item->bytes.data(), item->bytes.size(), &m, &why);
  return c != kOk ? fail(ctx, c, why) : out_matrix(ctx, 0, std::move(m));
}

// FileFormat "binary": the serialised item; "ascii": the numbers of rows and columns, then the
// values row by row, one row a line, each real in the shortest form that reads back exactly
// ("inf", "-inf" and "nan" for values that are not finite). Written through the core's one writer.
unsigned op_write(OpContext& ctx) {
  MatrixHold m;
  int format = 0;
  std::string name;
  unsigned c = in_matrix(ctx, 0, &m);
  if (c == kOk) c = in_choice(ctx, 1, {"binary", "ascii"}, &format);
  if (c == kOk) c = in_string(ctx, 2, &name);
  if (c != kOk) return c;
  std::vector<unsigned char> bytes;
  if (format == 0) {
    bytes = matrix_block(*m);
  } else {
    const std::string head = std::to_string(m->rows()) + ' ' + std::to_string(m->cols()) + '\n';
    bytes.assign(head.begin(), head.end());
    bytes.reserve(bytes.size() + 25 * static_cast<size_t>(m->size()));
    char text[32];
    for (Eigen::Index r = 0; r < m->rows(); ++r)
      for (Eigen::Index k = 0; k < m->cols(); ++k) {
        char* end = std::to_chars(text, text + sizeof text - 1, (*m)(r, k)).ptr;
        *end++ = k + 1 == m->cols() ? '\n' : ' ';
        bytes.insert(bytes.end(), text, end);
      }
  }
  bool at_open = false;
  const int error = write_whole_file(name, bytes.data(), bytes.size(), &at_open);
  return error == 0 ? kOk : fail(ctx, kErrFileIO, write_failure(name, error, at_open));
}

// The next word of a text (white space before it skipped); false at the end.
bool next_word(const char** p, const char* end, const char** word, const char** word_end) {
  auto space = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f'; };
  while (*p < end && space(**p)) ++*p;
  if (*p == end) return false;
  *word = *p;
  while (*p < end && !space(**p)) ++*p;
  *word_end = *p;
  return true;
}

// Reads either form through the core's one reader; the text form must hold exactly rows x columns
// numbers.
unsigned op_read(OpContext& ctx) {
  std::string name;
  unsigned c = in_string(ctx, 0, &name);
  if (c != kOk) return c;
  std::vector<unsigned char> bytes;
  std::string why;
  if ((c = read_whole_file(name, &bytes, &why)) != kOk) return fail(ctx, c, why);
  Dense m;
  if (serial_magic_at(bytes.data(), bytes.size())) {
    c = parse_block(bytes.data(), bytes.size(), &m, &why);
    if (c != kOk) return fail(ctx, c, name + ": " + why);
    return out_matrix(ctx, 0, std::move(m));
  }
  const char* p = reinterpret_cast<const char*>(bytes.data());
  const char* const end = p + bytes.size();
  const char *w = nullptr, *e = nullptr;
  long long rows = 0, cols = 0;
  if (!next_word(&p, end, &w, &e) || !parse_number_word(w, e, &rows) || !next_word(&p, end, &w, &e) ||
      !parse_number_word(w, e, &cols) || rows < 1 || cols < 1 || rows > kMaxMatrixValues / cols)
    return fail(ctx, kErrSerialData, name + ": no valid matrix size at the start");
  // Each value takes at least two bytes (a digit and a separator): a size the file cannot hold is
  // refused before anything is allocated for it.
  if (static_cast<unsigned long long>(rows * cols) > bytes.size() / 2 + 1)
    return fail(ctx, kErrSerialData, name + ": the file is too short for a " + std::to_string(rows) + " x " +
                                         std::to_string(cols) + " matrix");
  m.resize(rows, cols);
  for (long long k = 0; k < rows * cols; ++k) {
    double v;
    if (!next_word(&p, end, &w, &e) || !parse_number_word(w, e, &v))
      return fail(ctx, kErrSerialData, name + ": value " + std::to_string(k) + " is missing or not a number");
    m(k / cols, k % cols) = v;
  }
  if (next_word(&p, end, &w, &e)) return fail(ctx, kErrSerialData, name + ": more values than rows x columns");
  return out_matrix(ctx, 0, std::move(m));
}

}  // namespace

void register_matrix_ops() {
  register_op(vop::kDeserializeMatrix, op_deserialize);
  register_op(vop::kSerializeMatrix, op_serialize);
  register_op(vop::kReadMatrix, op_read);
  register_op(vop::kWriteMatrix, op_write);
  register_op(vop::kSvdMatrix, op_svd);
  register_op(vop::kEigenvaluesGeneralMatrix, op_eigen_general);
  register_op(vop::kEigenvaluesSymmetricMatrix, op_eigen_symmetric);
  register_op(vop::kSolveMatrix, op_solve);
  register_op(vop::kDeterminantMatrix, op_determinant);
  register_op(vop::kInvertMatrixMod, op_invert<true>);
  register_op(vop::kInvertMatrix, op_invert<false>);
  register_op(vop::kTransposeMatrixMod, op_transpose<true>);
  register_op(vop::kTransposeMatrix, op_transpose<false>);
  register_op(vop::kNormMatrix, op_norm);
  register_op(vop::kScaleMatrixMod, op_scale<true>);
  register_op(vop::kScaleMatrix, op_scale<false>);
  register_op(vop::kSubMatrixMod, op_add<true, -1>);
  register_op(vop::kSubMatrix, op_add<false, -1>);
  register_op(vop::kAddMatrixMod, op_add<true, 1>);
  register_op(vop::kAddMatrix, op_add<false, 1>);
  register_op(vop::kMultMatrixMod, op_mult<true>);
  register_op(vop::kMultMatrix, op_mult<false>);
  register_op(vop::kGetSizeMatrix, op_get_size_matrix);
  register_op(vop::kCopyMatrix, op_copy_matrix);
  register_op(vop::kSetSubMatrix, op_set_sub_matrix);
  register_op(vop::kGetSubMatrix, op_get_sub_matrix);
  register_op(vop::kSetFullMatrix, op_set_full_matrix);
  register_op(vop::kGetFullMatrix, op_get_full_matrix);
  register_op(vop::kSetValueMatrix, op_set_value_matrix);
  register_op(vop::kGetValueMatrix, op_get_value_matrix);
  register_op(vop::kClearMatrix, op_clear_matrix);
  register_op(vop::kCreateMatrix, op_create_matrix);
}

}  // namespace math
}  // namespace vcore
