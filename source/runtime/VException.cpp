// VException.cpp: the exception classes, their throw functions and the reaction of error-code
// functions (handler hook, printed report, process exit).
#include <cstdio>
#include <cstdlib>
#include <new>

#include "CallLayer.h"
#include "VeskarLib/VException.h"

namespace VeskarLib {

namespace {

// The core's text for a code; whatever the buffer holds afterwards is the message.
void CoreMessage(unsigned code, char (&buffer)[V_ERROR_BUFFER]) {
  // Emptied first so that a core call that writes nothing yields an empty message, and closed at
  // the last byte below so that a text filling the whole buffer still ends inside it.
  buffer[0] = '\0';
  VErrorMessage(code, buffer);
  buffer[V_ERROR_BUFFER - 1] = '\0';
}

// Assigns one field, dropping a memory shortage so that the exception is always completed.
template <class T>
void AssignDroppingBadAlloc(T& field, const T& value) {
  // Only a memory shortage is swallowed; another exception from the assignment passes on. After a
  // shortage the caller simply goes on to its next field.
  try {
    field = value;
  } catch (const std::bad_alloc&) {
  }
}

// A null text becomes an empty string. If building the string throws, the answer is a
// default-built VString, so a failure here does not replace the error being reported.
VString SafeString(const char* text) {
  try {
    return VString(text ? text : "");
  } catch (...) {
    return VString();
  }
}

}  // namespace

// The hook is one pointer shared by all threads, read and exchanged as single atomic accesses.
VException::VHandlerFunc VException::handler = nullptr;

VException::VException() : code_(0) {}

// The procedure name comes from the caller, the message from the core's text for the code.
VException::VException(const char* proc, unsigned int code) : code_(0) { InitFromCode(proc, code); }

VException::VException(const char* proc, const char* message, unsigned int code) : code_(0) {
  InitException(SafeString(proc), SafeString(message), code, VTuple());
}

// The fields are filled in the body, through InitException, and not in the initialiser list: a
// shortage while a thrown exception is copied then costs one text, not the exception itself.
VException::VException(const VException& other) : code_(0) {
  InitException(other.proc_name_, other.message_, other.code_, other.user_data_);
}

VException::~VException() = default;

// The code is copied first because that cannot fail. Each other field is then assigned on its own,
// so a shortage in one does not stop the next.
VException& VException::operator=(const VException& other) {
  if (this == &other) return *this;
  code_ = other.code_;
  AssignDroppingBadAlloc(proc_name_, other.proc_name_);
  AssignDroppingBadAlloc(message_, other.message_);
  AssignDroppingBadAlloc(user_data_, other.user_data_);
  return *this;
}

void VException::InitException(const VString& proc, const VString& message, unsigned int code,
                               const VTuple& user_data) {
  code_ = code;
  AssignDroppingBadAlloc(proc_name_, proc);
  AssignDroppingBadAlloc(message_, message);
  AssignDroppingBadAlloc(user_data_, user_data);
}

void VException::InitFromCode(const char* proc, unsigned int code) {
  // The text is fetched into a stack buffer, so asking for it needs no heap memory from this side.
  char buffer[V_ERROR_BUFFER];
  CoreMessage(code, buffer);
  InitException(SafeString(proc), SafeString(buffer), code, VTuple());
}

// A throw expression copies the static type it names, so this one throws a plain VException. Each
// derived class therefore has its own version, which keeps its type.
void VException::ThrowInstance() const { throw VException(*this); }

// Throws whatever the code is, 2 (V_MSG_OK) included, unlike the Throw functions of
// VOperatorException.
void VException::Throw(const char* proc, const char* message, unsigned int code) {
  throw VException(proc, message, code);
}

void VException::Throw(const char* proc, unsigned int code) { throw VException(proc, code); }

void VException::PrintException() const {
  char report[V_ERROR_BUFFER];
  // snprintf cuts a report longer than the buffer and still terminates it; the message comes last,
  // so it is what gets shortened.
  std::snprintf(report, sizeof report, "VESKAR exception\nprocedure = %s\nerror#    = %u\nmessage   = %s\n",
                ProcName().TextA(), ErrorCode(), ErrorText().TextA());
  IOWIN32PrintErrorMessage(report);
}

// FailCode calls this after AbandonCall. With the setting off, or once a handler returns, control
// goes back there and the error code is answered.
void VException::React(void* proc) {
  // The instance has usually been deleted by now: the setting comes from what the call layer
  // captured while it was alive, never from the deleted record.
  if (!ReactionSettingOf(proc)) return;
  // Read once into a local, so the pointer tested is the one called even if another thread
  // exchanges the hook in between.
  VHandlerFunc h = __atomic_load_n(&handler, __ATOMIC_SEQ_CST);
  if (h) {
    h(*this);
    return;
  }
  PrintException();
  // Without a handler the process ends here: exit does not unwind the stack, so destructors of the
  // callers' local objects do not run.
  std::exit(1);
}

// Answers the handler that was installed before, so a caller can put it back later. Installing
// null brings back the printed report and the exit.
VException::VHandlerFunc VException::InstallVHandler(VHandlerFunc h) {
  return __atomic_exchange_n(&handler, h, __ATOMIC_SEQ_CST);
}

// ---- VOperatorException ----

VOperatorException::VOperatorException(void* proc, unsigned int code) { InitFromCode(VPHGet_LogicalName(proc), code); }
// Takes the operator index instead of the instance, so it also works once the instance is deleted,
// as in FailureRule, or was never created, as in PreCall.
VOperatorException::VOperatorException(int proc_index, unsigned int code) {
  InitFromCode(VOIGet_LogicalName(proc_index), code);
}
VOperatorException::VOperatorException(const char* name, unsigned int code) { InitFromCode(name, code); }
VOperatorException::VOperatorException(const VOperatorException& other) : VException(other) {}
VOperatorException::~VOperatorException() = default;
VOperatorException& VOperatorException::operator=(const VOperatorException& other) {
  VException::operator=(other);
  return *this;
}
void VOperatorException::ThrowInstance() const { throw VOperatorException(*this); }
void VOperatorException::Throw(void* proc, unsigned int code) {
  // Code 2 returns without throwing, so a result code can be passed in untested.
  if (code != V_MSG_OK) throw VOperatorException(proc, code);
}
void VOperatorException::Throw(int proc_index, unsigned int code) {
  if (code != V_MSG_OK) throw VOperatorException(proc_index, code);
}
void VOperatorException::Throw(const char* name, unsigned int code) {
  if (code != V_MSG_OK) throw VOperatorException(name, code);
}

// ---- VTupleAccessException ----

VTupleAccessException::VTupleAccessException() : VException("", "Illegal operation on tuple", 2) {}
// These errors carry code 2, the core's success code; FailCode answers V_ERR_LIBRARY_FAILURE in
// its place, so an error-code function does not report success.
VTupleAccessException::VTupleAccessException(const char* message) : VException("", message, 2) {}
VTupleAccessException::VTupleAccessException(unsigned int code) : VException("", code) {}
VTupleAccessException::VTupleAccessException(const VTupleAccessException& other) : VException(other) {}
VTupleAccessException::~VTupleAccessException() = default;
VTupleAccessException& VTupleAccessException::operator=(const VTupleAccessException& other) {
  VException::operator=(other);
  return *this;
}
void VTupleAccessException::ThrowInstance() const { throw VTupleAccessException(*this); }
void VTupleAccessException::Throw() { throw VTupleAccessException(); }
void VTupleAccessException::Throw(const char* message) { throw VTupleAccessException(message); }
// No test of the code here: even 2 throws, with the core's text for 2 as its message.
void VTupleAccessException::Throw(unsigned int code) { throw VTupleAccessException(code); }

// ---- VVectorAccessException ----

VVectorAccessException::VVectorAccessException() : VException("", "Illegal operation on vector", 2) {}
VVectorAccessException::VVectorAccessException(const char* message) : VException("", message, 2) {}
VVectorAccessException::VVectorAccessException(unsigned int code) : VException("", code) {}
// Here the caller chooses both text and code, and the core is not asked for a message.
VVectorAccessException::VVectorAccessException(const char* message, unsigned int code)
    : VException("", message, code) {}
VVectorAccessException::VVectorAccessException(const VVectorAccessException& other) : VException(other) {}
VVectorAccessException::~VVectorAccessException() = default;
VVectorAccessException& VVectorAccessException::operator=(const VVectorAccessException& other) {
  VException::operator=(other);
  return *this;
}
void VVectorAccessException::ThrowInstance() const { throw VVectorAccessException(*this); }
void VVectorAccessException::Throw() { throw VVectorAccessException(); }
void VVectorAccessException::Throw(const char* message) { throw VVectorAccessException(message); }
void VVectorAccessException::Throw(unsigned int code) { throw VVectorAccessException(code); }

// ---- VUserException ----

VUserException::VUserException(const char* proc, const char* message, unsigned int code)
    : VException(proc, message, code) {}
// Goes through the copy constructor of VException, so a shortage during the copy leaves a field
// empty here too.
VUserException::VUserException(const VUserException& other) : VException(other) {}
VUserException::~VUserException() = default;
VUserException& VUserException::operator=(const VUserException& other) {
  VException::operator=(other);
  return *this;
}

}  // namespace VeskarLib
