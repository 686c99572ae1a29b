// iconic.h: the iconic objects the bundled core holds (images, regions, XLD contours and polygons)
// and what its iconic operator groups share (ops_iconic*.cpp): limits, region algebra, input
// readers and output writers. Private to the core; docs/iconic-objects.md is the user's page.
//
// Objects are immutable once built and shared between keys through shared_ptr, with one exception:
// set_grayval writes the pixels of an image in place while its key is the only holder of the image
// and of its channels (no other key, tool, call or integer), and copies them otherwise; a copy
// replaces the key's image only while the key still holds the image copied, so no write is undone.
// Every object is allocated as one counted memory block of the core (make_object), so an object
// that outlives its last key shows in the core's block counter like any other leak.
#ifndef VESKARCORE_SRC_ICONIC_H
#define VESKARCORE_SRC_ICONIC_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "runtime/args.h"
#include "runtime/iconic_objects.h"
#include "runtime/memory_blocks.h"
#include "runtime/operators.h"
#include "runtime/settings.h"
#include "veskarcore/veskarcore.h"

namespace vcore {

class FileReader;  // runtime/file_read.h

namespace iconic {

using namespace args;  // NOLINT: the core's argument readers and failures

// ---- limits: hostile sizes are refused before anything is allocated ----

constexpr int64_t kMaxSide = kMaxImageSide;         // width or height of an image
constexpr int64_t kMaxPixels = int64_t(1) << 26;    // pixels of one channel (8192 x 8192)
constexpr int kMaxChannels = 64;
constexpr int32_t kMaxCoord = 1 << 20;              // |row| and |column| of region pixels
constexpr int64_t kMaxRuns = int64_t(1) << 24;      // runs of one region
constexpr int64_t kMaxPoints = int64_t(1) << 24;    // points of one contour or polygon
constexpr int64_t kMaxObjects = int64_t(1) << 24;   // objects of one key
// Whether a caller's integer lies within -kMaxCoord..kMaxCoord: compared with both bounds, as the
// magnitude of the most negative integer is not an integer.
constexpr bool coord_in_range(int64_t v) { return v >= -kMaxCoord && v <= kMaxCoord; }
// complement() works inside this rectangle, the core's default image size (rows and columns 0..511).
constexpr int32_t kDefaultWidth = 512;
constexpr int32_t kDefaultHeight = 512;

// ---- counted allocation ----

// Allocator over the core's counted blocks; throws std::bad_alloc when a block cannot be had.
template <class T>
struct BlockAllocator {
  using value_type = T;
  BlockAllocator() = default;
  template <class U>
  BlockAllocator(const BlockAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    void* p = block_alloc(n * sizeof(T));
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t) noexcept { block_free(p); }
  template <class U>
  bool operator==(const BlockAllocator<U>&) const noexcept { return true; }
  template <class U>
  bool operator!=(const BlockAllocator<U>&) const noexcept { return false; }
};

// A new object of type T in one counted block.
template <class T, class... Args>
std::shared_ptr<const T> make_object(Args&&... args) {
  return std::allocate_shared<T>(BlockAllocator<T>(), std::forward<Args>(args)...);
}

// ---- the base of every object ----

// What every object of this core shares: obj_to_integer may give it a surrogate integer, which it
// withdraws when it dies, so an integer can never name a dead (or a later) object.
class Object : public IconicObject, public std::enable_shared_from_this<Object> {
 public:
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  ~Object() override;
  // The surrogate integer of the object, given on first use (ops_iconic.cpp).
  Vlong surrogate() const;
  // Whether an integer names the object: integer_to_obj can then hand it out without a key.
  bool named() const { return surrogate_.load(std::memory_order_acquire) != 0; }

 private:
  mutable std::atomic<Vlong> surrogate_{0};
};

// ---- regions ----

// One run: the pixels of row `row` from column cb to column ce, both included.
struct Run {
  int32_t row;
  int32_t cb;
  int32_t ce;
  bool operator==(const Run& o) const { return row == o.row && cb == o.cb && ce == o.ce; }
};
// The allocator of run lists: growing a list by resize leaves the new runs unset (a Run has no
// invariant of its own), so the pixel loops can make room for a row's runs and write them in place
// without clearing that room first. Every other construction is std::allocator's.
template <class T>
struct RunAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = RunAllocator<U>;
  };
  RunAllocator() noexcept = default;
  template <class U>
  RunAllocator(const RunAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible<U>::value) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
};
using Runs = std::vector<Run, RunAllocator<Run>>;

// Sorts runs by row and column and merges overlapping and touching runs of a row: the normal form
// every region keeps, so two regions are equal exactly when their runs are.
void normalize(Runs* runs);

class Region final : public Object {
 public:
  // runs must be in normal form.
  explicit Region(Runs runs) : runs_(std::move(runs)) {}
  const char* class_name() const override { return "region"; }
  const Runs& runs() const { return runs_; }
  int64_t area() const;

