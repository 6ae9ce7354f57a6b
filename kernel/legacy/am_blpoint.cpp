/*
 * Locates points by walking through tetrahedra, collects surface edges, and chooses or computes
 * the positions of the next layer's points. blpoint_ examines the edges around each unlinked front
 * point and links, moves, removes or requests an insertion according to the best aligned
 * neighbour, while blsetcoop2_ offsets listed points along their normals and uses the walk to
 * measure and correct the distance reached. The walks start from germs, so the selection and
 * position routines rebuild these with setbase_ or setbasefr_ before using them. Visits are
 * recorded by stamps from one shared counter instead of cleared arrays, and most broken
 * preconditions end the run.
 */
#include "kernel/legacy/am_blpoint.hpp"

#include <array>
#include <cmath>
#include <vector>

#include "kernel/locate/am_locsurf.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_topo.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_bl.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

namespace {

bool live_tet(const WalkMesh& m, int e) {
  // The number is checked first because it indexes intmat; the vertices are checked next because
  // the walk reads their coordinates.
  if (e < 1 || e > m.nelem) return false;
  for (int k = 1; k <= 4; ++k) {
    const int v = m.intmat(k, e);
    if (v < 1 || v > m.npoin) return false;
  }
  return true;
}

void write_path(const LayerWalk& w, const double* p, int ip, int n, const int* list) {
  if (!gmfwrtpath_("path", 3, w.mesh.npoin, 0, w.mesh.coord, p, w.mesh.intmat, ip, n, Vec1<const int>(list)))
    gmf_debug_unwritten("path.meshb");
}

// The path of a walk: the first `cap` tetrahedra in `list`, every one counted in n.
struct WalkPath {
  // The storage belongs to the caller and is filled from 0. n can pass cap, so a reader must clip
  // it: with cap 10, a walk of 25 tetrahedra stores 10 and leaves n at 25.
  int* list;
  int cap;
  int n = 0;
};

// The walk of am_locate_ and am_locate2_. Returns false when it ended before walking (refusal or p
// at ip), so that the caller neither writes nor reports a path.
bool locate_walk(const LayerWalk& w, const double* p, int ip, int& ielem, double* bary, WalkPath& path, int& ierr) {
  const WalkMesh& m = w.mesh;
  // Failure is assumed until the checks have passed, so each early return below reports 1 without
  // setting it again.
  ierr = 1;
  if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) return false;
  if (ip < 1 || ip > m.npoin) return false;
  if (w.lpoin[ip] != ip) {
    kprint("  ## ERROR: AM_LOCATE: WRONG INITIAL POINT ");
    kprint("  IP ", ip, " LPOIN ", w.lpoin[ip]);
    return false;
  }
  const int germ = w.base[ip];
  if (!live_tet(m, germ)) return false;
  ierr = 0;
  const double dx = p[0] - m.coord(1, ip), dy = p[1] - m.coord(2, ip), dz = p[2] - m.coord(3, ip);
  // This case ends with ierr 0 and the germ in ielem, yet bary is not written. A caller that uses
  // the weights has to recognise it by itself, as blsetcoop2_ does.
  if (dx * dx + dy * dy + dz * dz <= 0.0) {
    kprint("  ## WARNING: AM_LOCATE: POINT AND TARGET ");
    kprint("  ARE IDENTICAL ");
    ielem = germ;
    return false;
  }
  // A fresh value per walk makes the stamps of earlier walks count as unvisited.
  const int st = w.counter->fresh();
  int cur = germ;
  path.n = 0;
  for (;;) {
    if (path.n < path.cap) path.list[path.n] = cur;
    ++path.n;
    int nneg = 0, neg[4];
    isintet2loc_(m.coord, p, m.intmat, cur, bary, nneg, neg);
    // No weight counted as negative means that p is in cur, and bary then holds its weights there.
    if (nneg == 0) {
      ielem = cur;
      return true;
    }
    // cur must carry the stamp before nexttet_ is called, since that call is handed the stamps
    // along with the faces to choose from.
    w.stamp[cur] = st;
    int serr = 0;
    const int next = nexttet_(cur, nneg, neg, m.esuel, m.nelem, w.stamp, st, *w.rng, serr);
    if (serr != 0) {
      kprint("  ## ERROR: UNKNOWN CONFIGURATION, PLEASE REPORT ");
      kprint("  ielem  ", next);
      kprint("  iold   ", cur);
      kprint("  % path.meshb CREATED ");
      write_path(w, p, ip, path.n < path.cap ? path.n : path.cap, path.list);
      vardoa_internalexit_();
    }
    // The boundary, a revisit, a broken neighbour, or a walk longer than the mesh (a cycle of the
    // random face choices): the last tetrahedron reached, not found.
    if (next <= 0 || !live_tet(m, next) || path.n > m.nelem) {
      // True is returned although the point was not found, so that the path is still reported.
      // bary belongs to cur, the tetrahedron given back, which lets a caller see across which face
      // the target lies.
      ielem = cur;
      ierr = 1;
      return true;
    }
    cur = next;
  }
}

}  // namespace

void am_locate_(const LayerWalk& w, const double* p, int ip, int& ielem, double* bary, int& ierr) {
  // The path is recorded for the dump of kLocateTracePoint; for other points it is discarded.
  std::array<int, kLocatePathCap> list{};
  WalkPath path{list.data(), kLocatePathCap};
  if (!locate_walk(w, p, ip, ielem, bary, path, ierr)) return;
  if (ip == kLocateTracePoint) {
    kprint(" %% path.meshb CREATED ");
    write_path(w, p, ip, path.n < path.cap ? path.n : path.cap, list.data());
    bystep_();
  }
}

void am_locate2_(const LayerWalk& w, const double* p, int ip, int& ielem, double* bary, int mpath, int& npath,
                 Vec1<int> path, int& ierr) {
  // A negative capacity is treated as 0: nothing is stored and the tetrahedra are just counted.
  WalkPath wp{path.data(), mpath < 0 ? 0 : mpath};
  // npath keeps its old value when no walk took place, and may exceed mpath when one did.
  if (locate_walk(w, p, ip, ielem, bary, wp, ierr)) npath = wp.n;
}

