// The library's parameter record and its typed access.
#include "gridlib/vrent3/vrent3_lines.hpp"

using vrent3l::state;

// The new record is built in a local pointer first, so when ug_set_prog_param fails its code is
// returned and the record in use stays untouched.
int vrent3_set_param(int argc, char* const argv[], int kind) {
  UG_Param_Struct* record = nullptr;
  int err = ug_set_prog_param(argv, argc, 1, 0, kind, &record);
  if (err) return err;
  // This must come before the assignment below: it clears state().param, so run afterwards it
  // would free the new record.
  vrent3_free_param_struct();
  state().param = record;
  state().param_owned = 1;
  if (argc > 1) vrent3_check_param();
  return 0;
}

// The pointer is borrowed; it dangles once vrent3_free_param_struct or a successful
// vrent3_set_param has freed an owned record.
UG_Param_Struct* vrent3_get_param_struct() { return state().param; }

// A record that is not owned is only detached. Clearing both fields makes a second call harmless.
void vrent3_free_param_struct() {
  if (state().param && state().param_owned) ug_free_param(state().param);
  state().param = nullptr;
  state().param_owned = 0;
}

// The accessors hand back the ug_ return code unchanged; per_id, for one, takes a result above
// zero as found.
int vrent3_get_char_param(const char* name, char* value) { return ug_get_char_param(name, value, state().param); }
int vrent3_get_double_param(const char* name, double* value) {
  return ug_get_double_param(name, value, state().param);
}
int vrent3_get_double_param_vector(const char* name, int* count, double** values) {
  return ug_get_double_param_vector(name, count, values, state().param);
}
int vrent3_get_int_param(const char* name, int* value) { return ug_get_int_param(name, value, state().param); }
int vrent3_get_int_param_vector(const char* name, int* count, int** values) {
  return ug_get_int_param_vector(name, count, values, state().param);
}
int vrent3_set_char_param(const char* name, const char* value) {
  return ug_set_char_param(name, value, state().param);
}
int vrent3_set_double_param(const char* name, double value) {
  return ug_set_double_param(name, value, state().param);
}
int vrent3_set_double_param_vector(const char* name, int count, const double* values) {
  return ug_set_double_param_vector(name, count, values, state().param);
}
int vrent3_set_int_param(const char* name, int value) { return ug_set_int_param(name, value, state().param); }
int vrent3_set_int_param_vector(const char* name, int count, const int* values) {
  return ug_set_int_param_vector(name, count, values, state().param);
}
