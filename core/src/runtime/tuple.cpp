// tuple.cpp: the core tuple record (VCTUPLE) and its functions.
//
// Invariants of every record the core produces:
//  - type 0 (empty): length 0, array null, elem = &val.
//  - typed (1 integer, 2 real, 4 text, 16 handle): values of 8 bytes. Length 0 has array null; one
//    value may lie inline in val (array null); otherwise array is a counted block and elem == array.
//  - mixed (8): 16-byte cells in a counted block (array non-null) whenever length > 0.
//  - texts are counted blocks owned by the record; handles hold one reference each (null allowed).
// Readers never trust elem: values are found at array, or at &val while array is null.
#include <cstring>
#include <new>

#include "core_errors.h"
#include "errors.h"
#include "handles.h"
#include "memory_blocks.h"
#include "size_limit.h"
#include "tuple_record.h"
#include "veskarcore/veskarcore.h"

namespace vcore {
namespace {

// These types store bare 8-byte values, with the type kept once in the record. Mixed records are
// left out because their cells each carry a type of their own.
bool is_typed(int type) {
  return type == V_TYPE_LONG || type == V_TYPE_DOUBLE || type == V_TYPE_STRING || type == V_TYPE_HANDLE;
}
// A record may have type 0 or 8, but a single cell may not: cell_copy and VctSetElemCPar accept
// just the four value types.
bool is_known_type(int type) { return type == V_TYPE_UNDEF || type == V_TYPE_MIXED || is_typed(type); }
size_t elem_size(int type) { return type == V_TYPE_MIXED ? sizeof(Vcpar) : sizeof(Vpar); }

// A record copied by value still has elem pointing at the val of the record it came from, so the
// base is worked out from array each time. With array null, index 0 is the one valid index.
Vpar* typed_base(VCTUPLE* t) { return t->array ? static_cast<Vpar*>(t->array) : &t->val; }
const Vpar* typed_base(const VCTUPLE* t) { return t->array ? static_cast<const Vpar*>(t->array) : &t->val; }
// Null for a mixed record of length 0, so callers index it only below length.
Vcpar* mixed_base(VCTUPLE* t) { return static_cast<Vcpar*>(t->array); }
const Vcpar* mixed_base(const VCTUPLE* t) { return static_cast<const Vcpar*>(t->array); }

// The type is not looked at: a record of type integer with length 0 counts as empty. One of length
// 0 that still holds a block does not, because the fill functions overwrite array and would lose
// that block.
bool is_empty_record(const VCTUPLE* t) { return t->length == 0 && t->array == nullptr; }

// Drops what one value owns: the text block, or one handle reference. Integers and reals pass
// through untouched. The pointer is set to null afterwards, so a second release of the same slot
// finds no old pointer.
void release_value(int type, Vpar& v) noexcept {
  if (type == V_TYPE_STRING) {
    block_free(v.s);
    v.s = nullptr;
  } else if (type == V_TYPE_HANDLE) {
    if (v.h) handle_release(v.h);
    v.h = nullptr;
  }
}

// Makes room for `length` values of the record's type (values beyond the old length are undefined
// until filled). Keeps the record unchanged on failure.
unsigned reserve(VCTUPLE* t, Vlong length) noexcept {
  const size_t es = elem_size(t->type);
  // One typed value fits in val. A mixed cell does not, because val has no room for the cell's own
  // type, so a mixed record goes on to get a block even for one value.
  if (length <= 1 && t->array == nullptr && t->type != V_TYPE_MIXED) return kOk;  // inline
  // The division comes before the multiplication below, so need cannot wrap round to a small size.
  if (static_cast<unsigned long long>(length) > (SIZE_MAX / 2) / es) return kErrNoMemory;
  const size_t need = static_cast<size_t>(length) * es;
  if (t->array && block_capacity(t->array) >= need) return kOk;
  // Doubling keeps repeated appends cheap. With a block of 16 bytes (2 integers) a third value
  // needs 24 bytes; 32 are asked for, and the fourth value then fits without a new block.
  size_t cap = t->array ? block_capacity(t->array) * 2 : need;
  if (cap < need) cap = need;
  void* fresh = block_alloc(cap);
  // When the doubled size is not to be had, the exact size is tried before giving up.
  if (!fresh && cap > need) fresh = block_alloc(cap = need);
  if (!fresh) return kErrNoMemory;
  if (t->array) {
    // The values move as raw bytes: texts and handle references now belong to the new block, so
    // the old one is freed without releasing its values.
    std::memcpy(fresh, t->array, static_cast<size_t>(t->length) * es);
    block_free(t->array);
  } else if (t->length == 1) {
    // The single value held in val moves to slot 0 of the new block; val is not read again while
    // array is set.
    std::memcpy(fresh, &t->val, sizeof(Vpar));
  }
  t->array = fresh;
  t->elem = fresh;
  return kOk;
}

// Extends the record to `length` values filled with the type's zero value ("" for texts, the null
// handle, integer 0 cells for mixed records).
unsigned grow(VCTUPLE* t, Vlong length) noexcept {
  // Never shortens a record: an index inside the present length needs no new storage.
  if (length <= t->length) return kOk;
  unsigned c = reserve(t, length);
  if (c != kOk) return c;
  const Vlong old = t->length;
  if (t->type == V_TYPE_MIXED) {
    Vcpar* cells = mixed_base(t);
    for (Vlong k = old; k < length; ++k) {
      cells[k].par.l = 0;
      cells[k].type = V_TYPE_LONG;
      cells[k].pad_ = 0;
    }
  } else {
    Vpar* v = typed_base(t);
    for (Vlong k = old; k < length; ++k) {
      if (t->type == V_TYPE_STRING) {
        // Each slot gets a block of its own, even for "", because each text is later freed on its
        // own.
        v[k].s = block_strdup("");
        if (!v[k].s) {
          // Undoes the texts made in this call. The length has not changed yet, so the record
          // still shows its old values; at most it keeps a larger block.
          for (Vlong j = old; j < k; ++j) release_value(V_TYPE_STRING, v[j]);
          return kErrNoMemory;
        }
      } else if (t->type == V_TYPE_DOUBLE) {
        v[k].d = 0.0;
      } else {
        v[k].l = 0;
      }
    }
  }
  // The length is raised last, once the new slots hold valid values, so no reader or clear meets
  // an unfilled one.
  t->length = length;
  if (!t->array) t->elem = &t->val;
  return kOk;
}

// Turns a typed record into a mixed one holding the same values.
unsigned make_mixed(VCTUPLE* t, Vlong min_length) noexcept {
  // Room for min_length is taken at once, so the grow() that follows in set_cell needs no second
  // block. Example: integers (1,2,3) with a text set at index 5 get 6 cells, 96 bytes; cells 0 to
  // 2 take the old values, grow() fills 3 to 5 with integer 0, and the text then replaces cell 5.
  Vlong cap = t->length > min_length ? t->length : min_length;
  if (cap < 1) cap = 1;
  if (static_cast<unsigned long long>(cap) > (SIZE_MAX / 2) / sizeof(Vcpar)) return kErrNoMemory;
  Vcpar* cells = static_cast<Vcpar*>(block_alloc(static_cast<size_t>(cap) * sizeof(Vcpar)));
  if (!cells) return kErrNoMemory;
  const Vpar* v = typed_base(t);
  for (Vlong k = 0; k < t->length; ++k) {
    // The value moves with its text or handle reference; nothing is duplicated, so only the old
    // block itself is freed below.
    cells[k].par = v[k];
    cells[k].type = t->type;
    cells[k].pad_ = 0;
  }
  block_free(t->array);
  t->array = cells;
  t->elem = cells;
  t->type = V_TYPE_MIXED;
  return kOk;
}

// Writes an owning cell at index; on failure the caller still owns the cell.
unsigned set_cell(VCTUPLE* t, Vlong index, const Vcpar& cell) noexcept {
  if (!t) return kErrNullArg;
  // The record comes from the caller, so its type, length and block are checked before anything is
  // written through it.
  unsigned c = tuple_check(t);
  if (c != kOk) return c;
  if (index < 0) return kErrValueIndex;
  // An empty record takes the type of its first value; spare capacity is kept (it is counted in
  // bytes, and a mixed record of length 0 gets its cells allocated by grow()).
  if (t->length == 0) t->type = cell.type;
  // One value of another type turns the whole record mixed: a real set into integers is not
  // converted. There is no way back here, even if later writes make the cell types equal again.
  if (t->type != V_TYPE_MIXED && t->type != cell.type) {
    c = make_mixed(t, index + 1);
    if (c != kOk) return c;
  }
  c = grow(t, index + 1);
  if (c != kOk) return c;
  if (t->type == V_TYPE_MIXED) {
    Vcpar& dst = mixed_base(t)[index];
    // After grow() the slot holds a valid value, either the old one or a fresh zero value, so it
    // can be released without asking which. Skipping this would leak the old text or handle
    // reference, or the "" that grow() just made.
    release_value(dst.type, dst.par);
    dst = cell;
    dst.pad_ = 0;
  } else {
    Vpar& dst = typed_base(t)[index];
    release_value(t->type, dst);
    dst = cell.par;
  }
  if (!t->array) t->elem = &t->val;
  return kOk;
}

// Unlike set_cell, this takes the cell over in both outcomes: a failed write releases it here, so
// the callers that made a copy or took a reference have nothing to clean up.
unsigned set_owned(VCTUPLE* t, Vlong index, Vcpar cell) noexcept {
  unsigned c = set_cell(t, index, cell);
  if (c != kOk) cell_release(cell);
  return c;
}

// Copies n typed values of one type into an empty record.
unsigned fill_typed(VCTUPLE* t, int type, const void* values, Vlong n) noexcept {
  if (!t) return kErrNullArg;
  if (n < 0) return kErrValueIndex;
  if (n > 0 && !values) return kErrNullArg;
  if (!is_empty_record(t)) return kErrNotEmpty;
  if (n > 1) {
    if (static_cast<unsigned long long>(n) > (SIZE_MAX / 2) / sizeof(Vpar)) return kErrNoMemory;
    void* a = block_alloc(static_cast<size_t>(n) * sizeof(Vpar));
    if (!a) return kErrNoMemory;
    std::memcpy(a, values, static_cast<size_t>(n) * sizeof(Vpar));
    t->array = a;
    t->elem = a;
  } else {
    if (n == 1) std::memcpy(&t->val, values, sizeof(Vpar));
    t->array = nullptr;
    t->elem = &t->val;
  }
  t->type = type;
  t->length = n;
  return kOk;
}

// Holds the cell that VctGetCPar builds for a typed record, which has no cell in storage to point
// at. There is one per thread, so the next such call on the same thread overwrites it.
thread_local Vcpar t_cell_view __attribute__((tls_model("initial-exec")));

// Makes the empty record t a mixed tuple of the n cells, which it then owns.
void adopt_cells(VCTUPLE* t, Vcpar* cells, Vlong n) noexcept {
  tuple_init(t);
  t->type = V_TYPE_MIXED;
  t->length = n;
  t->array = cells;
  t->elem = cells;
}

}  // namespace

// Works out a * b + c, stopping at the largest value instead of wrapping, so an oversized result
// still compares as too large. Example: 2^40 * 2^30 would be 2^70; b exceeds kMax / a, so kMax is
// returned.
unsigned long long saturating_mul_add(unsigned long long a, unsigned long long b, unsigned long long c) noexcept {
  constexpr unsigned long long kMax = ~0ull;
  if (a != 0 && b > kMax / a) return kMax;
  const unsigned long long p = a * b;
  return p > kMax - c ? kMax : p + c;
}

// Handles the records that the inline tuple_check does not settle: null, type 0, mixed, negative
// lengths and those with a block. It looks at the record's shape, not at the single texts, handles
// or cell types inside.
unsigned tuple_check_full(const VCTUPLE* t) noexcept {
  if (!t) return kErrNullArg;
  if (!is_known_type(t->type) || t->length < 0) return kErrBadRecord;
  if (t->type == V_TYPE_UNDEF) return t->length == 0 ? kOk : kErrBadRecord;
  if (t->array) {
    // The bound uses the wider 16-byte cell, so the product in the next test cannot overflow for
    // either width. A mixed record of 3 values then needs a block of at least 48 bytes.
    if (static_cast<unsigned long long>(t->length) > SIZE_MAX / sizeof(Vcpar)) return kErrBadRecord;
    size_t capacity = 0;
    if (!block_query(t->array, &capacity) || capacity < static_cast<size_t>(t->length) * elem_size(t->type))
      return kErrBadRecord;
    return kOk;
  }
  if (t->type == V_TYPE_MIXED) return t->length == 0 ? kOk : kErrBadRecord;
  return t->length <= 1 ? kOk : kErrBadRecord;
}

unsigned tuple_cell(const VCTUPLE* t, Vlong i, Vcpar* cell) noexcept {
  unsigned c = tuple_check(t);
  if (c != kOk) return c;
  if (i < 0 || i >= t->length) return kErrValueIndex;
  if (t->type == V_TYPE_MIXED) {
    *cell = mixed_base(t)[i];
  } else {
    cell->par = typed_base(t)[i];
    cell->type = t->type;
    cell->pad_ = 0;
  }
  return kOk;
}

void cell_release(Vcpar& cell) noexcept { release_value(cell.type, cell.par); }

// dst is written only on success, so a caller that fails at item k has exactly k copies to
// release. A null text becomes an owned "", a null handle stays null, and a type other than the
// four value types is refused.
unsigned cell_copy(const Vcpar& src, Vcpar* dst) noexcept {
  Vcpar out = src;
  out.pad_ = 0;
  if (src.type == V_TYPE_STRING) {
    out.par.s = block_strdup(src.par.s ? src.par.s : "");
    if (!out.par.s) return kErrNoMemory;
  } else if (src.type == V_TYPE_HANDLE) {
    if (src.par.h && !handle_acquire(src.par.h)) return kErrHandle;
  } else if (src.type != V_TYPE_LONG && src.type != V_TYPE_DOUBLE) {
    return kErrType;
  }
  *dst = out;
  return kOk;
}

unsigned tuple_clear_full(VCTUPLE* t) noexcept {
  if (!t) return kErrNullArg;
  // A record that fails the check is refused before anything is released, since its length and
  // array cannot be relied on for the loop or the free.
  unsigned c = tuple_check(t);
  if (c != kOk) return c;
  if (t->type == V_TYPE_MIXED) {
    Vcpar* cells = mixed_base(t);
    for (Vlong k = 0; k < t->length; ++k) cell_release(cells[k]);
  } else if (t->type == V_TYPE_STRING || t->type == V_TYPE_HANDLE) {
    Vpar* v = typed_base(t);
    for (Vlong k = 0; k < t->length; ++k) release_value(t->type, v[k]);
  }
  if (t->array) block_free(t->array);  // a value held in place has no array
  tuple_init(t);
  return kOk;
}

// The copy is built in a local record and assigned at the end, so dst is unchanged on failure. An
// empty source passes on its type, but not its spare block.
unsigned tuple_copy(VCTUPLE* dst, const VCTUPLE* src) noexcept {
  if (!dst || !src) return kErrNullArg;
  unsigned c = tuple_check(src);
  if (c != kOk) return c;
  if (!is_empty_record(dst)) return kErrNotEmpty;
  VCTUPLE out;
  tuple_init(&out);
  out.type = src->type;
  const Vlong n = src->length;
  if (n == 0) {
    *dst = out;
    // The assignment copied the address of the local val into elem, which dies with this function;
    // elem must point into dst.
    dst->elem = &dst->val;
    return kOk;
  }
  // The source is checked once above; its values are read straight from their storage.
  const bool inline_one = src->type != V_TYPE_MIXED && n == 1;
  if (!inline_one) {
    out.array = block_alloc(static_cast<size_t>(n) * elem_size(src->type));
    if (!out.array) return kErrNoMemory;
    out.elem = out.array;
  }
  if (src->type == V_TYPE_LONG || src->type == V_TYPE_DOUBLE) {
    // Plain numbers own nothing: one copy of the storage.
    if (inline_one)
      out.val = typed_base(src)[0];
    else
      std::memcpy(out.array, src->array, static_cast<size_t>(n) * sizeof(Vpar));
    out.length = n;
  } else {
    for (Vlong k = 0; k < n; ++k) {
      Vcpar from;
      if (src->type == V_TYPE_MIXED) {
        from = mixed_base(src)[k];
      } else {
        from.par = typed_base(src)[k];
        from.type = src->type;
        from.pad_ = 0;
      }
      Vcpar copy;
      c = cell_copy(from, &copy);
      if (c != kOk) {
        // The length marks how many copies are finished, so clearing releases those k values and
        // the block, and never reads the unfilled slots.
        out.length = k;
        tuple_clear(&out);
        return c;
      }
      if (src->type == V_TYPE_MIXED)
        mixed_base(&out)[k] = copy;
      else if (inline_one)
        out.val = copy.par;
      else
        static_cast<Vpar*>(out.array)[k] = copy.par;
      out.length = k + 1;
    }
  }
  *dst = out;
  if (!dst->array) dst->elem = &dst->val;
  return kOk;
}

// The vector ends up empty whether or not this succeeds: on failure its cells are released, on
// success the record owns them. Clearing it matters, because the destructor of Cells would
// otherwise release the same texts and handles again.
unsigned tuple_from_cells(VCTUPLE* dst, std::vector<Vcpar>& cells) noexcept {
  auto drop = [&cells]() noexcept {
    for (Vcpar& cell : cells) cell_release(cell);
    cells.clear();
  };
  if (!dst) {
    drop();
    return kErrNullArg;
  }
  if (!is_empty_record(dst)) {
    drop();
    return kErrNotEmpty;
  }
  const size_t n = cells.size();
  tuple_init(dst);
  if (n == 0) return kOk;
  bool uniform = true;
  // One cell of a different type decides for mixed storage: integers (1,2) take 2 * 8 = 16 bytes,
  // while 1 and 2.5 take 2 * 16 = 32.
  for (const Vcpar& cell : cells) uniform = uniform && cell.type == cells[0].type;
  if (uniform && n == 1) {
    dst->val = cells[0].par;
    dst->type = cells[0].type;
    dst->length = 1;
    cells.clear();
    return kOk;
  }
  const size_t es = uniform ? sizeof(Vpar) : sizeof(Vcpar);
  void* a = block_alloc(n * es);
  if (!a) {
    drop();
    return kErrNoMemory;
  }
  for (size_t k = 0; k < n; ++k) {
    if (uniform)
      static_cast<Vpar*>(a)[k] = cells[k].par;
    else
      static_cast<Vcpar*>(a)[k] = cells[k];
  }
  dst->type = uniform ? cells[0].type : V_TYPE_MIXED;
  dst->length = static_cast<Vlong>(n);
  dst->array = a;
  dst->elem = a;
  cells.clear();
  return kOk;
}

}  // namespace vcore

