// Node spacing of 2-D grids (mean and longest boundary edges, triangle sides, filling from
// neighbours, the growth-law spacing at a point), the grid size and triangle-count estimate, and
// the node smoothing of a triangulation with its boundary held fixed.
#include <algorithm>
#include <cmath>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug2/ug2.hpp"
#include "gridlib/ug3/ug3_lines.hpp"

namespace {

// The growth-law accumulator of the 2-D layer (one evaluation at a time).
struct GrowthLaw {
  // Zero means that no node has been added yet; the next ug2_df_gr call then starts new sums.
  int inodem = 0;
  double dsmin = 0, wdfsum = 0, wsum = 0;
  // The round-off floor is worked out once and outlives ug2_df_gr_get, which clears inodem only;
  // ug2_df_gr_reset drops it too.
  bool smin_set = false;
  double smin = 0;
};
GrowthLaw growth;

double edge_length(const double* x, int a, int b) { return std::hypot(x[2 * b] - x[2 * a], x[2 * b + 1] - x[2 * a + 1]); }

// Twice the signed area and the size (larger extent) of triangle e.
void area_size(const int* iniel, const double* x, int e, double* a2, double* size) {
  const int n0 = iniel[3 * e], n1 = iniel[3 * e + 1], n2 = iniel[3 * e + 2];
  const double x0 = x[2 * n0], y0 = x[2 * n0 + 1], x1 = x[2 * n1], y1 = x[2 * n1 + 1], x2 = x[2 * n2],
               y2 = x[2 * n2 + 1];
  *a2 = (x1 - x0) * (y2 - y0) - (y1 - y0) * (x2 - x0);
  *size = std::max(std::max({x0, x1, x2}) - std::min({x0, x1, x2}), std::max({y0, y1, y2}) - std::min({y0, y1, y2}));
}

}  // namespace

// Mean length of the boundary edges at a node, times factor: edges of length 2 and 4 with factor 1
// give 3.
void ug2_df(int nbedge, int nnode, const int* inibe, int* count, const double* x, double* df, double factor) {
  // A count of 1 lets nodes on no boundary edge pass through the division below with spacing 0.
  // Nodes on an edge go back to 0 before the real counting.
  for (int v = 1; v <= nnode; ++v) count[v] = 1, df[v] = 0;
  for (int e = 1; e <= nbedge; ++e) count[inibe[2 * e]] = count[inibe[2 * e + 1]] = 0;
  for (int e = 1; e <= nbedge; ++e) {
    const int a = inibe[2 * e], b = inibe[2 * e + 1];
    const double l = edge_length(x, a, b);
    df[a] += l, df[b] += l;
    ++count[a], ++count[b];
  }
  for (int v = 1; v <= nnode; ++v) df[v] = df[v] * factor / count[v];
}

// Chooses between two sources. If each node is on a boundary edge or on a triangle whose nodes all
// lie above nnodeb, the triangle sides are averaged; otherwise only the boundary edges are used.
void ug2_dff(int nbedge, int nelem, int nnode, int nnodeb, const int* inibe, const int* iniel, int* count,
             const double* x, double* df, double factor) {
  for (int v = 1; v <= nnode; ++v) count[v] = 1, df[v] = 0;
  for (int e = 1; e <= nbedge; ++e) count[inibe[2 * e]] = count[inibe[2 * e + 1]] = 0;
  for (int t = 1; t <= nelem; ++t) {
    const int* n = iniel + 3 * t;
    if (n[0] > nnodeb && n[1] > nnodeb && n[2] > nnodeb) count[n[0]] = count[n[1]] = count[n[2]] = 0;
  }
  bool open = false;
  // A count still at 1 marks a node that neither loop above has reached.
  for (int v = 1; v <= nnode && !open; ++v) open = count[v] == 1;
  if (open) {
    for (int e = 1; e <= nbedge; ++e) {
      const int a = inibe[2 * e], b = inibe[2 * e + 1];
      const double l = edge_length(x, a, b);
      df[a] += l, df[b] += l;
      ++count[a], ++count[b];
    }
    for (int v = 1; v <= std::min(nnodeb, nnode); ++v)
      if (count[v] > 0) df[v] /= count[v];
    return;
  }
  // Here all counts are known to be 0, so they can be used as sums directly.
  for (int t = 1; t <= nelem; ++t)
    for (int k = 0; k < 3; ++k) {
      const int v = iniel[3 * t + k], a = iniel[3 * t + (k + 1) % 3], b = iniel[3 * t + (k + 2) % 3];
      // Each triangle adds the two sides that meet at v. A side shared by two triangles therefore
      // enters twice and a boundary side once.
      count[v] += 2;
      df[v] += edge_length(x, v, a) + edge_length(x, v, b);
    }
  // a node on no triangle has no spacing here
  for (int v = 1; v <= nnode; ++v) df[v] = count[v] > 0 ? df[v] * factor / count[v] : 0.0;
}

