// The swap between two point layers of the boundary layer being built: the side faces of a layer
// are quadrilaterals (two corners on each point layer, joined by extrusion edges) split into two
// triangles by a diagonal. A diagonal whose shell lies in the current layer is replaced by the
// other one, by re-connecting the shell to one of the two other corners, when the thinnest
// tetrahedron gets thicker.
#pragma once

#include <functional>

#include "support/cols.hpp"

struct StampCounter;

// One re-connection asked of the layer cavity insertion: the shell (`ncav` tetrahedra in `cav`,
// the local number of the edge in each in `cavedge`) becomes the ball of `ipins`; `cavfa` holds
// the boundary triangles of an open shell (0 or 2); `itf` the interface faces (indices into the
// interface-face array) on the boundary of the cavity; `capacity` the size of the work lists of
// the insertion. The cavity options are set: constrained surfaces 1, growing steps 0, geometric
// approximation -1, layer volume 1. The lists live for the call only.
struct BlLayerCavity {
  int ipins = 0, clayer = 0, colour = 0;
  int ncav = 0;
  const int* cav = nullptr;
  const int* cavedge = nullptr;
  int ncavfa = 0;
  const int* cavfa = nullptr;
  int nitf = 0;
  const int* itf = nullptr;
  int capacity = 0;
  int* insiopt = nullptr;
  double* insropt = nullptr;
};
// The layer cavity insertion; returns its error code (0 done, otherwise the mesh is as it was).
using BlCavityInsert = std::function<int(const BlLayerCavity&)>;

// Capacities of the swap: the shell of an edge, the interface faces on one cavity's boundary and
// the work lists handed to the insertion.
inline constexpr int kBlSwapShellCap = 32000, kBlSwapItfCap = 1024, kBlSwapInsertCap = 3200;

// The layers being built. `coltet`: the colour of every tetrahedron (the current layer's carry
// reflay[clayer]); `colpoi`: the point layer of every vertex (growing away from the wall);
// `lower`: per vertex its partner in the point layer below (0 none); `upper` (written): per vertex
// of the layer below its partner in the current point layer (0 none, -1 several); `itffa`: the
// nitface interface faces (3 vertices and the tetrahedron on the layer side, a first vertex not
// positive for a deleted face); `nitface_now`, when given, the live count of `itffa`, which the
// insertions grow by the faces they make; `height`: the squared smallest altitude of every tetrahedron;
// `colflg`: 1 for the colours beyond the interface. `tstamp` (per tetrahedron) and `fstamp` (per
// boundary triangle) take fresh values of `counter`. `trace`: log every candidate edge and every
// refusal.
struct BlSwapLayers {
  int npoin = 0;
  Cols<const double> coord;
  Vec1<const int> lpoib;
  Cols<const int> intmat, esuel;
  Vec1<const int> coltet, colpoi;
  Vec1<const int> reflay;
  int clayer = 0;
  Vec1<const int> lower;
  Vec1<int> upper;
  int nitface = 0;
  const int* nitface_now = nullptr;
  Cols<const int> itffa;
  Vec1<const double> height;
  Vec1<const int> colflg;
  StampCounter* counter = nullptr;
  Vec1<int> tstamp, fstamp;
  bool trace = false;
};

// Sets the upper links, then visits every edge of the current layer's tetrahedra on the interface
// faces present at entry (the faces the re-connections make are looked up as well, when
// `nitface_now` is given): an edge joining the two point layers that is not an extrusion edge is
// re-connected through `insert` to the corner of its quadrilateral whose cavity test succeeds with
// the larger height (the corner of the lower point's upper partner on a tie), when that height is
// strictly above the smallest stored height of the shell. An edge whose shell cannot be gathered,
// holds a deleted tetrahedron or whose cavity meets more than kBlSwapItfCap interface faces is left
// as it is. With `trace` every step is logged on standard output.
void am_swapbllay_(const BlSwapLayers& lay, const BlCavityInsert& insert);
