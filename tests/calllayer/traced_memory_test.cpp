// traced_memory_test.cpp: the blocks of core memory the library takes itself (the buffer of a
// serialised item being rebuilt, the positions of a tuple indexed by a tuple) go through the core's
// traced allocator while the core traces memory and through the plain one otherwise; a refused
// block answers the core's own code, and every block is given back in both settings. The texts the
// library gives back (loaded texts, texts of cells) take the traced road while memory is traced.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "error_codes.h"
#include "operator_ids.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VSerializedItem.h"
#include "VeskarLib/VTuple.h"
#include "VeskarLib/VeskarAPI.h"
#include "veskarcore/veskarcore.h"
#include "veskarcore/veskarcore_testctl.h"
#include "support/little_endian.h"
#include "support/error_detail.h"

using namespace VeskarLib;

namespace {

// The core traces memory while alive.
class TracedMemory {
 public:
  explicit TracedMemory(bool on) : was_(VTraceMemory) { VTraceMemory = on ? 1 : 0; }
  ~TracedMemory() { VTraceMemory = was_; }
  TracedMemory(const TracedMemory&) = delete;
  TracedMemory& operator=(const TracedMemory&) = delete;

 private:
  int was_;
};

// The core's item header for a payload of n bytes.
std::vector<char> Header(unsigned long long n) {
  std::vector<char> h = {'V', 'S', 'E', 'R', 1, 3, 0, 0};
  veskar_test::AppendLittleEndian(&h, n);
  return h;
}

// The core function named in the extended error information of the last refusal.
std::string RefusingFunction() { return veskar_test::LastErrorNote().op; }

struct Road {
  const char* what;
  std::function<void()> use;  // takes a block and gives it back
};

TEST(TracedMemory, EachBlockTakesTheRoadTheSettingSaysAndIsGivenBack) {
  // Built before any allocation is refused: only the road's own block is.
  VTuple values, indices;
  values.Append(Vlong(5)).Append(Vlong(6)).Append(Vlong(7));
  indices.Append(Vlong(0)).Append(Vlong(2));
  const std::vector<char> header = Header(4);
  const Road roads[] = {
      {"a serialised item rebuilt from a header",
       [&] {
         std::vector<char> h = header;
         unsigned long long size = 0;
         char* buffer = VSerializedItem::DeserializeInitFromHeader(h.data(), true, &size);
         try {
           VSerializedItem::DeserializeBufferToItem(size, false, buffer);  // refused: gives the buffer back
         } catch (const VException& e) {
           EXPECT_STREQ(e.ErrorMessage().Text(), "Unexpected end of serialization data");
         }
       }},
      {"a tuple indexed by a tuple", [&] { EXPECT_EQ(values[indices].ToTuple().Length(), 2); }},
  };
  for (bool traced : {false, true}) {
    TracedMemory trace(traced);
    const char* const allocator = traced ? "VXAllocMemCheck" : "VXAlloc";
    for (const Road& r : roads) {
      SCOPED_TRACE(std::string(r.what) + (traced ? ", traced" : ", untraced"));
      const long blocks = vcore_test::counters().blocks;
      r.use();
      EXPECT_EQ(vcore_test::counters().blocks, blocks) << "every block given back";
      // The first block the road takes is refused: the core names its allocator, and the library
      // throws with nothing left behind.
      vcore_test::set_fail_alloc_after(1);
      bool refused = false;
      try {
        r.use();
      } catch (const VException&) {
        refused = true;
      }
      vcore_test::set_fail_alloc_after(-1);
      EXPECT_TRUE(refused);
      EXPECT_EQ(RefusingFunction(), allocator);
      EXPECT_EQ(vcore_test::counters().blocks, blocks);
    }
  }
}

TEST(TracedMemory, ARefusedItemBufferAnswersTheCoresCode) {
  for (bool traced : {false, true}) {
    TracedMemory trace(traced);
    std::vector<char> h = Header(4);
    unsigned long long size = 0;
    vcore_test::set_fail_alloc_after(1);
    unsigned code = V_MSG_OK;
    try {
      VSerializedItem::DeserializeInitFromHeader(h.data(), true, &size);
    } catch (const VException& e) {
      code = e.ErrorCode();
    }
    vcore_test::set_fail_alloc_after(-1);
    EXPECT_EQ(code, verr::kErrNoMemory) << (traced ? "traced" : "untraced");
  }
}

// The texts the library gives back to the core while memory is traced: each one through the
// traced function, so that the trace holds no block the core handed out while tracing and the
// library freed past it, and every block is given back.
TEST(TracedMemory, EveryTextIsGivenBackThroughTheTrace) {
  const int op = vop::kGetExtendedErrorInfo;  // no inputs, 3 control outputs
  const Road roads[] = {
      {"one text loaded into a string",
       [&] {
         vcore_test::Script s;
         s.control_out = {{vcore_test::Value::S("abc")}};
         vcore_test::script(op, s);
         VString text;
         VRun(op, [&](void* p) {
           for (int i = 0; i < 3; ++i) VeskarAPI::InitOutp(p, i);
           VeskarAPI::CallProcedure(p);
           VeskarAPI::LoadEnc(p, 0, &text);
         });
         vcore_test::unscript_all();
         EXPECT_STREQ(text.Text(), "abc");
       }},
      {"one text loaded into a tuple that holds one text",
       [] {
         VTuple out("x");
         TupleChr(VTuple(Vlong(0x41)), &out);
         EXPECT_STREQ(out.S().Text(), "A");
       }},
      {"a text written over a text of a mixed tuple",
       [] {
         VTuple t;
         t.Append(Vlong(1)).Append("x");
         t[1] = "y";
         EXPECT_STREQ(t[1].S().Text(), "y");
       }},
      {"a text tuple made mixed, each allocation refused in turn",
       [] {
         for (long n = 1; n <= 8; ++n) {
           VTuple t("a");
           t.Append("b");
           vcore_test::set_fail_alloc_after(n);
           try {
             t[0] = Vlong(3);
           } catch (const VException&) {
           }
           vcore_test::set_fail_alloc_after(-1);
         }
       }},
  };
  TracedMemory trace(true);
  for (const Road& r : roads) {
    SCOPED_TRACE(r.what);
    const long blocks = vcore_test::counters().blocks;
    const long missed = vcore_test::untraced_frees_while_tracing();
    r.use();
    EXPECT_EQ(vcore_test::untraced_frees_while_tracing(), missed) << "a traced block freed past the trace";
    EXPECT_EQ(vcore_test::counters().blocks, blocks) << "every block given back";
  }
}

// The trace's own count: a block freed through an untraced function while memory is traced counts
// one, through a traced function none, and nothing counts while memory is not traced.
TEST(TracedMemory, TheTraceCountsEachFreePastIt) {
  const struct Free {
    const char* what;
    unsigned (*free)(void* block);
    long counted;  // while traced
  } frees[] = {
      {"VXFree", [](void* b) { return VXFree(nullptr, b); }, 1},
      {"VXFreeGeneral", [](void* b) { return VXFreeGeneral(nullptr, b); }, 1},
      {"VXFreeMemCheck", [](void* b) { return VXFreeMemCheck(nullptr, b, "test", __LINE__); }, 0},
      {"VXFreeGeneralMemCheck", [](void* b) { return VXFreeGeneralMemCheck(nullptr, b, "test", __LINE__); }, 0},
  };
  for (bool traced : {false, true}) {
    TracedMemory trace(traced);
    for (const Free& f : frees) {
      void* block = nullptr;
      ASSERT_EQ(VXAlloc(nullptr, 8, &block), V_MSG_OK);
      const long missed = vcore_test::untraced_frees_while_tracing();
      EXPECT_EQ(f.free(block), V_MSG_OK) << f.what;
      EXPECT_EQ(f.free(nullptr), V_MSG_OK) << f.what << " of null";
      EXPECT_EQ(vcore_test::untraced_frees_while_tracing() - missed, traced ? f.counted : 0)
          << f.what << (traced ? ", traced" : ", untraced");
    }
  }
}

}  // namespace
