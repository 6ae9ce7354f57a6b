/*
 * Finds the critical points of a per-vertex field on a surface triangulation, extracts its level
 * lines as loose edges, and orders, measures and resamples such lines. For extraction,
 * start_isolines loads the existing points into the filter and sets the germs, crossings cuts one
 * triangle, and iso_edge turns two cuts into an edge, with iso_point merging coincident cuts. A
 * new level point enters mesh and filter in one step, since the neighbouring triangle has to find
 * it there. The links of the edges start as zero and must be filled before reeb_getline_ can walk
 * them.
 */
#include "kernel/generate/zub_reeb.hpp"

#include <algorithm>
#include <cmath>

#include "kernel/cavity/am_loc.hpp"
#include "kernel/geometry/am_subline.hpp"
#include "kernel/locate/am_filpoi.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "meshio/am_inout.hpp"
#include "support/am_bbox.hpp"
#include "support/kprint.hpp"

namespace {

constexpr int kBallCap = 1024;

void report_critical(const char* kind, int v, double value) {
  kprintf("  Critical %s point found %10d iso-value %12.8f\n", kind, v, value);
}

}  // namespace

void get_bordernodes_(int nface, Cols<const int> bface, Cols<const int> fsufa, Vec1<int> flag) {
  for (int f = 1; f <= nface; ++f) {
    if (bface(1, f) <= 0) continue;
    for (int k = 1; k <= 3; ++k)
      if (fsufa(k, f) == 0) flag[bface(kTriEdge[k - 1][0], f)] = 1, flag[bface(kTriEdge[k - 1][1], f)] = 1;
  }
}

