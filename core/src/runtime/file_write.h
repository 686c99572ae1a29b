// file_write.h: the one road by which the core writes a whole file (objects, images, tuples,
// dictionaries, messages, tool records, matrices, 3D models, copies).
//
// The path is opened by the system, which follows its links itself (so the system's protections
// for links planted in sticky world-writable folders apply): the link stays a link and the file it
// names is the one written; a link to nothing names the file that writing creates, made by this
// write exclusively (O_EXCL) at the name the links lead to and then opened again by the system
// through the path, so a file another process made there meanwhile is never taken for this write's
// own. The links are followed one at a time from the folder that holds each, so a link that the
// system opens is written whatever the length of its folder and target joined. The path is opened
// for writing first, without truncating it and without waiting (a pipe without a reader is then
// opened again and waited for, as any writer of a pipe waits): a path the caller could not open
// for writing (a write-protected file, a file of another user that the caller may not write) is
// refused with the system's reason ("Permission denied") before anything is written, so replacing
// a file never gives the caller more than opening it would.
//
// - A regular file, or a path that names nothing yet, is written atomically: to a temporary file in
//   the folder of the file the system opened (held open, so the rename cannot be sent elsewhere by
//   a folder changed meanwhile), renamed over the file's name once every byte is written, flushed
//   and synced. The temporary file is created by this write, exclusively and for the owner alone
//   (0600), and keeps 0600 until it is renamed over the name; its owner and group are given just
//   before the rename and its mode just after: a new file's are the usual ones (0666 less the
//   process's umask, which the writer reads and never changes), a replaced file keeps its own and
//   its owner and group as they are at the commit (a chmod or chown made while it was written
//   stays), less the set-user-ID bit and the set-group-ID bit of a group-executable file where the
//   process may not keep them (CAP_FSETID), as a write loses them. A replaced file keeps its
//   extended attributes of the user. namespace (copied before the rename) and of the system.
//   namespace, its access ACL among them (copied just after the rename, with the mode), as far as
//   the caller may set them. On any failure before the rename the temporary file is removed and
//   the path stays as it was.
// - The temporary file is unnamed (O_TMPFILE) where the file system has such files, and gets a name
//   only at the commit, just before the rename. Elsewhere it is created under a fresh random name,
//   ".NAME.tmp-" and 16 hexadecimal digits, with exclusive creation that follows no link. Whatever
//   stands at any name in the folder is never opened, written, truncated or removed by a write,
//   and cannot stop it. What a write killed at each step leaves (no leftover is readable by others;
//   a leftover is never removed or taken over by a later write):
//   . opening a link to nothing: the empty file it made there (0600, the writer's);
//   . writing, syncing: nothing where the file is unnamed, else ".NAME.tmp-<hex>" (0600, the
//     writer's, part or all of the bytes);
//   . between the name given to an unnamed file and the rename: ".NAME.tmp-<hex>" (0600, all the
//     bytes, the replaced file's owner and group);
//   . between the rename and the mode: the complete file at the path, with mode 0600 and without
//     the old file's ACL (its owner and group are the final ones);
//   . in place (below): the old file partly written (a mix of old and new bytes, its old length or
//     longer); the bytes waiting in the temporary folder are unnamed and go with the process.
// - Just before the rename, the name must still name the file the system opened, or a plain file
//   that another write of the same target renamed there meanwhile (one name, the opened file's
//   owner and group); a name that has become a link, a folder, another user's file, a file with
//   other names or nothing fails the write with kNameChanged, leaving the name as it became. The
//   rename itself follows no link, so a change in the instant between that check and the rename
//   replaces what was put there and never writes through it.
// - Where the process may not give the new file the old file's owner or group (another user's file
//   that the caller may write), where the old file has other names (hard links) at the commit,
//   where the path reaches the file through a descriptor link (/dev/stdout, /dev/fd/N,
//   /proc/self/fd/N: the descriptor keeps the file, named or removed, so its name is never
//   replaced), where the folder may not be written (the caller's writable file in a read-only
//   folder), or where the name cannot be renamed over (a file mounted over it: EBUSY), the
//   complete bytes are copied into the old file in place instead (not atomic: a reader may see a
//   part), so it keeps its owner, mode, attributes and every name shows the new bytes. The bytes
//   then wait in the temporary file beside the target, or in an unnamed file of the system's
//   temporary folder (TMPDIR, else /tmp) where there is none: on disk, so a write's memory stays
//   bounded by its buffers. Only the new file's data is reserved and written: the room for it is
//   reserved in the old file first (fallocate; where the file system cannot reserve, a zero byte is
//   written into each block the old file lacks, its holes and past its end, and no old byte is
//   read or changed), so a full file system fails the write before any old byte changes; the holes
//   of a sparse file stay holes, and the old file's blocks under them are given back (punched, or
//   overwritten with zeros where the file system cannot punch). The old file is synced last; a
//   failed sync fails the write.
// - A path that exists and is not a regular file (a device, a pipe) is written in place and is
//   never replaced or removed. A pipe whose reader has gone answers EPIPE (write_stream.h).
#ifndef VESKARCORE_SRC_FILE_WRITE_H
#define VESKARCORE_SRC_FILE_WRITE_H

