/*
 * Grows stacks of layer points along given normals from the wall points of a tetrahedral mesh.
 * ForceMesh carries the mesh, the germs and the work lists; ForceLayers carries the columns
 * (bldat), the links of each stack (blnxt, blprv) and the colours. blprep_ splits edges around the
 * wall points, the align drivers link, move or create a point for a normal, and dolayernew_ fits
 * the first points to the wanted heights. Ball and edge walks start from a germ in f.base or
 * l.fbase, so a change of the mesh must refresh those, and a new walk overwrites the lists of the
 * last.
 */
#include "kernel/legacy/am_force.hpp"

#include <algorithm>
#include <cmath>

#include "kernel/geometry/am_normal.hpp"
#include "kernel/locate/am_locsurf.hpp"
#include "kernel/quality/am_mesh0_qual.hpp"
#include "kernel/swap/am_aisoswap.hpp"
#include "kernel/swap/am_isoswapring.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "kernel/topo/am_topo.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

namespace {

void sub(const double* a, const double* b, double* c) {
  for (int q = 0; q < 3; ++q) c[q] = a[q] - b[q];
}
double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
void cross(const double* a, const double* b, double* c) {
  c[0] = a[1] * b[2] - a[2] * b[1];
  c[1] = a[2] * b[0] - a[0] * b[2];
  c[2] = a[0] * b[1] - a[1] * b[0];
}

// The weight of the corner opposite (a, b) at x: |(a - x) x (b - x)| / area, negative when the
// cross product points against the unit normal.
double weight(const double* a, const double* b, const double* x, const double* nrm, double area) {
  double u[3], v[3], c[3];
  sub(a, x, u);
  sub(b, x, v);
  cross(u, v, c);
  // `area` is the length of the triangle's cross product, twice its true area, and so is the
  // numerator; the twos cancel. At the centroid the three weights are 1/3 each.
  const double w = std::sqrt(dot(c, c)) / area;
  return dot(c, nrm) < 0.0 ? -w : w;
}

}  // namespace

// Meets the half line p0 + t d, t > 0, with the triangle (t1, t2, t3) and sorts the hit by its
// weights. itype 0 means no hit. ierr 1 is kept for a triangle without area, so a caller has to
// look at both.
void edgefa_(const double* p0, const double* d, int t1, int t2, int t3, Cols<const double> coord, int& itype,
             int* iedge, int& ivert, double* bary, double* x, double& t, double& area, double* nrm, int& ierr) {
  const double* a = coord.col(t1);
  const double* b = coord.col(t2);
  const double* c = coord.col(t3);
  double u[3], v[3], n[3];
  sub(b, a, u);
  sub(c, a, v);
  cross(u, v, n);
  itype = 0;
  const double n2 = dot(n, n);
  // Written as a negation so that a NaN from bad coordinates is caught as well.
  if (!(n2 > 0.0)) {
    for (int q = 0; q < 3; ++q) nrm[q] = n[q];
    area = 0.0;
    ierr = 1;
    return;
  }
  ierr = 0;
  area = std::sqrt(n2);
  for (int q = 0; q < 3; ++q) nrm[q] = n[q] / area;
  const double cd = dot(d, nrm);
  // A direction almost in the plane counts as no hit; t, x and bary are then left as the caller
  // had them.
  if (std::fabs(cd) < kForceParallel) return;
  double e[3];
  sub(a, p0, e);
  t = dot(e, nrm) / cd;
  for (int q = 0; q < 3; ++q) x[q] = p0[q] + t * d[q];
  // At or behind the start point: t and x are set, bary is not.
  if (t <= 0.0) return;
  const double b1 = weight(b, c, x, nrm, area), b2 = weight(c, a, x, nrm, area), b3 = weight(a, b, x, nrm, area);
  bary[0] = b1, bary[1] = b2, bary[2] = b3;
  // Inside the triangle the three sizes add up to 1; outside they add up to more, and the
  // tolerances grow with them. Weights 1.5, -0.3 and -0.2 give s = 2.
  const double s = std::fabs(b1) + std::fabs(b2) + std::fabs(b3);
  const double eps = s * double(1e-14f), neg = -1e-12 * s;
  auto set_edge = [&](int p, int q) { iedge[0] = p, iedge[1] = q; };
  // Remembers that one of the tests on the first two weights has set a type. Without it, a
  // negative weight means the point is outside and itype stays 0.
  bool held = false;
  if (std::fabs(1.0 - b1) < eps) ivert = t1, itype = 3, held = true;
  if (std::fabs(b1) < eps) set_edge(t2, t3), itype = 2, held = true;
  if (std::fabs(1.0 - b2) < eps) ivert = t2, itype = 3, held = true;
  if (std::fabs(b2) < eps) set_edge(t1, t3), itype = 2, held = true;
  if (std::fabs(1.0 - b3) < eps) {
    ivert = t3;
    if (std::fabs(b3) >= eps) {
      itype = 3;
    } else {
      itype = 2;
      set_edge(t1, t2);
    }
  } else if (std::fabs(b3) < eps) {
    itype = 2;
    set_edge(t1, t2);
  } else if (held || b1 < neg || b2 < neg || b3 < neg) {
    // the type found so far
  } else {
    // Sorting carries the vertices along with their weights, so ivert and iedge name the vertices
    // that come first in that order.
    double keys[3] = {b1, b2, b3};
    int verts[3] = {t1, t2, t3};
    edgsort_(0, 3, keys, verts);
    ivert = verts[0];
    set_edge(verts[0], verts[1]);
    itype = 1;
    if (keys[2] < 0.02) itype = 2;
    if (keys[1] < 0.02) itype = 1;
  }
}

// Parameter at which the line p0 + t d meets the plane through q with normal n. t counts in
// lengths of d: from z = 0 with d = (0, 0, 2) the plane z = 1 gives t = 0.5. For a parallel line t
// is 0 and ierr 1.
void lineface_(const double* p0, const double* d, const double* q, const double* n, double& t, int& ierr) {
  const double c = dot(d, n);
  if (std::fabs(c) < kForceParallel) {
    ierr = 1;
    t = 0.0;
    return;
  }
  double e[3];
  sub(q, p0, e);
  ierr = 0;
  t = dot(e, n) / c;
}

void lineline_(const double* p1, const double* d1, const double* p2, const double* d2, double& s, double& t,
               int& ierr) {
  const double e = dot(d1, d2);
  // The difference equals minus the squared length of d1 x d2, so it vanishes for parallel lines.
  // The bound is absolute and thus depends on the lengths of d1 and d2. s and t stay unset on this
  // return.
  if (std::fabs(e * e - dot(d1, d1) * dot(d2, d2)) < kForceLineDet) {
    ierr = 1;
    return;
  }
  lineline2_(p1, d1, p2, d2, s, t, ierr);
}

// Makes the given edge the best candidate and passes the former best down to second. No comparison
// is made here; the caller must already know that the new edge wins. ledel[k] supplies the element
// that holds it.
void blminedg_(int iv, int k, double dev, double len, Vec1<const int> ledel, ForceCandidate& best,
               ForceCandidate& second) {
  second = best;
  best = ForceCandidate{iv, k, len, dev, ledel[k]};
}

// Passes on to newptovepos_ with imem cleared first; the open-shell flag is not handed back.
void newptgeo_(SplitMesh& m, int p1, int p2, int ielem, const double* x, int mball, int& nball, Vec1<int> lball,
               Vec1<int> lnball, SplitWork& w, int& imem, int& ierr) {
  imem = 0;
  int iopen = 0;
  newptovepos_(m, p1, p2, ielem, x, mball, nball, lball, lnball, w, iopen, ierr, imem);
}

