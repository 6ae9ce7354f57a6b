/*
 * Inserts layer points into a tetrahedral mesh, either from normals or into a cavity the caller
 * supplies, and keeps the interface between layers and remaining volume in step. For a normal, the
 * base points of its chain give a patch of interface faces, the tetrahedra beyond the patch and
 * round its edges give a cavity, insmetgen_ re-meshes it, and the interface is updated.
 * insblcavity_ starts from a given cavity and can put it back when the interface cannot be
 * rebuilt. Both paths share the lists, work arrays and stamps of one BlInsCtx, so make_insctx_
 * comes first. Mesh counts are copied into the operator's view before a call and back after it.
 */
#include "kernel/layers/am_insmulti.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "kernel/cavity/am_cavmark.hpp"
#include "kernel/cavity/am_genloc.hpp"
#include "kernel/cavity/am_insiopt.hpp"
#include "kernel/layers/am_bltables.hpp"
#include "kernel/layers/am_blverb.hpp"
#include "kernel/layers/am_hshnor.hpp"
#include "kernel/layers/am_normal_chain.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/surface/am_srftess.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_msh.hpp"

namespace {

constexpr int kInsDum = 500;

bool on_edge(int p, int a, int b) { return p == a || p == b; }

// The mesh counts into the operator's view, and back.
void view_from_mesh(BlInsCtx& c) {
  // The operator works on its own copy of the counts, so this must run after a change of the mesh
  // counts and before a mark is drawn or insmetgen_ is called. With an old nelem the operator
  // would not know the tetrahedra added since.
  const msh& m = *c.mesh;
  c.cav.npoin = m.npoin, c.cav.nbpoi = m.nbpoi, c.cav.nelem = m.nelem, c.cav.nface = m.nface, c.cav.imark = m.stamp;
}
void view_to_mesh(BlInsCtx& c) {
  // npoin and nbpoi are left out: points and boundary records are added here by the callers, and
  // only tetrahedra, triangles and the stamp come back from the operator. The stamp must return
  // even after a refusal, or a later mark could equal one already in lelem.
  msh& m = *c.mesh;
  m.nelem = c.cav.nelem, m.nface = c.cav.nface, m.stamp = c.cav.imark;
}

// A live interface face as a triangle list without the deleted slots (debug dumps).
void write_itf_live(const char* name, const msh& m, const BlItf& itf) {
  // A deleted slot has a first vertex of 0 or less. Skipping such slots renumbers the faces in the
  // file, so refs is filled in step with tris to keep the reference of a face beside its vertices.
  // The fourth entry only pads to the four rows of the column layout.
  const Cols<const int> bf = itf.bfabo;
  std::vector<int> tris, refs;
  for (int f = 1; f <= *itf.nfabo; ++f)
    if (bf(1, f) > 0) tris.insert(tris.end(), {bf(1, f), bf(2, f), bf(3, f), 0}), refs.push_back(itf.fabref[f]);
  if (!gmfwrtmshsurfref_(name, 3, m.npoin, int(refs.size()), Cols<const double>(m.coord, 3),
                         Cols<const int>(tris.data(), 4), Vec1<const int>(refs.data())))
    gmf_debug_unwritten(name);
}

// Whether the tetrahedron (a, b, c, p) has a relative volume (volume over the cube of its longest
// edge) below kInsFlatRelVolume.
bool flat_tet(Cols<const double> x, int a, int b, int c, int p) {
  // l2 ends as the largest squared length of the six edges, so l2 * sqrt(l2) is the cube of the
  // longest: for an edge of length 2, l2 is 4 and the product 4 * 2 = 8. The ratio does not depend
  // on the size of the mesh. The absolute value means that an inverted tetrahedron counts as flat
  // only when it is thin.
  const double* y[4] = {x.col(a), x.col(b), x.col(c), x.col(p)};
  double l2 = 0.0;
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j) {
      double d2 = 0.0;
      for (int r = 0; r < 3; ++r) d2 += (y[i][r] - y[j][r]) * (y[i][r] - y[j][r]);
      l2 = std::max(l2, d2);
    }
  return std::fabs(volsimp_(y[0], y[1], y[2], y[3])) / 6.0 < kInsFlatRelVolume * l2 * std::sqrt(l2);
}

// Whether a face of the hull of cavity `cav` towards a tetrahedron outside it, away from p, would
// make with p a tetrahedron of relative volume (volume over the cube of its longest edge) below
// kInsFlatRelVolume.
bool flat_cavity(BlInsCtx& c, int p, const CavLists& cav) {
  // Works on the caller's list without changing it. The tetrahedra are stamped with a new mark,
  // after which lelem[v] == mark tells in one test whether a neighbour is inside the cavity.
  msh& m = *c.mesh;
  view_from_mesh(c);
  const int mark = volmark::fresh_mark(c.cav);
  // Without writing the stamp back, the next view_from_mesh would reload the old one and the same
  // mark could be drawn again.
  m.stamp = c.cav.imark;
  const Vec1<int> lelem(m.lelem);
  for (int q = 0; q < cav.nesup; ++q) lelem[cav.elsup[q]] = mark;
  const Cols<const int> tm(m.intmat, 4), ev(m.esuel, 4);
  const Cols<const double> x(m.coord, 3);
  for (int q = 0; q < cav.nesup; ++q) {
    const int e = cav.elsup[q];
    for (int k = 1; k <= 4; ++k) {
      const int v = ev(k, e);
      // Only hull faces with a tetrahedron behind them are tested: v <= 0 is no neighbour or a
      // boundary triangle, and a marked v makes the face an inner one.
      if (v <= 0 || lelem[v] == mark) continue;
      const int a = tm(kTetFace[k - 1][0], e), b = tm(kTetFace[k - 1][1], e), d = tm(kTetFace[k - 1][2], e);
      // A face that already holds p spans no tetrahedron with it; its volume would be zero and the
      // cavity would be refused for nothing.
      if (a == p || b == p || d == p) continue;
      if (flat_tet(x, a, b, d, p)) return true;
    }
  }
  return false;
}

// The interface faces whose layer-side tetrahedron the cavity operator removed although the caller
// did not list them (a layer tetrahedron of the cavity with a second face on the interface): found
// in the interface balls of the vertices of the new tetrahedra nelem0 + 1 .. nelem, appended to
// `extra` (n of them, cap at most); false when there are more than cap or a ball holds more than
// 1024 faces.
bool unlisted_patch_faces(const msh& m, BlItf& itf, int nelem0, int nlist, const int* lfabo, int cap, int& n,
                          int* extra) {
  constexpr int kBall = 1024;
  const Cols<const int> bf = itf.bfabo, tm(m.intmat, 4);
  // One stamp serves two tables: fstamp for faces listed or already taken, pstamp for vertices
  // whose ball has been walked.
  const int nfabo = *itf.nfabo, s = itf.counter->fresh();
  n = 0;
  auto live = [&](int f) { return f >= 1 && f <= nfabo && bf(1, f) > 0; };
  // The caller's faces are stamped first, so the search below cannot report them as extra.
  for (int l = 0; l < nlist; ++l)
    if (live(lfabo[l])) itf.fstamp[lfabo[l]] = s;
  std::array<int, kBall> ball{};
  for (int e = nelem0 + 1; e <= m.nelem; ++e) {
    if (tm(1, e) < 1) continue;
    for (int k = 1; k <= 4; ++k) {
      const int v = tm(k, e), g = itf.fagerm[v];
      // New tetrahedra share many vertices; the stamp has the ball of a vertex walked once. A
      // vertex without a live germ face is not on the interface and is passed over.
      if (itf.pstamp[v] == s) continue;
      itf.pstamp[v] = s;
      int nb = 0;
      if (!live(g)) continue;
      if (!itfball_(itf, v, g, kBall, nb, ball.data())) return false;
      for (int i = 0; i < nb; ++i) {
        const int f = ball[std::size_t(i)], t = bf(4, f);
        // Column 4 of a face names its layer-side tetrahedron. Below 1 it is minus a boundary
        // triangle, and a tetrahedron whose first vertex is still 1 or more was not removed. What
        // remains is a face whose tetrahedron went with the cavity.
        if (itf.fstamp[f] == s || t < 1 || tm(1, t) >= 1) continue;
        itf.fstamp[f] = s;
        // The face that would exceed the limit makes the result false, so a shortened list is not
        // taken for a complete one.
        if (n >= cap) return false;
        extra[n++] = f;
      }
    }
  }
  return true;
}

// The triangles beside triangle f across its three edges: the neighbour, or every triangle of the
// cycle round an edge of more than two (negative links name the next one); visit(g) for each.
template <class F>
void triangles_beside(Cols<const int> bf, Cols<const int> fs, int f, F&& visit) {
  // Bounds the walk round an edge, so a cycle that does not lead back to f still ends.
  constexpr int kCycle = 32;
  for (int k = 1; k <= 3; ++k) {
    const int g = fs(k, f);
    if (g > 0) visit(g);
    if (g >= 0) continue;
    // Edge k lies opposite vertex k. Its two end points are what identifies the same edge in the
    // next triangle, where it may have another number.
    const int a = bf(kTriEdge[k - 1][0], f), b = bf(kTriEdge[k - 1][1], f);
    // Example: link -7 starts at triangle 7; if the link of 7 across this edge is -9 and that of 9
    // is -f, triangles 7 and 9 are visited and the walk stops at f. A positive link on the way
    // turns h negative and also ends it.
    for (int h = -g, n = 0; h > 0 && h != f && n < kCycle; ++n) {
      visit(h);
      // j is the vertex of h that is not on the edge, hence also the number of the edge in h. With
      // no such vertex there is no link to follow and h becomes 0.
      int j = 0;
      for (int i = 1; i <= 3 && j == 0; ++i)
        if (bf(i, h) != a && bf(i, h) != b) j = i;
      h = j > 0 ? -fs(j, h) : 0;
    }
  }
}

