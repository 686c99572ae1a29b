// ops_error.cpp: get_extended_error_info, which answers the most recent failed call of the calling
// thread: output 0 the operator name, 1 the extended error code, 2 the error text. All three are
// empty while the thread has seen no failed call.
#include "args.h"
#include "errors.h"
#include "operators.h"

namespace vcore {
namespace {

unsigned op_get_extended_error_info(OpContext& ctx) {
  const LastError& e = last_error();
  if (!e.set) return kOk;
  // Copies first: writing the outputs may itself fail and record a new failure.
  const std::string op = e.op, text = e.text;
  const Vlong code = static_cast<Vlong>(e.code);
  unsigned c = args::out_string(ctx, 0, op);
  if (c == kOk) c = args::out_long(ctx, 1, code);
  if (c == kOk) c = args::out_string(ctx, 2, text);
  return c;
}

}  // namespace

void register_runtime_ops() {
  register_op(vop::kGetExtendedErrorInfo, op_get_extended_error_info);
}

}  // namespace vcore
