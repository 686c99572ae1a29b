// VException.cpp: the exception classes, their throw functions and the reaction of error-code
// functions (handler hook, printed report, process exit).
#include <cstdio>
#include <cstdlib>
#include <new>

#include <cctype>
#include <cstring>
#include <string>

#include "internal/CallLayer.h"
#include "TupleRecord.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VOperators.h"

namespace VeskarLib {

namespace {

// The core's text for a code; whatever the buffer holds afterwards is the message.
void CoreMessage(unsigned code, char (&buffer)[V_ERROR_BUFFER]) {
  // Ending the first byte beforehand makes the message an empty text if the call writes nothing,
  // and closing the last byte keeps any later read of the text inside the array.
  buffer[0] = '\0';
  VErrorMessage(code, buffer);
  buffer[V_ERROR_BUFFER - 1] = '\0';
}

// Assigns one field, dropping a memory shortage so that the exception is always completed.
template <class T>
void AssignDroppingBadAlloc(T& field, const T& value) {
  // Only std::bad_alloc is dropped here. Any other exception from the assignment passes on to the
  // caller, and in the noexcept functions below that would end the process.
  try {
    field = value;
  } catch (const std::bad_alloc&) {
  }
}

VString SafeString(const char* text) {
  // A null text becomes an empty one, and a text that cannot be built, for whatever reason,
  // becomes a default VString, so the constructors that use this still carry their error code.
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

VException::VException(const char* proc, unsigned int code) : code_(0) { InitFromCode(proc, code); }

VException::VException(const char* proc, const char* message, unsigned int code) : code_(0) {
  InitException(SafeString(proc), SafeString(message), code, VTuple());
}

// Throwing and catching by value both copy the exception, so the copy goes through the guarded
// assignments of InitException: a field that finds no memory is given up and the code still
// arrives.
VException::VException(const VException& other) : code_(0) {
  InitException(other.proc_name_, other.message_, other.code_, other.user_data_);
}

VException::~VException() = default;

VException& VException::operator=(const VException& other) {
  if (this == &other) return *this;
  code_ = other.code_;
  AssignDroppingBadAlloc(proc_name_, other.proc_name_);
  AssignDroppingBadAlloc(message_, other.message_);
  AssignDroppingBadAlloc(user_data_, other.user_data_);
  return *this;
}

// The code is stored first because it needs no memory. Each field then has its own guard, so a
// shortage in one does not stop the next from being tried.
void VException::InitException(VString proc, VString message, unsigned int code, const VTuple& userData) {
  code_ = code;
  AssignDroppingBadAlloc(proc_name_, proc);
  AssignDroppingBadAlloc(message_, message);
  AssignDroppingBadAlloc(user_data_, userData);
}

void VException::InitFromCode(const char* proc, unsigned int code) {
  char buffer[V_ERROR_BUFFER];
  CoreMessage(code, buffer);
  InitException(SafeString(proc), SafeString(buffer), code, VTuple());
}

// The thrown copy has the static type VException. The derived classes define their own
// ThrowInstance with their own type, since a copy made here would lose what they add.
void VException::ThrowInstance() const { throw VException(*this); }

void VException::Throw(const char* proc, const char* message, unsigned int code) {
  throw VException(proc, message, code);
}

void VException::Throw(const char* proc, unsigned int code) { throw VException(proc, code); }

void VException::PrintException() const {
  char report[V_ERROR_BUFFER];
  // snprintf cuts a report that is longer than the buffer and still terminates it. The message
  // stands last, so it is the first part to lose its end.
  std::snprintf(report, sizeof report, "VESKAR exception\nprocedure = %s\nerror#    = %u\nmessage   = %s\n",
                ProcName().TextA(), ErrorCode(), ErrorText().TextA());
  IOWIN32PrintErrorMessage(report);
}

void VException::React(void* proc) {
  // The instance has usually been deleted by now: the setting comes from what the call layer
  // captured while it was alive, never from the deleted record.
  if (!ReactionSettingOf(proc)) return;
  // The hook is read once into a local. If it were tested and then read again for the call,
  // another thread could install null in between and the call would go through a null pointer.
  VHandlerFunc h = __atomic_load_n(&handler, __ATOMIC_SEQ_CST);
  if (h) {
    // A handler that returns lets the program go on after the failed function. Without a handler
    // the report is printed and the process ends with status 1.
    h(*this);
    return;
  }
  PrintException();
  std::exit(1);
}

// The previous hook is returned so that a caller can put it back later. Installing null brings
// back the printed report and the exit.
VException::VHandlerFunc VException::InstallVHandler(VHandlerFunc h) {
  return __atomic_exchange_n(&handler, h, __ATOMIC_SEQ_CST);
}

// ---- tuple form ----

namespace {

// Codes from 30000 on are the application's: their tuple form holds the code and the user data only.
constexpr unsigned kFirstUserCode = 30000;
// The largest 32-bit value, kept when the tuple has no integer at index 0. It lies above 30000, so
// such a tuple is split like an application's: ("abc", 7) gives this code and the user data (7).
constexpr unsigned kNoValidCode = 4294967295u;
const char* const kDataProc = "void VTuple::GetExceptionData()";
const char* const kUserDefined = "User defined exception";

}  // namespace

// Rebuilds an exception from the layout that ToVTuple writes: the code at index 0, the procedure
// at 3, the message at 4 and then the user data. Indices 1 and 2 are not read into fields.
VException::VException(const VTuple& tuple) : code_(kNoValidCode) {
  Vlong n = 0;
  try {
    n = tuple.Length();
    if (n > 0) {
      Vcpar c0 = CellOf(tuple, 0);
      if (c0.type == V_TYPE_LONG) code_ = static_cast<unsigned>(c0.par.l);  // cut to 32 bits
    }
  } catch (VException&) {
    // With the length set to 0 each later step is skipped, so an unreadable tuple gives an
    // exception with kNoValidCode and empty fields instead of a second failure.
    n = 0;
  }
  // Each field is read under its own guard: a field that cannot be read stays empty.
  if (n > 3) {
    try {
      Vcpar c = CellOf(tuple, 3);
      if (c.type == V_TYPE_STRING) proc_name_ = VString(c.par.s);
    } catch (VException&) {
    } catch (const std::bad_alloc&) {
    }
  }
  if (n > 4) {
    try {
      Vcpar c = CellOf(tuple, 4);
      if (c.type == V_TYPE_STRING) message_ = VString(c.par.s);
    } catch (VException&) {
    } catch (const std::bad_alloc&) {
    }
  }
  // User data begins right after the code for application codes and after the five fixed values
  // otherwise. With code 5001 and 7 values it is indices 5 to 6; with code 30001 and 3 values it
  // is 1 to 2. When nothing follows, the range would be empty and is not asked for.
  Vlong start = code_ >= kFirstUserCode ? 1 : 5;
  if (start < n) {
    try {
      user_data_ = tuple.TupleSelectRange(VTuple(start), VTuple(n - 1));
    } catch (VException&) {
    } catch (const std::bad_alloc&) {
    }
  }
}

// Code 5001 without user data gives five values: 5001, -1, an empty text, the procedure and the
// message. Code 30005 with user data ("x") gives just (30005, "x"). The target is cleared first
// and assigned last, so it stays empty if building the record throws.
void VException::ToVTuple(VTuple* tuple) const {
  if (!tuple) return;
  tuple->Clear();
  TupleRecord rec;
  rec.AppendLong(static_cast<Vlong>(code_));  // the unsigned value, zero-extended
  if (code_ < kFirstUserCode) {
    // These two values hold the places of the line and the file, which GetExceptionData reads at
    // indices 1 and 2. Leaving them out would shift the procedure and the message away from 3 and
    // 4.
    rec.AppendLong(-1);
    rec.AppendText("");
    rec.AppendText(proc_name_.TextA());
    const char* message = message_.TextA();
    rec.AppendText(message ? message : "Out of memory");
  }
  rec.AppendAll(user_data_);
  *tuple = rec.ToTuple();
}

// Answers one value per requested name, in the order of the names, and repeats it for a repeated
// name; "user_data" is the exception, as it gives a whole range. The target must be a different
// tuple from the two inputs, because it is cleared before they are read.
void VException::GetExceptionData(const VTuple& exception, const VTuple& name, VTuple* value) {
  if (!value) return;
  value->Clear();
  Vlong length = exception.Length();
  bool user = false;
  if (length > 0) {
    Vcpar c0 = CellOf(exception, 0);
    user = c0.type == V_TYPE_LONG && static_cast<int32_t>(c0.par.l) >= static_cast<int32_t>(kFirstUserCode);
  }
  // These names are accepted but have no place in the tuple, so each is answered with an empty
  // text. A name that is in neither this table nor the slots below is refused.
  static const char* const kEmptyNames[] = {"add_error_code", "add_error_msg", "add_error_message", "proc_line",
                                            "program_line",   "call_stack_depth", "procedure"};
  TupleRecord out;
  Vlong names = name.Length();
  for (Vlong i = 0; i < names; ++i) {
    Vcpar cell = CellOf(name, i);
    if (cell.type != V_TYPE_STRING) {
      *value = out.ToTuple();  // keeps what the names before it gave
      Throw(kDataProc, "wrong type of input parameter 'name'", 2);
    }
    const std::string text = cell.par.s ? cell.par.s : "";
    // The slot is the index of the value in the tuple form, and -1 marks a name without one. It
    // must stay in step with the order in which ToVTuple appends.
    int slot = -1;
    if (text == "error_code") slot = 0;
    else if (text == "line") slot = 1;
    else if (text == "file") slot = 2;
    else if (text == "operator") slot = 3;
    else if (text == "error_msg" || text == "error_message") slot = 4;
    if (text == "user_data") {
      // The range can hold any number of values, so mixed with other names the caller could not
      // tell which value answers which name. This refusal, like that of an unknown name, leaves
      // the target empty.
      if (names > 1) Throw(kDataProc, "slot 'user_data' on parameter 'Name' cannot be requested together with other slots", 2);
      Vlong start = user ? 1 : 5;
      if (start < length) *value = exception.TupleSelectRange(VTuple(start), VTuple(length - 1));
      return;
    }
    if (slot >= 0) {
      // An application's tuple holds no line, file, operator or message, and what stands at those
      // indices is user data. For (30001, "x"), asking for "error_code" and "line" gives 30001 and
      // the fixed text, not "x".
      if (user && slot > 0) {
        out.AppendText(kUserDefined);
      } else {
        // A shorter tuple than the layout needs is refused, after the earlier answers have been
        // handed over: asking (5001) for "operator" means index 3 with length 1.
        if (slot >= length) {
          *value = out.ToTuple();
          ThrowIndexOutOfRange(slot, length);
        }
        out.Append(CellOf(exception, slot));
      }
      continue;
    }
    bool known = false;
    for (const char* n : kEmptyNames) known = known || text == n;
    if (!known) Throw(kDataProc, "wrong value of input parameter 'name'", 2);
    out.AppendText("");
  }
  *value = out.ToTuple();
}

// ---- VOperatorException ----

Vlong VOperatorException::ExtendedErrorCode() const {
  // The information is asked for at the moment of this call and not taken from the exception, so
  // the answer depends on what GetExtendedErrorInfo reports by then.
  VTuple op, code, message;
  GetExtendedErrorInfo(&op, &code, &message);
  if (code.Length() < 1) return 0;
  Vcpar c = CellOf(code, 0);
  if (c.type == V_TYPE_LONG) return c.par.l;
  // The cast drops the fraction, so 5.9 becomes 5. No code at all is answered with 0, and a value
  // that is no number throws.
  if (c.type == V_TYPE_DOUBLE) return static_cast<Vlong>(c.par.d);
  VTupleAccessException::Throw("Illegal operation on tuple");
}

const VString VOperatorException::ExtendedErrorMessage() const {
  VTuple op, code, message;
  GetExtendedErrorInfo(&op, &code, &message);
  if (message.Length() < 1) return VString();
  Vcpar c = CellOf(message, 0);
  if (c.type != V_TYPE_STRING) VTupleAccessException::Throw("Illegal operation on tuple");
  return VString(c.par.s);
}

VOperatorException::VOperatorException(void* proc, unsigned int code) { InitFromCode(VPHGet_LogicalName(proc), code); }
VOperatorException::VOperatorException(int procIndex, unsigned int code) {
  InitFromCode(VOIGet_LogicalName(procIndex), code);
}
VOperatorException::VOperatorException(const char* name, unsigned int code) { InitFromCode(name, code); }
// The captured message is this class's own field, so the base's copy does not bring it along.
// Without this line it would be lost each time the exception is copied.
VOperatorException::VOperatorException(const VOperatorException& other) : VException(other) {
  AssignDroppingBadAlloc(captured_extended_message_, other.captured_extended_message_);
}
VOperatorException::~VOperatorException() = default;
VOperatorException& VOperatorException::operator=(const VOperatorException& other) {
  VException::operator=(other);
  if (this != &other) AssignDroppingBadAlloc(captured_extended_message_, other.captured_extended_message_);
  return *this;
}

// The text passes through a C string, so it ends at its first null character.
void VOperatorExceptionAccess::SetCaptured(VOperatorException& e, const std::string& message) noexcept {
  AssignDroppingBadAlloc(e.captured_extended_message_, SafeString(message.c_str()));
}

void VOperatorExceptionAccess::SetCaptured(VTupleAccessException& e, const std::string& detail) noexcept {
  AssignDroppingBadAlloc(e.captured_extended_message_, SafeString(detail.c_str()));
}

// Replaces the procedure and the message but keeps the code, the user data and the captured
// extended message.
void VOperatorExceptionAccess::Rename(VOperatorException& e, const char* member, const char* message) noexcept {
  e.InitException(SafeString(member), SafeString(message), e.ErrorCode(), e.UserData());
}

namespace {

// Whether the text holds the operator's name as a word of its own (not inside a longer name).
bool NamesOperator(const std::string& text, const std::string& op) {
  // An empty name counts as present, so the caller puts no bare ": " in front of the message.
  if (op.empty()) return true;
  // Each occurrence is tested, since an early one may lie inside a longer name. For the name
  // "threshold", the text "dyn_threshold failed" does not count because of the underscore before
  // it, while "threshold: bad value" does.
  for (size_t at = text.find(op); at != std::string::npos; at = text.find(op, at + 1)) {
    // The cast matters for bytes above 127, such as those of UTF-8 texts: where char is signed
    // they are negative, and std::isalnum is undefined for such values.
    auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    bool starts = at == 0 || !word(text[at - 1]);
    size_t end = at + op.size();
    bool ends = end == text.size() || !word(text[end]);
    if (starts && ends) return true;
  }
  return false;
}

// Set while the extended information is read, so that a failure of that read captures nothing.
thread_local bool t_capturing __attribute__((tls_model("initial-exec"))) = false;

}  // namespace

std::string CaptureExtendedMessage() noexcept {
  // A refusal during the read below can come back here through ThrowRefused. The flag ends that
  // recursion with an empty text, and being per thread it does not hold up captures on other
  // threads.
  if (t_capturing) return std::string();
  t_capturing = true;
  try {
    VTuple op, code, text;
    GetExtendedErrorInfo(&op, &code, &text);
    t_capturing = false;
    if (text.Length() < 1) return std::string();
    Vcpar t = CellOf(text, 0);
    if (t.type != V_TYPE_STRING || !t.par.s) return std::string();
    std::string message = t.par.s;
    if (op.Length() > 0) {
      Vcpar o = CellOf(op, 0);
      // The core's texts mostly begin with the operator's name already; only one that does not
      // name it gets it in front.
      if (o.type == V_TYPE_STRING && o.par.s && !NamesOperator(message, o.par.s))
        message = std::string(o.par.s) + ": " + message;
    }
    return message;
  } catch (...) {
    // The flag must be cleared on this road too, or this thread would capture no further message.
    t_capturing = false;
    return std::string();
  }
}

// ---- refusals of core functions ----

// Out of line and cold: the success test stays inline at each call of a core function.
__attribute__((noinline, cold)) void ThrowRefused(const char* name, unsigned code) {
  VOperatorException e(name, code);
  // The message is captured before the throw and travels with the exception, so a handler can
  // still read it after other calls have run.
  VOperatorExceptionAccess::SetCaptured(e, CaptureExtendedMessage());
  throw e;
}

// ---- the library's tuple access errors ----

__attribute__((noinline, cold)) void ThrowTupleAccess(const char* message, const std::string& detail) {
  // The fixed text stays the message and the varying numbers go into the captured field, so code
  // that compares messages sees the same text for each index or count.
  VTupleAccessException e(message);
  VOperatorExceptionAccess::SetCaptured(e, detail);
  throw e;
}

__attribute__((noinline, cold)) void ThrowCountMismatch(Vlong values, Vlong indices) {
  std::string detail;
  try {
    // Gives "3 values for 2 indices" or "1 value for 2 indices". If there is no memory for it, the
    // exception is thrown with an empty detail.
    detail = std::to_string(values) + (values == 1 ? " value for " : " values for ") + std::to_string(indices) +
             (indices == 1 ? " index" : " indices");
  } catch (const std::bad_alloc&) {
  }
  ThrowTupleAccess(
      "Input parameter 2 ('Value') must have one element or the same number of elements as parameter 1 ('Index')",
      detail);
}

__attribute__((noinline, cold)) void ThrowIndexOutOfRange(Vlong index, Vlong length) {
  std::string detail;
  try {
    detail = "index " + std::to_string(index) + ", tuple length " + std::to_string(length);
  } catch (const std::bad_alloc&) {
    // The fixed text stands without its detail.
  }
  ThrowTupleAccess("Index out of range", detail);
}

void VOperatorException::ThrowInstance() const { throw VOperatorException(*this); }
void VOperatorException::Throw(void* proc, unsigned int code) {
  // A code of V_MSG_OK returns without throwing, so a result can be passed in untested. The Throw
  // functions of the other classes here make no such test and throw for whatever code they get.
  if (code != V_MSG_OK) throw VOperatorException(proc, code);
}
void VOperatorException::Throw(int procIndex, unsigned int code) {
  if (code != V_MSG_OK) throw VOperatorException(procIndex, code);
}
void VOperatorException::Throw(const char* name, unsigned int code) {
  if (code != V_MSG_OK) throw VOperatorException(name, code);
}

// ---- VTupleAccessException ----

VTupleAccessException::VTupleAccessException() : VException("", "Illegal operation on tuple", 2) {}
// These exceptions have no procedure name. The form with a text uses the fixed code 2, while the
// form with a code fetches the core's text for it.
VTupleAccessException::VTupleAccessException(const char* message) : VException("", message, 2) {}
VTupleAccessException::VTupleAccessException(unsigned int code) : VException("", code) {}
VTupleAccessException::VTupleAccessException(const VTupleAccessException& other) : VException(other) {
  AssignDroppingBadAlloc(captured_extended_message_, other.captured_extended_message_);
}
VTupleAccessException::~VTupleAccessException() = default;
VTupleAccessException& VTupleAccessException::operator=(const VTupleAccessException& other) {
  VException::operator=(other);
  // The base's operator returns early for self-assignment, but only from itself, so the test is
  // needed again for this class's own field.
  if (this != &other) AssignDroppingBadAlloc(captured_extended_message_, other.captured_extended_message_);
  return *this;
}
void VTupleAccessException::ThrowInstance() const { throw VTupleAccessException(*this); }
void VTupleAccessException::Throw() { throw VTupleAccessException(); }
void VTupleAccessException::Throw(const char* message) { throw VTupleAccessException(message); }
void VTupleAccessException::Throw(unsigned int code) { throw VTupleAccessException(code); }

// ---- VVectorAccessException ----

VVectorAccessException::VVectorAccessException() : VException("", "Illegal operation on vector", 2) {}
VVectorAccessException::VVectorAccessException(const char* message) : VException("", message, 2) {}
VVectorAccessException::VVectorAccessException(unsigned int code) : VException("", code) {}
VVectorAccessException::VVectorAccessException(const char* message, unsigned int code)
    : VException("", message, code) {}
// Unlike the tuple access exception, this class copies no captured detail, so the base's copy and
// assignment do all the work.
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
// Copies and assignments go through VException, with its guarded fields: a memory shortage can
// cost a text, but the application's code is kept.
VUserException::VUserException(const VUserException& other) : VException(other) {}
VUserException::~VUserException() = default;
VUserException& VUserException::operator=(const VUserException& other) {
  VException::operator=(other);
  return *this;
}

}  // namespace VeskarLib
