/*
 * Projects points onto segments, triangle sides and triangles, tests them against tetrahedra, and
 * intersects a line with the edges and faces of a tetrahedron. isinface2loc_ drops the point onto
 * the plane of a given unit normal, reads the signs of three sub-triangle areas and hands a foot
 * outside the triangle to project_side, which turns the answer of project_segment into local
 * coordinates. isinface2_ and isinface3_ compute the normal from the vertices instead and only
 * decide inside or outside. isinpipeloc_ combines getnrm_ with isinface2loc_, and intertet_
 * combines getnrm_, gauss_ and isinface3_. Vertex, triangle and local numbers count from 1, and no
 * state is kept between calls.
 */
#include "kernel/locate/am_locsurf.hpp"
#include "kernel/quality/am_gauss.hpp"
#include "kernel/quality/am_tetgeom.hpp"
#include "kernel/topo/am_lnum.hpp"

#include <algorithm>
#include <cmath>

#include "support/cols.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/uti_vec3.hpp"

namespace {

// Ends of side k (opposite vertex k) of a triangle, as local numbers: first end, second end.
constexpr const auto& kSideEnd = kTriEdge;

// Tolerance on the segment parameter, relative to the segment length: a foot within 1e-8 of an
// end, on either side of it, takes that end's exact coordinates and still counts as on the
// segment.
constexpr double kSnap = 1e-8;


inline void cross3(const double* u, const double* v, double* w) {
  w[0] = u[1] * v[2] - u[2] * v[1];
  w[1] = u[2] * v[0] - u[0] * v[2];
  w[2] = u[0] * v[1] - u[1] * v[0];
}

// Segment projection of p onto a-b. Returns false for a zero-length segment (nothing written but
// `ans`, `iend` and `dist`).
bool project_segment(const double* a, const double* b, const double* p, double& dist, double* w,
                     double* q, int& ans, int& iend) {
  double ab[3], ap[3], bp[3];
  for (int k = 0; k < 3; ++k) {
    ab[k] = b[k] - a[k];
    ap[k] = a[k] - p[k];
    bp[k] = b[k] - p[k];
  }
  const double o = dot3(ap, ab);
  // t works out to the squared length of ab, and s = -o / t is the foot's parameter from a to b.
  // With a = (0,0,0), b = (2,0,0), p = (3,1,0): o = -6, t = 4, s = 1.5, so the foot is clamped to
  // b with w = (0, 1), ans 0, iend 2 and dist sqrt(2).
  const double t = dot3(bp, ab) - o;
  if (!(std::fabs(t) > 0.0)) {
    ans = 0;
    iend = 0;
    dist = kDistDegenerate;
    return false;
  }
  const double s = -o / t;
  const double u = 1.0 - s;
  // The snap tests must precede the range tests: a foot just past an end, such as s = -1e-9, then
  // gets ans 1 and iend 0 instead of being clamped. w keeps the raw parameters here, so one weight
  // may be slightly negative.
  if (std::fabs(1.0 - u) <= kSnap) {
    for (int k = 0; k < 3; ++k) q[k] = a[k];
    w[0] = u;
    w[1] = s;
    ans = 1;
    iend = 0;
  } else if (std::fabs(u) <= kSnap) {
    for (int k = 0; k < 3; ++k) q[k] = b[k];
    w[0] = u;
    w[1] = s;
    ans = 1;
    iend = 0;
  } else if (s >= 0.0 && s <= 1.0) {
    for (int k = 0; k < 3; ++k) q[k] = u * a[k] + s * b[k];
    w[0] = u;
    w[1] = s;
    ans = 1;
    iend = 0;
  } else if (s > 1.0) {
    for (int k = 0; k < 3; ++k) q[k] = b[k];
    w[0] = 0.0;
    w[1] = 1.0;
    ans = 0;
    iend = 2;
  } else {
    for (int k = 0; k < 3; ++k) q[k] = a[k];
    w[0] = 1.0;
    w[1] = 0.0;
    ans = 0;
    iend = 1;
  }
  double d[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
  dist = std::sqrt(dot3(d, d));
  return true;
}

// One side of a triangle in barycentric form. `q` is written only for a side of non-zero length;
// on a degenerate side the coordinates are zeros and the code is 10 + side.
void project_side(const Cols<const double>& xyz, int iedge, const int* face, const double* p,
                  double& dist, double* bary, double* q, int& ans, int& icode) {
  const int l1 = kSideEnd[iedge - 1][0], l2 = kSideEnd[iedge - 1][1];
  double w[2] = {0.0, 0.0};
  int iend = 0;
  project_segment(xyz.col(face[l1 - 1]), xyz.col(face[l2 - 1]), p, dist, w, q, ans, iend);
  bary[iedge - 1] = 0.0;
  bary[l1 - 1] = w[0];
  bary[l2 - 1] = w[1];
  // A clamped foot reports the local number of its vertex (1 to 3), other feet the side as 11 to
  // 13, so one integer tells a caller whether to turn around a vertex or to cross a side.
  icode = iend == 1 ? l1 : iend == 2 ? l2 : 10 + iedge;
}

[[noreturn]] void invalid_edge(int iedge) {
  kprint(" ## ERROR: INVALID EDGE ", iedge);
  vardoa_internalexit_();
}

}  // namespace

// w holds the weights of edge[0] and edge[1]. On a zero-length edge w and copro keep what the
// caller had in them, so ans and iend, both 0 there, do not by themselves show that copro was set.
void isinedge2loc_(int, int, const double* coord, const int* edge, const double* coop, double& dist,
                   double* w, double* copro, int& ans, int& iend) {
  const Cols<const double> xyz(coord, 3);
  project_segment(xyz.col(edge[0]), xyz.col(edge[1]), coop, dist, w, copro, ans, iend);
}

void isinfedge2loc_(int, int, const double* coord, int iedge, const int* face, const double* coop,
                    double& dist, double* bary, double* copro, int& ans, int& icode) {
  if (iedge < 1 || iedge > 3) invalid_edge(iedge);
  project_side(Cols<const double>(coord, 3), iedge, face, coop, dist, bary, copro, ans, icode);
}

void isinbifedge2loc_(int, int, const double* coord, int iedge1, int iedge2, const int* face,
                      const double* coop, double& dist, double* bary, double* copro, int& ans,
                      int& icode) {
  if (iedge1 < 1 || iedge1 > 3) invalid_edge(iedge1);
  if (iedge2 < 1 || iedge2 > 3) invalid_edge(iedge2);
  const Cols<const double> xyz(coord, 3);
  project_side(xyz, iedge1, face, coop, dist, bary, copro, ans, icode);
  // q2 starts as the first side's point because a zero-length side writes no point; the copy below
  // then cannot read an uninitialised value.
  double d2 = 0.0, b2[3], q2[3] = {copro[0], copro[1], copro[2]};
  int a2 = 0, c2 = 0;
  project_side(xyz, iedge2, face, coop, d2, b2, q2, a2, c2);
  // The strict comparison keeps the first side on a tie, for instance when both sides end at their
  // shared vertex, so the order of iedge1 and iedge2 can decide the reported code.
  if (d2 < dist) {
    dist = d2;
    for (int k = 0; k < 3; ++k) {
      bary[k] = b2[k];
      copro[k] = q2[k];
    }
    ans = a2;
    icode = c2;
  }
}

// Squared distances are enough for the comparison. Ties go to the lower local number: squared
// distances (4, 1, 1) give iloc 2, and ipoin is then face[1].
void am_ipclo_(int ldco, int, const double* coop, int, const double* coord, const int* face, int& iloc,
               int& ipoin) {
  const Cols<const double> xyz(coord, ldco);
  double d[3];
  for (int i = 0; i < 3; ++i) {
    const double* v = xyz.col(face[i]);
    const double e[3] = {v[0] - coop[0], v[1] - coop[1], v[2] - coop[2]};
    d[i] = dot3(e, e);
  }
  iloc = 1;
  if (d[0] > d[1]) iloc = 2;
  if (d[iloc - 1] > d[2]) iloc = 3;
  ipoin = face[iloc - 1];
}

// iorder receives the local numbers 1 to 3, nearest vertex first, with equal distances left in
// local order: squared distances (5, 2, 2) give 2, 3, 1.
void am_ieclo_(int ldco, int, const double* coop, int, const double* coord, const int* face,
               int* iorder) {
  const Cols<const double> xyz(coord, ldco);
  double d[3];
  for (int i = 0; i < 3; ++i) {
    const double* v = xyz.col(face[i]);
    const double e[3] = {v[0] - coop[0], v[1] - coop[1], v[2] - coop[2]};
    d[i] = dot3(e, e);
    iorder[i] = i + 1;
  }
  // Three entries: a stable insertion sort on the distances.
  for (int i = 1; i < 3; ++i) {
    for (int j = i; j > 0 && d[j - 1] > d[j]; --j) {
      const double t = d[j];
      d[j] = d[j - 1];
      d[j - 1] = t;
      const int o = iorder[j];
      iorder[j] = iorder[j - 1];
      iorder[j - 1] = o;
    }
  }
}

// icase is 0 for a foot inside, 1 to 3 for a nearest point clamped to that vertex and 11 to 13 for
// one on a side. ans is 1 both inside and on a side, so only icase 0 proves that the foot is
// inside. bary holds doubled areas when inside, but weights adding up to 1 on a side of non-zero
// length. rface has to agree with the vertex order, since the signs are read along it.
void isinface2loc_(int, int, const double* coord, const int* face, const double* rface,
                   const double* coop, double& dist, double* bary, double* copro, int& ans, int& icase) {
  ans = 0;
  const double* n = rface;
  // The height and the foot below are right only for a unit normal. A zero normal, as of a
  // degenerate triangle, stops here with ans 0 and dist kDistUnset, while bary, copro and icase
  // stay unwritten.
  if (std::fabs(1.0 - dot3(n, n)) > 0.001) {
    dist = kDistUnset;
    return;
  }
  const Cols<const double> xyz(coord, 3);
  const double* v1 = xyz.col(face[0]);
  const double* v2 = xyz.col(face[1]);
  const double* v3 = xyz.col(face[2]);

  // Foot of the point in the plane.
  const double pv[3] = {coop[0] - v1[0], coop[1] - v1[1], coop[2] - v1[2]};
  const double h = dot3(pv, n);
  dist = std::fabs(h);
  for (int k = 0; k < 3; ++k) copro[k] = coop[k] - h * n[k];
  const double* p = copro;

  // Signed doubled areas of the sub-triangles seen along n.
  double a[3], b[3], c[3];
  for (int k = 0; k < 3; ++k) {
    a[k] = v2[k] - p[k];
    b[k] = v3[k] - p[k];
  }
  cross3(a, b, c);
  // The three values add up to the doubled area of the triangle along n. For (0,0,0), (1,0,0),
  // (0,1,0) with n = (0,0,1) and the point (0.25,0.25,2), the foot is (0.25,0.25,0) and b1, b2, b3
  // are 0.5, 0.25, 0.25, with dist 2.
  const double b1 = dot3(c, n);
  for (int k = 0; k < 3; ++k) {
    a[k] = p[k] - v1[k];
    b[k] = v3[k] - v1[k];
  }
  cross3(a, b, c);
  const double b2 = dot3(c, n);
  for (int k = 0; k < 3; ++k) {
    a[k] = v2[k] - v1[k];
    b[k] = p[k] - v1[k];
  }
  cross3(a, b, c);
  const double b3 = dot3(c, n);
  bary[0] = b1;
  bary[1] = b2;

  const double bb[3] = {b1, b2, b3};
  int neg[3], pos[3], nneg = 0, npos = 0;
  for (int k = 0; k < 3; ++k) {
    if (bb[k] < 0.0)
      neg[nneg++] = k + 1;
    else
      pos[npos++] = k + 1;
  }

  // Zero counts as non-negative, so a foot on a side is inside. The sum has to be positive as
  // well, or a triangle without area, whose values are all zero, would be taken as holding the
  // foot.
  if (nneg == 0 && b1 + b2 + b3 > 0.0) {
    bary[2] = b3;
    icase = 0;
    ans = 1;
    return;
  }
  if (nneg == 0) {
    // All three coordinates are zero: the triangle has no area along n (collinear or coincident
    // vertices), and its plane foot need not lie on it. The nearest point is on one of its sides;
    // with every side of zero length the first side's degenerate answer stands.
    project_side(xyz, 1, face, coop, dist, bary, copro, ans, icase);
    for (int k = 2; k <= 3; ++k) {
      double d2 = 0.0, bar2[3], q2[3] = {copro[0], copro[1], copro[2]};
      int a2 = 0, c2 = 0;
      project_side(xyz, k, face, coop, d2, bar2, q2, a2, c2);
      if (d2 < dist) {
        dist = d2;
        for (int i = 0; i < 3; ++i) {
          bary[i] = bar2[i];
          copro[i] = q2[i];
        }
        ans = a2;
        icase = c2;
      }
    }
    return;
  }
  if (nneg == 1) {
    // One side is enough: the foot lies beyond side neg[0] and between the lines of the other two,
    // and a straight path from there into the triangle enters through that side. The distance is
    // taken from coop, not from the foot, so it includes the height above the plane.
    project_side(xyz, neg[0], face, coop, dist, bary, copro, ans, icase);
    return;
  }
  if (nneg == 2) {
    // The nearest point lies on one of the two sides meeting at the vertex left non-negative.
    const int j = pos[0];
    // Side k is opposite vertex k, so the sides meeting at vertex j are the two not numbered j: j
    // = 2 gives sides 1 and 3. Both are measured because the angle at j decides which is nearer.
    const int s1 = j == 1 ? 2 : 1;
    const int s2 = j == 3 ? 2 : 3;
    project_side(xyz, s1, face, coop, dist, bary, copro, ans, icase);
    double d2 = 0.0, bar2[3], q2[3] = {copro[0], copro[1], copro[2]};
    int a2 = 0, c2 = 0;
    project_side(xyz, s2, face, coop, d2, bar2, q2, a2, c2);
    if (d2 < dist) {
      dist = d2;
      for (int k = 0; k < 3; ++k) {
        bary[k] = bar2[k];
        copro[k] = q2[k];
      }
      ans = a2;
      icase = c2;
    }
    return;
  }
  // Three negative values mean that n points against the vertex order. dist and copro then still
  // describe the plane foot, ans stays 0 and icase is not written.
  kprint(" ## ERROR : INTERNAL NNEG = ", nneg);
  kprint("dist ", dist, " icase ", icase);
  kprint("face bary ", b1, b2, b3);
  bary[2] = b3;
}

// Distance to the plane, not to the triangle. With a unit rface it never exceeds the true
// distance, which makes it a cheap first test before isinface2loc_.
void distface2loc_(int, int, const double* coord, const int* face, const double* rface,
                   const double* coop, double& dist) {
  const double* v1 = Cols<const double>(coord, 3).col(face[0]);
  const double pv[3] = {coop[0] - v1[0], coop[1] - v1[1], coop[2] - v1[2]};
  dist = std::fabs(dot3(pv, rface));
}

// Returns the smallest squared side length, not a length: sides 3, 4 and 5 give 9.
double hreftri_(const double* a, const double* b, const double* c) {
  double ab = 0.0, ac = 0.0, cb = 0.0;
  for (int k = 0; k < 3; ++k) {
    ab += (a[k] - b[k]) * (a[k] - b[k]);
    ac += (a[k] - c[k]) * (a[k] - c[k]);
    cb += (c[k] - b[k]) * (c[k] - b[k]);
  }
  double m = ab < ac ? ab : ac;
  return m < cb ? m : cb;
}

// Each w[k] is the determinant of the tetrahedron with vertex k + 1 replaced by p, so together
// they add up to six times its signed volume; they are not normalised. For the corners (0,0,0),
// (1,0,0), (0,1,0), (0,0,1) and p = (0.25,0.25,-1), w is 1.5, 0.25, 0.25, -1, hence nneg 1 and
// neg[0] = 4. neg needs room for four entries.
void isintet2loc_(Cols<const double> coord, const double* p, Cols<const int> intmat, int tet, double* w, int& nneg,
                  int* neg) {
  const double* a = coord.col(intmat(1, tet));
  const double* b = coord.col(intmat(2, tet));
  const double* c = coord.col(intmat(3, tet));
  const double* d = coord.col(intmat(4, tet));
  auto det = [](const double* o, const double* x, const double* y, const double* z) {
    const double u[3] = {x[0] - o[0], x[1] - o[1], x[2] - o[2]}, v[3] = {y[0] - o[0], y[1] - o[1], y[2] - o[2]},
                 s[3] = {z[0] - o[0], z[1] - o[1], z[2] - o[2]};
    return u[0] * (v[1] * s[2] - v[2] * s[1]) - u[1] * (v[0] * s[2] - v[2] * s[0]) + u[2] * (v[0] * s[1] - v[1] * s[0]);
  };
  w[0] = det(p, b, c, d);
  w[1] = det(a, p, c, d);
  w[2] = det(a, b, p, d);
  w[3] = det(a, b, c, p);
  // The tolerance scales with the values themselves, so the test does not depend on the mesh size,
  // and a point on a face up to rounding is not counted as outside.
  const double tol = static_cast<double>(1e-8f) * (std::fabs(w[0]) + std::fabs(w[1]) + std::fabs(w[2]) + std::fabs(w[3]));
  nneg = 0;
  for (int k = 0; k < 4; ++k)
    if (w[k] < -tol) neg[nneg++] = k + 1;
}

// Looks for the faces of tetrahedron itet met by the segment from p0 to vertex ix. faces holds two
// records of three entries, of which only the third is written: the local face number, or 0 for
// none. coord must have leading dimension 3, because x and the face vertices are addressed with
// that stride whatever ldcoor says.
void isinpipeloc_(int ldcoor, int ndim2, int, const double* coord, int ix, const double* p0, const double* u, double h,
                  const int* intmat, int itet, int& ierr, int* faces) {
  const Cols<const int> tm(intmat, 4);
  const double* x = coord + std::size_t(ix - 1) * 3;
  faces[2] = faces[5] = 0;
  ierr = 0;
  int nrec = 0;
  for (int k = 1; k <= 4; ++k) {
    const int tri[3] = {tm(kTetFace[k - 1][0], itet), tm(kTetFace[k - 1][1], itet), tm(kTetFace[k - 1][2], itet)};
    double n[3];
    int flag = 0;
    getnrm_(ldcoor, ndim2, 0, coord, tri, n, double(1e-12f), flag);
    if (flag != 0) {
      kline("  ## ERROR: ISINPIPELOC: CANNOTE COMPUTE ");
      kprint("  NORMALS ", 1);
      kprint("  FACE ", tri[0], tri[1], tri[2]);
      ierr = 1;
      return;
    }
    const double d = dot3(u, n);
    bool crossed = false, last = false;
    if (d <= double(1e-6f) * h) {
      crossed = last = true;
    } else {
      const double* f1 = coord + std::size_t(tri[0] - 1) * 3;
      const double pf[3] = {p0[0] - f1[0], p0[1] - f1[1], p0[2] - f1[2]};
      // The formula puts q on the face plane when u is p0 - x. For p0 at height 1, x at height -1
      // and a face at height 0 with n upwards, d = 2 and t = 0.5, the midpoint.
      const double t = dot3(pf, n) / d;
      if (t >= 0.0 && t <= 1.0) {
        const double q[3] = {t * x[0] + (1 - t) * p0[0], t * x[1] + (1 - t) * p0[1], t * x[2] + (1 - t) * p0[2]};
        double dist = 0.0, bary[3], proj[3];
        int ans = 0, where = 0;
        isinface2loc_(ldcoor, ndim2, coord, tri, n, q, dist, bary, proj, ans, where);
        crossed = ans == 1;
      }
    }
    if (!crossed) continue;
    // There is room for two records only. A third crossing ends with ierr 1 and leaves the two
    // found before it in faces.
    if (nrec == 2) {
      kline("  ## ERROR: ISINPIPELOC: STRANGE CONFIGURATION ");
      kprint("  MORE THAN 2 FACES INTERSECTED FOR EDGE ", u[0], u[1], u[2]);
      kprint("  TET ", itet, " = ", tm(1, itet), tm(2, itet), tm(3, itet), tm(4, itet));
      ierr = 1;
      return;
    }
    faces[3 * nrec + 2] = k;
    ++nrec;
    if (last) return;
  }
}

namespace {

// The part the two point-in-face tests share: the unit normal u of triangle tri, the distance of x
// to its plane and the projection q; false (nothing written) for a doubled area not above 1e-12
// (single precision).
bool project_on_face(int ld, const double* coord, const int* tri, const double* x, double& dist, double* q,
                     const double*& p1, const double*& p2, const double*& p3, double* u) {
  p1 = coord + std::size_t(tri[0] - 1) * std::size_t(ld);
  p2 = coord + std::size_t(tri[1] - 1) * std::size_t(ld);
  p3 = coord + std::size_t(tri[2] - 1) * std::size_t(ld);
  const double e1[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]}, e2[3] = {p3[0] - p1[0], p3[1] - p1[1], p3[2] - p1[2]};
  double n[3];
  cross3(e1, e2, n);
  const double L = std::sqrt(dot3(n, n));
  if (!(L > static_cast<double>(1e-12f))) return false;
  const double inv = 1.0 / L;
  for (int k = 0; k < 3; ++k) u[k] = n[k] * inv;
  const double xp[3] = {x[0] - p1[0], x[1] - p1[1], x[2] - p1[2]};
  const double d = dot3(xp, u);
  dist = std::fabs(d);
  for (int k = 0; k < 3; ++k) q[k] = x[k] - d * u[k];
  return true;
}

// The three sub-triangle cross products of q: (q, P2, P3), (P1, q, P3), (P1, P2, q).
void sub_crosses(const double* p1, const double* p2, const double* p3, const double* q, int k, double* c) {
  // Replacing vertex k + 1 by q makes the cross product point along the triangle's normal when q
  // is on the inner side of the opposite side, and against it otherwise.
  double a[3], b[3];
  for (int i = 0; i < 3; ++i) {
    if (k == 0) a[i] = p2[i] - q[i], b[i] = p3[i] - q[i];
    if (k == 1) a[i] = q[i] - p1[i], b[i] = p3[i] - p1[i];
    if (k == 2) a[i] = p2[i] - p1[i], b[i] = q[i] - p1[i];
  }
  cross3(a, b, c);
}

}  // namespace

