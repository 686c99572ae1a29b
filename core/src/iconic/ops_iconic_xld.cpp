// ops_iconic_xld.cpp: contours and polygons and the operators on them: gen_contour_polygon_xld,
// get_contour_xld, gen_contour_region_xld, gen_region_contour_xld, gen_polygons_xld,
// get_polygon_xld, gen_region_polygon_xld and length_xld.
//
// Border contours run along the pixel edges (corners at half-integer coordinates), so filling a
// border contour gives back exactly the region it came from.
#include <algorithm>
#include <cmath>

#include "iconic.h"

namespace vcore {
namespace iconic {

double Xld::length() const {
  double sum = 0;
  for (size_t n = 1; n < points_.size(); ++n)
    sum += std::hypot(points_[n].row - points_[n - 1].row, points_[n].col - points_[n - 1].col);
  return sum;
}

namespace {

bool coord_ok(double v) { return std::isfinite(v) && std::fabs(v) <= kMaxCoord; }

unsigned op_gen_contour_polygon_xld(OpContext& ctx) {
  std::vector<double> rows, cols;
  unsigned c = in_reals(ctx, 0, &rows);
  if (c == kOk) c = in_reals(ctx, 1, &cols);
  if (c != kOk) return c;
  if (rows.size() != cols.size())
    return fail(ctx, kErrLengths, std::to_string(rows.size()) + " rows but " + std::to_string(cols.size()) + " columns");
  if (static_cast<int64_t>(rows.size()) > kMaxPoints) return fail(ctx, kErrImageSize, "too many points");
  std::vector<Point> pts(rows.size());
  for (size_t n = 0; n < rows.size(); ++n) {
    if (!coord_ok(rows[n]) || !coord_ok(cols[n]))
      return fail(ctx, kErrImageSize, "point " + std::to_string(n) + " outside the coordinate range");
    pts[n] = Point{rows[n], cols[n]};
  }
  return out_object(ctx, 1, make_object<Xld>(false, std::move(pts)));
}

unsigned in_one_kind(OpContext& ctx, bool polygon, XldPtr* out) {
  unsigned c = in_one_xld(ctx, 1, out);
  if (c != kOk) return c;
  if ((*out)->polygon() != polygon)
    return fail(ctx, kErrObjectClass, std::string("a ") + (polygon ? "polygon" : "contour") + " expected, got " +
                                          (*out)->class_name());
  return kOk;
}

unsigned points_out(OpContext& ctx, const Xld& x) {
  std::vector<double> rows, cols;
  for (const Point& p : x.points()) {
    rows.push_back(p.row);
    cols.push_back(p.col);
  }
  unsigned c = out_reals(ctx, 0, rows);
  if (c == kOk) c = out_reals(ctx, 1, cols);
  return c;
}

unsigned op_get_contour_xld(OpContext& ctx) {
  XldPtr x;
  unsigned c = in_one_kind(ctx, false, &x);
  return c == kOk ? points_out(ctx, *x) : c;
}

unsigned op_get_polygon_xld(OpContext& ctx) {
  XldPtr x;
  unsigned c = in_one_kind(ctx, true, &x);
  if (c == kOk) c = points_out(ctx, *x);
  if (c != kOk) return c;
  // Length and direction of each segment; the angle is counted against the column axis, positive
  // towards smaller rows (counter-clockwise as seen on the screen).
  std::vector<double> len, phi;
  const auto& p = x->points();
  for (size_t n = 1; n < p.size(); ++n) {
    const double dr = p[n].row - p[n - 1].row, dc = p[n].col - p[n - 1].col;
    len.push_back(std::hypot(dr, dc));
    phi.push_back(std::atan2(-dr, dc));
  }
  c = out_reals(ctx, 2, len);
  if (c == kOk) c = out_reals(ctx, 3, phi);
  return c;
}

// ---- region borders ----

// Traces the pixel-edge borders of a region (outer borders and holes), one closed point list each.
// The region is drawn into a mask of its bounding box with a free margin; each border edge is
// directed with the region on its right, and the edges are linked into loops, turning left first
// where two pixels touch at a corner only, so that 8-connected pixels share one border.
unsigned borders(OpContext& ctx, const Runs& runs, std::vector<std::vector<Point>>* out) {
  out->clear();
  if (runs.empty()) return kOk;
  int32_t r1, c1, r2, c2;
  bounding_box(runs, &r1, &c1, &r2, &c2);
  const int64_t h = static_cast<int64_t>(r2) - r1 + 1, w = static_cast<int64_t>(c2) - c1 + 1;
  if ((h + 2) * (w + 2) > kMaxPixels || (h + 1) * (w + 1) > kMaxPixels)
    return fail(ctx, kErrImageSize, "the region's bounding box is too large to trace");
  const int64_t mw = w + 2;  // mask with one free pixel on every side
  std::vector<uint8_t> mask(static_cast<size_t>((h + 2) * mw), 0);
  for (const Run& r : runs) {
    const int64_t base = (static_cast<int64_t>(r.row) - r1 + 1) * mw + 1 - c1;
    std::fill(mask.begin() + base + r.cb, mask.begin() + base + r.ce + 1, uint8_t(1));
  }
  auto in = [&](int64_t r, int64_t c) { return mask[static_cast<size_t>((r + 1) * mw + c + 1)] != 0; };
  // Lattice of pixel corners (h + 1) x (w + 1); bit d of out[v] is an edge leaving v in direction d.
  const int64_t lw = w + 1;
  std::vector<uint8_t> edges(static_cast<size_t>((h + 1) * lw), 0);
  enum { E = 0, S = 1, W = 2, N = 3 };
  const int dr[4] = {0, 1, 0, -1}, dc[4] = {1, 0, -1, 0};
  auto at = [&](int64_t i, int64_t j) -> uint8_t& { return edges[static_cast<size_t>(i * lw + j)]; };
  for (int64_t r = 0; r < h; ++r) {
    for (int64_t c = 0; c < w; ++c) {
      if (!in(r, c)) continue;
      if (!in(r - 1, c)) at(r, c) |= 1 << E;
      if (!in(r, c + 1)) at(r, c + 1) |= 1 << S;
      if (!in(r + 1, c)) at(r + 1, c + 1) |= 1 << W;
      if (!in(r, c - 1)) at(r + 1, c) |= 1 << N;
    }
  }
  for (int64_t i0 = 0; i0 <= h; ++i0) {
    for (int64_t j0 = 0; j0 <= w; ++j0) {
      if (!at(i0, j0)) continue;
      std::vector<Point> loop;
      int64_t i = i0, j = j0;
      int d = -1;
      for (;;) {
        uint8_t& bits = at(i, j);
        if (!bits) break;
        int next = -1;
        if (d < 0) {
          for (int k = 0; k < 4 && next < 0; ++k)
            if (bits & (1 << k)) next = k;
        } else {
          for (int turn : {3, 0, 1})  // left, straight, right
            if (next < 0 && (bits & (1 << ((d + turn) % 4)))) next = (d + turn) % 4;
        }
        if (next < 0) break;
        bits = static_cast<uint8_t>(bits & ~(1 << next));
        if (next != d) loop.push_back(Point{r1 + i - 0.5, c1 + j - 0.5});  // corners only
        d = next;
        i += dr[d];
        j += dc[d];
      }
      loop.push_back(loop.front());  // closed: the first point again at the end
      out->push_back(std::move(loop));
    }
  }
  return kOk;
}

unsigned op_gen_contour_region_xld(OpContext& ctx) {
  std::vector<RegionPtr> regions;
  int mode;  // border, the only mode
  unsigned c = in_regions(ctx, 1, &regions);
  if (c == kOk) c = in_choice(ctx, 0, {"border"}, &mode);
  if (c != kOk) return c;
  ObjectList out;
  for (const RegionPtr& r : regions) {
    std::vector<std::vector<Point>> loops;
    c = borders(ctx, r->runs(), &loops);
    if (c != kOk) return c;
    for (auto& loop : loops) out.push_back(make_object<Xld>(false, std::move(loop)));
  }
  return out_objects(ctx, 1, std::move(out));
}

// ---- regions of contours ----

// The pixels whose centres lie inside the closed point list (even-odd rule; centres on the border
// count as inside).
unsigned fill(OpContext& ctx, const std::vector<Point>& p, Runs* out) {
  out->clear();
  if (p.size() < 3) return kOk;
  struct Edge {
    double y0, y1, x0, slope;  // y0 < y1
  };
  std::vector<Edge> edges;
  double ymin = p[0].row, ymax = p[0].row;
  for (size_t n = 0; n < p.size(); ++n) {
    const Point& a = p[n];
    const Point& b = p[(n + 1) % p.size()];
    ymin = std::min(ymin, a.row);
    ymax = std::max(ymax, a.row);
    if (a.row == b.row) continue;
    const Point& lo = a.row < b.row ? a : b;
    const Point& hi = a.row < b.row ? b : a;
    edges.push_back(Edge{lo.row, hi.row, lo.col, (hi.col - lo.col) / (hi.row - lo.row)});
  }
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });
  std::vector<const Edge*> active;
  std::vector<double> xs;
  size_t next = 0;
  for (int64_t r = static_cast<int64_t>(std::ceil(ymin)); r <= static_cast<int64_t>(std::floor(ymax)); ++r) {
    const double y = static_cast<double>(r);
    while (next < edges.size() && edges[next].y0 <= y) active.push_back(&edges[next++]);
    active.erase(std::remove_if(active.begin(), active.end(), [y](const Edge* e) { return e->y1 <= y; }), active.end());
    xs.clear();
    for (const Edge* e : active) xs.push_back(e->x0 + (y - e->y0) * e->slope);  // y0 <= y < y1
    std::sort(xs.begin(), xs.end());
    for (size_t k = 0; k + 1 < xs.size(); k += 2) {
      const double cb = std::ceil(xs[k]), ce = std::floor(xs[k + 1]);
      if (cb <= ce) out->push_back(Run{static_cast<int32_t>(r), static_cast<int32_t>(cb), static_cast<int32_t>(ce)});
    }
    if (static_cast<int64_t>(out->size()) > kMaxRuns) return fail(ctx, kErrImageSize, "the filled region has too many runs");
  }
  normalize(out);
  return kOk;
}

// The pixels the segments of the point list pass through (rounded points along each segment).
unsigned line_pixels(OpContext& ctx, const std::vector<Point>& p, Runs* out) {
  out->clear();
  for (size_t n = 0; n < p.size(); ++n) {
    const Point& a = p[n];
    const Point& b = p[n + 1 < p.size() ? n + 1 : n];
    const double steps = std::max(std::fabs(std::floor(b.row + 0.5) - std::floor(a.row + 0.5)),
                                  std::fabs(std::floor(b.col + 0.5) - std::floor(a.col + 0.5)));
    if (static_cast<double>(out->size()) + steps > static_cast<double>(kMaxRuns))
      return fail(ctx, kErrImageSize, "the contour has too many pixels");
    const int64_t k_max = static_cast<int64_t>(steps);
    for (int64_t k = 0; k <= k_max; ++k) {
      const double t = k_max ? static_cast<double>(k) / static_cast<double>(k_max) : 0.0;
      const auto r = static_cast<int32_t>(std::floor(a.row + t * (b.row - a.row) + 0.5));
      const auto c = static_cast<int32_t>(std::floor(a.col + t * (b.col - a.col) + 0.5));
      out->push_back(Run{r, c, c});
    }
  }
  normalize(out);
  return kOk;
}

unsigned region_of(OpContext& ctx, bool polygon) {
  std::vector<XldPtr> xlds;
  int mode;  // 0 filled, 1 margin
  unsigned c = in_xlds(ctx, 1, &xlds);
  if (c == kOk) c = in_choice(ctx, 0, {"filled", "margin"}, &mode);
  if (c != kOk) return c;
  ObjectList out;
  for (const XldPtr& x : xlds) {
    if (x->polygon() != polygon)
      return fail(ctx, kErrObjectClass, std::string(polygon ? "polygons" : "contours") + " expected, got " + x->class_name());
    Runs runs;
    c = mode == 0 ? fill(ctx, x->points(), &runs) : line_pixels(ctx, x->points(), &runs);
    if (c != kOk) return c;
    out.push_back(make_object<Region>(std::move(runs)));
  }
  return out_objects(ctx, 1, std::move(out));
}

unsigned op_gen_region_contour_xld(OpContext& ctx) { return region_of(ctx, false); }
unsigned op_gen_region_polygon_xld(OpContext& ctx) { return region_of(ctx, true); }

// ---- polygon approximation ----

// Keeps the points of p[first..last] that lie farther than alpha from the chord (Ramer's method).
void ramer(const std::vector<Point>& p, double alpha, std::vector<bool>* keep) {
  std::vector<std::pair<size_t, size_t>> stack{{0, p.size() - 1}};
  (*keep)[0] = (*keep)[p.size() - 1] = true;
  while (!stack.empty()) {
    auto [a, b] = stack.back();
    stack.pop_back();
    if (b <= a + 1) continue;
    const double dr = p[b].row - p[a].row, dc = p[b].col - p[a].col, len = std::hypot(dr, dc);
    double best = -1;
    size_t at = a;
    for (size_t k = a + 1; k < b; ++k) {
      const double d = len > 0 ? std::fabs(dc * (p[k].row - p[a].row) - dr * (p[k].col - p[a].col)) / len
                               : std::hypot(p[k].row - p[a].row, p[k].col - p[a].col);
      if (d > best) {
        best = d;
        at = k;
      }
    }
    if (best > alpha) {
      (*keep)[at] = true;
      stack.push_back({a, at});
      stack.push_back({at, b});
    }
  }
}

unsigned op_gen_polygons_xld(OpContext& ctx) {
  std::vector<XldPtr> xlds;
  int type;  // ramer, the only method
  double alpha;
  unsigned c = in_xlds(ctx, 1, &xlds);
  if (c == kOk) c = in_choice(ctx, 0, {"ramer"}, &type);
  if (c == kOk) c = in_real(ctx, 1, &alpha);
  if (c != kOk) return c;
  if (alpha < 0) return fail_input(ctx, kErrParamValue, 1, "must not be negative");
  ObjectList out;
  for (const XldPtr& x : xlds) {
    if (x->polygon()) return fail(ctx, kErrObjectClass, "contours expected, got xld_poly");
    const auto& p = x->points();
    std::vector<Point> kept;
    if (p.size() <= 2) {
      kept = p;
    } else {
      std::vector<bool> keep(p.size(), false);
      ramer(p, alpha, &keep);
      for (size_t n = 0; n < p.size(); ++n)
        if (keep[n]) kept.push_back(p[n]);
    }
    out.push_back(make_object<Xld>(true, std::move(kept)));
  }
  return out_objects(ctx, 1, std::move(out));
}

unsigned op_length_xld(OpContext& ctx) {
  std::vector<XldPtr> xlds;
  unsigned c = in_xlds(ctx, 1, &xlds);
  if (c != kOk) return c;
  std::vector<double> len;
  for (const XldPtr& x : xlds) len.push_back(x->length());
  return out_reals(ctx, 0, len);
}

}  // namespace

void register_xld_ops() {
  register_op(vop::kGetPolygonXld, op_get_polygon_xld);
  register_op(vop::kGenPolygonsXld, op_gen_polygons_xld);
  register_op(vop::kGetContourXld, op_get_contour_xld);
  register_op(vop::kGenContourRegionXld, op_gen_contour_region_xld);
  register_op(vop::kGenContourPolygonXld, op_gen_contour_polygon_xld);
  register_op(vop::kGenRegionPolygonXld, op_gen_region_polygon_xld);
  register_op(vop::kGenRegionContourXld, op_gen_region_contour_xld);
  register_op(vop::kLengthXld, op_length_xld);
}

}  // namespace iconic
}  // namespace vcore
