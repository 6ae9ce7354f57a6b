// Whether a query names an entry: its name, with an optional leading "-", the name with a suffix
// after "@", or one of its blank-separated alternative names, again with an optional "-".
#include <cstring>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_param.hpp"

namespace {

bool same_with_dash(const char* query, const char* name, std::size_t length) {
  if (length == 0) return false;
  if (std::strlen(query) == length && std::strncmp(query, name, length) == 0) return true;
  return query[0] == '-' && std::strlen(query + 1) == length && std::strncmp(query + 1, name, length) == 0;
}

}  // namespace

int ug_get_param_name_from_alt_names(const char* name, const char* alt_names, const char* query) {
  if (same_with_dash(query, name, std::strlen(name))) return 1;
  if (const char* at = std::strchr(query, '@')) {
    std::size_t before = std::size_t(at - query);
    if (before > 24 || std::strlen(query) > 28) return -1;
    return before == std::strlen(name) && std::strncmp(query, name, before) == 0 ? 1 : 0;
  }
  const char* p = alt_names;
  while (p && *p) {
    const char* end = std::strchr(p, ' ');
    std::size_t length = end ? std::size_t(end - p) : std::strlen(p);
    if (same_with_dash(query, p, length)) return 1;
    if (!end) break;
    p = end + 1;
  }
  return 0;
}
