// simd_paths_test.cpp: the pixel operators whose loops have SIMD kernels (threshold, dyn_threshold,
// scale_image, add/sub/mult_image, invert_image), run once per instruction set the machine supports
// and compared with plain scalar loops written here, on random images of odd widths and widths about
// the 64-pixel blocks the threshold kernels read, with short runs (many changes in one block) and
// long ones (runs across block boundaries, whole blocks set or clear), on full, empty,
// one-pixel-per-row, two-segments-per-row and many-segments-per-row domains.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "support/iconic_fixtures.h"
#include "veskarcore/veskarcore_testctl.h"

namespace iconic_test {
namespace {

struct Picture {
  Vlong w, h;
  std::vector<uint8_t> px;
};

// Runs of equal values, a new value at one pixel in `every` on average.
Picture Random(Vlong w, Vlong h, unsigned seed, int levels, unsigned every) {
  std::mt19937 rng(seed);
  Picture p{w, h, std::vector<uint8_t>(static_cast<size_t>(w * h))};
  uint8_t v = 0;
  for (auto& x : p.px) {
    if (rng() % every == 0) v = static_cast<uint8_t>(rng() % static_cast<unsigned>(levels));
    x = v;
  }
  return p;
}

VObject ImageOf(const Picture& p) {
  VObject image;
  GenImage1(&image, "byte", p.w, p.h, Vlong(reinterpret_cast<intptr_t>(p.px.data())));
  return image;
}

// The domains of the table: the whole image, none, one pixel per row (a diagonal), two segments
// per row that start and end off the 64-pixel blocks, and many short segments a row (a comb of
// 3-pixel teeth, shifted by the row) beside one long segment on the last rows.
enum class Domain { Full, Empty, Diagonal, Split, Comb };

bool InDomain(Domain d, Vlong r, Vlong c, Vlong w) {
  switch (d) {
    case Domain::Full: return true;
    case Domain::Empty: return false;
    case Domain::Diagonal: return c == (r * 7) % w;
    case Domain::Split: return (c >= 1 + r % 3 && c < w / 2) || (c >= w / 2 + 2 && c < w - r % 2);
    case Domain::Comb: return r >= 3 ? c >= 1 : (c + r) % 5 < 3;
  }
  return false;
}

VObject WithDomain(const VObject& image, Domain d, Vlong w, Vlong h) {
  if (d == Domain::Full) return image;
  Mask m;
  for (Vlong r = 0; r < h; ++r)
    for (Vlong c = 0; c < w; ++c)
      if (InDomain(d, r, c, w)) m.insert({r, c});
  VObject region, reduced;
  if (m.empty())
    GenEmptyRegion(&region);
  else
    region = RegionOf(m);
  ReduceDomain(image, region, &reduced);
  return reduced;
}

// The region holds exactly the points of want, in the normal form (sorted, the runs of a row
// merged and apart) of a region made from those points: the kernels write runs themselves, so their
// form is checked, not only their pixels.
void ExpectRegion(const VObject& region, const Mask& want, const std::string& what) {
  EXPECT_EQ(Points(region), want) << what;
  VObject expected;
  if (want.empty())
    GenEmptyRegion(&expected);
  else
    expected = RegionOf(want);
  VTuple equal;
  TestEqualObj(region, expected, &equal);
  EXPECT_EQ(equal.L(), 1) << what << ": runs not in normal form";
}

std::vector<uint8_t> PixelsOf(const VObject& image) {
  VTuple ptr, type, w, h;
  GetImagePointer1(image, &ptr, &type, &w, &h);
  const auto* p = reinterpret_cast<const uint8_t*>(static_cast<intptr_t>(ptr[0].L()));
  return std::vector<uint8_t>(p, p + w[0].L() * h[0].L());
}

uint8_t ByteOf(double v) {
  const double r = std::floor(v + 0.5);
  return static_cast<uint8_t>(r < 0 ? 0 : r > 255 ? 255 : r);
}

class SimdPaths : public testing::Test {
 protected:
  void TearDown() override { vcore_test::use_simd_targets(0); }
};

TEST_F(SimdPaths, EveryTargetAgreesWithScalarLoops) {
  const auto targets = vcore_test::simd_targets();
  ASSERT_FALSE(targets.empty());
  const Vlong widths[] = {1, 7, 15, 63, 64, 65, 127, 128, 129, 191, 333};
  const Domain domains[] = {Domain::Full, Domain::Empty, Domain::Diagonal, Domain::Split, Domain::Comb};
  // A new value at every pixel: about 32 changes in a 64-pixel block and dozens of runs a row (the
  // kernels' paths for more than 8, 16 and 24 changes a block, several 16-run groups a row); every
  // 5 pixels on average: some changes in every block; every 150: runs across block boundaries,
  // blocks without a change, runs to a row's end.
  const unsigned everys[] = {1, 5, 150};
  struct Case {
    Vlong w;
    Domain dom;
    unsigned every;
  };
  std::vector<Case> cases;
  for (Vlong w : widths)
    for (Domain dom : domains)
      for (unsigned every : everys) cases.push_back({w, dom, every});
  for (const auto& target : targets) {
    vcore_test::use_simd_targets(target.first);
    for (const Case& k : cases) {
      const Vlong w = k.w;
      const Domain dom = k.dom;
      const unsigned every = k.every;
      SCOPED_TRACE(target.second + ", width " + std::to_string(w) + ", domain " + std::to_string(static_cast<int>(dom)) +
                   ", every " + std::to_string(every));
      const Vlong h = 5;
      const Picture a = Random(w, h, static_cast<unsigned>(w * 31 + every), 256, every);
      const Picture b = Random(w, h, static_cast<unsigned>(w * 17 + 3), 256, every);
      const VObject ia = WithDomain(ImageOf(a), dom, w, h), ib = ImageOf(b);

      // threshold 60..200 and 128 up to the brightest value (a kernel of its own), on byte pixels
      // and on 16-bit pixels (v * 257 + i % 3, bounds scaled), and dyn_threshold in every mode,
      // against masks of the pixels.
      std::vector<uint16_t> words(a.px.size());
      for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint16_t>(a.px[i] * 257 + i % 3);
      VObject iw;
      GenImage1(&iw, "uint2", w, h, Vlong(reinterpret_cast<intptr_t>(words.data())));
      struct Bounds {
        double lo, hi;  // of byte pixels
        double wlo, whi;  // of 16-bit pixels
      };
      // Byte bounds reach each form of the byte compare: up to the brightest value from at most
      // 128 and from above it, a range of at most 127 values and one of more, every value, a
      // single value at either end.
      const Bounds bounds[] = {{59.5, 200.0, 60.0 * 257, 200.0 * 257 + 1}, {128.0, 255.0, 128.0 * 257, 65535.0},
                               {200.0, 255.0, 200.0 * 257, 65535.0},      {100.0, 150.0, 100.0 * 257, 150.0 * 257},
                               {0.0, 255.0, 0.0, 65535.0},                {3.0, 130.0, 3.0 * 257, 130.0 * 257 + 2},
                               {0.0, 0.0, 0.0, 0.0},                      {255.0, 255.0, 65535.0, 65535.0}};
      VObject region;
      for (const Bounds& b : bounds) {
        const std::string what = "threshold " + std::to_string(b.lo) + ".." + std::to_string(b.hi);
        Threshold(ia, &region, b.lo, b.hi);
        Mask want;
        for (Vlong r = 0; r < h; ++r)
          for (Vlong c = 0; c < w; ++c) {
            const uint8_t v = a.px[static_cast<size_t>(r * w + c)];
            if (InDomain(dom, r, c, w) && v >= b.lo && v <= b.hi) want.insert({r, c});
          }
        ExpectRegion(region, want, what);
        Threshold(WithDomain(iw, dom, w, h), &region, b.wlo, b.whi);
        want.clear();
        for (Vlong r = 0; r < h; ++r)
          for (Vlong c = 0; c < w; ++c) {
            const uint16_t v = words[static_cast<size_t>(r * w + c)];
            if (InDomain(dom, r, c, w) && v >= b.wlo && v <= b.whi) want.insert({r, c});
          }
        ExpectRegion(region, want, what + " uint2");
      }
      const char* modes[] = {"light", "dark", "equal", "not_equal"};
      for (int m = 0; m < 4; ++m) {
        DynThreshold(ia, ib, &region, 10.5, modes[m]);
        Mask dyn;
        for (Vlong r = 0; r < h; ++r)
          for (Vlong c = 0; c < w; ++c) {
            const double g = a.px[static_cast<size_t>(r * w + c)], t = b.px[static_cast<size_t>(r * w + c)];
            const bool keep = m == 0 ? g >= t + 10.5 : m == 1 ? g <= t - 10.5 : m == 2 ? std::fabs(g - t) <= 10.5 : std::fabs(g - t) > 10.5;
            if (InDomain(dom, r, c, w) && keep) dyn.insert({r, c});
          }
        ExpectRegion(region, dyn, modes[m]);
      }

      // The arithmetic writes every pixel; the results are compared pixel for pixel.
      const VObject fa = ImageOf(a);
      VObject out;
      ScaleImage(fa, &out, 1.7, -20.25);
      std::vector<uint8_t> px = PixelsOf(out);
      for (size_t i = 0; i < px.size(); ++i) ASSERT_EQ(px[i], ByteOf(a.px[i] * 1.7 - 20.25)) << "scale at " << i;
      struct Arith {
        const char* name;
        void (*run)(const VObject&, const VObject&, VObject*, const VTuple&, const VTuple&);
        int (*f)(int, int);
      };
      const Arith ops[] = {
          {"add", [](const VObject& x, const VObject& y, VObject* o, const VTuple& m, const VTuple& k) { AddImage(x, y, o, m, k); },
           [](int x, int y) { return x + y; }},
          {"sub", [](const VObject& x, const VObject& y, VObject* o, const VTuple& m, const VTuple& k) { SubImage(x, y, o, m, k); },
           [](int x, int y) { return x - y; }},
          {"mult", [](const VObject& x, const VObject& y, VObject* o, const VTuple& m, const VTuple& k) { MultImage(x, y, o, m, k); },
           [](int x, int y) { return x * y; }},
      };
      for (const Arith& op : ops) {
        for (double mult : {1.0, 0.5}) {
          op.run(fa, ib, &out, mult, 0.0);
          px = PixelsOf(out);
          for (size_t i = 0; i < px.size(); ++i)
            ASSERT_EQ(px[i], ByteOf(op.f(a.px[i], b.px[i]) * mult)) << op.name << " x" << mult << " at " << i;
        }
      }
      InvertImage(fa, &out);
      px = PixelsOf(out);
      for (size_t i = 0; i < px.size(); ++i) ASSERT_EQ(px[i], 255 - a.px[i]) << "invert at " << i;
    }
  }
}

// The brightest byte value is inside a threshold up to MaxGray 255 on every target: images mostly
// of 255 (whole rows of it, and 255 beside 254 and lower values in every pattern of a 64-pixel
// block) against every lower bound form of the byte kernels, and MaxGray past 255.
TEST_F(SimdPaths, ThresholdUpTo255KeepsPixelsOf255OnEveryTarget) {
  const auto targets = vcore_test::simd_targets();
  ASSERT_FALSE(targets.empty());
  const Vlong widths[] = {1, 15, 64, 65, 130};
  const Vlong h = 4;
  const Domain domains[] = {Domain::Full, Domain::Split};
  // {MinGray, MaxGray}: from 0, from 128 and above it, from 254 and 255 alone; MaxGray 255.5 and
  // 300 are whole-valued bounds of 255 too.
  const double bounds[][2] = {{0, 255}, {128, 255}, {129, 255}, {200, 255}, {254, 255},
                              {255, 255}, {250, 255.5}, {1, 300}};
  for (const auto& target : targets) {
    vcore_test::use_simd_targets(target.first);
    for (Vlong w : widths) {
      // Row 0 all 255; row 1 255 and 254 alternating; row 2 every fourth pixel below 255; row 3
      // falling from 255 to 0 and back.
      Picture p{w, h, std::vector<uint8_t>(static_cast<size_t>(w * h))};
      for (Vlong c = 0; c < w; ++c) {
        p.px[static_cast<size_t>(c)] = 255;
        p.px[static_cast<size_t>(w + c)] = static_cast<uint8_t>(c % 2 ? 254 : 255);
        p.px[static_cast<size_t>(2 * w + c)] = static_cast<uint8_t>(c % 4 == 3 ? 100 : 255);
        p.px[static_cast<size_t>(3 * w + c)] = static_cast<uint8_t>(255 - (c * 9) % 256);
      }
      for (Domain dom : domains) {
        const VObject image = WithDomain(ImageOf(p), dom, w, h);
        for (const auto& b : bounds) {
          SCOPED_TRACE(target.second + ", width " + std::to_string(w) + ", domain " +
                       std::to_string(static_cast<int>(dom)) + ", threshold " + std::to_string(b[0]) + ".." +
                       std::to_string(b[1]));
          VObject region;
          Threshold(image, &region, b[0], b[1]);
          Mask want;
          for (Vlong r = 0; r < h; ++r)
            for (Vlong c = 0; c < w; ++c)
              if (InDomain(dom, r, c, w) && p.px[static_cast<size_t>(r * w + c)] >= b[0]) want.insert({r, c});
          ExpectRegion(region, want, "threshold up to 255");
        }
      }
    }
  }
}

// A threshold whose upper bound lies below the type's maximum drops the maximum on every target:
// byte images holding 255 and 254 (whole rows of 255, 255 beside 254, 253 beside 255, a ramp)
// against MaxGray 254 and 253 with lower bounds of every byte kernel form (ranges of up to 127 and
// above it), and the same on uint2 images at 65535 and 65534. The widths let the two-block and the
// one-block vector loops run, with tails of 1 to 63 pixels, and rows shorter than one block.
template <class T>
void ExpectBelowMaximum(const char* type, T max) {
  const Vlong widths[] = {1, 15, 63, 64, 65, 127, 128, 130, 200};
  const Vlong h = 4;
  const double lows[] = {0, 1, 126, 127, 128, 129, 200, 253};
  const double highs[] = {static_cast<double>(max) - 1, static_cast<double>(max) - 1.5, static_cast<double>(max) - 2};
  for (Vlong w : widths) {
    // Row 0 all the maximum; row 1 the maximum and one below alternating; row 2 two below beside
    // the maximum; row 3 falling from the maximum by 9 a pixel.
    const auto value = [max](int r, int c) -> T {
      switch (r) {
        case 0: return max;
        case 1: return static_cast<T>(c % 2 ? max - 1 : max);
        case 2: return static_cast<T>(c % 3 == 1 ? max - 2 : max);
        default: return static_cast<T>(max - (c * 9) % 256);
      }
    };
    for (Domain dom : {Domain::Full, Domain::Split}) {
      const VObject image = WithDomain(MakeImage<T>(type, static_cast<int>(w), static_cast<int>(h), value), dom, w, h);
      for (double lo : lows) {
        const double l = lo + (static_cast<double>(max) - 255);  // the same forms near the maximum of T
        for (double hi : highs) {
          SCOPED_TRACE(std::string(type) + ", width " + std::to_string(w) + ", domain " +
                       std::to_string(static_cast<int>(dom)) + ", threshold " + std::to_string(l) + ".." +
                       std::to_string(hi));
          VObject region;
          Threshold(image, &region, l, hi);
          Mask want;
          for (Vlong r = 0; r < h; ++r)
            for (Vlong c = 0; c < w; ++c) {
              const double v = value(static_cast<int>(r), static_cast<int>(c));
              if (InDomain(dom, r, c, w) && v >= l && v <= hi) want.insert({r, c});
            }
          ExpectRegion(region, want, "threshold below the maximum");
        }
      }
    }
  }
}

TEST_F(SimdPaths, ThresholdBelowTheMaximumDropsPixelsOfTheMaximumOnEveryTarget) {
  const auto targets = vcore_test::simd_targets();
  ASSERT_FALSE(targets.empty());
  for (const auto& target : targets) {
    SCOPED_TRACE(target.second);
    vcore_test::use_simd_targets(target.first);
    ExpectBelowMaximum<uint8_t>("byte", 255);
    ExpectBelowMaximum<uint16_t>("uint2", 65535);
  }
}

}  // namespace
}  // namespace iconic_test
