// Prints a text wrapped into lines of at most 80 columns after an indent; ";" breaks a line (two
// leave an empty one) and "^" switches a hanging indent of three more blanks.
#include <string>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_param.hpp"

void ug_parse_text_string(int indent, const char* text) {
  if (!text) return;
  if (indent < 0) indent = 0;
  std::string line;
  int column = 0, hang = 0;
  bool has_words = false, after_break = false;
  auto start_line = [&]() {
    line.assign(std::size_t(indent + hang), ' ');
    column = indent + hang;
    has_words = false;
  };
  auto print = [&]() { ug_message(line.c_str()); };
  start_line();
  std::string word;
  auto take = [&]() {
    if (word.empty()) return;
    if (word == ";") {
      if (has_words) {
        print();
        start_line();
      } else if (after_break) {
        ug_message(std::string(std::size_t(indent), ' ').c_str());  // the indent alone
      }
      after_break = true;
    } else if (word == "^") {
      hang = hang ? 0 : 3;
      if (!has_words) start_line();
    } else {
      int length = int(word.size());
      if (has_words && column + length + 1 > 80) {
        print();
        start_line();
      }
      line += word;
      line += ' ';
      column += length + 1;
      has_words = true;
      after_break = false;
    }
    word.clear();
  };
  for (const char* p = text; *p; ++p) {
    if (*p == ' ' || *p == '\t')
      take();
    else
      word += *p;
  }
  take();
  if (has_words) print();
}
