// The measuring, inspection and identification tool classes end to end through the bundled core,
// whose tools of these kinds are records: each is created by its creating constructor, its values
// set and read, written to a file and read back, carried inside a serialised dictionary, cloned (the
// clone changed without changing the original) and cleared, the object keeping its handle value.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "VeskarLib/VBarCode.h"
#include "VeskarLib/VBeadInspectionModel.h"
#include "VeskarLib/VBgEsti.h"
#include "VeskarLib/VColorTransLUT.h"
#include "VeskarLib/VDataCode2D.h"
#include "VeskarLib/VImage.h"
#include "VeskarLib/VMeasure.h"
#include "VeskarLib/VMetrologyModel.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VSampleIdentifier.h"
#include "VeskarLib/VSerializedItem.h"
#include "VeskarLib/VTextModel.h"
#include "VeskarLib/VTextureInspectionModel.h"
#include "VeskarLib/VVariationModel.h"
#include "VeskarLib/VXLDCont.h"
#include "VeskarLib/VTextResult.h"
#include "veskarcore/veskarcore_testctl.h"
#include "support/temp_file.h"
#include "error_codes.h"

using namespace VeskarLib;

namespace {

// A file in the test's temporary directory, removed at the end of its scope.
using veskar_test::TempFile;
// The tool stored in a dictionary, the dictionary serialised and deserialised, and the tool read
// out of the copy: a record of its own with the same values.
template <class X>
X ThroughDictionary(const X& tool) {
  // The tool is read back out of `copy`, not `dict`, so its values must have passed through the
  // serialised form. A result taken from `dict` would prove nothing about serialisation.
  VTuple dict, item, copy, held;
  CreateDict(&dict);
  // The cast to the VHandle base stores the tool as a handle value, whichever tool class X is.
  SetDictTuple(dict, VTuple("tool"), VTuple(static_cast<const VHandle&>(tool)));
  SerializeHandle(dict, &item);
  DeserializeHandle(item, &copy);
  GetDictTuple(copy, VTuple("tool"), &held);
  return X(held[0].H());
}

// Folds a one-value tuple into a string so that a single comparison covers type and value: the
// integer 640 gives "640", while the real 2.0 gives "2.000000". Callers therefore build expected
// reals with std::to_string too. An empty tuple gives "<0 values>", because the length is checked
// before t[0] is touched. A string "2" and an integer 2 look the same here.
std::string Text(const VTuple& t) {
  if (t.Length() != 1) return "<" + std::to_string(t.Length()) + " values>";
  switch (t[0].Type()) {
    case V_TYPE_STRING: return t[0].S().Text();
    case V_TYPE_LONG: return std::to_string(t[0].L());
    case V_TYPE_DOUBLE: return std::to_string(t[0].D());
    default: return "<other>";
  }
}

// Clearing ends the tool: the object keeps its handle value, and a later use fails (9003).
template <class X>
void ExpectClearedKeepsHandle(X& tool, const std::function<void()>& clear, const std::function<void()>& use) {
  // The value is taken before clear() runs, as there is nothing to compare with afterwards. The
  // check that follows shows that an unchanged handle value does not mean a usable tool:
  // IsInitialized() is what tells them apart.
  const Vlong before = tool.GetHandle();
  clear();
  EXPECT_EQ(before, tool.GetHandle());
  EXPECT_FALSE(tool.IsInitialized());
  // A try block instead of EXPECT_THROW, because the error code has to be checked as well.
  // ADD_FAILURE is reached only when use() returns normally.
  try {
    use();
    ADD_FAILURE() << "a cleared tool was used";
  } catch (const VOperatorException& e) {
    EXPECT_EQ(verr::kErrHandle, e.ErrorCode());
  }
}

TEST(MeasuringTools, MeasureObjects) {
  TempFile file("measuring", "measure");
  VMeasure measure(10.0, 20.0, 0.5, 30.0, 5.0, 640, 480, "bilinear");
  measure.WriteMeasure(file.path.c_str());
  // Braces are needed: with parentheses this line would declare a function instead of an object.
  // Starting from an empty handle means that the tool found afterwards can only come from
  // ReadMeasure.
  VMeasure read{VHandle()};
  read.ReadMeasure(file.path.c_str());
  EXPECT_TRUE(read.IsInitialized());
  // Both tools were built from the same values and still compare unequal, so == does not compare
  // contents. It serves here to show that the read made a separate tool.
  EXPECT_FALSE(read == measure);
  // Six tuples ahead of the image size, where the first tool passed five plain numbers, select the
  // other creating constructor.
  VMeasure arc(VTuple(10.0), VTuple(20.0), VTuple(5.0), VTuple(0.0), VTuple(1.0), VTuple(2.0), 640, 480, VString("bilinear"));
  VMeasure clone = arc.Clone();
  EXPECT_FALSE(clone == arc);
  // Taken before `measure` is cleared, so that the last check of this test can show the copy
  // outliving its source.
  VMeasure copied = ThroughDictionary(measure);
  EXPECT_TRUE(copied.IsInitialized());
  VImage image;
  image.GenImageConst("byte", 16, 8);
  // The bundled core keeps this tool as a record and does no measuring, so the expected outcome is
  // the not-available error and the four output tuples are not looked at.
  try {
    VTuple a, b, c, d;
    measure.MeasurePos(image, 1.0, 30.0, "all", "all", &a, &b, &c, &d);
    ADD_FAILURE() << "the bundled core measures nothing";
  } catch (const VOperatorException& e) {
    EXPECT_EQ(verr::kErrNotAvailable, e.ErrorCode()) << "not available";
  }
  // Serialising is the later use because it works on a live tool. MeasurePos would not do: it
  // already fails on a live one, with a different code from the one the helper expects.
  ExpectClearedKeepsHandle(measure, [&] { measure.CloseMeasure(); }, [&] { (void)measure.SerializeMeasure(); });
  EXPECT_TRUE(copied.SerializeMeasure().IsInitialized()) << "the copies are records of their own";
}

TEST(MeasuringTools, MetrologyModels) {
  TempFile file("measuring", "metrology");
  VMetrologyModel model;
  // The size is set through its own method but read back as the named parameter "image_width", so
  // both must reach the same stored value. The height of 480 is replaced by 400 below.
  model.SetMetrologyModelImageSize(640, 480);
  EXPECT_EQ("640", Text(model.GetMetrologyModelParam("image_width")));
  model.SetMetrologyModelParam("image_height", VTuple(Vlong{400}));
  EXPECT_EQ("400", Text(model.GetMetrologyModelParam(L"image_height")));

  model.WriteMetrologyModel(file.path.c_str());
  VMetrologyModel read(file.path.c_str());
  EXPECT_EQ("640", Text(read.GetMetrologyModelParam("image_width")));
  // The second way to load: the object already holds a default-constructed model, which the read
  // replaces. The file was written after the height changed, so it must give 400 and not 480.
  VMetrologyModel reread;
  reread.ReadMetrologyModel(VString(file.path.c_str()));
  EXPECT_EQ("400", Text(reread.GetMetrologyModelParam("image_height")));

  VMetrologyModel clone = model.Clone();
  clone.SetMetrologyModelImageSize(800, 600);
  EXPECT_EQ("800", Text(clone.GetMetrologyModelParam("image_width")));
  EXPECT_EQ("640", Text(model.GetMetrologyModelParam("image_width"))) << "the clone is independent";
  EXPECT_EQ("640", Text(ThroughDictionary(model).GetMetrologyModelParam("image_width")));

  VMetrologyModel deserialized;
  // The serialised item is a temporary that lives until the end of this statement, long enough for
  // the call to read it.
  deserialized.DeserializeMetrologyModel(model.SerializeMetrologyModel());
  EXPECT_EQ("400", Text(deserialized.GetMetrologyModelParam("image_height")));

  ExpectClearedKeepsHandle(model, [&] { model.ClearMetrologyModel(); },
                           [&] { (void)model.GetMetrologyModelParam("image_width"); });
  // Checked after the original was cleared: clearing ends one record and leaves the clone's 800 in
  // place.
  EXPECT_EQ("800", Text(clone.GetMetrologyModelParam("image_width")));
}

TEST(MeasuringTools, BarCodeModels) {
  TempFile file("measuring", "barcode");
  VBarCode bar("element_size_min", 2.0);
  // The expected text is "2.000000", so a core that turned the real into an integer would give "2"
  // and fail here.
  EXPECT_EQ(std::to_string(2.0), Text(bar.GetBarCodeParam("element_size_min")));
  bar.SetBarCodeParam(VTuple("element_size_min"), VTuple(3.0));
  EXPECT_EQ(std::to_string(3.0), Text(bar.GetBarCodeParam(L"element_size_min")));
  bar.WriteBarCodeModel(file.path.c_str());
  VBarCode read(file.path.c_str());
  EXPECT_EQ(std::to_string(3.0), Text(read.GetBarCodeParam("element_size_min")));
  VBarCode clone = bar.Clone();
  clone.SetBarCodeParam("element_size_min", 4.0);
  EXPECT_EQ(std::to_string(3.0), Text(bar.GetBarCodeParam("element_size_min")));
  EXPECT_EQ(std::to_string(3.0), Text(ThroughDictionary(bar).GetBarCodeParam("element_size_min")));
  ExpectClearedKeepsHandle(bar, [&] { bar.ClearBarCodeModel(); },
                           [&] { (void)bar.GetBarCodeParam("element_size_min"); });
  // Copying a VBarCode shares its tool, unlike Clone(), which makes a new one. The array elements
  // therefore refer to the same tools as `read` and `clone`, and clearing through the array makes
  // both of those objects uninitialised.
  VBarCode models[2] = {read, clone};
  VBarCode::ClearBarCodeModel(VBarCodeArray(models, 2));
  EXPECT_FALSE(read.IsInitialized());
  EXPECT_FALSE(clone.IsInitialized()) << "the static form clears every model of the array";
}

TEST(MeasuringTools, DataCodeModels) {
  TempFile file("measuring", "datacode");
  VDataCode2D code("Data Matrix ECC 200", "polarity", "light_on_dark");
  EXPECT_EQ("light_on_dark", Text(code.GetDataCode2dParam("polarity")));
  // Changed before the file is written, so the value read back has to be the current one and not
  // the one given at creation.
  code.SetDataCode2dParam(L"polarity", L"dark_on_light");
  EXPECT_EQ("dark_on_light", Text(code.GetDataCode2dParam(VTuple("polarity"))));
  code.WriteDataCode2dModel(file.path.c_str());
  VDataCode2D read(file.path.c_str());
  EXPECT_EQ("dark_on_light", Text(read.GetDataCode2dParam("polarity")));
  VDataCode2D clone = code.Clone();
  // The clone goes back to the creation value, which differs from what the original holds now, so
  // a shared record would show up in the next check.
  clone.SetDataCode2dParam("polarity", "light_on_dark");
  EXPECT_EQ("dark_on_light", Text(code.GetDataCode2dParam("polarity")));
  EXPECT_EQ("dark_on_light", Text(ThroughDictionary(code).GetDataCode2dParam("polarity")));
  ExpectClearedKeepsHandle(code, [&] { code.ClearDataCode2dModel(); },
                           [&] { (void)code.GetDataCode2dParam("polarity"); });
}

TEST(MeasuringTools, VariationModelsAndSampleIdentifiers) {
  TempFile vfile("measuring", "variation"), sfile("measuring", "sample");
  VVariationModel variation(640, 480, "byte", "standard");
  variation.WriteVariationModel(vfile.path.c_str());
  // No parameter of a variation model is read in this test. Its copies are checked by being
  // initialised, by comparing unequal and by still serialising after the original is cleared.
  VVariationModel vread(vfile.path.c_str());
  EXPECT_TRUE(vread.IsInitialized());
  VVariationModel vclone = variation.Clone();
  EXPECT_FALSE(vclone == variation);
  EXPECT_TRUE(ThroughDictionary(variation).IsInitialized());
  ExpectClearedKeepsHandle(variation, [&] { variation.ClearVariationModel(); },
                           [&] { (void)variation.SerializeVariationModel(); });
  EXPECT_TRUE(vclone.SerializeVariationModel().IsInitialized());

  VSampleIdentifier sample(VTuple("rating_method"), VTuple("score_single"));
  EXPECT_EQ("score_single", Text(sample.GetSampleIdentifierParam("rating_method")));
  // The new value must survive three routes below: the file, the clone being changed back, and the
  // dictionary.
  sample.SetSampleIdentifierParam(VString("rating_method"), VTuple("score_multiple"));
  sample.WriteSampleIdentifier(sfile.path.c_str());
  VSampleIdentifier sread(sfile.path.c_str());
  EXPECT_EQ("score_multiple", Text(sread.GetSampleIdentifierParam(L"rating_method")));
  VSampleIdentifier sclone = sample.Clone();
  sclone.SetSampleIdentifierParam(VString("rating_method"), VTuple("score_single"));
  EXPECT_EQ("score_multiple", Text(sample.GetSampleIdentifierParam("rating_method")));
  EXPECT_EQ("score_multiple", Text(ThroughDictionary(sample).GetSampleIdentifierParam("rating_method")));
  ExpectClearedKeepsHandle(sample, [&] { sample.ClearSampleIdentifier(); },
                           [&] { (void)sample.GetSampleIdentifierParam("rating_method"); });
}

TEST(MeasuringTools, TextAndTextureInspectionModels) {
  VTextModel reader(VString("auto"), VTuple("Universal.occ"));
  // In the bundled core's record, "c0" answers the first creation value: "auto" here and "basic"
  // for the texture model below.
  EXPECT_EQ("auto", Text(reader.GetTextModelParam("c0"))) << "the record keeps its creation values";
  // An integer replaces what was a string, so the record does not hold a parameter to the type it
  // was created with.
  reader.SetTextModelParam("c0", 5);
  EXPECT_EQ("5", Text(reader.GetTextModelParam(L"c0")));
  // The default constructor alone already yields an initialised tool.
  VTextModel plain;
  EXPECT_TRUE(plain.IsInitialized());
  ExpectClearedKeepsHandle(reader, [&] { reader.ClearTextModel(); }, [&] { (void)reader.GetTextModelParam("c0"); });

  TempFile file("measuring", "texture");
  VTextureInspectionModel texture("basic");
  EXPECT_EQ("basic", Text(texture.GetTextureInspectionModelParam("c0")));
  texture.WriteTextureInspectionModel(file.path.c_str());
  VTextureInspectionModel read{VHandle()};
  read.ReadTextureInspectionModel(file.path.c_str());
  EXPECT_EQ("basic", Text(read.GetTextureInspectionModelParam(VTuple("c0"))));
  VTextureInspectionModel clone = texture.Clone();
  clone.SetTextureInspectionModelParam("c0", 7);
  EXPECT_EQ("7", Text(clone.GetTextureInspectionModelParam("c0")));
  EXPECT_EQ("basic", Text(texture.GetTextureInspectionModelParam("c0")));
  EXPECT_EQ("basic", Text(ThroughDictionary(texture).GetTextureInspectionModelParam("c0")));
  ExpectClearedKeepsHandle(texture, [&] { texture.ClearTextureInspectionModel(); },
                           [&] { (void)texture.GetTextureInspectionModelParam("c0"); });
}

TEST(MeasuringTools, BeadBackgroundAndColourTables) {
  VXLDCont bead;
  // A contour of a single point is enough, since the model is only created and its parameters
  // read; no inspection is run.
  bead.GenContourPolygonXld(VTuple(0.0) , VTuple(1.0));
  VBeadInspectionModel model(bead, 10, 2, 3, "light", "sigma", 1);
  EXPECT_EQ("1", Text(model.GetBeadInspectionParam("sigma")));
  // Passed as a string where creation passed an integer. Text() gives "2" for either type, so the
  // check covers the value only.
  model.SetBeadInspectionParam("sigma", "2");
  EXPECT_EQ("2", Text(model.GetBeadInspectionParam(L"sigma")));
  ExpectClearedKeepsHandle(model, [&] { model.ClearBeadInspectionModel(); },
                           [&] { (void)model.GetBeadInspectionParam("sigma"); });

  VImage image;
  image.GenImageConst("byte", 16, 8);
  VBgEsti estimator(image, 0.7, 0.7, "fixed", 0.002, 0.02, "on", 7.0, 10, 3.25, 15.0);
  double syspar2 = 0, gain1 = 0, gain2 = 0, min_diff = 0, confidence = 0, time_c = 0;
  VString gain_mode, adapt_mode;
  Vlong stat_num = 0;
  // The first parameter comes back as the return value and the other nine through pointers. Exact
  // comparison of doubles is sound here because 0.7 is stored and returned without arithmetic.
  EXPECT_EQ(0.7, estimator.GetBgEstiParams(&syspar2, &gain_mode, &gain1, &gain2, &adapt_mode, &min_diff, &stat_num,
                                           &confidence, &time_c));
  EXPECT_STREQ("fixed", gain_mode.Text());
  EXPECT_EQ(10, stat_num);
  estimator.SetBgEstiParams(0.5, 0.5, L"frame", 0.1, 0.2, L"off", 5.0, 12, 2.0, 10.0);
  // Outputs that are not wanted may be null. The two remaining pointers must still receive the
  // values of their own positions, "frame" and 12.
  EXPECT_EQ(0.5, estimator.GetBgEstiParams(nullptr, &gain_mode, nullptr, nullptr, nullptr, nullptr, &stat_num,
                                           nullptr, nullptr));
  EXPECT_STREQ("frame", gain_mode.Text());
  EXPECT_EQ(12, stat_num);
  ExpectClearedKeepsHandle(estimator, [&] { estimator.CloseBgEsti(); },
                           [&] { (void)estimator.GetBgEstiParams(nullptr, nullptr, nullptr, nullptr, nullptr,
                                                                 nullptr, nullptr, nullptr, nullptr); });

  VColorTransLUT table("hsv", "from_rgb", 8);
  EXPECT_TRUE(table.IsInitialized());
  // Written out instead of using the helper, as no later use of the cleared table is tried here.
  const Vlong before = table.GetHandle();
  table.ClearColorTransLut();
  EXPECT_EQ(before, table.GetHandle());
  EXPECT_FALSE(table.IsInitialized());
}

}  // namespace

