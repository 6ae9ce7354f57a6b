// The full compaction of a curved mesh.
#include "kernel/curved/pk_compact.hpp"

#include "kernel/cavity/am_cavbudget.hpp"
#include "kernel/cavity/am_loccav.hpp"
#include "kernel/cavity/am_locvol_cmp.hpp"
#include "kernel/geometry/am_srfedg.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "kernel/topo/am_topo.hpp"
#include "support/fatal.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_msh.hpp"

namespace pkcompact {

using compact_steps::compact_faces;
using compact_steps::compact_tets;
using compact_steps::copy_bpoint;
using compact_steps::has;

// The cells of a compaction whose np0 points have their new numbers in lpoin (0: dropped): element and
// triangle vertices and the nodes renumbered (a vertex out of range ends the run after the form's
// lines), the live elements and triangles packed in order with what they carry, their new numbers
// in lelem and lface, and every link to them renumbered. With `report_lost` an element face whose
// triangle is gone prints its line (the link becomes 0).
void renumber_cells(const char* form, const CompactArrays& a, Cols<int> bfaho, int np0, int ne0, int nf0, int npoin,
                    int& nelem, int& nface, bool report_lost) {
  // Vertices are rewritten in place and still indexed up to the old count ne0, since dead cells
  // sit between live ones until packing. lpoin must map old to new numbers here; a second pass
  // would renumber twice.
  for (int e = 1; e <= ne0; ++e) {
    if (a.intmat(1, e) <= 0) continue;
    for (int k = 1; k <= 4; ++k) {
      const int v = a.lpoin[a.intmat(k, e)];
      if (v < 1 || v > npoin) {
        kprint("  ## ERROR: ", form, ": COMPRESSION ERROR ");
        kprint("  NEW VERTEX ID(", a.intmat(k, e), ") = ", v, " > ", npoin);
        vardoa_internalexit_();
      }
      a.intmat(k, e) = v;
    }
  }
  for (int f = 1; f <= nf0; ++f) {
    if (a.bface(1, f) <= 0) continue;
    for (int k = 1; k <= 3; ++k) {
      a.bface(k, f) = a.lpoin[a.bface(k, f)];
      const int h = bfaho(k, f);
      // A node number outside 1..np0 becomes 0 instead of indexing lpoin out of its range; a
      // dropped node also gives 0.
      bfaho(k, f) = h >= 1 && h <= np0 ? a.lpoin[h] : 0;
    }
  }
  nelem = compact_tets(ne0, a, true);
  // Only positive links, which name neighbouring elements, can be renumbered now. Negative ones
  // name triangles and must wait until lface is filled further down.
  for (int e = 1; e <= nelem; ++e)
    for (int j = 1; j <= 4; ++j)
      if (a.esuel(j, e) > 0) a.esuel(j, e) = a.esuel(j, e) <= ne0 ? a.lelem[a.esuel(j, e)] : 0;
  // Entry 4 of both face arrays holds an element number, so it goes through lelem once the
  // elements are packed. Doing it before the triangles are packed lets the new values move with
  // them.
  for (int f = 1; f <= nf0; ++f) {
    if (a.bface(1, f) <= 0) continue;
    const int o = a.bface(4, f), w = a.fsufa(4, f);
    if (o > 0 && o <= ne0) a.bface(4, f) = a.lelem[o];
    if (w > 0 && w <= ne0) a.fsufa(4, f) = a.lelem[w];
  }
  // The mid-edge nodes live outside the CompactArrays, so the callback moves them with each
  // triangle. Without it bfaho would no longer match bface.
  nface = compact_faces(nf0, a, [&](int from, int to) {
    for (int k = 1; k <= 3; ++k) bfaho(k, to) = bfaho(k, from);
  });
  for (int f = 1; f <= nface; ++f)
    for (int k = 1; k <= 3; ++k) {
      const int g = a.fsufa(k, f);
      if (g > 0) {
        a.fsufa(k, f) = g <= nf0 ? a.lface[g] : 0;
      } else if (g < 0) {
        // The sign of a link survives renumbering: with lface[7] = 5, a link of -7 becomes -5, and
        // one to a dropped triangle becomes 0.
        a.fsufa(k, f) = -g <= nf0 ? -a.lface[-g] : 0;
      }
    }
  for (int e = 1; e <= nelem; ++e)
    for (int j = 1; j <= 4; ++j) {
      const int g = a.esuel(j, e);
      if (g >= 0) continue;
      // An element side on the boundary stores minus its triangle number: -12 with lface[12] = 9
      // becomes -9. A dropped triangle gives 0, so the side ends with no link.
      const int nf = -g <= nf0 ? a.lface[-g] : 0;
      if (nf == 0 && report_lost) kprint("  **** fastmsh5 : internal issue (no face !!!) ");
      a.esuel(j, e) = -nf;
    }
}

}  // namespace pkcompact
using namespace pkcompact;

