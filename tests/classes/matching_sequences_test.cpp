// The call sequences of the matching tool classes as their class descriptions spell them out, typed
// by hand (not from the registry), so that a wrong member row or parameter description shows up
// here: where *this goes (control input 0, an array in its place, an output loaded into it), the
// store kind of every input (in place, tuple, transcoded, wide, raw), camera parameters and poses
// passed plainly, the output order, the loads, the nested identity call of a matrix result, and
// the constructors.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "operator_ids.h"
#include "VeskarLib/VCamPar.h"
#include "VeskarLib/VComponentModel.h"
#include "VeskarLib/VComponentTraining.h"
#include "VeskarLib/VDeformableModel.h"
#include "VeskarLib/VDescriptorModel.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VHomMat2D.h"
#include "VeskarLib/VImage.h"
#include "VeskarLib/VNCCModel.h"
#include "VeskarLib/VObjectModel3D.h"
#include "VeskarLib/VPose.h"
#include "VeskarLib/VRegion.h"
#include "VeskarLib/VSerializedItem.h"
#include "VeskarLib/VShapeModel.h"
#include "VeskarLib/VShapeModel3D.h"
#include "VeskarLib/VSurfaceMatchingResult.h"
#include "VeskarLib/VSurfaceModel.h"
#include "VeskarLib/VTemplate.h"
#include "VeskarLib/VXLDCont.h"
#include "veskarcore/veskarcore_testctl.h"
#include "../support/recorded_call.h"

using namespace VeskarLib;
using recorded_call::Fresh;
using sequence_cases::Call;
using sequence_cases::Case;
using vcore_test::Script;
using vcore_test::Step;
using vcore_test::Value;

namespace {

constexpr int kIdentity = vop::kHomMat2dIdentity;  // hom_mat2d_identity, run by VHomMat2D()

std::vector<Value> Reals(int n) { return std::vector<Value>(static_cast<size_t>(n), Value::D(1.5)); }

// The given steps (from Create to the operator's run), then the load of the new tool at output 0
// and Delete with success.
std::vector<Step> Loaded(std::vector<Step> head) {
  head.push_back(Step{Step::LoadSingle, 0});
  head.push_back(Step{Step::Delete, 0, 2});
  return head;
}

// The nested call of VHomMat2D(): a complete call of hom_mat2d_identity.
std::vector<Step> Identity() {
  return {{Step::Create, kIdentity}, {Step::InitOutp, 0}, {Step::Call}, {Step::LoadTuple, 0}, {Step::Delete, 0, 2}};
}

void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    RecordedCall r = RecordCall(c.index, c.outputs, c.call, [] {
      Script identity;
      identity.control_out = {std::vector<Value>(9, Value::D(0.0))};
      vcore_test::script(kIdentity, identity);
    });
    ExpectRecorded(c.error, c.steps, r, c.what);
  }
  vcore_test::unscript_all();
}

const Step kThis{Step::StoreSingle, 0, 16};  // the tool's own handle at control input 0

