// ops_tool_file.cpp: files opened by the core (open_file and the text operators on them, written
// and read also by fwrite_serialized_item/fread_serialized_item) and the file system operators.
//
// The paths are the caller's: opening what the caller names is the job of these operators. Any
// failure of the file system answers kErrFileIO with the path and the system's reason in the
// detail text. A file handle's stream is used under the file's own lock; close_file and
// close_all_files close the stream at once, later calls on the handle fail with kErrHandle.
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "runtime/file_write.h"
#include "tools.h"

namespace vcore {
namespace tools {
namespace {

namespace fs = std::filesystem;

struct File : Tool {
  std::FILE* fp = nullptr;  // under mu; null once closed
  bool reading = false;
  bool writing = false;
  std::string path;

  void shutdown() override {
    std::FILE* f;
    {
      std::lock_guard<std::mutex> lock(mu);
      cleared = true;
      f = fp;
      fp = nullptr;
    }
    if (f) std::fclose(f);
  }
  ~File() override {
    if (fp) std::fclose(fp);
  }
};

unsigned io_error(OpContext& ctx, const std::string& what, const std::string& path, int error) {
  return fail(ctx, kErrFileIO, what + " '" + path + "': " + system_reason(error ? error : EIO));
}
unsigned io_error(OpContext& ctx, const std::string& what, const std::string& path, const std::error_code& ec) {
  return fail(ctx, kErrFileIO, what + " '" + path + "': " + ec.message());
}

// The open file of input i, locked for the caller; `writing` selects the direction it must allow.
class OpenFile {
 public:
  unsigned open(OpContext& ctx, int i, bool writing) {
    unsigned c = tool_arg(ctx, i, kFileType, &file_);
    if (c != kOk) return c;
    lock_ = std::unique_lock<std::mutex>(file_->mu);
    if (file_->cleared || !file_->fp) return fail(ctx, kErrHandle, "the file was closed");
    if (writing ? !file_->writing : !file_->reading)
      return fail(ctx, kErrFileMode, "'" + file_->path + "' is not opened for " + (writing ? "writing" : "reading"));
    return kOk;
  }
  File& operator*() const { return *file_; }
  File* operator->() const { return file_.get(); }

