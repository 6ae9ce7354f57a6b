// Validity, quality and volume of a quadratic (10-node) tetrahedron from the Bernstein form of the
// Jacobian determinant of its map: the 20 control coefficients bound the Jacobian from below and
// above, and an edge whose coefficients are not all positive is refined by halving, down to a fixed
// depth, before the element is refused.
//
// Local nodes: 0..3 the vertices, 4 + k the middle node of edge k of t2e.
#include <algorithm>
#include <cmath>

#include "gridlib/ug3/ug3_grid.hpp"
#include "gridlib/ug3/ug3_lines.hpp"

namespace {

using ug3::V3;

// This order is shared: the mid nodes passed in, the rows of CCE_Tet and the direction of the edge
// coefficients all follow it.
constexpr int t2e[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};

// Determinants as three (i, j) pairs of control points: columns B_j - B_i.
constexpr int CCV_Tet[4][6] = {{0, 4, 0, 5, 0, 6}, {4, 1, 4, 7, 4, 8}, {5, 7, 5, 2, 5, 9}, {6, 8, 6, 9, 6, 3}};
// Row k holds the two inner coefficients of edge k, each the mean of three determinants: the first
// 18 entries belong to the one nearer t2e[k][0], the last 18 to the one nearer t2e[k][1].
constexpr int CCE_Tet[6][36] = {
    {0, 4, 0, 5, 4, 8, 0, 4, 4, 7, 0, 6, 4, 1, 0, 5, 0, 6, 4, 1, 4, 7, 0, 6, 4, 1, 0, 5, 4, 8, 0, 4, 4, 7, 4, 8},
    {0, 4, 0, 5, 5, 9, 0, 4, 5, 2, 0, 6, 5, 7, 0, 5, 0, 6, 5, 7, 5, 2, 0, 6, 5, 7, 0, 5, 5, 9, 0, 4, 5, 2, 5, 9},
    {0, 4, 0, 5, 6, 3, 0, 4, 6, 9, 0, 6, 6, 8, 0, 5, 0, 6, 6, 8, 6, 9, 0, 6, 6, 8, 0, 5, 6, 3, 0, 4, 6, 9, 6, 3},
    {4, 1, 4, 7, 5, 9, 4, 1, 5, 2, 4, 8, 5, 7, 4, 7, 4, 8, 4, 1, 5, 2, 5, 9, 5, 7, 4, 7, 5, 9, 5, 7, 5, 2, 4, 8},
    {4, 1, 4, 7, 6, 3, 4, 1, 6, 9, 4, 8, 6, 8, 4, 7, 4, 8, 4, 1, 6, 9, 6, 3, 6, 8, 4, 7, 6, 3, 6, 8, 6, 9, 4, 8},
    {5, 7, 5, 2, 6, 3, 5, 7, 6, 9, 5, 9, 6, 8, 5, 2, 5, 9, 6, 8, 6, 9, 5, 9, 5, 7, 6, 9, 6, 3, 6, 8, 5, 2, 6, 3}};
// Row f holds the six determinants averaged into the one inner coefficient of the face opposite
// vertex f. The rows of ST_Tet list the faces in another order, which does no harm because their
// areas are only summed.
constexpr int CCF_Tet[4][36] = {
    {4, 1, 5, 2, 6, 3, 4, 1, 6, 9, 5, 9, 5, 7, 4, 7, 6, 3, 5, 7, 6, 9, 4, 8, 6, 8, 4, 7, 5, 9, 6, 8, 5, 2, 4, 8},
    {0, 4, 5, 2, 6, 3, 0, 4, 6, 9, 5, 9, 5, 7, 0, 5, 6, 3, 5, 7, 6, 9, 0, 6, 6, 8, 0, 5, 5, 9, 6, 8, 5, 2, 0, 6},
    {0, 4, 4, 7, 6, 3, 0, 4, 6, 9, 4, 8, 4, 1, 0, 5, 6, 3, 4, 1, 6, 9, 0, 6, 6, 8, 0, 5, 4, 8, 6, 8, 4, 7, 0, 6},
    {0, 4, 4, 7, 5, 9, 0, 4, 5, 2, 4, 8, 4, 1, 0, 5, 5, 9, 4, 1, 5, 2, 0, 6, 5, 7, 0, 5, 4, 8, 5, 7, 4, 7, 0, 6}};
// The four sub-triangles of each face, and the eight sub-tetrahedra of the volume.
constexpr int ST_Tet[4][12] = {{1, 7, 4, 0, 5, 4, 2, 7, 5, 4, 5, 7},
                               {0, 4, 6, 1, 8, 4, 3, 6, 8, 4, 8, 6},
                               {1, 7, 8, 2, 9, 7, 3, 8, 9, 7, 9, 8},
                               {2, 5, 9, 0, 6, 5, 3, 9, 6, 5, 6, 9}};
// Four corner pieces and four that fill the middle, each listed so that a straight element gives
// it a positive volume, one eighth of the whole.
constexpr int sub_tets[8][4] = {{0, 4, 5, 6}, {1, 4, 8, 7}, {2, 5, 7, 9}, {6, 8, 9, 3},
                                {4, 5, 8, 7}, {5, 9, 8, 7}, {6, 9, 7, 5}, {6, 5, 7, 4}};
// Area times edge length over volume for a regular tetrahedron: sqrt(3) * 6 * sqrt(2). It scales
// the quality of a straight regular element to 1.
constexpr double six_root_six = 14.696938456699067;
// A flag rather than a bound; the code that receives it tests only for a value below 0.
constexpr double negative_mark = -10000.0;

double det3(const V3* b, const int* d) {
  return ug3::dot(b[d[1]] - b[d[0]], ug3::cross(b[d[3]] - b[d[2]], b[d[5]] - b[d[4]]));
}

double sum_dets(const V3* b, const int* d, int n) {
  double s = 0;
  for (int i = 0; i < n; ++i) s += det3(b, d + 6 * i);
  return s;
}

double volume6(V3 a, V3 b, V3 c, V3 d) { return ug3::dot(b - a, ug3::cross(c - a, d - a)); }

// The halving of a cubic piece at 1/2 into its left and right pieces (the middle value at left[3]).
void halve(const double* c, double* left, double* right) {
  // Repeated averaging of neighbours gives the Bernstein coefficients of both halves, and mid is
  // the value of the cubic itself at 1/2.
  const double m01 = (c[0] + c[1]) / 2, m12 = (c[1] + c[2]) / 2, m23 = (c[2] + c[3]) / 2;
  const double a = (m01 + m12) / 2, b = (m12 + m23) / 2, mid = (a + b) / 2;
  left[0] = c[0], left[1] = m01, left[2] = a, left[3] = mid;
  right[0] = mid, right[1] = b, right[2] = m23, right[3] = c[3];
}

// A non-negative lower bound of the cubic piece over its interval, or the negative mark.
double edge_bound(const double* c, int depth) {
  double left[4], right[4];
  halve(c, left, right);
  // This is a true value of the cubic, not an estimate, so a negative one settles the matter
  // without further halving.
  if (left[3] < 0) return negative_mark;
  double bounds[2];
  const double* pieces[2] = {left, right};
  for (int s = 0; s < 2; ++s) {
    // A Bernstein cubic never falls below its smallest coefficient. For 4, -1, 2, 4 the halves are
    // 4, 1.5, 1, 1.375 and 1.375, 1.75, 3, 4, so the bound is 1 although one coefficient was
    // negative.
    const double low = *std::min_element(pieces[s], pieces[s] + 4);
    if (low >= 0) {
      bounds[s] = low;
      continue;
    }
    // still negative at the deepest halving: taken as a negative Jacobian
    if (depth >= UG3_P2_EDGE_DEPTH) return negative_mark;
    bounds[s] = edge_bound(pieces[s], depth + 1);
    if (bounds[s] < 0) return bounds[s];
  }
  return std::min(bounds[0], bounds[1]);
}

}  // namespace

