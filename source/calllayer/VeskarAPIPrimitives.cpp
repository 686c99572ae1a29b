// VeskarAPIPrimitives.cpp: the call layer's wraps of the core's object and handle primitives, and
// its class and type tests of objects, handles and outputs.
#include <cstring>
#include <functional>
#include <string>

#include "CallProtocol.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VHandle.h"
#include "VeskarLib/VObject.h"
#include "VeskarLib/VTuple.h"
#include "VeskarLib/VeskarAPI.h"

namespace VeskarLib {

// ---- object and handle primitives ----

long* VeskarAPI::CopyObject(long* key) {
  long* out = nullptr;
  ThrowIfRefused("VeskarLib::VeskarAPI::CopyObject", VLICopyObject(key, &out));
  return out;
}

void VeskarAPI::ClearObject(long* key) {
  ThrowIfRefused("VeskarLib::VeskarAPI::ClearObject", VLIClearObject(key));
}

long* VeskarAPI::SelectObject(long* key, Vlong index) {
  long* out = nullptr;
  ThrowIfRefused("VeskarLib::VeskarAPI::SelectObject", VLISelectObject(key, index, &out));
  return out;
}

long* SelectObjectForMember(const char* member, long* key, Vlong index) {
  try {
    return VeskarAPI::SelectObject(key, index);
  } catch (VOperatorException& e) {
    // The caller called a member, not the primitive: the exception names it, keeps the core's
    // text for the code, and its detail names the index and what there was to index.
    std::string detail = std::string(member) + ": ";
    if (key == VObjectBase::UNDEF) {
      detail += "index " + std::to_string(index) + " of an object that is empty (it holds no key)";
    } else {
      detail += "object index " + std::to_string(index);
      try {
        Vlong count = VObject(key, true).CountObj();
        if (count == 0)
          detail += ", but the object holds no objects";
        else
          detail += " outside 1.." + std::to_string(count) + (count == 1 ? " (1 object" : " (" + std::to_string(count) + " objects") +
                    ", numbered from 1)";
      } catch (VException&) {
        // The count is only a help; the failure stands without it.
      }
    }
    VOperatorExceptionAccess::Rename(e, member, e.ErrorMessage().TextA() ? e.ErrorMessage().TextA() : "");
    VOperatorExceptionAccess::SetCaptured(e, detail);
    throw;
  }
}

_Vhandle* VeskarAPI::CopyHandle(_Vhandle* h) {
  _Vhandle* out = nullptr;
  ThrowIfRefused("VeskarLib::VeskarAPI::CopyHandle", VLICopyHandle(h, &out));
  return out;
}

void VeskarAPI::ClearHandle(_Vhandle* h) {
  ThrowIfRefused("VeskarLib::VeskarAPI::ClearHandle", VLIClearHandle(h));
}

Vlong VeskarAPI::AcquireExternalOwnership(_Vhandle* h) {
  Vlong out = 0;
  ThrowIfRefused("VeskarLib::VeskarAPI::AcquireExternalOwnership", VLIAcquireExternalOwnership(h, &out));
  return out;
}

void VeskarAPI::ReleaseExternalOwnership(_Vhandle* h) {
  ThrowIfRefused("VeskarLib::VeskarAPI::ReleaseExternalOwnership", VLIReleaseExternalOwnership(h));
}

Vlong VeskarAPI::HandleToVlong(_Vhandle* h) {
  Vlong out = 0;
  ThrowIfRefused("VeskarLib::VeskarAPI::HandleToVlong", VLIHandleToLong(h, &out));
  return out;
}

bool VeskarAPI::HandleIsValid(_Vhandle* h) {
  unsigned char out = 0;
  ThrowIfRefused("VeskarLib::VeskarAPI::HandleIsValid", VLIHandleIsValid(h, &out));
  return out != 0;
}

const char* VeskarAPI::GetHandleSemType(_Vhandle* h) {
  const char* out = nullptr;
  ThrowIfRefused("VeskarLib::VeskarAPI::GetHandleSemType", VLIGetHandleSemType(h, &out));
  return out;
}

_Vhandle* VeskarAPI::VlongToHandle(Vlong value) {
  constexpr const char* kName = "VeskarLib::VeskarAPI::VlongToHandle";
  _Vhandle* out = nullptr;
  // The core's own conversion, where it has one (beyond the interface, imported weakly).
  if (VLILongToHandle) {
    ThrowIfRefused(kName, VLILongToHandle(value, &out));
    return out;
  }
  // Otherwise within the interface: the core reads the integer into a one-handle record of the
  // library's, as it reads any integer form of a handle (refused when it names no live handle), and
  // the handle read back from it gets a reference of its own before the record is cleared.
  VCTUPLE record{};
  EmptyRecord(record);
  unsigned c = VctSetH(nullptr, &record, 0, value, 4);
  if (c == V_MSG_OK) {
    int read = V_MSG_OK;
    _Vhandle* h = VctGetH(&record, 0, &read);
    c = read == V_MSG_OK ? VLICopyHandle(h, &out) : static_cast<unsigned>(read);
  }
  const unsigned cleared = VctClearElem(nullptr, &record);
  if (c == V_MSG_OK) c = cleared;
  if (c != V_MSG_OK && out) {
    VLIClearHandle(out);
    out = nullptr;
  }
  ThrowIfRefused(kName, c);
  return out;
}

bool VeskarAPI::IsLegacyHandleMode() {
  unsigned char flag = 0;
  VLIVGetGV_LegacyHandleMode(&flag);
  return flag != 0;
}

// ---- class and type tests ----

bool VeskarAPI::TestEqualObj(long* a, long* b) {
  // Borrowed keys: the temporaries are detached, so they never release them, also when the
  // operator throws.
  VObject x(nullptr, false), y(nullptr, false);
  x.SetKey(a, false);
  x.Detach();
  y.SetKey(b, false);
  y.Detach();
  return x.TestEqualObj(y) != 0;
}

void VeskarAPI::AssertObjectClass(long* key, const char* expected) {
  if (key == VObjectBase::UNDEF) return;
  VObject borrowed;
  borrowed.SetKey(key, false);
  borrowed.Detach();
  VTuple classes = borrowed.GetObjClass();
  std::string text = "any";
  if (classes.Length() > 0) {
    int err = V_MSG_OK;
    const char* s = VctGetS(&classes.GetVctupleRef(), 0, &err);
    if (err != V_MSG_OK) VTupleAccessException::Throw("Illegal operation on tuple");
    text = s ? s : "";
  }
  const char* want = expected ? expected : "";
  if (text.compare(0, std::strlen(want), want) == 0 && text.size() >= std::strlen(want)) return;
  if (text.compare(0, 3, "any") == 0) return;
  std::string message = "Iconic object type mismatch (expected " + std::string(want) + ", got " + text + ")";
  VException::Throw("AssertObjectClass", message.c_str(), 2);
}

bool VeskarAPI::TestEqualHandle(_Vhandle* a, _Vhandle* b) {
  // Handle tuples compare equal exactly when they name the same core record.
  return a == b;
}

void VeskarAPI::AssertHandleType(_Vhandle* h, const char* expected) {
  if (h == nullptr) return;
  const char* type = GetHandleSemType(h);
  std::string got = type ? type : "";
  std::string want = expected ? expected : "";
  if (got == want) return;
  std::string message = "Handle type mismatch (expected " + want + ", got " + got + ")";
  VException::Throw("AssertHandleType", message.c_str(), 2);
}

namespace {
std::string SeveralValues(void* proc, int i, Vlong n) {
  const char* op = VPHGet_LogicalName(proc);
  return "Output " + std::to_string(i) + " of " + (op ? op : "?") + " holds " + std::to_string(n) +
         " values; the single-value form takes one";
}
}  // namespace

void VeskarAPI::AssertSingleOutput(void* proc, int i) {
  const Vlong n = OutputTuple(proc, i)->length;
  if (n <= 1) return;
  VException::Throw("AssertSingleOutput", SeveralValues(proc, i, n).c_str(), 2);
}

void VeskarAPI::AssertSingleOutput(void* proc, int i, const std::function<void(const VTuple&)>& give_back) {
  const Vlong n = OutputTuple(proc, i)->length;
  if (n <= 1) return;
  std::string message = SeveralValues(proc, i, n);
  VTuple several;
  Load(proc, i, &several);  // the values are ours now, in the order the core answered them
  try {
    give_back(several);
    message += "; all of them were given back";
  } catch (const VException& e) {
    message += std::string("; giving them back failed: ") + e.ErrorMessage().Text();
  }
  VException::Throw("AssertSingleOutput", message.c_str(), 2);
}

}  // namespace VeskarLib
