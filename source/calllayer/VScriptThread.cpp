// VScriptThread.cpp: runs of exported procedures in core threads, their parameter objects and the
// scope lock under which an output is stored. The library takes no lock of its own: every write to a
// bound variable happens under the core's global or local variable lock.
#include "VeskarLib/VScriptThread.h"

#include <cstring>
#include <exception>
#include <memory>

#include "VeskarLib/VException.h"
#include "internal/OutOfMemory.h"

namespace VeskarLib {

namespace {

// The code of an exception without a valid code.
constexpr unsigned kNoValidCode = 4294967295u;

[[noreturn]] void ThrowUnexpectedType() {
  VException::Throw("", "Unexpected parameter type in exported parallelization code", kNoValidCode);
}

void Check(const char* name, unsigned code) {
  if (code != V_MSG_OK) VException::Throw(name, code);
}

using Procedure = void (*)(VScriptThread*);

// Holds the lock of one output's variable for the scope of a store. Its release reports a failure
// unless the scope is left by another exception, which then goes on.
class VScriptParamGuard {
 public:
  VScriptParamGuard(void* thread, bool global)
      : thread_(thread), global_(global), use_count_(0), exceptions_(std::uncaught_exceptions()) {
    Check("VeskarLib::VScriptParamGuard::VScriptParamGuard",
          global_ ? VXThreadLockGlobalVar(thread_) : VXThreadLockLocalVar(thread_, &use_count_));
  }
  ~VScriptParamGuard() noexcept(false) {
    unsigned code = global_ ? VXThreadUnlockGlobalVar(thread_) : VXThreadUnlockLocalVar(thread_);
    if (code != V_MSG_OK && std::uncaught_exceptions() == exceptions_)
      VException::Throw("VeskarLib::VScriptParamGuard::~VScriptParamGuard", code);
  }
  VScriptParamGuard(const VScriptParamGuard&) = delete;
  VScriptParamGuard& operator=(const VScriptParamGuard&) = delete;
  Vlong UseCount() const { return use_count_; }

