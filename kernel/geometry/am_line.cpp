/*
 * Prepares feature lines and fits curves to them. In a row of ledge, entries 1 and 2 are vertices
 * and entries 3 and 4 the rows that follow at those ends; a link that is not positive ends the
 * line. am_addcorner_ marks corners, am_splitlin_ cuts the links there, and the walkers then list
 * or mark lines by following links through walk_line. The fits turn points held in the last
 * entries of each column into coefficients in place, with the curve parameter in entry 1, so a fit
 * must run before cotpara_, cvtpara_ or the closest-point searches read the array.
 */
#include "kernel/geometry/am_line.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <vector>

#include "kernel/topo/am_lnum.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

namespace {

// Both edge directions point away from the shared vertex, so a straight line gives -1, and -0.8 is
// an angle of about 143 degrees.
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
  // The negative value still names the old neighbour: if row 5 links to 8 and row 8 back to 5, the
  // links become -8 and -5. A link beyond the table is cut on this side only.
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
  // Starts at the open end if entry 3 is one, otherwise begins at vertex 2 and leaves through end
  // 1. A walk started in the middle of an open line therefore covers only the rows on one side.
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
    // The link that leads back tells through which end row d was entered, so rows may store their
    // vertices in either direction.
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
    // The vertex reached here was emitted first, so it is not emitted again: three rows give 3
    // vertices when closed and 4 when open.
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
      // Each joint is examined once, from the lower of its two rows, and points already set to 0
      // are passed over.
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
      // A right angle has cosine 0 and becomes a corner; a bend of 10 degrees has -0.985 and stays
      // a line point.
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
      // cut_link negates both sides of a joint, so when the neighbouring row is reached its link
      // is already negative and is skipped.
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
      // Unlike am_splitlin_, this works at points not marked as corners and decides by the angle
      // alone; bconi is left as it is.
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
    // Vertices past mlinp are reported and dropped while the count goes on, so nlinp can exceed
    // mlinp and shows the size needed.
    if (i <= mlinp) {
      linp[i] = v;
      if (v >= 1) prow[v] = d;
    } else {
      line_capacity_error(mlinp);
    }
  };
  iclos = walk_line(nrow, ledge, k, count, [&](int d) { marks[d] = stamp; }, emit);
  // The first vertex is repeated at the end, so a closed line of three rows gives nlinp 4 here and
  // 3 from am_getline_.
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
    // Excess vertices are dropped without a message; a caller has to compare nlinp with mlinp.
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
  // No row is marked, so a caller can look at a line without using it up.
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

