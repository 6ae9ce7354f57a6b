// The face of a discrete or composite definition that hosts a point in space: a start node from
// the bins, then walks from the faces around it.
#include <algorithm>

#include "gridlib/dgeom/dgeom_lines.hpp"
#include "gridlib/ug3/ug3_grid.hpp"

namespace {

// The nearest node among the leaves within `tol` of the point (the first of equally near ones), 0
// when none. The bins may hold a node in a neighbouring leaf within its tolerance, so that the
// leaf holding a point on the surface is empty: this second look widens every leaf by the
// largest node tolerance.
int nearest_widened(const OTB_Struct* otb_in, const double* xyz, double x, double y, double z) {
  OTB_Struct* otb = const_cast<OTB_Struct*>(otb_in);
  double tol = 0;
  for (int b = 0; b < otb->nbin; ++b) tol = std::max(tol, otb->tolbin[b]);
  if (tol <= 0) return 0;
  int nfound = 0;
  otb_srch(2, 0, &nfound, otb, 1.0, tol, x, y, z);
  int best = 0;
  double best_d2 = 0;
  for (int k = 0; k < nfound; ++k) {
    int begin = 0, end = 0;
    otb_leaf_run(otb, otb->lsrch[k], &begin, &end);
    for (int e = begin; e < end; ++e) {
      const int i = otb->lnode[e];
      const double dx = xyz[3 * i] - x, dy = xyz[3 * i + 1] - y, dz = xyz[3 * i + 2] - z;
      const double d2 = dx * dx + dy * dy + dz * dz;
      if (best == 0 || d2 < best_d2) {
        best = i;
        best_d2 = d2;
      }
    }
  }
  return best;
}

}  // namespace

int dgeoml::locate_xyz(DGEOM_Def_Struct* d, int* ibface, double* s1, double* s2, double* s3, double x, double y,
                       double z) {
  const int idef = d->idef;
  int itype = 0, nbface = 0, nnode = 0;
  int *inibf = nullptr, *idibf = nullptr;
  double *uv = nullptr, *xyz = nullptr;
  int err = dgeom_def_get(idef, &itype, &nbface, &nnode, &inibf, &idibf, &uv, &xyz);
  if (err > 0) return err;
  if (nbface == 0 || nnode == 0) return -1;
  OTB_Struct* otb = nullptr;
  if (*ibface <= 0 && (err = dgeom_def_get_otb(idef, &otb)) > 0) return err;
  int nbedge = 0;
  int *ibfibe = nullptr, *ibfibf = nullptr, *ibfin = nullptr, *inibe = nullptr, *libfin = nullptr;
  if ((err = dgeom_def_get_work(idef, &nbedge, &ibfibe, &ibfibf, &ibfin, &inibe, &libfin)) > 0) return err;
  int mglobal = 0;
  double smin = 0, smin2 = 0;
  dgeom_get_search_tol(&mglobal, &smin, &smin2);
  Marks marks;
  if ((err = marks.take()) > 0) return err;
  int result = 1, f = 0;
  auto walk = [&](int start) {
    ++marks.mark;
    f = start;
    result = ug3_srchbf(&f, 0, &marks.mark, mglobal, nbface, ibfibf, smin, smin2, x, y, z, nullptr, inibf,
                        marks.msrch, s1, s2, s3, xyz);
  };
  if (*ibface > 0) {
    walk(*ibface);
  } else {
    int node = otb_find(0, 0, xyz, otb, x, y, z);
    if (node == 0) node = nearest_widened(otb, xyz, x, y, z);
    if (node == 0) {
      marks.commit();
      return -1;
    }
    for (int j = libfin[node]; j < libfin[node + 1]; ++j) {
      walk(ibfin[j]);
      if (result <= 0) break;
    }
  }
  marks.commit();
  if (result > 0) return 1;
  *ibface = f;
  return 0;
}

int dgeom_eval_ibf_at_xyz(int idef, int quiet, int* jdef, int* ibface, int* jbface, double* s1, double* s2,
                          double* s3, double x, double y, double z) {
  int err = 0;
  DGEOM_Def_Struct* d = dgeoml::record(idef, &err, quiet ? 0 : 1);
  if (!d) return err;
  int f = *ibface;
  double w[3];
  const int r = dgeoml::locate_xyz(d, &f, &w[0], &w[1], &w[2], x, y, z);
  if (r == -1) return quiet ? 1806 : dgeoml::fail(1806, "unable to find given xyz location");
  if (r == 1) return quiet ? 1807 : dgeoml::fail(1807, "unable to find given xyz location");
  if (r > 0) return r;
  d = dgeoml::record(idef, &err);
  if ((err = dgeoml::component_of(idef, d->kind == 2, f, jdef, jbface)) > 0) return err;
  *ibface = f;
  *s1 = w[0];
  *s2 = w[1];
  *s3 = w[2];
  return 0;
}
