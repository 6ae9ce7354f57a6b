// The curvature of a definition at a uv point, by definition type.
#include "gridlib/dgeom/dgeom_lines.hpp"

// Sends types 1 and 2 to their own evaluators and refuses type 4. For a composite it finds the
// component face under the point and evaluates that component through the CAD hook.
int dgeom_eval_curv_at_uv(int idef, double u, double v, double* dir1, double* dir2, double* k1, double* k2) {
  int itype = 0;
  int err = dgeom_def_get_itype(idef, &itype);
  if (err > 0) return err;
  if (itype == 1) return dgeom_cad_eval_curv_at_uv(idef, dir1, dir2, k1, k2, u, v);
  if (itype == 2) return dgeom_discrete_eval_curv_at_uv(idef, u, v, dir1, dir2, k1, k2);
  if (itype == 4)
    return dgeoml::fail(1847, "evaluation of curvature on a glue only composite definition is not available");
  int jdef = 0, ibface = 0, jbface = 0;
  double s[3] = {0.0, 0.0, 0.0};
  if ((err = dgeom_eval_ibf_at_uv(idef, &jdef, &ibface, &jbface, &s[0], &s[1], &s[2], u, v)) > 0) return err;
  DGEOM_Def_Struct* c = dgeoml::record(jdef, &err);
  if (!c) return err;
  // Within a composite, curvature comes from CAD components alone; a point on a discrete component
  // ends in this error.
  if (c->itype != 1)
    return dgeoml::fail(1849, "evaluation of curvature on discrete surface definitions is not available");
  double l[2];
  // The area coordinates found on the composite are reused on the component's face jbface to get
  // the local uv that the hook expects.
  dgeoml::interp(c->inibf, c->uv, 2, jbface, s[0], s[1], s[2], l);
  return dgeom_cad_eval_curv_at_uv(jdef, dir1, dir2, k1, k2, l[0], l[1]);
}
