#include "kernel/adapt/am_unitmsh.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "kernel/adapt/am_adapsurf.hpp"
#include "kernel/adapt/am_adapvolglo.hpp"
#include "kernel/adapt/am_adapvolglo_locwk.hpp"
#include "kernel/adapt/am_lpadap.hpp"
#include "kernel/adapt/am_projcad.hpp"
#include "kernel/adapt/am_remvol.hpp"
#include "kernel/adapt/am_unitmsh_snew.hpp"
#include "kernel/cavity/am_cavmark.hpp"
#include "kernel/cavity/am_movpt.hpp"
#include "kernel/optim/am_moveviews.hpp"
#include "kernel/optim/am_runtimer.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/quality/am_tetgeom.hpp"
#include "kernel/quality/zub_quaface.hpp"
#include "kernel/swap/am_swap.hpp"
#include "kernel/surface/am_facswp.hpp"
#include "kernel/surface/am_srfsmoo.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "metric/vardoa_srfsrc.hpp"
#include "metric/vardoa_usrmet.hpp"
#include "support/am_chrono.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/lazy_array.hpp"
#include "support/uti_vec3.hpp"
#include "support/vardoa_msh.hpp"

namespace {

// The lower quality (same scale) from which the late mend moves the interior points of a
// tetrahedron: a move is gated on the point's ball and keeps its edges in the unit range, so it
// may reach the tetrahedra just better than the collapse's bound as well (over the cube benchmarks
// 2.5 mends more than 3 for a few per cent of the run's time; 2 costs a fifth more).
constexpr double kWorstInteriorQuality = 2.5;
// The quality (same scale) from which the late mend collapses a cap vertex onto the opposite edge.
constexpr double kWorstCapQuality = 5.0;
// The quality (same scale) from which a wall point gives way to a new point on the edge beside it.
constexpr double kWorstWallCapQuality = 8.0;
// The gain the late mend's moves and swaps must reach: the worst tetrahedron they make is better
// than this share of the worst one they remove.
constexpr double kLateMoveGain = 0.999;

void banner(const char* middle) {
  kline(" --------------------------------------- ");
  kline("|                                       |");
  kline(middle);
  kline("|                                       |");
  kline(" --------------------------------------- ");
}

// A zeroed block of n entries of the heap, mapped lazily: only the part a run reaches is touched.
template <class T>
struct LazyBlock {
  explicit LazyBlock(std::size_t n) : p(static_cast<T*>(std::calloc(std::max<std::size_t>(n, 1), sizeof(T)))) {
    if (!p) vardoa_memoryexit_();
  }
  ~LazyBlock() { std::free(p); }
  LazyBlock(const LazyBlock&) = delete;
  LazyBlock& operator=(const LazyBlock&) = delete;
  T* p;
};

// The cavity operator's view of the mesh record (srfflag: per surface reference, 1 blocked).
CavMesh cav_of(msh& r, int* srfflag) {
  CavMesh c;
  c.mesh = &r;
  c.melem = r.nemax, c.mface = r.nfamax;
  c.npoin = r.npoin, c.nbpoi = r.nbpoi, c.nelem = r.nelem, c.nface = r.nface;
  c.coord = r.coord, c.intmat = r.intmat, c.esuel = r.esuel, c.bface = r.bface, c.fsufa = r.fsufa;
  c.lfasu = r.lfasu, c.lpoib = r.lpoib, c.bconi = r.bconi, c.bconr = r.bconr, c.met = r.usrmet1;
  c.velem = r.velem, c.helem = r.helem, c.vele1 = r.vele1, c.facare = r.hface1, c.facqua = r.hface2;
  c.pmark = r.pmark, c.lface = r.lface, c.lelem = r.lelem, c.imark = r.stamp;
  c.srfflag = srfflag;
  c.coltet = r.coltet;
  return c;
}

// Takes the counts and the running mark of the cavity operator's view back into the record.
void sync(msh& r, const CavMesh& c) {
  r.npoin = c.npoin, r.nbpoi = c.nbpoi, r.nelem = c.nelem, r.nface = c.nface;
  r.stamp = c.imark;
}

// The background volume of the record (the copy of the mesh made at the start of the pass), with
// its walk stamps on the record's background counter.
struct BackView {
  msh& r;
  StampCounter counter;
  WalkRandom rng{1};
  VolBack bk;
  explicit BackView(msh& rec) : r(rec), counter(rec.bkcount) {
    bk.walk.npoin = r.npobk, bk.walk.nface = r.nfabk, bk.walk.nelem = r.nelbk;
    bk.walk.coord = Cols<const double>(r.coobk, 3);
    bk.walk.intmat = Cols<const int>(r.intbk, 4);
    bk.walk.esuel = Cols<const int>(r.esubk, 4);
    bk.walk.bface = Cols<const int>(r.bfabk, 4);
    bk.walk.fsufa = Cols<const int>(r.fsubk, 4);
    bk.logmet = Cols<const double>(r.metbk, 6);
    bk.tstamp = Vec1<int>(r.tmrbk);
    bk.fstamp = Vec1<int>(r.fmrbk);
    if (r.tmrbk) counter.attach(r.tmrbk, &r.nelbk);
    if (r.fmrbk) counter.attach(r.fmrbk, &r.nfabk);
    bk.counter = &counter;
    bk.rng = &rng;
  }
  ~BackView() { r.bkcount = counter.value; }
  BackView(const BackView&) = delete;
  BackView& operator=(const BackView&) = delete;
};

// The volume remeshing loop on the mesh record: the loop's records are views of the record's
// arrays (its work lists hold the loop's edge store, lists and per-vertex work), the background
// the copy of the mesh made at the start of the run.
void volume_loop(msh& r, AdaptRun& run, bool locwk = false) {
  std::vector<int> srfflag(std::size_t(std::max(r.nsurf, 1)), 1);
  VolMesh vm;
  vm.cav = cav_of(r, srfflag.data());
  vm.mpoin = r.npmax;
  vm.base = r.base, vm.colpoi = r.colpoi, vm.lpoin = r.lpoin, vm.gerbk = r.gerbk;
  vm.tagvol = run.tagvol.data();
  vm.nsurf = r.nsurf;
  BackView back(r);
  // The free-slot list: one entry per tetrahedron of the capacity, mapped lazily.
  LazyBlock<int> freed(std::size_t(std::max(r.nemax, 1)));
  VolLoopWork wk;
  wk.medge2 = r.nwmax / 2;
  wk.edges = r.ledge;
  wk.elen = r.vedge;
  wk.vwork = r.ledg2;
  wk.srcpoi = r.ledg3;
  wk.lefro = TetList{0, r.nemax, r.ledg1};
  wk.freed = TetList{0, r.nemax, freed.p};
  VolLoopResult res;
  if (locwk)
    am_adapvolglo_locwk_(&r, 0, r.iopt, r.dopt, vm, back.bk, wk, res);
  else
    am_adapvolglo_(&r, 0, r.iopt, r.dopt, vm, back.bk, wk, res);
  sync(r, vm.cav);
}

// The per-surface flags of the record (1 adapted; every surface when the record holds none),
// 1-based, and room for their complement.
struct SurfaceFlags {
  std::vector<int> tag, frozen;
  explicit SurfaceFlags(const msh& r) {
    const int ns = std::max(r.nsurf, 0);
    tag.assign(std::size_t(ns) + 1, 1);
    frozen.assign(std::size_t(ns) + 1, 0);
    if (r.tagsurf)
      for (int s = 0; s < ns; ++s) tag[std::size_t(s)] = r.tagsurf[s];
  }
  Vec1<const int> tags() const { return Vec1<const int>(tag.data()); }
  Vec1<int> frozens() { return Vec1<int>(frozen.data()); }
};

// The metric background surface of the new boundary points: the boundary of the background volume.
SrfBackground metric_surface(msh& r, StampCounter& counter) {
  SrfBackground s;
  s.npoib = r.npobk, s.nfacb = r.nfabk;
  s.coorb = Cols<const double>(r.coobk, 3);
  s.bfasb = Cols<const int>(r.bfabk, 4);
  s.fsufb = Cols<const int>(r.fsubk, 4);
  s.lfasb = Vec1<const int>(r.lfabk);
  s.rfacb = Cols<const double>(r.rfabk, 3);
  s.lpobb = Vec1<const int>(r.lpibk);
  s.bboni = Cols<const int>(r.bcibk, 6);
  s.bbonr = Cols<const double>(r.bcrbk, 5);
  s.fmark = Vec1<int>(r.fmrbk);
  s.counter = &counter;
  return s;
}

}  // namespace

SrfBackground am_srfmetback_(msh& r, StampCounter& counter) { return metric_surface(r, counter); }

// The geometry of the boundary: the run's background surface and lines.
SrfPlaceBack am_srfplacement_(msh& r, AdaptRun& run, const SrfBackground* metsrf) {
  SrfPlaceBack p;
  p.srf = &run.back;
  p.metsrf = metsrf;
  p.logmet = Cols<const double>(r.metbk, 6);
  p.lines = run.lines.nedge > 0 ? &run.lines : nullptr;
  p.ledgp3 = run.ledgp3;
  p.lcounter = run.back.counter;
  p.lvstamp = run.lvstamp;
  p.lemark = run.lemark;
  return p;
}

