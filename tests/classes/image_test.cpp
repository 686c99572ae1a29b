// Images end to end through VImage and the core's iconic objects: construction, size, the threshold
// road, pixel access, Clone independence, selection, PNG files, the class test; and the generated
// frames of the other classes (type tests, shared array stores, data arrays).
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "operator_ids.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VHomMat2D.h"
#include "VeskarLib/VImage.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VPose.h"
#include "VeskarLib/VRegion.h"
#include "VeskarLib/VShapeModel.h"
#include "VeskarLib/VTemplate.h"
#include "VeskarLib/VXLDCont.h"
#include "veskarcore/veskarcore_testctl.h"
#include "support/temp_file.h"
#include "support/handles.h"
#include "error_codes.h"
#include "semantic_types.h"
#include "support/call_codes.h"

using namespace VeskarLib;

namespace {

// Keeps only the first value of the area tuple, so with several regions it would speak for the
// first alone. The centre coordinates are filled in because the operator returns them, then
// dropped.
Vlong Area(const VRegion& region) {
  VTuple area, row, column;
  AreaCenter(region, &area, &row, &column);
  return area[0].L();
}

using veskar_test::ErrorMessageOf;

// The image is 16 wide and 8 high, so its full domain has 128 pixels. The numbers differ on
// purpose in both directions: swapping width and height would show at once.
TEST(ImageEndToEnd, SizeThresholdAndPixels) {
  VImage img("byte", 16, 8);
  EXPECT_EQ(16, img.Width()[0].L());
  EXPECT_EQ(8, img.Height()[0].L());
  Vlong w = 0, h = 0;
  img.GetImageSize(&w, &h);
  EXPECT_EQ(16, w);
  EXPECT_EQ(8, h);

  // The position is row first, then column. The grey value goes in as a real and is read back as
  // an integer.
  img.SetGrayval(Vlong{2}, Vlong{3}, 200.0);
  EXPECT_EQ(200, img.GetGrayval(Vlong{2}, Vlong{3})[0].L());
  EXPECT_EQ(0, img.GetGrayval(Vlong{0}, Vlong{0})[0].L());

  // Threshold: only the painted pixel is bright; the whole domain is 16 x 8.
  EXPECT_EQ(1, Area(img.Threshold(100.0, 255.0)));
  // 128 pixels less the one painted with 200 leaves 127. The untouched pixels hold 0, so this also
  // shows that the lower bound 0.0 belongs to the range.
  EXPECT_EQ(127, Area(img.Threshold(0.0, 99.0)));
  EXPECT_EQ(128, Area(static_cast<VRegion>(img)));
}

// Copying the C++ object and cloning the image are different things: a write through a copy is
// seen by the original, a write to a clone is not.
TEST(ImageEndToEnd, CloneIsIndependentAndCopiesShare) {
  VImage img("byte", 4, 4);
  VImage copy = img;  // the same core object
  VImage clone = img.Clone();
  clone.SetGrayval(Vlong{1}, Vlong{1}, 9.0);
  // Both sides are read at the pixel just written in the clone: 0 here means that the clone owns
  // its pixels, 9 below that the write did take place.
  EXPECT_EQ(0, img.GetGrayval(Vlong{1}, Vlong{1})[0].L());
  EXPECT_EQ(9, clone.GetGrayval(Vlong{1}, Vlong{1})[0].L());
  copy.SetGrayval(Vlong{0}, Vlong{0}, 5.0);
  EXPECT_EQ(5, img.GetGrayval(Vlong{0}, Vlong{0})[0].L());
}

TEST(ImageEndToEnd, SelectionAndSeveralImages) {
  // The two images differ in width and height, so the selection below can tell which of them it
  // got.
  VImage both = VImage("byte", 4, 3).ConcatObj(VImage("byte", 6, 5));
  EXPECT_EQ(2, both.Width().Length());
  // Objects are numbered from 1, so index 2 is the 6 x 5 image that was appended, and index 0
  // would be refused.
  const VImage second = both[2];
  EXPECT_EQ(6, second.Width()[0].L());
  EXPECT_EQ(5, second.Height()[0].L());
}

// An index the core refuses is reported under the member the caller used; the core's code and
// text stay, and the detail names the index and the number of objects (or that there is none).
TEST(ImageEndToEnd, RefusedSelectionNamesMemberIndexAndCount) {
  const VImage one("byte", 4, 3);
  const VImage two = VImage("byte", 4, 3).ConcatObj(VImage("byte", 6, 5));
  // The domains of two images are two regions, which is why the refused index 100000 below is
  // reported against the range 1..2.
  const VRegion regions = two.GetDomain();
  struct Case {
    const char* label;
    std::function<void()> select;
    const char* member;
    const char* detail;
  } cases[] = {
      {"img[5] of one image", [&] { (void)one[5]; }, "VeskarLib::VImage::operator[]",
       "VeskarLib::VImage::operator[]: object index 5 outside 1..1 (1 object, numbered from 1)"},
      {"img[0] of two images", [&] { (void)two[0]; }, "VeskarLib::VImage::operator[]",
       "VeskarLib::VImage::operator[]: object index 0 outside 1..2 (2 objects, numbered from 1)"},
      {"VObject[3] of two images", [&] { (void)static_cast<const VObject&>(two)[3]; }, "VeskarLib::VObject::operator[]",
       "VeskarLib::VObject::operator[]: object index 3 outside 1..2 (2 objects, numbered from 1)"},
      {"regions[100000] (a generated class)", [&] { (void)regions[100000]; }, "VeskarLib::VRegion::operator[]",
       "VeskarLib::VRegion::operator[]: object index 100000 outside 1..2 (2 objects, numbered from 1)"},
      {"VRegion()[1]", [&] { (void)VRegion()[1]; }, "VeskarLib::VRegion::operator[]",
       "VeskarLib::VRegion::operator[]: index 1 of an object that is empty (it holds no key)"},
  };
  // ADD_FAILURE only records the failure, so a case that throws nothing does not stop the cases
  // after it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    try {
      c.select();
      ADD_FAILURE() << "no exception";
    } catch (const VOperatorException& e) {
      EXPECT_STREQ(e.ProcName().Text(), c.member);
      // The expected text is fetched from the core by the code of the exception, so the test
      // checks that the text is unchanged without spelling it out.
      char core_text[V_ERROR_BUFFER] = "";
      VErrorMessage(e.ErrorCode(), core_text);
      EXPECT_EQ(ErrorMessageOf(e), std::string(core_text));
      EXPECT_STREQ(e.CapturedExtendedErrorMessage().Text(), c.detail);
    }
  }
}

