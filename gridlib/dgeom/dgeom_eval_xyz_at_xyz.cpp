// The projection of a point onto a definition: the CAD hook, or the point at the area coordinates
// of the face hosting it, optionally snapped onto that face's nearest edge.
#include "gridlib/dgeom/dgeom_lines.hpp"

int dgeom_eval_xyz_at_xyz(int idef, int snap, int quiet, double* x, double* y, double* z, double x0, double y0,
                          double z0) {
  int err = 0;
  DGEOM_Def_Struct* d = dgeoml::record(idef, &err, quiet ? 0 : 1);
  if (!d) return err;
  if (d->itype == 1) return dgeom_cad_eval_xyz_at_xyz(idef, x, y, z, x0, y0, z0);
  int f = 0;
  double s[3] = {0.0, 0.0, 0.0};
  const int r = dgeoml::locate_xyz(d, &f, &s[0], &s[1], &s[2], x0, y0, z0);
  if (r == -1) return quiet ? 1813 : dgeoml::fail(1813, "unable to find given xyz location");
  if (r == 1) return quiet ? 1812 : dgeoml::fail(1812, "error searching for given xyz location");
  if (r > 0) return r;
  d = dgeoml::record(idef, &err);
  if (d->kind == 2) {
    int *idefibf = nullptr, *jbfibf = nullptr;
    if ((err = dgeom_def_get_idefibf(idef, &idefibf, &jbfibf)) > 0) return err;
    int jtype = 0;
    if ((err = dgeom_def_get_itype(idefibf[f], &jtype)) > 0) return err;
    if (jtype == 1) return dgeom_cad_eval_xyz_at_xyz(idefibf[f], x, y, z, x0, y0, z0);
    d = dgeoml::record(idef, &err);
  } else if (snap == 1) {
    int k = -1;
    if (s[0] < s[1] && s[0] < s[2]) k = 0;
    else if (s[1] < s[0] && s[1] < s[2]) k = 1;
    else if (s[2] < s[0] && s[2] < s[1]) k = 2;
    if (k >= 0) s[k] = 0;
    const double sum = s[0] + s[1] + s[2];
    for (double& c : s) c /= sum;
  }
  double p[3];
  dgeoml::interp(d->inibf, d->xyz, 3, f, s[0], s[1], s[2], p);
  *x = p[0];
  *y = p[1];
  *z = p[2];
  return 0;
}
