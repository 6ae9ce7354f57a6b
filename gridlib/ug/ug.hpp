// The base layer of the grid-library suite: memory wrappers and their monitor, messages and CPU
// timing, array utilities, operating-system wrappers and typed parameter records; file access with
// byte order, named temporary data, file-system services, process services, rerun and process
// barriers, argument vectors and argument files.
//
// Arrays are 1-based (an array of n entries has n + 1 slots), every routine returns an int error
// number (0 for success) printed once by the routine that detects it, and allocation failures carry
// 100000 added to the routine's number. A failed open, read, write or close of a file prints, after
// its error line, a line with the file's name and the system's reason. The state of each module
// (message hooks and flags, memory monitor, CPU clocks, initializer table, TMP table and directory,
// case name, synchronisation) is process-wide: one user of the suite at a time per process, on one
// thread (a background compression runs on a thread of its own and touches none of it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include <sys/stat.h>
#include <sys/types.h>

// ---- memory wrappers and monitor ----------------------------------------------------------------
void* ug_malloc(int* error_count, std::size_t size);
void* ug_calloc(int* error_count, std::size_t n, std::size_t size);
void* ug_realloc(int* error_count, void* block, std::size_t size);
void ug_free(void* block);
int ug_memory_monitor(const char* option);

// Test seam: the n-th allocation from this call on, and every later one, fails as if the platform
// allocator had (n = 0 turns the seam off). Counts ug_malloc, ug_calloc and ug_realloc calls that
// would allocate.
void ug_malloc_fail_from(int n);
// What the monitor holds: live blocks recorded, table capacity, slots ever used, total bytes.
struct UgMemoryMonitorState {
  int live;
  int capacity;
  int used;
  std::int64_t total;
};
UgMemoryMonitorState ug_memory_monitor_state();

// ---- messages and CPU timing --------------------------------------------------------------------
using UgMessageHook = int (*)(FILE* log, int standard_output_flag, const char* text);
using UgErrorMessageHook = int (*)(FILE* log, const char* text);

int ug_message(const char* text);
int ug_error_message(const char* text);
void ug_register_message(UgMessageHook hook);
void ug_register_error_message(UgErrorMessageHook hook);
// The output log file and whether ordinary lines still go to standard output (the log file's
// owner sets them; NULL closes nothing, it only stops writing there).
void ug_set_output_file(FILE* log, int standard_output_flag);
FILE* ug_output_file();
// Back to the start state: no hooks, output on, no log file, standard output on.
void ug_message_reset();

void ug_cpu_message(const char* label);
void ug_cpu_time(const char* label, int print_flag, double* seconds);
double ug_clock_gettime();
// Test seam: the processor clock read by ug_clock_gettime (NULL restores the platform's); the CPU
// clocks go back to unset.
void ug_set_clock(double (*clock)());
void ug_date_time(char* date_text, char* time_text);
// The same texts for a given time (local time).
void ug_date_time_at(std::time_t when, char* date_text, char* time_text);

// ---- array utilities ----------------------------------------------------------------------------
void ug_set_int(int i1, int i2, int value, int* array);
void ug_set_double(int i1, int i2, double value, double* array);
void ug_copy_int(int i1, int i2, const int* source, int* destination);
void ug_copy_double(int i1, int i2, const double* source, double* destination);
void ug_lim_max_int(int i1, int i2, int limit, int* array);
void ug_lim_max_double(int i1, int i2, double limit, double* array);
void ug_lim_min_int(int i1, int i2, int limit, int* array);
void ug_lim_min_double(int i1, int i2, double limit, double* array);
int ug_max_int(int i1, int i2, const int* array);
double ug_max_double(int i1, int i2, const double* array);
int ug_min_int(int i1, int i2, const int* array);
double ug_min_double(int i1, int i2, const double* array);
double ug_avg_double(int i1, int i2, const double* array);
int ug_abs(int value);
void ug_round_off_error(double* tolerance);
// list[1..n] pseudo-random modulo m: 0, or 446 after its lines for m <= 0 or no list (nothing
// done for n <= 0).
int ug_random_list(int n, int m, int* list);
void ug_iaib(int n, int m, const int* keys, int* items, int* start);
int ug_ivivm(int n, int* count, const int* values, int** list);
int ug_renumber_int_values(int n, int* mode_count, int* max, int* min, const int* values, int* new_values,
                           int** map);
int ug_sort_int_list(int mode, int n, int* values, int* order);
int ug_sort_double_list(int mode, int n, double* values, int* order);
int ug_sort_string_list(int mode, int n, int width, char* strings, int* order);
int ug_sort_list_test(const void* a, const void* b);
int ug_sort_string_list_test(const void* a, const void* b);

