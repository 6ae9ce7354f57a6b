/*
 * Removes unused vertices, boundary points, tetrahedra and triangles from the mesh arrays in place
 * and renumbers what stays. The compactions share one sequence: used vertices are marked by
 * lpoin(v) = v, boundary points are kept, vertices are packed, element vertices renumbered, then
 * tetrahedra and triangles are packed, with the links corrected after each packing. Meanwhile
 * lpoin, lelem and lface become maps from old to new numbers, so the steps cannot be swapped;
 * reset_work ends that state. cmpmsh4_, fastmsh3_ and fastmsh4_ derive the marks themselves, while
 * cmpmsh_, cmpmsh2_ and cmpmsh3_ rely on marks set by the caller.
 */
#include "kernel/topo/am_mesh0_compact.hpp"

#include "kernel/topo/am_mesh0.hpp"
#include "kernel/topo/am_subs.hpp"
#include "kernel/topo/am_topo.hpp"

#include "support/fatal.hpp"
#include "support/kprint.hpp"

namespace compact_steps {

// A tetrahedron slot is live when its first vertex is positive; free slots are passed over. lpoin
// has to be cleared beforehand, since a vertex without a live tetrahedron keeps the entry it had.
void keep_tet_vertices(int ne0, const CompactArrays& a) {
  for (int e = 1; e <= ne0; ++e)
    if (a.intmat(1, e) > 0)
      for (int k = 1; k <= 4; ++k) a.lpoin[a.intmat(k, e)] = a.intmat(k, e);
}

// Callers move points downward in increasing order (to <= from), so a source column is read before
// anything overwrites it. Column 1 still holds the old vertex number; compact_vertices replaces it
// later.
void copy_bpoint(const CompactArrays& a, int from, int to) {
  if (from == to) return;
  for (int k = 1; k <= a.bconi.ld(); ++k) a.bconi(k, to) = a.bconi(k, from);
  if (has(a.bconr))
    for (int k = 1; k <= a.bconr.ld(); ++k) a.bconr(k, to) = a.bconr(k, from);
}

// A negative bconi(4, b) marks the point as required. Its vertex gets the tag -1 that
// keep_tagged_points looks for, even if no live triangle touches it. If the vertex itself is
// unused, the tag does not help: the error is printed and the point is dropped, because
// keep_points also asks for lpoin(v) = v.
void tag_required_points(int nb0, int np0, const CompactArrays& a) {
  for (int b = 1; b <= nb0; ++b) {
    if (a.bconi(4, b) >= 0) continue;
    const int v = a.bconi(1, b);
    if (v < 1 || v > np0) continue;
    a.lpoib[v] = -1;
    if (a.lpoin[v] != v) kprint("  ## ERROR: A REQUIRED VERTICES IS REMOVED ", v);
  }
}

namespace {
// The boundary points of a kept vertex (lpoin(v) = v) whose lpoib entry is `tag` move down in order
// and lpoib(v) takes their new number; lost() reports each one without a vertex. Returns their count.
template <class Lost>
int keep_points(int nb0, int np0, const CompactArrays& a, int tag, Lost lost) {
  int nboun = 0;
  for (int b = 1; b <= nb0; ++b) {
    const int v = a.bconi(1, b);
    // Writing nboun over the tag makes the first point of a vertex win: if points 3 and 5 both sit
    // on vertex 7, point 5 no longer finds the tag and is dropped. A point on an unused vertex is
    // dropped without a report; lost() runs for vertex numbers of 0 or less.
    if (v > 0 && v <= np0 && a.lpoin[v] == v && a.lpoib[v] == tag) {
      ++nboun;
      copy_bpoint(a, b, nboun);
      a.lpoib[v] = nboun;
    } else if (v <= 0) {
      lost();
    }
  }
  return nboun;
}
}  // namespace

// Expects lpoib = -1 on the vertices of live triangles and of required points; a boundary point
// whose vertex lacks the tag goes away here.
int keep_tagged_points(int nb0, int np0, const CompactArrays& a) {
  return keep_points(nb0, np0, a, -1, [] {
    kprint("  ## ERROR: CMPMSH4: END-POINT/REQUIRED DELETED ");
    kprint("  => TOPLOGY MAY HAVE CAHGED ! ");
  });
}

// Moves the values of a live tetrahedron from old slot k to new slot m, and returns the number
// kept. The esuel entries are copied with their old numbers; renumber_tet_refs and
// renumber_face_refs translate them afterwards through lelem and lface. An optional array added to
// the tetrahedra must be moved here too, or its values would stay with the old slots.
int compact_tets(int ne0, const CompactArrays& a, bool with_ledge, const CompactExtras* extra) {
  return pack_live(ne0, a.intmat, a.lelem, [&](int k, int m) {
    for (int j = 1; j <= 4; ++j) {
      a.intmat(j, m) = a.intmat(j, k);
      a.esuel(j, m) = a.esuel(j, k);
    }
    if (has(a.velem)) a.velem[m] = a.velem[k];
    if (has(a.helem)) a.helem[m] = a.helem[k];
    if (has(a.vele1)) a.vele1[m] = a.vele1[k];
    if (with_ledge && has(a.ledge)) a.ledge[m] = a.ledge[k];
    if (has(a.coltet)) a.coltet[m] = a.coltet[k];
    if (extra != nullptr && has(extra->tint1)) extra->tint1[m] = extra->tint1[k];
    if (extra != nullptr && has(extra->tint2)) extra->tint2[m] = extra->tint2[k];
  });
}

}  // namespace compact_steps

