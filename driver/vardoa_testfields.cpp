/*
 * Fills, counts and transfers simple per-entity data on a mesh record. The functions share no
 * state and can be called in any order; three of them work straight on the record's or caller's
 * arrays. The reference transfer has a fixed sequence: it loads a background mesh, builds an
 * octree over its faces, then for each boundary triangle narrows the candidates from leaves to
 * faces to overlapping boxes before projecting its centre. Entity numbers start at 1 and go
 * through Cols views, while plain vectors are indexed from 0.
 */
#include "driver/vardoa_testfields.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "driver/vardoa_back.hpp"
#include "driver/vardoa_backloc.hpp"
#include "driver/vardoa_read.hpp"
#include "kernel/locate/am_locsurf.hpp"
#include "kernel/locate/am_octree.hpp"
#include "kernel/locate/am_octreefa.hpp"
#include "meshio/am_inout.hpp"
#include "support/cols.hpp"
#include "support/vardoa_msh.hpp"
#include "support/vardoa_optrec.hpp"

void vardoa_setdirection1(const Parser* opt, const msh* mesh, const void* /*spare*/, int npoin, double* dir) {
  if (!opt || !mesh || !dir) return;
  const int fun = opt->dirFun;
  if (fun < 1 || fun > 3) return;
  const Cols<const double> x(mesh->coord, 3);
  const Cols<double> d(dir, 6);
  // Only x and y are passed on, so the z of a point has no influence on its direction.
  for (int p = 1; p <= npoin; ++p) direction_of(fun, x(1, p), x(2, p), d.col(p));
}

void countbdry(int n, const int* bconi) {
  const Cols<const int> b(bconi, 6);
  int surface = 0, line = 0, corner = 0;
  for (int k = 1; k <= n; ++k) {
    const int type = b(4, k);
    if (type == 0) ++corner;
    else if (type == 1) ++line;
    else ++surface;
  }
  std::printf("  %10d Points inside surfaces \n", surface);
  std::printf("  %10d Points along  lines \n", line);
  std::printf("  %10d Points corners  \n", corner);
}

void vardoa_createsolet(const msh* mesh) {
  if (!mesh) return;
  const msh& m = *mesh;
  const Cols<const double> x(m.coord, 3);
  const Cols<const int> tet(m.intmat, 4);
  // At least one entry, so that data() points at real storage even without tetrahedra.
  std::vector<double> sol(std::size_t(std::max(m.nelem, 1)));
  for (int t = 1; t <= m.nelem; ++t) {
    double c[3] = {0, 0, 0};
    for (int j = 1; j <= 4; ++j)
      for (int k = 0; k < 3; ++k) c[k] += x(k + 1, tet(j, t));
    for (double& v : c) v *= 0.25;
    // For the vertices (0,0,0), (1,0,0), (0,1,0), (0,0,1) the mean is 0.25 in each coordinate, and
    // the value is cos(0.25^4) = cos(0.00390625), about 0.999992.
    sol[std::size_t(t - 1)] = std::cos(c[0] * c[0] * c[1] * c[2]);
  }
  gmfwrtelsol_("soltet.sol", m.ldcoord, 1, m.nelem, Cols<const double>(sol.data(), 1));
}

int vardoa_mapRef(const Parser* opt, msh* mesh, const void* /*spare*/) {
  if (!opt || !mesh) return 1;
  msh& m = *mesh;
  BackMsh bak;
  struct BackGuard {
    BackMsh* b;
    BoxOctree* o;
    ~BackGuard() {
      vardoa_FreeFaceOctree(o);
      vardoa_FreeBackMsh(b);
    }
  };
  BoxOctree fo;
  // Declared after bak and fo, so it is destroyed first and releases their contents while both
  // still exist.
  BackGuard guard{&bak, &fo};
  vardoa_IniBackMsh(&bak);
  vardoa_ReadBackMsh(opt, &bak, &m);
  vardoa_FaceOctree(bak.npoib, bak.coorb, bak.nfacb, bak.bfasb, &fo);

  const Cols<const double> x(m.coord, 3);
  const Cols<int> bface(m.bface, 4);
  const Cols<const int> bfasb(bak.bfasb, 4);
  const Cols<const double> rfacb(bak.rfacb, 3);
  // One capacity serves both the leaf list and the face list, hence the larger count: 100 faces
  // and a noct of 300 give 364.
  const int mlist = std::max(bak.nfacb, fo.noct) + 64;
  std::vector<int> lcloo(std::size_t(mlist) + 1), lclof(std::size_t(mlist) + 1), work(std::size_t(mlist) + 1);
  for (int f = 1; f <= m.nface; ++f) {
    if (bface(4, f) != 1) continue;
    double c[3];
    for (int k = 0; k < 3; ++k) c[k] = 0.333 * (x(k + 1, bface(1, f)) + x(k + 1, bface(2, f)) + x(k + 1, bface(3, f)));
    // The octree is searched in its own shifted and scaled coordinates; c stays in mesh
    // coordinates for the projection onto coorb.
    double s[3] = {c[0], c[1], c[2]};
    trafco_(3, 1, s, fo.shift, fo.scale);
    int ncloo = 0, err = 0;
    closoc30_(0, fo.nioct, fo.nroct, mlist, ncloo, 0, lcloo.data(), fo.octi, fo.octr, s, s, 0, err);
    if (err != 0 || ncloo == 0) continue;
    int nclof = 0;
    transfaoc_(fo.nioct, mlist, nclof, 0, ncloo, lclof.data(), fo.octi, lcloo.data(), err);
    if (err != 0 || nclof == 0) continue;
    // the faces whose boxes meet the leaves found
    const Cols<const double> leafbox(fo.octr, fo.nroct);
    // Starts inverted so that the first leaf sets every bound.
    double lo[3] = {1e30, 1e30, 1e30}, hi[3] = {-1e30, -1e30, -1e30};
    for (int l = 0; l < ncloo; ++l)
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], leafbox(2 * k + 1, lcloo[std::size_t(l)]));
        hi[k] = std::max(hi[k], leafbox(2 * k + 2, lcloo[std::size_t(l)]));
      }
    filfabbox_(3, fo.nrbox, 0, nclof, lclof.data(), work.data(), fo.ibox, lo, hi);
    int best = 0;
    double dbest = 0.0;
    for (int i = 0; i < nclof; ++i) {
      const int g = lclof[std::size_t(i)];
      double dist = 0.0, bary[3], copro[3];
      int ans = 0, icase = 0;
      isinface2loc_(0, 0, bak.coorb, bfasb.col(g), rfacb.col(g), c, dist, bary, copro, ans, icase);
      if (ans != 1) continue;
      // Face numbers start at 1, so 0 means none found yet; on equal distances the earlier
      // candidate stays.
      if (best == 0 || dist < dbest) {
        best = g;
        dbest = dist;
      }
    }
    if (best != 0) bface(4, f) = bak.lfasb[best - 1];
  }
  return 1;
}
