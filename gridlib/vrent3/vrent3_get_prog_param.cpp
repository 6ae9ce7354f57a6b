// The program parameters of a stand-alone front end of the library.
#include "gridlib/vrent3/vrent3_lines.hpp"

// Reads the command line into a temporary parameter record, copies the entries the front end needs
// to the caller's variables, and frees the record. When the arguments cannot be parsed, the error
// is returned and the outputs keep the caller's values, except mmsg, which is set to 1 at the
// start.
int vrent3_get_prog_param(char* const argv[], int argc, char* input_name, char* output_name, int* mode_flag,
                          int* check_input, int* help, int* help_io, int* number_of_calls, int* output_file_flag,
                          int* tags_flag, int* mmsg, int* mw_iblisibf) {
  *mmsg = 1;
  // With the program name alone no record is built: help becomes -1 and the call succeeds, leaving
  // the other outputs as they were.
  if (argc == 1) {
    *help = -1;
    return 0;
  }
  UG_Param_Struct* record = nullptr;
  int err = ug_set_prog_param(argv, argc, 0, 1, 0, &record);
  if (err) return err;
  err = ug_set_params_from_arg(argv, argc, 1, 0, record);
  if (!err) {
    ug_get_char_param("Input_Grid_File_Name", input_name, record);
    ug_get_char_param("Output_Grid_File_Name", output_name, record);
    ug_get_int_param("VRENT3_Mode_Flag", mode_flag, record);
    ug_get_int_param("Check_Input_Flag", check_input, record);
    ug_get_int_param("Help_Flag", help, record);
    ug_get_int_param("Help_UG_IO_Flag", help_io, record);
    ug_get_int_param("Number_of_Calls", number_of_calls, record);
    ug_get_int_param("Output_File_Flag", output_file_flag, record);
    ug_get_int_param("Tags_Data_File_Flag", tags_flag, record);
    ug_get_int_param("mmsg", mmsg, record);
    ug_get_int_param("mw_iblisibf", mw_iblisibf, record);
  }
  ug_free_param(record);
  return err;
}