using namespace compact_steps;

namespace {

// Marks the used vertices in lpoin (lpoin(v) = v) from the live tetrahedra, else the live
// triangles (lpoib(v) = -1 too), else the ends of the typed edges of the edge table.
void mark_used(int ne0, int nf0, Hash3Table* efr, const CompactArrays& a) {
  // One source decides, the first that is present. With tetrahedra in the mesh, a vertex found
  // solely on triangles or typed edges stays unmarked, which is how the callers detect triangles
  // that have come loose from the volume.
  if (ne0 > 0) {
    keep_tet_vertices(ne0, a);
  } else if (nf0 > 0) {
    for (int f = 1; f <= nf0; ++f)
      if (a.bface(1, f) > 0)
        for (int k = 1; k <= 3; ++k) {
          const int v = a.bface(k, f);
          a.lpoin[v] = v;
          a.lpoib[v] = -1;
        }
  } else if (efr != nullptr) {
    vardoa_setHash3Table(efr, a.lpoin.data(), a.lpoib.data());
  }
}

// Vertices in increasing order: the used ones take the next numbers, their values move down.
int compact_vertices(int np0, const CompactArrays& a, const CompactExtras* extra = nullptr) {
  int n = 0;
  for (int i = 1; i <= np0; ++i) {
    if (a.lpoin[i] != i) continue;
    ++n;
    a.lpoin[i] = n;
    if (n != i) {
      for (int k = 1; k <= a.coord.ld(); ++k) a.coord(k, n) = a.coord(k, i);
      if (has(a.met))
        for (int k = 1; k <= 6; ++k) a.met(k, n) = a.met(k, i);
      if (has(a.colpoi)) a.colpoi[n] = a.colpoi[i];
      if (has(a.bgerm)) a.bgerm[n] = a.bgerm[i];
      if (extra != nullptr && has(extra->met2))
        for (int k = 1; k <= 6; ++k) extra->met2(k, n) = extra->met2(k, i);
      if (extra != nullptr) {
        if (has(extra->pval)) extra->pval[n] = extra->pval[i];
        for (const Vec1<int>& v : extra->pint)
          if (has(v)) v[n] = v[i];
      }
    }
    // A positive lpoib entry is the new number of the boundary point on vertex i, as keep_points
    // stored it. This runs for unmoved vertices as well, where it rewrites the same number.
    if (a.lpoib[i] > 0) a.bconi(1, a.lpoib[i]) = n;
  }
  return n;
}

// Needs lpoin as the finished map, hence after compact_vertices. A failure is printed when there
// is a message, and the compaction goes on.
void renumber_edge_table(Hash3Table* efr, const CompactArrays& a, const char* msg) {
  if (efr == nullptr) return;
  const int ierr = vardoa_cmpHash3Table(efr, a.lpoin.data());
  if (ierr != 0 && msg != nullptr) kprint(msg, ierr);
}

// Runs exactly once per compaction and before the elements are packed: it loops over the old
// counts, and a second pass would send new numbers through the map again. Live elements stay live,
// since their marked vertices map to 1 or more.
void renumber_element_vertices(int ne0, int nf0, const CompactArrays& a) {
  for (int e = 1; e <= ne0; ++e)
    if (a.intmat(1, e) > 0)
      for (int k = 1; k <= 4; ++k) a.intmat(k, e) = a.lpoin[a.intmat(k, e)];
  for (int f = 1; f <= nf0; ++f)
    if (a.bface(1, f) > 0)
      for (int k = 1; k <= 3; ++k) a.bface(k, f) = a.lpoin[a.bface(k, f)];
}

// Positive neighbours of the new tetrahedra and the owners of the live old triangles follow the
// tetrahedron map.
void renumber_tet_refs(int nelem, int ne0, int nf0, const CompactArrays& a) {
  for (int e = 1; e <= nelem; ++e)
    for (int j = 1; j <= 4; ++j)
      if (a.esuel(j, e) > 0) a.esuel(j, e) = a.lelem[a.esuel(j, e)];
  for (int f = 1; f <= nf0; ++f) {
    if (a.bface(1, f) <= 0) continue;
    // Row 4 of bface and of fsufa can each name a tetrahedron on one side of the triangle; values
    // outside 1..ne0 are left as they are.
    const int o = a.bface(4, f), w = a.fsufa(4, f);
    if (o > 0 && o <= ne0) a.bface(4, f) = a.lelem[o];
    if (w > 0 && w <= ne0) a.fsufa(4, f) = a.lelem[w];
  }
}

// The form without further per-triangle values: the callback that would move them along does
// nothing.
int compact_faces(int nf0, const CompactArrays& a) {
  return compact_steps::compact_faces(nf0, a, [](int, int) {});
}

// Returns the number of tetrahedron faces whose boundary triangle was dropped (their link becomes 0).
int renumber_face_refs(int nelem, int nface, const CompactArrays& a) {
  for (int f = 1; f <= nface; ++f)
    for (int k = 1; k <= 3; ++k) {
      // The sign of a triangle link carries meaning and is kept while the number goes through
      // lface.
      const int g = a.fsufa(k, f);
      if (g > 0) a.fsufa(k, f) = a.lface[g];
      else if (g < 0) a.fsufa(k, f) = -a.lface[-g];
    }
  int lost = 0;
  for (int e = 1; e <= nelem; ++e)
    for (int j = 1; j <= 4; ++j)
      if (a.esuel(j, e) < 0) {
        // With lface(7) = 4 a link of -7 becomes -4; with lface(7) = 0 it becomes 0 and counts as
        // lost. Links that were 0 before are not counted.
        a.esuel(j, e) = -a.lface[-a.esuel(j, e)];
        if (a.esuel(j, e) == 0) ++lost;
      }
  return lost;
}

// Work arrays and stamps on exit. The stamp arrays are cleared over the old counts: slots beyond
// the new counts are reused by the entities appended next, and a stale value left there could
// equal a later stamp.
void reset_work(int np0, int ne0, int nf0, int npoin, int nboun, const CompactArrays& a,
                StampCounter& counter) {
  if (has(a.pmark))
    for (int i = 1; i <= np0; ++i) a.pmark[i] = 0;
  // Up to here lelem and lface are the maps from old to new numbers; clearing them ends their use
  // as such.
  for (int i = 1; i <= ne0; ++i) a.lelem[i] = 0;
  for (int i = 1; i <= nf0; ++i) a.lface[i] = 0;
  // Restarts above the 0 just written, so a cleared slot does not look stamped.
  counter.value = 1;
  for (int i = 1; i <= npoin; ++i) a.lpoib[i] = 0;
  // Rebuilds the lookup from vertex to boundary point; bconi(1, b) must already hold new vertex
  // numbers.
  for (int b = 1; b <= nboun; ++b) a.lpoib[a.bconi(1, b)] = b;
  for (int i = 1; i <= np0; ++i) a.lpoin[i] = i;
}

// The links of every live tetrahedron 1..nelem checked, each failure reported under `caller`
// (free slots are passed over); whether one failed. A sound mesh is answered by one silent pass.
bool links_fail(const char* caller, int nelem, int nface, const CompactArrays& a) {
  // The second, slower pass runs after a failure of the first, to name the tetrahedra concerned.
  // Its own findings decide the result.
  if (all_tet_links_hold(nelem, nface, a.intmat, a.esuel, a.bface, a.fsufa)) return false;
  bool failed = false;
  for (int e = 1; e <= nelem; ++e) {
    int ierr = 0;
    check_tet_links(caller, nelem, nface, a.intmat, a.esuel, a.bface, a.fsufa, e, ierr);
    failed = failed || ierr != 0;
  }
  return failed;
}

}  // namespace

