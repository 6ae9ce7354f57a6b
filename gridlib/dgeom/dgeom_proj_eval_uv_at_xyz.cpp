// The projected uv of a point on a definition's plane.
#include "gridlib/dgeom/dgeom_lines.hpp"

// Takes the offset of the point from p[9..11] and its dot products with the directions p[3..5] and
// p[6..8]. A non-zero lookup answer is returned before *u and *v are written.
int dgeom_proj_eval_uv_at_xyz(int idef, double* u, double* v, double x, double y, double z) {
  double p[12];
  const int err = dgeom_def_get_proj_uv(idef, &p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &p[6], &p[7], &p[8], &p[9],
                                        &p[10], &p[11]);
  if (err != 0) return err;
  const double d[3] = {x - p[9], y - p[10], z - p[11]};
  *u = p[3] * d[0] + p[4] * d[1] + p[5] * d[2];
  *v = p[6] * d[0] + p[7] * d[1] + p[8] * d[2];
  return 0;
}
