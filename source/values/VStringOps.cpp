// VStringOps.cpp: comparison and concatenation of strings. Both operands are brought to one common
// form (UTF-8, else wide, else local 8-bit) and compared or joined unit by unit in that form; an
// appended string keeps only the form it was extended in.
#include <memory>
#include <new>
#include <string>

#include "VStringData.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VTuple.h"
#include "VeskarLib/VeskarAPI.h"

namespace VeskarLib {

// ---- VStringData ----

void VStringData::DeleteWide() noexcept {
  delete wide;
  wide = nullptr;
  delete utf16;
  utf16 = nullptr;
}

VStringData::Form VStringData::CommonForm(const VStringData& other) const {
  if (utf8 || other.utf8) return Form::kUtf8;
  if (wide || other.wide) return Form::kWide;
  return Form::kLocal8bit;
}

void VStringData::Bring(Form f) {
  if (f == Form::kUtf8)
    Utf8();
  else if (f == Form::kWide)
    Wide();
  else
    Local8bit();
}

bool VStringData::IsEqual(VStringData& other) {
  Form f = CommonForm(other);
  Bring(f);
  other.Bring(f);
  if (f == Form::kUtf8) return *utf8 == *other.utf8;
  if (f == Form::kWide) return *wide == *other.wide;
  return *local8bit == *other.local8bit;
}

void VStringData::Append(VStringData& other) {
  Form f = CommonForm(other);
  Bring(f);
  other.Bring(f);
  // Appending a string to itself doubles it: std::string and std::wstring append their own text safely.
  if (f == Form::kUtf8) {
    utf8->append(*other.utf8);
    ReleaseWide();
    ReleaseLocal8bit();
  } else if (f == Form::kWide) {
    wide->append(*other.wide);
    delete utf16;  // derived from the old wide text
    utf16 = nullptr;
    ReleaseLocal8bit();
  } else {
    local8bit->append(*other.local8bit);
  }
}

void VStringData::Append(const char* text) {
  // The text may lie inside one of our own forms, which the steps below change or release.
  const std::string piece(text ? text : "");
  if (IsVlibInterfaceStringEncodingUtf8()) {
    Utf8();
    utf8->append(piece);
    ReleaseLocal8bit();
  } else {
    Local8bit();
    local8bit->append(piece);
    ReleaseUtf8();
  }
  ReleaseWide();
}

void VStringData::Append(const wchar_t* text) {
  const std::wstring piece(text ? text : L"");
  Wide();
  wide->append(piece);
  delete utf16;
  utf16 = nullptr;
  ReleaseUtf8();
  ReleaseLocal8bit();
}

VStringData* VStringData::Concat(VStringData& other) {
  Form f = CommonForm(other);
  Bring(f);
  other.Bring(f);
  if (f == Form::kWide) {
    std::unique_ptr<VStringData> joined(new VStringData());
    joined->wide = new std::wstring(*wide + *other.wide);
    return joined.release();
  }
  const bool is_utf8 = f == Form::kUtf8;
  const std::string& left = is_utf8 ? *utf8 : *local8bit;
  const std::string& right = is_utf8 ? *other.utf8 : *other.local8bit;
  return new VStringData(left + right, is_utf8);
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
  VStringData temp;
  temp.wide = new std::wstring(text ? text : L"");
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
