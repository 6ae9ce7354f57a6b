#include "kernel/locate/am_locvol.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "meshio/am_inout.hpp"
#include "meshio/am_inout_bl.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_msh.hpp"

namespace {

inline double det3(const double* a, const double* b, const double* c) {
  return a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
}

// A tetrahedron the walk may enter: within the table and with its four vertices within the mesh.
// A corrupted table (neighbour or vertex numbers out of range) thus ends the walk instead of
// reading outside the arrays.
bool usable_tet(const WalkMesh& m, int t) {
  if (t < 1 || t > m.nelem) return false;
  for (int k = 1; k <= 4; ++k) {
    const int v = m.intmat(k, t);
    if (v < 1 || v > m.npoin) return false;
  }
  return true;
}

// The walks stop after this many tests: a consistent mesh never needs as many (the stamps end a walk
// on the first revisit but for the one unchecked candidate of the three-face step), a corrupted
// neighbour table could otherwise cycle for ever.
long long step_bound(const WalkMesh& m) { return 2LL * m.nelem + 16; }

// The path list of the debug dump: the first kWalkPathCap tetrahedra tested, in order.
struct PathList {
  std::array<int, kWalkPathCap> t{};
  int n = 0;
  void add(int e) {
    if (n < kWalkPathCap) t[std::size_t(n++)] = e;
  }
};

void dump_path(const WalkMesh& m, const double* p, int ielem, int iele0, long long nvisit, const PathList& path) {
  kprint("  am_search : ip(front) ", 0);
  kprint("  am_search : ielem  ", ielem);
  kprint("  am_search : iele0  ", iele0);
  kprint("  am_search : nvisit ", nvisit);
  kprint("  % path.meshb CREATED ");
  if (!gmfwrtpath_("path", 3, m.npoin, 0, m.coord, p, m.intmat, 0, path.n, Vec1<const int>(path.t.data())))
    gmf_debug_unwritten("path.meshb");
}

void strange_lines(const WalkMesh& m, int ielem, int iold, const double* w, bool with_bary) {
  kprint("  ## ERROR: UNKNOWN CONFIGURATION, PLEASE REPORT ");
  kprint("  ielem  ", ielem);
  kprint("  iold   ", iold, "=", m.intmat(1, iold), m.intmat(2, iold), m.intmat(3, iold), m.intmat(4, iold));
  if (with_bary) kprint("  bary   ", w[0], w[1], w[2], w[3]);
}

// What distinguishes the walks that share one body.
struct WalkForm {
  bool cross;  // passes internal-surface triangles (am_search2_)
  bool stop;   // a strange configuration stops the run (code 13) instead of returning ierr 1
  bool bary;   // the strange-configuration report ends with the weights
};
// Four negative faces only come from an inverted tetrahedron: the mesh is inconsistent, and every
// walk that meets one stops the run rather than let its callers retry (and report it) again and
// again.
constexpr WalkForm kPlainWalk{false, true, true};    // am_search1_
constexpr WalkForm kCrossWalk{true, true, false};    // am_search2_
constexpr WalkForm kOlderWalk{false, true, true};    // am_search_

// The walk body of am_search1_, am_search2_ and am_search_.
void walk(int iquiet, const double* p, int start, const WalkMesh& m, Vec1<int> stamp, StampCounter& counter,
          WalkRandom& rng, WalkForm form, int& ielem, double* w, int& iface, int& ierr) {
  const bool cross = form.cross;
  const int st = counter.fresh();
  ierr = 0;
  iface = 0;
  PathList path;
  long long nvisit = 0;
  int cur = start, last = start;
  const long long bound = step_bound(m);
  for (;;) {
    ++nvisit;
    if (!usable_tet(m, cur) || nvisit > bound) {
      // A corrupted table: report the last tetrahedron reached as a failure.
      ielem = last;
      ierr = 1;
      break;
    }
    path.add(cur);
    int nneg = 0, neg[4];
    isinbaktet_(p, m.coord, m.intmat.col(cur), w, nneg, neg);
    if (nneg == 0) {
      ielem = cur;
      break;
    }
    stamp[cur] = st;
    last = cur;
    int serr = 0;
    int next = nexttet2_(cur, nneg, neg, m.esuel, m.nelem, stamp, st, rng, serr);
    if (serr != 0) {
      strange_lines(m, next, last, w, form.bary);
      if (form.stop) vardoa_internalexit_();
      ierr = 1;
      return;
    }
    if (next < 0 && cross) {
      const int f = -next;
      if (f <= m.nface && m.fsufa(4, f) >= 1) {
        // An internal-surface triangle: go on into the tetrahedron on its other side.
        next = m.fsufa(4, f) == last ? m.bface(4, f) : m.fsufa(4, f);
        iface = 0;
        if (next >= 1) {
          cur = next;
          continue;
        }
      }
    }
    if (next > 0) {
      cur = next;
      continue;
    }
    if (next < 0) iface = -next;
    ielem = last;
    ierr = 1;
    break;
  }
  if (iquiet == 0) dump_path(m, p, ielem, last, nvisit, path);
}

// The cell of p, p clamped into the grid's box (a NaN coordinate goes to cell 0 of its axis).
std::size_t walk_grid_cell(const WalkGrid& g, const double* p) {
  std::size_t at = 0;
  for (int k = 2; k >= 0; --k) {
    const double u = (p[k] - g.lo[k]) * g.inv[k];
    const int i = u >= 1.0 ? std::min(int(std::min(u, 1e9)), g.n[k] - 1) : 0;
    at = at * std::size_t(g.n[k]) + std::size_t(i);
  }
  return at;
}

}  // namespace

