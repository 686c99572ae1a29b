// borrowed_keys_test.cpp: the call layer's primitives that look at object keys the caller owns
// borrow them: each key has the references it had before, whatever the answer.
#include <gtest/gtest.h>

#include <functional>

#include "VeskarLib/VException.h"
#include "VeskarLib/VObject.h"
#include "VeskarLib/VeskarAPI.h"
#include "veskarcore/veskarcore_testctl.h"

using namespace VeskarLib;

namespace {

TEST(BorrowedKeys, EachPrimitiveLeavesTheKeysTheirReferences) {
  long* a = vcore_test::new_test_key();
  long* b = vcore_test::new_test_key();
  const VObject own_a(a, false), own_b(b, false);  // release the keys when the test ends
  const struct {
    const char* what;
    std::function<void()> look;
  } cases[] = {
      {"TestEqualObj of two keys", [&] { VeskarAPI::TestEqualObj(a, b); }},
      {"TestEqualObj of one key twice", [&] { VeskarAPI::TestEqualObj(b, b); }},
      {"AssertObjectClass", [&] {
         try {
           VeskarAPI::AssertObjectClass(a, "region");
         } catch (const VException&) {
           // the answer does not matter here
         }
       }},
  };
  for (const auto& c : cases) {
    c.look();
    EXPECT_EQ(vcore_test::key_refs(a), 1) << c.what;
    EXPECT_EQ(vcore_test::key_refs(b), 1) << c.what;
  }
}

}  // namespace
