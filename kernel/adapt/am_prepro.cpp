// The preprocessing stages of the numerical driver: layer background metric and surface background
// metric.
#include "kernel/adapt/am_prepro.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "kernel/geometry/am_normal.hpp"
#include "kernel/layers/am_blfindditw.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_subs.hpp"
#include "kernel/topo/am_topo.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_side.hpp"
#include "metric/am_blmet.hpp"
#include "metric/am_metexp.hpp"
#include "metric/am_surfm.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_msh.hpp"

namespace {

// Carries the three law parameters by value, so a change to dopt after they are read has no effect
// on a running stage. h0 is the first spacing at the wall, g the growth factor between layers, and
// v the size that also serves as the isotropic fallback.
struct LayerLaw {
  double h0, g, v;
};

LayerLaw layer_law(const msh& m) {
  const Vec1<const double> dopt(m.dopt);
  return {at(dopt, Dopt::bl_initial_spacing), at(dopt, Dopt::bl_layer_growth), at(dopt, Dopt::normal_size)};
}

// A NaN in one of the three makes its comparison false, so it counts as invalid just like a growth
// factor of exactly 1. `cut` is the layer thickness in am_prepro_ and dopt bl_cut in am_preprobl_.
bool law_valid(double cut, const LayerLaw& law) { return cut > 0.0 && law.g > 1.0 && law.h0 > 0.0; }

// A metric value is the inverse square of a size: v = 0.5 gives 1 / 0.25 = 4 at each vertex.
void isotropic(int npoin, Cols<double> met, double v) {
  for (int p = 1; p <= npoin; ++p) sethmax3_(met.col(p), 1.0 / (v * v));
}

void two_lines(const char* text) {
  kline(text);
  kline(text);
}

// The body faces (4 integers each: three vertices, then the owner as the triangle holds it): the
// live triangles of the surfaces "body.surf" flags, else every boundary triangle with its number.
int body_faces(const msh& m, std::vector<int>& wall) {
  const int nsurf = std::max(m.nsurf, 0), nface = std::max(m.nface, 0);
  // One spare entry per array keeps the pointers usable when there are no surfaces or no faces;
  // negative counts have already been raised to 0.
  std::vector<int> table(4 * std::size_t(nsurf + 1), 0), marks(std::size_t(nface) + 1), list(std::size_t(nface) + 1);
  int nread = 0;
  readbodysurf_(nsurf, Cols<int>(table.data(), 4), nread);
  // Sized for every boundary triangle, so both the flagged selection and the fallback below fit
  // without growing.
  wall.assign(4 * std::size_t(nface + 1), 0);
  int nsel = 0;
  ovl_fifabo_(4, 0, nface, nsel, m.bface, m.lfasu, wall.data(), marks.data(), list.data(), nsurf, table.data());
  if (nsel > 0) return nsel;
  const Cols<const int> bface(m.bface, 4);
  Cols<int> w(wall.data(), 4);
  for (int t = 1; t <= nface; ++t) {
    for (int k = 1; k <= 3; ++k) w(k, t) = bface(k, t);
    // The fourth entry is the triangle's own number, so triangle 7 with vertices 3, 9, 4 becomes
    // (3, 9, 4, 7).
    w(4, t) = t;
  }
  return nface;
}

// The wall distance of every vertex to the body faces, written as "dist.solb".
bool wall_distance(const msh& m, std::vector<double>& dist) {
  std::vector<int> wall;
  const int nwall = body_faces(m, wall);
  kline("  computing distance map from the bodies ");
  // The extra entry keeps the array pointers valid for an empty mesh. Vertex p has its distance in
  // dist[p - 1], which the callers rely on when they index the vector directly.
  const std::size_t nv = std::size_t(std::max(m.npoin, 0)) + 1;
  std::vector<int> lfstart(nv, 0), nearest(nv, 0), status(nv, 0);
  std::vector<double> shape(3 * nv, 0.0);
  dist.assign(nv, 0.0);
  blfindditw_(m.npoin, m.nelem, Cols<const int>(m.intmat, 4), Cols<const double>(m.coord, 3), m.nbpoi,
              Cols<const int>(m.bconi, 6), nwall, Cols<const int>(wall.data(), 4), Vec1<int>(lfstart.data()),
              Vec1<int>(nearest.data()), Vec1<double>(dist.data()), Cols<double>(shape.data(), 3),
              Vec1<int>(status.data()));
  // The result tells only whether the file was written; `dist` is filled either way, so the caller
  // can go on to build the metric after a failed write.
  return gmfwrtsol_("dist.solb", 3, 1, m.npoin, Cols<const double>(dist.data(), 1));
}

// The flat-wall layer law at every vertex (the wall distance handed to the recovery of the law).
void layer_metric(msh& m, const std::vector<double>& dist, const LayerLaw& law, Cols<double> met) {
  setbase_(m.npoin, m.nelem, Cols<const int>(m.intmat, 4), Vec1<int>(m.base));
  // Counts 6 edges per tetrahedron and 3 per triangle without removing shared ones, which bounds
  // the number of distinct edges from above: 10 tetrahedra and 4 triangles give 60 + 12 + 1 = 73.
  // The sum is made in 64 bits because 6 times a large element count can pass the int range.
  const long long bound = 6LL * std::max(m.nelem, 0) + 3LL * std::max(m.nface, 0) + 1;
  // Half the int range is the limit, so that two vertices per edge can still be counted in an int.
  if (bound > INT32_MAX / 2) {
    kprint("  ## ERROR: AM_PREPRO: TOO MANY EDGES ", bound);
    vardoa_internalexit_();
  }
  const int medge = int(bound);
  const std::size_t nv = std::size_t(std::max(m.npoin, 0)) + 1;
  std::vector<int> ledge(2 * std::size_t(medge)), head(nv + 1), count(nv + 1);
  int nedge = 0, ierr = 0;
  getedge3_el_(m.npoin, m.nface, m.nelem, medge, nedge, Cols<const int>(m.bface, 4), Cols<const int>(m.intmat, 4),
               Cols<int>(ledge.data(), 2), Vec1<int>(head.data()), Vec1<int>(count.data()), ierr);
  if (ierr != 0) {
    kprint("  ## ERROR: AM_PREPRO: THE EDGE LIST OUTGREW ITS CAPACITY ", medge);
    vardoa_internalexit_();
  }
  std::vector<double> grad(3 * nv, 0.0), work(nv, 0.0), weight(nv, 0.0);
  // The edge list built above and the wall distance go in, and `met` comes out; grad, work and
  // weight are scratch arrays that end with this function.
  am_iblmet2_(m.npoin, m.nface, m.nelem, nedge, Cols<const double>(m.coord, 3), Cols<const int>(m.bface, 4),
              Cols<const int>(m.intmat, 4), Cols<const int>(ledge.data(), 2), Vec1<const double>(dist.data()), met,
              Cols<double>(grad.data(), 3), law.h0, law.g, law.v, Vec1<double>(work.data()),
              Vec1<double>(weight.data()));
}

bool write_mesh(const msh& m, const char* name) {
  return gmfwrtmshgeo2_(name, m.npoin, m.nelem, m.nface, Cols<const double>(m.coord, 3), Vec1<const int>(m.lpoib),
                        Cols<const int>(m.intmat, 4), Cols<const int>(m.esuel, 4), Cols<const int>(m.bface, 4),
                        Cols<const int>(m.fsufa, 4), Vec1<const int>(m.lfasu), m.nbpoi, Cols<const int>(m.bconi, 6));
}

void print_parameters(const msh& m) {
  const Vec1<const double> dopt(m.dopt);
  kprint(" cut-off distance  ", at(dopt, Dopt::bl_cut));
  kprint(" BL minimal size   ", at(dopt, Dopt::bl_initial_spacing));
  kprint(" BL growing factor ", at(dopt, Dopt::bl_layer_growth));
  kprint(" Maximal size      ", at(dopt, Dopt::normal_size));
}

}  // namespace

