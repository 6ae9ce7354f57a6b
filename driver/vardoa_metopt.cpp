/*
 * Fills the metric array from one of three sources, tested in a fixed order: an analytic formula,
 * a constant size, then the sizes implied by the current mesh. A single size h is worked out
 * first, from the option or the bounding box. Its 1/h^2 is the whole constant metric, the z term
 * of three of the formulas and the default handed to the mesh routines. The formulas work point by
 * point from the coordinates alone, while the mesh route picks tetrahedra, triangles or line edges
 * and needs work arrays.
 */
#include "driver/vardoa_metopt.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "driver/vardoa_parser.hpp"
#include "metric/am_implmet.hpp"
#include "metric/am_metexp.hpp"
#include "support/cols.hpp"
#include "support/fatal.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_msh.hpp"

double vardoa_constantsize(double hmax, const double box[6]) {
  if (hmax > 0.0 && hmax < 1e30) return hmax;
  return std::max({box[1] - box[0], box[3] - box[2], box[5] - box[4]});
}

// d[0] acts along (cos theta, sin theta) and d[1] across it; at theta = pi/2 they swap places,
// met[0] taking d[1] and met[3] taking d[0]. met must not overlap d, whose entries are read again
// after met[0] is written.
void vardoa_prodmatsymmat_(double theta, const double d[3], double* met) {
  const double c = std::cos(theta), s = std::sin(theta);
  met[0] = c * c * d[0] + s * s * d[1];
  met[1] = s * c * (d[0] - d[1]);
  met[2] = 0.0;
  met[3] = s * s * d[0] + c * c * d[1];
  met[4] = 0.0;
  met[5] = d[2];
}

namespace {

// 1/0.1^2 as the double computation gives it.
const double kInvH01 = 1.0 / (0.1 * 0.1);

void analytic_metric(int fun, const double* p, double c, double* m) {
  const double x = p[0], y = p[1], z = p[2];
  // The cases below write only their non-zero terms and rely on this clearing for the others.
  for (int k = 0; k < 6; ++k) m[k] = 0.0;
  const double theta = std::atan2(y, x);
  const double r = std::sqrt(x * x + y * y);
  switch (fun) {
    case 1: {
      // The size is 0.005 on the plane x = 0.5 and doubles every 0.05 away from it: 0.02 at a
      // distance of 0.1, then capped at 0.1 from about 0.216 on.
      const double hx = std::min(0.005 * std::pow(2.0, 20.0 * std::fabs(x - 0.5)), 0.1);
      const double hy = std::min(0.005 * std::pow(2.0, 20.0 * std::fabs(y - 0.5)), 0.1);
      m[0] = 1.0 / (hx * hx);
      m[3] = 1.0 / (hy * hy);
      m[5] = c;
      break;
    }
    case 2: {
      // t is 0 on the circle r = 0.75, where the radial size is 0.002 and the tangential one 0.05.
      // At r = 0.65 t is 1, giving 0.01 and 0.1.
      const double t = 10.0 * std::fabs(0.75 - r);
      const double hr = std::min(0.002 * std::pow(5.0, t), 0.1);
      const double ht = std::min(0.05 * std::pow(2.0, t), 0.1);
      const double cs = std::cos(theta), sn = std::sin(theta);
      const double ir = 1.0 / (hr * hr), it = 1.0 / (ht * ht);
      m[0] = cs * cs * ir + sn * sn * it;
      m[1] = sn * cs * (ir - it);
      m[3] = sn * sn * ir + cs * cs * it;
      m[5] = c;
      break;
    }
    case 3: {
      const double ch = std::cosh(10.0 * (std::sin(5.0 * y) - 2.0 * x));
      const double s = 1.0 / ch;
      // g1 and g2 are the x and y derivatives of x^2 y + y^3 + 10 tanh(10 (sin 5y - 2x)). The
      // metric is their outer product plus 100 times the identity, so the size is 0.1 across the
      // gradient and smaller along it.
      const double g1 = 2.0 * x * y - 200.0 * s * s;
      const double g2 = x * x + 3.0 * y * y + 500.0 * std::cos(5.0 * y) * s * s;
      m[0] = g1 * g1 + 100.0;
      m[1] = g1 * g2;
      m[3] = g2 * g2 + 100.0;
      m[5] = c;
      break;
    }
    case 4: {
      // The radial size grows linearly from 0.001 on the circle r = 0.5 to 0.1 at r = 1, where it
      // equals the fixed size of the other two directions.
      const double hr = 0.001 + 0.198 * std::fabs(r - 0.5);
      const double d[3] = {1.0 / (hr * hr), kInvH01, kInvH01};
      vardoa_prodmatsymmat_(theta, d, m);
      break;
    }
    case 5: {
      const double hr = 0.001 + 0.198 * std::fabs(r - 0.5);
      const double g = 10.0 * (0.6 - r);
      const double ht = g < 0.0 ? 0.1 : 0.025 * g + 0.1 * (1.0 - g);
      const double d[3] = {1.0 / (hr * hr), 1.0 / (ht * ht), kInvH01};
      vardoa_prodmatsymmat_(theta, d, m);
      break;
    }
    case 6: {
      const double hz = 0.001 + 0.198 * std::fabs(z - 0.5);
      m[0] = kInvH01;
      m[3] = kInvH01;
      m[5] = 1.0 / (hz * hz);
      break;
    }
    default:
      break;
  }
}

}  // namespace

