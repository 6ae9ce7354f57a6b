// The user projection plug-in: loading and releasing the library, the kernel's entries and the
// source template.
#include "cad/vardoa_ucad.hpp"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "meshio/am_inout.hpp"
#include "support/vardoa_openread.hpp"
#include "support/vardoa_ownfiles.hpp"

// The current plug-in, the one record both projection entries read. It is null when nothing is
// open, and may also be a record without a library after a refused or failed load; project answers
// failure in both cases.
UCad* ucad = nullptr;

namespace {

// Longest name am_ucadopen_ takes; the characters past it are dropped.
constexpr std::size_t kNameRoom = 2055;

// Looks up one function of the open library into `slot`; false (with the error line, library
// closed, record freed, `ucad` cleared) when it is missing.
bool load_function(UCad& r, const char* name, UCadFn& slot) {
  // dlsym may return null for a symbol that exists, so failure is read from dlerror instead. This
  // first call discards an older message that would otherwise be taken for a failure of this
  // lookup.
  dlerror();
  void* f = dlsym(r.libhandle, name);
  if (const char* e = dlerror()) {
    r.liberror = e;
    std::fprintf(stderr, "  ## ERROR : FUNCTION %s NO FOUND IN LIB  \n", name);
    // r is the current record, so this call frees it together with slot: neither may be touched
    // afterwards, and the caller has to return at once.
    am_ucadclose_();
    return false;
  }
  // dlsym gives a bare address and checks no signature. The plug-in's function has to take an int
  // and four double pointers and return an int, as the template declares it.
  slot = reinterpret_cast<UCadFn>(f);
  std::printf("  %% FUNCTION %s LOADED \n", name);
  std::fflush(stdout);
  return true;
}

// Common body of the two projection entries; which selects the function pointer in the current
// record. The plug-in's own value is returned, while ierr is 0 for exactly 1: a plug-in that
// returns 2 gives a result of 2 with ierr 1.
int project(UCadFn UCad::*which, int32_t number, double* xyz, double* nor, double* xyzn, double* norn,
            int32_t& ierr) {
  // Set before the test, so a call without a library or without the function reports failure, and
  // xyzn and norn are left untouched.
  ierr = 1;
  if (ucad == nullptr || ucad->*which == nullptr) return 0;
  const int r = (ucad->*which)(number, xyz, nor, xyzn, norn);
  ierr = r == 1 ? 0 : 1;
  return r;
}

}  // namespace

// Gives null when memory runs out instead of throwing, which vardoa_openUCad tests. The braces
// clear the record, whose handle and function pointers are compared with null elsewhere.
UCad* vardoa_newUCad() { return new (std::nothrow) UCad{}; }

// Releases the library, then the record; function pointers taken from that library are invalid
// from then on. It does not reset ucad, so the current record is to be released through
// am_ucadclose_, which does.
void vardoa_freeUCad(UCad* record) {
  if (record == nullptr) return;
  if (record->libhandle != nullptr) dlclose(record->libhandle);
  delete record;
}

// Returns 1 when the library is open and both functions were found, otherwise 0. What stays behind
// differs: a null path leaves the previous plug-in in use, a refused or unloadable file leaves a
// record without functions, and a missing function leaves ucad null.
int vardoa_openUCad(const char* path) {
  if (path == nullptr) return 0;
  // One plug-in at a time: the previous one is closed before the new path is examined, so a failed
  // open does not bring it back.
  am_ucadclose_();
  ucad = vardoa_newUCad();
  if (ucad == nullptr) return 0;
  // The plug-in is the user's own code: opened by the path the user wrote, never through the
  // loader's search path nor from a working folder the user did not name.
  const std::string file = path;
  // Refused or not found, the empty record stays current and declines every point.
  if (!user_library_named_by_path(file)) {
    std::fprintf(stderr, "   ## INFO : DYNAMIC LIB %s IS NOT A PATH: NOT LOADED (WRITE ITS FOLDER, ./%s) \n",
                 file.c_str(), file.c_str());
    return 0;
  }
  // a regular file only (a pipe would hold the loader), the file loaded the one checked
  std::string why;
  // On failure why holds the reason, which is kept in the record as well as printed.
  ucad->libhandle = user_library_open(file, why);
  if (ucad->libhandle == nullptr) {
    ucad->liberror = why;
    std::fprintf(stderr, "   ## INFO : DYNAMIC LIB %s NOT LOADED: %s \n", file.c_str(), why.c_str());
    return 0;
  }
  std::printf("  %% USER CAD LIBRARY  %s OPENED \n", file.c_str());
  // Both functions are required: a library with cadsurf but no cadline is closed again. After a
  // false result the record no longer exists, hence the immediate return.
  if (!load_function(*ucad, "cadsurf", ucad->cadsurf)) return 0;
  if (!load_function(*ucad, "cadline", ucad->cadline)) return 0;
  return 1;
}

