// Surface IDs split at sharp edges and flag changes, and the groups of BL-intersecting or fixed
// faces.
#include <algorithm>
#include <cmath>
#include <vector>

#include "gridlib/ug3/ug3.hpp"
#include "gridlib/ug3/ug3_lines.hpp"

void ug3_idibf(int mmsg, int embedded_type, int nbface, const int* ibcibf, const int* ibfibf, int* idibf,
               double angle, const int* inibf, int* list, const double* x) {
  if (embedded_type == 0 || !idibf || nbface < 1) return;
  int idmin = idibf[1], idmax = idibf[1], bcmin = 0, bcmax = 0;
  for (int f = 1; f <= nbface; ++f) {
    idmin = std::min(idmin, idibf[f]);
    idmax = std::max(idmax, idibf[f]);
  }
  if (ibcibf) {
    bcmin = bcmax = ibcibf[1];
    for (int f = 1; f <= nbface; ++f) {
      bcmin = std::min(bcmin, ibcibf[f]);
      bcmax = std::max(bcmax, ibcibf[f]);
    }
  }
  // Only a surface with a single ID is split; one that already has several IDs keeps them.
  if (idmin != idmax) return;
  if (idmin == 0) std::fill(idibf + 1, idibf + nbface + 1, 1);
  if (angle == 0 && bcmin == bcmax) return;
  const double cc = ug3::ssq_cos(angle);
  auto flag = [ibcibf](int f) { return ibcibf ? ibcibf[f] : 0; };
  const int count = ug3::number_pieces(
      nbface, ibfibf, list, idibf, 0, [](int) { return true; }, [&](int f, int k, int g, int seed) {
        // The flag is compared with the seed face, but the bend only across the edge being
        // crossed, so many small bends can add up within one ID.
        return flag(g) == flag(seed) && ug3::smooth_across(inibf, x, f, k, g, cc);
      });
  if (mmsg == 2) ug3::message("Boundary ID        : IDs               =%10i", count);
}

void ug3_iblisibf(int mode, int nbface, int* ngroup, const int* ibcibf, const int* ibfibf, const int* idibf,
                  int* list, int* iblisibf) {
  // Mode 1 groups the BL-intersecting faces, other modes those with flag 7. The same test picks
  // the faces that start a group and the neighbours that join it.
  auto qualifies = [&](int f) { return mode == 1 ? ug3_bl_intersecting_flag(ibcibf[f]) : ibcibf[f] == 7; };
  *ngroup = ug3::number_pieces(nbface, ibfibf, list, iblisibf, 0, qualifies, [&](int, int, int g, int seed) {
    return qualifies(g) && !(idibf && idibf[g] != idibf[seed]);
  });
  if (mode == 1)
    for (int f = 1; f <= nbface; ++f)
      if (ug3_bl_generating_flag(ibcibf[f])) iblisibf[f] = -1;
}

// Unlike ug3_idibf this ignores flags and any IDs already present, and hands start_id on as the
// base of the numbering. Angle 0 leaves idibf untouched.
void ug3_idibf2(int start_id, int nbface, const int* ibfibf, int* idibf, const int* inibf, int* list, double angle,
                const double* x) {
  if (angle == 0 || nbface < 1) return;
  const double cc = ug3::ssq_cos(angle);
  ug3::number_pieces(
      nbface, ibfibf, list, idibf, start_id, [](int) { return true; },
      [&](int f, int k, int g, int) { return ug3::smooth_across(inibf, x, f, k, g, cc); });
}

