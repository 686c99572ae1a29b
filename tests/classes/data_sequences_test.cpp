// The call sequences of data-class members typed by hand from the class descriptions (not from the
// registry), so that a wrong member row or parameter description shows up here: where *this goes
// (also when it is no control input 0), data values and data arrays passed plainly, setters that
// load into *this, the nested identity call of a returned 2D matrix, pointer outputs, the wide twins,
// the creating constructors of 1D functions, and the free operators on data values.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "operator_ids.h"
#include "VeskarLib/VCamPar.h"
#include "VeskarLib/VDataOperators.h"
#include "VeskarLib/VDescriptorModel.h"
#include "VeskarLib/VDualQuaternion.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VFunction1D.h"
#include "VeskarLib/VGnuplot.h"
#include "VeskarLib/VHomMat2D.h"
#include "VeskarLib/VHomMat3D.h"
#include "VeskarLib/VImage.h"
#include "VeskarLib/VMatrix.h"
#include "VeskarLib/VPose.h"
#include "VeskarLib/VQuaternion.h"
#include "VeskarLib/VRegion.h"
#include "VeskarLib/VScatteredDataInterpolator.h"
#include "VeskarLib/VSerializedItem.h"
#include "VeskarLib/VXLDCont.h"
#include "veskarcore/veskarcore_testctl.h"
#include "support/recorded_call.h"
#include "support/steps.h"
#include "support/scripted_values.h"
#include "support/handles.h"
#include "semantic_types.h"

using namespace steps;

using namespace VeskarLib;
using recorded_call::Fresh;
using sequence_cases::Join;
using vcore_test::Script;
using vcore_test::Step;
using vcore_test::Value;
using veskar_test::ScriptedReals;