namespace {

// The edges of ip into f.lnei / f.ltet (f.nedg); false when the walk fails.
bool point_edges(ForceMesh& f, int ip) {
  // lnei, lflg and ltet run in parallel: neighbour, flag and one element holding the edge.
  // f.base[ip] must be an element that holds ip now. f.esup and f.ipos are overwritten as well.
  SplitMesh& m = f.m;
  int nesup = 0, nedg2 = 0, nbedg = 0, ierr = 0;
  edge3_(Cols<const int>(m.intmat.data(), 4), Cols<const int>(m.esuel.data(), 4), f.pstamp, m.emark, *m.kmark, ip,
         f.base[ip], kForceBall, nesup, Vec1<int>(f.esup.data()), Vec1<int>(f.ipos.data()), nedg2, nbedg, kForceEdges,
         f.nedg, Vec1<int>(f.lnei.data()), Vec1<int>(f.lflg.data()), Vec1<int>(f.ltet.data()), ierr);
  return ierr == 0;
}

// The ball of ip from its germ into f.esup / f.ipos (f.nball its size); a ball that cannot be
// built or is empty ends the run with the routine's lines.
int ball_or_stop(ForceMesh& f, int ip, const char* who) {
  SplitMesh& m = f.m;
  int nesup = 0, jerr = 0;
  ball3_(Cols<const int>(m.intmat.data(), 4), Cols<const int>(m.esuel.data(), 4), m.emark, *m.kmark, ip, f.base[ip],
         kForceBall, nesup, Vec1<int>(f.esup.data()), Vec1<int>(f.ipos.data()), jerr);
  if (jerr != 0) {
    kprintf("  ## ERROR: %s: CANNOT COMPUTE \n", who);
    kline("  SURRONDING ELEMENTS ");
    kprint("  IP ", ip);
    vardoa_internalexit_();
  }
  if (nesup == 0) {
    kprintf("  ## ERROR: %s: POINT NOT CONNECTED \n", who);
    kprint("  ip ", ip, " NESUP ", 0);
    vardoa_internalexit_();
  }
  return nesup;
}

// After a layer insertion or merge whose new ball is f.lball(1..nball) (live elements only): the boundary triangles of the ball
// become the germ triangles of their points, the ball's elements the germs of their vertices and
// leave the layers.
void refresh_ball(ForceMesh& f, ForceLayers& l) {
  SplitMesh& m = f.m;
  for (int i = 1; i <= f.nball; ++i) {
    const int el = f.lball[std::size_t(i - 1)];
    if (m.intmat(1, el) <= 0) continue;  // a shell element a merge deleted
    for (int k = 1; k <= 4; ++k) {
      f.base[m.intmat(k, el)] = el;
      // A negative neighbour -t stands for boundary triangle t, and those are the faces that can
      // serve as germ triangles.
      const int nb = m.esuel(k, el);
      if (nb >= 0) continue;
      for (int q = 1; q <= 3; ++q) {
        const int ib = m.lpoib[m.bface(q, -nb)];
        if (ib > 0) l.fbase[ib] = -nb;
      }
    }
    l.tetcon[el] = 0;
  }
}

// Splits (a, b), held by element e, at t P(a) + (1 - t) P(b); on success the new point is free, the
// germs and germ faces of its ball point into the ball and the ball's elements are outside the
// layers (no other element's colour changes).
bool split_edge(ForceMesh& f, ForceLayers& l, int a, int b, int e, double t) {
  SplitMesh& m = f.m;
  const SplitBounds none;
  int iopen = 0, ierr = 0, iabort = 0;
  // The new point, when there is one, is the last of the mesh, so m.npoin names it from here on.
  newptovemet_(m, a, b, e, t, none, kForceBall, f.nball, Vec1<int>(f.lball.data()), Vec1<int>(f.lnball.data()),
               f.split, iopen, ierr, iabort);
  if (ierr != 0) return false;
  l.blcol[m.npoin] = 0;
  refresh_ball(f, l);
  return true;
}

// Fresh point germs and germ faces of the whole mesh.
void fresh_germs(ForceMesh& f, ForceLayers& l) {
  SplitMesh& m = f.m;
  setbase_(m.npoin, m.nelem, Cols<const int>(m.intmat.data(), 4), f.base);
  setfbase_(f.nbpoi, m.nface, Vec1<const int>(m.lpoib.data()), Cols<const int>(m.bface.data(), 4), l.fbase);
}

// The pass start of both routines: their title and fresh germs and germ faces.
void pass_start(ForceMesh& f, ForceLayers& l, const char* title) {
  // Germs left from an earlier stage may name elements that are gone or renumbered, so they are
  // rebuilt before the first walk.
  kline("");
  kline(title);
  fresh_germs(f, l);
}

// `which` selects the wording of the message only: 1 for the walk around a wall point, 2 for the
// one around a point just inserted.
void edges_or_stop(ForceMesh& f, int ip, int which) {
  if (point_edges(f, ip)) return;
  kprint(which == 1 ? "  ## ERROR: BLPREP: EDGE3 (1) FAILS FOR POINT " : "  ## ERROR: BLPREP: EDGE3 (2) FAILS FOR POINT ", ip);
  vardoa_internalexit_();
}

}  // namespace

// Goes over the wall points repeatedly and splits edges that lead from them to uncoloured boundary
// points or to points of colour 1. At most one edge per wall point is treated in a pass, because
// the edge list no longer describes the mesh after a split. The loop ends after a pass without
// insertion, or after pass 11.
void blprep_(ForceMesh& f, ForceLayers& l) {
  pass_start(f, l, "  -- Boundary layer pre-processing ");
  SplitMesh& m = f.m;
  for (int pass = 1;; ++pass) {
    int n = 0;
    for (int c = 1; c <= l.nplay; ++c) {
      const int ip = l.bldat(1, c);
      edges_or_stop(f, ip, 1);
      for (int j = 1; j <= f.nedg; ++j) {
        const int v = f.lnei[std::size_t(j - 1)], e = f.ltet[std::size_t(j - 1)];
        // An edge to an uncoloured boundary point is halved. The wall point is then done for this
        // pass, whether the split worked or not.
        if (m.lpoib[v] != 0 && l.blcol[v] == 0) {
          if (split_edge(f, l, ip, v, e, 0.5)) ++n;
          break;
        }
        if (l.blcol[v] != 1) continue;
        // With weight 2/3 on ip the new point lies a third of the way out. Taking ip at 0 and v at
        // 3, it lands at 1.
        if (!split_edge(f, l, ip, v, e, 2.0 / 3.0)) continue;
        ++n;
        const int q = m.npoin;
        // The rest of the edge, from q to v, needs an element that holds it, so the edges of q are
        // gathered. This replaces the list of ip, which is why the loop over j must end below.
        edges_or_stop(f, q, 2);
        int k = 0;
        for (int i = 1; i <= f.nedg && k == 0; ++i)
          if (f.lnei[std::size_t(i - 1)] == v) k = i;
        if (k == 0) {
          kprint("  ## ERROR: CANNOT FIND EDGE ", q, v);
          vardoa_internalexit_();
        }
        // Halves what is left: with q at 1 and v at 3 the second point lands at 2, and the old
        // edge is in three equal parts. If this split fails, the first one stays.
        if (split_edge(f, l, v, q, f.ltet[std::size_t(k - 1)], 0.5)) ++n;
        break;
      }
    }
    kprint(n, " INSERTED IN BL-PREPROCESSING ");
    if (pass > 10 || n == 0) break;
  }
  StampCounter& counter = *m.kmark;
  // Compacts the mesh after the splits. The later stages of this file rebuild the germs on entry.
  cmpmsh4_(f.iopt, f.efr, TopoChecks{}, m.npoin, f.nbpoi, m.nelem, m.nface, f.compact, counter);
}

