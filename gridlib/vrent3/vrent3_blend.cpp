// The end of growth: global termination when almost every column reached its limits, local
// termination node by node, the final layer counts, and the check of the quad pairs of the BL
// faces.
#include <algorithm>
#include <cmath>

#include "gridlib/ug3/ug3_lines.hpp"
#include "gridlib/vrent3/vrent3_fan.hpp"
#include "gridlib/vrent3/vrent3_lines.hpp"

namespace {

// Decides which columns stop growing, using the sign and size of iblstat: a value equal to the
// current level means active, and -level means stopped at this level. The two termination
// functions change active entries to -level and return -1 once none is left, otherwise 0. After
// growth, vrent3_blfinal replaces these statuses by layer counts, so it has to run after the last
// termination pass. The quad check compares the values of iblstat for the four columns of a pair.
int active_count(int level, int nblnb, const int* iblstat) {
  int n = 0;
  for (int b = 1; b <= nblnb; ++b) n += iblstat[b] == level;
  return n;
}

}  // namespace

// Counts the active columns still short of their spacing or thickness limit, and stops single
// columns in the same loop. The counts use the statuses at entry, so a column stopped here still
// takes part in the global test below.
int vrent3_blendg(double cblend, double cblmnr, double cblmnrmin, double cblsmax, int level, int mblend, int mmsg,
                  int nblnb, int* iblstat, const double* delbl, const double* dfbl, const double* dsbl,
                  const double* dbl) {
  const int nlim = vrent3l::round_half(cblend * nblnb);
  int nmin = 0, ns = 0, nt = 0;
  for (int b = 1; b <= nblnb; ++b) {
    if (iblstat[b] != level) continue;
    const double smax = cblmnr * dfbl[b], t = cblsmax * delbl[b];
    const bool below_s = dsbl[b] < smax;
    // A column with delbl of 0 or less counts as having reached its thickness, so under mblend -1
    // it stops at once.
    const bool below_t = delbl[b] > 0 && dbl[b] < t;
    nmin += dsbl[b] < cblmnrmin * dfbl[b];
    ns += below_s;
    nt += below_t;
    // Mode 0 stops a column when both limits are reached, mode -1 when either one is.
    if ((mblend == 0 && !below_s && !below_t) || (mblend == -1 && (!below_s || !below_t))) iblstat[b] = -level;
  }
  // One column below its minimum spacing blocks the global stop. Otherwise up to nlim stragglers
  // per limit are accepted: cblend 0.01 with 1000 nodes allows 10.
  if (nmin == 0 && ns <= nlim && nt <= nlim)
    for (int b = 1; b <= nblnb; ++b)
      if (iblstat[b] == level) iblstat[b] = -level;
  const int na = active_count(level, nblnb, iblstat);
  if (mmsg == 2) ugl::message("BL Global Term.    : Active BL Nodes   =%10i", na);
  return na == 0 ? -1 : 0;
}

