// One growth step: candidates along the growth directions at the law's distances, kept on their
// intersecting surfaces and checked; the hand-out of the proposed positions and the take-back of
// the positions the caller reached; the boundary positions of the first quadratic sub-step.
#include <algorithm>
#include <cmath>

#include "gridlib/ug3/ug3_grid.hpp"
#include "gridlib/vrent3/vrent3_lines.hpp"

using vrent3l::dpar;
using vrent3l::ipar;
using vrent3l::state;

namespace {

// Moves the boundary layer outward one level at a time: the step routine computes lengths, spacing
// and directions, proposes positions and has them checked, and the caller then receives them and
// reports what it reached. A node's status carries it through: the current level means active, the
// negative of the next level a candidate, the negative of the current level a finished column. A
// quadratic step is two linear ones, and this array keeps the positions between them.
double* xb_p2 = nullptr;  // boundary positions of the first quadratic sub-step, 1-based

}  // namespace

int vrent3_bladd(int level, int mmsg, int nblnb, int* count, int* iblstat, const int* idefbn, const int* mprojbn,
                 const int* inbiblnb, const double* bvbl, const double* dstep, const double* cdsbl, const double* xbl,
                 double* xbl_new) {
  // Starting from a full copy lets nodes that are not candidates keep their present position in
  // xbl_new, which later readers rely on.
  std::copy(xbl, xbl + 3 * (nblnb + 1), xbl_new);
  *count = 0;
  int rejected = 0;
  for (int b = 1; b <= nblnb; ++b) {
    if (iblstat[b] != level) continue;
    // The step length is scaled per node: a dstep of 0.2 with a cdsbl of 0.5 moves the node 0.1
    // times its direction vector.
    const double d = dstep[b] * cdsbl[b];
    double p[3];
    for (int c = 0; c < 3; ++c) p[c] = xbl[3 * b + c] + bvbl[3 * b + c] * d;
    const int i = inbiblnb[b];
    // Nodes tied to a surface definition are pulled back onto it, unless a negative mprojbn
    // exempts them.
    if (idefbn[i] > 0 && mprojbn[i] >= 0) {
      double q[3] = {p[0], p[1], p[2]};
      if (dgeom_eval_xyz_at_xyz(idefbn[i], mprojbn[i] > 0 ? 1 : 0, 1, &q[0], &q[1], &q[2], p[0], p[1], p[2]) != 0) {
        // The evaluation failed, so the column ends at this level; its xbl_new entry still holds
        // the old position.
        iblstat[b] = -level;
        ++rejected;
        continue;
      }
      for (int c = 0; c < 3; ++c) p[c] = q[c];
    }
    ++*count;
    iblstat[b] = -(level + 1);
    for (int c = 0; c < 3; ++c) xbl_new[3 * b + c] = p[c];
  }
  if (mmsg == 2) {
    ugl::message("BL Node Creation   : Rejected Nodes    =%10i", rejected);
    ugl::message("BL Node Creation   : Candidate Nodes   =%10i", *count);
  }
  return 0;
}

