// Strings: the three forms converted over ASCII, Latin-1, CJK and invalid text in both interface
// encodings; comparison and concatenation in the common form and the forms they leave; null texts;
// the UTF-16 view after changes; assignment that runs out of memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "operator_ids.h"
#include "internal/VStringData.h"
#include "support.h"
#include "VeskarLib/VString.h"
#include "VeskarLib/VTuple.h"
#include "VeskarLib/VeskarAPI.h"
#include "support/encoding_scope.h"

using namespace VeskarLib;
using namespace values_test;

namespace {

using veskar_test::kLatin1;

// The forms a string holds: u (UTF-8), l (local 8-bit), w (wide), "=" when the 8-bit forms share one text.
std::string Forms(const VString& s) {
  // Asks the data what it holds instead of calling the To... and Text... readers, which would
  // build a missing form and so change the answer. The letters come in the fixed order u, l, w, =,
  // so the tests can compare the whole string, as in "ulw=".
  const VStringData& d = VStringAccess::Data(s);
  std::string out;
  if (d.HeldUtf8()) out += "u";
  if (d.HeldLocal8bit()) out += "l";
  if (d.HeldWide()) out += "w";
  // The first test keeps two absent 8-bit forms from counting as shared: a string that holds only
  // wide text answers "w", not "w=".
  if (d.HeldUtf8() && d.HeldUtf8() == d.HeldLocal8bit()) out += "=";
  return out;
}

// Gives one number per wide unit, so a surrogate or a value past Unicode can be compared without
// converting it: L"a\xd800" reads "61 d800".
std::string Hex(const std::wstring& w) {
  std::string out;
  for (wchar_t c : w) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s%x", out.empty() ? "" : " ", static_cast<unsigned>(c));
    out += buf;
  }
  return out;
}

// The messages of the three failing conversions, as Outcome answers them. Their leading '!' is
// also what ConversionTable uses to tell a failure from a text.
const char* const kToCodeset = "![VeskarLib::VStringData::ConvertCStrToCStr][9010]";
const char* const kToWide = "![VeskarLib::VStringData::ConvertCStrToWide][9010]";
const char* const kFromWide = "![VeskarLib::VStringData::ConvertWideToCStr][9010]";

