// The unit normal of one face of a discrete or composite definition.
#include "gridlib/dgeom/dgeom_lines.hpp"
#include "gridlib/ug3/ug3.hpp"

// Looks up the definition, checks the face number and computes the normal from the face's nodes
// alone, with no smoothing across neighbours.
int dgeom_eval_bfv_at_ibf(int idef, int ibface, double* bfv) {
  int itype = 0, nbface = 0, nnode = 0;
  int *inibf = nullptr, *idibf = nullptr;
  double *uv = nullptr, *xyz = nullptr;
  int err = dgeom_def_get(idef, &itype, &nbface, &nnode, &inibf, &idibf, &uv, &xyz);
  if (err > 0) return err;
  // CAD definitions skip the face check, so they report 1819 whatever face number is given.
  if (itype != 1 && (err = dgeoml::check_face(idef, ibface, nbface)) > 0) return err;
  if (itype == 1)
    return dgeoml::fail(1819, "unable to evaluate discrete normal vector on a CAD surface definition");
  ug3_bfv_i(ibface, inibf, &bfv[0], &bfv[1], &bfv[2], xyz);
  return 0;
}