TEST(MatchingSequences, ShapeModelCreationStorageAndSearch) {
  VShapeModel model, held;
  VShapeModelArray three;
  VImage image = Fresh<VImage>();
  VXLDCont contours = Fresh<VXLDCont>();
  VTuple t(Vlong{1}), r0, r1, r2, r3, r4;
  double d[6] = {};
  VString metric;
  VHomMat2D matrix{VTuple()};  // no identity call: the bundled core does not compute it
  const std::vector<Case> cases = {
      {"CreateShapeModel scalar: the image at iconic 1, numbers in place, both strings transcoded, the "
       "model into *this",
       vop::kCreateShapeModel, {{Value::H("shape_model")}},
       [&] { model.CreateShapeModel(image, 4, -0.5, 1.0, 0.1, "auto", "use_polarity", 30, 10); },
       {{Step::Create, vop::kCreateShapeModel}, {Step::StoreIconic, 1}, {Step::StoreSingle, 0, 1}, {Step::StoreSingle, 1, 2},
        {Step::StoreSingle, 2, 2}, {Step::StoreSingle, 3, 2}, {Step::StoreEnc, 4, 1}, {Step::StoreEnc, 5, 1},
        {Step::StoreSingle, 6, 1}, {Step::StoreSingle, 7, 1}, {Step::InitOutp, 0}, {Step::Call},
        {Step::LoadSingle, 0}, {Step::Delete, 0, 2}}},
      {"CreateShapeModel answering a template: refused in the type check, the instance ended, the model kept",
       vop::kCreateShapeModel, {{Value::H("template")}},
       [&] {
         held = model;
         model.CreateShapeModel(image, 4, -0.5, 1.0, 0.1, "auto", "use_polarity", 30, 10);
       },
       {{Step::Create, vop::kCreateShapeModel}, {Step::StoreIconic, 1}, {Step::StoreSingle, 0, 1}, {Step::StoreSingle, 1, 2},
        {Step::StoreSingle, 2, 2}, {Step::StoreSingle, 3, 2}, {Step::StoreEnc, 4, 1}, {Step::StoreEnc, 5, 1},
        {Step::StoreSingle, 6, 1}, {Step::StoreSingle, 7, 1}, {Step::InitOutp, 0}, {Step::Call},
        {Step::Delete, 0, 9400, 1}},
       "AssertHandleType 2"},
      {"VShapeModel(contours, ...) general: the tuples transcoded, the last integer in place", vop::kCreateShapeModelXld,
       {{Value::H("shape_model")}},
       [&] { EXPECT_TRUE(VShapeModel(contours, t, -0.5, 1.0, t, t, "use_polarity", Vlong{30}).IsInitialized()); },
       Loaded({{Step::Create, vop::kCreateShapeModelXld}, {Step::StoreIconic, 1}, {Step::StoreEnc, 0, 1}, {Step::StoreSingle, 1, 2},
               {Step::StoreSingle, 2, 2}, {Step::StoreEnc, 3, 1}, {Step::StoreEnc, 4, 1}, {Step::StoreEnc, 5, 1},
               {Step::StoreSingle, 6, 1}, {Step::InitOutp, 0}, {Step::Call}})},
      {"WriteShapeModel wide: the file name wide at control input 1", vop::kWriteShapeModel, {},
       [&] { model.WriteShapeModel(L"m.shm"); }, Call(vop::kWriteShapeModel, {kThis, {Step::StoreWide, 1}, {Step::Call}})},
      {"SetShapeModelMetric char form: the matrix plain, the metric transcoded", vop::kSetShapeModelMetric, {},
       [&] { model.SetShapeModelMetric(image, matrix, "use_polarity"); },
       Call(vop::kSetShapeModelMetric, {kThis, {Step::StoreIconic, 1}, {Step::StoreTuple, 1}, {Step::StoreEnc, 2, 1}, {Step::Call}})},
      {"SetShapeModelParam: both tuples transcoded", vop::kSetShapeModelParam, {}, [&] { model.SetShapeModelParam(t, t); },
       Call(vop::kSetShapeModelParam, {kThis, {Step::StoreEnc, 1, 1}, {Step::StoreEnc, 2, 1}, {Step::Call}})},
      {"GetShapeModelParams general: output 0 returned, 4 to 6 as tuples, the metric one string", vop::kGetShapeModelParams,
       {{Value::L(4)}, Reals(1), Reals(1), Reals(1), Reals(2), Reals(2), Reals(2), {Value::S("m")}, {Value::L(3)}},
       [&] {
         Vlong minContrast = 0;
         EXPECT_EQ(4, model.GetShapeModelParams(&d[0], &d[1], &d[2], &r0, &r1, &r2, &metric, &minContrast));
       },
       Call(vop::kGetShapeModelParams, {kThis, {Step::InitOutp, 0}, {Step::InitOutp, 1}, {Step::InitOutp, 2}, {Step::InitOutp, 3},
                  {Step::InitOutp, 4}, {Step::InitOutp, 5}, {Step::InitOutp, 6}, {Step::InitOutp, 7},
                  {Step::InitOutp, 8}, {Step::Call}, {Step::LoadSingle, 0}, {Step::LoadSingle, 1},
                  {Step::LoadSingle, 2}, {Step::LoadSingle, 3}, {Step::LoadTuple, 4}, {Step::LoadTuple, 5},
                  {Step::LoadTuple, 6}, {Step::LoadString, 7}, {Step::LoadSingle, 8}})},
      {"FindShapeModel general: *this before the image, control 6 transcoded, 7 plain", vop::kFindShapeModel, {},
       [&] { model.FindShapeModel(image, -0.5, 1.0, 0.5, 1, 0.5, t, t, 0.9, &r0, &r1, &r2, &r3); },
       Call(vop::kFindShapeModel, {kThis, {Step::StoreIconic, 1}, {Step::StoreSingle, 1, 2}, {Step::StoreSingle, 2, 2},
                  {Step::StoreSingle, 3, 2}, {Step::StoreSingle, 4, 1}, {Step::StoreSingle, 5, 2},
                  {Step::StoreEnc, 6, 1}, {Step::StoreTuple, 7}, {Step::StoreSingle, 8, 2}, {Step::InitOutp, 0},
                  {Step::InitOutp, 1}, {Step::InitOutp, 2}, {Step::InitOutp, 3}, {Step::Call},
                  {Step::LoadTuple, 0}, {Step::LoadTuple, 1}, {Step::LoadTuple, 2}, {Step::LoadTuple, 3}})},
      {"FindShapeModels static: the image first, the array as one tuple at 0, control 6 transcoded", vop::kFindShapeModels, {},
       [&] { VShapeModel::FindShapeModels(image, three, t, t, t, t, t, t, t, t, &r0, &r1, &r2, &r3, &r4); },
       Call(vop::kFindShapeModels, {{Step::StoreIconic, 1}, {Step::StoreTuple, 0}, {Step::StoreTuple, 1}, {Step::StoreTuple, 2},
                  {Step::StoreTuple, 3}, {Step::StoreTuple, 4}, {Step::StoreTuple, 5}, {Step::StoreEnc, 6, 1},
                  {Step::StoreTuple, 7}, {Step::StoreTuple, 8}, {Step::InitOutp, 0}, {Step::InitOutp, 1},
                  {Step::InitOutp, 2}, {Step::InitOutp, 3}, {Step::InitOutp, 4}, {Step::Call}, {Step::LoadTuple, 0},
                  {Step::LoadTuple, 1}, {Step::LoadTuple, 2}, {Step::LoadTuple, 3}, {Step::LoadTuple, 4}})},
      {"FindShapeModels wide on one model: *this as the one model, the string wide, five tuples", vop::kFindShapeModels, {},
       [&] { model.FindShapeModels(image, -0.5, 1.0, 0.5, 1, 0.5, L"least_squares", 0, 0.9, &r0, &r1, &r2, &r3, &r4); },
       Call(vop::kFindShapeModels, {kThis, {Step::StoreIconic, 1}, {Step::StoreSingle, 1, 2}, {Step::StoreSingle, 2, 2},
                  {Step::StoreSingle, 3, 2}, {Step::StoreSingle, 4, 1}, {Step::StoreSingle, 5, 2}, {Step::StoreWide, 6},
                  {Step::StoreSingle, 7, 1}, {Step::StoreSingle, 8, 2}, {Step::InitOutp, 0}, {Step::InitOutp, 1},
                  {Step::InitOutp, 2}, {Step::InitOutp, 3}, {Step::InitOutp, 4}, {Step::Call}, {Step::LoadTuple, 0},
                  {Step::LoadTuple, 1}, {Step::LoadTuple, 2}, {Step::LoadTuple, 3}, {Step::LoadTuple, 4}})},
  };
  RunCases(cases);
  EXPECT_TRUE(model.IsInitialized());
  EXPECT_TRUE(model == held) << "the refused load left the model loaded before";
}

