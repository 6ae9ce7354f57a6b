// Initial volume cavities and the boundary of a volume cavity.
#include "kernel/cavity/am_volcav.hpp"

#include <algorithm>
#include <cmath>

#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/kprint.hpp"

namespace {

// Triple product of the three vectors, zero when they are coplanar; the unit axes in order give 1,
// and swapping two of them gives -1.
double det3(const double* a, const double* b, const double* c) {
  return a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
}

// The caller's mark value as the stamp counter of the ball and shell services.
template <class F>
void with_counter(int& imark, F f) {
  StampCounter sc(imark);
  f(sc);
  // Without this copy back, the next increment of imark could give a value the walk has already
  // left in lelem, and old marks would look current.
  imark = sc.value;
}

}  // namespace

void inivolcav0_(Cols<const int> intmat, Cols<const int> esuel, Vec1<int> lelem, int& imark, int ip, int germ,
                 int mesup, int& nesup, Vec1<int> elsup, Vec1<int> ipos, int& ierr) {
  with_counter(imark, [&](StampCounter& sc) {
    ball3_(intmat, esuel, lelem, sc, ip, germ, mesup, nesup, elsup, ipos, ierr);
  });
  if (ierr != 0) kprint("  ## ERROR: INIVOLCAV0: BALL3 FAILS ", ierr);
}

void inivolcav1_(Cols<const int> intmat, Cols<const int> esuel, Vec1<int> lelem, int& imark, int ip1, int ip2,
                 int germ, int mesup, int& nesup, Vec1<int> elsup, Vec1<int> ledg, int& ierr) {
  int open = 0, st[2], sf[2];
  with_counter(imark, [&](StampCounter& sc) {
    shell3_(intmat, esuel, lelem, sc, ip1, ip2, germ, mesup, nesup, elsup, ledg, ierr, 0, open, st, sf);
  });
}

