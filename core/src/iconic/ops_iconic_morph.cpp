// ops_iconic_morph.cpp: morphology of regions, computed on runs: minkowski_add1, minkowski_sub1,
// dilation_circle, erosion_circle, opening_circle, closing_circle, boundary, fill_up and
// move_region. Every region of an input is processed on its own; nothing is clipped.
//
// A structuring element is itself a region: one row dr of it with a run [sb, se] makes every run
// [cb, ce] of source row y a run [cb + sb, ce + se] of output row y + dr. A dilation is therefore,
// per output row, the union of a few widened source rows (sorted in place when they are few,
// painted into a row of bits when they are dense, merged pairwise otherwise); an erosion is the
// intersection of shrunk source rows.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "iconic.h"
#include "iconic_shape.h"

namespace vcore {
namespace iconic {
namespace {

// Source runs read per structuring-element run above which a call is refused rather than run for
// minutes: a dilation reads every source run once per run of the element.
constexpr double kMaxMorphWork = double(int64_t(1) << 31);

// The runs of one row of a region: runs[begin, end) all have this row.
struct RowRef {
  int32_t row;
  uint32_t begin;
  uint32_t end;
};

void row_index(const Runs& runs, std::vector<RowRef>& rows) {
  rows.clear();
  for (size_t k = 0; k < runs.size();) {
    size_t e = k;
    while (e < runs.size() && runs[e].row == runs[k].row) ++e;
    rows.push_back(RowRef{runs[k].row, static_cast<uint32_t>(k), static_cast<uint32_t>(e)});
    k = e;
  }
}

// A row's runs read with offsets: run [cb, ce] stands for [cb + db, ce + de].
struct List {
  const Run* p;
  size_t n;
  int32_t db;
  int32_t de;
};

// Union of two lists in column order into o (room for a.n + b.n); touching spans merge.
size_t unite(const List& a, const List& b, Run* o) {
  size_t i = 0, j = 0, n = 0;
  bool have = false;
  int32_t cb = 0, ce = 0;
  auto take = [&](int32_t s, int32_t e) {
    if (have && s <= ce + 1) {
      ce = std::max(ce, e);
      return;
    }
    if (have) o[n++] = Run{0, cb, ce};
    cb = s;
    ce = e;
    have = true;
  };
  while (i < a.n && j < b.n) {
    const int32_t sa = a.p[i].cb + a.db, sb = b.p[j].cb + b.db;
    if (sa <= sb) {
      take(sa, a.p[i].ce + a.de);
      ++i;
    } else {
      take(sb, b.p[j].ce + b.de);
      ++j;
    }
  }
  for (; i < a.n; ++i) take(a.p[i].cb + a.db, a.p[i].ce + a.de);
  for (; j < b.n; ++j) take(b.p[j].cb + b.db, b.p[j].ce + b.de);
  if (have) o[n++] = Run{0, cb, ce};
  return n;
}

// Intersection of two lists into o (room for a.n + b.n); spans that the offsets empty are skipped.
size_t meet(const List& a, const List& b, Run* o) {
  size_t i = 0, j = 0, n = 0;
  while (i < a.n && j < b.n) {
    const int32_t ab = a.p[i].cb + a.db, ae = a.p[i].ce + a.de;
    const int32_t bb = b.p[j].cb + b.db, be = b.p[j].ce + b.de;
    if (ab > ae) {
      ++i;
      continue;
    }
    if (bb > be) {
      ++j;
      continue;
    }
    const int32_t lo = std::max(ab, bb), hi = std::min(ae, be);
    if (lo <= hi) o[n++] = Run{0, lo, hi};
    if (ae < be)
      ++i;
    else
      ++j;
  }
  return n;
}

// Combines the lists of one output row pairwise, level by level, into one list and appends it to
// out as row `row`. Buffers are kept between rows, so a call allocates only while they grow.
class RowCombiner {
 public:
  // Room for n lists per row: one per run of the structuring element.
  void reserve(size_t n) {
    if (lists_.size() < n + 1) {
      lists_.resize(n + 1);
      next_.resize(n + 1);
    }
  }
  void clear() { count_ = 0; }
  void add(const Run* p, size_t n, int32_t db, int32_t de) {
    lists_[count_] = List{p, n, db, de};
    count_ += n != 0;
  }

