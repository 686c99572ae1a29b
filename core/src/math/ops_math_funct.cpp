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

unsigned ascending(OpContext& ctx, const std::vector<double>& x, const std::string& what) {
  for (size_t k = 1; k < x.size(); ++k)
    if (!(x[k] > x[k - 1]))
      return fail(ctx, kErrParamValue, std::string(what) + ": the x values must ascend strictly (value " +
                                           std::to_string(k) + ")");
  return kOk;
}

unsigned in_funct(OpContext& ctx, int i, Funct* f) {
  Numbers v;
  unsigned c = in_numbers(ctx, i, &v);
  if (c != kOk) return c;
  const double n = v.n ? v[0] : 0;
  // The count is compared as a real first: a count beyond the values (1e300) is never converted.
  if (v.n < 3 || n != std::floor(n) || n < 1 || !(n <= static_cast<double>(v.n)) || v.n != 2 * static_cast<size_t>(n) + 1)
    return fail(ctx, kErrLengths, input_name(ctx, i) + " is no 1D function: [n, n x values, n y values] expected, got " +
                                      std::to_string(v.n) + " values");
  const size_t m = static_cast<size_t>(n);
  f->x.assign(v.v + 1, v.v + 1 + m);
  f->y.assign(v.v + 1 + m, v.v + 1 + 2 * m);
  return ascending(ctx, f->x, input_name(ctx, i));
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
  unsigned c = in_numbers(ctx, 0, &y);
  if (c != kOk) return c;
  if (y.n == 0) return fail(ctx, kErrEmptyTuple, input_name(ctx, 0) + ": at least one value needed");
  Funct f;
  for (size_t k = 0; k < y.n; ++k) {
    f.x.push_back(static_cast<double>(k));
    f.y.push_back(y[k]);
  }
  return out_funct(ctx, 0, f);
}

unsigned op_create_pairs(OpContext& ctx) {
  Numbers x, y;
  unsigned c = in_numbers(ctx, 0, &x);
  if (c == kOk) c = in_numbers(ctx, 1, &y);
  if (c != kOk) return c;
  if (x.n != y.n)
    return fail(ctx, kErrLengths, input_name(ctx, 0) + " has " + std::to_string(x.n) + " values, " + input_name(ctx, 1) + " " + std::to_string(y.n));
  if (x.n == 0) return fail(ctx, kErrEmptyTuple, "at least one pair needed");
  Funct f;
  f.x.assign(x.v, x.v + x.n);
  f.y.assign(y.v, y.v + y.n);
  c = ascending(ctx, f.x, input_name(ctx, 0));
  return c != kOk ? c : out_funct(ctx, 0, f);
}

unsigned op_to_pairs(OpContext& ctx) {
  Funct f;
  unsigned c = in_funct(ctx, 0, &f);
  if (c == kOk) c = out_reals(ctx, 0, f.x.data(), f.x.size());
  if (c == kOk) c = out_reals(ctx, 1, f.y.data(), f.y.size());
  return c;
}

// Border modes outside [x_0, x_(n-1)].
enum Border { kConstant, kZero, kMirror, kCyclic, kError };

unsigned in_border(OpContext& ctx, int i, int* border) {
  return in_choice(ctx, i, {"constant", "zero", "mirror", "cyclic", "error"}, border);
}

// Every value of a function is finite, but differences and sums of two can pass the largest real
// (x from -1e308 to 1e308 spans 2e308). Where one would, the arithmetic below runs on the values
// scaled down by a power of two, exact for values that large, so that a result that is finite is
// computed as such.

// (a - b) / (c - b) for b <= a <= c, b < c: how far a lies on the way from b to c.
double fraction(double a, double b, double c) {
  const double span = c - b;
  return std::isfinite(span) ? (a - b) / span : (a / 2 - b / 2) / (c / 2 - b / 2);
}

// The value a fraction t in [0, 1] of the way from y0 to y1: y0 + t (y1 - y0), or
// (1 - t) y0 + t y1 where the difference passes the largest real; kept between y0 and y1, so that
// no rounding carries it beyond them.
double between(double y0, double y1, double t) {
  const double d = y1 - y0;
  const double y = std::isfinite(d) ? y0 + t * d : (1 - t) * y0 + t * y1;
  return std::min(std::max(y, std::min(y0, y1)), std::max(y0, y1));
}

// (x1 - x0) m for x0 < x1: a width beyond the largest real is taken as twice the width of the halves.
double width_times(double x0, double x1, double m) {
  const double w = x1 - x0;
  return std::isfinite(w) ? w * m : (x1 / 2 - x0 / 2) * m * 2;
}

