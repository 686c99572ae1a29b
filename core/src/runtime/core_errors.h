// core_errors.h: the stand-in core's own error codes.
//
// The core answers 2 (V_MSG_OK) for success. Its own failure codes lie in 9001..9099, clear of the
// codes the library raises itself (7001, 7403, 9400..9499) and of the range 30000 and above:
//
//   9001  operator index out of range
//   9002  unknown procedure instance (not live / already deleted)
//   9003  invalid handle (not a live handle, or unknown integer form)
//   9004  invalid object key
//   9005  wrong type of control value
//   9006  out of memory
//   9007  value index out of range
//   9008  tuples of incompatible lengths
//   9009  division by zero
//   9010  text cannot be transcoded (invalid input or unrepresentable character)
//   9011  null pointer argument
//   9012  parameter number out of range for the operator
//   9013  memory block not allocated by the core (or freed twice)
//   9014  invalid thread or thread context
//   9015  window stack is empty
//   9016  window not on the window stack
//   9017  invalid serialised item header
//   9018  object index out of range
//   9019  control input not set
//   9020  lock not held by the calling thread
//   9021  target tuple is not empty
//   9022  invalid tuple record
//   9023  unknown trace step kind
//   9024  unknown code set
//   9025  internal error
//   9026  result larger than the core's size limit per result (settable, 4 GiB by default)
//   9050  operator not available in the bundled core
//   9060  wrong value of a control parameter (unknown generic parameter name, value out of range)
//   9061  key does not exist in the dictionary or message
//   9062  timeout while waiting
//   9063  file system operation failed (the detail text carries the system's reason)
//   9064  file not opened for this operation
//   9065  handle type cannot be serialized
//   9066  invalid or truncated serialized data
//   9067  lock already held by the calling thread
//   9070..9079  tuple operators (docs/tuple-operators.md):
//   9070  input tuple is empty where values are needed
//   9071  string is not a valid number
//   9072  invalid format string
//   9073  invalid regular expression
//   9074  regular expression match, depth or size limit exceeded
//   9080..9089  iconic objects (docs/iconic-objects.md):
//   9080  wrong class of iconic object
//   9081  wrong number of iconic objects
//   9082  image, region or contour size outside the core's limits
//   9083  images differ in size, pixel type or number of channels
//   9084  pixel type not supported by the operator
//   9085  invalid or corrupt image file
//   9090  no display: the operator needs a screen or a person (docs/graphics.md)
//   9091  matrix is singular or the geometric data are degenerate (docs/geometry.md)
#ifndef VESKARCORE_SRC_CORE_ERRORS_H
#define VESKARCORE_SRC_CORE_ERRORS_H

namespace vcore {

enum : unsigned {
  kOk = 2,
  kErrProcIndex = 9001,
  kErrInstance = 9002,
  kErrHandle = 9003,
  kErrKey = 9004,
  kErrType = 9005,
  kErrNoMemory = 9006,
  kErrValueIndex = 9007,
  kErrLengths = 9008,
  kErrDivZero = 9009,
  kErrTranscode = 9010,
  kErrNullArg = 9011,
  kErrParamIndex = 9012,
  kErrForeignBlock = 9013,
  kErrThread = 9014,
  kErrWindowEmpty = 9015,
  kErrWindowUnknown = 9016,
  kErrSerialHeader = 9017,
  kErrObjectIndex = 9018,
  kErrInputNotSet = 9019,
  kErrLockNotHeld = 9020,
  kErrNotEmpty = 9021,
  kErrBadRecord = 9022,
  kErrTraceKind = 9023,
  kErrCodeset = 9024,
  kErrInternal = 9025,
  kErrSizeLimit = 9026,
  kErrNotAvailable = 9050,
  kErrParamValue = 9060,
  kErrKeyMissing = 9061,
  kErrTimeout = 9062,
  kErrFileIO = 9063,
  kErrFileMode = 9064,
  kErrNotSerializable = 9065,
  kErrSerialData = 9066,
  kErrLockHeld = 9067,
  kErrEmptyTuple = 9070,
  kErrNumberFormat = 9071,
  kErrFormat = 9072,
  kErrRegex = 9073,
  kErrRegexLimit = 9074,
  kErrObjectClass = 9080,
  kErrObjectCount = 9081,
  kErrImageSize = 9082,
  kErrImageMismatch = 9083,
  kErrPixelType = 9084,
  kErrImageFile = 9085,
  kErrNoDisplay = 9090,
  kErrSingular = 9091
};

}  // namespace vcore

#endif  // VESKARCORE_SRC_CORE_ERRORS_H
