// steps.h: the one vocabulary of the recorded steps of a call, named after the step kinds of the
// recording core, so that expected protocols read as one line per operator, and the recorder.
#ifndef VESKARLIB_TESTS_STEPS_H
#define VESKARLIB_TESTS_STEPS_H

#include <vector>

#include "veskarcore/veskarcore.h"
#include "veskarcore/veskarcore_testctl.h"
#include "record_steps.h"

namespace steps {

using vcore_test::Step;

inline Step Create(int index) { return {Step::Create, index}; }
inline Step StoreIconic(int k) { return {Step::StoreIconic, k}; }
inline Step StoreTuple(int i) { return {Step::StoreTuple, i}; }
// flag 1: the interface encoding is UTF-8 (the default of every test), 0: Latin-1 and the like.
inline Step StoreEnc(int i, int flag = 1) { return {Step::StoreEnc, i, flag}; }
inline Step StoreWide(int i) { return {Step::StoreWide, i}; }
// type: the value type of the one value (V_TYPE_LONG, V_TYPE_DOUBLE, V_TYPE_STRING, V_TYPE_HANDLE).
inline Step StoreSingle(int i, int type) { return {Step::StoreSingle, i, type}; }
inline Step InitOutp(int index) { return {Step::InitOutp, index}; }
inline Step Call() { return {Step::Call}; }
inline Step LoadIconic(int k) { return {Step::LoadIconic, k}; }
inline Step LoadTuple(int i) { return {Step::LoadTuple, i}; }
inline Step LoadEnc(int i) { return {Step::LoadEnc, i}; }
inline Step LoadSingle(int i) { return {Step::LoadSingle, i}; }
inline Step LoadString(int i) { return {Step::LoadString, i}; }
// code: what the library passes to the delete (2: success); pending: outputs still pending.
inline Step Delete(int code = 2, unsigned pending = 0) { return {Step::Delete, 0, code, pending}; }

using veskar_test::Record;

}  // namespace steps

#endif  // VESKARLIB_TESTS_STEPS_H
