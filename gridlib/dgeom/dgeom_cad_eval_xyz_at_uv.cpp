// The call-through to the host's CAD hook of the point at a uv location.
#include "gridlib/dgeom/dgeom_lines.hpp"

int dgeom_cad_eval_xyz_at_uv(int idef, double* x, double* y, double* z, double u, double v) {
  const auto hook = dgeoml::hooks().cad_eval_xyz_at_uv;
  return dgeoml::call_cad(hook != nullptr, idef, 1834, "no external CAD evaluation routine registered", 1839, "error in external CAD evaluation routine",
                          [&](void* data) { return hook(idef, data, x, y, z, u, v); });
}
