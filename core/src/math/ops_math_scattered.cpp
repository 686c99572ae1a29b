// ops_math_scattered.cpp: interpolation of values given at scattered points (rows, columns) by the
// nearest point or by inverse-distance weighting; the other methods are not available. Rules:
// docs/geometry.md, "Scattered data".
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "math.h"
#include "runtime/clear_tools.h"
#include "runtime/operators.h"
#include "runtime/payloads.h"
#include "runtime/tool_args.h"
#include "semantic_types.h"

namespace vcore {
namespace math {
namespace {

constexpr size_t kMaxPoints = size_t(1) << 24;

// Immutable once made, so calls on other threads need no lock.
struct Interpolator : HandlePayload {
  bool nearest = true;
  std::vector<double> rows, cols, values;
  bool large_values = false;  // some |value| > 1e300
};

// create_scattered_data_interpolator(Method, Rows, Columns, Values, GenParamName, GenParamValue):
// "nearest_neighbor" or "inverse_distance_weighting" (weights 1 / d^2); no generic parameters.
unsigned op_create(OpContext& ctx) {
  int method = 0;
  unsigned c = in_choice(ctx, 0, {"nearest_neighbor", "inverse_distance_weighting", "thin_plate_splines"}, &method, 2);
  if (c != kOk) return c;
  if (method == 2) return fail(ctx, kErrNotAvailable, input_name(ctx, 0) + " \"thin_plate_splines\" is not available");
  Numbers r, col, v;
  c = in_numbers(ctx, 1, &r);
  if (c == kOk) c = in_numbers(ctx, 2, &col);
  if (c == kOk) c = in_numbers(ctx, 3, &v);
  if (c == kOk) c = args::no_gen_params(ctx, 4, 5);
  if (c != kOk) return c;
  if ((c = same_lengths(ctx, 1, {r.n, col.n, v.n})) != kOk) return c;
  if (r.n == 0) return fail(ctx, kErrEmptyTuple, "at least one point needed");
  if (r.n > kMaxPoints) return fail(ctx, kErrParamValue, "too many points");
  auto ip = std::make_shared<Interpolator>();
  ip->nearest = method == 0;
  ip->rows.assign(r.v, r.v + r.n);
  ip->cols.assign(col.v, col.v + col.n);
  ip->values.assign(v.v, v.v + v.n);
  for (double x : ip->values) ip->large_values = ip->large_values || std::fabs(x) > 1e300;
  _Vhandle* h = handle_create_with(vsem::kScatteredDataInterpolator, std::move(ip));
  if (!h) return fail(ctx, kErrNoMemory, "cannot create the interpolator");
  return args::out_handle(ctx, 0, h);
}

// Nearest: the value of the nearest point (the first of equally near ones). Weighted: the mean of
// all values weighted by 1 / d^2; at a point itself its value.
//
// The weights are taken relative to the nearest point, (d_min / d)^2 in (0, 1], so they neither
// overflow near a point (d = 1e-161 has d^2 below the smallest real) nor all vanish far from the
// points (d = 1e200 has d^2 beyond the largest). Distances are computed without forming squares
// when the squares leave the normal reals, and at a quarter of the scale when the coordinates'
// differences themselves overflow. Values beyond 1e300 are summed scaled down by 2^-24, which no
// sum of up to 2^24 weighted values can overflow.
double interpolate(const Interpolator& ip, double r, double c, std::vector<double>& dist) {
  const size_t n = ip.rows.size();
  // First pass: the squared distances where all of them are normal reals (the common case).
  dist.resize(n);
  bool squares = true;
  for (size_t k = 0; k < n && squares; ++k) {
    const double dr = ip.rows[k] - r, dc = ip.cols[k] - c, d2 = dr * dr + dc * dc;
    squares = d2 <= 1e300 && (d2 >= 1e-300 || (dr == 0 && dc == 0));
    dist[k] = d2;
  }
  if (!squares) {
    bool quarter = false;
    for (int pass = 0; pass < 2; ++pass) {
      bool finite = true;
      for (size_t k = 0; k < n; ++k) {
        dist[k] = quarter ? std::hypot(0.25 * ip.rows[k] - 0.25 * r, 0.25 * ip.cols[k] - 0.25 * c)
                          : std::hypot(ip.rows[k] - r, ip.cols[k] - c);
        finite = finite && std::isfinite(dist[k]);
      }
      if (finite || quarter) break;
      quarter = true;
    }
  }
  size_t best = 0;
  double best_d = std::numeric_limits<double>::infinity();
  for (size_t k = 0; k < n; ++k)
    if (dist[k] < best_d) {
      best_d = dist[k];
      best = k;
    }
  if (ip.nearest || best_d == 0) return ip.values[best];
  const double scale = ip.large_values ? 0x1p-24 : 1.0;
  double sum = 0, weights = 0;
  for (size_t k = 0; k < n; ++k) {
    double w = best_d / dist[k];  // 0 for a distance beyond the reals
    if (!squares) w *= w;
    sum += ip.values[k] * scale * w;
    weights += w;
  }
  return sum / weights / scale;
}

unsigned op_interpolate(OpContext& ctx) {
  ToolRef<Interpolator> ip;
  unsigned c = ip.read(ctx, 0, vsem::kScatteredDataInterpolator);
  Numbers r, col;
  if (c == kOk) c = in_numbers(ctx, 1, &r);
  if (c == kOk) c = in_numbers(ctx, 2, &col);
  if (c != kOk) return c;
  if ((c = same_lengths(ctx, 1, {r.n, col.n})) != kOk) return c;
  std::vector<double> out(r.n), dist;
  for (size_t k = 0; k < r.n; ++k) out[k] = interpolate(*ip, r[k], col[k], dist);
  return out_reals(ctx, 0, out.data(), out.size());
}

unsigned op_clear(OpContext& ctx) { return clear_tools(ctx, vsem::kScatteredDataInterpolator); }

}  // namespace

void register_scattered_ops() {
  register_op(vop::kClearScatteredDataInterpolator, op_clear);
  register_op(vop::kInterpolateScatteredData, op_interpolate);
  register_op(vop::kCreateScatteredDataInterpolator, op_create);
}

}  // namespace math
}  // namespace vcore
