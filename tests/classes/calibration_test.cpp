// The calibration data and camera setup model classes end to end through the bundled core, which
// keeps both models as records made from control values: create, write to a file and read back,
// Clone and clear the clone alone, a trip inside a serialised dictionary, clear; the array classes
// through ConvertToTuple and SetFromTuple; the type check; and the operators that compute (the
// calibrations, the parameter access, the stereo model), which the bundled core does not offer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "error_codes.h"
#include "operator_ids.h"
#include "VeskarLib/VCalibData.h"
#include "VeskarLib/VCameraSetupModel.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VSerializedItem.h"
#include "VeskarLib/VStereoModel.h"
#include "tool_end_to_end.h"
#include "support/temp_file.h"

using namespace VeskarLib;
using tool_end_to_end::CodeOf;

namespace {

// A file in the test's temporary directory, removed at the end of its scope.
using veskar_test::TempFile;
// The bytes of a serialised item: equal records give equal bytes.
std::string Bytes(const VSerializedItem& item) {
  Vlong size = 0;
  const char* p = static_cast<const char*>(item.GetSerializedItemPtr(&size));
  return std::string(p, static_cast<size_t>(size));
}

// One traits struct per class: how to create (two different models from a number), store and clear.
struct CalibData {
  using T = VCalibData;
  using A = VCalibDataArray;
  static T Create(Vlong n) { return T("calibration_object", n, 1); }
  static void Write(const T& m, const char* path) { m.WriteCalibData(path); }
  static T Read(const char* path) { return T(path); }
  static VSerializedItem Serialize(const T& m) { return m.SerializeCalibData(); }
  static std::string Fingerprint(const T& m) { return Bytes(m.SerializeCalibData()); }
  static void Deserialize(T* m, const VSerializedItem& item) { m->DeserializeCalibData(item); }
  static void Clear(const T& m) { m.ClearCalibData(); }
};

struct CameraSetup {
  using T = VCameraSetupModel;
  using A = VCameraSetupModelArray;
  static T Create(Vlong n) { return T(n); }
  static void Write(const T& m, const char* path) { m.WriteCameraSetupModel(path); }
  static T Read(const char* path) { return T(path); }
  static VSerializedItem Serialize(const T& m) { return m.SerializeCameraSetupModel(); }
  static std::string Fingerprint(const T& m) { return Bytes(m.SerializeCameraSetupModel()); }
  static void Deserialize(T* m, const VSerializedItem& item) { m->DeserializeCameraSetupModel(item); }
  static void Clear(const T& m) { m.ClearCameraSetupModel(); }
};

template <class M>
class CalibrationEndToEnd : public testing::Test {};
using Models = testing::Types<CalibData, CameraSetup>;
TYPED_TEST_SUITE(CalibrationEndToEnd, Models);

// A use of a cleared model fails with the cleared-record code.
template <class M>
void ExpectCleared(const typename M::T& m) {
  EXPECT_EQ(verr::kErrHandle, CodeOf([&] { M::Fingerprint(m); })) << "a cleared model answered";
}

TYPED_TEST(CalibrationEndToEnd, FileCloneAndClear) {
  using M = TypeParam;
  const typename M::T model = M::Create(vop::kPolarTransContourXld);
  const std::string bytes = M::Fingerprint(model);
  EXPECT_NE(bytes, M::Fingerprint(M::Create(vop::kGenNurbsInterp)));

  // Write and read back, by the reading constructor and by the reading member.
  TempFile file("calibration", "model");
  M::Write(model, file.path.c_str());
  const typename M::T read = M::Read(file.path.c_str());
  EXPECT_EQ(bytes, M::Fingerprint(read));
  EXPECT_FALSE(read == model);

  // Clone: equal bytes, a model of its own; clearing the clone leaves the original as it was.
  const typename M::T clone = model.Clone();
  EXPECT_EQ(bytes, M::Fingerprint(clone));
  EXPECT_FALSE(clone == model);
  M::Clear(clone);
  ExpectCleared<M>(clone);
  EXPECT_EQ(bytes, M::Fingerprint(model));

  // A deserialising member replaces the model the object holds by a new one made from the item.
  typename M::T other = M::Create(vop::kGenNurbsInterp);
  const typename M::T before = other;
  M::Deserialize(&other, M::Serialize(model));
  EXPECT_EQ(bytes, M::Fingerprint(other));
  EXPECT_FALSE(other == before);
  EXPECT_FALSE(other == model);
  EXPECT_EQ(M::Fingerprint(M::Create(vop::kGenNurbsInterp)), M::Fingerprint(before));

  // Clear: the record's values go at once; the object still holds its handle.
  M::Clear(read);
  ExpectCleared<M>(read);
  EXPECT_NE(0, static_cast<Vlong>(VTuple(read)[0].L()));
  EXPECT_EQ(bytes, M::Fingerprint(model));
}

TYPED_TEST(CalibrationEndToEnd, TheModelTravelsInsideASerialisedDictionary) {
  using M = TypeParam;
  tool_end_to_end::ExpectDictionaryTripGivesAnIndependentCopy<M>(M::Create(vop::kPolarTransContourXld));
}

TYPED_TEST(CalibrationEndToEnd, ArraysThroughTuplesOfHandles) {
  using M = TypeParam;
  typename M::T models[2] = {M::Create(vop::kPolarTransContourXldInv), M::Create(vop::kGenContourNurbsXld)};
  tool_end_to_end::ExpectArrayRoundTrip<typename M::A>(models, &M::Fingerprint);
}

// The type check names the class's semantic type and the type found; no reference stays behind.
TEST(CalibrationEndToEndTypes, AHandleOfTheOtherModelIsRefused) {
  const VCameraSetupModel setup(2);
  try {
    VCalibData calib{static_cast<const VHandle&>(setup)};
    ADD_FAILURE() << "a camera setup model was taken as calibration data";
  } catch (const VException& e) {
    EXPECT_STREQ("AssertHandleType", e.ProcName().Text());
    EXPECT_STREQ("Handle type mismatch (expected calib_data, got camera_setup_model)", e.ErrorMessage().Text());
    EXPECT_EQ(2u, e.ErrorCode());
  }
  const VCalibData calib("calibration_object", 1, 1);
  EXPECT_THROW(VStereoModel{static_cast<const VHandle&>(calib)}, VException);
  EXPECT_TRUE(VCalibData{VHandle()}.IsInitialized() == false) << "an empty handle passes";
}

// A creating member replaces the model only when its operator succeeds.
TEST(CalibrationEndToEndTypes, ACreatingMemberReplacesTheModelOnlyOnSuccess) {
  VCameraSetupModel setup(2);
  const VCameraSetupModel old = setup;
  setup.CreateCameraSetupModel(3);
  EXPECT_FALSE(setup == old);
  EXPECT_NE(Bytes(old.SerializeCameraSetupModel()), Bytes(setup.SerializeCameraSetupModel()));
  const VCameraSetupModel held = setup;
  TempFile missing("calibration", "missing");
  EXPECT_THROW(setup.ReadCameraSetupModel(missing.path.c_str()), VOperatorException);
  EXPECT_TRUE(setup == held);
}

// The operators that compute or that keep per-camera data answer "not available" in the bundled
// core: they fail with the operator's name and leave the model as it was.
TEST(CalibrationEndToEndTypes, ComputingOperatorsFailClearlyAndKeepTheModel) {
  const VCalibData calib("calibration_object", 1, 1);
  const VCameraSetupModel setup(2);
  const std::string calib_bytes = Bytes(calib.SerializeCalibData());
  const std::string setup_bytes = Bytes(setup.SerializeCameraSetupModel());
  const VTuple none;
  tool_end_to_end::ExpectEachFailsNamingItsOperator({
      {"calibrate_cameras", [&] { calib.CalibrateCameras(); }},
      {"get_calib_data", [&] { calib.GetCalibData("camera", 0, "params"); }},
      {"set_camera_setup_param", [&] { setup.SetCameraSetupParam(0, "coord_transf_pose", 0.5); }},
      {"create_stereo_model", [&] { VStereoModel stereo(setup, "surface_pairwise", none, none); }},
  });
  EXPECT_EQ(calib_bytes, Bytes(calib.SerializeCalibData()));
  EXPECT_EQ(setup_bytes, Bytes(setup.SerializeCameraSetupModel()));
}

}  // namespace
