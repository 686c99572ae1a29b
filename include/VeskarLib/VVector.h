// VVector.h: nested vectors of fixed depth. A vector of dimension 0 is a leaf holding one value; a
// vector of dimension n holds an ordered list of children of dimension n - 1. VTupleVector has VTuple
// leaves, VObjectVector VObject leaves. operator[] grows the list on demand, so a vector is filled in
// any order by reaching an element and assigning to its leaf value.
//
//   VTupleVector v(2);
//   v[3][1].T() = VTuple(Vlong(7));    // v now has 4 children; child 3 has two leaves
//   VString text = v.ToString();       // "{{}, {}, {}, {[], 7}}"
//
// Misuse throws VVectorAccessException: "Index out of range", "Vector dimension mismatch" (also for
// vectors of different classes) or "Invalid block size in vector constructor". A vector and its
// subtree belong to one thread at a time.
#ifndef VESKARLIB_VVECTOR_H
#define VESKARLIB_VVECTOR_H

#include <vector>

#include "VeskarLib/VObject.h"
#include "VeskarLib/VString.h"
#include "VeskarLib/VTuple.h"

namespace VeskarLib {

class VLIB_API VVector {
 public:
  // Deletes every child, then the list.
  virtual ~VVector();
  // Text: a leaf of the base class gives ""; a vector gives "{" children joined by ", " "}".
  virtual VString ToString() const;

  // The dimension; below 1 marks a leaf.
  Vlong Dimension() const { return dimension_; }
  // Number of children; 0 for a leaf.
  Vlong Length() const;
  // The child at index, appending default children up to it first; a leaf or a negative index
  // throws "Index out of range".
  VVector& operator[](Vlong index);
  // The child at index without growth; a leaf or an index outside 0 .. Length() - 1 throws.
  const VVector& operator[](Vlong index) const;
  // Deletes the child at index (an index outside the list changes nothing); a leaf throws
  // "Vector dimension mismatch".
  VVector& Remove(Vlong index);
  // Inserts a clone of v at index, appending default children up to index first; v must have this
  // dimension minus 1 and this class.
  VVector& Insert(Vlong index, const VVector& v);
  // Deletes every child; the dimension stays; a leaf throws "Vector dimension mismatch".
  VVector& Clear();
  // Throws "Vector dimension mismatch" unless d is the dimension.
  void AssertDimension(Vlong d) const;
  // Vectors of different classes are unequal; otherwise the trees are compared, leaves by the core.
  bool operator==(const VVector& v) const;
  bool operator!=(const VVector& v) const;
  // Replaces the children by clones of v's; v must have this dimension and class. A failure leaves
  // this vector as it was.
  VVector& operator=(const VVector& v);

 protected:
  explicit VVector(Vlong dimension);
  VVector(const VVector& other);
  virtual bool EqualImpl(const VVector& v) const;
  virtual void ClearImpl();
  virtual VVector* CloneImpl() const = 0;
  // A new vector of this class with dimension one lower, leaves holding empty values.
  virtual VVector* GetDefaultElement() const = 0;

  VVector* Clone() const { return CloneImpl(); }
  // A new vector: a clone of this one followed by clones of v's children.
  VVector* ConcatImpl(const VVector& v) const;
  // Grows the list to at least index + 1 children.
  void AssertSize(Vlong index);
  bool IsLeaf() const { return dimension_ < 1; }
  // Refuses v unless it is of this vector's class.
  void AssertSameClass(const VVector& v) const;

 private:
  Vlong dimension_;
  std::vector<VVector*>* children_;
};

class VLIB_API VTupleVector : public VVector {
 public:
  // A vector of the dimension; a leaf holds the empty tuple.
  explicit VTupleVector(Vlong dimension);
  // A leaf holding a copy of t.
  VTupleVector(const VTuple& t);
  // Dimension 1: leaves of consecutive blocks of t of block size values (the last may be shorter);
  // a block size below 1 throws "Invalid block size in vector constructor".
  VTupleVector(const VTuple& t, Vlong block_size);
  VTupleVector(const VTupleVector& v);
  ~VTupleVector() override;
  VTupleVector& operator=(const VTupleVector& v);

  // The leaf tuple; a vector of dimension 1 or more throws "Vector dimension mismatch".
  VTuple& T();
  const VTuple& T() const;

  VTupleVector& operator[](Vlong index) { return static_cast<VTupleVector&>(VVector::operator[](index)); }
  const VTupleVector& operator[](Vlong index) const {
    return static_cast<const VTupleVector&>(VVector::operator[](index));
  }
  VTupleVector& Remove(Vlong index) { return static_cast<VTupleVector&>(VVector::Remove(index)); }
  VTupleVector& Insert(Vlong index, const VTupleVector& v) {
    return static_cast<VTupleVector&>(VVector::Insert(index, v));
  }
  VTupleVector& Clear() { return static_cast<VTupleVector&>(VVector::Clear()); }

  // Compared without a class test; a leaf compared with a vector of dimension 1 or more throws.
  bool operator==(const VTupleVector& v) const { return EqualImpl(v); }
  bool operator!=(const VTupleVector& v) const { return !EqualImpl(v); }
  // A new vector: clones of this vector's children followed by clones of v's.
  VTupleVector Concat(const VTupleVector& v) const;
  // Every leaf tuple of the tree, depth first, in one tuple.
  VTuple ConvertVectorToTuple() const;
  VString ToString() const override;

 protected:
  bool EqualImpl(const VVector& v) const override;
  VVector* CloneImpl() const override;
  VVector* GetDefaultElement() const override;

 private:
  VTuple tuple_;
};

class VLIB_API VObjectVector : public VVector {
 public:
  // A vector of the dimension; a leaf holds an empty object made by the core (gen_empty_obj).
  explicit VObjectVector(Vlong dimension);
  // A leaf holding o (a new reference).
  VObjectVector(const VObject& o);
  VObjectVector(const VObjectVector& v);
  ~VObjectVector() override;
  VObjectVector& operator=(const VObjectVector& v);

  // The leaf object; a vector of dimension 1 or more throws "Vector dimension mismatch".
  VObject& O();
  const VObject& O() const;

  VObjectVector& operator[](Vlong index) { return static_cast<VObjectVector&>(VVector::operator[](index)); }
  const VObjectVector& operator[](Vlong index) const {
    return static_cast<const VObjectVector&>(VVector::operator[](index));
  }
  VObjectVector& Remove(Vlong index) { return static_cast<VObjectVector&>(VVector::Remove(index)); }
  VObjectVector& Insert(Vlong index, const VObjectVector& v) {
    return static_cast<VObjectVector&>(VVector::Insert(index, v));
  }
  VObjectVector& Clear() { return static_cast<VObjectVector&>(VVector::Clear()); }

  // Compared without a class test; a leaf compared with a vector of dimension 1 or more throws.
  bool operator==(const VObjectVector& v) const { return EqualImpl(v); }
  bool operator!=(const VObjectVector& v) const { return !EqualImpl(v); }
  VObjectVector Concat(const VObjectVector& v) const;
  // A leaf gives the text of its object key as an integer tuple.
  VString ToString() const override;

 protected:
  bool EqualImpl(const VVector& v) const override;
  VVector* CloneImpl() const override;
  VVector* GetDefaultElement() const override;

 private:
  VObject object_;
};

}  // namespace VeskarLib

#endif  // VESKARLIB_VVECTOR_H
