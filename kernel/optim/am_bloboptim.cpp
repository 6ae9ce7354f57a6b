/*
 * Improves a patch of tetrahedra, the blob, by moving its free vertices together. The first half
 * grows the blob from a seed: a layer takes in the movable corners, then the ball of tetrahedra
 * around each, with stamps above a base g giving membership and local index at once. The second
 * half works on two banks of positions, metrics and germs: an L-BFGS run moves one while the other
 * keeps the state to fall back to, and the moved points are then relocated in the background mesh.
 * Bank columns follow blob numbering, so the blob must be final before the banks are filled.
 */
#include "kernel/optim/am_bloboptim.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iterator>

#include "kernel/optim/am_lbfgs.hpp"
#include "kernel/optim/am_lbfgsopt.hpp"
#include "kernel/optim/am_optcost.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_qual.hpp"
#include "support/kprint.hpp"

namespace {

constexpr int kWalkStack = 1000;
constexpr int kOverCandidates = 99;

// Leaves the counter at or above `top`.
void advance_to(StampCounter& c, int top) {
  if (c.value < top) c.take(top - c.value);
}

// Appends tetrahedron t to the blob (stamp g + neopt, four fixed corners); false when full.
bool append_element(BlobLists& b, BlobStamps& st, int g, int t) {
  // A refusal leaves the lists as they were. The corners start at -1, fixed, until the growth
  // gives their vertices a blob number.
  if (b.neopt + 1 > b.meopt) return false;
  ++b.neopt;
  b.leopt[b.neopt] = t;
  for (int k = 1; k <= 4; ++k) b.lconopt(k, b.neopt) = -1;
  st.estamp[t] = g + b.neopt;
  return true;
}

// One layer of growth from base g. Returns ierr.
int grow_layer(Cols<const int> intmat, Cols<const int> esuel, BlobStamps& st, Vec1<const int> freeze,
               Vec1<const int> base, BlobLists& b, int g) {
  // Restamping from the new base makes one comparison test membership: with g = 500 the third blob
  // tetrahedron carries 503, and a stamp of 500 or less means outside. Results: 1 tetrahedra full,
  // 2 points full, 3 walk stack full, 4 inconsistent germ or neighbour data.
  for (int j = 1; j <= b.neopt; ++j) st.estamp[b.leopt[j]] = g + j;
  for (int i = 1; i <= b.npopt; ++i) st.vstamp[b.lpopt[i]] = g + i;
  const int np0 = b.npopt;
  // New points: movable corners not yet in the blob.
  const int ne0 = b.neopt;
  // The points are gathered before any ball is walked, so this layer takes in corners of the
  // tetrahedra it started with and not of those it appends.
  for (int j = 1; j <= ne0; ++j) {
    const int t = b.leopt[j];
    for (int k = 1; k <= 4; ++k) {
      if (b.lconopt(k, j) > 0) continue;
      const int v = intmat(k, t);
      if (v <= 0 || freeze[v] > 0 || st.vstamp[v] > g) continue;
      if (b.npopt + 1 > b.mpopt) {
        kline("increase mpopt in extblobvolball");
        return 2;
      }
      ++b.npopt;
      b.lpopt[b.npopt] = v;
      st.vstamp[v] = g + b.npopt;
    }
  }
  // Balls of the new points.
  int stack[kWalkStack];
  // From here each new point gets its whole ball into the blob, which is what lets it move: a
  // tetrahedron left out would be deformed without entering the cost.
  for (int i = np0 + 1; i <= b.npopt; ++i) {
    const int v = b.lpopt[i];
    const int t0 = base[v];
    if (t0 <= 0) return 4;
    if (st.estamp[t0] <= g && !append_element(b, st, g, t0)) {
      kprint("extend meopt in extblobvolball", b.meopt);
      return 1;
    }
    // A new walk stamp per point, because a tetrahedron seen in one point's ball can belong to the
    // next one's as well.
    const int w = st.counter->fresh();
    bool full = false;
    int ns = 0;
    stack[ns++] = t0;
    st.wstamp[t0] = w;
    while (ns > 0) {
      const int t = stack[--ns];
      if (st.estamp[t] <= g) return 4;
      const int jl = st.estamp[t] - g;
      const int d = findintmatpos_(intmat.col(t), v);
      // Arriving at a tetrahedron without v means the germ or the neighbour table does not match
      // the mesh.
      if (d == 0) return 4;
      b.lconopt(d, jl) = i;
      for (int f = 1; f <= 4; ++f) {
        // Face f lies opposite corner f, so crossing the face opposite v would leave its ball.
        if (f == d) continue;
        const int n = esuel(f, t);
        if (n <= 0 || st.wstamp[n] == w) continue;
        st.wstamp[n] = w;
        if (st.estamp[n] <= g && !append_element(b, st, g, n)) {
          // The walk goes on over the tetrahedra already listed, and the shortage is reported
          // after it; the blob then holds a point whose ball is incomplete.
          full = true;
          continue;
        }
        if (ns >= kWalkStack) {
          kprint("MESUP INSUFFICIENT IN EXTBLOBVOLBALL", kWalkStack);
          return 3;
        }
        stack[ns++] = n;
      }
    }
    if (full) {
      kprint("extend meopt in extblobvolball", b.meopt);
      return 1;
    }
  }
  return 0;
}

bool has_free_vertex(Cols<const int> intmat, Vec1<const int> freeze, int t) {
  for (int k = 1; k <= 4; ++k) {
    const int v = intmat(k, t);
    if (v > 0 && freeze[v] <= 0) return true;
  }
  return false;
}

}  // namespace