void am_ucadopen_(std::string_view name, int32_t& ierr) {
  // The cut comes before the blanks are removed, so blanks at the cut end go too. "./ucad.so   "
  // becomes "./ucad.so"; a name of blanks becomes the empty string, which is not null and
  // therefore still closes the previous plug-in.
  name = name.substr(0, std::min(name.size(), kNameRoom));
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  // A string_view need not end in a zero byte, so the name is copied before it is passed on as a C
  // string.
  const std::string path(name);
  ierr = vardoa_openUCad(path.c_str()) == 1 ? 0 : 1;
}

// Projects a point of surface isurf with the plug-in's cadsurf. A caller has to test the result or
// ierr before using xyzn and norn, as a plug-in may decline a point.
int am_ucadproj_(const int32_t& isurf, double* xyz, double* nor, double* xyzn, double* norn, int32_t& ierr) {
  return project(&UCad::cadsurf, isurf, xyz, nor, xyzn, norn, ierr);
}

// The same for a point of line iline, through cadline.
int am_ucadline_(const int32_t& iline, double* xyz, double* nor, double* xyzn, double* norn, int32_t& ierr) {
  return project(&UCad::cadline, iline, xyz, nor, xyzn, norn, ierr);
}

// Does nothing when no record is current, so it can be called before a first open or twice in a
// row. Clearing ucad is what makes later projections fail cleanly instead of calling into an
// unloaded library.
void am_ucadclose_() {
  vardoa_freeUCad(ucad);
  ucad = nullptr;
}