// Runs four passes whose order matters, since each reads the statuses left by the ones before it.
// A node stopped here gets -level, which passes 2 and 4 do not treat as an old stop, so stops do
// not cascade within one call.
int vrent3_blend(int level, int mmsg, int nbldiff, int nblf, int nblnb, const int* iblsl, const int* iblfiblf,
                 const int* iblfiblnb, int* iblstat, const int* idefbn, const int* iniblf, const int* idmiblnb,
                 const int* inbiblnb, const int* nblid) {
  const int k = level;
  int n_max = 0, n_diff = 0, n_neighbour = 0, n_isolated = 0;
  // 1. layer counts per surface ID
  if (nblid)
    for (int b = 1; b <= nblnb; ++b) {
      const int s = iblstat[b];
      if (s <= 0) continue;
      const int m = nblid[idmiblnb[b]];
      // A surface limit of 0 or less means no limit.
      if (m > 0 && iblsl[s] >= m) {
        iblstat[b] = -k;
        ++n_max;
      }
    }
  // 2. beside a column that stopped at least nbldiff levels ago
  if (nbldiff > 0)
    for (int f = 1; f <= nblf; ++f) {
      const int* n = iniblf + 3 * f;
      bool old_stop = false;
      // With k = 7 and nbldiff = 2 the statuses -5 to -1 qualify, while -6 and a fresh -7 do not.
      for (int j = 0; j < 3; ++j) old_stop |= iblstat[n[j]] < 0 && iblstat[n[j]] >= nbldiff - k;
      if (!old_stop) continue;
      for (int j = 0; j < 3; ++j)
        if (iblstat[n[j]] == k) {
          iblstat[n[j]] = -k;
          ++n_diff;
        }
    }
  // 3. an active node on no face of three active nodes; those on such a face are marked k + 1 + nblnb
  // for the pass.
  const int mark = k + 1 + nblnb;
  for (int f = 1; f <= nblf; ++f) {
    const int* n = iniblf + 3 * f;
    bool all = true;
    // A node may already be marked through an earlier face, so both values count as active;
    // testing for k alone would make the result depend on face order.
    for (int j = 0; j < 3; ++j) all &= iblstat[n[j]] == k || iblstat[n[j]] == mark;
    if (all)
      for (int j = 0; j < 3; ++j) iblstat[n[j]] = mark;
  }
  for (int b = 1; b <= nblnb; ++b) {
    if (iblstat[b] == k) {
      iblstat[b] = -k;
      ++n_neighbour;
    } else if (iblstat[b] == mark) {
      iblstat[b] = k;
    }
  }
  // 4. an old stop with fewer than two old stops around it stops the active nodes of its fan
  auto old_stop = [&](int s) { return s > -k && s < 0; };
  for (int b = 1; b <= nblnb; ++b) {
    // Nodes with idefbn of 1 or more never trigger this pass.
    if (!old_stop(iblstat[b]) || idefbn[inbiblnb[b]] >= 1) continue;
    int around = 0;
    vrent3l::fan_nodes(b, iblfiblnb[b], nblf, iblfiblf, iniblf, [&](int x) { around += old_stop(iblstat[x]); });
    if (around >= 2) continue;
    vrent3l::fan_nodes(b, iblfiblnb[b], nblf, iblfiblf, iniblf, [&](int x) {
      if (iblstat[x] == k) {
        iblstat[x] = -k;
        ++n_isolated;
      }
    });
  }
  const int na = active_count(k, nblnb, iblstat);
  if (mmsg == 2) {
    if (n_max > 0) ugl::message("BL Node Termination: Local Max # Layers=%10i", n_max);
    if (n_diff > 0) ugl::message("BL Node Termination: Diff. in # Layers =%10i", n_diff);
    if (n_neighbour > 0) ugl::message("BL Node Termination: Neighbor Term.    =%10i", n_neighbour);
    if (n_isolated > 0) ugl::message("BL Node Termination: Isolated Term.    =%10i", n_isolated);
    ugl::message("BL Node Termination: Active BL Nodes   =%10i", na);
  }
  return na == 0 ? -1 : 0;
}

// Overwrites each status with the layer number of the level where the column ended, whatever its
// sign, and at least 1. The level is lost, so a second call would read layer counts as levels.
void vrent3_blfinal(int nblnb, const int* iblsl, int* iblstat) {
  for (int b = 1; b <= nblnb; ++b) {
    const int s = iblstat[b];
    iblstat[b] = std::max(1, s > 0 ? iblsl[s] : s < 0 ? iblsl[-s] : 1);
  }
}

namespace {

using ug3::V3;

// The angle between u and v is smaller than the angle whose cosine is c.
bool angle_below(V3 u, V3 v, double c) {
  // Comparing signed squares avoids the square roots and keeps the order for obtuse angles. For
  // unit vectors and c = 0.5, d = 0.7 gives 0.49 > 0.25, while d = -0.7 gives -0.49 and fails. A
  // zero vector gives 0 > 0, so it fails too.
  const double d = dot(u, v);
  return d * std::fabs(d) > c * std::fabs(c) * norm2(u) * norm2(v);
}

}  // namespace

