// file_write.h: the one road by which the core writes a whole file (objects, images, tuples,
// dictionaries, messages, tool records, matrices, 3D models, copies).
//
// The path is opened by the system, which follows its links itself (so the system's protections
// for links planted in sticky world-writable folders apply): the link stays a link and the file it
// names is the one written; a link to nothing names the file that writing creates. The path is
// opened for writing first, without truncating it and without waiting (a pipe without a reader is
// then opened again and waited for, as any writer of a pipe waits): a path the caller could not
// open for writing (a write-protected file, a file of another user that the caller may not write)
// is refused with the system's reason ("Permission denied") before anything is written, so
// replacing a file never gives the caller more than opening it would.
//
// - A regular file, or a path that names nothing yet, is written to a temporary file in the folder
//   of the file the system opened (held open, so the rename cannot be sent elsewhere by a folder
//   changed meanwhile). The temporary file is created for the owner alone (0600) and gets the
//   final permission bits only once it is complete: a new file's are the usual ones (0666 less the
//   process's umask, which the writer reads and never changes), a replaced file keeps its own. It
//   is renamed over the file's name only once every byte is written, flushed and synced, and only
//   when that name still names the file the system opened; on any failure the temporary file is
//   removed and the path stays as it was. A replaced file keeps its owner and group too.
// - The temporary name is the same for every write of the target (".NAME.tmp0", or the next number
//   while another write of it runs): a write that was killed leaves its temporary file behind, and
//   the next write of that target takes it over (a file lock tells a live write from a dead one).
// - Where the process may not give the new file the old file's owner or group (another user's file
//   that the caller may write), where the old file has other names (hard links), or where it has
//   no name left to rename over (a file removed while open, reached through /proc), the complete
//   bytes are copied into the old file in place instead, so it keeps its owner and every name
//   shows the new bytes. The new size is reserved in the old file first (posix_fallocate), so a
//   full file system fails the write before any old byte changes.
// - A path that exists and is not a regular file (a device, a pipe) is written in place and is
//   never replaced or removed.
#ifndef VESKARCORE_SRC_FILE_WRITE_H
#define VESKARCORE_SRC_FILE_WRITE_H

#include <cstddef>
#include <cstdio>
#include <string>

namespace vcore {

class FileWriter {
 public:
  FileWriter() = default;
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;
  // Abandons an unfinished write: the streams are closed and the temporary file removed.
  ~FileWriter();

  // Opens the stream for `path`; 0, or the system's error number (nothing was written then).
  int open(const std::string& path);
  // The permission bits the finished file gets (instead of those of the file it replaces, or the
  // usual ones of a new file); call after open. Set-id and sticky bits are never given, and the
  // process's umask applies.
  void set_mode(unsigned mode) {
    keep_mode_ = true;
    mode_ = mode & 0777 & ~process_umask();
  }
  // The stream to write to (null before a successful open).
  std::FILE* stream() const { return fp_; }
  // Writes bytes to the stream; 0, or the system's error number.
  int write(const void* data, size_t size);
  // Leaves `size` zero bytes that take no room where the file system allows it (a hole of a
  // sparse file; a device or a pipe gets the zero bytes); 0, or the system's error number.
  int skip(unsigned long long size);
  // Completes the file: flushes and syncs it, then renames the temporary file over the path (or
  // copies it into the old file in place, see above). 0, or the system's error number (a replaced
  // path then stays as it was).
  int commit();

  // The process's umask, read without changing it (0077 where it cannot be read, so a new file is
  // then never more open than for its owner).
  static unsigned process_umask();

 private:
  void abandon() noexcept;
  // Removes what an unfinished write made and closes everything; the stream's close error.
  int close_up() noexcept;
  int find_name(const std::string& path, int fd);
  int copy_into_target(int from);
  std::FILE* fp_ = nullptr;
  int target_fd_ = -1;  // the existing file at the path, opened for writing; -1 when there is none
  int dir_fd_ = -1;     // the folder of the file written (O_PATH); -1 when writing in place
  std::string name_;    // the file's name in that folder
  std::string temp_;    // the temporary file's name in that folder; empty when writing in place
  bool replacing_ = false;  // a regular file exists at the path
  bool created_ = false;    // that file is an empty one this write made through a link to nothing
  bool hard_linked_ = false;  // it has more than one name
  bool named_ = false;        // name_ names it (else it is written in place)
  bool holes_ = false;        // skip left a hole in the temporary file
  bool direct_ = false;       // a device or a pipe, written in place through the stream
  bool keep_mode_ = false;
  unsigned mode_ = 0;
  long uid_ = -1, gid_ = -1;
};

// Writes a whole file through FileWriter. 0, or the system's error number; *at_open tells whether
// the file could not be opened at all (else writing or completing it failed).
int write_whole_file(const std::string& path, const void* data, size_t size, bool* at_open);

// The text of a failed whole-file write: "cannot open 'path' for writing: reason" or "cannot write
// 'path': reason".
std::string write_failure(const std::string& path, int error, bool at_open);

}  // namespace vcore

#endif  // VESKARCORE_SRC_FILE_WRITE_H
