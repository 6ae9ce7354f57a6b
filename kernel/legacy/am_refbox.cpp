/*
 * Marks the mesh points lying in cones that open from a body's surface toward lower z' and zeroes
 * the per-element value wherever a vertex stays unmarked. hrefbxssflow_ drives the rest in a fixed
 * order: it tests the state, rotates all points into the flow frame, marks body faces and points,
 * sizes a 2-D bin grid and reduces the body to one highest z' per filled bin. Bins covered by a
 * higher bin's cone are dropped before the remaining ones are tested against the points. The
 * stages share work arrays that change meaning along the way: lpmark first flags body points and
 * later box points, while lpwrk1 and lpwrk2 go from renumbering to candidate lists. Text listings
 * are written between stages, and a failed one is reported through ierr.
 */
#include "kernel/legacy/am_refbox.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "kernel/legacy/am_fio.hpp"
#include "kernel/topo/am_subs.hpp"
#include "meshio/am_inout.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

namespace {

// Start value for running minima, with its negative for maxima, so the first real value replaces
// it.
constexpr double kHuge = std::numeric_limits<double>::max();
// A desired bin size at or below this counts as not given.
constexpr double kNoSize = 1e-14;

// A real in the exponent form 0.d...dE+xx with d digits, right-aligned in w characters (three
// exponent digits drop the letter). out holds at least max(w, 24) + 1 characters.
void fmt_e(double v, int w, int d, char* out) {
  char body[64];
  if (!std::isfinite(v)) {
    std::snprintf(body, sizeof body, "%s", std::isnan(v) ? "NaN" : (v > 0 ? "Infinity" : "-Infinity"));
  } else if (v == 0.0) {
    std::snprintf(body, sizeof body, "0.%0*dE+00", d, 0);
  } else {
    char t[64];
    // One digit before the point and d - 1 after it make d digits. Rounding happens here, before
    // the exponent is read, so a carry is already in it: 9.9999 with d = 4 prints as 1.000e+01 and
    // ends as 0.1000E+02.
    std::snprintf(t, sizeof t, "%.*e", d - 1, std::fabs(v));  // d.ddde+XX
    const char* e = std::strchr(t, 'e');
    // Moving the point left of the first digit raises the exponent by one: 12.5 with d = 4 is
    // 1.250e+01, so ex is 2 and the result 0.1250E+02.
    const int ex = std::atoi(e + 1) + 1;
    char mant[40];
    int n = 0;
    mant[n++] = '0';
    mant[n++] = '.';
    mant[n++] = t[0];
    // t + 2 skips the leading digit and the point. For d = 1 there is no point, t + 2 is already
    // past e and nothing is copied. The bound on n leaves room in mant for the terminator.
    for (const char* c = t + 2; c < e && n < 38; ++c) mant[n++] = *c;
    mant[n] = '\0';
    // Dropping the letter keeps the field width the same with three exponent digits: 1e-120 with d
    // = 4 becomes 0.1000-119.
    if (ex >= -99 && ex <= 99)
      std::snprintf(body, sizeof body, "%s%sE%c%02d", v < 0 ? "-" : "", mant, ex < 0 ? '-' : '+', std::abs(ex));
    else
      std::snprintf(body, sizeof body, "%s%s%c%03d", v < 0 ? "-" : "", mant, ex < 0 ? '-' : '+', std::abs(ex));
  }
  const int len = int(std::strlen(body));
  // A body longer than w is written whole and not cut, so the columns of that line shift.
  const int pad = len < w ? w - len : 0;
  std::memset(out, ' ', std::size_t(pad));
  std::memcpy(out + pad, body, std::size_t(len) + 1);
}

// "text" followed by the values as Ew.d fields.
void print_e(const char* text, int w, int d, std::initializer_list<double> vals) {
  char line[256];
  int n = std::snprintf(line, sizeof line, "%s", text);
  for (double v : vals) {
    char f[64];
    fmt_e(v, w, d, f);
    n += std::snprintf(line + n, sizeof line - std::size_t(n), "%s", f);
  }
  kprintf("%s\n", line);
}

// Toward zero, held in the int range (NaN: 0).
int trunc_int(double x) {
  // NaN and the range ends are handled before the cast because converting a double that does not
  // fit in an int is undefined.
  if (!(x == x)) return 0;
  if (x >= 2147483647.0) return 2147483647;
  if (x <= -2147483647.0) return -2147483647;
  return int(x);
}

std::string listing_name(const char* base, const int32_t* mppinfo) {
  std::string n = base;
  // With four processes and mppinfo[1] = 3, "body.faces" becomes "body.faces.p0003", so each
  // process has a listing of its own.
  if (mppinfo != nullptr && mppinfo[0] >= 2) {
    char s[24];
    std::snprintf(s, sizeof s, ".p%04d", int(mppinfo[1]));
    n += s;
  }
  return n;
}

// The header and face section of a listing.
void listing_head(std::FILE* f, const char* header, int nfa, int np) {
  std::fprintf(f, "%s\n%8d%8d\n bface\n", header, nfa, np);
}

void listing_point(std::FILE* f, int k, const double* x) {
  char a[32], b[32], c[32];
  fmt_e(x[0], 20, 10, a);
  fmt_e(x[1], 20, 10, b);
  fmt_e(x[2], 20, 10, c);
  std::fprintf(f, "%8d%s%s%s\n", k, a, b, c);
}

void zbmax_extent(const std::vector<double>& zmax, int n) {
  double lo = kHuge, hi = -kHuge;
  for (int i = 0; i < n; ++i) {
    lo = std::min(lo, zmax[std::size_t(i)]);
    hi = std::max(hi, zmax[std::size_t(i)]);
  }
  print_e(" min/max extent of zbmax= ", 12, 4, {lo, hi});
}

double norm3(const double* a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

void cross3(const double* a, const double* b, double* c) {
  c[0] = a[1] * b[2] - a[2] * b[1];
  c[1] = a[2] * b[0] - a[0] * b[2];
  c[2] = a[0] * b[1] - a[1] * b[0];
}

// The score of bestnoco_: the smallest of 1 and u . v_k.
double min_cos(int n, const double* vnor, const double* u) {
  // Starting from 1 caps the score at the largest cosine unit vectors can have and makes it 1 when
  // n is 0.
  double m = 1.0;
  for (int k = 0; k < n; ++k) {
    const double* v = vnor + 3 * std::size_t(k);
    m = std::min(m, u[0] * v[0] + u[1] * v[1] + u[2] * v[2]);
  }
  return m;
}

void normalise(double* s) {
  // The floor avoids a division by zero; a zero vector stays zero instead of turning into NaN.
  const double l = std::max(norm3(s), 1e-12);
  s[0] /= l;
  s[1] /= l;
  s[2] /= l;
}

}  // namespace

void refbox_bin_centre(int b, int nbinx, const double* xy0, const double* rdxy, double& x, double& y) {
  // Inverse of the numbering used in mimxzbins_. With nbinx = 10, b = 23 gives ix = 2 and iy = 2,
  // so the centre lies 2.5 bins from the origin both ways.
  const int ix = (b - 1) % nbinx, iy = (b - 1) / nbinx;
  x = xy0[0] + (ix + 0.5) / rdxy[0];
  y = xy0[1] + (iy + 0.5) / rdxy[1];
}

void trrotinfi_(const double* chstate, double* rmbef, double* elocb, double* rmaft) {
  const double V[3] = {chstate[1], chstate[2], chstate[3]};
  const double g = norm3(V);
  // Written as a negated comparison so that a NaN length is refused too.
  if (!(g >= 1e-12) || !std::isfinite(g)) {
    kprint(" error in trrotinfi: g1l= ", g);
    kprint(" ==> no proper velocity defined in char. state");
    kprint(" ==> stopped");
    vardoa_internalexit_();
  }
  const double v[3] = {V[0] / g, V[1] / g, V[2] / g};
  double w[3] = {0, 0, 0};
  // Picks a coordinate axis that cannot be nearly parallel to v, since the cross product below
  // would vanish. If both the x and y parts are at least 0.1, the z part is below 0.99, so the z
  // axis still makes a usable angle with v.
  if (std::fabs(v[0]) < 0.1)
    w[0] = 1.0;
  else if (std::fabs(v[1]) < 0.1)
    w[1] = 1.0;
  else
    w[2] = 1.0;
  double e1[3], e2[3];
  // e2 = v x w and e1 = e2 x v form a right-handed frame with v as third axis. For v = (1,0,0), w
  // is the y axis, e2 = (0,0,1) and e1 = (0,1,0).
  cross3(v, w, e2);
  const double l2 = std::sqrt(std::max(e2[0] * e2[0] + e2[1] * e2[1] + e2[2] * e2[2], 1e-12));
  for (double& c : e2) c /= l2;
  cross3(e2, v, e1);
  const double l1 = std::sqrt(std::max(e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2], 1e-12));
  for (double& c : e1) c /= l1;
  for (int i = 0; i < 3; ++i) {
    elocb[i] = e1[i];
    elocb[3 + i] = e2[i];
    elocb[6 + i] = v[i];
    rmbef[i] = 0.0;
    rmaft[i] = 0.0;
  }
  print_e(" rmbef= ", 12, 4, {rmbef[0], rmbef[1], rmbef[2]});
  for (int c = 0; c < 3; ++c) kprintf(" elocb= %9.4f%9.4f%9.4f\n", elocb[3 * c], elocb[3 * c + 1], elocb[3 * c + 2]);
  print_e(" rmaft= ", 12, 4, {rmaft[0], rmaft[1], rmaft[2]});
}

