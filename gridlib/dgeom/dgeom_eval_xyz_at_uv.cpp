// The point of a definition at a uv location.
#include "gridlib/dgeom/dgeom_lines.hpp"

// Turns a located face and its area coordinates into a point, for both the single and the n-point
// evaluation. A CAD component is evaluated by its hook at the interpolated local uv; otherwise the
// point lies on the flat face ibface of idef, even when a discrete component hosts it.
int dgeoml::xyz_on_face(int idef, int jdef, int ibface, int jbface, const double* s, double* p) {
  int err = 0;
  if (jdef != idef) {
    DGEOM_Def_Struct* c = record(jdef, &err);
    if (!c) return err;
    if (c->itype == 1) {
      double l[2];
      interp(c->inibf, c->uv, 2, jbface, s[0], s[1], s[2], l);
      return dgeom_cad_eval_xyz_at_uv(jdef, &p[0], &p[1], &p[2], l[0], l[1]);
    }
  }
  DGEOM_Def_Struct* d = record(idef, &err);
  if (!d) return err;
  face_point(d, ibface, s[0], s[1], s[2], p);
  return 0;
}

// Locates the uv point and passes the face on to xyz_on_face; on this path x, y and z are written
// after both steps succeed.
int dgeom_eval_xyz_at_uv(int idef, double* x, double* y, double* z, double u, double v) {
  int err = 0;
  DGEOM_Def_Struct* d = dgeoml::record(idef, &err);
  if (!d) return err;
  if (d->itype == 1) return dgeom_cad_eval_xyz_at_uv(idef, x, y, z, u, v);
  if (d->itype == 4)
    return dgeoml::fail(1824, "unable to evaluate xyz location on a glue only composite definition");
  int jdef = 0, ibface = 0, jbface = 0;
  double s[3], p[3];
  if ((err = dgeom_eval_ibf_at_uv(idef, &jdef, &ibface, &jbface, &s[0], &s[1], &s[2], u, v)) > 0) return err;
  if ((err = dgeoml::xyz_on_face(idef, jdef, ibface, jbface, s, p)) > 0) return err;
  *x = p[0];
  *y = p[1];
  *z = p[2];
  return 0;
}
