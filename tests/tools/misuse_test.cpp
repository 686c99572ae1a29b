// What a careless or hostile caller does with the tools, through the global functions: integer
// forms of handles kept past the tool's life, tools that hold each other in cycles, writes that
// fail on devices and full disks, endless sources, lines with zero bytes and folders that link to
// themselves. Every test leaves the core's counters as it found them (checked by the test main).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../iconic/fixtures.h"
#include "tools_support.h"

using namespace VeskarLib;
using tools_test::CH;
using tools_test::H;
using tools_test::L;
using tools_test::LastErrorText;
using tools_test::Mixed;
using tools_test::Show;
namespace fs = std::filesystem;

namespace {

constexpr unsigned kOk = 2;
constexpr unsigned kErrHandle = 9003;
constexpr unsigned kErrFileIO = 9063;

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
         Hold(t[0], "message", t[1]);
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

class Folder : public testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    dir_ = fs::temp_directory_path() / ("veskar_misuse_" + std::to_string(getpid()) + "_" + std::to_string(++n));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  static std::string Content(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void Put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  fs::path dir_;
};

// Every operator that writes a whole file, as a call on a path.
struct Writer {
  const char* what;
  std::function<unsigned(const std::string&)> write;
};

// A long tuple, so every writer writes more than a few bytes.
VTuple LongTuple() {
  std::vector<Vlong> values(4096);
  for (size_t k = 0; k < values.size(); ++k) values[k] = static_cast<Vlong>(k * 7919);
  return VTuple(values.data(), static_cast<Vlong>(values.size()));
}

class Writers : public Folder {
 protected:
  void SetUp() override {
    Folder::SetUp();
    // Pixels that do not compress, so the PNG file is large too.
    std::mt19937 noise(7);
    image_ = iconic_test::MakeImage<uint8_t>("byte", 64, 64, [&](int, int) { return static_cast<uint8_t>(noise()); });
    CreateDict(&dict_);
    CreateMessage(&message_);
    SetDictTuple(dict_, VTuple("values"), LongTuple());
    SetMessageTuple(message_, VTuple("values"), LongTuple());
    Put(Path("source"), std::string(100000, 'x'));
  }
  void TearDown() override {
    ClearHandle(Mixed({CH(H(dict_)), CH(H(message_))}));
    Folder::TearDown();
  }
  std::vector<Writer> All() {
    return {
        {"write_object", [&](const std::string& p) { return write_object(image_, VTuple(p.c_str())); }},
        {"write_image png",
         [&](const std::string& p) { return write_image(image_, VTuple("png"), VTuple(Vlong(0)), VTuple(p.c_str())); }},
        {"write_image vimg",
         [&](const std::string& p) { return write_image(image_, VTuple("vimg"), VTuple(Vlong(0)), VTuple(p.c_str())); }},
        {"write_tuple", [&](const std::string& p) { return write_tuple(LongTuple(), VTuple(p.c_str())); }},
        {"write_dict", [&](const std::string& p) { return write_dict(dict_, VTuple(p.c_str()), kNone, kNone); }},
        {"write_message",
         [&](const std::string& p) { return write_message(message_, VTuple(p.c_str()), kNone, kNone); }},
        {"copy_file", [&](const std::string& p) { return copy_file(VTuple(Path("source").c_str()), VTuple(p.c_str())); }},
    };
  }
  VObject image_;
  VTuple dict_, message_;
};

// Files may grow to `bytes` only while it lives; a write past it fails (EFBIG) instead of
// ending the process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  void (*old_handler_)(int) = nullptr;
};

TEST_F(Writers, AFailedWriteLeavesTheFileAsItWas) {
  for (const Writer& w : All()) {
    const std::string target = Path("target");
    Put(target, "precious");
    chmod(target.c_str(), 0640);
    unsigned code;
    {
      FileSizeLimit limit(512);
      code = w.write(target);
    }
    EXPECT_EQ(code, kErrFileIO) << w.what;
    EXPECT_NE(LastErrorText().find("target"), std::string::npos) << w.what << ": " << LastErrorText();
    EXPECT_EQ(Content(target), "precious") << w.what;
    EXPECT_EQ(Names(), (std::vector<std::string>{"source", "target"})) << w.what << ": no temporary file stays";

    // Once it can be written, the file is replaced whole and keeps its permissions.
    ASSERT_EQ(w.write(target), kOk) << w.what;
    EXPECT_GT(Content(target).size(), 512u) << w.what;
    EXPECT_EQ(fs::status(target).permissions(), w.what == std::string("copy_file")
                                                    ? fs::status(Path("source")).permissions()
                                                    : fs::perms(0640))
        << w.what;
    EXPECT_EQ(Names(), (std::vector<std::string>{"source", "target"})) << w.what;
    fs::remove(target);
  }
}

