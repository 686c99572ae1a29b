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
#include "support/recorded_call.h"
#include "support/steps.h"
#include "support/scripted_values.h"
#include "support/handles.h"
#include "semantic_types.h"

using namespace steps;

using namespace VeskarLib;
using recorded_call::Tool;
using vcore_test::Step;
using vcore_test::Value;

namespace {


using recorded_call::Fresh;
using veskar_test::ScriptedReals;

using veskar_test::ScriptedLongs;

TEST(WindowSequences, OpeningManagingAndDumping) {
  VWindow w = Tool<VWindow>(vsem::kWindow), other = Tool<VWindow>(vsem::kWindow);
  VTuple t(Vlong{1}), r0, r1, r2, r3;
  Vlong l[4] = {};
  void* display = nullptr;
  VString type;
  const std::vector<SequenceCase> cases = {
      {"GetOsWindowHandle: output 0 answered, output 1 through the pointer", vop::kGetOsWindowHandle, {{Value::L(77)}, {Value::L(88)}},
       [&] {
         EXPECT_EQ(reinterpret_cast<void*>(77), w.GetOsWindowHandle(&display));
         EXPECT_EQ(reinterpret_cast<void*>(88), display);
       },
       CallSteps(vop::kGetOsWindowHandle, {StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), InitOutp(1), Call(), LoadSingle(0),
                   LoadSingle(1)})},
      {"SetContentUpdateCallback with two null pointers: the integers 0 and 0", vop::kSetContentUpdateCallback, {},
       [&] { w.SetContentUpdateCallback(nullptr, static_cast<void*>(nullptr)); },
       CallSteps(vop::kSetContentUpdateCallback, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_LONG), StoreSingle(2, V_TYPE_LONG), Call()})},
      {"SetContentUpdateCallback general: the context tuple as it is", vop::kSetContentUpdateCallback, {},
       [&] { w.SetContentUpdateCallback(nullptr, t); },
       CallSteps(vop::kSetContentUpdateCallback, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_LONG), StoreTuple(2), Call()})},
      {"GetWindowType: the window stored as a handle (its global function transcodes it), the type decoded",
       vop::kGetWindowType, {{Value::S("pixmap")}}, [&] { type = w.GetWindowType(); },
       CallSteps(vop::kGetWindowType, {StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), Call(), LoadString(0)})},
      {"CloseWindow of an empty array: an empty tuple at control input 0", vop::kCloseWindow, {},
       [&] { VWindow::CloseWindow(VWindowArray()); }, CallSteps(vop::kCloseWindow, {StoreTuple(0), Call()})},
      {"CloseWindow(): the window only", vop::kCloseWindow, {}, [&] { w.CloseWindow(); }, CallSteps(vop::kCloseWindow, {StoreSingle(0, V_TYPE_HANDLE), Call()})},
      {"GetWindowParam wide: the name wide, the value still decoded", vop::kGetWindowParam, {{Value::S("true")}},
       [&] { r0 = w.GetWindowParam(L"flush"); },
       CallSteps(vop::kGetWindowParam, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), InitOutp(0), Call(), LoadEnc(0)})},
      {"SetWindowParam general: the name a string and the value tuple, both transcoded", vop::kSetWindowParam, {},
       [&] { w.SetWindowParam(VString("flush"), t); },
       CallSteps(vop::kSetWindowParam, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2), Call()})},
      {"CopyRectangle scalar: the other window as a handle at 1, six integers", vop::kCopyRectangle, {},
       [&] { w.CopyRectangle(other, 1, 2, 3, 4, 5, 6); },
       CallSteps(vop::kCopyRectangle, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_HANDLE), StoreSingle(2, V_TYPE_LONG), StoreSingle(3, V_TYPE_LONG),
                   StoreSingle(4, V_TYPE_LONG), StoreSingle(5, V_TYPE_LONG), StoreSingle(6, V_TYPE_LONG),
                   StoreSingle(7, V_TYPE_LONG), Call()})},
      {"GetPart general: four raw tuples", vop::kGetPart, {ScriptedLongs(1, 3), ScriptedLongs(1, 3), ScriptedLongs(1, 3), ScriptedLongs(1, 3)},
       [&] { w.GetPart(&r0, &r1, &r2, &r3); },
       CallSteps(vop::kGetPart, {StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), InitOutp(1), InitOutp(2), InitOutp(3),
                   Call(), LoadTuple(0), LoadTuple(1), LoadTuple(2),
                   LoadTuple(3)})},
      {"GetWindowExtents: four integers", vop::kGetWindowExtents, {ScriptedLongs(1, 3), ScriptedLongs(1, 3), ScriptedLongs(1, 3), ScriptedLongs(1, 3)},
       [&] { w.GetWindowExtents(&l[0], &l[1], &l[2], &l[3]); },
       CallSteps(vop::kGetWindowExtents, {StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), InitOutp(1), InitOutp(2), InitOutp(3),
                   Call(), LoadSingle(0), LoadSingle(1), LoadSingle(2),
                   LoadSingle(3)})},
      {"DumpWindow wide: both texts wide", vop::kDumpWindow, {}, [&] { w.DumpWindow(L"png", L"out"); },
       CallSteps(vop::kDumpWindow, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), StoreWide(2), Call()})},
      {"DumpWindowImage: the image is iconic output 1", vop::kDumpWindowImage, {}, [&] { VImage image = w.DumpWindowImage(); },
       CallSteps(vop::kDumpWindowImage, {StoreSingle(0, V_TYPE_HANDLE), InitOutp(1), Call(), LoadIconic(1)})},
  };
  RunSequenceCases(cases);
}

