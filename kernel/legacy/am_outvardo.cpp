/*
 * Reads a surface definition file in two passes over one unit. The first pass opens the file,
 * steps through its records without storing them, rewinds and returns capacities with some slack.
 * The arrays are allocated from these, and the second pass fills them, checks the numbers that
 * refer to other entities and closes the unit. Both passes walk the same sections in the same
 * order, so a change of the format has to be made in both. Failures end the run with a message,
 * except in the options at the end of the file, which may stop early and keep their defaults.
 */
#include "kernel/legacy/am_outvardo.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "kernel/legacy/am_restart.hpp"
#include "kernel/topo/am_elsup.hpp"
#include "support/cols.hpp"
#include "support/kprint.hpp"

namespace {

constexpr int kMppli = 25001;                    // longest point list of a line, line list of a surface
// The value passes through single precision and is 999999995904, not 1.0e12. A test for an unset
// size has to use this same constant.
constexpr double kUnsetSize = double(1.0e12f);   // the size of an entity no group names
// Rounded to single precision before it is widened, so an angle of 90 degrees has a cosine of
// about 1.2e-8 instead of one near 6e-17.
constexpr double kDegree = double(float(M_PI / 180.0));

// A blank followed by n stars, n + 1 characters in all: stars(3) gives " ***".
std::string stars(int n) {
  std::string s(std::size_t(n) + 1, '*');
  s[0] = ' ';
  return s;
}

// " please increase <name>, needed at least:" with its two following lines; true.
bool capacity(const char* name, int needed, int current) {
  const std::string n(name);
  // The name alone selects the layout: two names take a narrower number, a name with a slash
  // shifts the second line, and the listed ones are told to edit a parameter file instead of
  // recompiling. A new capacity must be added here if it belongs to one of these groups.
  const bool small = n == "mpdef" || n == "msrev";
  const bool pair = n.find('/') != std::string::npos;
  const bool card = n == "mpoli" || n == "mline" || n == "msurf" || n == "mstol" || n == "mstos" || n == "mdomn" ||
                    n == "mfdsc";
  if (small) kprintf(" please increase %s, needed at least:%5d\n", name, needed);
  else kprintf(" please increase %s, needed at least:%8d\n", name, needed);
  if (pair) kprintf("                                      current:%8d\n", current);
  else kprintf("                                current:%8d\n", current);
  kline(card ? " edit qorm.inp.para or vardo.inp.para and rerun" : " change qorm_param and recompile");
  // The constant result lets callers write "too small && capacity(...)", which prints the message
  // and yields the flag in one expression.
  return true;
}

void where(const FioReader& rd) { kprint(" in file ", rd.name(), " line ", rd.line()); }

[[noreturn]] void stop_here(const FioReader& rd) {
  where(rd);
  kprint(" ==> stopped");
  stop_gen_();
}

// A number of a record outside its range: the three lines naming the group and the number.
[[noreturn]] void out_of_range(const FioReader& rd, const char* group, int g, const char* spec, int k,
                               const char* range) {
  // The offending number is printed as read, so a signed line reference keeps its sign.
  kprint(" input error for ", group, "=", g);
  kprint(" specified ", spec, "=", k);
  kprint(range);
  stop_here(rd);
}

// Unit 40 must already be open. inbound_ opens nothing itself, so calling it without a preceding
// open of the unit ends here.
std::unique_ptr<FioReader> reader_of(LegacyRoad& road, const char* sub) {
  FioFile* f = road.units.find(kUnitQorm);
  if (f == nullptr) {
    kprint(" error in ", sub, ": unit 40 holds no grid generation input file");
    kprint(" ==> stopped");
    stop_gen_();
  }
  return std::make_unique<FioReader>(*f);
}

// One fixed-format log line: text then an edit.
void logi(const char* text, int w, long long v) {
  std::string s(text);
  fio_fmt_i(s, w, v);
  kline(s);
}
void logf(const char* text, int w, int d, double v) {
  std::string s(text);
  fio_fmt_f(s, w, d, v);
  kline(s);
}
void loge(const char* text, int w, int d, double v) {
  std::string s(text);
  fio_fmt_e(s, w, d, v);
  kline(s);
}

}  // namespace

void wrt_qormparaform_(int unit) {
  // Any unit other than 6 prints nothing.
  if (unit != 6) return;
  const std::string a = stars(51);
  for (const char* l : {" ", a.c_str(), " format for file: qorm.inp.para", a.c_str(), " ", " CARD 1: title line",
                        " CARD 2: mpoli,mline,msurf,mtrsf,mfdsc   (5*integer)", " CARD 3: title line",
                        " CARD 4: mboun,mpoin                     (2*integer)", " CARD 5: title line",
                        " CARD 6: irans,ihref,icart,iquad,ibrik   (5*integer)", " CARD 7: title line",
                        " CARD 8: mpoib,msoub                     (2*integer)", " ", a.c_str()})
    kline(l);
}

// ---- sizing pass ----------------------------------------------------------------------------------

