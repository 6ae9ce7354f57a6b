// Validity of curved elements by de Casteljau subdivision of the Bernstein form of their Jacobian,
// the checks of single quadratic elements and the report of a planar quadratic mesh.
//
// Every subdivision computes the coefficients of each sub-element as the blossom (polar form) of the
// parent polynomial at the sub-element's vertices: the coefficient of the multi-index (b0, .., bD)
// is the parent reduced by b0 de Casteljau steps at vertex 0, b1 at vertex 1, and so on. For a
// split at an edge or interior point this is exactly the classical subdivision, and it serves every
// degree and every split pattern alike.
#include "kernel/curved/p2_validity.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kernel/curved/p2_coefs.hpp"
#include "support/kprint.hpp"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Simplex of dimension D: size and position of the degree-m multi-indices (D+1 entries). Edge arrays
// run from end 0 to end 1, so their position is the second exponent.
template <int D>
struct Sx;
template <>
struct Sx<1> {
  static int size(int m) { return m + 1; }
  static int pos(int, const int* a) { return a[1]; }
};
template <>
struct Sx<2> {
  static int size(int m) { return (m + 1) * (m + 2) / 2; }
  static int pos(int m, const int* a) { return posTri(m, a[0], a[1], a[2]); }
};
template <>
struct Sx<3> {
  static int size(int m) { return (m + 1) * (m + 2) * (m + 3) / 6; }
  static int pos(int m, const int* a) { return posTet(m, a[0], a[1], a[2], a[3]); }
};

template <int D, class F>
void each_rec(int r, int left, int* a, F& f) {
  if (r == D) {
    a[D] = left;
    f(a);
    return;
  }
  for (int x = 0; x <= left; ++x) {
    a[r] = x;
    each_rec<D>(r + 1, left - x, a, f);
  }
}

// Calls f(a) for every multi-index a of degree m.
template <int D, class F>
void each_index(int m, F&& f) {
  int a[D + 1];
  each_rec<D>(0, m, a, f);
}

// One de Casteljau step at the point q (D+1 weights): degree m to m-1.
template <int D>
void casteljau(const double* c, int m, const double* q, double* d) {
  each_index<D>(m - 1, [&](int* a) {
    double s = 0.0;
    for (int r = 0; r <= D; ++r) {
      ++a[r];
      s += q[r] * c[Sx<D>::pos(m, a)];
      --a[r];
    }
    d[Sx<D>::pos(m - 1, a)] = s;
  });
}

// Coefficients of the degree-n sub-simplex with vertices Q[0..D] (barycentric in the parent):
// cur is the parent reduced by the steps chosen for vertices 0..r-1 (degree m left).
template <int D>
void blossom_rec(int r, std::vector<double> cur, int m, const double (*Q)[D + 1], int* beta, int n, double* out) {
  if (r == D) {
    std::vector<double> next(cur.size());
    for (int deg = m; deg > 0; --deg) {
      casteljau<D>(cur.data(), deg, Q[D], next.data());
      std::swap(cur, next);
    }
    beta[D] = m;
    out[Sx<D>::pos(n, beta)] = cur[0];
    return;
  }
  std::vector<double> next(cur.size());
  for (int b = 0; b <= m; ++b) {
    beta[r] = b;
    blossom_rec<D>(r + 1, cur, m - b, Q, beta, n, out);
    if (b < m) {
      casteljau<D>(cur.data(), m - b, Q[r], next.data());
      std::swap(cur, next);
    }
  }
}

template <int D>
void sub_simplex(const double* c, int n, const double (*Q)[D + 1], double* out) {
  int beta[D + 1];
  blossom_rec<D>(0, std::vector<double>(c, c + Sx<D>::size(n)), n, Q, beta, n, out);
}

