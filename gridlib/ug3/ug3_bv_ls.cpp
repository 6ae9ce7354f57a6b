// Vertex normals for layer growth: least squares over smooth face groups with sharp and
// discontinuous edges, the most visible normal, and the plain average, over the ring of faces
// round a node.
#include <algorithm>
#include <cmath>

#include "gridlib/ug3/ug3.hpp"
#include "gridlib/ug3/ug3_lines.hpp"

namespace {

// Computes one unit normal at a node by walking from face to face round it. ug3_bv_ls finds a
// start face and picks the method. Mode 1 splits the ring into groups at folds and solves for a
// vector whose dot product with each group normal is near 1; mode 2 looks for the direction with
// the smallest widest angle to the faces; mode 3 averages. Mode 1 falls back on the average when
// it runs out of group entries, mode 2 when its search fails. This record is shared by all calls,
// and its cosines are refreshed by the first ug3_bv_ls after an angle changes.
Ug3BvLsSettings settings;

using ug3::V3;

// A view of the caller's arrays that owns nothing. The neighbour steps need a face that contains
// the node.
struct Ring {
  int node;
  int nbface;
  const int* ibfibf;
  const int* inibf;
  const double* bfv;
  const double* x;
  int pos(int f) const { return ug3::position(inibf, f, node); }
  // With the node at local position 0, forward crosses edge 1 (from local node 2 to 0) and
  // backward crosses edge 2 (from 0 to 1). Both edges touch the node, so the walk stays in its
  // ring; a result below 1 means there is no neighbour.
  int forward(int f) const { return ibfibf[3 * f + (pos(f) + 1) % 3]; }
  int backward(int f) const { return ibfibf[3 * f + (pos(f) + 2) % 3]; }
  V3 normal(int f) const {
    // bfv may be null, in which case the normal is computed from the coordinates at each request.
    if (bfv) return {bfv[3 * f], bfv[3 * f + 1], bfv[3 * f + 2]};
    return ug3::unit(ug3::face_normal(inibf, x, f));
  }
};

// For unit normals this is the squared cosine with its sign kept, the form compared with the
// stored thresholds: 60 degrees between faces gives 0.25, 120 gives -0.25. A smaller value means a
// sharper fold.
double measure(V3 n, V3 m) {
  double d = ug3::dot(n, m);
  return d * std::fabs(d);
}

// Walks forward only, so in an open fan the faces behind the start are not counted.
V3 plain_average(const Ring& r, int start) {
  V3 sum;
  int f = start;
  // The step limit ends the walk even if the neighbour map never leads back to the start.
  for (int steps = 0; steps <= r.nbface; ++steps) {
    sum = sum + r.normal(f);
    int next = r.forward(f);
    if (next < 1 || next == start) break;
    f = next;
  }
  return ug3::unit(sum);
}

double det2(double a, double b, double c, double d) { return a * d - b * c; }

// The vector whose dot product with each of the n vectors is as near 1 as it can be, normalised.
V3 combine(int n, V3* w) {
  // Works in place: w is normalised, merged and compacted, so its old contents are lost to the
  // caller.
  for (int i = 0; i < n; ++i) w[i] = ug3::unit(w[i]);
  int kept = 0;
  for (int i = 0; i < n; ++i) {
    if (w[i].x == 0 && w[i].y == 0 && w[i].z == 0) continue;
    for (int j = i + 1; j < n; ++j) {
      V3 d = w[i] - w[j];
      // Nearly equal vectors become one, so that a repeated direction does not weigh twice. The
      // second is zeroed, and the outer loop skips it later.
      if (std::max({std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)}) <= settings.bv_diff_tol) {
        w[i] = ug3::unit(w[i] + w[j]);
        w[j] = V3{};
      }
    }
    w[kept++] = w[i];
  }
  V3 s;
  for (int i = 0; i < kept; ++i) s = s + w[i];
  if (kept <= 1) return ug3::unit(s);
  // Two vectors leave the 3 by 3 system singular, so the problem is solved in the plane they span.
  // For (1,0,0) and (0,1,0) the sums are suu = svv = 1, suv = 0 and su = sv = 1, giving (1,1,0)
  // before scaling.
  if (kept == 2) {
    V3 a = ug3::cross(w[0], w[1]);
    V3 b0, b1;
    ug3_proj_vector(&b0.x, &b0.y, &b0.z, &b1.x, &b1.y, &b1.z, a.x, a.y, a.z);
    double suu = 0, suv = 0, svv = 0, su = 0, sv = 0;
    for (int i = 0; i < 2; ++i) {
      double u = ug3::dot(w[i], b0), v = ug3::dot(w[i], b1);
      suu += u * u;
      suv += u * v;
      svv += v * v;
      su += u;
      sv += v;
    }
    // Each row is divided by its largest coefficient, which lets the determinant be compared with
    // a fixed tolerance.
    double r1 = 1.0 / std::max(std::fabs(suu), std::fabs(suv)), r2 = 1.0 / std::max(std::fabs(suv), std::fabs(svv));
    double a11 = suu * r1, a12 = suv * r1, c1 = su * r1, a21 = suv * r2, a22 = svv * r2, c2 = sv * r2;
    double det = det2(a11, a12, a21, a22);
    if (std::fabs(det) > settings.bv_det_tol) {
      double wu = det2(c1, a12, c2, a22) / det, wv = det2(a11, c1, a21, c2) / det;
      return ug3::unit(wu * b0 + wv * b1);
    }
    return ug3::unit(s);
  }
  // Normal equations for the least sum of (w.v - 1) squared: the matrix sums the products w w^T
  // and the right side sums w. The three axis vectors give the identity and (1,1,1).
  double m[3][3] = {}, rhs[3] = {};
  for (int i = 0; i < kept; ++i) {
    double c[3] = {w[i].x, w[i].y, w[i].z};
    for (int p = 0; p < 3; ++p) {
      for (int q = 0; q < 3; ++q) m[p][q] += c[p] * c[q];
      rhs[p] += c[p];
    }
  }
  for (int p = 0; p < 3; ++p) {
    double big = std::max({std::fabs(m[p][0]), std::fabs(m[p][1]), std::fabs(m[p][2])});
    // A zero row means that no vector has a component along this axis, so the system has no unique
    // solution and the normalised sum is used instead.
    if (big == 0) return ug3::unit(s);
    for (int q = 0; q < 3; ++q) m[p][q] /= big;
    rhs[p] /= big;
  }
  auto det3 = [](const double a[3][3]) {
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  };
  double det = det3(m);
  // Vectors lying nearly in one plane end here, again with the normalised sum.
  if (std::fabs(det) <= settings.bv_det_tol) return ug3::unit(s);
  double out[3];
  for (int c = 0; c < 3; ++c) {
    double t[3][3];
    for (int p = 0; p < 3; ++p)
      for (int q = 0; q < 3; ++q) t[p][q] = q == c ? rhs[p] : m[p][q];
    // Cramer's rule: t is the matrix with column c replaced by the right side.
    out[c] = det3(t) / det;
  }
  return ug3::unit(V3{out[0], out[1], out[2]});
}

