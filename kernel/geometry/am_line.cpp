#include "kernel/geometry/am_line.hpp"

#include <cmath>
#include <cstddef>
#include <new>
#include <vector>

#include "kernel/topo/am_lnum.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

namespace {

constexpr double kCornerCos = -0.8;

// The vertex of row g other than v.
inline int other_end(Cols<const int> ledge, int g, int v) { return ledge(1, g) == v ? ledge(2, g) : ledge(1, g); }

// Unit vector from v to w; false for a zero-length edge.
inline bool unit_from(Cols<const double> coord, int v, int w, double* u) {
  double n2 = 0.0;
  for (int c = 1; c <= 3; ++c) {
    u[c - 1] = coord(c, w) - coord(c, v);
    n2 += u[c - 1] * u[c - 1];
  }
  if (!(n2 > 0.0)) return false;
  const double r = 1.0 / std::sqrt(n2);
  for (int c = 0; c < 3; ++c) u[c] *= r;
  return true;
}

// Turns the positive link of e at its `end` (1 or 2) into a cut on both sides.
template <class Name>
void cut_link(Cols<int> ledge, int nedge, int e, int end, const Name& message) {
  const int j = ledge(2 + end, e);
  ledge(2 + end, e) = -j;
  if (j > nedge) {
    kprint(message);
    return;
  }
  if (ledge(3, j) == e)
    ledge(3, j) = -e;
  else if (ledge(4, j) == e)
    ledge(4, j) = -e;
  else
    kprint(message);
}

// One walk of the rule shared by every walker, from row k. visit(d) is called for each row; emit
// (position, vertex, row) for each vertex in order. Returns 0 at an open end (the count is the last
// position) and 1 back at k (the count is the number of distinct vertices).
template <class Visit, class Emit>
int walk_line(int nrow, Cols<const int> ledge, int k, int& count, const Visit& visit, const Emit& emit) {
  int prev, first;
  if (ledge(3, k) <= 0) {
    first = ledge(1, k);
    prev = ledge(3, k);
  } else {
    first = ledge(2, k);
    prev = ledge(4, k);
  }
  int i = 1;
  emit(1, first, k);
  int d = k;
  for (int steps = 0;; ++steps) {
    visit(d);
    int next, leave;
    if (prev == ledge(3, d)) {
      next = ledge(4, d);
      leave = ledge(2, d);
    } else {
      next = ledge(3, d);
      leave = ledge(1, d);
    }
    prev = d;
    // A walk longer than the table, or a link outside it, ends like a line end.
    if (next <= 0 || next > nrow || steps >= nrow) {
      ++i;
      emit(i, leave, d);
      count = i;
      return 0;
    }
    if (next == k) {
      count = i;
      return 1;
    }
    ++i;
    emit(i, leave, d);
    d = next;
  }
}

void line_capacity_error(int mlinp) {
  kprint("  ## ERROR: AM_GETLINE2: MLINP TOO SMALL ", mlinp);
  kprint("  INCOMPLETE LINE RETRIEVAL ");
}

// Largest number of coordinates per spline node.
constexpr int kMaxDim = 8;

}  // namespace

// ---- corners and cuts ---------------------------------------------------------------------------

