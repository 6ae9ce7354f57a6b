// Copies a regular file's bytes over another file (created or truncated).
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_regular.hpp"

int ug_copy_file(const char* source, const char* destination) {
  if (ug_check_file(source, 0) != 0) return -1;
  // only a regular file is copied: a device or a pipe has no end (or blocks the open), and its
  // copy would never stop filling the disk (the suite's one open for reading checks the file opened)
  bool refused = false;
  FILE* in = ugfio::open_regular(source, "rb", refused);
  if (!in) {
    if (refused)
      ug_file_error_text(source, "not a regular file: not copied");
    else
      ug_file_error(source, errno);
    return -2;
  }
  struct stat st {};
  if (fstat(fileno(in), &st) != 0) {
    ug_file_error(source, errno);
    std::fclose(in);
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
  // the bytes the file held when it was opened: a file that grows while it is copied ends the copy
  for (std::uint64_t left = std::uint64_t(st.st_size); left > 0;) {
    std::size_t n = std::fread(block.data(), 1, std::size_t(std::min<std::uint64_t>(left, block.size())), in);
    if (n == 0) break;
    left -= n;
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