// Keeps, before the operator re-meshes `cav` (its caller's tetrahedra), what it may rewrite: four
// rings of tetrahedra round the cavity (the operator's correction grows it), their boundary
// triangles and the triangles beside those.
void keep_cavity(BlInsCtx& c, const CavLists& cav) {
  // Must be at least as deep as the operator's growth: restore_cavity refuses when a replaced
  // tetrahedron or one of its former neighbours was not kept.
  constexpr int kKeepRings = 4;
  msh& m = *c.mesh;
  BlCavityUndo& u = c.undo;
  const Cols<const int> tm(m.intmat, 4), ev(m.esuel, 4), bf(m.bface, 4), fs(m.fsufa, 4);
  view_from_mesh(c);
  const int mark = volmark::fresh_mark(c.cav);
  m.stamp = c.cav.imark;
  const Vec1<int> lelem(m.lelem), lface(m.lface);
  // The counts before the operator. New tetrahedra and triangles are appended above them, so
  // setting the counts back later is enough to drop them.
  u.nelem0 = m.nelem, u.nface0 = m.nface, u.kept = true;
  u.tets.clear(), u.tris.clear();
  // The mark makes a tetrahedron enter the list once, so one number has one saved record. lelem
  // and lface are separate tables and can share the mark.
  auto keep_tet = [&](int e) {
    if (lelem[e] == mark) return;
    lelem[e] = mark;
    u.tets.push_back(e);
  };
  auto keep_tri = [&](int f) {
    if (lface[f] == mark) return;
    lface[f] = mark;
    u.tris.push_back(f);
  };
  for (int q = 0; q < cav.nesup; ++q) keep_tet(cav.elsup[q]);
  // The first pass spreads from the cavity, each later one only from the tetrahedra the pass
  // before it added (places from to to - 1). Places are used and not iterators, because keep_tet
  // appends to the list being read.
  for (std::size_t from = 0, ring = 0; ring < kKeepRings; ++ring) {
    const std::size_t to = u.tets.size();
    for (std::size_t q = from; q < to; ++q)
      for (int k = 1; k <= 4; ++k)
        if (const int v = ev(k, u.tets[q]); v > 0 && tm(1, v) > 0) keep_tet(v);
    from = to;
  }
  // A negative neighbour is minus the number of a boundary triangle: -35 keeps triangle 35.
  for (std::size_t q = 0, n = u.tets.size(); q < n; ++q)
    for (int k = 1; k <= 4; ++k)
      if (const int v = ev(k, u.tets[q]); v < 0) keep_tri(-v);
  // n is fixed before the loop although keep_tri appends, so only the triangles beside the first
  // set are added and the list does not spread over the surface.
  for (std::size_t q = 0, n = u.tris.size(); q < n; ++q) triangles_beside(bf, fs, u.tris[q], keep_tri);
  // Five numbers per tetrahedron: its first vertex, then its four neighbours. The tetrahedron at
  // place 2 has places 10 to 14. The other three vertices are not saved, as restore_cavity takes
  // them from the mesh as they stand.
  u.tsave.resize(5 * u.tets.size());
  for (std::size_t q = 0; q < u.tets.size(); ++q) {
    const int e = u.tets[q];
    u.tsave[5 * q] = tm(1, e);
    for (int k = 1; k <= 4; ++k) u.tsave[5 * q + std::size_t(k)] = ev(k, e);
  }
  // Eight numbers per triangle: the four of bface, then the four of fsufa. For place 1 these are 8
  // to 11 and 12 to 15.
  u.fsave.resize(8 * u.tris.size());
  for (std::size_t q = 0; q < u.tris.size(); ++q)
    for (int k = 1; k <= 4; ++k)
      u.fsave[8 * q + std::size_t(k - 1)] = bf(k, u.tris[q]), u.fsave[8 * q + std::size_t(k + 3)] = fs(k, u.tris[q]);
}

// The place of x among the kept numbers `ids` through `order` (their places sorted by number), or
// -1 when x was not kept.
long kept_at(const std::vector<int>& ids, const std::vector<int>& order, int x) {
  // Example: ids {40, 7, 19} have the order {1, 2, 0}. Looking for 19 gives place 2; looking for 8
  // stops at 19, which differs, and gives -1.
  const auto it =
      std::lower_bound(order.begin(), order.end(), x, [&](int q, int v) { return ids[std::size_t(q)] < v; });
  return it != order.end() && ids[std::size_t(*it)] == x ? long(*it) : -1;
}

// Sorts places and not the numbers themselves, so a place found through the order still points at
// the right record in tsave or fsave.
std::vector<int> kept_order(const std::vector<int>& ids) {
  std::vector<int> order(ids.size());
  for (std::size_t q = 0; q < ids.size(); ++q) order[q] = int(q);
  std::sort(order.begin(), order.end(), [&](int a, int b) { return ids[std::size_t(a)] < ids[std::size_t(b)]; });
  return order;
}

// Puts back the cavity `cav` the operator re-meshed from ipins (its replaced tetrahedra and boundary
// triangles as it left them) from what keep_cavity kept, with the surface edge table, the germs of
// their vertices and the interface count nfabo0. False, nothing changed, when the operator reached
// beyond what was kept or the edge table cannot be put back.
bool restore_cavity(BlInsCtx& c, int ipins, const CavLists& cav, int nfabo0) {
  msh& m = *c.mesh;
  BlCavityUndo& u = c.undo;
  // Without a kept cavity there is nothing to put back. Counts below the kept ones mean that the
  // saved numbers no longer describe this mesh.
  if (!u.kept || m.nelem < u.nelem0 || m.nface < u.nface0) return false;
  const std::vector<int> tord = kept_order(u.tets), ford = kept_order(u.tris);
  // First only checks: the replaced tetrahedra and the neighbours they had must all be kept,
  // because the links of those neighbours were rewritten too. No mesh table is written before the
  // checks are through, which is what lets a false result leave all as it was.
  for (int q = 0; q < cav.nesup; ++q) {
    const long i = kept_at(u.tets, tord, cav.elsup[q]);
    if (i < 0) return false;
    for (int k = 1; k <= 4; ++k) {
      const int v = u.tsave[5 * std::size_t(i) + std::size_t(k)];
      if ((v > 0 && kept_at(u.tets, tord, v) < 0) || (v < 0 && kept_at(u.tris, ford, -v) < 0)) return false;
    }
  }
  for (int q = 0; q < cav.nfsup; ++q) {
    // A triangle above the old count was made by the operator and disappears when the count is set
    // back.
    if (cav.fasup[q] > u.nface0) continue;
    const long i = kept_at(u.tris, ford, cav.fasup[q]);
    if (i < 0) return false;
    for (int k = 1; k <= 3; ++k) {
      const int g = u.fsave[8 * std::size_t(i) + std::size_t(k + 3)];
      if (g != 0 && kept_at(u.tris, ford, g > 0 ? g : -g) < 0) return false;
    }
  }
  // The edge table is the last step that can fail, so it comes after the checks and before the
  // first write to the mesh tables.
  CavWork& w = *c.work;
  if (w.nrem + w.ntyp + w.nadd > 0) {
    int ierr = 0;
    rescavedge_(c.cav.mesh, ipins, w.nrem, w.remed.get(), w.ntyp, w.typed.get(), w.nadd, w.added.get(), ierr);
    if (ierr != 0) return false;
    // The changes are undone now; cleared counts keep them from being undone a second time.
    w.nrem = w.ntyp = w.nadd = 0;
  }
  const Cols<int> tm(m.intmat, 4), ev(m.esuel, 4), bf(m.bface, 4), fs(m.fsufa, 4);
  // Writes back the whole kept set and not just the cavity. Tetrahedra the operator did not touch
  // receive the values they already have.
  for (std::size_t q = 0; q < u.tets.size(); ++q) {
    const int e = u.tets[q];
    tm(1, e) = u.tsave[5 * q];
    for (int k = 1; k <= 4; ++k) ev(k, e) = u.tsave[5 * q + std::size_t(k)];
  }
  for (std::size_t q = 0; q < u.tris.size(); ++q)
    for (int k = 1; k <= 4; ++k)
      bf(k, u.tris[q]) = u.fsave[8 * q + std::size_t(k - 1)], fs(k, u.tris[q]) = u.fsave[8 * q + std::size_t(k + 3)];
  // Cutting the counts drops the tetrahedra and triangles the operator appended. Mesh and view are
  // set together so that they stay equal.
  m.nelem = c.cav.nelem = u.nelem0, m.nface = c.cav.nface = u.nface0;
  // the germs of the vertices the new tetrahedra and triangles took
  const Vec1<int> base(m.base), fbase = c.t->fbase.v();
  // The germs of these vertices may name tetrahedra or triangles that have just been dropped. The
  // first vertex must be back in place before this loop, since it is read here as an index.
  const Vec1<const int> lpoib(m.lpoib);
  for (int q = 0; q < cav.nesup; ++q)
    for (int k = 1; k <= 4; ++k) base[tm(k, cav.elsup[q])] = cav.elsup[q];
  for (int q = 0; q < cav.nfsup; ++q)
    if (const int f = cav.fasup[q]; f <= u.nface0 && bf(1, f) > 0)
      for (int k = 1; k <= 3; ++k)
        if (const int ib = lpoib[bf(k, f)]; ib > 0) fbase[ib] = f;
  *c.itf.nfabo = nfabo0;
  return true;
}

}  // namespace

