// A string made from local 8-bit text keeps its characters when the local code set changes before
// any other form is asked for: it reads its text in the code set it was made under, and its local
// form is built again for the code set current when it is asked. The change comes from the core's
// setting or from the locale set on another thread; the string is made by FromLocal8bit or by
// VString(const char*) under the local interface encoding.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "support.h"
#include "VeskarLib/VString.h"
#include "VeskarLib/VeskarAPI.h"
#include "support/encoding_scope.h"

using namespace VeskarLib;
using namespace values_test;
using veskar_test::EncodingScope;

namespace {

using veskar_test::kLatin1;
using veskar_test::kUtf8;

// The bytes of a text as hex pairs ("e9", "c3a9"), the units of a wide text as hex units ("e9").
std::string Hex(const char* s) {
  std::string out;
  for (; *s; ++s) {
    char b[3];
    std::snprintf(b, sizeof b, "%02x", static_cast<unsigned char>(*s));
    out += b;
  }
  return out;
}
std::string Hex(const wchar_t* w) {
  std::string out;
  for (; *w; ++w) {
    char b[16];
    std::snprintf(b, sizeof b, "%s%x", out.empty() ? "" : " ", static_cast<unsigned>(*w));
    out += b;
  }
  return out;
}

// Sets LC_CTYPE from another thread; the locale is the process's, so this thread sees it too.
void SetLocaleElsewhere(const char* name) {
  std::thread([name] { std::setlocale(LC_CTYPE, name); }).join();
}

// Puts the locale back after each test; each case puts the interface encoding and the core's code
// set back with an EncodingScope.
class StringCodeset : public testing::Test {
 protected:
  void SetUp() override { saved_ = std::setlocale(LC_CTYPE, nullptr); }
  void TearDown() override { std::setlocale(LC_CTYPE, saved_.c_str()); }
  std::string saved_;
};

struct Making {
  const char* what;
  std::function<bool()> before;  // the setting the string is made under; false: not available here
  std::function<VString()> make;
  std::function<void()> change;  // the change of code set that follows
  // What each form answers afterwards, asked first on a fresh string.
  const char* utf8;
  const char* local;
  const char* wide;
  const char* interface;
};

TEST_F(StringCodeset, LocalTextKeepsItsCharactersAcrossAChange) {
  const Making makings[] = {
      {"FromLocal8bit under Latin-1, then the core's code set UTF-8",
       [] { return vcore_test::set_local_codeset(kLatin1), true; }, [] { return VString::FromLocal8bit("\xe9"); },
       [] { vcore_test::set_local_codeset(kUtf8); }, "c3a9", "c3a9", "e9", "c3a9"},
      {"interface text under the local encoding and Latin-1, then UTF-8",
       [] {
         vcore_test::set_local_codeset(kLatin1);
         SetVlibInterfaceStringEncodingIsUtf8(false);
         return true;
       },
       [] { return VString("\xe9"); }, [] { vcore_test::set_local_codeset(kUtf8); }, "c3a9", "c3a9", "e9", "c3a9"},
      {"FromLocal8bit under UTF-8, then Latin-1", [] { return vcore_test::set_local_codeset(kUtf8), true; },
       [] { return VString::FromLocal8bit("\xc3\xa9"); }, [] { vcore_test::set_local_codeset(kLatin1); }, "c3a9",
       "e9", "e9", "c3a9"},
      {"FromLocal8bit under the C.UTF-8 locale, then the C locale set on another thread",
       [] {
         vcore_test::set_local_codeset(0);
         return std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
       },
       [] { return VString::FromLocal8bit("\xc3\xa9"); }, [] { SetLocaleElsewhere("C"); }, "c3a9", "!", "e9",
       "c3a9"},
  };
  struct Form {
    const char* what;
    std::function<std::string(const VString&)> read;
    const char* Making::*expected;
  } forms[] = {
      {"ToUtf8", [](const VString& s) { return Hex(s.ToUtf8()); }, &Making::utf8},
      {"ToLocal8bit", [](const VString& s) { return Hex(s.ToLocal8bit()); }, &Making::local},
      {"TextW", [](const VString& s) { return Hex(s.TextW()); }, &Making::wide},
      {"TextA under the UTF-8 interface",
       [](const VString& s) {
         SetVlibInterfaceStringEncodingIsUtf8(true);
         return Hex(s.TextA());
       },
       &Making::interface},
  };
  for (const Making& m : makings) {
    for (const Form& f : forms) {
      SCOPED_TRACE(std::string(m.what) + ", " + f.what);
      EncodingScope scope(true, 0);
      if (!m.before()) GTEST_SKIP() << "no C.UTF-8 locale";
      const VString s = m.make();
      m.change();
      const std::string got = Outcome([&] { return f.read(s); });
      EXPECT_EQ(got.substr(0, 1) == "!" ? "!" : got, m.*f.expected);
    }
  }
}

// Local texts made under two code sets are compared and joined by their characters: the one made
// under the earlier code set is brought to the current one.
TEST_F(StringCodeset, LocalTextsOfTwoCodeSetsCompareAndJoinByCharacters) {
  const struct Case {
    const char* what;
    std::function<std::string(const VString& older, VString& newer)> run;
    const char* expected;
  } cases[] = {
      {"equal", [](const VString& older, VString& newer) { return older == newer ? "yes" : "no"; }, "yes"},
      {"not equal", [](const VString& older, VString& newer) { return newer != older ? "yes" : "no"; }, "no"},
      {"joined", [](const VString& older, VString& newer) { return Hex((newer + older).ToUtf8()); }, "c3a9c3a9"},
      {"appended",
       [](const VString& older, VString& newer) {
         newer += older;
         return Hex(newer.ToUtf8());
       },
       "c3a9c3a9"},
  };
  for (const Case& c : cases) {
    EncodingScope scope(true, kLatin1);
    const VString older = VString::FromLocal8bit("\xe9");
    vcore_test::set_local_codeset(kUtf8);
    VString newer = VString::FromLocal8bit("\xc3\xa9");
    EXPECT_EQ(Outcome([&] { return c.run(older, newer); }), c.expected) << c.what;
  }
}

}  // namespace
