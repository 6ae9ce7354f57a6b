/*
 * Plain loops over caller-owned arrays, from element-wise fills and sums up to mesh helpers built
 * on them; no state is kept between calls. Raw pointers are walked from 0, while entity numbers
 * stored in the arrays count from 1 and are looked up through the Vec1 and Cols wrappers, so both
 * conventions often meet in one loop. The compression entry points check their relation code and
 * then share one loop routine, which the boundary face selection also reaches after setting its
 * marks. Arguments that cannot be served, such as an unknown code or a list too long for its room,
 * print their lines and end the run instead of returning an error.
 */
#include "kernel/topo/am_subs.hpp"
#include "kernel/topo/am_lnum.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/cols.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

// ---- element-wise routines -------------------------------------------------------------------

void ifilvc_(int n, int* a, int c) {
  for (int i = 0; i < n; ++i) a[i] = c;
}

void rfilvc_(int n, double* a, double c) {
  for (int i = 0; i < n; ++i) a[i] = c;
}

// Copies from the low index upwards, so when the two ranges overlap the result is right only if a
// starts at or before b.
void ifilvv_(int n, int* a, const int* b) {
  for (int i = 0; i < n; ++i) a[i] = b[i];
}

void rfilvv_(int n, double* a, const double* b) {
  for (int i = 0; i < n; ++i) a[i] = b[i];
}

// The values in idx count from 1 although a and idx themselves are walked from 0: idx[0] = 3 puts
// the third entry of b, b[2], into a[0]. No index is range checked.
void igather_(int n, int* a, const int* idx, int, const int* b) {
  const Vec1<const int> bv(b);
  for (int i = 0; i < n; ++i) a[i] = bv[idx[i]];
}

void rgather_(int n, double* a, const int* idx, int, const double* b) {
  const Vec1<const double> bv(b);
  for (int i = 0; i < n; ++i) a[i] = bv[idx[i]];
}

void imincv_(int n, int* a, const int* b, int c) {
  for (int i = 0; i < n; ++i) a[i] = b[i] < c ? b[i] : c;
}

void imincv_s_(int n, int* a, const int* b, int c) { imincv_(n, a, b, c); }

void imaxcv_(int n, int* a, const int* b, int c) {
  for (int i = 0; i < n; ++i) a[i] = b[i] > c ? b[i] : c;
}

void iadcv_s_(int n, int* a, const int* b, int c) {
  for (int i = 0; i < n; ++i) a[i] = b[i] + c;
}

void radcv_(int n, double* a, const double* b, double c) {
  for (int i = 0; i < n; ++i) a[i] = b[i] + c;
}

void rmucv_(int n, double* a, const double* b, double c) {
  for (int i = 0; i < n; ++i) a[i] = b[i] * c;
}

void isuvv_(int n, int* a, const int* b, const int* d) {
  for (int i = 0; i < n; ++i) a[i] = b[i] - d[i];
}

namespace {
// The sum of a[0..n-1] in index order.
template <class T>
T sum_of(int n, const T* a) {
  // The total has the element type, so an integer sum must itself fit an int. For doubles the
  // index order fixes the rounding, and summing in another order can change the last digits.
  T t = 0;
  for (int i = 0; i < n; ++i) t += a[i];
  return t;
}
}  // namespace

void iadv_(int n, int& s, const int* a) { s = sum_of(n, a); }

void iadv_s_(int n, int& s, const int* a) { iadv_(n, s, a); }

void radv_(int n, double& s, const double* a) { s = sum_of(n, a); }

void imaxv_(int n, int& s, const int* a) {
  int t = -2147483647;
  for (int i = 0; i < n; ++i) t = a[i] > t ? a[i] : t;
  s = t;
}

