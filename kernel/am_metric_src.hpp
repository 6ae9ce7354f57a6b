// Mesh extent and the small services around the metric field: bounding boxes of a point array and
// of the points used by live elements, volume size sources and the surface efficiency index.
//
// A bounding box is 6 doubles (xmin, xmax, ymin, ymax, zmin, zmax). Field arrays are column views,
// entities numbered from 1.
#pragma once

#include "kernel/am_toponm.hpp"
#include "support/cols.hpp"

// Bounding box of points 1..n of `coord`; all 0 when n <= 0.
void getbb_(int n, const Cols<const double>& coord, double box[6]);

// Bounding box of the points used by live tetrahedra (first vertex > 0) and live boundary
// triangles (first vertex > 0). `stamp` is advanced once per call (not when npoin <= 0) and the
// used points get the new value in `mark` (never cleared). Vertex numbers outside 1..npoin are
// ignored. All 0 when no point is used.
void getbbcon_(int npoin, int nface, int nelem, const Cols<const double>& coord, const Cols<const int>& bface,
               const Cols<const int>& intmat, int& stamp, Vec1<int> mark, double box[6]);

// Corrects the vertex metrics (6 values m11 m12 m13 m22 m23 m33 per vertex) with the volume size
// sources of the file "adap.vol" in the working directory (7 numbers a line: sphere x y z hx hy hz
// r; 9 numbers: box xmin ymin zmin xmax ymax zmax hx hy hz; at most 1000 sources). A vertex inside a
// source (bounds inclusive) gets the intersection of its metric with diag(hx^-2, hy^-2, hz^-2)
// unless it already contains it within 1 %. No file, no source: nothing done, nothing printed. A
// size that is not positive prints its error lines and ends the run (code 13).
void applysource_(int npoin, const Cols<const double>& coord, const Cols<double>& met);

// The efficiency index entry of the adaptation driver: does nothing.
void geteffidx_();

// Work arrays of the surface edge listing used by geteffidxs_: vertex and triangle stamps with
// their counter, the surface ball (mfsup entries in fsup and fpos) and the edge lists (mbedg
// entries in lnei and lfac).
struct EffIdxWork {
  Vec1<int> pstamp, fstamp;
  StampCounter* counter = nullptr;
  int mfsup = 0;
  Vec1<int> fsup, fpos;
  int mbedg = 0;
  Vec1<int> lnei, lfac;
};

// Efficiency index of the surface mesh: the share of surface edges whose mode-1 metric length lies
// in [0.71, 1.41] (single-precision bounds). Rebuilds the surface germs `fbase` (npoin entries) from
// the live triangles, lists the surface edges at every vertex i with rep[i] == i that lies on a
// live triangle, counts each edge once, prints the index and stores it in `effidx` (0 when there
// is no surface edge). A failed edge listing prints its error lines and ends the run (code 13).
void geteffidxs_(int npoin, int nface, const Cols<const double>& coord, const Cols<const double>& met,
                 const Cols<const int>& bface, const Cols<const int>& fsufa, Vec1<int> fbase, Vec1<const int> rep,
                 const EffIdxWork& work, double& effidx);