void initblob_(BlobLists& b, int element) {
  b.neopt = 1;
  b.npopt = 0;
  b.leopt[1] = element;
  for (int k = 1; k <= 4; ++k) b.lconopt(k, 1) = -1;
}

void extblobvolball_(Cols<const int> intmat, Cols<const int> esuel, BlobStamps& st, Vec1<const int> freeze,
                     Vec1<const int> base, BlobLists& b, int& nadded, int nlayers, int& ierr) {
  nadded = 0;
  if (nlayers < 1) {
    ierr = 1;
    return;
  }
  ierr = 0;
  for (int layer = 1; layer <= nlayers; ++layer) {
    const int ne0 = b.neopt;
    // The base of this layer stands above everything stamped so far; the stamps g + index it
    // writes are passed by the counter once the layer is done (the walk stamps, taken meanwhile,
    // live in an array of their own).
    const int g = st.counter->fresh();
    ierr = grow_layer(intmat, esuel, st, freeze, base, b, g);
    // With g = 500, 40 tetrahedra and 12 points the counter goes to at least 540, so no later base
    // can meet a stamp of this layer.
    advance_to(*st.counter, g + std::max(b.neopt, b.npopt));
    // Counts the latest layer alone: a blob growing from 1 to 25 to 140 tetrahedra ends with 115.
    nadded = b.neopt - ne0;
    if (ierr != 0) return;
  }
}

void bloboverx_(int ne, Cols<const int> intmat, Cols<const int> esuel, Vec1<const double> qual, BlobStamps& st,
                Vec1<const int> freeze, Vec1<const int> base, BlobLists& b, int nlayers, double threshold, int& ierr) {
  st.counter->fresh();
  int cand[kOverCandidates];
  int nc = 0;
  // Candidates are the first 99 hits in number order, and the search below starts from the last:
  // of 4, 17 and 60 it tries 60 first. The one taken is over the threshold but need not be the
  // worst.
  for (int t = 1; t <= ne && nc < kOverCandidates; ++t)
    if (intmat(1, t) > 0 && qual[t] * kQualScale > threshold) cand[nc++] = t;
  int chosen = 0;
  for (int i = nc - 1; i >= 0 && chosen == 0; --i)
    if (has_free_vertex(intmat, freeze, cand[i])) chosen = cand[i];
  if (chosen == 0) {
    kprint("COULD NOT FIND TET WITH INTERIOR VERTICES TO OPTIMIZE WITH QUAL OVER", threshold);
    ierr = 1;
    return;
  }
  kprint("nbdel", nc);
  kprint("Element . with qual . chosen", chosen, qual[chosen] * kQualScale);
  initblob_(b, chosen);
  int nadded = 0;
  extblobvolball_(intmat, esuel, st, freeze, base, b, nadded, nlayers, ierr);
}

