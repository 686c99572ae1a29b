// file_close_concurrency_test.cpp: one file read line by line on two threads while a third closes
// it (close_file or close_all_files). The readers take turns at the file's stream: every line is
// answered whole and once; the close waits for the read in progress, and every read after it
// answers kErrHandle, while the readers still hold the handle. CI runs it under ThreadSanitizer
// (ctest label "concurrency").
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "error_codes.h"
#include "support/folder.h"
#include "support/tools_support.h"

using namespace VeskarLib;
using namespace verr;
using tools_test::Folder;

namespace {

constexpr int kLines = 20000;

// What one reader saw: the numbers of its lines, in order, and anything out of form.
struct Seen {
  std::vector<int> numbers;
  std::string fault;
};

void ReadUntilClosed(const VTuple& file, std::atomic<int>* read, Seen* seen) {
  VTuple line, eof;
  for (;;) {
    const unsigned code = fread_line(file, &line, &eof);
    if (code == kErrHandle) break;
    if (code != kOk) {
      seen->fault = "code " + std::to_string(code) + ": " + veskar_test::LastErrorDetail();
      return;
    }
    if (tools_test::L(eof) == 1) {  // all read before the close came: the end, until it comes
      std::this_thread::yield();
      continue;
    }
    const std::string text = tools_test::S(line);
    int n = -1;
    char end = 0;
    if (std::sscanf(text.c_str(), "line %d%c", &n, &end) != 2 || end != '\n' || text != "line " + std::to_string(n) + "\n") {
      seen->fault = "a line out of form: '" + text + "'";
      return;
    }
    seen->numbers.push_back(n);
    read->fetch_add(1);
  }
  // Closed for good: the handle the reader holds answers every later read so.
  for (int k = 0; k < 3; ++k)
    if (fread_line(file, &line, &eof) != kErrHandle) seen->fault = "a read after the close did not answer kErrHandle";
}

TEST_F(Folder, ReadsOnTwoThreadsAndACloseOnAThird) {
  std::string bytes;
  for (int k = 0; k < kLines; ++k) bytes += "line " + std::to_string(k) + "\n";
  Put(Path("lines"), bytes);
  const std::function<unsigned(const VTuple&)> closes[] = {[](const VTuple& f) { return close_file(f); },
                                                           [](const VTuple&) { return close_all_files(); }};
  for (int round = 0; round < 20; ++round) {
    const auto& close_it = closes[round % 2];
    VTuple file;
    OpenFile(VTuple(Path("lines").c_str()), VTuple("input"), &file);
    std::atomic<int> read{0};
    Seen seen[2];
    std::thread readers[2] = {std::thread(ReadUntilClosed, std::cref(file), &read, &seen[0]),
                              std::thread(ReadUntilClosed, std::cref(file), &read, &seen[1])};
    // Closed while the reads go on, at a different line each round.
    const int at = 200 + round * 500;
    while (read.load() < at && seen[0].fault.empty() && seen[1].fault.empty()) std::this_thread::yield();
    EXPECT_EQ(close_it(file), kOk) << "round " << round;
    for (std::thread& t : readers) t.join();
    std::set<int> all;
    for (const Seen& s : seen) {
      EXPECT_EQ(s.fault, "") << "round " << round;
      for (size_t k = 1; k < s.numbers.size(); ++k)
        EXPECT_LT(s.numbers[k - 1], s.numbers[k]) << "round " << round << ": a reader's lines out of order";
      all.insert(s.numbers.begin(), s.numbers.end());
    }
    const size_t answered = seen[0].numbers.size() + seen[1].numbers.size();
    EXPECT_EQ(all.size(), answered) << "round " << round << ": a line answered twice";
    // The lines answered are the file's first ones, none skipped.
    EXPECT_TRUE(all.empty() || (*all.begin() == 0 && *all.rbegin() == static_cast<int>(answered) - 1)) << "round " << round;
    EXPECT_GE(static_cast<int>(answered), at) << "round " << round;
  }
}

}  // namespace