void walk_grid_build(const WalkMesh& m, WalkGrid& g) {
  g.coord = m.coord.data();
  g.tets = m.intmat.data();
  g.npoin = m.npoin;
  g.nelem = m.nelem;
  g.cell.clear();
  g.n[0] = g.n[1] = g.n[2] = 0;
  if (m.npoin < 1 || m.nelem < 1 || g.coord == nullptr || g.tets == nullptr) return;
  double hi[3];
  for (int k = 0; k < 3; ++k) g.lo[k] = hi[k] = m.coord(k + 1, 1);
  for (int v = 2; v <= m.npoin; ++v)
    for (int k = 0; k < 3; ++k) {
      g.lo[k] = std::min(g.lo[k], m.coord(k + 1, v));
      hi[k] = std::max(hi[k], m.coord(k + 1, v));
    }
  // Cells of side s with about eight tetrahedra each; an axis shorter than s gets one cell and the
  // cells are spread over the other axes.
  const double cells = std::max(1.0, std::min(double(m.nelem) / 8.0, 16777216.0));
  double ext[3];
  bool split[3];
  for (int k = 0; k < 3; ++k) {
    ext[k] = hi[k] - g.lo[k];
    split[k] = ext[k] > 0.0;
  }
  double s = 0.0;
  for (bool again = true; again;) {
    again = false;
    double vol = 1.0;
    int na = 0;
    for (int k = 0; k < 3; ++k)
      if (split[k]) vol *= ext[k], ++na;
    if (na == 0) break;
    s = std::pow(vol / cells, 1.0 / na);
    for (int k = 0; k < 3; ++k)
      if (split[k] && ext[k] < s) split[k] = false, again = true;
  }
  for (int k = 0; k < 3; ++k) {
    g.n[k] = split[k] ? int(std::clamp(std::ceil(ext[k] / s), 1.0, 1024.0)) : 1;
    g.inv[k] = ext[k] > 0.0 ? double(g.n[k]) / ext[k] : 0.0;
  }
  g.cell.assign(std::size_t(g.n[0]) * std::size_t(g.n[1]) * std::size_t(g.n[2]), 0);
  for (int t = 1; t <= m.nelem; ++t) {
    if (!usable_tet(m, t)) continue;
    double c[3] = {0, 0, 0};
    for (int j = 1; j <= 4; ++j) {
      const double* x = m.coord.col(m.intmat(j, t));
      for (int k = 0; k < 3; ++k) c[k] += 0.25 * x[k];
    }
    int& slot = g.cell[walk_grid_cell(g, c)];
    if (slot == 0) slot = t;
  }
  // A cell without a centroid takes the tetrahedron of the cell before it along x, then y, then z
  // (or after it, at the start of a row).
  const std::size_t stride[3] = {1, std::size_t(g.n[0]), std::size_t(g.n[0]) * std::size_t(g.n[1])};
  for (int a = 0; a < 3; ++a) {
    const std::size_t len = std::size_t(g.n[a]), step = stride[a];
    for (std::size_t c0 = 0; c0 < g.cell.size(); ++c0) {
      if ((c0 / step) % len != 0) continue;  // c0 starts a row along axis a
      int last = 0;
      for (std::size_t i = 0; i < len; ++i) {
        int& v = g.cell[c0 + i * step];
        if (v == 0) v = last;
        last = v;
      }
      for (std::size_t i = len; i-- > 0;) {
        int& v = g.cell[c0 + i * step];
        if (v == 0) v = last;
        last = v;
      }
    }
  }
}

