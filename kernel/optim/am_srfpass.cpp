/*
 * Improves the boundary triangles in two independent passes, one moving surface points and one
 * swapping triangle edges. Both gather a front of triangles whose stored quality is at or above a
 * threshold, larger being worse, work through it, and build a smaller or newer front for the next
 * sweep until it is empty or a sweep changes nothing. The smoothing pass keeps the bad triangles
 * that a move touched, while the swap pass restarts from the triangles it has just created. They
 * share the work lists of SrfPassWork, which must be sized for the mesh beforehand and hold
 * nothing worth keeping between calls.
 */
#include "kernel/optim/am_srfpass.hpp"

#include <algorithm>

#include "kernel/cavity/am_genins.hpp"
#include "kernel/optim/am_moveviews.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "kernel/topo/am_mesh_sort.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_msh.hpp"

namespace {

constexpr double kFaceScale = 0.28867513459481287;  // 1 / (2 sqrt 3): stored to normalised quality
constexpr double kFaceTwo = 6.92820323027551;       // 4 sqrt(3): the normalised quality 2
constexpr double kShrink = double(0.95f);
constexpr int kInsDum = 500;

// Converts a normalised quality to the stored scale. An option of 3 gives about 10.39; one below
// 1, such as 0.5, is replaced by the normalised quality 2, about 6.93.
double threshold(double q) { return q < 1.0 ? kFaceTwo : q / kFaceScale; }

bool live(const msh& m, int f) { return f >= 1 && f <= m.nface && m.bface[std::size_t(f - 1) * 4] > 0; }

// Gives -1 for a vertex without a boundary entry, so a comparison with a boundary type fails for
// interior points.
int ptype(const msh& m, int v) {
  const int ib = m.lpoib[v - 1];
  return ib > 0 ? m.bconi[std::size_t(ib - 1) * 6 + 3] : -1;
}

// Zero-filled storage of at least one entry, released with std::free because it comes from calloc.
// Running out of memory ends the program instead of returning null.
template <class T>
std::unique_ptr<T, decltype(&std::free)> block(int n) {
  std::unique_ptr<T, decltype(&std::free)> p(static_cast<T*>(std::calloc(std::size_t(std::max(n, 1)), sizeof(T))),
                                             &std::free);
  if (!p) vardoa_memoryexit_();
  return p;
}

// Arrays are shared with m but the counts are copies, so they have to be copied back after an
// operation that changes them.
CavMesh cav_mesh(msh& m) {
  CavMesh c;
  c.mesh = &m;
  c.melem = m.nemax, c.mface = m.nfamax, c.npoin = m.npoin, c.nbpoi = m.nbpoi, c.nelem = m.nelem, c.nface = m.nface;
  c.coord = m.coord, c.intmat = m.intmat, c.esuel = m.esuel, c.bface = m.bface, c.fsufa = m.fsufa;
  c.lfasu = m.lfasu, c.lpoib = m.lpoib, c.bconi = m.bconi, c.bconr = m.bconr, c.met = m.usrmet1;
  c.velem = m.velem, c.helem = m.helem, c.vele1 = m.vele1, c.facare = m.hface1, c.facqua = m.hface2;
  c.pmark = m.pmark, c.lface = m.lface, c.lelem = m.lelem, c.imark = m.stamp, c.coltet = m.coltet;
  return c;
}

}  // namespace

SrfPassWork::SrfPassWork(int mf, int mp)
    : mface(std::max(mf, 1)),
      mpoin(std::max(mp, 1)),
      front(block<int>(mface)),
      tags(block<int>(mface)),
      points(block<int>(mpoin)),
      pface(block<int>(mpoin)),
      frontq(block<double>(mface)),
      ball(32000, 8000) {}

