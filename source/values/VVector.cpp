// VVector.cpp: the nested vectors. VVector owns the dimension and the child list and does all that
// does not depend on the leaf; VTupleVector and VObjectVector add the leaf value, its text and its
// comparison through the core (tuple_equal, test_equal_obj).
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <typeinfo>

#include "VeskarLib/VException.h"
#include "VeskarLib/VVector.h"
#include "internal/OutOfMemory.h"

namespace VeskarLib {

namespace {

using internal::OutOfMemory;
// Both helpers throw and do not return, so callers may use a reference or a child right after the
// test that calls them.
[[noreturn]] void OutOfRange() { VVectorAccessException::Throw("Index out of range"); }
[[noreturn]] void Mismatch() { VVectorAccessException::Throw("Vector dimension mismatch"); }

// Runs an allocation, turning std::bad_alloc into the library's out-of-memory exception.
template <class F>
auto Allocating(F f) -> decltype(f()) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    OutOfMemory();
  }
}

// A list of owned children that deletes them unless released.
struct ChildList {
  // The pointers own their targets. The destructor frees what is still listed here, so a caller
  // that wants to keep the children swaps the list out first.
  std::vector<VVector*> items;
  ~ChildList() {
    for (VVector* c : items) delete c;
  }
  void Add(VVector* child) {
    // The guard owns the child until the list has taken it: if push_back fails for want of memory,
    // the child is deleted instead of leaked.
    std::unique_ptr<VVector> guard(child);
    Allocating([&] {
      items.push_back(child);
      return 0;
    });
    guard.release();
  }
};

}  // namespace

// ---- VVector ----

VVector::VVector(Vlong dimension) : dimension_(dimension), children_(nullptr) {
  // Only a dimension of 1 or more gets a child list. For dimension 0 children_ stays null, which
  // the destructor and Length() test for.
  if (dimension_ >= 1) children_ = Allocating([] { return new std::vector<VVector*>(); });
}

VVector::VVector(const VVector& v) : dimension_(v.dimension_), children_(nullptr) {
  if (IsLeaf()) return;
  // The clones gather in a local list first. If a later clone or the allocation of the new list
  // fails, the ones already made are freed there, since the destructor does not run for a
  // half-built object.
  ChildList copies;
  for (VVector* c : *v.children_) copies.Add(c->Clone());
  children_ = Allocating([] { return new std::vector<VVector*>(); });
  children_->swap(copies.items);
}

VVector::~VVector() {
  if (!children_) return;
  // Deleting a child runs its own destructor, so the whole subtree goes with it.
  for (VVector* c : *children_) delete c;
  delete children_;
}

Vlong VVector::Length() const { return children_ ? static_cast<Vlong>(children_->size()) : 0; }

// Grows the list so that index exists, filling the gap with default elements one dimension lower.
// With length 2 and index 4, room for 5 is reserved and positions 2, 3 and 4 are appended. A
// negative index is below any length and changes nothing.
void VVector::AssertSize(Vlong index) {
  if (IsLeaf() || index < Length()) return;
  Allocating([&] {
    children_->reserve(static_cast<size_t>(index) + 1);
    return 0;
  });
  while (Length() < index + 1) {
    // If making a default element fails midway, the list is longer than before but holds no null
    // entries.
    std::unique_ptr<VVector> child(GetDefaultElement());
    children_->push_back(child.get());  // room was reserved above
    child.release();
  }
}

// Access on a non-const vector extends it, so merely reading past the end here adds elements; the
// const overload refuses such an index. The list stores pointers, so a reference returned earlier
// survives later growth, but not the removal or replacement of its child.
VVector& VVector::operator[](Vlong index) {
  if (IsLeaf() || index < 0) OutOfRange();
  AssertSize(index);
  return *(*children_)[static_cast<size_t>(index)];
}

const VVector& VVector::operator[](Vlong index) const {
  if (IsLeaf() || index < 0 || index >= Length()) OutOfRange();
  return *(*children_)[static_cast<size_t>(index)];
}

VVector& VVector::Remove(Vlong index) {
  if (IsLeaf()) Mismatch();
  // An index outside the list is ignored, not refused.
  if (index < 0 || index >= Length()) return *this;
  // The pointer is taken out of the list before the child is deleted, so the list never holds a
  // dangling entry.
  VVector* child = (*children_)[static_cast<size_t>(index)];
  children_->erase(children_->begin() + index);
  delete child;
  return *this;
}

void VVector::AssertSameClass(const VVector& v) const {
  // A tree holds children of its own class only: the typed accessors of the derived classes rely on it.
  if (typeid(*this) != typeid(v)) Mismatch();
}

