// The node distribution function of a grid (the local node spacing, one length per node): mean
// edge lengths over faces, edges or tetrahedra, shortest and longest face edges, the length of a
// metric, missing values filled from neighbours, and the growth-law spacing at any point; with
// the ridge and corner marks of a surface and the removal of isolated tetrahedra.
#include <algorithm>
#include <cmath>

#include "gridlib/ug3/ug3_grid.hpp"
#include "gridlib/ug3/ug3_lines.hpp"

namespace {

double length(const double* x, int a, int b) { return std::sqrt(ug3::norm2(ug3::node(x, a) - ug3::node(x, b))); }

// The boundary-layer generating and further negative flags, which take the second scale factor.
bool second_factor(int flag) {
  switch (flag) {
    case -1: case -5: case -6: case -100: case -105: case -106: case -205: case -206: case -305: case -306:
      return true;
    default:
      return false;
  }
}

// The larger of p and q, but at most r times the smaller. Callers also take the minimum with the
// edge itself, so with r of at least 1 only long edges change: for lengths 10 and 1 with r = 3 the
// 10 becomes 3 and the 1 stays.
double limited(double p, double q, double r) { return std::min(std::max(p, q), r * std::min(p, q)); }

// The growth-law accumulator of the spacing at one query point.
struct Growth {
  // Zero means that no node has contributed yet, which makes the next contribution start the sums
  // afresh.
  int inodem = 0;
  double dsmin = 0, wdfsum = 0, wsum = 0;
  double smin = 0;
  bool smin_set = false;
};
// One accumulator serves the whole program, so contributions to different query points must not be
// mixed, nor come from several threads at once.
Growth growth;

}  // namespace

void ug3_df(int nbface, int nnode, int nquad, const int* flags, const int* inibf, const int* iniq, double factor1,
            double factor2, double ratio, int* count, const double* x, double* df) {
  // Faces flagged 990 or higher take no part; without flags every face counts.
  auto counted = [&](int face) { return !flags || flags[face] < 990; };
  auto factor = [&](int face) { return flags && second_factor(flags[face]) ? factor2 : factor1; };
  for (int i = 1; i <= nnode; ++i) {
    // A node on no counted face keeps count 1, so the final division gives 0 / 1 = 0, the value
    // that ug3_df0b and ug3_df0f treat as missing. Nodes that are used are set back to 0 below,
    // before any summing.
    count[i] = 1;
    df[i] = 0;
  }
  for (int f = 1; f <= nbface; ++f)
    if (counted(f))
      for (int k = 0; k < 3; ++k) count[inibf[3 * f + k]] = 0;
  for (int q = 1; q <= nquad; ++q)
    if (counted(nbface + q))
      for (int k = 0; k < 4; ++k) count[iniq[4 * q + k]] = 0;
  for (int f = 1; f <= nbface; ++f) {
    if (!counted(f)) continue;
    const int* n = inibf + 3 * f;
    const double s = factor(f);
    double l12 = s * length(x, n[1], n[0]), l23 = s * length(x, n[2], n[1]), l31 = s * length(x, n[0], n[2]);
    if (ratio > 0) {
      // The limits use copies, so the result does not depend on the order in which the three edges
      // are shortened.
      const double a = l12, b = l23, c = l31;
      l12 = std::min({a, limited(a, b, ratio), limited(a, c, ratio)});
      l23 = std::min({b, limited(b, a, ratio), limited(b, c, ratio)});
      l31 = std::min({c, limited(c, a, ratio), limited(c, b, ratio)});
    }
    df[n[0]] += l12 + l31;
    df[n[1]] += l12 + l23;
    df[n[2]] += l23 + l31;
    // Each face adds the two edges that meet at a corner. A lone triangle with l12 = 3, l23 = 4
    // and l31 = 5 gives 4, 3.5 and 4.5. An edge between two counted faces is summed once from
    // each.
    for (int k = 0; k < 3; ++k) count[n[k]] += 2;
  }
  for (int q = 1; q <= nquad; ++q) {
    if (!counted(nbface + q)) continue;
    const int* n = iniq + 4 * q;
    const double s = factor(nbface + q);
    double l[4];  // edge k from node k to node k+1
    for (int k = 0; k < 4; ++k) l[k] = s * length(x, n[(k + 1) % 4], n[k]);
    if (ratio > 0) {
      double o[4] = {l[0], l[1], l[2], l[3]};
      // An edge is limited only against the two edges it meets, not against the opposite one.
      for (int k = 0; k < 4; ++k)
        l[k] = std::min({o[k], limited(o[k], o[(k + 3) % 4], ratio), limited(o[k], o[(k + 1) % 4], ratio)});
    }
    for (int k = 0; k < 4; ++k) {
      df[n[k]] += l[k] + l[(k + 3) % 4];
      count[n[k]] += 2;
    }
  }
  for (int i = 1; i <= nnode; ++i) df[i] /= count[i];
}

