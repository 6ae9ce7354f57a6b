/*
 * Measures how far mesh points lie from flagged triangles by seeding a few points near the walls
 * and letting a heap hand triangles on from near points to far ones. distface_ is the kernel that
 * walk and impdistsrf0_ call for one point and one triangle. impdistface_ and impdistfabo_ seed
 * differently but share mesh_adjacency and edge_front, which runs a surface walk for each
 * neighbour it tries; impdistsrf0_ has its own loop through the elements around a point. The
 * arrays dist and closest are both the result and the working state, so they are reset first, then
 * seeded, then improved. Stamp arrays are never cleared here, so they must stay paired with the
 * counter passed in.
 */
#include "metric/am_walldist.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "kernel/locate/am_locsurf.hpp"
#include "kernel/topo/am_elsup.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "metric/am_frontheap.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/uti_vec3.hpp"

namespace {

// The output c must not overlap a or b, because c[0] is written before a[0] and b[0] are read for
// the other components.
void cross(const double* a, const double* b, double* c) {
  c[0] = a[1] * b[2] - a[2] * b[1];
  c[1] = a[2] * b[0] - a[0] * b[2];
  c[2] = a[0] * b[1] - a[1] * b[0];
}

// The surface a front measures against.
struct WallSurface {
  int npoin = 0;
  Cols<const double> coord{nullptr, 3};
  Cols<const int> faces{nullptr, 4};
  Cols<const int> fsufa{nullptr, 4};
  Cols<const double> nrm{nullptr, 3};
  // The walk tests this for neighbours only; its start triangle is measured whatever the flag
  // says.
  Vec1<const int> flag{nullptr};
};

// The walk from `start`: best/bestf improved while triangles get strictly closer; the stack grows.
void walk(const WallSurface& s, StampCounter& counter, Vec1<int> fmark, std::vector<int>& stack, int start,
          const double* p, double& best, int& bestf, double* bw, double* bq, int& neval) {
  // With a fresh value, fmark[g] == st can only mean that g was reached in this walk, so the marks
  // need no clearing between walks.
  const int st = counter.fresh();
  fmark[start] = st;
  stack.clear();
  stack.push_back(start);
  while (!stack.empty()) {
    const int f = stack.back();
    stack.pop_back();
    double d = 0.0, w[3], q[3];
    int inside = 0, icase = 0;
    distface_(3, s.npoin, s.coord, s.faces.col(f), s.nrm.col(f), p, d, w, q, inside, icase);
    ++neval;
    // Only a strict gain opens the neighbours, so a tie or a worse triangle is a dead end. With a
    // bound of 5, a start at 4 is taken and its neighbours are pushed; of two neighbours at 4 and
    // 3, the first is dropped and the walk goes on from the second. If the start itself does not
    // beat the bound, best and bestf stay as they came in.
    if (!(d < best)) continue;
    best = d;
    bestf = f;
    // Both outputs are optional: edge_front passes null because it keeps only the distance and the
    // triangle.
    if (bw)
      for (int k = 0; k < 3; ++k) bw[k] = w[k];
    if (bq)
      for (int k = 0; k < 3; ++k) bq[k] = q[k];
    for (int k = 1; k <= 3; ++k) {
      const int g = s.fsufa(k, f);
      if (g <= 0 || fmark[g] == st || s.flag[g] <= 0) continue;
      // Stamping at the push rather than at the pop keeps a triangle shared by several accepted
      // neighbours from being stacked twice.
      fmark[g] = st;
      stack.push_back(g);
    }
  }
}

// Vertex adjacency of the mesh from its whole edge list (tetrahedra and triangles); the caller's
// list is used when large enough, else a list of the bound 6 nelem + 3 nface.
struct Adjacency {
  // The neighbours of vertex v are list[r - 1] for r from start[v - 1] to start[v] - 1: the stored
  // positions count from 1 while the vectors count from 0. With start = {1, 3, ...}, vertex 1 owns
  // list[0] and list[1].
  std::vector<int> start, list;
};
// Tries the caller's buffer first and falls back to a private one if it is absent or the edge
// builder reports an error. The result owns its storage, so neither buffer is needed after the
// return.
Adjacency mesh_adjacency(int npoin, int nelem, int nface, Cols<const int> intmat, Cols<const int> bface,
                         int medge, int* ledge) {
  const std::size_t nv = std::size_t(std::max(npoin, 0)) + 1;
  std::vector<int> head(nv + 1), count(nv + 1), own;
  int nedge = 0, ierr = 0;
  if (ledge && medge > 0)
    getedge3_el_(npoin, nface, nelem, medge, nedge, bface, intmat, Cols<int>(ledge, 2), Vec1<int>(head.data()),
                 Vec1<int>(count.data()), ierr);
  if (!ledge || medge <= 0 || ierr != 0) {
    // Six edges per tetrahedron and three per triangle, as if none were shared. The sum is taken
    // in 64 bits and checked before it is narrowed to int: 200 million tetrahedra give
    // 1,200,000,001, above the limit of 1,073,741,823, and the run ends. The added 1 keeps the
    // list non-empty for a mesh without elements.
    const long long bound = 6LL * std::max(nelem, 0) + 3LL * std::max(nface, 0) + 1;
    if (bound > INT32_MAX / 2) {
      kprint("  ## ERROR: IMPDISTFACE: TOO MANY EDGES ", bound);
      vardoa_internalexit_();
    }
    // Two integers per edge: one tetrahedron with its four triangles gives a bound of 6 + 12 + 1 =
    // 19 edges, so 38 integers.
    own.assign(std::size_t(2 * bound), 0);
    ledge = own.data();
    medge = int(bound);
    ierr = 0;
    getedge3_el_(npoin, nface, nelem, medge, nedge, bface, intmat, Cols<int>(ledge, 2), Vec1<int>(head.data()),
                 Vec1<int>(count.data()), ierr);
    if (ierr != 0) {
      kprint("  ## ERROR: GETEDGE3_EL: INCREASE MEDGE ", medge);
      vardoa_internalexit_();
    }
  }
  Adjacency a;
  a.start.assign(nv + 1, 0);
  // Each edge is listed in the rings of both its ends, hence twice the edge count.
  a.list.assign(2 * std::size_t(std::max(nedge, 0)) + 1, 0);
  std::vector<int> work(nv + 1);
  int ntot = 0;
  ierr = 0;
  am_psupoin_(npoin + 1, npoin, nedge, int(a.list.size()), ntot, Cols<const int>(ledge, 2), Vec1<int>(a.start.data()),
              Vec1<int>(a.list.data()), Vec1<int>(work.data()), ierr);
  if (ierr != 0) {
    kprint("  ## ERROR: IMPDISTFACE: CANNOT BUILD THE EDGE RINGS ");
    vardoa_internalexit_();
  }
  return a;
}

// The front over the mesh edges from the seeded vertices (closest != 0).
void edge_front(int npoin, Cols<const double> coord, const Adjacency& adj, const WallSurface& s,
                StampCounter& counter, Vec1<int> fmark, Vec1<double> dist, Vec1<int> closest, const char* who,
                int& status) {
  FrontHeap heap(npoin);
  for (int v = 1; v <= npoin; ++v)
    if (closest[v] != 0) heap.push(v, dist[v]);
  if (heap.empty()) {
    kline(std::string("   ## ERROR: ") + who + ": NO POINT FOUND ON BACKGROUD MESH ! ");
    status = 1;
    return;
  }
  std::vector<int> stack;
  stack.reserve(64);
  int neval = 0;
  while (!heap.empty()) {
    const int ip = heap.pop();
    const int g = closest[ip];
    if (g <= 0) continue;
    for (int r = adj.start[std::size_t(ip - 1)]; r < adj.start[std::size_t(ip)]; ++r) {
      const int jp = adj.list[std::size_t(r - 1)];
      // The walk is skipped when the neighbour is already at least as close as ip, or already
      // holds the same triangle g, from which a new walk would start.
      if (dist[ip] >= dist[jp] || closest[jp] == g) continue;
      // The walk starts from the neighbour's present distance, so it can only lower it; a vertex
      // not yet reached brings 1e12, which any nearer triangle beats. The triangle returned may
      // differ from g, since the walk moves over the surface.
      double best = dist[jp];
      int bestf = closest[jp];
      walk(s, counter, fmark, stack, g, coord.col(jp), best, bestf, nullptr, nullptr, neval);
      if (best < dist[jp]) {
        dist[jp] = best;
        closest[jp] = bestf;
        // Pushing again lets the improved vertex pass its triangle on in turn; this happens only
        // after a strict decrease.
        heap.push(jp, best);
      }
    }
  }
}

}  // namespace

