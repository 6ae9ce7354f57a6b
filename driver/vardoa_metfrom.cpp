#include "driver/vardoa_metfrom.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "kernel/am_metric.hpp"
#include "meshio/am_inout.hpp"
#include "support/cols.hpp"
#include "support/fatal.hpp"

// ---- point location ---------------------------------------------------------------------------

TetLocator::TetLocator(int32_t nv, const double* coord, int32_t nt, const int32_t* tets)
    : nv_(nv), nt_(nt), coord_(coord), tets_(tets) {
  if (nv < 1 || nt < 1) return;
  double hi[3];
  for (int a = 0; a < 3; ++a) lo_[a] = hi[a] = coord[a];
  for (int32_t v = 0; v < nv; ++v)
    for (int a = 0; a < 3; ++a) {
      lo_[a] = std::min(lo_[a], coord[3 * std::size_t(v) + a]);
      hi[a] = std::max(hi[a], coord[3 * std::size_t(v) + a]);
    }
  // About two tetrahedra per bucket.
  const double per_axis = std::cbrt(std::max(1.0, double(nt) / 2.0));
  const int32_t n = int32_t(std::clamp(per_axis, 1.0, 256.0));
  for (int a = 0; a < 3; ++a) {
    const double ext = hi[a] - lo_[a];
    n_[a] = ext > 0 ? n : 1;
    step_[a] = ext > 0 ? ext / n_[a] : 1.0;
  }
  const std::size_t ncell = std::size_t(n_[0]) * n_[1] * n_[2];
  start_.assign(ncell + 1, 0);
  // Two passes: counts, then the lists.
  for (int pass = 0; pass < 2; ++pass) {
    for (int32_t t = 0; t < nt; ++t) {
      int32_t c0[3], c1[3];
      bool ok = true;
      for (int a = 0; a < 3; ++a) {
        double mn = std::numeric_limits<double>::max(), mx = -mn;
        for (int k = 0; k < 4; ++k) {
          const int32_t v = tets[4 * std::size_t(t) + k];
          if (v < 1 || v > nv) {
            ok = false;
            break;
          }
          const double x = coord[3 * std::size_t(v - 1) + a];
          mn = std::min(mn, x);
          mx = std::max(mx, x);
        }
        if (!ok) break;
        c0[a] = cell_of(mn, a);
        c1[a] = cell_of(mx, a);
      }
      if (!ok) continue;
      for (int32_t i = c0[0]; i <= c1[0]; ++i)
        for (int32_t j = c0[1]; j <= c1[1]; ++j)
          for (int32_t k = c0[2]; k <= c1[2]; ++k) {
            const std::size_t c = (std::size_t(k) * n_[1] + j) * n_[0] + i;
            if (pass == 0)
              ++start_[c + 1];
            else
              items_[std::size_t(start_[c]++)] = t + 1;
          }
    }
    if (pass == 0) {
      for (std::size_t c = 0; c < ncell; ++c) start_[c + 1] += start_[c];
      items_.assign(std::size_t(start_[ncell]), 0);
    } else {
      for (std::size_t c = ncell; c > 0; --c) start_[c] = start_[c - 1];
      start_[0] = 0;
    }
  }
}

int32_t TetLocator::cell_of(double v, int axis) const {
  const double r = (v - lo_[axis]) / step_[axis];
  if (!(r > 0)) return 0;
  return std::min(n_[axis] - 1, int32_t(r));
}