namespace {

// The local edge of g whose neighbour is f, or -1.
int edge_towards(const int* ibfibf, int g, int f) {
  for (int v = 0; v < 3; ++v)
    if (ibfibf[3 * g + v] == f) return v;
  return -1;
}

// The signed squared cotangent of the largest corner of the triangle (a, b, c).
double largest_corner(ug3::V3 a, ug3::V3 b, ug3::V3 c) {
  // The cotangent falls as the angle grows, so the smallest value belongs to the largest corner,
  // and its signed square needs no root. A right angle gives 0, an equilateral triangle 0.25 /
  // 0.75 = 1/3, and a corner of 120 degrees -1/3.
  double m = 0;
  bool first = true;
  const ug3::V3 p[3] = {a, b, c};
  for (int k = 0; k < 3; ++k) {
    ug3::V3 u = p[(k + 1) % 3] - p[k], w = p[(k + 2) % 3] - p[k];
    double d = ug3::dot(u, w), c2 = ug3::norm2(ug3::cross(u, w));
    // A corner of zero area ranks below any real one, so a collapsed triangle counts as the worst
    // shape.
    double g = c2 > 0 ? d * std::fabs(d) / c2 : -1e300;
    m = first ? g : std::min(m, g);
    first = false;
  }
  return m;
}

}  // namespace

// Bit k of irfibf[f] keeps the edge opposite local node k from being swapped, and 7 fixes all
// three. Bits are only added here, never cleared, so what the caller has set beforehand stays in
// force.
void ug3_set_irfibf(int nbface, const int* ibfibf, const int* idibf, const int* inibf, int* irfibf, const double* x,
                    double ridge_angle, double swap_angle) {
  if (!irfibf) return;
  const double e = ug3::ssq_cos(ridge_angle);
  const bool swap_test = swap_angle > 0 && swap_angle < 180;
  double t = 0;
  if (swap_test) {
    // atan(1) / 45 converts degrees to radians. t is on the scale of largest_corner: 120 degrees
    // gives -1/3.
    double ct = 1.0 / std::tan(swap_angle * (std::atan(1.0) / 45.0));
    t = ct * std::fabs(ct);
  }
  auto meets_sharply = [e](ug3::V3 nf, ug3::V3 ng) {
    // True when the signed squared cosine between the normals is below -e; scaling by the squared
    // lengths avoids the division.
    double d = ug3::dot(nf, ng);
    return d * std::fabs(d) + e * ug3::norm2(nf) * ug3::norm2(ng) < 0;
  };
  for (int f = 1; f <= nbface; ++f) {
    if (irfibf[f] >= 7) continue;
    for (int k = 0; k < 3; ++k) {
      if (irfibf[f] & (1 << k)) continue;
      int g = ibfibf[3 * f + k];
      if (g < 1) {
        irfibf[f] |= 1 << k;
        continue;
      }
      int v = edge_towards(ibfibf, g, f);
      if (v < 0) {
        irfibf[f] |= 1 << k;
        continue;
      }
      if (irfibf[g] & (1 << v)) {
        irfibf[f] |= 1 << k;
        continue;
      }
      bool keep = idibf && idibf[f] != idibf[g];
      if (!keep) {
        // p and q are the ends of the shared edge, o the far node of g and r that of f. The first
        // test checks the present edge, the second the edge from o to r that a swap would create.
        ug3::V3 p = ug3::node(x, inibf[3 * g + (v + 1) % 3]), q = ug3::node(x, inibf[3 * g + (v + 2) % 3]);
        ug3::V3 o = ug3::node(x, inibf[3 * g + v]), r = ug3::node(x, inibf[3 * f + k]);
        keep = meets_sharply(ug3::cross(r - p, q - p), ug3::cross(p - o, q - o)) ||
               meets_sharply(ug3::cross(p - o, r - o), ug3::cross(r - o, q - o));
        if (!keep && swap_test) {
          // Larger values mean better shape. The edge stays free if the swapped pair is no worse
          // than the present one or its largest corner is within swap_angle. In a flat unit square
          // both diagonals give 0, so the edge stays free.
          double q0 = std::min(largest_corner(o, p, q), largest_corner(r, q, p));
          double q1 = std::min(largest_corner(o, p, r), largest_corner(o, r, q));
          keep = !(q1 >= q0 || q1 >= t);
        }
      }
      if (keep) {
        irfibf[f] |= 1 << k;
        irfibf[g] |= 1 << v;
      }
    }
  }
}

