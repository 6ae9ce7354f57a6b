#include "kernel/geometry/am_testfun.hpp"
#include "kernel/topo/am_lnum.hpp"

#include <algorithm>
#include <cmath>

#include "kernel/locate/am_locsurf.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/uti_tool.hpp"

namespace {

constexpr double kSingle1e30 = 1.0000000150474662e30;

// Representative of v: follows merged entries, shortening the path as it goes (the result is the
// same as a plain walk; the shortening only keeps long merge chains linear).
int representative(Vec1<int> rep, int v) {
  int r = v;
  while (rep[r] < 0) r = -rep[r];
  const int root = rep[r];
  while (rep[v] < 0) {
    const int nx = -rep[v];
    rep[v] = -root;
    v = nx;
  }
  return root;
}

double dist2(Cols<const double> c, int a, int b) {
  double s = 0;
  for (int k = 1; k <= 3; ++k) {
    const double d = c(k, a) - c(k, b);
    s += d * d;
  }
  return s;
}

// Projection of the apex p onto the edge (a, b) through the localisation's edge projection: the
// two ends are copied so that any coordinate leading dimension works.
void edge_projection(Cols<const double> c, int a, int b, const double* p, double& dist, int& on,
                     double* foot) {
  const double ends[6] = {c(1, a), c(2, a), c(3, a), c(1, b), c(2, b), c(3, b)};
  static constexpr int kEdge[2] = {1, 2};
  double w[2];
  int iend = 0;
  isinedge2loc_(0, 0, ends, kEdge, p, dist, w, foot, on, iend);
}

// Angles of the triangle (a, b, c) at its three vertices in degrees; 180 each for a zero edge.
void triangle_angles(Cols<const double> c, const int* v, double* ang) {
  double u[3][3];
  for (int i = 0; i < 3; ++i) {
    const int a = v[i], b = v[(i + 1) % 3];
    double n = 0;
    for (int k = 0; k < 3; ++k) {
      u[i][k] = c(k + 1, b) - c(k + 1, a);
      n += u[i][k] * u[i][k];
    }
    if (n <= 0) {
      ang[0] = ang[1] = ang[2] = 180;
      return;
    }
    n = std::sqrt(n);
    for (int k = 0; k < 3; ++k) u[i][k] /= n;
  }
  for (int i = 0; i < 3; ++i) {
    // At vertex i: the edges to i+1 (u[i]) and to i-1 (-u[i-1]).
    const double* f = u[i];
    const double* g = u[(i + 2) % 3];
    double d = -(f[0] * g[0] + f[1] * g[1] + f[2] * g[2]);
    d = d > 1 ? 1 : (d < -1 ? -1 : d);
    ang[i] = std::acos(d) * 57.295780181884766;
  }
}

// The sliver edge table: a hybrid hash table of records (i1 < i2, moved apex) keyed by the sorted
// vertex pair, through its kernel-callable entries; freed when the pass ends.
class SliverEdges {
 public:
  explicit SliverEdges(int nface) {
    int ierr = 0;
    utif_newhybridhashtable_(&table_, nface > 0 ? nface : 1, nface > 0 ? nface : 1, ierr);
    if (ierr != 0 || table_ == nullptr) {
      kprint("  ## ERROR: AM_REMSRFSLIVER1: CANNOT CREATE THE SLIVER EDGE TABLE ");
      vardoa_memoryexit_();
    }
  }
  ~SliverEdges() {
    int ierr = 0;
    utif_freehybridhashtable_(&table_, ierr);
  }
  SliverEdges(const SliverEdges&) = delete;
  SliverEdges& operator=(const SliverEdges&) = delete;

  // The apex recorded on the edge, 0 when the edge is not in the table.
  int find(int a, int b) {
    int rec[3] = {std::min(a, b), std::max(a, b), 0}, found = 0, ierr = 0;
    utif_hybridhashtabfind_(&table_, kType, 3, 2, rec, found, rec, ierr);
    return found ? rec[2] : 0;
  }
  void add(int a, int b, int p) {
    const int rec[3] = {std::min(a, b), std::max(a, b), p};
    int ierr = 0;
    utif_addhybridhashtab_(&table_, kType, 3, 2, rec, ierr);
    if (ierr != 0) {
      kprint("  ## ERROR: AM_REMSRFSLIVER1: CANNOT STORE A SLIVER EDGE ");
      vardoa_memoryexit_();
    }
  }

 private:
  static constexpr int kType = 1;
  HybridHashTable* table_ = nullptr;
};

}  // namespace

void am_remlist_(Vec1<int> rep, int ip, int& ir) { ir = representative(rep, ip); }

void am_remmerge_(Vec1<int> rep, int v, int w) { rep[v] = -w; }

