// shape_test.cpp: shape transformations (convex hull, bounding rectangle, outer circle), shape
// selection and the smallest rectangle and circle of regions, area and centre and bounding box of
// contours, each compared with a plain computation on pixel sets and point lists of random regions,
// and the edge cases: empty regions, one pixel, pixels on one line, bad parameters.
#include <gtest/gtest.h>

#include <cmath>

#include "random_regions.h"
#include "error_codes.h"

namespace iconic_test {
namespace {

using P = std::pair<Vlong, Vlong>;

// Twice the signed area of the triangle o, a, b, in exact integers. Points are (row, column) with
// rows growing downwards, so a negative value means that b lies clockwise of a on screen, seen
// from o: o (0,0), a (0,1), b (1,0) gives 0*0 - 1*1 = -1. GiftWrap and ConvexRef rely on the same
// sign.
Vlong Cross(const P& o, const P& a, const P& b) {
  return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
}

// The hull corners by gift wrapping (collinear points dropped); one or two points when degenerate.
std::vector<P> GiftWrap(const Mask& m) {
  std::vector<P> pts(m.begin(), m.end());
  // An empty mask gives no corner and a single pixel gives itself; the wrapping below needs a
  // second point to aim at.
  if (pts.size() < 2) return pts;
  std::vector<P> hull;
  P cur = pts[0];  // smallest row, then column: a corner
  do {
    hull.push_back(cur);
    // Any point other than cur serves as the first candidate; the scan replaces it whenever a
    // point lies further clockwise.
    P best = pts[0] == cur ? pts[1] : pts[0];
    for (const P& q : pts) {
      if (q == cur) continue;
      const Vlong x = Cross(cur, best, q);
      const auto d2 = [&cur](const P& p) {
        return (p.first - cur.first) * (p.first - cur.first) + (p.second - cur.second) * (p.second - cur.second);
      };
      // On a tie in direction the farthest point wins, which drops the points inside an edge: from
      // (0,0), with (0,2) and (0,4) to choose from, the next corner is (0,4). No point is left on
      // the clockwise side of the chosen edge, so the corners come out counter-clockwise on
      // screen.
      if (x < 0 || (x == 0 && d2(q) > d2(best))) best = q;
    }
    // Wrapping ends on return to the first corner. The size limit only guarantees that the loop
    // terminates, since a hull cannot have more corners than there are points.
    cur = best;
  } while (cur != hull[0] && hull.size() <= pts.size());
  return hull;
}

// The pixels of the box whose centres lie inside or on the hull.
Mask ConvexRef(const Mask& m) {
  const std::vector<P> h = GiftWrap(m);
  auto b = BoxOf(m);
  return MaskWhere(b[0], b[1], b[2], b[3], [&](Vlong r, Vlong c) {
    // With one corner each edge would run from a point to itself and every cross product would be
    // 0, so the pixel is compared directly.
    if (h.size() == 1) return P{r, c} == h[0];
    for (size_t k = 0; k < h.size(); ++k) {
      // The modulo closes the polygon from the last corner back to the first. As the corners run
      // counter-clockwise, a pixel with a negative product for any edge is outside, and one with 0
      // is on the edge and stays.
      const Vlong x = Cross(h[k], h[(k + 1) % h.size()], P{r, c});
      if (x < 0) return false;
      if (h.size() == 2 && x != 0) return false;
    }
    if (h.size() == 2) {  // on the segment
      return std::min(h[0].first, h[1].first) <= r && r <= std::max(h[0].first, h[1].first) &&
             std::min(h[0].second, h[1].second) <= c && c <= std::max(h[0].second, h[1].second);
    }
    return true;
  });
}

// A circle in pixel coordinates, where whole numbers are pixel centres; a single pixel has radius
// 0.
struct Disc {
  double r, c, radius;
};

// The slack of 1e-9 keeps the corners that define a circle inside it, although centre and radius
// were rounded. The same test later draws the expected outer_circle pixels.
bool Inside(const Disc& d, const P& p) {
  return std::hypot(static_cast<double>(p.first) - d.r, static_cast<double>(p.second) - d.c) <= d.radius + 1e-9;
}

// The smallest circle around the pixel centres by trying every circle through two or three hull
// corners.
Disc SmallestDiscRef(const Mask& m) {
  // Hull corners suffice, because the pixel farthest from any centre is one of them. The mask must
  // not be empty: without corners the starting disc of radius 1e300 would be returned.
  const std::vector<P> h = GiftWrap(m);
  if (h.size() == 1) return Disc{static_cast<double>(h[0].first), static_cast<double>(h[0].second), 0};
  Disc best{0, 0, 1e300};
  // Takes a candidate only if it is smaller than the best so far and holds every corner; comparing
  // radii first saves the corner test for circles that cannot win.
  auto consider = [&](const Disc& d) {
    if (d.radius >= best.radius) return;
    for (const P& p : h)
      if (!Inside(d, p)) return;
    best = d;
  };
  auto f = [](Vlong v) { return static_cast<double>(v); };
  for (size_t i = 0; i < h.size(); ++i)
    for (size_t j = i + 1; j < h.size(); ++j) {
      const double r = (f(h[i].first) + f(h[j].first)) / 2, c = (f(h[i].second) + f(h[j].second)) / 2;
      // The circle with the two corners as ends of a diameter: (0,0) and (3,3) give centre (1.5,
      // 1.5) and radius sqrt(18)/2.
      consider(Disc{r, c, std::hypot(f(h[i].first) - r, f(h[i].second) - c)});
      for (size_t k = j + 1; k < h.size(); ++k) {
        const double ax = f(h[i].first), ay = f(h[i].second), bx = f(h[j].first), by = f(h[j].second);
        const double cx = f(h[k].first), cy = f(h[k].second);
        // Circumcentre by the determinant formula. For (0,0), (0,4), (2,0), d is 2 * 2 * (0 - 4) =
        // -16, ux is -16 / -16 = 1 and uy is -32 / -16 = 2. The order of the corners does not
        // matter, as the sign of d cancels.
        const double d = 2 * (ax * (by - cy) + bx * (cy - ay) + cx * (ay - by));
        // Three points on one line have no circle through them, and d is the divisor below.
        if (d == 0) continue;
        const double ux = ((ax * ax + ay * ay) * (by - cy) + (bx * bx + by * by) * (cy - ay) + (cx * cx + cy * cy) * (ay - by)) / d;
        const double uy = ((ax * ax + ay * ay) * (cx - bx) + (bx * bx + by * by) * (ax - cx) + (cx * cx + cy * cy) * (bx - ax)) / d;
        consider(Disc{ux, uy, std::hypot(ax - ux, ay - uy)});
      }
    }
  return best;
}


TEST(Shape, TransformationsMatchPlainComputations) {
  for (unsigned seed : Seeds()) {
    const Mask m = RandomMask(seed);
    const VObject region = RegionOf(m);
    VObject convex, rect, circle;
    ShapeTrans(region, &convex, "convex");
    EXPECT_EQ(Points(convex), ConvexRef(m)) << "convex, seed " << seed;
    ShapeTrans(region, &rect, "rectangle1");
    auto b = BoxOf(m);
    EXPECT_EQ(Points(rect), MaskWhere(b[0], b[1], b[2], b[3], [](Vlong, Vlong) { return true; })) << "rectangle1, seed " << seed;

    VTuple row, col, radius;
    SmallestCircle(region, &row, &col, &radius);
    const Disc want = SmallestDiscRef(m);
    EXPECT_NEAR(RealsOf(radius).at(0), want.radius, 1e-9) << "seed " << seed;
    EXPECT_NEAR(RealsOf(row).at(0), want.r, 1e-6) << "seed " << seed;
    EXPECT_NEAR(RealsOf(col).at(0), want.c, 1e-6) << "seed " << seed;
    ShapeTrans(region, &circle, "outer_circle");
    // Both the centre and the radius are cut to whole numbers, each losing less than 1, so a
    // margin of 2 makes the box cover the disc. With centre 3.7 and radius 2.5, n is 4 and the box
    // spans -1 to 7 around a disc from 1.2 to 6.2.
    const Vlong n = static_cast<Vlong>(want.radius) + 2;
    const Mask disc = MaskWhere(static_cast<Vlong>(want.r) - n, static_cast<Vlong>(want.c) - n, static_cast<Vlong>(want.r) + n,
                                static_cast<Vlong>(want.c) + n, [&](Vlong r, Vlong c) { return Inside(want, {r, c}); });
    EXPECT_EQ(Points(circle), disc) << "outer_circle, seed " << seed;
    EXPECT_TRUE(NormalForm(convex) && NormalForm(circle)) << "seed " << seed;

    VTuple r1, c1, r2, c2;
    SmallestRectangle1(region, &r1, &c1, &r2, &c2);
    // BoxOf answers first row, first column, last row, last column, the order in which the
    // operator's outputs are listed here.
    EXPECT_EQ((std::vector<Vlong>{LongsOf(r1).at(0), LongsOf(c1).at(0), LongsOf(r2).at(0), LongsOf(c2).at(0)}), b) << seed;
  }
  // Degenerate shapes: one pixel, pixels on one row, column or diagonal, an empty region.
  struct Case {
    const char* name;
    Mask mask;
    // Half the distance between the outermost pixel centres, not counting the pixels' own extent:
    // rows -3 to 1 give 4 / 2 = 2.
    double radius;
  } cases[] = {
      {"one pixel", {{2, 3}}, 0},
      {"row", {{1, 0}, {1, 4}}, 2},
      {"column", {{-3, 5}, {0, 5}, {1, 5}}, 2},
      {"diagonal", {{0, 0}, {3, 3}}, std::sqrt(18.0) / 2},
  };
  for (const Case& c : cases) {
    VObject convex, circle;
    ShapeTrans(RegionOf(c.mask), &convex, "convex");
    EXPECT_EQ(Points(convex), ConvexRef(c.mask)) << c.name;
    VTuple row, col, radius;
    SmallestCircle(RegionOf(c.mask), &row, &col, &radius);
    EXPECT_NEAR(RealsOf(radius).at(0), c.radius, 1e-12) << c.name;
  }
  VObject empty, out;
  GenEmptyRegion(&empty);
  for (const char* type : {"convex", "rectangle1", "outer_circle"}) {
    ShapeTrans(empty, &out, type);
    EXPECT_TRUE(Points(out).empty()) << type;
  }
  VTuple r1, c1, r2, c2;
  SmallestRectangle1(empty, &r1, &c1, &r2, &c2);
  // The box of nothing ends one before it starts, so last - first + 1 still gives a width and
  // height of 0.
  EXPECT_EQ((std::vector<Vlong>{LongsOf(r1).at(0), LongsOf(c1).at(0), LongsOf(r2).at(0), LongsOf(c2).at(0)}),
            (std::vector<Vlong>{0, 0, -1, -1}));
  SmallestCircle(empty, &r1, &c1, &r2);
  EXPECT_EQ(RealsOf(r2), std::vector<double>{0.0});
}

// The features select_shape compares, from the pixel set.
double FeatureRef(const std::string& name, const Mask& m) {
  // Returning early for an empty mask keeps the divisions by area below defined.
  if (m.empty()) return 0;
  double area = static_cast<double>(m.size()), sr = 0, sc = 0;
  for (auto& p : m) {
    sr += static_cast<double>(p.first);
    sc += static_cast<double>(p.second);
  }
  const double row = sr / area, col = sc / area;
  auto b = BoxOf(m);
  if (name == "area") return area;
  if (name == "row") return row;
  if (name == "column") return col;
  if (name == "width") return static_cast<double>(b[3] - b[1] + 1);
  if (name == "height") return static_cast<double>(b[2] - b[0] + 1);
  double d2 = 0;
  for (auto& p : m)
    d2 = std::max(d2, std::pow(static_cast<double>(p.first) - row, 2) + std::pow(static_cast<double>(p.second) - col, 2));
  // Area over the area of the circle around the centre of gravity that reaches the farthest pixel
  // centre. Five pixels in a row give 5 / (4 pi), about 0.398. Two neighbours would give 2 / (0.25
  // pi), about 2.55, hence the cap at 1; a single pixel has d2 = 0 and counts as 1. Any name not
  // matched above also ends here.
  return d2 == 0 ? 1.0 : std::min(1.0, area / (M_PI * d2));  // circularity
}

TEST(Shape, SelectShapeKeepsTheRegionsInRange) {
  struct Select {
    std::vector<std::string> features;
    const char* operation;
    // Either one bound, meant for every feature of the row, or one bound per feature in the order
    // of the names.
    std::vector<double> lo, hi;
  } selections[] = {
      {{"area"}, "and", {5}, {60}},
      {{"row", "column"}, "and", {0}, {20}},
      {{"width", "height"}, "or", {1, 6}, {3, 100}},
      {{"circularity"}, "and", {0.5}, {1}},
      {{"area", "circularity"}, "or", {40, 0}, {1000, 0.3}},
  };
  for (unsigned seed : Seeds()) {
    VObject parts;
    Connection(RegionOf(RandomMask(seed)), &parts);
    const std::vector<VObject> regions = ObjectsOf(parts);
    for (const Select& s : selections) {
      std::vector<std::string> f = s.features;
      VTuple names;
      for (const std::string& n : f) names.Append(VTuple(n.c_str()));
      VObject selected;
      VTuple lo = s.lo.size() == 1 ? VTuple(s.lo[0]) : TupleOfReals(s.lo), hi = s.hi.size() == 1 ? VTuple(s.hi[0]) : TupleOfReals(s.hi);
      // A single bound is repeated for both features, so row and column with 0 to 20 become {0, 0}
      // and {20, 20}. select_shape refuses fewer bounds than features, as the bad parameter test
      // shows, and the reference loop below indexes l and h by feature.
      if (f.size() == 2 && s.lo.size() == 1) {
        lo = TupleOfReals({s.lo[0], s.lo[0]});
        hi = TupleOfReals({s.hi[0], s.hi[0]});
      }
      SelectShape(parts, &selected, names, s.operation, lo, hi);
      std::vector<Mask> want;
      const std::vector<double> l = RealsOf(lo), h = RealsOf(hi);
      for (const VObject& r : regions) {
        const Mask m = Points(r);
        bool any = false, all = true;
        for (size_t k = 0; k < f.size(); ++k) {
          const double v = FeatureRef(f[k], m);
          // Both bounds are inclusive.
          const bool in = v >= l[k] && v <= h[k];
          any = any || in;
          all = all && in;
        }
        if (std::string(s.operation) == "and" ? all : any) want.push_back(m);
      }
      std::vector<Mask> got;
      for (const VObject& r : ObjectsOf(selected)) got.push_back(Points(r));
      // Comparing vectors checks the order too: the selected regions must come in the order they
      // have in parts.
      EXPECT_EQ(got, want) << "seed " << seed << ", " << f[0] << " " << s.operation;
    }
  }
}

TEST(Shape, CompactnessFollowsTheOuterBorderLength) {
  // Length of the path through the border pixel centres; holes and single pixels add nothing.
  const double s2 = std::sqrt(2.0);
  struct Case {
    const char* name;
    Mask mask;
    // Steps between row or column neighbours count 1, diagonal ones sqrt(2). The row of five is
    // walked out and back, 4 + 4 = 8; the 3 x 4 rectangle gives 2 * (2 + 3) = 10.
    double length;
  } cases[] = {
      {"one pixel", {{0, 0}}, 0},
      {"row of five", MaskWhere(0, 0, 0, 4, [](Vlong, Vlong) { return true; }), 8},
      {"3 x 4 rectangle", MaskWhere(0, 0, 2, 3, [](Vlong, Vlong) { return true; }), 10},
      {"diagonal pair", {{0, 0}, {1, 1}}, 2 * s2},
      {"square with a hole", MaskWhere(0, 0, 2, 2, [](Vlong r, Vlong c) { return r != 1 || c != 1; }), 8},
      {"two pixels apart", {{0, 0}, {0, 5}}, 0},
      {"staircase", {{0, 0}, {0, 1}, {1, 1}, {1, 2}}, 2 + 2 * s2},
  };
  for (const Case& c : cases) {
    VObject out;
    const double area = static_cast<double>(c.mask.size());
    // Squared length over 4 pi times the area: the 3 x 4 rectangle gives 100 / (48 pi), about
    // 0.663. The square with a hole keeps length 8, but its area counts only its 8 set pixels.
    const double want = c.length * c.length / (4 * M_PI * area);
    // A window of +-1e-9 around the expected value keeps the region; one just above drops it.
    SelectShape(RegionOf(c.mask), &out, "compactness", "and", want - 1e-9, want + 1e-9);
    EXPECT_EQ(ObjectsOf(out).size(), 1u) << c.name;
    SelectShape(RegionOf(c.mask), &out, "compactness", "and", want + 1e-6, 100.0);
    EXPECT_EQ(ObjectsOf(out).size(), 0u) << c.name;
  }
}

TEST(Shape, ContourAreaCentreAndBoxMatchTheRegionsTheyBound) {
  for (unsigned seed : Seeds()) {
    // The outer border of a component without holes encloses exactly its pixels.
    VObject parts, filled, border;
    Connection(RegionOf(RandomMask(seed)), &parts);
    // Filling the holes after splitting leaves each part with an outer border only, so one contour
    // is expected per part.
    FillUp(parts, &filled);
    for (const VObject& part : ObjectsOf(filled)) {
      GenContourRegionXld(part, &border, "border");
      VTuple area, row, col, order, ra, rr, rc;
      AreaCenterXld(border, &area, &row, &col, &order);
      AreaCenter(part, &ra, &rr, &rc);
      // Stops the test unless there is exactly one contour, since the lines below read element 0.
      ASSERT_EQ(RealsOf(area).size(), 1u) << seed;
      // The areas can agree because the border follows the pixels' outer edges, not their centres:
      // a single pixel is enclosed by a contour of area 1.
      EXPECT_DOUBLE_EQ(RealsOf(area)[0], static_cast<double>(LongsOf(ra)[0])) << seed;
      EXPECT_NEAR(RealsOf(row)[0], RealsOf(rr)[0], 1e-9) << seed;
      EXPECT_NEAR(RealsOf(col)[0], RealsOf(rc)[0], 1e-9) << seed;
      EXPECT_EQ(StringsOf(order), std::vector<std::string>{"negative"}) << seed << ": borders run clockwise";
      VTuple r1, c1, r2, c2, pr, pc;
      SmallestRectangle1Xld(border, &r1, &c1, &r2, &c2);
      GetContourXld(border, &pr, &pc);
      const std::vector<double> rows = RealsOf(pr), cols = RealsOf(pc);
      EXPECT_EQ(RealsOf(r1)[0], *std::min_element(rows.begin(), rows.end())) << seed;
      EXPECT_EQ(RealsOf(c2)[0], *std::max_element(cols.begin(), cols.end())) << seed;
      auto box = BoxOf(Points(part));
      // The contour reaches half a pixel beyond the outermost pixel centres, so a part on rows 2
      // to 4 has a contour from 1.5 to 4.5.
      EXPECT_EQ(RealsOf(r2)[0], static_cast<double>(box[2]) + 0.5) << seed;
      EXPECT_EQ(RealsOf(c1)[0], static_cast<double>(box[1]) - 0.5) << seed;
    }
  }
  // Point order, open contours (closed implicitly) and degenerate contours.
  struct Case {
    const char* name;
    std::vector<double> rows, cols;
    // The triangle has area 3 * 6 / 2 = 9 and its centre at the mean of its corners, row (0 + 3 +
    // 3) / 3 = 2 and column (0 + 0 + 6) / 3 = 2. A contour without area still has a centre, the
    // midpoint for the segment, and its order is reported as positive.
    double area, row, col;
    const char* order;
  } cases[] = {
      {"counter-clockwise triangle", {0, 3, 3}, {0, 0, 6}, 9, 2, 2, "positive"},
      {"clockwise square, closed", {0, 0, 2, 2, 0}, {0, 2, 2, 0, 0}, 4, 1, 1, "negative"},
      {"segment", {1, 3}, {1, 5}, 0, 2, 3, "positive"},
      {"one point", {4}, {-2}, 0, 4, -2, "positive"},
      {"no points", {}, {}, 0, 0, 0, "positive"},
  };
  for (const Case& c : cases) {
    VObject contour;
    GenContourPolygonXld(&contour, TupleOfReals(c.rows), TupleOfReals(c.cols));
    VTuple area, row, col, order;
    AreaCenterXld(contour, &area, &row, &col, &order);
    EXPECT_DOUBLE_EQ(RealsOf(area).at(0), c.area) << c.name;
    EXPECT_DOUBLE_EQ(RealsOf(row).at(0), c.row) << c.name;
    EXPECT_DOUBLE_EQ(RealsOf(col).at(0), c.col) << c.name;
    EXPECT_EQ(StringsOf(order).at(0), c.order) << c.name;
  }
  VObject none;
  GenContourPolygonXld(&none, TupleOfReals({}), TupleOfReals({}));
  VTuple r1, c1, r2, c2;
  SmallestRectangle1Xld(none, &r1, &c1, &r2, &c2);
  // A contour without points answers the same empty box as an empty region.
  EXPECT_EQ((std::vector<double>{RealsOf(r1).at(0), RealsOf(c1).at(0), RealsOf(r2).at(0), RealsOf(c2).at(0)}),
            (std::vector<double>{0, 0, -1, -1}));
}

TEST(Shape, BadParametersAreRefusedByName) {
  const VObject region = RegionOf({{0, 0}, {1, 1}});
  const VObject image = Image16x8();
  VObject out;
  VTuple a, b, c, d;
  // Each row spoils one argument of an otherwise valid call, and lists the expected error code
  // with the text that points to the parameter or the object class at fault.
  ExpectRefused({
      {"unknown shape", [&] { return shape_trans(region, &out, "ellipse"); }, verr::kErrParamValue, "Type"},
      {"unknown feature", [&] { return select_shape(region, &out, "volume", "and", 0.0, 1.0); }, verr::kErrParamValue, "Features"},
      {"unknown operation", [&] { return select_shape(region, &out, "area", "xor", 0.0, 1.0); }, verr::kErrParamValue, "Operation"},
      {"bounds per feature", [&] { return select_shape(region, &out, VTuple("area").Append(VTuple("row")), "and", 0.0, 1.0); }, verr::kErrLengths, "Min and Max"},
      {"bound as text", [&] { return select_shape(region, &out, "area", "and", "min", 1.0); }, verr::kErrType, "Min"},
      {"image for a region", [&] { return smallest_rectangle1(image, &a, &b, &c, &d); }, verr::kErrObjectClass, "region expected"},
      {"region for a contour", [&] { return area_center_xld(region, &a, &b, &c, &d); }, verr::kErrObjectClass, "contour"},
  });
}

}  // namespace
}  // namespace iconic_test
