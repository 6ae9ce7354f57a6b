/*
 * Grows a layer of points off the boundary triangles of a tetrahedral mesh. The candidates are
 * first appended to the point arrays, the one of triangle k at number npoin + k, and then each
 * pass hands those whose germ is still 0 to the cavity operator. A nonzero germ thus means
 * inserted, while the tetrahedron flags keep later cavities away from the triangles already
 * served. The shell walks and the operator stamp the same array c.lelem through two counters, so
 * counter and c.imark are raised to each other's value around the calls.
 */
#include "kernel/generate/am_frontal.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_topo.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/kprint.hpp"
#include "support/lazy_array.hpp"

namespace {

constexpr int kFrontalShell = 1000;  // tetrahedra around one edge

// The shell of edge (ip1, ip2) in shell(1..n); its code (message printed) on failure.
int edge_shell(int ip1, int ip2, int ielem, Cols<const int> intmat, Cols<const int> esuel, StampCounter& counter,
               Vec1<int> lelem, std::array<int, kFrontalShell + 1>& shell, int& n) {
  // The positions, the open flag and the two sides are results shell3_ hands back that are dropped
  // here. The views count from 1, so callers find entry i of the shell at shell[i - 1].
  std::array<int, kFrontalShell + 1> pos;
  int ierr = 0, open = 0, sidetet[2], sidefac[2];
  n = 0;
  shell3_(intmat, esuel, lelem, counter, ip1, ip2, ielem, kFrontalShell, n, Vec1<int>(shell.data()),
          Vec1<int>(pos.data()), ierr, 0, open, sidetet, sidefac);
  if (ierr != 0) kprint("  ## ERROR: ADDSHELL: SHELL3 FAILS IN ADDSHLTET ", ip1, ip2);
  return ierr;
}

}  // namespace

void faoptpoi0_(Cols<const double> coord, const int* tri, Cols<const double> met, double* out, double* mout) {
  const double w[3] = {1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0};
  double m[6], n[3];
  interpmet_(3, tri, met, w, m);
  gnorfa_out_(0, coord, tri[0], tri[1], tri[2], n);
  const double nmn = tumu3_(n, m);
  // The constant is sqrt(2/3), the height of a regular tetrahedron of edge 1, and 1 / sqrt(nmn) is
  // the length along n that measures 1 in the metric. With the metric 4 I, nmn is 4 and h is
  // 0.408, the height for edge 0.5. When nmn is not positive, h is 0 and the point stays at the
  // centroid.
  const double h = nmn > 0.0 ? 0.81649658092772 / std::sqrt(nmn) : 0.0;
  for (int a = 0; a < 3; ++a)
    out[a] = (coord.col(tri[0])[a] + coord.col(tri[1])[a] + coord.col(tri[2])[a]) / 3.0 + h * n[a];
  if (mout != nullptr) std::copy(m, m + 6, mout);
}

int markshellcol_(int ip1, int ip2, int ielem, Cols<const int> intmat, Cols<const int> esuel, StampCounter& counter,
                  Vec1<int> lelem, Vec1<int> flags) {
  std::array<int, kFrontalShell + 1> shell;
  int n = 0;
  const int ierr = edge_shell(ip1, ip2, ielem, intmat, esuel, counter, lelem, shell, n);
  if (ierr != 0) return ierr;
  for (int i = 1; i <= n; ++i) flags[shell[std::size_t(i - 1)]] = 1;
  return 0;
}

