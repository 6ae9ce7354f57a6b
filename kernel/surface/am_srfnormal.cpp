#include "kernel/surface/am_srfnormal.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "cad/vardoa_flatsupport.hpp"
#include "kernel/locate/am_locsrfwalk.hpp"
#include "kernel/locate/am_locsurf.hpp"
#include "kernel/quality/am_metric.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/uti_vec3.hpp"

namespace {

constexpr int kBallCap = 1024;  // triangles of one face ball or ring list


int btype(const SrfBoundary& m, int v) { return m.bconi(4, m.lpoib[v]); }

// Corners, line points and required points (-1 required, -2 required corner) have no normal of
// their own: theirs comes from the background triangles around their background vertex.
bool on_ridge(int type) { return type >= -2 && type <= 1; }

// The background normal at point x on background triangle t: on the cubic support when there is
// one, else the blend of the triangle's vertex normals.
void normal_eval(const SrfBackground& b, int t, const double* x, double* nor) {
  double dist = 0.0, bary[3] = {0, 0, 0}, copro[3];
  int ans = 0, icase = 0;
  isinface2loc_(0, 0, b.coorb.data(), b.bfasb.col(t), b.rfacb.col(t), x, dist, bary, copro, ans, icase);
  if (b.ldp3 > 0) {
    for (double& w : bary) w = std::fmin(1.0, std::fmax(0.0, w));
    double xyz[3];
    int ierr = 0;
    am_invp3eval_(bary[0], bary[1], bary[2], b.coorb, b.bfasb.col(t), b.bfap3.col(t), x, xyz, nor, ierr);
    return;
  }
  int index = 0, ierr = 0;
  projnormal_(6, 5, b.npoib, 4, b.lpobb, b.bboni, b.bbonr, b.bfasb.col(t), b.rfacb.col(t), bary, index, nor, ierr);
}

// The memo tables start at 2^12 slots and double, up to 2^19, each time they have missed twice as
// many times as they have slots since they were last sized: a surface of many line points asks for
// more normals than the first size holds between two asks for the same one.
constexpr std::size_t kNormalSlots = std::size_t(1) << 12;
constexpr std::size_t kNormalSlotsMax = std::size_t(1) << 19;

std::uint64_t mix(int t, const double* x) {
  std::uint64_t h = std::uint64_t(std::uint32_t(t)) * 0x9E3779B97F4A7C15ull;
  for (int c = 0; c < 3; ++c) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &x[c], sizeof bits);
    h = (h ^ bits) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 29;
  }
  return h;
}

std::size_t slot_of(std::uint64_t h, std::size_t n) { return std::size_t(h >> 17) & (n - 1); }

std::uint64_t located_key(int isurf, int start, const double* x, const double* nref) {
  return mix(start * 31 + isurf, x) ^ mix(isurf, nref);
}

// Sizes a memo table at its first use, and doubles it (keeping what it holds) once it has missed
// twice as many times as it has slots; `key` gives the hash of a used slot, 0 for an empty one.
template <class Slot, class Key>
void size_memo(std::vector<Slot>& table, std::size_t& misses, Key key) {
  if (table.empty()) {
    table.resize(kNormalSlots);
    misses = 0;
    return;
  }
  if (misses <= 2 * table.size() || table.size() >= kNormalSlotsMax) return;
  std::vector<Slot> bigger(2 * table.size());
  for (const Slot& s : table)
    if (const std::uint64_t h = key(s); h != 0) bigger[slot_of(h, bigger.size())] = s;
  table.swap(bigger);
  misses = 0;
}

// normal_eval through the memo of the background when it has one.
void normal_at(const SrfBackground& b, int t, const double* x, double* nor) {
  SrfNormalCache* c = b.normals;
  if (c == nullptr) return normal_eval(b, t, x, nor);
  size_memo(c->slots, c->slot_misses,
            [](const SrfNormalCache::Slot& s) { return s.t != 0 ? mix(s.t, s.x) | 1 : std::uint64_t(0); });
  SrfNormalCache::Slot& s = c->slots[slot_of(mix(t, x), c->slots.size())];
  if (s.t != t || s.x[0] != x[0] || s.x[1] != x[1] || s.x[2] != x[2]) {
    ++c->slot_misses;
    normal_eval(b, t, x, s.nor);
    s.t = t;
    for (int k = 0; k < 3; ++k) s.x[k] = x[k];
  }
  for (int k = 0; k < 3; ++k) nor[k] = s.nor[k];
}

