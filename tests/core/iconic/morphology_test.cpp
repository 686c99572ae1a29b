// morphology_test.cpp: dilation, erosion, opening, closing and Minkowski sums and differences,
// boundaries, hole filling and moving, each compared with a plain loop over pixel sets on random
// regions, and the edge cases: empty regions, radius 0 and 0.5, one pixel, several and touching
// regions in one object, regions at the coordinate limits, the largest radii, bad parameters. The
// circle operators build their rows on bits or by merging runs: their comparisons run with each
// way forced and with the core's own choice.
#include <gtest/gtest.h>

#include <cmath>

#include "random_regions.h"
#include "veskarcore/veskarcore_testctl.h"
#include "error_codes.h"

namespace iconic_test {
namespace {

Mask Shift(const Mask& m, Vlong dr, Vlong dc) {
  Mask out;
  for (auto& p : m) out.insert({p.first + dr, p.second + dc});
  return out;
}

// The holes of a mask filled: everything in the box widened by one that the outside cannot reach
// in 4-neighbour steps.
Mask FillRef(const Mask& m) {
  if (m.empty()) return m;
  auto b = BoxOf(m);
  const Vlong r1 = b[0] - 1, c1 = b[1] - 1, r2 = b[2] + 1, c2 = b[3] + 1;
  Mask outside{{r1, c1}};
  std::vector<std::pair<Vlong, Vlong>> todo{{r1, c1}};
  while (!todo.empty()) {
    auto p = todo.back();
    todo.pop_back();
    const std::pair<Vlong, Vlong> next[] = {{p.first - 1, p.second}, {p.first + 1, p.second}, {p.first, p.second - 1}, {p.first, p.second + 1}};
    for (auto& q : next)
      if (q.first >= r1 && q.first <= r2 && q.second >= c1 && q.second <= c2 && !m.count(q) && outside.insert(q).second)
        todo.push_back(q);
  }
  return MaskWhere(r1, c1, r2, c2, [&](Vlong r, Vlong c) { return !outside.count({r, c}); });
}

bool HasFourNeighbour(const Mask& m, std::pair<Vlong, Vlong> p, bool inside) {
  const std::pair<Vlong, Vlong> next[] = {{p.first - 1, p.second}, {p.first + 1, p.second}, {p.first, p.second - 1}, {p.first, p.second + 1}};
  for (auto& q : next)
    if ((m.count(q) != 0) == inside) return true;
  return false;
}

VObject CircleOp(const char* op, const VObject& in, double radius) {
  VObject out;
  const std::string name = op;
  if (name == "dilation") DilationCircle(in, &out, radius);
  if (name == "erosion") ErosionCircle(in, &out, radius);
  if (name == "opening") OpeningCircle(in, &out, radius);
  if (name == "closing") ClosingCircle(in, &out, radius);
  return out;
}

Mask Reference(const char* op, const Mask& m, double radius) {
  const Mask se = CircleOffsets(radius);
  const std::string name = op;
  if (name == "dilation") return DilateRef(m, se);
  if (name == "erosion") return ErodeRef(m, se);
  if (name == "opening") return DilateRef(ErodeRef(m, se), se);
  return ErodeRef(DilateRef(m, se), se);
}

using vcore_test::DiscRows;

class CircleRows : public testing::TestWithParam<DiscRows> {
 protected:
  void SetUp() override { vcore_test::use_disc_rows(GetParam()); }
  void TearDown() override { vcore_test::use_disc_rows(DiscRows::Auto); }
};

std::string WayName(const testing::TestParamInfo<DiscRows>& info) {
  return info.param == DiscRows::Auto ? "Cheaper" : info.param == DiscRows::Runs ? "Runs" : "Bits";
}

INSTANTIATE_TEST_SUITE_P(Ways, CircleRows, testing::Values(DiscRows::Auto, DiscRows::Runs, DiscRows::Bits), WayName);

const char* const kCircleOps[] = {"dilation", "erosion", "opening", "closing"};

TEST_P(CircleRows, MatchPixelLoopsOnRandomRegions) {
  // Whole, half and odd radii, and radii a hair above and below a squared distance (2, 5, 9).
  const double radii[] = {0, 0.5, 0.99, 1, 1.2, std::sqrt(2.0), 1.41, 1.5, 2, std::sqrt(5.0), 2.5, 2.99, 3, 3.5,
                          4.2, 5.5, 7.75};
  for (unsigned seed : Seeds()) {
    const Mask m = RandomMask(seed);
    const VObject region = RegionOf(m);
    for (double r : radii)
      for (const char* op : kCircleOps) {
        const VObject result = CircleOp(op, region, r);
        EXPECT_EQ(Points(result), Reference(op, m, r)) << op << " radius " << r << " seed " << seed;
        EXPECT_TRUE(NormalForm(result)) << op << " radius " << r << " seed " << seed;
      }
  }
}

TEST_P(CircleRows, WideRowsWithManyRunsMatchPixelLoops) {
  // Rows of many runs over several 64-column words, so that runs merge across word borders, and
  // rows with gaps in between.
  struct Case {
    const char* name;
    Mask mask;
  } cases[] = {
      {"comb", MaskWhere(0, -70, 12, 140, [](Vlong r, Vlong c) { return c % 3 == 0 || (r == 6 && c % 64 < 40); })},
      {"stripes of gaps 1 to 4", MaskWhere(-5, 0, 20, 200, [](Vlong r, Vlong c) { return (c * 7 + r) % 11 < 6; })},
      {"long bars", MaskWhere(0, -100, 16, 300, [](Vlong r, Vlong c) { return r % 5 != 0 || c % 13 == 0; })},
      {"bands with empty rows", MaskWhere(-30, -64, 40, 127, [](Vlong r, Vlong c) { return (r + 30) % 23 < 12 && (c + r) % 17 < 14; })},
      {"wide random", unite_masks(RandomMask(8, 150), Shift(RandomMask(9, 150), 3, 60))},
  };
  for (const Case& c : cases) {
    const VObject region = RegionOf(c.mask);
    for (double r : {1.5, 2.5, 5.5}) {
      for (const char* op : kCircleOps) {
        const VObject result = CircleOp(op, region, r);
        EXPECT_EQ(Points(result), Reference(op, c.mask, r)) << op << " radius " << r << ", " << c.name;
        EXPECT_TRUE(NormalForm(result)) << op << " radius " << r << ", " << c.name;
      }
    }
  }
}

TEST_P(CircleRows, EmptyRegionsCoordinateLimitsAndLargestRadii) {
  VObject empty;
  GenEmptyRegion(&empty);
  for (const char* op : kCircleOps)
    for (double r : {0.0, 2.5, 1000.0}) EXPECT_TRUE(Points(CircleOp(op, empty, r)).empty()) << op << " radius " << r;

  // Regions in the corners of the coordinate range: all four operators where the result stays
  // inside, and a dilation one pixel past the edge refused.
  const Vlong L = Vlong(1) << 20;
  for (Vlong sign : {1, -1}) {
    const Vlong edge = sign * L, in = -sign;  // one step towards the inside
    const Mask corner = MaskWhere(std::min(edge, edge + 14 * in), std::min(edge, edge + 14 * in), std::max(edge, edge + 14 * in),
                                  std::max(edge, edge + 14 * in), [edge](Vlong r, Vlong c) { return (r + c - 2 * edge) % 5 != 0 || r == edge; });
    const VObject at_edge = RegionOf(corner);
    for (double r : {1.5, 3.5})
      for (const char* op : {"erosion", "opening"})
        EXPECT_EQ(Points(CircleOp(op, at_edge, r)), Reference(op, corner, r)) << op << " radius " << r << " at " << edge;
    const Mask inside = Shift(corner, 10 * in, 10 * in);
    for (double r : {3.5, 9.5})
      for (const char* op : kCircleOps)
        EXPECT_EQ(Points(CircleOp(op, RegionOf(inside), r)), Reference(op, inside, r)) << op << " radius " << r << " near " << edge;
    VObject out;
    EXPECT_EQ(dilation_circle(RegionOf(inside), &out, 10.0), 2u) << "reaching the edge at " << edge;
    EXPECT_EQ(dilation_circle(RegionOf(inside), &out, 11.0), verr::kErrImageSize) << "one past the edge at " << edge;
    EXPECT_EQ(closing_circle(at_edge, &out, 1.0), verr::kErrImageSize) << "closing at " << edge;
  }
  // Two pixels at opposite corners: a region as sparse as it gets, of huge columns per run.
  const Mask far{{-L, -L}, {L, L}};
  for (const char* op : {"erosion", "opening"}) EXPECT_TRUE(Points(CircleOp(op, RegionOf(far), 1.0)).empty()) << op;
  EXPECT_EQ(Points(CircleOp("dilation", RegionOf(far), 0.5)), far);

  // The largest radius: an erosion or opening of anything smaller than the circle is empty, and
  // the dilation of one pixel is the circle itself.
  const Mask square = MaskWhere(0, 0, 40, 40, [](Vlong, Vlong) { return true; });
  for (double r : {21.0, 30000.0, double(L)})
    for (const char* op : {"erosion", "opening"}) EXPECT_TRUE(Points(CircleOp(op, RegionOf(square), r)).empty()) << op << " radius " << r;
  for (double r : {20.0, 20.5}) EXPECT_EQ(Points(CircleOp("erosion", RegionOf(square), r)), (Mask{{20, 20}})) << r;
  VObject big, circle;
  VTuple same;
  DilationCircle(RegionOf({{0, 0}}), &big, double(L));
  GenCircle(&circle, 0.0, 0.0, double(L));
  TestEqualObj(big, circle, &same);
  EXPECT_EQ(LongsOf(same).at(0), 1);
}

TEST_P(CircleRows, MinkowskiSumsAndDifferencesMatchPixelLoops) {
  // Elements off the origin, asymmetric, with gaps and several runs per row, and discs: a cross, a
  // square and a disc of five rows, which take the circle operators' rows.
  const Mask elements[] = {
      {{0, 0}},
      {{2, -3}},
      {{0, 0}, {0, 1}, {1, 0}},
      {{-1, 2}, {0, 0}, {0, 4}, {3, 1}},
      MaskWhere(-2, -1, 1, 3, [](Vlong r, Vlong c) { return (r + c) % 3 != 0; }),
      CircleOffsets(1),
      MaskWhere(-1, -1, 1, 1, [](Vlong, Vlong) { return true; }),
      MaskWhere(-2, -4, 2, 4, [](Vlong r, Vlong c) { return std::abs(c) <= 4 - std::abs(r); }),
  };
  for (unsigned seed : Seeds()) {
    const Mask m = RandomMask(seed, 20);
    for (const Mask& se : elements) {
      for (Vlong iterations : {1, 2}) {
        VObject sum, diff;
        MinkowskiAdd1(RegionOf(m), RegionOf(se), &sum, iterations);
        MinkowskiSub1(RegionOf(m), RegionOf(se), &diff, iterations);
        Mask want_sum = m, want_diff = m;
        for (Vlong k = 0; k < iterations; ++k) {
          want_sum = DilateRef(want_sum, se);
          want_diff = ErodeRef(want_diff, se);
        }
        EXPECT_EQ(Points(sum), want_sum) << "seed " << seed << ", " << se.size() << " element pixels x" << iterations;
        EXPECT_EQ(Points(diff), want_diff) << "seed " << seed << ", " << se.size() << " element pixels x" << iterations;
        EXPECT_TRUE(NormalForm(sum) && NormalForm(diff)) << "seed " << seed << ", " << se.size() << " element pixels";
      }
    }
  }
  // The circle operators are the sums and differences with gen_circle(0, 0, r).
  const Mask m = RandomMask(5);
  VObject circle, a, b;
  GenCircle(&circle, 0.0, 0.0, 2.5);
  MinkowskiAdd1(RegionOf(m), circle, &a, Vlong(1));
  DilationCircle(RegionOf(m), &b, 2.5);
  EXPECT_EQ(Points(a), Points(b));
  MinkowskiSub1(RegionOf(m), circle, &a, Vlong(1));
  ErosionCircle(RegionOf(m), &b, 2.5);
  EXPECT_EQ(Points(a), Points(b));
}

TEST(Morphology, BoundaryFillUpAndMoveMatchPixelLoops) {
  for (unsigned seed : Seeds()) {
    const Mask m = RandomMask(seed);
    const VObject region = RegionOf(m);
    VObject inner, outer, full, moved;
    Boundary(region, &inner, "inner");
    Boundary(region, &outer, "outer");
    Mask want_inner, want_outer;
    for (auto& p : m)
      if (HasFourNeighbour(m, p, false)) want_inner.insert(p);
    for (auto& p : DilateRef(m, CircleOffsets(1)))
      if (!m.count(p)) want_outer.insert(p);
    EXPECT_EQ(Points(inner), want_inner) << "inner, seed " << seed;
    EXPECT_EQ(Points(outer), want_outer) << "outer, seed " << seed;
    FillUp(region, &full);
    EXPECT_EQ(Points(full), FillRef(m)) << "fill_up, seed " << seed;
    EXPECT_TRUE(NormalForm(inner) && NormalForm(outer) && NormalForm(full)) << "seed " << seed;
    MoveRegion(region, &moved, Vlong(-7), Vlong(13));
    EXPECT_EQ(Points(moved), Shift(m, -7, 13)) << "move_region, seed " << seed;
  }
  // Holes are 4-connected background: a diamond of four pixels encloses its centre, a gap at a
  // corner of a ring lets the outside in only along a row or column.
  struct Case {
    const char* name;
    Mask mask;
    Mask filled;
  } cases[] = {
      {"diamond", {{0, 1}, {1, 0}, {1, 2}, {2, 1}}, {{0, 1}, {1, 0}, {1, 1}, {1, 2}, {2, 1}}},
      {"ring open at one side", MaskWhere(0, 0, 4, 4, [](Vlong r, Vlong c) { return (r == 0 || r == 4 || c == 0 || c == 4) && !(r == 2 && c == 4); }),
       MaskWhere(0, 0, 4, 4, [](Vlong r, Vlong c) { return (r == 0 || r == 4 || c == 0 || c == 4) && !(r == 2 && c == 4); })},
      {"ring", MaskWhere(0, 0, 4, 4, [](Vlong r, Vlong c) { return r == 0 || r == 4 || c == 0 || c == 4; }),
       MaskWhere(0, 0, 4, 4, [](Vlong, Vlong) { return true; })},
      {"one pixel", {{3, -3}}, {{3, -3}}},
      {"empty", {}, {}},
  };
  for (const Case& c : cases) {
    VObject full;
    FillUp(RegionOf(c.mask), &full);
    EXPECT_EQ(Points(full), c.filled) << c.name;
  }
}

TEST(Morphology, EdgeCasesKeepEachRegionApart) {
  // Radius 0 and 0.5 leave a region as it is; 1 is the 4-neighbour cross, 1.5 the 3 x 3 square.
  const Mask pixel{{4, -2}};
  struct Case {
    double radius;
    Mask dilated;
  } cases[] = {
      {0, pixel},
      {0.5, pixel},
      {1, {{3, -2}, {4, -3}, {4, -2}, {4, -1}, {5, -2}}},
      {1.5, MaskWhere(3, -3, 5, -1, [](Vlong, Vlong) { return true; })},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Points(CircleOp("dilation", RegionOf(pixel), c.radius)), c.dilated) << c.radius;
    EXPECT_EQ(Points(CircleOp("closing", RegionOf(pixel), c.radius)), pixel) << c.radius;
    EXPECT_EQ(Points(CircleOp("erosion", RegionOf(pixel), c.radius)), c.radius < 1 ? pixel : Mask{}) << c.radius;
  }

