#include "parallel/dzp_zone.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <queue>
#include <utility>
#include <vector>

#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_qual.hpp"
#include "parallel/dzp_pinch.hpp"
#include "support/tpool.hpp"
#include "support/uti_liblapack.hpp"
#include "support/vardoa_msh.hpp"

namespace {

// The kernel's quality of tetrahedron t of m in the metric (`usrmet1`), unscaled (larger is worse);
// the invalid quality for one that is flat or inverted or cannot be measured.
double tet_quality(const msh& m, int t) {
  return dzp_tetquality(Cols<const double>(m.coord, 3), Cols<const double>(m.usrmet1, 6),
                        m.intmat + 4 * std::size_t(t - 1));
}

}  // namespace

double dzp_tetquality(Cols<const double> x, Cols<const double> met, const int* e) {
  double vol = 0, q = 0;
  const int flat = qualtet0vq_(e[0], e[1], e[2], e[3], x, met, vol, q);
  return flat != 0 || !(q > 0) ? kQualInvalid : q;
}

int dzp_growzone(msh& m, const TetBalls& balls, double worst, double shortest, double longest, int rounds) {
  const int ne = std::max(m.nelem, 0);
  if (ne < 1) return 0;
  const Cols<const double> x(m.coord, 3), met(m.usrmet1, 6);
  auto tet = [&](int t) { return m.intmat + 4 * std::size_t(t - 1); };
  // The quality of every kept tetrahedron once measured (0: not yet; an edge out of the length
  // bounds counts as the invalid quality).
  std::vector<double> qual(std::size_t(ne) + 1, 0.0);
  std::vector<int> poor, fresh;
  for (int t = 1; t <= ne; ++t) {
    if (m.coltet[t - 1] != 1 || tet(t)[0] < 1) continue;
    fresh.push_back(t);
  }
  if (fresh.empty()) return 0;
  const double limit = worst / kQualScale;
  auto is_poor = [&](int u) {
    if (qual[std::size_t(u)] == 0.0) {
      const int* e = tet(u);
      double q = tet_quality(m, u);
      if (longest > 0)
        for (int a = 0; a < 3; ++a)
          for (int b = a + 1; b < 4; ++b) {
            const double l = getlenedg3_(x.col(e[a]), met.col(e[a]), x.col(e[b]), met.col(e[b]), 1);
            if (l < shortest || l > longest) q = kQualInvalid;
          }
      qual[std::size_t(u)] = q;
    }
    return qual[std::size_t(u)] > limit;
  };
  int added = 0;
  // The round in which a vertex's ball was last looked at: the tetrahedra of one round share their
  // vertices, and a ball looked at once in a round has nothing more to give in it.
  std::vector<int> looked(std::size_t(std::max(m.npoin, 0)) + 1, -1);
  for (int round = 0; round < rounds && !fresh.empty(); ++round) {
    // The kept tetrahedra round the vertices of those that joined the zone last; after the first
    // round also the poor ones among those that joined.
    poor.clear();
    for (int t : fresh) {
      if (round > 0 && is_poor(t)) poor.push_back(t);
      for (int k = 0; k < 4; ++k) {
        const int v = tet(t)[k];
        if (looked[std::size_t(v)] == round) continue;
        looked[std::size_t(v)] = round;
        for (int i = balls.esup2[std::size_t(v - 1)]; i < balls.esup2[std::size_t(v)]; ++i) {
          const int u = balls.esup1[std::size_t(i)];
          if (m.coltet[u - 1] != 0 || tet(u)[0] < 1 || qual[std::size_t(u)] != 0.0) continue;
          if (is_poor(u)) poor.push_back(u);
        }
      }
    }
    fresh.clear();
    // A poor tetrahedron joins with the balls of its vertices: its vertices leave the cut, so the
    // next pass may move them.
    for (int t : poor) {
      if (m.coltet[t - 1] == 0) {
        m.coltet[t - 1] = 1;
        fresh.push_back(t);
        ++added;
      }
      for (int k = 0; k < 4; ++k) {
        const int v = tet(t)[k];
        for (int i = balls.esup2[std::size_t(v - 1)]; i < balls.esup2[std::size_t(v)]; ++i) {
          const int u = balls.esup1[std::size_t(i)];
          if (m.coltet[u - 1] != 0 || tet(u)[0] < 1) continue;
          m.coltet[u - 1] = 1;
          fresh.push_back(u);
          ++added;
        }
      }
    }
  }
  return added;
}