// Classifies a vertex by comparing its value with the ring of vertices around it: all lower is a
// maximum, all higher a minimum, and four changes of side around the ring a saddle. Vertices are
// visited in rising number, which matters for the degenerate saddles below.
void zub_xtremapoints_(int /*ldface*/, int npoin, int nface, Cols<const int> bface, Cols<const int> fsufa,
                       StampCounter& counter, Vec1<int> faceof, Vec1<int> pmark, Vec1<int> lface,
                       Vec1<const double> field, double isomin, double isomax, int mcrit, int& ncrit,
                       Vec1<int> lcrit, Vec1<int> kcrit) {
  kprint(" iso-values min-max ", isomin, isomax);
  ncrit = 0;
  std::vector<int> border(std::size_t(std::max(npoin, 0)), 0);
  std::vector<char> degenerate(std::size_t(std::max(npoin, 0)), 0);
  std::vector<int> fsup(kBallCap), ipos(kBallCap);
  // The view counts from 1, so bord[p] is border[p - 1]; degenerate has no view and is indexed
  // with j - 1 directly.
  const Vec1<int> bord(border.data());
  for (int p = 1; p <= npoin; ++p) faceof[p] = 0;
  for (int f = 1; f <= nface; ++f)
    if (bface(1, f) > 0)
      for (int k = 1; k <= 3; ++k) faceof[bface(k, f)] = f;
  get_bordernodes_(nface, bface, fsufa, bord);
  int nmax = 0, nmin = 0, nsad = 0;
  bool full = false;
  auto append = [&](int j, int kind) {
    if (ncrit < mcrit) {
      // The three totals nmax, nmin and nsad are raised by the callers of append, so they keep
      // counting after the list is full while ncrit stops at mcrit.
      ++ncrit, lcrit[ncrit] = j, kcrit[ncrit] = kind;
    } else if (!full) {
      full = true;
      kprint(" ## WARNING: ZUB_XTREMAPOINTS: THE LIST OF CRITICAL POINTS IS FULL ", mcrit);
    }
  };
  for (int j = 1; j <= npoin; ++j) {
    if (faceof[j] == 0 || field[j] > isomax || field[j] < isomin) continue;
    int nfsup = 0, ierr = 0;
    ballfri_nm_(bface, fsufa, j, faceof[j], kBallCap, nfsup, Vec1<int>(fsup.data()), Vec1<int>(ipos.data()), ierr);
    const double v = field[j];
    // Two stamps are reserved per vertex: s marks ring vertices in pmark, s + 1 marks triangles in
    // lface. Neighbouring triangles share ring vertices, and without the mark those would be
    // counted twice in nv.
    const int s = counter.take(2);
    int nv = 0, nup = 0, ndown = 0;
    for (int i = 0; i < nfsup; ++i)
      for (int k = 1; k <= 3; ++k) {
        const int q = bface(k, fsup[std::size_t(i)]);
        if (q == j || pmark[q] == s) continue;
        pmark[q] = s, ++nv;
        if (field[q] > v) ++nup;
        if (field[q] < v) ++ndown;
      }
    // The tests are strict, because an equal neighbour counts in nv but in neither nup nor ndown.
    // With value 5 and neighbours 3, 4 and 5, nv is 3 and ndown 2, so there is no maximum. A
    // maximum may sit on an open edge, a minimum may not.
    if (ndown == nv && nup == 0) append(j, kCritMax), report_critical("max   ", j, v), ++nmax;
    if (nup == nv && ndown == 0 && bord[j] == 0) append(j, kCritMin), report_critical("min   ", j, v), ++nmin;
    int ncross = 0, r = 0;
    for (int i = 0; i < nfsup; ++i) {
      const int f = fsup[std::size_t(i)];
      if (lface[f] == s + 1) continue;
      lface[f] = s + 1;
      const int e = ipos[std::size_t(i)];
      // e is the place of j in triangle f, and edge e lies opposite it, so a and b are the two
      // ring vertices of f.
      const int a = bface(kTriEdge[e - 1][0], f), b = bface(kTriEdge[e - 1][1], f);
      const double fa = field[a], fb = field[b];
      if ((fa < v && v < fb) || (fb < v && v < fa)) ++ncross;
      // A ring vertex exactly on the level is counted through the first end a alone. With
      // triangles oriented alike, it is the first end of one ring edge and the second of another,
      // so it counts once. For v = 0, the ring 1, 0, -1, 0 gives two crossings, a regular vertex,
      // and the ring 1, -1, 1, -1 gives four, a saddle.
      if (fa == v) {
        ++ncross;
        if (degenerate[std::size_t(a - 1)]) r = a;
      }
    }
    // Three crossings with a level neighbour that had three itself make one saddle out of the
    // pair. The earlier vertex was merely marked degenerate, so the later one carries the saddle
    // and it is not listed twice.
    if (ncross == 4 || (ncross == 3 && r != 0)) {
      append(j, kCritSaddle), report_critical("saddle", j, v), ++nsad;
    } else if (ncross > 4) {
      kprint(" ## WARNING:  ZUB_XTREMAPOINTS:  N-ISOLINE = ", ncross, " POINT ", j);
    } else if (ncross == 3) {
      degenerate[std::size_t(j - 1)] = 1;
      kprint(" ## WARNING:  ZUB_XTREMAPOINTS:  N-ISOLINE = ", ncross, " POINT ", j);
    }
  }
  // The added 1 stands in for the open border, whose minima are not listed. A disk with a single
  // maximum inside gives 1 + 0 - 0 + 1 = 2. A different sum is reported and changes nothing in the
  // lists.
  const int sum = nmax + nmin - nsad + 1;
  if (sum != 2) kprint(" ## WARNING: ZUB_XTREMAPOINTS The Morse equality is KO : Sum =", sum);
  kprint(" Number of critical point found = ", ncrit);
  kprint(" nb Max =", nmax, " nb Min =", nmin, " nb saddle =", nsad);
}

// ---- level-line extraction ----------------------------------------------------------------------

void IsoFilter::reset(const double box[6], int mocta_) {
  // One octant at least is needed for the root. The row lengths 11 and 6 below must agree with
  // those passed to the filter calls elsewhere.
  mocta = std::max(mocta_, 1);
  locta.reset(std::size_t(mocta) * 11);
  bocta.reset(std::size_t(mocta) * 6);
  int ierr = 0;
  emptypoifilter_(3, 11, 6, mocta, nocta, locta.data(), bocta.data(), box, ierr);
}

