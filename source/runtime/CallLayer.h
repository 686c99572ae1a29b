// CallLayer.h: what the call layer shares with the rest of the runtime (internal).
#ifndef VESKARLIB_CALLLAYER_H
#define VESKARLIB_CALLLAYER_H

namespace VeskarLib {

// The reaction setting of a call on this thread: read from the live instance, or as captured when
// the failure rule deleted it; false for an instance this thread does not know.
bool ReactionSettingOf(void* proc);

}  // namespace VeskarLib

#endif  // VESKARLIB_CALLLAYER_H
