// TupleRecord.h: a core tuple record that the call layer's classes build value by value and then
// turn into a VTuple (internal). Values are written through the core's own setters, so the record
// takes the type the values give (one type, or mixed) and holds its own handle references.
#ifndef VESKARLIB_TUPLERECORD_H
#define VESKARLIB_TUPLERECORD_H

#include "internal/CallLayer.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VTuple.h"

namespace VeskarLib {

class TupleRecord {
 public:
  TupleRecord() {
    rec_.val.l = 0;
    rec_.type = V_TYPE_UNDEF;
    rec_.pad0_ = 0;
    rec_.length = 0;
    rec_.array = nullptr;
    rec_.core_ = 0;
    rec_.pad1_ = 0;
    rec_.elem = &rec_.val;
  }
  ~TupleRecord() { VctClearElem(nullptr, &rec_); }
  TupleRecord(const TupleRecord&) = delete;
  TupleRecord& operator=(const TupleRecord&) = delete;

  // Appends a copy of a cell (a text is copied, a handle gets a reference of the record's own).
  void Append(const Vcpar& cell) { Check(VctSetCPar(nullptr, &rec_, rec_.length, &cell, 4)); }
  void AppendLong(Vlong v) { Check(VctSetL(nullptr, &rec_, rec_.length, v, 4)); }
  void AppendText(const char* s) { Check(VctSetS(nullptr, &rec_, rec_.length, s ? s : "", 4)); }
  // Appends a handle; the integer is resolved through the core's table of live handles.
  void AppendHandle(_Vhandle* h) {
    Vlong value = 0;
    Check(VLIHandleToLong(h, &value));
    Check(VctSetH(nullptr, &rec_, rec_.length, value, 4));
  }
  // Appends every value of a tuple.
  void AppendAll(const VTuple& t) {
    const VCTUPLE* r = &t.GetVctupleRef();
    for (Vlong i = 0; i < r->length; ++i) {
      int err = V_MSG_OK;
      const Vcpar* cell = VctGetCPar(r, i, &err);
      if (err != V_MSG_OK || !cell) Check(static_cast<unsigned>(err));
      Append(*cell);
    }
  }
  Vlong Length() const { return rec_.length; }
  // A tuple holding a copy of the values.
  VTuple ToTuple() const { return rec_.length == 0 ? VTuple() : VTuple(rec_, true); }

 private:
  static void Check(unsigned code) {
    if (code != V_MSG_OK) VException::Throw("VeskarLib::TupleRecord", code);
  }
  VCTUPLE rec_;
};

// Cell i of a tuple as the core gives it (borrowed; valid until the tuple changes); throws
// VTupleAccessException for an index out of range.
inline Vcpar CellOf(const VTuple& t, Vlong i) {
  int err = V_MSG_OK;
  const Vcpar* cell = VctGetCPar(&t.GetVctupleRef(), i, &err);
  if (err != V_MSG_OK || !cell) ThrowIndexOutOfRange(i, t.Length());
  return *cell;
}

}  // namespace VeskarLib

#endif  // VESKARLIB_TUPLERECORD_H
