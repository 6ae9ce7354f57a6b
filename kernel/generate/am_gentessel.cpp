/*
 * Inserts a list of points one by one into an existing tetrahedral mesh. Each point is located
 * from a start found through the point filter, its cavity is seeded, enlarged by delselvo_ and cut
 * back by am_vredcav_, and insmetgen_ then rebuilds the inside. A failure at any stage counts the
 * point as rejected and leaves it for a later pass. Deleted tetrahedra stay in place, marked by
 * their first vertex, until a full mesh forces a compaction. The germs, the filter and the two
 * stamp counters must follow each insertion, because the next point relies on them.
 */
#include "kernel/generate/am_gentessel.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "kernel/cavity/am_addshltet.hpp"
#include "kernel/cavity/am_delcrit.hpp"
#include "kernel/cavity/am_locvol_cmp.hpp"
#include "kernel/cavity/am_vredcav.hpp"
#include "kernel/locate/am_filpoi.hpp"
#include "kernel/locate/am_locvol.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/swap/am_mshgen.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "meshio/am_inout.hpp"
#include "support/am_chrono.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_msh.hpp"

namespace {

// Applied after the coordinates are clipped and scaled to sum 1, so it is relative to the
// tetrahedron and not a length.
constexpr double kSmallBary = 1e-5;

// The insertion's timers: localisation, selection, reduction, reconnection and total.
struct Timers {
  // Slots 0 to 3 time the stages of one point and slot 4 the whole run. The constructor and
  // destructor bracket the use of each slot, so an early return would still release them.
  int64_t h[5] = {};
  Timers() {
    for (auto& t : h) op1(t, -2), op1(t, 0);
  }
  ~Timers() {
    for (auto& t : h) op1(t, -1);
  }
  static void op1(int64_t& t, int code) { fchrono2_(&code, &t); }
  void start(int i) { op1(h[i], 1); }
  void stop(int i) { op1(h[i], 2); }
  void print(std::string_view label, int i) const {
    char text[256];
    int len = 0;
    fchrono2_prttimes_(&h[i], text, &len, sizeof text);
    kprint(label, std::string_view(text, std::size_t(std::clamp(len, 0, int(sizeof text)))));
  }
};

void print_codes(const std::vector<int>& bycode) {
  for (int code = 1; code <= int(bycode.size()); ++code)
    if (bycode[std::size_t(code - 1)] > 0) kprint("    error ", code, ": ", bycode[std::size_t(code - 1)]);
}

}  // namespace

// Expects the host to be in the list already and adds only what touches the point besides it. With
// no small coordinate the host alone is enough; with three or four nothing is added either.
void cavbase_(Cols<const int> intmat, Cols<const int> esuel, int ielem, double* bary, StampCounter& counter,
              Vec1<int> lelem, int mesul, int& nesup, Vec1<int> elsup, int& ierr) {
  ierr = 0;
  double sum = 0.0;
  // Rounding in the walk can leave a slightly negative coordinate. (0.3, 0.3, 0.4, -1e-7) becomes
  // (0.3, 0.3, 0.4, 0), so only coordinate 4 is small and the neighbour in slot 4 joins the
  // cavity.
  for (int i = 0; i < 4; ++i) sum += bary[i] = std::max(0.0, bary[i]);
  if (sum > 0.0)
    for (int i = 0; i < 4; ++i) bary[i] /= sum;
  int small[4], nsmall = 0;
  for (int i = 0; i < 4; ++i)
    if (bary[i] <= kSmallBary) small[nsmall++] = i + 1;
  if (nsmall == 1) {
    // A value that is not positive means there is no tetrahedron across that face, and the host
    // stays alone.
    const int nb = esuel(small[0], ielem);
    if (nb > 0) {
      if (nesup >= mesul) {
        ierr = 1;
        return;
      }
      elsup[++nesup] = nb;
    }
  } else if (nsmall == 2) {
    // the point lies on the edge joining the two other vertices
    int ends[2], n = 0;
    // With (0.6, 0.4, 0, 0) the small ones are 3 and 4, so the edge runs between vertices 1 and 2
    // and its whole shell is needed.
    for (int i = 1; i <= 4; ++i)
      if (i != small[0] && i != small[1]) ends[n++] = intmat(i, ielem);
    int germ = ielem;
    addshltet2_(ends[0], ends[1], germ, intmat, esuel, counter, lelem, mesul, nesup, elsup, ierr);
    if (ierr != 0) kline(" ##### error !!! ");
  }
}

