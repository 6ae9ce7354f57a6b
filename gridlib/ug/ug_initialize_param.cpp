// The suite's common parameters, which every program's record holds first.
#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_param.hpp"

namespace {

// Registers a fixed table of parameters in the caller's record, row by row in table order. The
// type letter of a row picks the call: an integer row hands over a default and a range, any other
// row a default text and a kind number. The first nonzero result ends the work, so
// ug_set_param_def is reached only when every row has gone in. ug_initialize_zerk_param later
// looks up Message_Flag, which this table supplies, so this function has to run first on the same
// record.
struct CommonEntry {
  // A query with an "@" suffix is turned down by ug_get_param_name_from_alt_names when more than
  // 24 characters stand before the "@". File_Status_Monitor_Flag has exactly 24 and still passes;
  // with 28 characters allowed in all, three are left for its suffix. A longer name could not be
  // found in that form.
  const char* name;
  // Words parted by blanks, compared one at a time. The query may add a "-" but not drop one that
  // is stored: "mmsg" answers to mmsg and -mmsg, while "-arg" answers to -arg and --arg but not to
  // arg. An empty string gives no alternatives.
  const char* alt_names;
  // Registration tests for 'i' first and 'g' second, so a letter other than these would go in as a
  // string.
  char type;  // 'i' int, 's' string, 'g' general
  // In a 'g' row this is an assignment to another entry, or empty where the switch sets none. Each
  // flag named this way has its own 'i' row in the table, and the value lies in that row's range:
  // Output_File_Flag=-2 of -outf_a is just its minimum. In an 'i' row the text is not read.
  const char* default_text;
  // The first three count for 'i' rows alone, where the default lies within minimum and maximum in
  // each row; the zeros of the other rows are fillers. The rank is passed on for every row.
  int default_value, minimum, maximum, rank;
  const char* description;
  // Sentences are parted by " ; ", and a new text should keep to that. The two monitor flags have
  // neither description nor info; their explanation stands with the switches that set them.
  const char* info;
};

// Rows are filled by position, so a field moved in CommonEntry shifts the meaning of every row. A
// switch may stand before the flag it sets, as -File_Status_Monitor does, so its text can name an
// entry that is not registered yet.
const CommonEntry common[] = {
    {"Help_Flag", "", 'i', "", 0, -1, 4, 4, "List documentation of input parameters.",
     "If Help_Flag=-1 then list a short overview of the input documentation. ; If Help_Flag=0 then do not list "
     "documentation. ; If Help_Flag=1 then list a summary of input parameters. ; If Help_Flag=2 then list "
     "documentation of input parameters. ; If Help_Flag=3 then list a summary of all input parameters, including "
     "those that should not be changed. ; If Help_Flag=4 then list documentation of all input parameters, "
     "including those that should not be changed. ; This is a program parameter."},
    {"Help_UG_IO_Flag", "", 'i', "", 0, 0, 2, 4, "List documentation of file IO parameters.",
     "If Help_UG_IO_Flag=0 then do not list file IO documentation. ; If Help_UG_IO_Flag=1 then list a summary of "
     "file IO parameters. ; If Help_UG_IO_Flag=2 then list documentation of file IO parameters. ; This is a "
     "program parameter."},
    {"-build", "", 'g', "", 0, 0, 0, 4, "List program version build number.",
     "List program version build number. ; This is a program parameter."},
    {"-ver", "", 'g', "", 0, 0, 0, 4, "List program version number.",
     "List program version number. ; This is a program parameter."},
    {"-version", "", 'g', "", 0, 0, 0, 4, "List program version information.",
     "List program version information. ; This is a program parameter."},
    {"-h", "", 'g', "Help_Flag=1", 0, 0, 0, 1, "List summary of input parameters.",
     "List a summary of input parameters. ; This is a program parameter."},
    {"-h_all", "", 'g', "Help_Flag=3", 0, 0, 0, 4, "List summary of all input parameters.",
     "List a summary of all input parameters. ; This is a program parameter."},
    {"-help", "", 'g', "Help_Flag=2", 0, 0, 0, 1, "List documentation of input parameters.",
     "List documentation of input parameters. ; This is a program parameter."},
    {"-help_all", "", 'g', "Help_Flag=4", 0, 0, 0, 4, "List documentation of all input parameters.",
     "List documentation of all input parameters. ; This is a program parameter."},
    {"-h_io", "", 'g', "Help_UG_IO_Flag=1", 0, 0, 0, 1, "List summary of file IO parameters.",
     "List a summary of file IO parameters. ; This is a program parameter."},
    {"-help_io", "", 'g', "Help_UG_IO_Flag=2", 0, 0, 0, 1, "List documentation of file IO parameters.",
     "List documentation of file IO parameters. ; This is a program parameter."},
    {"-File_Status_Monitor", "", 'g', "File_Status_Monitor_Flag=1", 0, 0, 0, 4, "Turn on file status monitor.",
     "Turn on the file status monitor. ; With the monitor on a message is written each time a file is opened or "
     "modified. ; This is a program parameter."},
    {"-Memory_Monitor", "", 'g', "Memory_Monitor_Flag=1", 0, 0, 0, 4, "Turn on memory monitor.",
     "Turn on the memory monitor. ; With the monitor on a message is written each time memory is allocated, "
     "re-allocated or freed. ; This is a program parameter."},
    {"Program_Flag", "", 'i', "", 1, 0, 2, 5, "Program flag.",
     "If Program_Flag=0 then run in post-processing mode. ; If Program_Flag=1 then run in normal mode. ; If "
     "Program_Flag=2 then run in a simplified mode, for testing only. ; This is a program parameter."},
    {"Number_of_Calls", "", 'i', "", 1, 1, 10, 5, "Number of program calls.",
     "If Number_of_Calls=1 then run the program once. ; If Number_of_Calls>1 then run the program that many "
     "times on the same case, for testing only. ; This is a program parameter."},
    {"File_Status_Monitor_Flag", "", 'i', "", 0, 0, 1, 0, "", ""},
    {"Memory_Monitor_Flag", "", 'i', "", 0, 0, 1, 0, "", ""},
    {"Message_Flag", "mmsg", 'i', "", 1, -1, 2, 4, "Message flag.",
     "If Message_Flag=-1 then write minimal one-line messages. ; If Message_Flag=0 then do not write messages. ; "
     "If Message_Flag=1 then write normal messages. ; If Message_Flag=2 then write all debug messages. ; This is "
     "a program parameter."},
    {"Output_File_Flag", "", 'i', "", 0, -2, 2, 4, "Output file flag.",
     "If Output_File_Flag=0 then all output goes to standard output or standard error only. ; If "
     "Output_File_Flag=1 then informational output goes to standard output (or standard error) and to the file "
     "case_name.program_name.out. ; If Output_File_Flag=2 then it goes to that file only. ; If "
     "Output_File_Flag=-1 or -2 then as 1 or 2 but appending to the file. ; Error messages always go to the file "
     "(if any) and to standard error. ; This is a program parameter."},
    {"Check_Input_Flag", "", 'i', "", 0, 0, 1, 4, "Check input parameters.",
     "If Check_Input_Flag=0 then do not check input parameters. ; If Check_Input_Flag=1 then check input "
     "parameters. ; This is a program parameter.    "},
    {"Arg_File_Name", "-arg", 's', "", 0, 0, 0, 2, "Input argument file name.",
     "Full name of an argument file: a list of command line arguments, one per line, in which # anywhere in a "
     "line makes the line a comment. ; After each successful run the program writes case_name.program_name.arg "
     "so that the case can be re-run with the same arguments. ; Further arguments may follow on the command "
     "line. ; A named file must exist and is kept with .bak added after a successful run. ; The file name alone "
     "may stand as the only argument when it ends in .arg. ; This is a program parameter."},
    {"Param_File_Name", "-param", 's', "", 0, 0, 0, 2, "Input parameter grid file name.",
     "Full name of a parameter file ending in .par: the obsolete form of the argument file, kept for "
     "compatibility with saved parameter files. ; This is a program parameter."},
    {"TMP_File_Dir", "-tmp", 's', "", 0, 0, 0, 4, "Temporary file directory.",
     "Directory in which all temporary files are created. ; It is removed at the end of the job and may be left "
     "behind when the run is cut short. ; This is a program parameter."},
    {"-v", "", 's', "", 0, 0, 0, 1, "Use executable in specified directory.",
     "Directory of another executable of the same name to run instead. ; For a full path the search order is "
     "new_ver_dir/base_executable_name, new_ver_dir/base_executable_name.exe, "
     "new_ver_dir/bin/base_executable_name and new_ver_dir/bin/base_executable_name.exe. ; For a partial path the "
     "same four forms are searched first under the base directory of the running executable, then under HOME. ; "
     "The first path found is used. ; This is a program parameter."},
    {"-check_input", "", 'g', "Check_Input_Flag=1", 0, 0, 0, 1, "Check input parameters.",
     "Check input parameters. ; This is a program parameter."},
    {"-out", "-log", 'g', "Output_File_Flag=1", 0, 0, 0, 1, "Generate an output file.",
     "Generate the output file case_name.program_name.log. ; Standard output goes to both the file and standard "
     "output and standard error always to both. ; This is a program parameter."},
    {"-outf", "-logf", 'g', "Output_File_Flag=2", 0, 0, 0, 1, "Send output to a file only.",
     "Generate the output file case_name.program_name.log. ; Standard output goes to the file only and standard "
     "error always to both. ; This is a program parameter."},
    {"-out_a", "-log_a", 'g', "Output_File_Flag=-1", 0, 0, 0, 1, "Append an output file.",
     "Append to the output file case_name.program_name.log, creating it when it does not exist. ; Standard output "
     "goes to both the file and standard output and standard error always to both. ; This is a program "
     "parameter."},
    {"-outf_a", "-logf_a", 'g', "Output_File_Flag=-2", 0, 0, 0, 1, "Append output to a file only.",
     "Append to the output file case_name.program_name.log, creating it when it does not exist. ; Standard output "
     "goes to the file only and standard error always to both. ; This is a program parameter."},
};

}  // namespace

// Returns the first nonzero registration result, or else what ug_set_param_def returns. The record
// stays the caller's; a second call on it would offer the same names again.
int ug_initialize_param(UG_Param_Struct* record) {
  for (const CommonEntry& c : common) {
    // A text row turns its letter into a kind number, 2 for 'g' and 1 for 's'. So -h goes in with
    // the text Help_Flag=1, rank 1 and kind 2, and Arg_File_Name with an empty text, rank 2 and
    // kind 1.
    int err = c.type == 'i' ? ug_set_int_param_struct(c.name, c.alt_names, c.description, c.info, c.rank, 0,
                                                      c.default_value, c.minimum, c.maximum, record)
                            : ug_set_char_param_struct(c.name, c.alt_names, c.description, c.info, c.default_text,
                                                       c.rank, c.type == 'g' ? 2 : 1, record);
    // Rows registered before the failure are not taken back here, so the caller must not use the
    // record as if the set were whole.
    if (err) return err;
  }
  // Takes the record alone, so it has to follow the loop to cover all rows.
  // ug_initialize_zerk_param calls it again after adding its own entries.
  return ug_set_param_def(record);
}