#include <sys/stat.h>

#include <cstddef>
#include <cstdio>
#include <string>

namespace vcore {

// The writer's own error number: the target's name was changed while it was written (above). Above
// every error number of the system.
constexpr int kNameChanged = 0x10000;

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
    mode_given_ = true;
    mode_ = mode & 0777 & ~process_umask();
  }
  // The stream to write to (null before a successful open).
  std::FILE* stream() const { return fp_; }
  // The error number of the stream's first failed write (0 when none failed): what a writer that
  // writes through the stream itself (libpng) reports.
  int stream_error() const { return stream_error_; }
  // Whether the path opened names the file that `st` describes (call after open).
  bool writes_to(const struct stat& st) const;
  // Writes bytes to the stream; 0, or the system's error number.
  int write(const void* data, size_t size);
  // Leaves `size` zero bytes that take no room where the file system allows it (a hole of a
  // sparse file; a device or a pipe gets the zero bytes); 0, or the system's error number.
  int skip(unsigned long long size);
  // Completes the file: flushes and syncs it, then renames the temporary file over the path (or
  // copies it into the old file in place, see above). 0, or the system's error number: a replaced
  // path then stays as it was, unless the failure came after the rename (giving the mode or the
  // access list) or while the bytes went into the old file in place.
  int commit();

  // The process's umask, read without changing it (0077 where it cannot be read, so a new file is
  // then never more open than for its owner).
  static unsigned process_umask();

 private:
  void abandon() noexcept;
  // Removes what an unfinished write made and closes everything; the stream's close error.
  int close_up() noexcept;
  int find_name(const std::string& path, int fd);
  int create_through_link(const std::string& path);
  unsigned final_mode(const struct stat& now) const;
  int copy_into_target(int from);
  bool name_still_target() const;
  int link_in();
  std::FILE* fp_ = nullptr;
  int fd_ = -1;         // the file the stream writes (closed with the stream)
  int stream_error_ = 0;
  int target_fd_ = -1;  // the existing file at the path, opened for writing; -1 when there is none
  int dir_fd_ = -1;     // the folder of the file written (O_PATH); -1 when writing in place
  std::string name_;    // the file's name in that folder
  std::string temp_;    // the temporary file's name in that folder; empty while it has none
  bool replacing_ = false;  // a regular file exists at the path
  bool created_ = false;    // that file is an empty one this write made through a link to nothing
  bool named_ = false;        // name_ names it (else it is written in place)
  bool holes_ = false;        // skip left a hole in the temporary file
  bool direct_ = false;       // a device or a pipe, written in place through the stream
  bool unnamed_ = false;      // the temporary file is unnamed until the commit links it in
  bool staged_ = false;       // the bytes wait outside the target's folder: written in place
  bool mode_given_ = false;   // set_mode gave mode_
  unsigned mode_ = 0;
};

// Writes a whole file through FileWriter. 0, or the system's error number; *at_open tells whether
// the file could not be opened at all (else writing or completing it failed).
int write_whole_file(const std::string& path, const void* data, size_t size, bool* at_open);

// The reason of a failed write: the system's text, or the writer's own for kNameChanged.
std::string write_reason(int error);

// The text of a failed whole-file write: "cannot open 'path' for writing: reason" or "cannot write
// 'path': reason".
std::string write_failure(const std::string& path, int error, bool at_open);

}  // namespace vcore

#endif  // VESKARCORE_SRC_FILE_WRITE_H