namespace {

// The crossing points of one triangle: a vertex on the level (vert > 0) or a point on an edge.
struct Crossing {
  // Counts the crossings found, even past the three that can be stored, so a reader of vert or xyz
  // has to check n first.
  int n = 0;
  int vert[3] = {};
  double xyz[3][3] = {};
  bool onlevel[3] = {};  // local vertex k lies on the level
  bool crossed[3] = {};  // local edge k is crossed strictly
  bool flat = false;
};

void crossings(const IsoMesh& m, int f, double c, Crossing& x) {
  const Cols<const int> bface(m.bface, m.ldface);
  const Cols<const double> coord(m.coord, 3);
  x = Crossing{};
  const int v[3] = {bface(1, f), bface(2, f), bface(3, f)};
  const double fv[3] = {m.field[v[0] - 1], m.field[v[1] - 1], m.field[v[2] - 1]};
  // Flatness is judged relative to the largest absolute value in the triangle, with a floor that
  // keeps the scale above zero. Values 100, 100.00005 and 100 differ by 5e-5, under the bound of
  // about 1e-4, so the triangle counts as flat and gets no crossing.
  const double s = std::max({std::fabs(fv[0]), std::fabs(fv[1]), std::fabs(fv[2]), 1e-15});
  if (std::fabs(fv[0] - fv[1]) <= 1e-6 * s && std::fabs(fv[0] - fv[2]) <= 1e-6 * s) {
    x.flat = true;
    return;
  }
  // The tolerance follows the level but has a floor: c = 2 gives 2e-6, and c = 0 gives 1e-12.
  const double tol = std::max(c, 1e-6) * 1e-6;
  for (int k = 0; k < 3; ++k)
    if (std::fabs(fv[k] - c) <= tol) {
      x.onlevel[k] = true;
      if (x.n < 3) {
        x.vert[x.n] = v[k];
        for (int d = 0; d < 3; ++d) x.xyz[x.n][d] = coord(d + 1, v[k]);
      }
      ++x.n;
    }
  for (int k = 0; k < 3; ++k) {
    const int p = v[kTriEdge[k][0] - 1], q = v[kTriEdge[k][1] - 1];
    const double fp = m.field[p - 1], fq = m.field[q - 1];
    // Strict comparisons leave out an edge with an end exactly on the level, which the vertex loop
    // has already recorded. They also keep fp - fq away from zero in the division below.
    if (!((fp < c && c < fq) || (fq < c && c < fp))) continue;
    x.crossed[k] = true;
    if (x.n < 3) {
      // w is the weight of p. With fp = 1, fq = 3 and c = 1.5 it is (1.5 - 3) / (1 - 3) = 0.75, so
      // the point lies a quarter of the way from p to q.
      const double w = (c - fq) / (fp - fq);
      // Zero tells iso_edge that this crossing is no mesh vertex and needs a point from iso_point.
      x.vert[x.n] = 0;
      for (int d = 0; d < 3; ++d) x.xyz[x.n][d] = w * coord(d + 1, p) + (1.0 - w) * coord(d + 1, q);
    }
    ++x.n;
  }
}

// The point of the crossing: an accepted point within eps (or strictly closer when `strict`), else a
// new surface point of the level c. 0 when the point lists are full.
int iso_point(IsoMesh& m, IsoFilter& filter, const double* xyz, int f, double c, double eps, bool strict) {
  int iclose = 0, ierr = 0;
  double dist2 = 1e30;
  keepcloser_(3, 11, 6, 0, 0, 0, m.coord, xyz, filter.locta.data(), filter.bocta.data(), iclose, dist2, ierr);
  if (iclose > 0) {
    const double d = std::sqrt(dist2);
    // The two triangles of an edge may compute its crossing from opposite ends and differ by
    // rounding; eps absorbs that and keeps the line connected. With eps 0 the strict form reuses
    // nothing, while the other still merges points at distance zero.
    if (strict ? d < eps : d <= eps) return iclose;
  }
  // Both capacities are tested before either counter moves, so a refusal leaves mesh and filter
  // unchanged.
  if (m.npoin + 1 > m.mpoin) {
    kprint("  ## ERROR: ZUB_GETISOMSH: INCREASE MPOIN ", m.mpoin);
    return 0;
  }
  if (m.nboun + 1 > m.mboun) {
    kprint("  ## ERROR: ZUB_GETISOMSH: INCREASE MBOUN ", m.mboun);
    return 0;
  }
  const Cols<const int> bface(m.bface, m.ldface);
  const int ip = ++m.npoin, ib = ++m.nboun;
  const int v1 = bface(1, f);
  for (int d = 0; d < 3; ++d) m.coord[std::size_t(ip - 1) * 3 + std::size_t(d)] = xyz[d];
  m.field[ip - 1] = c;
  m.lpoib[ip - 1] = ib;
  const int ib1 = m.lpoib[v1 - 1];
  int* bi = m.bconi + std::size_t(ib - 1) * 6;
  bi[0] = ip, bi[1] = 0, bi[2] = 0, bi[3] = 2, bi[4] = m.lfasu[f - 1];
  // The sixth entry is inherited from the boundary record of the triangle's first vertex, or set
  // to 0 when that vertex has no record.
  bi[5] = ib1 > 0 ? m.bconi[std::size_t(ib1 - 1) * 6 + 5] : 0;
  double* br = m.bconr + std::size_t(ib - 1) * 5;
  br[0] = br[1] = br[2] = br[3] = 0.0, br[4] = 1.0;
  m.pmark[ip - 1] = 0;
  // No triangle has the new point as a vertex, so it gets no germ, and getisomsh_ref would refuse
  // to start from it.
  m.base[ip - 1] = 0;
  m.lpoin[ip - 1] = v1;
  // Insertion comes after the coordinates are written, because the filter is handed the coordinate
  // array and the point number.
  inspoifilter_(3, 11, 6, filter.mocta, filter.nocta, m.npoin, ip, m.coord, filter.locta.data(), filter.bocta.data(),
                ierr);
  return ip;
}

void iso_edge(IsoMesh& m, IsoFilter& filter, const Crossing& x, int f, double c, double eps, bool strict,
              IsoEdges& iso, int ref) {
  if (x.n > 2) kprint(" # warning todo ! here !!!!! ", x.n);
  // A triangle that touches the level at one vertex has one crossing and gives no edge.
  if (x.n != 2) return;
  int p[2];
  for (int i = 0; i < 2; ++i) {
    // A vertex on the level is its own point (distance 0).
    p[i] = x.vert[i] > 0 ? x.vert[i] : iso_point(m, filter, x.xyz[i], f, c, eps, strict);
    // A full list drops this edge, but a point already made for its first end stays in the mesh.
    if (p[i] == 0) return;
  }
  ++iso.nedge;
  iso.edges.insert(iso.edges.end(), {p[0], p[1], 0, 0});
  iso.eref.push_back(ref);
}

double largest_extent(const double box[6]) {
  return std::max({box[1] - box[0], box[3] - box[2], box[5] - box[4]});
}

}  // namespace