 private:
  Runs runs_;
};
using RegionPtr = std::shared_ptr<const Region>;

enum class SetOp { Union, Intersection, Difference };
// A set operation on two regions in normal form; the result is in normal form.
Runs combine(const Runs& a, const Runs& b, SetOp op);
// The intersection of two images' domains; equal domains (the common case: both full) are their
// own intersection, shared as they are.
RegionPtr intersect_domains(const RegionPtr& a, const RegionPtr& b);
// The runs of the rectangle rows r1..r2, columns c1..c2 (empty when r1 > r2 or c1 > c2).
Runs rectangle(int32_t r1, int32_t c1, int32_t r2, int32_t c2);
// The runs of a region clipped to rows 0..height-1 and columns 0..width-1.
Runs clip(const Runs& runs, int32_t width, int32_t height);
// The 8-connected components of a region, ordered by their first pixel (row, then column).
std::vector<Runs> components(const Runs& runs);
// The bounding box of a non-empty region.
void bounding_box(const Runs& runs, int32_t* r1, int32_t* c1, int32_t* r2, int32_t* c2);
// The pixels of a region that have a 4-neighbour outside it.
Runs margin(const Runs& runs);

// ---- images ----

enum class PixelType : uint8_t { Byte = 1, UInt2 = 2, Int4 = 3, Real = 4 };
const char* pixel_type_name(PixelType t);
bool pixel_type_from_name(const std::string& name, PixelType* t);
size_t pixel_size(PixelType t);

// The pixels of one channel, row by row without padding. Built once, then shared read-only.
// The pixels start on a cache line (kPixelAlign): an image whose width is a multiple of the line
// has every row on a line of its own, and no vector load of the first row splits two lines.
constexpr size_t kPixelAlign = 64;
struct PixelFree {
  void operator()(unsigned char* p) const noexcept { ::operator delete[](p, std::align_val_t(kPixelAlign)); }
};
struct Channel {
  Channel(PixelType type, int64_t pixels);  // uninitialised pixels
  PixelType type;
  int64_t pixels;
  std::unique_ptr<unsigned char[], PixelFree> bytes;
  template <class T>
  T* as() { return reinterpret_cast<T*>(bytes.get()); }
  template <class T>
  const T* as() const { return reinterpret_cast<const T*>(bytes.get()); }
  // Pixel i as a number.
  double value(int64_t i) const;
};
using ChannelPtr = std::shared_ptr<const Channel>;

class Image final : public Object {
 public:
  Image(int32_t width, int32_t height, std::vector<ChannelPtr> channels, RegionPtr domain, std::string creator)
      : width_(width), height_(height), channels_(std::move(channels)), domain_(std::move(domain)),
        creator_(std::move(creator)) {}
  const char* class_name() const override { return "image"; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  const std::vector<ChannelPtr>& channels() const { return channels_; }
  const RegionPtr& domain() const { return domain_; }
  const std::string& creator() const { return creator_; }
  PixelType type() const { return channels_[0]->type; }

 private:
  int32_t width_;
  int32_t height_;
  std::vector<ChannelPtr> channels_;  // at least one, all of the image's size
  RegionPtr domain_;                  // inside the image rectangle
  std::string creator_;               // the operator that made the pixels
};
using ImagePtr = std::shared_ptr<const Image>;

// Whether a size is within the limits.
bool size_ok(int64_t width, int64_t height);

// ---- XLD ----

struct Point {
  double row;
  double col;
};

// A contour ("xld_cont") or a polygon ("xld_poly"): a sequence of points in sub-pixel precision.
class Xld final : public Object {
 public:
  Xld(bool polygon, std::vector<Point> points) : polygon_(polygon), points_(std::move(points)) {}
  const char* class_name() const override { return polygon_ ? "xld_poly" : "xld_cont"; }
  bool polygon() const { return polygon_; }
  const std::vector<Point>& points() const { return points_; }
  double length() const;

