/*
 * Works on a surface triangulation held in the caller's arrays, read as 1-based columns: bface
 * gives the vertices of a triangle and its owner tetrahedron, fsufa its neighbours, and a first
 * vertex of zero or less marks an entry to pass over. The routines do not call one another and
 * keep nothing between calls. Only the swap pass changes the mesh, one edge at a time, once the
 * edge table has cleared the edge. The level routine needs its germ triangles set before it can
 * walk from vertex to vertex.
 */
#include "kernel/optim/am_surfront.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "cad/vardoa_ucad.hpp"
#include "kernel/swap/am_swapfr.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_subs.hpp"
#include "kernel/topo/am_topo.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_msh.hpp"

void am_createsurfront_(int mode, int ldbi, int, int, int, int, int nface, int, const int* lpoib, const int* bconi,
                        int, int, const int* coltet, const int* bface, const int* fsufa, const int* lfasu,
                        const int* surfsel, const int* domsel, int, int& nlist, int* list) {
  nlist = 0;
  const Cols<const int> bf(bface, 4), fs(fsufa, 4), bi(bconi, ldbi);
  for (int j = 1; j <= nface; ++j) {
    // The order of the tests matters: the surface number must be known to be positive before it
    // can index surfsel.
    if (bf(1, j) <= 0 || lfasu[j - 1] <= 0 || surfsel[lfasu[j - 1] - 1] != 1) continue;
    if (mode == 1) {
      bool line = false;
      for (int i = 1; i <= 3; ++i) {
        const int p = lpoib[bf(i, j) - 1];
        // A vertex without a boundary point has p = 0, and the test on p keeps it from being read
        // as a column of bconi.
        line = line || (p > 0 && bi(4, p) <= 1);
      }
      if (!line) continue;
    }
    bool out = false;
    // A side without a tetrahedron never rejects the triangle, so a triangle on the outer boundary
    // is judged by its owner alone. A tetrahedron with a colour of zero or less does reject it,
    // before that colour can index domsel.
    for (const int t : {bf(4, j), fs(4, j)})
      if (t > 0 && (coltet[t - 1] <= 0 || domsel[coltet[t - 1] - 1] != 1)) out = true;
    if (!out) list[nlist++] = j;
  }
}

