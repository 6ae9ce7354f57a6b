/*
 * Cuts a one-prism-high boundary layer of tetrahedra into sub-layers, tests the layer for
 * self-crossing, joins it to the background mesh, compacts the arrays and swaps side diagonals. A
 * prism is three tetrahedra; points form columns linked by blnxt and blprv, and blcol holds the
 * height number, 1 on the wall. creasublay_ inserts the points of one height at a time, from the
 * top down, and has splittet_ cut each prism, with open faces and edges waiting in a shared hash
 * table for their neighbour. blfachk_ and bloctchk_ shorten columns that run into the layer, using
 * scratch points behind npoin. Visits are recorded by comparing marks with a rising stamp, so the
 * mark arrays need no clearing.
 */
#include "kernel/legacy/am_sublayer.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/cavity/am_loccav.hpp"
#include "kernel/geometry/am_crossing.hpp"
#include "kernel/layers/am_blsiz.hpp"
#include "kernel/layers/am_mulnorm.hpp"
#include "kernel/layers/am_swap44bl.hpp"
#include "kernel/legacy/am_prismbuild.hpp"
#include "kernel/legacy/am_prismcfg.hpp"
#include "kernel/legacy/am_prismgeo.hpp"
#include "kernel/locate/am_octree.hpp"
#include "kernel/locate/am_octreefa.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_mesh0_compact.hpp"
#include "kernel/topo/am_subs.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/am_hash.hpp"
#include "support/kprint.hpp"

namespace {

constexpr int kSblMaxLayers = 100;  // the per-layer point counts

// A record of the face table: a sorted key of three integers, then two values.
struct SblRec {
  int v[5] = {};
};

// The face key (sorted vertices) or the edge key (sorted ends, then 0); a repeated vertex stops
// after `err`.
SblRec sbl_face_key(int a, int b, int c, const char* err) {
  SblRec r;
  r.v[0] = a, r.v[1] = b, r.v[2] = c;
  isort_(1, 3, r.v);
  if (r.v[0] == r.v[1] || r.v[1] == r.v[2]) {
    kline(err);
    kprint(" ", r.v[0], r.v[1], r.v[2]);
    stop_gen_();
  }
  return r;
}
SblRec sbl_edge_key(int a, int b, const char* err) {
  SblRec r;
  // The 0 in third place keeps edges and faces apart in one table: the largest vertex of a face
  // key is above 0.
  r.v[0] = std::min(a, b), r.v[1] = std::max(a, b), r.v[2] = 0;
  if (a == b) {
    kline(err);
    kprint(" ", r.v[0], r.v[1], r.v[2]);
    stop_gen_();
  }
  return r;
}

// val2 is the owner and val1 the local face or edge number in it. For a face key a positive owner
// is a tetrahedron and a negative one a boundary triangle, with val1 0; for an edge key the owner
// is a triangle.
void sbl_add(HashTable* table, SblRec r, int val1, int val2, const char* full) {
  r.v[3] = val1, r.v[4] = val2;
  HashItem it{r.v[0], r.v[1], r.v[2], r.v[3], r.v[4], nullptr};
  if (vardoa_AddHashTab(table, &it, key_int4) != 0) {
    kline(full);
    kline("  INCREASE HASH-TAB SIZE ");
    stop_gen_();
  }
}

// Removes the first record of key r; false when there is none (out cleared).
bool sbl_find_rem(HashTable* table, const SblRec& r, SblRec& out) {
  // A match is taken out as it is used, so each record joins exactly two neighbours and the table
  // runs empty once a height is complete. creasublay_ reports what is left over.
  HashItem it{r.v[0], r.v[1], r.v[2], 0, 0, nullptr};
  const HashItem* got = vardoa_FindRemHashTab(table, &it, key_int4, cmp_int4);
  if (got == nullptr) {
    out = SblRec{};
    return false;
  }
  out.v[0] = got->f1, out.v[1] = got->f2, out.v[2] = got->f3, out.v[3] = got->f4, out.v[4] = got->f5;
  return true;
}

bool sbl_has(const int* v, int n, int p) { return std::find(v, v + n, p) != v + n; }

void sbl_tet_colours(const SubLayerMesh& m, int t) {
  kprint("  TET ", t, "=", m.intmat(1, t), m.intmat(2, t), m.intmat(3, t), m.intmat(4, t));
  kprint("  COL ", m.blcol[m.intmat(1, t)], m.blcol[m.intmat(2, t)], m.blcol[m.intmat(3, t)],
         m.blcol[m.intmat(4, t)]);
}

// References r and r + nref stand for the same surface: with nref 10, reference 13 is looked up as
// 3. Anything still outside 1..nref is no layer surface.
bool sbl_layer_surface(const SubLayerMesh& m, int ref) {
  if (ref > m.nref) ref -= m.nref;
  return ref >= 1 && ref <= m.nref && m.srfflag[ref] == 1;
}

// A side triangle copy: its vertices, the triangle it comes from.
struct SblSideCopy {
  int v[3];
  int from;
};

void sbl_write_split(const char* name, const SubLayerMesh& m, int ntet, const int* tets) {
  if (!gmfwrtmsh_(name, 3, m.npoin, ntet, 0, m.coord, Cols<const int>(tets, 4), Cols<const int>(tets, 4)))
    kprint("  ## WARNING: SPLITTET: CANNOT WRITE ", name);
}

// Every record, bucket by bucket, as the kernel table prints its own.
void sbl_print_table(const HashTable* t) {
  for (int b = 0; b < t->nb; ++b)
    for (const HashItem* it = t->heads[b]; it != nullptr; it = it->next)
      kprintf("  %8d %8d %8d from face %10d from %3d  \n", it->f1, it->f2, it->f3, it->f5, it->f4);
}

}  // namespace

void isvalidfac_(const int* v, int& flag) { flag = (v[0] != v[1] && v[1] != v[2] && v[0] != v[2]) ? 1 : 0; }