TEST_F(Writers, ALinkStaysALink) {
  const std::string file = Path("file"), link = Path("link");
  Put(file, "old");
  fs::create_symlink(file, link);
  for (const Writer& w : All()) {
    ASSERT_EQ(w.write(link), kOk) << w.what;
    EXPECT_TRUE(fs::is_symlink(link)) << w.what;
    EXPECT_GT(Content(file).size(), 512u) << w.what;
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"file", "link", "source"}));
}

TEST_F(Writers, AFullDeviceIsNeverRemoved) {
  // A writer that removed its target on failure would delete the device node. Where the test may
  // make device nodes (as root, who may also delete /dev/full), it uses a node of its own that
  // stands for the same device, so such a writer destroys nothing of the system's.
  std::string device = "/dev/full";
  struct stat before {};
  ASSERT_EQ(stat(device.c_str(), &before), 0);
  ASSERT_TRUE(S_ISCHR(before.st_mode));
  if (mknod(Path("full").c_str(), S_IFCHR | 0666, before.st_rdev) == 0) device = Path("full");
  for (const Writer& w : All()) {
    EXPECT_EQ(w.write(device), kErrFileIO) << w.what;
    struct stat after {};
    ASSERT_EQ(stat(device.c_str(), &after), 0) << w.what << " removed the device " << device;
    EXPECT_TRUE(S_ISCHR(after.st_mode) && after.st_rdev == before.st_rdev) << w.what;
  }
}

TEST_F(Writers, APipeIsWrittenInPlace) {
  const std::string fifo = Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::vector<std::string> written;
  for (const Writer& w : All()) {
    std::string got;
    std::thread reader([&] { got = Content(fifo); });
    const unsigned code = w.write(fifo);
    reader.join();
    EXPECT_EQ(code, kOk) << w.what;
    EXPECT_GT(got.size(), 512u) << w.what;
    struct stat st {};
    ASSERT_EQ(stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << w.what;
    // What went through the pipe is the same as what a file receives.
    ASSERT_EQ(w.write(Path("file")), kOk);
    EXPECT_EQ(got, Content(Path("file"))) << w.what;
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"fifo", "file", "source"}));
}

TEST_F(Folder, ReadingAnEndlessSourceStops) {
  const std::function<unsigned(const VTuple&, VTuple*, VTuple*)> reads[] = {fread_line, fread_string};
  for (const auto& read : reads) {
    VTuple file, text, eof;
    OpenFile(VTuple("/dev/zero"), VTuple("input"), &file);
    EXPECT_EQ(read(file, &text, &eof), kErrFileIO);
    EXPECT_NE(LastErrorText().find("longer than 16777216 bytes"), std::string::npos) << LastErrorText();
    CloseFile(file);
  }
  // An endless run of white space before a word stops too.
  Put(Path("blanks"), std::string((16 << 20) + 2, ' '));
  VTuple file, text, eof;
  OpenFile(VTuple(Path("blanks").c_str()), VTuple("input"), &file);
  EXPECT_EQ(fread_string(file, &text, &eof), kErrFileIO);
  CloseFile(file);
}

TEST_F(Folder, CopyingAnEndlessSourceIsRefused) {
  EXPECT_EQ(copy_file(VTuple("/dev/zero"), VTuple(Path("copy").c_str())), kErrFileIO);
  EXPECT_NE(LastErrorText().find("not a regular file"), std::string::npos) << LastErrorText();
  EXPECT_TRUE(Names().empty());
}

TEST_F(Folder, ALineWithAZeroByteIsRefusedAndKept) {
  Put(Path("zero"), std::string("ab\0cd\nnext\n", 11));
  VTuple file, text, eof;
  OpenFile(VTuple(Path("zero").c_str()), VTuple("input"), &file);
  EXPECT_EQ(fread_line(file, &text, &eof), kErrFileIO);
  EXPECT_NE(LastErrorText().find("zero byte"), std::string::npos) << LastErrorText();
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
  ListFiles(VTuple(dir_.c_str()), tools_test::Strings({"files", "directories", "recursive", "follow_links"}), &names);
  const std::string d = dir_.generic_string();
  EXPECT_EQ(Show(names), "[\"" + d + "/f\", \"" + d + "/here/\", \"" + d + "/sub/\", \"" + d + "/sub/g\", \"" + d +
                             "/sub/up/\"]");
}

}  // namespace
