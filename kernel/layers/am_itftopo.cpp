/*
 * Keeps the interface, the triangles separating tetrahedra of colour type 2 from the others, in
 * step with a mesh whose cavity was just re-meshed. itfupdate_ is the entry: it refreshes the
 * point germs, then either repoints the patch faces to new tetrahedra or collects candidate faces
 * and hands them to itftopo_. That routine matches candidates to the border of the old patch by
 * hashed edges, gives them slots, links neighbours both ways and deletes the old patch. New
 * tetrahedra are nelem0 + 1 .. nelem throughout, and a first vertex of 0 marks a deleted face.
 */
#include "kernel/layers/am_itftopo.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "kernel/layers/am_blverb.hpp"
#include "kernel/topo/am_hashefr.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

namespace {

// Edge i of a face in the order of the checks: positions (2, 3), (1, 3), (1, 2).
constexpr int kChkEdge[3][2] = {{2, 3}, {1, 3}, {1, 2}};

bool same_pair(int a, int b, int c, int d) { return (a == c && b == d) || (a == d && b == c); }

void face_dump(const BlItf& itf, int f) {
  const Cols<const int> bf = itf.bfabo, lv = itf.levoi;
  kprint("  Face = [", bf(1, f), bf(2, f), bf(3, f), bf(4, f), "], num ", f, " Ref = ", itf.fabref[f]);
  kprint("  Voi  = [", lv(1, f), lv(2, f), lv(3, f), "]");
}

void tet_dump(const BlItfMesh& m, int t) {
  kprint("  Tet  = [", m.intmat(1, t), m.intmat(2, t), m.intmat(3, t), m.intmat(4, t), "], num ", t);
}

// The three vertices of local face k of tetrahedron t.
std::array<int, 3> tet_face(Cols<const int> intmat, int t, int k) {
  return {intmat(kTetFace[k - 1][0], t), intmat(kTetFace[k - 1][1], t), intmat(kTetFace[k - 1][2], t)};
}

// Order-free comparison: each vertex of f must occur among a, b, c. f = (4, 7, 9) against 9, 4, 7
// counts 3 and matches; against 4, 7, 8 it counts 2. The last tests turn down a triple with a
// repeated vertex.
bool same_triple(const std::array<int, 3>& f, int a, int b, int c) {
  int n = 0;
  for (int v : f) n += (v == a || v == b || v == c) ? 1 : 0;
  return n == 3 && a != b && b != c && a != c;
}

}  // namespace

void itfwrite_(const char* name, const BlItfMesh& m, const BlItf& itf) {
  if (!gmfwrtmshsurfref_(name, 3, m.npoin, *itf.nfabo, m.coord, Cols<const int>(itf.bfabo), Vec1<const int>(itf.fabref)))
    gmf_debug_unwritten(name);
}

// Gives colour 1 to the whole range of new tetrahedra, so any clayer written by itfupdate_ is
// overwritten too. Refusals call it before returning their code.
void itferror_(int nelem0, int nelem, Vec1<int> coltet) {
  for (int e = nelem0 + 1; e <= nelem; ++e) coltet[e] = 1;
}