// A snapshot: the counts are copied, so a view must be made again after tetrahedra or triangles
// are added or dropped. Of the mesh tables, coltet alone is handed over writable.
BlItfMesh itfmesh_(const msh& m, Vec1<const int> coltyp) {
  BlItfMesh v;
  v.npoin = m.npoin, v.nelem = m.nelem, v.nface = m.nface;
  v.coord = Cols<const double>(m.coord, 3);
  v.intmat = Cols<const int>(m.intmat, 4), v.esuel = Cols<const int>(m.esuel, 4);
  v.coltet = Vec1<int>(m.coltet), v.coltyp = coltyp;
  v.bface = Cols<const int>(m.bface, 4), v.lfasu = Vec1<const int>(m.lfasu);
  v.verbosity = bl_verbosity(m.iopt);
  return v;
}

// Unlike the mesh view, nfabo is a pointer to the count in the tables: an interface update through
// the view is seen at once by all who read t.nfabo.
BlItf itf_of_(BlTables& t) {
  BlItf itf;
  itf.mfabo = t.mfabo, itf.nfabo = &t.nfabo;
  itf.bfabo = t.bfabo.c(4), itf.levoi = t.levoi.c(4);
  itf.fabref = t.fabref.v(), itf.fagerm = t.fagerm.v();
  itf.counter = &t.counter, itf.pstamp = t.pstamp.v(), itf.fstamp = t.bstamp.v();
  return itf;
}

void make_insctx_(BlInsCtx& c, msh& m, BlTables& t, Vec1<const int> coltyp, Vec1<const int> iblref, int clayer,
                  int il) {
  c.mesh = &m, c.t = &t;
  c.cav = cavmesh_of(m);
  // The work arrays are made on the first call and used again when the context is set up for
  // another layer.
  if (!c.work) c.work = std::make_unique<CavWork>(4);
  // The vectors get their size before their addresses go into c.lists. Resizing one of them later
  // would leave the lists pointing at freed memory.
  c.elsup.assign(kInsMesup + 1, 0), c.fasup.assign(kInsMfsup + 1, 0), c.shell.assign(kInsMshell + 1, 0);
  c.lists.mesup = kInsMesup, c.lists.elsup = c.elsup.data();
  c.lists.mfsup = kInsMfsup, c.lists.fasup = c.fasup.data();
  c.itf = itf_of_(t);
  c.coltyp = coltyp, c.iblref = iblref;
  c.clayer = clayer, c.il = il;
}

int fabogerm_(Cols<const int> bface, Cols<const int> intmat, Cols<const int> esuel, int elem, int iface, int& ierr) {
  ierr = 0;
  // A face next to the boundary stores minus a triangle number: elem -12 reads the tetrahedron in
  // column 4 of triangle 12. Otherwise elem is a tetrahedron and iface one of its faces 1..4, and
  // the germ is the neighbour across it.
  if (elem < 0) {
    const int g = bface(4, -elem);
    if (g > 0) return g;
    kprint("  ## ERROR: FABOGERM: INVALID GERM (1)  ");
    kprint("  IELEM = ", g);
    ierr = 1;
    return 0;
  }
  // elem 0 or a face number outside 1..4 gives 0 without touching esuel, and so ends in the error
  // below.
  const int g = elem > 0 && iface >= 1 && iface <= 4 ? esuel(iface, elem) : 0;
  if (g <= 0) {
    kprint("  ## ERROR: FABOGERM: INVALID GERM (2)  ");
    kprint("  IELEM = ", g);
    ierr = 1;
    return 0;
  }
  // A first vertex of 0 or less marks a removed tetrahedron, from which no cavity can start.
  if (intmat(1, g) <= 0) {
    kprint("  ## ERROR: FABOGERM: INVALID GERM (3)  ");
    kprint("  IELEM = ", g, "=", intmat(1, g), intmat(2, g), intmat(3, g), intmat(4, g));
    ierr = 1;
    return 0;
  }
  return g;
}

void blupdatebase_(int nelem0, int nelem, int nface0, int nface, Cols<const int> intmat, Cols<const int> bface,
                   Vec1<int> fwork, Vec1<const int> lpoib, Vec1<int> base, Vec1<int> fbase) {
  // Goes over the new triangles only. When a boundary point lies in several, the last one stays as
  // its germ; any live triangle at the point will do. Points with lpoib 0 have no boundary record
  // and no entry in fbase.
  for (int j = nface0 + 1; j <= nface; ++j) {
    if (bface(1, j) > 0)
      for (int k = 1; k <= 3; ++k) {
        const int ib = lpoib[bface(k, j)];
        if (ib > 0) fbase[ib] = j;
      }
    // Cleared for deleted slots too, so a new triangle starts without an old mark in the work
    // table.
    fwork[j] = 0;
  }
  // Points the operator reconnected get a live germ here. am_insmulti_ relies on it to recognise a
  // point that is already in the mesh.
  for (int e = nelem0 + 1; e <= nelem; ++e)
    if (intmat(1, e) > 0)
      for (int k = 1; k <= 4; ++k) base[intmat(k, e)] = e;
}

void findnorpoin_(int ld, int nlnor, Cols<const int> lnor, int inor, int mpoil, int& npoil, int* lpoil, int* lnors,
                  int& ierr) {
  ierr = 0;
  int head = 0;
  // The chain can only be followed forwards, so starting at a normal in its middle would lose the
  // base points before it. The head is looked up and must be inor itself.
  normalhead_(ld, nlnor, lnor, inor, head);
  if (head != inor) {
    kprint("  ## ERROR: FINNORPOIN: FIRST NORMAL ");
    kprint("  IS NOT THE HEAD OF THE LIST ! ");
    kprint("  NORMAL GICEN ", inor, " HEAD ", head);
    ierr = 1;
    return;
  }
  npoil = 0;
  // Row 5 links to the next normal of the chain, 0 at its end, and row 6 holds the base point.
  // lnors and lpoil stay parallel: the same place gives a normal and its point.
  for (int n = inor; n != 0; n = lnor(5, n)) {
    // A chain longer than the arrays ends the run, since a shortened chain would give a patch with
    // a hole.
    if (npoil >= mpoil) {
      kprint("  ## ERROR: FINNORPOIN: INCREASE MPOIL ", mpoil);
      kprint("  RE_COMPILATION NEEDED ");
      vardoa_internalexit_();
    }
    lnors[npoil] = n, lpoil[npoil] = lnor(6, n);
    ++npoil;
  }
}

void findfalist_(msh& m, Cols<const int> tris, Cols<const int> neigh, StampCounter& counter, Vec1<int> fstamp,
                 Vec1<const int> germ, int np, const int* pts, const int* nors, int mlist, int& nlist, int* list,
                 int mited, int& nedge, int* edges, int debug, int& ierr) {
  // The stamp marks the faces taken so far, which spares clearing the table from one call to the
  // next.
  const int s = counter.fresh();
  ierr = 0, nlist = 0, nedge = 0;
  if (debug == 1) {
    KLine l;
    l.text("  entering findfalist : points ");
    for (int i = 0; i < np; ++i) l.integer(pts[i]);
    l.flush_line();
  }
  if (np <= 0) return;
  std::array<int, kInsMball + 2> ball{}, pos{};
  int nball = 0;
  for (int i = 0; i < np; ++i) {
    const int p = pts[i];
    if (debug == 1) kprint("  full visibility normal ! ");
    int werr = 0;
    // The ball is walked from the germ face of p, so germ must name a live face at p. An outdated
    // germ shows up below as a face that does not hold p, code 9.
    ballfri_nm_(tris, neigh, p, germ[p], kInsMball, nball, Vec1<int>(ball.data()), Vec1<int>(pos.data()), werr);
    if (debug == 1) kprint(" findfalist: ballfri ", p, " number of faces ", nball);
    if (werr != 0) {
      kprint("  ## ERROR: FINDFALIST: BALLFRI FAILS   ");
      KLine a, b;
      a.text("  POINTS  "), b.text("  NORMALS ");
      for (int q = 0; q < np; ++q) a.integer(pts[q]), b.integer(nors[q]);
      a.flush_line(), b.flush_line();
      ierr = werr;
      return;
    }
    for (int j = 0; j < nball; ++j) {
      const int f = ball[std::size_t(j)];
      if (tris(1, f) != p && tris(2, f) != p && tris(3, f) != p) {
        kprint("  ## unconnected faces => re-compute normal ! ", p);
        ierr = 9;
        return;
      }
      // Balls of neighbouring base points overlap; a face shared by two of them is listed once.
      if (fstamp[f] == s) continue;
      if (nlist >= mlist) {
        kprint("  ## ERROR: FINDFALIST: INCREASE MLIST ", mlist);
        ierr = 10;
        return;
      }
      fstamp[f] = s, list[nlist++] = f;
    }
  }
  if (debug == 1) {
    kprint(" number of faces ", nball);
    for (int j = 0; j < nball; ++j) {
      const int f = ball[std::size_t(j)];
      kprint("face ", f, tris(1, f), tris(2, f), tris(3, f));
    }
  }
  std::array<int, kInsMball> codes{};
  for (int i = 0; i < np; ++i) {
    int ncode = 0, herr = 0;
    am_hshgepo_(m, nors[i], kInsMball, ncode, codes.data(), herr);
    for (int q = 0; q < ncode; ++q) {
      // An entry packs a face and one of its edges as 4 * face + edge: 70 is face 17, edge 2,
      // since 70 = 4 * 17 + 2. A remainder of 0 is no edge and is skipped.
      const int f = codes[std::size_t(q)] / 4, j = codes[std::size_t(q)] % 4;
      // The entry counts only when its face is already in the patch and the edge passes through
      // this base point. The face across that edge is then added, so that the patch continues over
      // it.
      if (f < 1 || j < 1 || fstamp[f] != s) continue;
      if (!on_edge(pts[i], tris(kTriEdge[j - 1][0], f), tris(kTriEdge[j - 1][1], f))) continue;
      const int g = neigh(j, f);
      if (g <= 0 || fstamp[g] == s) continue;
      if (nlist >= mlist) {
        kprint("  ## ERROR: FINDFALIST: INCREASE MLIST ", mlist);
        ierr = 10;
        return;
      }
      fstamp[g] = s, list[nlist++] = g;
      if (debug == 1) kprint(" continuity face ", g, tris(1, g), tris(2, g), tris(3, g));
    }
  }
  if (nlist == 0) return;
  // Two stamps in a row: s1 for a listed face not yet reached, s2 for a reached one. The stamp s
  // is overwritten on the listed faces and has no further use.
  const int s1 = counter.take(2), s2 = s1 + 1;
  for (int i = 0; i < nlist; ++i) fstamp[list[i]] = s1;
  std::array<int, kInsMball> stack{};
  int ns = 0;
  fstamp[list[0]] = s2, stack[std::size_t(ns++)] = list[0];
  // Spreads from the first face over positive neighbours only. Open edges and edges of more than
  // two faces are not crossed, so a patch joined only by those counts as disconnected.
  while (ns > 0) {
    const int f = stack[std::size_t(--ns)];
    for (int j = 1; j <= 3; ++j) {
      const int g = neigh(j, f);
      if (g <= 0 || fstamp[g] != s1) continue;
      if (ns >= kInsMball) {
        ierr = 1;
        return;
      }
      fstamp[g] = s2, stack[std::size_t(ns++)] = g;
    }
  }
  // A face left at s1 was not reached: the patch is in several pieces, code 10.
  for (int i = 0; i < nlist; ++i)
    if (fstamp[list[i]] != s2) {
      ierr = 10;
      return;
    }
  for (int i = 0; i < nlist; ++i) {
    const int f = list[i];
    for (int j = 1; j <= 3; ++j) {
      const int g = neigh(j, f), a = tris(kTriEdge[j - 1][0], f), b = tris(kTriEdge[j - 1][1], f);
      // An inner edge is seen from both of its faces and taken from the higher one: between faces
      // 12 and 30 it is taken at f = 30, as 12 < 30. An edge to a live face outside the patch is
      // not taken. An open edge is taken when it touches a base point.
      bool take = false;
      if (g > 0) {
        take = fstamp[g] == s2 && g < f;
      } else {
        for (int q = 0; q < np && !take; ++q) take = on_edge(pts[q], a, b);
      }
      if (!take) continue;
      if (nedge >= mited) {
        kprint("  ## ERROR: FINDFALIST: INCREASE MITED ", mited);
        kprint("  RE-COMPILATION NEEDED ");
        vardoa_internalexit_();
      }
      // Three numbers per edge: the smaller end, the larger end and the face it was found from,
      // which later gives a tetrahedron to start at.
      edges[3 * nedge] = std::min(a, b), edges[3 * nedge + 1] = std::max(a, b), edges[3 * nedge + 2] = f;
      ++nedge;
    }
  }
}

