/*
 * Closes the gaps that deleted points, tetrahedra and triangles leave in a mesh's arrays, and
 * measures newly created elements. One route compacts the whole mesh through old-to-new maps; the
 * two others touch boundary triangles only, either filling holes from the end, which is cheap but
 * changes the order, or sliding all live triangles down in order. In each, the caller's lists are
 * squeezed or translated while old numbers can still be resolved. The full and the hole-filling
 * routes finish with consistency checks, which need the counts and links already updated.
 */
#include "kernel/surface/am_srfcompact.hpp"

#include "kernel/cavity/am_cavbudget.hpp"
#include "kernel/cavity/am_loccav.hpp"
#include "kernel/cavity/am_locvol_cmp.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/geometry/am_srfedg.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_topo.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_msh.hpp"

namespace {

// The element of each pair and each list entry through `map` (0: the element was dropped).
void renumber_lists(Vec1<const int> map, int npair1, Cols<int> pairs1, int npair2, Cols<int> pairs2, int nlist1,
                    Vec1<int> list1, int nlist2, Vec1<int> list2) {
  // The guard keeps pairs already set to 0 away from the map, so the pair keeps its place in the
  // list.
  for (int i = 1; i <= npair1; ++i)
    if (pairs1(1, i) > 0) pairs1(1, i) = map[pairs1(1, i)];
  for (int i = 1; i <= npair2; ++i)
    if (pairs2(1, i) > 0) pairs2(1, i) = map[pairs2(1, i)];
  // No guard here: the plain lists must have been squeezed to live, in-range entries beforehand.
  for (int i = 1; i <= nlist1; ++i) list1[i] = map[list1[i]];
  for (int i = 1; i <= nlist2; ++i) list2[i] = map[list2[i]];
}

// Triangle o moves to slot e: in the cyclic list of the triangles around its non-manifold local
// edge k, the triangle that names o as its successor (-o) names e instead. The walk follows the
// list through the matching edge of each triangle; false (with its line) when the list does not
// come back to o.
bool relink_ring(Cols<const int> bface, Cols<int> fsufa, int o, int e, int k) {
  // Local edge k lies opposite vertex k: k = 2 gives vertices 3 and 1.
  const int a = bface(k % 3 + 1, o), b = bface((k + 1) % 3 + 1, o);
  int h = -fsufa(k, o);
  for (int step = 0; h > 0 && h != o && step < 1000000; ++step) {
    // Neighbours may hold the edge under another local number and in either direction, so it is
    // found again by its two vertices.
    int j = 0;
    for (int i = 1; i <= 3 && j == 0; ++i) {
      const int u = bface(i % 3 + 1, h), v = bface((i + 1) % 3 + 1, h);
      if ((u == a && v == b) || (u == b && v == a)) j = i;
    }
    // A link of 0 or more on this edge means that the triangle is not in a cyclic list, so the
    // walk cannot go on.
    if (j == 0 || fsufa(j, h) >= 0) break;
    if (fsufa(j, h) == -o) {
      fsufa(j, h) = -e;
      return true;
    }
    h = -fsufa(j, h);
  }
  kline("  **** internal error : invalid data base surface ");
  return false;
}

}  // namespace

void fastmsh5_(msh* mesh, int mode, int& npoin, int& npoib, int& nelem, int& nface, const CompactArrays& a,
               StampCounter& counter, int npair1, Cols<int> pairs1, int npair2, Cols<int> pairs2, int& nlist1,
               Vec1<int> list1, int& nlist2, Vec1<int> list2, int* memspace) {
  const bool faces = mode == 1;
  const Cols<const int> elem = faces ? Cols<const int>(a.bface) : Cols<const int>(a.intmat);
  const int nent = faces ? nface : nelem;
  // Squeezing must precede the renumbering, since liveness is read from the element arrays under
  // their old numbers.
  cmparray_(elem.ld(), nent, nlist1, elem.data(), list1.data());
  cmparray_(elem.ld(), nent, nlist2, elem.data(), list2.data());
  // Pairs on elements beyond the old counts are not this mesh's: they are dropped as dead ones.
  for (int i = 1; i <= npair1; ++i)
    if (pairs1(1, i) > nent) pairs1(1, i) = 0;
  for (int i = 1; i <= npair2; ++i)
    if (pairs2(1, i) > nent) pairs2(1, i) = 0;

  // The renumbering lowers the counts through their references; the reset afterwards needs the old
  // ranges.
  const int np0 = npoin, ne0 = nelem, nf0 = nface;
  Hash3Table* efr = mesh != nullptr ? mesh->efr : nullptr;
  const FastCompactMessages msg{"  ## ERROR: FASTMSH5: INVALID POINT POINTER", "  ## ERROR: FASTMSH5: END-POINT DELETED ",
                                nullptr};
  const int lost = fastcmprenum_(msg, efr, npoin, npoib, nelem, nface, a);
  for (int i = 0; i < lost; ++i) kprint("  **** fastmsh5 : internal issue (no face !!!) ");
  renumber_lists(faces ? Vec1<const int>(a.lface) : Vec1<const int>(a.lelem), npair1, pairs1, npair2, pairs2,
                 nlist1, list1, nlist2, list2);
  fastcmpreset_(np0, ne0, nf0, npoin, npoib, a, counter);
  if (memspace != nullptr) rstmemspace_(memspace);

  // The checks are chained: the first one that finds a fault skips those after it.
  int ierr = 0;
  if (chkvoi_all_("FASTMESH5", npoin, nelem, nface, a.coord, a.intmat, a.esuel, a.bface, a.fsufa, a.lfasu, true) > 0)
    ierr = 1;
  if (ierr == 0) chkitface_(1, nface, a.bface, a.fsufa, nelem, a.intmat, a.esuel, ierr);
  if (ierr == 0 && mesh != nullptr) {
    SurfMesh sm = surf_mesh_of(*mesh);
    checkhashefr_(sm, 0, 0, 1, nface, a.bface, a.fsufa, a.lfasu, ierr);
  }
  if (ierr != 0) bystep_();
}

