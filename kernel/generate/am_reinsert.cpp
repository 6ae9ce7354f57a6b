/*
 * Takes vertices that fail the sphere criterion out of the mesh and puts them back into a larger
 * cavity. Two builders fill the stack, one from a range of tetrahedra and one from a widened
 * front, and am_reinsert_ works it off vertex by vertex: ball, growth, trimming, insertion. The
 * tetrahedra created this way form the front that feeds the next sweep. Germs, front, sliver flags
 * and deleted list hold or are indexed by tetrahedron numbers, so they are brought up to date
 * after each insertion, before the next vertex is taken.
 */
#include "kernel/generate/am_reinsert.hpp"

#include <algorithm>
#include <vector>

#include "kernel/cavity/am_delcrit.hpp"
#include "kernel/cavity/am_locvol_cmp.hpp"
#include "kernel/cavity/am_vredcav.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/swap/am_mshgen.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/lazy_array.hpp"
#include "support/tetface.hpp"
#include "support/kprint.hpp"

namespace {

constexpr double kReinsMetric[6] = {1, 0, 0, 1, 0, 1};
constexpr int kReinsBall = 2056;  // tetrahedra of one ball of the front widening

// The vertex of n opposite the face it shares with t (0 when n does not list t).
int opposite_across(Cols<const int> intmat, Cols<const int> esuel, int t, int n) {
  // Entry j of esuel is the neighbour across the face opposite vertex j, so the slot of n that
  // names t also names the vertex wanted.
  for (int j = 1; j <= 4; ++j)
    if (esuel(j, n) == t) return intmat(j, n);
  return 0;
}

// Stacks the vertices across the faces of live tetrahedron t whose value is within `bound`.
void stack_inside(int mode, Cols<const double> coord, Cols<const double> met, Cols<const int> intmat,
                  Cols<const int> esuel, int t, double bound, int stamp, Vec1<int> vstamp, Vec1<int> stack,
                  int& nstack) {
  double centre[3] = {0, 0, 0}, r2 = 0.0;
  // The Euclidean sphere depends on t alone, so one computation serves all four neighbours. In
  // mode 1 the value also depends on the metric of v and is computed per vertex.
  if (mode == 0) delmeas_(coord, kReinsMetric, &intmat(1, t), centre, r2);
  for (int k = 1; k <= 4; ++k) {
    const int n = esuel(k, t);
    if (n <= 0) continue;
    const int v = opposite_across(intmat, esuel, t, n);
    // Only a stacked vertex carries the stamp. One that fails the bound here stays unstamped and
    // can still be stacked through another tetrahedron.
    if (v <= 0 || vstamp[v] == stamp) continue;
    double value;
    if (mode == 0) {
      const double* x = coord.col(v);
      const double d[3] = {x[0] - centre[0], x[1] - centre[1], x[2] - centre[2]};
      // Both lengths are squared: a vertex at 0.9 R gives 0.81 and passes the front bound of 0.9,
      // while one at 0.96 R gives 0.9216 and passes only the whole-mesh bound.
      value = (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) / r2;
    } else {
      value = reinsvalue_(mode, coord, met, intmat, t, v);
    }
    if (value <= bound) {
      vstamp[v] = stamp;
      stack[++nstack] = v;
    }
  }
}

}  // namespace

double reinsvalue_(int mode, Cols<const double> coord, Cols<const double> met, Cols<const int> intmat, int t, int v) {
  double centre[3], r2 = 0.0;
  if (mode == 0) {
    delmeas_(coord, kReinsMetric, &intmat(1, t), centre, r2);
    const double* x = coord.col(v);
    const double d[3] = {x[0] - centre[0], x[1] - centre[1], x[2] - centre[2]};
    return (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) / r2;
  }
  double ratio = 0.0, msum[6];
  int answer = 0;
  delcritfull_(coord, met, coord.col(v), met.col(v), &intmat(1, t), ratio, centre, r2, msum, answer);
  return ratio;
}

void addreinstack_(int mode, Cols<const double> coord, Cols<const double> met, Cols<const int> intmat,
                   Cols<const int> esuel, int& stamp, Vec1<int> vstamp, Vec1<int> stack, int& nstack, int ifirst,
                   int ilast) {
  ++stamp;
  const double bound = mode == 0 ? kReinsWholeIso : kReinsWholeAni;
  for (int t = ifirst; t <= ilast; ++t)
    if (intmat(1, t) > 0) stack_inside(mode, coord, met, intmat, esuel, t, bound, stamp, vstamp, stack, nstack);
}

