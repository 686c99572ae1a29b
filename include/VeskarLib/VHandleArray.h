// VHandleArray.h: the array class of VHandle, an array of handles of any semantic type whose copies
// share one element store (see VHandleBaseArray.h).
#ifndef VESKARLIB_VHANDLEARRAY_H
#define VESKARLIB_VHANDLEARRAY_H

#include "VeskarLib/VHandleBaseArray.h"

namespace VeskarLib {

// The members of every array class (the generated ones declare the same).
class VLIB_API VHandleArray : public VHandleArrayT<VHandle> {
 public:
  // An empty array (a new element store without elements); no core call.
  VHandleArray();
  // n elements, element i a new reference to tools[i]'s handle; a negative n, or no tools for a
  // positive n, throws VException.
  VHandleArray(VHandle* tools, Vlong n);
  // Shares the other array's element store.
  VHandleArray(const VHandleArray& other);
  // Shares the other array's element store from now on.
  VHandleArray& operator=(const VHandleArray& other);
  ~VHandleArray() override;
  void Clear() override;
  Vlong Length() const override;
  // The elements (null for an empty array); valid until the store's elements change.
  const VHandle* Tools() const;
  void SetFromTuple(const VTuple& t) override;
  VTuple ConvertToTuple() const override;
};

}  // namespace VeskarLib

#endif  // VESKARLIB_VHANDLEARRAY_H