// Tests each pair of generating triangles with the same positive iqibf value as one quad on the
// current layer. A pair that fails gets 0 and stays triangles. A pair whose four nodes lack BL
// nodes or have different statuses is left as it was.
void vrent3_iqibf(double angbd, double angqbfq, int mblelc, int mmsg, int nbface, const int* ibcibf,
                  const int* ibfibf, const int* iblstat, const int* iblnbinb, int* iqibf, const int* inibf,
                  const double* xbl) {
  if (mblelc != 2 || !iqibf) return;
  const double deg = 3.14159265358979323846 / 180;
  // The bend across a diagonal must stay below 180 - angbd, so angbd = 160 allows less than 20
  // degrees.
  const double c_flat = std::cos((180 - angbd) * deg), c_corner = std::cos(angqbfq * deg);
  int accepted = 0, curvature = 0, quality = 0;
  for (int f = 1; f <= nbface; ++f) {
    const int q = iqibf[f];
    if (q <= 0 || !vrent3l::generating(ibcibf[f])) continue;
    int g = 0, k = 0;
    for (int e = 0; e < 3 && !g; ++e) {
      const int h = ibfibf[3 * f + e];
      if (h > 0 && h <= nbface && iqibf[h] == q) {
        g = h;
        k = e;
      }
    }
    if (!g) continue;
    // Slot k of ibfibf lies opposite node k, so v and x are the shared edge, and u and wn are the
    // two outer corners.
    const int u = inibf[3 * f + k], v = inibf[3 * f + (k + 1) % 3], x = inibf[3 * f + (k + 2) % 3];
    int wn = 0;
    for (int j = 0; j < 3; ++j) {
      const int n = inibf[3 * g + j];
      if (n != v && n != x) wn = n;
    }
    const int bu = iblnbinb[u], bv = iblnbinb[v], bx = iblnbinb[x], bw = wn ? iblnbinb[wn] : 0;
    if (bu <= 0 || bv <= 0 || bx <= 0 || bw <= 0) continue;
    const int s = iblstat[bu];
    if (iblstat[bv] != s || iblstat[bx] != s || iblstat[bw] != s) continue;
    using ug3::node;
    const V3 U = node(xbl, bu), V = node(xbl, bv), W = node(xbl, bw), X = node(xbl, bx);
    // n1 and n2 are the normals when the quad is split along U-W, n3 and n4 when it is split along
    // V-X; both splits have to be flat enough.
    const V3 n1 = cross(V - U, W - U), n2 = cross(W - U, X - U), n3 = cross(W - V, X - V), n4 = cross(X - V, U - V);
    bool ok = true;
    if (!angle_below(n1, n2, c_flat) || !angle_below(n3, n4, c_flat)) {
      ok = false;
      ++curvature;
    } else {
      const V3 corner[4] = {U, V, W, X};
      for (int j = 0; j < 4 && ok; ++j)
        if (!angle_below(corner[(j + 3) % 4] - corner[j], corner[(j + 1) % 4] - corner[j], c_corner)) ok = false;
      if (!ok) ++quality;
    }
    // The negative sign keeps the second triangle of an accepted pair from being tested and
    // counted again; the loop after this one restores it.
    iqibf[f] = iqibf[g] = ok ? -q : 0;
    accepted += ok;
  }
  for (int f = 1; f <= nbface; ++f) iqibf[f] = std::abs(iqibf[f]);
  if (mmsg == 2) {
    ugl::message("Checking Quad Faces: Accepted Faces    =%10i", accepted);
    if (curvature > 0) ugl::message("Checking Quad Faces: Curvature Rejects =%10i", curvature);
    if (quality > 0) ugl::message("Checking Quad Faces: Quality Rejections=%10i", quality);
  }
}
