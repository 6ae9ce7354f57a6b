/*
 * Measures surface edges, groups the triangles around a point and adds or rescales layer normals.
 * Both blgroup functions run the same flood and differ only in the two predicates they pass;
 * blgroup1_ takes its barrier from angedge_. A group found this way is the face list addmnorm0_
 * turns into one more normal. Visited triangles and points carry a fresh stamp from the shared
 * counter, so the mark arrays need no clearing between calls. Exhausted storage ends the run,
 * while geometric failures come back through flags or a printed report.
 */
#include "kernel/legacy/am_extrudeprep.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "kernel/geometry/am_mstnrmal.hpp"
#include "kernel/layers/am_blbody.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_subs.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/kprint.hpp"
#include "support/uti_vec3.hpp"

namespace {

constexpr double kPi = 3.14159265358979;
constexpr int kGroupStack = 1024;
constexpr int kMaxNormals = 800;
constexpr int kCornerBall = 1000;

[[noreturn]] void stack_full(int cap) {
  kprint("  ## ERROR: BLGROUP0: INCREASE MSTACK", cap);
  stop_gen_();
}

// The flood of blgroup0_ and blgroup1_; blocked(f, k, g) says whether the edge stops it, tested(f, k)
// whether the normal test applies across it.
template <class Blocked, class Tested>
void flood(Cols<const int> bface, Cols<const int> fsufa, Cols<const double> fanor, Vec1<const int> fflag,
           StampCounter& counter, Vec1<int> fmark, int ip, int mode, int f0, int fx, int mstack, int& ngroup,
           int* group, int& refused, Blocked blocked, Tested tested) {
  ngroup = 0;
  if (mstack < 1 || f0 < 1) return;
  // The stamp also keeps a triangle from entering the group twice. refused is only ever set to 1
  // here, so the caller must zero it before the call.
  const int stamp = counter.fresh();
  std::array<int, kGroupStack> stack;
  int nst = 0;
  group[ngroup++] = f0;
  fmark[f0] = stamp;
  stack[std::size_t(nst++)] = f0;
  while (nst > 0) {
    const int f = stack[std::size_t(--nst)];
    for (int k = 1; k <= 3; ++k) {
      const int g = fsufa(k, f);
      if (g <= 0 || fflag[g] != 0) continue;
      // Only edges with ip at one end are crossed, which keeps the flood inside the ball of ip.
      if (bface(kTriEdge[k - 1][0], f) != ip && bface(kTriEdge[k - 1][1], f) != ip) continue;
      if (blocked(f, k) || fmark[g] == stamp || g == fx) continue;
      // The comparison is with the seed f0, not with the neighbour f, so small turns cannot add up
      // to a wide group. A normal 45 degrees away (cosine 0.707) passes, one 46 degrees away
      // (0.695) does not. A refused triangle is not stamped and may still join across another
      // edge.
      if (mode == 1 && tested(f, k) && dot3(fanor.col(g), fanor.col(f0)) < 0.7) {
        refused = 1;
        continue;
      }
      // Both limits are tested before the writes, as group belongs to the caller and holds just
      // mstack entries.
      if (ngroup == mstack) stack_full(mstack);
      if (nst == kGroupStack) stack_full(kGroupStack);
      group[ngroup++] = g;
      fmark[g] = stamp;
      stack[std::size_t(nst++)] = g;
    }
  }
}

}  // namespace

double angedge_(Cols<const double> coord, Cols<const int> bface, Cols<const int> fsufa, Cols<const double> fanor,
                int f, int k, int& ierr) {
  const int g = fsufa(k, f);
  if (g < 1) {
    ierr = 1;
    return 180.0;
  }
  // j is the local edge of g that leads back to f, and so also the vertex of g opposite the shared
  // edge, which the volume below needs.
  int j = 0;
  for (int i = 1; i <= 3 && j == 0; ++i)
    if (fsufa(i, g) == f) j = i;
  if (j == 0) {
    ierr = 1;
    return 180.0;
  }
  const double v = volsimp_(coord.col(bface(1, f)), coord.col(bface(3, f)), coord.col(bface(2, f)),
                            coord.col(bface(j, g)));
  // Rounding can push the product of two unit normals just past 1, where acos would return NaN.
  const double c = std::clamp(dot3(fanor.col(g), fanor.col(f)), -1.0, 1.0);
  const double t = std::acos(c);
  // The sign of v tells the two folds apart, as the normals alone cannot: perpendicular normals
  // give 90 when v is zero or more and 270 when it is negative.
  return v >= 0.0 ? 180.0 - 180.0 * t / kPi : 180.0 * (t + kPi) / kPi;
}

