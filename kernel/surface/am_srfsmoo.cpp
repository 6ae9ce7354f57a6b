#include "kernel/surface/am_srfsmoo.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "cad/vardoa_cad.hpp"
#include "cad/vardoa_flatsupport.hpp"
#include "cad/vardoa_ucad.hpp"
#include "kernel/cavity/am_cavmark.hpp"
#include "kernel/cavity/am_locvol_cmp.hpp"
#include "kernel/locate/am_locsrfwalk.hpp"
#include "kernel/quality/am_mesh0_qual.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/surface/am_srfedge.hpp"
#include "kernel/topo/am_topo.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/kprint.hpp"
#include "support/uti_vec3.hpp"

namespace {

constexpr double kShortEdge = double(1e-10f);  // a neighbour nearer than this metric length is ignored
constexpr double kFaceScale = 0.28867513459481287;  // 1 / (2 sqrt 3): stored to printed triangle quality
constexpr int kOrderNeighbours = 512;    // neighbours of one point while the fronts are built
constexpr int kSmoothNeighbours = 8192;  // neighbours of one point while it is smoothed
constexpr int kFrontBall = 2054;         // surface-ball triangles of the frontal smoothing
constexpr int kFrontPasses = 4;
constexpr double kTries[4] = {0.0, 0.1, 0.2, 0.4};
constexpr double kAnisoLimit = 4.0;
// A support normal this close (cosine) to the background's normal at the answer takes the support's
// answer as a place on the wall.
constexpr double kSupportCos = 0.8;

void copy3(const double* a, double* b) { b[0] = a[0], b[1] = a[1], b[2] = a[2]; }

// A unit normal from n, false (n untouched) when n has no length.
bool unit(double* n) {
  const double l = std::sqrt(dot3(n, n));
  if (!(l > 0.0) || !std::isfinite(l)) return false;
  for (int q = 0; q < 3; ++q) n[q] /= l;
  return true;
}

bool live_tri(const CavMesh& m, int f) { return f >= 1 && f <= m.nface && m.bface[std::size_t(f - 1) * 4] > 0; }

void squeeze(const CavMesh& m, int& n, int* list) { cmparray_(4, m.nface, n, m.bface, list); }

// The views of the point move on the operator's mesh record, with the work's memo of the metric
// logarithms.
MoveMesh move_view(CavMesh& m, int mpoin, StampCounter& c, MetLogMemo& logs) {
  MoveMesh v;
  v.npoin = m.npoin, v.mpoin = mpoin, v.nelem = m.nelem, v.nface = m.nface;
  v.coord = Cols<double>(m.coord, 3);
  v.met = Cols<double>(m.met, 6);
  v.intmat = Cols<const int>(m.intmat, 4), v.esuel = Cols<const int>(m.esuel, 4);
  v.bface = Cols<const int>(m.bface, 4), v.fsufa = Cols<const int>(m.fsufa, 4);
  v.lfasu = Vec1<const int>(m.lfasu), v.coltet = Vec1<const int>(m.coltet), v.lpoib = Vec1<const int>(m.lpoib);
  v.bconi = Cols<int>(m.bconi, 6), v.bconr = Cols<double>(m.bconr, 5);
  v.velem = Vec1<double>(m.velem), v.vele1 = Vec1<double>(m.vele1), v.helem = Vec1<double>(m.helem);
  v.facare = Vec1<double>(m.facare), v.facqua = Vec1<double>(m.facqua);
  v.tstamp = Vec1<int>(m.lelem), v.fstamp = Vec1<int>(m.lface);
  v.counter = &c;
  v.logs = &logs;
  return v;
}

// The geometry answer for one point: position, unit normal, the background triangle and weights
// it was located with, and the CAD parameters when the CAD face answered.
struct Answer {
  double x[3], n[3];
  int host = 0;
  double bary[3] = {0, 0, 0};
  bool cad = false;
  double uv[2] = {0, 0};
};

// Puts x onto the background surface of reference iref from the germ triangle (the normal `nref`
// steers the walk), with the background normal interpolated there. 1: the walk failed; 2: no
// normal there.
int onto_background(const SrfBackground& b, const double* x, const double* nref, int iref, int germ, Answer& a) {
  double dist = 0.0;
  int ierr = 0;
  a.host = 0;
  am_surloc0_(loc_surface_of(b), *b.counter, b.fmark, x, nref, iref, germ, a.host, a.bary, a.x, dist, 0, ierr);
  if (ierr != 0 || a.host < 1) return 1;
  int index = 0;
  projnormal_(6, 5, b.npoib, 4, b.lpobb, b.bboni, b.bbonr, b.bfasb.col(a.host), b.rfacb.col(a.host), a.bary, index,
              a.n, ierr);
  return ierr != 0 || !unit(a.n) ? 2 : 0;
}

// The cubic support of the background at the located answer (kept when it fails).
void onto_support(const SrfBackground& b, const double* x, Answer& a) {
  if (b.ldp3 <= 0 || a.host < 1) return;
  const SupportSurface s{b.coorb, b.bfasb, b.fsufb, b.rfacb, b.bfap3};
  int itri = a.host, ierr = 0;
  double w1 = a.bary[0], w2 = a.bary[1], w3 = a.bary[2], xyz[3], nor[3];
  copy3(a.n, nor);
  {
    SupportClock clock(b.support_seconds);
    am_ginvp3eval_(s, *b.counter, b.fmark, x, itri, w1, w2, w3, xyz, nor, ierr);
  }
  if (ierr != 0 || !unit(nor)) return;
  copy3(xyz, a.x);
  copy3(nor, a.n);
}

// The plug-in's surface answer from x with the normal nguess (kept when it declines).
void onto_plugin(int isurf, const double* x, const double* nguess, Answer& a) {
  double xyz[3] = {x[0], x[1], x[2]}, nor[3] = {nguess[0], nguess[1], nguess[2]}, xn[3], nn[3];
  int ierr = 0;
  am_ucadproj_(isurf, xyz, nor, xn, nn, ierr);
  if (ierr != 0 || !unit(nn)) return;
  copy3(xn, a.x);
  copy3(nn, a.n);
}

// The CAD face's answer from x with the (u, v) guess; with_normal: its normal is taken too.
void onto_cad(msh* mesh, int isurf, const double* x, const double* uv, bool with_normal, Answer& a) {
  double uvn[5] = {uv[0], uv[1], a.n[0], a.n[1], a.n[2]}, xyz[3] = {x[0], x[1], x[2]};
  int ierr = 0;
  cad_projsurf_(mesh, isurf, 1, uvn, xyz, ierr);
  if (ierr != 0) return;
  if (with_normal) {
    double nor[3] = {uvn[2], uvn[3], uvn[4]};
    if (!unit(nor)) return;
    copy3(nor, a.n);
  }
  copy3(xyz, a.x);
  a.cad = true;
  a.uv[0] = uvn[0], a.uv[1] = uvn[1];
}

// The neighbours of boundary vertex ip through the boundary triangles, from its germ triangle:
// their count, or -1 when the walk failed.
int neighbours(CavMesh& m, StampCounter& sc, SrfSmoothWork& w, int ip, int germ, int mball, int mnei) {
  int nfsup = 0, nedg2 = 0, nedg = 0, ierr = 0;
  edgefr2_(Cols<const int>(m.bface, 4), Cols<const int>(m.fsufa, 4), Vec1<int>(m.pmark), Vec1<int>(m.lface), sc, ip,
           germ, mball, nfsup, Vec1<int>(w.fsup.get()), Vec1<int>(w.fpos.get()), nedg2, mnei, nedg,
           Vec1<int>(w.nei.get()), Vec1<int>(w.neif.get()), ierr);
  return ierr != 0 ? -1 : nedg;
}

// The logarithm of a point's metric, taken once for all its edges. When its decomposition reported
// an error (the logarithm is not kept), each edge takes it again, so the report comes per edge.
struct PointLog {
  bool kept = false;
  double lg[6];
};

PointLog point_log(const CavMesh& m, SrfSmoothWork& w, int v) {
  PointLog l;
  l.kept = w.logs.log_of(v, m.met + std::size_t(v - 1) * 6, l.lg);
  return l;
}

// The metric length of edge (v, q) in the log-Euclidean mean of the end metrics (interpmet_ of the
// two ends with weights 1/2), and e = q - v. The mean of two logarithms with equal weights does not
// depend on their order, to the last bit.
double edge_length(const CavMesh& m, SrfSmoothWork& w, int v, const PointLog& lv, int q, double* e) {
  const Cols<const double> xyz(m.coord, 3), met(m.met, 6);
  for (int c = 0; c < 3; ++c) e[c] = xyz(c + 1, q) - xyz(c + 1, v);
  double lg[2][6];
  if (lv.kept) {
    std::memcpy(lg[0], lv.lg, sizeof lg[0]);
    w.logs.log_of(q, met.col(q), lg[1]);
  } else {
    const int p = std::min(v, q);
    w.logs.log_of(p, met.col(p), lg[0]);
    w.logs.log_of(v + q - p, met.col(v + q - p), lg[1]);
  }
  const double half[2] = {0.5, 0.5};
  double mid[6];
  interpmetfromlogs_(2, lg, half, mid);
  return std::sqrt(std::fabs(tumu3_(e, mid)));
}

// A ball of the point move as one list: the two counts, the tetrahedra, the triangles (the
// vertex's local index in each is found again when the ball is given back).
void keep_ball(SrfPointLists& kept, int ib, const MoveBall& b) {
  int* l = kept.room(ib, 2 + b.nesup + b.nfsup);
  if (l == nullptr) return;
  *l++ = b.nesup;
  *l++ = b.nfsup;
  for (int j = 1; j <= b.nesup; ++j) *l++ = b.esup[j];
  for (int j = 1; j <= b.nfsup; ++j) *l++ = b.fsup[j];
}

// The kept ball of vertex ip back into the move's lists, given to the move.
void give_ball(const CavMesh& m, int ip, const int* l, MoveBall& b) {
  const Cols<const int> intmat(m.intmat, 4), bface(m.bface, 4);
  b.nesup = l[0];
  b.nfsup = l[1];
  const int* e = l + 2;
  const int* f = e + b.nesup;
  for (int j = 1; j <= b.nesup; ++j) b.esup[j] = e[j - 1], b.epos[j] = findintmatpos_(intmat.col(e[j - 1]), ip);
  for (int j = 1; j <= b.nfsup; ++j) b.fsup[j] = f[j - 1], b.fpos[j] = tri_vertex_pos(bface, f[j - 1], ip);
  b.given = true;
}

}  // namespace

