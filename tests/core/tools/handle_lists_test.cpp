// Operators that take several handles of one type in one input (the clears of every family, close_file,
// enqueue_message, the 3D models of a scene): every handle is checked before any tool changes, and
// the refusal names the input and the position of the first handle that is not a live one of the
// type. Deleting files and removing folders: one reader and one refusal for both.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "VeskarLib/VOperators.h"
#include "VeskarLib/VTuple.h"
#include "error_codes.h"
#include "semantic_types.h"
#include "support/error_detail.h"
#include "support/temp_file.h"

namespace {

using VeskarLib::VTuple;
using veskar_test::LastErrorNote;

// One operator that reads a list of handles of one type: how to make a fresh one, and the call.
struct ListCase {
  const char* name;
  const char* type;
  std::function<VTuple(int k)> make;
  std::function<unsigned(const VTuple& handles)> call;
};

// A tuple of three handles: fresh ones at 0 and 2, `middle` at 1.
VTuple Three(const ListCase& c, const VTuple& middle) {
  VTuple list = c.make(0);
  list.Append(middle);
  list.Append(c.make(2));
  return list;
}

// Whether every handle of `list` is still a live handle (clear_handle refuses one that is not).
bool AllLive(const VTuple& list) {
  for (Vlong k = 0; k < list.Length(); ++k)
    if (VeskarLib::clear_handle(list(k, k)) != verr::kOk) return false;
  return true;
}

// In the test's own working folder.
std::string FilePath(int k) { return "list_file_" + std::to_string(k); }

const ListCase kLists[] = {
    {"clear_mutex", vsem::kMutex,
     [](int) {
       VTuple h;
       VeskarLib::CreateMutex(VTuple(), VTuple(), &h);
       return h;
     },
     [](const VTuple& l) { return VeskarLib::clear_mutex(l); }},
    {"clear_matrix", vsem::kMatrix,
     [](int) {
       VTuple h;
       VeskarLib::CreateMatrix(2, 2, 0.0, &h);
       return h;
     },
     [](const VTuple& l) { return VeskarLib::clear_matrix(l); }},
    {"close_file", vsem::kFile,
     [](int k) {
       VTuple h;
       VeskarLib::OpenFile(FilePath(k).c_str(), "output", &h);
       return h;
     },
     [](const VTuple& l) { return VeskarLib::close_file(l); }},
    {"enqueue_message", vsem::kMessage,
     [](int) {
       VTuple h;
       VeskarLib::CreateMessage(&h);
       return h;
     },
     [](const VTuple& l) {
       VTuple queue;
       VeskarLib::CreateMessageQueue(&queue);
       const unsigned c = VeskarLib::enqueue_message(queue, l, VTuple(), VTuple());
       VTuple count;
       VeskarLib::GetMessageQueueParam(queue, "message_num", &count);
       EXPECT_EQ(count.L(), c == verr::kOk ? l.Length() : 0) << "the queue holds another number of messages";
       VeskarLib::ClearMessageQueue(queue);
       return c;
     }},
    {"add_scene_3d_instance", vsem::kObjectModel3d,
     [](int k) {
       VTuple h;
       VeskarLib::GenObjectModel3dFromPoints(VTuple(1.0 * k), VTuple(2.0), VTuple(3.0), &h);
       return h;
     },
     [](const VTuple& l) {
       VTuple scene, count;
       VeskarLib::CreateScene3d(&scene);
       const double pose[] = {0, 0, 0, 0, 0, 0, 0};
       const unsigned c = VeskarLib::add_scene_3d_instance(scene, l, VTuple(pose, 7), &count);
       VeskarLib::ClearScene3d(scene);
       return c;
     }},
};

TEST(HandleLists, AHandleThatIsNotALiveOneOfTheTypeRefusesTheWholeListByItsPosition) {
  for (const ListCase& c : kLists) {
    SCOPED_TRACE(c.name);
    // A cleared handle of the type, and a live handle of another type.
    VTuple cleared = c.make(1);
    ASSERT_EQ(VeskarLib::clear_handle(cleared), verr::kOk);
    VTuple foreign;
    VeskarLib::CreateEvent(VTuple(), VTuple(), &foreign);
    struct Bad {
      const VTuple* middle;
      unsigned code;
      std::string text;
    } bads[] = {
        {&cleared, verr::kErrHandle, "handle 1 is no live " + std::string(c.type) + " handle"},
        {&foreign, verr::kErrType, "handle 1 is a " + std::string(vsem::kEvent) + " handle, not a " + c.type + " handle"},
    };
    for (const Bad& bad : bads) {
      SCOPED_TRACE(bad.text);
      const VTuple list = Three(c, *bad.middle);
      EXPECT_EQ(c.call(list), bad.code);
      EXPECT_NE(LastErrorNote().text.find(bad.text), std::string::npos) << LastErrorNote().text;
      // Neither neighbour of the refused handle was changed: both are still live.
      VTuple good = list(0, 0);
      good.Append(list(2, 2));
      EXPECT_TRUE(AllLive(good));
    }
    VeskarLib::ClearEvent(foreign);
    for (int k = 0; k < 3; ++k) std::remove(FilePath(k).c_str());
  }
}

TEST(HandleLists, AListOfLiveHandlesIsTakenWhole) {
  for (const ListCase& c : kLists) {
    SCOPED_TRACE(c.name);
    const VTuple list = Three(c, c.make(1));
    EXPECT_EQ(c.call(list), verr::kOk) << LastErrorNote().text;
    VeskarLib::clear_handle(list);
    for (int k = 0; k < 3; ++k) std::remove(FilePath(k).c_str());
  }
}

TEST(RemovedEntries, DeleteFileAndRemoveDirRefuseTheOthersKindAndWhatIsNotThere) {
  veskar_test::TempFolder folder("handle_lists");
  const std::string file = folder.Path("file"), dir = folder.Path("dir"), none = folder.Path("none"),
                    link = folder.Path("link");
  veskar_test::WriteBytes(file, "x");
  std::filesystem::create_directory(dir);
  std::filesystem::create_directory_symlink(dir, link);
  // A link to itself: a path through it cannot be examined, which is no missing entry.
  const std::string loop = folder.Path("loop");
  std::filesystem::create_symlink("loop", loop);
  struct Case {
    const char* what;
    bool directory;
    std::string path;
    unsigned code;
    const char* text;  // in the refusal ("" for success)
  } cases[] = {
      {"delete a folder", false, dir, verr::kErrFileIO, "cannot delete"},
      {"delete nothing", false, none, verr::kErrFileIO, "No such file or directory"},
      {"remove a file", true, file, verr::kErrFileIO, "Not a directory"},
      {"remove a link to a folder", true, link, verr::kErrFileIO, "Not a directory"},
      {"remove nothing", true, none, verr::kErrFileIO, "cannot remove the directory"},
      {"delete through a loop", false, loop + "/x", verr::kErrFileIO, "Too many levels of symbolic links"},
      {"remove through a loop", true, loop + "/x", verr::kErrFileIO, "Too many levels of symbolic links"},
      {"delete a link to a folder", false, link, verr::kOk, ""},
      {"delete a file", false, file, verr::kOk, ""},
      {"remove a folder", true, dir, verr::kOk, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const unsigned code = c.directory ? VeskarLib::remove_dir(c.path.c_str()) : VeskarLib::delete_file(c.path.c_str());
    EXPECT_EQ(code, c.code);
    if (code != verr::kOk) {
      EXPECT_NE(LastErrorNote().text.find(c.text), std::string::npos) << LastErrorNote().text;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_FALSE(std::filesystem::exists(dir));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

}  // namespace
