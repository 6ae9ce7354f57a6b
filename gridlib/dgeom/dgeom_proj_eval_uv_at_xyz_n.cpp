// The projected uv of n points on a definition's plane.
#include "gridlib/dgeom/dgeom_lines.hpp"

// Looks the plane up once for all n points. Points count from 1, so reading starts at xyz[3] and
// writing at uv[2]; a failed lookup leaves uv as it was.
int dgeom_proj_eval_uv_at_xyz_n(int idef, int n, const double* xyz, double* uv) {
  double p[12];
  const int err = dgeom_def_get_proj_uv(idef, &p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &p[6], &p[7], &p[8], &p[9],
                                        &p[10], &p[11]);
  if (err != 0) return err;
  for (int i = 1; i <= n; ++i) {
    const double d[3] = {xyz[3 * i] - p[9], xyz[3 * i + 1] - p[10], xyz[3 * i + 2] - p[11]};
    uv[2 * i] = p[3] * d[0] + p[4] * d[1] + p[5] * d[2];
    uv[2 * i + 1] = p[6] * d[0] + p[7] * d[1] + p[8] * d[2];
  }
  return 0;
}
