#include "driver/vardoa_metopt.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "support/vardoa_msh.hpp"
#include "driver/vardoa_parser.hpp"
#include "support/cols.hpp"
#include "support/vardoa_hash.hpp"

double vardoa_constantsize(double hmax, const double box[6]) {
  if (hmax > 0.0 && hmax < 1e30) return hmax;
  return std::max({box[1] - box[0], box[3] - box[2], box[5] - box[4]});
}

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

void set_iso(double* m, double c) {
  m[0] = c;
  m[1] = 0.0;
  m[2] = 0.0;
  m[3] = c;
  m[4] = 0.0;
  m[5] = c;
}

// 1/0.1^2 as the double computation gives it.
const double kInvH01 = 1.0 / (0.1 * 0.1);

void analytic_metric(int fun, const double* p, double c, double* m) {
  const double x = p[0], y = p[1], z = p[2];
  for (int k = 0; k < 6; ++k) m[k] = 0.0;
  const double theta = std::atan2(y, x);
  const double r = std::sqrt(x * x + y * y);
  switch (fun) {
    case 1: {
      const double hx = std::min(0.005 * std::pow(2.0, 20.0 * std::fabs(x - 0.5)), 0.1);
      const double hy = std::min(0.005 * std::pow(2.0, 20.0 * std::fabs(y - 0.5)), 0.1);
      m[0] = 1.0 / (hx * hx);
      m[3] = 1.0 / (hy * hy);
      m[5] = c;
      break;
    }
    case 2: {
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
      const double g1 = 2.0 * x * y - 200.0 * s * s;
      const double g2 = x * x + 3.0 * y * y + 500.0 * std::cos(5.0 * y) * s * s;
      m[0] = g1 * g1 + 100.0;
      m[1] = g1 * g2;
      m[3] = g2 * g2 + 100.0;
      m[5] = c;
      break;
    }
    case 4: {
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

void vardoa_meshmetric(int kind, int32_t npoin, const double* coord, int32_t nelem, const int32_t* intmat,
                       int32_t nface, const int32_t* bface, int32_t nedge, const int32_t* edges, double c,
                       double* count, double* met) {
  Cols<double> m(met, 6);
  Cols<const double> x(coord, 3);
  Vec1<double> n(count);
  for (int32_t p = 1; p <= npoin; ++p) {
    n[p] = 0.0;
    for (int k = 1; k <= 6; ++k) m(k, p) = 0.0;
  }
  // Sum of the edge lengths at each end kept in m(1, p) while counting.
  auto add_edge = [&](int32_t a, int32_t b) {
    if (a < 1 || b < 1 || a > npoin || b > npoin || a == b) return;
    const double dx = x(1, a) - x(1, b), dy = x(2, a) - x(2, b), dz = x(3, a) - x(3, b);
    const double l = std::sqrt(dx * dx + dy * dy + dz * dz);
    m(1, a) += l;
    m(1, b) += l;
    n[a] += 1.0;
    n[b] += 1.0;
  };
  if (kind == 1) {
    Cols<const int32_t> t(intmat, 4);
    for (int32_t e = 1; e <= nelem; ++e)
      for (int i = 1; i <= 3; ++i)
        for (int j = i + 1; j <= 4; ++j) add_edge(t(i, e), t(j, e));
  } else if (kind == 2) {
    Cols<const int32_t> f(bface, 4);
    for (int32_t e = 1; e <= nface; ++e)
      for (int i = 1; i <= 3; ++i) add_edge(f(i, e), f(i % 3 + 1, e));
  } else {
    Cols<const int32_t> l(edges, 2);
    for (int32_t e = 1; e <= nedge; ++e) add_edge(l(1, e), l(2, e));
  }
  for (int32_t p = 1; p <= npoin; ++p) {
    double v = c;
    if (n[p] > 0.0) {
      const double h = m(1, p) / n[p];
      if (h > 0.0) v = 1.0 / (h * h);
    }
    set_iso(m.col(p), v);
  }
}

void vardoa_setmetric1(const Parser* opt, msh* mesh, const double box[6], int32_t npoin, double* met) {
  if (!opt || !met) return;
  const double h = vardoa_constantsize(opt->hmax, box);
  const double c = 1.0 / (h * h);
  Cols<double> m(met, 6);
  if (opt->fun >= 1 && opt->fun <= 6) {
    if (opt->fun == 4) std::printf("  *** Setting analytical polar-metric 1 from UGAWG \n ");
    if (opt->fun == 5) std::printf("  *** Setting analytical polar-metric (modified) from UGAWG \n ");
    if (opt->fun == 6) std::printf("  *** Setting analytical cube-cylinder linear metric  from UGAWG \n ");
    if (!mesh) return;
    Cols<const double> x(mesh->coord, 3);
    for (int32_t p = 1; p <= npoin; ++p) analytic_metric(opt->fun, x.col(p), c, m.col(p));
    return;
  }
  if (opt->hmsh <= 0 || !mesh) {
    if (opt->verbosity > 0) std::printf("  Metric set to size %lg \n", h);
    for (int32_t p = 1; p <= npoin; ++p) set_iso(m.col(p), c);
    return;
  }
  if (opt->verbosity > 0) std::printf("  Metric set to current mesh size \n");
  int kind = 1;
  if (mesh->nelem > 0) {
    kind = opt->hmsh == 2 ? 2 : 1;
  } else {
    kind = (opt->hmsh == 3 || mesh->nface == 0) ? 3 : 2;
  }
  int32_t nedge = 0;
  int32_t* edges = nullptr;
  if (kind == 3) {
    // The line edges of the mesh's edge table, at most nwmax/4 of them.
    int n = 0;
    int32_t* rows = vardoa_efrHash3Table(mesh->efr, n);
    const int32_t cap = mesh->nwmax / 4;
    nedge = std::min<int32_t>(n, cap);
    if (rows && mesh->ledge && nedge > 0) {
      edges = mesh->ledge;
      for (int32_t e = 0; e < nedge; ++e) {
        edges[2 * e] = rows[3 * e];
        edges[2 * e + 1] = rows[3 * e + 1];
      }
    } else {
      nedge = 0;
    }
    std::free(rows);
  }
  std::vector<double> work;
  double* count = mesh->vpoin;
  if (!count) {
    work.assign(std::size_t(std::max<int32_t>(npoin, 0)) + 1, 0.0);
    count = work.data();
  }
  vardoa_meshmetric(kind, npoin, mesh->coord, mesh->nelem, mesh->intmat, mesh->nface, mesh->bface, nedge, edges, c,
                    count, met);
}

void vardoa_setmetric0(const Parser* opt, const double box[6], int32_t npoin, double* met) {
  if (!opt || !met) return;
  const double h = vardoa_constantsize(opt->hmax, box);
  const double c = 1.0 / (h * h);
  Cols<double> m(met, 6);
  for (int32_t p = 1; p <= npoin; ++p) set_iso(m.col(p), c);
}
