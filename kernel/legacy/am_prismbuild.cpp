/*
 * Raises one layer of prisms on the flagged wall triangles, cuts each prism into three tetrahedra
 * and swaps edges where a tetrahedron comes out inverted. buildprismmono_ drives the work on a
 * shared MonoLayer: it checks the capacities, creates the upper points, fixes a diagonal per edge,
 * checks the subdivision, fills the prisms, then links, closes, verifies and repairs the layer.
 * The order matters, since each step reads tables the earlier ones filled. Numbers are 1-based; in
 * esuel 0 marks a face not linked yet and a negative entry names a surface triangle. Errors that
 * leave no way on print their lines and call stop_gen_.
 */
#include "kernel/legacy/am_prismbuild.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "kernel/layers/am_swap44bl.hpp"
#include "kernel/legacy/am_prismcfg.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_subs.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "kernel/cavity/am_loccav.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/am_hash.hpp"
#include "support/kprint.hpp"

namespace {

// Side face k of a prism stands on the base edge (base(kSideEdge[k][0]), base(kSideEdge[k][1])).
constexpr int kSideEdge[3][2] = {{2, 3}, {3, 1}, {1, 2}};
// Largest number of triangles accepted around one point. The callers of ballfr_ stop the run above
// it rather than work on a truncated ball, which would give a wrong point class or leave edges
// without a diagonal.
constexpr int kBallCap = 500;
// Bounds the repair when swaps keep succeeding without the layer settling, for instance by turning
// the same diagonal to and fro.
constexpr int kMaxPasses = 10;

// The face of tetrahedron t whose vertices are those of tri, with a non-zero neighbour entry.
int across(Cols<const int> intmat, Cols<const int> esuel, int t, const int* tri) {
  int val = 0, k = 0;
  findface_(intmat.col(t), esuel.col(t), tri, val, k);
  // 0 covers both a triangle that is not a face of t and a face with no neighbour entry, so a
  // caller can simply try the next tetrahedron. A surface triangle behind the face comes back as a
  // negative number, which is why callers test against 0 and not for a positive value.
  return k > 0 ? val : 0;
}

// References beyond the flag table (the layer's own side references) carry no layer.
bool layer_surface(Vec1<const int> srfflag, int nsrf, int ref) { return ref >= 1 && ref <= nsrf && srfflag[ref] == 1; }

// Tries to remove the edge a-b, seen from tetrahedron tet; callers read ierr == 0 as a swap that
// was done. The numbers in newtet are dropped here, so a caller going on with the same tetrahedra
// has to read their vertices again from intmat.
void swap_edge(LayerSwapMesh& m, int a, int b, int tet, int& ierr) {
  int nnew = 0, newtet[4] = {};
  swap44bl_(m.npoin, m.nface, m.nelem, m.coord, m.bface, m.fsufa, m.lfasu, m.intmat, m.esuel, m.blcol, m.lprism,
            *m.counter, m.stamp, m.vol, m.tetmark, m.facmark, m.blprv, m.blnxt, a, b, tet, nnew, newtet, ierr);
}

// Refreshes the volumes of the layer only, from nelem0 + 1 on; the background volumes are left as
// they stand.
void layer_volumes(LayerSwapMesh& m, int nelem0) {
  int ierr = 0;
  if (m.nelem > nelem0) voltetloc_(nelem0 + 1, m.nelem, m.intmat, m.coord, m.vol, 0, ierr);
}

}  // namespace

// Recovers the prism around itet from any one of its three tetrahedra. With a count other than 3
// it returns early with ierr 1, and only nt and list are then filled. On success base[i] and
// top[i] are the two ends of one vertical edge, and below and above are the neighbour entries
// across the two triangles, which may be negative.
void prisbase_(int itet, Cols<const int> intmat, Cols<const int> esuel, Vec1<const int> lprism,
               Vec1<const int> blnxt, int* base, int* top, int& nt, int* list, int& below, int& above, int& ierr) {
  below = above = 0;
  ierr = 1;
  subtet_(intmat.ld(), 0, itet, intmat.data(), esuel.data(), lprism.data(), nt, list);
  if (nt != 3) return;
  // Gathers the distinct vertices in the order met. Tetrahedra {1,2,3,4}, {2,3,4,5}, {3,4,5,6}
  // give p = 1..6; with blnxt 1->4, 2->5, 3->6 the pairing below yields base 1,2,3 and top 4,5,6.
  int p[6], np = 0;
  for (int i = 0; i < 3 && np < 6; ++i)
    for (int j = 1; j <= 4 && np < 6; ++j) {
      const int v = intmat(j, list[i]);
      if (std::find(p, p + np, v) == p + np) p[np++] = v;
    }
  bool paired[6] = {};
  int nb = 0;
  for (int i = 0; i < np - 1; ++i)
    for (int j = i + 1; j < np && !paired[i]; ++j) {
      if (paired[j] || nb == 3) continue;
      // The order in p says nothing about the level, so the link is tried both ways; the point
      // whose blnxt names the other is the lower one.
      if (blnxt[p[i]] == p[j]) {
        base[nb] = p[i], top[nb++] = p[j];
      } else if (blnxt[p[j]] == p[i]) {
        base[nb] = p[j], top[nb++] = p[i];
      } else {
        continue;
      }
      paired[i] = paired[j] = true;
    }
  // Remembers which tetrahedron holds the base. It has four vertices and so cannot also hold the
  // three of the top, hence the search for the upper face skips it.
  int low = -1;
  for (int i = 0; i < 3 && below == 0; ++i)
    if ((below = across(intmat, esuel, list[i], base)) != 0) low = i;
  if (below == 0) {
    kline("  ## ERROR: TO DO LOWER FACE ");
    stop_gen_();
  }
  for (int i = 0; i < 3 && above == 0; ++i)
    if (i != low) above = across(intmat, esuel, list[i], top);
  if (above == 0) {
    kline("  ## ERROR: TO DO UPPER FACE ");
    stop_gen_();
  }
  ierr = 0;
}

