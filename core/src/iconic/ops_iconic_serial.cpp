// ops_iconic_serial.cpp: the serialised form of iconic objects and the operators that use it:
// serialize_object/deserialize_object, serialize_image/deserialize_image,
// serialize_region/deserialize_region, serialize_xld/deserialize_xld, write_object/read_object,
// and write_image/read_image (PNG through ops_iconic_png.cpp, or the core's own format).
//
// Payload (little-endian): the object count (u64), then per object a tag byte (1 image, 2 region,
// 3 contour, 4 polygon) and its data. Every count and length is checked against the bytes that
// really follow before anything is allocated, and every object is validated as it is rebuilt.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/file_read.h"
#include "runtime/file_write.h"
#include "iconic.h"
#include "runtime/bytes.h"

namespace vcore {
namespace iconic {
namespace {

// These numbers are stored in the payload: put_object writes them, get_object and kind_allows test
// them. Renumbering one would make existing items unreadable or turn one kind into another.
constexpr uint8_t kTagImage = 1, kTagRegion = 2, kTagContour = 3, kTagPolygon = 4;
// Limit in bytes, shared by both directions: put_object cuts the creator text to it and get_image
// refuses a longer one. Lowering it would make the reader reject items already written with longer
// text.
constexpr size_t kMaxCreator = 256;

// ---- writing ----

struct Writer {
  // The caller's block, which already holds the header space when write_objects builds the Writer,
  // so b.size() is an offset from the start of the block and not of the payload.
  std::vector<unsigned char>& b;
  std::vector<Splice>* splices = nullptr;  // where byte channels go instead of b, when given
  // Added to b.size() this gives the length of the block as if the spliced bytes were in place;
  // both the splice offsets and the payload length depend on it.
  size_t spliced = 0;                      // bytes in the splices so far
  void u8(uint8_t v) { b.push_back(v); }
  void u32(uint32_t v) { append_u32(&b, v); }
  void u64(uint64_t v) { append_u64(&b, v); }
  void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  void f64(double v) { u64(real_bits(v)); }
};

// Takes 8 bytes for the count and 12 for each run, so two runs make 32 bytes. get_runs divides by
// the same 12, so a change to the fields of a run has to be made in both.
void put_runs(Writer& w, const Runs& runs) {
  w.u64(runs.size());
  for (const Run& r : runs) {
    w.i32(r.row);
    w.i32(r.cb);
    w.i32(r.ce);
  }
}

// No length or type is written with the pixels: get_image works the size out from width, height
// and the type list stored ahead of the channels.
void put_channel(Writer& w, const Channel& ch) {
  const size_t n = static_cast<size_t>(ch.pixels);
  switch (ch.type) {
    case PixelType::Byte:
      if (w.splices) {
        // The offset is the place in the finished block, earlier splices included: with 100 bytes
        // in b and 50 already spliced, this channel belongs at 150. Only a raw pointer is handed
        // over, which takes no share in the channel's ownership, so the objects have to outlive
        // the use of the splices.
        w.splices->push_back(Splice{w.b.size() + w.spliced, ch.bytes.get(), n});
        w.spliced += n;
      } else {
        w.b.insert(w.b.end(), ch.bytes.get(), ch.bytes.get() + n);
      }
      break;
    case PixelType::UInt2: {
      const size_t at = w.b.size();
      // Grown once for the whole channel and then filled by index. The start is kept as an offset
      // because resize may move the buffer, which would leave an earlier pointer dangling.
      w.b.resize(at + 2 * n);
      for (size_t i = 0; i < n; ++i) put_le<2>(w.b.data() + at + 2 * i, ch.as<uint16_t>()[i]);
      break;
    }
    case PixelType::Int4:
      for (size_t i = 0; i < n; ++i) w.i32(ch.as<int32_t>()[i]);
      break;
    case PixelType::Real:
      for (size_t i = 0; i < n; ++i) w.f64(ch.as<double>()[i]);
      break;
  }
}

// Appends one object; false for an object without serialised form.
bool put_object(Writer& w, const IconicObject* o) {
  // The order of the fields written here is the order in which get_image reads them; nothing in
  // the data names a field, so both must change together.
  if (auto* im = dynamic_cast<const Image*>(o)) {
    w.u8(kTagImage);
    w.u32(static_cast<uint32_t>(im->width()));
    w.u32(static_cast<uint32_t>(im->height()));
    w.u32(static_cast<uint32_t>(im->channels().size()));
    // All pixel types come before any pixel data, so the reader knows the byte size of each
    // channel before it reaches it.
    for (const ChannelPtr& ch : im->channels()) w.u8(static_cast<uint8_t>(ch->type));
    // Longer text is shortened silently instead of failing the write. The cut counts bytes, so a
    // character stored in several bytes can be split at the end.
    const std::string creator = im->creator().substr(0, kMaxCreator);
    w.u32(static_cast<uint32_t>(creator.size()));
    w.b.insert(w.b.end(), creator.begin(), creator.end());
    put_runs(w, im->domain()->runs());
    for (const ChannelPtr& ch : im->channels()) put_channel(w, *ch);
    return true;
  }
  if (auto* r = dynamic_cast<const Region*>(o)) {
    w.u8(kTagRegion);
    put_runs(w, r->runs());
    return true;
  }
  if (auto* x = dynamic_cast<const Xld*>(o)) {
    // Contours and polygons share one layout, a count and then row and column as doubles; the tag
    // alone tells them apart when read back.
    w.u8(x->polygon() ? kTagPolygon : kTagContour);
    w.u64(x->points().size());
    for (const Point& p : x->points()) {
      w.f64(p.row);
      w.f64(p.col);
    }
    return true;
  }
  return false;
}

}  // namespace

namespace {

// Builds header and payload in *block. After a failure *block and *splices may hold part of the
// objects, so the caller should use them only on kOk. *failed_at is set for kErrObjectClass alone.
unsigned write_objects(const ObjectList& objects, unsigned char kind, std::vector<unsigned char>* block,
                       std::vector<Splice>* splices, unsigned* failed_at) noexcept {
  try {
    // Reserves the header with zeros, since the payload length it carries is known only after the
    // last object has been written.
    block->assign(V_SERIAL_HEADER, 0);
    if (splices) splices->clear();
    Writer w{*block, splices};
    w.u64(objects.size());
    for (size_t n = 0; n < objects.size(); ++n) {
      // An empty pointer in the list is refused like an unsupported class. The reported position
      // counts from 1.
      if (!objects[n] || !put_object(w, objects[n].get())) {
        if (failed_at) *failed_at = static_cast<unsigned>(n + 1);
        return kErrObjectClass;
      }
    }
    // The length covers the spliced bytes too, although they are not in the block: 40 payload
    // bytes in the block and 1000 spliced ones give 1040.
    serial_header(kind, block->size() + w.spliced - V_SERIAL_HEADER, block->data());
    return kOk;
  } catch (...) {
    // The function is noexcept, so an exception from a growing vector has to be turned into a code
    // here; if it escaped, the program would terminate.
    return kErrNoMemory;
  }
}

}  // namespace

unsigned serialize_object_block(const ObjectList& objects, unsigned char kind, std::vector<unsigned char>* block,
                                unsigned* failed_at) noexcept {
  return write_objects(objects, kind, block, nullptr, failed_at);
}

// The block returned here has gaps wherever a splice belongs, so it can be read back only after
// the byte channels have been put in at their offsets. Channels of other pixel types are in the
// block as usual.
unsigned serialize_object_block_spliced(const ObjectList& objects, unsigned char kind, std::vector<unsigned char>* block,
                                        std::vector<Splice>* splices, unsigned* failed_at) noexcept {
  return write_objects(objects, kind, block, splices, failed_at);
}

namespace {

// The item block (header and payload) of the objects.
unsigned serialize(OpContext& ctx, const ObjectList& objects, unsigned char kind, std::vector<unsigned char>* block) {
  unsigned at = 0;
  const unsigned c = serialize_object_block(objects, kind, block, &at);
  // `at` is filled in for this code alone and counts from 1, hence at - 1. The object itself may
  // be null, which is why its class name is asked for only after a test.
  if (c == kErrObjectClass)
    return fail(ctx, c, "object " + std::to_string(at) + " (" + (objects[at - 1] ? objects[at - 1]->class_name() : "without data") +
                            ") cannot be serialized");
  if (c != kOk) return fail(ctx, c, "out of memory");
  return kOk;
}

// ---- reading ----

struct Reader {
  // Borrowed position in the caller's buffer. p and left move together in take, so p always has
  // exactly left readable bytes after it.
  const unsigned char* p;
  size_t left;
  // Comparing n with left, instead of adding n to p, keeps a huge length from overflowing the
  // pointer. On false neither the position nor *at changes, and the readers below then leave their
  // *v unset.
  bool take(size_t n, const unsigned char** at) {
    if (n > left) return false;
    *at = p;
    p += n;
    left -= n;
    return true;
  }
  bool u8(uint8_t* v) {
    const unsigned char* at;
    if (!take(1, &at)) return false;
    *v = at[0];
    return true;
  }
  bool u32(uint32_t* v) {
    const unsigned char* at;
    if (!take(4, &at)) return false;
    *v = get_u32(at);
    return true;
  }
  bool u64(uint64_t* v) {
    const unsigned char* at;
    if (!take(8, &at)) return false;
    *v = get_u64(at);
    return true;
  }
  bool i32(int32_t* v) {
    uint32_t u;
    if (!u32(&u)) return false;
    *v = static_cast<int32_t>(u);
    return true;
  }
  bool f64(double* v) {
    uint64_t bits;
    if (!u64(&bits)) return false;
    *v = bits_real(bits);
    return true;
  }
};

// Runs in normal form within the coordinate limits; anything else is corrupt data.
bool get_runs(Reader& r, Runs* out, std::string* why) {
  uint64_t n;
  // Dividing the remaining bytes avoids the overflow that n * 12 could have: with 30 bytes left at
  // most 2 runs are accepted. Passing this test also guarantees that every read in the loop below
  // succeeds, so their results are not looked at.
  if (!r.u64(&n) || n > static_cast<uint64_t>(kMaxRuns) || n > r.left / 12) {
    *why = "run count does not fit the data";
    return false;
  }
  out->resize(static_cast<size_t>(n));
  for (size_t k = 0; k < n; ++k) {
    Run& run = (*out)[k];
    r.i32(&run.row);
    r.i32(&run.cb);
    r.i32(&run.ce);
    // Rows must not fall, and two runs in one row need at least one free column between them.
    // After columns 0 to 3 a run starting at 4 is refused, as it should have been one run with the
    // first, while one starting at 5 passes. The sum is done in 64 bits because ce + 1 would
    // overflow at the largest int32_t, and the range is checked only after the loop.
    const bool ordered = k == 0 || run.row > (*out)[k - 1].row ||
                         (run.row == (*out)[k - 1].row && static_cast<int64_t>(run.cb) > static_cast<int64_t>((*out)[k - 1].ce) + 1);
    if (run.cb > run.ce || !ordered) {
      *why = "runs are not in normal form";
      return false;
    }
  }
  if (!runs_in_range(*out)) {
    *why = "runs outside the coordinate range";
    return false;
  }
  return true;
}

bool get_image(Reader& r, std::shared_ptr<const IconicObject>* out, std::string* why) {
  uint32_t w, h, nch, len;
  // The comma form stores the message and then yields false, so a refusal fits in one statement;
  // get_object uses it as well.
  if (!r.u32(&w) || !r.u32(&h) || !r.u32(&nch)) return *why = "truncated image header", false;
  // Has to come before w and h are cast to signed 32-bit values and multiplied for the pixel
  // count.
  if (!size_ok(w, h)) return *why = "image size outside the limits", false;
  if (nch < 1 || nch > static_cast<uint32_t>(kMaxChannels)) return *why = "bad channel count", false;
  std::vector<PixelType> types(nch);
  for (auto& t : types) {
    uint8_t b;
    // The range is tested before the cast because the switch over the type further down has no
    // default branch for a stray value.
    if (!r.u8(&b) || b < 1 || b > 4) return *why = "bad pixel type", false;
    t = static_cast<PixelType>(b);
  }
  const unsigned char* at;
  if (!r.u32(&len) || len > kMaxCreator || !r.take(len, &at)) return *why = "bad creator text", false;
  std::string creator(reinterpret_cast<const char*>(at), len);
  Runs dom;
  if (!get_runs(r, &dom, why)) return false;
  // A domain that clipping would change is refused, not trimmed, so an image is rebuilt exactly as
  // stored or not at all.
  if (clip(dom, static_cast<int32_t>(w), static_cast<int32_t>(h)) != dom) return *why = "domain outside the image", false;
  const int64_t pixels = static_cast<int64_t>(w) * h;
  std::vector<ChannelPtr> channels;
  for (PixelType t : types) {
    const size_t bytes = static_cast<size_t>(pixels) * pixel_size(t);
    // The bytes are claimed before the Channel is allocated, so a header announcing a large image
    // with little data behind it fails without the memory being requested.
    if (!r.take(bytes, &at)) return *why = "truncated pixel data", false;
    auto ch = std::make_shared<Channel>(t, pixels);
    switch (t) {
      // Single bytes have no byte order and can be copied in one go; the wider types are put
      // together value by value from little-endian bytes, which also avoids reading through a
      // misaligned pointer.
      case PixelType::Byte: std::memcpy(ch->bytes.get(), at, bytes); break;
      case PixelType::UInt2:
        for (int64_t i = 0; i < pixels; ++i) ch->as<uint16_t>()[i] = static_cast<uint16_t>(get_le<2>(at + 2 * i));
        break;
      case PixelType::Int4:
        for (int64_t i = 0; i < pixels; ++i) {
          ch->as<int32_t>()[i] = static_cast<int32_t>(get_u32(at + 4 * i));
        }
        break;
      case PixelType::Real:
        for (int64_t i = 0; i < pixels; ++i) {
          ch->as<double>()[i] = bits_real(get_u64(at + 8 * i));
        }
        break;
    }
    channels.push_back(std::move(ch));
  }
  *out = make_object<Image>(static_cast<int32_t>(w), static_cast<int32_t>(h), std::move(channels),
                            make_object<Region>(std::move(dom)), std::move(creator));
  return true;
}

bool get_object(Reader& r, std::shared_ptr<const IconicObject>* out, std::string* why) {
  // *out is assigned only once the whole object has been read and checked; on false it is
  // untouched and *why tells the reason.
  uint8_t tag;
  if (!r.u8(&tag)) return *why = "truncated object", false;
  if (tag == kTagImage) return get_image(r, out, why);
  if (tag == kTagRegion) {
    Runs runs;
    if (!get_runs(r, &runs, why)) return false;
    *out = make_object<Region>(std::move(runs));
    return true;
  }
  if (tag == kTagContour || tag == kTagPolygon) {
    uint64_t n;
    // A point takes 16 bytes, so 40 remaining bytes allow at most 2 points. The test covers all
    // reads in the loop, whose results are therefore ignored. A count of 0 is accepted and gives
    // an object without points.
    if (!r.u64(&n) || n > static_cast<uint64_t>(kMaxPoints) || n > r.left / 16) return *why = "point count does not fit the data", false;
    std::vector<Point> pts(static_cast<size_t>(n));
    for (Point& p : pts) {
      r.f64(&p.row);
      r.f64(&p.col);
      // The finite test is needed besides the limit: a comparison with NaN is false, so NaN would
      // slip past the fabs checks.
      if (!std::isfinite(p.row) || !std::isfinite(p.col) || std::fabs(p.row) > kMaxCoord || std::fabs(p.col) > kMaxCoord)
        return *why = "point outside the coordinate range", false;
    }
    *out = make_object<Xld>(tag == kTagPolygon, std::move(pts));
    return true;
  }
  return *why = "unknown object tag " + std::to_string(tag), false;
}

// Which object tags a kind of item may hold.
bool kind_allows(unsigned char kind, uint8_t tag) {
  switch (kind) {
    // Lets unknown tags through as well; get_object refuses those with a message that names the
    // tag.
    case kSerialKindObject: return true;
    case kSerialKindImage: return tag == kTagImage;
    case kSerialKindRegion: return tag == kTagRegion;
    case kSerialKindXld: return tag == kTagContour || tag == kTagPolygon;
    default: return false;
  }
}

}  // namespace

// *out is replaced only after the last object and the end of the data have been checked, so a
// caller's list survives a failure unchanged.
unsigned deserialize_object_block(const unsigned char* data, size_t size, unsigned char kind, ObjectList* out,
                                  std::string* why) noexcept {
  try {
    SerialHead head;
    const unsigned c = serial_block_read(data, size, &head, why);
    if (c != kOk) return c;
    const unsigned char got = head.kind;
    // Asking for kSerialKindObject accepts each iconic kind, but not the reverse: a caller who
    // wants regions is refused an item of the general kind, even if it holds nothing but regions.
    if (got < kSerialKindObject || got > kSerialKindXld || (kind != kSerialKindObject && got != kind)) {
      *why = "the item holds no objects of the expected kind (kind byte " + std::to_string(got) + ")";
      return kErrSerialData;
    }
    // The subtraction relies on serial_block_read having succeeded, which is why its code is
    // tested first.
    Reader r{data + V_SERIAL_HEADER, size - V_SERIAL_HEADER};
    uint64_t count;
    // Each object takes at least its tag byte, so a count above the remaining bytes cannot be
    // true. This also bounds the reserve below.
    if (!r.u64(&count) || count > r.left || count > static_cast<uint64_t>(kMaxObjects)) {
      *why = "object count does not fit the data";
      return kErrSerialData;
    }
    ObjectList objects;
    objects.reserve(static_cast<size_t>(count));
    for (uint64_t n = 0; n < count; ++n) {
      // Looks at the tag without consuming it, since get_object reads it again. The test uses the
      // kind found in the header, so an image item holding a region is refused even when any kind
      // was asked for. With no bytes left the check is skipped and get_object reports a truncated
      // object.
      if (r.left && !kind_allows(got, r.p[0])) {
        *why = "object " + std::to_string(n + 1) + " is of a kind the item may not hold";
        return kErrSerialData;
      }
      std::shared_ptr<const IconicObject> o;
      std::string detail;
      if (!get_object(r, &o, &detail)) {
        *why = "object " + std::to_string(n + 1) + ": " + detail;
        return kErrSerialData;
      }
      objects.push_back(std::move(o));
    }
    // Leftover bytes mean that count and data disagree, so the whole item is refused although
    // every object was readable.
    if (r.left) {
      *why = std::to_string(r.left) + " bytes after the last object";
      return kErrSerialData;
    }
    *out = std::move(objects);
    return kOk;
  } catch (...) {
    *why = "out of memory";
    return kErrNoMemory;
  }
}

namespace {

// Rebuilds the objects of an item block; `kind` is the kind expected (kSerialKindObject accepts
// every iconic kind).
unsigned deserialize(OpContext& ctx, const unsigned char* data, size_t size, unsigned char kind, ObjectList* out) {
  std::string why;
  const unsigned c = deserialize_object_block(data, size, kind, out, &why);
  return c == kOk ? kOk : fail(ctx, c, why);
}

// ---- operators ----

template <class T>
unsigned check_all(OpContext& ctx, const ObjectList& objects, const char* what) {
  // A null object fails too, because dynamic_cast of a null pointer yields null. An empty list
  // passes, so callers that need an object must check the count themselves.
  for (size_t n = 0; n < objects.size(); ++n)
    if (!dynamic_cast<const T*>(objects[n].get()))
      return fail(ctx, kErrObjectClass, "object " + std::to_string(n + 1) + " is no " + what);
  return kOk;
}

unsigned serialize_op(OpContext& ctx, unsigned char kind) {
  ObjectList objects;
  unsigned c = in_objects(ctx, 1, &objects);
  if (c != kOk) return c;
  // At most one of these three tests applies to a given kind, so a later one cannot overwrite an
  // earlier error. The general kind has no test here; put_object refuses what it cannot write.
  if (kind == kSerialKindImage) c = check_all<Image>(ctx, objects, "image");
  if (kind == kSerialKindRegion) c = check_all<Region>(ctx, objects, "region");
  if (kind == kSerialKindXld) c = check_all<Xld>(ctx, objects, "contour or polygon");
  if (c != kOk) return c;
  std::vector<unsigned char> block;
  c = serialize(ctx, objects, kind, &block);
  if (c != kOk) return c;
  return out_item(ctx, 0, std::move(block));
}

unsigned deserialize_op(OpContext& ctx, unsigned char kind) {
  // The shared pointer keeps the item's bytes alive while deserialize reads from them.
  std::shared_ptr<const SerializedItem> item;
  unsigned c = in_item(ctx, 0, &item);
  if (c != kOk) return c;
  ObjectList objects;
  c = deserialize(ctx, item->bytes.data(), item->bytes.size(), kind, &objects);
  if (c != kOk) return c;
  return out_objects(ctx, 1, std::move(objects));
}

// Registered operators receive only the context, so each of these small functions fixes the kind
// for the shared code above.
unsigned op_serialize_object(OpContext& ctx) { return serialize_op(ctx, kSerialKindObject); }
unsigned op_serialize_image(OpContext& ctx) { return serialize_op(ctx, kSerialKindImage); }
unsigned op_serialize_region(OpContext& ctx) { return serialize_op(ctx, kSerialKindRegion); }
unsigned op_serialize_xld(OpContext& ctx) { return serialize_op(ctx, kSerialKindXld); }
unsigned op_deserialize_object(OpContext& ctx) { return deserialize_op(ctx, kSerialKindObject); }
unsigned op_deserialize_image(OpContext& ctx) { return deserialize_op(ctx, kSerialKindImage); }
unsigned op_deserialize_region(OpContext& ctx) { return deserialize_op(ctx, kSerialKindRegion); }
unsigned op_deserialize_xld(OpContext& ctx) { return deserialize_op(ctx, kSerialKindXld); }

// ---- files ----

unsigned write_file(OpContext& ctx, const std::string& path, const std::vector<unsigned char>& bytes) {
  // A failed write leaves the path as it was (see file_write.h).
  bool at_open = false;
  const int error = write_whole_file(path, bytes.data(), bytes.size(), &at_open);
  return error == 0 ? kOk : fail(ctx, kErrFileIO, write_failure(path, error, at_open));
}

unsigned op_write_object(OpContext& ctx) {
  ObjectList objects;
  std::string path;
  unsigned c = in_objects(ctx, 1, &objects);
  if (c == kOk) c = in_string(ctx, 0, &path);
  if (c != kOk) return c;
  std::vector<unsigned char> block;
  // The block is completed in memory first, so an object that cannot be serialized is reported
  // before the file is touched.
  c = serialize(ctx, objects, kSerialKindObject, &block);
  if (c != kOk) return c;
  return write_file(ctx, path, block);
}

unsigned op_read_object(OpContext& ctx) {
  std::string path;
  unsigned c = in_string(ctx, 0, &path);
  if (c != kOk) return c;
  std::vector<unsigned char> bytes;
  std::string why;
  if ((c = read_whole_file(path, &bytes, &why)) != kOk) return fail(ctx, c, why);
  ObjectList objects;
  // Asking for the general kind means that files written by write_image in the vimg format can be
  // read here too.
  c = deserialize(ctx, bytes.data(), bytes.size(), kSerialKindObject, &objects);
  if (c != kOk) return c;
  return out_objects(ctx, 1, std::move(objects));
}

unsigned op_write_image(OpContext& ctx) {
  ObjectList objects;
  int format;  // 0 png, 1 vimg
  std::string path;
  double fill;
  unsigned c = in_objects(ctx, 1, &objects);
  // The position of a name in this list is the value stored in format, so the order has to match
  // the tests below.
  if (c == kOk) c = in_choice(ctx, 0, {"png", "vimg"}, &format);
  // The fill value is read for both formats but used only by png_write; the vimg format stores the
  // domain itself.
  if (c == kOk) c = in_real(ctx, 1, &fill);
  if (c == kOk) c = in_string(ctx, 2, &path);
  if (c == kOk) c = check_all<Image>(ctx, objects, "image");
  if (c != kOk) return c;
  // Needed before objects[0] is touched, because check_all accepts an empty list.
  if (objects.size() != 1)
    return fail(ctx, kErrObjectCount, "one image expected, got " + std::to_string(objects.size()) + " objects");
  // The unchecked cast is valid because check_all<Image> has already confirmed the class.
  const auto& im = static_cast<const Image&>(*objects[0]);
  if (format == 0) {
    std::string why;
    c = png_write(path, im, fill, &why);
    if (c == kErrParamValue) return fail_input(ctx, c, 1, why);  // the fill value, png_write's one refusal of a value
    return c == kOk ? kOk : fail(ctx, c, why);
  }
  std::vector<unsigned char> block;
  // The item gets the image kind, not the general one, since read_image accepts no other kind.
  c = serialize(ctx, objects, kSerialKindImage, &block);
  return c == kOk ? write_file(ctx, path, block) : c;
}

unsigned op_read_image(OpContext& ctx) {
  std::vector<std::string> paths;
  unsigned c = in_strings(ctx, 0, &paths);
  if (c != kOk) return c;
  if (paths.empty()) return fail_input(ctx, kErrLengths, 0, ": at least one file name expected");
  // Collects the images in the order of the paths and is handed over after the last file, so one
  // bad file fails the call without any output. A file of the core's format adds as many images as
  // it holds.
  ObjectList out;
  for (const std::string& path : paths) {
    // The kind of file is told by its first bytes, never by its name.
    FileReader in;
    std::string why;
    if ((c = in.open(path, &why)) != kOk) return fail(ctx, c, why);
    unsigned char head[8] = {0};
    // A file shorter than 8 bytes is no error at this point: got tells how many bytes are real,
    // and both tests below take it into account.
    const size_t got = std::fread(head, 1, sizeof head, in.stream());
    static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (got == 8 && std::memcmp(head, kPng, 8) == 0) {
      ImagePtr im;
      c = png_read(in, &im, &why);
      if (c != kOk) return fail(ctx, c, "'" + path + "': " + why);
      out.push_back(std::move(im));
    } else if (serial_magic_at(head, got)) {
      std::vector<unsigned char> bytes;
      c = in.read_all(&bytes, &why);
      if (c != kOk) return fail(ctx, c, why);
      ObjectList images;
      // Expects the image kind, so a file from write_object is refused here even if it contains a
      // single image; read_object can read it.
      c = deserialize(ctx, bytes.data(), bytes.size(), kSerialKindImage, &images);
      if (c != kOk) return c;
      out.insert(out.end(), images.begin(), images.end());
    } else {
      return fail(ctx, kErrImageFile, "'" + path + "' is neither a PNG file nor an image file of the core");
    }
  }
  return out_objects(ctx, 1, std::move(out));
}

}  // namespace

// The operators have internal linkage, so this registration is what makes them reachable from
// outside. A new operator needs its line here as well.
void register_iconic_serial_ops() {
  register_op(vop::kDeserializeXld, op_deserialize_xld);
  register_op(vop::kSerializeXld, op_serialize_xld);
  register_op(vop::kReadObject, op_read_object);
  register_op(vop::kWriteObject, op_write_object);
  register_op(vop::kDeserializeObject, op_deserialize_object);
  register_op(vop::kSerializeObject, op_serialize_object);
  register_op(vop::kDeserializeImage, op_deserialize_image);
  register_op(vop::kSerializeImage, op_serialize_image);
  register_op(vop::kDeserializeRegion, op_deserialize_region);
  register_op(vop::kSerializeRegion, op_serialize_region);
  register_op(vop::kWriteImage, op_write_image);
  register_op(vop::kReadImage, op_read_image);
}

}  // namespace iconic
}  // namespace vcore
