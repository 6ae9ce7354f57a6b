// Default values of the entries registered since the previous call.
#include <cstring>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_param.hpp"

namespace {

// The entries of each group that already hold their defaults (one record is built at a time).
struct DefaultedCounts {
  int ints = 0;
  int doubles = 0;
  int chars = 0;
};
DefaultedCounts defaulted;

}  // namespace

int ug_set_param_def(UG_Param_Struct* r) {
  if (!r) {
    defaulted = DefaultedCounts{};
    return 0;
  }
  for (int i = defaulted.ints; i < r->Int_Param_Count; ++i)
    if (r->Int_Param_Vector_Length[i] == -1) r->Int_Param_Value[i] = r->Int_Param_Default[i];
  for (int i = defaulted.doubles; i < r->Double_Param_Count; ++i)
    if (r->Double_Param_Vector_Length[i] == -1) r->Double_Param_Value[i] = r->Double_Param_Default[i];
  for (int i = defaulted.chars; i < r->Char_Param_Count; ++i)
    std::memcpy(r->Char_Param_Value[i], r->Char_Param_Default[i], UG_PARAM_TEXT_SIZE);
  defaulted = {r->Int_Param_Count, r->Double_Param_Count, r->Char_Param_Count};
  return 0;
}
