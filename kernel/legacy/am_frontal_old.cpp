#include "kernel/legacy/am_frontal_old.hpp"

#include <cmath>

#include "kernel/adapt/am_londge.hpp"
#include "kernel/quality/am_metric.hpp"

namespace {

constexpr double kSmooKeep = 0.9;  // share of the old position kept by a smoothing pass
constexpr double kShortEdge = 1e-10;

}  // namespace

void adaplen0_(msh* mesh, VolBack& bk, const double* xp, const double* mp, double* x, double* mx, int& germ,
               int& ierr) {
  adaplen_(mesh, bk, xp, mp, x, mx, germ, ierr);
}

void smoopos_(msh* mesh, VolBack& bk, Cols<double> coord, Cols<double> met, int ip, int& germ, int nv,
              const int* list, int& ierr) {
  ierr = 0;
  const double step = 1.0 - kSmooKeep;
  for (int pass = 0; pass < 3; ++pass) {
    if (nv < 1) return;
    const double* x = coord.col(ip);
    double sum[3] = {0.0, 0.0, 0.0}, wsum = 0.0;
    for (int i = 0; i < nv; ++i) {
      const int v = list[i];
      const double* xv = coord.col(v);
      const double e[3] = {xv[0] - x[0], xv[1] - x[1], xv[2] - x[2]};
      const int ends[2] = {ip, v};
      const double half[2] = {0.5, 0.5};
      double me[6];
      interpmet_(2, ends, Cols<const double>(met.data(), 6), half, me);
      const double q = me[0] * e[0] * e[0] + me[3] * e[1] * e[1] + me[5] * e[2] * e[2] +
                       2.0 * (me[1] * e[0] * e[1] + me[2] * e[0] * e[2] + me[4] * e[1] * e[2]);
      const double len = std::sqrt(std::fabs(q));
      if (len < kShortEdge) continue;
      const double w = 1.0 / len;
      for (int k = 0; k < 3; ++k) sum[k] += w * (x[k] + (1.0 - w) * e[k]);
      wsum += w;
    }
    if (wsum == 0.0) return;
    double xn[3], mn[6];
    for (int k = 0; k < 3; ++k) xn[k] = kSmooKeep * x[k] + step * (sum[k] / wsum);
    int host = germ;
    if (!locate_backmetric(mesh, bk, xn, host, mn)) {
      ierr = 1;
      return;
    }
    germ = host;
    for (int k = 0; k < 3; ++k) coord(k + 1, ip) = xn[k];
    for (int k = 0; k < 6; ++k) met(k + 1, ip) = mn[k];
  }
}

void adhedir4_(DirHeap& h, int item, const double* rec, int& ierr) { dirheap_push(h, rec[0], rec + 1, item, ierr); }

void rehdir4_(DirHeap& h, int k) { dirheap_remove(h, k); }
