// core_errors.h: the stand-in core's error codes as named constants.
//
// The core answers 2 (kOk) for success. Its own failure codes lie in 9001..9099, clear of the
// codes the library raises itself (7001, 7403, 9400..9499) and of the range 30000 and above. The
// codes, their names and their short texts have one home, registry/errors.tsv: the build writes
// the enum's members (core_error_codes.inc) and the texts of errors.cpp from it.
#ifndef VESKARCORE_SRC_CORE_ERRORS_H
#define VESKARCORE_SRC_CORE_ERRORS_H

namespace vcore {

enum : unsigned {
#include "core_error_codes.inc"
};

}  // namespace vcore

#endif  // VESKARCORE_SRC_CORE_ERRORS_H