int dzp_fillzonenotches(msh& m, const TetBalls& balls, int rounds, double stretch) {
  const int ne = std::max(m.nelem, 0), np = std::max(m.npoin, 0);
  auto live = [&](int t) { return m.intmat[4 * std::size_t(t - 1)] >= 1; };
  if (std::none_of(m.coltet, m.coltet + ne, [](int c) { return c == 1; })) return 0;
  // Whether the metric (m11 m12 m13 m22 m23 m33) of each vertex is stretched: the cube of the mean
  // of its eigenvalues above `stretch` times their product (1 for an isotropic metric).
  std::vector<char> stretchedAt(std::size_t(np) + 1, 0);
  bool any = false;
  for (int v = 1; v <= np; ++v) {
    const double* a = m.usrmet1 + 6 * std::size_t(v - 1);
    double adj[6];
    metadj_(a, adj);
    const double det = a[0] * adj[0] + a[1] * adj[1] + a[2] * adj[2], mean = (a[0] + a[3] + a[5]) / 3.0;
    stretchedAt[std::size_t(v)] = mean * mean * mean > stretch * det;
    any = any || stretchedAt[std::size_t(v)];
  }
  // Only tetrahedra with a stretched vertex take part: without one nothing joins.
  if (!any) return 0;
  auto stretched = [&](int t) {
    const int* e = m.intmat + 4 * std::size_t(t - 1);
    return stretchedAt[std::size_t(e[0])] || stretchedAt[std::size_t(e[1])] || stretchedAt[std::size_t(e[2])] ||
           stretchedAt[std::size_t(e[3])];
  };
  // The live face neighbours of t on the other side of the cut (zone against kept).
  auto across = [&](int t, int* out) {
    int n = 0;
    for (int k = 0; k < 4; ++k) {
      const int u = m.esuel[4 * std::size_t(t - 1) + std::size_t(k)];
      if (u >= 1 && u <= ne && live(u) && (m.coltet[u - 1] == 1) != (m.coltet[t - 1] == 1)) out[n++] = u;
    }
    return n;
  };
  int added = 0;
  std::vector<int> join;
  // One sweep: the kept tetrahedra with two faces or more towards the zone (wedges: the kept face
  // neighbours of the zone's tetrahedra with two faces or more towards the kept part) join it,
  // decided on the cut as the sweep found it; the number that joined.
  auto sweep = [&](bool wedges) {
    join.clear();
    for (int t = 1; t <= ne; ++t) {
      if (!live(t) || m.coltet[t - 1] != (wedges ? 1 : 0)) continue;
      int other[4];
      const int n = across(t, other);
      if (n < 2 || !stretched(t)) continue;
      if (wedges) join.insert(join.end(), other, other + n);
      else join.push_back(t);
    }
    int took = 0;
    for (const int t : join)
      if (m.coltet[t - 1] == 0) m.coltet[t - 1] = 1, ++took;
    return took;
  };
  auto fill = [&] {
    for (int round = 0; round < rounds; ++round) {
      const int took = sweep(false);
      if (took == 0) break;
      added += took;
    }
  };
  fill();
  if (const int took = sweep(true); took > 0) {
    added += took;
    fill();
  }
  // A zone tetrahedron whose four vertices all lie on the cut (on kept tetrahedra) would stand
  // on four frozen vertices in the next pass: the kept tetrahedra round them join the zone.
  std::vector<char> onCut(std::size_t(std::max(m.npoin, 0)) + 1, 0);
  for (int t = 1; t <= ne; ++t)
    if (live(t) && m.coltet[t - 1] == 0)
      for (int k = 0; k < 4; ++k) onCut[std::size_t(m.intmat[4 * std::size_t(t - 1) + std::size_t(k)])] = 1;
  join.clear();
  for (int t = 1; t <= ne; ++t) {
    if (!live(t) || m.coltet[t - 1] != 1 || !stretched(t)) continue;
    const int* e = m.intmat + 4 * std::size_t(t - 1);
    if (!(onCut[std::size_t(e[0])] && onCut[std::size_t(e[1])] && onCut[std::size_t(e[2])] && onCut[std::size_t(e[3])]))
      continue;
    for (int k = 0; k < 4; ++k)
      for (int i = balls.esup2[std::size_t(e[k] - 1)]; i < balls.esup2[std::size_t(e[k])]; ++i) join.push_back(balls.esup1[std::size_t(i)]);
  }
  int took = 0;
  for (const int t : join)
    if (live(t) && m.coltet[t - 1] == 0) m.coltet[t - 1] = 1, ++took;
  if (took > 0) {
    added += took;
    fill();
  }
  return added;
}