void TetLocator::barycentric(const double* a, const double* b, const double* c, const double* d, const double p[3],
                             double bary[4]) {
  auto det = [](const double* o, const double* u, const double* v, const double* w) {
    const double x[3] = {u[0] - o[0], u[1] - o[1], u[2] - o[2]};
    const double y[3] = {v[0] - o[0], v[1] - o[1], v[2] - o[2]};
    const double z[3] = {w[0] - o[0], w[1] - o[1], w[2] - o[2]};
    return x[0] * (y[1] * z[2] - y[2] * z[1]) - x[1] * (y[0] * z[2] - y[2] * z[0]) + x[2] * (y[0] * z[1] - y[1] * z[0]);
  };
  const double vol = det(a, b, c, d);
  if (vol == 0.0) {
    bary[0] = bary[1] = bary[2] = bary[3] = 0.0;
    return;
  }
  bary[0] = det(p, b, c, d) / vol;
  bary[1] = det(a, p, c, d) / vol;
  bary[2] = det(a, b, p, d) / vol;
  bary[3] = det(a, b, c, p) / vol;
}

int32_t TetLocator::locate(const double p[3], double bary[4], int32_t& best) const {
  best = 0;
  if (nt_ < 1 || start_.empty()) return 0;
  const int32_t ci = cell_of(p[0], 0), cj = cell_of(p[1], 1), ck = cell_of(p[2], 2);
  double best_min = -std::numeric_limits<double>::max();
  double b[4];
  // The point's bucket, then rings around it until a candidate is met.
  for (int32_t r = 0; r < std::max({n_[0], n_[1], n_[2]}); ++r) {
    bool any = false;
    for (int32_t k = std::max(0, ck - r); k <= std::min(n_[2] - 1, ck + r); ++k)
      for (int32_t j = std::max(0, cj - r); j <= std::min(n_[1] - 1, cj + r); ++j)
        for (int32_t i = std::max(0, ci - r); i <= std::min(n_[0] - 1, ci + r); ++i) {
          if (std::max({std::abs(i - ci), std::abs(j - cj), std::abs(k - ck)}) != r) continue;
          const std::size_t c = (std::size_t(k) * n_[1] + j) * n_[0] + i;
          for (int64_t q = start_[c]; q < start_[c + 1]; ++q) {
            any = true;
            const int32_t t = items_[std::size_t(q)];
            const int32_t* v = tets_ + 4 * std::size_t(t - 1);
            barycentric(coord_ + 3 * std::size_t(v[0] - 1), coord_ + 3 * std::size_t(v[1] - 1),
                        coord_ + 3 * std::size_t(v[2] - 1), coord_ + 3 * std::size_t(v[3] - 1), p, b);
            const double mn = std::min({b[0], b[1], b[2], b[3]});
            if (mn > best_min) {
              best_min = mn;
              best = t;
              std::copy(b, b + 4, bary);
            }
          }
        }
    if (any) break;
  }
  return (best > 0 && best_min >= -1e-10) ? best : 0;
}

// ---- kernel routines ---------------------------------------------------------------------------

namespace {

// The background of the interpolation: vertices, tetrahedra and the metric of every vertex.
struct MetricBackground {
  int nv = 0, nt = 0, ntri = 0;
  std::vector<double> coord, met;
  std::vector<int> lpoin, tets, esuel, bface, fsufa, lfasu;
  void size() {
    coord.assign(3 * std::size_t(std::max(nv, 1)), 0.0);
    met.assign(6 * std::size_t(std::max(nv, 1)), 0.0);
    lpoin.assign(std::size_t(std::max(nv, 1)), 0);
    tets.assign(4 * std::size_t(std::max(nt, 1)), 0);
    esuel.assign(4 * std::size_t(std::max(nt, 1)), 0);
    bface.assign(4 * std::size_t(std::max(ntri, 1)), 0);
    fsufa.assign(4 * std::size_t(std::max(ntri, 1)), 0);
    lfasu.assign(std::size_t(std::max(ntri, 1)), 0);
  }
};

void print_sizes(const MetricBackground& b) {
  std::printf("  back mesh vertices   %d\n", b.nv);
  std::printf("  back mesh triangles  %d\n", b.ntri);
  std::printf("  back mesh tetrahedra %d\n", b.nt);
  std::printf("  io  cpu time  \n");
}

}  // namespace