  // Union (dilation) or intersection (erosion) of the added lists.
  void emit(bool intersect, int32_t row, Runs& out) {
    if (count_ == 0) return;
    if (intersect && count_ == 1) {
      // One list: only the spans the offsets leave non-empty.
      const List& l = lists_[0];
      for (size_t k = 0; k < l.n; ++k)
        if (l.p[k].cb + l.db <= l.p[k].ce + l.de) out.push_back(Run{row, l.p[k].cb + l.db, l.p[k].ce + l.de});
      return;
    }
    if (small(intersect, row, out)) return;
    if (!intersect && count_ > 2 && painted(row, out)) return;
    if (!intersect && count_ == 1) lists_[count_++] = List{nullptr, 0, 0, 0};  // unite merges touching spans
    int side = 0;
    while (count_ > 1) {
      std::vector<Runs>& pool = pools_[side];
      const size_t pairs = (count_ + 1) / 2;
      if (pool.size() < pairs) pool.resize(pairs);
      for (size_t k = 0; k < pairs; ++k) {
        const List& a = lists_[2 * k];
        const List b = 2 * k + 1 < count_ ? lists_[2 * k + 1] : List{nullptr, 0, 0, 0};
        Runs& buf = pool[k];
        if (buf.size() < a.n + b.n) buf.resize(a.n + b.n);
        size_t n;
        if (!intersect)
          n = unite(a, b, buf.data());
        else if (b.p)
          n = meet(a, b, buf.data());
        else
          n = meet(a, a, buf.data());  // a list met with itself: its non-empty spans
        if (intersect && n == 0) {
          count_ = 0;
          return;  // one empty intersection empties the row
        }
        next_[k] = List{buf.data(), n, 0, 0};
      }
      lists_.swap(next_);
      count_ = pairs;
      side ^= 1;
    }
    const List& l = lists_[0];
    for (size_t k = 0; k < l.n; ++k) out.push_back(Run{row, l.p[k].cb, l.p[k].ce});
  }

 private:
  // Rows of small regions, where every list is one span (erosion) or all spans are few (dilation),
  // are combined directly: the intersection of single spans is one span, and a handful of spans is
  // sorted in place and merged.
  bool small(bool intersect, int32_t row, Runs& out) {
    if (intersect) {
      int32_t lo = INT32_MIN, hi = INT32_MAX;
      for (size_t k = 0; k < count_; ++k) {
        const List& l = lists_[k];
        if (l.n != 1) return false;
        lo = std::max(lo, l.p[0].cb + l.db);
        hi = std::min(hi, l.p[0].ce + l.de);
      }
      if (lo <= hi) out.push_back(Run{row, lo, hi});
      return true;
    }
    constexpr size_t kFew = 24;
    Run few[kFew];
    size_t n = 0;
    for (size_t k = 0; k < count_; ++k) {
      const List& l = lists_[k];
      if (n + l.n > kFew) return false;
      for (size_t e = 0; e < l.n; ++e) {
        Run r{row, l.p[e].cb + l.db, l.p[e].ce + l.de};
        size_t at = n++;
        for (; at > 0 && few[at - 1].cb > r.cb; --at) few[at] = few[at - 1];
        few[at] = r;
      }
    }
    for (size_t k = 0; k < n; ++k) {
      if (k > 0 && few[k].cb <= out.back().ce + 1)
        out.back().ce = std::max(out.back().ce, few[k].ce);
      else
        out.push_back(few[k]);
    }
    return true;
  }