VVector& VVector::Insert(Vlong index, const VVector& v) {
  if (IsLeaf() || v.dimension_ != dimension_ - 1) Mismatch();
  if (index < 0) OutOfRange();
  AssertSameClass(v);
  // v may be one of our own children: clone it before the list changes.
  std::unique_ptr<VVector> copy(v.Clone());
  // Pads up to the position before index, so that index is at most the list's end. With length 1
  // and index 3, positions 1 and 2 are filled with defaults and the copy lands at 3; for index 0
  // nothing is added.
  AssertSize(index - 1);
  Allocating([&] {
    children_->insert(children_->begin() + index, copy.get());
    return 0;
  });
  copy.release();
  return *this;
}

VVector& VVector::Clear() {
  ClearImpl();
  return *this;
}

void VVector::ClearImpl() {
  if (IsLeaf()) Mismatch();
  // The list is emptied before the children are deleted. The vector keeps its dimension and its
  // now empty list, so it can be filled again.
  std::vector<VVector*> old;
  old.swap(*children_);
  for (VVector* c : old) delete c;
}

VString VVector::ToString() const {
  if (IsLeaf()) return VString();
  VString text("{");
  for (Vlong i = 0; i < Length(); ++i) {
    if (i > 0) text += ", ";
    text += (*children_)[static_cast<size_t>(i)]->ToString();
  }
  text += "}";
  return text;
}

void VVector::AssertDimension(Vlong d) const {
  if (d != dimension_) Mismatch();
}

bool VVector::operator==(const VVector& v) const {
  // The class test comes first because the derived EqualImpl casts its argument without checking.
  // A different class gives false here, whereas assignment and Concat throw.
  if (typeid(*this) != typeid(v)) return false;
  return EqualImpl(v);
}

bool VVector::operator!=(const VVector& v) const { return !(*this == v); }

bool VVector::EqualImpl(const VVector& v) const {
  if (dimension_ != v.dimension_ || Length() != v.Length()) return false;
  // The base knows no leaf value; the derived classes compare theirs before they would come here.
  if (IsLeaf()) return true;
  for (size_t i = 0; i < children_->size(); ++i) {
    const VVector& a = *(*children_)[i];
    const VVector& b = *(*v.children_)[i];
    // The children's EqualImpl is called directly, past operator==, so the class test is repeated
    // for each pair.
    if (typeid(a) != typeid(b) || !a.EqualImpl(b)) return false;
  }
  return true;
}

VVector& VVector::operator=(const VVector& v) {
  if (this == &v) return *this;
  if (dimension_ != v.dimension_) Mismatch();
  if (IsLeaf()) return *this;
  AssertSameClass(v);
  // The clones are made before anything of ours is given up, so a failure leaves this vector whole.
  ChildList copies;
  for (VVector* c : *v.children_) copies.Add(c->Clone());
  // After the swap the local list holds the former children and deletes them on return.
  copies.items.swap(*children_);
  return *this;
}

VVector* VVector::ConcatImpl(const VVector& v) const {
  if (IsLeaf() || v.dimension_ != dimension_) Mismatch();
  AssertSameClass(v);
  // The result starts as a full clone of this vector, so neither input changes and v may be this
  // same vector.
  std::unique_ptr<VVector> joined(Clone());
  for (VVector* c : *v.children_) {
    std::unique_ptr<VVector> copy(c->Clone());
    Allocating([&] {
      joined->children_->push_back(copy.get());
      return 0;
    });
    copy.release();
  }
  return joined.release();
}

// ---- VTupleVector ----

VTupleVector::VTupleVector(Vlong dimension) : VVector(dimension) {}

VTupleVector::VTupleVector(const VTuple& t) : VVector(0), tuple_(t) {}

VTupleVector::VTupleVector(const VTuple& t, Vlong block_size) : VVector(1) {
  if (block_size < 1) VVectorAccessException::Throw("Invalid block size in vector constructor");
  const Vlong n = t.Length();
  const double blocks = std::ceil(static_cast<double>(n) / static_cast<double>(block_size));
  // With 5 values and a block size of 2 there are ceil(2.5) = 3 blocks, selecting positions 0 to
  // 1, 2 to 3 and 4 to 4. An empty tuple gives no blocks and leaves a vector of dimension 1
  // without children. Indexing with i creates each leaf.
  for (Vlong i = 0; blocks > static_cast<double>(i); ++i) {
    const Vlong first = i * block_size;
    // Computed without overflow: the block ends at n when fewer than block_size values remain.
    const Vlong end = n - first > block_size ? first + block_size : n;
    VTupleVector leaf(t.TupleSelectRange(VTuple(first), VTuple(end - 1)));
    (*this)[i].T() = leaf.T();
  }
}

