/*
 * Turns metrics into drawable outlines by moving points of a unit circle or sphere to where their
 * length in the metric is 1. That is done either by dividing a direction by its metric length
 * (VisuMetric2, UnitBall3D) or by stretching along the eigenvectors by 1/sqrt(eigenvalue)
 * (UnitBall, and VisuMetric3 on the grid of BallMesh). VisuMetSurf takes a cut-off radius from the
 * metrics, samples the level set on the ball of the identity, builds the metric balls, then opens
 * the file. Elements carry vertex numbers local to one ball, which are shifted when several balls
 * share that file.
 */
#include "highorder/qwk_visu.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "meshio/gmflib.hpp"
#include "support/kprint.hpp"
#include "support/uti_liblapack.hpp"
#include "support/vardoa_openread.hpp"

namespace {
constexpr double kTwoPi = 6.2831853072, kPi = 3.1415926536, kHalfPi = 1.5707963268;
}  // namespace

int UnitBall(double* const* M, double* const* P) {
  const double a = M[0][0], b = M[0][1], c = M[1][0], d = M[1][1];
  // For a symmetric matrix this equals (a - d)^2 + 4 b^2, so only a non-symmetric M can make it
  // negative.
  const double t = a + d, disc = t * t - 4.0 * (a * d - b * c);
  if (disc < 0.0) {
    kline("##ERROR : the matrix has complex eigenvalues ");
    return 0;
  }
  const double l1 = (t - std::sqrt(disc)) / 2.0, l2 = (t + std::sqrt(disc)) / 2.0;
  double p[2] = {1, 0}, q[2] = {0, 1};
  auto unit = [](double* v) {
    const double n = std::sqrt(v[0] * v[0] + v[1] * v[1]);
    v[0] /= n, v[1] /= n;
  };
  // With equal eigenvalues p and q keep the coordinate axes, which is right for a multiple of the
  // identity.
  if (l1 != l2) {
    auto vec = [&](double l, double off, double* v) {
      if (a != l) {
        v[0] = -off / (a - l), v[1] = 1.0;
        unit(v);
      } else if (b != 0.0) {
        v[0] = 0.0, v[1] = 1.0;
      } else {
        v[0] = 1.0, v[1] = -c / (d - l);
        unit(v);
      }
    };
    vec(l1, b, p);
    vec(l2, c, q);
  } else if (b != 0.0) {
    kline("##ERROR : the matrix is not diagonalisable ");
    return 0;
  }
  // A semi-axis is 1/sqrt of its eigenvalue: for l1 = 4, point 0 lies at distance 0.5 along p.
  const double s1 = std::sqrt(l1), s2 = std::sqrt(l2);
  for (int j = 0; j < 1000; ++j) {
    const double th = kTwoPi * j / 1000, ca = std::cos(th) / s1, sa = std::sin(th) / s2;
    P[j][0] = ca * p[0] + sa * q[0];
    P[j][1] = ca * p[1] + sa * q[1];
  }
  return 1;
}

int UnitBall3D(int np, int nt, const double* M, double* P, int* T) {
  // Both files are read into temporaries first, so a short file leaves P and T untouched. The
  // clamp keeps a negative count from becoming a huge unsigned size.
  std::vector<double> pts(3 * static_cast<std::size_t>(std::max(np, 0)));
  std::vector<int> tri(3 * static_cast<std::size_t>(std::max(nt, 0)));
  auto fail = [](const char* what, const char* file) {
    kprintf("  ## ERROR: UnitBall3D: cannot read %s from %s\n", what, file);
    return 0;
  };
  std::FILE* f = vardoa_openread("dodec.txt", "r");
  if (!f) return fail("the points", "dodec.txt");
  for (int i = 0; i < np; ++i)
    if (std::fscanf(f, "%lf %lf %lf \n", &pts[3 * i], &pts[3 * i + 1], &pts[3 * i + 2]) != 3) {
      std::fclose(f);
      return fail("the points", "dodec.txt");
    }
  std::fclose(f);
  f = vardoa_openread("dodecind.txt", "r");
  if (!f) return fail("the triangles", "dodecind.txt");
  for (int i = 0; i < nt; ++i)
    if (std::fscanf(f, "%d %d %d \n", &tri[3 * i], &tri[3 * i + 1], &tri[3 * i + 2]) != 3) {
      std::fclose(f);
      return fail("the triangles", "dodecind.txt");
    }
  std::fclose(f);
  for (int i = 0; i < np; ++i) {
    const double* p = &pts[3 * i];
    double s = 0.0;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) s += p[r] * M[3 * r + c] * p[c];
    const double w = 1.0 / std::sqrt(s);
    // Entity 1 starts at entry 3, so P needs room for 3 (np + 1) doubles and T for 3 (nt + 1)
    // ints; entries 0 to 2 are not written.
    for (int c = 0; c < 3; ++c) P[3 * (i + 1) + c] = p[c] * w;
  }
  for (int i = 0; i < 3 * nt; ++i) T[3 + i] = tri[i];
  return 1;
}

