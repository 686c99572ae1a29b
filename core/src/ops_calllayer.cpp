// ops_calllayer.cpp: registration of the operators the call layer's classes need beyond the other
// groups (the matrix tool behind get_full_matrix).
#include "core_internal.h"

namespace vcore {

void register_calllayer_ops() {}

}  // namespace vcore