// The table by boundary point holds kPointWays slots per point for 2^12 points at first, and grows
// to hold the largest boundary number asked, up to 2^18 points (then points share slots).
constexpr std::size_t kPointWays = 2;
constexpr std::size_t kPointsFirst = std::size_t(1) << 12;
constexpr std::size_t kPointsMax = std::size_t(1) << 18;

// normal_at for the boundary point ip at its own position x, through the table by boundary point:
// the points of a patch are numbered close together, so their answers are close in the table too.
// The slots of a point hold its last answers, the latest first.
void point_normal_at(const SrfBackground& b, int ip, int t, const double* x, double* nor) {
  SrfNormalCache* c = b.normals;
  if (c == nullptr || ip < 1) return normal_at(b, t, x, nor);
  using Slot = SrfNormalCache::Slot;
  std::vector<Slot>& tab = c->by_point;
  const std::size_t want = std::min(std::size_t(ip) + 1, kPointsMax);
  if (tab.size() / kPointWays < want) {
    std::size_t n = std::max(kPointsFirst, tab.size() / kPointWays);
    while (n < want) n *= 2;
    std::vector<Slot> bigger(kPointWays * n);
    for (std::size_t i = 0; i < tab.size(); i += kPointWays)  // the older answers first
      for (std::size_t w = kPointWays; w-- > 0;)
        if (const Slot& s = tab[i + w]; s.t != 0) {
          Slot* to = &bigger[kPointWays * (std::size_t(s.ip) & (n - 1))];
          std::copy_backward(to, to + kPointWays - 1, to + kPointWays);
          to[0] = s;
        }
    tab.swap(bigger);
  }
  Slot* way = &tab[kPointWays * (std::size_t(ip) & (tab.size() / kPointWays - 1))];
  std::size_t w = 0;
  while (w < kPointWays && !(way[w].t == t && way[w].x[0] == x[0] && way[w].x[1] == x[1] && way[w].x[2] == x[2])) ++w;
  if (w > 0) {
    Slot s;
    if (w < kPointWays) {
      s = way[w];
    } else {
      w = kPointWays - 1;
      normal_eval(b, t, x, s.nor);
      s.t = t;
      s.ip = ip;
      for (int k = 0; k < 3; ++k) s.x[k] = x[k];
    }
    std::copy_backward(way, way + w, way + w + 1);
    way[0] = s;
  }
  for (int k = 0; k < 3; ++k) nor[k] = way[0].nor[k];
}

// The face ball of background vertex bv from germ g (ballfr_ on the background), through the memo
// when there is one; `list` gets the n triangles, `ipos` is filled by a walk only.
void ball_of(const SrfBackground& b, int bv, int g, int cap, int& n, int* list, int* ipos, int& err) {
  SrfNormalCache* c = b.normals;
  const bool memo = c != nullptr && bv >= 1 && std::size_t(bv) < c->start.size();
  if (memo && c->start[std::size_t(bv)] >= 0 && c->count[std::size_t(bv)] <= cap) {
    n = c->count[std::size_t(bv)];
    std::copy_n(c->pool.data() + c->start[std::size_t(bv)], n, list);
    err = 0;
    return;
  }
  ballfr_(b.bfasb, b.fsufb, b.fmark, *b.counter, bv, g, cap, n, Vec1<int>(list), Vec1<int>(ipos), err);
  if (!memo || err != 0 || n < 0 || n > cap) return;
  c->start[std::size_t(bv)] = std::int64_t(c->pool.size());
  c->count[std::size_t(bv)] = n;
  c->pool.insert(c->pool.end(), list, list + n);
}

// Whether the memo of b holds the face ball of background vertex bv with at most cap triangles.
bool ball_known(const SrfBackground& b, int bv, int cap) {
  const SrfNormalCache* c = b.normals;
  return c != nullptr && bv >= 1 && std::size_t(bv) < c->start.size() && c->start[std::size_t(bv)] >= 0 &&
         c->count[std::size_t(bv)] <= cap;
}

void diagnostic(const SrfBoundary& m, int isurf, const int* v, const int* set, int nset, bool stop) {
  if (stop)
    kprint(" ## fatal error ! ", nset, " should stop");
  else
    kprint(" ## fatal error ! ", nset);
  kprint(" ** surface ", isurf);
  kprint(" ** bface ", v[0], v[1], v[2]);
  kprint(" ** set    ", set[0], set[1], set[2]);
  kprint(" ** lpoib  ", btype(m, v[0]), btype(m, v[1]), btype(m, v[2]));
  kprint(" ** ipobb  ", m.bconi(2, m.lpoib[v[0]]), m.bconi(2, m.lpoib[v[1]]), m.bconi(2, m.lpoib[v[2]]));
}

