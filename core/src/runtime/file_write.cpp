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
#include "no_eintr.h"
#include "write_stream.h"

namespace vcore {

namespace {

// The links a path may pass through, as the system follows them: one more is ELOOP.
constexpr int kMaxLinks = 40;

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
  for (int hop = 0; hop <= kMaxLinks; ++hop) {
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

// A temporary file that this write creates in the folder `dir`, with the permission bits the
// system gives a file created there with `mode` (the folder's default ACL, else the umask): unnamed
// (O_TMPFILE, linked in at commit) unless *no_unnamed, which is set where the file system has no
// such files; else under a fresh random name made with exclusive creation, never following a link
// (*temp). Its descriptor, or -1 with errno set (EACCES where the folder may not be written).
int create_temp(int dir, const std::string& name, unsigned mode, std::string* temp, bool* no_unnamed) {
  temp->clear();
  int fd = -1;
  if (!*no_unnamed) {
    fd = ::openat(dir, ".", O_RDWR | O_TMPFILE | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd >= 0) return fd;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) return -1;
    *no_unnamed = true;
  }
  for (int k = 0; k < kNameTries; ++k) {
    *temp = temp_name(name);
    fd = ::openat(dir, temp->c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd >= 0) return fd;
    if (errno != EEXIST) break;
  }
  temp->clear();
  return -1;
}

// The system's temporary folder: TMPDIR where it is set and not empty, else /tmp.
std::string staging_folder() {
  const char* env = ::secure_getenv("TMPDIR");
  return env && *env ? env : "/tmp";
}

// Where the complete bytes wait when they cannot wait in the target's folder (a folder the caller
// may not write, a file without a name there), until they are copied into the target in place: an
// unnamed file in the system's temporary folder (TMPDIR, else /tmp), on disk, so the memory a write
// takes stays bounded by its buffers. Where that file system has no unnamed files, a file of a
// fresh random name is made exclusively there and removed at once. Its descriptor, or -1 with errno.
int create_stage() {
  const std::string folder = staging_folder();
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
      if (no_eintr([&] { return ::pwrite(fd, "", 1, b); }) != 1) return errno_or(EIO);
    pos = to;
  }
  return 0;
}

// copy_attributes' answer where an attribute could not be read or set: the copy would lose it.
constexpr int kNotKept = -1;

// Copies every extended attribute of the file open as `from` to the file open as `to`, in every
// namespace (user., system. with the access ACL, trusted., security.), but security.capability,
// which a write of the file clears. 0; kNotKept where an attribute is listed but cannot be read or
// set (a file the caller may not read, an attribute it may not set or that the new file cannot
// hold); or the system's error number. A file system without attributes has none to copy, and one
// removed meanwhile is left out.
int copy_attributes(int from, int to) {
  auto refused = [](int e) { return e == EPERM || e == EACCES || e == ENOTSUP || e == EINVAL; };
  std::vector<char> names;
  for (;;) {
    const ssize_t n = ::flistxattr(from, nullptr, 0);
    if (n == 0 || (n < 0 && errno == ENOTSUP)) return 0;
    if (n < 0) return refused(errno) ? kNotKept : errno_or(EIO);
    names.resize(static_cast<size_t>(n));
    const ssize_t got = ::flistxattr(from, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<size_t>(got));
      break;
    }
    if (errno != ERANGE) return refused(errno) ? kNotKept : errno_or(EIO);
  }
  std::vector<char> value;
  for (size_t at = 0; at < names.size(); at += std::strlen(&names[at]) + 1) {
    const char* name = &names[at];
    if (std::strcmp(name, "security.capability") == 0) continue;
    ssize_t n;
    for (;;) {
      n = ::fgetxattr(from, name, nullptr, 0);
      if (n < 0) break;
      value.resize(static_cast<size_t>(n) + 1);
      n = ::fgetxattr(from, name, value.data(), value.size());
      if (n >= 0 || errno != ERANGE) break;
    }
    if (n < 0 && errno == ENODATA) continue;  // removed meanwhile
    if (n < 0) return refused(errno) ? kNotKept : errno_or(EIO);
    if (::fsetxattr(to, name, value.data(), static_cast<size_t>(n), 0) != 0) return refused(errno) ? kNotKept : errno_or(EIO);
  }
  return 0;
}

