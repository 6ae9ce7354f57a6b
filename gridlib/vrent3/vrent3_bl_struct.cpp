// The BL record of a generation and what the library hands out of it.
#include <algorithm>

#include "gridlib/vrent3/vrent3_lines.hpp"

using vrent3l::state;

// Replaces any earlier record, so pointers handed out from it before this call must no longer be
// used. Nodes are numbered from 1, which is why each array gets one entry more than nblnb; a
// negative nblnb counts as zero. With nblnb = 4 an index array holds 5 ints and a coordinate array
// 15 doubles.
int vrent3_malloc_bl_data(int nblf, int nblnb, int p_order) {
  int err = 0;
  vrent3_free_bl_data();
  auto* bl = static_cast<VRENT3_BL_Struct*>(ug_malloc(&err, sizeof(VRENT3_BL_Struct)));
  if (!bl) return vrent3l::no_memory(102700);
  new (bl) VRENT3_BL_Struct{};
  // The record is stored before its arrays are requested, so that after a failed request
  // vrent3_free_bl_data can still reach whatever was obtained.
  state().bl = bl;
  bl->ibl = 1;
  bl->nblf = nblf;
  bl->nblnb_total = bl->nblnb = nblnb;
  const std::size_t n = std::size_t(std::max(nblnb, 0)) + 1;
  bl->iblstat = static_cast<int*>(ug_malloc(&err, sizeof(int) * n));
  bl->iblord = static_cast<int*>(ug_malloc(&err, sizeof(int) * n));
  bl->inbiblnb = static_cast<int*>(ug_malloc(&err, sizeof(int) * n));
  bl->xbl = static_cast<double*>(ug_malloc(&err, sizeof(double) * 3 * n));
  if (p_order != 1) bl->xbl_p2 = static_cast<double*>(ug_malloc(&err, sizeof(double) * 3 * n));
  if (vrent3l::ipar("mw_bl") == 0) bl->xbl_all = static_cast<double*>(ug_malloc(&err, sizeof(double) * 3 * n));
  if (err) return vrent3l::no_memory(102700);
  std::fill(bl->iblstat, bl->iblstat + n, 0);
  std::fill(bl->iblord, bl->iblord + n, 0);
  std::fill(bl->inbiblnb, bl->inbiblnb + n, 0);
  return 0;
}

// Only xbl_all changes size; nblnb and the other arrays stay as they were. Without a record the
// call succeeds and does nothing.
int vrent3_realloc_bl_data(int n) {
  VRENT3_BL_Struct* bl = state().bl;
  if (!bl) return 0;
  if (vrent3l::ipar("mw_bl") == 0 && bl->xbl_all) {
    int err = 0;
    // The result goes through p first, so a failure leaves both xbl_all and nblnb_total at their
    // old values.
    auto* p = static_cast<double*>(ug_realloc(&err, bl->xbl_all, sizeof(double) * 3 * (std::size_t(n) + 1)));
    if (err || !p) return vrent3l::no_memory(102710);
    bl->xbl_all = p;
  }
  bl->nblnb_total = n;
  return 0;
}

VRENT3_BL_Struct* vrent3_get_bl_struct() { return state().bl; }

void vrent3_free_bl_data() {
  VRENT3_BL_Struct* bl = state().bl;
  if (!bl) return;
  ug_free(bl->iblstat);
  ug_free(bl->iblord);
  ug_free(bl->inbiblnb);
  ug_free(bl->xbl);
  ug_free(bl->xbl_p2);
  ug_free(bl->xbl_all);
  // The record goes last because its members supply the pointers freed above. Clearing the state
  // afterwards turns a repeated call into a no-op.
  ug_free(bl);
  state().bl = nullptr;
}

int vrent3_get_bl_layer_number() {
  const VRENT3_BL_Struct* bl = state().bl;
  const VRENT3_BL_Work_Struct* w = state().blw;
  if (!bl || !w || !w->iblsl) return 0;
  return w->iblsl[bl->ibl] - 1;
}

// Without a work record the outputs are left untouched, so the caller has to preset them.
void vrent3_get_iblisibf(int* niblis, int** iblisibf) {
  const VRENT3_BL_Work_Struct* w = state().blw;
  if (!w) return;
  *niblis = w->niblis;
  *iblisibf = w->iblisibf;
}

// The outputs point into the library's own arrays and become stale once the records are freed. The
// last two come from the work record and are set only when both records exist.
void vrent3_get_bl_map_data(int* ibl, int* nblnb, int** iblstat, int** iblord, int** inbiblnb, int** iblnbinb,
                            int** iblmap2) {
  const VRENT3_BL_Struct* bl = state().bl;
  const VRENT3_BL_Work_Struct* w = state().blw;
  *ibl = bl ? bl->ibl : 0;
  *nblnb = bl ? bl->nblnb : 0;
  *iblstat = bl ? bl->iblstat : nullptr;
  *iblord = bl ? bl->iblord : nullptr;
  *inbiblnb = bl ? bl->inbiblnb : nullptr;
  *iblnbinb = bl && w ? w->iblnbinb : nullptr;
  *iblmap2 = bl && w ? w->iblmap2 : nullptr;
}
