// ops_window.cpp: off-screen graphics windows. A window is an RGB buffer of its size that the
// display operators draw into with the window's colour, drawing mode and line width; the part of
// the image plane the window shows (set_part) is scaled to the window's size. dump_window_image
// answers the buffer as an image, dump_window writes it as PNG. There is no screen: mouse input and
// interactive drawing fail with kErrNoDisplay. docs/graphics.md gives the pixel coverage rules.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "iconic/iconic.h"
#include "runtime/iconic_objects.h"
#include "runtime/operators.h"
#include "runtime/tuple_record.h"
#include "semantic_types.h"
#include "tools/tools.h"

namespace vcore {
namespace {

using iconic::Image;
using iconic::ImagePtr;
using iconic::Region;
using iconic::Run;
using iconic::Runs;
using iconic::Xld;
using namespace args;  // NOLINT: the core's argument readers and failures

constexpr int32_t kDefaultSide = 512;
constexpr double kMaxLineWidth = 2000.0;
// Lines are clipped to this square of window coordinates before they are rounded (see line()).
constexpr double kLineBox = 536870912.0;  // 2^29
// The text cell of write_string: a character advances the text position by this many columns.
constexpr int kCharWidth = 8;
constexpr int kCharHeight = 16;

struct Rgb {
  uint8_t r, g, b;
};

struct NamedColor {
  const char* name;
  Rgb rgb;
};
const NamedColor kColors[] = {
    {"black", {0, 0, 0}},          {"white", {255, 255, 255}},     {"red", {255, 0, 0}},
    {"green", {0, 255, 0}},        {"blue", {0, 0, 255}},          {"cyan", {0, 255, 255}},
    {"magenta", {255, 0, 255}},    {"yellow", {255, 255, 0}},      {"gray", {190, 190, 190}},
    {"dim gray", {105, 105, 105}}, {"light gray", {211, 211, 211}}, {"orange", {255, 165, 0}},
    {"spring green", {0, 255, 127}}, {"violet", {238, 130, 238}},  {"gold", {255, 215, 0}},
    {"coral", {255, 127, 80}},     {"slate blue", {106, 90, 205}}, {"forest green", {34, 139, 34}},
};
// The colours of set_colored, in order: 3, 6 or 12 of them.
const char* const kColoredCycle[] = {"red",    "green",        "blue",   "cyan", "magenta", "yellow",
                                     "orange", "spring green", "violet", "gold", "coral",   "slate blue"};

bool parse_color(const std::string& text, Rgb* out) {
  for (const NamedColor& c : kColors) {
    if (text == c.name) {
      *out = c.rgb;
      return true;
    }
  }
  if (text.size() == 7 && text[0] == '#') {
    unsigned v[3];
    for (int k = 0; k < 3; ++k) {
      unsigned x = 0;
      for (int j = 1; j <= 2; ++j) {
        char ch = text[static_cast<size_t>(2 * k + j)];
        int d = ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10 : -1;
        if (d < 0) return false;
        x = x * 16 + static_cast<unsigned>(d);
      }
      v[k] = x;
    }
    *out = Rgb{static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]), static_cast<uint8_t>(v[2])};
    return true;
  }
  return false;
}

std::string color_text(const Rgb& c) {
  for (const NamedColor& n : kColors)
    if (n.rgb.r == c.r && n.rgb.g == c.g && n.rgb.b == c.b) return n.name;
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
  return buf;
}

// The window: three planes of width x height bytes and the drawing state, all under mu.
struct Window : tools::Tool {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> planes[3];
  // The part of the image plane shown: rows r1..r2, columns c1..c2 (pixel indices, inclusive).
  double r1 = 0, c1 = 0, r2 = 0, c2 = 0;
  std::vector<Rgb> colors{Rgb{255, 255, 255}};  // drawn in turn, one per object or shape
  size_t next_color = 0;
  bool fill = true;
  double line_width = 1.0;
  Rgb background{0, 0, 0};
  bool flush = true;
  Vlong trow = 0, tcol = 0;  // text position in window pixels