namespace {

// One entry per line of the file, without its newline. The blanks at the end of an entry are part
// of the text that users_source compares, so changing even one makes a template written earlier
// count as the user's source. As written, cadsurf and cadline return 0 and decline each point. The
// helpers expect unit vectors: projOnPlane with xo at the origin and no = (0, 0, 1) takes (1, 2,
// 5) to (1, 2, 0), but no = (0, 0, 2) gives d = 10 and z = 5 - 20 = -15.
const char* const kUCadTemplate[] = {
    "/*",
    "   vardoa_ucad.c created by vardo.a",
    "",
    "   Step 1: compile this file into a dynamic library",
    "     macOS : cc -O1 -dynamiclib -o ucad.dylib vardoa_ucad.c -lm",
    "     Linux : cc -O1 -shared -fPIC -o ucad.so vardoa_ucad.c -lm",
    "",
    "   Step 2: use it: add -ucad ./ucad.dylib (macOS) or -ucad ./ucad.so (Linux) to the command line;",
    "     the library is loaded from the path written there: a name without a folder is refused",
    "*/",
    "#include <math.h>                                                                  ",
    "                                                                                   ",
    "int projOnPlane(double *xyz, double *nor, double *xyzn, double *norn,              ",
    "                double *xo, double *no);                                           ",
    "int projOnCylinder(double *xyz, double *nor, double *xyzn, double *norn,           ",
    "                   double *xa, double *axis, double R);                            ",
    "int projOnSphere(double *xyz, double *nor, double *xyzn, double *norn,             ",
    "                 double *ctr, double R);                                           ",
    "                                                                                   ",
    "/* cadsurf: user interface to project a surface point on simple geometries         ",
    "   (plane, cylinder, sphere, ...)                                                  ",
    "   input : isurf : surface number                                                  ",
    "           xyz   : initial point coordinates                                       ",
    "           nor   : guessed normal at the point                                     ",
    "   output: xyzn  : new projected coordinates                                       ",
    "           norn  : point normal                                                    ",
    "   return: error code, 0 failure, 1 success                                        ",
    "           on 0 the projection onto the discrete meshes is performed               ",
    "*/                                                                                 ",
    "int cadsurf(int isurf, double *xyz, double *nor, double *xyzn, double *norn)       ",
    "{                                                                                  ",
    "  return 0;                                                                        ",
    "}                                                                                  ",
    "                                                                                   ",
    "/* cadline: the same for a point of line iline */                                  ",
    "int cadline(int iline, double *xyz, double *nor, double *xyzn, double *norn)       ",
    "{                                                                                  ",
    "  return 0;                                                                        ",
    "}                                                                                  ",
    "                                                                                   ",
    "int projOnPlane(double *xyz, double *nor, double *xyzn, double *norn,              ",
    "                double *xo, double *no)                                            ",
    "{                                                                                  ",
    "  int i;                                                                           ",
    "  double d = 0., s = 0.;                                                           ",
    "  for (i = 0; i < 3; i++) d += (xyz[i] - xo[i]) * no[i];                           ",
    "  for (i = 0; i < 3; i++) xyzn[i] = xyz[i] - d * no[i];                            ",
    "  for (i = 0; i < 3; i++) s += no[i] * nor[i];                                     ",
    "  for (i = 0; i < 3; i++) norn[i] = (s >= 0.) ? no[i] : -no[i];                    ",
    "  return 1;                                                                        ",
    "}                                                                                  ",
    "                                                                                   ",
    "int projOnCylinder(double *xyz, double *nor, double *xyzn, double *norn,           ",
    "                   double *xa, double *axis, double R)                             ",
    "{                                                                                  ",
    "  int i;                                                                           ",
    "  double c[3], u[3], d = 0., l = 0., s = 0.;                                       ",
    "  for (i = 0; i < 3; i++) d += (xyz[i] - xa[i]) * axis[i];                         ",
    "  for (i = 0; i < 3; i++) c[i] = xa[i] + d * axis[i];                              ",
    "  for (i = 0; i < 3; i++) { u[i] = xyz[i] - c[i]; l += u[i] * u[i]; }              ",
    "  if (l <= 0.) return 0;                                                           ",
    "  l = sqrt(l);                                                                     ",
    "  for (i = 0; i < 3; i++) { u[i] /= l; xyzn[i] = c[i] + R * u[i]; s += u[i] * nor[i]; }",
    "  for (i = 0; i < 3; i++) norn[i] = (s >= 0.) ? u[i] : -u[i];                      ",
    "  return 1;                                                                        ",
    "}                                                                                  ",
    "                                                                                   ",
    "int projOnSphere(double *xyz, double *nor, double *xyzn, double *norn,             ",
    "                 double *ctr, double R)                                            ",
    "{                                                                                  ",
    "  int i;                                                                           ",
    "  double u[3], l = 0., s = 0.;                                                     ",
    "  for (i = 0; i < 3; i++) { u[i] = xyz[i] - ctr[i]; l += u[i] * u[i]; }            ",
    "  if (l <= 0.) return 0;                                                           ",
    "  l = sqrt(l);                                                                     ",
    "  for (i = 0; i < 3; i++) { u[i] /= l; xyzn[i] = ctr[i] + R * u[i]; s += u[i] * nor[i]; }",
    "  for (i = 0; i < 3; i++) norn[i] = (s >= 0.) ? u[i] : -u[i];                      ",
    "  return 1;                                                                        ",
    "}                                                                                  ",
};

// The template's text, as written.
std::string template_text() {
  // Has to produce the same bytes as the writing loop of vardoa_writeUCad, a newline after each
  // entry; otherwise an unedited template would be taken for an edited one.
  std::string t;
  for (const char* line : kUCadTemplate) t.append(line).append("\n");
  return t;
}

// Whether a "vardoa_ucad.c" there is the user's: a regular file that is not the template byte for
// byte, a plug-in source the user edited. A link or anything else is for the guard to refuse.
bool users_source(const char* name) {
  // lstat describes a link itself rather than its target, so a link is not a regular file here and
  // gives false, as does a missing file.
  struct stat st {};
  if (::lstat(name, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::FILE* f = vardoa_openread(name, "rb");
  // A file that is there but cannot be read counts as the user's, so it is kept.
  if (!f) return true;
  const std::string want = template_text();
  // One byte more than the template, so that a longer file shows: if the template had 100 bytes, a
  // file that repeats it and goes on would yield 101 and differ. A shorter file differs by its
  // length after the resize.
  std::string got(want.size() + 1, '\0');
  const std::size_t n = std::fread(got.data(), 1, got.size(), f);
  std::fclose(f);
  got.resize(n);
  return got != want;
}

}  // namespace

// Writes the template into the working folder and returns true when the whole text was written and
// the file closed without error. An unedited template already there is replaced; an edited one is
// kept and the result is false.
bool vardoa_writeUCad() {
  static constexpr const char* kFile = "vardoa_ucad.c";
  // Tested before the file is opened for writing, while its content can still be compared.
  if (users_source(kFile)) {
    std::printf("  ## ERROR: VARDOA: %s IS THERE AND IS NOT THE TEMPLATE: A SOURCE OF YOURS, IT IS KEPT (MOVE IT "
                "AWAY FOR A NEW TEMPLATE) \n",
                kFile);
    return false;
  }
  // Cleared so that the EEXIST test and the message below do not pick up a value left by an
  // earlier call.
  errno = 0;
  // the run's own file: never written through a link, nor over a pipe or a file the run reads
  std::FILE* f = run_files_open_own(kFile, "VARDOA");
  if (!f) {
    if (errno == EEXIST && run_files_refused(kFile)) return false;  // its line is out
    std::printf("  ## ERROR: VARDOA: CANNOT CREATE FILE vardoa_ucad.c \n");
    std::printf("  ## ERROR: vardoa_ucad.c: %s\n", std::strerror(errno != 0 ? errno : EIO));
    return false;
  }
  std::printf("  %% vardoa_ucad.c CREATED \n");
  bool ok = true;
  // The call stands before && ok, so the remaining lines are still attempted after a failure and
  // ok stays false once it is.
  for (const char* line : kUCadTemplate) ok = std::fprintf(f, "%s\n", line) >= 0 && ok;
  errno = 0;
  // Buffered text may reach the disk only here, so a full disk can show up at this call although
  // each fprintf succeeded.
  ok = std::fflush(f) == 0 && ok;
  // Saved before fclose, which may change errno. The message falls back on EIO when the flush left
  // no reason.
  const int err = errno;
  // Closed whatever ok is, so the stream is released on failure too; an error on closing also
  // makes the result false.
  ok = std::fclose(f) == 0 && ok;
  if (!ok) std::printf("  ## ERROR: CANNOT WRITE FILE vardoa_ucad.c: %s\n", std::strerror(err != 0 ? err : EIO));
  return ok;
}
