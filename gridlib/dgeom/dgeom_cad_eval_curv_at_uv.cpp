// The call-through to the host's CAD hook of the curvature at a uv point; a failing hook's own
// result is handed back without a line.
#include "gridlib/dgeom/dgeom_lines.hpp"

int dgeom_cad_eval_curv_at_uv(int idef, double* dir1, double* dir2, double* k1, double* k2, double u, double v) {
  const auto hook = dgeoml::hooks().cad_eval_curv_at_uv;
  if (!hook) return dgeoml::fail(1848, "no external CAD evaluation routine registered");
  void* data = nullptr;
  int err = dgeom_def_get_ext_cad_data(idef, &data);
  if (err > 0) return err;
  return hook(idef, data, dir1, dir2, k1, k2, u, v);
}
