// Creation of a parameter record, and the growth of its groups that creation and registration share.
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_param.hpp"
#include "gridlib/ug/ug_param_group.hpp"

namespace ugparam {

namespace {

// Address of one array pointer in the record with its element size, which lets resize_group grow
// arrays of different types in one loop. For a name array the element is 25 bytes, so 100 entries
// take 2500.
struct Array {
  void** pointer;
  std::size_t element;
};

template <class P>
Array array(P*& p) {
  return {reinterpret_cast<void**>(&p), sizeof(*p)};
}

// Must list each array that resize_group fills with blank entries; one left out would keep its old
// length and be written past its end. The two Vector_Data arrays are not resized here.
std::vector<Array> arrays_of(UG_Param_Struct* r, Group group) {
  switch (group) {
    case Group::text:
      return {array(r->Char_Param_Description), array(r->Char_Param_Info), array(r->Char_Param_Name),
              array(r->Char_Param_Alt_Names), array(r->Char_Param_Value), array(r->Char_Param_Default),
              array(r->Char_Param_Rank), array(r->Char_Param_Kind)};
    case Group::real:
      return {array(r->Double_Param_Description), array(r->Double_Param_Info), array(r->Double_Param_Name),
              array(r->Double_Param_Alt_Names), array(r->Double_Param_Rank), array(r->Double_Param_Vector_Length),
              array(r->Double_Param_Vector_Start), array(r->Double_Param_Value), array(r->Double_Param_Default),
              array(r->Double_Param_Max), array(r->Double_Param_Min)};
    case Group::integer:
      break;
  }
  return {array(r->Int_Param_Description), array(r->Int_Param_Info), array(r->Int_Param_Name),
          array(r->Int_Param_Alt_Names), array(r->Int_Param_Rank), array(r->Int_Param_Vector_Length),
          array(r->Int_Param_Vector_Start), array(r->Int_Param_Value), array(r->Int_Param_Default),
          array(r->Int_Param_Max), array(r->Int_Param_Min)};
}

// Blanks entries from to to - 1 and leaves the lower ones as they were, so growth keeps what is
// already registered.
template <class T>
void init_numeric(NumGroup<T> g, int from, int to) {
  for (int i = from; i < to; ++i) {
    g.description[i][0] = '\0';
    g.info[i] = nullptr;
    g.name[i][0] = '\0';
    g.alt_names[i][0] = '\0';
    g.rank[i] = 5;
    g.vector_length[i] = -1;
    g.vector_start[i] = 0;
    g.value[i] = g.default_value[i] = g.maximum[i] = g.minimum[i] = T(0);
  }
}

}  // namespace

// Grows a group to capacity, which must be above zero, and returns 1 when an allocation fails.
// Arrays grown before the failure stay in the record, but the Max count keeps its old value, so it
// never promises room that some array lacks.
int resize_group(UG_Param_Struct* r, Group group, int from, int capacity) {
  int e = 0;
  for (const Array& a : arrays_of(r, group)) {
    void* grown = ug_realloc(&e, *a.pointer, a.element * std::size_t(capacity));
    // ug_realloc hands back the old block on failure, so the test is on e and not on a null
    // result.
    if (e > 0) return 1;
    *a.pointer = grown;
  }
  switch (group) {
    case Group::text:
      for (int i = from; i < capacity; ++i) {
        r->Char_Param_Description[i][0] = '\0';
        r->Char_Param_Info[i] = nullptr;
        r->Char_Param_Name[i][0] = '\0';
        r->Char_Param_Alt_Names[i][0] = '\0';
        r->Char_Param_Value[i][0] = '\0';
        r->Char_Param_Default[i][0] = '\0';
        r->Char_Param_Rank[i] = 5;
        r->Char_Param_Kind[i] = 1;
      }
      r->Max_Char_Params = capacity;
      break;
    case Group::real:
      init_numeric(double_group(r), from, capacity);
      r->Max_Double_Params = capacity;
      break;
    case Group::integer:
      init_numeric(int_group(r), from, capacity);
      r->Max_Int_Params = capacity;
      break;
  }
  return 0;
}

}  // namespace ugparam

int ug_malloc_param(UG_Param_Struct** record) {
  ug_set_param_def(nullptr);
  int e = 0;
  *record = static_cast<UG_Param_Struct*>(ug_malloc(&e, sizeof(UG_Param_Struct)));
  if (e > 0) {
    *record = nullptr;
    ug_error_message("*** ERROR 100413 : unable to allocate space for parameter structure ***");
    return 100413;
  }
  // The zeroed pointers make ug_realloc allocate afresh in resize_group, and the entry counts
  // start at 0.
  std::memset(static_cast<void*>(*record), 0, sizeof(UG_Param_Struct));
  // Each group starts with room for 100 blank entries. After a failure here *record still points
  // to the partly built record, whereas the failure above sets it to null.
  for (ugparam::Group g : {ugparam::Group::text, ugparam::Group::real, ugparam::Group::integer})
    if (ugparam::resize_group(*record, g, 0, 100)) {
      ug_error_message("*** ERROR 100414 : unable to allocate space for parameter structure ***");
      return 100414;
    }
  return 0;
}
