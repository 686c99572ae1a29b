// VObjectModel3D end to end through the bundled core, which keeps a model as a point set: made
// from points, transformed by a pose and back, selected, united, measured, written to PLY files
// (ASCII and binary) and read back by the constructor and the member, cloned and changed alone,
// carried inside a serialised dictionary, cleared; and arrays whose elements create their own
// models before they take the handles of a tuple.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "VeskarLib/VDict.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VHomMat3D.h"
#include "VeskarLib/VObjectModel3D.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VPose.h"
#include "VeskarLib/VSerializedItem.h"
#include "error_codes.h"
#include "veskarcore/veskarcore_testctl.h"
#include "tool_end_to_end.h"
#include "support/temp_file.h"
#include "support/values.h"

using namespace VeskarLib;
using tool_end_to_end::CodeOf;

namespace {

struct Cloud {
  std::vector<double> x, y, z;
};

using veskar_test::RealsOf;
using veskar_test::TupleOfReals;

const Cloud kCloud = {{0.0, 1.0, 2.0, 3.5}, {0.0, -1.0, 0.25, 2.0}, {1.0, 0.5, -0.75, 4.0}};

VObjectModel3D Make(const Cloud& c) { return VObjectModel3D(TupleOfReals(c.x), TupleOfReals(c.y), TupleOfReals(c.z)); }

Cloud PointsOf(const VObjectModel3D& m) {
  return {RealsOf(m.GetObjectModel3dParams(VTuple("point_coord_x"))),
          RealsOf(m.GetObjectModel3dParams(VTuple("point_coord_y"))),
          RealsOf(m.GetObjectModel3dParams(VTuple("point_coord_z")))};
}

Vlong Count(const VObjectModel3D& m) { return m.GetObjectModel3dParams(VTuple("num_points"))[0].L(); }

void ExpectCloud(const Cloud& want, const Cloud& got, double tol, const std::string& what) {
  ASSERT_EQ(want.x.size(), got.x.size()) << what;
  for (size_t k = 0; k < want.x.size(); ++k) {
    EXPECT_NEAR(want.x[k], got.x[k], tol) << what << " x " << k;
    EXPECT_NEAR(want.y[k], got.y[k], tol) << what << " y " << k;
    EXPECT_NEAR(want.z[k], got.z[k], tol) << what << " z " << k;
  }
}

VPose Pose(double x, double y, double z, double a, double b, double g) {
  VPose p;
  p.CreatePose(x, y, z, a, b, g, "Rp+T", "gba", "point");
  return p;
}

// A file in the test's temporary directory, removed at the end of its scope.
using veskar_test::TempFile;
TEST(ObjectModel3DEndToEnd, MadeFromPointsTransformedByAPoseAndBack) {
  const VObjectModel3D model = Make(kCloud);
  EXPECT_EQ(4, Count(model));
  const VObjectModel3D one(1.0, 2.0, 3.0);
  ExpectCloud({{1.0}, {2.0}, {3.0}}, PointsOf(one), 0.0, "one point");

  const VPose pose = Pose(0.5, -2.0, 1.25, 30.0, 45.0, 200.0);
  const VObjectModel3D moved = model.RigidTransObjectModel3d(pose);
  EXPECT_FALSE(moved == model);
  EXPECT_GT(std::abs(PointsOf(moved).x[1] - kCloud.x[1]), 1e-3) << "the pose moved the points";
  ExpectCloud(kCloud, PointsOf(moved.RigidTransObjectModel3d(pose.PoseInvert())), 1e-9, "rigid and back");

  // The same motion as a matrix, and back by the inverse pose's matrix.
  const VObjectModel3D affine = model.AffineTransObjectModel3d(pose.PoseToHomMat3d());
  ExpectCloud(PointsOf(moved), PointsOf(affine), 1e-9, "affine as rigid");
  ExpectCloud(kCloud, PointsOf(affine.AffineTransObjectModel3d(pose.PoseInvert().PoseToHomMat3d())), 1e-9,
              "affine and back");

  // The static forms: one pose per model of the array.
  VObjectModel3D pair[2] = {model, one};
  VPose poses[2] = {pose, Pose(1.0, 0, 0, 0, 0, 0)};
  const VObjectModel3DArray both =
      VObjectModel3D::RigidTransObjectModel3d(VObjectModel3DArray(pair, 2), VPoseArray(poses, 2));
  ASSERT_EQ(2, both.Length());
  ExpectCloud(PointsOf(moved), PointsOf(both.Tools()[0]), 1e-12, "first of the array");
  ExpectCloud({{2.0}, {2.0}, {3.0}}, PointsOf(both.Tools()[1]), 1e-12, "second of the array");
}

TEST(ObjectModel3DEndToEnd, SelectUniteAndMeasure) {
  const VObjectModel3D model = Make(kCloud);
  struct Range {
    const char* attrib;
    double lo, hi;
    Vlong count;
  };
  for (const Range& r : {Range{"point_coord_x", 0.5, 2.5, 2}, Range{"point_coord_z", -1.0, 1.0, 3},
                         Range{"point_coord_y", 5.0, 6.0, 0}}) {
    EXPECT_EQ(r.count, Count(model.SelectPointsObjectModel3d(r.attrib, r.lo, r.hi))) << r.attrib;
  }

  VObjectModel3D parts[2] = {model, VObjectModel3D(9.0, 9.0, 9.0)};
  const VObjectModel3DArray array(parts, 2);
  const VObjectModel3D all = VObjectModel3D::UnionObjectModel3d(array, "points_surface");
  EXPECT_EQ(5, Count(all));
  EXPECT_EQ(9.0, PointsOf(all).z[4]);
  EXPECT_EQ(4, Count(model.UnionObjectModel3d("points_surface")));

  const VObjectModel3DArray selected =
      VObjectModel3D::SelectPointsObjectModel3d(array, VTuple("point_coord_x"), VTuple(0.0), VTuple(5.0));
  ASSERT_EQ(2, selected.Length());
  EXPECT_EQ(4, Count(selected.Tools()[0]));
  EXPECT_EQ(0, Count(selected.Tools()[1]));

  double lx = 0, ly = 0, lz = 0;
  const VPose box = model.SmallestBoundingBoxObjectModel3d("axis_aligned", &lx, &ly, &lz);
  EXPECT_EQ((std::vector<double>{3.5, 3.0, 4.75}), (std::vector<double>{lx, ly, lz}));
  EXPECT_NEAR(1.75, VTuple(box)[0].D(), 1e-12);
  const VPose still = model.SmallestBoundingBoxObjectModel3d("axis_aligned", nullptr, nullptr, nullptr);
  EXPECT_EQ(RealsOf(VTuple(box)), RealsOf(VTuple(still))) << "null pointers drop the lengths only";

  const VTuple means = VObjectModel3D::MomentsObjectModel3d(array, VTuple("mean_points"));
  ASSERT_EQ(6, means.Length());
  EXPECT_NEAR(6.5 / 4, means[0].D(), 1e-12);
  EXPECT_EQ(9.0, means[5].D());
  EXPECT_NEAR(6.5 / 4, model.MomentsObjectModel3d("mean_points"), 1e-12);
}

TEST(ObjectModel3DEndToEnd, WrittenToPlyAndReadBack) {
  const VObjectModel3D model = Make(kCloud);
  for (const char* binary : {"false", "true"}) {
    TempFile file("om3d", binary);
    model.WriteObjectModel3d("ply", file.path.c_str(), "binary", binary);

    VString status("unset");
    const VObjectModel3D read(file.path.c_str(), "m", "file_type", "ply", &status);
    ExpectCloud(kCloud, PointsOf(read), 1e-12, std::string("constructor, binary ") + binary);
    EXPECT_STREQ("", status.Text()) << "nothing of the file was skipped";
    EXPECT_FALSE(read == model);

    // A scale in millimetres, through the member into a model held before.
    VObjectModel3D target(7.0, 7.0, 7.0);
    const VTuple statuses = target.ReadObjectModel3d(VString(file.path.c_str()), VTuple("mm"), VTuple(), VTuple());
    EXPECT_EQ(1, statuses.Length());
    EXPECT_NEAR(3.5e-3, PointsOf(target).x[3], 1e-15) << binary;

    // A read that fails leaves the model the object held.
    const VObjectModel3D held = target;
    EXPECT_THROW(target.ReadObjectModel3d((file.path + ".missing").c_str(), "m", "file_type", "ply"),
                 VOperatorException);
    EXPECT_TRUE(target == held);
  }
}

TEST(ObjectModel3DEndToEnd, CloneAndChangeTheCloneAlone) {
  const VObjectModel3D model = Make(kCloud);
  VObjectModel3D clone = model.Clone();
  EXPECT_FALSE(clone == model);
  ExpectCloud(kCloud, PointsOf(clone), 0.0, "clone");

  // A copy shares the core model; the clone does not.
  const VObjectModel3D copy = model;
  EXPECT_TRUE(copy == model);
  clone.ClearObjectModel3d();
  EXPECT_EQ(verr::kErrHandle, CodeOf([&] { Count(clone); })) << "a cleared model answered";
  EXPECT_NE(0, static_cast<Vlong>(clone)) << "the cleared object keeps its handle";
  ExpectCloud(kCloud, PointsOf(model), 0.0, "the original after clearing the clone");

  clone.GenObjectModel3dFromPoints(1.0, 1.0, 1.0);
  EXPECT_EQ(1, Count(clone));
  EXPECT_EQ(4, Count(copy));

  // Serialise and deserialise through the members: an independent model with the same points.
  const VSerializedItem item = model.SerializeObjectModel3d();
  VObjectModel3D restored;
  restored.DeserializeObjectModel3d(item);
  ExpectCloud(kCloud, PointsOf(restored), 0.0, "deserialised");
  EXPECT_FALSE(restored == model);
}

// A dictionary holds the model's handle as it is; the bundled core serialises dictionaries of data
// and tool records only, and refuses one that holds a live model, saying so, without a leak. The
// model travels serialised through its own members (CloneAndChangeTheCloneAlone).
TEST(ObjectModel3DEndToEnd, TheModelInsideADictionary) {
  const VObjectModel3D model = Make(kCloud);
  VDict dict;
  dict.SetDictTuple("model", VTuple(static_cast<const VHandle&>(model)));
  const VObjectModel3D inside(dict.GetDictTuple("model").H());
  EXPECT_TRUE(inside == model);
  EXPECT_EQ(4, Count(inside));
  VTuple item;
  try {
    SerializeHandle(VTuple(static_cast<const VHandle&>(dict)), &item);
    ADD_FAILURE() << "a live model was serialised inside a dictionary";
  } catch (const VOperatorException& e) {
    EXPECT_EQ(verr::kErrNotSerializable, e.ErrorCode());
  }
  EXPECT_EQ(0, item.Length());
}

TEST(ObjectModel3DEndToEnd, ArraysMakeTheirElementsAndTakeTheHandles) {
  VObjectModel3D models[3] = {Make(kCloud), VObjectModel3D(1.0, 2.0, 3.0), VObjectModel3D()};
  const VObjectModel3DArray array(models, 3);
  const VTuple handles = array.ConvertToTuple();
  ASSERT_EQ(3, handles.Length());

  VObjectModel3DArray rebuilt;
  rebuilt.SetFromTuple(handles);
  ASSERT_EQ(3, rebuilt.Length());
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(rebuilt.Tools()[k] == models[k]) << k;
  EXPECT_EQ(1, Count(rebuilt.Tools()[1]));
  EXPECT_EQ(0, Count(rebuilt.Tools()[2]));

  // Each element made its own empty model first; taking the handle released it again.
  const long live = vcore_test::counters().handles;
  rebuilt.SetFromTuple(handles);
  EXPECT_EQ(live, vcore_test::counters().handles);

  const VObjectModel3DArray shared = rebuilt;
  rebuilt.Clear();
  EXPECT_EQ(0, shared.Length());
  EXPECT_EQ(0, VObjectModel3DArray().ConvertToTuple().Length());
  EXPECT_THROW(rebuilt.SetFromTuple(VTuple(1.5)), VTupleAccessException);

  // A handle of another semantic type is refused, naming the model's type.
  VDict dict;
  try {
    rebuilt.SetFromTuple(VTuple(static_cast<const VHandle&>(dict)));
    ADD_FAILURE() << "a dictionary handle was taken as a model";
  } catch (const VException& e) {
    EXPECT_NE(std::string::npos, std::string(e.ErrorMessage().Text()).find("object_model_3d"));
  }
  EXPECT_EQ(0, static_cast<Vlong>(VObjectModel3D(Vlong{0})));
  EXPECT_EQ(0, static_cast<Vlong>(VObjectModel3D(VHandle())));
}

}  // namespace
