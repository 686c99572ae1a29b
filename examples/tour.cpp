// tour.cpp: a short tour of the library on the bundled core. Builds tuples, runs operators through
// both function families and the tuple members, and shows how failures come back.
#include <cstdio>

#include "VeskarLib/VException.h"
#include "VeskarLib/VObject.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VTuple.h"

using namespace VeskarLib;

static void Print(const char* label, const VTuple& t) {
  std::printf("%-34s", label);
  for (Vlong i = 0; i < t.Length(); ++i) {
    VTuple e;
    TupleSelect(t, VTuple(i), &e);
    switch (e.Type()) {
      case eElemLong: std::printf(" %lld", e.L()); break;
      case eElemDouble: std::printf(" %g", e.D()); break;
      case eElemString: std::printf(" \"%s\"", e.S().Text()); break;
      default: std::printf(" ?"); break;
    }
  }
  std::printf("\n");
}

int main() {
  Vlong values[] = {1, 2, 3, 4};
  VTuple numbers(values, 4);
  Print("numbers:", numbers);

  VTuple sum;
  TupleAdd(numbers, VTuple(0.5), &sum);  // a single value is broadcast
  Print("numbers + 0.5:", sum);

  VTuple product;
  TupleMult(numbers, numbers, &product);
  Print("numbers * numbers:", product);

  VTuple wrapped;
  TupleAdd(VTuple(Vlong(9223372036854775807LL)), VTuple(Vlong(1)), &wrapped);
  Print("largest integer + 1 (wraps):", wrapped);

  VTuple label;
  TupleAdd(VTuple("item-"), VTuple(Vlong(7)), &label);
  Print("\"item-\" + 7:", label);

  VTuple picked;
  Vlong at[] = {3, 0};
  TupleSelect(numbers, VTuple(at, 2), &picked);
  Print("numbers at [3, 0]:", picked);

  Print("member TupleSub(1):", numbers.TupleSub(VTuple(Vlong(1))));

  // The throwing family reports a failure as an exception ...
  try {
    TupleSelect(numbers, VTuple(Vlong(10)), &picked);
  } catch (const VOperatorException& e) {
    std::printf("TupleSelect at 10 failed:       operator %s, code %u, message \"%s\"\n", e.ProcName().Text(),
                e.ErrorCode(), e.ErrorMessage().Text());
    std::printf("  its extended message:         %s\n", e.CapturedExtendedErrorMessage().Text());
  }
  // A tuple read that the tuple cannot serve answers a fixed text, which a caller may compare, and
  // carries beside it the index and the length (or the types) that caused it.
  try {
    std::printf("%lld\n", static_cast<long long>(numbers[10].L()));
  } catch (const VTupleAccessException& e) {
    std::printf("numbers[10].L():                \"%s\", %s\n", e.ErrorMessage().Text(),
                e.CapturedExtendedErrorMessage().Text());
  }
  // ... the lower-case family as its code, with the details kept for GetExtendedErrorInfo (whose
  // text names the operator already).
  unsigned int code = tuple_add(numbers, VTuple(values, 3), &sum);
  VTuple op, ext_code, ext_text;
  GetExtendedErrorInfo(&op, &ext_code, &ext_text);
  std::printf("tuple_add of lengths 4 and 3:   code %u, %s\n", code, ext_text.Length() ? ext_text.S().Text() : "");

  // A file that is not there is an error with the system's reason ...
  VObject image;
  if (read_image(&image, VTuple("missing.png")) != 2) {
    GetExtendedErrorInfo(&op, &ext_code, &ext_text);
    std::printf("read_image:                     %s\n", ext_text.Length() ? ext_text.S().Text() : "");
  }
  // ... and an operator the bundled core does not compute fails clearly, never with a made-up answer.
  VObject small, edges, directions;
  GenImageConst(&small, VTuple("byte"), VTuple(Vlong(8)), VTuple(Vlong(8)));
  if (edges_image(small, &edges, &directions, VTuple("canny"), VTuple(1.0), VTuple("nms"), VTuple(Vlong(20)),
                  VTuple(Vlong(40))) != 2) {
    GetExtendedErrorInfo(&op, &ext_code, &ext_text);
    std::printf("edges_image:                    %s\n", ext_text.Length() ? ext_text.S().Text() : "");
  }
  return 0;
}
