// The search and glue settings of the discrete geometry.
#include "gridlib/dgeom/dgeom.hpp"

namespace {

struct SearchSettings {
  int mglobal = 2;       // 0 walk only, 1 and every face, 2 and the nearest face at last
  double smin = 1.0e-12;  // inside tolerance in area coordinates
  double smin2 = 0.1;     // relaxed tolerance beyond an open edge
  int mgtol = 1;          // glue tolerance: 1 relative, 2 absolute
  double gtol = 1.0e-4;
};
SearchSettings settings;

}  // namespace

void dgeom_set_search_tol(int mglobal, double smin, double smin2) {
  settings.mglobal = mglobal;
  settings.smin = smin;
  settings.smin2 = smin2;
}

void dgeom_get_search_tol(int* mglobal, double* smin, double* smin2) {
  *mglobal = settings.mglobal;
  *smin = settings.smin;
  *smin2 = settings.smin2;
}

void dgeom_set_glue_tol(double gtol) {
  settings.mgtol = 1;
  settings.gtol = gtol;
}

void dgeom_set_abs_glue_tol(double gtol) {
  settings.mgtol = 2;
  settings.gtol = gtol;
}

void dgeom_get_glue_tol(int* mgtol, double* gtol) {
  *mgtol = settings.mgtol;
  *gtol = settings.gtol;
}

void dgeom_tol_reset() { settings = SearchSettings{}; }
