// An int or an int range "a-b" (either end may be negative: "-5-3", "2--3").
#include <cstdio>
#include <cstring>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_param.hpp"

int ug_get_int_range_from_string(const char* text, int* first, int* last) {
  auto unreadable = [] {
    ug_error_message("*** ERROR 410 : error processing input parameters ***");
    return 410;
  };
  const char* dash = std::strchr(text, '-');
  if (!dash) {
    if (std::sscanf(text, "%i", first) != 1) return unreadable();
    *last = *first;
    return 0;
  }
  // the first number ends at the first "-", or at the second one when it is negative itself
  const char* end = text[0] == '-' ? std::strchr(text + 1, '-') : dash;
  std::size_t length = end ? std::size_t(end - text) : std::strlen(text);
  char number[64];
  if (length == 0 || length >= sizeof number) return unreadable();
  std::memcpy(number, text, length);
  number[length] = '\0';
  if (std::sscanf(number, "%i", first) != 1) return unreadable();
  const char* second = std::strchr(text + 1, '-');
  if (!second) {
    *last = *first;
    return 0;
  }
  if (std::sscanf(second + 1, "%i", last) != 1) return unreadable();
  return 0;
}
