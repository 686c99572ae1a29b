// VTupleElement.h: the proxy for one or several positions of a VTuple. t[i] answers one; it reads as
// a typed value, and assigning to it writes back into the tuple (shared data is copied first, a
// value of another type makes the tuple mixed or replaces a one-value tuple).
//
//   VTuple t;
//   t[0] = 5;                    // t is (5)
//   t[1] = "five";               // t is mixed: (5, "five")
//   Vlong v = t[0];              // 5
//   VTuple idx(Vlong(1));
//   VString s = t[idx].S();      // "five"
//
// An element re-reads its tuple's current data on every access, so it stays safe (never reads freed
// memory) after the tuple was assigned, cleared or written through another element; it then selects
// the same positions of the new data. The element's tuple itself must outlive the element.
// An element and its tuple belong to one thread at a time.
#ifndef VESKARLIB_VTUPLEELEMENT_H
#define VESKARLIB_VTUPLEELEMENT_H

#include <cstddef>

#include "VeskarLib/VHandle.h"
#include "VeskarLib/VSmartPtr.h"
#include "VeskarLib/VString.h"
#include "VeskarLib/VTuple.h"
#include "VeskarLib/VTupleData.h"

namespace VeskarLib {

// The type code an element answers: 0 empty, 1 integer, 2 real, 4 string, 8 mixed, 16 handle.
typedef VTupleType VTupleElementType;

// The selection behind a tuple element: the tuple's data (not owned), a copy of the selected
// positions and their count. One subclass per tuple type reads the values of that type; refused reads
// throw VTupleAccessException "Illegal operation on tuple". Objects and index arrays of several
// positions live in the core's memory; one position is kept in the object itself. The positions are
// not tested here: VTupleElement tests them before each read.
class VLIB_API VTupleElementData : public VSmartPtrRef {
 public:
  // Copies count positions (one without an allocation); throws VException "new" / "Out of memory" / 2
  // when the copy fails.
  VTupleElementData(VTupleData* data, const Vlong* indices, Vlong count);
  virtual ~VTupleElementData();
  VTupleElementData(const VTupleElementData&) = delete;
  VTupleElementData& operator=(const VTupleElementData&) = delete;

  // Type code of selected value i.
  virtual int Type(Vlong i) const = 0;
  // Type code of the whole selection (8 when the selected cells differ).
  virtual int Type() const = 0;
  // Writes the values value selects into the selected positions (the data's SetElements).
  virtual VTupleElementData* Assign(const VTupleElementData* value);
  // True when ToTuple() can answer the selection without a core call.
  virtual bool IsSingle() const { return false; }
  // The one selected value as a tuple; refused (VTupleAccessException) unless IsSingle().
  virtual VTuple ToTuple() const;
  virtual double D(Vlong i) const;
  virtual Vlong L(Vlong i) const;
  virtual VString S(Vlong i) const;
  // Text owned by the tuple, valid until the tuple's data changes.
  virtual const char* C(Vlong i) const;
  // The raw handle stored in the tuple, without a new reference.
  virtual _Vhandle* H(Vlong i) const;

  // The value at position indices[0] (or indices[i]) as a cell owned by the caller.
  Vcpar GetElementPar() const;
  Vcpar GetElementPar(Vlong i) const;

  VTupleData* Data() const { return data_; }
  void SetData(VTupleData* data) { data_ = data; }
  Vlong* Indices() const { return indices_; }
  Vlong Count() const { return count_; }
  // The tuple type code this class reads.
  virtual int ClassType() const = 0;

  // Element data lives in the core's memory; allocation failures throw std::bad_alloc.
  static void* operator new(std::size_t size);
  static void operator delete(void* memory) noexcept;
  // Element data of at most one position held inside a VTupleElement.
  static void* operator new(std::size_t, void* where) noexcept { return where; }
  static void operator delete(void*, void*) noexcept {}