// Works on the level in ibl and raises it only at the very end, so an error on the way leaves the
// level number as it was. Parameters are read again on each call, so changes between steps take
// effect.
int vrent3_grow_bl_i() {
  // 1.
  const int iblri = ipar("iblri"), mblchkv = ipar("mblchkv"), mblelc = ipar("mblelc"), mblqfchk = ipar("mblqfchk");
  const int mdfblminm = ipar("mdfblminm"), mdsblf = ipar("mdsblf"), mmsg = ipar("mmsg"), nbl = ipar("nbl");
  const int nbldd = ipar("nbldd"), nbldiff = ipar("nbldiff"), nblpnmin = ipar("nblpnmin"), nblsmth = ipar("nblsmth");
  const int ndfsmth = ipar("ndfsmth");
  const double angblqfmax = dpar("angblqfmax"), angblqfmax2 = dpar("angblqfmax2"), angblqmax = dpar("angblqmax");
  const double angblqmaxd = dpar("angblqmaxd"), angblqmaxd2 = dpar("angblqmaxd2"), angblsd = dpar("angblsd");
  const double angrbfsd = dpar("angrbfsd"), cblcncv = dpar("cblcncv"), cblcncvmnr = dpar("cblcncvmnr");
  const double cblmnr = dpar("cblmnr"), cblnrchkbf = dpar("cblnrchkbf"), cblsmax = dpar("cblsmax");
  const double cblsmaxs = dpar("cblsmaxs"), cblsmaxsd = dpar("cblsmaxsd"), cblsmthd = dpar("cblsmthd");
  const double cdffblm1 = dpar("cdffblm1"), cdffblm2 = dpar("cdffblm2"), cdfnbl = dpar("cdfnbl");
  const double dfsmthlim = dpar("dfsmthlim"), dfsmthtol = dpar("dfsmthtol"), dsblfmax = dpar("dsblfmax");
  double cbldsm = dpar("cbldsm");
  double vtol = 0;
  ug_round_off_error(&vtol);
  // The exponent loosens or tightens the tolerance: a round-off of 1e-16 with ctolm 0.5 gives
  // 1e-8.
  vtol = std::pow(vtol, dpar("ctolm"));

  // 2.
  if (!state().bl) {
    const int err = vrent3_inl();
    if (err) return err;
    if (mmsg == 1) vrent3_message(2, 0, state().bl->nblnb_total);
  }
  VRENT3_BL_Struct* bl = state().bl;
  VRENT3_BL_Work_Struct* w = state().blw;
  const VRENT3_Mesh_Struct* m = vrent3_get_mesh_struct(1);
  if (!bl || !w || !m) return vrent3l::fail(2705, "mesh data structure is not allocated");
  const int k = bl->ibl, nblf = bl->nblf, nblnb = bl->nblnb, nbface = w->nbface0;
  int* st = bl->iblstat;

  // 3.
  int sublevel = w->iblsl[k];
  if (mmsg == 2) {
    ugl::message("BL Generation      : BL Level          =%10i", k);
    ugl::message("BL Generation      : BL Sub-Level      =%10i", sublevel);
  }
  // The sub-level table holds "nbld" + 2 entries: a level past it grows nothing.
  if (k + 1 > std::max(ipar("nbld"), 0) + 1) {
    // Ends the active columns here and leaves ibl alone. With nbld 12 the table has entries 0 to
    // 13, so level 12 may still write entry 13, while level 13 stops.
    for (int b = 1; b <= nblnb; ++b)
      if (st[b] == k) st[b] = -k;
    return 0;
  }

  // 4. length scale of the current layer
  ug3_dfmin(nblf, nblnb, w->iniblf, bl->xbl, w->dfcur, 1.0);
  // Length scales come either from the starting layer alone or from the present one, which may be
  // smoothed.
  if (mdfblminm == 0) {
    std::copy(w->df0bl, w->df0bl + nblnb + 1, w->dfbl);
  } else {
    std::copy(w->dfcur, w->dfcur + nblnb + 1, w->dfbl);
    if (ndfsmth > 0) ug3_bsmth(mmsg, nblf, nblnb, ndfsmth, w->iniblf, w->iblwk2, dfsmthlim, dfsmthtol, w->dfbl, w->blwk);
    // The starting length stays the upper bound, so neither growth nor smoothing can make a node's
    // scale larger than it was at the wall.
    for (int b = 1; b <= nblnb; ++b) w->dfbl[b] = std::min(w->df0bl[b], w->dfbl[b]);
  }

  // 5, 6. spacing factor, sub-level and steps
  vrent3_bldsf(dsblfmax, k, mdsblf, nblf, nblnb, w->nslbl, w->iblfiblf, w->iblfiblnb, st, w->iniblf, w->isliblnb,
               w->iblsd, w->iblwk2, w->bvbl, w->blwk, bl->xbl, w->cdsbl, w->bvbl_prev);
  vrent3_bldsc(cblmnr, cblsmax, k, &sublevel, iblri, nbl, nbldiff, w->nblmin, nblnb, st, &cbldsm, w->delbl, w->dfcur,
               w->dfbl, w->dsbl, w->dstep, w->cdsbl, w->dsbl_prev, w->ds0bl, w->dbl);
  // The spacing routine gets the sub-level by address and may change it; the next step reads it
  // back from this entry.
  w->iblsl[k + 1] = sublevel;

  // 7. directions
  int err = vrent3_blv(k, nbface, nblf, w->niblis, nblnb, w->iblfiblf, w->iblfiblnb, st, w->jbfis, w->iblisibf,
                       w->idefbn, w->mprojbn, w->iblnbinb, w->iniblf, bl->inbiblnb, w->inibf0, w->bfvbl, w->bfv,
                       w->bvbl, bl->xbl);
  if (err) return err;
  vrent3_blvmd(k, nbface, nblf, w->niblis, nblnb, w->nslbl, w->iblfiblf, w->iblfiblnb, st, w->jbfis, w->jbnis,
               w->iblisibf, w->idefbn, w->mprojbn, w->iblnbinb, w->iniblf, bl->inbiblnb, w->inibf0, w->isliblnb,
               w->bvbl, bl->xbl);
  vrent3_blvm(cblsmaxs, cblsmaxsd, cblsmthd, k, nbface, nblf, w->niblis, nblnb, nblsmth, st, w->jbfis, w->iblisibf,
              w->idefbn, w->mprojbn, w->iblnbinb, w->iniblf, bl->inbiblnb, w->inibf0, w->iblsd, w->bvbl, w->bvbl_wk,
              w->bvbl_prev, w->df0bl, w->dbl, bl->xbl);

  // 8. candidates
  int count = 0;
  vrent3_bladd(k, mmsg, nblnb, &count, st, w->idefbn, w->mprojbn, bl->inbiblnb, w->bvbl, w->dstep, w->cdsbl, bl->xbl,
               w->xbl_new);

  // 9. checks
  if (count > 0)
    vrent3_blchkis(cdfnbl, k, mmsg, nbface, &count, w->niblis, nblnb, w->ibfibf, w->ibfiblf, w->ibfiblnb,
                   w->iblfiblnb, st, w->iblisibf, w->idefbn, w->iblnbinb, bl->inbiblnb, w->inibf0, w->mprojbn,
                   w->ibfwk, w->bvbl, w->df0bl, w->dfb, w->dsbl, w->cdsbl, w->xbn0, bl->xbl, w->xbl_new);
  // Each check gets the count by address, so the rest are skipped as soon as no candidate is left.
  if (count > 0)
    vrent3_blchkbf(cblnrchkbf, cdffblm1, cdffblm2, k, mmsg, &count, nblf, st, w->iniblf, w->df0bl, w->dsbl, w->bfdbl,
                   bl->xbl, w->xbl_new);
  if (count > 0)
    vrent3_blchkq(angblqfmax, angblqfmax2, angblqmax, angblqmaxd, angblqmaxd2, angblsd, angrbfsd, cblcncv, k, mblelc,
                  mblqfchk, mmsg, &count, nbldd, nblf, nblnb, nblpnmin, w->iblsl, w->iblfiblf, w->iblfiblnb, st,
                  w->iniblf, bl->iblord, bl->inbiblnb, w->iblmap2, w->iblsd, cblcncvmnr, cblmnr, cblsmax, w->delbl,
                  w->dfbl, w->dstep, w->ds0bl, w->dbl, w->xbn0, bl->xbl, w->xbl_new);
  if (count > 0)
    vrent3_blchkv(cblmnr, cblsmax, vtol, k, mblchkv, mmsg, &count, nblf, nblnb, w->iblsl, w->iblfiblf, w->iblfiblnb,
                  st, bl->iblord, w->iniblf, w->iblmap2, w->delbl, w->dfbl, w->dstep, w->ds0bl, w->dbl, bl->xbl,
                  w->xbl_new);

  // 10.
  bl->ibl = k + 1;
  // Surviving candidates become active on the new level: from level 3 a node goes 3, -4, 4, while
  // one stopped on the way at -3 keeps that value. The level has gone up even if no node survived.
  for (int b = 1; b <= nblnb; ++b)
    if (st[b] == -(k + 1)) st[b] = k + 1;
  return 0;
}

