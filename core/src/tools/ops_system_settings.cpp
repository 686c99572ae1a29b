// ops_system_settings.cpp: set_system and get_system, over the settings the runtime keeps for the
// whole process: the number of threads the core may use, the largest image width and height it
// accepts (runtime/settings.cpp), the reaction setting of new calls and the size limit per result.
// Any other name is refused with the name in the message; nothing is set unless every pair is valid.
#include <algorithm>
#include <charconv>
#include <string>
#include <thread>
#include <vector>

#include "runtime/memory_blocks.h"
#include "runtime/operators.h"
#include "runtime/settings.h"
#include "runtime/size_limit.h"
#include "runtime/tuple_record.h"
#include "tools.h"

namespace vcore {
namespace {

constexpr Vlong kMaxThreads = 1024;
// The largest size limit per result that may be set (2^62 bytes); a larger one could overflow the
// byte counts that are compared with it.
constexpr Vlong kMaxResultLimit = Vlong(1) << 62;

Vlong default_threads() {
  const unsigned n = std::thread::hardware_concurrency();
  return std::min<Vlong>(std::max<Vlong>(1, static_cast<Vlong>(n)), kMaxThreads);
}

Vlong threads() {
  const Vlong n = core_threads_setting();
  return n ? n : default_threads();
}

// A whole number: an integer, an integral real, or a string of decimal digits with an optional
// sign (the scalar member passes every value as a string).
bool whole_number(const Vcpar& cell, Vlong* out) {
  if (args::cell_long(cell, out)) return true;
  if (cell.type != V_TYPE_STRING || !cell.par.s) return false;
  const std::string text = cell.par.s;
  const char* begin = text.data() + (text.size() > 1 && text[0] == '+' ? 1 : 0);
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(begin, end, *out);
  return ec == std::errc() && ptr == end && begin != end;
}

// One kept setting: its name, how a value is checked and stored, and how it is answered.
struct Setting {
  const char* name;
  Vlong low;   // range of a numeric setting; unused for a text setting
  Vlong high;
  bool text;   // "true" or "false"
};

const Setting kSettings[] = {
    {"thread_num", 1, kMaxThreads, false},
    {"width", 1, kMaxImageSide, false},
    {"height", 1, kMaxImageSide, false},
    {"reaction", 0, 0, true},
    {"max_result_bytes", 1, kMaxResultLimit, false},
};

const Setting* find_setting(const std::string& name) {
  for (const Setting& s : kSettings)
    if (name == s.name) return &s;
  return nullptr;
}

unsigned unknown(OpContext& ctx, const std::string& name) {
  return args::fail(ctx, kErrParamValue,
                     "unknown system parameter '" + name +
                         "' (kept: thread_num, width, height, reaction, max_result_bytes)");
}

struct Change {
  const Setting* setting;
  Vlong value;  // for a text setting: 1 true, 0 false
};

void apply(const Change& c) {
  const std::string name = c.setting->name;
  if (name == "thread_num") set_core_threads_setting(c.value);
  else if (name == "width") set_max_image_width(c.value);
  else if (name == "height") set_max_image_height(c.value);
  else if (name == "reaction") set_reaction_setting(c.value != 0);
  else set_max_result_bytes(static_cast<unsigned long long>(c.value));
}

unsigned op_set_system(OpContext& ctx) {
  std::vector<args::GenParam> params;
  unsigned c = args::gen_params(ctx, 0, 1, &params);
  if (c != kOk) return c;
  std::vector<Change> changes;
  for (const args::GenParam& p : params) {
    const Setting* s = find_setting(p.name);
    if (!s) return unknown(ctx, p.name);
    Change change{s, 0};
    if (s->text) {
      const std::string v = p.value.type == V_TYPE_STRING && p.value.par.s ? p.value.par.s : "";
      if (v != "true" && v != "false")
        return args::fail(ctx, kErrParamValue, std::string("'") + s->name + "' takes 'true' or 'false'");
      change.value = v == "true" ? 1 : 0;
    } else if (!whole_number(p.value, &change.value) || change.value < s->low || change.value > s->high) {
      return args::fail(ctx, kErrParamValue, std::string("'") + s->name + "' takes a whole number from " +
                                                  std::to_string(s->low) + " to " + std::to_string(s->high));
    }
    changes.push_back(change);
  }
  for (const Change& change : changes) apply(change);
  return kOk;
}

unsigned op_get_system(OpContext& ctx) {
  const VCTUPLE* query;
  unsigned c = args::input(ctx, 0, &query);
  if (c != kOk) return c;
  std::vector<Vcpar> cells;
  auto release = [&cells] {
    for (Vcpar& cell : cells) cell_release(cell);
  };
  for (Vlong k = 0; k < query->length; ++k) {
    Vcpar n;
    tuple_cell(query, k, &n);
    if (n.type != V_TYPE_STRING) {
      release();
      return args::fail(ctx, kErrType, args::input_name(ctx, 0) + ": system parameter names must be strings");
    }
    const std::string name = n.par.s ? n.par.s : "";
    const Setting* s = find_setting(name);
    if (!s) {
      release();
      return unknown(ctx, name);
    }
    Vcpar cell{};
    if (s->text) {
      const char* v = reaction_setting() ? "true" : "false";
      cell.type = V_TYPE_STRING;
      cell.par.s = block_strndup(v, std::char_traits<char>::length(v));
      if (!cell.par.s) {
        release();
        return args::fail(ctx, kErrNoMemory, "cannot build output 0");
      }
    } else {
      cell.type = V_TYPE_LONG;
      if (name == "thread_num") cell.par.l = threads();
      else if (name == "width") cell.par.l = max_image_width();
      else if (name == "height") cell.par.l = max_image_height();
      else cell.par.l = static_cast<Vlong>(max_result_bytes());
    }
    cells.push_back(cell);
  }
  return args::out_cells(ctx, 0, cells);
}

}  // namespace

void tools::register_system_settings_ops() {
  register_op(vop::kSetSystem, op_set_system);
  register_op(vop::kGetSystem, op_get_system);
}

}  // namespace vcore
