// step_failure_notes_test.cpp: a step of an operator's call that a hook refuses (the creation, an
// iconic store, an output's preparation, the call, the deletion) writes the thread's extended
// error information under the operator's name with the step's code, as the operator's own failure
// does; the steps before it, which succeed, leave the earlier failure's note in place.
#include <gtest/gtest.h>

#include <string>

#include "support/error_detail.h"
#include "error_codes.h"
#include "operator_ids.h"
#include "veskarcore/veskarcore.h"
#include "veskarcore/veskarcore_testctl.h"

namespace {

using vcore_test::Script;

TEST(StepFailureNotes, EachRefusedStepIsNotedUnderTheOperator) {
  long* key = vcore_test::new_test_key();
  struct Case {
    const char* what;
    unsigned Script::*step;
  };
  const Case cases[] = {
      {"create", &Script::create},   {"iconic store", &Script::store_iconic}, {"output preparation", &Script::init},
      {"call", &Script::call},       {"delete", &Script::del},
  };
  const unsigned code = verr::kErrParamValue;
  for (const Case& c : cases) {
    // A failure of another name first, so that a step noted nowhere shows as that one.
    ASSERT_EQ(veskar_test::NoteAnEarlierFailure().op, "tuple_add");
    Script script;
    script.*c.step = code;
    vcore_test::script(vop::kThreshold, script);
    // The steps run up to the refused one, whose note is read at once: the deletion with its code
    // would otherwise note the failure in the step's place.
    void* proc = nullptr;
    unsigned answer = VCreateVProc(vop::kThreshold, &proc);
    if (answer == 2u) answer = CStoreInpKeyPar(proc, 1, key);
    if (answer == 2u) answer = VLIInitOCT(proc, 1);
    if (answer == 2u) answer = CCallVProc(proc);
    const veskar_test::ErrorNote note = answer == 2u ? veskar_test::ErrorNote() : veskar_test::LastErrorNote();
    if (proc) {
      const unsigned deleted = VDeleteVProc(proc, 0, answer == 2u ? 2u : verr::kErrLibraryFailure);
      if (answer == 2u) answer = deleted;
    }
    vcore_test::unscript_all();
    EXPECT_EQ(answer, code) << c.what;
    const veskar_test::ErrorNote last = c.step == &Script::del ? veskar_test::LastErrorNote() : note;
    EXPECT_EQ(last.op, "threshold") << c.what;
    EXPECT_EQ(last.code, static_cast<Vlong>(code)) << c.what;
  }
  VLIClearObject(key);
}

// A step given an index the operator lacks is refused without any hook, and noted the same way.
TEST(StepFailureNotes, AStepsRefusedIndexIsNotedUnderTheOperator) {
  long* key = vcore_test::new_test_key();
  struct Case {
    const char* what;
    unsigned (*step)(void* proc, long* key);
    unsigned code;
  };
  const Case cases[] = {
      {"output index past the last", [](void* proc, long*) { return VLIInitOCT(proc, V_MAX_CTRL_OUTPUTS); },
       verr::kErrParamIndex},
      {"negative output index", [](void* proc, long*) { return VLIInitOCT(proc, -1); }, verr::kErrParamIndex},
      {"iconic input the operator lacks", [](void* proc, long* k) { return CStoreInpKeyPar(proc, 2, k); },
       verr::kErrParamIndex},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(veskar_test::NoteAnEarlierFailure().op, "tuple_add");
    void* proc = nullptr;
    ASSERT_EQ(VCreateVProc(vop::kThreshold, &proc), 2u);
    EXPECT_EQ(c.step(proc, key), c.code) << c.what;
    const veskar_test::ErrorNote note = veskar_test::LastErrorNote();
    EXPECT_EQ(VDeleteVProc(proc, 0, verr::kErrLibraryFailure), 2u);
    EXPECT_EQ(note.op, "threshold") << c.what;
    EXPECT_EQ(note.code, static_cast<Vlong>(c.code)) << c.what;
    EXPECT_NE(note.text.find("does not exist"), std::string::npos) << c.what << ": " << note.text;
  }
  VLIClearObject(key);
}

}  // namespace
