// XLD objects end to end through the bundled core (contours through points, their points and
// length, polygons, regions and back, serialisation, Clone), the class tests of the six XLD classes
// (prefix rule, selection from mixed tuples), and the frame of the distance transform tool class
// with its array (type checks, shared element store, rebuilding from tuples).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "VeskarLib/VException.h"
#include "VeskarLib/VImage.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VRegion.h"
#include "VeskarLib/VSerializedItem.h"
#include "VeskarLib/VXLD.h"
#include "VeskarLib/VXLDCont.h"
#include "VeskarLib/VXLDDistTrans.h"
#include "VeskarLib/VXLDExtPara.h"
#include "VeskarLib/VXLDModPara.h"
#include "VeskarLib/VXLDPara.h"
#include "VeskarLib/VXLDPoly.h"
#include "veskarcore/veskarcore_testctl.h"
#include "support/handles.h"
#include "support/values.h"
#include "semantic_types.h"
#include "support/call_codes.h"

using namespace VeskarLib;

namespace {

using veskar_test::ErrorMessageOf;

using veskar_test::RealsOf;
using veskar_test::TupleOfReals;

// The square of side 10 with its corners at (0,0) and (10,10), closed, with a midpoint on each side.
VXLDCont Square() {
  // Rows come first, then columns, paired by index. The ninth point repeats the first, which is
  // what closes the contour: eight steps of 5 give a length of 40, and nine points come back, not
  // eight. The tests below rely on both numbers.
  return VXLDCont(TupleOfReals({0, 0, 0, 5, 10, 10, 10, 5, 0}), TupleOfReals({0, 5, 10, 10, 10, 5, 0, 0, 0}));
}

// Reads the first element of the area tuple only, so the helper suits a single region; with
// several regions the areas of the others would go unnoticed.
Vlong Area(const VObject& region) {
  VTuple area, row, column;
  AreaCenter(region, &area, &row, &column);
  return area[0].L();
}

TEST(XldEndToEnd, ContoursThroughPointsAnswerTheirPointsAndLength) {
  VXLDCont square = Square();
  VTuple rows, columns;
  square.GetContourXld(&rows, &columns);
  EXPECT_EQ((std::vector<double>{0, 0, 0, 5, 10, 10, 10, 5, 0}), RealsOf(rows));
  EXPECT_EQ((std::vector<double>{0, 5, 10, 10, 10, 5, 0, 0, 0}), RealsOf(columns));
  EXPECT_DOUBLE_EQ(40.0, square.LengthXld()[0].D());

  // The member and the global function answer the same; a null output is dropped.
  VTuple grows, gcolumns, only;
  GetContourXld(square, &grows, &gcolumns);
  EXPECT_EQ(RealsOf(rows), RealsOf(grows));
  square.GetContourXld(nullptr, &only);
  EXPECT_EQ(RealsOf(columns), RealsOf(only));

  // A generator member replaces the contours it held (the old ones are released: leak check).
  square.GenContourPolygonXld(TupleOfReals({0, 3}), TupleOfReals({0, 4}));
  // The new contour runs from (0, 0) to (3, 4), so its length is sqrt(9 + 16) = 5. A result of 45
  // would mean the old square was still held beside it.
  EXPECT_DOUBLE_EQ(5.0, square.LengthXld()[0].D());

  // A fresh square comes first and the 5-long contour second. Tuple elements count from 0 but
  // objects count from 1, so lengths[1] and two[2] below speak of the same contour.
  VXLDCont two = Square().ConcatObj(square);
  EXPECT_EQ(2, two.CountObj());
  VTuple lengths = two.LengthXld();
  ASSERT_EQ(2, lengths.Length());
  EXPECT_DOUBLE_EQ(5.0, lengths[1].D());
  EXPECT_DOUBLE_EQ(5.0, two[2].LengthXld()[0].D());
}

TEST(XldEndToEnd, PolygonsFromContours) {
  VXLDPoly polygon = Square().GenPolygonsXld("ramer", 1.0);
  // Going through VObject picks the constructor for generic objects, which tests the class;
  // passing the polygon itself would only copy it.
  EXPECT_NO_THROW(VXLDPoly{VObject(polygon)});
  VTuple rows, columns, lengths, phis;
  polygon.GetPolygonXld(&rows, &columns, &lengths, &phis);
  // The collinear midpoints are gone; the corners stay.
  EXPECT_EQ((std::vector<double>{0, 0, 10, 10, 0}), RealsOf(rows));
  // The nine contour points shrink to five: four corners plus the first one again, since the
  // closing point survives the approximation.
  EXPECT_EQ((std::vector<double>{0, 10, 10, 0, 0}), RealsOf(columns));
  VTuple grows, gcolumns, glengths, gphis;
  GetPolygonXld(polygon, &grows, &gcolumns, &glengths, &gphis);
  EXPECT_EQ(RealsOf(rows), RealsOf(grows));
  EXPECT_EQ(RealsOf(lengths), RealsOf(glengths));
  // The member answers a polygon object without testing it; the contour class refuses it.
  try {
    VXLDCont wrong{VObject(polygon)};
    ADD_FAILURE() << "polygons accepted as contours";
  } catch (const VException& e) {
    EXPECT_EQ("Iconic object type mismatch (expected xld_cont, got xld_poly)", ErrorMessageOf(e));
  }
}

TEST(XldEndToEnd, RegionsToContoursAndPolygonsAndBack) {
  VObject rect;
  // Both corners belong to the rectangle, so rows 0 to 9 and columns 0 to 9 make 10 x 10 = 100
  // pixels.
  GenRectangle1(&rect, VTuple(0.0), VTuple(0.0), VTuple(9.0), VTuple(9.0));
  const VRegion region(rect);
  ASSERT_EQ(100, Area(region));
  // The same contour is built through the narrow string, VString and wide string constructors;
  // each must pass every check in the loop.
  for (const VXLDCont& border : {VXLDCont(region, "border"), VXLDCont(region, VString("border")),
                                 VXLDCont(region, L"border")}) {
    // A length of 40 shows that the border follows the outer edges of the pixels, 10 along each
    // side. A line through the pixel centres would run only from 0 to 9 and measure 36.
    EXPECT_DOUBLE_EQ(40.0, border.LengthXld()[0].D());
    // Filling the border must give back exactly the 100 pixels it was taken from, neither gaining
    // nor losing a rim. The next line makes the same round trip by way of polygons.
    EXPECT_EQ(100, Area(border.GenRegionContourXld("filled")));
    EXPECT_EQ(100, Area(border.GenPolygonsXld("ramer", 0.5).GenRegionPolygonXld(L"filled")));
  }
}

TEST(XldEndToEnd, SerialisationAndCloneCopyTheObjects) {
  VXLDCont square = Square();
  VSerializedItem item = square.SerializeXld();
  VXLDCont back;
  back.DeserializeXld(item);
  EXPECT_DOUBLE_EQ(40.0, back.LengthXld()[0].D());
  // A contour object takes whatever XLD objects arrive, untested: here polygons.
  back.DeserializeXld(square.GenPolygonsXld("ramer", 1.0).SerializeXld());
  // The variable is declared as contours but now holds polygons, so the test has to start from the
  // generic object: the polygon class accepting it proves what really arrived.
  EXPECT_NO_THROW(VXLDPoly{VObject(back)});

  // The type is left to auto so that the assertion on the next line sees what Clone itself
  // returns; naming the type here would hide a change of it.
  auto clone = square.Clone();
  static_assert(std::is_same<decltype(clone), VXLD>::value, "Clone of contours answers a VXLD");
  // Different keys show that the clone is an object of its own and not a second reference to the
  // source.
  EXPECT_NE(square.Key(), clone.Key());
  VXLDCont again(clone);  // class-tested again
  VTuple rows, columns;
  again.GetContourXld(&rows, &columns);
  EXPECT_EQ(9, rows.Length());
  // Changing the clone leaves the source as it was.
  clone.DeserializeXld(VXLDCont(TupleOfReals({0, 3}), TupleOfReals({0, 4})).SerializeXld());
  EXPECT_DOUBLE_EQ(5.0, clone.LengthXld()[0].D());
  EXPECT_DOUBLE_EQ(40.0, square.LengthXld()[0].D());
}

TEST(XldEndToEnd, OperatorsTheCoreDoesNotComputeFailClearlyAndKeepTheObject) {
  VXLDCont square = Square();
  // Taken before any call, so that an operator that drops or replaces the object before it fails
  // is noticed by the comparison in the loop.
  long* key = square.Key();
  struct Case {
    // Must be the core's exact operator name, because it is compared with the name the exception
    // carries and not just used for messages.
    const char* op;
    std::function<void()> call;
  } cases[] = {
      {"smooth_contours_xld", [&] { square.SmoothContoursXld(5); }},
      {"read_contour_xld_arc_info", [&] { square.ReadContourXldArcInfo("contours.dat"); }},
      {"fit_circle_contour_xld", [&] {
         double row = 0, column = 0, radius = 0, start = 0, end = 0;
         square.FitCircleContourXld("algebraic", -1, 0.0, 0, 3, 2.0, &row, &column, &radius, &start, &end, nullptr);
       }},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.op << ": no exception";
    } catch (const VOperatorException& e) {
      EXPECT_NE(std::string::npos, ErrorMessageOf(e).find("not available")) << ErrorMessageOf(e);
      EXPECT_EQ(c.op, std::string(e.ProcName().Text()));
    }
    // Stands after the try block so that it runs for each case, whether or not the call threw.
    EXPECT_EQ(key, square.Key()) << c.op;
  }
  EXPECT_DOUBLE_EQ(40.0, square.LengthXld()[0].D());
}

