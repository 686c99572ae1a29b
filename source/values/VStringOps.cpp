// VStringOps.cpp: comparison and concatenation of strings. Both operands are brought to one common
// form (UTF-8, else wide, else local 8-bit of the code set both were made in, else UTF-8) and
// compared or joined unit by unit in that form; an appended string keeps only the form it was
// extended in.
#include <memory>
#include <new>
#include <string>

#include "internal/VStringData.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VTuple.h"
#include "VeskarLib/VeskarAPI.h"

namespace VeskarLib {

// ---- VStringData ----

VStringData::Form VStringData::CommonForm(const VStringData& other, int* codeset) const {
  *codeset = 0;
  if (HeldUtf8() || other.HeldUtf8()) return Form::kUtf8;
  if (HeldWide() || other.HeldWide()) return Form::kWide;
  // Local text of one code set is compared in that code set, as it stands. Any other pair goes
  // through UTF-8, which holds every character: the code set current now may hold none of them.
  if (source_ == Form::kLocal8bit && other.source_ == Form::kLocal8bit && source_codeset_ == other.source_codeset_) {
    *codeset = source_codeset_;
    return Form::kLocal8bit;
  }
  return Form::kUtf8;
}

void VStringData::Bring(Form f, int codeset) const {
  if (f == Form::kUtf8)
    Utf8();
  else if (f == Form::kWide)
    Wide();
  else
    LocalIn(codeset);
}

void VStringData::Keep(Form f, int codeset) {
  if (f == Form::kWide) {
    std::wstring* w = wide_.load(std::memory_order_relaxed);
    wide_.store(nullptr, std::memory_order_relaxed);
    ReleaseForms();
    wide_.store(w, std::memory_order_relaxed);
    source_ = Form::kWide;
    return;
  }
  const std::string& text = f == Form::kUtf8 ? Utf8() : LocalIn(codeset);
  if (&text != &own_) own_ = text;  // first: a failure leaves every form as it was
  ReleaseForms();
  source_ = f;
  if (f == Form::kUtf8)
    utf8_.store(&own_, std::memory_order_relaxed);
  else
    source_codeset_ = codeset;
}

bool VStringData::IsEqual(const VStringData& other) const {
  int codeset = 0;
  const Form f = CommonForm(other, &codeset);
  // Both forms are built before they are compared.
  if (f == Form::kUtf8) return Utf8() == other.Utf8();
  if (f == Form::kWide) return Wide() == other.Wide();
  return LocalIn(codeset) == other.LocalIn(codeset);
}

void VStringData::Append(VStringData& other) {
  int codeset = 0;
  const Form f = CommonForm(other, &codeset);
  Bring(f, codeset);
  other.Bring(f, codeset);
  if (f == Form::kWide) {
    // A string appended to itself: its text is read before it changes.
    const std::wstring piece(other.Wide());
    Keep(f, codeset);
    wide_.load(std::memory_order_relaxed)->append(piece);
    return;
  }
  const std::string piece(f == Form::kUtf8 ? other.Utf8() : other.LocalIn(codeset));
  Keep(f, codeset);
  own_.append(piece);
}

void VStringData::Append(const char* text) {
  // The text may lie inside one of our own forms, which the steps below change or release.
  const std::string piece(text ? text : "");
  const bool utf8 = IsVlibInterfaceStringEncodingUtf8();
  const int codeset = utf8 ? 0 : LocalCodeset();
  Keep(utf8 ? Form::kUtf8 : Form::kLocal8bit, codeset);
  own_.append(piece);
}

void VStringData::Append(const wchar_t* text) {
  const std::wstring piece(text ? text : L"");
  Wide();
  Keep(Form::kWide, 0);
  wide_.load(std::memory_order_relaxed)->append(piece);
}

VStringData* VStringData::Concat(const VStringData& other) const {
  int codeset = 0;
  const Form f = CommonForm(other, &codeset);
  if (f == Form::kWide) return new VStringData(Wide() + other.Wide());
  if (f == Form::kUtf8) return new VStringData(Utf8() + other.Utf8(), true);
  auto* joined = new VStringData(LocalIn(codeset) + other.LocalIn(codeset), false);
  joined->source_codeset_ = codeset;  // the code set both texts were brought to
  return joined;
}

// ---- VString ----

bool VString::operator==(const VString& other) const { return data->IsEqual(*other.data); }
bool VString::operator!=(const VString& other) const { return !(*this == other); }

bool VString::operator==(const char* text) const {
  VStringData temp(text, IsVlibInterfaceStringEncodingUtf8());
  return data->IsEqual(temp);
}
bool VString::operator!=(const char* text) const { return !(*this == text); }

bool VString::operator==(const wchar_t* text) const {
  VStringData temp(std::wstring(text ? text : L""));
  return data->IsEqual(temp);
}
bool VString::operator!=(const wchar_t* text) const { return !(*this == text); }

VString& VString::operator+=(const VString& other) {
  data->Append(*other.data);
  return *this;
}

VString& VString::operator+=(const char* text) {
  data->Append(text);
  return *this;
}

VString& VString::operator+=(const wchar_t* text) {
  data->Append(text);
  return *this;
}

VString VString::operator+(const VString& other) {
  std::unique_ptr<VStringData> joined(data->Concat(*other.data));
  return VString(*joined);
}

VTuple VString::operator+(const VTuple& tuple) { return VTuple(*this).TupleAdd(tuple); }

VTuple VString::operator+(const VTupleElement& element) { return VTuple(*this).TupleAdd(VTuple(element)); }

}  // namespace VeskarLib
