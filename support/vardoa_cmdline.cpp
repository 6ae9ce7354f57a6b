#include "support/vardoa_cmdline.hpp"

#include <cstdlib>
#include <cstring>

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

int vardoa_cmdLine2Arguments(const char* line, int count, char** words, char** copy, int* found) {
  if (copy) *copy = nullptr;
  if (found) *found = 0;
  if (!line || !words || !copy || count < 1) return 0;
  const std::size_t n = std::strlen(line);
  char* buf = static_cast<char*>(std::malloc(n + 1));
  if (!buf) return 0;
  std::memcpy(buf, line, n + 1);
  *copy = buf;
  int stored = 0, total = 0;
  char* s = buf;
  while (*s) {
    while (blank(*s)) *s++ = '\0';
    if (!*s) break;
    if (stored < count) words[stored++] = s;
    ++total;
    while (*s && !blank(*s)) ++s;
  }
  words[stored] = nullptr;
  if (found) *found = total;
  return stored;
}
