// The linear surface of a quadratic run: each quadratic face becomes four linear ones, installed as
// the order-1 mesh record with the order-2 per-node arrays shared.
#include <initializer_list>

#include "gridlib/ug3/ug3_grid.hpp"
#include "gridlib/vrent3/vrent3_lines.hpp"

int vrent3_p2_conv2_p1_bmesh() {
  VRENT3_Mesh_Struct* m2 = vrent3_get_mesh_struct(2);
  const VRENT3_P2_Mesh_Comp_Struct* p2 = vrent3_p2_get_mesh_comp_struct();
  if (!m2 || !p2) return vrent3l::fail(2709, "mesh data structure is not allocated");
  int nbface = 0, nquad = 0;
  int *ibcibf = nullptr, *idibf = nullptr, *iqibf = nullptr, *inibf = nullptr, *iniq = nullptr;
  int err = ug3_conv_p2_bmesh_p1(m2->nbface, m2->nquad, &nbface, &nquad, m2->ibcibf, m2->idibf, m2->iqibf, m2->inibf,
                                 m2->iniqf, p2->tria, p2->quad, &ibcibf, &idibf, &iqibf, &inibf, &iniq);
  if (err) return err;
  double *dsb = m2->dsb, *delb = m2->delb, *xb = m2->xb;
  err = vrent3_set_mesh_data(nbface, nquad, 0, 0, 0, 0, m2->nnode, 1, &ibcibf, idibf, iqibf, inibf, iniq, nullptr,
                             nullptr, nullptr, nullptr, nullptr, &dsb, &delb, m2->x, &xb, m2->xnd6);
  if (err) {
    for (int* p : {ibcibf, idibf, iqibf, inibf, iniq}) ug_free(p);
    return err;
  }
  // Spacing, thickness and positions are one set for both orders, released with order 1.
  m2->dsb = dsb;
  m2->delb = delb;
  m2->xb = xb;
  return 0;
}
