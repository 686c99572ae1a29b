// ops_registry.cpp: the generated operator table and the dispatch table of operators the core
// computes itself. An operator group adds its implementations in a register_*_ops() function that
// is listed in kGroups below.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core_internal.h"

namespace vcore {
namespace {

const OpInfo kOps[] = {
#include "core_operator_table.inc"
};
static_assert(sizeof(kOps) / sizeof(kOps[0]) == kOperatorCount, "operator table covers every index");

std::array<OpFn, kOperatorCount>& dispatch() {
  static std::array<OpFn, kOperatorCount> table{};
  return table;
}

void (*const kGroups[])() = {
    register_tuple_ops,
    register_error_ops,
    register_tuple_family_ops,
    register_iconic_ops,
    register_tool_ops,
    register_calllayer_ops,
};

std::once_flag g_registered;

}  // namespace

const OpInfo* op_info(int index) {
  return index >= 0 && index < kOperatorCount ? &kOps[index] : nullptr;
}

// Checks the name against the generated table so an index typo cannot bind the wrong operator.
void register_op(const char* name, int index, OpFn fn) {
  const OpInfo* info = op_info(index);
  if (!info || std::strcmp(info->name, name) != 0) {
    std::fprintf(stderr, "veskarcore: operator %s is not at index %d\n", name, index);
    std::abort();
  }
  dispatch()[static_cast<size_t>(index)] = fn;
}

OpFn find_op(int index) noexcept {
  std::call_once(g_registered, [] {
    for (auto group : kGroups) group();
  });
  return index >= 0 && index < kOperatorCount ? dispatch()[static_cast<size_t>(index)] : nullptr;
}

}  // namespace vcore