void blclone_(int mpoin, int mboun, int& npoin, int& nboun, int b, int q, Cols<double> coord, Vec1<int> lpoib,
              Vec1<int> lpoin, Cols<int> bconi, Cols<double> bconr, Vec1<int> a1, Vec1<int> a2, Vec1<int> a3,
              Vec1<int> fbase, Cols<double> met, int& ierr) {
  ierr = 1;
  // Both limits are tested before a count is raised, so ierr 1 leaves points and boundary records
  // as they were.
  if (npoin >= mpoin) return;
  const int bq = lpoib[q];
  if (bq != 0 && nboun >= mboun) return;
  ierr = 0;
  const int n = ++npoin;
  lpoib[n] = 0, lpoin[n] = n, a1[n] = a2[n] = a3[n] = 0;
  // Places the clone beyond q on the line from b: with b at 0 and q at 10 it lies at 12.
  for (int k = 1; k <= 3; ++k) coord(k, n) = coord(k, b) + 1.2 * (coord(k, q) - coord(k, b));
  for (int k = 1; k <= 6; ++k) met(k, n) = met(k, q);
  if (bq == 0) return;
  const int nb = ++nboun;
  lpoib[n] = nb;
  // The copied record must name its own point; the rest is taken over from q so the clone carries
  // the same boundary data.
  bconi(1, nb) = n;
  for (int k = 2; k <= kBconiLd; ++k) bconi(k, nb) = bconi(k, bq);
  for (int k = 1; k <= kBconrLd; ++k) bconr(k, nb) = bconr(k, bq);
  // No triangle holds the clone yet. The 0 stays until blupdatebase_ finds one among the new
  // triangles.
  fbase[nb] = 0;
}

void revalnor_(int nface, int& ifail) {
  ifail = 1;
  if (nface <= 512) kprint("   ** internal reval normal deactivated ");
}

namespace {

// The steps of one normal insertion, over the context.
class NormalInsertion {
 public:
  // Made anew for each normal: patch() appends to nlist_ without clearing it and relies on the
  // zero it starts from. cavity() resets its own lists and can therefore be called again.
  NormalInsertion(BlInsCtx& c, int inor, int ip, int npoi1)
      : c_(c), m_(*c.mesh), t_(*c.t), inor_(inor), ip_(ip), npoi1_(npoi1), bf_(t_.bfabo.c(4)), lv_(t_.levoi.c(4)),
        intmat_(m_.intmat, 4), esuel_(m_.esuel, 4), bface_(m_.bface, 4), coltet_(m_.coltet) {}

  int run();

 private:
  int patch();
  int cavity();
  int flat_hull(int p) const;
  int unflatten(int p);
  int add_tet(int e);
  int germ_of(int f, int& g);
  [[noreturn]] void surface_point_lost();

