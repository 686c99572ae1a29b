// Every operator that writes or reads a whole file, over one table of writers and one of readers,
// against what a careless or hostile caller meets: write-protected files and files of another
// user (an unprivileged child when the suite runs as root, as CI does), links, long names, a file
// size limit that stops a write part way, devices, pipes without a writer, sparse files whose
// header announces 64 GiB and directories. Also a close that ends a read waiting on a pipe, and a
// listing that meets a folder it cannot read. Every test leaves the core's counters as it found
// them (checked by the test main).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../iconic/fixtures.h"
#include "folder.h"
#include "tools_support.h"

using namespace VeskarLib;
using tools_test::CH;
using tools_test::Folder;
using tools_test::H;
using tools_test::LastErrorText;
using tools_test::Mixed;
namespace fs = std::filesystem;

namespace {

constexpr unsigned kOk = 2;
constexpr unsigned kErrHandle = 9003;
constexpr unsigned kErrFileIO = 9063;
constexpr uid_t kNobody = 65534;  // the unprivileged user and group of Debian

const VTuple kNone;  // the empty tuple: no generic parameters

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Runs fn in a forked child and answers its result (0..99), or 100 when the child could not drop
// its rights, 200 + the signal that ended it. With `unprivileged` and run as root, the child
// becomes the unprivileged user first, so permission bits hold for it.
int InChild(bool unprivileged, const std::function<int()>& fn) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (unprivileged && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
      _exit(100);
    const int result = fn();
    std::fflush(nullptr);
    _exit(result);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return 300;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 200 + WTERMSIG(status);
}

// Files may grow to `bytes` only; a write past it fails (EFBIG) instead of ending the process.
void LimitFileSize(rlim_t bytes) {
  signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &limit);
}

// A long tuple, so every writer writes more than a few bytes.
VTuple LongTuple() {
  std::vector<Vlong> values(4096);
  for (size_t k = 0; k < values.size(); ++k) values[k] = static_cast<Vlong>(k * 7919);
  return VTuple(values.data(), static_cast<Vlong>(values.size()));
}

VTuple Reals(size_t n, double step) {
  std::vector<double> v(n);
  for (size_t k = 0; k < n; ++k) v[k] = step * static_cast<double>(k) + 0.25;
  return VTuple(v.data(), static_cast<Vlong>(n));
}

// One operator that writes a whole file, as a call on a path.
struct Writer {
  const char* what;
  std::function<unsigned(const std::string&)> write;
};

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
    CreateBarCodeModel(VTuple("values"), LongTuple(), &record_);
    CreateMatrix(Vlong(64), Vlong(64), Reals(64 * 64, 1.0 / 3), &matrix_);
    GenObjectModel3dFromPoints(Reals(1000, 0.1), Reals(1000, 0.2), Reals(1000, 0.3), &model_);
    Put(Path("source"), std::string(100000, 'x'));
  }
  void TearDown() override {
    ClearHandle(Mixed({CH(H(dict_)), CH(H(message_)), CH(H(record_)), CH(H(model_))}));
    ClearMatrix(matrix_);
    Folder::TearDown();
  }
  std::vector<Writer> All() {
    auto file = [](const std::string& p) { return VTuple(p.c_str()); };
    return {
        {"write_object", [=](const std::string& p) { return write_object(image_, file(p)); }},
        {"write_image png",
         [=](const std::string& p) { return write_image(image_, VTuple("png"), VTuple(Vlong(0)), file(p)); }},
        {"write_image vimg",
         [=](const std::string& p) { return write_image(image_, VTuple("vimg"), VTuple(Vlong(0)), file(p)); }},
        {"write_tuple", [=](const std::string& p) { return write_tuple(LongTuple(), file(p)); }},
        {"write_dict", [=](const std::string& p) { return write_dict(dict_, file(p), kNone, kNone); }},
        {"write_message", [=](const std::string& p) { return write_message(message_, file(p), kNone, kNone); }},
        {"write_bar_code_model (a tool record)",
         [=](const std::string& p) { return write_bar_code_model(record_, file(p)); }},
        {"write_matrix binary", [=](const std::string& p) { return write_matrix(matrix_, VTuple("binary"), file(p)); }},
        {"write_matrix ascii", [=](const std::string& p) { return write_matrix(matrix_, VTuple("ascii"), file(p)); }},
        {"write_object_model_3d ascii",
         [=](const std::string& p) {
           return write_object_model_3d(model_, VTuple("ply"), file(p), VTuple("binary"), VTuple("false"));
         }},
        {"write_object_model_3d binary",
         [=](const std::string& p) {
           return write_object_model_3d(model_, VTuple("ply"), file(p), VTuple("binary"), VTuple("true"));
         }},
        {"copy_file", [=](const std::string& p) { return copy_file(file(Path("source")), file(p)); }},
    };
  }
  VObject image_;
  VTuple dict_, message_, record_, matrix_, model_;
};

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
      return Has(LastErrorText(), "target") ? 0 : 2;
    });
    EXPECT_EQ(child, 0) << w.what << ": 1 another code than 9063, 2 a text without the path";
    EXPECT_EQ(Content(target), "precious") << w.what;
    EXPECT_EQ(Names(), (std::vector<std::string>{"source", "target"})) << w.what << ": no temporary file stays";

    // Once it can be written, the file is replaced whole and keeps its mode (copy_file: the
    // source's) and, where the process may give it (as root), its owner.
    const bool root = geteuid() == 0;
    if (root) {
      ASSERT_EQ(chown(target.c_str(), kNobody, kNobody), 0);
    }
    ASSERT_EQ(w.write(target), kOk) << w.what << ": " << LastErrorText();
    EXPECT_GT(Content(target).size(), 512u) << w.what;
    struct stat st {}, source {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    ASSERT_EQ(stat(Path("source").c_str(), &source), 0);
    const bool copy = w.what == std::string("copy_file");
    EXPECT_EQ(st.st_mode & 07777, copy ? source.st_mode & 07777 : 0600u) << w.what;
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
    ASSERT_EQ(w.write(dangling), kOk) << w.what << ": " << LastErrorText();
    EXPECT_TRUE(fs::is_symlink(dangling)) << w.what;
    EXPECT_EQ(Content(Path("later")), Content(file)) << w.what;
    fs::remove(Path("later"));
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"dangling", "file", "link", "source"}));
}

