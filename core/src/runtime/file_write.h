// file_write.h: the one road by which the core writes a whole file (objects, images, tuples,
// dictionaries, messages, tool records, matrices, 3D models, copies).
//
// A symbolic link is followed, hop by hop, to the path it names (which may not exist yet): the
// link stays a link and the file it names is the one written. That path is opened for writing
// first, without truncating it and without waiting (a pipe without a reader is then opened again
// and waited for, as any writer of a pipe waits): a path the caller could not open for writing
// (a write-protected file, a file of another user that the caller may not write) is refused with
// the system's reason ("Permission denied") before anything is written, so replacing a file never
// gives the caller more than opening it would.
//
// - A regular file, or a path that names nothing yet, is written to a temporary file in the same
//   folder, created with the usual mode (the process's umask applies, which the writer never
//   changes), and renamed over the path only once every byte is written, flushed and synced; on
//   any failure the temporary file is removed and the path stays as it was. A replaced file keeps
//   its owner, group and permission bits. Where the process may not give the new file the old
//   file's owner or group (another user's file that the caller may write), or the old file has
//   other names (hard links), the complete bytes are copied into the old file in place instead, so
//   it keeps its owner and every name shows the new bytes.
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
  // usual ones of a new file); call after open.
  void set_mode(unsigned mode) {
    keep_mode_ = true;
    mode_ = mode;
  }
  // The stream to write to (null before a successful open).
  std::FILE* stream() const { return fp_; }
  // Writes bytes to the stream; 0, or the system's error number.
  int write(const void* data, size_t size);
  // Completes the file: flushes and syncs it, then renames the temporary file over the path (or
  // copies it into the old file in place, see above). 0, or the system's error number (a replaced
  // path then stays as it was).
  int commit();

 private:
  void abandon() noexcept;
  int copy_into_target(int from);
  std::FILE* fp_ = nullptr;
  int target_fd_ = -1;  // the existing file at the path, opened for writing; -1 when there is none
  std::string target_;  // the path that is written (a link's file)
  std::string temp_;    // empty when writing in place
  bool replacing_ = false;  // a regular file exists at the path
  bool hard_linked_ = false;  // it has more than one name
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