void am_addcorner_(int npoib, int nedge, Cols<const double> coord, Vec1<const int> lpoib, Cols<int> bconi,
                   Cols<const int> ledge, Vec1<int> straight, int& ncor) {
  ncor = 0;
  for (int ib = 1; ib <= npoib; ++ib) straight[ib] = 0;
  int nreport = 0;
  for (int e = 1; e <= nedge; ++e) {
    for (int end = 1; end <= 2; ++end) {
      const int v = ledge(end, e);
      const int g = ledge(2 + end, e);
      if (v < 1) {
        kprint("  ## ERROR: INTERNAL INVALID POint IN EDGE ", v, " iedge ", e, " nedge ", nedge);
        vardoa_internalexit_();
      }
      const int ib = lpoib[v];
      if (ib < 1 || ib > npoib) {
        kprint("  ## ERROR: AM_ADDCORNER: POINT ", v);
        vardoa_internalexit_();
      }
      if (g < 1) {
        bconi(4, ib) = 0;
        continue;
      }
      if (g < e || g > nedge || bconi(4, ib) <= 0) continue;
      double u[3], w[3];
      const bool ok_u = unit_from(coord, v, other_end(ledge, e, v), u);
      const bool ok_w = unit_from(coord, v, other_end(ledge, g, v), w);
      if (!ok_u || !ok_w) {
        // A zero-length edge at a line point: the point is made a corner, so that no walk or fit
        // runs through the degenerate edge.
        ++nreport;
        if (nreport <= 10) {
          kprint("  ## ERROR: AM_ADDCORNER: INVALID EDGE ");
          kprint(" edge ", ledge(1, e), ledge(2, e), ledge(3, e), ledge(4, e));
          kprint(" edge ", ledge(1, g), ledge(2, g), ledge(3, g), ledge(4, g));
        }
        if (nreport == 10) kprint("  ## ERROR: AM_ADDCORNER: NO MORE ERROR PRINTED");
        bconi(4, ib) = 0;
        ++ncor;
        continue;
      }
      const double c = u[0] * w[0] + u[1] * w[1] + u[2] * w[2];
      if (c > kCornerCos) {
        bconi(4, ib) = 0;
        ++ncor;
      }
      if (std::fabs(1.0 + c) <= 1e-6) straight[ib] = 1;
    }
  }
}

void am_splitlin_(int nedge, Vec1<const int> lpoib, Cols<const int> bconi, Cols<int> ledge) {
  for (int e = 1; e <= nedge; ++e) {
    for (int end = 1; end <= 2; ++end) {
      const int v = ledge(end, e);
      if (v < 1 || lpoib[v] < 1) continue;
      if (bconi(4, lpoib[v]) >= 1 || ledge(2 + end, e) <= 0) continue;
      cut_link(ledge, nedge, e, end, "  ** internal : am_splitlin :  invalid line topology ");
    }
  }
}

void am_splitlinsmoo_(int nedge, Cols<const double> coord, Vec1<const int> lpoib, Cols<const int> bconi,
                      Cols<int> ledge, int& ncut) {
  ncut = 0;
  for (int e = 1; e <= nedge; ++e) {
    for (int end = 1; end <= 2; ++end) {
      const int v = ledge(end, e);
      const int j = ledge(2 + end, e);
      if (v < 1 || lpoib[v] < 1 || bconi(4, lpoib[v]) <= 0 || j <= 0 || j > nedge) continue;
      double u[3], w[3];
      if (!unit_from(coord, v, other_end(ledge, j, v), u) || !unit_from(coord, v, other_end(ledge, e, v), w)) continue;
      if (u[0] * w[0] + u[1] * w[1] + u[2] * w[2] > kCornerCos) {
        ++ncut;
        cut_link(ledge, nedge, e, end, "  ** internal : am_splitlinsmoo :  invalid line topology ");
      }
    }
  }
}

// ---- walkers ------------------------------------------------------------------------------------

void am_getline2_(int nrow, Cols<const int> ledge, int stamp, Vec1<int> marks, int k, int mlinp, int& nlinp,
                  Vec1<int> linp, Vec1<int> prow, int& iclos) {
  iclos = 0;
  nlinp = 0;
  if (k < 1 || k > nrow) return;
  int count = 0;
  auto emit = [&](int i, int v, int d) {
    if (i <= mlinp) {
      linp[i] = v;
      if (v >= 1) prow[v] = d;
    } else {
      line_capacity_error(mlinp);
    }
  };
  iclos = walk_line(nrow, ledge, k, count, [&](int d) { marks[d] = stamp; }, emit);
  if (iclos == 1) {
    ++count;
    if (count <= mlinp && mlinp >= 1)
      linp[count] = linp[1];
    else
      line_capacity_error(mlinp);
  }
  nlinp = count;
}

void am_getline_(int nrow, Cols<const int> ledge, int stamp, Vec1<int> marks, int k, int mlinp, int& nlinp,
                 Vec1<int> linp, int& iclos) {
  nlinp = 0;
  iclos = 0;
  if (k < 1 || k > nrow) return;
  auto emit = [&](int i, int v, int) {
    if (i <= mlinp) linp[i] = v;
  };
  iclos = walk_line(nrow, ledge, k, nlinp, [&](int d) { marks[d] = stamp; }, emit);
}

