/*
 * Proposes new vertices along the metric's own directions, starting from the boundaries of the
 * coloured regions, then inserts them and collapses old interior vertices that crowd them. A heap
 * keeps the pending directions by length, shortest first; an accepted point pushes its own
 * directions, so the front moves on until the heap is empty or the vertex capacity is reached. A
 * point filter shared by all phases refuses points too close to those it holds. Mesh stamps pass
 * between the calls through imark, which must be copied back after use.
 */
#include "kernel/adapt/am_cart3d.hpp"

#include <cmath>
#include <memory>

#include "kernel/adapt/am_londge.hpp"
#include "kernel/adapt/am_remvol.hpp"
#include "kernel/locate/am_filpoi.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_mesh_sort.hpp"
#include "kernel/topo/am_topo.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "metric/vardoa_usrmet.hpp"
#include "support/kprint.hpp"
#include "support/uti_liblapack.hpp"

namespace {

// sqrt(3)/2, the height of an equilateral triangle of side 1.
constexpr double kHex = 0.866025403784439;
constexpr int kProgress = 200000;

// A record that finds the heap full is dropped with ierr 1. Nothing is taken out between the
// pushes for one vertex, so after a first failure the following ones fail too and the last ierr
// still tells of it.
void heap_push(DirHeap& h, double key, const double* d, int ip, int& ierr) {
  if (h.nheap >= h.mheap) {
    kline("  ## no enough memory ... in heap list ");
    ierr = 1;
    return;
  }
  dirheap_push(h, key, d, ip, ierr);
}

// Takes the record of smallest key out of the heap.
void heap_pop(DirHeap& h, double* rec, int& ip) {
  // Copied out first because the removal overwrites the root. The heap must not be empty.
  for (int q = 0; q < 4; ++q) rec[q] = h.rec[q];
  ip = h.ver[0];
  dirheap_remove(h, 1);
}

}  // namespace

// Filled anew for each search: the counts are copies, and npoin grows while points are created.
WalkMesh current_walk(const CavMesh& c) {
  WalkMesh wm;
  wm.npoin = c.npoin;
  wm.nface = c.nface;
  wm.nelem = c.nelem;
  wm.coord = Cols<const double>(c.coord, c.ndimn);
  wm.intmat = Cols<const int>(c.intmat, 4);
  wm.esuel = Cols<const int>(c.esuel, 4);
  wm.bface = Cols<const int>(c.bface, 4);
  wm.fsufa = Cols<const int>(c.fsufa, 4);
  return wm;
}


// Tests one sign of one direction: the point lies at xp + s * key * direction, with the key in
// rec[0] and the direction in rec[1..3]. It must be found in the current mesh (when in_mesh is
// set) and in the background mesh, get its metric there, pass the length adjustment and then the
// filter. The first failure returns false and leaves cd partly filled, so cd is to be read after a
// true result alone.
bool frontal_candidate_(msh* mesh, VolMesh& m, VolBack& bk, PointFilter& f, StampCounter& stamps, WalkRandom& rng,
                    int p, const double* rec, double s, bool domain, Candidate& cd, bool in_mesh) {
  CavMesh& c = m.cav;
  const double* xp = c.coord + 3 * std::size_t(p - 1);
  const double* mp = c.met + 6 * std::size_t(p - 1);
  for (int q = 0; q < 3; ++q) cd.x[q] = xp[q] + s * rec[0] * rec[1 + q];
  double w[4];
  int iface = 0, ierr = 0;
  cd.host = 0;
  if (in_mesh) {
    const WalkMesh wm = current_walk(c);
    // The counter and c.imark number the same stamps in lelem; without the copy in and back, a
    // stamp value already used could be taken for a fresh one.
    stamps.value = c.imark;
    am_search2_(1, cd.x, m.base[p - 1], wm, Vec1<int>(c.lelem), stamps, rng, cd.host, w, iface, ierr);
    c.imark = stamps.value;
    if (ierr != 0 || iface != 0) return false;
    // The host's colour is tested on request: a point falling in a domain whose tagvol is not 1 is
    // refused.
    if (domain && m.tagvol[c.coltet[cd.host - 1] - 1] != 1) return false;
  }
  am_search2_(1, cd.x, m.gerbk[p - 1], bk.walk, bk.tstamp, *bk.counter, rng, cd.bhost, w, iface, ierr);
  if (ierr != 0) return false;
  const double sum = std::fabs(w[0]) + std::fabs(w[1]) + std::fabs(w[2]) + std::fabs(w[3]);
  // Weights outside a tetrahedron can be negative; here they become non-negative with sum 1.
  // Example: 0.5, 0.4, 0.2, -0.1 have the absolute sum 1.2 and give 0.417, 0.333, 0.167, 0.083.
  for (double& v : w) v = std::fabs(v) / sum;
  interpmetlog_(4, bk.walk.intmat.col(cd.bhost), bk.logmet, w, cd.mx);
  // Position, metric and background host are passed for change, so the filter test has to come
  // after this call.
  adaplen_(mesh, bk, xp, mp, cd.x, cd.mx, cd.bhost, ierr);
  if (ierr != 0) return false;
  int ikeep = 0;
  keeppoint_(3, 11, 6, f.mocta, f.nocta, c.npoin, c.coord, c.met, cd.x, cd.mx, f.locta, f.bocta, ikeep, ierr,
             f.qwork);
  return ierr == 0 && ikeep == 1;
}