// The sub-elements of a split: nsub sub-simplices, vertex v of sub-element s at Q[s][v].
template <int D>
void split(const double* c, std::vector<double>& out, int n, int nsub, const double (*Q)[D + 1][D + 1]) {
  out.clear();
  if (n < 1) {
    kline("no subdivision");
    return;
  }
  const int sz = Sx<D>::size(n);
  out.assign(std::size_t(nsub) * sz, 0.0);
  for (int s = 0; s < nsub; ++s) sub_simplex<D>(c, n, Q[s], out.data() + std::size_t(s) * sz);
}

// The point with weights a at vertex i and b at vertex j (normalised), on a simplex of D+1 vertices.
template <int D>
void edge_point(double* q, int i, int j, double a, double b) {
  for (int r = 0; r <= D; ++r) q[r] = 0.0;
  q[i] = a / (a + b);
  q[j] = b / (a + b);
}

template <int D>
void unit(double* q, int i) {
  for (int r = 0; r <= D; ++r) q[r] = r == i ? 1.0 : 0.0;
}

bool bad_weight(double x) { return x < 1e-6 || x > 0.999999; }

double min_of(const double* c, int sz) {
  double m = kInf;
  for (int i = 0; i < sz; ++i) m = std::min(m, c[i]);
  return m;
}

// The coefficients of a tetrahedron array with the index of vertex `skip` at 0, as a triangle array
// over the other three vertices in increasing order.
void tet_face(const double* c, int n, int skip, double* face) {
  int f[3], nf = 0;
  for (int v = 0; v < 4; ++v)
    if (v != skip) f[nf++] = v;
  each_index<2>(n, [&](int* a) {
    int b[4] = {0, 0, 0, 0};
    for (int r = 0; r < 3; ++r) b[f[r]] = a[r];
    face[posTri(n, a[0], a[1], a[2])] = c[posTet(n, b[0], b[1], b[2], b[3])];
  });
}

// The edge (va, vb) of a triangle (D = 2) or tetrahedron (D = 3) array, from va to vb.
template <int D>
void simplex_edge(const double* c, int n, int va, int vb, double* edge) {
  for (int i = 0; i <= n; ++i) {
    int a[D + 1] = {};
    a[va] = n - i;
    a[vb] = i;
    edge[i] = c[Sx<D>::pos(n, a)];
  }
}

constexpr int P1TrianglesOrdering[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
constexpr int lnoed_tri[3][2] = {{0, 1}, {1, 2}, {2, 0}};
constexpr int P1TetrahedraOrdering[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr int lnoed_tet[6][2] = {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}};
// Its own start on each face (not the kernel's kTetFace): the face node order of the curved checks follows it.
constexpr int lnofa_tet[4][3] = {{1, 2, 3}, {3, 2, 0}, {3, 0, 1}, {1, 0, 2}};

}  // namespace

// ---- subdivisions -----------------------------------------------------------------------------

void SubdivideEdge(const double* c, std::vector<double>& out, int n, double w1, double w2) {
  const double Q[2][2][2] = {{{1, 0}, {w1, w2}}, {{w1, w2}, {0, 1}}};
  split<1>(c, out, n, 2, Q);
}

void SubdivideTriangle3(const double* c, std::vector<double>& out, int n, double u, double v, double w) {
  double Q[3][3][3];
  for (int s = 0; s < 3; ++s)
    for (int k = 0; k < 3; ++k) {
      unit<2>(Q[s][k], k);
      if (k == s) Q[s][k][0] = u, Q[s][k][1] = v, Q[s][k][2] = w;
    }
  split<2>(c, out, n, 3, Q);
}

