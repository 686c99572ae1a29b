// file_read.cpp: regular files opened without waiting and read within their size (see file_read.h).
#include "core_errors.h"
#include "file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "errors.h"
#include "no_eintr.h"

namespace vcore {

namespace {

// Shared by both parse_number_word overloads. Trailing characters make it answer false after *v
// was already written: "2.5" read as a long long leaves 2 in *v, so *v counts only when the answer
// is true.
template <class T>
bool parse_word(const char* w, const char* e, T* v) {
  // from_chars takes no leading '+', so it is stepped over: "+5" is read as "5". "+-5" keeps its
  // sign and is refused, because skipping it would let "-5" through; a lone "+" is refused too.
  if (e - w > 1 && *w == '+' && w[1] != '-') ++w;
  const auto res = std::from_chars(w, e, *v);
  return res.ec == std::errc() && res.ptr == e;
}

const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a file";
}

unsigned not_regular(const std::string& path, mode_t mode, std::string* why) {
  *why = "cannot read '" + path + "': not a regular file (" + kind_of(mode) + ")";
  return kErrFileIO;
}

}  // namespace

FileReader::~FileReader() {
  if (fp_) std::fclose(fp_);
}

unsigned FileReader::open(const std::string& path, std::string* why, unsigned long long limit) {
  if (fp_) std::fclose(fp_);
  // Cleared before any early return, or the destructor would close the old stream a second time
  // after a failed open.
  fp_ = nullptr;
  path_ = path;
  // Told apart by stat before the open, so a device is never opened; the open itself does not
  // wait, and what it opened is checked again (the path may have changed in between).
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    *why = "cannot open '" + path + "' for reading: " + system_reason(errno);
    return kErrFileIO;
  }
  if (!S_ISREG(st.st_mode)) return not_regular(path, st.st_mode, why);
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *why = "cannot open '" + path + "' for reading: " + system_reason(errno);
    return kErrFileIO;
  }
  if (::fstat(fd, &st) != 0) {
    // Saved first, because close may overwrite errno.
    const int error = errno;
    ::close(fd);
    *why = "cannot read '" + path + "': " + system_reason(error);
    return kErrFileIO;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return not_regular(path, st.st_mode, why);
  }
  // The size comes from fstat on the opened descriptor, not from the earlier stat of the path. A
  // file of exactly `limit` bytes passes.
  if (static_cast<unsigned long long>(st.st_size) > limit) {
    ::close(fd);
    *why = "'" + path + "' is larger than the core's limit of " + std::to_string(limit) + " bytes for a file it reads";
    return kErrSerialData;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  // On success the stream owns the descriptor and fclose closes both; on failure the descriptor is
  // still open and is closed by hand.
  fp_ = ::fdopen(fd, "rb");
  if (!fp_) {
    const int error = errno;
    ::close(fd);
    *why = "cannot read '" + path + "': " + system_reason(error);
    return kErrFileIO;
  }
  size_ = static_cast<size_t>(st.st_size);
  return kOk;
}

unsigned FileReader::changed(std::string* why) const {
  *why = "'" + path_ + "' changed while it was read";
  return kErrFileIO;
}

unsigned FileReader::read(void* data, size_t n, std::string* why) {
  if (n == 0) return kOk;
  // fread may come up short without setting errno; a 0 left here makes system_reason name EIO
  // instead of some older, unrelated error.
  errno = 0;
  if (std::fread(data, 1, n, fp_) == n) return kOk;
  if (std::ferror(fp_)) {
    *why = "cannot read '" + path_ + "': " + system_reason(errno);
    return kErrFileIO;
  }
  return changed(why);
}

unsigned FileReader::at_end(std::string* why) { return std::fgetc(fp_) == EOF ? kOk : changed(why); }

unsigned FileReader::read_all(std::vector<unsigned char>* out, std::string* why) {
  // Lets a caller read a header through the stream first and still get the whole file.
  if (std::fseek(fp_, 0, SEEK_SET) != 0) {
    *why = "cannot read '" + path_ + "': " + system_reason(errno);
    return kErrFileIO;
  }
  // Bounded by the limit that open checked. An empty file gives n == 0, which read answers before
  // it touches data() or the stream.
  out->resize(size_);
  unsigned c = read(out->data(), out->size(), why);
  return c == kOk ? at_end(why) : c;
}

// With 10000 bytes and data only in [4096, 8192), at = 0 gives [4096, 8192), and at = 8192 gives
// start = end = 10000. The lseek calls move the offset the stream shares, so seek before reading
// through the stream again; read_at is unaffected.
unsigned FileReader::next_data(unsigned long long at, unsigned long long* start, unsigned long long* end,
                               std::string* why) {
  const int fd = ::fileno(fp_);
  *start = at;
  *end = size_;
  const off_t data = ::lseek(fd, static_cast<off_t>(at), SEEK_DATA);
  if (data < 0) {
    if (errno == ENXIO) {
      *start = size_;  // a hole up to the end (or the file shrank)
      return kOk;
    }
    if (errno == EINVAL) return kOk;  // no holes known here: all of it is data
    *why = "cannot read '" + path_ + "': " + system_reason(errno);
    return kErrFileIO;
  }
  *start = std::min<unsigned long long>(static_cast<unsigned long long>(data), size_);
  const off_t hole = ::lseek(fd, data, SEEK_HOLE);
  // If the hole lookup fails, *end keeps the size at open. Clamping leaves out bytes appended
  // since then.
  if (hole >= 0) *end = std::min<unsigned long long>(static_cast<unsigned long long>(hole), size_);
  if (*end < *start) *end = *start;
  return kOk;
}

unsigned FileReader::read_at(unsigned long long at, void* data, size_t n, size_t* got, std::string* why) {
  // pread leaves the shared file offset alone. It is a single read that may return fewer than n
  // bytes, so a caller that needs them all goes on from at + *got.
  const ssize_t r = no_eintr([&] { return ::pread(::fileno(fp_), data, n, static_cast<off_t>(at)); });
  if (r < 0) {
    *why = "cannot read '" + path_ + "': " + system_reason(errno);
    return kErrFileIO;
  }
  *got = static_cast<size_t>(r);
  return kOk;
}

// After a failure *out may already be resized and partly filled, so use it only on kOk.
unsigned read_whole_file(const std::string& path, std::vector<unsigned char>* out, std::string* why) {
  FileReader in;
  unsigned c = in.open(path, why);
  return c == kOk ? in.read_all(out, why) : c;
}

unsigned check_announced(const std::string& path, const char* what, unsigned long long announced,
                         unsigned long long remaining, std::string* why) {
  if (announced > kMaxReadBytes) {
    *why = "'" + path + "': " + what + " announces " + std::to_string(announced) + " bytes, more than the core's limit of " +
           std::to_string(kMaxReadBytes) + " bytes";
    return kErrSerialData;
  }
  // Equality passes: 300 announced with 300 remaining is accepted, 301 is refused. The two numbers
  // are compared directly, with no sum that could overflow.
  if (announced > remaining) {
    *why = "'" + path + "': " + what + " announces " + std::to_string(announced) + " bytes, the file holds " +
           std::to_string(remaining) + " more";
    return kErrSerialData;
  }
  return kOk;
}

bool parse_number_word(const char* w, const char* e, double* v) { return parse_word(w, e, v); }
bool parse_number_word(const char* w, const char* e, long long* v) { return parse_word(w, e, v); }

}  // namespace vcore
