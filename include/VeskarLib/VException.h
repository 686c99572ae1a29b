// VException.h: the exception classes of the library. VOperatorException reports a failing core
// operator or primitive, VTupleAccessException and VVectorAccessException wrong types and indices,
// VUserException the application's own errors. The lower-case global functions of VOperators.h
// (`tuple_add`, ...) answer the code of a VException that the call's steps raise, after React()
// (9400 for one that carries 2); their CamelCase twins and the classes' members let it pass.
//
// VException has no base class and no what(): catch (const std::exception&) does not catch it, and
// one that nothing catches ends the process through std::terminate without its message, from main
// as from a std::thread. Catch VException in main and at the top of every thread's function (or
// hand it on with std::current_exception(), which keeps its class).
//
//   try { TupleSelect(t, VTuple(9), &r); }
//   catch (const VOperatorException& e) {
//     std::puts(e.ErrorMessage().Text());                  // the core's text for the code
//     std::puts(e.CapturedExtendedErrorMessage().Text());  // "tuple_select: index 9 outside 0..3"
//   }
#ifndef VESKARLIB_VEXCEPTION_H
#define VESKARLIB_VEXCEPTION_H

#include "VeskarLib/VString.h"
#include "VeskarLib/VTuple.h"

namespace VeskarLib {

class VLIB_API VException {
 public:
  // A handler installed by InstallVHandler receives exceptions that React() reacts to.
  typedef void (*VHandlerFunc)(const VException&);

  // proc and the core's message for code.
  VException(const char* proc, unsigned int code);
  VException(const char* proc, const char* message, unsigned int code);
  // Rebuilds an exception from its tuple form (see ToVTuple); what cannot be read stays empty, and a
  // missing integer code becomes 4294967295. Never throws for the tuple's content.
  explicit VException(const VTuple& tuple);
  VException(const VException& other);
  virtual ~VException();
  VException& operator=(const VException& other);

  const VString& ProcName() const { return proc_name_; }
  const VString& ErrorMessage() const { return message_; }
  const VString& ErrorText() const { return message_; }
  unsigned int ErrorCode() const { return code_; }
  unsigned int ErrorNumber() const { return code_; }
  const VTuple& UserData() const { return user_data_; }

  // Throws a copy of this object as its own class.
  virtual void ThrowInstance() const;

  // The tuple form: (code, -1, "", procedure, message, user data...) for codes below 30000, else
  // (code, user data...). The code is written as its unsigned value.
  void ToVTuple(VTuple* tuple) const;
  // Appends, for each name in order, the named part of a tuple form to *value (cleared first):
  // "error_code", "line", "file", "operator", "error_msg"/"error_message", "user_data" (alone), and
  // seven names answered by "" ("add_error_code", "add_error_msg", "add_error_message",
  // "proc_line", "program_line", "call_stack_depth", "procedure"). A name that is not a string or not
  // known throws VException "void VTuple::GetExceptionData()".
  static void GetExceptionData(const VTuple& exception, const VTuple& name, VTuple* value);

  // Throw a VException (also for code 2).
  [[noreturn]] static void Throw(const char* proc, const char* message, unsigned int code);
  [[noreturn]] static void Throw(const char* proc, unsigned int code);

  // Reacts to the failure of the call proc when the core's reaction setting of that call is set:
  // hands this exception to the installed handler, or prints the report and ends the process with 1.
  void React(void* proc);
  // Prints the report "VESKAR exception ..." through the core.
  void PrintException() const;
  // Installs a handler (null removes it) and answers the previous one.
  static VHandlerFunc InstallVHandler(VHandlerFunc handler);

  // The process-wide handler hook; read and exchanged atomically.
  static VHandlerFunc handler;

 protected:
  VException();
  // Fills the fields by InitException: proc and the core's message for code.
  void InitFromCode(const char* proc, unsigned int code);

 private:
  // Fills the four fields; a memory shortage while one is copied leaves that one empty, so the
  // exception is always completed. Every constructor but the one from a tuple builds by it.
  void InitException(VString proc, VString message, unsigned int code, const VTuple& userData);
  // Members that wrap a core primitive rename their exception (the call layer's own access, which
  // is not part of this interface).
  friend struct VOperatorExceptionAccess;
  VString proc_name_;
  VString message_;
  unsigned int code_;
  VTuple user_data_;
};

class VLIB_API VOperatorException : public VException {
 public:
  // The name of the instance's operator and the core's message for code.
  VOperatorException(void* proc, unsigned int code);
  VOperatorException(int procIndex, unsigned int code);
  VOperatorException(const char* name, unsigned int code);
  VOperatorException(const VOperatorException& other);
  ~VOperatorException() override;
  VOperatorException& operator=(const VOperatorException& other);
  void ThrowInstance() const override;

