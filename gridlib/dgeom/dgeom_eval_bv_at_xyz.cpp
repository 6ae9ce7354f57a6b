// The surface normal at the projection of a point.
#include "gridlib/dgeom/dgeom_lines.hpp"

// Locates the face hosting the point and takes the smooth normal there, or leaves it all to the
// CAD hook.
int dgeom_eval_bv_at_xyz(int* ibface, int idef, int quiet, double* bv, double x, double y, double z) {
  int itype = 0;
  int err = 0;
  if (quiet && !dgeoml::record(idef, &err, 0)) return err;  // an unknown definition, quietly
  err = dgeom_def_get_itype(idef, &itype);
  if (err > 0) return err;
  if (itype == 1) return dgeom_cad_eval_bv_at_xyz(idef, bv, x, y, z);
  int jdef = 0, f = *ibface, jbface = 0;
  double s[3] = {0.0, 0.0, 0.0};
  // A positive *ibface is the face the walk starts from; zero or less starts from the bins.
  if ((err = dgeom_eval_ibf_at_xyz(idef, quiet, &jdef, &f, &jbface, &s[0], &s[1], &s[2], x, y, z)) > 0) return err;
  if ((err = dgeom_eval_bv_at_ibf(idef, f, bv, s[0], s[1], s[2])) > 0) return err;
  *ibface = f;
  return 0;
}
