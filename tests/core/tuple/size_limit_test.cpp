// size_limit_test.cpp: results whose size comes from a few input values are checked against the
// core's size limit per result before they are built, and fail with the size error naming the
// operator and the size (at the default of 4 GiB, and at a limit a test sets lower).
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "support/tuple_ops_support.h"
#include "VeskarLib/VObject.h"
#include "veskarcore/veskarcore_testctl.h"
#include "error_codes.h"

namespace {

using namespace tuple_ops;
using VeskarLib::VTuple;

TEST(SizeLimit, GeneratorsAreRefusedBeforeTheyAllocate) {
  const Vlong kMin = std::numeric_limits<Vlong>::min(), kMax = std::numeric_limits<Vlong>::max();
  const std::string kib(1024, 'x');
  // At the default limit: each of these asked for 128 GiB or more before failing, or (the whole
  // integer range) wrapped to an empty success.
  RunCases({
      Err("2^27 copies of 1 KiB", F2(VeskarLib::TupleGenConst), {Is({Vlong(1) << 27}), {S(kib)}}, kErrSizeLimit),
      Err("whole integer range", F3(VeskarLib::TupleGenSequence), {Is({kMin}), Is({kMax}), Is({1})}, kErrSizeLimit),
      Err("whole range downwards", F3(VeskarLib::TupleGenSequence), {Is({kMax}), Is({kMin}), Is({-1})}, kErrSizeLimit),
      Err("reals to 1e300", F3(VeskarLib::TupleGenSequence), {Rs({0}), Rs({1e300}), Rs({1})}, kErrSizeLimit),
      Err("2^40 random reals", F1(VeskarLib::TupleRand), {Is({Vlong(1) << 40})}, kErrSizeLimit),
      {"a sequence that fits", F3(VeskarLib::TupleGenSequence), {Is({kMax - 2}), Is({kMax}), Is({1})},
       Is({kMax - 2, kMax - 1, kMax})},
  });
  VTuple out;
  EXPECT_EQ(VeskarLib::tuple_gen_const(VTuple(Vlong(1) << 27), VTuple(kib.c_str()), &out), verr::kErrSizeLimit);
  const std::string detail = veskar_test::LastErrorDetail();
  EXPECT_NE(detail.find("tuple_gen_const: the result would take 138646913024 bytes (134217728 values)"),
            std::string::npos) << detail;
  EXPECT_NE(detail.find("limit of 4294967296 bytes"), std::string::npos) << detail;
}

TEST(SizeLimit, ResultsThatGrowFromFewValuesStopAtTheLimit) {
  vcore_test::set_max_result_bytes(1 << 20);
  const std::string kib(1000, 'x');
  const Vals many_ints(2000, I(1)), many_zeros(2000, I(0));
  RunCases({
      // 2000 values of at least 1000 characters each: refused before the first is formatted.
      Err("wide format", F2(VeskarLib::TupleString), {many_ints, Ss({"1000d"})}, kErrSizeLimit),
      Err("long precision", F2(VeskarLib::TupleString), {many_ints, Ss({".1000f"})}, kErrSizeLimit),
      Err("one index repeated", F2(VeskarLib::TupleSelect), {{S(kib)}, many_zeros}, kErrSizeLimit),
      Err("a text broadcast", F2(VeskarLib::TupleAdd), {{S(kib)}, many_ints}, kErrSizeLimit),
      Err("copies of a text", F2(VeskarLib::TupleGenConst), {Is({2000}), {S(kib)}}, kErrSizeLimit),
      Err("integers", F2(VeskarLib::TupleGenConst), {Is({(1 << 20) / 8 + 1}), Is({0})}, kErrSizeLimit),
      {"within the limit", F2(VeskarLib::TupleGenConst), {Is({3}), Ss({"abc"})}, Ss({"abc", "abc", "abc"})},
      {"a narrow format", F2(VeskarLib::TupleString), {Is({7, 8}), Ss({"3d"})}, Ss({"  7", "  8"})},
  });
  VTuple out;
  EXPECT_EQ(VeskarLib::tuple_select(VTuple(kib.c_str()), Make(many_zeros), &out), verr::kErrSizeLimit);
  EXPECT_NE(veskar_test::LastErrorDetail().find("tuple_select: the result would be larger than the core's limit of 1048576 bytes"),
            std::string::npos) << veskar_test::LastErrorDetail();
  // Images made from a size count their pixels: 1000 x 1000 reals are 8 MB.
  VeskarLib::VObject image;
  unsigned code = 2;
  try {
    VeskarLib::GenImageConst(&image, VTuple("real"), VTuple(Vlong(1000)), VTuple(Vlong(1000)));
  } catch (const VeskarLib::VOperatorException& e) {
    code = e.ErrorCode();
  }
  EXPECT_EQ(code, kErrSizeLimit) << veskar_test::LastErrorDetail();
  VeskarLib::GenImageConst(&image, VTuple("byte"), VTuple(Vlong(1000)), VTuple(Vlong(1000)));
}

// A text in a result costs its cell (8 bytes) besides its bytes and terminator: four texts of ten
// bytes take 4 * (8 + 11) = 76 bytes, which a limit of 76 holds and one of 75 does not, whether the
// texts are copies of an input's (tuple_select) or made by the operator (tuple_regexp_select).
TEST(SizeLimit, ATextCountsWithItsCell) {
  const std::string ten(10, 'x');
  const VTuple one_text(ten.c_str()), four_zeros = Make(Vals(4, I(0))), four_texts = Make(Vals(4, S(ten)));
  struct Row {
    unsigned long long limit;
    unsigned code;  // of both operators
  };
  for (const Row r : {Row{76, 2}, Row{75, verr::kErrSizeLimit}}) {
    vcore_test::set_max_result_bytes(r.limit);
    VTuple copies, made;
    EXPECT_EQ(VeskarLib::tuple_select(one_text, four_zeros, &copies), r.code) << r.limit << ": " << veskar_test::LastErrorDetail();
    EXPECT_EQ(VeskarLib::tuple_regexp_select(four_texts, VTuple("x"), &made), r.code) << r.limit << ": " << veskar_test::LastErrorDetail();
    if (r.code == 2) {
      EXPECT_TRUE(Same(ValsOf(copies), Vals(4, S(ten)))) << Show(ValsOf(copies));
      EXPECT_TRUE(Same(ValsOf(made), Vals(4, S(ten)))) << Show(ValsOf(made));
    }
  }
  vcore_test::set_max_result_bytes(0);
}

}  // namespace
