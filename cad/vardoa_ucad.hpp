// The user projection plug-in: a shared library with the two functions "cadsurf" and "cadline"
// that put a boundary point on the exact surface or line it belongs to. "-ucad" loads it while the
// command line is parsed; the kernel then asks it for every boundary point it creates, moves or
// re-projects, and keeps its own projection whenever the plug-in declines. "-wucad" writes a source
// template for such a plug-in.
//
// One record for the whole process, reached through `ucad` (null when no plug-in is loaded). It is
// written only while the command line is parsed; the kernel entries only read it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The plug-in functions: surface (or line) number, the point, a guessed normal, the projected point
// (out) and its normal (out); 1 on success, anything else declines the point.
using UCadFn = int (*)(int, double*, double*, double*, double*);

struct UCad {
  UCadFn cadsurf = nullptr;        // the library's "cadsurf", or null
  UCadFn cadline = nullptr;        // the library's "cadline", or null
  void* libhandle = nullptr;       // the dynamic library's handle, or null
  std::string liberror;            // why the library or a function did not load (empty: loaded)
};

extern UCad* ucad;

// A new cleared record (null when memory runs out); closes the record's library and frees it.
UCad* vardoa_newUCad();
void vardoa_freeUCad(UCad* record);

// Releases the current plug-in, then loads the library at `path` (lazy binding, a path the user
// wrote, never a search of the loader's path; a regular file only, the file loaded the one its
// check opened: a pipe, a device or a directory is refused at once) with both functions into a new
// current record. Returns 1 when the library and both functions were loaded, else 0: a
// library that cannot be opened leaves an empty current record (every request is declined), a
// missing function closes the library and clears `ucad`. Messages on the error stream.
int vardoa_openUCad(const char* path);
// The kernel's entry for the same loading; at most 2055 characters of the name are used (trailing
// blanks dropped). ierr 0 when both functions were loaded, else 1.
void am_ucadopen_(std::string_view name, int32_t& ierr);
// Asks the plug-in's "cadsurf" (resp. "cadline") to project the point: returns its result, ierr 0
// when it returned 1, else 1. Without a plug-in or without the function: 0, ierr 1, nothing called.
int am_ucadproj_(const int32_t& isurf, double* xyz, double* nor, double* xyzn, double* norn, int32_t& ierr);
int am_ucadline_(const int32_t& iline, double* xyz, double* nor, double* xyzn, double* norn, int32_t& ierr);
// Closes the library, frees the record and clears `ucad`.
void am_ucadclose_();

// Writes the plug-in template "vardoa_ucad.c" in the working directory (a line on standard output
// either way: created, or cannot be created); false, after a line with the system's reason, when
// the file could not be created or written through.
bool vardoa_writeUCad();