void ug2_dfmax(int nbedge, int nnode, const int* inibe, const double* x, double* df, double factor) {
  for (int v = 1; v <= nnode; ++v) df[v] = 0;
  for (int e = 1; e <= nbedge; ++e) {
    const int a = inibe[2 * e], b = inibe[2 * e + 1];
    // Squares are compared and the root is taken once per node at the end; a node on no edge ends
    // with 0.
    const double l = edge_length(x, a, b), l2 = l * l;
    df[a] = std::max(df[a], l2), df[b] = std::max(df[b], l2);
  }
  for (int v = 1; v <= nnode; ++v) df[v] = std::sqrt(df[v]) * factor;
}

// A spacing of 0 means unknown. Such a node takes the mean of the known values in its triangles,
// where a neighbour found in two triangles counts twice.
void ug2_df0f(int nnode, const int* ielin, const int* iniel, const int* jelin, int* marks, double* df) {
  int marked = 0;
  for (int v = 1; v <= nnode; ++v) marked += marks[v] = df[v] != 0 ? 1 : 0;
  // With no known value there is nothing to spread, and with all known nothing to fill.
  if (marked == 0 || marked == nnode) return;
  for (int pass = 0; pass < nnode; ++pass) {
    bool complete = true, gained = false;
    for (int v = 1; v <= nnode; ++v) {
      if (marks[v]) continue;
      double sum = 0;
      int n = 0;
      for (int p = jelin[v]; p < jelin[v + 1]; ++p)
        for (int k = 0; k < 3; ++k) {
          const int u = iniel[3 * ielin[p] + k];
          if (marks[u]) sum += df[u], ++n;
        }
      if (n) {
        // Marked at once, so later nodes of the same pass already use this value; the result
        // depends on the node numbering.
        df[v] = sum / n, marks[v] = 1, gained = true;
      } else {
        complete = false;
      }
    }
    if (complete || !gained) return;  // a pass that fills nothing leaves the rest unreachable
  }
}

// Adds one node's contribution to the spacing at (px, py), weighted by the inverse square of its
// distance. Call it for each node of interest, then ug2_df_gr_get for the result.
void ug2_df_gr(int node, int nnode, const double* df, const double* offset, const double* x, double growth_factor,
               double ratio, double weight, double px, double py) {
  // Written as a negated test so that a NaN weight is turned away as well.
  if (node < 1 || node > nnode || !(weight > 0)) return;
  if (!growth.smin_set) {
    double r = 0;
    ug_round_off_error(&r);
    growth.smin = std::pow(r, 0.8), growth.smin_set = true;
  }
  const double h = df[node], d = std::hypot(px - x[2 * node], py - x[2 * node + 1]);
  // The offset affects the weight and the choice of nearest node, while the growth below uses the
  // plain distance d.
  const double r = offset ? d + offset[node] : d;
  if (!growth.inodem) {
    growth.inodem = node, growth.dsmin = r, growth.wdfsum = growth.wsum = 0;
  } else if (r < growth.dsmin) {
    growth.inodem = node, growth.dsmin = r;
  }
  // Keeps the divisor above zero when the point falls on a node with positive spacing.
  const double m = std::max(r, growth.smin * h);
  const double w = weight / (m * m);
  // The spacing stays h up to ratio * h from the node and then grows linearly. With h = 1,
  // growth_factor 1.2, ratio 1 and d = 3 it is 1 + 0.2 * 2 = 1.4.
  const double g = h + (growth_factor - 1) * std::max(d - ratio * h, 0.0);
  growth.wsum += w, growth.wdfsum += w * g;
}

void ug2_df_gr_get(int* node, double* spacing, double* distance) {
  if (growth.inodem > 0) {
    *node = growth.inodem, *spacing = growth.wdfsum / growth.wsum, *distance = growth.dsmin;
  } else {
    *node = 0, *spacing = 0, *distance = 0;
  }
  // Ends the evaluation, so a second call without new nodes returns zeros.
  growth.inodem = 0;
}

// The node argument selects the direction: 0 copies the running state out, a positive value loads
// the state given, and a negative one discards it. A caller can thus set one evaluation aside and
// resume it.
void ug2_df_gr_data(int* node, double* distance, double* wdfsum, double* wsum) {
  if (*node == 0) {
    *node = growth.inodem, *distance = growth.dsmin, *wdfsum = growth.wdfsum, *wsum = growth.wsum;
  } else if (*node > 0) {
    growth.inodem = *node, growth.dsmin = *distance, growth.wdfsum = *wdfsum, growth.wsum = *wsum;
  } else {
    growth.inodem = 0;
  }
}

