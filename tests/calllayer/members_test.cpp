// members_test.cpp: the operator members of VObject and VHandle run the protocol their operators
// need (checked against the recording core), and the class checks of the call layer.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "operator_ids.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VHandle.h"
#include "VeskarLib/VMatrix.h"
#include "VeskarLib/VObject.h"
#include "VeskarLib/VeskarAPI.h"
#include "veskarcore/veskarcore_testctl.h"
#include "support/steps.h"
#include "support/handles.h"
#include "error_codes.h"
#include "semantic_types.h"

using namespace steps;

using namespace VeskarLib;
using S = vcore_test::Step;
using veskar_test::Adopt;

namespace {

std::vector<S> Steps(std::initializer_list<S> s) { return s; }

// Each row scripts its operator to succeed with one value, records a single member call and
// compares the steps from Create to the load of the output. What the record holds after that load
// is not compared.
TEST(ObjectMembers, ProtocolOfEachMember) {
  VObject a(vcore_test::new_test_key(), false), b(vcore_test::new_test_key(), false);
  const struct {
    const char* name;
    int index;
    // The rows run in order on the same two objects, and the GenEmptyObj row loads its output into
    // b, so a row that depends on b's first key has to stand before it.
    std::function<void()> call;
    std::vector<S> steps;
  } cases[] = {
      {"TestEqualObj", vop::kTestEqualObj, [&] { a.TestEqualObj(b); },
       Steps({Create(vop::kTestEqualObj), StoreIconic(1), StoreIconic(2), InitOutp(0), Call(),
              LoadSingle(0)})},
      {"CompareObj tuple", vop::kCompareObj, [&] { a.CompareObj(b, VTuple(0.5)); },
       Steps({Create(vop::kCompareObj), StoreIconic(1), StoreIconic(2), StoreTuple(0),
              InitOutp(0), Call(), LoadSingle(0)})},
      {"CompareObj real", vop::kCompareObj, [&] { a.CompareObj(b, 0.5); },
       Steps({Create(vop::kCompareObj), StoreIconic(1), StoreIconic(2), StoreSingle(0, V_TYPE_DOUBLE),
              InitOutp(0), Call(), LoadSingle(0)})},
      {"CountObj", vop::kCountObj, [&] { a.CountObj(); },
       Steps({Create(vop::kCountObj), StoreIconic(1), InitOutp(0), Call(), LoadSingle(0)})},
      {"GetObjClass", vop::kGetObjClass, [&] { a.GetObjClass(); },
       Steps({Create(vop::kGetObjClass), StoreIconic(1), InitOutp(0), Call(), LoadEnc(0)})},
      {"ConcatObj", vop::kConcatObj, [&] { a.ConcatObj(b); },
       Steps({Create(vop::kConcatObj), StoreIconic(1), StoreIconic(2), InitOutp(1), Call(),
              LoadIconic(1)})},
      {"GenEmptyObj", vop::kGenEmptyObj, [&] { b.GenEmptyObj(); },
       Steps({Create(vop::kGenEmptyObj), InitOutp(1), Call(), LoadIconic(1)})},
      {"GetChannelInfo wide", vop::kGetChannelInfo, [&] { a.GetChannelInfo(L"creator", Vlong(0)); },
       Steps({Create(vop::kGetChannelInfo), StoreIconic(1), StoreWide(0), StoreSingle(1, V_TYPE_LONG),
              InitOutp(0), Call(), LoadString(0)})},
  };
  for (const auto& c : cases) {
    vcore_test::Script s;
    s.control_out = {{vcore_test::Value::L(1)}};
    // The integer 1 suits the members that load a number. GetObjClass and GetChannelInfo load a
    // text (LoadEnc, LoadString), so their value is replaced by a string.
    s.control_out[0][0] = c.index == vop::kGetObjClass || c.index == vop::kGetChannelInfo ? vcore_test::Value::S("region") : s.control_out[0][0];
    vcore_test::script(c.index, s);
    // Steps left from the row before would otherwise stand at the front of this record and shift
    // the comparison.
    vcore_test::clear_recorded();
    vcore_test::record(true);
    c.call();
    vcore_test::record(false);
    std::vector<S> got = vcore_test::recorded();
    // The length is checked before the resize, which would pad a shorter record with default
    // steps. For TestEqualObj at least 6 steps must be there, and exactly the first 6 are
    // compared.
    ASSERT_GE(got.size(), c.steps.size()) << c.name << ": " << vcore_test::describe(got);
    got.resize(c.steps.size());
    EXPECT_EQ(got, c.steps) << c.name << ": " << vcore_test::describe(vcore_test::recorded());
  }
}

// Two different failures: in the first the operator succeeds but leaves nothing to load, so the
// error comes from the load. In the second the call itself fails, and its code reaches the caller
// unchanged.
TEST(ObjectMembers, EmptyOutputThrows7001AndFailureCodesPass) {
  VObject a(vcore_test::new_test_key(), false);
  vcore_test::Script s;  // no control output values
  vcore_test::script(vop::kTestEqualObj, s);
  try {
    a.TestEqualObj(a);
    FAIL();
  } catch (VOperatorException& e) {
    EXPECT_EQ(e.ErrorCode(), verr::kErrEmptyOutput);
  }
  vcore_test::Script failing;
  failing.call = verr::kErrNotAvailable;
  vcore_test::script(vop::kCompareObj, failing);
  try {
    a.CompareObj(a, 1.0);
    FAIL();
  } catch (VOperatorException& e) {
    EXPECT_EQ(e.ErrorCode(), verr::kErrNotAvailable);
    // The exception names the operator, not the member that ran it.
    EXPECT_STREQ(e.ProcName().Text(), "compare_obj");
  }
}

TEST(ObjectMembers, SelectionOwnsItsKey) {
  VObject two(vcore_test::new_test_key(), false);
  {
    // The copy lives only in this block, so the count read afterwards shows whether it, or one of
    // the two failed selections, left a reference behind.
    VObject doubled = two;
    EXPECT_THROW(doubled[0], VOperatorException) << "indices are the core's matter (from 1 here)";
    EXPECT_THROW(doubled[99], VOperatorException);
  }
  EXPECT_EQ(vcore_test::key_refs(two.Key()), 1);
}

// The class found must begin with the class expected: "xld_cont" passes for "xld", but "xld" does
// not pass for "xld_cont". A class beginning with "any" passes for "image".
TEST(ObjectClassCheck, PrefixRules) {
  const struct {
    const char* cls;
    const char* expected;
    bool passes;
  } cases[] = {{"xld_cont", "xld", true},  {"xld", "xld_cont", false}, {"region", "region", true},
               {"image", "region", false}, {"any_thing", "image", true}, {"", "image", false}};
  VObject a(vcore_test::new_test_key(), false);
  for (const auto& c : cases) {
    vcore_test::Script s;
    s.control_out = {{vcore_test::Value::S(c.cls)}};
    // The check asks get_obj_class for the class, so the script decides the answer and the test
    // key needs no real content.
    vcore_test::script(vop::kGetObjClass, s);
    if (c.passes) {
      EXPECT_NO_THROW(VeskarAPI::AssertObjectClass(a.Key(), c.expected)) << c.cls << " / " << c.expected;
    } else {
      try {
        VeskarAPI::AssertObjectClass(a.Key(), c.expected);
        ADD_FAILURE() << c.cls << " / " << c.expected;
      } catch (VException& e) {
        EXPECT_STREQ(e.ProcName().Text(), "AssertObjectClass");
        // For the image/region row this gives "Iconic object type mismatch (expected region, got
        // image)".
        std::string want = std::string("Iconic object type mismatch (expected ") + c.expected + ", got " + c.cls + ")";
        EXPECT_EQ(want, e.ErrorMessage().Text());
      }
    }
  }
  vcore_test::Script empty;
  vcore_test::script(vop::kGetObjClass, empty);
  EXPECT_NO_THROW(VeskarAPI::AssertObjectClass(a.Key(), "image")) << "an empty class tuple reads as any";
  EXPECT_NO_THROW(VeskarAPI::AssertObjectClass(VObjectBase::UNDEF, "image"));
  EXPECT_EQ(vcore_test::key_refs(a.Key()), 1) << "the borrowed key is never released";
}

TEST(MatrixFrame, GetFullMatrixAndConversion) {
  Vlong v[6] = {1, 2, 3, 4, 5, 6};
  VMatrix m(2, 3, VTuple(v, 6));
  // The conversion reads all elements back as reals, although the matrix was filled with integers:
  // the sixth value, 6, returns as 6.0.
  VTuple values = m;
  ASSERT_EQ(values.Length(), 6);
  EXPECT_EQ(values.Type(), eElemDouble);
  EXPECT_DOUBLE_EQ(values[5].D(), 6.0);
  // A 2 by 2 matrix needs four values, and three are refused.
  EXPECT_THROW(VMatrix(2, 2, VTuple(v, 3)), VOperatorException);
  _Vhandle* w = vcore_test::new_test_handle(vsem::kWindow);
  VHandle window = Adopt(w);
  // The braces matter: VMatrix(window) as a statement would declare a new variable called window
  // instead of converting the handle.
  EXPECT_THROW(VMatrix{window}, VException);
  // The cast picks the constructor from a plain handle, the one that refused the window above,
  // instead of the copy constructor. A real matrix passes it.
  VMatrix copy(static_cast<VHandle&>(m));
  EXPECT_EQ(copy.GetFullMatrix().Length(), 6);
}

TEST(HandleMembers, ClearHandleKeepsTheReference) {
  VMatrix m(1, 1, VTuple(2.0));
  // The raw pointer takes no reference, so the count of 2 below stands for m and alias alone.
  // Clearing through alias releases neither, yet m sees the cleared tool because both name the
  // same one.
  _Vhandle* h = veskar_test::RawHandle(m);
  VHandle alias(m);
  alias.ClearHandle();
  EXPECT_EQ(vcore_test::handle_refs(h), 2);
  EXPECT_FALSE(m.IsInitialized()) << "the core cleared the tool";
}

}  // namespace
