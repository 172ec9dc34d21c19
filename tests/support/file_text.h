#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace qf::test {

// The whole content of a file, as bytes; empty when it cannot be read.
inline std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace qf::test