int dzp_closezone(msh& m) {
  const int ne = std::max(m.nelem, 0), nf = std::max(m.nface, 0);
  if (ne < 1 || nf < 1) return 0;
  // The two tetrahedra of every triangle between two (0: none).
  std::vector<std::array<int, 2>> sides(std::size_t(nf) + 1, {0, 0});
  for (int t = 1; t <= ne; ++t) {
    if (m.intmat[4 * std::size_t(t - 1)] < 1) continue;
    for (int k = 0; k < 4; ++k) {
      const int e = m.esuel[4 * std::size_t(t - 1) + std::size_t(k)];
      if (e >= 0 || -e > nf) continue;
      std::array<int, 2>& s = sides[std::size_t(-e)];
      (s[0] == 0 ? s[0] : s[1]) = t;
    }
  }
  std::vector<int> inner;
  for (int f = 1; f <= nf; ++f)
    if (sides[std::size_t(f)][1] != 0) inner.push_back(f);
  int added = 0;
  for (bool more = !inner.empty(); more;) {
    more = false;
    for (const int f : inner) {
      int& a = m.coltet[sides[std::size_t(f)][0] - 1];
      int& b = m.coltet[sides[std::size_t(f)][1] - 1];
      if ((a == 1) == (b == 1)) continue;
      a = b = 1;
      ++added;
      more = true;
    }
  }
  return added;
}

std::vector<int> dzp_poortets(const msh& m, double worst, int piece) {
  std::vector<int> poor;
  const double limit = worst / kQualScale;
  for (int t = 1; t <= m.nelem; ++t) {
    if (m.intmat[4 * std::size_t(t - 1)] < 1 || (piece != 0 && m.coltet[t - 1] != piece)) continue;
    if (tet_quality(m, t) > limit) poor.push_back(t);
  }
  return poor;
}

double dzp_worstquality(const msh& m, int piece) {
  double worst = 0;
  for (int t = 1; t <= m.nelem; ++t)
    if (m.intmat[4 * std::size_t(t - 1)] >= 1 && (piece == 0 || m.coltet[t - 1] == piece))
      worst = std::max(worst, tet_quality(m, t) * kQualScale);
  return worst;
}

AwayQuality dzp_awayquality(const msh& m, int piece, int firstCut, int rings) {
  std::vector<char> onCut(std::size_t(std::max(m.npoin, 0)) + 1, 0);
  for (int f = 1; f <= m.nface; ++f) {
    const int* tri = m.bface + 4 * std::size_t(f - 1);
    if (tri[0] < 1 || m.lfasu[f - 1] < firstCut) continue;
    for (int k = 0; k < 3; ++k)
      if (tri[k] >= 1 && tri[k] <= m.npoin) onCut[std::size_t(tri[k])] = 1;
  }
  // each ring: the vertices of the tetrahedra round those marked
  for (char ring = 1; ring < char(std::max(rings, 1)); ++ring)
    for (int t = 1; t <= m.nelem; ++t) {
      const int* e = m.intmat + 4 * std::size_t(t - 1);
      if (e[0] < 1 || !std::any_of(e, e + 4, [&](int v) { return onCut[std::size_t(v)] == ring; })) continue;
      for (int j = 0; j < 4; ++j)
        if (onCut[std::size_t(e[j])] == 0) onCut[std::size_t(e[j])] = char(ring + 1);
    }
  AwayQuality away;
  for (int t = 1; t <= m.nelem; ++t) {
    const int* e = m.intmat + 4 * std::size_t(t - 1);
    if (e[0] < 1 || (piece != 0 && m.coltet[t - 1] != piece)) continue;
    if (std::any_of(e, e + 4, [&](int v) { return onCut[std::size_t(v)] != 0; })) continue;
    away.any = true;
    away.worst = std::max(away.worst, tet_quality(m, t) * kQualScale);
  }
  return away;
}

