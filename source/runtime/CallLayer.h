// CallLayer.h: what the call layer shares with the rest of the runtime (internal).
#ifndef VESKARLIB_CALLLAYER_H
#define VESKARLIB_CALLLAYER_H

#include <string>

#include "VeskarLib/VDefs.h"
#include "VeskarLib/VException.h"

namespace VeskarLib {

// What the runtime sets on an exception beyond the constructors: the extended message captured when
// a core operator failed, and the name and message of a member that wraps a core primitive.
struct VOperatorExceptionAccess {
  static void SetCaptured(VOperatorException& e, const std::string& message) noexcept;
  static void Rename(VOperatorException& e, const char* member, const char* message) noexcept;
};

// The core's extended message of the failure it recorded last on this thread, naming the operator
// once; empty when it cannot be read (never throws). Called right after the operator's run failed.
std::string CaptureExtendedMessage() noexcept;

// The object selected by index from key, for the member `member` (e.g. "VeskarLib::VImage::operator[]"):
// an index the core refuses throws the core's VOperatorException under the member's name, its
// message naming the index and the number of objects.
long* SelectObjectForMember(const char* member, long* key, Vlong index);

// Throws VTupleAccessException "Index out of range" naming the index and the tuple's length.
[[noreturn]] void ThrowIndexOutOfRange(Vlong index, Vlong length);

// The reaction setting of a call on this thread: read from the live instance, or as captured when
// the failure rule deleted it; false for an instance this thread does not know.
bool ReactionSettingOf(void* proc);

}  // namespace VeskarLib

#endif  // VESKARLIB_CALLLAYER_H