 private:
  bool polygon_;
  std::vector<Point> points_;
};
using XldPtr = std::shared_ptr<const Xld>;

// Parallels and their modified and extended kinds are plain records of this core: it knows their
// class names, but no operator it computes makes or reads them.
struct XldParallels final : public Object {
  enum Kind { Para, ModPara, ExtPara } kind = Para;
  std::vector<Point> first;
  std::vector<Point> second;
  const char* class_name() const override {
    return kind == Para ? "xld_para" : kind == ModPara ? "xld_mod_para" : "xld_ext_para";
  }
};

// ---- the iconic operator groups (one registration function per file) ----

void register_object_ops();  // ops_iconic.cpp
void register_image_ops();   // ops_iconic_image.cpp
void register_region_ops();  // ops_iconic_region.cpp
void register_xld_ops();     // ops_iconic_xld.cpp
void register_iconic_serial_ops();  // ops_iconic_serial.cpp (serialised items, the core's files, PNG)
void register_region_shape_ops();  // ops_iconic_morph.cpp: morphology and shape (iconic_shape.h)

// ---- reading iconic inputs of one class (ops_iconic.cpp; the rest is runtime/args.h) ----

unsigned in_images(OpContext& ctx, int k, std::vector<ImagePtr>* out);
unsigned in_regions(OpContext& ctx, int k, std::vector<RegionPtr>* out);
unsigned in_xlds(OpContext& ctx, int k, std::vector<XldPtr>* out);
// Exactly one object of input k.
unsigned in_one_image(OpContext& ctx, int k, ImagePtr* out);
unsigned in_one_region(OpContext& ctx, int k, RegionPtr* out);
unsigned in_one_xld(OpContext& ctx, int k, XldPtr* out);

// A region in normal form as a new object; refused when it exceeds the run limit.
unsigned new_region(OpContext& ctx, Runs runs, RegionPtr* out);

// The affine image of a region (affine_trans_region, ops_iconic_region.cpp): pixel (r, c) belongs
// to it when inv (r, c), rounded to the nearest pixel, is a pixel of the region; m is the forward
// matrix and inv its inverse, both as their first two rows. Built per result row from the source
// runs that reach it, so the time follows the source runs and the result rows each of them
// reaches, not the result's bounding box. Refused (kErrImageSize) when a result pixel leaves the
// coordinate range, when the runs would reach more than kMaxAffineRows result rows in all, and
// past the run limit; kErrSizeLimit past the core's limit per result.
constexpr int64_t kMaxAffineRows = int64_t(1) << 26;
unsigned affine_region(OpContext& ctx, const Runs& in, const double (&m)[2][3], const double (&inv)[2][3],
                       RegionPtr* out);
// Whether every pixel of the runs lies within the coordinate limits.
bool runs_in_range(const Runs& runs);

// How the circle operators build the rows of a sum or difference with a disc, for the tests that
// compare both ways (ops_iconic_morph.cpp): 0 whichever costs less, 1 always by merging runs, 2
// always on bits.
void use_disc_rows(int way);

// ---- serialised form (ops_iconic_serial.cpp) ----

// PNG files (ops_iconic_png.cpp): one byte or uint2 image of 1 to 4 channels (gray, gray and
// alpha, RGB, RGBA); pixels outside the domain are written as fill. Failures come with a detail;
// a fill outside the pixel type's range fails with kErrParamValue and a detail that leaves the
// caller to name the fill.
unsigned png_write(const std::string& path, const Image& image, double fill, std::string* why);
// Reads a PNG file (opened by the core's file reader) that starts with the PNG signature, from its
// start; sizes are checked before any allocation.
unsigned png_read(FileReader& in, ImagePtr* out, std::string* why);

// Kind bytes of the serialised item header for iconic objects.
constexpr unsigned char kSerialKindObject = 0x20;  // any objects (serialize_object, write_object)
constexpr unsigned char kSerialKindImage = 0x21;   // images only
constexpr unsigned char kSerialKindRegion = 0x22;  // regions only
constexpr unsigned char kSerialKindXld = 0x23;     // contours and polygons

// The item block (header and payload) of objects, without an operator context, so that other
// groups (dictionaries and messages holding objects) can embed it. kErrObjectClass when an object
// has no serialised form (*failed_at: its number, from 1), kErrNoMemory.
// A stretch of an item block left out of the block itself: `size` bytes at `data` that belong at
// offset `at` of the block (the pixels of a byte channel, sent from the image without a copy).
struct Splice {
  size_t at;
  const unsigned char* data;
  size_t size;
};
// As serialize_object_block, but the pixels of byte channels are not copied: each is a splice, and
// the block plus its splices, in order, are the item block (its header counts them).
unsigned serialize_object_block_spliced(const ObjectList& objects, unsigned char kind, std::vector<unsigned char>* block,
                                        std::vector<Splice>* splices, unsigned* failed_at) noexcept;
unsigned serialize_object_block(const ObjectList& objects, unsigned char kind, std::vector<unsigned char>* block,
                                unsigned* failed_at) noexcept;
// Rebuilds the objects of an item block of `kind` (kSerialKindObject accepts every iconic kind);
// kErrSerialHeader, kErrSerialData or kErrNoMemory with the reason in *why. *out is only written on
// success.
unsigned deserialize_object_block(const unsigned char* data, size_t size, unsigned char kind, ObjectList* out,
                                  std::string* why) noexcept;

}  // namespace iconic

// Calls visit with the objects of a live key under the lock of the key table, so no other thread
// can read, copy or replace them through any key meanwhile (objects.cpp): set_grayval writes there
// in place an image that nothing else holds, or gives the key its copy of the image while the key
// still holds the image copied. An object the visit takes out of the list is kept alive by the
// visit's caller, so that it dies outside the lock. kErrKey for a key that is not live, else
// visit's answer.
unsigned key_visit_objects(long* key, unsigned (*visit)(ObjectList& objects, void* arg) noexcept, void* arg) noexcept;

}  // namespace vcore

#endif  // VESKARCORE_SRC_ICONIC_H
