// The loads of control outputs: each road that works without a call (one number or one text held in
// place, into a tuple, a number or a string) answers what the general road answers, for every shape
// an output record takes, with the library's free lists on and off and with either interface
// encoding. A traced instance always takes the general road, so each case runs traced and
// untraced and compares the value, its type, the storage the target keeps, the core's counts and
// the record left behind in the instance.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "operator_ids.h"
#include "internal/ThreadFreeList.h"
#include "internal/VStringData.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VeskarAPI.h"
#include "veskarcore/veskarcore_testctl.h"
#include "support/encoding_scope.h"
#include "support/record_text.h"
#include "support/operator_roles.h"
#include "semantic_types.h"

using namespace VeskarLib;
using vcore_test::Value;

namespace {

using veskar_test::kThreeOutputs;  // no inputs, 3 control outputs

// Exposes the data object a tuple holds.
struct Probe : VTuple {
  using VTuple::VTuple;
  using VTuple::operator=;
  const VTupleData* DataPtr() const { return Data(); }
  bool Direct() const { return IsDirect(); }
};

// What an output record is left as, and whether it is still pending.
std::string Left(void* p, int i) {
  VProcCallRecord* call = static_cast<VProcHead*>(p)->call;
  const VCTUPLE* r = call->outp_table[i];
  return "left " + std::to_string(r->type) + "/" + std::to_string(r->length) + (r->array ? " array" : "") +
         (r->elem == &r->val ? "" : " elem elsewhere") + ((call->pending_mask >> i) & 1u ? " pending" : "");
}

struct Shape {
  const char* what;
  std::vector<Value> values;
  int index;  // the output loaded (3: no such output)
};

const Shape kShapes[] = {
    {"an integer held in place", {Value::L(5)}, 0},
    {"a real held in place", {Value::D(2.5)}, 0},
    {"one text held in place", {Value::S("ab")}, 0},
    {"one text outside ASCII", {Value::S("\xc3\xa9")}, 0},
    {"one handle", {Value::H(vsem::kDict)}, 0},
    {"integers", {Value::L(1), Value::L(2), Value::L(3)}, 0},
    {"texts", {Value::S("a"), Value::S("b")}, 0},
    {"mixed", {Value::L(1), Value::S("x")}, 0},
    {"empty", {}, 0},
    {"a bad index", {Value::L(5)}, 3},
};

// A target a load writes into.
struct Target {
  const char* what;
  std::function<VTuple()> make;
};

const Target kTargets[] = {
    {"a fresh tuple", [] { return VTuple(); }},
    {"a tuple holding an integer", [] { return VTuple(Vlong(7)); }},
    {"a tuple holding a real", [] { return VTuple(1.5); }},
    {"a tuple holding one text", [] { return VTuple("old"); }},
    {"a tuple holding integers", [] {
       Vlong v[] = {1, 2};
       return VTuple(v, 2);
     }},
};

// A load road: runs one load of output i into its target and describes the target after it.
struct Road {
  const char* what;
  std::function<std::string(void* p, int i, Probe& target)> load;
};

const Road kRoads[] = {
    {"Load into a tuple", [](void* p, int i, Probe& t) {
       VeskarAPI::Load(p, i, static_cast<VTuple*>(&t));
       return std::string();
     }},
    {"LoadEnc into a tuple", [](void* p, int i, Probe& t) {
       VeskarAPI::LoadEnc(p, i, static_cast<VTuple*>(&t));
       return std::string();
     }},
    {"Load into an integer", [](void* p, int i, Probe&) {
       Vlong v = -1;
       VeskarAPI::Load(p, i, &v);
       return "integer " + std::to_string(v);
     }},
    {"Load into a real", [](void* p, int i, Probe&) {
       double v = -1;
       VeskarAPI::Load(p, i, &v);
       return "real " + std::to_string(v);
     }},
    {"LoadEnc into a string", [](void* p, int i, Probe&) {
       VString s("old");
       VeskarAPI::LoadEnc(p, i, &s);
       return std::string("string '") + s.ToUtf8() + "'";
     }},
};

// One load down one road; everything it can be told by.
std::string RunOnce(const Shape& shape, const Target& target, const Road& road, bool traced) {
  vcore_test::Script s;
  s.control_out = {shape.values};
  vcore_test::script(kThreeOutputs, s);
  Probe t;
  t = target.make();
  const VTupleData* held = t.DataPtr();
  const vcore_test::Counters before = vcore_test::counters();
  vcore_test::record(traced);
  std::string out;
  try {
    VRun(kThreeOutputs, [&](void* p) {
      for (int i = 0; i < 3; ++i) VeskarAPI::InitOutp(p, i);
      VeskarAPI::CallProcedure(p);
      out = road.load(p, shape.index, t);
      out += "; " + Left(p, shape.index);
    });
  } catch (const VException& e) {
    out += "; threw " + std::to_string(e.ErrorCode());
  }
  vcore_test::record(false);
  vcore_test::clear_recorded();
  const vcore_test::Counters after = vcore_test::counters();
  out += "; target " + std::to_string(t.GetVctupleRef().type) + ": " + veskar_test::RecordText(t) +
         (t.DataPtr() == held ? " same data" : " new data") +
         (t.Direct() ? " direct" : " shared");
  out += "; counts " + std::to_string(after.blocks - before.blocks) + " blocks " +
         std::to_string(after.handles - before.handles) + " handles";
  vcore_test::unscript_all();
  return out;
}

TEST(LoadRoads, EachFastRoadAnswersAsTheGeneralRoad) {
  for (bool keep : {true, false}) {
    internal::KeepFreedForReuse(keep);
    for (bool utf8 : {true, false}) {
      const veskar_test::EncodingScope encoding(utf8, utf8 ? 0 : 28591);
      for (const Road& road : kRoads)
        for (const Shape& shape : kShapes)
          for (const Target& target : kTargets) {
            const std::string fast = RunOnce(shape, target, road, false);
            const std::string general = RunOnce(shape, target, road, true);
            EXPECT_EQ(fast, general) << road.what << ", " << shape.what << ", " << target.what
                                     << (keep ? "" : ", free lists off") << (utf8 ? "" : ", Latin-1 interface");
          }
    }
  }
  internal::KeepFreedForReuse(true);
}

// The fast roads are taken: an untraced load of one number or one text held in place leaves the
// record empty and not pending, and writes into the data object the target holds.
TEST(LoadRoads, TheFastRoadsKeepTheTargetsData) {
  const std::string number = RunOnce(kShapes[0], kTargets[1], kRoads[0], false);
  EXPECT_NE(number.find("left 0/0;"), std::string::npos) << number;
  EXPECT_NE(number.find("1: (5) same data direct"), std::string::npos) << number;
  const std::string text = RunOnce(kShapes[2], kTargets[3], kRoads[1], false);
  EXPECT_NE(text.find("4: (\"ab\") same data direct"), std::string::npos) << text;
}

// A freed data block is kept and handed to the next data object of the thread while the free lists
// keep; while they are off, a take finds nothing (the kept block stays kept).
TEST(LoadRoads, TheFreeListsReuseOnlyWhileOn) {
  const VTupleData* kept;
  {
    Probe t(Vlong(1));
    kept = t.DataPtr();
  }
  internal::KeepFreedForReuse(false);
  Probe off(Vlong(2));
  EXPECT_NE(off.DataPtr(), kept) << "taken while off";
  internal::KeepFreedForReuse(true);
  Probe on(Vlong(3));
  EXPECT_EQ(on.DataPtr(), kept) << "not handed out again";
  // The data of an ended string, alike.
  const VStringData* kept_text;
  {
    VString a("a");
    kept_text = &VStringAccess::Data(a);
  }
  internal::KeepFreedForReuse(false);
  VString b("b");
  EXPECT_NE(&VStringAccess::Data(b), kept_text) << "string data taken while off";
  internal::KeepFreedForReuse(true);
  VString c("c");
  EXPECT_EQ(&VStringAccess::Data(c), kept_text) << "string data not handed out again";
}

// VTuple::L and D read the first value of a tuple of integers or reals straight from its record;
// every other tuple goes the element's road, as I, S and H always do. Both answer alike, an error
// included, for every shape of tuple.
TEST(LoadRoads, FirstValueReadsAnswerAsTheElement) {
  Vlong longs[] = {4, 5};
  double reals[] = {0.5, 1.5};
  Vcpar mixed[2] = {};
  mixed[0].type = V_TYPE_LONG;
  mixed[0].par.l = 9;
  mixed[1].type = V_TYPE_STRING;
  mixed[1].par.s = const_cast<char*>("x");
  const struct {
    const char* what;
    VTuple t;
  } cases[] = {
      {"an integer", VTuple(Vlong(3))},     {"integers", VTuple(longs, 2)}, {"a real", VTuple(2.5)},
      {"reals", VTuple(reals, 2)},          {"a text", VTuple("7")},        {"mixed", VTuple(mixed, 2)},
      {"empty", VTuple()},
  };
  const auto answer = [](const std::function<std::string()>& read) {
    try {
      return read();
    } catch (const VException& e) {
      return "threw " + std::to_string(e.ErrorCode()) + " " + e.ErrorMessage().ToUtf8();
    }
  };
  for (const auto& c : cases) {
    EXPECT_EQ(answer([&] { return std::to_string(c.t.L()); }), answer([&] { return std::to_string(c.t[Vlong(0)].L()); }))
        << "L of " << c.what;
    EXPECT_EQ(answer([&] { return std::to_string(c.t.D()); }), answer([&] { return std::to_string(c.t[Vlong(0)].D()); }))
        << "D of " << c.what;
    EXPECT_EQ(answer([&] { return std::to_string(c.t.I()); }), answer([&] { return std::to_string(c.t[Vlong(0)].I()); }))
        << "I of " << c.what;
    EXPECT_EQ(answer([&] { return std::string(c.t.S().ToUtf8()); }),
              answer([&] { return std::string(c.t[Vlong(0)].S().ToUtf8()); }))
        << "S of " << c.what;
  }
}

}  // namespace