// Counts live tetrahedra with a positive coltet, and gives 0 without that array. cmpmsh4_ takes
// the count before packing and cmpmsh4_close_ compares it with the count after.
int cmpmsh4_countlayer_(int nelem, const CompactArrays& a) {
  if (!has(a.coltet)) return 0;
  int c = 0;
  for (int e = 1; e <= nelem; ++e)
    if (a.intmat(1, e) > 0 && a.coltet[e] > 0) ++c;
  return c;
}

void cmpmsh4_(Vec1<const int> iopt, Hash3Table* efr, const TopoChecks& checks, int& npoin, int& nboun,
              int& nelem, int& nface, const CompactArrays& a, StampCounter& counter) {
  const int np0 = npoin, nb0 = nboun, ne0 = nelem, nf0 = nface;
  const int nedge = efr != nullptr ? efr->nedge : 0;
  if (ne0 <= 0 && nf0 <= 0 && nedge <= 0) return;
  int ierr = 0;
  checktopo_(checks, nf0, ne0, a.lpoib, a.bface, a.fsufa, a.intmat, a.esuel, ierr);
  if (ierr != 0) {
    kprint("  ** internal error: please report : cmpmsh4: invalid topology (1) ");
    vardoa_invalidtopo_();
  }
  // Both arrays are cleared together because the marks and the -1 tags are built from nothing
  // below.
  for (int i = 1; i <= np0; ++i) a.lpoin[i] = a.lpoib[i] = 0;
  mark_used(ne0, nf0, efr, a);
  const int c0 = cmpmsh4_countlayer_(ne0, a);
  // Triangles whose vertices no live tetrahedron uses.
  bool stop = false;
  // A bad triangle does not end the run at once: the loop reports the others as well and tags the
  // vertices, and the exit follows after the required points were checked.
  for (int f = 1; f <= nf0; ++f) {
    if (a.bface(1, f) <= 0) continue;
    for (int k = 1; k <= 3; ++k) {
      const int v = a.bface(k, f);
      if (a.lpoin[v] != v) {
        kprint("  ## ERROR: CMPMSH4: INVALID POINT POINTER");
        kprint(" FACE = [", a.bface(1, f), a.bface(2, f), a.bface(3, f), "]");
        kprint("  POINTER ", v, " <> ", a.lpoin[v]);
        stop = true;
      }
      a.lpoib[v] = -1;
    }
  }
  // Required boundary points stay with their vertex.
  tag_required_points(nb0, np0, a);
  if (stop) vardoa_internalexit_();
  // Has to come before compact_vertices, which replaces the marks in lpoin and needs the new point
  // numbers in lpoib.
  nboun = keep_tagged_points(nb0, np0, a);
  npoin = compact_vertices(np0, a);
  renumber_edge_table(efr, a, "  ## ERROR: CMPMSH4: GLOCMPHASHEFR FAILS ");
  renumber_element_vertices(ne0, nf0, a);
  nelem = compact_tets(ne0, a, true);
  if (nelem > 0) renumber_tet_refs(nelem, ne0, nf0, a);
  nface = compact_faces(nf0, a);
  renumber_face_refs(nelem, nface, a);
  reset_work(np0, ne0, nf0, npoin, nboun, a, counter);
  if (has(a.base)) setbase_(npoin, nelem, a.intmat, a.base);
  cmpmsh4_close_(checks, a, iopt, c0, np0, nb0, nf0, ne0, npoin, nboun, nface, nelem);
}

