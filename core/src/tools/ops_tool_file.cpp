// ops_tool_file.cpp: files opened by the core (open_file and the text operators on them, written
// and read also by fwrite_serialized_item/fread_serialized_item) and the file system operators.
//
// The paths are the caller's: opening what the caller names is the job of these operators. Any
// failure of the file system answers kErrFileIO with the path and the system's reason in the
// detail text. One operator at a time uses a file's stream (under the file's io lock). close_file
// and close_all_files mark the file closed at once: a read that waits for data or a write that
// waits for room (a pipe, a terminal) waits beside the file's wake-up descriptor, which the close
// signals, so it ends with kErrHandle instead of holding the close; later calls on the handle fail
// with kErrHandle. open_file itself never waits for the other end of a pipe (see op_open_file).
#include <fcntl.h>
#include <poll.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <set>
#include <utility>
#include <vector>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "runtime/errors.h"
#include "runtime/file_read.h"
#include "runtime/file_write.h"
#include "runtime/no_eintr.h"
#include "runtime/operators.h"
#include "runtime/payloads.h"
#include "runtime/serial_items.h"
#include "runtime/tuple_record.h"
#include "runtime/wake_up.h"
#include "runtime/write_stream.h"
#include "semantic_types.h"
#include "tools.h"

namespace vcore {
namespace tools {
namespace {

namespace fs = std::filesystem;

// The reading side of an open file: the core's own buffer over the descriptor. Where a read may
// wait (anything but a regular file), it waits in poll together with `wake`, so a close from
// another thread ends it.
class Input {
 public:
  enum : int { kEnd = -1, kError = -2, kClosed = -3 };
  // The buffer keeps one byte beyond what a read may fill: a zero after the buffered bytes, so a
  // line end is sought in one pass that also stops at a zero byte (read_line).
  Input(int fd, int wake) : fd_(fd), wake_(wake), buf_((size_t(1) << 16) + 1), offset_(::lseek(fd, 0, SEEK_CUR)) {}
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
  ~Input() { ::close(fd_); }
  int fd() const { return fd_; }
  // The next byte, or kEnd, kError (errno in error()) or kClosed.
  int get() {
    const int ch = peek();
    if (ch >= 0) ++pos_;
    return ch;
  }
  // The next byte without taking it.
  int peek() {
    if (pos_ == end_) {
      const int got = fill();
      if (got <= 0) return got;
    }
    return buf_[pos_];
  }
  // Exactly n bytes, or fewer at the end of the file; *status is 0, kError or kClosed.
  size_t read(unsigned char* out, size_t n, int* status) {
    size_t done = 0;
    *status = 0;
    while (done < n) {
      if (pos_ == end_) {
        const int got = fill();
        if (got < 0 && got != kEnd) *status = got;
        if (got <= 0) break;
      }
      const size_t k = std::min(n - done, end_ - pos_);
      std::copy(buf_.data() + pos_, buf_.data() + pos_ + k, out + done);
      pos_ += k;
      done += k;
    }
    return done;
  }
  // The bytes up to and including the next line end (or the end of the file), at most `limit` in
  // all: *text and *n. A line that the buffer holds whole is answered in place (valid until the
  // next read), the usual case of a line loop; one that goes on beyond the buffer is gathered in
  // *spill across refills. *status: 0, kError, kClosed, or 1 when the limit stopped it; *zero tells
  // whether a zero byte was among the bytes.
  void read_line(std::string* spill, size_t limit, const char** text, size_t* n, bool* zero, int* status) {
    *status = 0;
    *zero = false;
    spill->clear();
    for (;;) {
      if (pos_ == end_) {
        const int got = fill();
        if (got < 0 && got != kEnd) *status = got;
        if (got <= 0) break;
      }
      const char* from = reinterpret_cast<const char*>(buf_.data() + pos_);
      const char* const end = reinterpret_cast<const char*>(buf_.data() + end_);
      // One pass finds the line end or a zero byte before it (the zero after the buffered bytes
      // stops it at the latest); only a line that holds a zero byte is searched again for its end.
      const char* nl = ::strchrnul(from, '\n');
      bool zero_here = false;
      if (nl == end) {
        nl = nullptr;
      } else if (*nl == 0) {
        zero_here = true;
        nl = static_cast<const char*>(std::memchr(nl, '\n', static_cast<size_t>(end - nl)));
      }
      const size_t k = nl ? static_cast<size_t>(nl - from) + 1 : static_cast<size_t>(end - from);
      if (spill->size() + k > limit) {
        *status = 1;
        break;
      }
      *zero = *zero || zero_here;
      pos_ += k;
      if (nl && spill->empty()) {
        *text = from;
        *n = k;
        return;
      }
      spill->append(from, k);
      if (nl) break;
    }
    *text = spill->data();
    *n = spill->size();
  }
  // The offset of the next byte (kept, without asking the system); -1 when the file cannot seek.
  off_t tell() const { return offset_ < 0 ? -1 : offset_ - static_cast<off_t>(end_ - pos_); }
  void seek(off_t at) {
    if (::lseek(fd_, at, SEEK_SET) == at) {
      pos_ = end_ = 0;
      offset_ = at;
    }
  }
  int error() const { return error_; }

