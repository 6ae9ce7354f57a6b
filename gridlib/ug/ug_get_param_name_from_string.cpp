// Splits one argument text into a parameter name and its value: two blank-separated words, or one
// word "name=value".
#include <cstring>
#include <string>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_param.hpp"

// name and value are buffers of UG_PARAM_TEXT_SIZE bytes; a longer word is unreadable (-2).
int ug_get_param_name_from_string(const char* text, char* name, char* value) {
  name[0] = '\0';
  value[0] = '\0';
  std::string t(text);
  if (t.find('#') != std::string::npos) return -1;
  std::size_t b = t.find_first_not_of(' ');
  if (b == std::string::npos) return -1;
  t = t.substr(b, t.find_last_not_of(' ') - b + 1);
  if (t[0] == '=') return -2;
  std::string n, v;
  std::size_t blank = t.find(' ');
  if (blank != std::string::npos) {
    n = t.substr(0, blank);
    v = t.substr(t.find_first_not_of(' ', blank));
  } else {
    std::size_t eq = t.find('=');
    if (eq == std::string::npos) {
      if (t.size() >= std::size_t(UG_PARAM_TEXT_SIZE)) return -2;
      std::memcpy(name, t.c_str(), t.size() + 1);
      return -4;
    }
    n = t.substr(0, eq);
    v = t.substr(eq + 1);
  }
  if (n.size() >= std::size_t(UG_PARAM_TEXT_SIZE) || v.size() >= std::size_t(UG_PARAM_TEXT_SIZE)) return -2;
  std::memcpy(name, n.c_str(), n.size() + 1);
  std::memcpy(value, v.c_str(), v.size() + 1);
  return v.empty() ? -5 : 0;
}
