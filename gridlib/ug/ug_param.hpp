// The suite's typed parameter record: string, double and int entries with names, alternative
// names, descriptions, ranks, defaults and bounds, read and written by name or by index, filled
// from argument vectors and built for a program from registered initializers.
#pragma once

#include <cstdint>

// Text widths of the record, terminator included.
inline constexpr int UG_PARAM_NAME_SIZE = 25;
inline constexpr int UG_PARAM_DESCRIPTION_SIZE = 81;
inline constexpr int UG_PARAM_TEXT_SIZE = 1024;

struct UG_Param_Struct {
  int Max_Char_Params;
  int Char_Param_Count;
  char (*Char_Param_Description)[UG_PARAM_DESCRIPTION_SIZE];
  char** Char_Param_Info;
  char (*Char_Param_Name)[UG_PARAM_NAME_SIZE];
  char (*Char_Param_Alt_Names)[UG_PARAM_NAME_SIZE];
  char (*Char_Param_Value)[UG_PARAM_TEXT_SIZE];
  char (*Char_Param_Default)[UG_PARAM_TEXT_SIZE];
  int* Char_Param_Rank;
  int* Char_Param_Kind;

  int Max_Double_Params;
  int Double_Param_Count;
  int Double_Vector_Used;
  char (*Double_Param_Description)[UG_PARAM_DESCRIPTION_SIZE];
  char** Double_Param_Info;
  char (*Double_Param_Name)[UG_PARAM_NAME_SIZE];
  char (*Double_Param_Alt_Names)[UG_PARAM_NAME_SIZE];
  int* Double_Param_Rank;
  int* Double_Param_Vector_Length;
  int* Double_Param_Vector_Start;
  double* Double_Param_Value;
  double* Double_Vector_Data;
  double* Double_Param_Default;
  double* Double_Param_Max;
  double* Double_Param_Min;

  int Max_Int_Params;
  int Int_Param_Count;
  int Int_Vector_Used;
  char (*Int_Param_Description)[UG_PARAM_DESCRIPTION_SIZE];
  char** Int_Param_Info;
  char (*Int_Param_Name)[UG_PARAM_NAME_SIZE];
  char (*Int_Param_Alt_Names)[UG_PARAM_NAME_SIZE];
  int* Int_Param_Rank;
  int* Int_Param_Vector_Length;
  int* Int_Param_Vector_Start;
  std::int32_t* Int_Param_Value;
  std::int32_t* Int_Vector_Data;
  std::int32_t* Int_Param_Default;
  std::int32_t* Int_Param_Max;
  std::int32_t* Int_Param_Min;
};

// ---- creation, growth, release, registration ----
int ug_malloc_param(UG_Param_Struct** record);
int ug_realloc_param(UG_Param_Struct* record);
void ug_free_param(UG_Param_Struct* record);
int ug_set_char_param_struct(const char* name, const char* alt_names, const char* description, const char* info,
                             const char* default_text, int rank, int kind, UG_Param_Struct* record);
int ug_set_double_param_struct(const char* name, const char* alt_names, const char* description, const char* info,
                               int rank, int vector_flag, double default_value, double minimum, double maximum,
                               UG_Param_Struct* record);
int ug_set_int_param_struct(const char* name, const char* alt_names, const char* description, const char* info,
                            int rank, int vector_flag, int default_value, int minimum, int maximum,
                            UG_Param_Struct* record);
int ug_set_param_def(UG_Param_Struct* record);
int ug_check_param(UG_Param_Struct* record);

// ---- name matching, getters and setters ----
int ug_get_param_name_from_alt_names(const char* name, const char* alt_names, const char* query);

int ug_get_int_param(const char* query, int* value, UG_Param_Struct* record);
int ug_get_int_param_(const char* query, int* value, UG_Param_Struct* record);
int ug_get_double_param(const char* query, double* value, UG_Param_Struct* record);
int ug_get_double_param_(const char* query, double* value, UG_Param_Struct* record);
int ug_get_char_param(const char* query, char* text, UG_Param_Struct* record);
int ug_get_char_param_(const char* query, char* text, UG_Param_Struct* record);
int ug_get_int_param_vector(const char* query, int* length, int** values, UG_Param_Struct* record);
int ug_get_int_param_vector_(const char* query, int* length, int** values, UG_Param_Struct* record);
int ug_get_double_param_vector(const char* query, int* length, double** values, UG_Param_Struct* record);
int ug_get_double_param_vector_(const char* query, int* length, double** values, UG_Param_Struct* record);