// Fills diag with three triples (lower end, upper end, a tetrahedron holding that edge), one for
// each side face of the prism. The tetrahedron serves as the starting element of a later swap. The
// base must be in the order prisbase_ gives, with blnxt leading to the matching top points.
void finswapdiags_(const int* base, const int* list, Cols<const int> intmat, Vec1<const int> blnxt, int* diag) {
  for (int k = 0; k < 3; ++k) {
    const int a = base[kSideEdge[k][0] - 1], b = base[kSideEdge[k][1] - 1];
    const int ta = blnxt[a], tb = blnxt[b];
    bool found = false;
    // Two tetrahedra are enough, as any two of the three carry all the side diagonals between
    // them. In {1,2,3,4}, {2,3,4,5}, {3,4,5,6} the diagonals are 2-4, 3-4 and 3-5: the first holds
    // 2-4 and 3-4, the second all three, the third 3-4 and 3-5.
    for (int i = 0; i < 2 && !found; ++i) {
      const int t = list[i];
      for (int e = 0; e < 6 && !found; ++e) {
        const int c = intmat(kTetEdgeOther[e][0], t), d = intmat(kTetEdgeOther[e][1], t);
        // A side face has just two possible diagonals, a to the point above b or b to the point
        // above a. With a = 2, b = 3 and tops 5 and 6 these are 2-6 and 3-5. The ends are stored
        // lower point first, whichever way the tetrahedron lists them.
        if ((c == a && d == tb) || (d == a && c == tb)) {
          diag[3 * k] = a, diag[3 * k + 1] = tb, diag[3 * k + 2] = t, found = true;
        } else if ((c == b && d == ta) || (d == b && c == ta)) {
          diag[3 * k] = b, diag[3 * k + 1] = ta, diag[3 * k + 2] = t, found = true;
        }
      }
    }
    if (!found) {
      kline("  ## ERROR: FINSWAPDIAGS: CANNOT FIND DIAGONALS IN PRISM ");
      kprint("  BASE FACE   IS ", base[0], base[1], base[2]);
      kprint("  UPPER FACE  IS ", blnxt[base[0]], blnxt[base[1]], blnxt[base[2]]);
      for (int i = 0; i < 3; ++i)
        kprint("  TET ", list[i], "=", intmat(1, list[i]), intmat(2, list[i]), intmat(3, list[i]), intmat(4, list[i]));
      stop_gen_();
    }
  }
}

// Visits the prism of each layer tetrahedron and, where one of the three is inverted, swaps the
// first side diagonal that allows it. A prism can be met again through its other tetrahedra. ierr
// holds the last failure met, from prisbase_ or from a refused swap, and is not cleared when a
// later diagonal succeeds; the printed list at the end tells what is still inverted.
void swap44lay_(LayerSwapMesh& m, int nelem0, int& ierr) {
  ierr = 0;
  kline("");
  for (int k = nelem0 + 1; k <= m.nelem; ++k) {
    int base[3], top[3], nt = 0, list[3], below = 0, above = 0, perr = 0;
    prisbase_(k, m.intmat, m.esuel, m.lprism, m.blnxt, base, top, nt, list, below, above, perr);
    if (perr != 0) {
      ierr = perr;
      continue;
    }
    bool inverted = false;
    // Written as a negated comparison so that a zero volume and a NaN count as inverted too.
    for (int i = 0; i < nt; ++i) inverted = inverted || !(m.vol[list[i]] > 0.0);
    if (!inverted) continue;
    int diag[9];
    finswapdiags_(base, list, m.intmat, m.blnxt, diag);
    for (int s = 0; s < 3; ++s) {
      int code = 0;
      swap_edge(m, diag[3 * s], diag[3 * s + 1], diag[3 * s + 2], code);
      // One swap per visit: the remaining entries of diag describe the prism as it was before the
      // swap and must not be used after it.
      if (code == 0) break;
      ierr = code;
    }
  }
  // Volumes are computed afresh here, so the report rests on the final coordinates and
  // connectivity and not on values kept from before.
  for (int k = nelem0 + 1; k <= m.nelem; ++k) {
    int verr = 0;
    voltetloc_(k, k, m.intmat, m.coord, m.vol, 0, verr);
    if (verr != 0 || !(m.vol[k] > 0.0)) kprint("  ## NEG ELEM AFTER SMOOTHING ", k);
  }
}