namespace {

using sequence_cases::Identity;
using sequence_cases::kIdentity;
using sequence_cases::kIdentity3d;

// Kept as a plain void function without parameters because RunCases passes it on by name, while
// the tests also call it directly before they declare matrices. Both uses need the same scripted
// answers for the identity operators.
void ScriptIdentity() { sequence_cases::ScriptIdentities(); }

// The nested tuple_select_range calls by which an array output is cut into n elements.
std::vector<Step> Elements(int n) { return sequence_cases::ArrayCuts(n); }

// The steps of a call whose array output is cut into n elements: the cuts run before its Delete.
std::vector<Step> WithElements(std::vector<Step> steps, int n) {
  // Takes the cuts for n elements, where n follows from the scripted output and the element's
  // length: 16 values for dual quaternions of 8 give n = 2, and 8 values for quaternions of 4 also
  // give n = 2.
  const std::vector<Step> cuts = Elements(n);
  // The position end() - 1 is just before the last step, so the given list must not be empty and
  // must end with its Delete. For PoseToQuat the cuts land between LoadTuple(0) and Delete, which
  // is where an array takes the loaded tuple apart while the call is still open.
  steps.insert(steps.end() - 1, cuts.begin(), cuts.end());
  return steps;
}

// A const member with *this at control input 0, the given stores after it, and one output that a
// result built by `nested` steps receives.
std::vector<Step> OneResult(int index, std::vector<Step> stores, const std::vector<Step>& nested = {}) {
  // Both steps go in front of the stores the caller gave, so a caller lists only inputs 1 and up
  // and leaves out *this. OneResult(vop::kPoseCompose, {StoreTuple(1)}) becomes Create,
  // StoreTuple(0), StoreTuple(1), InitOutp(0), Call, LoadTuple(0), Delete.
  stores.insert(stores.begin(), {Create(index), StoreTuple(0)});
  stores.push_back(InitOutp(0));
  stores.push_back(Call());
  // The nested steps belong between Call and LoadTuple(0): the result object is constructed only
  // once the call has returned, and a matrix runs its own identity call while being constructed.
  // For results built empty, such as poses and quaternions, the default empty list leaves the load
  // directly after the call.
  stores = Join(stores, nested);
  stores.push_back(LoadTuple(0));
  stores.push_back(Delete());
  return stores;
}

// Passes ScriptIdentity uncalled, so RunSequenceCases decides when the identity answers are put in
// place. Tests whose outputs must be handles do not go through here; they call RecordCall
// themselves with a handle as the scripted answer.
void RunCases(const std::vector<SequenceCase>& cases) { RunSequenceCases(cases, ScriptIdentity); }

// Covers const members, setters and a static member of the 2D matrix in one table. The locals are
// shared by all cases, and the lambdas capture them by reference, so a result of one case can be
// an argument of another. Setters such as MatchFundamentalMatrixRansac, ReadWorldFile and
// CamParToCamMat replace m itself; a new case must not count on m still being the identity.
TEST(DataMemberSequences, HomMat2DMembers) {
  // Has to come before the declarations below, because default construction of m, out1 and out2
  // runs the identity operator. Constructing them here, outside the lambdas, also keeps those
  // identity calls out of the recorded steps, so an Identity() in an expected list stands for a
  // matrix built by the member under test.
  ScriptIdentity();
  VHomMat2D m, out1, out2;
  // The image is an iconic input of the matching cases and later takes the answer of
  // GenBinocularProjRectification, whereas map2 only receives that call's second iconic output
  // through a pointer.
  VImage image = Fresh<VImage>(), map2;
  VXLDCont contours = Fresh<VXLDCont>();
  VRegion region = Fresh<VRegion>();
  VTuple t(Vlong{1}), r0, r1, r2, r3, r4, r5;
  // Several outputs of one call may share a variable: Reconst3dFromFundamentalMatrix gets &d0
  // three times and &d1 twice. That is enough here because the table states which loads run and of
  // which kind, not which numbers arrive.
  double d0 = 0, d1 = 0;
  // Receive the two image sizes of CamParToCamMat, scripted as the integers 640 and 480. As
  // pointers to Vlong they make outputs 1 and 2 single loads, while the matrix, output 0, is
  // loaded as a tuple.
  Vlong l0 = 0, l1 = 0;
  VPose pose;
  VCamPar cam;
  // Stays empty and is used in three places of the StationaryCameraSelfCalibration case: as the
  // input array, as a pointer output and as the target of the answer. Even an empty array is
  // expected as one StoreTuple, and since the outputs it receives are scripted empty, the expected
  // steps hold no element cuts.
  VHomMat2DArray arr;
  // Passed as VString objects where the MatchEssentialMatrixRansac case passes character literals.
  // The argument types choose the overload, so both spellings are covered, and both are expected
  // to end in StoreEnc for the text inputs.
  const VString ncc("ncc"), dlt("normalized_dlt"), map("bilinear_map");
  // Typed as Vlong so that overload resolution sees integers of exactly that type; a literal 0,
  // for example, would also convert to a null pointer. Each one passed to a call is expected as a
  // StoreSingle with V_TYPE_LONG.
  const Vlong ten = 10, zero = 0, size = 200, seed = 42, width = 640, height = 480;
  // Drops the identity answers needed by the declarations above, so the cases start without
  // scripts left over from the setup.
  vcore_test::unscript_all();
  // Each entry gives a label, the operator, the scripted control outputs, the call and the
  // expected steps. The outer list of outputs runs over the control outputs and the inner lists
  // hold their values; it may stop early, as in MatchFundamentalMatrixRansac, where outputs 0 to 2
  // are scripted and 3 and 4 are still loaded. Control parameters count from 0 and iconic ones
  // from 1, so InitOutp(1), InitOutp(2), InitOutp(0) in GenBinocularProjRectification means two
  // iconic outputs and then the first control output.
  const std::vector<SequenceCase> cases = {
      {"HomMat2dInvert: *this plain at 0; the result's identity call runs after the call, then its load",
       vop::kHomMat2dInvert, {ScriptedReals(9)}, [&] { out1 = m.HomMat2dInvert(); },
       Join(Join({Create(vop::kHomMat2dInvert), StoreTuple(0), InitOutp(0), Call()}, Identity()),
            {LoadTuple(0), Delete()})},
      {"HomMat2dSlant char twin: the angle and the point in place, the axis transcoded",
       vop::kHomMat2dSlant, {ScriptedReals(9)}, [&] { out1 = m.HomMat2dSlant(0.5, "x", 1.0, 2.0); },
       Join(Join({Create(vop::kHomMat2dSlant), StoreTuple(0), StoreSingle(1, V_TYPE_DOUBLE), StoreEnc(2),
                  StoreSingle(3, V_TYPE_DOUBLE), StoreSingle(4, V_TYPE_DOUBLE), InitOutp(0), Call()},
                 Identity()),
            {LoadTuple(0), Delete()})},
      {"HomMat2dCompose: the argument converted and stored plainly as input 1",
       vop::kHomMat2dCompose, {ScriptedReals(9)}, [&] { out1 = m.HomMat2dCompose(out2); },
       Join(Join({Create(vop::kHomMat2dCompose), StoreTuple(0), StoreTuple(1), InitOutp(0), Call()},
                 Identity()),
            {LoadTuple(0), Delete()})},
      {"ProjMatchPointsRansacGuided: *this (the guide) at 6 and stored first, the later inputs shifted",
       vop::kProjMatchPointsRansacGuided, {ScriptedReals(9)},
       [&] { out1 = m.ProjMatchPointsRansacGuided(image, image, t, t, t, t, ncc, ten, 2.0, t, dlt, 1.0, seed, &r0, &r1); },
       Join(Join({Create(vop::kProjMatchPointsRansacGuided), StoreTuple(6), StoreIconic(1), StoreIconic(2),
                  StoreTuple(0), StoreTuple(1), StoreTuple(2), StoreTuple(3),
                  StoreEnc(4), StoreSingle(5, V_TYPE_LONG), StoreSingle(7, V_TYPE_DOUBLE), StoreTuple(8),
                  StoreEnc(9), StoreSingle(10, V_TYPE_DOUBLE), StoreSingle(11, V_TYPE_LONG),
                  InitOutp(0), InitOutp(1), InitOutp(2), Call()},
                 Identity()),
            {LoadTuple(0), LoadTuple(1), LoadTuple(2), Delete()})},
      {"MatchFundamentalMatrixRansac: a setter; *this is no input, output 0 goes into it first, output 1 "
       "answered as a tuple, output 2 a double",
       vop::kMatchFundamentalMatrixRansac, {ScriptedReals(9), ScriptedReals(2), ScriptedReals(1)},
       [&] { r0 = m.MatchFundamentalMatrixRansac(image, image, t, t, t, t, ncc, ten, zero, zero, size, size, t, t, dlt, t, zero, &d0, &r1, &r2); },
       CallSteps(vop::kMatchFundamentalMatrixRansac, {StoreIconic(1), StoreIconic(2), StoreTuple(0), StoreTuple(1),
                  StoreTuple(2), StoreTuple(3), StoreEnc(4), StoreSingle(5, V_TYPE_LONG),
                  StoreSingle(6, V_TYPE_LONG), StoreSingle(7, V_TYPE_LONG), StoreSingle(8, V_TYPE_LONG),
                  StoreSingle(9, V_TYPE_LONG), StoreTuple(10), StoreTuple(11), StoreEnc(12),
                  StoreTuple(13), StoreSingle(14, V_TYPE_LONG), InitOutp(0), InitOutp(1),
                  InitOutp(2), InitOutp(3), InitOutp(4), Call(),
                  LoadTuple(0), LoadTuple(1), LoadSingle(2), LoadTuple(3),
                  LoadTuple(4)})},
      {"MatchEssentialMatrixRansac: *this at 4, the second matrix at 5, both plain",
       vop::kMatchEssentialMatrixRansac, {ScriptedReals(9), ScriptedReals(9), ScriptedReals(1), ScriptedReals(3), ScriptedReals(3)},
       [&] { out1 = m.MatchEssentialMatrixRansac(image, image, t, t, t, t, out2, "ssd", 10, 0, 0, 200, 200, 0.0, 10, "normalized_dlt", 0.2, 0, &r0, &d0, &r1, &r2); },
       Join(Join({Create(vop::kMatchEssentialMatrixRansac), StoreTuple(4), StoreIconic(1), StoreIconic(2),
                  StoreTuple(0), StoreTuple(1), StoreTuple(2), StoreTuple(3),
                  StoreTuple(5), StoreEnc(6), StoreSingle(7, V_TYPE_LONG), StoreSingle(8, V_TYPE_LONG),
                  StoreSingle(9, V_TYPE_LONG), StoreSingle(10, V_TYPE_LONG), StoreSingle(11, V_TYPE_LONG),
                  StoreSingle(12, V_TYPE_DOUBLE), StoreSingle(13, V_TYPE_LONG), StoreEnc(14),
                  StoreSingle(15, V_TYPE_DOUBLE), StoreSingle(16, V_TYPE_LONG), InitOutp(0), InitOutp(1),
                  InitOutp(2), InitOutp(3), InitOutp(4), Call()},
                 Identity()),
            {LoadTuple(0), LoadTuple(1), LoadSingle(2), LoadTuple(3),
             LoadTuple(4), Delete()})},
      {"RelPoseToFundamentalMatrix: the pose and both camera parameter sets plain, although the operator "
       "transcodes inputs 2 and 3",
       vop::kRelPoseToFundamentalMatrix,
       {ScriptedReals(9), ScriptedReals(2)}, [&] { r0 = m.RelPoseToFundamentalMatrix(pose, t, cam, cam); },
       CallSteps(vop::kRelPoseToFundamentalMatrix, {StoreTuple(0), StoreTuple(1), StoreTuple(2), StoreTuple(3),
                  InitOutp(0), InitOutp(1), Call(), LoadTuple(0), LoadTuple(1)})},
      {"Reconst3dFromFundamentalMatrix scalar: *this at 10 stored first, input 11 stays a tuple, nothing "
       "answered",
       vop::kReconst3dFromFundamentalMatrix, {ScriptedReals(1), ScriptedReals(1), ScriptedReals(1), ScriptedReals(1), ScriptedReals(1)},
       [&] { m.Reconst3dFromFundamentalMatrix(1, 2, 3, 4, 0, 0, 0, 0, 0, 0, t, &d0, &d1, &d0, &d1, &d0); },
       CallSteps(vop::kReconst3dFromFundamentalMatrix, {StoreTuple(10), StoreSingle(0, V_TYPE_DOUBLE), StoreSingle(1, V_TYPE_DOUBLE), StoreSingle(2, V_TYPE_DOUBLE),
                  StoreSingle(3, V_TYPE_DOUBLE), StoreSingle(4, V_TYPE_DOUBLE), StoreSingle(5, V_TYPE_DOUBLE),
                  StoreSingle(6, V_TYPE_DOUBLE), StoreSingle(7, V_TYPE_DOUBLE), StoreSingle(8, V_TYPE_DOUBLE),
                  StoreSingle(9, V_TYPE_DOUBLE), StoreTuple(11), InitOutp(0), InitOutp(1),
                  InitOutp(2), InitOutp(3), InitOutp(4), Call(),
                  LoadSingle(0), LoadSingle(1), LoadSingle(2), LoadSingle(3),
                  LoadSingle(4)})},
      {"GenBinocularProjRectification: iconic output 1 answered, 2 into the image pointer; null matrix "
       "pointers drop outputs 1 and 2 (read and discarded) without an identity call",
       vop::kGenBinocularProjRectification, {ScriptedReals(1)},
       [&] { image = m.GenBinocularProjRectification(&map2, t, width, height, width, height, t, map, &r0, nullptr, nullptr); },
       CallSteps(vop::kGenBinocularProjRectification, {StoreTuple(0), StoreTuple(1), StoreSingle(2, V_TYPE_LONG), StoreSingle(3, V_TYPE_LONG),
                  StoreSingle(4, V_TYPE_LONG), StoreSingle(5, V_TYPE_LONG), StoreTuple(6), StoreEnc(7),
                  InitOutp(1), InitOutp(2), InitOutp(0), InitOutp(1),
                  InitOutp(2), Call(), LoadIconic(1), LoadIconic(2),
                  LoadTuple(0), LoadTuple(1), LoadTuple(2)})},
      {"AffineTransContourXld: *this at control 0, the contours iconic input 1",
       vop::kAffineTransContourXld, {}, [&] { contours = m.AffineTransContourXld(contours); },
       CallSteps(vop::kAffineTransContourXld, {StoreTuple(0), StoreIconic(1), InitOutp(1), Call(), LoadIconic(1)})},
      {"AffineTransRegion wide twin: the interpolation as wide text",
       vop::kAffineTransRegion, {}, [&] { region = m.AffineTransRegion(region, L"nearest_neighbor"); },
       CallSteps(vop::kAffineTransRegion, {StoreTuple(0), StoreIconic(1), StoreWide(1), InitOutp(1),
                  Call(), LoadIconic(1)})},
      {"ReadWorldFile wide twin: a setter; the file name as wide text",
       vop::kReadWorldFile, {ScriptedReals(9)}, [&] { m.ReadWorldFile(L"world.tfw"); },
       CallSteps(vop::kReadWorldFile, {StoreWide(0), InitOutp(0), Call(), LoadTuple(0)})},
      {"CamParToCamMat: the camera parameters plain at 0, the matrix into *this, the sizes as integers",
       vop::kCamParToCamMat, {ScriptedReals(9), {Value::L(640)}, {Value::L(480)}}, [&] { m.CamParToCamMat(cam, &l0, &l1); },
       CallSteps(vop::kCamParToCamMat, {StoreTuple(0), InitOutp(0), InitOutp(1), InitOutp(2), Call(),
                   LoadTuple(0), LoadSingle(1), LoadSingle(2)})},
      {"CamMatToCamPar: the camera parameters loaded as the core gives them, although the operator "
       "converts that output",
       vop::kCamMatToCamPar, {ScriptedReals(9)}, [&] { cam = m.CamMatToCamPar(0.0, 640, 480); },
       CallSteps(vop::kCamMatToCamPar, {StoreTuple(0), StoreSingle(1, V_TYPE_DOUBLE), StoreSingle(2, V_TYPE_LONG), StoreSingle(3, V_TYPE_LONG),
                   InitOutp(0), Call(), LoadTuple(0)})},
      {"StationaryCameraSelfCalibration wide twin: static; the matrix array plain, control 13 plain too, "
       "the strings wide; an empty output array builds no element",
       vop::kStationaryCameraSelfCalibration, {{}, ScriptedReals(1), {}, {}, {}, {}, ScriptedReals(1)},
       [&] { arr = VHomMat2D::StationaryCameraSelfCalibration(2, 640, 480, 0, t, t, arr, t, t, t, t, t, L"linear", t, L"focus", &d0, &arr, &r0, &r1, &r2, &d1); },
       CallSteps(vop::kStationaryCameraSelfCalibration, {StoreSingle(0, V_TYPE_LONG), StoreSingle(1, V_TYPE_LONG), StoreSingle(2, V_TYPE_LONG), StoreSingle(3, V_TYPE_LONG),
                   StoreTuple(4), StoreTuple(5), StoreTuple(6), StoreTuple(7),
                   StoreTuple(8), StoreTuple(9), StoreTuple(10), StoreTuple(11),
                   StoreWide(12), StoreTuple(13), StoreWide(14), InitOutp(0),
                   InitOutp(1), InitOutp(2), InitOutp(3), InitOutp(4),
                   InitOutp(5), InitOutp(6), Call(), LoadTuple(0),
                   LoadSingle(1), LoadTuple(2), LoadTuple(3), LoadTuple(4),
                   LoadTuple(5), LoadSingle(6)})},
  };
  (void)r3; (void)r4; (void)r5;
  // Nothing in the table has called a member before this point, since the entries only hold
  // lambdas. The captured locals must therefore outlive this call, which they do as variables of
  // the test body.
  RunCases(cases);
}

// Mixes creating constructors, members and free operators of value classes that are built without
// a core call. No VHomMat2D or VHomMat3D is constructed, so the declarations need no scripted
// identity and none of the expected lists contains a nested call.
TEST(DataMemberSequences, FunctionQuaternionAndMatrixMembers) {
  // The first two cases assign a newly created function to f, and the later cases use f as their
  // object or left operand. For the constructors there is no input for the object itself: output 0
  // fills the new function, so their first store is the argument at 0.
  VFunction1D f, g;
  VGnuplot plot;
  VQuaternion q1, q2;
  VDualQuaternion dq1, dq2;
  // Empty on purpose: DualQuatCompose over arrays is expected to store each array as one tuple
  // however many elements it has. With no scripted output the rebuilt array has no elements
  // either, so no cut steps follow LoadTuple(0).
  VDualQuaternionArray dqa;
  // In the MatchFunct1dTrans cases r0 is both the target of the answer and the pointer for output
  // 2. The pointer is written inside the call and the answer is assigned afterwards, so r0 ends
  // with the 5 values of output 0, not the 25 of output 2.
  VTuple t(Vlong{1}), r0;
  double d0 = 0;
  // An expected StoreSingle names the input's position and type, not its value. For f - 2.0 that
  // means two doubles at 1 and 2, and the list also fixes that neither number is wrapped in a
  // tuple. The two MatchFunct1dTrans entries differ in inputs 2 and 4: the wide call stores wide
  // text and a plain tuple, the char call transcodes both.
  const std::vector<SequenceCase> cases = {
      {"VFunction1D(double): create_funct_1d_array with the number in place, output 0 into the new object",
       vop::kCreateFunct1dArray, {ScriptedReals(4)}, [&] { f = VFunction1D(2.0); },
       CallSteps(vop::kCreateFunct1dArray, {StoreSingle(0, V_TYPE_DOUBLE), InitOutp(0), Call(), LoadTuple(0)})},
      {"VFunction1D(const VTuple&): create_funct_1d_array with the tuple plain",
       vop::kCreateFunct1dArray, {ScriptedReals(4)}, [&] { f = VFunction1D(t); },
       CallSteps(vop::kCreateFunct1dArray, {StoreTuple(0), InitOutp(0), Call(), LoadTuple(0)})},
      {"GnuplotPlotFunct1d: the function is input 1 and still stored first, the plot's handle at 0",
       vop::kGnuplotPlotFunct1d, {}, [&] { f.GnuplotPlotFunct1d(plot); },
       CallSteps(vop::kGnuplotPlotFunct1d, {StoreTuple(1), StoreSingle(0, V_TYPE_HANDLE), Call()})},
      {"MatchFunct1dTrans wide twin: the border as wide text, input 4 plain",
       vop::kMatchFunct1dTrans, {ScriptedReals(5), ScriptedReals(1), ScriptedReals(25)}, [&] { r0 = f.MatchFunct1dTrans(g, L"constant", t, t, &d0, &r0); },
       CallSteps(vop::kMatchFunct1dTrans, {StoreTuple(0), StoreTuple(1), StoreWide(2), StoreTuple(3),
                   StoreTuple(4), InitOutp(0), InitOutp(1), InitOutp(2), Call(),
                   LoadTuple(0), LoadSingle(1), LoadTuple(2)})},
      {"MatchFunct1dTrans char twin: input 4 transcoded with the border",
       vop::kMatchFunct1dTrans, {ScriptedReals(5), ScriptedReals(1), ScriptedReals(25)}, [&] { r0 = f.MatchFunct1dTrans(g, "constant", t, t, &d0, &r0); },
       CallSteps(vop::kMatchFunct1dTrans, {StoreTuple(0), StoreTuple(1), StoreEnc(2), StoreTuple(3),
                   StoreEnc(4), InitOutp(0), InitOutp(1), InitOutp(2), Call(),
                   LoadTuple(0), LoadSingle(1), LoadTuple(2)})},
      {"unary - of a function: negate_funct_1d", vop::kNegateFunct1d, {ScriptedReals(4)}, [&] { g = -f; },
       CallSteps(vop::kNegateFunct1d, {StoreTuple(0), InitOutp(0), Call(), LoadTuple(0)})},
      {"f - 2.0: scale_y_funct_1d with both numbers in place", vop::kScaleYFunct1d, {ScriptedReals(4)}, [&] { g = f - 2.0; },
       CallSteps(vop::kScaleYFunct1d, {StoreTuple(0), StoreSingle(1, V_TYPE_DOUBLE), StoreSingle(2, V_TYPE_DOUBLE), InitOutp(0),
                   Call(), LoadTuple(0)})},
      {"f * g: compose_funct_1d, the left function at 0, the right at 1, \"constant\" transcoded",
       vop::kComposeFunct1d, {ScriptedReals(4)}, [&] { g = f * g; },
       CallSteps(vop::kComposeFunct1d, {StoreTuple(0), StoreTuple(1), StoreEnc(2), InitOutp(0),
                   Call(), LoadTuple(0)})},
      {"q1 * q2: quat_compose, both plain", vop::kQuatCompose, {ScriptedReals(4)}, [&] { q1 = q1 * q2; },
       CallSteps(vop::kQuatCompose, {StoreTuple(0), StoreTuple(1), InitOutp(0), Call(), LoadTuple(0)})},
      {"dq1 * dq2: dual_quat_compose, both plain", vop::kDualQuatCompose, {ScriptedReals(8)}, [&] { dq1 = dq1 * dq2; },
       CallSteps(vop::kDualQuatCompose, {StoreTuple(0), StoreTuple(1), InitOutp(0), Call(), LoadTuple(0)})},
      {"static DualQuatCompose over arrays: each array as one tuple, the result rebuilt as an array",
       vop::kDualQuatCompose, {}, [&] { dqa = VDualQuaternion::DualQuatCompose(dqa, dqa); },
       CallSteps(vop::kDualQuatCompose, {StoreTuple(0), StoreTuple(1), InitOutp(0), Call(), LoadTuple(0)})},
  };
  RunCases(cases);
}

// Results of different classes make the difference here: a VHomMat3D result adds the 3D identity
// steps, a VHomMat2D result the 2D ones, and poses and quaternions add none. A member that changes
// its result type therefore needs another `nested` argument in its case.
TEST(DataMemberSequences, ThreeDMatrixQuaternionAndDualQuaternionMembers) {
  // The constructors of m and out run the 3D identity operator, so its answer has to be scripted
  // before them. The scripts are removed again once all objects exist.
  ScriptIdentity();
  VHomMat3D m, out;
  VQuaternion q;
  VDualQuaternion dq, dq2;
  // Receives the tuple form of DualQuatInterpolate. One position is passed, yet the 16 scripted
  // values make two elements of 8, because the number of elements comes from the length of the
  // output and not from the input.
  VDualQuaternionArray dqa;
  VPose pose;
  // Holds no pose, and PoseToQuat still answers two quaternions: the scripted answer does not
  // depend on the stored input, and its 8 values are cut by the quaternion's length of 4.
  VPoseArray poses;
  vcore_test::unscript_all();
  // OneResult fits the const members whose object is input 0 and which answer output 0; the static
  // member and the creating constructor have no object to store and use CallSteps. HomMat3dRotate
  // expands to Create, StoreTuple(0), the stores 1 to 5, InitOutp(0), Call, the 3D identity steps,
  // LoadTuple(0) and Delete. Calling Identity() without an argument, as HomMat3dProject does,
  // gives the steps of the 2D identity.
  const std::vector<SequenceCase> cases = {
      {"HomMat3dInvert: the result's hom_mat3d_identity runs after the call", vop::kHomMat3dInvert, {ScriptedReals(12)},
       [&] { out = m.HomMat3dInvert(); }, OneResult(vop::kHomMat3dInvert, {}, Identity(kIdentity3d))},
      {"HomMat3dRotate wide twin: the axis as wide text, the numbers in place", vop::kHomMat3dRotate, {ScriptedReals(12)},
       [&] { out = m.HomMat3dRotate(0.5, L"x", 1.0, 2.0, 3.0); },
       OneResult(vop::kHomMat3dRotate, {StoreSingle(1, V_TYPE_DOUBLE), StoreWide(2), StoreSingle(3, V_TYPE_DOUBLE),
                       StoreSingle(4, V_TYPE_DOUBLE), StoreSingle(5, V_TYPE_DOUBLE)},
                 Identity(kIdentity3d))},
      {"HomMat3dRotateLocal general: the axis tuple transcoded", vop::kHomMat3dRotateLocal, {ScriptedReals(12)},
       [&] { out = m.HomMat3dRotateLocal(VTuple(0.5), VTuple("z")); },
       OneResult(vop::kHomMat3dRotateLocal, {StoreTuple(1), StoreEnc(2)}, Identity(kIdentity3d))},
      {"HomMat3dProject: a VHomMat2D result runs hom_mat2d_identity", vop::kHomMat3dProject, {ScriptedReals(9)},
       [&] { (void)m.HomMat3dProject(1.0, 2.0, 3.0); },
       OneResult(vop::kHomMat3dProject, {StoreSingle(1, V_TYPE_DOUBLE), StoreSingle(2, V_TYPE_DOUBLE), StoreSingle(3, V_TYPE_DOUBLE)}, Identity())},
      {"HomMat3dToPose: the pose is built empty, no nested call", vop::kHomMat3dToPose, {ScriptedReals(7)},
       [&] { pose = m.HomMat3dToPose(); }, OneResult(vop::kHomMat3dToPose, {})},
      {"operator VHomMat3D of a quaternion: quat_to_hom_mat3d and the nested identity", vop::kQuatToHomMat3d, {ScriptedReals(12)},
       [&] { out = static_cast<VHomMat3D>(q); }, OneResult(vop::kQuatToHomMat3d, {}, Identity(kIdentity3d))},
      {"operator~ of a quaternion: quat_conjugate", vop::kQuatConjugate, {ScriptedReals(4)}, [&] { q = ~q; }, OneResult(vop::kQuatConjugate, {})},
      {"PoseToQuat over an array: static, the poses as one tuple, 8 values cut into 2 quaternions", vop::kPoseToQuat,
       {ScriptedReals(8)}, [&] { (void)VQuaternion::PoseToQuat(poses); },
       WithElements(CallSteps(vop::kPoseToQuat, {StoreTuple(0), InitOutp(0), Call(), LoadTuple(0)}), 2)},
      {"operator VHomMat3D of a dual quaternion: the nested identity too", vop::kDualQuatToHomMat3d, {ScriptedReals(12)},
       [&] { out = static_cast<VHomMat3D>(dq); }, OneResult(vop::kDualQuatToHomMat3d, {}, Identity(kIdentity3d))},
      {"DualQuatInterpolate with a number: the other plain at 1, the position in place", vop::kDualQuatInterpolate, {ScriptedReals(8)},
       [&] { dq2 = dq.DualQuatInterpolate(dq2, 0.5); },
       OneResult(vop::kDualQuatInterpolate, {StoreTuple(1), StoreSingle(2, V_TYPE_DOUBLE)})},
      {"DualQuatInterpolate with a tuple answers an array, 16 values cut into 2 elements", vop::kDualQuatInterpolate, {ScriptedReals(16)},
       [&] { dqa = dq.DualQuatInterpolate(dq2, VTuple(0.5)); },
       WithElements(OneResult(vop::kDualQuatInterpolate, {StoreTuple(1), StoreTuple(2)}), 2)},
      {"VDualQuaternion(const char*, 8 reals): screw_to_dual_quat into the new object", vop::kScrewToDualQuat, {ScriptedReals(8)},
       [&] { dq = VDualQuaternion("moment", 0, 0, 1, 0, 0, 0, 0.5, 0); },
       CallSteps(vop::kScrewToDualQuat, {StoreEnc(0), StoreSingle(1, V_TYPE_DOUBLE), StoreSingle(2, V_TYPE_DOUBLE), StoreSingle(3, V_TYPE_DOUBLE),
                   StoreSingle(4, V_TYPE_DOUBLE), StoreSingle(5, V_TYPE_DOUBLE), StoreSingle(6, V_TYPE_DOUBLE),
                   StoreSingle(7, V_TYPE_DOUBLE), StoreSingle(8, V_TYPE_DOUBLE), InitOutp(0), Call(),
                   LoadTuple(0)})},
  };
  RunCases(cases);
}

// Checks the values themselves, unlike the sequence tests: which constructors work without the
// core, and in which order two quaternions end up in the eight values.
TEST(DataValues, DualQuaternionsFromValuesAndFromTwoQuaternions) {
  vcore_test::unscript_all();
  std::vector<Step> steps;
  VDualQuaternion dq;
  // The object is declared beforehand, so only the eight-number constructor and the assignment are
  // recorded. Record returns the error text, which must be empty; checking it first keeps a failed
  // construction from passing as one that simply made no steps.
  EXPECT_EQ("", recorded_call::Record([&] { dq = VDualQuaternion(1, 0, 0, 0, 0, 0, 0, 0); }, &steps));
  EXPECT_TRUE(steps.empty()) << "eight reals make no core call";
  VTuple values = dq;
  // Must stop the test on a wrong length, hence ASSERT: the next lines read elements 0 and 7.
  ASSERT_EQ(8, values.Length());
  EXPECT_EQ(1.0, values[0].D());
  EXPECT_EQ(0.0, values[7].D());
  // Eight different numbers, so that swapped halves or a changed order inside one quaternion would
  // show.
  const double a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8};
  VDualQuaternion joined(VQuaternion(VTuple(a, 4)), VQuaternion(VTuple(b, 4)));
  VTuple both = joined;
  ASSERT_EQ(8, both.Length());
  // The first quaternion fills positions 0 to 3 and the second 4 to 7, so position i holds i + 1:
  // at i = 4 the expected value is 5.0, the first number of b.
  for (Vlong i = 0; i < 8; ++i) EXPECT_EQ(static_cast<double>(i + 1), both[i].D()) << i;
}