void inivolcav_(Cols<const double> coord, Cols<const int> intmat, Cols<const int> esuel, Vec1<int> lelem,
                int& imark, int mesup, int& nesup, Vec1<int> elsup, Vec1<int> ipos, int inear, int ipins, int iverb,
                int& ierr) {
  ierr = 0;
  const bool verbose = iverb > 0;
  // A host below 1 is never looked up; a deleted host is never measured.
  if (ipins < 1 || inear < 1 || intmat(1, inear) <= 0) {
    // The deleted host takes precedence: ipins = 0 with a deleted host gives 2, not 1. inear is
    // tested first, so the table is not read at entry 0.
    ierr = inear >= 1 && intmat(1, inear) <= 0 ? 2 : 1;
    nesup = 0;
    if (verbose) kprint("inivolcav given invalid ipins or inear", ipins, inear);
    return;
  }
  const int* t = intmat.col(inear);
  const double* a = coord.col(t[0]);
  const double* p = coord.col(ipins);
  double e1[3], e2[3], e3[3], ep[3];
  for (int q = 0; q < 3; ++q) {
    e1[q] = coord.col(t[1])[q] - a[q];
    e2[q] = coord.col(t[2])[q] - a[q];
    e3[q] = coord.col(t[3])[q] - a[q];
    ep[q] = p[q] - a[q];
  }
  const double det = det3(e1, e2, e3);
  // Only an exactly zero determinant is refused, which is enough to avoid dividing by zero; an
  // almost flat host goes on.
  if (std::fabs(det) == 0.0) {
    nesup = 0;
    ierr = 5;
    if (verbose) {
      kline("---------- COULD NOT INVERT MATRIX inivolcav");
      kprint("det", det);
    }
    return;
  }
  // Cramer's rule: each edge vector in turn is replaced by ep. Dividing by det cancels the sign,
  // so the orientation of the host does not matter. A point at a + 0.25 (e1 + e2 + e3) gives u = v
  // = w = 0.25 and s = 0.75, which leaves 0.25 for the first vertex.
  const double du = det3(ep, e2, e3), dv = det3(e1, ep, e3), dw = det3(e1, e2, ep);
  const double u = du / det, v = dv / det, w = dw / det;
  const double s = u + v + w;
  // A point slightly beyond the face opposite the first vertex, its three coordinates well inside,
  // counts as lying on that face. The widened tolerance is bounded by the same 1e-5: unbounded, a
  // point far beyond that face would never be outside, and its other coordinates would count as
  // small, giving the shell or the ball of a far edge or vertex.
  double eps = 1e-10;
  auto inner = [](double x) { return x > 1e-5 && x < 0.99999; };
  // With u = v = w = 0.333335, s exceeds 1 by about 5e-6 and eps becomes that excess, so the point
  // passes the test below. As inner demands more than 1e-5 and eps is at most 1e-5, only the first
  // vertex then counts as small, which gives the face case.
  if (inner(u) && inner(v) && inner(w) && s > 1.0 && s - 1.0 <= 1e-5) eps = std::max(1e-10, s - 1.0);

  if (s > 1.0 + eps || u < -eps || v < -eps || w < -eps) {
    nesup = 0;
    ierr = 6;
    if (verbose) {
      kline("POINT DOES NOT SEEM TO BE IN INEAR !!!");
      kprint("ipins, inear", ipins, inear);
      kprint("intmat:", t[0], t[1], t[2], t[3]);
      kprint("u(1->2),v(1->3),w(1->4)", u, v, w);
      kprint("det, zero, one", det, eps, 1.0 + eps, 1.0 - eps, eps, 1e-10);
      kprint("u+v+w, det - ()", s, det - u - v - w);
      kprint("det 2, det 3", dv, dw);
      // The highest vertex number among the host's four and the point, so that the range covers
      // all five.
      const int last = std::max({ipins, t[0], t[1], t[2], t[3]});
      const int one[1] = {inear};
      if (!gmfwrtmshballmov_("inear.meshb", 3, last, coord, intmat, 1, Vec1<const int>(one), t[0], p))
        gmf_debug_unwritten("inear.meshb");
    }
    return;
  }

  // The vertices whose barycentric coordinate is small, in the order 1, 2, 3, 4.
  int small[4], n = 0;
  // The first vertex has the coordinate 1 - s, hence the reversed test. For u = v = 0.5 and w = 0,
  // s is 1 and the list is 1, 4: the point lies on the edge of local vertices 2 and 3.
  if (s > 1.0 - eps) small[n++] = 1;
  if (u < eps) small[n++] = 2;
  if (v < eps) small[n++] = 3;
  if (w < eps) small[n++] = 4;
  // Each small coordinate puts the point on the face opposite that vertex, so one means a face,
  // two the edge shared by two faces, and three the remaining vertex.
  switch (n) {
    case 0:
      if (verbose) kline("case in");
      if (mesup < 1) {
        nesup = 0;
        ierr = 3;
        return;
      }
      nesup = 1;
      elsup[1] = inear;
      return;
    case 1: {
      const int k = small[0];
      if (verbose) {
        kline("case fac");
        kprint("", t[kTetFace[k - 1][0] - 1], t[kTetFace[k - 1][1] - 1], t[kTetFace[k - 1][2] - 1]);
      }
      if (mesup < 2) {
        nesup = 0;
        ierr = 3;
        return;
      }
      nesup = 2;
      elsup[1] = inear;
      // Column entry k is the neighbour across the face opposite local vertex k. A negative entry
      // is minus a boundary triangle number, as bryvolcav_ reads it, so -7 stands for triangle 7
      // and must not be used as a tetrahedron index.
      elsup[2] = esuel(k, inear);
      if (elsup[2] < 1) ierr = 12;
      return;
    }
    case 2: {
      if (verbose) kline("case edg");
      int ends[2], m = 0;
      for (int q = 1; q <= 4; ++q)
        if (q != small[0] && q != small[1]) ends[m++] = t[q - 1];
      int e = 0;
      inivolcav1_(intmat, esuel, lelem, imark, ends[0], ends[1], inear, mesup, nesup, elsup, ipos, e);
      // The offset keeps service codes apart from this routine's own: a shell code 3 comes out as
      // 203.
      if (e > 0) ierr = e + 200;
      return;
    }
    case 3: {
      if (verbose) kline("case ver");
      int vtx = 0;
      for (int q = 1; q <= 4; ++q)
        if (q != small[0] && q != small[1] && q != small[2]) vtx = t[q - 1];
      if (vtx == 0) {
        nesup = 0;
        ierr = 13;
        return;
      }
      int e = 0;
      with_counter(imark, [&](StampCounter& sc) {
        ball3_(intmat, esuel, lelem, sc, vtx, inear, mesup, nesup, elsup, ipos, e);
      });
      if (e > 0) ierr = e + 300;
      return;
    }
    // Four small coordinates contradict each other: u, v and w near 0 make s near 0, not near 1.
    default:
      nesup = 0;
      ierr = 11;
      return;
  }
}

