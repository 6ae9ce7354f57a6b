/*
 * Chooses CAD parameters for the high-order nodes of an edge or triangle so that they divide its
 * true length or area as the reference nodes do. The geometry is sampled at the nodes of a
 * degree-10 lattice laid linearly in parameter space, and each sample gets measured barycentric
 * coordinates from arc lengths or sub-triangle areas. For each new node, the sample whose measured
 * coordinates lie nearest the reference ones is taken, and its linear parameters are written out.
 * There is no iteration, so a result is always one of the lattice nodes.
 */
#include "cad/vardoa_cadho.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "cad/vardoa_cad.hpp"
#include "highorder/qwk_nodes.hpp"

namespace {

constexpr int kLat = 10;                            // the measuring lattice's degree
constexpr int kLatEdge = kLat + 1;                  // its nodes on an edge
constexpr int kLatTri = (kLat + 1) * (kLat + 2) / 2;  // and on a triangle

// Lattice coordinates (i0, i1, i2), summing to n, of the triangle nodes in the library's order:
// the corners, the sides 0-1, 1-2, 2-0 from their first corner, then the inner triangle (corners
// moved one step inwards, degree n - 3) the same way.
void tri_order(int n, int off, std::vector<std::array<int, 3>>& out) {
  // Each level lowers the degree by 3 and raises off by 1, so the three coordinates keep the same
  // sum. Degree 10 runs through 10, 7, 4 and 1, giving 30 + 21 + 12 + 3 = 66 nodes; degree 1 has
  // corners only, and the next call returns at once.
  if (n < 0) return;
  if (n == 0) {
    out.push_back({off, off, off});
    return;
  }
  auto at = [&](int a0, int a1, int a2) { out.push_back({a0 + off, a1 + off, a2 + off}); };
  at(n, 0, 0);
  at(0, n, 0);
  at(0, 0, n);
  for (int s = 1; s < n; ++s) at(n - s, s, 0);
  for (int s = 1; s < n; ++s) at(0, n - s, s);
  for (int s = 1; s < n; ++s) at(s, 0, n - s);
  tri_order(n - 3, off + 1, out);
}

// The degree-10 node at row r (weight r/10 at vertex 0), position m from the side of vertex 1.
struct Lattice {
  int node[kLat + 1][kLat + 1];
  Lattice() {
    std::vector<std::array<int, 3>> order;
    tri_order(kLat, 0, order);
    // The middle coordinate is implied as 10 - r - m, so only entries with r + m <= 10 are filled
    // and may be read.
    for (int j = 0; j < int(order.size()); ++j) node[order[std::size_t(j)][0]][order[std::size_t(j)][2]] = j;
  }
};
const Lattice& lattice() {
  static const Lattice l;
  return l;
}

// The point of the CAD entity at the interpolated parameter; false (xyz kept) when refused.
bool eval_edge(msh* mesh, int kind, int id, const double* pa, const double* pb, double wa, double wb, double* xyz,
               int& ierr) {
  // With kind 1 the ends are (u,v) pairs on surface id; with any other kind they are single
  // parameters on line id, and only pa[0] and pb[0] are read.
  int32_t e = 1;
  if (kind == 1) {
    const double uv[2] = {wa * pa[0] + wb * pb[0], wa * pa[1] + wb * pb[1]};
    am_getxyzfromcaduv_(mesh, id, xyz, uv, e);
  } else {
    double t = wa * pa[0] + wb * pb[0];
    double x[3];
    cad_evalline_(mesh, id, t, x, e);
    if (e == 0)
      for (int c = 0; c < 3; ++c) xyz[c] = x[c];
  }
  ierr = e == 0 ? 0 : 1;
  return e == 0;
}

bool eval_tri(msh* mesh, int isurf, const double* pa, const double* pb, const double* pc, const double* w,
              double* xyz, int& ierr) {
  const double uv[2] = {w[0] * pa[0] + w[1] * pb[0] + w[2] * pc[0], w[0] * pa[1] + w[1] * pb[1] + w[2] * pc[1]};
  int32_t e = 1;
  am_getxyzfromcaduv_(mesh, isurf, xyz, uv, e);
  ierr = e == 0 ? 0 : 1;
  return e == 0;
}

// The upper limit also protects the callers' fixed buffers, sized for the 5 edge nodes and 15
// triangle nodes of degree 4. Degrees below 2 have no inner nodes and return without a message; in
// both refusals the callers leave out and ierr unchanged.
bool degree_ok(int k) {
  if (k < 2) return false;
  if (k > 4) {
    std::printf("**** cad_projsurfedgehonodes : wrong degree in input\n");
    return false;
  }
  return true;
}

// The node of `bary` (n entries of `dim` doubles) nearest to r (ties to the lowest number).
int nearest(const double* bary, int n, int dim, const double* r) {
  int best = 0;
  double dbest = 1e300;
  for (int j = 0; j < n; ++j) {
    double d = 0.0;
    for (int c = 0; c < dim; ++c) d += (bary[j * dim + c] - r[c]) * (bary[j * dim + c] - r[c]);
    if (d < dbest) dbest = d, best = j;
  }
  return best;
}

}  // namespace

