// VScriptThread.h: support for procedures exported from the scripting environment and run in
// parallel. A VScriptThread carries one run of a procedure: copies of its inputs and bindings to the
// caller's output variables; the core runs the procedure in a core thread (ParStart) or the caller
// runs it at once (CallProc). Outputs are written only under the core's variable locks.
//
//   VScriptThreadContext context;
//   VScriptThread* t = new VScriptThread(context, (const void*)&Proc, 1, 1);
//   t->SetInputCtrlParamTuple(0, VTuple(Vlong(5)));
//   t->BindOutputCtrlParamTuple(0, true, &result);   // a global variable
//   VTuple id;  t->ParStart(&id);  VScriptThread::ParJoin(id);  delete t;
//
// Inside Proc(VScriptThread* t): t->GetInputCtrlParamTuple(0), t->StoreOutputCtrlParamTuple(0, v).
#ifndef VESKARLIB_VSCRIPTTHREAD_H
#define VESKARLIB_VSCRIPTTHREAD_H

#include <vector>

#include "VeskarLib/VObject.h"
#include "VeskarLib/VTuple.h"
#include "VeskarLib/VVector.h"

namespace VeskarLib {

// One core thread context; destroying it frees the context (and joins threads never joined).
class VLIB_API VScriptThreadContext {
 public:
  VScriptThreadContext();
  // Reports a failing release by VException unless another exception is already leaving the scope.
  ~VScriptThreadContext() noexcept(false);
  VScriptThreadContext(const VScriptThreadContext&) = delete;
  VScriptThreadContext& operator=(const VScriptThreadContext&) = delete;
  void* GetHandle() const { return handle_; }

 private:
  void* handle_;
};

// An input parameter: a copy of one value. The accessors of the other kinds throw VException
// "Unexpected parameter type in exported parallelization code".
class VLIB_API VScriptInputParam {
 public:
  virtual ~VScriptInputParam();
  virtual const VObject& GetIconicParamObject() const;
  virtual const VObjectVector& GetIconicParamVector() const;
  virtual const VTuple& GetCtrlParamTuple() const;
  virtual const VTupleVector& GetCtrlParamVector() const;

 protected:
  VScriptInputParam() = default;
};

class VLIB_API VScriptInputParamObject : public VScriptInputParam {
 public:
  explicit VScriptInputParamObject(const VObject& value) : value_(value) {}
  ~VScriptInputParamObject() override;
  const VObject& GetIconicParamObject() const override { return value_; }

 private:
  VObject value_;
};

class VLIB_API VScriptInputParamObjectVector : public VScriptInputParam {
 public:
  explicit VScriptInputParamObjectVector(const VObjectVector& value) : value_(value) {}
  ~VScriptInputParamObjectVector() override;
  const VObjectVector& GetIconicParamVector() const override { return value_; }

 private:
  VObjectVector value_;
};

class VLIB_API VScriptInputParamTuple : public VScriptInputParam {
 public:
  explicit VScriptInputParamTuple(const VTuple& value) : value_(value) {}
  ~VScriptInputParamTuple() override;
  const VTuple& GetCtrlParamTuple() const override { return value_; }

 private:
  VTuple value_;
};

class VLIB_API VScriptInputParamTupleVector : public VScriptInputParam {
 public:
  explicit VScriptInputParamTupleVector(const VTupleVector& value) : value_(value) {}
  ~VScriptInputParamTupleVector() override;
  const VTupleVector& GetCtrlParamVector() const override { return value_; }

 private:
  VTupleVector value_;
};

// An output parameter: a binding to the caller's variable (borrowed, never owned) and whether that
// variable is global. The store operations of the other kinds throw as the input accessors do.
class VLIB_API VScriptOutputParam {
 public:
  virtual ~VScriptOutputParam();
  virtual void StoreIconicParamObject(const VObject& value);
  virtual void StoreIconicParamVector(const VObjectVector& value);
  virtual void StoreCtrlParamTuple(const VTuple& value);
  virtual void StoreCtrlParamVector(const VTupleVector& value);
  bool IsGlobal() const { return global_; }

 protected:
  explicit VScriptOutputParam(bool global) : global_(global) {}

 private:
  bool global_;
};

class VLIB_API VScriptOutputParamObject : public VScriptOutputParam {
 public:
  VScriptOutputParamObject(bool global, VObject* target) : VScriptOutputParam(global), target_(target) {}
  void StoreIconicParamObject(const VObject& value) override;