void ug2_df_gr_reset() { growth = GrowthLaw{}; }

double ug2_dx(int nnode, const double* x) {
  double xmax, xmin, ymax, ymin;
  ug2_xmax(nnode, &xmax, &xmin, &ymax, &ymin, x);
  return std::max(xmax - xmin, ymax - ymin);
}

int ug2_nelem_est(int mmsg, int nelem, const int* iniel, const double* df, const double* x) {
  double sum = 0;
  for (int t = 1; t <= nelem; ++t) {
    double a2, size;
    area_size(iniel, x, t, &a2, &size);
    // Mean of the three node spacings; it must not be zero, as it divides below.
    const double s = (df[iniel[3 * t]] + df[iniel[3 * t + 1]] + df[iniel[3 * t + 2]]) * 0.3333333333333333;
    // Counts triangles of area s * s / 2: a unit square with spacing 0.1 throughout sums to 2 /
    // 0.01 = 200.
    sum += a2 / (s * s);
  }
  // Rounds to the nearest integer with halves away from zero, also for a negative sum.
  const int n = int(sum >= 0 ? std::floor(0.5 + sum) : -std::floor(0.5 - sum));
  if (mmsg == 2) ug3::message("Maximum Estimate   : Elements          =%10i", n);
  return n;
}

// Gives the weights for ug2_smth: 0 at the ends of sides without a neighbour, 0.5 for other nodes
// that share a triangle with such a node, and 1 elsewhere.
void ug2_vsmth(int nelem, int nnode, const int* ieliel, const int* iniel, double* w) {
  for (int v = 1; v <= nnode; ++v) w[v] = 1;
  for (int t = 1; t <= nelem; ++t)
    for (int k = 0; k < 3; ++k)
      if (ieliel[3 * t + k] < 1) w[iniel[3 * t + (k + 1) % 3]] = w[iniel[3 * t + (k + 2) % 3]] = 0;
  for (int t = 1; t <= nelem; ++t) {
    const int* n = iniel + 3 * t;
    // Only triangles touching a zero weight go on. Nodes lowered to 0.5 do not trigger this test,
    // so the reduction stays one layer deep.
    if (std::min({w[n[0]], w[n[1]], w[n[2]]}) != 0) continue;
    for (int k = 0; k < 3; ++k)
      if (w[n[k]] == 1) w[n[k]] = 0.5;
  }
}

// Moves each node towards the mean of the node positions in its triangles, by the fraction w *
// relax. Weight 0 pins a node.
void ug2_smth(int mmsg, int nelem, int nnode, int npass, const int* iniel, const double* w, double* x, double* coef,
              double* saved, double* sum, double relax, double tolerance) {
  if (npass <= 0 || relax <= 0) return;
  if (mmsg == 2) ug3::message(" Smoothing          : Nodes, Elements   =%10i%10i", nnode, nelem);
  // Kept so that a result failing the area test can be undone as a whole.
  std::copy(x + 2, x + 2 * nnode + 2, saved + 2);
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::fill(coef + 1, coef + nnode + 1, 0.0);
    for (int t = 1; t <= nelem; ++t)
      for (int k = 0; k < 3; ++k) coef[iniel[3 * t + k]] += 3;
    // a node on no triangle keeps its place
    for (int v = 1; v <= nnode; ++v) coef[v] = coef[v] > 0 ? w[v] * relax / coef[v] : 0.0;
    for (int pass = 0; pass < npass; ++pass)
      for (int c = 0; c < 2; ++c) {
        // The sums are finished before any node moves, so the outcome of a pass does not depend on
        // node order beyond round-off. The coordinates do not interact and are handled in turn.
        std::fill(sum + 1, sum + nnode + 1, 0.0);
        for (int t = 1; t <= nelem; ++t) {
          const int* n = iniel + 3 * t;
          const double s = x[2 * n[0] + c] + x[2 * n[1] + c] + x[2 * n[2] + c];
          for (int k = 0; k < 3; ++k) sum[n[k]] += s;
        }
        for (int v = 1; v <= nnode; ++v)
          if (coef[v] > 0) x[2 * v + c] = (1 - w[v] * relax) * x[2 * v + c] + coef[v] * sum[v];
      }
    bool ok = true;
    for (int t = 1; t <= nelem && ok; ++t) {
      double a2, size;
      area_size(iniel, x, t, &a2, &size);
      // Tested only after the last pass; one triangle below the scaled tolerance rejects the whole
      // result.
      ok = a2 >= tolerance * size * size;
    }
    if (ok) return;
    std::copy(saved + 2, saved + 2 * nnode + 2, x + 2);
    if (mmsg == 2) ug_message(" Smoothing          : Retry");
  }
  if (mmsg == 2) ug_message(" Smoothing          : Turned OFF");
}
