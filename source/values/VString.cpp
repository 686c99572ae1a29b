// VString.cpp: the string value and its text forms. Conversions go through the core's transcoders;
// every converted text is copied into a form of our own at once and given back to the core.
#include <cstring>
#include <memory>
#include <new>

#include "internal/CallLayer.h"
#include "VStringData.h"
#include "internal/CoreMemory.h"
#include "internal/ThreadFreeList.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VeskarAPI.h"

namespace VeskarLib {

namespace {

const char* const kFile = "VString.cpp";

// Gives a text that a core transcoder answered back to the core.
void FreeCoreText(void* text, int line) { internal::FreeCoreText(nullptr, text, kFile, line); }

// Builds a VStringData, reporting a failed allocation as the library's out-of-memory exception.
template <class... Args>
VStringData* NewData(Args&&... args) {
  try {
    return new VStringData(std::forward<Args>(args)...);
  } catch (const std::bad_alloc&) {
    VException::Throw("new", "Out of memory", 2);
  }
}

}  // namespace

// ---- VStringData ----

std::string* VStringData::NewText(const char* text, size_t n) {
  if (utf8 != &own_ && local8bit != &own_) {
    own_.assign(text, n);
    return &own_;
  }
  return new std::string(text, n);
}

VStringData::VStringData(const char* text, bool is_utf8) {
  if (!text) text = "";
  (is_utf8 ? utf8 : local8bit) = NewText(text, std::strlen(text));
}

VStringData::VStringData(const std::string& text, bool is_utf8) {
  (is_utf8 ? utf8 : local8bit) = NewText(text.data(), text.size());
}

VStringData::VStringData(const VStringData& other) {
  // Separate copies of each form, also when the other's 8-bit forms share one object. The UTF-8
  // form (else the local one) is copied into own_ last: when a copy fails, the guards free the
  // others.
  std::unique_ptr<std::string> l(other.utf8 && other.local8bit ? new std::string(*other.local8bit) : nullptr);
  std::unique_ptr<std::wstring> w(other.wide ? new std::wstring(*other.wide) : nullptr);
  std::unique_ptr<std::u16string> h(other.utf16 ? new std::u16string(*other.utf16) : nullptr);
  if (other.utf8) {
    own_ = *other.utf8;
    utf8 = &own_;
    local8bit = l.release();
  } else if (other.local8bit) {
    own_ = *other.local8bit;
    local8bit = &own_;
  }
  wide = w.release();
  utf16 = h.release();
  codeset_ = other.codeset_;
}

VStringData& VStringData::operator=(const VStringData& other) {
  if (this != &other) {
    VStringData copy(other);  // built whole before anything of ours is released
    Swap(copy);
  }
  return *this;
}

VStringData::~VStringData() { ReleaseForms(); }

void VStringData::Swap(VStringData& other) noexcept {
  std::swap(wide, other.wide);
  std::swap(utf8, other.utf8);
  std::swap(local8bit, other.local8bit);
  std::swap(utf16, other.utf16);
  std::swap(codeset_, other.codeset_);
  // The own texts change places with the forms: a form that lay in the other's own text lies in
  // ours now, and the other way round.
  own_.swap(other.own_);
  const auto moved = [](std::string*& form, std::string* from, std::string* to) {
    if (form == from) form = to;
  };
  moved(utf8, &other.own_, &own_);
  moved(local8bit, &other.own_, &own_);
  moved(other.utf8, &own_, &other.own_);
  moved(other.local8bit, &own_, &other.own_);
}

bool VStringData::IsEmpty() const {
  if (utf8) return utf8->empty();
  if (local8bit) return local8bit->empty();
  return !wide || wide->empty();
}

void VStringData::Assign(const char* text, size_t n, bool is_utf8) {
  std::string*& form = is_utf8 ? utf8 : local8bit;
  if (form && utf8 != local8bit) {
    form->assign(text, n);  // first: a failure leaves every form as it was
  } else {
    std::string* fresh = NewText(text, n);
    is_utf8 ? ReleaseUtf8() : ReleaseLocal8bit();  // a text the two forms share stays with the other
    form = fresh;
  }
  is_utf8 ? ReleaseLocal8bit() : ReleaseUtf8();
  ReleaseWide();
}

void VStringData::Clear() {
  if (utf8) utf8->clear();
  if (local8bit) local8bit->clear();
  if (wide) wide->clear();
  if (utf16) utf16->clear();
}

const std::string& VStringData::Utf8() {
  if (!utf8) {
    if (wide)
      ConvertWideToCStr(true);
    else
      ConvertCStrToCStr(true);
  }
  return *utf8;
}

const std::string& VStringData::Local8bit() {
  if (local8bit && (utf8 || wide) && codeset_ != VGetLocal8bitCodesetRaw()) ReleaseLocal8bit();
  if (!local8bit) {
    if (wide)
      ConvertWideToCStr(false);
    else
      ConvertCStrToCStr(false);
  }
  return *local8bit;
}

const std::wstring& VStringData::Wide() {
  if (!wide) ConvertCStrToWide(utf8 != nullptr);
  return *wide;
}

const std::u16string& VStringData::Utf16() {
  if (!utf16) {
    const std::wstring& w = Wide();
    std::u16string out;
    out.reserve(w.size());
    for (wchar_t wc : w) {
      char32_t c = static_cast<char32_t>(wc);
      if (c >= 0x10000 && c <= 0x10FFFF) {
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
      } else if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        out.push_back(u'\uFFFD');  // not a Unicode scalar value
      } else {
        out.push_back(static_cast<char16_t>(c));
      }
    }
    utf16 = new std::u16string(std::move(out));
  }
  return *utf16;
}

