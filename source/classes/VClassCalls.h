// VClassCalls.h: the call shapes the hand-written class heads share (VImage, VRegion): an operator
// whose only output is iconic output 1, loaded into an object or answered as a new one, and an
// operator whose control outputs are all loaded and one of them answered. Every call runs in a
// VCall, so a failure of any step ends the instance.
#ifndef VESKARLIB_SOURCE_CLASSES_VCLASSCALLS_H
#define VESKARLIB_SOURCE_CLASSES_VCLASSCALLS_H

#include "VeskarLib/VObject.h"
#include "VeskarLib/VTuple.h"
#include "VeskarLib/VeskarAPI.h"

namespace VeskarLib {
namespace classcalls {

// Runs operator `index`, store(p) passing its inputs, and loads iconic output 1 into `into`.
template <class Stores>
void RunInto(int index, VObjectBase* into, Stores&& store) {
  VCall c(index);
  void* p = c.proc();
  store(p);
  VeskarAPI::InitOutp(p, 1);
  VeskarAPI::CallProcedure(p);
  VeskarAPI::Load(p, 1, into);
  c.Finish();
}

// Runs operator `index` on `object` as iconic input 1, store(p) passing the control inputs, and
// answers iconic output 1 as a new Result, constructed after the call just before its load.
template <class Result, class Stores>
Result RunOn(int index, const VObjectBase& object, Stores&& store) {
  VCall c(index);
  void* p = c.proc();
  VeskarAPI::Store(p, 1, object);
  store(p);
  VeskarAPI::InitOutp(p, 1);
  VeskarAPI::CallProcedure(p);
  Result res;
  VeskarAPI::Load(p, 1, static_cast<VObjectBase*>(&res));
  c.Finish();
  return res;
}

template <class Result>
Result RunOn(int index, const VObjectBase& object) {
  return RunOn<Result>(index, object, [](void*) {});
}

// Runs operator `index` on `object` as iconic input 1 with its N control outputs, every one loaded
// plainly in order, and answers output `which`; the others are dropped.
template <int N>
VTuple OutputOf(int index, const VObjectBase& object, int which) {
  VCall c(index);
  void* p = c.proc();
  VeskarAPI::Store(p, 1, object);
  for (int i = 0; i < N; ++i) VeskarAPI::InitOutp(p, i);
  VeskarAPI::CallProcedure(p);
  VTuple out[N];
  for (int i = 0; i < N; ++i) VeskarAPI::Load(p, i, &out[i]);
  c.Finish();
  return out[which];
}

}  // namespace classcalls
}  // namespace VeskarLib

#endif  // VESKARLIB_SOURCE_CLASSES_VCLASSCALLS_H