void zub_setrefline_(SurfMesh& m, int nbv, int, int medge, int& nedge, Cols<const int> bconi,
                     Vec1<const int> lpoib, Cols<int> ledge, Vec1<int> marks, Vec1<int> refs, Vec1<int> types,
                     int& ierr) {
  kprint("  --- GENERATION OF REFERENCES OF LINES FROM EDGES  ");
  nedge = 0;
  ierr = 0;
  glogetdlines_(&m, nbv, medge, nedge, ledge.data(), refs.data(), types.data(), ierr);
  if (ierr != 0) {
    // The rows were listed without their links: nothing can be chained from them.
    kprint("  ## ERROR: ZUB_SETREFLINE: MORE LINE EDGES THAN THE CAPACITY ", medge);
    ierr = 2;
    return;
  }
  // Links are cut first so that each stretch between corners gets its own reference.
  am_splitlin_(nedge, lpoib, bconi, ledge);
  for (int i = 1; i <= nedge; ++i) marks[i] = 0;
  const Cols<const int> rows = ledge;
  int c = 1, iclos = 0;
  for (int i = 1; i <= nedge; ++i) {
    // Open lines are numbered first, from rows at their ends. Rows still unmarked afterwards
    // belong to closed lines, which can be started anywhere.
    if (marks[i] != 0 || (rows(3, i) > 0 && rows(4, i) > 0)) continue;
    am_markline_(m, nedge, rows, 1, marks, i, iclos, c);
    ++c;
  }
  for (int i = 1; i <= nedge; ++i) {
    if (marks[i] != 0) continue;
    am_markline_(m, nedge, rows, 1, marks, i, iclos, c);
    ++c;
  }
  kprint(c - 1, " LINES CREATED ");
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
      // The edge qualifies in either order: its two triangles must carry the surface numbers a and
      // b.
      if (!((w == a && r == b) || (w == b && r == a))) continue;
      if (l1 == iavoid || l2 == iavoid) continue;
      i1 = l1;
      i2 = l2;
      tri = e;
      return;
    }
  }
  // Without a match, i1 and i2 still hold the last edge looked at; tri = 0 and ierr = 1 tell the
  // caller not to use them. On success ierr is left as it came.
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
    // Later elements overwrite earlier ones, so a vertex ends with the highest new element that
    // uses it and keeps its old entry if none does.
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
  // With three coordinates and ld = 13, points arrive in entries 11 to 13, and coordinate k ends
  // with four coefficients in 4k - 2 to 4k + 1, highest power first: 2 to 5, 6 to 9 and 10 to 13.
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

  // The parameter is the accumulated chord length: (0, 0, 0) followed by (3, 4, 0) gives 0 and 5.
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
    // The second derivative at the first node is 0, so row 2 has nothing to eliminate. A pivot
    // near zero, as with repeated points, gives w = 0 and no division.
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
  // Runs backwards because each row needs the value after it. Nodes 0, 1, 0 of a single coordinate
  // have pivot 4 and right-hand side -12, so the middle value is -3; the first segment then gets
  // about c3 = -0.5, c2 = 0 and c1 = 1.5.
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
  // The last point is read before its column is cleared, because with ld = 1 + 4 ndim the input
  // entries are among those written. No segment starts here, so the other three coefficients are
  // 0.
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
  // The cubic is written in the distance from the start of its segment. Three coordinates are
  // read, so ld must be at least 13.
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
  // A cross product near zero means no bend; the caller picks the value that stands for it: 1e13
  // in cvpcubic_, -1 in cvtpara_.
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
  // The ends are measured at the middle of the first and last segments, because csplin_ sets the
  // second derivative to 0 at the end nodes, where the line would look straight. With n = 2 both
  // values come from the one segment.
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
      // With nodes at 0, 1, 2, 3, 4 and t = 0.5, m goes 3, 2, 1 and segment 1 is found; the last
      // segment was handled above.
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
  // No range check here: a parameter outside the nodes is evaluated on the cubic of the first or
  // last segment, and one on an interior node uses the segment that ends there.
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

// ---- other fits of a line -----------------------------------------------------------------------

