// testctl.cpp: the test-control interface (veskarcore_testctl.h) but for its scripts
// (scripts.cpp): the recording of calls, the settings and fault hooks a test switches, the reset of
// all of them, counters, descriptions and test resources. What it switches is kept where the core
// reads it (the step record in runtime/proc_trace.cpp, the settings in runtime/settings.cpp, the
// failing allocation in runtime/memory.cpp, the random generator in tuple/ops_tuple_select.cpp).
#include <string>

#include "iconic/iconic.h"
#include "iconic/simd.h"
#include "runtime/handles.h"
#include "runtime/memory_blocks.h"
#include "runtime/op_table.h"
#include "runtime/operators.h"
#include "runtime/settings.h"
#include "runtime/size_limit.h"
#include "runtime/text.h"
#include "runtime/tracing.h"
#include "tools/tools.h"
#include "tuple/tuple.h"
#include "veskarcore/veskarcore.h"
#include "veskarcore/veskarcore_testctl.h"

namespace vcore_test {

// Gives tests one plain interface to the core's internal switches and counters. Most functions
// forward to the part of the core that owns the state, so a setting made here acts on the whole
// process until it is changed again. The rest copy internal records into the public test types,
// render them as text for messages, or create handles and keys and look into them.
void record(bool on) { vcore::set_recording(on); }

std::vector<Step> recorded() {
  std::vector<Step> out;
  for (const vcore::StepRecord& r : vcore::recorded_steps()) {
    // The kind is carried over by number, so StepRecord and Step::Kind have to number their steps
    // alike.
    Step s{static_cast<Step::Kind>(r.kind)};
    s.index = r.index;
    s.detail = r.detail;
    s.pending = r.pending;
    out.push_back(s);
  }
  return out;
}

void clear_recorded() { vcore::clear_recorded_steps(); }

void set_legacy_handle_mode(bool on) { vcore::set_legacy_handle_mode(on); }
void set_reaction(bool on) { vcore::set_reaction_setting(on); }
void set_core_encoding(int encoding) { vcore::set_core_encoding(encoding); }
void set_local_codeset(int codeset) { vcore::set_local_codeset(codeset); }
void set_fail_alloc_after(long n) { vcore::set_fail_alloc_after(n); }
void set_max_result_bytes(unsigned long long bytes) { vcore::set_max_result_bytes(bytes); }
void set_rand_seed(unsigned long long seed) { vcore::tup::seed_rand(seed); }

void reset() {
  // Recording stops before the list is cleared, so that later steps do not refill it.
  vcore::set_recording(false);
  vcore::clear_recorded_steps();
  // Also removes the call hook; instances already created with a script keep their own copy of it.
  unscript_all();
  vcore::reset_settings();
  vcore::set_fail_alloc_after(-1);
}

// Four separate reads, so with other threads at work the numbers need not belong to one moment.
Counters counters() {
  Counters c;
  c.instances = vcore::live_instances();
  c.keys = vcore::live_keys();
  c.handles = vcore::live_handles();
  c.blocks = vcore::live_blocks();
  return c;
}

long untraced_frees_while_tracing() { return vcore::untraced_frees_while_tracing(); }

std::string describe(const Counters& c) {
  return "{instances " + std::to_string(c.instances) + ", keys " + std::to_string(c.keys) + ", handles " +
         std::to_string(c.handles) + ", blocks " + std::to_string(c.blocks) + "}";
}

std::string describe(const Step& s) {
  // Indexed by the number of Step::Kind, so the order must follow that enumeration, with Delete
  // last.
  static const char* const kNames[] = {"Create",    "StoreIconic", "StoreTuple", "StoreEnc",  "StoreWide",
                                       "StoreSingle", "InitOutp",  "Call",       "LoadIconic", "LoadTuple",
                                       "LoadEnc",   "LoadSingle",  "LoadString", "Delete"};
  const int k = static_cast<int>(s.kind);
  // A kind outside the table is printed by number, so 99 starts with "Step99". A Call with index
  // 216 and detail 0 reads "Call(216, 0)", and a Delete adds its pending value.
  std::string out = k >= 0 && k <= Step::Delete ? kNames[k] : "Step" + std::to_string(k);
  out += "(" + std::to_string(s.index) + ", " + std::to_string(s.detail);
  if (s.kind == Step::Delete) out += ", pending " + std::to_string(s.pending);
  return out + ")";
}

std::string describe(const std::vector<Step>& steps) {
  std::string out = "[";
  for (size_t i = 0; i < steps.size(); ++i) {
    if (i) out += ", ";
    out += describe(steps[i]);
  }
  return out + "]";
}

_Vhandle* new_test_handle(const char* sem_type) { return vcore::handle_create(sem_type); }

namespace {
// Null when the handle has no readable payload or the payload is not a tool. The local shared
// pointer ends on return, so the result is valid only while the handle keeps its payload.
vcore::tools::Tool* tool_of(_Vhandle* h) {
  std::shared_ptr<vcore::HandlePayload> payload;
  if (vcore::handle_payload(h, nullptr, &payload) != vcore::kOk) return nullptr;
  return dynamic_cast<vcore::tools::Tool*>(payload.get());  // the handle keeps the payload
}
}  // namespace

// On true the tool's mutex is still locked on return. The caller must keep the handle alive and
// pair the call with release_tool_lock, or whatever next locks this tool waits for ever.
bool hold_tool_lock(_Vhandle* h) {
  vcore::tools::Tool* tool = tool_of(h);
  if (!tool) return false;
  tool->mu.lock();
  return true;
}
// Finds the tool again from the handle and unlocks without checking that the lock is held, so call
// it only after hold_tool_lock returned true.
void release_tool_lock(_Vhandle* h) {
  if (vcore::tools::Tool* tool = tool_of(h)) tool->mu.unlock();
}
// Probes each index below kOperatorCount, so the result is in ascending order and holds just the
// operators with an entry in the table.
std::vector<int> computed_operators() {
  std::vector<int> out;
  for (int i = 0; i < vcore::kOperatorCount; ++i)
    if (vcore::find_op(i)) out.push_back(i);
  return out;
}

std::vector<std::pair<long long, std::string>> simd_targets() {
  std::vector<std::pair<long long, std::string>> out;
  for (const auto& t : vcore::simd::targets()) out.emplace_back(static_cast<long long>(t.first), t.second);
  return out;
}

void use_simd_targets(long long targets) { vcore::simd::restrict_targets(static_cast<int64_t>(targets)); }

void use_disc_rows(DiscRows way) { vcore::iconic::use_disc_rows(static_cast<int>(way)); }

long handle_refs(_Vhandle* h) { return vcore::handle_ref_count(h); }
long* new_test_key() { return vcore::key_create(0); }
long key_refs(long* key) { return vcore::key_ref_count(key); }

}  // namespace vcore_test
