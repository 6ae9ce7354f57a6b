/*
 * Builds a distance per vertex, turns it into a layer metric and intersects that into the vertex
 * metric usrmet1 in place. Both entry points check the mesh, fill the distance array and pass it
 * to the same step; they differ in how the distance is made and in the dt they hand to the layer
 * law, 1000 against 4. The second one searches the distance to the selected wall triangles, writes
 * it out, and lowers it to |z| afterwards, so the dumped values do not contain the plane.
 */
#include "kernel/layers/vardoa_blsource.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/layers/am_blfindditw.hpp"
#include "kernel/quality/vardoa_intermet.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "meshio/am_inout.hpp"
#include "metric/am_blmet.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_msh.hpp"

namespace {

// 0.001 x 1.2^10: the thickness of the first ten layers of the law.
constexpr double kCutoff = 0.0061917364223999976;

// usrmet1 is required because it is both an operand of the intersection and the place where the
// result goes.
bool usable(const msh* m) {
  return m != nullptr && m->npoin > 0 && m->nelem > 0 && m->coord != nullptr && m->intmat != nullptr &&
         m->usrmet1 != nullptr;
}

// The layer law from `dist` intersected into the metric of the run.
void impose_layer(msh& m, const std::vector<double>& dist, double dt, int& ierr) {
  const std::size_t np = std::size_t(m.npoin);
  const Cols<const int> bface(m.bface, 4), intmat(m.intmat, 4);
  // Six edges per tetrahedron and three per triangle bound the edge count even if no two elements
  // share an edge; 2 tetrahedra and 4 triangles give 12 + 12 + 1 = 25.
  const int medge = 6 * m.nelem + 3 * std::max(m.nface, 0) + 1;
  std::vector<int> ledge(2 * std::size_t(medge)), head(np + 1), count(np + 1), lpoib(np, 0);
  int nedge = 0, eerr = 0;
  getedge3_el_(m.npoin, std::max(m.nface, 0), m.nelem, medge, nedge, bface, intmat, Cols<int>(ledge.data(), 2),
               Vec1<int>(head.data()), Vec1<int>(count.data()), eerr);
  // Without a table in the mesh, lpoib stays zero for all the vertices.
  if (m.lpoib != nullptr) std::copy(m.lpoib, m.lpoib + np, lpoib.begin());
  std::vector<double> layer(6 * np), grad(3 * np), work(np), weight(np);
  am_iblmet3_(m.npoin, std::max(m.nface, 0), m.nelem, nedge, Cols<const double>(m.coord, 3),
              Vec1<const int>(lpoib.data()), bface, intmat, Cols<const int>(ledge.data(), 2),
              Vec1<const double>(dist.data()), Cols<double>(layer.data(), 6), Cols<double>(grad.data(), 3), 0.001, 1.2,
              0.5, 1.0, dt, Vec1<double>(work.data()), Vec1<double>(weight.data()));
  for (std::size_t i = 0; i < np; ++i) {
    double res[6];
    // The result goes through res because it is then copied over one of the two operands. ierr is
    // rewritten at each vertex.
    vardoa_intermet_(layer.data() + 6 * i, m.usrmet1 + 6 * i, res, ierr);
    std::copy(res, res + 6, m.usrmet1 + 6 * i);
  }
}

}  // namespace

void vardoa_source_(msh* mesh, int& ierr) {
  ierr = 1;
  if (!usable(mesh)) return;
  msh& m = *mesh;
  std::vector<double> dist(std::size_t(m.npoin));
  for (int i = 0; i < m.npoin; ++i) dist[std::size_t(i)] = std::fabs(m.coord[3 * std::size_t(i) + 2]);
  // kCutoff is printed for information; the law receives 0.001 and 1.2 as arguments of its own, so
  // a change must be made in both places.
  kprintf(" cutoff %lg \n", kCutoff);
  impose_layer(m, dist, 1000.0, ierr);
}

void vardoa_source0_(msh* mesh, int& ierr) {
  ierr = 1;
  if (!usable(mesh)) return;
  msh& m = *mesh;
  const std::size_t np = std::size_t(m.npoin);
  std::vector<int> wall;
  int nwall = 0;
  for (int f = 1; f <= m.nface; ++f) {
    const int* t = m.bface + 4 * std::size_t(f - 1);
    const int ref = m.lfasu ? m.lfasu[f - 1] : 0;
    // A mesh without lfasu gives ref 0 here, so no triangle is kept and nwall stays 0.
    if (t[0] < 1 || ref < 7 || ref > 9) continue;
    wall.insert(wall.end(), {t[0], t[1], t[2], f});
    ++nwall;
  }
  // Four spare entries keep data() valid when no triangle was kept; nwall does not count them.
  wall.resize(wall.size() + 4);
  std::vector<int> lfstart(np), nearest(np), status(np);
  std::vector<double> dist(np), shape(3 * np);
  std::vector<int> nobconi(6, 0);
  blfindditw_(m.npoin, m.nelem, Cols<const int>(m.intmat, 4), Cols<const double>(m.coord, 3),
              m.bconi ? m.nbpoi : 0, Cols<const int>(m.bconi ? m.bconi : nobconi.data(), 6), nwall,
              Cols<const int>(wall.data(), 4), Vec1<int>(lfstart.data()), Vec1<int>(nearest.data()),
              Vec1<double>(dist.data()), Cols<double>(shape.data(), 3), Vec1<int>(status.data()));
  if (!gmfwrtmshgeo_(&m, "dist.meshb", 3, m.npoin, m.nelem, m.nface, Cols<const double>(m.coord, 3),
                     Cols<const int>(m.intmat, 4), Cols<const int>(m.bface, 4), Vec1<const int>(m.lfasu), m.nbpoi,
                     Cols<const int>(m.bconi, 6)))
    gmf_debug_unwritten("dist.meshb");
  if (!gmfwrtsol_("dist.solb", 3, 1, m.npoin, Cols<const double>(dist.data(), 1))) gmf_debug_unwritten("dist.solb");
  for (std::size_t i = 0; i < np; ++i) {
    const double z = std::fabs(m.coord[3 * i + 2]);
    // With |z| = 0.02 and a triangle distance of 0.05 the vertex takes 0.02.
    if (z <= dist[i]) dist[i] = z;
  }
  kprintf(" cutoff %lg \n", kCutoff);
  impose_layer(m, dist, 4.0, ierr);
}
