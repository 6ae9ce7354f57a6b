#include "support/vardoa_cmdline.hpp"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

// The dashes a word meant as an option can begin with, and the blanks that can stand before one.
constexpr std::string_view kDashes[] = {"-",      "\u00AD", "\u2010", "\u2011", "\u2012", "\u2013", "\u2014",
                                        "\u2015", "\u2212", "\uFE58", "\uFE63", "\uFF0D"};
constexpr std::string_view kHiddenBlanks[] = {"\u00A0", "\u2007", "\u200B", "\u202F", "\u2060", "\uFEFF"};

// The length of the run of dashes and hidden blanks that begins `w`, and the number of dashes in it.
std::size_t leadingDashes(std::string_view w, int& dashes) {
  dashes = 0;
  std::size_t at = 0;
  auto skip = [&](const auto& set) {
    for (const std::string_view d : set)
      if (w.substr(at).starts_with(d)) {
        at += d.size();
        return true;
      }
    return false;
  };
  for (;;) {
    if (skip(kDashes))
      ++dashes;
    else if (!skip(kHiddenBlanks))
      return at;
  }
}

}  // namespace

int vardoa_cmdLine2Arguments(const char* line, int count, char** words, char** copy, int* found) {
  if (copy) *copy = nullptr;
  if (found) *found = 0;
  if (!line || !words || !copy || count < 1) return 0;
  const std::size_t n = std::strlen(line);
  char* buf = static_cast<char*>(std::malloc(n + 1));
  if (!buf) return 0;
  std::memcpy(buf, line, n + 1);
  *copy = buf;
  int stored = 0, total = 0;
  char* s = buf;
  while (*s) {
    while (blank(*s)) *s++ = '\0';
    if (!*s) break;
    if (stored < count) words[stored++] = s;
    ++total;
    while (*s && !blank(*s)) ++s;
  }
  words[stored] = nullptr;
  if (found) *found = total;
  return stored;
}

bool vardoa_readsAsOption(const char* w) {
  int dashes = 0;
  return w && (leadingDashes(w, dashes), dashes > 0);
}

std::string vardoa_optionGuess(const char* w) {
  if (!vardoa_readsAsOption(w)) return {};
  int dashes = 0;
  std::string_view rest(w);
  rest.remove_prefix(leadingDashes(rest, dashes));
  std::string guess = "-";
  for (const char c : rest) {
    if (c == '=' || c == ':' || static_cast<unsigned char>(c) <= ' ') break;
    guess += c;
  }
  return guess;
}