// Checks one face from both sides: its links to neighbouring faces, then its link to the volume.
// Faults are printed and gathered in `failed`, so one call reports several of them before ierr
// becomes 1. The interface itself is not changed.
void chkitffa_(const char* name, const BlItfMesh& m, const BlItf& itf, int ifa, int& ierr) {
  ierr = 0;
  const Cols<const int> bf = itf.bfabo, lv = itf.levoi;
  // A number outside the table or a deleted face passes with ierr 0; callers need not filter their
  // lists.
  if (ifa < 1 || ifa > *itf.nfabo || bf(1, ifa) < 1) return;
  bool failed = false;
  for (int i = 1; i <= 3; ++i) {
    const int iv = lv(i, ifa);
    // Zero or less means no face across this edge, which is legal on an open border.
    if (iv <= 0) continue;
    if (bf(1, iv) == 0) {
      kprint("  ## ERROR: CHKITF: INVALID POINTER TO FACE, POINTER TO A DELETED FACE ");
      face_dump(itf, ifa), face_dump(itf, iv);
      failed = true;
    }
    // Neighbour i lies across the edge opposite vertex i. The link is good when iv points back to
    // ifa through the slot whose own edge has the same two vertices: for ifa = (4, 7, 9) and i =
    // 1, the edge is 7, 9, and iv must name ifa across its edge 7, 9.
    const int a = bf(kChkEdge[i - 1][0], ifa), b = bf(kChkEdge[i - 1][1], ifa);
    bool back = false;
    for (int k = 1; k <= 3 && !back; ++k)
      back = lv(k, iv) == ifa && same_pair(bf(kChkEdge[k - 1][0], iv), bf(kChkEdge[k - 1][1], iv), a, b);
    if (!back) {
      kprint("  ## ERROR: CHKITF: A NEIG. FOUND BUT NOT IN RIGHT PLACE ");
      face_dump(itf, ifa), face_dump(itf, iv);
      kprint("  ## ERROR: CHKITF: UN-SYMMETRIC DATA BASE FOR FACE");
      face_dump(itf, ifa), face_dump(itf, iv);
      failed = true;
    }
  }
  // Word 4 is the tetrahedron on the layer side. A negative value refers to a boundary triangle
  // and skips the volume tests; zero is an error.
  const int t = bf(4, ifa);
  if (t == 0) {
    kprint("  ## ERROR: CHKITF: WRONG FACE/TET POINTER FOR TET/FACE ", 0, ifa);
    face_dump(itf, ifa);
    failed = true;
  } else if (t > 0 && m.intmat(1, t) < 1) {
    kprint("  ## ERROR: CHKITF: WRONG FACE/TET POINTER FOR TET/FACE (INVALID TET) ", t, ifa);
    face_dump(itf, ifa), tet_dump(m, t);
    failed = true;
  } else if (t > 0) {
    // The local face number must select the same three vertices in t, in any order. This catches a
    // face still carrying the number from a tetrahedron that has been replaced.
    const int k = lv(4, ifa);
    if (k < 1 || k > 4 || !same_triple(tet_face(m.intmat, t, k), bf(1, ifa), bf(2, ifa), bf(3, ifa))) {
      kprint("  ## ERROR: CHKITF: WRONG FACE/TET POINTER FOR TET/FACE ", t, ifa);
      face_dump(itf, ifa), tet_dump(m, t);
      failed = true;
    }
    if (m.coltyp[m.coltet[t]] != 2) {
      kprint("  ## ERROR: CHKITF: WRONG TET COLOR FOR FACE ", t, ifa);
      face_dump(itf, ifa), tet_dump(m, t);
      kprint("  Color ", m.coltet[t]);
      failed = true;
    }
    // The far side must not be of type 2, or the face would lie inside the layers. A bad k has
    // been reported above and must not index esuel, hence the range test.
    const int t2 = k >= 1 && k <= 4 ? m.esuel(k, t) : 0;
    if (t2 > 0 && m.coltyp[m.coltet[t2]] == 2) {
      kprint("  ## ERROR: CHKITF: INVALID BODY FACE ");
      kprint("  SURROUNDED BY INTERFACE ELEMENT ");
      face_dump(itf, ifa), tet_dump(m, t);
      kprint("  Color ", m.coltet[t]);
      tet_dump(m, t2);
      kprint("  Color ", m.coltet[t2]);
      failed = true;
    }
  }
  if (!failed) return;
  ierr = 1;
  kprint("  ## ERROR CATCHED BY CHKITF (BLOCKING) ", name);
  if (bl_debug_meshes(m.verbosity)) itfwrite_("debug.meshb", m, itf);
}

