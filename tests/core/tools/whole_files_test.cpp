// Every operator that writes or reads a whole file, over one table of writers and one of readers,
// against what a careless or hostile caller meets: write-protected files and files of another
// user (an unprivileged child when the suite runs as root, as CI does), links, long names, a file
// size limit that stops a write part way, devices, pipes without a writer, sparse files whose
// header announces 64 GiB and directories. Also a close that ends a read waiting on a pipe, and a
// listing that meets a folder it cannot read. Every test leaves the core's counters as it found
// them (checked by the test main).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/child_process.h"
#include "error_codes.h"
#include "fs_calls.h"
#include "whole_file_writers.h"
#include "support/little_endian.h"

using veskar_test::PutLittleEndian;

using namespace VeskarLib;
using namespace verr;
using tools_test::Folder;
using tools_test::g_fs_calls;
using tools_test::g_fs_mu;
using tools_test::g_fs_recording;
using tools_test::FsCall;
using tools_test::Has;
using tools_test::kNone;
using tools_test::LimitFileSize;
using tools_test::LongTuple;
using tools_test::StatOf;
using tools_test::Writer;
using tools_test::Writers;
using veskar_test::InChild;
using veskar_test::kCallers;
using veskar_test::Caller;
using veskar_test::kNobody;
namespace fs = std::filesystem;

namespace {

TEST_F(Writers, AWriteThatFailsPartWayKeepsTheOldFileAndAReplacedFileKeepsModeAndOwner) {
  for (const Writer& w : All()) {
    const std::string target = Path("target");
    Put(target, "precious");
    chmod(target.c_str(), 0600);
    // The limit holds in a child only, so nothing else of the suite meets it.
    const int child = InChild(false, [&] {
      LimitFileSize(512);
      const unsigned code = w.write(target);
      if (code != kErrFileIO) return 1;
      return Has(veskar_test::LastErrorDetail(), "target") ? 0 : 2;
    });
    EXPECT_EQ(child, 0) << w.what << ": 1 another code than 9063, 2 a text without the path";
    EXPECT_EQ(Content(target), "precious") << w.what;
    EXPECT_EQ(Names(), (std::vector<std::string>{"source", "target"})) << w.what << ": no temporary file stays";

    // Once it can be written, the file is replaced whole and keeps its mode (copy_file too, as cp
    // leaves it) and, where the process may give it (as root), its owner.
    const bool root = geteuid() == 0;
    if (root) {
      ASSERT_EQ(chown(target.c_str(), kNobody, kNobody), 0);
    }
    ASSERT_EQ(w.write(target), kOk) << w.what << ": " << veskar_test::LastErrorDetail();
    EXPECT_GT(Content(target).size(), 512u) << w.what;
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << w.what;
    if (root) {
      EXPECT_EQ(st.st_uid, kNobody) << w.what;
      EXPECT_EQ(st.st_gid, kNobody) << w.what;
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"source", "target"})) << w.what;
    fs::remove(target);
  }
}

TEST_F(Writers, TheUmaskStaysAsItIsWhileWritersRunOnOtherThreads) {
  const mode_t old = umask(022);
  std::atomic<bool> stop{false};
  std::thread writers([&] {
    const std::vector<Writer> all = All();
    for (int round = 0; round < 3; ++round)
      for (size_t k = 0; k < all.size(); ++k) all[k].write(Path("w" + std::to_string(k)));
    stop = true;
  });
  // Files this thread makes while the writers run get exactly the mode the umask gives.
  int made = 0, wrong = 0;
  while (!stop || made < 200) {
    const std::string p = Path("own" + std::to_string(made % 50));
    unlink(p.c_str());
    const int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0) {
      ADD_FAILURE() << "cannot make " << p;
      break;
    }
    struct stat st {};
    fstat(fd, &st);
    close(fd);
    wrong += (st.st_mode & 0777) != 0644;
    ++made;
  }
  writers.join();
  EXPECT_EQ(umask(old), 022u);
  EXPECT_EQ(wrong, 0) << "of " << made << " files";
  // New files of the writers get the umask's mode too (copy_file: the source's).
  for (const std::string& name : Names())
    if (name[0] == 'w') {
      EXPECT_EQ(fs::status(Path(name)).permissions(), fs::perms(0644)) << name;
    }
}

