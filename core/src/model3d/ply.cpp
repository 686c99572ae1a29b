// ply.cpp: the PLY files of 3D object models: a reader of the points of ASCII and binary
// little-endian files (other properties and elements are checked and skipped) and a writer of
// both forms. Everything a file claims (element counts, list lengths) is checked against the bytes
// that remain before anything is allocated, so a malformed file costs at most its own size.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include <Eigen/Dense>

#include "objmodel3d.h"
#include "runtime/bytes.h"
#include "runtime/file_read.h"

namespace vcore {
namespace om3d {
namespace {

// The header of a file is at most this long (a header of a points file is a few hundred bytes).
constexpr size_t kMaxHeader = 1 << 16;

enum class Type : uint8_t { None, Int8, UInt8, Int16, UInt16, Int32, UInt32, Float32, Float64 };

Type type_of(const std::string& name) {
  static const struct {
    const char* name;
    Type type;
  } kTypes[] = {{"char", Type::Int8},      {"int8", Type::Int8},       {"uchar", Type::UInt8},
                {"uint8", Type::UInt8},    {"short", Type::Int16},     {"int16", Type::Int16},
                {"ushort", Type::UInt16},  {"uint16", Type::UInt16},   {"int", Type::Int32},
                {"int32", Type::Int32},    {"uint", Type::UInt32},     {"uint32", Type::UInt32},
                {"float", Type::Float32},  {"float32", Type::Float32}, {"double", Type::Float64},
                {"float64", Type::Float64}};
  for (const auto& t : kTypes)
    if (name == t.name) return t.type;
  return Type::None;
}

size_t size_of(Type t) {
  switch (t) {
    case Type::Int8:
    case Type::UInt8: return 1;
    case Type::Int16:
    case Type::UInt16: return 2;
    case Type::Int32:
    case Type::UInt32:
    case Type::Float32: return 4;
    case Type::Float64: return 8;
    default: return 0;
  }
}

// The little-endian value of type T at p, whatever the host's byte order.
template <class T>
T load_as(const unsigned char* p) {
  using Bits = std::conditional_t<sizeof(T) == 1, uint8_t,
                                  std::conditional_t<sizeof(T) == 2, uint16_t,
                                                     std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;
  const Bits bits = static_cast<Bits>(get_le<sizeof(T)>(p));
  T v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

double load(const unsigned char* p, Type t) {
  switch (t) {
    case Type::Int8: return load_as<int8_t>(p);
    case Type::UInt8: return load_as<uint8_t>(p);
    case Type::Int16: return load_as<int16_t>(p);
    case Type::UInt16: return load_as<uint16_t>(p);
    case Type::Int32: return load_as<int32_t>(p);
    case Type::UInt32: return load_as<uint32_t>(p);
    case Type::Float32: return load_as<float>(p);
    default: return load_as<double>(p);
  }
}

struct Property {
  std::string name;
  Type type = Type::None;        // the scalar type, or the item type of a list
  Type count_type = Type::None;  // the type of a list's length; None for a scalar
};

struct Element {
  std::string name;
  unsigned long long count = 0;
  std::vector<Property> props;
};

struct Header {
  bool binary = false;
  std::vector<Element> elements;
  size_t body = 0;  // offset of the first byte after "end_header\n"
};

// Splits a header line at spaces and tabs.
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  size_t k = 0;
  while (k < line.size()) {
    while (k < line.size() && (line[k] == ' ' || line[k] == '\t')) ++k;
    size_t e = k;
    while (e < line.size() && line[e] != ' ' && line[e] != '\t') ++e;
    if (e > k) out.push_back(line.substr(k, e - k));
    k = e;
  }
  return out;
}

// A count of digits only, below 2^63 (a longer one is refused, never wrapped).
bool parse_count(const std::string& s, unsigned long long* out) {
  if (s.empty() || s.size() > 18) return false;
  unsigned long long v = 0;
  for (char ch : s) {
    if (ch < '0' || ch > '9') return false;
    v = v * 10 + static_cast<unsigned>(ch - '0');
  }
  *out = v;
  return true;
}

unsigned bad(std::string* why, const std::string& text) {
  *why = text;
  return kErrSerialData;
}

unsigned parse_header(const unsigned char* data, size_t size, Header* h, std::string* why) {
  size_t at = 0;
  bool format_seen = false;
  for (int line_no = 1;; ++line_no) {
    if (at >= size || at > kMaxHeader) return bad(why, "the header has no end_header line");
    const unsigned char* nl = static_cast<const unsigned char*>(std::memchr(data + at, '\n', size - at));
    if (!nl) return bad(why, "the header has no end_header line");
    std::string line(reinterpret_cast<const char*>(data + at), static_cast<size_t>(nl - (data + at)));
    at = static_cast<size_t>(nl - data) + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<std::string> w = words(line);
    const std::string where = "header line " + std::to_string(line_no) + ": ";
    if (line_no == 1) {
      if (line != "ply") return bad(why, "not a PLY file (it does not start with \"ply\")");
      continue;
    }
    if (w.empty()) continue;
    if (w[0] == "comment" || w[0] == "obj_info") continue;
    if (w[0] == "end_header") {
      if (w.size() != 1) return bad(why, where + "end_header takes nothing after it");
      break;
    }
    if (w[0] == "format") {
      if (format_seen || !h->elements.empty()) return bad(why, where + "the format line must come once, first");
      if (w.size() != 3 || w[2] != "1.0") return bad(why, where + "\"format <type> 1.0\" expected");
      format_seen = true;
      if (w[1] == "ascii") {
        h->binary = false;
      } else if (w[1] == "binary_little_endian") {
        h->binary = true;
      } else if (w[1] == "binary_big_endian") {
        *why = "binary big-endian PLY files are not available (ascii and binary_little_endian are)";
        return kErrNotAvailable;
      } else {
        return bad(why, where + "unknown format \"" + w[1] + "\"");
      }
      continue;
    }
    if (!format_seen) return bad(why, where + "the format line must come before \"" + w[0] + "\"");
    if (w[0] == "element") {
      Element e;
      if (w.size() != 3 || !parse_count(w[2], &e.count))
        return bad(why, where + "\"element <name> <count>\" with a count of digits below 10^18 expected");
      e.name = w[1];
      for (const Element& o : h->elements)
        if (o.name == e.name) return bad(why, where + "element \"" + e.name + "\" appears twice");
      h->elements.push_back(std::move(e));
      continue;
    }
    if (w[0] == "property") {
      if (h->elements.empty()) return bad(why, where + "a property before any element");
      Property p;
      if (w.size() == 5 && w[1] == "list") {
        p.count_type = type_of(w[2]);
        p.type = type_of(w[3]);
        p.name = w[4];
        if (p.count_type == Type::None || p.count_type == Type::Float32 || p.count_type == Type::Float64 ||
            p.type == Type::None)
          return bad(why, where + "a list needs an integer length type and a known item type");
      } else if (w.size() == 3) {
        p.type = type_of(w[1]);
        p.name = w[2];
        if (p.type == Type::None) return bad(why, where + "unknown property type \"" + w[1] + "\"");
      } else {
        return bad(why, where + "\"property <type> <name>\" or \"property list <type> <type> <name>\" expected");
      }
      Element& e = h->elements.back();
      for (const Property& o : e.props)
        if (o.name == p.name) return bad(why, where + "property \"" + p.name + "\" appears twice");
      e.props.push_back(std::move(p));
      continue;
    }
    return bad(why, where + "unknown keyword \"" + w[0] + "\"");
  }
  if (!format_seen) return bad(why, "the header has no format line");
  h->body = at;
  return kOk;
}

// Where the coordinates sit in the vertex element.
struct VertexLayout {
  int prop[3] = {-1, -1, -1};  // the property index of x, y and z
};

unsigned vertex_layout(const Element& e, VertexLayout* out, std::string* skipped, std::string* why) {
  static const char* const kAxes[3] = {"x", "y", "z"};
  for (size_t k = 0; k < e.props.size(); ++k) {
    int axis = -1;
    for (int a = 0; a < 3; ++a)
      if (e.props[k].name == kAxes[a]) axis = a;
    if (axis < 0) {
      *skipped += std::string(skipped->empty() ? "" : ", ") + "vertex." + e.props[k].name;
      continue;
    }
    if (e.props[k].count_type != Type::None) return bad(why, std::string("vertex property ") + kAxes[axis] + " is a list");
    out->prop[axis] = static_cast<int>(k);
  }
  for (int a = 0; a < 3; ++a)
    if (out->prop[a] < 0) return bad(why, std::string("the vertex element has no property ") + kAxes[a]);
  return kOk;
}

// ---- binary bodies ----

// The bytes of one record of e when it has no lists (0 when it has).
size_t fixed_record(const Element& e) {
  size_t n = 0;
  for (const Property& p : e.props) {
    if (p.count_type != Type::None) return 0;
    n += size_of(p.type);
  }
  return n;
}

// The fewest bytes one record of e can take (a list at least its length).
size_t min_record(const Element& e) {
  size_t n = 0;
  for (const Property& p : e.props) n += size_of(p.count_type != Type::None ? p.count_type : p.type);
  return n;
}

unsigned too_short(std::string* why, const Element& e, unsigned long long at) {
  return bad(why, "the file ends inside " + e.name + " " + std::to_string(at) + " of " + std::to_string(e.count) +
                      " (truncated, or the header's count is wrong)");
}

// Reads the coordinates of n fixed-size vertex records (stride bytes, coordinates at off[] of type
// t[]). Every value is taken as it stands: a scanner writes NaN for a point
// it did not see, and infinities are numbers the format holds.
template <class X, class Y, class Z>
void read_records(const unsigned char* p, size_t n, size_t stride, const size_t off[3], PointSet* out, size_t first) {
  double* x = out->x() + first;
  double* y = out->y() + first;
  double* z = out->z() + first;
  for (size_t k = 0; k < n; ++k, p += stride) {
    x[k] = static_cast<double>(load_as<X>(p + off[0]));
    y[k] = static_cast<double>(load_as<Y>(p + off[1]));
    z[k] = static_cast<double>(load_as<Z>(p + off[2]));
  }
}

// Vertices first .. first + n - 1.
void read_fixed_vertices(const unsigned char* p, size_t n, size_t stride, const size_t off[3], const Type t[3],
                         PointSet* out, size_t first) {
  // The usual files: one loop per coordinate type, no switch per value.
  if (t[0] == t[1] && t[1] == t[2]) {
    if (t[0] == Type::Float64) return read_records<double, double, double>(p, n, stride, off, out, first);
    if (t[0] == Type::Float32) return read_records<float, float, float>(p, n, stride, off, out, first);
  }
  double* dst[3] = {out->x() + first, out->y() + first, out->z() + first};
  for (size_t k = 0; k < n; ++k, p += stride)
    for (int a = 0; a < 3; ++a) dst[a][k] = load(p + off[a], t[a]);
}

// The bytes of a file after its header, read in chunks into one buffer that is reused, so the
// body is never held whole: only the points are allocated, and only once the bytes that remain
// can hold them.
class Input {
 public:
  Input(std::FILE* f, size_t size, size_t at, std::vector<unsigned char> first)
      : f_(f), size_(size), at_(at), buf_(std::move(first)), begin_(at), end_(buf_.size()) {}
  size_t left() const { return size_ - at_; }
  // n bytes (n <= left()) at the returned address, or null when the file is shorter than it was
  // (it changed while it was read). Never reads beyond the size the file had.
  const unsigned char* need(size_t n) {
    const size_t have = end_ - begin_;
    if (have >= n) return buf_.data() + begin_;
    std::memmove(buf_.data(), buf_.data() + begin_, have);
    begin_ = 0;
    end_ = have;
    const size_t cap = std::max(n, std::min(kChunk, left()));
    if (buf_.size() < cap) buf_.resize(cap);
    size_t want = std::min(buf_.size() - end_, left() - have);
    while (end_ < n) {
      const size_t got = std::fread(buf_.data() + end_, 1, want, f_);
      if (got == 0) return nullptr;
      end_ += got;
      want -= got;
    }
    return buf_.data() + begin_;
  }
  void take(size_t n) {
    begin_ += n;
    at_ += n;
  }
  // Skips n bytes (n <= left()); false when the file is shorter than it was.
  bool skip(size_t n) {
    while (n > 0) {
      const size_t k = std::min(n, kChunk);
      if (!need(k)) return false;
      take(k);
      n -= k;
    }
    return true;
  }
  static constexpr size_t kChunk = size_t(1) << 20;