// The mean length of the edges at each node, times factor. As in ug3_df, count starts at 1 so that
// a node on no edge ends with 0.
void ug3_dfbe(int nedge, int nnode, const int* inibe, int* count, const double* x, double* df, double factor) {
  for (int i = 1; i <= nnode; ++i) {
    count[i] = 1;
    df[i] = 0;
  }
  for (int e = 1; e <= nedge; ++e) count[inibe[2 * e]] = count[inibe[2 * e + 1]] = 0;
  for (int e = 1; e <= nedge; ++e) {
    const int a = inibe[2 * e], b = inibe[2 * e + 1];
    const double l = length(x, a, b);
    df[a] += l;
    df[b] += l;
    ++count[a];
    ++count[b];
  }
  for (int i = 1; i <= nnode; ++i) df[i] = df[i] * factor / count[i];
}

// Takes one of two ways. If some tetrahedron has only nodes numbered above nnodeb, all tetrahedron
// edges are averaged; otherwise the boundary nodes get face edge means, which are then averaged
// onto the inner nodes.
void ug3_dff(int nbface, int nelem, int nnode, int nnodeb, const int* inibf, const int* iniel, double factor,
             int* count, const double* x, double* df) {
  for (int i = 1; i <= nnode; ++i) {
    count[i] = 1;
    df[i] = 0;
  }
  for (int f = 1; f <= nbface; ++f)
    for (int k = 0; k < 3; ++k) count[inibf[3 * f + k]] = 0;
  bool interior = false;
  for (int e = 1; e <= nelem && !interior; ++e) {
    interior = true;
    for (int k = 0; k < 4; ++k) interior = interior && iniel[4 * e + k] > nnodeb;
  }
  if (interior) {
    for (int e = 1; e <= nelem; ++e)
      for (int k = 0; k < 4; ++k) count[iniel[4 * e + k]] = 0;
    for (int e = 1; e <= nelem; ++e) {
      const int* n = iniel + 4 * e;
      for (int k = 0; k < 4; ++k) {
        for (int m = 0; m < 4; ++m)
          if (m != k) df[n[k]] += length(x, n[k], n[m]);
        // An edge is summed once for every tetrahedron that holds it, so edges shared by many
        // weigh more in the mean.
        count[n[k]] += 3;
      }
    }
    for (int i = 1; i <= nnode; ++i) df[i] = df[i] * factor / count[i];
    return;
  }
  for (int f = 1; f <= nbface; ++f) {
    const int* n = inibf + 3 * f;
    const double l12 = length(x, n[1], n[0]), l23 = length(x, n[2], n[1]), l31 = length(x, n[0], n[2]);
    df[n[0]] += l12 + l31;
    df[n[1]] += l12 + l23;
    df[n[2]] += l23 + l31;
    for (int k = 0; k < 3; ++k) count[n[k]] += 2;
  }
  for (int i = 1; i <= nnodeb; ++i) df[i] /= count[i];
  // From here count has a second meaning: 1 marks a boundary node with a known value, 0 or less an
  // inner node.
  for (int i = 1; i <= nnode; ++i) count[i] = i <= nnodeb ? 1 : 0;
  for (int e = 1; e <= nelem; ++e) {
    const int* n = iniel + 4 * e;
    int known[4];
    // Inner counts only go down, so they never pass this test and only boundary values are spread,
    // whatever the order of the elements.
    for (int k = 0; k < 4; ++k) known[k] = count[n[k]] >= 1 ? 1 : 0;
    for (int k = 0; k < 4; ++k) {
      if (known[k]) continue;
      for (int m = 0; m < 4; ++m)
        if (known[m]) {
          // Sum and count both run negative, which marks the node as inner while the quotient
          // stays positive: values 2 and 4 give -6 / -2 = 3.
          df[n[k]] -= df[n[m]];
          count[n[k]] -= 1;
        }
    }
  }
  // Factor is applied to the inner nodes only on this path. Every tetrahedron here has a boundary
  // node, so each inner node of one receives a value.
  for (int i = nnodeb + 1; i <= nnode; ++i)
    if (count[i] < 0) df[i] = df[i] * factor / count[i];
}