// The verdict comes back in *bound, not in the return value, which is 0 even for a refused edge. A
// count other than 4 also gives the negative mark.
int Geo_CheckP2JacobianOnEdge(const double* coefficients, int n, double* bound) {
  if (n != 4) {
    *bound = negative_mark;
    return 0;
  }
  *bound = edge_bound(coefficients, 1);
  return 0;
}

// Halves a Bernstein piece of n coefficients into 2 * n values, the left half first. The n - 1
// midpoints are halved recursively and set between the two end coefficients: 0, 2, 4 gives
// midpoints 1, 3, then 1, 2, 2, 3, and finally 0, 1, 2, 2, 3, 4. The caller frees *result with
// ug_free; it stays null for n < 2 or on failure.
int Geo_SubdivideEdge(const double* coefficients, double** result, int n) {
  *result = nullptr;
  if (n < 2) return 0;
  int err = 0;
  double* out = static_cast<double*>(ug_malloc(&err, 2 * std::size_t(n) * sizeof(double)));
  if (err > 0) return ug3::fail(n == 2 ? 100349 : 100350, "unable to allocate required memory");
  if (n == 2) {
    const double m = (coefficients[0] + coefficients[1]) / 2;
    out[0] = coefficients[0], out[1] = m, out[2] = m, out[3] = coefficients[1];
    *result = out;
    return 0;
  }
  double* mids = static_cast<double*>(ug_malloc(&err, std::size_t(n - 1) * sizeof(double)));
  if (err > 0) {
    ug_free(out);
    return ug3::fail(100350, "unable to allocate required memory");
  }
  for (int i = 0; i + 1 < n; ++i) mids[i] = (coefficients[i] + coefficients[i + 1]) / 2;
  double* r = nullptr;
  int code = Geo_SubdivideEdge(mids, &r, n - 1);
  ug_free(mids);
  if (code) {
    ug_free(out);
    return code;
  }
  out[0] = coefficients[0];
  std::copy(r, r + 2 * (n - 1), out + 1);
  out[2 * n - 1] = coefficients[n - 1];
  ug_free(r);
  *result = out;
  return 0;
}

