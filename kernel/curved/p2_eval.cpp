// Evaluation of quadratic triangles and edges, sample points and normals.
#include "kernel/curved/p2_eval.hpp"

#include <cmath>
#include <cstdint>

#include "kernel/curved/p2_common.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

// Evaluates quadratic triangles and edges at barycentric coordinates, and builds sample points and
// boundary normals. evalp2geo_ sums the control points with Bernstein weights, at (1/2, 1/2, 0)
// 1/4 for V1, 1/4 for V2 and 1/2 for C12; the derivative, topology and normal routines call it
// when the high-order nodes are control points. A positive form switches to the Lagrange basis,
// where those nodes lie on the surface. Barycentrics are expected to sum to 1 and are not checked.
// Results go to arrays of the caller, and no state survives a call.
void evalp2geo_(int ndim, const double* V1, const double* V2, const double* V3, const double* C12,
                const double* C23, const double* C31, const double* l, double* x) {
  const double a = l[0] * l[0], b = l[1] * l[1], c = l[2] * l[2];
  const double ab = 2.0 * l[0] * l[1], bc = 2.0 * l[1] * l[2], ac = 2.0 * l[0] * l[2];
  for (int i = 0; i < ndim; ++i) x[i] = V1[i] * a + V2[i] * b + V3[i] * c + C12[i] * ab + C23[i] * bc + C31[i] * ac;
}

// The parameters are u = l1 and v = l2 with l3 = 1 - u - v, so each first derivative is the
// difference of two barycentric partials: xu is d/dl1 minus d/dl3. The second derivatives are
// constant over the triangle and do not use l.
void evalp2deriv_(int ndim, const double* V1, const double* V2, const double* V3, const double* C12,
                  const double* C23, const double* C31, const double* l, double* x, double* xu, double* xv,
                  double* xuu, double* xuv, double* xvv) {
  evalp2geo_(ndim, V1, V2, V3, C12, C23, C31, l, x);
  const double l1 = l[0], l2 = l[1], l3 = l[2];
  for (int i = 0; i < ndim; ++i) {
    xu[i] = 2.0 * ((V1[i] - C31[i]) * l1 + (C12[i] - C23[i]) * l2 + (C31[i] - V3[i]) * l3);
    xv[i] = 2.0 * ((C12[i] - C31[i]) * l1 + (V2[i] - C23[i]) * l2 + (C23[i] - V3[i]) * l3);
    xuu[i] = 2.0 * (V1[i] + V3[i] - 2.0 * C31[i]);
    xuv[i] = 2.0 * (V3[i] + C12[i] - C23[i] - C31[i]);
    xvv[i] = 2.0 * (V2[i] + V3[i] - 2.0 * C23[i]);
  }
}

// The parameter is t = l1 with l2 = 1 - t, so xt points from P2 towards P1; on a straight edge
// with Q at the midpoint it equals P1 - P2 and xtt is zero.
void evalp2derivedge_(int ndim, const double* P1, const double* Q, const double* P2, const double* l, double* x,
                      double* xt, double* xtt) {
  const double l1 = l[0], l2 = l[1];
  for (int i = 0; i < ndim; ++i) {
    x[i] = l1 * l1 * P1[i] + l2 * l2 * P2[i] + 2.0 * l1 * l2 * Q[i];
    xt[i] = 2.0 * ((P1[i] - Q[i]) * l1 + (Q[i] - P2[i]) * l2);
    xtt[i] = 2.0 * (P1[i] + P2[i] - 2.0 * Q[i]);
  }
}