namespace {

CompactArrays compact_arrays(msh& r) {
  return CompactArrays{Cols<double>(r.coord, 3), Cols<int>(r.intmat, 4), Cols<int>(r.esuel, 4),
                       Cols<int>(r.bface, 4),    Cols<int>(r.fsufa, 4),  Vec1<int>(r.lfasu),
                       Vec1<int>(r.lpoib),       Cols<int>(r.bconi, 6),  Cols<double>(r.bconr, 5),
                       Vec1<int>(r.lpoin),       Vec1<int>(r.pmark),     Vec1<int>(r.lelem),
                       Vec1<int>(r.lface),       Vec1<int>(r.base),      Vec1<int>(r.colpoi),
                       Vec1<int>(r.coltet),      Cols<double>(r.usrmet1, 6), Vec1<double>(r.velem),
                       Vec1<double>(r.vele1),    Vec1<double>(r.helem),  Vec1<double>(r.hface1),
                       Vec1<double>(r.hface2),   Vec1<int>(r.ledge),     Vec1<int>(r.gerbk)};
}

// The operators' mesh over the record, handed to fn with the edge lists and the front lists; the
// counts go back into the record afterwards.
template <class F>
void with_edge_mesh(msh& r, AdaptRun& run, SurfaceFlags& flags, F&& fn) {
  BackView back(r);
  const SrfBackground msrf = metric_surface(r, back.counter);
  SrfEdgeMesh em;
  em.cav = cav_of(r, flags.frozen.data());
  em.mpoin = r.npmax, em.mboun = r.nbpmax;
  em.iopt = r.iopt, em.dopt = r.dopt;
  em.lpoin = Vec1<int>(r.lpoin);
  em.base = Vec1<int>(r.esup2);
  em.colpoi = Vec1<int>(r.colpoi);
  em.gerbk = Vec1<int>(r.gerbk);
  std::vector<int> lineadap(std::size_t(std::max(r.nline, 0)) + 1, 1);
  em.nline = r.nline;
  em.lineadap = Vec1<const int>(lineadap.data());
  em.tagvol = run.tagvol;
  em.hbound = at(r.dopt, Dopt::height_target2);
  int memspace[8] = {};
  em.memspace = memspace;
  em.comp = compact_arrays(r);
  em.place = am_srfplacement_(r, run, r.nfabk > 0 ? &msrf : nullptr);
  em.vol = r.nelbk > 0 ? &back.bk : nullptr;
  em.filters = am_adapfilters_();
  em.sizes = vardoa_srcsrfmet_;
  // the surface germs
  for (int v = 1; v <= r.npoin; ++v) r.esup2[v - 1] = 0;
  for (int f = 1; f <= r.nface; ++f)
    if (r.bface[std::size_t(f - 1) * 4] > 0)
      for (int k = 0; k < 3; ++k) r.esup2[r.bface[std::size_t(f - 1) * 4 + std::size_t(k)] - 1] = f;
  // the edge lists in the record's work arrays, the touched triangles in two more
  SrfEdgeLists el;
  el.medge = r.nwmax / 2;
  el.lrec = r.ledge, el.srec = r.ledg1;
  el.llen = r.vedge, el.slen = r.vedge + el.medge;
  LazyArray<int> room1, room2;  // by the triangle capacity, touched as far as the front goes
  SrfFront front;
  front.l1 = r.ledg2, front.l2 = r.ledg3;
  if (r.nwmax < r.nfamax) {
    room1.reset(std::size_t(r.nfamax)), room2.reset(std::size_t(r.nfamax));
    front.l1 = room1.data(), front.l2 = room2.data();
  }
  fn(em, el, front);
  sync(r, em.cav);
}

// One run of the edge-based surface adaptation on the record.
void adapt_surface(msh& r, AdaptRun& run, SurfaceFlags& flags, double& q2, double& q3, int& status) {
  with_edge_mesh(r, run, flags, [&](SrfEdgeMesh& em, SrfEdgeLists& el, SrfFront& front) {
    am_adapsurf_(&r, r.iopt, r.dopt, em, r.nsurf, flags.tags(), flags.frozens(), el, front, q2, q3, status);
  });
}

// The surface stage: the coarsening volume pass, the re-projection of the boundary, then up to five
// runs of the edge-based surface adaptation while the surface size sources still correct metrics.
void surface_stage(msh& r, AdaptRun& run, double& q1, double& q2, double& q3, int& status, double& support_seconds) {
  const Vec1<int> iopt(r.iopt);
  const Vec1<double> dopt(r.dopt);
  const int v = at(iopt, Iopt::verbosity);
  (void)q1;
  at(iopt, Iopt::coarsening_only) = 1;
  volume_loop(r, run);
  at(iopt, Iopt::coarsening_only) = 0;

  // The background surface stays as it is through the stage: its normal searches are memoised.
  SrfNormalCache normals(run.back.npoib);
  struct Detach {
    SrfBackground& b;
    ~Detach() {
      b.normals = nullptr;
      b.support_seconds = nullptr;
    }
  } detach{run.back};
  run.back.normals = &normals;
  run.back.support_seconds = &support_seconds;

  // Every live vertex is its own point; the germs of the vertices.
  for (int p = 1; p <= r.npoin; ++p) r.lpoin[p - 1] = p;
  SurfaceFlags flags(r);
  {
    BackView back(r);
    CavMesh cm = cav_of(r, flags.frozen.data());
    SrfStageMesh s;
    s.cav = &cm;
    s.mpoin = r.npmax, s.mboun = r.nbpmax;
    s.base = Vec1<int>(r.base), s.fbase = Vec1<int>(r.esup2);
    s.nsurf = r.nsurf;
    s.tagsurf = flags.tags();
    s.fxsurf = flags.frozens();
    s.tagvol = run.tagvol;
    s.bk = &back.bk;
    s.gerbk = Vec1<int>(r.gerbk);
    const SrfPlaceBack place = am_srfplacement_(r, run, nullptr);
    LazyBlock<int> pmark(std::size_t(r.npmax) + 1);
    int ierr = 0;
    am_projcad_(&r, r.iopt, r.dopt, s, place, Vec1<int>(pmark.p), q2, q3, ierr);
    sync(r, cm);
    if (ierr != 0) {
      // The re-projection ran out of memory: the boundary it leaves is not finished.
      status = 1;
      r.incomplete = 1;
    }
  }
  if (status != 0) return;
  if (at(iopt, Iopt::surface_road) != 0) {
    SnewStage road;
    road.collapse_run = [&](const std::vector<int>& tags) {
      SurfaceFlags f(r);
      std::copy(tags.begin(), tags.end(), f.tag.begin());
      adapt_surface(r, run, f, q2, q3, status);
    };
    road.with_mesh = [&](const std::function<void(SrfEdgeMesh&)>& fn) {
      with_edge_mesh(r, run, flags, [&](SrfEdgeMesh& em, SrfEdgeLists&, SrfFront&) { fn(em); });
    };
    am_unitmsh_snew_(r, run, road, status);
    return;
  }
  if (at(iopt, Iopt::surface_adaptation) < 1) return;
  for (int k = 1; k <= 5; ++k) {
    adapt_surface(r, run, flags, q2, q3, status);
    int flag = 0, c = 0;
    vardoa_applysurfsrc_(&r, flag, c);
    if (v > 0) kprint(" number of correction(s) ", c);
    if (c <= 0) break;
    if (at(iopt, Iopt::height_control) == 1) {
      double hmin = 0, htar = 0, hminb = 0, htarb = 0;
      statmetric2_(r.npoin, Vec1<const int>(r.lpoib), Cols<const double>(r.usrmet1, 6), hmin, htar, hminb, htarb);
      at(dopt, Dopt::height_target2) = htar * htar;
      if (v > 0) kprint("  correction of htar ", htar);
    }
  }
}

// The surface stage of the local-work run: the coarsening pass of the local-work volume loop, then
// with iopt(88) 0 up to five runs of the edge-based surface adaptation while the surface size
// sources still correct metrics, or the "-snew" road; no re-projection of the boundary.
void surface_stage_locwk(msh& r, AdaptRun& run, int& status) {
  const Vec1<int> iopt(r.iopt);
  const Vec1<double> dopt(r.dopt);
  const int v = at(iopt, Iopt::verbosity);
  double q2 = 1e6, q3 = 20784609.690826528;
  at(iopt, Iopt::coarsening_only) = 1;
  volume_loop(r, run, true);
  at(iopt, Iopt::coarsening_only) = 0;

  SrfNormalCache normals(run.back.npoib);
  double support_seconds = 0.0;
  struct Detach {
    SrfBackground& b;
    ~Detach() {
      b.normals = nullptr;
      b.support_seconds = nullptr;
    }
  } detach{run.back};
  run.back.normals = &normals;
  run.back.support_seconds = &support_seconds;
  for (int p = 1; p <= r.npoin; ++p) r.lpoin[p - 1] = p;
  SurfaceFlags flags(r);
  if (at(iopt, Iopt::surface_road) != 0) {
    SnewStage road;
    road.collapse_run = [&](const std::vector<int>& tags) {
      SurfaceFlags f(r);
      std::copy(tags.begin(), tags.end(), f.tag.begin());
      adapt_surface(r, run, f, q2, q3, status);
    };
    road.with_mesh = [&](const std::function<void(SrfEdgeMesh&)>& fn) {
      with_edge_mesh(r, run, flags, [&](SrfEdgeMesh& em, SrfEdgeLists&, SrfFront&) { fn(em); });
    };
    am_unitmsh_snew_(r, run, road, status);
    return;
  }
  for (int k = 1; k <= 5; ++k) {
    adapt_surface(r, run, flags, q2, q3, status);
    int flag = 0, c = 0;
    vardoa_applysurfsrc_(&r, flag, c);
    if (v > 0) kprint(" number of correction(s) ", c);
    if (c <= 0) break;
    if (at(iopt, Iopt::height_control) == 1) {
      double hmin = 0, htar = 0, hminb = 0, htarb = 0;
      statmetric2_(r.npoin, Vec1<const int>(r.lpoib), Cols<const double>(r.usrmet1, 6), hmin, htar, hminb, htarb);
      at(dopt, Dopt::height_target2) = htar * htar;
      if (v > 0) kprint("  correction of htar ", htar);
    }
  }
}

}  // namespace

void am_unitmshsrf_locwk_(msh& m, AdaptRun& run, int& stop) { surface_stage_locwk(m, run, stop); }