void blobworst_(int ne, Cols<const int> intmat, Cols<const int> esuel, Vec1<const double> qual, BlobStamps& st,
                Vec1<const int> freeze, Vec1<const int> base, BlobLists& b, int nlayers, int& ierr) {
  st.counter->fresh();
  int chosen = 0;
  double worst = 0.0;
  for (int t = 1; t <= ne; ++t) {
    if (intmat(1, t) <= 0 || !has_free_vertex(intmat, freeze, t)) continue;
    if (chosen == 0 || qual[t] > worst) {
      chosen = t;
      worst = qual[t];
    }
  }
  if (chosen == 0) {
    kline(" COULD NOT FIND TET WITH INTERIOR VERTICES TO OPTIMIZE ");
    ierr = 1;
    return;
  }
  kprint("Element . with qual . chosen", chosen, worst * kQualScale);
  initblob_(b, chosen);
  int nadded = 0;
  extblobvolball_(intmat, esuel, st, freeze, base, b, nadded, nlayers, ierr);
}

void bloblfullmesh_(int np, Cols<const int> intmat, Cols<const int> esuel, BlobStamps& st, Vec1<const int> freeze,
                    Vec1<const int> base, BlobLists& b, int& ierr) {
  kline(" blobfull");
  int seed = 0;
  // A movable vertex with a germ is enough to start the growth, but the blob reaches just the part
  // of the mesh linked to it through movable vertices.
  for (int v = 1; v <= np && seed == 0; ++v)
    if (freeze[v] < 1 && base[v] > 0) seed = base[v];
  b.neopt = b.npopt = 0;
  if (seed == 0) {
    ierr = 1;
    return;
  }
  initblob_(b, seed);
  for (;;) {
    int nadded = 0;
    extblobvolball_(intmat, esuel, st, freeze, base, b, nadded, 1, ierr);
    // A layer that appends nothing means the balls of the movable corners are in already, so
    // growth is complete.
    if (ierr != 0 || nadded == 0) return;
  }
}

void qualsoverx_(int ne, Vec1<const double> qual, double threshold, int capacity, int& nlist, Vec1<int> list) {
  if (capacity <= 0) return;
  nlist = 0;
  // The list stops one short of its capacity: 100 places take at most 99 numbers. A capacity of 0
  // or less returned above with nlist unchanged.
  for (int t = 1; t <= ne && nlist < capacity - 1; ++t)
    if (qual[t] * kQualScale > threshold) list[++nlist] = t;
}

void markseen_(BlobLists& b, BlobStamps& st, int gbase, int t, int wstampv, int& flag) {
  st.wstamp[t] = wstampv;
  // A tetrahedron already in the blob needs just the walk stamp. flag is set on overflow and not
  // cleared here, so the caller zeroes it first.
  if (st.estamp[t] > gbase) return;
  if (!append_element(b, st, gbase, t)) {
    flag = 1;
    kprint("extend meopt in extblobvolball", b.meopt);
  }
}

