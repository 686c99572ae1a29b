// tuple_ops_support.h: what the tuple operator tests share: values as the tests write them, tuples
// made from them and read back, and the runner of a table of cases through the global functions.
#ifndef VESKAR_TESTS_TUPLE_OPS_SUPPORT_H
#define VESKAR_TESTS_TUPLE_OPS_SUPPORT_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "VeskarLib/VException.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VTuple.h"
#include "error_codes.h"
#include "veskarcore/veskarcore.h"
#include "error_detail.h"
#include "values.h"

namespace tuple_ops {

using VeskarLib::VTuple;

using veskar_test::kInf;
using veskar_test::kMax;
using veskar_test::kMin;
using veskar_test::kNaN;
using veskar_test::Val;
using veskar_test::ValsOf;
using Vals = std::vector<Val>;

// One character of two bytes in UTF-8.
constexpr const char* kUmlaut = "\xc3\xa4";

inline Val I(Vlong v) { Val x; x.type = V_TYPE_LONG; x.l = v; return x; }
inline Val R(double v) { Val x; x.type = V_TYPE_DOUBLE; x.d = v; return x; }
inline Val S(const std::string& v) { Val x; x.type = V_TYPE_STRING; x.s = v; return x; }
inline Val H(_Vhandle* v) { Val x; x.type = V_TYPE_HANDLE; x.h = v; return x; }
inline Vals Is(std::initializer_list<Vlong> v) { Vals r; for (Vlong x : v) r.push_back(I(x)); return r; }
inline Vals Rs(std::initializer_list<double> v) { Vals r; for (double x : v) r.push_back(R(x)); return r; }
inline Vals Ss(std::initializer_list<const char*> v) { Vals r; for (const char* x : v) r.push_back(S(x)); return r; }

// A tuple of the values as a mixed record of cells (the form an application's mixed tuple has).
inline VTuple MakeMixed(const Vals& v) {
  std::vector<Vcpar> cells(v.size());
  for (size_t k = 0; k < v.size(); ++k) {
    cells[k] = Vcpar{};
    cells[k].type = v[k].type;
    if (v[k].type == V_TYPE_LONG) cells[k].par.l = v[k].l;
    if (v[k].type == V_TYPE_DOUBLE) cells[k].par.d = v[k].d;
    if (v[k].type == V_TYPE_STRING) cells[k].par.s = const_cast<char*>(v[k].s.c_str());
    if (v[k].type == V_TYPE_HANDLE) cells[k].par.h = v[k].h;
  }
  return v.empty() ? VTuple() : VTuple(cells.data(), static_cast<Vlong>(cells.size()));
}

// A tuple of the values: typed when they share a type (integers and reals from arrays, strings
// joined by tuple_concat), a mixed record otherwise.
inline VTuple Make(const Vals& v) {
  if (v.empty()) return VTuple();
  bool uniform = true;
  for (const Val& x : v) uniform = uniform && x.type == v[0].type;
  if (!uniform || v[0].type == V_TYPE_HANDLE) return MakeMixed(v);
  if (v[0].type == V_TYPE_LONG) {
    std::vector<Vlong> a;
    for (const Val& x : v) a.push_back(x.l);
    return VTuple(a.data(), static_cast<Vlong>(a.size()));
  }
  if (v[0].type == V_TYPE_DOUBLE) {
    std::vector<double> a;
    for (const Val& x : v) a.push_back(x.d);
    return VTuple(a.data(), static_cast<Vlong>(a.size()));
  }
  VTuple t(v[0].s.c_str());
  for (size_t k = 1; k < v.size(); ++k) {
    VTuple next;
    VeskarLib::TupleConcat(t, VTuple(v[k].s.c_str()), &next);
    t = next;
  }
  return t;
}

inline std::string Show(const Vals& v) {
  std::ostringstream o;
  o << "[";
  for (size_t k = 0; k < v.size(); ++k) {
    if (k) o << ", ";
    const Val& x = v[k];
    if (x.type == V_TYPE_LONG) o << x.l;
    else if (x.type == V_TYPE_DOUBLE) { o.precision(17); o << x.d << "r"; }
    else if (x.type == V_TYPE_STRING) o << '"' << x.s << '"';
    else if (x.type == V_TYPE_HANDLE) o << "H" << static_cast<const void*>(x.h);
    else o << "?" << x.type;
  }
  return o.str() + "]";
}

// Same types and values; reals equal within a relative tolerance (NaN equals NaN, and the sign of a
// zero counts when tol is 0).
inline bool Same(const Vals& a, const Vals& b, double tol = 0) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k) {
    if (a[k].type != b[k].type) return false;
    switch (a[k].type) {
      case V_TYPE_LONG: if (a[k].l != b[k].l) return false; break;
      case V_TYPE_DOUBLE: {
        const double x = a[k].d, y = b[k].d;
        if (std::isnan(x) || std::isnan(y)) { if (std::isnan(x) != std::isnan(y)) return false; break; }
        if (tol == 0) { if (x != y || std::signbit(x) != std::signbit(y)) return false; break; }
        if (std::fabs(x - y) > tol * (std::fabs(y) > 1 ? std::fabs(y) : 1)) return false;
        break;
      }
      case V_TYPE_STRING: if (a[k].s != b[k].s) return false; break;
      default: if (a[k].h != b[k].h) return false;
    }
  }
  return true;
}

