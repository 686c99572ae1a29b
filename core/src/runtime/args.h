// args.h: how every operator of the core reads its arguments and writes its results. One failure
// helper, readers of control and iconic inputs and writers of outputs, all taking (ctx, position,
// out) in that order. A reader that refuses an input names the parameter as the registry's
// parameter descriptions name it (core_param_table.inc), so every family answers the same wrong
// input with the same code and the same kind of text.
//
// The codes: an input that is missing or not a valid record keeps the code of ctx.input; a
// parameter of one value given another number of values 9008 (checked before the values' types);
// a value of the wrong type 9005; a number that is not finite, or a text outside a list of choices,
// 9060.
//
// The helpers live in namespace args; a family brings them in with `using namespace args;` inside
// its own namespace.
#ifndef VESKARCORE_SRC_RUNTIME_ARGS_H
#define VESKARCORE_SRC_RUNTIME_ARGS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core_errors.h"
#include "iconic_objects.h"
#include "operators.h"
#include "payloads.h"
#include "serial_items.h"
#include "tuple_view.h"
#include "veskarcore/veskarcore.h"

namespace vcore {
namespace args {

// ---- failures ----

// Fails the call with "<operator>: <detail>" as the extended error text. A size-limit failure
// (kErrSizeLimit) whose detail does not name the core's limit gets a detail that does.
unsigned fail(OpContext& ctx, unsigned code, const std::string& detail);

// ---- parameter descriptions (core_param_table.inc) ----

struct ParamEntry {
  char kind;  // i iconic input, q iconic output, c control input, r control output
  const char* name;
  const char* type;  // integer real string mixed pointer handle, or an object class
  char mult;         // 1 one value, n one or several, t several
  const char* sem_type;
};
// The described parameters of an operator, in operator order (null, and *count 0, when the
// registry does not describe it).
const ParamEntry* described_params(int op_index, int* count) noexcept;
// The name of control input i of the call's operator ("control input <i>" when not described).
std::string input_name(const OpContext& ctx, int i);
// Fails the call with "<operator>: <name of control input i> <rest>" (no space before a rest that
// starts with ':' or ','), so a refusal names its parameter as the parameter table does.
unsigned fail_input(OpContext& ctx, unsigned code, int i, const std::string& rest);
// The name of iconic input k (from 1) of the call's operator ("iconic input <k>" when not described).
std::string iconic_input_name(const OpContext& ctx, int k);

// ---- control inputs ----

// Fails the call for control input i that the context refused with code c, naming the input.
unsigned input_refused(OpContext& ctx, int i, unsigned c);
// Control input i as a validated record. Every operator reads its inputs this way, so the usual
// case (a valid input) is answered here without a call.
inline unsigned input(OpContext& ctx, int i, const VCTUPLE** t) {
  const unsigned c = ctx.input(i, t);
  return c == kOk ? kOk : input_refused(ctx, i, c);
}
// Exactly one value of input i (borrowed cell).
unsigned in_value(OpContext& ctx, int i, Vcpar* cell);
// One integer (an integral real is accepted).
unsigned in_long(OpContext& ctx, int i, Vlong* out);
// One finite number (an integer or a real).
unsigned in_real(OpContext& ctx, int i, double* out);
unsigned in_string(OpContext& ctx, int i, std::string* out);
// One text out of a list of accepted ones; anything else fails with kErrParamValue naming them.
// The choices from index `computed` on are accepted values the bundled core does not compute (the
// operator answers them with kErrNotAvailable); the refusal of another text says so.
unsigned in_choice(OpContext& ctx, int i, const std::vector<const char*>& choices, int* index,
                   size_t computed = SIZE_MAX);
// Every value of input i out of a list of accepted texts, as their indices in the list; `computed`
// as for in_choice.
unsigned in_choices(OpContext& ctx, int i, const std::vector<const char*>& choices, std::vector<int>* index,
                    size_t computed = SIZE_MAX);
// Every value of input i as a whole number, as a finite number, as a text.
unsigned in_longs(OpContext& ctx, int i, std::vector<Vlong>* out);
unsigned in_reals(OpContext& ctx, int i, std::vector<double>* out);
unsigned in_strings(OpContext& ctx, int i, std::vector<std::string>* out);
// A read-only view of the numbers of input i: a typed real record is read in place, other records
// are converted into `store`. Every value must be a finite number.
struct Numbers {
  const double* v = nullptr;
  size_t n = 0;
  std::vector<double> store;
  double operator[](size_t k) const { return v[k]; }
};
unsigned in_numbers(OpContext& ctx, int i, Numbers* out);
// Exactly n finite numbers: "<name> has n values, got m".
unsigned in_fixed(OpContext& ctx, int i, size_t n, double* out);
// The serialised item of input i (a handle value or its integer form).
unsigned in_item(OpContext& ctx, int i, std::shared_ptr<const SerializedItem>* out);
// A whole number from a cell (an integer, or a real with an integral value); false otherwise.
bool cell_long(const Vcpar& cell, Vlong* out) noexcept;

// Generic parameters: a tuple of names (input names_at) and a tuple of values (input values_at),
// one value per name; two empty tuples mean the defaults.
struct GenParam {
  std::string name;
  Vcpar value;  // borrowed from the input record
};
unsigned gen_params(OpContext& ctx, int names_at, int values_at, std::vector<GenParam>* out);
// Refuses any generic parameter (for operators that take none yet).
unsigned no_gen_params(OpContext& ctx, int names_at, int values_at);

// A list of handles that keeps the first one inline: nearly every operator takes exactly one
// handle, and a heap block per call for it would cost more than the operator's own work.
class HandleList {
 public:
  HandleList() = default;
  HandleList(const HandleList&) = delete;
  HandleList& operator=(const HandleList&) = delete;
  void push_back(_Vhandle* h) {
    if (size_ == 0) {
      first_ = h;
    } else {
      if (size_ == 1) spill_.push_back(first_);
      spill_.push_back(h);
    }
    ++size_;
  }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  _Vhandle* const* begin() const { return size_ > 1 ? spill_.data() : &first_; }
  _Vhandle* const* end() const { return begin() + size_; }
  _Vhandle* operator[](size_t k) const { return begin()[k]; }