// Makes room in a full heap by dropping the directions that neither sign could turn into a point
// now. The domain test is left out, so a direction leading into an untagged domain may stay.
// Records are packed in place: kept never passes i, so no record is overwritten before it is read.
void frontal_prune_(msh* mesh, VolMesh& m, VolBack& bk, PointFilter& f, StampCounter& stamps, WalkRandom& rng, DirHeap& h) {
  int kept = 0;
  const int n0 = h.nheap;
  for (int i = 0; i < n0; ++i) {
    const double* r = h.rec + 4 * std::size_t(i);
    Candidate cd;
    const bool ok = frontal_candidate_(mesh, m, bk, f, stamps, rng, h.ver[i], r, -1.0, false, cd, true) ||
                    frontal_candidate_(mesh, m, bk, f, stamps, rng, h.ver[i], r, 1.0, false, cd, true);
    if (!ok) continue;
    for (int q = 0; q < 4; ++q) h.rec[4 * std::size_t(kept) + q] = r[q];
    h.ver[kept] = h.ver[i];
    ++kept;
  }
  h.nheap = kept;
  // Packing can break the parent and child order that dirheap_push and dirheap_remove rely on.
  // Records in increasing key order form a valid heap again.
  qsortr4ri_(kept, h.rec, h.ver);
  kprint(" potential compression ", n0 - kept, kept);
}


// Writes the point in slot q and registers it in the filter, but leaves npoin to the caller. After
// a failure npoin has not moved, so the next candidate reuses the slot. The caller must have
// checked that q is within the capacity.
bool frontal_insert_(VolMesh& m, PointFilter& f, int q, const Candidate& cd) {
  CavMesh& c = m.cav;
  for (int k = 0; k < 3; ++k) c.coord[3 * std::size_t(q - 1) + k] = cd.x[k];
  for (int k = 0; k < 6; ++k) c.met[6 * std::size_t(q - 1) + k] = cd.mx[k];
  int ierr = 0;
  inspoifilter_(3, 11, 6, f.mocta, f.nocta, q, q, c.coord, f.locta, f.bocta, ierr);
  if (ierr == 0) return true;
  kprint("  ## insertion failed ", q);
  kprint(" nocta ", f.nocta);
  kprint(" coordinates ", cd.x[0], cd.x[1], cd.x[2]);
  if (!gmfwrtmshoct_("octree.meshb", 3, c.npoin, Cols<const double>(c.coord, 3), f.nocta,
                     Cols<const double>(f.bocta, 6), Cols<const int>(f.locta, 11)))
    gmf_debug_unwritten("octree.meshb");
  bystep_();
  return false;
}

// Binary heap with the smallest key at entry 1; entry i is stored at rec[4 * (i - 1)] and has the
// parent i / 2. Larger or equal parents slide down until the place of the new key is found.
// Example: pushing 1 on 2, 5, 3 starts at entry 4, moves 5 then 2 down, and gives 1, 2, 3, 5.
void dirheap_push(DirHeap& h, double key, const double* d, int ip, int& ierr) {
  if (h.nheap >= h.mheap) {
    ierr = 1;
    return;
  }
  ierr = 0;
  int i = ++h.nheap;
  while (i > 1 && key <= h.rec[4 * std::size_t(i / 2 - 1)]) {
    const int p = i / 2;
    for (int q = 0; q < 4; ++q) h.rec[4 * std::size_t(i - 1) + q] = h.rec[4 * std::size_t(p - 1) + q];
    h.ver[i - 1] = h.ver[p - 1];
    i = p;
  }
  double* r = h.rec + 4 * std::size_t(i - 1);
  r[0] = key;
  r[1] = d[0];
  r[2] = d[1];
  r[3] = d[2];
  h.ver[i - 1] = ip;
}

