// The OCR classifier classes end to end through the bundled core, which keeps the box, k-NN, MLP
// and SVM classifiers as records made from their creation values: create, write to a file and read
// back, Clone and change the clone alone, a trip inside a serialised dictionary, clear; parameters
// set and read back where the class has the members for it; the array classes through
// ConvertToTuple and SetFromTuple and the static clears over them; and the computing members and
// the convolutional classifier, which the core does not keep, failing clearly.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "error_codes.h"
#include "VeskarLib/VDict.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VImage.h"
#include "VeskarLib/VOCRBox.h"
#include "VeskarLib/VOCRCnn.h"
#include "VeskarLib/VOCRKnn.h"
#include "VeskarLib/VOCRMlp.h"
#include "VeskarLib/VOCRSvm.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VRegion.h"
#include "VeskarLib/VSerializedItem.h"
#include "tool_end_to_end.h"
#include "support/temp_file.h"
#include "semantic_types.h"

using namespace VeskarLib;
using tool_end_to_end::CodeOf;

namespace {

using veskar_test::BytesOf;

// A file in the test's temporary directory, removed at the end of its scope.
using veskar_test::TempFile;
VTuple Characters() { return VTuple("a").TupleConcat(VTuple("b")).TupleConcat(VTuple("c")); }

// The character widths the classifiers are created with: two widths give two different records.
constexpr Vlong kWidth = 8;
constexpr Vlong kOtherWidth = 9;

// The code of the core's failure in call(), 0 when it succeeds.
// One traits struct per class (the suite's traits, tool_end_to_end.h): how to create one, how to
// tell two apart (their bytes stand for their values), store and clear it; a classifier's change is
// its clear.
struct Box : tool_end_to_end::CreatedFromNumber<Box, kWidth, kOtherWidth> {
  static constexpr const char* kType = vsem::kOcrBox;
  using T = VOCRBox;
  using A = VOCRBoxArray;
  static T Create(Vlong width) { return T(width, 10, 1, "default", Characters()); }
  static std::string Fingerprint(const T& c) { return BytesOf(c.SerializeOcr()); }
  static T Read(const char* path) { return T(path); }
  static void Write(const T& c, const char* path) { c.WriteOcr(path); }
  static void Clear(const T& c) { c.CloseOcr(); }
};

struct Knn : tool_end_to_end::CreatedFromNumber<Knn, kWidth, kOtherWidth> {
  static constexpr const char* kType = vsem::kOcrKnn;
  using T = VOCRKnn;
  using A = VOCRKnnArray;
  static T Create(Vlong width) { return T(width, 10, "constant", "default", Characters(), VTuple(), VTuple()); }
  static std::string Fingerprint(const T& c) { return BytesOf(c.SerializeOcrClassKnn()); }
  static T Read(const char* path) { return T(path); }
  static void Write(const T& c, const char* path) { c.WriteOcrClassKnn(path); }
  static void Clear(const T& c) { c.ClearOcrClassKnn(); }
};

struct Mlp : tool_end_to_end::CreatedFromNumber<Mlp, kWidth, kOtherWidth> {
  static constexpr const char* kType = vsem::kOcrMlp;
  using T = VOCRMlp;
  using A = VOCRMlpArray;
  static T Create(Vlong width) { return T(width, 10, "constant", "default", Characters(), 20, "none", 10, 42); }
  static std::string Fingerprint(const T& c) { return BytesOf(c.SerializeOcrClassMlp()); }
  static T Read(const char* path) { return T(path); }
  static void Write(const T& c, const char* path) { c.WriteOcrClassMlp(path); }
  static void Clear(const T& c) { c.ClearOcrClassMlp(); }
};

struct Svm : tool_end_to_end::CreatedFromNumber<Svm, kWidth, kOtherWidth> {
  static constexpr const char* kType = vsem::kOcrSvm;
  using T = VOCRSvm;
  using A = VOCRSvmArray;
  static T Create(Vlong width) {
    return T(width, 10, "constant", "default", Characters(), "rbf", 0.02, 0.05, "one-versus-one", "normalization",
             10);
  }
  static std::string Fingerprint(const T& c) { return BytesOf(c.SerializeOcrClassSvm()); }
  static T Read(const char* path) { return T(path); }
  static void Write(const T& c, const char* path) { c.WriteOcrClassSvm(path); }
  static void Clear(const T& c) { c.ClearOcrClassSvm(); }
};

template <class C>
class OcrEndToEnd : public testing::Test {};

using Classifiers = testing::Types<Box, Knn, Mlp, Svm>;
TYPED_TEST_SUITE(OcrEndToEnd, Classifiers);

TYPED_TEST(OcrEndToEnd, AnArrayRefusesAHandleOfAnotherKind) {
  using C = TypeParam;
  typename C::A rebuilt;
  // A handle of another kind of classifier is refused by the element's type check, which names
  // the element's semantic type.
  using Other = typename std::conditional<std::is_same<C, Box>::value, Knn, Box>::type;
  const typename Other::T other = Other::Create(kWidth);
  try {
    rebuilt.SetFromTuple(VTuple(static_cast<const VHandle&>(other)));
    ADD_FAILURE() << "a " << Other::kType << " was taken as a " << C::kType;
  } catch (const VException& e) {
    EXPECT_NE(std::string::npos, std::string(e.ErrorMessage().Text()).find(C::kType)) << e.ErrorMessage().Text();
  }
}

// The static clears of the MLP and SVM classifiers end every classifier of the array in one call
// and leave the array and its objects holding their handles.
TEST(OcrEndToEndArrays, StaticClearsEndEveryClassifierOfTheArray) {
  VOCRMlp mlps[2] = {Mlp::Create(kWidth), Mlp::Create(kOtherWidth)};
  const VOCRMlpArray mlpArray(mlps, 2);
  VOCRMlp::ClearOcrClassMlp(mlpArray);
  VOCRSvm svms[2] = {Svm::Create(kWidth), Svm::Create(kOtherWidth)};
  const VOCRSvmArray svmArray(svms, 2);
  VOCRSvm::ClearOcrClassSvm(svmArray);
  EXPECT_EQ(2, mlpArray.Length());
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(verr::kErrHandle, CodeOf([&] { Mlp::Fingerprint(mlps[i]); }));
    EXPECT_EQ(verr::kErrHandle, CodeOf([&] { Svm::Fingerprint(svms[i]); }));
  }
  VOCRMlp::ClearOcrClassMlp(VOCRMlpArray());  // an empty array clears nothing
}

