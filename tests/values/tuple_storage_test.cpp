// Tuple storage: the direct and shared modes, copies, assignment fast path, copy-on-write, core
// records, conversions to arrays and the text form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>

#include "VeskarLib/VException.h"
#include "VeskarLib/VTuple.h"
#include "VeskarLib/VTupleData.h"

using namespace VeskarLib;

namespace {

// Exposes the storage mode of a tuple to the tests.
struct Probe : VTuple {
  using VTuple::VTuple;
  Probe(const VTuple& t) : VTuple(t) {}
  bool Direct() const { return IsDirect(); }
  VTupleData* DataPtr() const { return Data(); }
  bool Separate() { return AssertOwnership(); }
  void Mix() { ConvertToMixed(); }
  void FromRecord(const VCTUPLE& r, bool copy) { SetFromVctuple(r, copy); }
};

TEST(TupleStorage, ModesFollowTheInstallRule) {
  Vlong one[] = {4};
  Vlong three[] = {1, 2, 3};
  struct Case {
    const char* what;
    Probe tuple;
    bool direct;
    int type;
    Vlong length;
  } cases[] = {
      {"empty", Probe(), true, 0, 0},
      {"integer", Probe(Vlong(5)), true, 1, 1},
      {"real", Probe(2.5), true, 2, 1},
      {"string", Probe("abc"), true, 4, 1},
      {"array of one", Probe(one, 1), false, 1, 1},
      {"array of three", Probe(three, 3), false, 1, 3},
      {"array of none", Probe(one, 0), false, 1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.tuple.Direct(), c.direct) << c.what;
    EXPECT_EQ(c.tuple.Type(), c.type) << c.what;
    EXPECT_EQ(c.tuple.Length(), c.length) << c.what;
  }
  EXPECT_EQ(Probe().DataPtr(), VTupleDataVoid::GetSharedEmpty());
}

TEST(TupleStorage, CopyOfDirectIsIndependentCopyOfSharedShares) {
  Probe five(Vlong(5));
  Probe copy(five);
  EXPECT_NE(copy.DataPtr(), five.DataPtr());
  EXPECT_EQ(copy.L(), 5);

  Vlong v[] = {1, 2, 3};
  Probe shared(v, 3);
  Probe other(shared);
  EXPECT_EQ(other.DataPtr(), shared.DataPtr());
  EXPECT_EQ(shared.DataPtr()->GetCount(), 2u);
  // Writing through the raw array is seen by both; separation gives the writer its own data.
  EXPECT_TRUE(other.Separate());
  other.LArr()[0] = 99;
  EXPECT_EQ(shared.LArr()[0], 1);
  EXPECT_EQ(other.LArr()[0], 99);
  EXPECT_FALSE(other.Separate());
}

TEST(TupleStorage, AssignmentFastPathKeepsTheDataObject) {
  Probe t(Vlong(5));
  VTupleData* before = t.DataPtr();
  t = VTuple(Vlong(7));
  EXPECT_EQ(t.DataPtr(), before);
  EXPECT_EQ(t.L(), 7);
  t = VTuple(7.0);
  EXPECT_EQ(t.Type(), eElemDouble);
  EXPECT_DOUBLE_EQ(t.D(), 7.0);
  t = t;
  EXPECT_DOUBLE_EQ(t.D(), 7.0);
}

TEST(TupleStorage, AssigningToSharedDataNeverWritesItInPlace) {
  Vlong v[] = {1};
  Probe a(v, 1);
  Probe b(a);
  b = VTuple(Vlong(9));
  EXPECT_EQ(a.L(), 1);
  EXPECT_EQ(b.L(), 9);
}

TEST(TupleStorage, RecordTakeOverAndFastPath) {
  Probe src(Vlong(42));
  VCTUPLE rec = src.GetVctuple(true);
  if (!rec.array) rec.elem = &rec.val;
  Probe t;
  t.FromRecord(rec, false);  // takes the record's storage over
  EXPECT_EQ(t.L(), 42);
  EXPECT_EQ(t.DataPtr()->GetCoreTuple()->elem, &t.DataPtr()->GetCoreTuple()->val);

  Probe direct(Vlong(1));
  VTupleData* before = direct.DataPtr();
  VCTUPLE inline_rec = VTuple(Vlong(8)).GetVctuple(false);
  direct.FromRecord(inline_rec, true);
  EXPECT_EQ(direct.DataPtr(), before);
  EXPECT_EQ(direct.L(), 8);
}

// A one-number data object of a caller's own class, held directly: every way a tuple gives it up
// runs its own destructor and frees it with its own size (the address sanitizer checks the size),
// where the library's own one-number objects go back to the block cache without their destructors.
int g_own_destroyed = 0;
struct OwnNumberData : VTupleDataLong {
  explicit OwnNumberData(Vlong v) : VTupleDataLong(v) {}
  ~OwnNumberData() override { ++g_own_destroyed; }
  double extra[4] = {};
};
struct HoldsOwn : VTuple {
  explicit HoldsOwn(VTupleData* d) : VTuple(d) {}
  using VTuple::operator=;
  bool Direct() const { return IsDirect(); }
};

TEST(TupleStorage, ACallersOwnNumberDataIsGivenUpThroughItsDestructor) {
  const std::function<void(HoldsOwn&)> give_up[] = {
      [](HoldsOwn&) {},  // only the tuple's destruction
      [](HoldsOwn& t) { t.Clear(); },
      [](HoldsOwn& t) { t = VTuple(2.5); },  // a number of another type
      [](HoldsOwn& t) { t = VTuple("text"); },
  };
  for (size_t k = 0; k < std::size(give_up); ++k) {
    g_own_destroyed = 0;
    {
      HoldsOwn t(new OwnNumberData(7));
      ASSERT_TRUE(t.Direct());
      EXPECT_EQ(t.L(), 7);
      give_up[k](t);
    }
    EXPECT_EQ(g_own_destroyed, 1) << "case " << k;
  }
}

TEST(TupleStorage, CreateRefusesUnknownTypesAndSharesEmpty) {
  VCTUPLE rec{};
  rec.type = 3;
  rec.length = 2;
  rec.elem = &rec.val;
  try {
    VTupleData::Create(rec, true);
    FAIL() << "type 3 accepted";
  } catch (const VTupleAccessException& e) {
    EXPECT_STREQ(e.ErrorMessage().Text(), "Encountered unsupported tuple type");
    EXPECT_EQ(e.ErrorCode(), 2u);
  }
  rec.length = 0;
  EXPECT_EQ(VTupleData::Create(rec, true), VTupleDataVoid::GetSharedEmpty());
  EXPECT_EQ(VTupleDataVoid::GetSharedEmpty()->Clone(), VTupleDataVoid::GetSharedEmpty());
}

TEST(TupleStorage, ConvertToMixedKeepsValues) {
  Probe t(Vlong(3));
  t.Mix();
  EXPECT_EQ(t.Type(), eElemMixed);
  EXPECT_FALSE(t.Direct());
  EXPECT_EQ(t.Length(), 1);
  EXPECT_EQ(t.PArr()[0].type, V_TYPE_LONG);
  EXPECT_EQ(t.PArr()[0].par.l, 3);
  Probe s("text");
  s.Mix();
  EXPECT_STREQ(s.PArr()[0].par.s, "text");
}

TEST(TupleStorage, ArrayConversions) {
  double d[] = {0.5, 1e20, -3};
  VTuple reals(d, 3);
  EXPECT_THROW(reals.ToLArr(), VTupleAccessException);
  VString* texts = reals.ToSArr();
  EXPECT_STREQ(texts[0].Text(), "0.5");
  EXPECT_STREQ(texts[1].Text(), "1E+20");
  EXPECT_STREQ(texts[2].Text(), "-3");
  VTuple::DeleteArr(texts);

  Vlong l[] = {-3, 7};
  VTuple ints(l, 2);
  double* asd = ints.ToDArr();
  EXPECT_EQ(asd[0], -3.0);
  VTuple::DeleteArr(asd);
  VString* lt = ints.ToSArr();
  EXPECT_STREQ(lt[0].Text(), "-3");
  VTuple::DeleteArr(lt);

  VTuple empty;
  VString* none = empty.ToSArr();
  VTuple::DeleteArr(none);
  EXPECT_THROW(VTuple("x").DArr(), VTupleAccessException);
}

TEST(TupleStorage, FirstValueAccess) {
  EXPECT_THROW(VTuple().L(), VTupleAccessException);
  Vlong v[] = {4, 5, 6};
  EXPECT_EQ(VTuple(v, 3).L(), 4);
  EXPECT_DOUBLE_EQ(VTuple(Vlong(2)).D(), 2.0);
  EXPECT_STREQ(VTuple("abc").S().Text(), "abc");
  EXPECT_THROW(VTuple(1.5).L(), VTupleAccessException);
  // The first value of element storage, of a one-value record and of a mixed record alike.
  double d[] = {1.5, 2.5};
  EXPECT_DOUBLE_EQ(VTuple(d, 2).D(), 1.5);
  VTuple written(d, 2);
  written[0] = 9.5;  // a write into element storage
  EXPECT_DOUBLE_EQ(written.D(), 9.5);
  VTuple longs(v, 3);
  longs[0] = Vlong(-3);
  EXPECT_EQ(longs.L(), -3);
  EXPECT_DOUBLE_EQ(VTuple(d, 1).D(), 1.5);
  EXPECT_DOUBLE_EQ(VTuple(v, 3).D(), 4.0);
  VTuple mixed(Vlong(7));
  mixed.Append(VTuple("a"));
  EXPECT_EQ(mixed.L(), 7);
  EXPECT_DOUBLE_EQ(mixed.D(), 7.0);
  EXPECT_THROW(VTuple().D(), VTupleAccessException);
}

}  // namespace