int ug_set_int_param(const char* query, int value, UG_Param_Struct* record);
int ug_set_double_param(const char* query, double value, UG_Param_Struct* record);
int ug_set_char_param(const char* query, const char* text, UG_Param_Struct* record);
int ug_set_int_param_vector(const char* query, int n, const int* values, UG_Param_Struct* record);
int ug_set_double_param_vector(const char* query, int n, const double* values, UG_Param_Struct* record);

// By index (within the entry's group), printing the stored value when message_flag is positive.
int ug_set_int_param_(int index, int message_flag, int value, UG_Param_Struct* record);
int ug_set_double_param_(int index, int message_flag, double value, UG_Param_Struct* record);
int ug_set_char_param_(int index, int message_flag, const char* text, UG_Param_Struct* record);
int ug_set_int_param_vector_(int index, int message_flag, int n, const int* values, UG_Param_Struct* record);
int ug_set_double_param_vector_(int index, int message_flag, int n, const double* values, UG_Param_Struct* record);

// ---- parameters from argument vectors ----
int ug_set_params_from_arg(char* const argv[], int argc, int ignore_flag, int message_level, UG_Param_Struct* record);
int ug_get_param_name_from_string(const char* text, char* name, char* value);
int ug_get_param_from_value(char* text, const char* value, int* count, int* int_value, int* type,
                            int** int_vector, double* double_value, double** double_vector);
int ug_get_int_range_from_string(const char* text, int* first, int* last);
int ug_get_items_from_list(const char* text, char separator, char** items, int* count);
// Drops a vector left pending by an earlier argument vector (tests and a caller changing records).
void ug_reset_param_from_arg();

// ---- common parameters and program parameter set-up ----
using UgProgParamFunction1 = int (*)(int n_dim, UG_Param_Struct* record);
using UgProgParamFunction2 = int (*)(UG_Param_Struct* record);
int ug_initialize_param(UG_Param_Struct* record);
void ug_set_prog_param_function1(UgProgParamFunction1 function);
void ug_set_prog_param_function2(UgProgParamFunction2 function);
void ug_set_prog_param_n_dim(int n_dim);
int ug_check_prog_param_functions();
int ug_set_prog_param(char* const argv[], int argc, int check_flag, int ignore_flag, int message_level,
                      UG_Param_Struct** record);
int ug_check_prog_param(char* const argv[], int argc, int message_level);
// Empties the initializer tables and the dimension (tests only: a program never removes one).
void ug_reset_prog_param_functions();
int ug_initialize_zerk_param(int n_dim, UG_Param_Struct* record);

// ---- parameter files and help output ----
int ug_read_param_file(char*** argv, int* argc, int message_level, UG_Param_Struct* record);
void ug_parse_text_string(int indent, const char* text);
void ug_write_param_info_heading_(int rank, int section, int help_flag);
int ug_write_param_info(int help_flag, UG_Param_Struct* record);
int ug_write_prog_info(int help_flag, char* const argv[], int argc, const char* usage_text,
                       const char* description_text);
// One step of the argument walk on `text` (with `next_text` the argument after it, or empty):
// with set_flag the value is set into the record as the walk sets it, with add_flag the parameter
// is appended to the vector as its name and its value. A general parameter puts its expansion
// into *expansion (a ug_malloc'd text of *expansion_capacity bytes) and *expansion_mode (2, or 3
// with a value); the caller feeds its blank-separated items back one by one with the mode kept.
// A vector given by count gathers its values over the following steps (process-wide, as the walk
// does). *kept_name (ug_malloc'd) holds the name of a rejected parameter or of a gathering vector.
// Results: 0 taken; -1 passed over (comment or blank); -2 unreadable; -3 unknown name; -4 value
// missing; -5 a vector awaiting further values; -6 taken with next_text as its value (the caller
// skips it); 409, 410, 411 or an allocation error.
int ug_set_param_from_string(char*** argv, char** expansion, char** kept_name, const char* text,
                             const char* next_text, int* argc, int message_level, int* expansion_capacity,
                             int* expansion_mode, int add_flag, int set_flag, UG_Param_Struct* record);