 private:
  // Refills the empty buffer (and puts the zero after its bytes): 1, or kEnd, kError, kClosed.
  int fill() {
    pos_ = end_ = 0;
    for (;;) {
      if (wake_ >= 0) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
        const int r = no_eintr([&] { return ::poll(fds, 2, -1); });
        if (r < 0) return fail_with(errno);
        if (fds[1].revents) return kClosed;
      }
      const ssize_t n = no_eintr([&] { return ::read(fd_, buf_.data(), buf_.size() - 1); });
      if (n < 0 && errno == EAGAIN) continue;
      if (n < 0) return fail_with(errno);
      if (n == 0) return kEnd;
      end_ = static_cast<size_t>(n);
      buf_[end_] = 0;
      if (offset_ >= 0) offset_ += n;
      return 1;
    }
  }
  int fail_with(int e) {
    error_ = e ? e : EIO;
    return kError;
  }
  int fd_;
  int wake_;
  std::vector<unsigned char> buf_;
  size_t pos_ = 0, end_ = 0;
  off_t offset_;  // the file's offset after the buffer's last byte; -1 when it cannot seek
  int error_ = 0;
};

// The lock of a file's stream. Nearly always free and held for one line or word; but a read or a
// write that waits for a pipe or a terminal holds it for as long as it waits, so a waiter sleeps
// in the kernel instead of spinning. Taking and leaving a free lock is one atomic operation each
// and no library call.
using IoLock = SleepingSpinLock;

// The first failure of the closes that close_all_files makes on this thread (through each file's
// shutdown), while it makes them.
struct CloseFailure {
  int error = 0;
  std::string path;
};
thread_local CloseFailure* t_close_failure = nullptr;

struct File : Tool {
  IoLock io;                     // held by the operator that uses the stream
  std::FILE* out = nullptr;      // a file opened for writing; under io, null once closed
  std::unique_ptr<Input> in;     // a file opened for reading; under io, null once closed
  std::atomic<bool> closed{false};
  int wake = -1;                 // an eventfd that a close signals (files that may wait only); under mu, -1 once closed
  int closes = 0;                // the closes asked for (under mu)
  bool wake_shared = false;      // a forked child's that got no wake-up descriptor of its own: never signalled
  int out_fd = -1;               // the descriptor under `out`
  bool reading = false;
  bool writing = false;
  std::string path;

  // A closed file keeps no stream, buffer or descriptor (close_now gives them back at once); what
  // stays until the handle's last reference is its path and its closed mark, which every later
  // operator answers. So an operator whose input is one handle held in place uses the file without
  // a pin of its own (ToolRef): a close from another thread meanwhile waits for the io lock.
  bool outlives_clear() const override { return true; }

