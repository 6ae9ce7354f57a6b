// Periodic-condition files and the kernel's view of the periodic-condition store.
#include "meshio/vardoa_periodic.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "meshio/am_inout_side.hpp"
#include "support/vardoa_msh.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_openread.hpp"

namespace {

// Reads one text line whole into `line`; false at the end of the file. A line longer than a line
// of a side file holds is reported through `too_long` once that many bytes are read.
bool next_line(std::FILE* in, std::string& line, bool& too_long) {
  // The number of bytes allowed goes to the reader, so an oversized line is not taken in whole.
  const LineRead r = vardoa_readline(in, line, std::size_t(kSideLineMost));
  too_long = r == LineRead::too_long;
  // An oversized line still returns true, so a caller must test too_long before it trusts the
  // text.
  return r != LineRead::end;
}

}  // namespace

// Each line passes its checks in a fixed order: shape, references, axis and angle, then room in
// the store. Nothing is stored until all have passed, so a refused line leaves no half-written
// condition and the next accepted one takes its number.
bool readperiosurfname_(const char* path, int kind, int nref, Cols<int> records, int& ncond, Cols<int> condi,
                        Cols<double> condr, void*) {
  if (path == nullptr) {
    // The caller reports the reason from errno, so it is set here too, where no open was tried.
    errno = EINVAL;
    return false;
  }
  std::FILE* in = vardoa_openread(path, "r");
  if (in == nullptr) return false;
  const bool surf = kind != 0;
  const char* title = surf ? "surface " : "Line   ";
  const char* word = surf ? "surface " : "line   ";
  const char* plural = surf ? "surfaces " : "lines   ";
  kprintf("\n  %s Periodicity %% %s OPENED \n", title, path);
  // Reset only once the file is open: a file that does not open leaves the previous count in
  // place.
  ncond = 0;
  std::string text;
  int lineno = 0;
  bool too_long = false;
  // Every foreign line is counted in both, so the two are equal exactly when no line was refused
  // for another reason.
  int faults = 0, foreign = 0;  // lines refused, of which naming a reference the mesh does not have
  auto error_line = [&] {
    ++faults;
    kprintf("  ## ERROR: READING PERIODIC %s AT LINE %d \n", word, lineno);
  };
  auto blank = [](const char* b) {
    while (*b == ' ' || *b == '\t' || *b == '\r' || *b == '\n') ++b;
    return *b == '\0';
  };
  while (next_line(in, text, too_long)) {
    ++lineno;
    const char* buf = text.c_str();
    if (too_long) {
      // the line is not read whole: the file is refused, the lines after it are not read
      error_line();
      kprintf("  LINE LONGER THAN THE %d BYTES A LINE OF THIS FILE HOLDS \n", kSideLineMost);
      break;
    }
    // Only a "#" in the first column makes a comment. With a space before it the line reaches
    // sscanf, converts nothing and is refused as no condition.
    if (buf[0] == '#') continue;
    int r1 = 0, r2 = 0, type = 0;
    double v[7] = {0, 0, 0, 0, 0, 0, 0};
    // The count of converted fields tells the forms apart: 3 integers and 3 reals make 6, 3
    // integers and 7 reals make 10. An empty line gives a negative count and a word gives 0, so
    // both fall in the test below.
    const int n = std::sscanf(buf, "%d %d %d %lf %lf %lf %lf %lf %lf %lf", &r1, &r2, &type, &v[0], &v[1], &v[2],
                              &v[3], &v[4], &v[5], &v[6]);
    if (n <= 0) {
      // the list ends here: a word that is no condition, or a blank line before further lines,
      // would drop the conditions after it
      if (!blank(buf)) {
        error_line();
        kline("  NOT A CONDITION LINE: THE LINES AFTER IT ARE NOT READ ");
        break;
      }
      const int at = lineno;
      // After a blank line only blank and comment lines may follow. The first other line counts as
      // one fault and stops the scan, so a long tail is reported once.
      while (next_line(in, text, too_long)) {
        ++lineno;
        if (too_long || (text[0] != '#' && !blank(text.c_str()))) {
          ++faults;
          kprintf("  ## ERROR: READING PERIODIC %s AT LINE %d \n", word, lineno);
          if (too_long) kprintf("  LINE LONGER THAN THE %d BYTES A LINE OF THIS FILE HOLDS \n", kSideLineMost);
          else kprintf("  THE BLANK LINE %d ENDS THE LIST: THIS LINE AND THOSE AFTER IT ARE NOT READ \n", at);
          break;
        }
      }
      break;
    }
    // The type has to agree with the count: "3 4 2 0 0 1" converts 6 fields but asks for a
    // rotation, and is refused.
    if (!((n == 6 && type == 1) || (n == 10 && type == 2))) {
      error_line();
      if (n == 6 || n == 10) kline("  ARGUMENT FOR TRANSLATION SHOULD BE : ref1 ref2 1 tx ty tz  ");
      else kline("  MISSING OR TOO MANY ARGUMENTS ");
      continue;
    }
    // Both references index columns of records below, so this test must come before the store is
    // touched.
    if (r1 < 1 || r1 > nref || r2 < 1 || r2 > nref) {
      error_line();
      ++foreign;
      kprintf("  INVALID %s NUMBER %d %d SHOULD BE IN [1,%d]\n", word, r1, r2, nref);
      continue;
    }
    double vals[6] = {v[0], v[1], v[2], 0, 0, 0};
    if (type == 2) {
      const double s = v[3] * v[3] + v[4] * v[4] + v[5] * v[5];
      const double t = 3.141592653589793 * v[6] / 180.0;
      // Written as a negated test so that a NaN, which sscanf can read, is refused as well. The
      // absolute value lets negative angles through.
      if (!(s > 0.0 && std::fabs(t) > 0.0)) {
        error_line();
        kprintf("  INVALID AXIS OR ANGLE FOR ROTATION NORM OF AXIS IS %lg ANGLE =IS %lg \n", s, v[6]);
        continue;
      }
      // Dividing by the norm makes the given length of the axis irrelevant. Axis 0 0 2 with 90
      // degrees gives s = 4, t = 1.5708 and q = 0.7854, so 0 0 1.5708 is stored.
      const double q = t / std::sqrt(s);
      vals[3] = v[3] * q, vals[4] = v[4] * q, vals[5] = v[5] * q;
    }
    // condi and condr have one column per reference, so condition nref + 1 would be written past
    // their end.
    if (ncond >= nref) {
      error_line();
      kprintf("  TOO MANY PERIODIC CONDITIONS, AT MOST %d \n", nref);
      continue;
    }
    const int c = ncond + 1;
    condi(1, c) = r1, condi(2, c) = r2, condi(3, c) = type;
    // A translation fills only the first three reals and leaves the other three as they were; look
    // at the type before reading them.
    for (int k = 1; k <= (type == 1 ? 3 : 6); ++k) condr(k, c) = vals[k - 1];
    // A reference named by several conditions keeps the number of the last one, though all of them
    // stay in condi.
    records(1, r1) = c;
    records(1, r2) = c;
    ncond = c;
    if (type == 1)
      kprintf("  condition %4d : %s: %6d %6d       translation %lg %lg %lg \n", c, plural, r1, r2, v[0], v[1], v[2]);
    else
      kprintf("  condition %4d : %s: %6d %6d       rotation point %lg %lg %lg  axis %lg %lg %lg angle %lg \n", c,
              plural, r1, r2, v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
  }
  kprintf("   %d periodic boundary condition(s) defined \n\n", ncond);
  std::fflush(stdout);
  std::fclose(in);
  // a line refused, or no condition at all: the conditions asked are not those stored
  if (faults > 0 || ncond == 0) {
    // Set after the prints and fclose, which may change errno. Three refused lines that are all
    // foreign give ERANGE; if only two of them are, EBADMSG.
    errno = faults == 0 ? ENODATA : foreign == faults ? ERANGE : EBADMSG;
    return false;
  }
  return true;
}

// The pointers lead into the record itself, so a count written through ncond is the record's own.
// Any other kind gives a null ncond, which callers must not follow.
PeriodicStore vardoa_periodicStore(msh& m, int kind) {
  PeriodicStore s;
  if (kind == 1) s = {m.nsurf, m.bsurf, &m.nsurfcdt, m.psrfi, m.psrfr};
  else if (kind == 0) s = {m.nline, m.bline, &m.nlinecdt, m.plini, m.plinr};
  return s;
}

void vardoa_readPeriodic(msh* mesh, const char* path, int kind) {
  if (mesh == nullptr || mesh->self == nullptr) return;
  PeriodicStore s = vardoa_periodicStore(*mesh, kind != 0 ? 1 : 0);
  // With no references the arrays may be null: the range test then refuses every pair before an
  // array is used, and the file is still reported.
  if (s.nref > 0 && (s.records == nullptr || s.condi == nullptr || s.condr == nullptr)) return;
  if (readperiosurfname_(path, kind, s.nref, {s.records, 4}, *s.ncond, {s.condi, 3}, {s.condr, 6})) return;
  // Saved at once, since the prints below may change errno.
  const int err = errno;
  const char* what = kind != 0 ? "SURFACE" : "LINE";
  if (err == EBADMSG)
    kprintf("  ## ERROR: VARDOA_READPERIODIC: THE %s PERIODIC FILE %s HOLDS LINES THAT ARE NO CONDITION (ABOVE): "
            "THE RUN WOULD NOT HAVE THE CONDITIONS ASKED \n", what, path);
  else if (err == ERANGE)
    kprintf("  ## ERROR: VARDOA_READPERIODIC: THE %s PERIODIC FILE %s NAMES REFERENCES THE MESH DOES NOT CARRY "
            "(ABOVE) \n", what, path);
  else if (err == ENODATA)
    kprintf("  ## ERROR: VARDOA_READPERIODIC: THE %s PERIODIC FILE %s DEFINES NO CONDITION \n", what, path);
  else
    kprintf("  ## ERROR: VARDOA_READPERIODIC: THE %s PERIODIC FILE %s CANNOT BE READ: %s \n", what, path,
            vardoa_openreadwhy(path, err).c_str());
  std::fflush(stdout);
  // a reference the mesh does not carry is refused as in every list naming surfaces or lines
  if (err == ERANGE) vardoa_invalidusage_();
  vardoa_ioerror_();
}

void getnumberofperiodiccdt_(const msh* mesh, int kind, int& count) {
  count = 0;
  if (mesh == nullptr || mesh->self == nullptr) return;
  if (kind == 0) count = mesh->nlinecdt;
  else if (kind == 1) count = mesh->nsurfcdt;
}

void getperiodiccdt_(const msh* mesh, int kind, int nref, Cols<int> records, int capacity, Cols<int> condi,
                     Cols<double> condr) {
  if (mesh == nullptr || mesh->self == nullptr || (kind != 0 && kind != 1)) return;
  // The cast is needed because the store holds writable pointers; they are only read here. The
  // kind was checked above, so ncond is not null.
  const PeriodicStore s = vardoa_periodicStore(*const_cast<msh*>(mesh), kind);
  const int nc = *s.ncond;
  // Tested before the first copy, so the caller gets either the whole store or nothing.
  if (nref != s.nref || capacity < nc) return;
  if ((nref > 0 && s.records == nullptr) || (nc > 0 && (s.condi == nullptr || s.condr == nullptr))) return;
  // Columns are numbered from 1 and the store is flat from 0: entry 1 of reference 3 is at index
  // 8.
  for (int r = 1; r <= nref; ++r)
    for (int k = 1; k <= 4; ++k) records(k, r) = s.records[std::size_t(r - 1) * 4 + std::size_t(k - 1)];
  for (int c = 1; c <= nc; ++c) {
    for (int k = 1; k <= 3; ++k) condi(k, c) = s.condi[std::size_t(c - 1) * 3 + std::size_t(k - 1)];
    for (int k = 1; k <= 6; ++k) condr(k, c) = s.condr[std::size_t(c - 1) * 6 + std::size_t(k - 1)];
  }
}
