// ops_iconic_region.cpp: region algebra on runs in normal form and the region operators:
// gen_rectangle1, gen_circle, gen_empty_region, gen_region_points, get_region_points, area_center,
// union1, union2, intersection, difference, complement, connection, transpose_region, zoom_region,
// and the pixels of affine_trans_region (whose matrix the mathematics family reads).
//
// A region is a list of runs sorted by row and column in which no two runs of a row overlap or
// touch; every operation keeps that form, so equality of regions is equality of their runs.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "iconic.h"

namespace vcore {
namespace iconic {

int64_t Region::area() const {
  int64_t a = 0;
  for (const Run& r : runs_) a += static_cast<int64_t>(r.ce) - r.cb + 1;
  return a;
}

void normalize(Runs* runs) {
  Runs& v = *runs;
  if (v.empty()) return;
  std::sort(v.begin(), v.end(), [](const Run& a, const Run& b) { return a.row != b.row ? a.row < b.row : a.cb < b.cb; });
  size_t out = 0;
  for (size_t n = 1; n < v.size(); ++n) {
    Run& cur = v[out];
    const Run& r = v[n];
    if (r.row == cur.row && static_cast<int64_t>(r.cb) <= static_cast<int64_t>(cur.ce) + 1) {
      cur.ce = std::max(cur.ce, r.ce);
    } else {
      v[++out] = r;
    }
  }
  v.resize(out + 1);
}

namespace {

// Appends a run to out, merging with the last run when they touch (inputs come in column order).
inline void append(Runs& out, int32_t row, int32_t cb, int32_t ce) {
  if (!out.empty() && out.back().row == row && static_cast<int64_t>(cb) <= static_cast<int64_t>(out.back().ce) + 1) {
    out.back().ce = std::max(out.back().ce, ce);
    return;
  }
  out.push_back(Run{row, cb, ce});
}

// One row of a set operation: runs a[0..na) and b[0..nb) of the same row.
void combine_row(const Run* a, size_t na, const Run* b, size_t nb, SetOp op, Runs& out) {
  const int32_t row = na ? a[0].row : b[0].row;
  if (op == SetOp::Union) {
    size_t i = 0, j = 0;
    while (i < na || j < nb) {
      const Run& r = (j >= nb || (i < na && a[i].cb <= b[j].cb)) ? a[i++] : b[j++];
      append(out, row, r.cb, r.ce);
    }
    return;
  }
  if (op == SetOp::Intersection) {
    size_t i = 0, j = 0;
    while (i < na && j < nb) {
      const int32_t lo = std::max(a[i].cb, b[j].cb);
      const int32_t hi = std::min(a[i].ce, b[j].ce);
      if (lo <= hi) out.push_back(Run{row, lo, hi});
      if (a[i].ce < b[j].ce)
        ++i;
      else
        ++j;
    }
    return;
  }
  // Difference: each run of a minus the runs of b.
  size_t j = 0;
  for (size_t i = 0; i < na; ++i) {
    int64_t cb = a[i].cb;
    const int64_t ce = a[i].ce;
    while (j < nb && b[j].ce < cb) ++j;
    size_t k = j;
    while (cb <= ce && k < nb && b[k].cb <= ce) {
      if (b[k].cb > cb) out.push_back(Run{row, static_cast<int32_t>(cb), b[k].cb - 1});
      cb = std::max<int64_t>(cb, static_cast<int64_t>(b[k].ce) + 1);
      if (b[k].ce <= ce) ++k;
      else break;
    }
    if (cb <= ce) out.push_back(Run{row, static_cast<int32_t>(cb), static_cast<int32_t>(ce)});
  }
}

}  // namespace

Runs combine(const Runs& a, const Runs& b, SetOp op) {
  Runs out;
  out.reserve(op == SetOp::Intersection ? std::min(a.size(), b.size()) : a.size() + (op == SetOp::Union ? b.size() : 0));
  size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    int32_t row;
    if (i >= a.size())
      row = b[j].row;
    else if (j >= b.size())
      row = a[i].row;
    else
      row = std::min(a[i].row, b[j].row);
    size_t i1 = i, j1 = j;
    while (i1 < a.size() && a[i1].row == row) ++i1;
    while (j1 < b.size() && b[j1].row == row) ++j1;
    const size_t na = i1 - i, nb = j1 - j;
    if (op == SetOp::Union) {
      if (na || nb) combine_row(a.data() + i, na, b.data() + j, nb, op, out);
    } else if (op == SetOp::Intersection) {
      if (na && nb) combine_row(a.data() + i, na, b.data() + j, nb, op, out);
    } else if (na) {
      combine_row(a.data() + i, na, b.data() + j, nb, op, out);
    }
    i = i1;
    j = j1;
  }
  return out;
}

RegionPtr intersect_domains(const RegionPtr& a, const RegionPtr& b) {
  if (a == b || a->runs() == b->runs()) return a;
  return make_object<Region>(combine(a->runs(), b->runs(), SetOp::Intersection));
}

Runs rectangle(int32_t r1, int32_t c1, int32_t r2, int32_t c2) {
  Runs out;
  if (r1 > r2 || c1 > c2) return out;
  out.reserve(static_cast<size_t>(static_cast<int64_t>(r2) - r1 + 1));
  for (int64_t r = r1; r <= r2; ++r) out.push_back(Run{static_cast<int32_t>(r), c1, c2});
  return out;
}

Runs clip(const Runs& runs, int32_t width, int32_t height) {
  Runs out;
  out.reserve(runs.size());
  for (const Run& r : runs) {
    if (r.row < 0 || r.row >= height || r.ce < 0 || r.cb >= width) continue;
    out.push_back(Run{r.row, std::max(r.cb, 0), std::min(r.ce, width - 1)});
  }
  return out;
}

void bounding_box(const Runs& runs, int32_t* r1, int32_t* c1, int32_t* r2, int32_t* c2) {
  *r1 = runs.front().row;
  *r2 = runs.back().row;
  *c1 = runs.front().cb;
  *c2 = runs.front().ce;
  for (const Run& r : runs) {
    *c1 = std::min(*c1, r.cb);
    *c2 = std::max(*c2, r.ce);
  }
}

std::vector<Runs> components(const Runs& runs) {
  const size_t n = runs.size();
  std::vector<uint32_t> parent(n);
  std::iota(parent.begin(), parent.end(), 0u);
  auto find = [&parent](uint32_t x) {
    while (parent[x] != x) {
      parent[x] = parent[parent[x]];
      x = parent[x];
    }
    return x;
  };
  // Runs of consecutive rows touch in the 8-neighbourhood when their column ranges, widened by
  // one, overlap. Roots stay the smallest index, so a component's root is its first run.
  size_t prev = 0, prev_end = 0, cur = 0;
  while (cur < n) {
    size_t cur_end = cur;
    while (cur_end < n && runs[cur_end].row == runs[cur].row) ++cur_end;
    if (prev < prev_end && runs[prev].row + 1 == runs[cur].row) {
      size_t p = prev;
      for (size_t k = cur; k < cur_end; ++k) {
        while (p < prev_end && static_cast<int64_t>(runs[p].ce) + 1 < runs[k].cb) ++p;
        for (size_t q = p; q < prev_end && static_cast<int64_t>(runs[q].cb) <= static_cast<int64_t>(runs[k].ce) + 1; ++q) {
          uint32_t a = find(static_cast<uint32_t>(q)), b = find(static_cast<uint32_t>(k));
          if (a != b) parent[std::max(a, b)] = std::min(a, b);
        }
      }
    }
    prev = cur;
    prev_end = cur_end;
    cur = cur_end;
  }
  std::vector<Runs> out;
  std::vector<uint32_t> slot(n, UINT32_MAX);
  for (size_t k = 0; k < n; ++k) {
    uint32_t root = find(static_cast<uint32_t>(k));
    if (slot[root] == UINT32_MAX) {
      slot[root] = static_cast<uint32_t>(out.size());
      out.emplace_back();
    }
    out[slot[root]].push_back(runs[k]);
  }
  return out;
}

Runs margin(const Runs& runs) {
  Runs inner, up, down;
  inner.reserve(runs.size());
  for (const Run& r : runs)
    if (r.ce - r.cb >= 2) inner.push_back(Run{r.row, r.cb + 1, r.ce - 1});
  up.reserve(runs.size());
  down.reserve(runs.size());
  for (const Run& r : runs) {
    up.push_back(Run{r.row + 1, r.cb, r.ce});    // row r holds the runs of row r - 1
    down.push_back(Run{r.row - 1, r.cb, r.ce});  // row r holds the runs of row r + 1
  }
  Runs eroded = combine(combine(inner, up, SetOp::Intersection), down, SetOp::Intersection);
  return combine(runs, eroded, SetOp::Difference);
}

namespace {

bool coord_ok(double v) { return std::isfinite(v) && std::fabs(v) <= kMaxCoord; }
int32_t round_coord(double v) { return static_cast<int32_t>(std::floor(v + 0.5)); }

// Reads control inputs 0..n-1 as parallel tuples of equal length (at least one value) of finite
// numbers.
unsigned parallel_reals(OpContext& ctx, int n, std::vector<std::vector<double>>* out) {
  out->clear();
  for (int i = 0; i < n; ++i) {
    out->emplace_back();
    unsigned c = in_reals(ctx, i, &out->back());
    if (c != kOk) return c;
    if (out->back().size() != out->front().size())
      return fail_input(ctx, kErrLengths, i, "has " + std::to_string(out->back().size()) + " values, " +
                                                 std::to_string(out->front().size()) + " expected");
  }
  if (out->front().empty()) return fail(ctx, kErrLengths, "at least one value expected");
  return kOk;
}

unsigned op_gen_rectangle1(OpContext& ctx) {
  std::vector<std::vector<double>> v;
  unsigned c = parallel_reals(ctx, 4, &v);
  if (c != kOk) return c;
  ObjectList out;
  for (size_t n = 0; n < v[0].size(); ++n) {
    for (int k = 0; k < 4; ++k)
      if (!coord_ok(v[static_cast<size_t>(k)][n])) return fail(ctx, kErrImageSize, "corner outside the coordinate range");
    const int32_t r1 = round_coord(v[0][n]), c1 = round_coord(v[1][n]);
    const int32_t r2 = round_coord(v[2][n]), c2 = round_coord(v[3][n]);
    if (r1 > r2 || c1 > c2)
      return fail_input(ctx, kErrParamValue, 0, "must not exceed " + input_name(ctx, 2) + " and " +
                                                    input_name(ctx, 1) + " must not exceed " + input_name(ctx, 3));
    RegionPtr r;
    c = new_region(ctx, rectangle(r1, c1, r2, c2), &r);
    if (c != kOk) return c;
    out.push_back(std::move(r));
  }
  return out_objects(ctx, 1, std::move(out));
}

// The columns c with (c - col)^2 + dr^2 <= radius^2, exact at the boundary.
bool circle_span(double col, double dr, double radius, int32_t* cb, int32_t* ce) {
  const double rr = radius * radius - dr * dr;
  if (rr < 0) return false;
  const double w = std::sqrt(rr);
  int64_t lo = static_cast<int64_t>(std::ceil(col - w)), hi = static_cast<int64_t>(std::floor(col + w));
  auto inside = [&](int64_t c) { return (c - col) * (c - col) + dr * dr <= radius * radius; };
  while (lo <= hi && !inside(lo)) ++lo;
  while (inside(lo - 1)) --lo;
  while (hi >= lo && !inside(hi)) --hi;
  while (inside(hi + 1)) ++hi;
  if (lo > hi) return false;
  *cb = static_cast<int32_t>(lo);
  *ce = static_cast<int32_t>(hi);
  return true;
}

unsigned op_gen_circle(OpContext& ctx) {
  std::vector<std::vector<double>> v;
  unsigned c = parallel_reals(ctx, 3, &v);
  if (c != kOk) return c;
  ObjectList out;
  for (size_t n = 0; n < v[0].size(); ++n) {
    const double row = v[0][n], col = v[1][n], radius = v[2][n];
    if (!(radius > 0)) return fail_input(ctx, kErrParamValue, 2, "must be positive");
    if (!coord_ok(row - radius) || !coord_ok(row + radius) || !coord_ok(col - radius) || !coord_ok(col + radius))
      return fail(ctx, kErrImageSize, "the circle leaves the coordinate range");
    Runs runs;
    for (int64_t r = static_cast<int64_t>(std::ceil(row - radius)); r <= static_cast<int64_t>(std::floor(row + radius)); ++r) {
      int32_t cb, ce;
      if (circle_span(col, static_cast<double>(r) - row, radius, &cb, &ce)) runs.push_back(Run{static_cast<int32_t>(r), cb, ce});
    }
    RegionPtr reg;
    c = new_region(ctx, std::move(runs), &reg);
    if (c != kOk) return c;
    out.push_back(std::move(reg));
  }
  return out_objects(ctx, 1, std::move(out));
}

unsigned op_gen_empty_region(OpContext& ctx) { return out_object(ctx, 1, make_object<Region>(Runs{})); }

unsigned op_gen_region_points(OpContext& ctx) {
  std::vector<Vlong> rows, cols;
  unsigned c = in_longs(ctx, 0, &rows);
  if (c == kOk) c = in_longs(ctx, 1, &cols);
  if (c != kOk) return c;
  if (rows.size() != cols.size())
    return fail(ctx, kErrLengths, std::to_string(rows.size()) + " rows but " + std::to_string(cols.size()) + " columns");
  Runs runs;
  runs.reserve(rows.size());
  for (size_t n = 0; n < rows.size(); ++n) {
    if (!coord_in_range(rows[n]) || !coord_in_range(cols[n]))
      return fail(ctx, kErrImageSize, "point " + std::to_string(n) + " outside the coordinate range");
    runs.push_back(Run{static_cast<int32_t>(rows[n]), static_cast<int32_t>(cols[n]), static_cast<int32_t>(cols[n])});
  }
  normalize(&runs);
  RegionPtr reg;
  c = new_region(ctx, std::move(runs), &reg);
  if (c != kOk) return c;
  return out_object(ctx, 1, std::move(reg));
}

unsigned op_get_region_points(OpContext& ctx) {
  RegionPtr reg;
  unsigned c = in_one_region(ctx, 1, &reg);
  if (c != kOk) return c;
  if (reg->area() > kMaxPixels)
    return fail(ctx, kErrImageSize, "the region has more than " + std::to_string(kMaxPixels) + " pixels");
  std::vector<Vlong> rows, cols;
  rows.reserve(static_cast<size_t>(reg->area()));
  cols.reserve(static_cast<size_t>(reg->area()));
  for (const Run& r : reg->runs()) {
    for (int64_t col = r.cb; col <= r.ce; ++col) {
      rows.push_back(r.row);
      cols.push_back(col);
    }
  }
  c = out_longs(ctx, 0, rows);
  if (c == kOk) c = out_longs(ctx, 1, cols);
  return c;
}

unsigned op_area_center(OpContext& ctx) {
  std::vector<RegionPtr> regions;
  unsigned c = in_regions(ctx, 1, &regions);
  if (c != kOk) return c;
  std::vector<Vlong> areas;
  std::vector<double> rows, cols;
  for (const RegionPtr& reg : regions) {
    int64_t area = 0;
    double row_sum = 0, col_sum = 0;
    for (const Run& r : reg->runs()) {
      const int64_t len = static_cast<int64_t>(r.ce) - r.cb + 1;
      area += len;
      row_sum += static_cast<double>(r.row) * static_cast<double>(len);
      col_sum += (static_cast<double>(r.cb) + static_cast<double>(r.ce)) * 0.5 * static_cast<double>(len);
    }
    areas.push_back(area);
    rows.push_back(area ? row_sum / static_cast<double>(area) : 0.0);
    cols.push_back(area ? col_sum / static_cast<double>(area) : 0.0);
  }
  c = out_longs(ctx, 0, areas);
  if (c == kOk) c = out_reals(ctx, 1, rows);
  if (c == kOk) c = out_reals(ctx, 2, cols);
  return c;
}

Runs union_of(const std::vector<RegionPtr>& regions) {
  if (regions.size() == 1) return regions[0]->runs();
  Runs all;
  size_t total = 0;
  for (const RegionPtr& r : regions) total += r->runs().size();
  all.reserve(total);
  for (const RegionPtr& r : regions) all.insert(all.end(), r->runs().begin(), r->runs().end());
  normalize(&all);
  return all;
}

unsigned op_union1(OpContext& ctx) {
  std::vector<RegionPtr> regions;
  unsigned c = in_regions(ctx, 1, &regions);
  if (c != kOk) return c;
  if (regions.size() == 1) return out_object(ctx, 1, regions[0]);
  RegionPtr reg;
  c = new_region(ctx, union_of(regions), &reg);
  if (c != kOk) return c;
  return out_object(ctx, 1, std::move(reg));
}

// union2, intersection, difference: every region of input 1 with the union of the regions of input 2.
unsigned set_op(OpContext& ctx, SetOp op) {
  std::vector<RegionPtr> a, b;
  unsigned c = in_regions(ctx, 1, &a);
  if (c == kOk) c = in_regions(ctx, 2, &b);
  if (c != kOk) return c;
  const Runs other = union_of(b);
  ObjectList out;
  for (const RegionPtr& r : a) {
    RegionPtr reg;
    c = new_region(ctx, combine(r->runs(), other, op), &reg);
    if (c != kOk) return c;
    out.push_back(std::move(reg));
  }
  return out_objects(ctx, 1, std::move(out));
}

unsigned op_union2(OpContext& ctx) { return set_op(ctx, SetOp::Union); }
unsigned op_intersection(OpContext& ctx) { return set_op(ctx, SetOp::Intersection); }
unsigned op_difference(OpContext& ctx) { return set_op(ctx, SetOp::Difference); }

unsigned op_complement(OpContext& ctx) {
  std::vector<RegionPtr> regions;
  unsigned c = in_regions(ctx, 1, &regions);
  if (c != kOk) return c;
  const Runs frame = rectangle(0, 0, kDefaultHeight - 1, kDefaultWidth - 1);
  ObjectList out;
  for (const RegionPtr& r : regions) {
    RegionPtr reg;
    c = new_region(ctx, combine(frame, r->runs(), SetOp::Difference), &reg);
    if (c != kOk) return c;
    out.push_back(std::move(reg));
  }
  return out_objects(ctx, 1, std::move(out));
}

unsigned op_connection(OpContext& ctx) {
  std::vector<RegionPtr> regions;
  unsigned c = in_regions(ctx, 1, &regions);
  if (c != kOk) return c;
  ObjectList out;
  for (const RegionPtr& r : regions) {
    for (Runs& part : components(r->runs())) {
      if (static_cast<int64_t>(out.size()) >= kMaxObjects) return fail(ctx, kErrObjectCount, "too many components");
      out.push_back(make_object<Region>(std::move(part)));
    }
  }
  return out_objects(ctx, 1, std::move(out));
}

unsigned op_transpose_region(OpContext& ctx) {
  std::vector<RegionPtr> regions;
  Vlong row, col;
  unsigned c = in_regions(ctx, 1, &regions);
  if (c == kOk) c = in_long(ctx, 0, &row);
  if (c == kOk) c = in_long(ctx, 1, &col);
  if (c != kOk) return c;
  if (!coord_in_range(row) || !coord_in_range(col))
    return fail(ctx, kErrImageSize, "reflection point outside the coordinate range");
  ObjectList out;
  for (const RegionPtr& reg : regions) {
    Runs runs;
    runs.reserve(reg->runs().size());
    for (const Run& r : reg->runs()) {
      const int64_t nr = 2 * row - r.row, cb = 2 * col - r.ce, ce = 2 * col - r.cb;
      if (!coord_in_range(nr) || !coord_in_range(cb) || !coord_in_range(ce))
        return fail(ctx, kErrImageSize, "the reflected region leaves the coordinate range");
      runs.push_back(Run{static_cast<int32_t>(nr), static_cast<int32_t>(cb), static_cast<int32_t>(ce)});
    }
    std::reverse(runs.begin(), runs.end());  // rows and columns both run backwards: still normal form
    out.push_back(make_object<Region>(std::move(runs)));
  }
  return out_objects(ctx, 1, std::move(out));
}

unsigned op_zoom_region(OpContext& ctx) {
  std::vector<RegionPtr> regions;
  double sw, sh;
  unsigned c = in_regions(ctx, 1, &regions);
  if (c == kOk) c = in_real(ctx, 0, &sw);
  if (c == kOk) c = in_real(ctx, 1, &sh);
  if (c != kOk) return c;
  if (!(sw > 0) || !(sh > 0)) return fail_input(ctx, kErrParamValue, sw > 0 ? 1 : 0, "must be positive");
  ObjectList out;
  for (const RegionPtr& reg : regions) {
    const Runs& in = reg->runs();
    if (in.empty()) {
      out.push_back(reg);
      continue;
    }
    int32_t r1, c1, r2, c2;
    bounding_box(in, &r1, &c1, &r2, &c2);
    // Output pixel (r, c) belongs to the result when source pixel (floor(r / sh), floor(c / sw)) does.
    const double lo_r = std::ceil(r1 * sh), hi_r = std::ceil((r2 + 1.0) * sh) - 1;
    const double lo_c = std::ceil(c1 * sw), hi_c = std::ceil((c2 + 1.0) * sw) - 1;
    if (!coord_ok(lo_r) || !coord_ok(hi_r) || !coord_ok(lo_c) || !coord_ok(hi_c))
      return fail(ctx, kErrImageSize, "the zoomed region leaves the coordinate range");
    const double estimate = static_cast<double>(in.size()) * std::max(1.0, sh);
    if (estimate > static_cast<double>(kMaxRuns))
      return fail(ctx, kErrImageSize, "the zoomed region would have too many runs");
    if (estimate * sizeof(Run) > static_cast<double>(max_result_bytes()))
      return fail(ctx, kErrSizeLimit, "the zoomed region would take more than the core's limit of " +
                                          std::to_string(max_result_bytes()) + " bytes per result");
    Runs runs;
    runs.reserve(static_cast<size_t>(estimate));
    size_t first = 0;  // first run of the current source row
    for (int64_t r = static_cast<int64_t>(lo_r); r <= static_cast<int64_t>(hi_r); ++r) {
      const int64_t src = static_cast<int64_t>(std::floor(static_cast<double>(r) / sh));
      while (first < in.size() && in[first].row < src) ++first;
      for (size_t k = first; k < in.size() && in[k].row == src; ++k) {
        const int64_t cb = static_cast<int64_t>(std::ceil(in[k].cb * sw));
        const int64_t ce = static_cast<int64_t>(std::ceil((in[k].ce + 1.0) * sw)) - 1;
        if (cb <= ce) append(runs, static_cast<int32_t>(r), static_cast<int32_t>(cb), static_cast<int32_t>(ce));
      }
    }
    RegionPtr z;
    c = new_region(ctx, std::move(runs), &z);
    if (c != kOk) return c;
    out.push_back(std::move(z));
  }
  return out_objects(ctx, 1, std::move(out));
}

}  // namespace

// ---- affine images of regions (affine_trans_region) ----

namespace {

constexpr double kRoundSlack = 1e-9;
// Beyond this a forward coordinate is taken as outside the range without a pixel being looked for.
constexpr double kFar = 0x1p40;

// The nearest pixel of a coordinate: halves round up, with a slack so that rounding noise just
// below a half counts as the half; saturated far beyond every coordinate (NaN taken as such), so
// the conversion is defined.
int64_t nearest(double v) {
  return static_cast<int64_t>(std::floor(std::fmin(kFar, std::fmax(-kFar, v)) + 0.5 + kRoundSlack));
}

// One source coordinate of result pixel (r, c) before rounding: p r + q c + t.
struct Axis {
  double p, q, t;
  int64_t at(double pr, int64_t c) const { return nearest(pr + q * static_cast<double>(c) + t); }
};

// The first c in lo..hi with pred(c), hi + 1 if none; pred is false up to some c and true from it
// on. The search starts at guess and gallops away from it, so a good guess costs a few calls.
template <class Pred>
int64_t first_true(int64_t lo, int64_t hi, int64_t guess, Pred pred) {
  if (lo > hi) return hi + 1;
  guess = std::min(std::max(guess, lo), hi);
  int64_t below, above;  // pred is false at below (or below == lo - 1), true at above (or above == hi + 1)
  if (pred(guess)) {
    above = guess;
    int64_t step = 1;
    below = guess - 1;
    while (below >= lo && pred(below)) {
      above = below;
      step *= 2;
      below = above - step;
    }
    below = std::max(below, lo - 1);
  } else {
    below = guess;
    int64_t step = 1;
    above = guess + 1;
    while (above <= hi && !pred(above)) {
      below = above;
      step *= 2;
      above = below + step;
    }
    above = std::min(above, hi + 1);
  }
  while (above - below > 1) {
    const int64_t mid = below + (above - below) / 2;
    if (pred(mid))
      above = mid;
    else
      below = mid;
  }
  return above;
}

// The columns c in lo..hi of result row r whose rounded source coordinate on axis a lies in
// from..to: one interval, as that coordinate is monotone in c (rounding keeps the order).
bool axis_span(const Axis& a, int64_t r, int64_t from, int64_t to, int64_t lo, int64_t hi, int64_t* first,
               int64_t* last) {
  const double pr = a.p * static_cast<double>(r);
  if (a.q == 0) {
    const int64_t v = a.at(pr, lo);
    *first = lo;
    *last = hi;
    return v >= from && v <= to;
  }
  // Where the coordinate crosses the half below v, as a start for the search.
  auto guess = [&](int64_t v) {
    const double c = std::floor((static_cast<double>(v) - 0.5 - pr - a.t) / a.q);
    return c >= static_cast<double>(lo) && c <= static_cast<double>(hi) ? static_cast<int64_t>(c) : c > 0 ? hi : lo;
  };
  if (a.q > 0) {
    *first = first_true(lo, hi, guess(from), [&](int64_t c) { return a.at(pr, c) >= from; });
    *last = first_true(lo, hi, guess(to + 1), [&](int64_t c) { return a.at(pr, c) > to; }) - 1;
  } else {
    *first = first_true(lo, hi, guess(to + 1), [&](int64_t c) { return a.at(pr, c) <= to; });
    *last = first_true(lo, hi, guess(from), [&](int64_t c) { return a.at(pr, c) < from; }) - 1;
  }
  return *first <= *last;
}

// A source run with the result rows and columns its pixels can reach.
struct Reach {
  int64_t r1, r2, c1, c2;
  Run run;
};

}  // namespace

unsigned affine_region(OpContext& ctx, const Runs& in, const double (&m)[2][3], const double (&inv)[2][3],
                       RegionPtr* out) {
  // The rows and columns of the result that each run can reach: the forward image of the run's
  // pixel squares, one pixel more on every side for the rounding.
  std::vector<Reach> reach;
  reach.reserve(in.size());
  double work = 0;  // result rows looked at, summed over the runs
  for (const Run& run : in) {
    double lo_r = HUGE_VAL, hi_r = -HUGE_VAL, lo_c = HUGE_VAL, hi_c = -HUGE_VAL;
    for (double r : {run.row - 0.5, run.row + 0.5})
      for (double c : {run.cb - 0.5, run.ce + 0.5}) {
        const double x = m[0][0] * r + m[0][1] * c + m[0][2], y = m[1][0] * r + m[1][1] * c + m[1][2];
        lo_r = std::fmin(lo_r, x);
        hi_r = std::fmax(hi_r, x);
        lo_c = std::fmin(lo_c, y);
        hi_c = std::fmax(hi_c, y);
      }
    // NaN fails every comparison: a corner of NaN (1e308 r - 1e308 c) is refused with the far ones.
    if (!(lo_r >= -kFar && hi_r <= kFar && lo_c >= -kFar && hi_c <= kFar))
      return fail(ctx, kErrImageSize, "the transformed region leaves the coordinate range -2^20..2^20");
    const Reach k{static_cast<int64_t>(std::floor(lo_r)) - 1, static_cast<int64_t>(std::ceil(hi_r)) + 1,
                  static_cast<int64_t>(std::floor(lo_c)) - 1, static_cast<int64_t>(std::ceil(hi_c)) + 1, run};
    work += static_cast<double>(k.r2 - k.r1 + 1);
    reach.push_back(k);
  }
  if (work > static_cast<double>(kMaxAffineRows))
    return fail(ctx, kErrImageSize, "the transformed region needs more than 2^26 row pieces (each source run once "
                                    "for every result row it reaches)");
  std::sort(reach.begin(), reach.end(), [](const Reach& a, const Reach& b) { return a.r1 < b.r1; });
  const Axis ax{inv[0][0], inv[0][1], inv[0][2]}, ay{inv[1][0], inv[1][1], inv[1][2]};
  Runs result;
  std::vector<size_t> active;                     // the runs that reach row r
  std::vector<std::pair<int64_t, int64_t>> row;   // the pieces of row r
  size_t next = 0;
  int64_t r = reach.empty() ? 0 : reach[0].r1;
  while (next < reach.size() || !active.empty()) {
    if (active.empty()) r = std::max(r, reach[next].r1);  // past rows no run reaches
    while (next < reach.size() && reach[next].r1 <= r) active.push_back(next++);
    row.clear();
    for (size_t k = 0; k < active.size();) {
      const Reach& a = reach[active[k]];
      int64_t x1, x2, y1, y2;
      // The columns whose pixels round to the run's row, and those that round to its columns.
      if (axis_span(ax, r, a.run.row, a.run.row, a.c1, a.c2, &x1, &x2) &&
          axis_span(ay, r, a.run.cb, a.run.ce, std::max(a.c1, x1), std::min(a.c2, x2), &y1, &y2))
        row.emplace_back(y1, y2);
      if (a.r2 <= r) {
        active[k] = active.back();
        active.pop_back();
      } else {
        ++k;
      }
    }
    if (!row.empty()) {
      std::sort(row.begin(), row.end());
      for (const auto& piece : row) {
        if (!coord_in_range(r) || !coord_in_range(piece.first) || !coord_in_range(piece.second))
          return fail(ctx, kErrImageSize, "the transformed region leaves the coordinate range -2^20..2^20");
        if (!result.empty() && result.back().row == r && piece.first <= int64_t(result.back().ce) + 1) {
          result.back().ce = std::max(result.back().ce, static_cast<int32_t>(piece.second));
        } else {
          if (static_cast<int64_t>(result.size()) >= kMaxRuns)
            return fail(ctx, kErrImageSize, "the transformed region would have more than 2^24 runs");
          if ((result.size() + 1) * sizeof(Run) > max_result_bytes())
            return fail(ctx, kErrSizeLimit, "the transformed region would take more than the core's limit of " +
                                                std::to_string(max_result_bytes()) + " bytes per result");
          result.push_back(Run{static_cast<int32_t>(r), static_cast<int32_t>(piece.first), static_cast<int32_t>(piece.second)});
        }
      }
    }
    ++r;
  }
  return new_region(ctx, std::move(result), out);
}


void register_region_ops() {
  register_op(vop::kUnion2, op_union2);
  register_op(vop::kUnion1, op_union1);
  register_op(vop::kZoomRegion, op_zoom_region);
  register_op(vop::kIntersection, op_intersection);
  register_op(vop::kConnection, op_connection);
  register_op(vop::kDifference, op_difference);
  register_op(vop::kComplement, op_complement);
  register_op(vop::kGenRegionPoints, op_gen_region_points);
  register_op(vop::kGenRectangle1, op_gen_rectangle1);
  register_op(vop::kGenCircle, op_gen_circle);
  register_op(vop::kGenEmptyRegion, op_gen_empty_region);
  register_op(vop::kGetRegionPoints, op_get_region_points);
  register_op(vop::kTransposeRegion, op_transpose_region);
  register_op(vop::kAreaCenter, op_area_center);
}

}  // namespace iconic
}  // namespace vcore