const std::string& VStringData::Interface() {
  return IsVlibInterfaceStringEncodingUtf8() ? Utf8() : Local8bit();
}

void VStringData::ConvertCStrToCStr(bool to_utf8) {
  std::string*& source = to_utf8 ? local8bit : utf8;
  std::string*& target = to_utf8 ? utf8 : local8bit;
  const int codeset = VGetLocal8bitCodesetRaw();
  char* text = nullptr;
  int32_t count = 0;
  int changed = 0;
  unsigned code = to_utf8 ? VTranscodeCodesetToUtf8(nullptr, 4, codeset, &text, source->c_str(), &count, &changed)
                          : VTranscodeUtf8ToCodeset(nullptr, 4, codeset, &text, source->c_str(), &count, &changed);
  if (code != V_MSG_OK && text) FreeCoreText(text, __LINE__);
  ThrowIfRefused("VeskarLib::VStringData::ConvertCStrToCStr", code);
  if (!changed) {
    if (text) FreeCoreText(text, __LINE__);
    target = source;  // the two encodings agree: both forms share one text
    codeset_ = codeset;
    return;
  }
  std::unique_ptr<char, void (*)(char*)> guard(text, [](char* t) { FreeCoreText(t, __LINE__); });
  target = new std::string(text);
  codeset_ = codeset;
}

void VStringData::ConvertWideToCStr(bool to_utf8) {
  std::string*& target = to_utf8 ? utf8 : local8bit;
  const int codeset = to_utf8 ? codeset_ : VGetLocal8bitCodesetRaw();
  char* text = nullptr;
  int32_t count = 0;
  int changed = 0;
  unsigned code = to_utf8 ? VTranscodeWstrToUtf8(nullptr, 4, &text, wide->c_str(), &count, &changed)
                          : VTranscodeWstrToLocal8bit(nullptr, 4, &text, wide->c_str(), &count, &changed);
  std::unique_ptr<char, void (*)(char*)> guard(text, [](char* t) {
    if (t) FreeCoreText(t, __LINE__);
  });
  ThrowIfRefused("VeskarLib::VStringData::ConvertWideToCStr", code);
  if (!changed || !text)
    VException::Throw("VeskarLib::VStringData::ConvertWideToCStr", "error during transcoding", 2);
  target = new std::string(text);
  codeset_ = codeset;
}