using namespace vcore;

extern "C" {

// Strict about the type: a real is refused, not truncated. Here and in the other getters error is
// written only on failure, so the caller sets it to a success value beforehand.
Vlong VctGetL(const VCTUPLE* t, Vlong index, int* error) {
  Vcpar cell;
  unsigned c = tuple_cell(t, index, &cell);
  if (c == kOk && cell.type != V_TYPE_LONG) c = kErrType;
  if (c != kOk) {
    note_refusal("VctGetL", c);
    if (error) *error = static_cast<int>(c);
    return 0;
  }
  return cell.par.l;
}

double VctGetD(const VCTUPLE* t, Vlong index, int* error) {
  Vcpar cell;
  unsigned c = tuple_cell(t, index, &cell);
  if (c == kOk) {
    if (cell.type == V_TYPE_DOUBLE) return cell.par.d;
    // Integers are widened for convenience; beyond 2^53 not every integer has an exact double, so
    // the result may be rounded.
    if (cell.type == V_TYPE_LONG) return static_cast<double>(cell.par.l);
    c = kErrType;
  }
  note_refusal("VctGetD", c);
  if (error) *error = static_cast<int>(c);
  return 0.0;
}

// The text stays the record's: the pointer ends with the value, when it is replaced or the record
// is cleared. A failure also returns an empty text, so only the error tells it from a stored "".
const char* VctGetS(const VCTUPLE* t, Vlong index, int* error) {
  Vcpar cell;
  unsigned c = tuple_cell(t, index, &cell);
  if (c == kOk && cell.type == V_TYPE_STRING) return cell.par.s ? cell.par.s : "";
  if (c == kOk) c = kErrType;
  note_refusal("VctGetS", c);
  if (error) *error = static_cast<int>(c);
  return get_s_default();
}

// No reference is added; a caller that keeps the handle beyond the record takes its own with
// VHandleCopy. Null may also be a stored value, so failure shows in the error.
_Vhandle* VctGetH(const VCTUPLE* t, Vlong index, int* error) {
  Vcpar cell;
  unsigned c = tuple_cell(t, index, &cell);
  if (c == kOk && cell.type == V_TYPE_HANDLE) return cell.par.h;
  if (c == kOk) c = kErrType;
  note_refusal("VctGetH", c);
  if (error) *error = static_cast<int>(c);
  return nullptr;
}

const Vcpar* VctGetCPar(const VCTUPLE* t, Vlong index, int* error) {
  unsigned c = tuple_check(t);
  if (c == kOk && (index < 0 || index >= t->length)) c = kErrValueIndex;
  if (c != kOk) {
    note_refusal("VctGetCPar", c);
    if (error) *error = static_cast<int>(c);
    return nullptr;
  }
  // Points straight into the record's block, so the pointer ends when the record grows into a new
  // block or is cleared.
  if (t->type == V_TYPE_MIXED) return &static_cast<const Vcpar*>(t->array)[index];
  tuple_cell(t, index, &t_cell_view);
  return &t_cell_view;
}

unsigned int VctSetL(void* /*ph*/, VCTUPLE* t, Vlong index, Vlong value, int /*mode*/) {
  return noted("VctSetL", [&]() -> unsigned {
    Vcpar cell{};
    cell.par.l = value;
    cell.type = V_TYPE_LONG;
    // A number owns nothing, so the plain set_cell is enough: a failure leaves nothing to release.
    return set_cell(t, index, cell);
  }());
}

unsigned int VctSetD(void* /*ph*/, VCTUPLE* t, Vlong index, double value, int /*mode*/) {
  return noted("VctSetD", [&]() -> unsigned {
    Vcpar cell{};
    cell.par.d = value;
    cell.type = V_TYPE_DOUBLE;
    return set_cell(t, index, cell);
  }());
}

unsigned int VctSetS(void* /*ph*/, VCTUPLE* t, Vlong index, const char* text, int /*mode*/) {
  return noted("VctSetS", [&]() -> unsigned {
    if (!t || !text) return kErrNullArg;
    Vcpar cell{};
    cell.type = V_TYPE_STRING;
    // The text is copied before the old value is released, so a text read from this same slot with
    // VctGetS may be passed back in.
    cell.par.s = block_strdup(text);
    if (!cell.par.s) return kErrNoMemory;
    return set_owned(t, index, cell);
  }());
}

unsigned int VctSetH(void* /*ph*/, VCTUPLE* t, Vlong index, Vlong handle, int /*mode*/) {
  return noted("VctSetH", [&]() -> unsigned {
    if (!t) return kErrNullArg;
    Vcpar cell{};
    cell.type = V_TYPE_HANDLE;
    // The new reference is taken before the old value is released, so setting a slot to the handle
    // it already holds does not drop the last reference in between.
    unsigned c = handle_acquire_long(handle, &cell.par.h);
    if (c != kOk) return c;
    return set_owned(t, index, cell);
  }());
}

unsigned int VctSetCPar(void* /*ph*/, VCTUPLE* t, Vlong index, const Vcpar* cell, int /*mode*/) {
  return noted("VctSetCPar", [&]() -> unsigned {
    if (!t || !cell) return kErrNullArg;
    Vcpar copy;
    // Copying first also lets the cell be one that VctGetCPar returned for this record, whose
    // storage set_cell may replace.
    unsigned c = cell_copy(*cell, &copy);
    if (c != kOk) return c;
    return set_owned(t, index, copy);
  }());
}

// Takes over the caller's block and what its cells own, without copying. The checks come before
// adopt_cells, so on any error with n > 0 the caller still owns everything.
unsigned int VctSetElemCPar(void* /*ph*/, VCTUPLE* t, Vcpar* cells, Vlong n, int /*mode*/) {
  return noted("VctSetElemCPar", [&]() -> unsigned {
    if (!t) return kErrNullArg;
    if (n < 0) return kErrValueIndex;
    if (!is_empty_record(t)) return kErrNotEmpty;
    if (n > 0) {
      if (!cells) return kErrNullArg;
      size_t capacity = 0;
      if (!block_query(cells, &capacity) || static_cast<unsigned long long>(n) > SIZE_MAX / sizeof(Vcpar) ||
          capacity < static_cast<size_t>(n) * sizeof(Vcpar))
        return kErrForeignBlock;
      // Everything the cells own must be the core's before the record takes it over.
      for (Vlong k = 0; k < n; ++k) {
        const Vcpar& cell = cells[k];
        if (cell.type == V_TYPE_STRING) {
          if (!block_is_live(cell.par.s)) return kErrForeignBlock;
        } else if (cell.type == V_TYPE_HANDLE) {
          if (cell.par.h && !handle_is_live(cell.par.h)) return kErrHandle;
        } else if (cell.type != V_TYPE_LONG && cell.type != V_TYPE_DOUBLE) {
          return kErrType;
        }
      }
      adopt_cells(t, cells, n);
      return kOk;
    }
    if (cells) {
      // An empty block is taken over too, which here means freeing it; if that fails, the record
      // stays as it was.
      unsigned c = block_free(cells);
      if (c != kOk) return c;
    }
    tuple_init(t);
    t->type = V_TYPE_MIXED;
    return kOk;
  }());
}

unsigned int VctCopyElem(void* /*ph*/, VCTUPLE* dst, const VCTUPLE* src, int /*mode*/) {
  return noted("VctCopyElem", tuple_copy(dst, src));
}

unsigned int VctCopyElemL(void* /*ph*/, VCTUPLE* t, const Vlong* values, Vlong n, int /*mode*/) {
  return noted("VctCopyElemL", [&]() -> unsigned {
    return fill_typed(t, V_TYPE_LONG, values, n);
  }());
}

unsigned int VctCopyElemD(void* /*ph*/, VCTUPLE* t, const double* values, Vlong n, int /*mode*/) {
  return noted("VctCopyElemD", [&]() -> unsigned {
    return fill_typed(t, V_TYPE_DOUBLE, values, n);
  }());
}

// The copying counterpart of VctSetElemCPar: the caller keeps its cells, which may lie in any
// memory. The result stays mixed even when the cells share one type.
unsigned int VctCopyElemCPar(void* /*ph*/, VCTUPLE* t, const Vcpar* cells, Vlong n, int /*mode*/) {
  return noted("VctCopyElemCPar", [&]() -> unsigned {
    if (!t) return kErrNullArg;
    if (n < 0) return kErrValueIndex;
    if (n > 0 && !cells) return kErrNullArg;
    if (!is_empty_record(t)) return kErrNotEmpty;
    if (n == 0) {
      tuple_init(t);
      t->type = V_TYPE_MIXED;
      return kOk;
    }
    if (static_cast<unsigned long long>(n) > (SIZE_MAX / 2) / sizeof(Vcpar)) return kErrNoMemory;
    Vcpar* out = static_cast<Vcpar*>(block_alloc(static_cast<size_t>(n) * sizeof(Vcpar)));
    if (!out) return kErrNoMemory;
    for (Vlong k = 0; k < n; ++k) {
      unsigned c = cell_copy(cells[k], &out[k]);
      if (c != kOk) {
        // Slot k was not written by the failed copy, so the release stops just before it.
        for (Vlong j = 0; j < k; ++j) cell_release(out[j]);
        block_free(out);
        return c;
      }
    }
    adopt_cells(t, out, n);
    return kOk;
  }());
}

unsigned int VctClearElem(void* /*ph*/, VCTUPLE* t) { return noted("VctClearElem", tuple_clear(t)); }

// Returns the same pointer with one more reference, not a new object; the caller owes one release
// for it.
_Vhandle* VHandleCopy(_Vhandle* h) {
  if (!h || !handle_acquire(h)) return nullptr;
  return h;
}

const char* get_s_default(void) { return ""; }

}  // extern "C"