// The access ACL that a file made in a folder with a default ACL inherits goes again where the
// file it replaces has none, so the new file is no more open than the old. 0, or the system's
// error number.
int drop_inherited_access_list(int old_fd, int fd) {
  static const char kAccess[] = "system.posix_acl_access";
  if (::fgetxattr(old_fd, kAccess, nullptr, 0) >= 0 || errno != ENODATA) return 0;
  if (::fremovexattr(fd, kAccess) == 0 || errno == ENODATA || errno == ENOTSUP) return 0;
  return errno_or(EIO);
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
    const ssize_t w = no_eintr([&] { return ::pwrite(fd, zeros, n, at); });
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
  const ssize_t n = no_eintr([&] { return ::read(fd, buf, sizeof buf - 1); });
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
  if (folder_fd_ >= 0) ::close(folder_fd_);
  folder_fd_ = -1;
  return error;
}

// Finds the name of the file open as fd (the system's resolution of `path`), with its folder held
// open in dir_fd_. 0, or EAGAIN when the name found names another file (changed meanwhile). A path
// through a descriptor link names no name to replace: 0 with facts_.named false (written in place).
// A process out of descriptors or memory cannot look for the name at all: that reason (EMFILE,
// ENFILE, ENOMEM), never a name taken for changed.
int FileWriter::find_name(const std::string& path, int fd) {
  int dir = -1;
  bool through_descriptor = false;
  if (const int error = resolve_name(path, &dir, &name_, &through_descriptor))
    return error == EMFILE || error == ENFILE || error == ENOMEM ? error : EAGAIN;
  if (through_descriptor) {
    ::close(dir);
    facts_.descriptor_link = true;
    facts_.named = false;
    return 0;
  }
  dir_fd_ = dir;
  facts_.named = names_file(dir_fd_, name_, fd);
  return facts_.named ? 0 : EAGAIN;
}

// Finds where the link to nothing at `path` leads: the folder (dir_fd_) and the name (name_) where
// its file is to be made. Nothing is made there until the commit (place_new). 0; EAGAIN when
// something stands at that name already (made meanwhile) or the links lead through a descriptor
// link; or the system's reason.
int FileWriter::find_link_end(const std::string& path) {
  int dir = -1;
  std::string name;
  bool through_descriptor = false;
  if (int error = resolve_name(path, &dir, &name, &through_descriptor)) return error;
  struct stat st {};
  if (through_descriptor || ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    ::close(dir);
    return EAGAIN;
  }
  dir_fd_ = dir;
  name_ = name;
  facts_.named = facts_.link_to_nothing = true;
  return 0;
}

// Opens the file that `path` names for writing, as the system resolves it, and learns what it is
// (facts_): a device, a pipe or a socket (*fd, not yet kept); a regular file (target_fd_), with the
// name the path leads to in its folder (dir_fd_, name_) where it has one; or nothing yet (dir_fd_
// and name_ only). 0, or the system's error number with nothing kept open.
int FileWriter::open_target(const std::string& path, int* out) {
  const std::string base = base_of(path);
  struct stat before {};  // the file an attempt before opened
  for (int attempt = 0;; ++attempt) {
    // The right to write is the right to open for writing: checked on the file itself, before
    // anything is written. Without waiting, so a pipe without a reader is told apart.
    int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == ENXIO) {
      // A pipe nobody reads yet: a writer of a pipe waits for its reader (a signal's handler that
      // interrupts the wait ends nothing).
      fd = no_eintr([&] { return ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC); });
      if (fd < 0) return errno_or(EIO);
    } else if (fd < 0 && errno == ENOENT) {
      struct stat st {};
      if (::lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) return errno_or(EIO);
        // Nothing at the path: the new file gets the path's own name.
        dir_fd_ = ::open(folder_of(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (dir_fd_ < 0) return errno_or(EIO);
        name_ = base;
        facts_.named = true;
        return 0;
      }
      if (!S_ISLNK(st.st_mode)) {
        if (attempt < kVanishedTries) continue;  // made meanwhile
        return ENOENT;
      }
      // A link to nothing (the system followed it, with its protections, to nothing): the file it
      // names is made at the commit, complete, where the links lead.
      const int error = find_link_end(path);
      if (error == EAGAIN) {
        if (attempt < kLinkChangedTries) continue;  // changed meanwhile: opened again as it is now
        return ENOENT;
      }
      return error;
    } else if (fd < 0) {
      return errno_or(EIO);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      const int error = errno_or(EIO);
      ::close(fd);
      abandon();
      return error;
    }
    if (!S_ISREG(st.st_mode)) {
      facts_.regular = false;
      *out = fd;
      return 0;
    }
    target_fd_ = fd;
    facts_.exists = true;
    // A file without a name there: replaced meanwhile (another write renamed its file over it),
    // and then the path opens another file, or one that has no name (removed while open), which
    // the path opens again.
    const bool again = attempt > 0 && same_file(st, before);
    const int found = find_name(path, fd);
    if (found != 0 && found != EAGAIN) {
      abandon();
      return found;
    }
    if (found == 0 || again || attempt >= kReplacedTries) return 0;
    before = st;
    abandon();
    facts_ = TargetFacts{};
  }
}