// Cuts one prism at height ilay. The three tetrahedra keep their numbers and become the part on
// the wall side; the part above is appended as new tetrahedra, and the side triangles are handled
// the same way. The new points must already be linked into their columns, and list must be ordered
// from the wall to the top.
void splittet_(SubLayerMesh& m, HashTable* table, int ntet, const int* list, int ilay, int idbg, int& nup,
               int& nnewf, int& nintf, int& nneg, int& ierr) {
  // nintf is not cleared here: it adds up over the calls, and the caller sets it to 0 for each
  // height.
  nup = nnewf = nneg = 0;
  ierr = 0;
  if (ntet != 3) {
    kprint("  ## ERROR: SPLITTET: NTET = ", ntet);
    stop_gen_();
  }
  for (int i = 0; i < 3; ++i)
    if (list[i] < 1 || list[i] > m.nelem) {
      kprint("  ## ERROR: SPLITTET: INVALID TET ", list[i]);
      stop_gen_();
    }
  const int t1 = list[0], t3 = list[2];
  // A vertex is cut if it has the colour just above ilay, which is either the top of its column or
  // the point inserted at the height before. Its blprv is then the new point.
  const int cut = ilay + 1;
  int k = 0;
  for (int j = 1; j <= 4; ++j) k += m.blcol[m.intmat(j, t3)] == cut;
  // No column of this prism received a point, so it stays whole. Returning here leaves the mesh
  // and the table untouched.
  if (k == 0) return;
  if (idbg == 1) {
    kprint("  number of edge to refine ", k, " ilay ", ilay);
    const char* lab[3] = {" tet1  ", " tet2  ", " tet3  "};
    const char* col[3] = {" col1  ", " col2  ", " col3  "};
    for (int i = 0; i < 3; ++i) {
      const int t = list[i];
      kprint(lab[i], m.intmat(1, t), m.intmat(2, t), m.intmat(3, t), m.intmat(4, t));
      kprint(" prv   ", m.blprv[m.intmat(1, t)], m.blprv[m.intmat(2, t)], m.blprv[m.intmat(3, t)],
             m.blprv[m.intmat(4, t)]);
      kprint(" nxt   ", m.blnxt[m.intmat(1, t)], m.blnxt[m.intmat(2, t)], m.blnxt[m.intmat(3, t)],
             m.blnxt[m.intmat(4, t)]);
      kprint(col[i], m.blcol[m.intmat(1, t)], m.blcol[m.intmat(2, t)], m.blcol[m.intmat(3, t)],
             m.blcol[m.intmat(4, t)]);
    }
    int tets[12];
    for (int i = 0; i < 3; ++i)
      for (int j = 1; j <= 4; ++j) tets[4 * i + j - 1] = m.intmat(j, list[i]);
    sbl_write_split("split0.meshb", m, 3, tets);
  }

  // the top face (opposite the one wall vertex of t3) and the bottom face (opposite the one upper
  // vertex of t1)
  int jtop = 0, nwall = 0;
  // In a prism split into three, the tetrahedron under the top has exactly one wall vertex, and
  // the face opposite to it is the top face. Any other count means the list is not ordered or the
  // colours are wrong.
  for (int j = 1; j <= 4; ++j)
    if (m.blcol[m.intmat(j, t3)] == 1) ++nwall, jtop = j;
  if (nwall != 1) {
    kprint("  ## ERROR: SPLITTET : CANNOT GET UPPER FACE VNEIGHBOR ", t3);
    sbl_tet_colours(m, t3);
    stop_gen_();
  }
  int jbot = 0, nupper = 0;
  for (int j = 1; j <= 4; ++j)
    if (m.blcol[m.intmat(j, t1)] != 1) ++nupper, jbot = j;
  if (nupper != 1) {
    kprint("  ## ERROR: SPLITTET : CANNOT GET LOWER FACE VNEIGHBOR ", t1);
    sbl_tet_colours(m, t1);
    stop_gen_();
  }
  // Across the top lies either a tetrahedron (positive) or a boundary triangle (negative). The two
  // cases need different records further down.
  const int topcode = m.esuel(jtop, t3), botcode = m.esuel(jbot, t1);
  int topv[3];
  for (int i = 0; i < 3; ++i) topv[i] = m.intmat(kTetFace[jtop - 1][i], t3);
  int jn = 0;
  if (topcode > 0) {
    // Finds the face by which the tetrahedron above looks back at t3, because its link has to be
    // turned to a new tetrahedron.
    for (int j = 1; j <= 4 && jn == 0; ++j)
      if (m.esuel(j, topcode) == t3) jn = j;
    if (jn == 0) {
      kline("  ## ERROR: SPLITTET HERE TODO ");
      stop_gen_();
    }
  }

  // an edge of the top face gets an upper side triangle over it only when one of its ends is cut
  auto cut_edge = [&](int a, int b) { return m.blcol[a] == cut || m.blcol[b] == cut; };
  // the copies of the tetrahedra and of their side triangles
  auto lower = [&](int v) { return m.blcol[v] == cut ? m.blprv[v] : v; };
  // A wall vertex moves up to the next point of its column. Where nothing was inserted that point
  // is the top itself, so the copy may get the same vertex twice and drop out as degenerate.
  auto upper = [&](int v) { return m.blcol[v] == 1 ? m.blnxt[v] : v; };
  int low[3][4], up[3][4];
  int nnew = 0;
  for (int i = 0; i < 3; ++i) {
    for (int j = 1; j <= 4; ++j) {
      const int v = m.intmat(j, list[i]);
      // Both copies are worked out before anything is written, since the tetrahedra are
      // overwritten in place later on.
      low[i][j - 1] = lower(v), up[i][j - 1] = upper(v);
    }
    int ok = 0;
    isvalidtet_(up[i], ok);
    // Three cut columns leave three upper tetrahedra (a prism), two leave two (a pyramid) and one
    // leaves one. creasublay_ sorts its totals by this number.
    nnew += ok;
  }
  SblSideCopy ups[12], lows[12];
  int nups = 0, nlows = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 1; j <= 4; ++j) {
      const int c = m.esuel(j, list[i]);
      // Skips neighbouring tetrahedra and the triangles on top and bottom; what remains are the
      // side triangles of the prism. Three tetrahedra with four faces bound the copies by 12.
      if (c >= 0 || c == topcode || c == botcode) continue;
      const int f = -c;
      SblSideCopy u{{upper(m.bface(1, f)), upper(m.bface(2, f)), upper(m.bface(3, f))}, f};
      SblSideCopy l{{lower(m.bface(1, f)), lower(m.bface(2, f)), lower(m.bface(3, f))}, f};
      int ok = 0;
      isvalidfac_(u.v, ok);
      if (ok) ups[nups++] = u;
      isvalidfac_(l.v, ok);
      if (ok) lows[nlows++] = l;
    }
  // capacities of the whole cut, before the first write
  if (m.nelem + nnew > m.melem) {
    kprint("  ## ERROR: SPLITTET: INCREASE MELEM ", m.melem);
    stop_gen_();
  }
  if (m.nface + nups > m.mface) {
    kprint("  ## ERROR: SPLITTET: INCREASE MFACE ", m.mface);
    stop_gen_();
  }

  // the top face and the edges that wait for the upper side triangles
  {
    // The old top face waits here with its outer neighbour, and the upper tetrahedron that holds
    // this face will pick it up.
    const SblRec r = sbl_face_key(topv[0], topv[1], topv[2], "  ## ERROR  SPLITTET: ERR 1 ");
    sbl_add(table, r, topcode > 0 ? jn : 0, topcode, "  ## ERROR: SPLITTET: CANNOT ADD FACES ");
  }
  if (topcode < 0) {
    const int f = -topcode;
    for (int e = 1; e <= 3; ++e) {
      const int g = m.fsufa(e, f);
      // An edge towards another layer surface keeps its link. Just the edges next to a side
      // triangle wait, as a new side triangle is going to slip in between.
      if (g <= 0 || sbl_layer_surface(m, m.lfasu[g])) continue;
      if (!cut_edge(m.bface(kTriEdge[e - 1][0], f), m.bface(kTriEdge[e - 1][1], f))) continue;
      const SblRec r = sbl_edge_key(m.bface(kTriEdge[e - 1][0], f), m.bface(kTriEdge[e - 1][1], f), "  ## ERROR  SPLITTET: ERR 1 ");
      sbl_add(table, r, e, f, "  ## ERROR: SPLITTET: CANNOT ADD FACES ");
    }
  } else {
    // Starts at the second tetrahedron because the first has one upper vertex and so no edge in
    // the top face.
    for (int i = 1; i < 3; ++i)
      for (int j = 1; j <= 4; ++j) {
        const int c = m.esuel(j, list[i]);
        if (c >= 0) continue;
        const int f = -c;
        for (int e = 1; e <= 3; ++e) {
          const int a = m.bface(kTriEdge[e - 1][0], f), b = m.bface(kTriEdge[e - 1][1], f);
          if (!sbl_has(topv, 3, a) || !sbl_has(topv, 3, b) || !cut_edge(a, b)) continue;
          const int g = m.fsufa(e, f);
          int jg = 0;
          // Looks for the edge by which triangle g above points back to f. The record names g and
          // that edge, so that the new upper triangle takes the place of f as its neighbour.
          for (int q = 1; q <= 3 && g > 0; ++q)
            if (m.fsufa(q, g) == f) jg = q;
          if (jg == 0) {
            kline("  ## ERROR: CREASUBLAY: WRONG DATA BASE ");
            kprint("  LOOKING NEIG. ACCROSS EDGE ", a, b);
            kprint("  FACE ", f, "=", m.bface(1, f), m.bface(2, f), m.bface(3, f));
            kprint("  FSUF ", m.fsufa(1, f), m.fsufa(2, f), m.fsufa(3, f));
            if (g > 0) {
              kprint("  FACE ", g, "=", m.bface(1, g), m.bface(2, g), m.bface(3, g));
              kprint("  FSUF ", m.fsufa(1, g), m.fsufa(2, g), m.fsufa(3, g));
            }
            stop_gen_();
          }
          const SblRec r = sbl_edge_key(a, b, "  ## ERROR  SPLITTET: ERR 2 ");
          sbl_add(table, r, jg, g, "  ## ERROR: SPLITTET: CANNOT ADD FACES ");
        }
      }
  }

  // the lower part in place
  for (int i = 0; i < 3; ++i) {
    // From here on list[i] is the lower part. Keeping the number lets the loop of creasublay_ cut
    // the same elements again at the next height.
    for (int j = 1; j <= 4; ++j) m.intmat(j, list[i]) = low[i][j - 1];
    int e = 0;
    voltetloc_(list[i], list[i], m.intmat, m.coord, m.vol, 0, e);
    // Written as a negated comparison so that a volume that is not a number is counted too.
    if (!(m.vol[list[i]] > 0.0)) ++nneg;
  }
  // the middle face
  for (int j = 1; j <= 4; ++j)
    if (m.esuel(j, t3) == topcode) {
      // The former top face of t3 is now the middle face. It waits with owner t3, whose outdated
      // link is replaced when the matching upper tetrahedron is found.
      const SblRec r = sbl_face_key(m.intmat(kTetFace[j - 1][0], t3), m.intmat(kTetFace[j - 1][1], t3),
                             m.intmat(kTetFace[j - 1][2], t3), "  ## ERROR  SPLITTET: ERR 1 ");
      sbl_add(table, r, j, t3, "  ## ERROR: SPLITTET: CANNOT ADD FACES ");
      break;
    }
  // the upper part
  const int nelem1 = m.nelem;
  // The upper part gets a prism number of its own, which also serves its pyramids and single
  // tetrahedra.
  ++m.nprism;
  const int stamp = m.counter != nullptr ? m.counter->value : 0;
  for (int i = 0; i < 3; ++i) {
    int ok = 0;
    isvalidtet_(up[i], ok);
    if (!ok) continue;
    const int t = ++m.nelem;
    // A neighbour of 0 means not linked yet. The linking loop below relies on it, and creasublay_
    // stops if one is left after the whole height.
    for (int j = 1; j <= 4; ++j) m.intmat(j, t) = up[i][j - 1], m.esuel(j, t) = 0;
    m.lprism[t] = m.nprism;
    int e = 0;
    voltetloc_(t, t, m.intmat, m.coord, m.vol, 0, e);
    if (!(m.vol[t] > 0.0)) ++nneg;
    if (m.tdbl.data() != nullptr) m.tdbl[t] = 0.0;
    m.emark[t] = stamp;
    ++nup;
  }
  // the side triangles: lower copies in place, interface edges, upper copies as new triangles
  int midv[3], cutv[3], ncutv = 0;
  for (int i = 0; i < 3; ++i) {
    midv[i] = lower(topv[i]);
    // cutv keeps the corners of the middle face that were really replaced. An edge between two
    // unchanged corners is an old top edge, not a new interface edge.
    if (midv[i] != topv[i]) cutv[ncutv++] = midv[i];
  }
  for (int i = 0; i < nlows; ++i) {
    const int f = lows[i].from;
    for (int q = 0; q < 3; ++q) m.bface(q + 1, f) = lows[i].v[q];
    double nor[3];
    grnofa2_(m.coord.col(lows[i].v[0]), m.coord.col(lows[i].v[1]), m.coord.col(lows[i].v[2]), nor, m.area[f]);
    m.fdbl[f] = 0.0;
    for (int e = 1; e <= 3; ++e) {
      const int a = m.bface(kTriEdge[e - 1][0], f), b = m.bface(kTriEdge[e - 1][1], f);
      // An interface edge lies in the middle face and has at least one new end. The lower triangle
      // waits there for the upper copy that shares the edge.
      if (!sbl_has(midv, 3, a) || !sbl_has(midv, 3, b) || !(sbl_has(cutv, ncutv, a) || sbl_has(cutv, ncutv, b)))
        continue;
      const SblRec r = sbl_edge_key(a, b, "  ## ERROR  SPLITTET: ERR 3 ");
      sbl_add(table, r, e, f, "  ## ERROR: SPLITTET: CANNOT ADD FACES ");
      ++nintf;
    }
  }
  const int nface1 = m.nface;
  for (int i = 0; i < nups; ++i) {
    // The new triangle inherits the surface reference of the one it was copied from. Its
    // tetrahedron and its three neighbours stay 0 until the linking below.
    const int g = ups[i].from, f = ++m.nface;
    for (int q = 0; q < 3; ++q) m.bface(q + 1, f) = ups[i].v[q];
    m.bface(4, f) = 0;
    for (int q = 1; q <= 4; ++q) m.fsufa(q, f) = 0;
    m.lfasu[f] = m.lfasu[g];
    double nor[3];
    grnofa2_(m.coord.col(ups[i].v[0]), m.coord.col(ups[i].v[1]), m.coord.col(ups[i].v[2]), nor, m.area[f]);
    m.fdbl[f] = 0.0;
    m.fint[f] = 0;
    // The negative owner tells the linking loop that a triangle waits at this face and not a
    // tetrahedron.
    const SblRec r = sbl_face_key(ups[i].v[0], ups[i].v[1], ups[i].v[2], "  ## ERROR  SPLITTET: ERR 4 ");
    sbl_add(table, r, 0, -f, "  ## ERROR: SPLITTET: CANNOT ADD FACES ");
    ++nnewf;
  }

  // links of the new tetrahedra, then of the new triangles
  for (int t = nelem1 + 1; t <= m.nelem; ++t)
    for (int j = 1; j <= 4; ++j) {
      // Already set from the other side, because a match writes both links at once.
      if (m.esuel(j, t) != 0) continue;
      const SblRec r = sbl_face_key(m.intmat(kTetFace[j - 1][0], t), m.intmat(kTetFace[j - 1][1], t),
                             m.intmat(kTetFace[j - 1][2], t), "  ## ERROR  SPLITTET: ERR 5 ");
      SblRec got;
      if (!sbl_find_rem(table, r, got)) {
        // Nobody waits at this face yet, so the tetrahedron leaves its own record. A later one of
        // this prism, or of a neighbouring prism cut later, will find it.
        sbl_add(table, r, j, t, "  ## ERROR: SPLITET: CANNOT ADD FACES ");
        continue;
      }
      const int own = got.v[4];
      if (own > 0) {
        m.esuel(j, t) = own;
        // got.v[3] is the local face in the owner. For the middle face this replaces the link of
        // t3 to the old top neighbour.
        m.esuel(got.v[3], own) = t;
      } else if (own < 0) {
        m.esuel(j, t) = own;
        // The triangle learns its tetrahedron. This also covers an old top triangle, which now
        // sits on a new tetrahedron.
        m.bface(4, -own) = t;
      } else {
        kline("  ## ERROR: SPLITTET: WRONG NEIGH. ");
        kline("  CHECK HASH TAB ");
        stop_gen_();
      }
    }
  for (int f = nface1 + 1; f <= m.nface; ++f)
    for (int e = 1; e <= 3; ++e) {
      if (m.fsufa(e, f) != 0) continue;
      const SblRec r = sbl_edge_key(m.bface(kTriEdge[e - 1][0], f), m.bface(kTriEdge[e - 1][1], f), "  ## ERROR  SPLITTET: ERR 6 ");
      SblRec got;
      if (!sbl_find_rem(table, r, got)) {
        sbl_add(table, r, e, f, "  ## ERROR: SPLITTET: : CANNOT ADD FACES (2) ");
        // As with the faces, an unmatched edge waits for the triangle of a neighbouring prism.
        continue;
      }
      const int g = got.v[4], jg = got.v[3];
      if (g < 0) {
        kline("  ## ERROR: SPLITTET: : WRONG ENTRY IN HASH TAB (2) ");
        kprint("  NEIGH. ", g);
        stop_gen_();
      }
      if (g == 0 || jg == 0) {
        kline("  ## ERROR: SPLITTET: : WRONG NEIGH.(2) ");
        kline("  CHECK HASH TAB ");
        stop_gen_();
      }
      // Both directions are written together, and for an old triangle this overwrites its former
      // neighbour with the new one.
      m.fsufa(e, f) = g;
      m.fsufa(jg, g) = f;
    }
  if (idbg == 1) {
    int tets[24], n = 0;
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 4; ++j) tets[4 * n + j] = low[i][j];
      ++n;
      kprint(" tet  ", list[i], " col  ", m.blcol[low[i][0]], m.blcol[low[i][1]], m.blcol[low[i][2]],
             m.blcol[low[i][3]]);
    }
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 4; ++j) tets[4 * n + j] = up[i][j];
      ++n;
      kprint(" tet  ", i + 1, " col  ", m.blcol[up[i][0]], m.blcol[up[i][1]], m.blcol[up[i][2]], m.blcol[up[i][3]]);
    }
    sbl_write_split("split1.meshb", m, 3, tets);
    sbl_write_split("split2.meshb", m, 3, tets + 12);
    sbl_write_split("split.meshb", m, 6, tets);
  }
  // Bad volumes are reported and the run goes on.
  if (nneg != 0) kprint("  ## WARNING: SPLITTET CREATING ", nneg, " NEGATIF ELE. ");
}