  double sy() const { return height / (r2 - r1 + 1.0); }
  double sx() const { return width / (c2 - c1 + 1.0); }
  Rgb take_color() {
    Rgb c = colors[next_color % colors.size()];
    ++next_color;
    return c;
  }
  void clear() {
    for (int k = 0; k < 3; ++k) {
      uint8_t v = k == 0 ? background.r : k == 1 ? background.g : background.b;
      std::fill(planes[k].begin(), planes[k].end(), v);
    }
  }
  void span(int32_t y, int32_t x0, int32_t x1, const Rgb& c) {
    if (y < 0 || y >= height) return;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, width - 1);
    if (x0 > x1) return;
    size_t at = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x0);
    size_t n = static_cast<size_t>(x1 - x0 + 1);
    std::memset(planes[0].data() + at, c.r, n);
    std::memset(planes[1].data() + at, c.g, n);
    std::memset(planes[2].data() + at, c.b, n);
  }
  // Window coordinates of an image point (the centre of pixel (r, c) is the point (r, c)).
  double wy(double r) const { return (r - r1 + 0.5) * sy() - 0.5; }
  double wx(double c) const { return (c - c1 + 0.5) * sx() - 0.5; }
  // A line between two image points: the pixels of the digital line between the nearest window
  // pixels of its ends, each stamped with the brush, a square of the line width's side centred on
  // it (the extra row and column of an even width go down and to the right).
  //
  // Drawn row by row of the window, never pixel by pixel of the line, so the time is bounded by the
  // window rows the line and its brush cover, whatever its length or width. The digital line steps
  // its major direction once per pixel; its n-th pixel has the minor offset
  // floor((2 n minor + major) / (2 major)), the pixel the error-term walk from the first end
  // reaches. A window row is covered by the brushes of consecutive pixels of the line, which join
  // into one span.
  void line(double ra, double ca, double rb, double cb, const Rgb& c) {
    double ya = wy(ra), xa = wx(ca), yb = wy(rb), xb = wx(cb);
    if (!clip_to_box(&ya, &xa, &yb, &xb)) return;
    const int64_t y0 = std::llround(ya), x0 = std::llround(xa), y1 = std::llround(yb), x1 = std::llround(xb);
    const int64_t w = std::max<int64_t>(1, std::llround(line_width));
    const int64_t lo = -(w - 1) / 2, hi = lo + w - 1;  // the brush's rows and columns about a pixel
    const int64_t adx = std::llabs(x1 - x0), ady = std::llabs(y1 - y0);
    const int64_t stx = x0 < x1 ? 1 : -1, sty = y0 < y1 ? 1 : -1;
    const bool x_major = adx >= ady;
    const int64_t major = std::max(adx, ady), minor = std::min(adx, ady);
    // The minor offset of pixel n (0 <= n <= major); the products stay below 2^62.
    auto offset = [&](int64_t n) { return major == 0 ? 0 : (2 * n * minor + major) / (2 * major); };
    auto x_at = [&](int64_t n) { return x0 + stx * (x_major ? n : offset(n)); };
    // The rows of pixel n counted from y0 along the line: non-decreasing in n.
    auto t_at = [&](int64_t n) { return x_major ? offset(n) : n; };
    const int64_t first = std::max<int64_t>(0, std::min(y0, y1) + lo);
    const int64_t last = std::min<int64_t>(height - 1, std::max(y0, y1) + hi);
    for (int64_t y = first; y <= last; ++y) {
      // The pixels whose brush covers row y lie in rows y - hi .. y - lo.
      int64_t t1 = sty > 0 ? y - hi - y0 : y0 - (y - lo), t2 = sty > 0 ? y - lo - y0 : y0 - (y - hi);
      t1 = std::max<int64_t>(t1, 0);
      t2 = std::min<int64_t>(t2, ady);
      if (t1 > t2) continue;
      int64_t a = 0, b = major;  // the first n with t_at(n) >= t1
      while (a < b) {
        const int64_t m = a + (b - a) / 2;
        if (t_at(m) >= t1)
          b = m;
        else
          a = m + 1;
      }
      const int64_t na = a;
      b = major;  // the last n with t_at(n) <= t2
      while (a < b) {
        const int64_t m = a + (b - a + 1) / 2;
        if (t_at(m) <= t2)
          a = m;
        else
          b = m - 1;
      }
      const int64_t xl = std::min(x_at(na), x_at(a)) + lo, xr = std::max(x_at(na), x_at(a)) + hi;
      if (xr < 0 || xl >= width) continue;
      span(static_cast<int32_t>(y), static_cast<int32_t>(std::max<int64_t>(xl, 0)),
           static_cast<int32_t>(std::min<int64_t>(xr, width - 1)), c);
    }
  }
  // Clips the segment to the square of half side kLineBox about the window origin (Liang-Barsky),
  // far beyond any window and its brush, so that its rounded ends are exact integers whose products
  // fit. A segment inside the square stays exactly as it is. False when it misses the square.
  static bool clip_to_box(double* ya, double* xa, double* yb, double* xb) {
    if (!(std::isfinite(*ya) && std::isfinite(*xa) && std::isfinite(*yb) && std::isfinite(*xb))) return false;
    const double box = kLineBox;
    if (std::fabs(*ya) <= box && std::fabs(*xa) <= box && std::fabs(*yb) <= box && std::fabs(*xb) <= box) return true;
    const double dy = *yb - *ya, dx = *xb - *xa;
    double t0 = 0, t1 = 1;
    const double p[4] = {-dx, dx, -dy, dy}, q[4] = {*xa + box, box - *xa, *ya + box, box - *ya};
    for (int k = 0; k < 4; ++k) {
      if (p[k] == 0) {
        if (q[k] < 0) return false;
        continue;
      }
      const double r = q[k] / p[k];
      if (p[k] < 0)
        t0 = std::max(t0, r);
      else
        t1 = std::min(t1, r);
      if (t0 > t1) return false;
    }
    const double ya0 = *ya, xa0 = *xa;
    *ya = std::clamp(ya0 + t0 * dy, -box, box);
    *xa = std::clamp(xa0 + t0 * dx, -box, box);
    *yb = std::clamp(ya0 + t1 * dy, -box, box);
    *xb = std::clamp(xa0 + t1 * dx, -box, box);
    return true;
  }
  // The image row shown by window row y: the one whose window rows (as rows_of gives them) hold y;
  // likewise the image column of window column x.
  int64_t row_shown(int64_t y) const { return shown(y, r1, sy()); }
  int64_t col_shown(int64_t x) const { return shown(x, c1, sx()); }
  static int64_t shown(int64_t y, double origin, double scale) {
    auto first_of = [&](double r) { return std::ceil((r - origin) * scale - 0.5); };
    const double yd = static_cast<double>(y);
    double r = std::floor(origin + (yd + 0.5) / scale);
    while (first_of(r) > yd) r -= 1;
    while (first_of(r + 1) <= yd) r += 1;
    return static_cast<int64_t>(r);
  }
  // The image rows within lo..hi that some window row shows, ascending, each with the rows above
  // and below it when `neighbours` (a region's margin depends on them): at most three per window
  // row, so that a shape is computed only where the window shows it.
  std::vector<int64_t> rows_shown(int64_t lo, int64_t hi, bool neighbours) const {
    std::vector<int64_t> rows;
    const int64_t d = neighbours ? 1 : 0;
    for (int64_t y = 0; y < height; ++y) {
      const int64_t r = row_shown(y);
      for (int64_t q = rows.empty() ? r - d : std::max(r - d, rows.back() + 1); q <= r + d; ++q)
        if (q >= lo && q <= hi) rows.push_back(q);
    }
    return rows;
  }
  // The image columns from one left of the first the window shows to one right of the last: a run
  // clipped to them keeps every shown pixel and its margin.
  void cols_visible(int64_t* first, int64_t* last) const {
    *first = col_shown(0) - 1;
    *last = col_shown(width - 1) + 1;
  }
  // The window rows and columns that show the image pixel rows ra..rb (columns ca..cb): those whose
  // centres fall into them, clipped to the window. Empty when lo > hi.
  void rows_of(double ra, double rb, int64_t* lo, int64_t* hi) const {
    range(ra, rb, r1, sy(), height, lo, hi);
  }
  void cols_of(double ca, double cb, int64_t* lo, int64_t* hi) const {
    range(ca, cb, c1, sx(), width, lo, hi);
  }
  static void range(double a, double b, double origin, double scale, int32_t size, int64_t* lo, int64_t* hi) {
    double l = std::ceil((a - origin) * scale - 0.5), h = std::ceil((b + 1 - origin) * scale - 0.5) - 1;
    *lo = static_cast<int64_t>(std::max(l, 0.0));
    *hi = static_cast<int64_t>(std::min(h, static_cast<double>(size) - 1));
  }
  // The runs of a region as the window shows them: a window pixel is set when its centre falls into
  // a pixel of the region. Each run costs its own window rows only.
  void runs(const Runs& rs, const Rgb& c) {
    if (sy() == 1.0 && sx() == 1.0 && r1 == std::floor(r1) && c1 == std::floor(c1)) {
      const int64_t dr = static_cast<int64_t>(r1), dc = static_cast<int64_t>(c1);
      for (const Run& r : rs) {
        int64_t y = r.row - dr;
        if (y < 0 || y >= height) continue;
        int64_t xa = std::max<int64_t>(r.cb - dc, 0), xb = std::min<int64_t>(r.ce - dc, width - 1);
        if (xa <= xb) span(static_cast<int32_t>(y), static_cast<int32_t>(xa), static_cast<int32_t>(xb), c);
      }
      return;
    }
    for (const Run& r : rs) {
      int64_t ya, yb, xa, xb;
      rows_of(r.row, r.row, &ya, &yb);
      if (ya > yb) continue;
      cols_of(r.cb, r.ce, &xa, &xb);
      if (xa > xb) continue;
      for (int64_t y = ya; y <= yb; ++y)
        span(static_cast<int32_t>(y), static_cast<int32_t>(xa), static_cast<int32_t>(xb), c);
    }
  }
  // A region in the drawing mode: filled, or its margin (pixels with a 4-neighbour outside).
  void region(const Runs& rs, const Rgb& c) { runs(fill ? rs : iconic::margin(rs), c); }
  void image(const Image& im) {
    const auto& ch = im.channels();
    const bool color = ch.size() == 3;
    const double sxv = sx();
    for (const Run& r : im.domain()->runs()) {
      int64_t ya, yb, xa, xb;
      rows_of(r.row, r.row, &ya, &yb);
      if (ya > yb) continue;
      cols_of(r.cb, r.ce, &xa, &xb);
      for (int64_t x = xa; x <= xb; ++x) {
        // Clamped to the run, so that a rounding error of the scaled position cannot leave it.
        const int64_t ic = std::clamp<int64_t>(static_cast<int64_t>(std::floor(c1 + (static_cast<double>(x) + 0.5) / sxv)),
                                               r.cb, r.ce);
        const int64_t at = static_cast<int64_t>(r.row) * im.width() + ic;
        uint8_t v[3];
        for (int p = 0; p < 3; ++p) v[p] = gray_of(*ch[color ? static_cast<size_t>(p) : 0], at);
        for (int64_t y = ya; y <= yb; ++y) {
          const size_t out = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
          for (int p = 0; p < 3; ++p) planes[p][out] = v[p];
        }
      }
    }
  }
  static uint8_t gray_of(const iconic::Channel& ch, int64_t at) {
    if (ch.type == iconic::PixelType::Byte) return ch.as<uint8_t>()[at];
    double v = ch.value(at);
    return static_cast<uint8_t>(std::isfinite(v) ? std::clamp(std::round(v), 0.0, 255.0) : 0.0);
  }
  void xld(const Xld& x, const Rgb& c) {
    const auto& pts = x.points();
    if (pts.size() == 1) line(pts[0].row, pts[0].col, pts[0].row, pts[0].col, c);
    for (size_t k = 1; k < pts.size(); ++k) line(pts[k - 1].row, pts[k - 1].col, pts[k].row, pts[k].col, c);
  }
};

