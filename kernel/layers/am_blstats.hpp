// The statistics of one boundary layer: the dihedral angles of the new layer interface, the points
// that went in, the range of the heights of the layer's tetrahedra.
#pragma once

#include "support/cols.hpp"

struct msh;
struct BlTables;

// Bounds of the 12 bins of the angle histogram, in degrees.
inline constexpr double kBlAngleBins[13] = {0, 40, 60, 80, 100, 120, 140, 160, 180, 200, 220, 240, 360};

// Measures layer il (colour reflay(il)): the angle at every interior edge of the interface (once,
// from the face met first), the base points of the layer (laypoi il) that got their point or not
// (rejected: no record, no normal, or a point the insertion refused), and the smallest and largest
// squared minimal height of the live tetrahedra of the layer's colour. Prints them and writes one
// line to "blstats.dat" (created with its header at layer 1, appended to afterwards). An interface
// whose faces cannot be measured ("invalid bfabo"), an angle that is not a number or outside
// (0, 360] ends the run (code 13) after its lines. npoin0, nelem0, nface0: the counts before the
// layer.
void am_bllaystats_(const msh& m, BlTables& t, Vec1<const int> reflay, int il, int npoin0, int nelem0, int nface0);
