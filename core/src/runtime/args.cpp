// args.cpp: the argument readers and result writers of every operator family (args.h). Failure
// texts are built only on the failure paths; a call whose arguments are right pays for no name
// lookup and no text.
#include "args.h"
#include "handles.h"
#include "iconic_objects.h"
#include "memory_blocks.h"
#include "op_table.h"
#include "operators.h"
#include "payloads.h"
#include "serial_items.h"
#include "size_limit.h"
#include "tuple_record.h"

#include <algorithm>
#include <cmath>
#include <new>

#include <Eigen/Core>

#include "tuple_view.h"

namespace vcore {
namespace args {

// in_numbers hands out the storage of a typed real record as a plain double pointer and steps
// through it one double at a time. With a wider Vpar, every value after the first would be read
// from the wrong offset.
static_assert(sizeof(Vpar) == sizeof(double), "a typed real record is an array of doubles");

namespace {

// Ties an operator index to its run of entries in kParamEntries, from first up to first + count.
// described_params finds the operator by binary search, so kDescribedOps must stay sorted by
// ascending index.
struct DescribedOp {
  int index;
  int first;
  int count;
};

#include "core_param_table.inc"

// The name of the n-th parameter of `kind` of the call's operator, or null when not described.
const char* param_name(const OpContext& ctx, char kind, int n) {
  // The operator's index is the distance of its info record from op_info(0), which holds only
  // while the records lie in one contiguous array.
  int count = 0;
  const ParamEntry* p = described_params(static_cast<int>(&ctx.info() - op_info(0)), &count);
  // n is counted down only on entries of the wanted kind, because the && skips the decrement for
  // others. With kinds i, c, c, r and a request for 'c' number 1, the first c lowers n to 0 and
  // the second one answers.
  for (int k = 0; k < count; ++k)
    if (p[k].kind == kind && n-- == 0) return p[k].name;
  return nullptr;
}

unsigned one_expected(OpContext& ctx, int i, Vlong got) {
  return fail_input(ctx, kErrLengths, i, ": one value expected, got " + std::to_string(got));
}

// n is the position within the tuple, counted from 0, so a bad third element reads "<name>: value
// 2 is not a string".
unsigned value_refused(OpContext& ctx, int i, unsigned code, Vlong n, const char* why) {
  return fail_input(ctx, code, i, ": value " + std::to_string(n) + " " + why);
}

}  // namespace

// ---- failures ----

unsigned fail(OpContext& ctx, unsigned code, const std::string& detail) {
  // The caller's detail is replaced here, not extended. A detail that already contains this exact
  // phrase falls through and is kept, so rewording the phrase in one place means rewording it
  // wherever a caller writes it.
  if (code == kErrSizeLimit && detail.find("core's limit") == std::string::npos)
    return ctx.fail(code, std::string(ctx.info().name) + ": the result would be larger than the core's limit of " +
                              std::to_string(max_result_bytes()) + " bytes per result");
  return ctx.fail(code, std::string(ctx.info().name) + ": " + detail);
}

// ---- parameter descriptions ----

const ParamEntry* described_params(int op_index, int* count) noexcept {
  const DescribedOp* end = kDescribedOps + sizeof(kDescribedOps) / sizeof(kDescribedOps[0]);
  // lower_bound stops at the first entry whose index is not below op_index, which need not be the
  // operator asked for. With entries for 3 and 7, a search for 5 lands on 7, and one for 9 lands
  // on end; the next check turns both into "not described".
  const DescribedOp* o =
      std::lower_bound(kDescribedOps, end, op_index, [](const DescribedOp& e, int i) { return e.index < i; });
  if (o == end || o->index != op_index) {
    *count = 0;
    return nullptr;
  }
  *count = o->count;
  return kParamEntries + o->first;
}

// i counts from 0 among the control inputs alone, so iconic inputs and outputs listed in between
// do not shift it.
std::string input_name(const OpContext& ctx, int i) {
  const char* name = param_name(ctx, 'c', i);
  return name ? std::string(name) : "control input " + std::to_string(i);
}

unsigned fail_input(OpContext& ctx, unsigned code, int i, const std::string& rest) {
  // A rest such as ": a string is expected" attaches directly to the name, while "has 3 values,
  // got 2" gets a space before it.
  const bool joined = !rest.empty() && (rest[0] == ':' || rest[0] == ',');
  return fail(ctx, code, input_name(ctx, i) + (joined ? "" : " ") + rest);
}

std::string iconic_input_name(const OpContext& ctx, int k) {
  // Iconic inputs count from 1 and param_name from 0, hence k - 1. The fallback text keeps the
  // caller's own k.
  const char* name = param_name(ctx, 'i', k - 1);
  return name ? std::string(name) : "iconic input " + std::to_string(k);
}

// ---- control inputs ----

unsigned input_refused(OpContext& ctx, int i, unsigned c) {
  // The position is given as well as the name, and the context's code c is passed on unchanged, so
  // a missing input and an invalid one stay distinguishable by code.
  const char* name = param_name(ctx, 'c', i);
  return fail(ctx, c, "control input " + std::to_string(i) + (name ? std::string(" (") + name + ")" : std::string()) +
                          " is missing or invalid");
}

unsigned in_value(OpContext& ctx, int i, Vcpar* cell) {
  const VCTUPLE* t;
  unsigned c = input(ctx, i, &t);
  if (c != kOk) return c;
  // The count is judged before any type, so an empty tuple or two strings given to in_long fail
  // with kErrLengths, not kErrType.
  if (t->length != 1) return one_expected(ctx, i, t->length);
  // The cell borrows from the input record: a string or handle in it must be copied or acquired if
  // it is to outlive that record.
  tuple_cell(t, 0, cell);
  return kOk;
}

bool cell_long(const Vcpar& cell, Vlong* out) noexcept {
  if (cell.type == V_TYPE_LONG) {
    *out = cell.par.l;
    return true;
  }
  // Accepts 3.0 as 3 and -2.0 as -2, and turns down 3.5. The bound of 9.0e18 lies below 2^63,
  // about 9.22e18, so the cast cannot overflow, which would be undefined behaviour. *out is left
  // alone when the answer is false.
  if (cell.type == V_TYPE_DOUBLE && std::isfinite(cell.par.d) && std::floor(cell.par.d) == cell.par.d &&
      std::fabs(cell.par.d) < 9.0e18) {
    *out = static_cast<Vlong>(cell.par.d);
    return true;
  }
  return false;
}

unsigned in_long(OpContext& ctx, int i, Vlong* out) {
  Vcpar cell;
  unsigned c = in_value(ctx, i, &cell);
  if (c != kOk) return c;
  // An infinity or NaN is refused here as a wrong type, because cell_long only answers yes or no;
  // in_real gives the same value kErrParamValue.
  if (!cell_long(cell, out)) return fail_input(ctx, kErrType, i, ": an integer is expected");
  return kOk;
}

unsigned in_real(OpContext& ctx, int i, double* out) {
  Vcpar cell;
  unsigned c = in_value(ctx, i, &cell);
  if (c != kOk) return c;
  // An integer needs no finiteness check, but one beyond 2^53 in magnitude is rounded to the
  // nearest double.
  if (cell.type == V_TYPE_LONG) {
    *out = static_cast<double>(cell.par.l);
    return kOk;
  }
  if (cell.type != V_TYPE_DOUBLE) return fail_input(ctx, kErrType, i, ": a number is expected");
  if (!std::isfinite(cell.par.d)) return fail_input(ctx, kErrParamValue, i, ": the value is not finite");
  *out = cell.par.d;
  return kOk;
}

unsigned in_string(OpContext& ctx, int i, std::string* out) {
  Vcpar cell;
  unsigned c = in_value(ctx, i, &cell);
  if (c != kOk) return c;
  // A number is not turned into text. The accepted text is copied into *out and so does not depend
  // on the record afterwards; a null string pointer reads as the empty text.
  if (cell.type != V_TYPE_STRING) return fail_input(ctx, kErrType, i, ": a string is expected");
  *out = cell.par.s ? cell.par.s : "";
  return kOk;
}

namespace {

// The position of s among the choices, -1 when it is none of them.
int choice_index(const char* s, const std::vector<const char*>& choices) {
  // The match is exact, including case, and the first of two equal choices wins.
  for (size_t k = 0; k < choices.size(); ++k)
    if (std::strcmp(s, choices[k]) == 0) return static_cast<int>(k);
  return -1;
}

// The choices as the refusals list them: "a", "b", "c".
std::string choice_list(const std::vector<const char*>& choices) {
  std::string list;
  for (size_t k = 0; k < choices.size(); ++k) list += std::string(k ? ", " : "") + "\"" + choices[k] + "\"";
  return list;
}

// Why a text is refused: the accepted ones, and those of them from index `computed` on, which the
// bundled core does not compute.
std::string not_a_choice(const std::string& s, const std::vector<const char*>& choices, size_t computed) {
  std::string why = "\"" + s + "\" is none of " + choice_list(choices);
  // The default of SIZE_MAX, like a value equal to the list's size, adds nothing and keeps the
  // iterator arithmetic within the list. For choices a, b, c with computed 2, the text names all
  // three as accepted and then "c" as not computed.
  if (computed < choices.size())
    why += "; the bundled core does not compute " +
           choice_list(std::vector<const char*>(choices.begin() + static_cast<std::ptrdiff_t>(computed), choices.end()));
  return why;
}

}  // namespace

unsigned in_choice(OpContext& ctx, int i, const std::vector<const char*>& choices, int* index, size_t computed) {
  std::string s;
  unsigned c = in_string(ctx, i, &s);
  if (c != kOk) return c;
  *index = choice_index(s.c_str(), choices);
  // A choice at or beyond `computed` succeeds here too; the caller has to compare *index with that
  // limit itself. After a refusal *index is -1.
  if (*index >= 0) return kOk;
  return fail_input(ctx, kErrParamValue, i, ": " + not_a_choice(s, choices, computed));
}

unsigned in_choices(OpContext& ctx, int i, const std::vector<const char*>& choices, std::vector<int>* index,
                    size_t computed) {
  std::vector<std::string> texts;
  unsigned c = in_strings(ctx, i, &texts);
  if (c != kOk) return c;
  // Cleared only once the input has been read as strings. A refusal further down leaves the
  // indices found before the bad text, so the list is meaningful only on kOk.
  index->clear();
  for (size_t n = 0; n < texts.size(); ++n) {
    const int k = choice_index(texts[n].c_str(), choices);
    if (k < 0)
      return value_refused(ctx, i, kErrParamValue, static_cast<Vlong>(n),
                           not_a_choice(texts[n], choices, computed).c_str());
    index->push_back(k);
  }
  return kOk;
}

unsigned in_longs(OpContext& ctx, int i, std::vector<Vlong>* out) {
  const VCTUPLE* t;
  unsigned c = input(ctx, i, &t);
  if (c != kOk) return c;
  out->clear();
  out->reserve(static_cast<size_t>(t->length));
  for (Vlong n = 0; n < t->length; ++n) {
    Vcpar cell;
    tuple_cell(t, n, &cell);
    Vlong v;
    // One bad value fails the whole input, and the values before it stay in *out. As in in_long,
    // 4.0 passes as 4, and 4.5 or an infinity gets kErrType.
    if (!cell_long(cell, &v)) return value_refused(ctx, i, kErrType, n, "is not a whole number");
    out->push_back(v);
  }
  return kOk;
}

unsigned in_reals(OpContext& ctx, int i, std::vector<double>* out) {
  Numbers v;
  unsigned c = in_numbers(ctx, i, &v);
  if (c != kOk) return c;
  // The view may point straight into the input record, so the values are copied out for a caller
  // that keeps or changes them.
  out->assign(v.v, v.v + v.n);
  return kOk;
}

unsigned in_strings(OpContext& ctx, int i, std::vector<std::string>* out) {
  const VCTUPLE* t;
  unsigned c = input(ctx, i, &t);
  if (c != kOk) return c;
  out->clear();
  for (Vlong n = 0; n < t->length; ++n) {
    Vcpar cell;
    tuple_cell(t, n, &cell);
    if (cell.type != V_TYPE_STRING) return value_refused(ctx, i, kErrType, n, "is not a string");
    out->push_back(cell.par.s ? cell.par.s : "");
  }
  return kOk;
}

unsigned in_numbers(OpContext& ctx, int i, Numbers* out) {
  const VCTUPLE* t = nullptr;
  unsigned c = input(ctx, i, &t);
  if (c != kOk) return c;
  const size_t count = static_cast<size_t>(t->length);
  // A record without an array keeps its value inline in val, so its address serves as an array of
  // one.
  const Vpar* typed = t->array ? static_cast<const Vpar*>(t->array) : &t->val;
  // This branch copies nothing: v points into the record and is valid only as long as the record
  // is. An empty record of whatever type also ends here, with n 0 and a pointer that is not to be
  // read.
  if (t->type == V_TYPE_DOUBLE || count == 0) {
    out->v = &typed->d;  // a Vpar is one double wide
    out->n = count;
  } else {
    // A mixed record carries a type in each cell; in the others t->type covers every value, and
    // the values lie packed as Vpar.
    const Vcpar* mixed = t->type == V_TYPE_MIXED ? static_cast<const Vcpar*>(t->array) : nullptr;
    out->store.resize(count);
    for (size_t k = 0; k < count; ++k) {
      // Types are settled during conversion, before any finiteness test, so an infinity followed
      // by a string is reported as value 1 not being a number.
      const int type = mixed ? mixed[k].type : t->type;
      const Vpar& x = mixed ? mixed[k].par : typed[k];
      if (type == V_TYPE_LONG)
        out->store[k] = static_cast<double>(x.l);
      else if (type == V_TYPE_DOUBLE)
        out->store[k] = x.d;
      else
        return value_refused(ctx, i, kErrType, static_cast<Vlong>(k), "is not a number");
    }
    // v points into store, so store must not be resized, nor the struct copied and the original
    // dropped, while the view is in use.
    out->v = out->store.data();
    out->n = count;
  }
  // One vectorised pass over all values; the slow search for the culprit only when one is bad.
  // x * 0 is 0 for a finite x and NaN for an infinity or NaN, so the sum is NaN exactly when some
  // value is not finite. Summed in fixed blocks of 8, which Eigen keeps in registers as packets
  // (a loop that stops at the first bad value runs one value at a time).
  constexpr size_t kBlock = 8;
  // The test relies on strict IEEE arithmetic. Under a fast-math option a compiler may fold x * 0
  // to 0, and bad values would pass unnoticed.
  Eigen::Array<double, kBlock, 1> acc = Eigen::Array<double, kBlock, 1>::Zero();
  size_t k = 0;
  for (; k + kBlock <= out->n; k += kBlock) acc += Eigen::Map<const Eigen::Array<double, kBlock, 1>>(out->v + k) * 0.0;
  double rest = acc.sum();
  // Takes the values after the last full block: with 10 values, one block covers 0 to 7 and this
  // loop covers 8 and 9. Fewer than 8 values are handled here alone.
  for (; k < out->n; ++k) rest += out->v[k] * 0.0;
  if (!std::isnan(rest)) return kOk;
  // The search needs no bound, since a NaN sum means that a non-finite value exists within the n
  // values.
  size_t bad = 0;
  while (std::isfinite(out->v[bad])) ++bad;
  return value_refused(ctx, i, kErrParamValue, static_cast<Vlong>(bad), "is not finite");
}

unsigned in_fixed(OpContext& ctx, int i, size_t n, double* out) {
  Numbers v;
  unsigned c = in_numbers(ctx, i, &v);
  if (c != kOk) return c;
  // out must have room for n values. It is written only after the count and all values have
  // passed, so a refusal leaves the caller's defaults in place.
  if (v.n != n)
    return fail_input(ctx, kErrLengths, i, "has " + std::to_string(n) + " values, got " + std::to_string(v.n));
  for (size_t k = 0; k < n; ++k) out[k] = v[k];
  return kOk;
}

unsigned in_item(OpContext& ctx, int i, std::shared_ptr<const SerializedItem>* out) {
  Vcpar cell;
  const VCTUPLE* t;
  unsigned c = input(ctx, i, &t);
  if (c != kOk) return c;
  if (t->length != 1)
    return fail_input(ctx, kErrLengths, i, ": one serialized item handle expected, got " +
                                      std::to_string(t->length) + " values");
  tuple_cell(t, 0, &cell);
  _Vhandle* h = nullptr;
  // Tells a reference taken here from one merely borrowed from the input record; only the former
  // may be released.
  bool owned = false;
  if (cell.type == V_TYPE_HANDLE) {
    h = cell.par.h;  // the input record holds a reference for the call
  } else if (cell.type == V_TYPE_LONG) {
    // The integer form is looked up among the live handles, never dereferenced unless found.
    if (handle_acquire_long(cell.par.l, &h) != kOk || !h)
      return fail_input(ctx, kErrHandle, i, ": integer " + std::to_string(cell.par.l) + " names no live handle");
    owned = true;
  } else {
    return fail_input(ctx, kErrType, i, ": a serialized item handle expected");
  }
  // The temporary reference has to last until this lookup is done. The release that follows comes
  // before the result is examined, so success and refusal both give it back.
  c = serialized_item_get(h, out);
  if (owned) handle_release(h);
  if (c != kOk) return fail_input(ctx, c, i, ": the handle is no valid serialized item");
  return kOk;
}

unsigned gen_params(OpContext& ctx, int names_at, int values_at, std::vector<GenParam>* out) {
  const VCTUPLE* names;
  const VCTUPLE* values;
  unsigned c = input(ctx, names_at, &names);
  if (c == kOk) c = input(ctx, values_at, &values);
  if (c != kOk) return c;
  // Names and values pair up by position, so 2 names with 3 values are refused before any pair is
  // formed. Two empty tuples pass and give an empty list.
  if (names->length != values->length)
    return fail(ctx, kErrLengths, std::to_string(names->length) + " parameter names but " +
                                      std::to_string(values->length) + " values");
  out->clear();
  for (Vlong k = 0; k < names->length; ++k) {
    Vcpar n, v;
    tuple_cell(names, k, &n);
    tuple_cell(values, k, &v);
    if (n.type != V_TYPE_STRING) return fail(ctx, kErrType, "parameter names must be strings");
    // The name is copied, but the value cell still borrows from the values input, so a GenParam
    // must not be kept beyond that record.
    out->push_back(GenParam{n.par.s ? n.par.s : "", v});
  }
  return kOk;
}

unsigned no_gen_params(OpContext& ctx, int names_at, int values_at) {
  std::vector<GenParam> params;
  unsigned c = gen_params(ctx, names_at, values_at, &params);
  if (c != kOk) return c;
  // Only the first name is reported. Malformed lists, such as one name without a value, have
  // already failed in gen_params with its own codes.
  if (!params.empty()) return fail(ctx, kErrParamValue, "unknown parameter '" + params[0].name + "'");
  return kOk;
}

HandleArgs::~HandleArgs() {
  // Only references taken for integer forms are given back; handles that came as handle values
  // belong to the input record. handles() must therefore not be used after this object is gone.
  for (_Vhandle* h : owned_) handle_release(h);
}

unsigned HandleArgs::read(OpContext& ctx, int i, const char* what) {
  const VCTUPLE* t;
  unsigned c = input(ctx, i, &t);
  if (c != kOk) return c;
  // The handles are appended to those already held, so a second read on the same object extends
  // the list. After a refusal, the references taken so far stay in owned_ until the destructor
  // releases them.
  for (Vlong k = 0; k < t->length; ++k) {
    Vcpar cell;
    tuple_cell(t, k, &cell);
    if (cell.type == V_TYPE_HANDLE) {
      handles_.push_back(cell.par.h);  // the input record holds a reference for the call
    } else if (cell.type == V_TYPE_LONG) {
      // The integer form of a handle is only looked up among the live handles, never dereferenced.
      _Vhandle* h = nullptr;
      if (handle_acquire_long(cell.par.l, &h) != kOk)
        return fail(ctx, kErrHandle, std::string(what) + ": integer " + std::to_string(cell.par.l) +
                                         " names no live handle");
      // An integer may resolve successfully to a null handle. It keeps its place in handles_, so
      // positions still match the input, but there is no reference to record.
      if (h) {
        try {
          owned_.push_back(h);
        } catch (const std::bad_alloc&) {
          handle_release(h);  // the reference taken for the call is not lost with it
          throw;
        }
      }
      // Listed only after owned_ has recorded the reference: should this push run out of memory,
      // the destructor still releases it.
      handles_.push_back(h);
    } else {
      return fail(ctx, kErrType, std::string(what) + ": a handle is expected at position " + std::to_string(k));
    }
  }
  return kOk;
}

unsigned HandleArgs::read_payloads(OpContext& ctx, int i, const char* type,
                                   std::vector<std::shared_ptr<HandlePayload>>* out) {
  out->clear();
  unsigned c = read(ctx, i, type);
  if (c != kOk) return c;
  out->reserve(handles_.size());
  // k runs over the handles gathered by this object, so it equals the position in input i only if
  // nothing was read into the object before.
  for (size_t k = 0; k < handles_.size(); ++k) {
    std::shared_ptr<HandlePayload> p;
    c = handle_payload(handles_[k], type, &p);
    if (c != kOk) {
      const std::string at = input_name(ctx, i) + ": handle " + std::to_string(k);
      // A handle of another type is told apart from a dead one: the first message names both
      // types, the second says the handle is no longer usable.
      if (c == kErrType) return fail(ctx, c, at + " is a " + handle_sem_type(handles_[k]) + " handle, not a " + type + " handle");
      return fail(ctx, c, at + " is no live " + std::string(type) + " handle (invalid, cleared or closed)");
    }
    out->push_back(std::move(p));
  }
  return kOk;
}

// ---- iconic inputs ----

unsigned in_objects(OpContext& ctx, int k, ObjectList* out) {
  long* key = nullptr;
  // in_key has already failed the call for an absent or unset input; what remains for key_objects
  // to refuse is a key that is set but not live.
  unsigned c = in_key(ctx, k, &key);
  if (c != kOk) return c;
  c = key_objects(key, out);
  if (c != kOk) return fail(ctx, c, "iconic input " + std::to_string(k) + " is no live object key");
  return kOk;
}

unsigned in_key(OpContext& ctx, int k, long** key) {
  *key = nullptr;
  unsigned c = ctx.iconic_input(k, key);
  // Two cases are kept apart: an input the context does not provide keeps the context's code,
  // while one that exists with a null key gets kErrInputNotSet.
  if (c != kOk) return fail(ctx, c, "no iconic input " + std::to_string(k));
  if (!*key) return fail(ctx, kErrInputNotSet, "iconic input " + std::to_string(k) + " is not set");
  return kOk;
}

// ---- outputs ----

namespace {

// The empty record of output i, or null after failing the call.
VCTUPLE* output_record(OpContext& ctx, int i) {
  VCTUPLE* out = ctx.output(i);
  // The call has already failed when null comes back, so the writers only return kErrParamIndex
  // and must not fail it a second time.
  if (!out) output_refused(ctx, i);
  return out;
}

unsigned built(OpContext& ctx, int i, unsigned c) {
  return c == kOk ? kOk : fail(ctx, c, "cannot build control output " + std::to_string(i));
}

// Output i as one owning cell. The cell list is a per-thread scratch list whose capacity stays, so
// a one-value output costs no heap block; out_cells empties it again on every path. The cell is
// given back when the list cannot take it (its first value on a thread needs a block): a handle or
// text the refused call made is not lost.
unsigned out_one(OpContext& ctx, int i, const Vcpar& cell) {
  thread_local std::vector<Vcpar> scratch;
  // Clears what an exception out of out_cells on an earlier call could have left behind; those
  // cells would otherwise be built into this output.
  scratch.clear();
  try {
    scratch.push_back(cell);
  } catch (const std::bad_alloc&) {
    Vcpar owned = cell;
    cell_release(owned);
    throw;
  }
  unsigned c = out_cells(ctx, i, scratch);
  scratch.clear();
  return c;
}

}  // namespace

unsigned output_refused(OpContext& ctx, int i) {
  return fail(ctx, kErrParamIndex, "no control output " + std::to_string(i));
}

unsigned out_cells(OpContext& ctx, int i, std::vector<Vcpar>& cells) {
  VCTUPLE* out = output_record(ctx, i);
  if (!out) {
    // The caller handed over its references, so they are released even though no record takes
    // them. Emptying the list afterwards keeps anyone from releasing them twice.
    for (Vcpar& cell : cells) cell_release(cell);
    cells.clear();
    return kErrParamIndex;
  }
  return built(ctx, i, tuple_from_cells(out, cells));
}

unsigned out_handle(OpContext& ctx, int i, _Vhandle* h) {
  Vcpar cell{};
  cell.type = V_TYPE_HANDLE;
  cell.par.h = h;
  return out_one(ctx, i, cell);
}

unsigned out_longs(OpContext& ctx, int i, const std::vector<Vlong>& values) {
  VCTUPLE* out = output_record(ctx, i);
  // Returning early also avoids passing on the data() pointer of an empty vector, which may be
  // null.
  if (out && values.empty()) return kOk;  // the empty record, as every empty result
  return out ? built(ctx, i, VctCopyElemL(nullptr, out, values.data(), static_cast<Vlong>(values.size()), 0))
             : kErrParamIndex;
}

unsigned out_reals(OpContext& ctx, int i, const double* values, size_t n) {
  VCTUPLE* out = output_record(ctx, i);
  // values may be null when n is 0, since it is not looked at on this path.
  if (out && n == 0) return kOk;  // the empty record, as every empty result
  return out ? built(ctx, i, VctCopyElemD(nullptr, out, values, static_cast<Vlong>(n), 0)) : kErrParamIndex;
}

unsigned out_string(OpContext& ctx, int i, const std::string& text) { return out_string(ctx, i, text.data(), text.size()); }

unsigned out_string(OpContext& ctx, int i, const char* s, size_t n) {
  VCTUPLE* out = output_record(ctx, i);
  return out ? built(ctx, i, text_record(out, s, n)) : kErrParamIndex;
}

unsigned out_strings(OpContext& ctx, int i, const std::vector<std::string>& texts) {
  std::vector<Vcpar> cells;
  // With the room reserved up front, the push_back below never allocates, so it cannot throw and
  // lose the text block just made.
  cells.reserve(texts.size());
  for (const std::string& s : texts) {
    Vcpar cell{};
    cell.type = V_TYPE_STRING;
    cell.par.s = block_strndup(s.data(), s.size());
    if (!cell.par.s) {
      // The text that failed has no block of its own, so only the earlier cells need releasing. If
      // the third of five texts fails, two are given back and the output gets no partial list.
      for (Vcpar& done : cells) cell_release(done);
      return built(ctx, i, kErrNoMemory);
    }
    cells.push_back(cell);
  }
  return out_cells(ctx, i, cells);
}

unsigned out_numeric(OpContext& ctx, int i, int type, Vlong n, Vpar** at) {
  VCTUPLE* out = output_record(ctx, i);
  if (!out) return kErrParamIndex;
  *at = numeric_output(out, type, n);
  // On success the caller must fill all n numbers through *at; nothing here writes them.
  return *at ? kOk : built(ctx, i, kErrNoMemory);
}

unsigned out_cells(OpContext& ctx, int i, Cells& cells) {
  VCTUPLE* out = output_record(ctx, i);
  return out ? built(ctx, i, cells.commit(out)) : kErrParamIndex;  // uncommitted cells release themselves
}

unsigned out_copy(OpContext& ctx, int i, const VCTUPLE* t) {
  VCTUPLE* out = output_record(ctx, i);
  return out ? built(ctx, i, tuple_copy(out, t)) : kErrParamIndex;
}

unsigned out_item(OpContext& ctx, int i, std::vector<unsigned char> block) {
  _Vhandle* h = serialized_item_create(std::move(block));
  // No handle exists at this point, so there is nothing to release. Once there is one, out_handle
  // takes over its reference on success and failure alike.
  if (!h) return fail(ctx, kErrNoMemory, "cannot create the serialized item");
  return out_handle(ctx, i, h);  // the output record adopts the reference
}

unsigned out_objects(OpContext& ctx, int k, ObjectList objects) {
  // The key is made before the context is asked whether output k exists, so running out of memory
  // is reported ahead of a wrong output number.
  long* key = key_create_objects(std::move(objects));
  if (!key) return fail(ctx, kErrNoMemory, "cannot create the output object key");
  unsigned c = ctx.set_iconic_output(k, key);
  return c == kOk ? kOk : fail(ctx, c, "no iconic output " + std::to_string(k));
}

unsigned out_object(OpContext& ctx, int k, std::shared_ptr<const IconicObject> object) {
  ObjectList list;
  list.push_back(std::move(object));
  return out_objects(ctx, k, std::move(list));
}


}  // namespace args
}  // namespace vcore
