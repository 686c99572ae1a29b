// file_write.h: the one road by which the core writes a whole file (objects, images, tuples,
// dictionaries, messages).
//
// A path that names a regular file, or nothing yet, is written to a temporary file in the same
// folder, which is renamed over the path only once every byte is written, flushed and synced; on
// any failure the temporary file is removed and the path stays as it was. A replaced file keeps
// its permission bits (and, where the process may, its owner). A path that exists and is not a
// regular file (a device, a pipe) is written in place and is never replaced or removed. A symbolic
// link is followed: the file it names is the one replaced.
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
  // Abandons an unfinished write: the stream is closed and the temporary file removed.
  ~FileWriter();

  // Opens the stream for `path`; 0, or the system's error number.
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
  // Completes the file: flushes, syncs and closes the stream, then renames the temporary file over
  // the path. 0, or the system's error number (the path then stays as it was).
  int commit();

 private:
  void abandon() noexcept;
  std::FILE* fp_ = nullptr;
  std::string target_;  // the path that is replaced (a link's file)
  std::string temp_;    // empty when writing in place
  bool keep_mode_ = false;
  unsigned mode_ = 0;
  long uid_ = -1, gid_ = -1;
};

// Writes a whole file through FileWriter. 0, or the system's error number; *at_open tells whether
// the file could not be opened at all (else writing or completing it failed).
int write_whole_file(const std::string& path, const void* data, size_t size, bool* at_open);

}  // namespace vcore

#endif  // VESKARCORE_SRC_FILE_WRITE_H
