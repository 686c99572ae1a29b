// The whole-file writers' choice of road, each family over one table: every reason to write in
// place, with the same post-conditions (bytes, owner, mode, every name, attributes); the mode and
// access list of a new file, as the system gives them in its folder; chains of links as long as
// the system follows; and failures of the temporary folder. The cases that need root (other users,
// mounts) run in children, as CI runs the suite as root, and are skipped elsewhere with the reason.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "error_codes.h"
#include "fs_calls.h"
#include "support/child_process.h"
#include "whole_file_writers.h"

using namespace VeskarLib;
using namespace verr;
using tools_test::Attribute;
using tools_test::Has;
using tools_test::OwnMountNamespace;
using tools_test::kRoads;
using tools_test::OnRoad;
using tools_test::Road;
using tools_test::StatOf;
using tools_test::Writer;
using veskar_test::InChild;
using veskar_test::kNobody;
namespace fs = std::filesystem;

namespace {

constexpr char kOrigin[] = "user.origin";
constexpr char kAccessList[] = "system.posix_acl_access";
constexpr char kDefaultList[] = "system.posix_acl_default";

// An ACL as the system stores it, from its entries: {tag, permissions, id}.
struct AclEntry {
  uint16_t tag;  // 0x01 owner, 0x02 a user, 0x04 owning group, 0x08 a group, 0x10 mask, 0x20 others
  uint16_t perm;
  uint32_t id;
};
std::string Acl(const std::vector<AclEntry>& entries) {
  std::string bytes;
  auto put = [&](uint32_t v, int n) {
    for (int k = 0; k < n; ++k) bytes.push_back(static_cast<char>((v >> (8 * k)) & 0xff));
  };
  put(2, 4);  // the version
  for (const AclEntry& e : entries) {
    put(e.tag, 2);
    put(e.perm, 2);
    put(e.id, 4);
  }
  return bytes;
}

class Choices : public tools_test::Writers {
 protected:
  // What writer `w` writes (the same bytes on every road).
  std::string Expected(const Writer& w) {
    EXPECT_EQ(w.write(Path("expected")), kOk) << w.what;
    const std::string bytes = Content(Path("expected"));
    fs::remove(Path("expected"));
    return bytes;
  }
};

// ---- every reason to write in place ----

// One reason to write the complete bytes into the old file in place. The table's loop makes the
// target (owner, mode, a user attribute, bytes longer than any writer's) at `file` (below the
// folder), arrange() sets the scene, write() writes it as the case does (in a child; 0 for a
// success, 1 a failure, 90 where the scene cannot be made here); then the file at `file` must
// hold the new bytes under every name in `names`, keep its inode, owner, group, mode and
// attribute, and the folder must hold exactly `names` and the source.
struct InPlace {
  const char* what;
  bool needs_root;
  uid_t owner;  // ~0u: the suite's user
  mode_t mode;
  std::vector<std::string> names;  // every name of the file, "target" first
  std::function<void(const std::string& dir)> arrange;
  std::function<int(const Writer& w, const std::string& dir)> write;
  std::string file = "target";  // the file checked
};

int WriteAs(bool unprivileged, const Writer& w, const std::string& path) {
  return InChild(unprivileged, [&] {
    const unsigned code = w.write(path);
    if (code != kOk) std::fprintf(stderr, "%s: %s\n", w.what, veskar_test::LastErrorDetail().c_str());
    return code == kOk ? 0 : 1;
  });
}

std::vector<InPlace> InPlaceReasons() {
  const uid_t self = geteuid();
  return {
      {"a file with other names (hard links)", false, ~0u, 0640, {"target", "other"},
       [](const std::string& d) { link((d + "/target").c_str(), (d + "/other").c_str()); },
       [](const Writer& w, const std::string& d) { return WriteAs(false, w, d + "/target"); }},
      {"another user's file that the caller may write", true, 0, 0666, {"target"}, nullptr,
       [](const Writer& w, const std::string& d) { return WriteAs(true, w, d + "/target"); }},
      {"a file reached through a descriptor link", false, ~0u, 0640, {"target"}, nullptr,
       [](const Writer& w, const std::string& d) {
         return InChild(false, [&] {
           const int fd = open((d + "/target").c_str(), O_WRONLY);
           if (fd < 0) return 90;
           return w.write("/proc/self/fd/" + std::to_string(fd)) == kOk ? 0 : 1;
         });
       }},
      {"the caller's file in a folder the caller may not write", false, self == 0 ? kNobody : ~0u, 0644,
       {"target"}, [](const std::string& d) { chmod(d.c_str(), 0555); },
       [](const Writer& w, const std::string& d) {
         return InChild(true, [&] {
           if (access(d.c_str(), W_OK) == 0) return 90;  // the folder's bits do not hold for this user
           return w.write(d + "/target") == kOk ? 0 : 1;
         });
       }},
      {"a file mounted over the target's name (EBUSY)", true, ~0u, 0640, {"target"},
       [](const std::string& d) { veskar_test::WriteBytes(d + "/under", "under the mount"); },
       [](const Writer& w, const std::string& d) {
         return InChild(false, [&] {
           const std::string under = d + "/under", target = d + "/target";
           // The file checked is mounted over "under", and written through that name.
           if (!OwnMountNamespace() || mount(target.c_str(), under.c_str(), nullptr, MS_BIND, nullptr) != 0) return 90;
           const int wrote = w.write(under) == kOk ? 0 : 1;
           umount2(under.c_str(), 0);
           return wrote != 0 ? 1 : veskar_test::ReadBytes(under) == "under the mount" ? 0 : 2;
         });
       }},
      {"a file whose user attributes its owner may not read (write-only)", false, self == 0 ? kNobody : ~0u,
       0200, {"target"}, nullptr, [](const Writer& w, const std::string& d) { return WriteAs(true, w, d + "/target"); }},
  };
}

TEST_F(Choices, EveryReasonToWriteInPlaceKeepsTheFileWithEveryTrait) {
  const bool root = geteuid() == 0;
  ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
  const std::string folder = Path("in");
  const std::string old(200000, 'o');  // longer than every writer's bytes
  for (const InPlace& c : InPlaceReasons()) {
    if (c.needs_root && !root) {
      std::printf("skipped %s: needs another user or a mount, run as root as CI does\n", c.what);
      continue;
    }
    for (const Road& road : kRoads)
      for (const Writer& w : All()) {
        const std::string at = std::string(c.what) + ", " + road.what + ", " + w.what;
        const std::string expected = Expected(w);
        fs::create_directory(folder);
        ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
        const std::string file = folder + "/" + c.file;
        Put(file, old);
        if (c.owner != ~0u) {
          ASSERT_EQ(chown(file.c_str(), c.owner, c.owner), 0) << at;
        }
        ASSERT_EQ(chmod(file.c_str(), c.mode), 0) << at;
        const bool attributes = setxattr(file.c_str(), kOrigin, "camera 7", 8, 0) == 0;
        if (c.arrange) c.arrange(folder);
        const struct stat before = StatOf(file);
        const int wrote = [&] {
          OnRoad on(road);
          return c.write(w, folder);
        }();
        chmod(folder.c_str(), 0777);
        if (wrote == 90) {
          std::printf("skipped %s: the scene cannot be made here\n", c.what);
          fs::remove_all(folder);
          break;
        }
        EXPECT_EQ(wrote, 0) << at << ": 1 the write failed (stderr), 2 the file under the mount changed";
        const struct stat st = StatOf(file);
        EXPECT_EQ(st.st_ino, before.st_ino) << at << ": replaced, not written in place";
        EXPECT_EQ(st.st_uid, before.st_uid) << at;
        EXPECT_EQ(st.st_gid, before.st_gid) << at;
        EXPECT_EQ(st.st_mode & 07777, c.mode) << at;
        chmod(file.c_str(), 0600);  // so the suite's user may read it
        if (attributes) {
          EXPECT_EQ(Attribute(file, kOrigin), "camera 7") << at << ": the attribute was lost";
        }
        EXPECT_EQ(st.st_nlink, c.names.size()) << at;
        for (const std::string& n : c.names)
          EXPECT_TRUE(Content(folder + "/" + n) == expected) << at << ": " << n << " holds " << Content(folder + "/" + n).size() << " bytes";
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        std::vector<std::string> want = c.names;
        if (fs::exists(folder + "/under")) want.push_back("under");
        std::sort(names.begin(), names.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(names, want) << at << ": a temporary file stays";
        fs::remove_all(folder);
      }
  }
}

// ---- a new file's mode and access list ----

// A new file gets the mode and access ACL that open(O_CREAT, 0666) gives a file in its folder: the
// folder's default ACL where it has one, else the umask; a copy asks for its source's mode as cp
// does. The file made by open(O_CREAT) beside it is the reference.
TEST_F(Choices, ANewFileGetsWhatTheSystemGivesAFileMadeInItsFolder) {
  const struct {
    const char* what;
    mode_t umask;
    std::string default_list;  // empty: none
  } folders[] = {
      {"no default ACL, umask 022", 022, ""},
      {"no default ACL, umask 027", 027, ""},
      {"a default ACL that shuts others out (d:o::---)", 022, Acl({{0x01, 6, ~0u}, {0x04, 4, ~0u}, {0x20, 0, ~0u}})},
      {"a default ACL giving a group rw (d:g:daemon:rw)", 022,
       Acl({{0x01, 6, ~0u}, {0x04, 4, ~0u}, {0x08, 6, 1}, {0x10, 6, ~0u}, {0x20, 4, ~0u}})},
  };
  ASSERT_EQ(chmod(Path("source").c_str(), 0750), 0);
  const mode_t saved = umask(022);
  const std::string folder = Path("in");
  for (const auto& f : folders) {
    fs::create_directory(folder);
    if (!f.default_list.empty() &&
        setxattr(folder.c_str(), kDefaultList, f.default_list.data(), f.default_list.size(), 0) != 0) {
      std::printf("skipped %s: the file system of the tests has no ACLs\n", f.what);
      fs::remove_all(folder);
      continue;
    }
    umask(f.umask);
    for (const Writer& w : All()) {
      const std::string at = std::string(f.what) + ", " + w.what;
      const mode_t asked = w.what == std::string("copy_file") ? 0750 : 0666;
      const std::string reference = folder + "/reference", target = folder + "/new";
      const int fd = open(reference.c_str(), O_WRONLY | O_CREAT | O_EXCL, asked);
      ASSERT_GE(fd, 0) << at;
      close(fd);
      for (const Road& road : kRoads) {
        OnRoad on(road);
        ASSERT_EQ(w.write(target), kOk) << at << ", " << road.what << ": " << veskar_test::LastErrorDetail();
        EXPECT_EQ(StatOf(target).st_mode & 07777, StatOf(reference).st_mode & 07777) << at << ", " << road.what;
        EXPECT_TRUE(Attribute(target, kAccessList) == Attribute(reference, kAccessList))
            << at << ", " << road.what << ": another access ACL";
        fs::remove(target);
      }
      fs::remove(reference);
    }
    fs::remove_all(folder);
  }
  umask(saved);
}

// A replaced file keeps its permissions in a folder with a default ACL: one without an access
// ACL gets none from the folder (the default ACL here would give others read), and one with an
// access ACL keeps its own; copy_file from a source more open than the target (0664) too, as cp
// leaves a file it replaces.
TEST_F(Choices, AReplacedFileInAFolderWithADefaultAclKeepsItsOwnPermissions) {
  const std::string folder = Path("in"), target = folder + "/target";
  fs::create_directory(folder);
  const std::string inherited = Acl({{0x01, 6, ~0u}, {0x04, 6, ~0u}, {0x08, 6, 1}, {0x10, 6, ~0u}, {0x20, 4, ~0u}});
  if (setxattr(folder.c_str(), kDefaultList, inherited.data(), inherited.size(), 0) != 0)
    GTEST_SKIP() << "the file system of the tests has no ACLs";
  const std::string own = Acl({{0x01, 6, ~0u}, {0x02, 6, kNobody}, {0x04, 0, ~0u}, {0x10, 4, ~0u}, {0x20, 0, ~0u}});
  const struct {
    const char* what;
    std::string access_list;  // empty: none
    mode_t mode;
  } targets[] = {{"a file without an access ACL", "", 0600}, {"a file with its own access ACL", own, 0640}};
  const mode_t saved = umask(022);
  for (const auto& t : targets)
    for (const Road& road : kRoads)
      for (const Writer& w : All()) {
        const std::string at = std::string(t.what) + ", " + road.what + ", " + w.what;
        Put(target, "old");
        removexattr(target.c_str(), kAccessList);
        if (!t.access_list.empty()) {
          ASSERT_EQ(setxattr(target.c_str(), kAccessList, t.access_list.data(), t.access_list.size(), 0), 0) << at;
        }
        ASSERT_EQ(chmod(target.c_str(), t.mode), 0) << at;
        ASSERT_EQ(chmod(Path("source").c_str(), 0664), 0) << at;
        const std::string before = Attribute(target, kAccessList);
        OnRoad on(road);
        ASSERT_EQ(w.write(target), kOk) << at << ": " << veskar_test::LastErrorDetail();
        EXPECT_TRUE(Attribute(target, kAccessList) == before) << at << ": another access ACL";
        EXPECT_EQ(StatOf(target).st_mode & 07777, t.mode) << at;
        fs::remove(target);
      }
  umask(saved);
}

// ---- chains of links ----

// A chain of `links` links ending at `end`, made in the folder: link1 -> link2 -> ... -> end.
void MakeChain(const std::string& dir, int links, const std::string& end) {
  for (int k = 1; k <= links; ++k) {
    const std::string to = k == links ? end : "link" + std::to_string(k + 1);
    fs::create_symlink(to, dir + "/link" + std::to_string(k));
  }
}

// Every chain the system follows (up to 40 links) is written by the usual road: an existing file
// is replaced (a new inode, the links stay links), a link to nothing creates its file; the 41st
// link is refused as the system refuses it.
TEST_F(Choices, EveryChainOfLinksTheSystemFollowsIsWrittenAndTheNextIsRefused) {
  const struct {
    const char* what;
    int links;
    bool file_exists;
    bool written;
  } chains[] = {
      {"40 links to a file", 40, true, true},
      {"40 links to nothing", 40, false, true},
      {"41 links to a file", 41, true, false},
      {"41 links to nothing", 41, false, false},
  };
  const std::string folder = Path("chain");
  for (const auto& c : chains)
    for (const Writer& w : All()) {
      const std::string at = std::string(c.what) + ", " + w.what;
      fs::create_directory(folder);
      MakeChain(folder, c.links, "file");
      if (c.file_exists) Put(folder + "/file", "old");
      const ino_t before = c.file_exists ? StatOf(folder + "/file").st_ino : 0;
      const unsigned code = w.write(folder + "/link1");
      if (c.written) {
        EXPECT_EQ(code, kOk) << at << ": " << veskar_test::LastErrorDetail();
        EXPECT_TRUE(Content(folder + "/file") == Expected(w)) << at;
        if (c.file_exists) {
          EXPECT_NE(StatOf(folder + "/file").st_ino, before) << at << ": written in place";
        }
      } else {
        EXPECT_EQ(code, kErrFileIO) << at;
        EXPECT_TRUE(Has(veskar_test::LastErrorDetail(), "Too many levels of symbolic links"))
            << at << ": " << veskar_test::LastErrorDetail();
        if (c.file_exists) {
          EXPECT_EQ(Content(folder + "/file"), "old") << at;
        }
        if (!c.file_exists) {
          EXPECT_FALSE(fs::exists(folder + "/file")) << at << ": a file was made";
        }
      }
      EXPECT_TRUE(fs::is_symlink(folder + "/link1")) << at;
      EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator())),
                static_cast<size_t>(c.links) + (c.file_exists || c.written ? 1 : 0))
          << at << ": a temporary file stays";
      fs::remove_all(folder);
    }
}