// x outside [lo, hi] (lo < hi) folded into it by the cyclic rule (period hi - lo) or the mirror rule
// (x reflected at the ends). Where the doubled period or the distance from lo passes the largest
// real, the values are scaled by 1/4 first and the result back.
double fold(double x, double lo, double hi, bool mirror) {
  const double s = std::isfinite(2 * (hi - lo)) && std::isfinite(x - lo) ? 1 : 0.25;
  const double l = lo * s, v = x * s, len = hi * s - l;
  double r;
  if (mirror) {
    double t = std::fmod(v - l, 2 * len);
    if (t < 0) t += 2 * len;
    r = t <= len ? l + t : l + 2 * len - t;
  } else {
    r = l + std::fmod(v - l, len);
    if (r < l) r += len;
  }
  return std::min(std::max(r / s, lo), hi);
}

// The value at x: linear between the neighbouring samples; outside the range by the border mode.
// Answers false for kError outside the range.
bool value_at(const Funct& f, double x, int border, double* y) {
  const double lo = f.x.front(), hi = f.x.back();
  if (x < lo || x > hi) {
    if (border == kError) return false;
    if (border == kZero) {
      *y = 0;
      return true;
    }
    if (lo < hi && (border == kCyclic || border == kMirror))
      x = fold(x, lo, hi, border == kMirror);
    else
      x = x < lo ? lo : hi;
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
  *y = between(f.y[k], f.y[k + 1], fraction(x, f.x[k], f.x[k + 1]));
  return true;
}

unsigned op_get_y_value(OpContext& ctx) {
  Funct f;
  Numbers x;
  int border = 0;
  unsigned c = in_funct(ctx, 0, &f);
  if (c == kOk) c = in_numbers(ctx, 1, &x);
  if (c == kOk) c = in_border(ctx, 2, &border);
  if (c != kOk) return c;
  std::vector<double> y(x.n);
  for (size_t k = 0; k < x.n; ++k)
    if (!value_at(f, x[k], border, &y[k]))
      return fail(ctx, kErrParamValue, input_name(ctx, 1) + " value " + std::to_string(k) + " lies outside " + input_name(ctx, 0));
  return out_reals(ctx, 0, y.data(), y.size());
}

// Function1 after Function2, sampled at the x values of Function2.
unsigned op_compose(OpContext& ctx) {
  Funct f, g;
  int border = 0;
  unsigned c = in_funct(ctx, 0, &f);
  if (c == kOk) c = in_funct(ctx, 1, &g);
  if (c == kOk) c = in_border(ctx, 2, &border);
  if (c != kOk) return c;
  Funct h;
  h.x = g.x;
  h.y.resize(g.y.size());
  for (size_t k = 0; k < g.y.size(); ++k)
    if (!value_at(f, g.y[k], border, &h.y[k]))
      return fail(ctx, kErrParamValue, "a value of " + input_name(ctx, 1) + " lies outside " + input_name(ctx, 0));
  return out_funct(ctx, 0, h);
}

unsigned op_scale_y(OpContext& ctx) {
  Funct f;
  double mult, add;
  unsigned c = in_funct(ctx, 0, &f);
  if (c == kOk) c = in_real(ctx, 1, &mult);
  if (c == kOk) c = in_real(ctx, 2, &add);
  if (c != kOk) return c;
  // One rounding of the exact y * Mult + Add: a product beyond the largest real that Add brings back
  // stays finite; a result beyond it is refused.
  for (double& y : f.y) {
    y = std::fma(y, mult, add);
    if (!std::isfinite(y)) return fail(ctx, kErrParamValue, "a scaled y value lies beyond the range of reals");
  }
  return out_funct(ctx, 0, f);
}

// The inverse of a strictly monotonic function: the pairs (y, x), in ascending y.
unsigned op_invert(OpContext& ctx) {
  Funct f;
  unsigned c = in_funct(ctx, 0, &f);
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
  unsigned c = in_funct(ctx, 0, &f);
  if (c != kOk) return c;
  // Each segment's area is its width times its mean height, neither taken from a sum that passes
  // the largest real; the sums hold non-negative terms only, so they pass it only where the exact
  // area does.
  double pos = 0, neg = 0;
  for (size_t k = 0; k + 1 < f.x.size(); ++k) {
    const double x0 = f.x[k], x1 = f.x[k + 1], a = f.y[k], b = f.y[k + 1];
    if ((a >= 0) == (b >= 0)) {
      const double sum = a + b;
      (a >= 0 ? pos : neg) += width_times(x0, x1, std::fabs(std::isfinite(sum) ? sum / 2 : a / 2 + b / 2));
    } else {
      const double t = fraction(0, a < b ? a : b, a < b ? b : a), at = a < b ? t : 1 - t;  // where it crosses zero
      (a >= 0 ? pos : neg) += width_times(x0, x1, at * std::fabs(a) / 2);
      (b >= 0 ? pos : neg) += width_times(x0, x1, (1 - at) * std::fabs(b) / 2);
    }
  }
  if (!std::isfinite(pos) || !std::isfinite(neg))
    return fail(ctx, kErrParamValue, std::string("the area ") + (std::isfinite(pos) ? "below" : "above") +
                                         " the x axis lies beyond the range of reals");
  c = out_reals(ctx, 0, &pos, 1);
  return c == kOk ? out_reals(ctx, 1, &neg, 1) : c;
}

// Each y_i becomes the mean of the samples weighted by exp(-(x_i - x_j)^2 / (2 sigma^2)), sigma in
// units of x, over the samples within 4 sigma; the weights are normalised, so the ends keep their
// level.
//
// The window of sample i is [lo_i, hi_i): the samples with x_i - 4 sigma <= x_j <= x_i + 4 sigma.
// Both ends move forward with i. While the windows hold few samples (on average at most
// kDirectPerSample) every weight is summed directly; with wider windows (a sigma of many sample
// spacings) the sums come from series expansions of boxes of width sigma, so that the time stays
// linear in the samples whatever sigma is.
constexpr size_t kDirectPerSample = 64;
// Terms of the series exp(a b) = sum (a b)^k / k!: |a b| <= 4.5 * 0.5 within a window, where the
// 32nd term is below 1e-24 of the sum.
constexpr int kTerms = 32;

struct Windows {
  std::vector<size_t> lo, hi;
};

// The windows of all samples, and the number of weights they hold together.
size_t gauss_windows(const Funct& f, double sigma, Windows* w) {
  const size_t n = f.x.size();
  w->lo.resize(n);
  w->hi.resize(n);
  size_t lo = 0, hi = 0, total = 0;
  for (size_t i = 0; i < n; ++i) {
    const double a = f.x[i] - 4 * sigma, b = f.x[i] + 4 * sigma;
    while (lo < n && f.x[lo] < a) ++lo;
    if (hi < lo) hi = lo;
    while (hi < n && f.x[hi] <= b) ++hi;
    w->lo[i] = lo;
    w->hi[i] = hi;
    total += hi - lo;
  }
  return total;
}

void smooth_direct(const Funct& f, double sigma, const Windows& win, std::vector<double>* y) {
  for (size_t i = 0; i < f.x.size(); ++i) {
    double sum = 0, weights = 0;
    for (size_t j = win.lo[i]; j < win.hi[i]; ++j) {
      const double d = (f.x[j] - f.x[i]) / sigma, w = std::exp(-0.5 * d * d);
      sum += w * f.y[j];
      weights += w;
    }
    (*y)[i] = sum / weights;
  }
}

// The moments of a run of samples about a box centre c: M_k = sum_j g_j b_j^k / k! with
// b_j = (x_j - c) / sigma and g_j = exp(-b_j^2 / 2), once weighted by y_j (sum) and once not.
// A sample x_i then receives sum_j y_j exp(-(x_i - x_j)^2 / (2 sigma^2)) =
// exp(-a^2 / 2) sum_k a^k M_k with a = (x_i - c) / sigma.
struct Moments {
  double sum[kTerms] = {}, weights[kTerms] = {};
  void add(double b, double y, double sign) {
    double t = sign * std::exp(-0.5 * b * b);
    for (int k = 0; k < kTerms; ++k) {
      sum[k] += t * y;
      weights[k] += t;
      t *= b / (k + 1);
    }
  }
  void add(const Moments& m, double sign) {
    for (int k = 0; k < kTerms; ++k) {
      sum[k] += sign * m.sum[k];
      weights[k] += sign * m.weights[k];
    }
  }
};

struct Box {
  size_t first, end;  // its samples
  double centre;
  Moments all;
};

void smooth_expanded(const Funct& f, double sigma, const Windows& win, std::vector<double>* y) {
  const size_t n = f.x.size();
  // Boxes of consecutive samples spanning at most sigma, the centre half a sigma after the first.
  std::vector<Box> boxes;
  std::vector<size_t> box_of(n);
  for (size_t j = 0; j < n;) {
    Box b;
    b.first = j;
    b.centre = f.x[j] + sigma / 2;
    const double last = f.x[j] + sigma;
    while (j < n && f.x[j] <= last) {
      b.all.add((f.x[j] - b.centre) / sigma, f.y[j], 1);
      box_of[j] = boxes.size();
      ++j;
    }
    b.end = j;
    boxes.push_back(b);
  }
  // Moments of the samples of box(lo) before lo, and of box(hi - 1) up to hi - 1; both ends only
  // move forward, so every sample enters each prefix once.
  Moments before_lo, upto_hi;
  size_t lo_box = 0, lo_at = 0, hi_box = 0, hi_at = 0;
  for (size_t i = 0; i < n; ++i) {
    const size_t lo = win.lo[i], hi = win.hi[i];  // hi > lo: the window holds sample i
    if (box_of[lo] != lo_box) {
      lo_box = box_of[lo];
      lo_at = boxes[lo_box].first;
      before_lo = Moments();
    }
    for (; lo_at < lo; ++lo_at) before_lo.add((f.x[lo_at] - boxes[lo_box].centre) / sigma, f.y[lo_at], 1);
    if (box_of[hi - 1] != hi_box) {
      hi_box = box_of[hi - 1];
      hi_at = boxes[hi_box].first;
      upto_hi = Moments();
    }
    for (; hi_at < hi; ++hi_at) upto_hi.add((f.x[hi_at] - boxes[hi_box].centre) / sigma, f.y[hi_at], 1);
    // Whole boxes from box(lo) to box(hi - 1), less what lies before lo and after hi - 1.
    double sum = 0, weights = 0;
    for (size_t b = lo_box; b <= hi_box; ++b) {
      Moments m;
      const Moments* use = &boxes[b].all;
      if (b == lo_box || b == hi_box) {
        m = b == hi_box ? upto_hi : boxes[b].all;
        if (b == lo_box) m.add(before_lo, -1);
        use = &m;
      }
      const double a = (f.x[i] - boxes[b].centre) / sigma;
      double s = 0, w = 0, p = 1;
      for (int k = 0; k < kTerms; ++k) {
        s += p * use->sum[k];
        w += p * use->weights[k];
        p *= a;
      }
      const double g = std::exp(-0.5 * a * a);
      sum += g * s;
      weights += g * w;
    }
    (*y)[i] = sum / weights;
  }
}

unsigned op_smooth_gauss(OpContext& ctx) {
  Funct f;
  double sigma;
  unsigned c = in_funct(ctx, 0, &f);
  if (c == kOk) c = in_real(ctx, 1, &sigma);
  if (c != kOk) return c;
  if (!(sigma > 0)) return fail(ctx, kErrParamValue, input_name(ctx, 1) + " must be positive");
  // The weights see x only through (x_i - x_j) / Sigma: where x or Sigma come near the largest real,
  // both are scaled down by 16 together, so that no window end, box centre or difference passes it.
  // The sums of a window hold up to n weighted y values (the series terms up to 64 times the largest):
  // where they could pass the largest real, y is scaled down by a power of two and the means back.
  // Both scalings are exact but for values of subnormal size.
  Funct g = f, work = f;
  const double far = std::max({std::fabs(f.x.front()), std::fabs(f.x.back()), sigma});
  if (far > 0x1p1018) {
    for (double& x : work.x) x /= 16;
    sigma /= 16;
  }
  const auto [lowest, highest] = std::minmax_element(f.y.begin(), f.y.end());
  const double big = std::max(std::fabs(*lowest), std::fabs(*highest));
  const int shift = big > 0 ? std::max(0, std::ilogb(big) + std::ilogb(static_cast<double>(f.y.size())) - 1010) : 0;
  for (double& y : work.y) y = std::ldexp(y, -shift);
  Windows win;
  if (gauss_windows(work, sigma, &win) <= kDirectPerSample * f.x.size())
    smooth_direct(work, sigma, win, &g.y);
  else
    smooth_expanded(work, sigma, win, &g.y);
  for (double& y : g.y) y = std::min(std::max(std::ldexp(y, shift), *lowest), *highest);
  return out_funct(ctx, 0, g);
}

// The function with every y value negated (0 stays +0).
unsigned op_negate(OpContext& ctx) {
  Funct f;
  unsigned c = in_funct(ctx, 0, &f);
  if (c != kOk) return c;
  for (double& y : f.y) y = 0.0 - y;
  return out_funct(ctx, 0, f);
}

}  // namespace

void register_funct_ops() {
  register_op(vop::kComposeFunct1d, op_compose);
  register_op(vop::kInvertFunct1d, op_invert);
  register_op(vop::kScaleYFunct1d, op_scale_y);
  register_op(vop::kGetYValueFunct1d, op_get_y_value);
  register_op(vop::kFunct1dToPairs, op_to_pairs);
  register_op(vop::kSmoothFunct1dGauss, op_smooth_gauss);
  register_op(vop::kNegateFunct1d, op_negate);
  register_op(vop::kIntegrateFunct1d, op_integrate);
  register_op(vop::kCreateFunct1dArray, op_create_array);
  register_op(vop::kCreateFunct1dPairs, op_create_pairs);
}

}  // namespace math
}  // namespace vcore
