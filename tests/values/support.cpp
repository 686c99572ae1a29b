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

VTuple Doubles(std::initializer_list<double> values) {
  std::vector<double> v(values);
  return VTuple(v.data(), static_cast<Vlong>(v.size()));
}

std::string Show(const VTuple& t) {
  const VCTUPLE& r = t.GetVctupleRef();
  std::string out = "(";
  for (Vlong i = 0; i < r.length; ++i) {
    if (i) out += ", ";
    int type = r.type;
    Vpar v;
    if (type == V_TYPE_MIXED) {
      type = static_cast<const Vcpar*>(r.elem)[i].type;
      v = static_cast<const Vcpar*>(r.elem)[i].par;
    } else {
      v = static_cast<const Vpar*>(r.elem)[i];
    }
    char buf[64];
    if (type == V_TYPE_LONG) {
      std::snprintf(buf, sizeof buf, "%" PRId64, static_cast<int64_t>(v.l));
      out += buf;
    } else if (type == V_TYPE_DOUBLE) {
      std::snprintf(buf, sizeof buf, "%g", v.d);
      out += std::string(buf).find_first_of(".en") == std::string::npos ? std::string(buf) + ".0" : buf;
    } else if (type == V_TYPE_STRING) {
      out += std::string("\"") + (v.s ? v.s : "") + "\"";
    } else {
      out += v.h ? "<h>" : "<null h>";
    }
  }
  return out + ")";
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