// ---- operating-system wrappers ------------------------------------------------------------------
int ug_chdir(const char* path);
int ug_chmod(const char* path, mode_t mode);
int ug_execv(const char* path, char* const argv[]);
int ug_fileno(FILE* stream);
int ug_fstat(int descriptor, struct stat* status);
char* ug_getcwd(char* buffer, std::size_t size);
char* ug_getenv(const char* name);
int ug_getpid();
int ug_mkdir(const char* path, mode_t mode);
FILE* ug_popen(const char* command, const char* mode);
int ug_pclose(FILE* stream);
int ug_remove(const char* path);
int ug_rename(const char* source, const char* destination);
int ug_rmdir(const char* path);
int ug_stat(const char* path, struct stat* status);
int ug_system(const char* command);
void ug_srandom(unsigned seed);
int ug_random();
int ug_unlink(const char* path);

// ---- file access, byte order and file-name formats ----------------------------------------------
// Paths and names are at most UG_PATH_SIZE - 1 characters; a longer one is refused (error 435).
inline constexpr int UG_PATH_SIZE = 1024;

int ug_splitpath(const char* path, char* drive, char* directory, char* name, char* suffix);
void ug_splitname(char* name, char* suffix);
void ug_splitdir(const char* path, char* directory);
int ug_file_info(const char* path, char* type_suffix, int* format, int* tmp_flag);
void ug_file_type(const char* path, char* type_suffix);
int ug_file_format(const char* path);
int ug_file_mode(const char* path);
int ug_file_format_check(const char* path);
void ug_set_byte_order(int code);
int ug_get_byte_order();
void ug_reverse_byte_order(void* items, std::size_t size, std::size_t count);
// Byte orders as 1234 (little-endian) or 4321 (big-endian), 0 while unknown.
int ug_host_byte_order();
int ug_file_byte_order();
// A stream of the file layer. Modes "tmp" and "r_tmp" give the TMP stream of the name; any other
// mode opens the file, a reading mode ("r", "rb", "r+") a regular file only: a device or a pipe
// is refused without the open waiting, with a line naming it (errno EISDIR for a directory, else
// EINVAL).
FILE* ug_fopen(const char* name, const char* mode);
// The opener of the program the suite runs in: while one is registered, ug_fopen opens every file
// but the TMP streams through it, for reading ("r...") as for writing ("w...", "a..."), so that the
// suite's files are opened as the program opens its own. It returns null with errno set when the
// file is not opened: for a reading mode EISDIR, EINVAL or EFBIG when it refused the file (not a
// regular file, longer than it can hold), which ug_fopen names in a line; for a writing mode it
// prints its own line for a file it refused. Null goes back to the suite's own opens.
using UgOpenHook = FILE* (*)(const char* name, const char* mode);
void ug_register_open(UgOpenHook hook);
int ug_fclose(FILE* stream);
std::size_t ug_fread(void* buffer, std::size_t size, std::size_t count, FILE* stream);
std::size_t ug_fwrite(void* buffer, std::size_t size, std::size_t count, FILE* stream);
int ug_rewind(FILE* stream);
void ug_file_status_monitor(const char* option);
int ug_file_status_monitor_flag();
const char* ug_get_binary_file_mode(const char* mode);
// The line that follows an error line of a failed file operation: the file's name and the system's
// reason (error_number 0: the end of the file came first).
void ug_file_error(const char* name, int error_number);
void ug_file_error_text(const char* name, const char* reason);
// The same for an open stream of the file layer, named as it was opened.
void ug_stream_error(FILE* stream);
void ug_stream_error_text(FILE* stream, const char* reason);
// The longest word of a text grid file: far more than any number is written with (a double's
// shortest exact form takes 24 characters; a value of a hundred thousand digits still reads).
inline constexpr int UG_TEXT_WORD_MAX = 1 << 20;
// The longest line of a parameter or argument file, which holds one setting: as long as the longest
// word of a grid file.
inline constexpr int UG_TEXT_LINE_MAX = UG_TEXT_WORD_MAX;
// One text value of a grid file, read as a whole white-space-delimited word: 1 read, 0 at the end
// of the file, -1 when the word is not one whole number (an integer also when it does not fit an
// int) or is longer than UG_TEXT_WORD_MAX (a line naming the file says so); the integer word reads
// as "%i" reads it.
int ug_read_text_int(FILE* stream, int* value);
int ug_read_text_double(FILE* stream, double* value);
// The bytes of a regular file's stream from its position to its end; -1 for a stream that is not
// a regular file (a device, a pipe), whose length is unknown.
std::int64_t ug_stream_bytes_left(FILE* stream);