// These cases cannot use RunCases with fixed outputs as the value classes do: each operator has to
// answer a matrix handle, and the test also looks at the object that takes it. The expected steps
// are put together in the loop from the part that differs, the stores.
TEST(DataMemberSequences, MatrixOperatorsPassTheDivisorAsTheObject) {
  // Two separate handles of the matrix type, so that the check at the end of the loop can tell the
  // result from either operand.
  _Vhandle* ha = vcore_test::new_test_handle(vsem::kMatrix);
  _Vhandle* hb = vcore_test::new_test_handle(vsem::kMatrix);
  VHandle ga, gb;
  veskar_test::SetRawHandle(ga, ha, false);
  veskar_test::SetRawHandle(gb, hb, false);
  // The typed matrices are built from the generic handles, while c starts without a matrix and
  // takes the result of each operator in turn.
  VMatrix a(ga), b(gb), c;
  // The outputs and steps stay empty in this table because the loop supplies both; only the label,
  // the operator and the call are used.
  const std::vector<SequenceCase> cases = {
      {"a + b: add_matrix", vop::kAddMatrix, {}, [&] { c = a + b; }, {}},
      {"a * b: mult_matrix with \"AB\" transcoded", vop::kMultMatrix, {}, [&] { c = a * b; }, {}},
      {"3.0 * a: scale_matrix with the number in place", vop::kScaleMatrix, {}, [&] { c = 3.0 * a; }, {}},
      {"a / b: solve_matrix on b with \"general\", 0.0 and a", vop::kSolveMatrix, {}, [&] { c = a / b; }, {}},
  };
  // Belongs to `cases` by position: row i holds the stores of case i, so an added case needs its
  // row at the same place. In the last row the handle at 0 is the divisor b, which is the object
  // of solve_matrix, and the dividend a comes last at 3.
  const std::vector<std::vector<Step>> stores = {
      {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_HANDLE)},
      {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_HANDLE), StoreEnc(2)},
      {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_DOUBLE)},
      {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreSingle(2, V_TYPE_DOUBLE), StoreSingle(3, V_TYPE_HANDLE)},
  };
  // Each operator answers a new matrix, which the result takes; the stores before the call are what
  // each operator chooses.
  for (size_t i = 0; i < cases.size(); ++i) {
    // Empties c before each round, so that the later IsInitialized check speaks about this
    // operator's result and not the one before. Doing it outside the recorded call also keeps the
    // release of the old matrix out of the steps.
    c = VMatrix();
    // Scripts one control output that holds one matrix handle. Without it the load of output 0
    // would have no handle to give to c.
    RecordedCall r = RecordCall(cases[i].index, {{Value::H(vsem::kMatrix)}}, cases[i].call);
    // Works on a copy and adds the frame that all four operators share. For a * b the full list is
    // Create, the two handle stores, StoreEnc(2), InitOutp(0), Call, LoadSingle(0), Delete. The
    // result is loaded with LoadSingle because a matrix is one handle, where the value classes
    // load a whole tuple.
    std::vector<Step> want = stores[i];
    want.insert(want.begin(), Create(cases[i].index));
    want.push_back(InitOutp(0));
    want.push_back(Call());
    want.push_back(LoadSingle(0));
    want.push_back(Delete());
    // Compares the descriptions instead of the step objects, so a failure prints both sequences as
    // text.
    EXPECT_EQ(vcore_test::describe(want), vcore_test::describe(r.steps)) << cases[i].what;
    EXPECT_EQ("", r.error) << cases[i].what;
    EXPECT_TRUE(c.IsInitialized()) << cases[i].what;
    // The operators must leave their operands alone and answer a matrix of their own; a result
    // that shared a handle with a or b would fail here.
    EXPECT_FALSE(c == a || c == b) << cases[i].what;
  }
  vcore_test::unscript_all();
}

