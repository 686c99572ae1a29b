// VHandleArray.h: the array class of VHandle, an array of handles of any semantic type whose copies
// share one element store (see VHandleBaseArray.h).
#ifndef VESKARLIB_VHANDLEARRAY_H
#define VESKARLIB_VHANDLEARRAY_H

#include "VeskarLib/VHandleBaseArray.h"

namespace VeskarLib {

class VLIB_API VHandleArray : public VHandleArrayT<VHandle> {
 public:
  using VHandleArrayT<VHandle>::VHandleArrayT;
  VHandleArray() = default;
  VHandleArray(const VHandleArray& other) = default;
  VHandleArray& operator=(const VHandleArray& other) = default;
  ~VHandleArray() override;
};

}  // namespace VeskarLib

#endif  // VESKARLIB_VHANDLEARRAY_H