// ---- temporary files and named temporary data ---------------------------------------------------
FILE* ug_tmpfile(int index);
FILE* ug_fopen_tmp_file(const char* name);
const char* ug_get_tmpdir();
FILE* ug_open_tmpdir(char* template_path);
int ug_unlink_tmpfile(const char* path);
int ug_set_tmp_file_dir(const char* directory);
// The TMP directory set (empty while the environment decides) and how (0, 1 set, 2 created).
const char* ug_tmp_file_dir();
int ug_tmp_file_dir_flag();
void ug_get_tmp_file_name(const char* name, char* path);
int ug_get_file_name_tmp_file_index(const char* name);
int ug_get_file_stream_tmp_file_index(FILE* stream);
int ug_get_file_stream_mode_flag(FILE* stream);
int ug_close_data(const char* name);
int ug_close_dataf(const char* name);
int ug_save_double_data(const char* name, int dim, int n, int per_write, double* values);
int ug_save_int_data(const char* name, int dim, int n, int per_write, int* values);
int ug_get_double_data(const char* name, int dim, int* n, double* values);
int ug_get_int_data(const char* name, int dim, int* n, int* values);
int ug_get_data_size(const char* name, int* n);
int ug_save_double_array(const char* name, int dim, int index, int n, double* array);
int ug_save_int_array(const char* name, int dim, int index, int n, int* array);
int ug_get_double_array(const char* name, int dim, int index, int close_flag, int* n, double** array);
int ug_get_int_array(const char* name, int dim, int index, int close_flag, int* n, int** array);
void ug_free_tmp_files();

// ---- files in the file system -------------------------------------------------------------------
int ug_check_file(const char* path, int repeat);
int ug_check_file_isdir(const char* path);
int ug_check_file_isreg(const char* path);
int ug_backup_file(const char* path);
int ug_copy_file(const char* source, const char* destination);
int ug_compress_file(int background, const char* suffix_name, const char* path);
int ug_uncompress_file(const char* path);
int ug_find_file_in_path_list(const char* name, const char* list, char* full_path);
int ug_remove_file(const char* path);
int ug_remove_dir(const char* path);
int ug_rename_file(const char* old_path, const char* new_path);
void ug_remove_dir_all(const char* path);
int ug_remove_files(const char* pattern);
int ug_get_fullpath(const char* directory, char* full_path);
char* ug_get_cwd();
char* ug_get_home_dir();
void ug_case_name(char* name);
int ug_set_case_name(const char* name);
void ug_open_output_file(const char* case_name, const char* name, int mode);
// Waits for the background compressions still running; the first failure status, or 0.
int ug_wait_compress();

// ---- process services ---------------------------------------------------------------------------
using UgSignalCleanup = void (*)();
using UgVersionFunction = void (*)(char* compile_date, char* compile_os, char* version_date, char* version_number);
int ug_startup(int argc, char* const argv[]);
int ug_shutdown();
void ug_signal();
[[noreturn]] void ug_signal_handler(int signal);
const char* ug_signal_message(int signal);
// The hook runs inside the signal handler: it must use async-signal-safe calls only.
void ug_register_signal_cleanup(UgSignalCleanup hook);
void ug_get_sys_info(char* machine, char* release, char* system);
int ug_get_arch_info(char* suffix32, char* suffix64, char* architecture, char* system, char* suffix, char* full);
void ug_version(char* compile_date, char* compile_os, char* version_date, char* version_number);
int ug_version_info(const char* name, UgVersionFunction version_function);
// Back to the start state of the file layer and the process services (tests only): TMP files
// closed and the table freed, monitors off, no case name, build number 0, no signal clean-up,
// synchronisation not set up.
void ug_process_reset();

// ---- rerun and process synchronisation ----------------------------------------------------------
// With "v" or "-v" and a version directory, finds that version's executable and returns 0 with the
// argument vector to run it with in new_argv (released with ug_free_argv); the caller runs it
// (ug_execv). new_argv is NULL when no version was asked for.
int ug_rerun(int message_flag, int argc, char* const argv[], char*** new_argv);
int ug_mp_setup(int iproc, int nproc, int job);
int ug_mp(const char* command);
void ug_mp_get_tmp_file_name(const char* name, char* path);

// ---- argument vectors, argument files and parameter files ---------------------------------------
int ug_add_char_arg(const char* text, int* argc, char*** argv);
int ug_add_flag_arg(const char* text, int* argc, char*** argv);
int ug_add_int_arg(int value, int* argc, char*** argv);
int ug_add_double_arg(double value, int* argc, char*** argv);
int ug_add_int_vector_arg(int n, const int* values, int* argc, char*** argv);
int ug_add_double_vector_arg(int n, const double* values, int* argc, char*** argv);
int ug_add_new_arg(char*** argv, const char* text);
int ug_add_list_arg(char* text, int* argc, char*** argv);
int ug_copy_argv(char* const* argv, char*** copy);
void ug_free_argv(char** argv);
// One line of a text file without its line end, comment lines passed over: 0 with a line (freed
// with ug_free), -1 at the end, -2 on a read error, -3 for a line longer than UG_TEXT_LINE_MAX,
// or an error number.
int ug_getline(char** line, FILE* file);
int ug_write_arg_file(int argc, char* const* argv, const char* file_name);
int ug_read_arg_file(char*** argv, int* argc, int message_level);