void cmpmsh4_close_(const TopoChecks& checks, const CompactArrays& a, Vec1<const int> iopt, int c0, int np0, int nb0,
                    int nf0, int ne0, int npoin, int nboun, int nface, int nelem) {
  int ierr = 0;
  // The checks of the entry are repeated on the new counts and the renumbered arrays.
  checktopo_(checks, nface, nelem, a.lpoib, a.bface, a.fsufa, a.intmat, a.esuel, ierr);
  if (ierr != 0) {
    kprint("  ** internal error: please report : cmpmsh4: invalid topology (2)");
    vardoa_invalidtopo_();
  }
  const int c1 = cmpmsh4_countlayer_(nelem, a);
  // Packing moves coltet along with its tetrahedron, so the two counts must agree; a difference
  // ends the run.
  if (c1 != c0) {
    kprint("  ## ERROR: CMPMSH4: BL-TET REMOVED ");
    kprint("  COUNTED ", c1, c0);
    vardoa_internalexit_();
  }
  int verbosity = 0;
  // The getter reads iopt alone, which is why a null dopt can be passed.
  am_getverbosity_(0, iopt.data(), nullptr, verbosity);
  if (verbosity >= 1) {
    kline(" ");
    kprint("  Compressing data base");
    kprint("  Nbr BL-tets. ", c1);
    kprintf("   npoi0 %12d nbou0 %10d nfac0 %10d nele0  %13d\n", np0, nb0, nf0, ne0);
    kprintf("   npoin %12d nboun %10d nface %10d nelem  %13d\n", npoin, nboun, nface, nelem);
  }
}

