// The unit tangent of the open edge near a point, turned along a given vector.
#include <cmath>

#include "gridlib/dgeom/dgeom_lines.hpp"

int dgeom_eval_tv_at_xyz_edge(int* ibface, int idef, int quiet, double* tv, double x, double y, double z) {
  int itype = 0;
  int err = 0;
  if (quiet && !dgeoml::record(idef, &err, 0)) return err;  // an unknown definition, quietly
  err = dgeom_def_get_itype(idef, &itype);
  if (err > 0) return err;
  if (itype == 1)
    return dgeoml::fail(1841, "unable to evaluate discrete tangential vector on a CAD surface definition");
  int jdef = 0, f = *ibface, jbface = 0;
  double s[3] = {0.0, 0.0, 0.0};
  if ((err = dgeom_eval_ibf_at_xyz(idef, quiet, &jdef, &f, &jbface, &s[0], &s[1], &s[2], x, y, z)) > 0) return err;
  *ibface = f;
  int mglobal = 0;
  double smin = 0, smin2 = 0;
  dgeom_get_search_tol(&mglobal, &smin, &smin2);
  int nbedge = 0;
  int *ibfibe = nullptr, *ibfibf = nullptr, *ibfin = nullptr, *inibe = nullptr, *libfin = nullptr;
  if ((err = dgeom_def_get_work(idef, &nbedge, &ibfibe, &ibfibf, &ibfin, &inibe, &libfin)) > 0) return err;
  DGEOM_Def_Struct* d = dgeoml::record(idef, &err);
  // The best candidate edge by its score; ties to the lower edge. (Only candidates can win: a
  // non-candidate has no tangent to give.)
  int best = -1;
  double best_score = 0, best_t[3] = {0, 0, 0};
  for (int k = 0; k < 3; ++k) {
    const int e = -ibfibf[3 * f + k];
    if (!(s[k] <= smin2 && s[(k + 1) % 3] > smin && s[(k + 2) % 3] > smin && e > 0)) continue;
    const double* a = d->xyz + 3 * inibe[2 * e];
    const double* b = d->xyz + 3 * inibe[2 * e + 1];
    double t[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double l = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
    if (l == 0) continue;
    for (double& c : t) c /= l;
    double score = t[0] * tv[0] + t[1] * tv[1] + t[2] * tv[2];
    if (score < 0) {
      for (double& c : t) c = -c;
      score = -score;
    }
    if (best < 0 || score > best_score) {
      best = k;
      best_score = score;
      for (int c = 0; c < 3; ++c) best_t[c] = t[c];
    }
  }
  if (best < 0) return -1;
  for (int c = 0; c < 3; ++c) tv[c] = best_t[c];
  return 0;
}
