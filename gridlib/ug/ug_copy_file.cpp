// Copies a file's bytes over another file (created or truncated).
#include <cerrno>
#include <cstdio>
#include <vector>

#include "gridlib/ug/ug.hpp"

int ug_copy_file(const char* source, const char* destination) {
  if (ug_check_file(source, 0) != 0) return -1;
  FILE* in = std::fopen(source, "rb");
  if (!in) {
    ug_file_error(source, errno);
    return -2;
  }
  FILE* out = std::fopen(destination, "wb");
  if (!out) {
    ug_file_error(destination, errno);
    std::fclose(in);
    return -2;
  }
  std::vector<char> block(1 << 18);
  bool ok = true;
  for (;;) {
    std::size_t n = std::fread(block.data(), 1, block.size(), in);
    if (n == 0) break;
    if (std::fwrite(block.data(), 1, n, out) != n) {
      ok = false;
      break;
    }
  }
  if (std::ferror(in)) {
    ug_file_error(source, errno);
    ok = false;
  }
  if (std::fclose(out) != 0 || !ok) {
    if (!std::ferror(in)) ug_file_error(destination, errno);
    ok = false;
  }
  std::fclose(in);
  if (!ok) return -2;
  return ug_check_file(destination, 1) == 0 ? 0 : -2;
}