// Replaces the faces of `patch` by the candidates in stages: hash candidate edges, match the old
// border, reserve slots, then write. Faces and links of the existing interface are first written
// in the "new faces" stage, so a refusal before it leaves them as they were. ierr is 1 or 2 for a
// refusal and 100 for a full face table; an inconsistency found after the slots are given ends the
// run.
void itftopo_(const BlItfMesh& m, int nelem0, int nelem, const ItfCandidates& cand, BlItf& itf, const ItfPatch& patch,
              int debug, int& ierr) {
  ierr = 0;
  const int nf = cand.nf;
  // Words 4 and 5 of a candidate record are its tetrahedron and local face. Vertices are read
  // again from the tetrahedron by cand_face, so edge j of a candidate has the same meaning in the
  // hash as in the face written later.
  const Cols<const int> crec(cand.recs, 6);
  const Cols<int> bf = itf.bfabo, lv = itf.levoi;
  int& nfabo = *itf.nfabo;
  const int ip = patch.ip, npoi1 = patch.npoi1;
  // The edge table of the candidates and the work columns (3 neighbours, 1 slot per candidate).
  std::array<int, kItfHashHeads> eheads{};
  std::array<int, 6 * kItfHashRecs> erecs{};
  // lvois holds candidate numbers, not face numbers, until slots exist: positive for another
  // candidate, negative for an old face outside the patch, 0 for none. lstor maps a candidate to
  // its slot, and lfrom_a remembers which old face gave it that slot.
  std::array<int, 3 * kItfHashRecs> lvois_a{};
  std::array<int, kItfHashRecs> lstor_a{}, lfrom_a{};
  const Cols<int> er(erecs.data(), 6), lvois(lvois_a.data(), 3);
  const Vec1<int> eh(eheads.data()), lstor(lstor_a.data());
  int nrec = 0;
  auto recolour = [&] { itferror_(nelem0, nelem, m.coltet); };
  auto cand_face = [&](int i) { return tet_face(m.intmat, crec(4, i), crec(5, i)); };

  am_inihshefr_(kItfHashHeads, nrec, eh);
  for (int i = 1; i <= nf; ++i) {
    lstor[i] = 0;
    for (int j = 1; j <= 3; ++j) lvois(j, i) = 0;
    const std::array<int, 3> v = cand_face(i);
    if (debug == 1) kprint(" itf-topo bface ", v[0], v[1], v[2]);
    for (int j = 1; j <= 3; ++j) {
      const int a = v[std::size_t(kTriEdge[j - 1][0] - 1)], b = v[std::size_t(kTriEdge[j - 1][1] - 1)];
      int irec = 0, herr = 0;
      am_addhshefr_(a, b, i, j, kItfHashHeads, kItfHashRecs, nrec, eh, er, irec, herr);
      if (herr != 0) {
        kprint("  ## ERROR: ITFTOPO: ISSUE WITH HASH TAB ");
        recolour();
        ierr = 1;
        return;
      }
      // An interface edge joins at most two faces. A third candidate on it means the new surface
      // branches, which three neighbour words per face cannot describe.
      const int count = er(3, irec);
      if (count > 2) {
        if (bl_traces(m.verbosity)) kprint("  ## ERROR: ITFTOPO: MULTI-CONNECTED ITF FOUND  ");
        if (bl_traces(m.verbosity)) kprint("  EDGE ", a, b, " SEEN ", count);
        recolour();
        ierr = 2;
        return;
      }
      // The record keeps the first candidate and its local edge, so the second one to arrive can
      // link both. If candidate 5 meets on its edge 1 what candidate 2 left on its edge 3,
      // lvois(1, 5) = 2 and lvois(3, 2) = 5.
      if (count == 2) {
        const int f1 = er(4, irec), j1 = er(5, irec);
        lvois(j, i) = f1;
        lvois(j1, f1) = i;
      }
    }
  }
  if (debug == 1) {
    int once = 0, twice = 0;
    for (int r = 1; r <= nrec; ++r) ++(er(3, r) == 1 ? once : twice);
    kprint(" ip,npoi1 ", ip, npoi1);
    kprint(" number of edges           ", nrec);
    kprint(" number of external  edges ", once);
    kprint(" number of internal edges  ", twice);
  }

  // The border of the old patch.
  const int nfabo0 = nfabo;
  // A fresh stamp marks the patch faces without clearing the array; below, a neighbour carrying s
  // is inside the patch.
  const int s = itf.counter->fresh();
  for (int l = 0; l < patch.nlist; ++l)
    if (patch.lfabo[l] > 0) itf.fstamp[patch.lfabo[l]] = s;
  auto listed = [&](int a, int b) {
    for (int e = 0; e < patch.nline; ++e)
      if (same_pair(patch.lline[2 * e], patch.lline[2 * e + 1], a, b)) return true;
    return false;
  };
  for (int l = 0; l < patch.nlist; ++l) {
    const int ifo = patch.lfabo[l];
    if (ifo <= 0) continue;
    for (int j = 1; j <= 3; ++j) {
      const int a = bf(kTriEdge[j - 1][0], ifo), b = bf(kTriEdge[j - 1][1], ifo);
      const int iv = lv(j, ifo);
      // An edge between two patch faces disappears with them and need not exist among the
      // candidates.
      if (iv > 0 && itf.fstamp[iv] == s) continue;
      if (iv <= 0) {
        // Open edges excused from the search: those in lline when a border list is given,
        // otherwise those through ip. Any other border edge of the old patch has to reappear in
        // the candidates, or the new faces would leave a gap.
        if (patch.nline >= 1 && listed(a, b)) continue;
        if (patch.nline == 0 && (a == ip || b == ip)) continue;
      }
      int irec = 0, herr = 0;
      am_findhshefr_(a, b, kItfHashHeads, eh, er, irec, herr);
      if (irec == 0) {
        if (bl_traces(m.verbosity)) {  // a refusal of the cavity: the caller goes on
          kprint("  ## ERROR: ITFTOPO: MISSING AN EDGE ", a, b);
          kprint("  IP ", ip, " NPOI1 ", npoi1);
          kprint("  IE ", j, " IFO ", ifo, "NLIST ", patch.nlist);
          kprint("  VOIS ", iv);
          kprint("  --- Interface faces ==> new set of bfabo faces ", nf);
          for (int i = 1; i <= nf; ++i) {
            const std::array<int, 3> v = cand_face(i);
            kprint("  itf-face  ", v[0], v[1], v[2]);
          }
          kprint("  --- volume cavity ");
          for (int e = nelem0 + 1; e <= nelem; ++e)
            kprint(" intmat ", m.intmat(1, e), m.intmat(2, e), m.intmat(3, e), m.intmat(4, e), " esuel ", m.esuel(1, e),
                   m.esuel(2, e), m.esuel(3, e), m.esuel(4, e), " col ", m.coltet[e]);
          kprint("  --- surface bfabo cavity ");
          for (int q = 0; q < patch.nlist; ++q) {
            const int f = patch.lfabo[q];
            if (f > 0) kprint(" bfabo ", bf(1, f), bf(2, f), bf(3, f), " voi ", lv(1, f), lv(2, f), lv(3, f));
          }
          kprint("  --- line cavity ");
          for (int e = 0; e < patch.nline; ++e) kprint(" edge ", patch.lline[2 * e], patch.lline[2 * e + 1]);
          am_prthshefr_(kItfHashHeads, eh, er);
        }
        recolour();
        // Slots reserved so far are already counted in nfabo but have no vertices. Setting word 1
        // to 0 makes them deleted faces, which chkitffa_ and itfball_ pass over; nfabo is not
        // lowered.
        for (int k = nfabo0 + 1; k <= nfabo; ++k) bf(1, k) = 0;
        if (bl_debug_meshes(m.verbosity)) itfwrite_("itf-topo.meshb", m, itf);
        if (bl_debug_meshes(m.verbosity) && m.bface.data() != nullptr &&
            !gmfwrtmshgeo2collight_("itf-vol.meshb", 3, m.npoin, m.nelem, m.nface, m.coord, m.intmat, m.bface, m.lfasu,
                                    Vec1<const int>(m.coltet)))
          gmf_debug_unwritten("itf-vol.meshb");
        bystep_();
        ierr = 1;
        return;
      }
      // Two candidates already share this edge, so the old face outside would be a third one on
      // it.
      if (er(3, irec) >= 2) {
        if (bl_traces(m.verbosity)) kprint("  ## ERROR: ITFTOPO: MULTI-CONNECTED EDGE CREATED ", a, b);
        recolour();
        for (int k = nfabo0 + 1; k <= nfabo; ++k) bf(1, k) = 0;
        ierr = 1;
        return;
      }
      const int f = er(4, irec), jj = er(5, irec);
      // The minus sign tells an old face from a candidate: with iv = 40 the entry becomes -40, and
      // the linking stage joins the new face to face 40. An open edge stores 0.
      lvois(jj, f) = -iv;
      // An edge through ip passes on the neighbour but no slot or reference. A candidate met
      // through such edges alone gets its slot in the loop after this one.
      if (a == ip || b == ip) continue;
      // A candidate that is the old face itself again (its tetrahedron re-made) meets it on every
      // border edge; a candidate met by two old faces is refused as a missing edge is.
      if (lstor[f] != 0 && lfrom_a[std::size_t(f - 1)] == ifo) continue;
      if (lstor[f] != 0) {
        if (bl_traces(m.verbosity)) {
          kprint("  ## ERROR: ITFTOPO: DUPLICATE LSTOR ", lstor[f]);
          kprint("  CURRENT CHOICE ", ifo);
          kprint("  POINTS  ", ip, npoi1);
        }
        recolour();
        for (int k = nfabo0 + 1; k <= nfabo; ++k) bf(1, k) = 0;
        ierr = 1;
        return;
      }
      // Kept so that a later border edge of the same old face is accepted, while one from a
      // different old face is refused.
      lfrom_a[std::size_t(f - 1)] = ifo;
      if (nfabo + 1 > itf.mfabo) {
        kprint("  ## ERROR : ITFTOPO: INCREASE MFACE ", itf.mfabo);
        recolour();
        ierr = 100;
        vardoa_internalexit_();
      }
      // The candidate takes the next free slot and inherits the reference of the old face behind
      // the border edge. With nfabo at 200, the first one gets slot 201 and the old face stays in
      // place for now.
      lstor[f] = ++nfabo;
      itf.fabref[lstor[f]] = itf.fabref[ifo];
    }
  }
  // Candidates that took no reference from an old face receive their slots here, with reference
  // -1. After this loop lstor is non-zero for every candidate, which the linking below depends on.
  for (int i = 1; i <= nf; ++i) {
    if (lstor[i] != 0) continue;
    if (nfabo + 1 > itf.mfabo) {
      kprint("  ## ERROR : ITFTOPO: INCREASE MFACE ", itf.mfabo);
      recolour();
      for (int k = nfabo0 + 1; k <= nfabo; ++k) bf(1, k) = 0;  // the slots counted stay deleted
      ierr = 100;
      return;
    }
    lstor[i] = ++nfabo;
    itf.fabref[lstor[i]] = -1;
  }
  for (int i = 1; i <= nf; ++i)
    for (int j = 1; j <= 3; ++j) {
      // Each candidate has its own slot, so equal slots mean a candidate recorded as its own
      // neighbour, through an edge it holds twice.
      const int n = lvois(j, i);
      if (n <= 0 || lstor[n] != lstor[i]) continue;
      kprint("  ## ERROR: ITFTOPO: VIEWING ITSELF ");
      kprint("  CURRENT CHOICE  ");
      kprint("  number of faces ", nf);
      am_prthshefr_(kItfHashHeads, eh, er);
      kprint("  levoi(i,ie) ", n);
      kprint("  ie          ", i);
      kprint("  lstor(levoi(i,ie)) ", lstor[n]);
      kprint("  lstor(ie)          ", lstor[i]);
      kprint("  POINTS  ", ip, npoi1);
      kprint("  TODO => REPORT CASE ");
      vardoa_internalexit_();
    }

  // The new faces.
  for (int i = 1; i <= nf; ++i) {
    const int k = lstor[i], e = crec(4, i), mf = crec(5, i);
    const std::array<int, 3> v = cand_face(i);
    for (int w = 1; w <= 3; ++w) bf(w, k) = v[std::size_t(w - 1)], lv(w, k) = 0;
    bf(4, k) = e, lv(4, k) = mf;
    for (int j = 1; j <= 3; ++j) {
      // Points every vertex of the new faces at a live face before the old patch is deleted. With
      // several faces at a vertex, the last one written stays.
      itf.fagerm[bf(j, k)] = k;
      const int n = lvois(j, i);
      if (n > 0) {
        // Candidate number to face number. The neighbour's own vertices may not be written yet,
        // but its slot is already known.
        lv(j, k) = lstor[n];
      } else if (n < 0) {
        // An outside face still names a patch face across this edge. The slot is found by
        // comparing vertices, since its local edge number is unrelated to j, and is then turned to
        // the new face. Without this the symmetry test of chkitffa_ fails.
        const int o = -n;
        const int a = bf(kTriEdge[j - 1][0], k), b = bf(kTriEdge[j - 1][1], k);
        lv(j, k) = o;
        int found = 0;
        for (int q = 1; q <= 3 && found == 0; ++q)
          if (same_pair(bf(kTriEdge[q - 1][0], o), bf(kTriEdge[q - 1][1], o), a, b)) found = q;
        if (found == 0) {
          kprint("  ## ERROR: ITFTOPO: INVALID DATA BASE ");
          kprint("  LOOKING FOR EDGE ", a, b);
          kprint(" FACE ", k, bf(1, k), bf(2, k), bf(3, k));
          kprint(" FACE ", o, bf(1, o), bf(2, o), bf(3, o));
          vardoa_internalexit_();
        }
        lv(found, o) = k;
      }
    }
  }
  // Checking waits until all candidates are written, because a face may be linked to one that
  // comes later in the loop above.
  const int s2 = itf.counter->fresh();
  for (int i = 1; i <= nf; ++i) {
    const int k = lstor[i];
    itf.fstamp[k] = s2;
    int cerr = 0;
    chkitffa_("itftopo", m, itf, k, cerr);
    if (cerr != 0) {
      kprint("  ## FATAL ERROR: ITFTOPO: INVALID CONFIGURATION CREATED ");
      kprint("  NPOI1 ", npoi1, " IP ", ip);
      vardoa_internalexit_();
    }
  }
  // The old patch goes last, once the new faces have passed their check. Clearing word 1 is the
  // whole deletion; the other words keep their old values.
  for (int l = 0; l < patch.nlist; ++l) {
    const int f = patch.lfabo[l];
    if (f > 0 && itf.fstamp[f] != s2) bf(1, f) = 0;
  }
}