void distface_(int, int npoin, Cols<const double> coord, const int* tri, const double* nrm, const double* p,
               double& dist, double* w, double* q, int& inside, int& icase) {
  const double* p1 = coord.col(tri[0]);
  const double* p2 = coord.col(tri[1]);
  const double* p3 = coord.col(tri[2]);
  const double e[3] = {p[0] - p1[0], p[1] - p1[1], p[2] - p1[2]};
  const double h = dot3(e, nrm);
  dist = std::fabs(h);
  // Removing the signed height along the unit normal gives the foot in the triangle's plane. For
  // the triangle (0,0,0), (1,0,0), (0,1,0) with normal (0,0,1) and p = (0.2, 0.3, 2), h is 2 and q
  // is (0.2, 0.3, 0).
  for (int k = 0; k < 3; ++k) q[k] = p[k] - h * nrm[k];
  inside = 0;
  double a[3], b[3], c[3];
  for (int k = 0; k < 3; ++k) a[k] = p2[k] - q[k], b[k] = p3[k] - q[k];
  cross(a, b, c);
  // w[k] is twice the signed area of the triangle with vertex k + 1 replaced by the foot, so it
  // turns negative when the foot lies beyond the opposite edge. The example above gives 0.5, 0.2
  // and 0.3, which add up to twice the triangle's area.
  w[0] = dot3(c, nrm);
  for (int k = 0; k < 3; ++k) a[k] = q[k] - p1[k], b[k] = p3[k] - p1[k];
  cross(a, b, c);
  w[1] = dot3(c, nrm);
  for (int k = 0; k < 3; ++k) a[k] = p2[k] - p1[k], b[k] = q[k] - p1[k];
  cross(a, b, c);
  w[2] = dot3(c, nrm);
  int nneg = 0, kneg = 0, kpos = 0;
  for (int k = 0; k < 3; ++k) {
    if (w[k] < 0.0) {
      ++nneg;
      kneg = k + 1;
    } else {
      // Zero counts as not negative, which puts a foot on the border inside. kneg and kpos are
      // each used only where a single vertex can have set them: one negative area for kneg, two
      // for kpos.
      kpos = k + 1;
    }
  }
  if (nneg == 0) {
    inside = 1;
    icase = 0;
    return;
  }
  // The foot is beyond the edge opposite vertex kneg alone, so the plane distance no longer holds
  // and the edge routine receives dist, w and q to settle them.
  if (nneg == 1) {
    int ans = 0;
    isinfedge2loc_(3, npoin, coord.col(1), kneg, tri, p, dist, w, q, ans, icase);
    inside = ans;
    return;
  }
  // The answer is the distance to the one vertex whose area is not negative. In the unit triangle
  // above, p = (2, -0.5, 0) gives areas -0.5, 2 and -0.5, so vertex 2 is taken, with distance
  // sqrt(1.25), w = (0, 1, 0) and case 2; inside stays 0.
  if (nneg == 2) {
    const double* v = coord.col(tri[kpos - 1]);
    const double d[3] = {p[0] - v[0], p[1] - v[1], p[2] - v[2]};
    dist = std::sqrt(dot3(d, d));
    for (int k = 0; k < 3; ++k) q[k] = v[k], w[k] = k == kpos - 1 ? 1.0 : 0.0;
    icase = kpos;
    return;
  }
  // The three areas sum to twice the triangle's area, signed against nrm, so they cannot all be
  // negative when nrm follows the vertex order.
  kprint("  ## ERROR : INTERNAL NNEG = ", nneg);
  kprint(" dist ", dist);
  kprint(" icase ", icase);
  const int one[4] = {1, 2, 3, 0};
  const int ref[1] = {1};
  // The triangle renumbered over its own three vertices, and the query point.
  const double xyz[9] = {p1[0], p1[1], p1[2], p2[0], p2[1], p2[2], p3[0], p3[1], p3[2]};
  gmfwrtmshbak_("germ.meshb", 3, 3, 1, Cols<const double>(xyz, 3), Cols<const int>(one, 4), Vec1<const int>(ref), p, 0,
                Vec1<const int>(nullptr));
  vardoa_internalexit_();
}

