/*
 * Creates volume points by stepping out from points already in the mesh, either along metric
 * eigen-directions or along wall normals. A proposal is located first in the current mesh and then
 * in the background, takes its metric from the background, and must pass the point filter before
 * it gets a number. The passes share the vertex arrays, the filter octree and the walk stamps, so
 * a point accepted early affects later proposals. The multilevel driver separates the two stages:
 * it generates numbered candidates first, inserts them level by level, then collapses crowded
 * initial vertices and measures the edges.
 */
#include "kernel/legacy/am_frontal_old.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

#include "kernel/adapt/am_cart3d.hpp"
#include "kernel/adapt/am_insvolpoin.hpp"
#include "kernel/adapt/am_londge.hpp"
#include "kernel/adapt/am_remvol.hpp"
#include "kernel/cavity/am_genins.hpp"
#include "kernel/cavity/am_locvol_sel.hpp"
#include "kernel/generate/am_multilevsubs.hpp"
#include "kernel/layers/am_blprism.hpp"
#include "kernel/layers/am_blsub.hpp"
#include "kernel/locate/am_filpoi.hpp"
#include "kernel/locate/am_filpoimet.hpp"
#include "kernel/locate/am_locvol.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "kernel/topo/am_topo.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/kprint.hpp"
#include "support/uti_liblapack.hpp"

namespace {

// With a fixed target, three passes leave 0.9 * 0.9 * 0.9 = 0.729 of the original position, so a
// point covers about 27% of the way.
constexpr double kSmooKeep = 0.9;  // share of the old position kept by a smoothing pass
constexpr double kShortEdge = 1e-10;
constexpr double kLayerReach = 1.41;  // metric sizes along the normal a layer step may reach

// The capacity test of the two passes: npoin + 6 ntest must fit in the vertex slots.
bool room_for(const VolMesh& m, int ntest, int& ierr) {
  // Six is three eigen-directions times two senses. With npoin 100 and ntest 50 the pass needs 400
  // slots. The sum is formed in long long because 6 * ntest can exceed an int. A layer step makes
  // at most one point per entry, so there the test is only an upper bound.
  const long long need = (long long)m.cav.npoin + 6LL * ntest;
  if (need <= m.mpoin) return true;
  kline("  ## ERROR: AM_POIFRONTAL: NOT ENOUGH MEMORY ");
  kline("  INCREASE THE MAXIMUM NUMBER OF POINT, USE -m OPTIONS ");
  kprint("  NEEDED ", need);
  ierr = 1;
  return false;
}

// A walk needs a starting tetrahedron that exists: the germ must lie in 1..nelem and its first
// vertex must be positive. The range test comes first because it protects the read of intmat.
bool has_germ(const VolMesh& m, int p) {
  const int g = m.base[p - 1];
  if (g > 0 && g <= m.cav.nelem && m.cav.intmat[4 * std::size_t(g - 1)] > 0) return true;
  kprint("  ## WARNING: FRONT POINT WITHOUT GERM SKIPPED ", p);
  return false;
}

// New point q of parent p with layer number `layer`.
void book_point(VolMesh& m, const FrontOldBook& b, int q, int p, int layer, const Candidate& cd) {
  // Raising npoin is what makes slot q permanent. Callers reach this only after frontal_insert_
  // has succeeded; after a refusal npoin is unchanged and the next proposal takes the same slot.
  m.cav.npoin = q;
  // Both germs are stored, one for the mesh and one for the background, so that the new point can
  // itself start walks, as an advanced layer entry does on the next step.
  m.base[q - 1] = cd.host;
  m.gerbk[q - 1] = cd.bhost;
  b.parent[q - 1] = p;
  b.layer[q - 1] = layer;
  b.attr1[q - 1] = 0;
  b.attr2[q - 1] = 0;
  b.flag[q - 1] = 1;
}

void summary(int npoi0, int npoin, int nfront) {
  kprint("  front npoi0-npoin ", npoi0, npoin, " created ", npoin - npoi0);
  kprint(" number of point in front ", nfront);
}

}  // namespace

void adaplen0_(msh* mesh, VolBack& bk, const double* xp, const double* mp, double* x, double* mx, int& germ,
               int& ierr) {
  adaplen_(mesh, bk, xp, mp, x, mx, germ, ierr);
}

