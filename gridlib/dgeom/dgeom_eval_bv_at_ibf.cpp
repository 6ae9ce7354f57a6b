// The smooth normal inside a face: the least-squares normals of its three nodes interpolated with
// the area coordinates.
#include <cmath>

#include "gridlib/dgeom/dgeom_lines.hpp"
#include "gridlib/ug3/ug3.hpp"

// Blends the normals at the three nodes of a face with the weights s1, s2 and s3, then scales the
// sum to unit length. The node normals are computed anew on every call, using the face neighbours
// from dgeom_def_get_work.
int dgeom_eval_bv_at_ibf(int idef, int ibface, double* bv, double s1, double s2, double s3) {
  int itype = 0, nbface = 0, nnode = 0;
  int *inibf = nullptr, *idibf = nullptr;
  double *uv = nullptr, *xyz = nullptr;
  int err = dgeom_def_get(idef, &itype, &nbface, &nnode, &inibf, &idibf, &uv, &xyz);
  if (err > 0) return err;
  if (itype != 1 && (err = dgeoml::check_face(idef, ibface, nbface)) > 0) return err;
  if (itype == 1)
    return dgeoml::fail(1820, "unable to evaluate discrete normal vector on a CAD surface definition");
  int nbedge = 0;
  int *ibfibe = nullptr, *ibfibf = nullptr, *ibfin = nullptr, *inibe = nullptr, *libfin = nullptr;
  if ((err = dgeom_def_get_work(idef, &nbedge, &ibfibe, &ibfibf, &ibfin, &inibe, &libfin)) > 0) return err;
  const double s[3] = {s1, s2, s3};
  double sum[3] = {0, 0, 0};
  for (int k = 0; k < 3; ++k) {
    // ug3_bv_ls takes the start face by pointer, so each node gets its own copy of ibface.
    int start = ibface;
    double n[3];
    if ((err = ug3_bv_ls(&start, inibf[3 * ibface + k], nbface, ibfibf, inibf, n, nullptr, xyz)) > 0) return err;
    for (int c = 0; c < 3; ++c) sum[c] += s[k] * n[c];
  }
  const double l = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
  // The blend of unit vectors is shorter than one: two perpendicular normals at weight 0.5 give
  // length 0.71. Normals that cancel out give a zero vector instead of a division by zero.
  for (int c = 0; c < 3; ++c) bv[c] = l > 0 ? sum[c] / l : 0.0;
  return 0;
}