void blobelim_(int neop0, int npop0, BlobLists& b, Vec1<const int> mark, Vec1<int> work, int& ierr) {
  kline(" in blobelim");
  ierr = 0;
  // work(1..npop0): 1 released, then the new number; work(npop0 + 1..): the new point list.
  for (int i = 1; i <= npop0; ++i) work[i] = 0;
  int nelim1 = 0, nelim2 = 0;
  for (int j = 1; j <= neop0; ++j) {
    if (mark[j] > 0) continue;
    ++nelim1;
    for (int k = 1; k <= 4; ++k) {
      const int l = b.lconopt(k, j);
      // A point touching a dropped tetrahedron loses part of its ball, so it is released with -1
      // and becomes a fixed corner of the tetrahedra that stay.
      if (l > 0) work[l] = -1;
    }
  }
  // Compact the kept tetrahedra, renumbering their points by first use.
  int ne = 0, np = 0;
  for (int j = 1; j <= neop0; ++j) {
    if (mark[j] <= 0) continue;
    int corners[4];
    bool moved = false;
    for (int k = 1; k <= 4; ++k) {
      const int l = b.lconopt(k, j);
      corners[k - 1] = (l > 0 && work[l] >= 0) ? l : -1;
      moved = moved || corners[k - 1] > 0;
    }
    // With four fixed corners its cost could not change, so the tetrahedron is dropped as well.
    if (!moved) {
      ++nelim2;
      continue;
    }
    // ne never runs ahead of j, so writing in place does not overwrite an entry still to be read.
    ++ne;
    b.leopt[ne] = b.leopt[j];
    for (int k = 1; k <= 4; ++k) {
      int l = corners[k - 1];
      if (l > 0) {
        if (work[l] == 0) {
          work[l] = ++np;
          // Collected apart because lpopt is still read by old numbers: if old points 3 and 1 are
          // met in that order, they become 1 and 2. work needs up to 2 npop0 places.
          work[npop0 + np] = b.lpopt[l];
        }
        l = work[l];
      }
      b.lconopt(k, ne) = l;
    }
  }
  for (int i = 1; i <= np; ++i) b.lpopt[i] = work[npop0 + i];
  b.neopt = ne;
  b.npopt = np;
  kprint("neop0, npop0, neopt, npopt", neop0, npop0, ne, np);
  kprint("nelim1, nelim2", nelim1, nelim2);
}

// ---- the mover ---------------------------------------------------------------------------------

namespace {

// Views of bank ib.
struct BankView {
  // x, m and germ go by blob point number, vol and qual by blob tetrahedron number; they are
  // views, so writing through one changes the bank.
  Cols<double> x, m;
  Vec1<int> germ;
  Vec1<double> vol, qual;
};

BankView bank(const BlobBanks& bk, int ib) {
  // Banks lie end to end and count from 1: with mbank = 1000, bank 2 starts at point offset 1000,
  // which is double 3000 of xopt and 6000 of metopt.
  const std::size_t p = std::size_t(ib - 1) * std::size_t(bk.mbank), e = std::size_t(ib - 1) * std::size_t(bk.mbanke);
  return {Cols<double>(bk.xopt.data() + 3 * p, 3), Cols<double>(bk.metopt.data() + 6 * p, 6),
          Vec1<int>(bk.germopt.data() + p), Vec1<double>(bk.volopt.data() + e), Vec1<double>(bk.qualopt.data() + e)};
}

}  // namespace

void blobsetxmet_(const BlobMesh& mesh, const BlobLists& blob, BlobBanks& bk, int ib) {
  const BankView b = bank(bk, ib);
  for (int i = 1; i <= blob.npopt; ++i) {
    const int v = blob.lpopt[i];
    std::copy(mesh.coord.col(v), mesh.coord.col(v) + 3, b.x.col(i));
    std::copy(mesh.met.col(v), mesh.met.col(v) + 6, b.m.col(i));
    b.germ[i] = mesh.germ[v];
  }
}

void blobcpyxmet_(const BlobLists& blob, BlobBanks& bk, int from, int to) {
  const BankView a = bank(bk, from), b = bank(bk, to);
  for (int i = 1; i <= blob.npopt; ++i) {
    std::copy(a.x.col(i), a.x.col(i) + 3, b.x.col(i));
    std::copy(a.m.col(i), a.m.col(i) + 6, b.m.col(i));
    b.germ[i] = a.germ[i];
  }
}