// The passes are sequential: each one starts from the position, metric and germ committed by the
// previous one. Empty lists return at once with ierr 0.
void smoopos_(msh* mesh, VolBack& bk, Cols<double> coord, Cols<double> met, int ip, int& germ, int nv,
              const int* list, int& ierr) {
  ierr = 0;
  const double step = 1.0 - kSmooKeep;
  for (int pass = 0; pass < 3; ++pass) {
    if (nv < 1) return;
    // This points into the live coordinates, so the new position is built in xn and written only
    // after the sum over the neighbours is complete.
    const double* x = coord.col(ip);
    double sum[3] = {0.0, 0.0, 0.0}, wsum = 0.0;
    for (int i = 0; i < nv; ++i) {
      const int v = list[i];
      const double* xv = coord.col(v);
      const double e[3] = {xv[0] - x[0], xv[1] - x[1], xv[2] - x[2]};
      const int ends[2] = {ip, v};
      // Equal weights on the two ends give the mean metric in which the edge is measured.
      const double half[2] = {0.5, 0.5};
      double me[6];
      interpmet_(2, ends, Cols<const double>(met.data(), 6), half, me);
      // The six metric words are the upper triangle by rows (11, 12, 13, 22, 23, 33), hence 0, 3
      // and 5 on the diagonal and a factor 2 on the others.
      const double q = me[0] * e[0] * e[0] + me[3] * e[1] * e[1] + me[5] * e[2] * e[2] +
                       2.0 * (me[1] * e[0] * e[1] + me[2] * e[0] * e[2] + me[4] * e[1] * e[2]);
      const double len = std::sqrt(std::fabs(q));
      // Skipping the edge also avoids the division by a vanishing length just below, which would
      // swamp the weighted mean.
      if (len < kShortEdge) continue;
      const double w = 1.0 / len;
      // The target lies on the line of the edge at metric length 1 from v. For len 2, w is 0.5 and
      // the target is the middle of the edge; for len 0.5, w is 2 and the target is x - e, which
      // moves the point away from v.
      for (int k = 0; k < 3; ++k) sum[k] += w * (x[k] + (1.0 - w) * e[k]);
      wsum += w;
    }
    if (wsum == 0.0) return;
    double xn[3], mn[6];
    for (int k = 0; k < 3; ++k) xn[k] = kSmooKeep * x[k] + step * (sum[k] / wsum);
    // The walk works on a copy, so a failure leaves germ, position and metric together as the last
    // successful pass set them.
    int host = germ;
    if (!locate_backmetric(mesh, bk, xn, host, mn)) {
      ierr = 1;
      return;
    }
    germ = host;
    for (int k = 0; k < 3; ++k) coord(k + 1, ip) = xn[k];
    for (int k = 0; k < 6; ++k) met(k + 1, ip) = mn[k];
  }
}

// Splits the record into the heap key rec[0] and the three direction components that follow it.
void adhedir4_(DirHeap& h, int item, const double* rec, int& ierr) { dirheap_push(h, rec[0], rec + 1, item, ierr); }

void rehdir4_(DirHeap& h, int k) { dirheap_remove(h, k); }

// Points created here are not added to `front`, so one call advances by a single generation. They
// do enter the filter, which makes the result depend on the order of the front.
void am_poifrontal_(msh* mesh, VolMesh& m, VolBack& bk, PointFilter& f, const FrontOldBook& b, int nfront,
                    const int* front, int& ierr) {
  CavMesh& c = m.cav;
  if (!room_for(m, nfront, ierr)) return;
  const int npoi0 = c.npoin;
  StampCounter stamps(c.imark);
  stamps.attach(c.lelem, &c.nelem);
  WalkRandom rng(5);
  for (int i = 0; i < nfront; ++i) {
    const int p = front[i];
    if (!has_germ(m, p)) continue;
    double lam[3], vec[9];
    eigen3_(c.met + 6 * std::size_t(p - 1), lam, vec);
    for (int k = 0; k < 3; ++k) {
      // A step h along a unit eigenvector has metric length h * sqrt(lam), so 1 / sqrt(lam) gives
      // length 1: an eigenvalue of 4 gives a step of 0.5.
      const double rec[4] = {1.0 / std::sqrt(lam[k]), vec[3 * k], vec[3 * k + 1], vec[3 * k + 2]};
      // Written as a negated comparison so that a NaN eigenvalue is refused too. Zero and negative
      // values fail the same test, before the step is used.
      if (!(lam[k] > 0.0) || !std::isfinite(rec[0])) {
        kprint("  ## WARNING: NON-FINITE FRONTAL PROPOSAL SKIPPED ", p, k + 1);
        continue;
      }
      for (const double s : {-1.0, 1.0}) {
        Candidate cd;
        if (!frontal_candidate_(mesh, m, bk, f, stamps, rng, p, rec, s, false, cd, true)) continue;
        const int q = c.npoin + 1;
        // Points of this pass get layer 0, and their parent is the front point itself.
        if (frontal_insert_(m, f, q, cd)) book_point(m, b, q, p, 0, cd);
      }
    }
  }
  summary(npoi0, c.npoin, nfront);
}

