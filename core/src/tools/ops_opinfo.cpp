// ops_opinfo.cpp: the operator-information operators: get_operator_name, get_param_types,
// get_param_num, get_param_names and get_param_info. Names and parameter counts come from the
// operator table, the parameters' names, types and multiplicities from the table generated out of
// the registry's parameter descriptions (core_param_table.inc). An operator whose parameters are
// not described, a parameter it lacks and an item not described fail with a text naming them
// (docs/generator.md lists the answers).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tools.h"

namespace vcore {
namespace {

using namespace args;  // NOLINT: the core's argument readers and failures

// The index of the operator named `name`, or -1.
int index_of(const std::string& name) {
  for (int i = 0; i < kOperatorCount; ++i)
    if (name == op_info(i)->name) return i;
  return -1;
}

// Control input i as an operator name that the table knows.
unsigned in_operator(OpContext& ctx, int i, int* index) {
  std::string name;
  unsigned c = args::in_string(ctx, i, &name);
  if (c != kOk) return c;
  *index = index_of(name);
  if (*index < 0) return fail(ctx, kErrParamValue, "no operator is named '" + name + "'");
  return kOk;
}

// The operator of control input 0 with its description, or a failure naming the operator.
struct Described {
  int index = -1;
  const ParamEntry* params = nullptr;
  int count = 0;
};
unsigned described_operator(OpContext& ctx, Described* d) {
  unsigned c = in_operator(ctx, 0, &d->index);
  if (c != kOk) return c;
  d->params = described_params(d->index, &d->count);
  if (!d->params)
    return fail(ctx, kErrNotAvailable,
                std::string("the parameters of '") + op_info(d->index)->name + "' are not described in this core");
  return kOk;
}

// The text of a type with its multiplicity: "real" (one value), "real(-array)" (one or several),
// "real-array" (several).
std::string typed(const ParamEntry& p) {
  const char* suffix = p.mult == 'n' ? "(-array)" : p.mult == 't' ? "-array" : "";
  return std::string(p.type) + suffix;
}

// CamelCase of a lower-case operator name: the name of the library's throwing function.
std::string camel(const char* name) {
  std::string out;
  bool up = true;
  for (const char* s = name; *s; ++s) {
    if (*s == '_') {
      up = true;
      continue;
    }
    out += up && *s >= 'a' && *s <= 'z' ? static_cast<char>(*s - 'a' + 'A') : *s;
    up = false;
  }
  return out;
}

// Input 0: an operator index (answers its name) or a text (the names of every operator whose name
// contains it, by index; the empty text answers every name).
unsigned op_get_operator_name(OpContext& ctx) {
  Vcpar cell;
  unsigned c = args::in_value(ctx, 0, &cell);
  if (c != kOk) return c;
  Vlong index;
  if (args::cell_long(cell, &index)) {
    if (index < 0 || index >= kOperatorCount)
      return fail(ctx, kErrProcIndex, "no operator has the index " + std::to_string(index));
    return args::out_string(ctx, 0, op_info(static_cast<int>(index))->name);
  }
  if (cell.type != V_TYPE_STRING) return fail(ctx, kErrType, args::input_name(ctx, 0) + ": an index or a text is expected");
  const char* pattern = cell.par.s ? cell.par.s : "";
  std::vector<std::string> names;
  for (int i = 0; i < kOperatorCount; ++i)
    if (std::strstr(op_info(i)->name, pattern)) names.emplace_back(op_info(i)->name);
  return args::out_strings(ctx, 0, names);
}

// Outputs 0 and 1: the types of the control inputs and of the control outputs.
unsigned op_get_param_types(OpContext& ctx) {
  Described d;
  unsigned c = described_operator(ctx, &d);
  if (c != kOk) return c;
  std::vector<std::string> in, out;
  for (const ParamEntry* p = d.params; p != d.params + d.count; ++p) {
    if (p->kind == 'c') in.push_back(typed(*p));
    if (p->kind == 'r') out.push_back(typed(*p));
  }
  c = args::out_strings(ctx, 0, in);
  return c == kOk ? args::out_strings(ctx, 1, out) : c;
}

// Output 0 the library's function name, 1-4 the iconic input, iconic output, control input and
// control output counts, 5 "iconic" when the operator has iconic parameters, else "control".
unsigned op_get_param_num(OpContext& ctx) {
  int index;
  unsigned c = in_operator(ctx, 0, &index);
  if (c != kOk) return c;
  const OpInfo& op = *op_info(index);
  c = args::out_string(ctx, 0, camel(op.name));
  const int counts[4] = {op.iconic_in, op.iconic_out, op.control_in, op.control_out};
  for (int k = 0; k < 4 && c == kOk; ++k) c = args::out_long(ctx, k + 1, counts[k]);
  if (c == kOk) c = args::out_string(ctx, 5, op.iconic_in + op.iconic_out > 0 ? "iconic" : "control");
  return c;
}

// Outputs 0-3: the names of the iconic inputs, iconic outputs, control inputs, control outputs.
unsigned op_get_param_names(OpContext& ctx) {
  Described d;
  unsigned c = described_operator(ctx, &d);
  if (c != kOk) return c;
  const char kinds[4] = {'i', 'q', 'c', 'r'};
  for (int out = 0; out < 4 && c == kOk; ++out) {
    std::vector<std::string> names;
    for (const ParamEntry* p = d.params; p != d.params + d.count; ++p)
      if (p->kind == kinds[out]) names.emplace_back(p->name);
    c = args::out_strings(ctx, out, names);
  }
  return c;
}

// Inputs: the operator, the parameter's name, the item. Output 0: the item's value.
unsigned op_get_param_info(OpContext& ctx) {
  Described d;
  std::string param, item;
  unsigned c = described_operator(ctx, &d);
  if (c == kOk) c = args::in_string(ctx, 1, &param);
  if (c == kOk) c = args::in_string(ctx, 2, &item);
  if (c != kOk) return c;
  const ParamEntry* end = d.params + d.count;
  const ParamEntry* p = std::find_if(d.params, end, [&](const ParamEntry& e) { return param == e.name; });
  if (p == end)
    return fail(ctx, kErrParamValue, std::string("'") + op_info(d.index)->name + "' has no parameter '" + param + "'");
  if (item == "parameter_class") {
    const char* what = p->kind == 'i'   ? "input_object"
                       : p->kind == 'q' ? "output_object"
                       : p->kind == 'c' ? "input_control"
                                        : "output_control";
    return args::out_string(ctx, 0, what);
  }
  if (item == "default_type") return args::out_string(ctx, 0, p->type);
  if (item == "type_list") {
    if (std::strcmp(p->type, "mixed") == 0) return args::out_strings(ctx, 0, {"integer", "real", "string"});
    return args::out_string(ctx, 0, p->type);
  }
  if (item == "multivalue")
    return args::out_string(ctx, 0, p->mult == '1' ? "false" : p->mult == 'n' ? "optional" : "true");
  if (item == "sem_type") return args::out_string(ctx, 0, p->sem_type);
  return fail(ctx, kErrNotAvailable,
              "the item '" + item + "' is not described in this core (described: parameter_class, default_type, "
              "type_list, multivalue, sem_type)");
}

}  // namespace

void tools::register_opinfo_ops() {
  register_op(vop::kGetOperatorName, op_get_operator_name);
  register_op(vop::kGetParamTypes, op_get_param_types);
  register_op(vop::kGetParamNum, op_get_param_num);
  register_op(vop::kGetParamNames, op_get_param_names);
  register_op(vop::kGetParamInfo, op_get_param_info);
}

}  // namespace vcore