namespace {

constexpr double kLfFloor = 1e-12;  // floor of the lengths the fits divide by

// The point of column j (its last n rows) into p (3 doubles, missing components 0).
void lf_point(Cols<const double> c, int ld, int n, int j, double* p) {
  p[0] = p[1] = p[2] = 0.0;
  for (int k = 0; k < n; ++k) p[k] = c(ld - n + 1 + k, j);
}

double lf_dist(const double* a, const double* b) {
  const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// Column j: row 1 = s, per component (a3, a2, a1, a0), the rest of rows 2..ld 0.
void lf_column(Cols<double> c, int ld, int n, int j, double s, const double* a3, const double* a2, const double* a1,
               const double* a0) {
  // This clears the entries the points arrived in as well, so the fits read their points
  // beforehand. A null coefficient pointer means zeros.
  for (int r = 2; r <= ld; ++r) c(r, j) = 0.0;
  c(1, j) = s;
  for (int k = 1; k <= n; ++k) {
    c(4 * k - 2, j) = a3 ? a3[k - 1] : 0.0;
    c(4 * k - 1, j) = a2 ? a2[k - 1] : 0.0;
    c(4 * k, j) = a1 ? a1[k - 1] : 0.0;
    c(4 * k + 1, j) = a0 ? a0[k - 1] : 0.0;
  }
}

// The a0 rows (control points of the Bezier form) of column j.
void lf_control(Cols<const double> c, int ld, int j, double* q) {
  for (int k = 1; k <= 3; ++k) q[k - 1] = 4 * k + 1 <= ld ? c(4 * k + 1, j) : 0.0;
}

// The local search of the closest-point routines: d(s) the distance at s, smax the end, h the
// first step; thresholds tol (distance) and hmin (step), at most maxit rounds. cap: trial points
// capped at smax.
template <class D>
double lf_search(D d, double s, double h, double smax, double tol, double hmin, int maxit, bool cap) {
  for (int it = 0; it < maxit; ++it) {
    const double d0 = d(s);
    if (d0 < tol) break;
    // cotpara_ refuses a parameter beyond the last node, so the spline searches need the cap;
    // bsplinep_ can be evaluated past 1.
    const double st = cap ? std::min(s + h, smax) : s + h;
    // Walks downhill with a shrinking step: from s = 2 with h = 1 it goes to 2.5 if the point
    // ahead is nearer, otherwise h becomes 0.5 and s 1.5. It settles near a local minimum, so the
    // start matters.
    if (!(d(st) < d0)) {
      h *= 0.5;
      if (h < hmin) break;
      s = std::max(0.0, s - h);
    } else {
      s += 0.5 * h;
      if (s > smax) {
        s = smax;
        h *= 0.5;
      }
    }
  }
  return s;
}

// The distance from p to the spline point at t.
struct LfSplineDist {
  int ld, np;
  const double* cspl;
  const double* p;
  double operator()(double t) const {
    double x[3];
    cotpara_(0, ld, np, cspl, x, t);
    return lf_dist(x, p);
  }
};

}  // namespace

void strlin_(int n, int ld, int, double* cspl) {
  const Cols<double> c(cspl, ld);
  double p1[3], p2[3];
  lf_point(c, ld, n, 1, p1);
  lf_point(c, ld, n, 2, p2);
  // From (0, 0, 0) to (3, 4, 0), L is 5 and the slope (0.6, 0.8, 0). Two equal points give slope 0
  // thanks to the floor.
  const double L = lf_dist(p1, p2), e = 1.0 / std::max(kLfFloor, L);
  const double a1[3] = {(p2[0] - p1[0]) * e, (p2[1] - p1[1]) * e, (p2[2] - p1[2]) * e};
  lf_column(c, ld, n, 1, 0.0, nullptr, nullptr, a1, p1);
  lf_column(c, ld, n, 2, L, nullptr, nullptr, nullptr, nullptr);
}

void parabo_(int n, int ld, int, double* cspl) {
  const Cols<double> c(cspl, ld);
  double p1[3], p2[3], p3[3];
  lf_point(c, ld, n, 1, p1);
  lf_point(c, ld, n, 2, p2);
  lf_point(c, ld, n, 3, p3);
  const double L = lf_dist(p1, p3), e = 1.0 / std::max(kLfFloor, L);
  double a1[3], a2[3];
  // Coefficients of the parabola that passes p1, p2 and p3 at 0, L/2 and L, where L is the chord
  // from p1 to p3.
  for (int k = 0; k < 3; ++k) {
    a1[k] = (4.0 * p2[k] - 3.0 * p1[k] - p3[k]) * e;
    a2[k] = (2.0 * p1[k] - 4.0 * p2[k] + 2.0 * p3[k]) * e * e;
  }
  double S = 0.0, prev[3] = {p1[0], p1[1], p1[2]};
  for (int k = 1; k <= 9; ++k) {
    const double s = k * L / 9.0;
    double x[3];
    for (int q = 0; q < 3; ++q) x[q] = (a2[q] * s + a1[q]) * s + p1[q];
    S += lf_dist(prev, x);
    for (int q = 0; q < 3; ++q) prev[q] = x[q];
  }
  // Rescales the parameter from [0, L] to [0, S], S being the length measured along nine chords:
  // with S twice L, r = 0.5 halves a1 and quarters a2, and the curve keeps its shape.
  const double r = L / std::max(kLfFloor, S);
  for (int k = 0; k < 3; ++k) a2[k] *= r * r, a1[k] *= r;
  lf_column(c, ld, n, 1, 0.0, nullptr, a2, a1, p1);
  lf_column(c, ld, n, 2, S, nullptr, nullptr, nullptr, nullptr);
  // Three points become one segment between columns 1 and 2; the third column is left empty.
  lf_column(c, ld, n, 3, 0.0, nullptr, nullptr, nullptr, nullptr);
}

void psplin_(int n, int ld, int np, double* cspl) {
  if (np < 1) return;
  const Cols<double> c(cspl, ld);
  // The points first: the fit overwrites the rows they are read from.
  std::vector<double> pts(3 * std::size_t(np));
  for (int j = 1; j <= np; ++j) lf_point(c, ld, n, j, pts.data() + 3 * std::size_t(j - 1));
  double s = 0.0;
  for (int j = 1; j < np; ++j) {
    const double* p = pts.data() + 3 * std::size_t(j - 1);
    const double* q = p + 3;
    const double l = lf_dist(p, q), e = 1.0 / std::max(kLfFloor, l);
    const double a1[3] = {(q[0] - p[0]) * e, (q[1] - p[1]) * e, (q[2] - p[2]) * e};
    lf_column(c, ld, n, j, s, nullptr, nullptr, a1, p);
    s += l;
  }
  lf_column(c, ld, n, np, s, nullptr, nullptr, nullptr, pts.data() + 3 * std::size_t(np - 1));
}

void bsplin_(int n, int ld, int np, double* cspl) {
  // psplin_ supplies the lengths in row 1 and the points in the a0 rows. Row 2 then takes
  // binomials, 1, 3, 3, 1 for np = 4, so the result belongs to bsplinep_ and not to cotpara_.
  psplin_(n, ld, np, cspl);
  const Cols<double> c(cspl, ld);
  double b = 1.0;  // binom(np - 1, j - 1)
  for (int j = 1; j <= np; ++j) {
    c(2, j) = b;
    c(3, j) = 0.0;
    b = b * double(np - j) / double(j);
  }
}

void bsplinep_(int, int ld, int np, double* cspl, double t, double* x) {
  x[0] = x[1] = x[2] = 0.0;
  if (np < 1) return;
  const Cols<double> c(cspl, ld);
  for (int j = 1; j <= np; ++j) {
    double q[3];
    lf_control(c, ld, j, q);
    // pow(0, 0) is 1, so t = 0 and t = 1 return the first and the last control point without a
    // special case.
    const double w = c(2, j) * std::pow(t, double(j - 1)) * std::pow(1.0 - t, double(np - j));
    for (int k = 0; k < 3; ++k) x[k] += w * q[k];
    // Evaluation writes into rows 3 and 4, so cspl cannot be const and concurrent calls on one
    // array would race.
    c(3, j) = 0.0;
    c(4, j) = 0.0;
  }
}

void bs2cspline_(int, int ld, int mstol, int np, int& count, double* cspl, double* out, int& ierr) {
  const Cols<double> c(cspl, ld);
  ierr = 0;
  double len = 0.0;
  // On entry count limits the columns whose lengths are filled in; on exit it is the number of
  // points written.
  const int nc = std::min(count, np);
  for (int i = 1; i <= nc; ++i) {
    if (i > 1) {
      double a[3], b[3];
      lf_control(c, ld, i - 1, a);
      lf_control(c, ld, i, b);
      len += lf_dist(a, b);
    }
    c(1, i) = len;
  }
  const double Lc = c(1, std::max(np, 1));
  if (np < 2 || !(Lc > 0.0)) {
    kprint("  ## ERROR: BS2CSPLINE: THE CONTROL POLYGON HAS NO LENGTH ", np, Lc);
    ierr = 1;
    return;
  }
  // np = 4 gives 9 points: the two end control points, a sample 5 percent into the first leg and
  // one 5 percent before the end of the last, and between them samples for 2 inner corners and 3
  // leg midpoints.
  const int nout = 2 * np + 1;
  if (mstol < nout) {
    kprint(" error in bs2cspline:");
    kprint(" please increase mstol, needed: ", nout);
    kprint(" ==> stopped");
    vardoa_internalexit_();
  }
  count = nout;
  const Cols<double> o(out, ld);
  for (std::size_t i = 0, m = std::size_t(ld) * std::size_t(nout); i < m; ++i) out[i] = 0.0;
  auto put = [&](int col, const double* x) {
    for (int k = 0; k < 3; ++k) o(ld - 2 + k, col) = x[k];
  };
  auto sample = [&](int col, double t) {
    double x[3];
    bsplinep_(0, ld, np, cspl, t, x);
    put(col, x);
  };
  double q[3];
  lf_control(c, ld, 1, q);
  put(1, q);
  sample(2, 0.05 * c(1, 2) / Lc);
  sample(3, c(1, 2) / (2.0 * Lc));
  for (int i = 2; i <= np - 1; ++i) {
    sample(2 * i, c(1, i) / Lc);
    sample(2 * i + 1, (c(1, i) + c(1, i + 1)) / (2.0 * Lc));
  }
  sample(2 * np, (0.05 * c(1, np - 1) + 0.95 * c(1, np)) / Lc);
  lf_control(c, ld, np, q);
  put(nout, q);
  kprint(" exiting bs2cspline: mstol,npol0,npoli= ", mstol, np, nout);
}

void linseg_(int n, int ld, int, int nseg, int, const int* desc, const int* start, const double* coord,
             double* cspl) {
  const Cols<double> c(cspl, ld);
  const Cols<const double> x(coord, n);
  for (int s = 1; s <= nseg; ++s) {
    // Columns of cspl follow positions in desc: a segment at position 1 with m = 4 has its type
    // and count in entries 1 and 2, and its vertices in entries 3 to 6 land in columns 3 to 6.
    const int pos = s == 1 ? 1 : start[s - 2];
    const int type = desc[pos - 1], m = desc[pos];
    if (type == 6) continue;
    const int first = pos + 2;  // column of the first vertex
    for (int j = 0; j < m; ++j) {
      const int v = desc[first - 1 + j];
      for (int k = 1; k <= n; ++k) c(ld - n + k, first + j) = x(k, v);
    }
    double* seg = c.col(first);
    switch (type) {
      case 1: strlin_(n, ld, 0, seg); break;
      case 2: parabo_(n, ld, 0, seg); break;
      case 3: csplin_(n, ld, m, seg); break;
      case 4:
      case 5: psplin_(n, ld, m, seg); break;
      case 8: bsplin_(n, ld, m, seg); break;
      default: break;
    }
  }
}

void fitpara_(int, int ld, int np, const double* cspl, const double* p, double& s) {
  const Cols<const double> c(cspl, ld);
  s = 0.0;
  if (np < 2) return;
  const LfSplineDist d{ld, np, cspl, p};
  double best = 1e10, hlong = 0.0;
  int piece = 1;
  for (int i = 1; i < np; ++i) {
    const double a = c(1, i), b = c(1, i + 1);
    hlong = std::max(hlong, b - a);
    // Ten samples per segment pick the segment; the search then starts from its first node, not
    // from the best sample.
    for (int k = 0; k < 10; ++k) {
      const double dk = d(a + k * (b - a) / 10.0);
      if (dk < best) best = dk, piece = i;
    }
  }
  const double smax = c(1, np);
  s = lf_search(d, c(1, std::max(piece, 1)), 0.5 * hlong, smax, 1e-5 * smax, 1e-6 * smax, 1000, true);
}

void fitpara2_(int, int ld, int np, const double* cspl, const double* p, double& s) {
  const Cols<const double> c(cspl, ld);
  if (np < 2) return;
  const LfSplineDist d{ld, np, cspl, p};
  const double smax = c(1, np);
  // Starts from the caller's s, which has to lie within the nodes, and skips the scan, so the
  // result depends on how good that first value is.
  s = lf_search(d, s, (smax - c(1, 1)) / (2.0 * np), smax, 1e-5 * smax, 1e-6 * smax, 1000, true);
}

void fitparab_(int, int ld, int np, double* cspl, const double* p, double& t) {
  t = 0.0;
  if (np < 1) return;
  auto d = [&](double u) {
    double x[3];
    bsplinep_(0, ld, np, cspl, u, x);
    return lf_dist(x, p);
  };
  // Both ends are sampled: np = 4 gives ns = 7 and eight values from 0 to 1.
  const int ns = 2 * np - 1;
  double best = 1e10;
  for (int i = 0; i <= ns; ++i) {
    const double u = ns > 0 ? double(i) / ns : 0.0;
    const double du = d(u);
    if (du < best) best = du, t = u;
  }
  t = lf_search(d, t, 1.0 / (2.0 * std::max(ns, 1)), 1.0, 1e-5, 1e-6, 10000, false);
}