 private:
  _Vhandle* first_ = nullptr;
  std::vector<_Vhandle*> spill_;  // every handle, once there are two or more
  size_t size_ = 0;
};

// The handles of input i: handle values, or (legacy mode) integer forms resolved through the
// table of live handles. A null handle value stays null. Holds the references the resolution took.
class HandleArgs {
 public:
  HandleArgs() = default;
  HandleArgs(const HandleArgs&) = delete;
  HandleArgs& operator=(const HandleArgs&) = delete;
  ~HandleArgs();
  // `what` names the handle type expected, in messages.
  unsigned read(OpContext& ctx, int i, const char* what);
  // read(), then the payload of every handle, in order, each a live handle of semantic type
  // `type`. Every handle is checked before the call goes on, so an operator that changes several
  // tools changes none when one of them is refused; the refusal names the input and the position.
  unsigned read_payloads(OpContext& ctx, int i, const char* type, std::vector<std::shared_ptr<HandlePayload>>* out);
  const HandleList& handles() const { return handles_; }

 private:
  HandleList handles_;
  HandleList owned_;
};

// ---- iconic inputs (k from 1) ----

// The objects of iconic input k; an input that was never stored or whose key died is refused.
unsigned in_objects(OpContext& ctx, int k, ObjectList* out);
// The live object key of iconic input k, for an operator that gives that key new objects.
unsigned in_key(OpContext& ctx, int k, long** key);

// ---- outputs ----

// Fails the call for control output i, which the operator does not have (kErrParamIndex).
unsigned output_refused(OpContext& ctx, int i);
// Output i from owning cells (the cells' references pass to the record, or are released).
unsigned out_cells(OpContext& ctx, int i, std::vector<Vcpar>& cells);
// Output i as one handle; the reference passes to the output (released on failure).
unsigned out_handle(OpContext& ctx, int i, _Vhandle* h);
unsigned out_longs(OpContext& ctx, int i, const std::vector<Vlong>& values);
unsigned out_reals(OpContext& ctx, int i, const double* values, size_t n);
inline unsigned out_reals(OpContext& ctx, int i, const std::vector<double>& values) {
  return out_reals(ctx, i, values.data(), values.size());
}
unsigned out_string(OpContext& ctx, int i, const std::string& text);
unsigned out_strings(OpContext& ctx, int i, const std::vector<std::string>& texts);
// A new serialised item holding block as output i.
unsigned out_item(OpContext& ctx, int i, std::vector<unsigned char> block);
// A new key for the objects as iconic output k.
unsigned out_objects(OpContext& ctx, int k, ObjectList objects);
unsigned out_object(OpContext& ctx, int k, std::shared_ptr<const IconicObject> object);
// Room for n typed numbers (V_TYPE_LONG or V_TYPE_DOUBLE) as output i, which the caller fills in
// place; n == 0 leaves the empty record (and *at points to room that nobody reads).
unsigned out_numeric(OpContext& ctx, int i, int type, Vlong n, Vpar** at);
// Output i from result cells (a uniform result becomes a typed record; the cells are emptied).
unsigned out_cells(OpContext& ctx, int i, Cells& cells);
// A copy of a valid record as output i (a numeric record by one copy of its storage).
unsigned out_copy(OpContext& ctx, int i, const VCTUPLE* t);
// One text of n bytes (without a zero byte) as output i.
unsigned out_string(OpContext& ctx, int i, const char* s, size_t n);

// ---- fast paths ----
//
// For the one-number operators an application calls most (one arithmetic step on two numbers):
// they neither read nor write through the call's failure machinery, and answer null or false with
// the call untouched where the readers and writers above must decide and name the failure.

// Control input i as a validated record, or null without failing the call.
inline const VCTUPLE* try_input(const OpContext& ctx, int i) noexcept {
  const VCTUPLE* t;
  return ctx.input(i, &t) == kOk ? t : nullptr;
}
// One integer or real as output i; false, the call untouched, when the operator has no output i.
inline bool try_out_long(OpContext& ctx, int i, Vlong value) noexcept {
  VCTUPLE* out = ctx.output(i);
  if (!out) return false;
  numeric_output(out, V_TYPE_LONG, 1)->l = value;
  return true;
}
inline bool try_out_real(OpContext& ctx, int i, double value) noexcept {
  VCTUPLE* out = ctx.output(i);
  if (!out) return false;
  numeric_output(out, V_TYPE_DOUBLE, 1)->d = value;
  return true;
}

// One integer or real as output i. Inline, as every operator with a numeric answer ends in one,
// like the readers of inputs above: only the refusal is a call.
inline unsigned out_long(OpContext& ctx, int i, Vlong value) {
  return try_out_long(ctx, i, value) ? kOk : output_refused(ctx, i);
}
inline unsigned out_real(OpContext& ctx, int i, double value) {
  return try_out_real(ctx, i, value) ? kOk : output_refused(ctx, i);
}
// The empty record of output i, for the builders of whole records from a family's own format (a
// serialised tuple read back into it) and the operators that fill it in place.
inline unsigned out_record(OpContext& ctx, int i, VCTUPLE** out) {
  *out = ctx.output(i);
  return *out ? kOk : output_refused(ctx, i);
}

}  // namespace args
}  // namespace vcore

#endif  // VESKARCORE_SRC_RUNTIME_ARGS_H
