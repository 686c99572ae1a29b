// The multilayer perceptron, the support vector machine and the training data end to end through
// the bundled core, which keeps them as records: create, read back what the create or a set took,
// write and read, Clone and change the clone alone, a trip inside a serialised dictionary, clear;
// the array classes through tuples of handles; and the computing members, which the bundled core
// refuses, failing clearly and leaving the tool as it was.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "VeskarLib/VClassMlp.h"
#include "VeskarLib/VClassSvm.h"
#include "VeskarLib/VClassTrainData.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VSerializedItem.h"
#include "error_codes.h"
#include "tool_end_to_end.h"
#include "support/values.h"

using namespace VeskarLib;
using tool_end_to_end::CodeOf;
using tool_end_to_end::TempFile;

namespace {


using veskar_test::BytesOf;

using veskar_test::ToStringOf;

// One traits struct per class (the suite's traits, tool_end_to_end.h): how to create its tool (and a
// second one with other values), read back a value, change the record (a set, or for a tool without
// one a clear), write, read and serialise it.
struct Mlp {
  using T = VClassMlp;
  using A = VClassMlpArray;
  static T Create() { return T(3, 5, 2, "softmax", "normalization", 3, 42); }
  static T Tool() { return Create(); }
  static T OtherTool() { return T(3, 5, 2, "softmax", "normalization", 3, 43); }
  // The core's record knows the creation values by position: c6 is the seed.
  static std::string Value(const T& m) { return ToStringOf(m.GetRegularizationParamsClassMlp("c6")); }
  static void Change(const T& m) { m.SetRegularizationParamsClassMlp("c6", 7.0); }
  static void Write(const T& m, const char* path) { m.WriteClassMlp(path); }
  static T Read(const char* path) { return T(path); }
  static std::string Fingerprint(const T& m) { return BytesOf(m.SerializeClassMlp()); }
  static void Clear(const T& m) { m.ClearClassMlp(); }
};

struct Svm {
  using T = VClassSvm;
  using A = VClassSvmArray;
  static T Create() { return T(4, "rbf", 0.02, 0.05, 3, "one-versus-one", "normalization", 4); }
  static T Tool() { return Create(); }
  static T OtherTool() { return T(4, "rbf", 0.03, 0.05, 3, "one-versus-one", "normalization", 4); }
  static std::string Value(const T& m) {
    VString kernel, mode, prep;
    double gamma = 0, nu = 0;
    Vlong classes = 0, components = 0;
    const Vlong features = m.GetParamsClassSvm(&kernel, &gamma, &nu, &classes, &mode, &prep, &components);
    VTuple all(features);
    all.Append(VTuple(kernel)).Append(VTuple(gamma)).Append(VTuple(nu)).Append(VTuple(classes));
    all.Append(VTuple(mode)).Append(VTuple(prep)).Append(VTuple(components));
    return ToStringOf(all);
  }
  // The record has no setter: the change is its clear.
  static void Change(const T& m) { m.ClearClassSvm(); }
  static void Write(const T& m, const char* path) { m.WriteClassSvm(path); }
  static T Read(const char* path) { return T(path); }
  static std::string Fingerprint(const T& m) { return BytesOf(m.SerializeClassSvm()); }
  static void Clear(const T& m) { m.ClearClassSvm(); }
};

struct TrainData {
  using T = VClassTrainData;
  using A = VClassTrainDataArray;
  static T Create() { return T(Vlong{6}); }
  static T Tool() { return Create(); }
  static T OtherTool() { return T(Vlong{7}); }
  // The record keeps no value a getter answers: its bytes stand for it.
  static std::string Value(const T& d) { return Fingerprint(d); }
  static void Change(const T& d) { d.ClearClassTrainData(); }
  static void Write(const T& d, const char* path) { d.WriteClassTrainData(path); }
  static T Read(const char* path) { return T(path); }
  static std::string Fingerprint(const T& d) { return BytesOf(d.SerializeClassTrainData()); }
  static void Clear(const T& d) { d.ClearClassTrainData(); }
};

using Tools = testing::Types<Mlp, Svm, TrainData>;

// The values each create took come back from the getters the record serves.
TEST(ClassifyEndToEndValues, GettersAnswerWhatTheCreateOrASetTook) {
  const VClassMlp mlp = Mlp::Create();
  Vlong hidden = 0, output = 0, components = 0;
  VString function, prep;
  EXPECT_EQ(3, mlp.GetParamsClassMlp(&hidden, &output, &function, &prep, &components));
  EXPECT_EQ(5, hidden);
  EXPECT_EQ(2, output);
  EXPECT_STREQ("softmax", function.Text());
  EXPECT_STREQ("normalization", prep.Text());
  EXPECT_EQ(3, components);
  Mlp::Change(mlp);
  EXPECT_EQ(7.0, mlp.GetRegularizationParamsClassMlp("c6").D());
  mlp.SetRejectionParamsClassMlp("c3", "none");
  EXPECT_STREQ("none", mlp.GetRejectionParamsClassMlp(L"c3").S().Text());

  const VClassSvm svm = Svm::Create();
  EXPECT_EQ("[4, \"rbf\", 0.02, 0.05, 3, \"one-versus-one\", \"normalization\", 4]", Svm::Value(svm));
}

// A creating member replaces the tool it held; a read that fails leaves the object as it was.
TEST(ClassifyEndToEndCreate, ACreatingMemberReplacesTheToolOnlyOnSuccess) {
  TempFile missing("classify", "missing");
  VClassMlp mlp = Mlp::Create();
  const VClassMlp old = mlp;
  mlp.CreateClassMlp(2, 2, 2, "linear", "none", 2, 1);
  EXPECT_FALSE(mlp == old);
  const VClassMlp held = mlp;
  EXPECT_THROW(mlp.ReadClassMlp(missing.path.c_str()), VOperatorException);
  EXPECT_TRUE(mlp == held);
  EXPECT_EQ(2, mlp.GetParamsClassMlp(nullptr, nullptr, nullptr, nullptr, nullptr));

  VClassTrainData data = TrainData::Create();
  const VClassTrainData before = data;
  data.CreateClassTrainData(3);
  EXPECT_FALSE(data == before);
  const VClassTrainData kept = data;
  EXPECT_THROW(data.ReadClassTrainData(missing.path.c_str()), VOperatorException);
  EXPECT_TRUE(data == kept);

  // Deserialise into an existing object: the object takes the new record.
  VClassSvm svm;
  svm.DeserializeClassSvm(Svm::Create().SerializeClassSvm());
  EXPECT_EQ(Svm::Value(Svm::Create()), Svm::Value(svm));
}

// Each class takes handles of its own semantic type only: from a VHandle, by assignment and in an
// array; the refusal names the expected type and leaves no reference behind.
TEST(ClassifyEndToEndTypes, AHandleOfAnotherTypeIsRefused) {
  const VClassMlp mlp = Mlp::Create();
  const VClassSvm svm = Svm::Create();
  const VClassTrainData data = TrainData::Create();
  const struct {
    const char* message;
    std::function<void()> call;
  } cases[] = {
      {"Handle type mismatch (expected class_mlp, got class_svm)", [&] { VClassMlp m{VHandle(svm)}; }},
      {"Handle type mismatch (expected class_svm, got class_train_data)", [&] { VClassSvm m{VHandle(data)}; }},
      {"Handle type mismatch (expected class_train_data, got class_mlp)", [&] { VClassTrainData d{VHandle(mlp)}; }},
      {"Handle type mismatch (expected class_svm, got class_mlp)",
       [&] { VClassSvmArray().SetFromTuple(VTuple(static_cast<const VHandle&>(mlp))); }},
  };
  for (const auto& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.message << ": accepted";
    } catch (const VException& e) {
      EXPECT_STREQ(c.message, e.ErrorMessage().Text());
      EXPECT_EQ(2u, e.ErrorCode());
    }
  }
  EXPECT_FALSE(VClassMlp(VHandle()).IsInitialized()) << "an empty handle gives an empty object";
}