void arr_sizeqorm_(LegacyRoad& road, int irun, int& mpoli, int& mline, int& msurf, int& mtrsf, int& mfdsc,
                   int& irans, int& nemsh, int iopen, int& mpoib, int& msoub) {
  // Both get a value before reading starts: irans is raised only by a matching surface record, and
  // nemsh stays 0 when the file ends before the options reach it.
  irans = 0;
  nemsh = 0;
  // With iopen zero the caller has already opened the unit, and reading goes on with that file.
  if (iopen != 0) {
    char base[kNameLen], name[kNameLen];
    // The name fields are blank padded and carry no terminator, so the used length has to be asked
    // for before a string is made of them.
    std::fill(base, base + kNameLen, ' ');
    const std::string b = "vardo.inp.qorm";
    std::copy(b.begin(), b.end(), base);
    formfname_(name, base, irun);
    int len = 0;
    nameleng_(name, len);
    if (!road.units.open_read(kUnitQorm, std::string(name, std::size_t(len)), false)) {
      kprint(" could not find grid generation input file");
      kprint(" in vardo.inp.qorm");
      if (irun > 0) kprint(" for instantiation/run: ", irun);
      kprint(" please specify file vardo.inp.qorm");
      kprint(" ==> stopped");
      stop_vardo_();
    }
  }
  std::unique_ptr<FioReader> owner = reader_of(road, "arr_sizeqorm");
  FioReader& rd = *owner;
  // A nonzero status from a read is a failure and is passed to fio_must with the name and number
  // of the record. The options tail below tests the same statuses itself, because there a failure
  // is allowed.
  auto must = [&](int st, const char* what, long long k = 0) { fio_must(rd, st, what, k); };

  int ndimn = 0, npoli = 0, nline = 0, nsurf = 0;
  must(rd.title(), "the title line");
  must(rd.title(), "the title of the counts");
  must(rd.group({fi(ndimn), fi(npoli), fi(nline), fi(nsurf)}), "the counts (ndimn, npoli, nline, nsurf)");
  kprint(" reading in a surface definition file with:");
  kprint(" npoli= ", npoli);
  kprint(" nline= ", nline);
  kprint(" nsurf= ", nsurf);

  kprint(" reading coordinates");
  must(rd.title(), "the title of the points");
  for (int j = 1; j <= npoli; ++j) must(rd.group({skip_i(1), skip_r(3)}), "point record", j);

  kprint(" reading lines");
  must(rd.title(), "the title of the lines");
  // The longest entry list of any line; it sizes mtrsf at the end of this pass.
  int nmax = 0;
  for (int j = 1; j <= nline; ++j) {
    int n = 0;
    // The count stands inside the record, so the record is read in two steps: group() takes its
    // start and more() continues with the n entries.
    must(rd.group({skip_i(2), fi(n)}), "line record", j);
    if (n > kMppli) {
      kprint(" error in arr_sizeqorm: for iline= ", j);
      kprint(" please increase mppli, needed: ", n);
      kprint("                       current: ", kMppli);
      kprint(" ==> stopped");
      stop_vardo_();
    }
    // A negative count is taken as no entries here; inbound_ refuses it when it reads the same
    // record.
    must(rd.more({skip_i(std::max(n, 0))}), "line record", j);
    nmax = std::max(nmax, n);
  }

  if (nsurf != 0) {
    kprint(" reading surfaces");
    must(rd.title(), "the title of the surfaces");
    for (int j = 1; j <= nsurf; ++j) {
      int m = 0;
      must(rd.group({skip_i(2), fi(m)}), "surface record", j);
      if (m > kMppli) {
        kprint(" error in arr_sizeqorm: for isurf= ", j);
        kprint(" please increase mppli, needed: ", m);
        kprint("                       current: ", kMppli);
        kprint(" ==> stopped");
        stop_vardo_();
      }
      // After the entries come five integers, a real and two integers, the same fields that
      // inbound_ spreads over ibcsu, jbcsu, rbcsu and ldosu.
      int bc[5] = {0, 0, 0, 0, 0};
      double r = 0.0;
      must(rd.more({skip_i(std::max(m, 0)), fi(bc, 5), fr(r), skip_i(2)}), "surface record", j);
      // One surface is enough to raise the flag, and it needs the fourth and fifth integers
      // positive and the real at least 1. The values 2, 3 and 1.5 raise it, while 2, 0 and 1.5 do
      // not.
      if (bc[3] > 0 && bc[4] > 0 && r >= 1.0) irans = 1;
    }
  }

  int nbcol = 0, nbcop = 0;
  must(rd.title(), "the title of the lines with special b.c.");
  must(rd.group({fi(nbcol)}), "the count of lines with special b.c.");
  kprint(" reading ", nbcol, " lines with special b.c.");
  if (nbcol != 0) {
    must(rd.title(), "the title of the line b.c. records");
    // Four integers are taken here; inbound_ goes on to read a code and five parameters from the
    // same record.
    for (int k = 1; k <= nbcol; ++k) must(rd.group({skip_i(4)}), "line b.c. record", k);
  }
  must(rd.title(), "the title of the points with special b.c.");
  must(rd.group({fi(nbcop)}), "the count of points with special b.c.");
  kprint(" reading ", nbcop, " points with special b.c.");
  if (nbcop != 0) {
    must(rd.title(), "the title of the point b.c. records");
    for (int k = 1; k <= nbcop; ++k) must(rd.group({skip_i(4)}), "point b.c. record", k);
  }

  // A section with count zero consists of its title and the count alone. Reading a second title in
  // that case would swallow the title of the next section.
  auto sizes = [&](const char* heading, const char* what) {
    int c = 0;
    must(rd.title(), "the title of a size section");
    must(rd.group({fi(c)}), what);
    if (c == 0) return;
    kprint(heading);
    must(rd.title(), "the title of a size section");
    for (int g = 1; g <= c; ++g) must(rd.group({skip_i(2), skip_r(1)}), what, g);
  };
  sizes(" reading point element-size parameters", "point element-size group");
  sizes(" reading line element-size parameters", "line element-size group");
  int nfdsc = 0;
  // Surface sizes, domain sizes and discrete faces are present just when the file has surfaces, so
  // these reads depend on nsurf as they do in inbound_.
  if (nsurf != 0) {
    sizes(" reading surface element-size parameters", "surface element-size group");
    sizes(" reading domain element-size parameters", "domain element-size group");
    must(rd.title(), "the title of the discrete surface faces");
    must(rd.group({fi(nfdsc)}), "the count of discrete surface faces");
    if (nfdsc > 0) {
      kprint(" reading ", nfdsc, " discrete surface faces");
      must(rd.title(), "the title of the discrete surface faces");
      for (int k = 1; k <= nfdsc; ++k) must(rd.group({skip_i(5)}), "discrete surface face", k);
    }
  }

  int neleb = 0, npoib = 0, nsoub = 0;
  must(rd.title(), "the title of the background grid");
  must(rd.title(), "the title of the background grid");
  must(rd.group({fi(neleb), fi(npoib)}), "the background counts (neleb, npoib)");
  kprint(" reading in a background grid file with:");
  kprint(" neleb=", neleb);
  kprint(" npoib=", npoib);
  must(rd.title(), "the title of the background elements");
  // The field widths of the background records are written as numbers in this pass: 5 is the
  // element number and four nodes, 3 the coordinates, 13 the unknowns. inbound_ takes them from
  // nnodb, ndimn and nunkb, and both must describe the same file.
  for (int k = 1; k <= neleb; ++k) must(rd.group({skip_i(5)}), "background element", k);
  kprint(" reading coorb");
  must(rd.title(), "the title of the background points");
  for (int k = 1; k <= npoib; ++k) must(rd.group({skip_i(1), skip_r(3)}), "background point", k);
  kprint(" reading unknb");
  must(rd.title(), "the title of the background unknowns");
  for (int k = 1; k <= npoib; ++k) must(rd.group({skip_i(1), skip_r(13)}), "background unknowns of point", k);
  must(rd.title(), "the title of the background sources");
  must(rd.group({fi(nsoub)}), "the count of background sources");
  kprint(" reading in a background source file with:");
  kprint(" nsoub=", nsoub);
  if (nsoub != 0) {
    kprint(" reading sourb");
    must(rd.title(), "the title of the background sources");
    for (int k = 1; k <= nsoub; ++k) must(rd.group({skip_i(1), skip_r(14), skip_i(2)}), "background source", k);
  }

  // The options tail, only to reach nemsh; it may end anywhere.
  [&] {
    // The steps sit in a lambda so that a failed read leaves the tail alone and the function still
    // reaches the rewind and the capacities.
    int n = 0;
    if (rd.title() || rd.group({skip_i(1), skip_r(2), skip_i(2), skip_r(1), skip_i(3)})) return;
    if (rd.title() || rd.group({skip_r(5), skip_i(1)})) return;
    if (rd.title() || rd.group({skip_i(1)})) return;
    if (rd.title() || rd.group({fi(n)})) return;
    // The heading of the records exists only when there are records, here and for the next table.
    if (n > 0 && rd.title()) return;
    for (int k = 1; k <= n; ++k)
      if (rd.group({skip_i(2), skip_r(7)})) return;
    if (rd.title() || rd.group({fi(n)})) return;
    if (n > 0 && rd.title()) return;
    for (int k = 1; k <= n; ++k)
      if (rd.group({skip_i(3), skip_r(7)})) return;
    if (rd.title() || rd.group({skip_i(1), skip_r(4), skip_i(1), skip_r(4)})) return;
    // A local takes the value first, so nemsh changes only after the whole group was read.
    int e = 0;
    if (rd.title() || rd.group({skip_i(2), skip_r(1), skip_i(1), fi(e)})) return;
    nemsh = e;
  }();

  // inbound_ starts again from the title line, so the unit must stand at its beginning.
  road.units.rewind(kUnitQorm);
  // The slack leaves room for entities beyond those in the file. With 8 points, 12 lines and 6
  // surfaces the capacities are 1008, 212 and 106. A longest line list of 30 entries gives mtrsf
  // 120, and a file without lines gives 0.
  mpoli = npoli + 1000;
  mline = nline + 200;
  msurf = nsurf + 100;
  mtrsf = nline > 0 ? 4 * nmax : 0;
  mfdsc = nfdsc + 101;
  mpoib = npoib + 10;
  msoub = nsoub + 11;
  kprint(" exiting arr_sizeqorm: mpoli= ", mpoli);
  kprint("                       mline= ", mline);
  kprint("                       msurf= ", msurf);
  kprint("                       mtrsf= ", mtrsf);
  kprint("                       mfdsc= ", mfdsc);
  kprint("                       irans= ", irans);
  kprint("                       mpoib= ", mpoib);
  kprint("                       msoub= ", msoub);
  kprint("                       nemsh= ", nemsh);
}