// dist must be set on entry, because it is the bound to beat; found, w and q keep the caller's
// values if nothing beats it.
void distsurfwt_(int, int, int npoin, int, Cols<const double> coord, Cols<const int> bface, Cols<const int> fsufa,
                 Cols<const double> nrm, Vec1<const int> flag, StampCounter& counter, Vec1<int> fmark, int germ,
                 const double* p, double& dist, double* w, double* q, int& found, int& neval, int& ierr) {
  neval = 0;
  ierr = 1;
  if (germ <= 0) return;
  ierr = 0;
  // The initialisers go by position, and several neighbouring fields have the same type, so a
  // swapped pair would still compile.
  WallSurface s{npoin, coord, bface, fsufa, nrm, flag};
  std::vector<int> stack;
  walk(s, counter, fmark, stack, germ, p, dist, found, w, q, neval);
}

void impdistface_(int, int, int npoin, int nelem, int nface, Cols<const double> coord, Cols<const int> intmat, int,
                  Cols<const int> bface, Cols<const int> fsufa, Vec1<const int>, Cols<const double> nrmfa,
                  Vec1<const int> fflag, StampCounter& counter, Vec1<int> pmark, Vec1<int> fmark, double,
                  Vec1<double> dist, Vec1<int> closest, int medge, int* ledge, Vec1<int>, Vec1<int>, int& status) {
  status = 0;
  for (int v = 1; v <= npoin; ++v) {
    dist[v] = kFarDistance;
    closest[v] = 0;
  }
  if (npoin < 1) {
    kline("   ## ERROR: IMPDISTFACE: NO POINT FOUND ON BACKGROUD MESH ! ");
    status = 1;
    return;
  }
  const Adjacency adj = mesh_adjacency(npoin, nelem, nface, intmat, bface, medge, ledge);
  const int st = counter.fresh();
  for (int f = 1; f <= nface; ++f) {
    if (fflag[f] <= 0) continue;
    for (int k = 1; k <= 3; ++k) {
      const int v = bface(k, f);
      // One stamp covers the whole seeding pass, so a vertex shared by several flagged triangles
      // keeps the first and is not written again.
      if (v < 1 || v > npoin || pmark[v] == st) continue;
      pmark[v] = st;
      dist[v] = 0.0;
      closest[v] = f;
    }
  }
  WallSurface s{npoin, coord, bface, fsufa, nrmfa, fflag};
  edge_front(npoin, coord, adj, s, counter, fmark, dist, closest, "IMPDISTFACE", status);
}

