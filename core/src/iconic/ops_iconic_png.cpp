// ops_iconic_png.cpp: PNG files through libpng, for read_image and write_image.
//
// libpng reports errors by longjmp. The functions that call libpng under setjmp (png_*_phase)
// hold plain data only, so no destructor is ever skipped: every buffer is allocated by the C++
// callers before or after a phase, and the libpng structures are destroyed by a guard in the
// caller. Sizes from IHDR are checked against the core's limits before anything is allocated.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/file_read.h"
#include "runtime/file_write.h"
#include "iconic.h"

namespace vcore {
namespace iconic {
namespace {

// What a phase shares with libpng's error callback.
struct PngContext {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::FILE* file = nullptr;
  char message[256] = {0};
};

void on_error(png_structp png, png_const_charp text) {
  auto* ctx = static_cast<PngContext*>(png_get_error_ptr(png));
  std::snprintf(ctx->message, sizeof ctx->message, "%s", text ? text : "libpng error");
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// ---- reading ----

struct PngHeader {
  png_uint_32 width;
  png_uint_32 height;
  int channels;
  int depth;  // 8 or 16 after the transformations
  size_t rowbytes;
  unsigned long long raw_bytes;  // the decompressed image data the file must hold (filter bytes too)
};

// Deflate cannot compress better than about 1032 to 1, so image data larger than this many times
// the file's size cannot be in the file: such a header is refused before the image is allocated.
constexpr unsigned long long kMaxDeflateRatio = 1032;

// Reads the header and sets up the transformations; false with ctx->message set on failure.
bool png_read_header_phase(PngContext* ctx, PngHeader* h) {
  if (setjmp(png_jmpbuf(ctx->png))) return false;
  png_init_io(ctx->png, ctx->file);
  png_read_info(ctx->png, ctx->info);
  png_uint_32 w = 0, hh = 0;
  int depth = 0, color = 0, interlace = 0;
  png_get_IHDR(ctx->png, ctx->info, &w, &hh, &depth, &color, &interlace, nullptr, nullptr);
  if (!size_ok(w, hh)) {
    std::snprintf(ctx->message, sizeof ctx->message, "image size %lu x %lu outside the core's limits",
                  static_cast<unsigned long>(w), static_cast<unsigned long>(hh));
    return false;
  }
  // The rows as the file stores them, before the transformations below expand them.
  const unsigned long long raw_row = (static_cast<unsigned long long>(w) * png_get_channels(ctx->png, ctx->info) *
                                          static_cast<unsigned>(depth) + 7) / 8 + 1;
  h->raw_bytes = raw_row * hh;
  if (color == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(ctx->png);
  if (color == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(ctx->png);
  if (png_get_valid(ctx->png, ctx->info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(ctx->png);
  if (depth == 16) png_set_swap(ctx->png);  // little-endian samples in memory
  png_set_interlace_handling(ctx->png);
  png_read_update_info(ctx->png, ctx->info);
  h->width = w;
  h->height = hh;
  h->channels = png_get_channels(ctx->png, ctx->info);
  h->depth = png_get_bit_depth(ctx->png, ctx->info);
  h->rowbytes = png_get_rowbytes(ctx->png, ctx->info);
  return true;
}

bool png_read_rows_phase(PngContext* ctx, png_bytepp rows) {
  if (setjmp(png_jmpbuf(ctx->png))) return false;
  png_read_image(ctx->png, rows);
  png_read_end(ctx->png, nullptr);
  return true;
}

// ---- writing ----

struct PngLayout {
  png_uint_32 width;
  png_uint_32 height;
  int depth;
  int color;
};

bool png_write_phase(PngContext* ctx, const PngLayout* layout, png_bytepp rows) {
  if (setjmp(png_jmpbuf(ctx->png))) return false;
  png_init_io(ctx->png, ctx->file);
  png_set_IHDR(ctx->png, ctx->info, layout->width, layout->height, layout->depth, layout->color, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(ctx->png, ctx->info);
  png_write_image(ctx->png, rows);
  png_write_end(ctx->png, nullptr);
  return true;
}

// Destroys the libpng structures on every path (the stream belongs to the FileReader).
struct ReadGuard {
  PngContext& c;
  ~ReadGuard() {
    if (c.png) png_destroy_read_struct(&c.png, c.info ? &c.info : nullptr, nullptr);
  }
};

// The stream of a write belongs to the FileWriter, which closes it.
struct WriteGuard {
  PngContext& c;
  ~WriteGuard() {
    if (c.png) png_destroy_write_struct(&c.png, c.info ? &c.info : nullptr);
  }
};

}  // namespace

unsigned png_read(FileReader& in, ImagePtr* out, std::string* why) {
  PngContext ctx;
  ReadGuard guard{ctx};
  ctx.file = in.stream();
  if (std::fseek(ctx.file, 0, SEEK_SET) != 0) {
    *why = std::string("cannot read: ") + std::strerror(errno);
    return kErrFileIO;
  }
  // The size in IHDR is checked before libpng reads further, so a hostile size costs nothing.
  unsigned char head[24];
  if (std::fread(head, 1, sizeof head, ctx.file) == sizeof head && std::memcmp(head + 12, "IHDR", 4) == 0) {
    auto be32 = [](const unsigned char* p) {
      return static_cast<int64_t>(p[0]) << 24 | static_cast<int64_t>(p[1]) << 16 | static_cast<int64_t>(p[2]) << 8 | p[3];
    };
    if (!size_ok(be32(head + 16), be32(head + 20))) {
      *why = "image size " + std::to_string(be32(head + 16)) + " x " + std::to_string(be32(head + 20)) +
             " outside the core's limits";
      return kErrImageSize;
    }
  }
  const long file_size = static_cast<long>(in.size());
  std::rewind(ctx.file);
  ctx.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ctx, on_error, on_warning);
  if (ctx.png) ctx.info = png_create_info_struct(ctx.png);
  if (!ctx.png || !ctx.info) return kErrNoMemory;
  // libpng's own limits: the core's image sides, and no ancillary chunk larger than the file could
  // make it (a compressed text chunk expands as it likes otherwise).
  png_set_user_limits(ctx.png, static_cast<png_uint_32>(kMaxSide), static_cast<png_uint_32>(kMaxSide));
  png_set_chunk_cache_max(ctx.png, 1000);
  png_set_chunk_malloc_max(ctx.png, 8u << 20);
  PngHeader h{};
  if (!png_read_header_phase(&ctx, &h)) {
    *why = ctx.message;
    return std::strstr(ctx.message, "limit") ? kErrImageSize : kErrImageFile;
  }
  if (file_size < 0 || h.raw_bytes > static_cast<unsigned long long>(file_size) * kMaxDeflateRatio) {
    *why = "the file (" + std::to_string(file_size) + " bytes) is too small to hold the " + std::to_string(h.raw_bytes) +
           " bytes of image data its header announces for " + std::to_string(h.width) + " x " +
           std::to_string(h.height) + " pixels";
    return kErrImageFile;
  }
  const size_t sample = h.depth == 16 ? 2 : 1;
  if (h.channels < 1 || h.channels > 4 || (h.depth != 8 && h.depth != 16) ||
      h.rowbytes != static_cast<size_t>(h.width) * h.channels * sample) {
    *why = "unsupported PNG layout";
    return kErrImageFile;
  }
  std::vector<unsigned char> pixels(h.rowbytes * h.height);
  std::vector<png_bytep> rows(h.height);
  for (png_uint_32 r = 0; r < h.height; ++r) rows[r] = pixels.data() + r * h.rowbytes;
  if (!png_read_rows_phase(&ctx, rows.data())) {
    *why = ctx.message;
    return kErrImageFile;
  }
  // Interleaved samples become one channel each.
  const int64_t n = static_cast<int64_t>(h.width) * h.height;
  const PixelType type = h.depth == 16 ? PixelType::UInt2 : PixelType::Byte;
  std::vector<ChannelPtr> channels;
  for (int k = 0; k < h.channels; ++k) {
    auto ch = std::make_shared<Channel>(type, n);
    if (type == PixelType::Byte) {
      for (int64_t i = 0; i < n; ++i) ch->as<uint8_t>()[i] = pixels[static_cast<size_t>(i * h.channels + k)];
    } else {
      for (int64_t i = 0; i < n; ++i) {
        uint16_t v;
        std::memcpy(&v, pixels.data() + 2 * (i * h.channels + k), 2);
        ch->as<uint16_t>()[i] = v;
      }
    }
    channels.push_back(std::move(ch));
  }
  const auto w = static_cast<int32_t>(h.width), hh = static_cast<int32_t>(h.height);
  *out = make_object<Image>(w, hh, std::move(channels), make_object<Region>(rectangle(0, 0, hh - 1, w - 1)), "read_image");
  return kOk;
}

unsigned png_write(const std::string& path, const Image& im, double fill, std::string* why) {
  const size_t nch = im.channels().size();
  const PixelType type = im.type();
  if ((type != PixelType::Byte && type != PixelType::UInt2) || nch > 4) {
    *why = "PNG holds byte or uint2 images of 1 to 4 channels";
    return kErrPixelType;
  }
  for (const ChannelPtr& ch : im.channels()) {
    if (ch->type != type) {
      *why = "PNG needs channels of one pixel type";
      return kErrPixelType;
    }
  }
  const double top = type == PixelType::Byte ? 255 : 65535;
  if (!(fill >= 0 && fill <= top)) {
    *why = "outside the range of the pixel type";  // the caller names the fill value
    return kErrParamValue;
  }
  // Interleave, big-endian for 16 bits; pixels outside the domain get the fill value.
  const size_t sample = type == PixelType::Byte ? 1 : 2;
  const size_t w = static_cast<size_t>(im.width()), h = static_cast<size_t>(im.height());
  const auto fillv = static_cast<unsigned>(fill + 0.5);
  std::vector<unsigned char> data(w * h * nch * sample);
  for (size_t i = 0; i < w * h; ++i) {
    for (size_t k = 0; k < nch; ++k) {
      unsigned char* at = data.data() + (i * nch + k) * sample;
      if (sample == 1) {
        at[0] = static_cast<unsigned char>(fillv);
      } else {
        at[0] = static_cast<unsigned char>(fillv >> 8);
        at[1] = static_cast<unsigned char>(fillv);
      }
    }
  }
  for (const Run& r : im.domain()->runs()) {
    for (int64_t c = r.cb; c <= r.ce; ++c) {
      const size_t i = static_cast<size_t>(r.row) * w + static_cast<size_t>(c);
      for (size_t k = 0; k < nch; ++k) {
        unsigned char* at = data.data() + (i * nch + k) * sample;
        if (sample == 1) {
          at[0] = im.channels()[k]->as<uint8_t>()[i];
        } else {
          const uint16_t v = im.channels()[k]->as<uint16_t>()[i];
          at[0] = static_cast<unsigned char>(v >> 8);
          at[1] = static_cast<unsigned char>(v);
        }
      }
    }
  }
  std::vector<png_bytep> rows(h);
  for (size_t r = 0; r < h; ++r) rows[r] = data.data() + r * w * nch * sample;
  static const int kColor[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGBA};
  const PngLayout layout{static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), sample == 1 ? 8 : 16, kColor[nch - 1]};

  // A failed write leaves the path as it was (see file_write.h).
  PngContext ctx;
  FileWriter out;
  bool written;
  {
    WriteGuard guard{ctx};
    const int error = out.open(path);
    if (error) {
      *why = write_failure(path, error, true);
      return kErrFileIO;
    }
    ctx.file = out.stream();
    ctx.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &ctx, on_error, on_warning);
    if (ctx.png) ctx.info = png_create_info_struct(ctx.png);
    if (!ctx.png || !ctx.info) return kErrNoMemory;
    written = png_write_phase(&ctx, &layout, rows.data());
  }
  if (written) {
    const int error = out.commit();
    written = error == 0;
    if (!written) {
      *why = write_failure(path, error, false);
      return kErrFileIO;
    }
  }
  if (!written) {
    // A write of the stream that failed has the system's reason (libpng's text is only "Write Error").
    *why = out.stream_error() ? write_failure(path, out.stream_error(), false) : "cannot write '" + path + "': " + ctx.message;
    return kErrFileIO;
  }
  return kOk;
}

}  // namespace iconic
}  // namespace vcore