// hlay holds nlayer heights, read from index 1. nelem0 is the last element before the layer, so
// the prisms are the elements from nelem0 + 1 on, and blnxt of each wall point must be the top of
// its column on entry.
void creasublay_(SubLayerMesh& m, int npoin0, int nelem0, int nlayer, const double* hlay) {
  if (nlayer > kSblMaxLayers) {
    kprint("  ## ERROR: CREASUBLAY: INCREASE MLAY ", kSblMaxLayers);
    stop_gen_();
  }
  kprint("   Sub-layer creation nlayer ", nlayer);
  const Vec1<const double> h(hlay);
  // the layer data, before anything is written
  for (int b = 1; b <= m.nbp; ++b) {
    // Row 1 of bldat is the wall point and row 4 the column of its normal in norvec and norlen.
    // Both are used as indices from here on without further tests.
    const int ip = m.bldat(1, b), e = m.bldat(4, b);
    if (ip < 1 || ip > m.npoin || e < 1 || e > m.nnor || m.blnxt[ip] < 1 || m.blnxt[ip] > m.npoin) {
      kprint("  ## ERROR: CREASUBLAY: INVALID LAYER POINT ", b, " POINT ", ip, " NORMAL ", e);
      stop_gen_();
    }
  }
  for (int k = 2; k <= nlayer; ++k)
    if (!(h[k] > h[k - 1])) {
      kprint("  ## ERROR: CREASUBLAY: HEIGHTS MUST INCREASE ", k - 1, h[k - 1], k, h[k]);
      stop_gen_();
    }
  // the sub-layers under each normal
  int count[kSblMaxLayers + 2] = {};
  int minlay = nlayer, ndeact = 0, nnewp = 0, nnewt = 0, nnewb = 0;
  std::vector<int> topcol(std::size_t(m.nbp) + 1, 0);
  for (int b = 1; b <= m.nbp; ++b) {
    const int e = m.bldat(4, b);
    int nl = 0, flag = 0;
    getblsiz_(nlayer, h, m.norlen[e], nl, flag);
    int c = nl;
    if (flag == 0) {
      // The wall has colour 1 and the top colour nl, so the points go in at heights 2..nl - 1: nl
      // 5 gives three.
      nnewp += nl - 2;
      nnewt += 3 * nl - 3;
    } else {
      ++ndeact;
      // With the flag set the top is coloured one above nl, so height nl is cut as well: nl 4
      // gives colour 5 and three new points.
      c = nl + 1;
      nnewp += nl - 1;
      nnewt += 3 * nl;
      minlay = 1;
    }
    topcol[std::size_t(b)] = c;
    ++count[c];
    // Columns whose normal has a nonzero nordat get one boundary entry for each inserted point,
    // hence the same c - 2.
    if (m.nordat(1, e) != 0) nnewb += std::max(0, c - 2);
    minlay = std::min(minlay, nl);
  }
  for (int k = 1; k <= nlayer; ++k)
    if (count[k] > 0) kprint(k, " th Layer ", count[k], " Points      Size ", h[k]);
  kprint("  Minimal layer                 ", minlay);
  kprint("  Number of desactivated points ", ndeact);
  kprint(nnewp, "  Remaining points for insertion    ");
  kprint(nnewt, "  Remaining elements for insertion  ");
  // what the whole stack needs: the points counted above; per prism, at each height below its
  // highest top, three tetrahedra and one triangle per side triangle
  std::vector<int> bof(std::size_t(m.npoin) + 1, 0);
  // Reverse map from a wall point to its layer entry; 0 means the point has none.
  for (int b = 1; b <= m.nbp; ++b) bof[std::size_t(m.bldat(1, b))] = b;
  const int nelemi = m.nelem;
  long long newt = 0, newf = 0;
  int ncut = 0;
  {
    const int stamp = m.counter->fresh();
    for (int l = nelem0 + 1; l <= nelemi; ++l) {
      // A prism is counted once, at the first of its tetrahedra that is met; the other two are
      // stamped below.
      if (m.emark[l] == stamp) continue;
      int nt = 0, list[3];
      subtet_(m.intmat.ld(), 0, l, m.intmat.data(), m.esuel.data(), m.lprism.data(), nt, list);
      if (nt != 3) {
        kprint("  ## ERROR: SPLITTET: NTET = ", nt);
        kprint("  TET ", l, " PRISM ", m.lprism[l]);
        stop_gen_();
      }
      int cmax = 0, nside = 0;
      for (int i = 0; i < 3; ++i) {
        m.emark[list[i]] = stamp;
        for (int j = 1; j <= 4; ++j) {
          const int v = m.intmat(j, list[i]);
          if (m.blcol[v] == 1 && bof[std::size_t(v)] > 0) cmax = std::max(cmax, topcol[std::size_t(bof[std::size_t(v)])]);
          if (m.esuel(j, list[i]) >= 0) continue;
          int nw = 0;
          // Counts the wall vertices of a boundary face. One or two make it a side triangle, while
          // three is the bottom and none the top.
          for (int q = 0; q < 3; ++q) nw += m.blcol[m.intmat(kTetFace[j - 1][q], list[i])] == 1;
          nside += nw == 1 || nw == 2;
        }
      }
      // A prism is cut at heights 2..cmax - 1 at most. With a highest top of 5 and two-triangle
      // sides on one face that means 3 heights, 9 tetrahedra and 6 triangles. This is an upper
      // bound, since degenerate copies are dropped later.
      const int nh = std::max(0, std::min(cmax, nlayer) - 2);
      newt += 3LL * nh, newf += (long long)nside * nh;
      ++ncut;
    }
  }
  // The sums are formed as long long and compared before a point is inserted, so a mesh that is
  // too large stops the run with the size it would need.
  auto capacity = [](const char* line, long long cap, long long need) {
    if (need <= cap) return;
    kprint(line, cap);
    kprint("  NEEDED ", need);
    stop_gen_();
  };
  capacity("  ## ERROR: CREASUBLAY: INCREASE MPOIN ", m.mpoin, m.npoin + (long long)nnewp);
  capacity("  ## ERROR: CREASUBLAY: INCREASE MELEM ", m.melem, m.nelem + newt);
  capacity("  ## ERROR: CREASUBLAY: INCREASE MFACE ", m.mface, m.nface + newf);
  capacity("  ## ERROR: CREASUBLAY: INCREASE MBOUN ", m.mboun, m.nboun + (long long)nnewb);
  // the face table: 20 records for each prism of the count, which must cover the prisms to cut
  if (nlayer >= 3 && m.nprism < ncut) {
    kline("  ## ERROR: SPLITTET: CANNOT ADD FACES ");
    kline("  INCREASE HASH-TAB SIZE ");
    kprint("  PRISMS ", ncut, " NPRISM ", m.nprism);
    stop_gen_();
  }
  // The tops get their height number after all the checks. Until the first insertion blnxt of a
  // wall point is still its top, so this cannot be moved below the loop over the heights.
  for (int b = 1; b <= m.nbp; ++b) m.blcol[m.blnxt[m.bldat(1, b)]] = topcol[std::size_t(b)];
  HashTable* table = nullptr;
  if (nlayer >= 3) {
    // Sized by the prism count before the cuts, as splittet_ raises m.nprism later. With fewer
    // than three heights there is nothing between wall and top, and no table is made.
    table = vardoa_NewHashTable(std::max(1, m.nprism), 20 * m.nprism + 1);
    if (table == nullptr) {
      kline("  ## ERROR: SPLITTET: CANNOT INITIALIZE HASH TAB ");
      stop_gen_();
    }
  }
  struct TableGuard {
    HashTable* t;
    ~TableGuard() {
      if (t != nullptr) vardoa_FreeHashTable(t);
    }
  } guard{table};

  long long nprisms = 0, npyra = 0, ntets = 0;
  // Goes from the top down because each cut leaves the wall-side part under the old element
  // numbers. The next lower height then finds a prism between the wall and the points just
  // inserted.
  for (int ilay = nlayer - 1; ilay >= 2; --ilay) {
    int nvert = 0;
    for (int b = 1; b <= m.nbp; ++b) {
      const int ip = m.bldat(1, b), e = m.bldat(4, b), t = m.blnxt[ip];
      // t is the lowest point above the wall so far. A column whose top is not above ilay gets no
      // point, which is how short columns next to tall ones give pyramids and tetrahedra.
      if (!(m.blcol[ip] < ilay && ilay < m.blcol[t])) continue;
      const int n = m.npoin + 1;
      if (n > m.mpoin) {
        kprint("  ## ERROR: CREASUBLAY: INCREASE MPOIN ", m.mpoin);
        stop_gen_();
      }
      double d2n = 0.0, d2t = 0.0;
      for (int d = 1; d <= 3; ++d) {
        m.coord(d, n) = m.coord(d, ip) + h[ilay] * m.norvec(d, e);
        d2n += (m.coord(d, n) - m.coord(d, ip)) * (m.coord(d, n) - m.coord(d, ip));
        d2t += (m.coord(d, t) - m.coord(d, ip)) * (m.coord(d, t) - m.coord(d, ip));
      }
      // The new point has to lie strictly nearer to the wall than the one above it. Tested before
      // the point is counted or linked; a norlen that disagrees with the real column height would
      // show up here.
      if (!(d2n < d2t)) {
        kline("  ## ERROR: CREASUBLAY: WRONG SIZES ALONG NORMALS ");
        kprint("  d(ip(0),ip(2)) = ", d2t);
        kprint("  d(ip(0),ip(1)) = ", d2n);
        kprint("  ip(0) = ", ip, " ip(1) ", n, " ip(2) ", t);
        stop_gen_();
      }
      m.npoin = n;
      // Inserts n between wall and t in both directions. splittet_ reads exactly these links:
      // blprv of a cut vertex and blnxt of a wall vertex.
      m.blnxt[ip] = n, m.blnxt[n] = t, m.blprv[t] = n, m.blprv[n] = ip;
      m.lpoin[n] = n, m.blcol[n] = ilay;
      if (m.pint1.data() != nullptr) m.pint1[n] = 0;
      if (m.pint2.data() != nullptr) m.pint2[n] = 0;
      m.lpoib[n] = 0;
      if (m.nordat(1, e) != 0) {
        if (++m.nboun > m.mboun) {
          kprint("  ## ERROR: CREASUBLAY: INCREASE MBOUN ", m.mboun);
          stop_gen_();
        }
        const int nb = m.nboun;
        m.lpoib[n] = nb;
        const int tb = m.lpoib[t];
        // The entry names the point, its normal and its kind, 1 if nordat is 1 and otherwise 2.
        // The fifth value is taken over from the boundary entry of the point above, or is 0 if
        // that has none.
        const int cols[6] = {n, 0, e, m.nordat(1, e) == 1 ? 1 : 2, tb > 0 ? m.bconi(5, tb) : 0, 0};
        for (int q = 1; q <= m.bconi.ld(); ++q) m.bconi(q, nb) = q <= 6 ? cols[q - 1] : 0;
        for (int q = 1; q <= m.bconr.ld(); ++q) m.bconr(q, nb) = 0.0;
      }
      ++nvert;
    }
    // Without a new point no prism changes, and the loop over the elements can be spared.
    if (nvert == 0) continue;
    m.counter->fresh();
    const int stamp = m.counter->value;
    const int nelemb = m.nelem, nfaceb = m.nface;
    int nfnew = 0, nintf = 0;
    // Runs over the elements that existed before the first cut. They are the wall-side parts at
    // every height, so the upper parts appended meanwhile are not cut again.
    for (int l = nelem0 + 1; l <= nelemi; ++l) {
      if (m.emark[l] == stamp) continue;
      int nt = 0, list[3];
      subtet_(m.intmat.ld(), 0, l, m.intmat.data(), m.esuel.data(), m.lprism.data(), nt, list);
      for (int i = 0; i < nt; ++i) m.emark[list[i]] = stamp;
      // Orders the three from the wall to the top by colour, as splittet_ expects of its first and
      // last entry.
      ordtetgen_(m.intmat.ld(), 0, 0, m.blcol.data(), m.intmat.data(), nt, list);
      int nup = 0, nf = 0, nneg = 0, ierr = 0;
      splittet_(m, table, nt, list, ilay, 0, nup, nf, nintf, nneg, ierr);
      nfnew += nf;
      nprisms += nup == 3, npyra += nup == 2, ntets += nup == 1;
    }
    kprintf("   %3d th Layer %12d vertices %12d tetrahedra %10d faces  \n", ilay, nvert, m.nelem - nelemb, nfnew);
    // Each open face and edge of this height should have met its partner by now. Leftovers are
    // printed here, and the tests that follow stop on missing links.
    if (table->count > 0) {
      kprint("  ## ERROR: CREASUBLAY: REMAINING FACES IN HASH TAB ", table->count);
      sbl_print_table(table);
    }
    // Can be tested only after all prisms of the height, since a side face gets its neighbour when
    // the adjoining prism is cut.
    for (int t = nelemb + 1; t <= m.nelem; ++t)
      for (int j = 1; j <= 4; ++j)
        if (m.esuel(j, t) == 0) {
          kprint("  ## ERROR: CREASUBLAY: A NULL NEIG. FOR TET ", t, "=", m.intmat(1, t), m.intmat(2, t),
                 m.intmat(3, t), m.intmat(4, t));
          kprint("  ESUEL ", m.esuel(1, t), m.esuel(2, t), m.esuel(3, t), m.esuel(4, t));
          stop_gen_();
        }
    for (int f = nfaceb + 1; f <= m.nface; ++f)
      if (m.fsufa(1, f) < 1 || m.fsufa(2, f) < 1 || m.fsufa(3, f) < 1) {
        kprint("  ## ERROR: CREASUBLAY: A NULL NEIG. FOR FACE ", f, "=", m.bface(1, f), m.bface(2, f), m.bface(3, f),
               m.bface(4, f));
        kprint("  FSUFA ", m.fsufa(1, f), m.fsufa(2, f), m.fsufa(3, f));
        stop_gen_();
      }
    for (int t = nelemb + 1; t <= m.nelem; ++t) {
      int ierr = 0;
      chkvoi2_("CREASUBLAY", m.npoin, m.nelem, m.nface, m.coord, m.intmat, m.esuel, m.bface, m.fsufa, m.lfasu, t, ierr);
      if (ierr != 0) {
        kline("  ## ERROR: CREASUBLAY: INVALID DATA BASE ");
        stop_gen_();
      }
    }
  }
  kprint("  ", "  Boundary layer mesh ", "  Vertices   ", m.npoin - npoin0, "  Prisms     ", nprisms, "  Pyramids   ",
         npyra, "  Tetrahedra ", ntets, "  cpu time for layers creation ");
  myflush_(6);
}

