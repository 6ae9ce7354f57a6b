// Text values of the grid files one word at a time: a word of any length is read to its end, so
// a value never runs into the next one, and a word that is not one whole number is refused.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

#include "gridlib/ug/ug.hpp"

namespace {

// The next white-space-delimited word: 1 read, 0 at the end of the file. The first characters go
// to `small` (a word that fits), a longer word to `big`.
int next_word(FILE* stream, char* small, std::size_t capacity, std::string& big, const char** word) {
  int c = getc_unlocked(stream);
  while (c != EOF && std::isspace(c)) c = getc_unlocked(stream);
  if (c == EOF) return 0;
  std::size_t n = 0;
  bool spilled = false;
  while (c != EOF && !std::isspace(c)) {
    if (!spilled && n + 1 < capacity) {
      small[n++] = char(c);
    } else {
      if (!spilled) big.assign(small, n), spilled = true;
      big.push_back(char(c));
    }
    c = getc_unlocked(stream);
  }
  if (c != EOF) ungetc(c, stream);
  small[n] = '\0';
  *word = spilled ? big.c_str() : small;
  return 1;
}

}  // namespace

int ug_read_text_int(FILE* stream, int* value) {
  char small[64];
  std::string big;
  const char* word = nullptr;
  if (!next_word(stream, small, sizeof small, big, &word)) return 0;
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(word, &end, 0);  // as "%i": decimal, 0x hexadecimal, 0 octal
  if (end == word || *end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX) return -1;
  *value = int(v);
  return 1;
}

int ug_read_text_double(FILE* stream, double* value) {
  char small[64];
  std::string big;
  const char* word = nullptr;
  if (!next_word(stream, small, sizeof small, big, &word)) return 0;
  char* end = nullptr;
  const double v = std::strtod(word, &end);
  if (end == word || *end != '\0') return -1;
  *value = v;
  return 1;
}

std::int64_t ug_stream_bytes_left(FILE* stream) {
  struct stat st {};
  if (!stream || fstat(fileno(stream), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  const long at = std::ftell(stream);
  if (at < 0) return -1;
  return std::int64_t(st.st_size) - at;
}