namespace {
// The least and the largest of a[0..n-1], starting from lo and hi (kept when n < 1).
template <class T>
void min_max(int n, T lo, T hi, const T* a, T& smin, T& smax) {
  // Both tests are strict comparisons that fail for a NaN, so a NaN entry leaves the running
  // bounds as they were.
  for (int i = 0; i < n; ++i) {
    lo = a[i] < lo ? a[i] : lo;
    hi = a[i] > hi ? a[i] : hi;
  }
  smin = lo;
  smax = hi;
}
}  // namespace

void imimav_(int n, int& smin, int& smax, const int* a) { min_max(n, 2147483647, -2147483647, a, smin, smax); }

void rmimav_(int n, double& smin, double& smax, const double* a) {
  min_max(n, 1.7976931348623157e308, -1.7976931348623157e308, a, smin, smax);
}

// ---- compressions ----------------------------------------------------------------------------

namespace {

bool known_code(int code) { return code == -2 || code == -1 || code == 1 || code == 2; }

// Callers go straight on to compress after this call without a return of their own, so they depend
// on the run ending here.
[[noreturn]] void bad_code(const char* who, int code) {
  kprint(who, code);
  kprint(" not available ==> stopped");
  vardoa_internalexit_();
}

// Appends to list the indices i = 1..n (list entries start at list[0]) whose mark, read at
// marks[(i - 1) * stride], relates to value by code; returns the count. The code is known.
int compress(int n, int* list, const int* marks, std::size_t stride, int code, int value) {
  // k is both the count and the next free slot of list. Nothing bounds it but n, so list needs
  // room for n entries in case every mark matches. Matches are stored as i, not as the offset into
  // marks: with stride 4, i = 3 tests marks[8] and appends 3.
  int k = 0;
  switch (code) {
    case -2:
      for (int i = 1; i <= n; ++i)
        if (marks[std::size_t(i - 1) * stride] < value) list[k++] = i;
      break;
    case -1:
      for (int i = 1; i <= n; ++i)
        if (marks[std::size_t(i - 1) * stride] != value) list[k++] = i;
      break;
    case 1:
      for (int i = 1; i <= n; ++i)
        if (marks[std::size_t(i - 1) * stride] == value) list[k++] = i;
      break;
    // Takes whatever is not -2, -1 or 1, so an unchecked code would silently act as "greater
    // than"; known_code has to be asked first.
    default:  // 2
      for (int i = 1; i <= n; ++i)
        if (marks[std::size_t(i - 1) * stride] > value) list[k++] = i;
      break;
  }
  return k;
}

// Upper limit of nprol, and the size of the per-chunk count array that icmpresmp_ keeps on the
// stack.
constexpr int kMprol = 512;

}  // namespace

void icmpresp_(int n, int* list, const int* marks, int code, int value, int& nlist, int& nchunk) {
  nchunk = 1;
  nlist = 0;
  // Both results are already set here, so an empty range returns defined values.
  if (n < 1) return;
  if (!known_code(code)) bad_code(" error in icmpres_p: ioptn= ", code);
  nlist = compress(n, list, marks, 1, code, value);
}

// Unlike icmpresp_, the code is checked before the length, so a bad code ends the run even for an
// empty range.
void icmpresp_p_(int n, int* list, const int* marks, int code, int value, int& nlist) {
  if (!known_code(code)) bad_code(" error in icmpres_p: ioptn= ", code);
  nlist = n < 1 ? 0 : compress(n, list, marks, 1, code, value);
}

// A row of the table is read by starting at its entry in the first column and stepping a whole
// column at a time: with ldim = 4 and row = 3, index 2 reads marks[6].
void icmpresmp_p_(int n, int* list, int ldim, int row, const int* marks, int code, int value,
                  int& nlist) {
  if (!known_code(code)) bad_code(" error in icmpresmp_p: ioptn= ", code);
  nlist = n < 1 ? 0 : compress(n, list, marks + (row - 1), std::size_t(ldim), code, value);
}