TEST_F(Writers, ALinkStaysALinkAlsoWhenItNamesNothingYet) {
  const std::string file = Path("file"), link = Path("link"), dangling = Path("dangling");
  Put(file, "old");
  fs::create_symlink(file, link);
  fs::create_symlink("later", dangling);  // relative: the file "later" in the same folder
  for (const Writer& w : All()) {
    ASSERT_EQ(w.write(link), kOk) << w.what;
    EXPECT_TRUE(fs::is_symlink(link)) << w.what;
    EXPECT_GT(Content(file).size(), 512u) << w.what;
    ASSERT_EQ(w.write(dangling), kOk) << w.what << ": " << veskar_test::LastErrorDetail();
    EXPECT_TRUE(fs::is_symlink(dangling)) << w.what;
    EXPECT_EQ(Content(Path("later")), Content(file)) << w.what;
    fs::remove(Path("later"));
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"dangling", "file", "link", "source"}));
}

TEST_F(Writers, ANameOf250BytesIsWritten) {
  const std::string name(250, 'n');
  for (const Writer& w : All()) {
    ASSERT_EQ(w.write(Path(name)), kOk) << w.what << ": " << veskar_test::LastErrorDetail();
    EXPECT_EQ(Names(), (std::vector<std::string>{name, "source"})) << w.what;
    fs::remove(Path(name));
  }
}

// Replacing a file by renaming another over it needs only the right to write the folder; the
// writers take no more than opening the file for writing would give.
TEST_F(Writers, AFileTheCallerCouldNotOpenForWritingIsRefused) {
  const bool root = geteuid() == 0;
  ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);  // a folder everybody may write
  struct Target {
    const char* what;
    std::string path;
    uid_t owner;
    mode_t mode;
  };
  std::vector<Target> targets = {{"the caller's own write-protected file", Path("protected"),
                                  root ? kNobody : geteuid(), 0444}};
  if (root) targets.push_back({"root's file in a folder everybody may write", Path("roots"), 0, 0644});
  for (const Target& t : targets) {
    Put(t.path, "precious");
    ASSERT_EQ(chown(t.path.c_str(), t.owner, t.owner), 0);
    ASSERT_EQ(chmod(t.path.c_str(), t.mode), 0);
  }
  const std::vector<std::string> before = Names();
  for (const Writer& w : All())
    for (const Target& t : targets) {
      const int child = InChild(true, [&] {
        const unsigned code = w.write(t.path);
        if (code != kErrFileIO) return 1;
        return Has(veskar_test::LastErrorDetail(), "Permission denied") ? 0 : 2;
      });
      EXPECT_EQ(child, 0) << w.what << " on " << t.what << ": 1 another code than 9063, 2 another reason";
      struct stat st {};
      ASSERT_EQ(stat(t.path.c_str(), &st), 0);
      EXPECT_EQ(Content(t.path), "precious") << w.what << " on " << t.what;
      EXPECT_EQ(st.st_uid, t.owner) << w.what << " on " << t.what;
      EXPECT_EQ(Names(), before) << w.what << ": no temporary file stays";
    }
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

// ---- readers ----

// One operator that reads a whole file; it clears what it read. `pipes`: whether it is given a
// pipe (a read of a file that open_file opened waits for the pipe's writer, until a close ends it).
// `whole`: whether it takes what it reads into memory (copy_file copies a file of any size,
// 64 KiB at a time).
struct Reader {
  const char* what;
  std::function<unsigned(const std::string&)> read;
  bool pipes = true;
  bool whole = true;
};

unsigned Cleared(unsigned code, const VTuple& handles) {
  if (code == kOk) ClearHandle(handles);
  return code;
}

std::vector<Reader> AllReaders(const std::string& copy_to) {
  auto file = [](const std::string& p) { return VTuple(p.c_str()); };
  return {
      {"read_object", [=](const std::string& p) { VObject o; return read_object(&o, file(p)); }},
      {"read_image", [=](const std::string& p) { VObject o; return read_image(&o, file(p)); }},
      {"read_tuple", [=](const std::string& p) { VTuple t; return read_tuple(file(p), &t); }},
      {"read_dict", [=](const std::string& p) { VTuple h; return Cleared(read_dict(file(p), kNone, kNone, &h), h); }},
      {"read_message",
       [=](const std::string& p) { VTuple h; return Cleared(read_message(file(p), kNone, kNone, &h), h); }},
      {"read_bar_code_model (a tool record)",
       [=](const std::string& p) { VTuple h; return Cleared(read_bar_code_model(file(p), &h), h); }},
      {"read_matrix",
       [=](const std::string& p) {
         VTuple m;
         const unsigned code = read_matrix(file(p), &m);
         if (code == kOk) ClearMatrix(m);
         return code;
       }},
      {"read_object_model_3d",
       [=](const std::string& p) {
         VTuple m, status;
         return Cleared(read_object_model_3d(file(p), VTuple("m"), kNone, kNone, &m, &status), m);
       }},
      {"copy_file (its source)", [=](const std::string& p) { return copy_file(file(p), file(copy_to)); }, true,
       false},
      {"fread_serialized_item",
       [=](const std::string& p) {
         VTuple f, item;
         unsigned code = open_file(file(p), VTuple("input_binary"), &f);
         if (code != kOk) return code;
         code = Cleared(fread_serialized_item(f, &item), item);
         CloseFile(f);
         return code;
       },
       false},
  };
}

