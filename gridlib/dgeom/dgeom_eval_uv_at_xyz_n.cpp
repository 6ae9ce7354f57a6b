// The global uv of n points in space, each located from its own start in the bins.
#include "gridlib/dgeom/dgeom_lines.hpp"

// Runs the choice of dgeom_eval_uv_at_xyz over many points, without the component and local uv.
// Both arrays count from 1: point 1 is read from xyz[3] to xyz[5] and written to uv[2] and uv[3].
int dgeom_eval_uv_at_xyz_n(int idef, int n, const double* xyz, double* uv) {
  int err = 0;
  DGEOM_Def_Struct* d = dgeoml::record(idef, &err);
  if (!d) return err;
  if (d->itype == 1) {
    for (int i = 1; i <= n; ++i)
      if ((err = dgeom_cad_eval_uv_at_xyz(idef, &uv[2 * i], &uv[2 * i + 1], xyz[3 * i], xyz[3 * i + 1],
                                          xyz[3 * i + 2])) > 0)
        return err;
    return 0;
  }
  if (d->itype == 4)
    return dgeoml::fail(1823, "unable to evaluate uv location on a glue only composite definition");
  if (d->m_uv_type == 2) return dgeom_proj_eval_uv_at_xyz_n(idef, n, xyz, uv);
  for (int i = 1; i <= n; ++i) {
    // Resetting the face keeps one point's result independent of the point before. The first
    // failure ends the loop, with the uv of earlier points already written.
    int f = 0;
    double s[3];
    const int r = dgeoml::locate_xyz(d, &f, &s[0], &s[1], &s[2], xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]);
    if (r == -1) return dgeoml::fail(1810, "unable to find given xyz location");
    if (r == 1) return dgeoml::fail(1811, "error searching for given xyz location");
    if (r > 0) return r;
    d = dgeoml::record(idef, &err);
    dgeoml::interp(d->inibf, d->uv, 2, f, s[0], s[1], s[2], &uv[2 * i]);
  }
  return 0;
}
