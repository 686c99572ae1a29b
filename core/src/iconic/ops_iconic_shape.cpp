// ops_iconic_shape.cpp: shape features and shape transformations of regions and contours:
// shape_trans, select_shape, smallest_rectangle1, smallest_circle, area_center_xld and
// smallest_rectangle1_xld.
//
// Geometry is taken at the pixel centres: the convex hull and the smallest circle enclose the
// centres of a region's pixels, distances run from centre to centre.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "iconic.h"
#include "iconic_shape.h"

namespace vcore {
namespace iconic {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct IPoint {
  int64_t r, c;
};

int64_t cross(const IPoint& o, const IPoint& a, const IPoint& b) {
  return (a.r - o.r) * (b.c - o.c) - (a.c - o.c) * (b.r - o.r);
}

// The corners of the convex hull of the pixel centres of a non-empty region, in order (one point
// for a single pixel, two for pixels on one line).
std::vector<IPoint> hull(const Runs& runs) {
  // Only the first and the last pixel of each row can be corners; they come sorted by row, column.
  std::vector<IPoint> pts;
  for (size_t k = 0; k < runs.size();) {
    size_t e = k;
    while (e + 1 < runs.size() && runs[e + 1].row == runs[k].row) ++e;
    pts.push_back(IPoint{runs[k].row, runs[k].cb});
    if (runs[e].ce != runs[k].cb) pts.push_back(IPoint{runs[k].row, runs[e].ce});
    k = e + 1;
  }
  if (pts.size() < 3) return pts;
  std::vector<IPoint> h(2 * pts.size());
  size_t n = 0;
  for (const IPoint& p : pts) {  // one chain
    while (n >= 2 && cross(h[n - 2], h[n - 1], p) <= 0) --n;
    h[n++] = p;
  }
  const size_t lower = n + 1;
  for (size_t k = pts.size() - 1; k-- > 0;) {  // the other chain, back to the first point
    while (n >= lower && cross(h[n - 2], h[n - 1], pts[k]) <= 0) --n;
    h[n++] = pts[k];
  }
  h.resize(n - 1);
  return h;
}

int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
int64_t ceil_div(int64_t a, int64_t b) { return -floor_div(-a, b); }

// The pixels whose centres lie inside or on the convex hull of the region's pixel centres.
Runs convex(const Runs& runs) {
  if (runs.empty()) return runs;
  const std::vector<IPoint> h = hull(runs);
  int64_t r1 = h[0].r, r2 = h[0].r;
  for (const IPoint& p : h) {
    r1 = std::min(r1, p.r);
    r2 = std::max(r2, p.r);
  }
  const size_t rows = static_cast<size_t>(r2 - r1 + 1);
  std::vector<int64_t> left(rows, std::numeric_limits<int64_t>::max()), right(rows, std::numeric_limits<int64_t>::min());
  // A row meets the hull in one chord; its pixels run from the smallest to the largest crossing.
  for (size_t k = 0; k < h.size(); ++k) {
    IPoint p = h[k], q = h[(k + 1) % h.size()];
    if (p.r > q.r) std::swap(p, q);
    if (p.r == q.r) {
      const size_t y = static_cast<size_t>(p.r - r1);
      left[y] = std::min({left[y], p.c, q.c});
      right[y] = std::max({right[y], p.c, q.c});
      continue;
    }
    const int64_t den = q.r - p.r;
    for (int64_t y = p.r; y <= q.r; ++y) {
      const int64_t num = p.c * den + (y - p.r) * (q.c - p.c);
      const size_t i = static_cast<size_t>(y - r1);
      left[i] = std::min(left[i], ceil_div(num, den));
      right[i] = std::max(right[i], floor_div(num, den));
    }
  }
  Runs out;
  out.reserve(rows);
  for (size_t i = 0; i < rows; ++i)
    if (left[i] <= right[i])
      out.push_back(Run{static_cast<int32_t>(r1 + static_cast<int64_t>(i)), static_cast<int32_t>(left[i]),
                        static_cast<int32_t>(right[i])});
  return out;
}

struct Circle {
  double r, c, radius;
};

bool covers(const Circle& k, const IPoint& p) {
  return std::hypot(static_cast<double>(p.r) - k.r, static_cast<double>(p.c) - k.c) <= k.radius + 1e-9 * std::max(1.0, k.radius);
}

Circle circle2(const IPoint& a, const IPoint& b) {
  const double r = (static_cast<double>(a.r) + static_cast<double>(b.r)) / 2;
  const double c = (static_cast<double>(a.c) + static_cast<double>(b.c)) / 2;
  return Circle{r, c, std::hypot(static_cast<double>(a.r) - r, static_cast<double>(a.c) - c)};
}

Circle circle3(const IPoint& a, const IPoint& b, const IPoint& p) {
  // Circumcircle in coordinates relative to a (exact integer determinant).
  const double br = static_cast<double>(b.r - a.r), bc = static_cast<double>(b.c - a.c);
  const double pr = static_cast<double>(p.r - a.r), pc = static_cast<double>(p.c - a.c);
  const double d = 2 * static_cast<double>(cross(a, b, p));
  if (d == 0) {  // collinear: the circle of the two points farthest apart
    Circle best = circle2(a, b);
    for (const Circle& k : {circle2(a, p), circle2(b, p)})
      if (k.radius > best.radius) best = k;
    return best;
  }
  const double b2 = br * br + bc * bc, p2 = pr * pr + pc * pc;
  const double ur = (pc * b2 - bc * p2) / d, uc = (br * p2 - pr * b2) / d;
  return Circle{static_cast<double>(a.r) + ur, static_cast<double>(a.c) + uc, std::hypot(ur, uc)};
}

// The smallest circle around the pixel centres (Welzl's method on the hull corners, in an order
// shuffled by a fixed generator so that results repeat).
Circle smallest_circle(const Runs& runs) {
  if (runs.empty()) return Circle{0, 0, 0};
  std::vector<IPoint> p = hull(runs);
  uint64_t state = 0x9e3779b97f4a7c15ull;
  for (size_t k = p.size(); k > 1; --k) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    std::swap(p[k - 1], p[static_cast<size_t>((state >> 33) % k)]);
  }
  Circle best{static_cast<double>(p[0].r), static_cast<double>(p[0].c), 0};
  for (size_t i = 1; i < p.size(); ++i) {
    if (covers(best, p[i])) continue;
    best = Circle{static_cast<double>(p[i].r), static_cast<double>(p[i].c), 0};
    for (size_t j = 0; j < i; ++j) {
      if (covers(best, p[j])) continue;
      best = circle2(p[i], p[j]);
      for (size_t k = 0; k < j; ++k)
        if (!covers(best, p[k])) best = circle3(p[i], p[j], p[k]);
    }
  }
  return best;
}

// The pixels whose centres lie within the circle (with the tolerance of covers()).
Runs circle_pixels(const Circle& k) {
  Runs out;
  const double rad = k.radius + 1e-9 * std::max(1.0, k.radius);
  for (int64_t y = static_cast<int64_t>(std::ceil(k.r - rad)); y <= static_cast<int64_t>(std::floor(k.r + rad)); ++y) {
    const double dr = static_cast<double>(y) - k.r;
    const double w = std::sqrt(std::max(0.0, rad * rad - dr * dr));
    const double cb = std::ceil(k.c - w), ce = std::floor(k.c + w);
    if (cb <= ce) out.push_back(Run{static_cast<int32_t>(y), static_cast<int32_t>(cb), static_cast<int32_t>(ce)});
  }
  return out;
}

unsigned op_shape_trans(OpContext& ctx) {
  std::vector<RegionPtr> regions;
  int type;  // 0 convex, 1 rectangle1, 2 outer_circle
  unsigned c = in_regions(ctx, 1, &regions);
  if (c == kOk) c = in_choice(ctx, 0, {"convex", "rectangle1", "outer_circle"}, &type);
  if (c != kOk) return c;
  ObjectList out;
  out.reserve(regions.size());
  for (const RegionPtr& reg : regions) {
    const Runs& in = reg->runs();
    Runs runs;
    if (in.empty()) {
      // an empty region keeps its empty shape
    } else if (type == 0) {
      runs = convex(in);
    } else if (type == 1) {
      int32_t r1, c1, r2, c2;
      bounding_box(in, &r1, &c1, &r2, &c2);
      runs = rectangle(r1, c1, r2, c2);
    } else {
      const Circle k = smallest_circle(in);
      if (!(std::fabs(k.r) + k.radius <= kMaxCoord && std::fabs(k.c) + k.radius <= kMaxCoord))
        return fail(ctx, kErrImageSize, "the outer circle leaves the coordinate range");
      // The union keeps every pixel of the region even where rounding put a centre just outside.
      runs = combine(circle_pixels(k), in, SetOp::Union);
    }
    RegionPtr r;
    c = new_region(ctx, std::move(runs), &r);
    if (c != kOk) return c;
    out.push_back(std::move(r));
  }
  return out_objects(ctx, 1, std::move(out));
}

// ---- features ----

// Length of the outer border of one 8-connected component: the closed path through the centres
// of its border pixels, steps of 1 along rows and columns and sqrt(2) diagonally. A component is
// traced on a mask of its bounding box.
unsigned outer_length(OpContext& ctx, const Runs& part, double* len) {
  *len = 0;
  int32_t r1, c1, r2, c2;
  bounding_box(part, &r1, &c1, &r2, &c2);
  const int64_t h = static_cast<int64_t>(r2) - r1 + 1, w = static_cast<int64_t>(c2) - c1 + 1;
  if ((h + 2) * (w + 2) > kMaxPixels)
    return fail(ctx, kErrImageSize, "a component's bounding box is too large to trace its contour");
  const int64_t mw = w + 2;
  std::vector<uint8_t> mask(static_cast<size_t>((h + 2) * mw), 0);
  for (const Run& r : part) {
    const int64_t base = (static_cast<int64_t>(r.row) - r1 + 1) * mw + 1 - c1;
    std::fill(mask.begin() + base + r.cb, mask.begin() + base + r.ce + 1, uint8_t(1));
  }
  // Directions counter-clockwise on the screen, from east; odd ones are diagonal.
  const int64_t dr[8] = {0, -1, -1, -1, 0, 1, 1, 1}, dc[8] = {1, 1, 0, -1, -1, -1, 0, 1};
  auto at = [&](int64_t r, int64_t c) { return mask[static_cast<size_t>(r * mw + c)] != 0; };
  const int64_t r0 = 1, col0 = static_cast<int64_t>(part.front().cb) - c1 + 1;  // first pixel: top, leftmost
  int64_t r = r0, c = col0, pr = -1, pc = -1, r1st = -1, c1st = -1;
  int dir = 7;
  const double diag = std::sqrt(2.0);
  const int64_t max_steps = 4 * (h + 2) * (w + 2);  // a border pixel is entered at most four times
  for (int64_t steps = 0; steps < max_steps; ++steps) {
    const int start = dir % 2 == 0 ? (dir + 7) % 8 : (dir + 6) % 8;
    int d = -1;
    for (int i = 0; i < 8 && d < 0; ++i)
      if (at(r + dr[(start + i) % 8], c + dc[(start + i) % 8])) d = (start + i) % 8;
    if (d < 0) return kOk;  // a single pixel
    pr = r;
    pc = c;
    r += dr[d];
    c += dc[d];
    dir = d;
    if (steps == 0) {
      r1st = r;
      c1st = c;
    } else if (pr == r0 && pc == col0 && r == r1st && c == c1st) {
      return kOk;  // the first step again: the border is closed
    }
    *len += d % 2 ? diag : 1.0;
  }
  return kOk;
}

// The features of one region that select_shape may ask for, computed when first asked.
class Features {
 public:
  Features(OpContext& ctx, const Runs& runs) : ctx_(ctx), runs_(runs) {}

