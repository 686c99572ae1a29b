// The box, Gaussian-mixture and nearest-neighbour classifiers end to end through the bundled core,
// which keeps each as a record: create, set and get a parameter where the classifier has them,
// write to a file and read back, Clone and change the clone alone, a trip inside a serialised
// dictionary, clear; the array classes through ConvertToTuple and SetFromTuple; the box's creating
// default constructor and the boxes its arrays create and release; and the sample sets and lookup
// tables, which the core cannot make, failing with the operator's name and leaving nothing behind.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "VeskarLib/VClassBox.h"
#include "VeskarLib/VClassGmm.h"
#include "VeskarLib/VClassKnn.h"
#include "VeskarLib/VClassLUT.h"
#include "VeskarLib/VDict.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VFeatureSet.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VSerializedItem.h"
#include "error_codes.h"
#include "veskarcore/veskarcore_testctl.h"
#include "support/folder.h"
#include "tool_end_to_end.h"
#include "support/handles.h"

using namespace VeskarLib;
using tool_end_to_end::CodeOf;

namespace {

using veskar_test::BytesOf;

long LiveHandles() { return vcore_test::counters().handles; }

// The classifiers with a named parameter (the suite's traits, tool_end_to_end.h): how to make one,
// set and read the parameter, store it.
struct Box : tool_end_to_end::SetAndGet<Box> {
  using T = VClassBox;
  using A = VClassBoxArray;
  static T Create() { return T(); }
  static void Set(const T& m, double v) { m.SetClassBoxParam("min_thresh", v); }
  static double Get(const T& m) { return m.GetClassBoxParam("min_thresh")[0].D(); }
  static void Write(const T& m, const std::string& path) { m.WriteClassBox(path.c_str()); }
  static T Read(const std::string& path) {
    T m;  // reading fills the box the default constructor created
    m.ReadClassBox(path.c_str());
    return m;
  }
  static std::string Fingerprint(const T& m) { return BytesOf(m.SerializeClassBox()); }
  static void Clear(const T& m) { m.CloseClassBox(); }
};

struct Knn : tool_end_to_end::SetAndGet<Knn> {
  using T = VClassKnn;
  using A = VClassKnnArray;
  static T Create() { return T(VTuple(Vlong{3})); }
  static void Set(const T& m, double v) { m.SetParamsClassKnn(VTuple("k"), VTuple(v)); }
  static double Get(const T& m) { return m.GetParamsClassKnn(VTuple("k"))[0].D(); }
  static void Write(const T& m, const std::string& path) { m.WriteClassKnn(VString(path.c_str())); }
  static T Read(const std::string& path) { return T(path.c_str()); }
  static std::string Fingerprint(const T& m) { return BytesOf(m.SerializeClassKnn()); }
  static void Clear(const T& m) { m.ClearClassKnn(); }
};

template <class M>
class ClassifierEndToEnd : public tools_test::Folder {};

using Classifiers = testing::Types<Box, Knn>;
TYPED_TEST_SUITE(ClassifierEndToEnd, Classifiers);

TYPED_TEST(ClassifierEndToEnd, AnArrayKeepsOnlyTheGivenRecordsAlive) {
  using M = TypeParam;
  typename M::T models[2] = {M::Create(), M::Create()};
  M::Set(models[1], 6.0);
  // The boxes the elements of a box array create first are released again when the elements take
  // the given handles: only the two records stay alive.
  const long live = LiveHandles();
  tool_end_to_end::ExpectArrayRoundTrip<typename M::A>(models, &M::Get);
  EXPECT_EQ(live, LiveHandles());
}

// The box's parameter names are the core's; a name it does not know is refused.
TEST(ClassBoxEndToEnd, UnknownParameterIsRefused) {
  const VClassBox box;
  try {
    box.SetClassBoxParam("no_such_parameter", 1.0);
    ADD_FAILURE() << "an unknown parameter was set";
  } catch (const VOperatorException& e) {
    EXPECT_EQ(verr::kErrParamValue, e.ErrorCode());
  }
}

// Every default-built box holds a new box of its own; assignment from another box releases it,
// and deserialising fills the held box in place.
TEST(ClassBoxEndToEnd, DefaultBoxesCreateAndAssignmentReleases) {
  const long live = LiveHandles();
  VClassBox a, b;
  EXPECT_EQ(live + 2, LiveHandles());
  EXPECT_FALSE(a == b);
  Box::Set(a, 3.0);
  b = a;
  EXPECT_EQ(live + 1, LiveHandles()) << "b's own box went with the assignment";
  EXPECT_EQ(3.0, Box::Get(b));

  VClassBox target;
  const _Vhandle* own = veskar_test::RawHandle(target);
  target.DeserializeClassBox(a.SerializeClassBox());
  EXPECT_EQ(own, veskar_test::RawHandle(target)) << "the held box is filled, not replaced";
  EXPECT_EQ(3.0, Box::Get(target));
  target.CreateClassBox();
  EXPECT_NE(own, veskar_test::RawHandle(target));
  EXPECT_THROW(Box::Get(target), VOperatorException) << "a new box has no value yet";
}

// A handle of another classifier is refused by the type check, naming the expected type.
TEST(ClassBoxEndToEnd, HandlesOfAnotherTypeAreRefused) {
  const VClassKnn knn = Knn::Create();
  const struct {
    const char* expected;
    std::function<void()> make;
  } cases[] = {
      {"class_box", [&] { VClassBox b(static_cast<const VHandle&>(knn)); }},
      {"class_gmm", [&] { VClassGmm g(static_cast<const VHandle&>(knn)); }},
      {"class_lut", [&] { VClassLUT l(static_cast<const VHandle&>(knn)); }},
      {"feature_set", [&] { VFeatureSet s(static_cast<const VHandle&>(knn)); }},
  };
  for (const auto& c : cases) {
    try {
      c.make();
      ADD_FAILURE() << c.expected << " took a class_knn";
    } catch (const VException& e) {
      EXPECT_NE(std::string::npos, std::string(e.ErrorMessage().Text()).find(c.expected)) << e.ErrorMessage().Text();
    }
  }
}

class ClassGmmEndToEnd : public tools_test::Folder {};

// The mixture classifier has no parameter setter: its record is told apart by its bytes.
TEST_F(ClassGmmEndToEnd, CreateWriteReadCloneDictionaryAndClear) {
  VClassGmm gmm(3, 2, VTuple(Vlong{1}), VString("spherical"), VString("normalization"), 10, 42);
  const VClassGmm other(3, 2, 4, "full", "none", 10, 42);
  const std::string bytes = BytesOf(gmm.SerializeClassGmm());
  EXPECT_NE(bytes, BytesOf(other.SerializeClassGmm()));

  const std::string path = Path("gmm");
  gmm.WriteClassGmm(path.c_str());
  const VClassGmm read(path.c_str());
  EXPECT_EQ(bytes, BytesOf(read.SerializeClassGmm()));
  VClassGmm into;
  into.ReadClassGmm(VString(path.c_str()));
  EXPECT_EQ(bytes, BytesOf(into.SerializeClassGmm()));
  into.DeserializeClassGmm(other.SerializeClassGmm());
  EXPECT_EQ(BytesOf(other.SerializeClassGmm()), BytesOf(into.SerializeClassGmm()));

  // The clone is a record of its own: clearing it leaves the original.
  const VClassGmm clone = gmm.Clone();
  EXPECT_FALSE(clone == gmm);
  EXPECT_EQ(bytes, BytesOf(clone.SerializeClassGmm()));
  clone.ClearClassGmm();
  EXPECT_EQ(bytes, BytesOf(gmm.SerializeClassGmm()));

  EXPECT_EQ(bytes, BytesOf(tool_end_to_end::ThroughSerialisedDictionary(gmm).SerializeClassGmm()));

  // The static clear ends every classifier of the array in one call.
  VClassGmm both[2] = {read, into};
  VClassGmm::ClearClassGmm(VClassGmmArray(both, 2));
  for (const VClassGmm& g : both) {
    EXPECT_EQ(verr::kErrHandle, CodeOf([&] { g.SerializeClassGmm(); })) << "a cleared classifier answered";
  }
  const VClassGmmArray array(&gmm, 1);
  VClassGmmArray rebuilt;
  rebuilt.SetFromTuple(array.ConvertToTuple());
  ASSERT_EQ(1, rebuilt.Length());
  EXPECT_TRUE(rebuilt.Tools()[0] == gmm);
}

// What the bundled core does not compute fails with the operator's name: the training and
// classification operators, the lookup tables (made from a classifier) and the sample sets (read
// from a file of their own). A creating constructor that fails leaves no object behind, and a
// member that fails keeps the object's classifier.
TEST(ClassifierEndToEndFailures, WhatTheCoreDoesNotComputeFailsClearly) {
  const VClassBox box;
  Box::Set(box, 1.0);
  const VClassKnn knn = Knn::Create();
  const VClassGmm gmm(3, 2, 1, "spherical", "none", 10, 42);
  const VFeatureSet none;  // no handle: the core's answer comes back
  const VTuple names, values;
  VClassLUT lut;
  const struct {
    const char* op;
    std::function<void()> call;
  } cases[] = {
      {"learn_class_box", [&] { box.LearnClassBox(VTuple(1.0), 1); }},
      {"test_sampset_box", [&] { box.TestSampsetBox(none); }},
      {"learn_sampset_box", [&] { none.LearnSampsetBox(box, "out", 10, 0.5, 3); }},
      {"read_sampset", [] { VFeatureSet s("no_such_set"); }},
      {"create_class_lut_knn", [&] { VClassLUT l(knn, names, values); }},
      {"create_class_lut_gmm", [&] { lut.CreateClassLutGmm(gmm, names, values); }},
      {"create_class_lut_knn", [&] { knn.CreateClassLutKnn(names, values); }},
      {"train_class_gmm", [&] { gmm.TrainClassGmm(100, 0.001, "training", 0.0001, nullptr); }},
      {"classify_class_knn", [&] { knn.ClassifyClassKnn(VTuple(1.0), nullptr); }},
  };
  for (const auto& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.op << " answered";
    } catch (const VOperatorException& e) {
      EXPECT_STREQ(c.op, e.ProcName().Text());
    }
  }
  EXPECT_EQ(1.0, Box::Get(box));
  EXPECT_EQ(nullptr, veskar_test::RawHandle(lut));
}

}  // namespace

namespace tool_end_to_end {
INSTANTIATE_TYPED_TEST_SUITE_P(ClassBoxKnn, ToolEndToEnd, Classifiers);
}  // namespace tool_end_to_end