// Entries are advanced in place, so repeated calls with the same lfront and idir grow the layers.
// An entry that is merely skipped keeps its direction and can be tried again; only a filter
// refusal or filter error retires it.
void am_poifrontbl_(msh* /*mesh: no size source in a layer step*/, VolMesh& m, VolBack& bk, PointFilter& f, const FrontOldBook& b, int npfront,
                    int nfrontbl, int* lfront, int* idir, const double* normals, const double* heights, int& ierr) {
  CavMesh& c = m.cav;
  kprint(" npoifronbl ", nfrontbl);
  if (!room_for(m, nfrontbl, ierr)) return;
  const int npoi0 = c.npoin;
  StampCounter stamps(c.imark);
  stamps.attach(c.lelem, &c.nelem);
  WalkRandom rng(5);
  int nkeep = 0;
  for (int k = 0; k < nfrontbl; ++k) {
    if (idir[k] <= 0) continue;
    const int p = lfront[k];
    // Direction indices count from 1, and the same index selects the normal and its height.
    const double* n = normals + 3 * std::size_t(idir[k] - 1);
    const double h = heights[idir[k] - 1];
    const double* xp = c.coord + 3 * std::size_t(p - 1);
    const double* mp = c.met + 6 * std::size_t(p - 1);
    // The metric size along n is 1 / sqrt(n.M.n). With n.M.n = 4 it is 0.5 and the reach is 0.705,
    // so a height of 0.6 goes on and one of 0.8 is skipped.
    if (h > kLayerReach / std::sqrt(tumu3_(n, mp))) continue;
    if (!has_germ(m, p)) continue;
    Candidate cd;
    for (int q = 0; q < 3; ++q) cd.x[q] = xp[q] + h * n[q];
    // One test covers the three coordinates, since an infinity or a NaN in any of them makes the
    // sum non-finite.
    if (!std::isfinite(cd.x[0] + cd.x[1] + cd.x[2])) {
      kprint("  ## WARNING: NON-FINITE LAYER PROPOSAL SKIPPED ", p);
      continue;
    }
    double w[4];
    int iface = 0, werr = 0;
    const WalkMesh wm = current_walk(c);
    // The stamp value is taken from the mesh before the walk and given back after it, so that
    // later users of lelem do not reuse a value the walk has already written.
    stamps.value = c.imark;
    am_search2_(1, cd.x, m.base[p - 1], wm, Vec1<int>(c.lelem), stamps, rng, cd.host, w, iface, werr);
    c.imark = stamps.value;
    // A non-zero iface also refuses the point: it must end inside the current mesh.
    if (werr != 0 || iface != 0) continue;
    // This second walk overwrites w, so the weights used for the metric are those of the
    // background tetrahedron.
    am_search2_(1, cd.x, m.gerbk[p - 1], bk.walk, bk.tstamp, *bk.counter, rng, cd.bhost, w, iface, werr);
    if (werr != 0) continue;
    const double sum = std::fabs(w[0]) + std::fabs(w[1]) + std::fabs(w[2]) + std::fabs(w[3]);
    // Interpolation needs non-negative weights of sum 1. For example 0.6, 0.5, 0.1, -0.2 have
    // absolute sum 1.4 and become about 0.43, 0.36, 0.07, 0.14.
    for (double& v : w) v = std::fabs(v) / sum;
    interpmetlog_(4, bk.walk.intmat.col(cd.bhost), bk.logmet, w, cd.mx);
    metnorcor_(cd.mx, h, n);
    int ikeep = 0, kerr = 0;
    keeppoint_(3, 11, 6, f.mocta, f.nocta, c.npoin, c.coord, c.met, cd.x, cd.mx, f.locta, f.bocta, ikeep, kerr,
               f.qwork);
    if (kerr != 0 || ikeep != 1) {
      idir[k] = 0;
      continue;
    }
    // Counts filter acceptances, before the insertion is known to succeed, so nkeep can exceed the
    // number of points created.
    ++nkeep;
    const int q = c.npoin + 1;
    // A refusal here leaves the entry active at its old point.
    if (!frontal_insert_(m, f, q, cd)) continue;
    book_point(m, b, q, p, b.layer[p - 1] + 1, cd);
    // The next step starts from q and reads its metric, germs and layer; the direction index is
    // unchanged.
    lfront[k] = q;
  }
  kprint(" nkeep ", nkeep, " over ", nfrontbl);
  summary(npoi0, c.npoin, npfront);
}

