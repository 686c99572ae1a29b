// Reference count and smart pointer: counting, release order, identity and self-assignment.
#include <gtest/gtest.h>

#include "VeskarLib/VSmartPtr.h"

using VeskarLib::VSmartPtr;

namespace {

// Reports its destruction through an int owned by the test, which can still be read once the
// object is gone. That int must outlive every pointer to the object.
struct Counted : VSmartPtrRef {
  explicit Counted(int* deaths) : deaths_(deaths) {}
  ~Counted() { ++*deaths_; }
  int* deaths_;
};

TEST(SmartPtr, NullPointerCountsNothing) {
  VSmartPtr<Counted> p;
  EXPECT_TRUE(!p);
  EXPECT_FALSE(static_cast<bool>(p));
  p.Reset();
  VSmartPtr<Counted> q(nullptr);
  EXPECT_TRUE(!q);
}

TEST(SmartPtr, LastOwnerDeletes) {
  int deaths = 0;
  Counted* c = new Counted(&deaths);
  {
    // A new object starts without owners; taking the raw pointer makes the count 1.
    VSmartPtr<Counted> a(c);
    EXPECT_EQ(c->GetCount(), 1u);
    {
      VSmartPtr<Counted> b(a);
      EXPECT_EQ(c->GetCount(), 2u);
    }
    EXPECT_EQ(c->GetCount(), 1u);
    EXPECT_EQ(deaths, 0);
  }
  EXPECT_EQ(deaths, 1);
}

TEST(SmartPtr, SelfAssignmentKeepsTheObject) {
  int deaths = 0;
  Counted* c = new Counted(&deaths);
  VSmartPtr<Counted> a(c);
  a = a;
  // Assigning the raw pointer already held is the risky form: with a count of 1, releasing the old
  // object before taking the new one would delete the very object being assigned.
  a = c;
  EXPECT_EQ(c->GetCount(), 1u);
  EXPECT_EQ(deaths, 0);
}

TEST(SmartPtr, AssigningAnotherReleasesTheOldFirst) {
  int deaths1 = 0, deaths2 = 0;
  VSmartPtr<Counted> a(new Counted(&deaths1));
  Counted* second = new Counted(&deaths2);
  a = second;
  EXPECT_EQ(deaths1, 1);
  EXPECT_EQ(second->GetCount(), 1u);
  // A null pointer drops the only owner, so the second object is deleted at once.
  a = static_cast<Counted*>(nullptr);
  EXPECT_EQ(deaths2, 1);
  EXPECT_TRUE(!a);
}

TEST(SmartPtr, DerefAnswersTrueOnlyAtZero) {
  VSmartPtrRef r;
  r.addref();
  r.addref();
  // deref() only reports that the count reached zero and leaves deletion to its caller, which is
  // why a local object can be counted down here.
  EXPECT_FALSE(r.deref());
  EXPECT_TRUE(r.deref());
}

TEST(SmartPtr, CountIsNeverCopied) {
  VSmartPtrRef a;
  a.addref();
  // The count belongs to the owners of one object; a copy has none yet, so both copying and
  // assigning leave it at 0.
  VSmartPtrRef b(a);
  EXPECT_EQ(b.GetCount(), 0u);
  VSmartPtrRef c;
  c = a;
  EXPECT_EQ(c.GetCount(), 0u);
  EXPECT_EQ(a.GetCount(), 1u);
  a.deref();
}

TEST(SmartPtr, EqualityIsIdentity) {
  int d1 = 0, d2 = 0;
  VSmartPtr<Counted> a(new Counted(&d1)), b(new Counted(&d2)), c(a);
  EXPECT_TRUE(a == c);
  EXPECT_TRUE(a != b);
  EXPECT_TRUE(a == a.Ref());
}

}  // namespace