void makebin2dp_(int mbins, double dxbin, int& nbinx, int& nbiny, int& nbins, double* xminv,
                 const double* xmaxv, double* rdxy) {
  kprint(" entering makebin2dp: xminv/xmaxv(1)= ", xminv[0], xmaxv[0]);
  kprint("                      xminv/xmaxv(2)= ", xminv[1], xmaxv[1]);
  kprint("                      dxbin= ", dxbin);
  if (mbins < 1) {
    kprint(" error in makebin2dp: no bins asked, mbins= ", mbins);
    kprint(" ==> stopped");
    vardoa_internalexit_();
  }
  const double dx = xmaxv[0] - xminv[0], dy = xmaxv[1] - xminv[1];
  const double m = std::max(1.1 * dx, 1.1 * dy);
  // The factor 1.1 holds the 5 % margin of both sides. A flat side gets 1 % of the longer one, so
  // the area below is not zero.
  double lx = std::max(1.1 * dx, 0.01 * m), ly = std::max(1.1 * dy, 0.01 * m);
  if (!(lx > 0.0) || !(ly > 0.0)) {
    // A rectangle reduced to a point: one bin of the desired size (or of unit size) around it.
    lx = ly = dxbin > kNoSize ? dxbin : 1.0;
  }
  // Bins per unit length for which the grid would hold mbins square bins. For lx = 4, ly = 1 and
  // mbins = 1600, r is 20, giving 80 x 20 = 1600. That is not below mbins, so the loop goes to 79
  // x 19 = 1501.
  double r = std::sqrt(double(mbins) / (lx * ly));
  if (dxbin > kNoSize) r = std::min(r, 1.0 / dxbin);
  nbinx = std::max(1, trunc_int(lx * r));
  nbiny = std::max(1, trunc_int(ly * r));
  // Lower limit of 80 % for a grid without a desired size; the 64-bit product keeps 8 * mbins from
  // overflowing.
  const int mbinc = int((8LL * mbins) / 10);
  const int maxit = std::max({20, nbinx, nbiny});
  bool accepted = false;
  for (int k = 1; k <= maxit; ++k) {
    // Recomputed at the top of each pass, so on acceptance nbins matches the final nbinx and
    // nbiny. The product is formed in 64 bits and capped, so a huge grid still compares as too
    // large.
    nbins = int(std::min<long long>(2147483647LL, (long long)nbinx * nbiny));
    kprint(" nbinx,nbiny= ", nbinx, nbiny);
    if (nbins >= mbins) {
      nbinx = std::max(1, nbinx - 1);
      nbiny = std::max(1, nbiny - 1);
      continue;
    }
    // Growth is for grids without a desired size and is switched off in the last two passes. With
    // mbins = 4 on a square, 2 x 2 is too many and 1 x 1 is under the limit of 3; the two would
    // alternate forever if growth stayed on.
    if (nbins < mbinc && dxbin < kNoSize && k < maxit - 1) {
      ++nbinx;
      ++nbiny;
      continue;
    }
    accepted = true;
    break;
  }
  if (!accepted) {
    kprint(" error in makebin2dp: could not converge");
    kprint(" mbins,mbinc,dxbin= ", mbins, mbinc, dxbin);
    kprint(" nbinx,nbiny= ", nbinx, nbiny);
    kprint(" ==> stopped");
    vardoa_internalexit_();
  }
  // The counts were cut to integers, so the rate is derived again from them. Taking the smaller of
  // the two keeps bins square and the grid at least as long as lx and ly: 79 x 19 over 4 x 1 gives
  // min(19.75, 19) = 19, and 79 / 19 is about 4.16.
  double rx = nbinx / lx, ry = nbiny / ly;
  if (dxbin > kNoSize) {
    rx = std::min(rx, 1.0 / dxbin);
    ry = std::min(ry, 1.0 / dxbin);
  }
  rdxy[0] = rdxy[1] = std::min(rx, ry);
  // Moves the caller's lower corner to the grid origin, leaving the other half of the margin
  // beyond xmaxv. The shift uses the unwidened extents, so it must not feed back into dx and dy.
  xminv[0] -= 0.05 * dx;
  xminv[1] -= 0.05 * dy;
  kprint(" in makebin2dp:");
  kprintf(" nbinx,nbiny= %10d%10d\n", nbinx, nbiny);
  kprintf(" mbins,nbins= %10d%10d\n", mbins, nbins);
  print_e(" dx,dy      = ", 15, 7, {1.0 / rdxy[0], 1.0 / rdxy[0]});
}

