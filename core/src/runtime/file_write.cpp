// file_write.cpp: whole files written through a temporary file and renamed into place, or copied
// into the old file in place (see file_write.h).
#include "file_write.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "core_internal.h"
#include "write_stream.h"

namespace vcore {

namespace {

int errno_or(int fallback) { return errno ? errno : fallback; }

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
// followed. Only a guess of the file's name: the system opens the path, and the name is taken only
// when it names the file the system opened. 0, or ELOOP for a chain of links that does not end.
int follow_links(const std::string& path, std::string* out) {
  std::string p = path;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *out = p;
      return 0;
    }
    std::vector<char> buf(PATH_MAX + 1);
    const ssize_t n = ::readlink(p.c_str(), buf.data(), buf.size());
    if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return n < 0 ? errno_or(EIO) : ENAMETOOLONG;
    const std::string to(buf.data(), static_cast<size_t>(n));
    p = to[0] == '/' ? to : folder_of(p) + "/" + to;
  }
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
// may not write, a removed file): an unnamed file in memory, copied into the target in place.
int create_stage() { return ::memfd_create("veskar-write", MFD_CLOEXEC); }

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
// open in dir_fd_. 0, or EAGAIN when the name found names another file (changed meanwhile).
int FileWriter::find_name(const std::string& path, int fd) {
  std::string candidate;
  if (follow_links(path, &candidate) != 0) candidate = path;
  dir_fd_ = ::open(folder_of(candidate).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd_ < 0) return EAGAIN;
  name_ = base_of(candidate);
  named_ = names_file(dir_fd_, name_, fd);
  return named_ ? 0 : EAGAIN;
}

int FileWriter::open(const std::string& path) {
  abandon();
  replacing_ = keep_mode_ = hard_linked_ = created_ = named_ = holes_ = direct_ = unnamed_ = staged_ = false;
  stream_error_ = 0;
  uid_ = gid_ = -1;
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
      // A link to nothing: the system follows it (with its protections) and makes the file it
      // names, empty and for the owner alone, which the finished file then replaces.
      fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
      if (fd < 0) return errno_or(EIO);
      created_ = true;
    } else if (fd < 0) {
      return errno_or(EIO);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      const int error = errno_or(EIO);
      ::close(fd);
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
    keep_mode_ = !created_;
    mode_ = static_cast<unsigned>(st.st_mode & 07777);
    uid_ = static_cast<long>(st.st_uid);
    gid_ = static_cast<long>(st.st_gid);
    hard_linked_ = st.st_nlink > 1;
    // A file without a name there: replaced meanwhile (another write renamed its file over it),
    // and then the path opens another file, or one that has no name (removed while open), which
    // the path opens again.
    const bool again = attempt > 0 && same_file(st, before);
    if (find_name(path, fd) == 0 || again || attempt >= 100) break;
    before = st;
    abandon();
    replacing_ = keep_mode_ = hard_linked_ = named_ = false;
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
  } else if (dir_fd_ >= 0) {
    // No name to rename over (a file removed while open): an unnamed temporary file beside it
    // (or in memory) holds the bytes until they are copied in place.
    tfd = ::openat(dir_fd_, ".", O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
    if (tfd < 0) tfd = create_stage();
    staged_ = true;
  } else {
    tfd = -1;
    errno = ENOENT;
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
// punch). The data's room is reserved first: a file system without it fails here, with the old
// bytes untouched (and the old size given back where the reservation grew the file).
int FileWriter::copy_into_target(int from) {
  struct stat src {}, old {};
  if (::fstat(from, &src) != 0 || ::fstat(target_fd_, &old) != 0) return errno_or(EIO);
  std::vector<std::pair<off_t, off_t>> data;
  if (int error = data_ranges(from, src.st_size, &data)) return error;
  for (const auto& range : data) {
    int reserved = ::fallocate(target_fd_, 0, range.first, range.second - range.first) == 0 ? 0 : errno_or(EIO);
    if (reserved == EOPNOTSUPP) reserved = ::posix_fallocate(target_fd_, range.first, range.second - range.first);
    if (reserved != 0) {
      struct stat now {};
      if (::fstat(target_fd_, &now) == 0 && now.st_size != old.st_size && ::ftruncate(target_fd_, old.st_size) != 0) {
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
    if (end > at && ::fallocate(target_fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, at, end - at) != 0) {
      if (errno != EOPNOTSUPP) return errno_or(EIO);
      if (int error = write_zeros(target_fd_, at, end)) return error;
    }
    if (k < data.size()) at = data[k].second;
  }
  if (::ftruncate(target_fd_, src.st_size) != 0 || ::fsync(target_fd_) != 0) return errno_or(EIO);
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

int FileWriter::commit() {
  if (!fp_) return EBADF;
  errno = 0;
  int error = 0;
  if (std::fflush(fp_) != 0 || std::ferror(fp_)) error = stream_error_ ? stream_error_ : errno_or(EIO);
  if (!error && holes_) {
    // A file that ends in a hole gets its length.
    const off_t end = ::ftello(fp_);
    if (end < 0 || ::ftruncate(fd_, end) != 0) error = errno_or(EIO);
  }
  if (!error && !direct_) {
    // The owner first (giving a file away clears its set-id bits), then the mode. A file whose
    // owner or group the process may not give (another user's file), that has other names (hard
    // links, which a rename would leave with the old bytes), no name at all or a folder that may
    // not be written is written in place.
    const bool in_place = staged_ || !named_ ||
                          (replacing_ && (hard_linked_ || ::fchown(fd_, static_cast<uid_t>(uid_),
                                                                    static_cast<gid_t>(gid_)) != 0));
    if (in_place) {
      error = copy_into_target(fd_);
    } else {
      const unsigned mode = keep_mode_ ? mode_ : 0666 & ~process_umask();
      if (::fchmod(fd_, static_cast<mode_t>(mode)) != 0) error = errno_or(EIO);
      if (!error && ::fsync(fd_) != 0) error = errno_or(EIO);
      if (!error && unnamed_) error = link_in();
      // Into the folder held open since the path was opened, under the file's name there, while
      // that name still names the file opened.
      if (!error && target_fd_ >= 0 && !name_still_target()) error = kNameChanged;
      if (!error && ::renameat(dir_fd_, temp_.c_str(), dir_fd_, name_.c_str()) != 0) error = errno_or(EIO);
      if (!error) {
        temp_.clear();  // renamed: nothing to remove
        created_ = false;
      }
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
