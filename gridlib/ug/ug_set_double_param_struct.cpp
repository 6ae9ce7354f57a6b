// Registration of a double entry (scalar or vector) of a parameter record.
#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_param.hpp"
#include "gridlib/ug/ug_param_group.hpp"

int ug_set_double_param_struct(const char* name, const char* alt_names, const char* description, const char* info,
                               int rank, int vector_flag, double default_value, double minimum, double maximum,
                               UG_Param_Struct* record) {
  return ugparam::register_numeric(record, ugparam::double_group(record), 100419,
                                   "*** ERROR 100419 : unable to allocate required memory ***", name, alt_names,
                                   description, info, rank, vector_flag, default_value, minimum, maximum);
}
