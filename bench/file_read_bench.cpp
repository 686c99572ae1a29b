// file_read_bench.cpp: reading a text file line by line as a user's loop does: open_file and
// fread_line until its end flag, through the file class's member (VFile::FreadLine, the path a
// user writes) and through the global function, beside std::ifstream and std::getline on the same
// file (300,000 lines of 40 to 60 bytes, about 15 MB, in the system's temporary folder and in its
// page cache after the first pass). The figures are per line (items per second: lines).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "VeskarLib/VFile.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VString.h"
#include "VeskarLib/VTuple.h"

using namespace VeskarLib;

namespace {

constexpr int kLines = 300000;

// The file, written once per process and removed at its end.
const std::string& TextFile() {
  static const struct File {
    std::string path;
    File() {
      path = (std::filesystem::temp_directory_path() / ("veskar_file_read_bench_" + std::to_string(::getpid()))).string();
      std::ofstream out(path, std::ios::binary);
      for (int k = 0; k < kLines; ++k)
        out << "line " << k << " of the benchmark's text file" << std::string(static_cast<size_t>(k % 20), '.') << "\n";
    }
    ~File() { std::remove(path.c_str()); }
  } file;
  return file.path;
}

void BM_FreadLine(benchmark::State& state) {
  const VTuple name(TextFile().c_str());
  long long lines = 0;
  for (auto _ : state) {
    VTuple file, line, eof;
    OpenFile(name, VTuple("input"), &file);
    for (;;) {
      FreadLine(file, &line, &eof);
      if (eof.L() != 0) break;
      benchmark::DoNotOptimize(line.Length());
      ++lines;
    }
    CloseFile(file);
  }
  state.SetItemsProcessed(lines);
}
BENCHMARK(BM_FreadLine)->Unit(benchmark::kMillisecond);

// The same loop through the file class: its constructor opens, FreadLine answers the line as a
// string and the end flag as an integer, CloseFile closes.
void BM_FileFreadLine(benchmark::State& state) {
  long long lines = 0;
  for (auto _ : state) {
    VFile file(TextFile().c_str(), "input");
    for (;;) {
      Vlong eof = 0;
      const VString line = file.FreadLine(&eof);
      if (eof != 0) break;
      benchmark::DoNotOptimize(line.Length());
      ++lines;
    }
    file.CloseFile();
  }
  state.SetItemsProcessed(lines);
}
BENCHMARK(BM_FileFreadLine)->Unit(benchmark::kMillisecond);

// Reference: the standard library's line loop into one string.
void BM_StdGetline(benchmark::State& state) {
  long long lines = 0;
  for (auto _ : state) {
    std::ifstream in(TextFile(), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      benchmark::DoNotOptimize(line.data());
      ++lines;
    }
  }
  state.SetItemsProcessed(lines);
}
BENCHMARK(BM_StdGetline)->Unit(benchmark::kMillisecond);

}  // namespace