int walk_grid_start(const WalkGrid& g, const double* p) {
  if (g.cell.empty()) return 0;
  return g.cell[walk_grid_cell(g, p)];
}

int myirand_(WalkRandom& rng, int first, int count) { return first + int(double(count) * rng.uniform()); }

void isinbaktet_(const double* p, Cols<const double> coord, const int* verts, double* w, int& nneg, int* neg) {
  const double* p1 = coord.col(verts[0]);
  const double* p2 = coord.col(verts[1]);
  const double* p3 = coord.col(verts[2]);
  const double* p4 = coord.col(verts[3]);
  double a[3], b[3], c[3], e2[3], e3[3], e4[3], d[3];
  for (int i = 0; i < 3; ++i) {
    a[i] = p2[i] - p[i];
    b[i] = p3[i] - p[i];
    c[i] = p4[i] - p[i];
    e2[i] = p2[i] - p1[i];
    e3[i] = p3[i] - p1[i];
    e4[i] = p4[i] - p1[i];
    d[i] = p[i] - p1[i];
  }
  w[0] = det3(a, b, c);
  w[1] = det3(d, e3, e4);
  w[2] = det3(e2, d, e4);
  w[3] = det3(e2, e3, d);
  const double t = -1e-8 * (std::fabs(w[0]) + std::fabs(w[1]) + std::fabs(w[2]) + std::fabs(w[3]));
  nneg = 0;
  for (int k = 0; k < 4; ++k)
    if (w[k] < t) neg[nneg++] = k + 1;
}

namespace {

// The walk step of nexttet2_ and nexttet_; they differ only in the strange-configuration report.
int walk_step(int ielem, int nneg, const int* neg, Cols<const int> esuel, int nelem, Vec1<const int> stamp, int st,
              WalkRandom& rng, bool report_count, int& ierr) {
  ierr = 0;
  auto across = [&](int j) { return esuel(neg[j], ielem); };
  // A number beyond the table is returned as it is (the walk refuses it) and never read.
  auto visited = [&](int n) { return n > 0 && n <= nelem && stamp[n] == st; };
  switch (nneg) {
    case 1: {
      const int n = across(0);
      if (n < 0) return n;
      return visited(n) ? 0 : n;
    }
    case 2: {
      const int k = int(2.0 * rng.uniform());
      const int f = across(k), g = across(1 - k);
      if (f > 0 && !visited(f)) return f;
      if (g < 0) return g;
      return visited(g) ? 0 : g;
    }
    case 3: {
      const int k = int(3.0 * rng.uniform());
      const int f = across(k);
      if (f > 0 && !visited(f)) return f;
      const int s = across(k == 0 ? 1 : 0), t = across(k == 2 ? 1 : 2);
      if (s >= 0) return s;
      if (t < 0) return t;
      return visited(t) ? 0 : t;
    }
    default:
      kprint("  ## ERROR: NEXTTET: STRANGE CONFIGURATION");
      if (report_count)
        kprint("  PLEASE REPORT ", nneg);
      else
        kprint("  PLEASE REPORT ");
      ierr = 1;
      return 0;
  }
}

}  // namespace