void blobupdtxmet_(BlobMesh& mesh, const BlobLists& blob, const BlobBanks& bk, int ib) {
  const BankView b = bank(bk, ib);
  for (int i = 1; i <= blob.npopt; ++i) {
    const int v = blob.lpopt[i];
    std::copy(b.x.col(i), b.x.col(i) + 3, mesh.coord.col(v));
    std::copy(b.m.col(i), b.m.col(i) + 6, mesh.met.col(v));
    mesh.germ[v] = b.germ[i];
  }
  // The mesh measures its tetrahedra in its own way (6V, its quality, its height).
  for (int j = 1; j <= blob.neopt; ++j) {
    const int t = blob.leopt[j];
    int iflag = 0;
    qualtet_(t, t, mesh.intmat, mesh.coord, mesh.met, mesh.vol, mesh.qual, mesh.hgt, iflag, 1, -1.0);
  }
}

void am_lbfgsqual_(const BlobMesh& mesh, const BlobLists& blob, Vec1<const double> wopt, BlobBanks& bk, int wb,
                   int budget, const int* runiopt, const double* ropt, double& f, double& fopt0, int& icall,
                   int& state) {
  int runverb = 0, mhess = 0, power = 0;
  double gtol = 0.0, ftol = 0.0;
  lbfgsopget_iverb_(30, runiopt, ropt, runverb);
  lbfgsopget_mhess_(30, runiopt, ropt, mhess);
  lbfgsopget_power_(30, runiopt, ropt, power);
  lbfgsopget_gtol_(30, runiopt, ropt, gtol);
  lbfgsopget_ftol_(30, runiopt, ropt, ftol);
  const int neopt = blob.neopt, npopt = blob.npopt, n = 3 * npopt, m = mhess;
  const Vec1<const int> leopt(blob.leopt.data());
  const Cols<const int> lcon(blob.lconopt.data(), 4);
  const Cols<const double> coord(mesh.coord.data(), 3), met(mesh.met.data(), 6);
  const BankView w = bank(bk, wb);
  state = 0;
  icall = 0;
  f = fopt0 = 0.0;
  const long long need = lbfgs_work_size(n, m);
  // Checked before the bank is touched: state 1 tells the caller that it still holds its starting
  // positions.
  if (bk.nwork < need) {
    state = 1;
    kprint("work insufficient for lbfgs call, nwork, npopt", bk.nwork, need);
    if (runverb >= 1) kprint("work insufficient for lbfgs call, nwork, npopt", bk.nwork, need);
    return;
  }
  // The stopping threshold grows with the blob: 200 tetrahedra and gtol 0.01 give 0.02.
  const double eps = neopt * gtol / 100.0;
  const int prtctl[2] = {-1, 0};
  double lsgtol = double(0.9f);
  LbfgsState ls;
  int iflag = 0;
  if (runverb >= 1) {
    kline(" ------------------------------------------------------- ");
    kline("|                      am_lbfgsqual                     |");
    kline(" ------------------------------------------------------- ");
    kline("|         maxit |    gtol   |   ftol    | power         |");
    kline(" ------------------------------------------------------- ");
    kprintf(" |         %5d | %10.3e | %10.3e | %5d         |\n", budget, gtol, ftol, power);
    kline(" ------------------------------------------------------- ");
    kline("");
    kline(" ------------------------------------------------------- ");
    kline("|        fopt         |    ||grad||     |    iteration  |");
    kline(" ------------------------------------------------------- ");
  }
  // Each turn evaluates, then hands cost and gradient to lbfgs_, which moves w.x and asks for
  // another evaluation through a positive iflag. The metrics in w.m stay frozen during the run;
  // the mover refreshes them afterwards.
  for (int k = 0;; ++k) {
    state = 0;
    opt_quaelfdif_(coord, mesh.intmat, met, neopt, leopt, npopt, lcon, wopt, w.x, w.m, w.vol, w.qual, f, bk.grad,
                   power, state);
    if (std::isnan(f)) {
      if (runverb >= 1) kline("am_lbfgsqual NaN function value, out.");
      state = 4;
      icall = k;
      break;
    }
    double gmax = 0.0;
    for (int i = 0; i < n; ++i) gmax = std::max(gmax, std::fabs(bk.grad.data()[i]));
    const double gnorm = gmax / double(std::sqrt(float(neopt)));
    if (k == 0) fopt0 = f;
    if (runverb >= 1) kprintf(" |     %14.6e  | %14.6e  | %5d         |\n", f, gnorm, k + 1);
    lbfgs_(n, m, w.x.data(), f, bk.grad.data(), 0, bk.diag, prtctl, eps, DBL_EPSILON, bk.work, iflag, 6, 6,
           lsgtol, 1e-20, 1e20, ls);
    icall = k + 1;
    if (iflag == 0) {
      // Even a converged run is doubted when the mean cost per tetrahedron passes 1 / ftol: with
      // ftol 0.001 the bound is 1000. A state of 17 from the cost routine is kept, as the mover
      // tests it first.
      if (std::fabs(f) * ftol / neopt > 1.0) {
        if (state != 17) state = 10;
        if (runverb >= 1)
          kline("am_lbfgsqual achieved convergence but fct value < ftol                              rejection "
                "advised (ierro 10)");
      } else if (runverb >= 1) {
        kprint("am_lbfgsqual convergence successful, gnorm, icall", gnorm, k + 1);
      }
      break;
    }
    if (iflag < 0) {
      if (runverb >= 1) kprint("am_lbfgsqual negative iflag:", iflag);
      if (state != 17) state = 22;
      break;
    }
    // A budget of 50 lets 51 evaluations through, as the test follows the call.
    if (k + 1 > budget) {
      state = 3;
      if (runverb >= 1) kprint("#### am_lbfgsqual maxit reached with grad norm, tol, g0", gnorm, gtol);
      break;
    }
  }
}

