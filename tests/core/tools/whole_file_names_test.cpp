// The whole-file writers as a name is given and kept, each family over one table: the folder synced
// after every name given, on every road; the attributes of every namespace carried to a new file,
// or the file written in place; a link to nothing that gets its file only complete, under every
// umask, for root and another user, with a reader meanwhile and kills; a staging folder that fills
// up; a refused removal of an inherited access list; and a process short of descriptors. The cases that need root (other users,
// mounts, trusted and security attributes) run in children or as root, as CI runs the suite, and
// are skipped elsewhere with the reason.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "error_codes.h"
#include "fs_calls.h"
#include "support/child_process.h"
#include "support/descriptors.h"
#include "whole_file_writers.h"

using namespace VeskarLib;
using namespace verr;
using tools_test::Attribute;
using tools_test::Failed;
using tools_test::FsCall;
using tools_test::Has;
using tools_test::IsCopy;
using tools_test::kRoads;
using tools_test::OnRoad;
using tools_test::OwnMountNamespace;
using tools_test::Road;
using tools_test::StatOf;
using tools_test::Writer;
using veskar_test::Caller;
using veskar_test::InChild;
using veskar_test::kCallers;
using veskar_test::kNobody;
namespace fs = std::filesystem;

namespace {

class Naming : public tools_test::Writers {};

// ---- the folder synced after the name is given ----

// The calls the core made while `fn` ran (syncs, renames and links).
std::vector<FsCall> Recorded(const std::function<void()>& fn) {
  {
    std::lock_guard<std::mutex> lock(tools_test::g_fs_mu);
    tools_test::g_fs_calls.clear();
  }
  tools_test::g_fs_recording = true;
  fn();
  tools_test::g_fs_recording = false;
  std::lock_guard<std::mutex> lock(tools_test::g_fs_mu);
  return tools_test::g_fs_calls;
}

// Every road that gives a file its name (a new name, a file replaced, a link to nothing's file
// made where the link leads, by either kind of temporary file) syncs the folder that holds the
// name after the name is given, so a success survives a power loss; a sync of that folder that
// fails fails the write with the system's reason.
TEST_F(Naming, TheFolderIsSyncedAfterEveryNameGiven) {
  const std::string sub = Path("sub"), file = sub + "/file";
  fs::create_directory(sub);
  const struct {
    const char* what;
    std::string path;  // written
    std::function<void()> prepare;
    bool no_rename_noreplace;  // a file system that cannot rename without replacing
  } roads[] = {
      {"a new file", file, [] {}, false},
      {"a replaced file", file, [&] { Put(file, "old"); }, false},
      {"a link to nothing (its file in another folder)", Path("link"),
       [&] { fs::create_symlink("sub/file", Path("link")); }, false},
      {"a link to nothing, no rename without replacing", Path("link"),
       [&] { fs::create_symlink("sub/file", Path("link")); }, true},
  };
  const struct stat folder = StatOf(sub);
  for (const auto& r : roads)
    for (const Road& road : kRoads)
      for (const Writer& w : All()) {
        const std::string at = std::string(r.what) + ", " + road.what + ", " + w.what;
        OnRoad on(road);
        tools_test::g_no_rename_noreplace = r.no_rename_noreplace;
        r.prepare();
        unsigned code = kOk;
        const std::vector<FsCall> calls = Recorded([&] { code = w.write(r.path); });
        ASSERT_EQ(code, kOk) << at << ": " << veskar_test::LastErrorDetail();
        const struct stat st = StatOf(file);
        auto of = [](const struct stat& s) {
          return [&s](const FsCall& c) { return c.dev == s.st_dev && c.ino == s.st_ino; };
        };
        const auto named = std::find_if(calls.begin(), calls.end(), [&](const FsCall& c) {
          return c.kind == FsCall::kRename && of(st)(c);
        });
        ASSERT_NE(named, calls.end()) << at << ": the file was given no name";
        const auto synced = std::find_if(named, calls.end(), [&](const FsCall& c) {
          return c.kind == FsCall::kSync && of(folder)(c);
        });
        EXPECT_NE(synced, calls.end()) << at << ": the folder was not synced after the name was given";
        EXPECT_EQ(veskar_test::NamesIn(sub), std::vector<std::string>{"file"}) << at << ": a temporary file stays";
        // The same write with the folder's sync failing.
        fs::remove(file);
        fs::remove(Path("link"));
        r.prepare();
        tools_test::FailNextSync(EIO, folder.st_dev, folder.st_ino);
        code = w.write(r.path);
        tools_test::FailNextSync(0);
        EXPECT_EQ(code, kErrFileIO) << at << ": a failed sync of the folder answered success";
        EXPECT_TRUE(Has(veskar_test::LastErrorDetail(), "Input/output error")) << at << ": " << veskar_test::LastErrorDetail();
        tools_test::g_no_rename_noreplace = false;
        fs::remove(file);
        fs::remove(Path("link"));
      }
}

// A new file in a folder the caller may write but not read (0333) cannot have its folder synced:
// it is refused with the system's reason before anything is made; an existing file there is
// written in place.
TEST_F(Naming, AFolderTheCallerMayNotReadIsNeverLeftUnsynced) {
  if (geteuid() != 0) GTEST_SKIP() << "the folder's bits hold for another user: run as root, as CI does";
  const std::string shut = Path("unreadable"), target = shut + "/target";
  fs::create_directory(shut);
  for (const Road& road : kRoads)
    for (const Writer& w : All()) {
      const std::string at = std::string(road.what) + ", " + w.what;
      ASSERT_EQ(chmod(shut.c_str(), 0777), 0);
      Put(target, "old");
      ASSERT_EQ(chown(target.c_str(), kNobody, kNobody), 0);
      ASSERT_EQ(chmod(shut.c_str(), 0333), 0);
      const ino_t before = StatOf(target).st_ino;
      const int child = InChild(true, [&] {
        OnRoad on(road);
        if (w.write(shut + "/new") != kErrFileIO) return 1;
        if (!Has(veskar_test::LastErrorDetail(), "Permission denied")) return Failed(2, veskar_test::LastErrorDetail());
        return w.write(target) == kOk ? 0 : Failed(3, veskar_test::LastErrorDetail());
      });
      ASSERT_EQ(chmod(shut.c_str(), 0755), 0);
      EXPECT_EQ(child, 0) << at << ": 1 a new file was written, 2 another reason, 3 the existing file was not written";
      EXPECT_FALSE(fs::exists(shut + "/new")) << at;
      EXPECT_EQ(StatOf(target).st_ino, before) << at << ": replaced in a folder that cannot be synced";
      EXPECT_GT(Content(target).size(), 512u) << at;
      fs::remove(target);
      EXPECT_TRUE(fs::is_empty(shut)) << at << ": a temporary file stays";
    }
}

// ---- attributes of every namespace ----

// security.capability as the system stores it (revision 2): cap_net_raw permitted.
std::string Capability() {
  std::string bytes(20, '\0');
  const uint32_t words[5] = {0x02000000u, 1u << 13, 0, 0, 0};
  for (int k = 0; k < 5; ++k)
    for (int b = 0; b < 4; ++b) bytes[static_cast<size_t>(4 * k + b)] = static_cast<char>((words[k] >> (8 * b)) & 0xff);
  return bytes;
}

// A rewrite carries every attribute of the file that the caller may read and set, in every
// namespace, to the new file (renamed: a new inode); one it may read but not set (security.* for
// another user) sends the write in place (the inode stays), so an attribute is never gone after a
// success. security.capability goes, as a plain write of the file drops it. For root and another
// user (the file's owner), on both kinds of temporary file, for every writer.
TEST_F(Naming, EveryAttributeIsCarriedOrTheFileIsWrittenInPlace) {
  const bool root = geteuid() == 0;
  const struct {
    const char* what;
    const char* name;
    std::string value;
    bool needs_root;            // only root may set it (so the table sets it as root)
    bool settable_by_others;    // the file's unprivileged owner may set it too
    bool visible_to_others;     // listed and read for the unprivileged owner
    bool dropped_by_a_write;    // a plain write of the file removes it
  } kinds[] = {
      {"a user attribute", "user.origin", "camera 7", false, true, true, false},
      {"a trusted attribute", "trusted.tag", "calibrated", true, false, false, false},
      {"a security attribute", "security.label", "lab", true, false, true, false},
      {"a capability", "security.capability", Capability(), true, false, true, true},
  };
  const std::string folder = Path("own"), target = folder + "/target", probe = folder + "/probe";
  fs::create_directory(folder);
  ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
  for (const auto& k : kinds) {
    Put(probe, "probe");
    if (k.needs_root && !root) {
      std::printf("skipped %s: only root sets it, run as root as CI does\n", k.what);
      continue;
    }
    if (setxattr(probe.c_str(), k.name, k.value.data(), k.value.size(), 0) != 0) {
      std::printf("skipped %s: the file system of the tests refuses it (errno %d)\n", k.what, errno);
      continue;
    }
    fs::remove(probe);
    for (const Caller& who : kCallers) {
      if (who.unprivileged && !root) continue;  // the same user as the first row
      if (who.unprivileged && !k.visible_to_others) {
        std::printf("skipped %s for %s: invisible to that user, so no write of it can know it is there\n", k.what,
                    who.what);
        continue;
      }
      for (const Road& road : kRoads)
        for (const Writer& w : All()) {
          const std::string at = std::string(k.what) + ", " + who.what + ", " + road.what + ", " + w.what;
          Put(target, "old");
          ASSERT_EQ(chmod(target.c_str(), 0644), 0);
          if (who.unprivileged) {
            ASSERT_EQ(chown(target.c_str(), kNobody, kNobody), 0) << at;
          }
          ASSERT_EQ(setxattr(target.c_str(), k.name, k.value.data(), k.value.size(), 0), 0) << at;
          const ino_t before = StatOf(target).st_ino;
          const int child = InChild(who.unprivileged, [&] {
            OnRoad on(road);
            return w.write(target) == kOk ? 0 : Failed(1, at + ": " + veskar_test::LastErrorDetail());
          });
          EXPECT_EQ(child, 0) << at << ": the write failed (stderr)";
          const bool in_place = who.unprivileged && !k.settable_by_others && !k.dropped_by_a_write;
          if (k.dropped_by_a_write) {
            EXPECT_EQ(Attribute(target, k.name), "(none)") << at << ": kept where a write drops it";
          } else {
            EXPECT_TRUE(Attribute(target, k.name) == k.value) << at << ": the attribute was lost or changed";
          }
          if (in_place) {
            EXPECT_EQ(StatOf(target).st_ino, before) << at << ": renamed without the attribute it cannot set";
          } else if (!k.dropped_by_a_write) {
            EXPECT_NE(StatOf(target).st_ino, before) << at << ": written in place, not renamed";
          }
          EXPECT_EQ(StatOf(target).st_mode & 07777, 0644u) << at;
          EXPECT_GT(Content(target).size(), 512u) << at;
          fs::remove(target);
          EXPECT_TRUE(fs::is_empty(folder)) << at << ": a temporary file stays";
        }
    }
  }
}

// An access ACL that the new file inherits from its folder, where the old file has none, is
// removed before the rename; where that removal fails, the write fails with the system's reason and
// the old file stays as it was (never a success that leaves the file more open than it was).
TEST_F(Naming, AFailedRemovalOfAnInheritedAccessListFailsTheWrite) {
  const std::string folder = Path("inherits"), target = folder + "/target";
  fs::create_directory(folder);
  // d:u::rw-, d:g::r--, d:g:daemon:rw-, d:m::rw-, d:o::r--
  std::string list;
  auto put = [&](uint32_t v, int n) {
    for (int k = 0; k < n; ++k) list.push_back(static_cast<char>((v >> (8 * k)) & 0xff));
  };
  put(2, 4);
  const uint32_t entries[][3] = {{0x01, 6, ~0u}, {0x04, 4, ~0u}, {0x08, 6, 1}, {0x10, 6, ~0u}, {0x20, 4, ~0u}};
  for (const auto& e : entries) {
    put(e[0], 2);
    put(e[1], 2);
    put(e[2], 4);
  }
  if (setxattr(folder.c_str(), "system.posix_acl_default", list.data(), list.size(), 0) != 0)
    GTEST_SKIP() << "the file system of the tests has no ACLs";
  for (const Road& road : kRoads)
    for (const Writer& w : All()) {
      const std::string at = std::string(road.what) + ", " + w.what;
      Put(target, "old");
      removexattr(target.c_str(), "system.posix_acl_access");
      ASSERT_EQ(chmod(target.c_str(), 0600), 0);
      OnRoad on(road);
      tools_test::g_remove_attribute_fails = EIO;
      const unsigned code = w.write(target);
      tools_test::g_remove_attribute_fails = 0;
      EXPECT_EQ(code, kErrFileIO) << at << ": success with the folder's access list on the file";
      EXPECT_TRUE(Has(veskar_test::LastErrorDetail(), "Input/output error")) << at << ": " << veskar_test::LastErrorDetail();
      EXPECT_EQ(Content(target), "old") << at;
      EXPECT_EQ(StatOf(target).st_mode & 07777, 0600u) << at;
      EXPECT_EQ(Attribute(target, "system.posix_acl_access"), "(none)") << at;
      fs::remove(target);
      EXPECT_TRUE(fs::is_empty(folder)) << at << ": a temporary file stays";
    }
}

// A write of a file that held "old" and holds `content` now, which a case expects to fail with the
// system's `reason`, the old file kept, or, where reason is null, to succeed with the bytes `expected`.
void ExpectOutcome(unsigned code, const char* reason, const std::string& content, const std::string& expected,
                   const std::string& at) {
  if (reason) {
    EXPECT_EQ(code, kErrFileIO) << at << ": written without what the old file has";
    EXPECT_TRUE(Has(veskar_test::LastErrorDetail(), reason)) << at << ": " << veskar_test::LastErrorDetail();
    EXPECT_EQ(content, "old") << at;
  } else {
    EXPECT_EQ(code, kOk) << at << ": " << veskar_test::LastErrorDetail();
    EXPECT_EQ(content, expected) << at;
  }
}

// An attribute of the old file that the new file cannot take: where the system refuses it (the
// caller may not set it, the file system cannot hold it) the write turns to writing the old file in
// place, which keeps every attribute; any other failure fails the write with the system's reason,
// and the old file stays as it was.
TEST_F(Naming, AnAttributeTheNewFileCannotTakeTurnsTheWriteInPlaceOrFailsIt) {
  const std::string target = Path("target");
  Put(target, "old");
  if (setxattr(target.c_str(), "user.origin", "camera 7", 8, 0) != 0)
    GTEST_SKIP() << "the file system of the tests has no user attributes";
  const struct {
    int error;
    const char* reason;  // null: written in place
  } cases[] = {{EPERM, nullptr}, {EACCES, nullptr}, {ENOTSUP, nullptr}, {EINVAL, nullptr},
               {EIO, "Input/output error"}, {ENOSPC, "No space left on device"}};
  const std::vector<Writer> all = All();
  const std::vector<std::string> expected = Expected();
  for (const auto& c : cases)
    for (size_t k = 0; k < all.size(); ++k) {
      const std::string at = std::string(std::strerror(c.error)) + ", " + all[k].what;
      Put(target, "old");
      ASSERT_EQ(setxattr(target.c_str(), "user.origin", "camera 7", 8, 0), 0) << at;
      const ino_t before = StatOf(target).st_ino;
      tools_test::g_set_attribute_fails = c.error;
      const unsigned code = all[k].write(target);
      tools_test::g_set_attribute_fails = 0;
      ExpectOutcome(code, c.reason, Content(target), expected[k], at);
      if (!c.reason) {
        EXPECT_EQ(StatOf(target).st_ino, before) << at << ": not written in place";
      }
      EXPECT_EQ(Attribute(target, "user.origin"), "camera 7") << at;
      fs::remove(target);
    }
}

// An attribute refused after others were copied to the new file: on both roads of the temporary
// file, each writer writes the old file in place where the system refuses it and fails otherwise;
// the old file keeps its bytes or takes the new ones with every attribute, and no temporary file
// stays beside it.
TEST_F(Naming, AnAttributeRefusedAfterOthersWereCopiedLeavesNoTemporaryFile) {
  const std::string folder = Path("attributes"), target = folder + "/target";
  const char* const names[] = {"user.a", "user.b", "user.c"};
  const struct {
    int error;
    const char* reason;  // null: written in place
  } cases[] = {{EPERM, nullptr}, {ENOTSUP, nullptr}, {EDQUOT, "Disk quota exceeded"}, {ENOSPC, "No space left on device"}};
  const std::vector<Writer> all = All();
  const std::vector<std::string> expected = Expected();
  fs::create_directory(folder);
  for (const Road& road : kRoads)
    for (const auto& c : cases)
      for (size_t k = 0; k < all.size(); ++k) {
        const std::string at = std::string(road.what) + ", " + std::strerror(c.error) + ", " + all[k].what;
        Put(target, "old");
        for (const char* name : names)
          if (setxattr(target.c_str(), name, name, std::strlen(name), 0) != 0)
            GTEST_SKIP() << "the file system of the tests has no user attributes";
        const ino_t before = StatOf(target).st_ino;
        unsigned code;
        {
          const OnRoad on(road);
          tools_test::g_set_attribute_passes = 1;
          tools_test::g_set_attribute_fails = c.error;
          code = all[k].write(target);
          tools_test::g_set_attribute_fails = 0;
          tools_test::g_set_attribute_passes = 0;
        }
        ExpectOutcome(code, c.reason, Content(target), expected[k], at);
        EXPECT_EQ(StatOf(target).st_ino, before) << at << ": the old file was replaced";
        for (const char* name : names) EXPECT_EQ(Attribute(target, name), name) << at;
        fs::remove(target);
        EXPECT_TRUE(fs::is_empty(folder)) << at << ": a temporary file stays";
      }
}

// An unnamed temporary file that cannot be made: where the system says it has none (each answer a
// file system without them gives) the write makes a named one and succeeds; any other failure
// fails the write with the system's reason, and the old file stays as it was.
TEST_F(Naming, AnUnnamedFileTheSystemCannotMakeTurnsToANamedOneOrFailsTheWrite) {
  const std::string folder = Path("unnamed"), target = folder + "/target";
  fs::create_directory(folder);
  const struct {
    int error;
    const char* reason;  // null: written through a named temporary file
  } cases[] = {{EOPNOTSUPP, nullptr}, {EISDIR, nullptr}, {EINVAL, nullptr}, {ENOENT, nullptr},
               {EIO, "Input/output error"}, {ENOSPC, "No space left on device"}};
  const Writer w = All()[3];  // write_tuple
  const std::string expected = Expected()[3];
  for (const auto& c : cases) {
    const std::string at = std::strerror(c.error);
    Put(target, "old");
    tools_test::g_unnamed_files_error = c.error;
    tools_test::g_no_unnamed_files = true;
    const unsigned code = w.write(target);
    tools_test::g_no_unnamed_files = false;
    tools_test::g_unnamed_files_error = EOPNOTSUPP;
    ExpectOutcome(code, c.reason, Content(target), expected, at);
    fs::remove(target);
    EXPECT_TRUE(fs::is_empty(folder)) << at << ": a temporary file stays";
  }
}

// ---- a link to nothing ----

// What the children of the link table saw, in memory shared with them.
struct LinkFigures {
  std::atomic<long> cases, writes, reads, reads_nothing, reads_whole, reads_empty, reads_part;
  std::atomic<long> kills, kills_nothing, kills_whole, kills_bad;
};

// How the file at `path` is found by a reader: nothing there, the whole file (`size` bytes, with
// `mode`), or something else (empty, part, another mode): 0, 1, 2 (3 for empty).
int Seen(const std::string& path, size_t size, mode_t mode) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : 2;
  if (static_cast<size_t>(st.st_size) == size && (st.st_mode & 07777) == mode) return 1;
  return st.st_size == 0 ? 3 : 2;
}

