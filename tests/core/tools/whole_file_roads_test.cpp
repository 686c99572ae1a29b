// The roads of the core's one writer, each over a table: writes to a pipe whose reader leaves
// (open_file's writes and closes, every whole-file writer; as the suite's user and as an
// unprivileged user), whatever stands at a name near the target (planted files, links and hard
// links in a sticky folder), the leftovers of a killed write, a target in a folder the caller may
// not write, sparse copies in place, copies onto their own source, a target changed before the
// rename, a rename that fails and in-place writes shorter than the old file. Both ways of making
// the temporary file are taken: an unnamed one where the file system has it, a named one where it
// has not (fs_calls.h).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "error_codes.h"
#include "fs_calls.h"
#include "whole_file_writers.h"

using namespace VeskarLib;
using namespace verr;
using tools_test::Folder;
using tools_test::Has;
using tools_test::kRoads;
using tools_test::LongTuple;
using tools_test::OnRoad;
using tools_test::Road;
using tools_test::StatOf;
using tools_test::Writer;
using tools_test::Writers;
using veskar_test::Caller;
using veskar_test::InChild;
using veskar_test::kCallers;
using veskar_test::kNobody;
namespace fs = std::filesystem;

namespace {

bool SigpipePending() {
  sigset_t pending;
  sigpending(&pending);
  return sigismember(&pending, SIGPIPE) == 1;
}

bool SigpipeBlocked() {
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  return sigismember(&mask, SIGPIPE) == 1;
}

// The reader of a FIFO: holds it open (so a writer's open neither waits nor fails) with a pipe
// buffer of one page, less than every case writes, and leaves at once (LeaveNow) or as soon as it
// has taken the first byte that comes (LeaveAfterOneByte). Taking that byte makes no room (a pipe's
// page takes new bytes only after its last one), so a writer with more than a page to write is then
// held on a full pipe, or writes again later, without a reader: its next write meets a pipe whose
// reader has gone. The reading thread waits without a time limit for that byte, or for the end of
// the write (the destructor), so no timing decides whether it leaves before the writer opens.
class LeavingReader {
 public:
  explicit LeavingReader(const std::string& fifo)
      : fd_(open(fifo.c_str(), O_RDONLY | O_NONBLOCK)), ended_(eventfd(0, EFD_CLOEXEC)) {
    one_page_ = fd_ >= 0 && fcntl(fd_, F_SETPIPE_SZ, 4096) == 4096;
  }
  ~LeavingReader() {
    const uint64_t one = 1;
    if (ended_ >= 0 && write(ended_, &one, sizeof one) != sizeof one) {
    }
    if (thread_.joinable()) thread_.join();
    LeaveNow();
    if (ended_ >= 0) close(ended_);
  }
  LeavingReader(const LeavingReader&) = delete;
  LeavingReader& operator=(const LeavingReader&) = delete;
  bool ok() const { return one_page_ && ended_ >= 0; }
  void LeaveNow() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  void LeaveAfterOneByte() {
    thread_ = std::thread([this] {
      pollfd p[2] = {{fd_, POLLIN, 0}, {ended_, POLLIN, 0}};
      while (poll(p, 2, -1) < 0 && errno == EINTR) {
      }
      char c;
      if (p[0].revents & POLLIN)
        while (read(fd_, &c, 1) < 0 && errno == EINTR) {
        }
      LeaveNow();
    });
  }