// The strict form: returns at the first negative sub-triangle, so with flag 0 the entries of areas
// from that one on are not written. dist and proj are set even then, except for a degenerate
// triangle.
void isinface2_(int ld, int, const double* coord, const int* tri, const double* x, int& flag, double& dist,
                double* areas, double* proj) {
  flag = 0;
  const double *p1 = nullptr, *p2 = nullptr, *p3 = nullptr;
  double u[3];
  if (!project_on_face(ld, coord, tri, x, dist, proj, p1, p2, p3, u)) return;
  for (int k = 0; k < 3; ++k) {
    double c[3];
    sub_crosses(p1, p2, p3, proj, k, c);
    if (dot3(u, c) < 0.0) return;
    areas[k] = 0.5 * std::sqrt(dot3(c, c));
  }
  flag = 1;
}

// The tolerant form: the three areas are computed before the decision, so they are filled for a
// point outside too. They are unsigned and then add up to more than the triangle's area.
void isinface3_(int ld, int, const double* coord, const int* tri, const double* x, int& flag, double& dist,
                double* areas, double* proj) {
  flag = 0;
  const double *p1 = nullptr, *p2 = nullptr, *p3 = nullptr;
  double u[3];
  if (!project_on_face(ld, coord, tri, x, dist, proj, p1, p2, p3, u)) return;
  double c[3][3];
  for (int k = 0; k < 3; ++k) {
    sub_crosses(p1, p2, p3, proj, k, c[k]);
    areas[k] = 0.5 * std::sqrt(dot3(c[k], c[k]));
  }
  // The limit is relative to the size of the areas. In the triangle (0,0,0), (1,0,0), (0,1,0), the
  // point (0.5,-1e-13,0) gives a product of -1e-13 against t = -5e-13 and is accepted, where
  // isinface2_ rejects it.
  const double t = -1e-12 * (areas[0] + areas[1] + areas[2]);
  flag = (dot3(u, c[0]) >= t && dot3(u, c[1]) >= t && dot3(u, c[2]) >= t) ? 1 : 0;
}