using Fn = std::function<void(const std::vector<VTuple>&, VTuple*)>;
inline Fn F1(void (*f)(const VTuple&, VTuple*)) {
  return [f](const std::vector<VTuple>& in, VTuple* r) { f(in.at(0), r); };
}
inline Fn F2(void (*f)(const VTuple&, const VTuple&, VTuple*)) {
  return [f](const std::vector<VTuple>& in, VTuple* r) { f(in.at(0), in.at(1), r); };
}
inline Fn F3(void (*f)(const VTuple&, const VTuple&, const VTuple&, VTuple*)) {
  return [f](const std::vector<VTuple>& in, VTuple* r) { f(in.at(0), in.at(1), in.at(2), r); };
}

// One line of a table: an operator, its inputs, and the values it answers or the error code it
// raises (code 2 means success).
struct Case {
  const char* what;
  Fn fn;
  std::vector<Vals> in;
  Vals want;
  double tol = 0;
  unsigned code = 2;
};
inline Case Err(const char* what, Fn fn, std::vector<Vals> in, unsigned code) {
  Case c{what, std::move(fn), std::move(in), {}};
  c.code = code;
  return c;
}

// Runs every case through the global function; a failing case must throw VOperatorException with
// its code and leave the output tuple as it was.
inline void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::vector<VTuple> in;
    for (const Vals& v : c.in) in.push_back(Make(v));
    VTuple out(Vlong(-4242));
    unsigned code = 2;
    std::string message;
    try {
      c.fn(in, &out);
    } catch (const VeskarLib::VOperatorException& e) {
      code = e.ErrorCode();
      message = e.ErrorMessage().Text();
    }
    if (c.code != 2) {
      EXPECT_EQ(code, c.code) << c.what << ": got " << Show(ValsOf(out));
      if (code != 2) {
        EXPECT_TRUE(Same(ValsOf(out), {I(-4242)})) << c.what << ": output changed by a failure";
      }
      continue;
    }
    EXPECT_EQ(code, 2u) << c.what << ": " << message;
    if (code == 2) {
      EXPECT_TRUE(Same(ValsOf(out), c.want, c.tol)) << c.what << ": got " << Show(ValsOf(out)) << ", expected " << Show(c.want);
    }
  }
}

// The error codes the tests expect, by the core's names (error_codes.h).
using namespace verr;

}  // namespace tuple_ops

#endif  // VESKAR_TESTS_TUPLE_OPS_SUPPORT_H
