// ops_tool.cpp: registration of this operator group (its operators are added here as they are built).
#include "core_internal.h"

namespace vcore {

void register_tool_ops() {}

}  // namespace vcore