// ---------------------------------------------------------------------------------------------
// Surface edges at boundary points

namespace {

// The two other local vertices of each triangle vertex.
constexpr int kIl2ed[3][2] = {{2, 3}, {1, 3}, {1, 2}};

void edges_of_marker(const BlSurfEdges& s, int wanted, const char* overflow, int ip, int germ, int mfsup,
                     int& nfsup, Vec1<int> fsup, Vec1<int> ipos, int& nedge, int mbedg, int& nedge2, Vec1<int> far,
                     Vec1<int> tri, int& ierr) {
  nedge = 0;
  nedge2 = 0;
  ballfr_(s.bface, s.fsufa, s.fstamp, *s.counter, ip, germ, mfsup, nfsup, fsup, ipos, ierr);
  if (ierr == 1) {
    kprint("  ## ERROR: EDGEFRBL: BALLFR FAILS ");
    // -1 tells a failed surface walk from a point that has no edge of the wanted kind, which gives
    // 0.
    nedge = -1;
    return;
  }
  // Taken after ballfr_, and used on vertices: two triangles that share an edge at ip both offer
  // its far vertex, and the stamp lets it in once.
  const int st = s.counter->fresh();
  for (int i = 1; i <= nfsup; ++i) {
    const int f = fsup[i];
    // Both sides are reduced to a yes or no, so a marker other than 1, be it 0 or 2, counts as not
    // wall.
    if ((s.srfmark[s.lfasu[f]] == 1) != (wanted == 1)) continue;
    const int k = ipos[i];
    for (int j = 0; j < 2; ++j) {
      const int v = s.bface(kIl2ed[k - 1][j], f);
      if (s.vstamp[v] == st) continue;
      // The test stops one short of the capacity: with mbedg 10, nine edges fit and the tenth ends
      // the run.
      if (nedge + 1 >= mbedg) {
        kprint(overflow, mbedg);
        kprint("  RE-COMPILATION NEEDED");
        vardoa_internalexit_();
      }
      s.vstamp[v] = st;
      ++nedge;
      ++nedge2;
      far[nedge] = v;
      // Of the triangles that share the edge, the first one met in the surface ball is recorded.
      tri[nedge] = f;
    }
  }
}

}  // namespace

void edgefrbl_(const BlSurfEdges& s, int ip, int germ, int mfsup, int& nfsup, Vec1<int> fsup, Vec1<int> ipos,
               int& nedge, int mbedg, int& nedge2, Vec1<int> far, Vec1<int> tri, int& ierr) {
  edges_of_marker(s, 1, "  ## ERROR: EDGEFRBL: INCREASE MBEDG", ip, germ, mfsup, nfsup, fsup, ipos, nedge, mbedg,
                  nedge2, far, tri, ierr);
}

void edgefrnobl_(const BlSurfEdges& s, int ip, int germ, int mfsup, int& nfsup, Vec1<int> fsup, Vec1<int> ipos,
                 int& nedge, int mbedg, int& nedge2, Vec1<int> far, Vec1<int> tri, int& ierr) {
  edges_of_marker(s, 0, "  ## ERROR: EDGEFRNOBL: INCREASE MBEDG", ip, germ, mfsup, nfsup, fsup, ipos, nedge, mbedg,
                  nedge2, far, tri, ierr);
}