// ---- self-intersection checks ----------------------------------------------------------------------

namespace {

// Starting value for minima and boxes. A printed minimal size of 1e30 with point 0 means that no
// point was looked at.
constexpr double kSblNoHeight = 1.0e30;

double sbl_dist2(Cols<const double> x, int a, int b) {
  double s = 0.0;
  for (int d = 1; d <= 3; ++d) s += (x(d, a) - x(d, b)) * (x(d, a) - x(d, b));
  return s;
}

bool sbl_flagged(const LayerCheck& m, int ref) { return ref >= 1 && ref <= m.nref && m.srfflag[ref] == 1; }

// A wall triangle of the layer: on a layer surface, each of its points the wall point of its layer
// point (the top triangles of a grown layer may carry the wall's reference).
bool sbl_wall_tri(const LayerCheck& m, int f) {
  if (m.bface(1, f) <= 0 || !sbl_flagged(m, m.lfasu[f])) return false;
  for (int k = 1; k <= 3; ++k) {
    // lpobl may carry a sign, so its size is used. Comparing bldat with the vertex then confirms
    // that it is the wall point itself and not some other point that refers to the same entry.
    const int v = m.bface(k, f), b = std::abs(m.lpobl[v]);
    if (b < 1 || b > m.nbp || m.bldat(1, b) != v) return false;
  }
  return true;
}

// The crossing parameter of segment (q1, q2) with triangle (a, b, c); false without one.
bool sbl_cross(Cols<const double> x, int a, int b, int c, const double* q1, const double* q2, double& t) {
  int ic = 0;
  t = 0.0;
  csd_volcros_(x.col(a), x.col(b), x.col(c), q1, q2, 0, ic, t);
  return ic == 1;
}

void sbl_candidates(int ldbox, const int* tris, int ldtri, int ldoct, int w, int& fstamp, Vec1<int> fmark,
                    const double* boxes, const double* lo, const double* hi, int mclof, int& ncand, int ncell,
                    int* cand, const int* locfa, const int* cells, int& ierr) {
  ncand = 0;
  ierr = 0;
  // Raising the stamp makes all earlier marks outdated, so a triangle stored in several cells is
  // looked at once for each call.
  const int mk = ++fstamp;
  const Cols<const int> loc(locfa, ldoct), tri(tris, ldtri);
  const Cols<const double> box(boxes, ldbox);
  for (int ic = 1; ic <= ncell; ++ic) {
    for (int c = cells[ic - 1]; c > 0;) {
      // Tested before each cell with 64 places in reserve, so cand can take the entries of one
      // more cell without a test for each. On overflow ierr is 1 and the list is incomplete.
      if (ncand > mclof - 64) {
        kline(" please increase mclof is sub transfaoc,");
        kprintf(" needed at least:%8d for icloo,ncloo= %8d%8d\n", ncand, ic, ncell);
        ierr = 1;
        return;
      }
      const int state = loc(ldoct, c);
      // The last entry of a cell is its state. A positive one is the number of triangles in it;
      // below -1 the cell is full with ldoct - 3 triangles and goes on in cell -state; 0 and -1
      // hold none.
      const int n = state > 0 ? state : (state < -1 ? ldoct - 3 : 0);
      for (int k = 1; k <= n; ++k) {
        const int f = loc(k, c);
        if (f < 1 || fmark[f] >= mk) continue;
        // Marked before the box test, so a triangle that was rejected is not tested again from
        // another cell.
        fmark[f] = mk;
        // A box holds the lowest and highest value of x, then y, then z. Boxes that merely touch
        // stay candidates.
        if (box(1, f) > hi[0] || lo[0] > box(2, f) || box(3, f) > hi[1] || lo[1] > box(4, f) || box(5, f) > hi[2] ||
            lo[2] > box(6, f))
          continue;
        // The test of w comes first, which also protects the call that passes w 0 and no triangle
        // array.
        if (w > 0 && (tri(1, f) == w || tri(2, f) == w || tri(3, f) == w)) continue;
        cand[ncand++] = f;
      }
      c = state < -1 ? -state : 0;
    }
  }
}

}  // namespace