void ug3_dfmin(int nbface, int nnode, const int* inibf, const double* x, double* df, double factor) {
  double lo = nnode >= 1 ? x[3] : 0, hi = lo;
  for (int i = 2; i <= nnode; ++i)
    for (int c = 0; c < 3; ++c) {
      lo = std::min(lo, x[3 * i + c]);
      hi = std::max(hi, x[3 * i + c]);
    }
  const double r2 = (hi - lo) * (hi - lo);
  // Squared lengths are compared and the root is taken once per node at the end. A node on no face
  // keeps this start value and ends as hi - lo times factor.
  for (int i = 1; i <= nnode; ++i) df[i] = r2;
  for (int f = 1; f <= nbface; ++f) {
    const int* n = inibf + 3 * f;
    const double m = std::min({ug3::norm2(ug3::node(x, n[1]) - ug3::node(x, n[0])),
                               ug3::norm2(ug3::node(x, n[2]) - ug3::node(x, n[1])),
                               ug3::norm2(ug3::node(x, n[0]) - ug3::node(x, n[2]))});
    for (int k = 0; k < 3; ++k) df[n[k]] = std::min(df[n[k]], m);
  }
  for (int i = 1; i <= nnode; ++i) df[i] = std::sqrt(df[i]) * factor;
}

// The counterpart of ug3_dfmin, also working on squares; here a node on no face ends with 0.
void ug3_dfmax(int nbface, int nnode, const int* inibf, const double* x, double* df, double factor) {
  for (int i = 1; i <= nnode; ++i) df[i] = 0;
  for (int f = 1; f <= nbface; ++f) {
    const int* n = inibf + 3 * f;
    const double m = std::max({ug3::norm2(ug3::node(x, n[1]) - ug3::node(x, n[0])),
                               ug3::norm2(ug3::node(x, n[2]) - ug3::node(x, n[1])),
                               ug3::norm2(ug3::node(x, n[0]) - ug3::node(x, n[2]))});
    for (int k = 0; k < 3; ++k) df[n[k]] = std::max(df[n[k]], m);
  }
  for (int i = 1; i <= nnode; ++i) df[i] = std::sqrt(df[i]) * factor;
}

// The root mean square of the three edge lengths, one value per face: edges 3, 4 and 5 give
// sqrt(50 / 3), about 4.08.
void ug3_dfbf(int nbface, const int* inibf, const double* x, double* dfbf) {
  for (int f = 1; f <= nbface; ++f) {
    const int* n = inibf + 3 * f;
    const double s = ug3::norm2(ug3::node(x, n[1]) - ug3::node(x, n[0])) +
                     ug3::norm2(ug3::node(x, n[2]) - ug3::node(x, n[1])) +
                     ug3::norm2(ug3::node(x, n[0]) - ug3::node(x, n[2]));
    dfbf[f] = std::sqrt(s) / std::sqrt(3.0);
  }
}

void ug3_met2df(int nnode, const double* metric, double* df) {
  for (int i = 1; i <= nnode; ++i) {
    const double* m = metric + 6 * i;  // m11 m12 m13 m22 m23 m33
    const double det = m[0] * (m[3] * m[5] - m[4] * m[4]) - m[1] * (m[1] * m[5] - m[4] * m[2]) +
                       m[2] * (m[1] * m[4] - m[3] * m[2]);
    // An isotropic metric with 1 / h^2 on the diagonal has determinant h^-6, so this power returns
    // h: a diagonal of 4 gives 64 and a spacing of 0.5. The determinant must be positive, as zero
    // gives infinity and a negative one NaN.
    df[i] = std::pow(det, -1.0 / 6.0);
  }
}