long PeakKilobytes() {
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  return use.ru_maxrss;
}

TEST_F(Folder, EveryReaderRefusesWhatIsNotARegularFileOrLargerThanItsLimitAtOnce) {
  // A sparse file of 64 GiB whose item header announces all of it.
  const std::string sparse = Path("sparse");
  {
    VTuple dict;
    CreateDict(&dict);
    ASSERT_EQ(write_dict(dict, VTuple(sparse.c_str()), kNone, kNone), kOk);
    ClearHandle(dict);
    const unsigned long long size = 64ull << 30;
    const int fd = open(sparse.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    unsigned char announced[8];
    PutLittleEndian(announced, (size - 16));
    ASSERT_EQ(pwrite(fd, announced, 8, 8), 8);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
    close(fd);
  }
  const std::string fifo = Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(Path("folder"));
  const struct {
    const char* what;
    std::string path;
  } sources[] = {{"a sparse file announcing 64 GiB", sparse},
                 {"a pipe without a writer", fifo},
                 {"/dev/zero", "/dev/zero"},
                 {"a directory", Path("folder")}};
  const long peak_before = PeakKilobytes();
  for (const Reader& r : AllReaders(Path("copy")))
    for (const auto& s : sources) {
      if ((!r.pipes && s.path == fifo) || (!r.whole && s.path == sparse)) continue;
      auto answer = std::async(std::launch::async, [&] {
        const unsigned code = r.read(s.path);
        return std::make_pair(code, veskar_test::LastErrorDetail());
      });
      if (answer.wait_for(std::chrono::seconds(1)) != std::future_status::ready) {
        ADD_FAILURE() << r.what << " waits on " << s.what;
        // Lets a reader that waits for the pipe's writer go on.
        const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        answer.wait();
        if (fd >= 0) close(fd);
        continue;
      }
      const auto got = answer.get();
      EXPECT_NE(got.first, kOk) << r.what << " on " << s.what;
      EXPECT_TRUE(Has(got.second, s.path)) << r.what << " on " << s.what << ": " << got.second;
    }
  // Nothing the sparse file announces was allocated (with room for the sanitizers' own growth).
  EXPECT_LT(PeakKilobytes() - peak_before, 256 * 1024);
  EXPECT_FALSE(fs::exists(Path("copy")));
}

// ---- files opened by open_file ----

// A read waiting on a pipe that nobody writes holds no close: the close returns at once and the
// read ends with "Invalid handle".
TEST_F(Folder, ACloseFromAnotherThreadEndsAReadThatWaits) {
  const std::string fifo = Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::function<void(const VTuple&)> closes[] = {[](const VTuple& f) { CloseFile(f); },
                                                       [](const VTuple&) { CloseAllFiles(); }};
  for (const auto& close_it : closes) {
    // Held open for writing (and never written), so open_file does not wait and the read does.
    const int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    VTuple file;
    OpenFile(VTuple(fifo.c_str()), VTuple("input"), &file);
    auto read = std::async(std::launch::async, [&] {
      VTuple line, eof;
      const unsigned code = fread_line(file, &line, &eof);
      return std::make_pair(code, veskar_test::LastErrorDetail());
    });
    EXPECT_EQ(read.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout) << "the read waits";
    auto closed = std::async(std::launch::async, [&] { close_it(file); });
    const bool close_returned = closed.wait_for(std::chrono::seconds(1)) == std::future_status::ready;
    const bool read_ended = read.wait_for(std::chrono::seconds(1)) == std::future_status::ready;
    EXPECT_TRUE(close_returned);
    EXPECT_TRUE(read_ended);
    if (!close_returned || !read_ended) {
      // Lets a read that the close did not end go on, so the test ends.
      EXPECT_EQ(write(writer, "line\n", 5), 5);
    }
    const auto got = read.get();
    closed.get();
    close(writer);
    EXPECT_EQ(got.first, kErrHandle) << got.second;
    EXPECT_TRUE(Has(got.second, "closed")) << got.second;
    VTuple line, eof;
    EXPECT_EQ(fread_line(file, &line, &eof), kErrHandle) << "the handle stays closed";
  }
}

// ---- the file system ----

TEST_F(Folder, AListingReportsAFolderItCannotRead) {
  fs::create_directories(dir_ / "open");
  fs::create_directories(dir_ / "shut" / "inner");
  Put(Path("f"), "x");
  Put(Path("open/g"), "y");
  Put(Path("shut/h"), "z");
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  ASSERT_EQ(chmod(Path("shut").c_str(), 0), 0);  // nobody but root may read it
  const int child = InChild(true, [&] {
    VTuple names;
    const unsigned code = list_files(VTuple(dir_.c_str()), tools_test::TupleOfStrings({"files", "recursive"}), &names);
    if (code != kErrFileIO) return 1;
    if (!Has(veskar_test::LastErrorDetail(), Path("shut")) || !Has(veskar_test::LastErrorDetail(), "Permission denied")) return 2;
    // A listing that does not enter the folder does not need to read it.
    if (list_files(VTuple(dir_.c_str()), VTuple("directories"), &names) != kOk || names.Length() != 2) return 3;
    return 0;
  });
  EXPECT_EQ(child, 0) << "1 the listing did not fail with 9063, 2 its text names another folder or reason, "
                         "3 a listing without recursion failed";
}

// ---- modes, syncs, killed writes and full file systems ----

// A new copy gets the source's mode less the umask and never a set-id bit; a replaced one keeps
// the mode of the file it replaces (here 0644), as cp leaves it and as the copy in place does.
TEST_F(Writers, ACopyGetsTheSourcesModeLessTheUmaskAndNeverASetIdBit) {
  ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
  const mode_t modes[] = {04755, 02755, 06777, 0666, 0600, 01777};
  for (const Caller& who : kCallers)
    for (const mode_t mode : modes)
      for (const bool replace : {false, true}) {
        const std::string from = Path("from"), to = Path("to");
        // Made by the caller itself, who may then give its own file any mode.
        const int child = InChild(who.unprivileged, [&] {
          umask(022);
          Put(from, "bytes");
          if (replace) Put(to, "old");
          if (chmod(from.c_str(), mode) != 0) return 1;
          if (copy_file(VTuple(from.c_str()), VTuple(to.c_str())) != kOk) return 2;
          struct stat st {};
          if (stat(to.c_str(), &st) != 0) return 3;
          return (st.st_mode & 07777) == (replace ? 0644 : mode & 0755) ? 0 : 4;
        });
        EXPECT_EQ(child, 0) << who.what << ", source " << std::oct << mode << (replace ? ", replaced" : ", new")
                            << ": 2 the copy failed, 4 the copy's mode is " << (StatOf(to).st_mode & 07777);
        fs::remove(from);
        fs::remove(to);
      }
}

// Every file a writer renames into place was synced before, and a file written in place after
// its bytes went in.
TEST_F(Writers, AFileIsSyncedBeforeItIsRenamedIntoPlace) {
  struct Road {
    const char* what;
    std::function<void(const std::string&)> prepare;
    bool in_place;
  };
  const Road roads[] = {
      {"a new file", [](const std::string&) {}, false},
      {"a replaced file", [](const std::string& p) { Put(p, "old"); }, false},
      {"a file with two names (in place)",
       [this](const std::string& p) {
         Put(p, "old");
         fs::create_hard_link(p, Path("other"));
       },
       true},
  };
  for (const Road& road : roads)
    for (const Writer& w : All()) {
      const std::string target = Path("target");
      road.prepare(target);
      {
        std::lock_guard<std::mutex> lock(g_fs_mu);
        g_fs_calls.clear();
      }
      g_fs_recording = true;
      const unsigned code = w.write(target);
      g_fs_recording = false;
      ASSERT_EQ(code, kOk) << w.what << ": " << veskar_test::LastErrorDetail();
      const struct stat st = StatOf(target);
      std::vector<FsCall> calls;
      {
        std::lock_guard<std::mutex> lock(g_fs_mu);
        calls = g_fs_calls;
      }
      auto of_file = [&](const FsCall& c) { return c.dev == st.st_dev && c.ino == st.st_ino; };
      const auto synced = std::find_if(calls.begin(), calls.end(), [&](const FsCall& c) {
        return c.kind == FsCall::kSync && of_file(c);
      });
      const auto renamed = std::find_if(calls.begin(), calls.end(), [&](const FsCall& c) {
        return c.kind == FsCall::kRename && of_file(c);
      });
      EXPECT_NE(synced, calls.end()) << road.what << ", " << w.what << ": the file was never synced";
      if (road.in_place) {
        EXPECT_EQ(renamed, calls.end()) << road.what << ", " << w.what << ": renamed, not written in place";
      } else {
        ASSERT_NE(renamed, calls.end()) << road.what << ", " << w.what << ": not renamed into place";
        EXPECT_LT(synced, renamed) << road.what << ", " << w.what << ": renamed before it was synced";
      }
      fs::remove(target);
      fs::remove(Path("other"));
    }
}

// Writes of one target on several threads take a temporary file each, so the target always holds
// one whole write, and no temporary file stays.
TEST_F(Writers, WritesOfOneTargetOnSeveralThreadsEachLeaveAWholeFile) {
  const std::string target = Path("target");
  ASSERT_EQ(write_tuple(LongTuple(), VTuple(target.c_str())), kOk);
  std::atomic<int> failed_writes{0}, failed_reads{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 30; ++round) {
        std::vector<Vlong> values(1000 + 100 * t, t);
        if (write_tuple(VTuple(values.data(), static_cast<Vlong>(values.size())), VTuple(target.c_str())) != kOk) {
          ++failed_writes;
          ADD_FAILURE() << veskar_test::LastErrorDetail();
        }
        VTuple back;
        if (read_tuple(VTuple(target.c_str()), &back) != kOk) {
          ++failed_reads;
          continue;
        }
        // One write's values, whole.
        const std::vector<tools_test::Val> got = tools_test::ValsOf(back);
        failed_reads += got.empty() || got.size() != static_cast<size_t>(1000 + 100 * got[0].l);
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failed_writes, 0);
  EXPECT_EQ(failed_reads, 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"source", "target"}));
}