void am_getlinenm_(int nrow, Cols<const int> ledge, int k, int mlinp, int& nlinp, Vec1<int> linp, int& iclos) {
  nlinp = 0;
  iclos = 0;
  if (k < 1 || k > nrow) return;
  auto emit = [&](int i, int v, int) {
    if (i <= mlinp) linp[i] = v;
  };
  iclos = walk_line(nrow, ledge, k, nlinp, [](int) {}, emit);
}

void am_markline_(SurfMesh& m, int nrow, Cols<const int> ledge, int mark, Vec1<int> marks, int k, int& iclos,
                  int ref) {
  iclos = 0;
  if (k < 1 || k > nrow) return;
  int count = 0;
  auto visit = [&](int d) {
    marks[d] = mark;
    const int a = ledge(1, d), b = ledge(2, d);
    int found = 0;
    glosetrefefr_(&m, a < b ? a : b, a < b ? b : a, found, ref);
  };
  iclos = walk_line(nrow, ledge, k, count, visit, [](int, int, int) {});
}

void lookedge_(Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu, int n, Vec1<const int> list,
               Vec1<const int> skip, int iavoid, int a, int b, int& i1, int& i2, int& tri, int& ierr) {
  int l1 = 0, l2 = 0;
  for (int i = 1; i <= n; ++i) {
    const int e = list[i];
    if (e < 1) continue;
    for (int j = 1; j <= 3; ++j) {
      if (j == skip[i]) continue;
      const int h = fsufa(j, e);
      l1 = bface(kTriEdge[j - 1][0], e);
      l2 = bface(kTriEdge[j - 1][1], e);
      if (h < 1) continue;  // no single neighbour: no surface across this edge
      const int w = lfasu[h], r = lfasu[e];
      if (!((w == a && r == b) || (w == b && r == a))) continue;
      if (l1 == iavoid || l2 == iavoid) continue;
      i1 = l1;
      i2 = l2;
      tri = e;
      return;
    }
  }
  kprint(" error ");
  ierr = 1;
  tri = 0;
  i1 = l1;
  i2 = l2;
}

void updatefbase_(int nelold, int nelnew, int nfaold, int nfanew, Vec1<int> base, Vec1<int> fbase,
                  Cols<const int> intmat, Cols<const int> bface) {
  for (int e = nelold + 1; e <= nelnew; ++e) {
    if (intmat(1, e) <= 0) continue;
    for (int i = 1; i <= 4; ++i) base[intmat(i, e)] = e;
  }
  for (int f = nfaold + 1; f <= nfanew; ++f) {
    if (bface(1, f) <= 0) continue;
    for (int i = 1; i <= 3; ++i) fbase[bface(i, f)] = f;
  }
}

// ---- cubic spline -------------------------------------------------------------------------------