void cmpmsh4_p2_(Vec1<const int> iopt, msh* mesh, int idebug, const TopoChecks& checks, int& npoin, int& nbpoi,
                 int& nelem, int& nface, const CompactArrays& a, Cols<int> bfaho, Vec1<int> pextra,
                 StampCounter& counter) {
  // The old counts are saved because the arguments are overwritten along the way, while the maps
  // and the unpacked arrays still run over the old ranges.
  const int np0 = npoin, nb0 = nbpoi, ne0 = nelem, nf0 = nface;
  int nedge = 0;
  glosizhashefr_(mesh, nedge);
  // The edge count joins the test so that a mesh made only of hashed edges is still compacted.
  // With no cells at all, counts and arrays are left as they were.
  if (ne0 <= 0 && nf0 <= 0 && nedge <= 0) return;
  if (idebug > 0) kline(" ##   skip checktopo p2");
  // During marking, lpoin[p] == p means point p is kept and 0 means dropped. lpoib separately tags
  // the vertices that need a boundary point.
  for (int i = 1; i <= np0; ++i) a.lpoin[i] = a.lpoib[i] = 0;

  // Marking.
  int c0 = 0;
  if (ne0 > 0) {
    compact_steps::keep_tet_vertices(ne0, a);
    c0 = cmpmsh4_countlayer_(ne0, a);
  } else if (nf0 > 0) {
    for (int f = 1; f <= nf0; ++f) {
      if (a.bface(1, f) <= 0) continue;
      for (int k = 1; k <= 3; ++k) {
        const int v = a.bface(k, f), h = bfaho(k, f);
        a.lpoin[v] = v;
        a.lpoib[v] = -1;
        // The node is kept but gets no tag in lpoib, which would ask for a boundary point on a
        // mid-edge node.
        if (h > 0) a.lpoin[h] = h;
      }
    }
  } else {
    int ierr = 0;
    glolpoinhashefr_(mesh, a.lpoin.data(), a.lpoib.data(), ierr);
  }

  // Every vertex and node of a live triangle must be kept.
  bool fault = false;
  // Faults are printed for the whole mesh before the stop. The node range is tested before
  // lpoin[h] is read, and a bad vertex skips the node test of the same slot.
  for (int f = 1; f <= nf0; ++f) {
    if (a.bface(1, f) <= 0) continue;
    for (int j = 1; j <= 3; ++j) {
      const int v = a.bface(j, f), h = bfaho(j, f);
      if (a.lpoin[v] != v) {
        kprint("  ## ERROR: CMPMSH4: INVALID POINT POINTER");
        kprint(" FACE = [", a.bface(1, f), a.bface(2, f), a.bface(3, f), "]");
        kprint("  POINTER ", v, " <> ", a.lpoin[v]);
        fault = true;
      } else if (h < 1 || h > np0 || a.lpoin[h] != h) {
        kprint("  ## ERROR: CMPMSH4: INVALID HO NODE POINTER");
        kprint(" FACE = [", bfaho(1, f), bfaho(2, f), bfaho(3, f), "]");
        kprint("  POINTER ", h, " <> ", h >= 1 && h <= np0 ? a.lpoin[h] : 0);
        fault = true;
      }
      a.lpoib[v] = -1;
    }
  }
  compact_steps::tag_required_points(nb0, np0, a);
  if (fault) {
    kprint(" cmpmsh4 stop at ierro \u00a0=", 1);
    vardoa_internalexit_();
  }

  // Boundary points of tagged kept vertices; nodes are never tagged.
  nbpoi = compact_steps::keep_tagged_points(nb0, np0, a);

  // Points.
  int n = 0;
  // lpoin changes here from keep marks to new numbers: with points 2 and 4 of 5 dropped it becomes
  // 1, 0, 2, 0, 3. As n does not exceed p, the ascending copy overwrites no point still to be
  // read.
  for (int p = 1; p <= np0; ++p) {
    if (a.lpoin[p] != p) {
      a.lpoin[p] = 0;
      continue;
    }
    ++n;
    a.lpoin[p] = n;
    if (n != p) {
      for (int k = 1; k <= a.coord.ld(); ++k) a.coord(k, n) = a.coord(k, p);
      if (has(a.met))
        for (int k = 1; k <= 6; ++k) a.met(k, n) = a.met(k, p);
      if (has(a.colpoi)) a.colpoi[n] = a.colpoi[p];
      if (has(pextra)) pextra[n] = pextra[p];
    }
    // A positive lpoib[p] is the index of the point's boundary record, still looked up by old
    // number, and the record receives the new one.
    if (a.lpoib[p] > 0) a.bconi(1, a.lpoib[p]) = n;
  }
  npoin = n;
  int ierr = 0;
  // The edge hash is renumbered with the same map, so this has to come before lpoin is reset to
  // the identity.
  glocmphashefr_(mesh, a.lpoin.data(), ierr);
  if (ierr != 0) {
    kprint("  ## ERROR: CMPMSH4: GLOCMPHASHEFR FAILS ", ierr);
    vardoa_internalexit_();
  }

  renumber_cells("CMPMSH4", a, bfaho, np0, ne0, nf0, npoin, nelem, nface, false);

  // Work arrays, boundary-point map and germs.
  if (has(a.pmark))
    for (int i = 1; i <= np0; ++i) a.pmark[i] = 0;
  // The maps can be cleared only now that every link has been translated. The old counts are used
  // so that entries beyond the new sizes are zeroed too.
  for (int i = 1; i <= ne0; ++i) a.lelem[i] = 0;
  for (int i = 1; i <= nf0; ++i) a.lface[i] = 0;
  counter.value = 1;
  for (int i = 1; i <= np0; ++i) a.lpoib[i] = 0;
  // lpoib becomes the inverse of bconi's first entry: from a point to its boundary record, 0 where
  // it has none.
  for (int b = 1; b <= nbpoi; ++b) a.lpoib[a.bconi(1, b)] = b;
  for (int i = 1; i <= np0; ++i) a.lpoin[i] = i;
  if (has(a.base)) {
    if (nelem > 0) {
      setbase_(npoin, nelem, a.intmat, a.base);
    } else {
      // Later triangles overwrite earlier ones, so each vertex ends with the highest-numbered
      // triangle that contains it.
      for (int f = 1; f <= nface; ++f)
        for (int k = 1; k <= 3; ++k) a.base[a.bface(k, f)] = f;
    }
  }
  cmpmsh4_close_(checks, a, iopt, c0, np0, nb0, nf0, ne0, npoin, nbpoi, nface, nelem);
}

