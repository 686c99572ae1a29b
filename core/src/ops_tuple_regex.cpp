// ops_tuple_regex.cpp: the regular-expression operators of the tuple family (tuple_regexp_select,
// tuple_regexp_test, tuple_regexp_replace, tuple_regexp_match) on PCRE2. Every match runs under
// match, depth and heap limits, so a hostile pattern or text ends in kErrRegexLimit instead of
// running for ever or exhausting memory. Rules: docs/tuple-operators.md ("Regular expressions").
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>
#include <string>
#include <vector>

#include "ops_tuple_common.h"

namespace vcore {
namespace tup {
namespace {

// Each operator reads its inputs, compiles the expression into a local Regex, walks the data
// strings in order and writes its output only after the last string has succeeded. The Regex
// carries the compiled code, the match limits and one match-data block that every match
// overwrites, so groups must be read before the next string is matched. Selection, test and match
// go through run, while replacement calls pcre2_substitute under the same limits. Failures come
// back as codes, with the string's position in the detail text where a string caused them.
constexpr uint32_t kMatchLimit = 1000000;      // backtracking steps of one match
constexpr uint32_t kDepthLimit = 5000;          // nested backtracking frames
constexpr uint32_t kHeapLimitKiB = 16 * 1024;   // heap the matcher may use
constexpr size_t kMaxPattern = 64 * 1024;       // bytes of a pattern
constexpr size_t kMaxResult = 64 * 1024 * 1024; // bytes of one replaced string

// PCRE2 objects come from C create functions, so the unique_ptrs need these deleters; an early
// return from compile or an operator then frees whatever was already built.
struct CodeDel {
  void operator()(pcre2_code* p) const { pcre2_code_free(p); }
};
struct DataDel {
  void operator()(pcre2_match_data* p) const { pcre2_match_data_free(p); }
};
struct MatchCtxDel {
  void operator()(pcre2_match_context* p) const { pcre2_match_context_free(p); }
};
struct CompileCtxDel {
  void operator()(pcre2_compile_context* p) const { pcre2_compile_context_free(p); }
};

// A compiled expression with its options and limits.
struct Regex {
  std::unique_ptr<pcre2_code, CodeDel> code;
  std::unique_ptr<pcre2_match_context, MatchCtxDel> mctx;
  // Holds one offset pair for the whole match plus one per group. run takes a const Regex yet
  // still writes here, because only the pointer is const.
  std::unique_ptr<pcre2_match_data, DataDel> data;
  bool invert = false;
  bool replace_all = false;
  // Capture groups without the whole match: (a)(b) gives 2.
  uint32_t groups = 0;
};

// Serves compile errors and match errors alike. PCRE2 answers with a negative value for an unknown
// code or a buffer that is too short, and the bare number is reported then.
std::string pcre_message(int code) {
  PCRE2_UCHAR buf[256];
  if (pcre2_get_error_message(code, buf, sizeof buf) < 0) return "error " + std::to_string(code);
  return reinterpret_cast<const char*>(buf);
}

// Expression: the pattern, optionally followed by option strings.
unsigned compile(OpContext& ctx, const View& expr, bool replace, Regex* re) {
  if (expr.n == 0) return fail(ctx, kErrLengths, "the expression is empty");
  const char* pattern = text_at(expr, 0);
  if (!pattern) return fail(ctx, kErrType, "the expression must be a string");
  uint32_t options = 0;
  // PCRE2_MATCH_INVALID_UTF lets a data string with malformed bytes be searched around them
  // instead of failing the match; the pattern itself must still be valid UTF-8.
  if (core_encoding() == V_ENCODING_UTF8) options |= PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
  for (Vlong k = 1; k < expr.n; ++k) {
    const char* o = text_at(expr, k);
    // The empty fallback is needed because a std::string must not be built from a null pointer;
    // the type error follows on the next line.
    const std::string opt = o ? o : "";
    if (!o) return fail(ctx, kErrType, "option at position " + std::to_string(k) + " is not a string");
    // The last two options depend on the operator: invert_match given to a replacement, or
    // replace_all given to the others, falls through to the unknown-option error.
    if (opt == "ignore_case") options |= PCRE2_CASELESS;
    else if (opt == "multiline") options |= PCRE2_MULTILINE;
    else if (opt == "dot_matches_all") options |= PCRE2_DOTALL;
    else if (opt == "extended") options |= PCRE2_EXTENDED;
    else if (opt == "invert_match" && !replace) re->invert = true;
    else if (opt == "replace_all" && replace) re->replace_all = true;
    else return fail(ctx, kErrParamValue, "unknown option \"" + opt.substr(0, 40) + "\"");
  }
  const size_t len = std::strlen(pattern);
  if (len > kMaxPattern) return fail(ctx, kErrRegexLimit, "the pattern is longer than " + std::to_string(kMaxPattern) + " bytes");
  // The compile context is needed only until pcre2_compile returns, while the match context stays
  // in the Regex because it carries the limits into each match.
  std::unique_ptr<pcre2_compile_context, CompileCtxDel> cctx(pcre2_compile_context_create(nullptr));
  re->mctx.reset(pcre2_match_context_create(nullptr));
  if (!cctx || !re->mctx) return fail(ctx, kErrNoMemory, "out of memory");
  pcre2_set_max_pattern_length(cctx.get(), kMaxPattern);
  pcre2_set_match_limit(re->mctx.get(), kMatchLimit);
  pcre2_set_depth_limit(re->mctx.get(), kDepthLimit);
  pcre2_set_heap_limit(re->mctx.get(), kHeapLimitKiB);
  int err = 0;
  PCRE2_SIZE where = 0;
  re->code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), len, options, &err, &where, cctx.get()));
  if (!re->code)
    return fail(ctx, kErrRegex, "invalid pattern at offset " + std::to_string(where) + ": " + pcre_message(err));
  pcre2_pattern_info(re->code.get(), PCRE2_INFO_CAPTURECOUNT, &re->groups);
  re->data.reset(pcre2_match_data_create_from_pattern(re->code.get(), nullptr));
  if (!re->data) return fail(ctx, kErrNoMemory, "out of memory");
  return kOk;
}

