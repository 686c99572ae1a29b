// The call sequences of VWindow and VDrawingObject members as the class descriptions spell them out,
// typed by hand (not from the registry), so that a wrong member row or parameter description shows
// up here: the window as control input 0, how every input travels (in place, tuple, transcoded,
// wide, as a handle, a pointer as a one-value integer), the returned output and the loads, the
// members that depart from their global function, and the constructors.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "operator_ids.h"
#include "VeskarLib/VCamPar.h"
#include "VeskarLib/VDrawingObject.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VImage.h"
#include "VeskarLib/VPose.h"
#include "VeskarLib/VRegion.h"
#include "VeskarLib/VWindow.h"
#include "VeskarLib/VXLDCont.h"
#include "veskarcore/veskarcore_testctl.h"
#include "../support/recorded_call.h"

using namespace VeskarLib;
using recorded_call::Tool;
using vcore_test::Step;
using vcore_test::Value;

namespace {

using sequence_cases::Call;
using sequence_cases::Case;

using recorded_call::Fresh;

const Step kWindow{Step::StoreSingle, 0, 16};  // the window (or drawing object) as control input 0

std::vector<Value> Ints(int n) { return std::vector<Value>(static_cast<size_t>(n), Value::L(3)); }
std::vector<Value> Reals(int n) { return std::vector<Value>(static_cast<size_t>(n), Value::D(1.5)); }

TEST(WindowSequences, OpeningManagingAndDumping) {
  VWindow w = Tool<VWindow>("window"), other = Tool<VWindow>("window");
  VTuple t(Vlong{1}), r0, r1, r2, r3;
  Vlong l[4] = {};
  void* display = nullptr;
  VString type;
  const std::vector<Case> cases = {
      {"GetOsWindowHandle: output 0 answered, output 1 through the pointer", vop::kGetOsWindowHandle, {{Value::L(77)}, {Value::L(88)}},
       [&] {
         EXPECT_EQ(reinterpret_cast<void*>(77), w.GetOsWindowHandle(&display));
         EXPECT_EQ(reinterpret_cast<void*>(88), display);
       },
       Call(vop::kGetOsWindowHandle, {kWindow, {Step::InitOutp, 0}, {Step::InitOutp, 1}, {Step::Call}, {Step::LoadSingle, 0},
                   {Step::LoadSingle, 1}})},
      {"SetContentUpdateCallback with two null pointers: the integers 0 and 0", vop::kSetContentUpdateCallback, {},
       [&] { w.SetContentUpdateCallback(nullptr, static_cast<void*>(nullptr)); },
       Call(vop::kSetContentUpdateCallback, {kWindow, {Step::StoreSingle, 1, 1}, {Step::StoreSingle, 2, 1}, {Step::Call}})},
      {"SetContentUpdateCallback general: the context tuple as it is", vop::kSetContentUpdateCallback, {},
       [&] { w.SetContentUpdateCallback(nullptr, t); },
       Call(vop::kSetContentUpdateCallback, {kWindow, {Step::StoreSingle, 1, 1}, {Step::StoreTuple, 2}, {Step::Call}})},
      {"GetWindowType: the window stored as a handle (its global function transcodes it), the type decoded",
       vop::kGetWindowType, {{Value::S("pixmap")}}, [&] { type = w.GetWindowType(); },
       Call(vop::kGetWindowType, {kWindow, {Step::InitOutp, 0}, {Step::Call}, {Step::LoadString, 0}})},
      {"CloseWindow of an empty array: an empty tuple at control input 0", vop::kCloseWindow, {},
       [&] { VWindow::CloseWindow(VWindowArray()); }, Call(vop::kCloseWindow, {{Step::StoreTuple, 0}, {Step::Call}})},
      {"CloseWindow(): the window only", vop::kCloseWindow, {}, [&] { w.CloseWindow(); }, Call(vop::kCloseWindow, {kWindow, {Step::Call}})},
      {"GetWindowParam wide: the name wide, the value still decoded", vop::kGetWindowParam, {{Value::S("true")}},
       [&] { r0 = w.GetWindowParam(L"flush"); },
       Call(vop::kGetWindowParam, {kWindow, {Step::StoreWide, 1}, {Step::InitOutp, 0}, {Step::Call}, {Step::LoadEnc, 0}})},
      {"SetWindowParam general: the name a string and the value tuple, both transcoded", vop::kSetWindowParam, {},
       [&] { w.SetWindowParam(VString("flush"), t); },
       Call(vop::kSetWindowParam, {kWindow, {Step::StoreEnc, 1, 1}, {Step::StoreEnc, 2, 1}, {Step::Call}})},
      {"CopyRectangle scalar: the other window as a handle at 1, six integers", vop::kCopyRectangle, {},
       [&] { w.CopyRectangle(other, 1, 2, 3, 4, 5, 6); },
       Call(vop::kCopyRectangle, {kWindow, {Step::StoreSingle, 1, 16}, {Step::StoreSingle, 2, 1}, {Step::StoreSingle, 3, 1},
                   {Step::StoreSingle, 4, 1}, {Step::StoreSingle, 5, 1}, {Step::StoreSingle, 6, 1},
                   {Step::StoreSingle, 7, 1}, {Step::Call}})},
      {"GetPart general: four raw tuples", vop::kGetPart, {Ints(1), Ints(1), Ints(1), Ints(1)},
       [&] { w.GetPart(&r0, &r1, &r2, &r3); },
       Call(vop::kGetPart, {kWindow, {Step::InitOutp, 0}, {Step::InitOutp, 1}, {Step::InitOutp, 2}, {Step::InitOutp, 3},
                   {Step::Call}, {Step::LoadTuple, 0}, {Step::LoadTuple, 1}, {Step::LoadTuple, 2},
                   {Step::LoadTuple, 3}})},
      {"GetWindowExtents: four integers", vop::kGetWindowExtents, {Ints(1), Ints(1), Ints(1), Ints(1)},
       [&] { w.GetWindowExtents(&l[0], &l[1], &l[2], &l[3]); },
       Call(vop::kGetWindowExtents, {kWindow, {Step::InitOutp, 0}, {Step::InitOutp, 1}, {Step::InitOutp, 2}, {Step::InitOutp, 3},
                   {Step::Call}, {Step::LoadSingle, 0}, {Step::LoadSingle, 1}, {Step::LoadSingle, 2},
                   {Step::LoadSingle, 3}})},
      {"DumpWindow wide: both texts wide", vop::kDumpWindow, {}, [&] { w.DumpWindow(L"png", L"out"); },
       Call(vop::kDumpWindow, {kWindow, {Step::StoreWide, 1}, {Step::StoreWide, 2}, {Step::Call}})},
      {"DumpWindowImage: the image is iconic output 1", vop::kDumpWindowImage, {}, [&] { VImage image = w.DumpWindowImage(); },
       Call(vop::kDumpWindowImage, {kWindow, {Step::InitOutp, 1}, {Step::Call}, {Step::LoadIconic, 1}})},
  };
  RunSequenceCases(cases);
}

TEST(WindowSequences, DisplayColoursModesAndText) {
  VWindow w = Tool<VWindow>("window");
  VImage image = Fresh<VImage>();
  VTuple t(Vlong{1}), r0, r1, r2;
  Vlong l[3] = {};
  double d[2] = {};
  VString s;
  VCamPar cam;
  VPose pose;
  const std::vector<Case> cases = {
      {"DispCaltab VString: the description and the camera parameters (which name the camera type) "
       "transcoded, the pose a plain tuple, a real", vop::kDispCaltab, {},
       [&] { w.DispCaltab(VString("plate.descr"), cam, pose, 1.0); },
       Call(vop::kDispCaltab, {kWindow, {Step::StoreEnc, 1, 1}, {Step::StoreTuple, 2}, {Step::StoreTuple, 3},
                   {Step::StoreSingle, 4, 2}, {Step::Call}})},
      {"DispCaltab wide: the description wide, the camera parameters plain", vop::kDispCaltab, {},
       [&] { w.DispCaltab(L"plate.descr", cam, pose, 1.0); },
       Call(vop::kDispCaltab, {kWindow, {Step::StoreWide, 1}, {Step::StoreTuple, 2}, {Step::StoreTuple, 3},
                   {Step::StoreSingle, 4, 2}, {Step::Call}})},
      {"UnprojectCoordinates general: outputs 0 and 1 single integers, 2 a raw tuple", vop::kUnprojectCoordinates,
       {Ints(1), Ints(1), Ints(3)}, [&] { w.UnprojectCoordinates(image, t, t, &l[0], &l[1], &r0); },
       Call(vop::kUnprojectCoordinates, {kWindow, {Step::StoreIconic, 1}, {Step::StoreTuple, 1}, {Step::StoreTuple, 2},
                   {Step::InitOutp, 0}, {Step::InitOutp, 1}, {Step::InitOutp, 2}, {Step::Call},
                   {Step::LoadSingle, 0}, {Step::LoadSingle, 1}, {Step::LoadTuple, 2}})},
      {"DispEllipse scalar: two integers, three reals", vop::kDispEllipse, {}, [&] { w.DispEllipse(4, 5, 0.5, 3.0, 2.0); },
       Call(vop::kDispEllipse, {kWindow, {Step::StoreSingle, 1, 1}, {Step::StoreSingle, 2, 1}, {Step::StoreSingle, 3, 2},
                   {Step::StoreSingle, 4, 2}, {Step::StoreSingle, 5, 2}, {Step::Call}})},
      {"DispArc scalar: three reals, two integers", vop::kDispArc, {}, [&] { w.DispArc(4.0, 5.0, 1.0, 2, 3); },
       Call(vop::kDispArc, {kWindow, {Step::StoreSingle, 1, 2}, {Step::StoreSingle, 2, 2}, {Step::StoreSingle, 3, 2},
                   {Step::StoreSingle, 4, 1}, {Step::StoreSingle, 5, 1}, {Step::Call}})},
      {"DispCross general: the size and angle reals also here", vop::kDispCross, {}, [&] { w.DispCross(t, t, 4.0, 0.0); },
       Call(vop::kDispCross, {kWindow, {Step::StoreTuple, 1}, {Step::StoreTuple, 2}, {Step::StoreSingle, 3, 2},
                   {Step::StoreSingle, 4, 2}, {Step::Call}})},
      {"DispPolygon: two raw tuples", vop::kDispPolygon, {}, [&] { w.DispPolygon(t, t); },
       Call(vop::kDispPolygon, {kWindow, {Step::StoreTuple, 1}, {Step::StoreTuple, 2}, {Step::Call}})},
      {"GetHsi: output 0 answered, 1 and 2 through pointers, all raw", vop::kGetHsi, {Ints(1), Ints(1), Ints(1)},
       [&] { r0 = w.GetHsi(&r1, &r2); },
       Call(vop::kGetHsi, {kWindow, {Step::InitOutp, 0}, {Step::InitOutp, 1}, {Step::InitOutp, 2}, {Step::Call},
                   {Step::LoadTuple, 0}, {Step::LoadTuple, 1}, {Step::LoadTuple, 2}})},
      {"QueryColor: decoded", vop::kQueryColor, {{Value::S("red")}}, [&] { r0 = w.QueryColor(); },
       Call(vop::kQueryColor, {kWindow, {Step::InitOutp, 0}, {Step::Call}, {Step::LoadEnc, 0}})},
      {"SetColor wide", vop::kSetColor, {}, [&] { w.SetColor(L"red"); },
       Call(vop::kSetColor, {kWindow, {Step::StoreWide, 1}, {Step::Call}})},
      {"SetColor of an empty tuple: an empty transcoded input", vop::kSetColor, {}, [&] { w.SetColor(VTuple()); },
       Call(vop::kSetColor, {kWindow, {Step::StoreEnc, 1, 1}, {Step::Call}})},
      {"GetLutStyle: output 0 answered as a real, 1 and 2 through pointers", vop::kGetLutStyle, {Reals(1), Reals(1), Reals(1)},
       [&] { EXPECT_EQ(1.5, w.GetLutStyle(&d[0], &d[1])); },
       Call(vop::kGetLutStyle, {kWindow, {Step::InitOutp, 0}, {Step::InitOutp, 1}, {Step::InitOutp, 2}, {Step::Call},
                   {Step::LoadSingle, 0}, {Step::LoadSingle, 1}, {Step::LoadSingle, 2}})},
      {"SetPaint: the tuple transcoded", vop::kSetPaint, {}, [&] { w.SetPaint(t); },
       Call(vop::kSetPaint, {kWindow, {Step::StoreEnc, 1, 1}, {Step::Call}})},
      {"SetLineStyle: the tuple raw", vop::kSetLineStyle, {}, [&] { w.SetLineStyle(t); },
       Call(vop::kSetLineStyle, {kWindow, {Step::StoreTuple, 1}, {Step::Call}})},
      {"GetPaint decoded", vop::kGetPaint, {{Value::S("default")}}, [&] { r0 = w.GetPaint(); },
       Call(vop::kGetPaint, {kWindow, {Step::InitOutp, 0}, {Step::Call}, {Step::LoadEnc, 0}})},
      {"GetLineStyle raw", vop::kGetLineStyle, {Ints(2)}, [&] { r0 = w.GetLineStyle(); },
       Call(vop::kGetLineStyle, {kWindow, {Step::InitOutp, 0}, {Step::Call}, {Step::LoadTuple, 0}})},
      {"SetDraw wide", vop::kSetDraw, {}, [&] { w.SetDraw(L"margin"); },
       Call(vop::kSetDraw, {kWindow, {Step::StoreWide, 1}, {Step::Call}})},
      {"GetIcon: a region from iconic output 1", vop::kGetIcon, {}, [&] { VRegion icon = w.GetIcon(); },
       Call(vop::kGetIcon, {kWindow, {Step::InitOutp, 1}, {Step::Call}, {Step::LoadIconic, 1}})},
      {"DispText wide: the texts wide, the integers in place, the parameter tuples plain", vop::kDispText, {},
       [&] { w.DispText(L"text", L"window", 1, 2, L"red", t, t); },
       Call(vop::kDispText, {kWindow, {Step::StoreWide, 1}, {Step::StoreWide, 2}, {Step::StoreSingle, 3, 1},
                   {Step::StoreSingle, 4, 1}, {Step::StoreWide, 5}, {Step::StoreTuple, 6}, {Step::StoreTuple, 7},
                   {Step::Call}})},
      {"DispText char: the texts and the last two tuples transcoded", vop::kDispText, {},
       [&] { w.DispText("text", "window", 1, 2, "red", t, t); },
       Call(vop::kDispText, {kWindow, {Step::StoreEnc, 1, 1}, {Step::StoreEnc, 2, 1}, {Step::StoreSingle, 3, 1},
                   {Step::StoreSingle, 4, 1}, {Step::StoreEnc, 5, 1}, {Step::StoreEnc, 6, 1}, {Step::StoreEnc, 7, 1},
                   {Step::Call}})},
      {"DispText general: every input transcoded", vop::kDispText, {},
       [&] { w.DispText(t, VString("window"), t, t, t, t, t); },
       Call(vop::kDispText, {kWindow, {Step::StoreEnc, 1, 1}, {Step::StoreEnc, 2, 1}, {Step::StoreEnc, 3, 1},
                   {Step::StoreEnc, 4, 1}, {Step::StoreEnc, 5, 1}, {Step::StoreEnc, 6, 1}, {Step::StoreEnc, 7, 1},
                   {Step::Call}})},
      {"ReadChar: both outputs decoded strings", vop::kReadChar, {{Value::S("a")}, {Value::S("character")}},
       [&] { VString c = w.ReadChar(&s); EXPECT_STREQ("character", s.Text()); },
       Call(vop::kReadChar, {kWindow, {Step::InitOutp, 0}, {Step::InitOutp, 1}, {Step::Call}, {Step::LoadString, 0},
                   {Step::LoadString, 1}})},
      {"GetStringExtents scalar: the text transcoded, output 0 answered as an integer", vop::kGetStringExtents,
       {Ints(1), Ints(1), Ints(1), Ints(1)}, [&] { EXPECT_EQ(3, w.GetStringExtents("abc", &l[0], &l[1], &l[2])); },
       Call(vop::kGetStringExtents, {kWindow, {Step::StoreEnc, 1, 1}, {Step::InitOutp, 0}, {Step::InitOutp, 1}, {Step::InitOutp, 2},
                   {Step::InitOutp, 3}, {Step::Call}, {Step::LoadSingle, 0}, {Step::LoadSingle, 1},
                   {Step::LoadSingle, 2}, {Step::LoadSingle, 3}})},
  };
  RunSequenceCases(cases);
}

TEST(WindowSequences, MouseDrawingObjectsAndInteractiveDrawing) {
  VWindow w = Tool<VWindow>("window");
  VDrawingObject object = Tool<VDrawingObject>("drawing_object");
  VRegion region = Fresh<VRegion>(), mask = Fresh<VRegion>();
  VTuple t(Vlong{1}), r0, r1, r2;
  Vlong l[3] = {};
  double d[5] = {};
  VString answer;
  const std::vector<Case> cases = {
      {"Click: get_mbutton with the window only, three integers read and none handed back", vop::kGetMbutton,
       {Ints(1), Ints(1), Ints(1)}, [&] { w.Click(); },
       Call(vop::kGetMbutton, {kWindow, {Step::InitOutp, 0}, {Step::InitOutp, 1}, {Step::InitOutp, 2}, {Step::Call},
                   {Step::LoadSingle, 0}, {Step::LoadSingle, 1}, {Step::LoadSingle, 2}})},
      {"GetMpositionSubPix: two reals and one integer", vop::kGetMpositionSubPix, {Reals(1), Reals(1), Ints(1)},
       [&] { w.GetMpositionSubPix(&d[0], &d[1], &l[0]); EXPECT_EQ(3, l[0]); },
       Call(vop::kGetMpositionSubPix, {kWindow, {Step::InitOutp, 0}, {Step::InitOutp, 1}, {Step::InitOutp, 2}, {Step::Call},
                   {Step::LoadSingle, 0}, {Step::LoadSingle, 1}, {Step::LoadSingle, 2}})},
      {"SendMouseDownEvent scalar: three integers, the answer decoded", vop::kSendMouseDownEvent, {{Value::S("true")}},
       [&] { answer = w.SendMouseDownEvent(1, 2, 1); },
       Call(vop::kSendMouseDownEvent, {kWindow, {Step::StoreSingle, 1, 1}, {Step::StoreSingle, 2, 1}, {Step::StoreSingle, 3, 1},
                   {Step::InitOutp, 0}, {Step::Call}, {Step::LoadString, 0}})},
      {"SendMouseDownEvent general: two raw tuples and an integer", vop::kSendMouseDownEvent, {{Value::S("true")}},
       [&] { answer = w.SendMouseDownEvent(t, t, 1); },
       Call(vop::kSendMouseDownEvent, {kWindow, {Step::StoreTuple, 1}, {Step::StoreTuple, 2}, {Step::StoreSingle, 3, 1},
                   {Step::InitOutp, 0}, {Step::Call}, {Step::LoadString, 0}})},
      {"VDrawingObject::SendMouseUpEvent: the window at 0, the same passing", vop::kSendMouseUpEvent, {{Value::S("false")}},
       [&] { answer = VDrawingObject::SendMouseUpEvent(w, t, t, 1); },
       Call(vop::kSendMouseUpEvent, {kWindow, {Step::StoreTuple, 1}, {Step::StoreTuple, 2}, {Step::StoreSingle, 3, 1},
                   {Step::InitOutp, 0}, {Step::Call}, {Step::LoadString, 0}})},
      {"AttachDrawingObjectToWindow: window and drawing object as handles", vop::kAttachDrawingObjectToWindow, {},
       [&] { w.AttachDrawingObjectToWindow(object); },
       Call(vop::kAttachDrawingObjectToWindow, {kWindow, {Step::StoreSingle, 1, 16}, {Step::Call}})},
      {"SetMshape wide", vop::kSetMshape, {}, [&] { w.SetMshape(L"arrow"); },
       Call(vop::kSetMshape, {kWindow, {Step::StoreWide, 1}, {Step::Call}})},
      {"QueryMshape decoded", vop::kQueryMshape, {{Value::S("arrow")}}, [&] { r0 = w.QueryMshape(); },
       Call(vop::kQueryMshape, {kWindow, {Step::InitOutp, 0}, {Step::Call}, {Step::LoadEnc, 0}})},
      {"DrawNurbsMod wide: the modes wide, the degree in place, the tuples raw in and out", vop::kDrawNurbsMod,
       {Reals(2), Reals(2), Reals(2)},
       [&] { VXLDCont c = w.DrawNurbsMod(L"true", L"true", L"true", L"true", L"true", 3, t, t, t, &r0, &r1, &r2); },
       Call(vop::kDrawNurbsMod, {kWindow, {Step::StoreWide, 1}, {Step::StoreWide, 2}, {Step::StoreWide, 3}, {Step::StoreWide, 4},
                   {Step::StoreWide, 5}, {Step::StoreSingle, 6, 1}, {Step::StoreTuple, 7}, {Step::StoreTuple, 8},
                   {Step::StoreTuple, 9}, {Step::InitOutp, 1}, {Step::InitOutp, 0}, {Step::InitOutp, 1},
                   {Step::InitOutp, 2}, {Step::Call}, {Step::LoadIconic, 1}, {Step::LoadTuple, 0},
                   {Step::LoadTuple, 1}, {Step::LoadTuple, 2}})},
      {"DrawXld char: the modes transcoded, the contour answered", vop::kDrawXld, {},
       [&] { VXLDCont c = w.DrawXld("true", "true", "true", "true"); },
       Call(vop::kDrawXld, {kWindow, {Step::StoreEnc, 1, 1}, {Step::StoreEnc, 2, 1}, {Step::StoreEnc, 3, 1},
                   {Step::StoreEnc, 4, 1}, {Step::InitOutp, 1}, {Step::Call}, {Step::LoadIconic, 1}})},
      {"DragRegion3: two regions at iconic 1 and 2, two integers", vop::kDragRegion3, {},
       [&] { VRegion moved = w.DragRegion3(region, mask, 1, 2); },
       Call(vop::kDragRegion3, {kWindow, {Step::StoreIconic, 1}, {Step::StoreIconic, 2}, {Step::StoreSingle, 1, 1},
                   {Step::StoreSingle, 2, 1}, {Step::InitOutp, 1}, {Step::Call}, {Step::LoadIconic, 1}})},
      {"DrawRectangle2Mod: five reals in, five reals out", vop::kDrawRectangle2Mod, {Reals(1), Reals(1), Reals(1), Reals(1), Reals(1)},
       [&] { w.DrawRectangle2Mod(1.0, 2.0, 0.5, 3.0, 4.0, &d[0], &d[1], &d[2], &d[3], &d[4]); },
       Call(vop::kDrawRectangle2Mod, {kWindow, {Step::StoreSingle, 1, 2}, {Step::StoreSingle, 2, 2}, {Step::StoreSingle, 3, 2},
                   {Step::StoreSingle, 4, 2}, {Step::StoreSingle, 5, 2}, {Step::InitOutp, 0}, {Step::InitOutp, 1},
                   {Step::InitOutp, 2}, {Step::InitOutp, 3}, {Step::InitOutp, 4}, {Step::Call},
                   {Step::LoadSingle, 0}, {Step::LoadSingle, 1}, {Step::LoadSingle, 2}, {Step::LoadSingle, 3},
                   {Step::LoadSingle, 4}})},
      {"DrawPolygon: a region from iconic output 1", vop::kDrawPolygon, {}, [&] { VRegion p = w.DrawPolygon(); },
       Call(vop::kDrawPolygon, {kWindow, {Step::InitOutp, 1}, {Step::Call}, {Step::LoadIconic, 1}})},
  };
  RunSequenceCases(cases);
}

TEST(WindowSequences, DrawingObjectMembers) {
  VWindow w = Tool<VWindow>("window");
  VDrawingObject object = Tool<VDrawingObject>("drawing_object");
  VXLDCont contour = Fresh<VXLDCont>();
  VImage image = Fresh<VImage>();
  VTuple t(Vlong{1}), r0;
  const std::vector<Case> cases = {
      {"SetDrawingObjectCallback VString with a null pointer: the event transcoded, the integer 0", vop::kSetDrawingObjectCallback, {},
       [&] { object.SetDrawingObjectCallback(VString("on_drag"), nullptr); },
       Call(vop::kSetDrawingObjectCallback, {kWindow, {Step::StoreEnc, 1, 1}, {Step::StoreSingle, 2, 1}, {Step::Call}})},
      {"SetDrawingObjectCallback tuple form: the events transcoded, the callbacks as they are", vop::kSetDrawingObjectCallback, {},
       [&] { object.SetDrawingObjectCallback(t, t); },
       Call(vop::kSetDrawingObjectCallback, {kWindow, {Step::StoreEnc, 1, 1}, {Step::StoreTuple, 2}, {Step::Call}})},
      {"VWindow::DetachBackgroundFromWindow: the window only", vop::kDetachBackgroundFromWindow, {}, [&] { w.DetachBackgroundFromWindow(); },
       Call(vop::kDetachBackgroundFromWindow, {kWindow, {Step::Call}})},
      {"VDrawingObject::DetachBackgroundFromWindow: the same call", vop::kDetachBackgroundFromWindow, {},
       [&] { VDrawingObject::DetachBackgroundFromWindow(w); }, Call(vop::kDetachBackgroundFromWindow, {kWindow, {Step::Call}})},
      {"VDrawingObject::AttachBackgroundToWindow: no object, so the image (iconic 1) before the window", vop::kAttachBackgroundToWindow,
       {}, [&] { VDrawingObject::AttachBackgroundToWindow(image, w); },
       Call(vop::kAttachBackgroundToWindow, {{Step::StoreIconic, 1}, kWindow, {Step::Call}})},
      {"VWindow::AttachBackgroundToWindow: the window first, then the image", vop::kAttachBackgroundToWindow, {},
       [&] { w.AttachBackgroundToWindow(image); }, Call(vop::kAttachBackgroundToWindow, {kWindow, {Step::StoreIconic, 1}, {Step::Call}})},
      {"SetDrawingObjectParams wide: the name wide, the value a real", vop::kSetDrawingObjectParams, {},
       [&] { object.SetDrawingObjectParams(L"row", 4.0); },
       Call(vop::kSetDrawingObjectParams, {kWindow, {Step::StoreWide, 1}, {Step::StoreSingle, 2, 2}, {Step::Call}})},
      {"SetDrawingObjectParams general: both tuples transcoded", vop::kSetDrawingObjectParams, {},
       [&] { object.SetDrawingObjectParams(t, t); },
       Call(vop::kSetDrawingObjectParams, {kWindow, {Step::StoreEnc, 1, 1}, {Step::StoreEnc, 2, 1}, {Step::Call}})},
      {"GetDrawingObjectParams wide: the name wide, the values decoded", vop::kGetDrawingObjectParams, {{Value::S("x")}},
       [&] { r0 = object.GetDrawingObjectParams(L"color"); },
       Call(vop::kGetDrawingObjectParams, {kWindow, {Step::StoreWide, 1}, {Step::InitOutp, 0}, {Step::Call}, {Step::LoadEnc, 0}})},
      {"SetDrawingObjectXld: the contour at iconic 1", vop::kSetDrawingObjectXld, {}, [&] { object.SetDrawingObjectXld(contour); },
       Call(vop::kSetDrawingObjectXld, {kWindow, {Step::StoreIconic, 1}, {Step::Call}})},
      {"GetDrawingObjectIconic: an object from iconic output 1", vop::kGetDrawingObjectIconic, {},
       [&] { VObject shape = object.GetDrawingObjectIconic(); },
       Call(vop::kGetDrawingObjectIconic, {kWindow, {Step::InitOutp, 1}, {Step::Call}, {Step::LoadIconic, 1}})},
  };
  RunSequenceCases(cases);
}

// The creating constructors and members: which operator runs and how the inputs travel. The
// recording core answers no handle for a scripted operator, so each ends with the failed load of
// its new handle, and the object it was called on keeps the handle it held.
TEST(WindowSequences, CreatingConstructorsAndMembers) {
  VDrawingObject held = Tool<VDrawingObject>("drawing_object");
  const VDrawingObject before = held;
  VTuple t(Vlong{1});
  struct Creating {
    const char* what;
    int index;
    std::function<void()> call;
    std::vector<Step> stores;
  };
  const Step d0{Step::StoreSingle, 0, 2}, d1{Step::StoreSingle, 1, 2}, d2{Step::StoreSingle, 2, 2},
      d3{Step::StoreSingle, 3, 2}, d4{Step::StoreSingle, 4, 2};
  const Creating cases[] = {
      {"VDrawingObject(3 reals): a circle", vop::kCreateDrawingObjectCircle, [] { VDrawingObject o(1.0, 2.0, 3.0); }, {d0, d1, d2}},
      {"VDrawingObject(4 reals): an axis-parallel rectangle", vop::kCreateDrawingObjectRectangle1, [] { VDrawingObject o(1.0, 2.0, 3.0, 4.0); },
       {d0, d1, d2, d3}},
      {"VDrawingObject(5 reals): a rotated rectangle, never the ellipse", vop::kCreateDrawingObjectRectangle2,
       [] { VDrawingObject o(1.0, 2.0, 0.5, 3.0, 4.0); }, {d0, d1, d2, d3, d4}},
      {"CreateDrawingObjectEllipse: five reals", vop::kCreateDrawingObjectEllipse, [&] { held.CreateDrawingObjectEllipse(1, 2, 0.5, 3, 4); },
       {d0, d1, d2, d3, d4}},
      {"CreateDrawingObjectText wide: two integers, the text wide", vop::kCreateDrawingObjectText,
       [&] { held.CreateDrawingObjectText(1, 2, L"label"); },
       {{Step::StoreSingle, 0, 1}, {Step::StoreSingle, 1, 1}, {Step::StoreWide, 2}}},
      {"CreateDrawingObjectXld: both tuples raw", vop::kCreateDrawingObjectXld, [&] { held.CreateDrawingObjectXld(t, t); },
       {{Step::StoreTuple, 0}, {Step::StoreTuple, 1}}},
      {"VWindow(7 values, tuple): the father window tuple transcoded", vop::kOpenWindow,
       [&] { VWindow w(0, 0, 8, 8, VTuple(), VString("invisible"), VString("")); },
       {{Step::StoreSingle, 0, 1}, {Step::StoreSingle, 1, 1}, {Step::StoreSingle, 2, 1}, {Step::StoreSingle, 3, 1},
        {Step::StoreEnc, 4, 1}, {Step::StoreEnc, 5, 1}, {Step::StoreEnc, 6, 1}}},
      {"VWindow(7 values, wide): the pointer as an integer, both texts wide", vop::kOpenWindow,
       [&] { VWindow w(0, 0, 8, 8, static_cast<void*>(nullptr), L"invisible", L""); },
       {{Step::StoreSingle, 0, 1}, {Step::StoreSingle, 1, 1}, {Step::StoreSingle, 2, 1}, {Step::StoreSingle, 3, 1},
        {Step::StoreSingle, 4, 1}, {Step::StoreWide, 5}, {Step::StoreWide, 6}}},
      {"VWindow(4 integers): no father window (the integer 0) and two empty strings, transcoded", vop::kOpenWindow,
       [&] { VWindow w(0, 0, 8, 8); },
       {{Step::StoreSingle, 0, 1}, {Step::StoreSingle, 1, 1}, {Step::StoreSingle, 2, 1}, {Step::StoreSingle, 3, 1},
        {Step::StoreSingle, 4, 1}, {Step::StoreEnc, 5, 1}, {Step::StoreEnc, 6, 1}}},
      {"OpenWindow char form: the null pointer as the integer 0, both texts transcoded, the window no input",
       vop::kOpenWindow, [&] { VWindow w; w.OpenWindow(0, 0, 64, 48, static_cast<void*>(nullptr), "invisible", ""); },
       {{Step::StoreSingle, 0, 1}, {Step::StoreSingle, 1, 1}, {Step::StoreSingle, 2, 1}, {Step::StoreSingle, 3, 1},
        {Step::StoreSingle, 4, 1}, {Step::StoreEnc, 5, 1}, {Step::StoreEnc, 6, 1}}},
      {"NewExternWindow: the pointer at 0, four integers", vop::kNewExternWindow,
       [&] {
         VWindow w;
         w.NewExternWindow(reinterpret_cast<void*>(0x1234), 0, 0, 8, 8);
       },
       {{Step::StoreSingle, 0, 1}, {Step::StoreSingle, 1, 1}, {Step::StoreSingle, 2, 1}, {Step::StoreSingle, 3, 1},
        {Step::StoreSingle, 4, 1}}},
  };
  for (const Creating& c : cases) {
    RecordedCall r = RecordCall(c.index, {}, c.call);
    EXPECT_EQ(" 7001", r.error.substr(r.error.size() < 5 ? 0 : r.error.size() - 5)) << c.what;
    std::vector<Step> want = c.stores;
    want.insert(want.begin(), Step{Step::Create, c.index});
    want.push_back(Step{Step::InitOutp, 0});
    want.push_back(Step{Step::Call});
    ASSERT_GE(r.steps.size(), want.size()) << c.what;
    EXPECT_EQ(vcore_test::describe(want),
              vcore_test::describe(std::vector<Step>(r.steps.begin(), r.steps.begin() + static_cast<long>(want.size()))))
        << c.what;
  }
  vcore_test::unscript_all();
  EXPECT_TRUE(held == before);  // a failed creating member leaves the object's handle as it was
}

// A null void** drops output 1; the member still answers output 0.
TEST(WindowSequences, GetOsWindowHandleWithoutTheSecondPointer) {
  VWindow w = Tool<VWindow>("window");
  void* answer = nullptr;
  RecordedCall r = RecordCall(vop::kGetOsWindowHandle, {{Value::L(77)}, {Value::L(88)}}, [&] { answer = w.GetOsWindowHandle(nullptr); });
  vcore_test::unscript_all();
  EXPECT_EQ("", r.error);
  EXPECT_EQ(reinterpret_cast<void*>(77), answer);
}

// The type checks of the handle constructors: a window is no drawing object, a drawing object no
// window; neither keeps a reference.
TEST(WindowSequences, HandleConstructorsCheckTheSemanticType) {
  VHandle window, object;
  window.SetHandleInternal(vcore_test::new_test_handle("window"), false);
  object.SetHandleInternal(vcore_test::new_test_handle("drawing_object"), false);
  EXPECT_THROW(VDrawingObject{window}, VException);
  EXPECT_THROW(VWindow{object}, VException);
  EXPECT_EQ(1, vcore_test::handle_refs(window.GetHandleInternal()));
  EXPECT_EQ(1, vcore_test::handle_refs(object.GetHandleInternal()));
  EXPECT_TRUE(VWindow(window) == window);
}

}  // namespace
