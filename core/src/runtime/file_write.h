// file_write.h: the one road by which the core writes a whole file (objects, images, tuples,
// dictionaries, messages, tool records, matrices, 3D models, copies).
//
// The road (direct, by rename, in place), where the bytes wait and why are decided by one function,
// choose_road, from what the write learns of its target. The path is opened by the system, which
// follows its links itself, up to 40 as it does (a 41st fails with ELOOP), so the system's
// protections for links planted in sticky world-writable folders apply: the link stays a link and
// the file it names is the one written; a link to nothing names the file that writing creates,
// which appears only complete: the finished temporary file is given the name the links lead to
// without replacing anything there (a link, or renameat2 RENAME_NOREPLACE), and the path is then
// looked up by the system (its links followed, no descriptor taken) to check that it leads to that
// file (else it goes again: kNameChanged). So a reader never meets an empty file there, a kill
// leaves nothing or the whole file with a new file's mode under any umask, and a file another
// process made there meanwhile is never replaced. The links are followed one at a time from the
// folder that holds each, so a link that the system opens is written whatever the length of its
// folder and target joined. The path is opened for writing first, without truncating it and without
// waiting (a pipe without a reader is then opened again and waited for, as any writer of a pipe
// waits): a path the caller could not open for writing (a write-protected file, a file of another
// user that the caller may not write) is refused with the system's reason ("Permission denied")
// before anything is written, so replacing a file never gives the caller more than opening it
// would.
//
// - A regular file, or a path that names nothing yet, is written atomically: to a temporary file in
//   the folder of the file the system opened (held open, so the rename cannot be sent elsewhere by
//   a folder changed meanwhile), renamed over the file's name once every byte is written, flushed
//   and synced; the folder (opened for reading, O_RDONLY | O_DIRECTORY) is synced after the name
//   is given, so a success survives a power loss, and a failure of that sync fails the write. A
//   folder the caller may not read cannot be synced: a new file there is refused, an existing one
//   written in place. The temporary file is created by this write, exclusively. A new file's is
//   created with the mode asked for (0666, or the source's for a copy), so the system gives it what
//   open(O_CREAT) gives a file in that folder: the folder's default ACL where it has one (the
//   access ACL then comes from it), else the mode less the process's umask (which the writer never
//   changes). A replaced file's is for the owner alone (0600) while it is written, and just before
//   it takes the name it gets what the replaced file has at the commit (a chmod or chown made while
//   it was written stays): its owner and group, its extended attributes of every namespace but
//   security.capability (which a write clears), its access ACL among them (an ACL inherited from
//   the folder goes where the old file has none), and its mode, less the set-user-ID bit and the
//   set-group-ID bit of a group-executable file where the process may not keep them (CAP_FSETID), as a write loses them. So a
//   reader of the name sees the old file or the new one, each with the target's permissions. On
//   any failure before the rename the temporary file is removed and the path stays as it was.
// - The temporary file is unnamed (O_TMPFILE) where the file system has such files, and gets a name
//   only at the commit, just before the rename. Elsewhere it is created under a fresh random name,
//   ".NAME.tmp-" and 16 hexadecimal digits, with exclusive creation that follows no link. Whatever
//   stands at any name in the folder is never opened, written, truncated or removed by a write,
//   and cannot stop it. What a write killed at each step leaves (no leftover is more open than
//   the target; a leftover is never removed or taken over by a later write):
//   . writing, syncing: nothing where the file is unnamed, else ".NAME.tmp-<hex>" (a replaced
//     file's 0600 and the writer's, a new file's with its final mode; part or all of the bytes);
//   . between the traits given and the rename: ".NAME.tmp-<hex>" (all the bytes, the replaced
//     file's owner, group, attributes and mode);
//   . in place (below): the old file partly written (a mix of old and new bytes, its old length or
//     longer); the bytes waiting in the temporary folder are unnamed and go with the process.
// - Just before the rename, the name must still name the file the system opened, or a plain file
//   that another write of the same target renamed there meanwhile (one name, the opened file's
//   owner and group); a name that has become a link, a folder, another user's file, a file with
//   other names or nothing fails the write with kNameChanged, leaving the name as it became. The
//   rename itself follows no link, so a change in the instant between that check and the rename
//   replaces what was put there and never writes through it.
// - Where the process may not give the new file the old file's owner or group (another user's file
//   that the caller may write), or one of its attributes (one it may not read: the user.
//   attributes of a file its owner may only write, a security. attribute it may read but not set),
//   where the old file has other names (hard links) at the commit,
//   where the path reaches the file through a descriptor link (/dev/stdout, /dev/fd/N,
//   /proc/self/fd/N: the descriptor keeps the file, named or removed, so its name is never
//   replaced), where the folder may not be written (the caller's writable file in a read-only
//   folder), or where the name cannot be renamed over (a file mounted over it: EBUSY), the
//   complete bytes are copied into the old file in place instead (not atomic: a reader may see a
//   part), so it keeps its owner, mode, attributes and every name shows the new bytes. The bytes
//   then wait in the temporary file beside the target, or in an unnamed file of the system's
//   temporary folder (TMPDIR where it is set and not empty, else /tmp) where there is none (a
//   failure to make or write it there names that folder and the system's reason: kStagingFailed,
//   and the target stays as it was): on disk, so a write's memory stays
//   bounded by its buffers. Only the new file's data is reserved and written: the room for it is
//   reserved in the old file first (fallocate; where the file system cannot reserve, a zero byte is
//   written into each block the old file lacks, its holes and past its end, and no old byte is
//   read or changed), so a full file system fails the write before any old byte changes; the holes
//   of a sparse file stay holes, and the old file's blocks under them are given back (punched, or
//   overwritten with zeros where the file system cannot punch). The old file is synced last; a
//   failed sync fails the write. A failure on this road carries its RoadReason (kInPlaceShift),
//   so its text tells why the file was written in place.
// - A path that exists and is not a regular file (a device, a pipe) is written in place and is
//   never replaced or removed. A pipe whose reader has gone answers EPIPE (write_stream.h).
#ifndef VESKARCORE_SRC_FILE_WRITE_H
#define VESKARCORE_SRC_FILE_WRITE_H

