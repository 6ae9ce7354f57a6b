/*
 * Cleans a triangle surface in place: close points are merged, collapsed or repeated triangles are
 * marked deleted, then crossing pairs are repaired. The steps share the mesh record and mark a
 * deleted triangle by a first vertex of 0. Merging comes before the duplicate search, because it
 * is what makes triangles collapse or coincide. Neither step touches the neighbour table fsufa,
 * which the crossing search reads to skip adjacent triangles.
 */
#include "driver/vardoa_cadcheck.hpp"

#include <algorithm>
#include <cstdio>

#include "driver/vardoa_backloc.hpp"
#include "driver/vardoa_octree.hpp"
#include "kernel/surface/am_facecross.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "meshio/am_inout_side.hpp"
#include "support/am_hash.hpp"
#include "support/cols.hpp"
#include "support/vardoa_msh.hpp"

namespace {

constexpr int kMaxCrossingPasses = 20;

}  // namespace

void vardoa_checkSurface(msh* mesh, int* ierr, Parser* /*opt*/) {
  std::printf("\n  Checking surface mesh auto-intersection ");
  if (ierr) *ierr = 0;
  getcrossfaces_(mesh ? mesh->nface : 0);
}

int vardoa_selfcloser(const double box[6], Parser* /*opt*/, msh* mesh, double eps) {
  if (mesh == nullptr) return 0;
  msh& m = *mesh;
  // The tolerance scales with the largest extent: sides 2, 1 and 0 with eps 0.001 give tol 0.002.
  // The negated test also catches a NaN extent.
  double len = std::max({box[1] - box[0], box[3] - box[2], box[5] - box[4]});
  if (!(len > 0.0)) len = 1.0;
  const double tol = eps * len;
  PointOctree filter;
  vardoa_newoctree(&filter);
  vardoa_emptypoifilter(&filter, box);
  int filtered = 0, kept = 0;
  for (int i = 1; i <= m.npoin; ++i) {
    const double* x = m.coord + 3 * std::size_t(i - 1);
    int nearest = 0;
    double d2 = 1e30;
    // The search runs before point i is inserted, or i would find itself at distance 0. The filter
    // holds kept points only, so an image is itself a kept point and lpoin needs no chain of
    // lookups.
    vardoa_keepcloser(&filter, m.npoin, m.coord, x, &nearest, &d2);
    // Distances are compared squared: with tol 0.002 the limit is 4e-6, so a point 0.0015 away
    // (2.25e-6) merges.
    if (nearest > 0 && d2 <= tol * tol) {
      m.lpoin[i - 1] = nearest;
      ++filtered;
    } else {
      m.lpoin[i - 1] = i;
      vardoa_inspoifilter(&filter, m.npoin, m.coord, i);
      ++kept;
    }
  }
  for (int f = 0; f < m.nface; ++f) {
    int* t = m.bface + 4 * std::size_t(f);
    for (int k = 0; k < 3; ++k) {
      // The range test leaves the 0 of a deleted triangle as it is.
      if (t[k] > 0 && t[k] <= m.npoin) t[k] = m.lpoin[t[k] - 1];
    }
  }
  std::printf(" %10d points filtered %10d kept eps = %lg absolute eps %lg \n", filtered, kept, tol, eps);
  vardoa_freeoctree(&filter);
  return 1;
}

int vardoa_selfduplicated(Parser* /*opt*/, msh* mesh) {
  if (mesh == nullptr) return 0;
  msh& m = *mesh;
  HashTable* table = vardoa_NewHashTable(std::max(1, m.nface), std::max(1, m.nface));
  int filtered = 0, kept = 0;
  for (int f = 1; f <= m.nface; ++f) {
    int* t = m.bface + 4 * std::size_t(f - 1);
    if (t[0] <= 0) continue;
    const bool degenerate = t[0] == t[1] || t[1] == t[2] || t[2] == t[0];
    // Testing for equal vertices first keeps degenerate triangles out of the table.
    if (degenerate || vardoa_HashTabFindTetVoi(table, t[0], t[1], t[2]) != nullptr) {
      t[0] = 0;
      ++filtered;
    } else {
      vardoa_AddHashTabTetVoi(table, f, t[0], t[1], t[2], 0);
      ++kept;
    }
  }
  std::printf(" %10d faces  filtered %10d kept \n", filtered, kept);
  vardoa_FreeHashTable(table);
  return 1;
}

int vardoa_selfintersect(const double /*box*/[6], Parser* /*opt*/, msh* mesh) {
  if (mesh == nullptr) return 0;
  msh& m = *mesh;
  Cols<double> coord(m.coord, 3);
  Cols<int> bface(m.bface, 4), fsufa(m.fsufa, 4);
  Vec1<int> lfasu(m.lfasu), stamp(m.lface);
  StampCounter counter(m.stamp);
  counter.attach(m.lface, &m.nface);
  for (int pass = 0; pass < kMaxCrossingPasses; ++pass) {
    const int mark = counter.take(1);
    // The pass reports the growth in points, which can differ from the number of crossings found.
    const int npoin0 = m.npoin;
    int found = 0;
    for (int i = 1; i <= m.nface; ++i) {
      if (bface(1, i) <= 0) continue;
      for (int k = 1; k <= m.nface; ++k) {
        if (k == i || bface(1, k) <= 0 || stamp[k] == mark) continue;
        // Only edge neighbours are skipped; triangles sharing just a vertex are still tested.
        if (fsufa(1, i) == k || fsufa(2, i) == k || fsufa(3, i) == k) continue;
        int icross = 0, ierro = 0, icaver = 0;
        am_facecross_(m.npmax, m.nfamax, m.npoin, m.nface, i, k, coord, bface, fsufa, lfasu, counter, stamp, icross,
                      ierro, icaver);
        if (icross != 1) continue;
        ++found;
        std::printf("  %d self-intersection detected  \n", found);
        gmfwrtmshgeo_(&m, "reorder-check.meshb", 3, m.npoin, 0, m.nface, Cols<const double>(m.coord, 3),
                      Cols<const int>(m.intmat, 4), Cols<const int>(m.bface, 4), Vec1<const int>(m.lfasu), 0,
                      Cols<const int>(m.bconi, 6));
        bystep_();
        stamp[i] = mark;
        stamp[k] = mark;
        // Triangle i may have been changed by the repair, so the scan moves on to the next one.
        break;
      }
    }
    std::printf(" %10d self intersections corrected\n", m.npoin - npoin0);
    if (found == 0) break;
  }
  counter.detach_all();
  m.stamp = counter.value;
  return 1;
}

int vardoa_selfremesh() { return 1; }
