// error_detail.h: the detail text of the calling thread's most recent failed call, read from the
// extended error information the way an application reads it; every test that checks a refusal's
// text reads it through this one function.
#ifndef VESKAR_TESTS_SUPPORT_ERROR_DETAIL_H
#define VESKAR_TESTS_SUPPORT_ERROR_DETAIL_H

#include <string>

#include "VeskarLib/VOperators.h"
#include "VeskarLib/VTuple.h"

namespace veskar_test {

// The text of the last failure's extended information; "" when it holds no single text.
inline std::string LastErrorDetail() {
  VeskarLib::VTuple op, code, text;
  VeskarLib::GetExtendedErrorInfo(&op, &code, &text);
  if (text.Length() != 1 || text.Type() != V_TYPE_STRING) return std::string();
  const VeskarLib::VString s = text.S();  // the text lives as long as this string
  return s.Text() ? s.Text() : "";
}

}  // namespace veskar_test

#endif  // VESKAR_TESTS_SUPPORT_ERROR_DETAIL_H
