// String operators, characters and codes, numbers from strings, formats and regular expressions
// (docs/tuple-operators.md, "Strings", "Conversions", "Formats", "Regular expressions").
#include <chrono>
#include <limits>

#include "support/tuple_ops_support.h"

using namespace VeskarLib;
using namespace tuple_ops;

namespace {

// Lengths and positions count characters, and the ranges include both ends. First n takes the last
// index kept, so -1 is the smallest way to ask for nothing and 3 is already beyond "abc". Last n
// takes the first index kept, so 3 still answers an empty string there and only 4 fails.
TEST(TupleString, StringOperatorsCountCharacters) {
  // The umlaut takes two bytes in UTF-8, so this word has 5 bytes. An operator that counted bytes
  // would answer 5 for the length and 3 for the position of "bc", where 4 and 2 are expected.
  const std::string word = std::string("a") + kUmlaut + "bc";  // 4 characters
  // An operand of one value serves all values of the other: "abc" and "xyz" from 0 to {1, 2} give
  // "ab" and "xyz", while two strings against three indices fail. For split, the second operand is
  // a set of separator characters and empty pieces are dropped, so "a,b;;c" gives three pieces and
  // ",," gives none. Bit select reads an integer from its lowest bit, so 5 (binary 101) answers 1,
  // 0, 1, and bit 64 is out of range.
  RunCases({
      {"strlen", F1(TupleStrlen), {{S(word), S(""), S("abc")}}, Is({4, 0, 3})},
      Err("strlen of a number", F1(TupleStrlen), {Is({1})}, kErrType),
      {"substr includes both", F3(TupleSubstr), {{S(word)}, Is({1}), Is({2})}, {S(std::string(kUmlaut) + "b")}},
      {"substr broadcast", F3(TupleSubstr), {Ss({"abc", "xyz"}), Is({0}), Is({1, 2})}, Ss({"ab", "xyz"})},
      {"substr empty", F3(TupleSubstr), {Ss({"abc"}), Is({1}), Is({0})}, Ss({""})},
      Err("substr beyond", F3(TupleSubstr), {Ss({"abc"}), Is({1}), Is({3})}, kErrValueIndex),
      Err("substr lengths", F3(TupleSubstr), {Ss({"a", "b"}), Is({0, 0, 0}), Is({0})}, kErrLengths),
      {"str first n is 0..I", F2(TupleStrFirstN), {{S(word)}, Is({1})}, {S(std::string("a") + kUmlaut)}},
      {"str first n -1", F2(TupleStrFirstN), {Ss({"abc"}), Is({-1})}, Ss({""})},
      Err("str first n beyond", F2(TupleStrFirstN), {Ss({"abc"}), Is({3})}, kErrValueIndex),
      {"str last n is I..end", F2(TupleStrLastN), {{S(word)}, Is({2})}, Ss({"bc"})},
      {"str last n at length", F2(TupleStrLastN), {Ss({"abc"}), Is({3})}, Ss({""})},
      Err("str last n beyond", F2(TupleStrLastN), {Ss({"abc"}), Is({4})}, kErrValueIndex),
      {"strchr", F2(TupleStrchr), {{S(word), S("xyz")}, Ss({"b"})}, Is({2, -1})},
      {"strchr first character only", F2(TupleStrchr), {Ss({"abcb"}), Ss({"bz"})}, Is({1})},
      {"strchr multibyte", F2(TupleStrchr), {{S(word)}, {S(kUmlaut)}}, Is({1})},
      {"strrchr", F2(TupleStrrchr), {Ss({"abcb"}), Ss({"b"})}, Is({3})},
      {"strchr empty pattern", F2(TupleStrchr), {Ss({"abc"}), Ss({""})}, Is({-1})},
      {"strstr", F2(TupleStrstr), {Ss({"abcabc"}), Ss({"ca"})}, Is({2})},
      {"strrstr", F2(TupleStrrstr), {Ss({"abcabc"}), Ss({"bc"})}, Is({4})},
      {"strstr none", F2(TupleStrstr), {Ss({"abc"}), Ss({"x"})}, Is({-1})},
      {"strstr positions in characters", F2(TupleStrstr), {{S(word)}, Ss({"bc"})}, Is({2})},
      Err("strstr of a number", F2(TupleStrstr), {Is({1}), Ss({"1"})}, kErrType),
      {"split", F2(TupleSplit), {Ss({"a,b;;c", "d"}), Ss({",;"})}, Ss({"a", "b", "c", "d"})},
      {"split no separators", F2(TupleSplit), {Ss({"abc"}), Ss({""})}, Ss({"abc"})},
      {"split only separators", F2(TupleSplit), {Ss({",,"}), Ss({","})}, {}},
      {"split multibyte separator", F2(TupleSplit), {{S(std::string("x") + kUmlaut + "y")}, {S(kUmlaut)}}, Ss({"x", "y"})},
      {"str bit select char", F2(TupleStrBitSelect), {{S(word)}, Is({1})}, {S(kUmlaut)}},
      {"str bit select bit", F2(TupleStrBitSelect), {Is({5}), Is({0, 1, 2})}, Is({1, 0, 1})},
      Err("str bit select beyond", F2(TupleStrBitSelect), {Ss({"ab"}), Is({2})}, kErrValueIndex),
      Err("str bit select bit 64", F2(TupleStrBitSelect), {Is({1}), Is({64})}, kErrValueIndex),
  });
}

// chr answers one string per code and chrt joins its codes into a single string, which is why an
// empty input gives one empty string and not an empty tuple. ord needs exactly one character per
// string; ords takes strings of other lengths and strings their codes together, so the borders
// between the strings are lost.
TEST(TupleString, CharactersAndCodes) {
  // Codes are Unicode code points, not bytes: 0xe4 becomes the two-byte umlaut and comes back as
  // one code. Code 0 and the surrogate 0xD800 are refused as values, a string operand as a type.
  RunCases({
      {"chr", F1(TupleChr), {Is({65, 0xe4})}, {S("A"), S(kUmlaut)}},
      {"chrt", F1(TupleChrt), {Is({104, 105})}, Ss({"hi"})},
      {"chrt of empty", F1(TupleChrt), {{}}, Ss({""})},
      Err("chr 0", F1(TupleChr), {Is({0})}, kErrParamValue),
      Err("chr surrogate", F1(TupleChr), {Is({0xD800})}, kErrParamValue),
      Err("chr of a string", F1(TupleChr), {Ss({"a"})}, kErrType),
      {"ord", F1(TupleOrd), {{S("A"), S(kUmlaut)}}, Is({65, 0xe4})},
      Err("ord of two characters", F1(TupleOrd), {Ss({"ab"})}, kErrParamValue),
      Err("ord of empty string", F1(TupleOrd), {Ss({""})}, kErrParamValue),
      {"ords", F1(TupleOrds), {{S(std::string("a") + kUmlaut), S("b")}}, Is({97, 0xe4, 98})},
  });
}

// Text that is no number is not an error here: is number answers 0 for it, and number hands the
// string back unchanged.
TEST(TupleString, NumbersFromStrings) {
  // The answers of the first case pair with its values by position; the last three are an integer,
  // a real and a handle. A leading zero does not mean octal, so "010" is 10. A decimal point or
  // exponent makes a real, even for the whole value -1500, and so does an integer too large for 64
  // bits, such as the one read as 1e20.
  RunCases({
      {"is number", F1(TupleIsNumber),
       {{S("12"), S("-1.5e3"), S(" 7 "), S("0x1F"), S("1."), S(".5"), S("abc"), S(""), S("1e"), S("--1"), I(3), R(1), H(nullptr)}},
       Is({1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 0})},
      {"number", F1(TupleNumber),
       {{S("12"), S("-1.5e3"), S("0x10"), S("-0x10"), S("abc"), S("010"), I(4), S("99999999999999999999")}},
       {I(12), R(-1500), I(16), I(-16), S("abc"), I(10), I(4), R(1e20)}},
      {"number of the real format", F1(TupleNumber), {Ss({"1.0", "nan", "inf"})}, {R(1.0), S("nan"), S("inf")}},
  });
}

// A format is a printf conversion without its percent sign: flags, width, precision and letter.
// The whole string must be used up, so "d " fails on its trailing blank.
TEST(TupleString, FormatsOfTupleString) {
  // NaN compares unequal even to itself, but it is only an input here; the expected answer is the
  // text "nan".
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  // The default format keeps ".0" on whole reals and enough digits to read the same value back. d
  // cuts towards zero (-3.9 gives -3) and refuses a real beyond the integer range; x shows -1 as
  // its 64-bit pattern, sixteen f's. Precision with s counts characters: cut by bytes, ".2s" would
  // keep the umlaut alone and lose the "b". There must be one format for all values or one per
  // value, so two formats for three values fail.
  RunCases({
      {"default format 0", F2(TupleString), {{I(-12), R(1.5), R(2), R(0.1), S("x y"), R(1e300)}, Ss({"0"})},
       Ss({"-12", "1.5", "2.0", "0.1", "x y", "1e+300"})},
      {"default format of specials", F2(TupleString), {Rs({kNaN, std::numeric_limits<double>::infinity()}), Ss({""})},
       Ss({"nan", "inf"})},
      {"real format round trips", F2(TupleString), {Rs({0.30000000000000004}), Ss({"0"})}, Ss({"0.30000000000000004"})},
      {"d", F2(TupleString), {{I(42), R(-3.9)}, Ss({"d"})}, Ss({"42", "-3"})},
      {"width", F2(TupleString), {Is({42}), Ss({"5d"})}, Ss({"   42"})},
      {"left", F2(TupleString), {Is({42}), Ss({"-5d"})}, Ss({"42   "})},
      {"zero padded", F2(TupleString), {Is({42}), Ss({"05d"})}, Ss({"00042"})},
      {"plus", F2(TupleString), {Is({42}), Ss({"+d"})}, Ss({"+42"})},
      {"x", F2(TupleString), {Is({255, -1}), Ss({"x"})}, Ss({"ff", "ffffffffffffffff"})},
      {"X with #", F2(TupleString), {Is({255}), Ss({"#X"})}, Ss({"0XFF"})},
      {"o", F2(TupleString), {Is({8}), Ss({"o"})}, Ss({"10"})},
      {".3f", F2(TupleString), {{R(3.14159), I(2)}, Ss({".3f"})}, Ss({"3.142", "2.000"})},
      {"10.2f", F2(TupleString), {Rs({3.14159}), Ss({"10.2f"})}, Ss({"      3.14"})},
      {"e", F2(TupleString), {Rs({1234.5}), Ss({".2e"})}, Ss({"1.23e+03"})},
      {"g", F2(TupleString), {Rs({0.0001}), Ss({"g"})}, Ss({"0.0001"})},
      {"s", F2(TupleString), {{S("abc"), I(5), R(0.5)}, Ss({"5s"})}, Ss({"  abc", "    5", "  0.5"})},
      {"s precision cuts characters", F2(TupleString), {{S(std::string(kUmlaut) + "bc")}, Ss({".2s"})}, {S(std::string(kUmlaut) + "b")}},
      {"width without conversion", F2(TupleString), {Is({7}), Ss({"-3"})}, Ss({"7  "})},
      {"one format per value", F2(TupleString), {Is({1, 2}), Ss({"d", "03d"})}, Ss({"1", "002"})},
      {"empty tuple", F2(TupleString), {{}, Ss({"d"})}, {}},
      Err("format with %", F2(TupleString), {Is({1}), Ss({"%d"})}, kErrFormat),
      Err("unknown conversion", F2(TupleString), {Is({1}), Ss({"q"})}, kErrFormat),
      Err("trailing text", F2(TupleString), {Is({1}), Ss({"d "})}, kErrFormat),
      Err("huge width", F2(TupleString), {Is({1}), Ss({"100000d"})}, kErrFormat),
      Err("# with d", F2(TupleString), {Is({1}), Ss({"#d"})}, kErrFormat),
      Err("number format of a string", F2(TupleString), {Ss({"a"}), Ss({"d"})}, kErrType),
      Err("format not a string", F2(TupleString), {Is({1}), Is({1})}, kErrType),
      Err("formats lengths", F2(TupleString), {Is({1, 2, 3}), Ss({"d", "d"})}, kErrLengths),
      Err("d of a huge real", F2(TupleString), {Rs({1e30}), Ss({"d"})}, kErrParamValue),
  });
}

// Several values are listed in brackets with strings in quotes; a single number stands bare.
TEST(TupleString, ToStringUsesTheDefaultFormat) {
  EXPECT_STREQ(Make({I(1), R(2.5), S("a")}).ToString().Text(), "[1, 2.5, \"a\"]");
  EXPECT_STREQ(VTuple(Vlong(-7)).ToString().Text(), "-7");
  // The ".0" is what tells the real 1.0 from the integer 1 in the text.
  EXPECT_STREQ(VTuple(1.0).ToString().Text(), "1.0");
}

// Options travel in the same tuple as the pattern, as further strings after it. An empty tuple
// therefore has no pattern and fails with the length error.
TEST(TupleString, RegularExpressions) {
  // The shape of a match answer depends on the input. Without groups it is the whole match per
  // string, empty where nothing matches. With groups, several strings give their first group each
  // ("k", "x"), but one string alone gives all its groups ("k", "v"). The test operator counts
  // matching strings, not matches, so "c22" adds one.
  RunCases({
      {"select", F2(TupleRegexpSelect), {Ss({"apple", "banana", "cherry"}), Ss({"an"})}, Ss({"banana"})},
      {"select anchored", F2(TupleRegexpSelect), {Ss({"apple", "banana"}), Ss({"^a"})}, Ss({"apple"})},
      {"select ignore case", F2(TupleRegexpSelect), {Ss({"Apple", "pear"}), Ss({"^a", "ignore_case"})}, Ss({"Apple"})},
      {"select invert", F2(TupleRegexpSelect), {Ss({"apple", "pear"}), Ss({"^a", "invert_match"})}, Ss({"pear"})},
      {"test counts", F2(TupleRegexpTest), {Ss({"a1", "b", "c22"}), Ss({"[0-9]+"})}, Is({2})},
      {"test none", F2(TupleRegexpTest), {{}, Ss({"x"})}, Is({0})},
      {"match whole", F2(TupleRegexpMatch), {Ss({"ab12", "cd"}), Ss({"[0-9]+"})}, Ss({"12", ""})},
      {"match group", F2(TupleRegexpMatch), {Ss({"k=v", "x=y"}), Ss({"(\\w)=(\\w)"})}, Ss({"k", "x"})},
      {"match all groups of one string", F2(TupleRegexpMatch), {Ss({"k=v"}), Ss({"(\\w)=(\\w)"})}, Ss({"k", "v"})},
      {"match UTF-8", F2(TupleRegexpMatch), {{S(std::string("x") + kUmlaut + "y")}, Ss({"x(.)y"})}, {S(kUmlaut)}},
      {"replace first", F3(TupleRegexpReplace), {Ss({"a-b-c"}), Ss({"-"}), Ss({"+"})}, Ss({"a+b-c"})},
      {"replace all", F3(TupleRegexpReplace), {Ss({"a-b-c"}), Ss({"-", "replace_all"}), Ss({"+"})}, Ss({"a+b+c"})},
      {"replace groups", F3(TupleRegexpReplace), {Ss({"2024-05"}), Ss({"(\\d+)-(\\d+)"}), Ss({"$2/$1"})}, Ss({"05/2024"})},
      {"replace nothing", F3(TupleRegexpReplace), {Ss({"abc"}), Ss({"x"}), Ss({"y"})}, Ss({"abc"})},
      Err("invalid pattern", F2(TupleRegexpSelect), {Ss({"a"}), Ss({"(a"})}, kErrRegex),
      Err("unknown option", F2(TupleRegexpSelect), {Ss({"a"}), Ss({"a", "shout"})}, kErrParamValue),
      Err("no pattern", F2(TupleRegexpTest), {Ss({"a"}), {}}, kErrLengths),
      Err("data not strings", F2(TupleRegexpTest), {Is({1}), Ss({"1"})}, kErrType),
      Err("bad replacement", F3(TupleRegexpReplace), {Ss({"a"}), Ss({"a"}), Ss({"$9"})}, kErrRegex),
  });
}

// A pattern that would need exponential work or deep recursion must end in the limit error, not in
// a plain "no match" and not in a hang.
TEST(TupleString, HostilePatternsEndInALimitErrorQuickly) {
  // The cases append "!" so that "$" cannot match after the run. Without it the first attempt
  // would succeed at once and nothing would backtrack.
  const std::string text(4000, 'a');
  const auto start = std::chrono::steady_clock::now();
  // A run of n letters can be divided among the rounds of (a+)+ in 2^(n-1) ways, and all of them
  // fail at the "!". The last case differs: its text is balanced and fits the pattern, but needs
  // one recursion per parenthesis, 3000 levels deep.
  RunCases({
      Err("catastrophic backtracking", F2(TupleRegexpTest), {{S(text + "!")}, Ss({"^(a+)+$"})}, kErrRegexLimit),
      Err("alternatives", F2(TupleRegexpSelect), {{S(text + "!")}, Ss({"^(a|a)+$"})}, kErrRegexLimit),
      Err("backtracking in replace", F3(TupleRegexpReplace), {{S(text + "!")}, Ss({"^(a|aa)+$"}), Ss({"x"})}, kErrRegexLimit),
      Err("recursive pattern", F2(TupleRegexpTest), {{S(std::string(3000, '(') + std::string(3000, ')'))}, Ss({"^(\\((?1)*\\))$"})}, kErrRegexLimit),
  });
  // The bound covers all four cases together. It catches a limit that is reached too slowly; a
  // call that never returned would not get as far as this line.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
