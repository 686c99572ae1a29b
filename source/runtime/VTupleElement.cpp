// VTupleElement.cpp: the proxy for positions of a VTuple: reading with the position tests, writing
// with copy-on-write and type changes, and the in-place arithmetic through the core's operators.
// Every access first brings the element data up to date with the tuple's current data, so an
// element never reads through a pointer to data its tuple has given up.
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "CallLayer.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VTupleElement.h"

namespace VeskarLib {

namespace {

[[noreturn]] void OutOfMemory() { VException::Throw("new", "Out of memory", 2); }
// An empty selection has no index to name; the tuple's length still helps.
[[noreturn]] void NothingSelected(const VTuple* tuple) {
  std::string message = "Index out of range: no index selected, tuple length " + std::to_string(tuple->Length());
  VTupleAccessException::Throw(message.c_str());
}

const char* const kCountMessage =
    "Input parameter 2 ('Value') must have one element or the same number of elements as parameter 1 ('Index')";

VTuple* NewTuple(const VTuple& source) {
  try {
    return new VTuple(source);
  } catch (const std::bad_alloc&) {
    OutOfMemory();
  }
}

}  // namespace

// ---- construction ----

void VTupleElement::CreateElement(Vlong* const indices, Vlong count) {
  int type = tuple_->Type();
  VTupleData* data = tuple_->Data();
  VTupleElementData* fresh = nullptr;
  try {
    switch (type) {
      case V_TYPE_UNDEF: fresh = new VTupleElementDataVoid(data, indices, count); break;
      case V_TYPE_LONG: fresh = new VTupleElementDataLong(data, indices, count); break;
      case V_TYPE_DOUBLE: fresh = new VTupleElementDataDouble(data, indices, count); break;
      case V_TYPE_STRING: fresh = new VTupleElementDataString(data, indices, count); break;
      case V_TYPE_MIXED: fresh = new VTupleElementDataMixed(data, indices, count); break;
      case V_TYPE_HANDLE: fresh = new VTupleElementDataHandle(data, indices, count); break;
      default: VTupleAccessException::Throw("Unexpected tuple state");
    }
  } catch (const std::bad_alloc&) {
    OutOfMemory();
  }
  // The indices were copied above, so the old element data (possibly their owner) may go now.
  elem_ = fresh;
  if (!elem_) OutOfMemory();
}

VTupleElement::VTupleElement(VTuple* tuple, Vlong index) : tuple_(tuple), owner_(false) {
  CreateElement(&index, 1);
}

VTupleElement::VTupleElement(const VTuple* tuple, Vlong index)
    : tuple_(const_cast<VTuple*>(tuple)), owner_(false) {
  CreateElement(&index, 1);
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

template <class Value>
void VTupleElement::InitStandalone(const Value& value) {
  try {
    tuple_ = new VTuple(value);
  } catch (const std::bad_alloc&) {
    tuple_ = nullptr;
    OutOfMemory();
  }
  owner_ = true;
  try {
    Vlong zero = 0;
    CreateElement(&zero, 1);
  } catch (...) {
    delete tuple_;
    tuple_ = nullptr;
    throw;
  }
}

VTupleElement::VTupleElement(Vlong value) : tuple_(nullptr), owner_(true) { InitStandalone(value); }
VTupleElement::VTupleElement(int value) : tuple_(nullptr), owner_(true) { InitStandalone(value); }
VTupleElement::VTupleElement(double value) : tuple_(nullptr), owner_(true) { InitStandalone(value); }
VTupleElement::VTupleElement(const VHandle& handle) : tuple_(nullptr), owner_(true) { InitStandalone(handle); }
VTupleElement::VTupleElement(const VString& text) : tuple_(nullptr), owner_(true) { InitStandalone(text); }
VTupleElement::VTupleElement(const char* text) : tuple_(nullptr), owner_(true) { InitStandalone(text); }
VTupleElement::VTupleElement(const wchar_t* text) : tuple_(nullptr), owner_(true) { InitStandalone(text); }

VTupleElement::VTupleElement(const VTupleElement& other) : tuple_(other.tuple_), owner_(other.owner_) {
  if (!owner_) {
    elem_ = other.elem_;
    return;
  }
  // A standalone element's copy owns a copy of the tuple: no tuple is ever deleted twice.
  tuple_ = NewTuple(*other.tuple_);
  try {
    VTupleElementData* src = other.Current();
    CreateElement(src->Indices(), src->Count());
  } catch (...) {
    delete tuple_;
    tuple_ = nullptr;
    throw;
  }
}

VTupleElement::~VTupleElement() {
  if (owner_ && tuple_) delete tuple_;
  tuple_ = nullptr;
}

// ---- keeping up with the tuple ----

VTupleElementData* VTupleElement::Current() const {
  VTupleData* data = tuple_->Data();
  VTupleElementData* ed = elem_.Ref();
  if (ed->ClassType() == data->GetType()) {
    ed->SetData(data);
    return ed;
  }
  // The tuple's type changed behind the element: select the same positions of the new data.
  const_cast<VTupleElement*>(this)->CreateElement(ed->Indices(), ed->Count());
  return elem_.Ref();
}

namespace {

void PositionTest(const VTuple* tuple, Vlong p) {
  if (p < 0 || p >= tuple->Length()) ThrowIndexOutOfRange(p, tuple->Length());
}

void SelectionTest(const VTupleElementData* ed, Vlong i) {
  if (i < 0 || i >= ed->Count())
    VTupleAccessException::Throw("Unexpected tuple state: access to undefined index");
}

}  // namespace

// ---- reading ----

VTupleElementType VTupleElement::Type() const {
  VTupleElementData* ed = Current();
  if (ed->ClassType() == V_TYPE_MIXED)
    for (Vlong i = 0; i < ed->Count(); ++i) PositionTest(tuple_, ed->Indices()[i]);
  return static_cast<VTupleElementType>(ed->Type());
}

VTupleElementType VTupleElement::Type(Vlong i) const {
  VTupleElementData* ed = Current();
  if (ed->ClassType() == V_TYPE_MIXED) {
    SelectionTest(ed, i);
    PositionTest(tuple_, ed->Indices()[i]);
  }
  return static_cast<VTupleElementType>(ed->Type(i));
}

Vlong VTupleElement::ParentLength() const { return tuple_->Length(); }

bool VTupleElement::IndexInBounds() const {
  VTupleElementData* ed = Current();
  Vlong n = tuple_->Length();
  for (Vlong i = 0; i < ed->Count(); ++i)
    if (ed->Indices()[i] < 0 || ed->Indices()[i] >= n) return false;
  return true;
}

Vlong* VTupleElement::Index() const { return Current()->Indices(); }

Vlong VTupleElement::Length() const { return elem_->Count(); }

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
  h.SetHandleInternal(raw, true);  // a reference of its own
  return h;
}

}  // namespace