VTupleVector::VTupleVector(const VTupleVector& v) : VVector(v) {
  if (IsLeaf()) tuple_ = v.tuple_;
}

VTupleVector::~VTupleVector() = default;

VTupleVector& VTupleVector::operator=(const VTupleVector& v) {
  // A dimension mismatch throws here, before the leaf's tuple is touched.
  VVector::operator=(v);
  if (IsLeaf()) tuple_ = v.tuple_;
  return *this;
}

VTuple& VTupleVector::T() {
  if (!IsLeaf()) Mismatch();
  return tuple_;
}

const VTuple& VTupleVector::T() const {
  if (!IsLeaf()) Mismatch();
  return tuple_;
}

VTupleVector VTupleVector::Concat(const VTupleVector& v) const {
  std::unique_ptr<VVector> joined(ConcatImpl(v));
  // Returned by value: the joined tree is copied into the result, then freed with the pointer.
  return *static_cast<VTupleVector*>(joined.get());
}

VTuple VTupleVector::ConvertVectorToTuple() const {
  if (IsLeaf()) return tuple_;
  VTuple all;
  // Goes depth first and drops the nesting: {[1, 2], [3]} becomes [1, 2, 3], and an empty vector
  // gives an empty tuple.
  for (Vlong i = 0; i < Length(); ++i) all.Append((*this)[i].ConvertVectorToTuple());
  return all;
}

VString VTupleVector::ToString() const {
  if (IsLeaf()) return tuple_.ToString();
  return VVector::ToString();
}

bool VTupleVector::EqualImpl(const VVector& v) const {
  if (!IsLeaf()) return VVector::EqualImpl(v);
  // Only vectors of this class reach a leaf comparison (the callers test the class first).
  const VTupleVector& other = static_cast<const VTupleVector&>(v);
  const VTuple& theirs = other.T();  // a vector of dimension 1 or more throws here
  VTuple equal = theirs.TupleEqual(tuple_);
  return equal[Vlong(0)].L() != 0;
}

VVector* VTupleVector::CloneImpl() const {
  return Allocating([&] { return new VTupleVector(*this); });
}

VVector* VTupleVector::GetDefaultElement() const {
  return Allocating([&] { return new VTupleVector(Dimension() - 1); });
}

// ---- VObjectVector ----

VObjectVector::VObjectVector(Vlong dimension) : VVector(dimension) {
  // A leaf starts with a generated empty object, including the leaves that AssertSize makes to
  // fill a gap.
  if (IsLeaf()) object_.GenEmptyObj();
}

VObjectVector::VObjectVector(const VObject& o) : VVector(0), object_(o) {}

VObjectVector::VObjectVector(const VObjectVector& v) : VVector(v) {
  if (IsLeaf()) object_ = v.object_;
}

VObjectVector::~VObjectVector() = default;

VObjectVector& VObjectVector::operator=(const VObjectVector& v) {
  VVector::operator=(v);
  if (IsLeaf()) object_ = v.object_;
  return *this;
}

VObject& VObjectVector::O() {
  if (!IsLeaf()) Mismatch();
  return object_;
}

const VObject& VObjectVector::O() const {
  if (!IsLeaf()) Mismatch();
  return object_;
}

VObjectVector VObjectVector::Concat(const VObjectVector& v) const {
  std::unique_ptr<VVector> joined(ConcatImpl(v));
  return *static_cast<VObjectVector*>(joined.get());
}

VString VObjectVector::ToString() const {
  // A leaf's text is its object key written as an integer; it says nothing of the object's
  // content.
  if (IsLeaf()) return VTuple(static_cast<Vlong>(reinterpret_cast<intptr_t>(object_.Key()))).ToString();
  return VVector::ToString();
}

bool VObjectVector::EqualImpl(const VVector& v) const {
  if (!IsLeaf()) return VVector::EqualImpl(v);
  const VObjectVector& other = static_cast<const VObjectVector&>(v);
  const VObject& theirs = other.O();  // a vector of dimension 1 or more throws here
  return theirs.TestEqualObj(object_) != 0;
}

VVector* VObjectVector::CloneImpl() const {
  return Allocating([&] { return new VObjectVector(*this); });
}

VVector* VObjectVector::GetDefaultElement() const {
  return Allocating([&] { return new VObjectVector(Dimension() - 1); });
}

}  // namespace VeskarLib