// Two kinds of members side by side: those that answer a number, whose values are checked after
// the run, and those that change the matrix in place, whose expected lists go from the last store
// straight to Call, with no InitOutp and no load.
TEST(DataMemberSequences, MatrixConvenienceMembersAndInPlaceMembers) {
  _Vhandle* h = vcore_test::new_test_handle(vsem::kMatrix);
  VHandle generic;
  veskar_test::SetRawHandle(generic, h, false);
  // Declared const, so the cases compile only while InvertMatrixMod and SetValueMatrix are const
  // members too. They change the matrix behind the handle and leave the handle held by the object
  // as it is.
  const VMatrix m(generic);
  Vlong rows = 0, columns = 0;
  double value = 0;
  // Both size cases script the same two different numbers, 2 for output 0 and 3 for output 1. A
  // member that answered the wrong output would therefore leave the steps correct but be noticed
  // in the checks on rows and columns.
  const std::vector<SequenceCase> cases = {
      {"NumRows: get_size_matrix, both outputs loaded, output 0 answered", vop::kGetSizeMatrix, {{Value::L(2)}, {Value::L(3)}},
       [&] { rows = m.NumRows(); },
       CallSteps(vop::kGetSizeMatrix, {StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), InitOutp(1), Call(),
                  LoadSingle(0), LoadSingle(1)})},
      {"NumColumns: its own get_size_matrix call, output 1 answered", vop::kGetSizeMatrix, {{Value::L(2)}, {Value::L(3)}},
       [&] { columns = m.NumColumns(); },
       CallSteps(vop::kGetSizeMatrix, {StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), InitOutp(1), Call(),
                  LoadSingle(0), LoadSingle(1)})},
      {"operator(): row and column as integers at 1 and 2", vop::kGetValueMatrix, {{Value::D(4.5)}}, [&] { value = m(1, 2); },
       CallSteps(vop::kGetValueMatrix, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_LONG), StoreSingle(2, V_TYPE_LONG),
                  InitOutp(0), Call(), LoadSingle(0)})},
      {"InvertMatrixMod: in place, no output prepared or loaded", vop::kInvertMatrixMod, {}, [&] { m.InvertMatrixMod("general", 0.0); },
       CallSteps(vop::kInvertMatrixMod, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreSingle(2, V_TYPE_DOUBLE), Call()})},
      {"SetValueMatrix scalar: in place, row and column as integers, the value a real", vop::kSetValueMatrix, {},
       [&] { m.SetValueMatrix(Vlong{0}, Vlong{1}, 2.5); },
       CallSteps(vop::kSetValueMatrix, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_LONG), StoreSingle(2, V_TYPE_LONG),
                  StoreSingle(3, V_TYPE_DOUBLE), Call()})},
  };
  RunCases(cases);
  // These values were written through the captured references during the run: NumRows answered
  // output 0, NumColumns output 1, and operator() the single scripted real.
  EXPECT_EQ(2, rows);
  EXPECT_EQ(3, columns);
  EXPECT_EQ(4.5, value);
  // Unary minus runs scale_matrix with -1.0 in place; the empty scripted output is refused at the
  // handle load, after the stores.
  RecordedCall r = RecordCall(vop::kScaleMatrix, {}, [&] { (void)-m; });
  // Guards the resize below, which would fill a shorter list up with default steps instead of
  // cutting it.
  ASSERT_GE(r.steps.size(), 3u);
  // Keeps Create and the two stores only. What follows them belongs to the refused load of the
  // missing handle and is not part of what this check is about.
  r.steps.resize(3);
  EXPECT_EQ(vcore_test::describe(std::vector<Step>{Create(vop::kScaleMatrix), StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_DOUBLE)}),
            vcore_test::describe(r.steps));
  vcore_test::unscript_all();
}

