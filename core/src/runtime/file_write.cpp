// file_write.cpp: whole files written through a temporary file and renamed into place (see
// file_write.h).
#include "file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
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

// The path that `path` names once every symbolic link at its end is followed (links inside the
// folders are followed by the system as usual). The path found need not exist: a link to nothing
// names the file that writing creates. 0, or ELOOP for a chain of links that does not end.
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

// A new temporary file beside `target`, created exclusively with the usual mode (the umask
// applies) and open for reading too; its descriptor, or -1 with errno set.
int create_temp(const std::string& target, std::string* temp) {
  static std::atomic<unsigned long> counter{0};
  // The target's name is cut short in the temporary name, so a long name still leaves room.
  const std::string stem =
      folder_of(target) + "/." + base_of(target).substr(0, 160) + ".tmp-" + std::to_string(getpid()) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    *temp = stem + std::to_string(counter.fetch_add(1, std::memory_order_relaxed));
    const int fd = ::open(temp->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

FileWriter::~FileWriter() { abandon(); }

void FileWriter::abandon() noexcept {
  if (fp_) std::fclose(fp_);
  fp_ = nullptr;
  if (target_fd_ >= 0) ::close(target_fd_);
  target_fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

int FileWriter::open(const std::string& path) {
  abandon();
  replacing_ = keep_mode_ = hard_linked_ = false;
  uid_ = gid_ = -1;
  if (path.empty()) return ENOENT;
  if (int error = follow_links(path, &target_)) return error;
  // The right to write is the right to open for writing: checked on the file itself, before
  // anything is written. Without waiting, so a pipe without a reader is told apart.
  int fd = ::open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 && errno == ENXIO) {
    // A pipe nobody reads yet: a writer of a pipe waits for its reader.
    fd = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno_or(EIO);
  } else if (fd < 0 && errno != ENOENT) {
    return errno_or(EIO);
  }
  if (fd >= 0) {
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
      return 0;
    }
    target_fd_ = fd;
    replacing_ = true;
    keep_mode_ = true;
    mode_ = static_cast<unsigned>(st.st_mode & 07777);
    uid_ = static_cast<long>(st.st_uid);
    gid_ = static_cast<long>(st.st_gid);
    hard_linked_ = st.st_nlink > 1;
  }
  const int tfd = create_temp(target_, &temp_);
  if (tfd < 0) {
    const int error = errno_or(EIO);
    temp_.clear();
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

// Copies the complete temporary file into the old file, which is cut to its length and synced.
int FileWriter::copy_into_target(int from) {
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
  bool in_place = false;
  if (!error && !temp_.empty()) {
    // The owner first (giving a file away clears its set-id bits), then the mode. A file whose
    // owner or group the process may not give (another user's file), or that has other names (hard
    // links, which a rename would leave with the old bytes), is written in place instead.
    if (replacing_ && (hard_linked_ || ::fchown(fd, static_cast<uid_t>(uid_), static_cast<gid_t>(gid_)) != 0))
      in_place = true;
    if (in_place) {
      error = copy_into_target(fd);
    } else {
      if (keep_mode_ && ::fchmod(fd, static_cast<mode_t>(mode_)) != 0) error = errno_or(EIO);
      if (!error && ::fsync(fd) != 0) error = errno_or(EIO);
    }
  }
  std::FILE* fp = fp_;
  fp_ = nullptr;
  errno = 0;
  if (std::fclose(fp) != 0 && !error) error = errno_or(EIO);
  if (!error && !temp_.empty() && !in_place && std::rename(temp_.c_str(), target_.c_str()) != 0)
    error = errno_or(EIO);
  if (!error && !in_place) temp_.clear();  // renamed: nothing to remove
  abandon();
  return error;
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
