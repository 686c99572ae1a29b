// testctl.cpp: counters, descriptions and test resources of the test-control interface.
#include <string>

#include "runtime/core_internal.h"
#include "iconic/iconic.h"
#include "iconic/simd.h"
#include "veskarcore/veskarcore_testctl.h"

namespace vcore_test {

Counters counters() {
  Counters c;
  c.instances = vcore::live_instances();
  c.keys = vcore::live_keys();
  c.handles = vcore::live_handles();
  c.blocks = vcore::live_blocks();
  return c;
}

std::string describe(const Counters& c) {
  return "{instances " + std::to_string(c.instances) + ", keys " + std::to_string(c.keys) + ", handles " +
         std::to_string(c.handles) + ", blocks " + std::to_string(c.blocks) + "}";
}

std::string describe(const Step& s) {
  static const char* const kNames[] = {"Create",    "StoreIconic", "StoreTuple", "StoreEnc",  "StoreWide",
                                       "StoreSingle", "InitOutp",  "Call",       "LoadIconic", "LoadTuple",
                                       "LoadEnc",   "LoadSingle",  "LoadString", "Delete"};
  const int k = static_cast<int>(s.kind);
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