SrfSmoothWork::SrfSmoothWork(int mp)
    : mpoin(std::max(mp, 1)),
      germ(new int[std::size_t(mpoin)]()),
      level(new int[std::size_t(mpoin)]()),
      movable(new int[std::size_t(mpoin)]()),
      order(new int[std::size_t(mpoin)]()),
      fsup(new int[kSmooBall]),
      fpos(new int[kSmooBall]),
      nei(new int[kSmooNeighbours]),
      neif(new int[kSmooNeighbours]),
      ball(kSmooBall, kMLoc) {}

SrfPointLists::SrfPointLists(int nbpoi, std::size_t capacity)
    : nbpoi_(std::max(nbpoi, 0)), capacity_(capacity), at_(std::size_t(nbpoi_) + 1, -1),
      lists_(new int[std::max<std::size_t>(capacity, 1)]) {}

int SrfPointLists::find(int ib, const int*& list) const {
  if (ib < 1 || ib > nbpoi_ || at_[std::size_t(ib)] < 0) return -1;
  const int* l = lists_.get() + at_[std::size_t(ib)];
  list = l + 1;
  return l[0];
}

int* SrfPointLists::room(int ib, int n) {
  if (ib < 1 || ib > nbpoi_ || at_[std::size_t(ib)] >= 0 || n < 0 || capacity_ - used_ < std::size_t(n) + 1)
    return nullptr;
  int* l = lists_.get() + used_;
  l[0] = n;
  at_[std::size_t(ib)] = std::int64_t(used_);
  used_ += std::size_t(n) + 1;
  return l + 1;
}