// ---- class tests ----

template <class T>
std::string Check(const VObject& object) {
  // Answers the text of the exception when T refuses the object. Two ways in are tried: from the
  // object itself and from a copied key handed over to the new object.
  try {
    T x(object);
    T adopted(object.CopyKey(), false);  // a key that fails the test is released (leak check)
    return "";
  } catch (const VException& e) {
    return ErrorMessageOf(e);
  }
}

// Spells out the full message, so a test pins both class names: Mismatch("xld", "image") is
// "Iconic object type mismatch (expected xld, got image)".
std::string Mismatch(const char* expected, const char* got) {
  return std::string("Iconic object type mismatch (expected ") + expected + ", got " + got + ")";
}

TEST(XldFrames, ClassTestsByPrefix) {
  VImage image("byte", 2, 2);
  VRegion region = image;  // the image's domain
  VXLDCont contour = Square();
  VXLDPoly polygon = Square().GenPolygonsXld("ramer", 1.0);
  VObject nothing;
  GenEmptyObj(&nothing);  // an object tuple without objects
  // The same two objects in both orders. The answers must swap with them: VXLDCont takes this one,
  // and refuses the next with "got xld_poly".
  const VObject contourThenPolygon = VXLD(contour).ConcatObj(polygon);
  const VObject polygonThenContour = VXLD(polygon).ConcatObj(contour);

  using Builder = std::function<std::string(const VObject&)>;
  struct Class {
    const char* name;
    Builder build;
  };
  // The order here is the column order of each expected list below. A new class needs an entry in
  // every list, in the lists of six equal messages, and a higher bound in the checking loop.
  const Class classes[] = {{"VXLD", Check<VXLD>},         {"VXLDCont", Check<VXLDCont>},
                           {"VXLDPoly", Check<VXLDPoly>}, {"VXLDPara", Check<VXLDPara>},
                           {"VXLDModPara", Check<VXLDModPara>}, {"VXLDExtPara", Check<VXLDExtPara>}};
  struct Object {
    const char* name;
    VObject object;
    std::vector<std::string> expected;  // per class above, "" for accepted
  };
  const std::string ok;
  // The first column shows the prefix rule: "xld" begins both "xld_cont" and "xld_poly", so VXLD
  // takes either, while "xld_cont" does not begin "xld_poly" and VXLDCont refuses polygons.
  const std::vector<Object> objects = {
      {"no key", VObject(), {ok, ok, ok, ok, ok, ok}},
      {"a tuple without objects", nothing, {ok, ok, ok, ok, ok, ok}},
      {"an image", image, std::vector<std::string>(6, Mismatch("xld", "image"))},
      {"a region", region, std::vector<std::string>(6, Mismatch("xld", "region"))},
      {"contours", contour,
       {ok, ok, Mismatch("xld_poly", "xld_cont"), Mismatch("xld_para", "xld_cont"),
        Mismatch("xld_mod_para", "xld_cont"), Mismatch("xld_ext_para", "xld_cont")}},
      {"polygons", polygon,
       {ok, Mismatch("xld_cont", "xld_poly"), ok, Mismatch("xld_para", "xld_poly"),
        Mismatch("xld_mod_para", "xld_poly"), Mismatch("xld_ext_para", "xld_poly")}},
      // Only the first object's class is read.
      {"a contour, then a polygon", contourThenPolygon,
       {ok, ok, Mismatch("xld_poly", "xld_cont"), Mismatch("xld_para", "xld_cont"),
        Mismatch("xld_mod_para", "xld_cont"), Mismatch("xld_ext_para", "xld_cont")}},
      {"a polygon, then a contour", polygonThenContour,
       {ok, Mismatch("xld_cont", "xld_poly"), ok, Mismatch("xld_para", "xld_poly"),
        Mismatch("xld_mod_para", "xld_poly"), Mismatch("xld_ext_para", "xld_poly")}},
  };
  for (const Object& o : objects)
    for (size_t c = 0; c < 6; ++c)
      EXPECT_EQ(o.expected[c], classes[c].build(o.object)) << classes[c].name << " from " << o.name;
}

