// The local code set has one home, the core: every text road of the library (the loads of one text
// and of several, into a fresh tuple and into one that holds a text, the load into a string, the
// text stores, a string's narrow forms) follows a change of the core's setting, of the locale and
// the core's reset made after a first call, as a first call after the change would.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <functional>
#include <string>

#include "operator_ids.h"
#include "support/operator_roles.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VeskarAPI.h"
#include "veskarcore/veskarcore_testctl.h"

using namespace VeskarLib;

namespace {

using veskar_test::kThreeOutputs;  // no inputs, 3 control outputs

// The bytes of a text as hex pairs ("e9", "c3a9").
std::string Hex(const char* s) {
  std::string out;
  for (; s && *s; ++s) {
    char b[3];
    std::snprintf(b, sizeof b, "%02x", static_cast<unsigned char>(*s));
    out += b;
  }
  return out;
}

// The values a tuple's record holds, texts as hex, numbers as decimal text ("e9 41", "233").
std::string HexValues(const VTuple& t) {
  const VCTUPLE& r = t.GetVctupleRef();
  std::string out;
  for (Vlong k = 0; k < r.length; ++k) {
    if (k) out += " ";
    const Vpar& v = static_cast<const Vpar*>(r.elem)[k];
    out += r.type == V_TYPE_STRING ? Hex(v.s) : std::to_string(v.l);
  }
  return out;
}

// Runs a road; answers what it answered, or "!" when it threw.
std::string Answer(const std::function<std::string()>& road) {
  try {
    return road();
  } catch (const VException&) {
    return "!";
  }
}

// LoadEnc of a scripted output holding the UTF-8 text of U+00E9 into a string, read in the
// interface encoding.
std::string LoadedString() {
  vcore_test::Script s;
  s.control_out = {{vcore_test::Value::S("\xc3\xa9")}};
  vcore_test::script(kThreeOutputs, s);
  VString text;
  VRun(kThreeOutputs, [&](void* p) {
    for (int i = 0; i < 3; ++i) VeskarAPI::InitOutp(p, i);
    VeskarAPI::CallProcedure(p);
    VeskarAPI::LoadEnc(p, 0, &text);
  });
  vcore_test::unscript_all();
  return Hex(text.TextA());
}

struct Road {
  const char* what;
  std::function<std::string()> run;
  const char* ok;  // the answer when the interface's code set holds U+00E9 (ISO 8859-1)
};

const Road kRoads[] = {
    {"one text into a fresh tuple", [] {
       VTuple out;
       TupleChr(VTuple(Vlong(0xe9)), &out);
       return HexValues(out);
     }, "e9"},
    {"one text into a tuple that holds one text", [] {
       VTuple out("x");
       TupleChr(VTuple(Vlong(0xe9)), &out);
       return HexValues(out);
     }, "e9"},
    {"one text into a tuple that holds a number", [] {
       VTuple out(Vlong(7));
       TupleChr(VTuple(Vlong(0xe9)), &out);
       return HexValues(out);
     }, "e9"},
    {"several texts", [] {
       Vlong codes[] = {0xe9, 0x41};
       VTuple out;
       TupleChr(VTuple(codes, 2), &out);
       return HexValues(out);
     }, "e9 41"},
    {"a text into a string", LoadedString, "e9"},
    {"a text tuple stored", [] {
       VTuple out;
       TupleOrds(VTuple("\xe9"), &out);
       return HexValues(out);
     }, "233"},
    {"a string stored", [] {
       VTuple out;
       TupleOrds(VTuple(VString("\xe9")), &out);
       return HexValues(out);
     }, "233"},
    {"a string's interface form of UTF-8 text", [] { return Hex(VString::FromUtf8("\xc3\xa9").TextA()); }, "e9"},
    {"a string's UTF-8 form of interface text", [] { return Hex(VString("\xe9").ToUtf8()); }, "c3a9"},
};

// Puts the interface into the local 8-bit code set for the test, and the locale back afterwards.
class CodesetChange : public testing::Test {
 protected:
  void SetUp() override { saved_ = std::setlocale(LC_CTYPE, nullptr); }
  void TearDown() override {
    SetVlibInterfaceStringEncodingIsUtf8(true);
    vcore_test::set_local_codeset(0);
    std::setlocale(LC_CTYPE, saved_.c_str());
  }
  // The first calls, with the local code set UTF-8: a load of one text, as every road takes it,
  // with either interface encoding.
  static void FirstCall() {
    for (bool utf8 : {true, false}) {
      SetVlibInterfaceStringEncodingIsUtf8(utf8);
      VTuple out;
      TupleChr(VTuple(Vlong(0x41)), &out);
      ASSERT_EQ(HexValues(out), "41");
    }
    SetVlibInterfaceStringEncodingIsUtf8(true);
  }
  std::string saved_;
};

TEST_F(CodesetChange, EveryTextRoadFollowsTheCoreSetting) {
  for (const Road& r : kRoads) {
    vcore_test::set_local_codeset(65001);
    FirstCall();
    vcore_test::set_local_codeset(28591);
    SetVlibInterfaceStringEncodingIsUtf8(false);
    EXPECT_EQ(Answer(r.run), r.ok) << r.what;
    SetVlibInterfaceStringEncodingIsUtf8(true);
  }
}

TEST_F(CodesetChange, EveryTextRoadFollowsTheLocale) {
  // The C locale's code set is ASCII, which holds no U+00E9: every road fails instead of answering
  // the UTF-8 bytes.
  if (!std::setlocale(LC_CTYPE, "C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale";
  for (const Road& r : kRoads) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    FirstCall();
    std::setlocale(LC_CTYPE, "C");
    SetVlibInterfaceStringEncodingIsUtf8(false);
    EXPECT_EQ(Answer(r.run), "!") << r.what;
    SetVlibInterfaceStringEncodingIsUtf8(true);
  }
}

TEST_F(CodesetChange, EveryTextRoadFollowsTheCoreReset) {
  std::setlocale(LC_CTYPE, "C");
  for (const Road& r : kRoads) {
    vcore_test::set_local_codeset(65001);
    FirstCall();
    vcore_test::reset();  // the local code set is the locale's (ASCII) again
    SetVlibInterfaceStringEncodingIsUtf8(false);
    EXPECT_EQ(Answer(r.run), "!") << r.what;
    SetVlibInterfaceStringEncodingIsUtf8(true);
  }
}

// A string keeps its characters across a change of the local code set; its local 8-bit form,
// built under the old code set, is built again under the new one. Both kinds of string: one made
// from UTF-8 text, and one made from local text whose UTF-8 form was asked first.
TEST_F(CodesetChange, AStringsLocalFormFollowsTheCodeSet) {
  vcore_test::set_local_codeset(28591);
  VString unicode = VString::FromUtf8("\xc3\xa9");
  VString local = VString::FromLocal8bit("\xe9");
  EXPECT_EQ(Hex(unicode.ToLocal8bit()), "e9");
  EXPECT_EQ(Hex(local.ToUtf8()), "c3a9");
  const VString copy = unicode;  // a copy keeps the forms and what they were built under
  vcore_test::set_local_codeset(65001);
  EXPECT_EQ(Hex(unicode.ToLocal8bit()), "c3a9");
  EXPECT_EQ(Hex(local.ToLocal8bit()), "c3a9");
  EXPECT_EQ(Hex(copy.ToLocal8bit()), "c3a9");
  EXPECT_EQ(Hex(local.ToUtf8()), "c3a9") << "the characters stay";
  vcore_test::set_local_codeset(28591);
  EXPECT_EQ(Hex(unicode.ToLocal8bit()), "e9");
  EXPECT_EQ(Hex(local.ToLocal8bit()), "e9");
}

}  // namespace
