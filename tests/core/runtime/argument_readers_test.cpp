// argument_readers_test.cpp: the core's readers of lists of values check every value of a mixed
// record (not only the record's type), and a reader of a fixed number of values refuses a shorter
// and a longer list alike; the refusals name the parameter and the position.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/tuple_ops_support.h"
#include "VeskarLib/VObject.h"
#include "error_codes.h"

namespace {

using namespace tuple_ops;
using VeskarLib::VObject;
using VeskarLib::VTuple;

// One call of an operator whose first control input is read as a list of one kind of value.
struct ListCase {
  const char* what;
  std::function<unsigned(const VTuple&)> call;
  VTuple list;
  unsigned code;        // 2 for success
  const char* detail;   // a part of the refusal's text
};

TEST(ArgumentReaders, EveryValueOfAMixedListIsChecked) {
  auto region_points = [](const VTuple& rows) {
    VObject region;
    return VeskarLib::gen_region_points(&region, rows, Make(Is({3, 4, 5})));
  };
  auto polygon = [](const VTuple& rows) {
    VObject contour;
    return VeskarLib::gen_contour_polygon_xld(&contour, rows, Make(Rs({1.0, 2.0, 3.0})));
  };
  auto read_image = [](const VTuple& names) {
    VObject image;
    return VeskarLib::read_image(&image, names);
  };
  const std::vector<ListCase> cases = {
      // Integers: a string, a handle-free real that is not whole, and whole values of both kinds.
      {"integers with a string", region_points, MakeMixed({I(1), S("2"), I(3)}), verr::kErrType, "Rows: value 1 is not a whole number"},
      {"integers with a fraction", region_points, MakeMixed({I(1), I(2), R(2.5)}), verr::kErrType, "Rows: value 2 is not a whole number"},
      {"integers, mixed record", region_points, MakeMixed({I(1), R(2.0), I(3)}), 2, ""},
      // Numbers: a string among reals and integers.
      {"numbers with a string", polygon, MakeMixed({R(1.0), I(2), S("x")}), verr::kErrType, "Row: value 2 is not a number"},
      {"numbers, mixed record", polygon, MakeMixed({R(1.0), I(2), R(3.5)}), 2, ""},
      // Texts: a number among file names is refused before any file is opened.
      {"texts with an integer", read_image, MakeMixed({S("a.png"), I(7)}), verr::kErrType, "FileName: value 1 is not a string"},
      {"texts with a real", read_image, MakeMixed({R(0.5), S("a.png")}), verr::kErrType, "FileName: value 0 is not a string"},
  };
  for (const ListCase& c : cases) {
    const unsigned code = c.call(c.list);
    EXPECT_EQ(code, c.code) << c.what << ": " << veskar_test::LastErrorDetail();
    if (c.code != 2) {
      EXPECT_NE(veskar_test::LastErrorDetail().find(c.detail), std::string::npos) << c.what << ": " << veskar_test::LastErrorDetail();
    }
  }
}

TEST(ArgumentReaders, AFixedLengthReaderRefusesShorterAndLongerLists) {
  const Vals pose = Rs({0.5, -1.0, 2.0, 10.0, 20.0, 30.0});  // translation and rotation of a pose
  for (size_t n = 0; n <= 9; ++n) {
    Vals v = pose;
    v.push_back(I(0));  // its type code: 7 values in all
    v.resize(n, I(0));
    VTuple matrix;
    const unsigned code = VeskarLib::pose_to_hom_mat3d(MakeMixed(v), &matrix);
    if (n == 7) {
      EXPECT_EQ(code, 2u) << veskar_test::LastErrorDetail();
      continue;
    }
    EXPECT_EQ(code, verr::kErrLengths) << n << " values";
    EXPECT_NE(veskar_test::LastErrorDetail().find("Pose has 7 values, got " + std::to_string(n)), std::string::npos) << veskar_test::LastErrorDetail();
    // A typed record of reals is read in place: the same rule.
    std::vector<double> reals(n, 0.0);
    const unsigned typed = VeskarLib::pose_to_hom_mat3d(n ? VTuple(reals.data(), static_cast<Vlong>(n)) : VTuple(), &matrix);
    EXPECT_EQ(typed, verr::kErrLengths) << n << " reals";
  }
}

}  // namespace