 private:
  int fd_;
  int ended_;  // written when the write has ended: a reader that got no byte leaves then
  bool one_page_ = false;
  std::thread thread_;
};

// What a write answered: its code and the detail text of its failure.
struct Answer {
  unsigned code;
  std::string detail;
};

// One write to a FIFO whose reader leaves.
struct PipeCase {
  const char* what;
  std::function<Answer(const std::string& fifo, LeavingReader& reader)> run;
};

// A file that open_file opened for writing, written after its reader left.
Answer OnOpenFile(const std::string& fifo, LeavingReader& reader, const char* type,
                  const std::function<unsigned(const VTuple&)>& write) {
  VTuple file;
  const unsigned opened = open_file(VTuple(fifo.c_str()), VTuple(type), &file);
  if (opened != kOk) return {opened, veskar_test::LastErrorDetail()};
  reader.LeaveNow();
  const Answer answer{write(file), veskar_test::LastErrorDetail()};
  close_file(file);  // when the write did not close it
  return answer;
}

class Pipes : public Writers {
 protected:
  std::vector<PipeCase> Cases() {
    std::vector<PipeCase> cases = {
        {"fwrite_string of more than the stream holds",
         [](const std::string& fifo, LeavingReader& reader) {
           return OnOpenFile(fifo, reader, "output", [](const VTuple& f) {
             return fwrite_string(f, VTuple(std::string(100000, 'x').c_str()));
           });
         }},
        {"fnew_line",
         [](const std::string& fifo, LeavingReader& reader) {
           return OnOpenFile(fifo, reader, "output", [](const VTuple& f) {
             const unsigned code = fwrite_string(f, VTuple("line"));
             return code != kOk ? code : fnew_line(f);
           });
         }},
        {"close_file",
         [](const std::string& fifo, LeavingReader& reader) {
           return OnOpenFile(fifo, reader, "append", [](const VTuple& f) {
             const unsigned code = fwrite_string(f, VTuple("kept in the stream"));
             return code != kOk ? code : close_file(f);
           });
         }},
        {"close_all_files",
         [](const std::string& fifo, LeavingReader& reader) {
           return OnOpenFile(fifo, reader, "output", [](const VTuple& f) {
             const unsigned code = fwrite_string(f, VTuple("kept in the stream"));
             return code != kOk ? code : close_all_files();
           });
         }},
        {"fwrite_serialized_item",
         [](const std::string& fifo, LeavingReader& reader) {
           return OnOpenFile(fifo, reader, "output_binary", [](const VTuple& f) {
             VTuple item;
             SerializeTuple(LongTuple(), &item);
             const unsigned code = fwrite_serialized_item(f, item);
             ClearSerializedItem(item);
             return code;
           });
         }},
    };
    for (const Writer& w : All())
      cases.push_back({w.what, [w](const std::string& fifo, LeavingReader& reader) {
                         reader.LeaveAfterOneByte();
                         const unsigned code = w.write(fifo);
                         return Answer{code, veskar_test::LastErrorDetail()};
                       }});
    return cases;
  }
};

// The caller's own SIGPIPE, blocked and pending before a write: none, one pending on the writing
// thread (raise), or one pending on the process (kill), which the system keeps apart.
struct OwnSigpipe {
  const char* what;
  std::function<void()> send;  // null: none
};
const OwnSigpipe kOwnSigpipes[] = {{"", nullptr},
                                   {", a SIGPIPE of its own pending on its thread", [] { raise(SIGPIPE); }},
                                   {", a SIGPIPE of its own pending on the process", [] { kill(getpid(), SIGPIPE); }}};

std::atomic<int> g_sigpipes_handled{0};
void CountSigpipe(int) { g_sigpipes_handled.fetch_add(1); }

// No write of a file raises SIGPIPE: a write whose reader has gone answers 9063 with the system's
// reason, the signal mask stays the caller's, and only a SIGPIPE that the caller had pending before
// is pending after, once: its handler runs once when it unblocks the signal. Each case runs in a
// child, so a SIGPIPE that ends it ends the child only.
TEST_F(Pipes, AWriteWhoseReaderLeftAnswersBrokenPipeWithoutASignal) {
  ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
  const std::string fifo = Path("fifo");
  for (const Caller& who : kCallers)
    for (const OwnSigpipe& own : kOwnSigpipes)
      for (const PipeCase& c : Cases()) {
        const bool own_pending = own.send != nullptr;
        const int child = InChild(who.unprivileged, [&] {
          signal(SIGPIPE, SIG_DFL);
          sigset_t pipe;
          sigemptyset(&pipe);
          sigaddset(&pipe, SIGPIPE);
          if (own_pending) {
            pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
            own.send();
          }
          if (mkfifo(fifo.c_str(), 0600) != 0) return 90;
          Answer answer;
          {
            LeavingReader reader(fifo);
            if (!reader.ok()) return 91;  // no FIFO with a reader and a one-page buffer
            answer = c.run(fifo, reader);
          }
          if (answer.code != kErrFileIO) return 1;
          const std::string& detail = answer.detail;
          if (!Has(detail, "Broken pipe") || !Has(detail, fifo)) return 2;
          if (SigpipePending() != own_pending) return 3;
          if (SigpipeBlocked() != own_pending) return 4;
          if (own_pending) {
            signal(SIGPIPE, CountSigpipe);
            pthread_sigmask(SIG_UNBLOCK, &pipe, nullptr);
            if (g_sigpipes_handled.load() != 1) return 5;
          }
          return 0;
        });
        EXPECT_EQ(child, 0) << who.what << own.what << ", " << c.what
                            << ": 1 another code than 9063, 2 another reason or no path, 3 a SIGPIPE pending "
                               "that was not, or gone that was, 4 the signal mask changed, 5 the caller's "
                               "handler did not run exactly once after it unblocked SIGPIPE, 91 no FIFO with a "
                               "one-page buffer, "
                            << 200 + SIGPIPE << " ended by SIGPIPE";
        unlink(fifo.c_str());
      }
}

// ---- what stands at names near the target ----

// Entries that another user or the caller put at the names a writer might take for its temporary
// file, in a sticky folder everybody may write.
struct Planting {
  const char* what;
  bool by_other_user;
  // Plants at `name` (a path in the folder), with `other` a file that some plantings link to.
  std::function<int(const std::string& name, const std::string& other)> plant;
};

const Planting kPlantings[] = {
    {"the caller's own files", false,
     [](const std::string& name, const std::string&) {
       veskar_test::WriteBytes(name, "mine");
       return 0;
     }},
    {"another user's files", true,
     [](const std::string& name, const std::string&) {
       veskar_test::WriteBytes(name, "theirs");
       return 0;
     }},
    {"another user's links to a file of the caller", true,
     [](const std::string& name, const std::string& other) { return symlink(other.c_str(), name.c_str()); }},
    {"the caller's hard links to another file", false,
     [](const std::string& name, const std::string& other) { return link(other.c_str(), name.c_str()); }},
};

// Every entry of the folder with what identifies it and its bytes.
struct Entry {
  std::string name;
  ino_t ino;
  mode_t mode;
  off_t size;
  std::string bytes;
  bool operator==(const Entry& o) const {
    return name == o.name && ino == o.ino && mode == o.mode && size == o.size && bytes == o.bytes;
  }
};

std::vector<Entry> Entries(const std::vector<std::string>& names, const std::string& dir) {
  std::vector<Entry> out;
  for (const std::string& n : names) {
    const std::string p = dir + "/" + n;
    struct stat st {};
    lstat(p.c_str(), &st);
    out.push_back({n, st.st_ino, st.st_mode, st.st_size, S_ISREG(st.st_mode) ? veskar_test::ReadBytes(p) : ""});
  }
  return out;
}

// The writer's first random names that a planting takes, made known by a predictable random
// source: fewer than the names it tries before it gives up.
constexpr int kPredictedNames = 20;

// Whatever stands at a name near the target (".target.tmp0" .. ".target.tmp99", as writers once
// named their files, names of that form, and the very names the write tries first) is never
// written into, truncated, removed or followed, and cannot stop the write.
TEST_F(Writers, NothingStandingAtANameNearTheTargetIsWrittenTruncatedOrRemoved) {
  ASSERT_EQ(chmod(dir_.c_str(), 01777), 0);
  const std::string target = Path("target"), other = Path("other");
  for (const Road& road : kRoads)
    for (const Planting& planting : kPlantings)
      for (const Writer& w : All()) {
        Put(other, "another file of the caller");
        Put(target, "old");
        const int planted = InChild(planting.by_other_user, [&] {
          for (const std::string suffix : {".tmp", ".tmp-", ".tmp."})
            for (int k = 0; k < 100; ++k)
              if (planting.plant(Path(".target" + suffix + std::to_string(k)), other) != 0) return 1;
          for (int n = 0; n < kPredictedNames; ++n)
            if (planting.plant(Path(".target.tmp-" + tools_test::PredictedHex(n, 8)), other) != 0) return 1;
          return 0;
        });
        ASSERT_EQ(planted, 0) << planting.what;
        std::vector<std::string> names = Names();
        names.erase(std::remove(names.begin(), names.end(), "target"), names.end());
        const std::vector<Entry> before = Entries(names, dir_.string());
        unsigned code;
        int tries;
        {
          OnRoad on(road);
          tools_test::PredictRandom(true);
          code = w.write(target);
          tries = tools_test::RandomCalls();
          tools_test::PredictRandom(false);
        }
        EXPECT_EQ(code, kOk) << road.what << ", " << planting.what << ", " << w.what << ": "
                             << veskar_test::LastErrorDetail();
        EXPECT_EQ(tries, kPredictedNames + 1)
            << road.what << ", " << planting.what << ", " << w.what
            << ": names drawn (each planted one, then the write's own)";
        EXPECT_GT(Content(target).size(), 512u) << road.what << ", " << planting.what << ", " << w.what;
        std::vector<std::string> after_names = Names();
        after_names.erase(std::remove(after_names.begin(), after_names.end(), "target"), after_names.end());
        EXPECT_TRUE(Entries(after_names, dir_.string()) == before)
            << road.what << ", " << planting.what << ", " << w.what << ": an entry near the target changed, or one "
            << "was added or removed (" << before.size() << " before, " << after_names.size() << " after)";
        for (const std::string& n : Names()) fs::remove(Path(n));
        Put(Path("source"), std::string(100000, 'x'));
      }
}

// A writer killed part way (here by the file size limit's signal) leaves nothing where the file
// system has unnamed temporary files; elsewhere it leaves its file ".NAME.tmp-" and 16 hexadecimal
// digits, readable by its owner only, which later writes neither remove nor take over.
TEST_F(Writers, AKilledWriteLeavesNothingOrOneFileOnlyItsOwnerMayRead) {
  ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
  for (const Road& road : kRoads)
    for (const Caller& who : kCallers)
      for (const Writer& w : All()) {
        OnRoad on(road);
        const std::string target = Path("target");
        Put(target, "precious");
        ASSERT_EQ(chmod(target.c_str(), 0644), 0);
        if (geteuid() == 0 && who.unprivileged) {
          ASSERT_EQ(chown(target.c_str(), kNobody, kNobody), 0);
        }
        const int killed = InChild(who.unprivileged, [&] {
          rlimit none{0, 0};
          setrlimit(RLIMIT_CORE, &none);
          rlimit limit{};
          getrlimit(RLIMIT_FSIZE, &limit);
          limit.rlim_cur = 512;
          setrlimit(RLIMIT_FSIZE, &limit);
          w.write(target);
          return 1;
        });
        const std::string at = std::string(road.what) + ", " + who.what + ", " + w.what;
        ASSERT_EQ(killed, 200 + SIGXFSZ) << at << ": the writer was not stopped by the limit";
        EXPECT_EQ(Content(target), "precious") << at;
        std::vector<std::string> left = Names();
        left.erase(std::remove(left.begin(), left.end(), "source"), left.end());
        left.erase(std::remove(left.begin(), left.end(), "target"), left.end());
        if (!road.named) {
          EXPECT_TRUE(left.empty()) << at << ": " << (left.empty() ? "" : left[0]) << " stays";
        } else {
          ASSERT_EQ(left.size(), 1u) << at << ": one temporary file stays";
          const std::string& name = left[0];
          const std::string stem = ".target.tmp-";
          EXPECT_TRUE(name.size() == stem.size() + 16 && name.compare(0, stem.size(), stem) == 0 &&
                      name.find_first_not_of("0123456789abcdef", stem.size()) == std::string::npos)
              << at << ": " << name;
          EXPECT_EQ(StatOf(Path(name)).st_mode & 0077, 0u) << at << ": " << name << " may be read by others";
        }
        const std::vector<Entry> leftovers = Entries(left, dir_.string());
        EXPECT_EQ(InChild(who.unprivileged, [&] { return w.write(target) == kOk ? 0 : 1; }), 0) << at;
        EXPECT_GT(Content(target).size(), 512u) << at;
        std::vector<std::string> now = Names();
        now.erase(std::remove(now.begin(), now.end(), "source"), now.end());
        now.erase(std::remove(now.begin(), now.end(), "target"), now.end());
        EXPECT_TRUE(Entries(now, dir_.string()) == leftovers) << at << ": the next write changed a leftover";
        for (const std::string& n : now) fs::remove(Path(n));
        fs::remove(target);
      }
}

// ---- targets written in place ----

// The caller's own writable file in a folder that the caller may not write cannot be replaced
// through a temporary file there: it is written in place (and keeps its inode); a new file there
// is refused with the system's reason. Run as an unprivileged user (when the suite runs as root),
// for whom the folder's permission bits hold.
TEST_F(Writers, AWritableFileInAFolderTheCallerMayNotWriteIsWrittenInPlace) {
  const std::string shut = Path("shut"), target = shut + "/target";
  fs::create_directory(shut);
  const uid_t owner = geteuid() == 0 ? kNobody : geteuid();
  for (const Road& road : kRoads)
    for (const Writer& w : All()) {
      OnRoad on(road);
      ASSERT_EQ(chmod(shut.c_str(), 0755), 0);
      Put(target, std::string(200000, 'o'));  // longer than every writer's bytes
      ASSERT_EQ(chown(target.c_str(), owner, owner), 0);
      ASSERT_EQ(chmod(target.c_str(), 0644), 0);
      ASSERT_EQ(chmod(shut.c_str(), 0555), 0);
      const ino_t ino = StatOf(target).st_ino;
      const int child = InChild(true, [&] {
        if (access(shut.c_str(), W_OK) == 0) return 90;  // the folder's bits do not hold for this user
        if (w.write(target) != kOk) return 1;
        const std::string fresh = shut + "/new";
        if (w.write(fresh) != kErrFileIO || !Has(veskar_test::LastErrorDetail(), "Permission denied")) return 2;
        return 0;
      });
      if (child == 90) GTEST_SKIP() << "the caller may write every folder here";
      const std::string at = std::string(road.what) + ", " + w.what;
      EXPECT_EQ(child, 0) << at << ": 1 the write failed, 2 a new file was not refused with the reason";
      ASSERT_EQ(w.write(Path("expected")), kOk) << at;
      EXPECT_TRUE(Content(target) == Content(Path("expected"))) << at << ": " << Content(target).size() << " bytes";
      EXPECT_EQ(StatOf(target).st_ino, ino) << at << ": replaced, not written in place";
      ASSERT_EQ(chmod(shut.c_str(), 0755), 0);
      EXPECT_EQ(Content(shut + "/new"), "") << at;
      std::vector<std::string> in_shut;
      for (const auto& e : fs::directory_iterator(shut)) in_shut.push_back(e.path().filename().string());
      EXPECT_EQ(in_shut, std::vector<std::string>{"target"}) << at;
      fs::remove(Path("expected"));
    }
}

// An in-place write of bytes shorter than the old file leaves none of the old bytes behind, under
// every name of the file.
TEST_F(Writers, AnInPlaceWriteShorterThanTheOldFileLeavesNoOldTailUnderAnyName) {
  const std::string target = Path("target"), other = Path("other");
  for (const Road& road : kRoads)
    for (const Writer& w : All()) {
      OnRoad on(road);
      Put(target, std::string(200000, 'o'));
      ASSERT_EQ(link(target.c_str(), other.c_str()), 0);
      ASSERT_EQ(w.write(target), kOk) << road.what << ", " << w.what << ": " << veskar_test::LastErrorDetail();
      ASSERT_EQ(w.write(Path("expected")), kOk) << w.what;
      const std::string expected = Content(Path("expected"));
      EXPECT_TRUE(Content(target) == expected) << road.what << ", " << w.what << ": " << Content(target).size();
      EXPECT_TRUE(Content(other) == expected) << road.what << ", " << w.what << ": " << Content(other).size();
      fs::remove(target);
      fs::remove(other);
      fs::remove(Path("expected"));
    }
}

// In place, a sparse source's holes stay holes: only its data is reserved and written, and the
// old file's blocks under the holes are given back, punched, or overwritten with zeros where the
// file system cannot punch (then no old byte stays, and zeros go only where the old file had
// bytes). The destination is in place because it has a second name, or because its folder may not
// be written (an unprivileged child when run as root).
TEST_F(Folder, AnInPlaceCopyOfASparseFileAllocatesOnlyItsData) {
  const off_t size = off_t(64) << 20;
  const std::string sparse = Path("sparse");
  PutSparse(sparse, size);
  if (HasFatalFailure()) return;
  const std::string expected = Content(sparse);
  const std::string shut = Path("shut"), dest = shut + "/dest", second = Path("second");
  fs::create_directory(shut);
  const uid_t owner = geteuid() == 0 ? kNobody : geteuid();
  struct Destination {
    const char* what;
    bool second_name;  // else: in a folder the caller may not write
  };
  const Destination destinations[] = {{"a destination with a second name", true},
                                      {"a destination in a folder the caller may not write", false}};
  const struct {
    const char* what;
    off_t bytes;
  } olds[] = {{"a short old file", 3}, {"an old file of 64 MiB of data", size}};
  for (const bool punching : {true, false})
    for (const Destination& d : destinations)
      for (const auto& old : olds) {
        const std::string at = std::string(punching ? "" : "holes cannot be punched, ") + d.what + ", " + old.what;
        ASSERT_EQ(chmod(shut.c_str(), 0755), 0);
        Put(dest, std::string(static_cast<size_t>(old.bytes), 'o'));
        ASSERT_EQ(chown(dest.c_str(), owner, owner), 0);
        if (d.second_name) {
          ASSERT_EQ(link(dest.c_str(), second.c_str()), 0);
        } else {
          ASSERT_EQ(chmod(shut.c_str(), 0555), 0);
        }
        tools_test::g_no_hole_punching = !punching;
        const int child = InChild(!d.second_name, [&] {
          return copy_file(VTuple(sparse.c_str()), VTuple(dest.c_str())) == kOk ? 0 : 1;
        });
        tools_test::g_no_hole_punching = false;
        EXPECT_EQ(child, 0) << at << ": the copy failed";
        const struct stat st = StatOf(dest);
        EXPECT_EQ(st.st_size, size) << at;
        // Without punching, the zeros take the old data's room, and no more.
        if (punching || old.bytes < size) {
          EXPECT_LT(static_cast<long long>(st.st_blocks) * 512, 1 << 20) << at << ": the holes take room";
        }
        if (d.second_name) {
          EXPECT_EQ(StatOf(second).st_ino, st.st_ino) << at;
        }
        const std::string copied = Content(dest);
        EXPECT_TRUE(copied == expected) << at << ": " << std::count(copied.begin(), copied.end(), 'o')
                                        << " old bytes stay, " << copied.size() << " bytes";
        ASSERT_EQ(chmod(shut.c_str(), 0755), 0);
        fs::remove(dest);
        fs::remove(second);
      }
}

// ---- copies onto their own source ----

// A destination that is the source, through any name, is refused with 9063 and the reason, and
// the source stays as it was (its inode, its bytes, its time of change).
TEST_F(Folder, ACopyOntoItsOwnSourceIsRefusedThroughEveryName) {
  const std::string source = Path("source");
  Put(source, "precious");
  ASSERT_EQ(link(source.c_str(), Path("hard").c_str()), 0);
  fs::create_symlink(source, Path("soft"));
  fs::create_symlink("soft", Path("soft2"));
  const int held = open(source.c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  const struct {
    const char* what;
    std::string to;
  } cases[] = {{"the same path", source},
               {"another spelling of the path", dir_.string() + "/./source"},
               {"a hard link", Path("hard")},
               {"a link to it", Path("soft")},
               {"a link to a link to it", Path("soft2")},
               {"its folder (its own name there)", dir_.string()},
               {"a descriptor of it in /proc", "/proc/self/fd/" + std::to_string(held)}};
  const std::vector<std::string> names = Names();
  const struct stat before = StatOf(source);
  for (const auto& c : cases)
    for (const std::string& from : {source, Path("hard"), Path("soft")}) {
      EXPECT_EQ(copy_file(VTuple(from.c_str()), VTuple(c.to.c_str())), kErrFileIO) << c.what << " from " << from;
      EXPECT_TRUE(Has(veskar_test::LastErrorDetail(), "the same file")) << c.what << ": " << veskar_test::LastErrorDetail();
      const struct stat st = StatOf(source);
      EXPECT_EQ(st.st_ino, before.st_ino) << c.what;
      EXPECT_EQ(st.st_nlink, 2u) << c.what;
      EXPECT_TRUE(st.st_ctim.tv_sec == before.st_ctim.tv_sec && st.st_ctim.tv_nsec == before.st_ctim.tv_nsec)
          << c.what << ": the source was changed";
      EXPECT_EQ(Content(source), "precious") << c.what;
      EXPECT_EQ(Names(), names) << c.what;
    }
  close(held);
}

// ---- the rename ----

// The complete file is renamed over the target's name only while that name still names the file
// opened, or one that another write of the target renamed there meanwhile; a name that became a
// link, a file of another group (as root) or nothing fails the write and stays as it became.
TEST_F(Writers, ATargetChangedBeforeTheRenameIsNotRenamedOver) {
  const std::string target = Path("target"), victim = Path("victim"), link = Path("link");
  const std::string planted = Path("planted");
  const struct {
    const char* what;
    std::function<void()> change;
    bool written;
    bool stays_a_link;
    bool stays_planted = false;
  } changes[] = {
      {"replaced by a link to another file",
       [&] {
         symlink(victim.c_str(), link.c_str());
         rename(link.c_str(), target.c_str());
       },
       false, true},
      {"removed", [&] { unlink(target.c_str()); }, false, false},
      {"replaced by another write of it", [&] { write_tuple(VTuple("another write"), VTuple(target.c_str())); },
       true, false},
      {"replaced by a file of another group",
       [&] {
         Put(planted, "planted");
         if (chown(planted.c_str(), geteuid(), geteuid() == 0 ? veskar_test::kNobody : getegid()) == 0)
           rename(planted.c_str(), target.c_str());
       },
       false, false, true},
  };
  for (const Road& road : kRoads)
    for (const auto& c : changes)
      for (const Writer& w : All()) {
        if (c.stays_planted && geteuid() != 0) break;  // only root gives a file another group
        OnRoad on(road);
        const std::string at = std::string(road.what) + ", " + c.what + ", " + w.what;
        Put(target, "old");
        Put(victim, "victim");
        tools_test::OnNextSync(c.change);
        const unsigned code = w.write(target);
        tools_test::OnNextSync(nullptr);
        std::vector<std::string> names = {"source", "victim"};
        if (c.written) {
          EXPECT_EQ(code, kOk) << at << ": " << veskar_test::LastErrorDetail();
          EXPECT_GT(Content(target).size(), 512u) << at;
          names.insert(names.begin() + 1, "target");
        } else {
          EXPECT_EQ(code, kErrFileIO) << at;
          EXPECT_TRUE(Has(veskar_test::LastErrorDetail(), "changed while it was written"))
              << at << ": " << veskar_test::LastErrorDetail();
          EXPECT_EQ(fs::is_symlink(target), c.stays_a_link) << at;
          if (c.stays_a_link || c.stays_planted) names.insert(names.begin() + 1, "target");
          if (c.stays_planted) {
            EXPECT_EQ(Content(target), "planted") << at << ": written over";
          }
        }
        EXPECT_EQ(Content(victim), "victim") << at;
        EXPECT_EQ(Names(), names) << at << ": a temporary file stays, or the target is gone";
        fs::remove(target);
      }
}

// A rename that fails is the write's failure, with the system's reason; the target stays as it was
// (or absent) and no temporary file stays.
TEST_F(Writers, AFailedRenameIsAFailure) {
  const std::string target = Path("target");
  for (const Road& road : kRoads)
    for (const bool replace : {false, true})
      for (const Writer& w : All()) {
        OnRoad on(road);
        const std::string at = std::string(road.what) + (replace ? ", a replaced file, " : ", a new file, ") + w.what;
        if (replace) Put(target, "old");
        const std::vector<std::string> names = Names();
        tools_test::g_rename_fails = EIO;
        const unsigned code = w.write(target);
        tools_test::g_rename_fails = 0;
        EXPECT_EQ(code, kErrFileIO) << at;
        EXPECT_TRUE(Has(veskar_test::LastErrorDetail(), "Input/output error")) << at << ": " << veskar_test::LastErrorDetail();
        EXPECT_EQ(Content(target), replace ? "old" : "") << at;
        EXPECT_EQ(Names(), names) << at;
        fs::remove(target);
      }
}

}  // namespace
