// tuple_view.h: what the families share for reading and building core tuple records: read-only
// views of validated input records, owning result cells and the storage of typed numeric outputs.
#ifndef VESKARCORE_SRC_RUNTIME_TUPLE_VIEW_H
#define VESKARCORE_SRC_RUNTIME_TUPLE_VIEW_H

#include <cstring>
#include <string>
#include <vector>

#include "core_errors.h"
#include "size_limit.h"
#include "tuple_record.h"
#include "veskarcore/veskarcore.h"

namespace vcore {

// A read-only view of a validated input record (ctx.input checked it): values are read straight
// from the record's storage, without the per-value checks of tuple_cell.
struct View {
  const VCTUPLE* t = nullptr;
  int type = V_TYPE_UNDEF;  // the record's type (8 for mixed)
  Vlong n = 0;
  const Vpar* v = nullptr;   // typed records
  const Vcpar* c = nullptr;  // mixed records

  Vcpar cell(Vlong i) const {
    if (c) return c[i];
    Vcpar x;
    x.par = v[i];
    x.type = type;
    x.pad_ = 0;
    return x;
  }
  int type_at(Vlong i) const { return c ? c[i].type : type; }
  // The common type of all values (0 for an empty tuple, 8 when they differ), by contents: a mixed
  // record whose cells share one type answers that type.
  int content_type() const;
  // Typed arrays when the record itself is of that type (the fast paths).
  const Vlong* longs() const { return type == V_TYPE_LONG ? reinterpret_cast<const Vlong*>(v) : nullptr; }
  const double* reals() const { return type == V_TYPE_DOUBLE ? reinterpret_cast<const double*>(v) : nullptr; }
};
inline View view_of(const VCTUPLE* t) {
  View w;
  w.t = t;
  w.type = t->type;
  w.n = t->length;
  if (t->type == V_TYPE_MIXED)
    w.c = static_cast<const Vcpar*>(t->array);
  else
    w.v = t->array ? static_cast<const Vpar*>(t->array) : &t->val;
  return w;
}

// The text of value i when it is a string (null otherwise).
inline const char* text_at(const View& w, Vlong i) {
  Vcpar x = w.cell(i);
  return x.type == V_TYPE_STRING ? (x.par.s ? x.par.s : "") : nullptr;
}

// Owning result cells, released unless committed into an output record. The texts pushed count
// against the core's size limit per result (max_result_bytes): a push beyond it answers
// kErrSizeLimit, so a result that grows from a few input values (a text broadcast over many values,
// an index repeated) fails before it takes more than the limit.
class Cells {
 public:
  Cells() = default;
  Cells(const Cells&) = delete;
  Cells& operator=(const Cells&) = delete;
  ~Cells() {
    for (Vcpar& x : v_) cell_release(x);
  }
  void reserve(Vlong n) { v_.reserve(static_cast<size_t>(n)); }
  // Counts a text of n bytes against the size limit.
  unsigned count_text(size_t n) {
    bytes_ += 8 + n + 1;
    return bytes_ > max_result_bytes() ? kErrSizeLimit : kOk;
  }
  size_t size() const { return v_.size(); }
  void push_long(Vlong l) {
    Vcpar x{};
    x.type = V_TYPE_LONG;
    x.par.l = l;
    v_.push_back(x);
  }
  void push_real(double d) {
    Vcpar x{};
    x.type = V_TYPE_DOUBLE;
    x.par.d = d;
    v_.push_back(x);
  }
  // An owned copy of the text (kErrNoMemory when the core is out of memory).
  unsigned push_text(const char* s, size_t n);
  unsigned push_text(const std::string& s) { return push_text(s.data(), s.size()); }
  // An owning copy of a value (texts copied, handles with a new reference).
  unsigned push_copy(const Vcpar& x);
  // Takes over a cell that owns its text or handle reference.
  void push_owned(const Vcpar& x) {
    try {
      v_.push_back(x);
    } catch (...) {
      Vcpar y = x;
      cell_release(y);
      throw;
    }
  }
  const Vcpar& back() const { return v_.back(); }
  // Replaces the last cell by an owning one, releasing the old.
  void replace_back(const Vcpar& x) {
    cell_release(v_.back());
    v_.back() = x;
  }
  // Moves the cells into an empty output record; a uniform result becomes a typed record.
  unsigned commit(VCTUPLE* out) { return tuple_from_cells(out, v_); }

 private:
  std::vector<Vcpar> v_;
  unsigned long long bytes_ = 0;
};

// Storage for n typed numeric values (integers or reals) in an empty output record: inline for one
// value, one counted block otherwise. Answers where to write, or null when the core is out of memory
// (the record stays empty). n == 0 leaves the record empty and answers a dummy non-null pointer.
Vpar* numeric_output_block(VCTUPLE* out, int type, Vlong n);  // the cases other than one value
inline Vpar* numeric_output(VCTUPLE* out, int type, Vlong n) {
  if (n != 1) return numeric_output_block(out, type, n);
  out->type = type;
  out->length = 1;
  out->array = nullptr;
  out->elem = &out->val;
  out->val.l = 0;
  return &out->val;
}

// One text of n bytes (without a zero byte) copied into an empty record; kErrNoMemory leaves it
// empty.
unsigned text_record(VCTUPLE* out, const char* s, size_t n);

// Whether n bytes hold a zero byte; short texts (most names and modes) are looked at without a
// library call.
inline bool holds_zero(const unsigned char* p, size_t n) noexcept {
  if (n > 16) return std::memchr(p, 0, n) != nullptr;
  unsigned char all = 1;
  for (size_t k = 0; k < n; ++k) all = static_cast<unsigned char>(all & (p[k] != 0));
  return !all;
}

}  // namespace vcore

#endif  // VESKARCORE_SRC_RUNTIME_TUPLE_VIEW_H
