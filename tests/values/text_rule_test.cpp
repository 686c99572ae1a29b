// text_rule_test.cpp: the one rule for text at the interface, seen from the library. Text in the
// same code set as the core passes through byte for byte (an invalid UTF-8 byte is one character
// to every string operator and reader); text that must be converted and cannot be fails the call
// with the input and the byte offset, in both directions, in both families of functions.
#include <gtest/gtest.h>

#include <string>

#include "support/tuple_ops_support.h"
#include "VeskarLib/VeskarAPI.h"
#include "veskarcore/veskarcore_testctl.h"
#include "error_codes.h"

namespace {

using namespace tuple_ops;
using VeskarLib::VTuple;

// Restores the interface encoding, which the core's reset does not touch.
class TextRule : public testing::Test {
 protected:
  void TearDown() override { VeskarLib::SetVlibInterfaceStringEncodingIsUtf8(true); }
  // The interface in a local 8-bit code set.
  static void LocalInterface(int codeset) {
    vcore_test::set_local_codeset(codeset);
    VeskarLib::SetVlibInterfaceStringEncodingIsUtf8(false);
  }
};

TEST_F(TextRule, InvalidUtf8PassesThroughTheOperators) {
  // The store passes invalid UTF-8 over unchanged, and every operator runs on its bytes.
  RunCases({
      {"strlen counts an invalid byte as a character", F1(VeskarLib::TupleStrlen),
       {Ss({"a\xff" "b", "\xc0\xaf", "\xed\xa0\x80"})}, Is({3, 2, 3})},
      {"add keeps the bytes", F2(VeskarLib::TupleAdd), {Ss({"a\xff"}), Ss({"b"})}, Ss({"a\xff" "b"})},
      {"substr cuts at the invalid byte", F3(VeskarLib::TupleSubstr), {Ss({"a\xff" "b"}), Is({1}), Is({1})},
       Ss({"\xff"})},
      {"ords answers the byte", F1(VeskarLib::TupleOrds), {Ss({"\xff"})}, Is({255})},
      {"replace_all around invalid bytes", F3(VeskarLib::TupleRegexpReplace),
       {Ss({"x\xffx\xfe"}), Ss({"x", "replace_all"}), Ss({"y"})}, Ss({"y\xffy\xfe"})},
  });
  VTuple length;
  EXPECT_EQ(VeskarLib::tuple_strlen(VTuple("a\xff" "b"), &length), 2u) << veskar_test::LastErrorDetail();
  EXPECT_TRUE(Same(ValsOf(length), Is({3})));
}

// Well-formed UTF-8 only: every sequence that is not (an overlong form, a surrogate, a code point
// above U+10FFFF, a cut or broken sequence) counts as one character per byte, to the character
// operators and to the regular expressions, which match only the well-formed characters.
TEST_F(TextRule, OnlyWellFormedUtf8SequencesAreCharacters) {
  struct Row {
    const char* what;
    const char* bytes;
    Vlong chars;           // as tuple_strlen counts them
    const char* replaced;  // every character replaced by "x", invalid bytes kept
  };
  const Row rows[] = {
      {"U+0041", "A", 1, "x"},
      {"U+0080, the first of two bytes", "\xc2\x80", 1, "x"},
      {"U+07FF", "\xdf\xbf", 1, "x"},
      {"overlong two-byte U+007F", "\xc1\xbf", 2, "\xc1\xbf"},
      {"U+0800, the first of three bytes", "\xe0\xa0\x80", 1, "x"},
      {"overlong three-byte U+07FF", "\xe0\x9f\xbf", 3, "\xe0\x9f\xbf"},
      {"overlong three-byte U+0000", "\xe0\x80\x80", 3, "\xe0\x80\x80"},
      {"U+D7FF", "\xed\x9f\xbf", 1, "x"},
      {"surrogate U+D800", "\xed\xa0\x80", 3, "\xed\xa0\x80"},
      {"surrogate U+DFFF", "\xed\xbf\xbf", 3, "\xed\xbf\xbf"},
      {"U+E000", "\xee\x80\x80", 1, "x"},
      {"U+FFFF", "\xef\xbf\xbf", 1, "x"},
      {"U+10000, the first of four bytes", "\xf0\x90\x80\x80", 1, "x"},
      {"overlong four-byte U+FFFF", "\xf0\x8f\xbf\xbf", 4, "\xf0\x8f\xbf\xbf"},
      {"U+10FFFF, the last code point", "\xf4\x8f\xbf\xbf", 1, "x"},
      {"U+110000", "\xf4\x90\x80\x80", 4, "\xf4\x90\x80\x80"},
      {"U+13FFFF", "\xf4\xbf\xbf\xbf", 4, "\xf4\xbf\xbf\xbf"},
      {"a lead byte beyond U+10FFFF", "\xf5\x80\x80\x80", 4, "\xf5\x80\x80\x80"},
      {"a cut three-byte sequence", "\xe0\xa0", 2, "\xe0\xa0"},
      {"a broken three-byte sequence", "\xe1\x80" "A", 3, "\xe1\x80x"},
      {"a lone continuation byte", "\x80" "A", 2, "\x80x"},
  };
  for (const Row& r : rows) {
    RunCases({
        {r.what, F1(VeskarLib::TupleStrlen), {Ss({r.bytes})}, Is({r.chars})},
        {r.what, F3(VeskarLib::TupleRegexpReplace), {Ss({r.bytes}), Ss({".", "replace_all"}), Ss({"x"})},
         Ss({r.replaced})},
    });
  }
}

TEST_F(TextRule, AFailedStoreFailsTheCallNamingTheInputAndTheOffset) {
  LocalInterface(1252);  // 0x81 is no character of CP1252
  const Vals bad_second = {S("ok"), S("x\x81")};
  struct Case {
    const char* what;
    std::function<unsigned(VTuple*)> call;  // the lower-case family answers the code, the other throws
    const char* where;
  } cases[] = {
      {"throwing family, string tuple", [](VTuple* r) {
         VeskarLib::TupleStrlen(VTuple("ab\x81"), r);
         return 2u;
       }, "control input 0, value 0 could not be stored"},
      {"code family, mixed record", [&](VTuple* r) { return VeskarLib::tuple_add(VTuple(1), MakeMixed(bad_second), r); },
       "control input 1, value 1 could not be stored"},
  };
  for (const Case& c : cases) {
    VTuple out(Vlong(-1));
    unsigned code = 2;
    try {
      code = c.call(&out);
    } catch (const VeskarLib::VOperatorException& e) {
      code = e.ErrorCode();
    }
    EXPECT_EQ(code, verr::kErrTranscode) << c.what;
    const std::string detail = veskar_test::LastErrorDetail();
    EXPECT_NE(detail.find(c.where), std::string::npos) << c.what << ": " << detail;
    EXPECT_NE(detail.find("(byte "), std::string::npos) << c.what << ": " << detail;
    EXPECT_TRUE(Same(ValsOf(out), Is({-1}))) << c.what << ": a failed call writes no output";
  }
  // Text the code set holds is converted: three characters of CP1252.
  VTuple length;
  VeskarLib::TupleStrlen(VTuple("\xe9t\xe9"), &length);
  EXPECT_TRUE(Same(ValsOf(length), Is({3})));
}

TEST_F(TextRule, AnOutputTextTheInterfaceCannotHoldFailsTheCall) {
  LocalInterface(28591);  // Latin-1 has no U+65E5
  VTuple out(Vlong(-1));
  unsigned code = 2;
  try {
    VeskarLib::TupleChr(VTuple(Vlong(0x65e5)), &out);
  } catch (const VeskarLib::VOperatorException& e) {
    code = e.ErrorCode();
  }
  EXPECT_EQ(code, verr::kErrTranscode) << "the raw UTF-8 bytes must not reach the caller as Latin-1 text";
  EXPECT_NE(veskar_test::LastErrorDetail().find("tuple_chr: an output text cannot be converted from UTF-8 into ISO-8859-1"),
            std::string::npos)
      << veskar_test::LastErrorDetail();
  EXPECT_TRUE(Same(ValsOf(out), Is({-1}))) << "the caller's tuple is left as it was";
  EXPECT_EQ(VeskarLib::tuple_chr(VTuple(Vlong(0x65e5)), &out), verr::kErrTranscode);
  // What Latin-1 holds comes back converted, and goes in again unchanged.
  VeskarLib::TupleChr(VTuple(Vlong(0xe9)), &out);
  EXPECT_TRUE(Same(ValsOf(out), Ss({"\xe9"})));
  VTuple codes;
  VeskarLib::TupleOrds(out, &codes);
  EXPECT_TRUE(Same(ValsOf(codes), Is({0xe9})));
}

// Under a local interface encoding every text of an output comes back in it, whether the output
// holds texts alone or texts among numbers (a mixed record), wherever the text stands.
TEST_F(TextRule, TextsOfEveryOutputComeBackInTheLocalInterfaceEncoding) {
  LocalInterface(28591);
  const struct {
    const char* what;
    VTuple left, right;
    Vals want;
  } cases[] = {
      {"texts alone", VTuple("caf\xe9"), VTuple("\xe9t\xe9"), Ss({"caf\xe9", "\xe9t\xe9"})},
      {"a number, then a text", VTuple(Vlong(1)), VTuple("caf\xe9"), {I(1), S("caf\xe9")}},
      {"texts around numbers", MakeMixed({S("\xe9"), R(0.5)}), MakeMixed({I(2), S("\xfc")}),
       {S("\xe9"), R(0.5), I(2), S("\xfc")}},
  };
  for (const auto& c : cases) {
    VTuple out;
    VeskarLib::TupleConcat(c.left, c.right, &out);
    EXPECT_TRUE(Same(ValsOf(out), c.want)) << c.what;
  }
  // One text into a tuple that holds one text, which takes a text that passes unchanged in place:
  // converted all the same, and refused when the interface cannot hold it.
  VTuple held("old");
  VeskarLib::TupleChr(VTuple(Vlong(0xe9)), &held);
  EXPECT_TRUE(Same(ValsOf(held), Ss({"\xe9"})));
  VeskarLib::TupleAdd(VTuple("caf"), VTuple("\xe9"), &held);
  EXPECT_TRUE(Same(ValsOf(held), Ss({"caf\xe9"})));
  EXPECT_EQ(VeskarLib::tuple_chr(VTuple(Vlong(0x65e5)), &held), verr::kErrTranscode);
  EXPECT_TRUE(Same(ValsOf(held), Ss({"caf\xe9"}))) << "the caller's tuple is left as it was";
}

TEST_F(TextRule, AKeyWithAnInvalidByteIsReadAndRemovedLikeAnyOther) {
  // Every operator that names a key takes such a key, as the reader that let it in does.
  const VTuple key("k\xff");
  VTuple dict, item, copy, value, exists;
  VeskarLib::CreateDict(&dict);
  VeskarLib::SetDictTuple(dict, key, VTuple(Vlong(7)));
  VeskarLib::SerializeHandle(dict, &item);
  VeskarLib::DeserializeHandle(item, &copy);
  VeskarLib::GetDictTuple(copy, key, &value);
  EXPECT_TRUE(Same(ValsOf(value), Is({7})));
  VeskarLib::GetDictParam(copy, VTuple("keys"), VTuple(), &value);
  EXPECT_TRUE(Same(ValsOf(value), Ss({"k\xff"})));
  VeskarLib::RemoveDictKey(copy, key);
  VeskarLib::GetDictParam(copy, VTuple("key_exists"), key, &exists);
  EXPECT_TRUE(Same(ValsOf(exists), Is({0})));
  VeskarLib::ClearHandle(dict);
  VeskarLib::ClearHandle(copy);
  VeskarLib::ClearHandle(item);
}

}  // namespace