// Orders outside 1 and 2 are clamped and stored in the record. Order 2 runs two linear steps: the
// first layer is committed by vrent3_set_bl and its positions saved before the second step
// overwrites xbl_new.
int vrent3_grow_bl(int p_order) {
  const int p = std::clamp(p_order, 1, 2);
  vrent3_set_int_param("p_order", p);
  if (p == 1) return vrent3_grow_bl_i();
  vrent3_set_int_param("mw_merged", 0);
  int err = vrent3_grow_bl_i();
  if (err) return err;
  vrent3_p2_blchk(1);
  const int r = vrent3_set_bl();
  // Only a positive result is an error; zero and negative ones let the second sub-step go on.
  if (r > 0) return r;
  err = vrent3_xb_p2(1);
  if (err) return err;
  err = vrent3_grow_bl_i();
  if (err) return err;
  vrent3_p2_blchk(2);
  return vrent3_xb_p2(2);
}

void vrent3_xb_new(int p_order) {
  const VRENT3_BL_Struct* bl = state().bl;
  const VRENT3_BL_Work_Struct* w = state().blw;
  VRENT3_Mesh_Struct* m = vrent3_get_mesh_struct(1);
  if (!m || !m->xb || !m->x) return;
  // Starts from the present coordinates of all boundary nodes, so those that did not grow are
  // handed out unmoved. Numbering starts at 1, hence the offset of 3.
  std::copy(m->x + 3, m->x + 3 * (m->nnodeb + 1), m->xb + 3);
  if (!bl || !w) return;
  for (int b = 1; b <= bl->nblnb; ++b) {
    const int s = bl->iblstat[b];
    // In a quadratic step a node that got only as far as the middle level is handed out too, at
    // the position it has in xbl_new.
    if (s != bl->ibl && !(p_order == 2 && s == bl->ibl - 1)) continue;
    const int i = bl->inbiblnb[b];
    for (int c = 0; c < 3; ++c) m->xb[3 * i + c] = w->xbl_new[3 * b + c];
  }
}