void mimxzbins_(int nface, int nbinx, int nbiny, int nbins, const double* xy0, const double* rdxy, double fac,
                Vec1<int> lbfill, Vec1<double> zbmin, Vec1<double> zbmax, Cols<const int> bface,
                Vec1<const int> lfmark, Cols<const double> coord) {
  // A bin no face meets keeps these start values, so zbmin and zbmax mean something only where
  // lbfill is 1.
  for (int b = 1; b <= nbins; ++b) {
    lbfill[b] = 0;
    zbmin[b] = 1e15;
    zbmax[b] = -1e15;
  }
  for (int f = 1; f <= nface; ++f) {
    if (lfmark[f] != 1) continue;
    double lo[3] = {kHuge, kHuge, kHuge}, hi[3] = {-kHuge, -kHuge, -kHuge};
    for (int i = 1; i <= 3; ++i) {
      const double* x = coord.col(bface(i, f));
      for (int d = 0; d < 3; ++d) {
        lo[d] = std::min(lo[d], x[d]);
        hi[d] = std::max(hi[d], x[d]);
      }
    }
    // Widens the face's box so that a face close to a bin edge also fills the neighbour, by half a
    // bin at most. With origin 0, bins of 0.5, fac = 0.1 and a face from x = 1.02 to 1.42 whose y
    // extent is no larger, t is 0.04. The lower end becomes 0.98 * 2 = 1.96, so column 1 is filled
    // besides column 2.
    const double t = fac * std::max(hi[0] - lo[0], hi[1] - lo[1]);
    const double tx = std::min(t, 0.5 / rdxy[0]), ty = std::min(t, 0.5 / rdxy[1]);
    // Holds indices inside the grid, so a widened box reaching past the border falls into the edge
    // bins instead of outside the arrays.
    auto clampc = [](int i, int n) { return std::max(0, std::min(i, n - 1)); };
    const int ix1 = clampc(trunc_int((lo[0] - xy0[0] - tx) * rdxy[0]), nbinx);
    const int ix2 = clampc(trunc_int((hi[0] - xy0[0] + tx) * rdxy[0]), nbinx);
    const int iy1 = clampc(trunc_int((lo[1] - xy0[1] - ty) * rdxy[1]), nbiny);
    const int iy2 = clampc(trunc_int((hi[1] - xy0[1] + ty) * rdxy[1]), nbiny);
    // Every bin under the face's bounding rectangle is filled, each with the z' range of the whole
    // face. A slanted face therefore raises bins that it only partly covers.
    for (int iy = iy1; iy <= iy2; ++iy)
      for (int ix = ix1; ix <= ix2; ++ix) {
        const int b = iy * nbinx + ix + 1;
        lbfill[b] = 1;
        zbmin[b] = std::min(zbmin[b], lo[2]);
        zbmax[b] = std::max(zbmax[b], hi[2]);
      }
  }
}

