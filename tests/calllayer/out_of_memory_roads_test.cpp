// The library's own allocations when they fail (support/alloc_failure.h fails the n-th C++
// allocation of the thread): each call is run on a fresh thread with its first allocation failing,
// then its second, and so on until it makes no more. Every failure ends the call with a VException,
// never a call that goes on as if it had succeeded; one the library meets itself is "new" /
// "Out of memory" / 2. Nothing the call made or took a reference to is left behind (the leak check
// after the test).
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "VeskarLib/VException.h"
#include "VeskarLib/VMetrologyModel.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VScriptThread.h"
#include "VeskarLib/VSerializedItem.h"
#include "VeskarLib/VTuple.h"
#include "VeskarLib/VeskarAPI.h"
#include "error_codes.h"
#include "operator_ids.h"
#include "support/alloc_failure.h"
#include "veskarcore/veskarcore_testctl.h"

namespace {

using namespace VeskarLib;
using veskar_test::FailAllocationAfter;

void NoProcedure(void*) {}

struct Road {
  const char* what;
  std::function<void()> before;  // run on the thread before the failure is armed
  std::function<void()> call;
  std::function<void()> after;  // run once the failure is disarmed: gives back what the call made
  bool library_only;             // every allocation is the library's own: each failure is "new"
};

TEST(OutOfMemoryRoads, EveryFailedAllocationEndsTheCallWithAnException) {
  VScriptThreadContext context;
  // A header of an item of 8 payload bytes.
  char header[16] = {'V', 'S', 'E', 'R', 1, 1, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0};
  char* buffer = nullptr;
  unsigned long long size = 0;
  const float floats[] = {1.5f, 2.5f, 3.5f};
  const int ints[] = {1, 2, 3};
  const VTuple input(1.5);
  VTuple length;
  std::vector<void*> open;
  open.reserve(17);  // no allocation of the test's own while the failure is armed
  VMetrologyModel model;
  model.SetMetrologyModelImageSize(640, 480);
  Vlong copy = 0;
  VTuple joined, one;
  VTuple mutex, locked;
  CreateMutex(VTuple(), VTuple(), &mutex);
  const Vlong mutex_number = mutex[0].H().GetHandle();
  const Vlong two_integers[] = {mutex_number, mutex_number};
  const VTuple mutex_integers(two_integers, 2);
  const Road roads[] = {
      // Sixteen calls open at once fit the thread's own list; the seventeenth needs a list of more.
      {"the seventeenth call open at once",
       [&] {
         open.clear();
         for (int k = 0; k < 16; ++k) open.push_back(VeskarAPI::PreCall(vop::kTupleLength));
       },
       [&] { open.push_back(VeskarAPI::PreCall(vop::kTupleLength)); },
       [&] {
         while (!open.empty()) {
           VeskarAPI::PostCall(open.back(), verr::kOk);
           open.pop_back();
         }
       },
       false},
      {"a script thread with inputs and outputs", nullptr,
       [&] { VScriptThread t(context, reinterpret_cast<const void*>(&NoProcedure), 2, 2); }, nullptr, false},
      {"a tuple of floats", nullptr, [&] { VTuple t(floats, 3); }, nullptr, true},
      {"a tuple of ints", nullptr, [&] { VTuple t(ints, 3); }, nullptr, true},
      {"a stream item's buffer", nullptr, [&] { buffer = VSerializedItem::DeserializeInitFromHeader(header, true, &size); },
       [&] {
         if (!buffer) return;
         try {
           VSerializedItem::DeserializeBufferToItem(size, false, buffer);  // gives the buffer back
         } catch (const VException&) {
         }
         buffer = nullptr;
       },
       false},
      // The integer is answered only with the share that keeps its tool alive: a refused share ends
      // the call, and an integer answered names a live copy that an object takes over.
      {"a member answering a new tool as an integer", nullptr, [&] { copy = model.CopyMetrologyModel("all"); },
       [&] {
         if (!copy) return;
         try {
           VMetrologyModel taken(copy);
           EXPECT_EQ(taken.GetMetrologyModelParam("image_width")[0].L(), 640);
         } catch (const VException& e) {
           ADD_FAILURE() << "the integer answered names no live copy: " << e.ErrorMessage().Text();
         }
         copy = 0;
       },
       false},
      // The references the call takes on the tool its integers name are given back on every road
      // (the leak check after the test sees a tool kept alive by a lost one). The second one needs
      // a list of its own; the call refuses two where one is expected.
      // The output's record is taken over by a data object of its own type.
      {"an operator's output of several values", nullptr, [&] { TupleConcat(input, input, &joined); },
       [&] { joined = VTuple(); }, false},
      // One number into a tuple that holds no number to write it over: a new one-value data object.
      {"an operator's output of one number", nullptr, [&] { TupleLength(input, &one); }, [&] { one = VTuple(); }, false},
      {"a tool named by two integer forms", nullptr, [&] { TryLockMutex(mutex_integers, &locked); }, nullptr, false},
  };
  TupleLength(input, &length);  // the core's one-time setup, before any allocation fails
  for (const Road& road : roads) {
    long n = 1;
    for (;; ++n) {
      bool threw = false;
      std::string proc, message;
      unsigned code = 0;
      long made = 0;
      std::thread([&] {
        if (road.before) road.before();
        FailAllocationAfter(n);
        try {
          road.call();
          made = FailAllocationAfter(0);
        } catch (const VException& e) {
          made = FailAllocationAfter(0);  // first: the copies of its texts are the test's own allocations
          threw = true;
          proc = e.ProcName().Text() ? e.ProcName().Text() : "";
          message = e.ErrorMessage().Text() ? e.ErrorMessage().Text() : "";
          code = e.ErrorCode();
        } catch (const std::bad_alloc&) {
          made = FailAllocationAfter(0);
          proc = "std::bad_alloc";  // escaped the library
        }
        if (road.after) road.after();
      }).join();
      if (made < n) break;  // the call made fewer allocations: none failed
      EXPECT_TRUE(threw) << road.what << ": allocation " << n << " failed, and the call went on" << (proc.empty() ? "" : " (" + proc + ")");
      if (road.library_only) {
        EXPECT_EQ(proc, "new") << road.what << ", allocation " << n;
      }
      if (proc == "new") {
        EXPECT_EQ(message, "Out of memory") << road.what << ", allocation " << n;
        EXPECT_EQ(code, verr::kOk) << road.what << ", allocation " << n;
      }
      ASSERT_LT(n, 1000) << road.what;
    }
    EXPECT_GT(n, 1) << road.what << " allocates nothing";
  }
}

// A selection of several elements keeps its indices in a block of core memory: a core that has none
// to give ends the selection with the library's out-of-memory failure, whichever of the call's
// blocks it refuses.
TEST(OutOfMemoryRoads, ASelectionWithoutCoreMemoryForItsIndicesThrows) {
  const Vlong values[] = {10, 20, 30}, picked[] = {2, 0};
  const VTuple tuple(values, 3), indices(picked, 2);
  bool out_of_memory = false;
  for (long n = 1; n <= 8; ++n) {
    vcore_test::set_fail_alloc_after(n);
    try {
      const VTuple got = tuple[indices];
      EXPECT_EQ(got.Length(), 2) << "core block " << n;
    } catch (const VException& e) {
      out_of_memory = out_of_memory || (std::string(e.ProcName().Text()) == "new" && e.ErrorCode() == verr::kOk);
    }
    vcore_test::set_fail_alloc_after(-1);
  }
  EXPECT_TRUE(out_of_memory);
}

}  // namespace
