// The record's three groups seen alike: the arrays of one group, the lookup of an entry by name and
// the suffix of a query. Private to the parameter routines.
#pragma once

#include <cstring>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_param.hpp"

namespace ugparam {

// The numeric group of type T (int or double) of a record.
template <class T>
struct NumGroup {
  int& capacity;
  int& count;
  int& used;
  char (*&description)[UG_PARAM_DESCRIPTION_SIZE];
  char**& info;
  char (*&name)[UG_PARAM_NAME_SIZE];
  char (*&alt_names)[UG_PARAM_NAME_SIZE];
  int*& rank;
  int*& vector_length;
  int*& vector_start;
  T*& value;
  T*& vector_data;
  T*& default_value;
  T*& maximum;
  T*& minimum;
};

inline NumGroup<std::int32_t> int_group(UG_Param_Struct* r) {
  return {r->Max_Int_Params, r->Int_Param_Count, r->Int_Vector_Used, r->Int_Param_Description,
          r->Int_Param_Info, r->Int_Param_Name, r->Int_Param_Alt_Names, r->Int_Param_Rank,
          r->Int_Param_Vector_Length, r->Int_Param_Vector_Start, r->Int_Param_Value, r->Int_Vector_Data,
          r->Int_Param_Default, r->Int_Param_Max, r->Int_Param_Min};
}

inline NumGroup<double> double_group(UG_Param_Struct* r) {
  return {r->Max_Double_Params, r->Double_Param_Count, r->Double_Vector_Used, r->Double_Param_Description,
          r->Double_Param_Info, r->Double_Param_Name, r->Double_Param_Alt_Names, r->Double_Param_Rank,
          r->Double_Param_Vector_Length, r->Double_Param_Vector_Start, r->Double_Param_Value,
          r->Double_Vector_Data, r->Double_Param_Default, r->Double_Param_Max, r->Double_Param_Min};
}

// First entry of `count` whose name or alternative names match the query, or -1.
inline int find(const char (*name)[UG_PARAM_NAME_SIZE], const char (*alt_names)[UG_PARAM_NAME_SIZE], int count,
                const char* query) {
  for (int i = 0; i < count; ++i)
    if (ug_get_param_name_from_alt_names(name[i], alt_names[i], query) == 1) return i;
  return -1;
}

enum class Suffix { none, def, max, min, unknown };

inline Suffix suffix_of(const char* query) {
  const char* at = std::strchr(query, '@');
  if (!at) return Suffix::none;
  if (std::strcmp(at + 1, "def") == 0) return Suffix::def;
  if (std::strcmp(at + 1, "max") == 0) return Suffix::max;
  if (std::strcmp(at + 1, "min") == 0) return Suffix::min;
  return Suffix::unknown;
}

template <class T>
T clamped(T value, T minimum, T maximum) {
  if (minimum < maximum) {
    if (value < minimum) return minimum;
    if (value > maximum) return maximum;
  }
  return value;
}

// Scalar getter of a numeric group: 1 or the index (index_form) and the value; -1, -2, -3.
template <class T, class Out>
int get_scalar(NumGroup<T> g, const char* query, Out* value, bool index_form) {
  int i = find(g.name, g.alt_names, g.count, query);
  if (i < 0) return -1;
  if (g.vector_length[i] != -1) return -3;
  switch (suffix_of(query)) {
    case Suffix::none: *value = Out(clamped(g.value[i], g.minimum[i], g.maximum[i])); break;
    case Suffix::def: *value = Out(g.default_value[i]); break;
    case Suffix::max: *value = Out(g.maximum[i]); break;
    case Suffix::min: *value = Out(g.minimum[i]); break;
    case Suffix::unknown: return -1;
  }
  return index_form ? i : 1;
}

template <class T, class Out>
int get_vector(NumGroup<T> g, const char* query, int* length, Out** values, bool index_form) {
  int i = find(g.name, g.alt_names, g.count, query);
  if (i < 0 || suffix_of(query) != Suffix::none) return -1;
  if (g.vector_length[i] == -1) return -3;
  *length = g.vector_length[i];
  *values = reinterpret_cast<Out*>(g.vector_data ? g.vector_data + g.vector_start[i] : nullptr);
  return index_form ? i : 1;
}

// Stores a scalar unless it equals both the default and the current value; true when stored.
template <class T>
bool store_scalar(NumGroup<T> g, int i, T value) {
  if (value == g.default_value[i] && value == g.value[i]) return false;
  g.value[i] = clamped(value, g.minimum[i], g.maximum[i]);
  return true;
}

// Setter by name of a numeric group: 1; -1 unknown name, unknown suffix or vector entry.
template <class T>
int set_scalar(NumGroup<T> g, const char* query, T value) {
  int i = find(g.name, g.alt_names, g.count, query);
  if (i < 0 || g.vector_length[i] != -1) return -1;
  switch (suffix_of(query)) {
    case Suffix::none: break;
    case Suffix::def: value = g.default_value[i]; break;
    case Suffix::max: value = g.maximum[i]; break;
    case Suffix::min: value = g.minimum[i]; break;
    case Suffix::unknown: return -1;
  }
  store_scalar(g, i, value);
  return 1;
}

// Appends n values to the group's shared storage as entry i's vector: 0, or 1 on allocation failure.
template <class T>
int append_vector(NumGroup<T> g, int i, int n, const T* values) {
  if (n > 0) {
    int e = 0;
    auto* grown = static_cast<T*>(ug_realloc(&e, g.vector_data, sizeof(T) * (std::size_t(g.used) + std::size_t(n))));
    if (e > 0) return 1;
    g.vector_data = grown;
    for (int k = 0; k < n; ++k) g.vector_data[g.used + k] = values[k];
  }
  g.vector_start[i] = g.used;
  g.vector_length[i] = n;
  g.used += n;
  return 0;
}

// Too long for a field of `size` bytes (terminator included).
inline bool too_long(const char* text, int size) { return text && std::strlen(text) >= std::size_t(size); }

// The error line of a text that does not fit its field; returns its number.
int text_too_long(const char* entry, const char* what, int limit);

// Copy of a text that fits its field (NULL copies as empty).
inline void copy_text(char* field, const char* text) {
  if (!text) text = "";
  std::memcpy(field, text, std::strlen(text) + 1);
}

}  // namespace ugparam

