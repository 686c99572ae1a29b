// simd_paths_test.cpp: the pixel operators whose loops have SIMD kernels (threshold, dyn_threshold,
// scale_image, add/sub/mult_image, invert_image), run once per instruction set the machine supports
// and compared with plain scalar loops written here, on random images of odd widths, with full,
// empty and one-pixel-per-row domains.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "fixtures.h"
#include "veskarcore/veskarcore_testctl.h"

namespace iconic_test {
namespace {

// One 8-bit test image. Pixels lie row after row without padding, so pixel (r, c) is px[r * w +
// c]; the expected masks further down index it that way.
struct Picture {
  Vlong w, h;
  std::vector<uint8_t> px;
};

// The same arguments give the same picture, so a failure at some width can be repeated. The values
// lie in 0..levels-1; levels has to be 1..256, because 0 would divide by zero and more would wrap
// in the cast to a byte.
Picture Random(Vlong w, Vlong h, unsigned seed, int levels) {
  std::mt19937 rng(seed);
  Picture p{w, h, std::vector<uint8_t>(static_cast<size_t>(w * h))};
  // Runs of equal values as well as noise, so masks have long runs and single pixels.
  uint8_t v = 0;
  for (auto& x : p.px) {
    // About one pixel in five draws a new value and the others repeat the previous one, so runs
    // average about five pixels and may continue across a row end. Pixels before the first draw
    // are 0.
    if (rng() % 5 == 0) v = static_cast<uint8_t>(rng() % static_cast<unsigned>(levels));
    x = v;
  }
  return p;
}

VObject ImageOf(const Picture& p) {
  VObject image;
  // The pixel buffer is handed over as an integer holding its address, the form in which PixelsOf
  // gets an address back.
  GenImage1(&image, "byte", p.w, p.h, Vlong(reinterpret_cast<intptr_t>(p.px.data())));
  return image;
}

// The three domains of the table: the whole image, none, and one pixel per row (a diagonal).
enum class Domain { Full, Empty, Diagonal };

VObject WithDomain(const VObject& image, Domain d, Vlong w, Vlong h) {
  if (d == Domain::Full) return image;
  VObject region, reduced;
  if (d == Domain::Empty) {
    GenEmptyRegion(&region);
  } else {
    std::vector<Vlong> rows, cols;
    for (Vlong r = 0; r < h; ++r) {
      rows.push_back(r);
      // InDomain repeats this formula and the two must stay equal. For w = 15 the five rows use
      // columns 0, 7, 14, 6 and 13; for w = 1 or 7 each row uses column 0.
      cols.push_back((r * 7) % w);
    }
    region = RegionOf([&] {
      Mask m;
      for (size_t k = 0; k < rows.size(); ++k) m.insert({rows[k], cols[k]});
      return m;
    }());
  }
  ReduceDomain(image, region, &reduced);
  return reduced;
}

// Scalar counterpart of WithDomain: Full accepts every pixel, Diagonal the one column of its row,
// and Empty fails both conditions and so accepts none.
bool InDomain(Domain d, Vlong r, Vlong c, Vlong w) {
  return d == Domain::Full || (d == Domain::Diagonal && c == (r * 7) % w);
}

// Copies w * h bytes out of the image, so the vector stays valid when the image object is reused
// for the next result. It reads bytes with no gap between rows and does not look at the type
// returned, so it fits only byte images.
std::vector<uint8_t> PixelsOf(const VObject& image) {
  VTuple ptr, type, w, h;
  GetImagePointer1(image, &ptr, &type, &w, &h);
  const auto* p = reinterpret_cast<const uint8_t*>(static_cast<intptr_t>(ptr[0].L()));
  return std::vector<uint8_t>(p, p + w[0].L() * h[0].L());
}

// Rounds halves upwards, then clamps to 0..255: 3.5 gives 4, -3.25 gives 0 and 319.75 gives 255.
// Clamping comes before the cast because converting an out-of-range double to uint8_t is
// undefined.
uint8_t ByteOf(double v) {
  const double r = std::floor(v + 0.5);
  return static_cast<uint8_t>(r < 0 ? 0 : r > 255 ? 255 : r);
}

class SimdPaths : public testing::Test {
 protected:
  // Runs even when an ASSERT leaves the test body early, so the target last chosen in the loop
  // does not stay selected for a later test.
  void TearDown() override { vcore_test::use_simd_targets(0); }
};

TEST_F(SimdPaths, EveryTargetAgreesWithScalarLoops) {
  const auto targets = vcore_test::simd_targets();
  ASSERT_FALSE(targets.empty());
  // Widths next to 8, 16, 64 and 128, and one long odd one, leave a vector loop with no full
  // block, with whole blocks only, or with a remainder of various lengths.
  const Vlong widths[] = {1, 7, 15, 63, 64, 65, 129, 333};
  const Domain domains[] = {Domain::Full, Domain::Empty, Domain::Diagonal};
  for (const auto& target : targets) {
    vcore_test::use_simd_targets(target.first);
    for (Vlong w : widths) {
      for (Domain dom : domains) {
        SCOPED_TRACE(target.second + ", width " + std::to_string(w) + ", domain " + std::to_string(static_cast<int>(dom)));
        const Vlong h = 5;
        const Picture a = Random(w, h, static_cast<unsigned>(w * 31 + 1), 256);
        const Picture b = Random(w, h, static_cast<unsigned>(w * 17 + 3), 256);
        // Only the first image carries the domain; the second is always full. The regions expected
        // below are therefore limited by the first image alone.
        const VObject ia = WithDomain(ImageOf(a), dom, w, h), ib = ImageOf(b);

        // threshold 60..200 and dyn_threshold in every mode, against masks of the pixels.
        VObject region;
        // Grey values are integers, so a lower bound of 59.5 starts at 60, while the upper bound
        // 200 is itself included.
        Threshold(ia, &region, 59.5, 200.0);
        Mask want;
        for (Vlong r = 0; r < h; ++r)
          for (Vlong c = 0; c < w; ++c) {
            const uint8_t v = a.px[static_cast<size_t>(r * w + c)];
            if (InDomain(dom, r, c, w) && v >= 60 && v <= 200) want.insert({r, c});
          }
        EXPECT_EQ(Points(region), want) << "threshold";
        const char* modes[] = {"light", "dark", "equal", "not_equal"};
        for (int m = 0; m < 4; ++m) {
          DynThreshold(ia, ib, &region, 10.5, modes[m]);
          Mask dyn;
          for (Vlong r = 0; r < h; ++r)
            for (Vlong c = 0; c < w; ++c) {
              const double g = a.px[static_cast<size_t>(r * w + c)], t = b.px[static_cast<size_t>(r * w + c)];
              // m follows the order of modes. A difference of two bytes is an integer and never
              // equals 10.5, so light and dark begin at a difference of 11 and equal ends at 10,
              // with no tie to decide.
              const bool keep = m == 0 ? g >= t + 10.5 : m == 1 ? g <= t - 10.5 : m == 2 ? std::fabs(g - t) <= 10.5 : std::fabs(g - t) > 10.5;
              if (InDomain(dom, r, c, w) && keep) dyn.insert({r, c});
            }
          EXPECT_EQ(Points(region), dyn) << modes[m];
        }

        // The arithmetic writes every pixel; the results are compared pixel for pixel.
        const VObject fa = ImageOf(a);
        VObject out;
        // Pixel 100 becomes 149.75 and is stored as 150; 10 becomes -3.25 and 200 becomes 319.75,
        // so both ends of the clamping are reached.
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
          // The factor 0.5 makes odd results end in a half, which tests rounding: 3 + 4 gives 3.5
          // and must be stored as 4. Negative differences and large products test the clamping.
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
}

}  // namespace
}  // namespace iconic_test
