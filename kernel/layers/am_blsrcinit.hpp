// A boundary-layer front as a size source for a volume mesh: the front's wall metric imposed on the
// front points with a capped size along their normals, and every volume metric intersected with a
// layer metric whose size across the layers grows geometrically (ratio 1.2) with the distance to the
// front.
#pragma once

#include "support/cols.hpp"

struct msh;

// The volume mesh the source acts on: its points, tetrahedra, germ tetrahedron per point (indexed
// by the front's point numbers, as the front's vertices are points of this mesh) and its metric as
// logarithms (6 per point, in and out).
struct BlSourceVolume {
  int npoin = 0, nelem = 0;
  Cols<const double> coord{nullptr, 3};
  Cols<const int> intmat{nullptr, 4};
  Vec1<const int> base;
  Cols<double> logmet{nullptr, 6};
};

// The front of the wall surfaces of `m` (iblref per reference, 1 a wall; nref references; coltyp,
// ndom0 for the layer colours) with its body normals (am_blprep_, am_blbody_, heights `hlay`, its
// first entry the first layer height h0). The wall field is exponentiated at the front points
// before use. Each front point's metric (m.usrmet1) is intersected with the wall metric turned onto
// its normal and capped at the normal's height along it; "surf.meshb" and "surf.solb" are written
// with the front and that metric; the front normals are reversed; the distance of every volume
// point to the front (localisation walks, impdistsrf_) sets the layer metric, whose size across
// the layers is h0 1.2^N (am_hnormetbak_). A volume point the distance never reached keeps its
// metric. Work arrays live for the call.
void am_blsrcinit_(msh& m, Vec1<const int> iopt, Vec1<const int> iblref, int nref, Vec1<const int> coltyp, int ndom0,
                   Vec1<const double> hlay, BlSourceVolume& vol);
