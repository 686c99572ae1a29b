// regions_test.cpp: regions and contours checked against brute-force pixel masks: the shape rules
// of rectangles and circles, set operations, complement, connected components, reflection and
// zoom, and the conversions between regions, contours and polygons.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>

#include "support/iconic_fixtures.h"
#include "error_codes.h"

namespace iconic_test {
namespace {

VObject Rect(double r1, double c1, double r2, double c2) {
  VObject o;
  GenRectangle1(&o, r1, c1, r2, c2);
  return o;
}

VObject Circle(double r, double c, double radius) {
  VObject o;
  GenCircle(&o, r, c, radius);
  return o;
}

Mask CircleMask(double row, double col, double radius) {
  return MaskWhere(static_cast<Vlong>(std::floor(row - radius)) - 1, static_cast<Vlong>(std::floor(col - radius)) - 1,
                   static_cast<Vlong>(std::ceil(row + radius)) + 1, static_cast<Vlong>(std::ceil(col + radius)) + 1,
                   [&](Vlong r, Vlong c) {
                     const double dr = static_cast<double>(r) - row, dc = static_cast<double>(c) - col;
                     return dr * dr + dc * dc <= radius * radius;
                   });
}

// The 8-connected components of a mask, by flood fill.
std::set<Mask> Components(const Mask& m) {
  std::set<Mask> out;
  Mask left = m;
  while (!left.empty()) {
    Mask part;
    std::vector<std::pair<Vlong, Vlong>> todo{*left.begin()};
    left.erase(left.begin());
    while (!todo.empty()) {
      auto p = todo.back();
      todo.pop_back();
      part.insert(p);
      for (Vlong dr = -1; dr <= 1; ++dr)
        for (Vlong dc = -1; dc <= 1; ++dc) {
          auto it = left.find({p.first + dr, p.second + dc});
          if (it != left.end()) {
            todo.push_back(*it);
            left.erase(it);
          }
        }
    }
    out.insert(part);
  }
  return out;
}

// The pixels of each region of `regions`, in order.
std::vector<Mask> MasksOf(const VObject& regions) {
  std::vector<Mask> out;
  for (const VObject& one : ObjectsOf(regions)) out.push_back(Points(one));
  return out;
}

TEST(Regions, ShapesFollowTheirPixelRules) {
  struct RectCase {
    double r1, c1, r2, c2;
  } rects[] = {{0, 0, 0, 0}, {1, 2, 6, 9}, {-3, -4, 1, 0}, {2.4, 2.6, 4.5, 5.49}};
  for (const RectCase& c : rects) {
    const auto round = [](double v) { return static_cast<Vlong>(std::floor(v + 0.5)); };
    EXPECT_EQ(Points(Rect(c.r1, c.c1, c.r2, c.c2)),
              MaskWhere(round(c.r1), round(c.c1), round(c.r2), round(c.c2), [](Vlong, Vlong) { return true; }))
        << c.r1 << ", " << c.c1 << ", " << c.r2 << ", " << c.c2;
  }
  struct CircleCase {
    double row, col, radius;
  } circles[] = {{5, 5, 1}, {5, 5, 2}, {4.5, 7.25, 3.5}, {0, 0, 0.5}, {-10, 20, 6.3}, {100, 100, 25}};
  for (const CircleCase& c : circles)
    EXPECT_EQ(Points(Circle(c.row, c.col, c.radius)), CircleMask(c.row, c.col, c.radius))
        << c.row << ", " << c.col << ", " << c.radius;

  VObject several;
  GenRectangle1(&several, TupleOfLongs({0, 10}), TupleOfLongs({0, 10}), TupleOfLongs({1, 12}), TupleOfLongs({1, 13}));
  VTuple area, row, col;
  AreaCenter(several, &area, &row, &col);
  EXPECT_EQ(LongsOf(area), (std::vector<Vlong>{4, 12}));
  EXPECT_EQ(RealsOf(row), (std::vector<double>{0.5, 11.0}));
  EXPECT_EQ(RealsOf(col), (std::vector<double>{0.5, 11.5}));

  VObject empty;
  GenEmptyRegion(&empty);
  AreaCenter(empty, &area, &row, &col);
  EXPECT_EQ(LongsOf(area), std::vector<Vlong>{0});
  EXPECT_EQ(RealsOf(row), std::vector<double>{0.0});

  VObject out;
  EXPECT_EQ(gen_rectangle1(&out, 5.0, 0.0, 4.0, 1.0), verr::kErrParamValue);
  EXPECT_EQ(gen_rectangle1(&out, TupleOfLongs({0, 1}), 0.0, 4.0, 1.0), verr::kErrLengths);
  EXPECT_EQ(gen_rectangle1(&out, 0.0, 0.0, 4.0e7, 1.0), verr::kErrImageSize);
  EXPECT_EQ(gen_circle(&out, 0.0, 0.0, -1.0), verr::kErrParamValue);
  EXPECT_EQ(gen_region_points(&out, TupleOfLongs({1, 2}), TupleOfLongs({1})), verr::kErrLengths);
}

TEST(Regions, SetOperationsMatchPixelMasks) {
  const Mask a = MaskWhere(1, 2, 6, 9, [](Vlong, Vlong) { return true; });
  const Mask b = CircleMask(4, 8, 3.2);
  const Mask dots = {{0, 0}, {1, 3}, {4, 8}, {4, 9}, {4, 10}, {7, 7}, {-2, 5}};
  const Mask ring = MaskWhere(0, 0, 9, 9, [](Vlong r, Vlong c) { return r == 0 || r == 9 || c == 0 || c == 9; });
  const Mask none;
  auto unite = [](const Mask& x, const Mask& y) {
    Mask m = x;
    m.insert(y.begin(), y.end());
    return m;
  };
  auto meet = [](const Mask& x, const Mask& y) {
    Mask m;
    for (auto& p : x)
      if (y.count(p)) m.insert(p);
    return m;
  };
  auto minus = [](const Mask& x, const Mask& y) {
    Mask m;
    for (auto& p : x)
      if (!y.count(p)) m.insert(p);
    return m;
  };
  struct Case {
    const char* name;
    const Mask* x;
    const Mask* y;
  } cases[] = {
      {"rectangle, circle", &a, &b}, {"circle, rectangle", &b, &a}, {"rectangle, dots", &a, &dots},
      {"dots, ring", &dots, &ring},  {"ring, rectangle", &ring, &a}, {"rectangle, empty", &a, &none},
      {"empty, circle", &none, &b},  {"rectangle, itself", &a, &a},
  };
  for (const Case& c : cases) {
    VObject x = RegionOf(*c.x), y = RegionOf(*c.y), out;
    Union2(x, y, &out);
    EXPECT_EQ(Points(out), unite(*c.x, *c.y)) << "union2 " << c.name;
    Intersection(x, y, &out);
    EXPECT_EQ(Points(out), meet(*c.x, *c.y)) << "intersection " << c.name;
    Difference(x, y, &out);
    EXPECT_EQ(Points(out), minus(*c.x, *c.y)) << "difference " << c.name;
    VObject both;
    ConcatObj(x, y, &both);
    Union1(both, &out);
    EXPECT_EQ(Points(out), unite(*c.x, *c.y)) << "union1 " << c.name;
    Complement(x, &out);
    const Mask frame = MaskWhere(0, 0, 511, 511, [](Vlong, Vlong) { return true; });
    EXPECT_EQ(Points(out), minus(frame, *c.x)) << "complement " << c.name;
  }
  // A tuple on the right acts as its union.
  VObject pair, out;
  ConcatObj(RegionOf(b), RegionOf(dots), &pair);
  Difference(RegionOf(a), pair, &out);
  EXPECT_EQ(Points(out), minus(a, unite(b, dots)));
  EXPECT_EQ(union2(RegionOf(a), Image16x8(), &out), verr::kErrObjectClass);
}

TEST(Regions, ConnectionSplitsIntoEightConnectedComponents) {
  struct Case {
    const char* name;
    Mask mask;
  } cases[] = {
      {"two rectangles", unite_masks(MaskWhere(0, 0, 2, 2, [](Vlong, Vlong) { return true; }),
                                     MaskWhere(0, 4, 2, 6, [](Vlong, Vlong) { return true; }))},
      {"diagonal touch", {{0, 0}, {1, 1}, {2, 2}, {0, 4}}},
      {"comb", MaskWhere(0, 0, 5, 10, [](Vlong r, Vlong c) { return r == 5 || c % 3 == 0; })},
      {"checker", MaskWhere(0, 0, 5, 5, [](Vlong r, Vlong c) { return (r + c) % 2 == 0; })},
      {"stripes", MaskWhere(0, 0, 6, 6, [](Vlong r, Vlong) { return r % 2 == 0; })},
      {"ring with island", MaskWhere(0, 0, 8, 8, [](Vlong r, Vlong c) {
         return r == 0 || r == 8 || c == 0 || c == 8 || (r == 4 && c == 4);
       })},
      {"empty", {}},
  };
  for (const Case& c : cases) {
    VObject parts;
    Connection(RegionOf(c.mask), &parts);
    std::vector<Mask> got = MasksOf(parts);
    EXPECT_EQ(std::set<Mask>(got.begin(), got.end()), Components(c.mask)) << c.name;
    EXPECT_EQ(got.size(), Components(c.mask).size()) << c.name;
    for (size_t k = 1; k < got.size(); ++k)
      EXPECT_LT(*got[k - 1].begin(), *got[k].begin()) << c.name << ": components ordered by their first pixel";
  }
}

TEST(Regions, ReflectionAndZoomMapEveryPixel) {
  const Mask shape = unite_masks(CircleMask(3, 4, 2.5), Mask{{9, -2}, {9, 0}, {-1, 7}});
  VObject region = RegionOf(shape);
  for (Vlong pr : {0, 3, -5}) {
    VObject out;
    TransposeRegion(region, &out, pr, Vlong(2));
    Mask expected;
    for (auto& p : shape) expected.insert({2 * pr - p.first, 4 - p.second});
    EXPECT_EQ(Points(out), expected) << pr;
  }
  struct Zoom {
    double sw, sh;
  } zooms[] = {{1, 1}, {2, 2}, {3, 1}, {0.5, 0.5}, {1.5, 0.75}};
  for (const Zoom& z : zooms) {
    VObject out;
    ZoomRegion(region, &out, z.sw, z.sh);
    // Pixel (r, c) of the result comes from source pixel (floor(r / sh), floor(c / sw)).
    Mask expected = MaskWhere(-40, -40, 40, 40, [&](Vlong r, Vlong c) {
      return shape.count({static_cast<Vlong>(std::floor(static_cast<double>(r) / z.sh)),
                          static_cast<Vlong>(std::floor(static_cast<double>(c) / z.sw))}) != 0;
    });
    EXPECT_EQ(Points(out), expected) << z.sw << " x " << z.sh;
  }
  VObject out;
  EXPECT_EQ(zoom_region(region, &out, 0.0, 1.0), verr::kErrParamValue);
  EXPECT_EQ(zoom_region(region, &out, 1.0e9, 1.0), verr::kErrImageSize);
}

TEST(Contours, BordersPolygonsAndRegionsConvertIntoEachOther) {
  VObject square, contours, filled;
  GenContourPolygonXld(&square, TupleOfReals({0.5, 0.5, 4.5, 4.5, 0.5}), TupleOfReals({0.5, 6.5, 6.5, 0.5, 0.5}));
  VTuple rows, cols, len;
  GetContourXld(square, &rows, &cols);
  EXPECT_EQ(RealsOf(cols), (std::vector<double>{0.5, 6.5, 6.5, 0.5, 0.5}));
  LengthXld(square, &len);
  EXPECT_DOUBLE_EQ(RealsOf(len).at(0), 20.0);
  GenRegionContourXld(square, &filled, "filled");
  EXPECT_EQ(Points(filled), MaskWhere(1, 1, 4, 6, [](Vlong, Vlong) { return true; }));
  GenRegionContourXld(square, &filled, "margin");
  EXPECT_EQ(Points(filled), MaskWhere(1, 1, 5, 7, [](Vlong r, Vlong c) { return r == 1 || r == 5 || c == 1 || c == 7; }));

  // Region -> border contours -> filled regions gives the region back, holes included (even-odd).
  struct Case {
    const char* name;
    Mask mask;
    size_t borders;
  } cases[] = {
      {"rectangle", MaskWhere(2, 3, 5, 9, [](Vlong, Vlong) { return true; }), 1},
      {"circle", CircleMask(6, 6, 4.2), 1},
      {"frame with a hole", MaskWhere(0, 0, 6, 6, [](Vlong r, Vlong c) { return r < 2 || r > 4 || c < 2 || c > 4; }), 2},
      {"diagonal pixels", {{0, 0}, {1, 1}, {2, 2}}, 1},
      {"single pixel", {{-3, 4}}, 1},
  };
  for (const Case& c : cases) {
    VObject border;
    GenContourRegionXld(RegionOf(c.mask), &border, "border");
    VTuple n;
    CountObj(border, &n);
    EXPECT_EQ(LongsOf(n).at(0), static_cast<Vlong>(c.borders)) << c.name;
    VObject regions, merged;
    GenRegionContourXld(border, &regions, "filled");
    // Holes are borders of their own: the region is the symmetric combination of the fills.
    std::vector<Mask> fills = MasksOf(regions);
    Mask result;
    for (const Mask& f : fills)
      for (auto& p : f)
        if (!result.erase(p)) result.insert(p);
    EXPECT_EQ(result, c.mask) << c.name;
  }

  VObject rect_border, polygon;
  GenContourRegionXld(Rect(2, 3, 5, 9), &rect_border, "border");
  GenPolygonsXld(rect_border, &polygon, "ramer", 0.1);
  VTuple phi;
  GetPolygonXld(polygon, &rows, &cols, &len, &phi);
  EXPECT_EQ(rows.Length(), 5);  // four corners and the closing point
  std::vector<double> lengths = RealsOf(len);
  std::sort(lengths.begin(), lengths.end());
  EXPECT_EQ(lengths, (std::vector<double>{4, 4, 7, 7}));
  VObject back;
  GenRegionPolygonXld(polygon, &back, "filled");
  EXPECT_EQ(Points(back), Points(Rect(2, 3, 5, 9)));

  VObject out;
  EXPECT_EQ(get_polygon_xld(rect_border, &rows, &cols, &len, &phi), verr::kErrObjectClass);
  EXPECT_EQ(gen_contour_region_xld(Rect(0, 0, 1, 1), &out, "center"), verr::kErrParamValue);
  EXPECT_EQ(gen_region_contour_xld(polygon, &out, "filled"), verr::kErrObjectClass);
  EXPECT_EQ(gen_contour_polygon_xld(&out, TupleOfReals({0, 1}), TupleOfReals({0})), verr::kErrLengths);
}

}  // namespace
}  // namespace iconic_test