// Repairs the layer by passes over the wall triangles until a pass makes no swap or kMaxPasses is
// reached. Unlike swap44lay_ it needs no base and top: it tries the edges of the inverted
// tetrahedra themselves and counts what is left after each pass.
void opt44swap_(LayerSwapMesh& m, int nelem0) {
  layer_volumes(m, nelem0);
  auto prism_of = [&](int f, int& nt, int* list) {
    nt = 0;
    // a prism is seen from the triangle it stands on, not from its top (points without one above)
    if (!layer_surface(m.srfflag, m.nsrf, m.lfasu[f]) || m.bface(4, f) < 1 || m.blnxt[m.bface(1, f)] == 0) return;
    // Reached through the owner of the triangle, so bface(4, f) must already name a layer
    // tetrahedron; layer_prisms_ sets it so. On the early return nt is 0 and the caller's test for
    // 3 skips the triangle.
    subtet_(m.intmat.ld(), 0, m.bface(4, f), m.intmat.data(), m.esuel.data(), m.lprism.data(), nt, list);
  };
  for (int pass = 1; pass <= kMaxPasses; ++pass) {
    int nswap = 0;
    for (int f = 1; f <= m.nface; ++f) {
      int nt = 0, list[3];
      prism_of(f, nt, list);
      if (nt != 3) continue;
      if (m.vol[list[0]] > 0.0 && m.vol[list[1]] > 0.0 && m.vol[list[2]] > 0.0) continue;
      for (int i = 0; i < 3; ++i) {
        const int t = list[i];
        if (m.vol[t] > 0.0) continue;
        for (int e = 0; e < 6; ++e) {
          // The ends are read anew for each edge, since a swap made a moment ago may have given t
          // other vertices.
          const int a = m.intmat(kTetEdgeOther[e][0], t), b = m.intmat(kTetEdgeOther[e][1], t);
          // Leaves only side diagonals: ends of equal colour lie in one level, and ends linked by
          // blprv or blnxt form a vertical edge. Swapping either kind would destroy the layer
          // structure.
          if (m.blcol[a] == m.blcol[b] || b == m.blprv[a] || b == m.blnxt[a] || a == m.blprv[b] || a == m.blnxt[b])
            continue;
          int code = 0;
          swap_edge(m, a, b, t, code);
          if (code == 0) ++nswap;
        }
      }
    }
    // Counts by position in the prism's list, so the three figures show which tetrahedron of the
    // subdivision stays inverted. The count follows the swaps and reflects the state at the end of
    // the pass.
    int nneg[3] = {};
    for (int f = 1; f <= m.nface; ++f) {
      int nt = 0, list[3];
      prism_of(f, nt, list);
      if (nt != 3) continue;
      for (int i = 0; i < 3; ++i)
        if (!(m.vol[list[i]] > 0.0)) ++nneg[i];
    }
    kprint("  Number of swap44 ", nswap, " nneg ", nneg[0], nneg[1], nneg[2]);
    if (nswap == 0) break;
  }
}

// Links the elements and triangles added after nelem0 and nface0 among themselves. The first side
// to show a face or edge is stored in a hash table, the second finds it and both entries are
// written. Entries that are already non-zero are kept, and a face met once stays 0.
void layvois_(int nface, int nface0, int nelem, int nelem0, Cols<const int> intmat, Cols<int> esuel,
              Cols<const int> bface, Cols<int> fsufa) {
  if (nelem > nelem0) {
    const int nrec = 4 * (nelem - nelem0);
    HashTable* table = vardoa_NewHashTable(std::max(1, nelem - nelem0), nrec);
    if (table == nullptr) {
      kline("  ## ERROR: LAYVOIS: CANNOT ADD FACES ");
      kline("  INCREASE HASH-TAB SIZE ");
      stop_gen_();
    }
    for (int k = nelem0 + 1; k <= nelem; ++k)
      for (int j = 1; j <= 4; ++j) {
        if (esuel(j, k) != 0) continue;
        int key[3];
        // The three vertices are sorted because two tetrahedra list their common face in different
        // orders; without this the second one would not find the first.
        for (int i = 0; i < 3; ++i) key[i] = intmat(kTetFace[j - 1][i], k);
        isort_(1, 3, key);
        const HashItem* it = vardoa_HashTabFindTetVoi(table, key[0], key[1], key[2]);
        if (it == nullptr) {
          vardoa_AddHashTabTetVoi(table, k, key[0], key[1], key[2], j);
          continue;
        }
        if (it->f5 <= 0) {
          vardoa_FreeHashTable(table);
          if (it->f5 == 0) {
            kprint("  ## ERROR: LAYVOIS: WRONG NEIGH. ", 0);
            kline("  CHECK HASH TAB ");
          } else {
            kline("  ## ERROR: LAYVOIS: WRONG ENTRY IN HASH TAB ");
            kprint("  NEIGH. ", it->f5);
          }
          stop_gen_();
        }
        // f5 is the element stored first and f4 its local face. If element 7 stored face 2 and
        // element 9 now shows the same vertices on face 4, then esuel(4,9) = 7 and esuel(2,7) = 9.
        esuel(j, k) = it->f5;
        esuel(it->f4, it->f5) = k;
      }
    vardoa_FreeHashTable(table);
  }
  if (nface > nface0) {
    HashTable* table = vardoa_NewHashTable(std::max(1, nface - nface0), 3 * (nface - nface0));
    if (table == nullptr) {
      kline("  ## ERROR: LAYVOIS: : CANNOT ADD FACES (2) ");
      kline("  INCREASE HASH-TAB SIZE ");
      stop_gen_();
    }
    for (int f = nface0 + 1; f <= nface; ++f)
      for (int k = 1; k <= 3; ++k) {
        if (fsufa(k, f) != 0) continue;
        const int a = bface(kTriEdge[k - 1][0], f), b = bface(kTriEdge[k - 1][1], f);
        const HashItem* it = vardoa_HashTabFindTriVoi(table, a, b);
        if (it == nullptr) {
          vardoa_AddHashTabTriVoi(table, f, a, b, k);
          continue;
        }
        // For triangles f3 is the one stored first and f4 its local edge, so both sides of the
        // edge are set at once.
        fsufa(k, f) = it->f3;
        fsufa(it->f4, it->f3) = f;
      }
    vardoa_FreeHashTable(table);
  }
}