void icmpresmp_(int n, int* list, int ldim, int row, const int* marks, int code, int value,
                int& nlist, int nprol) {
  if (nprol < 1) {
    kprint(" error in icmpresmp: nprol= ", nprol);
    kprint(" ==> stopped");
    vardoa_internalexit_();
  }
  // Must come before the chunk loop, which writes one entry of counts for each of the nprol
  // chunks.
  if (nprol > kMprol) {
    kprint(" error in icmpresmp: nprol= ", nprol);
    kprint("                   > mprol= ", kMprol);
    kprint(" please increase mprol");
    kprint(" ==> stopped");
    vardoa_internalexit_();
  }
  if (!known_code(code)) bad_code(" error in icmpresmp_p: ioptn= ", code);
  if (n < 1) {
    nlist = 0;
    return;
  }
  // Chunk m covers m w + 1 .. min(n, (m + 1) w) and writes its chunk-relative indices from list
  // position m w + 1; the chunk lists are then moved down behind one another.
  const std::int64_t w = n / nprol + 1;
  // The + 1 in the width makes nprol * w exceed n, so the chunks cover the whole range: n = 10
  // with nprol = 3 gives w = 4 and chunks 1..4, 5..8 and 9..10.
  int counts[kMprol];
  for (int m = 0; m < nprol; ++m) {
    const std::int64_t lo = std::int64_t(m) * w;  // offset of the chunk's first index
    const std::int64_t hi = lo + w < n ? lo + w : n;
    // Rounding the width up can leave trailing chunks with nothing: n = 4 and nprol = 4 give w =
    // 2, so chunks 2 and 3 start at or past n and must count 0.
    counts[m] = lo < hi ? compress(int(hi - lo), list + lo, marks + std::size_t(lo) * std::size_t(ldim) + (row - 1),
                                   std::size_t(ldim), code, value)
                        : 0;
  }
  std::int64_t total = 0;
  for (int m = 0; m < nprol; ++m) {
    const std::int64_t lo = std::int64_t(m) * w;
    // Moving in place is possible because earlier chunks yield at most w entries each, so total
    // never passes lo and no unread entry is overwritten. In the n = 10 example, matches 2, 3 and
    // 6 leave 2, 3 at the front and a relative 2 at list[4], which becomes list[2] = 2 + 4 = 6.
    for (int k = 0; k < counts[m]; ++k) list[total + k] = list[lo + k] + int(lo);
    total += counts[m];
  }
  nlist = int(total);
}

// ---- elements surrounding points -------------------------------------------------------------

void fiesupb_(int ldim, int nnode, int nelem, int, int np1, int mesup, const int* elements,
              int* esup, int* esupp, int& nesup) {
  const Cols<const int> el(elements, ldim);
  const Vec1<int> pp(esupp);
  const Vec1<int> sup(esup);
  const int np = np1 - 1;
  // Counting sort in two passes over the elements. The count of vertex p is gathered one place up,
  // in pp[p + 1], so that the prefix sums turn pp[p] into the number of entries stored before p's
  // list.
  for (int i = 1; i <= np1; ++i) pp[i] = 0;
  for (int e = 1; e <= nelem; ++e)
    for (int k = 1; k <= nnode; ++k) {
      const int p = el(k, e);
      if (p >= 1 && p <= np) pp[p + 1] += 1;
    }
  // Prefix sums, checked against the room of esup before they are stored.
  std::int64_t run = 0;
  // Summed in 64 bits because the total may exceed an int; past the check it is at most mesup, so
  // the int prefix sums cannot overflow.
  for (int i = 2; i <= np1; ++i) run += pp[i];
  if (run > mesup) {
    kline(" please increase mxsto in sub fielsup");
    kprintf(" needed:%8lld current:%8d\n", static_cast<long long>(run), mesup);
    vardoa_internalexit_();
  }
  for (int i = 2; i <= np1; ++i) pp[i] += pp[i - 1];
  for (int e = 1; e <= nelem; ++e)
    for (int k = 1; k <= nnode; ++k) {
      const int p = el(k, e);
      if (p < 1 || p > np) continue;
      // Stepping first suits the 1-based esup, and leaves pp[p] at the end of p's list once all
      // elements are placed. Visiting elements in increasing order is what keeps each list sorted.
      pp[p] += 1;
      sup[pp[p]] = e;
    }
  // The fill moved every start to its list's end, which is the start of the next list, so shifting
  // up one place restores the offsets. It must run downwards or pp[1] would spread through the
  // array. For elements (1,2) and (2,3) with np1 = 4, pp goes from 0,1,3,4 to 1,3,4,4 during the
  // fill and back to 0,1,3,4 here.
  for (int i = np1; i >= 2; --i) pp[i] = pp[i - 1];
  if (np1 >= 1) pp[1] = 0;
  nesup = np1 >= 1 ? pp[np1] : 0;
}

