// Argument vectors: separately allocated texts ended by a null pointer, element 0 the program.
// Appending, copying and release.
#include <cstdio>
#include <cstring>
#include <string>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_argv.hpp"

namespace {

// A null vector counts as empty, so append can start from one.
std::size_t length_of(char** argv) {
  std::size_t n = 0;
  while (argv && argv[n]) ++n;
  return n;
}

// The caller owns the returned block. On failure the error line is already printed under the
// caller's number, so callers only pass the code on.
char* copy_text(const char* text, int error_number, const char* what) {
  int e = 0;
  std::size_t n = std::strlen(text);
  char* copy = static_cast<char*>(ug_malloc(&e, n + 1));
  if (e > 0) {
    char line[120];
    std::snprintf(line, sizeof line, "*** ERROR %i : %s ***", error_number, what);
    ug_error_message(line);
    return nullptr;
  }
  std::memcpy(copy, text, n + 1);
  return copy;
}

// Appends one text (no count): 0 or an allocation error.
int append(char*** argv, const char* text) {
  // This text is a command, not an argument: it stores a new vector whose only element is an empty
  // program name. The pointer in *argv is overwritten, so it should not hold a vector at that
  // point.
  if (std::strcmp(text, "allocate_and_initialize_argv") == 0) {
    int e = 0;
    char** fresh = static_cast<char**>(ug_malloc(&e, 2 * sizeof(char*)));
    char* program = e == 0 ? static_cast<char*>(ug_malloc(&e, 1)) : nullptr;
    if (e > 0) {
      ug_free(fresh);
      ug_error_message("*** ERROR 100427 : unable to allocate space for argument vector ***");
      return 100427;
    }
    program[0] = '\0';
    fresh[0] = program;
    fresh[1] = nullptr;
    *argv = fresh;
    return 0;
  }
  std::size_t n = length_of(*argv);
  // Copying the text before growing the vector means a failed copy leaves *argv as it was.
  char* copy = copy_text(text, 100424, "unable to allocate space for new argument");
  if (!copy) return 100424;
  int e = 0;
  // Two slots beyond the n texts: one for the new text, one for the closing null. With n = 3 the
  // text goes to slot 3 and the null to slot 4.
  char** grown = static_cast<char**>(ug_realloc(&e, *argv, (n + 2) * sizeof(char*)));
  if (e > 0) {
    ug_free(copy);
    ug_error_message("*** ERROR 100423 : unable to reallocate space for argument vector ***");
    return 100423;
  }
  grown[n] = copy;
  grown[n + 1] = nullptr;
  *argv = grown;
  return 0;
}

// Joins the values into one argument, so 1, 2, 3 becomes "1,2,3" and a lone 5 becomes "5,". With n
// of 0 or less the text is empty, and ug_add_char_arg then adds nothing and returns 0.
template <class T>
int add_vector(int n, const T* values, const char* format, int error_number, int* argc, char*** argv) {
  std::string text;
  // The longest item is a double such as -1.23456789012345e-100, 22 characters.
  char item[40];
  for (int i = 0; i < n; ++i) {
    std::snprintf(item, sizeof item, format, values[i]);
    if (i) text += ",";
    text += item;
  }
  // a single value keeps a trailing "," so that it reads back as a list
  if (n == 1) text += ",";
  if (text.size() > 30 * std::size_t(n > 0 ? n : 0) + 1) {
    char line[120];
    std::snprintf(line, sizeof line, "*** ERROR %i : unable to allocate space for %s vector argument ***", error_number,
                  error_number == 100429 ? "int" : "double");
    ug_error_message(line);
    return error_number;
  }
  return ug_add_char_arg(text.c_str(), argc, argv);
}

}  // namespace

