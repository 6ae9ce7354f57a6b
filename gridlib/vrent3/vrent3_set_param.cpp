// Builds the library's parameter record from the registered initializers and the arguments.
#include "gridlib/vrent3/vrent3_lines.hpp"

using vrent3l::state;

int vrent3_set_param(int argc, char* const argv[], int kind) {
  UG_Param_Struct* record = nullptr;
  int err = ug_set_prog_param(argv, argc, 1, 0, kind, &record);
  if (err) return err;
  vrent3_free_param_struct();
  state().param = record;
  state().param_owned = 1;
  if (argc > 1) vrent3_check_param();
  return 0;
}