void vardoa_setmetric1(const Parser* opt, msh* mesh, const double box[6], int32_t npoin, double* met) {
  if (!opt || !met) return;
  const double h = vardoa_constantsize(opt->hmax, box);
  const double c = 1.0 / (h * h);
  Cols<double> m(met, 6);
  if (opt->fun >= 1 && opt->fun <= 6) {
    if (opt->fun == 4) std::printf("  *** Setting analytical polar-metric 1 from UGAWG \n ");
    if (opt->fun == 5) std::printf("  *** Setting analytical polar-metric (modified) from UGAWG \n ");
    if (opt->fun == 6) std::printf("  *** Setting analytical cube-cylinder linear metric  from UGAWG \n ");
    // Without a mesh there are no coordinates to evaluate, so met is left unwritten here; the next
    // branch instead answers a null mesh with the constant metric.
    if (!mesh) return;
    Cols<const double> x(mesh->coord, 3);
    for (int32_t p = 1; p <= npoin; ++p) analytic_metric(opt->fun, x.col(p), c, m.col(p));
    return;
  }
  if (opt->hmsh <= 0 || !mesh) {
    if (opt->verbosity > 0) std::printf("  Metric set to size %lg \n", h);
    for (int32_t p = 1; p <= npoin; ++p) sethmax3_(m.col(p), c);
    return;
  }
  if (opt->verbosity > 0) std::printf("  Metric set to current mesh size \n");
  // The volume implied metric, or the surface one ("-hmsh-surf"); without tetrahedra the lines
  // ("-hmsh-line", or no triangle either) else the surface.
  enum { kVolume, kSurface, kLines } kind = kVolume;
  // With tetrahedra only hmsh 2 leaves the volume route, so 3 still means volume there. Without
  // them, hmsh 1 on a mesh with triangles gives the surface route.
  if (mesh->nelem > 0) {
    kind = opt->hmsh == 2 ? kSurface : kVolume;
  } else {
    kind = (opt->hmsh == 3 || mesh->nface == 0) ? kLines : kSurface;
  }
  // Declared outside the test so that the storage behind count lives until the metric routines
  // return. The extra entry keeps the pointer valid when npoin is 0.
  std::vector<double> own;
  double* count = mesh->vpoin;
  if (!count) {
    own.assign(std::size_t(std::max<int32_t>(npoin, 0)) + 1, 0.0);
    count = own.data();
  }
  const Cols<const double> coord(mesh->coord, 3);
  int ierr = 0;
  if (kind == kVolume) {
    am_tetmet0_(npoin, mesh->nelem, coord, {mesh->intmat, 4}, m, c, Vec1<double>(count), ierr);
  } else if (kind == kSurface) {
    am_facmet0_(npoin, mesh->nface, coord, {mesh->bface, 4}, m, c, Vec1<double>(count), ierr);
  } else {
    // The list holds every line edge of the edge table.
    int nline = 0;
    // The line edges are counted first because the list is sized from that count, four integers
    // per edge plus one spare column so that it is never empty.
    glogetnbrdlines_(mesh, nline, ierr);
    std::vector<int> list(4 * (std::size_t(std::max(nline, 0)) + 1));
    std::vector<int> edges_at(std::size_t(std::max<int32_t>(npoin, 0)) + 1);
    int nlist = 0;
    am_edgmet0_(mesh, npoin, nline, nlist, coord, {list.data(), 4}, m, c, Vec1<double>(count),
                Vec1<int>(edges_at.data()), ierr);
    if (ierr != 0) {
      std::printf("  ## ERROR: VARDO.A: TOO MANY LINE EDGES FOR THE LINE METRIC (%d LISTED) \n", nlist);
      vardoa_internalexit_();
    }
  }
}

// Uses the same h as the constant branch of vardoa_setmetric1 but ignores the analytic and
// mesh-size options.
void vardoa_setmetric0(const Parser* opt, const double box[6], int32_t npoin, double* met) {
  if (!opt || !met) return;
  const double h = vardoa_constantsize(opt->hmax, box);
  const double c = 1.0 / (h * h);
  Cols<double> m(met, 6);
  for (int32_t p = 1; p <= npoin; ++p) sethmax3_(m.col(p), c);
}