void am_unitmsh_(msh& m, int mode, int, AdaptRun& run, int& status) {
  status = 0;
  double q1 = 1e6, q2 = 1e6, q3 = 20784609.690826528;
  const Vec1<int> iopt(m.iopt);
  const int vol = at(iopt, Iopt::volume_adaptation);
  const int v = at(iopt, Iopt::verbosity);
  if (mode != 2 && at(iopt, Iopt::surface_adaptation) >= 1) {
    std::unique_ptr<RunTimer> timer;
    if (v > 0) {
      banner("|         SURFACE MESH ADAPTATION       |");
      timer = std::make_unique<RunTimer>();
    }
    double support_seconds = 0.0;
    surface_stage(m, run, q1, q2, q3, status, support_seconds);
    if (timer) {
      timer->print("   surface remeshing cpu time ", 30);
      kprintf("   support projection time      real %.3fs\n", support_seconds);
    }
    if (status == 1) return;
  }
  if (mode == 1) return;
  if (vol <= 0 || m.nelem <= 0 || at(iopt, Iopt::optimisation_only) == 1) return;
  if (v > 0) banner("|         VOLUME MESH ADAPTATION        |");
  am_unitmshvol_(m, run, false);
}

namespace {

// The boundary triangles of each vertex, in one list: those of vertex v are tri[start[v]] ..
// tri[start[v + 1] - 1].
struct VertexTriangles {
  std::vector<int> start, tri;
  explicit VertexTriangles(const msh& m) : start(std::size_t(std::max(m.npoin, 0)) + 2, 0) {
    const Cols<const int> bface(m.bface, 4);
    for (int f = 1; f <= m.nface; ++f)
      if (bface(1, f) > 0)
        for (int k = 1; k <= 3; ++k) ++start[std::size_t(bface(k, f)) + 1];
    for (std::size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
    tri.resize(std::size_t(start.back()));
    std::vector<int> next(start.begin(), start.end() - 1);
    for (int f = 1; f <= m.nface; ++f)
      if (bface(1, f) > 0)
        for (int k = 1; k <= 3; ++k) tri[std::size_t(next[std::size_t(bface(k, f))]++)] = f;
  }
  // The triangles of v: tri[first(v)] .. tri[first(v) + count(v) - 1].
  std::size_t first(int v) const { return std::size_t(start[std::size_t(v)]); }
  int count(int v) const { return start[std::size_t(v) + 1] - start[std::size_t(v)]; }
  const int* of(int v) const { return tri.data() + first(v); }
};

// The live boundary triangles of each vertex while a step removes triangles (their first vertex set
// to 0) and appends new ones (the cavity operator numbers them from nface + 1): the lists of the
// boundary as it was built, with the triangles appended since, gathered per vertex when asked. A
// vertex's list is the one a new VertexTriangles would give, in the same increasing order, without a
// pass over the whole boundary after each change.
class LiveVertexTriangles {
 public:
  explicit LiveVertexTriangles(const msh& m) : built_(std::make_unique<VertexTriangles>(m)), seen_(m.nface) {}
  // The live triangles of v, valid until the next call.
  const std::vector<int>& of(const msh& m, int v) {
    const Cols<const int> bface(m.bface, 4);
    if (m.nface < seen_) {
      // triangles were taken back and their numbers may be used again: start anew
      built_ = std::make_unique<VertexTriangles>(m);
      appended_.clear();
      seen_ = m.nface;
    }
    for (int f = seen_ + 1; f <= m.nface; ++f)
      if (bface(1, f) > 0)
        for (int k = 1; k <= 3; ++k) appended_[bface(k, f)].push_back(f);
    seen_ = m.nface;
    list_.clear();
    auto take = [&](int f) {
      if (bface(1, f) > 0 && (bface(1, f) == v || bface(2, f) == v || bface(3, f) == v)) list_.push_back(f);
    };
    if (v >= 1 && std::size_t(v) + 1 < built_->start.size())
      for (int j = 0; j < built_->count(v); ++j) take(built_->of(v)[j]);
    if (const auto it = appended_.find(v); it != appended_.end())
      for (const int f : it->second) take(f);
    return list_;
  }