// The start-face pass: an open fan starts at its first face, a closed ring after its last
// discontinuous (else last non-smooth) edge.
int choose_start(const Ring& r, int start) {
  // Walks backward first. A missing neighbour shows an open fan, whose first face is the answer;
  // coming back to the start shows a closed ring.
  int f = start;
  for (int steps = 0; steps <= r.nbface; ++steps) {
    int b = r.backward(f);
    if (b < 1) return f;
    if (b == start) break;
    f = b;
  }
  // Both hold the face just past the edge found. Starting there keeps a smooth group from being
  // cut in two, one part at the front of the list and one at the end.
  int disc = 0, rough = 0, prev = start;
  f = r.forward(start);
  for (int steps = 0; f >= 1 && f != start && steps <= r.nbface; ++steps) {
    double m = measure(r.normal(prev), r.normal(f));
    if (m <= settings.cosdiscs)
      disc = f;
    else if (m < settings.cossmooths)
      rough = f;
    prev = f;
    f = r.forward(f);
  }
  return disc ? disc : (rough ? rough : start);
}

// The build pass: the entries of the smooth groups and collapsed surfaces round the node, or -1
// when more than `max` would be needed.
int build_groups(const Ring& r, int start, int max, V3* w) {
  w[0] = r.normal(start);
  // g is the entry being filled and s the first entry of the current surface, the stretch since
  // the last discontinuous edge. Entries stay unnormalised sums until combine.
  int g = 0, s = 0;
  int next = r.forward(start);
  if (next < 1 || next == start) return 1;
  // Tilts both group normals slightly outward across the shared edge, so that opposite normals do
  // not cancel. With (0,0,1) and (0,0,-1) and the edge along (0,1,0), both tilts point to
  // (-1,0,0).
  auto sharp = [&](int prev, int f, int ga, int gb) {
    int p = r.pos(prev);
    V3 e = ug3::node(r.x, r.inibf[3 * prev + (p + 2) % 3]) - ug3::node(r.x, r.node);
    w[ga] = w[ga] + settings.bv_ev_sharp * ug3::unit(ug3::cross(r.normal(prev), e));
    w[gb] = w[gb] + settings.bv_ev_sharp * ug3::unit(ug3::cross(e, r.normal(f)));
  };
  int prev = start, f = next;
  for (int steps = 0; steps <= r.nbface; ++steps) {
    double m = measure(r.normal(prev), r.normal(f));
    // With the default angles of 2, 30 and 179.99 degrees, a fold of 1 degree stays in the group,
    // 10 degrees opens a new group on the same surface, and 40 degrees also ends the surface.
    if (m >= settings.cossmooths) {
      w[g] = w[g] + r.normal(f);
    } else {
      if (++g >= max) return -1;
      w[g] = r.normal(f);
      // Must come before the collapse below, which changes the positions of groups g - 1 and g.
      if (m <= settings.cossharps) sharp(prev, f, g - 1, g);
      if (m <= settings.cosdiscs) {
        // A finished surface of several groups shrinks to one vector, so it counts once in the
        // final solve. With s = 0 and g = 3, entries 0..2 become w[0], the new group moves to
        // w[1], and s = g = 1.
        if (g - s > 1) {
          V3 moved = w[g];
          w[s] = combine(g - s, w + s);
          w[s + 1] = moved;
          s = g = s + 1;
        } else {
          s = g;
        }
      }
    }
    int after = r.forward(f);
    // The edge back to the start is judged separately, since the last entry meets entry 0 there; a
    // discontinuity also collapses the last surface.
    if (after == start) {
      double mc = measure(r.normal(f), r.normal(start));
      if (mc < settings.cossmooths) {
        if (mc <= settings.cossharps) sharp(f, start, g, 0);
        if (mc <= settings.cosdiscs && g - s + 1 > 1) {
          w[s] = combine(g - s + 1, w + s);
          g = s;
        }
      }
      return g + 1;
    }
    if (after < 1) return g + 1;
    prev = f;
    f = after;
  }
  return g + 1;
}

