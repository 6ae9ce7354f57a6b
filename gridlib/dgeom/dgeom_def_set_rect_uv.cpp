// The rectangular uv mapping of a discrete or composite definition: its four corners.
#include "gridlib/dgeom/dgeom_lines.hpp"

// Searches the boundary of a type 2 or 3 definition for four corner nodes, stores them in iuvc in
// loop order and marks the uv mapping as type 1; no uv values are computed here.
int dgeom_def_set_rect_uv(int idef, double corner_angle) {
  int itype = 0, nbface = 0, nnode = 0;
  int *inibf = nullptr, *idibf = nullptr;
  double *uv = nullptr, *xyz = nullptr;
  int err = dgeom_def_get(idef, &itype, &nbface, &nnode, &inibf, &idibf, &uv, &xyz);
  if (err > 0) return err;
  if (itype != 2 && itype != 3) return -1;
  int nbedge = 0;
  int *ibfibe = nullptr, *ibfibf = nullptr, *ibfin = nullptr, *inibe = nullptr, *libfin = nullptr;
  if ((err = dgeom_def_get_work(idef, &nbedge, &ibfibe, &ibfibf, &ibfin, &inibe, &libfin)) > 0) return err;
  int c[4];
  err = dgeom_find_uv_corners(nbedge, nnode, &c[0], &c[1], &c[2], &c[3], corner_angle, ibfibe, inibe, inibf, xyz);
  // Negative results must stop here too: -1 means no boundary edge or fewer than four qualifying
  // nodes, and c is then unset.
  if (err != 0) return err;
  DGEOM_Def_Struct* d = dgeoml::record(idef, &err);
  for (int k = 0; k < 4; ++k) d->iuvc[k] = c[k];
  d->m_uv_type = 1;
  return 0;
}
