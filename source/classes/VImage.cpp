// VImage.cpp: the hand-written part of the image class: the class-testing and operator-running
// constructors, selection, Clone, inversion, the domain conversion, Width and Height. The operator
// members are generated (class_members_NN.cpp); every call here runs through VCall as they do.
#include "operator_ids.h"
#include "internal/CallLayer.h"
#include "VeskarLib/VImage.h"

#include "VClassCalls.h"
#include "VeskarLib/VRegion.h"
#include "VeskarLib/VSerializedItem.h"
#include "VeskarLib/VTuple.h"
#include "VeskarLib/VeskarAPI.h"

namespace VeskarLib {

namespace {

using classcalls::OutputOf;
using classcalls::RunInto;

// The result of an operator on the image as iconic input 1 whose only output is iconic output 1.
template <class Result>
Result RunOnImage(int index, const VImage& image) {
  return classcalls::RunOn<Result>(index, image);
}

// get_image_size with both outputs loaded; answers output `which`, the other is dropped.
VTuple ImageSize(const VImage& image, int which) { return OutputOf<2>(vop::kGetImageSize, image, which); }

}  // namespace

VImage::VImage() = default;

VImage::VImage(const VImage& other) = default;

VImage& VImage::operator=(const VImage& other) = default;

VImage::~VImage() = default;

VImage::VImage(const VObject& object) : VObject(object) { AssertObjectClass(); }

VImage::VImage(long* key, bool copy) : VObject(key, copy) { AssertObjectClass(); }

void VImage::AssertObjectClass() const { VeskarAPI::AssertObjectClass(key_, "image"); }

VImage::VImage(const VString& type, Vlong width, Vlong height, void* pixels) {
  RunInto(vop::kGenImage1, this, [&](void* p) {
    VeskarAPI::StoreEnc(p, 0, type);
    VeskarAPI::Store(p, 1, width);
    VeskarAPI::Store(p, 2, height);
    VeskarAPI::Store(p, 3, pixels);
  });
}

VImage::VImage(const char* type, Vlong width, Vlong height, void* pixels) {
  RunInto(vop::kGenImage1, this, [&](void* p) {
    VeskarAPI::StoreEnc(p, 0, type);
    VeskarAPI::Store(p, 1, width);
    VeskarAPI::Store(p, 2, height);
    VeskarAPI::Store(p, 3, pixels);
  });
}

VImage::VImage(const wchar_t* type, Vlong width, Vlong height, void* pixels) {
  RunInto(vop::kGenImage1, this, [&](void* p) {
    VeskarAPI::Store(p, 0, type);
    VeskarAPI::Store(p, 1, width);
    VeskarAPI::Store(p, 2, height);
    VeskarAPI::Store(p, 3, pixels);
  });
}

VImage::VImage(const VString& type, Vlong width, Vlong height) {
  RunInto(vop::kGenImageConst, this, [&](void* p) {
    VeskarAPI::StoreEnc(p, 0, type);
    VeskarAPI::Store(p, 1, width);
    VeskarAPI::Store(p, 2, height);
  });
}

VImage::VImage(const char* type, Vlong width, Vlong height) {
  RunInto(vop::kGenImageConst, this, [&](void* p) {
    VeskarAPI::StoreEnc(p, 0, type);
    VeskarAPI::Store(p, 1, width);
    VeskarAPI::Store(p, 2, height);
  });
}

VImage::VImage(const wchar_t* type, Vlong width, Vlong height) {
  RunInto(vop::kGenImageConst, this, [&](void* p) {
    VeskarAPI::Store(p, 0, type);
    VeskarAPI::Store(p, 1, width);
    VeskarAPI::Store(p, 2, height);
  });
}

VImage::VImage(const VTuple& files) {
  RunInto(vop::kReadImage, this, [&](void* p) { VeskarAPI::StoreEnc(p, 0, files); });
}

VImage::VImage(const VString& file) {
  RunInto(vop::kReadImage, this, [&](void* p) { VeskarAPI::StoreEnc(p, 0, file); });
}

VImage::VImage(const char* file) {
  RunInto(vop::kReadImage, this, [&](void* p) { VeskarAPI::StoreEnc(p, 0, file); });
}

VImage::VImage(const wchar_t* file) {
  RunInto(vop::kReadImage, this, [&](void* p) { VeskarAPI::Store(p, 0, file); });
}

const VImage VImage::operator[](Vlong index) const {
  // The core answers the selected key as a reference of its own, which the result adopts; taking a
  // further one would leave a reference nobody releases.
  return VImage(SelectObjectForMember("VeskarLib::VImage::operator[]", key_, index), false);
}

VImage VImage::Clone() const {
  VSerializedItem item;
  {
    VCall c(vop::kSerializeImage);
    void* p = c.proc();
    VeskarAPI::Store(p, 1, *this);
    VeskarAPI::InitOutp(p, 0);
    VeskarAPI::CallProcedure(p);
    VeskarAPI::Load(p, 0, static_cast<VHandle*>(&item));
    c.Finish();
  }
  VImage result;
  VCall c(vop::kDeserializeImage);
  void* p = c.proc();
  VeskarAPI::Store(p, 0, static_cast<const VHandle&>(item));
  VeskarAPI::InitOutp(p, 1);
  VeskarAPI::CallProcedure(p);
  VeskarAPI::Load(p, 1, static_cast<VObjectBase*>(&result));
  c.Finish();
  return result;
}

VImage VImage::operator-() const { return RunOnImage<VImage>(vop::kInvertImage, *this); }

VImage::operator VRegion() const { return RunOnImage<VRegion>(vop::kGetDomain, *this); }

VTuple VImage::Width() const { return ImageSize(*this, 0); }

VTuple VImage::Height() const { return ImageSize(*this, 1); }

}  // namespace VeskarLib
