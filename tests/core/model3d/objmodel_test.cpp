// Tests of the 3D object models and scenes the bundled core computes, end to end through the
// library's global functions: point sets made, transformed, selected, united, copied, measured,
// serialised, written to PLY files and read back; malformed PLY files; scene records.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "support/iconic_fixtures.h"
#include "support/temp_file.h"
#include "VeskarLib/VOperators.h"
#include "support/little_endian.h"
#include "error_codes.h"
#include "support/error_detail.h"
#include "support/math_values.h"

namespace {

using veskar_test::PoseOf;

using namespace VeskarLib;
using iconic_test::CodeOf;
using iconic_test::MessageOf;
using iconic_test::TupleOfReals;
using iconic_test::TupleOfLongs;
using iconic_test::LongsOf;
using iconic_test::RealsOf;
using iconic_test::StringsOf;
using veskar_test::PutLittleEndian;

// Each test turns plain coordinate vectors into a model, runs a library function on it, and reads
// the points back to compare them with values worked out by hand or by another route. Cloud is the
// form used on both sides: point k is (x[k], y[k], z[k]), so its three vectors must have equal
// length. Refusals go through CodeOf, which yields the error code of the call it is given. Models
// live in the library behind handles held in tuples, so a tuple can outlive the model it names,
// and some tests depend on that.
struct Cloud {
  std::vector<double> x, y, z;
};

// The three vectors go to the library as they are, so unequal lengths would be refused by the
// generator itself; BadInputsAreRefused calls the generator directly to see that refusal.
VTuple Model(const Cloud& c) {
  VTuple m;
  GenObjectModel3dFromPoints(TupleOfReals(c.x), TupleOfReals(c.y), TupleOfReals(c.z), &m);
  return m;
}

// Three separate queries give the coordinates in the model's own point order, which is why the
// tests can compare clouds index by index. Pass one model at a time: a query on several models
// returns their values in one tuple, and the border between models would be lost.
Cloud PointsOf(const VTuple& model) {
  VTuple x, y, z;
  GetObjectModel3dParams(model, "point_coord_x", &x);
  GetObjectModel3dParams(model, "point_coord_y", &y);
  GetObjectModel3dParams(model, "point_coord_z", &z);
  return {RealsOf(x), RealsOf(y), RealsOf(z)};
}

// The length of x bounds the loop for y and z too, so want must have three vectors of one length.
// A tolerance of 0 asks for equal values, though 0.0 and -0.0 still pass, and a NaN fails at any
// tolerance; same_bits covers those. The ASSERT leaves only this helper, so the calling test goes
// on after a size mismatch.
void ExpectCloud(const Cloud& got, const Cloud& want, double tol, const std::string& what) {
  ASSERT_EQ(got.x.size(), want.x.size()) << what;
  for (size_t k = 0; k < want.x.size(); ++k) {
    EXPECT_NEAR(got.x[k], want.x[k], tol) << what << " x " << k;
    EXPECT_NEAR(got.y[k], want.y[k], tol) << what << " y " << k;
    EXPECT_NEAR(got.z[k], want.z[k], tol) << what << " z " << k;
  }
}

using veskar_test::LastErrorDetail;

using veskar_test::WriteBytes;

// Copies the doubles as they lie in memory, 8 bytes each, to serve as the body of a
// binary_little_endian file; this relies on a host that stores them in that order. Values go in
// file order, x y z of one vertex after another, so six values make two vertices and 48 bytes.
std::string Binary(const std::vector<double>& values) {
  std::string s(values.size() * 8, '\0');
  std::memcpy(&s[0], values.data(), s.size());
  return s;
}

// The points are (0,0,0), (2,0,0), (0,4,0) and (2,4,6). One point alone has a z other than 0,
// which puts the mean of z at 1.5 but the middle of its range at 3, so a mix-up of centroid and
// box centre shows.
const Cloud kBox = {{0, 2, 0, 2}, {0, 0, 4, 4}, {0, 0, 0, 6}};

// ---- making and transforming ----

TEST(ObjectModel3d, RigidAndAffineTransformsMoveEveryPointAndBack) {
  // Mixed signs and one coordinate of 1e3 make a swapped axis or a wrong sign in the rotation far
  // larger than the tolerances below.
  const Cloud cloud = {{1, -2, 0.5, 1e3}, {0, 3, -0.25, 7}, {2, 1, 9, -4}};
  const VTuple model = Model(cloud);
  const VTuple pose = PoseOf(0.1, -0.2, 3.0, 30, 45, 60, 0);
  VTuple moved, back, inverse, mat, x, y, z;
  RigidTransObjectModel3d(model, pose, &moved);
  // The same transformation computed point by point by the core's 3D matrix operators.
  PoseToHomMat3d(pose, &mat);
  // The expected cloud comes from the point operator and the matrix made from the pose, so the
  // model functions are checked against a separate route, not against their own output.
  AffineTransPoint3d(mat, TupleOfReals(cloud.x), TupleOfReals(cloud.y), TupleOfReals(cloud.z), &x, &y, &z);
  const Cloud want = {RealsOf(x), RealsOf(y), RealsOf(z)};
  ExpectCloud(PointsOf(moved), want, 1e-12, "rigid");
  VTuple affine;
  AffineTransObjectModel3d(model, mat, &affine);
  ExpectCloud(PointsOf(affine), want, 1e-12, "affine");
  // Going there and back rounds twice and includes the inverted pose, hence 1e-9 here where the
  // one-way comparison uses 1e-12.
  PoseInvert(pose, &inverse);
  RigidTransObjectModel3d(moved, inverse, &back);
  ExpectCloud(PointsOf(back), cloud, 1e-9, "and back");
  ExpectCloud(PointsOf(model), cloud, 0, "the input model is unchanged");

  // Several models: one pose for all, or one pose per model; one output model per input model.
  VTuple two = model;
  // The second model is the one that has already been moved and moved back, so comparisons that
  // involve it use the looser 1e-9.
  two.Append(back);
  VTuple both, each;
  RigidTransObjectModel3d(two, pose, &both);
  ASSERT_EQ(both.Length(), 2);
  ExpectCloud(PointsOf(both[1]), want, 1e-9, "one pose for two models");
  // Two poses are 14 values in one tuple: the first seven belong to the first model, the next
  // seven to the second. The identity pose must leave the second model where it was, which a
  // function applying the first pose to both would not do.
  VTuple poses = pose;
  poses.Append(PoseOf(0, 0, 0, 0, 0, 0, 0));
  RigidTransObjectModel3d(two, poses, &each);
  ASSERT_EQ(each.Length(), 2);
  ExpectCloud(PointsOf(each[0]), want, 1e-12, "first pose");
  ExpectCloud(PointsOf(each[1]), cloud, 1e-9, "identity pose");
}

// Selection keeps the order of the points and includes both limits: x in [1, 3] over 0 to 4 keeps
// 1, 2 and 3.
TEST(ObjectModel3d, SelectByCoordinateRangesAndUnite) {
  const VTuple model = Model({{0, 1, 2, 3, 4}, {5, 6, 7, 8, 9}, {-1, 0, 1, 0, -1}});
  VTuple sel, none, both, params;
  SelectPointsObjectModel3d(model, "point_coord_x", 1.0, 3.0, &sel);
  ExpectCloud(PointsOf(sel), {{1, 2, 3}, {6, 7, 8}, {0, 1, 0}}, 0, "x in [1, 3]");
  VTuple attribs("point_coord_x");
  attribs.Append(VTuple("point_coord_z"));
  // Limits pair up with attributes by position, and a point must meet every range. x in [1, 4]
  // leaves 1, 2, 3 and 4; the point with x = 2 has z = 1, outside [-1, 0], so 1, 3 and 4 remain.
  SelectPointsObjectModel3d(model, attribs, TupleOfReals({1, -1}), TupleOfReals({4, 0}), &sel);
  ExpectCloud(PointsOf(sel), {{1, 3, 4}, {6, 8, 9}, {0, 0, -1}}, 0, "x in [1, 4] and z in [-1, 0]");
  // A range that matches nothing gives a valid model without points, not an error. It goes into
  // the union below between two filled models, where it must add nothing: 5 + 0 + 3 points make 8.
  SelectPointsObjectModel3d(model, "point_coord_y", 100.0, 200.0, &none);
  VTuple two = model;
  two.Append(none);
  two.Append(sel);
  UnionObjectModel3d(two, "points_surface", &both);
  ExpectCloud(PointsOf(both), {{0, 1, 2, 3, 4, 1, 3, 4}, {5, 6, 7, 8, 9, 6, 8, 9}, {-1, 0, 1, 0, -1, 0, 0, -1}}, 0,
              "union, model by model");
  VTuple names("num_points");
  names.Append(VTuple("has_points"));
  // Values come model by model, and within a model in the order of the names, so value n of model
  // m sits at 2 * m + n. Three models and two names give six values; params[2] and params[3]
  // describe the empty model.
  GetObjectModel3dParams(two, names, &params);
  ASSERT_EQ(params.Length(), 6);
  EXPECT_EQ(params[0].L(), 5);
  EXPECT_EQ(std::string(params[1].S().Text()), "true");
  EXPECT_EQ(params[2].L(), 0);
  EXPECT_EQ(std::string(params[3].S().Text()), "false");
  EXPECT_EQ(params[4].L(), 3);
}

TEST(ObjectModel3d, MomentsAndBoxOfAHandComputedSet) {
  const VTuple model = Model(kBox);
  VTuple names("mean_points");
  names.Append(VTuple("central_moment_2_points"));
  names.Append(VTuple("covariance_points"));
  VTuple m;
  MomentsObjectModel3d(model, names, &m);
  // The names are answered in the order asked: 3 mean values, 6 moments, then the 3 x 3 covariance
  // matrix row by row, 18 in all. The matrix repeats the moments, each mixed term twice: xz = 1.5
  // stands in the first row and again in the third.
  const std::vector<double> want = {1, 2, 1.5,                 // mean
                                    1, 4, 6.75, 0, 1.5, 3,     // xx yy zz xy xz yz
                                    1, 0, 1.5, 0, 4, 3, 1.5, 3, 6.75};
  const std::vector<double> got = RealsOf(m);
  ASSERT_EQ(got.size(), want.size());
  for (size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(got[k], want[k], 1e-15) << "moment value " << k;

  // A cloud far from the origin keeps its central moments (the deviations are taken from the mean).
  VTuple far, fm;
  // At coordinates near 1e6 the squares are near 1e12, where neighbouring doubles lie about 1e-4
  // apart. Taking the squared mean from the mean of squares would lose far more than the 1e-9
  // allowed below.
  RigidTransObjectModel3d(model, PoseOf(1e6, -1e6, 1e6, 0, 0, 0, 0), &far);
  MomentsObjectModel3d(far, "central_moment_2_points", &fm);
  // The offset 3 skips the mean values in want, since only the moments were asked for and only
  // they survive the shift.
  for (size_t k = 0; k < 6; ++k) EXPECT_NEAR(RealsOf(fm)[k], want[3 + k], 1e-9) << "far moment " << k;

  VTuple pose, l1, l2, l3;
  SmallestBoundingBoxObjectModel3d(model, "axis_aligned", &pose, &l1, &l2, &l3);
  // The pose is the centre of the box with no rotation: half of the extents 2, 4 and 6, as the box
  // starts at the origin. These numbers are exact in a double, so plain equality holds.
  EXPECT_EQ(RealsOf(pose), (std::vector<double>{1, 2, 3, 0, 0, 0, 0}));
  EXPECT_EQ(pose[6].Type(), 1) << "the pose type code is an integer";
  EXPECT_EQ(RealsOf(l1).at(0), 2);
  EXPECT_EQ(RealsOf(l2).at(0), 4);
  EXPECT_EQ(RealsOf(l3).at(0), 6);

  VTuple empty, out;
  GenEmptyObjectModel3d(&empty);
  // Without points there is no mean and no extent, so both functions refuse an empty model instead
  // of returning zeros or NaN.
  EXPECT_EQ(CodeOf([&] { MomentsObjectModel3d(empty, "mean_points", &out); }), verr::kErrSingular);
  EXPECT_EQ(CodeOf([&] { SmallestBoundingBoxObjectModel3d(empty, "axis_aligned", &pose, &l1, &l2, &l3); }), verr::kErrSingular);
  // The box type is reported as not available, a different code from the kErrParamValue that other
  // unknown words get in these tests.
  EXPECT_EQ(CodeOf([&] { SmallestBoundingBoxObjectModel3d(model, "oriented", &pose, &l1, &l2, &l3); }), verr::kErrNotAvailable);
}

// Order matters here: the moved model is made from the copy before the original is cleared, so
// both later checks show that neither depends on the original's data.
TEST(ObjectModel3d, CopiesStayWhenTheOriginalIsClearedOrTransformed) {
  VTuple model = Model(kBox), copy, moved, out;
  CopyObjectModel3d(model, "all", &copy);
  // A different handle shows that a new model was made; a second reference to the same one would
  // vanish with the clear below.
  EXPECT_NE(copy[0].H(), model[0].H());
  RigidTransObjectModel3d(copy, PoseOf(1, 0, 0, 0, 0, 0, 0), &moved);
  ClearObjectModel3d(model);
  // The tuple still holds the old handle after the clear, and using it must be reported as a
  // handle error.
  EXPECT_EQ(CodeOf([&] { GetObjectModel3dParams(model, "num_points", &out); }), verr::kErrHandle);
  ExpectCloud(PointsOf(copy), kBox, 0, "copy after the original was cleared");
  ExpectCloud(PointsOf(moved), {{1, 3, 1, 3}, kBox.y, kBox.z}, 0, "moved copy");
  EXPECT_EQ(CodeOf([&] { CopyObjectModel3d(copy, "normals", &out); }), verr::kErrParamValue);

  // clear_all_object_model_3d clears every live model.
  ClearAllObjectModel3d();
  // Both models were readable just above, so the handle errors come from the call that clears them
  // all. That call reaches models made anywhere in the process, so no other test may count on a
  // model surviving it.
  EXPECT_EQ(CodeOf([&] { GetObjectModel3dParams(copy, "num_points", &out); }), verr::kErrHandle);
  EXPECT_EQ(CodeOf([&] { GetObjectModel3dParams(moved, "num_points", &out); }), verr::kErrHandle);
}

// 0.1 and 1/3 need every bit of a double, while 1e-300 and -5e200 lie outside the range of a
// float. At tolerance 0, a detour through float or through shortened text would show.
TEST(ObjectModel3d, SerialisedModelsComeBackExactlyAndDamagedItemsAreRefused) {
  const Cloud cloud = {{0.1, 1e-300, -7}, {1.0 / 3, 2, 3}, {4, -5e200, 6}};
  VTuple model = Model(cloud), item, back, empty, empty_back;
  SerializeObjectModel3d(model, &item);
  DeserializeObjectModel3d(item, &back);
  ExpectCloud(PointsOf(back), cloud, 0, "round trip");
  GenEmptyObjectModel3d(&empty);
  // The one tuple serves first as the serialised item and then as the model read from it, so after
  // the next call it names a model.
  SerializeObjectModel3d(empty, &empty_back);
  DeserializeObjectModel3d(empty_back, &empty_back);
  VTuple n;
  GetObjectModel3dParams(empty_back, "num_points", &n);
  EXPECT_EQ(LongsOf(n), std::vector<Vlong>{0});

  // The item's bytes, truncated by one byte, or with the count raised, are refused.
  VTuple ptr, size;
  // The item is handed out as an address and a size, both integers. The bytes are copied at once,
  // and each case below damages its own copy, so the item stays whole.
  GetSerializedItemPtr(item, &ptr, &size);
  std::vector<unsigned char> bytes(static_cast<size_t>(size[0].L()));
  std::memcpy(bytes.data(), reinterpret_cast<const void*>(static_cast<intptr_t>(ptr[0].L())), bytes.size());
  // The payload starts at byte 16, and bytes 8 to 15 hold its length. Truncation also lowers that
  // length, so the outer frame still agrees with the buffer and the refusal has to come from the
  // model data itself. The two count cases leave the length alone, so the count asks for more
  // points than the payload holds.
  struct Case {
    const char* what;
    std::function<void(std::vector<unsigned char>&)> damage;
  } cases[] = {
      {"truncated", [](std::vector<unsigned char>& b) {
         b.pop_back();
         const unsigned long long payload = b.size() - 16;
         PutLittleEndian(&b[8], payload);
       }},
      {"count raised", [](std::vector<unsigned char>& b) { b[16 + 1] = 4; }},
      {"huge count", [](std::vector<unsigned char>& b) { b[16 + 8] = 0x7f; }},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> b = bytes;
    c.damage(b);
    VTuple bad, out;
    // The item is made from the address of b, so b has to live until the deserialisation below is
    // done; both stay within one pass of the loop.
    CreateSerializedItemPtr(Vlong(reinterpret_cast<intptr_t>(b.data())), Vlong(b.size()), "true", &bad);
    EXPECT_EQ(CodeOf([&] { DeserializeObjectModel3d(bad, &out); }), verr::kErrSerialData) << c.what;
  }
  VTuple other;
  SerializeObjectModel3d(model, &other);
  VTuple pose_item;
  // A pose item is well formed, so refusing it shows that the kind of the content is checked, not
  // just its sizes.
  SerializePose(PoseOf(0, 0, 0, 0, 0, 0, 0), &pose_item);
  EXPECT_EQ(CodeOf([&] { DeserializeObjectModel3d(pose_item, &other); }), verr::kErrSerialData) << "an item of another kind";
}

// ---- PLY files ----

TEST(ObjectModel3d, PlyFilesReadBackExactlyInBothForms) {
  // 1/3 and 123456.789 have no short exact decimal form. As the comparison is at tolerance 0 for
  // the text form too, the writer has to print enough digits to restore each double.
  const Cloud cloud = {{0.1, -1e-7, 123456.789}, {1.0 / 3, 0, -2}, {2.5e10, 7, -0.0625}};
  const VTuple model = Model(cloud);
  for (const char* binary : {"false", "true"}) {
    const veskar_test::TempFile path_file("objmodel", std::string("round_") + binary + ".ply");
    const std::string& path = path_file.path;
    WriteObjectModel3d(model, "ply", path.c_str(), "binary", binary);
    VTuple back, status, mm;
    ReadObjectModel3d(path.c_str(), "m", VTuple(), VTuple(), &back, &status);
    ExpectCloud(PointsOf(back), cloud, 0, std::string("binary ") + binary);
    EXPECT_EQ(StringsOf(status), std::vector<std::string>{""});
    // The unit names what the file's numbers are in, and the model is in metres, so "mm"
    // multiplies by 1e-3: 0.1 becomes 1e-4 and 2.5e10 becomes 2.5e7. For the larger values the
    // tolerance of 1e-15 is below the spacing of doubles and amounts to equality.
    ReadObjectModel3d(path.c_str(), "mm", "file_type", "ply", &mm, &status);
    ExpectCloud(PointsOf(mm), {{1e-4, -1e-10, 123.456789}, {1.0 / 3000, 0, -2e-3}, {2.5e7, 7e-3, -6.25e-5}}, 1e-15,
                std::string("in millimetres, binary ") + binary);
  }
}

// Scanners write NaN for points they did not see; the extremes of a double are numbers too. A
// file holding them reads as it stands, and what the core then writes (PLY in both forms, a
// serialised item) it reads back bit for bit.
TEST(ObjectModel3d, NonFiniteAndExtremeCoordinatesReadBackAsTheyStand) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const double big = std::numeric_limits<double>::max();
  // Four points, x y z each. The special values are spread over different axes, and the last point
  // mixes an ordinary number with NaN and negative zero.
  const std::vector<double> values = {nan, 1, 2, big, big, big, -big, -inf, inf, 0.5, nan, -0.0};
  // Compares bytes, because == would accept 0.0 for -0.0. A NaN needs only to come back as some
  // NaN: the word nan in a text file cannot carry its bit pattern.
  auto same_bits = [&](const VTuple& model, const std::string& what) {
    const Cloud c = PointsOf(model);
    ASSERT_EQ(c.x.size(), 4u) << what;
    for (size_t k = 0; k < 4; ++k) {
      const double got[3] = {c.x[k], c.y[k], c.z[k]};
      for (int a = 0; a < 3; ++a) {
        // Point k, axis a is value 3 * k + a: point 3, axis 2 is values[11], the negative zero.
        const double want = values[3 * k + static_cast<size_t>(a)];
        if (std::isnan(want))
          EXPECT_TRUE(std::isnan(got[a])) << what << " point " << k << " axis " << a;
        else
          EXPECT_EQ(std::memcmp(&got[a], &want, 8), 0) << what << " point " << k << " axis " << a << ": " << got[a];
      }
    }
  };
  const std::string props = "\nproperty double x\nproperty double y\nproperty double z\nend_header\n";
  // Both files hold the same four points. The text one varies the spelling on purpose, with a plus
  // sign before a number or an exponent, both nan and NaN, and -0, so the reader must accept each
  // of these forms.
  const std::string files[] = {
      "ply\nformat binary_little_endian 1.0\nelement vertex 4" + props + Binary(values),
      "ply\nformat ascii 1.0\nelement vertex 4" + props +
          "nan 1 2\n1.7976931348623157e+308 1.7976931348623157e308 +1.7976931348623157e308\n"
          "-1.7976931348623157e308 -inf inf\n0.5 NaN -0\n",
  };
  const veskar_test::TempFile path_file("objmodel", "nonfinite.ply");
  const std::string& path = path_file.path;
  // The rewritten copy has its own path, so the file under test is not overwritten while its model
  // is checked.
  const veskar_test::TempFile again_file("objmodel", "nonfinite_again.ply");
  const std::string& again = again_file.path;
  for (const std::string& bytes : files) {
    WriteBytes(path, bytes);
    VTuple model, status;
    // A failed read ends the test here, with the library's detail text, since everything below
    // needs the model.
    ASSERT_EQ(CodeOf([&] { ReadObjectModel3d(path.c_str(), "m", VTuple(), VTuple(), &model, &status); }), 2u)
        << LastErrorDetail();
    same_bits(model, "read");
    for (const char* binary : {"false", "true"}) {
      WriteObjectModel3d(model, "ply", again.c_str(), "binary", binary);
      VTuple back;
      ReadObjectModel3d(again.c_str(), "m", VTuple(), VTuple(), &back, &status);
      same_bits(back, std::string("written with binary ") + binary);
    }
    VTuple item, back;
    SerializeObjectModel3d(model, &item);
    DeserializeObjectModel3d(item, &back);
    same_bits(back, "serialised");
  }
}

// 200000 records of 13 bytes are 2.6 million bytes, so records fall across chunk borders at
// shifting offsets. A reader that lost or repeated a byte there would garble every later point.
TEST(ObjectModel3d, LargeBinaryPlyFilesAreReadAcrossTheReadersChunks) {
  // Records of 13 bytes (they do not divide the reader's chunk), then a list longer than a chunk.
  const size_t n = 200000, list = 300000;
  std::string bytes = "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(n) +
                      "\nproperty float x\nproperty float y\nproperty float z\nproperty uchar flag\n"
                      "element face 1\nproperty list uint int v\nend_header\n";
  Cloud want;
  for (size_t k = 0; k < n; ++k) {
    // Every value is exact in a float: whole numbers below 2^24 and their halves, such as -99999.5
    // for the last y. Widened to double they are unchanged, which allows tolerance 0.
    const float v[3] = {static_cast<float>(k), -0.5f * static_cast<float>(k), static_cast<float>(k % 977)};
    bytes.append(reinterpret_cast<const char*>(v), 12);
    // The flag wraps at 256, which does no harm, as this property is skipped; it is there to make
    // the record length odd.
    bytes.push_back(static_cast<char>(k));
    want.x.push_back(v[0]);
    want.y.push_back(v[1]);
    want.z.push_back(v[2]);
  }
  // A list starts with its length, here a 4-byte uint, and 300000 ints of 4 bytes follow, 1.2
  // million bytes for a single list. The list has to be stepped over in pieces, and the file must
  // end exactly where it does.
  const uint32_t len = list;
  bytes.append(reinterpret_cast<const char*>(&len), 4);
  bytes.append(4 * list, '\x07');
  const veskar_test::TempFile path_file("objmodel", "large.ply");
  const std::string& path = path_file.path;
  WriteBytes(path, bytes);
  VTuple model, status, copy, back;
  ReadObjectModel3d(path.c_str(), "m", VTuple(), VTuple(), &model, &status);
  ExpectCloud(PointsOf(model), want, 0, "13-byte records");
  // A skipped property is named with its element, a skipped element with its count in brackets.
  EXPECT_EQ(StringsOf(status), std::vector<std::string>{"skipped: vertex.flag, face (1)"});
  // The core's own binary file of the same points, 24 bytes a record.
  WriteObjectModel3d(model, "ply", path.c_str(), "binary", "true");
  // The path now holds the rewritten file, without flag and face list, so this read covers the
  // layout the core writes itself.
  ReadObjectModel3d(path.c_str(), "m", VTuple(), VTuple(), &back, &status);
  ExpectCloud(PointsOf(back), want, 0, "24-byte records");
}

// Coordinates are found by property name, not by position. In the text file the columns are z, nx,
// red, x, y, so the row 3 0 255 1 2 is the point (1, 2, 3). That file also ends its lines with a
// carriage return and a line feed.
TEST(ObjectModel3d, PlyFilesOfOtherWritersKeepTheirPointsAndSkipTheRest) {
  // ASCII with float coordinates in another order, a normal, a colour and a face list.
  const std::string ascii =
      "ply\r\nformat ascii 1.0\r\ncomment made by hand\r\nelement vertex 3\r\nproperty float z\r\nproperty float nx\r\n"
      "property uchar red\r\nproperty float x\r\nproperty float y\r\nelement face 1\r\n"
      "property list uchar int vertex_indices\r\nend_header\r\n"
      "3 0 255 1 2\r\n6 1 0 4 5\r\n9 0 7 7 8\r\n3 0 1 2\r\n";
  // Binary: int16 x, double y, float z, and an extra element with a list.
  std::string binary = "ply\nformat binary_little_endian 1.0\nelement vertex 2\nproperty short x\nproperty double y\n"
                       "property float z\nelement edge 1\nproperty list uchar ushort ends\nend_header\n";
  const int16_t xs[2] = {-3, 7};
  const double ys[2] = {0.5, -1.25};
  const float zs[2] = {2.0f, 8.5f};
  // The fields are appended one by one because PLY records have no padding: 2 + 8 + 4 = 14 bytes,
  // where a C++ struct of the same members would be larger.
  for (int k = 0; k < 2; ++k) {
    binary.append(reinterpret_cast<const char*>(&xs[k]), 2);
    binary.append(reinterpret_cast<const char*>(&ys[k]), 8);
    binary.append(reinterpret_cast<const char*>(&zs[k]), 4);
  }
  // The length 5 is given because the bytes contain zeros, at which a plain literal would end.
  // They are the list length 2 and the ushort entries 0 and 1.
  binary += std::string("\x02\x00\x00\x01\x00", 5);
  struct Case {
    const char* what;
    std::string bytes;
    Cloud want;
    const char* status;
  } cases[] = {
      {"ascii", ascii, {{1, 4, 7}, {2, 5, 8}, {3, 6, 9}}, "skipped: vertex.nx, vertex.red, face (1)"},
      {"binary", binary, {{-3, 7}, {0.5, -1.25}, {2, 8.5}}, "skipped: edge (1)"},
  };
  for (const Case& c : cases) {
    const veskar_test::TempFile path_file("objmodel", std::string("other_") + c.what + ".ply");
    const std::string& path = path_file.path;
    WriteBytes(path, c.bytes);
    VTuple model, status;
    // The scale may also be a number; 1.0 leaves the coordinates as they are in the file.
    ReadObjectModel3d(path.c_str(), 1.0, VTuple(), VTuple(), &model, &status);
    ExpectCloud(PointsOf(model), c.want, 0, c.what);
    EXPECT_EQ(StringsOf(status), std::vector<std::string>{c.status}) << c.what;
  }
}

// Each file breaks one rule of the format, and the case checks both the code and a piece of the
// detail text, so a file refused for a different reason than the intended one fails the test.
TEST(ObjectModel3d, MalformedPlyFilesGiveAClearError) {
  const std::string head = "ply\nformat binary_little_endian 1.0\nelement vertex ";
  // The last 11 characters are end_header and its line feed. Some cases cut them off with substr
  // to add a further property or element before closing the header again.
  const std::string props = "\nproperty double x\nproperty double y\nproperty double z\nend_header\n";
  const std::string ahead = "ply\nformat ascii 1.0\nelement vertex ";
  // Vertices count from 0 in the messages and take 24 bytes each. Five doubles are 40 bytes, one
  // whole vertex and 16 bytes of the next, hence "vertex 1 of 2"; six doubles under a count of 1
  // leave 24 bytes over. The huge counts are well-formed numbers, so the error has to come from
  // the data running out, not from reserving memory for the count.
  struct Case {
    const char* what;
    std::string bytes;
    unsigned code;
    const char* detail;
  } cases[] = {
      {"binary truncated", head + "2" + props + Binary({1, 2, 3, 4, 5}), verr::kErrSerialData, "ends inside vertex 1 of 2"},
      {"binary count too small", head + "1" + props + Binary({1, 2, 3, 4, 5, 6}), verr::kErrSerialData, "24 bytes after the last element"},
      {"binary huge count", head + "999999999999999999" + props + Binary({1, 2, 3}), verr::kErrSerialData, "ends inside vertex"},
      {"count beyond 10^18", head + "99999999999999999999" + props, verr::kErrSerialData, "count of digits"},
      {"negative count", head + "-1" + props, verr::kErrSerialData, "count of digits"},
      {"ascii truncated", ahead + "3" + props + "1 2 3\n4 5 6\n", verr::kErrSerialData, "ends inside vertex 2 of 3"},
      {"ascii huge count", ahead + "100000000000" + props + "1 2 3\n", verr::kErrSerialData, "ends inside vertex"},
      {"ascii count too small", ahead + "1" + props + "1 2 3\n4 5 6\n", verr::kErrSerialData, "data after the last element"},
      {"ascii line too long", ahead + "2" + props + "1 2 3 4\n5 6 7\n", verr::kErrSerialData, "vertex 0: the line has more values"},
      {"ascii line too short", ahead + "1" + props + "1 2\n", verr::kErrSerialData, "vertex 0: the line has too few values"},
      {"ascii not a number", ahead + "1" + props + "1 two 3\n", verr::kErrSerialData, "vertex 0: a value is not a number"},
      {"ascii cut inside its last number", ahead + "1" + props + "1 2 3.25", verr::kErrSerialData, "cut off by the end of the file"},
      {"ascii number running into a letter", ahead + "1" + props + "1 2 3x\n", verr::kErrSerialData, "not a number"},
      {"ascii uchar with a fraction", ahead + "1" + props.substr(0, props.size() - 11) + "property uchar red\nend_header\n" +
           "1 2 3 200.5\n", verr::kErrSerialData, "the value 200.5 is not an integer"},
      {"ascii uchar above its range", ahead + "1" + props.substr(0, props.size() - 11) + "property uchar red\nend_header\n" +
           "1 2 3 300\n", verr::kErrSerialData, "the value 300 is out of the range"},
      {"ascii uchar below its range", ahead + "1" + props.substr(0, props.size() - 11) + "property uchar red\nend_header\n" +
           "1 2 3 -7\n", verr::kErrSerialData, "the value -7 is out of the range"},
      {"ascii list length with a fraction", ahead + "0" + props.substr(0, props.size() - 11) +
           "element face 1\nproperty list uchar int v\nend_header\n1.5 1 2\n", verr::kErrSerialData, "the value 1.5 is not an integer"},
      {"huge list length",
       "ply\nformat binary_little_endian 1.0\nelement vertex 0\nproperty float x\nproperty float y\nproperty float z\n"
       "element face 1\nproperty list uint int v\nend_header\n\xff\xff\xff\x7f",
       verr::kErrSerialData, "ends inside face 0 of 1"},
      {"no magic word", "plx\nformat ascii 1.0\nend_header\n", verr::kErrSerialData, "not a PLY file"},
      {"no end_header", ahead + "1\nproperty double x\n", verr::kErrSerialData, "no end_header"},
      {"unknown type", ahead + "1\nproperty quad x\nend_header\n", verr::kErrSerialData, "unknown property type \"quad\""},
      {"property first", "ply\nformat ascii 1.0\nproperty float x\nend_header\n", verr::kErrSerialData, "a property before any element"},
      {"no z", ahead + "1\nproperty float x\nproperty float y\nend_header\n1 2\n", verr::kErrSerialData, "has no property z"},
      {"no vertex element", "ply\nformat ascii 1.0\nelement face 0\nend_header\n", verr::kErrSerialData, "no vertex element"},
      {"no format", "ply\nelement vertex 0\nend_header\n", verr::kErrSerialData, "format line must come before"},
      {"big-endian", "ply\nformat binary_big_endian 1.0\nelement vertex 0\nend_header\n", verr::kErrNotAvailable, "big-endian"},
      {"empty file", "", verr::kErrSerialData, "no end_header"},
  };
  for (const Case& c : cases) {
    const veskar_test::TempFile path_file("objmodel", "bad.ply");
    const std::string& path = path_file.path;
    WriteBytes(path, c.bytes);
    VTuple model, status;
    EXPECT_EQ(CodeOf([&] { ReadObjectModel3d(path.c_str(), "m", VTuple(), VTuple(), &model, &status); }), c.code)
        << c.what;
    // Reads the detail left by the call just above, so no other library call should come between
    // the two.
    EXPECT_NE(LastErrorDetail().find(c.detail), std::string::npos) << c.what << ": " << LastErrorDetail();
  }
  VTuple model, status;
  // This path is never written, so opening fails, and that has a code of its own, apart from files
  // that open but hold bad data.
  const veskar_test::TempFile missing("objmodel", "missing.ply");
  EXPECT_EQ(CodeOf([&] { ReadObjectModel3d(missing.path.c_str(), "m", VTuple(), VTuple(), &model, &status); }),
            verr::kErrFileIO);
}

// The cuts fall inside the header, the vertices, the list length and the list entries. Even the
// face list, which the reader skips, must be complete: the last cut lacks just one byte of its
// final entry.
TEST(ObjectModel3d, EveryTruncationOfABinaryPlyFileIsRefused) {
  // A file with a list element after the vertices, cut at every length short of the whole.
  const std::string whole = "ply\nformat binary_little_endian 1.0\nelement vertex 2\nproperty float x\n"
                            "property float y\nproperty float z\nelement face 1\nproperty list uchar int v\n"
                            "end_header\n" +
                            std::string(24, '\x01') + std::string("\x02", 1) + std::string(8, '\0');
  const veskar_test::TempFile path_file("objmodel", "cut.ply");
  const std::string& path = path_file.path;
  for (size_t n = 0; n < whole.size(); ++n) {
    WriteBytes(path, whole.substr(0, n));
    VTuple model, status;
    EXPECT_EQ(CodeOf([&] { ReadObjectModel3d(path.c_str(), "m", VTuple(), VTuple(), &model, &status); }), verr::kErrSerialData)
        << "cut after " << n << " bytes";
  }
  // The control: the whole file is accepted, so the refusals above are due to the cuts and not to
  // some other trait of the file.
  WriteBytes(path, whole);
  VTuple model, status;
  ReadObjectModel3d(path.c_str(), "m", VTuple(), VTuple(), &model, &status);
  EXPECT_EQ(StringsOf(status), std::vector<std::string>{"skipped: face (1)"});
}

TEST(ObjectModel3d, BadInputsAreRefused) {
  // Three kinds of wrong handle are told apart: a cleared model and a bare integer give
  // kErrHandle, while the dictionary is a live object of another type and gives kErrType.
  VTuple model = Model(kBox), cleared = Model(kBox), dict, out, s;
  ClearObjectModel3d(cleared);
  CreateDict(&dict);
  const veskar_test::TempFile path_file("objmodel", "never.ply");
  const std::string& path = path_file.path;
  // The read cases name a file that does not exist and still expect a parameter or availability
  // error, so the arguments have to be checked before the file is opened. Swapping that order
  // would turn them into kErrFileIO.
  struct Case {
    const char* what;
    std::function<void()> call;
    unsigned code;
  } cases[] = {
      {"lengths differ", [&] { GenObjectModel3dFromPoints(TupleOfReals({1, 2}), TupleOfReals({1}), TupleOfReals({1, 2}), &out); }, verr::kErrLengths},
      {"not finite", [&] { GenObjectModel3dFromPoints(TupleOfReals({1.0 / 0.0}), 1.0, 1.0, &out); }, verr::kErrParamValue},
      {"a text as coordinate", [&] { GenObjectModel3dFromPoints("x", 1.0, 1.0, &out); }, verr::kErrType},
      {"a dictionary as model", [&] { CopyObjectModel3d(dict, "all", &out); }, verr::kErrType},
      {"a cleared model", [&] { RigidTransObjectModel3d(cleared, PoseOf(0, 0, 0, 0, 0, 0, 0), &out); }, verr::kErrHandle},
      {"an integer as model", [&] { CopyObjectModel3d(Vlong(12345), "all", &out); }, verr::kErrHandle},
      {"pose of 6 values", [&] { RigidTransObjectModel3d(model, TupleOfReals({0, 0, 0, 0, 0, 0}), &out); }, verr::kErrLengths},
      {"bad pose type", [&] { RigidTransObjectModel3d(model, PoseOf(0, 0, 0, 0, 0, 0, 7), &out); }, verr::kErrParamValue},
      {"two poses, one model",
       [&] { RigidTransObjectModel3d(model, TupleOfReals({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), &out); }, verr::kErrLengths},
      {"matrix of 9 values", [&] { AffineTransObjectModel3d(model, TupleOfReals({1, 0, 0, 0, 1, 0, 0, 0, 1}), &out); }, verr::kErrLengths},
      {"unknown parameter", [&] { GetObjectModel3dParams(model, "num_triangles", &out); }, verr::kErrParamValue},
      {"unknown attribute", [&] { SelectPointsObjectModel3d(model, "point_normal_x", 0.0, 1.0, &out); }, verr::kErrParamValue},
      {"min above max", [&] { SelectPointsObjectModel3d(model, "point_coord_x", 2.0, 1.0, &out); }, verr::kErrParamValue},
      {"range lengths", [&] { SelectPointsObjectModel3d(model, "point_coord_x", TupleOfReals({0, 1}), 1.0, &out); }, verr::kErrLengths},
      {"unknown moment", [&] { MomentsObjectModel3d(model, "principal_axes", &out); }, verr::kErrParamValue},
      {"unknown union method", [&] { UnionObjectModel3d(model, "voxels", &out); }, verr::kErrParamValue},
      {"scale unit", [&] { ReadObjectModel3d(path.c_str(), "inch", VTuple(), VTuple(), &out, &s); }, verr::kErrParamValue},
      {"negative scale", [&] { ReadObjectModel3d(path.c_str(), -1.0, VTuple(), VTuple(), &out, &s); }, verr::kErrParamValue},
      {"read parameter", [&] { ReadObjectModel3d(path.c_str(), "m", "xyz_map_width", 10.0, &out, &s); }, verr::kErrParamValue},
      {"read file type", [&] { ReadObjectModel3d(path.c_str(), "m", "file_type", "stl", &out, &s); }, verr::kErrNotAvailable},
      {"write file type", [&] { WriteObjectModel3d(model, "obj", path.c_str(), VTuple(), VTuple()); }, verr::kErrNotAvailable},
      {"write parameter", [&] { WriteObjectModel3d(model, "ply", path.c_str(), "binary", "yes"); }, verr::kErrParamValue},
      {"write two models", [&] {
         // The writer takes exactly one model; two are a length error, though each of them would
         // be valid alone.
         VTuple two = model;
         two.Append(model);
         WriteObjectModel3d(two, "ply", path.c_str(), VTuple(), VTuple());
       }, verr::kErrLengths},
  };
  for (const Case& c : cases) EXPECT_EQ(CodeOf(c.call), c.code) << c.what;
  VTuple exists;
  FileExists(path.c_str(), &exists);
  EXPECT_EQ(exists[0].L(), 0) << "a refused write leaves no file";
}

// Two failures come first, one for a missing directory and one for a bad parameter on the existing
// file, and only then are the old contents read back. The successful write follows last, because
// it replaces them.
TEST(ObjectModel3d, AFailedWriteLeavesTheTargetAsItWas) {
  const veskar_test::TempFile path_file("objmodel", "kept.ply");
  const std::string& path = path_file.path;
  WriteBytes(path, "old contents");
  VTuple model = Model(kBox);
  const veskar_test::TempFile dir_target_file("objmodel", "no_such_dir/x.ply");
  const std::string& dir_target = dir_target_file.path;
  EXPECT_EQ(CodeOf([&] { WriteObjectModel3d(model, "ply", dir_target.c_str(), VTuple(), VTuple()); }), verr::kErrFileIO);
  EXPECT_EQ(CodeOf([&] { WriteObjectModel3d(model, "ply", path.c_str(), "binary", "maybe"); }), verr::kErrParamValue);
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "old contents");
  // Written through a symbolic link: the link stays, the file it names is replaced.
  const veskar_test::TempFile link_file("objmodel", "kept_link.ply");
  const std::string& link = link_file.path;
  // symlink fails when the name is already taken, so anything left at that path is removed first.
  std::remove(link.c_str());
  ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
  WriteObjectModel3d(model, "ply", link.c_str(), VTuple(), VTuple());
  struct stat st;
  // lstat looks at the link itself; stat would follow it and report a regular file even if the
  // link were intact.
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  VTuple back, status;
  // Reads by the real path, not through the link. Had the writer put a new file in the link's
  // place, this path would still hold the old text and the read would fail.
  ReadObjectModel3d(path.c_str(), "m", VTuple(), VTuple(), &back, &status);
  ExpectCloud(PointsOf(back), kBox, 0, "replaced");
}

// ---- scenes ----

TEST(Scene3d, InstancesCamerasAndLabelsAreKeptByIndex) {
  // The scene numbers its instances in the order they are added, across calls: the first call
  // gives 0 and 1, the second goes on with 2 and 3. Instances 0 and 2 come from the box, 1 and 3
  // from the single point.
  VTuple scene, models = Model(kBox), idx, cam, label, out;
  models.Append(Model({{1}, {2}, {3}}));
  CreateScene3d(&scene);
  AddScene3dInstance(scene, models, PoseOf(0, 0, 1, 0, 0, 0, 0), &idx);
  EXPECT_EQ(LongsOf(idx), (std::vector<Vlong>{0, 1})) << "one pose for both models";
  VTuple poses = PoseOf(0, 0, 1, 0, 0, 0, 0);
  poses.Append(PoseOf(0, 0, 2, 90, 0, 0, 0));
  AddScene3dInstance(scene, models, poses, &idx);
  EXPECT_EQ(LongsOf(idx), (std::vector<Vlong>{2, 3})) << "one pose each";
  // The scene keeps the models' points: clearing a model leaves its instances.
  ClearObjectModel3d(models[0]);
  // Instance 0 belongs to the model cleared just before and can still be moved. One pose serves
  // both indices.
  SetScene3dInstancePose(scene, TupleOfLongs({0, 3}), PoseOf(1, 2, 3, 0, 0, 0, 0));
  VTuple camera("area_scan_division");
  // A camera is one mixed tuple, its type name first and the numbers after it; the case without a
  // name below is refused for its type.
  camera.Append(TupleOfReals({0.01, 0, 5e-6, 5e-6, 320, 240, 640, 480}));
  AddScene3dCamera(scene, camera, &cam);
  // Cameras and labels are numbered apart from the instances, so the first of each has index 0
  // although four instances exist.
  EXPECT_EQ(LongsOf(cam), std::vector<Vlong>{0});
  AddScene3dLabel(scene, "part", TupleOfReals({0, 0, 1}), VTuple(), VTuple(), &label);
  EXPECT_EQ(LongsOf(label), std::vector<Vlong>{0});

  // With four instances the last valid index is 3, so 4 is the first one refused, even next to the
  // valid index 1. models[0] has been cleared and gives a handle error, while models[1] is live
  // but no scene and gives a type error.
  struct Case {
    const char* what;
    std::function<void()> call;
    unsigned code;
  } cases[] = {
      {"index beyond the instances", [&] { SetScene3dInstancePose(scene, TupleOfLongs({1, 4}), PoseOf(0, 0, 0, 0, 0, 0, 0)); }, verr::kErrValueIndex},
      {"negative index", [&] { SetScene3dInstancePose(scene, Vlong(-1), PoseOf(0, 0, 0, 0, 0, 0, 0)); }, verr::kErrValueIndex},
      {"bad pose", [&] { SetScene3dInstancePose(scene, Vlong(0), PoseOf(0, 0, 0, 0, 0, 0, 6)); }, verr::kErrParamValue},
      {"a cleared model", [&] { AddScene3dInstance(scene, models[0], PoseOf(0, 0, 0, 0, 0, 0, 0), &out); }, verr::kErrHandle},
      {"no models", [&] { AddScene3dInstance(scene, VTuple(), PoseOf(0, 0, 0, 0, 0, 0, 0), &out); }, verr::kErrLengths},
      {"camera without a name", [&] { AddScene3dCamera(scene, TupleOfReals({0.01, 0}), &out); }, verr::kErrType},
      {"label point of 2 values", [&] { AddScene3dLabel(scene, "x", TupleOfReals({0, 0}), VTuple(), VTuple(), &out); }, verr::kErrLengths},
      {"label parameter", [&] { AddScene3dLabel(scene, "x", TupleOfReals({0, 0, 0}), "color", "red", &out); }, verr::kErrParamValue},
      {"a model as scene", [&] { AddScene3dCamera(models[1], camera, &out); }, verr::kErrType},
      {"rendering", [&] { AddScene3dLight(scene, TupleOfReals({0, 0, 1}), "point_light", &out); }, verr::kErrNotAvailable},
  };
  for (const Case& c : cases) EXPECT_EQ(CodeOf(c.call), c.code) << c.what;
  // Once cleared, the scene's handle is dead for every use, and clearing it a second time is an
  // error too, not a silent no-op.
  ClearScene3d(scene);
  EXPECT_EQ(CodeOf([&] { AddScene3dCamera(scene, camera, &out); }), verr::kErrHandle);
  EXPECT_EQ(CodeOf([&] { ClearScene3d(scene); }), verr::kErrHandle);
}

// A refusal names the parameter at fault as the parameter table does.
TEST(ObjectModel3dRefusals, NameTheParameterAsTheTableDoes) {
  const VTuple model = Model({{0, 1}, {0, 1}, {0, 1}});
  VTuple out, status;
  VTuple names("num_points");
  // Only the second name is wrong, and the message calls it value 1, so positions in these texts
  // count from 0.
  names.Append(VTuple("colour"));
  // Each text runs from the operator's name to the parameter at fault and what was expected of it.
  // The read case needs no file, as the scale is refused before the file would be opened.
  struct Case {
    std::function<void()> call;
    const char* want;  // the extended error text
  } cases[] = {
      {[&] { GetObjectModel3dParams(model, names, &out); },
       "get_object_model_3d_params: GenParamName: value 1 \"colour\" is none of \"num_points\", \"point_coord_x\""},
      {[&] { ReadObjectModel3d("none.ply", "yard", VTuple(), VTuple(), &out, &status); },
       "read_object_model_3d: Scale: \"yard\" is none of \"m\", \"cm\", \"mm\", \"um\", \"nm\", \"km\""},
      {[&] { RigidTransObjectModel3d(model, TupleOfReals({0, 0, 0, 0, 0}), &out); },
       "rigid_trans_object_model_3d: Pose: 7 values for all 1 models or for each, got 5"},
      {[&] { GenObjectModel3dFromPoints(TupleOfReals({0, 1}), 0.0, 0.0, &out); },
       "gen_object_model_3d_from_points: X, Y and Z have 2, 1 and 1 values"},
  };
  // Only as many characters as the expected text has are compared, so whatever follows, such as
  // the rest of the list of allowed names, can change without breaking the test.
  for (const Case& c : cases) EXPECT_EQ(MessageOf(c.call).substr(0, std::string(c.want).size()), c.want);
  ClearObjectModel3d(model);
}

}  // namespace
