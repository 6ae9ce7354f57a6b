#include "metric/vardoa_usrmet.hpp"

void vardoa_srcvolmet_(msh* mesh, const double* xyz, double* metric, int element, const double* bary) {
  // No size-source table can be built by a run yet: nothing applies.
  (void)mesh;
  (void)xyz;
  (void)metric;
  (void)element;
  (void)bary;
}

void vardoa_srcsrfmet_(msh* mesh, int isurf, const double* xyz, double* metric) {
  // No size-source table can be built by a run yet: nothing applies.
  (void)mesh;
  (void)isurf;
  (void)xyz;
  (void)metric;
}
