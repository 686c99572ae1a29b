// ops_math_funct.cpp: sampled 1D functions. A function is the tuple [n, x_0 .. x_(n-1),
// y_0 .. y_(n-1)] with n >= 1 and the x values strictly ascending; between two samples it is
// linear. Rules: docs/geometry.md, "1D functions".
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "math.h"

namespace vcore {
namespace math {
namespace {

struct Funct {
  std::vector<double> x, y;
};

unsigned ascending(OpContext& ctx, const std::vector<double>& x, const char* what) {
  for (size_t k = 1; k < x.size(); ++k)
    if (!(x[k] > x[k - 1]))
      return fail(ctx, kErrParamValue, std::string(what) + ": the x values must ascend strictly (value " +
                                           std::to_string(k) + ")");
  return kOk;
}

unsigned in_funct(OpContext& ctx, int i, const char* what, Funct* f) {
  Numbers v;
  unsigned c = in_numbers(ctx, i, what, &v);
  if (c != kOk) return c;
  const double n = v.n ? v[0] : 0;
  if (v.n < 3 || n != std::floor(n) || n < 1 || v.n != 2 * static_cast<size_t>(n) + 1)
    return fail(ctx, kErrLengths, std::string(what) + " is no 1D function: [n, n x values, n y values] expected, got " +
                                      std::to_string(v.n) + " values");
  const size_t m = static_cast<size_t>(n);
  f->x.assign(v.v + 1, v.v + 1 + m);
  f->y.assign(v.v + 1 + m, v.v + 1 + 2 * m);
  return ascending(ctx, f->x, what);
}

unsigned out_funct(OpContext& ctx, int i, const Funct& f) {
  std::vector<double> v;
  v.reserve(2 * f.x.size() + 1);
  v.push_back(static_cast<double>(f.x.size()));
  v.insert(v.end(), f.x.begin(), f.x.end());
  v.insert(v.end(), f.y.begin(), f.y.end());
  return out_reals(ctx, i, v.data(), v.size());
}

unsigned op_create_array(OpContext& ctx) {
  Numbers y;
  unsigned c = in_numbers(ctx, 0, "YValues", &y);
  if (c != kOk) return c;
  if (y.n == 0) return fail(ctx, kErrEmptyTuple, "YValues: at least one value needed");
  Funct f;
  for (size_t k = 0; k < y.n; ++k) {
    f.x.push_back(static_cast<double>(k));
    f.y.push_back(y[k]);
  }
  return out_funct(ctx, 0, f);
}

unsigned op_create_pairs(OpContext& ctx) {
  Numbers x, y;
  unsigned c = in_numbers(ctx, 0, "XValues", &x);
  if (c == kOk) c = in_numbers(ctx, 1, "YValues", &y);
  if (c != kOk) return c;
  if (x.n != y.n)
    return fail(ctx, kErrLengths, "XValues has " + std::to_string(x.n) + " values, YValues " + std::to_string(y.n));
  if (x.n == 0) return fail(ctx, kErrEmptyTuple, "at least one pair needed");
  Funct f;
  f.x.assign(x.v, x.v + x.n);
  f.y.assign(y.v, y.v + y.n);
  c = ascending(ctx, f.x, "XValues");
  return c != kOk ? c : out_funct(ctx, 0, f);
}

unsigned op_to_pairs(OpContext& ctx) {
  Funct f;
  unsigned c = in_funct(ctx, 0, "Function", &f);
  if (c == kOk) c = out_reals(ctx, 0, f.x.data(), f.x.size());
  if (c == kOk) c = out_reals(ctx, 1, f.y.data(), f.y.size());
  return c;
}

// Border modes outside [x_0, x_(n-1)].
enum Border { kConstant, kZero, kMirror, kCyclic, kError };

unsigned in_border(OpContext& ctx, int i, int* border) {
  return in_choice(ctx, i, "Border", {"constant", "zero", "mirror", "cyclic", "error"}, border);
}

// The value at x: linear between the neighbouring samples; outside the range by the border mode.
// Answers false for kError outside the range.
bool value_at(const Funct& f, double x, int border, double* y) {
  const double lo = f.x.front(), hi = f.x.back(), len = hi - lo;
  if (x < lo || x > hi) {
    if (border == kError) return false;
    if (border == kZero) {
      *y = 0;
      return true;
    }
    if (len > 0 && border == kCyclic) {
      x = lo + std::fmod(x - lo, len);
      if (x < lo) x += len;
    } else if (len > 0 && border == kMirror) {
      double t = std::fmod(x - lo, 2 * len);
      if (t < 0) t += 2 * len;
      x = t <= len ? lo + t : lo + 2 * len - t;
    } else {
      x = x < lo ? lo : hi;
    }
  }
  const auto it = std::upper_bound(f.x.begin(), f.x.end(), x);
  if (it == f.x.begin()) {
    *y = f.y.front();
    return true;
  }
  const size_t k = static_cast<size_t>(it - f.x.begin()) - 1;
  if (k + 1 >= f.x.size()) {
    *y = f.y.back();
    return true;
  }
  const double t = (x - f.x[k]) / (f.x[k + 1] - f.x[k]);
  *y = f.y[k] + t * (f.y[k + 1] - f.y[k]);
  return true;
}

unsigned op_get_y_value(OpContext& ctx) {
  Funct f;
  Numbers x;
  int border = 0;
  unsigned c = in_funct(ctx, 0, "Function", &f);
  if (c == kOk) c = in_numbers(ctx, 1, "X", &x);
  if (c == kOk) c = in_border(ctx, 2, &border);
  if (c != kOk) return c;
  std::vector<double> y(x.n);
  for (size_t k = 0; k < x.n; ++k)
    if (!value_at(f, x[k], border, &y[k]))
      return fail(ctx, kErrParamValue, "X value " + std::to_string(k) + " lies outside the function");
  return out_reals(ctx, 0, y.data(), y.size());
}

// Function1 after Function2, sampled at the x values of Function2.
unsigned op_compose(OpContext& ctx) {
  Funct f, g;
  int border = 0;
  unsigned c = in_funct(ctx, 0, "Function1", &f);
  if (c == kOk) c = in_funct(ctx, 1, "Function2", &g);
  if (c == kOk) c = in_border(ctx, 2, &border);
  if (c != kOk) return c;
  Funct h;
  h.x = g.x;
  h.y.resize(g.y.size());
  for (size_t k = 0; k < g.y.size(); ++k)
    if (!value_at(f, g.y[k], border, &h.y[k]))
      return fail(ctx, kErrParamValue, "a value of Function2 lies outside Function1");
  return out_funct(ctx, 0, h);
}

unsigned op_scale_y(OpContext& ctx) {
  Funct f;
  double mult, add;
  unsigned c = in_funct(ctx, 0, "Function", &f);
  if (c == kOk) c = in_real(ctx, 1, "Mult", &mult);
  if (c == kOk) c = in_real(ctx, 2, "Add", &add);
  if (c != kOk) return c;
  for (double& y : f.y) y = y * mult + add;
  return out_funct(ctx, 0, f);
}

// The inverse of a strictly monotonic function: the pairs (y, x), in ascending y.
unsigned op_invert(OpContext& ctx) {
  Funct f;
  unsigned c = in_funct(ctx, 0, "Function", &f);
  if (c != kOk) return c;
  Funct g{f.y, f.x};
  if (g.x.size() > 1 && g.x.front() > g.x.back()) {
    std::reverse(g.x.begin(), g.x.end());
    std::reverse(g.y.begin(), g.y.end());
  }
  for (size_t k = 1; k < g.x.size(); ++k)
    if (!(g.x[k] > g.x[k - 1])) return fail(ctx, kErrParamValue, "the function is not strictly monotonic");
  return out_funct(ctx, 0, g);
}

// The areas above and below the x axis (both answered as non-negative numbers), of the linear
// segments, split exactly where a segment crosses zero.
unsigned op_integrate(OpContext& ctx) {
  Funct f;
  unsigned c = in_funct(ctx, 0, "Function", &f);
  if (c != kOk) return c;
  double pos = 0, neg = 0;
  for (size_t k = 0; k + 1 < f.x.size(); ++k) {
    const double w = f.x[k + 1] - f.x[k], a = f.y[k], b = f.y[k + 1];
    if ((a >= 0) == (b >= 0)) {
      (a >= 0 ? pos : neg) += w * std::fabs(a + b) / 2;
    } else {
      const double t = a / (a - b);  // where the segment crosses zero
      (a >= 0 ? pos : neg) += t * w * std::fabs(a) / 2;
      (b >= 0 ? pos : neg) += (1 - t) * w * std::fabs(b) / 2;
    }
  }
  c = out_reals(ctx, 0, &pos, 1);
  return c == kOk ? out_reals(ctx, 1, &neg, 1) : c;
}

// Each y_i becomes the mean of the samples weighted by exp(-(x_i - x_j)^2 / (2 sigma^2)), sigma in
// units of x, over the samples within 4 sigma; the weights are normalised, so the ends keep their
// level.
unsigned op_smooth_gauss(OpContext& ctx) {
  Funct f;
  double sigma;
  unsigned c = in_funct(ctx, 0, "Function", &f);
  if (c == kOk) c = in_real(ctx, 1, "Sigma", &sigma);
  if (c != kOk) return c;
  if (!(sigma > 0)) return fail(ctx, kErrParamValue, "Sigma must be positive");
  Funct g = f;
  for (size_t i = 0; i < f.x.size(); ++i) {
    const auto first = std::lower_bound(f.x.begin(), f.x.end(), f.x[i] - 4 * sigma);
    double sum = 0, weights = 0;
    for (auto it = first; it != f.x.end() && *it <= f.x[i] + 4 * sigma; ++it) {
      const double d = (*it - f.x[i]) / sigma, w = std::exp(-0.5 * d * d);
      sum += w * f.y[static_cast<size_t>(it - f.x.begin())];
      weights += w;
    }
    g.y[i] = sum / weights;
  }
  return out_funct(ctx, 0, g);
}

}  // namespace

void register_funct_ops() {
  register_op(vop::kComposeFunct1d, op_compose);
  register_op(vop::kInvertFunct1d, op_invert);
  register_op(vop::kScaleYFunct1d, op_scale_y);
  register_op(vop::kGetYValueFunct1d, op_get_y_value);
  register_op(vop::kFunct1dToPairs, op_to_pairs);
  register_op(vop::kSmoothFunct1dGauss, op_smooth_gauss);
  register_op(vop::kIntegrateFunct1d, op_integrate);
  register_op(vop::kCreateFunct1dArray, op_create_array);
  register_op(vop::kCreateFunct1dPairs, op_create_pairs);
}

}  // namespace math
}  // namespace vcore