int nexttet2_(int ielem, int nneg, const int* neg, Cols<const int> esuel, int nelem, Vec1<const int> stamp,
              int st, WalkRandom& rng, int& ierr) {
  return walk_step(ielem, nneg, neg, esuel, nelem, stamp, st, rng, true, ierr);
}

int nexttet_(int ielem, int nneg, const int* neg, Cols<const int> esuel, int nelem, Vec1<const int> stamp,
             int st, WalkRandom& rng, int& ierr) {
  return walk_step(ielem, nneg, neg, esuel, nelem, stamp, st, rng, false, ierr);
}

void am_search1_(int iquiet, const double* p, int start, const WalkMesh& m, Vec1<int> stamp, StampCounter& counter,
                 WalkRandom& rng, int& ielem, double* w, int& iface, int& ierr) {
  for (int k = 0; k < 4; ++k) w[k] = 0.0;
  if (start <= 0) {
    ierr = 1;
    return;
  }
  walk(iquiet, p, start, m, stamp, counter, rng, kPlainWalk, ielem, w, iface, ierr);
}

void am_search2_(int iquiet, const double* p, int start, const WalkMesh& m, Vec1<int> stamp, StampCounter& counter,
                 WalkRandom& rng, int& ielem, double* w, int& iface, int& ierr) {
  for (int k = 0; k < 4; ++k) w[k] = 0.0;
  ielem = 0;
  iface = 0;
  if (start <= 0 || start > m.nelem || m.intmat(1, start) <= 0) {
    ierr = 1;
    return;
  }
  walk(iquiet, p, start, m, stamp, counter, rng, kCrossWalk, ielem, w, iface, ierr);
  if (iquiet == 0) bystep_();
}

void am_search0_(int iquiet, const double* p, int start, const WalkMesh& m, Vec1<int> stamp, StampCounter& counter,
                 WalkRandom& rng, int& ielem, double* w, int& iface, int& ierr) {
  am_search1_(iquiet, p, start, m, stamp, counter, rng, ielem, w, iface, ierr);
  if (ierr == 0 || ielem <= 0 || iface == 0) return;
  const int last = ielem;
  if (!usable_tet(m, last)) return;
  // The ball fills its lists before it reads them: they are not cleared first.
  const auto ball = std::make_unique_for_overwrite<int[]>(kWalkBallCap);
  const auto pos = std::make_unique_for_overwrite<int[]>(kWalkBallCap);
  for (int k = 1; k <= 4; ++k) {
    int n = 0, berr = 0;
    ball3_(m.intmat, m.esuel, stamp, counter, m.intmat(k, last), last, kWalkBallCap, n, Vec1<int>(ball.get()),
           Vec1<int>(pos.get()), berr);
    for (int j = 0; j < n; ++j) {
      am_search1_(iquiet, p, ball[std::size_t(j)], m, stamp, counter, rng, ielem, w, iface, ierr);
      if (ierr == 0) return;
    }
  }
  ierr = 1;
}

void q0search_(int iquiet, const double* p, int& start, const WalkMesh& m, Vec1<int> fstamp, Vec1<int> stamp,
               StampCounter& counter, WalkRandom& rng, int& ielem, double* w, int& ierr) {
  int iface = 0;
  am_search1_(iquiet, p, start, m, stamp, counter, rng, ielem, w, iface, ierr);
  if (ierr == 0 || ielem <= 0 || iface == 0) return;
  counter.fresh();
  ierr = 1;
  if (iface > m.nface) return;
  std::vector<int> list(kWalkSurfBallCap), ring(kWalkSurfBallCap);
  int n = 0, status = 0;
  ballnvoi_(m.bface, m.fsufa, fstamp, counter, iface, kWalkSurfBallRings, kWalkSurfBallCap, n, Vec1<int>(list.data()),
            Vec1<int>(ring.data()), status);
  if (n < 2) return;
  for (int j = 2; j <= n; ++j) {
    const int g = list[std::size_t(j - 1)];
    if (g > m.nface) {
      kprint("  ## ERROR: INVALID FACE NUMBER ", g);
      vardoa_internalexit_();
    }
    int f = 0;
    start = m.bface(4, g);
    am_search1_(iquiet, p, start, m, stamp, counter, rng, ielem, w, f, ierr);
    if (ierr == 0) return;
    if (m.fsufa(4, g) > 0) {
      start = m.fsufa(4, g);
      am_search1_(iquiet, p, start, m, stamp, counter, rng, ielem, w, f, ierr);
      if (ierr == 0) return;
    }
  }
  ierr = 1;
}

