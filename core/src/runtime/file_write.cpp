// file_write.cpp: whole files written through a temporary file and renamed into place (see
// file_write.h).
#include "file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>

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

// A new temporary file beside `target`, created exclusively with the usual mode (the umask
// applies); its descriptor, or -1 with errno set.
int create_temp(const std::string& target, std::string* temp) {
  static std::atomic<unsigned long> counter{0};
  // The target's name is cut short in the temporary name, so a long name still leaves room.
  const std::string stem =
      folder_of(target) + "/." + base_of(target).substr(0, 160) + ".tmp-" + std::to_string(getpid()) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    *temp = stem + std::to_string(counter.fetch_add(1, std::memory_order_relaxed));
    const int fd = ::open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

int FileWriter::open(const std::string& path) {
  abandon();
  if (path.empty()) return ENOENT;
  target_ = path;
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return EISDIR;
  if (exists && !S_ISREG(st.st_mode)) {
    // A device, a pipe or a socket: written in place, never replaced.
    fp_ = std::fopen(path.c_str(), "wb");
    return fp_ ? 0 : errno_or(EIO);
  }
  struct stat link {};
  if (!exists && ::lstat(path.c_str(), &link) == 0) {
    // A link to nothing: the file it names is created in place.
    fp_ = std::fopen(path.c_str(), "wb");
    return fp_ ? 0 : errno_or(EIO);
  }
  if (exists) {
    // A link is followed, so the link stays and the file it names is replaced.
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return errno_or(EIO);
    target_ = real;
    std::free(real);
    keep_mode_ = true;
    mode_ = static_cast<unsigned>(st.st_mode & 07777);
    uid_ = static_cast<long>(st.st_uid);
    gid_ = static_cast<long>(st.st_gid);
  }
  const int fd = create_temp(target_, &temp_);
  if (fd < 0) {
    const int error = errno_or(EIO);
    temp_.clear();
    return error;
  }
  fp_ = ::fdopen(fd, "wb");
  if (!fp_) {
    const int error = errno_or(EIO);
    ::close(fd);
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

int FileWriter::commit() {
  if (!fp_) return EBADF;
  errno = 0;
  int error = 0;
  if (std::fflush(fp_) != 0 || std::ferror(fp_)) error = errno_or(EIO);
  const int fd = ::fileno(fp_);
  if (!error && !temp_.empty()) {
    if (keep_mode_) {
      if (::fchmod(fd, static_cast<mode_t>(mode_)) != 0) error = errno_or(EIO);
      // Keeping the owner needs the right to give the file away; without it the writer owns it.
      if (!error && ::fchown(fd, static_cast<uid_t>(uid_), static_cast<gid_t>(gid_)) != 0) errno = 0;
    }
    if (!error && ::fsync(fd) != 0) error = errno_or(EIO);
  }
  std::FILE* fp = fp_;
  fp_ = nullptr;
  errno = 0;
  if (std::fclose(fp) != 0 && !error) error = errno_or(EIO);
  if (!error && !temp_.empty() && std::rename(temp_.c_str(), target_.c_str()) != 0) error = errno_or(EIO);
  if (error) {
    abandon();
    return error;
  }
  temp_.clear();
  return 0;
}

int write_whole_file(const std::string& path, const void* data, size_t size, bool* at_open) {
  FileWriter out;
  int error = out.open(path);
  if (at_open) *at_open = error != 0;
  if (!error) error = out.write(data, size);
  if (!error) error = out.commit();
  return error;
}

}  // namespace vcore