void avgqualinterp_(const BlobMesh& mesh, const VolBack& back, const BlobLists& blob, Vec1<const double> wopt,
                    BlobBanks& bk, int wb, int power, double& f, int& ierro) {
  const BankView w = bank(bk, wb);
  ierro = 0;
  for (int i = 1; i <= blob.npopt; ++i) {
    const int germ = w.germ[i];
    if (germ <= 0) {
      kprint("bad germ !!", i, blob.lpopt[i]);
      ierro = 1;
      return;
    }
    int ielem = 0, iface = 0, ierr = 0;
    double bw[4];
    am_search2_(1, w.x.col(i), germ, back.walk, back.tstamp, *back.counter, *back.rng, ielem, bw, iface, ierr);
    if (ierr != 0 || iface != 0 || ielem <= 0) {
      // Stopping here leaves f as the caller passed it, while earlier points already have their
      // new germ and metric.
      ierro = 1;
      return;
    }
    const double s = std::fabs(bw[0]) + std::fabs(bw[1]) + std::fabs(bw[2]) + std::fabs(bw[3]);
    // Negative weights are folded back into a positive set with sum 1: -0.1, 0.5, 0.3, 0.3 sum to
    // 1.2 in absolute value and become about 0.083, 0.417, 0.25, 0.25. A zero sum falls back to
    // equal weights.
    for (double& x : bw) x = s > 0.0 ? std::fabs(x) / s : 0.25;
    w.germ[i] = ielem;
    interpmetlog_(4, back.walk.intmat.col(ielem), back.logmet, bw, w.m.col(i));
  }
  opt_quaelfunc_(Cols<const double>(mesh.coord.data(), 3), mesh.intmat, Cols<const double>(mesh.met.data(), 6),
                 blob.neopt, Vec1<const int>(blob.leopt.data()), blob.npopt, Cols<const int>(blob.lconopt.data(), 4),
                 wopt, w.x, w.m, w.vol, w.qual, f, power);
}

