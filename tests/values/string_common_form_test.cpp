// Comparison and joining of strings made from local text while another code set is current: the
// texts are compared and joined in a form that holds every character of both, never in a code set
// that may not hold them, and the answer does not depend on what was asked of the strings before.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "VeskarLib/VException.h"
#include "VeskarLib/VString.h"
#include "support/encoding_scope.h"
#include "veskarcore/veskarcore_testctl.h"

using namespace VeskarLib;
using veskar_test::EncodingScope;

namespace {

using veskar_test::kLatin1;
using veskar_test::kUtf8;
constexpr int kAscii = 20127;

// Local text made under a code set.
VString LocalIn(int codeset, const char* text) {
  vcore_test::set_local_codeset(codeset);
  return VString::FromLocal8bit(text);
}

// What an operation gave: its text, or the message it threw.
std::string Outcome(const std::function<std::string()>& op) {
  try {
    return op();
  } catch (const VException& e) {
    return std::string("threw: ") + e.ErrorMessage().Text();
  }
}

TEST(StringCommonForm, LocalTextsAreComparedAndJoinedInAFormThatHoldsThem) {
  EncodingScope scope(true, kUtf8);
  const struct Case {
    const char* what;
    int a_codeset;
    const char* a;
    int b_codeset;
    const char* b;
    int current;  // a code set that holds neither text's characters
    bool equal;
    const char* joined_utf8;
  } cases[] = {
      {"one code set, another current", kUtf8, "\xe2\x82\xac", kUtf8, "\xe2\x82\xac", kLatin1, true, "\xe2\x82\xac\xe2\x82\xac"},
      {"one code set, different texts", kUtf8, "\xe2\x82\xac", kUtf8, "x", kLatin1, false, "\xe2\x82\xacx"},
      {"two code sets, one text", kLatin1, "caf\xe9", kUtf8, "caf\xc3\xa9", kAscii, true, "caf\xc3\xa9" "caf\xc3\xa9"},
      {"two code sets, different texts", kLatin1, "\xe9", kUtf8, "\xc3\xa8", kAscii, false, "\xc3\xa9\xc3\xa8"},
      // The first one's code set cannot hold the other's character.
      {"two code sets, a character only the second holds", kLatin1, "\xe9", kUtf8, "\xe2\x82\xac", kAscii, false,
       "\xc3\xa9\xe2\x82\xac"},
  };
  for (const Case& c : cases) {
    // Each operation on fresh strings, asked twice: the first answer is the second.
    const std::function<std::string(const VString&, const VString&)> ops[] = {
        [](const VString& a, const VString& b) { return std::string(a == b ? "equal" : "different"); },
        [](const VString& a, const VString& b) { return std::string(a != b ? "different" : "equal"); },
        [](const VString& a, const VString& b) { return std::string((VString(a) + b).ToUtf8()); },
        [](const VString& a, const VString& b) {
          VString joined(a);
          joined += b;
          return std::string(joined.ToUtf8());
        },
    };
    const std::string expected[] = {c.equal ? "equal" : "different", c.equal ? "equal" : "different", c.joined_utf8,
                                    c.joined_utf8};
    for (size_t k = 0; k < 4; ++k) {
      const VString a = LocalIn(c.a_codeset, c.a), b = LocalIn(c.b_codeset, c.b);
      vcore_test::set_local_codeset(c.current);
      EXPECT_EQ(Outcome([&] { return ops[k](a, b); }), expected[k]) << c.what << ", operation " << k;
      EXPECT_EQ(Outcome([&] { return ops[k](a, b); }), expected[k]) << c.what << ", operation " << k << " again";
    }
  }
}

}  // namespace
