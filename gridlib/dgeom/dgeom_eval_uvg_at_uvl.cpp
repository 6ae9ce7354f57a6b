// The global uv on a composite of a local uv point on one of its components.
#include "gridlib/dgeom/dgeom_lines.hpp"

// Finds the face of the component under the local point, then the composite face built from it,
// and interpolates the composite's uv there with the same area coordinates.
int dgeom_eval_uvg_at_uvl(int idef, int jdef, double* u, double* v, double ul, double vl) {
  int located = 0, ibface = 0, jbface = 0, err = 0;
  double s[3] = {0.0, 0.0, 0.0};
  if ((err = dgeom_eval_ibf_at_uv(jdef, &located, &ibface, &jbface, &s[0], &s[1], &s[2], ul, vl)) > 0) return err;
  // A jdef that is itself a composite resolves to one of its components and is turned down here.
  if (located != jdef) return -1;
  DGEOM_Def_Struct* d = dgeoml::record(idef, &err);
  if (!d) return err;
  if (d->itype != 3) return -2;
  int *idefibf = nullptr, *jbfibf = nullptr;
  if ((err = dgeom_def_get_idefibf(idef, &idefibf, &jbfibf)) > 0) return err;
  d = dgeoml::record(idef, &err);
  // A linear scan over the composite's faces, so the cost per call grows with nbface.
  for (int f = 1; f <= d->nbface; ++f)
    if (idefibf[f] == jdef && jbfibf[f] == ibface) {
      double g[2];
      dgeoml::interp(d->inibf, d->uv, 2, f, s[0], s[1], s[2], g);
      *u = g[0];
      *v = g[1];
      return 0;
    }
  return dgeoml::fail(1816, "error evaluating global uv location from local uv location");
}