 private:
  std::FILE* f_;
  size_t size_;
  size_t at_;  // file offset of buf_[begin_]
  std::vector<unsigned char> buf_;
  size_t begin_, end_;
};

unsigned changed(std::string* why) {
  *why = "the file changed while it was read";
  return kErrFileIO;
}

unsigned binary_body(const Header& h, Input& in, size_t vertex_el, const VertexLayout& layout, MutablePoints* points,
                     std::string* why) {
  for (size_t ei = 0; ei < h.elements.size(); ++ei) {
    const Element& e = h.elements[ei];
    const size_t least = min_record(e);
    if (least == 0) continue;  // an element without properties has no bytes
    if (e.count > in.left() / least) return too_short(why, e, in.left() / least);
    const bool is_vertex = ei == vertex_el;
    if (is_vertex) {
      if (e.count > kMaxPoints) return bad(why, "more than " + std::to_string(kMaxPoints) + " vertices");
      *points = new_points(static_cast<size_t>(e.count));
      if (!*points) {
        *why = "cannot hold " + std::to_string(e.count) + " points";
        return kErrNoMemory;
      }
    }
    const size_t fixed = fixed_record(e);
    if (fixed != 0) {
      // Checked above: count * fixed bytes are there.
      if (!is_vertex) {
        if (!in.skip(static_cast<size_t>(e.count) * fixed)) return changed(why);
        continue;
      }
      size_t off[3];
      Type t[3];
      for (int a = 0; a < 3; ++a) {
        off[a] = 0;
        for (int k = 0; k < layout.prop[a]; ++k) off[a] += size_of(e.props[static_cast<size_t>(k)].type);
        t[a] = e.props[static_cast<size_t>(layout.prop[a])].type;
      }
      const size_t batch = std::max<size_t>(1, Input::kChunk / fixed);
      for (size_t done = 0; done < e.count;) {
        const size_t n = std::min<size_t>(batch, static_cast<size_t>(e.count) - done);
        const unsigned char* p = in.need(n * fixed);
        if (!p) return changed(why);
        read_fixed_vertices(p, n, fixed, off, t, points->get(), done);
        in.take(n * fixed);
        done += n;
      }
      continue;
    }
    for (unsigned long long r = 0; r < e.count; ++r) {
      for (size_t k = 0; k < e.props.size(); ++k) {
        const Property& p = e.props[k];
        if (p.count_type == Type::None) {
          const size_t s = size_of(p.type);
          if (in.left() < s) return too_short(why, e, r);
          const unsigned char* q = in.need(s);
          if (!q) return changed(why);
          if (is_vertex)
            for (int a = 0; a < 3; ++a)
              if (layout.prop[a] == static_cast<int>(k)) {
                double* dst = a == 0 ? (*points)->x() : a == 1 ? (*points)->y() : (*points)->z();
                dst[r] = load(q, p.type);
              }
          in.take(s);
          continue;
        }
        const size_t cs = size_of(p.count_type);
        if (in.left() < cs) return too_short(why, e, r);
        const unsigned char* q = in.need(cs);
        if (!q) return changed(why);
        const double len = load(q, p.count_type);
        in.take(cs);
        if (len < 0) return bad(why, e.name + " " + std::to_string(r) + ": list " + p.name + " has a negative length");
        const size_t items = static_cast<size_t>(len);
        if (items > in.left() / size_of(p.type)) return too_short(why, e, r);
        if (!in.skip(items * size_of(p.type))) return changed(why);
      }
    }
  }
  if (in.left() != 0)
    return bad(why, std::to_string(in.left()) + " bytes after the last element (the header's counts are wrong)");
  return kOk;
}

// ---- ASCII bodies: one line per record ----

bool is_space(unsigned char ch) { return ch == ' ' || ch == '\t' || ch == '\r'; }

// The smallest and largest value of an integer type.
void range_of(Type t, double* lo, double* hi) {
  switch (t) {
    case Type::Int8: *lo = INT8_MIN, *hi = INT8_MAX; break;
    case Type::UInt8: *lo = 0, *hi = UINT8_MAX; break;
    case Type::Int16: *lo = INT16_MIN, *hi = INT16_MAX; break;
    case Type::UInt16: *lo = 0, *hi = UINT16_MAX; break;
    case Type::Int32: *lo = INT32_MIN, *hi = INT32_MAX; break;
    default: *lo = 0, *hi = UINT32_MAX; break;
  }
}

// The numbers of one line, taken one by one, each checked alone against its property's type.
class LineValues {
 public:
  LineValues(const char* p, const char* eol, const char* end) : p_(p), eol_(eol), end_(end) {}
  // The next number as a value of type t; false with *why set (the text names no position).
  bool next(Type t, double* v, std::string* why) {
    while (p_ < eol_ && is_space(static_cast<unsigned char>(*p_))) ++p_;
    if (p_ == eol_) {
      *why = "the line has too few values";
      return false;
    }
    const char* q = p_;
    while (q < eol_ && !is_space(static_cast<unsigned char>(*q))) ++q;
    // A number ends at a separator: one that runs into the end of the file may be cut short.
    if (q == end_) {
      *why = "the last value is cut off by the end of the file";
      return false;
    }
    bool ok;
    if (t == Type::Float32 || t == Type::Float64) {
      ok = parse_number_word(p_, q, v);
    } else {
      long long n = 0;
      ok = parse_number_word(p_, q, &n);
      double lo, hi;
      range_of(t, &lo, &hi);
      if (ok && (static_cast<double>(n) < lo || static_cast<double>(n) > hi)) {
        *why = "the value " + std::string(p_, q) + " is out of the range of its integer type";
        return false;
      }
      *v = static_cast<double>(n);
    }
    if (!ok) {
      *why = t == Type::Float32 || t == Type::Float64 ? "a value is not a number"
                                                       : "the value " + std::string(p_, q) + " is not an integer";
      return false;
    }
    p_ = q;
    return true;
  }
  // Whether only separators are left on the line.
  bool done() {
    while (p_ < eol_ && is_space(static_cast<unsigned char>(*p_))) ++p_;
    return p_ == eol_;
  }

