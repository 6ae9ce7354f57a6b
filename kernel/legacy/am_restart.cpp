/*
 * Builds the 80-character names of the domain files and writes such a file, as unformatted records
 * or as formatted text. Both writers gather their arguments in one Domain, let derive() fill in
 * the header values and refuse counts that do not fit, and have restopen_ open the file on
 * kUnitDomain. They then write two headers, the mesh if igrid is not 0, the rows of the unknowns,
 * the turbulence and diagnostic values and last the boundary data, and close the unit. The
 * refusals of derive() and restopen_ come before the open, so input they reject creates no file.
 */
#include "kernel/legacy/am_restart.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/fatal.hpp"
#include "support/kprint.hpp"

void stop_vardo_() { vardoa_internalexit_(); }

// Scans from the end, so blanks inside the name count: "ab c" followed by 76 blanks gives 4. The
// field needs no terminator, but all 80 characters must be readable.
void nameleng_(const char* name, int& len) {
  len = 0;
  for (int k = kNameLen; k >= 1; --k)
    if (name[k - 1] != ' ') {
      len = k;
      return;
    }
}

namespace {

// Blanks go in first, so a short name is padded and a reused field keeps nothing of its old
// content. A text longer than 80 characters is cut without a message, and no terminator is
// written.
void set_field(char* name, const std::string& s) {
  std::memset(name, ' ', kNameLen);
  std::memcpy(name, s.data(), std::min<std::size_t>(s.size(), kNameLen));
}

std::string trimmed(const char* field) {
  int n = 0;
  nameleng_(field, n);
  return std::string(field, std::size_t(n));
}

// Prints the named value on one line and the tail on the next, then ends the run, so callers can
// go on as if the tested value were good.
[[noreturn]] void refuse(const char* sub, const char* what, long long v, const char* tail) {
  KLine l;
  l.text(" error in sub ");
  l.text(sub);
  l.text(", ");
  l.text(what);
  l.text("= ");
  l.integer(v);
  l.flush_line();
  kprint(tail);
  stop_vardo_();
}

struct Kind {
  const char* base;
  bool proc;  // may carry the process suffix
};
// Indexed by iftyp + 2: kind -2 is the first entry, kind 0 is "vardo.out.domn" and kind 16 is the
// last. The order is therefore part of the interface, and a new kind needs the range test of
// restopen_ changed with it.
constexpr Kind kKinds[19] = {
    {"vardo.inp.domn", true},    {"vardo.inp.domn.block", true}, {"vardo.out.domn", true},
    {"vardo.out.part", true},    {"vardo.out.qorm", false},      {"vardo.out.body", false},
    {"dmp_cad", false},          {"dmp_bod", false},             {"vardo.out.fres", true},
    {"vardo.out.diag", false},   {"vardo.out.adjo", true},       {"vardo.out.paro", true},
    {"vardo.out.grdx", true},    {"vardo.out.rfmv", true},       {"vardo.out.sfac", true},
    {"dmp_bpf", true},           {"vardo.out.rbur_ss", true},    {"vardo.out.rbur_tr", true},
    {"vardo.out.ctrl", false}};

}  // namespace

// With base "vardo.out.domn.0012", process 3 of 8 and run 2 the name becomes
// "vardo.out.domn.0012.p0003.2". Values are not checked here: a run number outside 1..9 simply
// adds no suffix, and a process number above 9999 would widen its field. restopen_ makes those
// checks.
void formfname_(char* name, const char* base, int iproc, int nproc, int irun) {
  std::string s = trimmed(base);
  char t[32];
  if (nproc >= 2) {
    std::snprintf(t, sizeof t, ".p%04d", iproc);
    s += t;
  }
  if (irun >= 1 && irun <= 9) {
    std::snprintf(t, sizeof t, ".%d", irun);
    s += t;
  }
  set_field(name, s);
}

// A process count of 0 is below the 2 that switches the process suffix on.
void formfname_(char* name, const char* base, int irun) { formfname_(name, base, 0, 0, irun); }