// Halves edges that join a wall point to a point of colour 1, one success per wall point and pass,
// in at most six passes. A new point has colour 0, so neither half joins two points of colour 1.
void blcute_(ForceMesh& f, ForceLayers& l) {
  pass_start(f, l, "  -- Cuttin constrained edges ");
  for (int pass = 1; pass <= 6; ++pass) {
    int n = 0;
    for (int c = 1; c <= l.nplay; ++c) {
      const int ip = l.bldat(1, c);
      edges_or_stop(f, ip, 1);
      for (int j = 1; j <= f.nedg; ++j) {
        const int v = f.lnei[std::size_t(j - 1)];
        if (l.blcol[v] != 1) continue;
        if (split_edge(f, l, ip, v, f.ltet[std::size_t(j - 1)], 0.5)) ++n;
        // The lists of ip are out of date after the split; further edges of this point wait for
        // the next pass.
        break;
      }
    }
    kprint(n, " INSERTED IN BL-PREPROCESSING ");
    if (n == 0) break;
  }
}

// Puts inxt on top of iprv in the stack of normal inor. Column c of bldat reads: wall point,
// number of normals, then pairs (normal, first stack point), so pair k sits in rows 2k + 1 and 2k
// + 2. The checks come before the writes, so a refused link changes nothing.
void bllink_(ForceLayers& l, int inor, int iprv, int inxt, int& ierro) {
  ierro = 1;
  int w = iprv;
  while (l.blprv[w] > 0) w = l.blprv[w];
  // A wall point stores minus its column in blprv. If iprv belongs to no stack the walk ends on 0,
  // which gives c = 0 and is refused.
  const int c = -l.blprv[w];
  if (c < 1 || c > l.nplay || l.bldat(1, c) != w) {
    kprint("  ## ERROR: BLLINK: IV,IP ", c, w);
    if (c >= 1 && c <= l.nplay) kprint("  BLDAT ", l.bldat(1, c));
    return;
  }
  // inxt must be free: a positive entry places it in a stack, a negative one makes it a wall
  // point.
  if (l.blprv[inxt] != 0) {
    kline("  ## ERROR: BLLINK: BLPRV ALREADY SET ");
    kprint("  INXT ", inxt, " BLPREV ", l.blprv[inxt]);
    return;
  }
  const int nnor = l.bldat(2, c);
  int j = 0;
  for (int k = 1; k <= nnor && j == 0; ++k)
    if (l.bldat(2 * k + 1, c) == inor) j = k;
  if (j == 0) {
    kline("  ## ERROR: BLLINK: WRONG NORMAL ");
    kprint("  POINT ", w, " NUM IN LAYER ", c);
    KLine line;
    kprint_item(line, "  NORMAL TAB ");
    for (int k = 1; k <= nnor; ++k) {
      kprint_item(line, l.bldat(2 * k + 1, c));
      kprint_item(line, l.bldat(2 * k + 2, c));
    }
    line.flush_line();
    return;
  }
  // The first link goes into the column, later ones into blnxt. With wall point 7 in column 3,
  // linking 20 sets bldat(4, 3) = 20 for its first normal; linking 31 on 20 then sets blnxt[20] =
  // 31 and blprv[31] = 20.
  if (iprv == w) {
    if (l.bldat(2 * j + 2, c) != 0) {
      kline("  ## ERROR: BLLINK: BLDAT ALREADY SET ");
      kprint("  BLDAT ", l.bldat(2 * j + 2, c), " ASKS", inxt);
      return;
    }
    l.bldat(2 * j + 2, c) = inxt;
  } else {
    if (l.blnxt[iprv] != 0) {
      kline("  ## ERROR: BLLINK: BLNXT ALREADY SET ");
      kprint("  IPRV ", iprv, " BLNXT ", l.blnxt[iprv]);
      return;
    }
    l.blnxt[iprv] = inxt;
  }
  l.blprv[inxt] = iprv;
  ierro = 0;
}

// Counts how many inner faces around the edge (a, b) the half line from p along d crosses, and
// writes the shell and these faces to two mesh files. The mesh connectivity is not changed. ierr
// tells why nothing was counted: 1 boundary edge, 2 shell too large, 3 ring not built.
void edcase_(const SplitMesh& m, int ielem, int a, int b, int p, int q, const double* d, int& ncross, int& iswap,
             int& ierr) {
  // the six edges of a tetrahedron with their two other vertices, each an even order of the four
  static constexpr int kEdges[6][4] = {{1, 2, 3, 4}, {2, 3, 1, 4}, {3, 1, 2, 4},
                                       {1, 4, 2, 3}, {2, 4, 3, 1}, {3, 4, 1, 2}};
  ncross = 0;
  int ed = -1;
  for (int k = 0; k < 6 && ed < 0; ++k) {
    const int u = m.intmat(kEdges[k][0], ielem), v = m.intmat(kEdges[k][1], ielem);
    if ((u == a && v == b) || (u == b && v == a)) ed = k;
  }
  if (ed < 0) {
    kline(" edcase: internal error : edge not found => stop");
    vardoa_internalexit_();
  }
  int ip1 = m.intmat(kEdges[ed][0], ielem), ip2 = m.intmat(kEdges[ed][1], ielem);
  int ip3 = m.intmat(kEdges[ed][2], ielem), ip4 = m.intmat(kEdges[ed][3], ielem);
  constexpr int kCap = 2 * kIsoRingCap + 2;
  int shell[kCap], sides[2 * kCap], faces[5 * 2 * kCap];
  int nerng = 0, nside = 0, nface = 0, endb = 0, endf = 0, iopen = 0, jerr = 0;
  isoswapring_(4, m.nelem, m.npoin, ielem, ip1, ip2, ip3, ip4, m.intmat.data(), m.esuel.data(), m.emark.data(),
               kIsoRingCap, kIsoRingCap, 2 * kIsoRingCap, nerng, nside, nface, shell, sides, faces, endb, endf,
               iopen, jerr);
  if (jerr != 0) {
    ierr = 3;
    return;
  }
  if (iopen != 0) {
    kline("  ## ERROR: EDCASE: BOUNDARY EDGE FOR SWAP ");
    ierr = 1;
    iswap = 0;
    return;
  }
  // The face and crossing arrays below have room for kEdcaseShell entries, so a larger shell must
  // be turned away first.
  if (nerng > kEdcaseShell) {
    kprint("  SHELL MUST BE REDUCED  ", nerng);
    kline("  TO DO ");
    ierr = 2;
    return;
  }
  ierr = 0;
  kprint(" nshell ", nerng);
  Cols<const double> xyz(m.coord.data(), 3);
  gmfwrtmshballedg_("shell.meshb", 3, m.npoin, xyz, p, q, Cols<const int>(m.intmat.data(), 4), nerng,
                    Vec1<const int>(shell), 0, Cols<const double>(nullptr, 3));
  int tris[3 * kEdcaseShell], list[kEdcaseShell];
  double cross_at[3 * kEdcaseShell];
  const double* p0 = xyz.col(p);
  for (int s = 1; s <= nside; ++s) {
    // The first entry of side s is a ring vertex r; with the edge it spans one face (a, b, r) of
    // the shell.
    const int r = sides[2 * (s - 1)];
    tris[3 * (s - 1)] = a, tris[3 * (s - 1) + 1] = b, tris[3 * (s - 1) + 2] = r;
    list[s - 1] = s;
    int itype = 0, iedge[2] = {0, 0}, ivert = 0, jerr2 = 0;
    double bary[3], x[3], t = 0.0, area = 0.0, nrm[3];
    edgefa_(p0, d, a, b, r, xyz, itype, iedge, ivert, bary, x, t, area, nrm, jerr2);
    if (jerr2 != 0 || itype == 0) continue;
    // ncross moves on after a hit only, so the stored points lie without gaps and their number is
    // the count returned.
    for (int k = 0; k < 3; ++k) cross_at[3 * ncross + k] = x[k];
    ++ncross;
    kprint("  t ", t);
  }
  kprint(" number of internal face ", nside);
  kprint(" number of intersections ", ncross);
  gmfwrtmshballfredg_("shellfr.meshb", 3, m.npoin, xyz, p, q, Cols<const int>(tris, 3), nside, Vec1<const int>(list),
                      ncross, Cols<const double>(cross_at, 3));
}