TEST(MatchingSequences, DeformableModelDepartures) {
  VDeformableModel model;
  VDeformableModelArray none;
  VImage image = Fresh<VImage>(), image2 = Fresh<VImage>();
  VXLDCont contours = Fresh<VXLDCont>();
  VTuple t(Vlong{1}), r0, r1;
  VCamPar cam;
  VPose pose;
  VHomMat2D matrix{VTuple()};  // no identity call: the bundled core does not compute it
  const Value dfm = Value::H("deformable_model");
  // The store steps of the contour block in the wide form from control input `first` on: 0 an
  // integer, 1 and 2 raw, 3 and 4 reals, 5 raw, 6 and 7 reals, 8 raw, 9 a real, 10 and 11 wide, 12
  // an integer, 13 and 14 raw.
  auto wideBlock = [](int first) {
    std::vector<Step> s = {{Step::StoreSingle, first, 1},     {Step::StoreTuple, first + 1},
                           {Step::StoreTuple, first + 2},     {Step::StoreSingle, first + 3, 2},
                           {Step::StoreSingle, first + 4, 2}, {Step::StoreTuple, first + 5},
                           {Step::StoreSingle, first + 6, 2}, {Step::StoreSingle, first + 7, 2},
                           {Step::StoreTuple, first + 8},     {Step::StoreSingle, first + 9, 2},
                           {Step::StoreWide, first + 10},     {Step::StoreWide, first + 11},
                           {Step::StoreSingle, first + 12, 1}, {Step::StoreTuple, first + 13},
                           {Step::StoreTuple, first + 14}};
    return s;
  };
  auto withCall = [](int index, std::vector<Step> head, const std::vector<Step>& block) {
    head.insert(head.begin(), Step{Step::Create, index});
    head.insert(head.end(), block.begin(), block.end());
    head.push_back(Step{Step::InitOutp, 0});
    head.push_back(Step{Step::Call});
    return head;
  };
  const std::vector<Case> cases = {
      {"CreateLocalDeformableModelXld wide: 10 and 11 wide, 13 and 14 raw, 1, 2, 5, 8 raw tuples", vop::kCreateLocalDeformableModelXld, {{dfm}},
       [&] { model.CreateLocalDeformableModelXld(contours, 4, t, t, 0.1, 0.9, t, 0.9, 1.1, t, 0.1, L"auto",
                                                 L"ignore_local_polarity", 5, t, t); },
       Loaded(withCall(vop::kCreateLocalDeformableModelXld, {{Step::StoreIconic, 1}}, wideBlock(0)))},
      {"VXLDCont::CreatePlanarUncalibDeformableModelXld scalar: 'auto' as the angle start, the angle "
       "extent and the largest scales tuples, the steps and smallest scales reals, 10, 11, 13, 14 transcoded",
       vop::kCreatePlanarUncalibDeformableModelXld, {{dfm}},
       [&] {
         VDeformableModel made = contours.CreatePlanarUncalibDeformableModelXld(
             4, VTuple("auto"), VTuple("auto"), 0.1, 0.9, VTuple("auto"), 0.1, 0.9, VTuple(1.1), 0.1, "none",
             "ignore_local_polarity", 5, t, t);
         EXPECT_TRUE(made.IsInitialized());
       },
       Loaded({{Step::Create, vop::kCreatePlanarUncalibDeformableModelXld}, {Step::StoreIconic, 1},
               {Step::StoreSingle, 0, 1}, {Step::StoreTuple, 1}, {Step::StoreTuple, 2}, {Step::StoreSingle, 3, 2},
               {Step::StoreSingle, 4, 2}, {Step::StoreTuple, 5}, {Step::StoreSingle, 6, 2},
               {Step::StoreSingle, 7, 2}, {Step::StoreTuple, 8}, {Step::StoreSingle, 9, 2}, {Step::StoreEnc, 10, 1},
               {Step::StoreEnc, 11, 1}, {Step::StoreSingle, 12, 1}, {Step::StoreEnc, 13, 1},
               {Step::StoreEnc, 14, 1}, {Step::InitOutp, 0}, {Step::Call}})},
      {"VXLDCont::CreateLocalDeformableModelXld general: the smallest scales and the metric single values, "
       "every other parameter a tuple",
       vop::kCreateLocalDeformableModelXld, {{dfm}},
       [&] {
         VDeformableModel made = contours.CreateLocalDeformableModelXld(t, t, t, t, 0.9, t, t, 0.9, t, t, t,
                                                                         VString("use_polarity"), 5, t, t);
         EXPECT_TRUE(made.IsInitialized());
       },
       Loaded({{Step::Create, vop::kCreateLocalDeformableModelXld}, {Step::StoreIconic, 1}, {Step::StoreEnc, 0, 1},
               {Step::StoreTuple, 1}, {Step::StoreTuple, 2}, {Step::StoreEnc, 3, 1}, {Step::StoreSingle, 4, 2},
               {Step::StoreTuple, 5}, {Step::StoreEnc, 6, 1}, {Step::StoreSingle, 7, 2}, {Step::StoreTuple, 8},
               {Step::StoreEnc, 9, 1}, {Step::StoreEnc, 10, 1}, {Step::StoreEnc, 11, 1}, {Step::StoreSingle, 12, 1},
               {Step::StoreEnc, 13, 1}, {Step::StoreEnc, 14, 1}, {Step::InitOutp, 0}, {Step::Call}})},
      {"VDeformableModel(contours, camera, pose, ...) wide: the camera parameters and pose plain, the "
       "block from control input 2 (12 and 13 wide, 15 and 16 raw)",
       vop::kCreatePlanarCalibDeformableModelXld, {{dfm}},
       [&] {
         VDeformableModel made(contours, cam, pose, 4, t, t, 0.1, 0.9, t, 0.9, 1.1, t, 0.1, L"auto",
                               L"ignore_local_polarity", 5, t, t);
         EXPECT_TRUE(made.IsInitialized());
       },
       Loaded(withCall(vop::kCreatePlanarCalibDeformableModelXld, {{Step::StoreIconic, 1}, {Step::StoreTuple, 0}, {Step::StoreTuple, 1}}, wideBlock(2)))},
      {"CreatePlanarCalibDeformableModel general: the camera parameters plain where the operator transcodes",
       vop::kCreatePlanarCalibDeformableModel, {{dfm}},
       [&] { model.CreatePlanarCalibDeformableModel(image, cam, pose, t, t, t, t, 0.9, t, t, 1.1, t, t, t,
                                                    VString("use_polarity"), t, t, t, t); },
       {{Step::Create, vop::kCreatePlanarCalibDeformableModel}, {Step::StoreIconic, 1}, {Step::StoreTuple, 0}, {Step::StoreTuple, 1},
        {Step::StoreEnc, 2, 1}, {Step::StoreTuple, 3}, {Step::StoreTuple, 4}, {Step::StoreEnc, 5, 1},
        {Step::StoreSingle, 6, 2}, {Step::StoreTuple, 7}, {Step::StoreEnc, 8, 1}, {Step::StoreSingle, 9, 2},
        {Step::StoreTuple, 10}, {Step::StoreEnc, 11, 1}, {Step::StoreEnc, 12, 1}, {Step::StoreEnc, 13, 1},
        {Step::StoreEnc, 14, 1}, {Step::StoreEnc, 15, 1}, {Step::StoreEnc, 16, 1}, {Step::StoreEnc, 17, 1},
        {Step::InitOutp, 0}, {Step::Call}, {Step::LoadSingle, 0}, {Step::Delete, 0, 2}}},
      {"CreatePlanarCalibDeformableModel wide: 12 and 13 wide; 14, 16 and 17 raw; 15 an integer", vop::kCreatePlanarCalibDeformableModel, {{dfm}},
       [&] { model.CreatePlanarCalibDeformableModel(image, cam, pose, 4, t, t, 0.1, 0.9, t, 0.9, 1.1, t, 0.1,
                                                    L"auto", L"use_polarity", t, 5, t, t); },
       {{Step::Create, vop::kCreatePlanarCalibDeformableModel}, {Step::StoreIconic, 1}, {Step::StoreTuple, 0}, {Step::StoreTuple, 1},
        {Step::StoreSingle, 2, 1}, {Step::StoreTuple, 3}, {Step::StoreTuple, 4}, {Step::StoreSingle, 5, 2},
        {Step::StoreSingle, 6, 2}, {Step::StoreTuple, 7}, {Step::StoreSingle, 8, 2}, {Step::StoreSingle, 9, 2},
        {Step::StoreTuple, 10}, {Step::StoreSingle, 11, 2}, {Step::StoreWide, 12}, {Step::StoreWide, 13},
        {Step::StoreTuple, 14}, {Step::StoreSingle, 15, 1}, {Step::StoreTuple, 16}, {Step::StoreTuple, 17},
        {Step::InitOutp, 0}, {Step::Call}, {Step::LoadSingle, 0}, {Step::Delete, 0, 2}}},
      {"ReadDeformableModel wide: the file name wide", vop::kReadDeformableModel, {{dfm}}, [&] { model.ReadDeformableModel(L"m.dfm"); },
       Call(vop::kReadDeformableModel, {{Step::StoreWide, 0}, {Step::InitOutp, 0}, {Step::Call}, {Step::LoadSingle, 0}})},
      {"ClearDeformableModel static: the array as one tuple at control input 0", vop::kClearDeformableModel, {},
       [&] { VDeformableModel::ClearDeformableModel(none); },
       Call(vop::kClearDeformableModel, {{Step::StoreTuple, 0}, {Step::Call}})},
      {"ClearDeformableModel const: *this as the handle", vop::kClearDeformableModel, {}, [&] { model.ClearDeformableModel(); },
       Call(vop::kClearDeformableModel, {kThis, {Step::Call}})},
      {"GetDeformableModelParams wide: the name wide, the values still with the interface encoding", vop::kGetDeformableModelParams,
       {{Value::S("x")}}, [&] { r0 = model.GetDeformableModelParams(L"angle_start"); },
       Call(vop::kGetDeformableModelParams, {kThis, {Step::StoreWide, 1}, {Step::InitOutp, 0}, {Step::Call}, {Step::LoadEnc, 0}})},
      {"SetLocalDeformableModelMetric wide: both images, the string wide", vop::kSetLocalDeformableModelMetric, {},
       [&] { model.SetLocalDeformableModelMetric(image, image2, L"use_polarity"); },
       Call(vop::kSetLocalDeformableModelMetric, {kThis, {Step::StoreIconic, 1}, {Step::StoreIconic, 2}, {Step::StoreWide, 1}, {Step::Call}})},
      {"SetPlanarCalibDeformableModelMetric wide: the pose plain, the string wide", vop::kSetPlanarCalibDeformableModelMetric, {},
       [&] { model.SetPlanarCalibDeformableModelMetric(image, pose, L"use_polarity"); },
       Call(vop::kSetPlanarCalibDeformableModelMetric, {kThis, {Step::StoreIconic, 1}, {Step::StoreTuple, 1}, {Step::StoreWide, 2}, {Step::Call}})},
      {"FindPlanarUncalibDeformableModel scalar: the matrix built by VHomMat2D() after the call, one "
       "identity call nested before the load",
       vop::kFindPlanarUncalibDeformableModel, {Reals(9), Reals(1)},
       [&] { matrix = model.FindPlanarUncalibDeformableModel(image, 0, 1, 1, 1, 1, 1, 1, 0, 0.5, Vlong{1}, 0.5, t, t, &r1); },
       [&] {
         std::vector<Step> s = {{Step::Create, vop::kFindPlanarUncalibDeformableModel}, kThis, {Step::StoreIconic, 1}};
         for (int i = 1; i <= 7; ++i) s.push_back({Step::StoreSingle, i, 2});
         const std::vector<Step> rest = {{Step::StoreSingle, 8, 1}, {Step::StoreSingle, 9, 2},
                                         {Step::StoreSingle, 10, 1}, {Step::StoreSingle, 11, 2},
                                         {Step::StoreEnc, 12, 1}, {Step::StoreEnc, 13, 1}, {Step::InitOutp, 0},
                                         {Step::InitOutp, 1}, {Step::Call}};
         s.insert(s.end(), rest.begin(), rest.end());
         const std::vector<Step> id = Identity();
         s.insert(s.end(), id.begin(), id.end());
         s.push_back({Step::LoadTuple, 0});
         s.push_back({Step::LoadTuple, 1});
         s.push_back({Step::Delete, 0, 2});
         return s;
       }()},
  };
  RunCases(cases);
}

