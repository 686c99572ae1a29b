// The test control's reset puts every setting the core keeps for the whole process back to its
// default: those set_system sets and get_system answers, the legacy handle mode, the core's text
// encoding and the local code set.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "VeskarLib/VSystem.h"
#include "veskarcore/veskarcore.h"
#include "veskarcore/veskarcore_testctl.h"

using namespace VeskarLib;

namespace {

const char* const kSystemSettings[] = {"thread_num", "width", "height", "reaction", "max_result_bytes"};

// Every setting as text, in one order: the system settings, then the rest of the core's.
std::vector<std::string> Settings() {
  std::vector<std::string> out;
  for (const char* name : kSystemSettings)
    out.push_back(std::string(name) + " " + VSystem::GetSystem(name).ToString().Text());
  unsigned char legacy = 2;
  EXPECT_EQ(2u, VLIVGetGV_LegacyHandleMode(&legacy));
  out.push_back("legacy " + std::to_string(legacy));
  out.push_back("encoding " + std::to_string(VGetVcoreEncoding()));
  out.push_back("local codeset " + std::to_string(VGetLocal8bitCodesetRaw()));
  return out;
}

TEST(SettingsReset, TheResetPutsEverySettingBackToItsDefault) {
  vcore_test::reset();
  const std::vector<std::string> defaults = Settings();
  const char* const changed[] = {"3", "100", "200", "true", "4096"};
  for (size_t k = 0; k < std::size(kSystemSettings); ++k) VSystem::SetSystem(kSystemSettings[k], changed[k]);
  vcore_test::set_legacy_handle_mode(true);
  vcore_test::set_local_codeset(VGetLocal8bitCodesetRaw() == 1252 ? 1250 : 1252);
  vcore_test::set_core_encoding(1);
  const std::vector<std::string> set = Settings();
  ASSERT_EQ(defaults.size(), set.size());
  for (size_t k = 0; k < set.size(); ++k) EXPECT_NE(defaults[k], set[k]) << "the change of " << set[k] << " took";
  vcore_test::reset();
  EXPECT_EQ(defaults, Settings());
}

}  // namespace