void FileWriter::choose() { choice_ = choose_road(facts_); }

// Opens the folder where the file takes its name for reading, so it can be synced once the name is
// given. A folder the caller may not read is a fact for choose_road (refused_error_ its reason).
// 0, or the system's error number.
int FileWriter::open_folder() {
  folder_fd_ = ::openat(dir_fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd_ >= 0) return 0;
  if (errno != EACCES && errno != EPERM) return errno_or(EIO);
  refused_error_ = errno;
  facts_.folder_unreadable = true;
  choose();
  return 0;
}

// Makes the file where the bytes wait, as the road chosen says: beside the target (with the mode
// the choice gives), or in the system's temporary folder. A folder that refuses the file beside the
// target is a fact for choose_road. The descriptor, or -1 with the error number in *error.
int FileWriter::open_temp(int* error) {
  int fd = -1;
  if (choice_.temp == TempKind::kUnnamed || choice_.temp == TempKind::kNamed) {
    fd = create_temp(dir_fd_, name_, choice_.temp_mode, &temp_, &facts_.unnamed_refused);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
      refused_error_ = errno;
      facts_.folder_shut = true;  // a file the caller may write in a folder it may not
    } else if (fd < 0) {
      *error = errno_or(EIO);
      return -1;
    }
    choose();
  }
  if (choice_.road == WriteRoad::kRefused) {
    *error = refused_error_;
    if (fd >= 0) ::close(fd);  // (never: a refused road has made no file)
    return -1;
  }
  if (choice_.temp == TempKind::kStaged) {
    fd = create_stage();
    if (fd < 0) *error = kStagingFailed | errno_or(EIO);
  }
  return fd;
}

int FileWriter::open(const std::string& path, unsigned mode) {
  abandon();
  facts_ = TargetFacts{};
  holes_ = false;
  mode_ = mode & 0777;
  facts_.new_mode = mode_;
  stream_error_ = 0;
  refused_error_ = 0;
  name_.clear();
  path_ = path;
  if (path.empty()) return ENOENT;
  const std::string base = base_of(path);
  if (base.empty() || base == "." || base == "..") return EISDIR;
  int fd = -1;
  int error = open_target(path, &fd);
  if (error) return error;
  facts_.new_mode = mode_;  // (open_target starts the facts again for a file replaced meanwhile)
  choose();
  if (choice_.sync_folder) error = open_folder();
  if (!error && choice_.road == WriteRoad::kRefused) error = refused_error_;
  if (error) {
    abandon();
    return error;
  }
  if (choice_.road == WriteRoad::kDirect) {
    // A device, a pipe or a socket: written in place through the stream, waiting as its writers do.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  } else {
    fd = open_temp(&error);
    if (fd < 0) {
      abandon();
      return error;
    }
  }
  fd_ = fd;
  fp_ = open_write_stream(fd, &stream_error_);
  if (!fp_) {
    error = errno_or(EIO);
    close_up();  // the temporary file goes while fd_ still names it
    ::close(fd);
    fd_ = -1;
    return error;
  }
  return 0;
}

int FileWriter::staged(int error) const {
  return choice_.temp == TempKind::kStaged && error != 0 && !(error & kStagingFailed) ? kStagingFailed | error : error;
}

int FileWriter::write(const void* data, size_t size) {
  if (!fp_) return EBADF;
  if (size == 0) return 0;
  errno = 0;
  if (std::fwrite(data, 1, size, fp_) == size) return 0;
  return staged(stream_error_ ? stream_error_ : errno_or(EIO));
}