// The window of control input i, locked for the caller.
struct Locked {
  ToolRef<Window> w;
  std::unique_lock<std::mutex> lock;
};
unsigned window_arg(OpContext& ctx, int i, Locked* out) {
  unsigned c = out->w.read(ctx, i, vsem::kWindow);
  if (c != kOk) return c;
  if (out->w->held_at_fork) return tools::held_at_fork_error(ctx, *out->w, vsem::kWindow);
  out->lock = std::unique_lock<std::mutex>(out->w->mu);
  if (out->w->cleared) return tools::cleared_error(ctx, vsem::kWindow);
  return kOk;
}

// Runs f on the window of control input 0, locked.
template <class F>
unsigned on_window(OpContext& ctx, F f) {
  Locked l;
  unsigned c = window_arg(ctx, 0, &l);
  return c != kOk ? c : f(*l.w);
}

// The inputs from..from+count-1 as numbers, all of one length (a single value is repeated).
unsigned number_columns(OpContext& ctx, int from, int count, std::vector<std::vector<double>>* cols, size_t* n) {
  cols->assign(static_cast<size_t>(count), {});
  *n = 0;
  for (int k = 0; k < count; ++k) {
    unsigned c = args::in_reals(ctx, from + k, &(*cols)[static_cast<size_t>(k)]);
    if (c != kOk) return c;
    *n = std::max(*n, (*cols)[static_cast<size_t>(k)].size());
  }
  for (int k = 0; k < count; ++k) {
    auto& col = (*cols)[static_cast<size_t>(k)];
    if (col.size() == 1 && *n > 1) col.assign(*n, col[0]);
    if (col.size() != *n)
      return fail(ctx, kErrLengths, input_name(ctx, from + k) + ": " + std::to_string(col.size()) +
                                        " values where the other inputs have " + std::to_string(*n));
  }
  return kOk;
}

