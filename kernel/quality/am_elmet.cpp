/*
 * Builds, for a triangle or a tetrahedron, the metric in which its edges have unit length. The
 * three face entry points differ only in the FaceRule they pass to one shared loop, which solves a
 * 3 x 3 system per face in a local plane frame, diagonalises the result and adds a size along the
 * normal. An invalid face does not stop the loop; ierr returns how many there were.
 */
#include "kernel/quality/am_elmet.hpp"

#include <algorithm>
#include <cmath>

#include "kernel/quality/am_gauss.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/quality/am_tetgeom.hpp"
#include "support/kprint.hpp"
#include "support/uti_liblapack.hpp"
#include "support/uti_vec3.hpp"

namespace {


// How the rows of a face's system are formed and how its normal size is chosen.
enum class FaceRows { plain, fifth_power };

// Filled by position in the entry points below, so the order of the fields must not change without
// them.
struct FaceRule {
  FaceRows rows;
  bool print_system;   // the rows and the right-hand side before each solve
  bool warn;           // the count of invalid faces at the end
  double hnor;         // normal size rule, as bfacemet_ reads it
  bool larger_default; // a non-positive hnor means the larger in-plane size
  Vec1<const double> size;  // when set, h_n is the largest vertex size
};

// The first rule that applies wins: vertex sizes, then a positive hnor, then the default of the
// rule, then the negative codes. With in-plane sizes 1 and 3 and no larger default, hnor 0.5 gives
// 0.5, -1 gives 1, -2 gives 3 and -3 gives 2.
double normal_size(const FaceRule& r, const int* v, double h1, double h2) {
  if (r.size.data() != nullptr) return std::max({r.size[v[0]], r.size[v[1]], r.size[v[2]]});
  if (r.hnor > 0.0) return r.hnor;
  if (r.larger_default) return std::max(h1, h2);
  if (r.hnor <= -3.0) return 0.5 * (h1 + h2);
  if (r.hnor <= -2.0) return std::max(h1, h2);
  return std::min(h1, h2);
}

// The implied metric of one live face; false (met untouched) when the face is invalid.
bool face_metric(const FaceRule& r, Cols<const double> coord, const int* v, double* met) {
  const double* p1 = coord.col(v[0]);
  const double* p2 = coord.col(v[1]);
  const double* p3 = coord.col(v[2]);
  const double e[3][3] = {{p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]},
                          {p3[0] - p1[0], p3[1] - p1[1], p3[2] - p1[2]},
                          {p3[0] - p2[0], p3[1] - p2[1], p3[2] - p2[2]}};
  const double l2 = dot3(e[0], e[0]);
  // Written as a negation so that a length that is not a number is rejected together with zero.
  if (!(l2 > 0.0)) return false;
  const double l = std::sqrt(l2), c = dot3(e[0], e[1]);
  const double t1[3] = {e[0][0] / l, e[0][1] / l, e[0][2] / l};
  // The part of the second edge orthogonal to the first, scaled by l2 to avoid a division. Edges
  // (2,0,0) and (1,3,0) give l2 = 4, c = 2 and (0,12,0), which normalises to (0,1,0). Collinear
  // vertices give zero length and are rejected.
  double t2[3] = {l2 * e[1][0] - c * e[0][0], l2 * e[1][1] - c * e[0][1], l2 * e[1][2] - c * e[0][2]};
  const double lu = std::sqrt(dot3(t2, t2));
  if (!(lu > 0.0)) return false;
  for (double& x : t2) x /= lu;
  double a[9], b[3] = {1.0, 1.0, 1.0}, sol[3];
  for (int k = 0; k < 3; ++k) {
    double x = dot3(e[k], t1), y = dot3(e[k], t2);
    if (r.rows == FaceRows::fifth_power) {
      // An odd power keeps the signs of x and y, and with them the sign of the mixed term.
      x = std::pow(x, 5);
      y = std::pow(y, 5);
    }
    // Each row states m11 x^2 + 2 m12 x y + m22 y^2 = 1 for one edge, stored by columns. The edges
    // (2,0), (1,3) and (-1,3) of the example above give m11 = 1/4, m12 = 0 and m22 = 1/12, hence
    // sizes 2 and about 3.46.
    a[k] = x * x;
    a[k + 3] = 2.0 * x * y;
    a[k + 6] = y * y;
  }
  if (r.print_system) {
    for (int k = 0; k < 3; ++k) kprint(a[k], a[k + 3], a[k + 6]);
    kprint(b[0], b[1], b[2]);
  }
  int ierr = 0;
  gauss_(3, a, b, sol, ierr);
  if (ierr != 0) return false;
  double lam[2], vec[4];
  if (eigen2_(sol, lam, vec) != 0) return false;
  const double h1 = 1.0 / std::sqrt(lam[0]), h2 = 1.0 / std::sqrt(lam[1]);
  const double hn = normal_size(r, v, h1, h2);
  const double w = 1.0 / (hn * hn);
  double v1[3], v2[3], n[3];
  for (int q = 0; q < 3; ++q) {
    // Takes the eigenvectors from the plane frame back to space.
    v1[q] = vec[0] * t1[q] + vec[1] * t2[q];
    v2[q] = vec[2] * t1[q] + vec[3] * t2[q];
  }
  crosprd_(n, v1, v2);
  static constexpr int kRow[6] = {0, 0, 0, 1, 1, 2}, kCol[6] = {0, 1, 2, 1, 2, 2};
  for (int s = 0; s < 6; ++s) {
    const int i = kRow[s], j = kCol[s];
    // Sum of eigenvalue times v v^T over the three directions, in the order m11, m12, m13, m22,
    // m23, m33. The sign of the normal does not matter, as it enters twice.
    met[s] = lam[0] * v1[i] * v1[j] + lam[1] * v2[i] * v2[j] + w * n[i] * n[j];
  }
  return true;
}