// The renumbering shared by fastmsh3_ and fastmsh4_. On return lpoin, lelem and lface still hold
// the maps from old to new numbers, and fastcmpreset_ has to follow once they are no longer
// needed. Returns the number of tetrahedron faces that lost their boundary triangle.
int fastcmprenum_(const FastCompactMessages& msg, Hash3Table* efr, int& npoin, int& nboun, int& nelem, int& nface,
                  const CompactArrays& a, bool tets_only, const CompactExtras* extra) {
  const int np0 = npoin, nb0 = nboun, ne0 = nelem, nf0 = nface;
  for (int i = 1; i <= np0; ++i) a.lpoin[i] = 0;
  // With tets_only the marks come from tetrahedra or not at all: triangles and the edge table are
  // no fallback then.
  if (!tets_only || ne0 > 0) mark_used(ne0, nf0, efr, a);
  // A live triangle with an unused vertex: reported, and the triangle is dropped whichever of its
  // vertices it is (a vertex 0 would otherwise reach the renumbering).
  for (int f = 1; f <= nf0; ++f) {
    if (a.bface(1, f) <= 0) continue;
    for (int k = 1; k <= 3; ++k) {
      const int v = a.bface(k, f);
      if (a.lpoin[v] == v) continue;
      kprint(msg.bad_pointer);
      kprint(" FACE = [", a.bface(1, f), a.bface(2, f), a.bface(3, f), "]");
      kprint("  POINTER ", v, " <> ", a.lpoin[v]);
      a.bface(k, f) = a.lpoin[v];
      // A first vertex of 0 frees the slot, so the renumbering and the packing pass over this
      // triangle; links to it turn into 0 in renumber_face_refs.
      a.bface(1, f) = 0;
      break;
    }
  }
  // Boundary points are kept by their vertex alone. lpoib is rebuilt from them: a stale positive
  // entry of a vertex without a kept point must not steer the renumbering of bconi.
  for (int i = 1; i <= np0; ++i) a.lpoib[i] = 0;
  nboun = keep_points(nb0, np0, a, 0, [&] {
    kprint(msg.lost_point);
    kprint("  => TOPLOGY MAY HAVE CAHGED ! ");
  });
  npoin = compact_vertices(np0, a, extra);
  renumber_edge_table(efr, a, msg.table);
  renumber_element_vertices(ne0, nf0, a);
  nelem = compact_tets(ne0, a, false, extra);
  if (nelem > 0) {
    renumber_tet_refs(nelem, ne0, nf0, a);
  } else {
    // Without tetrahedra the owners in row 4 would name elements that are gone.
    for (int f = 1; f <= nf0; ++f) a.bface(4, f) = 0;
  }
  if (extra != nullptr && has(extra->fint))
    nface = compact_steps::compact_faces(nf0, a, [&](int k, int m) { extra->fint[m] = extra->fint[k]; });
  else
    nface = compact_faces(nf0, a);
  return renumber_face_refs(nelem, nface, a);
}

