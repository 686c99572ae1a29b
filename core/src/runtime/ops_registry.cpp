// ops_registry.cpp: the generated operator table and the dispatch table of operators the core
// computes itself. Each folder of the core adds its implementations in its register_<folder>_ops()
// function, listed in kGroups below.
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "fork_locks.h"
#include "op_table.h"
#include "operators.h"

namespace vcore {
namespace {

const OpInfo kOps[] = {
#include "core_operator_table.inc"
};
static_assert(sizeof(kOps) / sizeof(kOps[0]) == kOperatorCount, "operator table covers every index");

// Zero-initialised at load time: reaching it needs no guard of a function-local static.
std::array<OpFn, kOperatorCount> g_dispatch{};
std::array<OpFn, kOperatorCount>& dispatch() { return g_dispatch; }

void (*const kGroups[])() = {
    register_runtime_ops,
    register_tuple_ops,
    register_iconic_ops,
    register_tools_ops,
    register_math_ops,
    register_window_ops,
    register_model3d_ops,
};

std::once_flag g_registered;
// Set (release) once every group has registered, so that later calls skip std::call_once, which
// costs a thread-local store and a pthread_once call on every call; the acquire load makes the
// filled dispatch table visible to the thread that sees the flag.
std::atomic<bool> g_registered_done{false};

}  // namespace

const OpInfo* op_info(int index) {
  return index >= 0 && index < kOperatorCount ? &kOps[index] : nullptr;
}

void register_op(int index, OpFn fn) {
  if (!op_info(index)) {
    std::fprintf(stderr, "veskarcore: no operator has index %d\n", index);
    std::abort();
  }
  dispatch()[static_cast<size_t>(index)] = fn;
}

void ensure_ops_registered() noexcept {
  if (!g_registered_done.load(std::memory_order_acquire)) {
    std::call_once(g_registered, [] {
      for (auto group : kGroups) group();
    });
    g_registered_done.store(true, std::memory_order_release);
  }
}

namespace {
// Before a fork: the registration is made, or waited for where another thread makes it.
[[maybe_unused]] const bool kForkHooks =
    (register_fork_hooks(ForkRank::kOnce, {ensure_ops_registered, nullptr, nullptr}), true);
}  // namespace

OpFn find_op(int index) noexcept {
  ensure_ops_registered();
  return index >= 0 && index < kOperatorCount ? dispatch()[static_cast<size_t>(index)] : nullptr;
}

}  // namespace vcore
