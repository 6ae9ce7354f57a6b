// The call-through to the host's CAD hook of the uv bounds.
#include "gridlib/dgeom/dgeom_lines.hpp"

int dgeom_cad_eval_uv_bounds(int idef, double* umax, double* umin, double* vmax, double* vmin) {
  const auto hook = dgeoml::hooks().cad_eval_uv_bounds;
  return dgeoml::call_cad(hook != nullptr, idef, 1843, "no external CAD bounds evaluation routine registered", 1844, "error in external CAD bounds evaluation routine",
                          [&](void* data) { return hook(idef, data, umax, umin, vmax, vmin); });
}