// c must not overlap a or b, since its entries are written while the inputs are still being read.
double vardoa_CrsNorm(const double* a, const double* b, double* c) {
  c[0] = a[1] * b[2] - a[2] * b[1];
  c[1] = a[2] * b[0] - a[0] * b[2];
  c[2] = a[0] * b[1] - a[1] * b[0];
  return std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
}

double vardoa_TriArea(const double* a, const double* b, const double* c) {
  const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  double n[3];
  return 0.5 * vardoa_CrsNorm(u, v, n);
}

// Adds up chord lengths between successive samples and stores, for each node, the fractions of the
// length lying towards end 0 and end 1. If the running length is 0.3 at a node and the total is
// 1.2, its pair is (0.75, 0.25).
void vardoa_getArcBaryP10(msh* mesh, int kind, int id, const double* pa, const double* pb, double* out,
                          const double* ref10, int& ierr) {
  // lattice order from end 0 to end 1: 0, 2, 3, ..., 10, 1
  int walk[kLatEdge];
  // The library numbers both ends first, so the nodes have to be reordered before neighbouring
  // samples can be joined by chords.
  walk[0] = 0;
  for (int i = 1; i < kLat; ++i) walk[i] = i + 1;
  walk[kLat] = 1;
  double s[kLatEdge] = {0.0};
  double prev[3] = {0, 0, 0}, cur[3] = {0, 0, 0};
  eval_edge(mesh, kind, id, pa, pb, ref10[0], ref10[1], prev, ierr);
  for (int i = 1; i < kLatEdge; ++i) {
    const int j = walk[i];
    // Starting from the previous point makes a refused evaluation add zero length instead of a
    // jump.
    for (int c = 0; c < 3; ++c) cur[c] = prev[c];
    eval_edge(mesh, kind, id, pa, pb, ref10[2 * j], ref10[2 * j + 1], cur, ierr);
    s[i] = s[i - 1] + std::sqrt((cur[0] - prev[0]) * (cur[0] - prev[0]) + (cur[1] - prev[1]) * (cur[1] - prev[1]) +
                                (cur[2] - prev[2]) * (cur[2] - prev[2]));
    for (int c = 0; c < 3; ++c) prev[c] = cur[c];
  }
  // An edge of zero length gets the divisor 1, so each node receives (1, 0) and no division by
  // zero occurs.
  const double L = s[kLat] > 0.0 ? s[kLat] : 1.0;
  for (int i = 0; i < kLatEdge; ++i) {
    const int j = walk[i];
    out[2 * j] = 1.0 - s[i] / L;
    out[2 * j + 1] = s[i] / L;
  }
}

void cad_projedgehonodes_(msh* mesh, int k, int kind, int id, const double* pa, const double* pb, double* out,
                          int& ierr) {
  if (!degree_ok(k)) return;
  double refk[2 * 5], ref10[2 * kLatEdge], arc[2 * kLatEdge];
  qwk_CreatePkGeometry(1, k, refk);
  qwk_CreatePkGeometry(1, kLat, ref10);
  vardoa_getArcBaryP10(mesh, kind, id, pa, pb, arc, ref10, ierr);
  // Nodes 0 and 1 are the ends and get no row. If the sample at half the length has weights 0.7
  // and 0.3, the middle node's parameter is 0.7 pa + 0.3 pb. Rows are 5 doubles apart; the entries
  // not assigned here keep their contents.
  for (int i = 2; i <= k; ++i) {
    const int j = nearest(arc, kLatEdge, 2, &refk[2 * i]);
    double* row = out + 5 * (i - 2);
    row[0] = ref10[2 * j] * pa[0] + ref10[2 * j + 1] * pb[0];
    if (kind == 1) row[1] = ref10[2 * j] * pa[1] + ref10[2 * j + 1] * pb[1];
  }
}