int BallMesh(double* P, int* T, int& np, int& nt, int nlon, int nlat) {
  const double s = kPi / nlat;
  int nv = 0, ntri = 0;
  auto vertex = [&](double x, double y, double z) {
    P[3 * nv] = x, P[3 * nv + 1] = y, P[3 * nv + 2] = z;
    // The count after the increment is the number of the new vertex, counted from 1.
    return ++nv;
  };
  auto tri = [&](int a, int b, int c) {
    T[3 * ntri] = a, T[3 * ntri + 1] = b, T[3 * ntri + 2] = c;
    ++ntri;
  };
  auto ring = [&](double phi) {
    for (int i = 0; i < nlon; ++i) {
      const double th = kTwoPi * i / nlon;
      vertex(std::cos(th) * std::cos(phi), std::sin(th) * std::cos(phi), std::sin(phi));
    }
  };
  vertex(0, 0, -1);
  double phi = -kHalfPi + s;
  ring(phi);
  for (int k = 0; k <= nlon - 2; ++k) tri(1, k + 2, k + 3);
  tri(1, 2, nlon + 1);
  for (;;) {
    phi += s;
    // phi is a running sum, so after the regular nlat - 1 rings rounding may leave it just below
    // pi/2 and add one more ring next to the pole. Callers must size P and T for nlat rings at
    // least.
    if (!(phi < kHalfPi)) break;
    // Taken before the new ring is added: new vertices start at e + 1, those of the previous ring
    // at e - nlon + 1. With nlon = 4 the first ring is 2 to 5, so e = 5, nw(0) = 6 and od(0) = 2.
    const int e = nv;
    ring(phi);
    auto nw = [&](int i) { return e + 1 + i; };
    auto od = [&](int i) { return e - nlon + 1 + i; };
    for (int i = 0; i <= nlon - 2; ++i) {
      tri(nw(i), nw(i + 1), od(i));
      tri(nw(i + 1), od(i), od(i + 1));
    }
    // The last quadrilateral joins point nlon - 1 back to point 0 and closes the band.
    tri(nw(nlon - 1), nw(0), od(nlon - 1));
    tri(od(0), od(nlon - 1), nw(0));
  }
  const int e = nv;
  const int north = vertex(0, 0, 1);
  auto od = [&](int i) { return e - nlon + 1 + i; };
  for (int i = 0; i <= nlon - 2; ++i) tri(od(i), od(i + 1), north);
  tri(od(0), od(nlon - 1), north);
  np = nv, nt = ntri;
  return 1;
}

int VisuMetric2(const double* M, double* P, int* E, int n, int& ne) {
  for (int i = 0; i < n; ++i) {
    const double th = i * (kTwoPi / n), u1 = std::cos(th), u2 = std::sin(th);
    // The off-diagonal term is stored once in the packed metric, hence the factor 2. For M = (4,
    // 0, 1) the direction (1, 0) has length 2 and gives the point (0.5, 0).
    const double l = std::sqrt(M[0] * u1 * u1 + 2.0 * M[1] * u1 * u2 + M[2] * u2 * u2);
    P[2 * i] = u1 / l, P[2 * i + 1] = u2 / l;
  }
  for (int i = 1; i <= n - 1; ++i) E[2 * (i - 1)] = i, E[2 * (i - 1) + 1] = i + 1;
  if (n >= 1) E[2 * (n - 1)] = n, E[2 * (n - 1) + 1] = 1;
  ne = n;
  return 1;
}

