// call_failure_note_test.cpp: the library's note of a failed call (VLINoteCallFailure) refuses a
// call without a detail text or for no live call, with the code a caller can act on and noted under
// its own name, and keeps nothing of it; a note with its text is kept for the call.
#include <gtest/gtest.h>

#include <string>

#include "error_codes.h"
#include "operator_ids.h"
#include "support/error_detail.h"
#include "veskarcore/veskarcore.h"

namespace {

TEST(CallFailureNote, RefusesANullDetailAndAMissingCall) {
  void* proc = nullptr;
  ASSERT_EQ(VCreateVProc(vop::kTupleAdd, &proc), 2u);
  int not_a_call = 0;
  const struct {
    const char* what;
    void* proc;
    const char* detail;
    unsigned code;
  } cases[] = {
      {"no detail text", proc, nullptr, verr::kErrNullArg},
      {"no live call", &not_a_call, "a detail", verr::kErrInstance},
      {"a detail for a live call", proc, "a detail", 2u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(VLINoteCallFailure(c.proc, verr::kErrParamValue, c.detail), c.code);
    if (c.code != 2u) {
      const veskar_test::ErrorNote note = veskar_test::LastErrorNote();
      EXPECT_EQ(note.op, "VLINoteCallFailure");
      EXPECT_EQ(note.code, static_cast<Vlong>(c.code));
    }
  }
  EXPECT_EQ(VDeleteVProc(proc, 0, 2), 2u);
}

}  // namespace
