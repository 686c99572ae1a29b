// error_detail.h: the calling thread's most recent failed call, read from the extended error
// information the way an application reads it; every test that checks a refusal's text or the name
// it was noted under reads it through these functions.
#ifndef VESKAR_TESTS_SUPPORT_ERROR_DETAIL_H
#define VESKAR_TESTS_SUPPORT_ERROR_DETAIL_H

#include <string>

#include "VeskarLib/VException.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VTuple.h"

namespace veskar_test {

// The extended information of the last failure: the name of the operator or function that
// noted it, its code and its text; each is empty (0) when it does not hold a single value.
struct ErrorNote {
  std::string op;
  Vlong code = 0;
  std::string text;
};
inline ErrorNote LastErrorNote() {
  VeskarLib::VTuple op, code, text;
  VeskarLib::GetExtendedErrorInfo(&op, &code, &text);
  ErrorNote note;
  auto text_of = [](const VeskarLib::VTuple& t) {
    if (t.Length() != 1 || t.Type() != V_TYPE_STRING) return std::string();
    const VeskarLib::VString s = t.S();  // the text lives as long as this string
    return std::string(s.Text() ? s.Text() : "");
  };
  note.op = text_of(op);
  note.text = text_of(text);
  if (code.Length() == 1 && code.Type() == V_TYPE_LONG) note.code = code.L();
  return note;
}

// Makes a failure of tuple_add (two lists of different lengths) the thread's most recent one and
// answers its note, so that a later call that notes nothing, or notes where it should not, shows
// against a note of another name.
inline ErrorNote NoteAnEarlierFailure() {
  const Vlong two[] = {1, 2}, three[] = {1, 2, 3};
  VeskarLib::VTuple sum;
  if (VeskarLib::tuple_add(VeskarLib::VTuple(two, 2), VeskarLib::VTuple(three, 3), &sum) == 2u) return ErrorNote();
  return LastErrorNote();
}

// The text of the last failure's extended information; "" when it holds no single text.
inline std::string LastErrorDetail() { return LastErrorNote().text; }

// A tuple access failure as one text: its fixed message, and " | " and the detail beside it when
// it carries one ("Index out of range | index 5, tuple length 3").
inline std::string AccessText(const VeskarLib::VTupleAccessException& e) {
  const char* message = e.ErrorMessage().Text();
  const char* detail = e.CapturedExtendedErrorMessage().Text();
  std::string text = message ? message : "";
  if (detail && *detail) text += std::string(" | ") + detail;
  return text;
}

}  // namespace veskar_test

#endif  // VESKAR_TESTS_SUPPORT_ERROR_DETAIL_H
