// Extraction of the tetrahedra of one volume ID as a self-contained subgrid, and the insertion of a
// rebuilt subgrid in their place with the nodes, elements and neighbour map of the whole grid
// renumbered and restitched across the subgrid's boundary.
#include <algorithm>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug3/ug3_edit.hpp"

namespace ug3_subgrid_detail {

// Node j of local face k of a tetrahedron (opposite node k) as the subgrid writes it: seen from
// inside.
constexpr int local_face(int k, int j) { return ug3_tet_face[k][2 - j]; }

// Walks the subgrid faces in extraction order: tetrahedra of the ID in increasing order, local
// faces 1 to 4; face(e, k, R, refs_of_R) for each, R the grid boundary face outside (0 none).
template <class Face>
void walk_faces(int id, int nbface, int nelem, const int* ieliel, const int* idiel, int* refs, Face&& face) {
  std::fill(refs, refs + nbface + 1, 0);
  for (int e = 1; e <= nelem; ++e) {
    if (idiel[e] != id) continue;
    for (int k = 0; k < 4; ++k) {
      const int v = ieliel[4 * std::size_t(e) + k];
      if (v < 0 && -v <= nbface) ++refs[-v];
    }
  }
  for (int e = 1; e <= nelem; ++e) {
    if (idiel[e] != id) continue;
    for (int k = 0; k < 4; ++k) {
      const int v = ieliel[4 * std::size_t(e) + k];
      if (v > 0 && idiel[v] == id) continue;
      const int r = v < 0 && -v <= nbface ? -v : 0;
      if (r > 0 && refs[r] <= 0) continue;
      face(e, k, r, r > 0 ? refs[r] : 0);
      if (r > 0) refs[r] = 0;
    }
  }
}

}  // namespace ug3_subgrid_detail

using namespace ug3_subgrid_detail;

void ug3_subgrid(int id, int mode, int nbface, int* nbfsg, int* nbfsgb, int nelem, int* nelsg, int nnode,
                 int* nnodebsg, int* nnodeisg, const int* ibcibf, const int* idibf, const int* ieliel, const int* iniel,
                 int* inisg, const int* irfibf, const int* idiel, int* ibcibf_sg, int* idibf_sg, int* inibf_sg,
                 int* iniel_sg, int* isgin, int* irfibf_sg, int* refs, const double* x, double* x_sg) {
  if (mode == 1) {
    std::fill(isgin + 1, isgin + nnode + 1, 0);
    int ne = 0;
    for (int e = 1; e <= nelem; ++e)
      if (idiel[e] == id) {
        ++ne;
        for (int k = 0; k < 4; ++k) isgin[iniel[4 * std::size_t(e) + k]] = -2;
      }
    int nf = 0, nfb = 0;
    walk_faces(id, nbface, nelem, ieliel, idiel, refs, [&](int e, int k, int r, int) {
      ++nf;
      if (r > 0) ++nfb;
      for (int j = 0; j < 3; ++j) isgin[iniel[4 * std::size_t(e) + local_face(k, j)]] = -1;
    });
    int nb = 0, ni = 0;
    for (int i = 1; i <= nnode; ++i) nb += isgin[i] == -1, ni += isgin[i] == -2;
    *nbfsg = nf, *nbfsgb = nfb, *nelsg = ne, *nnodebsg = nb, *nnodeisg = ni;
    return;
  }
  int next = 0;
  for (int mark : {-1, -2})
    for (int i = 1; i <= nnode; ++i)
      if (isgin[i] == mark) {
        isgin[i] = ++next;
        inisg[next] = i;
        for (int c = 0; c < 3; ++c) x_sg[3 * std::size_t(next) + c] = x[3 * std::size_t(i) + c];
      }
  int ne = 0;
  for (int e = 1; e <= nelem; ++e)
    if (idiel[e] == id) {
      ++ne;
      for (int k = 0; k < 4; ++k) iniel_sg[4 * std::size_t(ne) + k] = isgin[iniel[4 * std::size_t(e) + k]];
    }
  int v = 0;
  if (idibf)
    for (int f = 1; f <= nbface; ++f) v = std::max(v, idibf[f]);
  ++v;
  int fresh = v, nf = 0;
  walk_faces(id, nbface, nelem, ieliel, idiel, refs, [&](int e, int k, int r, int count) {
    ++nf;
    for (int j = 0; j < 3; ++j) inibf_sg[3 * std::size_t(nf) + j] = isgin[iniel[4 * std::size_t(e) + local_face(k, j)]];
    int bc = 1, sid = v, rf = 7;
    if (r > 0 && count == 1) {
      sid = idibf ? idibf[r] : v;
      rf = irfibf ? irfibf[r] : 7;
    } else if (r > 0) {
      bc = ibcibf ? ibcibf[r] : 1;
      sid = ++fresh;
    }
    if (ibcibf && ibcibf_sg) ibcibf_sg[nf] = bc;
    if (idibf && idibf_sg) idibf_sg[nf] = sid;
    if (irfibf && irfibf_sg) irfibf_sg[nf] = rf;
  });
}