TEST(MatchingSequences, TemplateNccAndDescriptorMembers) {
  VTemplate tpl;
  VNCCModel ncc;
  VNCCModelArray models;
  VDescriptorModel desc;
  VDescriptorModelArray none;
  VImage image = Fresh<VImage>();
  VTuple t(Vlong{1}), r0, r1, r2, r3, r4;
  double d[4] = {};
  VString metric;
  const std::vector<Case> cases = {
      {"VTemplate(image, ...) wide: both strings wide", vop::kCreateTemplateRot, {{Value::H("template")}},
       [&] { EXPECT_TRUE(VTemplate(image, 4, -0.5, 1.0, 0.1, L"sort", L"original").IsInitialized()); },
       {{Step::Create, vop::kCreateTemplateRot}, {Step::StoreIconic, 1}, {Step::StoreSingle, 0, 1}, {Step::StoreSingle, 1, 2},
        {Step::StoreSingle, 2, 2}, {Step::StoreSingle, 3, 2}, {Step::StoreWide, 4}, {Step::StoreWide, 5},
        {Step::InitOutp, 0}, {Step::Call}, {Step::LoadSingle, 0}, {Step::Delete, 0, 2}}},
      {"FastMatchMg general: the tuple raw; the region answered", vop::kFastMatchMg, {},
       [&] { VRegion found = tpl.FastMatchMg(image, 20.0, t); },
       Call(vop::kFastMatchMg, {kThis, {Step::StoreIconic, 1}, {Step::StoreSingle, 1, 2}, {Step::StoreTuple, 2},
                   {Step::InitOutp, 1}, {Step::Call}, {Step::LoadIconic, 1}})},
      {"BestMatchMg general: the tuple at 4 transcoded, three reals answered in the general form too", vop::kBestMatchMg,
       {Reals(1), Reals(1), Reals(1)}, [&] { tpl.BestMatchMg(image, 20.0, VString("false"), 4, t, &d[0], &d[1], &d[2]); },
       Call(vop::kBestMatchMg, {kThis, {Step::StoreIconic, 1}, {Step::StoreSingle, 1, 2}, {Step::StoreEnc, 2, 1},
                   {Step::StoreSingle, 3, 1}, {Step::StoreEnc, 4, 1}, {Step::InitOutp, 0}, {Step::InitOutp, 1},
                   {Step::InitOutp, 2}, {Step::Call}, {Step::LoadSingle, 0}, {Step::LoadSingle, 1},
                   {Step::LoadSingle, 2}})},
      {"BestMatch scalar: an empty output is 7001", vop::kBestMatch, {},
       [&] { tpl.BestMatch(image, 20.0, "false", &d[0], &d[1], &d[2]); },
       {{Step::Create, vop::kBestMatch}, kThis, {Step::StoreIconic, 1}, {Step::StoreSingle, 1, 2}, {Step::StoreEnc, 2, 1},
        {Step::InitOutp, 0}, {Step::InitOutp, 1}, {Step::InitOutp, 2}, {Step::Call}},
       "best_match 7001"},
      {"DetermineNccModelParams static wide: no model; both strings wide; the names with the encoding",
       vop::kDetermineNccModelParams, {{Value::S("num_levels")}, {Value::L(4)}},
       [&] { r0 = VNCCModel::DetermineNccModelParams(image, 4, -0.5, 1.0, L"use_polarity", L"all", &r1); },
       Call(vop::kDetermineNccModelParams, {{Step::StoreIconic, 1}, {Step::StoreSingle, 0, 1}, {Step::StoreSingle, 1, 2},
                  {Step::StoreSingle, 2, 2}, {Step::StoreWide, 3}, {Step::StoreWide, 4}, {Step::InitOutp, 0},
                  {Step::InitOutp, 1}, {Step::Call}, {Step::LoadEnc, 0}, {Step::LoadTuple, 1}})},
      {"GetNccModelParams: output 0 returned, the metric one string", vop::kGetNccModelParams,
       {{Value::L(4)}, Reals(1), Reals(1), Reals(1), {Value::S("use_polarity")}},
       [&] { EXPECT_EQ(4, ncc.GetNccModelParams(&d[0], &d[1], &d[2], &metric)); },
       Call(vop::kGetNccModelParams, {kThis, {Step::InitOutp, 0}, {Step::InitOutp, 1}, {Step::InitOutp, 2}, {Step::InitOutp, 3},
                  {Step::InitOutp, 4}, {Step::Call}, {Step::LoadSingle, 0}, {Step::LoadSingle, 1},
                  {Step::LoadSingle, 2}, {Step::LoadSingle, 3}, {Step::LoadString, 4}})},
      {"FindNccModels static: the models as one tuple, control 6 transcoded", vop::kFindNccModels, {},
       [&] { VNCCModel::FindNccModels(image, models, t, t, t, t, t, t, t, &r0, &r1, &r2, &r3, &r4); },
       Call(vop::kFindNccModels, {{Step::StoreIconic, 1}, {Step::StoreTuple, 0}, {Step::StoreTuple, 1}, {Step::StoreTuple, 2},
                   {Step::StoreTuple, 3}, {Step::StoreTuple, 4}, {Step::StoreTuple, 5}, {Step::StoreEnc, 6, 1},
                   {Step::StoreTuple, 7}, {Step::InitOutp, 0}, {Step::InitOutp, 1}, {Step::InitOutp, 2},
                   {Step::InitOutp, 3}, {Step::InitOutp, 4}, {Step::Call}, {Step::LoadTuple, 0},
                   {Step::LoadTuple, 1}, {Step::LoadTuple, 2}, {Step::LoadTuple, 3}, {Step::LoadTuple, 4}})},
      {"CreateUncalibDescriptorModel wide: the detector wide, the four tuples raw, the model into *this", vop::kCreateUncalibDescriptorModel,
       {{Value::H("descriptor_model")}},
       [&] { desc.CreateUncalibDescriptorModel(image, L"harris", t, t, t, t, 42); },
       {{Step::Create, vop::kCreateUncalibDescriptorModel}, {Step::StoreIconic, 1}, {Step::StoreWide, 0}, {Step::StoreTuple, 1},
        {Step::StoreTuple, 2}, {Step::StoreTuple, 3}, {Step::StoreTuple, 4}, {Step::StoreSingle, 5, 1},
        {Step::InitOutp, 0}, {Step::Call}, {Step::LoadSingle, 0}, {Step::Delete, 0, 2}}},
      {"GetDescriptorModelParams: the detector type and all four tuples with the encoding", vop::kGetDescriptorModelParams,
       {{Value::S("harris")}, {Value::S("a")}, Reals(1), {Value::S("b")}, Reals(1)},
       [&] { metric = desc.GetDescriptorModelParams(&r0, &r1, &r2, &r3); },
       Call(vop::kGetDescriptorModelParams, {kThis, {Step::InitOutp, 0}, {Step::InitOutp, 1}, {Step::InitOutp, 2}, {Step::InitOutp, 3},
                  {Step::InitOutp, 4}, {Step::Call}, {Step::LoadString, 0}, {Step::LoadEnc, 1}, {Step::LoadEnc, 2},
                  {Step::LoadEnc, 3}, {Step::LoadEnc, 4}})},
      {"ClearDescriptorModel static over an empty array: an empty tuple at 0", vop::kClearDescriptorModel, {},
       [&] { VDescriptorModel::ClearDescriptorModel(none); }, Call(vop::kClearDescriptorModel, {{Step::StoreTuple, 0}, {Step::Call}})},
  };
  RunCases(cases);
}