void SrfPointLists::prefetch_record(int ib) const {
  if (ib >= 1 && ib <= nbpoi_) __builtin_prefetch(&at_[std::size_t(ib)]);
}

void SrfPointLists::prefetch_list(int ib) const {
  if (ib < 1 || ib > nbpoi_ || at_[std::size_t(ib)] < 0) return;
  const int* l = lists_.get() + at_[std::size_t(ib)];
  __builtin_prefetch(l);
  __builtin_prefetch(l + 16);
}

bool SrfPointLists::keep(int ib, int n, const int* list) {
  int* l = room(ib, n);
  if (l == nullptr) return false;
  if (n > 0) std::copy(list, list + n, l);
  return true;
}

int movsrfedge_(CavMesh& m, int mpoin, int iproj, const SrfBackground& b, Vec1<const int> map, SrfSmoothWork& w,
                int& nmoved, int& nrej, SrfTouched& lists) {
  if (b.nfacb <= 0) {
    kline("  ## INFO: MOVSRFEDGE: NO BACK MESH PROVIDED, OPTIMIZATION SKIPPED  ");
    return 0;
  }
  squeeze(m, *lists.nlist, lists.list);
  squeeze(m, *lists.nlist2, lists.list2);
  const Cols<const int> bface(m.bface, 4);
  const Cols<int> bconi(m.bconi, 6);
  const Cols<double> bconr(m.bconr, 5), xyz(m.coord, 3);
  Vec1<int> pface(w.germ.get());
  int* points = w.order.get();
  int moved = 0;
  volmark::with_counter(m, [&](StampCounter& sc) {
    // The points of the listed triangles, each once with the first triangle that holds it.
    const int s = sc.fresh();
    int npts = 0;
    for (int i = 0; i < *lists.nlist; ++i) {
      const int f = lists.list[i];
      for (int k = 1; k <= 3; ++k) {
        const int v = bface(k, f);
        if (m.pmark[v - 1] == s || npts >= w.mpoin) continue;
        m.pmark[v - 1] = s;
        points[npts++] = v;
        pface[v] = f;
      }
    }
    const MoveTargetLimits lim{-1.0, -1.0, 1.0, -1.0, -1.0, 1};
    for (int i = 0; i < npts; ++i) {
      const int v = points[i], ib = m.lpoib[v - 1];
      if (ib <= 0 || bconi(4, ib) <= 1 || bconi(2, ib) <= 0 || !live_tri(m, pface[v])) continue;
      const int germ = pface[v];
      const int nn = neighbours(m, sc, w, v, germ, kSmooBall, kSmooNeighbours);
      if (nn <= 0) continue;
      double sum[3] = {0, 0, 0}, wsum = 0.0;
      const PointLog lv = point_log(m, w, v);
      for (int j = 1; j <= nn; ++j) {
        const int q = w.nei[std::size_t(j - 1)];
        double e[3];
        const double l = edge_length(m, w, v, lv, q, e);
        if (l < kShortEdge) continue;
        // the point at unit length from q towards v, weighted by 1 / l
        for (int c = 0; c < 3; ++c) sum[c] += (xyz(c + 1, q) - e[c] / l) / l;
        wsum += 1.0 / l;
      }
      if (!(wsum > 0.0)) continue;
      double cand[3];
      for (int c = 0; c < 3; ++c) cand[c] = 0.2 * xyz(c + 1, v) + 0.8 * sum[c] / wsum;
      const double* nv = &bconr(3, ib);
      const int isurf = bconi(5, ib), bgerm = b.fagermb[bconi(2, ib)];
      Answer a;
      const int st = onto_background(b, cand, nv, isurf, bgerm, a);
      if (st == 1)
        kprint(" ## internal: movsrfedge: projection failed on surface (2) ", isurf, " iconi ", 0, " ",
               bgerm >= 1 ? b.lfasb[bgerm] : 0);
      if (st != 0) continue;
      // The surface the background approximates, not its facets: a point of a curved wall moved
      // onto the flat background triangle would leave the wall by the facet's sag.
      onto_support(b, cand, a);
      if (iproj == 1) onto_plugin(isurf, cand, nv, a);
      onto_cad(m.mesh, isurf, cand, &bconr(1, ib), false, a);
      MoveMesh mm = move_view(m, mpoin, sc, w.logs);
      int ierr = 0, noroom = 0;
      movptoemet_(v, a.x, a.n, 0, bface(4, germ), germ, mm, map, lim, w.ball.ball, ierr, noroom);
      if (ierr == 0) {
        ++moved;
        ++nmoved;
      } else {
        ++nrej;
      }
    }
  });
  return moved;
}

