// VString.h: the library's string value. A VString holds its text in the forms asked of it (wide,
// UTF-8, UTF-16 and a local 8-bit form for each code set), starting from whichever the caller gives,
// and converts a missing form through the core on first request, keeping it for later requests. Local 8-bit text is read in the local
// code set of the moment it is given; the string keeps those characters when the code set changes
// later, and its local form follows the code set current when it is asked for.
//
//   VString s("Größe");           // read in the interface encoding (UTF-8 by default)
//   const wchar_t* w = s.TextW();  // converted once, then cached
//
// The const members of one VString may be called from several threads at once; a pointer they
// answer stays valid until the string is changed or ends. Changing a string while another thread
// uses it is not safe. Copies are deep, so separate objects may live in separate threads.
#ifndef VESKARLIB_VSTRING_H
#define VESKARLIB_VSTRING_H

#include <cstdint>

#include "VeskarLib/VDefs.h"

namespace VeskarLib {

class VStringData;

class VLIB_API VString {
 public:
  // An empty UTF-8 text.
  VString();
  // The bytes of text in the interface encoding of this moment; a null text reads as empty.
  VString(const char* text);
  // Wide text (UTF-32 on this platform); a null text reads as empty.
  VString(const wchar_t* text);
  VString(const VString& other);
  virtual ~VString();
  VString& operator=(const VString& other);

  // A string holding the given bytes as local 8-bit text, unchanged; null reads as empty.
  static VString FromLocal8bit(const char* text);
  // A string holding the given bytes as UTF-8 text, unchanged; null reads as empty.
  static VString FromUtf8(const char* text);

  // The text in the interface encoding (UTF-8 or local 8-bit); converts when missing.
  const char* TextA() const;
  const char* Text() const { return TextA(); }
  operator const char*() const { return TextA(); }
  // Length in bytes of TextA().
  uint64_t LengthA() const;
  uint64_t Length() const { return LengthA(); }
  // The UTF-8 text.
  const char* ToUtf8() const;
  // The local 8-bit text.
  const char* ToLocal8bit() const;
  // The wide text.
  const wchar_t* TextW() const;
  operator const wchar_t*() const { return TextW(); }
  // The text as UTF-16 units (converted from the wide form; wchar_t is 32 bits here).
  const unsigned short* TextUS() const;
  operator const unsigned short*() const { return TextUS(); }
  // Length of TextW() in wide units.
  uint64_t LengthW() const;

  // ---- comparison and concatenation: both operands are brought to one common form (UTF-8 when
  // either holds it, else wide, else local 8-bit) and compared or joined unit by unit, without
  // normalisation; a conversion failure throws as the accessors do. Null texts read as empty. ----
  bool operator==(const VString& other) const;
  bool operator!=(const VString& other) const;
  // text in the interface encoding.
  bool operator==(const char* text) const;
  bool operator!=(const char* text) const;
  bool operator==(const wchar_t* text) const;
  bool operator!=(const wchar_t* text) const;
  // Appends; afterwards the string holds only the form it was extended in.
  VString& operator+=(const VString& other);
  // text in the interface encoding, appended byte for byte.
  VString& operator+=(const char* text);
  VString& operator+=(const wchar_t* text);
  // A new string: this text followed by other's, in the common form only.
  VString operator+(const VString& other);
  // The core's tuple_add of this string as a one-value string tuple and the tuple.
  VTuple operator+(const VTuple& tuple);
  VTuple operator+(const VTupleElement& element);

  // True when the text is empty; never converts.
  bool IsEmpty() const;
  // Empties every present form in place.
  void Clear();

 protected:
  explicit VString(const VStringData& data);
  friend class VStringData;
  friend struct VStringAccess;

  VStringData* data;
};

}  // namespace VeskarLib

#endif  // VESKARLIB_VSTRING_H