void am_filterheap_(msh* mesh, VolMesh& m, VolBack& bk, PointFilter& f, DirHeap& h, int& nrem) {
  const int n0 = h.nheap;
  StampCounter stamps(m.cav.imark);
  stamps.attach(m.cav.lelem, &m.cav.nelem);
  WalkRandom rng(5);
  frontal_prune_(mesh, m, bk, f, stamps, rng, h);
  // The prune shortens the heap in place, so the difference in size is the number dropped.
  nrem = n0 - h.nheap;
}

void am_filaddheap_(msh* mesh, VolMesh& m, VolBack& bk, PointFilter& f, int p, const double* rec, int& res) {
  StampCounter stamps(m.cav.imark);
  WalkRandom rng(5);
  Candidate cd;
  // The backward step is tried first, and the forward one only when it is refused; one acceptable
  // sense is enough for -1.
  res = frontal_candidate_(mesh, m, bk, f, stamps, rng, p, rec, -1.0, false, cd, false) ||
                frontal_candidate_(mesh, m, bk, f, stamps, rng, p, rec, 1.0, false, cd, false)
            ? -1
            : 0;
}

void am_blfrontbdy_(int npoin, int nrec, Cols<const int> lnor, int mfront, int& nfrontbl, int* lfront, int* idir,
                    int& ierr) {
  kprint(" am_blfrontbdy ", nfrontbl, " npoin = ", npoin);
  ierr = 0;
  for (int r = 1; r <= nrec && ierr == 0; ++r) {
    const int k = lnor(3, r);
    // A record has 9 words, of which 3 precede the directions, so 6 is the largest count that
    // fits. A count of 7 would read into the next record.
    if (k < 0 || k > 6) {
      kprint("  ## WARNING: AM_BLFRONTBDY: INVALID NORMAL COUNT SKIPPED ", r, k);
      continue;
    }
    for (int j = 1; j <= k; ++j) {
      // Tested before each write, so nfrontbl never passes mfront here. The break leaves the inner
      // loop and the non-zero ierr ends the outer one.
      if (nfrontbl >= mfront) {
        kprint("  ## ERROR: AM_BLFRONTBDY: INCREASE THE FRONT CAPACITY ", mfront);
        ierr = 1;
        break;
      }
      // A wall point with three normals gives three entries with the same point and different
      // directions, each of which can then advance separately.
      lfront[nfrontbl] = lnor(1, r);
      idir[nfrontbl] = lnor(3 + j, r);
      ++nfrontbl;
    }
  }
  kprint(" am_blfrontbdy ", nfrontbl, " npoin = ", npoin);
}

void am_cart3dbl_(Vec1<const int> iopt, Vec1<const double> dopt, int nref, Cols<const int> bcref, Vec1<int> iblref,
                  Vec1<double> hlay, StampCounter& stamps, int npoin, int nrec, Cols<const int> lnor, int mfront,
                  int& nfrontbl, int* lfront, int& ierr) {
  const int nlay = at(iopt, Iopt::boundary_layer_count);
  stamps.take(1);
  nfrontbl = 0;
  kprint(" nlay ", nlay);
  getlaysiz_(0, iopt, dopt, 0, hlay);
  am_setblref_(nref, bcref, iblref);
  kline(" blfrontbody ");
  // A negative capacity is taken as 0, since converting it to size_t would ask for an enormous
  // array.
  std::vector<int> idir(std::size_t(mfront > 0 ? mfront : 0));
  am_blfrontbdy_(npoin, nrec, lnor, mfront, nfrontbl, lfront, idir.data(), ierr);
}