void SubdivideTriangle4(const double* c, std::vector<double>& out, int n, double u, double v, double w) {
  double v1[3], v2[3], v3[3], m12[3], m23[3], m13[3];
  unit<2>(v1, 0), unit<2>(v2, 1), unit<2>(v3, 2);
  edge_point<2>(m12, 0, 1, u, v);
  edge_point<2>(m23, 1, 2, v, w);
  edge_point<2>(m13, 0, 2, u, w);
  const double* verts[4][3] = {{v1, m12, m13}, {m12, v2, m23}, {m13, m23, v3}, {m23, m13, m12}};
  double Q[4][3][3];
  for (int s = 0; s < 4; ++s)
    for (int k = 0; k < 3; ++k) std::copy(verts[s][k], verts[s][k] + 3, Q[s][k]);
  split<2>(c, out, n, 4, Q);
}

void SubdivideTriangle(int type, const double* c, std::vector<double>& out, int n, double u, double v, double w) {
  out.clear();
  if (bad_weight(u) || bad_weight(v) || bad_weight(w)) {
    kline(" unproper input arguments u, v, w for triangle subdivision");
  } else if (type == 3) {
    SubdivideTriangle3(c, out, n, u, v, w);
  } else if (type == 4) {
    SubdivideTriangle4(c, out, n, u, v, w);
  } else {
    kprintf(" subdvision in %d of a HO triangle not implemented\n", type);
  }
}

void SubdivideTetra4(const double* c, std::vector<double>& out, int n, double u, double v, double w, double t) {
  double Q[4][4][4];
  for (int s = 0; s < 4; ++s)
    for (int k = 0; k < 4; ++k) {
      unit<3>(Q[s][k], k);
      if (k == s) Q[s][k][0] = u, Q[s][k][1] = v, Q[s][k][2] = w, Q[s][k][3] = t;
    }
  split<3>(c, out, n, 4, Q);
}

void SubdivideTetra8(const double* c, std::vector<double>& out, int n, double u, double v, double w, double t) {
  const double wt[4] = {u, v, w, t};
  double V[4][4], m[4][4][4];
  for (int i = 0; i < 4; ++i) unit<3>(V[i], i);
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j) {
      edge_point<3>(m[i][j], i, j, wt[i], wt[j]);
      std::copy(m[i][j], m[i][j] + 4, m[j][i]);
    }
  const double* verts[8][4] = {{V[0], m[0][1], m[0][2], m[0][3]},    {m[0][1], V[1], m[1][2], m[1][3]},
                               {m[0][2], m[1][2], V[2], m[2][3]},    {m[0][3], m[1][3], m[2][3], V[3]},
                               {m[0][1], m[0][3], m[1][3], m[2][3]}, {m[0][1], m[1][2], m[1][3], m[2][3]},
                               {m[0][1], m[0][2], m[1][2], m[2][3]}, {m[0][1], m[0][2], m[0][3], m[2][3]}};
  double Q[8][4][4];
  for (int s = 0; s < 8; ++s)
    for (int k = 0; k < 4; ++k) std::copy(verts[s][k], verts[s][k] + 4, Q[s][k]);
  split<3>(c, out, n, 8, Q);
}

void SubdivideTetra(int type, const double* c, std::vector<double>& out, int n, double u, double v, double w,
                    double t) {
  out.clear();
  if (bad_weight(u) || bad_weight(v) || bad_weight(w) || bad_weight(t)) {
    kline(" unproper input arguments u, v, w, t for tetra subdivision");
  } else if (type == 4) {
    SubdivideTetra4(c, out, n, u, v, w, t);
  } else if (type == 8) {
    SubdivideTetra8(c, out, n, u, v, w, t);
  } else {
    kprintf(" subdvision in %d of a HO tetra not implemented\n", type);
  }
}

// ---- refinement checks ------------------------------------------------------------------------

double CheckJacobianOnEdge(const double* c, int n, int depth, double w1, double w2) {
  std::vector<double> s;
  SubdivideEdge(c, s, n, w1, w2);
  if (s.empty() || s[n] <= 0.0) return kJacInvalid;
  double res = kInf;
  for (int h = 0; h < 2; ++h) {
    const double* half = s.data() + std::size_t(h) * (n + 1);
    const double m = min_of(half, n + 1);
    double r = m;
    if (m <= 0.0) {
      if (depth == 0) return kJacInvalid;
      r = CheckJacobianOnEdge(half, n, depth - 1, w1, w2);
      if (r < 0.0) return r;
    }
    res = std::min(res, r);
  }
  return res;
}