void csplin_(int ndim, int ld, int n, double* data) {
  if (n < 1) return;
  if (ndim < 1 || ndim > kMaxDim || ld < 1 + 4 * ndim) {
    kprint("  ## ERROR: CSPLIN: INVALID DIMENSION ", ndim, " LD ", ld);
    vardoa_internalexit_();
  }
  Cols<double> s(data, ld);
  const int in0 = ld - ndim;  // entry in0 + k holds coordinate k on input
  // With one coordinate the right-hand sides share the input entry: keep a copy of the nodes.
  std::vector<double> copy;
  if (ndim == 1) {
    try {
      copy.resize(std::size_t(n));
    } catch (const std::bad_alloc&) {
      kprint("  ## ERROR: CSPLIN: CANNOT ALLOCATE WORK ARRAY ", n);
      vardoa_memoryexit_();
    }
    for (int i = 1; i <= n; ++i) copy[std::size_t(i - 1)] = s(in0 + 1, i);
  }
  auto P = [&](int k, int i) { return ndim == 1 ? copy[std::size_t(i - 1)] : s(in0 + k, i); };
  constexpr double tiny = 1e-12;
  auto guard = [](double h) { return h > tiny ? h : tiny; };

  s(1, 1) = 0.0;
  for (int i = 2; i <= n; ++i) {
    double d2 = 0.0;
    for (int k = 1; k <= ndim; ++k) {
      const double d = P(k, i) - P(k, i - 1);
      d2 += d * d;
    }
    s(1, i) = s(1, i - 1) + std::sqrt(d2);
  }
  // Second derivatives M: tridiagonal rows of the interior nodes, eliminated forward (entry 2 the
  // sub-diagonal, 3 the pivot, 4 the super-diagonal, 5.. the right-hand sides, then M).
  for (int i = 2; i <= n - 1; ++i) {
    const double h0 = s(1, i) - s(1, i - 1), h1 = s(1, i + 1) - s(1, i);
    double b = 2.0 * (h0 + h1);
    double w = 0.0;
    if (i > 2) {
      const double piv = s(3, i - 1);
      w = std::fabs(piv) > tiny ? h0 / piv : 0.0;
      b -= w * s(4, i - 1);
    }
    double r[kMaxDim];
    for (int k = 1; k <= ndim; ++k) {
      r[k - 1] = 6.0 * (P(k, i + 1) - P(k, i)) / guard(h1) - 6.0 * (P(k, i) - P(k, i - 1)) / guard(h0);
      if (i > 2) r[k - 1] -= w * s(4 + k, i - 1);
    }
    s(2, i) = h0;
    s(3, i) = b;
    s(4, i) = h1;
    for (int k = 1; k <= ndim; ++k) s(4 + k, i) = r[k - 1];
  }
  for (int k = 1; k <= ndim; ++k) {
    if (n >= 2) s(4 + k, n) = 0.0;
  }
  for (int i = n - 1; i >= 2; --i) {
    const double piv = s(3, i);
    for (int k = 1; k <= ndim; ++k) {
      const double mn = (i + 1 == n) ? 0.0 : s(4 + k, i + 1);
      s(4 + k, i) = std::fabs(piv) > tiny ? (s(4 + k, i) - s(4, i) * mn) / piv : 0.0;
    }
  }
  // Segment coefficients, column by column: column i is read whole before it is written, and
  // column i + 1 is still untouched.
  const double sixth = double(1.0f / 6.0f);
  for (int i = 1; i <= n - 1; ++i) {
    double pi[kMaxDim], pn[kMaxDim], mi[kMaxDim], mn[kMaxDim];
    for (int k = 1; k <= ndim; ++k) {
      pi[k - 1] = P(k, i);
      pn[k - 1] = P(k, i + 1);
      mi[k - 1] = i == 1 ? 0.0 : s(4 + k, i);
      mn[k - 1] = i + 1 == n ? 0.0 : s(4 + k, i + 1);
    }
    const double h = s(1, i + 1) - s(1, i);
    const double hinv = 1.0 / guard(h);
    for (int k = 1; k <= ndim; ++k) {
      const double c0 = pi[k - 1];
      const double c1 = (pn[k - 1] - pi[k - 1]) * hinv - (mn[k - 1] + 2.0 * mi[k - 1]) * h * sixth;
      const double c2 = mi[k - 1] / 2.0;
      const double c3 = (mn[k - 1] - mi[k - 1]) * sixth * hinv;
      s(4 * k - 2, i) = c3;
      s(4 * k - 1, i) = c2;
      s(4 * k, i) = c1;
      s(4 * k + 1, i) = c0;
    }
  }
  double pl[kMaxDim];
  for (int k = 1; k <= ndim; ++k) pl[k - 1] = P(k, n);
  for (int k = 1; k <= ndim; ++k) {
    s(4 * k - 2, n) = 0.0;
    s(4 * k - 1, n) = 0.0;
    s(4 * k, n) = 0.0;
    s(4 * k + 1, n) = pl[k - 1];
  }
}