  // Marks the file closed, wakes a read or a write that waits, then closes the stream and the
  // wake-up descriptor once the operator that holds them has let go. The stream's last bytes are
  // written as any write is: waiting for room in a pipe while this is the only close, ended by a
  // close that comes meanwhile (kWriteWoken). The wake-up descriptor is signalled and closed under
  // `mu`, so no close writes to a number that the system has handed out again.
  // 0, or the reason a write could not be completed.
  int close_now() {
    if (held_at_fork) return close_in_child();
    {
      std::lock_guard<std::mutex> lock(mu);
      cleared = true;
      closed.store(true);
      ++closes;
      if (wake >= 0 && !wake_shared) signal_wake_up(wake);
    }
    std::lock_guard<IoLock> lock(io);
    int error = 0;
    if (out) {
      {
        std::lock_guard<std::mutex> lock(mu);
        if (closes == 1 && wake >= 0 && !wake_shared) take_back_wake_up(wake);
      }
      // No longer named before it is closed, so a child forked meanwhile never meets a stream
      // that is gone.
      std::FILE* const closing = out;
      out = nullptr;
      errno = 0;
      if (std::fclose(closing) != 0) error = errno ? errno : EIO;
    }
    in.reset();
    std::lock_guard<std::mutex> lock_wake(mu);
    if (wake >= 0) ::close(wake);
    wake = -1;
    return error;
  }
  void shutdown() override {
    const int error = close_now();
    if (error && t_close_failure && !t_close_failure->error) {
      t_close_failure->error = error;
      t_close_failure->path = path;
    }
  }
  // In a forked child: a file whose stream or state a parent thread held at the fork is refused
  // from then on; one that was free gets a wake-up descriptor of the child's own, so that a close
  // in one process ends no read or write of the other (where the system has none to give, the
  // child never signals the shared one: its close then waits for a read or write of its own to
  // end). Either way the child's stream starts empty:
  // the bytes buffered at the fork are the parent's, which the parent writes, so the child's exit
  // (which flushes every stream), its close and its own writes write none of them. Emptied without
  // the file's locks, which a gone thread may hold (the C library makes the stream's own lock anew
  // in the child).
  void after_fork_in_child() override {
    if (out) __fpurge(out);
    if (!free_at_fork(mu) || !free_at_fork(io)) {
      held_at_fork = true;
      return;
    }
    if (wake >= 0) wake_shared = !renew_wake_up_in_child(wake);
  }
  // The close of a file held at a fork: its descriptors are closed without the locks, once. The
  // stream is dropped unwritten (a parent thread was inside it; its bytes are the parent's).
  int close_in_child() {
    if (cleared_in_child.exchange(true)) return 0;
    in.reset();
    if (out) ::close(out_fd);
    out = nullptr;
    if (wake >= 0) ::close(wake);
    wake = -1;
    return 0;
  }
  ~File() override {
    if (held_at_fork) close_in_child();
    if (out) std::fclose(out);
    in.reset();
    if (wake >= 0) ::close(wake);
  }
};

unsigned io_error(OpContext& ctx, const std::string& what, const std::string& path, int error) {
  return fail(ctx, kErrFileIO, what + " '" + path + "': " + system_reason(error));
}
unsigned io_error(OpContext& ctx, const std::string& what, const std::string& path, const std::error_code& ec) {
  return fail(ctx, kErrFileIO, what + " '" + path + "': " + ec.message());
}

unsigned closed_error(OpContext& ctx) { return fail(ctx, kErrHandle, "the file was closed"); }

// The open file of input i, its stream held for the caller; `writing` selects the direction it
// must allow.
class OpenFile {
 public:
  unsigned open(OpContext& ctx, int i, bool writing) {
    unsigned c = file_.read(ctx, i, vsem::kFile);
    if (c != kOk) return c;
    if (file_->held_at_fork)
      return file_->cleared_in_child.load() ? closed_error(ctx) : held_at_fork_error(ctx, *file_, vsem::kFile);
    lock_ = std::unique_lock<IoLock>(file_->io);
    if (file_->closed.load() || (!file_->out && !file_->in)) return closed_error(ctx);
    if (writing ? !file_->writing : !file_->reading)
      return fail(ctx, kErrFileMode, "'" + file_->path + "' is not opened for " + (writing ? "writing" : "reading"));
    return kOk;
  }
  File& operator*() const { return *file_; }
  File* operator->() const { return &*file_; }

