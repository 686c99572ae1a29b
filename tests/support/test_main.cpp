// test_main.cpp: the main of every test executable. Besides running the tests it checks after each
// test that the core's counters of live instances, keys, handles and memory blocks are as they were
// before it, so any leak fails the test that caused it.
#include <gtest/gtest.h>

#include "veskarcore/veskarcore_testctl.h"

namespace {

class LeakCheck : public testing::EmptyTestEventListener {
 public:
  void OnTestStart(const testing::TestInfo&) override {
    vcore_test::reset();
    before_ = vcore_test::counters();
  }
  void OnTestEnd(const testing::TestInfo& info) override {
    vcore_test::Counters after = vcore_test::counters();
    vcore_test::reset();
    if (after != before_)
      ADD_FAILURE() << info.test_suite_name() << "." << info.name() << " leaked: before "
                    << vcore_test::describe(before_) << ", after " << vcore_test::describe(after);
  }

 private:
  vcore_test::Counters before_;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new LeakCheck);
  return RUN_ALL_TESTS();
}