// In place (a file with other names, another user's file the caller may write), a write on a file
// system without room for the new bytes fails before any old byte changes, and leaves the old
// file's length, also where the file system cannot reserve room (then each block the old file
// lacks takes a zero byte first). The file system is a small tmpfs, mounted in a child's own mount
// namespace (as root: CI runs as root) and filled so that the temporary file still fits and the new
// bytes in the old file do not.
TEST_F(Writers, AFullFileSystemFailsAWriteInPlaceBeforeAnyOldByteChanges) {
  if (geteuid() != 0) GTEST_SKIP() << "mounts a small file system: run as root, as CI does";
  const std::vector<Writer> all = All();
  std::vector<off_t> sizes;
  for (const Writer& w : all) {
    ASSERT_EQ(w.write(Path("measure")), kOk) << w.what;
    sizes.push_back(StatOf(Path("measure")).st_size);
    fs::remove(Path("measure"));
  }
  const std::string small = Path("small");
  fs::create_directory(small);
  struct Road {
    const char* what;
    bool unprivileged;  // writes another user's file (root's, which the caller may write)
  };
  const Road roads[] = {{"a file with two names", false}, {"another user's file the caller may write", true}};
  const int child = InChild(false, [&] {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", small.c_str(), "tmpfs", 0, "size=4m,mode=0777") != 0)
      return 99;
    const long page = sysconf(_SC_PAGESIZE);
    for (const bool reserves : {true, false})
      for (size_t k = 0; k < all.size(); ++k)
        for (size_t r = 0; r < 2; ++r) {
          tools_test::g_no_fallocate = !reserves;
          const std::string at = std::string(all[k].what) + " on " + roads[r].what + (reserves ? "" : ", no fallocate");
          const std::string target = small + "/target", other = small + "/other", filler = small + "/filler";
          Put(target, "precious");
          chmod(target.c_str(), 0666);
          if (r == 0) link(target.c_str(), other.c_str());
          // Room for the temporary file and less than another copy of the new bytes.
          const long pages = static_cast<long>((sizes[k] + page - 1) / page);
          if (pages < 2) return 98;
          struct statvfs vfs {};
          statvfs(small.c_str(), &vfs);
          const long long keep = (2 * pages - 2) * page;
          const long long fill = static_cast<long long>(vfs.f_bavail) * static_cast<long long>(vfs.f_bsize) - keep;
          Put(filler, std::string(static_cast<size_t>(fill), 'f'));
          const int code = InChild(roads[r].unprivileged, [&] { return all[k].write(target) == kErrFileIO ? 0 : 1; });
          const bool kept = Content(target) == "precious" && (r != 0 || Content(other) == "precious");
          size_t names = 0;
          for (const auto& e : fs::directory_iterator(small)) names += e.path() != filler;
          fs::remove(target);
          fs::remove(other);
          fs::remove(filler);
          const int failed = code != 0 ? 1 : !kept ? 2 : names != (r == 0 ? 2u : 1u) ? 3 : 0;
          if (failed) std::fprintf(stderr, "%s\n", at.c_str());
          if (failed) return failed;
        }
    return 0;
  });
  if (child == 99) GTEST_SKIP() << "a tmpfs cannot be mounted here";
  EXPECT_EQ(child, 0) << "(the case on stderr) 1 not refused with 9063, 2 the old bytes or length changed, "
                      << "3 a temporary file stays";
}

