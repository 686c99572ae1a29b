// What a careless or hostile caller does with the tools, through the global functions: integer
// forms of handles kept past the tool's life, tools that hold each other in cycles, endless
// sources, lines with zero bytes or longer than the reader's buffer, and folders that link to
// themselves (whole files written and read: whole_files_test.cpp). Every test leaves the core's counters as it found them (checked by the test main).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "error_codes.h"
#include "support/folder.h"
#include "support/tools_support.h"
#include "semantic_types.h"

using namespace VeskarLib;
using namespace verr;
using tools_test::CH;
using tools_test::H;
using tools_test::L;
using tools_test::Mixed;
using tools_test::Show;
namespace fs = std::filesystem;

namespace {

const VTuple kNone;  // the empty tuple: no generic parameters

// ---- handles ----

TEST(HandleIntegers, AnIntegerOfADeadToolNamesNoLaterTool) {
  // The allocator hands a freed record's memory to the next one at once, so an integer that were
  // the address would name the new tool.
  for (int round = 0; round < 50; ++round) {
    Vlong dead = 0;
    {
      VTuple dict, integer;
      CreateDict(&dict);
      HandleToInteger(dict, &integer);
      dead = L(integer);
      ClearHandle(dict);
    }
    VTuple event, back;
    CreateEvent(kNone, kNone, &event);
    EXPECT_EQ(integer_to_handle(VTuple(dead), &back), kErrHandle) << "round " << round;
    EXPECT_EQ(clear_handle(VTuple(dead)), kErrHandle);
    EXPECT_EQ(signal_event(VTuple(dead)), kErrHandle);
    TupleIsValidHandle(event, &back);
    EXPECT_EQ(Show(back), "[1]") << "the event survives the dead dictionary's integer";
    ClearHandle(event);
  }
}

TEST(HandleIntegers, AreUniqueAndNotAddresses) {
  std::set<Vlong> seen;
  for (int k = 0; k < 200; ++k) {
    VTuple mutex, integer;
    CreateMutex(kNone, kNone, &mutex);
    HandleToInteger(mutex, &integer);
    EXPECT_NE(L(integer), static_cast<Vlong>(reinterpret_cast<uintptr_t>(H(mutex))));
    EXPECT_TRUE(seen.insert(L(integer)).second) << "integer " << L(integer) << " given twice";
    VTuple back;
    IntegerToHandle(integer, &back);
    EXPECT_EQ(H(back), H(mutex));
    ClearHandle(mutex);
  }
  // A small number, or a live integer cut to 32 bits, names no handle.
  VTuple dict, integer, back;
  CreateDict(&dict);
  HandleToInteger(dict, &integer);
  for (Vlong v : {Vlong(1), Vlong(2), L(integer) & 0xffffffff})
    EXPECT_EQ(integer_to_handle(VTuple(v), &back), kErrHandle) << v;
  ClearHandle(dict);
}

// ---- cycles ----

// Tools that hold each other. `make` builds the tools and their links; clearing any one of them
// must free all of them once the tuples go.
struct CycleCase {
  const char* what;
  int tools;
  std::function<void(std::vector<VTuple>&)> make;
};

void Hold(const VTuple& store, const char* key, const VTuple& value) { SetDictTuple(store, VTuple(key), value); }

TEST(Cycles, ClearingAnyMemberFreesTheCycle) {
  const CycleCase cases[] = {
      {"a dictionary holding itself", 1,
       [](std::vector<VTuple>& t) {
         CreateDict(&t[0]);
         Hold(t[0], "self", t[0]);
       }},
      {"two dictionaries holding each other", 2,
       [](std::vector<VTuple>& t) {
         CreateDict(&t[0]);
         CreateDict(&t[1]);
         Hold(t[0], "b", t[1]);
         Hold(t[1], "a", t[0]);
       }},
      {"two cycles through one dictionary", 3,
       [](std::vector<VTuple>& t) {
         for (auto& d : t) CreateDict(&d);
         Hold(t[0], "b and c", Mixed({CH(H(t[1])), CH(H(t[2]))}));
         Hold(t[1], "a", t[0]);
         Hold(t[2], "a", t[0]);
       }},
      {"a ring of three through a message", 3,
       [](std::vector<VTuple>& t) {
         CreateDict(&t[0]);
         CreateMessage(&t[1]);
         CreateDict(&t[2]);
         Hold(t[0], vsem::kMessage, t[1]);
         SetMessageTuple(t[1], VTuple("dict"), t[2]);
         Hold(t[2], "first", Mixed({CH(H(t[0])), tools_test::CL(7)}));
       }},
      {"a queue holding a message that holds the queue", 1,
       [](std::vector<VTuple>& t) {
         CreateMessageQueue(&t[0]);
         VTuple message;
         CreateMessage(&message);
         SetMessageTuple(message, VTuple("queue"), t[0]);
         EnqueueMessage(t[0], message, kNone, kNone);
         ClearMessage(message);
       }},
  };
  for (const auto& c : cases) {
    for (int cleared = 0; cleared < c.tools; ++cleared) {
      const vcore_test::Counters before = vcore_test::counters();
      {
        std::vector<VTuple> tools(static_cast<size_t>(c.tools));
        c.make(tools);
        ClearHandle(tools[static_cast<size_t>(cleared)]);
      }
      EXPECT_EQ(vcore_test::describe(vcore_test::counters()), vcore_test::describe(before))
          << c.what << ", clearing member " << cleared;
    }
  }
}

TEST(Cycles, ToolsOutsideTheCycleStay) {
  // a holds b, b holds c, c holds b: clearing a leaves b and c, which a only pointed to.
  VTuple a, b, c, valid;
  CreateDict(&a);
  CreateDict(&b);
  CreateDict(&c);
  Hold(a, "b", b);
  Hold(b, "c", c);
  Hold(c, "b", b);
  ClearHandle(a);
  TupleIsValidHandle(Mixed({CH(H(a)), CH(H(b)), CH(H(c))}), &valid);
  EXPECT_EQ(Show(valid), "[0, 1, 1]");
  ClearHandle(c);  // frees the cycle of b and c
  TupleIsValidHandle(Mixed({CH(H(b)), CH(H(c))}), &valid);
  EXPECT_EQ(Show(valid), "[0, 0]");
}

TEST(Cycles, ALongRingIsFreedWhole) {
  // Long enough that a walk by recursion, or one walk per member, would show. The test main
  // checks that the ring is gone.
  constexpr size_t kRing = 3000;
  VTuple outside, valid;
  {
    std::vector<VTuple> ring(kRing);
    for (auto& d : ring) CreateDict(&d);
    for (size_t k = 0; k < kRing; ++k) Hold(ring[k], "next", ring[(k + 1) % kRing]);
    CreateDict(&outside);
    Hold(outside, "into the ring", ring[kRing / 2]);
    ClearHandle(ring[kRing - 1]);
    TupleIsValidHandle(Mixed({CH(H(ring[0])), CH(H(ring[kRing / 2])), CH(H(outside))}), &valid);
    EXPECT_EQ(Show(valid), "[0, 0, 1]");
  }
  ClearHandle(outside);
}

// ---- files ----

using tools_test::Folder;

TEST_F(Folder, ReadingAnEndlessSourceStops) {
  const std::function<unsigned(const VTuple&, VTuple*, VTuple*)> reads[] = {fread_line, fread_string};
  for (const auto& read : reads) {
    VTuple file, text, eof;
    OpenFile(VTuple("/dev/zero"), VTuple("input"), &file);
    EXPECT_EQ(read(file, &text, &eof), kErrFileIO);
    EXPECT_NE(veskar_test::LastErrorDetail().find("longer than 16777216 bytes"), std::string::npos) << veskar_test::LastErrorDetail();
    CloseFile(file);
  }
  // An endless run of white space before a word stops too.
  Put(Path("blanks"), std::string((16 << 20) + 2, ' '));
  VTuple file, text, eof;
  OpenFile(VTuple(Path("blanks").c_str()), VTuple("input"), &file);
  EXPECT_EQ(fread_string(file, &text, &eof), kErrFileIO);
  CloseFile(file);
}

// A line is answered whole whether the reader's buffer holds it, it crosses one of the buffer's
// refills, or it is longer than the buffer; the last one ends with the file.
TEST_F(Folder, ALineAcrossTheReadersRefillsComesWhole) {
  std::vector<std::string> lines;
  std::string bytes;
  for (const size_t length : {1, 65535, 65536, 65537, 3, 200000, 70000}) {
    lines.push_back(std::string(length - 1, static_cast<char>('a' + lines.size())) + "\n");
    bytes += lines.back();
  }
  lines.back().pop_back();  // no line end at the file's end
  bytes.pop_back();
  Put(Path("long"), bytes);
  VTuple file, line, eof;
  OpenFile(VTuple(Path("long").c_str()), VTuple("input"), &file);
  for (const std::string& expected : lines) {
    FreadLine(file, &line, &eof);
    EXPECT_TRUE(tools_test::S(line) == expected)
        << expected.size() << " bytes expected, " << tools_test::S(line).size() << " answered";
    EXPECT_EQ(L(eof), 0);
  }
  FreadLine(file, &line, &eof);
  EXPECT_EQ(L(eof), 1);
  CloseFile(file);
}

TEST_F(Folder, ALineWithAZeroByteIsRefusedAndKept) {
  Put(Path("zero"), std::string("ab\0cd\nnext\n", 11));
  VTuple file, text, eof;
  OpenFile(VTuple(Path("zero").c_str()), VTuple("input"), &file);
  EXPECT_EQ(fread_line(file, &text, &eof), kErrFileIO);
  EXPECT_NE(veskar_test::LastErrorDetail().find("zero byte"), std::string::npos) << veskar_test::LastErrorDetail();
  // The bytes are still there, from the start of the line.
  std::string bytes;
  for (int k = 0; k < 6; ++k) {
    FreadChar(file, &text);
    bytes += tools_test::S(text).empty() ? std::string(1, '\0') : tools_test::S(text);
  }
  EXPECT_EQ(bytes, std::string("ab\0cd\n", 6));
  FreadLine(file, &text, &eof);
  EXPECT_EQ(tools_test::S(text), "next\n");
  CloseFile(file);

  Put(Path("word"), std::string("  a\0b c", 7));
  OpenFile(VTuple(Path("word").c_str()), VTuple("input"), &file);
  EXPECT_EQ(fread_string(file, &text, &eof), kErrFileIO);
  FreadChar(file, &text);
  EXPECT_EQ(tools_test::S(text), " ") << "read again from where the read began";
  CloseFile(file);
}

TEST_F(Folder, AFolderThatLinksToItselfIsListedOnce) {
  fs::create_directories(dir_ / "sub");
  Put(Path("f"), "x");
  Put(Path("sub/g"), "y");
  fs::create_directory_symlink(dir_, dir_ / "sub" / "up");
  fs::create_directory_symlink(".", dir_ / "here");
  VTuple names;
  ListFiles(VTuple(dir_.c_str()), tools_test::TupleOfStrings({"files", "directories", "recursive", "follow_links"}), &names);
  const std::string d = dir_.generic_string();
  EXPECT_EQ(Show(names), "[\"" + d + "/f\", \"" + d + "/here/\", \"" + d + "/sub/\", \"" + d + "/sub/g\", \"" + d +
                             "/sub/up/\"]");
}

}  // namespace
