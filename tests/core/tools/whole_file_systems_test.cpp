// The whole-file writers on the file systems and names users meet, each family over one table:
// file systems that cannot reserve room (a stand-in and ramfs), access lists and extended
// attributes, staging of in-place writes, sources that report no size, names reached through a
// descriptor link, files mounted over the target, links longer than the system's limit once
// joined, changes made to the target while it is written, kills after the temporary file is
// complete, set-id bits, files another process creates through a link, and failed syncs. The
// cases that need root (mounts, other users) run in children, as CI runs the suite as root, and
// are skipped elsewhere with the reason.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "error_codes.h"
#include "fs_calls.h"
#include "whole_file_writers.h"

using namespace VeskarLib;
using namespace verr;
using tools_test::Attribute;
using tools_test::Failed;
using tools_test::Folder;
using tools_test::Attribute;
using tools_test::Has;
using tools_test::IsCopy;
using tools_test::OwnMountNamespace;
using tools_test::kRoads;
using tools_test::OnRoad;
using tools_test::Road;
using tools_test::StatOf;
using tools_test::Writer;
using veskar_test::Caller;
using veskar_test::InChild;
using veskar_test::kCallers;
using veskar_test::kNobody;
namespace fs = std::filesystem;

namespace {

std::string Octal(mode_t mode) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(mode));
  return buf;
}

class Systems : public tools_test::Writers {
 protected:
  // The names of the folder other than `keep`.
  std::vector<std::string> Others(const std::vector<std::string>& keep) const {
    std::vector<std::string> out;
    for (const std::string& n : Names())
      if (std::find(keep.begin(), keep.end(), n) == keep.end()) out.push_back(n);
    return out;
  }
};

// ---- file systems that cannot reserve room ----

// Where fallocate answers EOPNOTSUPP (ramfs here; NFSv3, many FUSE file systems and block-mapped
// ext4 files alike), every in-place road writes the old file whole, as the rename road does.
TEST_F(Systems, AFileSystemThatCannotReserveRoomIsWrittenOnEveryRoad) {
  if (geteuid() != 0) GTEST_SKIP() << "writes as another user and mounts ramfs: run as root, as CI does";
  const std::vector<Writer> all = All();
  const std::vector<std::string> expected = Expected();
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  struct InPlace {
    const char* what;
    bool unprivileged;
    std::function<std::string(const std::string& folder)> prepare;  // the target
  };
  const std::string old(100000, 'o');
  const InPlace roads[] = {
      {"an old file with a second name", false,
       [&](const std::string& f) {
         Put(f + "/target", old);
         link((f + "/target").c_str(), (f + "/second").c_str());
         return f + "/target";
       }},
      // The new bytes reach past its end: the blocks there get their zero bytes.
      {"a short old file with a second name", false,
       [&](const std::string& f) {
         Put(f + "/target", "o");
         link((f + "/target").c_str(), (f + "/second").c_str());
         return f + "/target";
       }},
      {"an old file in a folder the caller may not write", true,
       [&](const std::string& f) {
         mkdir((f + "/shut").c_str(), 0755);
         Put(f + "/shut/target", old);
         chown((f + "/shut/target").c_str(), kNobody, kNobody);
         chmod((f + "/shut").c_str(), 0555);
         return f + "/shut/target";
       }},
      {"another user's old file that the caller may write", true,
       [&](const std::string& f) {
         Put(f + "/target", old);
         chmod((f + "/target").c_str(), 0666);
         return f + "/target";
       }},
      {"an old file renamed over", false,
       [&](const std::string& f) {
         Put(f + "/target", old);
         return f + "/target";
       }},
  };
  const struct {
    const char* what;
    bool ramfs;
  } systems[] = {{"fallocate answers EOPNOTSUPP", false}, {"ramfs in a mount namespace", true}};
  for (const auto& s : systems) {
    const std::string folder = Path(s.ramfs ? "ram" : "plain");
    fs::create_directory(folder);
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    const int child = InChild(false, [&] {
      if (s.ramfs && (!OwnMountNamespace() || mount("ramfs", folder.c_str(), "ramfs", 0, "mode=0777") != 0))
        return 99;
      tools_test::g_no_fallocate = !s.ramfs;
      for (const InPlace& road : roads)
        for (size_t k = 0; k < all.size(); ++k) {
          const std::string at = std::string(s.what) + ", " + road.what + ", " + all[k].what;
          const std::string target = road.prepare(folder);
          const int wrote = InChild(road.unprivileged, [&] {
            if (all[k].write(target) == kOk) return 0;
            return Failed(1, at + ": " + veskar_test::LastErrorDetail());
          });
          const bool whole = Content(target) == expected[k];
          const bool second = !fs::exists(folder + "/second") || Content(folder + "/second") == expected[k];
          chmod((folder + "/shut").c_str(), 0755);
          fs::remove_all(folder + "/shut");
          fs::remove(target);
          fs::remove(folder + "/second");
          if (wrote != 0) return 1;
          if (!whole || !second) return Failed(2, at + ": the file does not hold the new bytes");
          if (!fs::is_empty(folder)) return Failed(3, at + ": a temporary file stays");
        }
      return 0;
    });
    if (child == 99) {
      std::printf("skipped %s: no mount namespace with ramfs here\n", s.what);
      continue;
    }
    EXPECT_EQ(child, 0) << s.what << ": 1 a write failed, 2 the file holds other bytes, 3 a file stays (stderr)";
  }
}

