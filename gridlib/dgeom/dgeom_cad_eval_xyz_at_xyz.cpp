// The call-through to the host's CAD hook of the projection of a point.
#include "gridlib/dgeom/dgeom_lines.hpp"

int dgeom_cad_eval_xyz_at_xyz(int idef, double* x, double* y, double* z, double x0, double y0, double z0) {
  const auto hook = dgeoml::hooks().cad_eval_xyz_at_xyz;
  return dgeoml::call_cad(hook != nullptr, idef, 1835, "no external CAD evaluation routine registered", 1840, "error in external CAD evaluation routine",
                          [&](void* data) { return hook(idef, data, x, y, z, x0, y0, z0); });
}
