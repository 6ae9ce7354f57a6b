// The BL-intersecting surfaces as discrete-geometry surfaces, definition s for surface s.
#include <algorithm>

#include "gridlib/ug3/ug3_grid.hpp"
#include "gridlib/vrent3/vrent3_lines.hpp"

// Turns each intersecting surface into a discrete-geometry definition: it creates the definition,
// gives it a boundary condition, extracts the surface's faces and coordinates, and installs them.
// Definition numbers equal surface numbers, so no table is needed to go from one to the other. An
// error ends the loop at once, and the definitions made before it stay until vrent3_cleanup
// releases them.
int vrent3_def_geom(int nbface, int niblis, int nnodeb, const int* ibcibf, const int* iblisibf, const int* inibf,
                    double tolerance, const double* x) {
  if (niblis <= 0) return 0;
  dgeom_set_search_tol(1, tolerance, 1);
  for (int s = 1; s <= niblis; ++s) {
    int first = 0;
    for (int f = 1; f <= nbface && !first; ++f)
      if (iblisibf[f] == s) first = f;
    // Each number from 1 to niblis must own at least one face; a gap in the numbering ends in this
    // error.
    if (!first) return vrent3l::fail(2702, "unable to find BL intersecting surface");
    int err = dgeom_def_set(s, s, 2);
    // The first face found speaks for the whole surface; the flags of its other faces are not
    // compared.
    if (!err) err = dgeom_def_set_ibc(s, ibcibf[first]);
    if (err) return err;
    int nb = 0, nn = 0, nq = 0;
    int* faces = nullptr;
    double* xyz = nullptr;
    err = ug3_extract_surf(s, nbface, nnodeb, 0, &nb, &nn, &nq, nullptr, nullptr, iblisibf, inibf, nullptr, nullptr,
                           nullptr, nullptr, nullptr, &faces, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, x,
                           nullptr, nullptr, nullptr, &xyz);
    if (err) {
      ug_free(faces);
      ug_free(xyz);
      return err;
    }
    // The work array: two doubles per face, sized for the nodes too (the slot is read per node).
    double* work = static_cast<double*>(ug_malloc(&err, sizeof(double) * 2 * (std::size_t(std::max(nb, nn)) + 1)));
    if (err || !work) {
      ug_free(faces);
      ug_free(xyz);
      return vrent3l::no_memory(102705);
    }
    std::fill(work, work + 2 * (std::max(nb, nn) + 1), 0.0);
    int* ids = nullptr;
    err = dgeom_def_reset(s, nb, nn, &faces, &ids, &work, &xyz);
    // The arrays are released here only when the hand-over failed; after a success this function
    // leaves them alone.
    if (err) {
      ug_free(faces);
      ug_free(xyz);
      ug_free(work);
      return err;
    }
  }
  return 0;
}
