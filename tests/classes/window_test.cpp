// window_test.cpp: VWindow end to end through the bundled core's off-screen windows: what a window
// shows after its members set colours, modes, line width and part and display a region, a contour
// and an image, pixel for pixel against a picture drawn by hand from the rules of docs/graphics.md;
// the dumps; the state members; the members that need a display; the window stack of the call
// layer holding VWindow objects.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "VeskarLib/VException.h"
#include "VeskarLib/VImage.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VRegion.h"
#include "VeskarLib/VScriptWindowStack.h"
#include "VeskarLib/VWindow.h"
#include "VeskarLib/VXLDCont.h"
#include "veskarcore/veskarcore.h"
#include "veskarcore/veskarcore_testctl.h"
#include "support/temp_file.h"
#include "support/window_picture.h"
#include "support/handles.h"
#include "error_codes.h"
#include "semantic_types.h"

namespace {

using namespace VeskarLib;

VWindow Open(Vlong width, Vlong height) { return VWindow(0, 0, width, height, nullptr, "invisible", ""); }

// What the window shows (see window_picture.h).
std::vector<std::string> Picture(const VWindow& window) { return WindowPicture(window.DumpWindowImage()); }

// A 2x2 gray image at the top left; the margin of the rectangle (1,3)-(4,6) in red; the open
// contour (0,7)-(5,7) in blue; then, with the part (0,0)-(2,3) (each image pixel 2x2 window
// pixels), the filled point (2,0) in green, covering window rows 4-5 and columns 0-1.
void DrawScene(const VWindow& w) {
  VObject gray0, gray;
  GenImageConst(&gray0, "byte", 2, 2);
  ScaleImage(gray0, &gray, 1.0, 100.0);
  VObject rect, point, line;
  GenRectangle1(&rect, 1, 3, 4, 6);
  GenRegionPoints(&point, 2, 0);
  const double rows[] = {0, 5}, cols[] = {7, 7};
  GenContourPolygonXld(&line, VTuple(rows, 2), VTuple(cols, 2));
  w.DispImage(VImage(gray));
  w.SetColor("red");
  w.SetDraw("margin");
  w.SetLineWidth(1.0);
  w.DispRegion(VRegion(rect));
  w.SetColor(VString("blue"));
  w.DispXld(VXLDCont(line));
  w.SetPart(0, 0, 2, 3);
  w.SetDraw(L"fill");
  w.SetColor(L"green");
  w.DispObj(point);
}

const std::vector<std::string> kScene = {
    "gg.....B",
    "gg.RRRRB",
    "...R..RB",
    "...R..RB",
    "GG.RRRRB",
    "GG.....B",
};

TEST(WindowEndToEnd, SceneMatchesTheHandDrawnPicture) {
  VWindow w = Open(8, 6);
  DrawScene(w);
  EXPECT_EQ(Picture(w), kScene);
  w.CloseWindow();
}

TEST(WindowEndToEnd, DumpWindowWritesWhatTheWindowShows) {
  VWindow w = Open(8, 6);
  DrawScene(w);
  const veskar_test::TempFile png("vwindow_dump", "window.png");
  const std::string base = png.path.substr(0, png.path.size() - 4);  // the dump adds ".png"
  w.DumpWindow("png", base.c_str());  // the extension is added
  VObject file;
  ReadImage(&file, png.path.c_str());
  VTuple equal;
  CompareObj(file, w.DumpWindowImage(), 0.0, &equal);
  EXPECT_EQ(equal[0].L(), 1);
  w.CloseWindow();
}

TEST(WindowEndToEnd, StateMembersAnswerWhatWasSet) {
  VWindow w = Open(8, 8);
  w.SetRgb(1, 2, 3);
  VTuple r, g, b;
  w.GetRgb(&r, &g, &b);
  EXPECT_EQ(r[0].L(), 1);
  EXPECT_EQ(b[0].L(), 3);
  w.SetDraw("margin");
  EXPECT_STREQ(w.GetDraw().Text(), "margin");
  w.SetLineWidth(3.0);
  EXPECT_EQ(w.GetLineWidth(), 3.0);
  w.SetPart(1, 2, 5, 6);
  Vlong r1 = 0, c1 = 0, r2 = 0, c2 = 0;
  w.GetPart(&r1, &c1, &r2, &c2);
  EXPECT_EQ((std::vector<Vlong>{1, 2, 5, 6}), (std::vector<Vlong>{r1, c1, r2, c2}));
  w.SetWindowParam("background_color", "#102030");
  EXPECT_STREQ(w.GetWindowParam(L"background_color")[0].S().Text(), "#102030");
  w.ClearWindow();
  VTuple v;
  GetGrayval(w.DumpWindowImage(), 7, 7, &v);
  EXPECT_EQ(v[2].L(), 0x30);
  w.SetTposition(3, 5);
  w.WriteString(VString("abc"));
  w.NewLine();
  Vlong row = 0, col = 0;
  w.GetTposition(&row, &col);
  EXPECT_EQ(row, 3 + 16);
  EXPECT_EQ(col, 0);
  w.CloseWindow();
}

// Mouse input and interactive drawing need a display and a person; the bundled core has neither.
TEST(WindowEndToEnd, MouseAndInteractiveMembersNeedADisplay) {
  VWindow w = Open(4, 4);
  Vlong a = 0, b = 0, c = 0;
  double x = 0, y = 0, z = 0;
  const std::pair<const char*, std::function<void()>> calls[] = {
      {"GetMposition", [&] { w.GetMposition(&a, &b, &c); }},
      {"GetMpositionSubPix", [&] { w.GetMpositionSubPix(&x, &y, &a); }},
      {"GetMbutton", [&] { w.GetMbutton(&a, &b, &c); }},
      {"GetMbuttonSubPix", [&] { w.GetMbuttonSubPix(&x, &y, &a); }},
      {"Click", [&] { w.Click(); }},
      {"DrawCircle", [&] { w.DrawCircle(&x, &y, &z); }},
      {"DrawRegion", [&] { VRegion region = w.DrawRegion(); }},
  };
  for (const auto& call : calls) {
    try {
      call.second();
      ADD_FAILURE() << call.first << ": no exception";
    } catch (const VOperatorException& e) {
      EXPECT_EQ(verr::kErrNoDisplay, e.ErrorCode()) << call.first << ": " << e.ErrorMessage().Text();
    }
  }
  w.CloseWindow();
}

// The failures of the opening members: the object keeps the window it held.
TEST(WindowEndToEnd, AFailedOpenKeepsTheWindowHeld) {
  VWindow w = Open(4, 4);
  const VWindow before = w;
  EXPECT_THROW(w.OpenWindow(0, 0, 0, 4, nullptr, "invisible", ""), VOperatorException);
  EXPECT_THROW(w.NewExternWindow(nullptr, 0, 0, 4, 4), VOperatorException);
  EXPECT_TRUE(w == before);
  w.SetColor("red");  // still the open window
  w.OpenWindow(0, 0, 2, 2, nullptr, "buffer", "");
  EXPECT_FALSE(w == before);
  EXPECT_EQ(Picture(w).size(), 2u);
  VWindowArray both(std::vector<VWindow>{w, before}.data(), 2);
  VWindow::CloseWindow(both);
  EXPECT_THROW(before.SetColor("red"), VOperatorException);  // closed in the core
}

// The four-integer constructor opens a window with the default mode through a temporary; the new
// object holds the only reference to it.
TEST(WindowEndToEnd, TheFourIntegerConstructorOpensAWindow) {
  VWindow w(0, 0, 3, 2);
  EXPECT_EQ(vcore_test::handle_refs(veskar_test::RawHandle(w)), 1);
  w.SetColor("white");
  EXPECT_EQ(Picture(w).size(), 2u);
  w.CloseWindow();
}

// The window stack of the call layer holds VWindow objects as tuples of their handles.
TEST(WindowEndToEnd, WindowStackHoldsVWindowObjects) {
  VWindow a = Open(4, 4), b = Open(4, 4);
  VScriptWindowStack::Push(VTuple(static_cast<const VHandle&>(a)));
  VScriptWindowStack::Push(VTuple(static_cast<const VHandle&>(b)));
  EXPECT_TRUE(VScriptWindowStack::IsOpen());
  VWindow active(VScriptWindowStack::GetActive()[0].H());
  EXPECT_TRUE(active == b);
  active.SetColor("red");  // the stack answers a usable window
  VScriptWindowStack::SetActive(VTuple(static_cast<const VHandle&>(a)));
  EXPECT_TRUE(VWindow(VScriptWindowStack::GetActive()[0].H()) == a);
  VWindow popped(VScriptWindowStack::Pop()[0].H());
  EXPECT_TRUE(popped == a);
  VScriptWindowStack::CloseAll();
  EXPECT_FALSE(VScriptWindowStack::IsOpen());
  a.CloseWindow();
  b.CloseWindow();
}

// A window closed and released while on the stack: Pop still lets it go, so the stack does not
// stick on the stale entry, and reports that the window is gone.
TEST(WindowEndToEnd, PopLetsAReleasedWindowGo) {
  {
    VWindow gone = Open(4, 4);
    VScriptWindowStack::Push(VTuple(static_cast<const VHandle&>(gone)));
    gone.CloseWindow();
  }
  EXPECT_THROW(VScriptWindowStack::Pop(), VOperatorException);
  EXPECT_FALSE(VScriptWindowStack::IsOpen());
}

// Answering a window from the stack takes a reference of its own and leaves the window's external
// ownership (here the share a Detach took) where it was, however often the window is answered.
TEST(WindowEndToEnd, AnsweringFromTheStackKeepsTheExternalOwnership) {
  VWindow w = Open(4, 4);
  w.Detach();
  VScriptWindowStack::Push(VTuple(static_cast<const VHandle&>(w)));
  VWindow first(VScriptWindowStack::GetActive()[0].H()), second(VScriptWindowStack::GetActive()[0].H());
  VWindow popped(VScriptWindowStack::Pop()[0].H());
  EXPECT_TRUE(first == w && second == w && popped == w);
  Vlong shares = 0;
  ASSERT_EQ(2u, VLIAcquireExternalOwnership(veskar_test::RawHandle(w), &shares));
  EXPECT_EQ(2, shares);  // the Detach's share and this one
  VLIReleaseExternalOwnership(veskar_test::RawHandle(w));
  VLIReleaseExternalOwnership(veskar_test::RawHandle(w));
  w.CloseWindow();
}

// A handle number of another kind: the constructor throws the type mismatch, takes no reference
// and leaves the external ownership that the number's Detach took (and its reference) with its owner.
TEST(WindowEndToEnd, AMismatchedHandleNumberKeepsItsExternalOwnership) {
  VHandle grabber;
  veskar_test::SetRawHandle(grabber, vcore_test::new_test_handle(vsem::kFramegrabber), false);
  grabber.Detach();
  EXPECT_THROW(VWindow(static_cast<Vlong>(grabber)), VException);
  EXPECT_EQ(2, vcore_test::handle_refs(veskar_test::RawHandle(grabber))) << "the object's and the share's";
  Vlong shares = 0;
  ASSERT_EQ(2u, VLIAcquireExternalOwnership(veskar_test::RawHandle(grabber), &shares));
  EXPECT_EQ(2, shares);  // the Detach's share and this one
  VLIReleaseExternalOwnership(veskar_test::RawHandle(grabber));
  VLIReleaseExternalOwnership(veskar_test::RawHandle(grabber));
}

}  // namespace
