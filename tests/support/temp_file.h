// temp_file.h: temporary files and folders of the tests. A TempFile is a file in the test's
// temporary directory, a TempFolder a fresh folder under the system's temporary directory; both are
// named by the test's own prefix and the process (a folder also by random letters, made
// exclusively) and removed again at the end of their scope.
#ifndef VESKARLIB_TESTS_TEMP_FILE_H
#define VESKARLIB_TESTS_TEMP_FILE_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace veskar_test {

// The bytes of the file at path, empty when it does not exist.
inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the content of the file at path with bytes (creating it).
inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The names in the folder `dir`, sorted.
inline std::vector<std::string> NamesIn(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

struct TempFile {
  std::string path;
  TempFile(const char* prefix, const std::string& name)
      : path(testing::TempDir() + "veskar_" + prefix + "_" + std::to_string(::getpid()) + "_" + name) {
    std::remove(path.c_str());
  }
  ~TempFile() { std::remove(path.c_str()); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // The file's bytes, empty when it does not exist.
  std::string Bytes() const { return ReadBytes(path); }
  // Replaces the file's content with bytes.
  void Write(const std::string& bytes) const { WriteBytes(path, bytes); }
};

// A fresh folder, removed with everything in it; the owner's rights on the folder are given back
// first, so a test that took them away does not leave it behind.
class TempFolder {
 public:
  // Made exclusively under a fresh random name (mkdtemp), so it starts empty: a folder left by an
  // aborted run, or the live folder of a process of the same id in another process namespace that
  // shares the temporary directory, is never taken for it.
  explicit TempFolder(const char* prefix) {
    std::string name = (std::filesystem::temp_directory_path() /
                        ("veskar_" + std::string(prefix) + "_" + std::to_string(::getpid()) + "_XXXXXX"))
                           .string();
    if (::mkdtemp(&name[0]) == nullptr) ADD_FAILURE() << "cannot make a folder like " << name;
    dir_ = name;
    // Open to others as a folder the tests make is (mkdtemp's is its owner's alone), so an
    // unprivileged child may reach it.
    std::error_code ec;
    std::filesystem::permissions(dir_, std::filesystem::perms(0755), ec);
  }
  ~TempFolder() { Remove(); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  // The path of name inside the folder.
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // The names in the folder, sorted.
  std::vector<std::string> Names() const { return NamesIn(dir_.string()); }

 private:
  void Remove() {
    std::error_code ec;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(dir_, ec);
  }
  std::filesystem::path dir_;
};

}  // namespace veskar_test

#endif  // VESKARLIB_TESTS_TEMP_FILE_H
