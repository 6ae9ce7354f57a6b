/*
 * Applies the size sources to one point at a time: each routine walks the source table, filters by
 * kind or surface, and folds what vardoa_src2met gives into the caller's metric.
 */
#include "metric/vardoa_usrmet.hpp"

#include <algorithm>

#include "metric/vardoa_srceval.hpp"
#include "support/vardoa_msh.hpp"

void vardoa_srcvolmet_(msh* mesh, const double* xyz, double* metric, int element, const double* bary) {
  SizeSource* src = vardoa_sources(mesh);
  if (!src) return;
  double sm[6];
  for (int i = 0; i < mesh->nsrc; ++i) {
    SizeSource& s = src[i];
    if (s.type < 2) continue;
    // The distance sources normalise the weights they are given: each source gets the caller's.
    double w[4] = {0, 0, 0, 0};
    if (bary) std::copy(bary, bary + 4, w);
    // Without weights the element is passed as 0, so distance sources impose nothing while volume
    // and library-metric sources still act.
    if (vardoa_src2met(s, bary ? element : 0, w, sm, xyz[0], xyz[1], xyz[2])) vardoa_srcintersect(metric, sm);
  }
}

void vardoa_srcsrfmet_(msh* mesh, int isurf, const double* xyz, double* metric) {
  SizeSource* src = vardoa_sources(mesh);
  if (!src) return;
  double sm[6];
  for (int i = 0; i < mesh->nsrc; ++i) {
    SizeSource& s = src[i];
    // Edge-distance sources pass this filter, but vardoa_src2met returns 0 for them.
    if (s.type != kSourceSurface && s.type != kSourceLibMetric && s.type != kSourceEdgeDistance) continue;
    if (!s.ref.empty() && std::find(s.ref.begin(), s.ref.end(), isurf) == s.ref.end()) continue;
    if (vardoa_src2met(s, 0, nullptr, sm, xyz[0], xyz[1], xyz[2])) vardoa_srcintersect(metric, sm);
  }
}