// ---- access lists and extended attributes ----

// An access ACL as the system stores it: owner rw, user 65534 rw, group r, mask rw, others none.
std::string AccessList() {
  std::string bytes;
  auto put32 = [&](uint32_t v) {
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<char>((v >> (8 * k)) & 0xff));
  };
  auto entry = [&](uint16_t tag, uint16_t perm, uint32_t id) {
    bytes.push_back(static_cast<char>(tag & 0xff));
    bytes.push_back(static_cast<char>(tag >> 8));
    bytes.push_back(static_cast<char>(perm & 0xff));
    bytes.push_back(static_cast<char>(perm >> 8));
    put32(id);
  };
  put32(2);  // the version
  entry(0x01, 6, ~0u);     // the owner
  entry(0x02, 6, kNobody);  // a named user
  entry(0x04, 4, ~0u);     // the owning group
  entry(0x10, 6, ~0u);     // the mask
  entry(0x20, 0, ~0u);     // others
  return bytes;
}

// A replaced file keeps its access ACL (the group is not widened, user 65534 keeps its rights) and
// its user attributes, on both roads and for every writer, copy_file among them.
TEST_F(Systems, AReplacedFileKeepsItsAccessListAndItsAttributes) {
  const struct {
    const char* what;
    const char* name;
    std::string value;
  } attributes[] = {{"an access ACL", "system.posix_acl_access", AccessList()},
                    {"a user attribute", "user.origin", "camera 7"}};
  const mode_t mask = umask(0);
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  ASSERT_EQ(chmod(Path("source").c_str(), 0660), 0);
  const std::string target = Path("target");
  for (const auto& a : attributes) {
    Put(target, "old");
    if (setxattr(target.c_str(), a.name, a.value.data(), a.value.size(), 0) != 0) {
      ASSERT_TRUE(errno == ENOTSUP || errno == EPERM) << a.what << ": " << errno;
      std::printf("skipped %s: the file system of the tests has none\n", a.what);
      continue;
    }
    for (const Road& road : kRoads)
      for (const Writer& w : All()) {
        const std::string at = std::string(a.what) + ", " + road.what + ", " + w.what;
        Put(target, "old");
        ASSERT_EQ(chmod(target.c_str(), 0660), 0);
        ASSERT_EQ(setxattr(target.c_str(), a.name, a.value.data(), a.value.size(), 0), 0) << at;
        OnRoad on(road);
        ASSERT_EQ(w.write(target), kOk) << at << ": " << veskar_test::LastErrorDetail();
        EXPECT_GT(Content(target).size(), 512u) << at;
        EXPECT_TRUE(Attribute(target, a.name) == a.value) << at << ": the attribute was lost or changed";
        EXPECT_EQ(StatOf(target).st_mode & 07777, 0660u) << at;
        if (a.name[0] == 's' && geteuid() == 0) {
          const int child = InChild(true, [&] {
            const int fd = open(target.c_str(), O_RDWR);
            if (fd < 0) return 1;
            close(fd);
            return 0;
          });
          EXPECT_EQ(child, 0) << at << ": user 65534 may no longer read and write it";
        }
        fs::remove(target);
      }
  }
  umask(mask);
}

