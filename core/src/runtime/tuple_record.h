// tuple_record.h: the core's tuple records and typed cells: the empty record, the checks of a
// record, its clear and copy (the inline ones answer the usual records without a call; the rest are
// defined in tuple.cpp).
#ifndef VESKARCORE_SRC_RUNTIME_TUPLE_RECORD_H
#define VESKARCORE_SRC_RUNTIME_TUPLE_RECORD_H

#include <vector>

#include "core_errors.h"
#include "veskarcore/veskarcore.h"

namespace vcore {

// The empty record.
inline void tuple_init(VCTUPLE* t) noexcept {
  t->val.l = 0;
  t->type = V_TYPE_UNDEF;
  t->pad0_ = 0;
  t->length = 0;
  t->array = nullptr;
  t->core_ = 0;
  t->pad1_ = 0;
  t->elem = &t->val;
}
// A record of one value held in place, without element storage (of the type given).
inline bool tuple_one_in_place(const VCTUPLE* t) noexcept { return t->length == 1 && !t->array; }
inline bool tuple_one_in_place(const VCTUPLE* t, int type) noexcept { return tuple_one_in_place(t) && t->type == type; }
// A typed record of at most one value held in place: what nearly every input and output of a call
// is. Such a record is valid whatever its value, so the checks below answer it without a call.
inline bool tuple_is_inline_typed(const VCTUPLE* t) noexcept {
  constexpr unsigned kTyped = (1u << V_TYPE_LONG) | (1u << V_TYPE_DOUBLE) | (1u << V_TYPE_STRING) | (1u << V_TYPE_HANDLE);
  return !t->array && static_cast<unsigned long long>(t->length) <= 1 && static_cast<unsigned>(t->type) < 32 &&
         ((kTyped >> t->type) & 1u) != 0;
}
unsigned tuple_check_full(const VCTUPLE* t) noexcept;
unsigned tuple_clear_full(VCTUPLE* t) noexcept;
// Checks the invariants of a record the core is asked to read.
inline unsigned tuple_check(const VCTUPLE* t) noexcept {
  return t && tuple_is_inline_typed(t) ? kOk : tuple_check_full(t);
}
// Borrowed view of value i as a typed cell (texts and handles stay the record's).
unsigned tuple_cell(const VCTUPLE* t, Vlong i, Vcpar* cell) noexcept;
// Releases what a record owns and leaves it empty. A record without an array whose value owns
// nothing (empty, or one number held in place) is emptied here without a call.
inline unsigned tuple_clear(VCTUPLE* t) noexcept {
  if (t && !t->array && t->length <= 1 &&
      (t->type == V_TYPE_UNDEF || t->type == V_TYPE_LONG || t->type == V_TYPE_DOUBLE)) {
    tuple_init(t);
    return kOk;
  }
  return tuple_clear_full(t);
}
unsigned tuple_copy(VCTUPLE* dst, const VCTUPLE* src) noexcept;
// Fills an empty record from cells that own their texts and handle references; the cells' contents
// pass to the record (on failure they are released). A uniform result becomes a typed record.
unsigned tuple_from_cells(VCTUPLE* dst, std::vector<Vcpar>& cells) noexcept;
void cell_release(Vcpar& cell) noexcept;
// An owning copy of a cell (text copied, handle new reference).
unsigned cell_copy(const Vcpar& src, Vcpar* dst) noexcept;

}  // namespace vcore

#endif  // VESKARCORE_SRC_RUNTIME_TUPLE_RECORD_H
