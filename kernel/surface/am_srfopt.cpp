/*
 * Runs repeated passes over the boundary triangles: each pass fills a heap by stored quality, pops
 * the worst triangle, has its edge flips predicted and hands the promising ones to the swap
 * operator. The flips change the mesh c in place, while the heap holds just the faces found when
 * the pass began, so triangles made by a flip wait for the next pass. The cavity options in
 * insiopt and insropt are overwritten before the first flip and stay changed on return.
 */
#include "kernel/surface/am_srfopt.hpp"

#include <algorithm>
#include <vector>

#include "kernel/quality/am_metric.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_mesh_sort.hpp"
#include "meshio/am_inout.hpp"
#include "support/kprint.hpp"

int optsrfedge_(SrfEdgeMesh& m, int* insiopt, double* insropt, Vec1<const int> lock, double target, FaceSwapWork& w,
                int& ierr) {
  CavMesh& c = m.cav;
  const Cols<const int> tri(c.bface, 4);
  const int verbosity = at(m.iopt, Iopt::verbosity);
  const double tol = at(m.dopt, Dopt::geoapp);
  // Stored quality grows as a triangle gets worse and lacks the factor sqrt(3)/6, so the target is
  // divided by it: a target of 2 gives a threshold of about 6.93.
  const double thr = target / 0.28867513459481287;
  ierr = 0;
  inssetopt_(0, insiopt, insropt);
  inssethtar2_(0, insiopt, insropt, -1.0);
  inssetiblsrf_(0, insiopt, insropt, 1);
  insseticol_(0, insiopt, insropt, 1);
  inssetgeoapp_(0, insiopt, insropt, 0.5);
  inssetnorempts_(0, insiopt, insropt, 1);
  const int mheap = std::max(c.mface, 1);
  std::vector<int> items(static_cast<std::size_t>(mheap));
  std::vector<double> keys(static_cast<std::size_t>(mheap));
  auto locked = [&](int f) { return lock.data() != nullptr && lock[c.lfasu[f - 1]] == 1; };
  int total = 0;
  for (int pass = 1; pass <= 11; ++pass) {
    int nheap = 0, nmark = 0;
    for (int f = 1; f <= c.nface; ++f)
      if (tri(1, f) > 0 && c.facqua[f - 1] >= thr && !locked(f)) {
        adhefa_(mheap, nheap, f, -c.facqua[f - 1], items.data(), keys.data());
        ++nmark;
      }
    if (verbosity >= 1) {
      kprint("  ## info: number of faces ", nmark);
      kprint("     quality target ", target);
    }
    int flips = 0;
    while (nheap > 0 && ierr == 0) {
      const int f = items[0];
      rehefa_(mheap, nheap, 1, items.data(), keys.data());
      // An earlier flip of this pass may have deleted f while it waited in the heap.
      if (tri(1, f) <= 0 || m.place.srf == nullptr) continue;
      FaceSwapEval ev;
      tryfacswp_(c, lock, *m.place.srf, f, ev, &tol);
      int nswap = 0, order[3] = {0, 0, 0};
      srtfacswp_(tol, ev, nswap, order);
      // The remaining predictions were made for f as it was, so they are dropped once a flip
      // deletes it.
      for (int i = 0; i < nswap && tri(1, f) > 0; ++i) {
        const int k = order[i];
        const double qfmax = 1.05 * ev.qnew[k - 1];
        int ne0 = 0, nf0 = 0, code = 0, ifull = 0;
        dofaceswp_(c, insiopt, insropt, lock, m.tagvol, w, f, ev.g[2 * k - 2], k, qfmax, -1.0, m.memspace, ne0, nf0,
                   code, &ifull);
        // Each edge k has two candidate vertices, at 2k-2 and 2k-1 (entries 2 and 3 for edge 2).
        // The second is tried after a refusal, but not after the operator ran out of room.
        if (code != 0 && ifull == 0)
          dofaceswp_(c, insiopt, insropt, lock, m.tagvol, w, f, ev.g[2 * k - 1], k, qfmax, -1.0, m.memspace, ne0, nf0,
                     code, &ifull);
        if (ifull != 0) {
          ierr = 1;
          break;
        }
        if (code == 0) ++flips;
      }
    }
    // Flips made before a failure stay in the mesh, so they are counted before the loop is left.
    total += flips;
    if (verbosity >= 1) kprint(0, " reinsinterd ", flips, " swapped ");
    if (flips == 0 || ierr != 0) break;
  }
  if (verbosity == 0) return total;
  if (lock.data() != nullptr)
    histfacquafx_(c.nface, Vec1<const double>(c.facqua), tri, Vec1<const int>(c.lfasu), lock);
  else
    histfacqua_(c.nface, Vec1<const double>(c.facqua), tri);
  if (verbosity >= 3) {
    gmfwrtmet_("surf2.solb", 3, c.npoin, Cols<const double>(c.met, 6));
    gmfwrtmshgeo_(c.mesh, "surf2.meshb", 3, c.npoin, c.nelem, c.nface, Cols<const double>(c.coord, 3),
                  Cols<const int>(c.intmat, 4), tri, Vec1<const int>(c.lfasu), c.nbpoi, Cols<const int>(c.bconi, 6));
  }
  return total;
}