// Takes the counts from before and after the compaction: the maps and stamps are cleared over the
// old ones, the boundary-point lookup is rebuilt over the new ones.
void fastcmpreset_(int np0, int ne0, int nf0, int npoin, int nboun, const CompactArrays& a, StampCounter& counter) {
  reset_work(np0, ne0, nf0, npoin, nboun, a, counter);
}

void fastmsh3_(Hash3Table* efr, int& npoin, int& nboun, int& nelem, int& nface, const CompactArrays& a,
               StampCounter& counter) {
  const int np0 = npoin, ne0 = nelem, nf0 = nface;
  const int nedge = efr != nullptr ? efr->nedge : 0;
  if (ne0 > 0) {
    // Broken links on entry end the run before anything moves. The same check at the end just
    // reports.
    if (links_fail("FASTSH3 IN", ne0, nf0, a)) vardoa_internalexit_();
  } else if (nf0 <= 0 && nedge <= 0) {
    return;
  }
  int ierr = 0;
  chkitface_(1, nf0, a.bface, a.fsufa, ne0, a.intmat, a.esuel, ierr);
  if (ierr != 0) vardoa_internalexit_();
  const FastCompactMessages msg{"  ## ERROR: FASTMSH3: INVALID POINT POINTER",
                                "  ## ERROR: FASTMSH3: END-POINT/REQUIRED DELETED ",
                                "  ## ERROR: FASTMSH3: GLOCMPHASHEFR FAILS "};
  fastcmprenum_(msg, efr, npoin, nboun, nelem, nface, a);
  fastcmpreset_(np0, ne0, nf0, npoin, nboun, a, counter);
  links_fail("FASTSH3 OUT", nelem, nface, a);
}

void fastmsh4_(Hash3Table* efr, int& npoin, int& nboun, int& nelem, int& nface, const CompactArrays& a,
               StampCounter& counter, int& itet, const CompactExtras* extra) {
  const int np0 = npoin, ne0 = nelem, nf0 = nface;
  const int nedge = efr != nullptr ? efr->nedge : 0;
  if (ne0 <= 0 && nf0 <= 0 && nedge <= 0) return;
  // Unlike in fastmsh3_, a failure here is reported and the compaction still runs.
  links_fail("FASTSH4 IN", ne0, nf0, a);
  const FastCompactMessages msg{"  ## ERROR: FASTMSH4: INVALID POINT POINTER", "  ## ERROR: CMPMSH: END-POINT DELETED ",
                                "  ## ERROR: FASTMSH4: GLOCMPHASHEFR FAILS "};
  fastcmprenum_(msg, efr, npoin, nboun, nelem, nface, a, true, extra);
  if (itet > 0 && itet <= nelem) itet = a.lelem[itet];
  fastcmpreset_(np0, ne0, nf0, npoin, nboun, a, counter);
  links_fail("FASTSH4 OUT", nelem, nface, a);
}