double CheckJacobianOnTriangle(int type, const double* c, int n, int depth, double u, double v, double w) {
  std::vector<double> s;
  SubdivideTriangle(type, c, s, n, u, v, w);
  if (s.empty()) return kJacInvalid;
  const int sz = Sx<2>::size(n);
  for (int p = 0; p < type; ++p) {
    const double* t = s.data() + std::size_t(p) * sz;
    if (t[posTri(n, n, 0, 0)] <= 0.0 || t[posTri(n, 0, n, 0)] <= 0.0 || t[posTri(n, 0, 0, n)] <= 0.0)
      return kJacInvalid;
  }
  std::vector<double> edge(n + 1);
  double res = kInf;
  for (int p = 0; p < type; ++p) {
    const double* t = s.data() + std::size_t(p) * sz;
    // minima on the edges i = 0, j = 0, k = 0 and over the interior
    double mn[4] = {kInf, kInf, kInf, kInf};
    each_index<2>(n, [&](int* a) {
      const double x = t[posTri(n, a[0], a[1], a[2])];
      bool inner = true;
      for (int r = 0; r < 3; ++r)
        if (a[r] == 0) mn[r] = std::min(mn[r], x), inner = false;
      if (inner) mn[3] = std::min(mn[3], x);
    });
    const double smallest = *std::min_element(mn, mn + 4);
    if (smallest <= 0.0 && depth == 0) return kJacInvalid;
    double r;
    if (type == 3) {
      for (int e = 0; e < 3; ++e) {
        if (mn[e] > 0.0) continue;
        // the edge where index e is 0 joins the two other vertices
        simplex_edge<2>(t, n, (e + 1) % 3, (e + 2) % 3, edge.data());
        mn[e] = CheckJacobianOnEdge(edge.data(), n, depth - 1, 0.5, 0.5);
      }
      if (mn[3] <= 0.0) mn[3] = CheckJacobianOnTriangle(3, t, n, depth - 1, u, v, w);
      r = *std::min_element(mn, mn + 4);
    } else {
      r = smallest <= 0.0 ? CheckJacobianOnTriangle(4, t, n, depth - 1, u, v, w) : mn[3];
    }
    if (r < 0.0) return r;
    res = std::min(res, r);
  }
  return res;
}