// Sets point v at height h over w, but after the first call under stamp s only if that brings it
// lower: heights 0.5, 0.8 and 0.3 leave it at 0.3. The comparison takes the distance from v to w
// as the old height, so the normal must have length 1.
void updatept_(Cols<double> coord, Cols<const double> norvec, int s, Vec1<int> pmark, int w, int v, int n, double h) {
  if (pmark[w] == s && !(h * h < sbl_dist2(coord, v, w))) return;
  pmark[w] = s;
  for (int d = 1; d <= 3; ++d) coord(d, v) = coord(d, w) + h * norvec(d, n);
}

void chkesup2_(const char* caller, int npoin, Vec1<const int> esup1, Vec1<const int> esup2, Cols<const int> tris) {
  for (int p = 1; p <= npoin; ++p)
    for (int j = esup2[p]; j < esup2[p + 1]; ++j) {
      const int f = esup1[j];
      if (tris(1, f) == p || tris(2, f) == p || tris(3, f) == p) continue;
      kline("  ## ERROR: CHKESUP2:  ESUP1,ESUP1 NOT COORECT ");
      kprint("  FACE ", f, "=", tris(1, f), tris(2, f), tris(3, f));
      kprint("  DOES NOT CONTAIN POINT ", p);
      kprint("  ERROR CATCHED IN ", caller);
      stop_gen_();
    }
}

// The box covers the triangle and the points above its corners, that is the whole prism. Every
// corner needs a valid blnxt.
void bfabb_(Cols<const double> coord, Vec1<const int> blnxt, const int* tri, double* box) {
  for (int d = 0; d < 3; ++d) box[2 * d] = kSblNoHeight, box[2 * d + 1] = -kSblNoHeight;
  for (int k = 0; k < 3; ++k)
    for (int p : {tri[k], blnxt[tri[k]]})
      for (int d = 0; d < 3; ++d) {
        box[2 * d] = std::min(box[2 * d], coord(d + 1, p));
        box[2 * d + 1] = std::max(box[2 * d + 1], coord(d + 1, p));
      }
}

void mytransfaoc_(int ldbox, int ldoct, int& fstamp, Vec1<int> fmark, const double* boxes, const double* lo,
                  const double* hi, int mclof, int& ncand, int ncell, int* cand, const int* locfa, const int* cells,
                  int& ierr) {
  sbl_candidates(ldbox, nullptr, 1, ldoct, 0, fstamp, fmark, boxes, lo, hi, mclof, ncand, ncell, cand, locfa, cells,
                 ierr);
}

void mytransfaoc_po_(int ldbox, Cols<const int> tris, int ldoct, int w, int& fstamp, Vec1<int> fmark,
                     const double* boxes, const double* lo, const double* hi, int mclof, int& ncand, int ncell,
                     int* cand, const int* locfa, const int* cells, int& ierr) {
  sbl_candidates(ldbox, tris.data(), tris.ld(), ldoct, w, fstamp, fmark, boxes, lo, hi, mclof, ncand, ncell, cand,
                 locfa, cells, ierr);
}