  BlInsCtx& c_;
  msh& m_;
  BlTables& t_;
  const int inor_, ip_, npoi1_;
  const Cols<int> bf_, lv_;
  const Cols<const int> intmat_, esuel_, bface_;
  const Vec1<int> coltet_;
  // The base points of the chain and, in the same places, their normals.
  int npoil_ = 0;
  std::array<int, kInsMpoil> lpoil_{}, lnors_{};
  // The patch: first the faces round the base points, then the continuity faces. It is not changed
  // after patch(), so both tries of run() use the same one.
  int nlist_ = 0;
  std::array<int, kInsMlist> lfabo_{};
  int nited_ = 0;
  std::array<int, 3 * kInsMited> ited_{};
  int mark_ = 0;  // the tetrahedron mark of the cavity being made
};

bool layer_colour(const BlInsCtx& c, int colour) { return c.coltyp[colour] == 2; }

// Does for the tables of the context what findfalist_ does for tables passed in. Returns 0, or 1
// for a failed ball walk or a full stack, 9 for an outdated germ, and 10 for a patch that is
// empty, disconnected or too large.
int NormalInsertion::patch() {
  Vec1<int> fstamp = t_.bstamp.v();
  StampCounter& counter = t_.counter;
  const int s = counter.fresh();
  std::array<int, kInsMball + 2> ball{}, pos{};
  for (int j = 0; j < npoil_; ++j) {
    const int p = lpoil_[std::size_t(j)];
    int nball = 0, werr = 0;
    ballfri_nm_(Cols<const int>(bf_), Cols<const int>(lv_), p, t_.fagerm.v()[p], kInsMball, nball,
                Vec1<int>(ball.data()), Vec1<int>(pos.data()), werr);
    if (werr != 0) {
      kprint("  ## ERROR: FINDFALIST: BALLFRI FAILS   ");
      KLine a, b;
      a.text("  POINTS  "), b.text("  NORMALS ");
      for (int q = 0; q < npoil_; ++q) a.integer(lpoil_[std::size_t(q)]), b.integer(lnors_[std::size_t(q)]);
      a.flush_line(), b.flush_line();
      return 1;
    }
    for (int q = 0; q < nball; ++q) {
      const int f = ball[std::size_t(q)];
      if (bf_(1, f) != p && bf_(2, f) != p && bf_(3, f) != p) {
        kprint("  ## unconnected faces => re-compute normal ! ", p);
        return 9;
      }
      if (fstamp[f] == s) continue;
      if (nlist_ >= kInsMlist) {
        kprint("  ## ERROR: FINDFALIST: INCREASE MLIST ", kInsMlist);
        return 10;
      }
      fstamp[f] = s, lfabo_[std::size_t(nlist_++)] = f;
    }
  }
  // Continuity faces across the edges the normal-to-face map names.
  std::array<int, kInsMball> codes{};
  for (int j = 0; j < npoil_; ++j) {
    int ncode = 0, herr = 0;
    am_hshgepo_(m_, lnors_[std::size_t(j)], kInsMball, ncode, codes.data(), herr);
    const int p = lpoil_[std::size_t(j)];
    for (int q = 0; q < ncode; ++q) {
      const int e = codes[std::size_t(q)] / 4, k = codes[std::size_t(q)] % 4;
      // The upper limit is tested before the stamp is read, because an entry of the map may name a
      // face number the interface does not have.
      if (e < 1 || e > t_.nfabo || k < 1 || fstamp[e] != s) continue;
      if (!on_edge(p, bf_(kTriEdge[k - 1][0], e), bf_(kTriEdge[k - 1][1], e))) continue;
      const int g = lv_(k, e);
      if (g <= 0 || fstamp[g] == s) continue;
      if (nlist_ >= kInsMlist) {
        kprint("  ## ERROR: FINDFALIST: INCREASE MLIST ", kInsMlist);
        return 10;
      }
      fstamp[g] = s, lfabo_[std::size_t(nlist_++)] = g;
    }
  }
  // The first face is used below as the start of the spread, so an empty patch has to leave here.
  if (nlist_ == 0) return 10;
  // Connectivity through the interface neighbours.
  const int s1 = counter.take(2), s2 = s1 + 1;
  for (int i = 0; i < nlist_; ++i) fstamp[lfabo_[std::size_t(i)]] = s1;
  std::array<int, kInsMball> stack{};
  int ns = 0;
  fstamp[lfabo_[0]] = s2, stack[std::size_t(ns++)] = lfabo_[0];
  while (ns > 0) {
    const int f = stack[std::size_t(--ns)];
    for (int k = 1; k <= 3; ++k) {
      const int g = lv_(k, f);
      if (g <= 0 || fstamp[g] != s1) continue;
      // The stack is bounded; giving up with code 1 refuses the normal instead of writing past the
      // array.
      if (ns >= kInsMball) return 1;
      fstamp[g] = s2, stack[std::size_t(ns++)] = g;
    }
  }
  for (int i = 0; i < nlist_; ++i)
    if (fstamp[lfabo_[std::size_t(i)]] != s2) return 10;
  // The patch edges: inner edges once, open edges through a base point of the chain.
  const int sp = counter.fresh();
  for (int j = 0; j < npoil_; ++j) t_.pstamp.v()[lpoil_[std::size_t(j)]] = sp;
  nited_ = 0;
  for (int i = 0; i < nlist_; ++i) {
    const int f = lfabo_[std::size_t(i)];
    for (int k = 1; k <= 3; ++k) {
      const int nb = lv_(k, f), a = bf_(kTriEdge[k - 1][0], f), b = bf_(kTriEdge[k - 1][1], f);
      // For an edge with a neighbour the lower face number decides, so it is taken once; an open
      // edge has one face and needs a base point at one end.
      const bool take =
          nb > 0 ? fstamp[nb] == s2 && nb < f : t_.pstamp.v()[a] == sp || t_.pstamp.v()[b] == sp;
      if (!take) continue;
      if (nited_ >= kInsMited) {
        kprint("  ## ERROR: FINDFALIST: INCREASE MITED ", kInsMited);
        kprint("  RE-COMPILATION NEEDED ");
        vardoa_internalexit_();
      }
      ited_[std::size_t(3 * nited_)] = std::min(a, b), ited_[std::size_t(3 * nited_ + 1)] = std::max(a, b);
      ited_[std::size_t(3 * nited_ + 2)] = f;
      ++nited_;
    }
  }
  return 0;
}

// The germ beyond patch face f; code 1 after the messages when there is none or it is a layer tet.
int NormalInsertion::germ_of(int f, int& g) {
  int gerr = 0;
  // Column 4 of the face is what lies on its layer side and lv_(4, f) the face number within it.
  // fabogerm_ steps across to the volume side, where the cavity has to start.
  g = fabogerm_(bface_, intmat_, esuel_, bf_(4, f), lv_(4, f), gerr);
  if (gerr != 0) {
    kprint(" from bfabo ", f, " bfabo ", bf_(1, f), bf_(2, f), bf_(3, f), bf_(4, f), " elem ", bf_(4, f));
    const int e = bf_(4, f);
    if (e > 0) {
      kprint(" intmat ", intmat_(1, e), intmat_(2, e), intmat_(3, e), intmat_(4, e), " col ", coltet_[e]);
      kprint(" elem ", e, " esuel  ", esuel_(1, e), esuel_(2, e), esuel_(3, e), esuel_(4, e));
    }
    return 1;
  }
  // The cavity is cut out of the volume that has no layers yet. A layer tetrahedron beyond the
  // patch would mean re-meshing finished layers, so the normal is refused.
  if (layer_colour(c_, coltet_[g])) {
    kprint("  ## ERROR: INSNORMAL: INVALID TET COLOR: INSNORMAL ");
    kprint("  IELEM =  ", g, " COLOR = ", coltet_[g], " TAG ", 2);
    kprint("  INSERTING NORMAL ", inor_, "  POINT ", ip_, npoi1_);
    return 1;
  }
  return 0;
}

// Appends tetrahedron e (unmarked) to the cavity with its boundary triangles through ip.
int NormalInsertion::add_tet(int e) {
  Vec1<int> lelem(m_.lelem);
  // Makes adding twice harmless: patch faces and edge shells often lead to the same tetrahedron.
  // mark_ must have been drawn by cavity() before.
  if (lelem[e] == mark_) return 0;
  CavLists& cav = c_.lists;
  // Tested before the mark is set, so a tetrahedron that found no room is not taken for a member
  // later.
  if (cav.nesup >= cav.mesup) return 1000;
  lelem[e] = mark_;
  cav.elsup[cav.nesup++] = e;
  for (int k = 1; k <= 4; ++k) {
    const int v = esuel_(k, e);
    if (v >= 0) continue;
    const int tri = -v;
    // Only triangles at the base point are listed. run() picks from them the surface faces for a
    // point on the boundary.
    if (bface_(1, tri) != ip_ && bface_(2, tri) != ip_ && bface_(3, tri) != ip_) continue;
    if (cav.nfsup >= cav.mfsup) return 1000;
    cav.fasup[cav.nfsup++] = tri;
  }
  return 0;
}

// The first face of the cavity's hull towards a tetrahedron outside it, away from the base point,
// that would make with point p a tetrahedron of relative volume (volume over the cube of its
// longest edge) below kInsFlatRelVolume: the tetrahedron beyond it (0 when there is none, -1 when
// it is of another colour and the cavity may not take it).
int NormalInsertion::flat_hull(int p) const {
  const Vec1<const int> lelem(m_.lelem);
  const CavLists& cav = c_.lists;
  const Cols<const double> x(m_.coord, 3);
  for (int q = 0; q < cav.nesup; ++q) {
    const int e = cav.elsup[q];
    for (int k = 1; k <= 4; ++k) {
      const int v = esuel_(k, e);
      if (v <= 0 || lelem[v] == mark_) continue;  // boundary triangles: the operator re-meshes or tests them
      const int a = intmat_(kTetFace[k - 1][0], e), b = intmat_(kTetFace[k - 1][1], e), c = intmat_(kTetFace[k - 1][2], e);
      if (a == p || b == p || c == p || a == ip_ || b == ip_ || c == ip_) continue;  // the operator grows past these
      // Colours are compared across the hull face, so the cavity does not grow from one region
      // into another. The first flat face found is returned, as the hull changes with the next
      // tetrahedron.
      if (flat_tet(x, a, b, c, p)) return coltet_[v] == coltet_[e] ? v : -1;
    }
  }
  return 0;
}

// Takes into the cavity the tetrahedra beyond its hull faces that would leave a nearly flat
// tetrahedron with p, a few rounds at most: 0 when none is left, else kInsFlatCavity (the point
// is refused, like the other refusals, and tried again in the next pass).
int NormalInsertion::unflatten(int p) {
  // Each round takes in one tetrahedron, so at most kInsFlatRounds are added. The hull is searched
  // again every time because a new member brings new faces; the call after the loop tests the hull
  // the last round left.
  for (int round = 0; round < kInsFlatRounds; ++round) {
    const int v = flat_hull(p);
    if (v == 0) return 0;
    // A full list (1000 from add_tet) is reported as a flat cavity as well, since the flat
    // tetrahedron cannot be avoided.
    if (v < 0 || add_tet(v) != 0) return kInsFlatCavity;
  }
  return flat_hull(p) == 0 ? 0 : kInsFlatCavity;
}

int NormalInsertion::cavity() {
  view_from_mesh(c_);
  // A new mark empties the set of members at once. It goes with clearing the counts below: with
  // the old mark, members of an earlier try would be skipped by add_tet and be missing from the
  // list.
  mark_ = volmark::fresh_mark(c_.cav);
  m_.stamp = c_.cav.imark;
  c_.lists.nesup = c_.lists.nfsup = 0;
  for (int i = 0; i < nlist_; ++i) {
    int g = 0;
    if (const int e = germ_of(lfabo_[std::size_t(i)], g)) return e;
    if (const int e = add_tet(g)) return e;
  }
  int* shell = c_.shell.data() + 1;
  for (int r = 0; r < nited_; ++r) {
    const int a = ited_[std::size_t(3 * r)], b = ited_[std::size_t(3 * r + 1)], f = ited_[std::size_t(3 * r + 2)];
    if (f <= 0) {
      kprint("  ## ERROR: INSNORMAL: INVALID GERM IN ITEDGE  ");
      kprint("  IFA = ", f);
      kprint("  INSERTING NORMAL ", inor_, "  POINT ", ip_, npoi1_);
      vardoa_internalexit_();
    }
    int g = 0;
    if (const int e = germ_of(f, g)) return e;
    int found = -1;
    // Finds which of the six edges of g joins a and b. Both directions are compared, because the
    // patch edge is stored with its smaller end first whatever its order in g.
    for (int q = 0; q < 6 && found < 0; ++q) {
      const int va = intmat_(kTetEdgeOther[q][0], g), vb = intmat_(kTetEdgeOther[q][1], g);
      if ((va == a && vb == b) || (va == b && vb == a)) found = q;
    }
    if (found < 0) {
      kprint("  ## ERROR: INSNORMAL: CANNOT FIND EDGE ", a, b, "  IN ELEMENT ", g, "= ", intmat_(1, g), intmat_(2, g),
             intmat_(3, g), intmat_(4, g));
      return 1;
    }
    // The ends are read again from g so that all four vertices come from one row of the table, the
    // edge first and then the two vertices off it.
    const int va = intmat_(kTetEdgeOther[found][0], g), vb = intmat_(kTetEdgeOther[found][1], g);
    int vc = intmat_(kTetEdgeOther[found][2], g), vd = intmat_(kTetEdgeOther[found][3], g);
    int nsh = 0, face1 = 0, face2 = 0, iopen = 0, serr = 0;
    shell3nm_(g, va, vb, vc, vd, intmat_, esuel_, kInsMshell, nsh, Vec1<int>(shell), face2, face1, iopen, serr);
    if (serr != 0) {
      kprint("  ## ERROR:INSNORMAL: SHELL3NM FAILS ", va, vb, "  IELEM ", g, "=", intmat_(1, g), intmat_(2, g),
             intmat_(3, g), intmat_(4, g));
      return 1;
    }
    for (int q = 0; q < nsh; ++q) {
      const int e = shell[q];
      // The shell goes right round the edge and so passes through the layers on the near side.
      // Those tetrahedra are left out, which keeps the cavity on the volume side.
      if (e < 1 || layer_colour(c_, coltet_[e])) continue;
      if (const int code = add_tet(e)) return code;
    }
  }
  return 0;
}

void NormalInsertion::surface_point_lost() {
  kprint("  ## ERROR: AM_INSNORMA: SURFACE POINT NOT CONNECTED ", ip_, npoi1_);
  write_itf_live("intsurf1.meshb", m_, c_.itf);
  vardoa_internalexit_();
}

int NormalInsertion::run() {
  int ierr = 0;
  findnorpoin_(lnorw::size, t_.nlnor, t_.lnor.c(lnorw::size), inor_, kInsMpoil, npoil_, lpoil_.data(), lnors_.data(),
               ierr);
  if (ierr != 0) return 1;
  // The steps build on one another: the chain gives the base points, these the patch, and the
  // patch the cavity. Nothing in the mesh has changed up to the first call of insmetgen_, so these
  // returns need no undoing.
  if (const int e = patch()) return e;
  // Visibility of every patch face from the new point.
  if (npoi1_ <= 0) {
    kprint("  attention npoi1 ", npoi1_);
    vardoa_internalexit_();
  }
  const Cols<const double> coord(m_.coord, 3);
  for (int i = 0; i < nlist_; ++i) {
    const int f = lfabo_[std::size_t(i)];
    // The last two vertices of the face are swapped: face (5, 6, 7) is tested as (5, 7, 6, npoi1).
    // The swap reverses the sign of the volume, which suits a new point on the side away from the
    // layer tetrahedron. One face that fails refuses the normal with code 2000.
    const int tet[4] = {bf_(1, f), bf_(3, f), bf_(2, f), npoi1_};
    double vol[2] = {0, 0}, hlast = 0;
    int iflag = 0, nneg = 0;
    voltetloc3_(1, 1, Cols<const int>(tet, 4), coord, Vec1<double>(vol), iflag, nneg, hlast, -1.0);
    if (iflag != 0) {
      if (t_.lnor.c(lnorw::size)(lnorw::kind, inor_) == 0 && bl_traces(bl_verbosity(m_.iopt)))
        kprint("   ** internal reval normal deactivated ");
      return 2000;
    }
  }
  const Vec1<int> lpoib(m_.lpoib);
  const bool boundary = lpoib[npoi1_] > 0, trace = bl_traces(bl_verbosity(m_.iopt));
  std::array<int, kInsMgefa> lgefa{};
  // The loop runs twice at most: a first refusal puts in a helper point further out and goes round
  // again, a second one returns the operator's code.
  bool second = false;
  for (;;) {
    if (const int e = cavity()) return e;
    if (const int e = unflatten(npoi1_)) return e;
    int ngefa = 0;
    CavLists& cav = c_.lists;
    if (boundary) {
      for (int q = 0; q < cav.nfsup && ngefa < kInsMgefa; ++q) {
        const int tri = cav.fasup[q];
        const int ref = m_.lfasu[tri - 1];
        // Keeps the cavity triangles whose surface reference does not carry the value 1 in iblref.
        // For a boundary point the operator gets these as its surface part; a list that stays
        // empty is code 500.
        if (c_.iblref[ref] != 1) lgefa[std::size_t(ngefa++)] = tri;
      }
      if (ngefa == 0) {
        kprint("  ## ngefa = 0 for surface points (ip,npoi1) = ", ip_, npoi1_);
        for (int q = 0; q < cav.nesup; ++q) {
          const int e = cav.elsup[q];
          kprint(" elem ", e, "=", intmat_(1, e), intmat_(2, e), intmat_(3, e), intmat_(4, e), "      ", e, "=",
                 lpoib[intmat_(1, e)], lpoib[intmat_(2, e)], lpoib[intmat_(3, e)], lpoib[intmat_(4, e)]);
        }
        return 500;
      }
    }
    inssetdebug_(kInsDum, c_.insiopt, c_.insropt, 0);
    // The counts before the call tell new tetrahedra and triangles from old ones afterwards. Those
    // of the cavity are saved because the operator may change them, and a second try needs the
    // original list.
    const int nelem0 = m_.nelem, nface0 = m_.nface, nesup0 = cav.nesup, nfsup0 = cav.nfsup;
    int ifull = 0, iinfo[7] = {}, ierro = 0;
    double rinfo[3] = {};
    view_from_mesh(c_);
    insmetgen_(c_.cav, c_.insiopt, c_.insropt, npoi1_, ngefa, lgefa.data(), cav, *c_.work, ifull, iinfo, rinfo, ierro);
    view_to_mesh(c_);
    if (ierro != 0) {
      // A refusal of the cavity: the point is tried once more a little further out, then refused.
      if (trace) kprint(" insmetgen refused the cavity ", ierro, cav.nesup);
      if (trace && boundary) {
        kprint(" boundary condition    ", m_.bconi[std::size_t(lpoib[npoi1_] - 1) * kBconiLd + 3]);
        kprint(" surface in the cavity ", ngefa);
        kprint(" ierro ", ierro);
        kprint(" iprt ", c_.trace);
      }
      if (second) return ierro;
      second = true;
      // Room is tested before a table is written, both in the mesh and in the layer tables, and
      // for a boundary point also among the boundary records.
      if (m_.npoin >= m_.npmax || m_.npoin >= t_.mpoin || (boundary && m_.nbpoi >= m_.nbpmax)) return 1;
      // The outer point, a little further along the same direction.
      const int h = m_.npoin + 1, nb0 = m_.nbpoi;
      // The count is raised before view_from_mesh runs below; otherwise the operator would be
      // handed a point beyond its own npoin.
      m_.npoin = h;
      m_.pmark[h - 1] = 0, m_.lpoib[h - 1] = 0, m_.base[h - 1] = 0;
      t_.laypoi.v()[h] = 0;
      // the tables of the layers at h (its slot may have held a removed point): none of its own,
      // its background germ and wall data those of npoi1
      t_.iplay.v()[h] = t_.iparent.v()[h] = t_.ichild.v()[h] = t_.inorpt.v()[h] = t_.inscode.v()[h] = 0;
      t_.bakelm.v()[h] = t_.bakelm.v()[npoi1_], t_.dwall.v()[h] = t_.dwall.v()[npoi1_];
      for (int k = 1; k <= 3; ++k) t_.vnor0.c(3)(k, h) = t_.vnor0.c(3)(k, npoi1_);
      if (m_.gerbk != nullptr) m_.gerbk[h - 1] = m_.gerbk[npoi1_ - 1];
      if (m_.lpoin != nullptr) m_.lpoin[h - 1] = h;
      Cols<double> x(m_.coord, 3), met(m_.usrmet1, 6);
      // With the base point at 0 and npoi1 at 10, the outer point lies at 12. It keeps the metric
      // of npoi1.
      for (int k = 1; k <= 3; ++k) x(k, h) = x(k, ip_) + 1.2 * (x(k, npoi1_) - x(k, ip_));
      for (int k = 1; k <= 6; ++k) met(k, h) = met(k, npoi1_);
      if (boundary) {
        const int nb = ++m_.nbpoi, bq = lpoib[npoi1_];
        m_.lpoib[h - 1] = nb;
        Cols<int> bi(m_.bconi, kBconiLd);
        Cols<double> br(m_.bconr, kBconrLd);
        bi(1, nb) = h;
        for (int k = 2; k <= kBconiLd; ++k) bi(k, nb) = bi(k, bq);
        for (int k = 1; k <= kBconrLd; ++k) br(k, nb) = br(k, bq);
        t_.fbase.v()[nb] = 0;
      }
      // The outer point goes into the same cavity the operator has just refused for npoi1, so the
      // list gets its original length back.
      cav.nesup = nesup0, cav.nfsup = nfsup0;
      const int nelem1 = m_.nelem, nface1 = m_.nface;
      view_from_mesh(c_);
      insmetgen_(c_.cav, c_.insiopt, c_.insropt, h, ngefa, lgefa.data(), cav, *c_.work, ifull, iinfo, rinfo, ierro);
      view_to_mesh(c_);
      if (ierro != 0) {
        // Takes back the point and its boundary record by lowering the counts. The code shows that
        // the outer point failed too: a refusal 3 is returned as 2003.
        m_.npoin = h - 1, m_.nbpoi = nb0;
        m_.lpoib[h - 1] = 0;
        return 2000 + ierro;
      }
      // The germs must follow the new tetrahedra before the next round, which builds the cavity
      // again from what now lies beyond the patch. The patch itself is still valid, as the
      // interface has not been touched.
      blupdatebase_(nelem1, m_.nelem, nface1, m_.nface, intmat_, bface_, Vec1<int>(m_.lface), lpoib, Vec1<int>(m_.base),
                    t_.fbase.v());
      continue;
    }
    blupdatebase_(nelem0, m_.nelem, nface0, m_.nface, intmat_, bface_, Vec1<int>(m_.lface), lpoib, Vec1<int>(m_.base),
                  t_.fbase.v());
    // The surface germ of a boundary point must have been set from a new triangle just above. If
    // it is still 0, no surface triangle holds the point and the run ends.
    if (boundary && t_.fbase.v()[lpoib[npoi1_]] == 0) surface_point_lost();
    // The interface: the border edges of the patch through a base point of the chain.
    const int ivol = blinsgetivol_(kInsDum, c_.insiopt, c_.insropt);
    const int sp = t_.counter.fresh();
    for (int j = 0; j < npoil_; ++j) t_.pstamp.v()[lpoil_[std::size_t(j)]] = sp;
    // Room for all three edges of each face at two ends each, so the loop needs no test for a full
    // list.
    std::array<int, 6 * kInsMlist> lline{};
    int nline = 0;
    for (int i = 0; i < nlist_; ++i) {
      const int f = lfabo_[std::size_t(i)];
      for (int k = 1; k <= 3; ++k) {
        // An edge with a positive neighbour lies inside the interface; only open ones can be on
        // its border line. Their ends are kept in the order of the face, unlike those in ited_.
        if (lv_(k, f) > 0) continue;
        const int a = bf_(kTriEdge[k - 1][0], f), b = bf_(kTriEdge[k - 1][1], f);
        if (t_.pstamp.v()[a] != sp && t_.pstamp.v()[b] != sp) continue;
        lline[std::size_t(2 * nline)] = a, lline[std::size_t(2 * nline + 1)] = b;
        ++nline;
      }
    }
    ItfPatch p;
    p.nlist = nlist_, p.lfabo = lfabo_.data(), p.nline = nline, p.lline = lline.data(), p.ip = ip_, p.npoi1 = npoi1_;
    // Made only now, since it copies the counts and has to include the new tetrahedra and
    // triangles that itfupdate_ goes through.
    BlItfMesh view = itfmesh_(m_, c_.coltyp);
    itfupdate_(c_.clayer, view, nelem0, m_.nelem, nface0, m_.nface, inor_, Vec1<int>(m_.base), Vec1<int>(m_.lface),
               c_.itf, p, ivol, c_.trace, ierr);
    return ierr;
  }
}

}  // namespace