// For a re-meshing that leaves the interface triangles in place: vertices, neighbours and
// references stay, and words 4 of bfabo and levoi are set to the new tetrahedron and its local
// face.
void itfvolume_(const BlItfMesh& m, int nelem0, int nelem, BlItf& itf, const ItfPatch& patch) {
  const Cols<int> bf = itf.bfabo, lv = itf.levoi;
  const int s = itf.counter->fresh();
  for (int l = 0; l < patch.nlist; ++l) {
    const int f = patch.lfabo[l];
    if (f > 0)
      for (int k = 1; k <= 3; ++k) itf.pstamp[bf(k, f)] = s;
  }
  for (int e = nelem0 + 1; e <= nelem; ++e) {
    if (bl_traces(m.verbosity)) {
      kprint("check tet ", e);
      kprint("tet : ", m.intmat(1, e), m.intmat(2, e), m.intmat(3, e), m.intmat(4, e));
    }
    if (m.intmat(1, e) < 1) {
      if (bl_traces(m.verbosity)) kprint("tet not ok");
      continue;
    }
    // Counts the vertices that belong to the patch. With two or fewer the tetrahedron cannot
    // contain a patch face, which spares the loop over the patch.
    int nst = 0;
    for (int k = 1; k <= 4; ++k) nst += itf.pstamp[m.intmat(k, e)] == s ? 1 : 0;
    if (nst <= 2) continue;
    for (int l = 0; l < patch.nlist; ++l) {
      const int f = patch.lfabo[l];
      if (f <= 0) continue;
      // `off` ends as the position of the vertex not in f, which is also the number of the local
      // face opposite to it. Face (3, 8, 12) in tetrahedron (8, 20, 3, 12) gives found = 3 and off
      // = 2, so levoi(4, f) = 2.
      int found = 0, off = 0;
      for (int k = 1; k <= 4; ++k) {
        const int v = m.intmat(k, e);
        if (v == bf(1, f) || v == bf(2, f) || v == bf(3, f))
          ++found;
        else
          off = k;
      }
      if (found != 3) continue;
      bf(4, f) = e;
      if (bl_traces(m.verbosity)) kprint("bfabo 4 for ifabo", f, " is ", e);
      lv(4, f) = off;
    }
  }
}