// Looks for the edge (a, b) among the elements around a and returns one that holds it in ans, or
// 0. A failed ball also gives ans 0 but sets ierr. f.esup and f.ipos are overwritten, so a caller
// that is walking them must use a copy.
void chkedg_(ForceMesh& f, int a, int b, int& ans, int& ierr) {
  SplitMesh& m = f.m;
  ans = 0;
  int nesup = 0;
  ierr = 0;
  ball3_(Cols<const int>(m.intmat.data(), 4), Cols<const int>(m.esuel.data(), 4), m.emark, *m.kmark, a, f.base[a],
         kForceBall, nesup, Vec1<int>(f.esup.data()), Vec1<int>(f.ipos.data()), ierr);
  if (ierr != 0) {
    kprint("  ## ERROR: CHKEDG: BALL3 FAILS ON POINT ", a);
    return;
  }
  for (int i = 0; i < nesup && ans == 0; ++i) {
    const int e = f.esup[std::size_t(i)];
    int hit = 0;
    for (int k = 1; k <= 4; ++k) hit += m.intmat(k, e) == a || m.intmat(k, e) == b ? 1 : 0;
    if (hit == 2) ans = e;
  }
}

// Prints what the layer tables say of ip, by the sign of blprv: 0 in no layer, negative a wall
// point with its normals, positive a stack point that is traced down to its wall point.
void blinfo_(const ForceLayers& l, int ip) {
  const int c = l.blprv[ip];
  if (c == 0) {
    kprint("  blinfo: point ip ", ip, " not in BL");
    return;
  }
  if (c < 0) {
    const int col = -c, nnor = l.bldat(2, col);
    int active = 0;
    for (int j = 1; j <= nnor; ++j) active += l.bldat(2 * j + 2, col) != 0 ? 1 : 0;
    kprintf("  blinfo : ip %10d nnor %5d active %5d\n", ip, nnor, active);
    for (int j = 1; j <= nnor; ++j) kprint("  normal ", j, l.bldat(2 * j + 1, col), l.bldat(2 * j + 2, col));
    return;
  }
  // Stops at the lowest stack point, the one whose predecessor is the wall point. In the stack 7,
  // 20, 31 on wall point 7, starting from 31, low goes to 20 and stays, since blprv[7] is
  // negative.
  int low = ip;
  while (l.blprv[l.blprv[low]] > 0) low = l.blprv[low];
  const int w = l.blprv[low], col = -l.blprv[w];
  int jn = 0;
  // The lowest stack point is what the column stores beside its normal, so matching it gives the
  // normal's place.
  for (int j = 1; j <= l.bldat(2, col) && jn == 0; ++j)
    if (l.bldat(2 * j + 2, col) == low) jn = j;
  if (jn == 0) kline("  ## ERROR: BLINFO: NO NORMAL FOUND ");
  kprintf("  blinfo: ip %10d --> from %10d normal %5d starting with %10d\n", ip, w, jn,
          jn > 0 ? l.bldat(2 * jn + 2, col) : 0);
}

// Tries to make an edge from ip along normal inor by a swap: where the normal line passes through
// the face opposite ip, the two elements sharing that face are replaced by three around a new edge
// from ip to the far vertex. No point is added. ierro 0 means the edge exists and is linked;
// normals with a nonzero bdry are left to creadg_.
void creafa_(ForceMesh& f, ForceLayers& l, int k, int ip, int inor, int& ierro) {
  static constexpr int kFace[4][3] = {{3, 2, 4}, {1, 3, 4}, {2, 1, 4}, {1, 2, 3}};
  ierro = 1;
  if (l.bdry[inor] != 0) return;
  SplitMesh& m = f.m;
  const int nesup = ball_or_stop(f, ip, "CREAFA");
  const double* n = l.blnor.col(inor);
  const double* x0 = m.coord.col(ip);
  for (int i = 0; i < nesup; ++i) {
    // li is the place of ip in element ie, so row li - 1 of kFace picks the three other vertices.
    const int ie = f.esup[std::size_t(i)], li = f.ipos[std::size_t(i)];
    int tri[3];
    for (int q = 0; q < 3; ++q) tri[q] = m.intmat(kFace[li - 1][q], ie);
    double nf[3];
    int flag = 0;
    getnrm_(3, 0, 0, m.coord.data(), tri, nf, 1e-12, flag);
    if (flag != 0) continue;
    const double dn = dot(n, nf);
    if (std::fabs(dn) < kForceParallel) continue;
    const int nb = m.esuel(li, ie);
    if (nb <= 0) return;
    double e[3];
    sub(m.coord.col(tri[0]), x0, e);
    // Where the normal line meets the plane of the face; the length of nf cancels in the quotient.
    // From the origin along (0, 0, 1) a face in the plane z = 2 gives t = 2.
    const double t = dot(e, nf) / dn;
    const double p[3] = {x0[0] + t * n[0], x0[1] + t * n[1], x0[2] + t * n[2]};
    double dist = 0.0, areas[3], proj[3];
    isinface2_(3, 0, m.coord.data(), tri, p, flag, dist, areas, proj);
    if (flag == 0) continue;
    int j = 0;
    // Finds the side by which nb touches ie. The vertex of nb opposite to it, iv, is the far end
    // of the edge to be made.
    for (int q = 1; q <= 4 && j == 0; ++q)
      if (m.esuel(q, nb) == ie) j = q;
    if (j == 0) {
      kline("  ## ERROR: CREAFA: WRONG DATA BASE ");
      kprint("  LOOKING FOR ", ie, " IN VOI OF ", nb);
      kprint("  ESUEL ", ie, " = ", m.esuel(1, ie), m.esuel(2, ie), m.esuel(3, ie), m.esuel(4, ie));
      kprint("  ESUEL ", nb, " = ", m.esuel(1, nb), m.esuel(2, nb), m.esuel(3, nb), m.esuel(4, nb));
      vardoa_internalexit_();
    }
    const int iv = m.intmat(j, nb);
    // A vertex that is already in a stack, or is itself a wall point, cannot take a second
    // predecessor.
    if (l.blprv[iv] != 0) continue;
    int lnew[3] = {0, 0, 0}, iswap = 0, ifull = 0;
    double qbest = 0.0;
    aisoswap3d23_(3, 4, 6, m.melem, m.nelem, m.npoin, ie, li, 0, 0, -1.0, m.intmat.data(), m.esuel.data(),
                  l.swpmrk.data(), m.coord.data(), m.met.data(), m.elvol.data(), m.elqua.data(), m.elhgt.data(), lnew,
                  iswap, qbest, ifull);
    if (iswap == 0) return;
    for (const int el : lnew) {
      // The three elements take over old or fresh slots, so marks and layer data of the former
      // elements must go. swpmrk 1 lets them take part in later swaps, and their vertices get them
      // as germs.
      m.emark[el] = 0;
      l.swpmrk[el] = 1;
      l.tetcon[el] = 0;
      for (int q = 1; q <= 4; ++q) {
        f.base[m.intmat(q, el)] = el;
        const int fb = m.esuel(q, el);
        if (fb >= 0) continue;
        // The swap may give a boundary triangle a new element behind it, and creadg_ starts its
        // surface insertions from this entry.
        m.bface(4, -fb) = el;
        for (int r = 1; r <= 3; ++r) {
          const int ib = m.lpoib[m.bface(r, -fb)];
          if (ib > 0) l.fbase[ib] = -fb;
        }
      }
    }
    int lerr = 0;
    bllink_(l, inor, ip, iv, lerr);
    if (lerr != 0) {
      kline("  ## ERROR: CREAFA: BLLINK FAILS ");
      kprint("  POINT ", ip, " IN LAYER ", k);
      vardoa_internalexit_();
    }
    int ans = 0, cerr = 0;
    // Checks in the mesh itself that the swap made the edge just linked, since the later stages
    // rely on a link being an edge.
    chkedg_(f, ip, iv, ans, cerr);
    if (ans == 0) {
      kline("  ## ERROR: CREAFA: EDGE NOT CREATED (VOL) ! ");
      kprint("  CHKEDG RETURNS ANS ", ans);
      kprint("  POINTS ", ip, iv);
      vardoa_internalexit_();
    }
    ierro = 0;
    return;
  }
}

