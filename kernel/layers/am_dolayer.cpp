/*
 * Inserts one layer by running the insertion over successive lists of normals, then optimises,
 * swaps and reports, and packs the interface table between layers. The passes, the optimisation
 * and the swaps share one BlInsCtx, so a lost interface or an insertion count gathers there and is
 * copied to run at the end. Each list is collected just before its pass, from the tables as the
 * previous pass left them.
 */
#include "kernel/layers/am_dolayer.hpp"

#include <algorithm>
#include <vector>

#include "kernel/layers/am_blprism.hpp"
#include "kernel/layers/am_blstats.hpp"
#include "kernel/layers/am_bltables.hpp"
#include "kernel/layers/am_blverb.hpp"
#include "kernel/layers/am_dolayer_swap.hpp"
#include "kernel/layers/am_insmulti.hpp"
#include "kernel/layers/am_normal_chain.hpp"
#include "kernel/layers/am_optbllay.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_topo.hpp"
#include "meshio/am_inout.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_msh.hpp"

void am_norlist_(int mode, int, int nplay, Cols<const int> lplay, int, int nlnor, Cols<const int> lnor, int& n,
                 int* list, int iprt) {
  n = 0;
  // A normal with a link belongs to a chain, which mode 2 represents by its head; modes 0 and 1
  // leave it out so that it is not listed there again.
  auto unlinked = [&](int k) { return lnor(lnorw::prev, k) == 0 && lnor(lnorw::next, k) == 0; };
  if (mode == 2) {
    // For a chain 5, 8, 9 only 5 is listed, since 8 and 9 have a previous normal.
    for (int k = 1; k <= nlnor; ++k)
      if (lnor(lnorw::next, k) != 0 && lnor(lnorw::prev, k) == 0) list[n++] = k;
    if (iprt == 1) kprint(n, " merged-normals ");
    return;
  }
  for (int i = 1; i <= nplay; ++i) {
    const int count = lplay(lplayw::count, i), first = lplay(lplayw::normal, i);
    if (mode == 0 && count == 1 && first > 0 && unlinked(first)) list[n++] = first;
    if (mode == 1 && count >= 2 && first > 0 && unlinked(first)) list[n++] = first;
    // The normals of a record follow its count word, so normal k is at count + k. Links are not
    // looked at in this mode.
    if (mode == 3)
      for (int k = 2; k <= count; ++k)
        if (lplay(lplayw::count + k, i) > 0) list[n++] = lplay(lplayw::count + k, i);
  }
  if (mode == 3 && iprt == 1) kprint(n, " multi-normals ");
}

void am_blclosure_() {}