void updatevhq2_(int nelem0, int nface0, int nelem, int nface, const CompactArrays& a) {
  // The flag is local and dropped: the caller learns nothing of it. With nelem0 = 10 and nelem =
  // 12, tetrahedra 11 and 12 are measured; equal counts measure none.
  int iflag = 0;
  if (nelem > nelem0)
    qualtet_(nelem0 + 1, nelem, a.intmat, a.coord, a.met, a.velem, a.vele1, a.helem, iflag, 1, -1.0);
  if (nface > nface0) qualfa_(nface0 + 1, nface, a.bface, a.coord, a.met, a.farea, a.fqual, 1);
}

void updatevhq_(int nelem0, int nface0, int nelem, int nface, const CompactArrays& a, int value, Vec1<int> faceint) {
  updatevhq2_(nelem0, nface0, nelem, nface, a);
  for (int f = nface0 + 1; f <= nface; ++f) faceint[f] = value;
}

void cmpresfacfast_(msh* mesh, int& nface, Cols<int> esuel, Cols<int> bface, Cols<int> fsufa, Vec1<int> lfasu,
                    Vec1<int> fint, Vec1<int> base, Vec1<double> r1, Vec1<double> r2, int& nfree, Vec1<const int> lfree,
                    int& nlist, Vec1<int> list, int* memspace) {
  // With no free slot nothing is touched, not even the caller's list.
  if (nfree <= 0) return;
  // Dead entries go before any move: once a hole is filled, a stale entry would name the triangle
  // that moved in.
  if (nlist > 0) cmparray_(4, nface, nlist, bface.data(), list.data());
  bool failed = false;
  int o = nface, k = nfree;
  // The last live triangle goes into the highest hole below it, so a triangle can move twice. With
  // nface = 10 and holes 4 and 9, triangle 10 moves to 9, then from 9 to 4, and nface ends at 8.
  while (k > 0) {
    while (o > 0 && bface(1, o) <= 0) --o;
    while (k > 0 && lfree[k] >= o) --k;
    if (k == 0 || o == 0) break;
    const int e = lfree[k];
    if (bface(1, e) > 0) {
      kprint("  *** internal error replacing an existing tet ", e);
      failed = true;
    }
    for (int i = 1; i <= 3; ++i) {
      bface(i, e) = bface(i, o);
      fsufa(i, e) = fsufa(i, o);
    }
    // The sign of a link picks the case: negative is a cyclic list, 0 no neighbour, positive a
    // single neighbour.
    for (int i = 1; i <= 3; ++i) {
      const int g = fsufa(i, o);
      if (g < 0) {
        // The relinking stands first in the expression so that it still runs after an earlier
        // failure.
        failed = !relink_ring(bface, fsufa, o, e, i) || failed;
        continue;
      }
      if (g == 0) continue;
      bool found = false;
      // One entry is changed per pass, so a neighbour sharing two edges with o is followed on
      // both.
      for (int j = 1; j <= 3 && !found; ++j)
        if (fsufa(j, g) == o) {
          fsufa(j, g) = e;
          found = true;
        }
      if (!found) {
        kline("  **** internal error : invalid data base surface ");
        failed = true;
      }
    }
    bface(4, e) = bface(4, o);
    fsufa(4, e) = fsufa(4, o);
    for (const int t : {bface(4, o), fsufa(4, o)}) {
      if (t <= 0) continue;
      bool found = false;
      for (int j = 1; j <= 4 && !found; ++j)
        if (esuel(j, t) == -o) {
          esuel(j, t) = -e;
          found = true;
        }
      if (!found) kline("  **** internal error : invalid data base volume/surf ");
    }
    if (fint.data() != nullptr) fint[e] = 0;
    for (int i = 1; i <= 3; ++i)
      if (base.data() != nullptr) base[bface(i, e)] = e;
    // The forwarding number overwrites a vertex of o, so it must come after the relinking and the
    // germs, which read those vertices.
    bface(1, o) = -e;
    if (r1.data() != nullptr) r1[e] = r1[o];
    if (r2.data() != nullptr) r2[e] = r2[o];
    lfasu[e] = lfasu[o];
    --o;
    --k;
  }
  while (o > 0 && bface(1, o) <= 0) --o;
  int kept = 0;
  // Forwarding numbers are followed to the end of their chain: in the example above, entry 10
  // leads to 9, then to 4. This needs the old nface as bound, hence nface is lowered only
  // afterwards.
  for (int i = 1; i <= nlist; ++i) {
    int w = list[i];
    if (w <= 0) continue;
    while (w > 0 && w <= nface && bface(1, w) < 0) w = -bface(1, w);
    if (w > 0) list[++kept] = w;
  }
  nlist = kept;
  if (memspace != nullptr) rstmemfac_(memspace, nfree);
  nface = o;
  nfree = 0;
  if (mesh != nullptr) {
    SurfMesh sm = surf_mesh_of(*mesh);
    int ierr = 0;
    checkhashefr_(sm, 0, 0, 1, nface, bface, fsufa, lfasu, ierr);
    failed = failed || ierr != 0;
  }
  if (failed) {
    kline("  ## ERROR: CMPRESFACFAST : WRONG DATA BASE, PLEASE REPORT ");
    vardoa_internalexit_();
  }
}