// ---- opening and closing ----

unsigned op_open_window(OpContext& ctx) {
  Vlong row, col, width, height;
  unsigned c = args::in_long(ctx, 0, &row);
  if (c == kOk) c = args::in_long(ctx, 1, &col);
  if (c == kOk) c = args::in_long(ctx, 2, &width);
  if (c == kOk) c = args::in_long(ctx, 3, &height);
  if (c != kOk) return c;
  // The father window: 0 (none) or an integer pointer value of a host window, which an off-screen
  // window does not use; a string is refused.
  const VCTUPLE* father;
  c = args::input(ctx, 4, &father);
  if (c != kOk) return c;
  for (Vlong k = 0; k < father->length; ++k) {
    Vcpar cell;
    tuple_cell(father, k, &cell);
    if (cell.type == V_TYPE_STRING) return fail(ctx, kErrType, input_name(ctx, 4) + ": an integer or a handle is expected");
  }
  // The empty mode is the default one ("visible"), as the opening without a mode passes it.
  int mode = 0;
  std::string machine;
  c = args::in_choice(ctx, 5, {"", "visible", "invisible", "transparent", "buffer"}, &mode);
  if (c == kOk) c = args::in_string(ctx, 6, &machine);
  if (c != kOk) return c;
  if (!machine.empty()) return fail(ctx, kErrParamValue, input_name(ctx, 6) + ": only the local machine ('') is supported");
  if (width == -1) width = kDefaultSide;
  if (height == -1) height = kDefaultSide;
  if (width < 1 || height < 1 || !iconic::size_ok(width, height))
    return fail(ctx, kErrImageSize, input_name(ctx, 2) + " x " + input_name(ctx, 3) + ": " + std::to_string(width) + " x " + std::to_string(height) +
                                        " is outside 1..32768 per side and 2^26 pixels");
  auto w = std::make_shared<Window>();
  w->width = static_cast<int32_t>(width);
  w->height = static_cast<int32_t>(height);
  try {
    for (auto& p : w->planes) p.assign(static_cast<size_t>(width * height), 0);
  } catch (const std::bad_alloc&) {
    return fail(ctx, kErrNoMemory, "cannot allocate the window buffer");
  }
  w->r2 = static_cast<double>(height - 1);
  w->c2 = static_cast<double>(width - 1);
  return tools::out_new_tool(ctx, vsem::kWindow, std::move(w), true);
}

unsigned op_close_window(OpContext& ctx) { return clear_tools(ctx, vsem::kWindow); }

unsigned op_clear_window(OpContext& ctx) {
  return on_window(ctx, [](Window& w) {
    w.clear();
    return unsigned(kOk);
  });
}

unsigned op_get_window_extents(OpContext& ctx) {
  return on_window(ctx, [&ctx](Window& w) {
    const Vlong v[4] = {0, 0, w.width, w.height};
    unsigned c = kOk;
    for (int k = 0; k < 4 && c == kOk; ++k) c = args::out_long(ctx, k, v[k]);
    return c;
  });
}

// ---- parameters ----

unsigned op_set_window_param(OpContext& ctx) {
  return on_window(ctx, [&](Window& w) -> unsigned {
    std::string name, value;
    unsigned c = args::in_string(ctx, 1, &name);
    if (c == kOk) c = args::in_string(ctx, 2, &value);
    if (c != kOk) return c;
    if (name == "background_color") {
      Rgb rgb;
      if (!parse_color(value, &rgb)) return fail(ctx, kErrParamValue, "unknown colour '" + value + "'");
      w.background = rgb;
      return kOk;
    }
    if (name == "flush") {
      int flush = 0;
      if ((c = args::in_choice(ctx, 2, {"false", "true"}, &flush)) != kOk) return c;
      w.flush = flush == 1;
      return kOk;
    }
    return fail(ctx, kErrParamValue, "unknown window parameter '" + name + "'");
  });
}