// Returns -1 for a refused element, and tests run from the vertices over the edges to the faces.
// Refusals during these tests leave quality and volume at 0.
int ug3_p2_tet_q_i(double* quality, double* volume, const double* vertices, const double* midnodes) {
  *quality = 0;
  *volume = 0;
  V3 p[10], b[10];
  for (int v = 0; v < 4; ++v) p[v] = {vertices[3 * v], vertices[3 * v + 1], vertices[3 * v + 2]};
  for (int k = 0; k < 6; ++k) p[4 + k] = {midnodes[3 * k], midnodes[3 * k + 1], midnodes[3 * k + 2]};
  for (int v = 0; v < 4; ++v) b[v] = p[v];
  // The mid node lies on the curve while the control point generally does not: the curve at 1/2 is
  // (a + 2B + c) / 4, solved here for B. With ends at 0 and 2 and a mid node at 1.2, B is 1.4; on
  // a straight, evenly divided edge it equals the mid node.
  for (int k = 0; k < 6; ++k) b[4 + k] = 2.0 * p[4 + k] - 0.5 * (p[t2e[k][0]] + p[t2e[k][1]]);
  double cv[4];
  double jmin = 0, jmax = 0;
  for (int v = 0; v < 4; ++v) {
    // The factor 8 undoes the half-length edge vectors, so in a straight element with centred mid
    // nodes each coefficient equals six times the volume.
    cv[v] = 8 * det3(b, CCV_Tet[v]);
    jmin = v == 0 ? cv[v] : std::min(jmin, cv[v]);
    jmax = v == 0 ? cv[v] : std::max(jmax, cv[v]);
    if (jmin <= 0) return -1;
  }
  for (int k = 0; k < 6; ++k) {
    const double e1 = 8 * sum_dets(b, CCE_Tet[k], 3) / 3, e2 = 8 * sum_dets(b, CCE_Tet[k] + 18, 3) / 3;
    jmax = std::max({jmax, e1, e2});
    if (std::min({jmin, e1, e2}) <= 0) {
      // The coefficients must run from one end of the edge to the other, in the direction t2e
      // gives.
      const double c[4] = {cv[t2e[k][0]], e1, e2, cv[t2e[k][1]]};
      double bound = 0;
      if (int code = Geo_CheckP2JacobianOnEdge(c, 4, &bound)) return code;
      // A bound of exactly 0 passes here but makes jmin 0, and the face loop then refuses the
      // element.
      if (bound < 0) return -1;
      jmin = std::min(jmin, bound);
    } else {
      jmin = std::min({jmin, e1, e2});
    }
  }
  for (int f = 0; f < 4; ++f) {
    const double cf = 8 * sum_dets(b, CCF_Tet[f], 6) / 6;
    jmin = std::min(jmin, cf);
    jmax = std::max(jmax, cf);
    // Face coefficients are not refined, so one that is not positive refuses the element at once.
    // Past this loop jmin is above 0, which the division jmax / jmin relies on.
    if (jmin <= 0) return -1;
  }
  double v6 = 0;
  // The volume is that of eight flat-sided pieces through the mid nodes, and the area below
  // likewise sums sixteen flat triangles.
  for (const auto& t : sub_tets) v6 += volume6(p[t[0]], p[t[1]], p[t[2]], p[t[3]]);
  const double vol = v6 / 6;
  double area = 0;
  for (const auto& row : ST_Tet)
    for (int t = 0; t < 4; ++t) {
      const V3 a = p[row[3 * t]], c1 = p[row[3 * t + 1]], c2 = p[row[3 * t + 2]];
      area += 0.5 * std::sqrt(ug3::norm2(ug3::cross(a - c1, c2 - a)));
    }
  double h = 0;
  for (int k = 0; k < 6; ++k) {
    const V3 m = p[4 + k], a = p[t2e[k][0]], c = p[t2e[k][1]];
    // Edge length is measured as two chords through the mid node, so a bent edge counts as longer
    // than the distance between its ends.
    h = std::max(h, std::sqrt(ug3::norm2(m - a)) + std::sqrt(ug3::norm2(c - m)));
  }
  // Volume of the straight tetrahedron on the four vertices. The quality is multiplied by the
  // larger of the two volumes over the smaller, so it grows whichever way the curved element
  // departs from the straight one.
  const double v0 = volume6(p[0], p[1], p[2], p[3]) / 6;
  *volume = vol;
  // The negated test also refuses a NaN. Here *volume is already set, while *quality is still 0.
  if (!(v0 > 0)) return -1;
  *quality = area * h * std::max(vol, v0) * std::cbrt(jmax / jmin) / (six_root_six * vol * std::min(vol, v0));
  return 0;
}

// Collects the coordinates of element ielem into local arrays. Elements and nodes count from 1,
// and iniel_p2 must list the six mid nodes in t2e order.
int ug3_p2_tet_q(int ielem, const int* iniel, const int* iniel_p2, double* quality, double* volume, const double* x) {
  double v[12], m[18];
  for (int k = 0; k < 4; ++k)
    for (int c = 0; c < 3; ++c) v[3 * k + c] = x[3 * iniel[4 * ielem + k] + c];
  for (int k = 0; k < 6; ++k)
    for (int c = 0; c < 3; ++c) m[3 * k + c] = x[3 * iniel_p2[6 * ielem + k] + c];
  return ug3_p2_tet_q_i(quality, volume, v, m);
}