// Tests each column against the side walls of the prisms around its own wall point. Reduced tops
// are collected in scratch points and moved at the end, so every test sees the layer as it was on
// entry and the result does not depend on the order of the points.
void blfachk_(LayerCheck& m, int& ninter) {
  kline("");
  kline("  calling blfachk  ");
  // The reduced top of the column with normal n is kept at point npoin + n, hence room for nnor
  // more points.
  if (m.npoin + m.nnor > m.mpoin) {
    kprint("  ## ERROR: BLFACHK: BLFACHK: INCREASE MPOIN ", m.mpoin);
    kprint(" NEEDED ", m.npoin + m.nnor);
    stop_gen_();
  }
  const int s = *m.stamp + 1;
  const Cols<const double> x = m.coord;
  ninter = 0;
  for (int i = 1; i <= m.nbp; ++i) {
    const int w = m.bldat(1, i), n = m.bldat(4, i), top = m.blnxt[w];
    if (i % 50000 == 0) kprint("  now at point nr.: ", i, " ninter ", ninter);
    for (int j = m.esup2[w]; j < m.esup2[w + 1]; ++j) {
      const int f = m.esup1[j];
      const int v[3] = {m.bface(1, f), m.bface(2, f), m.bface(3, f)};
      if (v[0] != w && v[1] != w && v[2] != w) {
        kline("  ## ERROR: ESUP1,ESUP1 NOT COORECT ");
        kprint("  FACE ", f, "=", v[0], v[1], v[2]);
        kprint("  DOES NOT CONTAIN POINT ", w);
        stop_gen_();
      }
      if (!sbl_wall_tri(m, f)) continue;
      for (int e = 0; e < 3; ++e) {
        const int a = v[kTriEdge[e][0] - 1], b = v[kTriEdge[e][1] - 1];
        // Leaves the one edge opposite to w; the sides over the other two edges contain the column
        // itself.
        if (a == w || b == w) continue;
        const int na = m.blnxt[a], nb = m.blnxt[b];
        // The side over edge a-b is a quadrilateral whose diagonal may run either way, so the two
        // triangles of both splits are tested.
        const int side[4][3] = {{a, b, nb}, {nb, na, a}, {a, b, na}, {na, nb, b}};
        for (const auto& q : side) {
          double t = 0.0;
          if (!sbl_cross(x, q[0], q[1], q[2], x.col(w), x.col(top), t)) continue;
          ++ninter;
          // Stops at 80 percent of the way to the crossing: with t 0.5 and a length of 2 the new
          // height is 0.8. updatept_ keeps the lowest of several crossings.
          updatept_(m.coord, m.norvec, s, m.pmark, w, m.npoin + n, n, 0.8 * t * m.norlen[n]);
        }
      }
    }
  }
  double hmin = kSblNoHeight;
  int pmin = 0;
  for (int i = 1; i <= m.nbp; ++i) {
    const int w = m.bldat(1, i), n = m.bldat(4, i);
    // Just the columns marked in this call have a meaningful scratch point. norlen is brought in
    // line with the moved top.
    if (m.pmark[w] == s) {
      const int t = m.blnxt[w];
      for (int d = 1; d <= 3; ++d) m.coord(d, t) = m.coord(d, m.npoin + n);
      m.norlen[n] = std::sqrt(sbl_dist2(x, w, t));
    }
    if (m.norlen[n] < hmin) hmin = m.norlen[n], pmin = w;
  }
  int nneg = 0;
  for (int k = m.nelem0 + 1; k <= m.nelem; ++k) {
    int ierr = 0;
    voltetloc_(k, k, m.intmat, x, m.vol, 0, ierr);
    if (ierr == 0 && m.vol[k] > 0.0) continue;
    ++nneg;
    // Marks the whole prism of a bad tetrahedron in emark, once for each prism; nneg still counts
    // single tetrahedra.
    if (m.emark[k] == s) continue;
    int nt = 0, list[3];
    subtet_(m.intmat.ld(), 0, k, m.intmat.data(), m.esuel.data(), m.lprism.data(), nt, list);
    for (int q = 0; q < nt; ++q) m.emark[list[q]] = s;
  }
  kprint("  Number of negative tetraehdra ", nneg);
  kprint("  ninter ", ninter);
  kprint("  minimal size    ", hmin, " point ", pmin);
  kline("  bl-chk ");
  myflush_(6);
}

// Tests each column against the layer over other parts of the wall, found with an octree of the
// prism boxes. It works in scaled coordinates, so the points have to be scaled back before every
// stop and before lengths are stored.
void bloctchk_(LayerCheck& m) {
  if (m.npoin + m.nnor > m.mpoin) {
    kprint("  ## ERROR: BLOCTCHK: INCREASE MPOIN ", m.mpoin);
    kprint(" NEEDED ", m.npoin + m.nnor);
    stop_gen_();
  }
  // Taken once before the loop, because the candidate search raises *m.stamp with every call while
  // pmark must keep one value throughout.
  const int s = *m.stamp + 1;
  double shift[3] = {0, 0, 0}, scale = 1.0;
  scacof_(3, m.npoin, m.coord.data(), shift, scale);
  const Cols<const double> x = m.coord;
  Cols<double> box(m.boxfa, 6);
  for (int f = 1; f <= m.nface; ++f) {
    // Only wall triangles enter the octree, each with the box of its whole prism. oflag counts
    // from 0, the triangles from 1.
    m.oflag[f - 1] = sbl_wall_tri(m, f) ? 1 : 0;
    if (m.oflag[f - 1] == 1) bfabb_(x, m.blnxt, m.bface.col(f), box.col(f));
  }
  int nocta = 0, ierr = 0;
  ocfapr_(3, 6, m.ldoct, 6, m.mocta, 0, nocta, m.nface, m.locfa, m.oflag, m.boxfa, m.boxoc, shift, &scale, 0, ierr);
  if (ierr != 0) {
    trabco_(3, m.npoin, m.coord.data(), shift, scale);
    kprint("  ## ERROR: BLOCTCHK: OCFAPR FAILS : OCTREE FAILS NFACE ", m.nface);
    kprint("  RETURNED ERROR ", ierr);
    stop_gen_();
  }
  int ninter = 0, ntop = 0;
  auto lower = [&](int v, double h) {
    const int n = m.bldat(4, std::abs(m.lpobl[v]));
    updatept_(m.coord, m.norvec, s, m.pmark, v, m.npoin + n, n, h);
  };
  for (int i = 1; i <= m.nbp; ++i) {
    const int w = m.bldat(1, i), top = m.blnxt[w];
    if (i % 50000 == 0) kprint(" now at point nr.: ", i, " ninter ", ninter, ntop);
    const double hlen = std::sqrt(sbl_dist2(x, w, top));
    double lo[3], hi[3], half = 0.0;
    // The search box is a cube around the middle of the column with its largest extent as side: a
    // column from (0,0,0) to (0,0,2) gives -1..1 in x and y and 0..2 in z.
    for (int d = 1; d <= 3; ++d) half = std::max(half, 0.5 * std::abs(x(d, top) - x(d, w)));
    for (int d = 1; d <= 3; ++d) {
      const double c = 0.5 * (x(d, top) + x(d, w));
      lo[d - 1] = c - half, hi[d - 1] = c + half;
    }
    int ncloo = 0;
    closoc30_(0, m.ldoct, 6, m.mcloo, ncloo, 0, m.lcloo, m.locfa, m.boxoc, lo, hi, 0, ierr);
    if (ierr != 0) {
      trabco_(3, m.npoin, m.coord.data(), shift, scale);
      kline("  ## ERROR: CLOSEC30 FAILS ");
      stop_gen_();
    }
    int ncand = 0;
    // Prisms standing on w itself are left out, as they share the column.
    mytransfaoc_po_(6, m.bface, m.ldoct, w, *m.stamp, m.fmark, m.boxfa, lo, hi, m.mclof, ncand, ncloo, m.lclof, m.locfa,
                    m.lcloo, ierr);
    if (ierr != 0) {
      trabco_(3, m.npoin, m.coord.data(), shift, scale);
      kprint("  ## WARNING: MYTRANSFAOC_PO FAILS ", 1);
      stop_gen_();
    }
    if (ncand > 0) ++*m.stamp;
    for (int c = 0; c < ncand; ++c) {
      const int f = m.lclof[c];
      const int f1 = m.bface(1, f), f2 = m.bface(2, f), f3 = m.bface(3, f);
      const int t1 = m.blnxt[f1], t2 = m.blnxt[f2], t3 = m.blnxt[f3];
      double t = 0.0;
      if (sbl_cross(x, f1, f2, f3, x.col(w), x.col(top), t)) {
        ++ninter;
        // The column hits another wall, so the distance is split in three, a third for each layer
        // and one for the gap: with t 0.6 and length 3 all four columns go down to 0.6.
        for (int v : {w, f1, f2, f3}) lower(v, t * hlen / 3.0);
      }
      if (sbl_cross(x, t1, t2, t3, x.col(w), x.col(top), t)) {
        ++ntop;
        // Here the column meets the top of the other layer, so the lowest height of that prism is
        // added before dividing: 0.9 to the crossing and 0.6 for the other layer give 0.5 each.
        const double dmin = std::min({sbl_dist2(x, f1, t1), sbl_dist2(x, f2, t2), sbl_dist2(x, f3, t3), 1e28});
        for (int v : {w, f1, f2, f3}) lower(v, (t * hlen + std::sqrt(dmin)) / 3.0);
      }
      const int edges[3][2] = {{f2, f3}, {f3, f1}, {f1, f2}};
      for (const auto& e : edges) {
        const int a = e[0], b = e[1], na = m.blnxt[a], nb = m.blnxt[b];
        // A crossing with a side lowers just the column of w, to 80 percent of the distance; the
        // prism it met keeps its height.
        if (sbl_cross(x, a, b, nb, x.col(w), x.col(top), t)) ++ninter, lower(w, 0.8 * t * hlen);
        if (sbl_cross(x, nb, na, a, x.col(w), x.col(top), t)) ++ninter, lower(w, 0.8 * t * hlen);
      }
    }
  }
  double hmin = kSblNoHeight;
  int pmin = 0;
  for (int i = 1; i <= m.nbp; ++i) {
    const int w = m.bldat(1, i), n = m.bldat(4, i);
    if (m.pmark[w] != s) continue;
    const int t = m.blnxt[w];
    for (int d = 1; d <= 3; ++d) m.coord(d, t) = m.coord(d, m.npoin + n);
  }
  trabco_(3, m.npoin, m.coord.data(), shift, scale);
  for (int i = 1; i <= m.nbp; ++i) {
    const int w = m.bldat(1, i), n = m.bldat(4, i);
    if (m.pmark[w] != s) continue;
    // Measured after scaling back, so norlen is in the units of the mesh. Columns that were not
    // lowered keep their length and do not enter the minimum.
    m.norlen[n] = std::sqrt(sbl_dist2(x, w, m.blnxt[w]));
    if (m.norlen[n] < hmin) hmin = m.norlen[n], pmin = w;
  }
  kprint(" ninter ", ninter, " bl-intersection ", ntop);
  kprint(" minimal size    ", hmin, " point ", pmin);
  kline("");
  kline("  bl-chk ");
  myflush_(6);
}

