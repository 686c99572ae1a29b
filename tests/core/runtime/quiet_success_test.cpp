// quiet_success_test.cpp: the thread's extended error information describes the most recent
// failure, and only a failure writes it. After a failure, each road an application takes on every
// call (an operator's whole call through a class member or a global function, the handle and
// object copies and conversions, the tuple readers and writers) succeeds without touching it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "support/error_detail.h"
#include "VeskarLib/VDict.h"
#include "VeskarLib/VObject.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VTuple.h"
#include "veskarcore/veskarcore.h"

namespace {

using VeskarLib::VDict;
using VeskarLib::VObject;
using VeskarLib::VTuple;

struct Road {
  const char* what;
  std::function<bool()> run;  // succeeds on every step, or answers false
};

TEST(QuietSuccess, SuccessfulRoadsLeaveTheLastFailureAsItWas) {
  const Road roads[] = {
      {"a dictionary's members with a text key",
       [] {
         VDict dict;
         dict.SetDictTuple("gain", VTuple(1.5));
         const VTuple got = dict.GetDictTuple("gain");
         return got.Length() == 1 && got.D() == 1.5;
       }},
      {"the global functions of a dictionary",
       [] {
         VTuple dict, got;
         if (VeskarLib::create_dict(&dict) != 2u) return false;
         if (VeskarLib::set_dict_tuple(dict, VTuple("gain"), VTuple(Vlong(7))) != 2u) return false;
         return VeskarLib::get_dict_tuple(dict, VTuple("gain"), &got) == 2u && got.Length() == 1 && got.L() == 7;
       }},
      {"an iconic input and outputs",
       [] {
         VObject region;
         VTuple area, row, column;
         if (VeskarLib::gen_rectangle1(&region, VTuple(0.0), VTuple(0.0), VTuple(3.0), VTuple(3.0)) != 2u) return false;
         const VObject copy = region;  // a copy of the object's key
         return VeskarLib::area_center(copy, &area, &row, &column) == 2u && area.Length() == 1 && area.L() == 16;
       }},
      {"a tool's handle copied, as an integer and back",
       [] {
         VDict dict;
         dict.SetDictTuple("k", VTuple(Vlong(1)));
         const VTuple as_tuple(static_cast<const VeskarLib::VHandle&>(dict));  // a handle copy
         VDict taken(dict.GetHandle());  // the integer form, taken over
         return taken.GetDictTuple("k").L() == 1 && as_tuple.Length() == 1;
       }},
      {"the core's tuple readers and writers",
       [] {
         VCTUPLE t;
         std::memset(&t, 0, sizeof t);
         t.elem = &t.val;
         int err = 2;
         bool ok = VctSetD(nullptr, &t, 0, 2.5, 0) == 2u && VctSetL(nullptr, &t, 1, 4, 0) == 2u &&
                   VctSetS(nullptr, &t, 2, "x", 0) == 2u;
         ok = ok && VctGetD(&t, 0, &err) == 2.5 && VctGetL(&t, 1, &err) == 4 && std::strcmp(VctGetS(&t, 2, &err), "x") == 0 &&
              VctGetCPar(&t, 1, &err) != nullptr && err == 2;
         return VctClearElem(nullptr, &t) == 2u && ok;
       }},
  };
  for (const Road& road : roads) {
    // A failure first, whose name, code and text each road must leave in place.
    const veskar_test::ErrorNote before = veskar_test::NoteAnEarlierFailure();
    ASSERT_EQ(before.op, "tuple_add");
    ASSERT_TRUE(road.run()) << road.what << ": a step failed";
    const veskar_test::ErrorNote after = veskar_test::LastErrorNote();
    EXPECT_EQ(after.op, before.op) << road.what;
    EXPECT_EQ(after.code, before.code) << road.what;
    EXPECT_EQ(after.text, before.text) << road.what;
  }
}

}  // namespace