void ug3_irfibf(int nbface, int nnode, const int* ibcibf, const int* ibfibf, const int* idibf, const int* inibf,
                int* irfibf, int* node_work) {
  if (!irfibf) return;
  for (int f = 1; f <= nbface; ++f)
    for (int k = 0; k < 3; ++k) {
      if (irfibf[f] & (1 << k)) continue;
      int g = ibfibf[3 * f + k];
      if (g <= 0) continue;
      int e = edge_towards(ibfibf, g, f);
      if (e < 0) continue;
      // f1 and g2 lie across the two edges meeting at one end of the shared edge, f2 and g1 at the
      // other. If both are the same face, that end has just three faces, and a swap would leave it
      // with two that cover the same nodes.
      int f1 = ibfibf[3 * f + (k + 1) % 3], g2 = ibfibf[3 * g + (e + 2) % 3];
      int f2 = ibfibf[3 * f + (k + 2) % 3], g1 = ibfibf[3 * g + (e + 1) % 3];
      bool keep = (f1 != 0 && f1 == g2) || (f2 != 0 && f2 == g1);
      int bit = keep ? 1 : (irfibf[g] >> e) & 1;
      irfibf[f] = (irfibf[f] & ~(1 << k)) | (bit << k);
      irfibf[g] = (irfibf[g] & ~(1 << e)) | (bit << e);
    }
  for (int f = 1; f <= nbface; ++f) {
    int bits = 0;
    for (int k = 0; k < 3; ++k) {
      int g = ibfibf[3 * f + k], b;
      if (g <= 0 || (ibcibf && ibcibf[g] != ibcibf[f]) || (idibf && idibf[g] != idibf[f])) {
        b = 1;
      } else {
        int e = edge_towards(ibfibf, g, f);
        b = std::max((irfibf[f] >> k) & 1, e < 0 ? 1 : (irfibf[g] >> e) & 1);
      }
      bits |= b << k;
    }
    irfibf[f] = bits;
  }
  std::fill(node_work, node_work + nnode + 1, 0);
  for (int f = 1; f <= nbface; ++f)
    for (int k = 0; k < 3; ++k)
      if (ibfibf[3 * f + k] <= 0) {
        node_work[inibf[3 * f + (k + 1) % 3]] = 1;
        node_work[inibf[3 * f + (k + 2) % 3]] = 1;
      }
  for (int f = 1; f <= nbface; ++f) {
    int on = 0, off = -1;
    for (int k = 0; k < 3; ++k) {
      if (node_work[inibf[3 * f + k]])
        ++on;
      else
        off = k;
    }
    // With nodes 0 and 2 on the open boundary, off is 1 and the edge between them gets bit value
    // 2.
    if (on == 2) irfibf[f] |= 1 << off;
  }
  if (ibcibf)
    for (int f = 1; f <= nbface; ++f)
      if (ibcibf[f] == 7) irfibf[f] = 7;
}

void ug3_irfibfm(int mode, int nbface, const int* ibcibf, int* irfibf) {
  // Transparent faces are fixed in mode 0 and freed in other modes; flags of 990 and up come first
  // and are fixed in any mode, and the remaining faces keep their bits.
  for (int f = 1; f <= nbface; ++f) {
    if (ibcibf[f] >= 990)
      irfibf[f] = 7;
    else if (ug3_transparent_flag(ibcibf[f]))
      irfibf[f] = mode == 0 ? 7 : 0;
  }
}