// Classifies ip from the triangles around it: itype 2 inside a surface, 1 on a line, 0 at a
// corner. The evidence is the number of distinct surface references in the ball and the boundary
// codes 1 to 5 in ledge of the edges that meet at ip. germ must be a triangle containing ip, as
// the ball grows from it.
void pointbdrycdt_(int nedge, Cols<const int> bface, Cols<const int> fsufa, Cols<const int> esufa,
                   Vec1<const int> lfasu, StampCounter& counter, Vec1<int> fmark, Vec1<const int> ledge, int ip,
                   int germ, int& itype) {
  std::array<int, kBallCap + 1> fsup{}, ipos{};
  int nfsup = 0, ierr = 0;
  ballfr_(bface, fsufa, fmark, counter, ip, germ, kBallCap, nfsup, Vec1<int>(fsup.data()), Vec1<int>(ipos.data()),
          ierr);
  if (ierr != 0 || nfsup > kBallCap) {
    kline("  ## ERROR: POINTBDRYCDT: BALLFR FAILS ");
    kprint("  FOR POINT ", ip);
    stop_gen_();
  }
  constexpr int kMaxRef = 100;
  std::array<int, kMaxRef> refs{};
  int nref = 0, ncode[5] = {};
  for (int i = 0; i < nfsup; ++i) {
    const int f = fsup[std::size_t(i)];
    const int r = lfasu[f];
    if (std::find(refs.begin(), refs.begin() + nref, r) == refs.begin() + nref) {
      if (nref == kMaxRef) {
        kprint("  ## ERROR: POINTBDRYCDT: INCREASE MREF ", kMaxRef);
        stop_gen_();
      }
      refs[std::size_t(nref++)] = r;
    }
    for (int k = 1; k <= 3; ++k) {
      if (bface(k, f) == ip) continue;  // the edge opposite ip does not touch it
      const int e = esufa(k, f);
      if (e <= 0) continue;
      if (e > nedge) {
        kline("  ## ERROR: POINTBDRYCDT: MISSING EDGE ?");
        continue;
      }
      const int code = ledge[e];
      const int u = bface(kTriEdge[k - 1][0], f), w = bface(kTriEdge[k - 1][1], f);
      // An inner edge is seen from both of its triangles, once as (u, w) and once as (w, u) when
      // they are oriented alike. Taking only u < w counts it once; otherwise a single coded edge
      // would look like two.
      if (code == 0 || u > w) continue;
      if (code < 1 || code > 5) {
        kline("  ## ERROR:  POINTBDRYCDT: UNKNOW EDGE BDRY CDT");
        kprint("  POINT ", ip, " EDGE ", u, w);
        kprint("  LEDGE ", code);
        stop_gen_();
      }
      ++ncode[code - 1];
    }
  }
  // One reference gives 2, two give 1, three or more give 0. The edges can only lower this: two
  // edges of one code through a one-reference point give mx = 2, nk = 1 and itype 1, while codes 1
  // and 3 meeting there give nk = 2 and itype 0. A lone coded edge changes nothing.
  const int r = nref <= 1 ? 2 : (nref == 2 ? 1 : 0);
  int mx = 0, nk = 0;
  for (int c : ncode) {
    mx = std::max(mx, c);
    nk += c > 0 ? 1 : 0;
  }
  if (nk >= 2 || mx >= 3)
    itype = 0;  // two kinds of edge, or three edges of one kind, meet here
  else if (mx == 2)
    itype = r != 0 ? 1 : 0;
  else
    itype = r;
}

namespace {

// The local edges of a triangle at vertex 1, 2, 3 (the edges opposite the two others).
constexpr int kIEdge[3][2] = {{2, 3}, {3, 1}, {1, 2}};

// A triangle whose first vertex is not positive is ignored before its reference is looked at.
bool on_wall(const MonoLayer& m, int f) { return m.bface(1, f) > 0 && layer_surface(m.srfflag, m.nsrf, m.lfasu[f]); }

[[noreturn]] void capacity(const char* who, const char* what, int cap) {
  kprint(std::string("  ## ERROR: ") + who + ": INCREASE " + what + " ", cap);
  stop_gen_();
}

// Resets every per-triangle table of slot nf, so no stale link or mark survives there. The normal
// and area are computed at once, hence the coordinates of a, b and c must be set before the call.
// Capacity is not tested here; layer_capacities_ has done so.
void new_triangle(MonoLayer& m, int nf, int a, int b, int c, int owner, int ref) {
  m.bface(1, nf) = a, m.bface(2, nf) = b, m.bface(3, nf) = c, m.bface(4, nf) = owner;
  for (int k = 1; k <= 4; ++k) m.fsufa(k, nf) = 0;
  for (int k = 1; k <= 3; ++k) m.esufa(k, nf) = 0;
  m.lfasu[nf] = ref;
  m.fmark[nf] = 0, m.fint[nf] = 0, m.fdbl[nf] = 0.0, m.facmark[nf] = 0.0;
  grnofa2_(m.coord.col(a), m.coord.col(b), m.coord.col(c), m.fanor.col(nf), m.area[nf]);
}

// The whole layer's needs against the capacities, and the layer data it reads, before any write.
// `tris`: the wall triangles; `closed`: the layer gets its top and side triangles, and every point of
// a wall triangle must be a layer point.
}  // namespace