void lin_interp_(const BlobMesh& mesh, const VolBack& back, const BlobLists& blob, BlobBanks& bk, int wb, double t,
                 Cols<const double> cand, int& ierro) {
  const BankView w = bank(bk, wb);
  ierro = 0;
  for (int i = 1; i <= blob.npopt; ++i) {
    const int v = blob.lpopt[i];
    double p[3];
    // t = 0 keeps the mesh position and t = 1 takes the candidate: from 2 towards 6, t = 0.25
    // gives 3.
    for (int d = 0; d < 3; ++d) p[d] = t * cand.col(i)[d] + (1.0 - t) * mesh.coord.col(v)[d];
    const int germ = w.germ[i];
    if (germ <= 0) kprint("bad germ", i);
    int ielem = 0, iface = 0, ierr = 0;
    double bw[4];
    if (germ > 0)
      am_search2_(1, p, germ, back.walk, back.tstamp, *back.counter, *back.rng, ielem, bw, iface, ierr);
    if (germ <= 0 || ierr != 0 || iface != 0 || ielem <= 0) {
      ierro = 1;
      return;
    }
    const double s = std::fabs(bw[0]) + std::fabs(bw[1]) + std::fabs(bw[2]) + std::fabs(bw[3]);
    for (double& x : bw) x = s > 0.0 ? std::fabs(x) / s : 0.25;
    // Written after the search succeeded, so the point that fails keeps its old bank entry; no
    // cost is evaluated here.
    std::copy(p, p + 3, w.x.col(i));
    w.germ[i] = ielem;
    interpmetlog_(4, back.walk.intmat.col(ielem), back.logmet, bw, w.m.col(i));
  }
}