void restopen_(LegacyRoad& road, int unit, int ifile, int iform, int iftyp, int irun) {
  // Has to come before the table lookup below, which uses iftyp as an index.
  if (iftyp < -2 || iftyp > 16) refuse("restopen", "iftyp", iftyp, " not defined ==> stopped");
  if (ifile < -1 || ifile > 9999) {
    if (!(iftyp == 0 && ifile == -2)) refuse("restopen", "ifile", ifile, " not defined ==> stopped");
  }
  const Kind& k = kKinds[iftyp + 2];
  std::string base;
  if (ifile == -2) {
    base = "vardo.out.doma";
  } else if (ifile == -1) {
    base = k.base;
  } else {
    char t[16];
    // Kind -2 marks its file number with a "p": number 12 gives "vardo.inp.domn.p0012", where kind
    // 0 gives "vardo.out.domn.0012".
    std::snprintf(t, sizeof t, "%s%04d", iftyp == -2 ? ".p" : ".", ifile);
    base = std::string(k.base) + t;
  }
  char bfield[kNameLen], name[kNameLen];
  set_field(bfield, base);
  // mppinfo holds the number of processes, then the number of this process. Without that record,
  // or for a kind that carries no process suffix, both become 0 and the name stays that of a
  // single-process run.
  const int nproc = (k.proc && road.mppinfo != nullptr) ? road.mppinfo[0] : 0;
  const int iproc = (k.proc && road.mppinfo != nullptr) ? road.mppinfo[1] : 0;
  // The process number is tested only when it will show in the name. Four digits are all the
  // suffix has, so a larger number would break the fixed pattern.
  if (nproc >= 2 && (iproc < 0 || iproc > 9999)) refuse("restopen", "iproc", iproc, " not defined ==> stopped");
  // Run numbers of 0 and below pass and give a name without run suffix.
  if (irun > 9) refuse("restopen", "irun", irun, " not defined ==> stopped");
  if (k.proc) formfname_(name, bfield, iproc, nproc, irun);
  else formfname_(name, bfield, irun);
  if (iform != 0 && iform != 1) refuse("restopen", "iform", iform, " not defined ==> stopped");
  road.units.open_write(unit, trimmed(name), iform == 1);
}

// ---- domain files ---------------------------------------------------------------------------------

