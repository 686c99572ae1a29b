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
#include <atomic>
#include <cmath>
#include <cstdint>

#include "iconic.h"
#include "iconic_shape.h"
#include "simd.h"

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

// Sets bits s0..s1 (both included) of a row of words.
inline void paint_bits(uint64_t* b, uint64_t s0, uint64_t s1) {
  const size_t w0 = s0 >> 6, w1 = s1 >> 6;
  const uint64_t m0 = ~uint64_t(0) << (s0 & 63), m1 = ~uint64_t(0) >> (63 - (s1 & 63));
  if (w0 == w1) {
    b[w0] |= m0 & m1;
    return;
  }
  b[w0] |= m0;
  for (size_t w = w0 + 1; w < w1; ++w) b[w] = ~uint64_t(0);
  b[w1] |= m1;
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
      for (size_t e = 0; e < l.n; ++e)
        paint_bits(b, static_cast<uint64_t>(l.p[e].cb + l.db - lo), static_cast<uint64_t>(l.p[e].ce + l.de - lo));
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

// ---- discs: elements of one centred run per row, narrower away from the middle row ----
//
// A disc is the union of the rectangles rows -k..k by columns -half[k]..half[k]. Its sum with a
// region is therefore, per output row y, the union over the widths u of the rows y - k (|k| of
// width u) widened by u, and widening distributes over the union: with the widths u0 > u1 > ... of
// the disc and A_j the union of its rows of width u_j,
//   out(y) = H(u_last)( ... H(u1 - u2)( H(u0 - u1)(A0) | A1 ) | A2 ... )
// where H(d) widens by d columns on either side. Its difference is the same with intersections
// and narrowing. The rows are held as bits over the region's columns, so that a union or an
// intersection of rows is a few word operations per 64 columns and a widening by d is a handful of
// shifts per word (d spread in doubling steps), whatever the number of runs; each source row is
// painted once from its runs and each result row read back into runs once. Rows whose bits far
// outnumber their runs (sparse regions over wide columns) stay with the merge of runs.

// The half-widths of a disc element: half[k] for rows -k and k, or false when s is not a disc.
bool disc_of(const Runs& s, std::vector<int32_t>* half) {
  if (s.size() % 2 == 0) return false;
  const size_t rad = s.size() / 2;
  half->assign(rad + 1, 0);
  for (size_t k = 0; k < s.size(); ++k) {
    const Run& r = s[k];
    const int64_t dr = static_cast<int64_t>(k) - static_cast<int64_t>(rad);
    if (r.row != dr || r.cb != -r.ce || r.ce < 0) return false;
    const size_t at = static_cast<size_t>(dr < 0 ? -dr : dr);
    if (dr <= 0)
      (*half)[at] = r.ce;
    else if ((*half)[at] != r.ce)
      return false;
  }
  for (size_t k = 1; k <= rad; ++k)
    if ((*half)[k] > (*half)[k - 1]) return false;
  return true;
}

// The way the tests ask for (use_disc_rows): 0 the cheaper, 1 runs, 2 bits.
std::atomic<int> g_disc_rows{0};

// Rows of more than one word are whole blocks of this many words, as the SIMD kernel takes them
// (simd::disc_row); a row of at most 64 columns is one word, handled in a register.
constexpr size_t kBlock = 4;

// Bits over the columns of a region, one row after another. Bit b of word i of a row stands for
// column c0 + 64 i + b; every row has `guard` zero words on either side, so that shifts read
// neighbours without a test.
class DiscRows {
 public:
  // Prepares `rows` rows for the columns c0..c0 + span - 1 and shifts up to `shift` columns.
  void shape(int64_t c0, int64_t span, int64_t shift, size_t rows) {
    c0_ = c0;
    words_ = span <= 64 ? 1 : static_cast<size_t>((span + 63) / 64 + kBlock - 1) / kBlock * kBlock;
    guard_ = static_cast<size_t>(shift / 64 + 1);
    stride_ = words_ + 2 * guard_;
    bits_.assign(stride_ * (rows + 2), 0);  // the rows and two rows of work
    rows_ = rows;
  }
  size_t words() const { return words_; }
  uint64_t* row(size_t k) { return bits_.data() + stride_ * k + guard_; }
  uint64_t* work(int k) { return row(rows_ + static_cast<size_t>(k)); }

  // Row k as the bits of runs[0, n).
  void paint(size_t k, const Run* runs, size_t n) {
    uint64_t* b = row(k);
    std::fill(b, b + words_, 0);
    for (size_t e = 0; e < n; ++e)
      paint_bits(b, static_cast<uint64_t>(runs[e].cb - c0_), static_cast<uint64_t>(runs[e].ce - c0_));
  }

  // The runs of the bits of x, appended to out as row `row`. A column where the bits change from
  // the column before starts a run or follows its last pixel, alternately.
  void read(const uint64_t* x, size_t words, int32_t row, Runs& out) const {
    const size_t first = out.size();
    out.resize(first + words * 32 + 1);  // room for as many runs as the row can hold, left unset
    Run* o = out.data() + first;
    size_t n = 0;
    bool inside = false;
    uint64_t carry = 0;  // the column before the word
    for (size_t w = 0; w < words; ++w) {
      const uint64_t bits = x[w];
      uint64_t change = bits ^ ((bits << 1) | carry);
      carry = bits >> 63;
      const int64_t base = c0_ + static_cast<int64_t>(w * 64);
      for (; change; change &= change - 1) {
        const auto col = static_cast<int32_t>(base + __builtin_ctzll(change));
        if (inside) {
          o[n++].ce = col - 1;
        } else {
          o[n] = Run{row, col, 0};
        }
        inside = !inside;
      }
    }
    if (inside) o[n++].ce = static_cast<int32_t>(c0_ + static_cast<int64_t>(words * 64) - 1);
    out.resize(first + n);
  }

 private:
  std::vector<uint64_t> bits_;
  int64_t c0_ = 0;
  size_t words_ = 0, guard_ = 1, stride_ = 0, rows_ = 0;
};

// A row of one word widened (narrowed, kAnd) by m columns on either side, in steps of 1, 2, 4, ...
// columns (each step's reach joins the reach so far); m < 64.
template <bool kAnd>
inline uint64_t spread_word(uint64_t v, int64_t m) {
  for (int64_t done = 0; done < m;) {
    const int64_t s = std::min(done + 1, m - done);
    v = kAnd ? (v & (v << s) & (v >> s)) : (v | (v << s) | (v >> s));
    done += s;
  }
  return v;
}

// What the steps of one call reuse from region to region, so that a call over many small regions
// allocates only while its buffers grow.
struct Scratch {
  RowCombiner rows;
  std::vector<RowRef> ra, rs;
  std::vector<size_t> at;
  Runs next;
  std::vector<int32_t> half;  // the element's half-widths when it is a disc
  bool disc = false;
  std::vector<std::pair<size_t, size_t>> levels;  // per width of the disc: rows |k| from..to
  std::vector<int64_t> moves;                      // per level: the widening before it, then after all
  std::vector<size_t> counts;                      // per level: its rows that hold pixels
  std::vector<const uint64_t*> level_rows;         // the rows of the levels, one level after another
  DiscRows bits;
  std::vector<uint8_t> filled;  // per ring row: whether it holds any pixel
};

// The rows of the sum (kAdd) or difference of a non-empty region of rows r1..r2 with the disc of
// w.half, on the bits w.bits was shaped for (kOne: rows of one word).
template <bool kAdd, bool kOne>
void disc_rows(const Runs& a, const std::vector<RowRef>& ra, int64_t r1, int64_t r2, Scratch& w, Runs* out) {
  const std::vector<int32_t>& half = w.half;
  const std::vector<std::pair<size_t, size_t>>& levels = w.levels;
  const size_t rad = half.size() - 1, ring = 2 * rad + 1;
  DiscRows& bits = w.bits;
  const size_t nw = kOne ? 1 : bits.words();
  std::vector<uint8_t>& filled = w.filled;
  filled.assign(ring, 0);
  size_t live = 0;       // ring rows that hold pixels
  size_t cur = ring - 1;  // the ring row loaded last
  size_t p = 0;           // the next source row of ra
  // Loads source row y into the next ring row (its runs, or nothing).
  auto load = [&](int64_t y) {
    cur = cur + 1 == ring ? 0 : cur + 1;
    const bool has = p < ra.size() && ra[p].row == y;
    if (has) {
      bits.paint(cur, a.data() + ra[p].begin, ra[p].end - ra[p].begin);
      ++p;
    } else if (filled[cur]) {
      bits.paint(cur, nullptr, 0);  // an empty row holds no bits
    }
    live += static_cast<size_t>(has);
    live -= static_cast<size_t>(filled[cur]);
    filled[cur] = has;
  };
  // The ring row of source row y + d, where y is the result row rad rows above the row loaded last.
  auto at = [&](size_t k, bool below) {
    const size_t back = below ? rad - k : rad + k;  // rows before the one loaded last
    return cur >= back ? cur - back : cur + ring - back;
  };
  // The result row y from the ring: rows of one word in registers, wider ones by the SIMD kernel.
  std::vector<int64_t>& moves = w.moves;
  std::vector<size_t>& counts = w.counts;
  std::vector<const uint64_t*>& rows = w.level_rows;
  auto result_row = [&](int64_t y) {
    if (kOne) {
      uint64_t x = kAdd ? 0 : ~uint64_t(0);
      for (size_t j = 0; j < levels.size(); ++j) {
        x = spread_word<!kAdd>(x, moves[j]);
        for (size_t k = levels[j].first; k <= levels[j].second; ++k) {
          const uint64_t v = *bits.row(at(k, false)), u = k == 0 ? v : *bits.row(at(k, true));
          x = kAdd ? (x | v | u) : (x & v & u);
        }
      }
      x = spread_word<!kAdd>(x, moves[levels.size()]);
      bits.read(&x, 1, static_cast<int32_t>(y), *out);
      return;
    }
    rows.clear();
    for (size_t j = 0; j < levels.size(); ++j) {
      const size_t before = rows.size();
      for (size_t k = levels[j].first; k <= levels[j].second; ++k) {
        for (bool below : {false, true}) {
          const size_t r = at(k, below);
          if (!kAdd || filled[r]) rows.push_back(bits.row(r));
          if (k == 0) break;
        }
      }
      counts[j] = rows.size() - before;
    }
    const uint64_t* x = simd::disc_row(kAdd, rows.data(), counts.data(), moves.data(), levels.size(), nw, bits.work(0), bits.work(1));
    bits.read(x, nw, static_cast<int32_t>(y), *out);
  };
  const int64_t r = static_cast<int64_t>(rad);
  if (kAdd) {
    // Source row ys completes result row ys - rad; rows past the region's last are empty. A run of
    // empty result rows (the ring holds nothing) is skipped to the next source row.
    for (int64_t ys = r1; ys <= r2 + 2 * r; ++ys) {
      load(ys);
      if (live > 0) {
        result_row(ys - r);
        if (static_cast<int64_t>(out->size()) > kMaxRuns) return;  // the caller refuses it
      } else if (p < ra.size() && ra[p].row > ys + 1) {
        ys = ra[p].row - 1;
      }
    }
    return;
  }
  // Source row ys completes result row ys - rad, which needs every row of the window; after an
  // empty source row no window is whole until 2 rad + 1 rows past the next one.
  for (int64_t ys = r1; ys <= r2; ++ys) {
    load(ys);
    if (live == ring) {
      result_row(ys - r);
    } else if (!filled[cur] && p < ra.size() && ra[p].row > ys + 1) {
      ys = ra[p].row - 1;
      std::fill(filled.begin(), filled.end(), 0);
      live = 0;
    }
  }
}

// The sum (Add) or difference (Sub) of a non-empty region with the disc of w.half, row by row on
// bits. False, with nothing done, when the bits would cost more than merging the runs.
bool disc_once(const Runs& a, const std::vector<RowRef>& ra, Morph op, Scratch& w, Runs* out) {
  const std::vector<int32_t>& half = w.half;
  const size_t rad = half.size() - 1;
  const size_t ring = 2 * rad + 1;
  int32_t r1, c1, r2, c2;
  bounding_box(a, &r1, &c1, &r2, &c2);
  const bool add = op == Morph::Add;
  out->clear();
  if (!add && (static_cast<int64_t>(r2) - r1 + 1 < static_cast<int64_t>(ring) ||
               static_cast<int64_t>(c2) - c1 + 1 < 2 * static_cast<int64_t>(half[0]) + 1))
    return true;  // the disc fits nowhere
  const int64_t grow = add ? half[0] : 0;
  const int64_t span = static_cast<int64_t>(c2) - c1 + 1 + 2 * grow;
  const int64_t height = static_cast<int64_t>(r2) - r1 + 1 + (add ? 2 * static_cast<int64_t>(rad) : 0);
  // The widths of the disc, widest first, each with its rows.
  std::vector<std::pair<size_t, size_t>>& levels = w.levels;
  levels.clear();
  for (size_t k = 0; k <= rad; ++k) {
    if (k > 0 && half[k] == half[k - 1])
      levels.back().second = k;
    else
      levels.emplace_back(k, k);
  }
  w.moves.assign(levels.size() + 1, 0);
  for (size_t j = 1; j < levels.size(); ++j) w.moves[j] = half[levels[j - 1].first] - half[levels[j].first];
  w.moves[levels.size()] = half[levels.back().first];
  w.counts.assign(levels.size(), 0);
  // A result row on bits costs a word operation per 64 columns for each of its rows and a few for
  // each widening; merging costs a few times more per source run and element row. The bits are
  // taken while they cost less.
  const double words = span <= 64 ? 1.0 : static_cast<double>((span + 63) / 64 + kBlock);
  const double out_rows = std::min(static_cast<double>(height), static_cast<double>(ra.size()) * static_cast<double>(ring));
  const double bit_cost = out_rows * words * static_cast<double>(ring + 6 * levels.size());
  const int way = g_disc_rows.load(std::memory_order_relaxed);
  if (way == 1 || bit_cost > kMaxMorphWork ||
      (way == 0 && bit_cost > 32.0 * static_cast<double>(a.size()) * static_cast<double>(ring) + 4096.0))
    return false;
  w.bits.shape(static_cast<int64_t>(c1) - grow, span, half[0], ring);
  out->reserve(a.size() + a.size() / 4 + 16);
  const bool one = w.bits.words() == 1;
  if (add && one) disc_rows<true, true>(a, ra, r1, r2, w, out);
  if (add && !one) disc_rows<true, false>(a, ra, r1, r2, w, out);
  if (!add && one) disc_rows<false, true>(a, ra, r1, r2, w, out);
  if (!add && !one) disc_rows<false, false>(a, ra, r1, r2, w, out);
  return true;
}

// One Minkowski addition (Add: {a + s}) or subtraction (Sub: {p : p + s in a for every s}) of a
// non-empty region and a non-empty element. Fails when the result would be too large.
unsigned morph_once(OpContext& ctx, const Runs& region, const Runs& element, Morph op, Scratch& w, Runs* out) {
  out->clear();
  if (region.empty()) return kOk;
  row_index(region, w.ra);
  if (w.disc && disc_once(region, w.ra, op, w, out)) {
    if (static_cast<int64_t>(out->size()) > kMaxRuns)
      return fail(ctx, kErrImageSize, "the result would have more than " + std::to_string(kMaxRuns) + " runs");
    return kOk;
  }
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

// Iterated addition or subtraction; stops early once the result is empty. w.disc tells whether s
// is a disc (disc_of).
unsigned morph(OpContext& ctx, const Runs& a, const Runs& s, Morph op, Vlong iterations, Scratch& w, Runs* out) {
  if (s.empty()) {  // only an addition gets here with an empty element: the sum with nothing
    out->clear();
    return kOk;
  }
  if (a.empty() || (s.size() == 1 && s[0].row == 0 && s[0].cb == 0 && s[0].ce == 0)) {
    *out = a;
    return kOk;
  }
  // The result's box is known before anything is built: each addition moves the region's box by
  // the element's box; each subtraction keeps the result inside the region's box moved back by any
  // one element pixel (the origin when the element holds it), so a subtraction that only shifts a
  // region cannot run on until it leaves the coordinates.
  const Box ba = box_of(a), bs = box_of(s);
  if (op == Morph::Sub && (bs.r2 - bs.r1 > ba.r2 - ba.r1 || bs.c2 - bs.c1 > ba.c2 - ba.c1)) {
    out->clear();  // the element fits nowhere in the region: however large, the difference is empty
    return kOk;
  }
  const double n = static_cast<double>(iterations);
  auto moved = [n](int64_t v, int64_t d) { return static_cast<double>(v) + n * static_cast<double>(d); };
  Box step{bs.r1, bs.c1, bs.r2, bs.c2};  // per side of the box, its move per iteration
  if (op == Morph::Sub) {
    const bool origin = w.disc || combine(s, Runs{Run{0, 0, 0}}, SetOp::Intersection).size() == 1;
    const int64_t r = origin ? 0 : -s[0].row, c = origin ? 0 : -s[0].cb;
    step = Box{r, c, r, c};
  }
  if (moved(ba.r1, step.r1) < -kMaxCoord || moved(ba.r2, step.r2) > kMaxCoord || moved(ba.c1, step.c1) < -kMaxCoord ||
      moved(ba.c2, step.c2) > kMaxCoord)
    return fail(ctx, kErrImageSize, "the result leaves the coordinate range");
  unsigned c = morph_once(ctx, a, s, op, w, out);
  for (Vlong k = 1; c == kOk && k < iterations && !out->empty(); ++k) {
    c = morph_once(ctx, *out, s, op, w, &w.next);
    out->swap(w.next);
  }
  return c;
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
  if (*r < 0) return fail_input(ctx, kErrParamValue, 0, "must not be negative");
  if (*r > kMaxCoord) return fail_input(ctx, kErrImageSize, 0, "leaves the coordinate range");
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
  w.disc = disc_of(element, &w.half);
  for (const RegionPtr& r : regions) {
    const Runs* from = &r->runs();  // the first step reads the region itself
    for (Morph step : steps) {
      c = morph(ctx, *from, element, step, iterations, w, &next);
      if (c != kOk) return c;
      cur.swap(next);
      from = &cur;
    }
    if (cur.capacity() > 2 * cur.size() + 64) cur.shrink_to_fit();  // the region keeps its list as it is
    RegionPtr reg;
    c = new_region(ctx, from == &cur ? std::move(cur) : *from, &reg);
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
  if (iterations < 1) return fail_input(ctx, kErrParamValue, 0, "must be at least 1");
  if (element->runs().empty() && op == Morph::Sub)
    return fail(ctx, kErrParamValue, iconic_input_name(ctx, 2) + " is empty: the subtraction would be the whole plane");
  return per_region(ctx, element->runs(), {op}, iterations);
}

unsigned op_minkowski_add1(OpContext& ctx) { return minkowski(ctx, Morph::Add); }
unsigned op_minkowski_sub1(OpContext& ctx) { return minkowski(ctx, Morph::Sub); }

unsigned op_boundary(OpContext& ctx) {
  std::vector<RegionPtr> regions;
  int type;  // 0 inner, 1 outer
  unsigned c = in_regions(ctx, 1, &regions);
  if (c == kOk) c = in_choice(ctx, 0, {"inner", "outer"}, &type);
  if (c != kOk) return c;
  const Runs cross = circle_element(1.0);
  Scratch w;
  w.disc = disc_of(cross, &w.half);
  ObjectList out;
  out.reserve(regions.size());
  for (const RegionPtr& r : regions) {
    Runs runs;
    if (type == 0) {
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
  // A move of more than the whole coordinate range leaves it whatever the region; the box sums
  // below stay far from overflow.
  if (dr < -2 * kMaxCoord || dr > 2 * kMaxCoord || dc < -2 * kMaxCoord || dc > 2 * kMaxCoord)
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

void use_disc_rows(int way) { g_disc_rows.store(way, std::memory_order_relaxed); }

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

void register_region_shape_ops() {
  register_morph_ops();
  register_shape_ops();
}

}  // namespace iconic

}  // namespace vcore
