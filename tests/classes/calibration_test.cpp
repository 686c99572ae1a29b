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

using veskar_test::BytesOf;

// A file in the test's temporary directory, removed at the end of its scope.
using veskar_test::TempFile;
// The camera counts the models are created with: two counts give two different models.
constexpr Vlong kCameras = 2;
constexpr Vlong kOtherCameras = 3;

// One traits struct per class (the suite's traits, tool_end_to_end.h): how to create (two different
// models from a camera count), store and clear. A model has no setter: its change is its clear, and
// its bytes stand for its values.
struct CalibData : tool_end_to_end::CreatedFromNumber<CalibData, kCameras, kOtherCameras> {
  using T = VCalibData;
  using A = VCalibDataArray;
  static T Create(Vlong n) { return T("calibration_object", n, 1); }
  static void Write(const T& m, const char* path) { m.WriteCalibData(path); }
  static T Read(const char* path) { return T(path); }
  static VSerializedItem Serialize(const T& m) { return m.SerializeCalibData(); }
  static std::string Fingerprint(const T& m) { return BytesOf(m.SerializeCalibData()); }
  static void Deserialize(T* m, const VSerializedItem& item) { m->DeserializeCalibData(item); }
  static void Clear(const T& m) { m.ClearCalibData(); }
};

struct CameraSetup : tool_end_to_end::CreatedFromNumber<CameraSetup, kCameras, kOtherCameras> {
  using T = VCameraSetupModel;
  using A = VCameraSetupModelArray;
  static T Create(Vlong n) { return T(n); }
  static void Write(const T& m, const char* path) { m.WriteCameraSetupModel(path); }
  static T Read(const char* path) { return T(path); }
  static VSerializedItem Serialize(const T& m) { return m.SerializeCameraSetupModel(); }
  static std::string Fingerprint(const T& m) { return BytesOf(m.SerializeCameraSetupModel()); }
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

TYPED_TEST(CalibrationEndToEnd, ADeserialisingMemberReplacesTheModel) {
  using M = TypeParam;
  const typename M::T model = M::Create(kCameras);
  const std::string bytes = M::Fingerprint(model);
  // The member replaces the model the object holds by a new one made from the item.
  typename M::T other = M::Create(kOtherCameras);
  const typename M::T before = other;
  M::Deserialize(&other, M::Serialize(model));
  EXPECT_EQ(bytes, M::Fingerprint(other));
  EXPECT_FALSE(other == before);
  EXPECT_FALSE(other == model);
  EXPECT_EQ(M::Fingerprint(M::Create(kOtherCameras)), M::Fingerprint(before));
  // A cleared model answers with the cleared-record code.
  M::Clear(other);
  ExpectCleared<M>(other);
  EXPECT_EQ(bytes, M::Fingerprint(model));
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
  EXPECT_NE(BytesOf(old.SerializeCameraSetupModel()), BytesOf(setup.SerializeCameraSetupModel()));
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
  const std::string calib_bytes = BytesOf(calib.SerializeCalibData());
  const std::string setup_bytes = BytesOf(setup.SerializeCameraSetupModel());
  const VTuple none;
  tool_end_to_end::ExpectEachFailsNamingItsOperator({
      {"calibrate_cameras", [&] { calib.CalibrateCameras(); }},
      {"get_calib_data", [&] { calib.GetCalibData("camera", 0, "params"); }},
      {"set_camera_setup_param", [&] { setup.SetCameraSetupParam(0, "coord_transf_pose", 0.5); }},
      {"create_stereo_model", [&] { VStereoModel stereo(setup, "surface_pairwise", none, none); }},
  });
  EXPECT_EQ(calib_bytes, BytesOf(calib.SerializeCalibData()));
  EXPECT_EQ(setup_bytes, BytesOf(setup.SerializeCameraSetupModel()));
}

}  // namespace

namespace tool_end_to_end {
INSTANTIATE_TYPED_TEST_SUITE_P(Calibration, ToolEndToEnd, Models);
}  // namespace tool_end_to_end