int VTupleElement::I() const { return static_cast<int>(First(Current(), tuple_)->L(0)); }
Vlong VTupleElement::L() const { return First(Current(), tuple_)->L(0); }
double VTupleElement::D() const { return First(Current(), tuple_)->D(0); }
VString VTupleElement::S() const { return First(Current(), tuple_)->S(0); }
const char* VTupleElement::C() const { return First(Current(), tuple_)->C(0); }
VHandle VTupleElement::H() const { return MakeHandle(First(Current(), tuple_)->H(0)); }

Vlong VTupleElement::L(Vlong i) const { return At(Current(), tuple_, i)->L(i); }
double VTupleElement::D(Vlong i) const { return At(Current(), tuple_, i)->D(i); }
VString VTupleElement::S(Vlong i) const { return At(Current(), tuple_, i)->S(i); }
const char* VTupleElement::C(Vlong i) const { return At(Current(), tuple_, i)->C(i); }
VHandle VTupleElement::H(Vlong i) const { return MakeHandle(At(Current(), tuple_, i)->H(i)); }

VTuple VTupleElement::ToTuple() const {
  VTupleElementData* ed = Current();
  Vlong n = ed->Count();
  if (n == 0) return VTuple();
  // Every position is tested here, so that a position outside the tuple is refused alike on both
  // roads (in place, or by the core's tuple_select).
  for (Vlong i = 0; i < n; ++i) PositionTest(tuple_, ed->Indices()[i]);
  if (ed->IsSingle()) return ed->ToTuple();
  VTuple indices(ed->Indices(), n);
  VTuple result;
  TupleSelect(*tuple_, indices, &result);
  return result;
}

// ---- writing ----

VTupleElement& VTupleElement::operator=(const VTupleElement& value) {
  VTupleElementData* td = Current();
  VTupleElementData* vd = value.Current();
  const Vlong n = td->Count();
  const Vlong c = vd->Count();
  if (n == 0) {
    if (c > 1) VTupleAccessException::Throw(kCountMessage);
    return *this;
  }
  for (Vlong i = 0; i < c; ++i) PositionTest(value.tuple_, vd->Indices()[i]);
  // Positions before the start of the tuple are refused; positions at or past its end are left to
  // the core's setters, which extend the tuple.
  for (Vlong i = 0; i < n; ++i)
    if (td->Indices()[i] < 0) ThrowIndexOutOfRange(td->Indices()[i], tuple_->Length());
  // The count is tested before anything changes, so that a refused write leaves the tuple as it was
  // (also an empty tuple, which the replacement below would otherwise have given a value).
  if (c != 1 && c != n) VTupleAccessException::Throw(kCountMessage);

  if (tuple_->AssertOwnership()) td->SetData(tuple_->Data());
  const int tt = tuple_->Type();
  const int vt = vd->Type();
  if (tt == V_TYPE_UNDEF || (td->Indices()[0] == 0 && tuple_->Length() == 1 && tt != vt)) {
    VTuple replacement;
    switch (vt) {
      case V_TYPE_LONG: replacement = VTuple(Vlong(0)); break;
      case V_TYPE_DOUBLE: replacement = VTuple(0.0); break;
      case V_TYPE_STRING: replacement = VTuple(""); break;
      case V_TYPE_HANDLE: replacement = VTuple(VHandle()); break;
      default: VTupleAccessException::Throw("Unexpected tuple state");
    }
    *tuple_ = replacement;
    CreateElement(td->Indices(), n);
  } else if (tt != V_TYPE_MIXED && tt != vt) {
    tuple_->ConvertToMixed();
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