TEST(XldFrames, SelectionTestsTheSelectedObject) {
  // Construction succeeds because the contour comes first; the polygon behind it gets in untested
  // and is caught only when it is selected.
  const VXLDCont mixed{VXLD(Square()).ConcatObj(Square().GenPolygonsXld("ramer", 1.0))};
  EXPECT_DOUBLE_EQ(40.0, mixed[1].LengthXld()[0].D());
  try {
    VXLDCont second = mixed[2];
    ADD_FAILURE() << "a polygon selected as a contour";
  } catch (const VException& e) {
    EXPECT_EQ(Mismatch("xld_cont", "xld_poly"), ErrorMessageOf(e));
  }
  // The general class may hold either kind, so selecting the second object through it succeeds,
  // and the polygon class then accepts the result.
  const VXLD any(mixed);
  const VXLDPoly polygon(any[2]);
  EXPECT_EQ(1, polygon.CountObj());
  // The selected object holds a reference of its own.
  VXLD first;
  {
    VXLDCont source = Square();
    // The source ends with this block, so the length read afterwards can only come from a
    // reference held by the selected object.
    first = source[1];
  }
  EXPECT_DOUBLE_EQ(40.0, first.LengthXld()[0].D());
}

// ---- the distance transform tool and its array ----

class DistTransFrame : public testing::Test {
 protected:
  // When an iteration ends, the generic handle and the temporary tool are gone and only the
  // element in tools_ still refers to the handle. The reference counts of 1 expected below start
  // from this state.
  void SetUp() override {
    for (auto& h : raw_) {
      h = vcore_test::new_test_handle(vsem::kXldDistTrans);
      VHandle generic;
      veskar_test::SetRawHandle(generic, h, false);  // the generic handle owns the test's reference
      tools_.push_back(VXLDDistTrans(generic));
    }
  }
  // Plain pointers used to read reference counts. They own nothing and stay valid only while some
  // tool still holds the handle.
  _Vhandle* raw_[3] = {};
  std::vector<VXLDDistTrans> tools_;
};

