// VString.cpp: the string value and its text forms. Conversions go through the core's transcoders;
// every converted text is copied into a form of our own at once and given back to the core.
#include <cstring>
#include <memory>
#include <new>

#include "internal/CallLayer.h"
#include "internal/CoreMemory.h"
#include "internal/OutOfMemory.h"
#include "internal/ThreadFreeList.h"
#include "internal/VStringData.h"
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
    internal::OutOfMemory();
  }
}

// Publishes a form this thread built into an empty slot, or takes the one another thread published
// first and frees ours.
template <class T>
const T& Publish(std::atomic<T*>& slot, std::unique_ptr<T> fresh) {
  T* held = nullptr;
  if (slot.compare_exchange_strong(held, fresh.get(), std::memory_order_acq_rel, std::memory_order_acquire))
    return *fresh.release();
  return *held;
}

}  // namespace

// ---- VStringData ----

VStringData::VStringData(const char* text, bool is_utf8) : VStringData(std::string(text ? text : ""), is_utf8) {}

VStringData::VStringData(const std::string& text, bool is_utf8) : own_(text) {
  if (!is_utf8) {
    source_ = Form::kLocal8bit;
    source_codeset_ = LocalCodeset();
    utf8_.store(nullptr, std::memory_order_relaxed);
  }
}

VStringData::VStringData(const std::wstring& text) : source_(Form::kWide) {
  utf8_.store(nullptr, std::memory_order_relaxed);
  wide_.store(new std::wstring(text), std::memory_order_relaxed);
}

VStringData::VStringData(const VStringData& other)
    : own_(other.own_), source_(other.source_), source_codeset_(other.source_codeset_) {
  // Every form the other holds, each a copy of its own; a form that lies in the other's own text
  // (or is the other's UTF-8 form) lies in ours (is ours). When a copy fails, the copies made are
  // released.
  utf8_.store(nullptr, std::memory_order_relaxed);
  try {
    // The local forms are read before the UTF-8 form: a local form that lies in the other's UTF-8
    // form is linked after that form is published, so whatever the other's readers build meanwhile,
    // every local form seen here finds the UTF-8 form it lies in.
    const LocalForm* const newest = other.local_.load(std::memory_order_acquire);
    const std::string* u = other.HeldUtf8();
    if (u) utf8_.store(u == &other.own_ ? &own_ : new std::string(*u), std::memory_order_relaxed);
    if (const std::wstring* w = other.HeldWide()) wide_.store(new std::wstring(*w), std::memory_order_relaxed);
    if (const std::u16string* h = other.utf16_.load(std::memory_order_acquire))
      utf16_.store(new std::u16string(*h), std::memory_order_relaxed);
    LocalForm* last = nullptr;  // linked in the other's order, newest first
    for (const LocalForm* f = newest; f; f = f->older) {
      auto* copy = new LocalForm{f->codeset, nullptr, nullptr, f->store};
      copy->text = f->text == &other.own_ ? &own_ : f->text == u ? utf8_.load(std::memory_order_relaxed) : &copy->store;
      if (last)
        last->older = copy;
      else
        local_.store(copy, std::memory_order_relaxed);
      last = copy;
    }
  } catch (...) {
    ReleaseForms();
    throw;
  }
}

VStringData& VStringData::operator=(const VStringData& other) {
  if (this != &other) {
    VStringData copy(other);  // built whole before anything of ours is released
    Swap(copy);
  }
  return *this;
}

VStringData::~VStringData() { ReleaseForms(); }

void VStringData::ReleaseBuiltForms() noexcept {
  std::string* u = utf8_.load(std::memory_order_relaxed);
  if (u != &own_) delete u;
  utf8_.store(nullptr, std::memory_order_relaxed);
  if (std::wstring* w = wide_.load(std::memory_order_relaxed)) {
    delete w;
    wide_.store(nullptr, std::memory_order_relaxed);
  }
  if (std::u16string* h = utf16_.load(std::memory_order_relaxed)) {
    delete h;
    utf16_.store(nullptr, std::memory_order_relaxed);
  }
  for (LocalForm* f = local_.load(std::memory_order_relaxed); f;) {
    LocalForm* older = f->older;
    delete f;
    f = older;
  }
  local_.store(nullptr, std::memory_order_relaxed);
}

void VStringData::MoveOwnText(const VStringData& from, const VStringData& to) noexcept {
  std::string* const old_text = const_cast<std::string*>(&from.own_);
  std::string* const new_text = const_cast<std::string*>(&to.own_);
  if (utf8_.load(std::memory_order_relaxed) == old_text) utf8_.store(new_text, std::memory_order_relaxed);
  for (LocalForm* f = local_.load(std::memory_order_relaxed); f; f = f->older)
    if (f->text == old_text) f->text = new_text;
}

