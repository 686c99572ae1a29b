// op_context.cpp: the members of an operator's context that reach into its instance (the iconic
// inputs and outputs) and keep its failure's detail (operators.h).
#include <string>
#include <utility>

#include "core_errors.h"
#include "handles.h"
#include "operators.h"
#include "proc_records.h"

namespace vcore {

unsigned OpContext::iconic_input(int k, long** key) const noexcept {
  *key = nullptr;
  if (k < 1 || k > iconic_inputs(inst_)) return kErrParamIndex;
  *key = inst_->iconic_in[k];
  return kOk;
}

unsigned OpContext::set_iconic_output(int k, long* key) noexcept {
  if (k < 1 || k > info_->iconic_out) {
    if (key) key_release(key);
    return kErrParamIndex;
  }
  if (inst_->key_vars[k]) key_release(inst_->key_vars[k]);
  inst_->key_vars[k] = key;
  return kOk;
}

unsigned OpContext::fail(unsigned code, std::string detail) {
  detail_ = std::move(detail);
  return code;
}

}  // namespace vcore
