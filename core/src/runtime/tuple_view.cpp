// tuple_view.cpp: the parts of the views and result cells of tuple_view.h that are not inline.
#include "memory_blocks.h"
#include "tuple_record.h"
#include "tuple_view.h"

#include <cstdint>

namespace vcore {

// A typed record answers without a scan; a mixed one stops at the first cell that differs. Cells
// of integer, integer answer 1; integer, real answer 8.
int View::content_type() const {
  if (n == 0) return V_TYPE_UNDEF;
  if (!c) return type;
  int first = c[0].type;
  for (Vlong i = 1; i < n; ++i)
    if (c[i].type != first) return V_TYPE_MIXED;
  return first;
}

unsigned Cells::push_text(const char* s, size_t n) {
  // Counted before the copy is made, so an oversized text takes no memory; a refused text stays in
  // the count.
  if (count_text(n) != kOk) return kErrSizeLimit;
  Vcpar x{};
  x.type = V_TYPE_STRING;
  x.par.s = block_strndup(s, n);
  if (!x.par.s) return kErrNoMemory;
  push_owned(x);
  return kOk;
}

unsigned Cells::push_copy(const Vcpar& x) {
  if (x.type == V_TYPE_STRING && count_text(std::strlen(x.par.s ? x.par.s : "")) != kOk) return kErrSizeLimit;
  Vcpar copy;
  unsigned c = cell_copy(x, &copy);
  if (c != kOk) return c;
  push_owned(copy);
  return kOk;
}


// Slots are undefined until the caller fills them, and out must be empty, as its old array is
// overwritten.
Vpar* numeric_output_block(VCTUPLE* out, int type, Vlong n) {
  static Vpar dummy;
  if (n <= 0) return &dummy;
  if (static_cast<unsigned long long>(n) > (SIZE_MAX / 2) / sizeof(Vpar)) return nullptr;
  void* a = block_alloc(static_cast<size_t>(n) * sizeof(Vpar));
  if (!a) return nullptr;
  out->type = type;
  out->length = n;
  out->array = a;
  out->elem = a;
  return static_cast<Vpar*>(a);
}

unsigned text_record(VCTUPLE* out, const char* s, size_t n) {
  char* copy = block_strndup(s, n);
  // The record is touched only after the copy succeeded.
  if (!copy) return kErrNoMemory;
  out->type = V_TYPE_STRING;
  out->length = 1;
  out->array = nullptr;
  out->val.s = copy;
  out->elem = &out->val;
  return kOk;
}

}  // namespace vcore
