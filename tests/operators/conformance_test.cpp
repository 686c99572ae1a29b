// Conformance of every generated operator function, in both families, with its registry row: the
// recorded protocol of a call, null output pointers, and a failure at each step of the protocol.
// The rows (tools/gen_conformance.py) come from the same registry as the functions; a wrong row is
// caught by the hand-typed catalogue in catalogue_sequences_test.cpp instead.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "operator_ids.h"
#include "VeskarLib/VException.h"
#include "conformance.h"
#include "support/capture_steps.h"
#include "veskarcore/veskarcore_testctl.h"
#include "support/steps.h"
#include "support/values.h"

using namespace steps;

using namespace VeskarLib;
using conformance::Args;
using conformance::Row;
using vcore_test::Script;
using vcore_test::Step;
using vcore_test::Value;

namespace {

std::vector<const Row*> AllRows() {
  std::vector<const Row*> rows;
  for (int p = 0; p < conformance::kPartCount; ++p)
    for (int i = 0; i < conformance::kParts[p].count; ++i) rows.push_back(&conformance::kParts[p].rows[i]);
  return rows;
}

// ---- expected protocols ----

// Bits 0..d-1: the control outputs a call has filled and nobody has loaded yet.
unsigned AllOutputs(int d) { return d >= 32 ? 0xFFFFFFFFu : (1u << d) - 1; }

std::vector<Step> Prefix(const Row& r) {  // Create and the stores
  std::vector<Step> s = {Create(r.index)};
  for (int k = 1; k <= r.iconic_in; ++k) s.push_back(StoreIconic(k));
  for (int i = 0; i < r.control_in; ++i) {
    if (r.store_enc >> i & 1u)
      s.push_back(StoreEnc(i));  // detail 1: the interface encoding is UTF-8
    else
      s.push_back(StoreTuple(i));
  }
  return s;
}

void AddInits(const Row& r, std::vector<Step>& s) {
  for (int k = 1; k <= r.iconic_out; ++k) s.push_back(InitOutp(k));
  for (int i = 0; i < r.control_out; ++i) s.push_back(InitOutp(i));
}

void AddLoads(const Row& r, int iconic_upto, std::vector<Step>& s) {
  for (int k = 1; k <= iconic_upto; ++k) s.push_back(LoadIconic(k));
  if (iconic_upto < r.iconic_out) return;
  for (int i = 0; i < r.control_out; ++i) s.push_back({r.load_enc >> i & 1u ? Step::LoadEnc : Step::LoadTuple, i});
}

std::vector<Step> Success(const Row& r) {
  std::vector<Step> s = Prefix(r);
  AddInits(r, s);
  s.push_back(Call());
  AddLoads(r, r.iconic_out, s);
  s.push_back(Delete(V_OK, 0));
  return s;
}

// ---- running one call ----

// How a call ended: returned a code, or threw a VOperatorException with a code (any other exception
// is described in `other`).
struct Outcome {
  bool threw = false;
  unsigned code = 0;
  std::string other;
  bool operator==(const Outcome& o) const { return threw == o.threw && code == o.code && other == o.other; }
};
std::string Describe(const Outcome& o) {
  if (!o.other.empty()) return o.other;
  return (o.threw ? "threw VOperatorException " : "returned ") + std::to_string(o.code);
}
Outcome Returned(unsigned code) { return {false, code, {}}; }
Outcome Threw(unsigned code) { return {true, code, {}}; }

struct Family {
  const char* name;
  bool camel;
  Outcome Run(const Row& r, Args& a) const {
    Outcome o;
    try {
      if (camel) {
        r.camel(a);
        o.code = V_OK;
      } else {
        o.code = r.code(a);
      }
    } catch (const VOperatorException& e) {
      o.threw = true;
      o.code = e.ErrorCode();
    } catch (const VException& e) {
      o.other = "threw another VException, code " + std::to_string(e.ErrorCode());
    } catch (const std::exception& e) {
      o.other = std::string("threw ") + e.what();
    }
    return o;
  }
  // What a failing step (not the creation) gives: the throwing family throws, the other answers.
  Outcome Failed(unsigned code) const { return camel ? Threw(code) : Returned(code); }
};
const Family kFamilies[] = {{"CamelCase", true}, {"lower-case", false}};

// The outputs of one call, wired into the Args; a scripted output i holds the one value 1000 + i.
struct Outputs {
  VObject y[V_MAX_ICONIC_OUTPUTS + 1];
  VTuple r[V_MAX_CTRL_OUTPUTS];
  Outputs(const Row& row, Args& a) {
    for (int k = 1; k <= row.iconic_out; ++k) a.y[k] = &y[k];
    for (int i = 0; i < row.control_out; ++i) a.r[i] = &r[i];
  }
};

using veskar_test::Holds;

// A tuple for a failure message (without the core's tuple operators).
std::string Text(const VTuple& t) {
  if (t.Length() == 0) return "empty";
  std::string s = "of length " + std::to_string(t.Length()) + ", type " + std::to_string(t.Type());
  return t.Type() == eElemLong ? s + ", first " + std::to_string(t.L()) : s;
}

Script WithOutputs(const Row& r) {
  Script s;
  for (int i = 0; i < r.control_out; ++i) s.control_out.push_back({Value::L(1000 + i)});
  return s;
}

// Collects the failures of one loop over every row; shows the first few, then how many more.
class Report {
 public:
  ~Report() {
    if (count_ > kShown) ADD_FAILURE() << (count_ - kShown) << " further failures not shown";
  }
  void Fail(const Row& r, const Family& f, const std::string& what) {
    if (++count_ <= kShown) ADD_FAILURE() << r.index << " " << r.name << " (" << f.name << "): " << what;
  }
  void Steps(const Row& r, const Family& f, const std::vector<Step>& want) {
    std::vector<Step> got = vcore_test::recorded();
    if (got != want)
      Fail(r, f, "steps " + vcore_test::describe(got) + ", expected " + vcore_test::describe(want));
  }
  void Outcomes(const Row& r, const Family& f, const Outcome& got, const Outcome& want) {
    if (!(got == want)) Fail(r, f, Describe(got) + ", expected to have " + Describe(want));
  }

