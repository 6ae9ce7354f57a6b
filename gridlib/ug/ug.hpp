// The base layer of the grid-library suite: memory wrappers and their monitor, messages and CPU
// timing, array utilities, operating-system wrappers and typed parameter records.
//
// Arrays are 1-based (an array of n entries has n + 1 slots), every routine returns an int error
// number (0 for success) printed once by the routine that detects it, and allocation failures carry
// 100000 added to the routine's number. The state of each module (message hooks and flags, memory
// monitor, CPU clocks, initializer table) is process-wide: one user of the suite at a time per
// process, on one thread.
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
void ug_random_list(int n, int m, int* list);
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