  unsigned get(const std::string& name, double* v) {
    if (name == "area" || name == "row" || name == "column") {
      moments();
      *v = name == "area" ? area_ : name == "row" ? row_ : col_;
    } else if (name == "width" || name == "height") {
      int32_t r1 = 0, c1 = 0, r2 = -1, c2 = -1;
      if (!runs_.empty()) bounding_box(runs_, &r1, &c1, &r2, &c2);
      *v = name == "width" ? static_cast<double>(c2) - c1 + 1 : static_cast<double>(r2) - r1 + 1;
    } else if (name == "circularity") {
      *v = circularity();
    } else {  // compactness
      unsigned c = compactness(v);
      if (c != kOk) return c;
    }
    return kOk;
  }

 private:
  void moments() {
    if (have_moments_) return;
    have_moments_ = true;
    double sr = 0, sc = 0;
    for (const Run& r : runs_) {
      const double len = static_cast<double>(r.ce) - r.cb + 1;
      area_ += len;
      sr += static_cast<double>(r.row) * len;
      sc += (static_cast<double>(r.cb) + static_cast<double>(r.ce)) * 0.5 * len;
    }
    if (area_ > 0) {
      row_ = sr / area_;
      col_ = sc / area_;
    }
  }

  // area / (pi * d^2) with d the largest distance from the centre to a pixel centre, at most 1.
  double circularity() {
    moments();
    if (area_ == 0) return 0;
    double d2 = 0;
    for (const Run& r : runs_)
      for (int32_t col : {r.cb, r.ce}) {
        const double a = static_cast<double>(r.row) - row_, b = static_cast<double>(col) - col_;
        d2 = std::max(d2, a * a + b * b);
      }
    return d2 == 0 ? 1.0 : std::min(1.0, area_ / (kPi * d2));
  }

