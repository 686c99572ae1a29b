// Data arrays: copies and assignments keep every element with its own values (also elements of
// another length than the class's fixed size), only an explicit rebuild from one tuple regroups and
// refuses a length that is no whole number of elements, a negative count or missing values are
// refused; and the data classes end to end through the bundled
// core.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "operator_ids.h"
#include "VeskarLib/VDataOperators.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VDualQuaternion.h"
#include "VeskarLib/VHomMat2D.h"
#include "VeskarLib/VHomMat3D.h"
#include "VeskarLib/VMatrix.h"
#include "VeskarLib/VPose.h"
#include "VeskarLib/VQuaternion.h"
#include "VeskarLib/VeskarAPI.h"
#include "veskarcore/veskarcore_testctl.h"

using namespace VeskarLib;
using vcore_test::Value;

namespace {

VTuple Numbers(Vlong n, Vlong from = 0) {
  std::vector<Vlong> v(static_cast<size_t>(n));
  for (size_t k = 0; k < v.size(); ++k) v[k] = from + static_cast<Vlong>(k);
  return n ? VTuple(v.data(), n) : VTuple();
}

std::vector<Vlong> Lengths(const VDataArray& a) {
  std::vector<Vlong> out;
  for (Vlong i = 0; i < a.Length(); ++i) out.push_back(a.Data()[i].ConvertToTuple().Length());
  return out;
}

class DataArrays : public ::testing::Test {
 protected:
  void SetUp() override {
    vcore_test::Script identity;
    identity.control_out.push_back(std::vector<Value>(9, Value::D(1.0)));
    vcore_test::script(vop::kHomMat2dIdentity, identity);
  }
  void TearDown() override { vcore_test::unscript_all(); }
};

// Elements of 6, 9 and 7 values in arrays of fixed size 9 (matrices) and 7 (poses): a copy and an
// assignment keep each element's own values; the flat form of the copy equals the source's.
TEST_F(DataArrays, CopyAndAssignmentGoElementByElement) {
  const struct {
    const char* what;
    std::vector<Vlong> lengths;
  } cases[] = {{"two affine matrices of 6 values", {6, 6}}, {"mixed 6, 9 and 7", {6, 9, 7}},
               {"one of 12", {12}}, {"none", {}}};
  for (const auto& c : cases) {
    std::vector<VHomMat2D> mats;
    std::vector<VPose> poses;
    Vlong from = 0;
    for (Vlong n : c.lengths) {
      mats.emplace_back(Numbers(n, from));
      poses.emplace_back(Numbers(n, from));
      from += n;
    }
    VHomMat2DArray m(mats.data(), static_cast<Vlong>(mats.size()));
    VPoseArray p(poses.data(), static_cast<Vlong>(poses.size()));
    VHomMat2DArray mc(m), ma;
    ma = m;
    VPoseArray pc(p), pa;
    pa = p;
    for (const VDataArray* a : {static_cast<const VDataArray*>(&mc), static_cast<const VDataArray*>(&ma),
                                static_cast<const VDataArray*>(&pc), static_cast<const VDataArray*>(&pa)}) {
      EXPECT_EQ(c.lengths, Lengths(*a)) << c.what;
      EXPECT_EQ(from, a->ConvertToTuple().Length()) << c.what;
    }
    ma = ma;  // self-assignment keeps the elements
    EXPECT_EQ(c.lengths, Lengths(ma)) << c.what;
  }
}

TEST_F(DataArrays, CopiesAreIndependentAndOnlyARebuildFromOneTupleRegroups) {
  VHomMat2D two[2] = {VHomMat2D(Numbers(6)), VHomMat2D(Numbers(6, 6))};
  VHomMat2DArray a(two, 2);
  VHomMat2DArray b = a;
  b.Data()[0].SetFromTuple(Numbers(1, 99));
  EXPECT_EQ(6, a.Data()[0].ConvertToTuple().Length()) << "the source keeps its element";
  a.Clear();
  EXPECT_EQ(2, b.Length());
  // An explicit rebuild from the flat form regroups by the fixed size: 18 values give two matrices of
  // 9, whatever the matrices held before.
  VHomMat2DArray c(two, 2);
  c.SetFromTuple(c.ConvertToTuple().TupleConcat(Numbers(6)));
  EXPECT_EQ((std::vector<Vlong>{9, 9}), Lengths(c));
}

// Every data array rebuilt from one tuple, by SetFromTuple and by the load of an output: a length
// that is a multiple of the fixed size gives that many elements by the count alone; any other
// length (the 12 values of two 6-value matrices for VHomMat2DArray) throws VException and leaves
// the array with the elements it had.
template <class Array>
void CheckRebuilds(const char* name, Vlong fixed) {
  const struct {
    Vlong blocks, extra;  // the tuple's length is blocks * fixed + extra
  } lengths[] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, -1}, {1, 1}, {2, -1}, {1, 3}};
  const struct {
    const char* what;
    void (*rebuild)(Array&, const VTuple&);
  } roads[] = {
      {"SetFromTuple", [](Array& a, const VTuple& t) { a.SetFromTuple(t); }},
      {"load of an output",
       [](Array& a, const VTuple& t) {
         vcore_test::Script answer;
         answer.control_out.emplace_back();
         for (Vlong k = 0; k < t.Length(); ++k) answer.control_out[0].push_back(Value::L(t[k].L()));
         vcore_test::script(vop::kTupleLength, answer);
         VRun(vop::kTupleLength, [&](void* p) {
           VeskarAPI::InitOutp(p, 0);
           VeskarAPI::CallProcedure(p);
           VeskarAPI::Load(p, 0, &a);
         });
       }},
  };
  for (const auto& road : roads) {
    for (const auto& l : lengths) {
      const Vlong n = l.blocks * fixed + l.extra;
      const std::string what = std::string(name) + ", " + road.what + " of " + std::to_string(n) + " values";
      Array a;
      a.SetFromTuple(Numbers(2 * fixed, 100));
      const VTuple before = a.ConvertToTuple();
      const VTuple given = Numbers(n);
      if (l.extra == 0) {
        road.rebuild(a, given);
        EXPECT_EQ(std::vector<Vlong>(static_cast<size_t>(l.blocks), fixed), Lengths(a)) << what;
        EXPECT_TRUE(a.ConvertToTuple().TupleEqual(given).I()) << what;
        continue;
      }
      try {
        road.rebuild(a, given);
        ADD_FAILURE() << what << ": no exception, " << a.Length() << " elements";
      } catch (const VOperatorException& e) {
        ADD_FAILURE() << what << ": a core failure " << e.ErrorCode() << " in place of the refusal";
      } catch (const VException& e) {
        EXPECT_NE(std::string::npos, std::string(e.ErrorMessage().Text()).find("no whole number of elements"))
            << what << ": " << e.ErrorMessage().Text();
      }
      EXPECT_EQ(2, a.Length()) << what << ": the array keeps its elements";
      EXPECT_TRUE(a.ConvertToTuple().TupleEqual(before).I()) << what << ": and their values";
    }
  }
  vcore_test::unscript_all();
}