int VisuMetric3(const double* M, double* P, int* T, int& np, int& nt, int nlon, int nlat) {
  double val[3], vec[9];
  int ierr = 0;
  eigen3e_(M, val, vec, ierr);
  // Written as a negation so that an eigenvalue that is not a number is refused too.
  if (ierr != 0 || !(val[0] > 0.0)) {
    np = nt = 0;
    return 0;
  }
  double h[3], e[3][3];
  for (int q = 0; q < 3; ++q) {
    h[q] = 1.0 / std::sqrt(val[q]);
    const double n =
        std::sqrt(vec[3 * q] * vec[3 * q] + vec[3 * q + 1] * vec[3 * q + 1] + vec[3 * q + 2] * vec[3 * q + 2]);
    // Unit eigenvectors leave the semi-axis lengths to h alone.
    for (int c = 0; c < 3; ++c) e[q][c] = vec[3 * q + c] / n;
  }
  int imax = 0, imin = 0;
  for (int q = 1; q < 3; ++q) {
    if (h[q] > h[imax]) imax = q;
    if (h[q] < h[imin]) imin = q;
  }
  // Three equal sizes leave imax and imin both at 0, and imid would then be 3, outside the arrays.
  // Any other case already gives two different indices, and the three sum to 3.
  if (h[0] == h[1] && h[1] == h[2]) imax = 0, imin = 1;
  const int imid = 3 - imax - imin;
  BallMesh(P, T, np, nt, nlon, nlat);
  for (int i = 0; i < np; ++i) {
    // The grid point is copied first because its own entries are overwritten below.
    const double x = P[3 * i], y = P[3 * i + 1], z = P[3 * i + 2];
    for (int c = 0; c < 3; ++c)
      P[3 * i + c] = x * h[imin] * e[imin][c] + y * h[imid] * e[imid][c] + z * h[imax] * e[imax][c];
  }
  return 1;
}

namespace {

// Closes the mesh file on every way out of the scope; copying is disabled because two owners would
// close the same handle twice.
struct GmfFile {
  std::int64_t h;
  explicit GmfFile(const char* name, int dim) : h(GmfOpenMesh(name, GmfWrite, 2, dim)) {}
  ~GmfFile() {
    if (h) GmfCloseMesh(h);
  }
  GmfFile(const GmfFile&) = delete;
  GmfFile& operator=(const GmfFile&) = delete;
};

// The ball (or level set) of one metric: points of dim doubles and elements of dim vertex numbers.
struct Outline {
  std::vector<double> pts;
  std::vector<int> elts;
  // The counts actually filled; in 3-D the vectors may be longer, being sized for the largest
  // grid.
  int np = 0, ne = 0;
};

bool ball(int dim, const double* M, int n, Outline& p) {
  if (dim == 2) {
    p.pts.resize(2 * static_cast<std::size_t>(n));
    p.elts.resize(2 * static_cast<std::size_t>(n));
    p.np = n;
    return VisuMetric2(M, p.pts.data(), p.elts.data(), n, p.ne) == 1;
  }
  // One ring more than n covers the extra ring that rounding can add in BallMesh.
  const std::size_t rings = static_cast<std::size_t>(n) + 1;
  p.pts.resize(3 * (rings * n + 2));
  p.elts.resize(3 * (2 * rings * n));
  return VisuMetric3(M, p.pts.data(), p.elts.data(), p.np, p.ne, n, n) == 1;
}

}  // namespace