 private:
  const char* p_;
  const char* eol_;
  const char* end_;
};

unsigned ascii_body(const Header& h, const unsigned char* data, size_t size, size_t vertex_el,
                    const VertexLayout& layout, MutablePoints* points, std::string* why) {
  const char* p = reinterpret_cast<const char*>(data) + h.body;
  const char* const end = reinterpret_cast<const char*>(data) + size;
  for (size_t ei = 0; ei < h.elements.size(); ++ei) {
    const Element& e = h.elements[ei];
    // A record is a line: at least one digit and a separator per property.
    const size_t least = 2 * std::max<size_t>(e.props.size(), 1);
    if (e.count > static_cast<size_t>(end - p) / least + 1) return too_short(why, e, static_cast<size_t>(end - p) / least);
    const bool is_vertex = ei == vertex_el;
    if (is_vertex) {
      if (e.count > kMaxPoints) return bad(why, "more than " + std::to_string(kMaxPoints) + " vertices");
      *points = new_points(static_cast<size_t>(e.count));
      if (!*points) {
        *why = "cannot hold " + std::to_string(e.count) + " points";
        return kErrNoMemory;
      }
    }
    double* dst[3] = {nullptr, nullptr, nullptr};
    if (is_vertex) dst[0] = (*points)->x(), dst[1] = (*points)->y(), dst[2] = (*points)->z();
    for (unsigned long long r = 0; r < e.count; ++r) {
      if (p >= end) return too_short(why, e, r);
      const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
      if (!eol) eol = end;
      LineValues line(p, eol, end);
      std::string what;
      for (size_t k = 0; k < e.props.size(); ++k) {
        const Property& prop = e.props[k];
        double v = 0;
        if (prop.count_type == Type::None) {
          if (!line.next(prop.type, &v, &what)) return bad(why, e.name + " " + std::to_string(r) + ": " + what);
          if (is_vertex)
            for (int a = 0; a < 3; ++a)
              if (layout.prop[a] == static_cast<int>(k)) dst[a][r] = v;
          continue;
        }
        if (!line.next(prop.count_type, &v, &what)) return bad(why, e.name + " " + std::to_string(r) + ": " + what);
        if (v < 0) return bad(why, e.name + " " + std::to_string(r) + ": list " + prop.name + " has a bad length");
        // A length the line cannot hold ends at its first missing item.
        const double len = v;
        for (double item = 0; item < len; ++item)
          if (!line.next(prop.type, &v, &what))
            return bad(why, e.name + " " + std::to_string(r) + ": list " + prop.name + ": " + what);
      }
      if (!line.done()) return bad(why, e.name + " " + std::to_string(r) + ": the line has more values than the element's properties");
      p = eol < end ? eol + 1 : end;
    }
  }
  for (; p < end; ++p)
    if (!is_space(static_cast<unsigned char>(*p)) && *p != '\n')
      return bad(why, "data after the last element (the header's counts are wrong)");
  return kOk;
}

}  // namespace

unsigned ply_read(std::FILE* f, size_t size, double scale, PointsPtr* out, std::string* skipped, std::string* why) {
  // The header lies in the first kMaxHeader bytes.
  std::vector<unsigned char> first(std::min(size, kMaxHeader + 1));
  if (std::fread(first.data(), 1, first.size(), f) != first.size()) return changed(why);
  Header h;
  unsigned c = parse_header(first.data(), first.size(), &h, why);
  if (c != kOk) return c;
  size_t vertex_el = h.elements.size();
  skipped->clear();
  for (size_t k = 0; k < h.elements.size(); ++k) {
    if (h.elements[k].name == "vertex")
      vertex_el = k;
    else
      *skipped += std::string(skipped->empty() ? "" : ", ") + h.elements[k].name + " (" +
                  std::to_string(h.elements[k].count) + ")";
  }
  if (vertex_el == h.elements.size()) return bad(why, "the file has no vertex element");
  VertexLayout layout;
  std::string vertex_skipped;
  if ((c = vertex_layout(h.elements[vertex_el], &layout, &vertex_skipped, why)) != kOk) return c;
  if (!vertex_skipped.empty()) *skipped = vertex_skipped + (skipped->empty() ? "" : ", " + *skipped);
  MutablePoints points;
  if (h.binary) {
    Input in(f, size, h.body, std::move(first));
    c = binary_body(h, in, vertex_el, layout, &points, why);
  } else {
    // A text body is read whole (at most the file's size) and parsed line by line.
    std::vector<unsigned char> all(size);
    std::memcpy(all.data(), first.data(), first.size());
    if (std::fread(all.data() + first.size(), 1, size - first.size(), f) != size - first.size()) return changed(why);
    c = ascii_body(h, all.data(), size, vertex_el, layout, &points, why);
  }
  if (c != kOk) return c;
  if (std::fgetc(f) != EOF) return changed(why);
  // Scaled once read (a scale of 1 leaves every value as it stands, NaN included).
  if (scale != 1) Eigen::Map<Eigen::ArrayXd>(points->x(), static_cast<Eigen::Index>(3 * points->size())) *= scale;
  *out = std::move(points);
  return kOk;
}

std::vector<unsigned char> ply_format(const PointSet& points, bool binary) {
  const size_t n = points.size();
  const std::string header = std::string("ply\nformat ") + (binary ? "binary_little_endian" : "ascii") +
                             " 1.0\nelement vertex " + std::to_string(n) +
                             "\nproperty double x\nproperty double y\nproperty double z\nend_header\n";
  std::vector<unsigned char> out(header.begin(), header.end());
  const double* src[3] = {points.x(), points.y(), points.z()};
  if (binary) {
    size_t at = out.size();
    out.resize(at + 24 * n);
    for (size_t k = 0; k < n; ++k)
      for (int a = 0; a < 3; ++a, at += 8) put_u64(out.data() + at, real_bits(src[a][k]));
    return out;
  }
  // The shortest text of each value that reads back exactly.
  char line[3 * 32];
  out.reserve(out.size() + 60 * n);
  for (size_t k = 0; k < n; ++k) {
    char* p = line;
    for (int a = 0; a < 3; ++a) {
      p = std::to_chars(p, line + sizeof line - 1, src[a][k]).ptr;
      *p++ = a < 2 ? ' ' : '\n';
    }
    out.insert(out.end(), line, p);
  }
  return out;
}

}  // namespace om3d
}  // namespace vcore