// Shows the object at many positions: at 0 for PoseCompose, 1 for CamParPoseToHomMat3d, 2 for
// BinocularDistanceMs, 6 for CameraCalibration and 9 for BinocularCalibration. In each of them the
// object is stored first and the other inputs follow in rising order, so the order of a list is
// the order of the steps and the number is the operator's parameter.
TEST(DataMemberSequences, PoseMembers) {
  ScriptIdentity();
  // The pose object is an input in most cases and is overwritten by FindCalibDescriptorModel, the
  // last entry. The variable other takes answers and pointer outputs; BinocularCalibration gets it
  // as input 10 and then three times as an output, which works out because the stores all come
  // before the loads.
  VPose pose, other;
  VPoseArray poses;
  // BinocularDistanceMs gets &second for iconic output 2 and also assigns its answer, iconic
  // output 1, to second. The assignment comes after the member has returned, so the answer is what
  // remains.
  VImage image = Fresh<VImage>(), second;
  // In BinocularCalibration cam is input 7, input 8, the pointer for output 1 and the target of
  // the answer. The answer is assigned last, so cam ends with the values of output 0.
  VCamPar cam;
  VTuple t(Vlong{1}), r0;
  double d0 = 0;
  VDescriptorModel model;
  const VString mode("iterative");
  vcore_test::unscript_all();
  // Text reaches the core in three forms, and the cases pin which one each member uses: StoreEnc
  // for char text that is transcoded, StoreWide for wide text, and StoreSingle with V_TYPE_STRING
  // for text passed as it is. GenImageToWorldPlaneMap uses two of them in one call, raw at 6 and
  // transcoded at 7, for the same word.
  const std::vector<SequenceCase> cases = {
      {"PoseCompose on one pose: both poses converted and stored plainly", vop::kPoseCompose, {ScriptedReals(7)},
       [&] { other = pose.PoseCompose(pose); }, OneResult(vop::kPoseCompose, {StoreTuple(1)})},
      {"PoseAverage general: static, the weights plain, the mode and both sigmas transcoded", vop::kPoseAverage, {ScriptedReals(7), ScriptedReals(1)},
       [&] { other = VPose::PoseAverage(poses, t, mode, t, t, &r0); },
       CallSteps(vop::kPoseAverage, {StoreTuple(0), StoreTuple(1), StoreEnc(2), StoreEnc(3),
                  StoreEnc(4), InitOutp(0), InitOutp(1), Call(),
                  LoadTuple(0), LoadTuple(1)})},
      {"BinocularDistanceMs char twin: *this at 2 stored first, the camera parameters plain although the "
       "operator transcodes them",
       vop::kBinocularDistanceMs,
       {}, [&] { second = pose.BinocularDistanceMs(image, image, &second, cam, cam, 0, 30, 11, 11, "ncc", "none"); },
       CallSteps(vop::kBinocularDistanceMs, {StoreTuple(2), StoreIconic(1), StoreIconic(2), StoreTuple(0),
                  StoreTuple(1), StoreSingle(3, V_TYPE_LONG), StoreSingle(4, V_TYPE_LONG), StoreSingle(5, V_TYPE_LONG),
                  StoreSingle(6, V_TYPE_LONG), StoreEnc(7), StoreEnc(8), InitOutp(1),
                  InitOutp(2), Call(), LoadIconic(1), LoadIconic(2)})},
      {"BinocularCalibration on *this: the first pose at 9, the second at 10, the camera outputs plain",
       vop::kBinocularCalibration, {ScriptedReals(9), ScriptedReals(9), ScriptedReals(7), ScriptedReals(7), ScriptedReals(7), ScriptedReals(1)},
       [&] { cam = pose.BinocularCalibration(t, t, t, t, t, t, t, cam, cam, other, t, &cam, &other, &other, &other, &d0); },
       CallSteps(vop::kBinocularCalibration, {StoreTuple(9), StoreTuple(0), StoreTuple(1), StoreTuple(2),
                  StoreTuple(3), StoreTuple(4), StoreTuple(5), StoreTuple(6),
                  StoreTuple(7), StoreTuple(8), StoreTuple(10), StoreEnc(11),
                  InitOutp(0), InitOutp(1), InitOutp(2), InitOutp(3),
                  InitOutp(4), InitOutp(5), Call(), LoadTuple(0), LoadTuple(1),
                  LoadTuple(2), LoadTuple(3), LoadTuple(4), LoadSingle(5)})},
      {"VPose(six reals, three wide strings): create_pose into the new object", vop::kCreatePose, {ScriptedReals(7)},
       [&] { other = VPose(0, 0, 1, 0, 0, 90, L"Rp+T", L"gba", L"point"); },
       CallSteps(vop::kCreatePose, {StoreSingle(0, V_TYPE_DOUBLE), StoreSingle(1, V_TYPE_DOUBLE), StoreSingle(2, V_TYPE_DOUBLE),
                   StoreSingle(3, V_TYPE_DOUBLE), StoreSingle(4, V_TYPE_DOUBLE), StoreSingle(5, V_TYPE_DOUBLE), StoreWide(6),
                   StoreWide(7), StoreWide(8), InitOutp(0), Call(), LoadTuple(0)})},
      {"operator VHomMat3D of a pose: pose_to_hom_mat3d and the nested identity", vop::kPoseToHomMat3d, {ScriptedReals(12)},
       [&] { (void)static_cast<VHomMat3D>(pose); }, OneResult(vop::kPoseToHomMat3d, {}, Identity(kIdentity3d))},
      {"CamParPoseToHomMat3d: *this at 1, the camera parameters plain at 0 although the operator transcodes them",
       vop::kCamParPoseToHomMat3d, {ScriptedReals(12)}, [&] { (void)pose.CamParPoseToHomMat3d(cam); },
       Join(Join({Create(vop::kCamParPoseToHomMat3d), StoreTuple(1), StoreTuple(0), InitOutp(0), Call()},
                 Identity(kIdentity3d)),
            {LoadTuple(0), Delete()})},
      {"GenImageToWorldPlaneMap char twin: the map type stored raw at 6, the interpolation transcoded at 7",
       vop::kGenImageToWorldPlaneMap, {}, [&] { second = pose.GenImageToWorldPlaneMap(cam, 640, 480, 640, 480, "bilinear", "bilinear"); },
       CallSteps(vop::kGenImageToWorldPlaneMap, {StoreTuple(1), StoreTuple(0), StoreSingle(2, V_TYPE_LONG), StoreSingle(3, V_TYPE_LONG),
                   StoreSingle(4, V_TYPE_LONG), StoreSingle(5, V_TYPE_LONG), StoreSingle(6, V_TYPE_STRING), StoreEnc(7),
                   InitOutp(1), Call(), LoadIconic(1)})},
      {"CameraCalibration on *this: the start pose at 6, the camera parameters loaded untranscoded",
       vop::kCameraCalibration, {ScriptedReals(9), ScriptedReals(7), ScriptedReals(1)},
       [&] { cam = pose.CameraCalibration(t, t, t, t, t, cam, t, &other, &d0); },
       CallSteps(vop::kCameraCalibration, {StoreTuple(6), StoreTuple(0), StoreTuple(1), StoreTuple(2),
                   StoreTuple(3), StoreTuple(4), StoreTuple(5), StoreEnc(7),
                   InitOutp(0), InitOutp(1), InitOutp(2), Call(), LoadTuple(0),
                   LoadTuple(1), LoadSingle(2)})},
      {"CreateCamPoseLookAtPoint scalar: the pose into *this, the plane normal a tuple transcoded", vop::kCreateCamPoseLookAtPoint, {ScriptedReals(7)},
       [&] { other.CreateCamPoseLookAtPoint(0, 0, -1, 0, 0, 0, VTuple("-y"), 0); },
       CallSteps(vop::kCreateCamPoseLookAtPoint, {StoreSingle(0, V_TYPE_DOUBLE), StoreSingle(1, V_TYPE_DOUBLE), StoreSingle(2, V_TYPE_DOUBLE), StoreSingle(3, V_TYPE_DOUBLE),
                   StoreSingle(4, V_TYPE_DOUBLE), StoreSingle(5, V_TYPE_DOUBLE), StoreEnc(6), StoreSingle(7, V_TYPE_DOUBLE),
                   InitOutp(0), Call(), LoadTuple(0)})},
      {"FindCalibDescriptorModel wide twin: the found pose into *this, controls 1 to 4 plain, the score a double",
       vop::kFindCalibDescriptorModel, {ScriptedReals(7), ScriptedReals(1)},
       [&] { d0 = pose.FindCalibDescriptorModel(image, model, t, t, t, t, 0.2, 1, cam, L"num_points"); },
       CallSteps(vop::kFindCalibDescriptorModel, {StoreIconic(1), StoreSingle(0, V_TYPE_HANDLE), StoreTuple(1), StoreTuple(2),
                  StoreTuple(3), StoreTuple(4), StoreSingle(5, V_TYPE_DOUBLE), StoreSingle(6, V_TYPE_LONG),
                  StoreTuple(7), StoreWide(8), InitOutp(0), InitOutp(1), Call(),
                  LoadTuple(0), LoadSingle(1)})},
  };
  RunCases(cases);
}