void zub_setgerms_(IsoMesh& m) {
  const Cols<const int> bface(m.bface, m.ldface);
  for (int p = 1; p <= m.npoin; ++p) m.base[p - 1] = 0;
  for (int f = 1; f <= m.nface; ++f)
    if (bface(1, f) > 0)
      for (int k = 1; k <= 3; ++k) m.base[bface(k, f) - 1] = f;
}

void zub_inifilter_(IsoMesh& m, IsoFilter& filter, double box[6]) {
  getbb_(m.npoin, Cols<const double>(m.coord, 3), box);
  // The octant capacity is taken from mpoin, not npoin, to leave room for the points the
  // extraction adds. Those lie on mesh edges, between existing points, so the box needs no margin
  // for them.
  filter.reset(box, m.mpoin + 8);
  int ierr = 0;
  for (int p = 1; p <= m.npoin; ++p)
    inspoifilter_(3, 11, 6, filter.mocta, filter.nocta, m.npoin, p, m.coord, filter.locta.data(), filter.bocta.data(),
                  ierr);
}

// Follows the level outward from the triangles around v, crossing by crossing, so it finds the
// part connected to v. Other components at the same value are left out, unlike in the full scan of
// getisomshfull_ref.
static void getisomsh_ref(IsoMesh& m, int v, double eps, IsoEdges& iso, IsoFilter& filter, std::vector<int>& stack,
                          int ref) {
  if (v < 1) return;
  const double c = m.field[v - 1];
  if (m.base[v - 1] < 1) {
    kprint("  ## ZUB_GETISOMSH ", v, " IS NOT CONNECTED ");
    return;
  }
  const Cols<const int> bface(m.bface, m.ldface), fsufa(m.fsufa, m.ldface);
  const Vec1<int> lface(m.lface);
  std::vector<int> fsup(512), ipos(512);
  int nfsup = 0, ierr = 0;
  ballfr_(bface, fsufa, lface, *m.counter, v, m.base[v - 1], 512, nfsup, Vec1<int>(fsup.data()),
          Vec1<int>(ipos.data()), ierr);
  if (nfsup < 1) return;
  // ballfr_ works with the same lface and counter, so the fill takes a stamp of its own; marks
  // left by the ball search cannot then pass for visited triangles.
  const int s = m.counter->fresh();
  stack.clear();
  for (int i = 0; i < std::min(nfsup, 512); ++i) lface[fsup[std::size_t(i)]] = s, stack.push_back(fsup[std::size_t(i)]);
  Crossing x;
  auto push = [&](int g) {
    // Marking on entry to the stack, not on removal, keeps a triangle from being stacked twice and
    // lets the fill end. The test g > 0 stops it at open edges.
    if (g > 0 && lface[g] != s) lface[g] = s, stack.push_back(g);
  };
  while (!stack.empty()) {
    const int f = stack.back();
    stack.pop_back();
    crossings(m, f, c, x);
    // A flat triangle gives no edge and passes the fill to none of its neighbours.
    if (x.flat) continue;
    for (int k = 0; k < 3; ++k) {
      // Edge k lies opposite vertex k, so the two edges meeting at a level vertex are the others.
      // With vertex 1 on the level, the fill goes on across edges 2 and 3.
      if (x.onlevel[k])
        for (int e = 0; e < 3; ++e)
          if (e != k) push(fsufa(e + 1, f));
      if (x.crossed[k]) push(fsufa(k + 1, f));
    }
    iso_edge(m, filter, x, f, c, eps, false, iso, ref);
  }
}

