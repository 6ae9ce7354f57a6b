// The local uv on the component hosting a global uv point of a composite.
#include "gridlib/dgeom/dgeom_lines.hpp"

int dgeom_eval_uvl_at_uvg(int idef, int* jdef, double* ul, double* vl, double u, double v) {
  int j = 0, ibface = 0, jbface = 0, err = 0;
  double s[3] = {0.0, 0.0, 0.0};
  if ((err = dgeom_eval_ibf_at_uv(idef, &j, &ibface, &jbface, &s[0], &s[1], &s[2], u, v)) > 0) return err;
  if (j == idef) {
    *ul = u;
    *vl = v;
  } else {
    DGEOM_Def_Struct* c = dgeoml::record(j, &err);
    if (!c) return err;
    double l[2];
    dgeoml::interp(c->inibf, c->uv, 2, jbface, s[0], s[1], s[2], l);
    *ul = l[0];
    *vl = l[1];
  }
  *jdef = j;
  return 0;
}