// ---- the temporary folder ----

// An in-place write whose bytes wait in the system's temporary folder (here: a file reached
// through a descriptor link) fails, when that folder cannot hold them, with the folder's name and
// the system's reason; an empty TMPDIR is no folder, and /tmp is taken.
TEST_F(Choices, AFailedTemporaryFolderIsNamedWithTheSystemsReason) {
  const std::string file = Path("a file"), shut = Path("shut");
  Put(file, "");
  fs::create_directory(shut);
  ASSERT_EQ(chmod(shut.c_str(), 0555), 0);
  ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
  const struct {
    const char* what;
    std::string tmpdir;
    bool unprivileged;
    const char* reason;  // nullptr: the write succeeds
  } folders[] = {
      {"a missing folder", Path("missing"), false, "No such file or directory"},
      {"a file", file, false, "Not a directory"},
      {"a folder the caller may not write", shut, true, "Permission denied"},
      {"an empty TMPDIR (/tmp)", "", false, nullptr},
  };
  for (const Road& road : kRoads)
    for (const auto& f : folders)
      for (const Writer& w : All()) {
        const std::string at = std::string(f.what) + ", " + road.what + ", " + w.what;
        const std::string target = Path("target");
        Put(target, "old");
        ASSERT_EQ(chmod(target.c_str(), 0666), 0);
        const int child = InChild(f.unprivileged, [&] {
          if (f.unprivileged && access(shut.c_str(), W_OK) == 0) return 90;
          OnRoad on(road);
          setenv("TMPDIR", f.tmpdir.c_str(), 1);
          const int fd = open(target.c_str(), O_WRONLY);
          if (fd < 0) return 91;
          const std::string path = "/proc/self/fd/" + std::to_string(fd);
          const unsigned code = w.write(path);
          const std::string detail = veskar_test::LastErrorDetail();
          if (!f.reason) return code == kOk ? 0 : 1;
          if (code != kErrFileIO) return 2;
          const bool named = Has(detail, "'" + f.tmpdir + "'") && Has(detail, f.reason);
          if (!named) std::fprintf(stderr, "%s: %s\n", w.what, detail.c_str());
          return named ? 0 : 3;
        });
        if (child == 90) {
          std::printf("skipped %s: the caller may write every folder here\n", f.what);
          continue;
        }
        EXPECT_EQ(child, 0) << at << ": 1 the write failed, 2 another code, 3 the folder or reason not named (stderr)";
        if (f.reason) {
          EXPECT_EQ(Content(target), "old") << at;
        }
        if (!f.reason) {
          EXPECT_TRUE(Content(target) == Expected(w)) << at;
        }
      }
  ASSERT_EQ(chmod(shut.c_str(), 0755), 0);
}

}  // namespace
