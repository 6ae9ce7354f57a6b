// The small services around the metric field: volume size sources and the surface efficiency index
// (the bounding boxes are in support/am_bbox.hpp). Field arrays are column views, entities numbered
// from 1.
#pragma once

#include "kernel/topo/am_toponm.hpp"
#include "support/am_bbox.hpp"
#include "support/cols.hpp"

// Corrects the vertex metrics (6 values m11 m12 m13 m22 m23 m33 per vertex) with the volume size
// sources of the file "adap.vol" in the working directory (7 numbers a line: sphere x y z hx hy hz
// r; 9 numbers: box xmin ymin zmin xmax ymax zmax hx hy hz; at most 1000 sources). A vertex inside a
// source (bounds inclusive) gets the intersection of its metric with diag(hx^-2, hy^-2, hz^-2)
// unless it already contains it within 1 %. No file, no source: nothing done, nothing printed. A
// size that is not positive prints its error lines and ends the run (code 13).
void applysource_(int npoin, const Cols<const double>& coord, const Cols<double>& met);

// Reads the volume sources of "adap.vol" (working directory): a line of 7 reals x y z hx hy hz r is a
// sphere, kind 1, record (x, y, z, r, 0, 0, hx, hy, hz); 9 reals x1 y1 z1 x2 y2 z2 hx hy hz a box,
// kind 2, the values in their order (9 reals a record in `records`, one kind each). Other counts are
// skipped; a line starting with "#" is a comment; a line that starts with no number (blank, text)
// ends the list. Sources beyond `capacity` are reported with their line. No file: n = 0, nothing
// printed. A file there that cannot be read (a pipe, a directory) or a line of the list longer
// than kSideLineMost bytes ends the run with the file code after a line naming the file and why,
// before a source is stored.
void readvolsource_(int capacity, int& n, int* kind, double* records);

// An empty entry of the free-surface sources.
void vardoa_surf_freesurfz_();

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
