// Collects what the suite prints through its message hooks, for the tests of the base layer; the
// hooks are cleared, the memory monitor switched off and the failure seam cleared at the end.
#pragma once
#include <string>
#include <vector>

#include "gridlib/ug/ug.hpp"

namespace uglines {

inline std::vector<std::string>& messages() {
  static std::vector<std::string> lines;
  return lines;
}
inline std::vector<std::string>& errors() {
  static std::vector<std::string> lines;
  return lines;
}

// While alive, every ordinary line goes to messages() and every error line to errors().
struct Capture {
  Capture() {
    messages().clear();
    errors().clear();
    ug_register_message([](FILE*, int, const char* text) {
      messages().push_back(text);
      return 0;
    });
    ug_register_error_message([](FILE*, const char* text) {
      errors().push_back(text);
      return 0;
    });
  }
  ~Capture() {
    ug_memory_monitor("off");
    ug_malloc_fail_from(0);
    ug_message_reset();
  }
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  bool error_has(const std::string& part) const {
    for (const auto& l : errors())
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
};

}  // namespace uglines
