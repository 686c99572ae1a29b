// window_test.cpp: the off-screen windows of the bundled core, through the library's global
// operator functions: what a window shows, pixel for pixel, against pictures drawn by hand (as
// text, and one shipped as PNG), the part scaling, the drawing modes and line width, the text
// position, dumping to an image and to a PNG file, and the failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "VeskarLib/VException.h"
#include "VeskarLib/VObject.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VScriptWindowStack.h"
#include "VeskarLib/VTuple.h"
#include "support/temp_file.h"
#include "support/window_picture.h"
#include "error_codes.h"

namespace {

using namespace VeskarLib;

VTuple Open(Vlong width, Vlong height) {
  VTuple w;
  OpenWindow(0, 0, width, height, 0, "invisible", "", &w);
  return w;
}

// What the window shows (see window_picture.h).
std::vector<std::string> Picture(const VTuple& window) {
  VObject image;
  DumpWindowImage(&image, window);
  return WindowPicture(image);
}

// The picture DrawScene makes, drawn by hand from the pixel rules of docs/graphics.md (an image, a
// filled rectangle, the margin of a circle and an open contour); scene.png is made from the same
// text by data/make_scene_png.py.
std::vector<std::string> HandDrawnScene() {
  std::ifstream in(VESKAR_WINDOW_DATA "/scene.txt");
  std::vector<std::string> rows;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) rows.push_back(line);
  return rows;
}

VTuple DrawScene() {
  VTuple win = Open(24, 16);
  VObject image, rect, circle, contour;
  GenImageConst(&image, "byte", 4, 4);
  VObject gray;
  ScaleImage(image, &gray, 1.0, 100.0);
  GenRectangle1(&rect, 2, 8, 5, 13);
  GenCircle(&circle, 10, 6, 3);
  const double rows[] = {12, 12, 15}, cols[] = {14, 22, 22};
  GenContourPolygonXld(&contour, VTuple(rows, 3), VTuple(cols, 3));
  DispObj(gray, win);
  SetColor(win, "red");
  DispRegion(rect, win);
  SetColor(win, "green");
  SetDraw(win, "margin");
  DispObj(circle, win);
  SetColor(win, "blue");
  DispXld(contour, win);
  return win;
}

TEST(Window, SceneMatchesTheHandDrawnPicture) {
  VTuple win = DrawScene();
  EXPECT_EQ(Picture(win), HandDrawnScene());
  CloseWindow(win);
}

// The same scene against the PNG shipped with the tests: the file is compared pixel for pixel with
// the dump, so a change of the drawing rules or of the PNG path shows here.
TEST(Window, SceneMatchesTheShippedPng) {
  VTuple win = DrawScene();
  VObject dumped, expected;
  DumpWindowImage(&dumped, win);
  ReadImage(&expected, VESKAR_WINDOW_DATA "/scene.png");
  VTuple equal;
  CompareObj(dumped, expected, 0.0, &equal);
  EXPECT_EQ(equal[0].L(), 1);
  CloseWindow(win);
}

TEST(Window, DumpWindowWritesTheBufferAsPng) {
  VTuple win = DrawScene();
  const veskar_test::TempFile png("window_dump", "window.png");
  const std::string base = png.path.substr(0, png.path.size() - 4);  // the dump adds ".png"
  DumpWindow(win, "png", base.c_str());  // the extension is added
  VObject file, dumped;
  ReadImage(&file, png.path.c_str());
  DumpWindowImage(&dumped, win);
  VTuple equal;
  CompareObj(file, dumped, 0.0, &equal);
  EXPECT_EQ(equal[0].L(), 1);
  CloseWindow(win);
}