void vrent3_reset_bl(int p_order) {
  const int p = std::clamp(p_order, 1, 2);
  VRENT3_BL_Struct* bl = state().bl;
  VRENT3_BL_Work_Struct* w = state().blw;
  const VRENT3_Mesh_Struct* m = vrent3_get_mesh_struct(p);
  if (!bl || !w || !m || !m->x) return;
  const double t = dpar("cbldsmin");
  // A quadratic step is measured over both sub-steps, so the reference is xbl_p2 when it exists,
  // otherwise xbl.
  const double* old_x = p == 2 && bl->xbl_p2 ? bl->xbl_p2 : bl->xbl;
  for (int b = 1; b <= bl->nblnb; ++b) {
    if (bl->iblstat[b] != bl->ibl) continue;
    const int i = bl->inbiblnb[b];
    double moved = 0, step = 0;
    for (int c = 0; c < 3; ++c) {
      const double o = old_x[3 * b + c];
      moved += (m->x[3 * i + c] - o) * (m->x[3 * i + c] - o);
      step += (w->xbl_new[3 * b + c] - o) * (w->xbl_new[3 * b + c] - o);
    }
    // Squared lengths are compared, so t is squared as well. With t 0.1 and a proposed step of 1,
    // a move of 0.2 gives 0.04 against 0.01 and is kept; 0.05 gives 0.0025 and ends the column. A
    // node that did not move at all always ends.
    if (moved > t * t * step) {
      for (int c = 0; c < 3; ++c) w->xbl_new[3 * b + c] = m->x[3 * i + c];
    } else {
      // The whole step is withdrawn: at level 5 the status becomes -4 for order 1 and -3 for order
      // 2, which takes back both sub-levels.
      bl->iblstat[b] = p - bl->ibl;
    }
  }
  if (p == 2) vrent3_p2_blchk(2);
}

int vrent3_xb_p2(int sub_step) {
  const VRENT3_BL_Struct* bl = state().bl;
  const VRENT3_BL_Work_Struct* w = state().blw;
  const VRENT3_Mesh_Struct* m = vrent3_get_mesh_struct(1);
  if (!bl || !w || !m || !m->x) return vrent3l::fail(2705, "mesh data structure is not allocated");
  if (sub_step == 1) {
    // The array is allocated once and reused by later quadratic steps.
    if (!xb_p2) {
      int err = 0;
      xb_p2 = static_cast<double*>(ug_malloc(&err, sizeof(double) * 3 * (std::size_t(m->nnodeb) + 1)));
      if (err || !xb_p2) {
        ug_free(xb_p2);
        xb_p2 = nullptr;
        return vrent3l::no_memory(102718);
      }
      xb_p2[0] = xb_p2[1] = xb_p2[2] = 0;
    }
    std::copy(m->x + 3, m->x + 3 * (m->nnodeb + 1), xb_p2 + 3);
    for (int b = 1; b <= bl->nblnb; ++b) {
      // The growth step has already raised ibl, so this picks the nodes that reached the middle
      // level.
      if (bl->iblstat[b] != bl->ibl) continue;
      const int i = bl->inbiblnb[b];
      for (int c = 0; c < 3; ++c) xb_p2[3 * i + c] = w->xbl_new[3 * b + c];
    }
    return 0;
  }
  if (!xb_p2) return 0;
  for (int b = 1; b <= bl->nblnb; ++b) {
    const int s = bl->iblstat[b];
    // Nodes that reached neither of the last two levels go back to their present mesh position, so
    // no halfway point remains for a column that did not grow.
    if (s == bl->ibl || s == bl->ibl - 1) continue;
    const int i = bl->inbiblnb[b];
    for (int c = 0; c < 3; ++c) xb_p2[3 * i + c] = m->x[3 * i + c];
  }
  return 0;
}

double* vrent3_get_xb_p2(double** array) {
  if (array) *array = xb_p2;
  return xb_p2;
}

void vrent3_set_xb_p2(double** array) {
  if (!array) return;
  // Installing the array that is already held must not free it, or the stored pointer would
  // dangle.
  if (xb_p2 != *array) ug_free(xb_p2);
  xb_p2 = *array;
}

void vrent3_free_xb_p2() {
  ug_free(xb_p2);
  // Clearing the pointer makes the next quadratic step allocate again and keeps a repeated
  // clean-up from freeing the same memory twice.
  xb_p2 = nullptr;
}
