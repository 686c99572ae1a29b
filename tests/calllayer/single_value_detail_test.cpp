// single_value_detail_test.cpp: a single-value form (double, Vlong or VString in place of a VTuple)
// that meets an empty output fails with 7001 and a detail naming the operator, the output (its name
// in the registry's parameter description, read here by the test itself) and the tuple form that
// answers every value; the exception carries the detail and get_extended_error_info answers it
// where the core keeps it (a core without VLINoteCallFailure answers the code's text there).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "VeskarLib/VException.h"
#include "VeskarLib/VFile.h"
#include "VeskarLib/VHomMat2D.h"
#include "VeskarLib/VImage.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VRegion.h"
#include "VeskarLib/VeskarAPI.h"
#include "error_codes.h"
#include "operator_ids.h"
#include "veskarcore/veskarcore.h"
#include "veskarcore/veskarcore_testctl.h"

using namespace VeskarLib;
using vcore_test::Value;

namespace {

// The name of control output `index` of `op` in the registry's parameter descriptions
// (registry/params/*.tsv: the operator, a tab, then <pos>=<Name>:<type>:<mult> separated by commas).
std::string OutputName(const std::string& op, int index) {
  const std::string pos = "r" + std::to_string(index) + "=";
  for (const auto& entry : std::filesystem::directory_iterator(VESKAR_REGISTRY_PARAMS)) {
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      if (line.compare(0, op.size() + 1, op + "\t") != 0) continue;
      std::stringstream cells(line.substr(op.size() + 1));
      std::string cell;
      while (std::getline(cells, cell, ','))
        if (cell.compare(0, pos.size(), pos) == 0) return cell.substr(pos.size(), cell.find(':') - pos.size());
    }
  }
  return "";
}

struct Case {
  const char* what;
  int op_index;
  const char* op;
  std::vector<std::vector<Value>> outputs;  // what the scripted operator answers
  int empty;                                // the output the form cannot load
  const char* tuple_form;                   // the form to use instead
  std::function<void()> call;
};

