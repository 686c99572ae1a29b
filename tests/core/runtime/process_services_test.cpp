// process_services_test.cpp: the small process-wide services of the core: the window stack and the
// headers of serialised items.
#include <gtest/gtest.h>

#include <vector>

#include "error_codes.h"
#include "support/core_records.h"
#include "support/steps.h"
#include "veskarcore/veskarcore.h"
#include "veskarcore/veskarcore_testctl.h"

using namespace steps;

namespace core_records {
namespace {

TEST_F(Core, WindowStackAndSerialisedHeaders) {
  VWindowStackCloseAll();
  Vlong w = 0;
  int open = 1;
  EXPECT_EQ(VWindowStackGetActive(&w), verr::kErrWindowEmpty);
  EXPECT_EQ(VWindowStackPop(), verr::kErrWindowEmpty);
  VWindowStackIsOpen(&open);
  EXPECT_EQ(open, 0);
  VWindowStackPush(1);
  VWindowStackPush(2);
  VWindowStackPush(3);
  EXPECT_EQ(VWindowStackSetActive(1), 2u);
  VWindowStackGetActive(&w);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(VWindowStackSetActive(9), verr::kErrWindowUnknown);
  VWindowStackPop();
  VWindowStackGetActive(&w);
  EXPECT_EQ(w, 3);
  VWindowStackIsOpen(&open);
  EXPECT_EQ(open, 1);
  VWindowStackCloseAll();
  VWindowStackIsOpen(&open);
  EXPECT_EQ(open, 0);

  struct Case {
    std::vector<unsigned char> header;
    unsigned code;
    unsigned long long size;
  } cases[] = {
      {{'V', 'S', 'E', 'R', 1, 3, 0, 0, 0x10, 0x27, 0, 0, 0, 0, 0, 0}, 2, 10000},
      {{'V', 'S', 'E', 'R', 1, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 2, 1ull << 56},
      {{'V', 'S', 'E', 'X', 1, 3, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, verr::kErrSerialHeader, 0},
      {{'V', 'S', 'E', 'R', 2, 3, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, verr::kErrSerialHeader, 0},
      {{'V', 'S', 'E', 'R', 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, verr::kErrSerialHeader, 0},
  };
  for (const Case& c : cases) {
    unsigned long long size = 0;
    EXPECT_EQ(VGetSerializedSize(c.header.data(), &size), c.code);
    if (c.code == 2) {
      EXPECT_EQ(size, c.size);
    }
  }
}

}  // namespace
}  // namespace core_records
