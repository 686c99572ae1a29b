// support.cpp: helpers of the value tests (see support.h).
#include "support.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "VeskarLib/VeskarAPI.h"
#include "support/error_detail.h"

using namespace VeskarLib;

namespace values_test {

Vcpar CellL(Vlong v) {
  Vcpar c{};
  c.par.l = v;
  c.type = V_TYPE_LONG;
  return c;
}

Vcpar CellD(double v) {
  Vcpar c{};
  c.par.d = v;
  c.type = V_TYPE_DOUBLE;
  return c;
}

Vcpar CellS(const char* s) {
  Vcpar c{};
  c.par.s = const_cast<char*>(s);
  c.type = V_TYPE_STRING;
  return c;
}

VTuple Mixed(std::initializer_list<Vcpar> cells) {
  std::vector<Vcpar> v(cells);
  return VTuple(v.data(), static_cast<Vlong>(v.size()));
}

std::string Outcome(const std::function<std::string()>& f) {
  try {
    return f();
  } catch (const VException& e) {
    std::string mark;
    if (!e.ProcName().IsEmpty()) mark += "[" + std::string(e.ProcName().ToUtf8()) + "]";
    // A core code carries the core's own text, which the tests do not fix.
    if (e.ErrorCode() != 2) return "!" + mark + "[" + std::to_string(e.ErrorCode()) + "]";
    // A tuple access failure: its fixed text and the detail beside it.
    if (auto* access = dynamic_cast<const VTupleAccessException*>(&e)) return "!" + mark + veskar_test::AccessText(*access);
    return "!" + mark + e.ErrorMessage().ToUtf8();
  }
}

std::vector<int> CreatedOperators() {
  std::vector<int> out;
  for (const vcore_test::Step& s : vcore_test::recorded())
    if (s.kind == vcore_test::Step::Create) out.push_back(s.index);
  return out;
}

bool CoreComputes(int proc_index) {
  std::vector<int> ops = vcore_test::computed_operators();
  return std::find(ops.begin(), ops.end(), proc_index) != ops.end();
}

}  // namespace values_test
