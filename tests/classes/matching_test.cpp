// The matching tool classes end to end through the bundled core, for every class whose model the
// core keeps as a record made from an image and control values: create, set and get a parameter,
// write to a file and read back, Clone and change the clone alone, a trip inside a serialised
// dictionary, clear; and the array classes through ConvertToTuple and SetFromTuple.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "error_codes.h"
#include "operator_ids.h"
#include "VeskarLib/VComponentModel.h"
#include "VeskarLib/VComponentTraining.h"
#include "VeskarLib/VDeformableModel.h"
#include "VeskarLib/VDescriptorModel.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VMetrologyModel.h"
#include "VeskarLib/VeskarAPI.h"
#include "VeskarLib/VImage.h"
#include "VeskarLib/VNCCModel.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VRegion.h"
#include "VeskarLib/VSerializedItem.h"
#include "VeskarLib/VShapeModel.h"
#include "VeskarLib/VShapeModel3D.h"
#include "VeskarLib/VSurfaceModel.h"
#include "VeskarLib/VTemplate.h"
#include "tool_end_to_end.h"
#include "support/temp_file.h"

using namespace VeskarLib;
using tool_end_to_end::CodeOf;

namespace {

// A file in the test's temporary directory, removed at the end of its scope.
using veskar_test::TempFile;
using veskar_test::BytesOf;

VImage Image() { return VImage("byte", 8, 6); }

// The origin a model answers through its two-output getter.
template <class T>
std::vector<double> Origin(const T& m, void (T::*get)(double*, double*) const) {
  double r = 0, c = 0;
  (m.*get)(&r, &c);
  return {r, c};
}

// One traits struct per class (the suite's traits, tool_end_to_end.h, through SetAndGet): how to create,
// change, read, store and clear its model.
struct ShapeModel : tool_end_to_end::SetAndGet<ShapeModel> {
  using T = VShapeModel;
  using A = VShapeModelArray;
  static T Create() { return T(Image(), 4, -0.5, 1.0, 0.1, "auto", "use_polarity", 30, 10); }
  static void Set(const T& m, double v) { m.SetShapeModelOrigin(v, -v); }
  static std::vector<double> Get(const T& m) { return Origin(m, &T::GetShapeModelOrigin); }
  static void Write(const T& m, const char* path) { m.WriteShapeModel(path); }
  static T Read(const char* path) { return T(path); }
  static std::string Fingerprint(const T& m) { return BytesOf(m.SerializeShapeModel()); }
  static void Clear(const T& m) { m.ClearShapeModel(); }
};

struct NccModel : tool_end_to_end::SetAndGet<NccModel> {
  using T = VNCCModel;
  using A = VNCCModelArray;
  static T Create() { return T(Image(), 4, -0.5, 1.0, 0.1, "use_polarity"); }
  static void Set(const T& m, double v) { m.SetNccModelOrigin(v, -v); }
  static std::vector<double> Get(const T& m) { return Origin(m, &T::GetNccModelOrigin); }
  static void Write(const T& m, const char* path) { m.WriteNccModel(path); }
  static T Read(const char* path) { return T(path); }
  static std::string Fingerprint(const T& m) { return BytesOf(m.SerializeNccModel()); }
  static void Clear(const T& m) { m.ClearNccModel(); }
};

struct DeformableModel : tool_end_to_end::SetAndGet<DeformableModel> {
  using T = VDeformableModel;
  using A = VDeformableModelArray;
  static T Create() {
    const VTuple none;
    return T(Image(), 4, none, none, 0.1, 0.9, none, 0.9, 1.1, none, 0.1, "auto", "use_polarity", none, 5, none,
             none);
  }
  // A named parameter: c4 is what the create took at control input 4.
  static void Set(const T& m, double v) { m.SetDeformableModelParam(VTuple("c4"), VTuple(v)); }
  static std::vector<double> Get(const T& m) {
    const VTuple got = m.GetDeformableModelParams("c4");
    return {got[0].D()};
  }
  static void Write(const T& m, const char* path) { m.WriteDeformableModel(path); }
  static T Read(const char* path) { return T(path); }
  static std::string Fingerprint(const T& m) { return BytesOf(m.SerializeDeformableModel()); }
  static void Clear(const T& m) { m.ClearDeformableModel(); }
};

struct DescriptorModel : tool_end_to_end::SetAndGet<DescriptorModel> {
  using T = VDescriptorModel;
  using A = VDescriptorModelArray;
  static T Create() {
    const VTuple none;
    return T(Image(), "harris", none, none, none, none, 42);
  }
  static void Set(const T& m, double v) { m.SetDescriptorModelOrigin(v, -v); }
  static std::vector<double> Get(const T& m) { return Origin(m, &T::GetDescriptorModelOrigin); }
  static void Write(const T& m, const char* path) { m.WriteDescriptorModel(path); }
  static T Read(const char* path) { return T(path); }
  static std::string Fingerprint(const T& m) { return BytesOf(m.SerializeDescriptorModel()); }
  static void Clear(const T& m) { m.ClearDescriptorModel(); }
};

// A template has setters but no getter: its reference point is read back through its bytes, which a
// cleared template still answers.
struct Template : tool_end_to_end::SetAndGet<Template> {
  using T = VTemplate;
  using A = VTemplateArray;
  static T Create() { return T(Image(), 255, 4, "sort", "original"); }
  static void Set(const T& m, double v) { m.SetReferenceTemplate(v, -v); }
  static std::vector<double> Get(const T& m) {
    const std::string bytes = Fingerprint(m);
    return {static_cast<double>(std::hash<std::string>{}(bytes) % 1000003)};
  }
  static void Write(const T& m, const char* path) { m.WriteTemplate(path); }
  static T Read(const char* path) { return T(path); }
  static std::string Fingerprint(const T& m) { return BytesOf(m.SerializeTemplate()); }
  static void Clear(const T& m) { m.ClearTemplate(); }
  static constexpr bool kClearedStillAnswers = true;
};

template <class M>
class MatchingEndToEnd : public testing::Test {};

using Models = testing::Types<ShapeModel, NccModel, DeformableModel, DescriptorModel, Template>;
TYPED_TEST_SUITE(MatchingEndToEnd, Models);

// A copy shares the record: a change through it is seen by the original.
TYPED_TEST(MatchingEndToEnd, AChangeThroughACopyIsSeenByTheOriginal) {
  using M = TypeParam;
  const typename M::T model = M::Tool();
  const typename M::T copy = model;
  M::Set(copy, 3.5);
  EXPECT_EQ(M::Get(copy), M::Get(model));
  EXPECT_NE(M::Get(M::Tool()), M::Get(model));
}

// A creating member replaces the model it held (the old one loses this object's reference: the test
// frame's counters show it released); when its operator fails, the object keeps the old model.
TEST(MatchingEndToEndCreate, ACreatingMemberReplacesTheModelOnlyOnSuccess) {
  VShapeModel model = ShapeModel::Create();
  ShapeModel::Set(model, 1.0);
  const VShapeModel old = model;
  model.CreateShapeModel(Image(), 4, -0.5, 1.0, 0.1, "auto", "use_polarity", 30, 10);
  EXPECT_FALSE(model == old);
  EXPECT_THROW(ShapeModel::Get(model), VOperatorException);  // the new model has no origin yet
  ShapeModel::Set(model, 2.0);
  const VShapeModel held = model;
  try {
    model.CreateShapeModel(VImage(), 4, -0.5, 1.0, 0.1, "auto", "use_polarity", 30, 10);
    ADD_FAILURE() << "a create without an image answered";
  } catch (const VOperatorException& e) {
    EXPECT_STREQ("create_shape_model", e.ProcName().Text());
  }
  EXPECT_TRUE(model == held);
  EXPECT_EQ((std::vector<double>{2.0, -2.0}), ShapeModel::Get(model));
  EXPECT_EQ((std::vector<double>{1.0, -1.0}), ShapeModel::Get(old));
}

// A load into the object that fails keeps the model it held: an output of another semantic type
// (a metrology model's copy) and an output without a handle. The instance ends, the tool of the
// wrong type is released with it.
TEST(MatchingEndToEndCreate, AFailedLoadKeepsTheModel) {
  VShapeModel model = ShapeModel::Create();
  ShapeModel::Set(model, 1.0);
  const VShapeModel held = model;
  VTuple metrology;
  CreateMetrologyModel(&metrology);
  const int copy_metrology_model = vop::kCopyMetrologyModel, get_system = vop::kGetSystem;
  const struct {
    const char* what;
    int index;
    std::function<void(void*)> inputs;
    const char* error;
  } cases[] = {
      {"a tool of another type", copy_metrology_model,
       [&](void* p) {
         VeskarAPI::Store(p, 0, metrology);
         VeskarAPI::Store(p, 1, "all");
       },
       "AssertHandleType"},
      {"an integer in place of a tool", get_system, [](void* p) { VeskarAPI::Store(p, 0, "width"); },
       "get_system"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      VRun(c.index, [&](void* p) {
        c.inputs(p);
        VeskarAPI::InitOutp(p, 0);
        VeskarAPI::CallProcedure(p);
        VeskarAPI::Load(p, 0, &model);
      });
      ADD_FAILURE() << "the load answered";
    } catch (const VException& e) {
      EXPECT_STREQ(c.error, e.ProcName().Text());
    }
    EXPECT_TRUE(model == held);
    EXPECT_EQ((std::vector<double>{1.0, -1.0}), ShapeModel::Get(model));
  }
  // A load into one copy of an array: the other copy's Tools() answers the loaded elements.
  VMetrologyModelArray loaded;
  const VMetrologyModelArray other = loaded;
  VRun(copy_metrology_model, [&](void* p) {
    VeskarAPI::Store(p, 0, metrology);
    VeskarAPI::Store(p, 1, "all");
    VeskarAPI::InitOutp(p, 0);
    VeskarAPI::CallProcedure(p);
    VeskarAPI::Load(p, 0, &loaded);
  });
  ASSERT_EQ(1, other.Length());
  EXPECT_TRUE(other.Tools()[0].IsInitialized());
  EXPECT_FALSE(other.Tools()[0] == VHandle(metrology.H()));
  loaded.Clear();
  EXPECT_EQ(nullptr, other.Tools());
  ClearMetrologyModel(metrology);
}

// The searches compute and the bundled core does not: they fail with the operator's name and keep
// the model.
TEST(MatchingEndToEndSearch, SearchesTheCoreDoesNotComputeFailClearly) {
  const VShapeModel model = ShapeModel::Create();
  ShapeModel::Set(model, 1.0);
  VTuple r0, r1, r2, r3;
  try {
    model.FindShapeModel(Image(), -0.5, 1.0, 0.5, 1, 0.5, "least_squares", 0, 0.9, &r0, &r1, &r2, &r3);
    ADD_FAILURE() << "find_shape_model answered";
  } catch (const VOperatorException& e) {
    EXPECT_STREQ("find_shape_model", e.ProcName().Text());
  }
  EXPECT_EQ((std::vector<double>{1.0, -1.0}), ShapeModel::Get(model));
}

// The models the bundled core keeps no record of: their creating constructors fail with the
// operator's name and leave no object (the test frame's counters show nothing left behind).
TEST(MatchingEndToEndSearch, ModelsTheCoreDoesNotKeepFailClearlyAtCreation) {
  TempFile file("matching", "none");
  const struct {
    const char* op;
    std::function<void()> make;
  } cases[] = {
      {"read_component_model", [&] { VComponentModel m(file.path.c_str()); }},
      {"read_shape_model_3d", [&] { VShapeModel3D m(file.path.c_str()); }},
      {"read_surface_model", [&] { VSurfaceModel m(file.path.c_str()); }},
      {"train_model_components", [&] {
         VRegion out;
         VComponentTraining t(Image(), VRegion(0.0, 0.0, 3.0, 3.0), Image(), &out, 1, 2, 3, 0.5, 1, 2, 0.5,
                              "speed", "rigidity", 0.1, 0.2);
       }},
  };
  for (const auto& c : cases) {
    try {
      c.make();
      ADD_FAILURE() << c.op << " answered";
    } catch (const VOperatorException& e) {
      EXPECT_STREQ(c.op, e.ProcName().Text());
    }
  }
}

}  // namespace

namespace tool_end_to_end {
INSTANTIATE_TYPED_TEST_SUITE_P(Matching, ToolEndToEnd, Models);
}  // namespace tool_end_to_end
