// The call-through to the host's CAD hook of the surface normal at a point's projection.
#include "gridlib/dgeom/dgeom_lines.hpp"

int dgeom_cad_eval_bv_at_xyz(int idef, double* bv, double x, double y, double z) {
  const auto hook = dgeoml::hooks().cad_eval_bv_at_xyz;
  return dgeoml::call_cad(hook != nullptr, idef, 1832, "no external CAD evaluation routine registered", 1837, "error in external CAD evaluation routine",
                          [&](void* data) { return hook(idef, data, bv, x, y, z); });
}