namespace {

// What distinguishes the three older compactions on the caller's marks.
struct MarkForm {
  // The names under which links_fail reports before and after the compaction.
  const char* in;
  const char* out;
  const char* bad_tet;       // a live tetrahedron on an unmarked vertex
  const char* bad_tri;       // a live triangle on an unmarked vertex
  const char* lost_point;    // a boundary point without vertex, and its second line
  const char* lost_point2;
  bool stop_at_first;        // end the run at the first unmarked vertex
  bool free_counts;          // the count lines in free format
};

// The arrays a form carries: the record's own, without those the form does not move.
CompactArrays carried(const CompactArrays& a, int form) {
  // Arrays not assigned here keep the defaults of CompactArrays, and the has() tests in the
  // compaction steps decide whether they are moved. Each form includes the arrays of the lower
  // ones; ledge belongs to none of them.
  CompactArrays c;
  c.coord = a.coord, c.intmat = a.intmat, c.esuel = a.esuel, c.bface = a.bface, c.fsufa = a.fsufa;
  c.lfasu = a.lfasu, c.lpoib = a.lpoib, c.bconi = a.bconi, c.bconr = a.bconr;
  c.lpoin = a.lpoin, c.lelem = a.lelem, c.lface = a.lface, c.base = a.base;
  if (form >= 2) c.pmark = a.pmark, c.met = a.met;
  if (form == 3) {
    c.colpoi = a.colpoi, c.bgerm = a.bgerm;
    c.coltet = a.coltet, c.velem = a.velem, c.vele1 = a.vele1, c.helem = a.helem;
    c.farea = a.farea, c.fqual = a.fqual;
  }
  return c;
}

// One element's vertices v[0..n-1] against the marks: the error lines for each unmarked vertex,
// whose entry then takes its mark. Returns whether one was found.
bool check_marks(const MarkForm& f, const char* line, int* v, int n, int number, const CompactArrays& a) {
  bool bad = false;
  for (int k = 0; k < n; ++k) {
    const int p = v[k];
    // A vertex the caller wants to keep carries its own number; anything else is an error for a
    // live element.
    if (a.lpoin[p] == p) continue;
    kline(line);
    if (n == 4) {
      kprint(" ELEM = [", v[0], v[1], v[2], v[3], "] ", number);
      kprint(" MARKS = [", a.lpoin[v[0]], a.lpoin[v[1]], a.lpoin[v[2]], a.lpoin[v[3]], "]");
    } else {
      kprint(" FACE = [", v[0], v[1], v[2], "] ", number);
      kprint(" MARKS = [", a.lpoin[v[0]], a.lpoin[v[1]], a.lpoin[v[2]], "]");
    }
    kprint("  POINTER ", p, " <> ", a.lpoin[p]);
    v[k] = a.lpoin[p];
    bad = true;
    if (f.stop_at_first) vardoa_internalexit_();
  }
  return bad;
}

void cmpmsh_marks(const MarkForm& f, int form, int& npoin, int& nboun, int& nelem, int& nface,
                  const CompactArrays& all, const CompactExtras* extra, StampCounter& counter) {
  // From here on the reduced set is used, so arrays outside the form stay untouched even if the
  // caller supplied them.
  const CompactArrays a = carried(all, form);
  const int np0 = npoin, nb0 = nboun, ne0 = nelem, nf0 = nface;
  // Link failures and unmarked vertices are gathered in one flag so that the run ends after the
  // reports, unless the form stops at the first. Packing therefore starts with marked vertices on
  // each live element.
  bool stop = links_fail(f.in, ne0, nf0, a);
  for (int e = 1; e <= ne0; ++e) {
    if (a.intmat(1, e) <= 0) continue;
    int v[4] = {a.intmat(1, e), a.intmat(2, e), a.intmat(3, e), a.intmat(4, e)};
    if (check_marks(f, f.bad_tet, v, 4, e, a)) {
      stop = true;
      for (int k = 1; k <= 4; ++k) a.intmat(k, e) = v[k - 1];
    }
  }
  for (int t = 1; t <= nf0; ++t) {
    if (a.bface(1, t) <= 0) continue;
    int v[3] = {a.bface(1, t), a.bface(2, t), a.bface(3, t)};
    if (check_marks(f, f.bad_tri, v, 3, t, a)) {
      stop = true;
      for (int k = 1; k <= 3; ++k) a.bface(k, t) = v[k - 1];
    }
  }
  if (stop) vardoa_internalexit_();
  // Tag 0 for keep_points: each marked vertex can then take one boundary point, and old entries
  // cannot misdirect compact_vertices.
  for (int i = 1; i <= np0; ++i) a.lpoib[i] = 0;
  nboun = keep_points(nb0, np0, a, 0, [&] {
    kline(f.lost_point);
    kline(f.lost_point2);
  });
  // Of the extra arrays, those per vertex move here; the calls for tetrahedra and triangles below
  // do not receive them.
  npoin = compact_vertices(np0, a, extra);
  renumber_element_vertices(ne0, nf0, a);
  nelem = compact_tets(ne0, a, false);
  if (nelem > 0) renumber_tet_refs(nelem, ne0, nf0, a);
  nface = compact_faces(nf0, a);
  renumber_face_refs(nelem, nface, a);
  reset_work(np0, ne0, nf0, npoin, nboun, a, counter);
  if (has(a.base)) setbase_(npoin, nelem, a.intmat, a.base);
  links_fail(f.out, nelem, nface, a);
  kline(" ");
  kline("  Compressing data base");
  if (f.free_counts) {
    kprint("  npoi0 ", np0, " nbou0 ", nb0, " nfac0 ", nf0, " nele0  ", ne0);
    kprint("  npoin ", npoin, " nboun", nboun, " nface ", nface, " nelem  ", nelem);
  } else {
    kprintf("   npoi0 %12d nbou0 %10d nfac0 %10d nele0  %13d\n", np0, nb0, nf0, ne0);
    kprintf("   npoin %12d nboun %10d nface %10d nelem  %13d\n", npoin, nboun, nface, nelem);
  }
  myflush_(6);
}

}  // namespace

