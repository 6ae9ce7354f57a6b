// The plane of a definition's projection mapping, projecting it first when it has none.
#include "gridlib/dgeom/dgeom_lines.hpp"

// Copies the stored plane out as four triples, n, u, v and o, first running dgeom_def_set_proj_uv
// when a type 2 or 3 definition has another uv mapping. That call switches the mapping to type 2,
// so this getter can change the record.
int dgeom_def_get_proj_uv(int idef, double* nx, double* ny, double* nz, double* ux, double* uy, double* uz,
                          double* vx, double* vy, double* vz, double* ox, double* oy, double* oz) {
  int err = 0;
  DGEOM_Def_Struct* d = dgeoml::record(idef, &err);
  if (!d) return err;
  const bool discrete = d->itype == 2 || d->itype == 3;
  if (discrete && d->m_uv_type != 2) {
    if ((err = dgeom_def_set_proj_uv(idef, 0.0)) > 0) return err;
    d = dgeoml::record(idef, &err);
  }
  double p[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  if (discrete)
    for (int k = 0; k < 12; ++k) p[k] = d->proj_uv[k];
  double* out[12] = {nx, ny, nz, ux, uy, uz, vx, vy, vz, ox, oy, oz};
  for (int k = 0; k < 12; ++k) *out[k] = p[k];
  // o is left out of the test, as a zero origin is valid. Types other than 2 and 3 keep p at zero
  // and end in -1, with the outputs already written.
  for (int a = 0; a < 3; ++a)
    if (p[3 * a] == 0 && p[3 * a + 1] == 0 && p[3 * a + 2] == 0) return -1;
  return 0;
}