double CheckJacobianOnTetra(int type, const double* c, int n, int depth, double u, double v, double w, double t) {
  std::vector<double> s;
  SubdivideTetra(type, c, s, n, u, v, w, t);
  if (s.empty()) return kJacInvalid;
  const int sz = Sx<3>::size(n);
  const int nsub = type;
  for (int p = 0; p < nsub; ++p) {
    const double* x = s.data() + std::size_t(p) * sz;
    for (int k = 0; k < 4; ++k) {
      int a[4] = {0, 0, 0, 0};
      a[k] = n;
      if (x[posTet(n, a[0], a[1], a[2], a[3])] <= 0.0) return kJacInvalid;
    }
  }
  std::vector<double> edge(n + 1), face(Sx<2>::size(n));
  double res = kInf;
  for (int p = 0; p < nsub; ++p) {
    const double* x = s.data() + std::size_t(p) * sz;
    // minima: the six edges of lnoed_tet, the four faces (index k at 0) and the interior
    double mn[11];
    std::fill(mn, mn + 11, kInf);
    each_index<3>(n, [&](int* a) {
      const double y = x[posTet(n, a[0], a[1], a[2], a[3])];
      bool inner = true;
      for (int k = 0; k < 4; ++k)
        if (a[k] == 0) mn[6 + k] = std::min(mn[6 + k], y), inner = false;
      for (int e = 0; e < 6; ++e) {
        const int i = lnoed_tet[e][0], j = lnoed_tet[e][1];
        if (a[i] + a[j] == n) mn[e] = std::min(mn[e], y);
      }
      if (inner) mn[10] = std::min(mn[10], y);
    });
    const double smallest = *std::min_element(mn, mn + 11);
    if (smallest <= 0.0 && depth == 0) return kJacInvalid;
    double r;
    if (type == 4) {
      for (int e = 0; e < 6; ++e) {
        if (mn[e] > 0.0) continue;
        simplex_edge<3>(x, n, lnoed_tet[e][0], lnoed_tet[e][1], edge.data());
        mn[e] = CheckJacobianOnEdge(edge.data(), n, depth - 1, 0.5, 0.5);
      }
      for (int k = 0; k < 4; ++k) {
        if (mn[6 + k] > 0.0) continue;
        tet_face(x, n, k, face.data());
        mn[6 + k] = CheckJacobianOnTriangle(3, face.data(), n, depth - 1, 1.0 / 3, 1.0 / 3, 1.0 / 3);
      }
      if (mn[10] <= 0.0) mn[10] = CheckJacobianOnTetra(4, x, n, depth - 1, u, v, w, t);
      r = *std::min_element(mn, mn + 11);
    } else {
      r = smallest <= 0.0 ? CheckJacobianOnTetra(8, x, n, depth - 1, u, v, w, t) : mn[10];
    }
    if (r < 0.0) return r;
    res = std::min(res, r);
  }
  return res;
}

// ---- element verdicts -------------------------------------------------------------------------

int CheckTriangleValidity(int p, const double* coef, double* work, int16_t flag) {
  const int n = 2 * p - 2;
  for (int v = 0; v < 3; ++v) {
    const int* e = P1TrianglesOrdering + 3 * v;
    if (coef[posTri(n, n * e[0], n * e[1], n * e[2])] <= 0.0) return 1;
  }
  if (n >= 2) {
    for (const auto& ed : lnoed_tri) {
      for (int i = 1; i <= n - 1; ++i) {
        int a[3] = {0, 0, 0};
        a[ed[0]] = n - i;
        a[ed[1]] = i;
        if (coef[posTri(n, a[0], a[1], a[2])] >= 0.0) continue;
        if (flag != 1) return 1;
        simplex_edge<2>(coef, n, ed[0], ed[1], work);
        if (CheckJacobianOnEdge(work, n, 4, 0.5, 0.5) <= 0.0) return 1;
        break;
      }
    }
  }
  for (int i = 1; i <= n - 1; ++i)
    for (int j = 1; j <= n - 1 - i; ++j) {
      if (coef[posTri(n, i, j, n - i - j)] >= 0.0) continue;
      if (flag != 1) return 1;
      return CheckJacobianOnTriangle(4, coef, n, 4, 1.0 / 3, 1.0 / 3, 1.0 / 3) <= 0.0 ? 1 : 0;
    }
  return 0;
}