// ---- reader ---------------------------------------------------------------------------------------

void QormDef::allocate() {
  // Capacities that are zero or negative are derived from the ones already set, and positive ones
  // are kept. With mpoli 1008 the packed line list gets 10080 integers. The basic counts must
  // therefore be in place before the call.
  if (mstol <= 0) mstol = 10 * mpoli;
  if (mstos <= 0) mstos = 10 * mline;
  if (meleb <= 0) meleb = 20 * mpoib;
  if (mpdef <= 0) mpdef = msurf;
  if (msrev <= 0) msrev = msurf;
  // The arrays hold indeterminate values after allocation, and a size of zero still yields one
  // element. What the file may leave out has to be filled with a default by the reader.
  auto ib = [](long long n) { return std::make_unique_for_overwrite<int[]>(std::size_t(std::max(n, 1LL))); };
  auto rb = [](long long n) { return std::make_unique_for_overwrite<double[]>(std::size_t(std::max(n, 1LL))); };
  // Held in 64 bits so that products such as 4 * pl and 5 * li are not formed in int.
  const long long pl = mpoli, li = mline, su = msurf;
  lplin = ib(mstol);
  iplin = ib(li);
  lbcop = ib(4 * pl);
  lbcol = ib(4 * li);
  ibcli = ib(li);
  ibcsu = ib(4 * su);
  lpsur = ib(mstos);
  ipsur = ib(su);
  jbcsu = ib(2 * su);
  ldosu = ib(2 * su);
  lfdsc = ib(4LL * mfdsc);
  intmab = ib((long long)nnodb * meleb);
  lwkeb = ib((long long)nwkeb * meleb);
  isoub = ib(2LL * msoub);
  itper = ib(mpdef);
  lsrev = ib(3LL * msrev);
  cpoli = rb((long long)ndimn * pl);
  rbcli = rb(5 * li);
  rbcsu = rb(su);
  coorb = rb((long long)ndimn * mpoib);
  unknb = rb((long long)nunkb * mpoib);
  sourb = rb((long long)nvsou * msoub);
  dspoi = rb(pl);
  dslin = rb(li);
  dssur = rb(su);
  dsdom = rb(mdomn);
  // Nine reals per periodicity: seven come from the file, and the last two take a cosine and a
  // sine.
  rperi = rb(9LL * mpdef);
  rsrev = rb(7LL * msrev);
}