// ---- the layer inside a background mesh ------------------------------------------------------------

void am_testbldecomp_(int nscan, Cols<const int> intmat, Cols<const int> esuel, Cols<const int> bface,
                      Vec1<const int> lfasu, Vec1<const int> srfflag, int nref, StampCounter& counter, Vec1<int> stamp,
                      Vec1<const int> blcol, Vec1<const int> blprv) {
  // A printing check that leaves the mesh arrays as they are: for the tetrahedra on layer
  // triangles it lists edges that do not follow a column, together with the size of the ring of
  // elements around each.
  constexpr int kShellCap = 1000;
  std::vector<int> shell(kShellCap), ledg(kShellCap);
  for (int i = 1; i <= nscan; ++i) {
    const int r = lfasu[i];
    if (bface(1, i) <= 0 || r < 1 || r > nref || srfflag[r] != 1) continue;
    const int t = bface(4, i);
    if (t < 1) continue;
    for (const auto& e : kTetEdge) {
      const int a = intmat(e[0], t), b = intmat(e[1], t);
      const bool wa = blcol[a] == 1, wb = blcol[b] == 1;
      if (wa && wb) continue;
      const int w = wb && !wa ? b : a, u = w == a ? b : a;
      // An edge from a wall point to the next point of its own column is no diagonal.
      if (blprv[u] == w) continue;
      kprint(" edges ", w, u, " is diagonal ");
      kprint(" Tet   ", intmat(1, t), intmat(2, t), intmat(3, t), intmat(4, t));
      int nshell = 0, ierr = 0, open = 0, sidetet[2] = {}, sidefac[2] = {};
      shell3_(intmat, esuel, stamp, counter, w, u, t, kShellCap, nshell, Vec1<int>(shell.data()),
              Vec1<int>(ledg.data()), ierr, 0, open, sidetet, sidefac);
      kprint(" shell ", ierr, " nshell ", nshell, " iopen ", open);
    }
  }
}

// Joins the layer to the background mesh after both were put into one set of arrays. The order of
// the passes matters: the layer tetrahedron of each wall triangle is saved first, because the
// third pass overwrites it with the background one.
void am_restorvoi_(LayerRestore& m) {
  auto flagged = [&](int r) { return r >= 1 && r <= m.nref && m.srfflag[r] == 1; };
  auto face_line = [&](const char* head, int f) {
    kprint(head, f, "=", m.bface(1, f), m.bface(2, f), m.bface(3, f), " ref ", m.lfasu[f]);
    kprint("  VOIS  ", f, "=", m.fsufa(1, f), m.fsufa(2, f), m.fsufa(3, f));
  };
  for (int i = 1; i <= m.nscan; ++i) {
    if (m.bface(1, i) <= 0 || !flagged(m.lfasu[i])) continue;
    const int t = m.bface(4, i);
    // Keeps the layer side of the triangle in the fourth entry of fsufa, which the edge links do
    // not use.
    m.fsufa(4, i) = t;
    if (t < 1 || t > m.nelem || m.coltet[t] == 0) {
      kprint("  ## ERROR: INVALID POINTER TET FOR FACE ", i);
      kprint("  INVALID COLOR MUST BE > 0 ", t >= 1 && t <= m.nelem ? m.coltet[t] : 0);
      stop_gen_();
    }
  }
  for (int i = 1; i <= m.nscan; ++i) {
    if (m.bface(1, i) <= 0 || flagged(m.lfasu[i])) continue;
    for (int j = 1; j <= 3; ++j) {
      const int g = m.fsufa(j, i);
      // Looks for a triangle off the layer surfaces that already points at a layer triangle g; g
      // is then made to point back.
      if (g < 1 || g > m.nface || !flagged(m.lfasu[g])) continue;
      const int a = m.bface(kTriEdge[j - 1][0], i), b = m.bface(kTriEdge[j - 1][1], i);
      int k = 0;
      for (int q = 1; q <= 3 && k == 0; ++q) {
        const int c = m.bface(kTriEdge[q - 1][0], g), d = m.bface(kTriEdge[q - 1][1], g);
        // The shared edge may run in either direction in the two triangles.
        if ((c == a && d == b) || (c == b && d == a)) k = q;
      }
      if (k == 0) {
        kline("  ## ERROR: AM_RESTORVOI: FACES MUST BE NEIGHBOR ");
        kprint("  FACE ", i, "=", m.bface(1, i), m.bface(2, i), m.bface(3, i));
        kprint("  FACE ", g, "=", m.bface(1, g), m.bface(2, g), m.bface(3, g));
        stop_gen_();
      }
      const int h = m.fsufa(k, g);
      // The link may be replaced if it led to a triangle with a reference from refoff on. A lower
      // reference means a link that belongs to the background mesh, and overwriting it would lose
      // it.
      if (h >= 1 && h <= m.nface && m.lfasu[h] < m.refoff) {
        kline("  ## ERROR: AM_RESTORVOI:ERASING DATA BASE ");
        face_line("  FACE  ", i);
        face_line("  FACE  ", g);
        stop_gen_();
      }
      m.fsufa(k, g) = i;
    }
  }
  for (int t = 1; t <= m.nback; ++t) {
    if (m.intmat(1, t) <= 0) continue;
    for (int k = 1; k <= 4; ++k) {
      if (m.esuel(k, t) >= 0) continue;
      const int f = -m.esuel(k, t), r = m.lfasu[f];
      // A background tetrahedron must not look at a triangle with a reference from refoff on,
      // since those belong to the layer.
      if (r >= m.refoff) {
        kline("  ## ERROR: AM_RESTORVOI: INVALID FACE FOR TET ");
        kprint("  TET ", t, " IN  BACKGOURND MESH VIEWING A BL-FACE ");
        kprint("  TET ", t, "=", m.intmat(1, t), m.intmat(2, t), m.intmat(3, t), m.intmat(4, t));
        kprint("  VOI ", t, "=", m.esuel(1, t), m.esuel(2, t), m.esuel(3, t), m.esuel(4, t));
        face_line("  FACE  ", f);
        stop_gen_();
      }
      // The wall triangle now belongs to the background tetrahedron; its layer tetrahedron remains
      // in fsufa(4, f).
      if (flagged(r)) m.bface(4, f) = t;
    }
  }
  for (int t = 1; t <= m.nelem; ++t) {
    // Coloured elements are those of the layer and are skipped; the links of the others are all
    // checked.
    if (m.coltet[t] != 0) continue;
    int ierr = 0;
    chkvoi2_("AM_RESTORVOI", m.npoin, m.nelem, m.nface, m.coord, m.intmat, m.esuel, m.bface, m.fsufa, m.lfasu, t,
             ierr);
    if (ierr != 0) {
      kline("  ## ERROR: AM_RESTORVOI: INVALID DATA BASE ");
      stop_gen_();
    }
  }
}

void blcmpmsh4_(Hash3Table* efr, int& npoin, int& nboun, int& nelem, int& nface, const CompactArrays& a,
                const LayerCompact& l, StampCounter& counter) {
  // The counts are changed in place by the compaction, while the renumbering, the reset and the
  // printout still need the old ones.
  const int np0 = npoin, nb0 = nboun, nf0 = nface, ne0 = nelem;
  CompactExtras extra;
  // The arrays given as extras travel with their points. That moves the entries, but blprv and
  // blnxt also contain point numbers, which are translated below.
  extra.pint[0] = l.blcol, extra.pint[1] = l.blprv, extra.pint[2] = l.blnxt, extra.pint[3] = l.pint;
  extra.tint1 = l.lprism, extra.fint = l.fint;
  const FastCompactMessages msg{"  ## ERROR: BLCMPMSH4: INVALID POINT POINTER",
                                "  ## ERROR: BLCMPMSH4: END-POINT DELETED ",
                                "  ## ERROR: BLCMPMSH4: GLOCMPHASHEFR FAILS "};
  fastcmprenum_(msg, efr, npoin, nboun, nelem, nface, a, true, &extra);
  // the layer links and the wall points through the vertex map (0: dropped)
  auto renum = [&](int v) { return v >= 1 && v <= np0 ? a.lpoin[v] : 0; };
  // Has to happen while a.lpoin still holds the map from old to new numbers, that is before
  // fastcmpreset_ gets the same arrays.
  for (int b = 1; b <= l.nbp; ++b) l.bldat(1, b) = renum(l.bldat(1, b));
  for (Vec1<int> link : {l.blprv, l.blnxt}) {
    if (link.data() == nullptr) continue;
    // Runs to the new npoin because the entries were already moved; the values in them are still
    // old numbers. A link to a dropped point becomes 0, which ends the column there.
    for (int i = 1; i <= npoin; ++i)
      if (link[i] > 0) link[i] = renum(link[i]);
  }
  fastcmpreset_(np0, ne0, nf0, npoin, nboun, a, counter);
  // the layer's elements (coloured) are not checked
  chkvoi_all_("BLCMPMSH4 OUT", npoin, nelem, nface, a.coord, a.intmat, a.esuel, a.bface, a.fsufa, a.lfasu, false,
              a.coltet);
  kline("\n");
  kline("  Compressing data base");
  kprintf("   npoi0 %12d nbou0 %10d nfac0 %10d nele0  %13d\n", np0, nb0, nf0, ne0);
  kprintf("   npoin %12d nboun %10d nface %10d nelem  %13d\n", npoin, nboun, nface, nelem);
  myflush_(6);
}