 private:
  ToolRef<File> file_;
  std::unique_lock<IoLock> lock_;
};

// What a read that did not get its byte answers: kErrHandle when the file was closed meanwhile,
// the system's reason for a failed read.
unsigned read_failure(OpContext& ctx, File& file, int status) {
  if (status == Input::kClosed) return closed_error(ctx);
  return io_error(ctx, "cannot read", file.path, file.in->error());
}

// What a write that failed with `error` answers: kErrHandle when a close came meanwhile (it ends a
// write that waits), the system's reason otherwise.
unsigned write_failed(OpContext& ctx, File& file, int error) {
  if (file.closed.load()) return closed_error(ctx);
  return io_error(ctx, "cannot write", file.path, error);
}

// What a close whose last bytes could not be written answers.
unsigned close_failed(OpContext& ctx, const std::string& path, int error) {
  if (error == kWriteWoken)
    return fail(ctx, kErrHandle, "'" + path + "' was closed by another close while its last bytes waited for room");
  return io_error(ctx, "cannot close", path, error);
}

// open_file(FileName, FileType): "input", "output" (created or truncated), "append", each also
// with the suffix "_binary".
unsigned op_open_file(OpContext& ctx) {
  std::string path, type;
  unsigned c = in_string(ctx, 0, &path);
  if (c == kOk) c = in_string(ctx, 1, &type);
  if (c != kOk) return c;
  std::string base = type;
  const std::string suffix = "_binary";
  if (base.size() > suffix.size() && base.compare(base.size() - suffix.size(), suffix.size(), suffix) == 0)
    base.resize(base.size() - suffix.size());
  auto f = std::make_shared<File>();
  f->path = path;
  if (base == "input") {
    f->reading = true;
    // Without waiting: a pipe without a writer is opened at once, and its reads wait for the
    // writer and its bytes beside the wake-up descriptor, so a close can end them.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return io_error(ctx, "cannot open", path, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
      const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
      ::close(fd);
      return io_error(ctx, "cannot open", path, error);
    }
    if (!S_ISREG(st.st_mode)) {
      // A pipe, a terminal or a device may make a read wait: a close must be able to end it.
      f->wake = open_wake_up();
      if (f->wake < 0) {
        const int error = errno;
        ::close(fd);
        return io_error(ctx, "cannot open", path, error);
      }
    }
    f->in = std::make_unique<Input>(fd, f->wake);
  } else if (base == "output" || base == "append") {
    f->writing = true;
    // Without waiting: a pipe that no process reads is refused at once (its writes could never
    // go anywhere, and an open that waited could not be ended). A new file gets the usual mode.
    const bool output = base == "output";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | (output ? O_TRUNC : O_APPEND) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                          0666);
    if (fd < 0 && errno == ENXIO) {
      // ENXIO also answers a socket's path, which the system never opens as a file.
      struct stat named {};
      const bool socket = ::stat(path.c_str(), &named) == 0 && S_ISSOCK(named.st_mode);
      return fail(ctx, kErrFileIO, "cannot open '" + path + "' for writing: " +
                                       (socket ? "a socket is not opened as a file" : "no process reads the pipe"));
    }
    if (fd < 0) return io_error(ctx, "cannot open", path, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISREG(st.st_mode)) {
      const int flags = ::fcntl(fd, F_GETFL);
      if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    } else {
      // A pipe, a terminal or a device may make a write wait: it waits in poll (the descriptor
      // stays non-blocking), where a close must be able to end it.
      f->wake = open_wake_up();
      if (f->wake < 0) {
        const int error = errno;
        ::close(fd);
        return io_error(ctx, "cannot open", path, error);
      }
    }
    // Its writes and its close's flush answer EPIPE for a pipe whose reader has gone.
    f->out = open_write_stream(fd, nullptr, f->wake, true);  // used in a forked child too (docs/tools.md)
    if (!f->out) {
      const int error = errno;
      ::close(fd);
      return io_error(ctx, "cannot open", path, error);
    }
    f->out_fd = fd;
  } else {
    return fail(ctx, kErrParamValue, input_name(ctx, 1) + " '" + type + "': input, output or append (with _binary) expected");
  }
  return out_new_tool(ctx, vsem::kFile, std::move(f), true);
}

// fwrite_string(File, String): the values one after the other, numbers in their text form.
unsigned op_fwrite_string(OpContext& ctx) {
  OpenFile file;
  const VCTUPLE* t;
  unsigned c = file.open(ctx, 0, true);
  if (c == kOk) c = input(ctx, 1, &t);
  if (c != kOk) return c;
  std::string text;
  for (Vlong k = 0; k < t->length; ++k) {
    Vcpar cell;
    tuple_cell(t, k, &cell);
    char buf[64];
    if (cell.type == V_TYPE_STRING) {
      text += cell.par.s ? cell.par.s : "";
    } else if (cell.type == V_TYPE_LONG) {
      std::snprintf(buf, sizeof buf, "%" PRId64, static_cast<int64_t>(cell.par.l));
      text += buf;
    } else if (cell.type == V_TYPE_DOUBLE) {
      std::snprintf(buf, sizeof buf, "%.15g", cell.par.d);
      text += buf;
    } else {
      return fail(ctx, kErrType, input_name(ctx, 1) + ": a handle cannot be written as text");
    }
  }
  if (std::fwrite(text.data(), 1, text.size(), file->out) != text.size()) return write_failed(ctx, *file, errno);
  return kOk;
}

