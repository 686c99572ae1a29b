// Data arrays: copies and assignments keep every element with its own values (also elements of
// another length than the class's fixed size), only an explicit rebuild from one tuple regroups, a
// negative count or missing values are refused; and the data classes end to end through the bundled
// core.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "operator_ids.h"
#include "VeskarLib/VDataOperators.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VHomMat2D.h"
#include "VeskarLib/VMatrix.h"
#include "VeskarLib/VPose.h"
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
  // An explicit rebuild from the flat form regroups by the fixed size (documented): 12 values give one
  // matrix of values 0 to 8, the last three dropped.
  VHomMat2DArray c;
  c.SetFromTuple(Numbers(12));
  ASSERT_EQ(1, c.Length());
  EXPECT_EQ(8, c.Data()[0].ConvertToTuple()[8].L());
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
