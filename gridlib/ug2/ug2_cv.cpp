// Discrete geometry of 2-D grids: median-dual control volumes with their face vectors, edge
// vectors, control-volume and finite-element node gradients of a scalar, triangle shape-function
// gradients, and the unit normals of boundary edges and boundary nodes.
#include <algorithm>
#include <cmath>

#include "gridlib/ug2/ug2.hpp"

namespace {

// The edge of inie joining a and b, looked up at the lower node (the last listed when none
// before it matches).
int edge_of(int a, int b, const int* iein, const int* inie, const int* jein) {
  // The list of lo runs from jein[lo] to jein[lo + 1] - 1. Its edges already have lo at one end,
  // so only hi is compared. The last entry is returned untested, so the edge must exist in the
  // table.
  const int lo = std::min(a, b), hi = std::max(a, b);
  const int first = jein[lo], last = jein[lo + 1] - 1;
  for (int p = first; p < last; ++p) {
    const int e = iein[p];
    if (inie[2 * e] == hi || inie[2 * e + 1] == hi) return iein[p];
  }
  return iein[last];
}

}  // namespace

// Each cell gives its corners equal shares of its area and adds one face piece per side, from the
// side's midpoint to the mean of the cell's nodes. An inner edge thus collects pieces from both of
// its cells, which is why csv is cleared first.
void ug2_cv_csv_area(int nedge, int nelem, int nnode, int nquad, const int* iein, const int* inie, const int* iniel,
                     const int* iniq, const int* jein, const double* x, double* area, double* csv) {
  std::fill(area + 1, area + nnode + 1, 0.0);
  std::fill(csv + 2, csv + 2 * nedge + 2, 0.0);
  auto faces = [&](const int* n, int nv) {
    double gx = 0, gy = 0;
    for (int k = 0; k < nv; ++k) gx += x[2 * n[k]], gy += x[2 * n[k] + 1];
    gx /= nv, gy /= nv;
    for (int k = 0; k < nv; ++k) {
      const int a = n[k], b = n[(k + 1) % nv];
      const double mx = 0.5 * (x[2 * a] + x[2 * b]), my = 0.5 * (x[2 * a + 1] + x[2 * b + 1]);
      // The midpoint-to-centre vector turned clockwise by 90 degrees. For a counter-clockwise cell
      // it points from a to b.
      const double fx = gy - my, fy = -(gx - mx);
      const int e = edge_of(a, b, iein, inie, jein);
      // Two cells walk a common side in opposite directions; the sign makes both pieces point from
      // the lower to the higher node, so they add up instead of cancelling. ug2_cv_gradu relies on
      // this, with the lower node first in inie.
      const double sign = a < b ? 1.0 : -1.0;
      csv[2 * e] += sign * fx, csv[2 * e + 1] += sign * fy;
    }
  };
  for (int t = 1; t <= nelem; ++t) {
    const int* n = iniel + 3 * t;
    const double a2 = (x[2 * n[1]] - x[2 * n[0]]) * (x[2 * n[2] + 1] - x[2 * n[0] + 1]) -
                      (x[2 * n[1] + 1] - x[2 * n[0] + 1]) * (x[2 * n[2]] - x[2 * n[0]]);
    // A third of the triangle's area, as a2 is twice that area.
    for (int k = 0; k < 3; ++k) area[n[k]] += a2 / 6;
    faces(n, 3);
  }
  for (int q = 1; q <= nquad; ++q) {
    const int* n = iniq + 4 * q;
    // Half the cross product of the diagonals is the quad's area, and a quarter of it goes to each
    // corner. The unit square gives 2 / 8 = 0.25.
    const double a = ((x[2 * n[2]] - x[2 * n[0]]) * (x[2 * n[3] + 1] - x[2 * n[1] + 1]) -
                      (x[2 * n[2] + 1] - x[2 * n[0] + 1]) * (x[2 * n[3]] - x[2 * n[1]])) /
                     8;
    for (int k = 0; k < 4; ++k) area[n[k]] += a;
    faces(n, 4);
  }
}

