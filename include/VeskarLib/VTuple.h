// VTuple.h: the library's universal control value, an ordered list of integers, reals, strings or
// handles, or a mix of them. A tuple holds one value directly (cloned when copied) or shares its data
// with its copies under a reference count (several values, mixed values, data built from an array);
// shared data is copied before an element is written.
//
//   VTuple t(VTuple(3.5));       // one real, held directly
//   Vlong v[] = {1, 2, 3};
//   VTuple u(v, 3);              // three integers, shared on copy
//   VTuple sum = u.TupleAdd(t);  // the core's tuple_add: [4.5, 5.5, 6.5]
//
// A tuple belongs to one thread at a time; copies sharing data may live in different threads.
#ifndef VESKARLIB_VTUPLE_H
#define VESKARLIB_VTUPLE_H

#include "VeskarLib/VSmartPtr.h"
#include "VeskarLib/VString.h"
#include "VeskarLib/VTupleData.h"

namespace VeskarLib {

class VSerializedItem;

class VLIB_API VTuple {
 public:
  // The empty tuple.
  VTuple();
  VTuple(Vlong value);
  VTuple(int value);
  VTuple(double value);
  VTuple(float value);
  // One string; the bytes are copied unchanged (null reads as empty).
  VTuple(const char* text);
  // One string in the interface encoding.
  VTuple(const VString& text);
  VTuple(const wchar_t* text);
  // One handle; the tuple takes a reference of its own. A tool object given as it is (VTuple(dict),
  // VTuple t = dict, t.Append(dict)) becomes its integer form instead, which keeps no reference
  // (VHandleBase::operator VTuple); VTuple(static_cast<const VHandle&>(dict)) holds the tool.
  VTuple(const VHandle& handle);
  // The values an element selects (VTupleElement::ToTuple).
  VTuple(const VTupleElement& element);
  // Values copied from arrays; always shared.
  VTuple(const Vlong* values, Vlong n);
  VTuple(const int* values, Vlong n);
  VTuple(const double* values, Vlong n);
  VTuple(const float* values, Vlong n);
  VTuple(const Vcpar* cells, Vlong n);
  // A tuple of the given length filled with value (the core's tuple_gen_const). Braces choose this
  // constructor: VTuple{640, 480} is 640 copies of 480, and VTuple{0.5, 2.0} fails (a length is an
  // integer). A tuple of given values: VTuple(values, n), Append, or t[i] = value.
  VTuple(const VTuple& length, const VTuple& value);
  // Sharing data is inline: one atomic increment, no call into the library.
  VTuple(const VTuple& other) : shared_(nullptr), direct_(nullptr) {
    if (other.shared_) {
      holder_ = other.holder_;
      shared_ = &holder_;
    } else {
      InitFromTuple(other);
    }
  }
  // A tuple from a core record; copy false takes the record's element storage over.
  VTuple(const VCTUPLE& record, bool copy);
  virtual ~VTuple() {
    if (shared_) {
      shared_ = nullptr;  // holder_ gives back its count as it is destroyed
    } else {
      Release();
    }
  }

  VTuple& operator=(const VTuple& other);
  // Releases the data; the tuple is empty afterwards.
  void Clear();
  void Reset() { Clear(); }

  // The record embedded in the tuple's data, without a copy; valid while the tuple keeps its data.
  const VCTUPLE& GetVctupleRef() const { return *Data()->GetCoreTuple(); }
  // A record by value: copy false shares the tuple's storage; copy true is the caller's to clear.
  VCTUPLE GetVctuple(bool copy) const;

  // ---- size and type ----
  Vlong Length() const { return Data()->Length(); }
  Vlong Num() const { return Length(); }
  VTupleType Type() const { return static_cast<VTupleType>(Data()->GetType()); }

  // ---- indexing: elements that read and write positions of this tuple ----
  // A negative index throws VTupleAccessException "Index out of range"; the upper bound is tested
  // when the element is read.
  inline VTupleElement operator[](Vlong index);
  inline const VTupleElement operator[](Vlong index) const;
  // The positions an index tuple names (integers, or integral reals); throws "Index has fractional
  // part" or "Invalid index type" for other values.
  VTupleElement operator[](const VTuple& indices);
  const VTupleElement operator[](const VTuple& indices) const;

  // ---- first value, read through element 0; an empty tuple throws VTupleAccessException
  // "Index out of range", a type the value refuses "Illegal operation on tuple" ----
  int I() const;
  Vlong L() const;
  double D() const;
  VString S() const;
  // A handle object with a reference of its own.
  VHandle H() const;
  operator int() const { return I(); }
  operator Vlong() const { return L(); }
  operator double() const { return D(); }
  operator float() const { return static_cast<float>(D()); }
  operator VString() const { return S(); }
  operator VHandle() const;