unsigned op_get_window_param(OpContext& ctx) {
  return on_window(ctx, [&](Window& w) -> unsigned {
    std::string name;
    unsigned c = args::in_string(ctx, 1, &name);
    if (c != kOk) return c;
    if (name == "background_color") return args::out_string(ctx, 0, color_text(w.background));
    if (name == "flush") return args::out_string(ctx, 0, w.flush ? "true" : "false");
    return fail(ctx, kErrParamValue, "unknown window parameter '" + name + "'");
  });
}

unsigned op_set_part(OpContext& ctx) {
  return on_window(ctx, [&](Window& w) -> unsigned {
    unsigned c = kOk;
    double v[4];
    for (int k = 0; k < 4; ++k) {
      c = args::in_real(ctx, k + 1, &v[k]);
      if (c != kOk) return c;
      if (std::fabs(v[k]) > iconic::kMaxCoord)
        return fail(ctx, kErrParamValue, input_name(ctx, k + 1) + " is outside the coordinate limits");
    }
    if (v[2] < v[0] || v[3] < v[1])
      return fail(ctx, kErrParamValue, "the part needs " + input_name(ctx, 3) + " >= " + input_name(ctx, 1) + " and " +
                                           input_name(ctx, 4) + " >= " + input_name(ctx, 2));
    w.r1 = v[0];
    w.c1 = v[1];
    w.r2 = v[2];
    w.c2 = v[3];
    return kOk;
  });
}

unsigned op_get_part(OpContext& ctx) {
  return on_window(ctx, [&](Window& w) -> unsigned {
    unsigned c = kOk;
    const double v[4] = {w.r1, w.c1, w.r2, w.c2};
    for (int k = 0; k < 4 && c == kOk; ++k) {
      if (std::floor(v[k]) == v[k])
        c = args::out_long(ctx, k, static_cast<Vlong>(v[k]));
      else
        c = args::out_real(ctx, k, v[k]);
    }
    return c;
  });
}

unsigned op_set_color(OpContext& ctx) {
  return on_window(ctx, [&](Window& w) -> unsigned {
    std::vector<std::string> names;
    unsigned c = args::in_strings(ctx, 1, &names);
    if (c != kOk) return c;
    if (names.empty()) return fail(ctx, kErrEmptyTuple, input_name(ctx, 1) + ": at least one colour is needed");
    std::vector<Rgb> colors;
    for (const std::string& n : names) {
      Rgb rgb;
      if (!parse_color(n, &rgb)) return fail(ctx, kErrParamValue, "unknown colour '" + n + "'");
      colors.push_back(rgb);
    }
    w.colors = std::move(colors);
    w.next_color = 0;
    return kOk;
  });
}

unsigned op_set_rgb(OpContext& ctx) {
  return on_window(ctx, [&](Window& w) -> unsigned {
    std::vector<std::vector<double>> cols;
    size_t n;
    unsigned c = number_columns(ctx, 1, 3, &cols, &n);
    if (c != kOk) return c;
    if (n == 0) return fail(ctx, kErrEmptyTuple, input_name(ctx, 1) + ": at least one colour is needed");
    std::vector<Rgb> colors;
    for (size_t k = 0; k < n; ++k) {
      uint8_t v[3];
      for (int p = 0; p < 3; ++p) {
        double x = cols[static_cast<size_t>(p)][k];
        if (x < 0 || x > 255 || std::floor(x) != x)
          return fail(ctx, kErrParamValue, input_name(ctx, 1 + p) + ": a whole number 0..255 expected");
        v[p] = static_cast<uint8_t>(x);
      }
      colors.push_back(Rgb{v[0], v[1], v[2]});
    }
    w.colors = std::move(colors);
    w.next_color = 0;
    return kOk;
  });
}

unsigned op_get_rgb(OpContext& ctx) {
  return on_window(ctx, [&](Window& w) -> unsigned {
    unsigned c = kOk;
    std::vector<Vlong> v[3];
    for (const Rgb& rgb : w.colors) {
      v[0].push_back(rgb.r);
      v[1].push_back(rgb.g);
      v[2].push_back(rgb.b);
    }
    for (int p = 0; p < 3 && c == kOk; ++p) c = args::out_longs(ctx, p, v[p]);
    return c;
  });
}

unsigned op_set_colored(OpContext& ctx) {
  return on_window(ctx, [&](Window& w) -> unsigned {
    Vlong n;
    unsigned c = args::in_long(ctx, 1, &n);
    if (c != kOk) return c;
    if (n != 3 && n != 6 && n != 12) return fail(ctx, kErrParamValue, input_name(ctx, 1) + ": 3, 6 or 12 expected");
    std::vector<Rgb> colors;
    for (Vlong k = 0; k < n; ++k) {
      Rgb rgb;
      parse_color(kColoredCycle[k], &rgb);
      colors.push_back(rgb);
    }
    w.colors = std::move(colors);
    w.next_color = 0;
    return kOk;
  });
}

unsigned op_set_draw(OpContext& ctx) {
  return on_window(ctx, [&](Window& w) -> unsigned {
    int mode = 0;
    unsigned c = args::in_choice(ctx, 1, {"fill", "margin"}, &mode);
    if (c != kOk) return c;
    w.fill = mode == 0;
    return kOk;
  });
}