TEST(StringForms, ConversionTable) {
  // Each row sets either narrow or wide and leaves the other null. A form that cannot be built has
  // its message as the expected text. The form the string was made from needs no conversion, so
  // the invalid bytes "\xc3(" still come back unchanged from ToUtf8() while the local and wide
  // forms fail.
  struct Case {
    const char* what;
    bool interface_utf8;
    const char* narrow;      // read by VString(const char*) in the interface encoding, or null
    const wchar_t* wide;     // else read by VString(const wchar_t*)
    std::string utf8;        // expected ToUtf8()
    std::string local;       // expected ToLocal8bit() with Latin-1 as the local code set
    std::string wide_units;  // expected TextW() as hexadecimal units
  } cases[] = {
      {"ascii, utf-8 interface", true, "abc", nullptr, "abc", "abc", "61 62 63"},
      {"latin-1, utf-8 interface", true, "caf\xc3\xa9", nullptr, "caf\xc3\xa9", "caf\xe9", "63 61 66 e9"},
      {"cjk, utf-8 interface", true, "\xe6\x97\xa5", nullptr, "\xe6\x97\xa5", kToCodeset, "65e5"},
      {"invalid utf-8", true, "\xc3(", nullptr, "\xc3(", kToCodeset, kToWide},
      {"ascii, local interface", false, "abc", nullptr, "abc", "abc", "61 62 63"},
      {"latin-1, local interface", false, "caf\xe9", nullptr, "caf\xc3\xa9", "caf\xe9", "63 61 66 e9"},
      {"utf-8 bytes read as latin-1", false, "\xe6\x97\xa5", nullptr, "\xc3\xa6\xc2\x97\xc2\xa5", "\xe6\x97\xa5",
       "e6 97 a5"},
      {"wide ascii", true, nullptr, L"abc", "abc", "abc", "61 62 63"},
      {"wide latin-1", false, nullptr, L"caf\u00e9", "caf\xc3\xa9", "caf\xe9", "63 61 66 e9"},
      {"wide cjk", true, nullptr, L"\u65e5\u672c", "\xe6\x97\xa5\xe6\x9c\xac", kFromWide, "65e5 672c"},
      {"wide lone surrogate", true, nullptr, L"a\xd800", kFromWide, kFromWide, "61 d800"},
      {"wide beyond unicode", false, nullptr, L"\x110000", kFromWide, kFromWide, "110000"},
  };
  for (const Case& c : cases) {
    EncodingScope scope(c.interface_utf8, kLatin1);
    // Each form from a fresh string (no other form built before), then all three from one string.
    auto make = [&] { return c.narrow ? VString(c.narrow) : VString(c.wide); };
    EXPECT_EQ(Outcome([&] { return std::string(make().ToUtf8()); }), c.utf8) << c.what;
    EXPECT_EQ(Outcome([&] { return std::string(make().ToLocal8bit()); }), c.local) << c.what;
    EXPECT_EQ(Outcome([&] { return Hex(make().TextW()); }), c.wide_units) << c.what;
    VString s = make();
    // Taken before any conversion, so its first letter names the form the string was made from.
    const std::string start = Forms(s);
    // The results are dropped here. Outcome turns a failed conversion into text, so the two after
    // it are still tried on the same string.
    Outcome([&] { return std::string(s.ToUtf8()); });
    Outcome([&] { return std::string(s.ToLocal8bit()); });
    Outcome([&] { return Hex(s.TextW()); });
    // The source form is never lost, and a failed conversion can be asked again.
    EXPECT_NE(Forms(s).find(start.substr(0, 1)), std::string::npos) << c.what;
    EXPECT_EQ(Outcome([&] { return Hex(s.TextW()); }), c.wide_units) << c.what << " (again)";
    // TextA() and Length() follow the interface encoding: "café" has 5 bytes with the UTF-8
    // interface and 4 with the Latin-1 one.
    const std::string& interface_form = c.interface_utf8 ? c.utf8 : c.local;
    EXPECT_EQ(Outcome([&] { return std::string(s.TextA()); }), interface_form) << c.what;
    // A failed conversion leaves a message here, whose size says nothing about the string. No text
    // in the table starts with '!', so no successful row is skipped.
    if (interface_form[0] != '!') {
      EXPECT_EQ(s.Length(), interface_form.size()) << c.what;
    }
  }
}

TEST(StringForms, NullTextsReadAsEmpty) {
  // Typed null pointers choose between the narrow and the wide operand; a bare nullptr would fit
  // both and be ambiguous.
  const char* no_text = nullptr;
  const wchar_t* no_wide = nullptr;
  VString s("ab");
  EXPECT_TRUE(VString() == no_text);
  EXPECT_TRUE(VString() == no_wide);
  // Null equals the empty string only, and appending it below leaves "ab" as it was.
  EXPECT_FALSE(s == no_text);
  s += no_text;
  s += no_wide;
  EXPECT_STREQ(s.Text(), "ab");
  EXPECT_TRUE(VString::FromLocal8bit(nullptr).IsEmpty());
}

