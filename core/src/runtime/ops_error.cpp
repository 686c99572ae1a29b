// ops_error.cpp: get_extended_error_info, which answers the most recent failed call of the calling
// thread: output 0 the operator name, 1 the extended error code, 2 the error text. All three are
// empty while the thread has seen no failed call.
#include "core_internal.h"

namespace vcore {
namespace {

unsigned op_get_extended_error_info(OpContext& ctx) {
  const LastError& e = last_error();
  if (!e.set) return kOk;
  VCTUPLE* name = ctx.output(0);
  VCTUPLE* code = ctx.output(1);
  VCTUPLE* text = ctx.output(2);
  if (!name || !code || !text) return kErrParamIndex;
  unsigned c = VctSetS(nullptr, name, 0, e.op.c_str(), 0);
  if (c == kOk) c = VctSetL(nullptr, code, 0, static_cast<Vlong>(e.code), 0);
  if (c == kOk) c = VctSetS(nullptr, text, 0, e.text.c_str(), 0);
  return c;
}

}  // namespace

void register_runtime_ops() {
  register_op(vop::kGetExtendedErrorInfo, op_get_extended_error_info);
}

}  // namespace vcore