unsigned op_get_draw(OpContext& ctx) {
  return on_window(ctx, [&ctx](Window& w) { return args::out_string(ctx, 0, w.fill ? "fill" : "margin"); });
}

unsigned op_set_line_width(OpContext& ctx) {
  return on_window(ctx, [&](Window& w) -> unsigned {
    double width;
    unsigned c = args::in_real(ctx, 1, &width);
    if (c != kOk) return c;
    if (width < 1.0 || width > kMaxLineWidth) return fail(ctx, kErrParamValue, input_name(ctx, 1) + ": 1..2000 expected");
    w.line_width = width;
    return kOk;
  });
}

unsigned op_get_line_width(OpContext& ctx) {
  return on_window(ctx, [&ctx](Window& w) { return args::out_real(ctx, 0, w.line_width); });
}

// ---- display ----

// Draws every object of iconic input 1 in turn, each in the next colour; `only` restricts the class
// ("image", "region", "xld"; null for any).
unsigned display_objects(OpContext& ctx, const char* only) {
  ObjectList objects;
  unsigned c = args::in_objects(ctx, 1, &objects);
  if (c != kOk) return c;
  Locked l;
  c = window_arg(ctx, 0, &l);
  if (c != kOk) return c;
  // Every object is checked before anything is drawn, so a refused call leaves the window unchanged.
  for (size_t k = 0; k < objects.size(); ++k) {
    const IconicObject* o = objects[k].get();
    bool known = dynamic_cast<const Image*>(o) || dynamic_cast<const Region*>(o) || dynamic_cast<const Xld*>(o);
    bool wanted = !only || (o && std::strncmp(o->class_name(), only, std::strlen(only)) == 0);
    if (!o || !known || !wanted)
      return fail(ctx, kErrObjectClass, "object " + std::to_string(k + 1) + " (" + (o ? o->class_name() : "empty") +
                                            ") cannot be displayed here");
  }
  for (const auto& obj : objects) {
    const IconicObject* o = obj.get();
    if (auto* im = dynamic_cast<const Image*>(o))
      l.w->image(*im);
    else if (auto* r = dynamic_cast<const Region*>(o))
      l.w->region(r->runs(), l.w->take_color());
    else if (auto* x = dynamic_cast<const Xld*>(o))
      l.w->xld(*x, l.w->take_color());
  }
  return kOk;
}

unsigned op_disp_obj(OpContext& ctx) { return display_objects(ctx, nullptr); }
unsigned op_disp_image(OpContext& ctx) { return display_objects(ctx, "image"); }
unsigned op_disp_region(OpContext& ctx) { return display_objects(ctx, "region"); }
unsigned op_disp_xld(OpContext& ctx) { return display_objects(ctx, "xld"); }

// The shape operators take the window at input 0 and `count` numeric inputs after it, each one
// value or one value per shape.
template <class Draw>
unsigned display_shapes(OpContext& ctx, int count, Draw draw) {
  Locked l;
  unsigned c = window_arg(ctx, 0, &l);
  if (c != kOk) return c;
  std::vector<std::vector<double>> cols;
  size_t n;
  c = number_columns(ctx, 1, count, &cols, &n);
  if (c != kOk) return c;
  for (size_t k = 0; k < cols.size(); ++k)
    for (double v : cols[k])
      if (std::fabs(v) > iconic::kMaxCoord)
        return fail(ctx, kErrParamValue, input_name(ctx, 1 + static_cast<int>(k)) + " is outside the coordinate limits");
  for (size_t k = 0; k < n; ++k) {
    std::vector<double> v;
    for (const auto& col : cols) v.push_back(col[k]);
    c = draw(*l.w, v);
    if (c != kOk) return c;
  }
  return kOk;
}

unsigned op_disp_line(OpContext& ctx) {
  return display_shapes(ctx, 4, [](Window& w, const std::vector<double>& v) {
    w.line(v[0], v[1], v[2], v[3], w.take_color());
    return unsigned(kOk);
  });
}

unsigned op_disp_rectangle1(OpContext& ctx) {
  return display_shapes(ctx, 4, [&ctx](Window& w, const std::vector<double>& v) {
    if (v[2] < v[0] || v[3] < v[1])
      return fail(ctx, kErrParamValue, "the rectangle needs " + input_name(ctx, 3) + " >= " + input_name(ctx, 1) + " and " +
                                           input_name(ctx, 4) + " >= " + input_name(ctx, 2));
    // The rectangle's pixels (corners rounded) in the rows and columns the window shows.
    const int64_t ra = std::lround(v[0]), ca = std::lround(v[1]), rb = std::lround(v[2]), cb = std::lround(v[3]);
    int64_t cl, cr;
    w.cols_visible(&cl, &cr);
    Runs rs;
    for (int64_t r : w.rows_shown(ra, rb, !w.fill)) {
      const int64_t from = std::max(ca, cl), to = std::min(cb, cr);
      if (from <= to) rs.push_back(Run{static_cast<int32_t>(r), static_cast<int32_t>(from), static_cast<int32_t>(to)});
    }
    w.region(rs, w.take_color());
    return unsigned(kOk);
  });
}

