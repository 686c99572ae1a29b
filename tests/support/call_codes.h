// call_codes.h: the outcome of a throwing call, as a test asks for it: the error code of the
// exception it throws (verr::kOk when it throws none) and the extended error text a failing
// operator captured. Every test that asks for the code of a throwing call asks here.
#ifndef VESKAR_TESTS_SUPPORT_CALL_CODES_H
#define VESKAR_TESTS_SUPPORT_CALL_CODES_H

#include <functional>
#include <string>

#include "VeskarLib/VException.h"
#include "error_codes.h"

namespace veskar_test {

namespace call_codes_detail {
inline std::string Text(const VeskarLib::VString& s) { return s.Text() ? s.Text() : ""; }
}  // namespace call_codes_detail

// The fixed message of an exception ("" when it has none).
inline std::string ErrorMessageOf(const VeskarLib::VException& e) { return call_codes_detail::Text(e.ErrorMessage()); }

// The code of the VException (of any class) that call throws; verr::kOk when it throws none.
// With message, also the extended error text the exception captured ("" when it captured none).
inline unsigned CodeOf(const std::function<void()>& call, std::string* message = nullptr) {
  if (message) message->clear();
  try {
    call();
  } catch (const VeskarLib::VOperatorException& e) {
    if (message) *message = call_codes_detail::Text(e.CapturedExtendedErrorMessage());
    return e.ErrorCode();
  } catch (const VeskarLib::VTupleAccessException& e) {
    if (message) *message = call_codes_detail::Text(e.CapturedExtendedErrorMessage());
    return e.ErrorCode();
  } catch (const VeskarLib::VException& e) {
    return e.ErrorCode();
  }
  return verr::kOk;
}

// The extended error text a failing call captured ("<operator>: <detail>"), "" when it succeeds.
inline std::string MessageOf(const std::function<void()>& call) {
  std::string message;
  CodeOf(call, &message);
  return message;
}

}  // namespace veskar_test

#endif  // VESKAR_TESTS_SUPPORT_CALL_CODES_H