namespace {

// Fills nodes whose df is exactly 0 with the mean of known nodes in the same faces, sweeping until
// none is left. The faces of node i are list[start[i]] up to but excluding list[start[i + 1]], so
// start needs an entry for nnode + 1.
template <class Nodes>
void fill_missing(int nnode, const int* list, const int* start, int* marks, double* df, Nodes&& nodes) {
  bool all = true;
  for (int i = 1; i <= nnode; ++i) {
    marks[i] = df[i] != 0 ? 1 : 0;
    all = all && marks[i] == 1;
  }
  if (all) return;
  // The bound on the passes ends the loop when some nodes connect to no known value; these keep df
  // 0 and mark 0.
  for (int pass = 0; pass < nnode; ++pass) {
    bool complete = true;
    for (int i = 1; i <= nnode; ++i) {
      if (marks[i]) continue;
      double sum = 0;
      int n = 0;
      for (int p = start[i]; p < start[i + 1]; ++p)
        nodes(list[p], [&](int j) {
          // The node itself is also visited but is still unmarked, so it adds nothing. A neighbour
          // found in two faces counts twice.
          if (j >= 1 && marks[j]) {
            sum += df[j];
            ++n;
          }
        });
      if (n > 0) {
        df[i] = sum / n;
        // Marked at once, so later nodes of the same sweep already use this value and the result
        // depends on the node numbering.
        marks[i] = 1;
      } else {
        complete = false;
      }
    }
    if (complete) return;
  }
}

}  // namespace

void ug3_df0b(int nnode, const int* ibfin, const int* inibf, const int* jbfin, int* marks, double* df) {
  fill_missing(nnode, ibfin, jbfin, marks, df, [&](int f, auto&& visit) {
    for (int k = 0; k < 3; ++k) visit(inibf[3 * f + k]);
  });
}

void ug3_df0f(int nnode, const int* ifin, const int* inif, const int* jfin, int* marks, double* df) {
  // a triangle's fourth entry (0) takes no part
  fill_missing(nnode, ifin, jfin, marks, df, [&](int f, auto&& visit) {
    for (int k = 0; k < 4; ++k) visit(inif[4 * f + k]);
  });
}

// Adds the contribution of one node to the spacing at (px, py, pz). Call it for each node that
// should count, then ug3_df_gr_get for the result. A node out of range or a weight that is not
// positive is ignored silently.
void ug3_df_gr(int inode, int nnode, const double* df, const double* offset, const double* x, double growth_factor,
               double ratio, double weight, double px, double py, double pz) {
  if (inode < 1 || inode > nnode || !(weight > 0)) return;
  if (!growth.smin_set) {
    double round_off = 0;
    ug_round_off_error(&round_off);
    growth.smin = std::pow(round_off, 0.8);
    growth.smin_set = true;
  }
  const double h = df[inode];
  const double d = std::sqrt(ug3::norm2(ug3::V3{px, py, pz} - ug3::node(x, inode)));
  const double r = offset ? d + offset[inode] : d;
  int nearest = inode;
  if (growth.inodem == 0) {
    growth.dsmin = r;
    growth.wdfsum = growth.wsum = 0;
  } else {
    // On equal distances the earlier node stays the nearest.
    nearest = r < growth.dsmin ? inode : growth.inodem;
    growth.dsmin = std::min(growth.dsmin, r);
  }
  // The floor keeps the inverse-square weight finite when the point falls on a node with positive
  // h.
  const double s = std::max(r, growth.smin * h);
  const double w = weight / (s * s);
  // The spacing stays h out to the distance ratio * h and then grows linearly. With h = 1, growth
  // factor 1.2 and ratio 1, a distance of 6 gives 1 + 0.2 * 5 = 2. The offset affects the weight
  // and the nearest node, but not this growth.
  const double g = h + (growth_factor - 1) * std::max(d - ratio * h, 0.0);
  growth.wsum += w;
  growth.wdfsum += w * g;
  growth.inodem = nearest;
}

void ug3_df_gr_get(int* inode, double* spacing, double* distance) {
  if (growth.inodem > 0) {
    *inode = growth.inodem;
    *spacing = growth.wdfsum / growth.wsum;
    *distance = growth.dsmin;
  } else {
    *inode = 0;
    *spacing = 0;
    *distance = 0;
  }
  // Reading ends the query: the next contribution restarts the sums, and a second read without one
  // returns zeros.
  growth.inodem = 0;
}