 protected:
  VTupleData* data_;
  Vlong* indices_;
  Vlong count_;
  Vlong one_;  // the position of a one-position selection: indices_ points here
};

class VLIB_API VTupleElementDataVoid : public VTupleElementData {
 public:
  using VTupleElementData::VTupleElementData;
  int Type(Vlong i) const override { static_cast<void>(i); return V_TYPE_UNDEF; }
  int Type() const override { return V_TYPE_UNDEF; }
  Vlong L(Vlong i) const override;
  int ClassType() const override { return V_TYPE_UNDEF; }
};

class VLIB_API VTupleElementDataLong : public VTupleElementData {
 public:
  using VTupleElementData::VTupleElementData;
  int Type(Vlong i) const override { static_cast<void>(i); return V_TYPE_LONG; }
  int Type() const override { return V_TYPE_LONG; }
  bool IsSingle() const override { return count_ == 1; }
  VTuple ToTuple() const override;
  double D(Vlong i) const override;
  Vlong L(Vlong i) const override;
  int ClassType() const override { return V_TYPE_LONG; }
};

class VLIB_API VTupleElementDataDouble : public VTupleElementData {
 public:
  using VTupleElementData::VTupleElementData;
  int Type(Vlong i) const override { static_cast<void>(i); return V_TYPE_DOUBLE; }
  int Type() const override { return V_TYPE_DOUBLE; }
  bool IsSingle() const override { return count_ == 1; }
  VTuple ToTuple() const override;
  double D(Vlong i) const override;
  Vlong L(Vlong i) const override;
  int ClassType() const override { return V_TYPE_DOUBLE; }
};

class VLIB_API VTupleElementDataString : public VTupleElementData {
 public:
  using VTupleElementData::VTupleElementData;
  int Type(Vlong i) const override { static_cast<void>(i); return V_TYPE_STRING; }
  int Type() const override { return V_TYPE_STRING; }
  Vlong L(Vlong i) const override;
  VString S(Vlong i) const override;
  const char* C(Vlong i) const override;
  int ClassType() const override { return V_TYPE_STRING; }
};

class VLIB_API VTupleElementDataHandle : public VTupleElementData {
 public:
  using VTupleElementData::VTupleElementData;
  int Type(Vlong i) const override { static_cast<void>(i); return V_TYPE_HANDLE; }
  int Type() const override { return V_TYPE_HANDLE; }
  Vlong L(Vlong i) const override;
  _Vhandle* H(Vlong i) const override;
  int ClassType() const override { return V_TYPE_HANDLE; }
};

class VLIB_API VTupleElementDataMixed : public VTupleElementData {
 public:
  using VTupleElementData::VTupleElementData;
  int Type(Vlong i) const override;
  int Type() const override;
  double D(Vlong i) const override;
  Vlong L(Vlong i) const override;
  VString S(Vlong i) const override;
  _Vhandle* H(Vlong i) const override;
  int ClassType() const override { return V_TYPE_MIXED; }
};

class VLIB_API VTupleElement {
 public:
  // One position of tuple; the index is tested when the element is read.
  VTupleElement(VTuple* tuple, Vlong index) : tuple_(tuple), owner_(false), index_(index) {}
  VTupleElement(const VTuple* tuple, Vlong index) : tuple_(const_cast<VTuple*>(tuple)), owner_(false), index_(index) {}
  // count positions copied from indices (any order, repeats allowed).
  VTupleElement(VTuple* tuple, Vlong* const indices, Vlong count);
  VTupleElement(const VTuple* tuple, Vlong* const indices, Vlong count);
  // Every position of tuple, in order: the whole tuple as one value.
  VTupleElement(const VTuple& tuple);
  // Standalone elements: own a new one-value tuple made from the value. The tuple of an integer or
  // a real is built when it is first needed: assigned to t[i], the value is written without it.
  VTupleElement(Vlong value) : tuple_(nullptr), owner_(true), pending_(V_TYPE_LONG) { value_.l = value; }
  VTupleElement(int value) : tuple_(nullptr), owner_(true), pending_(V_TYPE_LONG) { value_.l = value; }
  VTupleElement(double value) : tuple_(nullptr), owner_(true), pending_(V_TYPE_DOUBLE) { value_.d = value; }
  VTupleElement(const VHandle& handle);
  VTupleElement(const VString& text);
  VTupleElement(const char* text);
  VTupleElement(const wchar_t* text);
  // Shares other's selection (one position is copied); a copy of a standalone element owns a copy
  // of its tuple.
  VTupleElement(const VTupleElement& other);
  // A standalone element's tuple goes with it; element data of one position is held in the element
  // and owns nothing, so its storage is simply given up.
  virtual ~VTupleElement() {
    if (owner_ && tuple_) tuple_->VTuple::~VTuple();
  }