unsigned op_fnew_line(OpContext& ctx) {
  OpenFile file;
  unsigned c = file.open(ctx, 0, true);
  if (c != kOk) return c;
  if (std::fputc('\n', file->out) == EOF || std::fflush(file->out) != 0) return write_failed(ctx, *file, errno);
  return kOk;
}

// The longest line or word fread_line and fread_string answer. A longer one (an endless source
// such as a device) fails instead of growing without bound.
constexpr size_t kMaxReadText = size_t(16) << 20;

// A line or word that cannot be answered as a string: too long, or holding a zero byte (a string
// ends at its first zero byte, so the rest would be lost). The file is put back where the read
// began when it can seek, so nothing is lost: the caller may read the bytes in another way.
unsigned refuse_text(OpContext& ctx, File& file, off_t start, const char* what, bool too_long) {
  if (start >= 0) file.in->seek(start);
  const std::string why = too_long ? std::string("the ") + what + " is longer than " + std::to_string(kMaxReadText) +
                                         " bytes"
                                   : std::string("the ") + what + " holds a zero byte";
  return fail(ctx, kErrFileIO, "cannot read '" + file.path + "': " + why);
}

// Reads up to and including the next line end; the second output is 1 only when nothing was left.
unsigned op_fread_line(OpContext& ctx) {
  OpenFile file;
  unsigned c = file.open(ctx, 0, false);
  if (c != kOk) return c;
  Input& in = *file->in;
  const off_t start = in.tell();
  std::string spill;
  const char* text;
  size_t n;
  bool zero;
  int status;
  in.read_line(&spill, kMaxReadText, &text, &n, &zero, &status);
  if (status == 1) return refuse_text(ctx, *file, start, "line", true);
  if (status != 0) return read_failure(ctx, *file, status);
  if (zero) return refuse_text(ctx, *file, start, "line", false);
  c = out_string(ctx, 0, text, n);
  return c == kOk ? out_long(ctx, 1, n == 0 ? 1 : 0) : c;
}