TEST_F(DataArrays, ARebuildOfNoWholeNumberOfElementsIsRefusedAndKeepsTheArray) {
  CheckRebuilds<VHomMat2DArray>("VHomMat2DArray", 9);
  vcore_test::unscript_all();  // the 3D identity is computed by the core
  CheckRebuilds<VHomMat3DArray>("VHomMat3DArray", 12);
  CheckRebuilds<VPoseArray>("VPoseArray", 7);
  CheckRebuilds<VQuaternionArray>("VQuaternionArray", 4);
  CheckRebuilds<VDualQuaternionArray>("VDualQuaternionArray", 8);
}

TEST_F(DataArrays, ANegativeCountOrMissingValuesAreRefused) {
  VPose pose(Numbers(7));
  const struct {
    const char* what;
    VPose* values;
    Vlong n;
    const char* message;
  } cases[] = {{"negative count", &pose, -1, "Negative element count"},
               {"no values for two", nullptr, 2, "No values for a non-empty array"}};
  for (const auto& c : cases) {
    try {
      VPoseArray a(c.values, c.n);
      ADD_FAILURE() << c.what << ": no exception, length " << a.Length();
    } catch (const VException& e) {
      EXPECT_EQ(std::string(c.message), e.ErrorMessage().Text()) << c.what;
    }
  }
  VPoseArray empty(nullptr, 0);
  EXPECT_EQ(0, empty.Length());
}

// The bundled core computes the 2D identity, 2D transformations and matrix arithmetic: the data
// classes and the free operators end to end.
TEST(DataEndToEnd, IdentityTransformationAndMatrixArithmetic) {
  vcore_test::unscript_all();
  const auto values = [](const VTuple& t) {
    std::vector<double> out;
    for (Vlong i = 0; i < t.Length(); ++i) out.push_back(t[i].D());
    return out;
  };
  VHomMat2D m;
  EXPECT_EQ((std::vector<double>{1, 0, 0, 0, 1, 0}), values(m));
  VHomMat2D moved = m.HomMat2dTranslate(1.0, 2.0);
  EXPECT_EQ((std::vector<double>{1, 0, 1, 0, 1, 2}), values(moved));
  EXPECT_EQ((std::vector<double>{1, 0, 0, 0, 1, 0}), values(m)) << "a const member leaves *this unchanged";
  VHomMat2D reset(moved);
  reset.HomMat2dIdentity();
  EXPECT_EQ(values(m), values(reset));
  VMatrix a(2, 2, VTuple(1.0)), b(2, 2, VTuple(2.0));
  EXPECT_EQ((std::vector<double>{3, 3, 3, 3}), values(a + b));
}

}  // namespace
