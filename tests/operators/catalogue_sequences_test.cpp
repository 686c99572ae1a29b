// The call sequences of a catalogue of operators, typed by hand from the operators' documented
// signatures rather than read from the registry: a registry row with a wrong count, order or
// StoreEnc/LoadEnc choice fails here (or no longer compiles) although the generated code matches it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "operator_ids.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VObject.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VTuple.h"
#include "support/steps.h"

using namespace VeskarLib;
using namespace steps;
using vcore_test::Script;
using vcore_test::Value;

namespace {

// Dummy arguments: one input object with a key, one input tuple, output objects and tuples.
struct Dummy {
  // The key is created after the test has read the counters, and they are compared again only once
  // the Dummy is destroyed. Whatever the key adds to them must be given back with x.
  VObject x{vcore_test::new_test_key(), false};
  // Every control input gets this same empty tuple. The test therefore sees which store call is
  // made for which parameter number, but cannot notice two swapped inputs of the same kind.
  VTuple t;
  // Two objects cover the largest number of iconic outputs in the catalogue, that of
  // UnionStraightContoursHistoXld. An entry with three would need another member.
  VObject y1, y2;
  // Eight is the largest control_out in the catalogue, that of GetSystemTime. The test reads r[0]
  // to r[control_out - 1], so an entry with more outputs needs a longer array.
  VTuple r[8];
};

// One operator with the call sequence that both of its functions must produce. The two functions
// share a single expected list, so a difference between the families fails for at least one of
// them.
struct Entry {
  // The operator's number. The test attaches the script to it, so it must match the number in the
  // Create step and the functions called, or the scripted outputs would belong to another
  // operator.
  int index;
  int control_out;  // outputs scripted with one value each
  // Returns nothing: this family reports failure by throwing, so only its steps and outputs can be
  // compared.
  std::function<void(Dummy&)> camel;
  std::function<unsigned(Dummy&)> code;
  // Iconic parameters count from 1 and control parameters from 0, and iconic outputs are
  // initialised first. FindDataCode2d therefore has InitOutp(1), InitOutp(0), InitOutp(1): iconic
  // output 1, then control outputs 0 and 1. Repeated numbers like these are not duplicates.
  std::vector<Step> steps;
};

// clang-format off
const Entry kCatalogue[] = {
    {vop::kUnionCotangentialContoursXld, 0,
     [](Dummy& d) { UnionCotangentialContoursXld(d.x, &d.y1, d.t, d.t, d.t, d.t, d.t, d.t, d.t); },
     [](Dummy& d) { return union_cotangential_contours_xld(d.x, &d.y1, d.t, d.t, d.t, d.t, d.t, d.t, d.t); },
     {Create(vop::kUnionCotangentialContoursXld), StoreIconic(1), StoreTuple(0), StoreEnc(1), StoreTuple(2), StoreTuple(3), StoreTuple(4), StoreTuple(5), StoreEnc(6),
      InitOutp(1), Call(), LoadIconic(1), Delete()}},
    {vop::kFitRectangle2ContourXld, 6,
     [](Dummy& d) { FitRectangle2ContourXld(d.x, d.t, d.t, d.t, d.t, d.t, d.t, &d.r[0], &d.r[1], &d.r[2], &d.r[3], &d.r[4], &d.r[5]); },
     [](Dummy& d) { return fit_rectangle2_contour_xld(d.x, d.t, d.t, d.t, d.t, d.t, d.t, &d.r[0], &d.r[1], &d.r[2], &d.r[3], &d.r[4], &d.r[5]); },
     {Create(vop::kFitRectangle2ContourXld), StoreIconic(1), StoreEnc(0), StoreTuple(1), StoreTuple(2), StoreTuple(3), StoreTuple(4), StoreTuple(5),
      InitOutp(0), InitOutp(1), InitOutp(2), InitOutp(3), InitOutp(4), InitOutp(5), Call(),
      LoadTuple(0), LoadTuple(1), LoadTuple(2), LoadTuple(3), LoadTuple(4), LoadEnc(5), Delete()}},
    {vop::kUnionStraightContoursHistoXld, 1,
     [](Dummy& d) { UnionStraightContoursHistoXld(d.x, &d.y1, &d.y2, d.t, d.t, d.t, d.t, d.t, d.t, d.t, &d.r[0]); },
     [](Dummy& d) { return union_straight_contours_histo_xld(d.x, &d.y1, &d.y2, d.t, d.t, d.t, d.t, d.t, d.t, d.t, &d.r[0]); },
     {Create(vop::kUnionStraightContoursHistoXld), StoreIconic(1), StoreTuple(0), StoreTuple(1), StoreTuple(2), StoreTuple(3), StoreTuple(4), StoreTuple(5), StoreTuple(6),
      InitOutp(1), InitOutp(2), InitOutp(0), Call(), LoadIconic(1), LoadIconic(2), LoadTuple(0), Delete()}},
    {vop::kClearAllVariationModels, 0,
     [](Dummy&) { ClearAllVariationModels(); },
     [](Dummy&) { return clear_all_variation_models(); },
     {Create(vop::kClearAllVariationModels), Call(), Delete()}},
    {vop::kGetSystemTime, 8,
     [](Dummy& d) { GetSystemTime(&d.r[0], &d.r[1], &d.r[2], &d.r[3], &d.r[4], &d.r[5], &d.r[6], &d.r[7]); },
     [](Dummy& d) { return get_system_time(&d.r[0], &d.r[1], &d.r[2], &d.r[3], &d.r[4], &d.r[5], &d.r[6], &d.r[7]); },
     {Create(vop::kGetSystemTime), InitOutp(0), InitOutp(1), InitOutp(2), InitOutp(3), InitOutp(4), InitOutp(5), InitOutp(6), InitOutp(7), Call(),
      LoadTuple(0), LoadTuple(1), LoadTuple(2), LoadTuple(3), LoadTuple(4), LoadTuple(5), LoadTuple(6), LoadTuple(7), Delete()}},
    {vop::kGenEmptyObj, 0,
     [](Dummy& d) { GenEmptyObj(&d.y1); },
     [](Dummy& d) { return gen_empty_obj(&d.y1); },
     {Create(vop::kGenEmptyObj), InitOutp(1), Call(), LoadIconic(1), Delete()}},
    {vop::kFindDataCode2d, 2,
     [](Dummy& d) { FindDataCode2d(d.x, &d.y1, d.t, d.t, d.t, &d.r[0], &d.r[1]); },
     [](Dummy& d) { return find_data_code_2d(d.x, &d.y1, d.t, d.t, d.t, &d.r[0], &d.r[1]); },
     {Create(vop::kFindDataCode2d), StoreIconic(1), StoreTuple(0), StoreEnc(1), StoreEnc(2), InitOutp(1), InitOutp(0), InitOutp(1), Call(),
      LoadIconic(1), LoadTuple(0), LoadEnc(1), Delete()}},
    {vop::kCloseAllFiles, 0,
     [](Dummy&) { CloseAllFiles(); },
     [](Dummy&) { return close_all_files(); },
     {Create(vop::kCloseAllFiles), Call(), Delete()}},
    {vop::kTupleAdd, 1,
     [](Dummy& d) { TupleAdd(d.t, d.t, &d.r[0]); },
     [](Dummy& d) { return tuple_add(d.t, d.t, &d.r[0]); },
     {Create(vop::kTupleAdd), StoreEnc(0), StoreEnc(1), InitOutp(0), Call(), LoadEnc(0), Delete()}},
    {vop::kTupleSub, 1,
     [](Dummy& d) { TupleSub(d.t, d.t, &d.r[0]); },
     [](Dummy& d) { return tuple_sub(d.t, d.t, &d.r[0]); },
     {Create(vop::kTupleSub), StoreTuple(0), StoreTuple(1), InitOutp(0), Call(), LoadTuple(0), Delete()}},
    {vop::kTupleSelect, 1,
     [](Dummy& d) { TupleSelect(d.t, d.t, &d.r[0]); },
     [](Dummy& d) { return tuple_select(d.t, d.t, &d.r[0]); },
     {Create(vop::kTupleSelect), StoreEnc(0), StoreTuple(1), InitOutp(0), Call(), LoadEnc(0), Delete()}},
    {vop::kGetExtendedErrorInfo, 3,
     [](Dummy& d) { GetExtendedErrorInfo(&d.r[0], &d.r[1], &d.r[2]); },
     [](Dummy& d) { return get_extended_error_info(&d.r[0], &d.r[1], &d.r[2]); },
     {Create(vop::kGetExtendedErrorInfo), InitOutp(0), InitOutp(1), InitOutp(2), Call(), LoadEnc(0), LoadTuple(1), LoadEnc(2), Delete()}},
    // No outputs at all: the call ends right after CallProcedure.
    {vop::kWriteTuple, 0,
     [](Dummy& d) { WriteTuple(d.t, d.t); },
     [](Dummy& d) { return write_tuple(d.t, d.t); },
     {Create(vop::kWriteTuple), StoreEnc(0), StoreEnc(1), Call(), Delete()}},
};
// clang-format on

TEST(Catalogue, CallSequencesOfBothFamilies) {
  for (const Entry& e : kCatalogue) {
    Script s;
    // Output i gets the value i, so each position is distinguishable: GetSystemTime receives 0 to
    // 7, and two swapped output pointers show up in the value check below.
    for (int i = 0; i < e.control_out; ++i) s.control_out.push_back({Value::L(i)});
    vcore_test::script(e.index, s);
    // Taken before the Dummy exists, so that its key and everything the calls load into it fall
    // within the comparison.
    vcore_test::Counters before = vcore_test::counters();
    {
      // One Dummy serves both calls, so the second call writes into outputs the first has already
      // filled. Old contents that were not released would show in the counters.
      Dummy d;
      // The recorded steps are compared as a whole, so a missing, extra or reordered step fails;
      // the message adds a readable form of what was recorded.
      EXPECT_EQ(Record([&] { e.camel(d); }), e.steps) << "CamelCase " << e.index << ": "
                                                      << vcore_test::describe(vcore_test::recorded());
      unsigned code = 0;
      // The lambda stores the return value in code, because the result of Record is the list of
      // steps.
      EXPECT_EQ(Record([&] { code = e.code(d); }), e.steps) << "lower-case " << e.index << ": "
                                                            << vcore_test::describe(vcore_test::recorded());
      EXPECT_EQ(code, V_OK) << e.index;
      // Read once, after both calls, so these are the values present when the lower-case call has
      // finished.
      for (int i = 0; i < e.control_out; ++i) EXPECT_EQ(d.r[i].L(), i) << e.index << " output " << i;
    }
    // Stands outside the inner block on purpose: the Dummy has been destroyed by now, and its
    // objects and tuples must have returned what they held.
    EXPECT_EQ(vcore_test::counters(), before) << e.index;
  }
  // Scripts are set per operator and pile up over the loop. Removing them all here keeps later
  // tests in the same program from receiving these outputs.
  vcore_test::unscript_all();
}

}  // namespace