void zub_getisomsh_(IsoMesh& m, int v, double eps, IsoEdges& iso, IsoFilter& filter, std::vector<int>& stack) {
  getisomsh_ref(m, v, eps, iso, filter, stack, 0);
}

// Tests the live triangles one after another, so it needs neither germs nor stamps and finds all
// components of the level. The caller's eps has to be positive for neighbouring triangles to share
// their points, because the reuse test is strict here.
static void getisomshfull_ref(IsoMesh& m, double c, double eps, IsoEdges& iso, IsoFilter& filter, int ref) {
  const Cols<const int> bface(m.bface, m.ldface);
  Crossing x;
  const int nface = m.nface;
  for (int f = 1; f <= nface; ++f) {
    if (bface(1, f) <= 0) continue;
    crossings(m, f, c, x);
    if (!x.flat) iso_edge(m, filter, x, f, c, eps, true, iso, ref);
  }
}

void zub_getisomshfull_(IsoMesh& m, double c, double eps, IsoEdges& iso, IsoFilter& filter) {
  getisomshfull_ref(m, c, eps, iso, filter, 0);
}

namespace {

// The start of a run of iso-lines: the first new point, no edge yet, the filter and its box, the germs.
void start_isolines(IsoMesh& m, int& nstart, IsoEdges& iso, IsoFilter& filter, double box[6]) {
  // New points are numbered from nstart + 1, so the caller can tell them from the mesh points that
  // were there before.
  nstart = m.npoin;
  iso.clear();
  // The existing vertices go into the filter too, so a crossing that falls within eps of a mesh
  // vertex reuses that vertex.
  zub_inifilter_(m, filter, box);
  zub_setgerms_(m);
}

// The end of a run of iso-lines: its edges written to "iso.meshb".
void write_isolines(IsoMesh& m, int ndimn, const IsoEdges& iso) {
  kline("  outputing maximal iso-values edges");
  gmfwrtedg_("iso.meshb", ndimn, m.npoin, iso.nedge, Cols<const double>(m.coord, 3),
             Cols<const int>(iso.edges.data(), 4), Vec1<const int>(iso.eref.data()));
}

}  // namespace

void zub_reebisomsh_(IsoMesh& m, int ndimn, int& nstart, IsoEdges& iso, int ncrit, Vec1<const int> lcrit,
                     Vec1<const int> kcrit) {
  IsoFilter filter;
  double box[6];
  start_isolines(m, nstart, iso, filter, box);
  // The merging distance scales with the mesh: a largest extent of 100 gives 1e-9.
  const double eps = 1e-11 * largest_extent(box);
  std::vector<int> stack;
  for (int i = 1; i <= ncrit; ++i) {
    const int k = kcrit[i];
    // Around an extremum the level shrinks to the vertex itself and has no line to follow. Skipped
    // entries still use up their number, so a reference i leads straight back to lcrit[i].
    if (k == kCritMax || k == kCritMin || k == kCritOutside) continue;
    getisomsh_ref(m, lcrit[i], eps, iso, filter, stack, i);
  }
  kprint(" **** DEBUG MERGED SOME EDGES ");
  write_isolines(m, ndimn, iso);
}

void zub_listisomsh_(IsoMesh& m, int ndimn, int& nstart, IsoEdges& iso, int nval, Vec1<const double> vals,
                     double eps) {
  IsoFilter filter;
  double box[6];
  start_isolines(m, nstart, iso, filter, box);
  for (int i = 1; i <= nval; ++i) getisomshfull_ref(m, vals[i], eps, iso, filter, i);
  write_isolines(m, ndimn, iso);
}

// ---- iso-line polylines --------------------------------------------------------------------------

