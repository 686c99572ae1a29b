// clear_tools.h: the clear of tools by their handles, for every family that makes tools (the tool
// family, matrices and interpolators, 3D models and scenes, windows): each cleared tool is shut
// down and its handle invalidated, with the tools that lie on a cycle with it.
#ifndef VESKARCORE_SRC_RUNTIME_CLEAR_TOOLS_H
#define VESKARCORE_SRC_RUNTIME_CLEAR_TOOLS_H

#include "args.h"
#include "operators.h"

namespace vcore {

// Clears the tools of `handles` (null entries are skipped): each is shut down and its handle
// invalidated, together with every tool that lies on a cycle with it through handles held in
// values (a dictionary holding itself, two dictionaries holding each other, a queue holding a
// message that holds the queue). Such a cycle keeps its members alive on its own, so clearing one
// member frees all of them once their callers let go.
void clear_with_cycles(const args::HandleList& handles);

// The clear operator of a tool type: input 0 holds any number of handles of that type (an empty
// tuple clears nothing); each is shut down and invalidated.
unsigned clear_tools(OpContext& ctx, const char* type);

}  // namespace vcore

#endif  // VESKARCORE_SRC_RUNTIME_CLEAR_TOOLS_H