// Collects faces of the new layer tetrahedra whose other side is not of type 2. any_layer widens
// the choice from colour clayer to every colour of type 2. Returns false with cand.nf at 0 when
// the hash refuses a face; the records are then not to be used.
bool itfcandidates_(const BlItfMesh& m, int clayer, int nelem0, int nelem, ItfCandidates& cand, bool any_layer) {
  int nrec = 0;
  const Vec1<int> heads(cand.heads);
  const Cols<int> recs(cand.recs, 6);
  am_inihshbfa_(kItfHashHeads, nrec, heads);
  cand.nf = 0;
  for (int e = nelem0 + 1; e <= nelem; ++e) {
    if (m.intmat(1, e) < 1) continue;
    if (any_layer ? m.coltyp[m.coltet[e]] != 2 : m.coltet[e] != clayer) continue;
    for (int i = 1; i <= 4; ++i) {
      const int t2 = m.esuel(i, e);
      // No tetrahedron across the face means the mesh boundary, and a type 2 neighbour means a
      // face inside the layers; neither belongs to the interface.
      if (t2 <= 0 || m.coltyp[m.coltet[t2]] == 2) continue;
      const std::array<int, 3> v = tet_face(m.intmat, e, i);
      int irec = 0, herr = 0;
      am_addhshbfa_(v[0], v[1], v[2], e, i, kItfHashHeads, kItfHashRecs, nrec, heads, recs, irec, herr);
      if (herr != 0) return false;
    }
  }
  cand.nf = nrec;
  return true;
}

