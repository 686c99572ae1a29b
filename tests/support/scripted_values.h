// scripted_values.h: the values of scripted operator outputs that many tables share.
#ifndef VESKARLIB_TESTS_SCRIPTED_VALUES_H
#define VESKARLIB_TESTS_SCRIPTED_VALUES_H

#include <cstddef>
#include <vector>

#include "veskarcore/veskarcore_testctl.h"

namespace veskar_test {

// n reals of the same value: the output of an operator that answers a data value (a matrix, a pose,
// camera parameters) of that size.
inline std::vector<vcore_test::Value> ScriptedReals(int n, double value = 1.5) {
  return std::vector<vcore_test::Value>(static_cast<std::size_t>(n), vcore_test::Value::D(value));
}

// n integers of the same value: the output of an operator that answers n integers (sizes, counts,
// flags).
inline std::vector<vcore_test::Value> ScriptedLongs(int n, Vlong value = 1) {
  return std::vector<vcore_test::Value>(static_cast<std::size_t>(n), vcore_test::Value::L(value));
}

}  // namespace veskar_test

#endif  // VESKARLIB_TESTS_SCRIPTED_VALUES_H
