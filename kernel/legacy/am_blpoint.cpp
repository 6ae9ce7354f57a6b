#include "kernel/legacy/am_blpoint.hpp"

#include <array>
#include <cmath>
#include <vector>

#include "kernel/locate/am_locsurf.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_bl.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

namespace {

bool live_tet(const WalkMesh& m, int e) {
  if (e < 1 || e > m.nelem) return false;
  for (int k = 1; k <= 4; ++k) {
    const int v = m.intmat(k, e);
    if (v < 1 || v > m.npoin) return false;
  }
  return true;
}

void write_path(const LayerWalk& w, const double* p, int ip, int n, const int* list) {
  if (!gmfwrtpath_("path", 3, w.mesh.npoin, 0, w.mesh.coord, p, w.mesh.intmat, ip, n, Vec1<const int>(list)))
    gmf_debug_unwritten("path.meshb");
}

// The path of a walk: the first `cap` tetrahedra in `list`, every one counted in n.
struct WalkPath {
  int* list;
  int cap;
  int n = 0;
};

// The walk of am_locate_ and am_locate2_. Returns false when it ended before walking (refusal or p
// at ip), so that the caller neither writes nor reports a path.
bool locate_walk(const LayerWalk& w, const double* p, int ip, int& ielem, double* bary, WalkPath& path, int& ierr) {
  const WalkMesh& m = w.mesh;
  ierr = 1;
  if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) return false;
  if (ip < 1 || ip > m.npoin) return false;
  if (w.lpoin[ip] != ip) {
    kprint("  ## ERROR: AM_LOCATE: WRONG INITIAL POINT ");
    kprint("  IP ", ip, " LPOIN ", w.lpoin[ip]);
    return false;
  }
  const int germ = w.base[ip];
  if (!live_tet(m, germ)) return false;
  ierr = 0;
  const double dx = p[0] - m.coord(1, ip), dy = p[1] - m.coord(2, ip), dz = p[2] - m.coord(3, ip);
  if (dx * dx + dy * dy + dz * dz <= 0.0) {
    kprint("  ## WARNING: AM_LOCATE: POINT AND TARGET ");
    kprint("  ARE IDENTICAL ");
    ielem = germ;
    return false;
  }
  const int st = w.counter->fresh();
  int cur = germ;
  path.n = 0;
  for (;;) {
    if (path.n < path.cap) path.list[path.n] = cur;
    ++path.n;
    int nneg = 0, neg[4];
    isintet2loc_(m.coord, p, m.intmat, cur, bary, nneg, neg);
    if (nneg == 0) {
      ielem = cur;
      return true;
    }
    w.stamp[cur] = st;
    int serr = 0;
    const int next = nexttet_(cur, nneg, neg, m.esuel, m.nelem, w.stamp, st, *w.rng, serr);
    if (serr != 0) {
      kprint("  ## ERROR: UNKNOWN CONFIGURATION, PLEASE REPORT ");
      kprint("  ielem  ", next);
      kprint("  iold   ", cur);
      kprint("  % path.meshb CREATED ");
      write_path(w, p, ip, path.n < path.cap ? path.n : path.cap, path.list);
      vardoa_internalexit_();
    }
    // The boundary, a revisit, a broken neighbour, or a walk longer than the mesh (a cycle of the
    // random face choices): the last tetrahedron reached, not found.
    if (next <= 0 || !live_tet(m, next) || path.n > m.nelem) {
      ielem = cur;
      ierr = 1;
      return true;
    }
    cur = next;
  }
}

}  // namespace

void am_locate_(const LayerWalk& w, const double* p, int ip, int& ielem, double* bary, int& ierr) {
  std::array<int, kLocatePathCap> list{};
  WalkPath path{list.data(), kLocatePathCap};
  if (!locate_walk(w, p, ip, ielem, bary, path, ierr)) return;
  if (ip == kLocateTracePoint) {
    kprint(" %% path.meshb CREATED ");
    write_path(w, p, ip, path.n < path.cap ? path.n : path.cap, list.data());
    bystep_();
  }
}

void am_locate2_(const LayerWalk& w, const double* p, int ip, int& ielem, double* bary, int mpath, int& npath,
                 Vec1<int> path, int& ierr) {
  WalkPath wp{path.data(), mpath < 0 ? 0 : mpath};
  if (locate_walk(w, p, ip, ielem, bary, wp, ierr)) npath = wp.n;
}

// ---------------------------------------------------------------------------------------------
// Surface edges at boundary points

