// Release of a parameter record with every array and long description it owns.
#include <initializer_list>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_param.hpp"

// Tears a parameter record down from the inside out: first the separately allocated description
// texts, then the arrays of the char, double and int groups, and the record itself last. The order
// is forced, because each stage reads its pointers from memory that a later stage releases. A null
// record is accepted and does nothing. The pointer comes in by value, so the caller's copy dangles
// afterwards and must not be used again.
void ug_free_param(UG_Param_Struct* r) {
  if (!r) return;
  // The texts hang off this array, so it must exist before its entries are read and must outlive
  // the loop.
  if (r->Char_Param_Info)
    for (int i = 0; i < r->Char_Param_Count; ++i) ug_free(r->Char_Param_Info[i]);
  if (r->Double_Param_Info)
    for (int i = 0; i < r->Double_Param_Count; ++i) ug_free(r->Double_Param_Info[i]);
  if (r->Int_Param_Info)
    for (int i = 0; i < r->Int_Param_Count; ++i) ug_free(r->Int_Param_Info[i]);
  // Every other array is one block without per-entry allocations, so a single release each is
  // enough.
  for (void* p : {static_cast<void*>(r->Char_Param_Description), static_cast<void*>(r->Char_Param_Info),
                  static_cast<void*>(r->Char_Param_Name), static_cast<void*>(r->Char_Param_Alt_Names),
                  static_cast<void*>(r->Char_Param_Value), static_cast<void*>(r->Char_Param_Default),
                  static_cast<void*>(r->Char_Param_Rank), static_cast<void*>(r->Char_Param_Kind),
                  static_cast<void*>(r->Double_Param_Description), static_cast<void*>(r->Double_Param_Info),
                  static_cast<void*>(r->Double_Param_Name), static_cast<void*>(r->Double_Param_Alt_Names),
                  static_cast<void*>(r->Double_Param_Rank), static_cast<void*>(r->Double_Param_Vector_Length),
                  static_cast<void*>(r->Double_Param_Vector_Start), static_cast<void*>(r->Double_Param_Value),
                  static_cast<void*>(r->Double_Vector_Data), static_cast<void*>(r->Double_Param_Default),
                  static_cast<void*>(r->Double_Param_Max), static_cast<void*>(r->Double_Param_Min),
                  static_cast<void*>(r->Int_Param_Description), static_cast<void*>(r->Int_Param_Info),
                  static_cast<void*>(r->Int_Param_Name), static_cast<void*>(r->Int_Param_Alt_Names),
                  static_cast<void*>(r->Int_Param_Rank), static_cast<void*>(r->Int_Param_Vector_Length),
                  static_cast<void*>(r->Int_Param_Vector_Start), static_cast<void*>(r->Int_Param_Value),
                  static_cast<void*>(r->Int_Vector_Data), static_cast<void*>(r->Int_Param_Default),
                  static_cast<void*>(r->Int_Param_Max), static_cast<void*>(r->Int_Param_Min)})
    ug_free(p);
  // Must stay last, since the list above is read out of the record.
  ug_free(r);
}