void markbodyfac_(int nface, Vec1<const int> lfasu, Vec1<int> lfmark, Cols<const int> lsurfat) {
  // lfasu is tested first because it serves as the column index into lsurfat; a face without a
  // surface reference must not reach that lookup.
  for (int f = 1; f <= nface; ++f) lfmark[f] = lfasu[f] > 0 && lsurfat(3, lfasu[f]) > 0 ? 1 : 0;
}

void gtmrkfacpnts_(int npoin, int nface, int& npmfa, Cols<const int> bface, Vec1<const int> lfmark,
                   Vec1<int> lpmark, Vec1<int> lpbody) {
  // Needs the lfmark values set by markbodyfac_. Vertices shared by several faces are flagged
  // once, so lpbody holds no duplicates.
  for (int p = 1; p <= npoin; ++p) lpmark[p] = 0;
  for (int f = 1; f <= nface; ++f)
    if (lfmark[f] == 1)
      for (int i = 1; i <= 3; ++i) lpmark[bface(i, f)] = 1;
  int nchunk = 0;
  icmpresp_(npoin, lpbody.data(), lpmark.data(), 1, 1, npmfa, nchunk);
  kprint(" exiting gtmrkfacpnts: npoin,npmfa= ", npoin, npmfa);
}

void rmimxptslst_(int ndimn, int nplst, Vec1<const int> lplst, Cols<const double> coord, double* xmin,
                  double* xmax) {
  for (int d = 0; d < ndimn; ++d) {
    xmin[d] = kHuge;
    xmax[d] = -kHuge;
  }
  for (int i = 1; i <= nplst; ++i) {
    const double* x = coord.col(lplst[i]);
    for (int d = 0; d < ndimn; ++d) {
      xmin[d] = std::min(xmin[d], x[d]);
      xmax[d] = std::max(xmax[d], x[d]);
    }
  }
}

void bestnoco_(int n, const double* vnor, double& cosmin, double& bx, double& by, double& bz) {
  const int nv = std::max(n, 0);
  double d[3] = {0, 0, 0};
  for (int k = 0; k < nv; ++k)
    for (int i = 0; i < 3; ++i) d[i] += vnor[3 * std::size_t(k) + i];
  normalise(d);
  double best = min_cos(nv, vnor, d);
  for (int accepted = 0; accepted < 40;) {
    const double f0 = min_cos(nv, vnor, d);
    double g[3];
    // Forward differences: each component is nudged in turn and the score compared with f0. Only
    // the direction of g is used, since the step length is fixed.
    for (int a = 0; a < 3; ++a) {
      double s[3] = {d[0], d[1], d[2]};
      s[a] += 0.0025;
      normalise(s);
      g[a] = min_cos(nv, vnor, s) - f0;
    }
    const double lg = std::max(norm3(g), 1e-12);
    double dn[3] = {d[0] + 0.0025 * g[0] / lg, d[1] + 0.0025 * g[1] / lg, d[2] + 0.0025 * g[2] / lg};
    normalise(dn);
    const double w = min_cos(nv, vnor, dn);
    // Stops on an equal or lower score, and also on NaN. A flat score leaves g at zero, so dn
    // repeats d and the loop ends here.
    if (!(w > f0)) break;
    d[0] = dn[0];
    d[1] = dn[1];
    d[2] = dn[2];
    best = w;
    ++accepted;
  }
  cosmin = best;
  bx = d[0];
  by = d[1];
  bz = d[2];
}