// A path is resolved by the system, not by reading its links: a link of /proc to a file removed
// while open, or to a pipe, writes that file or pipe. So the system's protection of links planted
// in sticky folders everybody may write holds too (next test).
TEST_F(Writers, ThePathIsTheOneTheSystemOpens) {
  for (const Writer& w : All()) {
    // Written (in place) to the expected bytes, and to a removed file.
    ASSERT_EQ(w.write(Path("expected")), kOk) << w.what;
    const std::string expected = Content(Path("expected"));
    fs::remove(Path("expected"));
    const int gone = open(Path("gone").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(gone, 0);
    ASSERT_EQ(unlink(Path("gone").c_str()), 0);
    ASSERT_EQ(w.write("/proc/self/fd/" + std::to_string(gone)), kOk) << w.what << ": " << veskar_test::LastErrorDetail();
    std::string got(expected.size() + 1, '\0');
    EXPECT_EQ(pread(gone, &got[0], got.size(), 0), static_cast<ssize_t>(expected.size())) << w.what;
    got.resize(expected.size());
    EXPECT_TRUE(got == expected) << w.what << ": the removed file holds other bytes";
    close(gone);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::string piped;
    std::thread reader([&] {
      char buf[65536];
      for (ssize_t n; (n = read(ends[0], buf, sizeof buf)) > 0;) piped.append(buf, static_cast<size_t>(n));
    });
    const unsigned code = w.write("/proc/self/fd/" + std::to_string(ends[1]));
    close(ends[1]);
    reader.join();
    close(ends[0]);
    EXPECT_EQ(code, kOk) << w.what << ": " << veskar_test::LastErrorDetail();
    EXPECT_TRUE(piped == expected) << w.what << ": the pipe got " << piped.size() << " bytes";
    EXPECT_EQ(Names(), (std::vector<std::string>{"source"})) << w.what;
  }
}

TEST_F(Writers, ALinkPlantedInAStickyFolderByAnotherUserIsNotFollowed) {
  std::ifstream sysctl("/proc/sys/fs/protected_symlinks");
  int protected_links = 0;
  if (!(sysctl >> protected_links) || protected_links != 1 || geteuid() != 0)
    GTEST_SKIP() << "the system does not protect links in sticky folders here (fs.protected_symlinks), or not root";
  ASSERT_EQ(chmod(dir_.c_str(), 01777), 0);
  const std::string victim = Path("victim"), planted = Path("report");
  Put(victim, "system file");
  ASSERT_EQ(InChild(true, [&] { return symlink(victim.c_str(), planted.c_str()) == 0 ? 0 : 1; }), 0);
  for (const Writer& w : All()) {
    EXPECT_EQ(w.write(planted), kErrFileIO) << w.what;
    EXPECT_TRUE(Has(veskar_test::LastErrorDetail(), "Permission denied")) << w.what << ": " << veskar_test::LastErrorDetail();
    EXPECT_EQ(Content(victim), "system file") << w.what;
  }
}

TEST_F(Writers, ACopyOfASparseFileKeepsItsHoles) {
  const std::string sparse = Path("sparse"), copy = Path("copy");
  const off_t size = off_t(256) << 20, middle = size / 2;
  PutSparse(sparse, size);
  if (HasFatalFailure()) return;
  ASSERT_EQ(copy_file(VTuple(sparse.c_str()), VTuple(copy.c_str())), kOk) << veskar_test::LastErrorDetail();
  const struct stat st = StatOf(copy);
  EXPECT_EQ(st.st_size, size);
  EXPECT_LT(static_cast<long long>(st.st_blocks) * 512, 1 << 20) << "the holes were written out";
  const int fd = open(copy.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  char head[5] = {}, mid[8] = {}, last = 'x';
  EXPECT_EQ(pread(fd, head, 4, 0), 4);
  EXPECT_EQ(pread(fd, mid, 7, middle - 1), 7);
  EXPECT_EQ(pread(fd, &last, 1, size - 1), 1);
  close(fd);
  EXPECT_STREQ(head, "head");
  EXPECT_EQ(std::string(mid, 7), std::string("\0middle", 7));
  EXPECT_EQ(last, '\0');
}

// ---- open_file, its closes, the readers' limit and listings ----

// open_file never waits for a pipe's other end: for input it answers at once and its reads wait
// (a close can end them, see above); for output a pipe that no process reads is refused at once.
TEST_F(Folder, OpenFileOnAPipeAnswersAtOnce) {
  const std::string fifo = Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    const char* type;
    unsigned code;
  } cases[] = {{"input", kOk}, {"input_binary", kOk}, {"output", kErrFileIO}, {"output_binary", kErrFileIO},
               {"append", kErrFileIO}};
  for (const auto& c : cases) {
    auto opened = std::async(std::launch::async, [&] {
      VTuple file;
      const unsigned code = open_file(VTuple(fifo.c_str()), VTuple(c.type), &file);
      return std::make_pair(code, code == kOk ? file : VTuple(veskar_test::LastErrorDetail().c_str()));
    });
    if (opened.wait_for(std::chrono::seconds(1)) != std::future_status::ready) {
      ADD_FAILURE() << c.type << ": open_file waits for the pipe's other end";
      // The other end, so that the open returns and the test ends.
      const int fd = open(fifo.c_str(), (std::string(c.type).find("input") == 0 ? O_WRONLY : O_RDONLY) | O_NONBLOCK);
      const auto got = opened.get();
      if (got.first == kOk) CloseFile(got.second);
      if (fd >= 0) close(fd);
      continue;
    }
    const auto got = opened.get();
    ASSERT_EQ(got.first, c.code) << c.type;
    if (c.code != kOk) {
      const std::string text = tools_test::S(got.second);
      EXPECT_TRUE(Has(text, fifo) && Has(text, "no process reads")) << c.type << ": " << text;
      continue;
    }
    // A writer that comes later is read, and its close is the end of the file.
    std::thread writer([&] {
      const int fd = open(fifo.c_str(), O_WRONLY);
      EXPECT_EQ(write(fd, "line\n", 5), 5);
      close(fd);
    });
    VTuple line, eof;
    EXPECT_EQ(fread_line(got.second, &line, &eof), kOk) << c.type;
    EXPECT_EQ(tools_test::S(line), "line\n") << c.type;
    writer.join();
    EXPECT_EQ(fread_line(got.second, &line, &eof), kOk) << c.type;
    EXPECT_EQ(eof.L(), 1) << c.type;
    CloseFile(got.second);
  }
  // A pipe that a process reads is written.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  VTuple file;
  ASSERT_EQ(open_file(VTuple(fifo.c_str()), VTuple("output"), &file), kOk) << veskar_test::LastErrorDetail();
  EXPECT_EQ(fwrite_string(file, VTuple("bytes")), kOk);
  EXPECT_EQ(close_file(file), kOk);
  char buf[16] = {};
  EXPECT_EQ(read(reader, buf, sizeof buf), 5);
  close(reader);
}

// A close that cannot complete a write (the device is full) reports it, whichever close it is.
TEST_F(Folder, EveryCloseReportsAWriteItCouldNotComplete) {
  const struct {
    const char* what;
    std::function<unsigned(const VTuple&)> close;
  } closes[] = {{"close_file", [](const VTuple& f) { return close_file(f); }},
                {"close_all_files", [](const VTuple&) { return close_all_files(); }}};
  for (const auto& c : closes) {
    VTuple full, fine;
    ASSERT_EQ(open_file(VTuple(Path("fine").c_str()), VTuple("output"), &fine), kOk);
    ASSERT_EQ(open_file(VTuple("/dev/full"), VTuple("output"), &full), kOk);
    ASSERT_EQ(fwrite_string(full, VTuple("lost unless reported")), kOk);  // still in the stream's buffer
    ASSERT_EQ(fwrite_string(fine, VTuple("kept")), kOk);
    EXPECT_EQ(c.close(full), kErrFileIO) << c.what;
    EXPECT_TRUE(Has(veskar_test::LastErrorDetail(), "/dev/full")) << c.what << ": " << veskar_test::LastErrorDetail();
    if (c.close(fine) != kOk) CloseFile(fine);  // close_all_files closed it already
    EXPECT_EQ(Content(Path("fine")), "kept") << c.what;
    VTuple line, eof;
    EXPECT_EQ(fread_line(full, &line, &eof), kErrHandle) << c.what << ": the failing file is closed too";
  }
}

// A close of several files of which two fail reports the first of them, in the order of the handles
// given (close_file) or of the opens (close_all_files), and closes every one.
TEST_F(Folder, ACloseOfSeveralFailingFilesReportsTheFirst) {
  const struct {
    const char* what;
    std::function<unsigned(const VTuple& files)> close;
  } closes[] = {{"close_file", [](const VTuple& files) { return close_file(files); }},
                {"close_all_files", [](const VTuple&) { return close_all_files(); }}};
  ASSERT_EQ(symlink("/dev/full", Path("first").c_str()), 0);
  ASSERT_EQ(symlink("/dev/full", Path("second").c_str()), 0);
  for (const auto& c : closes) {
    VTuple first, second;
    ASSERT_EQ(open_file(VTuple(Path("first").c_str()), VTuple("output"), &first), kOk);
    ASSERT_EQ(open_file(VTuple(Path("second").c_str()), VTuple("output"), &second), kOk);
    ASSERT_EQ(fwrite_string(first, VTuple("lost unless reported")), kOk);  // still in the streams' buffers
    ASSERT_EQ(fwrite_string(second, VTuple("lost unless reported")), kOk);
    EXPECT_EQ(c.close(tools_test::Mixed({tools_test::CH(tools_test::H(first)), tools_test::CH(tools_test::H(second))})),
              kErrFileIO)
        << c.what;
    const std::string detail = veskar_test::LastErrorDetail();
    EXPECT_TRUE(Has(detail, Path("first")) && !Has(detail, Path("second"))) << c.what << ": " << detail;
    EXPECT_EQ(fnew_line(second), kErrHandle) << c.what << ": the later file is closed too";
  }
}

// The readers' one limit (1 GiB, 1073741824 bytes) holds from its very byte on: a file of exactly
// the limit is read (here it then fails on its content), one byte more is refused before it is
// read; a header that announces the limit is taken, one byte more is refused.
TEST_F(Folder, TheReadersLimitHoldsFromItsFirstByteOn) {
  const unsigned long long limit = 1ull << 30;
  auto header = [](unsigned long long announced) {
    VTuple dict, item;
    CreateDict(&dict);
    SerializeHandle(dict, &item);
    ClearHandle(dict);
    VTuple pointer, size;
    GetSerializedItemPtr(item, &pointer, &size);
    std::string bytes(reinterpret_cast<const char*>(static_cast<intptr_t>(pointer.L())), 16);
    ClearSerializedItem(item);
    PutLittleEndian(&bytes[8], announced);
    return bytes;
  };
  for (const unsigned long long size : {limit, limit + 1}) {
    // A sparse item file: its header announces one byte less than follows it.
    const std::string path = Path("item");
    Put(path, header(size - 16 - 1));
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(size)), 0);
    VTuple dict;
    EXPECT_NE(read_dict(VTuple(path.c_str()), kNone, kNone, &dict), kOk) << size;
    const bool refused = Has(veskar_test::LastErrorDetail(), "larger than the core's limit");
    EXPECT_EQ(refused, size > limit) << size << " bytes: " << veskar_test::LastErrorDetail();
  }
  for (const unsigned long long announced : {limit, limit + 1}) {
    // Through a pipe, which has no size: the header alone is checked, then the payload's bytes
    // are read as they come (here none: the writer ends).
    const std::string fifo = Path("fifo" + std::to_string(announced));
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    VTuple file, item;
    ASSERT_EQ(open_file(VTuple(fifo.c_str()), VTuple("input_binary"), &file), kOk);
    std::thread writer([&] {
      const int fd = open(fifo.c_str(), O_WRONLY);
      const std::string bytes = header(announced);
      EXPECT_EQ(write(fd, bytes.data(), bytes.size()), 16);
      close(fd);
    });
    EXPECT_NE(fread_serialized_item(file, &item), kOk) << announced;
    writer.join();
    const bool refused = Has(veskar_test::LastErrorDetail(), "more than the core's limit");
    EXPECT_EQ(refused, announced > limit) << announced << " bytes announced: " << veskar_test::LastErrorDetail();
    CloseFile(file);
  }
}