int dzp_mendzone(const msh& m, const TetBalls& balls, const std::vector<int>& seeds, int layers,
                 std::vector<char>& zone) {
  zone.assign(std::size_t(std::max(m.nelem, 0)), 0);
  std::vector<char> seen(std::size_t(std::max(m.npoin, 0)) + 1, 0);
  std::vector<int> fresh, taken;
  for (const int v : seeds)
    if (v >= 1 && v <= m.npoin && !seen[std::size_t(v)]) seen[std::size_t(v)] = 1, fresh.push_back(v);
  int size = 0;
  for (int layer = 0; layer < layers && !fresh.empty(); ++layer) {
    taken.clear();
    for (const int v : fresh)
      for (int i = balls.esup2[std::size_t(v - 1)]; i < balls.esup2[std::size_t(v)]; ++i) {
        const int u = balls.esup1[std::size_t(i)];
        if (m.intmat[4 * std::size_t(u - 1)] < 1 || zone[std::size_t(u - 1)]) continue;
        zone[std::size_t(u - 1)] = 1;
        ++size;
        taken.push_back(u);
      }
    fresh.clear();
    for (const int t : taken)
      for (int k = 0; k < 4; ++k) {
        const int v = m.intmat[4 * std::size_t(t - 1) + std::size_t(k)];
        if (!seen[std::size_t(v)]) seen[std::size_t(v)] = 1, fresh.push_back(v);
      }
  }
  return size;
}

int dzp_widenzone(msh& m, const TetBalls& balls, int itfref, double reach) {
  const int ne = std::max(m.nelem, 0), np = std::max(m.npoin, 0);
  if (ne < 1 || np < 1 || !(reach > 0)) return 0;
  const Cols<const double> x(m.coord, 3), met(m.usrmet1, 6);
  auto tet = [&](int t) { return m.intmat + 4 * std::size_t(t - 1); };
  // The length in the metric of the shortest path along edges from every vertex to the interface,
  // exact below `reach` (the paths grow from the interface vertices outwards and stop there).
  std::vector<double> dist(std::size_t(np) + 1, std::numeric_limits<double>::infinity());
  using Item = std::pair<double, int>;
  std::vector<Item> heap;
  heap.reserve(4 * std::size_t(np));
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> front(std::greater<Item>(), std::move(heap));
  // The paths start at the ends of the interface edges shorter than the unit range: where the
  // interface faces are of about unit size the tetrahedra touching them and the balls of their
  // vertices span the reach already.
  for (int f = 1; f <= m.nface; ++f) {
    const int* tri = m.bface + 4 * std::size_t(f - 1);
    if (tri[0] < 1 || m.lfasu[f - 1] != itfref) continue;
    for (int k = 0; k < 3; ++k) {
      const int a = tri[k], b = tri[(k + 1) % 3];
      if (getlenedg3_(x.col(a), met.col(a), x.col(b), met.col(b), 1) >= kUnitShortest) continue;
      for (const int v : {a, b})
        if (dist[std::size_t(v)] > 0) {
          dist[std::size_t(v)] = 0;
          front.emplace(0.0, v);
        }
    }
  }
  while (!front.empty()) {
    const auto [d, v] = front.top();
    front.pop();
    if (d > dist[std::size_t(v)]) continue;
    for (int i = balls.esup2[std::size_t(v - 1)]; i < balls.esup2[std::size_t(v)]; ++i) {
      const int* e = tet(balls.esup1[std::size_t(i)]);
      if (e[0] < 1) continue;
      for (int k = 0; k < 4; ++k) {
        const int u = e[k];
        if (u == v) continue;
        const double du = d + getlenedg3_(x.col(v), met.col(v), x.col(u), met.col(u), 1);
        if (du < dist[std::size_t(u)]) {
          dist[std::size_t(u)] = du;
          if (du < reach) front.emplace(du, u);
        }
      }
    }
  }
  int added = 0;
  for (int t = 1; t <= ne; ++t) {
    const int* e = tet(t);
    if (e[0] < 1 || m.coltet[t - 1] != 0) continue;
    if (std::any_of(e, e + 4, [&](int v) { return dist[std::size_t(v)] < reach; })) {
      m.coltet[t - 1] = 1;
      ++added;
    }
  }
  return added;
}

