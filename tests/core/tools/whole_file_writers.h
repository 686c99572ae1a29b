// whole_file_writers.h: the table of every operator that writes a whole file (Writers::All), each
// as a call on a path, over a fresh folder that also holds a 100000-byte "source" for copy_file;
// the two ways of making the temporary file (kRoads); and the small helpers of the whole-file tests.
#ifndef VESKAR_TESTS_TOOLS_WHOLE_FILE_WRITERS_H
#define VESKAR_TESTS_TOOLS_WHOLE_FILE_WRITERS_H

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "error_codes.h"
#include "fs_calls.h"
#include "support/iconic_fixtures.h"
#include "support/folder.h"
#include "support/tools_support.h"

namespace tools_test {

using namespace VeskarLib;

inline const VTuple kNone;  // the empty tuple: no generic parameters

inline bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The extended attribute `name` of the file at path, "(none)" when it has none.
inline std::string Attribute(const std::string& path, const char* name) {
  std::string value(4096, '\0');
  const ssize_t n = getxattr(path.c_str(), name, &value[0], value.size());
  return n < 0 ? std::string("(none)") : value.substr(0, static_cast<size_t>(n));
}

// Files may grow to `bytes` only; a write past it fails (EFBIG) instead of ending the process.
inline void LimitFileSize(rlim_t bytes) {
  signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &limit);
}

// A long tuple, so every writer writes more than a few bytes.
inline VTuple LongTuple() {
  std::vector<Vlong> values(4096);
  for (size_t k = 0; k < values.size(); ++k) values[k] = static_cast<Vlong>(k * 7919);
  return VTuple(values.data(), static_cast<Vlong>(values.size()));
}

// n reals from 0.25 on, `step` apart.
inline VTuple SteppedReals(size_t n, double step) {
  std::vector<double> v(n);
  for (size_t k = 0; k < n; ++k) v[k] = step * static_cast<double>(k) + 0.25;
  return veskar_test::TupleOfReals(v);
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
    CreateMatrix(Vlong(64), Vlong(64), SteppedReals(64 * 64, 1.0 / 3), &matrix_);
    GenObjectModel3dFromPoints(SteppedReals(1000, 0.1), SteppedReals(1000, 0.2), SteppedReals(1000, 0.3), &model_);
    Put(Path("source"), std::string(100000, 'x'));
  }
  void TearDown() override {
    ClearHandle(Mixed({CH(H(dict_)), CH(H(message_)), CH(H(record_)), CH(H(model_))}));
    ClearMatrix(matrix_);
    Folder::TearDown();
  }
  // What each writer of All() writes (the same bytes on every road).
  std::vector<std::string> Expected() {
    std::vector<std::string> out;
    for (const Writer& w : All()) {
      EXPECT_EQ(w.write(Path("expected")), verr::kOk) << w.what;
      out.push_back(Content(Path("expected")));
      std::remove(Path("expected").c_str());
    }
    return out;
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

inline bool IsCopy(const Writer& w) { return w.what == std::string("copy_file"); }

// In a child: a failed check is told on stderr and answered as the child's result.
inline int Failed(int code, const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  return code;
}

// How the writer makes its temporary file: unnamed (O_TMPFILE) where the file system has it, or
// under a name of its own where it has not.
struct Road {
  const char* what;
  bool named;
};
inline const Road kRoads[] = {{"unnamed temporary files", false}, {"named temporary files", true}};

// Takes one of kRoads for the scope.
class OnRoad {
 public:
  explicit OnRoad(const Road& road) { tools_test::g_no_unnamed_files = road.named; }
  ~OnRoad() { tools_test::g_no_unnamed_files = false; }
  OnRoad(const OnRoad&) = delete;
  OnRoad& operator=(const OnRoad&) = delete;
};

inline struct stat StatOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st;
}


}  // namespace tools_test

#endif  // VESKAR_TESTS_TOOLS_WHOLE_FILE_WRITERS_H
