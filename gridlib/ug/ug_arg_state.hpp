// What the current argument of an argument vector was found to be, and a vector still gathering
// its values, which carries over from one argument (and one call) to the next. Private to the
// argument routines.
#pragma once

#include "gridlib/ug/ug_param.hpp"

namespace ugarg {

// Param_Type_Flag values.
enum : int {
  none = 0,
  string_param = 1,
  double_scalar = 2,
  int_scalar = 3,
  double_vector = 4,
  int_vector = 5,
  double_vector_pending = -4,
  int_vector_pending = -5,
  general = 6,
  general_with_value = 7,
};

struct ArgState {
  int type = none;
  int index = 0;
  int entries = 0;
  int vector_index = 0;
  int* int_values = nullptr;
  double* double_values = nullptr;
  const UG_Param_Struct* record = nullptr;  // the record a pending vector belongs to
};

ArgState& state();
// Frees the gathered values and clears the pending state.
void drop_vector();
// The entry a name stands for: its type (the values above) and index within its group, or false.
bool look_up(const char* name, UG_Param_Struct* r, int& type, int& index);
// Message flag of the setters by index: the message level, 0 for a rank-0 entry.
int flag_of(UG_Param_Struct* r, int type, int index, int message_level);
// Stores the converted value of the entry the state names (a complete vector frees its gathered
// values): 0 or an error number.
int apply(UG_Param_Struct* r, int message_level, const char* text, int int_value, double double_value);

}  // namespace ugarg
