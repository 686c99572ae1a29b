// traced_memory_test.cpp: the blocks of core memory the library takes itself (the buffer of a
// serialised item being rebuilt, the positions of a tuple indexed by a tuple) go through the core's
// traced allocator while the core traces memory and through the plain one otherwise; a refused
// block answers the core's own code, and every block is given back in both settings.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "error_codes.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VSerializedItem.h"
#include "VeskarLib/VTuple.h"
#include "veskarcore/veskarcore.h"
#include "veskarcore/veskarcore_testctl.h"
#include "support/little_endian.h"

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
std::string RefusingFunction() {
  VTuple op, code, message;
  GetExtendedErrorInfo(&op, &code, &message);
  return op.Length() == 1 ? std::string(op.S()) : std::string();
}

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

}  // namespace
