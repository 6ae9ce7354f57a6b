// The uv bounds of a definition: the unit square, or the CAD hook's.
#include "gridlib/dgeom/dgeom_lines.hpp"

int dgeom_eval_uv_bounds(int idef, double* b1, double* b2, double* b3, double* b4) {
  int itype = 0;
  int err = dgeom_def_get_itype(idef, &itype);
  if (err > 0) return err;
  if (itype == 1) return dgeom_cad_eval_uv_bounds(idef, b1, b2, b3, b4);
  *b1 = 1;
  *b2 = 0;
  *b3 = 1;
  *b4 = 0;
  return 0;
}