// The most visible normal of n unit face normals: 0, or an error number with its lines.
int most_normal(int node, int n, const V3* normals, V3* out) {
  // The work arrays below have 801 entries, which bounds n.
  if (n > 800 || n == 0) {
    ug3::error("*** ERROR %i : %s vertex %d ball ***", n > 800 ? 353 : 354,
               n > 800 ? "too many faces in" : "No face in", node);
    ug3::error("*** number of faces is %d ***", n);
    *out = V3{};
    return n > 800 ? 353 : 354;
  }
  for (int i = 0; i < n; ++i) {
    double t = ug3::norm2(normals[i]);
    if (t < 1e-60) return ug3::error("*** ERROR 355 : an input face normal is nul for node %d ***", node), 355;
    if (std::fabs(t - 1) > 1e-12)
      return ug3::error("*** ERROR 356 : an input face normal is not 1 for node %d ***", node), 356;
    // A NaN passes both tests above because comparisons with NaN are false, so it is still caught
    // here.
    if (std::isnan(t)) return ug3::error("*** ERROR 357 : an input face normal is nan for node %d ***", node), 357;
  }
  double angle[801], weight[801];
  V3 r;
  for (int i = 0; i < n; ++i) r = r + normals[i];
  // Unit normals that cancel out give no average direction to start from.
  if (std::sqrt(ug3::norm2(r)) < 1e-30)
    return ug3::fail(358, "rnl is zero => the vertex faces ball is closed");
  r = ug3::unit(r);
  auto angles = [&](V3 v, double* c, double* sum) {
    *c = 0;
    *sum = 0;
    for (int i = 0; i < n; ++i) {
      // Rounding can push the dot product of unit vectors just past 1, where acos would return
      // NaN; the clamp prevents that.
      angle[i] = std::acos(std::clamp(ug3::dot(v, normals[i]), -1.0, 1.0));
      *c = std::max(*c, angle[i]);
      *sum += angle[i];
    }
  };
  for (int i = 0; i < n; ++i) weight[i] = 1.0 / n;
  double c = 0, wsum = 0;
  angles(r, &c, &wsum);
  // Stays true only when the iteration uses up its passes without settling; the comparison at the
  // end is then skipped.
  bool limit = false;
  if (c >= 0.1) {
    limit = true;
    for (int it = 0; it < 500; ++it) {
      double total = 0;
      // Normals far from the current direction gain weight. Angles 0.3 and 0.1 with weights 0.5
      // each give 0.375 and 0.125, which become 0.75 and 0.25 after division by the total.
      for (int i = 0; i < n; ++i) total += (weight[i] = angle[i] / wsum * weight[i]);
      V3 ws;
      for (int i = 0; i < n; ++i) ws = ws + (weight[i] / total) * normals[i];
      for (int i = 0; i < n; ++i) weight[i] /= total;
      // Only part of the step is taken in each pass, which damps swings from side to side.
      V3 blend = 0.6 * r + 0.4 * ug3::unit(ws);
      if (std::sqrt(ug3::norm2(blend)) < 1e-30) return ug3::fail(359, "rnl is zero");
      V3 old = r;
      r = ug3::unit(blend);
      angles(r, &c, &wsum);
      if (c < 0.1 || std::sqrt(ug3::norm2(r - old)) < 1e-4) {
        limit = false;
        break;
      }
    }
  }
  // A second, direct search. The average is kept if all normals lie within 0.1 radian of it;
  // otherwise the candidates are centres of caps fixed by two or three normals.
  V3 cand = normals[0];
  if (n > 1) {
    V3 sum;
    for (int i = 0; i < n; ++i) sum = sum + normals[i];
    cand = ug3::unit(sum);
    double widest = 0;
    for (int i = 0; i < n; ++i) widest = std::max(widest, std::acos(std::clamp(ug3::dot(cand, normals[i]), -1.0, 1.0)));
    if (widest >= 0.1) {
      double best = -1;
      cand = V3{};
      // z is the cosine of the cap's half angle, so larger is better. A candidate counts only if
      // its cap holds all the normals, and raising best by 1e-6 makes later ones improve by more
      // than rounding.
      auto offer = [&](V3 p, double z) {
        for (int m = 0; m < n; ++m)
          if (ug3::dot(p, normals[m]) < z - 1e-6) return;
        cand = p;
        best = z + 1e-6;
      };
      for (int k = 0; k < n; ++k)
        for (int l = k + 1; l < n; ++l) {
          V3 p = normals[k] + normals[l];
          if (std::sqrt(ug3::norm2(p)) < 1e-30)
            return ug3::fail(360, "rnl is zero => two opposite normals in the vertex faces ball");
          p = ug3::unit(p);
          // The scaled sum of a pair lies midway between them: (1,0,0) and (0,1,0) give z = 0.707,
          // a cap of 45 degrees.
          double z = ug3::dot(p, normals[k]);
          if (z >= best) offer(p, z);
        }
      auto close = [](V3 a, V3 b) { return std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z) < 1e-6; };
      auto vanishes = [](V3 a) { return std::fabs(a.x) <= 1e-12 && std::fabs(a.y) <= 1e-12 && std::fabs(a.z) <= 1e-12; };
      // The number of triples grows with the cube of n: the 128 faces that most_visible allows
      // give 341376.
      for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
          for (int k = j + 1; k < n; ++k) {
            if (close(normals[i], normals[j]) || close(normals[j], normals[k]) || close(normals[k], normals[i])) continue;
            V3 d1 = normals[i] - normals[j], d2 = normals[j] - normals[k], d3 = normals[k] - normals[i];
            // Perpendicular to the plane through the three tips, this vector makes equal angles
            // with all three normals. The other two products serve when rounding makes the first
            // vanish.
            V3 p = ug3::cross(d1, d2);
            if (vanishes(p)) p = ug3::cross(d2, d3);
            if (vanishes(p)) p = ug3::cross(d3, d1);
            if (vanishes(p)) continue;
            p = ug3::unit(p);
            double z = ug3::dot(p, normals[k]);
            // The axis may point either way; the side facing the normals is taken.
            if (z < 0) {
              p = -1.0 * p;
              z = -z;
            }
            if (z >= best) offer(p, z);
          }
    }
  }
  double a = 0;
  for (int i = 0; i < n; ++i) {
    double d = ug3::dot(cand, normals[i]);
    if (d < 0)
      ug3::message("  ## WARNING MOST VISIBLE: POINT %d NEG. VISIBILITY %le   PT-NOR %le %le %le   FA-NOR %le %le %le",
                   node, d, cand.x, cand.y, cand.z, normals[i].x, normals[i].y, normals[i].z);
    a = std::max(a, std::acos(std::clamp(d, -1.0, 1.0)));
  }
  // The two methods check each other: the direct result may be at most 0.01 radian wider than the
  // iterated one.
  if (a > c + 0.01 && !limit) {
    ug3::fail(361, "most visible: comparison");
    ug3::error("*** most visible normal failed, vertex %d ***", node);
    ug3::error("*** phi %le %le ***", a, c);
    *out = V3{};
    return 361;
  }
  // cand is still zero when no cap held all the normals.
  if (std::fabs(cand.x) + std::fabs(cand.y) + std::fabs(cand.z) < 1e-30) return ug3::fail(362, "most visible: failed");
  *out = cand;
  return 0;
}

