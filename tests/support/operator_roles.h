// operator_roles.h: operators that tests name by the part they play in a call, not by what they
// compute: the one the call layer runs after a failed operator, and one of a plain shape.
#ifndef VESKAR_TESTS_SUPPORT_OPERATOR_ROLES_H
#define VESKAR_TESTS_SUPPORT_OPERATOR_ROLES_H

#include "operator_ids.h"

namespace veskar_test {

// get_extended_error_info, which the call layer runs to capture the detail of a failure.
constexpr int kExtendedErrorInfo = vop::kGetExtendedErrorInfo;

// An operator without inputs and with three control outputs (get_extended_error_info again).
constexpr int kThreeOutputs = vop::kGetExtendedErrorInfo;

}  // namespace veskar_test

#endif  // VESKAR_TESTS_SUPPORT_OPERATOR_ROLES_H
