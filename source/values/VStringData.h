// VStringData.h: the text forms behind one VString (internal). Each form is a string or null;
// utf8 and local8bit may share one object when the core reports that the two encodings agree.
// Missing forms are built through the core's transcoders on first request. An 8-bit form lies in
// the data's own text (own_) where it can, else on the heap: a string made from 8-bit text, the
// usual kind, then costs one allocation fewer, and a text loaded into it again reuses its storage.
#ifndef VESKARLIB_VSTRINGDATA_H
#define VESKARLIB_VSTRINGDATA_H

#include <string>

#include "VeskarLib/VString.h"

namespace VeskarLib {

class VStringData {
 public:
  VStringData() = default;
  VStringData(const char* text, bool isUtf8);
  VStringData(const std::string& text, bool isUtf8);
  VStringData(const VStringData& other);
  VStringData& operator=(const VStringData& other);
  ~VStringData();

  // Each answers its form, building it first when missing.
  const std::string& Utf8();
  const std::string& Local8bit();
  const std::wstring& Wide();
  const std::u16string& Utf16();
  // The form TextA() answers under the current interface encoding.
  const std::string& Interface();

  bool IsEmpty() const;
  void Clear();
  // Holds n bytes of text as its only form (UTF-8 or local 8-bit): the form's own string is
  // reused, with its capacity, when it has one of its own. Throws std::bad_alloc, and then holds
  // what it held before.
  void Assign(const char* text, size_t n, bool is_utf8);
  void Swap(VStringData& other) noexcept;

  // Comparison and joining work on one form that both operands hold: UTF-8 when either holds it,
  // else wide when either holds it, else local 8-bit. The form is built where it is missing and
  // stays there; a failed conversion ends the operation before anything is compared or changed.
  bool IsEqual(VStringData& other);
  // Appends b's text; afterwards this holds only the common form (which b then holds too).
  void Append(VStringData& b);
  // Appends narrow text in the interface encoding (null reads as empty); afterwards this holds only
  // the interface form.
  void Append(const char* text);
  // Appends wide text (null reads as empty); afterwards this holds only the wide form.
  void Append(const wchar_t* text);
  // A new data object holding this text followed by other's, in the common form only.
  VStringData* Concat(VStringData& other);

  std::wstring* wide = nullptr;
  std::string* utf8 = nullptr;
  std::string* local8bit = nullptr;
  // The UTF-16 view of the wide form; derived, rebuilt from wide when missing.
  std::u16string* utf16 = nullptr;

  // A data object for a new string, holding an empty UTF-8 text: one that a string of this thread
  // gave back (its own text keeps its storage), else a new one. Throws std::bad_alloc.
  static VStringData* Take();
  // Gives back the data of a string that ends: kept for Take, or deleted.
  static void Give(VStringData* data) noexcept;

 private:
  friend struct StringDataList;
  VStringData* next_free_ = nullptr;  // link of the thread's list of given-back data
  // own_ when no 8-bit form lies in it (its text is then left over and unused), else a new heap
  // string; either way set to text.
  std::string* NewText(const char* text, size_t n);
  // Gives back an 8-bit form that no field holds any more.
  void DropText(std::string* text) noexcept {
    if (text != &own_) delete text;
  }
  std::string own_;
  // The local code set under which the local 8-bit form was made from another form or another
  // form from it; meaningful while the local form lies beside another one. The characters a string
  // holds stay; its local form follows the code set: built under another one, it is built again.
  int codeset_ = 0;
  void ReleaseForms() noexcept {
    ReleaseUtf8();
    ReleaseLocal8bit();
    ReleaseWide();
  }
  // Release one form; a text shared by the two 8-bit forms is deleted with the last field holding
  // it. Inline: nearly always the form is missing or lies in the data's own text.
  void ReleaseUtf8() noexcept {
    if (utf8 && utf8 != local8bit) DropText(utf8);
    utf8 = nullptr;
  }
  void ReleaseLocal8bit() noexcept {
    if (local8bit && local8bit != utf8) DropText(local8bit);
    local8bit = nullptr;
  }
  // Releases the wide form together with the UTF-16 view derived from it.
  void ReleaseWide() noexcept {
    if (wide || utf16) DeleteWide();
  }
  void DeleteWide() noexcept;
  enum class Form { kUtf8, kWide, kLocal8bit };
  Form CommonForm(const VStringData& other) const;
  // Builds form f in this data when it is missing.
  void Bring(Form f);
  void ConvertCStrToCStr(bool to_utf8);
  void ConvertWideToCStr(bool to_utf8);
  void ConvertCStrToWide(bool from_utf8);
};

// Grants the library's own code access to a VString's forms.
struct VStringAccess {
  static VStringData& Data(const VString& s) { return *s.data; }
};

}  // namespace VeskarLib

#endif  // VESKARLIB_VSTRINGDATA_H