namespace {

// One element-size section: the count, the heading, the groups (first, last, size); every number
// from first to last must lie in 1..bound.
void size_groups(FioReader& rd, double* ds, int bound, const char* heading, const char* group, const char* spec,
                 const char* range, const char* what) {
  // Groups are applied in file order, so a later one overrides an earlier one. Groups 2 to 4 with
  // 0.5 and then 3 to 3 with 0.1 leave 0.5, 0.1, 0.5. A group whose first number exceeds its last
  // changes nothing.
  int c = 0;
  fio_must(rd, rd.title(), "the title of a size section");
  fio_must(rd, rd.group({fi(c)}), what);
  if (c == 0) return;
  kprint(heading);
  fio_must(rd, rd.title(), "the title of a size section");
  for (int g = 1; g <= c; ++g) {
    int first = 0, last = 0;
    double size = 0.0;
    fio_must(rd, rd.group({fi(first), fi(last), fr(size)}), what, g);
    for (int k = first; k <= last; ++k) {
      // The test runs for each number because a group may start inside the range and run out of
      // it; the store below would then leave the array.
      if (k < 1 || k > bound) out_of_range(rd, group, g, spec, k, range);
      ds[k - 1] = size;
    }
  }
}

// The packed list of lines or surfaces: record j read as (number, type, n, n entries), stored from
// position p while it fits in mst; returns the first free position. `tail` reads what follows the
// entries of record j.
template <class Check, class Tail>
int packed(FioReader& rd, int count, int mst, int* lp, int* ip, const char* what, Check check, Tail tail) {
  // Entries 5, 7 and then 7, 8, 9, both of type 1, are stored as 1 2 5 7 1 3 7 8 9. The end array
  // becomes 5, 10 and the result is 10. Record j therefore starts at 1 for j = 1 and at ip[j - 2]
  // otherwise.
  int p = 1;
  for (int j = 1; j <= count; ++j) {
    int type = 0, n = 0;
    fio_must(rd, rd.group({skip_i(1), fi(type), fi(n)}), what, j);
    // A negative count would move the write position backwards over earlier records.
    if (n < 0) {
      kprint(" input error for ", what, j);
      kprint(" negative count of entries: ", n);
      stop_here(rd);
    }
    const long long end = (long long)p + 1 + n;  // last position of the record
    // A record that does not fit is read past, but p still advances, so the result tells the size
    // needed. As p only grows, no later record fits either and the stored part has no gaps.
    // Callers compare the first free position with the capacity, so a list of 9 integers needs
    // room for 10.
    if (end <= mst) {
      lp[p - 1] = type;
      lp[p] = n;
      fio_must(rd, rd.more({fi(lp + p + 1, n)}), what, j);
      for (int k = 0; k < n; ++k) check(j, type, lp[p + 1 + k]);
    } else {
      fio_must(rd, rd.more({skip_i(n)}), what, j);
    }
    // Called for skipped records too, because the fields after the entries must be consumed before
    // the next record starts.
    tail(j);
    // The next position is checked in 64 bits before it is narrowed to int.
    if (end + 1 > 0x7fffffffLL) {
      kprint(" input error for ", what, j);
      kprint(" the records need more than 2**31 entries");
      stop_here(rd);
    }
    p = int(end + 1);
    ip[j - 1] = p;
  }
  return p;
}

// A null result marks a code with no meaning, and the caller ends the run on it. A new output code
// needs its text here to be accepted.
const char* output_line(int iout) {
  switch (iout) {
    case -1: return "   no        output desired";
    case 0: return "   formatted vardo output";
    case 1: return " unformatted vardo output";
    case 2: return "   formatted holvat output";
    case 3: return "   formatted pennock output";
    case 4: return "   formatted ensight output";
    case 5: return "   formatted tecplot output";
    case 6: return "   output surf and stop";
    case 7: return "   formatted vardo and holvat output";
    case 8: return "   formatted surface output and stop";
    case 9: return "   OpenFOAM output";
    case 21: return " unformatted holvat output";
    default: return nullptr;
  }
}

// Same convention as output_line. Codes 1 and 6 share one text but stay different values in the
// options.
const char* core_line(int icore) {
  switch (icore) {
    case 0: return " no cartesian core     desired";
    case 1: return "    cartesian core (6) desired";
    case 5: return "    cartesian core (5) desired";
    case 6: return "    cartesian core (6) desired";
    case 7: return " regular tetrahedral core desired";
    case 8: return " regular BCC tetrahedral core desired";
    case 9: return " cartesian point distribution";
    case 10: return " optimal space filling tet point distribution";
    case 11: return " optimal space filling tet point from BCC core";
    case 51: return " uniform cartesian box  (5) desired";
    case 52: return " bounded cartesian box  (5) desired";
    case 61: return " uniform cartesian box  (6) desired";
    case 62: return " bounded cartesian box  (6) desired";
    case 91: return " cartesian point distribution + cart boundary";
    default: return nullptr;
  }
}

// The options tail; returns at the first read that fails (the rest keeps its defaults).
void options_tail(FioReader& rd, QormDef& q) {
  QormOptions& o = q.opt;
  // Reads return nonzero on failure, and each such return ends the tail quietly. The checks follow
  // directly after the group they concern, so a short file is checked just as far as it goes.
  if (rd.title()) return;
  if (rd.group({fi(o.nhref), fr(o.cfacl), fr(o.cincr), fi(o.nimpr), fi(o.isbop), fr(o.sbfac), fi(o.isbty),
                fi(o.isxop), fi(o.ivxop)}))
    return;
  if (rd.title() || rd.group({fr(o.ropt1), fr(o.ropt2), fr(o.ropt3), fr(o.ropt4), fr(o.ropt5), fi(o.imnor)})) return;
  // Only 0 and 1 are accepted; any other value ends the run.
  if (o.imnor == 0) {
    kprint(" no multiple normals desired");
  } else if (o.imnor == 1) {
    kprint("    multiple normals desired");
  } else {
    kprint(" multiple normals indicator= ", o.imnor);
    kprint(" undefined ==> stopped");
    stop_gen_();
  }
  const std::string a52 = stars(52);
  kline(a52);
  logi(" nr. of h-refinements                 : ", 8, o.nhref);
  logf(" global increase factor               : ", 8, 2, o.cfacl);
  logf(" max. increase factor between elements: ", 8, 2, o.cincr);
  logi(" nr. of post-gener. improvement passes: ", 8, o.nimpr);
  logi(" surface blow option                  : ", 8, o.isbop);
  logf(" surface blow factor                  : ", 8, 2, o.sbfac);
  logi(" surface blow type                    : ", 8, o.isbty);
  logi(" surface side-crossing option         : ", 8, o.isxop);
  logi(" volume  face-crossing option         : ", 8, o.ivxop);
  kline(a52);
  auto bad_factor = [](const char* what, double v) {
    kprint(" error in input:");
    kprint(what, v);
    kprint(" ==> please check input file");
    kprint(" ==> stopped");
    stop_gen_();
  };
  // The limits themselves pass: cfacl 0.0001 and cincr 1.0 are accepted.
  if (o.cfacl < 0.0001) bad_factor(" magnification factor cfacl= ", o.cfacl);
  if (o.cincr < 1.0) bad_factor(" increase factor cincr= ", o.cincr);

  if (rd.title() || rd.group({fi(o.iout)})) return;
  const std::string a43 = stars(43);
  kline(a43);
  kprint(" output option specified:");
  const char* ol = output_line(o.iout);
  if (ol == nullptr) {
    kprint(" output format parameter= ", o.iout);
    kprint(" undefined ==> stopped");
    stop_gen_();
  }
  kprint(ol);
  kline(a43);

  int nperi = 0;
  if (rd.title() || rd.group({fi(nperi)})) return;
  // Equality is refused as well, because the stored count is one more than the number read. With
  // mpdef 106 at most 105 definitions pass.
  if (nperi >= q.mpdef) {
    capacity("mpdef", nperi, q.mpdef);
    stop_gen_();
  }
  nperi = std::max(nperi, 0);
  if (nperi > 0) {
    if (rd.title()) return;
    // The whole table is read before any entry is checked. If the file ends inside it, the
    // function returns with nperi still 1 as set by inbound_, so a partly read table counts as
    // empty.
    for (int k = 1; k <= nperi; ++k)
      if (rd.group({skip_i(1), fi(q.itper[std::size_t(k - 1)]), fr(&q.rperi[std::size_t(k - 1) * 9], 7)})) return;
    for (int k = 1; k <= nperi; ++k) {
      const int t = q.itper[std::size_t(k - 1)];
      // Entries 3 to 5 hold the axis of a rotation and entry 6 its angle, which is turned from
      // degrees into radians in place. Entries 7 and 8 are set for type 2 only and stay
      // indeterminate for types 1 and 3.
      double* r = &q.rperi[std::size_t(k - 1) * 9];
      if (t < 1 || t > 3) {
        kprint(" input error : periodicity type= ", t);
        kprint(" not valid ==> stopped");
        stop_gen_();
      }
      if (t != 2) continue;
      const double len = std::sqrt(r[3] * r[3] + r[4] * r[4] + r[5] * r[5]);
      // A null axis has no direction, and the division below would blow up. An axis of (0, 3, 4)
      // has length 5 and becomes (0, 0.6, 0.8).
      if (len < 1.0e-8) {
        kprint(" input error : the axis of rotation is null");
        kprint(" for periodicity definition # ", k);
        kprint(" ==> stopped");
        stop_gen_();
      }
      for (int c = 3; c < 6; ++c) r[c] /= len;
      r[6] *= kDegree;
      r[7] = std::cos(r[6]);
      r[8] = std::sin(r[6]);
    }
  }
  // The stored count is one past the last definition: two definitions give 3, none gives 1. Loops
  // over the table have to stop before it.
  q.nperi = nperi + 1;
  if (rd.title()) return;

  int nsrev = 0;
  if (rd.group({fi(nsrev)})) return;
  // Same rule as for periodicities: one position stays free because nsrev is stored one higher.
  if (nsrev >= q.msrev) {
    capacity("msrev", nsrev, q.msrev);
    stop_gen_();
  }
  nsrev = std::max(nsrev, 0);
  if (nsrev > 0) {
    if (rd.title()) return;
    // Three integers and seven reals per record. A file that ends here leaves nsrev at 1, so the
    // partial table is not counted.
    for (int k = 1; k <= nsrev; ++k)
      if (rd.group({fi(&q.lsrev[std::size_t(k - 1) * 3], 3), fr(&q.rsrev[std::size_t(k - 1) * 7], 7)})) return;
  }
  q.nsrev = nsrev + 1;
  if (rd.title()) return;

  if (rd.group({fi(o.nlref), fr(o.angtol), fr(o.dmin), fr(o.dmax), fr(o.cincb), fi(o.neltu), fr(o.ridg1),
                fr(o.rsiz1), fr(o.ridg2), fr(o.rsiz2)}))
    return;
  kline(a52);
  kprint(" background grid refinement indicators:");
  logi(" maximum nr. of refinement levels: ", 8, o.nlref);
  logf(" angle tolerance                 : ", 8, 2, o.angtol);
  loge(" minimum distance                : ", 12, 4, o.dmin);
  loge(" maximum distance                : ", 12, 4, o.dmax);
  logf(" increase factor for b.grid      : ", 8, 4, o.cincb);
  logi(" nr. of elements in tube regions : ", 8, o.neltu);
  loge(" ridge angle 1                   : ", 12, 4, o.ridg1);
  loge(" ridge element size 1            : ", 12, 4, o.rsiz1);
  loge(" ridge angle 2                   : ", 12, 4, o.ridg2);
  loge(" ridge element size 2            : ", 12, 4, o.rsiz2);
  kline(a52);

  // nemsh is the last value of the tail and the one the sizing pass looks for, so this group has
  // to keep its place in both functions.
  if (rd.title() || rd.group({fi(o.iask), fi(o.icore), fr(o.cunit), fi(o.navce), fi(o.nemsh)})) return;
  kline(a52);
  logi(" interactive asking option: ", 5, o.iask);
  logi(" cartesian core     option: ", 5, o.icore);
  loge(" cartesian core min unit  : ", 12, 4, o.cunit);
  logi(" navce                    : ", 5, o.navce);
  logi(" nemsh                    : ", 10, o.nemsh);
  kline(a52);
  auto undefined = [](const char* what, int v, const char* tail) {
    kprint(" error in inbound:");
    kprint(what, v);
    kprint(tail);
    stop_gen_();
  };
  switch (o.iask) {
    case 0: kprint(" no interactive asking/no graphics desired"); break;
    case 1: kprint("    interactive asking/no graphics desired"); break;
    case 2: kprint("    interactive asking/   graphics desired"); break;
    default: undefined(" interactive asking option: ", o.iask, " undefined ==> stopped");
  }
  // The null test must come before the text is printed.
  const char* cl = core_line(o.icore);
  if (cl == nullptr) undefined(" cartesian core option: ", o.icore, " undefined ==> stopped");
  kprint(cl);
  switch (o.navce) {
    case 0: kprint(" avoidance of constrained surf els inactive"); break;
    case 1:
      kprint(" avoidance of constrained surf els   active");
      kprint(" (as required, self-determined by qorm)");
      break;
    case 2: kprint(" avoidance of constrained surf els enforced"); break;
    default:
      kprint(" error in inbound:");
      kprint(" avoidance of constrained surf els");
      kprint(" option: ", o.navce);
      kprint(" undefined ==> stopped");
      stop_gen_();
  }
  // Zero is a valid request and means that the number of elements follows from the background
  // grid; only a negative number ends the run.
  if (o.nemsh < 0) undefined(" nr. of elements desired: ", o.nemsh, " wrong/undefined ==> stopped");
  if (o.nemsh == 0) kprint(" nr. of elements not set ==> from b.g., ...");
  else kprint(" nr. of elements desired: ", o.nemsh);
}

}  // namespace