  // Two touching squares in one object stay two regions; their dilations overlap, unmerged.
  const Mask left = MaskWhere(0, 0, 3, 3, [](Vlong, Vlong) { return true; });
  const Mask right = MaskWhere(0, 4, 3, 7, [](Vlong, Vlong) { return true; });
  VObject pair, empty, out, count_in;
  ConcatObj(RegionOf(left), RegionOf(right), &pair);
  GenEmptyRegion(&empty);
  VObject three;
  ConcatObj(pair, empty, &three);
  for (const char* op : {"dilation", "erosion", "opening", "closing"}) {
    VObject result = CircleOp(op, three, 1.5);
    VTuple n;
    CountObj(result, &n);
    ASSERT_EQ(LongsOf(n).at(0), 3) << op;
    VObject one;
    SelectObj(result, &one, Vlong(1));
    EXPECT_EQ(Points(one), Reference(op, left, 1.5)) << op;
    SelectObj(result, &one, Vlong(2));
    EXPECT_EQ(Points(one), Reference(op, right, 1.5)) << op;
    SelectObj(result, &one, Vlong(3));
    EXPECT_TRUE(Points(one).empty()) << op;
  }
  // The closing of the pair as one region bridges nothing: the squares already touch.
  VObject both, closed;
  Union1(pair, &both);
  ClosingCircle(both, &closed, 3.5);
  EXPECT_EQ(Points(closed), unite_masks(left, right));
  // An empty object tuple gives an empty tuple.
  VObject none, result;
  GenEmptyObj(&none);
  DilationCircle(none, &result, 2.0);
  VTuple n;
  CountObj(result, &n);
  EXPECT_EQ(LongsOf(n).at(0), 0);
  // A large circle around one pixel is that circle (the pixel, not the circle, is walked per row).
  VObject big, circle;
  VTuple same;
  DilationCircle(RegionOf({{7, -9}}), &big, 30000.5);
  GenCircle(&circle, 7.0, -9.0, 30000.5);
  TestEqualObj(big, circle, &same);
  EXPECT_EQ(LongsOf(same).at(0), 1);
  // A sum with an empty element is empty.
  MinkowskiAdd1(RegionOf(left), empty, &result, Vlong(1));
  EXPECT_TRUE(Points(result).empty());
}

TEST(Morphology, BadParametersAreRefusedByName) {
  const VObject region = RegionOf({{0, 0}, {0, 1}});
  VObject empty, pair, out, image;
  GenEmptyRegion(&empty);
  ConcatObj(region, region, &pair);
  image = Image16x8();
  ExpectRefused({
      {"negative radius", [&] { return dilation_circle(region, &out, -1.0); }, verr::kErrParamValue, "Radius"},
      {"negative radius, erosion", [&] { return erosion_circle(region, &out, -0.5); }, verr::kErrParamValue, "Radius"},
      {"radius out of range", [&] { return opening_circle(region, &out, 3.0e6); }, verr::kErrImageSize, "Radius"},
      {"result out of range", [&] { return closing_circle(RegionOf({{1000000, 0}}), &out, 100000.0); }, verr::kErrImageSize, "range"},
      {"radius as text", [&] { return dilation_circle(region, &out, "big"); }, verr::kErrType, "Radius"},
      {"no iterations", [&] { return minkowski_add1(region, region, &out, Vlong(0)); }, verr::kErrParamValue, "Iterations"},
      {"empty element", [&] { return minkowski_sub1(region, empty, &out, Vlong(1)); }, verr::kErrParamValue, "StructElement"},
      {"a shift repeated past the coordinates", [&] { return minkowski_sub1(region, RegionOf({{0, 1}}), &out, Vlong(1) << 40); }, verr::kErrImageSize, "range"},
      {"two elements", [&] { return minkowski_add1(region, pair, &out, Vlong(1)); }, verr::kErrObjectCount, "one region"},
      {"image for a region", [&] { return fill_up(image, &out); }, verr::kErrObjectClass, "region expected"},
      {"unknown boundary", [&] { return boundary(region, &out, "middle"); }, verr::kErrParamValue, "BoundaryType"},
      {"moved out of range", [&] { return move_region(region, &out, Vlong((1 << 20) + 1), Vlong(0)); }, verr::kErrImageSize, "range"},
      {"fractional move", [&] { return move_region(region, &out, 0.5, Vlong(0)); }, verr::kErrType, "Row"},
  });
}

}  // namespace
}  // namespace iconic_test