// Scores the triangles of `list` of surface isurf against nref; the accepted one gives `nor` at the
// position x of boundary point ip.
bool search(const SrfBackground& b, int isurf, int ip, const double* x, const double* nref, int n, const int* list,
            double* nor) {
  double best = -1.1;
  int chosen = 0;
  for (int i = 0; i < n; ++i) {
    const int t = list[i];
    if (b.lfasb[t] != isurf) continue;
    const double d = dot3(nref, b.rfacb.col(t));
    if (std::trunc(100.0 * d) >= std::trunc(100.0 * best)) {
      best = d;
      chosen = t;
    }
  }
  // the normal is that of the last triangle accepted, evaluated once
  if (chosen != 0) point_normal_at(b, ip, chosen, x, nor);
  return chosen != 0;
}

}  // namespace

void projnormal_(int, int, int, int, Vec1<const int> lpoib, Cols<const int> bconi, Cols<const double> bconr,
                 const int* tri, const double* nfac, double* bary, int& index, double* nor, int& ierr) {
  ierr = 0;
  double sum = 0.0;
  index = 1;
  for (int k = 0; k < 3; ++k) {
    bary[k] = std::fmax(0.0, bary[k]);
    if (bary[k] > bary[index - 1]) index = k + 1;
    sum += bary[k];
  }
  if (sum > 0.0)
    for (int k = 0; k < 3; ++k) bary[k] /= sum;
  else
    bary[0] = bary[1] = bary[2] = 1.0 / 3.0;
  nor[0] = nor[1] = nor[2] = 0.0;
  for (int k = 0; k < 3; ++k) {
    const int ip = lpoib[tri[k]];
    const double* n = (ip > 0 && bconi(4, ip) == 2) ? bconr.col(ip) + 2 : nfac;
    for (int c = 0; c < 3; ++c) nor[c] += bary[k] * n[c];
  }
  const double len = std::sqrt(dot3(nor, nor));
  if (len <= 0.0) {
    ierr = 1;
    return;
  }
  for (int c = 0; c < 3; ++c) nor[c] /= len;
}

void prefetchpointnormal_(const SrfBackground& b, int ip) {
  const SrfNormalCache* c = b.normals;
  if (c == nullptr || ip < 1 || c->by_point.empty()) return;
  const std::size_t n = c->by_point.size() / kPointWays;
  __builtin_prefetch(&c->by_point[kPointWays * (std::size_t(ip) & (n - 1))]);
}

void getfacenormalp3_(int isurf, const int* v, const double* nref, const SrfBoundary& m, const SrfBackground& b,
                      double* nor1, double* nor2, double* nor3, int& ierr) {
  ierr = 0;
  double* nor[3] = {nor1, nor2, nor3};
  int set[3] = {0, 0, 0};
  for (int k = 0; k < 3; ++k) {
    const int ip = m.lpoib[v[k]];
    if (m.bconi(4, ip) != 2) continue;
    for (int c = 0; c < 3; ++c) nor[k][c] = m.bconr(3 + c, ip);
    set[k] = 1;
  }
  if (set[0] && set[1] && set[2]) return;
  int list[kBallCap + 1], ipos[kBallCap + 1], ring[kBallCap + 1];
  for (int k = 0; k < 3; ++k) {
    const int ip = m.lpoib[v[k]];
    if (!on_ridge(m.bconi(4, ip))) continue;
    const int bv = m.bconi(2, ip);
    if (bv <= 0) {
      kprint("  ## getfacenormalp3: corner: invalid background point for corner ", v[k]);
      ierr = 1;
      return;
    }
    const int g = b.fagermb[bv];
    if (g <= 0) {
      kprint("  ## getfacenormalp3: corner: invalid background face for backgroud point ", bv, g);
      ierr = 1;
      return;
    }
    int n = 0, err = 0;
    ball_of(b, bv, g, kBallCap, n, list, ipos, err);
    if (err != 0) {
      kprint("  ## getfacenormalp3: corner: ballfr failed ! for background point  ", bv);
      ierr = 1;
      return;
    }
    const double* x = m.coord.col(v[k]);
    if (search(b, isurf, ip, x, nref, n, list, nor[k])) {
      set[k] = 1;
      continue;
    }
    for (int r = 1; r <= 4 && !set[k]; ++r) {
      diagnostic(m, isurf, v, set, set[0] + set[1] + set[2], true);
      const int last = n > 0 ? list[n - 1] : g;
      int status = 0;
      ballnvoi_(b.bfasb, b.fsufb, b.fmark, *b.counter, last, r, kBallCap, n, Vec1<int>(list), Vec1<int>(ring),
                status);
      if (search(b, isurf, ip, x, nref, n, list, nor[k])) set[k] = 1;
    }
    if (!set[k]) {
      kprint("  ## getfacenormalp3: line: cannot find a valid face for point ", v[k], " surface ", isurf);
      ierr = 1;
      return;
    }
  }
  if (!(set[0] && set[1] && set[2])) {
    diagnostic(m, isurf, v, set, set[0] + set[1] + set[2], false);
    vardoa_internalexit_();
  }
}