// A write through a link to nothing gives the link's file its name only complete: a reader through
// the link meanwhile sees nothing or the whole file, never an empty or part file, and a write
// killed at a random moment leaves nothing there or the whole file; each file there has the mode a
// new file gets (what open(O_CREAT) gives under the umask), also under umasks that leave its owner
// no right to write (0222, 0200, 0777), for root and for another user who may make files in the
// folder. A leftover named temporary file is never more open than that.
TEST_F(Naming, ALinkToNothingGetsItsFileOnlyWholeUnderEveryUmask) {
  const mode_t umasks[] = {022, 0222, 0200, 0777};
  const std::vector<Writer> all = All();
  const std::vector<std::string> expected = Expected();
  ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
  const std::string link = Path("link"), later = Path("later");
  fs::create_symlink("later", link);
  auto* figures = static_cast<LinkFigures*>(
      mmap(nullptr, sizeof(LinkFigures), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(figures, MAP_FAILED);
  new (figures) LinkFigures{};
  const bool root = geteuid() == 0;
  for (const mode_t mask : umasks)
    for (const Caller& who : kCallers) {
      if (who.unprivileged && !root) continue;  // the same user as the first row
      for (const Road& road : kRoads) {
        const std::string at = "umask " + std::to_string(mask) + ", " + who.what + ", " + road.what;
        const int child = InChild(who.unprivileged, [&] {
          umask(mask);  // this child's own
          OnRoad on(road);
          std::mt19937 random(static_cast<unsigned>(mask * 7 + who.unprivileged * 3 + road.named));
          for (size_t k = 0; k < all.size(); ++k) {
            const Writer& w = all[k];
            const std::string what = at + ", " + w.what;
            const mode_t asked = IsCopy(w) ? StatOf(Path("source")).st_mode & 0777 : 0666;
            const std::string reference = Path("reference");
            const int fd = open(reference.c_str(), O_WRONLY | O_CREAT | O_EXCL, asked);
            if (fd < 0) return Failed(90, what + ": cannot make the reference file");
            close(fd);
            const mode_t want = StatOf(reference).st_mode & 07777;
            unlink(reference.c_str());
            ++figures->cases;
            // Writes with a reader through the link meanwhile.
            std::atomic<bool> stop{false};
            std::thread reader([&] {
              while (!stop) {
                const int seen = Seen(link, expected[k].size(), want);
                ++figures->reads;
                (seen == 0 ? figures->reads_nothing : seen == 1 ? figures->reads_whole
                             : seen == 3 ? figures->reads_empty : figures->reads_part)++;
              }
            });
            int failed = 0;
            for (int round = 0; round < 8 && !failed; ++round) {
              if (w.write(link) != kOk) failed = Failed(1, what + ": " + veskar_test::LastErrorDetail());
              else if (Seen(link, expected[k].size(), want) != 1)
                failed = Failed(2, what + ": mode " + std::to_string(StatOf(later).st_mode & 07777) + ", want " +
                                       std::to_string(want));
              ++figures->writes;
              unlink(later.c_str());
            }
            stop = true;
            reader.join();
            if (failed) return failed;
            // Kills at a random moment of the write.
            for (int round = 0; round < 4; ++round) {
              std::fflush(nullptr);
              const pid_t pid = fork();
              if (pid == 0) {
                rlimit none{0, 0};
                setrlimit(RLIMIT_CORE, &none);
                w.write(link);
                _exit(0);
              }
              std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
              kill(pid, SIGKILL);
              waitpid(pid, nullptr, 0);
              ++figures->kills;
              const int seen = Seen(link, expected[k].size(), want);
              (seen == 0 ? figures->kills_nothing : seen == 1 ? figures->kills_whole : figures->kills_bad)++;
              if (seen >= 2) return Failed(3, what + ": a kill left " + std::to_string(StatOf(later).st_size) + " bytes, mode " +
                                                  std::to_string(StatOf(later).st_mode & 07777));
              unlink(later.c_str());
              for (const auto& e : fs::directory_iterator(dir_)) {
                const std::string name = e.path().filename().string();
                if (name.compare(0, 11, ".later.tmp-") != 0) continue;
                if ((StatOf(e.path().string()).st_mode & 07777 & ~want) != 0) return Failed(4, what + ": " + name + " is more open");
                unlink(e.path().c_str());
              }
            }
          }
          return 0;
        });
        EXPECT_EQ(child, 0) << at << ": 1 a write failed, 2 a written file with another mode, 3 a kill left a part or "
                               "empty file, 4 a leftover more open than a new file (stderr)";
        EXPECT_TRUE(fs::is_symlink(link)) << at;
      }
    }
  std::printf("link to nothing: %ld cases, %ld writes, %ld reads during them (%ld nothing, %ld whole, %ld empty, %ld part),"
              " %ld kills (%ld nothing, %ld whole, %ld else)\n",
              figures->cases.load(), figures->writes.load(), figures->reads.load(), figures->reads_nothing.load(),
              figures->reads_whole.load(), figures->reads_empty.load(), figures->reads_part.load(), figures->kills.load(),
              figures->kills_nothing.load(), figures->kills_whole.load(), figures->kills_bad.load());
  EXPECT_EQ(figures->reads_empty + figures->reads_part, 0) << "a reader met an empty or a part file";
  EXPECT_EQ(figures->kills_bad.load(), 0);
  figures->~LinkFigures();
  munmap(figures, sizeof(LinkFigures));
}

// ---- a staging folder that fills up ----

// An in-place write whose bytes wait in the system's temporary folder (here: a file reached through
// a descriptor link), where that folder is a small file system that fills up, fails naming that
// folder and the system's reason, not the path written; the target stays as it was.
TEST_F(Naming, AFullStagingFolderIsNamedWithTheSystemsReason) {
  if (geteuid() != 0) GTEST_SKIP() << "mounts a small tmpfs: run as root, as CI does";
  const std::vector<Writer> all = All();
  const std::vector<std::string> expected = Expected();
  const std::string stage = Path("stage"), target = Path("target");
  fs::create_directory(stage);
  constexpr size_t kRoom = 16384;
  const int child = InChild(false, [&] {
    if (!OwnMountNamespace() || mount("tmpfs", stage.c_str(), "tmpfs", 0, "size=16k") != 0) return 99;
    setenv("TMPDIR", stage.c_str(), 1);
    int tried = 0;
    for (size_t k = 0; k < all.size(); ++k) {
      if (expected[k].size() <= kRoom) continue;  // fits: written
      ++tried;
      Put(target, "old");
      const int fd = open(target.c_str(), O_WRONLY);
      if (fd < 0) return 90;
      const std::string path = "/proc/self/fd/" + std::to_string(fd);
      const unsigned code = all[k].write(path);
      close(fd);
      const std::string detail = veskar_test::LastErrorDetail();
      if (code != kErrFileIO) return Failed(1, std::string(all[k].what) + ": answered " + std::to_string(code));
      if (!Has(detail, "'" + stage + "'") || !Has(detail, "No space left on device"))
        return Failed(2, std::string(all[k].what) + ": " + detail);
      if (veskar_test::ReadBytes(target) != "old") return Failed(3, all[k].what);
    }
    umount2(stage.c_str(), 0);
    return tried > 0 ? 0 : 91;
  });
  if (child == 99) GTEST_SKIP() << "no tmpfs can be mounted here";
  EXPECT_EQ(child, 0) << "1 another code, 2 the staging folder or the reason not named, 3 the target changed, 91 no "
                         "writer writes more than the folder holds (stderr)";
}

// ---- a process short of descriptors ----

// A write made while the process has only a few descriptors left (a server near its limit) either
// replaces its file atomically or fails with the system's reason ("Too many open files") and leaves
// the target as it was: a name it could not look for is never taken for a name changed meanwhile,
// nor does it send the write in place. Through a link to a file and through a link to nothing,
// with every count of free descriptors up to what a write needs, for every writer.
TEST_F(Naming, AWriteShortOfDescriptorsRenamesOrFailsWithTheSystemsReason) {
  VESKAR_SKIP_WHERE_DESCRIPTORS_CANNOT_RUN_OUT();
  const std::vector<Writer> all = All();
  const std::vector<std::string> expected = Expected();
  const std::string target = Path("target"), to_target = Path("to_target");
  const std::string later = Path("later"), to_later = Path("to_later");
  fs::create_symlink("target", to_target);
  fs::create_symlink("later", to_later);
  for (size_t k = 0; k < all.size(); ++k)
    for (int free_fds = 0; free_fds <= 8; ++free_fds)
      for (const bool existing : {true, false}) {
        const std::string at = std::string(all[k].what) + ", " + std::to_string(free_fds) + " free descriptors, " +
                               (existing ? "a link to a file" : "a link to nothing");
        Put(target, "old");
        std::remove(later.c_str());
        const ino_t before = StatOf(target).st_ino;
        const int child = InChild(false, [&] {
          rlimit limit{};
          getrlimit(RLIMIT_NOFILE, &limit);
          // Low, so filling it is quick, yet above what the process holds already.
          limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, static_cast<rlim_t>(veskar_test::OpenDescriptors()) + 256);
          if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 90;
          std::vector<int> held;
          for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) held.push_back(fd);
          if (static_cast<int>(held.size()) < free_fds) return 91;
          for (int n = 0; n < free_fds; ++n) {
            close(held.back());
            held.pop_back();
          }
          const unsigned code = all[k].write(existing ? to_target : to_later);
          const std::string detail = veskar_test::LastErrorDetail();
          for (const int fd : held) close(fd);
          const std::string now = existing ? Content(target) : fs::exists(later) ? Content(later) : "(nothing)";
          if (code == kOk) {
            if (now != expected[k]) return Failed(1, at + ": answered success, the file differs");
            if (existing && StatOf(target).st_ino == before) return Failed(2, at + ": written in place");
            return 0;
          }
          if (!Has(detail, "Too many open files")) return Failed(3, at + ": " + detail);
          if (now != (existing ? "old" : "(nothing)")) return Failed(4, at + ": the target changed: " + detail);
          return 0;
        });
        EXPECT_EQ(child, 0) << at << ": 1 wrong bytes, 2 written in place, 3 another reason, 4 the target changed "
                               "by a failed write (stderr)";
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(dir_)) left.push_back(e.path().filename().string());
        EXPECT_EQ(left.size(), fs::exists(later) ? 5u : 4u) << at << ": a temporary file stays";
      }
}

}  // namespace
