/*
 * Prices a trial move of two curved-mesh nodes without committing it. The moved positions and the
 * metrics interpolated for them are written straight into the caller's coordinate and metric
 * arrays, because the quality routine reads them there, and the saved columns are put back on the
 * way out. Those columns hold trial values during the call, so nothing else may read them
 * meanwhile.
 */
#include "kernel/curved/pk_quacost.hpp"

#include <cmath>
#include <cstring>

#include "kernel/curved/p2_quality.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/locate/am_locsrfwalk.hpp"
#include "kernel/quality/am_metric.hpp"

double opt_bissecqual_(Cols<double> coord, Cols<double> met, Vec1<const int> lnode, Cols<const double> ldir, int i1,
                       int i2, double s1, double s2, const P2Back& back, int ifback, Vec1<int> lguess,
                       const BissecTri& t, int& ierr) {
  ierr = 0;
  const LocSurface& bs = back.surf;
  // The range is tested before the face is read, so an out-of-range number never indexes the face
  // array.
  if (ifback < 1 || ifback > bs.nface || bs.faces(1, ifback) <= 0) {
    ierr = 1;
    return 0.0;
  }
  const int entry[2] = {i1, i2};
  const double step[2] = {s1, s2};
  int node[2];
  double saved_x[2][2], saved_m[2][6];
  // Both nodes are saved before either one moves. If the two entries name the same node, both
  // copies hold its original state and its two displacements add up.
  for (int j = 0; j < 2; ++j) {
    node[j] = lnode[entry[j]];
    double* x = coord.col(node[j]);
    saved_x[j][0] = x[0];
    saved_x[j][1] = x[1];
    std::memcpy(saved_m[j], met.col(node[j]), sizeof saved_m[j]);
  }
  auto restore = [&]() {
    for (int j = 1; j >= 0; --j) {  // a node named twice ends with its first saved values
      double* x = coord.col(node[j]);
      x[0] = saved_x[j][0];
      x[1] = saved_x[j][1];
      std::memcpy(met.col(node[j]), saved_m[j], sizeof saved_m[j]);
    }
  };
  for (int j = 0; j < 2; ++j) {
    double* x = coord.col(node[j]);
    x[0] += step[j] * ldir(1, entry[j]);
    x[1] += step[j] * ldir(2, entry[j]);
  }
  double nor[3];
  // One normal, taken from ifback, serves both searches.
  gnorfa_(0, bs.coord, bs.faces.col(ifback), nor);
  for (int j = 0; j < 2; ++j) {
    int found = 0, lerr = 0;
    double bary[3] = {0, 0, 0}, proj[3], dist = 0.0;
    am_surloc1_(bs, *back.counter, back.stamp, coord.col(node[j]), nor, bs.lfasu[ifback], lguess[entry[j]], found,
                bary, proj, dist, 0, lerr);
    if (lerr != 0 || found < 1) {
      restore();
      ierr = lerr != 0 ? lerr : 1;
      return 0.0;
    }
    lguess[entry[j]] = found;
    // Magnitudes keep the weights non-negative for a point slightly outside its host: (-0.1, 0.6,
    // 0.5) sums to 1.2 and gives about (0.08, 0.50, 0.42).
    double sum = std::fabs(bary[0]) + std::fabs(bary[1]) + std::fabs(bary[2]);
    if (!(sum > 0.0)) bary[0] = bary[1] = bary[2] = sum = 1.0;  // no weights: the plain mean
    const double w[3] = {std::fabs(bary[0]) / sum, std::fabs(bary[1]) / sum, std::fabs(bary[2]) / sum};
    const int v[3] = {bs.faces(1, found), bs.faces(2, found), bs.faces(3, found)};
    interpmetlog_(3, v, back.logmet, w, met.col(node[j]));
  }
  // Must run before restore(), since it reads the moved coordinates and metrics from the shared
  // arrays.
  const double q = p2_triqualaniso_(t.nfac, t.tri, t.ho, coord, met, t.k, 1, 0, 0, 0, 2);
  restore();
  return q;
}
