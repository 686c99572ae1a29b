// VDataBase.h: the bases of the tuple-valued data classes. VDataBase is one value over one VTuple
// (a pose, a matrix, camera parameters, ...); VDataArray the array of such values with a fixed number
// of values per element, which crosses the call layer as one flat tuple.
//
//   class VPoseArray : public VDataArray {            // 7 values per pose
//     void CreateArray(Vlong n) override { MakeArray<VPose>(n); }
//     int GetFixedSize() override { return 7; }
//   };
#ifndef VESKARLIB_VDATABASE_H
#define VESKARLIB_VDATABASE_H

#include <new>

#include "VeskarLib/VException.h"
#include "VeskarLib/VTuple.h"

namespace VeskarLib {

class VLIB_API VDataBase {
 public:
  VDataBase() = default;
  VDataBase(const VDataBase& other) = default;
  VDataBase(const VTuple& tuple) : tuple_(tuple) {}  // NOLINT: a data value is built from its tuple
  VDataBase& operator=(const VDataBase& other) = default;
  VDataBase& operator=(const VTuple& tuple) {
    tuple_ = tuple;
    return *this;
  }
  ~VDataBase() = default;

  void SetFromTuple(const VTuple& tuple) { tuple_ = tuple; }
  // A copy of the value's tuple.
  operator VTuple() const { return tuple_; }
  VTuple ConvertToTuple() const { return tuple_; }
  void Clear() { tuple_.Clear(); }

 protected:
  VTuple tuple_;
};

class VLIB_API VDataArray {
 public:
  VDataArray() : data_(nullptr), length_(0), make_(nullptr), destroy_(nullptr) {}
  // A copy with elements of its own, element by element (each keeps its number of values).
  VDataArray(const VDataArray& other);
  virtual ~VDataArray();
  // Replaces the elements by copies of the other's, element by element (made by CreateArray); the
  // source is read completely first, so assignment to itself keeps the values.
  VDataArray& operator=(const VDataArray& other);

  Vlong Length() const { return length_; }
  // The elements (null when there are none).
  VDataBase* Data() { return data_; }
  const VDataBase* Data() const { return data_; }
  // Destroys and frees the elements.
  void Clear();
  // Cuts a flat tuple into blocks of GetFixedSize() values, one element each, by the count of values
  // alone (an empty tuple empties the array). A length that is no multiple of GetFixedSize() throws
  // VException and leaves the array as it was: no value is dropped.
  void SetFromTuple(const VTuple& t);
  // The elements' tuples concatenated in element order.
  VTuple ConvertToTuple() const;

 protected:
  // Makes n default-constructed elements and stores them with n as the length (by MakeArray).
  virtual void CreateArray(Vlong n) = 0;
  // The number of values per element.
  virtual int GetFixedSize() = 0;
  // CreateArray(n), then element i gets a copy of the i-th given value's tuple; a negative n, or no
  // values for a positive n, throws VException.
  void InitFromArray(VDataBase* values, Vlong n);

  // Makes the element array as objects of the data class D (which adds no fields to VDataBase), and
  // remembers how to make and free such arrays, so that they are always freed as what they are.
  template <class D>
  void MakeArray(Vlong n) {
    static_assert(sizeof(D) == sizeof(VDataBase), "data classes add no fields");
    Clear();
    make_ = [](Vlong count) -> VDataBase* { return new D[static_cast<size_t>(count)]; };
    destroy_ = [](VDataBase* p) { delete[] static_cast<D*>(p); };
    if (n > 0) {
      data_ = make_(n);
      length_ = n;
    }
  }

 private:
  // by_maker: make the elements with the remembered maker (a copy under construction cannot call
  // CreateArray yet).
  void Rebuild(const VTuple& flat, int size, bool by_maker);
  VDataBase* data_;
  Vlong length_;
  VDataBase* (*make_)(Vlong);
  void (*destroy_)(VDataBase*);
};

}  // namespace VeskarLib

#endif  // VESKARLIB_VDATABASE_H
