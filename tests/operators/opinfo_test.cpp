// The operator-information operators through the library's global functions, answered by the
// bundled core from its operator table and its generated table of parameter descriptions: names by
// index and pattern, parameter counts, names, types and items, and the failures for an unknown
// operator, an operator without a description, an unknown parameter and an item not described.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "operator_ids.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VTuple.h"
#include "error_codes.h"

using namespace VeskarLib;

namespace {

// Reads each element through S(), so it is meant for answers made of strings. An empty tuple gives
// an empty vector, which the comparisons with Strings{} below rely on.
std::vector<std::string> Texts(const VTuple& t) {
  std::vector<std::string> out;
  for (Vlong i = 0; i < t.Length(); ++i) out.emplace_back(t[i].S().Text());
  return out;
}

using Strings = std::vector<std::string>;

TEST(OperatorInfo, NamesByIndexAndPattern) {
  VTuple names;
  // The type of the one value selects the lookup: an integer is taken as an index and a text as a
  // pattern. Vlong{...} makes the constant an integer element.
  GetOperatorName(VTuple(Vlong{vop::kThreshold}), &names);
  EXPECT_EQ(Strings{"threshold"}, Texts(names));
  // Index 0 is a valid operator, so indices run from 0 to kOperatorCount - 1; the failure test
  // below uses kOperatorCount as the first one out of range.
  GetOperatorName(VTuple(Vlong{0}), &names);
  EXPECT_EQ(Strings{"union_cotangential_contours_xld"}, Texts(names));

  // Every name containing the text, in index order.
  GetOperatorName(VTuple("area_cent"), &names);
  // Index order is not alphabetical: area_center_points_xld comes before area_center. The outer
  // parentheses keep the commas of the braced list from splitting the macro's arguments.
  EXPECT_EQ((Strings{"area_center_points_xld", "area_center_xld", "area_center", "area_center_gray"}), Texts(names));
  GetOperatorName(VTuple("threshold"), &names);
  const Strings found = Texts(names);
  // The loop below would pass on an empty answer without checking anything, so the size is tested
  // first. The bound is loose because the exact set of names does not matter here.
  EXPECT_GT(found.size(), 3u);
  for (const std::string& n : found) EXPECT_NE(std::string::npos, n.find("threshold")) << n;
  GetOperatorName(VTuple(""), &names);
  EXPECT_EQ(vop::kOperatorCount, names.Length());
  // With one name per operator in index order, a position in the answer equals the operator's
  // index, which makes kThreshold usable as a subscript.
  EXPECT_EQ("threshold", std::string(names[vop::kThreshold].S().Text()));
}

TEST(OperatorInfo, CountsForEveryOperatorNamesAndTypesWhereDescribed) {
  VTuple function, ii, io, ci, co, kind;
  GetParamNum(VTuple("threshold"), &function, &ii, &io, &ci, &co, &kind);
  // The lookup takes the lower-case name, while the first output gives the capitalised function
  // name.
  EXPECT_EQ("Threshold", std::string(function[0].S().Text()));
  // The order is iconic inputs, iconic outputs, control inputs, control outputs. For threshold 1,
  // 1, 2, 0 matches the names checked below: Image, Region, MinGray with MaxGray, and no control
  // output.
  EXPECT_EQ((std::vector<Vlong>{1, 1, 2, 0}), (std::vector<Vlong>{ii[0].L(), io[0].L(), ci[0].L(), co[0].L()}));
  EXPECT_EQ("iconic", std::string(kind[0].S().Text()));
  // The counts come from the operator table, for an operator with outputs only too.
  GetParamNum(VTuple("get_system_time"), &function, &ii, &io, &ci, &co, &kind);
  EXPECT_EQ("GetSystemTime", std::string(function[0].S().Text()));
  EXPECT_EQ((std::vector<Vlong>{0, 0, 0, 8}), (std::vector<Vlong>{ii[0].L(), io[0].L(), ci[0].L(), co[0].L()}));
  EXPECT_EQ("control", std::string(kind[0].S().Text()));

  VTuple iin, iout, cin, cout;
  GetParamNames(VTuple("threshold"), &iin, &iout, &cin, &cout);
  EXPECT_EQ(Strings{"Image"}, Texts(iin));
  EXPECT_EQ(Strings{"Region"}, Texts(iout));
  EXPECT_EQ((Strings{"MinGray", "MaxGray"}), Texts(cin));
  // A parameter group without members answers an empty tuple and is not a failure.
  EXPECT_EQ(Strings{}, Texts(cout));

  VTuple in, out;
  GetParamTypes(VTuple("threshold"), &in, &out);
  // Types are given for control parameters only, one entry each: MinGray and MaxGray give two
  // entries, while Image and Region do not appear.
  EXPECT_EQ((Strings{"real(-array)", "real(-array)"}), Texts(in));
  EXPECT_EQ(Strings{}, Texts(out));
  GetParamTypes(VTuple("get_param_info"), &in, &out);
  EXPECT_EQ((Strings{"string", "string", "string"}), Texts(in));
  EXPECT_EQ(Strings{"mixed-array"}, Texts(out));
}

TEST(OperatorInfo, ParameterItems) {
  struct Case {
    const char* op;
    const char* param;
    const char* item;
    Strings want;
  };
  // Rows on the same parameter have to agree with each other and with the types above. A
  // multivalue of "false" goes with "string" for OperatorName, "optional" with "real(-array)" for
  // MinGray, and "true" with "mixed-array" for Value. Only type_list answers more than one text
  // here.
  const std::vector<Case> cases = {
      {"threshold", "Image", "parameter_class", {"input_object"}},
      {"threshold", "Region", "parameter_class", {"output_object"}},
      {"threshold", "MinGray", "parameter_class", {"input_control"}},
      {"get_param_info", "Value", "parameter_class", {"output_control"}},
      {"threshold", "Region", "sem_type", {"region"}},
      {"threshold", "Image", "default_type", {"image"}},
      {"threshold", "MinGray", "default_type", {"real"}},
      {"threshold", "MinGray", "type_list", {"real"}},
      {"threshold", "MinGray", "multivalue", {"optional"}},
      {"threshold", "MinGray", "sem_type", {"none"}},
      {"get_param_info", "OperatorName", "multivalue", {"false"}},
      {"get_param_info", "Value", "multivalue", {"true"}},
      {"get_param_info", "Value", "type_list", {"integer", "real", "string"}},
      {"receive_image", "Socket", "default_type", {"handle"}},
      {"receive_image", "Socket", "sem_type", {"socket"}},
      {"disparity_image_to_xyz", "Pose", "sem_type", {"pose"}},
  };
  for (const Case& c : cases) {
    VTuple value;
    GetParamInfo(VTuple(c.op), VTuple(c.param), VTuple(c.item), &value);
    EXPECT_EQ(c.want, Texts(value)) << c.op << " " << c.param << " " << c.item;
  }
}

TEST(OperatorInfo, FailuresNameWhatIsMissing) {
  struct Case {
    const char* what;
    std::function<void()> call;
    unsigned code;
    // A borrowed pointer: in the index row it points into the buffer of count, so count has to be
    // declared before the table and stay unchanged while the table is in use.
    const char* named;  // in the core's extended error text
  };
  VTuple a, b, c, d, e, f;
  const std::string count = std::to_string(vop::kOperatorCount);
  // The calls capture the output tuples by reference and share them, since no row looks at an
  // output. The last row shows that GetParamNum needs the whole name: "thresh" is part of
  // "threshold" and would do as a pattern for GetOperatorName, but here it is an unknown operator.
  const std::vector<Case> cases = {
      {"unknown operator", [&] { GetParamNames(VTuple("no_such_operator"), &a, &b, &c, &d); }, verr::kErrParamValue,
       "no_such_operator"},
      // Only an operator without parameters has no description.
      {"operator without a description",
       [&] { GetParamNames(VTuple("clear_all_variation_models"), &a, &b, &c, &d); }, verr::kErrNotAvailable,
       "clear_all_variation_models"},
      {"types of an operator without a description",
       [&] { GetParamTypes(VTuple("clear_all_variation_models"), &a, &b); }, verr::kErrNotAvailable, "clear_all_variation_models"},
      {"unknown parameter", [&] { GetParamInfo(VTuple("threshold"), VTuple("Gray"), VTuple("sem_type"), &a); },
       verr::kErrParamValue, "Gray"},
      {"item not described",
       [&] { GetParamInfo(VTuple("threshold"), VTuple("MinGray"), VTuple("default_value"), &a); }, verr::kErrNotAvailable,
       "default_value"},
      {"index out of range", [&] { GetOperatorName(VTuple(Vlong{vop::kOperatorCount}), &a); }, verr::kErrProcIndex, count.c_str()},
      {"pattern neither index nor text", [&] { GetOperatorName(VTuple(1.5), &a); }, verr::kErrType, "Pattern"},
      {"counts of an unknown operator", [&] { GetParamNum(VTuple("thresh"), &a, &b, &c, &d, &e, &f); }, verr::kErrParamValue,
       "thresh"},
  };
  for (const Case& k : cases) {
    // Both start out neutral, so a call that does not throw is reported below: no row's name can
    // be found in an empty text. An exception of another class is not caught here and fails the
    // test by itself.
    unsigned code = 0;
    std::string text;
    try {
      k.call();
    } catch (VOperatorException& ex) {
      code = ex.ErrorCode();
      text = ex.ExtendedErrorMessage().Text();
    }
    EXPECT_EQ(k.code, code) << k.what;
    EXPECT_NE(std::string::npos, text.find(k.named)) << k.what << ": " << text;
  }
  // The error-code family answers the same code.
  EXPECT_EQ(verr::kErrNotAvailable, get_param_names(VTuple("clear_all_variation_models"), &a, &b, &c, &d));
}

}  // namespace
