// file_read.h: the one road by which the core reads a file (tuples, objects, images, dictionaries,
// messages, tool records, matrices, 3D models, the source of a copy).
//
// A reader opens its path without waiting (a pipe without a writer is not waited for) and reads
// regular files only: a directory, a device (/dev/zero never ends), a pipe or a socket is refused
// before a byte is read. A file larger than kMaxReadBytes is refused before anything is allocated
// for it, and every size that a file's header announces is checked against what remains of the
// file and against the same limit (check_announced), so a file (a sparse one included) can never
// make a reader allocate more than the file holds.
#ifndef VESKARCORE_SRC_FILE_READ_H
#define VESKARCORE_SRC_FILE_READ_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace vcore {

// The largest file a reader of the core takes, and the most that a header may announce: 1 GiB.
constexpr unsigned long long kMaxReadBytes = 1ull << 30;

class FileReader {
 public:
  FileReader() = default;
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;
  ~FileReader();

  // Opens a regular file of at most `limit` bytes. kOk, or kErrFileIO (cannot be opened, not a
  // regular file) or kErrSerialData (larger than the limit) with the reason in *why, which names
  // the path.
  unsigned open(const std::string& path, std::string* why, unsigned long long limit = kMaxReadBytes);
  // The stream, at the start of the file after open (null before).
  std::FILE* stream() const { return fp_; }
  const std::string& path() const { return path_; }
  // The file's size when it was opened.
  size_t size() const { return size_; }
  // Reads exactly n bytes at the stream's position. kOk, or kErrFileIO with *why (a read error,
  // or a file that ends early because it changed while it was read).
  unsigned read(void* data, size_t n, std::string* why);
  // Reads the whole file from its start (at most its size at open) and checks that it ended there.
  unsigned read_all(std::vector<unsigned char>* out, std::string* why);
  // kOk when nothing follows the stream's position (the file did not grow while it was read).
  unsigned at_end(std::string* why);
  // The text of a file that changed while it was read.
  unsigned changed(std::string* why) const;
  // The next stretch of data at or after offset `at` (below the size at open): [*start, *end),
  // skipping the holes of a sparse file (SEEK_DATA, SEEK_HOLE; a file system without them answers
  // the whole rest as data). *start == size() when only a hole is left. kOk, or kErrFileIO.
  unsigned next_data(unsigned long long at, unsigned long long* start, unsigned long long* end, std::string* why);
  // Reads up to n bytes at offset `at` (not through the stream) into data; *got is 0 at the end
  // of the file. kOk, or kErrFileIO.
  unsigned read_at(unsigned long long at, void* data, size_t n, size_t* got, std::string* why);

 private:
  std::FILE* fp_ = nullptr;
  size_t size_ = 0;
  std::string path_;
};

// The whole of a regular file (FileReader::open, then read_all).
unsigned read_whole_file(const std::string& path, std::vector<unsigned char>* out, std::string* why);

// Checks a size that the file at `path` announces (`what`, such as "the item") against the bytes
// that remain after the header and against kMaxReadBytes. kOk, or kErrSerialData with *why.
unsigned check_announced(const std::string& path, const char* what, unsigned long long announced,
                         unsigned long long remaining, std::string* why);

// One number of a text file (a matrix, an ASCII PLY): the whole word [w, e) in a form from_chars
// reads ("inf" and "nan" too for a real); a leading '+' is taken. False for any other word.
bool parse_number_word(const char* w, const char* e, double* v);
bool parse_number_word(const char* w, const char* e, long long* v);

}  // namespace vcore

#endif  // VESKARCORE_SRC_FILE_READ_H