namespace {

// The surface ball of ip from its germ triangle into f.lfsup (its size; 0 for an inner point or a
// point without a germ triangle). Its failure flag is not examined: the triangles gathered serve.
int surface_ball(ForceMesh& f, const ForceLayers& l, int ip) {
  SplitMesh& m = f.m;
  const int ib = m.lpoib[ip];
  // Inner points have no boundary number, and the surface ball needs a triangle to start from.
  const int germ = ib > 0 ? l.fbase[ib] : 0;
  if (germ <= 0) return 0;
  int nfsup = 0, ferr = 0;
  ballfr_(Cols<const int>(m.bface.data(), 4), Cols<const int>(m.fsufa.data(), 4), f.faces.fmark, *m.kmark, ip, germ,
          kForceSurfBall, nfsup, Vec1<int>(f.lfsup.data()), Vec1<int>(f.lfpos.data()), ferr);
  return std::min(nfsup, kForceSurfBall);
}

// Inserts a layer point at x on the edge (a, b) held by element e (metric weight t); on success the
// new point (the last) is free, in no stack, and takes the metric and its logarithm of `from`.
bool insert_layer_point(ForceMesh& f, ForceLayers& l, int a, int b, int e, double t, const double* x, int from) {
  SplitMesh& m = f.m;
  const SplitBounds none;
  int ibdry = 0, lastfa = 0, ierr = 0, ifatal = 0;
  // The count of boundary points is kept in two places. It goes into the face record before the
  // insertion and comes back after it, on failure too, so that the two agree.
  f.faces.npoib = f.nbpoi;
  newptoemetbl2_(m, f.faces, Cols<double>(nullptr, 6), a, b, e, t, x, none, kForceBall, f.nball,
                 Vec1<int>(f.lball.data()), Vec1<int>(f.lnball.data()), f.split, ibdry, lastfa, ierr, ifatal);
  f.nbpoi = f.faces.npoib;
  if (ierr != 0) return false;
  const int np = m.npoin;
  // Point slots past the old end can hold leftovers; a stale blprv would make the new point look
  // linked.
  l.blcol[np] = l.blnxt[np] = l.blprv[np] = 0;
  // Clears the mark the edge walk uses for points, so that the new one is not taken for visited.
  f.pstamp[np] = 0;
  // Overrides the metric the insertion gave the point. logmet is optional, but where it exists it
  // must change together with met.
  for (int q = 1; q <= 6; ++q) {
    m.met(q, np) = m.met(q, from);
    if (f.logmet.data() != nullptr) f.logmet(q, np) = f.logmet(q, from);
  }
  refresh_ball(f, l);
  return true;
}

// Links or ends the run: the mesh has already been changed at this point, and a refused link would
// leave it at odds with the tables.
void link_or_stop(ForceLayers& l, int inor, int ip, int iv, const char* head, const char* after, int k) {
  int lerr = 0;
  bllink_(l, inor, ip, iv, lerr);
  if (lerr == 0) return;
  kline(head);
  if (after != nullptr) kline(after);
  kprint("  POINT ", ip, " IN LAYER ", k);
  vardoa_internalexit_();
}

void edge_or_stop(ForceMesh& f, int ip, int iv, const char* head) {
  int ans = 0, cerr = 0;
  chkedg_(f, ip, iv, ans, cerr);
  if (ans != 0) return;
  kline(head);
  kprint("  CHKEDG RETURNS ANS ", ans);
  kprint("  POINTS ", ip, iv);
  vardoa_internalexit_();
}

}  // namespace

// Makes a layer point by splitting an edge that passes near the normal line: an edge opposite ip
// in an element of its ball for an inner normal, or in a surface triangle for one on the boundary.
// The first insertion that succeeds is linked above ip and gives ierro 0; otherwise ierro stays 1.
void creadg_(ForceMesh& f, ForceLayers& l, int k, int ip, int inor, int& ierro) {
  static constexpr int kFace[4][3] = {{3, 2, 4}, {1, 3, 4}, {2, 1, 4}, {1, 2, 3}};
  ierro = 1;
  SplitMesh& m = f.m;
  const double* n = l.blnor.col(inor);
  const double* x0 = m.coord.col(ip);
  // The closest points of the normal line and of the edge line through va and vb.
  auto closest = [&](int va, int vb, double& s, double& t) {
    double e[3];
    sub(m.coord.col(vb), m.coord.col(va), e);
    int jerr = 0;
    // s runs along the normal from x0, t along the edge from va (0) to vb (1).
    lineline_(x0, n, m.coord.col(va), e, s, t, jerr);
    return jerr == 0;
  };
  if (l.bdry[inor] == 0) {
    const int nesup = ball_or_stop(f, ip, "CREADG");
    // the ball is walked from a copy: the insertion rebuilds the ball lists
    std::copy(f.esup.begin(), f.esup.begin() + nesup, f.ball_copy.begin());
    std::copy(f.ipos.begin(), f.ipos.begin() + nesup, f.pos_copy.begin());
    for (int i = 0; i < nesup; ++i) {
      const int ie = f.ball_copy[std::size_t(i)], li = f.pos_copy[std::size_t(i)];
      const int F[3] = {m.intmat(kFace[li - 1][0], ie), m.intmat(kFace[li - 1][1], ie), m.intmat(kFace[li - 1][2], ie)};
      for (int q = 0; q < 3; ++q) {
        const int va = F[(q + 1) % 3], vb = F[(q + 2) % 3];
        // An edge with both ends on the boundary is passed over, as it may itself lie on the
        // boundary.
        if (m.lpoib[va] != 0 && m.lpoib[vb] != 0) continue;
        double s = 0.0, t = 0.0;
        if (!closest(va, vb, s, t) || !(t > 0.0 && t <= 1.0)) continue;
        // The point is put on the normal line, not on the edge, so the new link follows the normal
        // even where the two lines miss each other.
        const double p[3] = {x0[0] + s * n[0], x0[1] + s * n[1], x0[2] + s * n[2]};
        if (!insert_layer_point(f, l, va, vb, ie, t, p, va)) continue;
        link_or_stop(l, inor, ip, m.npoin, "  ## ERROR: CREAED: BLLINK FAILS ", nullptr, k);
        ierro = 0;
        return;
      }
    }
    return;
  }
  const int nfsup = surface_ball(f, l, ip);
  // the triangles are walked from a copy: the insertion reuses the surface-ball lists
  std::copy(f.lfsup.begin(), f.lfsup.begin() + nfsup, f.tri_copy.begin());
  for (int i = 0; i < nfsup; ++i) {
    const int tri = f.tri_copy[std::size_t(i)];
    // Triangles of surfaces marked in skpsrf are not split; without the table every surface may
    // be.
    if (l.skpsrf.data() != nullptr && l.skpsrf[m.lfasu[tri]] == 1) continue;
    int li = 0;
    for (int q = 1; q <= 3 && li == 0; ++q)
      if (m.bface(q, tri) == ip) li = q;
    if (li == 0) continue;
    // The two other corners in cyclic order: for li = 2 they are corners 3 and 1.
    const int va = m.bface(li % 3 + 1, tri), vb = m.bface((li + 1) % 3 + 1, tri);
    double s = 0.0, t = 0.0;
    if (!closest(va, vb, s, t) || !(t > 0.0 && t < 1.0)) continue;
    const double* xa = m.coord.col(va);
    const double* xb = m.coord.col(vb);
    // Here the point stays on the edge, unlike the inner case, since leaving it would move it off
    // the surface triangles.
    const double p[3] = {xa[0] + t * (xb[0] - xa[0]), xa[1] + t * (xb[1] - xa[1]), xa[2] + t * (xb[2] - xa[2])};
    if (!insert_layer_point(f, l, va, vb, m.bface(4, tri), t, p, va)) continue;
    const int np = m.npoin;
    link_or_stop(l, inor, ip, np, "  ## ERROR: CREAED: BLLINK FAILS ", nullptr, k);
    for (int twice = 0; twice < 2; ++twice) edge_or_stop(f, ip, np, "  ## ERROR: CREADG: EDGE NOT CREATED (VOL) ! ");
    ierro = 0;
    return;
  }
}