  // length^2 / (4 pi area) with the length of the outer borders of the components.
  unsigned compactness(double* v) {
    moments();
    *v = 0;
    if (area_ == 0) return kOk;
    double len = 0;
    for (const Runs& part : components(runs_)) {
      double l;
      unsigned c = outer_length(ctx_, part, &l);
      if (c != kOk) return c;
      len += l;
    }
    *v = len * len / (4 * kPi * area_);
    return kOk;
  }

  OpContext& ctx_;
  const Runs& runs_;
  bool have_moments_ = false;
  double area_ = 0, row_ = 0, col_ = 0;
};

// The features computed here, then the accepted ones this core does not select by, each what one
// of the catalogue's region operators answers (roundness, eccentricity, elliptic_axis, convexity,
// rectangularity, contlength, euler_number): they answer "not available", and the refusal of a
// misspelt feature names them apart. Made when the core loads (a function-local static's guard,
// held by a thread at a fork, would make a forked child wait for ever).
const std::vector<const char*> kKnown = {
    "area", "row", "column", "width", "height", "circularity", "compactness",
    "roundness", "anisometry", "bulkiness", "structure_factor", "ra", "rb", "phi",
    "convexity", "rectangularity", "contlength", "euler_number"};
constexpr size_t kComputed = 7;

unsigned op_select_shape(OpContext& ctx) {
  std::vector<RegionPtr> regions;
  std::vector<int> features;  // indices into kKnown
  int operation;              // 0 and, 1 or
  std::vector<double> lo, hi;
  unsigned c = in_regions(ctx, 1, &regions);
  if (c == kOk) c = in_choices(ctx, 0, kKnown, &features, kComputed);
  if (c == kOk) c = in_choice(ctx, 1, {"and", "or"}, &operation);
  if (c == kOk) c = in_reals(ctx, 2, &lo);
  if (c == kOk) c = in_reals(ctx, 3, &hi);
  if (c != kOk) return c;
  for (int k : features)
    if (static_cast<size_t>(k) >= kComputed)
      return fail(ctx, kErrNotAvailable,
                  input_name(ctx, 0) + " \"" + kKnown[static_cast<size_t>(k)] + "\" is not available");
  if (features.empty()) return fail_input(ctx, kErrLengths, 0, ": at least one feature expected");
  if (lo.size() != features.size() || hi.size() != features.size())
    return fail_input(ctx, kErrLengths, 2, "and " + input_name(ctx, 3) + " need one value per feature (" +
                                                 std::to_string(features.size()) + ")");
  const bool all = operation == 0;
  ObjectList out;
  for (const RegionPtr& reg : regions) {
    Features f(ctx, reg->runs());
    bool keep = all;
    for (size_t k = 0; k < features.size(); ++k) {
      double v;
      c = f.get(kKnown[static_cast<size_t>(features[k])], &v);
      if (c != kOk) return c;
      const bool in = v >= lo[k] && v <= hi[k];
      if (all && !in) {
        keep = false;
        break;
      }
      if (!all && in) {
        keep = true;
        break;
      }
    }
    if (keep) out.push_back(reg);
  }
  return out_objects(ctx, 1, std::move(out));
}

unsigned put(OpContext& ctx, int i, const std::vector<Vlong>& v) { return out_longs(ctx, i, v); }
unsigned put(OpContext& ctx, int i, const std::vector<double>& v) { return out_reals(ctx, i, v); }

// Outputs Row1, Column1, Row2, Column2 per object; box(object, b) fills b for an object with
// pixels or points and leaves the empty rectangle 0, 0, -1, -1 for an empty one.
template <class T, class Obj, class BoxFn>
unsigned boxes_out(OpContext& ctx, const std::vector<Obj>& objects, BoxFn box) {
  std::vector<T> v[4];
  for (const Obj& o : objects) {
    T b[4] = {0, 0, -1, -1};
    box(*o, b);
    for (int i = 0; i < 4; ++i) v[i].push_back(b[i]);
  }
  unsigned c = kOk;
  for (int i = 0; i < 4 && c == kOk; ++i) c = put(ctx, i, v[i]);
  return c;
}

unsigned op_smallest_rectangle1(OpContext& ctx) {
  std::vector<RegionPtr> regions;
  unsigned c = in_regions(ctx, 1, &regions);
  if (c != kOk) return c;
  return boxes_out<Vlong>(ctx, regions, [](const Region& reg, Vlong* b) {
    if (reg.runs().empty()) return;
    int32_t r1, c1, r2, c2;
    bounding_box(reg.runs(), &r1, &c1, &r2, &c2);
    b[0] = r1;
    b[1] = c1;
    b[2] = r2;
    b[3] = c2;
  });
}

unsigned op_smallest_circle(OpContext& ctx) {
  std::vector<RegionPtr> regions;
  unsigned c = in_regions(ctx, 1, &regions);
  if (c != kOk) return c;
  std::vector<double> v[3];
  for (const RegionPtr& reg : regions) {
    const Circle k = smallest_circle(reg->runs());
    v[0].push_back(k.r);
    v[1].push_back(k.c);
    v[2].push_back(k.radius);
  }
  for (int i = 0; i < 3 && c == kOk; ++i) c = out_reals(ctx, i, v[i]);
  return c;
}

// ---- contours ----

unsigned op_area_center_xld(OpContext& ctx) {
  std::vector<XldPtr> xlds;
  unsigned c = in_xlds(ctx, 1, &xlds);
  if (c != kOk) return c;
  std::vector<double> area, rows, cols;
  std::vector<std::string> order;
  for (const XldPtr& x : xlds) {
    std::vector<Point> p = x->points();
    // The contour is closed from its last point to its first; a repeated first point adds nothing.
    if (p.size() > 1 && p.back().row == p.front().row && p.back().col == p.front().col) p.pop_back();
    double a2 = 0, sr = 0, sc = 0;
    const double r0 = p.empty() ? 0 : p[0].row, c0 = p.empty() ? 0 : p[0].col;  // relative, for precision
    for (size_t k = 0; p.size() >= 3 && k < p.size(); ++k) {
      const double ri = p[k].row - r0, ci = p[k].col - c0;
      const double rj = p[(k + 1) % p.size()].row - r0, cj = p[(k + 1) % p.size()].col - c0;
      const double cr = ri * cj - ci * rj;
      a2 += cr;
      sr += (ri + rj) * cr;
      sc += (ci + cj) * cr;
    }
    if (a2 != 0) {
      area.push_back(std::fabs(a2) / 2);
      rows.push_back(r0 + sr / (3 * a2));
      cols.push_back(c0 + sc / (3 * a2));
    } else {
      // No enclosed area: the mean of the points stands for the centre.
      double mr = 0, mc = 0;
      for (const Point& q : p) {
        mr += q.row;
        mc += q.col;
      }
      area.push_back(0);
      rows.push_back(p.empty() ? 0 : mr / static_cast<double>(p.size()));
      cols.push_back(p.empty() ? 0 : mc / static_cast<double>(p.size()));
    }
    // Counter-clockwise as seen on the screen (rows growing downwards) is the positive order.
    order.push_back(a2 < 0 ? "negative" : "positive");
  }
  c = out_reals(ctx, 0, area);
  if (c == kOk) c = out_reals(ctx, 1, rows);
  if (c == kOk) c = out_reals(ctx, 2, cols);
  if (c == kOk) c = out_strings(ctx, 3, order);
  return c;
}

unsigned op_smallest_rectangle1_xld(OpContext& ctx) {
  std::vector<XldPtr> xlds;
  unsigned c = in_xlds(ctx, 1, &xlds);
  if (c != kOk) return c;
  return boxes_out<double>(ctx, xlds, [](const Xld& x, double* b) {
    const auto& p = x.points();
    if (p.empty()) return;
    b[0] = b[2] = p[0].row;
    b[1] = b[3] = p[0].col;
    for (const Point& q : p) {
      b[0] = std::min(b[0], q.row);
      b[1] = std::min(b[1], q.col);
      b[2] = std::max(b[2], q.row);
      b[3] = std::max(b[3], q.col);
    }
  });
}

}  // namespace

void register_shape_ops() {
  register_op(vop::kShapeTrans, op_shape_trans);
  register_op(vop::kSmallestRectangle1Xld, op_smallest_rectangle1_xld);
  register_op(vop::kAreaCenterXld, op_area_center_xld);
  register_op(vop::kSmallestRectangle1, op_smallest_rectangle1);
  register_op(vop::kSmallestCircle, op_smallest_circle);
  register_op(vop::kSelectShape, op_select_shape);
}

}  // namespace iconic
}  // namespace vcore