  // Dense rows of large regions: the spans are painted into a row of bits and read back as runs,
  // which costs a few word operations per span and no data-dependent branch per comparison. Rows
  // whose bits would far outnumber their spans are left to the pairwise merge.
  bool painted(int32_t row, Runs& out) {
    int64_t lo = INT64_MAX, hi = INT64_MIN;
    size_t spans = 0;
    for (size_t k = 0; k < count_; ++k) {
      const List& l = lists_[k];
      lo = std::min<int64_t>(lo, l.p[0].cb + l.db);
      hi = std::max<int64_t>(hi, l.p[l.n - 1].ce + l.de);
      spans += l.n;
    }
    const size_t words = static_cast<size_t>((hi - lo) / 64 + 1);
    if (words > 2 * spans + 4) return false;
    if (bits_.size() < words) bits_.resize(words, 0);
    uint64_t* b = bits_.data();
    for (size_t k = 0; k < count_; ++k) {
      const List& l = lists_[k];
      for (size_t e = 0; e < l.n; ++e) {
        const auto s0 = static_cast<uint64_t>(l.p[e].cb + l.db - lo), s1 = static_cast<uint64_t>(l.p[e].ce + l.de - lo);
        const size_t w0 = s0 >> 6, w1 = s1 >> 6;
        const uint64_t m0 = ~uint64_t(0) << (s0 & 63), m1 = ~uint64_t(0) >> (63 - (s1 & 63));
        if (w0 == w1) {
          b[w0] |= m0 & m1;
          continue;
        }
        b[w0] |= m0;
        for (size_t w = w0 + 1; w < w1; ++w) b[w] = ~uint64_t(0);
        b[w1] |= m1;
      }
    }
    // Read the runs back, clearing the bits for the next row.
    bool inside = false;
    int64_t start = 0;
    for (size_t w = 0; w < words; ++w) {
      const uint64_t bitsw = b[w];
      b[w] = 0;
      unsigned pos = 0;
      for (;;) {
        const uint64_t x = (inside ? ~bitsw : bitsw) & (~uint64_t(0) << pos);
        if (!x) break;
        pos = static_cast<unsigned>(__builtin_ctzll(x));
        const int64_t col = lo + static_cast<int64_t>(w * 64 + pos);
        if (inside)
          out.push_back(Run{row, static_cast<int32_t>(start), static_cast<int32_t>(col - 1)});
        else
          start = col;
        inside = !inside;
      }
    }
    if (inside) out.push_back(Run{row, static_cast<int32_t>(start), static_cast<int32_t>(lo + static_cast<int64_t>(words * 64) - 1)});
    return true;
  }