 private:
  std::shared_ptr<File> file_;
  std::unique_lock<std::mutex> lock_;
};

// open_file(FileName, FileType): "input", "output" (created or truncated), "append", each also
// with the suffix "_binary".
unsigned op_open_file(OpContext& ctx) {
  std::string path, type;
  unsigned c = in_string(ctx, 0, &path, "file name");
  if (c == kOk) c = in_string(ctx, 1, &type, "file type");
  if (c != kOk) return c;
  std::string base = type;
  const std::string suffix = "_binary";
  if (base.size() > suffix.size() && base.compare(base.size() - suffix.size(), suffix.size(), suffix) == 0)
    base.resize(base.size() - suffix.size());
  const char* mode;
  auto f = std::make_shared<File>();
  if (base == "input") {
    mode = "rb";
    f->reading = true;
  } else if (base == "output") {
    mode = "wb";
    f->writing = true;
  } else if (base == "append") {
    mode = "ab";
    f->writing = true;
  } else {
    return fail(ctx, kErrParamValue, "file type '" + type + "': input, output or append (with _binary) expected");
  }
  f->path = path;
  f->fp = std::fopen(path.c_str(), mode);
  if (!f->fp) return io_error(ctx, "cannot open", path, errno);
  struct stat st;
  if (fstat(fileno(f->fp), &st) == 0 && S_ISDIR(st.st_mode)) return io_error(ctx, "cannot open", path, EISDIR);
  return out_new_tool(ctx, kFileType, std::move(f), true);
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
      return fail(ctx, kErrType, "a handle cannot be written as text");
    }
  }
  if (std::fwrite(text.data(), 1, text.size(), file->fp) != text.size())
    return io_error(ctx, "cannot write", file->path, errno);
  return kOk;
}

unsigned op_fnew_line(OpContext& ctx) {
  OpenFile file;
  unsigned c = file.open(ctx, 0, true);
  if (c != kOk) return c;
  if (std::fputc('\n', file->fp) == EOF || std::fflush(file->fp) != 0)
    return io_error(ctx, "cannot write", file->path, errno);
  return kOk;
}

// The longest line or word fread_line and fread_string answer. A longer one (an endless source
// such as a device) fails instead of growing without bound.
constexpr size_t kMaxReadText = size_t(16) << 20;

// A line or word that cannot be answered as a string: too long, or holding a zero byte (a string
// ends at its first zero byte, so the rest would be lost). The file is put back where the read
// began when it can seek, so nothing is lost: the caller may read the bytes in another way.
unsigned refuse_text(OpContext& ctx, File& file, off_t start, const char* what, bool too_long) {
  if (start >= 0) fseeko(file.fp, start, SEEK_SET);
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
  const off_t start = ftello(file->fp);
  std::string line;
  bool zero = false;
  int ch;
  while ((ch = std::getc(file->fp)) != EOF) {
    if (line.size() == kMaxReadText) return refuse_text(ctx, *file, start, "line", true);
    line.push_back(static_cast<char>(ch));
    zero = zero || ch == 0;
    if (ch == '\n') break;
  }
  if (std::ferror(file->fp)) return io_error(ctx, "cannot read", file->path, errno);
  if (zero) return refuse_text(ctx, *file, start, "line", false);
  const bool eof = line.empty();
  c = out_string(ctx, 0, line);
  return c == kOk ? out_long(ctx, 1, eof ? 1 : 0) : c;
}

bool is_space(int ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v'; }

// Reads the next word: white space is skipped before it and ends it (and stays in the file).
unsigned op_fread_string(OpContext& ctx) {
  OpenFile file;
  unsigned c = file.open(ctx, 0, false);
  if (c != kOk) return c;
  const off_t start = ftello(file->fp);
  int ch;
  size_t skipped = 0;
  while ((ch = std::getc(file->fp)) != EOF && is_space(ch)) {
    // White space is not answered, but an endless run of it must end too.
    if (++skipped > kMaxReadText) return refuse_text(ctx, *file, start, "white space before the word", true);
  }
  std::string word;
  bool zero = false;
  while (ch != EOF && !is_space(ch)) {
    if (word.size() == kMaxReadText) return refuse_text(ctx, *file, start, "word", true);
    word.push_back(static_cast<char>(ch));
    zero = zero || ch == 0;
    ch = std::getc(file->fp);
  }
  if (ch != EOF) std::ungetc(ch, file->fp);
  if (std::ferror(file->fp)) return io_error(ctx, "cannot read", file->path, errno);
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
  int ch = std::getc(file->fp);
  if (ch == EOF) {
    if (std::ferror(file->fp)) return io_error(ctx, "cannot read", file->path, errno);
    return out_string(ctx, 0, "eof");
  }
  std::string text(1, static_cast<char>(ch));
  const int more = (ch & 0xE0) == 0xC0 ? 1 : (ch & 0xF0) == 0xE0 ? 2 : (ch & 0xF8) == 0xF0 ? 3 : 0;
  for (int k = 0; k < more; ++k) {
    int next = std::getc(file->fp);
    if (next == EOF) break;
    if ((next & 0xC0) != 0x80) {
      std::ungetc(next, file->fp);
      break;
    }
    text.push_back(static_cast<char>(next));
  }
  return out_string(ctx, 0, text);
}

unsigned op_close_file(OpContext& ctx) {
  HandleArgs args;
  unsigned c = args.read(ctx, 0, kFileType);
  if (c != kOk) return c;
  std::vector<std::shared_ptr<File>> files;
  for (_Vhandle* h : args.handles()) {
    std::shared_ptr<HandlePayload> p;
    c = handle_payload(h, kFileType, &p);
    if (c != kOk) return fail(ctx, c, "invalid, closed or foreign file handle");
    files.push_back(std::static_pointer_cast<File>(p));
  }
  int error = 0;
  std::string failed;
  for (size_t k = 0; k < files.size(); ++k) {
    std::FILE* f;
    {
      std::lock_guard<std::mutex> lock(files[k]->mu);
      files[k]->cleared = true;
      f = files[k]->fp;
      files[k]->fp = nullptr;
    }
    // A failing close still closes; its reason (a write that could not be completed) is reported.
    if (f && std::fclose(f) != 0 && !error) {
      error = errno ? errno : EIO;
      failed = files[k]->path;
    }
    handle_invalidate(args.handles()[k]);
  }
  return error ? io_error(ctx, "cannot close", failed, error) : kOk;
}

unsigned op_close_all_files(OpContext&) {
  registry(kFileType).shutdown_all();
  return kOk;
}

// ---- blocks through file handles ----

unsigned name_path(OpContext& ctx, int i, std::string* path) { return in_string(ctx, i, path, "file name"); }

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

unsigned op_delete_file(OpContext& ctx) {
  std::string path;
  unsigned c = name_path(ctx, 0, &path);
  if (c != kOk) return c;
  std::error_code ec;
  fs::file_status st = fs::symlink_status(path, ec);
  if (ec) return io_error(ctx, "cannot delete", path, ec);
  if (!fs::exists(st)) return io_error(ctx, "cannot delete", path, ENOENT);
  if (fs::is_directory(st)) return io_error(ctx, "cannot delete", path, EISDIR);
  if (!fs::remove(path, ec)) return io_error(ctx, "cannot delete", path, ec ? ec : std::make_error_code(std::errc::io_error));
  return kOk;
}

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
  // Written through a temporary file, so a copy that fails leaves the destination as it was.
  int error = 0;
  std::FILE* in = std::fopen(from.c_str(), "rb");
  struct stat st {};
  if (!in)
    error = errno ? errno : EIO;
  else if (fstat(fileno(in), &st) != 0)
    error = errno ? errno : EIO;
  else if (S_ISDIR(st.st_mode))
    error = EISDIR;
  if (!error && !S_ISREG(st.st_mode)) {
    // A device or a pipe may never end (/dev/zero would fill the disk).
    std::fclose(in);
    return fail(ctx, kErrFileIO, "cannot copy '" + from + "': not a regular file");
  }
  FileWriter out;
  if (!error) error = out.open(target.string());
  if (!error) out.set_mode(static_cast<unsigned>(st.st_mode & 07777));
  std::vector<char> buffer(size_t(1) << 16);
  while (!error) {
    const size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
    if (n == 0) {
      if (std::ferror(in)) error = errno ? errno : EIO;
      break;
    }
    error = out.write(buffer.data(), n);
  }
  if (in) std::fclose(in);
  if (!error) error = out.commit();
  if (error)
    return fail(ctx, kErrFileIO, "cannot copy '" + from + "' to '" + target.string() + "': " + system_reason(error));
  return kOk;
}

unsigned op_make_dir(OpContext& ctx) {
  std::string path;
  unsigned c = in_string(ctx, 0, &path, "directory name");
  if (c != kOk) return c;
  std::error_code ec;
  if (!fs::create_directory(path, ec)) return io_error(ctx, "cannot make the directory", path, ec ? ec.value() : EEXIST);
  return kOk;
}

unsigned op_remove_dir(OpContext& ctx) {
  std::string path;
  unsigned c = in_string(ctx, 0, &path, "directory name");
  if (c != kOk) return c;
  std::error_code ec;
  fs::file_status st = fs::symlink_status(path, ec);
  if (ec) return io_error(ctx, "cannot remove the directory", path, ec);
  if (!fs::exists(st)) return io_error(ctx, "cannot remove the directory", path, ENOENT);
  if (!fs::is_directory(st)) return io_error(ctx, "cannot remove the directory", path, ENOTDIR);
  if (!fs::remove(path, ec)) return io_error(ctx, "cannot remove the directory", path, ec ? ec.value() : EIO);
  return kOk;
}

// list_files(Directory, Options): options "files" (the default), "directories" (listed with a
// trailing "/"), "recursive", "follow_links". The paths start with Directory and come sorted.
unsigned op_list_files(OpContext& ctx) {
  std::string dir;
  const VCTUPLE* options;
  unsigned c = in_string(ctx, 0, &dir, "directory name");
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
      return fail(ctx, kErrParamValue, "unknown option '" + o + "'");
  }
  if (!files && !dirs) files = true;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return io_error(ctx, "cannot list", dir, ec ? ec.value() : ENOTDIR);
  const auto opts = fs::directory_options::skip_permission_denied;
  std::vector<std::string> names;
  // Every folder is entered once, known by its device and inode: a link back to a folder above
  // (followed with "follow_links") or a folder mounted twice is listed but not entered again.
  std::set<std::pair<dev_t, ino_t>> entered;
  auto first_visit = [&](const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && entered.emplace(st.st_dev, st.st_ino).second;
  };
  std::vector<fs::path> todo{fs::path(dir)};
  first_visit(todo.back());
  while (!todo.empty() && !ec) {
    const fs::path at = std::move(todo.back());
    todo.pop_back();
    fs::directory_iterator it(at, opts, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      const fs::directory_entry& e = *it;
      std::error_code e2;
      const bool is_dir = follow ? e.is_directory(e2) : e.is_directory(e2) && !e.is_symlink(e2);
      if (is_dir ? dirs : files) names.push_back(e.path().generic_string() + (is_dir ? "/" : ""));
      if (recursive && is_dir && first_visit(e.path())) todo.push_back(e.path());
    }
  }
  if (ec) return io_error(ctx, "cannot list", dir, ec);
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
  unsigned c = in_string(ctx, 0, &path, "directory name");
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
  if (std::fwrite(block.data(), 1, block.size(), file->fp) != block.size() || std::fflush(file->fp) != 0)
    return io_error(ctx, "cannot write", file->path, errno);
  return kOk;
}