void fastmsh5_p2_(msh* mesh, int mode, int& npoin, int& npoib, int& nelem, int& nface, const CompactArrays& a,
                  Cols<int> bfaho, Vec1<int> pwork, StampCounter& counter, int npair1, Cols<int> pairs1, int npair2,
                  Cols<int> pairs2, int& nlist1, Vec1<int> list1, int& nlist2, Vec1<int> list2, int* memspace) {
  const bool faces = mode == 1;
  const Cols<const int> cells = faces ? Cols<const int>(a.bface) : Cols<const int>(a.intmat);
  const int ncell = faces ? nface : nelem;
  // The lists hold old cell numbers, so they are handled while the cells are still unpacked; the
  // entries are translated near the end.
  if (has(list1)) cmparray_(cells.ld(), ncell, nlist1, cells.data(), list1.data());
  if (has(list2)) cmparray_(cells.ld(), ncell, nlist2, cells.data(), list2.data());
  const int np0 = npoin, nb0 = npoib, ne0 = nelem, nf0 = nface;

  // Kept points.
  for (int p = 1; p <= np0; ++p) a.lpoin[p] = 0;
  if (ne0 > 0) {
    compact_steps::keep_tet_vertices(ne0, a);
  } else {
    for (int f = 1; f <= nf0; ++f) {
      if (a.bface(1, f) <= 0) continue;
      for (int k = 1; k <= 3; ++k) {
        a.lpoin[a.bface(k, f)] = a.bface(k, f);
        const int h = bfaho(k, f);
        if (h >= 1 && h <= np0) a.lpoin[h] = h;
      }
    }
  }

  // New point numbers, then the boundary points of kept vertices and the points themselves.
  int n = 0;
  // Marks turn into numbers in one pass: 1, 2, 0, 4 becomes 1, 2, 0, 3. The points themselves move
  // later, once the boundary records have been packed.
  for (int p = 1; p <= np0; ++p) a.lpoin[p] = a.lpoin[p] == p ? ++n : 0;
  npoib = 0;
  // A record survives only if its vertex is kept. npoib stays at or below b, so packing forward
  // does not overwrite an unread record. A record with vertex 0 is reported and dropped without
  // stopping the run.
  for (int b = 1; b <= nb0; ++b) {
    const int v = a.bconi(1, b);
    if (v >= 1 && v <= np0 && a.lpoin[v] > 0) {
      copy_bpoint(a, b, ++npoib);
      a.bconi(1, npoib) = a.lpoin[v];
    } else if (v == 0) {
      kprint("  ## ERROR: FASTMSH5: END-POINT DELETED ");
      kprint("  => TOPLOGY MAY HAVE CAHGED ! ");
    }
  }
  // Points move in ascending order to q <= p, so each source is still intact when it is read.
  for (int p = 1; p <= np0; ++p) {
    const int q = a.lpoin[p];
    if (q < 1) continue;
    if (q != p) {
      for (int k = 1; k <= a.coord.ld(); ++k) a.coord(k, q) = a.coord(k, p);
      if (has(a.met))
        for (int k = 1; k <= 6; ++k) a.met(k, q) = a.met(k, p);
      if (has(a.colpoi)) a.colpoi[q] = a.colpoi[p];
      if (has(a.bgerm)) a.bgerm[q] = a.bgerm[p];
    }
    if (has(pwork)) pwork[q] = 0;
  }
  npoin = n;
  int ierr = 0;
  glocmphashefr_(mesh, a.lpoin.data(), ierr);
  if (ierr != 0) {
    kprint("  ## ERROR: FASTMSH5: GLOCMPHASHEFR FAILS ", ierr);
    vardoa_internalexit_();
  }

  renumber_cells("FASTMSH5", a, bfaho, np0, ne0, nf0, npoin, nelem, nface, true);

  // The caller's lists follow their cells.
  const Vec1<int> renum = faces ? a.lface : a.lelem;
  // ncell is the count before packing, matching the old numbers in the lists. Invalid or dropped
  // cells become 0 and keep their place, so the list lengths do not change here.
  auto cell = [&](int c) { return c >= 1 && c <= ncell ? renum[c] : 0; };
  for (int i = 1; i <= nlist1 && has(list1); ++i) list1[i] = cell(list1[i]);
  for (int i = 1; i <= nlist2 && has(list2); ++i) list2[i] = cell(list2[i]);
  // Only the first entry of a pair is a cell number to translate; the rest of the column is left
  // alone.
  for (int i = 1; i <= npair1 && has(pairs1); ++i) pairs1(1, i) = cell(pairs1(1, i));
  for (int i = 1; i <= npair2 && has(pairs2); ++i) pairs2(1, i) = cell(pairs2(1, i));

  // Maps cleared, boundary-point map rebuilt, budget reset, then the checks.
  for (int i = 1; i <= ne0; ++i) a.lelem[i] = 0;
  for (int i = 1; i <= nf0; ++i) a.lface[i] = 0;
  counter.value = 1;
  for (int i = 1; i <= np0; ++i) a.lpoib[i] = 0;
  for (int b = 1; b <= npoib; ++b) a.lpoib[a.bconi(1, b)] = b;
  for (int i = 1; i <= np0; ++i) a.lpoin[i] = i;
  if (memspace != nullptr) rstmemspace_(memspace);
  ierr = 0;
  if (chkvoi_all_("FASTMESH5", npoin, nelem, nface, a.coord, a.intmat, a.esuel, a.bface, a.fsufa, a.lfasu, true) > 0)
    ierr = 1;
  // Each check runs only if the previous ones passed, and the hash check also needs a mesh. Any
  // failure leads to the single bystep_ call at the end.
  if (ierr == 0) chkitface_(1, nface, a.bface, a.fsufa, nelem, a.intmat, a.esuel, ierr);
  if (ierr == 0 && mesh != nullptr) {
    SurfMesh sm{mesh->self, mesh->efr};
    checkhashefr_(sm, 0, 0, 1, nface, a.bface, a.fsufa, a.lfasu, ierr);
  }
  if (ierr != 0) bystep_();
}
