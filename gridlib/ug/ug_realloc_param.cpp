// Growth of the groups of a parameter record that outgrew their capacity, by a quarter each time.
#include <cmath>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_param.hpp"
#include "gridlib/ug/ug_param_group.hpp"

namespace {

int grown(int capacity) { return int(std::lround(1.25 * capacity)); }

}  // namespace

// A group whose growth fails keeps its capacity, so the record stays valid for ug_free_param.
int ug_realloc_param(UG_Param_Struct* r) {
  struct Step {
    int count, capacity;
    ugparam::Group group;
    int error;
    const char* line;
  };
  const Step steps[] = {
      {r->Char_Param_Count, r->Max_Char_Params, ugparam::Group::text, 100415,
       "*** ERROR 100415 : unable to reallocate space for parameter structure ***"},
      {r->Double_Param_Count, r->Max_Double_Params, ugparam::Group::real, 100416,
       "*** ERROR 100416 : unable to reallocate space for parameter structure ***"},
      {r->Int_Param_Count, r->Max_Int_Params, ugparam::Group::integer, 100417,
       "*** ERROR 100417 : unable to reallocate space for parameter structure ***"},
  };
  for (const Step& s : steps) {
    if (s.count <= s.capacity) continue;
    int capacity = s.capacity;
    while (capacity < s.count) capacity = grown(capacity);
    if (ugparam::resize_group(r, s.group, s.capacity, capacity)) {
      ug_error_message(s.line);
      return s.error;
    }
  }
  return 0;
}
