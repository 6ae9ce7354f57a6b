// Registration of an int entry (scalar or vector) of a parameter record.
#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_param.hpp"
#include "gridlib/ug/ug_param_group.hpp"

int ug_set_int_param_struct(const char* name, const char* alt_names, const char* description, const char* info,
                            int rank, int vector_flag, int default_value, int minimum, int maximum,
                            UG_Param_Struct* record) {
  return ugparam::register_numeric(record, ugparam::int_group(record), 100420,
                                   "*** ERROR 100420 : unable to allocate required memory ***", name, alt_names,
                                   description, info, rank, vector_flag, std::int32_t(default_value),
                                   std::int32_t(minimum), std::int32_t(maximum));
}