// Walks the faces around ip from `germ`, crossing edges that contain ip. `ball` is both result and
// queue: q reads entries while new ones are appended. An unusable germ gives n = 0 and true; false
// means more than cap faces, with the first cap of them in `ball`.
bool itfball_(const BlItf& itf, int ip, int germ, int cap, int& n, int* ball) {
  const Cols<const int> bf = itf.bfabo, lv = itf.levoi;
  const int nfabo = *itf.nfabo;
  auto holds = [&](int f) { return bf(1, f) == ip || bf(2, f) == ip || bf(3, f) == ip; };
  n = 0;
  if (germ < 1 || germ > nfabo || bf(1, germ) <= 0 || !holds(germ)) return true;
  if (cap < 1) return false;
  ball[n++] = germ;
  for (int q = 0; q < n; ++q) {
    const int f = ball[q];
    for (int k = 1; k <= 3; ++k) {
      if (bf(kTriEdge[k - 1][0], f) != ip && bf(kTriEdge[k - 1][1], f) != ip) continue;
      const int g = lv(k, f);
      // Membership is tested by a linear search, so the walk needs no stamps and leaves the
      // interface const. It also ends the walk when a closed ring returns to its start.
      if (g < 1 || g > nfabo || bf(1, g) <= 0 || !holds(g) || std::find(ball, ball + n, g) != ball + n) continue;
      if (n >= cap) return false;
      ball[n++] = g;
    }
  }
  return true;
}