TEST_F(DistTransFrame, TypeCheckedConstructionAndCopies) {
  EXPECT_EQ(1, vcore_test::handle_refs(raw_[0]));
  VXLDDistTrans copy = tools_[0];
  EXPECT_EQ(2, vcore_test::handle_refs(raw_[0]));
  // Equal integers mean that both objects name one tool; the copy added a reference, not a second
  // tool.
  EXPECT_EQ(static_cast<Vlong>(tools_[0]), static_cast<Vlong>(copy));

  _Vhandle* other = vcore_test::new_test_handle(vsem::kShapeModel);
  VHandle shape;
  veskar_test::SetRawHandle(shape, other, false);
  try {
    VXLDDistTrans wrong(shape);
    ADD_FAILURE() << "a shape model accepted";
  } catch (const VException& e) {
    EXPECT_EQ("Handle type mismatch (expected xld_dist_trans, got shape_model)", ErrorMessageOf(e));
  }
  // The one reference left is that of the generic handle, so the refused construction gave back
  // whatever it had taken.
  EXPECT_EQ(1, vcore_test::handle_refs(other)) << "the failed constructor keeps a reference";
  EXPECT_NO_THROW(VXLDDistTrans{VHandle()});
  EXPECT_EQ(0, static_cast<Vlong>(VXLDDistTrans(Vlong{0})));
  // An integer that names no live tool is refused, never taken as a pointer.
  const Vlong stale = static_cast<Vlong>(tools_[2]) ^ 0x5a5a5a5a0;
  EXPECT_THROW(VXLDDistTrans{stale}, VException);
}

TEST_F(DistTransFrame, CloneOfAToolTheCoreCannotSerialiseFailsCleanly) {
  try {
    VXLDDistTrans clone = tools_[0].Clone();
    ADD_FAILURE() << "no exception";
  } catch (const VOperatorException& e) {
    EXPECT_EQ("serialize_distance_transform_xld", std::string(e.ProcName().Text())) << ErrorMessageOf(e);
  }
  // Back to the reference held by tools_ alone: the failed clone leaves none behind on its source.
  EXPECT_EQ(1, vcore_test::handle_refs(raw_[0]));
}