TEST(WindowSequences, DisplayColoursModesAndText) {
  VWindow w = Tool<VWindow>(vsem::kWindow);
  VImage image = Fresh<VImage>();
  VTuple t(Vlong{1}), r0, r1, r2;
  Vlong l[3] = {};
  double d[2] = {};
  VString s;
  VCamPar cam;
  VPose pose;
  const std::vector<SequenceCase> cases = {
      {"DispCaltab VString: the description and the camera parameters (which name the camera type) "
       "transcoded, the pose a plain tuple, a real", vop::kDispCaltab, {},
       [&] { w.DispCaltab(VString("plate.descr"), cam, pose, 1.0); },
       CallSteps(vop::kDispCaltab, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreTuple(2), StoreTuple(3),
                   StoreSingle(4, V_TYPE_DOUBLE), Call()})},
      {"DispCaltab wide: the description wide, the camera parameters plain", vop::kDispCaltab, {},
       [&] { w.DispCaltab(L"plate.descr", cam, pose, 1.0); },
       CallSteps(vop::kDispCaltab, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), StoreTuple(2), StoreTuple(3),
                   StoreSingle(4, V_TYPE_DOUBLE), Call()})},
      {"UnprojectCoordinates general: outputs 0 and 1 single integers, 2 a raw tuple", vop::kUnprojectCoordinates,
       {ScriptedLongs(1, 3), ScriptedLongs(1, 3), ScriptedLongs(3, 3)}, [&] { w.UnprojectCoordinates(image, t, t, &l[0], &l[1], &r0); },
       CallSteps(vop::kUnprojectCoordinates, {StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), StoreTuple(1), StoreTuple(2),
                   InitOutp(0), InitOutp(1), InitOutp(2), Call(),
                   LoadSingle(0), LoadSingle(1), LoadTuple(2)})},
      {"DispEllipse scalar: two integers, three reals", vop::kDispEllipse, {}, [&] { w.DispEllipse(4, 5, 0.5, 3.0, 2.0); },
       CallSteps(vop::kDispEllipse, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_LONG), StoreSingle(2, V_TYPE_LONG), StoreSingle(3, V_TYPE_DOUBLE),
                   StoreSingle(4, V_TYPE_DOUBLE), StoreSingle(5, V_TYPE_DOUBLE), Call()})},
      {"DispArc scalar: three reals, two integers", vop::kDispArc, {}, [&] { w.DispArc(4.0, 5.0, 1.0, 2, 3); },
       CallSteps(vop::kDispArc, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_DOUBLE), StoreSingle(2, V_TYPE_DOUBLE), StoreSingle(3, V_TYPE_DOUBLE),
                   StoreSingle(4, V_TYPE_LONG), StoreSingle(5, V_TYPE_LONG), Call()})},
      {"DispCross general: the size and angle reals also here", vop::kDispCross, {}, [&] { w.DispCross(t, t, 4.0, 0.0); },
       CallSteps(vop::kDispCross, {StoreSingle(0, V_TYPE_HANDLE), StoreTuple(1), StoreTuple(2), StoreSingle(3, V_TYPE_DOUBLE),
                   StoreSingle(4, V_TYPE_DOUBLE), Call()})},
      {"DispPolygon: two raw tuples", vop::kDispPolygon, {}, [&] { w.DispPolygon(t, t); },
       CallSteps(vop::kDispPolygon, {StoreSingle(0, V_TYPE_HANDLE), StoreTuple(1), StoreTuple(2), Call()})},
      {"GetHsi: output 0 answered, 1 and 2 through pointers, all raw", vop::kGetHsi, {ScriptedLongs(1, 3), ScriptedLongs(1, 3), ScriptedLongs(1, 3)},
       [&] { r0 = w.GetHsi(&r1, &r2); },
       CallSteps(vop::kGetHsi, {StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), InitOutp(1), InitOutp(2), Call(),
                   LoadTuple(0), LoadTuple(1), LoadTuple(2)})},
      {"QueryColor: decoded", vop::kQueryColor, {{Value::S("red")}}, [&] { r0 = w.QueryColor(); },
       CallSteps(vop::kQueryColor, {StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), Call(), LoadEnc(0)})},
      {"SetColor wide", vop::kSetColor, {}, [&] { w.SetColor(L"red"); },
       CallSteps(vop::kSetColor, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), Call()})},
      {"SetColor of an empty tuple: an empty transcoded input", vop::kSetColor, {}, [&] { w.SetColor(VTuple()); },
       CallSteps(vop::kSetColor, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), Call()})},
      {"GetLutStyle: output 0 answered as a real, 1 and 2 through pointers", vop::kGetLutStyle, {ScriptedReals(1), ScriptedReals(1), ScriptedReals(1)},
       [&] { EXPECT_EQ(1.5, w.GetLutStyle(&d[0], &d[1])); },
       CallSteps(vop::kGetLutStyle, {StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), InitOutp(1), InitOutp(2), Call(),
                   LoadSingle(0), LoadSingle(1), LoadSingle(2)})},
      {"SetPaint: the tuple transcoded", vop::kSetPaint, {}, [&] { w.SetPaint(t); },
       CallSteps(vop::kSetPaint, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), Call()})},
      {"SetLineStyle: the tuple raw", vop::kSetLineStyle, {}, [&] { w.SetLineStyle(t); },
       CallSteps(vop::kSetLineStyle, {StoreSingle(0, V_TYPE_HANDLE), StoreTuple(1), Call()})},
      {"GetPaint decoded", vop::kGetPaint, {{Value::S("default")}}, [&] { r0 = w.GetPaint(); },
       CallSteps(vop::kGetPaint, {StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), Call(), LoadEnc(0)})},
      {"GetLineStyle raw", vop::kGetLineStyle, {ScriptedLongs(2, 3)}, [&] { r0 = w.GetLineStyle(); },
       CallSteps(vop::kGetLineStyle, {StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), Call(), LoadTuple(0)})},
      {"SetDraw wide", vop::kSetDraw, {}, [&] { w.SetDraw(L"margin"); },
       CallSteps(vop::kSetDraw, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), Call()})},
      {"GetIcon: a region from iconic output 1", vop::kGetIcon, {}, [&] { VRegion icon = w.GetIcon(); },
       CallSteps(vop::kGetIcon, {StoreSingle(0, V_TYPE_HANDLE), InitOutp(1), Call(), LoadIconic(1)})},
      {"DispText wide: the texts wide, the integers in place, the parameter tuples plain", vop::kDispText, {},
       [&] { w.DispText(L"text", L"window", 1, 2, L"red", t, t); },
       CallSteps(vop::kDispText, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), StoreWide(2), StoreSingle(3, V_TYPE_LONG),
                   StoreSingle(4, V_TYPE_LONG), StoreWide(5), StoreTuple(6), StoreTuple(7),
                   Call()})},
      {"DispText char: the texts and the last two tuples transcoded", vop::kDispText, {},
       [&] { w.DispText("text", "window", 1, 2, "red", t, t); },
       CallSteps(vop::kDispText, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2), StoreSingle(3, V_TYPE_LONG),
                   StoreSingle(4, V_TYPE_LONG), StoreEnc(5), StoreEnc(6), StoreEnc(7),
                   Call()})},
      {"DispText general: every input transcoded", vop::kDispText, {},
       [&] { w.DispText(t, VString("window"), t, t, t, t, t); },
       CallSteps(vop::kDispText, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2), StoreEnc(3),
                   StoreEnc(4), StoreEnc(5), StoreEnc(6), StoreEnc(7),
                   Call()})},
      {"ReadChar: both outputs decoded strings", vop::kReadChar, {{Value::S("a")}, {Value::S("character")}},
       [&] { VString c = w.ReadChar(&s); EXPECT_STREQ("character", s.Text()); },
       CallSteps(vop::kReadChar, {StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), InitOutp(1), Call(), LoadString(0),
                   LoadString(1)})},
      {"GetStringExtents scalar: the text transcoded, output 0 answered as an integer", vop::kGetStringExtents,
       {ScriptedLongs(1, 3), ScriptedLongs(1, 3), ScriptedLongs(1, 3), ScriptedLongs(1, 3)}, [&] { EXPECT_EQ(3, w.GetStringExtents("abc", &l[0], &l[1], &l[2])); },
       CallSteps(vop::kGetStringExtents, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), InitOutp(0), InitOutp(1), InitOutp(2),
                   InitOutp(3), Call(), LoadSingle(0), LoadSingle(1),
                   LoadSingle(2), LoadSingle(3)})},
  };
  RunSequenceCases(cases);
}