// Adds the faces at ip that the re-meshing exposed on old layer tetrahedra: a new non-layer
// tetrahedron now touches them, yet no interface face covers them. It appends to `cand`, so
// itfcandidates_ must have set up the table first. False, with cand.nf unchanged, for a ball of
// more than 1024 faces or a hash failure.
bool itfuncovered_(const BlItfMesh& m, const BlItf& itf, int nelem0, int nelem, int ip, ItfCandidates& cand) {
  constexpr int kBall = 1024;
  const Cols<const int> bf = itf.bfabo, lv = itf.levoi;
  const int g = ip >= 1 && ip <= m.npoin ? itf.fagerm[ip] : 0;
  // the interface faces at ip now: (layer-side tetrahedron, local face) of each
  std::array<int, kBall> ball{};
  int nb = 0;
  if (!itfball_(itf, ip, g, kBall, nb, ball.data())) return false;
  auto on_interface = [&](int t, int k) {
    for (int i = 0; i < nb; ++i)
      if (bf(4, ball[std::size_t(i)]) == t && lv(4, ball[std::size_t(i)]) == k) return true;
    return false;
  };
  const Vec1<int> heads(cand.heads);
  const Cols<int> recs(cand.recs, 6);
  // Continues the numbering of the records already in the table; starting from 0 would overwrite
  // them.
  int nrec = cand.nf;
  for (int e = nelem0 + 1; e <= nelem; ++e) {
    if (m.intmat(1, e) < 1 || m.coltyp[m.coltet[e]] == 2) continue;
    for (int i = 1; i <= 4; ++i) {
      const int t = m.esuel(i, e);
      // t > nelem0 is a new tetrahedron, part of the range itfcandidates_ walks, so here the layer
      // side has to be an old one.
      if (t < 1 || t > nelem0 || m.intmat(1, t) < 1 || m.coltyp[m.coltet[t]] != 2) continue;
      const std::array<int, 3> v = tet_face(m.intmat, e, i);
      if (v[0] != ip && v[1] != ip && v[2] != ip) continue;
      // The candidate is recorded from the layer side, as in itfcandidates_, which needs the local
      // face of t that looks at e.
      int k = 0;
      for (int j = 1; j <= 4 && k == 0; ++j)
        if (m.esuel(j, t) == e) k = j;
      if (k == 0 || on_interface(t, k)) continue;
      const std::array<int, 3> w = tet_face(m.intmat, t, k);
      int irec = 0, herr = 0;
      am_addhshbfa_(w[0], w[1], w[2], t, k, kItfHashHeads, kItfHashRecs, nrec, heads, recs, irec, herr);
      if (herr != 0) return false;
    }
  }
  cand.nf = nrec;
  return true;
}