// The image pixels whose centres lie within radius of (row, col), in the rows and columns the
// window shows (and their neighbours), so that a disc costs the window's rows, not its radius.
Runs disc(const Window& w, double row, double col, double radius) {
  Runs rs;
  int64_t cl, cr;
  w.cols_visible(&cl, &cr);
  const int64_t ra = static_cast<int64_t>(std::ceil(row - radius)), rb = static_cast<int64_t>(std::floor(row + radius));
  for (int64_t r : w.rows_shown(ra, rb, !w.fill)) {
    const double dr = static_cast<double>(r) - row, h = radius * radius - dr * dr;
    if (h < 0) continue;
    const double half = std::sqrt(h);
    const int64_t cb = std::max(static_cast<int64_t>(std::ceil(col - half)), cl);
    const int64_t ce = std::min(static_cast<int64_t>(std::floor(col + half)), cr);
    if (cb <= ce) rs.push_back(Run{static_cast<int32_t>(r), static_cast<int32_t>(cb), static_cast<int32_t>(ce)});
  }
  return rs;
}

unsigned op_disp_circle(OpContext& ctx) {
  return display_shapes(ctx, 3, [&ctx](Window& w, const std::vector<double>& v) {
    if (v[2] < 0) return fail(ctx, kErrParamValue, input_name(ctx, 3) + " must not be negative");
    w.region(disc(w, v[0], v[1], v[2]), w.take_color());
    return unsigned(kOk);
  });
}

unsigned op_disp_cross(OpContext& ctx) {
  return display_shapes(ctx, 4, [](Window& w, const std::vector<double>& v) {
    Rgb c = w.take_color();
    double h = v[2] / 2.0, s = std::sin(v[3]), co = std::cos(v[3]);
    // The two arms: along the angle (counter-clockwise from the column axis, rows grow downwards)
    // and across it.
    w.line(v[0] + h * s, v[1] - h * co, v[0] - h * s, v[1] + h * co, c);
    w.line(v[0] - h * co, v[1] - h * s, v[0] + h * co, v[1] + h * s, c);
    return unsigned(kOk);
  });
}

unsigned op_disp_arrow(OpContext& ctx) {
  return display_shapes(ctx, 5, [&ctx](Window& w, const std::vector<double>& v) {
    if (v[4] < 0) return fail(ctx, kErrParamValue, input_name(ctx, 5) + " must not be negative");
    Rgb c = w.take_color();
    w.line(v[0], v[1], v[2], v[3], c);
    double dr = v[2] - v[0], dc = v[3] - v[1], len = std::hypot(dr, dc);
    if (len > 0) {
      // Two head strokes of length Size, 30 degrees to each side of the reversed shaft.
      double ur = -dr / len, uc = -dc / len;
      const double a = 3.14159265358979323846 / 6.0;
      for (double s : {a, -a}) {
        double hr = ur * std::cos(s) - uc * std::sin(s), hc = ur * std::sin(s) + uc * std::cos(s);
        w.line(v[2], v[3], v[2] + v[4] * hr, v[3] + v[4] * hc, c);
      }
    }
    return unsigned(kOk);
  });
}

// ---- text ----

size_t utf8_chars(const std::string& s) {
  size_t n = 0;
  for (unsigned char ch : s)
    if ((ch & 0xC0) != 0x80) ++n;
  return n;
}

unsigned op_write_string(OpContext& ctx) {
  return on_window(ctx, [&](Window& w) -> unsigned {
    const VCTUPLE* t;
    unsigned c = args::input(ctx, 1, &t);
    if (c != kOk) return c;
    size_t chars = 0;
    for (Vlong k = 0; k < t->length; ++k) {
      Vcpar cell;
      tuple_cell(t, k, &cell);
      char buf[64];
      if (cell.type == V_TYPE_STRING)
        chars += utf8_chars(cell.par.s ? cell.par.s : "");
      else if (cell.type == V_TYPE_LONG)
        chars += static_cast<size_t>(std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(cell.par.l)));
      else if (cell.type == V_TYPE_DOUBLE)
        chars += static_cast<size_t>(std::snprintf(buf, sizeof buf, "%g", cell.par.d));
      else
        return fail(ctx, kErrType, input_name(ctx, 1) + ": strings and numbers are expected");
    }
    // The column stays within the range set_tposition accepts.
    const Vlong room = (iconic::kMaxCoord - w.tcol) / kCharWidth;
    w.tcol = chars > static_cast<size_t>(room) ? Vlong(iconic::kMaxCoord) : w.tcol + static_cast<Vlong>(chars) * kCharWidth;
    return kOk;
  });
}

unsigned op_set_tposition(OpContext& ctx) {
  return on_window(ctx, [&](Window& w) -> unsigned {
    Vlong row, col;
    unsigned c = args::in_long(ctx, 1, &row);
    if (c == kOk) c = args::in_long(ctx, 2, &col);
    if (c != kOk) return c;
    if (!iconic::coord_in_range(row) || !iconic::coord_in_range(col))
      return fail(ctx, kErrParamValue, input_name(ctx, iconic::coord_in_range(row) ? 2 : 1) +
                                           " is outside the coordinate limits");
    w.trow = row;
    w.tcol = col;
    return kOk;
  });
}

unsigned op_get_tposition(OpContext& ctx) {
  return on_window(ctx, [&ctx](Window& w) {
    unsigned c = args::out_long(ctx, 0, w.trow);
    return c == kOk ? args::out_long(ctx, 1, w.tcol) : c;
  });
}

unsigned op_new_line(OpContext& ctx) {
  return on_window(ctx, [](Window& w) {
    w.trow = std::min<Vlong>(w.trow + kCharHeight, iconic::kMaxCoord);
    w.tcol = 0;
    return unsigned(kOk);
  });
}

// ---- the buffer as an image ----