void am_movsrf_(msh& m, Vec1<const int> selected, Vec1<const int> tagvol, SrfPassWork& w, int& nfront, int* result,
                int nresult) {
  std::fill(result, result + std::max(nresult, 0), 0);
  if (m.nface <= 0) return;
  // The lists are indexed by triangle and by point number, so a shortage is fatal instead of being
  // cut short.
  if (m.nface > w.mface || m.npoin > w.mpoin) {
    kprint("  ## ERROR: AM_MOVSRF: INCREASE THE WORK LISTS ", w.mface, w.mpoin);
    vardoa_internalexit_();
  }
  double q = 0.0;
  am_getsrfsmooqunchk_(0, m.iopt, m.dopt, q);
  const int icrit = at(m.iopt, Iopt::quality_criterion);
  const double dopt1 = at(m.dopt, Dopt::height_target2);
  const double T = threshold(q);
  int* front = w.front.get();
  double* frontq = w.frontq.get();
  const Vec1<int> tag(w.tags.get()), pface(w.pface.get());
  int* points = w.points.get();
  const Vec1<const double> facqua(m.hface2);

  MoveCounters c(m);
  WalkRandom rng(1);
  const MoveBack bk = move_back(m, c.back, rng);
  MoveBall& ball = w.ball.ball;
  // Reads the current quality at each call, so the same test picks the first front and later tells
  // which triangles are still bad.
  auto candidate = [&](int f) { return live(m, f) && selected[m.lfasu[f - 1]] == 1 && facqua[f] >= T; };

  const int s = c.mesh.fresh();
  int n = 0;
  double gqmax = 0.0;
  for (int f = 1; f <= m.nface; ++f) {
    if (!live(m, f)) continue;
    // The storage is reused between calls, and the swap pass writes triangle numbers in it. Sweeps
    // count from 1, so 0 matches none of them, whereas a leftover value could.
    tag[f] = 0;
    if (!candidate(f)) continue;
    m.lface[f - 1] = s;
    front[n] = f;
    frontq[n++] = facqua[f];
    gqmax = std::max(gqmax, facqua[f]);
  }
  nfront = n;
  kprint(" gqmax ", gqmax, "nefro ", n);

  double tolqua = 0.99;
  for (int sweep = 1; n > 0; ++sweep) {
    qsortri_(n, frontq, front);
    const int ps = c.mesh.fresh();
    int npts = 0;
    // Lists each movable point once. Its pface is the first front triangle holding it, counted
    // from the end of the sorted list, and serves as the start of its ball.
    for (int i = n - 1; i >= 0; --i) {
      const int f = front[i];
      for (int k = 0; k < 3; ++k) {
        const int v = m.bface[std::size_t(f - 1) * 4 + std::size_t(k)];
        if (ptype(m, v) != 2 || m.pmark[v - 1] == ps) continue;
        m.pmark[v - 1] = ps;
        points[npts++] = v;
        pface[v] = f;
      }
    }
    kprint(" npsmo ", npts);
    const MoveLimits lim{T, tolqua, gqmax, dopt1, icrit};
    int moves = 0;
    for (int i = 0; i < npts; ++i) {
      const int v = points[i];
      if (!live(m, pface[v]) || ptype(m, v) != 2) continue;
      // The move is given the number just past the last point as a spare one, so a free slot must
      // exist. The state is stored on this way out as well.
      if (m.npoin + 1 > m.npmax) {
        kline(" ** warning : not enough memory to perform (surface) point smoothing ");
        c.store(m);
        return;
      }
      MoveMesh mm = move_mesh(m, tagvol, c.mesh, selected);
      int ierr = 0;
      movptoemetsrf_(v, pface[v], m.npoin + 1, mm, bk, lim, ball, ierr);
      if (ierr != 0) continue;
      ++moves;
      // Stamps the triangles around the moved point with the sweep number; the selection of the
      // next front relies on it.
      for (int j = 1; j <= ball.nfsup; ++j) tag[ball.fsup[j]] = sweep;
    }
    kprint(n, npts, " nmov ", moves, " tolqua ", tolqua, " gqmax ", gqmax);
    result[0] += moves;
    // The next front: the bad triangles of this one that a move touched, in their order.
    int kept = 0;
    double worst = 0.0;
    // Compacts in place: kept does not exceed i, so entries are read before they are overwritten.
    // The worst value also covers bad triangles that no move touched, though they leave the front.
    for (int i = 0; i < n; ++i) {
      const int f = front[i];
      if (!candidate(f)) continue;
      worst = std::max(worst, facqua[f]);
      if (tag[f] != sweep) continue;
      front[kept] = f;
      frontq[kept++] = facqua[f];
    }
    gqmax = worst;
    n = nfront = kept;
    if (tolqua > 1.0) tolqua *= kShrink;
    if (moves == 0) break;
  }
  c.store(m);
}

