/*
 * Creates a uniquely named folder under the system temporary directory, removes it with all its
 * contents on destruction, and writes or reads files relative to it; PatternBytes makes repeatable
 * test data.
 */
#include "support/temp_dir.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace trelvo::test {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "trelvo-test-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place, so the created name is read back from tmpl.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

// A missing file reads back as an empty string.
std::filesystem::path TempDir::write(const std::string& name, const std::string& content) const {
  auto p = path_ / name;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << content;
  return p;
}

std::string TempDir::read(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string PatternBytes(std::size_t size, unsigned seed) {
  std::string data(size, '\0');
  // For seed 1, byte 0 is 7 and byte 1 is 138; from byte 512 on, i >> 9 adds one more for every
  // 512 bytes.
  for (std::size_t i = 0; i < size; ++i)
    data[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 9)) % 251);
  return data;
}

}  // namespace trelvo::test