// Training, classification and the feature-set selections compute; the bundled core does not: they
// fail with the operator's name and keep the tools (the test frame's counters show nothing left).
TEST(ClassifyEndToEndCompute, ComputingMembersFailClearly) {
  const VClassMlp mlp = Mlp::Create();
  VClassSvm svm = Svm::Create();
  const VClassTrainData data = TrainData::Create();
  const std::string mlp_before = Mlp::Fingerprint(mlp);
  const std::string svm_before = Svm::Fingerprint(svm);
  VTuple r0, r1;
  double confidence = 0;
  const struct {
    const char* op;
    std::function<void()> call;
  } cases[] = {
      {"train_class_mlp", [&] { mlp.TrainClassMlp(100, 1.0, 0.01, &r0); }},
      {"classify_class_mlp", [&] { mlp.ClassifyClassMlp(VTuple(1.0), VTuple(Vlong{1}), &confidence); }},
      {"train_class_svm", [&] { svm.TrainClassSvm(0.001, "default"); }},
      {"reduce_class_svm", [&] { svm.ReduceClassSvm("bottom_up", 2, 0.001); }},
      {"add_class_train_data_svm", [&] { svm.AddClassTrainDataSvm(data); }},
      {"select_feature_set_svm", [&] { svm.SelectFeatureSetSvm(data, "greedy", "mode", 0.5, &r0); }},
      {"select_feature_set_mlp", [&] { data.SelectFeatureSetMlp("greedy", "mode", 0.5, &r0, &r1); }},
      {"add_sample_class_train_data", [&] { data.AddSampleClassTrainData("row", VTuple(1.0), VTuple(Vlong{0})); }},
  };
  for (const auto& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.op << " answered";
    } catch (const VOperatorException& e) {
      EXPECT_STREQ(c.op, e.ProcName().Text());
    }
  }
  EXPECT_EQ(mlp_before, Mlp::Fingerprint(mlp));
  EXPECT_EQ(svm_before, Svm::Fingerprint(svm)) << "a failed selection keeps the classifier";
}

}  // namespace

namespace tool_end_to_end {
INSTANTIATE_TYPED_TEST_SUITE_P(Classify, ToolEndToEnd, Tools);
}  // namespace tool_end_to_end
