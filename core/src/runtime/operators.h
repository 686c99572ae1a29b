// operators.h: the operators the core computes: the context an operator sees of its call and
// the registration of operators (defined in ops_registry.cpp, the context's members in
// op_context.cpp).
#ifndef VESKARCORE_SRC_RUNTIME_OPERATORS_H
#define VESKARCORE_SRC_RUNTIME_OPERATORS_H

#include <string>

#include "core_errors.h"
#include "op_table.h"
#include "tuple_record.h"
#include "veskarcore/veskarcore.h"

namespace vcore {

struct Instance;
// What an operator implementation sees of its call.
class OpContext {
 public:
  // slots and outputs are the instance's input slot table and output records; inputs and outputs
  // their counts for this operator (bounded by the tables).
  OpContext(Instance* inst, const OpInfo* info, VCTUPLE* const* slots, int inputs, VCTUPLE* outputs,
            int output_count)
      : inst_(inst), info_(info), slots_(slots), outputs_(outputs), inputs_(inputs), output_count_(output_count) {}
  const OpInfo& info() const { return *info_; }
  // Control input i (validated record) or an error code.
  unsigned input(int i, const VCTUPLE** t) const noexcept {
    *t = nullptr;
    if (i < 0 || i >= inputs_) return kErrParamIndex;
    const VCTUPLE* slot = slots_[i];
    if (!slot) return kErrInputNotSet;
    const unsigned c = tuple_check(slot);
    if (c != kOk) return c;
    *t = slot;
    return kOk;
  }
  // The empty record of control output i (null when out of range).
  VCTUPLE* output(int i) const noexcept { return i >= 0 && i < output_count_ ? &outputs_[i] : nullptr; }
  // The key of iconic input k (from 1; borrowed, may be null) or an error code.
  unsigned iconic_input(int k, long** key) const noexcept;
  // Makes key (one reference, adopted) iconic output k (from 1); an error code when k has no slot.
  unsigned set_iconic_output(int k, long* key) noexcept;
  // Fails with a code and a detail text for the extended error information.
  unsigned fail(unsigned code, std::string detail);
  const std::string& detail() const { return detail_; }

 private:
  Instance* inst_;
  const OpInfo* info_;
  VCTUPLE* const* slots_;
  VCTUPLE* outputs_;
  int inputs_;
  int output_count_;
  std::string detail_;
};
using OpFn = unsigned (*)(OpContext& ctx);
void register_op(int index, OpFn fn);
OpFn find_op(int index) noexcept;
// Registers every operator group, once (find_op does so on its first call).
void ensure_ops_registered() noexcept;

// Registration functions of the operators, one per folder of the core (called once, in
// ops_registry.cpp); each calls the registration functions of its files.
void register_runtime_ops();  // the extended error information (runtime/ops_error.cpp)
void register_tuple_ops();    // tuple operators (tuple/)
void register_iconic_ops();   // objects, images, regions, contours, morphology and shape (iconic/)
void register_tools_ops();    // dictionaries, messages, sync, files, items, sockets, records, operator
                              // information, system settings (tools/)
void register_math_ops();     // matrices, poses, quaternions, cameras, functions, scattered data (math/)
void register_window_ops();   // off-screen graphics windows (window/)
void register_model3d_ops();  // 3D object models and scenes (model3d/)

}  // namespace vcore

#endif  // VESKARCORE_SRC_RUNTIME_OPERATORS_H