// Null or empty text is skipped with success, leaving vector and count unchanged. The count
// includes the program element and changes only after append succeeds, so the two stay in step.
int ug_add_char_arg(const char* text, int* argc, char*** argv) {
  if (!text || !*text) return 0;
  if (int err = append(argv, text)) return err;
  if (std::strcmp(text, "allocate_and_initialize_argv") == 0)
    *argc = 1;
  else
    ++*argc;
  return 0;
}

int ug_add_flag_arg(const char* text, int* argc, char*** argv) { return ug_add_char_arg(text, argc, argv); }

int ug_add_int_arg(int value, int* argc, char*** argv) {
  char text[32];
  std::snprintf(text, sizeof text, "%i", value);
  return ug_add_char_arg(text, argc, argv);
}

// Fifteen significant digits keep 0.1 as "0.1", where seventeen would give 0.10000000000000001.
int ug_add_double_arg(double value, int* argc, char*** argv) {
  char text[40];
  std::snprintf(text, sizeof text, "%.15g", value);
  return ug_add_char_arg(text, argc, argv);
}

int ug_add_int_vector_arg(int n, const int* values, int* argc, char*** argv) {
  return add_vector(n, values, "%i", 100429, argc, argv);
}

int ug_add_double_vector_arg(int n, const double* values, int* argc, char*** argv) {
  return add_vector(n, values, "%.15g", 100428, argc, argv);
}

// Keeps no count, so a caller that tracks argc has to update it itself.
int ug_add_new_arg(char*** argv, const char* text) {
  if (!text || !*text) return 0;
  return append(argv, text);
}

// strtok_r writes terminators into text, so it must be a writable buffer and is cut up afterwards.
// Runs of spaces give no empty words: "-a  3" adds "-a" and "3". If a word fails, those before it
// stay in the vector.
int ug_add_list_arg(char* text, int* argc, char*** argv) {
  if (*argc == 0)
    if (int err = ug_add_char_arg("allocate_and_initialize_argv", argc, argv)) return err;
  char* save = nullptr;
  for (char* word = strtok_r(text, " ", &save); word; word = strtok_r(nullptr, " ", &save))
    if (int err = ug_add_char_arg(word, argc, argv)) return err;
  return 0;
}

// The texts are duplicated too, so the copy is released separately with ug_free_argv. *copy stays
// null unless everything succeeded.
int ug_copy_argv(char* const* argv, char*** copy) {
  *copy = nullptr;
  std::size_t n = 0;
  while (argv && argv[n]) ++n;
  int e = 0;
  char** out = static_cast<char**>(ug_malloc(&e, (n + 1) * sizeof(char*)));
  if (e > 0) {
    ug_error_message("*** ERROR 100425 : unable to reallocate space for argument vector copy ***");
    return 100425;
  }
  // ug_free_argv stops at the first null, so clearing all slots first lets it release a
  // half-filled copy: if text 2 fails, it frees texts 0 and 1.
  for (std::size_t i = 0; i <= n; ++i) out[i] = nullptr;
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = copy_text(argv[i], 100426, "unable to allocate space for argument copy");
    if (!out[i]) {
      ug_free_argv(out);
      return 100426;
    }
  }
  *copy = out;
  return 0;
}

void ug_free_argv(char** argv) {
  if (!argv) return;
  for (std::size_t i = 0; argv[i]; ++i) ug_free(argv[i]);
  ug_free(argv);
}

// Resets both outputs without releasing what *argv held, then swaps the empty program name for a
// copy of program, which must not be null. The count stays 1 because the element is replaced, not
// added.
int ug_start_argv(const char* program, int* argc, char*** argv) {
  *argv = nullptr;
  *argc = 0;
  if (int err = ug_add_char_arg("allocate_and_initialize_argv", argc, argv)) return err;
  char* copy = copy_text(program, 100427, "unable to allocate space for argument vector");
  if (!copy) {
    ug_free_argv(*argv);
    *argv = nullptr;
    *argc = 0;
    return 100427;
  }
  ug_free((*argv)[0]);
  (*argv)[0] = copy;
  return 0;
}
