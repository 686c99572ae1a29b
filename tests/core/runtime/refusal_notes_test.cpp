// refusal_notes_test.cpp: every C function of the core that refuses a call notes the refusal in the
// thread's extended error information under its own name and with the code it answers, so that
// get_extended_error_info names the function that refused: not a neighbour, and not the failure
// noted before it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/error_detail.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VTuple.h"
#include "error_codes.h"
#include "operator_ids.h"
#include "veskarcore/veskarcore.h"

namespace {

using VeskarLib::VTuple;

struct Refusal {
  const char* what;
  const char* function;             // the name the refusal must be noted under
  std::function<unsigned()> call;   // makes the refused call and answers its code
};

TEST(RefusalNotes, EachRefusalIsNotedUnderItsOwnFunction) {
  const VTuple text("abc");
  int counter = 0;
  void* context = nullptr;
  void* thread = nullptr;
  ASSERT_EQ(VXCreateVThreadContext(&context), 2u);
  ASSERT_EQ(VXCreateVThread(context, &thread), 2u);
  const std::vector<Refusal> refusals = {
      {"VctGetD of a string", "VctGetD",
       [&] {
         int err = 2;
         VctGetD(&text.GetVctupleRef(), 0, &err);
         return static_cast<unsigned>(err);
       }},
      {"VctGetD beyond the end", "VctGetD",
       [&] {
         int err = 2;
         VctGetD(&text.GetVctupleRef(), 3, &err);
         return static_cast<unsigned>(err);
       }},
      // The typed copies into a record, twins that differ in their name and value type.
      {"VctCopyElemL of a negative count", "VctCopyElemL",
       [] {
         VCTUPLE record{};
         const Vlong values[] = {1};
         return VctCopyElemL(nullptr, &record, values, -1, 0);
       }},
      {"VctCopyElemD of a negative count", "VctCopyElemD",
       [] {
         VCTUPLE record{};
         const double values[] = {1.5};
         return VctCopyElemD(nullptr, &record, values, -1, 0);
       }},
      {"VctCopyElemCPar of a negative count", "VctCopyElemCPar",
       [] {
         VCTUPLE record{};
         Vcpar cell{};
         return VctCopyElemCPar(nullptr, &record, &cell, -1, 0);
       }},
      {"VXThreadUnlockLocalVar of no thread", "VXThreadUnlockLocalVar",
       [&] { return VXThreadUnlockLocalVar(&counter); }},
      {"VXThreadUnlockLocalVar of a lock not held", "VXThreadUnlockLocalVar",
       [&] { return VXThreadUnlockLocalVar(thread); }},
      {"VDeleteVProc of the instance just deleted", "VDeleteVProc",
       [] {
         void* proc = nullptr;
         if (VCreateVProc(vop::kTupleAdd, &proc) != 2u || VDeleteVProc(proc, 0, 2) != 2u) return 0u;
         return VDeleteVProc(proc, 0, 2);
       }},
      {"VDeleteVProc of a deleted instance created before another", "VDeleteVProc",
       [] {
         void *first = nullptr, *second = nullptr;
         if (VCreateVProc(vop::kTupleAdd, &first) != 2u) return 0u;
         if (VCreateVProc(vop::kTupleAdd, &second) != 2u) return 0u;
         unsigned again = 0;
         if (VDeleteVProc(first, 0, 2) == 2u) again = VDeleteVProc(first, 0, 2);
         VDeleteVProc(second, 0, 2);
         return again;
       }},
  };
  for (const Refusal& r : refusals) {
    // A failure of another name first, so that a refusal noted nowhere shows as that one.
    ASSERT_EQ(veskar_test::NoteAnEarlierFailure().op, "tuple_add");
    const unsigned code = r.call();
    EXPECT_NE(code, 2u) << r.what << ": not refused";
    EXPECT_NE(code, 0u) << r.what << ": the setup failed";
    const veskar_test::ErrorNote note = veskar_test::LastErrorNote();
    EXPECT_EQ(note.op, r.function) << r.what;
    EXPECT_EQ(note.code, static_cast<Vlong>(code)) << r.what;
    EXPECT_FALSE(note.text.empty()) << r.what;
  }
  EXPECT_EQ(VXClearVThreadContext(context), 2u);
}

}  // namespace
