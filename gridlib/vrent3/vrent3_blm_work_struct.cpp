// The merge work record: creation with the sizes of the merge, growth of the boundary-node map,
// release, and the end of the merge's named temporary data.
#include <algorithm>

#include "gridlib/vrent3/vrent3_merge_lines.hpp"

using vrent3l::state;

// Builds the single work record held in state().blm, after releasing any earlier one. Allocation
// errors collect in err and are tested once at the end; the record is registered before its arrays
// are taken, so vrent3_free_blm_work_data can still reach them after a failure.
// vrent3_realloc_blm_work_data may later resize the node map.
int vrent3_malloc_blm_work_data(int mblelc, int nbface, int nblf, int nblnb_total, int nblnb, int nblf5, int nblf6,
                                int nblf8, int nblf4, int nnodeb, int nquad) {
  vrent3_free_blm_work_data();
  int err = 0;
  auto* w = static_cast<VRENT3_BLM_Work_Struct*>(ug_malloc(&err, sizeof(VRENT3_BLM_Work_Struct)));
  if (!w) return vrent3l::no_memory(102703);
  // Arrays not taken below stay null, and the merge tests several of them, such as idielc4, to see
  // whether IDs are wanted.
  new (w) VRENT3_BLM_Work_Struct{};
  state().blm = w;
  const bool ids = vrent3l::ipar("Set_Vol_ID_Flag") == 1;
  auto take = [](int& e, int*& p, std::size_t n) {
    p = static_cast<int*>(ug_malloc(&e, sizeof(int) * std::max<std::size_t>(n, 1)));
  };
  // Indices start at 1, so each size has one slot more. The larger face count is used because
  // jbfwk is indexed by boundary faces as well as sized for BL faces.
  const std::size_t mf = std::size_t(std::max({nblf, nbface, 0})) + 1;
  const std::size_t nb = std::size_t(std::max(nnodeb, 0)) + 1;
  const std::size_t nbl = std::size_t(std::max({nblnb, nnodeb, 0})) + 1;
  take(err, w->ibfiblise, 1);
  take(err, w->iblise, 2);
  take(err, w->iblfinb, nb);
  take(err, w->iblnbinb, nb);
  take(err, w->jbfin, nb + 1);
  take(err, w->ibfibf, 3 * (std::size_t(std::max(nbface, 0)) + 1));
  take(err, w->ibfin, 1);
  take(err, w->ibfiblf, mf);
  take(err, w->jbfwk, mf);
  take(err, w->iblfibf, mf);
  take(err, w->iblfiblf, 3 * mf);
  take(err, w->iniblf, 3 * mf);
  if (mblelc != 0) take(err, w->ieliblf, 2 * mf);
  take(err, w->iblfiblnb, nbl);
  take(err, w->iblnbtop, nbl);
  take(err, w->kblord, nb);
  // inbnew and inewbl are second names for kblord and iblnbbot, not allocations of their own.
  w->inbnew = w->kblord;
  w->ninbnew = int(nb) - 1;
  take(err, w->iblnbbot, std::size_t(std::max(nblnb_total, nblnb)) + 1);
  w->inewbl = w->iblnbbot;
  if (nquad > 0) {
    take(err, w->ibcqf0, std::size_t(nquad) + 1);
    take(err, w->idqf0, std::size_t(nquad) + 1);
    take(err, w->iniqf0, 4 * (std::size_t(nquad) + 1));
  }
  // A layer makes at most one tetrahedron per face node: 100 faces need 301 slots, with slot 0
  // unused.
  const std::size_t n4 = 3 * std::size_t(std::max(nblf4, 0)) + 1;
  if (ids) take(err, w->idielc4, n4);
  take(err, w->inielc4, 4 * n4);
  if (mblelc != 0) {
    if (ids) {
      take(err, w->idielc5, std::size_t(std::max(nblf5, 0)) + 1);
      take(err, w->idielc6, std::size_t(std::max(nblf6, 0)) + 1);
      take(err, w->idielc8, std::size_t(std::max(nblf8, 0)) + 1);
    }
    take(err, w->inielc5, 5 * (std::size_t(std::max(nblf5, 0)) + 1));
    take(err, w->inielc6, 6 * (std::size_t(std::max(nblf6, 0)) + 1));
    take(err, w->inielc8, 8 * (std::size_t(std::max(nblf8, 0)) + 1));
    take(err, w->iblfelc6, std::size_t(std::max(nblf6, 0)) + 1);
  }
  if (err) return vrent3l::no_memory(102703);
  w->nibfin = 0;
  w->nblise = 0;
  return 0;
}

// Resizes kblord for n nodes and refreshes its alias inbnew, which would otherwise point at the
// old block. Without a record it does nothing and returns 0. On failure the record's pointers are
// left unchanged.
int vrent3_realloc_blm_work_data(int n) {
  VRENT3_BLM_Work_Struct* w = state().blm;
  if (!w) return 0;
  int err = 0;
  auto* p = static_cast<int*>(ug_realloc(&err, w->kblord, sizeof(int) * (std::size_t(std::max(n, 0)) + 1)));
  if (err || !p) return vrent3l::no_memory(102704);
  w->kblord = w->inbnew = p;
  w->ninbnew = std::max(n, 0);
  return 0;
}

VRENT3_BLM_Work_Struct* vrent3_get_blm_work_struct() { return state().blm; }

// Frees each array once; the aliases inbnew and inewbl are left out of the list because their
// blocks are already in it. Clearing the state pointer makes a repeated call harmless.
void vrent3_free_blm_work_data() {
  VRENT3_BLM_Work_Struct* w = state().blm;
  if (!w) return;
  for (int* p : {w->ibfiblise, w->iblise, w->iblfinb, w->iblnbinb, w->jbfin, w->ibfibf, w->ibfin, w->ibfiblf,
                 w->jbfwk, w->iblfibf, w->iblfiblf, w->iniblf, w->ieliblf, w->iblfiblnb, w->iblnbtop, w->kblord,
                 w->iblnbbot, w->ibcqf0, w->idqf0, w->iniqf0, w->idielc4, w->idielc5, w->idielc6, w->idielc8,
                 w->inielc4, w->inielc5, w->inielc6, w->inielc8, w->iblfelc6})
    ug_free(p);
  ug_free(w);
  state().blm = nullptr;
}

void vrent3_close_blm_data() {
  for (int kind = 0; kind < 4; ++kind) {
    ug_close_data(vrent3l::element_data[kind]);
    ug_close_data(vrent3l::id_data[kind]);
  }
  ug_close_data(vrent3l::x_data);
  ug_close_data(vrent3l::xbl_data);
}