void evalp2topo_(Cols<const double> coord, int ndim, Cols<const int> tri, Cols<const int> ho, int k, int form,
                 const double* l, double* x) {
  if (ndim <= 0) return;
  const double* V1 = coord.col(tri(1, k));
  const double* V2 = coord.col(tri(2, k));
  const double* V3 = coord.col(tri(3, k));
  const double* N12 = coord.col(ho(1, k));
  const double* N23 = coord.col(ho(2, k));
  const double* N31 = coord.col(ho(3, k));
  if (form <= 0) {
    evalp2geo_(ndim, V1, V2, V3, N12, N23, N31, l, x);
    return;
  }
  // With coordinates summing to 1, l1 - l2 - l3 is 2 l1 - 1. At (1/2, 1/2, 0) the vertex weights
  // vanish and N12 gets 4/4 = 1, so the surface passes through the node.
  const double l1 = l[0], l2 = l[1], l3 = l[2];
  for (int i = 0; i < ndim; ++i)
    x[i] = V1[i] * l1 * (l1 - l2 - l3) + V2[i] * l2 * (l2 - l1 - l3) + V3[i] * l3 * (l3 - l1 - l2) +
           4.0 * (N12[i] * l1 * l2 + N23[i] * l2 * l3 + N31[i] * l1 * l3);
}

void evalp2nortopo_(Cols<const double> coord, int ndim, Cols<const int> tri, Cols<const int> ho, int k, int form,
                    const double* l, double* x, double* nor) {
  // The constant normal is written for planar data; in other dimensions nor keeps what the caller
  // had in it.
  if (ndim == 2) {
    nor[0] = 0.0;
    nor[1] = 0.0;
    nor[2] = 1.0;
  }
  evalp2topo_(coord, ndim, tri, ho, k, form, l, x);
}

// A positive order reads c as V1, V2, V3, (1,2), (2,3), (3,1); otherwise c is in position order,
// where c[5] belongs to a squared and c[0] to b squared. Using the wrong flag permutes the
// coefficients without any error.
double eval_polyp2_(const double* c, double a, double b, double cc, int order) {
  if (order > 0) return c[0] * a * a + c[1] * b * b + c[2] * cc * cc + 2.0 * (c[3] * a * b + c[4] * b * cc + c[5] * a * cc);
  return c[5] * a * a + c[0] * b * b + c[2] * cc * cc + 2.0 * (c[3] * a * b + c[1] * b * cc + c[4] * a * cc);
}

void tritobez_(Cols<const int> tri, Cols<const int> ho, Cols<const double> coord, int ndim, int k, double* ctrl) {
  // A deleted triangle leaves ctrl unchanged.
  if (tri(1, k) <= 0) return;
  const double* v[3] = {coord.col(tri(1, k)), coord.col(tri(2, k)), coord.col(tri(3, k))};
  for (int j = 0; j < 3; ++j) {
    const double* n = coord.col(ho(j + 1, k));
    for (int i = 0; i < ndim; ++i) {
      ctrl[ndim * j + i] = v[j][i];
      // Solves node = a/4 + b/4 + control/2 for the control point: a = 0, b = 2 and node 1.5 give
      // (6 - 2)/2 = 2.
      ctrl[ndim * (3 + j) + i] = (4.0 * n[i] - v[j][i] - v[(j + 1) % 3][i]) / 2.0;
    }
  }
}

void genbarysample_(int n, double* samples) {
  if (n <= 0) return;
  // k is the largest lattice side with k(k+1)/2 points not above n. The square root gives an
  // estimate and the two integer loops correct its rounding. For n = 7, k = 3: six lattice points
  // at step 1/2, then one pseudo-random point.
  int k = int((std::sqrt(8.0 * n + 1.0) - 1.0) / 2.0);
  while (k * (k + 1) / 2 > n) --k;
  while ((k + 1) * (k + 2) / 2 <= n) ++k;
  int done = 0;
  if (k >= 2) {
    const double h = 1.0 / (k - 1);
    for (int i = 0; i <= k - 1; ++i)
      for (int j = 0; j <= k - 1 - i; ++j, ++done) {
        double* s = samples + 3 * done;
        s[0] = i * h;
        s[1] = j * h;
        s[2] = 1.0 - i * h - j * h;
      }
  } else {
    // one lattice point: the centroid (a lattice of one point has no step)
    samples[0] = samples[1] = samples[2] = 1.0 / 3.0;
    done = 1;
  }
  // The fixed starting state makes the samples identical from one call to the next with the same
  // n.
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  auto uniform = [&state]() {
    state += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // Keeps the top 53 bits, which a double holds exactly, and scales by 2^-53 to land in [0, 1).
    return double(z >> 11) * (1.0 / 9007199254740992.0);
  };
  for (; done < n; ++done) {
    double r[3] = {uniform(), uniform(), uniform()};
    double s = r[0] + r[1] + r[2];
    // Three zero draws cannot be divided by their sum, so they become the centroid.
    if (!(s > 0.0)) {
      r[0] = r[1] = r[2] = 1.0;
      s = 3.0;
    }
    for (int c = 0; c < 3; ++c) samples[3 * done + c] = r[c] / s;
  }
}