void addreinstackfro_(int mode, Cols<const double> coord, Cols<const double> met, Cols<const int> intmat,
                      Cols<const int> esuel, int& stamp, Vec1<int> vstamp, Vec1<int> tstamp, Vec1<int> stack,
                      int& nstack, int mfront, int& nfront, Vec1<int> front) {
  if (nfront <= 0) {
    stamp += 2;
    return;
  }
  const int h = ++stamp;
  for (int i = 1; i <= nfront; ++i)
    if (intmat(1, front[i]) > 0) tstamp[front[i]] = h;
  std::vector<int> ball(kReinsBall + 1), link(kReinsBall + 1);
  // Only the entries present at the start are widened. The balls appended behind them are not
  // walked, which keeps the widening to one layer.
  const int n0 = nfront;
  bool full = false;
  for (int i = 1; i <= n0 && !full; ++i) {
    const int t = front[i];
    if (intmat(1, t) <= 0) continue;
    for (int k = 1; k <= 4 && !full; ++k) {
      const int n = esuel(k, t);
      if (n <= 0 || tstamp[n] == h) continue;
      for (int j = 0; j < 3 && !full; ++j) {
        const int v = intmat(kTetFace[k - 1][j], t);
        if (vstamp[v] == h) continue;
        vstamp[v] = h;
        int nball = 0, ierr = 0;
        ball3nm_(intmat, esuel, v, t, kReinsBall, nball, Vec1<int>(ball.data() + 1), Vec1<int>(link.data() + 1), ierr);
        for (int b = 1; b <= nball; ++b) {
          const int e = ball[std::size_t(b)];
          if (tstamp[e] == h) continue;
          if (nfront >= mfront) {
            full = true;
            break;
          }
          tstamp[e] = h;
          front[++nfront] = e;
        }
      }
    }
  }
  // vstamp now holds h for the vertices whose balls were gathered. Stacking under h would take
  // them for stacked and skip them, hence the next value.
  stamp = h + 1;
  for (int i = 1; i <= nfront; ++i)
    if (intmat(1, front[i]) > 0)
      stack_inside(mode, coord, met, intmat, esuel, front[i], kReinsFront, stamp, vstamp, stack, nstack);
}