bool is_space(int ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v'; }

// Reads the next word: white space is skipped before it and ends it (and stays in the file).
unsigned op_fread_string(OpContext& ctx) {
  OpenFile file;
  unsigned c = file.open(ctx, 0, false);
  if (c != kOk) return c;
  Input& in = *file->in;
  const off_t start = in.tell();
  int ch;
  size_t skipped = 0;
  while ((ch = in.peek()) >= 0 && is_space(ch)) {
    // White space is not answered, but an endless run of it must end too.
    if (++skipped > kMaxReadText) return refuse_text(ctx, *file, start, "white space before the word", true);
    in.get();
  }
  std::string word;
  bool zero = false;
  while ((ch = in.peek()) >= 0 && !is_space(ch)) {
    if (word.size() == kMaxReadText) return refuse_text(ctx, *file, start, "word", true);
    word.push_back(static_cast<char>(ch));
    zero = zero || ch == 0;
    in.get();
  }
  if (ch < Input::kEnd) return read_failure(ctx, *file, ch);
  if (zero) return refuse_text(ctx, *file, start, "word", false);
  const bool eof = word.empty();
  c = out_string(ctx, 0, word);
  return c == kOk ? out_long(ctx, 1, eof ? 1 : 0) : c;
}

// Reads one character (a whole UTF-8 sequence); "eof" at the end of the file.
unsigned op_fread_char(OpContext& ctx) {
  OpenFile file;
  unsigned c = file.open(ctx, 0, false);
  if (c != kOk) return c;
  Input& in = *file->in;
  const int ch = in.get();
  if (ch < Input::kEnd) return read_failure(ctx, *file, ch);
  if (ch == Input::kEnd) return out_string(ctx, 0, "eof");
  std::string text(1, static_cast<char>(ch));
  const int more = (ch & 0xE0) == 0xC0 ? 1 : (ch & 0xF0) == 0xE0 ? 2 : (ch & 0xF8) == 0xF0 ? 3 : 0;
  for (int k = 0; k < more; ++k) {
    const int next = in.peek();
    if (next == Input::kClosed) return closed_error(ctx);
    if (next < 0 || (next & 0xC0) != 0x80) break;
    text.push_back(static_cast<char>(in.get()));
  }
  return out_string(ctx, 0, text);
}

unsigned op_close_file(OpContext& ctx) {
  HandleArgs args;
  std::vector<std::shared_ptr<HandlePayload>> payloads;
  unsigned c = args.read_payloads(ctx, 0, vsem::kFile, &payloads);
  if (c != kOk) return c;
  std::vector<std::shared_ptr<File>> files;
  for (std::shared_ptr<HandlePayload>& p : payloads) files.push_back(std::static_pointer_cast<File>(std::move(p)));
  int error = 0;
  std::string failed;
  for (size_t k = 0; k < files.size(); ++k) {
    // A failing close still closes; its reason (a write that could not be completed) is reported.
    const int e = files[k]->close_now();
    if (e && !error) {
      error = e;
      failed = files[k]->path;
    }
    handle_invalidate(args.handles()[k]);
  }
  return error ? close_failed(ctx, failed, error) : kOk;
}

unsigned op_close_all_files(OpContext& ctx) {
  // Every file is closed; the first that fails (a write that could not be completed) is reported.
  CloseFailure failure;
  t_close_failure = &failure;
  registry(vsem::kFile).shutdown_all();
  t_close_failure = nullptr;
  return failure.error ? close_failed(ctx, failure.path, failure.error) : kOk;
}

// ---- blocks through file handles ----

unsigned name_path(OpContext& ctx, int i, std::string* path) { return in_string(ctx, i, path); }

unsigned op_file_exists(OpContext& ctx) {
  std::string path;
  unsigned c = name_path(ctx, 0, &path);
  if (c != kOk) return c;
  std::error_code ec;
  fs::file_status st = fs::status(path, ec);
  // A path that does not exist answers 0; only other failures (no permission, ...) are errors.
  if (ec && st.type() != fs::file_type::not_found) return io_error(ctx, "cannot examine", path, ec);
  return out_long(ctx, 0, fs::exists(st) && !fs::is_directory(st) ? 1 : 0);
}

// delete_file and remove_dir: the entry that input 0 names, a file that is not a directory or an
// empty directory, is removed; a link is removed itself, never what it names.
unsigned remove_entry(OpContext& ctx, bool directory) {
  const char* what = directory ? "cannot remove the directory" : "cannot delete";
  std::string path;
  unsigned c = name_path(ctx, 0, &path);
  if (c != kOk) return c;
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(path, ec);
  if (ec && st.type() != fs::file_type::not_found) return io_error(ctx, what, path, ec);
  if (!fs::exists(st)) return io_error(ctx, what, path, ENOENT);
  if (fs::is_directory(st) != directory) return io_error(ctx, what, path, directory ? ENOTDIR : EISDIR);
  if (!fs::remove(path, ec)) return io_error(ctx, what, path, ec ? ec.value() : EIO);
  return kOk;
}

unsigned op_delete_file(OpContext& ctx) { return remove_entry(ctx, false); }

// copy_file(Source, Destination): an existing destination file is replaced; a destination that is
// a directory receives the file under its own name.
unsigned op_copy_file(OpContext& ctx) {
  std::string from, to;
  unsigned c = name_path(ctx, 0, &from);
  if (c == kOk) c = name_path(ctx, 1, &to);
  if (c != kOk) return c;
  std::error_code ec;
  if (fs::is_directory(from, ec)) return io_error(ctx, "cannot copy", from, EISDIR);
  fs::path target = to;
  if (fs::is_directory(target, ec)) target /= fs::path(from).filename();
  // Read through the core's reader (a device or a pipe may never end, /dev/zero would fill the
  // disk) and written through a temporary file, so a copy that fails leaves the destination as it
  // was. The holes of a sparse source stay holes up to its size when the copy began; the source is
  // then read on to its end, whatever size it reported (the files of /proc report 0 and hold
  // bytes; a log that grows meanwhile is copied up to where it ends then). One that shrinks is
  // copied up to where it ends.
  FileReader in;
  std::string why;
  c = in.open(from, &why, ~0ull);
  if (c != kOk) return fail(ctx, c, why);
  struct stat st {};
  if (::fstat(::fileno(in.stream()), &st) != 0) return io_error(ctx, "cannot copy", from, errno);
  // The copy asks for the source's permission bits: a new file gets them as the system gives a
  // file made in its folder (its default ACL, else less the umask), never a set-id bit; a replaced
  // file keeps its own permissions and access ACL, as cp leaves them, on every road.
  FileWriter out;
  int error = out.open(target.string(), static_cast<unsigned>(st.st_mode));
  if (error) return fail(ctx, kErrFileIO, "cannot copy '" + from + "': " + write_failure(target.string(), error, true));
  // A destination that is the source (the same path, a hard link, a link to it) would be rewritten
  // from itself: refused, and left as it is.
  if (out.writes_to(st))
    return fail(ctx, kErrFileIO, "cannot copy '" + from + "' to '" + target.string() + "': they are the same file");
  std::vector<unsigned char> buffer(size_t(1) << 16);
  const unsigned long long size = in.size();
  unsigned long long at = 0;
  while (!error && at < size) {
    unsigned long long start, end;
    if ((c = in.next_data(at, &start, &end, &why)) != kOk) return fail(ctx, c, why);
    error = out.skip(start - at);
    for (at = start; !error && at < end;) {
      size_t got = 0;
      const size_t n = static_cast<size_t>(std::min<unsigned long long>(buffer.size(), end - at));
      if ((c = in.read_at(at, buffer.data(), n, &got, &why)) != kOk) return fail(ctx, c, why);
      if (got == 0) break;  // shrank meanwhile
      error = out.write(buffer.data(), got);
      at += got;
    }
    if (at < end) break;
  }
  while (!error && at >= size) {
    size_t got = 0;
    if ((c = in.read_at(at, buffer.data(), buffer.size(), &got, &why)) != kOk) return fail(ctx, c, why);
    if (got == 0) break;  // the end
    error = out.write(buffer.data(), got);
    at += got;
  }
  if (!error) error = out.commit();
  if (error)
    return fail(ctx, kErrFileIO, "cannot copy '" + from + "' to '" + target.string() + "': " + write_reason(error));
  return kOk;
}

unsigned op_make_dir(OpContext& ctx) {
  std::string path;
  unsigned c = in_string(ctx, 0, &path);
  if (c != kOk) return c;
  std::error_code ec;
  if (!fs::create_directory(path, ec)) return io_error(ctx, "cannot make the directory", path, ec ? ec.value() : EEXIST);
  return kOk;
}

unsigned op_remove_dir(OpContext& ctx) { return remove_entry(ctx, true); }

// list_files(Directory, Options): options "files" (the default), "directories" (listed with a
// trailing "/"), "recursive", "follow_links". The paths start with Directory and come sorted.
unsigned op_list_files(OpContext& ctx) {
  std::string dir;
  const VCTUPLE* options;
  unsigned c = in_string(ctx, 0, &dir);
  if (c == kOk) c = input(ctx, 1, &options);
  if (c != kOk) return c;
  bool files = false, dirs = false, recursive = false, follow = false;
  for (Vlong k = 0; k < options->length; ++k) {
    Vcpar cell;
    tuple_cell(options, k, &cell);
    const std::string o = cell.type == V_TYPE_STRING && cell.par.s ? cell.par.s : "";
    if (o == "files")
      files = true;
    else if (o == "directories")
      dirs = true;
    else if (o == "recursive")
      recursive = true;
    else if (o == "follow_links")
      follow = true;
    else
      return fail(ctx, kErrParamValue, input_name(ctx, 1) + ": unknown option '" + o + "'");
  }
  if (!files && !dirs) files = true;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return io_error(ctx, "cannot list", dir, ec ? ec.value() : ENOTDIR);
  // A folder that cannot be read (no permission, gone meanwhile) fails the listing with its path:
  // a listing never answers success without it.
  const auto opts = fs::directory_options::none;
  std::vector<std::string> names;
  // Every folder is entered once, known by its device and inode: a link back to a folder above
  // (followed with "follow_links") or a folder mounted twice is listed but not entered again.
  std::set<std::pair<dev_t, ino_t>> entered;
  int stat_error = 0;
  auto first_visit = [&](const fs::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) {
      stat_error = errno ? errno : EIO;
      return false;
    }
    return entered.emplace(st.st_dev, st.st_ino).second;
  };
  std::vector<fs::path> todo{fs::path(dir)};
  first_visit(todo.back());
  while (!todo.empty()) {
    const fs::path at = std::move(todo.back());
    todo.pop_back();
    fs::directory_iterator it(at, opts, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      const fs::directory_entry& e = *it;
      std::error_code e2;
      // Without "follow_links" a link is examined by its own status (its target need not be
      // examinable): listed as a file, never entered.
      const bool is_link = e.is_symlink(e2);
      const bool is_dir = !e2 && (follow || !is_link) && e.is_directory(e2);
      // A link to nothing (or to itself) is listed as a file; an entry that cannot be examined
      // (no permission) fails the listing.
      if (e2 && e2 != std::errc::no_such_file_or_directory && e2 != std::errc::too_many_symbolic_link_levels)
        return io_error(ctx, "cannot list", e.path().generic_string(), e2);
      if (is_dir ? dirs : files) names.push_back(e.path().generic_string() + (is_dir ? "/" : ""));
      if (!recursive || !is_dir) continue;
      if (first_visit(e.path()))
        todo.push_back(e.path());
      else if (stat_error)
        return io_error(ctx, "cannot list", e.path().generic_string(), stat_error);
    }
    if (ec) return io_error(ctx, "cannot list", at.generic_string(), ec);
  }
  std::sort(names.begin(), names.end());
  return out_strings(ctx, 0, names);
}

