// text_passes_unchanged_test.cpp: the core answers whether the interface's narrow texts are already
// in its own code set (so they are stored and loaded without transcoding) from the interface's
// encoding, the core's encoding and the local code set together, for every combination of the three.
#include <gtest/gtest.h>

#include "veskarcore/veskarcore.h"
#include "veskarcore/veskarcore_testctl.h"

namespace {

constexpr int kLocalEncoding = 1;  // any value but V_ENCODING_UTF8 makes the core's texts local 8-bit
constexpr int kLatin1 = 28591;

// The core's encoding and local code set for one scope, put back however the test ends.
class CoreTextScope {
 public:
  CoreTextScope(int encoding, int codeset) {
    vcore_test::set_core_encoding(encoding);
    vcore_test::set_local_codeset(codeset);
  }
  ~CoreTextScope() {
    vcore_test::set_core_encoding(V_ENCODING_UTF8);
    vcore_test::set_local_codeset(0);
  }
  CoreTextScope(const CoreTextScope&) = delete;
  CoreTextScope& operator=(const CoreTextScope&) = delete;
};

TEST(TextPassesUnchanged, AnswersWhetherBothSidesUseOneCodeSet) {
  const struct {
    int core_encoding;
    int local_codeset;
    int interface_utf8;
    int passes;
  } cases[] = {
      {V_ENCODING_UTF8, kLatin1, 1, 1},
      {V_ENCODING_UTF8, kLatin1, 0, 0},
      {V_ENCODING_UTF8, V_CODESET_UTF8, 0, 1},  // the local code set is UTF-8 as well
      {kLocalEncoding, kLatin1, 0, 1},
      {kLocalEncoding, kLatin1, 1, 0},
      {kLocalEncoding, V_CODESET_UTF8, 1, 1},   // the core's local texts are UTF-8
      {kLocalEncoding, V_CODESET_UTF8, 0, 1},
  };
  for (const auto& c : cases) {
    CoreTextScope scope(c.core_encoding, c.local_codeset);
    EXPECT_EQ(VTextPassesUnchanged(c.interface_utf8), c.passes)
        << "core encoding " << c.core_encoding << ", local code set " << c.local_codeset << ", interface UTF-8 "
        << c.interface_utf8;
  }
}

}  // namespace
