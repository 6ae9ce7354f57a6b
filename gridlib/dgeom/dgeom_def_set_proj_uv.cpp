// The plane projection of a discrete or composite definition as its uv mapping.
#include "gridlib/dgeom/dgeom_lines.hpp"

// Projects a type 2 or 3 definition onto a plane, filling its uv array and keeping the twelve
// plane values in the record for dgeom_def_get_proj_uv.
int dgeom_def_set_proj_uv(int idef, double max_angle) {
  int itype = 0, nbface = 0, nnode = 0;
  int *inibf = nullptr, *idibf = nullptr;
  double *uv = nullptr, *xyz = nullptr;
  int err = dgeom_def_get(idef, &itype, &nbface, &nnode, &inibf, &idibf, &uv, &xyz);
  if (err > 0) return err;
  if (itype != 2 && itype != 3)
    return dgeoml::fail(1814, "uv projection mapping restricited to discrete surface definitions only");
  int mglobal = 0;
  double smin = 0, smin2 = 0;
  dgeom_get_search_tol(&mglobal, &smin, &smin2);
  DGEOM_Def_Struct* d = dgeoml::record(idef, &err);
  double p[12];
  // The plane goes to a local array first, so on a positive error proj_uv and m_uv_type keep their
  // old values, while uv is handed over directly.
  err = dgeom_set_proj_uv(nbface, nnode, inibf, d->ierribf, &p[0], &p[1], &p[2], max_angle, smin, &p[3], &p[4], &p[5],
                          &p[6], &p[7], &p[8], &p[9], &p[10], &p[11], uv, xyz);
  if (err > 0) return err;
  for (int k = 0; k < 12; ++k) d->proj_uv[k] = p[k];
  d->m_uv_type = 2;
  return 0;
}