// rlen receives the reciprocal of the length, and ev the unit vector from the first to the second
// node. Edges must have nonzero length.
void ug2_cv_ev(int nedge, const int* inie, const double* x, double* rlen, double* ev) {
  for (int e = 1; e <= nedge; ++e) {
    const int a = inie[2 * e], b = inie[2 * e + 1];
    const double dx = x[2 * b] - x[2 * a], dy = x[2 * b + 1] - x[2 * a + 1], l = std::hypot(dx, dy);
    rlen[e] = 1 / l, ev[2 * e] = dx / l, ev[2 * e + 1] = dy / l;
  }
}

// Sums face value times outward face vector around each control volume and divides by its area.
// The csv and area of ug2_cv_csv_area are the expected input.
void ug2_cv_gradu(int nbedge, int nedge, int nnode, const int* inibe, const int* inie, const double* area,
                  const double* csv, const double* u, const double* x, double* gradu) {
  std::fill(gradu + 2, gradu + 2 * nnode + 2, 0.0);
  for (int e = 1; e <= nedge; ++e) {
    const int i = inie[2 * e], j = inie[2 * e + 1];
    // The mean would need a factor 0.5; it is left out here and on the boundary, and applied once
    // with the division by area.
    const double s = u[i] + u[j];
    gradu[2 * i] += s * csv[2 * e], gradu[2 * i + 1] += s * csv[2 * e + 1];
    // The face that leaves i enters j, hence the opposite sign.
    gradu[2 * j] -= s * csv[2 * e], gradu[2 * j + 1] -= s * csv[2 * e + 1];
  }
  for (int e = 1; e <= nbedge; ++e) {
    const int b = inibe[2 * e], c = inibe[2 * e + 1];
    // Normal on the right of b to c, which is outward when the grid lies to the left of its
    // boundary edges.
    const double nx = x[2 * c + 1] - x[2 * b + 1], ny = x[2 * b] - x[2 * c];
    // Weights 5/6 and 1/6 keep linear fields exact at the boundary. On the triangle (0,0), (1,0),
    // (0,1) with u = x, the y sum at the first node is 1/6 from the inner faces and -1/6 from the
    // boundary, so the y gradient is zero.
    const double sb = 0.8333333333333334 * u[b] + 0.16666666666666666 * u[c];
    const double sc = 0.16666666666666666 * u[b] + 0.8333333333333334 * u[c];
    gradu[2 * b] += nx * sb, gradu[2 * b + 1] += ny * sb;
    gradu[2 * c] += nx * sc, gradu[2 * c + 1] += ny * sc;
  }
  for (int v = 1; v <= nnode; ++v) {
    const double f = 0.5 / area[v];
    gradu[2 * v] *= f, gradu[2 * v + 1] *= f;
  }
}

void ug2_fe_met_area(int nelem, const int* iniel, const double* x, double* femet, double* area) {
  for (int t = 1; t <= nelem; ++t) {
    const int* n = iniel + 3 * t;
    const double x0 = x[2 * n[0]], y0 = x[2 * n[0] + 1], x1 = x[2 * n[1]], y1 = x[2 * n[1] + 1], x2 = x[2 * n[2]],
                 y2 = x[2 * n[2] + 1];
    const double a2 = (x1 - x0) * (y2 - y0) - (y1 - y0) * (x2 - x0);
    double* m = femet + 4 * t;
    // Gradients of the shape functions of the first and second node. The three add up to zero, so
    // the third is not stored and ug2_fe_gradu rebuilds it as minus their sum.
    m[0] = (y1 - y2) / a2, m[1] = (x2 - x1) / a2, m[2] = (y2 - y0) / a2, m[3] = (x0 - x2) / a2;
    area[t] = a2 / 2;
  }
}

