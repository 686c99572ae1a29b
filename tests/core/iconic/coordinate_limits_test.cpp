// coordinate_limits_test.cpp: every coordinate parameter of the region, contour, image-point and
// window operators the core computes is compared with both ends of the coordinate range, so the
// most negative and the largest integer are refused like any other coordinate beyond it, and a
// coordinate inside the range is accepted.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "error_codes.h"
#include "support/iconic_fixtures.h"

namespace iconic_test {
namespace {

// The largest coordinate a region pixel, a contour point or a window position may have.
constexpr Vlong kLimit = Vlong(1) << 20;

struct CoordinateCase {
  std::string what;
  // Calls the operator with v at the parameter named by `what`, every other parameter inside.
  std::function<void(Vlong v)> call;
  unsigned code;  // the answer to a coordinate outside the range
};

// For each case: the coordinate 2 is accepted; the first values past either end, far past them
// and the most negative and the largest integers all get the case's refusal.
void ExpectRangeChecked(const std::vector<CoordinateCase>& cases) {
  const Vlong outside[] = {-kLimit - 1, kLimit + 1, -(Vlong(1) << 40), Vlong(1) << 40,
                           std::numeric_limits<Vlong>::min(), std::numeric_limits<Vlong>::max()};
  for (const CoordinateCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CodeOf([&] { c.call(2); }), 2u) << "inside the range";
    for (Vlong v : outside) EXPECT_EQ(CodeOf([&] { c.call(v); }), c.code) << "at " << v;
  }
}

const char* const kCorner[] = {"row1", "column1", "row2", "column2", "size"};

// The cases of an operator that takes `count` numbers, one for each of its first `coords`: v at
// that number, the others those of a valid shape (corners (1, 1) and (4, 4), size 2).
std::vector<CoordinateCase> AtEachNumber(const std::string& name, int coords,
                                         const std::function<void(const VTuple* n)>& call, unsigned code) {
  std::vector<CoordinateCase> out;
  for (int k = 0; k < coords; ++k) {
    out.push_back({name + " " + kCorner[k], [call, k](Vlong v) {
                     VTuple n[5] = {1, 1, 4, 4, 2};
                     n[k] = v;
                     call(n);
                   },
                   code});
  }
  return out;
}

void Append(std::vector<CoordinateCase>* to, const std::vector<CoordinateCase>& more) {
  to->insert(to->end(), more.begin(), more.end());
}

TEST(CoordinateLimits, RegionContourAndImageOperatorsRefuseEveryCoordinateOutsideTheRange) {
  VObject square, image;
  GenRectangle1(&square, 0, 0, 3, 3);
  GenImageConst(&image, "byte", 8, 8);
  std::vector<CoordinateCase> cases = {
      {"gen_region_points row", [](Vlong v) { VObject r; GenRegionPoints(&r, v, 0); }, verr::kErrImageSize},
      {"gen_region_points column", [](Vlong v) { VObject r; GenRegionPoints(&r, 0, v); }, verr::kErrImageSize},
      {"gen_region_points second row", [](Vlong v) { VObject r; GenRegionPoints(&r, TupleOfLongs({0, v}), TupleOfLongs({0, 0})); },
       verr::kErrImageSize},
      {"transpose_region row", [&](Vlong v) { VObject r; TransposeRegion(square, &r, v, 0); }, verr::kErrImageSize},
      {"transpose_region column", [&](Vlong v) { VObject r; TransposeRegion(square, &r, 0, v); }, verr::kErrImageSize},
      {"gen_circle row", [](Vlong v) { VObject r; GenCircle(&r, v, 0, 1.0); }, verr::kErrImageSize},
      {"gen_circle column", [](Vlong v) { VObject r; GenCircle(&r, 0, v, 1.0); }, verr::kErrImageSize},
      {"gen_contour_polygon_xld row", [](Vlong v) { VObject x; GenContourPolygonXld(&x, TupleOfLongs({0, v}), TupleOfLongs({0, 1})); },
       verr::kErrImageSize},
      {"gen_contour_polygon_xld column",
       [](Vlong v) { VObject x; GenContourPolygonXld(&x, TupleOfLongs({0, 1}), TupleOfLongs({v, 0})); }, verr::kErrImageSize},
      // Image points must lie inside the image: a narrower range, compared the same way.
      {"get_grayval row", [&](Vlong v) { VTuple g; GetGrayval(image, v, 1, &g); }, verr::kErrParamValue},
      {"get_grayval column", [&](Vlong v) { VTuple g; GetGrayval(image, 1, v, &g); }, verr::kErrParamValue},
      {"set_grayval row", [&](Vlong v) { SetGrayval(image, v, 1, 7); }, verr::kErrParamValue},
      {"set_grayval column", [&](Vlong v) { SetGrayval(image, 1, v, 7); }, verr::kErrParamValue},
  };
  // A real coordinate given an integer takes its value.
  Append(&cases, AtEachNumber("gen_rectangle1", 4, [](const VTuple* n) {
           VObject r;
           GenRectangle1(&r, n[0], n[1], n[2], n[3]);
         }, verr::kErrImageSize));
  ExpectRangeChecked(cases);
}

// A move by an offset beyond twice the range leaves it whatever the region, and so does a
// reflection about a point inside the range that puts the region past its end; moves and
// reflections that end at the range's edge are done.
TEST(CoordinateLimits, MovesAndReflectionsPastTheRangeAreRefused) {
  VObject square;
  GenRectangle1(&square, -3, -3, 3, 3);
  ExpectRangeChecked({
      {"move_region row offset", [&](Vlong v) { VObject r; MoveRegion(square, &r, v, 0); }, verr::kErrImageSize},
      {"move_region column offset", [&](Vlong v) { VObject r; MoveRegion(square, &r, 0, v); }, verr::kErrImageSize},
  });
  VObject r;
  MoveRegion(square, &r, kLimit - 3, 0);
  EXPECT_EQ(Points(r).rbegin()->first, kLimit);
  EXPECT_EQ(CodeOf([&] { MoveRegion(square, &r, kLimit - 2, 0); }), verr::kErrImageSize);
  // A move by exactly twice the range takes a pixel at one corner of the range to the other.
  VObject low, high;
  GenRectangle1(&low, -kLimit, -kLimit, -kLimit, -kLimit);
  MoveRegion(low, &high, 2 * kLimit, 2 * kLimit);
  EXPECT_EQ(Points(high), (Mask{{kLimit, kLimit}}));
  MoveRegion(high, &r, -2 * kLimit, -2 * kLimit);
  EXPECT_EQ(Points(r), (Mask{{-kLimit, -kLimit}}));
  const Vlong p = (kLimit - 4) / 2;  // rows 2 p - 3 .. 2 p + 3, the last one below the limit
  TransposeRegion(square, &r, p, 0);
  EXPECT_EQ(Points(r).rbegin()->first, 2 * p + 3);
  EXPECT_EQ(CodeOf([&] { TransposeRegion(square, &r, kLimit - 1, 0); }), verr::kErrImageSize);
  EXPECT_EQ(CodeOf([&] { TransposeRegion(square, &r, 0, -kLimit + 1); }), verr::kErrImageSize);
}

TEST(CoordinateLimits, WindowOperatorsRefuseEveryCoordinateOutsideTheRange) {
  VTuple win;
  OpenWindow(0, 0, 16, 16, 0, "invisible", "", &win);
  std::vector<CoordinateCase> cases = {
      {"set_tposition row", [&win](Vlong v) { SetTposition(win, v, 0); }, verr::kErrParamValue},
      {"set_tposition column", [&win](Vlong v) { SetTposition(win, 0, v); }, verr::kErrParamValue},
  };
  Append(&cases, AtEachNumber("disp_line", 4, [&win](const VTuple* n) { DispLine(win, n[0], n[1], n[2], n[3]); },
                              verr::kErrParamValue));
  Append(&cases, AtEachNumber("disp_rectangle1", 4,
                              [&win](const VTuple* n) { DispRectangle1(win, n[0], n[1], n[2], n[3]); },
                              verr::kErrParamValue));
  Append(&cases, AtEachNumber("disp_arrow", 4,
                              [&win](const VTuple* n) { DispArrow(win, n[0], n[1], n[2], n[3], n[4]); },
                              verr::kErrParamValue));
  Append(&cases, AtEachNumber("disp_circle", 2, [&win](const VTuple* n) { DispCircle(win, n[0], n[1], 1.0); },
                              verr::kErrParamValue));
  Append(&cases, AtEachNumber("disp_cross", 2, [&win](const VTuple* n) { DispCross(win, n[0], n[1], 3.0, 0.0); },
                              verr::kErrParamValue));
  Append(&cases, AtEachNumber("set_part", 4, [&win](const VTuple* n) { SetPart(win, n[0], n[1], n[2], n[3]); },
                              verr::kErrParamValue));
  ExpectRangeChecked(cases);
  // A text position refused leaves the one set before.
  SetTposition(win, 3, 5);
  const Vlong min = std::numeric_limits<Vlong>::min();
  EXPECT_EQ(CodeOf([&] { SetTposition(win, min, min); }), verr::kErrParamValue);
  VTuple row, col;
  GetTposition(win, &row, &col);
  EXPECT_EQ(row.L(), 3);
  EXPECT_EQ(col.L(), 5);
  CloseWindow(win);
}

}  // namespace
}  // namespace iconic_test