 private:
  static constexpr int kShown = 12;
  int count_ = 0;
};

// Runs one call of r through f with recording on, checking that it leaves the counters balanced.
// prepare(a) adjusts the wired arguments; check(outputs) inspects them after the call.
template <class Prepare, class Check>
void Each(Report& report, const Row& r, const Family& f, const Script& s, const std::vector<Step>& want,
          const Outcome& expected, Prepare prepare, Check check) {
  vcore_test::Counters before = vcore_test::counters();
  {
    Args a;
    a.x.SetKey(vcore_test::new_test_key(), false);
    Outputs out(r, a);
    prepare(a);
    vcore_test::script(r.index, s);
    vcore_test::clear_recorded();
    vcore_test::record(true);
    Outcome got = f.Run(r, a);
    vcore_test::record(false);
    report.Outcomes(r, f, got, expected);
    report.Steps(r, f, want);
    check(out);
  }
  vcore_test::Counters after = vcore_test::counters();
  if (after != before)
    report.Fail(r, f, "counters " + vcore_test::describe(after) + ", before " + vcore_test::describe(before));
}

void NoChange(Args&) {}

class Conformance : public testing::Test {
 protected:
  void TearDown() override {
    vcore_test::record(false);
    vcore_test::unscript_all();
  }
  std::vector<const Row*> rows_ = AllRows();
};

TEST_F(Conformance, TableCoversEveryIndexOnce) {
  ASSERT_FALSE(rows_.empty());
  for (size_t n = 0; n < rows_.size(); ++n) ASSERT_EQ(rows_[n]->index, static_cast<int>(n)) << rows_[n]->name;
}

// Both families make exactly the registry row's protocol and fill every output pointer.
TEST_F(Conformance, EveryOperatorRunsItsProtocol) {
  Report report;
  for (const Row* r : rows_) {
    for (const Family& f : kFamilies) {
      Each(report, *r, f, WithOutputs(*r), Success(*r), Returned(V_OK), NoChange, [&](const Outputs& out) {
        for (int k = 1; k <= r->iconic_out; ++k)
          if (!out.y[k].IsInitialized()) report.Fail(*r, f, "iconic output " + std::to_string(k) + " not loaded");
        for (int i = 0; i < r->control_out; ++i)
          if (!Holds(out.r[i], 1000 + i))
            report.Fail(*r, f, "control output " + std::to_string(i) + " is " + Text(out.r[i]));
      });
    }
  }
}

// A null iconic output pointer (the last one) ends the call with 7403 once the outputs before it are
// loaded; the control outputs still pending are freed by the deletion.
TEST_F(Conformance, NullIconicOutputEndsTheCall) {
  Report report;
  for (const Row* r : rows_) {
    if (r->iconic_out == 0) continue;
    std::vector<Step> want = Prefix(*r);
    AddInits(*r, want);
    want.push_back(Call());
    AddLoads(*r, r->iconic_out - 1, want);
    want.push_back(Delete(V_ERR_NULL_OUTPUT_OBJECT, AllOutputs(r->control_out)));
    for (const Family& f : kFamilies) {
      Each(
          report, *r, f, WithOutputs(*r), want, f.Failed(V_ERR_NULL_OUTPUT_OBJECT),
          [&](Args& a) { a.y[r->iconic_out] = nullptr; }, [](const Outputs&) {});
    }
  }
}

// Null control output pointers (every second one) are discarded; the others still get their values.
TEST_F(Conformance, NullControlOutputsAreDiscarded) {
  Report report;
  for (const Row* r : rows_) {
    if (r->control_out == 0) continue;
    for (const Family& f : kFamilies) {
      Each(
          report, *r, f, WithOutputs(*r), Success(*r), Returned(V_OK),
          [&](Args& a) {
            for (int i = 0; i < r->control_out; i += 2) a.r[i] = nullptr;
          },
          [&](const Outputs& out) {
            for (int i = 0; i < r->control_out; ++i) {
              bool ok = i % 2 == 0 ? out.r[i].Length() == 0 : Holds(out.r[i], 1000 + i);
              if (!ok) report.Fail(*r, f, "control output " + std::to_string(i) + " is " + Text(out.r[i]));
            }
          });
    }
  }
}

// A failure at each step of the protocol: the creation's failure is an exception in both families;
// any later one ends the instance with the step's code, which the CamelCase function throws and the
// lower-case function answers. Nothing runs after the deletion.
TEST_F(Conformance, FailureAtEachStep) {
  enum Where { AtCreate, AtStoreIconic, AtInit, AtCall, AtDelete };
  struct Case {
    Where where;
    unsigned code;
  };
  const Case cases[] = {{AtCreate, 5101}, {AtStoreIconic, 5102}, {AtInit, 5103}, {AtCall, 5104}, {AtDelete, 5105}};
  Report report;
  for (const Row* r : rows_) {
    for (const Case& c : cases) {
      Script s = WithOutputs(*r);
      std::vector<Step> want;
      switch (c.where) {
        case AtCreate:  // the core records the attempt
          s.create = c.code;
          want = {Create(r->index)};
          break;
        case AtStoreIconic:  // the first iconic store fails (a store is recorded once it succeeded)
          if (r->iconic_in == 0) continue;
          s.store_iconic = c.code;
          want = {Create(r->index), Delete(c.code, 0)};
          break;
        case AtInit:  // the first InitOutp fails (the core records it)
          if (r->iconic_out + r->control_out == 0) continue;
          s.init = c.code;
          want = Prefix(*r);
          want.push_back(InitOutp(r->iconic_out > 0 ? 1 : 0));
          want.push_back(Delete(c.code, 0));
          break;
        case AtCall:
          s.call = c.code;
          want = Prefix(*r);
          AddInits(*r, want);
          want.push_back(Call());
          if (r->index == vop::kGetExtendedErrorInfo) {
            // The read of the extended message is this operator too: it fails as well, and its
            // failure reads nothing further.
            want.insert(want.end(), {Create(vop::kGetExtendedErrorInfo), InitOutp(0), InitOutp(1),
                                     InitOutp(2), Call(), Delete(c.code, 0)});
          } else {
            capture_steps::Append(want);
          }
          want.push_back(Delete(c.code, 0));
          break;
        case AtDelete:
          s.del = c.code;
          want = Success(*r);
          break;
      }
      for (const Family& f : kFamilies) {
        Outcome expected = c.where == AtCreate ? Threw(c.code) : f.Failed(c.code);
        Each(report, *r, f, s, want, expected, NoChange, [](const Outputs&) {});
      }
    }
  }
}

}  // namespace