// Reads one item block. The payload is read in steps of at most 1 MiB, so a header that
// announces more than the file holds fails at the end of the file without a large allocation.
unsigned file_read_item(OpContext& ctx, int i, std::vector<unsigned char>* block) {
  OpenFile file;
  unsigned c = file.open(ctx, i, false);
  if (c != kOk) return c;
  unsigned char header[V_SERIAL_HEADER];
  size_t got = std::fread(header, 1, sizeof header, file->fp);
  if (std::ferror(file->fp)) return io_error(ctx, "cannot read", file->path, errno);
  if (got != sizeof header) return fail(ctx, kErrSerialData, "'" + file->path + "': no serialized item before the end");
  unsigned long long size = 0;
  if (VGetSerializedSize(header, &size) != kOk)
    return fail(ctx, kErrSerialHeader, "'" + file->path + "': no serialized item header");
  if (size > (1ull << 40)) return fail(ctx, kErrSerialData, "'" + file->path + "': item size out of range");
  block->assign(header, header + V_SERIAL_HEADER);
  constexpr size_t kStep = size_t(1) << 20;
  unsigned long long left = size;
  while (left > 0) {
    const size_t n = static_cast<size_t>(std::min<unsigned long long>(left, kStep));
    const size_t at = block->size();
    block->resize(at + n);
    const size_t r = std::fread(block->data() + at, 1, n, file->fp);
    if (r != n) {
      if (std::ferror(file->fp)) return io_error(ctx, "cannot read", file->path, errno);
      return fail(ctx, kErrSerialData, "'" + file->path + "': the item is cut off by the end of the file");
    }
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