TEST(MatchingSequences, ComponentAnd3DAndSurfaceMembers) {
  VComponentTraining training;
  VComponentModel component;
  VShapeModel3D model3d;
  VSurfaceModel surface;
  VSurfaceMatchingResult result;
  VSurfaceMatchingResultArray results;
  VObjectModel3D object{VHandle()};
  VImage image = Fresh<VImage>(), image2 = Fresh<VImage>();
  VRegion region = Fresh<VRegion>(), out;
  VTuple t(Vlong{1}), r0, r1, r2;
  VCamPar cam;
  VPose pose;
  const std::vector<Case> cases = {
      {"TrainModelComponents: control output 0 (into *this) prepared and loaded before iconic output 1", vop::kTrainModelComponents,
       {{Value::H("component_training")}},
       [&] { out = training.TrainModelComponents(image, region, image2, 1, 2, 3, 0.5, 1, 2, 0.5, "speed",
                                                 "rigidity", 0.1, 0.2); },
       {{Step::Create, vop::kTrainModelComponents}, {Step::StoreIconic, 1}, {Step::StoreIconic, 2}, {Step::StoreIconic, 3},
        {Step::StoreSingle, 0, 1}, {Step::StoreSingle, 1, 1}, {Step::StoreSingle, 2, 1}, {Step::StoreSingle, 3, 2},
        {Step::StoreSingle, 4, 1}, {Step::StoreSingle, 5, 1}, {Step::StoreSingle, 6, 2}, {Step::StoreEnc, 7, 1},
        {Step::StoreEnc, 8, 1}, {Step::StoreSingle, 9, 2}, {Step::StoreSingle, 10, 2}, {Step::InitOutp, 0},
        {Step::InitOutp, 1}, {Step::Call}, {Step::LoadSingle, 0}, {Step::LoadIconic, 1}, {Step::Delete, 0, 2}}},
      {"GetComponentRelations general: the region first, then seven tuples", vop::kGetComponentRelations, {},
       [&] { out = training.GetComponentRelations(0, t, &r0, &r1, &r2, &r0, &r1, &r2, &r0); },
       Call(vop::kGetComponentRelations, {kThis, {Step::StoreSingle, 1, 1}, {Step::StoreEnc, 2, 1}, {Step::InitOutp, 1},
                   {Step::InitOutp, 0}, {Step::InitOutp, 1}, {Step::InitOutp, 2}, {Step::InitOutp, 3},
                   {Step::InitOutp, 4}, {Step::InitOutp, 5}, {Step::InitOutp, 6}, {Step::Call},
                   {Step::LoadIconic, 1}, {Step::LoadTuple, 0}, {Step::LoadTuple, 1}, {Step::LoadTuple, 2},
                   {Step::LoadTuple, 3}, {Step::LoadTuple, 4}, {Step::LoadTuple, 5}, {Step::LoadTuple, 6}})},
      {"VComponentModel(training, ...) scalar: the training result a handle at 0, stores of 1 to 9; the model "
       "and then the rank loaded",
       vop::kCreateTrainedComponentModel, {{Value::H("component_model")}, {Value::L(2)}},
       [&] {
         Vlong rank = 0;
         VComponentModel made(training, -0.5, 1.0, 10, 0.5, 4, 0.1, "none", "use_polarity", "false", &rank);
         EXPECT_TRUE(made.IsInitialized());
         EXPECT_EQ(2, rank);
       },
       {{Step::Create, vop::kCreateTrainedComponentModel}, {Step::StoreSingle, 0, 16}, {Step::StoreSingle, 1, 2}, {Step::StoreSingle, 2, 2},
        {Step::StoreSingle, 3, 1}, {Step::StoreSingle, 4, 2}, {Step::StoreSingle, 5, 1}, {Step::StoreSingle, 6, 2},
        {Step::StoreEnc, 7, 1}, {Step::StoreEnc, 8, 1}, {Step::StoreEnc, 9, 1}, {Step::InitOutp, 0},
        {Step::InitOutp, 1}, {Step::Call}, {Step::LoadSingle, 0}, {Step::LoadSingle, 1}, {Step::Delete, 0, 2}}},
      {"ProjectShapeModel3d wide: camera parameters and pose plain, the string wide", vop::kProjectShapeModel3d, {},
       [&] { VXLDCont c = model3d.ProjectShapeModel3d(cam, pose, L"true", 0.5); },
       Call(vop::kProjectShapeModel3d, {kThis, {Step::StoreTuple, 1}, {Step::StoreTuple, 2}, {Step::StoreWide, 3},
                   {Step::StoreSingle, 4, 2}, {Step::InitOutp, 1}, {Step::Call}, {Step::LoadIconic, 1}})},
      {"SetSurfaceModelParam scalar: the name transcoded, the value a real in place", vop::kSetSurfaceModelParam, {},
       [&] { surface.SetSurfaceModelParam("pose_restriction_max_angle_diff", 0.5); },
       Call(vop::kSetSurfaceModelParam, {kThis, {Step::StoreEnc, 1, 1}, {Step::StoreSingle, 2, 2}, {Step::Call}})},
      {"FindSurfaceModel static general: model and object model handles, the result array emptied", vop::kFindSurfaceModel, {},
       [&] { VPoseArray poses = VSurfaceMatchingResult::FindSurfaceModel(surface, object, 0.05, 0.2, t, "false",
                                                                         t, t, &r1, &results); },
       Call(vop::kFindSurfaceModel, {{Step::StoreSingle, 0, 16}, {Step::StoreSingle, 1, 16}, {Step::StoreSingle, 2, 2},
                   {Step::StoreSingle, 3, 2}, {Step::StoreTuple, 4}, {Step::StoreEnc, 5, 1}, {Step::StoreEnc, 6, 1},
                   {Step::StoreEnc, 7, 1}, {Step::InitOutp, 0}, {Step::InitOutp, 1}, {Step::InitOutp, 2},
                   {Step::Call}, {Step::LoadTuple, 0}, {Step::LoadTuple, 1}, {Step::LoadTuple, 2}})},
      {"RefineSurfaceModelPoseImage wide into *this: output 2 prepared and loaded first, the tuples raw",
       vop::kRefineSurfaceModelPoseImage, {Reals(7), Reals(1), {Value::H("surface_matching_result")}},
       [&] { VPose p = result.RefineSurfaceModelPoseImage(image, surface, object, pose, 0.5, L"true", t, t, &r1); },
       {{Step::Create, vop::kRefineSurfaceModelPoseImage}, {Step::StoreIconic, 1}, {Step::StoreSingle, 0, 16}, {Step::StoreSingle, 1, 16},
        {Step::StoreTuple, 2}, {Step::StoreSingle, 3, 2}, {Step::StoreWide, 4}, {Step::StoreTuple, 5},
        {Step::StoreTuple, 6}, {Step::InitOutp, 2}, {Step::InitOutp, 0}, {Step::InitOutp, 1}, {Step::Call},
        {Step::LoadSingle, 2}, {Step::LoadTuple, 0}, {Step::LoadTuple, 1}, {Step::Delete, 0, 2}}},
  };
  RunCases(cases);
  EXPECT_TRUE(training.IsInitialized());
  EXPECT_TRUE(result.IsInitialized());
}