 private:
  VObject* target_;
};

class VLIB_API VScriptOutputParamTuple : public VScriptOutputParam {
 public:
  VScriptOutputParamTuple(bool global, VTuple* target) : VScriptOutputParam(global), target_(target) {}
  void StoreCtrlParamTuple(const VTuple& value) override;

 private:
  VTuple* target_;
};

// A binding to an element of a nested vector: the index path descends from the target (creating
// missing children) before the value is assigned; an empty path reaches the target itself.
class VLIB_API VScriptOutputParamVector : public VScriptOutputParam {
 public:
  VScriptOutputParamVector(bool global, VVector* target, const VTuple& index)
      : VScriptOutputParam(global), target_(target), index_(index) {}
  ~VScriptOutputParamVector() override;
  void StoreIconicParamObject(const VObject& value) override;
  void StoreIconicParamVector(const VObjectVector& value) override;
  void StoreCtrlParamTuple(const VTuple& value) override;
  void StoreCtrlParamVector(const VTupleVector& value) override;

 private:
  VObjectVector* ObjectTarget() const;
  VTupleVector* TupleTarget() const;
  VVector* target_;
  VTuple index_;
};

class VLIB_API VScriptThread {
 public:
  // A core thread in the context for a procedure taking this object (void (*)(VScriptThread*)),
  // with inputCount input and outputCount output slots, all empty.
  VScriptThread(const VScriptThreadContext& context, const void* procedure, Vlong inputCount,
                Vlong outputCount);
  // Deletes the parameter objects; never throws.
  ~VScriptThread();
  VScriptThread(const VScriptThread&) = delete;
  VScriptThread& operator=(const VScriptThread&) = delete;

  // Hands this object to a new core thread that runs the procedure.
  void Start();
  // As Start, with the direct-call flag cleared; *threadId receives the thread's id.
  void ParStart(VTuple* threadId);
  // Waits for each thread of the ids in order; stops at the first failing join.
  static void ParJoin(const VTuple& threadIds);
  // Runs the procedure at once in the calling thread.
  void CallProc();
  bool IsDirectCall() const { return direct_call_; }
  // Ends the procedure's thread (called by the procedure).
  void Exit();

  // Slot indices outside 0 .. count - 1 throw VException "Parameter index out of range"; setting or
  // binding a slot again replaces (and deletes) its earlier parameter object.
  void SetInputIconicParamObject(Vlong i, const VObject& value);
  void SetInputIconicParamVector(Vlong i, const VObjectVector& value);
  void SetInputCtrlParamTuple(Vlong i, const VTuple& value);
  void SetInputCtrlParamVector(Vlong i, const VTupleVector& value);
  // A slot never set throws as an input of the wrong kind does.
  const VObject& GetInputIconicParamObject(Vlong i) const;
  const VObjectVector& GetInputIconicParamVector(Vlong i) const;
  const VTuple& GetInputCtrlParamTuple(Vlong i) const;
  const VTupleVector& GetInputCtrlParamVector(Vlong i) const;

  void BindOutputIconicParamObject(Vlong i, bool global, VObject* target);
  void BindOutputIconicParamVector(Vlong i, bool global, VObjectVector* target, VTuple index);
  void BindOutputCtrlParamTuple(Vlong i, bool global, VTuple* target);
  void BindOutputCtrlParamVector(Vlong i, bool global, VTupleVector* target, VTuple index);
  // Stores through output i under the core's lock of its variable: always for a global variable,
  // for a local one only when the core's use count is 2 or more.
  void StoreOutputIconicParamObject(Vlong i, const VObject& value);
  void StoreOutputIconicParamVector(Vlong i, const VObjectVector& value);
  void StoreOutputCtrlParamTuple(Vlong i, const VTuple& value);
  void StoreOutputCtrlParamVector(Vlong i, const VTupleVector& value);

 private:
  const VScriptInputParam& Input(Vlong i) const;
  void SetInput(Vlong i, VScriptInputParam* param);
  void SetOutput(Vlong i, VScriptOutputParam* param);
  template <class Store>
  void StoreOutput(Vlong i, Store&& store);

  void* thread_;
  const void* procedure_;
  bool direct_call_;
  Vlong input_count_;
  Vlong output_count_;
  std::vector<VScriptInputParam*> inputs_;
  std::vector<VScriptOutputParam*> outputs_;
};

}  // namespace VeskarLib

#endif  // VESKARLIB_VSCRIPTTHREAD_H