void reeb_getline_(Cols<const int> edges, int mark, Vec1<int> emark, int start, int mlist, int& m, Vec1<int> nodes,
                   Vec1<int> ledg, int& closed) {
  m = 0, closed = 0;
  if (start < 1) return;
  // A junction (negative link) ends the line there as a free end does.
  auto link = [&](int k, int d) { return std::max(edges(k, d), 0); };
  int n = 1;
  // The first node is the end the walk leaves behind: end 1 when nothing is linked there, else end
  // 2. An open line is followed in one direction, so start has to be one of its end edges for the
  // whole line to be listed.
  if (mlist >= 1) nodes[1] = link(3, start) <= 0 ? edges(1, start) : edges(2, start), ledg[1] = start;
  int d = start, prev = 0;
  for (;;) {
    emark[d] = mark;
    // An edge may be stored in either direction, so the way out is the link that does not lead
    // back to prev. For edge 1 = (10, 11, links 0, 2) and edge 2 = (12, 11, links 0, 1), the walk
    // enters edge 2 by its second end, leaves by its first, and lists 10, 11, 12.
    const bool ahead = prev == link(3, d);
    const int next = ahead ? link(4, d) : link(3, d);
    const int node = ahead ? edges(2, d) : edges(1, d);
    if ((ahead ? edges(4, d) : edges(3, d)) < 0) kprint(" ## WARNING: REEB_GETLINE: JUNCTION AT NODE ", node, " EDGE ", d);
    // On a closed line the first node is not repeated at the end: a loop of three edges gives m =
    // 3.
    if (next == start) {
      closed = 1, m = n;
      return;
    }
    ++n;
    // Storing stops at mlist while n goes on, so a caller sees a short buffer by m > mlist.
    if (n <= mlist) nodes[n] = node, ledg[n] = d;
    if (next == 0) {
      m = n;
      return;
    }
    prev = d, d = next;
  }
}

void reeb_lenline_(int nedge, Cols<const double> coord, Cols<const int> edges, double& len) {
  len = 0.0;
  for (int e = 1; e <= nedge; ++e) {
    const int a = edges(1, e), b = edges(2, e);
    // Merging within eps can give both ends of an edge the same point; such an edge adds no
    // length.
    if (a == b) continue;
    const double d[3] = {coord(1, b) - coord(1, a), coord(2, b) - coord(2, a), coord(3, b) - coord(3, a)};
    len += std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  }
}