// Exhausted limits and memory become kErrRegexLimit and any other matcher error kErrRegex, so
// callers can tell a costly search from a failed one.
unsigned match_failure(OpContext& ctx, int rc, Vlong k) {
  const bool limit = rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
                     rc == PCRE2_ERROR_NOMEMORY;
  return fail(ctx, limit ? kErrRegexLimit : kErrRegex,
              "matching the string at position " + std::to_string(k) + ": " + pcre_message(rc));
}

// Matches one string: 1 match, 0 none, or a failure code through *code.
int run(OpContext& ctx, const Regex& re, const char* s, Vlong k, unsigned* code) {
  // The match starts at offset 0 and leaves its group offsets in re.data, where op_match picks
  // them up. *code is written only when the result is -1.
  const int rc = pcre2_match(re.code.get(), reinterpret_cast<PCRE2_SPTR>(s), std::strlen(s), 0, 0, re.data.get(),
                             re.mctx.get());
  if (rc >= 0) return 1;
  if (rc == PCRE2_ERROR_NOMATCH) return 0;
  *code = match_failure(ctx, rc, k);
  return -1;
}

unsigned string_of(OpContext& ctx, const View& data, Vlong k, const char** s) {
  *s = text_at(data, k);
  if (*s) return kOk;
  return fail(ctx, kErrType, "value at position " + std::to_string(k) + " is a " + type_name(data.type_at(k)) + ", not a string");
}

// Both operators share the loop, so they agree on what counts as selected; the counting form
// copies no text. Empty data gives a count of 0 or no values, but the expression is still compiled
// and checked.
template <bool kCount>  // false: tuple_regexp_select, true: tuple_regexp_test
unsigned op_select(OpContext& ctx) {
  View data, expr;
  unsigned c = input(ctx, 0, &data);
  if (c == kOk) c = input(ctx, 1, &expr);
  if (c != kOk) return c;
  VCTUPLE* out = ctx.output(0);
  if (!out) return kErrParamIndex;
  Regex re;
  if ((c = compile(ctx, expr, false, &re)) != kOk) return c;
  Cells cells;
  Vlong count = 0;
  for (Vlong k = 0; k < data.n; ++k) {
    const char* s;
    if ((c = string_of(ctx, data, k, &s)) != kOk) return c;
    const int m = run(ctx, re, s, k, &c);
    if (m < 0) return c;
    // Skips a match when inverting and a non-match otherwise: with invert set, m == 1 compares
    // true with true and is dropped, while m == 0 is kept.
    if ((m == 1) == re.invert) continue;
    ++count;
    if (!kCount && (c = cells.push_text(s, std::strlen(s))) != kOk) return fail(ctx, c, "out of memory");
  }
  if (kCount) return out_long(out, count);
  c = cells.commit(out);
  return c == kOk ? kOk : fail(ctx, c, "out of memory");
}