void am_swapsurf_(msh* mesh, const int* iopt, double refq, int ndim, int nnode, int melem, int npoin, int& nelem,
                  int nface, const double* coord, int* intmat, int* esuel, int* bface, int* fsufa, const int* lfasu,
                  int* stamp, const double* met, double* volel, double* quael, double* hgt, double* facare,
                  double* facqua, int* mark, const int* surfsel, int nsurf, int* excl, int* itag1, int* itag2,
                  int* usage, int& ierr) {
  const int adapt = at(Vec1<const int>(iopt), Iopt::surface_adaptation);
  if (adapt <= 0 && adapt != -7) {
    kline("  Surface Mesh swap skipped ");
    return;
  }
  for (int s = 0; s < nsurf; ++s) excl[s] = surfsel[s] == 0 ? 1 : 0;
  kline("  Surface Mesh swap optimization ");
  int counts[10] = {};
  ifilvc_(nelem, itag2, 0);
  if (nface <= 0) return;
  const Cols<int> bf(bface, nnode), fs(fsufa, nnode);
  const Cols<const int> tm(intmat, nnode), vs(esuel, nnode);
  std::vector<int> tstamp, shell, ledg;  // the shell walk's stamps and lists, made at its first use
  StampCounter counter;
  // Surfaces numbered above nsurf have no entry in excl and are accepted without reading it: with
  // nsurf = 3, surface 5 passes.
  const auto surf_ok = [&](int s) { return s > 0 && (s > nsurf || excl[s - 1] == 0); };
  for (int f = 1; f <= nface; ++f) {
    if (bf(1, f) <= 0 || !surf_ok(lfasu[f - 1])) continue;
    for (int k = 1; k <= 3; ++k) {
      const int g = fs(k, f);
      if (g <= 0) continue;
      // A neighbour without a surface ends the work on f altogether, while a neighbour on another
      // or an excluded surface only skips this edge.
      if (lfasu[g - 1] <= 0) break;
      if (!surf_ok(lfasu[g - 1]) || lfasu[g - 1] != lfasu[f - 1]) continue;
      // Edge k lies opposite vertex k, the same numbering as the neighbours in fsufa: k = 1 gives
      // vertices 2 and 3, k = 2 gives 3 and 1, k = 3 gives 1 and 2.
      const int a = bf(k % 3 + 1, f), b = bf((k + 1) % 3 + 1, f);
      int found = 0, type = -1;
      // The key is the vertex pair in increasing order, so both triangles of the edge ask for the
      // same entry. An edge missing from the table is left alone, just like one of another type.
      glofndhashefr_(mesh, std::min(a, b), std::max(a, b), found, type);
      if (found == 0 || type != 0) continue;
      double ref = refq;
      const int owner = bf(4, f);
      if (refq > 0.0 && owner > 0) {
        if (tstamp.empty()) {
          // Sized by melem and not by nelem, because nelem grows with the swaps while the stamps
          // stay in use for the rest of the pass.
          tstamp.assign(std::size_t(melem), 0);
          shell.assign(8192, 0);
          ledg.assign(8192, 0);
        }
        int nesue = 0, jerr = 0, open = 0, sidetet[2] = {0, 0}, sidefac[2] = {0, 0};
        shell3_(tm, vs, Vec1<int>(tstamp.data()), counter, a, b, owner, 8192, nesue, Vec1<int>(shell.data()),
                Vec1<int>(ledg.data()), jerr, 0, open, sidetet, sidefac);
        // A failed shell walk is only reported; the swap is still tried, with refq as its
        // reference.
        if (jerr != 0) {
          kprint(" ## ERROR: AM_SWAPSURF: SHELL3 FAILS ", jerr);
          kprint(" EDGE ", a, b);
        } else {
          // Starts above any stored quality, so the smallest value of the shell replaces it. Shell
          // qualities 0.4, 0.2 and 0.7 give a reference of 0.2, whatever the size of refq.
          ref = 1e300;
          for (int i = 0; i < nesue; ++i) ref = std::min(ref, quael[shell[std::size_t(i)] - 1]);
        }
      }
      // Kept from before the call, so that the tetrahedra appended by the swap can be told from
      // the old ones.
      const int nold = nelem;
      int work[10] = {}, nerng = 0, code = 0;
      swapfrq_(mesh, ndim, nnode, melem, 0, 0, 0, a, b, f, g, npoin, nelem, nface, coord, intmat, esuel, bface, fsufa,
               lfasu, stamp, met, volel, quael, hgt, facare, facqua, mark, 1, ref, nerng, 10, work, code);
      kprint("ierro ", code);
      if (work[0] == 1) {
        // Both counters must have reached their limits for a quiet end. With limits 100 and 50,
        // usage 120 and 60 returns without error, while 120 and 40 sets ierr to 1. Swaps already
        // made stay in the mesh either way.
        if (usage[0] >= work[1] && usage[1] >= work[2]) return;
        kline("  ## ERROR: AM_SWAPSURF: NO MORE AVAILABLE SPACE");
        ierr = 1;
        return;
      }
      if (code == 0) {
        for (int e = nold + 1; e <= nelem; ++e) itag1[e - 1] = itag2[e - 1] = 0;
        usage[0] += nerng;
        // One swap per triangle and pass: the other edges of f are not tried after its
        // connectivity has changed.
        break;
      }
      if (code > 0 && code < 10) ++counts[code];
    }
  }
}