// Picks the edge of ip that deviates least from the normal. Whether its end point is free is not
// looked at; the drivers decide that. best.iv is 0 when no edge qualifies.
void seledg_(ForceMesh& f, const ForceLayers& l, int ip, int inor, ForceCandidate& best) {
  if (!point_edges(f, ip)) {
    kline("  ## ERROR: BLPOINT: CANNOT COMPUTE SURRONDING EDGES ");
    kprint(" IP ", ip);
    vardoa_internalexit_();
  }
  const double none = double(1e30f);
  best = ForceCandidate{};
  best.dev = none;
  const bool tryvol = l.bdry[inor] == 0;
  const double* n = l.blnor.col(inor);
  const double* x0 = f.m.coord.col(ip);
  for (int k = 1; k <= f.nedg; ++k) {
    const int iv = f.lnei[std::size_t(k - 1)], mark = f.lflg[std::size_t(k - 1)];
    // An inner normal takes edges with flag 0, a boundary normal those with a nonzero flag, so a
    // boundary stack follows the surface.
    if (tryvol ? mark != 0 : mark == 0) continue;
    double u[3];
    sub(f.m.coord.col(iv), x0, u);
    const double d = std::sqrt(dot(u, u));
    if (!(d > 0.0)) continue;
    // One minus the cosine, with a unit normal: 0 along it, 0.5 at 60 degrees, 2 in the opposite
    // direction. The strict comparison below keeps the first of equal edges.
    const double dev = std::fabs(1.0 - dot(u, n) / d);
    if (dev < none && (best.iv == 0 || dev < best.dev)) best = {iv, k, d, dev, f.ltet[std::size_t(k - 1)]};
  }
}

