// The call-through to the host's CAD hook of the uv of a point.
#include "gridlib/dgeom/dgeom_lines.hpp"

int dgeom_cad_eval_uv_at_xyz(int idef, double* u, double* v, double x, double y, double z) {
  const auto hook = dgeoml::hooks().cad_eval_uv_at_xyz;
  return dgeoml::call_cad(hook != nullptr, idef, 1833, "no external CAD evaluation routine registered", 1838, "error in external CAD evaluation routine",
                          [&](void* data) { return hook(idef, data, u, v, x, y, z); });
}
