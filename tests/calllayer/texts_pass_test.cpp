// LoadEnc into a tuple transcodes the core's texts exactly when the interface and the core hold
// them in different code sets: the interface encoding, the core's encoding and its local code set,
// all three read at the load. Texts that pass unchanged keep their bytes even when they are no
// text of either code set; a transcoding would refuse those.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "operator_ids.h"
#include "support/encoding_scope.h"
#include "support/operator_roles.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VTuple.h"
#include "VeskarLib/VeskarAPI.h"
#include "veskarcore/veskarcore_testctl.h"

using namespace VeskarLib;

namespace {

using veskar_test::kThreeOutputs;  // no inputs, 3 control outputs
using veskar_test::kLatin1;
constexpr int kCoreLocal = 1;  // a core encoding other than UTF-8: the core's texts are local

// The texts of a tuple as hex pairs, one word a text ("e9 ff").
std::string Hex(const VTuple& t) {
  std::string out;
  for (Vlong k = 0; k < t.Length(); ++k) {
    if (k) out += " ";
    for (const char* s = t[k].S().Text(); *s; ++s) {
      char b[3];
      std::snprintf(b, sizeof b, "%02x", static_cast<unsigned char>(*s));
      out += b;
    }
  }
  return out;
}

// LoadEnc of a scripted output of the given texts into `into`; its texts as hex, "!" when the load
// refused them.
std::string LoadEncOf(const std::vector<const char*>& texts, VTuple into) {
  vcore_test::Script s;
  std::vector<vcore_test::Value> output;
  for (const char* t : texts) output.push_back(vcore_test::Value::S(t));
  s.control_out = {output};
  vcore_test::script(kThreeOutputs, s);
  std::string answer;
  try {
    VRun(kThreeOutputs, [&](void* p) {
      for (int i = 0; i < 3; ++i) VeskarAPI::InitOutp(p, i);
      VeskarAPI::CallProcedure(p);
      VeskarAPI::LoadEnc(p, 0, &into);
    });
    answer = Hex(into);
  } catch (const VException&) {
    answer = "!";
  }
  vcore_test::unscript_all();
  return answer;
}

struct CoreEncodingScope {
  explicit CoreEncodingScope(int encoding) { vcore_test::set_core_encoding(encoding); }
  ~CoreEncodingScope() { vcore_test::set_core_encoding(V_ENCODING_UTF8); }
};

struct Case {
  const char* what;
  bool interface_utf8;
  int core_encoding;
  int local_codeset;
  const char* text;      // the core's text
  const char* expected;  // its bytes in the interface, hex
};

const Case kCases[] = {
    {"UTF-8 at the interface and in the core", true, V_ENCODING_UTF8, kLatin1, "\xff", "ff"},
    {"the local code set at the interface and in the core", false, kCoreLocal, kLatin1, "\xff", "ff"},
    {"a local code set of UTF-8, local interface, UTF-8 core", false, V_ENCODING_UTF8, V_CODESET_UTF8, "\xff", "ff"},
    {"a local code set of UTF-8, UTF-8 interface, local core", true, kCoreLocal, V_CODESET_UTF8, "\xff", "ff"},
    {"local interface, UTF-8 core", false, V_ENCODING_UTF8, kLatin1, "\xc3\xa9", "e9"},
    {"UTF-8 interface, local core", true, kCoreLocal, kLatin1, "\xe9", "c3a9"},
};

TEST(TextsPass, LoadEncTranscodesOnlyBetweenDifferentCodeSets) {
  for (const Case& c : kCases) {
    veskar_test::EncodingScope encoding(c.interface_utf8, c.local_codeset);
    CoreEncodingScope core(c.core_encoding);
    // The general road (several texts into a fresh tuple) and the one that writes one text into a
    // tuple holding one text in place.
    EXPECT_EQ(LoadEncOf({c.text, c.text}, VTuple()), std::string(c.expected) + " " + c.expected) << c.what;
    EXPECT_EQ(LoadEncOf({c.text}, VTuple("x")), c.expected) << c.what << ", in place";
  }
}

}  // namespace
