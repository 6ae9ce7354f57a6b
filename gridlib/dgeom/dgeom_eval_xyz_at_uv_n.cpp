// The points of a definition at n uv locations, each search starting at the previous point's face.
#include "gridlib/dgeom/dgeom_lines.hpp"

// Evaluates many uv points by locating each and calling xyz_on_face. The arrays count from 1:
// uv[2] and uv[3] give xyz[3] to xyz[5].
int dgeom_eval_xyz_at_uv_n(int idef, int n, const double* uv, double* xyz) {
  int err = 0;
  DGEOM_Def_Struct* d = dgeoml::record(idef, &err);
  if (!d) return err;
  if (d->itype == 1) {
    for (int i = 1; i <= n; ++i)
      if ((err = dgeom_cad_eval_xyz_at_uv(idef, &xyz[3 * i], &xyz[3 * i + 1], &xyz[3 * i + 2], uv[2 * i],
                                          uv[2 * i + 1])) > 0)
        return err;
    return 0;
  }
  if (d->itype == 4) return dgeoml::fail(1825, "unable to evaluate in mapped space on a glue-only composite");
  const bool composite = d->itype == 3;
  // Declared outside the loop so that each hit is the next start, which suits points listed in
  // neighbouring order. The memory of dgeom_eval_ibf_at_uv is neither read nor changed.
  int f = 1;
  for (int i = 1; i <= n; ++i) {
    double s[3];
    const int r = dgeoml::locate_uv(idef, &f, s, uv[2 * i], uv[2 * i + 1]);
    if (r == 1) return dgeoml::fail(1815, "unable to find given uv location");
    if (r > 0) return r;
    int jdef = idef, jbface = f;
    if ((err = dgeoml::component_of(idef, composite, f, &jdef, &jbface)) > 0) return err;
    // Writes straight into the caller's array, so points before a failure stay filled.
    if ((err = dgeoml::xyz_on_face(idef, jdef, f, jbface, s, &xyz[3 * i])) > 0) return err;
  }
  return 0;
}