// Without "follow_links" a link is examined by its own status: a link into a folder the caller may
// not enter is listed as `ls` lists it; following it fails as examining its target does.
TEST_F(Folder, AListingExaminesALinkByItsOwnStatusUnlessItFollowsLinks) {
  fs::create_directories(dir_ / "shut");
  Put(Path("shut/h"), "z");
  Put(Path("f"), "x");
  fs::create_symlink(Path("shut/h"), Path("link"));
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  ASSERT_EQ(chmod(Path("shut").c_str(), 0700), 0);  // only its owner (root, in CI) may enter it
  for (const Caller& who : kCallers) {
    const int child = InChild(who.unprivileged, [&] {
      struct stat st {};
      const bool may_enter = stat(Path("link").c_str(), &st) == 0;
      VTuple names;
      if (list_files(VTuple(dir_.c_str()), VTuple("files"), &names) != kOk) return 1;
      if (names.Length() != 2 || std::string(names[1].S().Text()) != Path("link")) return 2;
      const unsigned followed = list_files(VTuple(dir_.c_str()), tools_test::TupleOfStrings({"files", "follow_links"}), &names);
      if (followed != (may_enter ? kOk : kErrFileIO)) return 3;
      return 0;
    });
    EXPECT_EQ(child, 0) << who.what << ": 1 the listing failed, 2 the link is missing, 3 following the link "
                                       "did not fail as examining it does";
  }
}

}  // namespace