#include <sys/stat.h>

#include <cstddef>
#include <cstdio>
#include <string>

namespace vcore {

// The writer's own error numbers, above every error number of the system: the target's name was
// changed while it was written (above); the system's temporary folder (TMPDIR, else /tmp) could
// not make or hold the bytes of a write in place, for the system's reason kStagingFailed | errno.
constexpr int kNameChanged = 0x10000;
constexpr int kStagingFailed = 0x20000;
// A failure of the in-place road carries its RoadReason as (reason + 1) << kInPlaceShift beside
// the system's error number, so the failure text tells why the file was not replaced.
constexpr int kInPlaceShift = 20;
constexpr int kInPlaceMask = 0xff << kInPlaceShift;

// The road a write takes to its file.
enum class WriteRoad {
  kDirect,   // a device, a pipe or a socket: written through the stream, never replaced
  kRename,   // a temporary file beside the target, given the target's name
  kInPlace,  // the complete bytes copied into the old file (not atomic)
  kRefused,  // no road: the write fails with the system's reason for the fact that closed it
};
// Where the bytes wait until the commit.
enum class TempKind {
  kNone,     // nowhere: they go straight to the file (kDirect)
  kUnnamed,  // an unnamed file (O_TMPFILE) beside the target, given a name only at the commit
  kNamed,    // a file of a fresh random name beside the target (no unnamed files there)
  kStaged,   // an unnamed file of the system's temporary folder, nothing beside the target
};
// How the complete temporary file takes the target's name (kRename).
enum class Placing {
  kNone,       // it does not (kDirect, kInPlace, kRefused)
  kReplace,    // renamed over the name, which must still name the file opened (or nothing)
  kNoReplace,  // given the name only where nothing stands there (a link to nothing's file), and
               // the path then checked to lead to it
};
// Why the road was taken.
enum class RoadReason {
  kNotRegular,         // kDirect: the path names a device, a pipe or a socket
  kNewFile,            // kRename: the path names nothing yet
  kLinkToNothing,      // kRename: the path is a link to nothing: its file is made at the commit
  kReplacing,          // kRename: a regular file, replaced with its owner, mode and attributes
  kDescriptorLink,     // kInPlace: reached through a descriptor link (/proc/self/fd/N, /dev/stdout)
  kNoName,             // kInPlace: the file opened has no name the path leads to (removed)
  kFolderShut,         // kInPlace: no file can be made in the target's folder (read-only, EACCES)
  kFolderUnreadable,   // kInPlace: the folder cannot be opened for reading, so not synced
  kOtherNames,         // kInPlace: the file has other names (hard links) at the commit
  kOwnerNotGiven,      // kInPlace: the process may not give the new file the old one's owner
  kAttributeNotKept,   // kInPlace: an attribute of the old file that the writer cannot read or set
  kMountedOver,        // kInPlace: a file mounted over the name cannot be renamed over (EBUSY)
};
// What RoadReason says, as a failure text tells it ("the file has other names").
const char* road_reason_text(RoadReason reason);

struct WriteChoice {
  WriteRoad road;
  TempKind temp;
  RoadReason reason;
  unsigned temp_mode;  // the permission bits the temporary file is made with (before the umask)
  Placing placing;
  bool sync_folder;    // the folder is synced once the name is given (the name survives a power loss)
};
// What a write has learnt of its target: at the open, and at the commit (the file as it is then).
struct TargetFacts {
  bool regular = true;            // else a device, a pipe or a socket
  bool exists = false;            // a regular file stands at the path
  bool link_to_nothing = false;   // the path is a link (or a chain of links) that leads to nothing
  bool descriptor_link = false;   // the path reaches the file through a descriptor link
  bool named = false;             // the name that the path leads to, in its folder, is known
  bool folder_shut = false;       // no file can be made in that folder (EACCES, EPERM, EROFS)
  bool folder_unreadable = false; // that folder cannot be opened for reading (to sync it)
  bool unnamed_refused = false;   // that folder's file system has no unnamed files
  unsigned new_mode = 0666;       // the permission bits asked for a new file
  // At the commit:
  bool other_names = false;
  bool owner_refused = false;
  bool attribute_refused = false;
  bool mounted_over = false;
};
// The one decision of a write's road, from what it knows of its target; open() and commit() ask
// it again as they learn more, and only act on its answer (file_road.cpp).
WriteChoice choose_road(const TargetFacts& facts);

class FileWriter {
 public:
  // Bounds of a write that meets a target changing under it: opens of a path whose file went
  // between the open and the look at the path, or whose link to nothing changed; and opens of a
  // file whose name another write replaced meanwhile (a write of the same target on each try).
  static constexpr int kVanishedTries = 3;
  static constexpr int kLinkChangedTries = 3;
  static constexpr int kReplacedTries = 100;
  // The mode a write asks for when none is given: a new file's, as for open(O_CREAT, 0666).
  static constexpr unsigned kNewFileMode = 0666;