// ---- neighbour consistency of one tetrahedron ------------------------------------------------

namespace {

constexpr const auto& kLnofa = kTetFace;

void print_pair(const Cols<const int>& el, int ielem, int jelem) {
  kprintf(" ielem,ip1-4= %8d%8d%8d%8d%8d\n", ielem, el(1, ielem), el(2, ielem), el(3, ielem), el(4, ielem));
  kprintf(" ielem,ip1-4= %8d%8d%8d%8d%8d\n", jelem, el(1, jelem), el(2, jelem), el(3, jelem), el(4, jelem));
}

}  // namespace

void chkesuen_(int nnode, int, int, int ielem, const int* elements, const int* esuel, int& ierr,
               int iprint) {
  const Cols<const int> el(elements, nnode);
  const Cols<const int> nb(esuel, nnode);
  ierr = 0;
  for (int k = 1; k <= 4; ++k) {
    const int j = nb(k, ielem);
    // There is no tetrahedron to look up in such an entry: invois_ leaves 0 for a free face and
    // tetofa_ stores a negated triangle number.
    if (j <= 0) continue;
    const int f1 = el(kLnofa[k - 1][0], ielem), f2 = el(kLnofa[k - 1][1], ielem),
              f3 = el(kLnofa[k - 1][2], ielem);
    const int apex = el(k, ielem);
    int off = 0;
    for (int m = 1; m <= 4; ++m) {
      const int v = el(m, j);
      if (v != f1 && v != f2 && v != f3) off = v;
    }
    if (off == 0) {
      ierr = 1;
      if (iprint == 1) {
        kprint(" error in chkesuen: ielem= ", ielem);
        kprint("      not found in: jelem= ", j);
        print_pair(el, ielem, j);
      }
    } else if (off == apex) {
      ierr = 1;
      if (iprint == 1) {
        kprint(" error in chkesuen: ipoi4= ", apex);
        kprint("                    ipoi5= ", off);
        kprint(" for ielem,jelem= ", ielem, j);
        kprint(" and ifael      = ", k);
        print_pair(el, ielem, j);
      }
    }
  }
}

// ---- boundary faces on flagged surfaces ------------------------------------------------------

void ovl_fifabo_(int ldim, int, int nface, int& nsel, const int* faces, const int* surfref, int* out,
                 int* marks, int* list, int nref, const int* surftab) {
  const Cols<const int> fa(faces, ldim);
  const Cols<int> ou(out, ldim);
  const Cols<const int> st(surftab, 4);
  const Vec1<const int> ref(surfref);
  const Vec1<int> mk(marks);
  // Only selected faces are marked below, so marks left from an earlier use would otherwise be
  // selected too.
  ifilvc_(nface, marks, 0);
  for (int f = 1; f <= nface; ++f) {
    if (fa(1, f) <= 0) continue;
    const int s = ref[f];
    // Has to precede the surftab look-up, since s is used there as a column number.
    if (s < 1 || s > nref) continue;
    if (st(1, s) != 10 && st(3, s) > 0) mk[f] = 1;
  }
  int nchunk = 1;
  icmpresp_(nface, list, marks, 1, 1, nsel, nchunk);
  // A column of fewer than four entries is copied only as far as it goes, so neither table is read
  // or written across into the next column.
  const int nc = ldim < 4 ? ldim : 4;
  for (int k = 1; k <= nsel; ++k) {
    const int f = list[k - 1];
    for (int m = 1; m <= nc; ++m) ou(m, k) = fa(m, f);
  }
  std::fflush(stdout);
}