// ---- staging of in-place writes ----

// An in-place write in a folder the caller may not write stages the bytes on disk, in an unnamed
// file of the system's temporary folder (TMPDIR), never in memory: at its last sync no descriptor
// of the process names a memory file, and one names a removed file in TMPDIR. Where TMPDIR has no
// unnamed files, the named file made there is removed at once: nothing stays in TMPDIR.
TEST_F(Systems, AnInPlaceWriteStagesItsBytesInTheTemporaryFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "writes as another user: run as root, as CI does";
  const std::string shut = Path("shut"), target = shut + "/target", tmp = Path("tmp");
  fs::create_directory(shut);
  fs::create_directory(tmp);
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  ASSERT_EQ(chmod(tmp.c_str(), 01777), 0);
  for (const Road& road : kRoads)
    for (const Writer& w : All()) {
      ASSERT_EQ(chmod(shut.c_str(), 0755), 0);
      Put(target, "old");
      ASSERT_EQ(chown(target.c_str(), kNobody, kNobody), 0);
      ASSERT_EQ(chmod(shut.c_str(), 0555), 0);
      const std::string at = std::string(road.what) + ", " + w.what;
      const int child = InChild(true, [&] {
        OnRoad on(road);
        setenv("TMPDIR", tmp.c_str(), 1);
        static bool in_memory, in_tmp;
        in_memory = in_tmp = false;
        tools_test::OnNextSync([&] {
          for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            const std::string to = fs::read_symlink(e.path(), ec).string();
            in_memory = in_memory || to.compare(0, 7, "/memfd:") == 0;
            in_tmp = in_tmp || (to.compare(0, tmp.size() + 1, tmp + "/") == 0 && Has(to, "(deleted)"));
          }
        });
        if (w.write(target) != kOk) return Failed(1, veskar_test::LastErrorDetail());
        tools_test::OnNextSync(nullptr);
        return in_memory ? 2 : in_tmp ? 0 : 3;
      });
      EXPECT_EQ(child, 0) << at << ": 1 the write failed, 2 the bytes waited in memory, 3 not in TMPDIR";
      EXPECT_TRUE(fs::is_empty(tmp)) << at << ": a staging file stays";
    }
  ASSERT_EQ(chmod(shut.c_str(), 0755), 0);
}

// ---- sources that report no size ----

// A source is read to its end whatever size it reports: the files of /proc report 0 and hold bytes.
TEST_F(Folder, ACopyOfAFileThatReportsNoSizeIsWhole) {
  auto lines = [](const std::string& s) { return std::count(s.begin(), s.end(), '\n'); };
  const struct {
    const char* path;
    bool exact;  // the same bytes every time it is read (else the same number of lines)
  } sources[] = {{"/proc/version", true}, {"/proc/cpuinfo", false}, {"/proc/self/status", false},
                 {"/proc/self/maps", false}};
  for (const auto& s : sources) {
    const std::string copy = Path("copy");
    ASSERT_EQ(copy_file(VTuple(s.path), VTuple(copy.c_str())), kOk) << s.path << ": " << veskar_test::LastErrorDetail();
    const std::string got = Content(copy), now = Content(s.path);
    EXPECT_FALSE(got.empty()) << s.path;
    if (s.exact) {
      EXPECT_EQ(got, now) << s.path;
    } else if (std::string(s.path) != "/proc/self/maps") {
      EXPECT_EQ(lines(got), lines(now)) << s.path << ": " << got.size() << " bytes copied, " << now.size() << " read";
    } else {
      EXPECT_TRUE(!got.empty() && got.back() == '\n') << s.path << ": cut short";
    }
    fs::remove(copy);
  }
}

// ---- names reached through a descriptor link ----

