// random_regions.h: random pixel masks for the morphology and shape tests (rectangles, discs,
// scattered pixels and cut-out holes around the origin, negative coordinates included), and the
// plain-loop references that the core's run-length results are compared with.
#ifndef VESKAR_TESTS_ICONIC_RANDOM_REGIONS_H
#define VESKAR_TESTS_ICONIC_RANDOM_REGIONS_H

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "support/iconic_fixtures.h"
#include "support/error_detail.h"

namespace iconic_test {

// The seeds every randomised comparison runs over.
inline const std::vector<unsigned>& Seeds() {
  static const std::vector<unsigned> seeds = {1, 2, 3, 7, 42, 99, 1234, 2026, 31337, 65537};
  return seeds;
}

inline Mask RandomMask(unsigned seed, int extent = 30) {
  std::mt19937 g(seed);
  auto pick = [&g](int lo, int hi) { return lo + static_cast<int>(g() % static_cast<unsigned>(hi - lo + 1)); };
  Mask m;
  const int shapes = pick(3, 8);
  for (int s = 0; s < shapes; ++s) {
    const int r0 = pick(-8, extent), c0 = pick(-8, extent);
    switch (pick(0, 2)) {
      case 0: {
        const int h = pick(1, 14), w = pick(1, 14);
        for (int r = r0; r < r0 + h; ++r)
          for (int c = c0; c < c0 + w; ++c) m.insert({r, c});
        break;
      }
      case 1: {
        const int rad = pick(1, 8);
        for (int r = -rad; r <= rad; ++r)
          for (int c = -rad; c <= rad; ++c)
            if (r * r + c * c <= rad * rad) m.insert({r0 + r, c0 + c});
        break;
      }
      default:
        for (int k = 0; k < 25; ++k) m.insert({r0 + pick(0, 14), c0 + pick(0, 14)});
    }
  }
  for (int cuts = pick(0, 2); cuts > 0; --cuts) {  // cut-outs, often holes
    const int r0 = pick(-4, extent), c0 = pick(-4, extent), h = pick(1, 4), w = pick(1, 4);
    for (int r = r0; r < r0 + h; ++r)
      for (int c = c0; c < c0 + w; ++c) m.erase({r, c});
  }
  return m;
}

// The circle of radius r as offsets: dr^2 + dc^2 <= r^2.
inline Mask CircleOffsets(double r) {
  const Vlong n = static_cast<Vlong>(r) + 1;
  return MaskWhere(-n, -n, n, n, [r](Vlong a, Vlong b) { return static_cast<double>(a * a + b * b) <= r * r; });
}

// {m + s}: the Minkowski sum.
inline Mask DilateRef(const Mask& m, const Mask& se) {
  Mask out;
  for (auto& p : m)
    for (auto& s : se) out.insert({p.first + s.first, p.second + s.second});
  return out;
}

// {p : p + s in m for every s}.
inline Mask ErodeRef(const Mask& m, const Mask& se) {
  Mask out;
  if (m.empty() || se.empty()) return out;
  const auto s0 = *se.begin();
  for (auto& q : m) {
    const std::pair<Vlong, Vlong> p{q.first - s0.first, q.second - s0.second};
    bool all = true;
    for (auto& s : se)
      if (!m.count({p.first + s.first, p.second + s.second})) {
        all = false;
        break;
      }
    if (all) out.insert(p);
  }
  return out;
}

// Whether a region's runs are in normal form: the same runs as the region built from its pixels
// (runs that overlap or touch would differ, even with the same pixels).
inline bool NormalForm(const VObject& region) {
  VTuple same;
  TestEqualObj(region, RegionOf(Points(region)), &same);
  return LongsOf(same).at(0) == 1;
}

// The bounding box of a non-empty mask: row1, col1, row2, col2.
inline std::vector<Vlong> BoxOf(const Mask& m) {
  Vlong r1 = m.begin()->first, r2 = m.rbegin()->first, c1 = m.begin()->second, c2 = c1;
  for (auto& p : m) {
    c1 = std::min(c1, p.second);
    c2 = std::max(c2, p.second);
  }
  return {r1, c1, r2, c2};
}

// A call that must fail with a code and a detail text that names the parameter at fault.
struct Refused {
  const char* name;
  std::function<unsigned()> call;
  unsigned code;
  const char* detail;
};

inline void ExpectRefused(const std::vector<Refused>& cases) {
  for (const Refused& c : cases) {
    EXPECT_EQ(c.call(), c.code) << c.name;
    const std::string detail = veskar_test::LastErrorDetail();
    ASSERT_FALSE(detail.empty()) << c.name << ": no detail";
    EXPECT_NE(detail.find(c.detail), std::string::npos) << c.name << ": " << detail;
  }
}

}  // namespace iconic_test

#endif  // VESKAR_TESTS_ICONIC_RANDOM_REGIONS_H