void am_itpmet_(const char* name, int32_t nopt, const int32_t* iopt, const double* dopt, int32_t npoin,
                const double* coord, double* usrmet1, double* usrmet3, int32_t nwmax, int32_t* host, int32_t& ierr) {
  (void)iopt;
  std::printf("  \n");
  std::printf("  3D Metric interpolation \n");
  ierr = 0;
  MetricBackground back;
  int ok = 0;
  gmfmeshsize_(name ? name : "", back.nv, back.nt, back.ntri, ok);
  if (ok != 1) {
    std::printf("  ## ERROR: AM_IMAIN(1): CANNOT READ BACK.MESHB \n");
    ierr = 1;
    return;
  }
  back.size();
  gmfreadmeshfull_(name, 3, back.nv, back.nt, back.ntri, Cols<double>(back.coord.data(), 3),
                   Vec1<int>(back.lpoin.data()), Cols<int>(back.tets.data(), 4), Cols<int>(back.esuel.data(), 4),
                   Cols<int>(back.bface.data(), 4), Cols<int>(back.fsufa.data(), 4), Vec1<int>(back.lfasu.data()), ok);
  if (ok != 1) {
    std::printf(" ## ERROR: AM_IMAIN(2): CANNOT READ BACK.MESHB \n");
    ierr = 1;
    return;
  }
  gmfreadmet2full_(name, nullptr, back.nv, Vec1<const int>(back.lpoin.data()), Cols<double>(back.met.data(), 6), ok);
  if (ok != 1) {
    std::printf(" ## ERROR: AM_IMAIN: CANNOT READ BACK.SOLB \n");
    ierr = 1;
    return;
  }
  print_sizes(back);
  const TetLocator loc(back.nv, back.coord.data(), back.nt, back.tets.data());
  Vec1<int32_t> hst(host);
  const bool keep_host = host != nullptr && nwmax >= npoin;
  const double h = nopt >= 20 ? dopt[19] : -999.0;
  const double c = 1.0 / (h * h);
  Cols<double> m1(usrmet1, 6), m3(usrmet3, 6);
  Cols<const double> bm(back.met.data(), 6);
  int32_t skipped = 0;
  for (int32_t p = 1; p <= npoin; ++p) {
    double b[4];
    int32_t best = 0;
    const int32_t g = loc.locate(coord + 3 * std::size_t(p - 1), b, best);
    if (keep_host) hst[p] = g;
    double* r3 = m3.col(p);
    double sum = 0.0;
    if (g > 0)
      for (double x : b) sum += std::fabs(x);
    if (g <= 0 || sum < 1e-25) {
      if (g > 0) ++skipped;
      r3[0] = r3[3] = r3[5] = c;
      r3[1] = r3[2] = r3[4] = 0.0;
      continue;
    }
    double w[4];
    for (int k = 0; k < 4; ++k) w[k] = std::fabs(b[k]) / sum;
    const int32_t* v = &back.tets[4 * std::size_t(g - 1)];
    interpmet_(4, v, bm, w, r3);
    double res[6];
    int incl = 0;
    if (intermet3_(m1.col(p), r3, res, incl) == 0) std::copy(res, res + 6, m1.col(p));
  }
  if (skipped > 0) std::printf(" %d points are skipped \n", skipped);
}