namespace {

// The two other local vertices of each triangle vertex.
constexpr int kIl2ed[3][2] = {{2, 3}, {1, 3}, {1, 2}};

void edges_of_marker(const BlSurfEdges& s, int wanted, const char* overflow, int ip, int germ, int mfsup,
                     int& nfsup, Vec1<int> fsup, Vec1<int> ipos, int& nedge, int mbedg, int& nedge2, Vec1<int> far,
                     Vec1<int> tri, int& ierr) {
  nedge = 0;
  nedge2 = 0;
  ballfr_(s.bface, s.fsufa, s.fstamp, *s.counter, ip, germ, mfsup, nfsup, fsup, ipos, ierr);
  if (ierr == 1) {
    kprint("  ## ERROR: EDGEFRBL: BALLFR FAILS ");
    nedge = -1;
    return;
  }
  const int st = s.counter->fresh();
  for (int i = 1; i <= nfsup; ++i) {
    const int f = fsup[i];
    if ((s.srfmark[s.lfasu[f]] == 1) != (wanted == 1)) continue;
    const int k = ipos[i];
    for (int j = 0; j < 2; ++j) {
      const int v = s.bface(kIl2ed[k - 1][j], f);
      if (s.vstamp[v] == st) continue;
      if (nedge + 1 >= mbedg) {
        kprint(overflow, mbedg);
        kprint("  RE-COMPILATION NEEDED");
        vardoa_internalexit_();
      }
      s.vstamp[v] = st;
      ++nedge;
      ++nedge2;
      far[nedge] = v;
      tri[nedge] = f;
    }
  }
}

}  // namespace

void edgefrbl_(const BlSurfEdges& s, int ip, int germ, int mfsup, int& nfsup, Vec1<int> fsup, Vec1<int> ipos,
               int& nedge, int mbedg, int& nedge2, Vec1<int> far, Vec1<int> tri, int& ierr) {
  edges_of_marker(s, 1, "  ## ERROR: EDGEFRBL: INCREASE MBEDG", ip, germ, mfsup, nfsup, fsup, ipos, nedge, mbedg,
                  nedge2, far, tri, ierr);
}

void edgefrnobl_(const BlSurfEdges& s, int ip, int germ, int mfsup, int& nfsup, Vec1<int> fsup, Vec1<int> ipos,
                 int& nedge, int mbedg, int& nedge2, Vec1<int> far, Vec1<int> tri, int& ierr) {
  edges_of_marker(s, 0, "  ## ERROR: EDGEFRNOBL: INCREASE MBEDG", ip, germ, mfsup, nfsup, fsup, ipos, nedge, mbedg,
                  nedge2, far, tri, ierr);
}

void getedgfrbl_(const BlSurfEdges& s, int npoib, Cols<const int> bconi, Vec1<const int> lpoin, Vec1<const int> fbase,
                 int medge, int& nedge, Cols<int> edges, int& ierr) {
  nedge = 0;
  ierr = 0;
  std::vector<int> fsup(kBlEdgeBallCap), ipos(kBlEdgeBallCap), near(kBlEdgeBallCap);
  for (int k = 1; k <= npoib; ++k) {
    const int ip = bconi(1, k);
    if (ip < 1 || lpoin[ip] != ip) continue;
    int nfsup = 0;
    ballfr_(s.bface, s.fsufa, s.fstamp, *s.counter, ip, fbase[ip], kBlEdgeBallCap, nfsup, Vec1<int>(fsup.data()),
            Vec1<int>(ipos.data()), ierr);
    if (ierr == 1) {
      kprint("  ## ERROR: EDGEFRBL: BALLFR FAILS ");
      kprint("  ## ERROR: GETEDGFRBL: EDGFRBL FAILED ");
      kprint("  ## ERROR: GETEDGFRBL: AN ERROR OCCURED IN SUB-PROGRAM: EDGEFR OR BALL3");
      vardoa_internalexit_();
    }
    const int st = s.counter->fresh();
    int nnear = 0;
    for (int i = 0; i < nfsup; ++i) {
      const int f = fsup[std::size_t(i)];
      if (s.srfmark[s.lfasu[f]] != 1) continue;
      const int kk = ipos[std::size_t(i)];
      for (int j = 0; j < 2; ++j) {
        const int v = s.bface(kIl2ed[kk - 1][j], f);
        if (s.vstamp[v] == st) continue;
        if (nnear + 1 >= kBlEdgeBallCap) {
          kprint("  ## ERROR: EDGEFRBL: INCREASE MBEDG", kBlEdgeBallCap);
          kprint("  RE-COMPILATION NEEDED");
          vardoa_internalexit_();
        }
        s.vstamp[v] = st;
        near[std::size_t(nnear++)] = v;
      }
    }
    for (int i = 0; i < nnear; ++i) {
      const int v = near[std::size_t(i)];
      if (v <= ip) continue;
      if (nedge + 1 > medge) {
        kprint("  ## WARNING: GETEDGFRBL:INCREASE MEDGE ", medge);
        nedge = medge + 1;
        return;
      }
      ++nedge;
      edges(1, nedge) = ip;
      edges(2, nedge) = v;
    }
  }
}
