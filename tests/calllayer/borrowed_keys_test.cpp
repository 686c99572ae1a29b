// borrowed_keys_test.cpp: the call layer's primitives that look at object keys the caller owns
// borrow them: each key has the references it had before, whatever the answer.
#include <gtest/gtest.h>

#include "VeskarLib/VObject.h"
#include "VeskarLib/VeskarAPI.h"
#include "veskarcore/veskarcore_testctl.h"

using namespace VeskarLib;

namespace {

TEST(BorrowedKeys, AComparisonOfTwoKeysLeavesEachItsReferences) {
  long* a = vcore_test::new_test_key();
  long* b = vcore_test::new_test_key();
  {
    const VObject own_a(a, false), own_b(b, false);  // release the keys when the test ends
    for (long* second : {b, a}) {
      VeskarAPI::TestEqualObj(a, second);
      EXPECT_EQ(vcore_test::key_refs(a), 1);
      EXPECT_EQ(vcore_test::key_refs(b), 1);
    }
  }
}

}  // namespace