void VStringData::Swap(VStringData& other) noexcept {
  const auto swap_slot = [](auto& a, auto& b) {
    auto held = a.load(std::memory_order_relaxed);
    a.store(b.load(std::memory_order_relaxed), std::memory_order_relaxed);
    b.store(held, std::memory_order_relaxed);
  };
  swap_slot(utf8_, other.utf8_);
  swap_slot(wide_, other.wide_);
  swap_slot(utf16_, other.utf16_);
  swap_slot(local_, other.local_);
  std::swap(source_, other.source_);
  std::swap(source_codeset_, other.source_codeset_);
  // The own texts change places with the forms: a form that lay in the other's own text lies in
  // ours now, and the other way round.
  own_.swap(other.own_);
  MoveOwnText(other, *this);
  other.MoveOwnText(*this, other);
}

void VStringData::Assign(const char* text, size_t n, bool is_utf8) {
  own_.assign(text, n);  // first: a failure leaves every form as it was
  ReleaseForms();
  source_ = is_utf8 ? Form::kUtf8 : Form::kLocal8bit;
  if (is_utf8)
    utf8_.store(&own_, std::memory_order_relaxed);
  else
    source_codeset_ = LocalCodeset();
}

void VStringData::Clear() {
  own_.clear();
  std::string* u = utf8_.load(std::memory_order_relaxed);
  if (u) u->clear();
  if (std::wstring* w = wide_.load(std::memory_order_relaxed)) w->clear();
  if (std::u16string* h = utf16_.load(std::memory_order_relaxed)) h->clear();
  for (LocalForm* f = local_.load(std::memory_order_relaxed); f; f = f->older) f->store.clear();
}

const std::string& VStringData::BuildUtf8() const {
  if (source_ == Form::kWide) return Publish(utf8_, std::unique_ptr<std::string>(ConvertWideToCStr(true)));
  // Local text, read in the code set it was made under.
  bool same = false;
  std::unique_ptr<std::string> fresh(ConvertCStrToCStr(own_, true, source_codeset_, &same));
  if (!same) return Publish(utf8_, std::move(fresh));
  std::string* held = nullptr;  // the two encodings agree: the UTF-8 form is the own text
  utf8_.compare_exchange_strong(held, const_cast<std::string*>(&own_), std::memory_order_acq_rel,
                                std::memory_order_acquire);
  return own_;
}

const std::string& VStringData::Local8bit() const { return LocalIn(LocalCodeset()); }

const std::string& VStringData::LocalIn(int codeset) const {
  if (const std::string* held = HeldLocal(codeset)) return *held;
  std::unique_ptr<LocalForm> fresh(new LocalForm{codeset, nullptr, nullptr, {}});
  if (source_ == Form::kWide) {
    // Through UTF-8 into the code set asked for: the core's wide-to-local conversion reads the code
    // set current when it runs, which another thread may have changed since codeset was read.
    std::unique_ptr<std::string> utf8(ConvertWideToCStr(true));
    bool same = false;
    std::unique_ptr<std::string> text(
        ConvertCStrToCStr(*utf8, false, codeset, &same, "VeskarLib::VStringData::ConvertWideToCStr"));
    fresh->store.swap(same ? *utf8 : *text);
    fresh->text = &fresh->store;
  } else {
    // From the UTF-8 form: local text of another code set is read in its own code set first.
    const std::string& u = Utf8();
    bool same = false;
    std::unique_ptr<std::string> text(ConvertCStrToCStr(u, false, codeset, &same));
    if (same) {
      fresh->text = &u;  // the two encodings agree: the local form is the UTF-8 form
    } else {
      fresh->store.swap(*text);
      fresh->text = &fresh->store;
    }
  }
  LocalForm* newest = local_.load(std::memory_order_acquire);
  for (;;) {
    fresh->older = newest;
    if (local_.compare_exchange_weak(newest, fresh.get(), std::memory_order_acq_rel, std::memory_order_acquire))
      return *fresh.release()->text;
    // Another thread linked forms meanwhile; one of them may be this code set's.
    for (const LocalForm* f = newest; f != fresh->older; f = f->older)
      if (f->codeset == codeset) return *f->text;
  }
}

