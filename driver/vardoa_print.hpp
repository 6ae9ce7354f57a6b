// printf-style printing for kernel routines that pass every value by address.
#pragma once

extern "C" {
// zub_print_(format, count, address 1, ..., address count, format length): the format (not
// NUL-terminated, format length characters) with its conversions, each scalar conversion taking
// one address and each array conversion (%D, %F, %lF, ...) two: the count, then the array.
void zub_print_(const char* format, const int* count, ...);
}

// width + 2 blanks.
int print_with_indent(int width);
