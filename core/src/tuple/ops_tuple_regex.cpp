// ops_tuple_regex.cpp: the regular-expression operators of the tuple family (tuple_regexp_select,
// tuple_regexp_test, tuple_regexp_replace, tuple_regexp_match) on PCRE2. Every match runs under
// match, depth and heap limits, so a hostile pattern or text ends in kErrRegexLimit instead of
// running for ever or exhausting memory. Rules: docs/tuple-operators.md ("Regular expressions").
//
// In UTF-8 the subject is checked once per string (Subject): its valid pieces are then matched with
// PCRE2's check switched off, so replacing every match is linear in the length of the subject. (The
// matcher's own mode for invalid UTF-8 checks the rest of the subject again at every match, which
// made "replace_all" quadratic.) An invalid byte is a character that nothing matches: no match
// contains it, and each valid piece between such bytes is matched as a string of its own, except that
// ^ and $ match only at the true start and end of the subject.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>
#include <string>
#include <vector>

#include "ops_tuple_common.h"
#include "runtime/operators.h"
#include "runtime/text.h"

namespace vcore {
namespace tup {
namespace {

constexpr uint32_t kMatchLimit = 1000000;      // backtracking steps of one match
constexpr uint32_t kDepthLimit = 5000;          // nested backtracking frames
constexpr uint32_t kHeapLimitKiB = 16 * 1024;   // heap the matcher may use
constexpr size_t kMaxPattern = 64 * 1024;       // bytes of a pattern
constexpr size_t kMaxResult = 64 * 1024 * 1024; // bytes of one replaced string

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
  std::unique_ptr<pcre2_match_data, DataDel> data;
  bool invert = false;
  bool replace_all = false;
  bool utf = false;
  uint32_t groups = 0;
};

std::string pcre_message(int code) {
  PCRE2_UCHAR buf[256];
  if (pcre2_get_error_message(code, buf, sizeof buf) < 0) return "error " + std::to_string(code);
  return reinterpret_cast<const char*>(buf);
}

// Expression: the pattern, optionally followed by option strings.
unsigned compile(OpContext& ctx, const View& expr, bool replace, Regex* re) {
  if (expr.n == 0) return fail_input(ctx, kErrLengths, 1, "is empty");
  const char* pattern = text_at(expr, 0);
  if (!pattern) return fail_input(ctx, kErrType, 1, "must begin with a string");
  uint32_t options = 0;
  if (core_encoding() == V_ENCODING_UTF8) {
    options |= PCRE2_UTF;
    re->utf = true;
  }
  for (Vlong k = 1; k < expr.n; ++k) {
    const char* o = text_at(expr, k);
    const std::string opt = o ? o : "";
    if (!o) return fail_input(ctx, kErrType, 1, ": option at position " + std::to_string(k) + " is not a string");
    if (opt == "ignore_case") options |= PCRE2_CASELESS;
    else if (opt == "multiline") options |= PCRE2_MULTILINE;
    else if (opt == "dot_matches_all") options |= PCRE2_DOTALL;
    else if (opt == "extended") options |= PCRE2_EXTENDED;
    else if (opt == "invert_match" && !replace) re->invert = true;
    else if (opt == "replace_all" && replace) re->replace_all = true;
    else return fail_input(ctx, kErrParamValue, 1, ": unknown option \"" + opt.substr(0, 40) + "\"");
  }
  const size_t len = std::strlen(pattern);
  if (len > kMaxPattern) return fail(ctx, kErrRegexLimit, "the pattern is longer than " + std::to_string(kMaxPattern) + " bytes");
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

unsigned match_failure(OpContext& ctx, int rc, Vlong k) {
  const bool limit = rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
                     rc == PCRE2_ERROR_NOMEMORY;
  return fail(ctx, limit ? kErrRegexLimit : kErrRegex,
              "matching the string at position " + std::to_string(k) + ": " + pcre_message(rc));
}

// One subject string, checked once: the valid pieces it is matched in (the whole string when it is
// valid UTF-8 or the core encoding is not UTF-8).
class Subject {
 public:
  Subject(const Regex& re, const char* s) : s_(s), len_(std::strlen(s)) {
    if (!re.utf) {
      pieces_.push_back({0, len_});
      return;
    }
    size_t from = 0;
    while (true) {
      const size_t valid = utf8_valid_prefix(s_ + from, len_ - from);
      pieces_.push_back({from, from + valid});
      if (from + valid >= len_) break;
      from += valid + 1;  // the invalid byte is a piece boundary of its own
    }
  }
  const char* text() const { return s_; }
  size_t length() const { return len_; }
  // Bytes of the character at pos (an invalid byte is one character).
  size_t char_length(const Regex& re, size_t pos) const {
    if (!re.utf) return 1;
    const size_t n = utf8_sequence_length(reinterpret_cast<const unsigned char*>(s_) + pos, len_ - pos);
    return n ? n : 1;
  }
  // The first match that starts at or after pos (with `options`, e.g. anchored at pos): 1 with its
  // start and end in *b, *e (offsets in the whole string; the groups through group()), 0 for none,
  // or a PCRE2 error code (< 0).
  int find(const Regex& re, size_t pos, uint32_t options, size_t* b, size_t* e) {
    size_t k = piece_;
    while (k < pieces_.size() && pieces_[k].end < pos) ++k;
    for (; k < pieces_.size(); ++k) {
      const Piece& p = pieces_[k];
      size_t start = pos > p.begin ? pos - p.begin : 0;
      if (pos < p.begin && (options & PCRE2_ANCHORED)) return 0;  // pos is an invalid byte
      uint32_t o = options | PCRE2_NO_UTF_CHECK;
      if (p.begin > 0) o |= PCRE2_NOTBOL;
      if (p.end < len_) o |= PCRE2_NOTEOL;
      const int rc = pcre2_match(re.code.get(), reinterpret_cast<PCRE2_SPTR>(s_ + p.begin), p.end - p.begin, start,
                                 o, re.data.get(), re.mctx.get());
      if (rc == PCRE2_ERROR_NOMATCH) {
        if (options & PCRE2_ANCHORED) return 0;
        continue;
      }
      if (rc < 0) return rc;
      piece_ = k;
      const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(re.data.get());
      *b = p.begin + ov[0];
      *e = p.begin + ov[1];
      return 1;
    }
    return 0;
  }
  // Group g of the last match: false when it is unset.
  bool group(const Regex& re, uint32_t g, size_t* b, size_t* e) const {
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(re.data.get());
    if (g >= pcre2_get_ovector_count(re.data.get()) || ov[2 * g] == PCRE2_UNSET) return false;
    *b = pieces_[piece_].begin + ov[2 * g];
    *e = pieces_[piece_].begin + ov[2 * g + 1];
    return true;
  }
 private:
  struct Piece {
    size_t begin, end;
  };
  const char* s_;
  size_t len_;
  std::vector<Piece> pieces_;
  size_t piece_ = 0;  // the piece of the last match, where the next search starts
};

// The replacement string, read once per call: literal runs and the groups to insert. $$ is a
// dollar; $n, ${n}, $name and ${name} a group (by number or name); $*MARK and ${*MARK} the name of
// the last (*MARK) passed. Its bytes pass through as they are (also bytes that are not UTF-8).
struct Template {
  struct Part {
    std::string text;  // literal text, when group < 0
    int group = -1;    // a group number, or -2 for the mark
  };
  std::vector<Part> parts;
};

unsigned read_template(OpContext& ctx, const Regex& re, const char* with, Template* out) {
  auto literal = [out](const char* p, size_t n) {
    if (out->parts.empty() || out->parts.back().group != -1) out->parts.push_back({});
    out->parts.back().text.append(p, n);
  };
  auto bad = [&](size_t at, const std::string& what) {
    return fail(ctx, kErrRegex, "the replacement string at offset " + std::to_string(at) + ": " + what);
  };
  auto word = [](char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_';
  };
  const size_t n = std::strlen(with);
  for (size_t i = 0; i < n;) {
    const char* dollar = static_cast<const char*>(std::memchr(with + i, '$', n - i));
    const size_t d = dollar ? static_cast<size_t>(dollar - with) : n;
    if (d > i) literal(with + i, d - i);
    if (d == n) break;
    size_t j = d + 1;
    if (j < n && with[j] == '$') {
      literal("$", 1);
      i = j + 1;
      continue;
    }
    const bool braced = j < n && with[j] == '{';
    if (braced) ++j;
    std::string name;
    const bool mark = j < n && with[j] == '*';
    if (mark) ++j;
    while (j < n && word(with[j]) && !(name.size() && name[0] >= '0' && name[0] <= '9' && !(with[j] >= '0' && with[j] <= '9')))
      name += with[j++];
    if (braced) {
      if (j >= n || with[j] != '}') return bad(d, "a '{' without its '}'");
      ++j;
    }
    Template::Part part;
    if (mark) {
      if (name != "MARK") return bad(d, "unknown escape after '$'");
      part.group = -2;
    } else if (name.empty()) {
      return bad(d, "'$' must be followed by a group number or name, '*MARK' or '$'");
    } else if (name[0] >= '0' && name[0] <= '9') {
      if (name.size() > 5 || std::stoul(name) > re.groups) return bad(d, "there is no group " + name);
      part.group = static_cast<int>(std::stoul(name));
    } else {
      const int g = pcre2_substring_number_from_name(re.code.get(), reinterpret_cast<PCRE2_SPTR>(name.c_str()));
      if (g < 0) return bad(d, "there is no group named \"" + name.substr(0, 40) + "\"");
      part.group = g;
    }
    out->parts.push_back(std::move(part));
    i = j;
  }
  return kOk;
}

// Matches one string: 1 match, 0 none, or a failure code through *code.
int run(OpContext& ctx, const Regex& re, Subject& subject, Vlong k, unsigned* code) {
  size_t b, e;
  const int rc = subject.find(re, 0, 0, &b, &e);
  if (rc >= 0) return rc;
  *code = match_failure(ctx, rc, k);
  return -1;
}

unsigned string_of(OpContext& ctx, const View& data, Vlong k, const char** s) {
  *s = text_at(data, k);
  if (*s) return kOk;
  return fail_input(ctx, kErrType, 0, "at position " + std::to_string(k) + " is a " + type_name(data.type_at(k)) + ", not a string");
}

template <bool kCount>  // false: tuple_regexp_select, true: tuple_regexp_test
unsigned op_select(OpContext& ctx) {
  View data, expr;
  unsigned c = input(ctx, 0, &data);
  if (c == kOk) c = input(ctx, 1, &expr);
  if (c != kOk) return c;
  Regex re;
  if ((c = compile(ctx, expr, false, &re)) != kOk) return c;
  Cells cells;
  Vlong count = 0;
  for (Vlong k = 0; k < data.n; ++k) {
    const char* s;
    if ((c = string_of(ctx, data, k, &s)) != kOk) return c;
    Subject subject(re, s);
    const int m = run(ctx, re, subject, k, &c);
    if (m < 0) return c;
    if ((m == 1) == re.invert) continue;
    ++count;
    if (!kCount && (c = cells.push_text(s, std::strlen(s))) != kOk) return fail(ctx, c, "out of memory");
  }
  if (kCount) return out_long(ctx, 0, count);
  return out_cells(ctx, 0, cells);
}

// tuple_regexp_match: per string the first capture group (the whole match without groups; "" when
// there is no match); a single string and a pattern with several groups gives every group.
unsigned op_match(OpContext& ctx) {
  View data, expr;
  unsigned c = input(ctx, 0, &data);
  if (c == kOk) c = input(ctx, 1, &expr);
  if (c != kOk) return c;
  Regex re;
  if ((c = compile(ctx, expr, false, &re)) != kOk) return c;
  Cells cells;
  for (Vlong k = 0; k < data.n; ++k) {
    const char* s;
    if ((c = string_of(ctx, data, k, &s)) != kOk) return c;
    Subject subject(re, s);
    const int m = run(ctx, re, subject, k, &c);
    if (m < 0) return c;
    const uint32_t first = re.groups == 0 ? 0 : 1;
    const uint32_t last = (data.n == 1 && re.groups > 1) ? re.groups : first;
    if (m == 0) {
      for (uint32_t g = first; g <= last; ++g)
        if ((c = cells.push_text("", 0)) != kOk) return fail(ctx, c, "out of memory");
      continue;
    }
    for (uint32_t g = first; g <= last; ++g) {
      size_t b = 0, e = 0;
      if (!subject.group(re, g, &b, &e)) b = e = 0;
      if ((c = cells.push_text(s + b, e > b ? e - b : 0)) != kOk) return fail(ctx, c, "out of memory");
    }
  }
  return out_cells(ctx, 0, cells);
}

// tuple_regexp_replace(Data, Expression, Replace): the first match (every match with
// 'replace_all') replaced; $n, ${n} and ${name} name groups, $$ is a dollar.
unsigned op_replace(OpContext& ctx) {
  View data, expr, rep;
  unsigned c = input(ctx, 0, &data);
  if (c == kOk) c = input(ctx, 1, &expr);
  if (c == kOk) c = input(ctx, 2, &rep);
  if (c != kOk) return c;
  Regex re;
  if ((c = compile(ctx, expr, true, &re)) != kOk) return c;
  if (rep.n != 1) return fail_input(ctx, kErrLengths, 2, "must hold one string, not " + std::to_string(rep.n) + " values");
  const char* with = text_at(rep, 0);
  if (!with) return fail_input(ctx, kErrType, 2, "must be a string");
  Template tmpl;
  if ((c = read_template(ctx, re, with, &tmpl)) != kOk) return c;
  Cells cells;
  cells.reserve(data.n);
  std::string result;
  for (Vlong k = 0; k < data.n; ++k) {
    const char* s;
    if ((c = string_of(ctx, data, k, &s)) != kOk) return c;
    Subject subject(re, s);
    result.clear();
    // The loop of a global replacement: after an empty match the next one may not be empty at the
    // same place; when there is none, the search goes on one character further.
    size_t pos = 0, copied = 0;
    bool after_empty = false;
    while (pos <= subject.length()) {
      size_t b = 0, e = 0;
      const int m = subject.find(re, pos, after_empty ? PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED : 0, &b, &e);
      if (m < 0) return match_failure(ctx, m, k);
      if (m == 0) {
        if (!after_empty || pos >= subject.length()) break;
        pos += subject.char_length(re, pos);
        after_empty = false;
        continue;
      }
      result.append(s + copied, b - copied);
      for (const Template::Part& part : tmpl.parts) {
        size_t gb = 0, ge = 0;
        if (part.group == -1) {
          result += part.text;
        } else if (part.group == -2) {
          if (PCRE2_SPTR mark = pcre2_get_mark(re.data.get())) result += reinterpret_cast<const char*>(mark);
        } else if (subject.group(re, static_cast<uint32_t>(part.group), &gb, &ge)) {
          result.append(s + gb, ge - gb);  // an unset group inserts nothing
        }
      }
      copied = e;
      if (result.size() > kMaxResult)
        return fail(ctx, kErrRegexLimit, "the result at position " + std::to_string(k) + " would exceed " +
                                             std::to_string(kMaxResult) + " bytes");
      if (!re.replace_all) break;
      pos = e;
      after_empty = b == e;
    }
    result.append(s + copied, subject.length() - copied);
    if (result.size() > kMaxResult)
      return fail(ctx, kErrRegexLimit, "the result at position " + std::to_string(k) + " would exceed " +
                                           std::to_string(kMaxResult) + " bytes");
    if ((c = cells.push_text(result)) != kOk) return fail(ctx, c, "out of memory");
  }
  return out_cells(ctx, 0, cells);
}

}  // namespace

void register_tuple_regex_ops() {
  register_op(vop::kTupleRegexpSelect, op_select<false>);
  register_op(vop::kTupleRegexpTest, op_select<true>);
  register_op(vop::kTupleRegexpReplace, op_replace);
  register_op(vop::kTupleRegexpMatch, op_match);
}

}  // namespace tup
}  // namespace vcore
