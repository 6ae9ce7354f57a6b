// One line of a text file, of any length, without its line end; comment lines (a "#" anywhere)
// are passed over. 0 with a line, -1 at the end, -2 on a read error, or an error number.
#include <cstring>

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
    bool complete = false;
    while (std::fgets(buffer + used, int(size - used), file)) {
      used += std::strlen(buffer + used);
      if (used > 0 && buffer[used - 1] == '\n') {
        complete = true;
        break;
      }
      size += 1024;
      char* grown = static_cast<char*>(ug_realloc(&e, buffer, size));
      if (e > 0) {
        ug_free(buffer);
        ug_error_message("*** ERROR 100441 : unable to allocate space for string from one file line ***");
        return 100441;
      }
      buffer = grown;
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
    if (complete) buffer[--used] = '\0';
    if (used > 0 && buffer[used - 1] == '\r') buffer[--used] = '\0';
    if (std::strchr(buffer, '#')) {
      ug_free(buffer);
      continue;
    }
    *line = buffer;
    return 0;
  }
}