int cmpresfacord_(CavMesh& m, int& nlist, int* list, int* marks, int nmarks, Vec1<int> germ, std::vector<int>& map) {
  const int nface0 = m.nface;
  Cols<int> bface(m.bface, 4), fsufa(m.fsufa, 4), esuel(m.esuel, 4);
  // The map is complete before anything moves, so links to triangles further on can be translated
  // at once. A live triangle's new number counts the live ones up to it and never exceeds the old
  // number.
  map.assign(std::size_t(nface0) + 1, 0);
  int kept = 0;
  for (int f = 1; f <= nface0; ++f)
    if (bface(1, f) > 0) map[std::size_t(f)] = ++kept;
  const auto to = [&](int g) { return g >= 1 && g <= nface0 ? map[std::size_t(g)] : 0; };
  // the list first, while its entries still name the old slots
  int n = 0;
  // A mark met at position i is stored as -1 - n, n being the entries kept so far. For list {5, 8,
  // 9} with 5 dead, mark 2 becomes -2 and is decoded to 1; mark 3, at the end of the list, becomes
  // 2.
  for (int i = 0; i < nlist; ++i) {
    for (int k = 0; k < nmarks; ++k)
      if (marks[k] == i) marks[k] = -1 - n;  // remapped below (negative while pending)
    if (to(list[i]) > 0) list[n++] = to(list[i]);
  }
  for (int k = 0; k < nmarks; ++k) marks[k] = marks[k] < 0 ? -1 - marks[k] : marks[k] >= nlist ? n : marks[k];
  nlist = n;
  if (kept == nface0) return 0;
  // a slot is written only once its own triangle has moved down or was dead (map[f] <= f)
  for (int f = 1; f <= nface0; ++f) {
    const int e = map[std::size_t(f)];
    if (e == 0) continue;
    // Each live triangle translates its own links, keeping their sign, so no neighbour has to be
    // searched.
    for (int i = 1; i <= 3; ++i) {
      const int g = fsufa(i, f);
      fsufa(i, f) = g > 0 ? to(g) : g < 0 ? -to(-g) : 0;
    }
    for (const int t : {bface(4, f), fsufa(4, f)}) {
      if (t <= 0 || t > m.nelem || m.esuel == nullptr) continue;
      // Ascending order keeps an entry from being translated twice: with 3 dead, -5 becomes -4
      // only after triangle 4 has been handled.
      for (int j = 1; j <= 4; ++j)
        if (esuel(j, t) == -f) esuel(j, t) = -e;
    }
    if (e == f) continue;
    // The links copied here were already translated in the old slot.
    for (int i = 1; i <= 4; ++i) bface(i, e) = bface(i, f), fsufa(i, e) = fsufa(i, f);
    m.lfasu[e - 1] = m.lfasu[f - 1];
    if (m.facare != nullptr) m.facare[e - 1] = m.facare[f - 1];
    if (m.facqua != nullptr) m.facqua[e - 1] = m.facqua[f - 1];
    if (m.lface != nullptr) m.lface[e - 1] = m.lface[f - 1];
  }
  for (int f = kept + 1; f <= nface0; ++f) bface(1, f) = 0;
  m.nface = kept;
  if (germ.data() != nullptr)
    for (int v = 1; v <= m.npoin; ++v) germ[v] = to(germ[v]);
  return nface0 - kept;
}
