// A program's parameter record: the common parameters, those of every registered initializer, then
// the argument vector.
#include <algorithm>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_param.hpp"

namespace {

constexpr int max_functions = 50;

struct Initializers {
  UgProgParamFunction1 type_1[max_functions] = {};
  int n_type_1 = 0;
  UgProgParamFunction2 type_2[max_functions] = {};
  int n_type_2 = 0;
  int n_dim = 0;
};
Initializers table;

template <class F>
void append(F (&list)[max_functions], int& n, F function) {
  if (!function || n == max_functions || std::find(list, list + n, function) != list + n) return;
  list[n++] = function;
}

}  // namespace

void ug_set_prog_param_function1(UgProgParamFunction1 function) { append(table.type_1, table.n_type_1, function); }

void ug_set_prog_param_function2(UgProgParamFunction2 function) { append(table.type_2, table.n_type_2, function); }

void ug_set_prog_param_n_dim(int n_dim) { table.n_dim = n_dim; }

int ug_check_prog_param_functions() { return table.n_type_1 > 0 || table.n_type_2 > 0 ? 1 : 0; }

void ug_reset_prog_param_functions() { table = Initializers{}; }

int ug_set_prog_param(char* const argv[], int argc, int check_flag, int ignore_flag, int message_level,
                      UG_Param_Struct** record) {
  *record = nullptr;
  UG_Param_Struct* r = nullptr;
  int err = ug_malloc_param(&r);
  if (!err) err = ug_initialize_param(r);
  for (int i = 0; !err && i < table.n_type_1; ++i) err = table.type_1[i](table.n_dim, r);
  for (int i = 0; !err && i < table.n_type_2; ++i) err = table.type_2[i](r);
  if (!err) err = ug_set_params_from_arg(argv, argc, ignore_flag, message_level, r);
  if (err) {
    ug_free_param(r);
    return err;
  }
  if (check_flag) ug_check_param(r);
  *record = r;
  return 0;
}

int ug_check_prog_param(char* const argv[], int argc, int message_level) {
  UG_Param_Struct* r = nullptr;
  int err = ug_set_prog_param(argv, argc, 0, 0, message_level, &r);
  ug_free_param(r);
  return err;
}
