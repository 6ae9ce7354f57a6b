/*
 * Sorts points into an octree over the unit cube and answers box queries with the points of the
 * leaves a box meets. Coordinates are first shifted and scaled in place into the cube; ocpoprback_
 * then builds the tree from its root and ocpnw3an_ adds single points later, both through
 * insert_point. The tree lives in two caller-owned arrays, a record and a box per octant, numbered
 * from 1 with the root first. The last entry of a record steers every descent: -1 means the octant
 * has eight children, otherwise it counts the points held. Queries only read the tree.
 */
#include "kernel/locate/am_octree.hpp"

#include <cfloat>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/cols.hpp"
#include "meshio/am_inout.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_ownfiles.hpp"

// Shifts the decimal point of a %.7E text one place left: 1234.5 prints as 1.2345000E+03 and
// becomes 0.12345000E+04, right-aligned in 16 columns. Zero keeps exponent 0, and a three-digit
// exponent drops the letter E so the width stays the same. The buffer needs 32 bytes.
void oct_fmt_e(char* out, double v) {
  if (!std::isfinite(v)) {
    std::snprintf(out, 32, "%16g", v);
    return;
  }
  char t[32];
  std::snprintf(t, sizeof t, "%.7E", std::fabs(v));  // d.dddddddE+xx
  int e = std::atoi(t + 10);
  char digits[9];
  digits[0] = t[0];
  for (int k = 0; k < 7; ++k) digits[k + 1] = t[2 + k];
  digits[8] = '\0';
  if (v != 0.0) ++e;
  char body[32];
  if (std::abs(e) <= 99)
    std::snprintf(body, sizeof body, "%s0.%sE%c%02d", v < 0 ? "-" : "", digits, e < 0 ? '-' : '+', std::abs(e));
  else
    std::snprintf(body, sizeof body, "%s0.%s%c%03d", v < 0 ? "-" : "", digits, e < 0 ? '-' : '+', std::abs(e));
  std::snprintf(out, 32, "%16s", body);
}

// ---- transform into the unit cube ----------------------------------------------------------------

namespace {

inline int axes_of(int ndimn) { return ndimn == 2 ? 2 : 3; }

void map_forward(int ndimn, int npoin, double* coord, const double* shift, double scale) {
  if (npoin <= 0) return;
  const int na = axes_of(ndimn);
  const double r = 1.0 / scale;
  const Cols<double> x(coord, ndimn);
  for (int i = 1; i <= npoin; ++i)
    for (int k = 1; k <= na; ++k) x(k, i) = (x(k, i) - shift[k - 1]) * r;
}

}  // namespace