// Fills the gap at pos with the last record, which then moves up or down to its place. A position
// outside the heap is ignored, and removing the last entry just shortens it. Example: taking entry
// 1 from 1, 2, 3, 5 lifts 2 to the root and puts 5 under it, giving 2, 5, 3.
void dirheap_remove(DirHeap& h, int pos) {
  if (pos < 1 || pos > h.nheap) return;
  const int n = --h.nheap;
  if (pos > n) return;
  double last[4];
  // Saved before anything slides: with the count already lowered, index n is the former last
  // record.
  for (int q = 0; q < 4; ++q) last[q] = h.rec[4 * std::size_t(n) + q];
  const int lv = h.ver[n];
  int i = pos;
  // an entry below its new parent goes up (never at the root)
  while (i > 1 && last[0] < h.rec[4 * std::size_t(i / 2 - 1)]) {
    const int p = i / 2;
    for (int q = 0; q < 4; ++q) h.rec[4 * std::size_t(i - 1) + q] = h.rec[4 * std::size_t(p - 1) + q];
    h.ver[i - 1] = h.ver[p - 1];
    i = p;
  }
  // A record that has gone up is already smaller than all below it; one that has not moved may
  // still be larger than a child.
  if (i == pos) {
    for (;;) {
      int ch = 2 * i;
      if (ch > n) break;
      // The smaller child is the one to lift, or it would end up under its larger sibling.
      if (ch + 1 <= n && h.rec[4 * std::size_t(ch)] < h.rec[4 * std::size_t(ch - 1)]) ++ch;
      if (last[0] < h.rec[4 * std::size_t(ch - 1)]) break;
      for (int q = 0; q < 4; ++q) h.rec[4 * std::size_t(i - 1) + q] = h.rec[4 * std::size_t(ch - 1) + q];
      h.ver[i - 1] = h.ver[ch - 1];
      i = ch;
    }
  }
  for (int q = 0; q < 4; ++q) h.rec[4 * std::size_t(i - 1) + q] = last[q];
  h.ver[i - 1] = lv;
}

// Pushes the growth directions of one vertex: 7 records in mode 3, else the 3 eigenvectors. The
// caller tries both signs, so a vertex proposes at most 14 or 6 points. The key is the step length
// in space, which is what frontal_candidate_ multiplies the direction by.
void adddirlistvol_(int mode, int ip, const double* met, DirHeap& heap, int& ierr) {
  double lam[3], vec[9];
  eigen3_(met, lam, vec);
  const double* e[3] = {vec, vec + 3, vec + 6};
  double sz[3];
  // The length along the eigenvector that measures 1 in the metric: a value of 4 gives 0.5.
  for (int k = 0; k < 3; ++k) sz[k] = 1.0 / std::sqrt(std::fabs(tumu3_(e[k], met)));
  // The third size is expected to be the smallest, within 5 percent. Otherwise a line is printed
  // and the work goes on.
  if (sz[2] >= 1.05 * sz[1] || sz[2] >= 1.05 * sz[0]) kline(" no doing what you think .... ");
  heap_push(heap, sz[2], e[2], ip, ierr);
  if (mode == 3) {
    const int pairs[3][2] = {{2, 1}, {2, 0}, {1, 0}};
    for (const auto& pr : pairs) {
      const double sa = sz[pr[0]], sb = sz[pr[1]];
      const double* a = e[pr[0]];
      const double* b = e[pr[1]];
      // Key times direction equals half of sa along a plus or minus kHex * sb along b, the apex of
      // a triangle on a. With sa = sb = 1 the angle is 30 degrees from b, the key 1 and the
      // direction 0.5 a + 0.866 b. With sa = 2 the key becomes 1.32.
      const double th = std::atan2(0.5 * sa, kHex * sb);
      const double key = std::sqrt(0.25 * sa * sa + kHex * kHex * sb * sb);
      double d[3];
      for (int q = 0; q < 3; ++q) d[q] = std::sin(th) * a[q] + std::cos(th) * b[q];
      heap_push(heap, key, d, ip, ierr);
      for (int q = 0; q < 3; ++q) d[q] = std::sin(th) * a[q] - std::cos(th) * b[q];
      heap_push(heap, key, d, ip, ierr);
    }
  } else {
    heap_push(heap, sz[1], e[1], ip, ierr);
    heap_push(heap, sz[0], e[0], ip, ierr);
  }
}