void extcavremcst_(Cols<const int> intmat, Cols<const int> esuel, Vec1<int> lelem, int& imark, Vec1<const int> flag,
                   int mesup, int& nesup, Vec1<int> elsup, int& ierr) {
  ierr = 0;
  const int mk = ++imark;
  // A full list is refused even if no neighbour would qualify: 100 entries with a capacity of 100
  // give 2.
  if (nesup >= mesup) {
    ierr = 2;
    return;
  }
  for (int i = 1; i <= nesup; ++i) {
    if (elsup[i] < 1) {
      ierr = 1;
      return;
    }
    // The whole cavity is stamped before any growth; otherwise a neighbour further down the list
    // would be appended a second time.
    lelem[elsup[i]] = mk;
  }
  // nesup rises inside the loop, so added tetrahedra are examined for neighbours too. The walk
  // ends because a tetrahedron is stamped when added and cannot enter again.
  for (int i = 1; i <= nesup; ++i) {
    const int t = elsup[i];
    for (int k = 1; k <= 4; ++k) {
      const int u = esuel(k, t);
      if (u <= 0 || lelem[u] == mk) continue;
      bool all = true;
      for (int q = 1; q <= 4 && all; ++q) all = flag[intmat(q, u)] >= 1;
      if (!all) continue;
      if (nesup + 1 > mesup) {
        ierr = 3;
        return;
      }
      elsup[++nesup] = u;
      lelem[u] = mk;
    }
  }
}