TEST(SingleValueDetail, AnEmptyOutputNamesItselfAndTheTupleForm) {
  const VRegion region(4.0, 5.0, 3.0);
  const VImage image("byte", 4, 4);
  const VFile file;
  double d0 = 0, d1 = 0;
  const Case cases[] = {
      {"area_center, no value at all", vop::kAreaCenter, "area_center", {}, 0,
       "VTuple VRegion::AreaCenter(VTuple* Row, VTuple* Column) const", [&] { region.AreaCenter(&d0, &d1); }},
      {"area_center, the second output empty", vop::kAreaCenter, "area_center", {{Value::L(4)}, {}, {Value::D(1)}},
       1, "VTuple VRegion::AreaCenter(VTuple* Row, VTuple* Column) const", [&] { region.AreaCenter(&d0, &d1); }},
      {"intensity, an input and the output behind the result empty", vop::kIntensity, "intensity",
       {{Value::D(2.5)}}, 1, "VTuple VRegion::Intensity(const VImage& Image, VTuple* Deviation) const",
       [&] { region.Intensity(image, &d1); }},
      {"elliptic_axis, a real result and the last output empty", vop::kEllipticAxis, "elliptic_axis",
       {{Value::D(3)}, {Value::D(2)}}, 2, "VTuple VRegion::EllipticAxis(VTuple* Rb, VTuple* Phi) const",
       [&] { region.EllipticAxis(&d0, &d1); }},
      {"fread_char, a text of a tool class with no tuple form of its own", vop::kFreadChar, "fread_char", {}, 0,
       "FreadChar (VOperators.h)", [&] { file.FreadChar(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = OutputName(c.op, c.empty);
    ASSERT_FALSE(name.empty()) << "no output " << c.empty << " of " << c.op << " in the registry";
    const std::string detail = std::string(c.op) + ": output " + name +
                               " holds no value; the single-value form takes exactly one, the tuple form " +
                               c.tuple_form + " answers every value";
    vcore_test::Script s;
    s.control_out = c.outputs;
    vcore_test::script(c.op_index, s);
    std::string code_text;
    try {
      c.call();
      ADD_FAILURE() << "no exception";
    } catch (const VOperatorException& e) {
      EXPECT_EQ(e.ErrorCode(), verr::kErrEmptyOutput);
      EXPECT_EQ(std::string(e.ProcName().Text()), c.op);
      EXPECT_EQ(std::string(e.CapturedExtendedErrorMessage().Text()), detail);
      code_text = e.ErrorMessage().Text();
    }
    vcore_test::unscript_all();
    VTuple op, code, message;
    GetExtendedErrorInfo(&op, &code, &message);
    EXPECT_EQ(std::string(op.S().Text()), c.op);
    EXPECT_EQ(code.L(), Vlong(verr::kErrEmptyOutput));
    // A core without the function keeps no detail of the library's: the thread's information is
    // the code's own text, and the exception alone carries the detail.
    EXPECT_EQ(std::string(message.S().Text()), VLINoteCallFailure ? detail : code_text);
  }
}

// A single-value call that fails inside calls still open on the thread (a call of a form of its own
// outside it, a plain call inside it) names its own output and form: the detail is that of the
// innermost call the failure ends, and the calls around it stay open and end as they were.
TEST(SingleValueDetail, ANestedCallNamesItsOwnOutputAndForm) {
  const VRegion region(4.0, 5.0, 3.0);
  double d0 = 0, d1 = 0;
  vcore_test::Script s;
  s.control_out = {{Value::D(3)}, {Value::D(2)}};
  vcore_test::script(vop::kEllipticAxis, s);
  const std::string detail = "elliptic_axis: output " + OutputName("elliptic_axis", 2) +
                             " holds no value; the single-value form takes exactly one, the tuple form "
                             "VTuple VRegion::EllipticAxis(VTuple* Rb, VTuple* Phi) const answers every value";
  {
    VCall outer(vop::kAreaCenter, "VTuple VRegion::AreaCenter(VTuple* Row, VTuple* Column) const\0Area\0Row\0Column");
    VCall plain(vop::kAreaCenter);
    // Deeper than the calls a thread keeps in place, so the innermost lies in the list beyond them.
    std::vector<std::unique_ptr<VCall>> deeper;
    for (int k = 0; k < 20; ++k) deeper.push_back(std::make_unique<VCall>(vop::kAreaCenter, k % 2 ? "x\0y" : nullptr));
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round ? "below two open calls" : "below 22 open calls, the innermost beyond those kept in place");
      try {
        region.EllipticAxis(&d0, &d1);
        ADD_FAILURE() << "no exception";
      } catch (const VOperatorException& e) {
        EXPECT_EQ(std::string(e.CapturedExtendedErrorMessage().Text()), detail);
      }
      EXPECT_TRUE(VeskarAPI::IsOpen(outer.proc()));
      EXPECT_TRUE(VeskarAPI::IsOpen(plain.proc()));
      if (round == 0) deeper.clear();
    }
  }
  vcore_test::unscript_all();
}

// The code 7001 belongs to the forms that answer one number or text (and to a handle): a data
// class answered from an empty output is a cleared value, as its tuple form answers the empty tuple.
TEST(SingleValueDetail, ADataClassFromAnEmptyOutputIsCleared) {
  VHomMat2D identity;
  identity.HomMat2dIdentity();
  ASSERT_EQ(identity.ConvertToTuple().Length(), 6);
  vcore_test::script(vop::kHomMat2dInvert, vcore_test::Script{});
  VHomMat2D inverse = identity;
  EXPECT_NO_THROW(inverse = identity.HomMat2dInvert());
  EXPECT_EQ(inverse.ConvertToTuple().Length(), 0);
  VTuple general(Vlong(1));
  EXPECT_NO_THROW(HomMat2dInvert(identity.ConvertToTuple(), &general));
  EXPECT_EQ(general.Length(), 0);
  vcore_test::unscript_all();
}

}  // namespace
