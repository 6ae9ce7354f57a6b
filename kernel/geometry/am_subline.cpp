#include "kernel/geometry/am_subline.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>

#include "kernel/geometry/am_line.hpp"
#include "kernel/geometry/am_periosrf.hpp"
#include "kernel/locate/am_locsurf.hpp"
#include "kernel/quality/am_metric.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

namespace {

// The messages that differ between the plain and the periodic re-discretisation.
struct Names {
  const char* mpoin;
  const char* mboun;
  const char* mlinp;
  const char* no_face;
  const char* wrong_face;
  const char* back_fail;
  const char* geo_fail;
};

constexpr Names kPlain{"  ## ERROR: AM_SUBLINE: INCREASE MPOIN ",
                       "  ## ERROR: AM_SUBLINE: INCREASE MBOUN ",
                       "  ## ERROR: AM_SUBLINE: INCREASE MLINP ",
                       "  ## WARNING: AM_SUBLINE: CANNOT FIND A HOSTING BACK FACE ",
                       "  ## WARNING: AM_SUBLINE: WRONG FACE ASSIGNED TO POINT ",
                       "  ## ERROR: AM_SUBLINE: INTERPOLATION ON BACK MESH FAIL POINT ",
                       "  ## ERROR: AM_SUBLINE: INTERPOLATION ON GEOMETRIC MESH FAIL POINT "};
constexpr Names kPerio{"  ## ERROR: AM_SUBLINEPER: INCREASE MPOIN ",
                       "  ## ERROR: AM_SUBLINEPER: INCREASE MBOUN ",
                       "  ## ERROR: AM_SUBLINEPER: INCREASE MLINP ",
                       "  ## WARNING: AM_SUBLINEPER: CANNOT FIND A HOSTING BACK FACE ",
                       "  ## WARNING: AM_SUBLINEPER: WRONG FACE ASSIGNED TO POINT ",
                       "  ## ERROR: AM_SUBLINEPER: INTERPOLATION ON BACK MESH FAIL POINT ",
                       "  ## ERROR: AM_SUBLINEPER: INTERPOLATION ON GEOMETRIC MESH FAIL POINT "};

inline double dist2(const double* a, const double* b) {
  const double x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
  return x * x + y * y + z * z;
}

// The boundary point of a line vertex; a vertex without one is an inconsistency of the line table.
int bpoint(const LinePoints& p, int v) {
  const int ib = p.lpoib[v];
  if (ib < 1 || ib > p.npoib) {
    kprint("  ## ERROR: LINE VERTEX WITHOUT BOUNDARY POINT ", v, " lpoib ", ib);
    vardoa_internalexit_();
  }
  return ib;
}

// The line's pair of surfaces: (0, s1) for one surface, (s1, s2) for two, (0, 0) otherwise.
void surface_pair(const LineIn& l, int& r1, int& r2) {
  r1 = r2 = 0;
  if (l.nsurf == 1) r2 = l.srefs[0];
  else if (l.nsurf == 2) r1 = l.srefs[0], r2 = l.srefs[1];
}

// Takes the numbers of one more point and boundary point; false (counts unchanged, ierr 1) when
// either array is full.
bool take_point(LinePoints& p, const Names& nm, int& x, int& ib, int& ierr) {
  if (p.npoin + 1 > p.mpoin) {
    kprint(nm.mpoin, p.mpoin);
    ierr = 1;
    return false;
  }
  if (p.npoib + 1 > p.mboun) {
    kprint(nm.mboun, p.mboun);
    ierr = 1;
    return false;
  }
  x = ++p.npoin;
  ib = ++p.npoib;
  return true;
}

// The three metrics of x interpolated (log-Euclidean) between a and b with weights wa, wb.
void interpolate_metrics(LinePoints& p, int x, int a, int b, double wa, double wb) {
  const int ip[2] = {a, b};
  const double w[2] = {wa, wb};
  for (Cols<double>* met : {&p.met1, &p.met2, &p.met3})
    if (met->data() != nullptr) interpmet_(2, ip, *met, w, met->col(x));
}

// The records of the new vertex x (boundary point ib) made between line vertices a and b with
// weights wa, wb: germs, marks, boundary records (CAD and spline parameters interpolated, the
// normal the normalised mean of theirs).
void new_records(LinePoints& p, const LineIn& l, int x, int ib, int a, int b, double wa, double wb) {
  p.base[x] = 0;
  p.pmark[x] = 0;
  p.colpoi[x] = 0;
  p.prow[x] = 0;
  p.gerbk[x] = std::max(p.gerbk[a], p.gerbk[b]);
  p.lpoib[x] = ib;
  const int rec[6] = {x, 0, 0, 1, l.iref, 0};
  for (int k = 1; k <= 6; ++k) p.bconi(k, ib) = rec[k - 1];
  const int ia = bpoint(p, a), ibb = bpoint(p, b);
  p.bconr(1, ib) = wa * p.bconr(1, ia) + wb * p.bconr(1, ibb);
  double sa = p.bconr(2, ia), sb = p.bconr(2, ibb);
  if (l.nspl >= 1 && l.cspl.data() != nullptr) {
    if (a == l.v[1]) sa = l.cspl(1, 1);
    if (l.nspl <= l.m && b == l.v[l.nspl]) sb = l.cspl(1, l.nspl);
  }
  p.bconr(2, ib) = wa * sa + wb * sb;
  double n[3], n2 = 0.0;
  for (int c = 0; c < 3; ++c) {
    n[c] = 0.5 * (p.bconr(3 + c, ia) + p.bconr(3 + c, ibb));
    n2 += n[c] * n[c];
  }
  const double r = n2 > 0.0 ? 1.0 / std::sqrt(n2) : 0.0;
  for (int c = 0; c < 3; ++c) p.bconr(3 + c, ib) = n[c] * r;
}

// Localisation of the new vertex x (made between a and b) on the background surface and line.
void localise(LinePoints& p, const LineBack& bk, const LineIn& l, const Names& nm, int ireport, int x, int a, int b,
              int& ierr) {
  const int ib = p.lpoib[x], ia = bpoint(p, a), ibb = bpoint(p, b);
  int r1 = 0, r2 = 0;
  surface_pair(l, r1, r2);
  const double* cx = p.coord.col(x);
  if (bk.isurloc > 0) {
    const int germ = p.bconi(6, ia) != 0 ? p.bconi(6, ia) : p.bconi(6, ibb);
    int f = 0;
    if (germ != 0) {
      int ierro = 0;
      double bary[3], copro[3], d = kDistUnset;
      const int iref = r1 == 0 ? r2 : 0;  // one surface restricts the walk, two do not
      am_surloc0_(bk.surf, *bk.counter, bk.fstamp, cx, &p.bconr(3, ib), iref, germ, f, bary, copro, d, 0, ierro);
      if (f > 0) {
        p.bconi(6, ib) = f;
        p.gerbk[x] = bk.surf.faces(4, f);
        const int fr = bk.surf.lfasu[f];
        if (fr != r1 && fr != r2) {
          kprint(nm.wrong_face, x);
          kprint("  BK-FACE ", f, "=", bk.surf.faces(1, f), bk.surf.faces(2, f), bk.surf.faces(3, f), " surf ", fr);
          kprint("  DISTANCE ", d, " GERM ", germ);
          kline("  LINE ATTACHED TO SURFACE ");
          KLine refs;
          refs.text(" REF ");
          for (int k = 0; k < l.nsurf && k < 2; ++k) refs.integer(l.srefs[k]);
          refs.flush_line();
        }
      }
    }
    if (f <= 0) kprint(nm.no_face, x);
  }

  const int germs[2] = {p.bconi(2, ia), p.bconi(2, ibb)};
  int last = 0;
  for (int g : germs) {
    ierr = 1;
    last = g;
    if (g <= 0) continue;
    int iedge = 0;
    double w[2] = {0, 0}, copro[3], d = kDistUnset;
    am_linloc_(bk.lines, *bk.counter, bk.vstamp, bk.estamp, cx, g, r1, r2, iedge, w, copro, d, 0, ierr);
    if (ierr == 0) {
      if (iedge != 0) {
        p.bconi(3, ib) = iedge;
        p.bconi(2, ib) = w[0] < w[1] ? bk.lines.inpoeb(2, iedge) : bk.lines.inpoeb(1, iedge);
      }
      break;
    }
  }
  if (ireport > 0 && p.bconi(6, ib) == 0) kprint(nm.back_fail, x);
  if (p.bconi(2, ib) == 0) {
    kprint(nm.geo_fail, x);
    kprint("  FORMER POINTS ", a, " and ", b);
    kprint("  POINT-GERMS ", p.bconi(2, ia), p.bconi(2, ibb));
    kprint("  EDGE -GERMS ", p.bconi(3, ia), p.bconi(3, ibb));
    int iedge = 0;
    double w[2] = {0, 0}, copro[3], d = kDistUnset;
    am_linloc_(bk.lines, *bk.counter, bk.vstamp, bk.estamp, cx, last, r1, r2, iedge, w, copro, d, 1, ierr);
    kprint(" LOCALISATION ", ierr, " ieclo ", iedge);
  }
}

// Appends vertex x with old-segment index k; false (ierr 1, list unchanged) when the lists are full.
bool append(LineOut& out, const Names& nm, int x, int k, const char* trailer, int& ierr) {
  if (out.nlina + 1 > out.mlinp) {
    kprint(nm.mlinp, out.mlinp);
    kprint(trailer, out.nlina + 1);
    ierr = 1;
    return false;
  }
  ++out.nlina;
  out.linpa[out.nlina] = x;
  out.lseg[out.nlina] = k;
  return true;
}

// The new vertices a line of metric length lenlin gets when nnewp is 0 (its rounded length less
// one); a closed line gets at least four, with a warning.
void new_vertex_count(int& nnewp, double lenlin, int iclos, int m, Vec1<const int> v) {
  if (nnewp == 0) {
    const double r = std::trunc(lenlin + 0.5) - 1.0;
    nnewp = r > 0.0 ? (r < 1e9 ? int(r) : 1000000000) : 0;
  }
  if (iclos == 1 && nnewp <= 2) {
    kline("  ## WARNING: ADDING POINTS TO CLOSED SURFACE ");
    kprint("  EDGE LENGTH ", lenlin);
    KLine l;
    l.text("  LINE ");
    for (int i = 1; i <= m; ++i) l.integer(v[i]);
    l.flush_line();
    nnewp = 4;
  }
}

// The figures of one cut, for the messages of a list that fills up.
struct CutTrace {
  double b, t, lm1, lm2;
};

// The walk along a line's old vertices v(1..m) that cuts it every dx of metric length: an old
// vertex within 0.1 % of a cut is kept (keep(Q, k)), one short of it dropped, and otherwise
// place(P, Q, k, t, trace) puts a point at parameter t of the old edge PQ and returns it, 0 when it
// was withdrawn (too close to the line's end: the walk ends) or -1 on a failure. xyz(p) and met(p)
// give a vertex's coordinates and metric. False on a failure.
template <class Xyz, class Met, class Keep, class Place>
bool walk_line(int m, Vec1<const int> v, double dx, Xyz xyz, Met met, const char* invalid, Keep keep,
               Place place) {
  int P = v[1], k = 2, Q = v[2];
  double b = dx;
  for (;;) {
    const double *p = xyz(P), *q = xyz(Q);
    const double e[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
    if (e[0] * e[0] + e[1] * e[1] + e[2] * e[2] <= 1e-18) {  // zero-length old edge
      if (++k > m) break;
      Q = v[k];
      continue;
    }
    double lm1 = 0.0, lm2 = 0.0;
    const double L = getlenedgfull_(e, met(P), met(Q), lm1, lm2, 1);
    if (L <= 1e-15) kline(" ### ERROR HERE ! ");
    if (std::fabs(L - b) <= 0.001 * b) {  // Q falls where a vertex is wanted: kept
      if (!keep(Q, k)) return false;
      b = dx;
      if (++k > m) break;
      P = Q;
      Q = v[k];
      continue;
    }
    if (L < b) {  // Q falls short of the next vertex: dropped
      b -= L;
      P = Q;
      if (++k > m) break;
      Q = v[k];
      continue;
    }
    double t = 0.0;
    am_finddx_(lm1, lm2, b, t);
    if (std::fabs(t) <= 1e-16) {
      kprint(invalid, t);
      kprint(" LEN ", L, " dx ", b);
      kprint(" lm1, lm2 ", lm1, lm2);
    }
    const int X = place(P, Q, k, t, CutTrace{b, t, lm1, lm2});
    if (X < 0) return false;
    if (X == 0) break;
    P = X;
    b = dx;
  }
  return true;
}

}  // namespace

void am_finddx_(double l1, double l2, double c, double& t) {
  if (std::fabs(l1 - l2) <= 9.999999974752427e-07 * std::fabs(l1)) {
    t = c / l1;
    return;
  }
  const double r = l2 / l1, lr = std::log(r);
  double lo = 0.0, hi = 1.0;
  for (int it = 0; it < 21; ++it) {
    t = 0.5 * (lo + hi);
    const double f = l1 * (std::pow(r, t) - 1.0) / lr;
    if (std::fabs(f - c) <= 1e-4 * c) return;
    if (f > c) hi = t;
    else lo = t;
  }
}

void am_subline_(LinePoints& pts, const LineBack& bk, int ireport, int& nnewp, const LineIn& line, LineOut& out,
                 int ispl, int& ierr) {
  const Names& nm = kPlain;
  out.nlina = 0;
  const int m = line.m;
  Vec1<const int> v = line.v;
  const double lenlin = line.lenlin;
  if (m < 2) {
    ierr = 1;
    return;
  }
  new_vertex_count(nnewp, lenlin, line.iclos, m, v);
  if (nnewp > out.mlinp) {
    kprint("  ## ERROR: AM_SUBLINE: INCREASE MLINE ", out.mlinp);
    kprint("  NEEDED ", nnewp, " LEN ", lenlin);
    ierr = 1;
    return;
  }
  if (static_cast<long long>(pts.npoin) + nnewp > pts.mpoin) {
    kprint(nm.mpoin, pts.mpoin);
    kprint("  NEEDED ", static_cast<long long>(pts.npoin) + nnewp, " LEN ", lenlin);
    ierr = 1;
    return;
  }
  if (static_cast<long long>(pts.npoib) + nnewp > pts.mboun) {
    kprint(nm.mboun, pts.mboun);
    kprint("  NEEDED ", static_cast<long long>(pts.npoib) + nnewp, " LEN ", lenlin);
    ierr = 1;
    return;
  }
  constexpr const char* kKept = "  RE-COMPILATION NEEDED (1)";
  if (!append(out, nm, v[1], 1, kKept, ierr)) return;
  if (nnewp == 0) {
    append(out, nm, v[m], m - 1, kKept, ierr);
    return;
  }
  const double dx = lenlin / (nnewp + 1);
  if (dx <= 1e-16) kprint("  ### GROS PB HERE ", dx, " lenlin ", lenlin, "  nnewp ", nnewp);

  Cols<const double> xyz = pts.coord;
  Cols<const double> met3 = pts.met3;
  auto place = [&](int P, int Q, int k, double t, const CutTrace& tr) {
    int X = 0, ib = 0;
    if (!take_point(pts, nm, X, ib, ierr)) return -1;
    for (int c = 1; c <= 3; ++c) pts.coord(c, X) = (1.0 - t) * xyz(c, P) + t * xyz(c, Q);
    interpolate_metrics(pts, X, P, Q, 1.0 - t, t);
    if (k == m) {  // too close to the line's end: withdrawn
      double l1 = 0.0, l2 = 0.0;
      if (getlenedg4_(xyz.col(X), met3.col(X), xyz.col(v[m]), met3.col(v[m]), l1, l2) < 0.71) {
        --pts.npoin;
        --pts.npoib;
        return 0;
      }
    }
    new_records(pts, line, X, ib, P, Q, 1.0 - t, t);
    localise(pts, bk, line, nm, ireport, X, P, Q, ierr);
    if (ispl != 0) cotpara_(0, line.cspl.ld(), line.nspl, line.cspl.data(), pts.coord.col(X), pts.bconr(2, ib));
    if (out.nlina + 1 > out.mlinp) {
      kprint(nm.mlinp, out.mlinp);
      kprint("  RE-COMPILATION NEEDED (3)", out.nlina + 1);
      kprint(" nnewp ", nnewp, " dx ", tr.b, " t  ", tr.t, " lm1 ", tr.lm1, " lm2 ", tr.lm2);
      kprint(" is ", xyz(1, P), xyz(2, P), xyz(3, P));
      kprint(" is ", xyz(1, Q), xyz(2, Q), xyz(3, Q));
      ierr = 1;
      return -1;
    }
    append(out, nm, X, k - 1, kKept, ierr);
    return X;
  };
  auto keep = [&](int q, int k) { return append(out, nm, q, k, kKept, ierr); };
  if (!walk_line(
          m, v, dx, [&](int p) { return xyz.col(p); }, [&](int p) { return met3.col(p); },
          "  ## ERROR: INVALID PARAMETER ", keep, place))
    return;
  if (out.linpa[out.nlina] != v[m]) {
    if (out.nlina + 1 > out.mlinp) {
      kprint(nm.mlinp, out.mlinp);
      kprint(kKept, out.nlina + 1);
      ierr = 1;
      return;
    }
    out.linpa[++out.nlina] = v[m];
  }
}

void am_orienperio_(Cols<const double> coord, int ref, int m, Vec1<const int> s, int ivert, LinePerio& cdt,
                    int& ierr) {
  ierr = 1;
  if (m < 1) return;
  int swapped[3] = {cdt.condi[1], cdt.condi[0], cdt.condi[2]};
  double a[3], b[3];
  periocrd_(cdt.ldi, cdt.ldr, cdt.condi, cdt.condr, ref, coord.col(ivert), a, ierr);
  if (ierr != 0) return;
  periocrd_(cdt.ldi, cdt.ldr, swapped, cdt.condr, ref, coord.col(ivert), b, ierr);
  if (ierr != 0) return;
  const double da = std::min(dist2(a, coord.col(s[1])), dist2(a, coord.col(s[m])));
  const double db = std::min(dist2(b, coord.col(s[1])), dist2(b, coord.col(s[m])));
  if (da > db) std::swap(cdt.condi[0], cdt.condi[1]);
}

void am_sublineper_(LinePoints& pts, const LineBack& bk, int ireport, const LineRows& rows, int& nnewp,
                    const LineIn& line, LineOut& out, int mref, LinePerio& cdt, int n, Vec1<const int> master,
                    int& ierr) {
  const Names& nm = kPerio;
  out.nlina = 0;
  nnewp = n;
  const int m = line.m;
  Vec1<const int> S = line.v;
  if (static_cast<long long>(pts.npoin) + n > pts.mpoin) {
    kprint(kPlain.mpoin, pts.mpoin);
    kprint("  NEEDED ", static_cast<long long>(pts.npoin) + n, " LEN ", line.lenlin);
    ierr = 1;
    return;
  }
  if (static_cast<long long>(pts.npoib) + n > pts.mboun) {
    kprint(kPlain.mboun, pts.mboun);
    kprint("  NEEDED ", static_cast<long long>(pts.npoib) + n, " LEN ", line.lenlin);
    ierr = 1;
    return;
  }
  if (n <= 0 || m < 1) return;
  const bool closed = master[1] == master[n];
  kprint(" iclose ", closed ? 1 : 0);
  ierr = 1;
  am_orienperio_(pts.coord, mref, m, S, master[1], cdt, ierr);
  if (ierr != 0) return;

  // The current line rows seen as a line graph for the walks.
  BackLines graph;
  graph.npoin = pts.npoin;
  graph.nedge = rows.nrow;
  graph.coorb = pts.coord;
  graph.inpoeb = rows.ledge;

  constexpr const char* kTrailer = "  RE-COMPILATION NEEDED (3)";
  int g = pts.prow[S[1]];
  for (int i = 1; i <= n; ++i) {
    double y[3];
    periocrd_(cdt.ldi, cdt.ldr, cdt.condi, cdt.condr, mref, pts.coord.col(master[i]), y, ierr);
    if (ierr != 0) return;
    if (!closed && (i == 1 || i == n)) {  // an open master's ends go to the slave's ends
      const double d1 = dist2(y, pts.coord.col(S[1])), dm = dist2(y, pts.coord.col(S[m]));
      const int end = dm <= d1 ? S[m] : S[1];
      if (!append(out, nm, end, 0, kTrailer, ierr)) return;
      g = pts.prow[end];
      kprint(" end point distance ", d1, dm);
      continue;
    }
    if (closed && i == n) {
      if (!append(out, nm, out.linpa[1], 0, kTrailer, ierr)) return;
      continue;
    }
    int h = 0, ipw = 0, ierw = 0;
    double w[2] = {0, 0}, copro[3], d = kDistUnset;
    graph.npoin = pts.npoin;
    am_flwlin_(graph, *rows.stamp, rows.marks, y, g, 0, 0, h, ipw, w, copro, d, 0, ierw);
    // An image farther from the slave line than the length of the nearest edge is not on it.
    const bool off = h != 0 && d > std::sqrt(dist2(pts.coord.col(rows.ledge(1, h)), pts.coord.col(rows.ledge(2, h))));
    if (ierw != 0 || h == 0 || off) {
      kprint("  ## ERROR: SUBLINEPER: CANNOT LOCALIZE A POINT ", y[0], y[1], y[2]);
      kprint("  ierro ", ierw, " iedst ", d);
      kline("  ... REMESHING OF THIS PERIODIC LINE IS ABORTED ");
      kprint("  PERIODIC LINES IDS ARE  ", cdt.condi[0], cdt.condi[1]);
      int r1 = 0, r2 = 0;
      surface_pair(line, r1, r2);
      kprint("  IREF ", line.iref, " SURFACES IDs ", r1, r2);
      kprint("  MASTER POINT ", master[i]);
      ierr = 2;
      vardoa_internalexit_();
    }
    g = h;
    const int e1 = rows.ledge(1, h), e2 = rows.ledge(2, h);
    const double d1 = dist2(pts.coord.col(e1), y), d2 = dist2(pts.coord.col(e2), y);
    const int near = d2 < d1 ? e2 : e1;
    const double dn = std::min(d1, d2);
    if (dn < 1e-15) {  // the image is a slave vertex: reused
      if (!append(out, nm, near, 0, kTrailer, ierr)) return;
      continue;
    }
    int X = 0, ib = 0;
    if (!take_point(pts, nm, X, ib, ierr)) return;
    const double s = std::fabs(w[0]) + std::fabs(w[1]);
    const double w1 = s > 0.0 ? w[0] / s : 0.5, w2 = s > 0.0 ? w[1] / s : 0.5;
    for (int c = 1; c <= 3; ++c) pts.coord(c, X) = y[c - 1];
    kprint(" dist ", dn, " npoin ", X, " master ", near);
    interpolate_metrics(pts, X, e1, e2, w1, w2);
    new_records(pts, line, X, ib, e1, e2, w1, w2);
    if (i == 1) pts.prow[X] = h;
    localise(pts, bk, line, nm, ireport, X, e1, e2, ierr);
    if (out.nlina + 1 > out.mlinp) {
      kprint(nm.mlinp, out.mlinp);
      kprint(kTrailer, out.nlina + 1);
      kprint(" is ", pts.coord(1, e1), pts.coord(2, e1), pts.coord(3, e1));
      kprint(" is ", pts.coord(1, e2), pts.coord(2, e2), pts.coord(3, e2));
      ierr = 1;
      return;
    }
    append(out, nm, X, 0, kTrailer, ierr);
  }
}

void am_lenseg_(Cols<const double> coord, Cols<const double> met, int n, Vec1<const int> v, double& len) {
  len = 0.0;
  for (int i = 1; i < n; ++i) {
    const int a = v[i], b = v[i + 1];
    if (a == b) continue;
    double e[3];
    for (int c = 1; c <= 3; ++c) e[c - 1] = coord(c, b) - coord(c, a);
    len += getlenedg_(e, met.col(a), met.col(b), 1);
  }
}

void am_lenline_(Cols<const double> coord, Cols<const double> met, int ne, Cols<const int> edges, double& len) {
  len = 0.0;
  for (int i = 1; i <= ne; ++i) {
    const int a = edges(1, i), b = edges(2, i);
    if (a == b) continue;
    double e[3];
    for (int c = 1; c <= 3; ++c) e[c - 1] = coord(c, b) - coord(c, a);
    len += getlenedg_(e, met.col(a), met.col(b), 1);
  }
}

void am_getlineperiocdt_() {}
void am_storelineperiocdt_() {}
void am_steperiocrd_() {}

void am_sublineloc_(int ndimn, int mpoin, int& npoin, Cols<double> coord, Vec1<double> tpar, Cols<double> met,
                    int& nnewp, int m, Vec1<const int> v, int iclos, double lenlin, int /*unused*/, int mlinp,
                    int& nlina, Vec1<int> linpa, Vec1<int> lseg, int& ierr) {
  nlina = 0;
  if (m < 2) {
    ierr = 1;
    return;
  }
  new_vertex_count(nnewp, lenlin, iclos, m, v);
  if (nnewp > mlinp) {
    kprint("  ## ERROR: AM_SUBLINE: INCREASE MLINE ", mlinp);
    kprint("  NEEDED ", nnewp, " LEN ", lenlin);
    ierr = 1;
    return;
  }
  if (static_cast<long long>(npoin) + nnewp > mpoin) {
    kprint("  ## ERROR: AM_SUBLINE: INCREASE MPOIN ", mpoin);
    kprint("  NEEDED ", static_cast<long long>(npoin) + nnewp, " LEN ", lenlin);
    ierr = 1;
    return;
  }
  auto keep = [&](int x, int k) {
    if (nlina + 1 > mlinp) {
      kprint("  ## ERROR: AM_SUBLINE: INCREASE MLINP ", mlinp);
      kprint("  RE-COMPILATION NEEDED (1)", nlina + 1);
      ierr = 1;
      return false;
    }
    ++nlina;
    linpa[nlina] = x;
    lseg[nlina] = k;
    return true;
  };
  if (!keep(v[1], 1)) return;
  if (nnewp == 0) {
    keep(v[m], m - 1);
    return;
  }
  const double dx = lenlin / (nnewp + 1);
  if (dx <= 1e-16) kprint("  ### GROS PB HERE ", dx, " lenlin ", lenlin, "  nnewp ", nnewp);

  auto x = [&](int c, int p) -> double& { return coord.data()[std::size_t(p - 1) * std::size_t(ndimn) + (c - 1)]; };
  auto place = [&](int P, int Q, int k, double t, const CutTrace& tr) {
    if (npoin + 1 > mpoin) {
      kprint("  ## ERROR: AM_SUBLINELOC: INCREASE MPOIN ", mpoin);
      ierr = 1;
      return -1;
    }
    const int X = ++npoin;
    for (int c = 1; c <= 3; ++c) x(c, X) = (1.0 - t) * x(c, P) + t * x(c, Q);
    const int ip[2] = {P, Q};
    const double w[2] = {1.0 - t, t};
    interpmet_(2, ip, met, w, met.col(X));
    if (k == m) {  // too close to the edge's end: withdrawn
      double l1 = 0.0, l2 = 0.0;
      if (getlenedg4_(&x(1, X), met.col(X), &x(1, v[m]), met.col(v[m]), l1, l2) < 0.71) {
        --npoin;
        return 0;
      }
    }
    tpar[X] = (1.0 - t) * tpar[P] + t * tpar[Q];
    if (nlina + 1 > mlinp) {
      kprint("  ## ERROR: AM_SUBLINELOC: INCREASE MLINP ", mlinp);
      kprint("  RE-COMPILATION NEEDED (3)", nlina + 1);
      kprint(" nnewp ", nnewp, " dx ", tr.b, " t  ", tr.t, " lm1 ", tr.lm1, " lm2 ", tr.lm2);
      kprint(" is ", x(1, P), x(2, P), x(3, P));
      kprint(" is ", x(1, Q), x(2, Q), x(3, Q));
      ierr = 1;
      return -1;
    }
    keep(X, k - 1);
    return X;
  };
  if (!walk_line(
          m, v, dx, [&](int p) -> const double* { return &x(1, p); },
          [&](int p) -> const double* { return met.col(p); }, "  ## ERROR: AM_SUBLINELOC: INVALID PARAMETER ", keep,
          place))
    return;
  if (linpa[nlina] != v[m]) {
    if (nlina + 1 > mlinp) {
      kprint("  ## ERROR: AM_SUBLINE: INCREASE MLINP ", mlinp);
      kprint("  RE-COMPILATION NEEDED (1)", nlina + 1);
      ierr = 1;
      return;
    }
    linpa[++nlina] = v[m];
  }
}