TEST_F(Writers, AFileWithSeveralNamesKeepsThemAll) {
  const std::string file = Path("file"), other = Path("other");
  Put(file, "old");
  fs::create_hard_link(file, other);
  struct stat before {};
  ASSERT_EQ(stat(file.c_str(), &before), 0);
  for (const Writer& w : All()) {
    ASSERT_EQ(w.write(file), kOk) << w.what << ": " << LastErrorText();
    struct stat st {};
    ASSERT_EQ(stat(other.c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, before.st_ino) << w.what;
    EXPECT_EQ(st.st_nlink, 2u) << w.what;
    EXPECT_GT(Content(other).size(), 512u) << w.what;
    EXPECT_EQ(Content(other), Content(file)) << w.what;
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"file", "other", "source"}));
}

TEST_F(Writers, ANameOf250BytesIsWritten) {
  const std::string name(250, 'n');
  for (const Writer& w : All()) {
    ASSERT_EQ(w.write(Path(name)), kOk) << w.what << ": " << LastErrorText();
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
        return Has(LastErrorText(), "Permission denied") ? 0 : 2;
      });
      EXPECT_EQ(child, 0) << w.what << " on " << t.what << ": 1 another code than 9063, 2 another reason";
      struct stat st {};
      ASSERT_EQ(stat(t.path.c_str(), &st), 0);
      EXPECT_EQ(Content(t.path), "precious") << w.what << " on " << t.what;
      EXPECT_EQ(st.st_uid, t.owner) << w.what << " on " << t.what;
      EXPECT_EQ(Names(), before) << w.what << ": no temporary file stays";
    }
}

// Another user's file that the caller may write is written, and stays that user's: the complete
// bytes go into it in place, since a file renamed over it would belong to the caller.
TEST_F(Writers, AnotherUsersFileThatTheCallerMayWriteKeepsItsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "needs a file of another user: run as root, as CI does";
  ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
  const std::string target = Path("shared");
  for (const Writer& w : All()) {
    Put(target, "old");
    ASSERT_EQ(chown(target.c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(target.c_str(), 0666), 0);
    const int child = InChild(true, [&] { return w.write(target) == kOk ? 0 : 1; });
    EXPECT_EQ(child, 0) << w.what;
    ASSERT_EQ(w.write(Path("expected")), kOk) << w.what;
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u) << w.what;
    EXPECT_EQ(st.st_mode & 07777, 0666u) << w.what;
    EXPECT_EQ(Content(target), Content(Path("expected"))) << w.what;
    EXPECT_EQ(Names(), (std::vector<std::string>{"expected", "shared", "source"})) << w.what;
    fs::remove(Path("expected"));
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
// pipe (open_file waits for a pipe's writer, as opening a pipe does; the file's reads do not).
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
    for (int k = 0; k < 8; ++k) announced[k] = static_cast<unsigned char>((size - 16) >> (8 * k));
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
        return std::make_pair(code, LastErrorText());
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
      return std::make_pair(code, LastErrorText());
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
    const unsigned code = list_files(VTuple(dir_.c_str()), tools_test::Strings({"files", "recursive"}), &names);
    if (code != kErrFileIO) return 1;
    if (!Has(LastErrorText(), Path("shut")) || !Has(LastErrorText(), "Permission denied")) return 2;
    // A listing that does not enter the folder does not need to read it.
    if (list_files(VTuple(dir_.c_str()), VTuple("directories"), &names) != kOk || names.Length() != 2) return 3;
    return 0;
  });
  EXPECT_EQ(child, 0) << "1 the listing did not fail with 9063, 2 its text names another folder or reason, "
                         "3 a listing without recursion failed";
}

}  // namespace
