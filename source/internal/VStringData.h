// VStringData.h: the text forms behind one VString (internal). A string holds the text it was made
// from, its source (UTF-8 or local 8-bit text in the data's own text own_, or wide text), and
// builds every other form from it through the core's transcoders on first request. Local 8-bit
// text is made under one code set, which the data records: the characters stay those of that code
// set whatever the locale does later, and the local form is built again for each other code set
// that is current when it is asked for.
//
// Reading is safe from several threads at once: a built form is published with one
// compare-and-exchange (a thread that lost the race frees its own and takes the winner's) and stays
// unchanged until the string changes or ends, so a reader's reference never dangles; no lock is
// taken. Changing a string while another thread reads it is the caller's fault, as with the
// standard library's strings.
#ifndef VESKARLIB_INTERNAL_VSTRINGDATA_H
#define VESKARLIB_INTERNAL_VSTRINGDATA_H

#include <atomic>
#include <string>

#include "VeskarLib/VString.h"
#include "veskarcore/veskarcore.h"

namespace VeskarLib {

class VStringData {
 public:
  // An empty UTF-8 text.
  VStringData() = default;
  // Local 8-bit text (isUtf8 false) is read in the code set current now.
  VStringData(const char* text, bool isUtf8);
  VStringData(const std::string& text, bool isUtf8);
  explicit VStringData(const std::wstring& text);
  VStringData(const VStringData& other);
  VStringData& operator=(const VStringData& other);
  ~VStringData();

  // Each answers its form, building it first when missing; the reference stays valid until the
  // string changes or ends. Local8bit answers the text in the local code set current now.
  const std::string& Utf8() const {
    if (const std::string* u = utf8_.load(std::memory_order_acquire)) return *u;
    return BuildUtf8();
  }
  const std::string& Local8bit() const;
  const std::wstring& Wide() const;
  const std::u16string& Utf16() const;
  // The form TextA() answers under the current interface encoding.
  const std::string& Interface() const;

  // The forms held now, each null when not built yet; the local one is that of the current code set.
  const std::string* HeldUtf8() const { return utf8_.load(std::memory_order_acquire); }
  const std::string* HeldLocal8bit() const { return HeldLocal(LocalCodeset()); }
  const std::wstring* HeldWide() const { return wide_.load(std::memory_order_acquire); }

  bool IsEmpty() const { return source_ == Form::kWide ? wide_.load(std::memory_order_relaxed)->empty() : own_.empty(); }
  // Empties every present form in place.
  void Clear();
  // Holds n bytes of text (UTF-8, or local 8-bit in the current code set) as its only form, in the
  // data's own text, reusing its storage. Throws std::bad_alloc, and then holds what it held before.
  void Assign(const char* text, size_t n, bool is_utf8);
  void Swap(VStringData& other) noexcept;

  // Comparison and joining work on one form that both operands hold: UTF-8 when either holds it,
  // else wide when either holds it, else local 8-bit when both are local text of one code set (in
  // that code set), else UTF-8. The form is built where it is missing and
  // stays there; a failed conversion ends the operation before anything is compared or changed.
  bool IsEqual(const VStringData& other) const;
  // Appends b's text; afterwards this holds only the common form (which b then holds too).
  void Append(VStringData& b);
  // Appends narrow text in the interface encoding (null reads as empty); afterwards this holds only
  // the interface form.
  void Append(const char* text);
  // Appends wide text (null reads as empty); afterwards this holds only the wide form.
  void Append(const wchar_t* text);
  // A new data object holding this text followed by other's, in the common form only.
  VStringData* Concat(const VStringData& other) const;

  // A data object for a new string, holding an empty UTF-8 text: one that a string of this thread
  // gave back (its own text keeps its storage), else a new one. Throws std::bad_alloc.
  static VStringData* Take();
  // Gives back the data of a string that ends: kept for Take, or deleted.
  static void Give(VStringData* data) noexcept;

 private:
  friend struct StringDataList;
  enum class Form { kUtf8, kWide, kLocal8bit };
  // One local 8-bit form, made for one code set. Forms made for earlier code sets stay linked
  // behind the newest until the string changes or ends: a thread may still read one.
  struct LocalForm {
    int codeset;
    const std::string* text;  // &store, or a text the data holds anyway (own_, the UTF-8 form)
    LocalForm* older;
    std::string store;
  };

  static int LocalCodeset() { return VGetLocal8bitCodesetRaw(); }
  const std::string& LocalIn(int codeset) const;
  // Inline: the tests read which forms a string holds.
  const std::string* HeldLocal(int codeset) const {
    if (source_ == Form::kLocal8bit && source_codeset_ == codeset) return &own_;
    for (const LocalForm* f = local_.load(std::memory_order_acquire); f; f = f->older)
      if (f->codeset == codeset) return f->text;
    return nullptr;
  }
  // The form both are compared or joined in; codeset: the code set of the local one (else 0).
  Form CommonForm(const VStringData& other, int* codeset) const;
  // Builds form f when it is missing (the local one for codeset).
  void Bring(Form f, int codeset) const;
  // Makes form f (built before; the local one for codeset) the only form and the source.
  void Keep(Form f, int codeset);
  const std::string& BuildUtf8() const;
  // Releases every form but own_, which stays as it is. Plain loads and stores: a string is
  // changed or ended by one thread, with no reader beside it. Inline: nearly always only the source
  // form is held, and it lies in own_.
  void ReleaseForms() noexcept {
    const std::string* u = utf8_.load(std::memory_order_relaxed);
    if ((u && u != &own_) || wide_.load(std::memory_order_relaxed) || utf16_.load(std::memory_order_relaxed) ||
        local_.load(std::memory_order_relaxed))
      ReleaseBuiltForms();
    utf8_.store(nullptr, std::memory_order_relaxed);
  }
  void ReleaseBuiltForms() noexcept;
  // Points every form that lies in from's own text at to's instead.
  void MoveOwnText(const VStringData& from, const VStringData& to) noexcept;
  // The conversions; each answers the new form or throws the core's refusal.
  // A refusal is raised under `name`: the conversion a caller asked for, where this is a step of it.
  std::string* ConvertCStrToCStr(const std::string& source, bool to_utf8, int codeset, bool* same,
                                 const char* name = "VeskarLib::VStringData::ConvertCStrToCStr") const;
  std::string* ConvertWideToCStr(bool to_utf8) const;
  std::wstring* ConvertCStrToWide(const std::string& source, bool from_utf8) const;

  VStringData* next_free_ = nullptr;  // link of the thread's list of given-back data
  // The source's 8-bit text (unused while the source is wide), and the code set of local text.
  std::string own_;
  Form source_ = Form::kUtf8;
  int source_codeset_ = 0;
  // The built forms. The UTF-8 form is own_ while the source is UTF-8 (and where local text
  // reads the same in UTF-8), else a text of its own; the UTF-16 view is derived from the wide form.
  mutable std::atomic<std::string*> utf8_{&own_};
  mutable std::atomic<std::wstring*> wide_{nullptr};
  mutable std::atomic<std::u16string*> utf16_{nullptr};
  mutable std::atomic<LocalForm*> local_{nullptr};  // the newest local form first
};

// Grants the library's own code access to a VString's forms.
struct VStringAccess {
  static VStringData& Data(const VString& s) { return *s.data; }
};

}  // namespace VeskarLib

#endif  // VESKARLIB_INTERNAL_VSTRINGDATA_H