int CheckTetraValidity(int p, const double* coef, double* edgework, double* facework, int16_t flag) {
  const int n = 3 * p - 3;
  for (int v = 0; v < 4; ++v) {
    const int* e = P1TetrahedraOrdering + 4 * v;
    if (coef[posTet(n, n * e[0], n * e[1], n * e[2], n * e[3])] <= 0.0) return 1;
  }
  if (n < 2) return 0;
  for (const auto& ed : lnoed_tet) {
    for (int i = 1; i <= n - 1; ++i) {
      int a[4] = {0, 0, 0, 0};
      a[ed[0]] = n - i;
      a[ed[1]] = i;
      if (coef[posTet(n, a[0], a[1], a[2], a[3])] >= 0.0) continue;
      if (flag != 1) return 1;
      simplex_edge<3>(coef, n, ed[0], ed[1], edgework);
      if (CheckJacobianOnEdge(edgework, n, 4, 0.5, 0.5) <= 0.0) return 1;
      break;
    }
  }
  for (const auto& fa : lnofa_tet) {
    bool done = false;
    for (int a = 1; a <= n - 2 && !done; ++a)
      for (int b = 1; b <= n - 1 - a && !done; ++b) {
        int m[4] = {0, 0, 0, 0};
        m[fa[0]] = a;
        m[fa[1]] = b;
        m[fa[2]] = n - a - b;
        if (coef[posTet(n, m[0], m[1], m[2], m[3])] >= 0.0) continue;
        if (flag != 1) return 1;
        // the face as a triangle array: its coefficient (a, b, c) is a F1 + b F2 + c F3
        each_index<2>(n, [&](int* t) {
          int q[4] = {0, 0, 0, 0};
          for (int r = 0; r < 3; ++r) q[fa[r]] = t[r];
          facework[posTri(n, t[0], t[1], t[2])] = coef[posTet(n, q[0], q[1], q[2], q[3])];
        });
        if (CheckJacobianOnTriangle(4, facework, n, 4, 1.0 / 3, 1.0 / 3, 1.0 / 3) <= 0.0) return 1;
        done = true;
      }
  }
  bool negative = false;
  each_index<3>(n, [&](int* a) {
    if (a[0] >= 1 && a[1] >= 1 && a[2] >= 1 && a[3] >= 1 && coef[posTet(n, a[0], a[1], a[2], a[3])] < 0.0)
      negative = true;
  });
  if (!negative) return 0;
  if (flag != 1) return 1;
  return CheckJacobianOnTetra(8, coef, n, 4, 0.25, 0.25, 0.25, 0.25) <= 0.0 ? 1 : 0;
}

// ---- quadratic elements from the mesh arrays --------------------------------------------------

void am_checkval_p2tri_(const double* coor, const int* iver, const int* ihon, const int16_t& flag, int& verdict) {
  double ctrl[18];
  for (int v = 0; v < 3; ++v)
    for (int c = 0; c < 3; ++c) {
      ctrl[3 * v + c] = coor[3 * std::size_t(iver[v] - 1) + c];
      ctrl[3 * (v + 3) + c] = coor[3 * std::size_t(ihon[v] - 1) + c];
    }
  P2TriangleLagrangeToBezier(3, ctrl, ctrl);
  double coef[6], work[3];
  ComputeP2TriangleControlCoefficients_(ctrl, coef);
  verdict = CheckTriangleValidity(2, coef, work, flag);
}

void am_checkval_p2tet_(const double* coor, const int* iver, const int* ihon, const int16_t& flag, int& verdict) {
  double ctrl[30];
  for (int c = 0; c < 3; ++c) {
    for (int v = 0; v < 4; ++v) ctrl[3 * v + c] = coor[3 * std::size_t(iver[v] - 1) + c];
    for (int e = 0; e < 6; ++e) ctrl[3 * (e + 4) + c] = coor[3 * std::size_t(ihon[e] - 1) + c];
  }
  P2TetrahedronLagrangeToBezier(3, ctrl, ctrl);
  double coef[20], edgework[4], facework[10];
  ComputeP2TetraControlCoefficients(ctrl, coef);
  verdict = CheckTetraValidity(2, coef, edgework, facework, flag);
}

int poscc_(int n, int i, int j, int k) {
  if (i < 0 || j < 0 || k < 0 || i > n || j > n || k > n || i + j + k != n) {
    kprint("poscc : wrong parameters in input ");
    return -1;
  }
  return n * (i + 1) - i * (i - 1) / 2 - j + 1;
}