namespace {

// The arguments of a writer in one place, so that derive() can serve both. Both writers fill it by
// position, so the field order must stay the order of their brace lists: most fields are plain
// integers, and a swap would compile unnoticed. The arrays belong to the caller and are only read.
struct Domain {
  int irun, ndimn, nnode, iremi, nbint, nbrea, nextra, ldunk, nturb, ldtur, ndiag, lddia, ntype, ispec, iuadv,
      iswtu, iftyp, npoin, nelem, nboun;
  const int *intmat, *iremv, *ielem, *bint;
  const double *coord, *unkno, *turb, *diag, *breal;
  int itime;
  double time;
  int igrid, ifile;
  // Derived.
  int iburn = 0, iturb = 0, idiag = 0, nunk = 0, spec0 = 0, uadv0 = 0;
};

// The header values and the row rule, then the checks every writer makes before it opens its file.
void derive(Domain& d, const char* sub, bool formatted) {
  d.iburn = d.ntype == 6 ? 4 : 0;
  // Models 40 and 41 count for the formatted file alone; the unformatted one then has iturb 0 in
  // its header and no turbulence section.
  const bool turb = d.iswtu == 4 || (formatted && (d.iswtu == 40 || d.iswtu == 41));
  d.iturb = turb ? d.nturb : 0;
  // A single diagnostic column counts as none, so ndiag 1 gives 0 and ndiag 2 gives 2.
  d.idiag = d.ndiag > 1 ? d.ndiag : 0;
  d.nunk = d.ndimn + d.nextra;
  const int base = d.ntype == 2 ? 13 : (d.ntype >= 3 && d.ntype <= 5) ? 12 : 18;
  d.spec0 = base;
  // The iuadv rows follow the ispec rows directly. With ntype 2 and ispec 3 the latter take rows
  // 13..15 and the former begin at 16.
  d.uadv0 = d.ispec + base;
  const char* rows = " outside the columns of the unknowns ==> stopped";
  // Negative counts are refused even for a mesh without points, since they also go into the header
  // or into loop bounds.
  if (d.nunk < 0) refuse(sub, "nextra", d.nextra, " not defined ==> stopped");
  if (d.ispec < 0) refuse(sub, "ispec", d.ispec, " not defined ==> stopped");
  if (d.iuadv < 0) refuse(sub, "iuadv", d.iuadv, " not defined ==> stopped");
  if (d.iturb < 0) refuse(sub, "iturb", d.iturb, " not defined ==> stopped");
  // The row limits matter only if a column is going to be read. Each test compares the last row
  // used with the leading dimension: spec0 13 and ispec 3 need ldunk of at least 15.
  if (d.npoin > 0) {
    if (d.nunk > d.ldunk) refuse(sub, "nunkn", d.nunk, rows);
    if (d.ntype == 6 && d.ldunk < 17) refuse(sub, "ldunk", d.ldunk, rows);
    if (d.ispec > 0 && d.spec0 + d.ispec - 1 > d.ldunk) refuse(sub, "ispec", d.ispec, rows);
    if (d.iuadv > 0 && d.uadv0 + d.iuadv - 1 > d.ldunk) refuse(sub, "iuadv", d.iuadv, rows);
    if (d.iturb > d.ldtur) refuse(sub, "iturb", d.iturb, " outside the columns of the turbulence values ==> stopped");
    if (d.idiag > d.lddia) refuse(sub, "idiag", d.idiag, " outside the columns of the diagnostics ==> stopped");
  }
}

// ---- unformatted ----

template <class T>
void usection(FioFile& f, long long chunk, int n, int ld, int row0, int nrows, const T* a, std::vector<T>& stage) {
  // An empty section writes no record at all, not an empty one, so a reader has to know the counts
  // from the headers.
  if (n <= 0) return;
  const std::size_t per = std::size_t(std::max(nrows, 0)) * sizeof(T);
  long long c = chunk;
  // Keeps the byte count of a record within a signed 32-bit integer. A column of four doubles has
  // 32 bytes, so at most 67108863 columns go into one record, whatever the chunk says.
  if (per > 0) c = std::min<long long>(c, (long long)(0x7fffffffLL / (long long)per));
  if (c < 1) {
    kprint(" ## ERROR: a column of ", nrows, " values does not fit a record of ", f.name);
    vardoa_internalexit_();
  }
  // Whole columns lie in memory as the record wants them and can be put in one piece; a part of
  // the rows has to be gathered in the stage first.
  const bool contiguous = row0 == 1 && nrows == ld;
  // Columns count from 1 and e1 is inclusive: 10 columns in chunks of 4 give records of columns
  // 1-4, 5-8 and 9-10.
  for (long long e0 = 1; e0 <= n; e0 += c) {
    const long long e1 = std::min<long long>(n, e0 + c - 1);
    // The record is opened with its full byte length, so the puts up to fio_rec_end must add up to
    // exactly this number.
    fio_rec_begin(f, std::size_t(e1 - e0 + 1) * per);
    if (contiguous) {
      fio_rec_put(f, a + std::size_t(e0 - 1) * std::size_t(ld), std::size_t(e1 - e0 + 1) * per);
    } else if (nrows > 0) {
      std::size_t k = 0;
      for (long long e = e0; e <= e1; ++e) {
        if (k + std::size_t(nrows) > stage.size()) {
          fio_rec_put(f, stage.data(), k * sizeof(T));
          k = 0;
        }
        // Turns the 1-based column and row into an offset: column 2, row 13 with ld 20 is element
        // 32.
        const T* col = a + std::size_t(e - 1) * std::size_t(ld) + std::size_t(row0 - 1);
        std::copy(col, col + nrows, stage.data() + k);
        k += std::size_t(nrows);
      }
      fio_rec_put(f, stage.data(), k * sizeof(T));
    }
    fio_rec_end(f);
  }
}

// ---- formatted ----

[[noreturn]] void no_room(const char* what, long long v) {
  refuse("oufielf", what, v, " exceeds the room of its edit list ==> stopped");
}

// Writes one line for each point: its number, then nrows values of its column from row0 on. The
// optional second range is read from the same column of a; a2 just switches it on. Callers check
// the row counts against the edit list first, which also keeps the line within the 32 items of v.
void frows(FioFile& f, const FioEdit& ed, int npoin, const double* a, int ld, int row0, int nrows,
           const double* a2 = nullptr, int row2 = 0, int nrows2 = 0) {
  FioItem v[32];
  for (int p = 1; p <= npoin; ++p) {
    int n = 0;
    v[n++] = fv(p);
    const double* col = a + std::size_t(p - 1) * std::size_t(ld);
    for (int r = 0; r < nrows; ++r) v[n++] = fv(col[row0 - 1 + r]);
    if (a2 != nullptr)
      for (int r = 0; r < nrows2; ++r) v[n++] = fv(col[row2 - 1 + r]);
    fio_write(f, ed, v, n);
  }
}

}  // namespace