void am_dolayer_(msh& m, BlTables& t, BlRun& run, int il, int, int& npoin_start) {
  // The counts before the insertion, from which the statistics can tell this layer's entities from
  // the older ones.
  const int npoin0 = m.npoin, nelem0 = m.nelem, nface0 = m.nface;
  const Vec1<const int> coltyp(run.coltyp.data() + 1), iopt(m.iopt);
  blsetbase_(m.npoin, coltyp, m.nelem, Cols<const int>(m.intmat, 4), Cols<const int>(m.esuel, 4),
             Vec1<const int>(m.coltet), Cols<const int>(m.bface, 4), Vec1<const int>(m.lpoib), Vec1<int>(m.base),
             t.fbase.v());
  BlInsCtx c;
  make_insctx_(c, m, t, coltyp, Vec1<const int>(run.iblref.data() + 1), run.reflay[std::size_t(il)], il);
  // Modes 2, 0 and 1 list at most one entry per normal or per record, so the larger of the two
  // counts is enough room.
  std::vector<int> list(std::size_t(std::max(t.nlnor, t.nplay)) + 1, 0);
  for (const int mode : {2, 0, 1, 0}) {
    int n = 0;
    am_norlist_(mode, kBlPlayLd, t.nplay, t.lplay.c(kBlPlayLd), lnorw::size, t.nlnor, t.lnor.c(lnorw::size), n,
                list.data(), 1);
    am_insmulti_(c, iopt, run.bldata, n, list.data());
  }
  npoin_start = npoin0;
  am_blclosure_();
  if (bl_debug_meshes(bl_verbosity(m.iopt))) {
    std::vector<int> colpoi(std::size_t(std::max(m.npoin, 1)), 0);
    if (!gmfwrtmshgeo3col_("before-optim.meshb", 3, m.npoin, m.nelem, m.nface, Cols<const double>(m.coord, 3),
                           Cols<const int>(m.intmat, 4), Cols<const int>(m.esuel, 4), Cols<const int>(m.bface, 4),
                           Vec1<const int>(m.lfasu), Vec1<const int>(colpoi.data()), Vec1<const int>(m.coltet)))
      gmf_debug_unwritten("before-optim.meshb");
  }
  if (at(iopt, Iopt::bl_optimisation) == 1) {
    // Room for every interface edge in each list.
    const int medge = 3 * std::max(t.nfabo, 1) + 3;
    // Four integer lists and two real ones of medge entries: 1000 interface faces give medge 3003,
    // hence 12012 and 6006 words.
    std::vector<int> iwork(4 * std::size_t(medge), 0);
    std::vector<double> dwork(2 * std::size_t(medge), 0.0);
    am_optbllay_(c, run.place, run.dwallbak, 4 * medge, iwork.data(), dwork.data());
  }
  // The context is shared, so an interface lost in the passes or in the optimisation also cancels
  // the swaps.
  if (at(iopt, Iopt::bl_swaps) == 1 && !c.itf_lost) am_dolayerswap_(c, run, il);
  // Once set, the flag stays set for the later layers.
  run.itf_lost = run.itf_lost || c.itf_lost;
  run.inserted = c.ninserted;
  if (c.nundone > 0) kprint(c.nundone, " cavities put back: their interface could not be rebuilt");
  am_bllaystats_(m, t, Vec1<const int>(run.reflay.data() + 1), il, npoin0, nelem0, nface0);
}

int am_itfcompact_(BlTables& t, int npoin, int nface) {
  const Cols<int> bf = t.bfabo.c(4), lv = t.levoi.c(4), lfn = t.lfanor.c(3);
  const Cols<double> fn = t.fabnor.c(3);
  // New number of each face, 0 for a deleted one: with face 2 of four deleted, faces 1, 3, 4
  // become 1, 2, 3. A new number never exceeds the old one, so the copy in increasing order
  // overwrites no slot still to be read.
  std::vector<int> to(std::size_t(t.nfabo) + 1, 0);
  int n = 0;
  for (int f = 1; f <= t.nfabo; ++f)
    if (bf(1, f) > 0) to[std::size_t(f)] = ++n;
  auto map = [&](int f) { return f >= 1 && f <= t.nfabo ? to[std::size_t(f)] : 0; };
  for (int f = 1; f <= t.nfabo; ++f) {
    const int g = to[std::size_t(f)];
    if (g == 0) continue;
    for (int k = 1; k <= 4; ++k) bf(k, g) = bf(k, f);
    // Only positive neighbours are face numbers; one that pointed to a deleted face becomes 0, and
    // zero or negative words are kept.
    for (int k = 1; k <= 3; ++k) lv(k, g) = lv(k, f) > 0 ? map(lv(k, f)) : lv(k, f);
    lv(4, g) = lv(4, f);
    for (int k = 1; k <= 3; ++k) lfn(k, g) = lfn(k, f), fn(k, g) = fn(k, f);
    t.fabref.v()[g] = t.fabref.v()[f], t.fabflg.v()[g] = t.fabflg.v()[f];
  }
  // The tail still holds copies of moved faces, which a positive first word would show as live.
  for (int f = n + 1; f <= t.nfabo; ++f) bf(1, f) = 0;
  // The maps are sized by the capacities: they are renumbered as far as the mesh's points and
  // triangles go, and only the entries that name a face are written.
  auto renumber = [&](Vec1<int> a, std::size_t size, int live) {
    const std::size_t n = live < 0 ? size : std::min(size, std::size_t(live));
    for (std::size_t i = 1; i <= n; ++i)
      if (int& v = a[int(i)]; v != 0) v = map(v);
  };
  renumber(t.fagerm.v(), t.fagerm.size(), npoin);
  renumber(t.bf2fabo.v(), t.bf2fabo.size(), nface);
  // Set last, because map and the clearing of the tail both need the old count.
  t.nfabo = n;
  return n;
}
