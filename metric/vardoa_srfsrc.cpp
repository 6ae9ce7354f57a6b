/*
 * Visits each boundary point that has a live triangle, lists the surfaces around it once, and
 * intersects into its metric what each accepted surface or library-metric source imposes there.
 */
#include "metric/vardoa_srfsrc.hpp"

#include <cstdio>

#include "metric/vardoa_srceval.hpp"
#include "support/cols.hpp"
#include "support/vardoa_msh.hpp"

void vardoa_applysurfsrc_(msh* mesh, int& flag, int& count) {
  flag = 1;
  count = 0;
  if (!mesh || !mesh->sources || !mesh->usrmet1 || !mesh->coord) return;
  msh& m = *mesh;
  SizeSource* src = vardoa_sources(mesh);
  SourcePointSurfaces ps(m);
  const Cols<const int> bconi(m.bconi, 6);
  const Cols<const double> coord(m.coord, 3);
  const Cols<double> met(m.usrmet1, 6);
  double sm[6];
  for (int b = 1; b <= m.nbpoi; ++b) {
    const int v = bconi(1, b);
    // This test also bounds v, so it has to come before the reads of coordinates and metric.
    // Points without a triangle are left out even for sources without references.
    if (!ps.has_triangle(v)) continue;
    const int n = ps.list(v);
    const double* x = coord.col(v);
    for (int i = 0; i < m.nsrc; ++i) {
      SizeSource& s = src[i];
      if ((s.type != kSourceSurface && s.type != kSourceLibMetric) || !ps.matches(s, n)) continue;
      if (vardoa_src2met(s, 0, nullptr, sm, x[0], x[1], x[2]) && vardoa_srcintersect(met.col(v), sm)) ++count;
    }
  }
  std::printf("  end of vardoa_applysurfsrc \n");
  flag = 0;
}
