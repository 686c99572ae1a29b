// ops_tuple_family.cpp: registration of this operator group (its operators are added here as they are built).
#include "core_internal.h"

namespace vcore {

void register_tuple_family_ops() {}

}  // namespace vcore
