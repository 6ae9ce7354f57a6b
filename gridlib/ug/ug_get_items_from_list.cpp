// The items of a text between separators, as one block of UG_PARAM_TEXT_SIZE-byte texts.
#include <cstring>
#include <string>
#include <vector>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_param.hpp"

// Splits a text at a separator and hands the caller one allocated block in which item k starts at
// k * UG_PARAM_TEXT_SIZE. Empty items are dropped, so "a,,b," gives two. A text without the
// separator returns -1, even if it would be a single item.
int ug_get_items_from_list(const char* text, char separator, char** items, int* count) {
  *count = 0;
  *items = nullptr;
  if (!std::strchr(text, separator)) return -1;
  std::vector<std::string> found;
  std::string item;
  for (const char* p = text;; ++p) {
    if (*p == separator || *p == '\0') {
      if (!item.empty()) found.push_back(item);
      item.clear();
      if (*p == '\0') break;
    } else {
      item += *p;
    }
  }
  // Lengths are checked before allocating, so this error has no block to release.
  for (const std::string& s : found)
    if (s.size() >= std::size_t(UG_PARAM_TEXT_SIZE)) {
      ug_error_message("*** ERROR 414 : character string too long ***");
      return 414;
    }
  // Only separators: success with a count of 0 and null items.
  if (found.empty()) return 0;
  int e = 0;
  char* block = static_cast<char*>(ug_malloc(&e, found.size() * std::size_t(UG_PARAM_TEXT_SIZE)));
  if (e > 0) {
    ug_error_message("*** ERROR 100408 : unable to allocate space for items in list ***");
    return 100408;
  }
  for (std::size_t k = 0; k < found.size(); ++k)
    std::memcpy(block + k * std::size_t(UG_PARAM_TEXT_SIZE), found[k].c_str(), found[k].size() + 1);
  *items = block;
  *count = int(found.size());
  return 0;
}
