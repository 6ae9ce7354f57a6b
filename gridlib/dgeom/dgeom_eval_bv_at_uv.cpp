// The surface normal at a uv point.
#include "gridlib/dgeom/dgeom_lines.hpp"

// Asks the CAD hook for a type 1 definition; otherwise finds the face hosting the point and takes
// the smooth normal there.
int dgeom_eval_bv_at_uv(int idef, double* bv, double u, double v) {
  int itype = 0;
  int err = dgeom_def_get_itype(idef, &itype);
  if (err > 0) return err;
  if (itype == 1) return dgeom_cad_eval_bv_at_uv(idef, bv, u, v);
  if (itype == 4) return dgeoml::fail(1821, "unable to evaluate in mapped space on a glue-only composite");
  int jdef = 0, ibface = 0, jbface = 0;
  double s[3] = {0.0, 0.0, 0.0};
  if ((err = dgeom_eval_ibf_at_uv(idef, &jdef, &ibface, &jbface, &s[0], &s[1], &s[2], u, v)) > 0) return err;
  if (jdef != idef) {
    DGEOM_Def_Struct* c = dgeoml::record(jdef, &err);
    if (!c) return err;
    // A CAD component is evaluated at its own local uv, interpolated on its face jbface. A
    // discrete component falls through to the composite's own face.
    if (c->itype == 1) {
      double l[2];
      dgeoml::interp(c->inibf, c->uv, 2, jbface, s[0], s[1], s[2], l);
      return dgeom_cad_eval_bv_at_uv(jdef, bv, l[0], l[1]);
    }
  }
  return dgeom_eval_bv_at_ibf(idef, ibface, bv, s[0], s[1], s[2]);
}