namespace {
// nodes must hold min(nlist, 6) entries. The call does not return, so callers may divide by the
// Jacobian after their test.
[[noreturn]] [[gnu::cold]] void zero_jacobian(int nlist, const int* nodes, const double* l) {
  KLine line;
  line.text(" ## p2_evalnor called on face with nodes ");
  for (int i = 0; i < nlist && i < 6; ++i) line.integer(nodes[i]);
  line.flush_line();
  kprint(" ############## which has 0 jacobian at ", l[0], l[1], l[2]);
  kprint(" !!!! ");
  vardoa_internalexit_();
}
}  // namespace

void p2_evalnor_(Cols<const double> coord, int nlist, const int* fv, const int* fho, double* nor, double& jac,
                 double* tang, const double* l, int form, double* x) {
  // The leading dimension of coord serves as the space dimension: x takes ld values and tang 2 ld,
  // the second tangent starting at tang + ld.
  const int ld = coord.ld();
  const double* V1 = coord.col(fv[0]);
  const double* V2 = coord.col(fv[1]);
  const double* V3 = coord.col(fv[2]);
  const double* N12 = coord.col(fho[0]);
  const double* N23 = coord.col(fho[1]);
  const double* N31 = coord.col(fho[2]);
  double* t1 = tang;
  double* t2 = tang + ld;
  const double l1 = l[0], l2 = l[1], l3 = l[2];
  if (form > 0) {
    for (int i = 0; i < ld; ++i) {
      x[i] = V1[i] * l1 * (l1 - l2 - l3) + V2[i] * l2 * (l2 - l1 - l3) + V3[i] * l3 * (l3 - l1 - l2) +
             4.0 * (N12[i] * l1 * l2 + N23[i] * l2 * l3 + N31[i] * l1 * l3);
      t1[i] = V1[i] * (3.0 * l1 - l2 - l3) + V3[i] * (l1 + l2 - 3.0 * l3) + 4.0 * l2 * (N12[i] - N23[i]) +
              4.0 * (l3 - l1) * N31[i];
      t2[i] = V2[i] * (3.0 * l2 - l1 - l3) + V3[i] * (l1 + l2 - 3.0 * l3) + 4.0 * l1 * (N12[i] - N31[i]) +
              4.0 * (l3 - l2) * N23[i];
    }
  } else {
    evalp2geo_(ld, V1, V2, V3, N12, N23, N31, l, x);
    for (int i = 0; i < ld; ++i) {
      t1[i] = 2.0 * ((V1[i] - N31[i]) * l1 + (N12[i] - N23[i]) * l2 + (N31[i] - V3[i]) * l3);
      t2[i] = 2.0 * ((N12[i] - N31[i]) * l1 + (V2[i] - N23[i]) * l2 + (N23[i] - V3[i]) * l3);
    }
  }
  const double a[3] = {t1[0], ld > 1 ? t1[1] : 0.0, ld > 2 ? t1[2] : 0.0};
  const double b[3] = {t2[0], ld > 1 ? t2[1] : 0.0, ld > 2 ? t2[2] : 0.0};
  const double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  const double n2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
  // The threshold is absolute and applies to the squared length, so a normal no longer than about
  // 1.5e-8 ends the run, whatever the size of the mesh.
  if (n2 <= kCurvedEps) {
    const int nodes[6] = {fv[0], fv[1], fv[2], fho[0], fho[1], fho[2]};
    zero_jacobian(nlist, nodes, l);
  }
  jac = std::sqrt(n2);
  // nor gets at least three entries even for planar points, where the missing third component
  // counts as 0 and the normal is (0, 0, 1) or (0, 0, -1) by orientation.
  const int nn = ld > 3 ? ld : 3;
  for (int i = 0; i < nn; ++i) nor[i] = i < 3 ? n[i] / jac : 0.0;
}