  std::vector<List> lists_, next_;
  std::vector<uint64_t> bits_;
  size_t count_ = 0;
  std::vector<Runs> pools_[2];
};

enum class Morph { Add, Sub };

// What the steps of one call reuse from region to region, so that a call over many small regions
// allocates only while its buffers grow.
struct Scratch {
  RowCombiner rows;
  std::vector<RowRef> ra, rs;
  std::vector<size_t> at;
  Runs next;
};

// One Minkowski addition (Add: {a + s}) or subtraction (Sub: {p : p + s in a for every s}) of a
// non-empty region and a non-empty element. Fails when the result would be too large.
unsigned morph_once(OpContext& ctx, const Runs& region, const Runs& element, Morph op, Scratch& w, Runs* out) {
  out->clear();
  if (region.empty()) return kOk;
  row_index(region, w.ra);
  row_index(element, w.rs);
  // Every output row visits every row of the element, so an addition (which commutes) takes the
  // operand with fewer rows as the element: a small region and a large circle cost the circle's
  // rows once, not once per row.
  const bool swap = op == Morph::Add && w.ra.size() < w.rs.size();
  if (swap) w.ra.swap(w.rs);
  const Runs& a = swap ? element : region;
  const Runs& s = swap ? region : element;
  const double visits = (static_cast<double>(w.ra.size()) + static_cast<double>(w.rs.size())) * static_cast<double>(w.rs.size());
  if (static_cast<double>(a.size()) * static_cast<double>(s.size()) + visits > kMaxMorphWork)
    return fail(ctx, kErrImageSize, "the structuring element is too large for the region");
  const std::vector<RowRef>& ra = w.ra;
  const std::vector<RowRef>& rs = w.rs;
  const size_t na = ra.size(), ns = rs.size();
  std::vector<size_t>& at = w.at;  // per element row: the first source row not yet behind
  at.assign(ns, 0);
  RowCombiner& rows = w.rows;
  rows.reserve(s.size());
  if (op == Morph::Add) {
    // Output row y gathers source rows y - dr; rows without any contribution are skipped.
    int64_t y = static_cast<int64_t>(ra[0].row) + rs[0].row;
    for (;;) {
      rows.clear();
      int64_t next = INT64_MAX;
      for (size_t k = 0; k < ns; ++k) {
        const int64_t want = y - rs[k].row;
        size_t& p = at[k];
        while (p < na && ra[p].row < want) ++p;
        size_t q = p;
        if (q < na && ra[q].row == want) {
          const RowRef& src = ra[q];
          for (uint32_t e = rs[k].begin; e < rs[k].end; ++e)
            rows.add(a.data() + src.begin, src.end - src.begin, s[e].cb, s[e].ce);
          ++q;
        }
        if (q < na) next = std::min(next, static_cast<int64_t>(ra[q].row) + rs[k].row);
      }
      rows.emit(false, static_cast<int32_t>(y), *out);
      if (static_cast<int64_t>(out->size()) > kMaxRuns)
        return fail(ctx, kErrImageSize, "the result would have more than " + std::to_string(kMaxRuns) + " runs");
      if (next == INT64_MAX) break;
      y = next;
    }
    return kOk;
  }
  // Output row y needs every source row y + dr; candidates are the source rows minus the first dr.
  for (size_t first = 0; first < na; ++first) {
    const int64_t y = static_cast<int64_t>(ra[first].row) - rs[0].row;
    rows.clear();
    bool complete = true;
    for (size_t k = 0; k < ns && complete; ++k) {
      const int64_t want = y + rs[k].row;
      size_t& p = at[k];
      while (p < na && ra[p].row < want) ++p;
      if (p >= na || ra[p].row != want) {
        complete = false;
        break;
      }
      const RowRef& src = ra[p];
      for (uint32_t e = rs[k].begin; e < rs[k].end; ++e)
        rows.add(a.data() + src.begin, src.end - src.begin, -s[e].cb, -s[e].ce);
    }
    if (complete) rows.emit(true, static_cast<int32_t>(y), *out);
  }
  return kOk;
}

// Bounding box of a non-empty region as 64-bit numbers.
struct Box {
  int64_t r1, c1, r2, c2;
};
Box box_of(const Runs& runs) {
  int32_t r1, c1, r2, c2;
  bounding_box(runs, &r1, &c1, &r2, &c2);
  return Box{r1, c1, r2, c2};
}

bool box_in_range(const Box& b) {
  return b.r1 >= -kMaxCoord && b.r2 <= kMaxCoord && b.c1 >= -kMaxCoord && b.c2 <= kMaxCoord;
}

// Iterated addition or subtraction; stops early once the result is empty.
unsigned morph(OpContext& ctx, const Runs& a, const Runs& s, Morph op, Vlong iterations, Scratch& w, Runs* out) {
  if (s.empty()) {  // only an addition gets here with an empty element: the sum with nothing
    out->clear();
    return kOk;
  }
  *out = a;
  if (a.empty() || (s.size() == 1 && s[0].row == 0 && s[0].cb == 0 && s[0].ce == 0)) return kOk;
  // The result's box is known before anything is built: each addition moves the region's box by
  // the element's box; each subtraction keeps the result inside the region's box moved back by any
  // one element pixel (the origin when the element holds it), so a subtraction that only shifts a
  // region cannot run on until it leaves the coordinates.
  const Box ba = box_of(a), bs = box_of(s);
  const double n = static_cast<double>(iterations);
  auto moved = [n](int64_t v, int64_t d) { return static_cast<double>(v) + n * static_cast<double>(d); };
  Box step{bs.r1, bs.c1, bs.r2, bs.c2};  // per side of the box, its move per iteration
  if (op == Morph::Sub) {
    const bool origin = combine(s, Runs{Run{0, 0, 0}}, SetOp::Intersection).size() == 1;
    const int64_t r = origin ? 0 : -s[0].row, c = origin ? 0 : -s[0].cb;
    step = Box{r, c, r, c};
  }
  if (moved(ba.r1, step.r1) < -kMaxCoord || moved(ba.r2, step.r2) > kMaxCoord || moved(ba.c1, step.c1) < -kMaxCoord ||
      moved(ba.c2, step.c2) > kMaxCoord)
    return fail(ctx, kErrImageSize, "the result leaves the coordinate range");
  for (Vlong k = 0; k < iterations && !out->empty(); ++k) {
    unsigned c = morph_once(ctx, *out, s, op, w, &w.next);
    if (c != kOk) return c;
    out->swap(w.next);
  }
  return kOk;
}

// The circle of radius r as a structuring element: the offsets (dr, dc) with dr^2 + dc^2 <= r^2,
// the same pixels as gen_circle(0, 0, r); radius 0 (and anything below 1) is the origin alone.
Runs circle_element(double r) {
  Runs runs;
  const int64_t rows = static_cast<int64_t>(std::floor(r));
  const double rr = r * r;
  for (int64_t dr = -rows; dr <= rows; ++dr) {
    const double d2 = static_cast<double>(dr * dr);
    int64_t w = static_cast<int64_t>(std::floor(std::sqrt(std::max(0.0, rr - d2))));
    while (static_cast<double>((w + 1) * (w + 1)) + d2 <= rr) ++w;
    while (w > 0 && static_cast<double>(w * w) + d2 > rr) --w;
    runs.push_back(Run{static_cast<int32_t>(dr), static_cast<int32_t>(-w), static_cast<int32_t>(w)});
  }
  return runs;
}

unsigned in_radius(OpContext& ctx, double* r) {
  unsigned c = in_real(ctx, 0, r);
  if (c != kOk) return c;
  if (*r < 0) return fail(ctx, kErrParamValue, "Radius must not be negative");
  if (*r > kMaxCoord) return fail(ctx, kErrImageSize, "Radius leaves the coordinate range");
  return kOk;
}

// Applies steps (each an addition or subtraction with the element) to every region of input 1.
unsigned per_region(OpContext& ctx, const Runs& element, std::initializer_list<Morph> steps, Vlong iterations) {
  std::vector<RegionPtr> regions;
  unsigned c = in_regions(ctx, 1, &regions);
  if (c != kOk) return c;
  ObjectList out;
  out.reserve(regions.size());
  Runs cur, next;
  Scratch w;
  for (const RegionPtr& r : regions) {
    cur = r->runs();
    for (Morph step : steps) {
      c = morph(ctx, cur, element, step, iterations, w, &next);
      if (c != kOk) return c;
      cur.swap(next);
    }
    RegionPtr reg;
    c = new_region(ctx, std::move(cur), &reg);
    if (c != kOk) return c;
    out.push_back(std::move(reg));
  }
  return out_objects(ctx, 1, std::move(out));
}

unsigned circle_op(OpContext& ctx, std::initializer_list<Morph> steps) {
  double r;
  unsigned c = in_radius(ctx, &r);
  if (c != kOk) return c;
  return per_region(ctx, circle_element(r), steps, 1);
}

unsigned op_dilation_circle(OpContext& ctx) { return circle_op(ctx, {Morph::Add}); }
unsigned op_erosion_circle(OpContext& ctx) { return circle_op(ctx, {Morph::Sub}); }
unsigned op_opening_circle(OpContext& ctx) { return circle_op(ctx, {Morph::Sub, Morph::Add}); }
unsigned op_closing_circle(OpContext& ctx) { return circle_op(ctx, {Morph::Add, Morph::Sub}); }

unsigned minkowski(OpContext& ctx, Morph op) {
  RegionPtr element;
  Vlong iterations;
  unsigned c = in_one_region(ctx, 2, &element);
  if (c == kOk) c = in_long(ctx, 0, &iterations);
  if (c != kOk) return c;
  if (iterations < 1) return fail(ctx, kErrParamValue, "Iterations must be at least 1");
  if (element->runs().empty() && op == Morph::Sub)
    return fail(ctx, kErrParamValue, "StructElement is empty: the subtraction would be the whole plane");
  return per_region(ctx, element->runs(), {op}, iterations);
}

unsigned op_minkowski_add1(OpContext& ctx) { return minkowski(ctx, Morph::Add); }
unsigned op_minkowski_sub1(OpContext& ctx) { return minkowski(ctx, Morph::Sub); }

unsigned op_boundary(OpContext& ctx) {
  std::vector<RegionPtr> regions;
  std::string type;
  unsigned c = in_regions(ctx, 1, &regions);
  if (c == kOk) c = in_string(ctx, 0, &type);
  if (c != kOk) return c;
  if (type != "inner" && type != "outer")
    return fail(ctx, kErrParamValue, "BoundaryType must be inner or outer, not '" + type + "'");
  const Runs cross = circle_element(1.0);
  Scratch w;
  ObjectList out;
  out.reserve(regions.size());
  for (const RegionPtr& r : regions) {
    Runs runs;
    if (type == "inner") {
      runs = margin(r->runs());
    } else {
      // The pixels outside with a 4-neighbour inside: the 4-neighbour dilation minus the region.
      c = morph(ctx, r->runs(), cross, Morph::Add, 1, w, &runs);
      if (c != kOk) return c;
      runs = combine(runs, r->runs(), SetOp::Difference);
    }
    RegionPtr reg;
    c = new_region(ctx, std::move(runs), &reg);
    if (c != kOk) return c;
    out.push_back(std::move(reg));
  }
  return out_objects(ctx, 1, std::move(out));
}

// The region with its holes filled: the background inside the box widened by one pixel is split
// into 4-connected parts (the dual of the regions' 8-connectivity); every part but the one around
// the box is a hole.
Runs filled(const Runs& runs) {
  if (runs.empty()) return runs;
  const Box b = box_of(runs);
  const Runs frame = rectangle(static_cast<int32_t>(b.r1 - 1), static_cast<int32_t>(b.c1 - 1),
                               static_cast<int32_t>(b.r2 + 1), static_cast<int32_t>(b.c2 + 1));
  const Runs bg = combine(frame, runs, SetOp::Difference);
  // Every frame row has background runs (its first and last column), so row y starts at rows[y - r0].
  std::vector<RowRef> rows;
  row_index(bg, rows);
  const int64_t r0 = b.r1 - 1;
  std::vector<uint8_t> outside(bg.size(), 0);
  std::vector<uint32_t> todo;
  for (uint32_t k = rows[0].begin; k < rows[0].end; ++k) {
    outside[k] = 1;
    todo.push_back(k);
  }
  while (!todo.empty()) {
    const uint32_t k = todo.back();
    todo.pop_back();
    const int64_t y = bg[k].row;
    for (int64_t ny : {y - 1, y + 1}) {
      if (ny < r0 || ny > b.r2 + 1) continue;
      const RowRef& nr = rows[static_cast<size_t>(ny - r0)];
      // Runs of the neighbour row that share a column with run k (4-connected).
      auto first = std::lower_bound(bg.begin() + nr.begin, bg.begin() + nr.end, bg[k].cb,
                                    [](const Run& r, int32_t cb) { return r.ce < cb; });
      for (auto it = first; it != bg.begin() + nr.end && it->cb <= bg[k].ce; ++it) {
        const auto n = static_cast<uint32_t>(it - bg.begin());
        if (!outside[n]) {
          outside[n] = 1;
          todo.push_back(n);
        }
      }
    }
  }
  Runs out_runs;
  out_runs.reserve(bg.size());
  for (size_t k = 0; k < bg.size(); ++k)
    if (outside[k]) out_runs.push_back(bg[k]);
  return combine(frame, out_runs, SetOp::Difference);
}

unsigned op_fill_up(OpContext& ctx) {
  std::vector<RegionPtr> regions;
  unsigned c = in_regions(ctx, 1, &regions);
  if (c != kOk) return c;
  ObjectList out;
  out.reserve(regions.size());
  for (const RegionPtr& r : regions) {
    RegionPtr reg;
    c = new_region(ctx, filled(r->runs()), &reg);
    if (c != kOk) return c;
    out.push_back(std::move(reg));
  }
  return out_objects(ctx, 1, std::move(out));
}

unsigned op_move_region(OpContext& ctx) {
  std::vector<RegionPtr> regions;
  Vlong dr, dc;
  unsigned c = in_regions(ctx, 1, &regions);
  if (c == kOk) c = in_long(ctx, 0, &dr);
  if (c == kOk) c = in_long(ctx, 1, &dc);
  if (c != kOk) return c;
  if (std::llabs(dr) > 2 * kMaxCoord || std::llabs(dc) > 2 * kMaxCoord)
    return fail(ctx, kErrImageSize, "the moved region leaves the coordinate range");
  ObjectList out;
  out.reserve(regions.size());
  for (const RegionPtr& r : regions) {
    if (!r->runs().empty()) {
      const Box b = box_of(r->runs());
      if (!box_in_range(Box{b.r1 + dr, b.c1 + dc, b.r2 + dr, b.c2 + dc}))
        return fail(ctx, kErrImageSize, "the moved region leaves the coordinate range");
    }
    Runs runs = r->runs();
    for (Run& run : runs) {
      run.row = static_cast<int32_t>(run.row + dr);
      run.cb = static_cast<int32_t>(run.cb + dc);
      run.ce = static_cast<int32_t>(run.ce + dc);
    }
    out.push_back(make_object<Region>(std::move(runs)));
  }
  return out_objects(ctx, 1, std::move(out));
}

}  // namespace

void register_morph_ops() {
  register_op(vop::kMoveRegion, op_move_region);
  register_op(vop::kFillUp, op_fill_up);
  register_op(vop::kBoundary, op_boundary);
  register_op(vop::kMinkowskiSub1, op_minkowski_sub1);
  register_op(vop::kMinkowskiAdd1, op_minkowski_add1);
  register_op(vop::kClosingCircle, op_closing_circle);
  register_op(vop::kOpeningCircle, op_opening_circle);
  register_op(vop::kErosionCircle, op_erosion_circle);
  register_op(vop::kDilationCircle, op_dilation_circle);
}

}  // namespace iconic

void register_region_shape_ops() {
  iconic::register_morph_ops();
  iconic::register_shape_ops();
}

}  // namespace vcore