// thr is compared with h, the doubled area, not with area. At or below it nor receives the raw
// cross product, which is not a unit vector, and flag is 1, so flag must be checked before nor is
// used.
void getnrm2_(Cols<const double> coord, int p1, int p2, int p3, double* nor, double& area, double thr, int& flag) {
  double u[3], v[3], n[3];
  for (int i = 0; i < 3; ++i) u[i] = coord(i + 1, p2) - coord(i + 1, p1), v[i] = coord(i + 1, p3) - coord(i + 1, p1);
  crosprd_(n, u, v);
  const double h = std::sqrt(std::fabs(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]));
  area = 0.5 * h;
  if (h > thr) {
    for (int i = 0; i < 3; ++i) nor[i] = n[i] / h;
    flag = 0;
  } else {
    for (int i = 0; i < 3; ++i) nor[i] = n[i];
    flag = 1;
  }
}

void getnrm_(int ndim, int, int, const double* coord, const int* tri, double* nor, double thr, int& flag) {
  double area = 0.0;
  getnrm2_(Cols<const double>(coord, ndim), tri[0], tri[1], tri[2], nor, area, thr, flag);
}

// The half cross products are added before normalising, so each triangle weighs in by its area:
// areas 3 and 1 with normals along z and x give (1, 0, 3) / sqrt(10).
void getmeannrm_(int ndim, int ldtri, int, int, int f1, int f2, const double* coord, const int* tri, double* nor) {
  const Cols<const double> xyz(coord, ndim);
  const Cols<const int> tris(tri, ldtri);
  double n[3] = {0.0, 0.0, 0.0};
  for (const int f : {f1, f2}) {
    const double *a = xyz.col(tris(1, f)), *b = xyz.col(tris(2, f)), *c = xyz.col(tris(3, f));
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    double k[3];
    cross3(u, v, k);
    for (int i = 0; i < 3; ++i) n[i] += 0.5 * k[i];
  }
  // The floor avoids a division by zero when the two triangles are degenerate or cancel out; nor
  // is then shorter than a unit vector.
  const double inv = 1.0 / std::max(std::sqrt(dot3(n, n)), 1e-12);
  for (int i = 0; i < 3; ++i) nor[i] = n[i] * inv;
}