int FileWriter::skip(unsigned long long size) {
  if (!fp_) return EBADF;
  if (choice_.road == WriteRoad::kDirect) {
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
  if (::fseeko(fp_, static_cast<off_t>(size), SEEK_CUR) != 0) return staged(errno_or(EIO));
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
      const ssize_t n = no_eintr([&] { return ::pread(from, buffer.data(), want, at); });
      if (n < 0) return staged(errno_or(EIO));
      if (n == 0) return staged(EIO);  // the complete file is ours alone: it does not shrink
      for (ssize_t done = 0; done < n;) {
        const ssize_t w = no_eintr([&] { return ::pwrite(target_fd_, buffer.data() + done, static_cast<size_t>(n - done), at); });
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

// Gives the complete unnamed temporary file the name `name` in the folder, where nothing stands
// there (a link never replaces). 0, or the system's error number (EEXIST: something stands there).
int FileWriter::link_as(const std::string& name) {
  const std::string proc = "/proc/self/fd/" + std::to_string(fd_);
  if (::linkat(AT_FDCWD, proc.c_str(), dir_fd_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno == ENOENT && ::linkat(fd_, "", dir_fd_, name.c_str(), AT_EMPTY_PATH) == 0) return 0;  // no /proc
  return errno_or(EIO);
}

bool FileWriter::writes_to(const struct stat& st) const {
  struct stat opened {};
  const int fd = target_fd_ >= 0 ? target_fd_ : choice_.road == WriteRoad::kDirect ? fd_ : -1;
  return fd >= 0 && ::fstat(fd, &opened) == 0 && same_file(opened, st);
}

// The permission bits a replaced file gets: those of the file replaced as it is now (`now`), as a
// write in place leaves them. A process that may not keep set-id bits
// (CAP_FSETID) loses them as a write loses them: the set-user-ID bit, and the set-group-ID bit of
// a file its group may execute.
unsigned FileWriter::final_mode(const struct stat& now) const {
  unsigned mode = static_cast<unsigned>(now.st_mode & 07777);
  const unsigned set_id = S_ISUID | ((mode & S_IXGRP) ? S_ISGID : 0u);
  if ((mode & set_id) && !may_keep_set_id()) mode &= ~set_id;
  return mode;
}

// Gives the complete temporary file of a replaced file what that file has now (`now`): its owner
// and group (first: giving a file away clears its set-id bits), its attributes, the access ACL
// among them, and its mode, all before it takes the name, so a reader of the name sees either file
// with the target's permissions and a leftover is no more open than the target. What cannot be
// given is learnt in facts_ (the road then turns to in place). 0, or the system's error number.
int FileWriter::give_traits(const struct stat& now) {
  facts_.other_names = now.st_nlink > 1;  // which a rename would leave with the old bytes
  if (facts_.other_names) return 0;
  if (::fchown(fd_, now.st_uid, now.st_gid) != 0) {
    facts_.owner_refused = true;
    return 0;
  }
  const int copied = copy_attributes(target_fd_, fd_);
  facts_.attribute_refused = copied == kNotKept;
  if (copied) return facts_.attribute_refused ? 0 : copied;
  if (int error = drop_inherited_access_list(target_fd_, fd_)) return error;
  return ::fchmod(fd_, static_cast<mode_t>(final_mode(now))) == 0 ? 0 : errno_or(EIO);
}

// Gives the complete temporary file of a link to nothing the name the links lead to, only where
// nothing stands there (a link of the unnamed file, or a rename that does not replace), then checks
// that the path leads to it, as the system follows the links now: a file another process made there
// meanwhile is never replaced, and a name the path does not lead to goes again. 0, kNameChanged,
// or the system's error number.
int FileWriter::place_new() {
  int error = 0;
  if (choice_.temp == TempKind::kUnnamed) {
    error = link_as(name_);
  } else if (::renameat2(dir_fd_, temp_.c_str(), dir_fd_, name_.c_str(), RENAME_NOREPLACE) == 0) {
    temp_.clear();
  } else if (errno == EINVAL || errno == ENOSYS) {
    // A file system that cannot rename without replacing: a second name, then the first goes.
    error = ::linkat(dir_fd_, temp_.c_str(), dir_fd_, name_.c_str(), 0) == 0 ? 0 : errno_or(EIO);
    if (!error && names_file(dir_fd_, temp_, fd_)) ::unlinkat(dir_fd_, temp_.c_str(), 0);
    if (!error) temp_.clear();
  } else {
    error = errno_or(EIO);
  }
  if (error) return error == EEXIST ? kNameChanged : error;
  // Looked up without a descriptor, so a process at its limit of descriptors can still check.
  struct stat found {}, made {};
  if (::stat(path_.c_str(), &found) == 0 && ::fstat(fd_, &made) == 0 && same_file(found, made)) return 0;
  if (names_file(dir_fd_, name_, fd_)) ::unlinkat(dir_fd_, name_.c_str(), 0);
  return kNameChanged;
}

// Gives the complete, synced temporary file the target's name, in the folder held open since the
// path was opened, and syncs the folder, so the name survives a power loss: renamed over a name
// that still names the file opened (a replaced file first gets the target's traits), or placed
// where a link to nothing leads. Where a trait cannot be given or the name cannot be renamed over,
// the facts learnt make the choice again (choice_) and nothing is renamed. 0, or the system's
// error number.
int FileWriter::rename_in() {
  if (sync_fd(fd_) != 0) return errno_or(EIO);
  if (facts_.exists) {
    struct stat now {};  // as it is now: changed perhaps while it was written
    if (::fstat(target_fd_, &now) != 0) return errno_or(EIO);
    if (int error = give_traits(now)) return error;
    choose();
    if (choice_.road != WriteRoad::kRename) return 0;
  }
  if (choice_.placing == Placing::kNoReplace) {
    if (int error = place_new()) return error;
  } else {
    if (choice_.temp == TempKind::kUnnamed) {
      int error = EEXIST;
      for (int k = 0; k < kNameTries && error == EEXIST; ++k) error = link_as(temp_ = temp_name(name_));
      if (error) {
        temp_.clear();
        return error;
      }
    }
    if (target_fd_ >= 0 && !name_still_target()) return kNameChanged;
    if (::renameat(dir_fd_, temp_.c_str(), dir_fd_, name_.c_str()) != 0) {
      if (errno != EBUSY) return errno_or(EIO);
      refused_error_ = EBUSY;
      facts_.mounted_over = true;  // written through the mount
      choose();
      return 0;
    }
    temp_.clear();  // renamed: nothing to remove
  }
  if (choice_.sync_folder && sync_fd(folder_fd_) != 0) return errno_or(EIO);
  return 0;
}

int FileWriter::commit() {
  if (!fp_) return EBADF;
  errno = 0;
  int error = 0;
  if (std::fflush(fp_) != 0 || std::ferror(fp_)) error = staged(stream_error_ ? stream_error_ : errno_or(EIO));
  if (!error && holes_) {
    // A file that ends in a hole gets its length.
    const off_t end = ::ftello(fp_);
    if (end < 0 || truncate_fd(fd_, end) != 0) error = staged(errno_or(EIO));
  }
  // The road as chosen, and again as the commit learns more (rename_in may turn it to in place).
  if (!error && choice_.road == WriteRoad::kRename) error = rename_in();
  if (!error && choice_.road == WriteRoad::kRefused) error = refused_error_;
  if (!error && choice_.road == WriteRoad::kInPlace) {
    error = copy_into_target(fd_);
    if (error) error |= (static_cast<int>(choice_.reason) + 1) << kInPlaceShift;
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
  const int in_place = (error & kInPlaceMask) >> kInPlaceShift;
  if (in_place > 0) {
    // Told so the caller knows the old file was not replaced, and why.
    return write_reason(error & ~kInPlaceMask) + " (written in place, as " +
           road_reason_text(static_cast<RoadReason>(in_place - 1)) + ")";
  }
  if (error == kNameChanged) return "the file's name was changed while it was written";
  if (error & kStagingFailed)
    return "the temporary folder '" + staging_folder() + "' cannot hold its bytes: " + system_reason(error & ~kStagingFailed);
  return system_reason(error);
}

std::string write_failure(const std::string& path, int error, bool at_open) {
  const std::string reason = write_reason(error);
  return at_open ? "cannot open '" + path + "' for writing: " + reason : "cannot write '" + path + "': " + reason;
}

}  // namespace vcore