// set_part: the part of the image plane shown is scaled to the window; a window pixel shows the
// image pixel its centre falls into.
TEST(Window, PartScalesTheView) {
  struct Case {
    const char* what;
    Vlong r1, c1, r2, c2;  // the part
    Vlong row, col;        // one region pixel
    std::vector<std::string> picture;
  };
  const Case cases[] = {
      {"identity", 0, 0, 3, 3, 1, 2, {"....", "..W.", "....", "...."}},
      {"zoom 2", 0, 0, 1, 1, 1, 0, {"....", "....", "WW..", "WW.."}},
      {"shifted", 2, 2, 5, 5, 3, 4, {"....", "..W.", "....", "...."}},
      {"shrink 2: odd rows and columns show", 0, 0, 7, 7, 3, 5, {"....", "..W.", "....", "...."}},
      {"shrink 2: even rows do not show", 0, 0, 7, 7, 2, 5, {"....", "....", "....", "...."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VTuple win = Open(4, 4);
    SetPart(win, c.r1, c.c1, c.r2, c.c2);
    VTuple r1, c1, r2, c2;
    GetPart(win, &r1, &c1, &r2, &c2);
    EXPECT_EQ(r2[0].L(), c.r2);
    VObject dot;
    GenRegionPoints(&dot, c.row, c.col);
    DispRegion(dot, win);
    EXPECT_EQ(Picture(win), c.picture);
    CloseWindow(win);
  }
}

// An image shows its domain only, each window pixel the image pixel its centre falls into; a
// zoomed part repeats pixels, a shrunk one skips them.
TEST(Window, ImagesAreSampledNearest) {
  VObject image, part;
  GenImageConst(&image, "byte", 4, 4);
  const Vlong rows[] = {0, 1, 2}, cols[] = {0, 1, 2};
  SetGrayval(image, VTuple(rows, 3), VTuple(cols, 3), 100);  // the diagonal, in place
  VObject domain;
  GenRectangle1(&domain, 0, 0, 1, 3);
  ReduceDomain(image, domain, &part);  // rows 0 and 1 only
  VTuple win = Open(4, 4);
  SetPart(win, 0, 0, 1, 1);
  DispImage(part, win);
  EXPECT_EQ(Picture(win), (std::vector<std::string>{"gg..", "gg..", "..gg", "..gg"}));
  ClearWindow(win);
  SetPart(win, 0, 0, 7, 7);
  DispImage(part, win);  // window row 0 shows image row 1 (column 1 is gray), row 1 shows row 3
  EXPECT_EQ(Picture(win), (std::vector<std::string>{"g...", "....", "....", "...."}));
  CloseWindow(win);
}

TEST(Window, LinesShapesAndLineWidth) {
  struct Case {
    const char* what;
    std::function<void(const VTuple&)> draw;
    std::vector<std::string> picture;
  };
  const Case cases[] = {
      {"line width 1", [](const VTuple& w) { DispLine(w, 1, 0, 1, 5); },
       {"......", "WWWWWW", "......", "......", "......"}},
      {"line width 3", [](const VTuple& w) { SetLineWidth(w, 3.0); DispLine(w, 2, 1, 2, 4); },
       {"......", "WWWWWW", "WWWWWW", "WWWWWW", "......"}},
      {"diagonal", [](const VTuple& w) { DispLine(w, 0, 0, 4, 4); },
       {"W.....", ".W....", "..W...", "...W..", "....W."}},
      {"rectangle margin", [](const VTuple& w) { SetDraw(w, "margin"); DispRectangle1(w, 0, 1, 3, 4); },
       {".WWWW.", ".W..W.", ".W..W.", ".WWWW.", "......"}},
      {"filled circle radius 1", [](const VTuple& w) { DispCircle(w, 2, 2, 1.0); },
       {"......", "..W...", ".WWW..", "..W...", "......"}},
      {"cross of size 4 at angle 0", [](const VTuple& w) { DispCross(w, 2, 2, 4.0, 0.0); },
       {"..W...", "..W...", "WWWWW.", "..W...", "..W..."}},
      {"several lines cycle through the colours",
       [](const VTuple& w) {
         SetColored(w, 3);
         const double r[] = {0, 2, 4};
         DispLine(w, VTuple(r, 3), 0, VTuple(r, 3), 1);
       },
       {"RR....", "......", "GG....", "......", "BB...."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VTuple win = Open(6, 5);
    c.draw(win);
    EXPECT_EQ(Picture(win), c.picture);
    CloseWindow(win);
  }
}

TEST(Window, StateIsKeptAndAnswered) {
  VTuple win = Open(8, 8);
  SetRgb(win, 1, 2, 3);
  VTuple r, g, b;
  GetRgb(win, &r, &g, &b);
  EXPECT_EQ(r[0].L(), 1);
  EXPECT_EQ(b[0].L(), 3);
  SetDraw(win, "margin");
  VTuple mode;
  GetDraw(win, &mode);
  EXPECT_STREQ(mode[0].S().Text(), "margin");
  SetWindowParam(win, "background_color", "#102030");
  VTuple bg;
  GetWindowParam(win, "background_color", &bg);
  EXPECT_STREQ(bg[0].S().Text(), "#102030");
  ClearWindow(win);
  VObject image;
  DumpWindowImage(&image, win);
  VTuple v;
  GetGrayval(image, 7, 7, &v);
  EXPECT_EQ(v[0].L(), 0x10);
  EXPECT_EQ(v[2].L(), 0x30);
  // Text draws nothing but moves the text position by one character cell per character.
  SetTposition(win, 3, 5);
  WriteString(win, "abc");
  VTuple row, col;
  GetTposition(win, &row, &col);
  EXPECT_EQ(row[0].L(), 3);
  EXPECT_EQ(col[0].L(), 5 + 3 * 8);
  CloseWindow(win);
}

// A window can sit on the call layer's window stack like any other.
TEST(Window, WindowStackHoldsOpenWindows) {
  VTuple a = Open(4, 4), b = Open(4, 4);
  VScriptWindowStack::Push(a);
  VScriptWindowStack::Push(b);
  EXPECT_TRUE(VScriptWindowStack::IsOpen());
  VTuple top = VScriptWindowStack::GetActive();
  SetColor(top, "red");  // the stack answers a usable window
  VScriptWindowStack::Pop();
  VScriptWindowStack::Pop();
  EXPECT_FALSE(VScriptWindowStack::IsOpen());
  CloseWindow(a);
  CloseWindow(b);
}

TEST(Window, FailuresAreClear) {
  struct Case {
    const char* what;
    std::function<void(const VTuple&)> call;
    unsigned code;
  };
  const Case cases[] = {
      {"unknown colour", [](const VTuple& w) { SetColor(w, "octarine"); }, verr::kErrParamValue},
      {"part upside down", [](const VTuple& w) { SetPart(w, 5, 0, 1, 3); }, verr::kErrParamValue},
      {"unknown draw mode", [](const VTuple& w) { SetDraw(w, "dotted"); }, verr::kErrParamValue},
      {"line width below 1", [](const VTuple& w) { SetLineWidth(w, 0.5); }, verr::kErrParamValue},
      {"unknown window parameter", [](const VTuple& w) { SetWindowParam(w, "no_such", "x"); }, verr::kErrParamValue},
      {"unknown dump device", [](const VTuple& w) { DumpWindow(w, "tiff", "x"); }, verr::kErrParamValue},
      {"mouse input needs a display", [](const VTuple& w) {
         VTuple r, c, b;
         GetMposition(w, &r, &c, &b);
       }, verr::kErrNoDisplay},
      {"interactive drawing needs a display", [](const VTuple& w) {
         VObject region;
         DrawRegion(&region, w);
       }, verr::kErrNoDisplay},
      {"an image is no region", [](const VTuple& w) {
         VObject image;
         GenImageConst(&image, "byte", 2, 2);
         DispRegion(image, w);
       }, verr::kErrObjectClass},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VTuple win = Open(4, 4);
    try {
      c.call(win);
      ADD_FAILURE() << "no exception";
    } catch (const VOperatorException& e) {
      EXPECT_EQ(e.ErrorCode(), c.code) << e.ErrorMessage().Text();
    }
    CloseWindow(win);
  }
}

TEST(Window, OpeningChecksItsInputsAndAClosedWindowIsRefused) {
  VTuple w;
  EXPECT_THROW(OpenWindow(0, 0, 0, 10, 0, "visible", "", &w), VOperatorException);
  EXPECT_THROW(OpenWindow(0, 0, 100000, 100000, 0, "visible", "", &w), VOperatorException);
  EXPECT_THROW(OpenWindow(0, 0, 10, 10, 0, "fullscreen", "", &w), VOperatorException);
  EXPECT_THROW(NewExternWindow(0, 0, 0, 10, 10, &w), VOperatorException);
  VTuple defaulted;
  OpenWindow(0, 0, 4, 4, 0, "", "", &defaulted);  // the empty mode is the default one
  CloseWindow(defaulted);
  VTuple win = Open(4, 4);
  CloseWindow(win);
  EXPECT_THROW(SetColor(win, "red"), VOperatorException);
  VObject image;
  EXPECT_THROW(DumpWindowImage(&image, win), VOperatorException);
  EXPECT_THROW(CloseWindow(win), VOperatorException);
}


// Drawing objects are records of their shape and parameters (the bundled core cannot attach one to
// an on-screen window): a get answers the creation values and what a set stored.
TEST(DrawingObjects, KeepTheirShapeAndParameters) {
  VTuple draw, value;
  CreateDrawingObjectRectangle1(10, 20, 30, 40, &draw);
  GetDrawingObjectParams(draw, "column2", &value);
  EXPECT_EQ(value[0].L(), 40);
  SetDrawingObjectParams(draw, "color", "red");
  GetDrawingObjectParams(draw, "color", &value);
  EXPECT_STREQ(value[0].S().Text(), "red");
  EXPECT_THROW(GetDrawingObjectParams(draw, "no_such_parameter", &value), VOperatorException);
  EXPECT_THROW(GetDrawingObjectParams(draw, "line_width", &value), VOperatorException);  // never set
  ClearDrawingObject(draw);
  EXPECT_THROW(GetDrawingObjectParams(draw, "color", &value), VOperatorException);
}

size_t Lit(const std::vector<std::string>& picture) {
  size_t n = 0;
  for (const std::string& row : picture) n += static_cast<size_t>(std::count_if(row.begin(), row.end(), [](char c) { return c != '.'; }));
  return n;
}

// Figures far larger than the window are clipped to it before they are drawn: the work is bounded
// by the window's pixels (drawn pixel by pixel of the figure, with the window's lock held, these
// calls take from seconds to minutes), and what shows is what the whole figure covers. A zoomed
// part draws a line whose ends lie far outside, also where a window coordinate passes 2^22.
TEST(WindowClipping, FiguresAreClippedToTheWindowBeforeTheyAreDrawn) {
  const double big = 1 << 20;
  struct Case {
    const char* what;
    std::function<void(const VTuple&)> draw;
    size_t lit;  // of the 512 x 512 pixels
  };
  const Case cases[] = {
      {"a diagonal over the whole coordinate range, 2000 pixels wide",
       [&](const VTuple& w) {
         SetLineWidth(w, 2000.0);
         DispLine(w, -big, -big, big, big);
       },
       512 * 512},
      {"a hundred wide lines just outside the window",
       [&](const VTuple& w) {
         SetLineWidth(w, 2000.0);
         for (int k = 0; k < 100; ++k) DispLine(w, -1001.0 - k, -big, -1001.0 - k, big);
       },
       0},
      {"two hundred discs of radius 2^20, filled", [&](const VTuple& w) {
         for (int k = 0; k < 200; ++k) DispCircle(w, 0.0, 0.0, big);
       }, 512 * 512},
      {"two hundred discs of radius 2^20 as margins (outside the window)", [&](const VTuple& w) {
         SetDraw(w, "margin");
         for (int k = 0; k < 200; ++k) DispCircle(w, 0.0, 0.0, big);
       }, 0},
      {"two hundred rectangles from the far corner as margins", [&](const VTuple& w) {
         SetDraw(w, "margin");
         for (int k = 0; k < 200; ++k) DispRectangle1(w, -big, -big, 100.0, 200.0);
       }, 201 + 101 - 1},
      {"a shrunk part of the whole coordinate range: a filled rectangle", [&](const VTuple& w) {
         SetPart(w, -big, -big, big, big);
         DispRectangle1(w, -big, -big, 0.0, 0.0);
       }, 256 * 256},
      {"a zoomed part: the line to (82000, 82000) shows like the line to (81000, 81000)", [](const VTuple& w) {
         SetPart(w, 0, 0, 9, 9);
         DispLine(w, 0, 0, 82000, 82000);
       }, 487},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VTuple win = Open(512, 512);
    c.draw(win);
    const std::vector<std::string> picture = Picture(win);
    EXPECT_EQ(Lit(picture), c.lit);
    CloseWindow(win);
  }
  VTuple a = Open(512, 512), b = Open(512, 512);
  SetPart(a, 0, 0, 9, 9);
  SetPart(b, 0, 0, 9, 9);
  DispLine(a, 0, 0, 82000, 82000);
  DispLine(b, 0, 0, 81000, 81000);
  EXPECT_EQ(Picture(a), Picture(b));
  CloseWindow(a);
  CloseWindow(b);
}

// The text position stays inside the range set_tposition accepts (write_string moved the column
// to 2^21, which set_tposition then refused).
TEST(WindowClipping, TextPositionsStayWithinTheAcceptedRange) {
  VTuple win = Open(64, 64);
  SetTposition(win, 0, (1 << 20) - 100);
  const std::string text(1000, 'x');
  WriteString(win, text.c_str());
  WriteString(win, text.c_str());
  VTuple row, col;
  GetTposition(win, &row, &col);
  EXPECT_EQ(col[0].L(), 1 << 20);
  SetTposition(win, row, col);  // accepted back
  SetTposition(win, (1 << 20) - 5, 0);
  NewLine(win);
  GetTposition(win, &row, &col);
  EXPECT_EQ(row[0].L(), 1 << 20);
  SetTposition(win, row, col);
  CloseWindow(win);
}

}  // namespace