void getedgfrbl_(const BlSurfEdges& s, int npoib, Cols<const int> bconi, Vec1<const int> lpoin, Vec1<const int> fbase,
                 int medge, int& nedge, Cols<int> edges, int& ierr) {
  nedge = 0;
  ierr = 0;
  std::vector<int> fsup(kBlEdgeBallCap), ipos(kBlEdgeBallCap), near(kBlEdgeBallCap);
  for (int k = 1; k <= npoib; ++k) {
    const int ip = bconi(1, k);
    // Points that do not link to themselves in lpoin are passed over, as are entries without a
    // vertex.
    if (ip < 1 || lpoin[ip] != ip) continue;
    int nfsup = 0;
    ballfr_(s.bface, s.fsufa, s.fstamp, *s.counter, ip, fbase[ip], kBlEdgeBallCap, nfsup, Vec1<int>(fsup.data()),
            Vec1<int>(ipos.data()), ierr);
    if (ierr == 1) {
      kprint("  ## ERROR: EDGEFRBL: BALLFR FAILS ");
      kprint("  ## ERROR: GETEDGFRBL: EDGFRBL FAILED ");
      kprint("  ## ERROR: GETEDGFRBL: AN ERROR OCCURED IN SUB-PROGRAM: EDGEFR OR BALL3");
      vardoa_internalexit_();
    }
    // The stamp is renewed for each ip, because the same vertex may be the far end of edges from
    // several points.
    const int st = s.counter->fresh();
    int nnear = 0;
    for (int i = 0; i < nfsup; ++i) {
      const int f = fsup[std::size_t(i)];
      if (s.srfmark[s.lfasu[f]] != 1) continue;
      const int kk = ipos[std::size_t(i)];
      for (int j = 0; j < 2; ++j) {
        const int v = s.bface(kIl2ed[kk - 1][j], f);
        if (s.vstamp[v] == st) continue;
        if (nnear + 1 >= kBlEdgeBallCap) {
          kprint("  ## ERROR: EDGEFRBL: INCREASE MBEDG", kBlEdgeBallCap);
          kprint("  RE-COMPILATION NEEDED");
          vardoa_internalexit_();
        }
        s.vstamp[v] = st;
        near[std::size_t(nnear++)] = v;
      }
    }
    for (int i = 0; i < nnear; ++i) {
      const int v = near[std::size_t(i)];
      // A wall edge is met from both of its ends and stored from the smaller one: 3-8 is taken at
      // point 3 and skipped at point 8.
      if (v <= ip) continue;
      if (nedge + 1 > medge) {
        kprint("  ## WARNING: GETEDGFRBL:INCREASE MEDGE ", medge);
        // A count of medge + 1 is the overflow signal; the array then holds medge valid edges, and
        // blsetcoop2_ clips the count to that.
        nedge = medge + 1;
        return;
      }
      ++nedge;
      edges(1, nedge) = ip;
      edges(2, nedge) = v;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Selection of the next layer's points

namespace {

bool corner_or_line(const BlSelect& s, int v) {
  // A vertex without a boundary number lies in the volume and has no type to read.
  const int b = s.lpoib[v];
  if (b <= 0) return false;
  const int t = s.bconi(4, b);
  return t == 0 || t == 1;
}

// opt = P(ip) + h n(ip), then the boundary correction on triangle f (none for f <= 0): the line
// case (ip and v corners or line points) takes `line`, the surface case the projection on the
// plane of f, whose offset goes to dist.
void optimal_position(const BlSelect& s, int ip, int v, int f, double h, const double* line, bool verbose,
                      double& dist, double* opt) {
  const double* p = s.coord.col(ip);
  // The normal is used at its stored length, so h is the true distance when that length is 1.
  for (int q = 0; q < 3; ++q) opt[q] = p[q] + h * s.normal(q + 1, ip);
  if (f <= 0) return;
  if (corner_or_line(s, ip) && corner_or_line(s, v)) {
    if (verbose) {
      kprint(" #### blsetpopt => Line correction ");
      if (line != nullptr) kprint(" #### edg     ", line[0], line[1], line[2]);
      kprint(" #### coord   ", p[0], p[1], p[2]);
      kprint(" #### sizelay ", h);
    }
    // Without a line direction the position falls back to the base point itself.
    for (int q = 0; q < 3; ++q) opt[q] = line != nullptr ? p[q] + h * line[q] : p[q];
    return;
  }
  if (verbose) kprint(" #### blsetpopt => surface correction ");
  double m[3];
  int flag = 0;
  getnrm_(3, 0, 0, s.coord.data(), s.bface.col(f), m, 1e-12, flag);
  // t is the offset along the triangle normal m, and removing it brings the position back into the
  // plane. With h = 0.1, n = (0.6, 0, 0.8) and m = (0, 0, 1), the offset (0.06, 0, 0.08) gives t =
  // 0.08 and becomes (0.06, 0, 0), so the point ends nearer to ip than h.
  const double t = (opt[0] - p[0]) * m[0] + (opt[1] - p[1]) * m[1] + (opt[2] - p[2]) * m[2];
  dist = t;
  for (int q = 0; q < 3; ++q) opt[q] -= t * m[q];
}

void take_candidate(BlCandidate& best, BlCandidate& second, int edge, int v, double defect, double dist, int attr) {
  // The old best must be saved before it is overwritten.
  second = best;
  best = BlCandidate{edge, v, defect, dist, attr};
}

void setopt(const BlSelect& s, Vec1<const int> fbase, Vec1<const int> attr, int ip, int edge, int v, double& dist,
            double defect, const double* dir, bool verbose, BlCandidate& best, BlCandidate& second, double* opt,
            int ilay) {
  take_candidate(best, second, edge, v, defect, dist, attr[v]);
  // The triangle comes from the germ of the far vertex v, not from ip; a volume vertex gives 0 and
  // so no correction.
  const int f = s.lpoib[v] > 0 ? fbase[v] : 0;
  optimal_position(s, ip, v, f, s.layerh[ilay], dir, verbose, dist, opt);
}

double dist3(const double* a, const double* b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// The walks around one front point: its edges (far vertex and a tetrahedron of each), its ball and,
// for a boundary point, its surface ball; `btri` gives for each edge the boundary triangle it lies
// on (0 for a volume edge).
struct PointEdges {
  // The arrays are sized once and reused for one front point after another, so just the first
  // nesup, nedg and nfsup entries are meaningful.
  std::vector<int> esup, ipos, lnei, lflg, ltet, btri, fsup, fpos;
  int nesup = 0, nedg = 0, nfsup = 0;
  bool wall = true;
  PointEdges()
      : esup(kBlSelectCap), ipos(kBlSelectCap), lnei(kBlSelectCap + 1), lflg(kBlSelectCap + 1),
        ltet(kBlSelectCap + 1), btri(kBlSelectCap + 1), fsup(kBlSelectCap), fpos(kBlSelectCap) {}
};

void walk_point(BlSelect& s, int ip, bool old, PointEdges& e) {
  int nedg2 = 0, nbedg = 0, ierr = 0;
  edge3_(s.intmat, s.esuel, s.pstamp, s.tstamp, *s.counter, ip, s.base[ip], kBlSelectCap, e.nesup,
         Vec1<int>(e.esup.data()), Vec1<int>(e.ipos.data()), nedg2, nbedg, kBlSelectCap, e.nedg,
         Vec1<int>(e.lnei.data()), Vec1<int>(e.lflg.data()), Vec1<int>(e.ltet.data()), ierr);
  if (ierr != 0) {
    kprint("  ## ERROR: BLPOINT: CANNOT COMPUTE SURRONDING EDGES ");
    kprint(" IP ", ip);
    vardoa_internalexit_();
  }
  for (int j = 0; j < e.nedg; ++j) e.btri[std::size_t(j)] = 0;
  // A volume point returns below with wall still true, which makes choose look at its volume
  // edges.
  e.wall = true;
  e.nfsup = 0;
  if (s.lpoib[ip] <= 0) return;
  // A boundary triangle at ip from the faces of its ball that lie on the boundary.
  int germ = 0;
  for (int j = 0; j < e.nesup && germ == 0; ++j) {
    // k is the place of ip in the tetrahedron. The face opposite it does not contain ip, so it is
    // skipped: a surface walk around ip needs a triangle that has ip as a vertex.
    const int t = e.esup[std::size_t(j)], k = e.ipos[std::size_t(j)];
    for (int q = 1; q <= 4 && germ == 0; ++q)
      if (q != k && s.esuel(q, t) < 0) germ = -s.esuel(q, t);
  }
  if (germ == 0 || germ > s.nface) {
    kprint("  ## ERROR: BOUNDARY POINT, IP ", ip);
    if (old) {
      KLine l;
      l.text("  NEIGH. POINTS ");
      for (int j = 0; j < e.nedg && j < 64; ++j) l.integer(e.lnei[std::size_t(j)]);
      l.flush_line();
    }
    kprint("  NO NEIGH. FACES !, CHECK THE MESH");
    vardoa_internalexit_();
  }
  ballfr_(s.bface, s.fsufa, s.fstamp, *s.counter, ip, germ, kBlSelectCap, e.nfsup, Vec1<int>(e.fsup.data()),
          Vec1<int>(e.fpos.data()), ierr);
  if (ierr == 1) {
    kprint("  ## ERROR: BLPOINT : CANNOT COMPUTE FACES SURROUNDING POINT ");
    kprint(" POINT ", ip, " FACE ", germ);
    kprint("  FACE  = ", s.bface(1, germ), s.bface(2, germ), s.bface(3, germ));
    vardoa_internalexit_();
  }
  for (int i = 0; i < e.nfsup; ++i) {
    const int f = e.fsup[std::size_t(i)];
    // A single triangle whose marker is not 1 takes the point out of the wall case, and choose
    // then follows boundary edges.
    if (s.srfmark[s.lfasu[f]] != 1) e.wall = false;
    const int k = e.fpos[std::size_t(i)];
    for (int j = 0; j < 2; ++j) {
      const int v = s.bface(kIl2ed[k - 1][j], f);
      // The first triangle found stays: the second one on the same edge does not replace it.
      for (int q = 0; q < e.nedg; ++q)
        if (e.lnei[std::size_t(q)] == v && e.btri[std::size_t(q)] == 0) e.btri[std::size_t(q)] = f;
    }
  }
}

// Marks the tetrahedra around ip (the ball of the edge walk) and refreshes their germs.
void mark_ball(BlSelect& s, const PointEdges& e, bool clear_int) {
  for (int j = 0; j < e.nesup; ++j) {
    const int t = e.esup[std::size_t(j)];
    s.tetmark[t] = 1;
    // tetint is cleared when an insertion is requested, but left alone when the ball is marked for
    // removal.
    if (clear_int) s.tetint[t] = 0;
  }
  // The vertices of the ball get germs from the ball tetrahedra themselves.
  setbaseesup_(s.npoin, s.intmat, e.nesup, Vec1<const int>(e.esup.data()), s.base);
}

// The best and second-best candidates of a front point and its optimal position; false when there
// is none. `colok` >= 0 also requires colour 0 or colok of the far vertex.
bool choose(const BlSelect& s, int ip, const PointEdges& e, int colok, double h, BlCandidate& best,
            BlCandidate& second, double* opt) {
  const double* p = s.coord.col(ip);
  best = BlCandidate{};
  second = BlCandidate{};
  double amin = 1e30;
  bool have = false, have2 = false;
  for (int j = 0; j < e.nedg; ++j) {
    const int v = e.lnei[std::size_t(j)], f = e.btri[std::size_t(j)];
    if ((f != 0) == e.wall) continue;  // wall points: volume edges; others: boundary edges
    // The first selection passes colok -1, which switches this test off.
    if (colok >= 0 && s.colour[v] != 0 && s.colour[v] != colok) continue;
    const double* x = s.coord.col(v);
    const double len = dist3(x, p);
    // A far vertex at the same place as ip has no direction, and the division below would fail.
    if (len <= 0.0) continue;
    double u[3];
    for (int q = 0; q < 3; ++q) u[q] = (x[q] - p[q]) / len;
    // The defect is |1 - cos| for a unit normal: 0 for an edge along it, 0.5 at 60 degrees, 1 at a
    // right angle and 2 for the opposite direction.
    const double a =
        std::fabs(1.0 - (u[0] * s.normal(1, ip) + u[1] * s.normal(2, ip) + u[2] * s.normal(3, ip)));
    // Defects met in the order 0.3, 0.1, 0.2 make 0.3 the best, then 0.1 with 0.3 as second, then
    // replace that second with 0.2.
    if (a < amin) {
      amin = a;
      // The first candidate displaces just the empty record, so the second place counts as filled
      // from the next improvement on.
      if (have) have2 = true;
      double dist = 0.0;
      take_candidate(best, second, j + 1, v, a, dist, 0);
      // Recomputed at each improvement, so opt belongs to the best candidate when the loop ends.
      // The unit edge direction u serves as the line direction.
      optimal_position(s, ip, v, f, h, u, colok < 0, dist, opt);
      best.dist = dist;
      have = true;
    } else if (!have2 || a < second.defect) {
      second = BlCandidate{j + 1, v, a, 0.0, 0};
      have2 = true;
    }
  }
  return have;
}

void summary(int layer, const BlSelectCounts& c, int nfront) {
  kprintf("  %3dth LAYER %6d  STD-INSERTED %6d  BL-INSERTED%6d  SELECTIONNED %6d MOVED %6d  REMAINING   AMONG %10d\n",
          layer, 0, c.inserted, c.selected, c.moved, c.remaining, nfront);
  kprint(" REMOVED ", c.removed);
}

// "norbl.meshb": every vertex as a layer point of one normal, its own, drawn at unit length.
void write_gradients(const BlSelect& s) {
  if (!stage_dumps(s.iopt)) return;
  std::vector<double> ones(std::size_t(s.npoin) + 1, 1.0);
  std::vector<int> all(std::size_t(s.npoin) * 9 + 9, 0), nfl(std::size_t(s.npoin) + 1, 0);
  for (int v = 1; v <= s.npoin; ++v) {
    int* r = &all[9 * std::size_t(v - 1)];
    r[0] = v, r[2] = 1, r[3] = v;
  }
  if (!gmfwrtblnor_("norbl.meshb", 3, s.npoin, 0, s.coord, 0, s.bface, s.lfasu, s.npoin, Cols<const int>(all.data(), 9),
                    Vec1<const double>(ones.data() + 1), s.normal, Vec1<const int>(nfl.data() + 1)))
    gmf_debug_unwritten("norbl.meshb");
}

}  // namespace

void blsetopt_(const BlSelect& s, Vec1<const int> fbase, Vec1<const int> attr, int ip, int edge, int v, double& dist,
               double defect, const double* dir, BlCandidate& best, BlCandidate& second, double* opt, int ilay) {
  setopt(s, fbase, attr, ip, edge, v, dist, defect, dir, true, best, second, opt, ilay);
}

void blsetoptold_(const BlSelect& s, Vec1<const int> fbase, Vec1<const int> attr, int ip, int edge, int v,
                  double& dist, double defect, BlCandidate& best, BlCandidate& second, double* opt, int ilay) {
  // The older form gives no line direction, so between corner or line points opt ends at the base
  // point.
  setopt(s, fbase, attr, ip, edge, v, dist, defect, nullptr, false, best, second, opt, ilay);
}

void blpoint_(BlSelect& s, int layer, int ilay, int info1, int info2, int ldfront, int nfront, Vec1<const int> front,
              BlSelectCounts& counts, int& ierr) {
  kprint(" ** entering blpoint ", ilay, info1, info2);
  // The counts are cleared before the error test, so a call entered with an error returns zeros
  // rather than old values.
  counts = BlSelectCounts{};
  if (ierr != 0) return;
  setbase_(s.npoin, s.nelem, s.intmat, s.base);
  const Cols<const int> fr(front.data(), ldfront);
  const double h = s.layerh[ilay];
  PointEdges e;
  for (int i = 1; i <= nfront; ++i) {
    const int ip = fr(1, i);
    const double* p = s.coord.col(ip);
    kprint(ip, " color ", s.colour[ip]);
    // A point that already has a link is logged and counted as selected; its link, height and
    // colour are not touched.
    if (s.link[ip] > 0) {
      const int x = s.link[ip];
      const double* px = s.coord.col(x);
      const double d = dist3(px, p);
      const double al = d > 0.0 ? ((px[0] - p[0]) * s.normal(1, ip) + (px[1] - p[1]) * s.normal(2, ip) +
                                   (px[2] - p[2]) * s.normal(3, ip)) / d
                                : 0.0;
      kprint(" selection-1 ip ", ip, " colpoi(ip) ", s.colour[ip], " conn, to ", x);
      kprint(" selection-1 dispw ", s.height[x]);
      kprint(" selection-1 distance ", ip, x, " = ", d);
      kprint(" selection-1 alignement ", al);
      ++counts.selected;
      continue;
    }
    walk_point(s, ip, false, e);
    BlCandidate best, second;
    double opt[3];
    if (!choose(s, ip, e, -1, h, best, second, opt)) {
      ++counts.remaining;
      continue;
    }
    const int v = best.vert;
    // Stored heights may be negative. The size tests use the absolute value dv, but the equality
    // test compares the signed hv, so a negative height does not pass as already in place.
    const double hv = s.height[v], dv = std::fabs(hv), d = dist3(opt, p), a = best.defect;
    kprint("  TRYVOL ");
    kprint("  POINT  = ", ip);
    kprint("  ISMIN  = ", v);
    kprint("  DISPW(", v, ") = ", hv);
    kprint("  BASE  COORD(", ip, ") = ", p[0], p[1], p[2]);
    kprint("  SELEC COORD(", v, ") = ", s.coord(1, v), s.coord(2, v), s.coord(3, v));
    kprint("  OPTI  COOP ", opt[0], opt[1], opt[2]);
    kprint("  DISTANCE OPT EDGE ", d);
    kprint("  ALIGNEMENT OPT ", a);
    // This happens for instance when the normal is that of the boundary triangle: the projection
    // then takes the whole offset away.
    if (d <= 0.0) {
      kprint(" OPTIMAL POINT AND BASE POINT IDENTICAL ");
      vardoa_internalexit_();
    }
    // For h = 0.01 a height below 0.004 marks the ball for removal; within 0.0001 of h and well
    // aligned, the vertex is linked as it is; from 0.012 an insertion is requested; the rest is
    // moved. The order matters: a vertex at the right height but badly aligned fails the second
    // test and falls through to the move.
    if (dv < 0.4 * h) {
      mark_ball(s, e, false);
      ++counts.removed;
    } else if (std::fabs(hv - h) < 0.01 * h && a < double(1e-6f)) {
      s.link[ip] = v;
      s.colour[v] = 0;
      ++counts.selected;
    } else if (dv >= 1.2 * h) {
      kprint(" trying a BL insert, npass ", layer);
      kprint(" --> edge ", ip, v);
      s.colour[v] = 0;
      mark_ball(s, e, true);
      // No link is set here, so the point also counts as an orphan in the tally after the loop.
      ++counts.inserted;
    } else {
      kprint(" trying to move point", v, " to BL size ", h);
      kprint(" move distance ", dist3(s.coord.col(v), opt));
      kprint(" move alignement ", a);
      s.colour[v] = 0;
      // The link and the new height are recorded here; the coordinates of v are not written.
      s.link[ip] = v;
      s.height[v] = h;
      ++counts.moved;
    }
  }
  summary(layer, counts, nfront);
  int nsel = 0;
  for (int i = 1; i <= nfront; ++i) {
    const int ip = fr(1, i);
    // The tally reads the links themselves, so linked points and orphans add up to nfront
    // whichever branch was taken above.
    if (s.link[ip] > 0) {
      ++nsel;
    } else {
      kprint(" POINT ", ip, " IS ORPHAN");
      ++counts.orphans;
    }
  }
  kprint(" DEBUG NSEL", nsel, " NORPH ", counts.orphans, " TOTAL ", nsel + counts.orphans, " AMONG ", nfront);
  // The front as records (point, one normal: its own, the chain of its links), the linked points
  // required, the normals drawn at the layer height.
  std::vector<int> recs(9 * std::size_t(nfront) + 9, 0), vflags(std::size_t(s.npoin) + 1, 0);
  std::vector<double> lens(std::size_t(s.npoin) + 1, h);
  for (int i = 1; i <= nfront; ++i) {
    const int ip = fr(1, i);
    int* r = &recs[9 * std::size_t(i - 1)];
    r[0] = ip, r[1] = 1, r[2] = ip, r[3] = s.link[ip] > 0 ? ip : 0;
    // vflags and lens are indexed by vertex with entry 0 unused, hence the data() + 1 given to the
    // views, which count from 1.
    if (s.link[ip] > 0) vflags[std::size_t(ip)] = 1;
  }
  if (stage_dumps(s.iopt) &&
      !gmfwrtblpoint_("edgbl.meshb", 3, s.npoin, s.nface, s.coord, s.bface, 0, 0, nfront, Cols<const int>(recs.data(), 9),
                      s.link, Vec1<const int>(vflags.data() + 1), s.normal, Vec1<const double>(lens.data() + 1)))
    gmf_debug_unwritten("edgbl.meshb");
  // Just a message: ierr is not changed, so a caller learns of the orphans from counts.
  if (counts.orphans > 0) kprint("  ## TEMPORARY ERROR: OUTER LAYER SEEMS TOO LARGE ! => MUST STOP ");
}

void blpointold_(BlSelect& s, int layer, int ilay, int colok, int ldfront, int nfront, Vec1<const int> front,
                 BlSelectCounts& counts, int& ierr) {
  counts = BlSelectCounts{};
  if (ierr != 0) return;
  int nnul = 0;
  // The gradients are scaled to unit length in place before the front is examined, because the
  // defect in choose is a cosine test that needs unit normals.
  for (int v = 1; v <= s.npoin; ++v) {
    double* g = s.normal.col(v);
    const double len = std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]);
    // A distance field has a gradient of length near 1, so a length under 0.1 is taken as no
    // direction; the vector is reported and kept unscaled, which also avoids dividing by almost
    // zero.
    if (len < 0.1) {
      ++nnul;
      kprint("  ## ERROR: BL_POINT: GRADIANT OF THE DISTANCE MAP IS NULL ! ");
      kprint("  ==> PEHARPS THE GEOMETRY IS TOO THIN, NEED AT LEAST 4 LAYERS OF ELEMENTS ");
      kprint("  BEETWEEN WALLS ");
      kprint("  TEMPORARY STOP, WILL USE CLASSICAL NORMALS ");
      kprint("  POINT ", v, " NRM-GRAD ", len);
      kprint("  DISTANCE ", s.height[v]);
      if (s.lpoib[v] > 0) kprint("  LPOIB ", s.lpoib[v], "  BCONI  ", s.bconi(4, s.lpoib[v]));
      continue;
    }
    for (int q = 0; q < 3; ++q) g[q] /= len;
  }
  kprint(" Number of nul components ", nnul);
  write_gradients(s);
  setbase_(s.npoin, s.nelem, s.intmat, s.base);
  const Cols<const int> fr(front.data(), ldfront);
  PointEdges e;
  int nexam = 0;
  for (int i = 1; i <= nfront; ++i) {
    const int ip = fr(1, i);
    if (s.link[ip] > 0) {
      ++counts.selected;
      continue;
    }
    ++nexam;
    walk_point(s, ip, true, e);
    BlCandidate best, second;
    double opt[3];
    choose(s, ip, e, colok, s.layerh[ilay], best, second, opt);
  }
  // The points without a link all count as remaining, whether or not a candidate was found.
  counts.remaining = nexam;
  summary(layer, counts, nfront);
}

void blmernoor_(int nface, Cols<const double> coord, Cols<const int> bface, Vec1<const int> lfasu,
                Vec1<const int> srfmark, Cols<const double> imcoord, Vec1<int> map) {
  // Merging images changes map for the neighbouring triangles too, some of which were tested
  // earlier in the same sweep; the repeats look at them again.
  for (int sweep = 0; sweep < 3; ++sweep)
    for (int f = 1; f <= nface; ++f) {
      if (bface(1, f) <= 0 || srfmark[lfasu[f]] != 1) continue;
      const int a = bface(1, f), b = bface(2, f), c = bface(3, f);
      const int ia = map[a], ib = map[b], ic = map[c];
      // A triangle with a point outside the map, or with two equal images, has no image normal to
      // compare.
      if (ia <= 0 || ib <= 0 || ic <= 0 || ia == ib || ib == ic || ia == ic) continue;
      double n0[3], n1[3];
      int flag = 0;
      const int image[3] = {ia, ib, ic};
      getnrm_(coord.ld(), 0, 0, coord.data(), bface.col(f), n0, 1e-12, flag);
      getnrm_(imcoord.ld(), 0, 0, imcoord.data(), image, n1, 1e-12, flag);
      // The image triangle has turned over, or stands at a right angle to its base. Its three
      // points then share the image of the first: 11, 12, 13 become 11, 11, 11, and the test above
      // skips it from then on.
      if (n0[0] * n1[0] + n0[1] * n1[1] + n0[2] * n1[2] <= 0.0) {
        kprint(" face ", ia, ib, ic);
        map[b] = ia;
        map[c] = ia;
      }
    }
}

// ---------------------------------------------------------------------------------------------
// Positions of the next layer's points

void blsetcoop_(const BlCoop& s, Vec1<int> base, Vec1<int> fbase, int ldbl, int nbl, Cols<int> blrec,
                Cols<double> newc, Vec1<int> host, double h, Vec1<int> recidx, int& ierr) {
  (void)ldbl;
  ierr = 0;
  // 0 means that the vertex is not in the list. If a vertex is listed twice, its last record wins.
  for (int v = 1; v <= s.npoin; ++v) recidx[v] = 0;
  setbase_(s.npoin, s.nelem, s.intmat, base);
  setbasefr_(s.npoin, s.nface, s.bface, fbase);
  std::vector<int> esup(kBlCoopBallCap), ipos(kBlCoopBallCap);
  for (int i = 1; i <= nbl; ++i) {
    const int ip = blrec(1, i);
    for (int q = 1; q <= 3; ++q) newc(q, i) = s.coord(q, ip) + h * s.normal(q, ip);
    blrec(2, i) = 1;
    blrec(3, i) = i;
    recidx[ip] = i;
    const int b = s.lpoib[ip];
    // host[i] is not written for a volume point; the entry is set just for points of type 2.
    if (b == 0) {
      kprint("  ## WARNING: VOLUME POINT IN BL ");
      continue;
    }
    const int type = s.bconi(4, b);
    if (type == 2) {
      int nesup = 0;
      ball3_(s.intmat, s.esuel, s.tstamp, *s.counter, ip, base[ip], kBlCoopBallCap, nesup, Vec1<int>(esup.data()),
             Vec1<int>(ipos.data()), ierr);
      if (ierr != 0) {
        const int g = base[ip];
        kprint("  ## ERROR: BLSETCOOP : CALL TO BALL FAILED ");
        kprint("  FOR POINT ", ip, " BASE ", g);
        if (g >= 1 && g <= s.nelem) kprint("  TET ", s.intmat(1, g), s.intmat(2, g), s.intmat(3, g), s.intmat(4, g));
        vardoa_internalexit_();
      }
      host[i] = 0;
      for (int j = 0; j < nesup; ++j) {
        double w[4];
        int nneg = 0, neg[4];
        isintet2loc_(s.coord, newc.col(i), s.intmat, esup[std::size_t(j)], w, nneg, neg);
        // The first ball tetrahedron that sees the new position beyond exactly one of its faces
        // becomes the host. When none does, host stays 0 and the point is reported without
        // stopping.
        if (nneg == 1) {
          host[i] = esup[std::size_t(j)];
          break;
        }
      }
      if (host[i] == 0) kprint("  ## info: for point ", ip, " Bl out of ball ");
    } else if (type == 0) {
      kprint(" todo ");
      vardoa_internalexit_();
    } else {
      std::array<int, kBlCoopSurfCap> fsup{}, fpos{};
      int nfsup = 0;
      ballfr_(s.bface, s.fsufa, s.fstamp, *s.counter, ip, fbase[ip], kBlCoopSurfCap, nfsup, Vec1<int>(fsup.data()),
              Vec1<int>(fpos.data()), ierr);
      if (ierr == 1) {
        const int g = fbase[ip];
        kprint("  ## ERROR : BLSETCOOP : CALL TO BALLFR FAILED ");
        kprint("  FOR POINT ", ip, " BASE ", g);
        if (g >= 1 && g <= s.nface) kprint("  FACE ", s.bface(1, g), s.bface(2, g), s.bface(3, g));
        vardoa_internalexit_();
      }
      // Just code 1 counts as a failure of the surface walk, so other values are cleared.
      ierr = 0;
    }
  }
  ierr = 0;
}

namespace {

// The debug output of the positions: the layer points and their links along the wall edges whose
// ends are both listed, with the per-point values.
void write_coop(std::string_view name, const BlCoop& s, int nbl, Cols<const int> blrec, Cols<const double> newc,
                int nedge, Cols<const int> edges, Vec1<const int> recidx, Vec1<const double> vals) {
  std::vector<int> links, stris;
  for (int e = 1; e <= nedge; ++e)
    if (recidx[edges(1, e)] > 0 && recidx[edges(2, e)] > 0) links.insert(links.end(), {edges(1, e), edges(2, e)});
  for (int f = 1; f <= s.nface; ++f)
    if (s.bface(1, f) > 0 && recidx[s.bface(1, f)] > 0 && recidx[s.bface(2, f)] > 0 && recidx[s.bface(3, f)] > 0)
      stris.insert(stris.end(), {s.bface(1, f), s.bface(2, f), s.bface(3, f), s.bface(4, f)});
  // The spare entry keeps data() valid for an empty list, and the integer divisions below drop it:
  // three links make 7 entries and 7 / 2 is 3.
  links.push_back(0);
  stris.push_back(0);
  if (!gmfwrtblcoo_(name, 3, s.npoin, s.nface, int(stris.size() / 4), s.coord, 0, s.bface, s.lfasu,
                    Cols<const int>(stris.data(), 4), nbl, blrec, newc, int(links.size() / 2),
                    Cols<const int>(links.data(), 2), recidx, vals)) {
    std::string n(name);
    n += ".meshb";
    gmf_debug_unwritten(n);
  }
}

}  // namespace

void blsetcoop2_(const BlCoop& s, Vec1<int> germ, int ldbl, int nbl, Cols<const int> blrec, Cols<double> newc,
                 Vec1<const double> layerh, int layer, Vec1<const double> dist, Vec1<const int> srfflag,
                 Vec1<double> cosmin, int medge, Cols<int> edges, Vec1<int> recidx, int& ierr) {
  (void)ldbl;
  ierr = 0;
  // The germ array serves in turn for triangles and tetrahedra. The edge search needs triangles,
  // the walks below need the tetrahedra set by setbase_, and triangles are put back after the
  // passes.
  setbasefr_(s.npoin, s.nface, s.bface, germ);
  BlSurfEdges se;
  se.bface = s.bface;
  se.fsufa = s.fsufa;
  se.lfasu = s.lfasu;
  se.srfmark = srfflag;
  se.vstamp = s.pstamp;
  se.fstamp = s.fstamp;
  se.counter = s.counter;
  int nedge = 0, eerr = 0;
  getedgfrbl_(se, s.npoib, s.bconi, s.lpoin, germ, medge, nedge, edges, eerr);
  if (eerr != 0 && eerr != 1) {
    kprint("  ## ERROR: BLSETCOOP: GETEDGFRBL FAILED ");
    kprint("  ierro ", eerr);
    vardoa_internalexit_();
  }
  // Turns the overflow signal medge + 1 back into the number of edges stored.
  if (nedge > medge) nedge = medge;
  kprint(" Number of BL-EDGES ", nedge);
  bystep_();
  for (int v = 1; v <= s.npoin; ++v) {
    // 2 is above any cosine, so the first triangle met replaces it; a point on no examined
    // triangle keeps 2.
    cosmin[v] = 2.0;
    recidx[v] = 0;
  }
  setbase_(s.npoin, s.nelem, s.intmat, germ);
  const double h = layerh[layer];
  for (int i = 1; i <= nbl; ++i) {
    const int ip = blrec(1, i);
    for (int q = 1; q <= 3; ++q) newc(q, i) = s.coord(q, ip) + h * s.normal(q, ip);
    recidx[ip] = i;
  }
  LayerWalk w;
  w.mesh.npoin = s.npoin;
  w.mesh.nelem = s.nelem;
  w.mesh.nface = s.nface;
  w.mesh.coord = s.coord;
  w.mesh.intmat = s.intmat;
  w.mesh.esuel = s.esuel;
  w.mesh.bface = s.bface;
  w.mesh.fsufa = s.fsufa;
  // At this moment germ holds tetrahedra, as the walk requires.
  w.base = germ;
  w.lpoin = s.lpoin;
  w.stamp = s.tstamp;
  w.counter = s.counter;
  w.rng = s.rng;
  // Each pass locates the current positions, interpolates the distance there and corrects those
  // that are off by more than one percent, so a later pass measures what the earlier one placed.
  for (int pass = 1; pass <= kBlCoopPasses; ++pass) {
    int nfound = 0, nmiss = 0, nout = 0;
    double errmax = 0.0;
    for (int i = 1; i <= nbl; ++i) {
      const int ip = blrec(1, i);
      double* p = newc.col(i);
      // This is the case where the walk ends with success but without weights, so it must be known
      // before bary is used.
      const bool same = p[0] == s.coord(1, ip) && p[1] == s.coord(2, ip) && p[2] == s.coord(3, ip);
      int t = 0, werr = 0;
      double bary[4] = {0, 0, 0, 0};
      am_locate_(w, p, ip, t, bary, werr);
      // A position that was not located is kept as it stands and tried again in the next pass;
      // ierr stays 1 even if a later pass finds it. t can still be 0 when the walk was refused.
      if (werr != 0) {
        ierr = 1;
        ++nmiss;
        if (t >= 1 && t <= s.nelem)
          for (int k = 1; k <= 4; ++k)
            if (bary[k - 1] < 0.0 && s.esuel(k, t) < 0) {
              ++nout;
              break;
            }
        if (nmiss > kBlCoopMissCap) {
          kprint(" ## ERROR: BLSETCOOP: PLEASE INCREASE ", kBlCoopMissCap);
          kprint(" RE-COMPILATION NEEDED ");
          vardoa_internalexit_();
        }
        continue;
      }
      ++nfound;
      if (same) continue;  // no values in the germ: nothing to correct
      const double sum = bary[0] + bary[1] + bary[2] + bary[3];
      // The weights are divided by their sum below, so it must be positive. Written with a
      // negation, the test also catches a sum that is not a number.
      if (!(sum > 0.0)) {
        kprint("  ## ERROR: BLSETCOOP: INVALID BARYCENTRIC ");
        kprint("  POINT ", ip, " FOUND IN ", t);
        kprint("  BARY  ", bary[0], bary[1], bary[2], bary[3]);
        vardoa_internalexit_();
      }
      double d = 0.0;
      for (int k = 1; k <= 4; ++k) d += bary[k - 1] * dist[s.intmat(k, t)];
      // d becomes the signed error of the distance. For h = 0.01 and an interpolated 0.012, d is
      // 0.002 and err is 20, so the point is set again at 0.008 from its base along the normal.
      d = d / sum - h;
      const double err = 100.0 * std::fabs(d) / h;
      errmax = std::max(errmax, err);
      if (err > 1.0)
        for (int q = 1; q <= 3; ++q) p[q - 1] = s.coord(q, ip) + (h - d) * s.normal(q, ip);
    }
    kprint(" Interpolation ", nfound, " found over ", nbl, " missing ", nmiss);
    kprint(" Nbr of out domaain ", nout);
    kprint(" Error Max          ", errmax);
  }
  const bool dumps = stage_dumps(s.iopt);
  if (dumps) {
    kprint("  ** blcoo1.meshb created ");
    // cosmin is still 2 at each vertex here; the second dump shows the values computed below.
    write_coop("blcoo1", s, nbl, blrec, newc, nedge, edges, recidx, Vec1<const double>(cosmin.data()));
  }
  bystep_();
  setbasefr_(s.npoin, s.nface, s.bface, germ);
  int nbad = 0, ntwist = 0;
  const double tol = double(1e-6f);
  for (int f = 1; f <= s.nface; ++f) {
    if (s.bface(1, f) <= 0 || srfflag[s.lfasu[f]] != 1) continue;
    const int* v = s.bface.col(f);
    // a triangle with a vertex outside the list has no triangle of new positions
    if (recidx[v[0]] <= 0 || recidx[v[1]] <= 0 || recidx[v[2]] <= 0) continue;
    double nb[3], nu[3];
    int flag = 0;
    getnrm_(s.coord.ld(), 0, 0, s.coord.data(), v, nb, tol, flag);
    // The records number the columns of newc, so the image of a wall triangle is named by its
    // three record numbers.
    const int image[3] = {recidx[v[0]], recidx[v[1]], recidx[v[2]]};
    getnrm_(newc.ld(), 0, 0, newc.data(), image, nu, tol, flag);
    double cmin = 2.0;
    for (int k = 0; k < 3; ++k) {
      const int p = v[k];
      // The sign is reversed because the wall normals are expected to point against the growth: nb
      // = (0, 0, -1) with a point normal (0, 0, 1) gives 1, the best value.
      const double c = -(s.normal(1, p) * nb[0] + s.normal(2, p) * nb[1] + s.normal(3, p) * nb[2]);
      // A point keeps the worst cosine over its wall triangles, while cmin is the worst of the
      // three points of this triangle.
      cosmin[p] = std::min(cosmin[p], c);
      cmin = std::min(cmin, c);
    }
    // A cosine under 0.5 means that one of the normals leans more than 60 degrees from the wall
    // normal.
    if (cmin < 0.5) ++nbad;
    // The same test as in blmernoor_, but here the triangle is counted and nothing is merged.
    if (nu[0] * nb[0] + nu[1] * nb[1] + nu[2] * nb[2] <= 0.0) ++ntwist;
  }
  if (dumps) {
    kprint("  ** blcoo2.meshb created ");
    write_coop("blcoo2", s, nbl, blrec, newc, nedge, edges, recidx, Vec1<const double>(cosmin.data()));
  }
  kprint("  BL MESH OPTIMAL GOAL-QUALITY A-PRIORI ESTIMATION ");
  kprint("  Number of bad-shaped prism(s) ", nbad);
  kprint("  Number of twisted    prism(s) ", ntwist);
  if (dumps && !gmfwrtmsh4_("dist.meshb", 3, s.npoin, s.nelem, s.nface, s.coord, s.intmat, s.bface, s.lfasu, s.normal))
    gmf_debug_unwritten("dist.meshb");
  // The call does not return: once the estimate has been printed, the run ends.
  vardoa_internalexit_();
}
