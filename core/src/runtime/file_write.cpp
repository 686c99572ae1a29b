// file_write.cpp: whole files written through a temporary file and renamed into place, or copied
// into the old file in place (see file_write.h).
#include "file_write.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/falloc.h>
#include <linux/magic.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "errors.h"
#include "write_stream.h"

namespace vcore {

namespace {

int errno_or(int fallback) { return errno ? errno : fallback; }

// A call of the file system that a handled signal may interrupt (EINTR), made again until it
// answers something else: a signal of the caller's never fails a write.
template <class F>
int no_eintr(F call) {
  int r;
  do {
    r = call();
  } while (r < 0 && errno == EINTR);
  return r;
}
int sync_fd(int fd) { return no_eintr([&] { return ::fsync(fd); }); }
int truncate_fd(int fd, off_t size) { return no_eintr([&] { return ::ftruncate(fd, size); }); }
int allocate_fd(int fd, int mode, off_t at, off_t len) { return no_eintr([&] { return ::fallocate(fd, mode, at, len); }); }

std::string folder_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether `name` in the folder `dir` names the file open as `fd` (and is no link).
bool names_file(int dir, const std::string& name, int fd) {
  struct stat at {}, open {};
  return ::fstatat(dir, name.c_str(), &at, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &open) == 0 &&
         same_file(at, open);
}

// Where the name of the file that `path` names lies once every symbolic link at its end is
// followed: *dir (a folder opened O_PATH, the caller's to close) and the *name in it. Each link is
// read in the folder that holds it, held open, and its target opened from there, so no path longer
// than `path` or a link's own target is ever made. A link of /proc (a descriptor link such as
// /proc/self/fd/N, /dev/fd/N or /dev/stdout) names the file the descriptor has open, whatever name
// it shows: *through_descriptor, and the resolution stops there. Only a guess of the file's name:
// the system opens the path, and the name is taken only when it names the file the system opened.
// 0, or the system's error number (ELOOP for a chain of links that does not end).
int resolve_name(const std::string& path, int* dir, std::string* name, bool* through_descriptor) {
  *through_descriptor = false;
  int d = ::open(folder_of(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (d < 0) return errno_or(EIO);
  std::string n = base_of(path);
  std::vector<char> buf(PATH_MAX + 1);
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    struct statfs fs {};
    if (::fstatat(d, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode) ||
        (::fstatfs(d, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC)) {
      *through_descriptor = S_ISLNK(st.st_mode) && fs.f_type == PROC_SUPER_MAGIC;
      *dir = d;
      *name = n;
      return 0;
    }
    const ssize_t got = ::readlinkat(d, n.c_str(), buf.data(), buf.size());
    int error = got < 0 ? errno_or(EIO) : got == 0 || static_cast<size_t>(got) >= buf.size() ? ENAMETOOLONG : 0;
    const std::string to(buf.data(), got > 0 ? static_cast<size_t>(got) : 0);
    n = base_of(to);
    if (!error && (n.empty() || n == "." || n == "..")) error = EISDIR;  // a link to a folder
    const int next = error ? -1 : ::openat(to[0] == '/' ? AT_FDCWD : d, folder_of(to).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (!error && next < 0) error = errno_or(EIO);
    ::close(d);
    if (error) return error;
    d = next;
  }
  ::close(d);
  return ELOOP;
}

// 16 hexadecimal digits that nobody can foresee (the system's random numbers).
std::string random_hex() {
  unsigned char bytes[8];
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    std::random_device device;
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(device());
  }
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

// A name for the temporary file of a write of `name`: ".NAME.tmp-" and 16 random hexadecimal digits
// (the target's name cut short, so a long name still leaves room).
std::string temp_name(const std::string& name) { return "." + name.substr(0, 160) + ".tmp-" + random_hex(); }

constexpr int kNameTries = 100;  // names taken meanwhile (never by chance) before a write gives up

// A temporary file that this write creates in the folder `dir`, for the owner alone: unnamed
// (O_TMPFILE, linked in at commit) where the file system has such files, else under a fresh random
// name made with exclusive creation, never following a link (*temp). Its descriptor, or -1 with
// errno set (EACCES where the folder may not be written).
int create_temp(int dir, const std::string& name, std::string* temp, bool* unnamed) {
  temp->clear();
  *unnamed = false;
  int fd = ::openat(dir, ".", O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
  if (fd >= 0) {
    *unnamed = true;
    return fd;
  }
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) return -1;
  for (int k = 0; k < kNameTries; ++k) {
    *temp = temp_name(name);
    fd = ::openat(dir, temp->c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    if (errno != EEXIST) break;
  }
  temp->clear();
  return -1;
}

// Where the complete bytes wait when they cannot wait in the target's folder (a folder the caller
// may not write, a file without a name there), until they are copied into the target in place: an
// unnamed file in the system's temporary folder (TMPDIR, else /tmp), on disk, so the memory a write
// takes stays bounded by its buffers. Where that file system has no unnamed files, a file of a
// fresh random name is made exclusively there and removed at once. Its descriptor, or -1 with errno.
int create_stage() {
  const char* env = ::secure_getenv("TMPDIR");
  const std::string folder = env && *env ? env : "/tmp";
  int fd = ::openat(AT_FDCWD, folder.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  const int dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return -1;
  std::string name;
  for (int k = 0; k < kNameTries; ++k) {
    name = ".veskar-write.tmp-" + random_hex();
    fd = ::openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) break;
  }
  const int error = errno;
  if (fd >= 0) ::unlinkat(dir, name.c_str(), 0);
  ::close(dir);
  errno = error;
  return fd;
}

// Reserves the room of [at, end) in the old file open as fd (of old_size bytes) for the bytes about
// to be copied there. Where the file system cannot reserve (EOPNOTSUPP), the blocks the old file
// lacks there (its holes, and what lies past its end) get a zero byte each, so they take their room
// now: the old bytes are never read (the file may be open for writing only) and never changed.
// 0, or the system's error number.
int reserve(int fd, off_t at, off_t end, off_t old_size) {
  if (allocate_fd(fd, 0, at, end - at) == 0) return 0;
  if (errno != EOPNOTSUPP) return errno_or(EIO);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errno_or(EIO);
  const off_t block = st.st_blksize > 0 ? st.st_blksize : 4096;
  for (off_t pos = at; pos < end;) {
    off_t from = pos, to = end;  // the next stretch without old data
    if (pos < old_size) {
      const off_t inside = std::min(end, old_size);
      from = ::lseek(fd, pos, SEEK_HOLE);
      if (from < 0 || from >= inside) {
        pos = inside;  // old data up to there (or no holes known)
        continue;
      }
      const off_t data = ::lseek(fd, from, SEEK_DATA);
      to = std::min(data < 0 || data > old_size ? old_size : data, end);
    }
    for (off_t b = from; b < to; b = (b / block + 1) * block)
      for (;;) {
        const ssize_t w = ::pwrite(fd, "", 1, b);
        if (w == 1) break;
        if (w < 0 && errno == EINTR) continue;
        return errno_or(EIO);
      }
    pos = to;
  }
  return 0;
}

// Copies the extended attributes whose names begin with `prefix` ("user.", "system.") from the
// file open as `from` to the file open as `to`. An attribute the caller may not read or set, or
// that the file system does not keep, is left out; any other failure is the copy's. 0, or the
// system's error number.
int copy_attributes(int from, int to, const char* prefix) {
  auto skipped = [](int e) { return e == EPERM || e == EACCES || e == ENOTSUP || e == EINVAL || e == ENODATA; };
  std::vector<char> names;
  for (;;) {
    const ssize_t n = ::flistxattr(from, nullptr, 0);
    if (n <= 0) return n == 0 || skipped(errno) ? 0 : errno_or(EIO);
    names.resize(static_cast<size_t>(n));
    const ssize_t got = ::flistxattr(from, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<size_t>(got));
      break;
    }
    if (errno != ERANGE) return skipped(errno) ? 0 : errno_or(EIO);
  }
  const size_t prefix_size = std::strlen(prefix);
  std::vector<char> value;
  for (size_t at = 0; at < names.size(); at += std::strlen(&names[at]) + 1) {
    const char* name = &names[at];
    if (std::strncmp(name, prefix, prefix_size) != 0) continue;
    ssize_t n;
    for (;;) {
      n = ::fgetxattr(from, name, nullptr, 0);
      if (n < 0) break;
      value.resize(static_cast<size_t>(n) + 1);
      n = ::fgetxattr(from, name, value.data(), value.size());
      if (n >= 0 || errno != ERANGE) break;
    }
    if (n < 0 && skipped(errno)) continue;
    if (n < 0) return errno_or(EIO);
    if (::fsetxattr(to, name, value.data(), static_cast<size_t>(n), 0) != 0 && !skipped(errno)) return errno_or(EIO);
  }
  return 0;
}

// Whether the process may keep the set-user-ID and set-group-ID bits of a file it writes
// (CAP_FSETID), as the kernel judges it for a write.
bool may_keep_set_id() {
  __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (::syscall(SYS_capget, &head, data) != 0) return false;
  return (data[CAP_FSETID / 32].effective & (1u << (CAP_FSETID % 32))) != 0;
}

// The stretches of data of the file open as fd, of `size` bytes: holes are left out where the
// file system tells them (SEEK_DATA, SEEK_HOLE), else the whole file is data.
int data_ranges(int fd, off_t size, std::vector<std::pair<off_t, off_t>>* out) {
  out->clear();
  for (off_t at = 0; at < size;) {
    const off_t data = ::lseek(fd, at, SEEK_DATA);
    if (data < 0 && errno == ENXIO) break;  // a hole up to the end
    if (data < 0 && errno == EINVAL) {     // no holes known here
      out->emplace_back(at, size);
      break;
    }
    if (data < 0) return errno_or(EIO);
    off_t hole = ::lseek(fd, data, SEEK_HOLE);
    if (hole < 0 || hole > size) hole = size;
    if (data >= size) break;
    out->emplace_back(data, hole);
    at = hole;
  }
  return 0;
}

// Writes zeros over [at, end) of fd.
int write_zeros(int fd, off_t at, off_t end) {
  static const char zeros[1 << 16] = {};
  while (at < end) {
    const size_t n = static_cast<size_t>(std::min<off_t>(end - at, static_cast<off_t>(sizeof zeros)));
    const ssize_t w = ::pwrite(fd, zeros, n, at);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return errno_or(EIO);
    at += w;
  }
  return 0;
}

}  // namespace

unsigned FileWriter::process_umask() {
  // The umask call itself would change the mask for a moment, for every thread of the process.
  const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 077;
  char buf[4096];
  ssize_t n;
  do {
    n = ::read(fd, buf, sizeof buf - 1);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  if (n <= 0) return 077;
  buf[n] = '\0';
  const char* at = std::strstr(buf, "\nUmask:");
  if (!at) return 077;
  char* end = nullptr;
  const unsigned long mask = std::strtoul(at + 7, &end, 8);
  return end == at + 7 ? 077u : static_cast<unsigned>(mask & 0777);
}

FileWriter::~FileWriter() { abandon(); }

void FileWriter::abandon() noexcept { close_up(); }

int FileWriter::close_up() noexcept {
  // A temporary file of this write goes, while its name still names it (never another file that
  // was put there since).
  if (!temp_.empty() && dir_fd_ >= 0 && fd_ >= 0 && names_file(dir_fd_, temp_, fd_))
    ::unlinkat(dir_fd_, temp_.c_str(), 0);
  temp_.clear();
  if (created_ && named_ && target_fd_ >= 0 && names_file(dir_fd_, name_, target_fd_)) {
    // The empty file this write made through a link to nothing goes again.
    struct stat st {};
    if (::fstat(target_fd_, &st) == 0 && st.st_size == 0) ::unlinkat(dir_fd_, name_.c_str(), 0);
  }
  created_ = false;
  int error = 0;
  if (fp_) {
    errno = 0;
    if (std::fclose(fp_) != 0) error = errno_or(EIO);
  }
  fp_ = nullptr;
  fd_ = -1;  // closed with the stream
  if (target_fd_ >= 0) ::close(target_fd_);
  target_fd_ = -1;
  if (dir_fd_ >= 0) ::close(dir_fd_);
  dir_fd_ = -1;
  return error;
}

// Finds the name of the file open as fd (the system's resolution of `path`), with its folder held
// open in dir_fd_. 0, or EAGAIN when the name found names another file (changed meanwhile). A path
// through a descriptor link names no name to replace: 0 with named_ false (written in place).
int FileWriter::find_name(const std::string& path, int fd) {
  int dir = -1;
  bool through_descriptor = false;
  if (resolve_name(path, &dir, &name_, &through_descriptor) != 0) return EAGAIN;
  if (through_descriptor) {
    ::close(dir);
    named_ = false;
    return 0;
  }
  dir_fd_ = dir;
  named_ = names_file(dir_fd_, name_, fd);
  return named_ ? 0 : EAGAIN;
}

// Makes the file that the link to nothing at `path` names: created exclusively (and for the owner
// alone) at the name the links lead to, so it is known to be this write's own, then opened again
// by the system through the path, with its protections for links: the path must open that very
// file, else the file goes again. 0 with target_fd_, dir_fd_ and name_ set; EAGAIN when the links
// or the file changed meanwhile (EEXIST: another process made the file); or the system's reason.
int FileWriter::create_through_link(const std::string& path) {
  int dir = -1;
  std::string name;
  bool through_descriptor = false;
  int error = resolve_name(path, &dir, &name, &through_descriptor);
  if (error) return error;
  const int fd = through_descriptor ? -1
                                    : ::openat(dir, name.c_str(),
                                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = through_descriptor ? ENOENT : errno_or(EIO);
    ::close(dir);
    return error;
  }
  const int check = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat opened {}, made {};
  const bool same = check >= 0 && ::fstat(check, &opened) == 0 && ::fstat(fd, &made) == 0 && same_file(opened, made);
  error = check < 0 && errno != ENOENT ? errno_or(EIO) : EAGAIN;
  if (check >= 0) ::close(check);
  if (!same) {
    if (names_file(dir, name, fd)) ::unlinkat(dir, name.c_str(), 0);
    ::close(fd);
    ::close(dir);
    return error;
  }
  target_fd_ = fd;
  dir_fd_ = dir;
  name_ = name;
  named_ = created_ = true;
  return 0;
}

int FileWriter::open(const std::string& path) {
  abandon();
  replacing_ = mode_given_ = created_ = named_ = holes_ = direct_ = unnamed_ = staged_ = false;
  stream_error_ = 0;
  name_.clear();
  if (path.empty()) return ENOENT;
  const std::string base = base_of(path);
  if (base.empty() || base == "." || base == "..") return EISDIR;
  struct stat before {};  // the file an attempt before opened
  for (int attempt = 0;; ++attempt) {
    // The right to write is the right to open for writing: checked on the file itself, before
    // anything is written. Without waiting, so a pipe without a reader is told apart.
    int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == ENXIO) {
      // A pipe nobody reads yet: a writer of a pipe waits for its reader (a signal's handler that
      // interrupts the wait ends nothing).
      do {
        fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      } while (fd < 0 && errno == EINTR);
      if (fd < 0) return errno_or(EIO);
    } else if (fd < 0 && errno == ENOENT) {
      struct stat st {};
      if (::lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) return errno_or(EIO);
        // Nothing at the path: the new file gets the path's own name.
        dir_fd_ = ::open(folder_of(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (dir_fd_ < 0) return errno_or(EIO);
        name_ = base;
        named_ = true;
        break;
      }
      if (!S_ISLNK(st.st_mode)) {
        if (attempt < 3) continue;  // made meanwhile
        return ENOENT;
      }
      // A link to nothing (the system followed it, with its protections, to nothing): the file it
      // names is made, empty and for the owner alone, and the finished file then replaces it.
      const int error = create_through_link(path);
      if (error == EAGAIN || error == EEXIST) {
        if (attempt < 3) continue;  // changed meanwhile: opened again as it is now
        return error == EAGAIN ? ENOENT : error;
      }
      if (error) return error;
      fd = target_fd_;
    } else if (fd < 0) {
      return errno_or(EIO);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      const int error = errno_or(EIO);
      if (fd != target_fd_) ::close(fd);
      abandon();
      return error;
    }
    if (!S_ISREG(st.st_mode)) {
      // A device, a pipe or a socket: written in place, never replaced.
      const int flags = ::fcntl(fd, F_GETFL);
      if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
      fp_ = open_write_stream(fd, &stream_error_);
      if (!fp_) {
        const int error = errno_or(EIO);
        ::close(fd);
        return error;
      }
      fd_ = fd;
      direct_ = true;
      return 0;
    }
    target_fd_ = fd;
    replacing_ = !created_;
    // A file without a name there: replaced meanwhile (another write renamed its file over it),
    // and then the path opens another file, or one that has no name (removed while open), which
    // the path opens again.
    const bool again = attempt > 0 && same_file(st, before);
    if (created_ || find_name(path, fd) == 0 || again || attempt >= 100) break;
    before = st;
    abandon();
    replacing_ = named_ = false;
  }
  int tfd;
  if (named_) {
    tfd = create_temp(dir_fd_, name_, &temp_, &unnamed_);
    if (tfd < 0 && replacing_ && (errno == EACCES || errno == EPERM || errno == EROFS)) {
      // A file the caller may write in a folder it may not: the bytes wait elsewhere and go into
      // the file in place.
      tfd = create_stage();
      staged_ = true;
    }
  } else {
    // No name to rename over (a file reached through a descriptor link, or removed while open):
    // the bytes wait in the temporary folder until they are copied in place.
    tfd = create_stage();
    staged_ = true;
  }
  if (tfd < 0) {
    const int error = errno_or(EIO);
    abandon();
    return error;
  }
  fd_ = tfd;
  fp_ = open_write_stream(tfd, &stream_error_);
  if (!fp_) {
    const int error = errno_or(EIO);
    close_up();  // the temporary file goes while fd_ still names it
    ::close(tfd);
    return error;
  }
  return 0;
}

int FileWriter::write(const void* data, size_t size) {
  if (!fp_) return EBADF;
  if (size == 0) return 0;
  errno = 0;
  if (std::fwrite(data, 1, size, fp_) == size) return 0;
  return stream_error_ ? stream_error_ : errno_or(EIO);
}

int FileWriter::skip(unsigned long long size) {
  if (!fp_) return EBADF;
  if (direct_) {
    // A device or a pipe has no holes.
    static const char zeros[1 << 16] = {};
    for (; size > 0;) {
      const size_t n = size < sizeof zeros ? static_cast<size_t>(size) : sizeof zeros;
      if (int error = write(zeros, n)) return error;
      size -= n;
    }
    return 0;
  }
  if (size == 0) return 0;
  if (size > static_cast<unsigned long long>(LLONG_MAX)) return EFBIG;
  errno = 0;
  if (::fseeko(fp_, static_cast<off_t>(size), SEEK_CUR) != 0) return errno_or(EIO);
  holes_ = true;
  return 0;
}

// Copies the complete temporary file into the old file, which is cut to its length and synced.
// Only the file's data is reserved and written: the holes of a sparse file stay holes, and the old
// file's blocks under them are given back (punched; zeros are written where the file system cannot
// punch). The data's room is reserved first (reserve): a file system without room fails here, with
// the old bytes untouched (and the old size given back where the reservation grew the file).
int FileWriter::copy_into_target(int from) {
  struct stat src {}, old {};
  if (::fstat(from, &src) != 0 || ::fstat(target_fd_, &old) != 0) return errno_or(EIO);
  std::vector<std::pair<off_t, off_t>> data;
  if (int error = data_ranges(from, src.st_size, &data)) return error;
  for (const auto& range : data) {
    const int reserved = reserve(target_fd_, range.first, range.second, old.st_size);
    if (reserved != 0) {
      struct stat now {};
      if (::fstat(target_fd_, &now) == 0 && now.st_size != old.st_size && truncate_fd(target_fd_, old.st_size) != 0) {
        // The reservation's failure is the reason reported; the size it grew stays then.
      }
      return reserved;
    }
  }
  std::vector<char> buffer(size_t(1) << 16);
  for (const auto& range : data)
    for (off_t at = range.first; at < range.second;) {
      const size_t want = static_cast<size_t>(std::min<off_t>(range.second - at, static_cast<off_t>(buffer.size())));
      const ssize_t n = ::pread(from, buffer.data(), want, at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno_or(EIO);
      if (n == 0) return EIO;  // the complete file is ours alone: it does not shrink
      for (ssize_t done = 0; done < n;) {
        const ssize_t w = ::pwrite(target_fd_, buffer.data() + done, static_cast<size_t>(n - done), at);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return errno_or(EIO);
        done += w;
        at += w;
      }
    }
  // The holes, where the old file had bytes.
  const off_t old_end = std::min(old.st_size, src.st_size);
  off_t at = 0;
  for (size_t k = 0; k <= data.size() && at < old_end; ++k) {
    const off_t end = std::min(k < data.size() ? data[k].first : src.st_size, old_end);
    if (end > at && allocate_fd(target_fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, at, end - at) != 0) {
      if (errno != EOPNOTSUPP) return errno_or(EIO);
      if (int error = write_zeros(target_fd_, at, end)) return error;
    }
    if (k < data.size()) at = data[k].second;
  }
  if (truncate_fd(target_fd_, src.st_size) != 0 || sync_fd(target_fd_) != 0) return errno_or(EIO);
  return 0;
}

// Whether the target's name still names the file opened, or a plain file that another write of
// the target renamed there meanwhile (one name, the opened file's owner and group, as that write
// gives it). A link, a folder, another user's file or nothing there is a change.
bool FileWriter::name_still_target() const {
  struct stat at {}, opened {};
  if (::fstatat(dir_fd_, name_.c_str(), &at, AT_SYMLINK_NOFOLLOW) != 0 || ::fstat(target_fd_, &opened) != 0)
    return false;
  if (same_file(at, opened)) return true;
  // (No name left is seen too: a file that a rename replaced just as it was looked up.)
  return S_ISREG(at.st_mode) && at.st_nlink <= 1 && at.st_uid == opened.st_uid && at.st_gid == opened.st_gid;
}

// Gives the complete unnamed temporary file a fresh random name in the folder (temp_).
int FileWriter::link_in() {
  const std::string proc = "/proc/self/fd/" + std::to_string(fd_);
  for (int k = 0; k < kNameTries; ++k) {
    temp_ = temp_name(name_);
    if (::linkat(AT_FDCWD, proc.c_str(), dir_fd_, temp_.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno == ENOENT && ::linkat(fd_, "", dir_fd_, temp_.c_str(), AT_EMPTY_PATH) == 0) return 0;  // no /proc
    if (errno != EEXIST) break;
  }
  const int error = errno_or(EIO);
  temp_.clear();
  return error;
}

bool FileWriter::writes_to(const struct stat& st) const {
  struct stat opened {};
  const int fd = target_fd_ >= 0 ? target_fd_ : direct_ ? fd_ : -1;
  return fd >= 0 && ::fstat(fd, &opened) == 0 && same_file(opened, st);
}

// The permission bits the finished file gets: those given (set_mode), those of the file replaced as
// it is now (`now`), or the usual ones of a new file. A process that may not keep set-id bits
// (CAP_FSETID) loses them as a write loses them: the set-user-ID bit, and the set-group-ID bit of
// a file its group may execute.
unsigned FileWriter::final_mode(const struct stat& now) const {
  if (mode_given_) return mode_;
  if (!replacing_) return 0666 & ~process_umask();
  unsigned mode = static_cast<unsigned>(now.st_mode & 07777);
  const unsigned set_id = S_ISUID | ((mode & S_IXGRP) ? S_ISGID : 0u);
  if ((mode & set_id) && !may_keep_set_id()) mode &= ~set_id;
  return mode;
}

int FileWriter::commit() {
  if (!fp_) return EBADF;
  errno = 0;
  int error = 0;
  if (std::fflush(fp_) != 0 || std::ferror(fp_)) error = stream_error_ ? stream_error_ : errno_or(EIO);
  if (!error && holes_) {
    // A file that ends in a hole gets its length.
    const off_t end = ::ftello(fp_);
    if (end < 0 || truncate_fd(fd_, end) != 0) error = errno_or(EIO);
  }
  if (!error && !direct_) {
    // A file without a name here or whose folder may not be written is written in place; so is
    // one that, as it is now (changed perhaps while it was written), has other names (hard links,
    // which a rename would leave with the old bytes) or an owner or group that the process may not
    // give (another user's file). The owner first (giving a file away clears its set-id bits); the
    // mode and the access list only once the file is renamed in (0600 until then).
    bool in_place = staged_ || !named_;
    if (!in_place && sync_fd(fd_) != 0) error = errno_or(EIO);
    struct stat now {};
    if (!error && target_fd_ >= 0 && ::fstat(target_fd_, &now) != 0) error = errno_or(EIO);
    if (!error && !in_place && replacing_)
      in_place = now.st_nlink > 1 || ::fchown(fd_, now.st_uid, now.st_gid) != 0;
    bool renamed = false;
    if (!error && !in_place) {
      if (replacing_) error = copy_attributes(target_fd_, fd_, "user.");
      if (!error && unnamed_) error = link_in();
      // Into the folder held open since the path was opened, under the file's name there, while
      // that name still names the file opened.
      if (!error && target_fd_ >= 0 && !name_still_target()) error = kNameChanged;
      if (!error && ::renameat(dir_fd_, temp_.c_str(), dir_fd_, name_.c_str()) == 0) {
        renamed = true;
      } else if (!error && errno == EBUSY && replacing_) {
        in_place = true;  // a file mounted over the name: written through the mount
      } else if (!error) {
        error = errno_or(EIO);
      }
    }
    if (renamed) {
      temp_.clear();  // renamed: nothing to remove
      created_ = false;
      if (replacing_) error = copy_attributes(target_fd_, fd_, "system.");
      if (!error && ::fchmod(fd_, static_cast<mode_t>(final_mode(now))) != 0) error = errno_or(EIO);
    } else if (!error && in_place) {
      error = copy_into_target(fd_);
    }
  }
  const int closed = close_up();
  return error ? error : closed;
}

int write_whole_file(const std::string& path, const void* data, size_t size, bool* at_open) {
  FileWriter out;
  int error = out.open(path);
  if (at_open) *at_open = error != 0;
  if (!error) error = out.write(data, size);
  if (!error) error = out.commit();
  return error;
}

std::string write_reason(int error) {
  return error == kNameChanged ? "the file's name was changed while it was written" : system_reason(error);
}

std::string write_failure(const std::string& path, int error, bool at_open) {
  const std::string reason = write_reason(error);
  return at_open ? "cannot open '" + path + "' for writing: " + reason : "cannot write '" + path + "': " + reason;
}

}  // namespace vcore
