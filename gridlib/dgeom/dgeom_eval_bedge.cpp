// The hook slots of the discrete geometry with their register functions, and the boundary-edge
// call-throughs with their dispatch by definition type.
#include "gridlib/dgeom/dgeom_lines.hpp"

namespace {

// One set of callbacks shared by the whole program: the register functions overwrite one slot at a
// time, the call-throughs read it at the moment of the call. An empty slot turns the call into an
// error code.
dgeoml::Hooks slots;

}  // namespace

// Hands out a read-only reference, so a caller that keeps it also sees later registrations.
const dgeoml::Hooks& dgeoml::hooks() { return slots; }

// Assigning a fresh Hooks drops the CAD and the discrete registrations together.
void dgeom_hooks_reset() { slots = dgeoml::Hooks{}; }

// Registering replaces the earlier hook without notice, and a null pointer empties the slot again.
void dgeom_register_cad_eval_bv_at_uv(DgeomCadBvAtUv hook) { slots.cad_eval_bv_at_uv = hook; }
void dgeom_register_cad_eval_bv_at_xyz(DgeomCadBvAtXyz hook) { slots.cad_eval_bv_at_xyz = hook; }
void dgeom_register_cad_eval_curv_at_uv(DgeomCadCurvAtUv hook) { slots.cad_eval_curv_at_uv = hook; }
void dgeom_register_cad_eval_uv_at_xyz(DgeomCadUvAtXyz hook) { slots.cad_eval_uv_at_xyz = hook; }
void dgeom_register_cad_eval_uv_bounds(DgeomCadUvBounds hook) { slots.cad_eval_uv_bounds = hook; }
void dgeom_register_cad_eval_xyz_at_uv(DgeomCadXyzAtUv hook) { slots.cad_eval_xyz_at_uv = hook; }
void dgeom_register_cad_eval_xyz_at_xyz(DgeomCadXyzAtXyz hook) { slots.cad_eval_xyz_at_xyz = hook; }
void dgeom_register_cad_eval_bedge(DgeomEvalBedge hook) { slots.cad_eval_bedge = hook; }
void dgeom_register_discrete_eval_bedge(DgeomEvalBedge hook) { slots.discrete_eval_bedge = hook; }
void dgeom_register_cad_regen_bedge(DgeomCadRegenBedge hook) { slots.cad_regen_bedge = hook; }
void dgeom_register_discrete_regen_bedge(DgeomDiscreteRegenBedge hook) { slots.discrete_regen_bedge = hook; }

int dgeom_cad_eval_bedge(int idef, void* a, void* b, void* c, void* d) {
  if (!slots.cad_eval_bedge) return dgeoml::fail(1845, "no external CAD evaluation routine registered");
  // Any non-zero result counts as failure, negative ones included. The hook's own code is not
  // passed on: a hook returning 7 still gives 1846.
  if (slots.cad_eval_bedge(idef, a, b, c, d) != 0)
    return dgeoml::fail(1846, "error in external CAD evaluation routine");
  return 0;
}

int dgeom_discrete_eval_bedge(int idef, void* a, void* b, void* c, void* d) {
  if (!slots.discrete_eval_bedge) return dgeoml::fail(1802, "no discrete evaluation routine registered");
  if (slots.discrete_eval_bedge(idef, a, b, c, d) != 0)
    return dgeoml::fail(1817, "error in discrete evaluation routine");
  return 0;
}

// Unlike the discrete variant, this goes through call_cad, which supplies the data pointer that
// the hook receives between n and a. The slot test is passed along as a flag, and the slot itself
// is called inside the lambda.
int dgeom_cad_regen_bedge(int idef, int n, void* a, void* b, void* c, void* d, double t1, double t2) {
  return dgeoml::call_cad(slots.cad_regen_bedge != nullptr, idef, 1845, "no external CAD regen routine registered",
                          1846, "error in external CAD regen routine",
                          [&](void* data) { return slots.cad_regen_bedge(idef, n, data, a, b, c, d, t1, t2); });
}

int dgeom_discrete_regen_bedge(int idef, int n, void* a, void* b, void* c, void* d, double t1, double t2) {
  if (!slots.discrete_regen_bedge)
    return dgeoml::fail(1804, "no external boundary edge grid regeneration routine registered");
  if (slots.discrete_regen_bedge(idef, n, a, b, c, d, t1, t2) != 0)
    return dgeoml::fail(1805, "error in external boundary edge grid regeneration routine");
  return 0;
}

// Type 1 goes to the CAD hook and type 2 to the discrete one. Other types, composites of type 3
// for example, return 0 without a hook being called, so 0 does not prove that the outputs were
// filled.
int dgeom_eval_bedge(int idef, void* a, void* b, void* c, void* d) {
  int itype = 0;
  int err = dgeom_def_get_itype(idef, &itype);
  if (err > 0) return err;
  if (itype == 1) return dgeom_cad_eval_bedge(idef, a, b, c, d);
  if (itype == 2) return dgeom_discrete_eval_bedge(idef, a, b, c, d);
  return 0;
}

// Dispatches like dgeom_eval_bedge, with the same silent 0 for types other than 1 and 2.
int dgeom_regen_bedge(int idef, int n, void* a, void* b, void* c, void* d, double t1, double t2) {
  int itype = 0;
  int err = dgeom_def_get_itype(idef, &itype);
  if (err > 0) return err;
  if (itype == 1) return dgeom_cad_regen_bedge(idef, n, a, b, c, d, t1, t2);
  if (itype == 2) return dgeom_discrete_regen_bedge(idef, n, a, b, c, d, t1, t2);
  return 0;
}