TEST(WindowSequences, MouseDrawingObjectsAndInteractiveDrawing) {
  VWindow w = Tool<VWindow>(vsem::kWindow);
  VDrawingObject object = Tool<VDrawingObject>(vsem::kDrawingObject);
  VRegion region = Fresh<VRegion>(), mask = Fresh<VRegion>();
  VTuple t(Vlong{1}), r0, r1, r2;
  Vlong l[3] = {};
  double d[5] = {};
  VString answer;
  const std::vector<SequenceCase> cases = {
      {"Click: get_mbutton with the window only, three integers read and none handed back", vop::kGetMbutton,
       {ScriptedLongs(1, 3), ScriptedLongs(1, 3), ScriptedLongs(1, 3)}, [&] { w.Click(); },
       CallSteps(vop::kGetMbutton, {StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), InitOutp(1), InitOutp(2), Call(),
                   LoadSingle(0), LoadSingle(1), LoadSingle(2)})},
      {"GetMpositionSubPix: two reals and one integer", vop::kGetMpositionSubPix, {ScriptedReals(1), ScriptedReals(1), ScriptedLongs(1, 3)},
       [&] { w.GetMpositionSubPix(&d[0], &d[1], &l[0]); EXPECT_EQ(3, l[0]); },
       CallSteps(vop::kGetMpositionSubPix, {StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), InitOutp(1), InitOutp(2), Call(),
                   LoadSingle(0), LoadSingle(1), LoadSingle(2)})},
      {"SendMouseDownEvent scalar: three integers, the answer decoded", vop::kSendMouseDownEvent, {{Value::S("true")}},
       [&] { answer = w.SendMouseDownEvent(1, 2, 1); },
       CallSteps(vop::kSendMouseDownEvent, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_LONG), StoreSingle(2, V_TYPE_LONG), StoreSingle(3, V_TYPE_LONG),
                   InitOutp(0), Call(), LoadString(0)})},
      {"SendMouseDownEvent general: two raw tuples and an integer", vop::kSendMouseDownEvent, {{Value::S("true")}},
       [&] { answer = w.SendMouseDownEvent(t, t, 1); },
       CallSteps(vop::kSendMouseDownEvent, {StoreSingle(0, V_TYPE_HANDLE), StoreTuple(1), StoreTuple(2), StoreSingle(3, V_TYPE_LONG),
                   InitOutp(0), Call(), LoadString(0)})},
      {"VDrawingObject::SendMouseUpEvent: the window at 0, the same passing", vop::kSendMouseUpEvent, {{Value::S("false")}},
       [&] { answer = VDrawingObject::SendMouseUpEvent(w, t, t, 1); },
       CallSteps(vop::kSendMouseUpEvent, {StoreSingle(0, V_TYPE_HANDLE), StoreTuple(1), StoreTuple(2), StoreSingle(3, V_TYPE_LONG),
                   InitOutp(0), Call(), LoadString(0)})},
      {"AttachDrawingObjectToWindow: window and drawing object as handles", vop::kAttachDrawingObjectToWindow, {},
       [&] { w.AttachDrawingObjectToWindow(object); },
       CallSteps(vop::kAttachDrawingObjectToWindow, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_HANDLE), Call()})},
      {"SetMshape wide", vop::kSetMshape, {}, [&] { w.SetMshape(L"arrow"); },
       CallSteps(vop::kSetMshape, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), Call()})},
      {"QueryMshape decoded", vop::kQueryMshape, {{Value::S("arrow")}}, [&] { r0 = w.QueryMshape(); },
       CallSteps(vop::kQueryMshape, {StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), Call(), LoadEnc(0)})},
      {"DrawNurbsMod wide: the modes wide, the degree in place, the tuples raw in and out", vop::kDrawNurbsMod,
       {ScriptedReals(2), ScriptedReals(2), ScriptedReals(2)},
       [&] { VXLDCont c = w.DrawNurbsMod(L"true", L"true", L"true", L"true", L"true", 3, t, t, t, &r0, &r1, &r2); },
       CallSteps(vop::kDrawNurbsMod, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), StoreWide(2), StoreWide(3), StoreWide(4),
                   StoreWide(5), StoreSingle(6, V_TYPE_LONG), StoreTuple(7), StoreTuple(8),
                   StoreTuple(9), InitOutp(1), InitOutp(0), InitOutp(1),
                   InitOutp(2), Call(), LoadIconic(1), LoadTuple(0),
                   LoadTuple(1), LoadTuple(2)})},
      {"DrawXld char: the modes transcoded, the contour answered", vop::kDrawXld, {},
       [&] { VXLDCont c = w.DrawXld("true", "true", "true", "true"); },
       CallSteps(vop::kDrawXld, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2), StoreEnc(3),
                   StoreEnc(4), InitOutp(1), Call(), LoadIconic(1)})},
      {"DragRegion3: two regions at iconic 1 and 2, two integers", vop::kDragRegion3, {},
       [&] { VRegion moved = w.DragRegion3(region, mask, 1, 2); },
       CallSteps(vop::kDragRegion3, {StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), StoreIconic(2), StoreSingle(1, V_TYPE_LONG),
                   StoreSingle(2, V_TYPE_LONG), InitOutp(1), Call(), LoadIconic(1)})},
      {"DrawRectangle2Mod: five reals in, five reals out", vop::kDrawRectangle2Mod, {ScriptedReals(1), ScriptedReals(1), ScriptedReals(1), ScriptedReals(1), ScriptedReals(1)},
       [&] { w.DrawRectangle2Mod(1.0, 2.0, 0.5, 3.0, 4.0, &d[0], &d[1], &d[2], &d[3], &d[4]); },
       CallSteps(vop::kDrawRectangle2Mod, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_DOUBLE), StoreSingle(2, V_TYPE_DOUBLE), StoreSingle(3, V_TYPE_DOUBLE),
                   StoreSingle(4, V_TYPE_DOUBLE), StoreSingle(5, V_TYPE_DOUBLE), InitOutp(0), InitOutp(1),
                   InitOutp(2), InitOutp(3), InitOutp(4), Call(),
                   LoadSingle(0), LoadSingle(1), LoadSingle(2), LoadSingle(3),
                   LoadSingle(4)})},
      {"DrawPolygon: a region from iconic output 1", vop::kDrawPolygon, {}, [&] { VRegion p = w.DrawPolygon(); },
       CallSteps(vop::kDrawPolygon, {StoreSingle(0, V_TYPE_HANDLE), InitOutp(1), Call(), LoadIconic(1)})},
  };
  RunSequenceCases(cases);
}