void ug3_sgins(int id, int nbface, int nbfsg, int* nelem, int nelsg_new, int nelsg_old, int* nnode, int nnodebsg,
               int nnodesg_new, int nnodesg_old, int* ieliel, int* outside, int* ielisg, const int* inibf, int* iniel,
               int* inisg, int* idiel, int* ielibf_sg, int* ieliel_sg, int* isgin, const int* iniel_sg, int* refs,
               double* x, const double* x_sg) {
  const int ne_old = *nelem, nn_old = *nnode;
  const int K = ne_old + nbface, M = nbface + nbfsg;
  (void)nnodesg_old;
  // nodes: boundary nodes keep their numbers, the rest are renumbered with the new interior nodes
  int b = 0;
  ug3_nnodeb(nbface, 0, &b, inibf, nullptr);
  b = std::min(b, nn_old);
  for (int l = 1; l <= b; ++l) {
    if (isgin[l] > 0) inisg[isgin[l]] = l;
    isgin[l] = l;
  }
  int r = b, m = nnodebsg + 1;
  for (int l = b + 1; l <= nn_old; ++l) {
    const int s = isgin[l];
    if (s > nnodebsg) {
      if (m <= nnodesg_new) {
        ++r;
        for (int c = 0; c < 3; ++c) x[3 * std::size_t(r) + c] = x_sg[3 * std::size_t(m) + c];
        inisg[m++] = r;
        isgin[l] = r;
      } else {
        isgin[l] = 0;
      }
      continue;
    }
    ++r;
    if (r != l)
      for (int c = 0; c < 3; ++c) x[3 * std::size_t(r) + c] = x[3 * std::size_t(l) + c];
    isgin[l] = r;
    if (s > 0) inisg[s] = r;
  }
  for (; m <= nnodesg_new; ++m) {
    ++r;
    for (int c = 0; c < 3; ++c) x[3 * std::size_t(r) + c] = x_sg[3 * std::size_t(m) + c];
    inisg[m] = r;
    isgin[r] = r;
  }
  *nnode = r;
  // the outside of each subgrid face: a boundary code -(R + K), or a tetrahedron of another ID whose
  // entry towards the subgrid becomes the face's marker
  int t = 0;
  walk_faces(id, nbface, ne_old, ieliel, idiel, refs, [&](int e, int k, int rf, int) {
    ++t;
    const int v = ieliel[4 * std::size_t(e) + k];
    if (v > 0) {
      outside[t] = v;
      for (int j = 0; j < 4; ++j)
        if (ieliel[4 * std::size_t(v) + j] == e) {
          ieliel[4 * std::size_t(v) + j] = -(M + t);
          break;
        }
    } else {
      outside[t] = -(rf + K);
    }
  });
  // the subgrid's own rows: non-owners first, so an embedded face's code reaches both sides
  for (int pass = 0; pass < 2; ++pass)
    for (int j = 1; j <= nelsg_new; ++j)
      for (int k = 0; k < 4; ++k) {
        int& v = ieliel_sg[4 * std::size_t(j) + k];
        if (v >= 0 || -v > nbfsg) continue;
        const int f = -v;
        const bool owner = ielibf_sg[f] == j;
        if (pass == 0 && !owner) {
          if (outside[f] < 0) v = outside[f];
        } else if (pass == 1 && owner) {
          if (outside[f] < 0) {
            v = outside[f];
            outside[f] = 0;
            ielibf_sg[f] = 0;
          } else if (outside[f] > 0) {
            v = -(M + f);
          }
        }
      }
  // the tetrahedra: the ID's slots take the new ones in order, the rest are renumbered
  int n = 0;
  for (int e = 1; e <= ne_old; ++e) {
    int* row = iniel + 4 * std::size_t(e);
    if (idiel[e] != id) {
      for (int k = 0; k < 4; ++k) row[k] = isgin[row[k]];
      continue;
    }
    if (++n > nelsg_new) {
      row[0] = -1;
      continue;
    }
    for (int k = 0; k < 4; ++k) {
      row[k] = inisg[iniel_sg[4 * std::size_t(n) + k]];
      ieliel[4 * std::size_t(e) + k] = ieliel_sg[4 * std::size_t(n) + k];
    }
    ielisg[n] = e;
  }
  int ne = ne_old;
  for (++n; n <= nelsg_new; ++n) {
    ++ne;
    for (int k = 0; k < 4; ++k) {
      iniel[4 * std::size_t(ne) + k] = inisg[iniel_sg[4 * std::size_t(n) + k]];
      ieliel[4 * std::size_t(ne) + k] = ieliel_sg[4 * std::size_t(n) + k];
    }
    idiel[ne] = id;
    ielisg[n] = ne;
  }
  for (int j = 1; j <= nelsg_new; ++j)
    for (int k = 0; k < 4; ++k) {
      int& v = ieliel[4 * std::size_t(ielisg[j]) + k];
      if (v > 0) v = ielisg[v];
    }
  for (int f = 1; f <= nbfsg; ++f)
    if (ielibf_sg[f] > 0) ielibf_sg[f] = ielisg[ielibf_sg[f]];
  // fewer tetrahedra than before: compact, ielisg then the old-to-new numbers of the grid's tetrahedra
  if (nelsg_new < nelsg_old) {
    int kept = 0;
    for (int e = 1; e <= ne; ++e) {
      if (iniel[4 * std::size_t(e)] <= 0) {
        ielisg[e] = 0;
        continue;
      }
      ielisg[e] = ++kept;
      if (kept == e) continue;
      for (int k = 0; k < 4; ++k) {
        iniel[4 * std::size_t(kept) + k] = iniel[4 * std::size_t(e) + k];
        ieliel[4 * std::size_t(kept) + k] = ieliel[4 * std::size_t(e) + k];
      }
      idiel[kept] = idiel[e];
    }
    for (std::size_t i = 4; i < 4 * (std::size_t(kept) + 1); ++i)
      if (ieliel[i] > 0) ieliel[i] = ielisg[ieliel[i]];
    for (int f = 1; f <= nbfsg; ++f) {
      if (outside[f] > 0) outside[f] = ielisg[outside[f]];
      if (ielibf_sg[f] > 0) ielibf_sg[f] = ielisg[ielibf_sg[f]];
    }
    ne = kept;
  }
  *nelem = ne;
  // close the markers between each outside tetrahedron and its owner
  for (int f = 1; f <= nbfsg; ++f) {
    const int h = outside[f], o = ielibf_sg[f];
    if (h <= 0 || o <= 0) continue;
    for (int k = 0; k < 4; ++k) {
      if (ieliel[4 * std::size_t(h) + k] == -(M + f)) ieliel[4 * std::size_t(h) + k] = o;
      if (ieliel[4 * std::size_t(o) + k] == -(M + f)) ieliel[4 * std::size_t(o) + k] = h;
    }
  }
  for (std::size_t i = 4; i < 4 * (std::size_t(ne) + 1); ++i)
    if (ieliel[i] <= -K) ieliel[i] += K;
}
