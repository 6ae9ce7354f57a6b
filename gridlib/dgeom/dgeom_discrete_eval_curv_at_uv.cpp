// The curvature of a discrete definition at a uv point, interpolated from its nodes' curvature
// data; without curvature data it is not available.
#include "gridlib/dgeom/dgeom_lines.hpp"

int dgeom_discrete_eval_curv_at_uv(int idef, double u, double v, double* dir1, double* dir2, double* k1, double* k2) {
  int err = 0;
  DGEOM_Def_Struct* d = dgeoml::record(idef, &err);
  if (!d) return err;
  if (!d->curv)
    return dgeoml::fail(1849, "evaluation of curvature on discrete surface definitions is not available");
  int jdef = 0, ibface = 0, jbface = 0;
  double s[3] = {0.0, 0.0, 0.0};
  if ((err = dgeom_eval_ibf_at_uv(idef, &jdef, &ibface, &jbface, &s[0], &s[1], &s[2], u, v)) > 0) return err;
  d = dgeoml::record(idef, &err);
  const int* n = d->inibf + 3 * ibface;
  double a = 0, b = 0;
  for (int k = 0; k < 3; ++k) {
    a += s[k] * d->curv[8 * n[k]];
    b += s[k] * d->curv[8 * n[k] + 4];
  }
  for (int c = 0; c < 3; ++c) dir1[c] = dir2[c] = c == 0 ? 1.0 : 0.0;
  *k1 = a;
  *k2 = b;
  return 0;
}