namespace {

// A failed read leaves the object with the model it held; a handle of another kind is refused by
// the type check, which takes no reference.
TEST(MeasuringTools, FailedReadKeepsTheModelAndTypesAreChecked) {
  // The object needs a known model before the failing read, so that both its handle value and its
  // parameter can be compared afterwards.
  VBarCode bar("element_size_min", 2.0);
  const Vlong before = bar.GetHandle();
  EXPECT_THROW(bar.ReadBarCodeModel("/nonexistent/dir/model.bcm"), VOperatorException);
  EXPECT_EQ(before, bar.GetHandle());
  EXPECT_EQ(std::to_string(2.0), Text(bar.GetBarCodeParam("element_size_min")));

  VMetrologyModel model;
  // Counted after `model` exists, so that its own handle is part of the baseline and only what the
  // refused constructions leave behind could make a difference.
  const vcore_test::Counters counted = vcore_test::counters();
  try {
    // The cast selects construction from a handle, where the semantic type is checked. The
    // constructor throws, so `measure` never comes into being.
    VMeasure measure{static_cast<const VHandle&>(model)};
    ADD_FAILURE() << "a metrology model taken as a measure";
  } catch (const VException& e) {
    EXPECT_STREQ("AssertHandleType", e.ProcName().Text());
    EXPECT_STREQ("Handle type mismatch (expected measure, got metrology_model)", e.ErrorMessage().Text());
  }
  // The same refusal for construction from the raw handle value, again with a metrology model
  // given to a class of another kind.
  EXPECT_THROW(VTextResult{static_cast<Vlong>(model)}, VException);
  EXPECT_EQ(counted, vcore_test::counters()) << "no reference kept by a refused construction";
}

}  // namespace