void edgvec_(Cols<const double> coord, int ip, int a, int b, int* edge, double* vec, int& ierr) {
  const int other = a == ip ? b : a;
  edge[0] = ip, edge[1] = other;
  double l2 = 0.0;
  for (int d = 0; d < 3; ++d) {
    vec[d] = coord(d + 1, other) - coord(d + 1, ip);
    l2 += vec[d] * vec[d];
  }
  ierr = 1;
  // Written as a negation so that a NaN length also leaves with ierr 1.
  if (!(l2 > 0.0)) return;
  const double l = std::sqrt(l2);
  for (int d = 0; d < 3; ++d) vec[d] /= l;
  ierr = 0;
}

void am_cornorsiz_(int nedge, Cols<const int> bface, Cols<const int> fsufa, Cols<const double> fanor,
                   Vec1<const int> fflag, StampCounter& counter, Vec1<int> pmark, Vec1<int> fmark,
                   Cols<const int> edge, Vec1<const int> etype, Cols<const int> bldat, int nbp,
                   Vec1<const int> lpobl, Cols<const double> norvec, Vec1<const double> norlen, Vec1<double> norfac) {
  const int stamp = counter.fresh();
  // Sized once for the largest ball and reused for each point.
  std::vector<int> fsup(kCornerBall + 2), ipos(kCornerBall + 2);
  for (int e = 1; e <= nedge; ++e) {
    if (etype[e] != 4 && etype[e] != 5) continue;
    for (int s = 1; s <= 2; ++s) {
      const int p = edge(s, e);
      const int b = std::abs(lpobl[p]);
      if (pmark[p] == stamp || b < 1 || b > nbp) continue;
      int nfsup = 0, ierr = 0;
      ballfri_(bface, fsufa, fmark, counter, p, bldat(2, b), kCornerBall, nfsup, Vec1<int>(fsup.data()),
               Vec1<int>(ipos.data()), ierr);
      const int n = bldat(4, b);
      if (n > 0 && ierr == 0) {
        double sz = norlen[n];
        int cerr = 0;
        corsiz0_(fanor, fflag, p, std::min(nfsup, kCornerBall), fsup.data(), norvec.col(n), norlen[n], sz, cerr);
        if (cerr == 0) {
          // With norlen 2 and a corner height of 3.5, sz is cut to 2.82 and the factor becomes
          // 1.41.
          sz = std::min(sz, 1.41 * norlen[n]);
          norfac[n] = sz > 0.0 && norlen[n] > 0.0 ? sz / norlen[n] : sz;
        }
      }
      // Stamped even when no factor was set, so a point shared by several edges is not tried
      // again.
      pmark[p] = stamp;
    }
  }
}

void blgroup0_(Cols<const int> bface, Cols<const int> fsufa, Cols<const int> fedge, Vec1<const int> etype,
               Cols<const double> fanor, Vec1<const int> fflag, StampCounter& counter, Vec1<int> fmark, int ip,
               int mode, int f0, int fx, int mstack, int& ngroup, int* group, int& refused) {
  flood(bface, fsufa, fanor, fflag, counter, fmark, ip, mode, f0, fx, mstack, ngroup, group, refused,
        [&](int f, int k) { return etype[fedge(k, f)] == 4; }, [&](int f, int k) { return etype[fedge(k, f)] != 5; });
}