  // The core's extended error code of the most recent failure on the calling thread
  // (get_extended_error_info), 0 when it gives none; asked at each call, the object is not read.
  Vlong ExtendedErrorCode() const;
  // The core's extended error text of the most recent failure on the calling thread, empty when it
  // gives none; asked at each call, so after a later failure it answers that one.
  const VString ExtendedErrorMessage() const;
  // The extended message of the failure this exception stands for, captured when it was raised and
  // kept by copies: the core's extended text, naming the operator or core function once
  // ("tuple_add: lengths 4 and 3 ...", "VLILongToHandle: the integer 12345 names no live handle"),
  // for a failed run, a handle conversion or another core primitive. Empty when the core recorded
  // none for it (a failure of a call's step outside the operator's run, e.g. while a parameter was
  // stored) and for an exception built by a caller.
  const VString& CapturedExtendedErrorMessage() const { return captured_extended_message_; }

  // Return for code 2; otherwise throw.
  static void Throw(void* proc, unsigned int code);
  static void Throw(int procIndex, unsigned int code);
  static void Throw(const char* name, unsigned int code);

 private:
  // The call layer fills the captured message, and members that wrap a core primitive their own
  // name and message (through its own access, which is not part of this interface).
  friend struct VOperatorExceptionAccess;
  VString captured_extended_message_;
};

// ErrorMessage() is one of the fixed texts ("Index out of range", "Illegal operation on tuple",
// "Unexpected tuple state", "Unexpected tuple state: access to undefined index", ...), so a caller
// may compare it; CapturedExtendedErrorMessage() carries beside it what caused the failure:
//
//   try { VTuple().L(); }
//   catch (const VTupleAccessException& e) {
//     e.ErrorMessage();                  // "Index out of range"
//     e.CapturedExtendedErrorMessage();  // "index 0, tuple length 0"
//   }
class VLIB_API VTupleAccessException : public VException {
 public:
  VTupleAccessException();
  explicit VTupleAccessException(const char* message);
  explicit VTupleAccessException(unsigned int code);
  VTupleAccessException(const VTupleAccessException& other);
  ~VTupleAccessException() override;
  VTupleAccessException& operator=(const VTupleAccessException& other);
  void ThrowInstance() const override;

  [[noreturn]] static void Throw();
  [[noreturn]] static void Throw(const char* message);
  [[noreturn]] static void Throw(unsigned int code);

  // The index, length or type that caused the failure, captured when the library raised it and
  // kept by copies ("index 5, tuple length 0", "L() reads an integer, the value is a string");
  // empty when there is nothing to add to the fixed text (and for an exception built by a caller).
  const VString& CapturedExtendedErrorMessage() const { return captured_extended_message_; }

 private:
  // The library fills the detail where it raises the exception (through the call layer's own
  // access, which is not part of this interface).
  friend struct VOperatorExceptionAccess;
  VString captured_extended_message_;
};

class VLIB_API VVectorAccessException : public VException {
 public:
  VVectorAccessException();
  explicit VVectorAccessException(const char* message);
  explicit VVectorAccessException(unsigned int code);
  VVectorAccessException(const char* message, unsigned int code);
  VVectorAccessException(const VVectorAccessException& other);
  ~VVectorAccessException() override;
  VVectorAccessException& operator=(const VVectorAccessException& other);
  void ThrowInstance() const override;

  [[noreturn]] static void Throw();
  [[noreturn]] static void Throw(const char* message);
  [[noreturn]] static void Throw(unsigned int code);
};

// An exception the application raises itself; codes of 30000 and above are the application's.
class VLIB_API VUserException : public VException {
 public:
  VUserException(const char* proc, const char* message, unsigned int code);
  VUserException(const VUserException& other);
  ~VUserException() override;
  VUserException& operator=(const VUserException& other);
};

}  // namespace VeskarLib

#endif  // VESKARLIB_VEXCEPTION_H