void insnormal_(BlInsCtx& c, int inor, int ip, int npoi1, int& ierr) {
  NormalInsertion n(c, inor, ip, npoi1);
  ierr = n.run();
}

void am_insmulti_(BlInsCtx& c, Vec1<const int> iopt, std::FILE* bldata, int nlist, const int* list) {
  if (nlist <= 0) return;
  msh& m = *c.mesh;
  BlTables& t = *c.t;
  inssetopt_(kInsDum, c.insiopt, c.insropt);
  inssetangm_(kInsDum, c.insiopt, c.insropt, 180.0);
  inssetqdotm_(kInsDum, c.insiopt, c.insropt, -1.0);
  inssetgeoapp_(kInsDum, c.insiopt, c.insropt, -1.0);
  inssetmdomn_(kInsDum, c.insiopt, c.insropt, 1);
  const Cols<const int> bf = t.bfabo.c(4), ln = t.lnor.c(lnorw::size);
  // Gives the vertices of live faces a germ face. patch() starts its walk round a base point from
  // it, so this must precede the first insertion. With several faces at a vertex the last one
  // stays.
  for (int i = 1; i <= t.nfabo; ++i)
    if (bf(1, i) > 0)
      for (int k = 1; k <= 3; ++k) t.fagerm.v()[bf(k, i)] = i;
  const int nelem0 = m.nelem;
  const Vec1<int> base(m.base), inscode = t.inscode.v(), parent = t.iparent.v(), layer = t.laypoi.v();
  const Cols<const int> tm(m.intmat, 4);
  // Each insertion changes the mesh round its neighbours, so a refused normal may succeed later.
  // With 10 normals the passes might give 7 and 3 refused, 1 and 2, then 0 and 2, where it stops.
  // Each further pass needs an insertion in the one before, so the loop ends.
  for (;;) {
    int inserted = 0, refused = 0;
    for (int q = 0; q < nlist; ++q) {
      const int inor = list[q];
      const int ip = ln(lnorw::base, inor), npoi1 = ln(lnorw::point, inor);
      if (ip <= 0 || npoi1 <= 0) continue;
      // A germ that is a live tetrahedron shows that the point is already in the mesh. This is
      // what limits later passes to the normals refused before.
      if (base[npoi1] > 0 && base[npoi1] <= m.nelem && tm(1, base[npoi1]) > 0) continue;
      c.lists.nesup = c.lists.nfsup = 0;
      int code = 0;
      insnormal_(c, inor, ip, npoi1, code);
      if (code == 0) {
        ++inserted, ++c.ninserted;
        // The new point lies one layer above its base point, whose layer must therefore be set
        // already.
        inscode[npoi1] = 0, parent[npoi1] = ip, layer[npoi1] = layer[ip] + 1;
      } else {
        ++refused;
        // Kept from the last try and overwritten by 0 if a later pass succeeds, so the report
        // shows the final reason.
        inscode[npoi1] = code;
      }
    }
    kprint(inserted, " inserted ", refused, " rejected ");
    if (refused == 0 || inserted == 0) break;
  }
  auto write_files = [&] {
    if (!bl_debug_meshes(bl_verbosity(m.iopt))) return;
    std::vector<int> colpoi(std::size_t(std::max(m.npoin, 1)), 0);
    if (!gmfwrtmshgeo2col_(&m, "smoo.meshb", 3, m.npoin, m.nelem, m.nface, Cols<const double>(m.coord, 3),
                           Cols<const int>(m.intmat, 4), Cols<const int>(m.bface, 4), Vec1<const int>(m.lfasu), m.nbpoi,
                           Cols<const int>(m.bconi, kBconiLd), Vec1<const int>(colpoi.data()),
                           Vec1<const int>(m.coltet)))
      gmf_debug_unwritten("smoo.meshb");
    std::vector<int> tris, refs;
    for (int f = 1; f <= t.nfabo; ++f)
      if (bf(1, f) > 0) tris.insert(tris.end(), {bf(1, f), bf(2, f), bf(3, f), 0}), refs.push_back(t.fabref.v()[f]);
    int st = t.counter.fresh() - 1;
    if (!gmfwrtmshblsurfref_("intsurf.meshb", 3, m.npoin, int(refs.size()), Cols<const double>(m.coord, 3),
                             Vec1<const int>(t.laypoi.data()), Cols<const double>(t.vnor0.c(3)), st, t.pstamp.v(),
                             Cols<const int>(tris.data(), 4), Vec1<const int>(refs.data())))
      gmf_debug_unwritten("intsurf.meshb");
    if (!gmfwrtsol_("intsurf.solb", 3, 1, m.npoin, Cols<const double>(t.dwall.data(), 1)))
      gmf_debug_unwritten("intsurf.solb");
  };
  if (at(iopt, Iopt::bl_report) == 1) {
    int ntet = 0;
    double hmin = 1e20;
    // Counts the live layer tetrahedra made by this call, those above nelem0 whose colour has type
    // 2, and finds the smallest height among them.
    for (int e = nelem0 + 1; e <= m.nelem; ++e)
      if (tm(1, e) > 0 && c.coltyp[m.coltet[e - 1]] == 2) ++ntet, hmin = std::min(hmin, m.helem[e - 1]);
    if (ntet > 0) {
      // Start values that any real layer number replaces. If no normal was inserted they are
      // printed as they are, 10000/-1.
      int nin = 0, nout = 0, lmin = 10000, lmax = -1;
      for (int q = 0; q < nlist; ++q) {
        const int npoi1 = ln(lnorw::point, list[q]);
        if (npoi1 <= 0) continue;
        if (inscode[npoi1] == 0) {
          ++nin, lmin = std::min(lmin, layer[npoi1]), lmax = std::max(lmax, layer[npoi1]);
        } else {
          kprint(" point ", npoi1, " rejected ", inscode[npoi1]);
          ++nout;
        }
      }
      char line[256];
      std::snprintf(line, sizeof line,
                    "%10d points %10d elements %10d normal(s) inserted %10d normal(s) rejected %12.4E min. height "
                    "%5d/%5d min/max layers",
                    t.nplay, ntet, nin, nout, hmin, lmin, lmax);
      kline(line);
      if (bldata != nullptr) {
        std::fprintf(bldata, "%s\n", line);
        std::fflush(bldata);
      }
      write_files();
      bystep_();
    }
  }
  write_files();
}