bool onto_background_surface(const SrfBackground& b, const double* x, const double* nref, int isurf, int germ,
                             double* onto, double* normal) {
  Answer a;
  if (onto_background(b, x, nref, isurf, germ, a) != 0) return false;
  onto_support(b, x, a);
  copy3(a.x, onto);
  copy3(a.n, normal);
  return true;
}

void am_optimsurf_(CavMesh& m, int mpoin, const SrfSmoothOptions& o, const SrfBackground& b, SrfSmoothWork& w,
                   double& qfbound, double& qebound, int& ierr) {
  ierr = 0;
  qfbound = qebound = -1.0;
  if ((o.adapt < 1 && o.adapt != -7) || o.smoothing < 1) {
    kline("  Frontal Surface Mesh optimisation skipped ");
    return;
  }
  if (o.verbosity >= 1) kline("  Frontal Surface Mesh optimisation ");
  const int np = std::min(m.npoin, w.mpoin);
  const Cols<const int> bface(m.bface, 4), intmat(m.intmat, 4);
  const Cols<int> bconi(m.bconi, 6);
  const Cols<double> bconr(m.bconr, 5), xyz(m.coord, 3);
  const Vec1<int> germ(w.germ.get()), level(w.level.get()), movable(w.movable.get());
  int* order = w.order.get();
  setbasefr_(np, m.nface, bface, germ);
  std::fill(level.data(), level.data() + np, 0);

  volmark::with_counter(m, [&](StampCounter& sc) {
    // The neighbour lists of the walks below, for the passes: room for every list of a closed
    // manifold surface (each triangle corner stands for one neighbour) and their counts.
    SrfPointLists kept(m.nbpoi, 3 * std::size_t(std::max(m.nface, 0)) + std::size_t(std::max(m.nbpoi, 0)));
    // The fronts: corners and line points first, then front after front inwards.
    int norder = 0;
    for (int ib = 1; ib <= m.nbpoi; ++ib) {
      const int v = bconi(1, ib);
      if (v < 1 || v > np || bconi(4, ib) >= 2 || germ[v] <= 0 || level[v] != 0) continue;
      level[v] = 1;
      order[norder++] = v;
    }
    bool complete = true;
    for (int head = 0; head < norder && complete; ++head) {
      const int v = order[head];
      const int nn = neighbours(m, sc, w, v, germ[v], kFrontBall, kOrderNeighbours);
      if (nn < 0) {
        kline("  ## ERROR: EDGEFR FAILS IN AM_FRTOPOLEN ");
        kprint("  FOR POINT ", v);
        complete = false;
        break;
      }
      kept.keep(m.lpoib[v - 1], nn, w.nei.get());
      for (int j = 1; j <= nn; ++j) {
        const int q = w.nei[std::size_t(j - 1)];
        if (q > np || level[q] != 0) continue;
        level[q] = level[v] + 1;
        order[norder++] = q;
      }
    }
    if (complete)
      for (int ib = 1; ib <= m.nbpoi; ++ib) {
        const int v = bconi(1, ib);
        if (v < 1 || v > np || germ[v] <= 0 || level[v] != 0) continue;
        level[v] = -1;
        order[norder++] = v;
      }

    // Movable flags.
    std::fill(movable.data(), movable.data() + np, 1);
    for (int f = 1; f <= m.nface; ++f) {
      if (bface(1, f) <= 0 || o.tagsurf[m.lfasu[f - 1]] == 1) continue;
      for (int k = 1; k <= 3; ++k) movable[bface(k, f)] = 0;
    }
    // Corners of live tetrahedra at boundary points: room for the balls of the moves.
    std::size_t corners = 0;
    for (int e = 1; e <= m.nelem; ++e) {
      if (intmat(1, e) <= 0) continue;
      for (int k = 1; k <= 4; ++k) corners += m.lpoib[intmat(k, e) - 1] > 0;
      const int c = m.coltet[e - 1];
      if (c >= 1 && o.tagvol[c] == 1) continue;
      for (int k = 1; k <= 4; ++k) movable[intmat(k, e)] = 0;
    }
    if (o.newroad != 0) {
      int fixed = 0;
      for (int ib = 1; ib <= m.nbpoi; ++ib) {
        const int v = bconi(1, ib);
        if (v < 1 || v > np || bconi(4, ib) != 2) continue;
        double frame[9];
        frenet3_(&bconr(3, ib), frame);
        const double* mv = m.met + std::size_t(v - 1) * 6;
        const double* u = frame + 3;
        const double* t = frame + 6;
        const double m2[3] = {tumu3_(u, mv), tumv3_(u, mv, t), tumu3_(t, mv)};
        double ev[2], evec[4];
        const int st = eigen2_(m2, ev, evec);
        // an eigenvalue ratio of 4 or more, or a tangent metric without two positive sizes
        if (st != 0 || !(ev[0] > 0.0) || ev[1] >= kAnisoLimit * ev[0]) {
          movable[v] = 0;
          ++fixed;
        }
      }
      kprint(fixed, "  fixed-points ");
    }

    // The moves keep the surface edges from falling below the short bound: the weights towards the
    // fronts push each front inwards, and on a side whose edges sit just above the bound (a
    // coarsening to a size little above the input's) they pile the inner fronts up into short
    // edges, which nothing after the surface stage collapses. The long side is left open, as the
    // moves that even out a lattice lengthen some of its diagonals.
    const MoveTargetLimits lim{-1.0, -1.0, 1.1, -1.0, -1.0, 1, kSrfShortEdge, std::numeric_limits<double>::infinity()};
    // The balls of the moves, kept from each point's first move for its later tries and passes:
    // room for each tetrahedron corner and triangle corner at a boundary point, and three counts a
    // point.
    MoveBall& ball = w.ball.ball;
    SrfPointLists balls(m.nbpoi, corners + 3 * std::size_t(std::max(m.nface, 0)) + 3 * std::size_t(std::max(m.nbpoi, 0)));
    // What the move of point u reads from its kept lists, asked of the memory ahead (changes
    // nothing): two points ahead its neighbours' boundary numbers and its ball's tetrahedra; one
    // point ahead its own boundary entries, flags and germ, its neighbours' positions, metrics,
    // levels, logarithm slots and boundary entries, its ball's elements, their vertices' positions
    // and metrics, and their measures.
    auto prefetch_numbers = [&](int u) {
      const int iu = m.lpoib[u - 1];
      if (iu <= 0) return;
      const int* l = nullptr;
      const int nn = kept.find(iu, l);
      for (int j = 0; j < nn; ++j) __builtin_prefetch(&m.lpoib[l[j] - 1]);
      if (balls.find(iu, l) < 0) return;
      for (int j = 0; j < l[0]; ++j) __builtin_prefetch(m.intmat + 4 * std::size_t(l[2 + j] - 1));
    };
    auto prefetch_point = [&](int u) {
      const int iu = m.lpoib[u - 1];
      if (iu <= 0) return;
      __builtin_prefetch(&bconi(1, iu));
      __builtin_prefetch(&bconr(1, iu));
      __builtin_prefetch(&bconr(5, iu));
      __builtin_prefetch(&movable[u]);
      __builtin_prefetch(&germ[u]);
      const int* l = nullptr;
      const int nn = kept.find(iu, l);
      for (int j = 0; j < nn; ++j) {
        const std::size_t q = std::size_t(l[j] - 1);
        __builtin_prefetch(m.coord + 3 * q);
        __builtin_prefetch(m.met + 6 * q);
        __builtin_prefetch(m.met + 6 * q + 5);
        __builtin_prefetch(&level[l[j]]);
        w.logs.prefetch(l[j]);
        const int iq = m.lpoib[q];
        if (iq > 0) {
          __builtin_prefetch(&bconi(4, iq));
          __builtin_prefetch(&bconr(3, iq));
          __builtin_prefetch(&bconr(5, iq));
        }
      }
      if (balls.find(iu, l) < 0) return;
      const int ne = l[0], nf = l[1];
      for (int j = 0; j < ne; ++j) {
        const std::size_t e = std::size_t(l[2 + j] - 1);
        for (int k = 0; k < 4; ++k) {
          const int vk = m.intmat[4 * e + std::size_t(k)];
          if (vk < 1) continue;
          const std::size_t p = std::size_t(vk - 1);
          __builtin_prefetch(m.coord + 3 * p);
          __builtin_prefetch(m.met + 6 * p);
        }
        __builtin_prefetch(m.velem + e);
        __builtin_prefetch(m.vele1 + e);
        __builtin_prefetch(m.helem + e);
      }
      for (int j = 0; j < nf; ++j) {
        const std::size_t f = std::size_t(l[2 + ne + j] - 1);
        __builtin_prefetch(m.bface + 4 * f);
        __builtin_prefetch(m.facare + f);
        __builtin_prefetch(m.facqua + f);
      }
    };
    for (int pass = 1; pass <= kFrontPasses; ++pass) {
      int moved = 0, refused = 0;
      double sumsq = 0.0;
      for (int i = 0; i < norder; ++i) {
        // five points ahead their boundary numbers, four ahead where their lists are, three ahead
        // the lists, two ahead the neighbours' boundary numbers, one ahead what the lists name
        if (i + 5 < norder) __builtin_prefetch(&m.lpoib[order[i + 5] - 1]);
        if (i + 4 < norder) {
          const int i4 = m.lpoib[order[i + 4] - 1];
          kept.prefetch_record(i4);
          balls.prefetch_record(i4);
        }
        if (i + 3 < norder) {
          const int i3 = m.lpoib[order[i + 3] - 1];
          kept.prefetch_list(i3);
          balls.prefetch_list(i3);
        }
        if (i + 2 < norder) prefetch_numbers(order[i + 2]);
        if (i + 1 < norder) prefetch_point(order[i + 1]);
        const int v = order[i], ib = m.lpoib[v - 1];
        if (ib <= 0 || bconi(4, ib) < 2 || bconi(2, ib) <= 0 || b.fagermb[bconi(2, ib)] <= 0) continue;
        if (movable[v] != 1 || o.map[v] != v || (m.poiflag != nullptr && m.poiflag[v - 1] != 0)) continue;
        const int g = germ[v];
        if (!live_tri(m, g) || o.tagsurf[m.lfasu[g - 1]] != 1) continue;
        const int* nei = nullptr;
        int nn = kept.find(ib, nei);
        if (nn < 0) {
          nn = neighbours(m, sc, w, v, g, kFrontBall, kSmoothNeighbours);
          if (nn < 0) {
            movable[v] = 0;
            continue;
          }
          nei = w.nei.get();
          kept.keep(ib, nn, nei);
        }
        double target[3] = {0, 0, 0}, wsum = 0.0;
        const PointLog lv = point_log(m, w, v);
        for (int j = 1; j <= nn; ++j) {
          const int q = nei[j - 1];
          double e[3];
          const double l = edge_length(m, w, v, lv, q, e);
          if (l < kShortEdge) continue;
          const double wt = level[q] < level[v] ? 1.2 : 0.8;
          for (int c = 0; c < 3; ++c) target[c] += wt * (xyz(c + 1, v) + (1.0 - 1.0 / l) * e[c]);
          wsum += wt;
        }
        if (!(wsum > 0.0)) continue;
        for (double& c : target) c /= wsum;
        const int isurf = bconi(5, ib);
        bool done = false, left = false;
        for (const double r : kTries) {
          double trial[3];
          for (int c = 0; c < 3; ++c) trial[c] = (1.0 - r) * target[c] + r * xyz(c + 1, v);
          Answer a;
          const int st = onto_background(b, trial, &bconr(3, ib), isurf, bconi(3, ib), a);
          if (st == 1) {
            kprint("  ## internal : am_optimsurf: surface projection fails for ip ", v, bconi(3, ib), isurf);
            left = true;
            break;
          }
          if (st == 2) {
            left = true;
            break;
          }
          // A patch of the support that was flattened (a needle triangle of a curved wall, whose cubic
          // normal at its obtuse vertex means nothing) answers on its facet with the facet's normal,
          // off the wall by the facet's sag, where the background's vertex normals still give the
          // wall's: such a try is not taken, lest the point leave the wall and its neighbours fold
          // there into a ridge of the next read.
          const double nback[3] = {a.n[0], a.n[1], a.n[2]};
          onto_support(b, trial, a);
          if (dot3(a.n, nback) < kSupportCos) continue;
          if (o.iproj == 1) onto_plugin(isurf, trial, a.n, a);
          onto_cad(m.mesh, isurf, trial, &bconr(1, ib), true, a);
          double before[3];
          for (int c = 0; c < 3; ++c) before[c] = xyz(c + 1, v);
          MoveMesh mm = move_view(m, mpoin, sc, w.logs);
          int merr = 0, noroom = 0;
          const int* kb = nullptr;
          const bool known = balls.find(ib, kb) >= 0;
          if (known) give_ball(m, v, kb, ball);
          movptoemet_(v, a.x, a.n, 0, bface(4, g), g, mm, o.map, lim, ball, merr, noroom);
          if (!known && (merr == 0 || merr >= 3)) keep_ball(balls, ib, ball);
          if (merr != 0) continue;
          ++moved;
          if (a.cad) bconr(1, ib) = a.uv[0], bconr(2, ib) = a.uv[1];
          for (int c = 0; c < 3; ++c) sumsq += (target[c] - before[c]) * (target[c] - before[c]);
          done = true;
          break;
        }
        if (!done && !left) {
          ++refused;
          movable[v] = 0;
        }
      }
      // The summary prints only the triangle quality range: the tetrahedra are not read.
      double vmin = 0, vmax = 0, qmin = 0, qmax = 0, hmin = 0, amin = 0, amax = 0, qfmin = 0, qfmax = 0;
      am_prtqua_(0, m.nface, intmat, bface, 0, Vec1<const int>(nullptr), Vec1<const double>(m.velem),
                 Vec1<const double>(m.vele1), Vec1<const double>(m.helem), vmin, vmax, qmin, qmax, hmin,
                 Vec1<const double>(m.facare), Vec1<const double>(m.facqua), amin, amax, qfmin, qfmax);
      if (o.verbosity >= 1)
        kprintf("%10d moved     surface%12.1f%12.1f%12.4E%10d rejected \n", moved, qfmin * kFaceScale,
                std::min(qfmax * kFaceScale, 10000.0), std::sqrt(sumsq) / std::max(moved, 1), refused);
      if (moved == 0) break;
    }
  });
}