namespace {

// Sizes, capacity and reading of the fixed background files of the driver stages; 1 when read.
int read_fixed_back(const char* mesh, const char* sol, const char* tag, int32_t nwmax, MetricBackground& back) {
  int ok = 0;
  gmfmeshsize_(mesh, back.nv, back.nt, back.ntri, ok);
  if (ok != 1) {
    std::printf("  ## ERROR: %s(1): CANNOT READ BACK.MESHB \n", tag);
    return 0;
  }
  if (back.nv > nwmax || back.nt > nwmax || back.ntri > nwmax) {
    std::printf("  ## ERROR: IMAIN: BACKGROUND MESH TOO LARGE \n");
    std::printf("  INCREASE MEDGE IN vardo.inp.para AND RE-RUN \n");
    std::printf("  BACKGROUND MESH SIZE ARE \n");
    std::printf("  NUMBER OF POINTS     %d MEDGE %d\n", back.nv, nwmax);
    std::printf("  NUMBER OF TETRAHEDRA %d\n", back.nt);
    std::printf("  NUMBER OF FACES      %d\n", back.ntri);
    return 0;
  }
  back.size();
  gmfreadmesh_(mesh, 3, back.nv, back.nt, back.ntri, Cols<double>(back.coord.data(), 3), Cols<int>(back.tets.data(), 4),
               Cols<int>(back.bface.data(), 4), Vec1<int>(back.lfasu.data()), ok);
  if (ok != 1) {
    std::printf("  ## ERROR: %s(2): CANNOT READ BACK.MESHB \n", tag);
    return 0;
  }
  gmfreadmet2_(sol, 3, back.nv, Cols<double>(back.met.data(), 6), ok);
  if (ok != 1) {
    std::printf("  ## ERROR: %s: CANNOT READ BACK.SOLB \n", tag);
    return 0;
  }
  return 1;
}

}  // namespace

void am_imain_(int32_t nwmax, int32_t& ierr) {
  std::printf("  \n");
  std::printf("  3D Metric interpolation \n");
  ierr = 0;
  MetricBackground back;
  if (!read_fixed_back("back.meshb", "back.solb", "AM_IMAIN", nwmax, back)) {
    std::printf("  Total cpu time for 3D interpolation \n");
    std::fflush(stdout);
    ierr = 1;
    return;
  }
  print_sizes(back);
  std::fflush(stdout);
  // The stage ends the run here: nothing is interpolated or written.
  vardoa_internalexit_();
}

void am_imaincad_(int32_t nwmax, int32_t verbosity, int32_t npoin, const double* met1, const double* met2,
                  int32_t& ierr) {
  std::printf("  \n");
  std::printf("  3D Surface Metric interpolation \n");
  ierr = 0;
  MetricBackground back;
  if (!read_fixed_back("back.surf.meshb", "back.surf.solb", "AM_IMAINCAD", nwmax, back)) {
    ierr = 1;
  } else {
    print_sizes(back);
    if (verbosity >= 3 && met1 && met2) {
      gmfwrtmet_("backmet_int.solb", 3, npoin, Cols<const double>(met1, 6));
      gmfwrtmet_("backmet.solb", 3, npoin, Cols<const double>(met2, 6));
    }
  }
  std::printf("  Total cpu time for 3D interpolation \n");
  std::fflush(stdout);
}

void am_inibuk_(int32_t d, int32_t na, int32_t nb, const double* points, const double* others, int32_t nbuk,
                double size[3], double box[6]) {
  for (int a = 0; a < 3; ++a) box[2 * a] = box[2 * a + 1] = (na > 0 ? points[a] : (nb > 0 ? others[a] : 0.0));
  auto scan = [&](int32_t n, const double* p) {
    for (int32_t i = 0; i < n; ++i)
      for (int a = 0; a < 3; ++a) {
        const double x = p[std::size_t(i) * std::size_t(d) + a];
        box[2 * a] = std::min(box[2 * a], x);
        box[2 * a + 1] = std::max(box[2 * a + 1], x);
      }
  };
  scan(na, points);
  scan(nb, others);
  for (int k = 0; k < 6; ++k) box[k] *= 1.1;
  for (int a = 0; a < 3; ++a) size[a] = std::max(1e-10, box[2 * a + 1] - box[2 * a]) / std::max(nbuk, 1);
  std::printf(" xmin xmax %g %g\n", box[0], box[1]);
  std::printf(" ymin ymax %g %g\n", box[2], box[3]);
  std::printf(" zmin zmax %g %g\n", box[4], box[5]);
  std::printf(" bucket size %g %g %g\n", size[0], size[1], size[2]);
}
