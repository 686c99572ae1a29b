// Conformance of every generated class member overload with what its operator's row, parameter
// description and the departure table say it must do: its signature (checked when the table
// compiles), the recorded protocol of a call (store kind of every input, the position of *this, the
// order of the outputs, the result built after the call, every load, the nested calls of results
// whose default constructor runs an operator) and a failure of the operator itself. The expectations
// are derived apart from the class generator (tools/gen_member_conformance.py), so a wrong member row
// or a wrong generator step shows up here.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "operator_ids.h"
#include "VeskarLib/VException.h"
#include "support/capture_steps.h"
#include "support/operator_roles.h"
#include "support/recorded_call.h"
#include "member_conformance.h"
#include "support/steps.h"
#include "error_codes.h"

using namespace steps;

using namespace VeskarLib;
using member_conformance::Control;
using member_conformance::Row;
using vcore_test::Script;
using vcore_test::Step;
using vcore_test::Value;

namespace {

using sequence_cases::kIdentity;
using sequence_cases::kIdentity3d;
using veskar_test::kExtendedErrorInfo;

Script ScriptOf(const Row& r) {
  Script s;
  std::istringstream in(r.script);
  std::string token;
  while (in >> token) {
    std::vector<Value> v;
    if (token == "L") v.push_back(Value::L(3));
    if (token == "D") v.push_back(Value::D(0.5));
    if (token == "S") v.push_back(Value::S("text"));
    if (token[0] == 'H') v.push_back(Value::H(token.substr(1)));
    s.control_out.push_back(v);
  }
  return s;
}

struct Outcome {
  bool threw = false;
  unsigned code = 0;
  std::string other;
};

Outcome RunRow(const Row& r, const Script& s) {
  vcore_test::unscript_all();
  vcore_test::script(r.index, s);
  Script identity;
  identity.control_out.push_back(std::vector<Value>(9, Value::D(1.0)));
  if (r.index != kIdentity) vcore_test::script(kIdentity, identity);
  Script identity3d;
  identity3d.control_out.push_back(std::vector<Value>(12, Value::D(1.0)));
  if (r.index != kIdentity3d) vcore_test::script(kIdentity3d, identity3d);
  // A result of a tool class whose default constructor creates a tool: that create answers a handle.
  for (int i = 0; i < member_conformance::kCreateCount; ++i) {
    const member_conformance::Create& c = member_conformance::kCreates[i];
    if (c.index == r.index) continue;
    Script created;
    created.control_out.push_back({Value::H(c.type)});
    vcore_test::script(c.index, created);
  }
  Outcome o;
  Control ctl;
  try {
    r.call(ctl);
  } catch (const VOperatorException& e) {
    o.threw = true;
    o.code = e.ErrorCode();
  } catch (const VException& e) {
    o.threw = true;
    o.other = "VException " + std::to_string(e.ErrorCode());
  }
  vcore_test::record(false);
  return o;
}

std::vector<Step> Expected(const Row& r) { return std::vector<Step>(r.steps, r.steps + r.step_count); }

// The recorded steps up to and including the member's own Call.
std::vector<Step> UpToCall(const std::vector<Step>& steps) {
  std::vector<Step> out;
  for (const Step& s : steps) {
    out.push_back(s);
    if (s.kind == Step::Call) break;
  }
  return out;
}

template <class Check>
void ForEachRow(Check&& check) {
  for (int p = 0; p < member_conformance::kPartCount; ++p)
    for (int i = 0; i < member_conformance::kParts[p].count; ++i) {
      const Row& r = member_conformance::kParts[p].rows[i];
      vcore_test::Counters before = vcore_test::counters();
      check(r);
      vcore_test::Counters after = vcore_test::counters();
      EXPECT_EQ(before, after) << r.label << " leaked: before " << vcore_test::describe(before) << ", after "
                               << vcore_test::describe(after);
    }
}

TEST(MemberConformance, EveryOverloadRecordsTheProtocolOfItsRow) {
  ForEachRow([](const Row& r) {
    Outcome o = RunRow(r, ScriptOf(r));
    std::vector<Step> got = vcore_test::recorded();
    std::vector<Step> want = Expected(r);
    EXPECT_FALSE(o.threw) << r.label << " threw " << o.other << " code " << o.code;
    EXPECT_EQ(vcore_test::describe(want), vcore_test::describe(got)) << r.label;
  });
}

TEST(MemberConformance, AFailedOperatorThrowsItsCodeAndBuildsNoResult) {
  ForEachRow([](const Row& r) {
    Script s = ScriptOf(r);
    s.call = verr::kErrNotAvailable;
    Outcome o = RunRow(r, s);
    EXPECT_TRUE(o.threw && o.code == verr::kErrNotAvailable) << r.label << ": " << o.other << " code " << o.code;
    // The instance ends at the failed call: no result constructor ran (no nested call), nothing loaded.
    std::vector<Step> got = vcore_test::recorded();
    std::vector<Step> want = UpToCall(Expected(r));
    if (r.index == kExtendedErrorInfo) {
      // The read of the extended message is this operator too: it fails as well and reads nothing.
      want.insert(want.end(), {Create(kExtendedErrorInfo), InitOutp(0), InitOutp(1),
                               InitOutp(2), Call(), Delete(verr::kErrNotAvailable)});
    } else {
      capture_steps::Append(want);  // the exception's extended message is read after the failed run
    }
    want.push_back(Delete(verr::kErrNotAvailable, got.empty() ? 0u : got.back().pending));
    EXPECT_EQ(vcore_test::describe(want), vcore_test::describe(got)) << r.label;
  });
}

}  // namespace