void blgroup1_(Cols<const double> coord, Cols<const int> bface, Cols<const int> fsufa, Cols<const double> fanor,
               Vec1<const int> fflag, StampCounter& counter, Vec1<int> fmark, int ip, int mode, int f0, int fx,
               int mstack, int& ngroup, int* group, int& refused) {
  flood(bface, fsufa, fanor, fflag, counter, fmark, ip, mode, f0, fx, mstack, ngroup, group, refused,
        [&](int f, int k) {
          int ierr = 0;
          // More than 240 means the normals differ by over 60 degrees on the side where angedge_
          // finds a negative volume. The error flag is dropped: a neighbour without a back link
          // counts as 180 and does not stop the flood.
          return angedge_(coord, bface, fsufa, fanor, f, k, ierr) > 240.0;
        },
        [](int, int) { return true; });
}

void addmnorm0_(Cols<const double> coord, Cols<const double> fanor, NormalStore& ns, Vec1<const int> lpobl, int la,
                const double* hlay, int lb, int ip, int nf, const int* group, int nsym, int symval,
                Cols<const int> symedge, Cols<const double> symnor) {
  if (nf > kMaxNormals) {
    kprint("  ## ERROR: ADDMNORM0: INCRESAE MNOR ", kMaxNormals);
    kline("  RE-COMPILATION NEEDED ");
    stop_gen_();
  }
  std::vector<double> dirs(3 * std::size_t(kMaxNormals));
  int n = 0;
  for (int i = 0; i < nf; ++i, ++n)
    for (int d = 0; d < 3; ++d) dirs[std::size_t(3 * n + d)] = fanor(d + 1, group[i]);
  // n may grow with each plane, so the directions passed on below can outnumber the nf triangles.
  for (int s = 1; s <= nsym; ++s) addsymnor0_(0, 0, coord, symedge.col(s), symnor.col(s), kMaxNormals, n, dirs.data());
  double m[3];
  int status = 0;
  mstnrmal_(Cols<const double>(dirs.data(), 3), n, m, status);
  if (status != 0) {
    kline("  ## ERROR: ADDMNORM0: CANNOT ADD MULTI-NORMAL ");
    kprint("  FOR POINT  ", ip);
    std::string faces = "  FROM FACES ";
    kprint(faces);
    for (int i = 0; i < nf; ++i) kprint("  ", group[i]);
    return;
  }
  if (ns.nlnor + 1 > ns.mlnor) {
    kline("  ## ERROR: ADDMNORM0: CANNOT ADD MUTLI-NORMALS ");
    kprint("  INCREASE MLNOR ", ns.mlnor);
    stop_gen_();
  }
  const int b = std::abs(lpobl[ip]);
  if (b < 1 || b > ns.nbp) {
    kline("  ## ERROR: ADDMNORM0: INTERNAL ERROR ");
    kprint("  INVALID LINK TO BL POINT ", ip, " -> ", b);
    stop_gen_();
  }
  // The last row of a column stays free: with 10 rows a point takes at most 6 normals, in rows 4
  // to 9.
  if (ns.bldat(3, b) >= ns.bldat.ld() - 4) {
    kline("  ## WARNING: ADDMNORM0: CANNOT ADD MULTI-NORMAL");
    kprint("  POINT ", ip, " HAS ALREADY ", ns.bldat(3, b), " NORMALS ");
    return;
  }
  // The store is first changed here, after the last check, so the early returns above leave it as
  // it was.
  const int nn = ++ns.nlnor;
  const int c = ++ns.bldat(3, b);
  ns.bldat(3 + c, b) = nn;
  for (int d = 1; d <= 3; ++d) ns.norvec(d, nn) = m[d - 1];
  for (int r = 1; r <= ns.nordat.ld(); ++r) ns.nordat(r, nn) = 0;
  ns.nordat(1, nn) = nsym == 1 ? 2 : (nsym > 1 ? 1 : 0);
  ns.nordat(2, nn) = nsym > 0 ? symval : 0;
  if (ns.nordat.ld() >= 6) ns.nordat(6, nn) = ip;
  // Layers count from 1 but hlay is a plain array: la = 3 and lb = 2 read hlay[1]. The smaller of
  // the two must be at least 1.
  ns.norlen[nn] = hlay[std::min(la, lb) - 1];
  ns.norfac[nn] = 1.0;
}

void extrudebl_() {
  kline("Extrude BL");
  stop_gen_();
}