void adaplen_(msh* mesh, VolBack& bk, const double* p0, const double* m0, double* p1, double* m1, int& host,
              int& ierr) {
  adaplen2_(mesh, bk, 1.0, p0, m0, p1, m1, host, ierr);
}

// Seeds the heap from the front, then takes the shortest direction and tries its two signs. An
// accepted point goes after the existing vertices and joins the front through its own directions.
// Vertices of the front need valid germs in m.base and m.gerbk, as the searches start there.
// parent ends up holding the origin of the new points, which am_cart3d_ passes on to the
// insertion.
void am_poifrontalsort_(int mode, int nfront, const int* front, DirHeap& heap, msh* mesh, VolMesh& m, VolBack& bk,
                        PointFilter& f, int* fixpoi, int* parent, int& ifullp) {
  CavMesh& c = m.cav;
  ifullp = 0;
  for (int i = 0; i < nfront; ++i) {
    const int p = front[i];
    parent[p - 1] = c.lpoib[p - 1] != 0 ? p : 0;
    int ierr = 0;
    adddirlistvol_(mode, p, c.met + 6 * std::size_t(p - 1), heap, ierr);
  }
  if (heap.nheap == 0) return;
  const int np0 = c.npoin;
  StampCounter stamps(c.imark);
  stamps.attach(c.lelem, &c.nelem);
  WalkRandom rng(5);
  while (heap.nheap > 0) {
    // A copy of the record, so both signs can be tried although pushes and pruning rearrange the
    // heap in between.
    double rec[4];
    int p = 0;
    heap_pop(heap, rec, p);
    for (const double s : {-1.0, 1.0}) {
      if (c.npoin + 1 > m.mpoin) {
        kprint("  ## WARNING: AM_POIFRONTALSORT: VERTEX CAPACITY REACHED ", m.mpoin);
        kline("  FRONTAL POINT CREATION STOPPED ");
        ifullp = 1;
        // Emptying the heap ends the outer loop as well. Points already created are kept and
        // ifullp tells the caller.
        heap.nheap = 0;
        break;
      }
      Candidate cd;
      if (!frontal_candidate_(mesh, m, bk, f, stamps, rng, p, rec, s, true, cd, true)) continue;
      const int q = c.npoin + 1;
      if (!frontal_insert_(m, f, q, cd)) continue;
      // The count goes up once the filter has accepted the point, and the entries of q below are
      // set before q can be popped as an origin.
      c.npoin = q;
      // The hosts found for q become the starting tetrahedra of the searches made from it.
      m.base[q - 1] = cd.host;
      m.gerbk[q - 1] = cd.bhost;
      c.lpoib[q - 1] = 0;
      c.pmark[q - 1] = 0;
      m.colpoi[q - 1] = 0;
      // One more than the value of the vertex it grew from, so it counts the steps from the front.
      fixpoi[q - 1] = fixpoi[p - 1] + 1;
      parent[q - 1] = p;
      int perr = 0;
      adddirlistvol_(mode, q, cd.mx, heap, perr);
      if ((c.npoin - np0) % kProgress == 0)
        kprintf("%10d created %10d vertices      front size %12.4f%10d  directions remaining \n", kProgress, c.npoin,
                rec[0], heap.nheap);
      // Pruning waits for a failed push, since it tests again all directions still in the heap.
      if (perr != 0) frontal_prune_(mesh, m, bk, f, stamps, rng, heap);
    }
  }
  if (!gmfwrtmsh_edg_("point_fr.meshb", 3, c.npoin, np0, 0, 0, Cols<const double>(c.coord, 3), Vec1<const int>(parent),
                      Cols<const int>(c.intmat, 4), Vec1<const int>(c.coltet), Cols<const int>(c.bface, 4),
                      Vec1<const int>(c.lfasu), 0))
    gmf_debug_unwritten("point_fr.meshb");
  if (!gmfwrtmet_("point_fr.solb", 3, c.npoin, Cols<const double>(c.met, 6))) gmf_debug_unwritten("point_fr.solb");
}

