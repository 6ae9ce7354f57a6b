// The merge of quadratic boundary layers: linear tetrahedra of every sub-level in the order-1
// record and quadratic tetrahedra of every layer (two sub-levels) in the order-2 record.
#include <algorithm>
#include <cstring>

#include "gridlib/vrent3/vrent3_merge_lines.hpp"
#include "gridlib/vrent3/vrent3_walk.hpp"

namespace {

// The tetrahedra of the columns, in BL numbering; X holds per BL node the bottom, middle and top
// node of the current quadratic layer.
int blmerge1_p2(int nbld, int nblf, int nblnb, int volbase, VRENT3_Mesh_Struct* m1, VRENT3_Mesh_Struct* m2,
                VRENT3_P2_Mesh_Comp_Struct* p2, VRENT3_BLM_Work_Struct* w, const VRENT3_BL_Struct* bl, int* X) {
  const int* iblstat = bl->iblstat;
  const int* iblord = bl->iblord;
  int* top = w->iblnbtop;
  int* kblord = w->kblord;
  int* ids1 = vrent3l::ipar("Set_Vol_ID_Flag") == 1 ? m1->idiel : nullptr;
  int* ids2 = ids1 ? m2->idiel : nullptr;
  // kblord inverts iblord, giving the rank of a BL node in the sweep. It shares storage with
  // inbnew, so the ranks are lost once blmerge2_p2 fills that array.
  for (int k = 1; k <= nblnb; ++k) kblord[iblord[k]] = k;
  for (int n = 1; n <= nblnb; ++n) top[n] = n;
  int counter = nblnb, ntet = 0, nq = 0;
  int made = 1;
  for (int j = 1; j <= nbld && made > 0; ++j) {
    made = 0;
    const bool first = j % 2 == 1;
    // An odd sub-level opens a quadratic layer. All three levels start at the current top, so a
    // column that does not grow keeps equal ends and up() is false for it.
    if (first)
      for (int n = 1; n <= nblnb; ++n) X[3 * n] = X[3 * n + 1] = X[3 * n + 2] = top[n];
    for (int k = 1; k <= nblnb; ++k) {
      const int n = iblord[k];
      // A column grows at sub-levels 1 to iblstat - 1: with 5 it adds four and ends on a full
      // layer, with 4 it is found stopped halfway at j = 4.
      if (iblstat[n] <= j) {
        if (!first && iblstat[n] == j)
          return vrent3l::fail(2710, "total number of BL sub-levels must be even");
        continue;
      }
      const int fresh = ++counter, old = top[n];
      // Raised before the walk, so columns later in the sweep join to the new node, while this one
      // joins to whatever tops its neighbours have now.
      top[n] = fresh;
      X[3 * n + (first ? 1 : 2)] = fresh;
      if (first) X[3 * n + 2] = fresh;
      bool full = false;
      vrent3l::walk_around(n, w->iblfiblnb[n], nblf, w->iblfiblf, w->iniblf, [&](int, int a, int b) {
        // The callback returns nothing, so an overflow is flagged before the write and reported
        // after the walk.
        if (ntet >= m1->mtet) return void(full = true);
        ++ntet;
        ++made;
        int* t = m1->iniel + 4 * ntet;
        t[0] = old;
        t[1] = top[a];
        t[2] = top[b];
        t[3] = fresh;
        if (ids1) ids1[ntet] = volbase + j;
      });
      if (full) return vrent3l::fail(2712, "number of BL merge elements exceeds the count of the dimensioning");
    }
    if (first || made == 0) continue;
    // the quadratic tetrahedra of the layer just completed
    for (int f = 1; f <= m2->nbface; ++f) {
      if (!vrent3l::generating(m2->ibcibf[f])) continue;
      const int* c = m2->inibf + 3 * f;
      const int* mid = p2->tria + 3 * f;  // mid-edge node k lies opposite corner k
      // Turns the face, keeping its orientation, so that U is the corner swept first. With i = 1
      // the corners are c[1], c[2], c[0], and UV, opposite W, is mid[0].
      int i = 0;
      for (int k = 1; k < 3; ++k)
        if (kblord[w->iblnbinb[c[k]]] < kblord[w->iblnbinb[c[i]]]) i = k;
      const int U = w->iblnbinb[c[i]], V = w->iblnbinb[c[(i + 1) % 3]], W = w->iblnbinb[c[(i + 2) % 3]];
      const int UV = w->iblnbinb[mid[(i + 2) % 3]], VW = w->iblnbinb[mid[i]], WU = w->iblnbinb[mid[(i + 1) % 3]];
      // Picks the diagonal over edge VW: top of the column swept first to bottom of the other. The
      // face across that edge compares the same two ranks, so both choose the same diagonal.
      const bool beta = kblord[V] < kblord[W];
      auto at = [&](int n, int level) { return X[3 * n + level]; };
      auto up = [&](int n) { return at(n, 2) != at(n, 0); };
      // The mids follow corner pairs 01, 02, 03, 12, 13, 23. A diagonal's midpoint is the middle
      // level of the mid-edge column: U's top to V's bottom gives at(UV, 1).
      auto make = [&](std::initializer_list<int> corners, std::initializer_list<int> mids) {
        if (nq >= m2->mtet) return false;
        ++nq;
        std::copy(corners.begin(), corners.end(), m2->iniel + 4 * nq);
        std::copy(mids.begin(), mids.end(), p2->tet + 6 * nq);
        if (ids2) ids2[nq] = volbase + j;
        return true;
      };
      bool ok = true;
      if (up(U))
        ok = make({at(U, 0), at(V, 0), at(W, 0), at(U, 2)},
                  {at(UV, 0), at(WU, 0), at(U, 1), at(VW, 0), at(UV, 1), at(WU, 1)});
      if (ok && up(V))
        ok = beta ? make({at(V, 0), at(W, 0), at(U, 2), at(V, 2)},
                         {at(VW, 0), at(UV, 1), at(V, 1), at(WU, 1), at(VW, 1), at(UV, 2)})
                  : make({at(V, 0), at(W, 2), at(U, 2), at(V, 2)},
                         {at(VW, 1), at(UV, 1), at(V, 1), at(WU, 2), at(VW, 2), at(UV, 2)});
      if (ok && up(W))
        ok = beta ? make({at(W, 0), at(U, 2), at(V, 2), at(W, 2)},
                         {at(WU, 1), at(VW, 1), at(W, 1), at(UV, 2), at(WU, 2), at(VW, 2)})
                  : make({at(W, 0), at(U, 2), at(V, 0), at(W, 2)},
                         {at(WU, 1), at(VW, 0), at(W, 1), at(UV, 1), at(WU, 2), at(VW, 1)});
      if (!ok) return vrent3l::fail(2712, "number of BL merge elements exceeds the count of the dimensioning");
    }
  }
  m1->ntet = ntet;
  m2->ntet = nq;
  return 0;
}

// Final numbers (the boundary nodes keep theirs, new nodes after them in BL order), coordinates and
// node map, then the tetrahedra of both orders renumbered.
int blmerge2_p2(int m_get_inbin, int mw_bl, int nblnb, VRENT3_Mesh_Struct* m1, VRENT3_Mesh_Struct* m2,
                VRENT3_P2_Mesh_Comp_Struct* p2, VRENT3_BLM_Work_Struct* w, VRENT3_BL_Struct* bl) {
  const int nnodeb = m1->nnodeb, nnew = bl->nblnb_total - nblnb;
  int* inewbl = w->inewbl;
  int* top = w->iblnbtop;
  int* map = m_get_inbin ? m1->inodemap : nullptr;
  double* x = m1->x;
  for (int v = 1; v <= nnodeb; ++v) w->inbnew[v] = v;
  for (int f = 1; f <= m1->nbface; ++f)
    if (vrent3l::generating(m1->ibcibf[f]))
      for (int k = 0; k < 3; ++k) {
        const int v = m1->inibf[3 * f + k], b = w->iblnbinb[v];
        inewbl[b] = v;
        // The minus sign marks a BL number that must wait until inewbl also covers the new nodes.
        // With nnodeb 50 and nblnb 10, top 13 is stored as -13 and ends as 53; a column that did
        // not grow gets its own v back.
        w->inbnew[v] = -top[b];
      }
  for (int b = nblnb + 1; b <= bl->nblnb_total; ++b) inewbl[b] = nnodeb + (b - nblnb);
  for (int v = 1; v <= nnodeb; ++v)
    if (w->inbnew[v] < 0) w->inbnew[v] = inewbl[-w->inbnew[v]];
  if (mw_bl == 1) {
    ug_close_dataf(vrent3l::xbl_data);
    if (int err = vrent3l::merge_next_block(bl->xbl, nblnb); err > 0) return err;
  } else if (!bl->xbl_all) {
    return vrent3l::fail(2705, "mesh data structure is not allocated");
  }
  const double* source = mw_bl == 1 ? bl->xbl : bl->xbl_all;
  for (int b = 1; b <= nblnb; ++b) {
    std::memcpy(x + 3 * inewbl[b], source + 3 * b, 3 * sizeof(double));
    if (map) map[inewbl[b]] = inewbl[b];
  }
  int err = vrent3l::merge_layers(
      bl, nblnb, nnew, mw_bl, inewbl, top,
      [&](int fin, int n, const double* p) {
        std::memcpy(x + 3 * fin, p, 3 * sizeof(double));
        if (map) map[fin] = bl->inbiblnb[n];
      },
      [] { return 0; });
  // Closed before err is tested, so a failure in the layers does not leave the data open.
  if (mw_bl == 1) ug_close_data(vrent3l::xbl_data);
  if (err) return err;
  // Entries count from 1, so corners start at index 4 and mid-edge nodes at 6. Renumbering may run
  // only once, since it replaces the BL numbers it reads.
  for (std::size_t i = 4; i < 4 * (std::size_t(m1->ntet) + 1); ++i) m1->iniel[i] = inewbl[m1->iniel[i]];
  for (std::size_t i = 4; i < 4 * (std::size_t(m2->ntet) + 1); ++i) m2->iniel[i] = inewbl[m2->iniel[i]];
  for (std::size_t i = 6; i < 6 * (std::size_t(m2->ntet) + 1); ++i) p2->tet[i] = inewbl[p2->tet[i]];
  return 0;
}

}  // namespace

