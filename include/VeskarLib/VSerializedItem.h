// VSerializedItem.h: a serialised object held by the core (semantic type "serialized_item"): every
// Serialize member answers one, every Deserialize member takes one, and every Clone goes through a
// temporary one. Also its array class.
//
// Reading an item from a byte stream (the stream operators are the application's):
//   char header[16];  in.read(header, 16);
//   unsigned long long size = 0;
//   char* buffer = VSerializedItem::DeserializeInitFromHeader(header, bool(in), &size);
//   in.read(buffer + 16, size);
//   VSerializedItem item = VSerializedItem::DeserializeBufferToItem(size, bool(in), buffer);
#ifndef VESKARLIB_VSERIALIZEDITEM_H
#define VESKARLIB_VSERIALIZEDITEM_H

#include "VeskarLib/VHandle.h"
#include "VeskarLib/VHandleBaseArray.h"

namespace VeskarLib {

class VSerializedItemArray;
class VSocket;
class VFile;

class VLIB_API VSerializedItem : public VHandle {
 public:
  // The largest payload a byte stream may carry.
  static constexpr unsigned long long kMaxPayload = 2415918079ull;

#include "VeskarLib/VSerializedItem.frame.inc"

  // create_serialized_item_ptr: an item from size bytes (header and payload) at pointer; copy
  // "true" asks the core to copy them.
  VSerializedItem(void* pointer, Vlong size, const VString& copy);
  VSerializedItem(void* pointer, Vlong size, const char* copy);
  VSerializedItem(void* pointer, Vlong size, const wchar_t* copy);

  void CreateSerializedItemPtr(void* pointer, Vlong size, const VString& copy);
  void CreateSerializedItemPtr(void* pointer, Vlong size, const char* copy);
  void CreateSerializedItemPtr(void* pointer, Vlong size, const wchar_t* copy);
  // get_serialized_item_ptr: the address of the item's block in the core and its size in bytes.
  void* GetSerializedItemPtr(Vlong* size) const;
  // clear_serialized_item of this item or of every item of an array.
  void ClearSerializedItem() const;
  static void ClearSerializedItem(const VSerializedItemArray& items);
  // receive_serialized_item: the next item from the socket, into this object.
  void ReceiveSerializedItem(const VSocket& socket);
  // send_serialized_item: this item through the socket.
  void SendSerializedItem(const VSocket& socket) const;
  // fwrite_serialized_item: this item into a file opened for binary output.
  void FwriteSerializedItem(const VFile& file) const;
  // fread_serialized_item: the next item of a file opened for binary input, into this object.
  void FreadSerializedItem(const VFile& file);

  // Checks a 16-byte header and answers a new buffer of *size + 16 bytes that starts with it; the
  // caller fills the payload from byte 16 on and hands the buffer to DeserializeBufferToItem. Throws
  // VException "Deserialize" for a failed stream, an invalid header or a payload above kMaxPayload.
  static char* DeserializeInitFromHeader(char* header, bool streamOk, unsigned long long* size);
  // Builds the item from a buffer that DeserializeInitFromHeader answered, and always gives that
  // buffer back. The buffer is checked again: its header must still be valid and name exactly size
  // payload bytes within the buffer; any other pointer is refused untouched.
  static VSerializedItem DeserializeBufferToItem(unsigned long long size, bool streamOk, char* buffer);
};

#include "VeskarLib/VSerializedItem.after.inc"

}  // namespace VeskarLib

// The headers of the classes that the members answer or take, each complete once this one is.
#include "VeskarLib/VSerializedItem.uses.inc"

#endif  // VESKARLIB_VSERIALIZEDITEM_H
