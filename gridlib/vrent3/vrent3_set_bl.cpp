// The layer commit: every active column moves to its new top node with the sub-levels between
// interpolated at the law's distances, termination stops columns, the quad pairs are refreshed and
// the caller learns whether growth goes on.
#include <algorithm>

#include "gridlib/vrent3/vrent3_lines.hpp"

using vrent3l::dpar;
using vrent3l::ipar;
using vrent3l::state;

namespace {

constexpr const char* layers = "BL_xbl_Data+";

}  // namespace

// Returns -1 when no node has status k, zero after a commit, or the error of a failed step. The
// targets in xbl_new and the lengths in dstep must be ready beforehand.
int vrent3_set_bl_coord() {
  VRENT3_BL_Struct* bl = state().bl;
  VRENT3_BL_Work_Struct* w = state().blw;
  if (!bl || !w) return vrent3l::fail(2705, "mesh data structure is not allocated");
  const int mmsg = ipar("mmsg"), mw_bl = ipar("mw_bl");
  const double cblmnr = dpar("cblmnr"), cblsmax = dpar("cblsmax");
  const int k = bl->ibl, nblnb = bl->nblnb;
  const int* st = bl->iblstat;
  int na = 0;
  for (int b = 1; b <= nblnb; ++b) na += st[b] == k;
  if (na == 0) return -1;
  // Sub-levels a + 1 to top - 1 are interpolated and top itself comes from xbl_new, so each active
  // node gains top - a points. With a = 4 and top = 7 these are levels 5, 6 and 7.
  const int a = w->iblsl[k - 1], top = w->iblsl[k];
  for (int b = 1; b <= nblnb; ++b) {
    if (st[b] != k) continue;
    for (int c = 0; c < 3; ++c) {
      w->xbl_prev[3 * b + c] = bl->xbl[3 * b + c];
      if (bl->xbl_p2) bl->xbl_p2[3 * b + c] = bl->xbl[3 * b + c];
    }
  }
  // The old total is kept before the arrays grow, as the place where append continues. With 100
  // stored nodes, 10 active ones and 3 levels, room for 130 is requested and entries 101 to 130
  // are filled.
  std::size_t stored = std::size_t(bl->nblnb_total);
  int err = vrent3_realloc_bl_data(bl->nblnb_total + na * std::max(top - a, 0));
  if (err) return err;
  // Copies the current bl->xbl of the node, so it has to run after that coordinate is set. The
  // counter rises before the write because entry zero is unused.
  auto append = [&](int b) {
    if (mw_bl != 0 || !bl->xbl_all) return;
    ++stored;
    for (int c = 0; c < 3; ++c) bl->xbl_all[3 * stored + c] = bl->xbl[3 * b + c];
  };
  for (int j = a + 1; j < top; ++j) {
    for (int b = 1; b <= nblnb; ++b) {
      if (st[b] != k) continue;
      double s = 0, d = 0;
      bl1_ds(j, 0, &s, &d, nullptr, w->delbl[b], w->ds0bl[b], cblmnr * w->dfbl[b], cblsmax * w->delbl[b]);
      // Turns the law's distance d into a fraction of this step. With dbl = 0.2, dstep = 0.4 and d
      // = 0.3, t is 0.25; a zero step keeps the node at its start.
      const double t = w->dstep[b] != 0 ? (d - w->dbl[b]) / w->dstep[b] : 0.0;
      for (int c = 0; c < 3; ++c)
        bl->xbl[3 * b + c] = w->xbl_prev[3 * b + c] + t * (w->xbl_new[3 * b + c] - w->xbl_prev[3 * b + c]);
      append(b);
    }
    if (mw_bl == 1 && (err = ug_save_double_data(layers, 3, nblnb, std::max(nblnb, 1), bl->xbl + 3)) != 0) return err;
  }
  // The distances advance only here, since the loop above measures each level from the old dbl. By
  // now xbl holds the last interpolated level, so xbl_prev ends as the point just below the new
  // top, not as the start of the step.
  for (int b = 1; b <= nblnb; ++b) {
    if (st[b] != k) continue;
    w->dbl[b] += w->dstep[b];
    for (int c = 0; c < 3; ++c) {
      w->xbl_prev[3 * b + c] = bl->xbl[3 * b + c];
      bl->xbl[3 * b + c] = w->xbl_new[3 * b + c];
    }
    append(b);
  }
  int r = 0;
  if (mw_bl == 1) r = ug_save_double_data(layers, 3, nblnb, std::max(nblnb, 1), bl->xbl + 3);
  if (mmsg == 2) {
    ugl::message("BL Node Set        : Total BL Nodes    =%10i", bl->nblnb_total);
    ugl::message("BL Node Set        : Active BL Nodes   =%10i", na);
  }
  return r;
}

// A return of zero means another layer can follow, -1 that growth has ended, and a positive value
// is an error.
int vrent3_set_bl() {
  VRENT3_BL_Struct* bl = state().bl;
  VRENT3_BL_Work_Struct* w = state().blw;
  VRENT3_Mesh_Struct* m = vrent3_get_mesh_struct(1);
  if (!bl || !w || !m) return vrent3l::fail(2705, "mesh data structure is not allocated");
  const int mblelc = ipar("mblelc"), mblend = ipar("mblend"), mmsg = ipar("mmsg"), mw_bl = ipar("mw_bl");
  const int nbl = ipar("nbl"), nbldiff = ipar("nbldiff");
  const double angbd = dpar("angbd"), angqbfq = dpar("angqbfq"), cblend = dpar("cblend"), cblmnr = dpar("cblmnr");
  const double cblmnrmin = dpar("cblmnrmin"), cblsmax = dpar("cblsmax");
  const int k = bl->ibl;
  int r = vrent3_set_bl_coord();
  // Each stage runs only while r is zero. A -1 skips the remaining stages but still refreshes the
  // quad pairs and reaches the closing steps below.
  if (r == 0)
    r = vrent3_blendg(cblend, cblmnr, cblmnrmin, cblsmax, k, mblend, mmsg, bl->nblnb, bl->iblstat, w->delbl, w->dfbl,
                      w->dsbl, w->dbl);
  if (r == 0)
    r = vrent3_blend(k, mmsg, nbldiff, bl->nblf, bl->nblnb, w->iblsl, w->iblfiblf, w->iblfiblnb, bl->iblstat,
                     w->idefbn, w->iniblf, w->idmiblnb, bl->inbiblnb, w->nblid);
  if (r > 0) return r;
  // The pairs of the faces the maps were built on.
  vrent3_iqibf(angbd, angqbfq, mblelc, mmsg, std::min(m->nbface, w->nbface0), m->ibcibf, w->ibfibf, bl->iblstat,
               w->iblnbinb, m->iqibf, w->inibf0, bl->xbl);
  if (mmsg == 1) vrent3_message(2, w->iblsl[k] - 1, bl->nblnb_total);
  if (mmsg == 2) ugl::message("BL Generation      : Total BL Nodes    =%10i", bl->nblnb_total);
  // Growth goes on until the top sub-level number equals nbl or a stage has reported -1.
  if (w->iblsl[k] != nbl && r != -1) return 0;
  vrent3_blfinal(bl->nblnb, w->iblsl, bl->iblstat);
  if (mw_bl == 1) {
    const int err = ug_save_double_data(layers, 3, 0, 0, bl->xbl + 3);
    if (err) return err;
  }
  if (mmsg == 1) vrent3_message(900, 0, 0);
  vrent3_message(-998, 0, 0);
  return -1;
}
