// ops_iconic_image.cpp: image objects and the image operators: gen_image_const, gen_image1,
// get_image_size, get_image_type, get_image_pointer1, get_grayval, set_grayval, invert_image,
// get_domain, reduce_domain, threshold, dyn_threshold, scale_image, add_image, sub_image,
// mult_image and paint_region.
//
// Point operators compute every pixel of the image rectangle; the result's domain is the input's
// (for two inputs, the intersection of both). Integer results are rounded to the nearest value and
// clipped to the pixel type's range.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "iconic.h"
#include "simd.h"

namespace vcore {
namespace iconic {

const char* pixel_type_name(PixelType t) {
  switch (t) {
    case PixelType::Byte: return "byte";
    case PixelType::UInt2: return "uint2";
    case PixelType::Int4: return "int4";
    case PixelType::Real: return "real";
  }
  return "unknown";
}

bool pixel_type_from_name(const std::string& name, PixelType* t) {
  static const PixelType kAll[] = {PixelType::Byte, PixelType::UInt2, PixelType::Int4, PixelType::Real};
  for (PixelType k : kAll) {
    if (name == pixel_type_name(k)) {
      *t = k;
      return true;
    }
  }
  return false;
}

size_t pixel_size(PixelType t) {
  switch (t) {
    case PixelType::Byte: return 1;
    case PixelType::UInt2: return 2;
    case PixelType::Int4: return 4;
    case PixelType::Real: return 8;
  }
  return 1;
}

Channel::Channel(PixelType t, int64_t n)
    : type(t), pixels(n),
      bytes(static_cast<unsigned char*>(
          ::operator new[](static_cast<size_t>(n) * pixel_size(t), std::align_val_t(kPixelAlign)))) {}

double Channel::value(int64_t i) const {
  switch (type) {
    case PixelType::Byte: return as<uint8_t>()[i];
    case PixelType::UInt2: return as<uint16_t>()[i];
    case PixelType::Int4: return as<int32_t>()[i];
    case PixelType::Real: return as<double>()[i];
  }
  return 0;
}

bool size_ok(int64_t width, int64_t height) {
  return width >= 1 && height >= 1 && width <= max_image_width() && height <= max_image_height() &&
         width * height <= kMaxPixels;
}

namespace {

RegionPtr full_domain(int32_t width, int32_t height) {
  return make_object<Region>(rectangle(0, 0, height - 1, width - 1));
}

// The range of an integer pixel type.
void type_range(PixelType t, double* lo, double* hi) {
  switch (t) {
    case PixelType::Byte: *lo = 0; *hi = 255; return;
    case PixelType::UInt2: *lo = 0; *hi = 65535; return;
    case PixelType::Int4: *lo = std::numeric_limits<int32_t>::min(); *hi = std::numeric_limits<int32_t>::max(); return;
    case PixelType::Real: *lo = -std::numeric_limits<double>::max(); *hi = std::numeric_limits<double>::max(); return;
  }
}

// Writes v into pixel i: rounded and clipped for the integer types (NaN as the lowest value, so the
// conversion is always defined).
inline void store(Channel& ch, int64_t i, double v) {
  switch (ch.type) {
    case PixelType::Byte: {
      double r = std::floor(v + 0.5);
      ch.as<uint8_t>()[i] = static_cast<uint8_t>(!(r >= 0) ? 0 : r > 255 ? 255 : r);
      return;
    }
    case PixelType::UInt2: {
      double r = std::floor(v + 0.5);
      ch.as<uint16_t>()[i] = static_cast<uint16_t>(!(r >= 0) ? 0 : r > 65535 ? 65535 : r);
      return;
    }
    case PixelType::Int4: {
      double r = std::floor(v + 0.5);
      ch.as<int32_t>()[i] = static_cast<int32_t>(!(r >= -2147483648.0) ? -2147483648.0 : r > 2147483647.0 ? 2147483647.0 : r);
      return;
    }
    case PixelType::Real: ch.as<double>()[i] = v; return;
  }
}

// A number as a pixel value of type t: rounded for integer types; refused outside the type's range.
bool pixel_value(PixelType t, double v, double* out) {
  double lo = 0, hi = 0;
  type_range(t, &lo, &hi);
  if (t != PixelType::Real) v = std::floor(v + 0.5);
  if (!(v >= lo && v <= hi)) return false;
  *out = v;
  return true;
}

std::shared_ptr<Channel> copy_channel(const Channel& src) {
  auto ch = std::make_shared<Channel>(src.type, src.pixels);
  std::memcpy(ch->bytes.get(), src.bytes.get(), static_cast<size_t>(src.pixels) * pixel_size(src.type));
  return ch;
}

unsigned in_size(OpContext& ctx, int wi, int hi, int64_t* w, int64_t* h) {
  Vlong width, height;
  unsigned c = in_long(ctx, wi, &width);
  if (c == kOk) c = in_long(ctx, hi, &height);
  if (c != kOk) return c;
  if (!size_ok(width, height))
    return fail(ctx, kErrImageSize, "image size " + std::to_string(width) + " x " + std::to_string(height) +
                                        " outside 1.." + std::to_string(max_image_width()) + " wide, 1.." +
                                        std::to_string(max_image_height()) + " high and 2^26 pixels");
  *w = width;
  *h = height;
  return kOk;
}

unsigned in_type(OpContext& ctx, int i, PixelType* t) {
  std::string name;
  unsigned c = in_string(ctx, i, &name);
  if (c != kOk) return c;
  if (!pixel_type_from_name(name, t))
    return fail_input(ctx, kErrPixelType, i, ": unknown pixel type '" + name + "' (byte, uint2, int4 or real)");
  return kOk;
}

// The pixels of an image made from a size count against the core's size limit per result.
unsigned check_pixel_bytes(OpContext& ctx, int64_t w, int64_t h, PixelType t) {
  const unsigned long long bytes = static_cast<unsigned long long>(w * h) * pixel_size(t);
  if (bytes <= max_result_bytes()) return kOk;
  return fail(ctx, kErrSizeLimit, "the image would take " + std::to_string(bytes) + " bytes, more than the core's limit of " +
                                      std::to_string(max_result_bytes()) + " bytes per result");
}

unsigned op_gen_image_const(OpContext& ctx) {
  PixelType t;
  int64_t w, h;
  unsigned c = in_type(ctx, 0, &t);
  if (c == kOk) c = in_size(ctx, 1, 2, &w, &h);
  if (c == kOk) c = check_pixel_bytes(ctx, w, h, t);
  if (c != kOk) return c;
  auto ch = std::make_shared<Channel>(t, w * h);
  std::memset(ch->bytes.get(), 0, static_cast<size_t>(w * h) * pixel_size(t));
  return out_object(ctx, 1, make_object<Image>(static_cast<int32_t>(w), static_cast<int32_t>(h),
                                               std::vector<ChannelPtr>{ch}, full_domain(static_cast<int32_t>(w), static_cast<int32_t>(h)),
                                               "gen_image_const"));
}

unsigned op_gen_image1(OpContext& ctx) {
  PixelType t;
  int64_t w, h;
  const VCTUPLE* p;
  unsigned c = in_type(ctx, 0, &t);
  if (c == kOk) c = in_size(ctx, 1, 2, &w, &h);
  if (c == kOk) c = check_pixel_bytes(ctx, w, h, t);
  if (c == kOk) c = input(ctx, 3, &p);
  if (c != kOk) return c;
  Vcpar cell{};
  if (p->length != 1 || (tuple_cell(p, 0, &cell), cell.type != V_TYPE_LONG))
    return fail_input(ctx, kErrType, 3, ": one integer address expected");
  if (cell.par.l == 0) return fail_input(ctx, kErrParamValue, 3, "is null");
  // The address is the caller's promise, as with any pixel pointer handed to the core.
  const void* src = reinterpret_cast<const void*>(static_cast<uintptr_t>(cell.par.l));
  auto ch = std::make_shared<Channel>(t, w * h);
  std::memcpy(ch->bytes.get(), src, static_cast<size_t>(w * h) * pixel_size(t));
  return out_object(ctx, 1, make_object<Image>(static_cast<int32_t>(w), static_cast<int32_t>(h),
                                               std::vector<ChannelPtr>{ch}, full_domain(static_cast<int32_t>(w), static_cast<int32_t>(h)),
                                               "gen_image1"));
}

unsigned op_get_image_size(OpContext& ctx) {
  std::vector<ImagePtr> images;
  unsigned c = in_images(ctx, 1, &images);
  if (c != kOk) return c;
  std::vector<Vlong> w, h;
  for (const ImagePtr& im : images) {
    w.push_back(im->width());
    h.push_back(im->height());
  }
  c = out_longs(ctx, 0, w);
  if (c == kOk) c = out_longs(ctx, 1, h);
  return c;
}

unsigned op_get_image_type(OpContext& ctx) {
  std::vector<ImagePtr> images;
  unsigned c = in_images(ctx, 1, &images);
  if (c != kOk) return c;
  std::vector<std::string> types;
  for (const ImagePtr& im : images) types.push_back(pixel_type_name(im->type()));
  return out_strings(ctx, 0, types);
}

unsigned op_get_image_pointer1(OpContext& ctx) {
  std::vector<ImagePtr> images;
  unsigned c = in_images(ctx, 1, &images);
  if (c != kOk) return c;
  std::vector<Vlong> ptr, w, h;
  std::vector<std::string> types;
  for (const ImagePtr& im : images) {
    // The pixels stay valid while some key holds the image; the caller must not write them, and
    // set_grayval writes them in place only while one key alone holds the image.
    ptr.push_back(static_cast<Vlong>(reinterpret_cast<uintptr_t>(im->channels()[0]->bytes.get())));
    types.push_back(pixel_type_name(im->type()));
    w.push_back(im->width());
    h.push_back(im->height());
  }
  c = out_longs(ctx, 0, ptr);
  if (c == kOk) c = out_strings(ctx, 1, types);
  if (c == kOk) c = out_longs(ctx, 2, w);
  if (c == kOk) c = out_longs(ctx, 3, h);
  return c;
}

// Points of two parallel inputs, each inside the image.
unsigned in_points(OpContext& ctx, const Image& im, std::vector<Vlong>* rows, std::vector<Vlong>* cols) {
  unsigned c = in_longs(ctx, 0, rows);
  if (c == kOk) c = in_longs(ctx, 1, cols);
  if (c != kOk) return c;
  if (rows->size() != cols->size())
    return fail(ctx, kErrLengths, std::to_string(rows->size()) + " rows but " + std::to_string(cols->size()) + " columns");
  for (size_t n = 0; n < rows->size(); ++n) {
    if ((*rows)[n] < 0 || (*rows)[n] >= im.height() || (*cols)[n] < 0 || (*cols)[n] >= im.width())
      return fail(ctx, kErrParamValue, "point (" + std::to_string((*rows)[n]) + ", " + std::to_string((*cols)[n]) +
                                           ") outside the image");
  }
  return kOk;
}

unsigned op_get_grayval(OpContext& ctx) {
  ImagePtr im;
  std::vector<Vlong> rows, cols;
  unsigned c = in_one_image(ctx, 1, &im);
  if (c == kOk) c = in_points(ctx, *im, &rows, &cols);
  if (c != kOk) return c;
  std::vector<Vcpar> cells;
  cells.reserve(rows.size() * im->channels().size());
  for (size_t n = 0; n < rows.size(); ++n) {
    const int64_t i = rows[n] * im->width() + cols[n];
    for (const ChannelPtr& ch : im->channels()) {
      Vcpar cell{};
      if (ch->type == PixelType::Real) {
        cell.type = V_TYPE_DOUBLE;
        cell.par.d = ch->value(i);
      } else {
        cell.type = V_TYPE_LONG;
        cell.par.l = static_cast<Vlong>(ch->value(i));
      }
      cells.push_back(cell);
    }
  }
  return out_cells(ctx, 0, cells);
}

// One set_grayval call: its points and values, checked against `source`, the image the call read
// from its key, and how far it got.
struct GrayvalWrite {
  const std::vector<Vlong>* rows;
  const std::vector<Vlong>* cols;
  const std::vector<double>* values;
  ImagePtr source;
  // Source with the values written, once made; once published, the image the key let go.
  std::shared_ptr<const IconicObject> copy;
  bool moved = false;  // the key no longer holds source: another call replaced it
  bool done = false;   // the values are in the key's image
};

// Writes the values into one channel of an image `width` pixels wide (each value fits its type).
void write_points(const GrayvalWrite& w, int32_t width, Channel& ch) noexcept {
  const std::vector<double>& v = *w.values;
  for (size_t n = 0; n < w.rows->size(); ++n) store(ch, (*w.rows)[n] * width + (*w.cols)[n], v[v.size() == 1 ? 0 : n]);
}

// Under the key lock: whether the pixels of `image`, which the key's list holds as `held`, may be
// written in place: nothing holds the image but the list and the call, no integer names it, and no
// other image shares its channels. Nothing can then read the pixels meanwhile: another holder
// would have to take the image from a key, which waits for this lock.
//
// The counts are read relaxed. Every holder that let go of the image or a channel did so after its
// reads of the pixels, by a decrement that releases (the standard library changes its counts with
// acquire-release read-modify-writes). One such read-modify-write of each count after the check (a
// copy of the pointer, dropped at once) reads the value the check saw or a later one, so every
// release the check counted happens before the write; ThreadSanitizer sees this ordering as well.
bool writable_in_place(const std::shared_ptr<const IconicObject>& held, const Image& image) noexcept {
  if (held.use_count() != 2 || image.named()) return false;
  for (const ChannelPtr& ch : image.channels())
    if (ch.use_count() != 1) return false;
  std::shared_ptr<const IconicObject>(held).reset();
  for (const ChannelPtr& ch : image.channels()) ChannelPtr(ch).reset();
  return true;
}

// Under the key lock: writes the call's values into the key's image while the key still holds the
// source they were checked against. In place when nothing else holds the source; else the call's
// copy of it, once made, takes its place. A copy is never published over an image the key got
// from another call meanwhile, so the write that call made stays.
unsigned write_into_key(ObjectList& objects, void* arg) noexcept {
  auto& w = *static_cast<GrayvalWrite*>(arg);
  w.moved = objects.size() != 1 || objects[0].get() != w.source.get();
  if (w.moved) return kOk;
  if (w.copy) {
    objects[0].swap(w.copy);  // the image let go dies with the call, outside the lock
    w.done = true;
  } else if (writable_in_place(objects[0], *w.source)) {
    // Every channel is built as a mutable Channel (make_shared<Channel>) and only shared as const.
    for (const ChannelPtr& ch : w.source->channels()) write_points(w, w.source->width(), const_cast<Channel&>(*ch));
    w.done = true;
  }
  return kOk;
}

// The source image with the call's values written, every channel copied.
std::shared_ptr<const IconicObject> copy_with_values(const GrayvalWrite& w) {
  const Image& src = *w.source;
  std::vector<ChannelPtr> channels;
  for (const ChannelPtr& ch : src.channels()) {
    auto copy = copy_channel(*ch);
    write_points(w, src.width(), *copy);
    channels.push_back(std::move(copy));
  }
  return make_object<Image>(src.width(), src.height(), std::move(channels), src.domain(), src.creator());
}

// The image of set_grayval's key and the points and values of the call, checked against it: every
// value against every channel's type, before any pixel is written.
unsigned in_grayval_write(OpContext& ctx, ImagePtr* im, std::vector<Vlong>* rows, std::vector<Vlong>* cols,
                          std::vector<double>* values) {
  unsigned c = in_one_image(ctx, 1, im);
  if (c == kOk) c = in_points(ctx, **im, rows, cols);
  if (c == kOk) c = in_reals(ctx, 2, values);
  if (c != kOk) return c;
  if (values->size() != 1 && values->size() != rows->size())
    return fail_input(ctx, kErrLengths, 2, "must hold one value or one per point");
  for (const ChannelPtr& ch : (*im)->channels())
    for (double v : *values) {
      double fit;
      if (!pixel_value(ch->type, v, &fit))
        return fail(ctx, kErrParamValue, "gray value outside the range of pixel type " +
                                             std::string(pixel_type_name(ch->type)));
    }
  return kOk;
}

// Every call's write stays in the key's image, whatever other calls on the key do at once.
unsigned op_set_grayval(OpContext& ctx) {
  long* key = nullptr;
  std::vector<Vlong> rows, cols;
  std::vector<double> values;
  GrayvalWrite w{&rows, &cols, &values, nullptr, nullptr};
  unsigned c = in_grayval_write(ctx, &w.source, &rows, &cols, &values);
  if (c == kOk) c = in_key(ctx, 1, &key);
  if (c != kOk) return c;
  for (;;) {
    c = key_visit_objects(key, write_into_key, &w);
    if (c != kOk) return fail(ctx, c, "the image's key is no longer live");
    if (w.done) return kOk;
    if (w.moved) {
      // The write starts again from the image the key holds now (the copy made before is dropped).
      w.copy.reset();
      if ((c = in_grayval_write(ctx, &w.source, &rows, &cols, &values)) != kOk) return c;
    } else {
      // Shared: the copy is made outside the key lock.
      w.copy = copy_with_values(w);
    }
  }
}

// A new image from src with every channel mapped by f(pixel index, channel index, old value).
template <class F>
ImagePtr map_image(const Image& src, RegionPtr domain, const char* creator, F f) {
  std::vector<ChannelPtr> channels;
  for (size_t k = 0; k < src.channels().size(); ++k) {
    const Channel& in = *src.channels()[k];
    auto ch = std::make_shared<Channel>(in.type, in.pixels);
    f(in, *ch, k);
    channels.push_back(std::move(ch));
  }
  return make_object<Image>(src.width(), src.height(), std::move(channels), std::move(domain), creator);
}

unsigned op_invert_image(OpContext& ctx) {
  std::vector<ImagePtr> images;
  unsigned c = in_images(ctx, 1, &images);
  if (c != kOk) return c;
  ObjectList out;
  for (const ImagePtr& im : images) {
    out.push_back(map_image(*im, im->domain(), "invert_image", [](const Channel& in, Channel& o, size_t) {
      const int64_t n = in.pixels;
      switch (in.type) {
        case PixelType::Byte:
          simd::invert_u8(in.as<uint8_t>(), static_cast<size_t>(n), o.as<uint8_t>());
          break;
        case PixelType::UInt2:
          for (int64_t i = 0; i < n; ++i) o.as<uint16_t>()[i] = static_cast<uint16_t>(65535 - in.as<uint16_t>()[i]);
          break;
        case PixelType::Int4:
          for (int64_t i = 0; i < n; ++i) {
            const int32_t v = in.as<int32_t>()[i];
            o.as<int32_t>()[i] = v == std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::max() : -v;
          }
          break;
        case PixelType::Real:
          for (int64_t i = 0; i < n; ++i) o.as<double>()[i] = -in.as<double>()[i];
          break;
      }
    }));
  }
  return out_objects(ctx, 1, std::move(out));
}

unsigned op_get_domain(OpContext& ctx) {
  std::vector<ImagePtr> images;
  unsigned c = in_images(ctx, 1, &images);
  if (c != kOk) return c;
  ObjectList out;
  for (const ImagePtr& im : images) out.push_back(im->domain());
  return out_objects(ctx, 1, std::move(out));
}

unsigned op_reduce_domain(OpContext& ctx) {
  std::vector<ImagePtr> images;
  std::vector<RegionPtr> regions;
  unsigned c = in_images(ctx, 1, &images);
  if (c == kOk) c = in_regions(ctx, 2, &regions);
  if (c != kOk) return c;
  if (regions.size() != 1 && regions.size() != images.size())
    return fail(ctx, kErrObjectCount, "one region, or one per image, expected; got " + std::to_string(regions.size()));
  ObjectList out;
  for (size_t n = 0; n < images.size(); ++n) {
    const Image& im = *images[n];
    const RegionPtr& r = regions[regions.size() == 1 ? 0 : n];
    // The new domain is the region inside the image rectangle; the pixels are shared.
    auto domain = make_object<Region>(clip(r->runs(), im.width(), im.height()));
    out.push_back(make_object<Image>(im.width(), im.height(), im.channels(), std::move(domain), im.creator()));
  }
  return out_objects(ctx, 1, std::move(out));
}

// Appends the runs of set bytes of mask[0..len) (values 0 or 1) for the pixels cb.. of row.
inline void mask_runs(const uint8_t* m, int32_t len, int32_t row, int32_t cb, Runs& out) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  int32_t i = 0;
  while (i < len) {
    uint64_t w;
    while (i + 8 <= len && (std::memcpy(&w, m + i, 8), w == 0)) i += 8;
    while (i < len && !m[i]) ++i;
    if (i >= len) break;
    const int32_t s = i;
    while (i + 8 <= len && (std::memcpy(&w, m + i, 8), w == kOnes)) i += 8;
    while (i < len && m[i]) ++i;
    out.push_back(Run{row, cb + s, cb + i - 1});
  }
}

// The domain pixels of channel 0 for which keep(value) holds, as runs.
template <class T, class Keep>
Runs select_pixels(const Image& im, const Runs& domain, Keep keep) {
  const T* p = im.channels()[0]->as<T>();
  Runs out;
  std::vector<uint8_t> mask(static_cast<size_t>(im.width()));
  for (const Run& r : domain) {
    const T* row = p + static_cast<int64_t>(r.row) * im.width() + r.cb;
    const int32_t len = r.ce - r.cb + 1;
    uint8_t* m = mask.data();
    int32_t i = 0;
    // Blocks of a fixed length into a local array (which nothing aliases): vector code at -O2.
    for (; i + 16 <= len; i += 16) {
      uint8_t block[16];
      for (int k = 0; k < 16; ++k) block[k] = keep(row[i + k]) ? 1 : 0;
      std::memcpy(m + i, block, 16);
    }
    for (; i < len; ++i) m[i] = keep(row[i]) ? 1 : 0;
    mask_runs(m, len, r.row, r.cb, out);
  }
  return out;
}

unsigned op_threshold(OpContext& ctx) {
  std::vector<ImagePtr> images;
  double lo, hi;
  unsigned c = in_images(ctx, 1, &images);
  if (c == kOk) c = in_real(ctx, 0, &lo);
  if (c == kOk) c = in_real(ctx, 1, &hi);
  if (c != kOk) return c;
  ObjectList out;
  for (const ImagePtr& im : images) {
    const Runs& dom = im->domain()->runs();
    Runs runs;
    switch (im->type()) {
      case PixelType::Byte: {
        // Whole bounds: lo <= v <= hi becomes ceil(lo) <= v <= floor(hi).
        const double l = std::max(0.0, std::ceil(lo)), h = std::min(255.0, std::floor(hi));
        if (l <= h)
          simd::threshold_runs_u8(im->channels()[0]->as<uint8_t>(), im->width(), dom, static_cast<uint8_t>(l),
                                  static_cast<uint8_t>(h), &runs);
        break;
      }
      case PixelType::UInt2: {
        const double l = std::max(0.0, std::ceil(lo)), h = std::min(65535.0, std::floor(hi));
        if (l <= h)
          simd::threshold_runs_u16(im->channels()[0]->as<uint16_t>(), im->width(), dom, static_cast<uint16_t>(l),
                                   static_cast<uint16_t>(h), &runs);
        break;
      }
      case PixelType::Int4:
        runs = select_pixels<int32_t>(*im, dom, [lo, hi](int32_t v) { return v >= lo && v <= hi; });
        break;
      case PixelType::Real:
        runs = select_pixels<double>(*im, dom, [lo, hi](double v) { return v >= lo && v <= hi; });
        break;
    }
    out.push_back(make_object<Region>(std::move(runs)));
  }
  return out_objects(ctx, 1, std::move(out));
}

// Checks that two images have the same size, and for typed = true the same type and channels.
unsigned check_pair(OpContext& ctx, const Image& a, const Image& b, bool typed) {
  if (a.width() != b.width() || a.height() != b.height())
    return fail(ctx, kErrImageMismatch, "images of " + std::to_string(a.width()) + " x " + std::to_string(a.height()) +
                                            " and " + std::to_string(b.width()) + " x " + std::to_string(b.height()));
  if (typed && (a.channels().size() != b.channels().size() || a.type() != b.type()))
    return fail(ctx, kErrImageMismatch, std::string("images of ") + pixel_type_name(a.type()) + " with " +
                                            std::to_string(a.channels().size()) + " channels and " +
                                            pixel_type_name(b.type()) + " with " + std::to_string(b.channels().size()));
  for (size_t k = 1; typed && k < a.channels().size(); ++k)
    if (a.channels()[k]->type != b.channels()[k]->type) return fail(ctx, kErrImageMismatch, "channel types differ");
  return kOk;
}

// Two image inputs: pairs of equal count, or any count with a single second image.
unsigned in_image_pairs(OpContext& ctx, bool typed, std::vector<ImagePtr>* a, std::vector<ImagePtr>* b) {
  unsigned c = in_images(ctx, 1, a);
  if (c == kOk) c = in_images(ctx, 2, b);
  if (c != kOk) return c;
  if (b->size() != a->size() && b->size() != 1)
    return fail(ctx, kErrObjectCount, std::to_string(a->size()) + " images against " + std::to_string(b->size()));
  for (size_t n = 0; n < a->size(); ++n) {
    c = check_pair(ctx, *(*a)[n], *(*b)[b->size() == 1 ? 0 : n], typed);
    if (c != kOk) return c;
  }
  return kOk;
}

unsigned op_dyn_threshold(OpContext& ctx) {
  std::vector<ImagePtr> orig, thr;
  double offset;
  int m;  // the mode: 0 light, 1 dark, 2 equal, 3 not_equal
  unsigned c = in_image_pairs(ctx, false, &orig, &thr);
  if (c == kOk) c = in_real(ctx, 0, &offset);
  if (c == kOk) c = in_choice(ctx, 1, {"light", "dark", "equal", "not_equal"}, &m);
  if (c != kOk) return c;
  ObjectList out;
  for (size_t n = 0; n < orig.size(); ++n) {
    const Image& a = *orig[n];
    const Image& b = *thr[thr.size() == 1 ? 0 : n];
    const Channel& ca = *a.channels()[0];
    const Channel& cb = *b.channels()[0];
    const RegionPtr domain = intersect_domains(a.domain(), b.domain());
    const Runs& dom = domain->runs();
    Runs runs;
    if (ca.type == PixelType::Byte && cb.type == PixelType::Byte) {
      // Whole pixel values: the bound on their difference becomes a whole number for the mode.
      const double o = std::max(-1000.0, std::min(1000.0, offset));
      const int k = m == 2 ? static_cast<int>(std::floor(o)) : m == 3 ? static_cast<int>(std::floor(o)) + 1
                                                                     : static_cast<int>(std::ceil(o));
      simd::dyn_threshold_runs_u8(ca.as<uint8_t>(), cb.as<uint8_t>(), a.width(), dom, m, k, &runs);
      out.push_back(make_object<Region>(std::move(runs)));
      continue;
    }
    std::vector<uint8_t> mask(static_cast<size_t>(a.width()));
    for (const Run& r : dom) {
      const int64_t base = static_cast<int64_t>(r.row) * a.width();
      for (int32_t col = r.cb; col <= r.ce; ++col) {
        const double g = ca.value(base + col), t = cb.value(base + col);
        bool keep = m == 0 ? g >= t + offset : m == 1 ? g <= t - offset : m == 2 ? std::fabs(g - t) <= offset : std::fabs(g - t) > offset;
        mask[static_cast<size_t>(col - r.cb)] = keep ? 1 : 0;
      }
      mask_runs(mask.data(), r.ce - r.cb + 1, r.row, r.cb, runs);
    }
    out.push_back(make_object<Region>(std::move(runs)));
  }
  return out_objects(ctx, 1, std::move(out));
}

unsigned in_factors(OpContext& ctx, double* mult, double* add) {
  unsigned c = in_real(ctx, 0, mult);
  if (c == kOk) c = in_real(ctx, 1, add);
  return c;
}

unsigned op_scale_image(OpContext& ctx) {
  std::vector<ImagePtr> images;
  double mult, add;
  unsigned c = in_images(ctx, 1, &images);
  if (c == kOk) c = in_factors(ctx, &mult, &add);
  if (c != kOk) return c;
  ObjectList out;
  for (const ImagePtr& im : images) {
    out.push_back(map_image(*im, im->domain(), "scale_image", [mult, add](const Channel& in, Channel& o, size_t) {
      if (in.type == PixelType::Byte) {
        simd::scale_u8(in.as<uint8_t>(), static_cast<size_t>(in.pixels), mult, add, o.as<uint8_t>());
        return;
      }
      for (int64_t i = 0; i < in.pixels; ++i) store(o, i, in.value(i) * mult + add);
    }));
  }
  return out_objects(ctx, 1, std::move(out));
}

enum class Arith { Add, Sub, Mult };

unsigned arith(OpContext& ctx, Arith op, const char* creator) {
  std::vector<ImagePtr> a, b;
  double mult, add;
  unsigned c = in_image_pairs(ctx, true, &a, &b);
  if (c == kOk) c = in_factors(ctx, &mult, &add);
  if (c != kOk) return c;
  ObjectList out;
  for (size_t n = 0; n < a.size(); ++n) {
    const Image& x = *a[n];
    const Image& y = *b[b.size() == 1 ? 0 : n];
    out.push_back(map_image(x, intersect_domains(x.domain(), y.domain()), creator, [&](const Channel& in, Channel& o, size_t k) {
      const Channel& other = *y.channels()[k];
      if (in.type == PixelType::Byte && other.type == PixelType::Byte) {
        simd::arith_u8(op == Arith::Add ? simd::Arith::Add : op == Arith::Sub ? simd::Arith::Sub : simd::Arith::Mult,
                       in.as<uint8_t>(), other.as<uint8_t>(), static_cast<size_t>(in.pixels), mult, add, o.as<uint8_t>());
        return;
      }
      for (int64_t i = 0; i < in.pixels; ++i) {
        const double g1 = in.value(i), g2 = other.value(i);
        const double v = op == Arith::Add ? g1 + g2 : op == Arith::Sub ? g1 - g2 : g1 * g2;
        store(o, i, v * mult + add);
      }
    }));
  }
  return out_objects(ctx, 1, std::move(out));
}

unsigned op_add_image(OpContext& ctx) { return arith(ctx, Arith::Add, "add_image"); }
unsigned op_sub_image(OpContext& ctx) { return arith(ctx, Arith::Sub, "sub_image"); }
unsigned op_mult_image(OpContext& ctx) { return arith(ctx, Arith::Mult, "mult_image"); }

unsigned op_paint_region(OpContext& ctx) {
  std::vector<RegionPtr> regions;
  std::vector<ImagePtr> images;
  std::vector<double> values;
  int type;  // 0 fill, 1 margin
  unsigned c = in_regions(ctx, 1, &regions);
  if (c == kOk) c = in_images(ctx, 2, &images);
  if (c == kOk) c = in_reals(ctx, 0, &values);
  if (c == kOk) c = in_choice(ctx, 1, {"fill", "margin"}, &type);
  if (c != kOk) return c;
  Runs paint;
  {
    Runs all;
    for (const RegionPtr& r : regions) all.insert(all.end(), r->runs().begin(), r->runs().end());
    normalize(&all);
    paint = type == 0 ? std::move(all) : margin(all);
  }
  ObjectList out;
  for (const ImagePtr& im : images) {
    if (values.size() != 1 && values.size() != im->channels().size())
      return fail_input(ctx, kErrLengths, 0, "must hold one value or one per channel");
    const Runs inside = clip(paint, im->width(), im->height());
    std::vector<ChannelPtr> channels;
    for (size_t k = 0; k < im->channels().size(); ++k) {
      auto ch = copy_channel(*im->channels()[k]);
      double v;
      if (!pixel_value(ch->type, values[values.size() == 1 ? 0 : k], &v))
        return fail(ctx, kErrParamValue, "gray value outside the range of pixel type " + std::string(pixel_type_name(ch->type)));
      for (const Run& r : inside) {
        const int64_t base = static_cast<int64_t>(r.row) * im->width();
        if (ch->type == PixelType::Byte) {
          std::memset(ch->as<uint8_t>() + base + r.cb, static_cast<int>(v), static_cast<size_t>(r.ce - r.cb + 1));
          continue;
        }
        for (int64_t i = base + r.cb; i <= base + r.ce; ++i) store(*ch, i, v);
      }
      channels.push_back(std::move(ch));
    }
    out.push_back(make_object<Image>(im->width(), im->height(), std::move(channels), im->domain(), "paint_region"));
  }
  return out_objects(ctx, 1, std::move(out));
}

}  // namespace

void register_image_ops() {
  register_op(vop::kDynThreshold, op_dyn_threshold);
  register_op(vop::kThreshold, op_threshold);
  register_op(vop::kSetGrayval, op_set_grayval);
  register_op(vop::kPaintRegion, op_paint_region);
  register_op(vop::kGenImage1, op_gen_image1);
  register_op(vop::kGenImageConst, op_gen_image_const);
  register_op(vop::kGetImagePointer1, op_get_image_pointer1);
  register_op(vop::kGetImageType, op_get_image_type);
  register_op(vop::kGetImageSize, op_get_image_size);
  register_op(vop::kGetGrayval, op_get_grayval);
  register_op(vop::kReduceDomain, op_reduce_domain);
  register_op(vop::kGetDomain, op_get_domain);
  register_op(vop::kSubImage, op_sub_image);
  register_op(vop::kScaleImage, op_scale_image);
  register_op(vop::kMultImage, op_mult_image);
  register_op(vop::kAddImage, op_add_image);
  register_op(vop::kInvertImage, op_invert_image);
}

}  // namespace iconic
}  // namespace vcore