  // Writes the values value selects into the positions this element selects: one value goes to every
  // position, n values to the n positions; answers *this. Throws VTupleAccessException on a count
  // mismatch or a value index outside its tuple, before the values change.
  VTupleElement& operator=(const VTupleElement& value);

  // ---- reading ----
  // Type of the selection (8 when the selected cells of a mixed tuple differ).
  VTupleElementType Type() const;
  // Type of selected value i.
  VTupleElementType Type(Vlong i) const;
  // Length of the element's tuple.
  Vlong ParentLength() const;
  // True when every selected position lies inside the tuple.
  bool IndexInBounds() const;
  // The selected positions (owned by the element).
  Vlong* Index() const;
  // Number of selected positions.
  Vlong Length() const;

  // The first selected value; an empty selection or a position outside the tuple throws
  // VTupleAccessException "Index out of range", a read the type refuses "Illegal operation on tuple".
  int I() const { return static_cast<int>(L()); }
  inline Vlong L() const;
  inline double D() const;
  VString S() const;
  // Text owned by the tuple, valid until the tuple's data changes.
  const char* C() const;
  // A handle object with a reference of its own.
  VHandle H() const;
  // Selected value i; i outside the selection throws "Unexpected tuple state: access to undefined index".
  Vlong L(Vlong i) const;
  double D(Vlong i) const;
  VString S(Vlong i) const;
  const char* C(Vlong i) const;
  VHandle H(Vlong i) const;

  operator Vlong() const { return L(); }
  operator int() const { return static_cast<int>(L()); }
  operator float() const { return static_cast<float>(D()); }
  operator double() const { return D(); }
  operator VHandle() const { return H(); }
  operator VString() const { return S(); }
  operator const char*() const { return C(); }

  // The selected values as a new tuple (one integer or real without a core call, else tuple_select).
  VTuple ToTuple() const;

  // ---- in-place arithmetic: the core's tuple_add, tuple_sub, tuple_mult on the selected values;
  // the result (1 value or one per position) is written back ----
  VTupleElement& operator+=(int value);
  VTupleElement& operator+=(Vlong value);
  VTupleElement& operator+=(float value);
  VTupleElement& operator+=(double value);
  VTupleElement& operator+=(const VString& value);
  VTupleElement& operator+=(const char* value);
  VTupleElement& operator+=(const wchar_t* value);
  VTupleElement& operator+=(const VTupleElement& value);
  VTupleElement& operator-=(int value);
  VTupleElement& operator-=(Vlong value);
  VTupleElement& operator-=(float value);
  VTupleElement& operator-=(double value);
  VTupleElement& operator-=(const VString& value);
  VTupleElement& operator-=(const char* value);
  VTupleElement& operator-=(const wchar_t* value);
  VTupleElement& operator-=(const VTupleElement& value);
  VTupleElement& operator*=(int value);
  VTupleElement& operator*=(Vlong value);
  VTupleElement& operator*=(float value);
  VTupleElement& operator*=(double value);
  VTupleElement& operator*=(const VString& value);
  VTupleElement& operator*=(const char* value);
  VTupleElement& operator*=(const wchar_t* value);
  VTupleElement& operator*=(const VTupleElement& value);