// Brings germs, colours and interface up to date after the cavity operator. Colours are settled
// before candidates are collected, because itfcandidates_ decides by colour which faces separate
// layer from non-layer.
void itfupdate_(int clayer, BlItfMesh& m, int nelem0, int nelem, int nface0, int nface, int inor, Vec1<int> base,
                Vec1<int> fwork, BlItf& itf, const ItfPatch& patch, int ivol, int debug, int& ierr) {
  // Vertices of replaced tetrahedra need a live one as their germ. Numbers rise through the loop,
  // so the highest live tetrahedron at a point is kept.
  for (int e = nelem0 + 1; e <= nelem; ++e)
    if (m.intmat(1, e) > 0)
      for (int k = 1; k <= 4; ++k) base[m.intmat(k, e)] = e;
  for (int f = nface0 + 1; f <= nface; ++f) fwork[f] = 0;
  // The interface triangles are unchanged in this case, so there is no topology to rebuild. ierr
  // is not written on this path and keeps the caller's value.
  if (ivol == 1) {
    itfvolume_(m, nelem0, nelem, itf, patch);
    return;
  }
  const Cols<const int> bf = itf.bfabo;
  // With a normal given, new tetrahedra standing on a face of the old patch join the layer and
  // take colour clayer. The patch faces must still be intact here, since their vertices are what
  // is compared.
  if (inor != 0) {
    const int s = itf.counter->fresh();
    for (int l = 0; l < patch.nlist; ++l) {
      const int f = patch.lfabo[l];
      if (f > 0)
        for (int k = 1; k <= 3; ++k) itf.pstamp[bf(k, f)] = s;
    }
    for (int e = nelem0 + 1; e <= nelem; ++e) {
      if (m.intmat(1, e) < 1) continue;
      int nst = 0;
      for (int k = 1; k <= 4; ++k) nst += itf.pstamp[m.intmat(k, e)] == s ? 1 : 0;
      if (nst <= 2) continue;
      for (int l = 0; l < patch.nlist; ++l) {
        const int f = patch.lfabo[l];
        if (f <= 0) continue;
        int found = 0;
        for (int k = 1; k <= 4; ++k) {
          const int v = m.intmat(k, e);
          found += (v == bf(1, f) || v == bf(2, f) || v == bf(3, f)) ? 1 : 0;
        }
        if (found != 3) continue;
        if (debug == 1) {
          kprint(" coltet(ie)      ", m.coltet[e]);
          kprint(" reflay(ilahyer) ", clayer);
        }
        // One matching patch face is enough to colour the tetrahedron, so the search stops.
        m.coltet[e] = clayer;
        break;
      }
    }
  }
  if (debug == 1) {
    kprint(" clayer ", clayer);
    std::vector<int> list;
    for (int e = nelem0 + 1; e <= nelem; ++e) list.push_back(e);
    if (!gmfwrtmshball3_("itf-cavity-final.meshb", 3, m.npoin, patch.ip, m.coord, m.intmat, int(list.size()),
                         Vec1<const int>(list.data())))
      gmf_debug_unwritten("itf-cavity-final.meshb");
  }
  // A full candidate table gives 501 before any interface face is touched; otherwise ierr is
  // whatever itftopo_ returns.
  ItfCandidates cand;
  if (!itfcandidates_(m, clayer, nelem0, nelem, cand)) {
    kprint("  ## ERROR: UPDATEITFBO: HASH TAB FULL ", patch.ip);
    itferror_(nelem0, nelem, m.coltet);
    ierr = 501;
    return;
  }
  if (debug == 1) {
    kprint(" number of itf faces     ", cand.nf);
    kprint(" initial number of faces ", patch.nlist);
    kprint(" nface0,nface ", nface0, nface);
  }
  itftopo_(m, nelem0, nelem, cand, itf, patch, debug, ierr);
}