void oufielu_(LegacyRoad& road, int irun, int ndimn, int nnode, int iremi, int nbint, int nbrea, int nextra,
              int ldunk, int nturb, int ldtur, int ndiag, int lddia, int ntype, int ispec, int iuadv, int iswtu,
              int iftyp, int npoin, int nelem, int nboun, const int* intmat, const int* iremv, const int* ielem,
              const int* bint, const double* coord, const double* unkno, const double* turb, const double* diag,
              const double* breal, int itime, double time, int igrid, int ifile) {
  Domain d{irun,  ndimn,  nnode, iremi, nbint, nbrea, nextra, ldunk, nturb, ldtur, ndiag, lddia, ntype, ispec,
           iuadv, iswtu,  iftyp, npoin, nelem, nboun, intmat, iremv, ielem, bint,  coord, unkno, turb,  diag,
           breal, itime, time,  igrid, ifile};
  derive(d, "oufielu", false);
  // The clamp leaves just the three domain kinds -2, -1 and 0: any positive iftyp opens kind 0.
  restopen_(road, kUnitDomain, ifile, 1, std::min(std::max(iftyp, -2), 0), irun);
  FioFile& f = *road.units.find(kUnitDomain);
  const long long c = road.chunk;
  std::vector<int> istage(std::size_t(1) << 16);
  std::vector<double> rstage(std::size_t(1) << 16);

  // Eight 4-byte integers that tell a reader which sections follow. igrid is not among them, so
  // whether the mesh is in the file must be known otherwise.
  const int32_t h1[8] = {1, iremi, 1, ispec, iuadv, d.iburn, d.iturb, d.idiag};
  fio_rec_begin(f, sizeof h1);
  fio_rec_put(f, h1, sizeof h1);
  fio_rec_end(f);
  const int32_t h2[3] = {nelem, npoin, nboun};
  // Three counts, the time and the step number: 12 + 8 + 4 = 24 bytes, put piece by piece so that
  // no struct padding gets into the record.
  fio_rec_begin(f, sizeof h2 + sizeof(double) + sizeof(int32_t));
  fio_rec_put(f, h2, sizeof h2);
  fio_rec_put(f, &time, sizeof time);
  fio_rec_put(f, &itime, sizeof itime);
  fio_rec_end(f);

  if (igrid != 0) {
    usection(f, c, nelem, nnode, 1, nnode, intmat, istage);
    if (iremi != 0) usection(f, c, nelem, iremi, 1, iremi, iremv, istage);
    usection(f, c, nelem, 1, 1, 1, ielem, istage);
    usection(f, c, npoin, ndimn, 1, ndimn, coord, rstage);
  }
  usection(f, c, npoin, ldunk, 1, d.nunk, unkno, rstage);
  // Each of these six rows becomes a section of its own with one value for each point, whereas
  // oufielf_ puts them on the line of the other unknowns.
  if (ntype == 6)
    for (int r = 12; r <= 17; ++r) usection(f, c, npoin, ldunk, r, 1, unkno, rstage);
  if (ispec != 0) usection(f, c, npoin, ldunk, d.spec0, ispec, unkno, rstage);
  if (iuadv != 0) usection(f, c, npoin, ldunk, d.uadv0, iuadv, unkno, rstage);
  if (d.iturb != 0) usection(f, c, npoin, ldtur, 1, d.iturb, turb, rstage);
  if (d.idiag != 0) usection(f, c, npoin, lddia, 1, d.idiag, diag, rstage);
  if (igrid != 0) {
    usection(f, c, nboun, nbint, 1, nbint, bint, istage);
    usection(f, c, nboun, nbrea, 1, nbrea, breal, rstage);
  }
  road.units.close(kUnitDomain);
  kline(" ********************************************");
  kline(" finished writing out unformatted domain file");
  kline(" ********************************************");
}