// Intersects the infinite line p0 + t d with the tetrahedron's six edges and four faces. t is not
// limited to a range, so hits behind p0 are reported with a negative value.
void intertet_(int ld, int unused1, int unused2, const double* coord, const int* tet, const double* p0,
               const double* d, double* tedge, int* inedge, double* sedge, double* d2edge, int* erredge, double* tface,
               int* inface, double* areas, int* state) {
  const Cols<const double> xyz(coord, ld);
  double t = 0.0, s = 0.0;
  for (int k = 0; k < 6; ++k) {
    const double* a = xyz.col(tet[kTetEdge[k][0] - 1]);
    const double* b = xyz.col(tet[kTetEdge[k][1] - 1]);
    double e[3], w[3];
    for (int i = 0; i < 3; ++i) e[i] = b[i] - a[i], w[i] = p0[i] - a[i];
    const double dd = dot3(d, d), de = dot3(d, e), ee = dot3(e, e);
    erredge[k] = 0;
    // The expression is the determinant of the system below, zero when d and e are parallel. The
    // bound is absolute, so it depends on the lengths of d and e. Entries of an edge count only
    // where erredge is 0.
    if (std::fabs(dd * -ee + de * de) < 9.999999960041972e-13) {
      erredge[k] = 1;
    } else {
      // The matrix is laid out by columns; its equations make the joining segment perpendicular to
      // both d and e. With p0 = (0.5,1,-1), d = (0,0,1) and the edge from (0,0,0) to (2,0,0), t =
      // 1, s = 0.25 and the squared gap is 1.
      double m[4] = {dd, de, -de, -ee}, rhs[2] = {-dot3(d, w), -dot3(e, w)}, x[2] = {0.0, 0.0};
      int ierr = 0;
      gauss_(2, m, rhs, x, ierr);
      erredge[k] = ierr;
      if (ierr == 0) t = x[0], s = x[1];
    }
    double r2 = 0.0;
    for (int i = 0; i < 3; ++i) {
      const double g = p0[i] + t * d[i] - (a[i] + s * e[i]);
      r2 += g * g;
    }
    tedge[k] = t, sedge[k] = s, d2edge[k] = r2;
    // inedge only says that the closest point falls between the edge's ends; whether the line
    // touches the edge has to be read from d2edge.
    inedge[k] = s >= 0.0 && s <= 1.0 ? 1 : 0;
  }
  for (int k = 0; k < 4; ++k) {
    const int tri[3] = {tet[kTetFace[k][0] - 1], tet[kTetFace[k][1] - 1], tet[kTetFace[k][2] - 1]};
    double n[3];
    int flag = 0;
    getnrm_(ld, unused1, unused2, coord, tri, n, 1e-12, flag);
    tface[k] = 0.0, inface[k] = 0;
    if (flag != 0) {
      state[k] = 2;
      continue;
    }
    const double dn = dot3(d, n);
    // d is not normalised, so this parallel test depends on its length as well as on the angle.
    // For state 1 and 2 tface and inface are 0 and the face's areas are left unwritten.
    if (std::fabs(dn) < 9.999999974752427e-7) {
      state[k] = 1;
      continue;
    }
    const double* p1 = xyz.col(tri[0]);
    double q[3];
    for (int i = 0; i < 3; ++i) q[i] = p1[i] - p0[i];
    tface[k] = dot3(q, n) / dn;
    state[k] = 0;
    double x[3], dist = 0.0, proj[3];
    for (int i = 0; i < 3; ++i) x[i] = p0[i] + tface[k] * d[i];
    isinface3_(ld, unused2, coord, tri, x, inface[k], dist, areas + 3 * k, proj);
  }
}