// No encoding scope is set here, so the narrow non-ASCII row relies on the interface encoding
// already being UTF-8. Texts are compared unit by unit: e followed by U+0301 is two units and
// differs from the single U+00E9.
TEST(StringCompare, CommonFormRules) {
  struct Case {
    const char* what;
    std::function<bool()> compare;
    bool expected;
  } cases[] = {
      {"wide with narrow", [] { return VString(L"abc") == "abc"; }, true},
      {"wide with wide", [] { return VString(L"abc") == L"abc"; }, true},
      {"empty utf-8 with empty wide", [] { return VString() == VString(L""); }, true},
      {"prefix", [] { return VString("ab") == VString("abc"); }, false},
      {"one unit differs", [] { return VString("abd") == VString(L"abc"); }, false},
      {"not equal is the negation", [] { return VString("ab") != VString("abc"); }, true},
      {"not equal with narrow", [] { return VString(L"x") != "x"; }, false},
      {"not equal with wide", [] { return VString("x") != L"y"; }, true},
      {"non-ascii across forms", [] { return VString(L"caf\u00e9") == VString("caf\xc3\xa9"); }, true},
      {"no normalisation", [] { return VString(L"e\u0301") == VString(L"\u00e9"); }, false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.compare(), c.expected) << c.what;
}

TEST(StringCompare, FormsBuiltByTheComparison) {
  VString w(L"abc");
  EXPECT_TRUE(w == "abc");
  // The narrow operand is UTF-8 here, so the wide string had to build that form, and it keeps it
  // beside its own.
  EXPECT_EQ(Forms(w), "uw");
  VString only_wide(L"abc");
  EXPECT_TRUE(only_wide == L"abc");
  EXPECT_EQ(Forms(only_wide), "w");  // no conversion on either side
  VString u("abc");
  EXPECT_TRUE(u == L"abc");
  EXPECT_EQ(Forms(u), "u");  // the wide text was converted, not the string
  {
    EncodingScope scope(false, kLatin1);
    VString a = VString::FromLocal8bit("caf\xe9");
    VString b = VString::FromLocal8bit("caf\xe9");
    EXPECT_TRUE(a == b);
    // With the local interface a plain narrow text is local text too, so it meets the string's own
    // form without conversion.
    EXPECT_TRUE(a == "caf\xe9");
    EXPECT_EQ(Forms(a), "l");  // byte for byte
    VString joined = a + b;
    EXPECT_EQ(Forms(joined), "l");
    // The literal is split because a hex escape takes every hex digit that follows: "\xe9c" would
    // be read as one escape.
    EXPECT_STREQ(joined.ToLocal8bit(), "caf\xe9" "caf\xe9");
  }
}

// A copy, made or assigned, holds every form the original holds, the local forms of each code set
// included, and its 8-bit forms share one text where the original's do.
TEST(StringForms, ACopyHoldsEveryFormOfTheOriginal) {
  EncodingScope scope(true, kLatin1);
  VString s = VString::FromUtf8("two\xc3\xa9");
  s.ToLocal8bit();
  // Building the UTF-16 view also leaves the wide form, which is where the "w" in the last check
  // comes from.
  s.TextUS();
  vcore_test::set_local_codeset(65001);
  // Under 65001 the local bytes equal the UTF-8 ones, so both forms can share one text. The
  // Latin-1 form built earlier has different bytes and cannot.
  s.ToLocal8bit();
  const VString copy(s);
  VString assigned;
  assigned = s;
  // Forms sees the local form of the current code set, so each set is checked in turn. 65001 has
  // to come last, because the "=" expected after the loop exists only under it.
  for (int codeset : {kLatin1, 65001}) {
    vcore_test::set_local_codeset(codeset);
    EXPECT_EQ(Forms(copy), Forms(s)) << codeset;
    EXPECT_EQ(Forms(assigned), Forms(s)) << codeset;
  }
  EXPECT_EQ(Forms(s), "ulw=");
}

// A lone surrogate has no UTF-8 form, so it cannot be brought to the form of "x". The answer has
// to be the exception: a plain false would make != report true for texts that were never compared.
TEST(StringCompare, ConversionFailureThrowsInsteadOfAnsweringFalse) {
  VString a("x");
  VString bad(L"\xd800");
  EXPECT_EQ(Outcome([&] { return std::to_string(a == bad); }), kFromWide);
  EXPECT_EQ(Outcome([&] { return std::to_string(a != bad); }), kFromWide);
  EXPECT_EQ(Outcome([&] {
              a += bad;
              return std::string(a.Text());
            }),
            kFromWide);
  // The failed append must leave the left side whole, with neither its text nor its set of forms
  // changed.
  EXPECT_STREQ(a.Text(), "x");
  EXPECT_EQ(Forms(a), "u");
}

TEST(StringAppend, FormsLeftByAppending) {
  struct Case {
    const char* what;
    bool interface_utf8;
    std::function<VString()> make;
    // Three rows append the string or its own text to itself. The argument then points into the
    // buffer being extended, so its content has to survive the growth.
    std::function<void(VString&)> append;
    // What is left after the append is only the form it was done in. The other forms still hold
    // the old text and have to go: "ab" held as UTF-8 and wide becomes "u" after a narrow append
    // and "w" after a wide one.
    std::string forms;
    std::string utf8;
  } cases[] = {
      {"narrow onto utf-8 and wide", true, [] { VString s(L"ab"); s.ToUtf8(); return s; },
       [](VString& s) { s += "x"; }, "u", "abx"},
      {"wide onto utf-8 and wide", true, [] { VString s(L"ab"); s.ToUtf8(); return s; },
       [](VString& s) { s += L"x"; }, "w", "abx"},
      {"wide onto local and wide", false, [] { VString s(L"ab"); s.ToLocal8bit(); return s; },
       [](VString& s) { s += L"x\u00e9"; }, "w", "abx\xc3\xa9"},
      {"wide onto all three forms", true, [] { VString s(L"ab"); s.ToUtf8(); s.ToLocal8bit(); return s; },
       [](VString& s) { s += L"x"; }, "w", "abx"},
      {"wide string onto local and wide, wide common", false,
       [] { VString s = VString::FromLocal8bit("a"); s.TextW(); return s; },
       [](VString& s) { s += VString(L"b\u00e9"); }, "w", "ab\xc3\xa9"},
      {"narrow onto utf-8 in local mode", false, [] { return VString::FromUtf8("ab"); },
       [](VString& s) { s += "\xe9"; }, "l", "ab\xc3\xa9"},
      {"string onto string, utf-8 common", true, [] { return VString(L"ab"); },
       [](VString& s) { s += VString("cd"); }, "u", "abcd"},
      {"local onto wide, wide common", false, [] { return VString(L"ab"); },
       [](VString& s) { s += VString::FromLocal8bit("\xe9"); }, "w", "ab\xc3\xa9"},
      {"local onto local", false, [] { return VString::FromLocal8bit("a"); },
       [](VString& s) { s += VString::FromLocal8bit("b"); }, "l", "ab"},
      {"shared 8-bit forms extended once", true, [] { VString s("ab"); s.ToLocal8bit(); return s; },
       [](VString& s) { s += "c"; }, "u", "abc"},
      {"doubling itself", true, [] { return VString("ab"); }, [](VString& s) { s += s; }, "u", "abab"},
      {"doubling its own text", true, [] { return VString("ab"); }, [](VString& s) { s += s.Text(); }, "u",
       "abab"},
      {"doubling its own wide text", true, [] { return VString(L"ab"); }, [](VString& s) { s += s.TextW(); },
       "w", "abab"},
  };
  for (const Case& c : cases) {
    EncodingScope scope(c.interface_utf8, kLatin1);
    VString s = c.make();
    c.append(s);
    // Has to come before the reads below, which build further forms.
    EXPECT_EQ(Forms(s), c.forms) << c.what;
    // A form kept from before the append would answer the old text.
    EXPECT_EQ(std::string(s.ToLocal8bit()), std::string(VString::FromUtf8(c.utf8.c_str()).ToLocal8bit())) << c.what;
    // Also covers the row whose 8-bit forms share one text: extending it once for each form would
    // give "abcc" instead of "abc".
    EXPECT_STREQ(s.ToUtf8(), c.utf8.c_str()) << c.what;
  }
}

TEST(StringConcat, ResultHoldsTheCommonFormOnly) {
  EncodingScope scope(false, kLatin1);
  VString left = VString::FromLocal8bit("a\xe9");
  VString right(L"b");
  VString joined = left + right;
  // One side holds only local text and the other only wide, so they meet in the wide form, and the
  // result carries nothing else.
  EXPECT_EQ(Forms(joined), "w");
  EXPECT_EQ(Forms(left), "lw");  // the left operand gained the wide form
  EXPECT_STREQ(joined.TextW(), L"a\u00e9b");
  // A left side in UTF-8 makes that the common form even with the local interface, so here the
  // wide operand is the one converted.
  VString u = VString::FromUtf8("x") + VString(L"y");
  EXPECT_EQ(Forms(u), "u");
  EXPECT_STREQ(u.ToUtf8(), "xy");
}

TEST(StringConcat, TupleOperandsGoToTupleAdd) {
  VString a("a");
  // Recording covers just the two additions and the making of t. The list is read before the
  // expected values further down call TupleAdd themselves.
  vcore_test::record(true);
  VTuple sum = a + VTuple(Vlong(1));
  VTuple t = TupleOfLongs({2, 3});
  // Indexing starts at zero, so t[1] is the 3 that the last check adds.
  VTuple via_element = a + t[1];
  EXPECT_EQ(CreatedOperators(), (std::vector<int>{vop::kTupleAdd, vop::kTupleAdd}));
  vcore_test::record(false);
  EXPECT_EQ(RecordText(sum), RecordText(VTuple("a").TupleAdd(VTuple(Vlong(1)))));
  EXPECT_EQ(RecordText(via_element), RecordText(VTuple("a").TupleAdd(VTuple(Vlong(3)))));
}

TEST(StringUtf16, ViewFollowsEveryChangeOfTheWideForm) {
  VString s(L"ab");
  // This read also builds the view, so every later change starts from one that is already there
  // and would be stale if kept.
  EXPECT_EQ(s.TextUS()[2], 0);
  s += L"\U0001F600";
  const unsigned short* us = s.TextUS();
  // U+1F600 becomes the pair D83D DE00 at positions 2 and 3, which puts the terminator at 4.
  EXPECT_EQ(us[2], 0xD83D);
  EXPECT_EQ(us[4], 0);
  // A narrow append works on the 8-bit form, so the view has to be made anew from there; 'c' lands
  // at 4, where the terminator was.
  s += "c";
  us = s.TextUS();
  EXPECT_EQ(us[4], 'c');
  s += VString(L"d");
  EXPECT_EQ(s.TextUS()[5], 'd');
  s = VString(L"z");
  EXPECT_EQ(s.TextUS()[0], 'z');
  // The new text is shorter than the old one, so the terminator must move down with it.
  EXPECT_EQ(s.TextUS()[1], 0);
  s.Clear();
  EXPECT_EQ(s.TextUS()[0], 0);
}

// A wide unit that is no Unicode scalar value (a surrogate, or beyond U+10FFFF) is one replacement
// character in the UTF-16 view; the scalar values at each edge pass as they are.
TEST(StringUtf16, AWideUnitThatIsNoScalarValueIsTheReplacementCharacter) {
  const struct {
    unsigned wide;
    std::vector<unsigned short> units;
  } cases[] = {
      {0xD7FF, {0xD7FF}}, {0xD800, {0xFFFD}},         {0xDBFF, {0xFFFD}},         {0xDC00, {0xFFFD}},
      {0xDFFF, {0xFFFD}}, {0xE000, {0xE000}},         {0xFFFF, {0xFFFF}},         {0x10000, {0xD800, 0xDC00}},
      {0x10FFFF, {0xDBFF, 0xDFFF}},                   {0x110000, {0xFFFD}},
  };
  for (const auto& c : cases) {
    // The 'a' after the tested unit shows that a replaced unit takes up one position and reading
    // goes on behind it.
    const wchar_t text[] = {static_cast<wchar_t>(c.wide), L'a', 0};
    const VString s(text);
    std::vector<unsigned short> got;
    // None of the expected units is zero, so the loop stops only at the terminator. For 0x10FFFF
    // it collects DBFF, DFFF and 'a'.
    for (const unsigned short* u = s.TextUS(); *u; ++u) got.push_back(*u);
    std::vector<unsigned short> expected = c.units;
    expected.push_back('a');
    EXPECT_EQ(got, expected) << "wide unit " << std::hex << c.wide;
  }
}

TEST(StringAssign, OutOfMemoryKeepsTheOldString) {
  VString target(L"old");
  // Both sides hold a UTF-8 and a wide form, so an assignment that stopped between them would
  // leave a mix for the checks to find.
  target.ToUtf8();
  VString source("new text that is longer than any small-string buffer of the library");
  source.TextW();
  bool failed_once = false;
  // Each round moves the point of failure with n, until an assignment gets through without
  // throwing.
  for (long n = 0; n < 16; ++n) {
    bool threw = false;
    {
      // Lives only in this inner block, so the checks after it can allocate again.
      AllocFailure fail(n);
      try {
        target = source;
      } catch (const std::bad_alloc&) {
        threw = true;
      }
    }
    // The assignment went through, so the target now holds the new text and the checks for the old
    // one no longer apply.
    if (!threw) break;
    failed_once = true;
    EXPECT_STREQ(target.ToUtf8(), "old") << n;
    EXPECT_STREQ(target.TextW(), L"old") << n;
  }
  // Without this the test would pass even if no round had ever failed.
  EXPECT_TRUE(failed_once);
  // Also fails if all 16 rounds threw, since the target would still read "old".
  EXPECT_STREQ(target.ToUtf8(), source.ToUtf8());
}

}  // namespace