 private:
  std::unique_ptr<VertexTriangles> built_;
  int seen_;
  std::unordered_map<int, std::vector<int>> appended_;
  std::vector<int> list_;
};

// Whether surface point v may slide in its wall: every boundary triangle around it lies on an
// adapted surface and in one plane with the others, so a position in the plane of one of them
// stays on the surface.
bool on_free_plane(const msh& m, const int* tri, int ntri, Vec1<const int> adapted) {
  const Cols<const int> bface(m.bface, 4);
  const Cols<const double> xyz(m.coord, 3);
  if (ntri <= 0) return false;
  double n0[3] = {0, 0, 0};
  for (int j = 0; j < ntri; ++j) {
    const int f = tri[j];
    const int ref = m.lfasu[f - 1];
    if (ref < 1 || ref > m.nsurf || adapted[ref] != 1) return false;
    const int a = bface(1, f), b = bface(2, f), c = bface(3, f);
    const double u[3] = {xyz(1, b) - xyz(1, a), xyz(2, b) - xyz(2, a), xyz(3, b) - xyz(3, a)};
    const double w[3] = {xyz(1, c) - xyz(1, a), xyz(2, c) - xyz(2, a), xyz(3, c) - xyz(3, a)};
    double n[3];
    crosprd_(n, u, w);
    const double len = std::sqrt(dot3(n, n));
    if (!(len > 0.0)) return false;
    for (double& x : n) x /= len;
    if (j == 0) {
      std::copy(n, n + 3, n0);
    } else if (dot3(n, n0) < 1.0 - 1e-10) {
      return false;
    }
    // the plane is the wall's own only where the surface normals of its surface points are the plane's
    if (!surface_normals_along(f, n0, bface, Vec1<const int>(m.lpoib), Cols<const int>(m.bconi, 6),
                               Cols<const double>(m.bconr, 5), 1.0 - 1e-10))
      return false;
  }
  return true;
}

// Whether surface point v lies inside one adapted surface away from its borders: every boundary
// triangle around it lies on the same adapted surface reference (the wall may be curved).
bool inside_free_surface(const msh& m, const int* tri, int ntri, Vec1<const int> adapted) {
  if (ntri <= 0) return false;
  const int ref = m.lfasu[tri[0] - 1];
  if (ref < 1 || ref > m.nsurf || adapted[ref] != 1) return false;
  for (int j = 1; j < ntri; ++j)
    if (m.lfasu[tri[j] - 1] != ref) return false;
  return true;
}

// A tetrahedron of the late mend with its stored quality.
struct Bad {
  double q;
  int t;
};

// The vertices of the tetrahedra a subdomain run holds round its frozen interface while it mends
// (domain above ndom, am_paraholdzone_), marked 1 by vertex from 1; empty when it holds none.
std::vector<char> held_vertices(const msh& m) {
  std::vector<char> held;
  if (at(Vec1<const int>(m.iopt), Iopt::interface_ref) <= 0) return held;
  const Cols<const int> tm(m.intmat, 4);
  for (int t = 1; t <= m.nelem; ++t) {
    if (tm(1, t) <= 0 || m.coltet[t - 1] <= m.ndom) continue;
    if (held.empty()) held.assign(std::size_t(std::max(m.npoin, 0)) + 1, 0);
    for (int k = 1; k <= 4; ++k) held[std::size_t(tm(k, t))] = 1;
  }
  return held;
}

// The live tetrahedra of the adapted domains worse than qbad (stored scale), worst first (equal
// qualities by number). In a subdomain run a tetrahedron that shares a vertex with a held one is
// not listed: the run leaves it for the next pass (the interface zone is every tetrahedron with a
// vertex of one touching the interface), which remeshes and mends it there.
std::vector<Bad> worst_first(const msh& m, Vec1<const int> tagvol, double qbad) {
  const Cols<const int> tm(m.intmat, 4);
  const std::vector<char> held = held_vertices(m);
  auto beside_held = [&](int t) {
    if (held.empty()) return false;
    for (int k = 1; k <= 4; ++k)
      if (held[std::size_t(tm(k, t))]) return true;
    return false;
  };
  std::vector<Bad> bad;
  for (int t = 1; t <= m.nelem; ++t) {
    if (tm(1, t) <= 0 || !(m.vele1[t - 1] > qbad)) continue;
    const int d = m.coltet[t - 1];
    if (d >= 1 && d <= m.ndom && tagvol[d] == 1 && !beside_held(t)) bad.push_back({m.vele1[t - 1], t});
  }
  std::sort(bad.begin(), bad.end(), [](const Bad& a, const Bad& b) { return a.q > b.q || (a.q == b.q && a.t < b.t); });
  return bad;
}

// What the late mend's point moves share: the identity map (every point may move), the move
// counters and mesh view of m, one ball store and the shell gate (tgain 0.999: a move is kept only
// when the worst tetrahedron of the point's ball gets better). The mesh view points into the
// counters: the record stays where it is made; counters.store(m) hands them back.
struct LateMoves {
  std::vector<int> self;
  MoveCounters counters;
  MoveMesh mm;
  std::unique_ptr<MoveBallStore> store = std::make_unique<MoveBallStore>();
  MoveTargetLimits lim;
  LateMoves(msh& m, Vec1<const int> tagvol)
      : self(std::size_t(m.npoin) + 1), counters(m), mm(move_mesh(m, tagvol, counters.mesh)) {
    for (std::size_t i = 0; i < self.size(); ++i) self[i] = int(i) + 1;
    lim.tgain = kLateMoveGain;
  }
  LateMoves(const LateMoves&) = delete;
  LateMoves& operator=(const LateMoves&) = delete;
  // The move of v to target (see movptoemet_) on the mesh as it now is.
  void move(msh& m, int v, const double* target, const double* tnormal, int iproj, int gtet, int gface, int& ierr,
            int& noroom) {
    mm.npoin = m.npoin, mm.nelem = m.nelem;
    movptoemet_(v, target, tnormal, iproj, gtet, gface, mm, Vec1<const int>(self.data()), lim, store->ball, ierr,
                noroom);
  }
};

// The worst tetrahedra of the adapted domains (quality above qbad, stored scale), worst first,
// offer their surface points to the target move movptoemet_, kept only when the worst tetrahedron
// of the point's shell gets better (a volume move cannot reach a tetrahedron that a wall point
// makes flat). A point of a flat wall (on_free_plane) slides in its plane; a point inside one
// curved surface (inside_free_surface) goes to the target put back onto the background surface
// `back`, with the background normal there, when that surface is there (null: curved walls stay),
// no CAD model or projection plug-in owns the geometry and no chord tolerance ("-geotol") holds the
// wall's edges: the background's patches lie up to a few 1e-5 inside a sphere faceted at 0.03, and
// a point moved onto them took an edge the surface stage had closed within the tolerance beyond it
// at "-geotol" 0.02 (1.02 times it). Its targets are, in turn, half, a
// quarter and an eighth of the unit-length relaxation over its wall neighbours (each edge towards
// metric length 1), then all, half and a quarter of the way to the mean of those neighbours; the
// first target the move takes ends the point's turn. The tetrahedra of the moved shells go to
// `shell`. Returns the points moved.
int relocate_wall_points(msh& m, Vec1<const int> tagvol, const SrfBackground* back, double qbad,
                         std::vector<int>& shell) {
  if (m.nface <= 0 || m.nelem <= 0 || m.npoin >= m.npmax) return 0;
  const Cols<const int> bface(m.bface, 4), tm(m.intmat, 4), bconi(m.bconi, 6);
  const Cols<double> bconr(m.bconr, 5);
  const Cols<const double> xyz(m.coord, 3), met(m.usrmet1, 6);
  const std::vector<Bad> bad = worst_first(m, tagvol, qbad);
  if (bad.empty()) return 0;
  const SurfaceFlags flags(m);
  const VertexTriangles vt(m);
  LateMoves moves(m, tagvol);
  const MoveBall& ball = moves.store->ball;
  const bool curved = back != nullptr && back->nfacb > 0 && back->counter != nullptr && m.cad.nface <= 0 &&
                      at(Vec1<const int>(m.iopt), Iopt::projection_plugin) != 1 &&
                      !(at(Vec1<const double>(m.dopt), Dopt::geometric_tolerance) > 0.0);
  shell.reserve(shell.size() + 32 * bad.size());
  int nmov = 0;
  for (const Bad& b : bad) {
    if (tm(1, b.t) <= 0 || !(m.vele1[b.t - 1] > qbad)) continue;
    for (int k = 1; k <= 4; ++k) {
      const int v = tm(k, b.t);
      const int ib = m.lpoib[v - 1];
      if (ib <= 0 || bconi(4, ib) != 2) continue;
      const bool flat = on_free_plane(m, vt.of(v), vt.count(v), flags.tags());
      // a curved wall's point needs its background vertex and that vertex's germ triangle
      const int bgerm = !flat && curved && bconi(2, ib) >= 1 && bconi(2, ib) <= back->npoib
                            ? back->fagermb[bconi(2, ib)]
                            : 0;
      if (!flat && !(bgerm >= 1 && bgerm <= back->nfacb && inside_free_surface(m, vt.of(v), vt.count(v), flags.tags()))) continue;
      double relax[3] = {0, 0, 0}, mean[3] = {0, 0, 0};
      int nrelax = 0, nmean = 0;
      for (int j = vt.start[std::size_t(v)]; j < vt.start[std::size_t(v) + 1]; ++j)
        for (int q = 1; q <= 3; ++q) {
          const int n = bface(q, vt.tri[std::size_t(j)]);
          if (n == v) continue;
          const double d[3] = {xyz(1, n) - xyz(1, v), xyz(2, n) - xyz(2, v), xyz(3, n) - xyz(3, v)};
          for (int r = 0; r < 3; ++r) mean[r] += d[r];
          ++nmean;
          const double l = 0.5 * (std::sqrt(std::max(tumu3_(d, met.col(v)), 0.0)) +
                                  std::sqrt(std::max(tumu3_(d, met.col(n)), 0.0)));
          if (!(l > 1e-10)) continue;
          const double f = std::clamp(1.0 - 1.0 / l, -0.9, 0.9);
          for (int r = 0; r < 3; ++r) relax[r] += f * d[r];
          ++nrelax;
        }
      if (nrelax == 0) continue;
      const int gface = vt.tri[std::size_t(vt.start[std::size_t(v)])];
      const double normal[3] = {bconr(3, ib), bconr(4, ib), bconr(5, ib)};
      constexpr double kSteps[6] = {0.5, 0.25, 0.125, 1.0, 0.5, 0.25};
      bool moved = false;
      for (int trial = 0; trial < 6 && !moved; ++trial) {
        const double* dir = trial < 3 ? relax : mean;
        const double w = kSteps[trial] / double(trial < 3 ? nrelax : nmean);
        double target[3] = {xyz(1, v) + w * dir[0], xyz(2, v) + w * dir[1], xyz(3, v) + w * dir[2]};
        double tnormal[3] = {normal[0], normal[1], normal[2]};
        if (!flat) {
          const double x[3] = {target[0], target[1], target[2]};
          if (!onto_background_surface(*back, x, normal, bconi(5, ib), bgerm, target, tnormal)) continue;
        }
        int ierr = 0, noroom = 0;
        moves.move(m, v, target, tnormal, flat ? 1 : 0, bface(4, gface), gface, ierr, noroom);
        if (noroom != 0) break;
        moved = ierr == 0;
      }
      if (!moved) continue;
      ++nmov;
      for (int j = 1; j <= ball.nesup; ++j) shell.push_back(ball.esup[j]);
      break;
    }
  }
  moves.counters.store(m);
  return nmov;
}

// Growing steps of the cavity of a late wall-edge swap (those of the surface stage's swaps).
constexpr int kWallSwapGrowth = 10;

// The stored normal of wall point ip when it is a surface point (point type 2; the stored normal
// of a line point or a corner is not the wall's), else null.
const double* wall_point_normal(const msh& m, int ip) {
  const int ib = m.lpoib[ip - 1];
  if (ib < 1 || Cols<const int>(m.bconi, 6)(4, ib) != 2) return nullptr;
  return Cols<const double>(m.bconr, 5).col(ib) + 2;
}

// Whether the swap of local edge k of wall triangle f, whose new edge joins p and r, keeps the
// wall within its sizes: the new edge is no longer in the metric than the surface stage's long
// bound, or than the edge it replaces, or it sags off the wall no more than the two triangles' own
// edges (am_wallswapsag_). The other diagonal of a wall quadrilateral is often far longer, and on a
// sphere the sag of an edge grows with the square of its length: the swaps made the surface
// stage's chord sizes void (a sphere's edges sagged 2.5 to 4 times the chord tolerance). On a flat
// wall and along a cylinder the longer edge costs the wall nothing, and a sliver standing on the
// wall beside a cylinder in a thin layer has no other mend (the cube less a cylinder in the
// "linear" metric: mean ratio 0.070 without the swap, 0.093 with it). Under the chord tolerance
// ("-geotol") the surface stage left every edge of a curved wall within its sag, which a new edge
// inside the long bound or no longer in the metric than the old one may still pass (the sag grows
// with the square of the length, the long bound is 1.41): there the new edge must sag no more than
// the two triangles' own edges whatever its length (one that joins two line points or corners,
// whose sag the stored normals do not give, keeps the rule of the sizes). The swaps left a sphere in a box adapted with
// "-geotol" 0.03 and 0.02 6 and 11 edges beyond the tolerance, up to 1.18 times it; none without them.
bool keeps_wall_sizes(const msh& m, int f, int k, int p, int r) {
  if (p < 1 || r < 1 || p > m.npoin || r > m.npoin) return false;
  const Cols<const int> bface(m.bface, 4);
  const Cols<const double> xyz(m.coord, 3), met(m.usrmet1, 6);
  const int a = bface(kTriEdge[k - 1][0], f), b = bface(kTriEdge[k - 1][1], f);
  const int quad[4] = {a, b, p, r};
  const double* x[4];
  const double* n[4];
  for (int i = 0; i < 4; ++i) {
    x[i] = xyz.col(quad[i]);
    n[i] = wall_point_normal(m, quad[i]);
  }
  // the sag of a new edge between lines and corners is not measured: the sizes decide there
  const bool chord =
      at(Vec1<const double>(m.dopt), Dopt::geometric_tolerance) > 0.0 && (n[2] != nullptr || n[3] != nullptr);
  if (!chord) {
    const double lnew = getlenedg3_(xyz.col(p), met.col(p), xyz.col(r), met.col(r), 1);
    if (lnew <= kSwapLongEdge) return true;
    if (lnew <= getlenedg3_(xyz.col(a), met.col(a), xyz.col(b), met.col(b), 1)) return true;
  }
  return am_wallswapsag_(x, n);
}

}  // namespace

double am_chordsag_(const double* xa, const double* xb, const double* na, const double* nb) {
  const double e[3] = {xb[0] - xa[0], xb[1] - xa[1], xb[2] - xa[2]};
  const double le = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
  if (!(le > 0.0)) return -1.0;
  double sine = -1.0;
  for (const double* n : {na, nb}) {
    if (n == nullptr) continue;
    const double ln = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(ln > 0.0)) continue;
    sine = std::max(sine, std::min(1.0, std::fabs(e[0] * n[0] + e[1] * n[1] + e[2] * n[2]) / (le * ln)));
  }
  if (sine < 0.0) return -1.0;
  return 0.5 * le * std::tan(0.5 * std::asin(sine));
}