// ---- range over a list -----------------------------------------------------------------------

namespace {

// A value in the exponent form of 12 columns with 4 digits after the point: "  0.1234E+01".
void put_e12_4(char* buf, std::size_t size, double v) {
  // Zero is written apart because the exponent is raised by one below, which would turn it into
  // 0.0000E+01.
  if (v == 0.0) {
    std::snprintf(buf, size, "%12s", "0.0000E+00");
    return;
  }
  // The library prints one digit before the point, the wanted form has none, so the digits are
  // reassembled behind "0." and the exponent grows by one: 12.34 prints as 1.234E+01 and becomes
  // 0.1234E+02.
  char t[40];
  std::snprintf(t, sizeof t, "%.3E", v);  // [-]d.dddE[+-]xx
  const bool neg = t[0] == '-';
  const char* d = neg ? t + 1 : t;
  const char* e = std::strchr(d, 'E');
  const int ex = e ? std::atoi(e + 1) + 1 : 1;
  char m[24];
  std::snprintf(m, sizeof m, "%s0.%c%c%c%cE%c%02d", neg ? "-" : "", d[0], d[2], d[3], d[4],
                ex < 0 ? '-' : '+', ex < 0 ? -ex : ex);
  std::snprintf(buf, size, "%12.23s", m);
}

}  // namespace

void rmimxleptslst_(int, int, int n, const int* list, const double* values, double& smin, double& smax,
                    double& smean) {
  const Vec1<const double> val(values);
  double lo = 1.7976931348623157e308, hi = 0.0, sum = 0.0;
  // The 0 is kept only as the result for an empty list; with entries present it would wrongly win
  // over an all-negative list.
  if (n >= 1) hi = -1.7976931348623157e308;
  for (int i = 0; i < n; ++i) {
    const double v = val[list[i]];
    lo = v < lo ? v : lo;
    hi = v > hi ? v : hi;
    sum += v;
  }
  smin = lo;
  smax = hi;
  smean = n >= 1 ? sum / n : 0.0;
  char a[40], b[40], c[40];
  put_e12_4(a, sizeof a, smin);
  put_e12_4(b, sizeof b, smax);
  put_e12_4(c, sizeof c, smean);
  kprintf(" exiting rmimxleptslst: nplst= %10d\n", n);
  kprintf(" rpmin,rpmax,rpave= %s%s%s\n", a, b, c);
}

// ---- affine transform ------------------------------------------------------------------------

void trrotcoor_(int ldim, int n, const double* shift, const double* matrix, const double* translation,
                const double* xin, double* xout) {
  const Cols<const double> xi(xin, ldim);
  const Cols<double> xo(xout, ldim);
  for (int p = 1; p <= n; ++p) {
    // All three shifted coordinates are taken before any is written, which is what lets xout be
    // xin. The matrix is stored row by row. To turn about a centre c, pass -c as shift and c as
    // translation: a quarter turn about the z axis through (1,0,0) takes (2,0,0) to y = (1,0,0),
    // then to (1,1,0).
    const double y[3] = {xi(1, p) + shift[0], xi(2, p) + shift[1], xi(3, p) + shift[2]};
    for (int i = 0; i < 3; ++i)
      xo(i + 1, p) = matrix[3 * i] * y[0] + matrix[3 * i + 1] * y[1] + matrix[3 * i + 2] * y[2] + translation[i];
  }
}

// ---- log ---------------------------------------------------------------------------------------

void myflush_(int unit) {
  if (unit == 6) std::fflush(stdout);
  if (unit == 0) std::fflush(stderr);
}

// Declared noreturn in the header, which holds only as long as vardoa_internalexit_ does not come
// back.
void stop_gen_() { vardoa_internalexit_(); }