void VStringData::ConvertCStrToWide(bool from_utf8) {
  const std::string* source = from_utf8 ? utf8 : local8bit;
  const int codeset = from_utf8 ? codeset_ : VGetLocal8bitCodesetRaw();
  wchar_t* text = nullptr;
  int32_t count = 0;
  int changed = 0;
  unsigned code = from_utf8 ? VTranscodeUtf8ToWstr(nullptr, 4, &text, source->c_str(), &count, &changed)
                            : VTranscodeLocal8bitToWstr(nullptr, 4, &text, source->c_str(), &count, &changed);
  std::unique_ptr<wchar_t, void (*)(wchar_t*)> guard(text, [](wchar_t* t) {
    if (t) FreeCoreText(t, __LINE__);
  });
  ThrowIfRefused("VeskarLib::VStringData::ConvertCStrToWide", code);
  if (!changed || !text)
    VException::Throw("VeskarLib::VStringData::ConvertCStrToWide", "error during transcoding", 2);
  wide = new std::wstring(text);
  codeset_ = codeset;
}

// ---- the per-thread cache of string data ----

// The data of strings that ended on this thread, kept for its next strings with their own text's
// storage (internal/ThreadFreeList.h), linked through next_free_.
struct StringDataList {
  using Item = VStringData;
  static constexpr int kMost = 16;
  static VStringData*& Next(VStringData* d) noexcept { return d->next_free_; }
  static void Free(VStringData* d) noexcept { delete d; }
};

namespace {

// The largest own text whose storage a kept object keeps.
constexpr size_t kKeptCapacityMost = 4096;
thread_local internal::ThreadFreeList<StringDataList> t_string_data __attribute__((tls_model("initial-exec"))) = {
    nullptr, 0, false, false};

}  // namespace

VStringData* VStringData::Take() {
  if (VStringData* d = t_string_data.Take()) {
    d->next_free_ = nullptr;
    d->own_.clear();
    d->utf8 = &d->own_;
    return d;
  }
  return new VStringData("", true);
}

void VStringData::Give(VStringData* data) noexcept {
  data->ReleaseForms();
  if (data->own_.capacity() > kKeptCapacityMost) std::string().swap(data->own_);
  if (!t_string_data.Keep(data)) delete data;
}

// ---- VString ----

VString::VString() : data(nullptr) {
  try {
    data = VStringData::Take();
  } catch (const std::bad_alloc&) {
    VException::Throw("new", "Out of memory", 2);
  }
}

VString::VString(const char* text) : VString() {
  // Delegated: once the default constructor is done, the destructor frees the data if this throws.
  if (!text) text = "";
  try {
    data->Assign(text, std::strlen(text), IsVlibInterfaceStringEncodingUtf8());
  } catch (const std::bad_alloc&) {
    VException::Throw("new", "Out of memory", 2);
  }
}

VString::VString(const wchar_t* text) : data(nullptr) {
  try {
    std::unique_ptr<VStringData> d(new VStringData());
    d->wide = new std::wstring(text ? text : L"");
    data = d.release();
  } catch (const std::bad_alloc&) {
    VException::Throw("new", "Out of memory", 2);
  }
}

VString::VString(const VString& other) : data(NewData(*other.data)) {}

VString::VString(const VStringData& d) : data(NewData(d)) {}

VString::~VString() { VStringData::Give(data); }

VString& VString::operator=(const VString& other) {
  if (data != other.data) *data = *other.data;  // copy-and-swap: a failed copy leaves us whole
  return *this;
}

VString VString::FromLocal8bit(const char* text) {
  VStringData temp(text, false);
  return VString(temp);
}

VString VString::FromUtf8(const char* text) {
  VStringData temp(text, true);
  return VString(temp);
}

const char* VString::TextA() const { return data->Interface().c_str(); }
uint64_t VString::LengthA() const { return data->Interface().size(); }
const char* VString::ToUtf8() const { return data->Utf8().c_str(); }
const char* VString::ToLocal8bit() const { return data->Local8bit().c_str(); }
const wchar_t* VString::TextW() const { return data->Wide().c_str(); }
uint64_t VString::LengthW() const { return data->Wide().size(); }
const unsigned short* VString::TextUS() const {
  static_assert(sizeof(char16_t) == sizeof(unsigned short), "UTF-16 unit is 16 bits");
  return reinterpret_cast<const unsigned short*>(data->Utf16().c_str());
}
bool VString::IsEmpty() const { return data->IsEmpty(); }
void VString::Clear() { data->Clear(); }

}  // namespace VeskarLib