bool am_wallswapsag_(const double* const x[4], const double* const n[4]) {
  const double snew = am_chordsag_(x[2], x[3], n[2], n[3]);
  if (snew < 0.0) return false;
  double sold = am_chordsag_(x[0], x[1], n[0], n[1]);
  for (const int i : {2, 3})
    for (const int j : {0, 1}) sold = std::max(sold, am_chordsag_(x[i], x[j], n[i], n[j]));
  // rounding leaves a flat wall's sags at some 1e-17 of the edge
  const double d[3] = {x[3][0] - x[2][0], x[3][1] - x[2][1], x[3][2] - x[2][2]};
  return snew <= sold + 1e-12 * std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

namespace {

// Sweeps of the late wall-edge swaps over the tetrahedra still worse than the bound.
constexpr int kWallSwapSweeps = 3;

// The worst tetrahedra of the adapted domains (quality above qbad, stored scale), worst first, with
// a face on an adapted wall offer the edges of that wall triangle to the boundary face swap, done
// through the cavity operator from either vertex opposite the edge (dofaceswp_) and kept only when
// every new tetrahedron is better than the bad one (the operator's quality bound). An edge is
// offered when its swap keeps the wall's shape as the surface stage's swaps require (tryfacswp_
// against the background surface: no fold, normals agreeing at least as well or within the
// surface tolerance), the edges in the order of their new triangles' quality; the gate is the
// tetrahedra's, not the triangles' (the surface stage's choice asks the worse triangle to get
// better, and refuses the swap of a needle fan whose new triangles are no better but whose
// tetrahedra are). The surface stage meets the same edges before the volume is meshed, when the
// shell of such an edge, made of the coarse input's tetrahedra by the wall, is often star-shaped
// from neither vertex and the cavity grows into other triangles of the wall (code 5): a fan of
// needle wall triangles from a finely split line to one wall point is left, and no volume move
// mends the tetrahedra on it. The finished volume's shells are small, so the swap is taken here.
// The tetrahedra made go to `shell`. Returns the swaps done.
int swap_wall_edges(msh& m, Vec1<const int> tagvol, const SrfBackground& back, double qbad, std::vector<int>& shell) {
  if (m.nface <= 0 || m.nelem <= 0 || back.nfacb <= 0 || back.counter == nullptr) return 0;
  // the surfaces that stay: those not adapted and those of periodic conditions (per reference from 1)
  const std::vector<int> tags = am_surfacetags_(m);
  std::vector<int> lock(tags.size(), 0);
  for (std::size_t r = 1; r < lock.size(); ++r) lock[r] = tags[r - 1] == 1 ? 0 : 1;
  // the cavity blocks their triangles (0-based)
  std::vector<int> srfflag(std::size_t(std::max(m.nsurf, 1)), 1);
  for (std::size_t r = 1; r < lock.size() && r <= srfflag.size(); ++r) srfflag[r - 1] = lock[r];
  CavMesh c = cav_of(m, srfflag.data());
  const auto work = std::make_unique<FaceSwapWork>();
  int io[kInsIoptLen];
  double ro[kInsRoptLen];
  const double tol = at(Vec1<const double>(m.dopt), Dopt::geoapp);
  const Cols<const int> bface(m.bface, 4), fsufa(m.fsufa, 4), tm(m.intmat, 4);
  const Cols<const double> xyz(m.coord, 3);
  const Vec1<const int> lk(lock.data());
  int nswap = 0;
  for (int sweep = 0; sweep < kWallSwapSweeps; ++sweep) {
    const std::vector<Bad> bad = worst_first(m, tagvol, qbad);
    if (bad.empty()) break;
    const VertexTriangles vt(m);
    shell.reserve(shell.size() + 8 * bad.size());
    int done = 0;
    for (const Bad& b : bad) {
      if (tm(1, b.t) <= 0 || !(m.vele1[b.t - 1] > qbad)) continue;
      const double qold = m.vele1[b.t - 1];
      // the wall triangles of b: on a vertex's list, live, with b on one side
      int walls[4], nwall = 0;
      for (int k = 1; k <= 4; ++k) {
        const int v = tm(k, b.t);
        if (v < 1 || v > m.npoin) continue;
        for (int j = vt.start[std::size_t(v)]; j < vt.start[std::size_t(v) + 1]; ++j) {
          const int f = vt.tri[std::size_t(j)];
          if (bface(1, f) <= 0 || (bface(4, f) != b.t && fsufa(4, f) != b.t)) continue;
          if (std::find(walls, walls + nwall, f) == walls + nwall && nwall < 4) walls[nwall++] = f;
        }
      }
      bool swapped = false;
      for (int w = 0; w < nwall && !swapped; ++w) {
        const int f = walls[w];
        if (bface(1, f) <= 0 || lock[std::size_t(m.lfasu[f - 1])] == 1) continue;
        // the qualities the evaluation reads, as the triangles now are
        for (int k = 0; k <= 3; ++k) {
          const int g = k == 0 ? f : fsufa(k, f);
          if (g < 1 || g > c.nface || bface(1, g) <= 0) continue;
          double area = 0.0, q = 0.0, nrm[3];
          int ierr = 0;
          zub_quafacmap_(1, bface.col(g), xyz, Vec1<const int>(m.lpoib), Cols<const int>(m.bconi, 6),
                         Cols<const double>(m.bconr, 5), Cols<const double>(m.usrmet1, 6), area, q, nrm, ierr);
          m.hface2[g - 1] = q;
        }
        FaceSwapEval ev;
        tryfacswp_(c, lk, back, f, ev, nullptr);
        // the edges whose swap keeps the wall's shape and its sizes, best new triangles first
        int ncand = 0, cand[3];
        for (int k = 1; k <= 3; ++k) {
          if (ev.status[k - 1] != 1 || !(ev.anew[k - 1] >= ev.aold[k - 1] || ev.anew[k - 1] >= tol)) continue;
          if (!keeps_wall_sizes(m, f, k, ev.g[2 * k - 2], ev.g[2 * k - 1])) continue;
          int i = ncand++;
          for (; i > 0 && ev.qnew[cand[i - 1] - 1] > ev.qnew[k - 1]; --i) cand[i] = cand[i - 1];
          cand[i] = k;
        }
        for (int i = 0; i < ncand && !swapped; ++i) {
          const int k = cand[i];
          for (int keep = 0; keep < 2 && !swapped; ++keep) {
            inssetopt_(0, io, ro);
            inssetgeoapp_(0, io, ro, -1.0);
            inssetiblkfa_(0, io, ro, 1);
            inssetngwstp_(0, io, ro, kWallSwapGrowth);
            inssetqemax_(0, io, ro, kLateMoveGain * qold);
            int nelem0 = 0, nface0 = 0, jerr = 0, full = 0;
            dofaceswp_(c, io, ro, lk, tagvol, *work, f, ev.g[2 * k - 2 + keep], k, -1.0, -1.0, nullptr, nelem0,
                       nface0, jerr, &full);
            if (full != 0) {
              sync(m, c);
              return nswap;
            }
            if (jerr != 0) continue;
            swapped = true;
            for (int t = nelem0 + 1; t <= c.nelem; ++t) shell.push_back(t);
          }
        }
      }
      sync(m, c);
      if (swapped) ++done;
    }
    nswap += done;
    if (done == 0) break;
  }
  return nswap;
}

// How far, as a share of the edge, a cap vertex may lie from the opposite edge it is moved onto.
constexpr double kCapReach = 0.25;
// The share of the edge kept clear at each end: nearer an end the vertex makes a short edge, which
// the collapse below treats.
constexpr double kCapEndShare = 0.1;
// Capacity of the cavity (tetrahedra, boundary triangles) of a cap collapse.
constexpr int kCapCavity = 4000;
// Tetrahedra the cavity of a cap collapse may take in beyond the ball and the shell.
constexpr int kCapGrowth = 40;

// A (vertex, edge) pair of a tetrahedron where the vertex lies beside the edge of its opposite
// face: its distance from the edge as a share of the edge's length, where its foot lies along the
// edge (0 at a, 1 at c), the vertex and the edge.
struct Cap {
  double share, s;
  int v, a, c;
};
inline constexpr int kCapPairs = 12;  // four vertices, three edges of the opposite face each

// The pairs of tetrahedron t, in the mean metric of its four vertices, whose foot lies between
// kCapEndShare and 1 - kCapEndShare along the edge and whose distance from it is at most kCapReach
// of its length, nearest first. Returns their count.
int cap_pairs(const msh& m, int t, Cap* caps) {
  const Cols<const int> tm(m.intmat, 4);
  const Cols<const double> cxyz(m.coord, 3), met(m.usrmet1, 6);
  double mean[6] = {0, 0, 0, 0, 0, 0};
  for (int l = 1; l <= 4; ++l)
    for (int r = 0; r < 6; ++r) mean[r] += 0.25 * met(r + 1, tm(l, t));
  int ncand = 0;
  for (int k = 1; k <= 4; ++k)
    for (int i = 1; i <= 4; ++i)
      for (int j = i + 1; j <= 4; ++j) {
        if (i == k || j == k) continue;
        const int v = tm(k, t), a = tm(i, t), e = tm(j, t);
        const double u[3] = {cxyz(1, e) - cxyz(1, a), cxyz(2, e) - cxyz(2, a), cxyz(3, e) - cxyz(3, a)};
        const double w[3] = {cxyz(1, v) - cxyz(1, a), cxyz(2, v) - cxyz(2, a), cxyz(3, v) - cxyz(3, a)};
        const double uu = tumu3_(u, mean);
        if (!(uu > 0.0)) continue;
        double mu[3];
        mu3_(u, mean, mu);
        const double sfoot = dot3(w, mu) / uu;
        if (sfoot < kCapEndShare || sfoot > 1.0 - kCapEndShare) continue;
        const double d[3] = {w[0] - sfoot * u[0], w[1] - sfoot * u[1], w[2] - sfoot * u[2]};
        const double share = std::sqrt(std::max(tumu3_(d, mean), 0.0) / uu);
        if (share > kCapReach) continue;
        int q = ncand++;
        for (; q > 0 && caps[q - 1].share > share; --q) caps[q] = caps[q - 1];
        caps[q] = {share, sfoot, v, a, e};
      }
  return ncand;
}

// A new point staged after the last one (npoin + 1, counts unchanged) as a copy of wall point v: its
// metric, its boundary record (boundary number nbpoi + 1, pointing back at it), its colour, and no
// mark, base or renumbering of its own. The caller places it, and takes it into the counts or drops
// its boundary number.
int stage_wall_point(msh& m, int v) {
  const int p = m.npoin + 1, bv = m.lpoib[v - 1], bn = m.nbpoi + 1;
  Cols<double> met(m.usrmet1, 6), br(m.bconr, 5);
  Cols<int> bi(m.bconi, 6);
  for (int r = 1; r <= 6; ++r) met(r, p) = met(r, v);
  for (int r = 1; r <= 6; ++r) bi(r, bn) = bi(r, bv);
  for (int r = 1; r <= 5; ++r) br(r, bn) = br(r, bv);
  bi(1, bn) = p;
  m.lpoib[p - 1] = bn;
  if (m.colpoi != nullptr) m.colpoi[p - 1] = m.colpoi[v - 1];
  if (m.pmark != nullptr) m.pmark[p - 1] = 0;
  if (m.lpoin != nullptr) m.lpoin[p - 1] = p;
  m.base[p - 1] = 0;
  return p;
}

// The worst tetrahedra of the adapted domains (quality above qbad, stored scale), worst first, whose
// vertex v lies near an edge (a, c) of its opposite face, in the mean metric of the tetrahedron:
// its foot on the edge lies between a tenth and nine tenths of the edge and its distance from the
// edge is at most kCapReach of the edge's length (nearest first). Such a cap is flat whatever the
// swaps do: the edge's split lands beside v, and neither the swap of (a, c) from v nor a move of v
// off the edge makes every tetrahedron better. The ball of v with the shell of (a, c) is re-meshed
// by the cavity operator as the ball of a point at v's foot on the edge: the edge goes and that
// point takes v's place between a and c. For an interior v on an interior edge the point is v
// itself, moved. With `walls` (surface adaptation on) and a tetrahedron worse than
// kWorstWallCapQuality, a wall point v of a free plane
// (on_free_plane, surface not locked) takes an edge of its own wall triangle whose other triangle
// lies on the same surface and plane: a new point of v's wall record goes to the foot, and v goes
// with the cavity, whose wall part (v's triangles and the edge's other one) is re-meshed from it.
// Where an outer face of the cavity makes a flat or poor tetrahedron with the point, the tetrahedron
// behind it (or, for a wall face of that plane, the face) joins the cavity, up to kCapGrowth times.
// The collapse is taken only when every new tetrahedron has a positive volume and is better than
// kLateMoveGain times the bad one (measured before, then the operator's bound, which may neither
// grow the cavity nor remove any point but v); else everything goes back. The tetrahedra made go to
// `shell`. Returns the caps collapsed.
int collapse_caps_onto_edges(msh& m, Vec1<const int> tagvol, bool walls, double qbad, std::vector<int>& shell) {
  if (m.nelem <= 0) return 0;
  const std::vector<Bad> bad = worst_first(m, tagvol, qbad);
  if (bad.empty()) return 0;
  // the surfaces that stay (not adapted or of periodic conditions) block the cavity (0-based)
  const std::vector<int> tags = am_surfacetags_(m);
  std::vector<int> srfflag(std::size_t(std::max(m.nsurf, 1)), 1);
  for (std::size_t r = 1; r <= tags.size() && r <= srfflag.size(); ++r) srfflag[r - 1] = tags[r - 1] == 1 ? 0 : 1;
  CavMesh c = cav_of(m, srfflag.data());
  const auto work = std::make_unique<CavWork>();
  const SurfaceFlags flags(m);
  // the wall triangles of each point, as the wall collapses change them
  LiveVertexTriangles vt(m);
  const Cols<const int> tm(m.intmat, 4), vs(m.esuel, 4), bface(m.bface, 4), fsufa(m.fsufa, 4);
  const Cols<double> xyz(m.coord, 3);
  const Cols<const double> cxyz(m.coord, 3), met(m.usrmet1, 6);
  std::vector<int> ball(kCapCavity + 1), bpos(kCapCavity + 1), esue(kCapCavity + 1), ledg(kCapCavity + 1),
      lfac(kCapCavity + 1), cavt, cavf, hull;
  int io[kInsIoptLen];
  double ro[kInsRoptLen];
  shell.reserve(shell.size() + 16 * bad.size());
  int ncap = 0;
  for (const Bad& b : bad) {
    if (tm(1, b.t) <= 0 || !(m.vele1[b.t - 1] > qbad)) continue;
    const double qold = m.vele1[b.t - 1];
    Cap caps[kCapPairs];
    const int ncand = cap_pairs(m, b.t, caps);
    for (int i = 0; i < ncand; ++i) {
      if (tm(1, b.t) <= 0) break;
      const Cap& cp = caps[i];
      const int v = cp.v;
      const bool wall = m.lpoib[v - 1] > 0;
      if (wall && (!walls || !(qold > kWorstWallCapQuality / kQualScale)))
        continue;
      const std::vector<int>* vtri = nullptr;
      if (wall) {
        vtri = &vt.of(m, v);
        if (!on_free_plane(m, vtri->data(), int(vtri->size()), flags.tags())) continue;
      }
      // the ball of v and the shell of (a, c), from the bad tetrahedron
      int nball = 0, berr = 0, nesue = 0, nfac = 0, serr = 0, isurf = 0;
      volmark::with_counter(c, [&](StampCounter& sc) {
        ball3_(tm, vs, Vec1<int>(m.lelem), sc, v, b.t, kCapCavity, nball, Vec1<int>(ball.data()),
               Vec1<int>(bpos.data()), berr);
      });
      if (berr != 0) continue;
      volmark::with_counter(c, [&](StampCounter& sc) {
        shell3mc_(bface, Cols<const int>(m.fsufa, 4), tm, vs, Vec1<int>(m.lface), Vec1<int>(m.lelem), sc, cp.a, cp.c,
                  0, b.t, kCapCavity, nesue, Vec1<int>(esue.data()), Vec1<int>(ledg.data()), kCapCavity, nfac,
                  Vec1<int>(lfac.data()), serr, isurf);
      });
      if (serr != 0) continue;
      // an interior point takes an interior edge; a wall point an edge of its plane between two
      // triangles of its surface
      cavf.clear();
      double plane0[3] = {0, 0, 0}, plane_n[3] = {0, 0, 0};
      int plane_ref = 0;
      // a wall triangle of v's surface in v's plane
      auto in_plane = [&](int g) {
        if (g < 1 || g > m.nface || bface(1, g) <= 0 || m.lfasu[g - 1] != plane_ref) return false;
        const double nn = std::sqrt(dot3(plane_n, plane_n));
        for (int q = 1; q <= 3; ++q) {
          const double e3[3] = {cxyz(1, bface(q, g)) - plane0[0], cxyz(2, bface(q, g)) - plane0[1],
                                cxyz(3, bface(q, g)) - plane0[2]};
          if (!(nn > 0.0) || std::fabs(dot3(plane_n, e3)) > 1e-10 * nn * std::max(std::sqrt(dot3(e3, e3)), 1e-300))
            return false;
        }
        return true;
      };
      if (!wall) {
        if (isurf != 0 || nfac != 0) continue;
      } else {
        if (isurf == 0) continue;
        // v's wall triangle on the edge and the triangle across it, on the same surface and plane
        cavf.assign(vtri->begin(), vtri->end());
        int fv = 0, g = 0;
        for (const int f : cavf) {
          int has = 0;
          for (int k = 1; k <= 3; ++k) has += bface(k, f) == cp.a || bface(k, f) == cp.c;
          if (has == 2) fv = f;
        }
        bool ok = false;
        if (fv > 0) {
          int kk = 0;
          for (int k = 1; k <= 3; ++k)
            if (bface(k, fv) == v) kk = k;
          g = kk > 0 ? fsufa(kk, fv) : 0;
          ok = g > 0 && g <= m.nface && bface(1, g) > 0 && m.lfasu[g - 1] == m.lfasu[fv - 1];
        }
        if (ok) {
          double e1[3], e2[3];
          for (int r = 0; r < 3; ++r) {
            plane0[r] = cxyz(r + 1, bface(1, fv));
            e1[r] = cxyz(r + 1, bface(2, fv)) - plane0[r];
            e2[r] = cxyz(r + 1, bface(3, fv)) - plane0[r];
          }
          crosprd_(plane_n, e1, e2);
          plane_ref = m.lfasu[fv - 1];
          ok = plane_ref >= 1 && plane_ref <= int(srfflag.size()) && srfflag[std::size_t(plane_ref - 1)] == 0 && in_plane(g);
        }
        if (ok) cavf.push_back(g);
        if (!ok || int(cavf.size()) > kCapCavity) continue;
      }
      cavt.assign(ball.begin(), ball.begin() + nball);
      for (int j = 0; j < nesue; ++j)
        if (std::find(cavt.begin(), cavt.end(), esue[std::size_t(j)]) == cavt.end()) cavt.push_back(esue[std::size_t(j)]);
      if (int(cavt.size()) > kCapCavity || rejectbl_(tagvol, int(cavt.size()), Vec1<const int>(cavt.data()),
                                                     Vec1<const int>(m.coltet)) != 0)
        continue;
      // the apex at the foot on the edge: v itself, or for a wall point a new point of its wall
      // record that takes its place (v goes with the cavity); every new tetrahedron (an outer face
      // of the cavity, the apex) measured
      const double old[3] = {cxyz(1, v), cxyz(2, v), cxyz(3, v)};
      int apex = v;
      if (wall) {
        if (m.npoin >= m.npmax || m.nbpoi >= m.nbpmax) continue;
        apex = stage_wall_point(m, v);
      }
      for (int r = 1; r <= 3; ++r) xyz(r, apex) = cxyz(r, cp.a) + cp.s * (cxyz(r, cp.c) - cxyz(r, cp.a));
      auto drop_apex = [&]() {
        if (apex != v) m.lpoib[apex - 1] = 0;
      };
      const int mk = volmark::fresh_mark(c);
      for (const int t : cavt) m.lelem[t - 1] = mk;
      // a face that makes a flat or too poor tetrahedron with the apex brings its outer tetrahedron
      // (or, a wall face of v's plane, itself) in
      bool good = false;
      for (int grow = 0; grow <= kCapGrowth && !good; ++grow) {
        good = true;
        int add = 0, addf = 0;
        for (std::size_t j = 0; j < cavt.size() && good; ++j) {
          const int t = cavt[j];
          for (int k = 1; k <= 4 && good; ++k) {
            const int nb = vs(k, t);
            if (nb > 0 && m.lelem[nb - 1] == mk) continue;
            const int f0 = tm(kTetFace[k - 1][0], t), f1 = tm(kTetFace[k - 1][1], t), f2 = tm(kTetFace[k - 1][2], t);
            if (f0 == apex || f1 == apex || f2 == apex) continue;
            if (nb < 0 && std::find(cavf.begin(), cavf.end(), -nb) != cavf.end()) continue;
            double vol = 0.0, q = 0.0, h = 0.0;
            int flag = 0;
            qualtet0_(f0, f1, f2, apex, cxyz, met, vol, q, h, flag, 1, -1.0, &work->tetlogs);
            if (vol > 0.0 && q < kLateMoveGain * qold) continue;
            good = false;
            if (grow < kCapGrowth && wall && nb < 0 && in_plane(-nb)) addf = -nb;
            const int d = nb > 0 ? m.coltet[nb - 1] : 0;
            if (grow < kCapGrowth && nb > 0 && d >= 1 && d <= m.ndom && tagvol[d] == 1) add = nb;
          }
        }
        if (good || int(cavt.size()) >= kCapCavity || int(cavf.size()) >= kCapCavity) break;
        if (addf != 0) {
          cavf.push_back(addf);
        } else if (add != 0) {
          cavt.push_back(add);
          m.lelem[add - 1] = mk;
        } else {
          break;
        }
      }
      // no interior point may go with v: each lies on an outer face
      if (good && wall) {
        hull.clear();
        for (const int t : cavt)
          for (int k = 1; k <= 4; ++k) {
            const int nb = vs(k, t);
            if ((nb > 0 && m.lelem[nb - 1] == mk) ||
                (nb < 0 && std::find(cavf.begin(), cavf.end(), -nb) != cavf.end()))
              continue;
            for (int l = 0; l < 3; ++l) hull.push_back(tm(kTetFace[k - 1][l], t));
          }
        for (std::size_t j = 0; j < cavt.size() && good; ++j)
          for (int k = 1; k <= 4 && good; ++k) {
            const int x = tm(k, cavt[j]);
            good = x == v || m.lpoib[x - 1] > 0 || std::find(hull.begin(), hull.end(), x) != hull.end();
          }
      }
      if (good) {
        inssetopt_(0, io, ro);
        inssetgeoapp_(0, io, ro, -1.0);
        inssetiblkfa_(0, io, ro, 1);
        inssetiblkel_(0, io, ro, 1);
        inssetngwstp_(0, io, ro, 0);
        inssetnorempts_(0, io, ro, wall ? 2 : 1);
        inssetqemax_(0, io, ro, kLateMoveGain * qold);
        std::copy(cavt.begin(), cavt.end(), esue.begin());
        std::copy(cavf.begin(), cavf.end(), lfac.begin());
        CavLists cl{kCapCavity, int(cavt.size()), esue.data(), kCapCavity, int(cavf.size()), lfac.data()};
        const int nelem0 = c.nelem;
        int full = 0, code = 0, iinfo[7] = {};
        double rinfo[3] = {};
        if (wall) c.npoin = apex, c.nbpoi = m.nbpoi + 1;
        insmetgen_(c, io, ro, apex, wall ? int(cavf.size()) : 0, wall ? cavf.data() : nullptr, cl, *work, full, iinfo,
                   rinfo, code);
        good = code == 0 && full == 0;
        if (wall && !good) c.npoin = m.npoin, c.nbpoi = m.nbpoi;
        // every tetrahedron of the old ball must have gone with the cavity
        for (int j = 0; j < nball && good; ++j)
          if (tm(1, ball[std::size_t(j)]) > 0) {
            kprint("  ## ERROR: LATE MEND: CAP COLLAPSE KEPT A TETRAHEDRON OF THE BALL ", v, ball[std::size_t(j)]);
            vardoa_internalexit_();
          }
        if (good) {
          ++ncap;
          if (wall) m.base[v - 1] = 0;
          for (int t = nelem0 + 1; t <= c.nelem; ++t) {
            shell.push_back(t);
            for (int k = 1; k <= 4; ++k) m.base[tm(k, t) - 1] = t;
          }
          sync(m, c);
          break;
        }
        if (full != 0) {
          for (int r = 0; r < 3; ++r) xyz(r + 1, v) = old[r];
          drop_apex();
          sync(m, c);
          return ncap;
        }
      }
      for (int r = 0; r < 3; ++r) xyz(r + 1, v) = old[r];
      drop_apex();
    }
  }
  sync(m, c);
  return ncap;
}

// The apex that makes the tetrahedron with face (a, b, c) and its fourth vertex on the side of x
// regular in the metric mm: the face centroid plus the metric normal of the face, M^-1 n (the
// adjugate serves, the length is set after), scaled to the height sqrt(2/3) l of the regular
// tetrahedron, l the mean metric length of the face's edges. False for a flat face or metric.
bool regular_apex(Cols<const double> xyz, const int* face, const double* x, const double* mm, double* apex) {
  double g[3], e1[3], e2[3], n[3];
  for (int r = 0; r < 3; ++r) {
    g[r] = (xyz(r + 1, face[0]) + xyz(r + 1, face[1]) + xyz(r + 1, face[2])) / 3.0;
    e1[r] = xyz(r + 1, face[1]) - xyz(r + 1, face[0]);
    e2[r] = xyz(r + 1, face[2]) - xyz(r + 1, face[0]);
  }
  crosprd_(n, e1, e2);
  double adj[6];
  metadj_(mm, adj);
  double dir[3];
  mu3_(n, adj, dir);
  const double dl = std::sqrt(std::max(tumu3_(dir, mm), 0.0));
  double lf = 0.0;
  for (int l = 0; l < 3; ++l) {
    const int p = face[l], q = face[(l + 1) % 3];
    const double d[3] = {xyz(1, q) - xyz(1, p), xyz(2, q) - xyz(2, p), xyz(3, q) - xyz(3, p)};
    lf += std::sqrt(std::max(tumu3_(d, mm), 0.0)) / 3.0;
  }
  if (!(dl > 0.0) || !(lf > 0.0)) return false;
  const double side = (x[0] - g[0]) * n[0] + (x[1] - g[1]) * n[1] + (x[2] - g[2]) * n[2];
  const double h = std::sqrt(2.0 / 3.0) * lf / dl * (side < 0.0 ? -1.0 : 1.0);
  for (int r = 0; r < 3; ++r) apex[r] = g[r] + h * dir[r];
  return true;
}

// The widened unit range of the late mend's second round of interior moves: the unit range
// [kSwapShortEdge, kSwapLongEdge] stretched by 15 % at both ends. Over the whole volume
// optimisation such a range costs unit edges on anisotropic meshes; kept to the few worst
// tetrahedra it mends the one a narrow range leaves (the cube refined to 0.02: 2.73 becomes 2.50).
constexpr double kWideRange = 1.15;
constexpr double kWideShortEdge = kSwapShortEdge / kWideRange;
constexpr double kWideLongEdge = kSwapLongEdge * kWideRange;
// The worst tetrahedra (worst first) whose points the widened round may move: on the anisotropic
// cube hundreds of tetrahedra pass the mend's bound, and a wide move of all of them changed the
// re-optimised mesh's worst for the worse.
constexpr int kWideTurns = 16;

// Capacity of the ball of an interior point that the late mend moves.
constexpr int kWorstBall = 4000;

// The worst tetrahedra of the adapted domains (quality above qbad, stored scale), worst first, move
// their interior points one at a time towards the apex that makes the tetrahedron regular in its
// mean metric (regular_apex), through the target move movptoemet_: all of the way, then half, a
// quarter and an eighth; the first target the move takes ends the point's turn. The move's gate
// (tgain 0.999) keeps only a move that makes the worst tetrahedron of the point's ball better. The
// volume optimisation's own moves keep the adapted edge lengths and so leave such a tetrahedron
// where every better place of its point lengthens or shortens an edge; here a target is taken only
// when it leaves at least as many edges of the point in the unit range [kSwapShortEdge,
// kSwapLongEdge] (lengths in the mean of the two ends' metrics, the point's metric kept). A point
// of one of the first nwide tetrahedra of the list whose four vertices are all interior, or that
// stands on a boundary triangle (three boundary vertices: the sliver on a wall of the "linear" cube,
// 16.4 in quality without this round), when none of these targets moves it, gets a second round
// of finer steps (all of the way, three quarters, a half, ... a sixteenth) in the widened range
// (with one or two boundary vertices, next to a wall or a frozen piece face, such wide moves made
// the split road's worst element worse): a target is taken there when each edge of the point
// ends in [kWideShortEdge, kWideLongEdge] or no farther from it than it was. The tetrahedra of the
// moved balls go to `shell`. Returns the points moved.
int relax_interior_points(msh& m, Vec1<const int> tagvol, double qbad, int nwide, std::vector<int>& shell) {
  if (m.nelem <= 0 || m.npoin >= m.npmax) return 0;
  const Cols<const int> tm(m.intmat, 4), vs(m.esuel, 4);
  const Cols<const double> xyz(m.coord, 3), met(m.usrmet1, 6);
  const std::vector<Bad> bad = worst_first(m, tagvol, qbad);
  if (bad.empty()) return 0;
  LateMoves moves(m, tagvol);
  const MoveBall& ball = moves.store->ball;
  std::vector<int> besup(kWorstBall + 1), bpos(kWorstBall + 1), nbr;
  // the last turn that listed each vertex as a neighbour: a ball of thousands of tetrahedra lists
  // its vertices in one pass
  std::vector<int> listed(std::size_t(m.npoin) + 1, 0);
  int turn = 0;
  shell.reserve(shell.size() + 32 * bad.size());
  int nmov = 0;
  for (std::size_t i = 0; i < bad.size(); ++i) {
    const Bad& b = bad[i];
    int nbnd = 0;
    for (int k = 1; k <= 4; ++k) nbnd += m.lpoib[tm(k, b.t) - 1] != 0;
    const bool wide_turn = i < std::size_t(std::max(nwide, 0)) && (nbnd == 0 || nbnd == 3);
    for (int k = 1; k <= 4; ++k) {
      if (tm(1, b.t) <= 0 || !(m.vele1[b.t - 1] > qbad)) break;
      const int v = tm(k, b.t);
      if (m.lpoib[v - 1] > 0) continue;
      double mean[6] = {0, 0, 0, 0, 0, 0};
      for (int l = 1; l <= 4; ++l)
        for (int r = 0; r < 6; ++r) mean[r] += 0.25 * met(r + 1, tm(l, b.t));
      int face[3], nf = 0;
      for (int l = 1; l <= 4; ++l)
        if (l != k) face[nf++] = tm(l, b.t);
      const double here[3] = {xyz(1, v), xyz(2, v), xyz(3, v)};
      double apex[3];
      if (!regular_apex(xyz, face, here, mean, apex)) continue;
      int nball = 0, berr = 0;
      ball3_(tm, vs, Vec1<int>(m.lelem), moves.counters.mesh, v, b.t, kWorstBall, nball, Vec1<int>(besup.data()),
             Vec1<int>(bpos.data()), berr);
      if (berr != 0) continue;
      nbr.clear();
      ++turn;
      listed[std::size_t(v)] = turn;
      for (int j = 0; j < nball; ++j)
        for (int l = 1; l <= 4; ++l) {
          const int n = tm(l, besup[std::size_t(j)]);
          if (listed[std::size_t(n)] != turn) {
            listed[std::size_t(n)] = turn;
            nbr.push_back(n);
          }
        }
      // the metric length of the edge from x to neighbour n, the point's metric kept
      auto length = [&](const double* x, int n) {
        const double d[3] = {xyz(1, n) - x[0], xyz(2, n) - x[1], xyz(3, n) - x[2]};
        return 0.5 * (std::sqrt(std::max(tumu3_(d, met.col(v)), 0.0)) + std::sqrt(std::max(tumu3_(d, met.col(n)), 0.0)));
      };
      auto in_range = [&](const double* x) {
        int count = 0;
        for (const int n : nbr) {
          const double l = length(x, n);
          count += l >= kSwapShortEdge && l <= kSwapLongEdge;
        }
        return count;
      };
      // whether each edge from x ends in the widened range or no farther from it than from here
      auto in_wide_range = [&](const double* x) {
        for (const int n : nbr) {
          const double l = length(x, n);
          if (l >= kWideShortEdge && l <= kWideLongEdge) continue;
          const double l0 = length(here, n);
          if (l < kWideShortEdge ? l < l0 : l > l0) return false;
        }
        return true;
      };
      const int nin = in_range(here);
      auto try_move = [&](double s, bool wide) {
        const double target[3] = {here[0] + s * (apex[0] - here[0]), here[1] + s * (apex[1] - here[1]),
                                  here[2] + s * (apex[2] - here[2])};
        if (wide ? !in_wide_range(target) : in_range(target) < nin) return 0;
        const double none[3] = {0.0, 0.0, 0.0};
        int ierr = 0, noroom = 0;
        moves.move(m, v, target, none, 0, b.t, 0, ierr, noroom);
        if (noroom != 0) return -1;
        return ierr == 0 ? 1 : 0;
      };
      constexpr double kSteps[4] = {1.0, 0.5, 0.25, 0.125};
      int moved = 0;
      for (int trial = 0; trial < 4 && moved == 0; ++trial) moved = try_move(kSteps[trial], false);
      if (moved == 0 && wide_turn) {
        constexpr double kWideSteps[8] = {1.0, 0.75, 0.5, 0.375, 0.25, 0.1875, 0.125, 0.0625};
        for (int trial = 0; trial < 8 && moved == 0; ++trial) moved = try_move(kWideSteps[trial], true);
      }
      if (moved != 1) continue;
      ++nmov;
      for (int j = 1; j <= ball.nesup; ++j) shell.push_back(ball.esup[j]);
    }
  }
  moves.counters.store(m);
  return nmov;
}

}  // namespace

int am_unitmshworst_(msh& m, AdaptRun& run, int& nnew) {
  if (m.nelem <= 0) return 0;
  // Wall edges and points first: the collapse below never changes the boundary.
  std::vector<int> shell;
  const bool walls = at(Vec1<const int>(m.iopt), Iopt::surface_adaptation) >= 1;
  const int nswap = walls ? swap_wall_edges(m, run.tagvol, run.back, kLateMendWorst / kQualScale, shell) : 0;
  const int nmoved = walls ? relocate_wall_points(m, run.tagvol, &run.back, kLateMendWorst / kQualScale, shell) : 0;
  const int ncap = collapse_caps_onto_edges(m, run.tagvol, walls, kWorstCapQuality / kQualScale, shell);
  std::vector<int> srfflag(std::size_t(std::max(m.nsurf, 1)), 1);
  CavMesh c = cav_of(m, srfflag.data());
  const auto work = std::make_unique<CavWork>();
  // the working set of the volume loop's collapse
  int io[kInsIoptLen];
  double ro[kInsRoptLen];
  inssetopt_(0, io, ro);
  inssetiblsrf_(0, io, ro, 1);
  insseticol_(0, io, ro, 1);
  inssetivolonly_(0, io, ro, 1);
  inssetngwstp_(0, io, ro, 20);
  inssetnorempts_(0, io, ro, -1);
  int ncand = 0, nremov = 0, ifull = 0;
  nnew = 0;
  remvolworst_(c, 0, io, ro, *work, Vec1<int>(m.base), Vec1<int>(m.lpoin), run.tagvol, Vec1<const int>(m.colpoi),
               at(Vec1<double>(m.dopt), Dopt::height_target2), kLateMendWorst / kQualScale, kSwapShortEdge,
               std::max(m.nwmax, 0), nnew, Vec1<int>(m.ledg1), ncand, nremov, ifull);
  sync(m, c);
  const int nrelax = relax_interior_points(m, run.tagvol, kWorstInteriorQuality / kQualScale, kWideTurns, shell);
  if (nremov > 0 || nswap > 0 || nmoved > 0 || ncap > 0 || nrelax > 0) {
    // The seeds: the tetrahedra made and those of the moved shells, then every other tetrahedron
    // still worse than the bound.
    const int stamp = fresh_mesh_stamp(m);
    const Cols<const int> tm(m.intmat, 4);
    const int cap = std::max(m.nwmax, 0);
    // a later swap, move or collapse may have taken a tetrahedron of an earlier shell
    for (const int t : shell)
      if (nnew < cap && t >= 1 && t <= m.nelem && tm(1, t) > 0) m.ledg1[nnew++] = t;
    for (int i = 0; i < nnew; ++i) {
      const int t = m.ledg1[i];
      if (t >= 1 && t <= m.nelem) m.lelem[t - 1] = stamp;
    }
    for (int t = 1; t <= m.nelem && nnew < cap; ++t)
      if (tm(1, t) > 0 && m.lelem[t - 1] != stamp && m.vele1[t - 1] > kLateMendWorst / kQualScale)
        m.ledg1[nnew++] = t;
  }
  if (at(Vec1<int>(m.iopt), Iopt::verbosity) >= 2)
    kprintf("  worst tetrahedra: %d wall edges swapped, %d wall points moved, %d caps collapsed onto edges, %d "
            "short-edge offers, %d vertices removed, %d interior points moved\n",
            nswap, nmoved, ncap, ncand, nremov, nrelax);
  return nremov + nswap + nmoved + ncap + nrelax;
}

MendStanding am_unitmshworststanding_(const msh& m, Vec1<const int> tagvol) {
  MendStanding s;
  const Cols<const int> tm(m.intmat, 4);
  const std::vector<char> held = held_vertices(m);
  for (int t = 1; t <= m.nelem; ++t) {
    if (tm(1, t) <= 0) continue;
    const int d = m.coltet[t - 1];
    if (d < 1 || d > m.ndom || tagvol[d] != 1) continue;
    if (!held.empty() && (held[std::size_t(tm(1, t))] || held[std::size_t(tm(2, t))] || held[std::size_t(tm(3, t))] ||
                          held[std::size_t(tm(4, t))]))
      continue;
    const double q = m.vele1[t - 1];
    s.worst = std::max(s.worst, q);
    s.bad += q > kLateMendWorst / kQualScale;
  }
  return s;
}

void am_unitmshvol_(msh& m, AdaptRun& run, bool locwk) {
  if (at(Vec1<int>(m.iopt), Iopt::current_volume) != 1) {
    kprint("  ## INFO: OLD VOLUME ADAPTATION ");
    kprint("  NO MORE MAINTAINED ");
    vardoa_invalidusage_();
  }
  if (int64_t(m.npmax) + int64_t(m.nemax) > int64_t(m.nwmax)) {
    kprint("  ## FATAL ERROR: WRONG ALLOCATION => REALLOCATE MEDGE ");
    kprint("  RE-COMPILATION NEEDED ");
    vardoa_internalexit_();
  }
  RunTimer timer;
  volume_loop(m, run, locwk);
  timer.print("   volume remeshing cpu time ", 29);
}

void am_unitmshline_(msh& m, AdaptRun& run) {
  for (int p = 1; p <= m.npoin; ++p) m.lpoin[p - 1] = p;
  SurfaceFlags flags(m);
  with_edge_mesh(m, run, flags,
                 [&](SrfEdgeMesh& em, SrfEdgeLists&, SrfFront&) { am_remeshlines_(m, run, em, flags.tag); });
}