// Mode 2: 0 with the most visible normal, or an error number (the caller then averages).
int most_visible(const Ring& r, int start, V3* out) {
  *out = V3{};
  int err = 0;
  V3* list = static_cast<V3*>(ug_malloc(&err, 130 * sizeof(V3)));
  if (err > 0 || !list) {
    ug_free(list);
    return ug3::fail(100337, "unable to allocate required memory");
  }
  int code = 0, n = 0;
  if (start < 1) {
    code = 335;
    ug3::error("*** ERROR 335 : face index %d out of bound = [1,%d] ***", start, r.nbface);
  }
  for (int f = start, steps = 0; code == 0 && steps <= r.nbface; ++steps) {
    if (f > r.nbface) {
      code = 335;
      ug3::error("*** ERROR 335 : face index %d out of bound = [1,%d] ***", f, r.nbface);
      break;
    }
    // A fixed limit that fits the list of 130 allocated above; larger rings return an error, and
    // the caller averages.
    if (n == 128) {
      code = 350;
      ug3::message("*** ERROR 350 : too many faces in vertex %d ball ***", r.node);
      ug3::message("*** number of faces is greater than %d ***", 128);
      break;
    }
    list[n++] = r.normal(f);
    int next = r.forward(f);
    if (next < 1 || next == start) break;
    f = next;
  }
  if (code == 0) code = most_normal(r.node, n, list, out);
  ug_free(list);
  if (code == 0) {
    double l = std::sqrt(ug3::norm2(*out));
    if (std::isnan(l)) {
      ug3::error("*** ERROR 352 : an output vertex normal is nan (%le %le %le) for node %d ***", out->x, out->y,
                 out->z, r.node);
      code = 352;
    } else if (l < 1e-30) {
      ug3::error("*** ERROR 351 : an output vertex normal is nul for node %d ***", r.node);
      code = 351;
    } else {
      *out = (1.0 / l) * *out;
    }
  }
  return code;
}

}  // namespace