// Lists the marked faces with their points renumbered compactly. lpren is used twice, first as a
// flag per point and then as its new number, with lpinv as the way back. Marked points 4, 7 and 9
// become 1, 2 and 3, and lpinv[2] is 7.
bool outmarkfac_(int npoin, int nface, Cols<const int> bface, Vec1<const int> lfmark, Vec1<int> lpren,
                 Vec1<int> lpinv, Cols<const double> coord, const int32_t* mppinfo) {
  for (int p = 1; p <= npoin; ++p) lpren[p] = 0;
  int nmf = 0;
  for (int f = 1; f <= nface; ++f)
    if (lfmark[f] == 1) {
      ++nmf;
      for (int i = 1; i <= 3; ++i) lpren[bface(i, f)] = 1;
    }
  if (nmf == 0) {
    kprint(" warning: no faces marked");
    kprint(" ==> exited");
    return true;
  }
  int n = 0;
  for (int p = 1; p <= npoin; ++p)
    if (lpren[p] != 0) {
      // Numbers are given in ascending point order, which is the order in which the coordinates
      // are written below, so the vertex numbers in the face lines match the coordinate lines.
      lpren[p] = ++n;
      lpinv[n] = p;
    }
  const std::string name = listing_name("body.faces", mppinfo);
  kprint(" writing body faces into file body.faces");
  std::FILE* f = fio_open_fixed(name, "HREFBXSSFLOW");  // never through a planted link
  if (f == nullptr) return false;
  listing_head(f, " nface npoin (marked faces)", nmf, n);
  int k = 0;
  for (int j = 1; j <= nface; ++j)
    if (lfmark[j] == 1)
      std::fprintf(f, "%10d%10d%10d%10d\n", ++k, lpren[bface(1, j)], lpren[bface(2, j)], lpren[bface(3, j)]);
  std::fprintf(f, " coordinates of the points\n");
  for (int i = 1; i <= n; ++i) listing_point(f, i, coord.col(lpinv[i]));
  return inout::finish_text(f, name);
}

bool outmarkpts_(int npoin, Vec1<const int> lpmark, Cols<const double> coord, const int32_t* mppinfo) {
  int n = 0;
  // Summing counts the points only if each mark is 0 or 1. The caller therefore turns its -1 marks
  // into 0 before calling.
  for (int p = 1; p <= npoin; ++p) n += lpmark[p];
  if (n == 0) {
    kprint(" no marked points ==> no output");
    return true;
  }
  const std::string name = listing_name("marked.points", mppinfo);
  kprint(" writing marked points into file marked.points");
  std::FILE* f = fio_open_fixed(name, "HREFBXSSFLOW");  // never through a planted link
  if (f == nullptr) return false;
  listing_head(f, " nface npoin (marked faces)", 1, n);
  // One placeholder face gives the listing the same layout as that of the body faces. With fewer
  // than three points its corners repeat: two points give 1 2 2, one gives 1 1 1.
  std::fprintf(f, "%10d%10d%10d%10d\n", 1, 1, std::min(2, n), std::min(3, n));
  std::fprintf(f, " coordinates of the points\n");
  int k = 0;
  for (int p = 1; p <= npoin; ++p)
    if (lpmark[p] == 1) listing_point(f, ++k, coord.col(p));
  return inout::finish_text(f, name);
}

bool outrembinz_(int nbin, int nbinx, int ipass, Vec1<const int> lbin, Vec1<const double> zbin, const double* xy0,
                 const double* rdxy) {
  std::string name = "remaining.bins";
  // The pass number must fit the four-digit suffix; any other value leaves the plain name.
  if (ipass >= 0 && ipass < 10000) {
    char s[16];
    std::snprintf(s, sizeof s, ".%04d", ipass);
    name += s;
  }
  kprint(" writing remaining bins into file:");
  kprint(name.c_str());
  std::FILE* f = fio_open_fixed(name, "HREFBXSSFLOW");  // never through a planted link
  if (f == nullptr) return false;
  listing_head(f, " nface nbins", 1, nbin);
  std::fprintf(f, "%10d%10d%10d%10d\n", 1, 1, std::min(2, nbin), std::min(3, nbin));
  std::fprintf(f, " coordinates of the bin centroids\n");
  for (int k = 1; k <= nbin; ++k) {
    double x[3];
    refbox_bin_centre(lbin[k], nbinx, xy0, rdxy, x[0], x[1]);
    // The bin's entry in zbin serves as z', so each bin appears as one point in the flow frame.
    x[2] = zbin[k];
    listing_point(f, k, x);
  }
  return inout::finish_text(f, name);
}