// ---- older forms ---------------------------------------------------------------------------------

void am_search_(int iquiet, const double* p, int start, const WalkMesh& m, Vec1<int> stamp, StampCounter& counter,
                WalkRandom& rng, int& ielem, double* w, int& iface, int& ierr) {
  // No start check of its own: a start outside the table ends the walk as a failure at once.
  walk(iquiet, p, start, m, stamp, counter, rng, kOlderWalk, ielem, w, iface, ierr);
}

void q2search_(int iquiet, const double* p, int iface, const WalkMesh& m, Vec1<int> fstamp, Vec1<int> stamp,
               StampCounter& counter, WalkRandom& rng, int& ielem, double* w, int& ierr) {
  ierr = 1;
  if (iface <= 0 || iface > m.nface) return;
  std::vector<int> list(kWalkSurfBallCapOld), ring(kWalkSurfBallCapOld);
  int n = 0, status = 0;
  ballnvoi_(m.bface, m.fsufa, fstamp, counter, iface, kWalkSurfBallRingsOld, kWalkSurfBallCapOld, n,
            Vec1<int>(list.data()), Vec1<int>(ring.data()), status);
  for (int j = 2; j <= n; ++j) {
    const int g = list[std::size_t(j - 1)];
    if (g > m.nface) {
      kprint("  ## ERROR: INVALID FACE NUMBER ", g);
      vardoa_internalexit_();
    }
    int f = 0;
    am_search_(iquiet, p, m.bface(4, g), m, stamp, counter, rng, ielem, w, f, ierr);
    if (ierr == 0) return;
  }
  ierr = 1;
}

void am_searchstack_(const WalkMesh& m, Vec1<int> stamp, StampCounter& counter, const double* p, int start,
                     int& ielem, double* w, int& nvisit, int& ierr) {
  nvisit = 0;
  if (start <= 0 || start > m.nelem || m.intmat(1, start) <= 0) {
    ierr = 1;
    return;
  }
  const int st = counter.fresh();
  std::vector<int> stack(kWalkStackCap);
  std::size_t top = 0;
  stack[top++] = start;
  bool dropped = false;
  const long long bound = step_bound(m);
  while (top > 0) {
    const int e = stack[--top];
    // A tetrahedron pushed twice is tested once.
    if (stamp[e] == st) continue;
    ielem = e;
    stamp[e] = st;
    if (++nvisit > bound) break;
    int nneg = 0, neg[4];
    isinbaktet_(p, m.coord, m.intmat.col(e), w, nneg, neg);
    if (nneg == 0) {
      ierr = 0;
      return;
    }
    for (int j = 0; j < nneg; ++j) {
      const int n = m.esuel(neg[j], e);
      if (n < 0) {
        if (-n > m.nface) {
          ierr = 2;
          return;
        }
        continue;
      }
      if (!usable_tet(m, n) || m.intmat(1, n) <= 0 || stamp[n] == st) continue;
      if (top == stack.size()) {
        kprint(" mstack exceeded");
        dropped = true;
        continue;
      }
      stack[top++] = n;
    }
  }
  // Not found: 3 when every tetrahedron reachable was tested, 4 when the full stack dropped some.
  ierr = dropped ? 4 : 3;
}

WalkMesh background_walk(const msh& m) {
  WalkMesh w;
  w.npoin = m.npobk, w.nface = m.nfabk, w.nelem = m.nelbk;
  w.coord = Cols<const double>(m.coobk, 3);
  w.intmat = Cols<const int>(m.intbk, 4);
  w.esuel = Cols<const int>(m.esubk, 4);
  w.bface = Cols<const int>(m.bfabk, 4);
  w.fsufa = Cols<const int>(m.fsubk, 4);
  return w;
}