// A name that the system resolves through a descriptor link to a file that has a name (a log
// opened with >>) is written in place: the name is never replaced, so the descriptor still writes
// the file that the name shows.
TEST_F(Systems, ANameReachedThroughADescriptorLinkIsWrittenInPlace) {
  const std::vector<Writer> all = All();
  const std::vector<std::string> expected = Expected();
  const std::string log = Path("log");
  const struct {
    const char* what;
    std::function<std::string(int fd)> path;
  } names[] = {{"/proc/self/fd/N", [](int fd) { return "/proc/self/fd/" + std::to_string(fd); }},
               {"/dev/fd/N", [](int fd) { return "/dev/fd/" + std::to_string(fd); }},
               {"/dev/stdout",
                [](int fd) {
                  dup2(fd, 1);
                  return std::string("/dev/stdout");
                }},
               {"a link to /proc/self/fd/N", [this](int fd) {
                  const std::string link = Path("link");
                  fs::create_symlink("/proc/self/fd/" + std::to_string(fd), link);
                  return link;
                }}};
  for (const auto& n : names)
    for (size_t k = 0; k < all.size(); ++k) {
      const std::string at = std::string(n.what) + ", " + all[k].what;
      Put(log, "");
      const ino_t ino = StatOf(log).st_ino;
      const int child = InChild(false, [&] {
        const int fd = open(log.c_str(), O_WRONLY | O_APPEND);
        if (fd < 0 || write(fd, "before\n", 7) != 7) return 90;
        const std::string path = n.path(fd);
        if (all[k].write(path) != kOk) return Failed(1, at + ": " + veskar_test::LastErrorDetail());
        return write(fd, "after\n", 6) == 6 ? 0 : 91;
      });
      EXPECT_EQ(child, 0) << at << ": 1 the write failed";
      EXPECT_EQ(StatOf(log).st_ino, ino) << at << ": the name was replaced";
      EXPECT_TRUE(Content(log) == expected[k] + "after\n")
          << at << ": " << Content(log).size() << " bytes, " << expected[k].size() + 6 << " expected";
      EXPECT_EQ(Others({"link"}), (std::vector<std::string>{"log", "source"})) << at;
      fs::remove(Path("link"));
    }
}

// ---- a file mounted over the target ----

