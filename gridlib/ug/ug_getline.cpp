// One line of a text file, without its line end; comment lines (a "#" anywhere) are passed over.
// 0 with a line, -1 at the end, -2 on a read error, -3 for a line longer than UG_TEXT_LINE_MAX (the
// stream then left inside it: no more of it is read or held), or an error number.
#include <algorithm>
#include <cstdio>

#include "gridlib/ug/ug.hpp"

int ug_getline(char** line, FILE* file) {
  *line = nullptr;
  if (!file) {
    ug_error_message("*** ERROR 421 : File Stream is NULL ***");
    return 421;
  }
  for (;;) {
    std::size_t size = 1024, used = 0;
    int e = 0;
    char* buffer = static_cast<char*>(ug_malloc(&e, size));
    if (e > 0) {
      ug_error_message("*** ERROR 100441 : unable to allocate space for string from one file line ***");
      return 100441;
    }
    // byte by byte: a zero byte (a sparse file's holes) counts towards the bound as any other
    bool complete = false, comment = false;
    int c = 0;
    while ((c = std::getc(file)) != EOF) {
      if (c == '\n') {
        complete = true;
        break;
      }
      if (used == std::size_t(UG_TEXT_LINE_MAX)) {
        ug_free(buffer);
        return -3;
      }
      if (used + 1 == size) {
        // doubled, so that a long line costs its length once
        size = std::min(2 * size, std::size_t(UG_TEXT_LINE_MAX) + 1);
        char* grown = static_cast<char*>(ug_realloc(&e, buffer, size));
        if (e > 0) {
          ug_free(buffer);
          ug_error_message("*** ERROR 100441 : unable to allocate space for string from one file line ***");
          return 100441;
        }
        buffer = grown;
      }
      comment = comment || c == '#';
      buffer[used++] = char(c);
    }
    // a read error: -2 (errno tells why); a last line without its line end counts as a line
    if (!complete && std::ferror(file)) {
      ug_free(buffer);
      return -2;
    }
    if (!complete && used == 0) {
      ug_free(buffer);
      return -1;
    }
    buffer[used] = '\0';
    if (used > 0 && buffer[used - 1] == '\r') buffer[--used] = '\0';
    if (comment) {
      ug_free(buffer);
      continue;
    }
    *line = buffer;
    return 0;
  }
}
