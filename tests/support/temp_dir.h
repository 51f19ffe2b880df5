// A real temporary folder for a test, removed with everything in it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace trelvo::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  // Writes `content` to path()/name (folders created) and returns the full path.
  std::filesystem::path write(const std::string& name, const std::string& content) const;
  std::string read(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

// `size` bytes of a pattern that differs with `seed` and repeats only
// after long runs, so a file cut, shifted or swapped shows in a comparison.
std::string PatternBytes(std::size_t size, unsigned seed);

}  // namespace trelvo::test
