// steps.h: short constructors for the recorded steps of a call, so that expected protocols read as
// one line per operator, and a helper that records one call.
#ifndef VESKARLIB_TESTS_STEPS_H
#define VESKARLIB_TESTS_STEPS_H

#include <vector>

#include "veskarcore/veskarcore_testctl.h"
#include "../support/record_steps.h"

namespace steps {

using vcore_test::Step;

inline Step Create(int index) { return {Step::Create, index}; }
inline Step StoreIconic(int k) { return {Step::StoreIconic, k}; }
inline Step Store(int i) { return {Step::StoreTuple, i}; }
inline Step StoreEnc(int i) { return {Step::StoreEnc, i, 1}; }  // detail 1: UTF-8 interface
inline Step Init(int index) { return {Step::InitOutp, index}; }
inline Step Call() { return {Step::Call}; }
inline Step LoadIconic(int k) { return {Step::LoadIconic, k}; }
inline Step Load(int i) { return {Step::LoadTuple, i}; }
inline Step LoadEnc(int i) { return {Step::LoadEnc, i}; }
inline Step Delete(unsigned code = 2, unsigned pending = 0) {
  return {Step::Delete, 0, static_cast<int>(code), pending};
}

using veskar_test::Record;

}  // namespace steps

#endif  // VESKARLIB_TESTS_STEPS_H