namespace ugparam {

enum class Group { text, real, integer };

// Resizes every array of a group to `capacity` entries and fills the slots from..capacity-1 with
// their start values; the group's capacity is set only when every array could be resized.
// Returns 0, or 1 when an allocation failed.
int resize_group(UG_Param_Struct* record, Group group, int from, int capacity);

}  // namespace ugparam

namespace ugparam {

// Checks the texts of a new entry against their fields: 0, or the number of the error line printed.
inline int check_entry_texts(const char* name, const char* alt_names, const char* description) {
  if (too_long(name, UG_PARAM_NAME_SIZE)) return text_too_long(name, "name", UG_PARAM_NAME_SIZE - 1);
  if (too_long(alt_names, UG_PARAM_NAME_SIZE))
    return text_too_long(name, "alternative names", UG_PARAM_NAME_SIZE - 1);
  if (too_long(description, UG_PARAM_DESCRIPTION_SIZE))
    return text_too_long(name, "description", UG_PARAM_DESCRIPTION_SIZE - 1);
  return 0;
}

// Takes the next slot of a group: the count is raised and the group grown when full. A failed
// growth leaves count and capacity as they were. Returns the slot, or -error.
inline int take_slot(UG_Param_Struct* record, int& count) {
  ++count;
  if (int err = ug_realloc_param(record)) {
    --count;
    return -err;
  }
  return count - 1;
}

// Copy of a long description into its own block: true on success.
inline bool copy_info(char*& field, const char* info) {
  if (!info) info = "";
  int e = 0;
  field = static_cast<char*>(ug_malloc(&e, std::strlen(info) + 1));
  if (e > 0) return false;
  std::memcpy(field, info, std::strlen(info) + 1);
  return true;
}

template <class T>
int register_numeric(UG_Param_Struct* record, NumGroup<T> g, int info_error, const char* info_line, const char* name,
                     const char* alt_names, const char* description, const char* info, int rank, int vector_flag,
                     T default_value, T minimum, T maximum) {
  if (int err = check_entry_texts(name, alt_names, description)) return err;
  int i = take_slot(record, g.count);
  if (i < 0) return -i;
  if (!copy_info(g.info[i], info)) {
    --g.count;
    ug_error_message(info_line);
    return info_error;
  }
  copy_text(g.name[i], name);
  copy_text(g.alt_names[i], alt_names);
  copy_text(g.description[i], description);
  g.default_value[i] = default_value;
  g.minimum[i] = minimum;
  g.maximum[i] = maximum;
  g.rank[i] = rank;
  g.vector_length[i] = vector_flag ? 0 : -1;
  g.vector_start[i] = 0;
  return 0;
}

}  // namespace ugparam