// Runs its own loop instead of RunCases because two of the four cases must answer a handle, which
// the loop puts in place of their empty outputs.
TEST(DataMemberSequences, ScatteredDataInterpolatorMembers) {
  VScatteredDataInterpolator interpolator;
  VScatteredDataInterpolatorArray interpolators;
  const VTuple t(1.0);
  double value = 0;
  // The first case creates and destroys its object inside the lambda, so its list also states that
  // the destructor adds no recorded step. The wide constructor and the char member call the same
  // operator but differ at inputs 4 and 5: plain tuples in the first, transcoded ones in the
  // second.
  const std::vector<SequenceCase> cases = {
      {"the wide creating constructor: the method as wide text, all five tuples raw", vop::kCreateScatteredDataInterpolator, {},
       [&] { VScatteredDataInterpolator made(L"thin_plate_splines", t, t, t, t, t); },
       CallSteps(vop::kCreateScatteredDataInterpolator, {StoreWide(0), StoreTuple(1), StoreTuple(2), StoreTuple(3),
                  StoreTuple(4), StoreTuple(5), InitOutp(0), Call(),
                  LoadSingle(0)})},
      {"the char creating member: inputs 4 and 5 transcoded with the method", vop::kCreateScatteredDataInterpolator, {},
       [&] { interpolator.CreateScatteredDataInterpolator("thin_plate_splines", t, t, t, t, t); },
       CallSteps(vop::kCreateScatteredDataInterpolator, {StoreEnc(0), StoreTuple(1), StoreTuple(2), StoreTuple(3),
                  StoreEnc(4), StoreEnc(5), InitOutp(0), Call(),
                  LoadSingle(0)})},
      {"InterpolateScatteredData scalar: element 0 of output 0", vop::kInterpolateScatteredData, {{Value::D(2.5)}},
       [&] { value = interpolator.InterpolateScatteredData(1.0, 2.0); },
       CallSteps(vop::kInterpolateScatteredData, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_DOUBLE), StoreSingle(2, V_TYPE_DOUBLE), InitOutp(0),
                  Call(), LoadSingle(0)})},
      {"static ClearScatteredDataInterpolator: an empty array as an empty tuple", vop::kClearScatteredDataInterpolator, {},
       [&] { VScatteredDataInterpolator::ClearScatteredDataInterpolator(interpolators); },
       CallSteps(vop::kClearScatteredDataInterpolator, {StoreTuple(0), Call()})},
  };
  // The creating calls answer a new interpolator, which the object takes.
  for (const SequenceCase& c : cases) {
    // Chosen by operator, so both creating cases get one interpolator handle as output 0. The
    // other two keep the outputs of their entry: the real 2.5 for the interpolation and none for
    // the clear call.
    const std::vector<std::vector<Value>> outputs =
        c.index == vop::kCreateScatteredDataInterpolator ? std::vector<std::vector<Value>>{{Value::H(vsem::kScatteredDataInterpolator)}} : c.outputs;
    // The cases run in table order, and the interpolator created by the second case is the object
    // of the third.
    RecordedCall r = RecordCall(c.index, outputs, c.call);
    EXPECT_EQ(vcore_test::describe(c.steps), vcore_test::describe(r.steps)) << c.what << " " << r.error;
    EXPECT_EQ("", r.error) << c.what;
  }
  vcore_test::unscript_all();
  // Confirms that the scalar overload returns element 0 of the scripted output, which the steps
  // alone do not show.
  EXPECT_EQ(2.5, value);
}