void p2_cheapnor2_(Cols<const double> coord, Cols<const int> bface, Cols<const int> ho, int nbfac, int nboun,
                   Cols<const int> bconi, Cols<double> facnor, Cols<double> bconr, StampCounter& counter,
                   Vec1<int> mark, Vec1<const int> lpoib) {
  // Done before the early return, so a call without faces still leaves zero normals. Rows 1 and 2
  // of bconr are not touched.
  for (int ib = 1; ib <= nboun; ++ib)
    for (int c = 3; c <= 5; ++c) bconr(c, ib) = 0.0;
  if (nbfac <= 0) {
    kprint("  ## WARNING: NO BOUNDARY FACE: NORMALS COMPUTATION SKIPPED ");
    return;
  }
  const double third[3] = {1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0};
  for (int f = 1; f <= nbfac; ++f) {
    if (bface(1, f) <= 0) continue;
    const double* V1 = coord.col(bface(1, f));
    const double* V2 = coord.col(bface(2, f));
    const double* V3 = coord.col(bface(3, f));
    const double* N12 = coord.col(ho(1, f));
    const double* N23 = coord.col(ho(2, f));
    const double* N31 = coord.col(ho(3, f));
    double t1[3], t2[3];
    for (int i = 0; i < 3; ++i) {
      // Lagrange tangents at the centroid, where the N31 term of t1 and the N23 term of t2 cancel.
      // On a straight face N12 - N23 is (V1 - V3)/2, so t1 is 1/3 + 2/3 = 1 times V1 - V3.
      t1[i] = (V1[i] - V3[i]) / 3.0 + 4.0 / 3.0 * (N12[i] - N23[i]);
      t2[i] = (V2[i] - V3[i]) / 3.0 + 4.0 / 3.0 * (N12[i] - N31[i]);
    }
    const double n[3] = {t1[1] * t2[2] - t1[2] * t2[1], t1[2] * t2[0] - t1[0] * t2[2], t1[0] * t2[1] - t1[1] * t2[0]};
    const double n2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    if (n2 <= kCurvedEps) zero_jacobian(3, bface.col(f), third);
    const double len = std::sqrt(n2);
    for (int i = 0; i < 3; ++i) facnor(i + 1, f) = n[i] / len;
  }
  auto node_of = [&](int f, int j) {  // V1, N12, V2, N23, V3, N31
    return j % 2 == 0 ? bface(j / 2 + 1, f) : ho(j / 2 + 1, f);
  };
  for (int f = 1; f <= nbfac; ++f) {
    if (bface(1, f) <= 0) continue;
    for (int j = 0; j < 6; ++j) {
      const int ib = lpoib[node_of(f, j)];
      // Unit normals are summed, so a large face weighs no more than a small one. lpoib must give
      // a valid boundary number for each of the six nodes.
      for (int c = 0; c < 3; ++c) bconr(3 + c, ib) += facnor(c + 1, f);
    }
  }
  // A fresh stamp tells this call's bad nodes from older marks without clearing the array.
  const int s = counter.fresh();
  int nbad = 0;
  auto normalise = [&](int ib) {
    double* v = bconr.col(ib) + 2;
    const double l2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    // Written as a negation so that NaN also counts as failure; the vector is then left as it was.
    if (!(l2 > 0.0)) return false;
    const double l = std::sqrt(l2);
    for (int c = 0; c < 3; ++c) v[c] /= l;
    return true;
  };
  for (int ib = 1; ib <= nboun; ++ib) {
    // normalise runs first, for its effect on the vector. A failed entry with negative bconi(4,
    // ib) is passed over: no warning, no mark and so no repair.
    if (normalise(ib) || bconi(4, ib) < 0) continue;
    ++nbad;
    const int ip = bconi(1, ib);
    mark[ip] = s;
    if (nbad <= 15) {
      kprintf("  ##(1) WARNING: AM_CHEAPNOR2: FOR POINT %10d TYPE %4d CANNOT FIND A VALID NORMAL \n", ip, bconi(4, ib));
      kprint("ipoin", ip);
      kprint("lpoib(bconi(1,ipoin)) = iboun ? ", lpoib[ip]);
      kprint(" have normal ", bconr(3, ib), bconr(4, ib), bconr(5, ib));
    } else if (nbad == 16) {
      kprint(" --- NO MORE WARNINGS PRINTED ");
    }
  }
  if (nbad > 0) {
    kprint(" ## ERROR: AM_CHEAPNOR2: ", nbad, " WARNINGS DETECTED ");
    // order V1, V2, V3, N23, N31, N12; each with the two nodes it takes its normal from
    static constexpr int kOrder[6][3] = {{0, 2, 4}, {2, 4, 0}, {4, 0, 2}, {3, 2, 4}, {5, 4, 0}, {1, 0, 2}};
    for (int f = 1; f <= nbfac; ++f) {
      if (bface(1, f) <= 0) continue;
      // Vertices come before edge nodes, so an edge node can draw on vertices already repaired in
      // this face. Marks stay set, so a bad node collects from each live face that holds it, and
      // scaling waits until all faces are done.
      for (const auto& o : kOrder) {
        const int ip = node_of(f, o[0]);
        if (mark[ip] != s) continue;
        const int ib = lpoib[ip], ia = lpoib[node_of(f, o[1])], ic = lpoib[node_of(f, o[2])];
        for (int c = 3; c <= 5; ++c) bconr(c, ib) += bconr(c, ia) + bconr(c, ic);
      }
    }
    int nfix = 0;
    // If the borrowed normals cancel out, normalise fails again and the entry is not counted as
    // corrected.
    for (int ib = 1; ib <= nboun; ++ib)
      if (mark[bconi(1, ib)] == s && normalise(ib)) ++nfix;
    kprint(nfix, " normal(s) corrected ");
  }
  int nsliver = 0;
  for (int f = 1; f <= nbfac; ++f) {
    if (bface(1, f) <= 0) continue;
    const double s2 = facnor(1, f) * facnor(1, f) + facnor(2, f) * facnor(2, f) + facnor(3, f) * facnor(3, f);
    // Live faces were scaled to unit length above, so ordinary ones pass. Overflow in the length
    // gives 0 or NaN components, and as a NaN comparison is false, such faces are reported too.
    if (std::fabs(1.0 - s2) <= 0.001) continue;
    ++nsliver;
    if (nsliver <= 10) {
      kprint("  ## ERROR: AM_CHEAPNORM2: INVALID/SLIVER FACE", f, " NORMAL ", std::sqrt(s2));
    } else if (nsliver == 11) {
      kprint("  -- NO MORE ERRORS PRINTED ");
    }
  }
  if (nsliver > 0) kprint("  ## ERROR: AM_CHEAPNORM2: ", nsliver, " INVALID FACES DETECTED ");
}

// d1 is g.d and d2 is d'Hd, with d used unscaled: doubling d doubles d1 and quadruples d2. For n
// <= 0 both are zero.
void get_line_deriv_(int n, const double* g, const double* H, double& d1, double& d2, const double* d) {
  d1 = 0.0;
  d2 = 0.0;
  if (n <= 0) return;
  for (int j = 1; j <= n; ++j) {
    d1 += g[j - 1] * d[j - 1];
    for (int i = 1; i <= j; ++i) {
      // H holds the upper triangle packed by columns, for n = 2 as h11, h12, h22; entry (1,2) sits
      // at 2*1/2 + 1 - 1 = 1. Off-diagonal entries are stored once, hence the factor 2.
      const double h = H[j * (j - 1) / 2 + i - 1];
      d2 += (i == j ? 1.0 : 2.0) * h * d[i - 1] * d[j - 1];
    }
  }
}