namespace {

// Point, first and second derivatives of the cubic of segment i at parameter t.
void eval_segment(Cols<const double> s, int i, double t, double* x, double* d1, double* d2) {
  const double a = t - s(1, i);
  for (int k = 1; k <= 3; ++k) {
    const double c3 = s(4 * k - 2, i), c2 = s(4 * k - 1, i), c1 = s(4 * k, i), c0 = s(4 * k + 1, i);
    x[k - 1] = ((c3 * a + c2) * a + c1) * a + c0;
    if (d1 != nullptr) d1[k - 1] = (3.0 * c3 * a + 2.0 * c2) * a + c1;
    if (d2 != nullptr) d2[k - 1] = 6.0 * c3 * a + 2.0 * c2;
  }
}

double radius(const double* d1, const double* d2, double straight) {
  const double c[3] = {d1[1] * d2[2] - d1[2] * d2[1], d1[2] * d2[0] - d1[0] * d2[2], d1[0] * d2[1] - d1[1] * d2[0]};
  const double nc = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
  if (nc <= 1e-12) return straight;
  const double n1 = std::sqrt(d1[0] * d1[0] + d1[1] * d1[1] + d1[2] * d1[2]);
  return n1 * n1 * n1 / nc;
}

void bad_interval(double t, double ta, double tb) {
  kprint("  ## ERROR: INVALID INTERVAL FOR PARAMETER ", t);
  kprint("  INTERVAL FOUND ", ta, tb);
  vardoa_internalexit_();
}

}  // namespace

void cvpcubic_(int, int ld, int n, const double* data, double* rad) {
  if (n < 1) return;
  Cols<const double> s(data, ld);
  if (n == 1) {
    rad[0] = 1e13;
    return;
  }
  double x[3], d1[3], d2[3];
  eval_segment(s, 1, 0.5 * (s(1, 1) + s(1, 2)), x, d1, d2);
  rad[0] = radius(d1, d2, 1e13);
  for (int i = 2; i <= n - 1; ++i) {
    eval_segment(s, i, s(1, i), x, d1, d2);
    rad[i - 1] = radius(d1, d2, 1e13);
  }
  eval_segment(s, n - 1, 0.5 * (s(1, n - 1) + s(1, n)), x, d1, d2);
  rad[n - 1] = radius(d1, d2, 1e13);
}

void cotpara_(int, int ld, int n, const double* data, double* x, double t) {
  if (n < 1) return;
  Cols<const double> s(data, ld);
  if (t > s(1, n)) {
    kprint("  ## ERROR: INVALID INPUT PARMETER ", t);
    kprint("  tpara > tparamax ", s(1, n));
    vardoa_internalexit_();
  }
  if (n == 1) {
    if (t < s(1, 1)) bad_interval(t, s(1, 1), s(1, 1));
    for (int k = 1; k <= 3; ++k) x[k - 1] = s(4 * k + 1, 1);
    return;
  }
  int a;
  if (t >= s(1, n - 1)) {
    a = n - 1;
  } else {
    // Bisection; a parameter below t_1 finds no segment and is reported as such.
    int lo = 1, hi = n, m = (n + 1) / 2;
    a = 0;
    for (int it = 0; it < 200; ++it) {
      if (s(1, m) <= t && t <= s(1, m + 1)) {
        a = m;
        break;
      }
      if (t > s(1, m + 1)) {
        lo = m;
        m = (m + hi) / 2;
      } else {
        hi = m;
        m = (m + lo) / 2;
      }
      if (m >= n) m = n - 1;
    }
    if (a == 0) a = m;
  }
  if (s(1, a) > t || t > s(1, a + 1)) bad_interval(t, s(1, a), s(1, a + 1));
  eval_segment(s, a, t, x, nullptr, nullptr);
}

void cvtpara_(int, int ld, int n, const double* data, double* x, double& r, double t) {
  if (n < 1) return;
  Cols<const double> s(data, ld);
  if (n == 1) {
    for (int k = 1; k <= 3; ++k) x[k - 1] = s(4 * k + 1, 1);
    r = -1.0;
    return;
  }
  int a = n - 1;
  for (int i = 2; i <= n; ++i) {
    if (s(1, i) >= t) {
      a = i - 1;
      break;
    }
  }
  double d1[3], d2[3];
  eval_segment(s, a, t, x, d1, d2);
  r = radius(d1, d2, -1.0);
}

void am_linem_() {
  kprint("  module am_line skipped ");
  kprint("  am_line: end of module ");
  kprint();
}

void csplerr_() {}
