// VImage.h: the image class. A VImage holds one core object key naming zero or more images; every
// operator member runs one core operator on all of them at once. Copies hold references of their
// own; nothing else is kept in the object.
//
//   VImage img("byte", 16, 8);                 // a constant 16x8 byte image (gen_image_const)
//   VRegion bright = img.Threshold(128.0, 255.0);
//   VTuple w = img.Width();                    // one value per image
//   VImage copy = img.Clone();                 // shares no core object with img
//
// The operator members are generated from registry/members/VImage.tsv; their declarations are
// included below and their definitions are written by the build.
#ifndef VESKARLIB_VIMAGE_H
#define VESKARLIB_VIMAGE_H

#include "VeskarLib/VObject.h"

namespace VeskarLib {

#include "VeskarLib/VClasses.fwd.inc"

class VLIB_API VImage : public VObject {
 public:
  // An empty image (no key); no core call.
  VImage();
  // A new reference to the other's key (none for an empty image); no class test.
  VImage(const VImage& other);
  VImage& operator=(const VImage& other);
  // Releases this object's reference to its key.
  ~VImage();

  // A new reference to any iconic object's key, then the class test against "image": a key whose
  // first object is of another class throws VException "AssertObjectClass" and is released.
  VImage(const VObject& object);
  // The key with a new reference (copy true) or adopted (false), then the same test; a key that
  // fails it is released, an adopted one too.
  VImage(long* key, bool copy);

  // gen_image1: an image of the pixel type `type`, width x height, from the pixels at `pixels`
  // (passed to the core as an integer, never read here). Throws VOperatorException.
  VImage(const VString& type, Vlong width, Vlong height, void* pixels);
  VImage(const char* type, Vlong width, Vlong height, void* pixels);
  VImage(const wchar_t* type, Vlong width, Vlong height, void* pixels);
  // gen_image_const: a constant image of the pixel type, width x height.
  VImage(const VString& type, Vlong width, Vlong height);
  VImage(const char* type, Vlong width, Vlong height);
  VImage(const wchar_t* type, Vlong width, Vlong height);
  // read_image: the images of the files named (transcoded). Explicit, so that a tuple or a text
  // never turns into an image read from a file where an image argument is expected.
  explicit VImage(const VTuple& files);
  explicit VImage(const VString& file);
  explicit VImage(const char* file);
  explicit VImage(const wchar_t* file);

  // The image at index (as the core counts it) with a reference of its own, class-tested; an index
  // the core rejects throws its VOperatorException.
  const VImage operator[](Vlong index) const;
  // A copy that shares no core object with this one (serialize_image, then deserialize_image).
  VImage Clone() const;
  // invert_image of the images.
  VImage operator-() const;
  // get_domain: the domains of the images.
  operator VRegion() const;
  // get_image_size: the widths, one per image (the heights are dropped).
  VTuple Width() const;
  // get_image_size: the heights, one per image (the widths are dropped).
  VTuple Height() const;

#include "VeskarLib/VImage.members.inc"

 private:
  // The class test of the object's own key against "image".
  void AssertObjectClass() const;
};

}  // namespace VeskarLib

// The headers of the classes that the members answer or take, each complete once this one is.
#include "VeskarLib/VImage.uses.inc"

#endif  // VESKARLIB_VIMAGE_H