void distsurf_(const LocSurface& s, StampCounter& counter, Vec1<int> fstamp, int& germ, const double* p,
               double& dist, double* w, double* q, int& found, int& ierr) {
  ierr = 1;
  if (germ <= 0) return;
  int ifclo = 0, jerr = 0;
  double d = 0.0, bw[3] = {0, 0, 0}, bq[3] = {0, 0, 0};
  am_surloc_(s, counter, fstamp, p, s.faces(1, germ), 0, germ, ifclo, bw, bq, d, 0, jerr);
  // The germ moves before the error test, so a caller that reuses its variable may start elsewhere
  // next time even after a failure. The remaining outputs are copied from locals only on success.
  if (ifclo > 0) germ = ifclo;
  ierr = jerr != 0 || ifclo <= 0 ? 1 : 0;
  if (ierr != 0) return;
  // The distance from the point to the nearest point found (the walk's own figure is measured in
  // the triangle's plane).
  (void)d;
  const double e[3] = {p[0] - bq[0], p[1] - bq[1], p[2] - bq[2]};
  dist = std::sqrt(dot3(e, e));
  found = ifclo;
  for (int k = 0; k < 3; ++k) w[k] = bw[k], q[k] = bq[k];
}

void impdistfabo_(int, int, int npoin, int nelem, int nface, Cols<const double> coord, Cols<const int> intmat, int,
                  Cols<const int> bface, int, int, int nbpoin, int nfabo, Cols<const double> bcoord,
                  Vec1<const int> bstart, Cols<const int> bfaces, Cols<const int> bfsufa, Cols<const double> bnrm,
                  Vec1<const int> bflag, StampCounter& counter, Vec1<int> fmark, double, Vec1<double> dist,
                  Vec1<int> closest, int medge, int* ledge, Vec1<int>, Vec1<int>, int& status) {
  status = 0;
  for (int v = 1; v <= npoin; ++v) {
    dist[v] = kFarDistance;
    closest[v] = 0;
  }
  if (npoin < 1) {
    kline("   ## ERROR: IMPDISTFABO: NO POINT FOUND ON BACKGROUD MESH ! ");
    status = 1;
    return;
  }
  const Adjacency adj = mesh_adjacency(npoin, nelem, nface, intmat, bface, medge, ledge);
  // ls only views this array, so it must live as long as ls is used.
  std::vector<int> refs(std::size_t(std::max(nfabo, 0)) + 1, 0);
  LocSurface ls;
  ls.npoin = nbpoin;
  ls.nface = nfabo;
  ls.coord = bcoord;
  ls.faces = bfaces;
  ls.lfasu = Vec1<const int>(refs.data());
  ls.fsufa = bfsufa;
  ls.rface = bnrm;
  counter.fresh();
  for (int K = 1; K <= nfabo; ++K) {
    if (bflag[K] <= 0) continue;
    for (int k = 1; k <= 3; ++k) {
      // Links the two numberings: a body vertex leads to a mesh tetrahedron, whose corners M are
      // mesh vertices and become seeds.
      const int t = bstart[bfaces(k, K)];
      if (t <= 0 || t > nelem) continue;
      for (int j = 1; j <= 4; ++j) {
        const int M = intmat(j, t);
        if (M < 1 || M > npoin) continue;
        if (closest[M] == K) break;
        // The germ is set to K again for each corner because distsurf_ moves it.
        int germ = K, found = 0, ierr = 0;
        double d = 0.0, w[3], q[3];
        distsurf_(ls, counter, fmark, germ, coord.col(M), d, w, q, found, ierr);
        if (ierr == 0 && d < dist[M]) {
          dist[M] = d;
          closest[M] = found;
        }
      }
    }
  }
  // Built on the body's own points and faces, while edge_front travels over the mesh: distances
  // are carried along mesh edges but measured on the body.
  WallSurface s{nbpoin, bcoord, bfaces, bfsufa, bnrm, bflag};
  edge_front(npoin, coord, adj, s, counter, fmark, dist, closest, "IMPDISTFABO", status);
}

