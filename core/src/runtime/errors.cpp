// errors.cpp: texts of error codes and the per-thread record of the most recent failed call, which
// every failure the core reports writes (note_failure).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "core_internal.h"

namespace vcore {
namespace {

struct CodeText {
  unsigned code;
  const char* text;
};

const CodeText kTexts[] = {
    {V_MSG_OK, "No error"},
    {V_ERR_EMPTY_OUTPUT, "Wrong number of values of control parameter: one value expected, none given"},
    {V_ERR_NULL_OUTPUT_OBJECT, "Iconic output object pointer is null"},
    {kErrProcIndex, "Operator index out of range"},
    {kErrInstance, "Invalid procedure instance"},
    {kErrHandle, "Invalid handle"},
    {kErrKey, "Invalid object key"},
    {kErrType, "Wrong type of control parameter value"},
    {kErrNoMemory, "Not enough memory"},
    {kErrValueIndex, "Index of tuple value out of range"},
    {kErrLengths, "Tuples of incompatible lengths"},
    {kErrDivZero, "Division by zero"},
    {kErrTranscode, "Text cannot be transcoded: invalid or unrepresentable characters"},
    {kErrNullArg, "Null pointer argument"},
    {kErrParamIndex, "Parameter number out of range for the operator"},
    {kErrForeignBlock, "Memory block was not allocated by the core or was already freed"},
    {kErrThread, "Invalid thread or thread context"},
    {kErrWindowEmpty, "No window open"},
    {kErrWindowUnknown, "Window is not open"},
    {kErrSerialHeader, "Invalid serialized item header"},
    {kErrObjectIndex, "Object index out of range"},
    {kErrInputNotSet, "Control input parameter not set"},
    {kErrLockNotHeld, "Lock is not held by the calling thread"},
    {kErrNotEmpty, "Target tuple is not empty"},
    {kErrBadRecord, "Invalid tuple record"},
    {kErrTraceKind, "Unknown trace step kind"},
    {kErrCodeset, "Unknown code set"},
    {kErrInternal, "Internal error of the core"},
    {kErrSizeLimit, "Result larger than the core's size limit"},
    {kErrNotAvailable, "Operator not available in the bundled core"},
    {kErrParamValue, "Wrong value of control parameter"},
    {kErrKeyMissing, "Key does not exist"},
    {kErrTimeout, "Timeout while waiting"},
    {kErrFileIO, "File system operation failed"},
    {kErrFileMode, "File is not opened for this operation"},
    {kErrNotSerializable, "Handle type cannot be serialized"},
    {kErrSerialData, "Invalid or truncated serialized data"},
    {kErrLockHeld, "Lock is already held by the calling thread"},
    {kErrEmptyTuple, "Input tuple is empty where values are needed"},
    {kErrNumberFormat, "String is not a valid number"},
    {kErrFormat, "Invalid format string"},
    {kErrRegex, "Invalid regular expression"},
    {kErrRegexLimit, "Regular expression match, depth or size limit exceeded"},
    {kErrObjectClass, "Wrong class of iconic object"},
    {kErrObjectCount, "Wrong number of iconic objects"},
    {kErrImageSize, "Image, region or contour size outside the core's limits"},
    {kErrImageMismatch, "Images differ in size, pixel type or number of channels"},
    {kErrPixelType, "Pixel type not supported by the operator"},
    {kErrImageFile, "Invalid or corrupt image file"},
    {kErrNoDisplay, "No display: the bundled core has no screen for mouse input or interactive drawing"},
    {kErrSingular, "Matrix is singular or the data are degenerate"},
    // Codes the library raises itself.
    {9400, "Failure inside the interface library"},
    {9401, "Parameter number out of range"},
};

}  // namespace

const char* error_text(unsigned code) noexcept {
  for (const CodeText& t : kTexts)
    if (t.code == code) return t.text;
  return nullptr;
}

std::string system_reason(int error) {
  return std::error_code(error ? error : EIO, std::generic_category()).message();
}

LastError& last_error() noexcept {
  thread_local LastError record;
  return record;
}

void note_failure(const char* op, unsigned code, const std::string& detail) noexcept {
  LastError& e = last_error();
  try {
    e.op = op ? op : "";
    e.code = code;
    if (!detail.empty()) {
      e.text = detail;
    } else {
      const char* text = error_text(code);
      e.text = text ? text : "Unknown error code " + std::to_string(code);
    }
    e.set = true;
  } catch (...) {
    // Out of memory for the texts: the record still names this failure's code, not an earlier one.
    e.op.clear();
    e.text.clear();
    e.code = code;
    e.set = true;
  }
}

}  // namespace vcore

using namespace vcore;

extern "C" {

unsigned int VErrorMessage(unsigned int code, char* buffer) {
  if (!buffer) return kErrNullArg;
  const char* text = error_text(code);
  if (text)
    std::snprintf(buffer, V_ERROR_BUFFER, "%s", text);
  else
    std::snprintf(buffer, V_ERROR_BUFFER, "Unknown error code %u", code);
  return kOk;
}

unsigned int IOWIN32PrintErrorMessage(const char* text) {
  if (!text) return kErrNullArg;
  std::fputs(text, stderr);  // the text as given, line ends included
  std::fflush(stderr);
  return kOk;
}

}  // extern "C"