int vrent3_merge_bl_p2() {
  using vrent3l::ipar;
  const int m_get_inbin = ipar("m_get_inbin"), mmsg = ipar("mmsg"), mw_bl = ipar("mw_bl"), nbld = ipar("nbld");
  VRENT3_BL_Struct* bl = vrent3_get_bl_struct();
  VRENT3_Mesh_Struct* m1 = vrent3_get_mesh_struct(1);
  VRENT3_Mesh_Struct* m2 = vrent3_get_mesh_struct(2);
  VRENT3_P2_Mesh_Comp_Struct* p2 = vrent3_p2_get_mesh_comp_struct();
  if (!m1 || !m2 || !p2 || !bl) return vrent3l::fail(2705, "mesh data structure is not allocated");
  // the quadratic merge builds tetrahedra only: dimensioned as such whatever "mblelc" holds
  VRENT3_BLM_Dims dims;
  int nblnb = 0, nblf = 0;
  if (int err = vrent3l::merge_setup(m1, bl, 0, mmsg, &dims, &nblnb, &nblf)) return err;
  VRENT3_BLM_Work_Struct* w = vrent3_get_blm_work_struct();
  const int mbface = std::max(m1->mbface, m1->nbface + dims.ntria_new);
  const int mquad = std::max(m1->nquad + dims.nquad_new + (nblf + 1) / 2, mbface);
  if (int err = vrent3_realloc_mesh_data(0, mbface, mquad, m1->ntet + dims.ntet_new, m1->npyr, m1->nprism, m1->nhex,
                                         0, m1->mnode, 1))
    return err;
  // one quadratic tetrahedron for at most eight linear ones
  int err = 0;
  // A face whose corners all grow through both sub-levels gives 24 linear tetrahedra (four
  // sub-faces, three columns, two sub-levels) and 3 quadratic ones. Index 0 is unused, so mtet 24
  // gives mq 4 and m2->mtet 3.
  const std::size_t mq = std::size_t(m1->mtet / 8) + 1;
  // The old pointer is kept when the request returns null, so the record does not lose its block;
  // err is tested once after all the requests.
  auto grow = [&err](int*& p, std::size_t n) {
    int* q = static_cast<int*>(ug_realloc(&err, p, sizeof(int) * n));
    if (q) p = q;
  };
  grow(m2->iniel, 4 * mq);
  grow(p2->tet, 6 * mq);
  if (ipar("Set_Vol_ID_Flag") == 1 && m1->idiel) grow(m2->idiel, mq);
  int* X = static_cast<int*>(ug_malloc(&err, sizeof(int) * 3 * (std::size_t(nblnb) + 1)));
  if (err) {
    ug_free(X);
    return vrent3l::no_memory(102719);
  }
  m2->mtet = int(mq) - 1;
  m2->ntet = 0;
  // Taken before blmerge1_p2 writes IDs and changes the counts this maximum is read over. With
  // base 3, sub-level 4 and the quadratic layer it completes both get ID 7.
  const int volbase = vrent3l::merge_volbase(m1);
  err = blmerge1_p2(nbld, nblf, nblnb, volbase, m1, m2, p2, w, bl, X);
  ug_free(X);
  if (err) return err;
  // Raised before the reallocation, so that the coordinates have room for the new nodes
  // blmerge2_p2 writes.
  m1->nnode += bl->nblnb_total - nblnb;
  if ((err = vrent3_realloc_mesh_data(m_get_inbin, m1->mbface, m1->mquad, m1->mtet, m1->mpyr, m1->mprism, m1->mhex,
                                      m1->nnode, m1->nnode, 1)))
    return err;
  if (m_get_inbin && m1->inodemap) std::fill(m1->inodemap, m1->inodemap + m1->nnode + 1, 0);
  if ((err = blmerge2_p2(m_get_inbin, mw_bl, nblnb, m1, m2, p2, w, bl))) return err;
  m2->nnode = m1->nnode;
  m2->mnode = m1->mnode;
  // Both orders share one coordinate block, so the pointer is copied after the last reallocation;
  // moving m1->x later would leave this one stale.
  m2->x = m1->x;
  vrent3l::merge_report(m1, mmsg);
  return 0;
}
