// The first directory of a ":"-separated list that holds a regular file of the given name.
#include <cstdio>
#include <cstring>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_param.hpp"

int ug_find_file_in_path_list(const char* name, const char* list, char* full_path) {
  full_path[0] = '\0';
  if (!list) return -1;
  char* items = nullptr;
  int count = 0;
  if (!std::strchr(list, ':')) {
    // one directory alone is a list of one
    if (std::strlen(list) >= std::size_t(UG_PARAM_TEXT_SIZE)) return -1;
    if (std::snprintf(full_path, UG_PATH_SIZE, "%s/%s", list, name) >= UG_PATH_SIZE) {
      full_path[0] = '\0';
      return -1;
    }
    return ug_check_file_isreg(full_path) == 0 ? 0 : -1;
  }
  if (ug_get_items_from_list(list, ':', &items, &count) != 0) return -1;
  int result = -1;
  for (int i = 0; i < count && result != 0; ++i) {
    const char* dir = items + std::size_t(i) * std::size_t(UG_PARAM_TEXT_SIZE);
    if (std::snprintf(full_path, UG_PATH_SIZE, "%s/%s", dir, name) >= UG_PATH_SIZE) continue;
    if (ug_check_file_isreg(full_path) == 0) result = 0;
  }
  ug_free(items);
  return result;
}
