// Keeps the README true: its table of operators the bundled core computes must name exactly the
// operators the core has registered.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "veskarcore/veskarcore.h"
#include "veskarcore/veskarcore_testctl.h"

namespace {

// An unopened file, a missing section or a section without table rows all give an empty set; a
// name listed in several rows counts once.
std::set<std::string> ReadmeOperators() {
  std::ifstream in(VESKAR_README_PATH);
  std::string line;
  bool inside = false;
  std::set<std::string> names;
  std::regex name_re("`([a-z][a-z0-9_]*)`");
  while (std::getline(in, line)) {
    // Only a level-two heading opens or closes the section; a "### " line fails the prefix test
    // and leaves it as it was.
    if (line.rfind("## ", 0) == 0) inside = line.find("What the bundled core computes") != std::string::npos;
    if (!inside || line.rfind("|", 0) != 0) continue;
    // For "| group | `abc` |" this keeps " `abc` |"; without a second bar, npos + 1 wraps to 0 and
    // the whole line is searched.
    std::string cells = line.substr(line.find('|', 1) + 1);  // skip the group column
    for (std::sregex_iterator it(cells.begin(), cells.end(), name_re), end; it != end; ++it)
      names.insert((*it)[1]);
  }
  return names;
}

TEST(Readme, ListsExactlyTheComputedOperators) {
  std::set<std::string> listed = ReadmeOperators();
  // Stops here, so an unread page does not report every computed operator as missing.
  ASSERT_FALSE(listed.empty()) << "no operator table found in " << VESKAR_README_PATH;
  std::set<std::string> computed;
  for (int index : vcore_test::computed_operators()) computed.insert(VOIGet_LogicalName(index));
  for (const std::string& n : computed) EXPECT_TRUE(listed.count(n)) << n << " is computed but not in the README";
  for (const std::string& n : listed) EXPECT_TRUE(computed.count(n)) << n << " is in the README but not computed";
}

}  // namespace