// One scale serves all axes, so shapes keep their proportions, and a margin keeps points off the
// cube's faces. If the widest axis runs from 0 to 10, shift is -0.5 and scale 11, which maps its
// ends to about 0.045 and 0.955. The caller must keep shift and scale to get back with trabco_.
void scacof_(int ndimn, int npoin, double* coord, double* shift, double& scale) {
  if (ndimn < 2) {
    kprint(" ## ERROR: SCACOF: INVALID DIMENSION ", ndimn);
    vardoa_internalexit_();
  }
  const int na = axes_of(ndimn);
  double lo[3] = {DBL_MAX, DBL_MAX, DBL_MAX}, hi[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
  const Cols<const double> x(coord, ndimn);
  for (int i = 1; i <= npoin; ++i)
    for (int k = 1; k <= na; ++k) {
      lo[k - 1] = std::fmin(lo[k - 1], x(k, i));
      hi[k - 1] = std::fmax(hi[k - 1], x(k, i));
    }
  double d = -DBL_MAX;
  for (int k = 0; k < na; ++k) d = std::fmax(d, hi[k] - lo[k]);
  // Coinciding points, or no points at all, leave no usable extent; size 1 keeps the reciprocal in
  // map_forward finite.
  if (!(d >= 1e-12)) d = 1.0;
  for (int k = 0; k < na; ++k) shift[k] = lo[k] - 0.05 * d;
  scale = 1.1 * d;
  map_forward(ndimn, npoin, coord, shift, scale);
}

void trafco_(int ndimn, int npoin, double* coord, const double* shift, double scale) {
  map_forward(ndimn, npoin, coord, shift, scale);
}

// Undoes map_forward only up to rounding, so coordinates taken there and back need not match bit
// for bit.
void trabco_(int ndimn, int npoin, double* coord, const double* shift, double scale) {
  if (npoin <= 0) return;
  const int na = axes_of(ndimn);
  const Cols<double> x(coord, ndimn);
  for (int i = 1; i <= npoin; ++i)
    for (int k = 1; k <= na; ++k) x(k, i) = x(k, i) * scale + shift[k - 1];
}

// Finds the smallest positive edge length on each axis, starting from octant 1, whose box is read
// even when nocta is 0.
void oct_box_(int, int ldbox, int nocta, const int*, const double* bocta, double* ext) {
  const Cols<const double> b(bocta, ldbox);
  for (int k = 1; k <= 3; ++k) ext[k - 1] = b(2 * k, 1) - b(2 * k - 1, 1);
  for (int o = 1; o <= nocta; ++o)
    for (int k = 1; k <= 3; ++k) {
      const double e = b(2 * k, o) - b(2 * k - 1, o);
      if (e > 0.0 && e < ext[k - 1]) ext[k - 1] = e;
    }
}

// ---- point octree ----------------------------------------------------------------------------------

namespace {

constexpr int kMpolo = 101;

enum class Ins { kIn, kSplitFail, kTooClose };

// A view of the caller's arrays: its const methods still hand out writable entries. In a record of
// length ldoct, a leaf keeps point numbers from entry 1 up to cap = ldoct - 3, while a split
// octant keeps its children in entries 1 to 8. Entry ldoct - 2 is the place among the siblings,
// ldoct - 1 the parent and ldoct the count or -1.
struct PointOct {
  Cols<int> loc;
  Cols<double> box;
  int ldoct, cap, mocta, ndimn, npoin;
  const double* coord;

  void xyz(int ip, double* p) const {
    const double* c = coord + std::size_t(ip - 1) * std::size_t(ndimn);
    p[0] = c[0];
    p[1] = c[1];
    // Planar points get z = 0 and so fall into the low-z children of the unit cube, though a split
    // still makes all eight.
    p[2] = ndimn >= 3 ? c[2] : 0.0;
  }
  int& count(int o) const { return loc(ldoct, o); }
  // Numbers the children by halves, x fastest; a coordinate on a midplane goes to the upper half.
  // In the unit cube, (0.7, 0.2, 0.5) gives 1 + 1 + 0 + 4 = 6. The boxes made in insert_point must
  // follow the same numbering.
  int child_of(int o, const double* p) const {
    const double xm = (box(1, o) + box(2, o)) * 0.5;
    const double ym = (box(3, o) + box(4, o)) * 0.5;
    const double zm = (box(5, o) + box(6, o)) * 0.5;
    return 1 + (p[0] >= xm ? 1 : 0) + (p[1] >= ym ? 2 : 0) + (p[2] >= zm ? 4 : 0);
  }
};

void clear_octant(const PointOct& t, int o) {
  int* c = t.loc.col(o);
  for (int k = 0; k < t.ldoct; ++k) c[k] = 0;
}

// Inserts ipoin; splits full leaves on the way, never below kMaxOctDepth.
Ins insert_point(const PointOct& t, int& nocta, int ipoin) {
  double p[3];
  t.xyz(ipoin, p);
  int o = 1, depth = 0;
  for (;;) {
    while (t.count(o) == -1) {
      o = t.loc(t.child_of(o, p), o);
      ++depth;
    }
    const int n = t.count(o);
    if (n < t.cap) {
      t.loc(n + 1, o) = ipoin;
      t.count(o) = n + 1;
      return Ins::kIn;
    }
    // Without a depth limit, more than cap coinciding points would split forever, since they fall
    // into the same child each time.
    if (depth >= kMaxOctDepth) return Ins::kTooClose;
    // A split needs eight free octants: with mocta 16 and nocta 9 it would need 17 and is refused.
    // Splits already made for this point stay, and the tree remains consistent without it.
    if (nocta > t.mocta - 8) return Ins::kSplitFail;

    // The child numbers written below overwrite the point numbers in the same entries, so these
    // are copied out first.
    int held[kMpolo];
    for (int k = 1; k <= n; ++k) held[k - 1] = t.loc(k, o);
    const double x0 = t.box(1, o), x1 = t.box(2, o), y0 = t.box(3, o), y1 = t.box(4, o);
    const double z0 = t.box(5, o), z1 = t.box(6, o);
    const double xm = (x0 + x1) * 0.5, ym = (y0 + y1) * 0.5, zm = (z0 + z1) * 0.5;
    for (int k = 1; k <= 8; ++k) {
      const int c = nocta + k;
      clear_octant(t, c);
      t.loc(k, o) = c;
      t.loc(t.ldoct - 2, c) = k;
      t.loc(t.ldoct - 1, c) = o;
      // The bits of k - 1 reverse child_of: child 6 has bits 1, 0, 1, hence upper x, lower y and
      // upper z.
      const int a = (k - 1) & 1, b = ((k - 1) >> 1) & 1, cz = ((k - 1) >> 2) & 1;
      t.box(1, c) = a ? xm : x0;
      t.box(2, c) = a ? x1 : xm;
      t.box(3, c) = b ? ym : y0;
      t.box(4, c) = b ? y1 : ym;
      t.box(5, c) = cz ? zm : z0;
      t.box(6, c) = cz ? z1 : zm;
    }
    t.count(o) = -1;
    nocta += 8;
    // The held points always fit, as a child can receive at most the n = cap points of its parent.
    // If all land in one child, the outer loop finds it full and splits again.
    for (int k = 0; k < n; ++k) {
      double q[3];
      t.xyz(held[k], q);
      const int c = t.loc(t.child_of(o, q), o);
      const int m = t.count(c);
      t.loc(m + 1, c) = held[k];
      t.count(c) = m + 1;
    }
  }
}

// Lines 2 to 4 of the split report: where the point lies and which points coincide with it.
void report_neighbours(const PointOct& t, int ipoin) {
  double p[3];
  t.xyz(ipoin, p);
  kprintf(" point located at: %9.4f%9.4f%9.4f\n", p[0], p[1], p[2]);
  double dmin = 1e12;
  for (int j = 1; j <= t.npoin; ++j) {
    if (j == ipoin) continue;
    double q[3];
    t.xyz(j, q);
    const double d2 = (q[0] - p[0]) * (q[0] - p[0]) + (q[1] - p[1]) * (q[1] - p[1]) + (q[2] - p[2]) * (q[2] - p[2]);
    if (d2 < 1e-13) kprint("distance to point: ", j, " = ", std::sqrt(d2));
    if (d2 < dmin) dmin = d2;
  }
  kprint("closest distance to another point= ", std::sqrt(dmin));
}

void report_split_fail(const PointOct& t, int nocta, int ipoin, const double* shift, const double* scale) {
  kprintf(" please increase mocta in ocpnw3an, needed:%10d\n", nocta);
  kprintf(" currently at ipoin=%10d\n", ipoin);
  kprintf("       out of npoin=%10d\n", t.npoin);
  report_neighbours(t, ipoin);
  // ocpnw3an_ has no transform to pass, so the physical position is printed only for ocpoprback_.
  if (shift != nullptr) {
    double p[3];
    t.xyz(ipoin, p);
    char e[3][32];
    const int na = axes_of(t.ndimn);
    for (int k = 0; k < 3; ++k) oct_fmt_e(e[k], k < na ? p[k] * *scale + shift[k] : p[k]);
    kprintf(" location of point: %8d\n", ipoin);
    kprintf(" in physical space= %s%s%s\n", e[0], e[1], e[2]);
  }
}

void report_too_close(const PointOct& t, int ipoin) {
  kprint(" ## WARNING: OCPOPRBACK: POINT TOO CLOSE TO OTHERS, LEFT OUT OF THE OCTREE ", ipoin);
  report_neighbours(t, ipoin);
}

void check_record_length(int ldoct) {
  // insert_point copies a full leaf into a fixed array of kMpolo entries, so a longer record would
  // overrun it.
  if (ldoct - 3 > kMpolo) {
    kprint("error in ocpnw3an:");
    kprint("please increase mpolo, needed: ", ldoct - 3);
    kprint("==> stopped");
    vardoa_internalexit_();
  }
  if (ldoct < kLdPointOct) {
    kprint(" ## ERROR: OCPNW3AN: OCTANT RECORD TOO SHORT ", ldoct);
    vardoa_internalexit_();
  }
}

void capacity_stop(std::FILE* f, int ipoin, int npoin, int mocta) {
  std::fprintf(f, " please increase mocta in ocpoprv\n");
  std::fprintf(f, " did ipoin=%8d points out of npoin=%8d\n", ipoin, npoin);
  std::fprintf(f, " and mocta=%8d\n", mocta);
  std::fprintf(f, " recommended action: increse mpoin in vardo.inp.para\n");
}

void report_capacity_stop(int ipoin, int npoin, int mocta) {
  kline(" please increase mocta in ocpoprv");
  kprintf(" did ipoin=%8d points out of npoin=%8d\n", ipoin, npoin);
  kprintf(" and mocta=%8d\n", mocta);
  kline(" recommended action: increse mpoin in vardo.inp.para");
  // Cleared so that the message below reports this file's error and not an older one; EIO stands
  // in when none was set.
  errno = 0;
  std::FILE* f = run_files_open_own("fort.53", "OCPOPRV", "w", true);
  if (f != nullptr) {
    capacity_stop(f, ipoin, npoin, mocta);
    errno = 0;
    // Buffered text may reach the file only on closing, so the result of fclose counts as a write
    // result.
    if (std::fclose(f) == 0) return;
  }
  kprintf("  ## ERROR: CANNOT WRITE FILE fort.53: %s\n", std::strerror(errno != 0 ? errno : EIO));
  gmf_debug_unwritten("fort.53");
}

}  // namespace

// Inserts the points with a nonzero mark. Coordinates must already lie in the unit cube, because
// the root box is fixed to it and queries compare against the boxes.
void ocpoprback_(int ndimn, int ldoct, int ldbox, int mocta, int, int& nocta, int npoin, int* locta,
                 int* lpoct, const int* marks, const double* coord, double* bocta, const double* shift,
                 double scale, int& ierro) {
  ierro = 0;
  check_record_length(ldoct);
  if (mocta < 1) {
    nocta = 0;
    report_capacity_stop(0, npoin, mocta);
    ierro = 1;
    return;
  }
  const PointOct t{Cols<int>(locta, ldoct), Cols<double>(bocta, ldbox), ldoct, ldoct - 3, mocta, ndimn, npoin, coord};
  // Only the octants in use are written: the root now, children as they are made.
  clear_octant(t, 1);
  for (int k = 1; k <= 3; ++k) {
    t.box(2 * k - 1, 1) = 0.0;
    t.box(2 * k, 1) = 1.0;
  }
  nocta = 1;
  bool failed = false;
  int nleft = 0;
  for (int ip = 1; ip <= npoin; ++ip) {
    if (marks[ip - 1] == 0) continue;
    // After a refused split the build ends at the next marked point. This return leaves lpoct
    // unwritten, while nocta and locta describe the part built so far.
    if (nocta > mocta - 2 * ndimn || failed) {
      report_capacity_stop(ip, npoin, mocta);
      ierro = 1;
      return;
    }
    ierro = 0;
    switch (insert_point(t, nocta, ip)) {
      case Ins::kIn:
        break;
      case Ins::kSplitFail:
        report_split_fail(t, nocta, ip, shift, &scale);
        ierro = 1;
        failed = true;
        break;
      case Ins::kTooClose:
        // Only the first point left out gets the full report, which scans all points; the rest are
        // just counted.
        if (nleft++ == 0) report_too_close(t, ip);
        break;
    }
  }
  // Later splits move points to deeper leaves, so lpoct is filled once the tree is final. Split
  // octants have count -1 and skip the inner loop. Entries of unmarked or left-out points are not
  // touched.
  for (int o = 1; o <= nocta; ++o) {
    const int n = t.count(o);
    for (int k = 1; k <= n; ++k) lpoct[t.loc(k, o) - 1] = o;
  }
  if (nleft > 0) {
    kprint(" ## WARNING: OCPOPRBACK: POINTS LEFT OUT OF THE OCTREE ", nleft);
    ierro = 1;
  }
}

// Needs a tree that already has its root. A split here can move earlier points to new leaves, so
// an lpoct from ocpoprback_ no longer holds for them.
void ocpnw3an_(int ndimn, int ldoct, int ldbox, int mocta, int, int& nocta, int npoin, int ipoin,
               int* locta, const double* coord, double* bocta, int& ierro) {
  check_record_length(ldoct);
  ierro = 0;
  if (nocta < 1 || nocta > mocta) {
    kprint(" ## ERROR: OCPNW3AN: INVALID OCTANT COUNT ", nocta, mocta);
    ierro = 1;
    return;
  }
  const PointOct t{Cols<int>(locta, ldoct), Cols<double>(bocta, ldbox), ldoct, ldoct - 3, mocta, ndimn, npoin, coord};
  switch (insert_point(t, nocta, ipoin)) {
    case Ins::kIn:
      break;
    case Ins::kSplitFail:
      report_split_fail(t, nocta, ipoin, nullptr, nullptr);
      ierro = 1;
      break;
    case Ins::kTooClose:
      report_too_close(t, ipoin);
      ierro = 1;
      break;
  }
}

// ---- box queries ---------------------------------------------------------------------------------

void octleaves_(int ldoct, int ldbox, const int* locta, const double* bocta, const double* lo,
                const double* hi, std::size_t cap, int iprint, OctPointQueryWork& w, int& ierro) {
  // Descends one level per pass: cur holds the octants of this level that meet the box, and leaf
  // collects those with points. The root is not tested, so a root that is itself a leaf is
  // returned for any box.
  const Cols<const int> loc(locta, ldoct);
  const Cols<const double> box(bocta, ldbox);
  ierro = 0;
  w.cur.clear();
  w.leaf.clear();
  if (loc(ldoct, 1) == 0) return;
  w.cur.push_back(1);
  for (;;) {
    if (w.leaf.size() + w.cur.size() > cap) {
      if (iprint == 1) {
        kline(" please increase mhelp in sub closp30,");
        kprintf(" needed at least:%10lld\n", static_cast<long long>(w.leaf.size() + w.cur.size()));
      }
      w.leaf.clear();
      ierro = 1;
      return;
    }
    std::size_t nsplit = 0;
    for (int o : w.cur) nsplit += loc(ldoct, o) == -1 ? 1 : 0;
    // Checked before the children are listed: a cap of 50001 allows 6250 split octants on a level,
    // as 6251 would need 50008 entries.
    if (8 * nsplit > cap) {
      if (iprint == 1) {
        kline(" please increase mochk in sub closp30,");
        kprintf(" needed at least:%10lld\n", static_cast<long long>(8 * nsplit));
      }
      w.leaf.clear();
      ierro = 1;
      return;
    }
    w.next.clear();
    for (int o : w.cur) {
      const int n = loc(ldoct, o);
      if (n > 0)
        w.leaf.push_back(o);
      else if (n == -1)
        for (int k = 1; k <= 8; ++k) w.next.push_back(loc(k, o));
    }
    w.cur.clear();
    for (int o : w.next) {
      if (loc(ldoct, o) == 0) continue;
      // Touching counts as meeting. A query ending at x = 0.5 must also reach the octants that
      // start there, since child_of puts points on a midplane into the upper half.
      if (box(1, o) <= hi[0] && box(2, o) >= lo[0] && box(3, o) <= hi[1] && box(4, o) >= lo[1] &&
          box(5, o) <= hi[2] && box(6, o) >= lo[2])
        w.cur.push_back(o);
    }
    if (w.cur.empty()) break;
  }
}

namespace {

constexpr std::size_t kMhelp = 50001;

// Lists whole leaves without testing points against the box, so the result can hold points outside
// it and callers needing an exact answer must filter. Passing work lets repeated queries reuse its
// list storage.
void closp_core(int ldoct, int ldbox, int mclop, int& nclop, int* lclop, const int* locta,
                const double* bocta, const double* lo, const double* hi, const int* marks, int stamp,
                int& ierro, int iprint, OctPointQueryWork* work) {
  const Cols<const int> loc(locta, ldoct);
  nclop = 0;
  OctPointQueryWork own;
  OctPointQueryWork& w = work != nullptr ? *work : own;
  octleaves_(ldoct, ldbox, locta, bocta, lo, hi, kMhelp, iprint, w, ierro);
  if (ierro != 0) return;
  for (int o : w.leaf) {
    const int n = loc(ldoct, o);
    // Room is required for the whole leaf before marks are looked at, so points that would be
    // skipped count too. On failure nclop keeps the points listed so far.
    if (nclop + n > mclop) {
      if (iprint == 1) {
        kline(" please increase mclop in sub closp30,");
        kprintf(" needed at least: %10d current: %10d\n", nclop + n, mclop);
      }
      ierro = 1;
      return;
    }
    for (int k = 1; k <= n; ++k) {
      const int ip = loc(k, o);
      // Here a mark equal to stamp excludes a point, unlike in ocpoprback_, where a nonzero mark
      // selects it.
      if (marks != nullptr && marks[ip - 1] == stamp) continue;
      lclop[nclop++] = ip;
    }
  }
}

}  // namespace

void closp30_(int, int ldoct, int ldbox, int mclop, int& nclop, int, int* lclop, const int* locta,
              const double* bocta, const double* lo, const double* hi, int& ierro, int iprint,
              OctPointQueryWork* work) {
  closp_core(ldoct, ldbox, mclop, nclop, lclop, locta, bocta, lo, hi, nullptr, 0, ierro, iprint, work);
}

void closp30mrk_(int, int ldoct, int ldbox, int mclop, int& nclop, int, int* lclop, const int* locta,
                 const double* bocta, const double* lo, const double* hi, int stamp, const int* marks,
                 int& ierro, int iprint, OctPointQueryWork* work) {
  closp_core(ldoct, ldbox, mclop, nclop, lclop, locta, bocta, lo, hi, marks, stamp, ierro, iprint, work);
}