  // ---- arrays ----
  // New arrays of Length() entries; give them back with DeleteArr. Refusals throw.
  Vlong* ToLArr() const;
  double* ToDArr() const;
  VString* ToSArr() const;
  static void DeleteArr(Vlong* arr);
  static void DeleteArr(double* arr);
  static void DeleteArr(VString* arr);
  // The data's own arrays, not separated from data other tuples share.
  Vlong* LArr();
  double* DArr();
  char** SArr();
  Vcpar* PArr();

  // ---- text, copies ----
  // [] for empty, the text of one value (a string in double quotes), else [a, b, ...].
  VString ToString() const;
  // A deep copy.
  VTuple Clone() const;
  // Appends other (the core's tuple_concat); answers this tuple.
  VTuple& Append(const VTuple& other);
  // Values from position first to position last.
  VTuple operator()(Vlong first, Vlong last) const;
  // The core's tuple_environment of this tuple.
  VTuple Getenv() const;
  // Transcodes the strings in place from UTF-8 to the interface encoding (when it is local 8-bit).
  void TranscodeFromUtf8ToInterfaceEncoding();

  // ---- in-place arithmetic: one integer held directly is computed in place (wrapping on
  // overflow); everything else by the core's tuple_add, tuple_sub, tuple_mult ----
  // Adds 1 to every value (integer data in place, other data by the core).
  VTuple& operator++();
  VTuple& operator+=(const VTuple& value);
  VTuple& operator+=(int value);
  VTuple& operator+=(Vlong value);
  VTuple& operator+=(float value);
  VTuple& operator+=(double value);
  VTuple& operator+=(const VString& value);
  VTuple& operator+=(const char* value);
  VTuple& operator+=(const wchar_t* value);
  VTuple& operator+=(const VTupleElement& value);
  VTuple& operator-=(const VTuple& value);
  VTuple& operator-=(int value);
  VTuple& operator-=(Vlong value);
  VTuple& operator-=(float value);
  VTuple& operator-=(double value);
  VTuple& operator-=(const VString& value);
  VTuple& operator-=(const char* value);
  VTuple& operator-=(const wchar_t* value);
  VTuple& operator-=(const VTupleElement& value);
  VTuple& operator*=(const VTuple& value);
  VTuple& operator*=(int value);
  VTuple& operator*=(Vlong value);
  VTuple& operator*=(float value);
  VTuple& operator*=(double value);
  VTuple& operator*=(const VString& value);
  VTuple& operator*=(const char* value);
  VTuple& operator*=(const wchar_t* value);
  VTuple& operator*=(const VTupleElement& value);
  // Every value negated by the core (tuple_neg).
  VTuple operator-() const;
  // The core's logical not (tuple_not), its first value tested against 0.
  bool operator!() const;
  // Loop test of the loop value held in this tuple: value <= end for an ascending step, value >= end
  // for a descending one. A step of 0 (and a NaN step) counts as ascending on every path, so such a
  // loop runs while value <= end. Single integers and single reals are compared in place; anything
  // else compares the first values through the core; an empty tuple there throws "Index out of range".
  bool Continue(const VTuple& end, const VTuple& step);

  // ---- the core's tuple operators as members (generated) ----
#include "VeskarLib/VTuple.members.inc"

 protected:
  explicit VTuple(VTupleData* data);
  void InitFromTuple(const VTuple& other);
  void InitFromTupleData(VTupleData* data);
  void SetFromVctuple(const VCTUPLE& record, bool copy);
  // Copy-on-write: separates this tuple from shared data; true when it did.
  bool AssertOwnership();
  // Replaces the data by mixed data with the same values.
  void ConvertToMixed();

  VTupleData* Data() const { return shared_ ? shared_->Ref() : direct_; }
  bool IsDirect() const { return shared_ == nullptr; }

 private:
  friend class VeskarAPI;
  friend class VTupleElement;
  // Shared body of the compound assignments: op 0 add, 1 subtract, 2 multiply.
  VTuple& ArithAssign(const VTuple& operand, int op);
  friend struct VTupleAccess;
  // Throws VTupleAccessException "Index out of range" for a negative index.
  [[noreturn]] void ThrowNegativeIndex(Vlong index) const;
  void Release();
  // Cell i as the caller sees it (typed records give a cell of their type).
  void SwapData(VTuple& other) noexcept;
  // Shared mode: shared_ points at holder_, which holds one count of the data. The holder lives in
  // the tuple itself, so sharing data costs one atomic increment and no allocation.
  VSmartPtr<VTupleData>* shared_;
  VTupleData* direct_;
  VSmartPtr<VTupleData> holder_;
};

}  // namespace VeskarLib

// Elements are answered by value from operator[], so their class is complete wherever tuples are.
#include "VeskarLib/VTupleElement.h"
// The free comparison, logical, arithmetic and bitwise operators come with the tuple, so that an
// expression on tuples never falls back to a conversion (say, to VString) by accident.
#include "VeskarLib/VTupleOperators.h"

#endif  // VESKARLIB_VTUPLE_H
