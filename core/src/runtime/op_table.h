// op_table.h: the table of operators generated from the registry: each operator's name and
// parameter counts and which of its inputs and outputs are encoded (defined in ops_registry.cpp).
#ifndef VESKARCORE_SRC_RUNTIME_OP_TABLE_H
#define VESKARCORE_SRC_RUNTIME_OP_TABLE_H

#include "operator_ids.h"

namespace vcore {

struct OpInfo {
  const char* name;
  int iconic_in;
  int iconic_out;
  int control_in;
  int control_out;
  unsigned store_enc_mask;
  unsigned load_enc_mask;
};
using vop::kOperatorCount;
// The entry of an operator index, or null when the index is out of range.
const OpInfo* op_info(int index);

}  // namespace vcore

#endif  // VESKARCORE_SRC_RUNTIME_OP_TABLE_H
