// What the curved road ("-pk" with a degree of at least 2) can take: its operators remesh a planar
// triangulation in z = 0, so tetrahedra, points off the plane and the global surface road (whose
// straight operators would drop the mid-edge nodes) are refused when the mesh is read.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "driver/vardoa_read_local.hpp"
#include "support/fatal.hpp"
#include "support/vardoa_msh.hpp"
#include "support/vardoa_optrec.hpp"

namespace {

[[noreturn]] void refuse(const Parser& o) {
  std::printf("  ## ERROR: VARDO.A: -pk %d TAKES A PLANAR TRIANGLE MESH IN Z = 0 ONLY \n", o.pk);
  std::printf("  ## FOR EXAMPLE: vardo.a -in square.mesh -gen2d -hmax 0.1 -out plate, THEN vardo.a -in plate.mesh "
              "-pk %d -hmax 0.2 (README, Roads) \n",
              o.pk);
  std::fflush(stdout);
  vardoa_invalidusage_();
}

}  // namespace

void vardoa_checkcurvedinput(const Parser& o, const msh& m) {
  if (o.pk < 2) return;
  if (o.pk > 4) {
    std::printf("  ## ERROR: VARDO.A: -pk %d : THE ELEMENT DEGREE IS 1 TO 4 \n", o.pk);
    refuse(o);
  }
  if (o.snew == 1) {
    std::printf("  ## ERROR: VARDO.A: -pk %d CANNOT RUN WITH -snew (ITS SURFACE OPERATORS ARE STRAIGHT) \n", o.pk);
    refuse(o);
  }
  if (m.nelem > 0) {
    std::printf("  ## ERROR: VARDO.A: -pk %d : THE MESH HAS %d TETRAHEDRA \n", o.pk, m.nelem);
    refuse(o);
  }
  const int ld = m.ldcoord > 0 ? m.ldcoord : 3;
  if (ld < 3 || m.coord == nullptr) return;
  // z = 0 up to the rounding of coordinates of the mesh's size.
  double size = 0.0;
  for (int p = 0; p < m.npoin; ++p)
    for (int k = 0; k < 3; ++k) size = std::max(size, std::fabs(m.coord[std::size_t(p) * ld + k]));
  const double tol = 1e-12 * std::max(size, 1.0);
  for (int p = 0; p < m.npoin; ++p) {
    // Named by its coordinates: the reading renumbers the points.
    const double* x = m.coord + std::size_t(p) * ld;
    if (std::fabs(x[2]) > tol) {
      std::printf("  ## ERROR: VARDO.A: -pk %d : THE POINT AT X = %.15g, Y = %.15g IS OFF THE PLANE Z = 0 (Z = %.15g) \n",
                  o.pk, x[0], x[1], x[2]);
      refuse(o);
    }
  }
}