  FileWriter() = default;
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;
  // Abandons an unfinished write: the streams are closed and the temporary file removed.
  ~FileWriter();

  // Opens the stream for `path`; 0, or the system's error number (nothing was written then). A new
  // file gets the permission bits `mode` (set-id and sticky bits left out) as open(O_CREAT, mode)
  // gives them in its folder: by the folder's default ACL, else less the process's umask. A file
  // replaced keeps its own, on every road.
  int open(const std::string& path, unsigned mode = kNewFileMode);
  // The stream to write to (null before a successful open).
  std::FILE* stream() const { return fp_; }
  // The error number of the stream's first failed write (0 when none failed): what a writer that
  // writes through the stream itself (libpng) reports.
  int stream_error() const { return stream_error_ ? staged(stream_error_) : 0; }
  // Whether the path opened names the file that `st` describes (call after open).
  bool writes_to(const struct stat& st) const;
  // The road chosen, as it stands (after commit: the road taken).
  const WriteChoice& choice() const { return choice_; }
  // Writes bytes to the stream; 0, or the system's error number.
  int write(const void* data, size_t size);
  // Leaves `size` zero bytes that take no room where the file system allows it (a hole of a
  // sparse file; a device or a pipe gets the zero bytes); 0, or the system's error number.
  int skip(unsigned long long size);
  // Completes the file: flushes and syncs it, then renames the temporary file over the path (or
  // copies it into the old file in place, see above). 0, or the system's error number: a replaced
  // path then stays as it was, unless the failure came while the bytes went into the old file in
  // place, or from the sync of the folder after the name was given (the whole new file stands
  // there then).
  int commit();

  // The process's umask, read without changing it (0077 where it cannot be read, so a new file is
  // then never more open than for its owner).
  static unsigned process_umask();

 private:
  void abandon() noexcept;
  // Removes what an unfinished write made and closes everything; the stream's close error.
  int close_up() noexcept;
  // The choice for what is known now (choice_), and the error of a refused road.
  void choose();
  int open_target(const std::string& path, int* fd);
  int open_folder();
  int open_temp(int* error);
  int find_name(const std::string& path, int fd);
  int find_link_end(const std::string& path);
  unsigned final_mode(const struct stat& now) const;
  int give_traits(const struct stat& now);
  int rename_in();
  int place_new();
  int copy_into_target(int from);
  bool name_still_target() const;
  int link_as(const std::string& name);
  // The error a failure of the bytes' own file answers: the staging folder's where they wait there.
  int staged(int error) const;
  std::FILE* fp_ = nullptr;
  int fd_ = -1;         // the file the stream writes (closed with the stream)
  int stream_error_ = 0;
  int target_fd_ = -1;  // the existing file at the path, opened for writing; -1 when there is none
  int dir_fd_ = -1;     // the folder of the file written (O_PATH); -1 when there is none
  int folder_fd_ = -1;  // the same folder opened for reading, to be synced; -1 when not needed
  std::string path_;    // the path asked for
  std::string name_;    // the file's name in that folder
  std::string temp_;    // the temporary file's name in that folder; empty while it has none
  TargetFacts facts_;
  WriteChoice choice_ = choose_road(TargetFacts{});
  int refused_error_ = 0;  // the system's reason for the fact that may refuse the road
  bool holes_ = false;     // skip left a hole in the temporary file
  unsigned mode_ = kNewFileMode;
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
