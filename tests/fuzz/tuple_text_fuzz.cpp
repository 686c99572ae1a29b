// tuple_text_fuzz.cpp: tuples built from arbitrary bytes as text, integers and reals, read and written
// through elements with arbitrary indices (also index tuples of any type), converted to string arrays.
// Failures must come back as the library's exceptions, never as a crash or a sanitizer report.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "VeskarLib/VException.h"
#include "VeskarLib/VTuple.h"
#include "VeskarLib/VTupleElement.h"
#include "fuzz_support.h"

using namespace VeskarLib;

namespace {

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
  bool more() const { return pos < size; }
  uint8_t byte() { return pos < size ? data[pos++] : 0; }
  Vlong small() { return static_cast<Vlong>(byte() % 12) - 2; }  // -2 .. 9
  double real() {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = (bits << 8) | byte();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }
  std::string text() {
    size_t n = byte() % 16;
    std::string s;
    for (size_t i = 0; i < n && more(); ++i) s.push_back(static_cast<char>(byte() | 1));
    return s;
  }
};

using fuzz::Try;

VTuple Index(Reader& r) {
  switch (r.byte() % 4) {
    case 0: return VTuple(r.small());
    case 1: return VTuple(static_cast<double>(r.small()) + (r.byte() % 2 ? 0.5 : 0.0));
    case 2: {
      Vlong v[3] = {r.small(), r.small(), r.small()};
      return VTuple(v, 1 + r.byte() % 3);
    }
    default: return VTuple(r.text().c_str());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader r{data, size};
  VTuple t(r.text().c_str());
  VTuple shared = t;
  VTupleElement kept = t[0];
  while (r.more()) {
    const uint8_t op = r.byte() % 14;
    Try([&] {
      switch (op) {
        case 0: t[r.small()] = r.text().c_str(); break;
        case 1: t[r.small()] = r.small(); break;
        case 2: t[r.small()] = r.real(); break;
        case 3: t[Index(r)] = VTupleElement(Index(r)); break;
        case 4: (void)t[r.small()].S(); break;
        case 5: (void)t[Index(r)].ToTuple(); break;
        case 6: (void)t[r.small()].C(); break;
        case 7: (void)t[r.small()].D(); break;
        case 8: {
          VString* arr = t.ToSArr();
          VTuple::DeleteArr(arr);
          break;
        }
        case 9: shared = t; break;
        case 10: t = VTuple(r.text().c_str()); break;
        case 11: (void)kept.L(); (void)kept.Type(); break;
        case 12: kept = t[r.small()]; break;
        default: t.Clear(); break;
      }
    });
    if (t.Length() > 64) t.Clear();  // keep growth by far positions bounded
  }
  return 0;
}