void face_metrics(const FaceRule& r, int nface, Cols<const double> coord, Cols<const int> faces, Cols<double> met,
                  int& ierr) {
  int nbad = 0;
  for (int f = 1; f <= nface; ++f) {
    const int v[3] = {faces(1, f), faces(2, f), faces(3, f)};
    // A dead face gets the identity and is not counted as invalid, while an invalid live face
    // leaves its column of met as it was.
    if (v[0] < 1) {
      static constexpr double kId[6] = {1, 0, 0, 1, 0, 1};
      std::copy(kId, kId + 6, met.col(f));
      continue;
    }
    if (!face_metric(r, coord, v, met.col(f))) ++nbad;
  }
  if (nbad > 0 && r.warn) kprint("  ## WARNING ", nbad, " INVALID/SLIVER FACES IN SURFACE METRIC ");
  ierr = nbad;
}

}  // namespace

void btetmet_(Cols<const double> coord, const int* tet, double* met, int& ierr) {
  if (tet[0] <= 0) {
    ierr = 1;
    return;
  }
  metoftet_(coord, tet, met, ierr);
}

void bfacemet_(int nface, Cols<const double> coord, Cols<const int> faces, Cols<double> met, double hnor,
               int& ierr) {
  face_metrics({FaceRows::plain, false, true, hnor, false, {}}, nface, coord, faces, met, ierr);
}

void bfacemetsize_(int nface, Cols<const double> coord, Cols<const int> faces, Cols<double> met,
                   Vec1<const double> size, int& ierr) {
  // The 0.0 is read only if size holds no data; the smaller in-plane size is then used.
  face_metrics({FaceRows::plain, false, false, 0.0, false, size}, nface, coord, faces, met, ierr);
}

void bfacemetcart_(int nface, Cols<const double> coord, Cols<const int> faces, Cols<double> met, double hnor,
                   int& ierr) {
  face_metrics({FaceRows::fifth_power, true, false, hnor, true, {}}, nface, coord, faces, met, ierr);
}

double airtri3_(Cols<const double> coord, const int* tri) {
  const double* p1 = coord.col(tri[0]);
  const double* p2 = coord.col(tri[1]);
  const double* p3 = coord.col(tri[2]);
  const double a[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
  const double b[3] = {p3[0] - p1[0], p3[1] - p1[1], p3[2] - p1[2]};
  double n[3];
  crosprd_(n, a, b);
  return 0.5 * dot3(n, n);
}