namespace {

double cpu_now() { return double(std::clock()) / CLOCKS_PER_SEC; }

// The two octree lines of the generator's filter.
void octree_lines(const PointFilter& f) {
  int maxdep = 0, mindep = 0, nleaf = 0;
  double meandep = 0, meanpts = 0, wdep = 0;
  octstats_(11, f.nocta, f.locta, maxdep, meandep, mindep, nleaf, meanpts, wdep);
  kprintf("octree depth : min = %d avg = %4.1f max = %d\n", mindep, meandep, maxdep);
  kprintf("octree points: avg per octant = %4.1f avg depth = %4.1f\n", meanpts, wdep);
}

}  // namespace

// With nnew 100, inserted 70 and chosen 80 it prints 30 not inserted, 20 of them filtered out; the
// other 10 were chosen but refused by the inserter.
void multilev_summary_(int nnew, int inserted, int chosen) {
  kprintf("%d out of %d points could not be inserted with %d filtered out.\n", nnew - inserted, nnew, nnew - chosen);
}

// The order of the stages matters: front and germs, candidates, filter, levels, removal, then edge
// lengths. The vertex marks and base carry the state from one stage to the next.
void am_cart3d_multilev_(int icart, const int* iopt, const double* dopt, msh* mesh, int insdum, int* insiopt,
                         double* insropt, int* insiopt2, double* insropt2, VolMesh& m, VolBack& bk, PointFilter& f,
                         MultilevBook& b, CavWork& w, VolBook& book, int& ierr) {
  ierr = 0;
  if (icart < 1) return;
  CavMesh& c = m.cav;
  kprint(" icart = ", icart);
  kprint(" multilev=", 1);
  const Cols<int> tets = c.tets();
  int* vmark = b.vmark;
  ++c.imark;
  const int s = ++c.imark;
  // the front: the faces of the filled domains on the boundary or against another domain
  std::unique_ptr<int[]> list(new int[std::size_t(std::max(m.mpoin, 1))]);
  int ndomn = 0;
  for (int t = 1; t <= c.nelem; ++t) {
    // This array serves the inserter as tetrahedron marks, then selects tetrahedra for the final
    // edge list.
    book.work[t - 1] = 0;
    ndomn = std::max(ndomn, c.coltet[t - 1]);
  }
  // `list` is reused in turn for the front, for the initial interior vertices and for the vertices
  // to collapse; each use ends before the next overwrites it.
  int nlist = cart3d_front_(m, s, list.get(), vmark);
  kprint(" std-point in front ", nlist);
  for (int v = 1; v <= c.npoin; ++v) {
    if (c.lpoib[v - 1] == 0 && (b.keepmark == nullptr || b.keepmark[v - 1] == 0)) vmark[v - 1] = 0;
    m.base[v - 1] = 0;
    b.parent[v - 1] = 0;
  }
  // Rebuilds the germs just cleared. It must precede the generation, whose walks start from them.
  setbase_(c.npoin, c.nelem, Cols<const int>(c.intmat, 4), Vec1<int>(m.base));
  inssetopt_(insdum, insiopt, insropt);
  inssetiblsrf_(insdum, insiopt, insropt, 1);
  insseticol_(insdum, insiopt, insropt, 1);
  inssetngwstp_(insdum, insiopt, insropt, 10000);
  inssetivolonly_(insdum, insiopt, insropt, 1);
  inssetnorempts_(insdum, insiopt, insropt, 0);
  inssetnoremconspts_(insdum, insiopt, insropt, 1);
  inssethtar2_(insdum, insiopt, insropt, -1.0);
  inssetgeoapp_(insdum, insiopt, insropt, -1.0);
  inssetnorempts_(insdum, insiopt2, insropt2, 0);
  am_setvolswap_(0, insiopt2, insropt2, 1);

  // the candidates, in the true metric
  int total = 0;
  // Splits the numbering for the rest of the function: 1..np0 are the initial vertices, np0 +
  // 1..np the candidates.
  const int np0 = c.npoin;
  {
    // The heap storage lives only in this block, so it is released before the level arrays are
    // allocated.
    std::unique_ptr<double[]> hrec(new double[4 * std::size_t(std::max(b.mheap, 1))]);
    std::unique_ptr<int[]> hver(new int[std::size_t(std::max(b.mheap, 1))]);
    DirHeap heap;
    heap.mheap = b.mheap, heap.rec = hrec.get(), heap.ver = hver.get();
    int ifullp = 0;
    const double t0 = cpu_now();
    am_poifrontalsort_(icart, nlist, list.get(), heap, mesh, m, bk, f, vmark, b.parent, ifullp);
    kprint("Frontal generation took", cpu_now() - t0);
  }
  const int np = c.npoin, nnew = np - np0;
  nlist = 0;
  for (int k = 1; k <= np0; ++k)
    if (c.lpoib[k - 1] <= 0) vmark[k - 1] = 0, list[std::size_t(nlist++)] = k;
  kprint("istras = ", 1, " istrad = ", 5);
  // the candidates are not in the mesh yet: each is looked for from the germ of the point it came
  // from (its parent, the inserter's germ link)
  for (int q = np0 + 1; q <= np; ++q) vmark[q - 1] = 1, m.base[q - 1] = 0;
  // Sized after the generation, because the candidates need entries as well as the initial
  // vertices.
  std::vector<double> eigval(3 * std::size_t(np), 0.0), eigvec(9 * std::size_t(np), 0.0),
      refmet(6 * std::size_t(np), 0.0), refval(3 * std::size_t(np), 0.0);
  for (int v = 0; v < np; ++v) {
    eigen3_(c.met + 6 * std::size_t(v), &eigval[3 * std::size_t(v)], &eigvec[9 * std::size_t(v)]);
    std::copy(&eigval[3 * std::size_t(v)], &eigval[3 * std::size_t(v)] + 3, &refval[3 * std::size_t(v)]);
  }
  int ferr = 0;
  // Only the first np0 points are passed, so the candidates are not entered here; they have to be
  // chosen level by level.
  inipoifilterbb_(3, 11, 6, f.mocta, f.nocta, f.locta, f.bocta, np0, c.coord, vmark, ferr);
  octree_lines(f);
  if (ferr > 0) {
    kprint("inipoifilter error", ferr);
    // On this return npoin still includes the candidates, although none has been inserted.
    ierr = 1;
    return;
  }
  // the level work, sized from the mesh: the chooser's per-octant data, the inserter's lists
  const int msel = std::max(10 * nnew, 1);
  std::vector<int> offered(std::size_t(std::max(nnew, 1)), 0);
  std::vector<int> sel(std::size_t(msel), 0), aniso(std::size_t(np), 0), state(std::size_t(np), 0);
  std::vector<double> eqmet(kLdEqMet * std::size_t(f.mocta), 0.0);
  std::vector<int> anisoct(9 * std::size_t(f.mocta), 0), fwork(2 * std::size_t(f.mocta), 0);
  // The level structures below hold pointers into local vectors, so those vectors must not be
  // resized while the levels run.
  LevelFilter lf;
  lf.mocta = f.mocta, lf.nocta = f.nocta, lf.locta = f.locta, lf.octbox = f.bocta, lf.eqmet = eqmet.data();
  lf.anisoct = anisoct.data(), lf.lwork = int(fwork.size()), lf.work = fwork.data();
  // A mesh of 500 tetrahedra still gets 4000 entries, and a very large one stops at the upper
  // bound.
  const int mesup = std::clamp(c.nelem, 4000, 32 * kLocWkBase);
  std::vector<int> elsup(std::size_t(mesup), 0), fasup(std::size_t(mesup), 0), ipos(std::size_t(mesup), 0),
      lwork(16 + 2 * std::size_t(mesup), 0), own(std::size_t(m.mpoin), 0), failtab(kFailTab, 0);
  auto loc = std::make_unique<LocWork>();
  LevelLists ll;
  ll.base = Vec1<int>(m.base), ll.vmark = Vec1<int>(vmark), ll.own = Vec1<int>(own.data());
  ll.link = Vec1<const int>(b.parent), ll.tmark = Vec1<int>(book.work);
  ll.ndomn = ndomn, ll.domflag = Vec1<const int>(m.tagvol);
  ll.mfront = book.lefro.cap, ll.lefro = Vec1<int>(book.lefro.list);
  ll.mfree = book.freed.cap, ll.lfree = Vec1<int>(book.freed.list);
  ll.failtab = Vec1<int>(failtab.data());
  LevelWork lw;
  lw.cav = CavLists{mesup, 0, elsup.data(), mesup, 0, fasup.data()};
  lw.ipos = Vec1<int>(ipos.data()), lw.lwork = int(lwork.size()), lw.work = Vec1<int>(lwork.data());
  lw.loc = loc.get();

  kprint("Expecting to insert", nnew);
  // fac, dens, istamp and done live outside the loop because the chooser receives them again at
  // each level; it ends the loop by setting done.
  double fac = -1.0, dens = 0.0, tchoose = 0.0, tinsert = 0.0;
  int chosen = 0, istamp = c.imark, done = 0, level = 0;
  bool emptied = nlist == 0;
  // Recounts the initial interior vertices that are still unmarked and have a live germ. Once none
  // is left, `emptied` spares later levels the scan.
  auto unconstrained = [&]() {
    if (emptied) return;
    nlist = 0;
    for (int k = 1; k <= np0; ++k) {
      const int g = m.base[k - 1];
      if (c.lpoib[k - 1] == 0 && vmark[k - 1] == 0 && g > 0 && g <= c.nelem && tets(1, g) > 0)
        list[std::size_t(nlist++)] = k;
    }
    emptied = nlist == 0;
  };
  while (done == 0) {
    ++level;
    // Refreshed at each level, since insertions of the previous one have given germs to some
    // candidates.
    for (int v = 0; v < np; ++v) state[std::size_t(v)] = m.base[v] != 0 ? 1 : 0;
    const LevelDensityMesh d{np, c.nelem, c.nface, c.coord, c.intmat, c.bface};
    int nsel = 0, cerr = 0;
    const double t0 = cpu_now();
    lf.nocta = f.nocta;
    enmetfil_(d, istamp, state.data(), eigvec.data(), eigval.data(), 100000.0, 2.0, dens, 1.0, fac, refmet.data(),
              refval.data(), np0, total, msel, nsel, sel.data(), lf, aniso.data(), 2, done, 1, 5, cerr);
    // The octree arrays are shared but the octant count is a copy, so it goes in before the
    // chooser and comes back after it; otherwise f would miss the octants added.
    f.nocta = lf.nocta;
    const double tc = cpu_now() - t0;
    tchoose += tc;
    // a candidate refused by the inserter is offered again at the next level: counted once
    for (int i = 0; i < nsel; ++i) {
      const int q = sel[std::size_t(i)];
      if (q > np0 && q <= np && offered[std::size_t(q - np0 - 1)] == 0) offered[std::size_t(q - np0 - 1)] = 1, ++chosen;
    }
    if (cerr > 0) {
      kprint("cart3d loop interrupted by enmetfil error", cerr);
      ierr = 2;
      return;
    }
    b.counters[0] = b.counters[1] = b.counters[2] = 0;
    // Cleared so that the printed errors belong to one level; errs therefore ends with those of
    // the last level run.
    std::fill(failtab.begin(), failtab.end(), 0);
    const int before = nlist;
    const double t1 = cpu_now();
    LevelCounts lc;
    int status = 0;
    insvolpoin1_(c, insiopt, insropt, ll, lw, np0, -1.0, nsel, Vec1<const int>(sel.data()), 0, 0, lc, status);
    const double t2 = cpu_now();
    tinsert += t2 - t1;
    b.counters[0] = lc.inserted;
    unconstrained();
    kline("  --- insertion errors ");
    for (int k = 1; k <= std::min(b.nkind, kFailTab); ++k) {
      b.errs[k - 1] = failtab[std::size_t(k - 1)];
      if (b.errs[k - 1] > 0) kprint("    error ", k, ": ", b.errs[k - 1]);
    }
    total += lc.inserted;
    const double t3 = cpu_now(), t4 = cpu_now();
    kprintf("enmetfil: %8.2fs  ; insvolpoin1: %8.2fs  ; ins post: %8.2fs  ; swap: %8.2f\n", tc, t2 - t1, t3 - t2,
            t4 - t3);
    kprintf("+ %10d frontal points unfiltered\n", nsel);
    kprintf("+ %10d frontal points inserted (%d)\n", lc.inserted, total);
    // These points keep their place among the candidates, so the same point may be counted here at
    // several levels.
    if (nsel != lc.inserted) kprintf("~ %10d insertion errors ending in uninserted point.\n", nsel - lc.inserted);
    kprintf("- %10d unconstrained points (%d)\n", before - nlist, nlist);
    octree_lines(f);
    kprint("iteration", level);
    // Either status stops the levels but not the function: the summary, the removal and the edge
    // lengths still follow, with ierr left at 0.
    if (status == kInsNoSpace || status == kInsInconsistent) break;
  }
  multilev_summary_(nnew, total, chosen);
  kprint("TOT TIMES, ENMET = ", tchoose, " INSERT = ", tinsert);
  {
    int nrem = 0;
    StampCounter stamps(c.imark);
    cmppoifilter_(4, 11, f.nocta, 0, c.nelem, f.locta, stamps, c.pmark, c.intmat, nrem);
    // pmark is stamped from the same counter, so the advanced value must go back to the mesh.
    c.imark = stamps.value;
    if (at(iopt, Iopt::verbosity) > 0) {
      kprint(" compression point filter nrem   = ", nrem);
      kprint(" total number of points inserted = ", total);
    }
  }
  // the initial interior vertices the filter rejects are collapsed
  std::unique_ptr<int[]> stats(new int[kInsStats]());
  auto live_germ = [&](int v) {
    const int g = m.base[v - 1];
    return g > 0 && g <= c.nelem && tets(1, g) > 0;
  };
  int nprem = 0;
  for (int v = 1; v <= c.npoin; ++v) {
    // The germ test passes over vertices no longer attached to a live tetrahedron, for which there
    // is nothing to collapse.
    if (vmark[v - 1] != 0 || c.lpoib[v - 1] != 0 || !live_germ(v)) continue;
    int ikeep = 0, kerr = 0;
    keeppoint_(3, 11, 6, f.mocta, f.nocta, c.npoin, c.coord, c.met, c.coord + 3 * std::size_t(v - 1),
               c.met + 6 * std::size_t(v - 1), f.locta, f.bocta, ikeep, kerr, f.qwork);
    if (ikeep == 0)
      list[std::size_t(nprem++)] = v;
    else
      vmark[v - 1] = 1;
  }
  kprint(" remaining ", nprem, " initial points un-removed ");
  if (nprem > 0) {
    inssetngwstp_(insdum, insiopt, insropt, 0);
    const double t0 = cpu_now();
    int idelau = book.mode, nremov = 0, ncoll = 0, icomp = 0;
    remvolpoin0_(1, c, insdum, insiopt, insropt, w, Vec1<int>(m.base), Vec1<int>(m.lpoin), Vec1<const int>(m.tagvol),
                 idelau, at(dopt, Dopt::height_target2), nprem, Vec1<int>(list.get()), Vec1<const int>(m.colpoi),
                 book.lefro.n, Vec1<int>(book.lefro.list), book.freed.n, Vec1<int>(book.freed.list), nremov, ncoll,
                 Vec1<int>(stats.get()), book.memspace, icomp, book.ifull);
    kprint("took ", cpu_now() - t0);
    int left = 0;
    // Counted afresh from marks and germs instead of being derived from the removal counts.
    for (int v = 1; v <= np0; ++v)
      if (vmark[v - 1] == 0 && live_germ(v)) ++left;
    kprint(" remaining ", left, " initial points un-removed ");
    kline("  --- collaspe error ");
    for (int k = 1; k <= kInsStats; ++k)
      if (stats[std::size_t(k - 1)] > 0) kprint("    error ", k, ": ", stats[std::size_t(k - 1)]);
  }
  // the edges of the measured domains
  const int mk = c.imark;
  // Only live tetrahedra of domains with tagvol 1 get the mark, so edges found solely in other
  // domains stay out of the length statistics.
  for (int t = 1; t <= c.nelem; ++t)
    if (tets(1, t) > 0 && m.tagvol[c.coltet[t - 1] - 1] == 1) book.work[t - 1] = mk;
  int nedge = 0, eerr = 0;
  getedge3_elvomrk_(c.npoin, c.nelem, b.medge, nedge, Cols<const int>(c.intmat, 4), Vec1<const int>(book.work), mk,
                    Cols<int>(b.edges, 2), Vec1<int>(b.ehead), eerr);
  kline("   ");
  kline(" -------------------------------------- ");
  kline("      POST CART3D EDGE LENGTH   (conp)   ");
  kline(" -------------------------------------- ");
  histlenedgcon_(c.npoin, nedge, Cols<const double>(c.coord, 3), Cols<const double>(c.met, 6),
                 Cols<const int>(b.edges, 2), Vec1<const int>(vmark), 1);
}