void am_gentessel_(msh* mesh, int* insiopt, double* insropt, int nlist, Vec1<const int> list, GenVolume& g,
                   std::vector<int>& created, LazyArray<int>& sliver, GenTesselCounts& out) {
  CavMesh& c = g.cav;
  Timers timers;
  timers.start(4);
  out = GenTesselCounts{};
  created.clear();
  // one sliver flag and one cavity slot per tetrahedron of the capacity, touched as far as the mesh
  // goes
  sliver.grow(std::size_t(std::max(c.melem, 1)));
  const int mesul = std::max(c.melem, 1);
  constexpr int kMFsup = 5096;  // boundary faces of one cavity
  LazyArray<int> elsup(std::size_t(mesul) + 1);  // entry i at [i]
  std::vector<int> fasup(kMFsup + 1);
  CavLists cav{mesul, 0, elsup.data() + 1, kMFsup, 0, fasup.data() + 1};
  WalkRandom rng;
  const Cols<const int> tets(c.intmat, 4), vois(c.esuel, 4);
  // A point that a cavity took out keeps a germ on a deleted tetrahedron, so it reads as absent
  // and a later pass tries it again.
  auto present = [&](int ip) {
    const int b = g.base[ip];
    return b > 0 && b <= c.nelem && tets(1, b) > 0;
  };
  // The walks stamp c.lelem through g.counter and the cavity stages through c.imark. If either
  // fell behind, a stamp it calls fresh could already be in the array and mark tetrahedra that
  // were not visited.
  auto sync_in = [&]() { c.imark = std::max(c.imark, g.counter.value); };
  auto sync_out = [&]() { g.counter.value = std::max(g.counter.value, c.imark); };
  // the tetrahedra the insertions deleted, filled by the compaction when the operator runs out of room
  std::vector<int> freed;
  for (int e = 1; e <= c.nelem; ++e)
    if (tets(1, e) <= 0) freed.push_back(e);
  // Compaction renumbers the tetrahedra, so everything that names them goes along: the germs, the
  // created list, the sliver flags and the freed list. The created list may come back with another
  // length.
  auto compact = [&]() {
    int ncreated = int(created.size()), nfree = int(freed.size()), ndum = 0;
    sync_in();
    cmprestetfast_(c, g.base, ncreated, Vec1<int>(created.data()), ndum, Vec1<int>(nullptr), 1,
                   Vec1<int>(sliver.data()), nfree, Vec1<int>(freed.data()), nullptr);
    created.resize(std::size_t(ncreated));
    freed.clear();
  };
  int since = 0;
  auto progress = [&]() {
    kprint(out.inserted, " inserted  ", out.rejected, " rejected ", out.removed, " removed ");
  };
  constexpr int kStrides[5] = {37, 13, 7, 5, 3};
  for (int pass = 1; pass <= 60; ++pass) {
    // The early passes spread the points thinly before the gaps are filled: with 100 points, pass
    // 1 visits 1, 38 and 75, and pass 2 visits 1, 14, 27 and so on. From pass 6 on, the whole list
    // is visited.
    const int stride = pass <= 5 ? kStrides[pass - 1] : 1;
    if (pass > 1) inssetnoremconspts_(0, insiopt, insropt, 1);
    out.passes = pass;
    int nins = 0, nrej = 0;
    for (int k = 1; k <= nlist; k += stride) {
      const int ip = list[k];
      if (ip < 1 || ip > c.npoin || present(ip)) continue;
      const double* x = c.coord + std::size_t(ip - 1) * 3;
      auto reject = [&](int code) {
        // out.rejected counts attempts, so a point refused in three passes adds three. A code
        // outside 1 to 1024 enters that total but not the table.
        ++nrej, ++out.rejected;
        if (code >= 1 && code <= 1024) ++out.bycode[std::size_t(code - 1)];
      };
      timers.start(0);
      int start = 0, ierr = 0;
      findbaseoct_(0, 4, 11, 6, 0, 0, c.nelem, c.coord, g.base.data(), c.intmat, x, start, g.filter.locta.data(),
                   g.filter.bocta.data(), ierr);
      if (start <= 0) {
        timers.stop(0);
        reject(73);
        continue;
      }
      // Rebuilt for each point because the counts change with each insertion.
      WalkMesh wm;
      wm.npoin = c.npoin, wm.nface = c.nface, wm.nelem = c.nelem;
      wm.coord = Cols<const double>(c.coord, 3);
      wm.intmat = tets, wm.esuel = vois;
      wm.bface = Cols<const int>(c.bface, 4), wm.fsufa = Cols<const int>(c.fsufa, 4);
      int host = 0, iface = 0;
      double bary[4] = {0, 0, 0, 0};
      sync_in();
      g.counter.value = c.imark;
      am_search2_(1, x, start, wm, Vec1<int>(c.lelem), g.counter, rng, host, bary, iface, ierr);
      timers.stop(0);
      if (ierr != 0 || host <= 0) {
        kprint(" ## localization failed ", ip, "inear ", 0, "ielem ", start);
        reject(74);
        continue;
      }
      cav.nesup = 1, cav.nfsup = 0;
      elsup[1] = host;
      cavbase_(tets, vois, host, bary, g.counter, Vec1<int>(c.lelem), mesul, cav.nesup, Vec1<int>(elsup.data() + 1), ierr);
      if (ierr != 0) {
        reject(75);
        continue;
      }
      timers.start(1);
      sync_in();
      delselvo_(0, insiopt, insropt, c, ip, Vec1<const int>(nullptr), Vec1<const int>(sliver.data()), 2, cav, g.work,
                ierr);
      timers.stop(1);
      if (ierr != 0) {
        sync_out();
        reject(76);
        continue;
      }
      timers.start(2);
      int ierro = 0;
      am_vredcav_(0, insiopt, insropt, c, g.mark, ip, -1.0, 1, cav.nesup, Vec1<int>(elsup.data() + 1), ierro);
      timers.stop(2);
      // The reduction may leave no tetrahedron at all, and there is then nothing to reconnect.
      if (ierro != 0 || cav.nesup < 1) {
        sync_out();
        reject(79);
        continue;
      }
      timers.start(3);
      const int nelem0 = c.nelem;
      int ifull = 0, iinfo[7] = {};
      double rinfo[3] = {};
      insmetgen_(c, insiopt, insropt, ip, 0, nullptr, cav, g.work, ifull, iinfo, rinfo, ierro);
      timers.stop(3);
      sync_out();
      if (ifull != 0 && !freed.empty()) {
        // out of tetrahedra: the deleted ones make room, and the same point is tried again
        compact();
        // The loop's own step brings k back to the same point: with stride 37, 75 goes to 38 and
        // returns to 75. This cannot repeat forever, since compaction empties freed and a second
        // full mesh then falls through to the rejection below.
        k -= stride;
        continue;
      }
      if (ierro != 0 || ifull != 0) {
        reject(ierro != 0 ? ierro : 1);
        continue;
      }
      // Only listed tetrahedra that are now dead are recorded; those the operator left alive must
      // not be.
      for (int i = 1; i <= cav.nesup; ++i)
        if (elsup[std::size_t(i)] >= 1 && tets(1, elsup[std::size_t(i)]) <= 0) freed.push_back(elsup[std::size_t(i)]);
      ++nins, ++out.inserted;
      out.removed += iinfo[0] + iinfo[1];
      // The point enters the filter only once it is in the mesh, as the filter supplies the starts
      // of later walks.
      inspoifilter_(3, 11, 6, g.filter.mocta, g.filter.nocta, 0, ip, c.coord, g.filter.locta.data(),
                    g.filter.bocta.data(), ierr);
      // The new tetrahedra give their vertices a live germ in place of one the cavity deleted. An
      // entry of created may itself die in a later cavity.
      for (int t = nelem0 + 1; t <= c.nelem; ++t) {
        for (int i = 1; i <= 4; ++i) g.base[tets(i, t)] = t;
        created.push_back(t);
      }
      if (++since == 100000) {
        since = 0;
        progress();
        print_codes(out.bycode);
        timers.print("   loc cpu time ", 0);
        timers.print("   del cpu time ", 1);
        timers.print("   cor cpu time ", 2);
        timers.print("   ins cpu time ", 3);
      }
    }
    progress();
    print_codes(out.bycode);
    // A pass with a larger stride skips points, so its lack of rejections proves nothing. At
    // stride 1, no rejection means that nothing is left to retry, and no insertion means that the
    // pass made no progress.
    if (stride == 1 && (nrej == 0 || nins == 0)) break;
  }
  // Counts each listed point once, unlike out.rejected, and includes points that were inserted and
  // later taken out.
  for (int k = 1; k <= nlist; ++k) {
    const int ip = list[k];
    if (ip >= 1 && ip <= c.npoin && !present(ip)) ++out.discarded;
  }
  kprint(out.discarded, "  points discarded ");
  histelmqua_(c.nelem, Vec1<const double>(c.vele1), tets);
  am_delchk_(c.nelem, Cols<const double>(c.coord, 3), tets, vois);
  kprint(" nelem ", c.nelem);
  if (mesh != nullptr && stage_dumps(mesh->iopt)) {
    if (!gmfwrtmet_("box.solb", 3, c.npoin, Cols<const double>(c.met, 6))) gmf_debug_unwritten("box.solb");
    if (!gmfwrtmshgeo_(mesh, "box.meshb", 3, c.npoin, c.nelem, c.nface, Cols<const double>(c.coord, 3), tets,
                       Cols<const int>(c.bface, 4), Vec1<const int>(c.lfasu), c.nbpoi, Cols<const int>(c.bconi, 6)))
      gmf_debug_unwritten("box.meshb");
  }
  am_flagsliver_(0, insiopt, insropt, 3, 4, c.npoin, c.nelem, c.coord, c.intmat, sliver.data(), out.n33, out.n42, 1,
                 c.nelem);
  kprint(out.n33, " 3-3 slivers ");
  kprint(out.n42, " 4-2 slivers ");
  timers.stop(4);
  timers.print("   loc cpu time ", 0);
  timers.print("   del cpu time ", 1);
  timers.print("   cor cpu time ", 2);
  timers.print("   ins cpu time ", 3);
  timers.print("   tot cpu time ", 4);
}
