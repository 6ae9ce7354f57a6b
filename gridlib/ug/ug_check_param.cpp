// Every scalar of a record brought inside its bounds.
#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_param.hpp"
#include "gridlib/ug/ug_param_group.hpp"

namespace {

template <class T>
void clamp_all(ugparam::NumGroup<T> g) {
  for (int i = 0; i < g.count; ++i)
    if (g.vector_length[i] == -1) g.value[i] = ugparam::clamped(g.value[i], g.minimum[i], g.maximum[i]);
}

}  // namespace

int ug_check_param(UG_Param_Struct* record) {
  if (!record) return 0;
  clamp_all(ugparam::int_group(record));
  clamp_all(ugparam::double_group(record));
  return 0;
}