// The parameter getters answer the creation values, and what a setter stores the matching getter
// answers, on the one classifier only.
TEST(OcrEndToEndParams, GettersAnswerTheCreationValuesAndSettersChangeOneClassifier) {
  const VOCRMlp mlp = Mlp::Create(kWidth);
  Vlong width = 0, height = 0, hidden = 0, components = 0;
  VString interpolation, features, preprocessing;
  VTuple characters;
  mlp.GetParamsOcrClassMlp(&width, &height, &interpolation, &features, &characters, &hidden, &preprocessing,
                           &components);
  EXPECT_EQ((std::vector<Vlong>{kWidth, 10, 20, 10}), (std::vector<Vlong>{width, height, hidden, components}));
  EXPECT_STREQ("constant", interpolation.Text());
  EXPECT_STREQ("default", features.Text());
  EXPECT_STREQ("none", preprocessing.Text());
  EXPECT_EQ(3, characters.Length());

  const VOCRSvm svm = Svm::Create(kWidth);
  VTuple featureTuple;
  VString kernel, mode;
  double kernelParam = 0, nu = 0;
  svm.GetParamsOcrClassSvm(&width, &height, &interpolation, &featureTuple, &characters, &kernel, &kernelParam, &nu,
                           &mode, &preprocessing, &components);
  EXPECT_EQ(kWidth, width);
  EXPECT_STREQ("rbf", kernel.Text());
  EXPECT_EQ(0.05, nu);
  EXPECT_STREQ("one-versus-one", mode.Text());
  EXPECT_STREQ("normalization", preprocessing.Text());

  // A named value set on a clone: the clone answers it, the original does not have it.
  const VOCRMlp clone = mlp.Clone();
  clone.SetRegularizationParamsOcrClassMlp("c8", 7.5);
  EXPECT_EQ(7.5, clone.GetRegularizationParamsOcrClassMlp("c8")[0].D());
  EXPECT_EQ(42, mlp.GetRegularizationParamsOcrClassMlp("c8")[0].L());
  clone.SetRejectionParamsOcrClassMlp("c6", "canonical_variates");
  EXPECT_STREQ("canonical_variates", clone.GetRejectionParamsOcrClassMlp("c6").Text());
  EXPECT_STREQ("none", mlp.GetRejectionParamsOcrClassMlp("c6").Text());
}