void inbound_(LegacyRoad& road, QormDef& q) {
  // Expects the unit open at its beginning and q allocated, with ndimn, nnodb and the capacities
  // set.
  std::unique_ptr<FioReader> owner = reader_of(road, "inbound");
  FioReader& rd = *owner;
  auto must = [&](int st, const char* what, long long k = 0) { fio_must(rd, st, what, k); };
  const int ndimn = q.ndimn;

  std::string title;
  must(rd.title(&title), "the title line");
  kline(title);
  must(rd.title(), "the title of the counts");
  // The dimension in the file is read to step over it. Strides and field counts follow q.ndimn,
  // which the caller has set.
  int dim = 0;
  must(rd.group({fi(dim), fi(q.npoli), fi(q.nline), fi(q.nsurf)}), "the counts (ndimn, npoli, nline, nsurf)");
  kprint(" reading in a surface definition file with:");
  kprint(" npoli= ", q.npoli);
  kprint(" nline= ", q.nline);
  kprint(" nsurf= ", q.nsurf);
  // The counts are used as loop bounds and fill lengths from here on, so negative ones are refused
  // first.
  if (q.npoli < 0 || q.nline < 0 || q.nsurf < 0) {
    kprint(" input error: negative count in npoli, nline, nsurf: ", q.npoli, q.nline, q.nsurf);
    stop_here(rd);
  }
  bool over = false;
  // The results are collected with |= so that each capacity that is too small is reported before
  // the run ends, not just the first.
  over |= q.npoli > q.mpoli && capacity("mpoli", q.npoli, q.mpoli);
  over |= q.nline > q.mline && capacity("mline", q.nline, q.mline);
  over |= q.nsurf > q.msurf && capacity("msurf", q.nsurf, q.msurf);
  if (over) {
    wrt_qormparaform_(6);
    stop_gen_();
  }

  kprint(" reading coordinates", ndimn);
  must(rd.title(), "the title of the points");
  // The number written in front of a point is skipped; a point is known by its position in the
  // file.
  for (int j = 1; j <= q.npoli; ++j)
    must(rd.group({skip_i(1), fr(&q.cpoli[std::size_t(j - 1) * std::size_t(ndimn)], ndimn)}), "point record", j);

  // Lines: point numbers, or signed line numbers for a composite line.
  kprint(" reading lines");
  must(rd.title(), "the title of the lines");
  const int npoli = q.npoli, nline = q.nline, nsurf = q.nsurf;
  // An entry of a type 6 line is a signed line number, so its magnitude is checked and zero is
  // refused. With 12 lines, -12 passes and 13 does not. The test uses the total count, so a
  // composite may name a line that comes later in the file.
  auto line_entry = [&](int j, int type, int e) {
    if (type == 6) {
      if (e == 0 || std::abs(e) > nline) out_of_range(rd, "iline", j, "line", e, " is outside the range of lines !");
    } else if (e < 1 || e > npoli) {
      out_of_range(rd, "iline", j, "ipoli", e, " is outside the range of points !");
    }
  };
  q.nstol = packed(rd, nline, q.mstol, q.lplin.get(), q.iplin.get(), "line record", line_entry, [](int) {});
  // packed() has stored no record beyond the capacity, but the list is incomplete in that case and
  // must not be used.
  if (q.nstol > q.mstol) {
    capacity("mstol", q.nstol, q.mstol);
    wrt_qormparaform_(6);
    stop_gen_();
  }

  // Without surfaces the packed list is empty and its first free position is 1.
  q.nstos = 1;
  if (nsurf != 0) {
    kprint(" reading surfaces");
    must(rd.title(), "the title of the surfaces");
    int dmax = 0;
    auto surf_entry = [&](int j, int, int e) {
      if (e == 0 || std::abs(e) > nline) out_of_range(rd, "isurf", j, "iline", e, " is outside the range of lines !");
    };
    // Runs after the entries of each surface and reads the rest of its record. It also keeps the
    // largest domain number by magnitude, as the two domain entries may be signed.
    auto tail = [&](int j) {
      int* ib = &q.ibcsu[std::size_t(j - 1) * 4];
      int* jb = &q.jbcsu[std::size_t(j - 1) * 2];
      int* ld = &q.ldosu[std::size_t(j - 1) * 2];
      must(rd.more({fi(ib, 3), fi(jb, 2), fr(q.rbcsu[std::size_t(j - 1)]), fi(ld, 2)}), "surface record", j);
      dmax = std::max({dmax, std::abs(ld[0]), std::abs(ld[1])});
    };
    q.nstos = packed(rd, nsurf, q.mstos, q.lpsur.get(), q.ipsur.get(), "surface record", surf_entry, tail);
    if (q.nstos > q.mstos) {
      capacity("mstos", q.nstos, q.mstos);
      wrt_qormparaform_(6);
      stop_gen_();
    }
    // Domain numbers index the domain size array, which has mdomn entries.
    if (dmax > q.mdomn) {
      capacity("mdomn", dmax, q.mdomn);
      where(rd);
      stop_gen_();
    }
  }

  // Lines with special boundary conditions.
  ifilvc_(nline, q.ibcli.get(), 0);
  rfilvc_s_(5 * nline, q.rbcli.get(), 0.0);
  int nbcol = 0;
  must(rd.title(), "the title of the lines with special b.c.");
  must(rd.group({fi(nbcol)}), "the count of lines with special b.c.");
  kprint(" reading ", nbcol, " lines with special b.c.");
  if (nbcol != 0) {
    must(rd.title(), "the title of the line b.c. records");
    // Checked before the loop because lbcol has room for mline records and each record is stored
    // as it is read.
    if (nbcol > q.mline) {
      kprint(" input error: nbcol= ", nbcol, " lines with special b.c., room for mline= ", q.mline);
      stop_here(rd);
    }
    for (int r = 1; r <= nbcol; ++r) {
      int* rec = &q.lbcol[std::size_t(r - 1) * 4];
      int code = 0;
      double par[5];
      must(rd.group({fi(rec, 4), fi(code), fr(par, 5)}), "line b.c. record", r);
      const int l = rec[0];
      if (l < 1 || l > nline) out_of_range(rd, "ibcol", r, "iline", l, " is outside the range of lines !");
      // The code and parameters are stored by line number, so a second record for the same line
      // replaces them, while lbcol keeps both records in file order.
      q.ibcli[std::size_t(l - 1)] = code;
      std::copy(par, par + 5, &q.rbcli[std::size_t(l - 1) * 5]);
    }
  }
  // One past the last record, the convention also used for nbcop, nfdsc and nsoub.
  q.nbcol = nbcol + 1;

  int nbcop = 0;
  must(rd.title(), "the title of the points with special b.c.");
  must(rd.group({fi(nbcop)}), "the count of points with special b.c.");
  kprint(" reading ", nbcop, " points with special b.c.");
  if (nbcop != 0) {
    must(rd.title(), "the title of the point b.c. records");
    if (nbcop > q.mpoli) {
      kprint(" input error: nbcop= ", nbcop, " points with special b.c., room for mpoli= ", q.mpoli);
      stop_here(rd);
    }
    for (int r = 1; r <= nbcop; ++r) {
      int* rec = &q.lbcop[std::size_t(r - 1) * 4];
      must(rd.group({fi(rec, 4)}), "point b.c. record", r);
      // The point number is checked while its record number is known, so the message can name the
      // record.
      if (rec[0] < 1 || rec[0] > npoli)
        out_of_range(rd, "ibcop", r, "ipoli", rec[0], " is outside the range of points !");
    }
  }
  q.nbcop = nbcop + 1;

  // Element sizes.
  rfilvc_s_(npoli, q.dspoi.get(), kUnsetSize);
  size_groups(rd, q.dspoi.get(), npoli, " reading point element-size parameters", "idspo", "ipoli",
              " is outside the range of points !", "point element-size group");
  rfilvc_s_(nline, q.dslin.get(), kUnsetSize);
  size_groups(rd, q.dslin.get(), nline, " reading line element-size parameters", "idsli", "iline",
              " is outside the range of lines !", "line element-size group");
  if (nsurf != 0) {
    rfilvc_s_(nsurf, q.dssur.get(), kUnsetSize);
    size_groups(rd, q.dssur.get(), nsurf, " reading surface element-size parameters", "idssu", "isurf",
                " is outside the range of surfaces !", "surface element-size group");
  }
  // Filled over the whole capacity even without surfaces, because domain numbers are bounded by
  // mdomn and not by a count in the file.
  rfilvc_s_(q.mdomn, q.dsdom.get(), kUnsetSize);
  if (nsurf != 0)
    size_groups(rd, q.dsdom.get(), q.mdomn, " reading domain element-size parameters", "idsdo", "idomn",
                " is outside the range of domains !", "domain element-size group");

  // Discrete surface faces.
  int nfdsc = 0;
  // Without surfaces the section is absent from the file, and nfdsc ends as 1, an empty table.
  if (nsurf != 0) {
    must(rd.title(), "the title of the discrete surface faces");
    must(rd.group({fi(nfdsc)}), "the count of discrete surface faces");
    if (nfdsc > q.mfdsc) {
      capacity("mfdsc", nfdsc, q.mfdsc);
      wrt_qormparaform_(6);
      stop_gen_();
    }
    if (nfdsc > 0) {
      kprint(" reading ", nfdsc, " discrete surface faces");
      must(rd.title(), "the title of the discrete surface faces");
      for (int k = 1; k <= nfdsc; ++k)
        must(rd.group({skip_i(1), fi(&q.lfdsc[std::size_t(k - 1) * 4], 4)}), "discrete surface face", k);
    }
  }
  q.nfdsc = nfdsc + 1;

  // Background grid.
  must(rd.title(), "the title of the background grid");
  must(rd.title(), "the title of the background grid");
  must(rd.group({fi(q.neleb), fi(q.npoib)}), "the background counts (neleb, npoib)");
  kprint(" reading in a background grid file with:");
  kprint(" neleb=", q.neleb);
  kprint(" npoib=", q.npoib);
  over = false;
  // As with the main counts, both shortages are reported before the run ends.
  over |= q.neleb > q.meleb && capacity("meleb/melbg", q.neleb, q.meleb);
  over |= q.npoib > q.mpoib && capacity("mpoib/mpobg", q.npoib, q.mpoib);
  if (over) stop_gen_();
  ifilvc_s_(q.nwkeb * q.meleb, q.lwkeb.get(), 0);
  must(rd.title(), "the title of the background elements");
  const int nnodb = q.nnodb;
  auto element = [&](int k) {
    must(rd.group({skip_i(1), fi(&q.intmab[std::size_t(k - 1) * std::size_t(nnodb)], nnodb)}), "background element", k);
  };
  // The first element is read apart because the log line below is printed after it. With no
  // elements neither read takes place.
  if (q.neleb >= 1) element(1);
  kprint(" reading intmab");
  for (int k = 2; k <= q.neleb; ++k) element(k);
  kprint(" reading coorb");
  must(rd.title(), "the title of the background points");
  for (int k = 1; k <= q.npoib; ++k)
    must(rd.group({skip_i(1), fr(&q.coorb[std::size_t(k - 1) * std::size_t(ndimn)], ndimn)}), "background point", k);
  kprint(" reading unknb");
  must(rd.title(), "the title of the background unknowns");
  for (int k = 1; k <= q.npoib; ++k)
    must(rd.group({skip_i(1), fr(&q.unknb[std::size_t(k - 1) * std::size_t(q.nunkb)], q.nunkb)}),
         "background unknowns of point", k);

  int nsoub = 0;
  must(rd.title(), "the title of the background sources");
  must(rd.group({fi(nsoub)}), "the count of background sources");
  kprint(" reading in a background source file with:");
  kprint(" nsoub=", nsoub);
  if (nsoub > q.msoub) {
    capacity("msoub/msobg", nsoub, q.msoub);
    stop_gen_();
  }
  if (nsoub != 0) {
    kprint(" reading sourb");
    must(rd.title(), "the title of the background sources");
    // Each source fills 14 reals at a stride of nvsou and two integers in isoub; the number in
    // front is skipped.
    for (int k = 1; k <= nsoub; ++k)
      must(rd.group({skip_i(1), fr(&q.sourb[std::size_t(k - 1) * std::size_t(q.nvsou)], 14),
                     fi(&q.isoub[std::size_t(k - 1) * 2], 2)}),
           "background source", k);
  }
  q.nsoub = nsoub + 1;

  // The defaults have to be set before the tail is read, since it may return at any point. The
  // value 1 for nperi and nsrev stands for an empty table.
  q.opt = QormOptions{};
  q.nperi = 1;
  q.nsrev = 1;
  options_tail(rd, q);

  // The reader was made from the file of this unit, so it is released before the unit is closed.
  owner.reset();
  road.units.close(kUnitQorm);
  const std::string a43 = stars(43);
  kline(a43);
  kprint(" finished reading grid generation input file");
  kline(a43);
  // Without points there is no extent to report. The labels cover three directions, so at most
  // three are printed.
  if (npoli >= 1) {
    std::vector<double> cmin(std::size_t(std::max(ndimn, 1))), cmax(cmin.size());
    const int nd = std::min(ndimn, 3);
    rmimxv1_s_(ndimn, npoli, cmin.data(), cmax.data(), q.cpoli.get());
    kprint(" extent of vardo.inp.qorm coordinates read in:");
    const char* label[3] = {" xmin,xmax= ", " ymin,ymax= ", " zmin,zmax= "};
    for (int k = 0; k < nd; ++k) {
      std::string s(label[k]);
      fio_fmt_e(s, 15, 5, cmin[k]);
      fio_fmt_e(s, 15, 5, cmax[k]);
      kline(s);
    }
  }
}
