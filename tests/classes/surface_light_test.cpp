// The sheet-of-light and structured-light models end to end through the bundled core, which keeps
// both as records made from control values: create, set and get a parameter, write to a file and
// read back, serialise and deserialise, Clone and change the clone alone, a trip inside a
// dictionary, clear; the array classes through ConvertToTuple and SetFromTuple. The deformable
// surface model needs a 3D object model to be created and the core computes neither, so its members
// fail clearly, naming their operators.
#include <gtest/gtest.h>

#include <string>

#include "VeskarLib/VDeformableSurfaceMatchingResult.h"
#include "VeskarLib/VDeformableSurfaceModel.h"
#include "VeskarLib/VDict.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VImage.h"
#include "VeskarLib/VObjectModel3D.h"
#include "VeskarLib/VRegion.h"
#include "VeskarLib/VSerializedItem.h"
#include "VeskarLib/VSheetOfLightModel.h"
#include "VeskarLib/VStructuredLightModel.h"
#include "error_codes.h"
#include "tool_end_to_end.h"
#include "support/temp_file.h"

using namespace VeskarLib;
using tool_end_to_end::CodeOf;

namespace {

// A file in the test's temporary directory, removed at the end of its scope.
using veskar_test::TempFile;
using veskar_test::BytesOf;

// The one integer a getter answers.
Vlong One(const VTuple& t) {
  EXPECT_EQ(1, t.Length());
  return t.Length() == 1 ? t[0].L() : -1;
}

// One traits struct per class (the suite's traits, tool_end_to_end.h): how to create, change, read,
// store and clear its model. A parameter that a set changes is one the model was created with (the
// record knows only those).
struct SheetOfLight : tool_end_to_end::SetAndGet<SheetOfLight> {
  using T = VSheetOfLightModel;
  using A = VSheetOfLightModelArray;
  static T Create() { return T(VRegion(0.0, 0.0, 4.0, 4.0), "min_gray", 50); }
  static void Set(const T& m, Vlong v) { m.SetSheetOfLightParam("min_gray", VTuple(v)); }
  static Vlong Get(const T& m) { return One(m.GetSheetOfLightParam("min_gray")); }
  static void Write(const T& m, const char* path) { m.WriteSheetOfLightModel(path); }
  static T Read(const char* path) { return T(path); }
  static void ReadInto(T* m, const char* path) { m->ReadSheetOfLightModel(path); }
  static VSerializedItem Serialize(const T& m) { return m.SerializeSheetOfLightModel(); }
  static void Deserialize(T* m, const VSerializedItem& item) { m->DeserializeSheetOfLightModel(item); }
  static void Clear(const T& m) { m.ClearSheetOfLightModel(); }
  static std::string Fingerprint(const T& m) { return BytesOf(Serialize(m)); }
};

// Created from its kind alone, whose value the record keeps as "c0".
struct StructuredLight : tool_end_to_end::SetAndGet<StructuredLight> {
  using T = VStructuredLightModel;
  using A = VStructuredLightModelArray;
  static T Create() { return T("deflectometry"); }
  static void Set(const T& m, Vlong v) { m.SetStructuredLightModelParam("c0", v); }
  static Vlong Get(const T& m) { return One(m.GetStructuredLightModelParam("c0")); }
  static void Write(const T& m, const char* path) { m.WriteStructuredLightModel(path); }
  static T Read(const char* path) {
    T m;
    m.ReadStructuredLightModel(path);
    return m;
  }
  static void ReadInto(T* m, const char* path) { m->ReadStructuredLightModel(path); }
  static VSerializedItem Serialize(const T& m) { return m.SerializeStructuredLightModel(); }
  static void Deserialize(T* m, const VSerializedItem& item) { m->DeserializeStructuredLightModel(item); }
  static void Clear(const T& m) { m.ClearStructuredLightModel(); }
  static std::string Fingerprint(const T& m) { return BytesOf(Serialize(m)); }
};

template <class M>
class SurfaceLightEndToEnd : public testing::Test {};

using Models = testing::Types<SheetOfLight, StructuredLight>;
TYPED_TEST_SUITE(SurfaceLightEndToEnd, Models);

// The reading and deserialising members replace the model the object held; a copy shares the record.
TYPED_TEST(SurfaceLightEndToEnd, AReadOrDeserialiseReplacesTheModelAndACopySharesIt) {
  using M = TypeParam;
  const typename M::T model = M::Create();
  M::Set(model, 25);
  TempFile file("surface_light", "model");
  M::Write(model, file.path.c_str());
  typename M::T into = M::Create();
  const typename M::T before = into;
  M::ReadInto(&into, file.path.c_str());
  EXPECT_FALSE(into == before) << "the read replaces the model the object held";
  EXPECT_EQ(25, M::Get(into));

  // Serialise and deserialise into an object: an independent record with the same bytes.
  typename M::T restored;
  M::Deserialize(&restored, M::Serialize(model));
  EXPECT_EQ(BytesOf(M::Serialize(model)), BytesOf(M::Serialize(restored)));
  M::Set(restored, 30);
  EXPECT_EQ(25, M::Get(model));

  // A copy shares the record: a change through it is seen by the original.
  const typename M::T copy = model;
  M::Set(copy, 35);
  EXPECT_EQ(35, M::Get(model));
}

// A dictionary written to a file and read back holds a model of its own.
TYPED_TEST(SurfaceLightEndToEnd, TheModelTravelsInsideADictionaryFile) {
  using M = TypeParam;
  const typename M::T model = M::Create();
  M::Set(model, 12);
  const VDict dict;
  dict.SetDictTuple("model", VTuple(static_cast<const VHandle&>(model)));
  TempFile file("surface_light", "dict");
  dict.WriteDict(VString(file.path.c_str()), VTuple(), VTuple());
  const VDict back(VString(file.path.c_str()), VTuple(), VTuple());
  const typename M::T restored(back.GetDictTuple("model").H());
  EXPECT_EQ(12, M::Get(restored));
  EXPECT_FALSE(restored == model);
  M::Set(restored, 40);
  EXPECT_EQ(12, M::Get(model));
}

// The static clear over an array ends every model of it in one call.
TEST(SurfaceLightEndToEndClear, TheStaticClearEndsEveryModelOfTheArray) {
  VStructuredLightModel models[2] = {StructuredLight::Create(), StructuredLight::Create()};
  VStructuredLightModel::ClearStructuredLightModel(VStructuredLightModelArray(models, 2));
  for (const VStructuredLightModel& m : models) {
    EXPECT_EQ(verr::kErrHandle, CodeOf([&] { StructuredLight::Get(m); })) << "a cleared model answered";
  }
}

// A loading member whose operator fails leaves the object's model in place.
TEST(SurfaceLightEndToEndClear, AFailedLoadingMemberKeepsTheModel) {
  VSheetOfLightModel sheet = SheetOfLight::Create();
  SheetOfLight::Set(sheet, 15);
  VStructuredLightModel structured = StructuredLight::Create();
  StructuredLight::Set(structured, 16);
  const VSheetOfLightModel sheetBefore = sheet;
  const VStructuredLightModel structuredBefore = structured;
  TempFile file("surface_light", "missing");
  tool_end_to_end::ExpectEachFailsNamingItsOperator({
      {"create_sheet_of_light_model", [&] { sheet.CreateSheetOfLightModel(VRegion(), "min_gray", 50); }},
      {"read_sheet_of_light_model", [&] { sheet.ReadSheetOfLightModel(file.path.c_str()); }},
      {"read_structured_light_model", [&] { structured.ReadStructuredLightModel(file.path.c_str()); }},
  });
  EXPECT_TRUE(sheet == sheetBefore);
  EXPECT_EQ(15, SheetOfLight::Get(sheet));
  EXPECT_TRUE(structured == structuredBefore);
  EXPECT_EQ(16, StructuredLight::Get(structured));
}

// A handle of another semantic type is refused by the constructor, assignment and SetFromTuple,
// naming the expected type.
TEST(SurfaceLightEndToEndClear, AHandleOfAnotherTypeIsRefused) {
  const VStructuredLightModel structured = StructuredLight::Create();
  const VHandle handle = structured;
  try {
    VSheetOfLightModel m(handle);
    ADD_FAILURE() << "a structured-light handle became a sheet-of-light model";
  } catch (const VException& e) {
    EXPECT_NE(std::string::npos, std::string(e.ErrorMessage().Text()).find("expected sheet_of_light_model"));
  }
  VSheetOfLightModelArray array;
  EXPECT_THROW(array.SetFromTuple(VTuple(handle)), VException);
}

// What the bundled core does not compute fails with the operator's name and leaves the models as
// they were; a failed result-as-object-model call builds no result (no nested create runs).
TEST(SurfaceLightEndToEndClear, ComputingMembersAndTheDeformableSurfaceModelFailClearly) {
  const VSheetOfLightModel sheet = SheetOfLight::Create();
  SheetOfLight::Set(sheet, 20);
  const VStructuredLightModel structured = StructuredLight::Create();
  const VImage image("byte", 8, 6);
  TempFile file("surface_light", "none");
  const VDeformableSurfaceModel deformable;
  const VDeformableSurfaceMatchingResult result;
  tool_end_to_end::ExpectEachFailsNamingItsOperator({
      {"calibrate_sheet_of_light", [&] { sheet.CalibrateSheetOfLight(); }},
      {"get_sheet_of_light_result_object_model_3d", [&] { sheet.GetSheetOfLightResultObjectModel3d(); }},
      {"measure_profile_sheet_of_light", [&] { sheet.MeasureProfileSheetOfLight(image, VTuple()); }},
      {"gen_structured_light_pattern", [&] { structured.GenStructuredLightPattern(); }},
      {"decode_structured_light_pattern", [&] { structured.DecodeStructuredLightPattern(image); }},
      {"read_deformable_surface_model", [&] { VDeformableSurfaceModel m(file.path.c_str()); }},
      {"create_deformable_surface_model", [&] { VDeformableSurfaceModel m(VObjectModel3D(), 0.05, "a", "b"); }},
      {"serialize_deformable_surface_model", [&] { deformable.Clone(); }},
      {"get_deformable_surface_model_param", [&] { deformable.GetDeformableSurfaceModelParam("num_samples"); }},
      {"get_deformable_surface_matching_result", [&] { result.GetDeformableSurfaceMatchingResult("score", 0); }},
  });
  EXPECT_EQ(20, SheetOfLight::Get(sheet));
}

}  // namespace

namespace tool_end_to_end {
INSTANTIATE_TYPED_TEST_SUITE_P(SurfaceLight, ToolEndToEnd, Models);
}  // namespace tool_end_to_end