// Refers to the live record, so later changes show through it; the cosines are current only after
// a ug3_bv_ls call.
const Ug3BvLsSettings& ug3_bv_ls_settings() { return settings; }

// The defaults include the raised bv_ls_set_param flag, so the cosines are recomputed too.
void ug3_bv_ls_reset() { settings = Ug3BvLsSettings{}; }

void ug3_bv_ls_def_param(int mode, double ang_disc, double ang_sharp, double ang_smooth, double det_tol,
                         double diff_tol, double ev_sharp) {
  if (mode != settings.mbv_mode) settings.mbv_mode = mode;
  if (ang_disc != settings.ang_bv_disc || ang_sharp != settings.ang_bv_sharp ||
      ang_smooth != settings.ang_bv_smooth) {
    settings.ang_bv_disc = ang_disc;
    settings.ang_bv_sharp = ang_sharp;
    settings.ang_bv_smooth = ang_smooth;
    // Only the angles have derived values to refresh; the tolerances and ev_sharp are read
    // directly where they are used.
    settings.bv_ls_set_param = 1;
  }
  if (det_tol != settings.bv_det_tol) settings.bv_det_tol = det_tol;
  if (diff_tol != settings.bv_diff_tol) settings.bv_diff_tol = diff_tol;
  if (ev_sharp != settings.bv_ev_sharp) settings.bv_ev_sharp = ev_sharp;
}