TEST_F(DistTransFrame, ArraysShareOneElementStore) {
  VXLDDistTransArray empty;
  EXPECT_EQ(0, empty.Length());
  EXPECT_EQ(nullptr, empty.Tools());
  EXPECT_EQ(0, empty.ConvertToTuple().Length());
  empty.Clear();
  EXPECT_EQ(0, empty.Length());

  // The array takes references of its own, next to those in tools_, which is why the counts
  // checked further down have something to fall from.
  VXLDDistTransArray a(tools_.data(), 3);
  {
    // Kept in a block of its own so that the tuple's references are gone before the counts are
    // checked.
    VTuple handles = a.ConvertToTuple();
    ASSERT_EQ(3, handles.Length());
    for (Vlong i = 0; i < 3; ++i) EXPECT_EQ(static_cast<Vlong>(tools_[i]), static_cast<Vlong>(handles[i].H()));
  }

  VXLDDistTransArray b = a, c;
  c = b;
  // Assigning an array to itself must not release the store it is about to keep; the length of 3
  // on the next line shows that.
  c = c;
  EXPECT_EQ(3, c.Length());
  // Called on c but checked through a: the rebuild changes the common store in place, so every
  // array sharing it sees one element instead of three.
  c.SetFromTuple(VTuple(tools_[2]));
  EXPECT_EQ(1, a.Length()) << "a copy rebuilt the shared store";
  EXPECT_EQ(static_cast<Vlong>(tools_[2]), static_cast<Vlong>(a.Tools()[0]));
  EXPECT_EQ(1, vcore_test::handle_refs(raw_[0])) << "the dropped elements released their handles";
  EXPECT_EQ(1, vcore_test::handle_refs(raw_[1]));
  {
    VXLDDistTransArray first(tools_.data(), 2);
    // Only b moves to the new store. The array named first ends with the block, leaving b as the
    // sole holder of the two elements.
    b = first;
  }
  EXPECT_EQ(2, b.Length()) << "the store lives on with its last array";
}

TEST_F(DistTransFrame, RebuildingFromTuples) {
  // Usable as an integer handle in the cases because tools_[0] keeps the tool alive throughout the
  // test.
  const Vlong h0 = static_cast<Vlong>(tools_[0]);
  _Vhandle* shape = vcore_test::new_test_handle(vsem::kShapeModel);
  VHandle shapeHandle;
  veskar_test::SetRawHandle(shapeHandle, shape, false);
  struct Case {
    const char* what;
    VTuple tuple;
    std::string error;              // "" when the rebuild succeeds
    std::vector<Vlong> afterwards;  // the elements' handle values (0: no tool)
  };
  // A rebuild is not all or nothing. With a handle followed by 2.5, the three old elements are
  // gone, the first new one is set, and the one that failed stays without a tool, which reads as
  // 0.
  const std::vector<Case> cases = {
      {"an empty tuple", VTuple(), "", {}},
      {"a handle and the integer of a live handle", VTuple(tools_[1]).Append(VTuple(h0)), "",
       {static_cast<Vlong>(tools_[1]), h0}},
      {"the integer 0", VTuple(Vlong{0}), "", {0}},
      {"a real after a handle", VTuple(tools_[1]).Append(VTuple(2.5)), "Illegal operation on tuple",
       {static_cast<Vlong>(tools_[1]), 0}},
      {"a handle of another type", VTuple(shapeHandle), "Handle type mismatch (expected xld_dist_trans, got shape_model)",
       {0}},
  };
  for (const Case& c : cases) {
    // Fresh arrays for each case, since a rebuild, even a failed one, changes the store. The
    // change goes in through the copy and is read through the other array, so every case also
    // checks the sharing.
    VXLDDistTransArray array(tools_.data(), 3);
    VXLDDistTransArray copy = array;
    std::string error;
    try {
      copy.SetFromTuple(c.tuple);
    } catch (const VException& e) {
      error = ErrorMessageOf(e);
    }
    EXPECT_EQ(c.error, error) << c.what;
    std::vector<Vlong> got;
    for (Vlong i = 0; i < array.Length(); ++i) got.push_back(static_cast<Vlong>(array.Tools()[i]));
    EXPECT_EQ(c.afterwards, got) << c.what;
  }
}

}  // namespace