namespace {

// Per vertex of the turning check: the direction of the largest eigenvalue of its metric with
// s - 1/s (what every edge reads first), and the metric without that direction (kernel order m11
// m12 m13 m22 m23 m33; read only where the directions at an edge's ends differ).
struct TurnDirection {
  double q[3], stretch;
};

struct TurnCheck {
  const msh* m;
  TurnDirection* direction;  // from 1
  double* across;            // 6 per vertex, from 1
  char* turning;             // from 0
  double bound;
};

void turn_frames(int begin, int end, int, void* arg) {
  const TurnCheck& c = *static_cast<const TurnCheck*>(arg);
  for (int v = begin; v <= end; ++v) {
    const double* a = c.m->usrmet1 + 6 * std::size_t(v - 1);
    double lam[3], r[9];
    eigen3_(a, lam, r);
    int big = 0;
    for (int k = 1; k < 3; ++k)
      if (lam[k] > lam[big]) big = k;
    const double mid = std::max(lam[(big + 1) % 3], lam[(big + 2) % 3]);
    TurnDirection& f = c.direction[std::size_t(v)];
    for (int k = 0; k < 3; ++k) f.q[k] = r[3 * big + k];
    const double s = mid > 0 && lam[big] > 0 ? std::sqrt(lam[big] / mid) : 1.0;
    f.stretch = s - 1 / s;
    static constexpr int ij[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};
    double* across = c.across + 6 * std::size_t(v);
    for (int k = 0; k < 6; ++k) across[k] = a[k] - lam[big] * f.q[ij[k][0]] * f.q[ij[k][1]];
  }
}

// The offset rate of edge (a, b) seen from a, the sine of the angle between the two directions
// given.
double turn_rate(const TurnCheck& k, int a, int b, double sine) {
  const double* xa = k.m->coord + 3 * std::size_t(a - 1);
  const double* xb = k.m->coord + 3 * std::size_t(b - 1);
  const double d[3] = {xb[0] - xa[0], xb[1] - xa[1], xb[2] - xa[2]};
  const double* c = k.across + 6 * std::size_t(a);
  const double t2 = c[0] * d[0] * d[0] + c[3] * d[1] * d[1] + c[5] * d[2] * d[2] +
                    2 * (c[1] * d[0] * d[1] + c[2] * d[0] * d[2] + c[4] * d[1] * d[2]);
  return t2 > 0 ? k.direction[std::size_t(a)].stretch * sine / std::sqrt(t2) : 0.0;
}

void turn_tets(int begin, int end, int, void* arg) {
  const TurnCheck& c = *static_cast<const TurnCheck*>(arg);
  const msh& m = *c.m;
  static constexpr int pairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
  for (int t = begin; t <= end; ++t) {
    const int* e = m.intmat + 4 * std::size_t(t - 1);
    if (e[0] < 1) continue;
    for (const auto& p : pairs) {
      const int a = e[p[0]], b = e[p[1]];
      const TurnDirection &fa = c.direction[std::size_t(a)], &fb = c.direction[std::size_t(b)];
      // (the smaller of the two ends' rates: none where either end is isotropic or the directions
      // agree)
      if (!(fa.stretch > 0) || !(fb.stretch > 0)) continue;
      const double x[3] = {fa.q[1] * fb.q[2] - fa.q[2] * fb.q[1], fa.q[2] * fb.q[0] - fa.q[0] * fb.q[2],
                           fa.q[0] * fb.q[1] - fa.q[1] * fb.q[0]};
      const double sine = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
      if (!(sine > 0) || !(turn_rate(c, a, b, sine) > c.bound) || !(turn_rate(c, b, a, sine) > c.bound)) continue;
      c.turning[std::size_t(t - 1)] = 1;
      break;
    }
  }
}

}  // namespace

int dzp_turningtets(const msh& m, std::vector<char>& turning, double bound, int threads) {
  const int ne = std::max(m.nelem, 0), np = std::max(m.npoin, 0);
  turning.assign(std::size_t(ne), 0);
  if (ne < 1 || np < 1) return 0;
  std::vector<TurnDirection> direction(std::size_t(np) + 1);
  std::vector<double> across(6 * (std::size_t(np) + 1));
  TurnCheck check{&m, direction.data(), across.data(), turning.data(), bound};
  if (!LaunchOnOwnPool(threads, np, turn_frames, &check)) turn_frames(1, np, 0, &check);
  if (!LaunchOnOwnPool(threads, ne, turn_tets, &check)) turn_tets(1, ne, 0, &check);
  return int(std::count(turning.begin(), turning.end(), char(1)));
}