ImagePtr buffer_image(const Window& w) {
  std::vector<iconic::ChannelPtr> channels;
  const int64_t pixels = int64_t(w.width) * w.height;
  for (int p = 0; p < 3; ++p) {
    auto ch = std::make_shared<iconic::Channel>(iconic::PixelType::Byte, pixels);
    std::memcpy(ch->bytes.get(), w.planes[p].data(), static_cast<size_t>(pixels));
    channels.push_back(std::move(ch));
  }
  auto domain = iconic::make_object<Region>(iconic::rectangle(0, 0, w.height - 1, w.width - 1));
  return iconic::make_object<Image>(w.width, w.height, std::move(channels), std::move(domain), "dump_window_image");
}

unsigned op_dump_window_image(OpContext& ctx) {
  Locked l;
  unsigned c = window_arg(ctx, 0, &l);
  if (c != kOk) return c;
  ImagePtr im;
  try {
    im = buffer_image(*l.w);
  } catch (const std::bad_alloc&) {
    return fail(ctx, kErrNoMemory, "cannot copy the window buffer");
  }
  l.lock.unlock();
  return args::out_object(ctx, 1, std::move(im));
}

unsigned op_dump_window(OpContext& ctx) {
  Locked l;
  unsigned c = window_arg(ctx, 0, &l);
  if (c != kOk) return c;
  int device = 0;
  std::string name;
  c = args::in_choice(ctx, 1, {"png"}, &device);
  if (c == kOk) c = args::in_string(ctx, 2, &name);
  if (c != kOk) return c;
  if (name.empty()) return fail(ctx, kErrParamValue, input_name(ctx, 2) + " must not be empty");
  if (name.size() < 4 || name.compare(name.size() - 4, 4, ".png") != 0) name += ".png";
  ImagePtr im;
  try {
    im = buffer_image(*l.w);
  } catch (const std::bad_alloc&) {
    return fail(ctx, kErrNoMemory, "cannot copy the window buffer");
  }
  l.lock.unlock();
  std::string why;
  c = iconic::png_write(name, *im, 0.0, &why);
  return c == kOk ? kOk : fail(ctx, c, why);
}

// ---- what needs a screen or a person ----

unsigned op_no_display(OpContext& ctx) {
  return fail(ctx, kErrNoDisplay, "the bundled core draws off-screen only; mouse input and interactive drawing need a display");
}

unsigned op_needs_host_window(OpContext& ctx) {
  return fail(ctx, kErrNotAvailable, "an external window needs a host window of a windowing system");
}

}  // namespace

void register_window_ops() {
  register_op(vop::kOpenWindow, op_open_window);
  register_op(vop::kCloseWindow, op_close_window);
  register_op(vop::kClearWindow, op_clear_window);
  register_op(vop::kGetWindowExtents, op_get_window_extents);
  register_op(vop::kSetWindowParam, op_set_window_param);
  register_op(vop::kGetWindowParam, op_get_window_param);
  register_op(vop::kSetPart, op_set_part);
  register_op(vop::kGetPart, op_get_part);
  register_op(vop::kSetColor, op_set_color);
  register_op(vop::kSetRgb, op_set_rgb);
  register_op(vop::kGetRgb, op_get_rgb);
  register_op(vop::kSetColored, op_set_colored);
  register_op(vop::kSetDraw, op_set_draw);
  register_op(vop::kGetDraw, op_get_draw);
  register_op(vop::kSetLineWidth, op_set_line_width);
  register_op(vop::kGetLineWidth, op_get_line_width);
  register_op(vop::kDispObj, op_disp_obj);
  register_op(vop::kDispImage, op_disp_image);
  register_op(vop::kDispRegion, op_disp_region);
  register_op(vop::kDispXld, op_disp_xld);
  register_op(vop::kDispLine, op_disp_line);
  register_op(vop::kDispRectangle1, op_disp_rectangle1);
  register_op(vop::kDispCircle, op_disp_circle);
  register_op(vop::kDispCross, op_disp_cross);
  register_op(vop::kDispArrow, op_disp_arrow);
  register_op(vop::kWriteString, op_write_string);
  register_op(vop::kSetTposition, op_set_tposition);
  register_op(vop::kGetTposition, op_get_tposition);
  register_op(vop::kNewLine, op_new_line);
  register_op(vop::kDumpWindowImage, op_dump_window_image);
  register_op(vop::kDumpWindow, op_dump_window);
  register_op(vop::kNewExternWindow, op_needs_host_window);
  // The operators that wait for a person at a screen: no window here has one.
  static const int kNoDisplay[] = {
      vop::kGetMpositionSubPix, vop::kGetMposition, vop::kGetMbuttonSubPix, vop::kGetMbutton,
      vop::kDrawNurbsInterpMod, vop::kDrawNurbsInterp, vop::kDrawNurbsMod, vop::kDrawNurbs,
      vop::kDrawXldMod, vop::kDrawXld, vop::kDrawRectangle2Mod, vop::kDrawRectangle2,
      vop::kDrawRectangle1Mod, vop::kDrawRectangle1, vop::kDrawPointMod, vop::kDrawPoint,
      vop::kDrawLineMod, vop::kDrawLine, vop::kDrawEllipseMod, vop::kDrawEllipse,
      vop::kDrawCircleMod, vop::kDrawCircle, vop::kDrawRegion, vop::kDrawPolygon,
  };
  for (int index : kNoDisplay) register_op(index, op_no_display);
}

}  // namespace vcore
