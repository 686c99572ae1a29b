// Text searches of the tuple family on the shapes that make a naive search slow: near-matching
// patterns, periodic patterns whose partial matches overlap, long separator strings and separators
// of many multibyte characters, checked by their results (their speed is in the benchmarks).
// Positions count characters; an occurrence that does not start on a character boundary does not
// count.
#include <string>

#include "support/tuple_ops_support.h"

using namespace VeskarLib;
using namespace tuple_ops;

namespace {

std::string Times(const std::string& s, size_t n) {
  std::string r;
  r.reserve(s.size() * n);
  for (size_t k = 0; k < n; ++k) r += s;
  return r;
}

// The character with the given code in UTF-8 (three bytes for the codes used here).
std::string Cjk(unsigned code) {
  std::string r;
  r += static_cast<char>(0xE0 | (code >> 12));
  r += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  r += static_cast<char>(0x80 | (code & 0x3F));
  return r;
}

TEST(TupleStringSearch, FirstAndLastOccurrenceOnWorstShapes) {
  constexpr size_t kText = 20000, kPattern = 10001;
  const std::string a_text = Times("a", kText);
  const std::string near_miss = Times("a", kPattern - 1) + "b";  // a...ab, absent from a...a
  const std::string ends_b = Times("a", kText - 1) + "b";
  const std::string starts_b = "b" + Times("a", kText - 1);
  const std::string b_first = "b" + Times("a", kPattern - 1);
  const auto at_end = static_cast<Vlong>(kText - kPattern);
  RunCases({
      {"near-matching pattern absent", F2(TupleStrstr), {{S(a_text)}, {S(near_miss)}}, Is({-1})},
      {"near-matching pattern absent, last", F2(TupleStrrstr), {{S(a_text)}, {S(near_miss)}}, Is({-1})},
      {"near-matching pattern at the end", F2(TupleStrstr), {{S(ends_b)}, {S(near_miss)}}, Is({at_end})},
      {"near-matching pattern at the end, last", F2(TupleStrrstr), {{S(ends_b)}, {S(near_miss)}}, Is({at_end})},
      {"pattern only at the start, last", F2(TupleStrrstr), {{S(starts_b)}, {S(b_first)}}, Is({0})},
      {"pattern only at the start", F2(TupleStrstr), {{S(starts_b)}, {S(b_first)}}, Is({0})},
      {"a run in a run: first", F2(TupleStrstr), {{S(a_text)}, {S(Times("a", kPattern))}}, Is({0})},
      {"a run in a run: last", F2(TupleStrrstr), {{S(a_text)}, {S(Times("a", kPattern))}}, Is({at_end})},
      {"pattern longer than the text", F2(TupleStrstr), {{S(near_miss)}, {S(near_miss + "a")}}, Is({-1})},
      {"overlapping occurrences", F2(TupleStrstr), {Ss({"aaaa"}), Ss({"aa"})}, Is({0})},
      {"overlapping occurrences, last", F2(TupleStrrstr), {Ss({"aaaa"}), Ss({"aa"})}, Is({2})},
      {"a partial match that falls back to its border", F2(TupleStrstr), {Ss({"aabaabaaab"}), Ss({"aabaaab"})}, Is({3})},
      {"a periodic pattern", F2(TupleStrstr), {Ss({"abababac"}), Ss({"ababac"})}, Is({2})},
      {"a periodic pattern, last", F2(TupleStrrstr), {Ss({"cababababa"}), Ss({"caba"})}, Is({0})},
      {"a border from the end, last", F2(TupleStrrstr), {Ss({"baaabaabaa"}), Ss({"baaabaa"})}, Is({0})},
      {"positions in characters", F2(TupleStrstr),
       {{S(Times(kUmlaut, 1000) + "x")}, {S(Times(kUmlaut, 10) + "x")}}, Is({990})},
      {"positions in characters, last", F2(TupleStrrstr),
       {{S("x" + Times(kUmlaut, 1000))}, {S("x" + Times(kUmlaut, 10))}}, Is({0})},
      {"one pattern for several texts", F2(TupleStrrstr), {Ss({"abcab", "xyz", "ab"}), Ss({"ab"})}, Is({3, -1, 0})},
  });
}

TEST(TupleStringSearch, OnlyOccurrencesOnCharacterBoundariesCount) {
  // "\xa4" alone is an invalid byte, one character of its own; inside the umlaut it is no character.
  const std::string inside_then_alone = std::string("a") + kUmlaut + "\xa4";  // a, umlaut, \xa4
  const std::string alone_then_inside = std::string("\xa4") + kUmlaut;         // \xa4, umlaut
  RunCases({
      {"first: the byte inside a character is skipped", F2(TupleStrstr), {{S(inside_then_alone)}, Ss({"\xa4"})}, Is({2})},
      {"last: the byte alone", F2(TupleStrrstr), {{S(inside_then_alone)}, Ss({"\xa4"})}, Is({2})},
      {"last: the byte inside a character is skipped", F2(TupleStrrstr), {{S(alone_then_inside)}, Ss({"\xa4"})}, Is({0})},
      {"first: the byte alone", F2(TupleStrstr), {{S(alone_then_inside)}, Ss({"\xa4"})}, Is({0})},
      {"only inside a character", F2(TupleStrstr), {{S(kUmlaut)}, Ss({"\xa4"})}, Is({-1})},
      {"only inside a character, last", F2(TupleStrrstr), {{S(kUmlaut)}, Ss({"\xa4"})}, Is({-1})},
      {"strchr of a multibyte first character", F2(TupleStrchr), {{S(std::string(kUmlaut) + "b" + kUmlaut)}, {S(std::string(kUmlaut) + "z")}}, Is({0})},
      {"strrchr of a multibyte first character", F2(TupleStrrchr), {{S(std::string(kUmlaut) + "b" + kUmlaut)}, {S(std::string(kUmlaut) + "z")}}, Is({2})},
      {"strrchr skips the byte inside a character", F2(TupleStrrchr), {{S(alone_then_inside)}, Ss({"\xa4z"})}, Is({0})},
  });
}

TEST(TupleStringSearch, SplitByLongAndMultibyteSeparators) {
  // 2,000 distinct three-byte characters as separators; their neighbours by code are no separators.
  std::string cjk_seps, cjk_text;
  Vals cjk_pieces;
  for (unsigned k = 0; k < 2000; ++k) {
    const unsigned code = 0x4E00 + 2 * k;
    cjk_seps += Cjk(code);
    const std::string piece = "x" + Cjk(code + 1);
    cjk_text += piece + Cjk(code);
    cjk_pieces.push_back(S(piece));
  }
  Vals ab_pieces;
  for (int k = 0; k < 5000; ++k) ab_pieces.push_back(S("ab"));
  RunCases({
      {"a long separator of one repeated character", F2(TupleSplit), {{S(Times("ab,", 5000))}, {S(Times(",", 20000))}}, ab_pieces},
      {"many distinct multibyte separators", F2(TupleSplit), {{S(cjk_text)}, {S(cjk_seps)}}, cjk_pieces},
      {"a separator per string", F2(TupleSplit), {Ss({"a,b;c", "a,b;c"}), Ss({",", ";"})}, Ss({"a", "b;c", "a,b", "c"})},
      {"an invalid byte separates only where it stands alone", F2(TupleSplit),
       {{S(std::string("x") + kUmlaut + "y\xc3z")}, Ss({"\xc3"})}, {S(std::string("x") + kUmlaut + "y"), S("z")}},
      {"a multibyte separator is not its first byte", F2(TupleSplit),
       {{S(std::string("x") + kUmlaut + "y\xc3z")}, {S(kUmlaut)}}, {S("x"), S("y\xc3z")}},
  });
}

}  // namespace
