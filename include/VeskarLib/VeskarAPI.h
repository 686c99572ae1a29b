// VeskarAPI.h: the call layer between every operator wrapper and the core. A wrapper creates one
// procedure instance (PreCall), stores its inputs, prepares its outputs, runs the operator, loads the
// outputs and ends the instance; VCall and the VRun templates below carry that protocol for them,
// so every generated wrapper is a short flat list of Store/InitOutp/Load calls.
//
// Failure rule: a step whose core code is not 2 deletes the instance and throws VOperatorException
// (the deletion's code when that is not 2, else the step's). No step touches an instance after it was
// deleted, and an exception of any other kind leaving a wrapper ends the instance on the way out.
#ifndef VESKARLIB_VESKARAPI_H
#define VESKARLIB_VESKARAPI_H

#include <functional>

#include "VeskarLib/VDefs.h"
#include "VeskarLib/VException.h"

namespace VeskarLib {

class VDataBase;
class VDataArray;
class VHandleBaseArray;

class VLIB_API VeskarAPI {
 public:
  // ---- the frame of a call ----
  // Creates the instance for an operator index; throws VOperatorException when the core refuses.
  static void* PreCall(int procIndex);
  static void InitOutp(void* proc, int index);
  static void CallProcedure(void* proc);
  // Ends the instance with a code (wrappers pass 2); throws when the code or the deletion fails.
  static void PostCall(void* proc, unsigned int code);
  // Ends an instance that an exception left open (a no-op when the failure rule already deleted it).
  static void AbandonCall(void* proc) noexcept;
  // True while the instance was created on this thread and is not yet deleted.
  static bool IsOpen(void* proc) noexcept;

  // ---- inputs (iconic k from 1, control i from 0) ----
  static void Store(void* proc, int k, const VObjectBase& object);
  static void Store(void* proc, int k, long* key);
  static void Store(void* proc, int i, const VTuple& tuple);
  static void StoreEnc(void* proc, int i, const VTuple& tuple);
  static void Store(void* proc, int i, double value);
  static void Store(void* proc, int i, Vlong value);
  static void Store(void* proc, int i, void* value);
  static void Store(void* proc, int i, const char* text);
  static void Store(void* proc, int i, const VString& text);
  static void StoreEnc(void* proc, int i, const char* text);
  static void StoreEnc(void* proc, int i, const VString& text);
  static void Store(void* proc, int i, const wchar_t* text);
  static void Store(void* proc, int i, const VHandle& handle);
  // A value or array class as the tuple it converts to; the answered tuple is what the instance
  // refers to, so the caller keeps it until PostCall has returned.
  static VTuple StoreKA(void* proc, int i, const VDataBase& value);
  static VTuple StoreKA(void* proc, int i, const VHandleBaseArray& array);
  static VTuple StoreKA(void* proc, int i, const VDataArray& array);

  // ---- outputs ----
  static void Load(void* proc, int k, VObjectBase* object);
  static void Load(void* proc, int k, long** key);
  static void Load(void* proc, int i, Vlong* value);
  static void Load(void* proc, int i, double* value);
  static void Load(void* proc, int i, void** value);
  static void Load(void* proc, int i, VHandle* handle);
  // As Load into a handle, but an empty output is no failure: the target is left without a handle.
  // For the outputs that an operator leaves empty in the modes that do not ask for them.
  static void LoadIfAny(void* proc, int i, VHandle* handle);
  static void LoadEnc(void* proc, int i, VString* text);
  static void Load(void* proc, int i, VTuple* tuple);
  static void LoadEnc(void* proc, int i, VTuple* tuple);
  // The target is cleared and rebuilt from the output tuple (a null target drops the output). A tool
  // array is rebuilt all or nothing: a refused element leaves it with the elements it had.
  static void Load(void* proc, int i, VDataBase* value);
  static void Load(void* proc, int i, VHandleBaseArray* array);
  static void Load(void* proc, int i, VDataArray* array);

  // ---- transcoding of a core tuple that a caller holds ----
  static bool NeedsTranscodeToFromUtf8(const VCTUPLE* tuple);
  static void TranscodeToUtf8FromInterfaceEncoding(VCTUPLE* tuple);
  static void TranscodeFromUtf8ToInterfaceEncoding(VCTUPLE* tuple);