namespace {

void print_ranges(ForceMesh& f) {
  SplitMesh& m = f.m;
  // Both tables are optional; without the volumes or the face areas nothing is printed.
  if (m.elvol.data() == nullptr || f.faces.faare.data() == nullptr) return;
  double vmin = 0, vmax = 0, amin = 0, amax = 0;
  int kmin = 0;
  am_prtvol_(m.nelem, m.nface, Cols<const int>(m.intmat.data(), 4), Cols<const int>(m.bface.data(), 4), 0,
             Vec1<const int>(nullptr), Vec1<const double>(m.elvol.data()), vmin, vmax, kmin,
             Vec1<const double>(f.faces.faare.data()), amin, amax);
}

// The pass files of the alignment: the columns (a target point per active normal, the wall
// triangles, an edge from each wall point to each stack's top) and the mesh with the layer colours.
void align_files(ForceMesh& f, const ForceLayers& l, const ForceWall& wall) {
  SplitMesh& m = f.m;
  std::vector<double> targets;
  std::vector<int> edges;
  for (int c = 1; c <= l.nplay; ++c) {
    const int ip = l.bldat(1, c);
    for (int j = 1; j <= l.bldat(2, c); ++j) {
      const int inor = l.bldat(2 * j + 1, c);
      if (inor < 1) continue;
      // The target is the wall point moved by the height of its normal, the place where the layer
      // should end.
      for (int q = 1; q <= 3; ++q) targets.push_back(m.coord(q, ip) + l.hnor[inor] * l.blnor(q, inor));
      int top = l.bldat(2 * j + 2, c);
      if (top == 0) continue;
      while (l.blnxt[top] > 0) top = l.blnxt[top];
      edges.insert(edges.end(), {ip, top});
    }
  }
  gmfwrtedgbl_("edgbl.meshb", m.npoin, Cols<const double>(m.coord.data(), 3), int(targets.size() / 3),
               Cols<const double>(targets.data(), 3), wall.ntri, wall.tris, int(edges.size() / 2),
               Cols<const int>(edges.data(), 2));
  gmfwrtmsh3_("distmov.meshb", 3, m.npoin, m.nelem, m.nface, Cols<const double>(m.coord.data(), 3),
              Vec1<const int>(l.blcol.data()), Cols<const int>(m.intmat.data(), 4), Vec1<const int>(l.tetcon.data()),
              Cols<const int>(m.bface.data(), 4), Vec1<const int>(m.lfasu.data()));
}

// One alignment driver: blalign_ (second false) or blalign2_.
AlignCounts align(ForceMesh& f, ForceLayers& l, const ForceWall& wall, ForceMove& mv, bool second) {
  SplitMesh& m = f.m;
  kprint(" sizlay ", l.sizlay);
  kprint(" nplay  ", l.nplay);
  print_ranges(f);
  AlignCounts cnt;
  const char* fails = second ? "  ## ERROR: BLALIGN2: BLLINK FAILS " : "  ## ERROR: BLALIGN: BLLINK FAILS ";
  // The first driver gives each active normal its first point, in three passes. The second, in
  // six, goes on from the top of a stack that has one. Counts restart with each pass, so the
  // returned ones are those of the last.
  for (int pass = 1; pass <= (second ? 6 : 3); ++pass) {
    // Opens every element to swaps again, since marks may remain from other stages.
    for (int e = 1; e <= m.nelem; ++e) l.swpmrk[e] = 1;
    fresh_germs(f, l);
    cnt = AlignCounts{};
    for (int c = 1; c <= l.nplay; ++c) {
      const int ip = l.bldat(1, c);
      for (int j = 1; j <= l.bldat(2, c); ++j) {
        const int inor = l.bldat(2 * j + 1, c), inxt = l.bldat(2 * j + 2, c);
        if (second) ++cnt.over;
        if (inor < 1) {
          if (!second) kprint("  blalign: ip ", ip, " normal ", j, " is deactivated ");
          continue;
        }
        if (!second) ++cnt.over;
        int from = ip;
        if (inxt != 0) {
          // The first driver has nothing to add to a normal that already has a point; it counts as
          // served.
          if (!second) {
            ++cnt.current;
            continue;
          }
          from = inxt;
          while (l.blnxt[from] > 0) from = l.blnxt[from];
          double d[3];
          sub(m.coord.col(from), m.coord.col(ip), d);
          // The stack is finished once its top lies farther from the wall point than the height of
          // the normal.
          if (std::sqrt(dot(d, d)) > l.hnor[inor]) continue;
        }
        const double* n = l.blnor.col(inor);
        // The fallback: first a swap, which adds no point, then an edge split. A normal served by
        // neither counts as an orphan in this pass, and as rejected too when a move had failed
        // before.
        auto create = [&](bool rejected) {
          int ierro = 1;
          creafa_(f, l, c, from, inor, ierro);
          if (ierro != 0) creadg_(f, l, c, from, inor, ierro);
          if (ierro == 0) {
            ++cnt.inserted, ++cnt.current;
          } else {
            cnt.rejected += rejected ? 1 : 0;
            ++cnt.orphans;
          }
        };
        ForceCandidate cand;
        seledg_(f, l, from, inor, cand);
        const int iv = cand.iv;
        if (iv == 0) {
          create(false);
          continue;
        }
        // Free means without colour and without predecessor; other points must be neither moved
        // nor linked again.
        const bool free_point = l.blcol[iv] == 0 && l.blprv[iv] == 0;
        if (!free_point) {
          if (second) continue;
          double d[3];
          sub(m.coord.col(iv), m.coord.col(ip), d);
          // The candidate is taken. Within the layer height there is no room for a point before
          // it, so the normal waits. Beyond it, a new point is put on the edge at exactly the
          // wanted height.
          if (std::sqrt(dot(d, d)) <= l.hnor[inor]) continue;
          const double x[3] = {m.coord(1, ip) + l.hnor[inor] * n[0], m.coord(2, ip) + l.hnor[inor] * n[1],
                               m.coord(3, ip) + l.hnor[inor] * n[2]};
          if (!insert_layer_point(f, l, ip, iv, cand.elem, 0.5, x, ip)) {
            ++cnt.orphans;
            continue;
          }
          ++cnt.inserted, ++cnt.current;
          link_or_stop(l, inor, ip, m.npoin, fails, "  AFTER NEWPTOEMETBL2", c);
          continue;
        }
        // On the boundary the candidate is linked where it stands, since a shift to the normal
        // line could take it off the surface.
        if (l.bdry[inor] == 1) {
          ++cnt.current;
          link_or_stop(l, inor, from, iv, fails, "  AFTER BLCOB", c);
          continue;
        }
        // The projection of the candidate onto the normal line through the start point.
        double d[3];
        sub(m.coord.col(iv), m.coord.col(from), d);
        // Only the part along the normal is kept: from the origin with normal (0, 0, 1), a
        // candidate at (0.1, 0, 0.9) has s = 0.9 and is to move to (0, 0, 0.9).
        const double s = dot(d, n);
        const double x[3] = {m.coord(1, from) + s * n[0], m.coord(2, from) + s * n[1], m.coord(3, from) + s * n[2]};
        // both drivers decide on the outcome of the move itself
        int merr = 1;
        // Without a mover merr stays 1 and the driver goes straight to creating a point.
        if (mv.m != nullptr) {
          const int ibv = m.lpoib[iv];
          const int gface = ibv > 0 ? l.fbase[ibv] : 0;
          MoveMesh& mm = *mv.m;
          // Insertions and swaps since the last move have changed the counts, and the mover keeps
          // its own copy of them.
          mm.npoin = m.npoin, mm.nelem = m.nelem, mm.nface = m.nface;
          MoveLayerLimits lim;
          lim.hgtmin = lim.ratvol = lim.maxvol = -1.0;
          int iabort = 0, kbad = 0;
          movptoemetbl2_(iv, cand.elem, gface, x, mm, Vec1<const int>(m.lpoin.data()), mv.dispw, mv.grad, mv.met2,
                         mv.pfield, lim, *mv.ball, iabort, merr, kbad);
        }
        if (merr == 0) {
          ++cnt.moved, ++cnt.current;
          link_or_stop(l, inor, from, iv, fails, "  AFTER MOVPTOEMETBL2", c);
          continue;
        }
        create(true);
      }
    }
    print_ranges(f);
    kprint(" ", cnt.inserted, "  INSERTED  ", cnt.moved, " MOVED  ", cnt.rejected, " REJECTED  ", cnt.orphans,
           " ORPHANS ");
    // Written in each pass under the same names, so the files left show the last one.
    align_files(f, l, wall);
    kprint(" CURRENT ", cnt.current, " over ", cnt.over);
  }
  return cnt;
}

}  // namespace

// The first driver: one point for each active normal that has none yet.
AlignCounts blalign_(ForceMesh& f, ForceLayers& l, const ForceWall& wall, ForceMove& mv) {
  return align(f, l, wall, mv, false);
}

// The second driver: stacks grow from their tops toward the layer height, and taken candidates are
// passed over.
AlignCounts blalign2_(ForceMesh& f, ForceLayers& l, const ForceWall& wall, ForceMove& mv) {
  return align(f, l, wall, mv, true);
}

namespace {

// The first element of the ball of a holding b (0 when none); a ball that cannot be built ends the
// run with `msg` and a.
int element_of_edge(ForceMesh& f, int a, int b, const char* msg) {
  SplitMesh& m = f.m;
  int nesup = 0, jerr = 0;
  // Like chkedg_, but a ball that fails ends the run. Testing for b alone is enough, because each
  // element gathered holds a.
  ball3_(Cols<const int>(m.intmat.data(), 4), Cols<const int>(m.esuel.data(), 4), m.emark, *m.kmark, a, f.base[a],
         kForceBall, nesup, Vec1<int>(f.esup.data()), Vec1<int>(f.ipos.data()), jerr);
  if (jerr != 0) {
    kprint(msg, a);
    vardoa_internalexit_();
  }
  for (int i = 0; i < nesup; ++i) {
    const int e = f.esup[std::size_t(i)];
    for (int k = 1; k <= 4; ++k)
      if (m.intmat(k, e) == b) return e;
  }
  return 0;
}

// Merges the edge (a, b) held by e with the layer merge; true when done. The point removed gets the
// kept one in the merge map.
bool merge_layer_edge(ForceMesh& f, ForceLayers& l, int a, int b, int e) {
  SplitMesh& m = f.m;
  const MergeBounds none;
  int ndelel = 0, ierr = 0;
  merptoemetbl_(m, f.merge, a, b, e, none, kForceBall, f.nball, Vec1<int>(f.lball.data()), Vec1<int>(f.lnball.data()),
                Vec1<double>(f.wkvol.data()), Vec1<double>(f.wkqua.data()), Vec1<double>(f.wkhgt.data()), ndelel, ierr);
  if (ierr != 0) return false;
  // For a removed point lpoin gives the one that took its place. The optional map keeps this for
  // later use.
  if (l.ptmap.data() != nullptr)
    for (const int v : {a, b})
      if (m.lpoin[v] > 0 && m.lpoin[v] != v) l.ptmap[v] = m.lpoin[v];
  refresh_ball(f, l);
  return true;
}

// The point a merge kept of v: v while alive, else the point it was merged into.
int kept_of(const ForceMesh& f, int v) {
  const int to = f.m.lpoin[v];
  return to > 0 && to != v ? to : v;
}

// Reports a missing edge and goes on, unlike edge_or_stop.
void check_column_edge(ForceMesh& f, int ip, int q, const char* head) {
  int ans = 0, cerr = 0;
  chkedg_(f, ip, q, ans, cerr);
  if (ans >= 1 && cerr == 0) return;
  kline(head);
  kprint("  CHKEDG RETURNS ANS ", ans);
  kprint("  POINTS ", ip, q);
}

}  // namespace