void getfacenormalp3full_(int isurf, const int* v, const double* p1, const double* p2, const double* p3,
                          const double* nref, const SrfBoundary& m, const SrfBackground& b, double* nor1,
                          double* nor2, double* nor3, int& ierr) {
  ierr = 0;
  double* nor[3] = {nor1, nor2, nor3};
  const double* pos[3] = {p1, p2, p3};
  int list[kBallCap + 1], ipos[kBallCap + 1];
  for (int k = 0; k < 3; ++k) {
    const int ip = m.lpoib[v[k]];
    const int type = m.bconi(4, ip);
    if (type == 2) {
      for (int c = 0; c < 3; ++c) nor[k][c] = m.bconr(3 + c, ip);
      continue;
    }
    if (!on_ridge(type)) continue;
    const int bv = m.bconi(2, ip);
    const int g = bv > 0 ? b.fagermb[bv] : 0;
    if (bv <= 0 || g <= 0) {
      ierr = 1;
      return;
    }
    int n = 0, err = 0;
    ball_of(b, bv, g, kBallCap, n, list, ipos, err);
    if (err != 0) {
      ierr = 1;
      return;
    }
    double best = -1.0;
    for (int i = 0; i < n; ++i) {
      const int t = list[i];
      if (b.lfasb[t] != isurf) continue;
      const double d = dot3(nref, b.rfacb.col(t));
      if (d <= best) continue;
      best = d;
      normal_at(b, t, pos[k], nor[k]);
    }
  }
}