// ---- the side diagonals of a cut layer, layer by layer ---------------------------------------------

namespace {

constexpr double kSblDiagRatio = double(1.21f);  // 1.2100000381469727: 1.1 squared

// The squared ratio of the diagonal (a, b) of a side face to the other one (blnxt(a), blprv(b)).
double sbl_ratio(const LayerSmooth& m, int a, int b) {
  // Needs blnxt(a) and blprv(b) to exist. Squared lengths of 2.5 and 2.0 give 1.25, which is above
  // the limit of 1.21 and leads to a swap.
  return sbl_dist2(m.coord, a, b) / sbl_dist2(m.coord, m.blnxt[a], m.blprv[b]);
}

// The side diagonals (lower end, upper end, a tetrahedron holding it) of the prism of t and the
// element across its top; false for an incomplete prism.
bool sbl_prism_diags(const LayerSmooth& m, int t, int* diag, int& above) {
  int base[3], top[3], nt = 0, list[3], below = 0, perr = 0;
  prisbase_(t, m.intmat, m.esuel, m.lprism, m.blnxt, base, top, nt, list, below, above, perr);
  if (perr != 0) return false;
  finswapdiags_(base, list, m.intmat, m.blnxt, diag);
  return true;
}

bool sbl_holds_edge(Cols<const int> intmat, int t, int a, int b) {
  for (const auto& e : kTetEdge) {
    const int u = intmat(e[0], t), v = intmat(e[1], t);
    if ((u == a && v == b) || (u == b && v == a)) return true;
  }
  return false;
}

}  // namespace

// Goes up the layer level by level and swaps side diagonals that are more than 1.1 times as long
// as their counterpart. curv holds the current point of each column and curt the current prism
// over each wall triangle; both climb one level at the end of a pass.
void smoblnorma_(LayerSmooth& m, int& ierr) {
  ierr = 0;
  kline("");
  // the visibility normals fill nbp columns, the stacks nbp more
  if (2LL * m.nbp > m.mlnor) {
    kprint("  ## ERROR: SMOBLNORMA: INCREASE mlnor ", m.mlnor);
    kprint("  NEEDED ", 2LL * m.nbp);
    ierr = 1;
    return;
  }
  for (int i = 1; i <= m.nbp; ++i)
    for (int w = m.bldat(1, i), q = m.blnxt[w]; q != 0; q = m.blnxt[q])
      if (sbl_dist2(m.coord, m.bldat(1, i), q) <= 0.0 && m.blnxt[q] == 0) {
        kline("  ## ERROR ! ");
        stop_gen_();
      }
  int nout = 0;
  optnorm_(1, *m.faces, m.coord, m.bldat.ld(), m.nbp, m.bldat.data(), m.esup_ptr, m.esup_list, m.norvec, nout);
  m.nnor = nout;
  if (m.base.data() != nullptr)
    for (int k = m.nelem0 + 1; k <= m.nelem; ++k)
      for (int j = 1; j <= 4; ++j) m.base[m.intmat(j, k)] = k;
  int nl = 1;
  for (int i = 1; i <= m.nbp; ++i) {
    const int w = m.bldat(1, i);
    m.curv[i] = m.blnxt[w];
    int t = w, n = 1;
    while (m.blnxt[t] != 0) t = m.blnxt[t], ++n;
    const double d = std::sqrt(sbl_dist2(m.coord, w, t));
    // The unit direction from the wall to the end of the column goes into the columns behind the
    // nnor normals, with the column height beside it in norlen.
    for (int c = 1; c <= 3; ++c) m.norvec(c, m.nnor + i) = (m.coord(c, t) - m.coord(c, w)) / d;
    m.norlen[m.nnor + i] = d;
    // n counts the points of the column with the wall point, so nl ends up as the largest number
    // of levels above the wall: five points give four.
    nl = std::max(nl, n - 1);
  }
  kprint("  Number of optimization layer  ", nl - 1);
  for (int f = 1; f <= m.nface; ++f) {
    m.curt[f] = 0;
    const int r = m.lfasu[f];
    if (m.bface(1, f) <= 0 || r < 1 || r > m.nref || m.srfflag[r] != 1 || m.bface(4, f) < 1) continue;
    int nt = 0, list[3];
    subtet_(m.intmat.ld(), 0, m.bface(4, f), m.intmat.data(), m.esuel.data(), m.lprism.data(), nt, list);
    if (nt != 3) continue;
    ordtetgen_(m.intmat.ld(), 0, 0, m.blcol.data(), m.intmat.data(), nt, list);
    // After ordering, the first entry is the tetrahedron on the wall. Triangles without a complete
    // prism keep 0 and are passed over in all later loops.
    m.curt[f] = list[0];
  }
  const int s = m.counter->value + 1;
  for (int p = 1; p <= nl; ++p) {
    int moved = 0;
    for (int i = 1; i <= m.nbp; ++i) {
      const int q = m.curv[i], kind = m.bldat(2, i), nk = m.nordat(1, m.bldat(4, i));
      if (nk == 4 || nk == 5 || kind == 4 || kind == 5 || q == 0 || m.blnxt[q] == 0) continue;
      if (m.pmark[q] == s) {
        ++moved;
      } else if (ierr == 0) {
        m.pmark[q] = s;
        ++moved;
      }
    }
    int nswap = 0;
    for (int f = 1; f <= m.nface; ++f) {
      const int t = m.curt[f];
      int diag[9], above = 0;
      if (t <= 0 || !sbl_prism_diags(m, t, diag, above)) continue;
      for (int k = 0; k < 3; ++k) {
        int a = diag[3 * k], b = diag[3 * k + 1];
        if (!(sbl_ratio(m, a, b) > kSblDiagRatio)) continue;
        int nnew = 0, newtet[4] = {}, serr = 0;
        swap44bl_(m.npoin, m.nface, m.nelem, m.coord, m.bface, m.fsufa, m.lfasu, m.intmat, m.esuel, m.blcol, m.lprism,
                  *m.counter, m.stamp, m.vol, m.tetmark, m.facmark, m.blprv, m.blnxt, a, b, diag[3 * k + 2], nnew,
                  newtet, serr);
        if (serr != 0) {
          // A failed swap is remembered for the caller, but the other diagonals are still tried.
          ierr = serr;
          continue;
        }
        ++nswap;
        const int na = m.blnxt[a], pb = m.blprv[b];
        // After the swap the diagonal runs from the point below b to the point above a, so it
        // again starts at the lower end.
        diag[3 * k] = pb, diag[3 * k + 1] = na;
        for (int q = 0; q < nnew; ++q) {
          const int nt2 = newtet[q];
          for (int j = 0; j < 3; ++j)
            if (sbl_holds_edge(m.intmat, nt2, diag[3 * j], diag[3 * j + 1])) diag[3 * j + 2] = nt2;
          if (m.base.data() != nullptr)
            for (int v = 1; v <= 4; ++v) m.base[m.intmat(v, nt2)] = nt2;
        }
      }
    }
    // Measured in a pass of its own, because a swap in a neighbouring prism also changes the
    // shared side. The root turns the squared ratio into one of lengths.
    double rmax = 0.0;
    for (int f = 1; f <= m.nface; ++f) {
      const int t = m.curt[f];
      int diag[9], above = 0;
      if (t <= 0 || !sbl_prism_diags(m, t, diag, above)) continue;
      for (int k = 0; k < 3; ++k) rmax = std::max(rmax, sbl_ratio(m, diag[3 * k], diag[3 * k + 1]));
    }
    kprint(p, "  Optimization Layer ", moved, "  moved ", nswap, " swapped  max ratio ", std::sqrt(rmax));
    for (int i = 1; i <= m.nbp; ++i)
      if (m.curv[i] > 0) m.curv[i] = m.blnxt[m.curv[i]];
    for (int f = 1; f <= m.nface; ++f) {
      const int t = m.curt[f];
      int diag[9], above = 0;
      if (t <= 0) continue;
      const bool ok = sbl_prism_diags(m, t, diag, above);
      // Climbs to the element across the top as long as it belongs to a prism. A boundary triangle
      // or an element without prism number ends the stack over this wall triangle.
      m.curt[f] = ok && above > 0 && m.lprism[above] != 0 ? above : 0;
    }
  }
  const int nt = m.nelem - m.nelem0;
  gmfwrtmshgeo_(nullptr, "debugsmo.meshb", 3, m.npoin, nt, 0, m.coord,
                Cols<const int>(nt > 0 ? m.intmat.col(m.nelem0 + 1) : m.intmat.data(), m.intmat.ld()), m.bface,
                m.lfasu, 0, Cols<const int>());
  for (int k = m.nelem0 + 1; k <= m.nelem; ++k) {
    int e = 0;
    voltetloc_(k, k, m.intmat, m.coord, m.vol, 0, e);
    // Elements without a positive volume are listed and left in place; ierr is not changed by
    // them.
    if (e != 0 || !(m.vol[k] > 0.0)) kprint("  ## NEG ELEM AFTER SMOOTHING ", k);
  }
}