// Both members are const and use the camera parameters as their object, once late in the parameter
// list and once at input 0. Camera parameters and poses are stored as plain tuples in either case.
TEST(DataMemberSequences, CameraParameterMembers) {
  VCamPar cam, other;
  VPose pose;
  // The variable r3 is passed for the last two outputs of VectorToRelPose. Outputs are loaded in
  // rising order, so it keeps the value of output 6.
  VTuple t(1.0), r0, r1, r2, r3;
  double d0 = 0;
  const VString dlt("normalized_dlt");
  // VectorToRelPose has 13 inputs: the ten tuples fill 0 to 9, the two cameras 10 and 11, and the
  // method 12. The object's 10 is stored before 0 all the same. Of the seven outputs, output 0
  // becomes the returned pose and output 2 is a single load because its pointer is a double.
  const std::vector<SequenceCase> cases = {
      {"VectorToRelPose scalar: *this at 10 stored first, the second camera plain at 11, output 2 a double",
       vop::kVectorToRelPose, {ScriptedReals(7), ScriptedReals(1), ScriptedReals(1), ScriptedReals(1), ScriptedReals(1), ScriptedReals(1), ScriptedReals(1)},
       [&] { pose = cam.VectorToRelPose(t, t, t, t, t, t, t, t, t, t, other, dlt, &r0, &d0, &r1, &r2, &r3, &r3); },
       CallSteps(vop::kVectorToRelPose, {StoreTuple(10), StoreTuple(0), StoreTuple(1), StoreTuple(2),
                  StoreTuple(3), StoreTuple(4), StoreTuple(5), StoreTuple(6),
                  StoreTuple(7), StoreTuple(8), StoreTuple(9), StoreTuple(11),
                  StoreEnc(12), InitOutp(0), InitOutp(1), InitOutp(2),
                  InitOutp(3), InitOutp(4), InitOutp(5), InitOutp(6), Call(),
                  LoadTuple(0), LoadTuple(1), LoadSingle(2), LoadTuple(3),
                  LoadTuple(4), LoadTuple(5), LoadTuple(6)})},
      {"DisparityToDistance scalar: *this at 0, the other camera and the pose plain", vop::kDisparityToDistance, {ScriptedReals(1)},
       [&] { d0 = cam.DisparityToDistance(other, pose, 2.0); },
       CallSteps(vop::kDisparityToDistance, {StoreTuple(0), StoreTuple(1), StoreTuple(2), StoreSingle(3, V_TYPE_DOUBLE),
                  InitOutp(0), Call(), LoadSingle(0)})},
  };
  RunCases(cases);
}

}  // namespace