TEST(WindowSequences, DrawingObjectMembers) {
  VWindow w = Tool<VWindow>(vsem::kWindow);
  VDrawingObject object = Tool<VDrawingObject>(vsem::kDrawingObject);
  VXLDCont contour = Fresh<VXLDCont>();
  VImage image = Fresh<VImage>();
  VTuple t(Vlong{1}), r0;
  const std::vector<SequenceCase> cases = {
      {"SetDrawingObjectCallback VString with a null pointer: the event transcoded, the integer 0", vop::kSetDrawingObjectCallback, {},
       [&] { object.SetDrawingObjectCallback(VString("on_drag"), nullptr); },
       CallSteps(vop::kSetDrawingObjectCallback, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreSingle(2, V_TYPE_LONG), Call()})},
      {"SetDrawingObjectCallback tuple form: the events transcoded, the callbacks as they are", vop::kSetDrawingObjectCallback, {},
       [&] { object.SetDrawingObjectCallback(t, t); },
       CallSteps(vop::kSetDrawingObjectCallback, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreTuple(2), Call()})},
      {"VWindow::DetachBackgroundFromWindow: the window only", vop::kDetachBackgroundFromWindow, {}, [&] { w.DetachBackgroundFromWindow(); },
       CallSteps(vop::kDetachBackgroundFromWindow, {StoreSingle(0, V_TYPE_HANDLE), Call()})},
      {"VDrawingObject::DetachBackgroundFromWindow: the same call", vop::kDetachBackgroundFromWindow, {},
       [&] { VDrawingObject::DetachBackgroundFromWindow(w); }, CallSteps(vop::kDetachBackgroundFromWindow, {StoreSingle(0, V_TYPE_HANDLE), Call()})},
      {"VDrawingObject::AttachBackgroundToWindow: no object, so the image (iconic 1) before the window", vop::kAttachBackgroundToWindow,
       {}, [&] { VDrawingObject::AttachBackgroundToWindow(image, w); },
       CallSteps(vop::kAttachBackgroundToWindow, {StoreIconic(1), StoreSingle(0, V_TYPE_HANDLE), Call()})},
      {"VWindow::AttachBackgroundToWindow: the window first, then the image", vop::kAttachBackgroundToWindow, {},
       [&] { w.AttachBackgroundToWindow(image); }, CallSteps(vop::kAttachBackgroundToWindow, {StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), Call()})},
      {"SetDrawingObjectParams wide: the name wide, the value a real", vop::kSetDrawingObjectParams, {},
       [&] { object.SetDrawingObjectParams(L"row", 4.0); },
       CallSteps(vop::kSetDrawingObjectParams, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), StoreSingle(2, V_TYPE_DOUBLE), Call()})},
      {"SetDrawingObjectParams general: both tuples transcoded", vop::kSetDrawingObjectParams, {},
       [&] { object.SetDrawingObjectParams(t, t); },
       CallSteps(vop::kSetDrawingObjectParams, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2), Call()})},
      {"GetDrawingObjectParams wide: the name wide, the values decoded", vop::kGetDrawingObjectParams, {{Value::S("x")}},
       [&] { r0 = object.GetDrawingObjectParams(L"color"); },
       CallSteps(vop::kGetDrawingObjectParams, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), InitOutp(0), Call(), LoadEnc(0)})},
      {"SetDrawingObjectXld: the contour at iconic 1", vop::kSetDrawingObjectXld, {}, [&] { object.SetDrawingObjectXld(contour); },
       CallSteps(vop::kSetDrawingObjectXld, {StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), Call()})},
      {"GetDrawingObjectIconic: an object from iconic output 1", vop::kGetDrawingObjectIconic, {},
       [&] { VObject shape = object.GetDrawingObjectIconic(); },
       CallSteps(vop::kGetDrawingObjectIconic, {StoreSingle(0, V_TYPE_HANDLE), InitOutp(1), Call(), LoadIconic(1)})},
  };
  RunSequenceCases(cases);
}

