// scripts.cpp: the test control's scripted operators (vcore_test::script). A scripted operator
// computes nothing: its instances answer the script's failure codes step by step and its calls fill
// the outputs from the script's values. The scripts reach the call protocol through its one hook
// (CallHook), installed while any operator is scripted; an instance keeps the script it was created
// with, whatever scripts change meanwhile.
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "runtime/call_hook.h"
#include "runtime/core_errors.h"
#include "runtime/fork_locks.h"
#include "runtime/handles.h"
#include "runtime/memory_blocks.h"
#include "runtime/tuple_record.h"
#include "veskarcore/veskarcore.h"
#include "veskarcore/veskarcore_testctl.h"

namespace vcore {
namespace {

using vcore_test::Script;
using ScriptPtr = std::shared_ptr<const Script>;

std::mutex g_script_mu;
[[maybe_unused]] const bool kScriptsForkLock = (register_fork_lock(ForkRank::kScripts, g_script_mu), true);
std::unordered_map<int, ScriptPtr>& script_table() {
  static auto* table = new std::unordered_map<int, ScriptPtr>();  // never destroyed: see pool_mutex
  return *table;
}

// The script of an instance: the hook's state is a heap copy of the shared pointer.
const Script& script(void* state) { return **static_cast<const ScriptPtr*>(state); }

unsigned hooked_create(int index, void** state) noexcept {
  try {
    ScriptPtr s;
    {
      std::lock_guard<std::mutex> lock(g_script_mu);
      auto it = script_table().find(index);
      if (it == script_table().end()) return kOk;  // not scripted: the instance runs as usual
      s = it->second;
    }
    if (s->create != kOk) return s->create;
    *state = new ScriptPtr(std::move(s));
    return kOk;
  } catch (...) {
    return kErrNoMemory;
  }
}

unsigned hooked_store_iconic(void* state) noexcept { return script(state).store_iconic; }
unsigned hooked_init_output(void* state) noexcept { return script(state).init; }

// One scripted output: owning cells of the script's values (a fresh handle for each handle value).
unsigned fill_output(const std::vector<vcore_test::Value>& values, VCTUPLE* out) {
  std::vector<Vcpar> cells;
  cells.reserve(values.size());  // no push_back below can throw
  for (const vcore_test::Value& v : values) {
    unsigned c = kOk;
    Vcpar cell{};
    cell.type = v.type;
    if (v.type == V_TYPE_LONG) {
      cell.par.l = v.l;
    } else if (v.type == V_TYPE_DOUBLE) {
      cell.par.d = v.d;
    } else if (v.type == V_TYPE_STRING) {
      cell.par.s = block_strndup(v.s.data(), v.s.size());
      if (!cell.par.s) c = kErrNoMemory;
    } else if (v.type == V_TYPE_HANDLE) {
      // A fresh handle per call; its one reference goes to the output record.
      cell.par.h = handle_create(v.s.c_str());
      if (!cell.par.h) c = kErrNoMemory;
    } else {
      c = kErrType;
    }
    if (c != kOk) {
      for (Vcpar& done : cells) cell_release(done);
      return c;
    }
    cells.push_back(cell);
  }
  return tuple_from_cells(out, cells);
}

unsigned hooked_call(void* state, const HookOutputs& out) noexcept {
  const Script& s = script(state);
  if (s.call != kOk) return s.call;
  for (int i = 0; i < out.control_count && i < static_cast<int>(s.control_out.size()); ++i) {
    unsigned c;
    try {
      c = fill_output(s.control_out[static_cast<size_t>(i)], &out.control[i]);
    } catch (...) {
      c = kErrNoMemory;
    }
    if (c != kOk) return c;
  }
  if (s.iconic_out) {
    for (int k = 1; k <= out.iconic_count; ++k) {
      out.keys[k] = key_create(0);
      if (!out.keys[k]) return kErrNoMemory;
    }
  }
  return kOk;
}

unsigned hooked_release(void* state) noexcept {
  auto* s = static_cast<ScriptPtr*>(state);
  const unsigned answer = (*s)->del;
  delete s;
  return answer;
}

constexpr CallHook kScriptHook = {hooked_create, hooked_store_iconic, hooked_init_output, hooked_call, hooked_release};

}  // namespace
}  // namespace vcore

namespace vcore_test {

void script(int proc_index, const Script& s) {
  auto copy = std::make_shared<const Script>(s);
  std::lock_guard<std::mutex> lock(vcore::g_script_mu);
  vcore::script_table()[proc_index] = std::move(copy);
  vcore::set_call_hook(&vcore::kScriptHook);
}

void unscript_all() {
  std::lock_guard<std::mutex> lock(vcore::g_script_mu);
  vcore::script_table().clear();
  vcore::set_call_hook(nullptr);
}

}  // namespace vcore_test
