// Private to the folder: a new argument vector whose program slot holds `program`.
#pragma once

// 0 (count 1), or 100427 printed; *argv is NULL on failure.
int ug_start_argv(const char* program, int* argc, char*** argv);
