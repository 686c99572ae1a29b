// errors.cpp: texts of error codes and the per-thread record of the most recent failed call, which
// every failure the core reports writes (note_failure).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "core_errors.h"
#include "errors.h"
#include "veskarcore/veskarcore.h"

namespace vcore {
namespace {

struct CodeText {
  unsigned code;
  const char* text;
};

// Every code of registry/errors.tsv with its short text.
const CodeText kTexts[] = {
#include "core_error_texts.inc"
};

// The public C header names three of the codes as well; the table must agree with it.
static_assert(kOk == V_MSG_OK && kErrEmptyOutput == V_ERR_EMPTY_OUTPUT &&
                  kErrNullOutputObject == V_ERR_NULL_OUTPUT_OBJECT,
              "registry/errors.tsv and veskarcore.h give different codes");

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

unsigned note_refusal(const char* function, unsigned code) noexcept {
  note_failure(function, code, std::string());
  return code;
}

}  // namespace vcore

using namespace vcore;

extern "C" {

unsigned int VErrorMessage(unsigned int code, char* buffer) {
  return noted("VErrorMessage", [&]() -> unsigned {
    if (!buffer) return kErrNullArg;
    const char* text = error_text(code);
    if (text)
      std::snprintf(buffer, V_ERROR_BUFFER, "%s", text);
    else
      std::snprintf(buffer, V_ERROR_BUFFER, "Unknown error code %u", code);
    return kOk;
  }());
}

unsigned int IOWIN32PrintErrorMessage(const char* text) {
  return noted("IOWIN32PrintErrorMessage", [&]() -> unsigned {
    if (!text) return kErrNullArg;
    std::fputs(text, stderr);  // the text as given, line ends included
    std::fflush(stderr);
    return kOk;
  }());
}

}  // extern "C"