// The view copies the counts but only points at the arrays of `m`, so it must be rebuilt once the
// mesh is resized or its arrays move. Of the mesh arrays set here, `base` is the only one handed
// over writable.
SurfmMesh am_surfm_view(msh& m, SurfMesh& edges) {
  SurfmMesh sm;
  sm.edges = &edges;
  sm.npoin = m.npoin, sm.nelem = m.nelem, sm.nface = m.nface, sm.nbpoi = m.nbpoi, sm.nsurf = m.nsurf;
  sm.coord = Cols<const double>(m.coord, 3);
  sm.intmat = Cols<const int>(m.intmat, 4);
  sm.bface = Cols<const int>(m.bface, 4);
  sm.lfasu = Vec1<const int>(m.lfasu);
  sm.fsufa = Cols<const int>(m.fsufa, 4);
  sm.norfa = Cols<const double>(m.nrmfa, 3);
  sm.bconi = Cols<const int>(m.bconi, 6);
  sm.lpoib = Vec1<const int>(m.lpoib);
  sm.base = Vec1<int>(m.base);
  return sm;
}

bool am_prepro_(msh& m, Cols<double> met, double thickness) {
  const Vec1<int> iopt(m.iopt);
  bool written = true;
  // Any mode other than 2 runs the layer part; mode 2 goes straight to the surface metric.
  if (at(iopt, Iopt::driver_mode) != 2) {
    two_lines("    ");
    kline("  --- BL-METRIC BACKGROUND MESH/METRIC ");
    kline("  read body surfaces from qorm or file body.surf");
    std::vector<double> dist;
    // The call stands to the left of && here and in the writes below, so an earlier failure never
    // short-circuits a later write.
    written = wall_distance(m, dist) && written;
    kline("   ");
    kprint("  --> distance ", thickness);
    for (const char* axis : {"  --> hmax along x-axis  ", "  --> hmax along y-axis  ", "  --> hmax along z-axis  "})
      kprint(axis, 10000.0);
    const LayerLaw law = layer_law(m);
    // An invalid law does not end the stage: the isotropic metric takes its place and the
    // background files are still written.
    if (!law_valid(thickness, law)) {
      kline("  ## ERROR: INVALID METRIC PARAMETER => SKIPPED ");
      isotropic(m.npoin, met, law.v);
    } else {
      // The law first fills the whole mesh, then the loop below overwrites the vertices farther
      // than `thickness`. With a thickness of 0.08, a vertex at 0.1 gets 1/V^2 and one at exactly
      // 0.08 keeps the law.
      layer_metric(m, dist, law, met);
      // Beyond the layer thickness the background keeps the isotropic size.
      for (int p = 1; p <= m.npoin; ++p)
        if (dist[std::size_t(p - 1)] > thickness) sethmax3_(met.col(p), 1.0 / (law.v * law.v));
    }
    kline("  ");
    kline("  Writing mesh and metric ");
    written = write_mesh(m, "back.meshb") && written;
    // Must come before am_surfm_, which receives the same `met` array for the surface metric.
    written = gmfwrtmet_("back.solb", 3, m.npoin, met) && written;
    kline("  ");
    kline("  ## INFO: to use back.meshb/solb during adaptation set flag backmet to 1");
    kline("  in file vardo.inp.adap ");
  }
  kline("  --- SURFACE BACKGROUND MESH/METRIC ");
  kline("  read body surfaces from qorm or file body.surf");
  // Set before am_surfm_ because that call is given m.iopt; the record keeps the value after
  // return.
  at(iopt, Iopt::surface_adaptation) = 1;
  // `sm` stores a pointer to `edges`, so this local has to live until am_surfm_ has returned.
  SurfMesh edges = surf_mesh_of(m);
  const SurfmMesh sm = am_surfm_view(m, edges);
  am_surfm_(nullptr, Vec1<const int>(m.iopt), Vec1<double>(m.dopt), sm, met);
  kline("  ");
  kline("  Writing surface mesh and metric ");
  written = write_mesh(m, "back.surf.meshb") && written;
  written = gmfwrtmet_("back.surf.solb", 3, m.npoin, met) && written;
  return written;
}

bool am_preprobl_(msh& m, Cols<double> met) {
  two_lines("    ");
  kline("  --- BL-METRIC BACKGROUND MESH/METRIC ");
  kline("  read body surfaces from qorm or file body.surf");
  print_parameters(m);
  const LayerLaw law = layer_law(m);
  if (!law_valid(at(Vec1<const double>(m.dopt), Dopt::bl_cut), law)) {
    kline("  ## ERROR: INVALID METRIC PARAMETER => SKIPPED ");
    isotropic(m.npoin, met, law.v);
    // Leaves before the wall distance is computed, so no "dist.solb" appears, whereas am_prepro_
    // writes the distance before it tests the law.
    return true;
  }
  std::vector<double> dist;
  const bool written = wall_distance(m, dist);
  layer_metric(m, dist, law, met);
  return written;
}