int p2tribez2lag_(int8_t i, int8_t j, int8_t k) {
  static constexpr int8_t kNodes[6][3] = {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1}};
  for (int r = 0; r < 6; ++r)
    if (kNodes[r][0] == i && kNodes[r][1] == j && kNodes[r][2] == k) return r + 1;
  kprint("p2tribez2lag : wrong parameters in input ");
  return -1;
}

int am_p2trivalidity_(int ntri, Cols<const double> coor, Cols<const int> tri, Cols<const int> triho) {
  int ninv = 0;
  for (int t = 1; t <= ntri; ++t) {
    if (tri(1, t) <= 0) continue;
    double ctrl[18];
    for (int v = 0; v < 3; ++v)
      for (int c = 0; c < 3; ++c) {
        ctrl[3 * v + c] = coor(c + 1, tri(v + 1, t));
        ctrl[3 * (v + 3) + c] = coor(c + 1, triho(v + 1, t));
      }
    // the scale of the Jacobian: the square of the largest distance between two nodes (in the
    // plane); a corner coefficient not above 1e-12 of it is no positive Jacobian (a flat triangle
    // gives zeros and their rounding)
    double scale = 0.0;
    for (int i = 0; i < 6; ++i)
      for (int j = i + 1; j < 6; ++j) {
        const double dx = ctrl[3 * i] - ctrl[3 * j], dy = ctrl[3 * i + 1] - ctrl[3 * j + 1];
        scale = std::max(scale, dx * dx + dy * dy);
      }
    P2TriangleLagrangeToBezier(3, ctrl, ctrl);
    double coef[6];
    ComputeP2TriangleControlCoefficients_(ctrl, coef);
    bool found = false;
    for (int k = 0; k <= 2 && !found; ++k)
      for (int l = 0; l <= 2 - k && !found; ++l) {
        const int pos = poscc_(2, k, l, 2 - k - l);
        if (pos < 0) {
          found = true;
          break;
        }
        // a corner coefficient is the Jacobian at the vertex: it must be positive; the others
        // only bound it, and a zero one beside positive corners keeps it positive
        const bool corner = k == 2 || l == 2 || k + l == 0;
        if (corner ? coef[pos - 1] > 1e-12 * scale : coef[pos - 1] >= 0.0) continue;
        kprint("p2 triangle", t, " is invalid");
        kprint("bezier coefficients are ", k, l, 2 - k - l);
        kprint("control coefficient is ", coef[pos - 1]);
        ++ninv;
        found = true;
      }
  }
  kprint("Number of invalid P2 triangles for 2D mesh", ninv);
  return ninv;
}

namespace {

// Doubled signed area of triangle t and the square of its longest edge, in the plane.
double doubled_signed_area(Cols<const double> coor, Cols<const int> tri, int t, double& longest2) {
  const double* a = coor.col(tri(1, t));
  const double* b = coor.col(tri(2, t));
  const double* c = coor.col(tri(3, t));
  auto d2 = [](const double* p, const double* q) {
    return (q[0] - p[0]) * (q[0] - p[0]) + (q[1] - p[1]) * (q[1] - p[1]);
  };
  longest2 = std::max({d2(a, b), d2(b, c), d2(c, a)});
  return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

}  // namespace

int p2_planar_orientation_(int ntri, Cols<const double> coor, Cols<const int> tri) {
  double sum = 0.0, l2 = 0.0;
  for (int t = 1; t <= ntri; ++t)
    if (tri(1, t) > 0) sum += doubled_signed_area(coor, tri, t, l2);
  return sum < 0.0 ? -1 : 1;
}

int p2_straight_invalid_(int ntri, Cols<const double> coor, Cols<const int> tri, int orient, int& first) {
  int n = 0;
  first = 0;
  for (int t = 1; t <= ntri; ++t) {
    if (tri(1, t) <= 0) continue;
    double l2 = 0.0;
    const double a = orient * doubled_signed_area(coor, tri, t, l2);
    if (a > 1e-12 * l2) continue;
    if (n++ == 0) first = t;
  }
  return n;
}