// An operator given an object built without a value fails with the core's code and text; the
// detail names the operator and says that the object is empty.
TEST(ImageEndToEnd, AnEmptyObjectIsNamedInTheDetail) {
  try {
    (void)VRegion().Area();
    ADD_FAILURE() << "no exception";
  } catch (const VOperatorException& e) {
    EXPECT_STREQ(e.ProcName().Text(), "area_center");
    EXPECT_EQ(e.ErrorCode(), verr::kErrKey);
    EXPECT_STREQ(e.ErrorMessage().Text(), "Invalid object key");
    EXPECT_STREQ(e.CapturedExtendedErrorMessage().Text(),
                 "area_center: iconic input 1: the object is empty (built without a value)");
  }
}

TEST(ImageEndToEnd, PngWrittenAndReadBack) {
  const veskar_test::TempFile file("image", "written.png");
  // A reference into the TempFile object, so that object has to stay in scope as long as the path
  // is used.
  const std::string& path = file.path;
  VImage img("byte", 5, 3);
  // Row 1, column 4 is the last column of an image 5 wide and 3 high. With the axes swapped it
  // would lie outside the 3 rows, so the position survives the round trip only if the order is
  // right.
  img.SetGrayval(Vlong{1}, Vlong{4}, 77.0);
  img.WriteImage("png", Vlong{0}, path.c_str());
  VImage back(path.c_str());
  EXPECT_EQ(5, back.Width()[0].L());
  EXPECT_EQ(3, back.Height()[0].L());
  EXPECT_EQ(77, back.GetGrayval(Vlong{1}, Vlong{4})[0].L());
  // Reads the same file a second way: the constructor above makes a new image, while this member
  // loads into an object that was empty.
  VImage into;
  into.ReadImage(path.c_str());
  EXPECT_EQ(77, into.GetGrayval(Vlong{1}, Vlong{4})[0].L());
}

