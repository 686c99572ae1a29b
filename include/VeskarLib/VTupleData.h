// VTupleData.h: the reference-counted value stores behind a VTuple, one class per tuple type.
// Each embeds the core's own tuple record so that the record is handed to the core without a copy;
// the typed classes expose their values as plain arrays inside that record.
#ifndef VESKARLIB_VTUPLEDATA_H
#define VESKARLIB_VTUPLEDATA_H

#include <cstddef>

#include "VeskarLib/VSmartPtr.h"

namespace VeskarLib {

class VTupleElementData;

class VLIB_API VTupleData : public VSmartPtrRef {
 public:
  VTupleData();
  // Clears the embedded record through the core.
  virtual ~VTupleData();
  VTupleData(const VTupleData&) = delete;
  VTupleData& operator=(const VTupleData&) = delete;

  // Data objects are made and dropped on nearly every call (a tuple of one value), so their blocks
  // are kept in a small per-thread cache instead of going back to the heap each time.
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size) noexcept;

  // The class's type code.
  virtual int GetType() const { return V_TYPE_UNDEF; }
  // The typed element arrays in place; each class answers its own, every other throws
  // VTupleAccessException "Illegal operation on tuple".
  virtual Vlong* LArr();
  virtual double* DArr();
  virtual char** SArr();
  virtual _Vhandle** HArr();
  virtual Vcpar* PArr();
  // Write all values into caller arrays of Length() entries; refusals throw VTupleAccessException.
  virtual void ToLArr(Vlong* out) const;
  virtual void ToDArr(double* out) const;
  virtual void ToSArr(VString* out) const;
  // Write the selected values of an element at the given positions (one value broadcast).
  virtual void SetElements(const Vlong* indices, Vlong count, const VTupleElementData* value);
  virtual void SetElement(Vlong index, const VTupleElementData* value);
  // A new data object of the same class with the values deep-copied.
  virtual VTupleData* Clone() const = 0;
  // Value index as a typed cell owned by the caller (texts duplicated, handles copied).
  virtual Vcpar GetElementPar(Vlong index) const;

  // The embedded record, without a copy.
  VCTUPLE* GetCoreTuple() { return &tuple_; }
  const VCTUPLE* GetCoreTuple() const { return &tuple_; }
  Vlong Length() const { return tuple_.length; }

  // The data object for a core record: length 0 gives the shared empty data; copy false takes the
  // record's element storage over. Throws "Encountered unsupported tuple type" for unknown types.
  static VTupleData* Create(const VCTUPLE& record, bool copy);

 protected:
  // Shared body of the five array accessors: the element pointer, or the inline value.
  void* ArrayBase() { return tuple_.array ? tuple_.elem : static_cast<void*>(&tuple_.val); }
  // Puts a fresh record into the empty state the core's setters expect.
  void ResetRecord();
  VCTUPLE tuple_;
};

class VLIB_API VTupleDataVoid : public VTupleData {
 public:
  // The one shared empty data, created on first use with one count that is never given back.
  static VTupleDataVoid* GetSharedEmpty();
  int GetType() const override { return V_TYPE_UNDEF; }
  VTupleData* Clone() const override;

 private:
  VTupleDataVoid();
};

class VLIB_API VTupleDataLong : public VTupleData {
 public:
  explicit VTupleDataLong(Vlong value);
  VTupleDataLong(const Vlong* values, Vlong n);
  VTupleDataLong(const int* values, Vlong n);
  int GetType() const override { return V_TYPE_LONG; }
  Vlong* LArr() override { return static_cast<Vlong*>(ArrayBase()); }
  void ToLArr(Vlong* out) const override;
  void ToDArr(double* out) const override;
  void ToSArr(VString* out) const override;
  void SetElements(const Vlong* indices, Vlong count, const VTupleElementData* value) override;
  void SetElement(Vlong index, const VTupleElementData* value) override;
  VTupleData* Clone() const override;
  Vcpar GetElementPar(Vlong index) const override;

 private:
  friend class VTupleData;
  VTupleDataLong() = default;
};

class VLIB_API VTupleDataDouble : public VTupleData {
 public:
  explicit VTupleDataDouble(double value);
  VTupleDataDouble(const double* values, Vlong n);
  VTupleDataDouble(const float* values, Vlong n);
  int GetType() const override { return V_TYPE_DOUBLE; }
  double* DArr() override { return static_cast<double*>(ArrayBase()); }
  void ToDArr(double* out) const override;
  void ToSArr(VString* out) const override;
  void SetElements(const Vlong* indices, Vlong count, const VTupleElementData* value) override;
  void SetElement(Vlong index, const VTupleElementData* value) override;
  VTupleData* Clone() const override;
  Vcpar GetElementPar(Vlong index) const override;

 private:
  friend class VTupleData;
  VTupleDataDouble() = default;
};

class VLIB_API VTupleDataString : public VTupleData {
 public:
  explicit VTupleDataString(const char* text);
  explicit VTupleDataString(const VString& text);
  int GetType() const override { return V_TYPE_STRING; }
  char** SArr() override { return static_cast<char**>(ArrayBase()); }
  void ToSArr(VString* out) const override;
  void SetElements(const Vlong* indices, Vlong count, const VTupleElementData* value) override;
  void SetElement(Vlong index, const VTupleElementData* value) override;
  VTupleData* Clone() const override;
  Vcpar GetElementPar(Vlong index) const override;

 private:
  friend class VTupleData;
  VTupleDataString() = default;
};

class VLIB_API VTupleDataHandle : public VTupleData {
 public:
  // The integer is the raw handle value; the record takes its own reference.
  explicit VTupleDataHandle(Vlong handle);
  int GetType() const override { return V_TYPE_HANDLE; }
  _Vhandle** HArr() override { return static_cast<_Vhandle**>(ArrayBase()); }
  void SetElements(const Vlong* indices, Vlong count, const VTupleElementData* value) override;
  void SetElement(Vlong index, const VTupleElementData* value) override;
  VTupleData* Clone() const override;
  Vcpar GetElementPar(Vlong index) const override;

 private:
  friend class VTupleData;
  VTupleDataHandle() = default;
};

class VLIB_API VTupleDataMixed : public VTupleData {
 public:
  // copy true: the core copies the cells; false: the record takes the VXAlloc'ed cell array over.
  VTupleDataMixed(const Vcpar* cells, Vlong n, bool copy);
  // Every value of source as a typed cell.
  explicit VTupleDataMixed(const VTupleData& source);
  int GetType() const override { return V_TYPE_MIXED; }
  Vcpar* PArr() override { return static_cast<Vcpar*>(ArrayBase()); }
  void ToLArr(Vlong* out) const override;
  void ToDArr(double* out) const override;
  void ToSArr(VString* out) const override;
  void SetElements(const Vlong* indices, Vlong count, const VTupleElementData* value) override;
  void SetElement(Vlong index, const VTupleElementData* value) override;
  VTupleData* Clone() const override;
  Vcpar GetElementPar(Vlong index) const override;

 private:
  friend class VTupleData;
  VTupleDataMixed() = default;
};

}  // namespace VeskarLib

#endif  // VESKARLIB_VTUPLEDATA_H