// The incoming *inode picks the action: 0 copies the state out without ending the query, a
// positive value loads the given state, and a negative one clears it. A caller can thus set one
// query aside and resume it later.
void ug3_df_gr_data(int* inode, double* distance, double* wdfsum, double* wsum) {
  if (*inode == 0) {
    *inode = growth.inodem;
    *distance = growth.dsmin;
    *wdfsum = growth.wdfsum;
    *wsum = growth.wsum;
  } else if (*inode > 0) {
    growth.inodem = *inode;
    growth.dsmin = *distance;
    growth.wdfsum = *wdfsum;
    growth.wsum = *wsum;
  } else {
    growth.inodem = 0;
  }
}

// Also drops the stored round-off floor, which the next contribution then computes again.
void ug3_df_gr_reset() { growth = Growth{}; }

void ug3_mdisn(int type, int nnode, int nbface, const int* inibf, const int* ibfibf, int* marks, double angle,
               const double* x) {
  const double gamma = std::cos(angle * (std::atan(1.0) / 45.0));
  // The signed square allows a comparison without roots that still tells angles below 90 degrees
  // from those above. An angle of 60 gives a limit of 0.25, so perpendicular faces (d = 0) pass as
  // a ridge and coplanar ones do not.
  const double limit = gamma * std::fabs(gamma);
  std::fill(marks + 1, marks + std::max(nnode, 0) + 1, 0);
  for (int f = 1; f <= nbface; ++f) {
    const ug3::V3 nf = ug3::face_normal(inibf, x, f);
    for (int k : {1, 2, 0}) {
      const int g = ibfibf[3 * f + k];
      if (g <= 0) continue;
      const int a = inibf[3 * f + (k + 1) % 3], b = inibf[3 * f + (k + 2) % 3];
      const ug3::V3 ng = ug3::face_normal(inibf, x, g);
      const double d = ug3::dot(nf, ng);
      if (!(d * std::fabs(d) < limit * ug3::norm2(nf) * ug3::norm2(ng))) continue;
      int p = 0;
      for (int m = 0; m < 3; ++m)
        if (inibf[3 * g + m] != a && inibf[3 * g + m] != b) p = inibf[3 * g + m];
      // The sign tells on which side of f's plane the neighbour's far node lies. Type 1 counts
      // edges where the neighbour bends away from the normal, type 2 those where it bends towards
      // it, and other types both.
      const double side = ug3::dot(ug3::node(x, p) - ug3::node(x, a), nf);
      const bool counted = type == 1 ? side < 0 : (type == 2 ? side > 0 : true);
      if (!counted) continue;
      ++marks[a];
      ++marks[b];
    }
  }
  // A ridge edge is normally met from both of its faces and adds 2 at each end. So 4 means two
  // ridge edges, a node along a ridge (1), more means a corner (2), and a single edge end stays 0.
  for (int i = 1; i <= nnode; ++i) marks[i] = marks[i] <= 3 ? 0 : (marks[i] == 4 ? 1 : 2);
}

// Drops tetrahedra without any neighbour and closes the gaps in place. On return map gives the new
// number of each old element, or 0 if it was removed.
void ug3_disoel(int nlist, int* nelem, int* list, int* ieliel, int* iniel, int* map) {
  int kept = 0;
  for (int e = 1; e <= *nelem; ++e) {
    bool isolated = true;
    for (int k = 0; k < 4; ++k) isolated = isolated && ieliel[4 * e + k] < 1;
    map[e] = isolated ? 0 : ++kept;
  }
  if (kept == *nelem) return;
  for (int e = 1; e <= *nelem; ++e) {
    // The new number never exceeds the old one, so moving in ascending order overwrites no element
    // still to be read.
    const int to = map[e];
    if (to == 0) continue;
    for (int k = 0; k < 4; ++k) {
      const int v = ieliel[4 * e + k];
      // Entries below 1 name no element and are carried over unchanged.
      ieliel[4 * to + k] = v >= 1 ? map[v] : v;
      iniel[4 * to + k] = iniel[4 * e + k];
    }
  }
  *nelem = kept;
  if (list)
    for (int i = 1; i <= nlist; ++i)
      if (list[i] >= 1) list[i] = map[list[i]];
}