void insblcavity_(BlInsCtx& c, const int* insiopt, const double* insropt, int clayer, int ipins, CavLists& cav,
                  int nlist, const int* lfabo, int nline, const int* lline, int debug, int& ierro) {
  msh& m = *c.mesh;
  BlTables& t = *c.t;
  const Vec1<const int> lpoib(m.lpoib);
  // The number of faces before the call: faces above it are new, and restore_cavity returns to it.
  const int ib = lpoib[ipins], nfabo0 = *c.itf.nfabo;
  ItfPatch patch;
  patch.nlist = nlist, patch.lfabo = lfabo, patch.nline = nline, patch.lline = lline, patch.ip = ipins;
  std::vector<int> whole;  // the caller's patch and the faces it missed, when it missed some
  if (debug == 1) {
    kline(" **************************************");
    kprint(" debugging insblcavity ipins = ", ipins, " lpoib ", ib);
    const Cols<const int> bf = t.bfabo.c(4);
    for (int l = 0; l < nlist; ++l)
      if (lfabo[l] > 0) kprint(" fabo ", lfabo[l], bf(1, lfabo[l]), bf(2, lfabo[l]), bf(3, lfabo[l]));
    write_itf_live("intsurf0.meshb", m, c.itf);
  }
  std::array<int, kInsMgefa> lgefa{};
  int ngefa = 0;
  if (ib > 0)
    for (int q = 0; q < cav.nfsup; ++q) {
      const int f = cav.fasup[q];
      if (c.iblref[m.lfasu[f - 1]] == 1 || ngefa >= kInsMgefa) continue;
      lgefa[std::size_t(ngefa++)] = f;
      if (debug == 1) kprint(" gefac ", f, " lfasu ", m.lfasu[f - 1]);
    }
  if (debug == 1 && ib > 0) kprint(" ngefa ", ngefa);
  // Cleared only after lgefa has been filled from it: the operator receives the surface part
  // through lgefa and starts with an empty triangle list.
  cav.nfsup = 0;
  int iopt[kInsIoptLen];
  double ropt[kInsRoptLen];
  // Works on copies because the debug switch below must not reach the caller's options.
  std::copy(insiopt, insiopt + kInsIoptLen, iopt), std::copy(insropt, insropt + kInsRoptLen, ropt);
  if (debug == 1) {
    inssetdebug_(kInsDum, iopt, ropt, 1);
    kprint(" clayer ", clayer);
    if (!gmfwrtmshball3_("itf-cavity-ini.meshb", 3, m.npoin, ipins, Cols<const double>(m.coord, 3),
                         Cols<const int>(m.intmat, 4), cav.nesup, Vec1<const int>(cav.elsup)))
      gmf_debug_unwritten("itf-cavity-ini.meshb");
  }
  const int nelem0 = m.nelem, nface0 = m.nface;
  int ifull = 0, iinfo[7] = {};
  double rinfo[3] = {};
  const bool rebuild = blinsgetivol_(kInsDum, iopt, ropt) != 1;
  // Tested before the operator runs, so a flat cavity is refused with the mesh untouched and
  // nothing to put back.
  if (flat_cavity(c, ipins, cav)) {
    ierro = kInsFlatCavity;
  } else {
    // the cavities of boundary points, beside the border of the interface, are the ones whose
    // interface may not be rebuilt
    c.undo.kept = false;
    // Must come before insmetgen_, which overwrites what is kept here. For other points kept stays
    // false, restore_cavity returns false, and a failed rebuild then ends the layers.
    if (rebuild && ib > 0) keep_cavity(c, cav);
    c.work->nrem = c.work->ntyp = c.work->nadd = 0;  // the edge changes of this call only
    view_from_mesh(c);
    insmetgen_(c.cav, iopt, ropt, ipins, ngefa, lgefa.data(), cav, *c.work, ifull, iinfo, rinfo, ierro);
    view_to_mesh(c);
  }
  if (debug == 1) kprint(" insblcavity ", ipins, " ierro ", ierro);
  // The view is made after the operator so that its counts include the new tetrahedra.
  BlItfMesh view = itfmesh_(m, c.coltyp);
  if (ierro == 0) {
    blupdatebase_(nelem0, m.nelem, nface0, m.nface, Cols<const int>(m.intmat, 4), Cols<const int>(m.bface, 4),
                  Vec1<int>(m.lface), lpoib, Vec1<int>(m.base), t.fbase.v());
    if (ib > 0 && t.fbase.v()[ib] == 0) {
      kprint("  ## ERROR: AM_INSNORMA: SURFACE POINT NOT CONNECTED ", ipins);
      write_itf_live("intsurf1.meshb", m, c.itf);
      vardoa_internalexit_();
    }
    const int ivol = blinsgetivol_(kInsDum, iopt, ropt);
    if (bl_traces(bl_verbosity(m.iopt))) kprint(" nline ", nline);
    // With the value 1 the interface faces stay as they are and only the new tetrahedra are
    // handled. Otherwise the faces of the patch are replaced by new ones found among those
    // tetrahedra.
    if (ivol == 1) {
      itfvolume_(view, nelem0, m.nelem, c.itf, patch);
    } else {
      if (debug == 1) {
        kprint(" clayer ", clayer);
        cav.nesup = 0;
        for (int e = nelem0 + 1; e <= m.nelem && cav.nesup < cav.mesup; ++e) cav.elsup[cav.nesup++] = e;
        if (!gmfwrtmshball3_("itf-cavity-final.meshb", 3, m.npoin, ipins, Cols<const double>(m.coord, 3),
                             Cols<const int>(m.intmat, 4), cav.nesup, Vec1<const int>(cav.elsup)))
          gmf_debug_unwritten("itf-cavity-final.meshb");
      }
      ItfCandidates cand;
      if (!itfcandidates_(view, clayer, nelem0, m.nelem, cand, true) ||
          !itfuncovered_(view, c.itf, nelem0, m.nelem, ipins, cand)) {
        // a refusal: the cavity is put back below
        if (bl_traces(bl_verbosity(m.iopt))) kprint("  ## ERROR: UPDATEITFBO: HASH TAB FULL ", ipins);
        itferror_(nelem0, m.nelem, Vec1<int>(m.coltet));
        ierro = 501;
      } else {
        if (debug == 1) {
          kprint(" number of itf faces     ", cand.nf);
          kprint(" initial number of faces ", nlist);
          kprint(" nface0,nface ", nface0, m.nface);
        }
        // with the faces of the patch the caller did not list, whose tetrahedron went with the cavity
        std::array<int, 64> extra{};
        int nextra = 0;
        if (!unlisted_patch_faces(m, c.itf, nelem0, nlist, lfabo, int(extra.size()), nextra, extra.data())) {
          itferror_(nelem0, m.nelem, Vec1<int>(m.coltet));
          ierro = 1;
        } else {
          if (nextra > 0) {
            // The patch is widened in a vector of its own, since the caller's list is constant.
            // The vector is declared at the top of the function because patch.lfabo still points
            // into it in the checks at the end.
            whole.assign(lfabo, lfabo + nlist);
            whole.insert(whole.end(), extra.begin(), extra.begin() + nextra);
            patch.nlist = int(whole.size()), patch.lfabo = whole.data();
          }
          itftopo_(view, nelem0, m.nelem, cand, c.itf, patch, debug, ierro);
        }
      }
      // The cavity is re-meshed and its new tetrahedra are out of the layers, but the faces of the
      // replaced patch still name the tetrahedra it removed: the cavity is put back, or when it
      // cannot be the layers end here.
      if (ierro != 0 && restore_cavity(c, ipins, cav, nfabo0)) {
        // ierro keeps its value, so the caller still sees a refusal although mesh and interface
        // are back as they were.
        ++c.nundone;
        if (bl_traces(bl_verbosity(m.iopt)))
          kprint("  layer cavity of point ", ipins, " put back: its interface cannot be rebuilt (code ", ierro, ")");
        // The restore lowered the counts, and the old view would still include the dropped
        // tetrahedra.
        view = itfmesh_(m, c.coltyp);
      } else if (ierro != 0) {
        // Tells the caller that the interface no longer matches the mesh. It also skips the checks
        // at the end, which would stop the run on faces naming removed tetrahedra.
        c.itf_lost = true;
        kprint("  ## WARNING: LAYER ", c.il, ": THE INTERFACE CANNOT BE REBUILT AROUND POINT ", ipins, " (CODE ", ierro,
               "): THE LAYERS STOP AT THIS LAYER");
      }
    }
  }
  if (debug == 1) {
    kprint(" leaving insblcavity: ierro ", ierro, " point ", ipins);
    write_itf_live("intsurf1.meshb", m, c.itf);
    if (!gmfwrtmshball3_("cavity-final.meshb", 3, m.npoin, ipins, Cols<const double>(m.coord, 3),
                         Cols<const int>(m.intmat, 4), cav.nesup, Vec1<const int>(cav.elsup)))
      gmf_debug_unwritten("cavity-final.meshb");
    kline(" ******************************");
    bystep_();
  }
  // The faces this call made or touched: the new ones, the replaced patch, the faces at the
  // vertices of the new tetrahedra, and the neighbours of all of them (whose links it rewrote).
  view = itfmesh_(m, c.coltyp);
  const int nfabo = *c.itf.nfabo, s = c.itf.counter->fresh();
  const Cols<const int> lv = c.itf.levoi;
  auto check = [&](int f) {
    // Neighbouring faces are reached by several ways; the stamp has each checked once. Numbers
    // below 1, such as open or negative links, are passed over.
    if (f < 1 || f > nfabo || c.itf.fstamp[f] == s) return;
    c.itf.fstamp[f] = s;
    int cerr = 0;
    chkitffa_("insblcavity", view, c.itf, f, cerr);
    if (cerr != 0) vardoa_internalexit_();
  };
  auto with_neighbours = [&](int f) {
    if (f < 1 || f > nfabo) return;
    check(f);
    for (int k = 1; k <= 3; ++k) check(lv(k, f));
  };
  if (c.itf_lost) return;
  // After a restore the face and tetrahedron counts are back at their old values, so the first and
  // last loops are empty and the patch with its neighbours is what gets checked.
  for (int f = nfabo0 + 1; f <= nfabo; ++f) with_neighbours(f);
  for (int l = 0; l < patch.nlist; ++l) with_neighbours(patch.lfabo[l]);
  const Cols<const int> tm(m.intmat, 4);
  for (int e = nelem0 + 1; e <= m.nelem; ++e)
    if (tm(1, e) > 0)
      for (int k = 1; k <= 4; ++k) with_neighbours(c.itf.fagerm[tm(k, e)]);
}