void impdistsrf0_(int, int, int npoin, int nelem, int, int mesup, Cols<const double> coord, Cols<const int> intmat,
                  int, int, int nface, Cols<const double> coorf, Vec1<const int> base, Cols<const int> bface, int,
                  Cols<const double> nrmfa, StampCounter& counter, Vec1<int> pmark, Vec1<int> fmark,
                  Vec1<const int> fflag, Vec1<double> dist, Cols<double> loc, Vec1<int> closest, Vec1<int> esup1,
                  Vec1<int> esup2, int& status) {
  status = 0;
  for (int v = 1; v <= npoin; ++v) {
    dist[v] = kFarDistance;
    closest[v] = 0;
    for (int k = 1; k <= 3; ++k) loc(k, v) = 0.0;
  }
  // Seeds: the points of the tetrahedra holding the flagged triangles' vertices, measured exactly.
  const int st = counter.fresh();
  for (int f = 1; f <= nface; ++f) {
    if (fflag[f] != 1) continue;
    for (int k = 1; k <= 3; ++k) {
      const int v = bface(k, f);
      if (v < 1 || pmark[v] == st) continue;
      pmark[v] = st;
      const int t = base[v];
      if (t <= 0 || t > nelem) continue;
      for (int j = 1; j <= 4; ++j) {
        const int w = intmat(j, t);
        if (w < 1 || w > npoin) continue;
        fmark[f] = counter.fresh();
        double d = 0.0, bw[3], q[3];
        int inside = 0, icase = 0;
        // The seed is measured against f alone, with no walk to neighbouring triangles; the test
        // that follows keeps the nearest if several triangles reach the same point.
        distface_(3, npoin, coorf, bface.col(f), nrmfa.col(f), coord.col(w), d, bw, q, inside, icase);
        if (d < dist[w]) {
          dist[w] = d;
          closest[w] = f;
          for (int c = 1; c <= 3; ++c) loc(c, w) = bw[c - 1];
        }
      }
    }
  }
  FrontHeap heap(npoin);
  int nhefa = 0;
  for (int v = 1; v <= npoin; ++v)
    if (closest[v] != 0) heap.push(v, dist[v]), ++nhefa;
  kprint(" nhefa ", nhefa, " npobk ", npoin);
  if (heap.empty()) {
    // Nothing to measure from: every distance stays far, and the caller is told.
    kprint(" no point found ! on backgroud mesh ! ");
    kprint(" please report ");
    status = 1;
    return;
  }
  int nesup = 0;
  // Built only once seeds exist, so esup1 and esup2 are left as they were when the routine returns
  // status 1.
  fielsup_(4, nelem, 0, npoin + 1, mesup, intmat.col(1), esup1.data(), esup2.data(), nesup);
  while (!heap.empty()) {
    const int p = heap.pop();
    const int g = closest[p];
    if (g <= 0) continue;
    // The elements around p sit just after offset esup2[p]: offsets of 4 and 7 for p and p + 1
    // mean entries 5, 6 and 7 of esup1.
    for (int r = esup2[p] + 1; r <= esup2[p + 1]; ++r) {
      const int t = esup1[r];
      for (int j = 1; j <= 4; ++j) {
        const int M = intmat(j, t);
        // The strict comparison also excludes p itself, which is a corner of each of these
        // elements.
        if (M < 1 || M > npoin || !(dist[M] > dist[p])) continue;
        fmark[g] = counter.fresh();
        double d = 0.0, bw[3], q[3];
        int inside = 0, icase = 0;
        distface_(3, npoin, coorf, bface.col(g), nrmfa.col(g), coord.col(M), d, bw, q, inside, icase);
        if (d < dist[M]) {
          dist[M] = d;
          closest[M] = g;
          for (int c = 1; c <= 3; ++c) loc(c, M) = bw[c - 1];
          heap.push(M, d);
        }
      }
    }
  }
  counter.fresh();
  // An empty element range marks a point that no tetrahedron uses. The front cannot reach it, so
  // its 1e12 is replaced by 0 while its closest triangle stays 0, which tells it apart from a
  // point lying on the wall.
  for (int v = 1; v <= npoin; ++v)
    if (esup2[v + 1] == esup2[v]) dist[v] = 0.0;
}
