// The consistency of quadratic layers: the corner and mid-edge columns of every quadratic BL face
// stop together, and the quality of the quadratic tetrahedra of a layer.
#include <algorithm>

#include "gridlib/ug3/ug3_grid.hpp"
#include "gridlib/vrent3/vrent3_lines.hpp"
#include "gridlib/vrent3/vrent3_walk.hpp"

using vrent3l::state;

void vrent3_p2_blchk(int step) {
  VRENT3_BL_Struct* bl = state().bl;
  const VRENT3_BL_Work_Struct* w = state().blw;
  const VRENT3_Mesh_Struct* m2 = vrent3_get_mesh_struct(2);
  const VRENT3_P2_Mesh_Comp_Struct* p2 = vrent3_p2_get_mesh_comp_struct();
  const VRENT3_Mesh_Struct* m1 = vrent3_get_mesh_struct(1);
  if (!bl || !w || !m1 || !m2 || !m2->inibf || !m2->ibcibf || !p2 || !p2->tria) return;
  // A column is active while its status equals k. At layer 5 the two stop marks are v = -4 and u =
  // -3; step 1 writes only v, while step 2 writes both.
  const int k = bl->ibl, v = 1 - k, u = 2 - k, nbnode = m1->nnodeb;
  int* st = bl->iblstat;
  bool all_active = true, any_stop = false;
  for (int b = 1; b <= bl->nblnb; ++b) {
    all_active &= st[b] == k;
    any_stop |= st[b] == v || (step == 2 && st[b] == u);
  }
  // There is nothing to spread if every column is active or none carries a mark of this layer.
  if (all_active || !any_stop) return;
  // Nodes outside the boundary range map to 0, and a face with such a node is skipped below.
  auto bl_node = [&](int i) { return i >= 1 && i <= nbnode ? w->iblnbinb[i] : 0; };
  const int nf = m2->nbface;
  // A stop can travel from face to face through shared nodes, so the sweeps repeat until one
  // changes nothing, with the face count as the upper bound.
  for (int sweep = 0; sweep < std::max(nf, 1); ++sweep) {
    bool changed = false;
    for (int f = 1; f <= nf; ++f) {
      if (!vrent3l::generating(m2->ibcibf[f])) continue;
      int cn[3], mn[3];
      bool ok = true;
      for (int j = 0; j < 3; ++j) {
        cn[j] = bl_node(m2->inibf[3 * f + j]);
        mn[j] = bl_node(p2->tria[3 * f + j]);
        ok &= cn[j] > 0 && mn[j] > 0;
      }
      if (!ok) continue;
      auto stopped = [&](int b) { return st[b] != k; };
      auto set = [&](int b, int value) {
        // Reporting only real changes is what lets the repeat loops end.
        if (st[b] == value) return false;
        st[b] = value;
        return true;
      };
      for (bool again = true; again;) {
        again = false;
        for (int j = 0; j < 3; ++j) {
          // mid-edge node j on the edge between the other two corners
          const int a = cn[(j + 1) % 3], b = cn[(j + 2) % 3], mid = mn[j];
          if (step == 1) {
            // In step 1 a stopped mid-edge column stops both its corners, and two stopped corners
            // stop the one between them. A single stopped corner leaves the mid-edge column
            // active.
            if (stopped(mid)) {
              if (!stopped(a)) again |= set(a, v);
              if (!stopped(b)) again |= set(b, v);
            }
            if (stopped(a) && stopped(b) && !stopped(mid)) again |= set(mid, v);
          } else {
            for (int c : {a, b})
              if (stopped(c)) again |= set(c, u);
            // If only the mid-edge column has stopped, the corner with the larger iblmap2 stops
            // too, the second one on a tie. The next round then sees one stopped corner.
            const int ns = stopped(a) + stopped(b);
            if (ns == 0 && stopped(mid)) again |= set(w->iblmap2[a] > w->iblmap2[b] ? a : b, u);
            else if (ns == 2) again |= set(mid, u);
            else if (ns == 1 && !stopped(mid)) again |= set(mid, v);
          }
        }
        changed |= again;
      }
    }
    if (!changed) break;
  }
}

// Tests the columns whose status is -(level + 1), in iblord order, by the tetrahedron each would
// add over every surrounding face. At level 5 the candidates carry -6, and a rejected one is set
// to -5.
int vrent3_p2_blchkqv(double qmax, double vtol, int level, int nblf, int nblnb, const int* iblfiblf,
                      const int* iblfiblnb, int* iblstat, const int* iblord, const int* iniblf, const int* iblmap2,
                      const double* xbl, double* xbl_new) {
  const int k = level, c = -(k + 1);
  for (int pos = 1; pos <= nblnb; ++pos) {
    const int n = iblord[pos];
    if (n <= 0 || iblstat[n] != c) continue;
    const int pn = iblmap2[n];
    bool fail = false;
    vrent3l::walk_around(n, iblfiblnb[n], nblf, iblfiblf, iniblf, [&](int, int a, int b) {
      if (fail) return;
      // A neighbour counts at its new position only if it is still a candidate and its iblmap2 is
      // not larger than this column's. Otherwise its old position is used, so earlier rejections
      // affect later tests.
      auto corner = [&](int x) { return iblstat[x] == c && iblmap2[x] <= pn ? xbl_new + 3 * x : xbl + 3 * x; };
      const double* pts[4] = {xbl + 3 * n, corner(a), corner(b), xbl_new + 3 * n};
      const double* mids[6] = {xbl + 3 * n, xbl + 3 * a, xbl + 3 * b, xbl_new + 3 * n, xbl_new + 3 * a, xbl_new + 3 * b};
      double vert[12], mid[18], lo[3], hi[3];
      for (int j = 0; j < 4; ++j)
        for (int d = 0; d < 3; ++d) {
          vert[3 * j + d] = pts[j][d];
          lo[d] = j ? std::min(lo[d], pts[j][d]) : pts[j][d];
          hi[d] = j ? std::max(hi[d], pts[j][d]) : pts[j][d];
        }
      for (int j = 0; j < 6; ++j)
        for (int d = 0; d < 3; ++d) mid[3 * j + d] = mids[j][d];
      double q = 0, vol = 0;
      const double e = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
      // The volume limit scales with the cube of the longest side of the corners' bounding box:
      // vtol 0.001 and a side of 2 require at least 0.008. A nonzero return also rejects the
      // column.
      if (ug3_p2_tet_q_i(&q, &vol, vert, mid) != 0 || q > qmax || vol < vtol * e * e * e) fail = true;
    });
    if (fail) {
      iblstat[n] = -k;
      // Restoring the old position cancels the advance.
      for (int d = 0; d < 3; ++d) xbl_new[3 * n + d] = xbl[3 * n + d];
    }
  }
  // The result counts only columns whose status equals the level, so neither candidates nor
  // rejected ones are included.
  int active = 0;
  for (int b = 1; b <= nblnb; ++b) active += iblstat[b] == k;
  return active;
}