void oufielf_(LegacyRoad& road, int irun, int ndimn, int nnode, int iremi, int nbint, int nbrea, int nextra,
              int ldunk, int nturb, int ldtur, int ndiag, int lddia, int ntype, int ispec, int iuadv, int iswtu,
              int iftyp, int npoin, int nelem, int nboun, const int* intmat, const int* iremv, const int* ielem,
              const int* bint, const double* coord, const double* unkno, const double* turb, const double* diag,
              const double* breal, int itime, double time, int igrid, int ifile) {
  // This test exists in the formatted writer alone; oufielu_ takes any ntype and treats those
  // above 6 like the default row rule.
  if (ntype > 6) {
    kprint(" error in sub oufielf, ntype= ", ntype);
    kprint(" undefined ==> stopped");
    stop_vardo_();
  }
  Domain d{irun,  ndimn,  nnode, iremi, nbint, nbrea, nextra, ldunk, nturb, ldtur, ndiag, lddia, ntype, ispec,
           iuadv, iswtu,  iftyp, npoin, nelem, nboun, intmat, iremv, ielem, bint,  coord, unkno, turb,  diag,
           breal, itime, time,  igrid, ifile};
  derive(d, "oufielf", true);
  // The room of the edit lists: 13 values a point line, 3 coordinates, 19 integers an element line,
  // six integers and five reals a boundary line.
  const FioEdit epts("(I10, 5E16.8, 3E11.3, 5E16.8)");
  // The point number uses one item of the 14, which leaves 13 for values.
  const int room = epts.items() - 1;
  // For ntype 6 the six extra rows share the line: ndimn 3 and nextra 2 give 5 + 6 = 11, which
  // still fits.
  if (d.nunk + (ntype == 6 ? 6 : 0) > room) no_room("nunkn", d.nunk + (ntype == 6 ? 6 : 0));
  if (ispec > room) no_room("ispec", ispec);
  if (iuadv > room) no_room("iuadv", iuadv);
  if (d.iturb > room) no_room("iturb", d.iturb);
  if (d.idiag > room) no_room("idiag", d.idiag);
  if (ndimn > 3) no_room("ndimn", ndimn);
  const FioEdit eelm("(I10, 4I10, TR2, 8I10, 4I3, I10, I3)");
  const FioEdit ebnd("(I10, I3, I8, I3, I8, I5, 2F15.4, 3F9.4, 3E12.3)");
  if (igrid != 0) {
    // The 2 stands for the element number in front and the ielem value at the end, so nnode +
    // iremi may reach 17.
    if (nelem > 0 && 2 + nnode + iremi > eelm.items()) no_room("nnode+iremi", nnode + iremi);
    if (nboun > 0 && nbint != 6) no_room("nbint", nbint);
    if (nboun > 0 && nbrea != 5) no_room("nbrea", nbrea);
    for (int b = 1; b <= nboun; ++b) {
      // The boundary lines look up the coordinates of this point, so a bad number must be caught
      // here, before the file exists. The stride of 6 is right because nbint was just tested.
      const int p = bint[std::size_t(b - 1) * 6];
      if (p < 1 || p > npoin) refuse("oufielf", "point", p, " of a boundary point is outside the mesh ==> stopped");
    }
  }
  restopen_(road, kUnitDomain, ifile, 0, std::min(std::max(iftyp, -2), 0), irun);
  FioFile& f = *road.units.find(kUnitDomain);
  FioItem v[32];

  fio_text(f, " iremi imate ispec iuadv iburn iturb idiag");
  {
    const FioItem h[7] = {fv(iremi), fv(1), fv(ispec), fv(iuadv), fv(d.iburn), fv(d.iturb), fv(d.idiag)};
    fio_write(f, FioEdit("(9I6)"), h, 7);
  }
  fio_text(f, " nelem npoin nboun        time      itime");
  {
    const FioItem h[5] = {fv(nelem), fv(npoin), fv(nboun), fv(time), fv(itime)};
    fio_write(f, FioEdit("(3I10, E16.8, I10)"), h, 5);
  }
  if (igrid != 0) {
    fio_text(f, " interdependency matrix intmat");
    for (int e = 1; e <= nelem; ++e) {
      int n = 0;
      v[n++] = fv(e);
      for (int k = 0; k < nnode; ++k) v[n++] = fv(intmat[std::size_t(e - 1) * std::size_t(nnode) + std::size_t(k)]);
      for (int k = 0; k < iremi; ++k) v[n++] = fv(iremv[std::size_t(e - 1) * std::size_t(iremi) + std::size_t(k)]);
      v[n++] = fv(ielem[e - 1]);
      fio_write(f, eelm, v, n);
    }
    fio_text(f, " coordinates of the nodes");
    frows(f, FioEdit("(I10, 3E23.15)"), npoin, coord, ndimn, 1, ndimn);
  }
  fio_text(f, " values for the unknowns and grid velocity");
  // Both row ranges go on one line for ntype 6, as the room test above assumed.
  if (ntype == 6) frows(f, epts, npoin, unkno, ldunk, 1, d.nunk, unkno, 12, 6);
  else frows(f, epts, npoin, unkno, ldunk, 1, d.nunk);
  if (ispec != 0) {
    fio_text(f, " values for the extra unknowns advected");
    frows(f, epts, npoin, unkno, ldunk, d.spec0, ispec);
  }
  if (iuadv != 0) {
    fio_text(f, " values for the extra unknowns advected");
    frows(f, epts, npoin, unkno, ldunk, d.uadv0, iuadv);
  }
  if (d.iturb != 0) {
    fio_text(f, " values for the turbulence variables");
    frows(f, epts, npoin, turb, ldtur, 1, d.iturb);
  }
  if (d.idiag != 0) {
    fio_text(f, " values for the diagnostics variables");
    frows(f, epts, npoin, diag, lddia, 1, d.idiag);
  }
  if (igrid != 0) {
    fio_text(f, " boundary conditions");
    for (int b = 1; b <= nboun; ++b) {
      int n = 0;
      const int* bi = bint + std::size_t(b - 1) * 6;
      const double* br = breal + std::size_t(b - 1) * 5;
      for (int k = 0; k < 6; ++k) v[n++] = fv(bi[k]);
      for (int k = 0; k < 5; ++k) v[n++] = fv(br[k]);
      // The coordinates come from the point named by the first boundary integer, already known to
      // lie in 1..npoin.
      const double* x = coord + std::size_t(bi[0] - 1) * std::size_t(ndimn);
      for (int k = 0; k < ndimn; ++k) v[n++] = fv(x[k]);
      fio_write(f, ebnd, v, n);
    }
  }
  road.units.close(kUnitDomain);
  kline(" ******************************************");
  kline(" finished writing out formatted domain file");
  kline(" ******************************************");
}
