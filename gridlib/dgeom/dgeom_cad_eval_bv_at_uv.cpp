// The call-through to the host's CAD hook of the surface normal at a uv point.
#include "gridlib/dgeom/dgeom_lines.hpp"

int dgeom_cad_eval_bv_at_uv(int idef, double* bv, double u, double v) {
  const auto hook = dgeoml::hooks().cad_eval_bv_at_uv;
  return dgeoml::call_cad(hook != nullptr, idef, 1831, "no CAD evaluation routine registered", 1836, "error in external CAD evaluation routine",
                          [&](void* data) { return hook(idef, data, bv, u, v); });
}