// Collects the vertices of the faces where a tagged domain ends: no neighbour, or one of another
// colour. The mark in pmark lets a vertex in once, even when an interface is seen from both sides,
// so front needs no more than npoin entries. The mark must be a value that pmark does not hold
// yet.
int cart3d_front_(VolMesh& m, int mark, int* front, int* fixed) {
  CavMesh& c = m.cav;
  const Cols<const int> tets(c.intmat, 4), vois(c.esuel, 4);
  int nfront = 0;
  for (int t = 1; t <= c.nelem; ++t) {
    // Dead tetrahedra are skipped before their colour is used.
    if (tets(1, t) <= 0 || m.tagvol[c.coltet[t - 1] - 1] == 0) continue;
    for (int k = 1; k <= 4; ++k) {
      const int v = vois(k, t);
      if (v > 0 && c.coltet[v - 1] == c.coltet[t - 1]) continue;
      for (int i = 0; i < 3; ++i) {
        const int p = tets(kLnofa[k - 1][i], t);
        if (c.pmark[p - 1] == mark) continue;
        c.pmark[p - 1] = mark;
        front[nfront++] = p;
        fixed[p - 1] = 1;
      }
    }
  }
  return nfront;
}

// Runs the whole pass: front, point creation, insertion, then removal of old vertices. Nothing is
// done for icart below 1; otherwise icart is also the direction mode, so 3 asks for the oblique
// directions. Vertices up to np0 are the old ones and those after it the created ones, a split
// that the insertion and the removal both rest on.
void am_cart3d_(int icart, const int* iopt, const double* dopt, msh* mesh, int insdum, int* insiopt, double* insropt,
                VolMesh& m, VolBack& bk, int medge, int* heapi, double* heapr, PointFilter& f, int* fixpoi,
                int* parent, VolBook& book, CavWork& w) {
  CavMesh& c = m.cav;
  kprint(" icart = ", icart);
  if (icart <= 0) return;
  const Cols<int> tets = c.tets();
  c.imark += 2;
  const int fmark = c.imark;
  for (int t = 1; t <= c.nelem; ++t) book.work[t - 1] = 0;
  std::unique_ptr<int[]> front(new int[std::size_t(c.npoin)]);
  const int nfront = cart3d_front_(m, fmark, front.get(), fixpoi);
  kprint(" std-point in front ", nfront);
  for (int v = 1; v <= c.npoin; ++v) {
    // Comes after the front search on purpose: interior vertices with neither flag lose the 1 they
    // got there and can be removed later, while flagged ones keep it.
    if (c.lpoib[v - 1] == 0 && m.colpoi[v - 1] == 0) fixpoi[v - 1] = 0;
    m.base[v - 1] = 0;
    parent[v - 1] = 0;
  }
  // The germs were cleared just above, so a vertex that gets none keeps 0 and fails the live_germ
  // test further down.
  setbase_(c.npoin, c.nelem, Cols<const int>(c.intmat, 4), Vec1<int>(m.base));

  inssetopt_(insdum, insiopt, insropt);
  inssetiblsrf_(insdum, insiopt, insropt, 1);
  insseticol_(insdum, insiopt, insropt, 1);
  inssetngwstp_(insdum, insiopt, insropt, 4);
  inssetivolonly_(insdum, insiopt, insropt, 1);
  inssetnoremconspts_(insdum, insiopt, insropt, 1);
  inssethtar2_(insdum, insiopt, insropt, at(dopt, Dopt::height_target2));
  inssetgeoapp_(insdum, insiopt, insropt, -1.0);

  const int np0 = c.npoin;
  DirHeap heap;
  // A record takes four doubles of heapr and one integer of heapi: medge 1000 gives 250 records.
  heap.mheap = medge / 4;
  heap.rec = heapr;
  heap.ver = heapi;
  int ifullp = 0;
  am_poifrontalsort_(icart, nfront, front.get(), heap, mesh, m, bk, f, fixpoi, parent, ifullp);
  InsCounts counts;
  insvolpoin0_(iopt, m, insiopt, insropt, np0, c.npoin, parent, book, w, counts);
  if (at(iopt, Iopt::verbosity) >= 1) {
    kprint(" nins, nrej, nfree ", counts.inserted, counts.failures, book.freed.n);
    kprint(" nefro ", book.lefro.n);
  }
  {
    int nrem = 0;
    // The filter is gone through with the current tetrahedra before the old vertices are tested
    // against it, again with imark carried in and back.
    StampCounter stamps(c.imark);
    cmppoifilter_(4, 11, f.nocta, 0, c.nelem, f.locta, stamps, c.pmark, c.intmat, nrem);
    c.imark = stamps.value;
    if (at(iopt, Iopt::verbosity) >= 1) {
      kprint(" compression point filter nrem   = ", nrem);
      kprint(" total number of points inserted = ", counts.inserted);
    }
  }
  // the old free interior vertices the filter rejects are collapsed away
  std::unique_ptr<int[]> stats(new int[kInsStats]());
  std::unique_ptr<int[]> lprem(new int[std::size_t(c.npoin)]);
  // A germ counts when it lies in 1..nelem and its tetrahedron is live, so vertices no longer in
  // the mesh are passed over.
  auto live_germ = [&](int v) {
    const int g = m.base[v - 1];
    return g > 0 && g <= c.nelem && tets(1, g) > 0;
  };
  int nprem = 0;
  for (int v = 1; v <= np0; ++v) {
    // Fixed vertices, those with a boundary flag and those without a live germ are never proposed
    // for collapse.
    if (fixpoi[v - 1] != 0 || c.lpoib[v - 1] != 0 || !live_germ(v)) continue;
    int ikeep = 0, ierr = 0;
    keeppoint_(3, 11, 6, f.mocta, f.nocta, c.npoin, c.coord, c.met, c.coord + 3 * std::size_t(v - 1),
               c.met + 6 * std::size_t(v - 1), f.locta, f.bocta, ikeep, ierr, f.qwork);
    // A rejected vertex goes on the removal list; an accepted one is fixed, which also keeps it
    // out of the count of remaining vertices below.
    if (ikeep == 0)
      lprem[nprem++] = v;
    else
      fixpoi[v - 1] = 1;
  }
  kprint(" remaining ", nprem, " initial points un-removed ");
  int idelau = book.mode, nremov = 0, ncoll = 0, icomp = 0;
  remvolpoin0_(1, c, insdum, insiopt, insropt, w, Vec1<int>(m.base), Vec1<int>(m.lpoin), Vec1<const int>(m.tagvol),
               idelau, at(dopt, Dopt::height_target2), nprem, Vec1<int>(lprem.get()), Vec1<const int>(m.colpoi),
               book.lefro.n, Vec1<int>(book.lefro.list), book.freed.n, Vec1<int>(book.freed.list), nremov, ncoll,
               Vec1<int>(stats.get()), book.memspace, icomp, book.ifull);
  // Counted again after the collapses: these are old vertices that were to go but still have a
  // live germ.
  int left = 0;
  for (int v = 1; v <= c.npoin; ++v)
    if (fixpoi[v - 1] == 0 && live_germ(v)) ++left;
  kprint(" remaining ", left, " initial points un-removed ");
  kline("  --- collaspe error ");
  // Codes start at 1 and the table at 0, hence the shift; entries at zero are not printed.
  for (int code = 1; code <= kInsStats; ++code)
    if (stats[code - 1] != 0) kprint("    error ", code, ": ", stats[code - 1]);
  if (!gmfwrtmshgeo3_(mesh, "cart3d.meshb", 3, c.npoin, c.nelem, c.nface, Cols<const double>(c.coord, 3),
                      Cols<const int>(c.intmat, 4), Vec1<const int>(c.coltet), Cols<const int>(c.bface, 4),
                      Vec1<const int>(c.lfasu)))
    gmf_debug_unwritten("cart3d.meshb");
  if (!gmfwrtmet_("cart3d.solb", 3, c.npoin, Cols<const double>(c.met, 6))) gmf_debug_unwritten("cart3d.solb");
  kline("  --- insertion error ");
  for (int code = 1; code <= kInsStats; ++code)
    if (book.stats[code - 1] != 0) kprint("    error ", code, ": ", book.stats[code - 1]);
}
