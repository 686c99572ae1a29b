// VTupleElement.cpp: the proxy for positions of a VTuple: reading with the position tests, writing
// with copy-on-write and type changes, and the in-place arithmetic through the core's operators.
// Every access first brings the element data up to date with the tuple's current data, so an
// element never reads through a pointer to data its tuple has given up.
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "internal/CallLayer.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VTupleElement.h"
#include "internal/OutOfMemory.h"

namespace VeskarLib {

namespace {

using internal::OutOfMemory;
// An empty selection has no index to name; the tuple's length still helps.
[[noreturn]] void NothingSelected(const VTuple* tuple) {
  ThrowTupleAccess("Index out of range", "no index selected, tuple length " + std::to_string(tuple->Length()));
}

}  // namespace

// ---- construction ----

namespace {

template <class T>
VTupleElementData* Make(void* where, VTupleData* data, const Vlong* indices, Vlong count) {
  if (where) return new (where) T(data, indices, count);
  return new T(data, indices, count);
}

// Builds element data of the class for a tuple type, in place at where, or in the core's memory
// when where is null.
VTupleElementData* NewElementData(int type, VTupleData* data, const Vlong* indices, Vlong count, void* where) {
  switch (type) {
    case V_TYPE_UNDEF: return Make<VTupleElementDataVoid>(where, data, indices, count);
    case V_TYPE_LONG: return Make<VTupleElementDataLong>(where, data, indices, count);
    case V_TYPE_DOUBLE: return Make<VTupleElementDataDouble>(where, data, indices, count);
    case V_TYPE_STRING: return Make<VTupleElementDataString>(where, data, indices, count);
    case V_TYPE_MIXED: return Make<VTupleElementDataMixed>(where, data, indices, count);
    case V_TYPE_HANDLE: return Make<VTupleElementDataHandle>(where, data, indices, count);
    default: VTupleAccessException::Throw("Unexpected tuple state");
  }
}

static_assert(sizeof(VTupleElementDataVoid) == sizeof(VTupleElementDataLong) &&
                  sizeof(VTupleElementDataDouble) == sizeof(VTupleElementDataLong) &&
                  sizeof(VTupleElementDataString) == sizeof(VTupleElementDataLong) &&
                  sizeof(VTupleElementDataMixed) == sizeof(VTupleElementDataLong) &&
                  sizeof(VTupleElementDataHandle) == sizeof(VTupleElementDataLong),
              "every element data class fits the room a tuple element keeps for one");

}  // namespace

void VTupleElement::CreateElement(Vlong* const indices, Vlong count) {
  int type = Tuple()->Type();
  VTupleData* data = Tuple()->Data();
  if (count == 0 || count == 1) {
    // At most one position: built in the element itself, which cannot fail for want of memory. The
    // position is read before the storage it may lie in is built over; element data in one_ owns
    // nothing, so it is not destroyed first.
    const Vlong first = count == 1 ? indices[0] : 0;
    ed_ = NewElementData(type, data, &first, count, static_cast<void*>(one_));
    elem_.Reset();
    return;
  }
  VTupleElementData* fresh = nullptr;
  try {
    fresh = NewElementData(type, data, indices, count, nullptr);
  } catch (const std::bad_alloc&) {
    OutOfMemory();
  }
  // The indices were copied above, so the old element data (possibly their owner) may go now.
  elem_ = fresh;
  if (!elem_) OutOfMemory();
  ed_ = fresh;
}

VTupleElement::VTupleElement(VTuple* tuple, Vlong* const indices, Vlong count) : tuple_(tuple), owner_(false) {
  CreateElement(indices, count);
}

VTupleElement::VTupleElement(const VTuple* tuple, Vlong* const indices, Vlong count)
    : tuple_(const_cast<VTuple*>(tuple)), owner_(false) {
  CreateElement(indices, count);
}

VTupleElement::VTupleElement(const VTuple& tuple) : tuple_(const_cast<VTuple*>(&tuple)), owner_(false) {
  Vlong n = tuple.Length();
  if (n <= 1) {
    Vlong zero = 0;
    CreateElement(&zero, n);
    return;
  }
  std::vector<Vlong> all;
  try {
    all.resize(static_cast<size_t>(n));
  } catch (const std::bad_alloc&) {
    OutOfMemory();
  } catch (const std::length_error&) {
    OutOfMemory();
  }
  for (Vlong i = 0; i < n; ++i) all[static_cast<size_t>(i)] = i;
  CreateElement(all.data(), n);
}

// The standalone element's tuple is built in the element's own room; owner is set once it exists.
template <class Value>
void VTupleElement::InitStandalone(const Value& value) {
  tuple_ = nullptr;
  owner_ = false;
  try {
    tuple_ = new (static_cast<void*>(own_)) VTuple(value);
  } catch (const std::bad_alloc&) {
    OutOfMemory();
  }
  owner_ = true;
  index_ = 0;  // its element data is built on first use
}

VTupleElement::VTupleElement(const VHandle& handle) { InitStandalone(handle); }
VTupleElement::VTupleElement(const VString& text) { InitStandalone(text); }
VTupleElement::VTupleElement(const char* text) { InitStandalone(text); }
VTupleElement::VTupleElement(const wchar_t* text) { InitStandalone(text); }

void VTupleElement::BuildTuple() const {
  try {
    tuple_ = pending_ == V_TYPE_LONG ? new (static_cast<void*>(own_)) VTuple(value_.l)
                                     : new (static_cast<void*>(own_)) VTuple(value_.d);
  } catch (const std::bad_alloc&) {
    OutOfMemory();
  }
  pending_ = 0;
}

VTupleElement::VTupleElement(const VTupleElement& other)
    : tuple_(other.tuple_), owner_(false), index_(other.index_) {
  if (other.pending_) {
    // A standalone number not yet built: the copy waits with the same value.
    owner_ = true;
    pending_ = other.pending_;
    value_ = other.value_;
    return;
  }
  if (!other.owner_) {
    if (other.elem_) {
      elem_ = other.elem_;
      ed_ = elem_.Ref();
    } else if (other.ed_) {
      // At most one position held in the other element: this one holds its own, over the same tuple.
      CreateElement(other.ed_->Indices(), other.ed_->Count());
    }
    return;
  }
  // A standalone element's copy owns a copy of the tuple: no tuple is ever destroyed twice.
  tuple_ = nullptr;
  try {
    tuple_ = new (static_cast<void*>(own_)) VTuple(*other.tuple_);
  } catch (const std::bad_alloc&) {
    OutOfMemory();
  }
  owner_ = true;
  if (!other.ed_) return;  // one position, built on first use
  try {
    CreateElement(other.ed_->Indices(), other.ed_->Count());
  } catch (...) {
    tuple_->VTuple::~VTuple();
    tuple_ = nullptr;
    owner_ = false;
    throw;
  }
}

// ---- keeping up with the tuple ----

VTupleElementData* VTupleElement::Current() const {
  if (!ed_) {
    Vlong index = index_;
    const_cast<VTupleElement*>(this)->CreateElement(&index, 1);
    return ed_;
  }
  VTupleData* data = Tuple()->Data();
  VTupleElementData* ed = ed_;
  if (ed->ClassType() == data->GetType()) {
    ed->SetData(data);
    return ed;
  }
  // The tuple's type changed behind the element: select the same positions of the new data.
  const_cast<VTupleElement*>(this)->CreateElement(ed->Indices(), ed->Count());
  return ed_;
}

namespace {

void PositionTest(const VTuple* tuple, Vlong p) {
  if (p < 0 || p >= tuple->Length()) ThrowIndexOutOfRange(p, tuple->Length());
}

void SelectionTest(const VTupleElementData* ed, Vlong i) {
  if (i < 0 || i >= ed->Count())
    ThrowTupleAccess("Unexpected tuple state: access to undefined index",
                     "selection position " + std::to_string(i) + ", " + std::to_string(ed->Count()) + " selected");
}

}  // namespace

// ---- reading ----

VTupleElementType VTupleElement::Type() const {
  VTupleElementData* ed = Current();
  if (ed->ClassType() == V_TYPE_MIXED)
    for (Vlong i = 0; i < ed->Count(); ++i) PositionTest(Tuple(), ed->Indices()[i]);
  return static_cast<VTupleElementType>(ed->Type());
}

VTupleElementType VTupleElement::Type(Vlong i) const {
  VTupleElementData* ed = Current();
  if (ed->ClassType() == V_TYPE_MIXED) {
    SelectionTest(ed, i);
    PositionTest(Tuple(), ed->Indices()[i]);
  }
  return static_cast<VTupleElementType>(ed->Type(i));
}

Vlong VTupleElement::ParentLength() const { return Tuple()->Length(); }

bool VTupleElement::IndexInBounds() const {
  VTupleElementData* ed = Current();
  Vlong n = Tuple()->Length();
  for (Vlong i = 0; i < ed->Count(); ++i)
    if (ed->Indices()[i] < 0 || ed->Indices()[i] >= n) return false;
  return true;
}

Vlong* VTupleElement::Index() const { return Current()->Indices(); }

Vlong VTupleElement::Length() const { return ed_ ? ed_->Count() : 1; }

namespace {

// The first-value test: a selection of at least one position inside the tuple.
VTupleElementData* First(VTupleElementData* ed, const VTuple* tuple) {
  if (ed->Count() < 1) NothingSelected(tuple);
  PositionTest(tuple, ed->Indices()[0]);
  return ed;
}

VTupleElementData* At(VTupleElementData* ed, const VTuple* tuple, Vlong i) {
  SelectionTest(ed, i);
  PositionTest(tuple, ed->Indices()[i]);
  return ed;
}

VHandle MakeHandle(_Vhandle* raw) {
  VHandle h;
  VHandleAccess::Set(h, raw, true);  // a reference of its own
  return h;
}

}  // namespace

Vlong VTupleElement::ReadL() const { return First(Current(), Tuple())->L(0); }
double VTupleElement::ReadD() const { return First(Current(), Tuple())->D(0); }
VString VTupleElement::S() const { return First(Current(), Tuple())->S(0); }
const char* VTupleElement::C() const { return First(Current(), Tuple())->C(0); }
VHandle VTupleElement::H() const { return MakeHandle(First(Current(), Tuple())->H(0)); }

Vlong VTupleElement::L(Vlong i) const { return At(Current(), Tuple(), i)->L(i); }
double VTupleElement::D(Vlong i) const { return At(Current(), Tuple(), i)->D(i); }
VString VTupleElement::S(Vlong i) const { return At(Current(), Tuple(), i)->S(i); }
const char* VTupleElement::C(Vlong i) const { return At(Current(), Tuple(), i)->C(i); }
VHandle VTupleElement::H(Vlong i) const { return MakeHandle(At(Current(), Tuple(), i)->H(i)); }

VTuple VTupleElement::ToTuple() const {
  VTupleElementData* ed = Current();
  Vlong n = ed->Count();
  if (n == 0) return VTuple();
  // Every position is tested here, so that a position outside the tuple is refused alike on both
  // roads (in place, or by the core's tuple_select).
  for (Vlong i = 0; i < n; ++i) PositionTest(Tuple(), ed->Indices()[i]);
  if (ed->IsSingle()) return ed->ToTuple();
  VTuple indices(ed->Indices(), n);
  VTuple result;
  TupleSelect(*Tuple(), indices, &result);
  return result;
}

// ---- writing ----

bool VTupleElement::WriteNumber(const VTupleElement& value) {
  if (!SelectsOne()) return false;
  Vpar v;
  int vt = value.pending_;
  if (vt) {
    v = value.value_;
  } else {
    if (!value.SelectsOne()) return false;
    Vlong q;
    VTupleData* vdata = value.FirstNumber(&q);
    if (!vdata) return false;
    vt = vdata->GetType();
    if (vt == V_TYPE_LONG)
      v.l = static_cast<VTupleDataLong*>(vdata)->VTupleDataLong::LArr()[q];
    else if (vt == V_TYPE_DOUBLE)
      v.d = static_cast<VTupleDataDouble*>(vdata)->VTupleDataDouble::DArr()[q];
    else
      return false;
  }
  // The value is read above, before copy-on-write: it may lie in this very tuple.
  const Vlong p = ed_ ? ed_->Indices()[0] : index_;
  VTuple* tuple = Tuple();
  VTupleData* data = tuple->Data();
  // A position past the end is the core setter's (it extends the tuple); another type changes the
  // tuple's data (replacement or mixed).
  if (p < 0 || p >= data->Length() || data->GetType() != vt) return false;
  if (tuple->shared_ && tuple->shared_->Ref()->GetCount() > 1 && tuple->AssertOwnership()) {
    data = tuple->Data();
    if (ed_) ed_->SetData(data);
  }
  if (vt == V_TYPE_LONG)
    static_cast<VTupleDataLong*>(data)->VTupleDataLong::LArr()[p] = v.l;
  else
    static_cast<VTupleDataDouble*>(data)->VTupleDataDouble::DArr()[p] = v.d;
  return true;
}

VTupleElement& VTupleElement::operator=(const VTupleElement& value) {
  // One integer or real over one of the same type inside the tuple: what the core's setter would
  // write, written in place.
  if (WriteNumber(value)) return *this;
  VTupleElementData* td = Current();
  VTupleElementData* vd = value.Current();
  const Vlong n = td->Count();
  const Vlong c = vd->Count();
  if (n == 0) {
    if (c > 1) ThrowCountMismatch(c, n);
    return *this;
  }
  for (Vlong i = 0; i < c; ++i) PositionTest(value.Tuple(), vd->Indices()[i]);
  // Positions before the start of the tuple are refused; positions at or past its end are left to
  // the core's setters, which extend the tuple.
  for (Vlong i = 0; i < n; ++i)
    if (td->Indices()[i] < 0) ThrowIndexOutOfRange(td->Indices()[i], Tuple()->Length());
  // The count is tested before anything changes, so that a refused write leaves the tuple as it was
  // (also an empty tuple, which the replacement below would otherwise have given a value).
  if (c != 1 && c != n) ThrowCountMismatch(c, n);

  if (Tuple()->AssertOwnership()) td->SetData(Tuple()->Data());
  const int tt = Tuple()->Type();
  const int vt = vd->Type();
  if (tt == V_TYPE_UNDEF || (td->Indices()[0] == 0 && Tuple()->Length() == 1 && tt != vt)) {
    VTuple replacement;
    switch (vt) {
      case V_TYPE_LONG: replacement = VTuple(Vlong(0)); break;
      case V_TYPE_DOUBLE: replacement = VTuple(0.0); break;
      case V_TYPE_STRING: replacement = VTuple(""); break;
      case V_TYPE_HANDLE: replacement = VTuple(VHandle()); break;
      default: VTupleAccessException::Throw("Unexpected tuple state");
    }
    *Tuple() = replacement;
    CreateElement(td->Indices(), n);
  } else if (tt != V_TYPE_MIXED && tt != vt) {
    Tuple()->ConvertToMixed();
    CreateElement(td->Indices(), n);
  }
  // The value may select positions of this very tuple: read it through its current data.
  Current()->Assign(value.Current());
  return *this;
}

VTupleElement& VTupleElement::ApplyArith(const VTuple& operand, int op) {
  VTuple selected(*this);
  VTuple result = op == 0 ? selected.TupleAdd(operand) : op == 1 ? selected.TupleSub(operand)
                                                                 : selected.TupleMult(operand);
  VTupleElement all(result);
  *this = all;
  return *this;
}

#define VESKAR_ELEMENT_ARITH(Op, Code)                                                                     \
  VTupleElement& VTupleElement::Op(int value) { return ApplyArith(VTuple(value), Code); }                  \
  VTupleElement& VTupleElement::Op(Vlong value) { return ApplyArith(VTuple(value), Code); }                \
  VTupleElement& VTupleElement::Op(float value) { return ApplyArith(VTuple(value), Code); }                \
  VTupleElement& VTupleElement::Op(double value) { return ApplyArith(VTuple(value), Code); }               \
  VTupleElement& VTupleElement::Op(const VString& value) { return ApplyArith(VTuple(value), Code); }       \
  VTupleElement& VTupleElement::Op(const char* value) { return ApplyArith(VTuple(value), Code); }          \
  VTupleElement& VTupleElement::Op(const wchar_t* value) { return ApplyArith(VTuple(value), Code); }       \
  VTupleElement& VTupleElement::Op(const VTupleElement& value) { return ApplyArith(VTuple(value), Code); }

VESKAR_ELEMENT_ARITH(operator+=, 0)
VESKAR_ELEMENT_ARITH(operator-=, 1)
VESKAR_ELEMENT_ARITH(operator*=, 2)
#undef VESKAR_ELEMENT_ARITH

}  // namespace VeskarLib
