// Conversion of an argument value to the type of the parameter it was given for: text, scalar, a
// vector in list form ("4-6,", "1.5,2.5") or by count, or one more value of a pending vector.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_arg_state.hpp"
#include "gridlib/ug/ug_param.hpp"

namespace {

// Converts an argument's text according to the current parameter type. Vectors come either
// complete as a list, or as a count that allocates the block and switches the type to pending,
// after which later calls fill it value by value. The fill position lives in the shared argument
// state, so only one vector can be pending at a time.
int unreadable() {
  ug_error_message("*** ERROR 410 : error processing input parameters ***");
  return 410;
}

// Drops empty items, which is why a trailing comma can mark a list: "3," is the single value 3,
// while "3" is a count of three.
std::vector<std::string> comma_items(const char* value) {
  std::vector<std::string> items;
  std::string item;
  for (const char* p = value;; ++p) {
    if (*p == ',' || *p == '\0') {
      if (!item.empty()) items.push_back(item);
      item.clear();
      if (*p == '\0') break;
    } else {
      item += *p;
    }
  }
  return items;
}

}  // namespace

// The caller must pass the same type, count and vector pointers again while a vector is pending,
// because they carry the progress between calls.
int ug_get_param_from_value(char* text, const char* value, int* count, int* int_value, int* type, int** int_vector,
                            double* double_value, double** double_vector) {
  ugarg::ArgState& s = ugarg::state();
  switch (*type) {
    case ugarg::string_param:
    case ugarg::general:
    case ugarg::general_with_value: {
      std::size_t n = std::strlen(value);
      if (n >= std::size_t(UG_PARAM_TEXT_SIZE)) return unreadable();
      std::memcpy(text, value, n + 1);
      return 0;
    }
    case ugarg::double_scalar:
      return std::sscanf(value, "%lf", double_value) == 1 ? 0 : unreadable();
    case ugarg::int_scalar:
      // "%i" also takes hexadecimal and octal, so "010" reads as 8.
      return std::sscanf(value, "%i", int_value) == 1 ? 0 : unreadable();
    case ugarg::double_vector:
    case ugarg::int_vector: {
      bool is_int = *type == ugarg::int_vector;
      // For ints a "-" also means a list: "4-6" is three values and "-5" is one, not a negative
      // count.
      bool list = std::strchr(value, ',') || (is_int && std::strchr(value, '-'));
      int e = 0;
      if (list) {
        std::vector<std::string> items = comma_items(value);
        for (const std::string& item : items)
          if (item.size() >= std::size_t(UG_PARAM_TEXT_SIZE)) return unreadable();
        // first pass: the number of values
        std::int64_t n = 0;
        for (const std::string& item : items) {
          if (is_int) {
            int a = 0, b = 0;
            if (ug_get_int_range_from_string(item.c_str(), &a, &b)) return 410;
            // Computed in 64 bits because a wide range can exceed int; a descending range such as
            // "6-4" adds nothing.
            if (a <= b) n += std::int64_t(b) - a + 1;
          } else {
            double d = 0;
            if (std::sscanf(item.c_str(), "%lg", &d) != 1) return unreadable();
            ++n;
          }
        }
        if (n == 0) return -4;
        // The cap keeps the int index and the returned count from overflowing.
        if (n > 100000000) return unreadable();
        void* block = ug_malloc(&e, std::size_t(n) * (is_int ? sizeof(int) : sizeof(double)));
        if (e > 0) {
          ug_error_message("*** ERROR 100409 : unable to allocate space for vector parameter ***");
          return 100409;
        }
        // second pass: the values
        int k = 0;
        // Repeats the parsing without checks, since the first pass already accepted these same
        // items.
        for (const std::string& item : items) {
          if (is_int) {
            int a = 0, b = 0;
            ug_get_int_range_from_string(item.c_str(), &a, &b);
            // A 64-bit counter lets the loop end even when b is the largest int.
            for (std::int64_t v = a; v <= b; ++v) static_cast<int*>(block)[k++] = int(v);
          } else {
            std::sscanf(item.c_str(), "%lg", &static_cast<double*>(block)[k++]);
          }
        }
        *count = int(n);
        if (is_int)
          *int_vector = static_cast<int*>(block);
        else
          *double_vector = static_cast<double*>(block);
        return 0;
      }
      int n = 0;
      if (std::sscanf(value, "%i", &n) != 1 || n < 0) return unreadable();
      if (n == 0) return -4;
      void* block = ug_malloc(&e, std::size_t(n) * (is_int ? sizeof(int) : sizeof(double)));
      if (e > 0) {
        ug_error_message("*** ERROR 100409 : unable to allocate space for vector parameter ***");
        return 100409;
      }
      *count = n;
      if (is_int)
        *int_vector = static_cast<int*>(block);
      else
        *double_vector = static_cast<double*>(block);
      *type = is_int ? ugarg::int_vector_pending : ugarg::double_vector_pending;
      // Restarts the filling for the new block; the values arrive in later calls.
      s.vector_index = 0;
      return 0;
    }
    case ugarg::double_vector_pending: {
      double d = 0;
      if (std::sscanf(value, "%lg", &d) != 1) return unreadable();
      (*double_vector)[s.vector_index++] = d;
      // Once full, the type returns to the plain vector, so a further value would start a new one.
      if (s.vector_index >= *count) *type = ugarg::double_vector;
      return 0;
    }
    case ugarg::int_vector_pending: {
      int a = 0, b = 0;
      if (ug_get_int_range_from_string(value, &a, &b)) return 410;
      // The whole range must fit before anything is stored: with a count of 5 and 3 values filled,
      // "1-3" is refused.
      if (a <= b && std::int64_t(b) - a + 1 > std::int64_t(*count) - s.vector_index) return unreadable();
      for (std::int64_t v = a; v <= b; ++v) (*int_vector)[s.vector_index++] = int(v);
      if (s.vector_index >= *count) *type = ugarg::int_vector;
      return 0;
    }
    default:
      return -2;
  }
}