unsigned op_get_current_dir(OpContext& ctx) {
  std::error_code ec;
  fs::path p = fs::current_path(ec);
  if (ec) return io_error(ctx, "cannot read", "the current directory", ec);
  return out_string(ctx, 0, p.string());
}

unsigned op_set_current_dir(OpContext& ctx) {
  std::string path;
  unsigned c = in_string(ctx, 0, &path);
  if (c != kOk) return c;
  std::error_code ec;
  fs::current_path(path, ec);
  if (ec) return io_error(ctx, "cannot change to", path, ec);
  return kOk;
}

}  // namespace

unsigned file_write_block(OpContext& ctx, int i, const std::vector<unsigned char>& block) {
  OpenFile file;
  unsigned c = file.open(ctx, i, true);
  if (c != kOk) return c;
  if (std::fwrite(block.data(), 1, block.size(), file->out) != block.size() || std::fflush(file->out) != 0)
    return write_failed(ctx, *file, errno);
  return kOk;
}

// Reads one item block. The size its header announces is checked against the readers' limit and,
// in a regular file, against the bytes that remain; the payload is read in steps of at most 1 MiB,
// so from a pipe it grows only as the bytes come.
unsigned file_read_item(OpContext& ctx, int i, std::vector<unsigned char>* block) {
  OpenFile file;
  unsigned c = file.open(ctx, i, false);
  if (c != kOk) return c;
  Input& in = *file->in;
  unsigned char header[V_SERIAL_HEADER];
  int status = 0;
  const size_t got = in.read(header, sizeof header, &status);
  if (status != 0) return read_failure(ctx, *file, status);
  if (got != sizeof header) return fail(ctx, kErrSerialData, "'" + file->path + "': no serialized item before the end");
  SerialHead head;
  std::string why;
  if ((c = serial_head_read(header, &head, &why)) != kOk) return fail(ctx, c, "'" + file->path + "': " + why);
  const unsigned long long size = head.payload;
  unsigned long long remaining = kMaxReadBytes;
  struct stat st {};
  const off_t at = in.tell();
  if (::fstat(in.fd(), &st) == 0 && S_ISREG(st.st_mode) && at >= 0)
    remaining = st.st_size > at ? static_cast<unsigned long long>(st.st_size - at) : 0;
  if ((c = check_announced(file->path, "the item header", size, remaining, &why)) != kOk) return fail(ctx, c, why);
  block->assign(header, header + V_SERIAL_HEADER);
  constexpr size_t kStep = size_t(1) << 20;
  unsigned long long left = size;
  while (left > 0) {
    const size_t n = static_cast<size_t>(std::min<unsigned long long>(left, kStep));
    const size_t start = block->size();
    block->resize(start + n);
    const size_t r = in.read(block->data() + start, n, &status);
    if (status != 0) return read_failure(ctx, *file, status);
    if (r != n) return fail(ctx, kErrSerialData, "'" + file->path + "': the item is cut off by the end of the file");
    left -= n;
  }
  return kOk;
}

void register_file_ops() {
  register_op(vop::kCopyFile, op_copy_file);
  register_op(vop::kSetCurrentDir, op_set_current_dir);
  register_op(vop::kGetCurrentDir, op_get_current_dir);
  register_op(vop::kRemoveDir, op_remove_dir);
  register_op(vop::kMakeDir, op_make_dir);
  register_op(vop::kListFiles, op_list_files);
  register_op(vop::kDeleteFile, op_delete_file);
  register_op(vop::kFileExists, op_file_exists);
  register_op(vop::kOpenFile, op_open_file);
  register_op(vop::kFwriteString, op_fwrite_string);
  register_op(vop::kFreadLine, op_fread_line);
  register_op(vop::kFreadString, op_fread_string);
  register_op(vop::kFreadChar, op_fread_char);
  register_op(vop::kFnewLine, op_fnew_line);
  register_op(vop::kCloseFile, op_close_file);
  register_op(vop::kCloseAllFiles, op_close_all_files);
}

}  // namespace tools
}  // namespace vcore