void hrefbxssflow_(int npoin, int nface, int nelem, Cols<const int> bface, Vec1<const int> lfasu,
                   Cols<const int> intmat, Vec1<int> lpmark, Vec1<int> lpbody, Vec1<int> lpwrk1, Vec1<int> lpwrk2,
                   Vec1<int> lfmark, const double* chstate, Cols<const double> coord, Vec1<const double> plen,
                   Cols<double> coortr, Vec1<double> relem, Cols<const int> lsurfat, const int32_t* mppinfo,
                   int& ierr) {
  ierr = 0;
  // 1. Mach test; a state that is not finite is refused like a missing velocity.
  const double rho = chstate[0], pres = chstate[4];
  // Speed of sound of an ideal gas with a heat capacity ratio of 1.4. The floors keep the division
  // and the root defined for zero or negative input.
  const double c = std::sqrt(1.4 * std::max(pres, 1e-12) / std::max(rho, 1e-12));
  const double U = std::sqrt(chstate[1] * chstate[1] + chstate[2] * chstate[2] + chstate[3] * chstate[3]);
  // rho and pres are tested themselves because c can hide them: an infinite density gives c = 0,
  // and a pressure of minus infinity is lifted to the floor.
  if (!std::isfinite(c) || !std::isfinite(U) || !std::isfinite(rho) || !std::isfinite(pres)) {
    kprint(" error in hrefbxssflow: velocity or sound speed not finite: ", U, c);
    kprint(" ==> no proper velocity defined in char. state");
    kprint(" ==> stopped");
    vardoa_internalexit_();
  }
  // Body faces must name live points, and their points a length that sizes the bins, before
  // anything is touched.
  for (int f = 1; f <= nface; ++f) {
    // Same condition as in markbodyfac_, so exactly the faces marked later are checked here. The
    // two must change together.
    if (!(lfasu[f] > 0 && lsurfat(3, lfasu[f]) > 0)) continue;
    for (int i = 1; i <= 3; ++i) {
      const int p = bface(i, f);
      if (p < 1 || p > npoin) {
        kprint(" error in hrefbxssflow: body face ", f, " is deleted or names point ", p, " of ", npoin);
        kprint(" ==> exited with error");
        ierr = 1;
        return;
      }
      if (!(std::isfinite(plen[p]) && plen[p] > 0.0)) {
        kprintf(" error in hrefbxssflow: plen, the length at body point %d, is %g: a positive length expected\n", p,
                plen[p]);
        kprint(" ==> exited with error");
        ierr = 1;
        return;
      }
    }
  }
  // This return comes before any output array is written, so lpmark, coortr and relem keep what
  // the caller had in them.
  if (c > 1.05 * U) {
    kprint(" velocity   = ", U);
    kprint(" sound speed= ", c);
    kprint(" ==> no Mach-cone ==> exited");
    return;
  }
  // Radius a cone gains per unit of z' below its apex. U = 900 and c = 300 give 300 / 600 = 0.5,
  // so a point 2 lower is inside if it is less than 1 from the axis.
  const double alpha = c / (U - c);
  kprint(" veloc,csoun= ", U, c);
  kprint(" rmach,alpha= ", U / c, alpha);
  // 2. Flow frame.
  double rmbef[3], elocb[9], rmaft[3];
  trrotinfi_(chstate, rmbef, elocb, rmaft);
  for (int p = 1; p <= npoin; ++p) {
    const double* x = coord.col(p);
    double* t = coortr.col(p);
    // Each new coordinate is the dot product with one column of elocb, so the third one is the
    // distance along the velocity.
    for (int a = 0; a < 3; ++a) t[a] = elocb[3 * a] * x[0] + elocb[3 * a + 1] * x[1] + elocb[3 * a + 2] * x[2];
  }
  // Read-only view of the rotated coordinates. All geometry from here on uses ctr, not coord.
  const Cols<const double> ctr(coortr.data(), coortr.ld());
  // 3.-4. Body faces and points.
  markbodyfac_(nface, lfasu, lfmark, lsurfat);
  int npmfa = 0;
  gtmrkfacpnts_(npoin, nface, npmfa, bface, lfmark, lpmark, lpbody);
  // Without body points the averages below would divide by zero and the box would keep its start
  // values.
  if (npmfa == 0) {
    kprint(" no body points found ==> exited with error");
    return;
  }
  // 5. The body faces listed.
  if (!outmarkfac_(npoin, nface, bface, lfmark, lpwrk1, lpwrk2, ctr, mppinfo)) {
    ierr = 2;
    return;
  }
  // 6. Box of the body.
  double xmin[3], xmax[3];
  rmimxptslst_(3, npmfa, lpbody, ctr, xmin, xmax);
  kline(" bounding box of body faces in transformed coords:");
  print_e(" xmin,xmax= ", 12, 4, {xmin[0], xmax[0]});
  print_e(" ymin,ymax= ", 12, 4, {xmin[1], xmax[1]});
  print_e(" zmin,zmax= ", 12, 4, {xmin[2], xmax[2]});
  // 7. Point length over the body.
  double rpmin = kHuge, rpmax = 0.0, rpsum = 0.0;
  for (int i = 1; i <= npmfa; ++i) {
    const double l = plen[lpbody[i]];
    rpmin = std::min(rpmin, l);
    rpmax = std::max(rpmax, l);
    rpsum += l;
  }
  const double rpave = rpsum / npmfa;
  kprintf(" exiting rmimxleptslst: nplst= %10d\n", npmfa);
  print_e(" rpmin,rpmax,rpave= ", 12, 4, {rpmin, rpmax, rpave});
  // 8. Bin grid.
  kprint(" calling makebin2dp");
  BinGrid g;
  // A copy, because makebin2dp_ moves it to the grid origin while xmin remains the true corner of
  // the body.
  double lo[2] = {xmin[0], xmin[1]};
  const double hi[2] = {xmax[0], xmax[1]};
  // The mean body length is passed as desired size, so bins are not made finer than it even if
  // fewer than kRefBoxBins result.
  makebin2dp_(kRefBoxBins, rpave, g.nbinx, g.nbiny, g.nbins, lo, hi, g.rdxy);
  g.xy0[0] = lo[0];
  g.xy0[1] = lo[1];
  // One bin width; makebin2dp_ sets both rates equal, so either would do.
  const double dbin = 1.0 / g.rdxy[0];
  // 9. Filling.
  kprint(" calling mimxzbins");
  std::vector<int> fill(std::size_t(g.nbins));
  std::vector<double> zlo(std::size_t(g.nbins)), zhi(std::size_t(g.nbins));
  mimxzbins_(nface, g.nbinx, g.nbiny, g.nbins, g.xy0, g.rdxy, 0.1, Vec1<int>(fill.data()), Vec1<double>(zlo.data()),
             Vec1<double>(zhi.data()), bface, lfmark, ctr);
  // 10. The filled bins kept.
  struct Bin {
    int b;
    double zmin, zmax;
  };
  std::vector<Bin> bins;
  bins.reserve(std::size_t(g.nbins));
  for (int b = 1; b <= g.nbins; ++b)
    if (fill[std::size_t(b - 1)] != 0) bins.push_back({b, zlo[std::size_t(b - 1)], zhi[std::size_t(b - 1)]});
  int nb = int(bins.size());
  kprint(" after removal of empty bins: nbin0,nbins= ", g.nbins, nb);
  if (nb == 0) {
    kprint(" in hrefbxssflow: no filled bins ==> error !");
    kprint(" ==> exited with error");
    return;
  }
  // Sized for the first, longest list. nb only shrinks later, so the same buffers serve all three
  // passes.
  std::vector<int> lbin(static_cast<std::size_t>(nb));
  std::vector<double> zmax(static_cast<std::size_t>(nb));
  // Captures nb and bins by reference, so each call lists their current state. It also refills
  // zmax, which is why zbmax_extent is called after it.
  auto write_bins = [&](int pass) {
    for (int i = 0; i < nb; ++i) {
      lbin[std::size_t(i)] = bins[std::size_t(i)].b;
      zmax[std::size_t(i)] = bins[std::size_t(i)].zmax;
    }
    return outrembinz_(nb, g.nbinx, pass, Vec1<const int>(lbin.data()), Vec1<const double>(zmax.data()), g.xy0,
                       g.rdxy);
  };
  if (!write_bins(1)) {
    ierr = 2;
    return;
  }
  zbmax_extent(zmax, nb);
  // 11. Highest bins first.
  kprint(" ordering bins in descending z values");
  // The shadow test relies on this order: a bin can lie only in the cone of an earlier, higher
  // one. The stable sort keeps bins of equal height in ascending bin number.
  std::stable_sort(bins.begin(), bins.end(), [](const Bin& a, const Bin& b) { return a.zmax > b.zmax; });
  kprint(" after ordering bins in descending z values");
  if (!write_bins(2)) {
    ierr = 2;
    return;
  }
  zbmax_extent(zmax, nb);
  // 12. Bins in the cone of a higher bin dropped.
  std::vector<double> bx(static_cast<std::size_t>(nb)), by(static_cast<std::size_t>(nb));
  // Centres are taken after the sort so that bx and by share their index with bins.
  for (int i = 0; i < nb; ++i)
    refbox_bin_centre(bins[std::size_t(i)].b, g.nbinx, g.xy0, g.rdxy, bx[std::size_t(i)], by[std::size_t(i)]);
  std::vector<char> gone(static_cast<std::size_t>(nb), 0);
  for (int i = 0; i + 1 < nb; ++i) {
    // A dropped bin need not be tested as a source: its cone lies within that of the bin which
    // dropped it.
    if (gone[std::size_t(i)]) continue;
    const double zi = bins[std::size_t(i)].zmax;
    for (int j = i + 1; j < nb; ++j) {
      if (gone[std::size_t(j)]) continue;
      const double h = alpha * std::max(0.0, zi - bins[std::size_t(j)].zmax);
      const double ddx = bx[std::size_t(j)] - bx[std::size_t(i)], ddy = by[std::size_t(j)] - by[std::size_t(i)];
      // With alpha = 0.5 and heights 10 and 4, h is 3, so a bin whose centre is 2 away is dropped
      // (9 > 4). Bins of equal height have h = 0 and never drop each other.
      if (h * h > ddx * ddx + ddy * ddy) gone[std::size_t(j)] = 1;
    }
  }
  const int nb0 = nb;
  int kept = 0;
  // Moves the survivors forward with their centres, keeping the descending order. The first bin is
  // never dropped, so bins[0] is still the highest.
  for (int i = 0; i < nb; ++i)
    if (!gone[std::size_t(i)]) {
      bins[std::size_t(kept)] = bins[std::size_t(i)];
      bx[std::size_t(kept)] = bx[std::size_t(i)];
      by[std::size_t(kept)] = by[std::size_t(i)];
      ++kept;
    }
  nb = kept;
  kprint(" after removing shadowed bins: nbin0,nbins= ", nb0, nb);
  if (!write_bins(3)) {
    ierr = 2;
    return;
  }
  zbmax_extent(zmax, nb);
  const double ztop = bins[0].zmax;
  kprint(" ibmax= ", bins[0].b);
  kprint(" zmax = ", ztop);
  // 13. Candidates: the points not above the body.
  for (int p = 1; p <= npoin; ++p) lpmark[p] = ctr(3, p) > ztop ? -1 : 0;
  int ncand = 0, nchunk = 0;
  icmpresp_(npoin, lpwrk1.data(), lpmark.data(), 1, 0, ncand, nchunk);
  if (ncand == 0) {
    kprint(" error in hrefbxssflow: no remaining points");
    kprint(" after initial filtering ==> exited with error");
    return;
  }
  // 14. Cone marking, the marked candidates dropped from the list as it goes.
  int hits = 0;
  for (int k = 0; k < nb && ncand > 0; ++k) {
    // The apex sits one bin width above the bin's highest z', so the cone already has radius alpha
    // * dbin there instead of starting as a point.
    const double xk = bx[std::size_t(k)], yk = by[std::size_t(k)], zk = bins[std::size_t(k)].zmax + dbin;
    for (int j = 1; j <= ncand; ++j) {
      const int p = lpwrk1[j];
      // A zero is the slot of a candidate marked since the list was last compressed.
      if (p == 0) continue;
      const double* t = ctr.col(p);
      const double h = alpha * std::max(0.0, zk - t[2]);
      const double ddx = t[0] - xk, ddy = t[1] - yk;
      if (h * h > ddx * ddx + ddy * ddy) {
        lpmark[p] = 1;
        lpwrk1[j] = 0;
        ++hits;
      }
    }
    // Compresses once about a fifth of the list has been marked, weighing the copy against
    // scanning dead slots: 100 candidates need 20 hits. Below five candidates the limit is 0 and
    // it runs after every bin.
    if (hits >= ncand / 5) {
      int nrem = 0;
      icmpresp_(ncand, lpwrk2.data(), lpwrk1.data(), -1, 0, nrem, nchunk);
      // lpwrk2 holds positions in lpwrk1, not point numbers. Copying in place works because the
      // positions ascend, so no entry is overwritten before it is read.
      for (int i = 1; i <= nrem; ++i) lpwrk1[i] = lpwrk1[lpwrk2[i]];
      kprint(" nrem0,nremp= ", ncand, nrem);
      ncand = nrem;
      hits = 0;
    }
  }
  // 15. Final marks.
  int nmarp = 0;
  for (int p = 1; p <= npoin; ++p) {
    // Turns the -1 of points above the body into 0, so that the sum here and the one in
    // outmarkpts_ count only marked points.
    lpmark[p] = std::max(lpmark[p], 0);
    nmarp += lpmark[p];
  }
  kprint(" in hrefbxssflow: npoin,nmarp= ", npoin, nmarp);
  // A failed listing sets ierr but does not return, so the elements are still cleared.
  if (!outmarkpts_(npoin, lpmark, ctr, mppinfo)) ierr = 2;
  // 16. Elements with a vertex outside the box cleared.
  for (int e = 1; e <= nelem; ++e) {
    const int* v = intmat.col(e);
    // An element whose first vertex is not positive is skipped; it would index lpmark out of
    // range.
    if (v[0] <= 0) continue;
    // A single vertex marked 0 is enough to clear the value. Elements with all four vertices
    // marked keep theirs.
    if (std::min({lpmark[v[0]], lpmark[v[1]], lpmark[v[2]], lpmark[v[3]]}) == 0) relem[e] = 0.0;
  }
}