void extcavrempts_(Cols<const int> intmat, Cols<const int> esuel, Vec1<const int> base, Vec1<int> lelem,
                   Vec1<int> pmark, int& imark, int nrem, Vec1<const int> lrem, int mesup, int& nesup,
                   Vec1<int> elsup, Vec1<int> ipos, int mcol, int& ncol, Vec1<int> lcol, int& ierr) {
  ierr = 0;
  ncol = 0;
  if (mcol <= 0) {
    ierr = 3;
    return;
  }
  // The value c marks both the listed points in pmark and the cavity in lelem; the arrays are
  // separate, so the two uses do not clash.
  const int c = ++imark;
  for (int i = 1; i <= nrem; ++i) {
    if (lrem[i] < 1) {
      ierr = 1;
      return;
    }
    pmark[lrem[i]] = c;
  }
  for (int i = 1; i <= nesup; ++i) {
    if (elsup[i] < 1) {
      ierr = 2;
      return;
    }
    lelem[elsup[i]] = c;
  }
  // Listed points on the faces between the cavity and its outside neighbours.
  for (int i = 1; i <= nesup; ++i) {
    const int t = elsup[i];
    for (int k = 1; k <= 4; ++k) {
      const int n = esuel(k, t);
      if (n <= 0 || lelem[n] == c) continue;
      for (int q = 1; q <= 4; ++q) {
        if (esuel(q, n) == t) continue;  // the vertex of n opposite the shared face
        const int v = intmat(q, n);
        if (pmark[v] != c) continue;
        if (ncol >= mcol) {
          ierr = 4;
          return;
        }
        lcol[++ncol] = v;
        // Moving the mark off c makes a point count once, however many faces share it.
        pmark[v] = c + 1;
      }
    }
  }
  // Moves the counter past both values in use: with c = 41, collected points carry 42, and the
  // next increment gives 43.
  imark = c + 1;
  for (int i = 1; i <= ncol; ++i) {
    const int v = lcol[i];
    // The ball is written straight behind the cavity, so it must fit there whole, including
    // tetrahedra already in the cavity: a capacity of 100 with 90 entries leaves room for 10.
    const int room = mesup - nesup;
    int nb = 0, e = 0;
    Vec1<int> tail(elsup.data() + nesup), tpos(ipos.data() + nesup);
    with_counter(imark, [&](StampCounter& sc) {
      ball3_(intmat, esuel, lelem, sc, v, base[v], room, nb, tail, tpos, e);
    });
    if (e != 0) {
      ierr = e + 100;
      return;
    }
    const int mk = ++imark;
    // The ball walk puts its own stamps in lelem, so the current cavity is stamped afresh before
    // duplicates are sought.
    for (int j = 1; j <= nesup; ++j) lelem[elsup[j]] = mk;
    const int n0 = nesup;
    // Compacts the tail in place; nesup never passes the entry being read. With n0 = 10, nb = 3
    // and entry 12 already in the cavity, entry 11 stays, 13 moves to 12, and nesup ends at 12.
    // The positions in ipos are not moved along.
    for (int j = 1; j <= nb; ++j) {
      const int b = elsup[n0 + j];
      if (lelem[b] == mk) continue;
      lelem[b] = mk;
      elsup[++nesup] = b;
    }
  }
}

void bryvolcav_(Cols<const int> intmat, Cols<const int> esuel, Vec1<int> lelem, Vec1<int> pmark, int& imark,
                int nesup, Vec1<const int> elsup, int mfac, int& nfac, Vec1<int> lfac, int mpair, int& npair,
                Cols<int> pairs, int mpts, int& npts, Vec1<int> lpts, int& ierr) {
  ierr = 0;
  nfac = npair = npts = 0;
  // One fresh value serves tetrahedra and vertices alike. All entries are stamped before the faces
  // are examined, otherwise a face between two cavity tetrahedra could pass for an outer one.
  const int mk = ++imark;
  for (int i = 1; i <= nesup; ++i)
    if (elsup[i] > 0) lelem[elsup[i]] = mk;
  for (int i = 1; i <= nesup; ++i) {
    const int t = elsup[i];
    if (t <= 0 || intmat(1, t) <= 0) continue;
    for (int k = 1; k <= 4; ++k) {
      const int e = esuel(k, t);
      if (e < 1) {
        if (nfac + 1 > mfac) {
          ierr = 1;
          return;
        }
        // Triangles carry no stamp, so a number met from two cavity tetrahedra is entered once for
        // each.
        lfac[++nfac] = -e;
        continue;
      }
      if (lelem[e] == mk) continue;
      if (npair + 1 > mpair) {
        ierr = 2;
        return;
      }
      ++npair;
      pairs(1, npair) = k;
      pairs(2, npair) = t;
      // Only faces towards outside tetrahedra supply points; a vertex that lies solely on boundary
      // triangles of the cavity is not listed.
      for (int q : kTetFace[k - 1]) {
        const int v = intmat(q, t);
        if (pmark[v] == mk) continue;
        if (npts + 1 > mpts) {
          ierr = 3;
          return;
        }
        pmark[v] = mk;
        lpts[++npts] = v;
      }
    }
  }
}