// A member whose matrix result runs hom_mat2d_identity after its own CallProcedure: when that nested
// call fails, the member's own instance is ended too and no half-built result stays alive (the test
// frame checks the core's counters after every test).
TEST(MatchingSequences, AFailedNestedCreateEndsTheOuterCallAndLeavesNoResult) {
  VDeformableModel model;
  VDescriptorModel desc;
  VImage image = Fresh<VImage>();
  VTuple t(Vlong{1}), r1;
  double score = 0;
  struct Nested {
    const char* what;
    int index;
    std::function<void()> call;
    const char* error;  // the scalar form passes the nested failure on; the array load names its own operator
  };
  const std::vector<Nested> cases = {
      {"FindPlanarUncalibDeformableModel scalar", vop::kFindPlanarUncalibDeformableModel,
       [&] { model.FindPlanarUncalibDeformableModel(image, 0, 1, 1, 1, 1, 1, 1, 0, 0.5, Vlong{1}, 0.5, t, t, &r1); },
       "hom_mat2d_identity 5001"},
      {"FindPlanarUncalibDeformableModel general (one element per 9 values)", vop::kFindPlanarUncalibDeformableModel,
       [&] { model.FindPlanarUncalibDeformableModel(image, 0, 1, 1, 1, 1, 1, 1, 0, 0.5, t, 0.5, t, t, &r1); },
       "find_planar_uncalib_deformable_model 5001"},
      {"FindUncalibDescriptorModel scalar", vop::kFindUncalibDescriptorModel,
       [&] { desc.FindUncalibDescriptorModel(image, t, t, t, t, 0.5, 4, "num_points", &score); },
       "hom_mat2d_identity 5001"},
  };
  for (const Nested& c : cases) {
    RecordedCall r = RecordCall(c.index, {Reals(18), Reals(1)}, c.call, [] {
      Script failing;
      failing.call = 5001;
      vcore_test::script(kIdentity, failing);
    });
    EXPECT_EQ(c.error, r.error) << c.what;
    // The nested instance and then the member's own are deleted, both before the exception leaves.
    ASSERT_GE(r.steps.size(), 2u) << c.what;
    const Step& nested = r.steps[r.steps.size() - 2];
    const Step& outer = r.steps.back();
    EXPECT_EQ(Step::Delete, nested.kind) << c.what;
    EXPECT_EQ(5001, nested.detail) << c.what;
    EXPECT_EQ(Step::Delete, outer.kind) << c.what;
    EXPECT_EQ(0L, vcore_test::counters().instances) << c.what;
  }
  vcore_test::unscript_all();
}

}  // namespace