void getfacenormal_(int isurf, const int* v, const double* nref, const SrfBoundary& m, const SrfBackground& b,
                    double* nor1, double* nor2, double* nor3, int& ierr) {
  double* nor[3] = {nor1, nor2, nor3};
  if (dot3(nref, nref) <= 0.1) {
    for (double* n : nor) n[0] = n[1] = n[2] = 0.0;
    ierr = 1;
    return;
  }
  ierr = 0;
  static constexpr int kCap = 2056;
  int list[kCap + 1], ipos[kCap + 1];
  // The background triangle of surface isurf with the largest agreement around background vertex bv.
  // With `quiet`, only a ball the memo holds is read, and a ball it does not hold is recorded in
  // `failed` (a walk for a ball may report a failure).
  bool quiet = false, failed = false;
  auto from_ball = [&](int bv) {
    const int g = b.fagermb[bv];
    if (quiet && !ball_known(b, bv, kCap)) {
      failed = true;
      return 0;
    }
    int n = 0, err = 0;
    ball_of(b, bv, g, kCap, n, list, ipos, err);
    if (err != 0) {
      kprint(" ## ERROR: FINDFABB: FAILS FOR BACKGROUND POINT ", bv, " WITH STARTING FACE ", g);
      return 0;
    }
    int best = 0;
    double dbest = -1.1;
    for (int i = 0; i < n; ++i) {
      const int t = list[i];
      if (b.lfasb[t] != isurf) continue;
      const double d = dot3(nref, b.rfacb.col(t));
      if (d > dbest) dbest = d, best = t;
    }
    return best;
  };
  auto start_of = [&](int vert, bool surface_germ) {
    const int ip = m.lpoib[vert];
    if (surface_germ && m.bconi(4, ip) == 2 && m.bconi(3, ip) > 0) return m.bconi(3, ip);
    const int bv = m.bconi(2, ip);
    return bv > 0 ? from_ball(bv) : 0;
  };
  auto start_for = [&](int k) {
    int start = start_of(v[k], false);
    if (start == 0) start = start_of(v[(k + 1) % 3], true);
    if (start == 0) start = start_of(v[(k + 2) % 3], true);
    return start;
  };
  // With a memo, the start triangles of the three vertices first, from the balls it holds, and their
  // memo slots asked for ahead of the lookups (the starts are taken below when a ball is not held).
  int starts[3] = {0, 0, 0};
  bool early = false;
  if (b.normals != nullptr) {
    quiet = true;
    for (int k = 0; k < 3; ++k)
      if (m.bconi(4, m.lpoib[v[k]]) != 2) starts[k] = start_for(k);
    quiet = false;
    early = !failed;
    const std::vector<SrfNormalCache::Located>& table = b.normals->located;
    if (early && !table.empty())
      for (int k = 0; k < 3; ++k)
        if (starts[k] != 0)
          __builtin_prefetch(&table[slot_of(located_key(isurf, starts[k], m.coord.col(v[k]), nref), table.size())]);
  }
  const LocSurface s = loc_surface_of(b);
  for (int k = 0; k < 3; ++k) {
    const int ip = m.lpoib[v[k]];
    if (m.bconi(4, ip) == 2) {
      for (int c = 0; c < 3; ++c) nor[k][c] = m.bconr(3 + c, ip);
      continue;
    }
    const int start = early ? starts[k] : start_for(k);
    if (start == 0) {
      kprint("  ** internal: getfacenormal: invalid background face found ! ");
      kprint("  point ", v[k], " for surface ", isurf);
      nor[k][0] = nor[k][1] = nor[k][2] = 0.0;
      continue;
    }
    SrfNormalCache::Located* memo = nullptr;
    if (b.normals != nullptr) {
      SrfNormalCache& cache = *b.normals;
      size_memo(cache.located, cache.located_misses, [](const SrfNormalCache::Located& l) {
        return l.isurf != 0 ? located_key(l.isurf, l.start, l.x, l.nref) | 1 : std::uint64_t(0);
      });
      const double* x = m.coord.col(v[k]);
      memo = &cache.located[slot_of(located_key(isurf, start, x, nref), cache.located.size())];
      if (memo->isurf == isurf && memo->start == start && std::memcmp(memo->x, x, sizeof memo->x) == 0 &&
          std::memcmp(memo->nref, nref, sizeof memo->nref) == 0) {
        for (int c = 0; c < 3; ++c) nor[k][c] = memo->nor[c];
        continue;
      }
      ++cache.located_misses;
    }
    int ifclo = 0, err = 0;
    double bary[3], copro[3], dist = 0.0;
    am_surloc0_(s, *b.counter, b.fmark, m.coord.col(v[k]), nref, isurf, start, ifclo, bary, copro, dist, 0, err);
    if (err != 0) {
      kprint(" ### getfacenormal ip ", v[k], " ifclo ", ifclo);
      kprint(" norfa ", nref[0], nref[1], nref[2]);
    }
    if (ifclo <= 0) {
      nor[k][0] = nor[k][1] = nor[k][2] = 0.0;
      ierr = 1;
      continue;
    }
    int index = 0, perr = 0;
    projnormal_(6, 5, b.npoib, 4, b.lpobb, b.bboni, b.bbonr, b.bfasb.col(ifclo), b.rfacb.col(ifclo), bary, index,
                nor[k], perr);
    if (perr != 0) {
      kprint("  ** internal: getfacenormal: normal surface normal proj. failed ");
      kprint("  point     ", v[k], " for surface ", isurf);
      kprint("  germ face ", ifclo);
      nor[k][0] = nor[k][1] = nor[k][2] = 0.0;
      ierr = 1;
      continue;
    }
    // A flagged walk keeps its triangle too: a line or corner vertex's nearest point lies on a side
    // towards another surface, where the walk stops with its flag on the right triangle; the memo
    // answers as the walk would, without the walk and its diagnostic again.
    if (memo != nullptr) {
      memo->isurf = isurf;
      memo->start = start;
      std::memcpy(memo->x, m.coord.col(v[k]), sizeof memo->x);
      std::memcpy(memo->nref, nref, sizeof memo->nref);
      for (int c = 0; c < 3; ++c) memo->nor[c] = nor[k][c];
    }
  }
}

double unitspace_cosine(const double* n, const double* w, const double* v) {
  const double nn = tumu3_(n, w), vv = tumu3_(v, w);
  return nn > 0.0 && vv > 0.0 ? tumv3_(n, w, v) / std::sqrt(nn * vv) : n[0] * v[0] + n[1] * v[1] + n[2] * v[2];
}