void am_lbfgsmov_(BlobMesh& mesh, const VolBack& back, BlobLists& blob, Vec1<const double> wopt, BlobBanks& bk,
                  int nopt, int* lbfgsiopt, const double* lbfgsropt, int& ierro) {
  ierro = 0;
  int iopt[30] = {};
  double ropt[30] = {};
  const int ncopy = std::min(nopt, 30);
  for (int i = 0; i < ncopy; ++i) iopt[i] = lbfgsiopt[i], ropt[i] = lbfgsropt[i];
  int maxit = 0, iverb = 0, power = 0, doupdt = 0;
  double ftol = 0.0, ytol = 0.0;
  lbfgsopget_maxit_(30, iopt, ropt, maxit);
  lbfgsopget_iverb_(30, iopt, ropt, iverb);
  lbfgsopget_power_(30, iopt, ropt, power);
  lbfgsopget_doupdt_(30, iopt, ropt, doupdt);
  lbfgsopget_ftol_(30, iopt, ropt, ftol);
  lbfgsopget_ytol_(30, iopt, ropt, ytol);
  const int runverb = std::max(iverb - 1, 0);
  int runiopt[30];
  std::copy(std::begin(iopt), std::end(iopt), runiopt);
  lbfgsopset_iverb_(30, runiopt, ropt, runverb);
  const int neopt = blob.neopt, npopt = blob.npopt;
  const Vec1<const int> leopt(blob.leopt.data());
  const Cols<const int> lcon(blob.lconopt.data(), 4);
  const Cols<const double> coord(mesh.coord.data(), 3), met(mesh.met.data(), 6);
  if (npopt > bk.mbank || neopt > bk.mbanke) {
    kprint("  ## ERROR: AM_LBFGSMOV: BLOB LARGER THAN ITS WORK BANKS ", npopt, neopt, bk.mbank, bk.mbanke);
    ierro = 3;
    return;
  }
  // Both banks start from the mesh, bank 2 with the starting measures, so that any bank named on
  // return holds a whole state.
  blobsetxmet_(mesh, blob, bk, 1);
  blobcpyxmet_(blob, bk, 1, 2);
  {
    const BankView b2 = bank(bk, 2);
    double f0 = 0.0;
    if (npopt > 0)
      opt_quaelfunc_(coord, mesh.intmat, met, neopt, leopt, npopt, lcon, wopt, b2.x, b2.m, b2.vol, b2.qual, f0,
                     power);
  }
  if (npopt <= 0) {
    if (doupdt < 1) lbfgsopset_doupdt_(nopt, lbfgsiopt, ropt, 1);
    return;
  }
  // wb is the bank being worked on, ob the one holding the state to fall back to, and result the
  // bank named at the end.
  int wb = 1, ob = 2, result = 1;
  int counter = 0, accepted = 0, prevbudget = maxit;
  for (int pass = 1;; ++pass) {
    int budget = maxit - counter;
    if (budget < 1) budget = prevbudget;
    prevbudget = budget;
    // One minimiser run over the working bank's positions.
    int state = 0, evals = 0;
    double f = 0.0, fopt0 = 0.0;
    am_lbfgsqual_(mesh, blob, wopt, bk, wb, budget, runiopt, ropt, f, fopt0, evals, state);
    if (iverb >= 1) {
      kline(" ------------------------------------------------------------");
      kprint("am_lbfgsmov fopt, icall", fopt0, counter + evals);
      kline(" ------------------------------------------------------------");
      kprint("am_lbfgsmov called am_lbfgsqual with ierro . now at curit .", state, counter + evals);
      kprint("candidate solution at . going from .", f, fopt0);
    }
    if (state == 17) {
      if (iverb >= 1) kline(" lBFGS last cst func call revealed neg volume");
      result = ob;
      break;
    }
    if (state != 0 && state != 3 && state != 10 && state != 22) {
      if (iverb >= 1) kline(" optpoints err xlin dead");
      ierro = 3;
      // An unstarted run left the working bank as it was; any other stop leaves it half-moved.
      result = state == 1 ? wb : ob;
      break;
    }
    // Relocation: every point in the background, with the metric interpolated there (the last
    // cost of the run stands when a point is not found).
    avgqualinterp_(mesh, back, blob, wopt, bk, wb, power, f, ierro);
    // Decision on the pass.
    if (state == 22) {
      if (f >= fopt0) {
        if (iverb >= 1)
          kprint("LBFGS error, tolerance possibily too low or initial point close to optimum", fopt0, f);
        ierro = 14;
        result = ob;
      } else {
        if (iverb >= 1) kprint("lBFGS returned line search error but progress obtained", fopt0);
        ierro = 0;
        result = wb;
      }
      break;
    }
    if (state == 3 && f > fopt0) {
      ierro = 9;
      result = ob;
      break;
    }
    // The relocation counts as one more evaluation: with maxit 100, a run of 40 leaves 59 for the
    // next.
    counter += evals + 1;
    if (iverb >= 1) kprint("fopt corrected to ", f);
    if (f > fopt0) {
      if (iverb >= 1) kprint("lBFGS increase fopt, fopt0", f, fopt0);
      ierro = 13;
      result = ob;
      break;
    }
    if (std::fabs(f) * ftol / neopt > 1.0) {
      if (iverb >= 1) kline(" lBFGS excessive function value");
      result = ob;
      break;
    }
    accepted = pass;
    // Relative gain: from 200 to 199.9 it is 0.0005, which ends the loop if ytol is 0.001.
    if (std::fabs(1.0 - std::fabs(f / fopt0)) < ytol) {
      if (iverb >= 1) kprint("lBFGS too little progress, out", std::fabs(1.0 - f / fopt0), ytol);
      result = wb;
      break;
    }
    if (counter < maxit) {
      // The accepted state is copied first and the roles then change, so ob keeps it untouched
      // while the next run works on the copy.
      blobcpyxmet_(blob, bk, wb, ob);
      std::swap(wb, ob);
      continue;
    }
    if (iverb >= 1) kline(" lBFGS too many iterations, out");
    result = f < fopt0 ? wb : ob;
    break;
  }
  // Once one pass was accepted, the failure of a later one just ends the loop: ob still holds the
  // last accepted state, so no error is reported.
  if (accepted >= 1) ierro = 0;
  // The mesh is left alone and the option slot receives the bank number instead, so a caller has
  // to set doupdt again before its next call.
  if (accepted == 0 || doupdt < 1) {
    lbfgsopset_doupdt_(nopt, lbfgsiopt, ropt, result);
    return;
  }
  blobupdtxmet_(mesh, blob, bk, result);
}
