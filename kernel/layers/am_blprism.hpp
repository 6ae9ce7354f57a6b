// The boundary-layer generation of a run: settings and checks, layer heights, one colour per
// layer, the wall front, and then layer after layer the normals, the extrusion and the insertion.
#pragma once

#include <cstdio>
#include <vector>

#include "support/cols.hpp"

struct msh;
struct BlTables;
struct SrfPlaceBack;

// The reference capacity of the generation.
inline constexpr int kBlMaxRefs = 20000;

// What the generation reads besides the mesh record and gives back: the domain count (ndom grows
// by the number of layers) and its capacity mdomn, the type of every colour (coltyp, mdomn
// entries; 2 marks a layer colour), the layer colours and heights, the wall flag of every surface
// reference (iblref: 1 a wall, -1 an imprint surface, 0 neither), and the report file (null: none).
struct BlRun {
  int ndom = 0, mdomn = 0;
  std::vector<int> coltyp;
  std::vector<int> reflay = std::vector<int>(101, 0);
  std::vector<double> hlay = std::vector<double>(101, 0.0);
  std::vector<int> iblref;
  std::vector<double> hrefbl;
  std::FILE* bldata = nullptr;
  const SrfPlaceBack* place = nullptr;  // the projection of new boundary points (null: none)
  const double* dwallbak = nullptr;     // during the layers: the wall distance of the background points
  bool itf_lost = false;                // a layer lost its interface (BlInsCtx::itf_lost): no layer follows
  int inserted = 0;                     // points the last layer's insertion placed
};

// The surface flags: a reference of type 10 (bcref word 1), or of attribute (word 3) 0 or below,
// is an imprint when its attribute is -1 and neither otherwise; every other reference is a wall.
void am_setblref_(int nref, Cols<const int> bcref, Vec1<int> iblref);

// The surfaces that meet a wall at an angle below 180 degrees (seen from inside the volume) and
// are planar along the curves they share with it become imprint surfaces, as if named among the
// symmetry planes: the layer normals at the shared points stay in them, so that the layers reach
// the wall's edge at full height. `bface` the nface outward boundary triangles (vertices in words
// 1-3), `lfasu` their references; only references flagged 0 change. Returns how many changed.
int am_blimprints_(int nface, Cols<const int> bface, Vec1<const int> lfasu, Cols<const double> coord, int nref,
                   Vec1<int> iblref);


// The generation. iopt(41) below 1: its two lines and code 14; ndom + nl above mdomn or more than
// kBlMaxRefs references: their lines and code 5. Prints the settings, reserves the colours
// ndom + 1 .. ndom + nl (type 2), extracts the wall front and builds the layers; a run whose front
// is empty prints the layer-1 banner and returns. Before the loop: the wall metric, and the wall
// distance of the background vertices ("dist.meshb", "dist.solb"). Each layer: the body normals,
// the front files ("intsurf-ini.meshb", "intsurf-ini.solb", "intsurfnor.meshb"), the extrusion
// ("intsurf.<layer>.meshb"; a layer that does not fit ends the run with code 5), the angle freeze.
// Then each layer is inserted (am_dolayer_) and the mesh written to "layer.meshb" and its metric to
// "layer.solb". With iopt(305) the normals of every layer are smoothed (norsmo_) before the
// extrusion; the interface optimisation and the swaps between layers follow each insertion
// (am_dolayer_). Layers that end before the number asked (an empty front, an extrusion that
// proposes no point, a layer whose insertion placed none, an interface that could not follow) end
// with one warning line: layers asked and built, the height built of the height asked, the walls
// whose front stopped and the reason (for refused points their most frequent refusal code, in
// words); the layers built stay. A wall none of whose triangles a layer covers at the end gets one
// warning line naming its reference.
void am_blprism_(msh& m, BlRun& run);
