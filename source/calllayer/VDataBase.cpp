// VDataBase.cpp: the array of tuple-valued data objects and its flat form (the elements' tuples
// concatenated, cut again into blocks of the class's fixed size by the core's tuple_select_range).
// Copies and assignments go element by element, so an element keeps its own number of values; only
// an explicit rebuild from one tuple (SetFromTuple, the load of an array output) regroups, and it
// refuses a tuple whose length is no multiple of the fixed size.
#include "VeskarLib/VDataBase.h"

#include <string>
#include <vector>

namespace VeskarLib {

VDataArray::VDataArray(const VDataArray& other)
    : data_(nullptr), length_(0), make_(other.make_), destroy_(other.destroy_) {
  // The derived class is not yet constructed, so the source's own (equal) class makes the elements.
  if (other.length_ == 0 || !make_) return;
  data_ = make_(other.length_);
  length_ = other.length_;
  for (Vlong i = 0; i < length_; ++i) data_[i].SetFromTuple(other.data_[i].ConvertToTuple());
}

VDataArray::~VDataArray() {
  if (data_ && destroy_) destroy_(data_);
  data_ = nullptr;
  length_ = 0;
}

VDataArray& VDataArray::operator=(const VDataArray& other) {
  // The source's values are taken before this array changes, so assigning an array to itself keeps
  // them; the tuples are shared under their reference count, the elements are this array's own.
  std::vector<VTuple> values;
  values.reserve(static_cast<size_t>(other.length_));
  for (Vlong i = 0; i < other.length_; ++i) values.push_back(other.data_[i].ConvertToTuple());
  Clear();
  if (!values.empty()) CreateArray(static_cast<Vlong>(values.size()));
  for (Vlong i = 0; i < length_; ++i) data_[i].SetFromTuple(values[static_cast<size_t>(i)]);
  return *this;
}

void VDataArray::Clear() {
  VDataBase* d = data_;
  data_ = nullptr;
  length_ = 0;
  if (d && destroy_) destroy_(d);
}

void VDataArray::SetFromTuple(const VTuple& t) { Rebuild(t, GetFixedSize(), false); }

void VDataArray::Rebuild(const VTuple& flat, int size, bool by_maker) {
  const Vlong total = flat.Length();
  // A length that is no whole number of elements would lose its last values: refused, and the
  // array keeps its elements, as it does when a block cannot be read.
  if (size > 0 && total % size != 0)
    VException::Throw("VDataArray::SetFromTuple",
                      (std::to_string(total) + " values are no whole number of elements of " + std::to_string(size) +
                       " values")
                          .c_str(),
                      2);
  const Vlong count = size > 0 ? total / size : 0;
  std::vector<VTuple> blocks;
  blocks.reserve(static_cast<size_t>(count));
  for (Vlong i = 0; i < count; ++i) blocks.push_back(flat.TupleSelectRange(VTuple(i * size), VTuple(i * size + size - 1)));
  Clear();
  if (count > 0) {
    if (by_maker) {
      data_ = make_(count);
      length_ = count;
    } else {
      CreateArray(count);
    }
  }
  for (Vlong i = 0; i < count && i < length_; ++i) data_[i].SetFromTuple(blocks[static_cast<size_t>(i)]);
}

VTuple VDataArray::ConvertToTuple() const {
  VTuple flat;
  for (Vlong i = 0; i < length_; ++i) flat = flat.TupleConcat(data_[i].ConvertToTuple());
  return flat;
}

void VDataArray::InitFromArray(VDataBase* values, Vlong n) {
  if (n < 0) VException::Throw("VDataArray", "Negative element count", 2);
  if (n > 0 && !values) VException::Throw("VDataArray", "No values for a non-empty array", 2);
  CreateArray(n);
  for (Vlong i = 0; i < n && i < length_; ++i) data_[i].SetFromTuple(values[i].ConvertToTuple());
}

}  // namespace VeskarLib