int addshellcol_(int ip1, int ip2, int ielem, Cols<const int> intmat, Cols<const int> esuel, StampCounter& counter,
                 Vec1<int> lelem, Vec1<const int> flags, int mesul, int& nesup, Vec1<int> elsup) {
  std::array<int, kFrontalShell + 1> shell;
  int n = 0;
  const int ierr = edge_shell(ip1, ip2, ielem, intmat, esuel, counter, lelem, shell, n);
  if (ierr != 0) return ierr;
  // The stamp is taken after the shell walk, which uses lelem and the counter itself. Stamping the
  // current list first makes the membership test a single read: the owner lies in the shells of
  // all three edges of its triangle but enters the list once.
  const int s = counter.fresh();
  for (int i = 1; i <= nesup; ++i) lelem[elsup[i]] = s;
  for (int i = 1; i <= n; ++i) {
    const int e = shell[std::size_t(i - 1)];
    if (lelem[e] == s || flags[e] != 0) continue;
    if (nesup >= mesul) {
      kprint("  ## ERROR: ADDSHELL: INCREASE MESUL ", mesul);
      kline("  RE-COMPILATION NEEDED ");
      return -1;
    }
    elsup[++nesup] = e;
    lelem[e] = s;
  }
  return 0;
}

void am_frontvol_(CavMesh& c, int* insiopt, double* insropt, CavWork& w, int mpoin, Vec1<int> base,
                  StampCounter& counter, int mesul, FrontalCounts& out, int& ierr) {
  ierr = 0;
  out = FrontalCounts{};
  const Cols<const int> tets(c.intmat, 4), vois(c.esuel, 4), tris(c.bface, 4);
  const int npoin = c.npoin, nface = c.nface;
  // the boundary points and the inserted candidates: the operator takes none of them out
  LazyArray<int> bmark(std::size_t(std::max(mpoin, 1)));
  for (int f = 1; f <= nface; ++f)
    if (tris(1, f) > 0)
      for (int i = 1; i <= 3; ++i) bmark[std::size_t(tris(i, f) - 1)] = 1;
  for (int p = 1; p <= npoin; ++p) base[p] = 0;
  setbase_(npoin, c.nelem, tets, base);
  if (npoin + nface > mpoin) {
    kline("  ## ERROR: AM_FRONTAL: NOT ENOUGH MEMORY ");
    kprint("  INCREASE MPOIN ", mpoin);
    kprint("  NEEDED         ", npoin + nface);
    ierr = 1;
    return;
  }
  Cols<double> xyz(c.coord, 3), met(c.met, 6);
  for (int k = 1; k <= nface; ++k) {
    const int p = npoin + k;
    // A germ of 0 is what the passes read as not yet inserted.
    base[p] = 0;
    if (c.lpoib != nullptr) c.lpoib[p - 1] = 0;
    if (tris(1, k) <= 0) {  // a deleted triangle: its candidate stays out of the mesh, at the origin
      for (int a = 0; a < 3; ++a) xyz(a + 1, p) = 0.0;
      for (int a = 0; a < 6; ++a) met(a + 1, p) = a == 0 || a == 3 || a == 5 ? 1.0 : 0.0;
      continue;
    }
    const int tri[3] = {tris(1, k), tris(2, k), tris(3, k)};
    faoptpoi0_(Cols<const double>(c.coord, 3), tri, Cols<const double>(c.met, 6), xyz.col(p), met.col(p));
  }
  // The count now covers every candidate, dead triangles included, so that p = npoin + k holds
  // without a table. The local npoin keeps the old count and is the base of that numbering.
  c.npoin = npoin + nface;
  if (!gmfwrtmsh_cor_("frontal0.meshb", 3, c.npoin, npoin, c.nelem, nface, Cols<const double>(c.coord, 3), tets,
                      Vec1<const int>(c.coltet), tris, Vec1<const int>(c.lfasu)))
    gmf_debug_unwritten("frontal0.meshb");
  LazyArray<int> flags(std::size_t(std::max(c.melem, 1))), elsup(std::size_t(std::max(mesul, 1)) + 1);
  constexpr int kFrontalFsup = 5096;
  std::vector<int> fasup(kFrontalFsup + 1);
  CavLists cav{mesul, 0, elsup.data() + 1, kFrontalFsup, 0, fasup.data() + 1};
  Vec1<int> el(elsup.data() + 1);
  int* keep = c.poiflag;
  c.poiflag = bmark.data();
  // The option and the poiflag pointer belong to the caller. Both are saved here and put back by
  // restore, which each later exit must call, since bmark dies with this function.
  const int noremcons = insgetnoremconspts_(0, insiopt, insropt);
  inssetnoremconspts_(0, insiopt, insropt, 1);
  auto restore = [&]() {
    c.poiflag = keep;
    inssetnoremconspts_(0, insiopt, insropt, noremcons);
  };
  for (int pass = 1; pass <= 10; ++pass) {
    out.passes = pass;
    int nins = 0, nrej = 0;
    for (int k = 1; k <= nface; ++k) {
      const int p = npoin + k, owner = tris(4, k);
      // A flagged owner already touches an edge of a served triangle, so this candidate is passed
      // over without counting as rejected.
      if (tris(1, k) <= 0 || base[p] != 0 || owner < 1 || owner > c.nelem || tets(1, owner) <= 0 ||
          flags[std::size_t(owner - 1)] != 0)
        continue;
      cav.nesup = 1, cav.nfsup = 0;
      el[1] = owner;
      counter.value = std::max(counter.value, c.imark);
      bool full = false;
      for (int e = 1; e <= 3 && !full; ++e) {
        const int a = tris(1 + e % 3, k), b = tris(1 + (e + 1) % 3, k);  // edge e, opposite vertex e
        // Only a full list stops the run. A shell that fails adds nothing, and the cavity goes on
        // with the tetrahedra of the other edges.
        const int code = addshellcol_(a, b, owner, tets, vois, counter, Vec1<int>(c.lelem),
                                      Vec1<const int>(flags.data()), mesul, cav.nesup, el);
        full = code == -1;
      }
      c.imark = std::max(c.imark, counter.value);
      if (full) {
        ierr = 1;
        restore();
        return;
      }
      const int nelem0 = c.nelem;
      int ifull = 0, ierro = 0, iinfo[7] = {};
      double rinfo[3] = {};
      insmetgen_(c, insiopt, insropt, p, 0, nullptr, cav, w, ifull, iinfo, rinfo, ierro);
      counter.value = std::max(counter.value, c.imark);
      // New tetrahedra are appended after nelem0, so an unchanged count means that nothing was
      // built, and the candidate counts as rejected even without an error code.
      if (ierro != 0 || ifull != 0 || c.nelem == nelem0) {
        ++nrej;
        continue;
      }
      ++nins;
      bmark[std::size_t(p - 1)] = 1;  // no later cavity takes an inserted candidate out
      for (int t = nelem0 + 1; t <= c.nelem; ++t)
        for (int i = 1; i <= 4; ++i) base[tets(i, t)] = t;
      // The germs were just renewed from the new tetrahedra, so this one holds p. It starts the
      // shell walks when the owner read back from the triangle is out of range or dead.
      const int germ = base[p];
      for (int e = 1; e <= 3; ++e)
        markshellcol_(tris(1 + e % 3, k), tris(1 + (e + 1) % 3, k), tris(4, k) >= 1 && tets(1, tris(4, k)) > 0 ? tris(4, k) : germ,
                      tets, vois, counter, Vec1<int>(c.lelem), Vec1<int>(flags.data()));
      c.imark = std::max(c.imark, counter.value);
    }
    // Insertions add up over the passes, but the rejected count is that of the last pass only,
    // since a rejected candidate is tried again in the next one.
    out.inserted += nins, out.rejected = nrej;
    kprint("  rejected ", nrej, " inserted ", nins);
    if (nins == 0) break;
  }
  restore();
  if (!gmfwrtmsh_cor_("frontal1.meshb", 3, c.npoin, npoin, c.nelem, nface, Cols<const double>(c.coord, 3), tets,
                      Vec1<const int>(c.coltet), tris, Vec1<const int>(c.lfasu)))
    gmf_debug_unwritten("frontal1.meshb");
}