// The creating constructors and members: which operator runs and how the inputs travel. The
// recording core answers no handle for a scripted operator, so each ends with the failed load of
// its new handle, and the object it was called on keeps the handle it held.
TEST(WindowSequences, CreatingConstructorsAndMembers) {
  VDrawingObject held = Tool<VDrawingObject>(vsem::kDrawingObject);
  const VDrawingObject before = held;
  VTuple t(Vlong{1});
  struct Creating {
    const char* what;
    int index;
    std::function<void()> call;
    std::vector<Step> stores;
  };
  const Creating cases[] = {
      {"VDrawingObject(3 reals): a circle", vop::kCreateDrawingObjectCircle, [] { VDrawingObject o(1.0, 2.0, 3.0); }, {StoreSingle(0, V_TYPE_DOUBLE), StoreSingle(1, V_TYPE_DOUBLE), StoreSingle(2, V_TYPE_DOUBLE)}},
      {"VDrawingObject(4 reals): an axis-parallel rectangle", vop::kCreateDrawingObjectRectangle1, [] { VDrawingObject o(1.0, 2.0, 3.0, 4.0); },
       {StoreSingle(0, V_TYPE_DOUBLE), StoreSingle(1, V_TYPE_DOUBLE), StoreSingle(2, V_TYPE_DOUBLE), StoreSingle(3, V_TYPE_DOUBLE)}},
      {"VDrawingObject(5 reals): a rotated rectangle, never the ellipse", vop::kCreateDrawingObjectRectangle2,
       [] { VDrawingObject o(1.0, 2.0, 0.5, 3.0, 4.0); }, {StoreSingle(0, V_TYPE_DOUBLE), StoreSingle(1, V_TYPE_DOUBLE), StoreSingle(2, V_TYPE_DOUBLE), StoreSingle(3, V_TYPE_DOUBLE), StoreSingle(4, V_TYPE_DOUBLE)}},
      {"CreateDrawingObjectEllipse: five reals", vop::kCreateDrawingObjectEllipse, [&] { held.CreateDrawingObjectEllipse(1, 2, 0.5, 3, 4); },
       {StoreSingle(0, V_TYPE_DOUBLE), StoreSingle(1, V_TYPE_DOUBLE), StoreSingle(2, V_TYPE_DOUBLE), StoreSingle(3, V_TYPE_DOUBLE), StoreSingle(4, V_TYPE_DOUBLE)}},
      {"CreateDrawingObjectText wide: two integers, the text wide", vop::kCreateDrawingObjectText,
       [&] { held.CreateDrawingObjectText(1, 2, L"label"); },
       {StoreSingle(0, V_TYPE_LONG), StoreSingle(1, V_TYPE_LONG), StoreWide(2)}},
      {"CreateDrawingObjectXld: both tuples raw", vop::kCreateDrawingObjectXld, [&] { held.CreateDrawingObjectXld(t, t); },
       {StoreTuple(0), StoreTuple(1)}},
      {"VWindow(7 values, tuple): the father window tuple transcoded", vop::kOpenWindow,
       [&] { VWindow w(0, 0, 8, 8, VTuple(), VString("invisible"), VString("")); },
       {StoreSingle(0, V_TYPE_LONG), StoreSingle(1, V_TYPE_LONG), StoreSingle(2, V_TYPE_LONG), StoreSingle(3, V_TYPE_LONG),
        StoreEnc(4), StoreEnc(5), StoreEnc(6)}},
      {"VWindow(7 values, wide): the pointer as an integer, both texts wide", vop::kOpenWindow,
       [&] { VWindow w(0, 0, 8, 8, static_cast<void*>(nullptr), L"invisible", L""); },
       {StoreSingle(0, V_TYPE_LONG), StoreSingle(1, V_TYPE_LONG), StoreSingle(2, V_TYPE_LONG), StoreSingle(3, V_TYPE_LONG),
        StoreSingle(4, V_TYPE_LONG), StoreWide(5), StoreWide(6)}},
      {"VWindow(4 integers): no father window (the integer 0) and two empty strings, transcoded", vop::kOpenWindow,
       [&] { VWindow w(0, 0, 8, 8); },
       {StoreSingle(0, V_TYPE_LONG), StoreSingle(1, V_TYPE_LONG), StoreSingle(2, V_TYPE_LONG), StoreSingle(3, V_TYPE_LONG),
        StoreSingle(4, V_TYPE_LONG), StoreEnc(5), StoreEnc(6)}},
      {"OpenWindow char form: the null pointer as the integer 0, both texts transcoded, the window no input",
       vop::kOpenWindow, [&] { VWindow w; w.OpenWindow(0, 0, 64, 48, static_cast<void*>(nullptr), "invisible", ""); },
       {StoreSingle(0, V_TYPE_LONG), StoreSingle(1, V_TYPE_LONG), StoreSingle(2, V_TYPE_LONG), StoreSingle(3, V_TYPE_LONG),
        StoreSingle(4, V_TYPE_LONG), StoreEnc(5), StoreEnc(6)}},
      {"NewExternWindow: the pointer at 0, four integers", vop::kNewExternWindow,
       [&] {
         VWindow w;
         w.NewExternWindow(reinterpret_cast<void*>(0x1234), 0, 0, 8, 8);
       },
       {StoreSingle(0, V_TYPE_LONG), StoreSingle(1, V_TYPE_LONG), StoreSingle(2, V_TYPE_LONG), StoreSingle(3, V_TYPE_LONG),
        StoreSingle(4, V_TYPE_LONG)}},
  };
  for (const Creating& c : cases) {
    RecordedCall r = RecordCall(c.index, {}, c.call);
    EXPECT_EQ(" 7001", r.error.substr(r.error.size() < 5 ? 0 : r.error.size() - 5)) << c.what;
    std::vector<Step> want = c.stores;
    want.insert(want.begin(), Create(c.index));
    want.push_back(InitOutp(0));
    want.push_back(Call());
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
  VWindow w = Tool<VWindow>(vsem::kWindow);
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
  veskar_test::SetRawHandle(window, vcore_test::new_test_handle(vsem::kWindow), false);
  veskar_test::SetRawHandle(object, vcore_test::new_test_handle(vsem::kDrawingObject), false);
  EXPECT_THROW(VDrawingObject{window}, VException);
  EXPECT_THROW(VWindow{object}, VException);
  EXPECT_EQ(1, vcore_test::handle_refs(veskar_test::RawHandle(window)));
  EXPECT_EQ(1, vcore_test::handle_refs(veskar_test::RawHandle(object)));
  EXPECT_TRUE(VWindow(window) == window);
}

}  // namespace