TEST(ImageEndToEnd, AFailedIntoMemberKeepsTheImage) {
  VImage img("byte", 4, 4);
  // The key is remembered before the failing read. Comparing it afterwards shows that the object
  // still refers to the same core object and was not merely given another one of equal size.
  long* key = img.Key();
  EXPECT_THROW(img.ReadImage("/nonexistent/dir/none.png"), VOperatorException);
  EXPECT_EQ(key, img.Key());
  EXPECT_EQ(4, img.Width()[0].L());
}

TEST(ImageFrames, ClassTestsName) {
  VImage img("byte", 2, 2);
  // The conversion yields a region object, which serves below as the wrong class for an image.
  VRegion domain = img;  // operator VRegion
  struct Case {
    const char* what;
    std::function<void()> build;
    std::string message;
  } cases[] = {
      {"an image from a region", [&] { VImage x{VObject(domain)}; }, "Iconic object type mismatch (expected image, got region)"},
      {"a region from an image", [&] { VRegion x{VObject(img)}; }, "Iconic object type mismatch (expected region, got image)"},
      {"contours from an image", [&] { VXLDCont x{VObject(img)}; }, "Iconic object type mismatch (expected xld, got image)"},
      {"an adopted region key as an image", [&] { VImage x(domain.CopyKey(), false); },
       "Iconic object type mismatch (expected image, got region)"},
  };
  for (const Case& c : cases) {
    try {
      c.build();
      ADD_FAILURE() << c.what << ": no exception";
    } catch (const VException& e) {
      EXPECT_EQ(c.message, ErrorMessageOf(e)) << c.what;
      // Each refusal carries code 2, whichever class was expected and whether the key was copied
      // or adopted.
      EXPECT_EQ(2u, e.ErrorCode()) << c.what;
    }
  }
  // An object without a key has no class that could mismatch, so building from it is accepted.
  EXPECT_NO_THROW(VImage{VObject()});
  EXPECT_NO_THROW(VRegion(nullptr, false));
}

TEST(ToolFrames, TypeCheckAndSharedArrayStore) {
  _Vhandle* raw = vcore_test::new_test_handle(vsem::kShapeModel);
  VHandle generic;
  veskar_test::SetRawHandle(generic, raw, false);
  VShapeModel model(generic);
  // Both are compared as integers, so the typed object must refer to the very handle that the
  // generic one holds.
  EXPECT_EQ(static_cast<Vlong>(generic), static_cast<Vlong>(model));
  try {
    VTemplate wrong(generic);
    ADD_FAILURE() << "no exception";
  } catch (const VException& e) {
    EXPECT_EQ("Handle type mismatch (expected template, got shape_model)", ErrorMessageOf(e));
  }
  VShapeModel models[2] = {model, model};
  VShapeModelArray a(models, 2);
  // Copying a tool array shares its store. That is why Clear on b below leaves a with length 0 as
  // well.
  VShapeModelArray b = a;
  EXPECT_EQ(2, b.ConvertToTuple().Length());
  b.Clear();
  EXPECT_EQ(0, a.Length());
}

TEST(DataFrames, IdentityDefaultAndArrayRegrouping) {
  // Scripts left by an earlier test would still answer here, so they are removed before the new
  // one is set.
  vcore_test::unscript_all();
  vcore_test::Script identity;
  identity.control_out.push_back(std::vector<vcore_test::Value>(9, vcore_test::Value::D(1.0)));
  vcore_test::script(vop::kHomMat2dIdentity, identity);
  // The default constructor runs the identity operator, and the nine scripted values become the
  // matrix.
  VHomMat2D m;
  EXPECT_EQ(9, static_cast<VTuple>(m).Length());
  // Building from a tuple keeps the values as given: six times 0.5, not filled up to nine.
  VHomMat2D six{VTuple(VTuple(Vlong{6}), VTuple(0.5))};
  EXPECT_EQ(6, six.ConvertToTuple().Length());
  VHomMat2D two[2] = {six, six};
  VHomMat2DArray a(two, 2);
  EXPECT_EQ(2, a.Length());
  EXPECT_EQ(12, a.ConvertToTuple().Length());
  // Unlike the tool arrays, the copy must find the element borders again. Cutting 12 values into
  // groups of nine could not give two matrices, so the size of each element has to be kept.
  VHomMat2DArray b = a;  // element by element: two matrices of 6 values each
  EXPECT_EQ(2, b.Length());
  EXPECT_EQ(12, b.ConvertToTuple().Length());
  VPoseArray poses;
  EXPECT_EQ(0, poses.Length());
}

}  // namespace
