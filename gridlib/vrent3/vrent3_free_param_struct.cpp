// Releases the parameter record when the library built it; forgets it in any case.
#include "gridlib/vrent3/vrent3_lines.hpp"

using vrent3l::state;

void vrent3_free_param_struct() {
  if (state().param && state().param_owned) ug_free_param(state().param);
  state().param = nullptr;
  state().param_owned = 0;
}