void am_swpsrf_(msh& m, Vec1<const int> excluded, Vec1<const int> tagvol, SrfPassWork& w, int& nfront, int* result) {
  std::fill(result, result + 6, 0);
  int swap = 0;
  am_getsrfswap_(0, m.iopt, m.dopt, swap);
  if (m.nface <= 0 || swap <= 0) return;
  if (m.nface > w.mface) {
    kprint("  ## ERROR: AM_SWPSRF: INCREASE THE WORK LISTS ", w.mface);
    vardoa_internalexit_();
  }
  double q = 0.0;
  int icad = 0;
  am_getsrfswapqunchk_(0, m.iopt, m.dopt, q);
  am_getsrfswapscad_(0, m.iopt, m.dopt, icad);
  const double dopt1 = at(m.dopt, Dopt::height_target2);
  const int verb = at(m.iopt, Iopt::verbosity);
  int iopt[kInsIoptLen];
  double ropt[kInsRoptLen];
  inssetopt_(kInsDum, iopt, ropt);
  inssethtar2_(kInsDum, iopt, ropt, dopt1);
  inssetiblsrf_(kInsDum, iopt, ropt, 1);
  insseticol_(kInsDum, iopt, ropt, 1);
  inssetgeoapp_(kInsDum, iopt, ropt, -1.0);
  inssetnorempts_(kInsDum, iopt, ropt, 1);
  inssetiblkfa_(kInsDum, iopt, ropt, 1);
  inssetngwstp_(kInsDum, iopt, ropt, 5);

  const double T = threshold(q);
  int* front = w.front.get();
  double* frontq = w.frontq.get();
  // Borrows the tag array of the smoothing pass as a plain list of triangle numbers, with room for
  // w.mface entries.
  int* created = w.tags.get();
  const Vec1<const double> facqua(m.hface2);
  // The surface flags work the other way round from the smoothing pass: here the value 1 leaves a
  // surface out.
  auto candidate = [&](int f) { return live(m, f) && excluded[m.lfasu[f - 1]] != 1 && facqua[f] >= T; };

  CavMesh cm = cav_mesh(m);
  int n = 0;
  double gqmax = 0.0;
  for (int f = 1; f <= m.nface; ++f) {
    if (!live(m, f)) continue;
    created[f - 1] = 0;
    if (!candidate(f)) continue;
    front[n] = f;
    frontq[n++] = facqua[f];
    gqmax = std::max(gqmax, facqua[f]);
  }
  nfront = n;
  if (verb >= 1) kprint(" gqmax ", gqmax, " nefro ", n);

  double tol = 0.99;
  bool full = false;
  while (n > 0 && !full) {
    qsortri_(n, frontq, front);
    int done = 0, refused = 0, ncreated = 0;
    for (int i = 0; i < n && !full; ++i) {
      const int f = front[i];
      // An earlier swap of the same sweep may have deleted this triangle.
      if (!live(m, f)) continue;
      FaceSwapEval ev;
      tryfacswp0_(cm, excluded, icad, f, ev);
      int ncand = 0, cand[3];
      srtfacswp0_(ev, ncand, cand, tol);
      // Tries up to three edges of f in the order given and stops at the first swap that succeeds.
      for (int c = 0; c < ncand; ++c) {
        const int k = cand[c];
        int nelem0 = 0, nface0 = 0, ierr = 0, ifull = 0;
        // The evaluation holds two values per edge and the first is passed: edges 1, 2 and 3 read
        // entries 0, 2 and 4.
        dofaceswp_(cm, iopt, ropt, excluded, tagvol, w.swap, f, ev.g[2 * k - 2], k, -1.0, dopt1, nullptr, nelem0,
                   nface0, ierr, &ifull);
        // Copied back after refused swaps too, because live and candidate read the counts of m,
        // not those of the view.
        m.nelem = cm.nelem, m.nface = cm.nface, m.stamp = cm.imark;
        if (ierr == 0) {
          // New triangles follow the old count: nface0 = 200 and m.nface = 202 list 201 and 202.
          // Beyond w.mface the rest are left out of the list.
          for (int g = nface0 + 1; g <= m.nface && ncreated < w.mface; ++g) created[ncreated++] = g;
          ++done;
          break;
        }
        ++refused;
        // Exhausted space stops the edge loop, the front loop and the sweeps through full.
        if (ifull != 0) {
          full = true;
          break;
        }
      }
    }
    if (verb >= 1) kprint(n, " nswp ", done, " tolqua ", tol, " gqmax ", gqmax);
    result[0] += done;
    result[1] += refused;
    // The next front: the bad triangles the swaps created.
    n = 0;
    gqmax = 0.0;
    // Tested again here because a later swap may have deleted a triangle created earlier in the
    // sweep. Triangles whose swaps were refused are not retried.
    for (int i = 0; i < ncreated; ++i) {
      const int f = created[i];
      if (!candidate(f)) continue;
      front[n] = f;
      frontq[n++] = facqua[f];
      gqmax = std::max(gqmax, facqua[f]);
    }
    nfront = n;
    if (tol > 1.0) tol *= kShrink;
    if (done == 0) break;
  }
}
