// file_reads_test.cpp: the line reads of files opened by open_file where the reader's one pass
// over its buffer decides: a zero byte before, in or after a line, at either side of a refill; a
// buffer refilled with fewer bytes than it held before; a closed file that gives its descriptors
// back while its handle is still held; and the load of each line into a tuple that already holds
// a text (the text is taken over in place), whatever the tuple held and whoever shares it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "error_codes.h"
#include "support/descriptors.h"
#include "support/folder.h"
#include "support/tools_support.h"

using namespace VeskarLib;
using namespace verr;
using tools_test::Folder;
using tools_test::L;
using tools_test::S;

namespace {

// The reader fills its buffer 65536 bytes at a time.
constexpr size_t kBuffer = 65536;

// The lines of a file read up to the first refusal: the lines answered, then whether a read was
// refused for a zero byte and what a character read after it answers (the read was put back).
struct Reads {
  std::vector<std::string> lines;
  bool refused = false;
  std::string after;
};

Reads ReadLines(const std::string& path) {
  Reads got;
  VTuple file, line, eof, ch;
  OpenFile(VTuple(path.c_str()), VTuple("input"), &file);
  for (;;) {
    const unsigned code = fread_line(file, &line, &eof);
    if (code != kOk) {
      EXPECT_EQ(code, kErrFileIO);
      EXPECT_NE(veskar_test::LastErrorDetail().find("holds a zero byte"), std::string::npos)
          << veskar_test::LastErrorDetail();
      got.refused = true;
      FreadChar(file, &ch);
      got.after = S(ch);
      break;
    }
    if (L(eof) == 1) break;
    got.lines.push_back(S(line));
  }
  CloseFile(file);
  return got;
}

TEST_F(Folder, AZeroByteRefusesItsOwnLineOnly) {
  const std::string wide(kBuffer - 6, 'w');  // with its line end, the buffer's first 65531 bytes
  const std::string full = std::string(kBuffer - 1, 'f') + "\n";  // fills the buffer exactly
  const struct {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
    bool refused;
    std::string after;
  } cases[] = {
      {"in the second line", std::string("ab\ncd\0e\nf\n", 10), {"ab\n"}, true, "c"},
      {"ending the second line", std::string("ab\ncd\0\nf\n", 9), {"ab\n"}, true, "c"},
      {"in the last line without a line end", std::string("ab\ncd\0", 6), {"ab\n"}, true, "c"},
      {"in the line after a line end", std::string("ab\n\0", 4), {"ab\n"}, true, ""},
      {"beyond the refill of a line that crosses it", wide + "\nabcde" + std::string("\0fg\nh\n", 6), {wide + "\n"},
       true, "a"},
      {"before the refill of a line that crosses it", wide + "\nab" + std::string("\0", 1) + "cde" + "fg\nh\n",
       {wide + "\n"}, true, "a"},
      {"at the start of a refill", full + std::string("\0a\n", 3), {full}, true, ""},
      {"nowhere, the refill shorter than the buffer", full + "tail", {full, "tail"}, false, ""},
      {"nowhere, lines across a short refill", std::string(kBuffer - 3, 'x') + "\nab\ncd", {std::string(kBuffer - 3, 'x') + "\n", "ab\n", "cd"},
       false, ""},
  };
  for (const auto& c : cases) {
    Put(Path("lines"), c.bytes);
    const Reads got = ReadLines(Path("lines"));
    EXPECT_EQ(got.lines.size(), c.lines.size()) << c.what;
    for (size_t k = 0; k < got.lines.size() && k < c.lines.size(); ++k)
      EXPECT_TRUE(got.lines[k] == c.lines[k]) << c.what << ": line " << k << " has " << got.lines[k].size() << " bytes";
    EXPECT_EQ(got.refused, c.refused) << c.what;
    EXPECT_EQ(got.after, c.after) << c.what;
  }
}

// A buffer refilled with fewer bytes than before holds the earlier bytes behind the new ones: a
// line end among them is not the file's. Lines of ten bytes up to the buffer's end, then a short
// rest without a line end.
TEST_F(Folder, ARefillWithFewerBytesEndsTheLastLineAtTheFilesEnd) {
  std::string bytes;
  while (bytes.size() + 10 <= kBuffer) bytes += "123456789\n";
  const size_t whole = bytes.size() / 10;
  bytes += std::string(kBuffer - bytes.size(), 'p') + "tail";
  Put(Path("lines"), bytes);
  const Reads got = ReadLines(Path("lines"));
  ASSERT_EQ(got.lines.size(), whole + 1);
  EXPECT_EQ(got.lines.back(), std::string(kBuffer - whole * 10, 'p') + "tail");
  EXPECT_FALSE(got.refused);
}

// close_file and close_all_files give a file's descriptors back at once (its stream and, for a
// pipe, the descriptor a close wakes a waiting read by), though the caller still holds the
// handle; the handle then answers every call as a closed file, and a second close finds nothing.
TEST_F(Folder, AClosedFileKeepsNoDescriptorWhileItsHandleIsHeld) {
  Put(Path("text"), "one\ntwo\n");
  const std::string fifo = Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Held open for writing, so the pipe's reads do not end.
  const int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  const std::function<unsigned(const VTuple&)> closes[] = {[](const VTuple& f) { return close_file(f); },
                                                           [](const VTuple&) { return close_all_files(); }};
  for (const auto& close_it : closes) {
    for (const std::string& path : {Path("text"), fifo}) {
      const long before = veskar_test::OpenDescriptors();
      VTuple file, line, eof;
      OpenFile(VTuple(path.c_str()), VTuple("input"), &file);
      if (path == fifo) {
        ASSERT_EQ(write(writer, "piped\n", 6), 6);  // the line this file reads
      }
      EXPECT_EQ(fread_line(file, &line, &eof), kOk) << path;
      EXPECT_GT(veskar_test::OpenDescriptors(), before) << path;
      EXPECT_EQ(close_it(file), kOk) << path;
      EXPECT_EQ(veskar_test::OpenDescriptors(), before) << path << ": a descriptor stays with the closed file";
      EXPECT_EQ(fread_line(file, &line, &eof), kErrHandle) << path;
      EXPECT_EQ(close_all_files(), kOk) << path << ": a closed file is closed once";
      EXPECT_EQ(veskar_test::OpenDescriptors(), before) << path;
    }
  }
  close(writer);
}

// Each line is loaded into the tuple the caller passes, whatever it held: a text of its own is
// replaced in place; a copy taken before keeps the old value, and an element taken before reads
// the new one.
TEST_F(Folder, ALineReplacesWhatTheTupleHeldAndNothingElse) {
  Put(Path("text"), "first\nsecond\n");
  const struct {
    const char* what;
    std::function<VTuple()> make;
  } cases[] = {
      {"empty", [] { return VTuple(); }},
      {"one text", [] { return VTuple("held"); }},
      {"one text of an operator", [] {
         VTuple t;
         TupleAdd(VTuple("he"), VTuple("ld"), &t);
         return t;
       }},
      {"one integer", [] { return VTuple(Vlong(7)); }},
      {"one real", [] { return VTuple(0.5); }},
      {"two texts", [] {
         VTuple t;
         TupleConcat(VTuple("a"), VTuple("b"), &t);
         return t;
       }},
      {"one mixed cell", [] { return tools_test::Mixed({tools_test::CS("held")}); }},
  };
  for (const auto& c : cases) {
    VTuple file, eof;
    OpenFile(VTuple(Path("text").c_str()), VTuple("input"), &file);
    VTuple line = c.make();
    const VTuple before = line;  // a copy (shared when the value is)
    const std::string shown = tools_test::Show(before);
    FreadLine(file, &line, &eof);
    EXPECT_EQ(S(line), "first\n") << c.what;
    EXPECT_EQ(tools_test::Show(before), shown) << c.what << ": the copy changed";
    const VTuple first = line;
    VTupleElement element = line[0];
    FreadLine(file, &line, &eof);
    EXPECT_EQ(S(line), "second\n") << c.what;
    EXPECT_EQ(S(first), "first\n") << c.what << ": the copy of the first line changed";
    EXPECT_EQ(element.S(), VString("second\n")) << c.what;
    EXPECT_EQ(line.Length(), 1) << c.what;
    FreadLine(file, &line, &eof);
    EXPECT_EQ(L(eof), 1) << c.what;
    EXPECT_EQ(S(line), "") << c.what;
    CloseFile(file);
  }
}

}  // namespace