// Approximates the area of the surface patch over a parameter triangle by the flat triangles
// between its 66 samples.
double vardoa_computeCurvedAreaP10(msh* mesh, int isurf, const double* pa, const double* pb, const double* pc,
                                   const double* ref10, int& ierr) {
  double x[kLatTri][3];
  double prev[3] = {0, 0, 0};
  for (int j = 0; j < kLatTri; ++j) {
    // A refused sample falls back on the position of the one before it.
    for (int c = 0; c < 3; ++c) x[j][c] = prev[c];
    eval_tri(mesh, isurf, pa, pb, pc, ref10 + 3 * j, x[j], ierr);
    for (int c = 0; c < 3; ++c) prev[c] = x[j][c];
  }
  const Lattice& l = lattice();
  auto L = [&](int r, int m) { return l.node[r][m]; };
  double area = 0.0;
  // Row r holds 10 - r triangles pointing one way and 9 - r pointing the other, 55 + 45 = 100 in
  // total. The areas are unsigned, so vertex order does not matter.
  for (int r = 0; r < kLat; ++r) {
    for (int m = 0; m <= kLat - 1 - r; ++m) area += vardoa_TriArea(x[L(r, m)], x[L(r, m + 1)], x[L(r + 1, m)]);
    for (int m = 0; m <= kLat - 2 - r; ++m)
      area += vardoa_TriArea(x[L(r, m + 1)], x[L(r + 1, m + 1)], x[L(r + 1, m)]);
  }
  return area;
}

// Joins each lattice point P to the corners and uses the area opposite a corner as its weight.
// With P at pa, the second and third triangles collapse and the result is (1, 0, 0). This is the
// costly step: 66 nodes with three areas of 66 samples make 13068 surface evaluations per call.
void vardoa_getTriangleBaryP10(msh* mesh, int isurf, const double* pa, const double* pb, const double* pc,
                               double* out, const double* ref10, int& ierr) {
  for (int j = 0; j < kLatTri; ++j) {
    const double* w = ref10 + 3 * j;
    const double P[2] = {w[0] * pa[0] + w[1] * pb[0] + w[2] * pc[0], w[0] * pa[1] + w[1] * pb[1] + w[2] * pc[1]};
    const double a1 = vardoa_computeCurvedAreaP10(mesh, isurf, P, pb, pc, ref10, ierr);
    const double a2 = vardoa_computeCurvedAreaP10(mesh, isurf, pa, P, pc, ref10, ierr);
    const double a3 = vardoa_computeCurvedAreaP10(mesh, isurf, pa, pb, P, ref10, ierr);
    // The divisor is the sum of the three parts, not a separately measured whole, so the weights
    // add up to 1 up to rounding even though the flat approximations differ; a zero sum gives
    // three zeros.
    const double s = a1 + a2 + a3;
    const double r = s > 0.0 ? 1.0 / s : 0.0;
    out[3 * j] = a1 * r, out[3 * j + 1] = a2 * r, out[3 * j + 2] = a3 * r;
  }
}

void cad_projsurfhonodes_(msh* mesh, int k, int isurf, const double* pa, const double* pb, const double* pc,
                          double* out, int& ierr) {
  if (!degree_ok(k)) return;
  const int nk = (k + 1) * (k + 2) / 2;
  double refk[3 * 15], ref10[3 * kLatTri], bary[3 * kLatTri];
  qwk_CreatePkGeometry(2, k, refk);
  qwk_CreatePkGeometry(2, kLat, ref10);
  vardoa_getTriangleBaryP10(mesh, isurf, pa, pb, pc, bary, ref10, ierr);
  // The three corners are skipped, leaving 3 rows for degree 2, 7 for degree 3 and 12 for degree
  // 4, side nodes included. Only the first two of the 5 doubles in a row, u and v, are written.
  for (int i = 3; i < nk; ++i) {
    const int j = nearest(bary, kLatTri, 3, &refk[3 * i]);
    const double* w = ref10 + 3 * j;
    double* row = out + 5 * (i - 3);
    row[0] = w[0] * pa[0] + w[1] * pb[0] + w[2] * pc[0];
    row[1] = w[0] * pa[1] + w[1] * pb[1] + w[2] * pc[1];
  }
}