// A creating member that fails (a read of a file that is not there, a feature selection the core
// does not compute) leaves the object holding the classifier it had.
TEST(OcrEndToEndFailures, AFailedCreatingMemberKeepsTheClassifier) {
  TempFile missing("ocr", "ocr_missing");
  VOCRKnn knn = Knn::Create(kWidth);
  const VOCRKnn held = knn;
  EXPECT_NE(verr::kOk, CodeOf([&] { knn.ReadOcrClassKnn(missing.path.c_str()); }));
  EXPECT_TRUE(knn == held);
  VTuple score;
  try {
    knn.SelectFeatureSetTrainfKnn("train.trf", "default", "greedy", 8, 10, VTuple(), VTuple(), &score);
    ADD_FAILURE() << "select_feature_set_trainf_knn answered";
  } catch (const VOperatorException& e) {
    EXPECT_STREQ("select_feature_set_trainf_knn", e.ProcName().Text());
  }
  EXPECT_TRUE(knn == held);
  EXPECT_EQ(Knn::Fingerprint(Knn::Create(kWidth)), Knn::Fingerprint(knn));
}

// The reading, training and reducing members compute, and the bundled core does not: each fails
// with its operator's name and leaves nothing behind; the convolutional classifier is not kept at
// all, so even its read fails with the operator's name.
TEST(OcrEndToEndFailures, ComputingMembersAndTheConvolutionalClassifierFailClearly) {
  const VOCRBox box = Box::Create(kWidth);
  const VOCRSvm svm = Svm::Create(kWidth);
  const VOCRMlp mlp = Mlp::Create(kWidth);
  const VImage image("byte", 8, 8);
  const VRegion region(0.0, 0.0, 3.0, 3.0);
  TempFile file("ocr", "ocr_cnn");
  VTuple out;
  tool_end_to_end::ExpectEachFailsNamingItsOperator({
      {"do_ocr_single", [&] { box.DoOcrSingle(region, image, &out); }},
      {"trainf_ocr_class_box", [&] { box.TrainfOcrClassBox("train.trf"); }},
      {"trainf_ocr_class_svm", [&] { svm.TrainfOcrClassSvm("train.trf", 0.001, "default"); }},
      {"reduce_ocr_class_svm", [&] { svm.ReduceOcrClassSvm("bottom_up", 2, 0.001); }},
      {"do_ocr_multi_class_mlp", [&] { mlp.DoOcrMultiClassMlp(region, image, &out); }},
      {"read_ocr_class_cnn", [&] { VOCRCnn cnn(file.path.c_str()); }},
  });
}

}  // namespace

namespace tool_end_to_end {
INSTANTIATE_TYPED_TEST_SUITE_P(Ocr, ToolEndToEnd, Classifiers);
}  // namespace tool_end_to_end