// Brings the first point of each stack to the height of its normal by inserting a point, merging
// the first point away, or accepting it. Colour 2 marks a settled point. A first round counts the
// links that are not mesh edges; the four passes after it do the work, and the returned counts are
// those of the last pass.
AdjustCounts dolayernew_(ForceMesh& f, ForceLayers& l) {
  SplitMesh& m = f.m;
  fresh_germs(f, l);
  int errors = 0;
  for (int c = 1; c <= l.nplay; ++c) {
    const int ip = l.bldat(1, c);
    for (int k = 1; k <= l.bldat(2, c); ++k) {
      const int inxt = l.bldat(2 * k + 2, c);
      if (inxt <= 0) continue;
      int ans = 0, cerr = 0;
      chkedg_(f, ip, inxt, ans, cerr);
      if (ans >= 1 && cerr == 0) continue;
      kline("  ## ERROR: DOLAYER: EDGE NOT CREATED (0) ! ");
      kprint("  CHKEDG RETURNS ANS ", ans);
      kprint("  POINTS ", ip, inxt);
      ++errors;
    }
  }
  kprint(errors, " ERROR(S) ON BL-LINKS ");
  AdjustCounts cnt;
  for (int pass = 1; pass <= 4; ++pass) {
    cnt = AdjustCounts{};
    for (int c = 1; c <= l.nplay; ++c) {
      const int ip = l.bldat(1, c);
      for (int k = 1; k <= l.bldat(2, c); ++k) {
        const int inor = l.bldat(2 * k + 1, c);
        // A reference into bldat: assigning to top replaces the first stack point of this normal.
        int& top = l.bldat(2 * k + 2, c);
        if (inor <= 0) {
          kprint("  blalign2: ip ", ip, " normal ", k, " is deactivated ");
          continue;
        }
        const int inxt = top;
        // Empty stacks and settled points need nothing, so later passes work on the rest.
        if (inxt < 1 || l.blcol[inxt] == 2) continue;
        double dv[3];
        sub(m.coord.col(inxt), m.coord.col(ip), dv);
        const double d = std::sqrt(dot(dv, dv));
        const int e = element_of_edge(f, inxt, ip, "  ## ERROR: DOLAYER: BALL3 FAILS ON POINT ");
        if (e == 0) {
          kprint("  ## ERROR: DOLAYER: LINK1 ", ip, inxt);
          kline("  DO NOT EXIST ");
          kprint("  LAYER ", c, " BASE POINT ", ip);
          kprint("  blnxt ", inxt, " blprv ", l.blprv[inxt]);
          ++cnt.errors;
          continue;
        }
        const double h = l.hnor[inor];
        // With h = 1 a first point at 0.9 is accepted, one at 0.5 goes on to the merges and one at
        // 1.5 to the insertion.
        if (d >= 0.8 * h && d <= 1.2 * h) {
          l.blcol[inxt] = 2;
          continue;
        }
        if (d >= h) {
          if (!(d > 1.2 * l.sizlay)) continue;
          ++cnt.inserted;
          const double* n = l.blnor.col(inor);
          const double x[3] = {m.coord(1, ip) + h * n[0], m.coord(2, ip) + h * n[1], m.coord(3, ip) + h * n[2]};
          if (!insert_layer_point(f, l, ip, inxt, e, 0.5, x, ip)) continue;
          const int q = m.npoin;
          // The insertion hands the point back with colour and links cleared, so they are set
          // after it. The point was asked for at height h and counts as settled.
          l.blcol[q] = 2;
          l.blprv[q] = ip;
          top = q;
          // q goes between ip and the old first point; the four assignments keep both directions
          // of the stack in step.
          l.blnxt[q] = inxt;
          l.blprv[inxt] = q;
          check_column_edge(f, ip, q, "  ## ERROR: DOLAYER: EDGE NOT CREATED (3) ! ");
          continue;
        }
        const int n = l.blnxt[inxt];
        // The point is too low but nothing stands above it; merging it would leave the normal
        // without a stack.
        if (n == 0) continue;
        // First choice: collapse the low point into the wall point, so that the next one up
        // becomes the first.
        if (merge_layer_edge(f, l, ip, inxt, e)) {
          // The wall point must survive, since bldat and the rest of its stacks refer to it by
          // number.
          if (kept_of(f, ip) != ip) {
            kline("  ## ERROR: DOLAYER: BASE LAYER POINT REMOVED ");
            kprint("  POINT ", ip, " MERGE WITH ", inxt);
            vardoa_internalexit_();
          }
          ++cnt.merged;
          top = n;
          l.blprv[n] = ip;
          check_column_edge(f, ip, n, "  ## ERROR: DOLAYER: EDGE NOT CREATED (1) ! ");
          continue;
        }
        // The merge with the wall point was refused; the other neighbour in the stack is tried
        // instead.
        const int e2 = element_of_edge(f, inxt, n, "  ## ERROR: DOLAYER: BALL3(2) FAILS ON POINT ");
        if (e2 == 0) {
          kprint("  ## ERROR: DOLAYER: LINK2 ", inxt, n);
          kline("  DO NOT EXIST ");
          kprint("  LAYER ", c, " BASE POINT ", ip);
          kprint("  blnxt ", l.blnxt[inxt], " blprv ", l.blprv[n]);
          ++cnt.errors;
          continue;
        }
        // n carries colour 2 during the merge call only and is back at 0 on either outcome.
        l.blcol[n] = 2;
        const bool merged = merge_layer_edge(f, l, inxt, n, e2);
        l.blcol[n] = 0;
        if (!merged) {
          // Both merges failed: the point is accepted at its present height, so that later passes
          // do not try it again.
          l.blcol[inxt] = 2;
          continue;
        }
        ++cnt.merged;
        top = n;
        l.blprv[kept_of(f, n)] = ip;
        check_column_edge(f, ip, n, "  ## ERROR: DOLAYER: EDGE NOT CREATED (2) ! ");
      }
    }
    kprint(cnt.inserted, " INSERTED ", cnt.merged, " MERGED ", cnt.errors, "  ERROR(S) ");
  }
  gmfwrtmsh3_("dolayer.meshb", 3, m.npoin, m.nelem, m.nface, Cols<const double>(m.coord.data(), 3),
              Vec1<const int>(l.blcol.data()), Cols<const int>(m.intmat.data(), 4), Vec1<const int>(l.tetcon.data()),
              Cols<const int>(m.bface.data(), 4), Vec1<const int>(m.lfasu.data()));
  // Comes after the four passes, as its splits again touch edges between wall points and points of
  // colour 1.
  blcute_(f, l);
  // Row 4 is the first stack point of the column's first normal; further normals do not enter
  // bltop.
  for (int c = 1; c <= l.nplay; ++c) l.bltop[l.bldat(1, c)] = l.bldat(4, c);
  return cnt;
}
