// The check of the caller's boundary surface before growth: flags by ID, quadrilaterals split,
// the surface check chain; a refused surface is left in the case's ".FAIL" files.
#include <cstdio>

#include "gridlib/ug3/ug3.hpp"
#include "gridlib/vrent3/vrent3_lines.hpp"

using vrent3l::dpar;
using vrent3l::ipar;

// Prepares the boundary surface of mesh 1 and tests it: flags are set from the surface IDs,
// quadrilaterals become triangles, and the surface check runs on the result. The steps depend on
// this order, since the split takes the flags along and the check is given triangles only. A
// return of 0 accepts the surface; a refusal returns the check's own code after the error files
// are written.
int vrent3_check_bsurf() {
  const int mmsg = ipar("mmsg");
  VRENT3_Mesh_Struct* m = vrent3_get_mesh_struct(1);
  if (!m) return vrent3l::fail(2705, "mesh data structure is not allocated");
  if (mmsg == 1) vrent3_message(-1, m->nbface, m->nnodeb);
  if (mmsg == 2) {
    char line[96];
    std::snprintf(line, sizeof line, "BL BSurf Check     : B-Nodes, B-Faces  =%10i%10i", m->nnodeb, m->nbface);
    ug_message(line);
  }
  ug3_bv_ls_def_param(ipar("mbv_mode"), dpar("ang_bv_disc"), dpar("ang_bv_sharp"), dpar("ang_bv_smooth"),
                      dpar("bv_det_tol"), dpar("bv_diff_tol"), dpar("bv_ev_sharp"));
  const VRENT3_Mesh_Struct* m2 = vrent3_get_mesh_struct(2);
  // The count covers triangles and quadrilaterals together, because the flags are needed before
  // the split. Mesh 2 gets its flags in the same call when it exists.
  int err = vrent3_set_ibcibf(m->nbface + m->nquad, m2 ? 2 : 1, m->idibf, m->ibcibf, m2 ? m2->ibcibf : nullptr);
  if (err) return err;
  int* ierribf = nullptr;
  int* irfibf = nullptr;
  if (m->nquad > 0) {
    err = ug3_qtria(1, 0, &m->nbface, &m->nquad, &m->ibcibf, &m->idibf, &ierribf, &m->inibf, m->iniqf, &m->iqibf,
                    &irfibf, m->x);
    ug_free(ierribf);
    ug_free(irfibf);
    ierribf = nullptr;
    irfibf = nullptr;
    // The split receives the counts by address, so these two are brought in line with what it
    // left, even when it failed.
    m->mbface = m->nbface;
    m->mquad = m->nquad;
    if (err) return err;
  }
  err = ug3_chkbsurf0(mmsg, 1, 2, 0, 0, 1, 0.0, dpar("angqbf"), dpar("angqbfmin"), dpar("angrbfsd"), m->nbface,
                      m->nnodeb, m->ibcibf, &ierribf, m->inibf, nullptr, m->x);
  // Zero and negative results both accept the surface; only a positive one refuses it.
  if (err <= 0) {
    ug_free(ierribf);
    if (ug3_angmaxb(m->nbface, m->inibf, m->x) > dpar("angbfmax")) vrent3_set_int_param("mblqfchk", 0);
    return 0;
  }
  char case_name[UG_PATH_SIZE] = "";
  ug_case_name(case_name);
  ug3_write_surf_grid_error_file(case_name, err, m->nnodeb, m->nbface, ierribf, m->ibcibf, m->idibf, m->inibf, m->x);
  ug_free(ierribf);
  return err;
}
