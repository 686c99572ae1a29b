// VeskarLib.h: the whole library in one include: the value classes, the call layer and its bases,
// the exceptions, the operator functions and every iconic, data and tool class.
//
//   #include "VeskarLib/VeskarLib.h"
//   using namespace VeskarLib;
//   VImage img("byte", 64, 48);
#ifndef VESKARLIB_VESKARLIB_H
#define VESKARLIB_VESKARLIB_H

#include "VeskarLib/VDefs.h"
#include "VeskarLib/VDataBase.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VHandle.h"
#include "VeskarLib/VHandleArray.h"
#include "VeskarLib/VHandleBaseArray.h"
#include "VeskarLib/VDataOperators.h"
#include "VeskarLib/VIconicOperators.h"
#include "VeskarLib/VObject.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VScriptThread.h"
#include "VeskarLib/VScriptWindowStack.h"
#include "VeskarLib/VSerializedItem.h"
#include "VeskarLib/VSmartPtr.h"
#include "VeskarLib/VString.h"
#include "VeskarLib/VTuple.h"
#include "VeskarLib/VTupleData.h"
#include "VeskarLib/VTupleElement.h"
#include "VeskarLib/VTupleOperators.h"
#include "VeskarLib/VVector.h"
#include "VeskarLib/VeskarAPI.h"
#include "VeskarLib/VClasses.headers.inc"

#endif  // VESKARLIB_VESKARLIB_H