void am_frtopolen_(int npoin, int nface, const int* bface, const int* fsufa, int ldbi, const int* bconi, int nbpoi,
                   int* fbase, int* level, int* list, int& nlist) {
  const Cols<const int> bf(bface, 4), fs(fsufa, 4), bi(bconi, ldbi);
  setbasefr_(npoin, nface, bf, Vec1<int>(fbase));
  // Level 0 means not reached yet and serves as the visited mark, so a vertex enters the list at
  // most once, even when several boundary points share it, and npoin entries are enough.
  std::fill(level, level + npoin, 0);
  nlist = 0;
  for (int p = 1; p <= nbpoi; ++p) {
    const int v = bi(1, p);
    if (v > 0 && bi(4, p) <= 1 && fbase[v - 1] > 0 && level[v - 1] == 0) {
      level[v - 1] = 1;
      list[nlist++] = v;
    }
  }
  constexpr int kMaxNei = 512;
  std::vector<int> pstamp(std::size_t(npoin), 0), fstamp(std::size_t(std::max(nface, 1)), 0), fsup(kMaxNei),
      fpos(kMaxNei), lnei(kMaxNei), lfac(kMaxNei);
  StampCounter counter;
  int first = 0;
  // The list is also the queue: first to last - 1 is the level being expanded, and the vertices
  // found are appended behind it. From a corner at level 1, its neighbours get 2 and their new
  // neighbours 3.
  while (first < nlist) {
    const int last = nlist;
    for (int i = first; i < last; ++i) {
      const int v = list[i];
      int nfsup = 0, nedg2 = 0, nedg = 0, ierr = 0;
      edgefr2_(bf, fs, Vec1<int>(pstamp.data()), Vec1<int>(fstamp.data()), counter, v, fbase[v - 1], kMaxNei, nfsup,
               Vec1<int>(fsup.data()), Vec1<int>(fpos.data()), nedg2, kMaxNei, nedg, Vec1<int>(lnei.data()),
               Vec1<int>(lfac.data()), ierr);
      if (ierr != 0) {
        kline("  ## ERROR: EDGEFR FAILS IN AM_FRTOPOLEN ");
        kprint(" FOR POINT ", v);
        // Vertices not reached by then keep level 0, since the loop that hands out -1 is not run.
        return;
      }
      for (int j = 0; j < nedg; ++j) {
        const int w = lnei[std::size_t(j)];
        if (w > 0 && level[w - 1] == 0) {
          level[w - 1] = level[v - 1] + 1;
          list[nlist++] = w;
        }
      }
    }
    first = last;
  }
  // What is still at 0 has no path of surface edges to a line or corner, as on a closed smooth
  // surface without any. These vertices come last, so the list stays ordered by level before them.
  for (int p = 1; p <= nbpoi; ++p) {
    const int v = bi(1, p);
    if (v > 0 && fbase[v - 1] > 0 && level[v - 1] == 0) {
      level[v - 1] = -1;
      list[nlist++] = v;
    }
  }
}

void am_ucadrprt_(int, int, int ldbi, int ldbr, int nbpoi, const double* coord, const int* bconi,
                  const double* bconr) {
  const Cols<const int> bi(bconi, ldbi);
  const Cols<const double> br(bconr, ldbr), xyz(coord, 3);
  // Negative, so that a projection at distance 0 still counts and sets pmax. Squared distances are
  // compared and the root is taken only for the printed value.
  double dmax = -1.0;
  int pmax = 0;
  for (int p = 1; p <= nbpoi; ++p) {
    if (bi(4, p) != 2) continue;
    const int v = bi(1, p);
    double x[3] = {xyz(1, v), xyz(2, v), xyz(3, v)}, n[3] = {br(3, p), br(4, p), br(5, p)}, xn[3], nn[3];
    // Set to failure before the call, so a projection that leaves it untouched is skipped.
    int32_t ierr = 1;
    const int32_t isurf = bi(5, p);
    am_ucadproj_(isurf, x, n, xn, nn, ierr);
    if (ierr != 0) continue;
    const double d = (xn[0] - x[0]) * (xn[0] - x[0]) + (xn[1] - x[1]) * (xn[1] - x[1]) + (xn[2] - x[2]) * (xn[2] - x[2]);
    if (d > dmax) {
      dmax = d;
      pmax = v;
    }
  }
  if (pmax > 0)
    kprint("####### INFO: MAXIMAL DISTANCE TO CAD ", std::sqrt(dmax), " readched for ip = ", pmax, " coord ",
           xyz(1, pmax), xyz(2, pmax), xyz(3, pmax));
}

void optim_pos_() {}
