// Text values of the grid files one word at a time: a word is read to its end, so a value never
// runs into the next one, and a word that is not one whole number is refused. A word longer than
// any number is written with (the endless bytes of a device, the zeros of a sparse file) is
// refused as soon as it passes that length, with the file's name: no more of it is read or held.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/stat.h>

#include "gridlib/ug/ug.hpp"

namespace {

// The next white-space-delimited word: 1 read, 0 at the end of the file, -1 a word of more than
// UG_TEXT_WORD_MAX characters, told with the file's name (the stream is then left just past its
// first UG_TEXT_WORD_MAX + 1 characters). The first characters go to `small` (a word that fits),
// a longer word to `big`.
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
      if (big.size() == std::size_t(UG_TEXT_WORD_MAX)) {
        char reason[120];
        std::snprintf(reason, sizeof reason, "a word of more than %i characters, longer than any value",
                      UG_TEXT_WORD_MAX);
        ug_stream_error_text(stream, reason);
        return -1;
      }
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
  if (const int r = next_word(stream, small, sizeof small, big, &word); r != 1) return r;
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
  if (const int r = next_word(stream, small, sizeof small, big, &word); r != 1) return r;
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