void ug2_fe_gradu(int nelem, int nnode, const int* iniel, const double* area, double* rarea, const double* femet,
                  const double* u, double* gradu) {
  // rarea is kept between calls: a first entry of zero or less asks for it to be computed. After
  // the grid changes the caller must reset that entry, or old areas are used.
  if (rarea[1] <= 0) {
    std::fill(rarea + 1, rarea + nnode + 1, 0.0);
    for (int t = 1; t <= nelem; ++t)
      for (int k = 0; k < 3; ++k) rarea[iniel[3 * t + k]] += area[t];
    for (int v = 1; v <= nnode; ++v) rarea[v] = 1 / rarea[v];
  }
  std::fill(gradu + 2, gradu + 2 * nnode + 2, 0.0);
  for (int t = 1; t <= nelem; ++t) {
    const int* n = iniel + 3 * t;
    const double* m = femet + 4 * t;
    const double u0 = u[n[0]], u1 = u[n[1]], u2 = u[n[2]];
    const double gx = m[0] * u0 + m[2] * u1 - (m[0] + m[2]) * u2, gy = m[1] * u0 + m[3] * u1 - (m[1] + m[3]) * u2;
    // Weighting by triangle area and multiplying by rarea below gives the area-weighted mean of
    // the constant gradients around a node.
    for (int k = 0; k < 3; ++k) gradu[2 * n[k]] += gx * area[t], gradu[2 * n[k] + 1] += gy * area[t];
  }
  for (int v = 1; v <= nnode; ++v) gradu[2 * v] *= rarea[v], gradu[2 * v + 1] *= rarea[v];
}

void ug2_bev(int nbedge, const int* inibe, const double* x, double* bev) {
  for (int e = 1; e <= nbedge; ++e) {
    const int a = inibe[2 * e], b = inibe[2 * e + 1];
    // Normal on the left of a to b, opposite to the one in ug2_cv_gradu: the edge (0,0) to (1,0)
    // gives (0,1).
    const double nx = x[2 * a + 1] - x[2 * b + 1], ny = x[2 * b] - x[2 * a], l = std::hypot(nx, ny);
    bev[2 * e] = nx / l, bev[2 * e + 1] = ny / l;
  }
}

void ug2_bv(int nbedge, int nnode, const int* inibe, const double* bev, double* bv) {
  std::fill(bv + 2, bv + 2 * nnode + 2, 0.0);
  for (int e = 1; e <= nbedge; ++e)
    for (int k = 0; k < 2; ++k) {
      const int v = inibe[2 * e + k];
      // Unit normals are added, so a short edge weighs as much as a long one. Opposite normals
      // cancel and leave the node a zero vector.
      bv[2 * v] += bev[2 * e], bv[2 * v + 1] += bev[2 * e + 1];
    }
  // a node on no boundary edge keeps a zero vector
  for (int v = 1; v <= nnode; ++v) {
    const double l = std::hypot(bv[2 * v], bv[2 * v + 1]);
    if (l > 0) bv[2 * v] /= l, bv[2 * v + 1] /= l;
  }
}

void ug2_bv2(int nbedge, int nnode, const int* inibe, const double* x, double* bv) {
  std::fill(bv + 2, bv + 2 * nnode + 2, 0.0);
  for (int e = 1; e <= nbedge; ++e) {
    double n[4];
    // Shifting inibe by e - 1 pairs makes edge e look like edge 1, so the normal lands in n[2] and
    // n[3].
    ug2_bev(1, inibe + 2 * (e - 1), x, n);
    for (int k = 0; k < 2; ++k) {
      const int v = inibe[2 * e + k];
      bv[2 * v] += n[2], bv[2 * v + 1] += n[3];
    }
  }
  for (int v = 1; v <= nnode; ++v) {
    const double l = std::hypot(bv[2 * v], bv[2 * v + 1]);
    if (l > 0) bv[2 * v] /= l, bv[2 * v + 1] /= l;
  }
}
