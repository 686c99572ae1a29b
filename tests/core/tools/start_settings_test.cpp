// start_settings_test.cpp: a process starts with the settings the core's reset leaves (reaction
// off, the largest image sides, the default size limit per result): the values get_system answers
// are read once as the test executable starts, before any test has changed or reset a setting,
// and compared with what it answers after the reset every test starts with.
#include <gtest/gtest.h>

#include <string>

#include "support/tools_support.h"
#include "VeskarLib/VOperators.h"

namespace tools_test {
namespace {

using namespace VeskarLib;

std::string SystemSettings() {
  VTuple names = TupleOfStrings({"thread_num", "width", "height", "reaction", "max_result_bytes"}), values;
  GetSystem(names, &values);
  return Show(values);
}

// Read during the executable's static initialisation, after the libraries' own.
const std::string g_at_start = SystemSettings();

TEST(StartSettings, AProcessStartsWithTheSettingsAResetLeaves) {
  EXPECT_EQ(g_at_start, SystemSettings());
  VTuple reaction;
  GetSystem("reaction", &reaction);
  EXPECT_EQ(S(reaction), "false");
}

}  // namespace
}  // namespace tools_test