  // ---- object and handle primitives (throw VOperatorException named after the function) ----
  static long* CopyObject(long* key);
  static void ClearObject(long* key);
  static long* SelectObject(long* key, Vlong index);
  static _Vhandle* CopyHandle(_Vhandle* h);
  static void ClearHandle(_Vhandle* h);
  static Vlong AcquireExternalOwnership(_Vhandle* h);
  static void ReleaseExternalOwnership(_Vhandle* h);
  static Vlong HandleToVlong(_Vhandle* h);
  static bool HandleIsValid(_Vhandle* h);
  static const char* GetHandleSemType(_Vhandle* h);
  // Resolves the integer form of a handle through the core's table of live handles (new reference);
  // an integer that names no live handle throws.
  static _Vhandle* VlongToHandle(Vlong value);
  static bool IsLegacyHandleMode();

  // ---- class and type tests ----
  // The core's test_equal_obj of two borrowed keys (no reference is taken or released).
  static bool TestEqualObj(long* a, long* b);
  // Passes for the undefined key, an empty class tuple, a class beginning with "any" or with
  // expected; otherwise throws VException "AssertObjectClass".
  static void AssertObjectClass(long* key, const char* expected);
  // True when both name the same core handle (two empty handles are equal).
  static bool TestEqualHandle(_Vhandle* a, _Vhandle* b);
  // Passes for the null handle and a handle of exactly the semantic type expected; otherwise throws
  // VException "AssertHandleType".
  static void AssertHandleType(_Vhandle* h, const char* expected);
  // Passes when control output i holds at most one value; otherwise throws VException
  // "AssertSingleOutput" naming the operator and the count (a single-value member form refuses
  // several values rather than keeping the first and dropping the others).
  static void AssertSingleOutput(void* proc, int i);
  // As above, but the several values are not lost: the output is taken out of the instance and
  // handed to give_back (which puts them back where they came from) before the throw. A failing
  // give_back is named in the message of the same exception.
  static void AssertSingleOutput(void* proc, int i, const std::function<void(const VTuple&)>& give_back);

  // The code an error-code function answers for a caught exception: its own code, or
  // V_ERR_LIBRARY_FAILURE in place of 2. Runs React first; ends the instance if still open.
  static unsigned int FailCode(void* proc, VException& e);
};

// Interface string encoding: narrow strings at the interface are UTF-8 (true, the default) or the
// local 8-bit code set (false).
VLIB_API void SetVlibInterfaceStringEncodingIsUtf8(bool is_utf8);
VLIB_API bool IsVlibInterfaceStringEncodingUtf8();

// One operator call: creates the instance and, unless Finish ran, ends it when the scope is left
// by an exception.
class VCall {
 public:
  explicit VCall(int procIndex) : proc_(VeskarAPI::PreCall(procIndex)) {}
  // The call of a single-value form: `form` is the signature of the member's tuple form, then the
  // name of each control output of the operator in order, each after a zero byte, then an empty
  // name (a second zero byte) that ends the list; a load of one value from an empty output fails
  // with 7001 naming that output (or its number, past the list's end) and the tuple form.
  VLIB_API VCall(int procIndex, const char* form);
  ~VCall() {
    if (proc_) VeskarAPI::AbandonCall(proc_);
  }
  VCall(const VCall&) = delete;
  VCall& operator=(const VCall&) = delete;
  void* proc() const { return proc_; }
  // PostCall with 2; the instance is gone afterwards, whatever PostCall throws.
  void Finish() {
    void* p = proc_;
    proc_ = nullptr;
    VeskarAPI::PostCall(p, V_OK);
  }

 private:
  void* proc_;
};

// Throwing style: runs body(proc) between PreCall and PostCall; every exception passes.
template <class Body>
inline void VRun(int procIndex, Body&& body) {
  VCall call(procIndex);
  body(call.proc());
  call.Finish();
}

// A call whose answer is built only after the operator ran, so a failure before that builds nothing:
// prepare(p) stores the inputs and prepares the outputs, load(p, &answer) fills the answer.
template <class Result, class Prepare, class LoadAnswer>
inline Result VRunAnswer(int procIndex, Prepare&& prepare, LoadAnswer&& load) {
  VCall call(procIndex);
  void* p = call.proc();
  prepare(p);
  VeskarAPI::CallProcedure(p);
  Result answer;
  load(p, &answer);
  call.Finish();
  return answer;
}

// Error-code style: PreCall outside the handler (its failure passes as an exception); a VException
// of the steps is reacted to and answered as its code; other exceptions pass.
template <class Body>
inline unsigned int VRunCode(int procIndex, Body&& body) {
  VCall call(procIndex);
  void* proc = call.proc();
  try {
    body(proc);
    call.Finish();
    return V_OK;
  } catch (VException& e) {
    return VeskarAPI::FailCode(proc, e);
  }
}

}  // namespace VeskarLib

#endif  // VESKARLIB_VESKARAPI_H