// tuple_regexp_match: per string the first capture group (the whole match without groups; "" when
// there is no match); a single string and a pattern with several groups gives every group.
unsigned op_match(OpContext& ctx) {
  View data, expr;
  unsigned c = input(ctx, 0, &data);
  if (c == kOk) c = input(ctx, 1, &expr);
  if (c != kOk) return c;
  VCTUPLE* out = ctx.output(0);
  if (!out) return kErrParamIndex;
  Regex re;
  if ((c = compile(ctx, expr, false, &re)) != kOk) return c;
  Cells cells;
  for (Vlong k = 0; k < data.n; ++k) {
    const char* s;
    if ((c = string_of(ctx, data, k, &s)) != kOk) return c;
    const int m = run(ctx, re, s, k, &c);
    if (m < 0) return c;
    const uint32_t first = re.groups == 0 ? 0 : 1;
    // For the single string "k=v" and (\w)=(\w), first is 1 and last is 2, giving "k" and "v".
    // With two strings last stays 1, so each string gives exactly one value.
    const uint32_t last = (data.n == 1 && re.groups > 1) ? re.groups : first;
    if (m == 0) {
      // Pushes as many empty texts as a match would have given values, so the output length does
      // not depend on whether the string matched.
      for (uint32_t g = first; g <= last; ++g)
        if ((c = cells.push_text("", 0)) != kOk) return fail(ctx, c, "out of memory");
      continue;
    }
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(re.data.get());
    const uint32_t pairs = pcre2_get_ovector_count(re.data.get());
    for (uint32_t g = first; g <= last; ++g) {
      // A group that took no part in the match, such as the second one in (a)|(b) matched against
      // "a", has unset offsets and gives an empty text.
      const bool set = g < pairs && ov[2 * g] != PCRE2_UNSET;
      // A \K inside a lookahead can put the start after the end; the e > b test below then yields
      // an empty text instead of letting the unsigned subtraction wrap.
      const size_t b = set ? ov[2 * g] : 0, e = set ? ov[2 * g + 1] : 0;
      if ((c = cells.push_text(s + b, e > b ? e - b : 0)) != kOk) return fail(ctx, c, "out of memory");
    }
  }
  c = cells.commit(out);
  return c == kOk ? kOk : fail(ctx, c, "out of memory");
}

// tuple_regexp_replace(Data, Expression, Replace): the first match (every match with
// 'replace_all') replaced; $n, ${n} and ${name} name groups, $$ is a dollar.
unsigned op_replace(OpContext& ctx) {
  View data, expr, rep;
  unsigned c = input(ctx, 0, &data);
  if (c == kOk) c = input(ctx, 1, &expr);
  if (c == kOk) c = input(ctx, 2, &rep);
  if (c != kOk) return c;
  VCTUPLE* out = ctx.output(0);
  if (!out) return kErrParamIndex;
  Regex re;
  if ((c = compile(ctx, expr, true, &re)) != kOk) return c;
  if (rep.n != 1) return fail(ctx, kErrLengths, "Replace must hold one string, not " + std::to_string(rep.n) + " values");
  const char* with = text_at(rep, 0);
  if (!with) return fail(ctx, kErrType, "Replace must be a string");
  // OVERFLOW_LENGTH makes a call with too small a buffer report the size it needs, which the retry
  // below relies on. UNSET_EMPTY inserts nothing for a group that did not take part, where PCRE2
  // would otherwise return an error.
  const uint32_t options = PCRE2_SUBSTITUTE_OVERFLOW_LENGTH | PCRE2_SUBSTITUTE_UNSET_EMPTY |
                           (re.replace_all ? PCRE2_SUBSTITUTE_GLOBAL : 0);
  Cells cells;
  cells.reserve(data.n);
  std::vector<PCRE2_UCHAR> buf;
  for (Vlong k = 0; k < data.n; ++k) {
    const char* s;
    if ((c = string_of(ctx, data, k, &s)) != kOk) return c;
    const size_t len = std::strlen(s);
    size_t cap = len + std::strlen(with) + 64;
    // At most two rounds: the first guesses a size, the second uses the size PCRE2 reported. For
    // 100 times "a" replaced by "xx" with replace_all, cap starts at 100 + 2 + 64 = 166; the
    // result needs 201 bytes with its terminating zero, so cap becomes 201 and the second call
    // fits.
    for (int attempt = 0;; ++attempt) {
      buf.resize(cap + 1);
      // Must be set anew each round, since the call overwrites it: with the text length without
      // the zero on success, with the needed size including it on overflow.
      PCRE2_SIZE outlen = cap + 1;
      const int rc = pcre2_substitute(re.code.get(), reinterpret_cast<PCRE2_SPTR>(s), len, 0, options, re.data.get(),
                                      re.mctx.get(), reinterpret_cast<PCRE2_SPTR>(with), PCRE2_ZERO_TERMINATED,
                                      buf.data(), &outlen);
      if (rc >= 0) {
        if ((c = cells.push_text(reinterpret_cast<const char*>(buf.data()), outlen)) != kOk) return fail(ctx, c, "out of memory");
        break;
      }
      if (rc == PCRE2_ERROR_NOMEMORY && attempt == 0) {
        if (outlen > kMaxResult)
          return fail(ctx, kErrRegexLimit, "the result at position " + std::to_string(k) + " would exceed " +
                                               std::to_string(kMaxResult) + " bytes");
        cap = outlen;
        continue;
      }
      // PCRE2_ERROR_NOMEMORY is absent here because in a substitution it also stands for a short
      // output buffer.
      if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT)
        return match_failure(ctx, rc, k);
      return fail(ctx, kErrRegex, "replacing in the string at position " + std::to_string(k) + ": " + pcre_message(rc));
    }
  }
  c = cells.commit(out);
  return c == kOk ? kOk : fail(ctx, c, "out of memory");
}

}  // namespace

void register_tuple_regex_ops() {
  register_op("tuple_regexp_select", 110, op_select<false>);
  register_op("tuple_regexp_test", 111, op_select<true>);
  register_op("tuple_regexp_replace", 112, op_replace);
  register_op("tuple_regexp_match", 113, op_match);
}

}  // namespace tup
}  // namespace vcore