void layer_capacities_(const MonoLayer& m, const char* who, const std::vector<int>& tris, bool closed) {
  const int nwall = int(tris.size());
  // Each layer point needs a normal number, a boundary record and a positive length and factor.
  // The negated tests also refuse NaN, which would otherwise spread into the new coordinates.
  for (int i = 1; i <= m.nbp; ++i) {
    const int ip = m.bldat(1, i), n = m.bldat(4, i);
    if (n < 1) {
      kprint("  ## INFO, POINT ", ip, " DE-ACTIVATED ");
      kline("  TODO ");
      stop_gen_();
    }
    if (m.lpoib[ip] < 1) {
      kline(std::string("  ## ERROR: ") + who + ": A VOLUME AS A BL GERM ");
      kprint(" POINT ", ip, " LPOIB ", m.lpoib[ip]);
      stop_gen_();
    }
    if (!(m.norlen[n] > 0.0) || !(m.norfac[n] > 0.0)) {
      kline(std::string("  ## ERROR: ") + who + ": NORMAL WITH WRONG SIZE ");
      kprint("  NORMAL SIZE ", m.norlen[n], " NORMAL FACTOR ", m.norfac[n]);
      stop_gen_();
    }
  }
  int nside = 0;
  for (const int f : tris) {
    for (int k = 1; k <= 3 && closed; ++k) {
      // On a wall point blprv holds its column in bldat, possibly with a minus sign, and not a
      // point number. The test goes there and back: bldat(1, b) must name v again. On the upper
      // points made later, blprv is the point below.
      const int v = m.bface(k, f), b = std::abs(m.blprv[v]);
      if (b < 1 || b > m.nbp || m.bldat(1, b) != v) {
        kline(std::string("  ## ERROR: ") + who + ": POINT NOT IN THE LAYER ");
        kprint("  POINT ", v, " LPOBL ", m.blprv[v], " FROM FACE ", f);
        stop_gen_();
      }
      const int g = m.fsufa(k, f);
      // A wall edge without a wall triangle beyond it gets a side quadrilateral, cut into two
      // triangles. A single isolated wall triangle thus needs 6 side triangles and 1 top, 7 in
      // all, with 3 tetrahedra and 3 points.
      if (g <= 0 || !on_wall(m, g)) nside += 2;
    }
  }
  if (m.npoin + m.nbp > m.mpoin) capacity(who, "MPOIN", m.mpoin);
  if (m.nboun + m.nbp > m.mboun) capacity(who, "MBOUN", m.mboun);
  if (m.nelem + 3 * nwall > m.melem) capacity(who, "MELEM", m.melem);
  if (nwall > m.mprism) capacity(who, "MPRISM", m.mprism);
  if (closed && m.nface + nwall + nside > m.mface) capacity(who, "MFACE", m.mface);
}

// Creates one upper point and one boundary record per layer point. It must run before the new
// triangles exist, because the class of the upper point is read from the ball of the wall point on
// the surface as it was.
void layer_points_(MonoLayer& m, const char* who) {
  (void)who;
  const int npoin0 = m.npoin, nboun0 = m.nboun;
  for (int i = 1; i <= m.nbp; ++i) {
    const int ip = m.bldat(1, i), n = m.bldat(4, i), np = ++m.npoin;
    // Height is length times factor: 0.2 and 1.5 lift the point by 0.3 along its normal.
    const double h = m.norlen[n] * m.norfac[n];
    for (int d = 1; d <= 3; ++d) m.coord(d, np) = m.coord(d, ip) + h * m.norvec(d, n);
    // The two levels are tied here. blnxt of the upper point is 0, which marks the top of the
    // stack and ends any walk upward; colour 2 tells it from the wall points.
    m.blprv[np] = ip, m.blnxt[ip] = np, m.blnxt[np] = 0, m.blcol[np] = 2, m.lpoin[np] = np;
    m.nordat(2, n) = np;
    const int ib = m.lpoib[ip];
    int cls = 2;
    if (ib > 0) pointbdrycdt_(m.nedge, m.bface, m.fsufa, m.esufa, m.lfasu, *m.counter, m.fmark, m.ledge, ip,
                              m.germ[ib], cls);
    const int nb = ++m.nboun;
    m.lpoib[np] = nb;
    // The third value, the normal number, is read back by buildprismmono_ when it picks the
    // reference of a side triangle. The fifth is inherited from the wall record only when the
    // point lies inside a surface, and is 1 otherwise.
    const int vals[6] = {np, 0, n, cls, cls == 2 && ib > 0 ? m.bconi(5, ib) : 1, ib > 0 ? m.bconi(6, ib) : 0};
    for (int k = 1; k <= 6; ++k) m.bconi(k, nb) = vals[k - 1];
    for (int k = 1; k <= 5; ++k) m.bconr(k, nb) = 0.0;
    m.germ[nb] = 0;
  }
  kprint(m.npoin - npoin0, " points created ");
  kprint(m.nboun - nboun0, " points on boundary ");
  kprint(0, " points on lines");
}

// Gives each wall edge one diagonal direction, -1 or 1 according to the end that claims it. Both
// triangles beside the edge read the same ldiag, so neighbouring prisms cut their common side face
// alike.
void layer_diagonals_(MonoLayer& m, const char* who, int nface0) {
  const std::string name(who);
  std::vector<int> fsup(kBallCap + 1), ipos(kBallCap + 1);
  for (int e = 1; e <= m.nedge; ++e) m.ldiag[e] = 0;
  for (int i = 1; i <= m.nbp; ++i) {
    const int ip = m.bldat(1, i), ib = m.lpoib[ip];
    int nfsup = 0, ierr = 1;
    if (ib > 0)
      ballfr_(m.bface, m.fsufa, m.fmark, *m.counter, ip, m.germ[ib], kBallCap, nfsup, Vec1<int>(fsup.data()),
              Vec1<int>(ipos.data()), ierr);
    if (ierr != 0 || nfsup > kBallCap) {
      kprint("  ## ERROR:  " + name + ": BALLFR FAILS ", ierr);
      kprint("  FOR POINT ", ip, " FACE  ", ib > 0 ? m.germ[ib] : 0);
      stop_gen_();
    }
    for (int j = 0; j < nfsup; ++j) {
      const int f = fsup[std::size_t(j)];
      if (!on_wall(m, f) || f > nface0) continue;
      int loc = 0;
      for (int k = 1; k <= 3; ++k)
        if (m.bface(k, f) == ip) loc = k;
      for (int s = 0; s < 2 && loc > 0; ++s) {
        const int e = m.esufa(kIEdge[loc - 1][s], f);
        if (e < 1 || e > m.nedge) {
          kprint("  ## ERROR: " + name + ": INVALID EDGE NUMBER ", e);
          kprint("  NEDGE ", m.nedge);
          stop_gen_();
        }
        // The first layer point to reach an edge decides it, so the directions follow the order of
        // bldat. With points ranked 4, 7 and 9 in a triangle, 4 claims its two edges and 7 the
        // last one. A cyclic pattern, which no split into three tetrahedra can satisfy, would need
        // 4 < 7 < 9 < 4.
        if (m.ldiag[e] != 0) continue;
        if (ip == m.edge(1, e)) {
          m.ldiag[e] = -1;
        } else if (ip == m.edge(2, e)) {
          m.ldiag[e] = 1;
        } else {
          kprint("  ## ERROR: " + name + ":  POINT ", ip, " NOT IN EDGE ", m.edge(1, e), m.edge(2, e));
          stop_gen_();
        }
      }
    }
  }
  int nset = 0;
  for (int e = 1; e <= m.nedge; ++e) nset += m.ldiag[e] != 0 ? 1 : 0;
  kprint(" number of orientation 1st pass ", nset, " unset ", m.nedge - nset);
  kprint(" nedge ", m.nedge);
}