// Form 1 moves coordinates, connectivity, links and boundary points; metric values, if the caller
// has them, are not renumbered.
void cmpmsh_(int& npoin, int& nboun, int& nelem, int& nface, const CompactArrays& a, StampCounter& counter) {
  static const MarkForm f{"CMPMSH IN", "CMPMSH OUT", "  ## ERROR: CMPMSH: INVALID POINT ",
                          "  ## ERROR: CMPMSH: INVALID POINT ", "  ## ERROR: CMPMSH: END-POINT/REQUIRED DELETED ",
                          "=> TOPLOGY MAY HAVE CAHGED ! ", false, true};
  cmpmsh_marks(f, 1, npoin, nboun, nelem, nface, a, nullptr, counter);
}

// Form 2 also moves the metric and clears pmark.
void cmpmsh2_(int& npoin, int& nboun, int& nelem, int& nface, const CompactArrays& a, StampCounter& counter) {
  static const MarkForm f{"CMPMSH2 IN", "CMPMSH2 OUT", "  ## ERROR: CMPMSH: INVALID POINT",
                          "  ## ERROR: CMPMSH: INVALID POINT POINTER ",
                          "  ## ERROR: CMPMSH: END-POINT/REQUIRED DELETED ", "  => TOPLOGY MAY HAVE CAHGED ! ", false,
                          false};
  cmpmsh_marks(f, 2, npoin, nboun, nelem, nface, a, nullptr, counter);
}

// Form 3 adds the per-vertex and per-element values listed in carried() and hands on the extras.
// It ends the run at the first unmarked vertex instead of collecting reports.
void cmpmsh3_(int& npoin, int& nboun, int& nelem, int& nface, const CompactArrays& a, const CompactExtras& extra,
              StampCounter& counter) {
  static const MarkForm f{"CMPMSH3 IN", "CMPMSH3 OUT", "  ## ERROR: CMPMSH3: INVALID POINT ",
                          "  ## ERROR: CMPMSH3: INVALID POINT POINTER ",
                          "  ## ERROR: CMPMSH3: END-POINT/REQUIRED DELETED", " => TOPLOGY MAY HAVE CAHGED ! ", true,
                          false};
  cmpmsh_marks(f, 3, npoin, nboun, nelem, nface, a, &extra, counter);
}