void am_reinsert_(int mode, CavMesh& c, int* insiopt, double* insropt, CavWork& w, ReinsLists& l, ReinsCounts& out) {
  out = ReinsCounts{};
  if (mode != 0 && mode != 1) {
    kprint(" ## ERROR: INVALID CHOICE OF CRITERIA ", mode);
    kline("    RE-INSERTION SKIPPED ");
    return;
  }
  for (int e = 1; e <= c.nelem; ++e) c.coltet[e - 1] = 1;
  // With 1,000,000 vertices the limit is 6,000,000, with 2,000,000 it is 8,000,000.
  const int limit = std::max(6000000, 4 * c.npoin);
  const Cols<const int> tets(c.intmat, 4), vois(c.esuel, 4);
  const Cols<const double> xyz(c.coord, 3), met(c.met, 6);
  const int mesul = std::max(c.melem, 1);
  LazyArray<int> elsup(std::size_t(mesul) + 1), ipos(std::size_t(mesul) + 1);  // touched as far as a cavity goes
  constexpr int kReinsFsup = 5096;
  std::vector<int> fasup(kReinsFsup + 1);
  CavLists cav{mesul, 0, elsup.data() + 1, kReinsFsup, 0, fasup.data() + 1};
  // el and cav.elsup are the same storage: the ball that ball3_ writes through el is the start of
  // the cavity that delselvo_ extends.
  Vec1<int> el(elsup.data() + 1);
  int nstack = 0;
  auto whole = [&]() {
    nstack = 0;
    addreinstack_(mode, xyz, met, tets, vois, l.stamp, l.vstamp, l.stack, nstack, 1, c.nelem);
  };
  auto from_front = [&]() {
    nstack = 0;
    addreinstackfro_(mode, xyz, met, tets, vois, l.stamp, l.vstamp, l.tstamp, l.stack, nstack, l.mfront, l.nfront,
                     l.front);
  };
  auto reflag = [&]() {
    int n33 = 0, n42 = 0;
    am_flagsliver_(0, insiopt, insropt, 3, 4, c.npoin, c.nelem, c.coord, c.intmat, l.sliver.data(), n33, n42, 1,
                   c.nelem);
    out.n33 = n33, out.n42 = n42;
  };
  bool lost = false;  // a deleted tetrahedron did not fit in the list: it is found again by a scan
  auto compact = [&]() {
    kline(" compression");
    if (lost) {
      l.ndel = 0;
      for (int e = 1; e <= c.nelem && l.ndel < l.mdel; ++e)
        if (tets(1, e) <= 0) l.deleted[++l.ndel] = e;
      lost = false;
    }
    int ndum = 0;
    cmprestetfast_(c, l.base, l.nfront, l.front, ndum, Vec1<int>(nullptr), 1, l.sliver, l.ndel, l.deleted, nullptr);
    l.ndel = 0;
    kprint(c.npoin, " vertices ");
    kprint(c.nelem, " tetrahedra ");
    reflag();
  };
  if (l.nfront > 0)
    from_front();
  else
    whole();
  for (int pass = 1; pass <= 5; ++pass) {
    if (pass > 1) whole();
    kprint(" initial number of points in stack ", nstack);
    l.nfront = 0;
    for (;;) {
      int nre = 0, nrej = 0, ntest = 0, nrem = 0;
      for (int s = 1; s <= nstack; ++s) {
        const int p = l.stack[s];
        const int germ = l.base[p];
        if (germ < 1 || germ > c.nelem || tets(1, germ) <= 0) continue;  // taken out by an earlier cavity
        int nball = 0, ierr = 0;
        StampCounter sc(c.imark);
        ball3_(tets, vois, Vec1<int>(c.lelem), sc, p, germ, mesul, nball, el, Vec1<int>(ipos.data() + 1), ierr);
        // The marks stay in c.lelem, so the counter is written back even when the ball failed; a
        // reused value would make old marks look current.
        c.imark = std::max(c.imark, sc.value);
        if (ierr != 0 || nball < 1) continue;
        double qmax = 0.0;
        for (int i = 1; i <= nball; ++i) qmax = std::max(qmax, c.vele1[el[i] - 1]);
        cav.nesup = nball, cav.nfsup = 0;
        delselvo_(0, insiopt, insropt, c, p, Vec1<const int>(nullptr), Vec1<const int>(l.sliver.data()),
                  mode == 1 ? 1 : 2, cav, w, ierr);
        if (ierr != 0 || cav.nesup <= nball) continue;
        // The limit follows the ball's own worst value: qmax 10 gives about 11.88. It is set
        // before am_vredcav_ and insmetgen_, which both receive insropt.
        inssetqemax_(0, insiopt, insropt, double(1.188f) * qmax);
        int ierro = 0;
        am_vredcav_(0, insiopt, insropt, c, Vec1<const int>(nullptr), p, -1.0, nball, cav.nesup, el, ierro);
        ++ntest;
        if (ierro != 0 || cav.nesup <= nball) continue;
        const int nelem0 = c.nelem;
        int ifull = 0, iinfo[7] = {};
        double rinfo[3] = {};
        insmetgen_(c, insiopt, insropt, p, 0, nullptr, cav, w, ifull, iinfo, rinfo, ierro);
        // compact() leaves ndel at 0, so a second shortage straight after it falls through to the
        // rejection below and the retry cannot repeat endlessly.
        if (ifull != 0 && l.ndel > 0) {  // out of tetrahedra: the deleted ones make room, p is tried again
          compact();
          --s;
          continue;
        }
        if (ierro != 0 || ifull != 0) {
          ++nrej;
          continue;
        }
        ++nre;
        nrem += iinfo[0] + iinfo[1];
        const int nnew = c.nelem - nelem0;
        if (nnew + l.nfront >= l.mfront) cmparray_(c.nelem, l.nfront, tets, l.front);
        for (int t = nelem0 + 1; t <= c.nelem; ++t) {
          // The old germs may lie in the cavity just replaced. A vertex left with a dead germ
          // would be skipped when its turn comes.
          for (int i = 1; i <= 4; ++i) l.base[tets(i, t)] = t;
          // A tetrahedron that finds no room is missing from the next front, but a later pass, if
          // there is one, scans the whole mesh.
          if (l.nfront < l.mfront) l.front[++l.nfront] = t;
        }
        int n33 = 0, n42 = 0;
        am_flagsliver_(0, insiopt, insropt, 3, 4, c.npoin, c.nelem, c.coord, c.intmat, l.sliver.data(), n33, n42,
                       nelem0 + 1, c.nelem);
        for (int i = 1; i <= cav.nesup; ++i) {
          if (l.ndel < l.mdel)
            l.deleted[++l.ndel] = el[i];
          else
            lost = true;
        }
        // Last in the step: front, germs and flags must already know the new tetrahedra when
        // compaction changes the numbers.
        if (l.ndel > limit || lost) compact();
      }
      kprint(nre, " re-inserted ", nrej, " rejected ", ntest, " tested ", nrem, " removed");
      out.reinserted += nre, out.rejected += nrej, out.tested += ntest, out.removed += nrem;
      cmparray_(c.nelem, l.nfront, tets, l.front);
      from_front();
      // from_front has widened the front with older tetrahedra. Emptying it leaves the list to
      // those the next sweep creates.
      l.nfront = 0;
      if (nstack == 0 || nre == 0) break;
    }
  }
  histelmqua_(c.nelem, Vec1<const double>(c.vele1), tets);
  reflag();
  // Tetrahedra deleted since the last compaction are still in the range, so dead entries are
  // passed over. With none alive hmin stays at 1e20.
  for (int e = 1; e <= c.nelem; ++e)
    if (tets(1, e) > 0) out.hmin = std::min(out.hmin, c.helem[e - 1]);
  kprint(out.n33, " 3-3 slivers ", out.n42, " 4-2 slivers ", out.hmin, " minimal size ");
}