// Checks the diagonals before any prism is written: an edge of a wall triangle still at 0 stops
// the run at once, while invalid patterns are counted over all triangles and stop it at the end.
// It also sums for each edge the shares of its two prisms and prints the distribution.
void layer_shells_(MonoLayer& m, const char* who, const std::vector<int>& tris) {
  const std::string name(who);
  for (int e = 1; e <= m.nedge; ++e) m.shell[e] = 0;
  int ninvalid = 0;
  for (const int f : tris) {
    int orient[3];
    getorien_(m.nedge, m.bface.col(f), m.esufa.col(f), m.edge.data(), m.ldiag.data(), orient);
    for (int k = 0; k < 3; ++k)
      if (orient[k] == 0) {
        const int e = m.esufa(kEdgPri[k], f);
        kprint(" ## ERROR: EDGE ", m.edge(1, e), m.edge(2, e), " NOT SET ");
        kprint(" ORIENTATION ", 0);
        kprint(" FROM FACE ", f, " = ", m.bface(1, f), m.bface(2, f), m.bface(3, f));
        kprint(" FROM EDGE ", e, "=", m.edge(1, e), m.edge(2, e));
        stop_gen_();
      }
    int iconf = 0, nsh[3];
    getshellconfig_(orient, iconf, nsh);
    for (int k = 0; k < 3; ++k) m.shell[m.esufa(kEdgPri[k], f)] += nsh[k];
    isvalid_(m.bface.ld(), 0, 0, f, m.bface.data(), m.esufa.data(), m.edge.data(), m.ldiag.data(), iconf);
    ninvalid += iconf == 0 ? 1 : 0;
  }
  static const char* const kShellLine[5] = {"  2-0 shell edges ", "  3-0 shell edges ", "  2-2 shell edges ",
                                            "  2-3 shell edges ", "  3-3 shell edges "};
  int nshell[7] = {};
  // The sum identifies the pair of shares: 2 is 2-0 and 3 is 3-0, with a prism on one side only, 4
  // is 2-2, 5 is 2-3 and 6 is 3-3.
  for (int e = 1; e <= m.nedge; ++e)
    if (m.shell[e] >= 1 && m.shell[e] <= 6) ++nshell[m.shell[e]];
  for (int c = 2; c <= 6; ++c) kprint(kShellLine[c - 2], nshell[c]);
  if (ninvalid != 0) {
    kline("  ## ERROR: " + name + ": INVALID PRISM SUBDIVISION ");
    kprint("  NUMBER OF INVALID CONFIGURATIONS ", ninvalid);
    stop_gen_();
  }
}

// Turns each wall triangle into a prism of six points and three consecutive tetrahedra. With
// closed set it also adds the top triangle and moves the wall triangle into the layer. Upper
// points and ldiag must be ready. A triangle for which getfaprism_ reports an error is passed over
// and uses up no numbers.
void layer_prisms_(MonoLayer& m, const char* who, const std::vector<int>& tris, bool closed) {
  LayerNormals ln;
  ln.ldbl = m.bldat.ld(), ln.ldnor = m.nordat.ld(), ln.nbp = m.nbp;
  ln.bldat = m.bldat.data(), ln.lpobl = m.blprv.data(), ln.nordat = m.nordat.data();
  ln.norvec = m.norvec.data(), ln.norlen = m.norlen.data(), ln.fanor = m.fanor.data();
  int nneg[3] = {};
  const int nelem0 = m.nelem;
  for (const int f : tris) {
    int place[3], chosen[3], top[3], prism[6], ierr = 0;
    getfaprism_(m.bface.ld(), m.coord.data(), m.bface.data(), ln, m.lpoin.data(), 0, f, place, chosen, top, prism,
                ierr);
    if (ierr != 0) continue;
    int orient[3], iconf = 0;
    getorien_(m.nedge, m.bface.col(f), m.esufa.col(f), m.edge.data(), m.ldiag.data(), orient);
    const int np = ++m.nprism;
    for (int k = 1; k <= 6; ++k) m.prisms(k, np) = prism[k - 1];
    // Numbers are fixed before the tetrahedra exist. With nelem = 100 the prism gets 101 to 103,
    // the wall triangle belongs to 101 and the top one to 103. An open layer passes 0 as its top
    // triangle.
    const int t1 = m.nelem + 1, nf = closed ? ++m.nface : 0;
    if (closed) {
      new_triangle(m, nf, prism[3], prism[4], prism[5], t1 + 2, m.lfasu[f]);
      m.fint[nf] = 2;
      m.fsufa(4, nf) = f;
      // The former owner is saved in the fourth row of fsufa before bface(4, f) is overwritten;
      // swapping the two lines would lose the link to the tetrahedron that was there.
      m.fsufa(4, f) = m.bface(4, f);
      m.bface(4, f) = t1;
    }
    getconfig_(orient, iconf);
    int tet[12], neigh[12], perr = 0;
    pris2tet_(prism, f, nf, iconf, t1, tet, neigh, perr);
    if (perr != 0) {
      kprint(std::string("  ## ERROR: ") + who + ": INVALID CONFIG ", 0);
      kprint("  ORIENTATION ", orient[0], orient[1], orient[2]);
      stop_gen_();
    }
    for (int t = 0; t < 3; ++t) {
      const int k = t1 + t;
      for (int j = 1; j <= 4; ++j) m.intmat(j, k) = tet[4 * t + j - 1], m.esuel(j, k) = neigh[4 * t + j - 1];
      m.lprism[k] = np, m.emark[k] = 0, m.stamp[k] = 0;
      int verr = 0;
      voltetloc_(k, k, m.intmat, m.coord, m.vol, 0, verr);
      // The sign is that of the volume at creation, with zero counted as negative. The repair
      // later receives this array as its tetrahedron marks.
      m.sign[k] = m.vol[k] > 0.0 ? 1.0 : -1.0;
      if (!(m.vol[k] > 0.0)) ++nneg[t];
    }
    m.nelem += 3;
  }
  // The connectivity view starts at the first new tetrahedron, so the dump holds the layer alone,
  // though with all the points its numbers refer to.
  if (stage_dumps(m.iopt) &&
      !gmfwrtmsh_("ptet.meshb", 3, m.npoin, m.nelem - nelem0, 0, m.coord,
                  Cols<const int>(m.intmat.col(nelem0 + 1), 4), Cols<const int>(m.bface.data(), 4)))
    gmf_debug_unwritten("ptet.meshb");
  const int ntneg = nneg[0] + nneg[1] + nneg[2];
  kprint(" nneg ", ntneg);
  kprint(m.nprism, " prisms created ");
  static const char* const kTypLine[3] = {" typ-1 tets with neg. volume ", " typ-2 tets with neg. volume ",
                                          " typ-3 tets with neg. volume "};
  for (int t = 0; t < 3; ++t) kprint(nneg[t], "/", m.nprism, kTypLine[t]);
  kprint(ntneg, "/", 3 * m.nprism, "       tets with neg. volume ");
}

