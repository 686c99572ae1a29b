// file_write.cpp: whole files written through a temporary file and renamed into place (see
// file_write.h).
#include "file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core_internal.h"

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

// Locks the whole file for this open file description (not for the process: two writes of one
// process hold two locks), without waiting. True when it is locked.
bool lock_file(int fd) {
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_SETLK, &whole) == 0;
}

// The temporary file of a write of `name` in the folder `dir`: ".NAME.tmpK" with the first K whose
// file no live write holds. A live write holds its temporary file locked (lock_file) from its creation
// to its rename or removal; a file of that name that nobody holds is what a killed write left, and
// is taken over (emptied) once it is certain to be the caller's own plain file still under that
// name. Its descriptor, open for reading too and locked, or -1 with errno set.
int create_temp(int dir, const std::string& name, std::string* temp) {
  // The target's name is cut short in the temporary name, so a long name still leaves room.
  const std::string stem = "." + name.substr(0, 160) + ".tmp";
  for (int k = 0; k < 100; ++k) {
    *temp = stem + std::to_string(k);
    int fd = ::openat(dir, temp->c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      // Locked, then checked to still be under the name: another write may take a fresh file over
      // as a leftover before it is locked here (and may even have renamed it already).
      if (lock_file(fd) && names_file(dir, *temp, fd)) return fd;
      ::close(fd);  // that write's now
      continue;
    }
    if (errno != EEXIST) return -1;
    fd = ::openat(dir, temp->c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;  // a link, or gone meanwhile
    struct stat st {};
    // Locked first, then checked to still be under the name: a write renames or removes its
    // temporary file only while it holds the lock.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1 &&
        lock_file(fd) && names_file(dir, *temp, fd) && ::ftruncate(fd, 0) == 0 &&
        ::fchmod(fd, 0600) == 0) {
      const int flags = ::fcntl(fd, F_GETFL);
      if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
      return fd;
    }
    ::close(fd);
  }
  errno = EEXIST;
  return -1;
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
  // Removed while the lock is still held, so no other write has taken the file over.
  if (!temp_.empty() && dir_fd_ >= 0) ::unlinkat(dir_fd_, temp_.c_str(), 0);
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
  replacing_ = keep_mode_ = hard_linked_ = created_ = named_ = holes_ = direct_ = false;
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
      // A pipe nobody reads yet: a writer of a pipe waits for its reader.
      fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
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
      fp_ = ::fdopen(fd, "wb");
      if (!fp_) {
        const int error = errno_or(EIO);
        ::close(fd);
        return error;
      }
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
    tfd = create_temp(dir_fd_, name_, &temp_);
    if (tfd < 0) temp_.clear();
  } else if (dir_fd_ >= 0) {
    // No name to rename over (a file removed while open): an unnamed temporary file beside it
    // holds the bytes until they are copied in place.
    tfd = ::openat(dir_fd_, ".", O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
  } else {
    tfd = -1;
    errno = ENOENT;
  }
  if (tfd < 0) {
    const int error = errno_or(EIO);
    abandon();
    return error;
  }
  fp_ = ::fdopen(tfd, "w+b");
  if (!fp_) {
    const int error = errno_or(EIO);
    ::close(tfd);
    abandon();
    return error;
  }
  return 0;
}

int FileWriter::write(const void* data, size_t size) {
  if (!fp_) return EBADF;
  if (size == 0) return 0;
  errno = 0;
  return std::fwrite(data, 1, size, fp_) == size ? 0 : errno_or(EIO);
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
// The new size is reserved first: a file system without the room fails here, with the old bytes
// untouched (and the old size given back where the reservation grew the file).
int FileWriter::copy_into_target(int from) {
  struct stat src {}, old {};
  if (::fstat(from, &src) != 0 || ::fstat(target_fd_, &old) != 0) return errno_or(EIO);
  if (src.st_size > 0) {
    const int reserved = ::posix_fallocate(target_fd_, 0, src.st_size);
    if (reserved != 0) {
      struct stat now {};
      if (::fstat(target_fd_, &now) == 0 && now.st_size != old.st_size && ::ftruncate(target_fd_, old.st_size) != 0) {
        // The reservation's failure is the reason reported; the size it grew stays then.
      }
      return reserved;
    }
  }
  if (::lseek(from, 0, SEEK_SET) != 0) return errno_or(EIO);
  std::vector<char> buffer(size_t(1) << 16);
  off_t at = 0;
  for (;;) {
    const ssize_t n = ::read(from, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno_or(EIO);
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::pwrite(target_fd_, buffer.data() + done, static_cast<size_t>(n - done), at);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return errno_or(EIO);
      done += w;
      at += w;
    }
  }
  if (::ftruncate(target_fd_, at) != 0 || ::fsync(target_fd_) != 0) return errno_or(EIO);
  return 0;
}

int FileWriter::commit() {
  if (!fp_) return EBADF;
  errno = 0;
  int error = 0;
  if (std::fflush(fp_) != 0 || std::ferror(fp_)) error = errno_or(EIO);
  const int fd = ::fileno(fp_);
  if (!error && holes_) {
    // A file that ends in a hole gets its length.
    const off_t end = ::ftello(fp_);
    if (end < 0 || ::ftruncate(fd, end) != 0) error = errno_or(EIO);
  }
  if (!error && !direct_) {
    // The owner first (giving a file away clears its set-id bits), then the mode. A file whose
    // owner or group the process may not give (another user's file), that has other names (hard
    // links, which a rename would leave with the old bytes) or no name at all is written in place.
    const bool in_place = !named_ || (replacing_ && (hard_linked_ || ::fchown(fd, static_cast<uid_t>(uid_),
                                                                                static_cast<gid_t>(gid_)) != 0));
    if (in_place) {
      error = copy_into_target(fd);
    } else {
      const unsigned mode = keep_mode_ ? mode_ : 0666 & ~process_umask();
      if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) error = errno_or(EIO);
      if (!error && ::fsync(fd) != 0) error = errno_or(EIO);
      // Into the folder held open since the path was opened, under the file's name there.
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

std::string write_failure(const std::string& path, int error, bool at_open) {
  const std::string reason = system_reason(error);
  return at_open ? "cannot open '" + path + "' for writing: " + reason : "cannot write '" + path + "': " + reason;
}

}  // namespace vcore