// Blends two node fields where layer-generating surfaces of different IDs meet. level holds 0 for
// nodes outside those surfaces, 1 on a border between IDs, rising numbers for the rings further
// in, and -1 for nodes that are read but not changed.
void ug3_idsmth(int mblidsmth, int nbface, int nblidsmthl, int nnode, const int* ibcibf, const int* ibfibf,
                const int* ibfin, const int* idibf, const int* inibf, int* level, const int* jbfin, double* field1,
                double* field2) {
  if (mblidsmth == 0 || nbface < 1) return;
  int idmin = idibf[1], idmax = idibf[1];
  for (int f = 1; f <= nbface; ++f) {
    idmin = std::min(idmin, idibf[f]);
    idmax = std::max(idmax, idibf[f]);
  }
  // faces with a layer-generating flag, bucketed by surface ID
  const int range = idmax - idmin + 1;
  std::vector<int> start(std::size_t(range) + 1, 0), faces;
  for (int f = 1; f <= nbface; ++f)
    if (ug3_bl_generating_flag(ibcibf[f])) ++start[std::size_t(idibf[f] - idmin) + 1];
  int ids = 0;
  for (int i = 1; i <= range; ++i) ids += start[std::size_t(i)] > 0;
  if (ids < 2) return;
  for (int i = 1; i <= range; ++i) start[std::size_t(i)] += start[std::size_t(i) - 1];
  faces.resize(std::size_t(start[std::size_t(range)]));
  {
    // A copy is advanced, since start is needed again for the loops over each surface below.
    std::vector<int> at(start.begin(), start.end() - 1);
    for (int f = 1; f <= nbface; ++f)
      if (ug3_bl_generating_flag(ibcibf[f])) faces[std::size_t(at[std::size_t(idibf[f] - idmin)]++)] = f;
  }
  std::fill(level, level + nnode + 1, 0);
  for (int f : faces)
    for (int k = 0; k < 3; ++k) level[inibf[3 * f + k]] = -1;
  std::vector<int> front;
  for (int f : faces)
    for (int k = 0; k < 3; ++k) {
      int g = ibfibf[3 * f + k];
      if (g <= 0 || idibf[g] == idibf[f] || !ug3_bl_generating_flag(ibcibf[g])) continue;
      for (int n : {inibf[3 * f + (k + 1) % 3], inibf[3 * f + (k + 2) % 3]})
        if (level[n] != 1) {
          level[n] = 1;
          front.push_back(n);
        }
    }
  std::vector<int> next;
  // Each round adds one ring of nodes. Only nodes still at -1 are taken, so a node keeps the level
  // of its shortest way to a border.
  for (int h = 1; !front.empty() && h + 1 <= nnode; ++h) {
    next.clear();
    for (int n : front)
      for (int j = jbfin[n]; j < jbfin[n + 1]; ++j) {
        int f = ibfin[j];
        for (int k = 0; k < 3; ++k) {
          int m = inibf[3 * f + k];
          if (level[m] == -1) {
            level[m] = h + 1;
            next.push_back(m);
          }
        }
      }
    front.swap(next);
  }
  for (int i = 0; i < range; ++i) {
    int v = 0;
    for (int j = start[std::size_t(i)]; j < start[std::size_t(i) + 1]; ++j)
      for (int k = 0; k < 3; ++k) v = std::max(v, level[inibf[3 * faces[std::size_t(j)] + k]]);
    if (v <= 0) continue;
    // With v = 6 and nblidsmthl = 3 the limit is 3, and levels 4 to 6 fall back to -1; with v = 2
    // the limit is 0 and the whole surface does. A border node shared by two IDs is switched off
    // if either surface demands it.
    const int limit = std::min(v - 2, nblidsmthl);
    for (int j = start[std::size_t(i)]; j < start[std::size_t(i) + 1]; ++j)
      for (int k = 0; k < 3; ++k) {
        int& l = level[inibf[3 * faces[std::size_t(j)] + k]];
        if (l > limit) l = -1;
      }
  }
  for (int pass = 0; pass < 2 * nblidsmthl; ++pass)
    for (int n = 1; n <= nnode; ++n) {
      if (level[n] <= 0) continue;
      double s1 = 0, s2 = 0;
      int count = 0;
      for (int j = jbfin[n]; j < jbfin[n + 1]; ++j) {
        int f = ibfin[j];
        for (int k = 0; k < 3; ++k) {
          int m = inibf[3 * f + k];
          // Nodes at -1 take part with their unchanged values. A node is counted once for each
          // face it shares with n, and n itself once for each of its faces.
          if (level[m] == 0) continue;
          s1 += field1[m];
          s2 += field2[m];
          ++count;
        }
      }
      if (count == 0) continue;
      field1[n] = 0.5 * field1[n] + 0.5 * s1 / count;
      field2[n] = 0.5 * field2[n] + 0.5 * s2 / count;
    }
}