// Builds the whole closed layer. refoff is set even when there is no wall and nothing else
// happens, so the caller can rely on it.
void buildprismmono_(MonoLayer& m, int& refoff) {
  m.nprism = 0;
  refoff = 10000;
  // The wall list is taken once, before any triangle is added, because the top triangles inherit
  // the wall's reference and would themselves pass on_wall.
  std::vector<int> wall;
  for (int f = 1; f <= m.nface; ++f)
    if (on_wall(m, f)) wall.push_back(f);
  if (wall.empty()) return;
  layer_capacities_(m, "BUILDPRISMONO", wall, true);
  const int npoin0 = m.npoin, nface0 = m.nface, nelem0 = m.nelem;
  layer_points_(m, "BUILDPRISMONO");
  layer_diagonals_(m, "BUILDPRISMONO", nface0);
  layer_shells_(m, "BUILDPRISMONO", wall);

  layer_prisms_(m, "BUILDPRISMONO", wall, true);

  // 5. links between the new tetrahedra
  if (m.nprism > 0) {
    // Six records per prism suffice: of the 12 faces of its tetrahedra, 4 are the two inner faces
    // seen twice and 2 are base and top, which leaves the 6 side faces to match.
    HashTable* table = vardoa_NewHashTable(m.nprism, 6 * m.nprism);
    if (table == nullptr) {
      kline("  ## ERROR: CANNOT INITIALIZE HASH TAB ");
      stop_gen_();
    }
    for (int t = nelem0 + 1; t <= m.nelem; ++t)
      for (int k = 1; k <= 4; ++k) {
        if (m.esuel(k, t) != 0) continue;
        int key[3];
        for (int i = 0; i < 3; ++i) key[i] = m.intmat(kTetFace[k - 1][i], t);
        isort_(1, 3, key);
        const HashItem* it = vardoa_HashTabFindTetVoi(table, key[0], key[1], key[2]);
        if (it != nullptr) {
          m.esuel(k, t) = it->f5;
          m.esuel(it->f4, it->f5) = t;
        } else if (vardoa_AddHashTabTetVoi(table, t, key[0], key[1], key[2], k) != 0) {
          vardoa_FreeHashTable(table);
          kline("  ## ERROR: BUILDPRISMONO: CANNOT ADD FACES ");
          kprint("  INCREASE HASH-TAB SIZE ", 6 * m.nprism);
          stop_gen_();
        }
      }
    vardoa_FreeHashTable(table);
  }

  // 6. side triangles closing the layer
  int nopen = 0, nonsurf = 0;
  // Whatever is still 0 after the matching has no prism beyond it and becomes a side triangle.
  // This has to come after the links, or inner side faces would be closed as well.
  for (int t = nelem0 + 1; t <= m.nelem; ++t)
    for (int k = 1; k <= 4; ++k) {
      if (m.esuel(k, t) != 0) continue;
      // The second and third vertices are exchanged, so the triangle runs opposite to the face
      // order in kTetFace.
      const int a = m.intmat(kTetFace[k - 1][0], t), b = m.intmat(kTetFace[k - 1][2], t),
                c = m.intmat(kTetFace[k - 1][1], t);
      const int nf = ++m.nface;
      m.esuel(k, t) = -nf;
      new_triangle(m, nf, a, b, c, t, refoff);
      bool along = false;
      // Looks for a vertex whose normal is of kind 2, meaning the side lies along an existing
      // surface; the first one found decides. If its nordat(3, n) names a triangle of reference 7,
      // the side gets 10007. With none, the plain offset 10000 stays and the side counts as open
      // on the volume.
      for (const int v : {a, b, c}) {
        int n = 0;
        if (m.blcol[v] == 2) {
          if (m.lpoib[v] == 0) {
            kline("  ## ERROR: BUILDPRISMONO: WRONG BDRY CDT ");
            kprint("  POINT IN UPPER LAYER ", v, " LPOIB ", 0);
            stop_gen_();
          }
          n = m.bconi(3, m.lpoib[v]);
        } else if (m.blcol[v] == 1 && m.bldat(3, std::abs(m.blprv[v])) == 1) {
          n = m.bldat(4, std::abs(m.blprv[v]));
        } else {
          kprint("  ## ERROR:  BUILDPRISMONO: WRONG POINT COLOR ", v, " COLOR ", m.blcol[v]);
          stop_gen_();
        }
        if (m.nordat(1, n) == 2) {
          m.lfasu[nf] = refoff + m.lfasu[m.nordat(3, n)];
          along = true;
          break;
        }
      }
      ++(along ? nonsurf : nopen);
    }
  kprint(nopen, " opened-on-volume  faces added (if neq 0 => opened BL)");
  kprint(nonsurf, " lying-on-surface  faces added ");

  // 7. surface links: the new triangles among themselves and to the wall's neighbours
  {
    const int nnew = m.nface - nface0;
    HashTable* table = vardoa_NewHashTable(std::max(1, nnew), 3 * std::max(1, nnew));
    if (table == nullptr) {
      kline("  ## ERROR: CANNOT INITIALIZE HASH TAB ");
      stop_gen_();
    }
    // Pairs the new triangles with each other first. Edges along the foot of the layer find no
    // partner among them but stay in the table, where the next loop looks them up.
    for (int f = nface0 + 1; f <= m.nface; ++f)
      for (int j = 1; j <= 3; ++j) {
        if (m.fsufa(j, f) != 0) continue;
        const int a = m.bface(kTriEdge[j - 1][0], f), b = m.bface(kTriEdge[j - 1][1], f);
        const HashItem* it = vardoa_HashTabFindTriVoi(table, a, b);
        if (it != nullptr && it->f3 > nface0) {
          m.fsufa(j, f) = it->f3;
          m.fsufa(it->f4, it->f3) = f;
        } else if (it == nullptr) {
          vardoa_AddHashTabTriVoi(table, f, a, b, j);
        }
      }
    for (int f = 1; f <= nface0; ++f) {
      if (!on_wall(m, f)) continue;
      for (int j = 1; j <= 3; ++j) {
        const int g = m.fsufa(j, f);
        // Only edges between a wall and a non-wall triangle are relinked. Neighbouring wall
        // triangles keep their mutual links, and an edge without a neighbour is left alone.
        if (g <= 0 || on_wall(m, g)) continue;
        const int a = m.bface(kTriEdge[j - 1][0], f), b = m.bface(kTriEdge[j - 1][1], f);
        const HashItem* it = vardoa_HashTabFindTriVoi(table, a, b);
        if (it == nullptr) {
          vardoa_FreeHashTable(table);
          kline("  ## ERROR:  BUILDPRISMONO: FREE EDGE DETECTED ! ");
          kprint("  EDGE ", a, b);
          kprint("  FROM FACE ", f);
          stop_gen_();
        }
        // the side triangle takes the wall's place beside the outer triangle
        const int s = it->f3, js = it->f4;
        m.fsufa(js, s) = f;
        m.fsufa(j, f) = s;
      }
    }
    vardoa_FreeHashTable(table);
  }

  // 8. checks
  kprint("  background vertices ", 1, npoin0);
  kprint("  background tets.    ", 1, nelem0);
  kprint("  background faces    ", 1, nface0);
  kprint("  bl         vertices ", npoin0 + 1, m.npoin);
  kprint("  bl         tets.    ", nelem0 + 1, m.nelem);
  kprint("  bl         faces    ", nface0 + 1, m.nface);
  // The links are verified before the repair, since the swaps move from element to element through
  // them.
  for (int t = nelem0 + 1; t <= m.nelem; ++t) {
    int ierr = 0;
    chkvoi2_("BUILDPRISMONO", m.npoin, m.nelem, m.nface, m.coord, m.intmat, m.esuel, m.bface, m.fsufa, m.lfasu, t,
             ierr);
    if (ierr != 0) {
      kline("  ## ERROR: BUILDPRISMONO: INVALID DATA BASE ");
      stop_gen_();
    }
  }
  // a wall triangle keeps only wall triangles among its old neighbours: the others now border the
  // layer's side triangles
  for (int f = 1; f <= nface0; ++f) {
    if (!on_wall(m, f)) continue;
    for (int j = 1; j <= 3; ++j) {
      const int g = m.fsufa(j, f);
      if (g >= 1 && g <= nface0 && !on_wall(m, g)) {
        kline("  ## ERROR: BUILDPRISMO: INVALID POINTER ");
        kprint("  FACE ", f, " NEIGHBOUR ", g);
        stop_gen_();
      }
    }
  }

  // 9. repair of inverted tetrahedra
  LayerSwapMesh sm;
  // The arrays are shared with m, so swaps act on the real mesh, but the counts are copies that
  // are not written back. The swaps must therefore leave the numbers of points, triangles and
  // tetrahedra unchanged.
  sm.npoin = m.npoin, sm.nface = m.nface, sm.nelem = m.nelem;
  sm.coord = m.coord, sm.bface = m.bface, sm.fsufa = m.fsufa, sm.intmat = m.intmat, sm.esuel = m.esuel;
  sm.lfasu = m.lfasu, sm.srfflag = m.srfflag, sm.nsrf = m.nsrf, sm.blcol = m.blcol, sm.lprism = m.lprism, sm.blprv = m.blprv;
  sm.blnxt = m.blnxt, sm.counter = m.counter, sm.stamp = m.stamp, sm.vol = m.vol, sm.tetmark = m.sign;
  sm.facmark = m.facmark;
  opt44swap_(sm, nelem0);
}
