// The BL work record of a generation: the boundary-surface part, then the BL-face and BL-node part.
#include <algorithm>

#include "gridlib/vrent3/vrent3_lines.hpp"

using vrent3l::state;

namespace {

// Replaces the array in p by n zeroed items. The old array is freed first, so p must be null or
// own its memory on entry. After a failure p is null and the fill is skipped; callers test err
// once after a whole group of calls.
template <class T>
void take(int& err, T*& p, std::size_t n) {
  ug_free(p);
  p = static_cast<T*>(ug_malloc(&err, sizeof(T) * n));
  if (p) std::fill(p, p + n, T(0));
}

}  // namespace

// First of two stages: it starts a fresh record and sizes arrays by the boundary mesh and nbld
// alone. Arrays that depend on the BL counts wait for vrent3_malloc2_bl_work_data, which needs
// this record, the BL record and the mesh.
int vrent3_malloc1_bl_work_data() {
  int err = 0;
  vrent3_free_bl_work_data();
  auto* w = static_cast<VRENT3_BL_Work_Struct*>(ug_malloc(&err, sizeof(VRENT3_BL_Work_Struct)));
  if (!w) return vrent3l::no_memory(102701);
  new (w) VRENT3_BL_Work_Struct{};
  state().blw = w;
  const VRENT3_Mesh_Struct* m = vrent3_get_mesh_struct(1);
  // The extra entry serves numbering from 1, and a missing mesh counts as empty. With 10 boundary
  // faces nf is 11, ibfibf holds 33 ints and nbface0 is 10.
  const std::size_t nf = std::size_t(m ? m->nbface : 0) + 1;
  const std::size_t nb = std::size_t(m ? m->nnodeb : 0) + 1;
  const std::size_t nbld = std::size_t(std::max(vrent3l::ipar("nbld"), 0));
  w->nbface0 = int(nf) - 1;
  // The last valid index is nbld + 1, which the layer checks need when they read iblsl[level + 1]
  // at level nbld.
  take(err, w->iblsl, nbld + 2);
  take(err, w->ibfibf, 3 * nf);
  take(err, w->jbfis, nf);
  take(err, w->iblisibf, nf);
  take(err, w->ibfwk, nf);
  take(err, w->inibf0, 3 * nf);
  take(err, w->ibfin, 1);
  take(err, w->jbfin, nb + 1);
  take(err, w->ibnwk, nb);
  take(err, w->jbnis, nb);
  take(err, w->idefbn, nb);
  take(err, w->iblnbinb, nb);
  take(err, w->mprojbn, nb);
  take(err, w->ibnwk2, nb);
  take(err, w->dfb, nb);
  take(err, w->dfwk, nb);
  take(err, w->xbn0, 3 * nb);
  if (err) return vrent3l::no_memory(102701);
  return 0;
}

// Second stage. It writes ibnwk2 up to m->nnodeb, an array the first stage sized, so the mesh must
// not have gained boundary nodes in between.
int vrent3_malloc2_bl_work_data() {
  VRENT3_BL_Work_Struct* w = state().blw;
  const VRENT3_BL_Struct* bl = state().bl;
  const VRENT3_Mesh_Struct* m = vrent3_get_mesh_struct(1);
  if (!w || !bl || !m) return vrent3l::fail(2705, "mesh data structure is not allocated");
  // Faces at each boundary node (ibnwk2), the largest of them in mbfin.
  for (int i = 0; i <= m->nnodeb; ++i) w->ibnwk2[i] = 0;
  // Each face adds one to each of its corners: two triangles sharing an edge give 2 at the shared
  // nodes and 1 at the other two, so mbfin becomes at least 2.
  for (int f = 1; f <= m->nbface; ++f)
    for (int k = 0; k < 3; ++k) ++w->ibnwk2[m->inibf[3 * f + k]];
  for (int i = 1; i <= m->nnodeb; ++i) w->mbfin = std::max(w->mbfin, w->ibnwk2[i]);
  int err = 0;
  const std::size_t nf = std::size_t(std::max(m->nbface, bl->nblf)) + 1;
  const std::size_t nb = std::size_t(bl->nblnb) + 1;
  // xbl_new is sized by the larger of the two node counts, while the other coordinate arrays here
  // follow nblnb.
  const std::size_t nx = std::size_t(std::max(m->nnodeb, bl->nblnb)) + 1;
  take(err, w->bfvbl, 3 * std::size_t(bl->nblf + 1));
  take(err, w->bfdbl, 6 * std::size_t(bl->nblf + 1));
  take(err, w->bfv, 3 * std::size_t(bl->nblf + 1));
  take(err, w->ibfiblf, nf);
  take(err, w->iblfiblf, 3 * nf);
  take(err, w->iniblf, 3 * nf);
  // The loops run over addresses of the members, so that take stores the new pointers in the
  // record itself.
  for (int** p : {&w->ibfiblnb, &w->iblfiblnb, &w->idmiblnb, &w->iblmap2, &w->isliblnb, &w->iblsd, &w->iblwk2})
    take(err, *p, nb);
  for (double** p : {&w->delbl, &w->df0bl, &w->dfbl, &w->dsbl, &w->dstep, &w->cdsbl, &w->dsbl_prev, &w->ds0bl,
                     &w->dbl, &w->dfcur, &w->blwk})
    take(err, *p, nb);
  for (double** p : {&w->bvbl, &w->bvbl_prev, &w->bvbl_wk, &w->xbl_prev}) take(err, *p, 3 * nb);
  take(err, w->xbl_new, 3 * nx);
  if (err) return vrent3l::no_memory(102702);
  return 0;
}

VRENT3_BL_Work_Struct* vrent3_get_bl_work_struct() { return state().blw; }

// An array added to either stage has to be added to these lists too, since nothing else here
// releases it. The record itself is freed only after its arrays.
void vrent3_free_bl_work_data() {
  VRENT3_BL_Work_Struct* w = state().blw;
  if (!w) return;
  for (int* p : {w->iblsl, w->ibfibf, w->jbfis, w->iblisibf, w->ibfwk, w->inibf0, w->ibfin, w->jbfin, w->ibnwk,
                 w->jbnis, w->idefbn, w->iblnbinb, w->mprojbn, w->ibnwk2, w->idl, w->nblid, w->ibfiblf, w->iblfiblf,
                 w->iniblf, w->ibfiblnb, w->iblfiblnb, w->idmiblnb, w->iblmap2, w->isliblnb, w->iblsd, w->iblwk2})
    ug_free(p);
  for (double* p : {w->dfb, w->dfwk, w->xbn0, w->bfvbl, w->bfdbl, w->bfv, w->bvbl, w->bvbl_prev, w->bvbl_wk,
                    w->delbl, w->df0bl, w->dfbl, w->dsbl, w->dstep, w->cdsbl, w->dsbl_prev, w->ds0bl, w->dbl,
                    w->xbl_prev, w->xbl_new, w->dfcur, w->blwk})
    ug_free(p);
  ug_free(w);
  state().blw = nullptr;
}
