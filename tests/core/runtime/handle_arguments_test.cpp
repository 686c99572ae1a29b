// handle_arguments_test.cpp: what the core's readers of handles and of generic name/value pairs
// promise a careless caller: a tool named by its integer form is read like the handle itself and
// keeps no reference after the call; one tool expected means one value, so two integers are refused
// (not answered for the first); a type's clear_all drops every share of external ownership that
// integers hold, also two of one tool; and a list of generic values must be as long as its names.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/error_detail.h"
#include "support/tuple_ops_support.h"
#include "veskarcore/veskarcore_testctl.h"

namespace {

using namespace tuple_ops;
using VeskarLib::VTuple;

_Vhandle* HandleOf(const VTuple& t) { return ValsOf(t).at(0).h; }

Vlong IntegerOf(const VTuple& t) {
  Vlong v = 0;
  EXPECT_EQ(VLIHandleToLong(HandleOf(t), &v), 2u);
  return v;
}

// A reading operator given a tool handle (as the first control input) of one kind of tool.
struct Reader {
  const char* what;
  int tool;  // 0 a dictionary, 1 a serialized item
  std::function<unsigned(const VTuple&)> call;
};

std::vector<Reader> Readers() {
  return {
      {"get_dict_tuple", 0, [](const VTuple& d) { VTuple r; return VeskarLib::get_dict_tuple(d, VTuple("k"), &r); }},
      {"get_dict_param", 0,
       [](const VTuple& d) { VTuple r; return VeskarLib::get_dict_param(d, VTuple("keys"), VTuple(), &r); }},
      {"deserialize_hom_mat2d", 1, [](const VTuple& i) { VTuple r; return VeskarLib::deserialize_hom_mat2d(i, &r); }},
      {"get_serialized_item_ptr", 1,
       [](const VTuple& i) { VTuple p, n; return VeskarLib::get_serialized_item_ptr(i, &p, &n); }},
      {"serialize_handle", 0, [](const VTuple& d) { VTuple r; return VeskarLib::serialize_handle(d, &r); }},
  };
}

// Two tools of each kind: dictionaries holding "k", and serialized items of a 2D transformation.
struct Tools {
  VTuple of[2][2];
  Tools() {
    for (VTuple& d : of[0]) {
      EXPECT_EQ(VeskarLib::create_dict(&d), 2u);
      EXPECT_EQ(VeskarLib::set_dict_tuple(d, VTuple("k"), VTuple(Vlong(7))), 2u);
    }
    for (VTuple& i : of[1]) EXPECT_EQ(VeskarLib::serialize_hom_mat2d(Make(Rs({1, 0, 0, 0, 1, 0})), &i), 2u);
  }
};

TEST(HandleArguments, AnIntegerHandleGivenToAReaderKeepsNoReference) {
  Tools tools;
  for (const Reader& r : Readers()) {
    const VTuple& tool = tools.of[r.tool][0];
    const long refs = vcore_test::handle_refs(HandleOf(tool));
    const long live = vcore_test::counters().handles;
    EXPECT_EQ(r.call(VTuple(IntegerOf(tool))), 2u) << r.what << ": " << veskar_test::LastErrorDetail();
    EXPECT_EQ(vcore_test::handle_refs(HandleOf(tool)), refs) << r.what << ": a reference kept after the call";
    EXPECT_EQ(vcore_test::counters().handles, live) << r.what;
  }
}

TEST(HandleArguments, TwoIntegerHandlesWhereOneIsExpectedAreRefused) {
  Tools tools;
  for (const Reader& r : Readers()) {
    const VTuple& first = tools.of[r.tool][0];
    const VTuple& second = tools.of[r.tool][1];
    const long refs = vcore_test::handle_refs(HandleOf(first));
    const long live = vcore_test::counters().handles;
    EXPECT_EQ(r.call(Make(Is({IntegerOf(first), IntegerOf(second)}))), verr::kErrLengths)
        << r.what << ": answered for the first";
    EXPECT_EQ(r.call(Make({H(HandleOf(first)), H(HandleOf(second))})), verr::kErrLengths) << r.what << ": two handles";
    EXPECT_EQ(vcore_test::handle_refs(HandleOf(first)), refs) << r.what;
    EXPECT_EQ(vcore_test::counters().handles, live) << r.what;
  }
}

TEST(HandleArguments, AClearOfAllToolsOfATypeDropsEveryShareOfEveryTool) {
  const long before = vcore_test::counters().handles;
  _Vhandle* shared = nullptr;  // held by two integers
  {
    VTuple a, b;
    ASSERT_EQ(VeskarLib::create_mutex(VTuple(), VTuple(), &a), 2u);
    ASSERT_EQ(VeskarLib::create_mutex(VTuple(), VTuple(), &b), 2u);
    shared = HandleOf(a);
    Vlong shares = 0;
    ASSERT_EQ(VLIAcquireExternalOwnership(shared, &shares), 2u);
    ASSERT_EQ(VLIAcquireExternalOwnership(shared, &shares), 2u);
    EXPECT_EQ(shares, 2);
    ASSERT_EQ(VLIAcquireExternalOwnership(HandleOf(b), &shares), 2u);
    EXPECT_EQ(vcore_test::handle_refs(shared), 3) << "the tuple's reference and two shares";
  }
  ASSERT_EQ(vcore_test::counters().handles, before + 2) << "the integers keep both mutexes";
  EXPECT_EQ(VeskarLib::clear_all_mutexes(), 2u);
  EXPECT_EQ(vcore_test::counters().handles, before) << "a share of the mutex that two integers held is left";
}

TEST(HandleArguments, GenericValuesMustBeAsManyAsTheirNames) {
  VTuple queue;
  ASSERT_EQ(VeskarLib::create_message_queue(&queue), 2u);
  struct PairCase {
    const char* what;
    std::function<unsigned(const VTuple&, const VTuple&)> call;
    Vals names, values;  // a matching pair that the operator accepts
  };
  const std::vector<PairCase> cases = {
      {"create_mutex",
       [](const VTuple& n, const VTuple& v) { VTuple m; return VeskarLib::create_mutex(n, v, &m); },
       Ss({"type"}), Ss({"sleep"})},
      {"create_event (no attributes)",
       [](const VTuple& n, const VTuple& v) { VTuple e; return VeskarLib::create_event(n, v, &e); }, {}, {}},
      {"set_message_queue_param",
       [&queue](const VTuple& n, const VTuple& v) { return VeskarLib::set_message_queue_param(queue, n, v); },
       Ss({"timeout"}), Is({5})},
  };
  for (const PairCase& c : cases) {
    EXPECT_EQ(c.call(Make(c.names), Make(c.values)), 2u) << c.what << ": " << veskar_test::LastErrorDetail();
    Vals more = c.values, fewer = c.values;
    more.push_back(c.values.empty() ? S("sleep") : c.values.back());
    EXPECT_EQ(c.call(Make(c.names), Make(more)), verr::kErrLengths) << c.what << ": more values than names";
    if (!fewer.empty()) {
      fewer.pop_back();
      EXPECT_EQ(c.call(Make(c.names), Make(fewer)), verr::kErrLengths) << c.what << ": fewer values than names";
    }
  }
}

}  // namespace