 protected:
  // Replaces the element data by new data for the tuple's current data and type, selecting a copy
  // of the count indices (which may be the current element data's own array).
  void CreateElement(Vlong* const indices, Vlong count);

 private:
  // Brings the element data up to date with the tuple's current data (pointer and type); builds the
  // element data of one position on first use.
  VTupleElementData* Current() const;
  // Builds the element data of a standalone element over its own new tuple.
  template <class Value>
  void InitStandalone(const Value& value);
  // Shared body of the 24 arithmetic assignments: op 0 add, 1 subtract, 2 multiply.
  VTupleElement& ApplyArith(const VTuple& operand, int op);
  // The first selected value of a single integer or real in place, when there is one: answers the
  // data it lies in (integer or real data), or null when the general road has to answer.
  VTupleData* FirstNumber(Vlong* position) const {
    VTupleData* d = Tuple()->Data();
    Vlong p = index_;
    if (ed_) {
      if (ed_->Count() < 1) return nullptr;
      p = ed_->Indices()[0];
    }
    if (p < 0 || p >= d->Length()) return nullptr;
    *position = p;
    return d;
  }
  // True when this element selects exactly one position.
  bool SelectsOne() const { return !ed_ || ed_->Count() == 1; }
  // Writes a single integer or real of value in place, when both select one position inside their
  // tuples and the types agree; false leaves everything to the general road.
  bool WriteNumber(const VTupleElement& value);
  Vlong ReadL() const;
  double ReadD() const;
  // The element's tuple; a standalone number builds it now.
  VTuple* Tuple() const {
    if (pending_) BuildTuple();
    return tuple_;
  }
  void BuildTuple() const;

  // Null while a standalone number waits for its tuple (then owner is set and pending_ is its type).
  mutable VTuple* tuple_;
  bool owner_;
  // V_TYPE_LONG or V_TYPE_DOUBLE while a standalone number is kept in value_ without its tuple; 0 once
  // the tuple exists.
  mutable int pending_ = 0;
  Vpar value_;
  // Element data of several positions, shared with copies of the element.
  mutable VSmartPtr<VTupleElementData> elem_;
  // The element data in use: elem_'s, or while elem_ is empty the one held in one_ (at most one
  // position, built in place without an allocation). Null while an element of the one position
  // index_ has not needed its element data yet: reading a number in place does without.
  mutable VTupleElementData* ed_ = nullptr;
  Vlong index_ = 0;
  alignas(VTupleElementDataLong) mutable unsigned char one_[sizeof(VTupleElementDataLong)];
  // The tuple of a standalone element, held in the element itself.
  alignas(VTuple) mutable unsigned char own_[sizeof(VTuple)];
};

// Integers of integer data and reals of real data are read in place; everything else (the tests'
// messages included) takes the general road.
inline Vlong VTupleElement::L() const {
  Vlong p;
  VTupleData* d = FirstNumber(&p);
  if (d && d->GetType() == V_TYPE_LONG) return static_cast<VTupleDataLong*>(d)->VTupleDataLong::LArr()[p];
  return ReadL();
}

inline double VTupleElement::D() const {
  Vlong p;
  VTupleData* d = FirstNumber(&p);
  if (d) {
    const int type = d->GetType();
    if (type == V_TYPE_DOUBLE) return static_cast<VTupleDataDouble*>(d)->VTupleDataDouble::DArr()[p];
    if (type == V_TYPE_LONG) return static_cast<double>(static_cast<VTupleDataLong*>(d)->VTupleDataLong::LArr()[p]);
  }
  return ReadD();
}

// ---- VTuple's indexing, answered in place ----

inline VTupleElement VTuple::operator[](Vlong index) {
  if (index < 0) ThrowNegativeIndex(index);
  return VTupleElement(this, index);
}

inline const VTupleElement VTuple::operator[](Vlong index) const {
  if (index < 0) ThrowNegativeIndex(index);
  return VTupleElement(this, index);
}

}  // namespace VeskarLib

#endif  // VESKARLIB_VTUPLEELEMENT_H
