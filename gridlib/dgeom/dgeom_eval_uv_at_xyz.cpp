// The uv of a point in space: global on the definition, local on the component hosting it.
#include "gridlib/dgeom/dgeom_lines.hpp"

// Chooses the route by type and mapping: the CAD hook, the stored projection plane, or a face
// search followed by interpolation of the nodes' uv. The face search also yields the component and
// its local uv.
int dgeom_eval_uv_at_xyz(int idef, int* jdef, double* u, double* v, double* ul, double* vl, double x, double y,
                         double z) {
  int err = 0;
  DGEOM_Def_Struct* d = dgeoml::record(idef, &err);
  if (!d) return err;
  if (d->itype == 1) {
    double a = 0, b = 0;
    if ((err = dgeom_cad_eval_uv_at_xyz(idef, &a, &b, x, y, z)) > 0) return err;
    *u = *ul = a;
    *v = *vl = b;
    return 0;
  }
  if (d->itype == 4)
    return dgeoml::fail(1822, "unable to evaluate uv location on a glue only composite definition");
  // The plane gives uv without a face, so no component is looked up and the local uv equals the
  // global one.
  if (d->m_uv_type == 2) {
    double a = 0, b = 0;
    if ((err = dgeom_proj_eval_uv_at_xyz(idef, &a, &b, x, y, z)) != 0) return err;
    *jdef = idef;
    *u = *ul = a;
    *v = *vl = b;
    return 0;
  }
  // Face 0 makes locate_xyz pick its start from the bins.
  int f = 0;
  double s[3] = {0.0, 0.0, 0.0};
  const int r = dgeoml::locate_xyz(d, &f, &s[0], &s[1], &s[2], x, y, z);
  if (r == -1) return dgeoml::fail(1808, "unable to find given xyz location");
  if (r == 1) return dgeoml::fail(1809, "error searching for given xyz location");
  if (r > 0) return r;
  d = dgeoml::record(idef, &err);
  double g[2];
  dgeoml::interp(d->inibf, d->uv, 2, f, s[0], s[1], s[2], g);
  int j = idef, jf = f;
  if ((err = dgeoml::component_of(idef, d->kind == 2, f, &j, &jf)) > 0) return err;
  // Local uv equals global uv unless a component hosts the face. A CAD component then projects the
  // point itself, while a discrete one interpolates its own uv on face jf with the same area
  // coordinates.
  double l[2] = {g[0], g[1]};
  if (j != idef) {
    DGEOM_Def_Struct* c = dgeoml::record(j, &err);
    if (!c) return err;
    if (c->itype == 1) {
      if ((err = dgeom_cad_eval_uv_at_xyz(j, &l[0], &l[1], x, y, z)) > 0) return err;
    } else {
      dgeoml::interp(c->inibf, c->uv, 2, jf, s[0], s[1], s[2], l);
    }
  }
  *jdef = j;
  *u = g[0];
  *v = g[1];
  *ul = l[0];
  *vl = l[1];
  return 0;
}
