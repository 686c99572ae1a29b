// VDataBase.cpp: the array of tuple-valued data objects and its flat form (the elements' tuples
// concatenated, cut again into blocks of the class's fixed size by the core's tuple_select_range).
#include "VeskarLib/VDataBase.h"

namespace VeskarLib {

VDataArray::VDataArray(const VDataArray& other)
    : data_(nullptr), length_(0), make_(other.make_), destroy_(other.destroy_) {
  // The derived class is not yet constructed, so the source's own (equal) class makes the elements.
  if (other.length_ == 0 || !make_) return;
  VTuple flat = other.ConvertToTuple();
  Rebuild(flat, other.GetFixedSize(), true);
}

VDataArray::~VDataArray() {
  if (data_ && destroy_) destroy_(data_);
  data_ = nullptr;
  length_ = 0;
}

VDataArray& VDataArray::operator=(const VDataArray& other) {
  VTuple flat = other.ConvertToTuple();  // read completely before this array changes
  SetFromTuple(flat);
  return *this;
}

void VDataArray::Clear() {
  VDataBase* d = data_;
  data_ = nullptr;
  length_ = 0;
  if (d && destroy_) destroy_(d);
}

void VDataArray::SetFromTuple(const VTuple& tuple) { Rebuild(tuple, GetFixedSize(), false); }

void VDataArray::Rebuild(const VTuple& flat, int size, bool by_maker) {
  Vlong count = size > 0 ? flat.Length() / size : 0;  // a trailing part block is dropped
  Clear();
  if (count > 0) {
    if (by_maker) {
      data_ = make_(count);
      length_ = count;
    } else {
      CreateArray(count);
    }
  }
  for (Vlong i = 0; i < count && i < length_; ++i)
    data_[i].SetFromTuple(flat.TupleSelectRange(VTuple(i * size), VTuple(i * size + size - 1)));
}

VTuple VDataArray::ConvertToTuple() const {
  VTuple flat;
  for (Vlong i = 0; i < length_; ++i) flat = flat.TupleConcat(data_[i].ConvertToTuple());
  return flat;
}

void VDataArray::InitFromArray(const VDataBase* values, Vlong n) {
  CreateArray(n);
  for (Vlong i = 0; i < n && i < length_; ++i) data_[i].SetFromTuple(values[i].ConvertToTuple());
}

}  // namespace VeskarLib
