#include "kernel/adapt/am_adapvolglo.hpp"
#include "kernel/adapt/am_adapvolglo_locwk.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "kernel/adapt/am_cart3d.hpp"
#include "kernel/adapt/am_longedge.hpp"
#include "kernel/adapt/am_londge.hpp"
#include "kernel/adapt/am_remvol.hpp"
#include "kernel/cavity/am_cavbudget.hpp"
#include "kernel/geometry/am_periosrf.hpp"
#include "kernel/locate/am_filpoi.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/quality/am_tetgeom.hpp"
#include "kernel/swap/am_mesh.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "kernel/topo/am_mesh0_compact.hpp"
#include "kernel/topo/am_mesh_sort.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "meshio/am_inout.hpp"
#include "support/am_chrono.hpp"
#include "support/uti_vec3.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_msh.hpp"

namespace {

constexpr double kShort = 0.9;   // collapse threshold
constexpr double kLong = 1.41;   // split threshold
constexpr int kShellCap = 1000;   // tetrahedra of one edge shell that shell_vertices walks
constexpr double kClearLen = 0.75;  // metric length a pushed split point keeps from the vertex beside it
constexpr double kPushCap = 0.2;    // longest push of a split point off its edge, in its metric
constexpr int kLongShellCap = 64;   // tetrahedra of a long edge's shell that its removal takes

// The loop's timers: created and reset on entry, freed on return.
struct Timers {
  int64_t h[5] = {};
  Timers() {
    for (auto& t : h) {
      const int create = -2;
      fchrono2_(&create, &t);
    }
  }
  ~Timers() {
    for (auto& t : h) {
      const int release = -1;
      fchrono2_(&release, &t);
    }
  }
  void op(int i, int code) { fchrono2_(&code, &h[i]); }
  double wall(int i) const {
    double t[3] = {};
    fchrono2_gettimes_(&h[i], t);
    return t[0];
  }
  void print(std::string_view label, int i) const {
    char text[256];
    int len = 0;
    fchrono2_prttimes_(&h[i], text, &len, sizeof text);
    kprint(label, std::string_view(text));
  }
};

void print_stats(std::string_view title, const int* stats) {
  kline(title);
  for (int code = 1; code <= kInsStats; ++code)
    if (stats[code - 1] > 0) kprint("    error ", code, ": ", stats[code - 1]);
}

void write_debug(msh* mesh, std::string_view meshname, std::string_view solname, const VolMesh& m) {
  const CavMesh& c = m.cav;
  if (!gmfwrtmet_(solname, 3, c.npoin, Cols<const double>(c.met, 6))) gmf_debug_unwritten(solname);
  if (!gmfwrtmshgeo_(mesh, meshname, 3, c.npoin, c.nelem, c.nface, Cols<const double>(c.coord, 3),
                     Cols<const int>(c.intmat, 4), Cols<const int>(c.bface, 4), Vec1<const int>(c.lfasu), c.nbpoi,
                     Cols<const int>(c.bconi, c.nbcoi)))
    gmf_debug_unwritten(meshname);
}

// The point filter holds the boundary, coloured and new vertices only (fixpoi not 0): the interior
// vertices kept from before the split passes are not in it, so a split point the filter accepts may
// still land next to one of them. Split point p was made on local edge j (kLnoed3 order, 1..6) of
// tetrahedron t; collects into `near` the vertices of that edge's shell, other than its two ends,
// with fixpoi 0, or all of them with `all`. False when the walk cannot close the shell within
// kShellCap tetrahedra: such a candidate is left to the filter alone.
bool shell_vertices(CavMesh& c, int t, int j, const int* fixpoi, bool all, std::vector<int>& esue,
                    std::vector<int>& ledg, std::vector<int>& near, int& nesue) {
  const Cols<const int> tets(c.intmat, 4);
  const int a = tets(kLnoed3[j - 1][0], t), b = tets(kLnoed3[j - 1][1], t);
  int ierr = 0, open = 0, sidetet[2], sidefac[2];
  nesue = 0;
  StampCounter counter(c.imark);
  shell3_(tets, Cols<const int>(c.esuel, 4), Vec1<int>(c.lelem), counter, a, b, t, kShellCap, nesue,
          Vec1<int>(esue.data()), Vec1<int>(ledg.data()), ierr, 0, open, sidetet, sidefac);
  c.imark = counter.value;
  near.clear();
  if (ierr != 0) return false;
  for (int i = 0; i < nesue; ++i) {
    const int e = esue[std::size_t(i)];
    for (int k = 1; k <= 4; ++k) {
      const int q = tets(k, e);
      if (q == a || q == b || (!all && fixpoi[q - 1] != 0)) continue;
      if (std::find(near.begin(), near.end(), q) == near.end()) near.push_back(q);
    }
  }
  return true;
}

// True when one of the vertices `near` lies within the filter's own bound (metric length
// kFilterLen, same <= rule) of point x with metric mx. Such a vertex already fills the stretch of
// the long edge that x would fill: inserted, x only makes a short edge with it, which no later
// operation mends (collapsing it makes long edges).
bool near_vertex(const CavMesh& c, const std::vector<int>& near, const double* x, const double* mx) {
  const Cols<const double> xyz(c.coord, 3), met(c.met, 6);
  for (const int q : near)
    if (getlenedg3_(xyz.col(q), met.col(q), x, mx, 1) <= kFilterLen) return true;
  return false;
}

// True when y lies inside (or on) one of the shell tetrahedra esue[0..nesue).
bool in_shell(const CavMesh& c, const std::vector<int>& esue, int nesue, const double* y) {
  const Cols<const int> tets(c.intmat, 4);
  const Cols<const double> xyz(c.coord, 3);
  for (int i = 0; i < nesue; ++i) {
    const int e = esue[std::size_t(i)];
    const double* v[4] = {xyz.col(tets(1, e)), xyz.col(tets(2, e)), xyz.col(tets(3, e)), xyz.col(tets(4, e))};
    const double tot = volsimp_(v[0], v[1], v[2], v[3]);
    bool in = true;
    for (int k = 0; k < 4 && in; ++k) {
      const double* w[4] = {v[0], v[1], v[2], v[3]};
      w[k] = y;
      if (volsimp_(w[0], w[1], w[2], w[3]) * tot < 0.0) in = false;
    }
    if (in) return true;
  }
  return false;
}

// Split point p of edge j of tetrahedron t lies too close to a vertex of `near` (vertices of the
// edge's shell: its free ones, or all of them when the filter dropped p for a held one; esue[0..nesue)
// its tetrahedra). Dropped, it would leave its edge long: the vertex sits beside the edge's middle,
// so no other place on the edge keeps clear of it. Pushes p off the edge, away from the nearest
// vertex of `near` and at right angles to the edge, until its metric length to that vertex is
// kClearLen, by at most kPushCap in p's metric. The pushed point must stay inside the shell and
// clear of every vertex of `near`, of both ends and of the held points (the filter's own bound).
// p keeps the metric of its place on the edge: the push is short against the size. True when p
// was moved there; false leaves p as it was.
bool push_clear(CavMesh& c, PointFilter& f, int t, int j, int p, const std::vector<int>& near,
                const std::vector<int>& esue, int nesue) {
  const Cols<const int> tets(c.intmat, 4);
  const Cols<double> xyz(c.coord, 3), met(c.met, 6);
  const int a = tets(kLnoed3[j - 1][0], t), b = tets(kLnoed3[j - 1][1], t);
  const double* pa = xyz.col(a);
  const double* pb = xyz.col(b);
  double* x = xyz.col(p);
  const double* mx = met.col(p);
  int qn = 0;
  double dn = 1e30;
  for (const int q : near) {
    const double d = getlenedg3_(xyz.col(q), met.col(q), x, mx, 1);
    if (d < dn) {
      dn = d;
      qn = q;
    }
  }
  if (qn == 0) return false;
  const double ab[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
  const double ab2 = dot3(ab, ab);
  const double* pq = xyz.col(qn);
  const double v[3] = {x[0] - pq[0], x[1] - pq[1], x[2] - pq[2]};
  const double s = dot3(v, ab) / ab2;
  double u[3] = {v[0] - s * ab[0], v[1] - s * ab[1], v[2] - s * ab[2]};
  const double un = std::sqrt(dot3(u, u));
  if (!(un > 1e-12 * std::sqrt(ab2))) return false;
  for (double& e : u) e /= un;
  const double aa = tumu3_(u, mx), vv = tumu3_(v, mx);
  const double vu[3] = {v[0] + u[0], v[1] + u[1], v[2] + u[2]};
  const double bb = tumu3_(vu, mx) - vv - aa;
  const double cc = vv - kClearLen * kClearLen;
  const double disc = bb * bb - 4.0 * aa * cc;
  if (!(aa > 0.0) || disc < 0.0) return false;
  const double lam = (-bb + std::sqrt(disc)) / (2.0 * aa);
  if (!(lam > 0.0) || lam * std::sqrt(aa) > kPushCap) return false;
  const double y[3] = {x[0] + lam * u[0], x[1] + lam * u[1], x[2] + lam * u[2]};
  if (near_vertex(c, near, y, mx)) return false;
  if (getlenedg3_(pa, met.col(a), y, mx, 1) <= kFilterLen || getlenedg3_(y, mx, pb, met.col(b), 1) <= kFilterLen)
    return false;
  if (!in_shell(c, esue, nesue, y)) return false;
  int ikeep = 0, ierr = 0;
  keeppoint_(3, 11, 6, f.mocta, f.nocta, c.npoin, c.coord, c.met, y, mx, f.locta, f.bocta, ikeep, ierr, f.qwork);
  if (ikeep != 1 || ierr != 0) return false;
  for (int q = 0; q < 3; ++q) x[q] = y[q];
  return true;
}

// The option set of the collapses and of the insertions.
void working_set(int* io, double* ro, int ngwstp, bool collapse, double qemax) {
  inssetopt_(0, io, ro);
  inssetiblsrf_(0, io, ro, 1);
  insseticol_(0, io, ro, 1);
  inssetivolonly_(0, io, ro, 1);
  inssetngwstp_(0, io, ro, ngwstp);
  if (collapse)
    inssetnorempts_(0, io, ro, -1);
  else
    inssetnoremconspts_(0, io, ro, 1);
  inssetqemax_(0, io, ro, qemax);
}

// The edge store of a pass over the caller's work arrays: the records (and their lengths) in the
// first half of the edge array, the per-vertex edge lists in the second, the heads in vwork.
LongEdges edge_store(VolLoopWork& wk) {
  LongEdges le;
  le.medge = le.mlong = wk.medge2 / 2;
  le.recs = wk.edges;
  le.edges = wk.edges + 2 * std::size_t(le.medge);
  le.heads = wk.vwork;
  le.len = wk.elen;
  return le;
}

// The long edges the split passes leave: their split point lies within the filter's bound of a
// vertex of their ring, so the filter drops it pass after pass. Each edge between two interior
// vertices goes by re-meshing its shell as the ball of a ring vertex (am_remlongedge_), the new
// tetrahedra visited in turn. An edge with an end on the boundary stays: re-meshing those shells
// lowers the worst element of the uniform coarsenings, which sits on the walls. Deleted
// tetrahedra join the free-slot list; the pass stops when that list or the operator's capacity is
// full. Gives the number of edges removed.
int remove_long_edges(VolMesh& m, int insdum, TetList& freed, int* twork, CavWork& w, int& ifull) {
  CavMesh& c = m.cav;
  const Cols<const int> tets(c.intmat, 4);
  const Cols<const double> xyz(c.coord, 3), met(c.met, 6);
  int io[kInsIoptLen];
  double ro[kInsRoptLen];
  inssetopt_(insdum, io, ro);
  inssetiblsrf_(insdum, io, ro, 1);
  insseticol_(insdum, io, ro, 1);
  inssetivolonly_(insdum, io, ro, 1);
  inssetngwstp_(insdum, io, ro, 0);
  inssetnorempts_(insdum, io, ro, 1);
  inssetgeoapp_(insdum, io, ro, -1.0);
  std::vector<int> elsup(kLongShellCap), fasup(kInsCavFaceCap);
  CavLists cav;
  cav.mesup = kLongShellCap;
  cav.elsup = elsup.data();
  cav.mfsup = kInsCavFaceCap;
  cav.fasup = fasup.data();
  int nrem = 0;
  for (int t = 1; t <= c.nelem; ++t) {
    if (!m.remeshed(t)) continue;
    for (int j = 1; j <= 6; ++j) {
      const int a = tets(kLnoed3[j - 1][0], t), b = tets(kLnoed3[j - 1][1], t);
      if (c.lpoib[a - 1] != 0 || c.lpoib[b - 1] != 0) continue;
      if (!(getlenedg3_(xyz.col(a), met.col(a), xyz.col(b), met.col(b), 1) > kLong)) continue;
      if (freed.n + kLongShellCap > freed.cap) return nrem;
      const int nelem0 = c.nelem;
      if (!am_remlongedge_(c, io, ro, t, j, kLong, cav, w, ifull)) {
        if (ifull != 0) return nrem;
        continue;
      }
      ++nrem;
      for (int i = 0; i < cav.nesup; ++i) freed.list[freed.n++] = cav.elsup[i];
      for (int e = nelem0 + 1; e <= c.nelem; ++e) {
        twork[e - 1] = 0;
        for (int k = 1; k <= 4; ++k) m.base[tets(k, e) - 1] = e;
      }
      break;
    }
  }
  return nrem;
}

}  // namespace

void am_adapvolglo_(msh* mesh, int insdum, int* iopt, double* dopt, VolMesh& m, VolBack& bk, VolLoopWork& wk,
                    VolLoopResult& res) {
  CavMesh& c = m.cav;
  res = VolLoopResult{};
  if (c.nelem < 1) return;
  if (at(iopt, Iopt::volume_adaptation) < 1) {
    kline("  Volume Mesh adaptation skipped ");
    return;
  }
  const int verb = at(iopt, Iopt::verbosity);
  const int medge = wk.medge2 / 2;
  int* recs = wk.edges;                         // first half: (tetrahedron, local edge) records
  const Cols<int> tets = c.tets();
  const Cols<double> xyz = c.xyz(), met = m.mets();

  // the loop's own arrays
  PointFilter f;
  f.mocta = m.mpoin + 8;
  std::unique_ptr<int[]> locta(new int[11 * std::size_t(f.mocta)]);
  std::unique_ptr<double[]> bocta(new double[6 * std::size_t(f.mocta)]);
  f.locta = locta.get();
  f.bocta = bocta.get();
  OctPointQueryWork qwork;
  f.qwork = &qwork;
  std::unique_ptr<int[]> fixpoi(new int[std::size_t(m.mpoin)]);
  std::unique_ptr<int[]> twork(new int[std::size_t(c.melem)]);
  std::unique_ptr<int[]> stats_col(new int[kInsStats]()), stats_ins(new int[kInsStats]());
  int memspace[8] = {};
  auto cwork = std::make_unique<CavWork>();
  Timers tm;
  tm.op(0, 1);

  for (int s = 0; s < m.nsurf; ++s) c.srfflag[s] = 1;
  for (int t = 1; t <= c.nelem; ++t) twork[t - 1] = 0;
  inimemspace_(c.nbpoi, c.npoin, c.nelem, c.nface, memspace);

  int io2[kInsIoptLen], io[kInsIoptLen];
  double ro2[kInsRoptLen], ro[kInsRoptLen];
  inssetopt_(insdum, io2, ro2);
  insseticol_(insdum, io2, ro2, 1);
  inssetngwstp_(insdum, io2, ro2, 4);
  inssetnorempts_(insdum, io2, ro2, 1);
  inssetgeoapp_(insdum, io2, ro2, -1.0);
  inssetivolonly_(insdum, io2, ro2, 1);

  double inv = 0.0;
  am_invquaelem_(inv);
  const double qemax = 10000.0 / inv;
  int idelau = at(iopt, Iopt::quality_criterion);
  const double dopt1 = at(dopt, Dopt::height_target2);

  tm.op(1, 0);
  tm.op(1, 1);
  working_set(io, ro, 20, true, qemax);

  TetList& lefro = wk.lefro;
  TetList& freed = wk.freed;
  freed.n = 0;
  lefro.n = 0;
  for (int t = 1; t <= c.nelem; ++t)
    if (m.remeshed(t)) lefro.list[lefro.n++] = t;

  // ---- collapse passes
  LongEdges se = edge_store(wk);
  for (;;) {
    int serr = 0;
    shodge3_el_(m, lefro.n, lefro.list, kShort, m.lpoin, se, serr);
    const int nshort = se.nlong;
    if (verb >= 3) kprint(" .... collapsing edges ", nshort, se.nedge);
    qsortrii_(nshort, wk.elen, recs);
    int nprem = 0;
    edge2prem_(c, nshort, recs, c.lpoib, m.base, nprem, wk.vwork);
    if (verb >= 3) kprint(" nprem ", nprem);
    lefro.n = 0;
    int nremov = 0, ncoll = 0, icomp = 0;
    if (wk.locwk != nullptr)
      remvolpoin0_locwk_(1, c, insdum, io, ro, *wk.locwk, Vec1<int>(m.base), Vec1<int>(m.lpoin),
                         Vec1<const int>(m.tagvol), idelau, dopt1, nprem, Vec1<int>(wk.vwork), Vec1<const int>(m.colpoi),
                         lefro.n, Vec1<int>(lefro.list), freed.n, Vec1<int>(freed.list), nremov, ncoll,
                         Vec1<int>(stats_col.get()), memspace, icomp, wk.ifull);
    else
      remvolpoin0_(1, c, insdum, io, ro, *cwork, Vec1<int>(m.base), Vec1<int>(m.lpoin), Vec1<const int>(m.tagvol),
                   idelau, dopt1, nprem, Vec1<int>(wk.vwork), Vec1<const int>(m.colpoi), lefro.n, Vec1<int>(lefro.list),
                   freed.n, Vec1<int>(freed.list), nremov, ncoll, Vec1<int>(stats_col.get()), memspace, icomp, wk.ifull);
    res.removed += nremov;
    if (nremov == 0) break;
  }
  if (verb >= 2) print_stats("  --- collaspe error ", stats_col.get());
  tm.op(1, 2);
  if (verb >= 3) {
    kprint(res.removed, " points removed ");
    tm.print("  cpu collapse ", 1);
    const double wall = tm.wall(1);
    kprint("  speed ", wall > 0.0 ? res.removed / wall : 0.0, " removed/sec ");
  }
  if (verb >= 2) write_debug(mesh, "collapse.meshb", "collapse.solb", m);

  // ---- swap pass and compaction
  {
    int stra = 0;
    double qunchk = 0.0;
    am_getvolswapstra_(0, iopt, dopt, stra);
    am_getvolswapqunchk_(0, iopt, dopt, qunchk);
    am_setvolswapstra_(0, iopt, dopt, 2);
    am_setvolswapqunchk_(0, iopt, dopt, 100.0);
    std::unique_ptr<int[]> hole(new int[std::size_t(c.melem)]), mark(new int[std::size_t(c.melem)]);
    std::unique_ptr<int[]> pool1(new int[std::size_t(c.melem)]), pool2(new int[std::size_t(c.melem)]);
    int nfro = 0, counters[6] = {};
    am_swapvol_(mesh, insdum, iopt, dopt, c.ndimn, c.nnode, c.nbcoi, c.nbcor, m.mpoin, c.melem, c.mface, 0, c.npoin,
                c.nelem, c.nface, c.nbpoi, c.coord, c.intmat, c.esuel, c.bface, c.lfasu, c.fsufa, c.bconi, c.bconr,
                c.srfflag, nullptr, c.poiflag, nullptr, m.tagvol, c.lpoib, m.base, nullptr, c.pmark, c.lelem,
                c.lface, c.imark, c.met, c.velem, c.vele1, c.helem, c.facare, c.facqua, nullptr, c.coltet, 0,
                hole.get(), mark.get(), pool1.get(), pool2.get(), 0, 0, nfro, nullptr, 20, counters);
    am_setvolswapstra_(0, iopt, dopt, stra);
    am_setvolswapqunchk_(0, iopt, dopt, qunchk);
  }
  if (verb >= 2) write_debug(mesh, "collapse.meshb", "collapse.solb", m);
  {
    CompactArrays a{};
    a.coord = Cols<double>(c.coord, c.ndimn);
    a.intmat = tets;
    a.esuel = c.vois();
    a.bface = c.tris();
    a.fsufa = c.fsu();
    a.lfasu = Vec1<int>(c.lfasu);
    a.lpoib = Vec1<int>(c.lpoib);
    a.bconi = Cols<int>(c.bconi, c.nbcoi);
    a.bconr = Cols<double>(c.bconr, c.nbcor);
    a.lpoin = Vec1<int>(m.lpoin);
    a.pmark = Vec1<int>(c.pmark);
    a.lelem = Vec1<int>(c.lelem);
    a.lface = Vec1<int>(c.lface);
    a.base = Vec1<int>(m.base);
    a.colpoi = Vec1<int>(m.colpoi);
    a.coltet = Vec1<int>(c.coltet);
    a.met = met;
    a.velem = Vec1<double>(c.velem);
    a.vele1 = Vec1<double>(c.vele1);
    a.helem = Vec1<double>(c.helem);
    a.farea = Vec1<double>(c.facare);
    a.fqual = Vec1<double>(c.facqua);
    a.ledge = Vec1<int>(nullptr);
    a.bgerm = Vec1<int>(m.gerbk);
    StampCounter counter(c.imark);
    fastmsh3_(mesh != nullptr ? mesh->efr : nullptr, c.npoin, c.nbpoi, c.nelem, c.nface, a, counter);
    c.imark = counter.value;
    freed.n = 0;
  }
  if (verb >= 1) kprint(" volume points ", c.npoin - c.nbpoi);
  if (at(iopt, Iopt::coarsening_only) == 1) return;

  // ---- frontal creation
  for (int v = 1; v <= c.npoin; ++v) fixpoi[v - 1] = (c.lpoib[v - 1] == 0 && m.colpoi[v - 1] == 0) ? 0 : 1;
  {
    int ierr = 0;
    inipoifilterbb_(3, 11, 6, f.mocta, f.nocta, f.locta, f.bocta, c.npoin, c.coord, fixpoi.get(), ierr);
  }
  VolBook book;
  book.lefro = lefro;
  book.freed = freed;
  book.memspace = memspace;
  book.work = twork.get();
  book.fixpoi = fixpoi.get();
  book.htar = dopt1;
  book.mode = idelau;
  const int icart = at(iopt, Iopt::frontal_mode);
  book.stats = stats_ins.get();
  am_cart3d_(icart, iopt, dopt, mesh, insdum, io, ro, m, bk, medge, recs, wk.elen, f, fixpoi.get(), wk.vwork, book,
             *cwork);
  lefro = book.lefro;
  freed = book.freed;
  if (icart == 1) return;

  // ---- split passes
  tm.op(2, 0);
  tm.op(2, 1);
  wk.splitflag = 0;
  lefro.n = 0;
  for (int t = 1; t <= c.nelem; ++t)
    if (m.remeshed(t)) lefro.list[lefro.n++] = t;
  for (int v = 1; v <= c.npoin; ++v) wk.srcpoi[v - 1] = 0;
  working_set(io, ro, 7, false, qemax);

  LongEdges le = edge_store(wk);
  StampCounter pstamp;
  std::vector<int> shell(kShellCap + 1), shell_edges(kShellCap + 1), near;
  int nshell = 0;
  for (;;) {
    const int np0 = c.npoin;
    int lerr = 0;
    londge3_el_(iopt, m, lefro.n, lefro.list, kLong, le, bk, lerr);
    if (verb >= 1) kprint(" number of long edges ", le.nlong, " upsiz ", kLong);
    // filter: a candidate too close to a held point, or to a vertex around its edge, is pushed clear
    // of the shell's vertices or dropped
    const int kmark = ++c.imark;
    int nrej = 0;
    for (int p = np0 + 1; p <= c.npoin; ++p) {
      int ikeep = 0, ierr = 0;
      keeppoint_(3, 11, 6, f.mocta, f.nocta, c.npoin, c.coord, c.met, xyz.col(p), met.col(p), f.locta, f.bocta, ikeep,
                 ierr, f.qwork);
      if (ierr != 0) kline("  ## error in keep point ");
      const int k = p - np0;
      // A candidate the filter kept is held against the free vertices of its edge's shell; one it
      // dropped for a held vertex of that shell (a boundary, coloured or new vertex beside the edge's
      // middle: no other place on the edge keeps clear of it) is pushed off the edge as well, clear of
      // every vertex of the shell.
      const bool kept = ikeep == 1;
      if (ierr == 0 &&
          shell_vertices(c, recs[2 * (k - 1)], recs[2 * (k - 1) + 1], fixpoi.get(), !kept, shell, shell_edges, near,
                         nshell) &&
          near_vertex(c, near, xyz.col(p), met.col(p)))
        ikeep = push_clear(c, f, recs[2 * (k - 1)], recs[2 * (k - 1) + 1], p, near, shell, nshell) ? 1 : 0;
      if (ikeep == 1 && ierr == 0) {
        c.pmark[p - 1] = kmark;
        inspoifilter_(3, 11, 6, f.mocta, f.nocta, c.npoin, p, c.coord, f.locta, f.bocta, ierr);
        if (ierr != 0) kprint("  ## insertion failed ", p);
      } else {
        ++nrej;
      }
    }
    if (verb >= 1) {
      kprint(" filtered points ", nrej);
      kprint(" npoin = ", c.npoin, " npoi0 ", np0);
    }
    // the kept candidates move down to np0 + 1, np0 + 2, ...
    int nkept = 0;
    for (int p = np0 + 1; p <= c.npoin; ++p) {
      if (c.pmark[p - 1] != kmark) continue;
      const int q = np0 + (++nkept);
      m.lpoin[p - 1] = q;
      c.lpoib[q - 1] = 0;
      m.colpoi[q - 1] = 0;
      fixpoi[q - 1] = 1;
      m.gerbk[q - 1] = m.gerbk[p - 1];
      c.pmark[q - 1] = 0;
      for (int i = 1; i <= 3; ++i) xyz(i, q) = xyz(i, p);
      for (int i = 1; i <= 6; ++i) met(i, q) = met(i, p);
      const int k = p - np0;
      recs[2 * (nkept - 1)] = recs[2 * (k - 1)];
      recs[2 * (nkept - 1) + 1] = recs[2 * (k - 1) + 1];
      wk.elen[nkept - 1] = wk.elen[k - 1];
    }
    setnewpoiidfilter_(11, f.nocta, np0, c.npoin, f.locta, m.lpoin);
    c.npoin = np0 + nkept;
    for (int v = np0 + 1; v <= c.npoin; ++v) m.lpoin[v - 1] = v;
    if (verb >= 1) {
      kprint(" npoin = ", c.npoin, " nelon ", nkept);
      kprint(" points to be inserted ", c.npoin - np0);
    }
    edgegermins0_(m, nkept, recs, np0, wk.srcpoi);
    lefro.n = 0;
    book.lefro = lefro;
    book.freed = freed;
    book.stats = stats_ins.get();
    InsCounts counts;
    if (wk.locwk != nullptr)
      insvolpoin0_locwk_(iopt, m, io, ro, np0, c.npoin, wk.srcpoi, book, *cwork, counts);
    else
      insvolpoin0_(iopt, m, io, ro, np0, c.npoin, wk.srcpoi, book, *cwork, counts);
    wk.splitflag = counts.entered;
    lefro = book.lefro;
    freed = book.freed;
    wk.ifull = book.ifull;
    res.created += counts.created;
    res.inserted += counts.inserted;
    if (verb >= 3) print_stats("  --- insertion error ", stats_ins.get());
    {
      int nrem = 0;
      pstamp.value = c.imark;
      cmppoifilterbase_(c.nnode, 3, 11, 6, f.nocta, np0, c.npoin, c.nelem, f.locta, f.bocta, c.coord, m.base, pstamp,
                        c.pmark, 0, nrem);
      c.imark = pstamp.value;
      if (verb >= 1) kprint(" compression point filter nrem = ", nrem);
    }
    if (lerr != 0 || counts.nospace) {
      kline("  ## WARNING: ADAPVOLGLO: A CAPACITY STOPPED THE SPLITTING OF LONG EDGES ");
      kline("  ## WARNING: ADAPVOLGLO: THE VOLUME MESH IS UNDER-REFINED ");
      res.underrefined = true;
      if (mesh != nullptr) mesh->incomplete = 1;
      break;
    }
    if (counts.inserted < 1 || lefro.n < 1) break;
  }
  res.reconnected = remove_long_edges(m, insdum, freed, twork.get(), *cwork, wk.ifull);
  if (verb >= 1) kprint(" long edges removed ", res.reconnected);
  tm.op(2, 2);
  kprint(res.inserted, " points inserted ");
  kprint(res.created, " elements created ");
  tm.print("  cpu insertion ", 2);
  const double wall = tm.wall(2);
  kprint("  speed ", wall > 0.0 ? res.inserted / wall : 0.0, " pts inserted/sec ");
  kprint("  speed ", wall > 0.0 ? res.created / wall : 0.0, " elt inserted/sec ");
  if (verb >= 2)
    if (!gmfwrtmshgeo2col_(mesh, "volume.out.meshb", 3, c.npoin, c.nelem, c.nface, Cols<const double>(c.coord, 3),
                           Cols<const int>(c.intmat, 4), Cols<const int>(c.bface, 4), Vec1<const int>(c.lfasu), c.nbpoi,
                           Cols<const int>(c.bconi, c.nbcoi), Vec1<const int>(m.colpoi), Vec1<const int>(c.coltet)))
      gmf_debug_unwritten("volume.out.meshb");
}