int VisuMetSurf(int dim, int deg, const Polynomial Pol, int nmet, const double* mets, int nextra, const double* X,
                const char* name) {
  if (dim != 2 && dim != 3) {
    kline("  ##ERROR : VisuMetSurf : invalid dimension");
    return 0;
  }
  const int nm = dim == 2 ? 3 : 6;
  double bound = 2000000.0;
  if (nmet > 0) {
    double hbig = 0.0;
    for (int k = 0; k < nmet; ++k) {
      double val[3], vec[9];
      const double* M = mets + static_cast<std::size_t>(nm) * k;
      int ierr = 0;
      if (dim == 2)
        ierr = eigen2_(M, val, vec);
      else
        eigen3e_(M, val, vec, ierr);
      if (ierr != 0) {
        kprintf("  ## ERROR: VisuMetSurf: metric %d cannot be decomposed\n", k + 1);
        return 0;
      }
      // Eigenvalues 4 and 0.25 give sizes 0.5 and 2, hence a cut-off radius of 4.
      for (int q = 0; q < dim; ++q) hbig = std::max(hbig, 1.0 / std::sqrt(val[q]));
    }
    bound = 2.0 * hbig;
  }
  // The packed identity, (1, 0, 1) or (1, 0, 0, 1, 0, 1); its ball supplies the unit directions
  // for the level set.
  const double id[6] = {1, 0, dim == 2 ? 1.0 : 0.0, 1, 0, 1};
  Outline level;
  ball(dim, id, dim == 2 ? 400 : 400, level);
  for (int i = 0; i < level.np; ++i) {
    double* u = &level.pts[static_cast<std::size_t>(dim) * i];
    // By homogeneity |Pol(r u)| = r^deg |Pol(u)|, so the level 1 is met at r = |Pol(u)|^(-1/deg):
    // degree 3 and value 8 give 0.5. A zero of Pol gives an infinite r, which the bound cuts.
    const double r = 1.0 / std::pow(std::abs(EvalPolHorner(dim, deg, Pol, u)), 1.0 / deg);
    const double f = std::min(bound, r);
    for (int c = 0; c < dim; ++c) u[c] *= f;
  }
  // Built before the file is opened, so a refused metric leaves no file behind.
  std::vector<Outline> balls(static_cast<std::size_t>(std::max(nmet, 0)));
  for (int k = 0; k < nmet; ++k)
    if (!ball(dim, mets + static_cast<std::size_t>(nm) * k, 100, balls[k])) {
      kprintf("  ## ERROR: VisuMetSurf: metric %d cannot be decomposed\n", k + 1);
      return 0;
    }
  // The grid size depends only on the point counts asked for, so the first ball's counts hold for
  // each ball.
  const int nb = nmet > 0 ? balls[0].np : 0, nbe = nmet > 0 ? balls[0].ne : 0;
  GmfFile f(name, dim);
  if (!f.h) {
    kprintf("  ## ERROR: VisuMetSurf: cannot write %s\n", name);
    return 0;
  }
  // The announced count must match the lines written below, in the same order: level set, balls,
  // extra points.
  GmfSetKwd(f.h, GmfVertices, static_cast<std::int64_t>(level.np) + static_cast<std::int64_t>(nmet) * nb + nextra);
  auto vertex = [&](const double* p, int ref) {
    if (dim == 2)
      GmfSetLin(f.h, GmfVertices, p[0], p[1], ref);
    else
      GmfSetLin(f.h, GmfVertices, p[0], p[1], p[2], ref);
  };
  for (int i = 0; i < level.np; ++i) vertex(&level.pts[static_cast<std::size_t>(dim) * i], 0);
  for (int k = 0; k < nmet; ++k)
    for (int i = 0; i < nb; ++i) vertex(&balls[k].pts[static_cast<std::size_t>(dim) * i], k + 1);
  // X has a stride of 3 doubles in 2-D as well; the third is then ignored.
  for (int i = 0; i < nextra; ++i) vertex(X + 3 * static_cast<std::size_t>(i), nmet + 1);
  const int kw = dim == 2 ? GmfEdges : GmfTriangles;
  GmfSetKwd(f.h, kw, static_cast<std::int64_t>(level.ne) + static_cast<std::int64_t>(nmet) * nbe);
  auto element = [&](const int* e, int off, int ref) {
    if (dim == 2)
      GmfSetLin(f.h, kw, e[0] + off, e[1] + off, ref);
    else
      GmfSetLin(f.h, kw, e[0] + off, e[1] + off, e[2] + off, ref);
  };
  for (int i = 0; i < level.ne; ++i) element(&level.elts[static_cast<std::size_t>(dim) * i], 0, 0);
  // The shift skips the level set and the earlier balls: in 2-D, with 400 and 100 points, vertex 1
  // of the second ball becomes 501.
  for (int k = 0; k < nmet; ++k)
    for (int i = 0; i < nbe; ++i) element(&balls[k].elts[static_cast<std::size_t>(dim) * i], level.np + k * nb, k + 1);
  return 1;
}