// A file bind-mounted over the target's name (as /etc/hosts in a container) cannot be renamed over
// (EBUSY): it is written in place, and the file under the mount stays as it was.
TEST_F(Systems, AFileMountedOverTheTargetIsWrittenInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "mounts a file: run as root, as CI does";
  const std::vector<Writer> all = All();
  const std::vector<std::string> expected = Expected();
  const std::string target = Path("target"), mounted = Path("mounted");
  const int child = InChild(false, [&] {
    if (!OwnMountNamespace()) return 99;
    for (const Road& road : kRoads)
      for (size_t k = 0; k < all.size(); ++k) {
        const std::string at = std::string(road.what) + ", " + all[k].what;
        Put(target, "under the mount");
        Put(mounted, "mounted");
        if (mount(mounted.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) return 99;
        OnRoad on(road);
        const unsigned code = all[k].write(target);
        const std::string detail = veskar_test::LastErrorDetail();
        const bool through = Content(target) == expected[k];
        umount2(target.c_str(), 0);
        if (code != kOk) return Failed(1, at + ": " + detail);
        if (!through || Content(mounted) != expected[k]) return Failed(2, at + ": the mounted file holds other bytes");
        if (Content(target) != "under the mount") return Failed(3, at + ": the file under the mount changed");
        if (Names() != std::vector<std::string>{"mounted", "source", "target"}) return Failed(4, at + ": a file stays");
      }
    return 0;
  });
  if (child == 99) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(child, 0) << "1 a write failed, 2 the mounted file holds other bytes, 3 the file under the mount "
                         "changed, 4 a temporary file stays (stderr)";
}

// ---- links longer than the system's limit once joined ----

// A folder chain of `levels` folders of 200 bytes each, made below the folder open as `dir`; its
// path relative to it.
std::string MakeChain(int dir, char letter, int levels) {
  std::string rel;
  for (int k = 0; k < levels; ++k) {
    rel += (k ? "/" : "") + std::string(200, letter);
    mkdirat(dir, rel.c_str(), 0755);
  }
  return rel;
}

std::string ContentAt(int dir, const std::string& rel) {
  const int fd = openat(dir, rel.c_str(), O_RDONLY);
  if (fd < 0) return "(none)";
  std::string out;
  char buf[65536];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  close(fd);
  return out;
}

// A link whose own path and target each fit the system's limit, but whose joined path is longer,
// is written as the system opens it, whether its file exists or not; a file the write created
// through it goes again when the write fails; a removed file whose folder was removed too is
// written through its descriptor.
TEST_F(Systems, ALinkLongerThanTheSystemsLimitOnceJoinedIsWritten) {
  const std::vector<Writer> all = All();
  const std::vector<std::string> expected = Expected();
  const int top = open(dir_.c_str(), O_PATH | O_DIRECTORY);
  const std::string near = Path(MakeChain(top, 'a', 10));
  close(top);
  const int dir = open(near.c_str(), O_PATH | O_DIRECTORY);
  ASSERT_GE(dir, 0) << near.size();
  const std::string far = MakeChain(dir, 'b', 11) + "/file";
  ASSERT_GT(near.size() + 1 + far.size(), static_cast<size_t>(PATH_MAX));
  const std::string link = near + "/link";
  ASSERT_EQ(symlinkat(far.c_str(), dir, "link"), 0);
  const struct {
    const char* what;
    bool exists;
    bool fails;
  } cases[] = {{"its file exists", true, false}, {"it names nothing yet", false, false},
               {"it names nothing yet and the rename fails", false, true}};
  for (const auto& c : cases)
    for (size_t k = 0; k < all.size(); ++k) {
      const std::string at = std::string(c.what) + ", " + all[k].what;
      if (c.exists) {
        const int fd = openat(dir, far.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_EQ(write(fd, "old", 3), 3);
        close(fd);
      }
      tools_test::g_rename_fails = c.fails ? EIO : 0;
      const unsigned code = all[k].write(link);
      tools_test::g_rename_fails = 0;
      if (c.fails) {
        EXPECT_EQ(code, kErrFileIO) << at;
        EXPECT_TRUE(Has(veskar_test::LastErrorDetail(), "Input/output error")) << at << ": " << veskar_test::LastErrorDetail();
        EXPECT_EQ(ContentAt(dir, far), "(none)") << at << ": the file it made stays";
      } else {
        EXPECT_EQ(code, kOk) << at << ": " << veskar_test::LastErrorDetail();
        EXPECT_TRUE(ContentAt(dir, far) == expected[k]) << at << ": " << ContentAt(dir, far).size() << " bytes";
      }
      struct stat st {};
      EXPECT_TRUE(fstatat(dir, "link", &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) << at;
      unlinkat(dir, far.c_str(), 0);
    }
  // The chain below is longer than a path may be: removed from its deepest folder up.
  unlinkat(dir, "link", 0);
  for (std::string rel = far.substr(0, far.rfind('/')); !rel.empty(); rel.resize(rel.find('/') == std::string::npos ? 0 : rel.rfind('/')))
    unlinkat(dir, rel.c_str(), AT_REMOVEDIR);
  close(dir);
  fs::remove_all(Path(std::string(200, 'a')));
  for (size_t k = 0; k < all.size(); ++k) {
    fs::create_directory(Path("gone"));
    const int fd = open(Path("gone/file").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    fs::remove_all(Path("gone"));
    EXPECT_EQ(all[k].write("/proc/self/fd/" + std::to_string(fd)), kOk)
        << "a removed file in a removed folder, " << all[k].what << ": " << veskar_test::LastErrorDetail();
    std::string got(expected[k].size() + 1, '\0');
    got.resize(static_cast<size_t>(std::max<ssize_t>(0, pread(fd, &got[0], got.size(), 0))));
    EXPECT_TRUE(got == expected[k]) << all[k].what << ": " << got.size() << " bytes";
    close(fd);
  }
}

// ---- changes made while the target is written ----

// Changes made to the target while it is written (just before the rename) stay: its mode, owner
// and link count are those of the target at the commit (copy_file's too: never the source's).
TEST_F(Systems, ChangesMadeToTheTargetWhileItIsWrittenStay) {
  const std::vector<Writer> all = All();
  const std::vector<std::string> expected = Expected();
  const std::string target = Path("target"), second = Path("second");
  const bool root = geteuid() == 0;
  const struct {
    const char* what;
    bool needs_root;
    std::function<void()> change;
    std::function<std::string(const Writer&, const std::string& bytes)> check;  // what is wrong
  } changes[] = {
      {"chmod 600", false, [&] { chmod(target.c_str(), 0600); },
       [&](const Writer&, const std::string&) {
         return (StatOf(target).st_mode & 07777) == 0600 ? "" : "the mode is " + Octal(StatOf(target).st_mode & 07777);
       }},
      {"chown 65534", true, [&] { chown(target.c_str(), kNobody, kNobody); },
       [&](const Writer&, const std::string&) {
         return StatOf(target).st_uid == kNobody && StatOf(target).st_gid == kNobody ? "" : "the owner is root";
       }},
      {"a second name made with ln", false, [&] { link(target.c_str(), second.c_str()); },
       [&](const Writer&, const std::string& bytes) {
         return Content(second) == bytes && StatOf(second).st_ino == StatOf(target).st_ino ? ""
                                                                                           : "the second name keeps the old bytes";
       }},
  };
  for (const auto& c : changes)
    for (const Road& road : kRoads)
      for (size_t k = 0; k < all.size(); ++k) {
        if (c.needs_root && !root) continue;
        const std::string at = std::string(c.what) + ", " + road.what + ", " + all[k].what;
        OnRoad on(road);
        Put(target, "old");
        ASSERT_EQ(chmod(target.c_str(), 0644), 0);
        tools_test::OnNextSync(c.change);
        ASSERT_EQ(all[k].write(target), kOk) << at << ": " << veskar_test::LastErrorDetail();
        tools_test::OnNextSync(nullptr);
        EXPECT_TRUE(Content(target) == expected[k]) << at;
        EXPECT_EQ(c.check(all[k], expected[k]), "") << at;
        fs::remove(target);
        fs::remove(second);
      }
}

// ---- kills after the temporary file is complete ----

// A write killed at the sync or at the rename of its complete temporary file leaves nothing more
// open than the target: the temporary file is its owner's alone until it has the target's mode,
// which it has before it takes the name (a reader of the name never sees another mode).
TEST_F(Systems, AWriteKilledAfterItsTemporaryFileIsCompleteLeavesNothingOthersMayRead) {
  const std::string target = Path("target");
  const struct {
    const char* what;
    std::function<void(std::function<void()>)> at;
    bool mode_given;  // the leftover has the target's mode already
  } steps[] = {{"killed at the sync", tools_test::OnNextSync, false},
               {"killed at the rename", tools_test::OnNextRename, true}};
  for (const auto& step : steps)
    for (const Road& road : kRoads)
      for (const Writer& w : All()) {
        const std::string at = std::string(step.what) + ", " + road.what + ", " + w.what;
        Put(target, "secret");
        ASSERT_EQ(chmod(target.c_str(), 0644), 0);
        const int killed = InChild(false, [&] {
          rlimit none{0, 0};
          setrlimit(RLIMIT_CORE, &none);
          OnRoad on(road);
          step.at([] { raise(SIGKILL); });
          w.write(target);
          return 1;
        });
        ASSERT_EQ(killed, 200 + SIGKILL) << at << ": the write was not killed";
        EXPECT_EQ(Content(target), "secret") << at;
        for (const std::string& n : Others({"source", "target"})) {
          const mode_t mode = StatOf(Path(n)).st_mode & 07777;
          EXPECT_EQ(mode & ~0644u, 0u) << at << ": " << n << " is more open than the target";
          if (step.mode_given) {
            EXPECT_EQ(mode, 0644u) << at << ": " << n << " is about to take the name without the target's mode";
          }
          fs::remove(Path(n));
        }
      }
}

// ---- set-id bits ----

// A rewrite by a process without CAP_FSETID drops the set-user-ID bit, and the set-group-ID bit of
// a group-executable file, on every road, as the kernel does for a write (the expected mode is
// what a plain write leaves on a file of that mode); root keeps them. A new copy gets the source's
// mode and never a set-id bit (tested with the modes of copies).
TEST_F(Systems, ARewriteDropsTheSetIdBitsAsAWriteDoes) {
  const std::string mine = Path("mine");
  fs::create_directory(mine);
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  ASSERT_EQ(chown(mine.c_str(), geteuid() == 0 ? kNobody : geteuid(), geteuid() == 0 ? kNobody : getegid()), 0);
  const mode_t modes[] = {04755, 02755, 06755, 02745};
  const std::string target = mine + "/target", probe = mine + "/probe", second = mine + "/second";
  for (const Caller& who : kCallers)
    for (const bool in_place : {false, true})
      for (const mode_t mode : modes)
        for (const Writer& w : All()) {
          if (IsCopy(w)) continue;
          const std::string at =
              std::string(who.what) + (in_place ? ", in place, " : ", renamed over, ") + Octal(mode) + ", " + w.what;
          const int child = InChild(who.unprivileged, [&] {
            Put(target, "old");
            Put(probe, "old");
            if (chmod(target.c_str(), mode) != 0 || chmod(probe.c_str(), mode) != 0) return 90;
            if (in_place && link(target.c_str(), second.c_str()) != 0) return 91;
            const int fd = open(probe.c_str(), O_WRONLY);
            if (fd < 0 || write(fd, "new", 3) != 3) return 92;
            close(fd);
            const mode_t want = StatOf(probe).st_mode & 07777;
            if (w.write(target) != kOk) return Failed(1, at + ": " + veskar_test::LastErrorDetail());
            const mode_t got = StatOf(target).st_mode & 07777;
            if (got != want) return Failed(2, at + ": mode " + Octal(got) + ", a write leaves " + Octal(want));
            return 0;
          });
          EXPECT_EQ(child, 0) << at << ": 1 the write failed, 2 another mode than a write leaves (stderr)";
          fs::remove(target);
          fs::remove(probe);
          fs::remove(second);
        }
}

// ---- files another process creates through a link ----

// A link that names nothing, whose file another process creates while the write is under way (just
// before the complete file takes the name): that file is never replaced or taken for the write's
// own. The write fails, naming the change, and leaves the other file with its owner, mode and bytes.
TEST_F(Systems, AFileAnotherProcessCreatesThroughALinkIsNotTakenForTheWritesOwn) {
  if (geteuid() != 0) GTEST_SKIP() << "another user's file: run as root, as CI does";
  const std::string link = Path("link"), later = Path("later");
  fs::create_symlink("later", link);
  for (const Road& road : kRoads)
    for (const Writer& w : All()) {
      const std::string at = std::string(road.what) + ", " + w.what;
      OnRoad on(road);
      tools_test::OnNextRename([&] {
        Put(later, "theirs");
        chown(later.c_str(), kNobody, kNobody);
        chmod(later.c_str(), 0640);
      });
      const unsigned code = w.write(link);
      tools_test::OnNextRename(nullptr);
      EXPECT_EQ(code, kErrFileIO) << at;
      EXPECT_TRUE(Has(veskar_test::LastErrorDetail(), "changed while it was written")) << at << ": " << veskar_test::LastErrorDetail();
      ASSERT_TRUE(fs::exists(later)) << at << ": the other process's file was removed";
      const struct stat st = StatOf(later);
      EXPECT_EQ(st.st_uid, kNobody) << at;
      EXPECT_EQ(st.st_mode & 07777, 0640u) << at;
      EXPECT_EQ(Content(later), "theirs") << at;
      EXPECT_EQ(Others({}), (std::vector<std::string>{"later", "link", "source"})) << at;
      fs::remove(later);
    }
}

// A link to nothing that another process turns to another, existing file just as the write gives
// its complete file the name the link led to: the path no longer opens that file, so it goes
// again, the write fails naming the change, and the file the path opens now is left as it is.
TEST_F(Systems, AFileMadeThroughALinkIsTheWritesOnlyWhileThePathOpensIt) {
  const std::string link = Path("link"), later = Path("later"), other = Path("other");
  for (const Road& road : kRoads)
    for (const Writer& w : All()) {
      const std::string at = std::string(road.what) + ", " + w.what;
      OnRoad on(road);
      fs::create_symlink("later", link);
      Put(other, "other");
      tools_test::OnNextRename([&] {
        fs::remove(link);
        fs::create_symlink("other", link);
      });
      const unsigned code = w.write(link);
      tools_test::OnNextRename(nullptr);
      EXPECT_EQ(code, kErrFileIO) << at;
      EXPECT_TRUE(Has(veskar_test::LastErrorDetail(), "changed while it was written")) << at << ": " << veskar_test::LastErrorDetail();
      EXPECT_EQ(Content(other), "other") << at << ": the file the path opens now was written";
      EXPECT_EQ(Others({}), (std::vector<std::string>{"link", "other", "source"})) << at << ": the file made stays";
      fs::remove(link);
      fs::remove(other);
    }
}

// ---- syncs and renames ----

// A sync that fails fails the write with the system's reason, on every road: in place (the old
// file's bytes are then not known to be on disk; the text says why it was not replaced) and
// renamed over (the target stays as it was).
TEST_F(Systems, ASyncThatFailsFailsTheWrite) {
  const std::string target = Path("target"), second = Path("second");
  const bool root = geteuid() == 0;
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  const struct {
    const char* what;
    bool in_place;
    bool unprivileged;
    std::function<void()> prepare;
    const char* why;  // the reason of the road the failure names
  } roads[] = {{"renamed over", false, false, [] {}, ""},
               {"in place, a file with a second name", true, false, [&] { link(target.c_str(), second.c_str()); },
                "(written in place, as the file has other names)"},
               {"in place, another user's file in a folder the caller may not write", true, true,
                [&] { chmod(target.c_str(), 0666); }, "(written in place, as no file can be made in its folder)"}};
  for (const auto& road : roads)
    for (const Writer& w : All()) {
      if (road.unprivileged && !root) continue;
      const std::string at = std::string(road.what) + ", " + w.what;
      Put(target, "old");
      road.prepare();
      const struct stat st = StatOf(target);
      const int child = InChild(road.unprivileged, [&] {
        if (road.in_place)
          tools_test::FailNextSync(EIO, st.st_dev, st.st_ino);
        else
          tools_test::FailNextSync(EIO);
        if (w.write(target) != kErrFileIO) return 1;
        const std::string detail = veskar_test::LastErrorDetail();
        if (!Has(detail, "Input/output error")) return Failed(2, detail);
        const bool told = Has(detail, "(written in place") == road.in_place && Has(detail, road.why);
        return told ? 0 : Failed(3, detail);
      });
      EXPECT_EQ(child, 0) << at << ": 1 success reported, 2 another reason, 3 the road's reason not told (stderr)";
      if (!road.in_place) {
        EXPECT_EQ(Content(target), "old") << at;
      }
      EXPECT_EQ(Others({"second"}), (std::vector<std::string>{"source", "target"})) << at;
      fs::remove(target);
      fs::remove(second);
    }
}

// A sync that a handled signal interrupts (EINTR) is made again: the write succeeds on both roads.
TEST_F(Systems, ASyncThatASignalInterruptsIsMadeAgain) {
  const std::string target = Path("target"), second = Path("second");
  for (const bool in_place : {false, true})
    for (const Writer& w : All()) {
      const std::string at = std::string(in_place ? "in place, " : "renamed over, ") + w.what;
      Put(target, "old");
      if (in_place) {
        ASSERT_EQ(link(target.c_str(), second.c_str()), 0);
      }
      const struct stat st = StatOf(target);
      if (in_place)
        tools_test::FailNextSync(EINTR, st.st_dev, st.st_ino);
      else
        tools_test::FailNextSync(EINTR);
      EXPECT_EQ(w.write(target), kOk) << at << ": " << veskar_test::LastErrorDetail();
      EXPECT_NE(Content(target), "old") << at;
      tools_test::FailNextSync(0);
      fs::remove(target);
      fs::remove(second);
    }
}

// A target replaced just before the rename by a plain file of the same owner that has a second
// name (another write's temporary file, linked elsewhere before its rename) is not taken for
// another write of the target: the write fails and both names keep that file.
TEST_F(Systems, ATargetReplacedByAFileWithASecondNameIsNotRenamedOver) {
  const std::string target = Path("target"), other = Path("other"), second = Path("second");
  for (const Road& road : kRoads)
    for (const Writer& w : All()) {
      const std::string at = std::string(road.what) + ", " + w.what;
      OnRoad on(road);
      Put(target, "old");
      tools_test::OnNextSync([&] {
        Put(other, "another write");
        link(other.c_str(), second.c_str());
        rename(other.c_str(), target.c_str());
      });
      const unsigned code = w.write(target);
      tools_test::OnNextSync(nullptr);
      EXPECT_EQ(code, kErrFileIO) << at;
      EXPECT_TRUE(Has(veskar_test::LastErrorDetail(), "changed while it was written")) << at << ": " << veskar_test::LastErrorDetail();
      EXPECT_EQ(Content(target), "another write") << at;
      EXPECT_EQ(StatOf(target).st_ino, StatOf(second).st_ino) << at;
      EXPECT_EQ(Names(), (std::vector<std::string>{"second", "source", "target"})) << at;
      fs::remove(target);
      fs::remove(second);
    }
}

}  // namespace