void am_remsrfsliver0_(int npoin, int nface, Cols<const double> coord, Cols<int> bface, Vec1<int> rep,
                       Vec1<int> nref, Cols<int> kref, double tol, int& nmerge, int& nremov,
                       double& lmin2) {
  for (int v = 1; v <= npoin; ++v) {
    rep[v] = v;
    nref[v] = 0;
  }
  nmerge = nremov = 0;
  lmin2 = kSingle1e30;
  for (int f = 1; f <= nface; ++f) {
    if (bface(1, f) <= 0) continue;
    const int r = bface(4, f);
    for (int k = 1; k <= 3; ++k) {
      const int v = bface(k, f);
      bool known = false;
      for (int j = 1; j <= nref[v] && !known; ++j) known = kref(j, v) == r;
      if (!known && nref[v] < 3) kref(++nref[v], v) = r;
    }
  }
  const double t2 = tol * tol;
  auto merge = [&](int a, int b) {
    // The vertex with fewer references goes into the other; on a tie the second into the first.
    if (nref[b] <= nref[a]) rep[b] = -a;
    else rep[a] = -b;
    ++nmerge;
  };
  for (bool again = true; again;) {
    again = false;
    for (int f = 1; f <= nface; ++f) {
      if (bface(1, f) <= 0) continue;
      const int h = representative(rep, bface(1, f)), l = representative(rep, bface(2, f)),
                m = representative(rep, bface(3, f));
      if (h == l || h == m || l == m) {
        bface(1, f) = 0;
        ++nremov;
        continue;
      }
      const double L = dist2(coord, h, l), W = dist2(coord, h, m), H = dist2(coord, l, m);
      const double mn = std::fmin(L, std::fmin(W, H));
      if (mn < lmin2) lmin2 = mn;
      if (t2 >= L) merge(h, l);
      else if (t2 >= W) merge(h, m);
      else if (t2 >= H) merge(l, m);
      else continue;
      again = true;
    }
  }
  for (int f = 1; f <= nface; ++f) {
    if (bface(1, f) <= 0) continue;
    const int h = representative(rep, bface(1, f)), l = representative(rep, bface(2, f)),
              m = representative(rep, bface(3, f));
    if (h == l || h == m || l == m) {
      bface(1, f) = 0;
      ++nremov;
      continue;
    }
    bface(1, f) = h;
    bface(2, f) = l;
    bface(3, f) = m;
  }
}

void am_remsrfsliver1_(int npoin, int& nface, int mface, Cols<double> coord, Cols<int> bface,
                       Vec1<int> mark, double tol, int& ncount1, int& ncount2, int& ierr) {
  ncount1 = ncount2 = 0;
  ierr = 0;
  for (int v = 1; v <= npoin; ++v) mark[v] = 0;
  const Cols<const double> c = coord;
  SliverEdges table(nface);
  auto degenerate = [&](int f) {
    return bface(1, f) == bface(2, f) || bface(1, f) == bface(3, f) || bface(2, f) == bface(3, f);
  };
  // Detection.
  for (int f = 1; f <= nface; ++f) {
    if (bface(1, f) <= 0) continue;
    if (degenerate(f)) {
      bface(1, f) = 0;
      continue;
    }
    const int v[3] = {bface(1, f), bface(2, f), bface(3, f)};
    if (mark[v[0]] || mark[v[1]] || mark[v[2]]) continue;
    double ang[3];
    triangle_angles(c, v, ang);
    for (int k = 0; k < 3; ++k) {
      const int a = v[(k + 1) % 3], b = v[(k + 2) % 3];
      double p[3] = {c(1, v[k]), c(2, v[k]), c(3, v[k])}, foot[3] = {p[0], p[1], p[2]}, dist = 0;
      int on = 0;
      edge_projection(c, a, b, p, dist, on, foot);
      if (!((dist <= tol && on == 1) || ang[k] > 179.0)) continue;
      mark[v[0]] = mark[v[1]] = mark[v[2]] = 1;
      if (table.find(a, b) == 0) {
        for (int i = 1; i <= 3; ++i) coord(i, v[k]) = foot[i - 1];
        table.add(a, b, v[k]);
      }
      break;
    }
  }
  // Splitting sweeps; each sweep covers the triangles the previous one appended.
  static constexpr const auto& kE = kTriEdge;
  int first = 1, last = nface;
  while (first <= last) {
    const int before = nface;
    for (int f = first; f <= last; ++f) {
      if (bface(1, f) <= 0) continue;
      if (degenerate(f)) {
        bface(1, f) = 0;
        continue;
      }
      for (int k = 1; k <= 3; ++k) {
        const int e1 = bface(kE[k - 1][0], f), e2 = bface(kE[k - 1][1], f), o = bface(k, f);
        const int p = table.find(e1, e2);
        if (p == 0) continue;
        const int t1[3] = {p, e2, o}, t2[3] = {e1, p, o};
        const bool ok1 = p != e2 && p != o && e2 != o, ok2 = e1 != p && e1 != o && p != o;
        const int need = (ok1 ? 1 : 0) + (ok2 ? 1 : 0);
        if (nface + need > mface) {
          kprint("  ## ERROR: AM_REMSRFSLIVER1: INCREASE MFACE ", mface);
          ierr = 1;
          break;
        }
        const int ref = bface(4, f);
        for (int s = 0; s < 2; ++s) {
          if (!(s == 0 ? ok1 : ok2)) continue;
          const int* t = s == 0 ? t1 : t2;
          ++nface;
          bface(1, nface) = t[0];
          bface(2, nface) = t[1];
          bface(3, nface) = t[2];
          bface(4, nface) = ref;
        }
        bface(1, f) = 0;
        break;
      }
    }
    first = before + 1;
    last = nface;
  }
}

void foo_(int& ithread, int& ibeg, int& iend) {
  kprint(" launching thread ", ithread, " function foo from  ", ibeg, iend);
}

void bar_(void (*routine)(int&, int&, int&, int&, int&, int&, int&), int& a1, int& a2, int& a3,
          int& a4) {
  int one = 1, one2 = 1, ten = 10;
  routine(a1, a2, a3, a4, one, one2, ten);
}