 private:
  void* thread_;
  bool global_;
  Vlong use_count_;
  int exceptions_;
};

// Descends the index path from a vector, creating missing children.
template <class V>
V& Descend(V& root, const VTuple& path) {
  V* v = &root;
  const VCTUPLE* rec = &path.GetVctupleRef();
  for (Vlong k = 0; k < rec->length; ++k) {
    int err = V_MSG_OK;
    Vlong index = VctGetL(rec, k, &err);
    if (err != V_MSG_OK) VTupleAccessException::Throw("Illegal operation on tuple");
    v = &(*v)[index];
  }
  return *v;
}

}  // namespace

// ---- context ----

VScriptThreadContext::VScriptThreadContext() : handle_(nullptr) {
  Check("VeskarLib::VScriptThreadContext::VScriptThreadContext", VXCreateVThreadContext(&handle_));
}

VScriptThreadContext::~VScriptThreadContext() noexcept(false) {
  unsigned code = VXClearVThreadContext(handle_);
  if (code != V_MSG_OK && std::uncaught_exceptions() == 0)
    VException::Throw("VeskarLib::VScriptThreadContext::~VScriptThreadContext", code);
}

// ---- parameters ----

VScriptInputParam::~VScriptInputParam() = default;
const VObject& VScriptInputParam::GetIconicParamObject() const { ThrowUnexpectedType(); }
const VObjectVector& VScriptInputParam::GetIconicParamVector() const { ThrowUnexpectedType(); }
const VTuple& VScriptInputParam::GetCtrlParamTuple() const { ThrowUnexpectedType(); }
const VTupleVector& VScriptInputParam::GetCtrlParamVector() const { ThrowUnexpectedType(); }
VScriptInputParamObject::~VScriptInputParamObject() = default;
VScriptInputParamObjectVector::~VScriptInputParamObjectVector() = default;
VScriptInputParamTuple::~VScriptInputParamTuple() = default;
VScriptInputParamTupleVector::~VScriptInputParamTupleVector() = default;

VScriptOutputParam::~VScriptOutputParam() = default;
void VScriptOutputParam::StoreIconicParamObject(const VObject&) { ThrowUnexpectedType(); }
void VScriptOutputParam::StoreIconicParamVector(const VObjectVector&) { ThrowUnexpectedType(); }
void VScriptOutputParam::StoreCtrlParamTuple(const VTuple&) { ThrowUnexpectedType(); }
void VScriptOutputParam::StoreCtrlParamVector(const VTupleVector&) { ThrowUnexpectedType(); }

void VScriptOutputParamObject::StoreIconicParamObject(const VObject& value) { *target_ = value; }
void VScriptOutputParamTuple::StoreCtrlParamTuple(const VTuple& value) { *target_ = value; }

VScriptOutputParamVector::~VScriptOutputParamVector() = default;

VObjectVector* VScriptOutputParamVector::ObjectTarget() const {
  auto* v = dynamic_cast<VObjectVector*>(target_);
  if (!v) ThrowUnexpectedType();  // nothing is written
  return v;
}

VTupleVector* VScriptOutputParamVector::TupleTarget() const {
  auto* v = dynamic_cast<VTupleVector*>(target_);
  if (!v) ThrowUnexpectedType();
  return v;
}

void VScriptOutputParamVector::StoreIconicParamObject(const VObject& value) {
  Descend(*ObjectTarget(), index_).O() = value;
}
void VScriptOutputParamVector::StoreIconicParamVector(const VObjectVector& value) {
  Descend(*ObjectTarget(), index_) = value;
}
void VScriptOutputParamVector::StoreCtrlParamTuple(const VTuple& value) { Descend(*TupleTarget(), index_).T() = value; }
void VScriptOutputParamVector::StoreCtrlParamVector(const VTupleVector& value) {
  Descend(*TupleTarget(), index_) = value;
}

// ---- thread ----

VScriptThread::VScriptThread(const VScriptThreadContext& context, const void* procedure, Vlong inputCount,
                             Vlong outputCount)
    : thread_(nullptr),
      procedure_(procedure),
      direct_call_(false),
      input_count_(inputCount < 0 ? 0 : inputCount),
      output_count_(outputCount < 0 ? 0 : outputCount) {
  Check("VeskarLib::VScriptThread::VScriptThread", VXCreateVThread(context.GetHandle(), &thread_));
  try {
    inputs_.assign(static_cast<size_t>(input_count_), nullptr);
    outputs_.assign(static_cast<size_t>(output_count_), nullptr);
  } catch (const std::bad_alloc&) {
    internal::OutOfMemory();
  }
}

VScriptThread::~VScriptThread() {
  for (VScriptInputParam* p : inputs_) delete p;
  for (VScriptOutputParam* p : outputs_) delete p;
}

void VScriptThread::Start() {
  Vlong id = 0;
  Check("VeskarLib::VScriptThread::Start", VXStartVThread(thread_, procedure_, this, &id));
}

void VScriptThread::ParStart(VTuple* threadId) {
  if (!threadId) VException::Throw("VeskarLib::VScriptThread::ParStart", "Null thread id output", 2);
  direct_call_ = false;
  Vlong id = 0;
  Check("VeskarLib::VScriptThread::ParStart", VXStartVThread(thread_, procedure_, this, &id));
  *threadId = VTuple(id);
}

void VScriptThread::ParJoin(const VTuple& threadIds) {
  const VCTUPLE* rec = &threadIds.GetVctupleRef();
  for (Vlong k = 0; k < rec->length; ++k) {
    int err = V_MSG_OK;
    Vlong id = VctGetL(rec, k, &err);
    if (err != V_MSG_OK) VTupleAccessException::Throw("Illegal operation on tuple");
    Check("VeskarLib::VScriptThread::ParJoin", VXJoinVThread(id));
  }
}

void VScriptThread::CallProc() {
  direct_call_ = true;
  Check("VeskarLib::VScriptThread::CallProc", VXPrepareDirectCall(thread_));
  if (!procedure_) VException::Throw("VeskarLib::VScriptThread::CallProc", "No procedure", 2);
  Procedure fn;
  static_assert(sizeof fn == sizeof procedure_, "procedure pointers fit a data pointer");
  std::memcpy(&fn, &procedure_, sizeof fn);
  fn(this);
}

void VScriptThread::Exit() { Check("VeskarLib::VScriptThread::Exit", VXExitVThread(thread_)); }

// ---- slots ----

namespace {

void CheckSlot(Vlong i, Vlong count) {
  if (i < 0 || i >= count) VException::Throw("VeskarLib::VScriptThread", "Parameter index out of range", 2);
}

}  // namespace

void VScriptThread::SetInput(Vlong i, VScriptInputParam* param) {
  std::unique_ptr<VScriptInputParam> fresh(param);
  CheckSlot(i, input_count_);
  delete inputs_[static_cast<size_t>(i)];
  inputs_[static_cast<size_t>(i)] = fresh.release();
}

void VScriptThread::SetOutput(Vlong i, VScriptOutputParam* param) {
  std::unique_ptr<VScriptOutputParam> fresh(param);
  CheckSlot(i, output_count_);
  delete outputs_[static_cast<size_t>(i)];
  outputs_[static_cast<size_t>(i)] = fresh.release();
}

const VScriptInputParam& VScriptThread::Input(Vlong i) const {
  CheckSlot(i, input_count_);
  const VScriptInputParam* p = inputs_[static_cast<size_t>(i)];
  if (!p) ThrowUnexpectedType();
  return *p;
}

void VScriptThread::SetInputIconicParamObject(Vlong i, const VObject& value) {
  CheckSlot(i, input_count_);
  SetInput(i, new VScriptInputParamObject(value));
}
void VScriptThread::SetInputIconicParamVector(Vlong i, const VObjectVector& value) {
  CheckSlot(i, input_count_);
  SetInput(i, new VScriptInputParamObjectVector(value));
}
void VScriptThread::SetInputCtrlParamTuple(Vlong i, const VTuple& value) {
  CheckSlot(i, input_count_);
  SetInput(i, new VScriptInputParamTuple(value));
}
void VScriptThread::SetInputCtrlParamVector(Vlong i, const VTupleVector& value) {
  CheckSlot(i, input_count_);
  SetInput(i, new VScriptInputParamTupleVector(value));
}

const VObject& VScriptThread::GetInputIconicParamObject(Vlong i) const { return Input(i).GetIconicParamObject(); }
const VObjectVector& VScriptThread::GetInputIconicParamVector(Vlong i) const {
  return Input(i).GetIconicParamVector();
}
const VTuple& VScriptThread::GetInputCtrlParamTuple(Vlong i) const { return Input(i).GetCtrlParamTuple(); }
const VTupleVector& VScriptThread::GetInputCtrlParamVector(Vlong i) const { return Input(i).GetCtrlParamVector(); }

void VScriptThread::BindOutputIconicParamObject(Vlong i, bool global, VObject* target) {
  CheckSlot(i, output_count_);
  SetOutput(i, new VScriptOutputParamObject(global, target));
}
void VScriptThread::BindOutputIconicParamVector(Vlong i, bool global, VObjectVector* target, VTuple index) {
  CheckSlot(i, output_count_);
  SetOutput(i, new VScriptOutputParamVector(global, target, index));
}
void VScriptThread::BindOutputCtrlParamTuple(Vlong i, bool global, VTuple* target) {
  CheckSlot(i, output_count_);
  SetOutput(i, new VScriptOutputParamTuple(global, target));
}
void VScriptThread::BindOutputCtrlParamVector(Vlong i, bool global, VTupleVector* target, VTuple index) {
  CheckSlot(i, output_count_);
  SetOutput(i, new VScriptOutputParamVector(global, target, index));
}

template <class Store>
void VScriptThread::StoreOutput(Vlong i, Store&& store) {
  CheckSlot(i, output_count_);
  VScriptOutputParam* out = outputs_[static_cast<size_t>(i)];
  if (!out) ThrowUnexpectedType();
  VScriptParamGuard guard(thread_, out->IsGlobal());
  // A local variable that only one user holds is not written.
  if (out->IsGlobal() || guard.UseCount() >= 2) store(*out);
}

void VScriptThread::StoreOutputIconicParamObject(Vlong i, const VObject& value) {
  StoreOutput(i, [&](VScriptOutputParam& out) { out.StoreIconicParamObject(value); });
}
void VScriptThread::StoreOutputIconicParamVector(Vlong i, const VObjectVector& value) {
  StoreOutput(i, [&](VScriptOutputParam& out) { out.StoreIconicParamVector(value); });
}
void VScriptThread::StoreOutputCtrlParamTuple(Vlong i, const VTuple& value) {
  StoreOutput(i, [&](VScriptOutputParam& out) { out.StoreCtrlParamTuple(value); });
}
void VScriptThread::StoreOutputCtrlParamVector(Vlong i, const VTupleVector& value) {
  StoreOutput(i, [&](VScriptOutputParam& out) { out.StoreCtrlParamVector(value); });
}

}  // namespace VeskarLib
