// The linear surface of a quadratic run: each quadratic face becomes four linear ones, installed as
// the order-1 mesh record with the order-2 per-node arrays shared.
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "gridlib/ug3/ug3_grid.hpp"
#include "gridlib/vrent3/vrent3_lines.hpp"

namespace {

// The largest node of the linear faces: mid-edge nodes count, and may lie above every corner.
int largest_node(int nbface, int nquad, const int* inibf, const int* iniqf) {
  int n = 0;
  for (int k = 3; inibf && k < 3 * (nbface + 1); ++k) n = std::max(n, inibf[k]);
  for (int k = 4; iniqf && k < 4 * (nquad + 1); ++k) n = std::max(n, iniqf[k]);
  return n;
}

// The order-2 spacing, thickness and positions, sized by its corner nodes, grown to the linear
// surface's boundary nodes: spacing and thickness 0 and the current coordinates on the new ones.
int grow_shared(VRENT3_Mesh_Struct& m2, int nnodeb) {
  const int have = m2.nnodeb;
  if (nnodeb <= have) return 0;
  int err = 0;
  auto grow = [&err](double*& p, std::size_t n) {
    auto* q = static_cast<double*>(ug_realloc(&err, p, n * sizeof(double)));
    if (q) p = q;
    return q != nullptr;
  };
  if (!grow(m2.dsb, nnodeb + 1) || !grow(m2.delb, nnodeb + 1) || !grow(m2.xb, 3 * (std::size_t(nnodeb) + 1)))
    return vrent3l::no_memory(102716);
  std::fill(m2.dsb + have + 1, m2.dsb + nnodeb + 1, 0.0);
  std::fill(m2.delb + have + 1, m2.delb + nnodeb + 1, 0.0);
  std::memcpy(m2.xb + 3 * (have + 1), m2.x + 3 * (have + 1), sizeof(double) * 3 * (nnodeb - have));
  return 0;
}

}  // namespace

int vrent3_p2_conv2_p1_bmesh() {
  VRENT3_Mesh_Struct* m2 = vrent3_get_mesh_struct(2);
  const VRENT3_P2_Mesh_Comp_Struct* p2 = vrent3_p2_get_mesh_comp_struct();
  if (!m2 || !p2) return vrent3l::fail(2709, "mesh data structure is not allocated");
  int nbface = 0, nquad = 0;
  int *ibcibf = nullptr, *idibf = nullptr, *iqibf = nullptr, *inibf = nullptr, *iniq = nullptr;
  int err = ug3_conv_p2_bmesh_p1(m2->nbface, m2->nquad, &nbface, &nquad, m2->ibcibf, m2->idibf, m2->iqibf, m2->inibf,
                                 m2->iniqf, p2->tria, p2->quad, &ibcibf, &idibf, &iqibf, &inibf, &iniq);
  if (err) return err;
  err = grow_shared(*m2, largest_node(nbface, nquad, inibf, iniq));
  if (!err) {
    double *dsb = m2->dsb, *delb = m2->delb, *xb = m2->xb;
    err = vrent3_set_mesh_data(nbface, nquad, 0, 0, 0, 0, m2->nnode, 1, &ibcibf, idibf, iqibf, inibf, iniq, nullptr,
                               nullptr, nullptr, nullptr, nullptr, &dsb, &delb, m2->x, &xb, m2->xnd6);
  }
  if (err) {
    for (int* p : {ibcibf, idibf, iqibf, inibf, iniq}) ug_free(p);
    return err;
  }
  return 0;
}