namespace {

double dist3(const double* a, const double* b) {
  const double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// A line point at xyz carrying line number iline; 0 (with the message and ierr 1) on full lists.
int line_point(IsoMesh& m, const double* xyz, int iline, int& ierr) {
  if (m.npoin + 1 > m.mpoin) {
    kprint("  ## ERROR: AM_SUBLINE: INCREASE MPOIN ", m.mpoin);
    ierr = 1;
    return 0;
  }
  if (m.nboun + 1 > m.mboun) {
    kprint("  ## ERROR: AM_SUBLINE: INCREASE MBOUN ", m.mboun);
    ierr = 1;
    return 0;
  }
  const int ip = ++m.npoin, ib = ++m.nboun;
  for (int d = 0; d < 3; ++d) m.coord[std::size_t(ip - 1) * 3 + std::size_t(d)] = xyz[d];
  m.lpoib[ip - 1] = ib;
  int* bi = m.bconi + std::size_t(ib - 1) * 6;
  // The fourth entry is 1 for a line point, where iso_point writes 2 for a surface point, and the
  // fifth holds the line number instead of a surface reference. The point is not entered in any
  // filter, so a later search there will not find it.
  bi[0] = ip, bi[1] = 0, bi[2] = 0, bi[3] = 1, bi[4] = iline, bi[5] = 0;
  double* br = m.bconr + std::size_t(ib - 1) * 5;
  for (int k = 0; k < 5; ++k) br[k] = 0.0;
  return ip;
}

const double* xyz_of(const IsoMesh& m, int p) { return m.coord + std::size_t(p - 1) * 3; }

}  // namespace

// Sums the arc length at the nodes into s, then places samples at multiples of the step. A length
// of 10 with nsub = 4 gives a step of 2, samples at 2, 4, 6 and 8, and six nodes with the ends.
// The list out is complete only when ierr is 0.
void reeb_sublineunif_(IsoMesh& m, int nsub, int nnode, Vec1<const int> nodes, Vec1<double> s, int iline, int& nout,
                       Vec1<int> out, int& ierr) {
  ierr = 0;
  s[1] = 0.0;
  for (int k = 2; k <= nnode; ++k) s[k] = s[k - 1] + dist3(xyz_of(m, nodes[k - 1]), xyz_of(m, nodes[k]));
  const double len = s[nnode], step = len / double(nsub + 1);
  nout = nsub + 2;
  out[1] = nodes[1], out[nsub + 2] = nodes[nnode];
  double t = 0.0;
  int k = 2;
  for (int j = 1; j <= nsub; ++j) {
    t += step;
    while (k < nnode && s[k] < t) ++k;
    // The tolerance is relative to the arc length at the node, so it widens along the line: at s =
    // 10 it is 1e-4.
    if (std::fabs(t - s[k]) <= 1e-5 * s[k]) {
      out[j + 1] = nodes[k];
      continue;
    }
    // A sample that rounding put just past a node is that node too.
    if (k > 2 && std::fabs(t - s[k - 1]) <= 1e-5 * s[k - 1]) {
      out[j + 1] = nodes[k - 1];
      continue;
    }
    // w is the share of the segment already passed: for nodes at 4 and 8 and a sample at 6 it is
    // 0.5.
    const double w = (t - s[k - 1]) / (s[k] - s[k - 1]);
    const double* a = xyz_of(m, nodes[k - 1]);
    const double* b = xyz_of(m, nodes[k]);
    const double x[3] = {a[0] + w * (b[0] - a[0]), a[1] + w * (b[1] - a[1]), a[2] + w * (b[2] - a[2])};
    const int ip = line_point(m, x, iline, ierr);
    if (ip == 0) return;
    out[j + 1] = ip;
  }
}

void reorder_iso_(Cols<const double> coord, const int* prev, int* cur, int* work) {
  const int np = prev[0], mq = cur[0];
  if (np < 2 || mq < 2) return;
  const int p1 = prev[1];
  double a[3], b[3], t[3], d[3], c[3], nrm;
  // a is the direction leaving the first node and b the one arriving there. The last entry repeats
  // the first, so the node before it is prev[np - 1].
  for (int i = 1; i <= 3; ++i) a[i - 1] = coord(i, prev[2]) - coord(i, p1), b[i - 1] = coord(i, p1) - coord(i, prev[np - 1]);
  normvec3_(a, a, nrm);
  normvec3_(b, b, nrm);
  for (int i = 0; i < 3; ++i) t[i] = 0.5 * (a[i] + b[i]);
  // d is the mean direction turned a quarter in the xy plane, with z dropped; the sign test below
  // settles which side of the line it points to.
  d[0] = -t[1], d[1] = t[0], d[2] = 0.0;
  crosprod3_(d, b, c);
  kprint(" norfa ", c[2]);
  if (c[2] <= 0.0) d[0] = -d[0], d[1] = -d[1];
  normvec3_(d, d, nrm);
  // v is one minus the cosine between d and the direction to a node, so starting at 1 admits just
  // the nodes ahead of p1. The best is the one closest in angle, not in distance: at 60 degrees
  // from d, v is 0.5.
  double best = 1.0;
  int kbest = 1;  // no node ahead: the line keeps its own start
  for (int k = 1; k <= mq - 1; ++k) {
    double e[3];
    for (int i = 1; i <= 3; ++i) e[i - 1] = coord(i, cur[k]) - coord(i, p1);
    normvec3_(e, e, nrm);
    const double v = 1.0 - (e[0] * d[0] + e[1] * d[1] + e[2] * d[2]);
    if (v < best) best = v, kbest = k;
  }
  // The old closing node is kept and the old first entry dropped, which leaves the count as it
  // was. With kbest = 3, the line A B C D A becomes C D A B C.
  int n = 0;
  for (int k = kbest; k <= mq; ++k) work[++n] = cur[k];
  for (int k = 2; k <= kbest; ++k) work[++n] = cur[k];
  for (int k = 1; k <= mq; ++k) cur[k] = work[k];
}

void reeb_subline_(IsoMesh& m, int& nnewp, int nnode, Vec1<const int> nodes, int closed, double lenlin, int iline,
                   int mline, int& nout, Vec1<int> out, Vec1<int> pos, int& ierr) {
  ierr = 0;
  nout = 0;
  // Zero asks for a count from the length, aiming at pieces of about unit length: lenlin 5.4 gives
  // 4 new points and five pieces of 1.08. The count goes back to the caller through nnewp.
  if (nnewp == 0) nnewp = std::max(int(std::lround(lenlin)) - 1, 0);
  if (closed == 1 && nnewp < 3) {
    kline("  ## WARNING: ADDING POINTS TO CLOSED SURFACE ");
    kprint("  EDGE LENGTH ", lenlin);
    KLine l;
    l.text("  LINE ");
    for (int k = 1; k <= nnode; ++k) l.integer(nodes[k]);
    l.flush_line();
    nnewp = 4;
  }
  auto refuse = [&](const char* what, long long need) {
    kline(what);
    kprint("  NEEDED ", need, " LEN ", lenlin);
    ierr = 1;
  };
  // Room for all planned points is checked before the first is made, so these refusals leave the
  // mesh unchanged.
  if (nnewp > mline) return refuse("  ## ERROR: AM_SUBLINE: INCREASE MLINE ", nnewp);
  if (m.npoin + nnewp > m.mpoin) return refuse("  ## ERROR: AM_SUBLINE: INCREASE MPOIN ", (long long)m.npoin + nnewp);
  if (m.nboun + nnewp > m.mboun) return refuse("  ## ERROR: AM_SUBLINE: INCREASE MBOUN ", (long long)m.nboun + nnewp);
  kprint(" integer lenlin = ", lenlin);
  kprint(" *** nnewp ", nnewp);
  if (mline < 2) return refuse("  ## ERROR: AM_SUBLINE: INCREASE MLINE ", 2);
  nout = 1, out[1] = nodes[1], pos[1] = 1;
  if (nnewp == 0) {
    nout = 2, out[2] = nodes[nnode], pos[2] = nnode - 1;
    return;
  }
  // The walk below measures plain distances between nodes, so the pieces match the line only if
  // lenlin is the length of the same polyline.
  const double dx = lenlin / double(nnewp + 1);
  kprint("dx0 ", dx);
  if (dx <= 1e-16) kprint("  ### GROS PB HERE ", dx, " lenlin ", lenlin, "  nnewp ", nnewp);
  double xc[3] = {xyz_of(m, nodes[1])[0], xyz_of(m, nodes[1])[1], xyz_of(m, nodes[1])[2]};
  int ic = nodes[1], first = 1, next = 2;
  // r is the distance still to go from xc to the next sample; it starts again at dx after each
  // sample.
  double r = dx;
  while (next <= nnode) {
    const double* xn = xyz_of(m, nodes[next]);
    const double len = dist3(xc, xn);
    // A node coinciding with the current position is passed over, which avoids a segment without
    // length.
    if (len * len <= 1e-18) {
      ++next;
      continue;
    }
    if (len <= 1e-15) kline(" ### ERROR HERE ! ");
    // A node within 0.1 percent of the wanted distance is taken as the sample itself, so no new
    // point lands right beside it.
    if (std::fabs(len - r) <= 0.001 * r) {
      if (nout + 1 > mline) {
        kprint("  ## ERROR: AM_SUBLINE: INCREASE MLINP ", mline);
        kline("  RE-COMPILATION NEEDED (1)");
        ierr = 1;
        return;
      }
      ++nout, out[nout] = nodes[next], pos[nout] = next;
      for (int i = 0; i < 3; ++i) xc[i] = xn[i];
      ic = nodes[next], first = next, r = dx, ++next;
    } else if (len > r) {
      double t = 0.0;
      am_finddx_(len, len, r, t);
      if (std::fabs(t) <= 1e-16) kprint("  ## ERROR: INVALID PARAMETER ", t, " LEN ", len, " dx ", r, " lm1, lm2 ", len, len);
      if (nout + 1 > mline) {
        kprint("  ## ERROR: AM_SUBLINE: INCREASE MLINP ", mline);
        kprint("  RE-COMPILATION NEEDED (3)", nout);
        kprint(" nnewp ", nnewp, " dx ", r);
        kprint(" t  ", t, " lm1 ", len, " lm2 ", len);
        kprint(" is ", ic);
        kprint(" is ", nodes[next]);
        ierr = 1;
        return;
      }
      const double x[3] = {xc[0] + t * (xn[0] - xc[0]), xc[1] + t * (xn[1] - xc[1]), xc[2] + t * (xn[2] - xc[2])};
      const int ip = line_point(m, x, iline, ierr);
      if (ip == 0) return;
      // pos holds the last line node passed, while a reused node gets its own index. next stays as
      // it is, so the rest of this segment is measured again from the new point.
      ++nout, out[nout] = ip, pos[nout] = first;
      for (int i = 0; i < 3; ++i) xc[i] = x[i];
      ic = ip, r = dx;
    } else {
      // The segment ends before the sample is due, so its length is taken off and the rest carries
      // over. With dx = 1 and a segment of 0.4, the sample falls 0.6 into the next one.
      r -= len;
      for (int i = 0; i < 3; ++i) xc[i] = xn[i];
      ic = nodes[next], first = next, ++next;
    }
  }
  // Rounding can leave the final sample beside the last node. The entry is overwritten, not
  // appended, so the line ends on its own last node and nout stays the same.
  if (out[nout] != nodes[nnode]) out[nout] = nodes[nnode];
}