const std::wstring& VStringData::Wide() const {
  if (const std::wstring* w = wide_.load(std::memory_order_acquire)) return *w;
  // Local text is read in the code set it was made under, through UTF-8 (the UTF-8 form where it
  // is held already): the core's local-to-wide conversion reads the code set current when it runs,
  // which another thread may change at any moment.
  if (source_ == Form::kLocal8bit && !HeldUtf8()) {
    bool same = false;
    std::unique_ptr<std::string> utf8(
        ConvertCStrToCStr(own_, true, source_codeset_, &same, "VeskarLib::VStringData::ConvertCStrToWide"));
    return Publish(wide_, std::unique_ptr<std::wstring>(ConvertCStrToWide(same ? own_ : *utf8, true)));
  }
  return Publish(wide_, std::unique_ptr<std::wstring>(ConvertCStrToWide(Utf8(), true)));
}

const std::u16string& VStringData::Utf16() const {
  if (const std::u16string* h = utf16_.load(std::memory_order_acquire)) return *h;
  const std::wstring& w = Wide();
  std::unique_ptr<std::u16string> out(new std::u16string());
  out->reserve(w.size());
  for (wchar_t wc : w) {
    char32_t c = static_cast<char32_t>(wc);
    if (c >= 0x10000 && c <= 0x10FFFF) {
      c -= 0x10000;
      out->push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out->push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out->push_back(u'\uFFFD');  // not a Unicode scalar value
    } else {
      out->push_back(static_cast<char16_t>(c));
    }
  }
  return Publish(utf16_, std::move(out));
}

const std::string& VStringData::Interface() const {
  return IsVlibInterfaceStringEncodingUtf8() ? Utf8() : Local8bit();
}

std::string* VStringData::ConvertCStrToCStr(const std::string& source, bool to_utf8, int codeset, bool* same,
                                            const char* name) const {
  char* text = nullptr;
  int32_t count = 0;
  bool changed = false;
  unsigned code = to_utf8 ? VTranscodeCodesetToUtf8(nullptr, 4, codeset, &text, source.c_str(), &count, &changed)
                          : VTranscodeUtf8ToCodeset(nullptr, 4, codeset, &text, source.c_str(), &count, &changed);
  std::unique_ptr<char, void (*)(char*)> guard(text, [](char* t) { FreeCoreText(t, __LINE__); });
  ThrowIfRefused(name, code);
  *same = !changed;
  return changed ? new std::string(text) : nullptr;
}

std::string* VStringData::ConvertWideToCStr(bool to_utf8) const {
  const std::wstring& source = *wide_.load(std::memory_order_acquire);
  char* text = nullptr;
  int32_t count = 0;
  bool changed = false;
  unsigned code = to_utf8 ? VTranscodeWstrToUtf8(nullptr, 4, &text, source.c_str(), &count, &changed)
                          : VTranscodeWstrToLocal8bit(nullptr, 4, &text, source.c_str(), &count, &changed);
  std::unique_ptr<char, void (*)(char*)> guard(text, [](char* t) { FreeCoreText(t, __LINE__); });
  ThrowIfRefused("VeskarLib::VStringData::ConvertWideToCStr", code);
  if (!changed || !text)
    VException::Throw("VeskarLib::VStringData::ConvertWideToCStr", "error during transcoding", 2);
  return new std::string(text);
}

std::wstring* VStringData::ConvertCStrToWide(const std::string& source, bool from_utf8) const {
  wchar_t* text = nullptr;
  int32_t count = 0;
  bool changed = false;
  unsigned code = from_utf8 ? VTranscodeUtf8ToWstr(nullptr, 4, &text, source.c_str(), &count, &changed)
                            : VTranscodeLocal8bitToWstr(nullptr, 4, &text, source.c_str(), &count, &changed);
  std::unique_ptr<wchar_t, void (*)(wchar_t*)> guard(text, [](wchar_t* t) { FreeCoreText(t, __LINE__); });
  ThrowIfRefused("VeskarLib::VStringData::ConvertCStrToWide", code);
  if (!changed || !text)
    VException::Throw("VeskarLib::VStringData::ConvertCStrToWide", "error during transcoding", 2);
  return new std::wstring(text);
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
    d->source_ = Form::kUtf8;
    d->utf8_.store(&d->own_, std::memory_order_relaxed);
    return d;
  }
  return new VStringData();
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
    internal::OutOfMemory();
  }
}

VString::VString(const char* text) : VString() {
  // Delegated: once the default constructor is done, the destructor frees the data if this throws.
  if (!text) text = "";
  try {
    data->Assign(text, std::strlen(text), IsVlibInterfaceStringEncodingUtf8());
  } catch (const std::bad_alloc&) {
    internal::OutOfMemory();
  }
}

VString::VString(const wchar_t* text) : data(NewData(std::wstring(text ? text : L""))) {}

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