void ug3_proj_vector(double* b0x, double* b0y, double* b0z, double* b1x, double* b1y, double* b1z, double ax,
                     double ay, double az) {
  V3 a = ug3::unit(V3{ax, ay, az});
  double mx = std::fabs(a.x), my = std::fabs(a.y), mz = std::fabs(a.z);
  // Crossing with the axis of the smallest component keeps the product well away from zero. For a
  // = (0,0,1) this takes the x axis and gives b1 = (0,1,0) and b0 = (1,0,0).
  V3 e = (mx <= my && mx <= mz) ? V3{1, 0, 0} : (my <= mz ? V3{0, 1, 0} : V3{0, 0, 1});
  V3 b1 = ug3::unit(ug3::cross(a, e));
  V3 b0 = ug3::cross(b1, a);
  *b0x = b0.x;
  *b0y = b0.y;
  *b0z = b0.z;
  *b1x = b1.x;
  *b1y = b1.y;
  *b1z = b1.z;
}

// bv points to the three values of this node, not to the whole array. A start of 0 asks for a
// search, and the face found, or the one mode 1 moves to, is handed back in ibf_start.
int ug3_bv_ls(int* ibf_start, int inode, int nbface, const int* ibfibf, const int* inibf, double* bv,
              const double* bfv, const double* x) {
  if (settings.bv_ls_set_param == 1) {
    settings.bv_ls_set_param = 0;
    settings.cosdiscs = ug3::ssq_cos(settings.ang_bv_disc);
    settings.cossharps = ug3::ssq_cos(settings.ang_bv_sharp);
    settings.cossmooths = ug3::ssq_cos(settings.ang_bv_smooth);
  }
  // The search scans faces from 1 upward, so passing a known face of the node saves time on large
  // grids.
  if (*ibf_start == 0) {
    for (int f = 1; f <= nbface && *ibf_start == 0; ++f)
      if (ug3::position(inibf, f, inode) >= 0) *ibf_start = f;
    if (*ibf_start == 0) return ug3::fail(334, "no valid starting face found for LS normal");
  }
  Ring r{inode, nbface, ibfibf, inibf, bfv, x};
  V3 out;
  switch (settings.mbv_mode) {
    case 1: {
      int err = 0;
      V3* w = static_cast<V3*>(ug_malloc(&err, 101 * sizeof(V3)));
      if (err > 0 || !w) {
        ug_free(w);
        return ug3::fail(100333, "unable to allocate required memory");
      }
      *ibf_start = choose_start(r, *ibf_start);
      int n = build_groups(r, *ibf_start, 100, w);
      // After -1 the groups are incomplete and are ignored in favour of the average.
      out = n < 0 ? plain_average(r, *ibf_start) : combine(n, w);
      ug_free(w);
      break;
    }
    case 2:
      if (most_visible(r, *ibf_start, &out) != 0) out = *ibf_start >= 1 ? plain_average(r, *ibf_start) : V3{};
      break;
    case 3:
      out = plain_average(r, *ibf_start);
      break;
    default:
      // An unknown mode reports success and leaves bv unchanged.
      return 0;
  }
  bv[0] = out.x;
  bv[1] = out.y;
  bv[2] = out.z;
  return 0;
}

// The basis should be orthonormal, as ug3_proj_vector returns it; the part of p along the axis is
// dropped.
void ug3_proj_uv_from_xyz(double* u, double* v, double px, double py, double pz, double b0x, double b0y, double b0z,
                          double b1x, double b1y, double b1z) {
  *u = px * b0x + py * b0y + pz * b0z;
  *v = px * b1x + py * b1y + pz * b1z;
}

// Gives back the in-plane part only: with b0 on x and b1 on y, (2,3,5) becomes u = 2, v = 3 and
// returns as (2,3,0).
void ug3_proj_xyz_from_uv(double* px, double* py, double* pz, double u, double v, double b0x, double b0y, double b0z,
                          double b1x, double b1y, double b1z) {
  *px = u * b0x + v * b1x;
  *py = u * b0y + v * b1y;
  *pz = u * b0z + v * b1z;
}
